#include "core/log.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <fstream>
#include <system_error>
#include <utility>
#include <vector>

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

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool hex_is(std::string_view text, std::size_t at, char c) {
    if (at + 2 > text.size()) return false;
    const int high = hex_value(text[at]);
    const int low = hex_value(text[at + 1]);
    return high >= 0 && low >= 0 && high * 16 + low == static_cast<unsigned char>(c);
}

// Length of a spelling of c at text[at], 0 for none: c itself, percent-encoded (also encoded
// again, "%253A"), or JSON-escaped ("\/", "\u003a"). c is never '%'.
std::size_t spelled(std::string_view text, std::size_t at, char c) {
    if (at >= text.size()) return 0;
    if (text[at] == c) return 1;
    if (text[at] == '%') {
        std::size_t i = at + 1;
        while (text.compare(i, 2, "25") == 0)
            i += 2;
        return hex_is(text, i, c) ? i + 2 - at : 0;
    }
    if (text[at] == '\\') {
        if (c == '/' && at + 1 < text.size() && text[at + 1] == '/') return 2;
        if (text.compare(at + 1, 3, "u00") == 0 && hex_is(text, at + 4, c)) return 6;
    }
    return 0;
}

// Length of "://" in any spelling at text[at], 0 for none.
std::size_t scheme_separator(std::string_view text, std::size_t at) {
    const auto colon = spelled(text, at, ':');
    if (!colon) return 0;
    const auto slash = spelled(text, at + colon, '/');
    if (!slash) return 0;
    const auto again = spelled(text, at + colon + slash, '/');
    return again ? colon + slash + again : 0;
}

bool starts_word(std::string_view text, std::size_t at) {
    if (at == 0) return true;
    const auto c = static_cast<unsigned char>(text[at - 1]);
    return !(std::isalnum(c) || c == '+' || c == '-' || c == '.');
}

// Length of "data:" or "javascript:" (any case, colon in any spelling) at text[at], 0 for none.
std::size_t hostless_scheme(std::string_view text, std::size_t at) {
    if (!starts_word(text, at)) return 0;
    for (const std::string_view scheme : {"data", "javascript"}) {
        if (text.size() - at < scheme.size()) continue;
        bool same = true;
        for (std::size_t i = 0; i < scheme.size() && same; ++i)
            same = std::tolower(static_cast<unsigned char>(text[at + i])) == scheme[i];
        if (!same) continue;
        if (const auto colon = spelled(text, at + scheme.size(), ':')) return scheme.size() + colon;
    }
    return 0;
}

// Where the part of an address that may be logged ends: a query, a fragment or the address's
// end, in any spelling.
bool ends_loggable(std::string_view text, std::size_t at) {
    return ends_address(text[at]) || spelled(text, at, '?') || spelled(text, at, '#');
}

// The host part of an address starting at text[at]: where the credentials before the host end
// (at itself when there are none).
std::size_t after_credentials(std::string_view text, std::size_t at) {
    std::size_t host = at;
    for (std::size_t i = at; i < text.size() && !ends_loggable(text, i);) {
        if (spelled(text, i, '/')) break;
        if (const auto n = spelled(text, i, '@')) {
            i += n;
            host = i;
        } else {
            ++i;
        }
    }
    return host;
}

