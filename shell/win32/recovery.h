// How a window brings its web view back without the operator: which process failures and
// which failed loads count, and a watch that says when the network may be back. The window
// owns one NetworkWatch; everything here runs on the UI thread unless it says otherwise.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace shell::win32 {

enum class ProcessRecovery { none, reload_home, recreate };

// What to do for a COREWEBVIEW2_PROCESS_FAILED_KIND: the main frame's renderer gone or hung
// needs a new document; a dead browser process takes the whole web view with it. Other
// processes (frames, GPU, utilities) are brought back by the runtime itself.
ProcessRecovery recovery_for_process_failure(int kind);

// Short name of a process failure kind for the log.
std::string_view process_failure_name(int kind);

// True for the COREWEBVIEW2_WEB_ERROR_STATUS values that mean the service could not be reached
// at all (no connection, no name, no secure channel), as opposed to an answer it gave.
bool is_unreachable_status(int web_error_status);

// Lower-case host of an absolute address; empty when text is not one.
std::string host_of(std::string_view url);

// Posts `message` to a window when the system reports an IP interface change. The system calls
// back on a thread of its own, so only PostMessageW crosses over.
class NetworkWatch {
public:
    NetworkWatch() = default;
    NetworkWatch(const NetworkWatch&) = delete;
    NetworkWatch& operator=(const NetworkWatch&) = delete;
    ~NetworkWatch() { stop(); }

    // Does nothing when already watching. False when the system refused the registration.
    bool start(HWND target, UINT message);
    // Returns once no callback can run any more.
    void stop();
    // Called from the system's thread.
    void notify() const noexcept { PostMessageW(target_, message_, 0, 0); }

private:
    HANDLE handle_ = nullptr;
    bool watching_ = false;
    HWND target_ = nullptr;
    UINT message_ = 0;
};

} // namespace shell::win32
