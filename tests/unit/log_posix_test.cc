// The log file on a disk that fills up in the middle of an entry: a file size limit makes the
// system take part of a write and refuse the rest, as a full disk does.
#include <csignal>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <random>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "core/log.h"

namespace {

namespace fs = std::filesystem;
using shell::core::LogLevel;
using shell::core::LogSink;

std::vector<std::string> lines_in(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

TEST(LogSinkShortWrite, TheTornEntryIsEndedBeforeTheNextOne) {
    const auto folder =
        fs::temp_directory_path() / ("zv-log-short-" + std::to_string(std::random_device{}()));
    fs::create_directories(folder);
    const std::string second(200, 's');
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Only this process is limited; the limit is raised again to "mend the disk".
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = {};
        getrlimit(RLIMIT_FSIZE, &limit);
        const rlim_t hard = limit.rlim_max;
        LogSink sink(nullptr);
        sink.set_file({.folder = folder, .line_end = "\n", .retry_after = {}});
        sink.write_file_only(LogLevel::info, "first");
        limit.rlim_cur = 150;
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(2);
        sink.write_file_only(LogLevel::info, second);
        limit.rlim_cur = hard;
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(2);
        sink.write_file_only(LogLevel::info, "third");
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

    const auto lines = lines_in(folder / "shell.log");
    fs::remove_all(folder);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_TRUE(lines[0].ends_with(" INFO first")) << lines[0];
    // The part of the second entry the disk took, alone on its line.
    EXPECT_EQ(lines[1].size() + lines[0].size() + 1, 150u) << lines[1];
    EXPECT_NE(lines[1].find(" INFO sss"), std::string::npos) << lines[1];
    EXPECT_NE(lines[2].find(" WARNING log: 1 lines could not be written"), std::string::npos)
        << lines[2];
    EXPECT_TRUE(lines[3].ends_with(" INFO third")) << lines[3];
}

} // namespace
