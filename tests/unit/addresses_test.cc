/*
 * Pins down how a window's configured address becomes a home and a service host, how an address is
 * read as a local path or shortened for the log, which folders may hold web view data, and how a
 * page call is sorted by its source. Larger sets of cases are tables: a case struct, a
 * parameterised test that reads one row through GetParam, and an instantiation that runs the test
 * once per row. The call-origin test builds on the window addresses, pairing the hosted window
 * below with both forms of the local origin.
 */
#include <gtest/gtest.h>
#include <optional>
#include <string>

#include "config/config.h"
#include "core/addresses.h"
#include "core/call_origin.h"

namespace {

using shell::core::CallSource;
using shell::core::LocalOrigin;

// Sets just the label and the address; the other settings keep their defaults, so a test that
// depends on another one must set it itself.
shell::WindowConfig window_at(shell::WindowUrl::Kind kind, std::string text) {
    shell::WindowConfig window;
    window.label = "main";
    window.url.kind = kind;
    window.url.text = std::move(text);
    return window;
}

// Shared by the first address test and the call-origin test. Changing its host means changing the
// service-host rows of the call table too, as they spell the same host out.
const shell::WindowConfig kHosted =
    window_at(shell::WindowUrl::Kind::external, "https://pos.example.test/zorvendarestaurantapp");

TEST(WindowAddresses, HomeAndServiceHostComeFromTheWindowsAddress) {
    // The form of the local origin must make no difference to a hosted window, so both forms
    // expect the same home.
    for (const LocalOrigin form : {LocalOrigin::custom_scheme, LocalOrigin::named_host}) {
        const auto hosted = shell::core::window_addresses(kHosted, form);
        EXPECT_EQ(hosted.home, "https://pos.example.test/zorvendarestaurantapp");
        // The service host is the bare host, without scheme or path.
        EXPECT_EQ(hosted.service_host, "pos.example.test");
    }
    // For an app window the text is a path on the local origin, and the form decides how that
    // origin is spelled. "index.html" has no leading slash, so one is put in between.
    const auto app = window_at(shell::WindowUrl::Kind::app, "index.html");
    EXPECT_EQ(shell::core::window_addresses(app, LocalOrigin::custom_scheme).home,
              "zvapp://localhost/index.html");
    EXPECT_EQ(shell::core::window_addresses(app, LocalOrigin::named_host).home,
              "http://zvapp.localhost/index.html");
    // A path that already starts with a slash must not get a second one: "/" gives the origin with
    // a single slash at the end.
    const auto rooted = window_at(shell::WindowUrl::Kind::app, "/");
    EXPECT_EQ(shell::core::window_addresses(rooted, LocalOrigin::named_host).home,
              "http://zvapp.localhost/");
    // A local home belongs to no service: nothing is on its "service host".
    const auto local = shell::core::window_addresses(app, LocalOrigin::custom_scheme);
    // An empty service host has to match nothing. The https address on localhost below is the
    // telling case: it has the same host name as the local home, yet must not count as the
    // service.
    EXPECT_EQ(local.service_host, "");
    EXPECT_FALSE(local.on_service_host("zvapp://localhost/index.html"));
    EXPECT_FALSE(local.on_service_host("https://localhost/"));
}

TEST(WindowAddresses, CompiledInWindowOpensTheServiceHome) {
    // Assembling can fail, so the result is asserted before it is dereferenced; at(0) then throws
    // if no window is configured.
    const auto context = zv::config::assemble(zv::config::compiled_inputs());
    ASSERT_TRUE(context);
    const auto addresses =
        shell::core::window_addresses(context->config.windows.at(0), LocalOrigin::named_host);
    // The home is rebuilt from the service host, so the host itself is not spelled out here. This
    // also holds the scheme to https and rules out a port or a query.
    EXPECT_EQ(addresses.home, "https://" + addresses.service_host + "/zorvendarestaurantapp");
    EXPECT_FALSE(addresses.service_host.empty());
}

struct LocalPathCase {
    const char* url;
    LocalOrigin form;
    // No value means the address is not on the local origin, which differs from "/", the origin's
    // root.
    std::optional<std::string> path;
};

// Adds nothing of its own; it ties the row type to the tests declared with TEST_P.
class LocalPath : public testing::TestWithParam<LocalPathCase> {};

TEST_P(LocalPath, NamesThePathOnlyOnTheLocalOrigin) {
    const auto& c = GetParam();
    // Comparing the optionals themselves covers both outcomes: a missing path never equals a
    // present one, not even an empty one.
    EXPECT_EQ(shell::core::local_path(c.url, c.form), c.path) << c.url;
}

// Short names for the table columns, used again by the call-origin table further down.
constexpr auto kScheme = LocalOrigin::custom_scheme;
constexpr auto kNamed = LocalOrigin::named_host;

// The scheme and the whole host must match, ignoring case. A port, a longer host name or the other
// form gives no path, so comparing a prefix would not do: "localhostx" begins like the right host.
// The path stops at the first "?" or "#", so "/fondo?x=1#top" gives "/fondo". A local address
// inside another address's query does not count.
const LocalPathCase kLocalPathCases[] = {
    {"zvapp://localhost/", kScheme, "/"},
    {"zvapp://localhost", kScheme, "/"}, // no trailing slash: the same page
    {"zvapp://localhost/fondo?x=1#top", kScheme, "/fondo"},
    {"zvapp://localhost?x", kScheme, "/"},
    {"ZVAPP://LocalHost/index.html", kScheme, "/index.html"},
    {"zvapp://localhost.evil/", kScheme, std::nullopt},
    {"zvapp://localhost:8080/", kScheme, std::nullopt},
    {"zvapp://other/", kScheme, std::nullopt},
    {"http://zvapp.localhost/", kScheme, std::nullopt}, // the other engine's form
    {"http://zvapp.localhost/assets/fondo.png", kNamed, "/assets/fondo.png"},
    {"http://zvapp.localhost", kNamed, "/"},
    {"http://zvapp.localhost#x", kNamed, "/"},
    {"http://zvapp.localhost.example.com/", kNamed, std::nullopt},
    {"http://zvapp.localhostx/", kNamed, std::nullopt},
    {"https://zvapp.localhost/", kNamed, std::nullopt},
    {"http://evil.example/?u=http://zvapp.localhost/", kNamed, std::nullopt},
    {"", kNamed, std::nullopt},
};

// A TEST_P body runs only through an instantiation; a row added to the table becomes a test of its
// own.
INSTANTIATE_TEST_SUITE_P(Addresses, LocalPath, testing::ValuesIn(kLocalPathCases));

struct LogCase {
    const char* url;
    const char* logged;
};

class LoggableAddress : public testing::TestWithParam<LogCase> {};

TEST_P(LoggableAddress, LeavesOutQueryAndFragment) {
    // The right side is a C string, so the result has to be a string type that compares by
    // content.
    EXPECT_EQ(shell::core::loggable_address(GetParam().url), GetParam().logged);
}

// Scheme, host, port and path stay, with scheme and host in lower case, and a bare host gains its
// slash. Query and fragment go, since session values and tokens travel there. A data address
// carries its content in itself, so little more than its scheme remains. Text that does not parse
// is replaced by a fixed phrase instead of being echoed, as it may hold a token too.
const LogCase kLogCases[] = {
    {"https://pos.example.test/zorvendarestaurantapp",
     "https://pos.example.test/zorvendarestaurantapp"},
    {"https://pos.example.test/caja?session=abc123&mesa=4", "https://pos.example.test/caja"},
    {"https://pos.example.test/caja#token=abc123", "https://pos.example.test/caja"},
    {"https://pos.example.test/caja?a=1#b", "https://pos.example.test/caja"},
    {"HTTPS://POS.Example.TEST:8443/x?y", "https://pos.example.test:8443/x"},
    {"https://pos.example.test", "https://pos.example.test/"},
    {"zvapp://localhost/index.html?x#y", "zvapp://localhost/index.html"},
    {"about:blank", "about:blank"},
    {"data:text/plain;base64,c2VjcmV0", "data:..."},
    {"", "(unparsable address)"},
    {"not an address ?token=1", "(unparsable address)"},
};

INSTANTIATE_TEST_SUITE_P(Addresses, LoggableAddress, testing::ValuesIn(kLogCases));

struct FolderCase {
    const char* identifier;
    bool ok;
};

class DataFolderName : public testing::TestWithParam<FolderCase> {};

TEST_P(DataFolderName, RefusesNamesThatLeaveOrMisnameTheBaseFolder) {
    const auto& c = GetParam();
    const auto name = shell::core::data_folder_name(c.identifier);
    // An assertion, not an expectation: the lines below read either the value or the error, and
    // reading the wrong one of the two is not allowed.
    ASSERT_EQ(name.has_value(), c.ok) << c.identifier;
    if (c.ok)
        EXPECT_EQ(*name, c.identifier);
    else
        EXPECT_NE(name.error().message.find("not a folder name"), std::string::npos);
}

// No path style is passed in, so Windows rules hold on each platform. Device names are refused in
// any case and also with an extension, as in "aux.app", but only when the part before the dot is
// exactly the device name: "console" and "com1x" pass. Windows drops a trailing dot or space, so
// such a folder would end up under another name.
const FolderCase kFolderCases[] = {
    {"com.zorvenda.zorvendarestaurant", true},
    {"com.example.app-2", true},
    {"console", true},
    {"com1x", true},
    {"", false},
    {".", false},
    {"..", false},
    {"../escape", false},
    {"a/b", false},
    {"a\\b", false},
    {"C:", false},
    {"c:x", false},
    {"what?", false},
    {"star*", false},
    {"pipe|", false},
    {"<angle>", false},
    {"quote\"", false},
    {"tab\there", false},
    {"trailing.", false},
    {"trailing ", false},
    {"nul", false},
    {"CON", false},
    {"aux.app", false},
    {"com7", false},
    {"LPT1.zorvenda", false},
};

INSTANTIATE_TEST_SUITE_P(Addresses, DataFolderName, testing::ValuesIn(kFolderCases));

TEST(DataFolderName, RefusesOverlongNames) {
    // 255 is the longest name accepted and 256 the first refused, so both sides of the limit are
    // held.
    EXPECT_TRUE(shell::core::data_folder_name(std::string(255, 'a')));
    EXPECT_FALSE(shell::core::data_folder_name(std::string(256, 'a')));
}

// --- where a web view keeps its data ---

using shell::core::PathStyle;

struct DataFoldersCase {
    const char* configured; // dataDirectory, nullptr: unset
    const char* identifier;
    PathStyle style;
    // False leaves both user folders empty, as when the system names none.
    bool has_bases;
    const char* data;  // nullptr: none (the engine's default)
    const char* cache; // nullptr: none
    const char* error; // part of the refusal, nullptr: accepted
};

constexpr const char* kId = "com.zorvenda.zorvendarestaurant";

class DataFolders : public testing::TestWithParam<DataFoldersCase> {};

TEST_P(DataFolders, ConfiguredFolderWinsAndOddOnesAreRefused) {
    const auto& c = GetParam();
    shell::WindowConfig window;
    // A null pointer leaves the setting unset, while "" sets it to an empty text; the first falls
    // back to the identifier, the second is refused.
    if (c.configured) window.data_directory = c.configured;
    shell::core::UserFolders user;
    if (c.has_bases && c.style == PathStyle::posix)
        user = {"/home/caja/.local/share", "/home/caja/.cache"};
    else if (c.has_bases)
        user = {"C:\\Users\\caja\\AppData\\Local", std::nullopt};
    // The style is an argument, so Windows and POSIX rules are both tested on whichever system
    // runs the tests.
    const auto folders = shell::core::data_folders(window, c.identifier, user, c.style);
    if (c.error) {
        ASSERT_FALSE(folders) << (c.configured ? c.configured : "(unset)");
        // Only a part of the message is matched, enough to tell which rule refused the folder.
        EXPECT_NE(folders.error().message.find(c.error), std::string::npos)
            << folders.error().message;
        return;
    }
    ASSERT_TRUE(folders) << folders.error().message;
    // The row's pointer is turned into an optional first, because a std::string must not be built
    // from a null pointer.
    EXPECT_EQ(folders->data, c.data ? std::optional<std::string>(c.data) : std::nullopt);
    EXPECT_EQ(folders->cache, c.cache ? std::optional<std::string>(c.cache) : std::nullopt);
}

// Trailing separators are cut before the cache folder is added: "perfil//" gives "perfil" and
// "perfil/cache". The style decides what a path means: a colon is an ordinary character in a POSIX
// name but reserved in a Windows one past the drive, and "D:perfil" is relative, since it follows
// that drive's current folder.
const DataFoldersCase kDataFoldersCases[] = {
    // Unset: the identifier under each of the user's folders, or the engine's default.
    {nullptr, kId, PathStyle::posix, true,
     "/home/caja/.local/share/com.zorvenda.zorvendarestaurant",
     "/home/caja/.cache/com.zorvenda.zorvendarestaurant", nullptr},
    {nullptr, kId, PathStyle::windows, true,
     "C:\\Users\\caja\\AppData\\Local\\com.zorvenda.zorvendarestaurant", nullptr, nullptr},
    {nullptr, kId, PathStyle::windows, false, nullptr, nullptr, nullptr},
    {nullptr, "../fuera", PathStyle::posix, true, nullptr, nullptr, "not a folder name"},
    // Configured: the whole profile there, the identifier not needed.
    {"/srv/zorvenda/perfil", kId, PathStyle::posix, true, "/srv/zorvenda/perfil",
     "/srv/zorvenda/perfil/cache", nullptr},
    {"/srv/zorvenda/perfil//", "", PathStyle::posix, true, "/srv/zorvenda/perfil",
     "/srv/zorvenda/perfil/cache", nullptr},
    {"/srv/a:b c", kId, PathStyle::posix, false, "/srv/a:b c", "/srv/a:b c/cache", nullptr},
    {"D:\\Zorvenda\\perfil\\", kId, PathStyle::windows, true, "D:\\Zorvenda\\perfil",
     "D:\\Zorvenda\\perfil\\cache", nullptr},
    {"d:/Zorvenda", kId, PathStyle::windows, false, "d:/Zorvenda", "d:/Zorvenda\\cache", nullptr},
    {"\\\\servidor\\caja\\perfil", kId, PathStyle::windows, true, "\\\\servidor\\caja\\perfil",
     "\\\\servidor\\caja\\perfil\\cache", nullptr},
    // Relative: it would follow each launch's working folder.
    {"perfil", kId, PathStyle::posix, true, nullptr, nullptr, "not an absolute path"},
    {"./perfil", kId, PathStyle::posix, true, nullptr, nullptr, "not an absolute path"},
    {"~/perfil", kId, PathStyle::posix, true, nullptr, nullptr, "not an absolute path"},
    {"C:\\perfil", kId, PathStyle::posix, true, nullptr, nullptr, "not an absolute path"},
    {"perfil", kId, PathStyle::windows, true, nullptr, nullptr, "not an absolute path"},
    {"D:perfil", kId, PathStyle::windows, true, nullptr, nullptr, "not an absolute path"},
    {"\\perfil", kId, PathStyle::windows, true, nullptr, nullptr, "not an absolute path"},
    {"/srv/perfil", kId, PathStyle::windows, true, nullptr, nullptr, "not an absolute path"},
    // Odd: nothing, a root, a climb, characters no folder can have.
    {"", kId, PathStyle::posix, true, nullptr, nullptr, "empty"},
    {"/", kId, PathStyle::posix, true, nullptr, nullptr, "root"},
    {"///", kId, PathStyle::posix, true, nullptr, nullptr, "root"},
    {"D:\\", kId, PathStyle::windows, true, nullptr, nullptr, "root"},
    {"\\\\", kId, PathStyle::windows, true, nullptr, nullptr, "root"},
    {"/srv/../etc", kId, PathStyle::posix, true, nullptr, nullptr, "\"..\""},
    {"/srv/perfil/..", kId, PathStyle::posix, true, nullptr, nullptr, "\"..\""},
    {"D:\\a\\..\\b", kId, PathStyle::windows, true, nullptr, nullptr, "\"..\""},
    {"D:/a/../b", kId, PathStyle::windows, true, nullptr, nullptr, "\"..\""},
    {"/srv/a\nb", kId, PathStyle::posix, true, nullptr, nullptr, "control character"},
    {"D:\\a\tb", kId, PathStyle::windows, true, nullptr, nullptr, "control character"},
    {"D:\\a:b", kId, PathStyle::windows, true, nullptr, nullptr, "reserved character"},
    {"D:\\que?", kId, PathStyle::windows, true, nullptr, nullptr, "reserved character"},
    {"\\\\?\\D:\\perfil", kId, PathStyle::windows, true, nullptr, nullptr, "reserved character"},
};

INSTANTIATE_TEST_SUITE_P(Addresses, DataFolders, testing::ValuesIn(kDataFoldersCases));

TEST(DataFolders, KeepsAZeroByteOutOfTheFolder) {
    shell::WindowConfig window;
    // The length is given because a C string would end at the zero byte: 11 characters, the zero
    // and 4 more make 16. System calls would likewise stop there and open a different folder than
    // the one configured.
    window.data_directory = std::string("/srv/perfil\0/etc", 16);
    const auto folders = shell::core::data_folders(window, kId, {}, PathStyle::posix);
    ASSERT_FALSE(folders);
    EXPECT_NE(folders.error().message.find("control character"), std::string::npos);
}

// --- where a page call came from ---

struct CallCase {
    const char* url;
    // Whether the call is reported as coming from the top document.
    bool top;
    LocalOrigin form;
    CallSource source;
};

class ClassifyCall : public testing::TestWithParam<CallCase> {};

TEST_P(ClassifyCall, FromWhatTheEngineReports) {
    const auto& c = GetParam();
    const auto addresses = shell::core::window_addresses(kHosted, c.form);
    const auto origin = shell::core::classify_call(c.url, c.top, "main", addresses);
    EXPECT_EQ(origin.source, c.source) << c.url;
    // The remaining fields must arrive unchanged, and the one label passed in fills both the
    // window's and the web view's.
    EXPECT_EQ(origin.main_frame, c.top);
    EXPECT_EQ(origin.url, c.url);
    EXPECT_EQ(origin.window_label, "main");
    EXPECT_EQ(origin.webview_label, "main");
}

// Being the service host takes https and the exact host, ignoring case; plain http or a longer
// host name falls to other. The local origin counts only in the form in use. The frame does not
// alter the source: a local page in an inner frame is still local_origin, and main_frame tells the
// two apart.
const CallCase kCallCases[] = {
    // WebKitGTK: the web view's address; its handler does not name the frame.
    {"zvapp://localhost/", true, kScheme, CallSource::local_origin},
    {"zvapp://localhost", true, kScheme, CallSource::local_origin},
    {"https://pos.example.test/zorvendarestaurantapp?mesa=1", true, kScheme,
     CallSource::service_host},
    {"https://POS.example.test/caja", true, kScheme, CallSource::service_host},
    {"http://pos.example.test/caja", true, kScheme, CallSource::other},
    {"https://pos.example.test.evil.example/", true, kScheme, CallSource::other},
    {"https://elsewhere.example/", true, kScheme, CallSource::other},
    {"http://zvapp.localhost/", true, kScheme, CallSource::other},
    {"about:blank", true, kScheme, CallSource::other},
    {"", true, kScheme, CallSource::other},
    // WebView2: the sender's address and whether it is the top document.
    {"http://zvapp.localhost/", true, kNamed, CallSource::local_origin},
    {"http://zvapp.localhost/index.html?x", false, kNamed, CallSource::local_origin},
    {"zvapp://localhost/", true, kNamed, CallSource::other},
    {"https://pos.example.test/mesas", true, kNamed, CallSource::service_host},
    {"https://pos.example.test/mesas", false, kNamed, CallSource::service_host},
    {"https://frame.example/inner", false, kNamed, CallSource::other},
};

INSTANTIATE_TEST_SUITE_P(CallOrigin, ClassifyCall, testing::ValuesIn(kCallCases));

} // namespace
