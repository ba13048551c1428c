// The shell's log: every line the shell writes to its error stream also goes, with a UTC time
// and a level, to a size-bounded file in a folder the backend names. A file that cannot be
// written never stops the shell; the error stream always gets its lines as they are.
// Every function here may be called from any thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace shell::core {

enum class LogLevel { info, warning, error, fatal };

// How lines end in this system's files: CR LF on Windows, where every editor expects it.
extern const std::string_view kLogLineEnd;

struct LogFileOptions {
    std::filesystem::path folder;
    std::string name = "shell";      // shell.log, then shell.1.log (newest) to shell.4.log (oldest)
    std::uintmax_t limit = 1u << 20; // bytes per file
    int kept = 4;                    // older files beside the current one
    std::string line_end = std::string(kLogLineEnd);
    // How long a file that failed is left alone before the next try.
    std::chrono::milliseconds retry_after = std::chrono::seconds(60);
};

// What ran, for the first line of every run in the file.
struct RunInfo {
    std::string_view program;
    std::string_view version;
    std::string_view platform;
    std::string_view engine;
    std::string_view engine_version;
};

// The process's sink, the one every line of the shell goes through.
// None of them throws: they are called from catch blocks and C callbacks.
void set_log_folder(const std::filesystem::path& folder) noexcept;
// text to the error stream as it is (plus the line feed) and to the file.
void log_line(LogLevel level, std::string_view text) noexcept;
[[gnu::format(printf, 2, 3)]] void log_printf(LogLevel level, const char* format, ...) noexcept;
// To the file only: for lines that are not the error stream's (the start line, messages
// the engine's library has already written there itself).
void log_to_file(LogLevel level, std::string_view text) noexcept;
void log_start(const RunInfo& run) noexcept;

// "2024-02-29T21:05:09.042Z".
std::string utc_timestamp(std::chrono::system_clock::time_point time);
// "start: <program> <version>; platform <platform>; engine <engine> <engine version>".
std::string start_line(const RunInfo& run);

class LogSink {
public:
    explicit LogSink(std::FILE* stream) : stream_(stream) {}
    ~LogSink();
    LogSink(const LogSink&) = delete;
    LogSink& operator=(const LogSink&) = delete;

    // Lines written before this go to the stream only. The folder is made on first use.
    void set_file(LogFileOptions options);
    void write(LogLevel level, std::string_view text);
    void write_file_only(LogLevel level, std::string_view text);

private:
    void append(LogLevel level, std::string_view text);
    bool ready();
    bool open();
    void rotate();
    bool put(const std::string& entry);
    void fail(const std::string& why);
    std::filesystem::path file(int index) const;

    std::mutex mutex_;
    std::FILE* stream_;
    std::optional<LogFileOptions> options_;
    std::FILE* file_ = nullptr;
    std::uintmax_t size_ = 0;
    bool failure_said_ = false;
    std::optional<std::chrono::steady_clock::time_point> failed_at_;
    std::optional<std::chrono::system_clock::time_point> missing_since_;
    std::uintmax_t missing_ = 0;
    std::string missing_why_; // the first failure since the file was last written
    std::optional<std::chrono::steady_clock::time_point> rotation_failed_at_;
    bool rotation_failing_ = false; // said in the file until a rotation succeeds
};

// Opens path for appending, owner-only where the system has that, never inherited by the
// processes the shell starts. nullptr with errno set when it cannot.
std::FILE* open_for_append(const std::filesystem::path& path);

// The sink behind the free functions above; writes to stderr. Never destroyed, so a line
// written while the process ends still has somewhere to go.
LogSink& process_log();

} // namespace shell::core
