/*
 * Sends log lines to the error stream as they are and a reduced, timestamped copy to a rotating
 * file. The free functions forward to one process-wide LogSink and swallow what it throws. Inside
 * the sink, append asks ready for an open file, calls rotate when the entry would pass the limit,
 * then put. A failing step ends in fail, which closes the file and starts a waiting period; lines
 * lost meanwhile are counted and noted once a file opens again. The public writing methods take
 * the mutex, and the private ones rely on it being held.
 */
#include "core/log.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <system_error>
#include <utility>

namespace shell::core {
namespace {

// Bytes of one line's text in the file; the error stream gets all of it.
constexpr std::size_t kMaxText = 8u << 10;

const char* level_name(LogLevel level) {
    switch (level) {
    case LogLevel::info:
        return "INFO";
    case LogLevel::warning:
        return "WARNING";
    case LogLevel::error:
        return "ERROR";
    case LogLevel::fatal:
        return "FATAL";
    }
    // Reached only by a value outside the enumeration.
    return "INFO";
}

// In C++20 u8string yields char8_t text, which does not convert to std::string, so the UTF-8 bytes
// are copied over.
std::string text_of(const std::filesystem::path& path) {
    const auto text = path.u8string();
    return std::string(text.begin(), text.end());
}

std::string errno_text(int err) { return std::error_code(err, std::generic_category()).message(); }

bool ends_address(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '"' || c == '\'' || c == '<' ||
           c == '>' || c == '`';
}

// The file's copy of a line: one line, no query or fragment of any address (they may carry
// session data, whoever wrote the line), and bounded in length.
std::string file_text(std::string_view text) {
    std::string out;
    out.reserve(std::min(text.size(), kMaxText + 32));
    for (std::size_t i = 0; i < text.size();) {
        if (text.compare(i, 3, "://") == 0) {
            out += "://";
            i += 3;
            while (i < text.size() && !ends_address(text[i]) && text[i] != '?' && text[i] != '#')
                out += text[i++];
            while (i < text.size() && !ends_address(text[i]))
                ++i;
            continue;
        }
        const auto c = static_cast<unsigned char>(text[i++]);
        if (c == '\n' || c == '\r')
            out += ' ';
        else if ((c < 0x20 && c != '\t') || c == 0x7f)
            out += '?';
        else
            out += static_cast<char>(c);
    }
    if (out.size() <= kMaxText) return out;
    // Cut before a character, not inside one.
    std::size_t cut = kMaxText;
    // UTF-8 continuation bytes look like 10xxxxxx. If a three-byte character starts at 8190, the
    // bytes at 8192 and 8191 are both continuations, so the cut moves back to 8190 and the whole
    // character goes.
    while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80)
        --cut;
    const auto dropped = out.size() - cut;
    out.resize(cut);
    return out + " [... " + std::to_string(dropped) + " bytes cut]";
}

std::string entry_of(std::chrono::system_clock::time_point time, LogLevel level,
                     std::string_view text) {
    return utc_timestamp(time) + ' ' + level_name(level) + ' ' + file_text(text) + '\n';
}

} // namespace

std::string utc_timestamp(std::chrono::system_clock::time_point time) {
    using namespace std::chrono;
    // floor rounds towards the past, where a cast would round towards zero. One millisecond before
    // the epoch thus gives 1969-12-31 and 23:59:59.999 instead of a negative time of day.
    const auto ms = floor<milliseconds>(time);
    const auto day = floor<days>(ms);
    const year_month_day date{day};
    const hh_mm_ss clock{ms - day};
    char text[40];
    std::snprintf(
        text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ", static_cast<int>(date.year()),
        static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
        static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
        static_cast<int>(clock.seconds().count()), static_cast<int>(clock.subseconds().count()));
    return text;
}

std::string start_line(const RunInfo& run) {
    std::string line = "start: ";
    line.append(run.program).append(" ").append(run.version);
    line.append("; platform ").append(run.platform);
    line.append("; engine ").append(run.engine).append(" ").append(run.engine_version);
    return line;
}

