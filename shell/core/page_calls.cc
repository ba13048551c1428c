#include "core/page_calls.h"

#include <nlohmann/json.hpp>

namespace shell::core {
namespace {

using nlohmann::json;

constexpr std::string_view kPluginPrefix = "plugin:";

// First pass over a message, before any value is built: bounds the nesting depth (stopping at
// the first level too many) and notes the top-level "id", so that even a message refused for
// its depth or its syntax can be answered. The SAX parser itself is iterative, so the scan cannot
// overflow the stack whatever the input.
class Scan final : public nlohmann::json_sax<json> {
public:
    bool too_deep = false;
    std::optional<std::uint64_t> id;

    bool null() override { return value(); }
    bool boolean(bool) override { return value(); }
    bool number_integer(number_integer_t) override { return value(); }
    bool number_unsigned(number_unsigned_t v) override {
        if (at_id_) id = v;
        return value();
    }
    bool number_float(number_float_t, const string_t&) override { return value(); }
    bool string(string_t&) override { return value(); }
    bool binary(binary_t&) override { return value(); }
    bool start_object(std::size_t) override { return open(); }
    bool key(string_t& k) override {
        at_id_ = depth_ == 1 && k == "id";
        return true;
    }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open(); }
    bool end_array() override { return close(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        return false;
    }

private:
    bool value() {
        at_id_ = false;
        return true;
    }
    bool open() {
        at_id_ = false;
        if (++depth_ > kMaxNestingDepth) {
            too_deep = true;
            return false;
        }
        return true;
    }
    bool close() {
        --depth_;
        return true;
    }

    std::size_t depth_ = 0;
    bool at_id_ = false;
};

CallReply reject(std::uint64_t id, std::string text) {
    return CallReply{.id = id, .ok = false, .body = std::move(text)};
}

std::optional<std::uint64_t> call_id(const json& call) {
    const auto it = call.find("id");
    if (it == call.end() || !it->is_number_unsigned()) return std::nullopt;
    const auto id = it->get<std::uint64_t>();
    if (id > kMaxCallId) return std::nullopt;
    return id;
}

} // namespace

struct CallDispatcher::Impl {
    PermissionAuthority authority;

    CallReply decide(std::uint64_t id, const std::string& cmd, const CallOrigin& origin) const {
        if (cmd == kFetchChannelDataCommand) {
            // Exempt from the check by design; there is simply never anything to fetch.
            return reject(id, "Channel not found: no channel is open");
        }
        if (cmd.starts_with(kPluginPrefix)) {
            if (!authority.find_grant(cmd, origin))
                return reject(id, "Command " + cmd + " not allowed by ACL");
            // A grant without an operation behind it: the shell implements no plugin command.
            return reject(id, "Command " + cmd + " not found");
        }
        // The application defines no commands of its own.
        return reject(id, "Command " + cmd + " not found");
    }
};

std::string reply_message(const CallReply& reply) {
    const json answer = {{"id", reply.id}, {"ok", reply.ok}, {"body", reply.body}};
    // A command name from the page may hold broken UTF-8; it is replaced, never thrown on.
    return answer.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::string posted_string(std::string plain, std::string_view as_json) {
    // JSON spells a NUL only as the escape \u0000; every other escape is skipped whole, so an
    // escaped backslash followed by the text "u0000" is not one.
    for (std::size_t i = 0; i + 1 < as_json.size(); ++i) {
        if (as_json[i] != '\\') continue;
        if (as_json.substr(i + 1, 5) == "u0000") {
            plain.push_back('\0');
            break;
        }
        ++i;
    }
    return plain;
}

CallDispatcher::CallDispatcher(const Acl& acl)
    : impl_(std::make_unique<Impl>(Impl{PermissionAuthority(acl.grants)})) {}

CallDispatcher::~CallDispatcher() = default;

std::optional<CallReply> CallDispatcher::handle(std::string_view message,
                                                const CallOrigin& origin) const {
    if (message.size() > kMaxMessageBytes) return std::nullopt;

    Scan scan;
    // The parser reads a NUL byte as the end of the text, so what follows one would go unseen;
    // JSON allows none, so the message is refused there like any other syntax fault.
    const bool has_nul = message.find('\0') != std::string_view::npos;
    if (!json::sax_parse(message, &scan) || has_nul) {
        // Answerable only when the id came before the fault. A lone surrogate in a name, for
        // one, is valid for JSON.stringify but not for the parser; such a call still gets an
        // answer instead of leaving the page's promise waiting.
        if (!scan.id || *scan.id > kMaxCallId) return std::nullopt;
        return reject(*scan.id, scan.too_deep ? "Invalid call: nested too deeply"
                                              : "Invalid call: not valid JSON");
    }

    const json call = json::parse(message, nullptr, false);
    if (call.is_discarded() || !call.is_object()) return std::nullopt;
    const auto id = call_id(call);
    if (!id) return std::nullopt;

    const auto cmd = call.find("cmd");
    if (cmd == call.end() || !cmd->is_string())
        return reject(*id, "Invalid call: \"cmd\" must be a string");
    const auto args = call.find("args");
    if (args != call.end() && !args->is_object() && !args->is_null())
        return reject(*id, "Invalid call: \"args\" must be an object");

    return impl_->decide(*id, cmd->get_ref<const std::string&>(), origin);
}

} // namespace shell::core
