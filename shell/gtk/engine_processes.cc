#include "gtk/engine_processes.h"

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <glib.h>
#include <set>
#include <sstream>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

#include "core/log.h"

namespace shell::gtk {
namespace {

struct Process {
    pid_t pid = 0;
    pid_t parent = 0;
    bool running = false;
    unsigned long long start = 0; // with the pid, names the process: pids are reused
};

// Every process of the system; those that vanish while we look are left out.
std::vector<Process> all_processes() {
    std::vector<Process> all;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream in(entry.path() / "stat");
        std::string line;
        if (!std::getline(in, line)) continue;
        // "pid (name) state ppid ... starttime ...": the name may hold spaces and parentheses.
        const auto close = line.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream fields(line.substr(close + 1));
        char state = 0;
        Process p;
        fields >> state >> p.parent;
        for (int skip = 0; skip < 17 && fields; ++skip) {
            std::string ignored;
            fields >> ignored;
        }
        fields >> p.start;
        if (!fields) continue;
        p.pid = static_cast<pid_t>(std::stol(name));
        p.running = state != 'Z' && state != 'X';
        all.push_back(p);
    }
    return all;
}

// Children this process already had when the engine had started none (a launcher's log
// pipe, say): not the engine's, and not ours to end.
std::set<std::pair<pid_t, unsigned long long>>& children_before() {
    static std::set<std::pair<pid_t, unsigned long long>> before;
    return before;
}

std::vector<pid_t> running_engine_processes() {
    const auto all = all_processes();
    std::vector<pid_t> tree{getpid()};
    std::vector<pid_t> running;
    for (std::size_t i = 0; i < tree.size(); ++i) {
        for (const auto& p : all) {
            if (p.parent != tree[i]) continue;
            if (i == 0 && children_before().contains({p.pid, p.start})) continue;
            tree.push_back(p.pid);
            if (p.running) running.push_back(p.pid);
        }
    }
    return running;
}

// Waits until none runs or the time is up; returns those still running.
std::vector<pid_t> wait_until_none_runs(std::chrono::steady_clock::time_point deadline) {
    auto running = running_engine_processes();
    while (!running.empty() && std::chrono::steady_clock::now() < deadline) {
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        running = running_engine_processes();
    }
    return running;
}

// Our own children, from the kernel's list per thread (orphans are handed to one of them);
// where the kernel keeps no such list, from every process of the system.
std::vector<pid_t> children() {
    std::vector<pid_t> found;
    std::error_code error;
    bool listed = false;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
        std::ifstream in(task.path() / "children");
        if (!in) continue;
        listed = true;
        for (pid_t pid = 0; in >> pid;)
            found.push_back(pid);
    }
    if (listed) return found;
    for (const auto& p : all_processes())
        if (p.parent == getpid()) found.push_back(p.pid);
    return found;
}

// "Z" for an ended process not yet waited for; with its start time, which names it.
std::pair<char, unsigned long long> state_of(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(in, line)) return {0, 0};
    const auto close = line.rfind(')');
    if (close == std::string::npos) return {0, 0};
    std::istringstream fields(line.substr(close + 1));
    char state = 0;
    fields >> state;
    for (int skip = 0; skip < 18 && fields; ++skip) {
        std::string ignored;
        fields >> ignored;
    }
    unsigned long long start = 0;
    fields >> start;
    return {state, start};
}

constexpr guint kReapSeconds = 2;

// A child the engine watches is waited for by GLib the moment it ends; one that has stayed
// ended from one look to the next is an adopted orphan nobody waits for, and left alone it
// would fill the process table over a day of crashes.
gboolean reap_adopted(gpointer) noexcept {
    static std::set<std::pair<pid_t, unsigned long long>> ended_before;
    try {
        std::set<std::pair<pid_t, unsigned long long>> ended;
        for (const pid_t pid : children()) {
            const auto [state, start] = state_of(pid);
            if (state != 'Z') continue;
            if (ended_before.contains({pid, start}))
                (void)waitpid(pid, nullptr, WNOHANG);
            else
                ended.insert({pid, start});
        }
        ended_before = std::move(ended);
    } catch (...) {
        core::log_line(core::LogLevel::error, "waiting for ended engine processes failed");
    }
    return G_SOURCE_CONTINUE;
}

} // namespace

void adopt_orphaned_descendants() {
    // Our own children only: a look at every process of the system costs milliseconds of
    // start-up on a busy machine.
    for (const pid_t pid : children())
        if (const auto [state, start] = state_of(pid); state)
            children_before().insert({pid, start});
    if (prctl(PR_SET_CHILD_SUBREAPER, 1) != 0) {
        core::log_printf(core::LogLevel::warning, "cannot adopt orphaned engine processes: %s",
                         g_strerror(errno));
        return;
    }
    g_timeout_add_seconds(kReapSeconds, reap_adopted, nullptr);
}

void wait_for_engine_processes(std::chrono::milliseconds limit) {
    const auto left = wait_until_none_runs(std::chrono::steady_clock::now() + limit);
    if (left.empty()) return;
    for (const pid_t pid : left) {
        core::log_printf(core::LogLevel::warning, "engine process %d did not end; killing it",
                         static_cast<int>(pid));
        kill(pid, SIGKILL);
    }
    (void)wait_until_none_runs(std::chrono::steady_clock::now() + std::chrono::milliseconds(500));
}

} // namespace shell::gtk
