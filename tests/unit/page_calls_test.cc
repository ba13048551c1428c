/*
 * Sends page messages, JSON texts with an id, a cmd and optional args, through
 * CallDispatcher::handle and checks the reply or its absence. A message is first read and bounded,
 * then its command name is checked against the access table, and only then is an operation looked
 * up; the reply text shows which stage stopped it. Most tests share one dispatcher built from the
 * application's own table, while two build a table of their own. The last tests cover the steps
 * around the dispatcher: posted_string restores the incoming text, and reply_message turns a reply
 * into the JSON sent back.
 */
#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "config/config.h"
#include "core/page_calls.h"

namespace {

using nlohmann::json;
using shell::core::CallDispatcher;
using shell::core::CallOrigin;
using shell::core::CallReply;

// The two origins carry the same labels and differ in address and source, so a different outcome
// between them comes from where the page was loaded.
const CallOrigin kHosted{.url = "https://pos.example.test/zorvendarestaurantapp",
                         .window_label = "main",
                         .webview_label = "main"};
const CallOrigin kLocal{.url = "zvapp://localhost/",
                        .window_label = "main",
                        .webview_label = "main",
                        .source = shell::core::CallSource::local_origin};

// Both statics are built on the first call and in this order, so the table exists before the
// dispatcher and is destroyed after it, should the dispatcher refer to it.
const CallDispatcher& app_dispatcher() {
    static const shell::Acl acl = zv::config::acl();
    static const CallDispatcher dispatcher(acl);
    return dispatcher;
}

// dump() escapes quotes and control characters in the name but throws on invalid UTF-8, so
// messages with broken bytes have to be written by hand, as in bad_inputs().
std::string call(std::uint64_t id, const json& cmd, const json& args = json::object()) {
    return json{{"id", id}, {"cmd", cmd}, {"args", args}}.dump();
}

// Builds full command names from the vocabulary file: key "core:window" with command "close" gives
// "plugin:window|close". A file that is missing or is not JSON parses to a discarded value instead
// of throwing, which is no array and so yields an empty list; the caller has to check the size.
std::vector<std::string> all_full_names() {
    std::ifstream in(std::string(ZV_SOURCE_DIR) +
                     "/tests/e2e/fixtures/permissions/vocabulary.json");
    const auto groups = json::parse(in, nullptr, false);
    std::vector<std::string> names;
    if (!groups.is_array()) return names;
    for (const auto& g : groups) {
        std::string group = g["key"];
        if (group.starts_with("core:")) group = group.substr(5);
        for (const std::string command : g["commands"])
            names.push_back("plugin:" + group + "|" + command);
    }
    return names;
}

TEST(CallDispatcher, RefusesEveryShellCommandWithItsAclText) {
    const auto names = all_full_names();
    // Without this check an empty list would skip the loops below and the test would pass having
    // tried nothing. The number must follow the vocabulary file when commands are added or
    // removed.
    ASSERT_EQ(names.size(), 162u);
    // The id keeps counting across both origins, 1 to 324 for 162 names, so a reply that carried
    // another call's id would be noticed.
    std::uint64_t id = 1;
    for (const CallOrigin& origin : {kHosted, kLocal}) {
        for (const std::string& name : names) {
            const auto reply = app_dispatcher().handle(call(id, name), origin);
            ASSERT_TRUE(reply) << name;
            EXPECT_EQ(reply->id, id);
            EXPECT_FALSE(reply->ok);
            EXPECT_EQ(reply->body, "Command " + name + " not allowed by ACL");
            ++id;
        }
    }
}

// The refusal reads the same for an unknown command, an empty or malformed plugin name, a subframe
// and a page without labels, so the text does not tell a page which commands exist.
TEST(CallDispatcher, RefusesPluginNamesOutsideTheVocabularyAndFromAnyPage) {
    CallOrigin frame = kHosted;
    frame.main_frame = false;
    CallOrigin elsewhere{.url = "about:blank", .window_label = "", .webview_label = ""};
    for (const CallOrigin& origin : {kHosted, kLocal, frame, elsewhere}) {
        for (const char* name : {"plugin:webview|is_devtools_open", "plugin:nothing|at_all",
                                 "plugin:", "plugin:window|close|extra"}) {
            const auto reply = app_dispatcher().handle(call(7, name), origin);
            ASSERT_TRUE(reply);
            EXPECT_EQ(reply->body, std::string("Command ") + name + " not allowed by ACL");
        }
    }
}

// The prefix must match exactly, from the first character, in lower case and with its colon; other
// names skip the access check and are simply not found. An empty name leaves two spaces in a row
// in the text.
TEST(CallDispatcher, NamesWithoutPluginPrefixAreNotFound) {
    for (const char* name : {"close", "", "plugin", "Plugin:window|close", " plugin:window|close",
                             "window|close", "greet"}) {
        const auto reply = app_dispatcher().handle(call(3, name), kHosted);
        ASSERT_TRUE(reply) << name;
        EXPECT_FALSE(reply->ok);
        EXPECT_EQ(reply->body, std::string("Command ") + name + " not found");
    }
}

TEST(CallDispatcher, ChannelFetchIsNotCheckedAndHasNoData) {
    // Even a table that denies the command outright does not reach it: it is never checked.
    shell::Acl deny_all;
    const std::string fetch(shell::core::kFetchChannelDataCommand);
    // This denial covers every window, web view and address, local or remote, so if the command
    // were checked at all, the strict dispatcher would answer with the ACL text.
    deny_all.grants.denied_commands[fetch] = {shell::Grant{.capability = "d",
                                                           .windows = {"*"},
                                                           .webviews = {"*"},
                                                           .remote_urls = {"*"},
                                                           .local = true}};
    const CallDispatcher strict(deny_all);
    for (const CallDispatcher* d : {&app_dispatcher(), &strict}) {
        // The id inside args is the channel's and differs from the call's own on purpose: the
        // reply must carry 9, not 1.
        const auto reply = d->handle(call(9, fetch, {{"id", 1}}), kHosted);
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->id, 9u);
        EXPECT_FALSE(reply->ok);
        EXPECT_EQ(reply->body, "Channel not found: no channel is open");
    }
}

