#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "main/hooks.h"
#include "page_script/page_script.h"

namespace {

struct FakeWindow : shell::WebviewWindow {
    std::string name = "main";
    std::vector<std::string> evals;
    std::vector<std::string> calls;
    bool fail = false;

    std::string_view label() const override { return name; }
    shell::Result<void> eval(std::string_view script) override {
        // Recorded before the fail check, here and in the two calls below, so a test still sees an
        // attempt that returned an error.
        evals.emplace_back(script);
        if (fail) return shell::make_error("webview", "gone");
        return shell::ok();
    }
    shell::Result<void> unminimize() override {
        calls.push_back("unminimize");
        if (fail) return shell::make_error("window", "no");
        return shell::ok();
    }
    shell::Result<void> set_focus() override {
        calls.push_back("set_focus");
        if (fail) return shell::make_error("window", "no");
        return shell::ok();
    }
};

struct FakeApp : shell::App {
    FakeWindow* window = nullptr;
    shell::Context ctx;
    shell::WebviewWindow* find_window(std::string_view label) override {
        // Null both for an absent window and for a label that differs.
        return window && window->label() == label ? window : nullptr;
    }
    const shell::Context& context() const override { return ctx; }
};

TEST(Hooks, PageLoadEvaluatesTheScriptForEveryPhaseAndAddress) {
    FakeWindow w;
    for (auto phase : {shell::PageLoadPhase::started, shell::PageLoadPhase::finished})
        for (const char* url : {"https://elsewhere.test/", "about:blank", ""})
            zv::on_page_load(w, {url, phase});
    ASSERT_EQ(w.evals.size(), 6u);
    for (const auto& e : w.evals)
        EXPECT_EQ(e, zv::build_page_script());
}

// A window the page opened gets the guard without the bar.
TEST(Hooks, AWindowThePageOpenedGetsTheGuardAlone) {
    FakeWindow w;
    w.name = "main-1";
    zv::on_page_load(w, {"about:blank", shell::PageLoadPhase::started});
    ASSERT_EQ(w.evals.size(), 1u);
    EXPECT_EQ(w.evals[0], zv::build_child_script());
    EXPECT_EQ(w.evals[0].find("zv-alt-bar"), std::string::npos);
    EXPECT_NE(w.evals[0].find("/cambiarusuario"), std::string::npos);
}

TEST(Hooks, FailuresAreDropped) {
    FakeWindow w;
    w.fail = true;
    zv::on_page_load(w, {"https://x.test/", shell::PageLoadPhase::finished});
    FakeApp app;
    app.window = &w;
    EXPECT_TRUE(zv::on_setup(app).has_value());
    zv::on_second_launch(app, {"a", "b"}, "/tmp");
    // The failed unminimize did not stop set_focus from being tried.
    EXPECT_EQ(w.calls, (std::vector<std::string>{"unminimize", "set_focus"}));
}

TEST(Hooks, SetupEvaluatesOnceInMainAndSucceedsWithoutIt) {
    FakeWindow w;
    FakeApp app;
    app.window = &w;
    EXPECT_TRUE(zv::on_setup(app).has_value());
    EXPECT_EQ(w.evals.size(), 1u);

    FakeWindow other;
    other.name = "not-main";
    // The lookup by label now gives null, which setup treats as success.
    app.window = &other;
    EXPECT_TRUE(zv::on_setup(app).has_value());
    EXPECT_TRUE(other.evals.empty());
}

TEST(Hooks, SecondLaunchRestoresThenFocusesMainOnly) {
    FakeWindow w;
    FakeApp app;
    app.window = &w;
    zv::on_second_launch(app, {"zorvenda-restaurant", "--x|y"}, "/work");
    EXPECT_EQ(w.calls, (std::vector<std::string>{"unminimize", "set_focus"}));
    EXPECT_TRUE(w.evals.empty()); // no navigation, no second evaluation

    app.window = nullptr;
    zv::on_second_launch(app, {}, ""); // nothing to do, nothing breaks
}

} // namespace
