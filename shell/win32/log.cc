#include "win32/log.h"

#include <windows.h>

#include <filesystem>
#include <shlobj.h>
#include <string>

#include "core/log.h"
#include "win32/co_string.h"
#include "win32/text.h"

namespace shell::win32 {
namespace {

// The identifier becomes one folder name; anything that could climb out of the base folder
// means no file rather than a file somewhere else.
bool is_folder_name(const std::string& name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of("/\\:") == std::string::npos;
}

// The version Windows itself reports: GetVersionExW answers what the manifest declares.
std::string windows_version() {
    using RtlGetVersionFn = LONG(WINAPI*)(OSVERSIONINFOW*);
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll"); // always loaded; not ours to free
    const auto get = ntdll ? reinterpret_cast<RtlGetVersionFn>(
                                 reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlGetVersion")))
                           : nullptr;
    OSVERSIONINFOW info = {};
    info.dwOSVersionInfoSize = sizeof info;
    if (!get || get(&info) != 0) return "Windows";
    return "Windows " + std::to_string(info.dwMajorVersion) + "." +
           std::to_string(info.dwMinorVersion) + "." + std::to_string(info.dwBuildNumber);
}

} // namespace

void open_log(const Context& context) {
    const std::string& id = context.config.identifier;
    if (!is_folder_name(id)) {
        core::log_line(core::LogLevel::warning,
                       "application identifier is not a folder name: " + id + "; no log file");
        return;
    }
    CoString base;
    if (FAILED(SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, base.put())) ||
        !base.get()) {
        core::log_line(core::LogLevel::warning,
                       "the local application-data folder is unknown; no log file");
        return;
    }
    core::set_log_folder(std::filesystem::path(base.str()) / widen(id));
}

void log_start(const Context& context, const Loader& loader) {
    const std::string platform = windows_version();
    const std::string engine =
        loader.runtime_available() ? narrow(loader.version()) : "(" + loader.problem() + ")";
    core::log_start({.program = context.config.product_name,
                     .version = context.config.version,
                     .platform = platform,
                     .engine = "WebView2",
                     .engine_version = engine});
}

} // namespace shell::win32
