/*
 * Packs a launch's folder and arguments into one buffer, reads them back on the receiving side,
 * and words the log line for a hand-over that timed out. There are two ways in:
 * decode_second_launch cuts at the first zero byte, repairs the text and then splits it, while
 * second_launch_from_bytes takes pieces that are already separate, repairs nothing and refuses
 * stray zeros. The functions share no state.
 */
#include "core/second_launch.h"

#include <cstring>
#include <optional>

namespace shell::core {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// At s[i]: how many bytes the sequence there takes, and whether it is valid. An invalid one
// consumes its maximal well-formed prefix (at least one byte), so each becomes one U+FFFD.
struct Step {
    std::size_t bytes;
    bool valid;
};

// The lead byte picks the length, and lo and hi narrow the second byte alone: E0 and F0 shut out
// overlong forms, ED the surrogates, F4 code points above U+10FFFF. E2 82 41 stops at 41 and gives
// {2, false}, so the 41 is read again as the letter A. i must be below s.size().
Step step_at(std::string_view s, std::size_t i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = byte(i);
    if (c < 0x80) return {1, true};
    std::size_t len;
    unsigned char lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF)
        len = 2;
    else if (c == 0xE0) {
        len = 3;
        lo = 0xA0;
    } else if (c == 0xED) {
        len = 3;
        hi = 0x9F;
    } else if (c >= 0xE1 && c <= 0xEF)
        len = 3;
    else if (c == 0xF0) {
        len = 4;
        lo = 0x90;
    } else if (c == 0xF4) {
        len = 4;
        hi = 0x8F;
    } else if (c >= 0xF1 && c <= 0xF3)
        len = 4;
    else
        return {1, false};
    std::size_t k = 1;
    for (; k < len; ++k) {
        if (i + k >= s.size()) return {k, false};
        const unsigned char first_lo = k == 1 ? lo : 0x80, first_hi = k == 1 ? hi : 0xBF;
        if (byte(i + k) < first_lo || byte(i + k) > first_hi) return {k, false};
    }
    return {len, true};
}

std::string lossy_utf8(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        const Step st = step_at(s, i);
        if (st.valid)
            out.append(s.substr(i, st.bytes));
        else
            out.append(kReplacement);
        i += st.bytes;
    }
    return out;
}

SecondLaunch refused() {
    return {.cwd = {},
            .args = {},
            .fault = "second launch: a zero byte before the end of what the other launch sent; "
                     "its folder and arguments are ignored"};
}

} // namespace

std::string hand_over_not_taken_line(std::uint64_t pid, std::chrono::milliseconds limit,
                                     std::string_view why) {
    // Rounds to the nearest tenth of a second: 1500 ms gives 15 and prints 1.5, 10000 ms gives 100
    // and prints 10.
    const auto tenths = (limit.count() + 50) / 100;
    std::string seconds = std::to_string(tenths / 10);
    if (tenths % 10) seconds += "." + std::to_string(tenths % 10);
    std::string line = "single-instance: the running instance";
    if (pid) line += " (process " + std::to_string(pid) + ")";
    line += " did not take the hand-over within " + seconds + " s (";
    line += why.empty() ? std::string_view("it does not answer") : why;
    line += "); this launch ends without it";
    return line;
}

std::string encode_second_launch(std::string_view cwd, const std::vector<std::string>& args) {
    std::string out(cwd);
    out.push_back('|');
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (i) out.push_back('|');
        out.append(args[i]);
    }
    out.push_back('\0');
    return out;
}

SecondLaunch decode_second_launch(const std::uint8_t* data, std::size_t size) {
    SecondLaunch result;
    if (!data || size == 0) return result;
    // Never read past size: a sender may omit the terminating zero or state a short count.
    const void* zero = std::memchr(data, 0, size);
    const std::size_t length =
        zero ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(zero) - data) : size;
    // Repair before the split loses no separator: step_at takes only bytes from 80 to BF after the
    // first, so a bar never vanishes into a broken sequence.
    const std::string text =
        lossy_utf8(std::string_view(reinterpret_cast<const char*>(data), length));

    std::size_t start = 0;
    bool first = true;
    // Empty pieces are kept: "/a|x|" gives the folder /a, then x and an empty argument. start may
    // equal text.size(), where find gives npos and substr an empty piece.
    while (true) {
        const std::size_t bar = text.find('|', start);
        std::string piece =
            text.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
        if (first)
            result.cwd = std::move(piece);
        else
            result.args.push_back(std::move(piece));
        first = false;
        if (bar == std::string::npos) break;
        start = bar + 1;
    }
    return result;
}

SecondLaunch second_launch_from_bytes(std::string_view cwd,
                                      const std::vector<std::string_view>& args) {
    // The text before the one zero byte allowed at the end, or nullopt for a zero elsewhere.
    const auto text = [](std::string_view bytes) -> std::optional<std::string> {
        // Takes off one zero at most, so a piece ending in two is still refused.
        if (!bytes.empty() && bytes.back() == '\0') bytes.remove_suffix(1);
        if (bytes.find('\0') != std::string_view::npos) return std::nullopt;
        return std::string(bytes);
    };
    SecondLaunch result;
    auto folder = text(cwd);
    if (!folder) return refused();
    result.cwd = std::move(*folder);
    for (std::string_view arg : args) {
        auto piece = text(arg);
        // One bad argument also drops the folder and the arguments gathered so far.
        if (!piece) return refused();
        result.args.push_back(std::move(*piece));
    }
    return result;
}

} // namespace shell::core
