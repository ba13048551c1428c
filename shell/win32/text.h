// UTF-8 <-> UTF-16 at the Win32 boundary, and readable descriptions of system error codes and
// of exceptions.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace shell::win32 {

std::wstring widen(std::string_view utf8);
// Invalid UTF-16 (lone surrogates) becomes U+FFFD.
std::string narrow(std::wstring_view utf16);

// "description (os error N)" for a Win32 error, "description (HRESULT 0x...)" for an HRESULT.
std::string win32_error_text(DWORD code);
std::string hresult_text(HRESULT hr);

// The text of the exception being handled; call only inside a catch block.
const char* current_exception_text() noexcept;

} // namespace shell::win32