// Passing the access check is not enough for success. The grant matches the hosted page by window
// label and address, so that call goes on to the lookup and ends as not found; local is false, so
// the same call from the local page already stops at the check.
TEST(CallDispatcher, GrantedCommandStillFindsNoOperation) {
    shell::Acl acl;
    acl.grants.allowed_commands["plugin:window|close"] = {
        shell::Grant{.capability = "c",
                     .windows = {"main"},
                     .webviews = {},
                     .remote_urls = {"https://pos.example.test/*"},
                     .local = false}};
    const CallDispatcher dispatcher(acl);
    EXPECT_EQ(dispatcher.handle(call(1, "plugin:window|close"), kHosted)->body,
              "Command plugin:window|close not found");
    EXPECT_EQ(dispatcher.handle(call(1, "plugin:window|close"), kLocal)->body,
              "Command plugin:window|close not allowed by ACL");
}

// Wraps depth arrays in the args of a call; nested(2) gives {"id":5,"cmd":"x","args":{"a":[[]]}}.
// A replacement prefix must leave exactly two objects open for the closing braces. With those two
// objects, 126 arrays make 128 levels, which are accepted, and 127 make 129, which are refused.
std::string nested(std::size_t depth,
                   const std::string& prefix = "{\"id\":5,\"cmd\":\"x\",\"args\":{\"a\":") {
    return prefix + std::string(depth, '[') + std::string(depth, ']') + "}}";
}

// The NUL is added as a single char because a plain C string literal would end at it when
// converted to std::string.
std::string with_nul(std::string_view before, std::string_view after) {
    return std::string(before) + '\0' + std::string(after);
}

// One faulty message and its fate. The message is a std::string so that embedded NULs and the full
// length reach the dispatcher.
struct BadInput {
    const char* name;
    std::string message;
    std::optional<std::string> rejection; // nullopt: dropped without reply
};

