#include "shell/context.h"

#include <cstdlib>
#include <exception>
#include <optional>
#include <string>

#include "core/log.h"
#include "core/thread.h"

namespace shell {
namespace {

constexpr std::size_t kContextStack = 8u << 20;

[[noreturn]] void assembly_failed(const std::string& why) {
    core::log_line(core::LogLevel::fatal,
                   "failed to create the generated application context (panicked during "
                   "creation): " +
                       why);
    std::_Exit(101);
}

} // namespace

void fatal(std::string_view message) {
    // Each line is flushed as it is written, so nothing is lost to _Exit.
    core::log_line(core::LogLevel::fatal, message);
    // A non-zero status rather than abort(): these ends are reported errors, not crashes.
    std::_Exit(1);
}

Context generate_context(const std::function<Result<Context>()>& assemble) {
    std::optional<Context> context;
    const auto body = [&] {
        try {
            auto result = assemble();
            if (!result) assembly_failed(result.error().message);
            context.emplace(std::move(result).value());
        } catch (const std::exception& e) {
            assembly_failed(e.what());
        } catch (...) {
            assembly_failed("unknown exception");
        }
    };
    if (auto started = core::run_on_thread(kContextStack, body); !started)
        fatal("unable to create thread with 8MiB stack: " + started.error().message);
    return std::move(*context);
}

} // namespace shell
