// Termination signals and process stamps.
//
// The signal handler only calls unlink, rmdir, sigaction and raise (all
// async-signal-safe) on host paths prepared beforehand; the prepared paths
// change only while the signals are held back, so the handler never sees
// them half made. After cleaning up it restores the default action and
// raises the signal again: the process ends as the signal says, and whoever
// waits for it sees that.
#include "platform/termination.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/paths.h"

namespace plat {
namespace {

constexpr std::array<int, 3> kSignals = {SIGTERM, SIGHUP, SIGINT};

// The paths the handler deletes. A new set is built in the slot not in use
// and then published with one atomic store, so a handler running in another
// thread never sees a set half made.
struct Paths {
    std::string folder;
    std::vector<std::string> files;
    // What the handler reads: plain pointers into the strings above.
    std::vector<const char*> names;
    const char* const* name_list = nullptr;
    size_t name_count = 0;
};

struct Cleanup {
    std::array<Paths, 2> slots;
    int next = 0;
    std::array<struct sigaction, kSignals.size()> previous{};
    std::array<bool, kSignals.size()> installed{};
};

// The set in use, read by the handler with a plain atomic load.
const Paths* g_active = nullptr;

Cleanup& cleanup() {
    static Cleanup c;
    return c;
}

sigset_t termination_set() {
    sigset_t set;
    sigemptyset(&set);
    for (const int s : kSignals) sigaddset(&set, s);
    return set;
}

// Plain arrays and no AddressSanitizer checks in here: its stack checks
// misread the frames of a handler on the emulator's signal stack.
__attribute__((no_sanitize("address"))) void on_termination(int sig) {
    if (const Paths* p = __atomic_load_n(&g_active, __ATOMIC_ACQUIRE)) {
        for (size_t i = 0; i < p->name_count; ++i) unlink(p->name_list[i]);
        rmdir(p->name_list[p->name_count]);
    }
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(sig, &dfl, nullptr);
    // Blocked while this handler runs: delivered, with its default action,
    // as soon as it returns.
    raise(sig);
}

std::string read_first_line(const char* path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

std::string boot_id() {
    static const std::string id = read_first_line("/proc/sys/kernel/random/boot_id");
    return id;
}

// Start time of a process in clock ticks after boot (0 when unknown).
uint64_t start_time(int32_t pid) {
    const std::string stat = read_first_line(("/proc/" + std::to_string(pid) + "/stat").c_str());
    // The command name in parentheses may hold blanks and parentheses: count after the last ')'.
    const size_t close = stat.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream rest(stat.substr(close + 1));
    std::string field;
    for (int i = 3; i <= 22 && (rest >> field); ++i)
        if (i == 22) {
            uint64_t v = 0;
            std::from_chars(field.data(), field.data() + field.size(), v);
            return v;
        }
    return 0;
}

}  // namespace

ProcessStamp own_process_stamp() {
    ProcessStamp s;
    s.pid = static_cast<int32_t>(getpid());
    s.start = start_time(s.pid);
    s.boot = boot_id();
    return s;
}

std::string stamp_text(const ProcessStamp& s) {
    return std::to_string(s.pid) + " " + std::to_string(s.start) + " " + (s.boot.empty() ? "-" : s.boot);
}

bool parse_stamp(std::string_view text, ProcessStamp& s) {
    std::istringstream in{std::string(text)};
    long long pid = 0;
    unsigned long long start = 0;
    std::string boot, extra;
    if (!(in >> pid >> start >> boot) || (in >> extra) || pid <= 0 || pid > INT32_MAX) return false;
    s.pid = static_cast<int32_t>(pid);
    s.start = start;
    s.boot = boot == "-" ? std::string() : boot;
    return true;
}

bool stamp_alive(const ProcessStamp& s) {
    if (s.pid <= 0) return false;
    const std::string boot = boot_id();
    if (!s.boot.empty() && !boot.empty() && s.boot != boot) return false;
    if (kill(static_cast<pid_t>(s.pid), 0) != 0 && errno == ESRCH) return false;
    const uint64_t now = start_time(s.pid);
    // Another process under the same number.
    if (s.start != 0 && now != 0 && now != s.start) return false;
    return true;
}

bool folder_of_current_user(std::string_view folder) {
    struct stat st {};
    if (lstat(to_host_path(folder).c_str(), &st) != 0) return false;
    return S_ISDIR(st.st_mode) && st.st_uid == geteuid();
}

void cleanup_on_termination(std::string_view folder, const std::vector<std::string>& files) {
    TerminationHold hold;
    Cleanup& c = cleanup();
    Paths& p = c.slots[static_cast<size_t>(c.next)];
    c.next ^= 1;
    p.folder = to_host_path(folder);
    p.files.clear();
    for (const std::string& f : files) p.files.push_back(to_host_path(f));
    p.names.clear();
    for (const std::string& f : p.files) p.names.push_back(f.c_str());
    p.names.push_back(p.folder.c_str());
    p.name_list = p.names.data();
    p.name_count = p.files.size();
    __atomic_store_n(&g_active, &p, __ATOMIC_RELEASE);
    for (size_t i = 0; i < kSignals.size(); ++i) {
        if (c.installed[i]) continue;
        struct sigaction old {};
        if (sigaction(kSignals[i], nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;
        struct sigaction sa {};
        sa.sa_handler = on_termination;
        sa.sa_mask = termination_set();  // one cleanup at a time
        if (sigaction(kSignals[i], &sa, &c.previous[i]) == 0) c.installed[i] = true;
    }
}

void cleanup_on_termination_clear() {
    TerminationHold hold;
    Cleanup& c = cleanup();
    for (size_t i = 0; i < kSignals.size(); ++i) {
        if (!c.installed[i]) continue;
        sigaction(kSignals[i], &c.previous[i], nullptr);
        c.installed[i] = false;
    }
    __atomic_store_n(&g_active, nullptr, __ATOMIC_RELEASE);
}

TerminationHold::TerminationHold() {
    static_assert(sizeof(sigset_t) <= sizeof saved_);
    const sigset_t set = termination_set();
    sigset_t old;
    pthread_sigmask(SIG_BLOCK, &set, &old);
    std::memcpy(saved_, &old, sizeof old);
}

TerminationHold::~TerminationHold() {
    sigset_t old;
    std::memcpy(&old, saved_, sizeof old);
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

}  // namespace plat
