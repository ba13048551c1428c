// Sole owners for the Win32 handles that are not COM objects. Each alias names the call that
// releases its kind of handle, so the rest of the backend never calls one of those itself.
#pragma once

#include <windows.h>

#include <memory>
#include <type_traits>

namespace shell::win32 {

template <typename H, auto Release> struct HandleRelease {
    using pointer = H;
    void operator()(H h) const noexcept { Release(h); }
};
template <typename H, auto Release>
using UniqueHandle = std::unique_ptr<std::remove_pointer_t<H>, HandleRelease<H, Release>>;

using UniqueKernelHandle = UniqueHandle<HANDLE, CloseHandle>; // mutexes, threads, events
using UniqueModule = UniqueHandle<HMODULE, FreeLibrary>;
using UniqueIcon = UniqueHandle<HICON, DestroyIcon>;
using UniqueGdiObject = UniqueHandle<HGDIOBJ, DeleteObject>; // bitmaps
using UniqueWindow = UniqueHandle<HWND, DestroyWindow>;

// Buffers the system allocated for us with LocalAlloc (FormatMessage, CommandLineToArgvW).
struct LocalFreeRelease {
    void operator()(void* p) const noexcept { LocalFree(p); }
};
template <typename T> using LocalPtr = std::unique_ptr<T, LocalFreeRelease>;

// The screen's device context, from GetDC(nullptr).
struct ScreenDcRelease {
    using pointer = HDC;
    void operator()(HDC dc) const noexcept { ReleaseDC(nullptr, dc); }
};
using UniqueScreenDc = std::unique_ptr<std::remove_pointer_t<HDC>, ScreenDcRelease>;

} // namespace shell::win32
