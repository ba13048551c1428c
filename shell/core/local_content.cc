#include "core/local_content.h"

#include <algorithm>
#include <vector>

#include "core/brotli.h"
#include "core/csp.h"
#include "core/random.h"

namespace shell::core {
namespace {

constexpr std::string_view kIndex = "/index.html";

bool ends_with(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// The path without its query and fragment. Two single-character searches rather than one for
// either character: that one tests every byte against the set, a call per byte.
std::string_view without_query(std::string_view path) {
    return path.substr(0, std::min(path.find('?'), path.find('#')));
}

// Exact, case-sensitive match. The pointer goes into the table, so it is good only while the
// entries stay where they are.
const Asset* find(const AssetTable& table, std::string_view key) {
    auto it = std::find_if(table.entries.begin(), table.entries.end(),
                           [&](const Asset& a) { return a.path == key; });
    return it == table.entries.end() ? nullptr : &*it;
}

std::string content_type_for(std::string_view key) {
    if (ends_with(key, ".html")) return "text/html";
    if (ends_with(key, ".png")) return "image/png";
    if (ends_with(key, ".svg")) return "image/svg+xml";
    if (ends_with(key, ".ico")) return "image/vnd.microsoft.icon";
    return "application/octet-stream";
}

} // namespace

std::string normalise_path(std::string_view path) {
    // The query and fragment never name content; the origin serves the same bytes whatever they
    // are.
    path = without_query(path);
    if (path.empty()) path = "index.html";

    // Empty and "." components vanish and ".." steps up but never above the root, as a browser
    // resolves them. Nothing here touches a file system: the key is only compared with the table.
    // The key is built in place, one component after another, so a long path costs one string.
    std::string key;
    key.reserve(path.size() + 1);
    std::size_t pos = 0;
    while (pos <= path.size()) {
        std::size_t end = path.find('/', pos);
        if (end == std::string_view::npos) end = path.size();
        const std::string_view part = path.substr(pos, end - pos);
        if (part == "..") {
            key.resize(key.empty() ? 0 : key.rfind('/'));
        } else if (!part.empty() && part != ".") {
            key += '/';
            key += part;
        }
        pos = end + 1;
    }
    return key.empty() ? "/" : key;
}

std::string resolve_key(const AssetTable& table, std::string_view path) {
    // No key comes near the bound; longer requests go straight to the splash page uncopied.
    if (without_query(path).size() > kMaxPathBytes) return std::string(kIndex);
    std::string key = normalise_path(path);
    if (find(table, key)) return key;
    for (std::string candidate :
         {key + ".html", key == "/" ? key + "index.html" : key + "/index.html"})
        if (find(table, candidate)) return candidate;
    return std::string(kIndex);
}

Result<LocalResponse> serve_local(const Context& context, std::string_view path) {
    const std::string key = resolve_key(context.assets, path);
    const Asset* asset = find(context.assets, key);
    // resolve_key returns its last fallback without looking it up, so a table without an index
    // page ends here.
    if (!asset) return make_error("asset", "the local content has no " + key);

    auto body = brotli_decode(asset->brotli, kMaxDecodedBytes, asset->size);
    if (!body) return make_error("asset", "cannot decode " + key + ": " + body.error().message);

    LocalResponse response{std::move(*body), content_type_for(key), std::nullopt};
    const auto& csp = context.config.security.csp;
    if (!ends_with(key, ".html") || !csp) return response;

    // A copy, since this page's own hashes are appended for this response alone.
    std::vector<CspHash> hashes = context.csp_hashes.global;
    if (auto page = context.csp_hashes.pages.find(key); page != context.csp_hashes.pages.end())
        hashes.insert(hashes.end(), page->second.begin(), page->second.end());

    // The view points into response.body, so the body may be overwritten only after prepare_page
    // has returned its own string.
    std::string_view text(reinterpret_cast<const char*>(response.body.data()),
                          response.body.size());
    auto prepared =
        prepare_page(*csp, context.config.security.dangerous_disable_asset_csp_modification, hashes,
                     text, random_u64);
    if (!prepared)
        return make_error("asset",
                          "cannot prepare the policy for " + key + ": " + prepared.error().message);
    response.body.assign(prepared->text.begin(), prepared->text.end());
    // Serialised from the prepared policy, not the configured one, because only the prepared one
    // holds this response's nonces.
    response.content_security_policy = serialise_csp(prepared->policy);
    return response;
}

} // namespace shell::core