// A rejection needs an id to answer to: a top-level integer from 0 to 2^53-1, read before the
// fault. So {"id":1,"cmd":"x" cut short is answered, while {"cmd":"x","id" is dropped. An id
// inside args or an array does not count, and neither does one that comes after the fault.
std::vector<BadInput> bad_inputs() {
    // Makes a message over the size limit that is otherwise valid JSON. It is dropped although its
    // id comes first, unlike the other faults that follow an id.
    const std::string sixteen_mib(16u << 20, ' ');
    return {
        {"empty", "", std::nullopt},
        {"not json", "hello", std::nullopt},
        {"truncated before id", R"({"cmd":"x","id")", std::nullopt},
        {"truncated after id", R"({"id":1,"cmd":"x")", "Invalid call: not valid JSON"},
        {"trailing garbage", R"({"id":1,"cmd":"x"} x)", "Invalid call: not valid JSON"},
        {"two values", R"({"id":1,"cmd":"x"}{"id":2,"cmd":"y"})", "Invalid call: not valid JSON"},
        {"lone surrogate in name", R"({"id":6,"cmd":"plugin:x\ud800"})",
         "Invalid call: not valid JSON"},
        {"lone surrogate before id", R"({"cmd":"\udc00","id":6})", std::nullopt},
        {"nested id only", R"({"args":{"id":3},"cmd":"x)", std::nullopt},
        {"id in an array", R"([{"id":3,"cmd":"x"}] x)", std::nullopt},
        {"invalid id then fault", R"({"id":-3,"cmd":"x)", std::nullopt},
        {"array", R"([1,"plugin:window|close"])", std::nullopt},
        {"string", R"("{\"id\":1,\"cmd\":\"plugin:window|close\"}")", std::nullopt},
        {"null", "null", std::nullopt},
        {"no id", R"({"cmd":"plugin:window|close"})", std::nullopt},
        {"id as text", R"({"id":"1","cmd":"plugin:window|close"})", std::nullopt},
        {"negative id", R"({"id":-1,"cmd":"plugin:window|close"})", std::nullopt},
        {"fractional id", R"({"id":1.5,"cmd":"plugin:window|close"})", std::nullopt},
        {"id beyond 2^53", R"({"id":9007199254740992,"cmd":"plugin:window|close"})", std::nullopt},
        {"id beyond 64 bits", R"({"id":99999999999999999999,"cmd":"x"})", std::nullopt},
        {"id null", R"({"id":null,"cmd":"x"})", std::nullopt},
        {"invalid UTF-8", "{\"id\":1,\"cmd\":\"plugin:\xff\"}", "Invalid call: not valid JSON"},
        {"invalid UTF-8 before id", "{\"cmd\":\"\xff\",\"id\":1}", std::nullopt},
        {"comment", R"({"id":1,/*c*/"cmd":"x"})", "Invalid call: not valid JSON"},
        {"16 MiB", R"({"id":1,"cmd":"x","args":{"a":")" + sixteen_mib + "\"}}", std::nullopt},
        {"deep without id", std::string(100000, '['), std::nullopt},
        {"deep before id",
         "{\"args\":" + std::string(200, '[') + std::string(200, ']') + ",\"id\":5,\"cmd\":\"x\"}",
         std::nullopt},
        {"no cmd", R"({"id":4})", "Invalid call: \"cmd\" must be a string"},
        {"cmd number", R"({"id":4,"cmd":12})", "Invalid call: \"cmd\" must be a string"},
        {"cmd null", R"({"id":4,"cmd":null})", "Invalid call: \"cmd\" must be a string"},
        {"cmd array", R"({"id":4,"cmd":["plugin:window|close"]})",
         "Invalid call: \"cmd\" must be a string"},
        {"args array", R"({"id":4,"cmd":"plugin:window|close","args":[1]})",
         "Invalid call: \"args\" must be an object"},
        {"args text", R"({"id":4,"cmd":"plugin:window|close","args":"x"})",
         "Invalid call: \"args\" must be an object"},
        {"deep after id", nested(127), "Invalid call: nested too deeply"},
        {"very deep after id", nested(400000), "Invalid call: nested too deeply"},
        // JSON holds no raw NUL anywhere; the parser alone would stop at one as at the end.
        {"NUL after a whole call",
         with_nul(R"({"id":5,"cmd":"x","args":{}})", std::string(200, '[')),
         "Invalid call: not valid JSON"},
        {"NUL at the end", with_nul(R"({"id":5,"cmd":"x"})", ""), "Invalid call: not valid JSON"},
        {"NUL in a name", with_nul(R"({"id":5,"cmd":"x)", R"(y"})"),
         "Invalid call: not valid JSON"},
        {"NUL before the id", with_nul(R"({"cmd":"x")", R"(,"id":5})"), std::nullopt},
        {"NUL after a whole call without id", with_nul(R"({"cmd":"x"})", ""), std::nullopt},
    };
}

