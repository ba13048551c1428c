/*
 * Follows each download through two nested event handlers. watch_downloads subscribes to the start
 * of downloads on the web view; when one starts, that handler subscribes to the state changes of
 * its operation, and on_state_changed writes the log line once the state is completed or
 * interrupted. Problems in reading or following a download are answered with S_OK, so logging
 * never interferes with the download itself.
 */
#include "win32/downloads.h"

#include <filesystem>
#include <string>

#include "core/log.h"
#include "win32/co_string.h"
#include "win32/com_ptr.h"
#include "win32/handlers.h"
#include "win32/text.h"

namespace shell::win32 {
namespace {

// The file's own name: the address may carry a query, the path the user's folders.
std::string file_name(wv2::ICoreWebView2DownloadOperation* operation) {
    // Owns the block the runtime allocates for the path. For C:\Users\me\Downloads\report.pdf the
    // result is report.pdf; a failed call or a null path gives a placeholder, so the log line is
    // still written.
    CoString path;
    if (FAILED(operation->get_ResultFilePath(path.put())) || !path.get()) return "(no file)";
    return narrow(std::filesystem::path(path.str()).filename().wstring());
}

HRESULT on_state_changed(wv2::ICoreWebView2DownloadOperation* operation) {
    int state = wv2::kDownloadInProgress;
    // An unreadable state is ignored, and one still in progress matches neither branch below, so
    // nothing is logged for it.
    if (!operation || FAILED(operation->get_State(&state))) return S_OK;
    if (state == wv2::kDownloadCompleted) {
        core::log_line(core::LogLevel::info, "download: saved " + file_name(operation));
    } else if (state == wv2::kDownloadInterrupted) {
        int reason = 0;
        // The result is not checked: if the call fails, the log shows the 0 set above.
        operation->get_InterruptReason(&reason);
        core::log_line(core::LogLevel::warning, "download: failed " + file_name(operation) +
                                                    " (interrupt reason " + std::to_string(reason) +
                                                    ")");
    }
    return S_OK;
}

} // namespace

HRESULT watch_downloads(wv2::ICoreWebView2* webview) {
    // retain takes a reference of its own on the caller's borrowed pointer, which the temporary
    // gives back after the query.
    const auto later = ComPtr<wv2::ICoreWebView2>::retain(webview).query<wv2::ICoreWebView2_4>();
    if (!later) return S_OK;
    EventRegistrationToken token;
    return later->add_DownloadStarting(
        DownloadStarting::make([](wv2::ICoreWebView2*,
                                  wv2::ICoreWebView2DownloadStartingEventArgs* args) -> HRESULT {
            // Refused before it began (a main-frame answer that is not a page): nothing to follow.
            BOOL cancelled = FALSE;
            if (args && SUCCEEDED(args->get_Cancel(&cancelled)) && cancelled) return S_OK;
            ComPtr<wv2::ICoreWebView2DownloadOperation> operation;
            if (!args || FAILED(args->get_DownloadOperation(operation.put())) || !operation)
                return S_OK;
            // The operation holds its handler, so the handler takes it from the sender.
            EventRegistrationToken state_token;
            const HRESULT hr = operation->add_StateChanged(
                DownloadStateChanged::make([](wv2::ICoreWebView2DownloadOperation* sender,
                                              IUnknown*) {
                    return on_state_changed(sender);
                }).get(),
                &state_token);
            // The download goes on without its closing log line, so this warning stands in for it.
            if (FAILED(hr))
                core::log_line(core::LogLevel::warning,
                               "download: " + file_name(operation.get()) +
                                   " is not followed: " + hresult_text(hr));
            return S_OK;
        }).get(),
        &token);
}

} // namespace shell::win32