// --- the sink --------------------------------------------------------------------------------

LogSink::~LogSink() {
    if (file_) std::fclose(file_);
}

void LogSink::set_file(LogFileOptions options) {
    const std::lock_guard lock(mutex_);
    if (file_) std::fclose(std::exchange(file_, nullptr));
    options_ = std::move(options);
    // Lets the next line try the new file at once instead of sitting out the old one's waiting
    // period. The count of missing lines and failure_said_ carry over.
    failed_at_.reset();
}

void LogSink::write(LogLevel level, std::string_view text) {
    // One lock spans both outputs, so lines from several threads have the same order in the stream
    // and in the file.
    const std::lock_guard lock(mutex_);
    if (stream_) {
        // One write, so another writer of the stream cannot land inside the line.
        std::string line(text);
        line += '\n';
        std::fwrite(line.data(), 1, line.size(), stream_);
        std::fflush(stream_);
    }
    append(level, text);
}

void LogSink::write_file_only(LogLevel level, std::string_view text) {
    const std::lock_guard lock(mutex_);
    append(level, text);
}

void LogSink::append(LogLevel level, std::string_view text) {
    // With no file configured a line does not count as missing.
    if (!options_) return;
    const auto now = std::chrono::system_clock::now();
    const auto entry = entry_of(now, level, text);
    if (ready()) {
        // With a limit of 1048576 and 1048500 bytes in the file, a 100-byte entry rotates first.
        // An empty file takes an entry of any size, as rotating could not make more room.
        const bool fits = size_ == 0 || size_ + entry.size() <= options_->limit;
        if ((fits || rotate()) && put(entry)) return;
    }
    // Only the first loss of a series sets the time that the later note reports.
    if (missing_++ == 0) missing_since_ = now;
}

// An open file, or false while a failed one is left alone.
bool LogSink::ready() {
    if (file_) return true;
    // The steady clock keeps the wait right when the system time is changed.
    if (failed_at_ && std::chrono::steady_clock::now() - *failed_at_ < options_->retry_after)
        return false;
    if (!open()) return false;
    if (missing_ > 0) {
        const auto note = "log: " + std::to_string(missing_) +
                          " lines could not be written to this file since " +
                          utc_timestamp(*missing_since_);
        // The note goes in ahead of the line that reopened the file. The count is cleared only
        // after it is written, so a failure here keeps the earlier losses for the next try.
        if (!put(entry_of(std::chrono::system_clock::now(), LogLevel::warning, note))) return false;
        missing_ = 0;
    }
    return true;
}

bool LogSink::open() {
    namespace fs = std::filesystem;
    std::error_code ec;
    const auto& folder = options_->folder;
    if (!fs::is_directory(folder, ec)) {
        // True only if this call made the folder, so the permissions of an existing one are left
        // alone. Failing to set them does not stop the log.
        if (fs::create_directories(folder, ec)) {
            std::error_code ignored;
            fs::permissions(folder, fs::perms::owner_all, ignored);
        }
        if (ec) {
            fail("cannot create " + text_of(folder) + ": " + ec.message());
            return false;
        }
    }
    file_ = open_for_append(file(0));
    if (!file_) {
        fail("cannot open " + text_of(file(0)) + ": " + errno_text(errno));
        return false;
    }
    // The file may hold lines from earlier runs, and they count towards the limit too.
    size_ = fs::file_size(file(0), ec);
    if (ec) size_ = 0;
    failed_at_.reset();
    return true;
}