TEST(CallDispatcher, BadInputIsRejectedOrDropped) {
    for (const BadInput& c : bad_inputs()) {
        const auto reply = app_dispatcher().handle(c.message, kHosted);
        if (!c.rejection) {
            EXPECT_FALSE(reply) << c.name << " got a reply: " << (reply ? reply->body : "");
            // A dropped message has no reply to look into, so the checks below must be skipped.
            continue;
        }
        ASSERT_TRUE(reply) << c.name;
        EXPECT_FALSE(reply->ok) << c.name;
        EXPECT_EQ(reply->body, *c.rejection) << c.name;
    }
}

// Counterpart of the bad inputs: each message lies just inside a bound or uses a permitted
// variation. Getting the ACL text, or not found for a name without the prefix, proves that the
// message was read in full.
TEST(CallDispatcher, AcceptsWellFormedEdgesOfTheBounds) {
    struct Case {
        const char* name;
        std::string message;
        std::uint64_t id;
        std::string body;
    };
    const std::string acl_text = "Command plugin:window|close not allowed by ACL";
    // The JSON around the padding takes 52 bytes, so the whole message ends 48 bytes below the
    // limit. Anything added to that text has to fit in this margin.
    const std::string padding(shell::core::kMaxMessageBytes - 100, 'a');
    const std::string at_limit =
        R"({"id":2,"cmd":"plugin:window|close","args":{"p":")" + padding + "\"}}";
    const Case cases[] = {
        // args counts as one level; 127 arrays inside reach the bound exactly.
        {"depth at the bound", nested(126), 5, "Command x not found"},
        {"no args", R"({"id":1,"cmd":"plugin:window|close"})", 1, acl_text},
        {"null args", R"({"id":1,"cmd":"plugin:window|close","args":null})", 1, acl_text},
        {"keys in any order", R"({"args":{},"cmd":"plugin:window|close","id":8})", 8, acl_text},
        {"id zero", R"({"id":0,"cmd":"plugin:window|close"})", 0, acl_text},
        {"largest id", R"({"id":9007199254740991,"cmd":"plugin:window|close"})", 9007199254740991u,
         acl_text},
        {"extra keys", R"({"id":1,"cmd":"plugin:window|close","ok":true,"x":[1]})", 1, acl_text},
        {"whitespace", " \n{ \"id\" : 1 , \"cmd\" : \"plugin:window|close\" }\t", 1, acl_text},
        {"escaped name", R"({"id":1,"cmd":"plugin:window\u007cclose"})", 1, acl_text},
        {"size limit", at_limit, 2, acl_text},
    };
    for (const Case& c : cases) {
        // A case that grew past the limit would be dropped without a reply; stopping here names
        // the real cause.
        ASSERT_LE(c.message.size(), shell::core::kMaxMessageBytes) << c.name;
        const auto reply = app_dispatcher().handle(c.message, kHosted);
        ASSERT_TRUE(reply) << c.name;
        EXPECT_EQ(reply->id, c.id) << c.name;
        EXPECT_FALSE(reply->ok) << c.name;
        EXPECT_EQ(reply->body, c.body) << c.name;
    }
}

