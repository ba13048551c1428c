// The shell's own page for a window whose page could not be shown: what happened, in the
// operator's words, when the next try comes, and a button that tries at once. Both backends
// give this text to their engine in place of the engine's own error page.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace shell::core {

enum class FailurePage : std::uint8_t {
    no_connection, // the service could not be reached
    crashes,       // the page's process died too often in a row
    not_a_page,    // the service answered with something that is not a page
};

// The headline the page shows for a kind, for example "No hay conexión con el servicio".
std::string_view failure_headline(FailurePage kind);

// The whole document. `retry_in` counts down on the page ("Se reintentará en 30 s"); zero
// says no time. "Reintentar ahora" loads `home`. No other address is written into it.
std::string failure_page_html(FailurePage kind, std::chrono::seconds retry_in,
                              std::string_view home);

} // namespace shell::core
