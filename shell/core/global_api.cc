#include "core/global_api.h"

#include <cstddef>

#include <nlohmann/json.hpp>

#include "core/ipc.h"

extern "C" const unsigned char zv_global_api_script[];
extern "C" const std::size_t zv_global_api_script_size;
extern "C" const unsigned char zv_opener_script[];
extern "C" const std::size_t zv_opener_script_size;

namespace shell::core {
namespace {

std::string_view embedded(const unsigned char* bytes, std::size_t size) {
    return {reinterpret_cast<const char*>(bytes), size};
}

// The scripts hold each value as a quoted placeholder, so they stay valid JavaScript before
// filling; the placeholder, quotes included, becomes a JSON literal, which is also a JavaScript
// literal. Labels are escaped to ASCII, so no label can end the string or the script.
void fill(std::string& script, std::string_view placeholder, const nlohmann::json& value) {
    const std::string token = "\"" + std::string(placeholder) + "\"";
    const std::string literal =
        value.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
    for (std::size_t at = script.find(token); at != std::string::npos;
         at = script.find(token, at + literal.size()))
        script.replace(at, token.size(), literal);
}

} // namespace

std::vector<std::string> global_interface_scripts(std::string_view window_label,
                                                  std::string_view webview_label) {
    std::string api(embedded(zv_global_api_script, zv_global_api_script_size));
    fill(api, "__ZV_GLOBAL_NAME__", kGlobalObjectName);
    fill(api, "__ZV_CALL_CHANNEL__", kCallChannel);
    fill(api, "__ZV_WINDOW_LABEL__", window_label);
    fill(api, "__ZV_WEBVIEW_LABEL__", webview_label);
    fill(api, "__ZV_MAX_MESSAGE_BYTES__", kMaxMessageBytes);

    std::string opener(embedded(zv_opener_script, zv_opener_script_size));
    fill(opener, "__ZV_GLOBAL_NAME__", kGlobalObjectName);
    return {std::move(api), std::move(opener)};
}

} // namespace shell::core
