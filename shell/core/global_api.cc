#include "core/global_api.h"

#include <cstddef>
#include <initializer_list>
#include <nlohmann/json.hpp>

#include "core/page_calls.h"

extern "C" const unsigned char zv_global_api_script[];
extern "C" const std::size_t zv_global_api_script_size;
extern "C" const unsigned char zv_opener_script[];
extern "C" const std::size_t zv_opener_script_size;

namespace shell::core {
namespace {

std::string_view embedded(const unsigned char* bytes, std::size_t size) {
    return {reinterpret_cast<const char*>(bytes), size};
}

struct Placeholder {
    std::string_view token; // as it stands in the script, quotes included
    nlohmann::json value;
};

// The scripts hold each value as a quoted placeholder, so they stay valid JavaScript before
// filling; the placeholder, quotes included, becomes a JSON literal, which is also a JavaScript
// literal. Labels are escaped to ASCII, so no label can end the string or the script. One pass
// over the template: a value that looks like a placeholder is never filled again.
std::string fill(std::string_view script, std::initializer_list<Placeholder> values) {
    std::string out;
    out.reserve(script.size() + 256);
    std::size_t pos = 0;
    while (pos < script.size()) {
        const Placeholder* hit = nullptr;
        std::size_t at = std::string_view::npos;
        for (const Placeholder& p : values) {
            const std::size_t found = script.find(p.token, pos);
            if (found < at) {
                at = found;
                hit = &p;
            }
        }
        if (!hit) break;
        out.append(script.substr(pos, at - pos));
        out.append(hit->value.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace));
        pos = at + hit->token.size();
    }
    if (pos < script.size()) out.append(script.substr(pos));
    return out;
}

} // namespace

std::vector<std::string> global_interface_scripts(std::string_view window_label,
                                                  std::string_view webview_label) {
    std::string api = fill(embedded(zv_global_api_script, zv_global_api_script_size),
                           {{"\"__ZV_GLOBAL_NAME__\"", kGlobalObjectName},
                            {"\"__ZV_CALL_CHANNEL__\"", kCallChannel},
                            {"\"__ZV_WINDOW_LABEL__\"", window_label},
                            {"\"__ZV_WEBVIEW_LABEL__\"", webview_label},
                            {"\"__ZV_MAX_MESSAGE_BYTES__\"", kMaxMessageBytes}});
    std::string opener = fill(embedded(zv_opener_script, zv_opener_script_size),
                              {{"\"__ZV_GLOBAL_NAME__\"", kGlobalObjectName}});
    return {std::move(api), std::move(opener)};
}

} // namespace shell::core
