#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

#include "config/config.h"
#include "config/service.h"

namespace {

using shell::WindowConfig;

// Pass a std::string, not a bare literal: a const char* prefers the built-in conversion to bool
// over the one to std::string, so text("a") would give yes.
std::string text(bool b) { return b ? "yes" : "no"; }
// Default stream formatting keeps six significant digits and drops trailing zeros, so 800.0 prints
// as 800.
std::string text(double d) {
    std::ostringstream s;
    s << d;
    return s.str();
}
// The quotes keep an empty string apart from an unset one, and the string yes apart from a true
// flag.
std::string text(const std::string& s) { return "\"" + s + "\""; }
std::string text(const shell::WindowUrl& u) {
    return (u.kind == shell::WindowUrl::Kind::external ? "external " : "app ") + text(u.text);
}
// This overload and the similar ones below print only that a value is present, not which one, so a
// comparison through them can tell set from unset and nothing more.
std::string text(const shell::PreventOverflow&) { return "set"; }
std::string text(const shell::Theme&) { return "set"; }
std::string text(const shell::Position&) { return "set"; }
std::string text(const shell::WindowEffects&) { return "set"; }
std::string text(const shell::Color&) { return "set"; }
std::string text(const shell::BackgroundThrottling&) { return "set"; }
std::string text(const std::array<std::uint8_t, 16>&) { return "set"; }
// Only visible is told apart; the remaining styles share one text, so a mix-up among them would
// not show.
std::string text(shell::TitleBarStyle s) {
    return s == shell::TitleBarStyle::visible ? "visible" : "other";
}
std::string text(shell::ScrollBarStyle s) {
    return s == shell::ScrollBarStyle::standard ? "standard" : "fluentOverlay";
}
// An overload for a further shell or standard type belongs above this template: the call on *o
// sees functions of this namespace only if they are declared earlier, because argument-dependent
// lookup searches just the namespaces tied to the type.
template <typename T> std::string text(const std::optional<T>& o) { return o ? text(*o) : "unset"; }

// Binding all members at once fails to compile unless the record has exactly 57 fields, and
// it yields them in declaration order.
std::vector<std::pair<std::string, std::string>> describe(const WindowConfig& w) {
    // These names are local and bind by position, not by member name. Two swapped members of the
    // record are therefore noticed only if their values print differently: width and height (800
    // and 600) would be, x and y (both unset) would not.
    const auto& [label, create, url, userAgent, dragDropEnabled, center, x, y, width, height,
                 minWidth, minHeight, maxWidth, maxHeight, preventOverflow, resizable, maximizable,
                 minimizable, closable, title, fullscreen, focus, focusable, transparent, maximized,
                 visible, decorations, alwaysOnBottom, alwaysOnTop, visibleOnAllWorkspaces,
                 contentProtected, skipTaskbar, windowClassname, theme, titleBarStyle,
                 trafficLightPosition, hiddenTitle, acceptFirstMouse, tabbingIdentifier,
                 additionalBrowserArgs, shadow, windowEffects, incognito, parent, proxyUrl,
                 zoomHotkeysEnabled, browserExtensionsEnabled, useHttpsScheme, devtools,
                 backgroundColor, backgroundThrottling, javascriptDisabled, allowLinkPreview,
                 disableInputAccessoryView, dataDirectory, dataStoreIdentifier, scrollBarStyle] = w;
// One token gives both the key and the value, so a printed name cannot drift from the variable it
// shows.
#define ZV_FIELD(name)                                                                             \
    { #name, text(name) }
    return {ZV_FIELD(label),
            ZV_FIELD(create),
            ZV_FIELD(url),
            ZV_FIELD(userAgent),
            ZV_FIELD(dragDropEnabled),
            ZV_FIELD(center),
            ZV_FIELD(x),
            ZV_FIELD(y),
            ZV_FIELD(width),
            ZV_FIELD(height),
            ZV_FIELD(minWidth),
            ZV_FIELD(minHeight),
            ZV_FIELD(maxWidth),
            ZV_FIELD(maxHeight),
            ZV_FIELD(preventOverflow),
            ZV_FIELD(resizable),
            ZV_FIELD(maximizable),
            ZV_FIELD(minimizable),
            ZV_FIELD(closable),
            ZV_FIELD(title),
            ZV_FIELD(fullscreen),
            ZV_FIELD(focus),
            ZV_FIELD(focusable),
            ZV_FIELD(transparent),
            ZV_FIELD(maximized),
            ZV_FIELD(visible),
            ZV_FIELD(decorations),
            ZV_FIELD(alwaysOnBottom),
            ZV_FIELD(alwaysOnTop),
            ZV_FIELD(visibleOnAllWorkspaces),
            ZV_FIELD(contentProtected),
            ZV_FIELD(skipTaskbar),
            ZV_FIELD(windowClassname),
            ZV_FIELD(theme),
            ZV_FIELD(titleBarStyle),
            ZV_FIELD(trafficLightPosition),
            ZV_FIELD(hiddenTitle),
            ZV_FIELD(acceptFirstMouse),
            ZV_FIELD(tabbingIdentifier),
            ZV_FIELD(additionalBrowserArgs),
            ZV_FIELD(shadow),
            ZV_FIELD(windowEffects),
            ZV_FIELD(incognito),
            ZV_FIELD(parent),
            ZV_FIELD(proxyUrl),
            ZV_FIELD(zoomHotkeysEnabled),
            ZV_FIELD(browserExtensionsEnabled),
            ZV_FIELD(useHttpsScheme),
            ZV_FIELD(devtools),
            ZV_FIELD(backgroundColor),
            ZV_FIELD(backgroundThrottling),
            ZV_FIELD(javascriptDisabled),
            ZV_FIELD(allowLinkPreview),
            ZV_FIELD(disableInputAccessoryView),
            ZV_FIELD(dataDirectory),
            ZV_FIELD(dataStoreIdentifier),
            ZV_FIELD(scrollBarStyle)};
#undef ZV_FIELD
}

// Assembled once, on the first call, and then handed out by const reference, so the tests that use
// it cannot change it for each other and may keep references into it.
const shell::Context& context() {
    static const shell::Context ctx = [] {
        auto r = zv::config::assemble(zv::config::compiled_inputs());
        // EXPECT rather than ASSERT, because ASSERT returns without a value and would not compile
        // in a lambda that returns the context.
        EXPECT_TRUE(r.has_value());
        return std::move(r).value();
    }();
    return ctx;
}

TEST(Configuration, MainWindowHasEveryFieldInOrder) {
    const std::string home =
        "https://" + std::string(zv::config::kServiceHost) + "/zorvendarestaurantapp";
    // Order counts here: the vectors are compared element by element, so a new field needs its row
    // at the same position as in the record and in describe.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"label", "\"main\""},
        {"create", "yes"},
        {"url", "external \"" + home + "\""},
        {"userAgent", "unset"},
        {"dragDropEnabled", "yes"},
        {"center", "no"},
        {"x", "unset"},
        {"y", "unset"},
        {"width", "800"},
        {"height", "600"},
        {"minWidth", "unset"},
        {"minHeight", "unset"},
        {"maxWidth", "unset"},
        {"maxHeight", "unset"},
        {"preventOverflow", "unset"},
        {"resizable", "yes"},
        {"maximizable", "yes"},
        {"minimizable", "yes"},
        {"closable", "yes"},
        {"title", "\"Zorvenda Restaurant\""},
        {"fullscreen", "no"},
        {"focus", "yes"},
        {"focusable", "yes"},
        {"transparent", "no"},
        {"maximized", "yes"},
        {"visible", "yes"},
        {"decorations", "yes"},
        {"alwaysOnBottom", "no"},
        {"alwaysOnTop", "no"},
        {"visibleOnAllWorkspaces", "no"},
        {"contentProtected", "no"},
        {"skipTaskbar", "no"},
        {"windowClassname", "unset"},
        {"theme", "unset"},
        {"titleBarStyle", "visible"},
        {"trafficLightPosition", "unset"},
        {"hiddenTitle", "no"},
        {"acceptFirstMouse", "no"},
        {"tabbingIdentifier", "unset"},
        {"additionalBrowserArgs", "unset"},
        {"shadow", "yes"},
        {"windowEffects", "unset"},
        {"incognito", "no"},
        {"parent", "unset"},
        {"proxyUrl", "unset"},
        {"zoomHotkeysEnabled", "no"},
        {"browserExtensionsEnabled", "no"},
        {"useHttpsScheme", "no"},
        {"devtools", "yes"},
        {"backgroundColor", "unset"},
        {"backgroundThrottling", "unset"},
        {"javascriptDisabled", "no"},
        {"allowLinkPreview", "yes"},
        {"disableInputAccessoryView", "no"},
        {"dataDirectory", "unset"},
        {"dataStoreIdentifier", "unset"},
        {"scrollBarStyle", "standard"},
    };
    // Ties the table to the published field count, so a forgotten row is reported as a wrong size
    // before the long comparison below.
    ASSERT_EQ(expected.size(), shell::kWindowConfigFieldCount);
    // Must stop the test on failure, since the next line reads element 0.
    ASSERT_EQ(context().config.windows.size(), 1u);
    EXPECT_EQ(describe(context().config.windows[0]), expected);
}

TEST(Configuration, HomeUrlIsParsedAtAssembly) {
    const auto& url = context().config.windows[0].url.parsed;
    EXPECT_EQ(url.scheme, "https");
    EXPECT_EQ(url.host, zv::config::kServiceHost);
    EXPECT_EQ(url.path, "/zorvendarestaurantapp");
    // Absent is not the same as empty: a URL ending in a bare question mark could hold an empty
    // query, and these checks ask for none at all.
    EXPECT_FALSE(url.query.has_value());
    EXPECT_FALSE(url.fragment.has_value());
}

TEST(Configuration, IdentityPackageAndOtherValues) {
    const auto& c = context();
    EXPECT_EQ(c.config.product_name, "Zorvenda Restaurant");
    EXPECT_EQ(c.config.version, "2.9.0");
    EXPECT_EQ(c.config.identifier, "com.zorvenda.zorvendarestaurant");
    EXPECT_TRUE(c.config.with_global_api);
    EXPECT_FALSE(c.config.tray_icon);
    EXPECT_TRUE(c.config.plugin_settings.empty());
    // The development URL is the same address that the main window opens.
    EXPECT_EQ(c.config.dev_url, zv::config::kHomeUrl);
    EXPECT_EQ(c.config.frontend_dist, "../dist");
    EXPECT_THAT(c.config.bundle.icons,
                testing::ElementsAre("icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                                     "icons/icon.icns", "icons/icon.ico"));
    // These two belong together: no fixed runtime is selected, so no path to one may be set
    // either.
    EXPECT_NE(c.config.bundle.webview_install_mode, shell::WebviewInstallMode::fixed_runtime);
    EXPECT_FALSE(c.config.bundle.fixed_runtime_path.has_value());

    EXPECT_EQ(c.package.name, "Zorvenda Restaurant");
    // The package holds the version in parsed form, so the text 2.9.0 checked above has to appear
    // here as 2, 9 and 0 with empty pre-release and build parts.
    EXPECT_EQ(c.package.version.major, 2u);
    EXPECT_EQ(c.package.version.minor, 9u);
    EXPECT_EQ(c.package.version.patch, 0u);
    EXPECT_EQ(c.package.version.pre, "");
    EXPECT_EQ(c.package.version.build, "");
    EXPECT_EQ(c.package.authors, "Zorvenda");
    EXPECT_FALSE(c.package.description.empty());
    EXPECT_EQ(c.package.crate_name, "zorvenda_punto_de_venta");
}

// The shell asks about a hung page in these words only: it has none of its own.
TEST(Configuration, TheHungPageQuestionIsInTheInterfacesSpanish) {
    const auto& q = context().config.texts.hung_page;
    EXPECT_EQ(q.title, "La página no responde");
    EXPECT_EQ(q.text, "La página no contesta. Si espera, puede que termine lo que está haciendo; "
                      "si vuelve al inicio, se pierde lo que no se haya guardado en ella.");
    EXPECT_EQ(q.wait, "Esperar");
    EXPECT_EQ(q.go_home, "Volver al inicio");
}

TEST(Configuration, UrlsDeriveFromTheServiceHost) {
    const std::string host(zv::config::kServiceHost);
    EXPECT_EQ(zv::config::kHomeUrl, "https://" + host + "/zorvendarestaurantapp");
    EXPECT_EQ(zv::config::kBlockedUrl, "https://" + host + "/cambiarusuario");
    // None of these characters may occur, as each would end or alter a single-quoted script
    // literal that holds the URL as it stands.
    for (std::string_view url : {zv::config::kHomeUrl, zv::config::kBlockedUrl})
        EXPECT_EQ(url.find_first_of("'\\\n\r"), std::string_view::npos) << url;
}

// Assembly fails on a home URL that does not parse; the context thread then ends the
// process with status 101 and one line on the error stream.
TEST(ConfigurationDeathTest, MalformedHomeUrlExitsWith101) {
    // The threadsafe style starts the test binary afresh for the child process instead of only
    // forking, which matters when threads are involved: a plain fork carries over just the calling
    // thread.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            (void)shell::generate_context([] {
                // Only home_url is replaced; the other inputs keep their default values. The space
                // in the host is what makes the URL unparsable.
                return zv::config::assemble({.home_url = "https://bad host/zorvendarestaurantapp"});
            });
        },
        testing::ExitedWithCode(101), "generated application context");
}

