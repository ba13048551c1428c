/*
 * Wires the application's hooks into one builder chain and runs it; the context is handed over as
 * a callable, and run's error message goes to shell::fatal.
 */
#include "config/config.h"
#include "main/hooks.h"
#include "shell/builder.h"

int main() {
    auto result = shell::Builder()
                      .plugin(shell::single_instance(zv::on_second_launch))
                      .on_page_load(zv::on_page_load)
                      .setup(zv::on_setup)
                      .run(shell::generate_context(
                          [] { return zv::config::assemble(zv::config::compiled_inputs()); }));
    shell::fatal("error while running application: " + result.error().message);
}
