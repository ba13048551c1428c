#include "gtk/engine_processes.h"

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <glib.h>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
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

// One process from its /proc entry; nullopt when it vanished while we looked.
std::optional<Process> read_process(const std::filesystem::path& entry) {
    const std::string name = entry.filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    std::ifstream in(entry / "stat");
    std::string line;
    if (!std::getline(in, line)) return std::nullopt;
    // "pid (name) state ppid ... starttime ...": the name may hold spaces and parentheses.
    const auto close = line.rfind(')');
    if (close == std::string::npos) return std::nullopt;
    std::istringstream fields(line.substr(close + 1));
    char state = 0;
    Process p;
    fields >> state >> p.parent;
    for (int skip = 0; skip < 17 && fields; ++skip) {
        std::string ignored;
        fields >> ignored;
    }
    fields >> p.start;
    if (!fields) return std::nullopt;
    p.pid = static_cast<pid_t>(std::stol(name));
    p.running = state != 'Z' && state != 'X';
    return p;
}

// Every process of the system; those that vanish while we look are left out.
std::vector<Process> all_processes() {
    std::vector<Process> all;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        if (auto p = read_process(entry.path())) all.push_back(*p);
    }
    return all;
}

// The children of `parent`, defunct ones too, from the kernel's list of each of its threads,
// without reading every process of the system (that took 10 ms at every page load on a busy
// machine); nullopt where the kernel keeps no such list. A child born while we read may be
// missed; it is seen the next time.
std::optional<std::vector<Process>> children_of(pid_t parent) {
    std::vector<Process> children;
    std::error_code error;
    const auto tasks = std::filesystem::path("/proc") / std::to_string(parent) / "task";
    for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
        std::ifstream in(task.path() / "children");
        if (!in) return std::nullopt;
        for (long pid = 0; in >> pid;) {
            auto p = read_process(std::filesystem::path("/proc") / std::to_string(pid));
            if (p && p->parent == parent) children.push_back(*p);
        }
    }
    if (error) return std::nullopt;
    return children;
}

// The children of `parent` among `all`.
std::vector<Process> children_among(pid_t parent, const std::vector<Process>& all) {
    std::vector<Process> found;
    for (const auto& p : all)
        if (p.parent == parent) found.push_back(p);
    return found;
}

// The same, read from every process of the system where the kernel keeps no list.
std::vector<Process> children_or_scan(pid_t parent) {
    auto children = children_of(parent);
    return children ? *children : children_among(parent, all_processes());
}

bool still_there(const std::pair<pid_t, unsigned long long>& key) {
    const auto p = read_process(std::filesystem::path("/proc") / std::to_string(key.first));
    return p && p->start == key.second;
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

// Processes seen below a child of ours: when one is handed to us, nobody else waits for it.
std::set<std::pair<pid_t, unsigned long long>>& grandchildren() {
    static std::set<std::pair<pid_t, unsigned long long>> seen;
    return seen;
}

// Defunct children of ours and when they were first seen so. GLib waits for the children it
// watches within a turn of its loop; one still defunct seconds later is waited for by nobody
// (an adoption too quick to be seen as a grandchild).
std::map<std::pair<pid_t, unsigned long long>, std::chrono::steady_clock::time_point>&
defunct_since() {
    static std::map<std::pair<pid_t, unsigned long long>, std::chrono::steady_clock::time_point>
        since;
    return since;
}
constexpr auto kNobodyWaits = std::chrono::milliseconds(2500);

void reap_adopted() {
    const pid_t self = getpid();
    const auto now = std::chrono::steady_clock::now();
    auto& seen = grandchildren();
    auto& since = defunct_since();
    for (const auto& p : children_or_scan(self)) {
        if (p.running) continue;
        const std::pair key{p.pid, p.start};
        const auto first = since.try_emplace(key, now).first->second;
        if (!seen.contains(key) && now - first < kNobodyWaits) continue;
        int status = 0;
        if (waitpid(p.pid, &status, WNOHANG) == p.pid) seen.erase(key);
    }
    // Forget those gone for good (pids are reused).
    std::erase_if(seen, [](const auto& entry) { return !still_there(entry); });
    std::erase_if(since, [](const auto& entry) { return !still_there(entry.first); });
}

gboolean on_reap(gpointer) noexcept {
    try {
        reap_adopted();
    } catch (...) {
        core::log_line(core::LogLevel::warning, "waiting for adopted engine processes failed");
    }
    return G_SOURCE_REMOVE;
}

} // namespace

void note_descendants() {
    // Whatever has ended since the last look is waited for first.
    reap_adopted();
    // Where the kernel keeps no lists of children, every process is read once.
    auto own = children_of(getpid());
    const bool listed = own.has_value();
    const auto all = listed ? std::vector<Process>{} : all_processes();
    std::vector<pid_t> tree{getpid()};
    for (std::size_t i = 0; i < tree.size(); ++i) {
        std::vector<Process> below;
        if (!listed)
            below = children_among(tree[i], all);
        else if (i == 0)
            below = std::move(*own); // read just above
        else
            below = children_of(tree[i]).value_or(std::vector<Process>{});
        for (const auto& p : below) {
            tree.push_back(p.pid);
            if (i > 0 && p.running) grandchildren().insert({p.pid, p.start});
        }
    }
}

void reap_adopted_soon() {
    // The sandbox ends in steps after the web process is gone, the bus proxy's part last and
    // later on a loaded terminal.
    for (const guint ms : {1000u, 3000u, 6000u, 12000u, 30000u})
        g_timeout_add(ms, on_reap, nullptr);
}

void adopt_orphaned_descendants() {
    for (const auto& p : children_or_scan(getpid()))
        children_before().insert({p.pid, p.start});
    if (prctl(PR_SET_CHILD_SUBREAPER, 1) != 0)
        core::log_printf(core::LogLevel::warning, "cannot adopt orphaned engine processes: %s",
                         g_strerror(errno));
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
