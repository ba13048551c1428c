// One instance per session, through GApplication's uniqueness on the session bus: the first
// launch owns the application identifier's bus name; later launches send their working
// directory and arguments to it and end, within the running instance's time limit.
#include <cstdlib>

#include "core/log.h"
#include "gtk/app.h"
#include "gtk/process_args.h"
#include "shell/hand_over.h"
#include "shell/plugin.h"

namespace shell {
namespace {

class SingleInstance final : public Plugin {
public:
    explicit SingleInstance(SecondLaunchHandler handler) : handler_(std::move(handler)) {}

    std::string_view name() const override { return "single-instance"; }

    Result<void> initialize(App& app) override {
        auto* gtk_app = dynamic_cast<gtk::GtkShellApp*>(&app);
        if (!gtk_app) return make_error("single-instance", "not a GTK application");
        // A running instance is asked first, within its time limit: the registration asks it
        // for its actions without one, so a hung instance would keep this launch for GDBus's
        // 25 s and then see it start beside it.
        const auto early = hand_over_to_running_instance(app.context().config.identifier,
                                                         gtk::process_arguments());
        if (early && *early) {
            gtk_app->clean_up();
            std::exit(0);
        }
        auto remote = gtk_app->register_unique(handler_);
        if (!remote) {
            // A bus that refuses us must not keep the point of sale from starting.
            core::log_line(core::LogLevel::warning,
                           remote.error().message + "; running as an ordinary instance");
            return ok();
        }
        if (!*remote) return ok();
        // No window of this process exists at this point.
        auto handed = gtk_app->hand_over();
        if (!handed) core::log_line(core::LogLevel::error, handed.error().message);
        gtk_app->clean_up();
        std::exit(handed ? 0 : 1);
    }

private:
    SecondLaunchHandler handler_;
};

} // namespace

std::unique_ptr<Plugin> single_instance(SecondLaunchHandler handler) {
    return std::make_unique<SingleInstance>(std::move(handler));
}

} // namespace shell