TEST(CallDispatcher, NamesAreEchoedAsGiven) {
    // The text goes back to the page's own promise as data; odd names stay exactly as sent.
    const std::string odd = "plugin:<img src=x>|\"quote\"\n\xc3\xa9";
    // The name travels escaped inside the message and must come back decoded, with its quotes and
    // line break. Its last two bytes are valid UTF-8, which call() needs.
    EXPECT_EQ(app_dispatcher().handle(call(1, odd), kHosted)->body,
              "Command " + odd + " not allowed by ACL");
}

// WebView2 gives a posted string as a C string, cut at its first NUL; its JSON form shows
// whether one was there, and the dispatcher must then refuse the call as the page sent it.
TEST(PostedString, PutsBackANulTheCStringLost) {
    const struct {
        const char* name;
        std::string plain, as_json, text;
    } cases[] = {
        {"no NUL", R"({"id":5})", R"("{\"id\":5}")", R"({"id":5})"},
        {"NUL after a call", R"({"id":5})", R"("{\"id\":5}\u0000[[")", with_nul(R"({"id":5})", "")},
        {"NUL first", "", R"("\u0000x")", with_nul("", "")},
        {"escaped backslash, then u0000 text", R"(a\u0000)", R"("a\\u0000")", R"(a\u0000)"},
        {"escaped backslash, then NUL", R"(a\)", R"("a\\\u0000")", with_nul(R"(a\)", "")},
        {"not a string", "", R"({"id":5})", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(shell::core::posted_string(c.plain, c.as_json), c.text) << c.name;
    // What the dispatcher makes of it is what it makes of the whole text the page sent.
    const std::string sent = with_nul(R"({"id":5,"cmd":"x"})", std::string(200, '['));
    const auto whole = app_dispatcher().handle(sent, kHosted);
    const auto read = app_dispatcher().handle(
        shell::core::posted_string(R"({"id":5,"cmd":"x"})",
                                   R"("{\"id\":5,\"cmd\":\"x\"}\u0000[[[")"),
        kHosted);
    ASSERT_TRUE(whole && read);
    // The sent text has 200 brackets after its NUL and the JSON form only three, yet the replies
    // agree, because the NUL alone settles the outcome.
    EXPECT_EQ(read->body, whole->body);
    EXPECT_EQ(read->body, "Invalid call: not valid JSON");
}

// The WebView2 transport posts this text back; the interface script settles a call only when
// id is a number, ok a boolean and body a string.
TEST(CallReplyMessage, IsTheObjectTheInterfaceScriptSettles) {
    const auto refused = app_dispatcher().handle(call(7, "plugin:window|close"), kHosted);
    ASSERT_TRUE(refused);
    EXPECT_EQ(json::parse(shell::core::reply_message(*refused)),
              json({{"id", 7},
                    {"ok", false},
                    {"body", "Command plugin:window|close not allowed by ACL"}}));
    // A result travels as JSON text inside the body string, not as a nested object. Comparing
    // parsed values keeps key order and spacing out of the check.
    const CallReply resolved{.id = shell::core::kMaxCallId, .ok = true, .body = "{\"a\":[1]}"};
    EXPECT_EQ(json::parse(shell::core::reply_message(resolved)),
              json::parse(R"({"id":9007199254740991,"ok":true,"body":"{\"a\":[1]}"})"));
    // Broken UTF-8 from a page's command name is replaced, not thrown on.
    const CallReply odd{.id = 1, .ok = false, .body = "Command \xff\xfe not found"};
    // parse() throws on invalid UTF-8, so getting past this line shows that the message is well
    // formed. Each of the two broken bytes becomes its own U+FFFD, written EF BF BD below.
    const json parsed = json::parse(shell::core::reply_message(odd));
    EXPECT_EQ(parsed["body"], "Command \xEF\xBF\xBD\xEF\xBF\xBD not found");
}

} // namespace
