// A page call as a page's script posts it, decided with the application's real permission
// table. The first input byte picks where the call comes from; the rest is the message text.
#include <array>
#include <nlohmann/json.hpp>
#include <string>

#include "check.h"
#include "config/config.h"
#include "core/page_calls.h"

namespace {

using nlohmann::json;
using shell::core::CallDispatcher;
using shell::core::CallOrigin;
using shell::core::CallReply;

const shell::Acl& compiled_acl() {
    static const shell::Acl acl = [] {
        auto context = zv::config::assemble(zv::config::compiled_inputs());
        ZV_FUZZ_CHECK(context.has_value(), "the compiled-in context assembles");
        return context->acl;
    }();
    return acl;
}

CallOrigin origin_from(std::uint8_t b) {
    static const std::array<std::string, 4> urls = {
        "https://" + std::string("example.invalid") + "/", "zvapp://localhost/index.html",
        "http://zvapp.localhost/", ""};
    static const std::array<std::string, 4> labels = {"main", "other", "", "*"};
    CallOrigin origin;
    origin.url = urls[b & 3];
    origin.window_label = labels[(b >> 2) & 3];
    origin.webview_label = labels[(b >> 4) & 3];
    origin.main_frame = (b & 0x40) == 0;
    origin.source =
        (b & 0x80) != 0 ? shell::core::CallSource::local_origin : shell::core::CallSource::other;
    return origin;
}

// Deepest bracket nesting of text, strings skipped; the same measure the dispatcher bounds.
std::size_t nesting(std::string_view text) {
    std::size_t depth = 0, deepest = 0;
    bool in_string = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (in_string) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            deepest = std::max(deepest, ++depth);
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return deepest;
}

// The reply a well-formed message must get: every shell operation is refused, a name without
// the plugin prefix is unknown, and the channel fetch has nothing to give.
std::optional<CallReply> expected_reply(const json& call) {
    if (!call.is_object()) return std::nullopt;
    const auto id = call.find("id");
    if (id == call.end() || !id->is_number_unsigned()) return std::nullopt;
    const auto n = id->get<std::uint64_t>();
    if (n > shell::core::kMaxCallId) return std::nullopt;
    const auto cmd = call.find("cmd");
    if (cmd == call.end() || !cmd->is_string())
        return CallReply{n, false, "Invalid call: \"cmd\" must be a string"};
    const auto args = call.find("args");
    if (args != call.end() && !args->is_object() && !args->is_null())
        return CallReply{n, false, "Invalid call: \"args\" must be an object"};
    const auto& name = cmd->get_ref<const std::string&>();
    if (name == shell::core::kFetchChannelDataCommand)
        return CallReply{n, false, "Channel not found: no channel is open"};
    if (name.starts_with("plugin:"))
        return CallReply{n, false, "Command " + name + " not allowed by ACL"};
    return CallReply{n, false, "Command " + name + " not found"};
}

bool same(const std::optional<CallReply>& a, const std::optional<CallReply>& b) {
    if (a.has_value() != b.has_value()) return false;
    return !a || (a->id == b->id && a->ok == b->ok && a->body == b->body);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    static const CallDispatcher dispatcher(compiled_acl());
    const CallOrigin origin = origin_from(data[0]);
    const std::string_view message = zv::fuzz::as_text(data + 1, size - 1);

    const auto reply = dispatcher.handle(message, origin);

    // No page, wherever it comes from, is granted anything, so the answer never depends on
    // the caller and no call ever succeeds.
    CallOrigin main_page;
    main_page.url = "https://example.invalid/";
    main_page.window_label = main_page.webview_label = "main";
    ZV_FUZZ_CHECK(same(reply, dispatcher.handle(message, main_page)),
                  "the reply does not depend on the caller");
    if (reply) {
        ZV_FUZZ_CHECK(!reply->ok, "no call is allowed");
        ZV_FUZZ_CHECK(!reply->body.empty(), "a refusal has a text");
        ZV_FUZZ_CHECK(reply->id <= shell::core::kMaxCallId,
                      "the call id survives a JavaScript number");
    }

    // A message the parser refuses is answered only when its call id came before the fault.
    const bool refused_unparsed = reply && (reply->body == "Invalid call: nested too deeply" ||
                                            reply->body == "Invalid call: not valid JSON");
    if (refused_unparsed)
        ZV_FUZZ_CHECK(message.find("\"id\"") != std::string_view::npos,
                      "an unparsed message is answered only with an id");
    if (reply && reply->body == "Invalid call: nested too deeply") {
        ZV_FUZZ_CHECK(nesting(message) > shell::core::kMaxNestingDepth,
                      "only deep messages are refused for depth");
        return 0;
    }
    if (nesting(message) > shell::core::kMaxNestingDepth) {
        ZV_FUZZ_CHECK(!reply || refused_unparsed, "a deep message is refused unparsed or dropped");
        return 0;
    }
    // The library stops at a NUL byte as at the end of the text; JSON allows none at all.
    const json call = json::parse(message, nullptr, false);
    if (call.is_discarded() || message.find('\0') != std::string_view::npos) {
        ZV_FUZZ_CHECK(!reply || refused_unparsed,
                      "a message that is not JSON is refused unparsed or dropped");
        return 0;
    }
    ZV_FUZZ_CHECK(!refused_unparsed, "a message the parser takes is not refused as unparsable");
    ZV_FUZZ_CHECK(same(reply, expected_reply(call)), "the reply follows the refusal rules");
    return 0;
}
