// The compiled-in context: everything the application hands to the shell when it runs.
// Assembled once on its own thread, moved into the shell, never rebuilt.
#pragma once

#include <cstdint>
#include <functional>
#include <span>

#include "shell/assets.h"
#include "shell/config.h"
#include "shell/permissions.h"
#include "shell/result.h"

namespace shell {

struct Icon {
    std::span<const std::uint8_t> rgba; // rows from the top, 4 bytes per pixel
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

struct Context {
    AppConfig config;
    PackageInfo package;
    Acl acl;
    AssetTable assets;
    CspHashes csp_hashes;
    Icon default_window_icon;
};

// Runs assemble on a thread of its own with an 8 MiB stack and waits for it. When the thread
// cannot be started the process ends with "unable to create thread with 8MiB stack"; when
// assembly fails it writes one line and exits with status 101.
Context generate_context(const std::function<Result<Context>()>& assemble);

// Writes message as one line to the error stream and ends the process abnormally.
[[noreturn]] void fatal(std::string_view message);

} // namespace shell
