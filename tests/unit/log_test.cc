#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/log.h"
#include "shell/context.h"

namespace {

namespace fs = std::filesystem;
using shell::core::LogFileOptions;
using shell::core::LogLevel;
using shell::core::LogSink;

// Describes one whole line of a log file: a 24-character UTC time, the level as group 1 and the
// text as group 2. The dot does not match a line break, so a text that kept one would not pass as
// a single entry.
const std::regex
    kEntry(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z (INFO|WARNING|ERROR|FATAL) (.*))");

// A fresh folder of its own per test, removed afterwards.
class TempFolder {
public:
    // Has to run inside a test body, because GoogleTest has no current test info to give outside
    // one. The counter separates folders made by the same test, as the loops over cases do, and
    // the random number separates runs of the program that overlap in time.
    TempFolder() {
        static std::atomic<int> counter = 0;
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        path_ = fs::temp_directory_path() /
                ("zv-log-" + std::string(test->name()) + "-" +
                 std::to_string(std::random_device{}()) + "-" + std::to_string(counter++));
        fs::remove_all(path_);
        fs::create_directories(path_);
    }
    // Takes the error code overload so that a failed removal is ignored; an exception leaving a
    // destructor would end the whole test program.
    ~TempFolder() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// The error stream of a sink under test.
class Stream {
public:
    // Tests declare their Stream before the LogSink that writes to it. Locals are destroyed in
    // reverse order, so the sink goes first and never outlives the open file.
    Stream() : file_(std::tmpfile()) {}
    ~Stream() {
        if (file_) std::fclose(file_);
    }
    std::FILE* get() const { return file_; }
    // Reads everything written so far without disturbing later writes: it flushes, goes back to
    // the start and reads blocks of up to 4096 bytes until fread returns 0.
    std::string text() const {
        std::fflush(file_);
        std::rewind(file_);
        std::string out;
        char buffer[4096];
        while (const auto n = std::fread(buffer, 1, sizeof buffer, file_))
            out.append(buffer, n);
        // Moves back to the end so that the next write appends. C also requires a positioning call
        // between reading a stream and writing to it, unless the read reached the end of the file.
        std::fseek(file_, 0, SEEK_END);
        return out;
    }

private:
    std::FILE* file_;
};

// Gives the bytes as they are on disk, without line-ending translation. A missing file yields an
// empty string rather than an error, so callers notice it through their checks on lines or text.
std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (line.ends_with('\r')) line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// The text of each entry in a log file, checking every line is a whole entry.
std::vector<std::string> entries(const fs::path& path) {
    std::vector<std::string> texts;
    for (const auto& line : lines_of(read_file(path))) {
        std::smatch m;
        // An expectation rather than an assertion, since this helper returns a value and a fatal
        // assertion needs a void function. The loop goes on and reports each bad line.
        EXPECT_TRUE(std::regex_match(line, m, kEntry)) << path << ": " << line;
        // After a failed match m is empty, so the raw line stands in for the text. The result
        // keeps one item per line, and the caller's comparison shows the broken line in its place.
        texts.push_back(m.size() > 2 ? m[2].str() : line);
    }
    return texts;
}

// Moves on by one character after each hit, so overlapping hits count too: "aa" is found twice in
// "aaa".
std::size_t count_of(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// The cases cover the epoch, the last millisecond of a leap day, zero padding (42 ms must become
// .042) and the first second that no longer fits a signed 32-bit count, which ends at 03:14:07 on
// that day in 2038.
TEST(LogTimestamp, IsUtcWithMilliseconds) {
    using namespace std::chrono;
    const struct {
        sys_time<milliseconds> time;
        const char* text;
    } cases[] = {
        {sys_days{1970y / 1 / 1} + 0ms, "1970-01-01T00:00:00.000Z"},
        {sys_days{2024y / 2 / 29} + 23h + 59min + 59s + 999ms, "2024-02-29T23:59:59.999Z"},
        {sys_days{2000y / 3 / 1} + 7h + 5min + 9s + 42ms, "2000-03-01T07:05:09.042Z"},
        {sys_days{2038y / 1 / 19} + 3h + 14min + 8s, "2038-01-19T03:14:08.000Z"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(shell::core::utc_timestamp(c.time), c.text);
}

// The platform text has nested brackets of its own, which must come through unchanged between the
// fixed words and semicolons.
TEST(LogStartLine, NamesProgramPlatformAndEngine) {
    EXPECT_EQ(shell::core::start_line({.program = "Zorvenda Restaurant",
                                       .version = "2.9.0",
                                       .platform = "Linux (Debian GNU/Linux 12 (bookworm))",
                                       .engine = "WebKitGTK",
                                       .engine_version = "2.44.3"}),
              "start: Zorvenda Restaurant 2.9.0; platform Linux (Debian GNU/Linux 12 (bookworm)); "
              "engine WebKitGTK 2.44.3");
}

// Shows how the two outputs differ. The stream receives the bare text, the file receives time and
// level in front of it, and write_file_only leaves the stream alone.
TEST(LogSink, StreamKeepsTheLineFileGetsTimeAndLevel) {
    TempFolder folder;
    Stream stream;
    LogSink sink(stream.get());
    // Written before set_file, so it reaches only the stream. It is not kept back for the file
    // either: the five file lines checked below start with the first entry of written.
    sink.write(LogLevel::info, "before the folder is known");
    EXPECT_FALSE(fs::exists(folder.path() / "logs"));

    // The logs folder does not exist at this point; the sink has to create it.
    sink.set_file({.folder = folder.path() / "logs"});
    const std::pair<LogLevel, std::string> written[] = {
        {LogLevel::info, "retrying https://h/p in 5 s"},
        {LogLevel::warning, "service unreachable at https://h/p (g-io-error-quark 39: x)"},
        {LogLevel::error, "page call failed"},
        {LogLevel::fatal, "Failed to setup app: no"},
    };
    for (const auto& [level, text] : written)
        sink.write(level, text);
    sink.write_file_only(LogLevel::info, "start: only in the file");

    EXPECT_EQ(stream.text(), "before the folder is known\n"
                             "retrying https://h/p in 5 s\n"
                             "service unreachable at https://h/p (g-io-error-quark 39: x)\n"
                             "page call failed\n"
                             "Failed to setup app: no\n");
    const auto lines = lines_of(read_file(folder.path() / "logs" / "shell.log"));
    ASSERT_EQ(lines.size(), 5u);
    const char* levels[] = {"INFO", "WARNING", "ERROR", "FATAL", "INFO"};
    // The first four lines pair up with written by index. The fifth, at index 4, is the one from
    // write_file_only and has no counterpart there.
    for (std::size_t i = 0; i < 5; ++i) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(lines[i], m, kEntry)) << lines[i];
        EXPECT_EQ(m[1].str(), levels[i]);
        EXPECT_EQ(m[2].str(), i < 4 ? written[i].second : "start: only in the file");
    }
}

// Each entry is exactly 100 bytes, so a 1000-byte file holds ten.
std::string numbered(int i) {
    char head[16];
    std::snprintf(head, sizeof head, "line %04d ", i);
    // time, space, "INFO", space, line end
    const std::size_t fixed = 24 + 1 + 4 + 1 + shell::core::kLogLineEnd.size();
    std::string text = head;
    text.resize(100 - fixed, 'x');
    return text;
}

std::vector<std::string> numbered_range(int from, int to) {
    std::vector<std::string> out;
    for (int i = from; i < to; ++i)
        out.push_back(numbered(i));
    return out;
}

TEST(LogSink, RotatesAtTheLimitKeepingFourOlderFiles) {
    const struct {
        const char* name;
        int lines;
        // file index -> first and one past the last line number it holds
        std::map<int, std::pair<int, int>> files;
    } cases[] = {
        {"exactly at the limit", 10, {{0, {0, 10}}}},
        {"one past the limit", 11, {{0, {10, 11}}, {1, {0, 10}}}},
        {"five files",
         50,
         {{0, {40, 50}}, {1, {30, 40}}, {2, {20, 30}}, {3, {10, 20}}, {4, {0, 10}}}},
        {"the sixth is dropped",
         51,
         {{0, {50, 51}}, {1, {40, 50}}, {2, {30, 40}}, {3, {20, 30}}, {4, {10, 20}}}},
        {"many rotations",
         123,
         {{0, {120, 123}}, {1, {110, 120}}, {2, {100, 110}}, {3, {90, 100}}, {4, {80, 90}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        Stream stream;
        LogSink sink(stream.get());
        sink.set_file({.folder = folder.path(), .limit = 1000});
        for (int i = 0; i < c.lines; ++i)
            sink.write_file_only(LogLevel::info, numbered(i));

        // The names are compared as a whole set, so a leftover shell.5.log or a stray temporary
        // file fails the test as surely as a missing file does.
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(folder.path()))
            names.insert(e.path().filename().string());
        std::set<std::string> expected;
        for (const auto& [index, range] : c.files) {
            const auto name =
                index == 0 ? std::string("shell.log") : "shell." + std::to_string(index) + ".log";
            expected.insert(name);
            const auto path = folder.path() / name;
            // The limit is inclusive: ten entries make exactly 1000 bytes and stay together, and
            // only the eleventh causes a rotation.
            EXPECT_LE(fs::file_size(path), 1000u) << name;
            EXPECT_EQ(entries(path), numbered_range(range.first, range.second)) << name;
        }
        EXPECT_EQ(names, expected);
        EXPECT_EQ(stream.text(), "");
    }
}

// The old file holds 949 characters and a line feed, 950 bytes in all. One more entry of 100 bytes
// would make 1050, over the limit of 1000, so the very first write must rotate. A sink that
// counted only its own bytes would append instead.
TEST(LogSink, ContinuesTheFileOfTheLastRunAndCountsItsSize) {
    TempFolder folder;
    {
        std::ofstream old(folder.path() / "shell.log", std::ios::binary);
        old << std::string(949, 'o') << '\n';
    }
    LogSink sink(nullptr);
    sink.set_file({.folder = folder.path(), .limit = 1000});
    sink.write_file_only(LogLevel::info, numbered(1));
    EXPECT_EQ(read_file(folder.path() / "shell.1.log"), std::string(949, 'o') + "\n");
    EXPECT_EQ(entries(folder.path() / "shell.log"), numbered_range(1, 2));
}

// Ways a log cannot be written; each sets itself up in folder and says how to mend it.
struct Obstacle {
    const char* name;
    // Runs before the sink exists. Its result may lie below the given folder, so tests look for
    // shell.log under the returned path and not under the temporary folder.
    std::function<fs::path(const fs::path& folder)> make; // the log folder to use
    // Receives the same temporary folder as make, not the log folder that make returned, and
    // clears the way without creating the log file itself.
    std::function<void(const fs::path& folder)> mend;
};

const Obstacle kObstacles[] = {
    {"the folder cannot be made: a file stands in its way",
     [](const fs::path& folder) {
         std::ofstream(folder / "state") << "not a folder";
         return folder / "state" / "id";
     },
     [](const fs::path& folder) { fs::remove(folder / "state"); }},
    {"the file cannot be opened: a folder has its name",
     [](const fs::path& folder) {
         // The inner folder keeps shell.log from being empty, so a plain remove could not clear
         // it; mending therefore needs remove_all.
         fs::create_directories(folder / "shell.log" / "x");
         return folder;
     },
     [](const fs::path& folder) { fs::remove_all(folder / "shell.log"); }},
    {"the disk is full",
     [](const fs::path& folder) {
         // On Linux /dev/full opens normally but fails each write for lack of space, so this
         // obstacle is met at the write and not at the open. Mending removes the link and leaves
         // the device alone.
         fs::create_symlink("/dev/full", folder / "shell.log");
         return folder;
     },
     [](const fs::path& folder) { fs::remove(folder / "shell.log"); }},
};

// With an hour between tries, only the first write meets the obstacle. The stream must then hold
// four lines: "one", the notice, "two" and "three". The notice comes after the line that could not
// be stored, and no log file may appear even once the way is clear.
TEST(LogSink, AFileThatCannotBeWrittenIsSaidOnceAndLeftAlone) {
    for (const auto& obstacle : kObstacles) {
        SCOPED_TRACE(obstacle.name);
        // Comparing through string_view looks at the characters rather than the pointers. The case
        // is left out on systems without /dev/full, before any folder is made.
        if (std::string_view(obstacle.name) == "the disk is full" && !fs::exists("/dev/full"))
            continue;
        TempFolder folder;
        const auto log_folder = obstacle.make(folder.path());
        Stream stream;
        LogSink sink(stream.get());
        sink.set_file({.folder = log_folder, .retry_after = std::chrono::hours(1)});
        sink.write(LogLevel::warning, "one");
        sink.write(LogLevel::info, "two");
        obstacle.mend(folder.path());
        // Mended, but the hour has not passed: no new try.
        sink.write(LogLevel::error, "three");

        const auto lines = lines_of(stream.text());
        ASSERT_EQ(lines.size(), 4u) << stream.text();
        EXPECT_EQ(lines[0], "one");
        EXPECT_TRUE(lines[1].starts_with("log: cannot ")) << lines[1];
        EXPECT_TRUE(lines[1].ends_with("; until it can be written, lines go to the error stream "
                                       "only"))
            << lines[1];
        EXPECT_EQ(lines[2], "two");
        EXPECT_EQ(lines[3], "three");
        EXPECT_FALSE(fs::is_regular_file(log_folder / "shell.log"));
    }
}

TEST(LogSink, AFileThatWorksAgainNotesWhatIsMissing) {
    for (const auto& obstacle : kObstacles) {
        SCOPED_TRACE(obstacle.name);
        if (std::string_view(obstacle.name) == "the disk is full" && !fs::exists("/dev/full"))
            continue;
        // Also for a program with no error stream, whose file is the only place it can say.
        for (const bool has_stream : {true, false}) {
            SCOPED_TRACE(has_stream);
            TempFolder folder;
            const auto log_folder = obstacle.make(folder.path());
            Stream stream;
            LogSink sink(has_stream ? stream.get() : nullptr);
            sink.set_file({.folder = log_folder, .retry_after = std::chrono::milliseconds(0)});
            sink.write(LogLevel::info, "one");
            sink.write(LogLevel::info, "two");
            obstacle.mend(folder.path());
            sink.write(LogLevel::info, "three");

            const auto texts = entries(log_folder / "shell.log");
            ASSERT_EQ(texts.size(), 2u);
            // Why, as the error stream was told it.
            EXPECT_TRUE(std::regex_match(
                texts[0], std::regex(R"(log: 2 lines could not be written to this file since )"
                                     R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z: cannot .+)")))
                << texts[0];
            EXPECT_EQ(texts[1], "three");
            if (has_stream) {
                EXPECT_EQ(count_of(stream.text(), "log: cannot "), 1u) << stream.text();
                const auto why = texts[0].substr(texts[0].find(": cannot ") + 2);
                EXPECT_NE(stream.text().find("log: " + why + "; until"), std::string::npos)
                    << stream.text();
            }
        }
    }
}

TEST(LogSink, VeryLongLinesAreCutInTheFileOnly) {
    TempFolder folder;
    Stream stream;
    LogSink sink(stream.get());
    sink.set_file({.folder = folder.path()});
    // One byte, then é (two bytes) to 3 MiB: a cut at an even offset would split a character.
    std::string long_line = "x";
    for (int i = 0; i < (3 << 20) / 2; ++i)
        long_line += "\xC3\xA9";
    // The text is 3,145,729 bytes long: the x and 1,572,864 two-byte characters. The stream must
    // get all of it, the file only the beginning.
    sink.write(LogLevel::error, long_line);
    sink.write(LogLevel::info, "after");

    EXPECT_EQ(stream.text(), long_line + "\nafter\n");
    EXPECT_LE(fs::file_size(folder.path() / "shell.log"), 8192u + 100u);
    // Read without std::regex, whose recursion overflows a 1 MiB stack on long text.
    const auto lines = lines_of(read_file(folder.path() / "shell.log"));
    ASSERT_EQ(lines.size(), 2u);
    const auto at = lines[0].find(" ERROR x");
    const auto tail = lines[0].rfind(" [... ");
    ASSERT_NE(at, std::string::npos);
    ASSERT_NE(tail, std::string::npos);
    // The searched " ERROR x" is 8 bytes long, so kept starts after the x and holds nothing but
    // two-byte characters. An odd size would mean that one of them was split.
    const std::string kept = lines[0].substr(at + 8, tail - at - 8);
    EXPECT_GE(kept.size(), 8190u);
    EXPECT_EQ(kept, long_line.substr(1, kept.size())); // whole characters only
    EXPECT_EQ(kept.size() % 2, 0u);
    // The note gives the exact number of bytes left out, with the x counted as kept. Were 8190
    // bytes kept after it, the note would say 3145729 - 1 - 8190 = 3137538.
    EXPECT_EQ(lines[0].substr(tail),
              " [... " + std::to_string(long_line.size() - 1 - kept.size()) + " bytes cut]");
    EXPECT_TRUE(lines[1].ends_with("Z INFO after")) << lines[1];
}

TEST(LogSink, FileLinesHoldNoQueryFragmentOrLineBreak) {
    const struct {
        const char* in;
        const char* file;
    } cases[] = {
        {"retrying https://app.zorvenda.com/x?session=abc in 5 s",
         "retrying https://app.zorvenda.com/x in 5 s"},
        {"at https://h/p#token and https://h/q?a=1#b.", "at https://h/p and https://h/q"},
        {"zvapp://localhost/index.html?x", "zvapp://localhost/index.html"},
        {"(https://h/p?q=\"1\") done", "(https://h/p\"1\") done"},
        {"navigating to http://zvapp.localhost/fondo?x=1#top failed",
         "navigating to "
         "http://zvapp.localhost/fondo "
         "failed"},
        {"why? no address #1", "why? no address #1"},
        // Credentials before the host go; the host stays.
        {"at https://ana:s3cret@h.example:8443/p?x", "at https://h.example:8443/p"},
        {"ftp://only-user@h/p done", "ftp://h/p done"},
        {"https://h/p@x?y", "https://h/p@x"},
        // Addresses with no host carry their content after the colon.
        {"blocked data:text/html;base64,PHNjcmlwdD4= here", "blocked data:... here"},
        {"refused javascript:fetch('/x?t='+document.cookie) now", "refused javascript:... now"},
        {"at 'JavaScript:alert(\"x\")' or (data:,x)", "at 'JavaScript:... or (data:..."},
        {"metadata:3 entries, data: none", "metadata:3 entries, data: none"},
        // Percent-encoded, also twice, and in either case.
        {"next=https%3A%2F%2Fh%2Fp%3Fsession%3Dabc end", "next=https%3A%2F%2Fh%2Fp end"},
        {"u=https%3a%2f%2fuser%3Apw%40h%2Fp%23frag", "u=https%3a%2f%2fh%2Fp"},
        {"u=https%253A%252F%252Fh%252Fp%253Fs%253D1 x", "u=https%253A%252F%252Fh%252Fp x"},
        // JSON-escaped, as the engine quotes addresses in its own messages.
        {R"({"url":"https:\/\/h\/p?session=abc","n":1})", R"({"url":"https:\/\/h\/p","n":1})"},
        {R"("https:\/\/u:p@h\/p\u003fsession=1")", R"("https:\/\/h\/p")"},
        {R"("https:\u002f\u002fh\u002fp\u0023x")", R"("https:\u002f\u002fh\u002fp")"},
        {"two\nlines\r\n", "two lines  "},
        {"bell\x07 and tab\tkept", "bell? and tab\tkept"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        TempFolder folder;
        Stream stream;
        LogSink sink(stream.get());
        sink.set_file({.folder = folder.path()});
        sink.write(LogLevel::info, c.in);
        EXPECT_EQ(stream.text(), std::string(c.in) + "\n");
        EXPECT_EQ(entries(folder.path() / "shell.log"), std::vector<std::string>{c.file});
    }
}

// The names of the files in folder.
std::set<std::string> names_in(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
        names.insert(e.path().filename().string());
    return names;
}

// A move of the rotation that fails: a non-empty folder where a file is to go.
TEST(LogSink, ARotationThatCannotCompleteMovesNothingAndLosesNoLine) {
    const struct {
        const char* name;
        const char* obstacle; // a folder in the way
    } cases[] = {
        {"the current file cannot move (its first step)", "shell.rotating.log"},
        {"the oldest cannot go (after the current one has moved)", "shell.dropped.log"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        Stream stream;
        LogSink sink(stream.get());
        sink.set_file(
            {.folder = folder.path(), .limit = 1000, .retry_after = std::chrono::hours(1)});
        for (int i = 0; i < 50; ++i)
            sink.write_file_only(LogLevel::info, numbered(i));
        std::map<std::string, std::string> before;
        for (const auto& name : names_in(folder.path()))
            before[name] = read_file(folder.path() / name);
        ASSERT_EQ(before.size(), 5u);
        fs::create_directories(folder.path() / c.obstacle / "x");

        for (int i = 50; i < 75; ++i)
            sink.write_file_only(LogLevel::info, numbered(i));

        // The older files are where they were, as they were.
        for (const auto& [name, text] : before) {
            if (name != "shell.log") {
                EXPECT_EQ(read_file(folder.path() / name), text) << name;
            }
        }
        auto expected = names_in(folder.path());
        expected.erase(c.obstacle);
        EXPECT_EQ(expected.size(), 5u);
        // The current file goes on past the limit, with every line, and says why once.
        auto texts = entries(folder.path() / "shell.log");
        ASSERT_EQ(texts.size(), 36u);
        EXPECT_TRUE(texts[10].starts_with("log: cannot rotate ")) << texts[10];
        EXPECT_TRUE(texts[10].ends_with("; the file grows past its limit until it can"))
            << texts[10];
        texts.erase(texts.begin() + 10);
        EXPECT_EQ(texts, numbered_range(40, 75));
        EXPECT_EQ(count_of(stream.text(), "log: cannot rotate "), 1u) << stream.text();

        // Mended and the pause over: the next line rotates, the long file becomes the newest
        // older one.
        fs::remove_all(folder.path() / c.obstacle);
        sink.set_file({.folder = folder.path(), .limit = 1000, .retry_after = {}});
        sink.write_file_only(LogLevel::info, numbered(75));
        EXPECT_EQ(entries(folder.path() / "shell.log"), numbered_range(75, 76));
        EXPECT_EQ(entries(folder.path() / "shell.2.log"), numbered_range(30, 40));
        EXPECT_EQ(entries(folder.path() / "shell.4.log"), numbered_range(10, 20));
        EXPECT_EQ(entries(folder.path() / "shell.1.log").size(), 36u);
        EXPECT_EQ(names_in(folder.path()),
                  (std::set<std::string>{"shell.log", "shell.1.log", "shell.2.log", "shell.3.log",
                                         "shell.4.log"}));
    }
}

// Each system's own line end, in every line the file gets: entries, the line that ends a torn
// entry, and the note about missing lines.
TEST(LogSink, LinesEndWithTheLineEndOfTheFile) {
    for (const std::string line_end : {"\n", "\r\n"}) {
        SCOPED_TRACE(line_end.size());
        TempFolder folder;
        {
            // The last run ended inside an entry.
            std::ofstream old(folder.path() / "shell.log", std::ios::binary);
            old << "2027-01-04T04:00:00.000Z INFO cut sh";
        }
        LogSink sink(nullptr);
        sink.set_file({.folder = folder.path(), .line_end = line_end});
        sink.write_file_only(LogLevel::info, "one\ntwo");
        sink.write_file_only(LogLevel::warning, "three");
        const std::regex entry("\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}Z ");
        const auto text = read_file(folder.path() / "shell.log");
        const auto first = text.find(line_end);
        ASSERT_NE(first, std::string::npos);
        EXPECT_EQ(text.substr(0, first + line_end.size()),
                  "2027-01-04T04:00:00.000Z INFO cut sh" + line_end);
        const auto rest = std::regex_replace(text.substr(first + line_end.size()), entry, "");
        EXPECT_EQ(rest, "INFO one two" + line_end + "WARNING three" + line_end);
    }
}

TEST(LogSink, ConcurrentWritersKeepEveryLineWhole) {
    constexpr int kThreads = 8;
    constexpr int kLines = 400;
    // The large limit holds all 3200 entries, at about 51 bytes each, in one file. The small one
    // forces many rotations while the threads are writing, to show that no entry is torn or
    // repeated when files change names.
    for (const std::uintmax_t limit : {std::uintmax_t(1) << 20, std::uintmax_t(4096)}) {
        SCOPED_TRACE(limit);
        TempFolder folder;
        Stream stream;
        LogSink sink(stream.get());
        sink.set_file({.folder = folder.path(), .limit = limit});
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            // Takes t by value because the loop goes on changing it while the threads run; the
            // sink is shared by reference and outlives them, as all are joined below.
            threads.emplace_back([&sink, t] {
                for (int i = 0; i < kLines; ++i) {
                    const auto text = "writer " + std::to_string(t) + " line " + std::to_string(i);
                    if (i % 2)
                        sink.write(LogLevel::info, text);
                    else
                        sink.write_file_only(LogLevel::warning, text);
                }
            });
        }
        for (auto& t : threads)
            t.join();

        const std::regex line(R"(writer (\d) line (\d+))");
        const auto streamed = lines_of(stream.text());
        // Only odd line numbers go to the stream, which makes 200 for each of 8 writers, 1600 in
        // all.
        EXPECT_EQ(streamed.size(), std::size_t(kThreads * kLines / 2));
        for (const auto& l : streamed)
            EXPECT_TRUE(std::regex_match(l, line)) << l;

        // Every entry whole, none twice, and each writer's in its order.
        std::set<std::string> seen;
        std::map<int, int> last;
        // Goes from the oldest file to the newest, so the numbers of one writer must rise across
        // file borders too. The other direction would break the order check at each rotation.
        for (int index = 4; index >= 0; --index) {
            const auto path = folder.path() / (index ? "shell." + std::to_string(index) + ".log"
                                                     : std::string("shell.log"));
            if (!fs::exists(path)) continue;
            EXPECT_LE(fs::file_size(path), limit);
            for (const auto& text : entries(path)) {
                std::smatch m;
                ASSERT_TRUE(std::regex_match(text, m, line)) << text;
                EXPECT_TRUE(seen.insert(text).second) << text;
                const int writer = std::stoi(m[1].str());
                const int number = std::stoi(m[2].str());
                // The first entry of a writer has nothing to be compared with. Without this check,
                // last[writer] would create a 0, and line number 0 would fail to be greater than
                // it.
                if (last.count(writer)) {
                    EXPECT_GT(number, last[writer]) << text;
                }
                last[writer] = number;
            }
        }
        // With the small limit the oldest files have been dropped, so the total is known only for
        // the large one.
        if (limit > 4096) {
            EXPECT_EQ(seen.size(), std::size_t(kThreads * kLines));
        }
    }
}

// A death test's child may be a new run of this program rather than a fork; it finds the
// parent's folder in the environment it inherits.
fs::path folder_shared_with_child() {
    // Set only in a child started by the parent, which must write where the parent will look. The
    // parent itself finds nothing here and goes on to choose a name.
    if (const char* named = std::getenv("ZV_LOG_TEST_FOLDER")) return named;
    const auto path =
        fs::temp_directory_path() / ("zv-log-fatal-" + std::to_string(std::random_device{}()));
    // putenv keeps the pointer it is given instead of copying the text, so the string has to live
    // on after this function returns.
    static std::string assignment;
    assignment = "ZV_LOG_TEST_FOLDER=" + path.string();
    putenv(assignment.data());
    return path;
}

// The process's sink behind shell::fatal: the line is in the file when the process has ended.
TEST(LogProcessSinkDeathTest, FatalLineIsInTheFileWhenTheProcessEnds) {
    // In this style GoogleTest starts the program anew for the child, which runs this test from
    // the top up to EXPECT_EXIT. The child therefore calls folder_shared_with_child and remove_all
    // itself, before it writes anything.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto folder = folder_shared_with_child();
    fs::remove_all(folder);
    // The block runs only in the child, so the process-wide sink of the parent is never pointed at
    // this folder. The pattern is matched against the child's error stream, where the lines carry
    // no time or level.
    EXPECT_EXIT(
        {
            shell::core::set_log_folder(folder);
            shell::core::log_printf(LogLevel::warning, "%s %d", "formatted", 42);
            shell::core::log_printf(LogLevel::info, "long %s", std::string(3000, 'y').c_str());
            shell::fatal("Failed to setup app: it ends here");
        },
        ::testing::ExitedWithCode(1), "formatted 42\nlong y+\nFailed to setup app: it ends here");
    // Read by the parent after the child has exited, so all three lines must have reached the file
    // by then. The 3000 letters must arrive uncut.
    const auto lines = lines_of(read_file(folder / "shell.log"));
    fs::remove_all(folder);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_TRUE(lines[0].ends_with(" WARNING formatted 42")) << lines[0];
    EXPECT_TRUE(lines[1].ends_with(" INFO long " + std::string(3000, 'y'))) << lines[1];
    EXPECT_TRUE(lines[2].ends_with(" FATAL Failed to setup app: it ends here")) << lines[2];
}

} // namespace
