#include "page_script/page_script.h"

#include <cstddef>

#include "config/service.h"

extern "C" const unsigned char zv_page_script_template[];
extern "C" const std::size_t zv_page_script_template_size;

namespace zv {
namespace {

std::string replace_all(std::string_view text, std::string_view from, std::string_view to) {
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    // An empty from would match at pos forever, so callers must pass a non-empty marker.
    while (true) {
        const std::size_t hit = text.find(from, pos);
        if (hit == std::string_view::npos) break;
        out.append(text.substr(pos, hit - pos));
        out.append(to);
        // Continuing after the match in text leaves inserted text unsearched within this pass.
        pos = hit + from.size();
    }
    out.append(text.substr(pos));
    return out;
}

} // namespace

std::string_view page_script_template() {
    return {reinterpret_cast<const char*>(zv_page_script_template), zv_page_script_template_size};
}

std::string fill_page_script(std::string_view tmpl, std::string_view home,
                             std::string_view blocked) {
    // Home goes in first, so a blocked marker inside home would be filled too.
    const std::string with_home = replace_all(tmpl, "__HOME_URL__", home);
    return replace_all(with_home, "__BLOCKED_URL__", blocked);
}

std::string build_page_script() {
    return fill_page_script(page_script_template(), config::kHomeUrl, config::kBlockedUrl);
}

std::string build_child_script() {
    std::string script = R"((function () {
  'use strict';
  const BLOCKED = '__BLOCKED_URL__';
  const ROOT = 'https://__SERVICE_HOST__/';
  const url = location.href;
  const at = (p) => url === p || url.startsWith(p + '?') || url.startsWith(p + '#');
  if (at(BLOCKED) || at(ROOT) || url.startsWith(ROOT + '/')) {
    window.close();
    location.replace('about:blank');
  }
})();)";
    script = replace_all(script, "__SERVICE_HOST__", config::kServiceHost);
    return replace_all(script, "__BLOCKED_URL__", config::kBlockedUrl);
}

} // namespace zv
