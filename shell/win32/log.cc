/*
 * Chooses the log folder and writes the record that opens a run. open_log joins a checked form of
 * the configured identifier to the user's local application-data folder; if either part is
 * unavailable it logs a warning and sets no folder. log_start combines the product, the Windows
 * version and the loader's findings, so load_and_check has to run before it.
 */
#include "win32/log.h"

#include <windows.h>

#include <filesystem>
#include <shlobj.h>
#include <string>

#include "core/addresses.h"
#include "core/log.h"
#include "win32/co_string.h"
#include "win32/text.h"

namespace shell::win32 {
namespace {

// The version Windows itself reports: GetVersionExW answers what the manifest declares.
std::string windows_version() {
    using RtlGetVersionFn = LONG(WINAPI*)(OSVERSIONINFOW*);
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll"); // always loaded; not ours to free
    const auto get = ntdll ? reinterpret_cast<RtlGetVersionFn>(
                                 reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlGetVersion")))
                           : nullptr;
    OSVERSIONINFOW info = {};
    // The size has to be filled in before the call, since it tells RtlGetVersion which structure
    // it was given.
    info.dwOSVersionInfoSize = sizeof info;
    // Zero is success. Version 10, 0 with build 22631 gives "Windows 10.0.22631"; without an
    // answer the bare name stands.
    if (!get || get(&info) != 0) return "Windows";
    return "Windows " + std::to_string(info.dwMajorVersion) + "." +
           std::to_string(info.dwMinorVersion) + "." + std::to_string(info.dwBuildNumber);
}

} // namespace

void open_log(const Context& context) {
    // An identifier that could climb out of the base folder means no file rather than a file
    // somewhere else.
    const auto id = core::data_folder_name(context.config.identifier);
    if (!id) {
        core::log_line(core::LogLevel::warning, id.error().message + "; no log file");
        return;
    }
    CoString base;
    if (FAILED(SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, base.put())) ||
        !base.get()) {
        core::log_line(core::LogLevel::warning,
                       "the local application-data folder is unknown; no log file");
        return;
    }
    core::set_log_folder(std::filesystem::path(base.str()) / widen(*id));
}

void log_start(const Context& context, const Loader& loader) {
    const std::string platform = windows_version();
    // The parentheses set a reason apart from a real version in the same field.
    const std::string engine =
        loader.runtime_available() ? narrow(loader.version()) : "(" + loader.problem() + ")";
    core::log_start({.program = context.config.product_name,
                     .version = context.config.version,
                     .platform = platform,
                     .engine = "WebView2",
                     .engine_version = engine});
}

} // namespace shell::win32
