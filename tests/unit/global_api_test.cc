#include <algorithm>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <string>

#include "core/global_api.h"
#include "core/page_calls.h"

namespace {

using shell::core::global_interface_scripts;

// The JSON literal the script assigns to `var <name> = ...;`.
nlohmann::json assigned(const std::string& script, const std::string& name) {
    const std::string head = "var " + name + " = ";
    const auto at = script.find(head);
    // A discarded value equals no real JSON value, so a missing variable fails the comparison in
    // the caller.
    if (at == std::string::npos) return nlohmann::json::value_t::discarded;
    const auto start = at + head.size();
    const auto end = script.find(";\n", start);
    // With exceptions switched off, a malformed literal also comes back as discarded.
    return nlohmann::json::parse(script.substr(start, end - start), nullptr, false);
}

TEST(GlobalInterfaceScripts, InterfaceFirstThenOpenerAddition) {
    const auto scripts = global_interface_scripts("main", "main");
    ASSERT_EQ(scripts.size(), 2u);
    EXPECT_EQ(assigned(scripts[0], "NAME"), shell::core::kGlobalObjectName);
    EXPECT_EQ(assigned(scripts[0], "CHANNEL"), shell::core::kCallChannel);
    EXPECT_EQ(assigned(scripts[0], "WINDOW_LABEL"), "main");
    EXPECT_EQ(assigned(scripts[0], "WEBVIEW_LABEL"), "main");
    EXPECT_EQ(assigned(scripts[0], "MAX_MESSAGE_BYTES"), shell::core::kMaxMessageBytes);
    EXPECT_EQ(assigned(scripts[1], "NAME"), shell::core::kGlobalObjectName);
    EXPECT_NE(scripts[1].find("plugin:opener|open_url"), std::string::npos);
    EXPECT_EQ(scripts[0].find("plugin:opener"), std::string::npos)
        << "opener belongs to the second script";
    for (const auto& s : scripts) {
        for (const char* token :
             {"__ZV_GLOBAL_NAME__", "__ZV_CALL_CHANNEL__", "__ZV_WINDOW_LABEL__",
              "__ZV_WEBVIEW_LABEL__", "__ZV_MAX_MESSAGE_BYTES__"})
            EXPECT_EQ(s.find(token), std::string::npos) << "unfilled " << token;
    }
}

TEST(GlobalInterfaceScripts, LabelsCannotBreakOutOfTheirLiteral) {
    // The last entry looks like a template token: it must come back as itself, not as "view", so
    // text already filled in may not be filled again.
    const std::string hostile[] = {
        "a\"b",
        "a\\",
        "x\";alert(1);//",
        "line\nbreak",
        "\xe2\x80\xa8sep",
        "</script>",
        "\xff\xfe not utf-8",
        "__ZV_WEBVIEW_LABEL__",
    };
    for (const std::string& label : hostile) {
        const auto scripts = global_interface_scripts(label, "view");
        const auto window_label = assigned(scripts[0], "WINDOW_LABEL");
        ASSERT_TRUE(window_label.is_string()) << label;
        // Bytes that are not UTF-8 cannot survive as JSON text, so for them only a string is
        // required.
        if (label != "\xff\xfe not utf-8") {
            EXPECT_EQ(window_label, label);
        }
        EXPECT_EQ(assigned(scripts[0], "WEBVIEW_LABEL"), "view") << label;
        // Pure ASCII with no raw line break inside the literal: nothing can end it early.
        EXPECT_TRUE(std::all_of(scripts[0].begin(), scripts[0].end(), [](char c) {
            // Plain char may be signed, in which case 0xe2 would be negative and pass the test
            // without this cast.
            return static_cast<unsigned char>(c) < 0x80;
        })) << label;
    }
}

} // namespace
