/*
 * Reads the command line and the working directory from Windows, with an empty result standing for
 * failure.
 */
#include "win32/process_args.h"

#include <windows.h>

#include <shellapi.h>

#include "win32/handle.h"
#include "win32/text.h"

namespace shell::win32 {

std::vector<std::string> process_arguments() {
    std::vector<std::string> args;
    int count = 0;
    // The pointer array and its strings are one allocation, so a single LocalFree releases them
    // once the copies are made.
    const LocalPtr<LPWSTR> argv(CommandLineToArgvW(GetCommandLineW(), &count));
    if (!argv) return args;
    for (int i = 0; i < count; ++i)
        args.push_back(narrow(argv.get()[i]));
    return args;
}

std::string current_directory() {
    // Without a buffer the call counts the terminator, with one it does not: C:\app gives 7 here
    // and 6 below.
    const DWORD n = GetCurrentDirectoryW(0, nullptr);
    if (n == 0) return {};
    std::wstring buffer(n, L'\0');
    const DWORD got = GetCurrentDirectoryW(n, buffer.data());
    // got reaches n when the directory changed to a longer one between the calls.
    if (got == 0 || got >= n) return {};
    buffer.resize(got);
    // Not valid Unicode (a lone surrogate): reported as unknown.
    for (std::size_t i = 0; i < buffer.size(); ++i) {
        const wchar_t c = buffer[i];
        if (c >= 0xD800 && c <= 0xDBFF) {
            // A valid pair is skipped as a unit, or its second half would look like a lone
            // surrogate.
            if (i + 1 < buffer.size() && buffer[i + 1] >= 0xDC00 && buffer[i + 1] <= 0xDFFF) {
                ++i;
                continue;
            }
            return {};
        }
        if (c >= 0xDC00 && c <= 0xDFFF) return {};
    }
    return narrow(buffer);
}

} // namespace shell::win32
