#include <gtest/gtest.h>
#include <string>

#include "core/failure_page.h"

namespace {

using shell::core::failure_page_html;
using shell::core::FailurePage;
using namespace std::chrono_literals;

TEST(FailurePage, SaysWhatHappenedWhenTheNextTryComesAndOffersOneNow) {
    struct Case {
        FailurePage kind;
        const char* headline;
    };
    const Case cases[] = {
        {FailurePage::no_connection, "No hay conexión con el servicio"},
        {FailurePage::crashes, "La página se cerró varias veces seguidas"},
        {FailurePage::not_a_page, "El servicio no envió una página"},
    };
    for (const auto& c : cases) {
        const std::string html =
            failure_page_html(c.kind, 30s, "https://pos.example.test/zorvendarestaurantapp");
        EXPECT_EQ(shell::core::failure_headline(c.kind), c.headline);
        EXPECT_NE(html.find(std::string("<title>") + c.headline + "</title>"), std::string::npos);
        EXPECT_NE(html.find(std::string("<h1>") + c.headline + "</h1>"), std::string::npos);
        EXPECT_NE(html.find("lang=\"es\""), std::string::npos);
        EXPECT_NE(html.find(">Reintentar ahora</button>"), std::string::npos);
        EXPECT_NE(html.find("'Se reintentará en ' + left + ' s'"), std::string::npos);
        EXPECT_NE(html.find("var left = 30;"), std::string::npos);
        EXPECT_NE(html.find("var home = \"https://pos.example.test/zorvendarestaurantapp\";"),
                  std::string::npos);
    }
}

// The home is the configuration's, but it goes into a script: nothing in it may end the
// element or the string.
TEST(FailurePage, TheHomeCannotBreakOutOfItsScript) {
    const std::string html =
        failure_page_html(FailurePage::no_connection, 0s, "https://x.test/\"</script><b>'\\");
    EXPECT_EQ(html.find("</script><b>"), std::string::npos);
    EXPECT_NE(html.find(R"(var home = "https://x.test/\"\u003c/script>\u003cb>'\\";)"),
              std::string::npos);
    // No time given: no countdown.
    EXPECT_NE(html.find("var left = 0;"), std::string::npos);
}

} // namespace
