/*
 * Pins down two decisions about addresses the web view cannot show: which scheme, if any, a
 * refusal names, and whether an answer the engine cannot display is a download or a failed load of
 * the home page. The table cases pair a URL with the expected result and print that URL on a
 * mismatch. The first decision depends on how the application's own pages are served, so both
 * LocalOrigin values are tried.
 */
#include <gtest/gtest.h>
#include <optional>
#include <string>

#include "core/navigation.h"

namespace {

using shell::core::LocalOrigin;
using shell::core::refused_scheme;

TEST(RefusedScheme, NamesOnlyTheSchemeOfWhatTheWebViewCannotShow) {
    struct Case {
        const char* url;
        std::optional<std::string> refused;
    };
    // nullopt means the web view can show the address. A refused scheme comes back in lower case,
    // MailTo as mailto; one that starts with a digit, holds a space, is empty or lacks its colon
    // gives the fixed text instead.
    const Case cases[] = {
        {"https://pos.example.test/mesas?x=1", std::nullopt},
        {"HTTP://pos.example.test/", std::nullopt},
        {"about:blank", std::nullopt},
        {"data:text/html,hola", std::nullopt},
        {"blob:https://pos.example.test/0b1c", std::nullopt},
        {"javascript:void(0)", std::nullopt},
        {"zvapp://localhost/index.html", std::nullopt},
        {"mailto:caja@example.test?subject=pedido%2012", "mailto"},
        {"tel:+34900000000", "tel"},
        {"MailTo:caja@example.test", "mailto"},
        {"ms-settings:network", "ms-settings"},
        {"file:///etc/passwd", "file"},
        {"web+pedido:12", "web+pedido"},
        {"1tel:+34", "(no valid scheme)"},
        {"te l:+34", "(no valid scheme)"},
        {":nada", "(no valid scheme)"},
        {"sin-esquema", "(no valid scheme)"},
        {"", "(no valid scheme)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(refused_scheme(c.url, LocalOrigin::custom_scheme), c.refused) << c.url;
    // WebView2 serves the local origin as http: our scheme is nothing there.
    EXPECT_EQ(refused_scheme("zvapp://localhost/", LocalOrigin::named_host), "zvapp");
    EXPECT_EQ(refused_scheme("http://zvapp.localhost/", LocalOrigin::named_host), std::nullopt);
}

// What the engine cannot show at the home is a failed load of the application's page; anywhere
// else it is a file the page asked for.
TEST(UnshownAnswer, AtTheHomeIsAFailedLoadElsewhereADownload) {
    shell::core::WindowAddresses addresses;
    addresses.home = "https://app.zorvenda.com/zorvendarestaurantapp";
    addresses.service_host = "app.zorvenda.com";
    // Scheme, host, port and path must all match the home; host case, query and fragment do not
    // count. A trailing slash already makes another path, hence a download.
    const struct {
        const char* url;
        bool download;
    } cases[] = {
        {"https://app.zorvenda.com/zorvendarestaurantapp", false},
        {"https://app.zorvenda.com/zorvendarestaurantapp?sesion=1#caja", false},
        {"https://APP.zorvenda.com/zorvendarestaurantapp", false},
        {"https://app.zorvenda.com/zorvendarestaurantapp/cierre?token=x", true},
        {"https://app.zorvenda.com/zorvendarestaurantapp/", true},
        {"https://app.zorvenda.com/informe.pdf", true},
        {"http://app.zorvenda.com/zorvendarestaurantapp", true},
        {"https://app.zorvenda.com:8443/zorvendarestaurantapp", true},
        {"https://elsewhere.example/zorvendarestaurantapp", true},
        {"blob:https://app.zorvenda.com/1b2c", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(shell::core::unshown_answer_is_download(addresses, c.url), c.download) << c.url;
}

TEST(RefusedScheme, ALongSchemeIsCutAndTheLineNamesNothingElse) {
    // 200 letters are still a well-formed scheme, so only the length is at stake: 32 are kept, and
    // the ellipsis marks the cut.
    const std::string scheme(200, 'a');
    const auto refused = refused_scheme(scheme + ":secret-token", LocalOrigin::custom_scheme);
    ASSERT_TRUE(refused);
    EXPECT_EQ(*refused, std::string(32, 'a') + "…");
    EXPECT_EQ(shell::core::refused_scheme_line("tel"),
              "navigation: refused an address of scheme tel, which the web view cannot show");
}

} // namespace
