// The shell as shipped, except that its page-load hook throws after it has done its work, as
// a faulty hook of an application might: the loads must still reach recovery.
#include <stdexcept>

#include "config/config.h"
#include "main/hooks.h"
#include "shell/builder.h"

namespace {

void throwing_page_load(shell::WebviewWindow& webview, const shell::PageLoadEvent& event) {
    zv::on_page_load(webview, event);
    throw std::runtime_error("the test's hook fails on every load");
}

} // namespace

int main() {
    auto result = shell::Builder()
                      .plugin(shell::single_instance(zv::on_second_launch))
                      .on_page_load(throwing_page_load)
                      .setup(zv::on_setup)
                      .run(shell::generate_context(
                          [] { return zv::config::assemble(zv::config::compiled_inputs()); }));
    shell::fatal("error while running application: " + result.error().message);
}
