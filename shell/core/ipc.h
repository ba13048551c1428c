// Page-to-shell calls: one JSON message {id, cmd, args} from the global script interface,
// decided by the permission authority, answered with a resolve value or a rejection text.
// Shared by both backends; the transports only carry the texts.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "shell/permissions.h"

namespace shell::core {

// Where a page call came from, as the transport saw it (not as the page claims).
struct CallOrigin {
    std::string url; // address of the calling document
    std::string window_label;
    std::string webview_label;
    bool main_frame = true;
};

struct CallReply {
    std::uint64_t id = 0; // the call id, for transports that match replies themselves
    bool ok = false;
    std::string body; // ok: JSON text of the result; otherwise the rejection text
};

class CallDispatcher {
public:
    explicit CallDispatcher(const Acl& acl);
    ~CallDispatcher();
    CallDispatcher(const CallDispatcher&) = delete;
    CallDispatcher& operator=(const CallDispatcher&) = delete;

    // Parses and decides one message. nullopt means the message is dropped without a reply
    // (it carries no usable call id). Never throws; changes no shell state.
    std::optional<CallReply> handle(std::string_view message, const CallOrigin& origin) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace shell::core
