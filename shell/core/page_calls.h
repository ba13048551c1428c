// Page-to-shell calls: one JSON message {id, cmd, args} from the global script interface,
// decided by the permission authority, answered with a resolve value or a rejection text.
// Shared by both backends; the transports only carry the texts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/permission_authority.h"
#include "shell/permissions.h"

namespace shell::core {

// The command by which a page collects data the shell streams to it over a channel. It is
// not subject to the permission check; the program opens no channel, so it never has data.
inline constexpr std::string_view kFetchChannelDataCommand = "plugin:__shell|fetch_channel_data";

// Bounds on what a page may post: larger messages are dropped before parsing, deeper ones
// are rejected before the JSON parser sees them.
inline constexpr std::size_t kMaxMessageBytes = std::size_t{1024} * 1024;
inline constexpr std::size_t kMaxNestingDepth = 128;

// Call ids are JavaScript numbers, so only integers that survive the round trip are usable.
inline constexpr std::uint64_t kMaxCallId = (std::uint64_t{1} << 53) - 1;

struct CallReply {
    std::uint64_t id = 0; // the call id, for transports that match replies themselves
    bool ok = false;
    std::string body; // ok: JSON text of the result; otherwise the rejection text
};

// A reply as a transport without replies of its own posts it back to the page (WebView2): the
// JSON object {"id", "ok", "body"} that the interface script settles its promise with.
std::string reply_message(const CallReply& reply);

// The text of a string a page posted, as WebView2 gives it: as a C string, which ends at the
// string's first NUL, and as its JSON form, which keeps every character. A NUL the C string
// lost is put back at its end; the dispatcher refuses a message holding a NUL from what comes
// before it, so the call is answered as the page sent it.
std::string posted_string(std::string plain, std::string_view as_json);

// The rejection a transport that must answer every post (WebKitGTK) gives a dropped message.
inline constexpr char kDroppedCallText[] = "Invalid call";

class CallDispatcher {
public:
    explicit CallDispatcher(const Acl& acl);
    ~CallDispatcher();
    CallDispatcher(const CallDispatcher&) = delete;
    CallDispatcher& operator=(const CallDispatcher&) = delete;

    // Parses and decides one message: the JSON text of the call object. The interface script
    // posts that text as a string on both transports (WebKitGTK: pass the string value as is;
    // a page posting any other value may be passed as its JSON). nullopt means the message is
    // dropped without a reply (it carries no usable call id). Never throws; changes no shell
    // state.
    std::optional<CallReply> handle(std::string_view message, const CallOrigin& origin) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace shell::core