// The oldest file goes, every other moves one place up, and a new current file starts.
bool LogSink::rotate() {
    namespace fs = std::filesystem;
    // Closed before the renames: Windows may refuse to rename an open file, and elsewhere the
    // handle would go on writing to the renamed one.
    std::fclose(std::exchange(file_, nullptr));
    std::error_code ec;
    fs::remove(file(options_->kept), ec);
    // Works from the oldest down so that each target name is already free: with kept at 4 it moves
    // 3 to 4, then 2 to 3, and last the current file to 1.
    for (int i = options_->kept; i >= 1; --i) {
        const auto from = file(i - 1);
        if (!fs::exists(from, ec)) continue;
        fs::rename(from, file(i), ec);
        if (ec) {
            fail("cannot rotate " + text_of(from) + ": " + ec.message());
            return false;
        }
    }
    return open();
}

bool LogSink::put(const std::string& entry) {
    // Cleared so that an old error is not reported as the cause when the write fails without
    // setting errno.
    errno = 0;
    if (std::fwrite(entry.data(), 1, entry.size(), file_) == entry.size() &&
        std::fflush(file_) == 0) {
        size_ += entry.size();
        return true;
    }
    const int err = errno;
    fail("cannot write " + text_of(file(0)) + ": " + (err ? errno_text(err) : "write failed"));
    return false;
}

// Said once on the error stream, however often it happens.
void LogSink::fail(const std::string& why) {
    if (file_) std::fclose(std::exchange(file_, nullptr));
    failed_at_ = std::chrono::steady_clock::now();
    // Written straight to the stream, because write would lock the mutex that the caller already
    // holds.
    if (failure_said_ || !stream_) return;
    failure_said_ = true;
    const std::string line =
        "log: " + why + "; until it can be written, lines go to the error stream only\n";
    std::fwrite(line.data(), 1, line.size(), stream_);
    std::fflush(stream_);
}

std::filesystem::path LogSink::file(int index) const {
    const auto& name = options_->name;
    return options_->folder /
           (index == 0 ? name + ".log" : name + "." + std::to_string(index) + ".log");
}

// --- the process's sink ----------------------------------------------------------------------

LogSink& process_log() {
    static LogSink* const sink = new LogSink(stderr);
    return *sink;
}

void set_log_folder(const std::filesystem::path& folder) noexcept {
    try {
        process_log().set_file(LogFileOptions{.folder = folder});
    } catch (...) {
        // No file then; the error stream still has every line.
    }
}

void log_line(LogLevel level, std::string_view text) noexcept {
    try {
        process_log().write(level, text);
    } catch (...) {
        std::fprintf(stderr, "%.*s\n", static_cast<int>(text.size()), text.data());
        std::fflush(stderr);
    }
}

void log_printf(LogLevel level, const char* format, ...) noexcept {
    char small[512];
    va_list args;
    va_start(args, format);
    // The first vsnprintf uses up args, so a second pass over a long message needs its own copy.
    va_list again;
    va_copy(again, args);
    const int n = std::vsnprintf(small, sizeof small, format, args);
    va_end(args);
    if (n < 0) {
        log_line(level, format);
    } else if (static_cast<std::size_t>(n) < sizeof small) {
        log_line(level, std::string_view(small, static_cast<std::size_t>(n)));
    } else {
        try {
            std::string text(static_cast<std::size_t>(n), '\0');
            // n leaves out the terminating null: 511 characters still fit the small buffer, 512 do
            // not. The extra byte here is the string's own terminator, which is overwritten with
            // the same null.
            std::vsnprintf(text.data(), text.size() + 1, format, again);
            log_line(level, text);
        } catch (...) {
            // Without memory for the full text, the first 511 characters are still logged.
            log_line(level, std::string_view(small, sizeof small - 1));
        }
    }
    va_end(again);
}

void log_to_file(LogLevel level, std::string_view text) noexcept {
    try {
        process_log().write_file_only(level, text);
    } catch (...) {
        // The line was never the error stream's; losing it stops nothing.
    }
}

void log_start(const RunInfo& run) noexcept {
    try {
        log_to_file(LogLevel::info, start_line(run));
    } catch (...) {
    }
}

} // namespace shell::core
