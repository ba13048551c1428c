// The Windows single-instance plugin's own handles: the message window's record and the
// handler it carries are let go whether or not the window could be made.
#include <windows.h>

#include <gtest/gtest.h>
#include <memory>
#include <string>

#include "shell/app.h"
#include "shell/context.h"
#include "shell/plugin.h"

namespace {

class FakeApp final : public shell::App {
public:
    explicit FakeApp(std::string identifier) { context_.config.identifier = std::move(identifier); }
    shell::WebviewWindow* find_window(std::string_view) override { return nullptr; }
    const shell::Context& context() const override { return context_; }

private:
    shell::Context context_;
};

HWND message_window(const std::string& id) {
    const std::wstring cls(id.begin(), id.end());
    return FindWindowW((cls + L"-sic").c_str(), (cls + L"-siw").c_str());
}

// Whether windows can be made here at all (wine needs a display for them).
bool can_make_windows() {
    HWND probe = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, nullptr, nullptr,
                                 GetModuleHandleW(nullptr), nullptr);
    if (!probe) return false;
    DestroyWindow(probe);
    return true;
}

// A long identifier still names a mutex (up to MAX_PATH) but no window class (at most 255
// characters), so the message window cannot be made.
TEST(Win32SingleInstance, LetsGoOfTheHandlerWithOrWithoutItsMessageWindow) {
    if (!can_make_windows()) GTEST_SKIP() << "no window station to make windows in";
    for (const bool window_made : {true, false}) {
        SCOPED_TRACE(window_made ? "window made" : "window not made");
        const std::string id = window_made ? "com.zorvenda.unit-test" : std::string(253, 'z');
        FakeApp app(id);
        auto held = std::make_shared<int>(0);
        const std::weak_ptr<int> watch = held;
        auto plugin = shell::single_instance([held](shell::App&, auto, auto) { ++*held; });
        held.reset();

        ASSERT_TRUE(plugin->initialize(app));
        EXPECT_EQ(message_window(id) != nullptr, window_made);
        plugin->on_exit(app);
        EXPECT_EQ(message_window(id), nullptr);
        plugin.reset();
        EXPECT_TRUE(watch.expired()) << "the handler outlived the plugin";
    }
}

} // namespace
