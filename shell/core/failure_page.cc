/*
 * Builds a self-contained HTML page for a failed load, with its style and script inline. texts
 * picks the fixed Spanish wording for a kind, and failure_page_html joins it with the countdown
 * and the button script. The home address is the only text from the caller, and it passes through
 * script_string before it enters the script.
 */
#include "core/failure_page.h"

#include <nlohmann/json.hpp>

namespace shell::core {
namespace {

struct Texts {
    // Both views point at string literals, so they outlive the Texts that carries them;
    // failure_headline relies on this when it returns one from a temporary.
    std::string_view headline;
    std::string_view explanation;
};

Texts texts(FailurePage kind) {
    switch (kind) {
    case FailurePage::no_connection:
        return {"No hay conexión con el servicio",
                "El terminal no consigue comunicarse con el servicio. Compruebe la red; en "
                "cuanto el servicio conteste, la aplicación vuelve sola."};
    case FailurePage::crashes:
        return {"La página se cerró varias veces seguidas",
                "La página dejó de funcionar varias veces en el último minuto. Se volverá a "
                "abrir sola en un momento."};
    case FailurePage::not_a_page:
        return {"El servicio no envió una página",
                "El servicio contestó con algo que no es una página, y no se ha guardado. Se "
                "volverá a pedir la página de inicio."};
    }
    // Reached only by a value outside the three enumerators; its explanation is empty, so the page
    // shows an empty paragraph.
    return {"La página no está disponible", ""};
}

// A value inside a script element: a JSON string with no "<" that could end the element.
std::string script_string(std::string_view text) {
    // Output is pure ASCII, and invalid UTF-8 becomes a replacement character instead of making
    // dump throw.
    std::string json = nlohmann::json(std::string(text))
                           .dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
    std::string out;
    out.reserve(json.size());
    for (const char c : json) {
        if (c == '<')
            out += "\\u003c";
        else
            out += c;
    }
    return out;
}

} // namespace

std::string_view failure_headline(FailurePage kind) { return texts(kind).headline; }

std::string failure_page_html(FailurePage kind, std::chrono::seconds retry_in,
                              std::string_view home) {
    const Texts t = texts(kind);
    // A negative wait counts as zero, which the script below shows as no countdown.
    const long long seconds = retry_in.count() > 0 ? retry_in.count() : 0;
    std::string html;
    html.reserve(2048);
    html += R"(<!doctype html>
<html lang="es"><head><meta charset="utf-8"><title>)";
    // The wording goes into the markup unescaped, so the literals in texts must stay free of "<"
    // and "&".
    html += t.headline;
    html += R"(</title>
<meta name="viewport" content="width=device-width, initial-scale=1">
<style>
html,body{margin:0;height:100%;background:#14161a;color:#f4f1ea;
  font-family:system-ui,'Segoe UI',Arial,sans-serif}
main{box-sizing:border-box;max-width:36rem;margin:0 auto;padding:18vh 2rem 2rem}
h1{font-size:1.8rem;margin:0 0 1rem}
p{font-size:1.1rem;line-height:1.5;color:#d9d3c5;margin:0 0 1rem}
button{font:inherit;font-size:1.1rem;margin-top:1rem;padding:.8rem 1.6rem;border:0;
  border-radius:.4rem;background:#f4f1ea;color:#14161a;cursor:pointer}
</style></head><body><main>
<h1>)";
    html += t.headline;
    html += "</h1>\n<p>";
    html += t.explanation;
    html += "</p>\n<p id=\"zv-retry-in\"></p>\n"
            "<button id=\"zv-retry-now\" type=\"button\">Reintentar ahora</button>\n"
            "</main>\n<script>\n(function () {\n  var home = ";
    html += script_string(home);
    html += ";\n  var left = ";
    html += std::to_string(seconds);
    // Zero at the start becomes -1, which leaves the line blank; the "Reintentando…" text is kept
    // for a countdown that has run out. From 2 the line shows 2 s, 1 s, then that text, and the
    // timer stops. The countdown itself loads nothing; in this script only the button navigates.
    html += R"(;
  var line = document.getElementById('zv-retry-in');
  function show() {
    line.textContent = left > 0 ? 'Se reintentará en ' + left + ' s' : (left === 0 ? 'Reintentando…' : '');
  }
  if (left === 0) left = -1;
  show();
  if (left > 0) {
    var timer = setInterval(function () {
      left -= 1;
      show();
      if (left <= 0) clearInterval(timer);
    }, 1000);
  }
  document.getElementById('zv-retry-now').addEventListener('click', function () {
    location.assign(home);
  });
})();
</script></body></html>
)";
    return html;
}

} // namespace shell::core