// An exception that left a thread function would end in std::terminate, so status 101 shows that
// it was caught and reported. The pattern also wants the exception's own text, boom, after the
// fixed phrase.
TEST(ConfigurationDeathTest, ExceptionInAssemblyExitsWith101) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            (void)shell::generate_context(
                []() -> shell::Result<shell::Context> { throw std::runtime_error("boom"); });
        },
        testing::ExitedWithCode(101), "panicked during creation.*boom");
}

TEST(Configuration, AssemblyRunsOnALargeStack) {
    // 6 MiB of locals would overflow a default 1 MiB (Windows) thread stack.
    auto ctx = shell::generate_context([]() -> shell::Result<shell::Context> {
        // volatile makes the compiler carry out the accesses below, so the array cannot be
        // optimised away and the test really needs its 6291456 bytes of stack.
        volatile char big[6u << 20];
        big[0] = 1;
        big[sizeof(big) - 1] = 2;
        // Both ends of the array must hold what was written: 1 + 2 = 3.
        if (big[0] + big[sizeof(big) - 1] != 3) return shell::make_error("x", "lost");
        return zv::config::assemble(zv::config::compiled_inputs());
    });
    // Reached only when the assembly came back with a context, as the failing cases above end the
    // process.
    EXPECT_EQ(ctx.config.windows.size(), 1u);
}

} // namespace
