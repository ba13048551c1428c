#include <chrono>
#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "core/second_launch.h"

namespace {

using shell::core::decode_second_launch;
using shell::core::encode_second_launch;

// The bytes in a heap block of exactly their size, so a read past the end shows up under the
// sanitizers.
shell::core::SecondLaunch decode_exact(const std::string& bytes) {
    auto block = std::make_unique<std::uint8_t[]>(bytes.size() ? bytes.size() : 1);
    std::memcpy(block.get(), bytes.data(), bytes.size());
    return decode_second_launch(block.get(), bytes.size());
}

TEST(SecondLaunch, EncodesWorkingDirectoryArgumentsAndZero) {
    EXPECT_EQ(encode_second_launch("C:\\Work", {"app.exe", "--x"}),
              std::string("C:\\Work|app.exe|--x\0", 20));
    EXPECT_EQ(encode_second_launch("", {"app.exe"}), std::string("|app.exe\0", 9));
    EXPECT_EQ(encode_second_launch("C:\\", {}), std::string("C:\\|\0", 5));
}

TEST(SecondLaunch, RoundTripsAndSplitsEveryBar) {
    const auto bytes = encode_second_launch("C:\\Tienda ñ", {"Z:\\app.exe", "a|b", "", "x y"});
    const auto d = decode_exact(bytes);
    EXPECT_EQ(d.cwd, "C:\\Tienda ñ");
    // An argument holding "|" arrives as two; empty arguments survive.
    EXPECT_EQ(d.args, (std::vector<std::string>{"Z:\\app.exe", "a", "b", "", "x y"}));
}

TEST(SecondLaunch, StopsAtTheFirstZeroOrTheStatedSize) {
    struct Case {
        std::string bytes;
        std::size_t size; // what the sender claims
        std::string cwd;
        std::vector<std::string> args;
    };
    const Case cases[] = {
        {std::string("C:\\w|a\0|ignored\0", 16), 16, "C:\\w", {"a"}},
        {std::string("C:\\w|a\0", 7), 7, "C:\\w", {"a"}},
        // Short count and no zero byte inside it: only the counted bytes are read.
        {"C:\\w|app.exe|--x", 8, "C:\\w", {"app"}},
        {"C:\\w|app.exe", 12, "C:\\w", {"app.exe"}},
        {"no-bar", 6, "no-bar", {}},
        {std::string("\0abc", 4), 4, "", {}},
    };
    for (const auto& c : cases) {
        const auto d = decode_exact(c.bytes.substr(0, c.size));
        EXPECT_EQ(d.cwd, c.cwd) << c.bytes;
        EXPECT_EQ(d.args, c.args) << c.bytes;
    }
}

// The Linux hand-over sends the folder and each argument as a byte string, each ended by one
// zero byte that GLib adds; any other zero byte is refused the same way.
TEST(SecondLaunch, ByteStringsKeepEveryByteOrAreLeftOut) {
    using shell::core::second_launch_from_bytes;
    const std::string z(1, '\0');
    const auto kept = second_launch_from_bytes("/home/tpv" + z, {"app" + z, "--x", "" + z});
    EXPECT_EQ(kept.cwd, "/home/tpv");
    EXPECT_EQ(kept.args, (std::vector<std::string>{"app", "--x", ""}));
    EXPECT_EQ(kept.fault, "");
    // Bytes that are not UTF-8 are a Linux file name's right: kept as they are.
    EXPECT_EQ(second_launch_from_bytes("/t\xff" + z, {}).cwd, "/t\xff");

    for (const auto& [cwd, args] : std::vector<std::pair<std::string, std::vector<std::string>>>{
             {"/home" + z + "/x" + z, {"app" + z}},
             {"/home" + z, {"app" + z + "--evil" + z}},
             {"/home" + z, {"app" + z, z + z}},
         }) {
        const std::vector<std::string_view> views(args.begin(), args.end());
        const auto d = second_launch_from_bytes(cwd, views);
        EXPECT_EQ(d.cwd, "");
        EXPECT_TRUE(d.args.empty());
        EXPECT_FALSE(d.fault.empty());
    }
}

TEST(SecondLaunch, EmptyOrMissingBufferIsAnEmptyPayload) {
    const std::uint8_t byte = 'x';
    for (const auto& d : {decode_second_launch(nullptr, 0), decode_second_launch(nullptr, 50),
                          decode_second_launch(&byte, 0)}) {
        EXPECT_EQ(d.cwd, "");
        EXPECT_TRUE(d.args.empty());
    }
}

TEST(SecondLaunch, InvalidUtf8BecomesReplacementCharacters) {
    const struct {
        std::string in, out;
    } cases[] = {
        {"a\xFF"
         "b|x",
         "a\xEF\xBF\xBD"
         "b"},
        {"\xC3|x", "\xEF\xBF\xBD"},     // cut-short sequence before the bar
        {"\xE2\x82|x", "\xEF\xBF\xBD"}, // one U+FFFD for the maximal prefix
        {"\xED\xA0\x80|x",
         "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},   // surrogate: three bytes, three marks
        {"\xF0\x9F\x98\x80|x", "\xF0\x9F\x98\x80"}, // valid 4-byte sequence kept
    };
    for (const auto& c : cases) {
        const auto d = decode_exact(c.in);
        EXPECT_EQ(d.cwd, c.out);
        EXPECT_EQ(d.args, std::vector<std::string>{"x"});
    }
    // A sequence cut by the stated size at the end of the buffer.
    EXPECT_EQ(decode_exact("|\xC3").args, std::vector<std::string>{"\xEF\xBF\xBD"});
}

// The technician's line for a running instance that kept a launch waiting past the limit: the
// same words on both platforms, with the process and the system's reason when there are any.
TEST(SecondLaunch, AHandOverNotTakenIsOneLineWithTheLimitAndTheReason) {
    using namespace std::chrono_literals;
    const struct {
        std::uint64_t pid;
        std::chrono::milliseconds limit;
        std::string why, line;
    } cases[] = {
        {4242, 10s, "Timeout was reached",
         "single-instance: the running instance (process 4242) did not take the hand-over within "
         "10 s (Timeout was reached); this launch ends without it"},
        {0, 1500ms, "",
         "single-instance: the running instance did not take the hand-over within 1.5 s (it does "
         "not answer); this launch ends without it"},
        {7, 300ms, "x",
         "single-instance: the running instance (process 7) did not take the hand-over within "
         "0.3 s (x); this launch ends without it"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(shell::core::hand_over_not_taken_line(c.pid, c.limit, c.why), c.line);
}

} // namespace
