#include "main/hooks.h"

#include "config/config.h"
#include "page_script/page_script.h"

namespace zv {

void on_page_load(shell::WebviewWindow& webview, const shell::PageLoadEvent&) {
    // Windows the page opens get the guard alone: the bar belongs to the main window.
    (void)webview.eval(webview.label() == config::kMainLabel ? build_page_script()
                                                             : build_child_script());
}

shell::Result<void> on_setup(shell::App& app) {
    if (auto* main = app.find_window(config::kMainLabel)) (void)main->eval(build_page_script());
    return shell::ok();
}

void on_second_launch(shell::App& app, const std::vector<std::string>&, const std::string&) {
    auto* main = app.find_window(config::kMainLabel);
    // Without a main window the launch is ignored; no new window is opened.
    if (!main) return;
    (void)main->unminimize();
    (void)main->set_focus();
}

} // namespace zv
