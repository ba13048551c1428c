// The second-launch payload as another process sends it: any bytes and any stated length, and
// the same bytes as one of the byte strings of the Linux hand-over.
#include <algorithm>
#include <string>

#include "check.h"
#include "core/second_launch.h"

using shell::core::decode_second_launch;
using shell::core::encode_second_launch;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The buffer is exactly size bytes, so any read past the stated length is caught by ASan.
    const auto decoded = decode_second_launch(data, size);

    const std::string_view bytes = zv::fuzz::as_text(data, size);
    const std::string_view text = bytes.substr(0, bytes.find('\0'));

    // The same bytes as one Linux byte string: kept whole, or refused for an inner zero.
    const auto linux_launch = shell::core::second_launch_from_bytes(bytes, {});
    const std::string_view unterminated =
        bytes.empty() || bytes.back() != '\0' ? bytes : bytes.substr(0, size - 1);
    if (unterminated.find('\0') != std::string_view::npos)
        ZV_FUZZ_CHECK(!linux_launch.fault.empty() && linux_launch.cwd.empty(),
                      "an inner zero byte refuses the byte strings");
    else
        ZV_FUZZ_CHECK(linux_launch.fault.empty() && linux_launch.cwd == unterminated,
                      "a byte string arrives byte for byte");

    ZV_FUZZ_CHECK(decoded.fault.empty(), "the payload's text ends at its zero byte");
    const auto bars = static_cast<std::size_t>(std::count(text.begin(), text.end(), '|'));
    ZV_FUZZ_CHECK(size == 0 || decoded.args.size() == bars,
                  "one argument per bar before the zero byte");
    ZV_FUZZ_CHECK(size != 0 || (decoded.cwd.empty() && decoded.args.empty()),
                  "no bytes, empty payload");

    std::size_t total = decoded.cwd.size();
    ZV_FUZZ_CHECK(zv::fuzz::is_utf8(decoded.cwd), "working directory is valid UTF-8");
    ZV_FUZZ_CHECK(decoded.cwd.find_first_of(std::string_view("|\0", 2)) == std::string::npos,
                  "working directory holds no bar or zero byte");
    for (const auto& arg : decoded.args) {
        ZV_FUZZ_CHECK(zv::fuzz::is_utf8(arg), "argument is valid UTF-8");
        ZV_FUZZ_CHECK(arg.find_first_of(std::string_view("|\0", 2)) == std::string::npos,
                      "argument holds no bar or zero byte");
        total += arg.size() + 1;
    }
    // Each invalid byte becomes at most one three-byte replacement character.
    ZV_FUZZ_CHECK(total <= 3 * text.size(), "decoded text stays within bounds");

    if (zv::fuzz::is_utf8(text)) {
        std::string joined = decoded.cwd;
        for (const auto& arg : decoded.args)
            joined += "|" + arg;
        ZV_FUZZ_CHECK(joined == text, "valid UTF-8 decodes to exactly the sent text");
    }

    // What one instance decodes, re-encoded, reads back the same (the encoder always writes a
    // bar, so a payload without one cannot round-trip).
    if (!decoded.args.empty()) {
        const std::string again = encode_second_launch(decoded.cwd, decoded.args);
        const auto redecoded =
            decode_second_launch(reinterpret_cast<const std::uint8_t*>(again.data()), again.size());
        ZV_FUZZ_CHECK(redecoded.cwd == decoded.cwd && redecoded.args == decoded.args,
                      "encode and decode round-trip");
    }
    return 0;
}
