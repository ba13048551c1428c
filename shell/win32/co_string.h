// Strings that cross the COM boundary in CoTaskMem blocks: the runtime's, which we free, and
// ours, which the runtime frees.
#pragma once

#include <windows.h>

#include <algorithm>
#include <objbase.h>
#include <string>

namespace shell::win32 {

// A string the runtime allocated with CoTaskMemAlloc.
class CoString {
public:
    CoString() = default;
    CoString(const CoString&) = delete;
    CoString& operator=(const CoString&) = delete;
    ~CoString() { CoTaskMemFree(p_); }
    LPWSTR* put() {
        CoTaskMemFree(p_);
        p_ = nullptr;
        return &p_;
    }
    const wchar_t* get() const { return p_; }
    std::wstring str() const { return p_ ? std::wstring(p_) : std::wstring(); }

private:
    LPWSTR p_ = nullptr;
};

// A fresh CoTaskMemAlloc copy, as the runtime expects from our getters.
inline HRESULT co_copy(const std::wstring& text, LPWSTR* out) noexcept {
    if (!out) return E_POINTER;
    const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
    auto* p = static_cast<wchar_t*>(CoTaskMemAlloc(bytes));
    if (!p) {
        *out = nullptr;
        return E_OUTOFMEMORY;
    }
    std::copy(text.c_str(), text.c_str() + text.size() + 1, p);
    *out = p;
    return S_OK;
}

} // namespace shell::win32
