/*
 * Turns a suggested download name into one plain file name and then looks for a free variant of
 * it. plain_download_name works in a fixed order: path, refused bytes, trimming, length, reserved
 * names. unique_download_name leaves its input unchecked, so it should be given that result. No
 * function here keeps state or touches the disk; whether a name exists is known only through the
 * taken callback.
 */
#include "core/downloads.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace shell::core {
namespace {

constexpr std::string_view kFallbackName = "descarga";
// The dot counts too, so at most 15 bytes may follow it; a longer tail stays part of the stem.
constexpr std::size_t kExtensionMax = 16;
constexpr int kUniqueTries = 10000;

bool refused(unsigned char c) {
    if (c < 0x20 || c == 0x7f) return true;
    // Bytes from 0x80 up pass, which keeps UTF-8 letters whole. Slashes are not listed because the
    // caller has already cut at the last one.
    return std::string_view("<>:\"|?*").find(static_cast<char>(c)) != std::string_view::npos;
}

bool trimmed(char c) { return c == '.' || c == ' '; }

// Cuts at most `max` bytes without splitting a UTF-8 sequence.
std::string_view cut(std::string_view s, std::size_t max) {
    if (s.size() <= max) return s;
    std::size_t end = max;
    // s[end] is the first byte left out; if it continues a character, the cut moves back to that
    // character's start. "abcé" with max 4 goes from 4 to 3 and gives "abc".
    while (end > 0 && (static_cast<unsigned char>(s[end]) & 0xC0) == 0x80)
        --end;
    return s.substr(0, end);
}

// Where the extension starts (its dot), or npos. A name's leading dot is no extension.
std::size_t extension_at(std::string_view name) {
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0 || name.size() - dot > kExtensionMax)
        return std::string_view::npos;
    return dot;
}

bool device_name(std::string_view name) {
    static constexpr std::array<std::string_view, 22> kDevices = {
        "con",  "prn",  "aux",  "nul",  "com1", "com2", "com3", "com4", "com5", "com6", "com7",
        "com8", "com9", "lpt1", "lpt2", "lpt3", "lpt4", "lpt5", "lpt6", "lpt7", "lpt8", "lpt9"};
    // Only the part before the first dot counts, so "CON.tar.gz" is compared as "con".
    const auto stem = name.substr(0, name.find('.'));
    std::string lower(stem);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return std::find(kDevices.begin(), kDevices.end(), lower) != kDevices.end();
}

std::string trim(std::string s) {
    const auto first = std::find_if_not(s.begin(), s.end(), trimmed);
    s.erase(s.begin(), first);
    while (!s.empty() && trimmed(s.back()))
        s.pop_back();
    return s;
}

} // namespace

std::string plain_download_name(std::string_view suggested) {
    const auto slash = suggested.find_last_of("/\\");
    if (slash != std::string_view::npos) suggested.remove_prefix(slash + 1);
    std::string name;
    for (const char c : suggested)
        if (!refused(static_cast<unsigned char>(c))) name.push_back(c);
    name = trim(std::move(name));
    if (name.size() > kDownloadNameMax) {
        const auto dot = extension_at(name);
        const std::string extension = dot == std::string::npos ? "" : name.substr(dot);
        const std::string_view stem(name.data(), dot == std::string::npos ? name.size() : dot);
        // The extension has at most 16 bytes, so the subtraction cannot wrap. A 130-byte name
        // ending in ".pdf" keeps up to 116 stem bytes plus those 4.
        name = trim(std::string(cut(stem, kDownloadNameMax - extension.size()))) + extension;
    }
    if (name.empty() || name.front() == '.') return std::string(kFallbackName);
    if (device_name(name)) name.insert(0, "_");
    return name;
}

std::string unique_download_name(std::string_view plain,
                                 const std::function<bool(std::string_view)>& taken) {
    if (!taken(plain)) return std::string(plain);
    const auto dot = extension_at(plain);
    // With no extension dot is npos, and substr then takes the whole name. "a.tar.gz" becomes
    // "a.tar (1).gz".
    const std::string_view stem = plain.substr(0, dot);
    const std::string_view extension =
        dot == std::string_view::npos ? std::string_view() : plain.substr(dot);
    for (int n = 1; n <= kUniqueTries; ++n) {
        std::string candidate =
            std::string(stem) + " (" + std::to_string(n) + ")" + std::string(extension);
        if (!taken(candidate)) return candidate;
    }
    return {};
}

std::string download_done_notice(std::string_view name, std::string_view folder) {
    return "Descargado: " + std::string(name) + ", en " + std::string(folder);
}

std::string download_failed_notice(std::string_view name) {
    return "No se pudo descargar " + std::string(name);
}

} // namespace shell::core
