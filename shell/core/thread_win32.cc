/*
 * Runs the caller's function on a new Windows thread and blocks until it ends, which lets it pass
 * the address of body instead of a copy. A failed start becomes an error with the system's text
 * for the code.
 */
#include <windows.h>

#include <memory>
#include <process.h>
#include <string>

#include "core/thread.h"

namespace shell::core {
namespace {

// The core has no backend to borrow owners from; these two are all this file needs.
struct LocalFreeRelease {
    void operator()(void* p) const noexcept { LocalFree(p); }
};
struct HandleClose {
    using pointer = HANDLE;
    void operator()(HANDLE h) const noexcept { CloseHandle(h); }
};

// An exception that leaves body ends the program through std::terminate, because of the noexcept.
unsigned __stdcall trampoline(void* arg) noexcept {
    (*static_cast<const std::function<void()>*>(arg))();
    return 0;
}

std::string last_error_text(DWORD code) {
    char* buffer = nullptr;
    const DWORD n = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                       FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, code, 0, reinterpret_cast<char*>(&buffer), 0, nullptr);
    // FormatMessageA allocates the text itself and stores its address through &buffer, hence the
    // cast above; LocalFree has to release it. On failure buffer stays null and the deleter does
    // not run.
    const std::unique_ptr<char, LocalFreeRelease> owned(buffer);
    std::string text = n ? std::string(buffer, n) : "unknown error";
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text + " (os error " + std::to_string(code) + ")";
}

} // namespace

Result<void> run_on_thread(std::size_t stack_bytes, const std::function<void()>& body) {
    // The flag makes stack_bytes the reserved size of the stack; without it the value would set
    // the initially committed size.
    const auto handle = _beginthreadex(nullptr, static_cast<unsigned>(stack_bytes), trampoline,
                                       const_cast<std::function<void()>*>(&body),
                                       STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (handle == 0) return make_error("thread", last_error_text(GetLastError()));
    // NOLINTNEXTLINE(performance-no-int-to-ptr): _beginthreadex hands its HANDLE over as an integer
    const std::unique_ptr<void, HandleClose> thread(reinterpret_cast<HANDLE>(handle));
    WaitForSingleObject(thread.get(), INFINITE);
    return ok();
}

} // namespace shell::core