// The file's copy of a line: one line, and bounded in length. Addresses keep scheme, host, port
// and path, however they are spelled: their query, fragment and credentials may carry session
// data, and a data: or javascript: address carries nothing else (whoever wrote the line).
std::string file_text(std::string_view text) {
    std::string out;
    out.reserve(std::min(text.size(), kMaxText + 32));
    for (std::size_t i = 0; i < text.size();) {
        if (const auto n = scheme_separator(text, i)) {
            out.append(text.substr(i, n));
            i = after_credentials(text, i + n);
            while (i < text.size() && !ends_loggable(text, i))
                out += text[i++];
            while (i < text.size() && !ends_address(text[i]))
                ++i;
            continue;
        }
        if (const auto n = hostless_scheme(text, i)) {
            // Script and data hold quotes and brackets: only a space ends them.
            const auto ends = [&](std::size_t at) {
                return text[at] == ' ' || text[at] == '\t' || text[at] == '\n' || text[at] == '\r';
            };
            out.append(text.substr(i, n));
            i += n;
            if (i < text.size() && !ends(i)) out += "...";
            while (i < text.size() && !ends(i))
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
    while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80)
        --cut;
    const auto dropped = out.size() - cut;
    out.resize(cut);
    return out + " [... " + std::to_string(dropped) + " bytes cut]";
}

std::string entry_of(std::chrono::system_clock::time_point time, LogLevel level,
                     std::string_view text, std::string_view line_end) {
    std::string entry = utc_timestamp(time) + ' ' + level_name(level) + ' ' + file_text(text);
    entry += line_end;
    return entry;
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
    failed_at_.reset();
    rotation_failed_at_.reset();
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
    if (!options_) return;
    const auto now = std::chrono::system_clock::now();
    const auto entry = entry_of(now, level, text, options_->line_end);
    if (ready()) {
        if (size_ > 0 && size_ + entry.size() > options_->limit) rotate();
        if (file_ && put(entry)) return;
    }
    if (missing_++ == 0) missing_since_ = now;
}

// An open file, or false while a failed one is left alone.
bool LogSink::ready() {
    if (file_) return true;
    if (failed_at_ && std::chrono::steady_clock::now() - *failed_at_ < options_->retry_after)
        return false;
    if (!open()) return false;
    if (missing_ > 0) {
        const auto note = "log: " + std::to_string(missing_) +
                          " lines could not be written to this file since " +
                          utc_timestamp(*missing_since_) + ": " + missing_why_;
        if (!put(entry_of(std::chrono::system_clock::now(), LogLevel::warning, note,
                          options_->line_end)))
            return false;
        missing_ = 0;
        missing_why_.clear();
    }
    return true;
}

bool LogSink::open() {
    namespace fs = std::filesystem;
    std::error_code ec;
    const auto& folder = options_->folder;
    if (!fs::is_directory(folder, ec)) {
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
    // Unbuffered: an entry the disk took only part of is not finished later by a flush.
    std::setvbuf(file_, nullptr, _IONBF, 0);
    size_ = fs::file_size(file(0), ec);
    if (ec) size_ = 0;
    failed_at_.reset();
    // An entry cut short (a full disk, a run that ended inside it) is ended, so the next one
    // has a line of its own.
    if (size_ > 0) {
        std::ifstream in(file(0), std::ios::binary);
        char last = '\n';
        if (in.seekg(-1, std::ios::end) && in.get(last) && last != '\n')
            return put(options_->line_end);
    }
    return true;
}

// Every older file moves one place up, the oldest goes and a new current file starts; or
// nothing moves at all. A viewer holding a file can make a move fail: the moves made are then
// undone, the current file grows past its limit and the next try is retry_after later.
void LogSink::rotate() {
    namespace fs = std::filesystem;
    const auto steady_now = std::chrono::steady_clock::now();
    if (rotation_failed_at_ && steady_now - *rotation_failed_at_ < options_->retry_after) return;
    std::fclose(std::exchange(file_, nullptr));

    const auto& name = options_->name;
    const auto moving = options_->folder / (name + ".rotating.log");
    const auto dropped = options_->folder / (name + ".dropped.log");
    std::vector<std::pair<fs::path, fs::path>> moves{{file(0), moving}};
    for (int i = options_->kept; i >= 1; --i)
        moves.emplace_back(file(i), i == options_->kept ? dropped : file(i + 1));
    moves.emplace_back(moving, options_->kept >= 1 ? file(1) : dropped);

    // One left by a rotation that could not delete it; a move onto it could fail.
    std::error_code stale;
    fs::remove(dropped, stale);
    std::vector<std::pair<fs::path, fs::path>> made;
    std::string why;
    for (const auto& [from, to] : moves) {
        std::error_code ec;
        if (!fs::exists(from, ec) && !ec) continue;
        if (!ec) fs::rename(from, to, ec);
        if (ec) {
            why = "cannot move " + text_of(from) + " to " + text_of(to.filename()) + ": " +
                  ec.message();
            break;
        }
        made.emplace_back(from, to);
    }
    if (why.empty()) {
        std::error_code ignored;
        fs::remove(dropped, ignored);
        rotation_failed_at_.reset();
        rotation_failing_ = false;
        open();
        return;
    }
    for (auto it = made.rbegin(); it != made.rend(); ++it) {
        std::error_code ec;
        fs::rename(it->second, it->first, ec);
        if (ec) why += "; " + text_of(it->second) + " could not be moved back: " + ec.message();
    }
    rotation_failed_at_ = steady_now;
    if (!open() || std::exchange(rotation_failing_, true)) return;
    const auto note = "log: cannot rotate " + text_of(file(0)) + ": " + why +
                      "; the file grows past its limit until it can";
    if (stream_) {
        const auto line = note + '\n';
        std::fwrite(line.data(), 1, line.size(), stream_);
        std::fflush(stream_);
    }
    put(entry_of(std::chrono::system_clock::now(), LogLevel::warning, note, options_->line_end));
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

// Said once on the error stream, however often it happens; the file hears of it when it can
// be written again (a program without an error stream has no other place to say it).
void LogSink::fail(const std::string& why) {
    if (file_) std::fclose(std::exchange(file_, nullptr));
    failed_at_ = std::chrono::steady_clock::now();
    if (missing_why_.empty()) missing_why_ = why;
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
