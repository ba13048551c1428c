#include "win32/text.h"

#include <cstdio>
#include <exception>

#include "win32/handle.h"

namespace shell::win32 {

std::wstring widen(std::string_view utf8) {
    // The system call rejects a length of 0, so empty input is answered here.
    if (utf8.empty()) return {};
    // Given an explicit length, the call counts no terminating zero, so n is exactly the string's
    // size.
    const int n =
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
    return out;
}

std::string narrow(std::wstring_view utf16) {
    if (utf16.empty()) return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()),
                                      nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()), out.data(), n,
                        nullptr, nullptr);
    return out;
}

namespace {

std::string system_message(DWORD code) {
    wchar_t* buffer = nullptr;
    const DWORD n = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    // FormatMessageW allocated the buffer; this frees it on return, after narrow has copied the
    // text. It stays null on failure.
    const LocalPtr<wchar_t> owned(buffer);
    std::string text = n ? narrow(std::wstring_view(buffer, n)) : std::string("unknown error");
    // System messages end in a line break, which would split the suffix the callers add.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.pop_back();
    return text;
}

} // namespace

std::string win32_error_text(DWORD code) {
    return system_message(code) + " (os error " + std::to_string(code) + ")";
}

std::string hresult_text(HRESULT hr) {
    char hex[16];
    // Eight digits and "0x" take 10 characters and a zero, within the 16.
    std::snprintf(hex, sizeof hex, "0x%08lX", static_cast<unsigned long>(hr));
    return system_message(static_cast<DWORD>(hr)) + " (HRESULT " + hex + ")";
}

const char* current_exception_text() noexcept {
    try {
        throw;
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "an exception of an unknown type";
    }
}

} // namespace shell::win32
