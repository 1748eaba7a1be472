// Files and folders over POSIX, with the behaviour the system expects of its
// operating system.
//
// Invariants:
// - A handle is 1..kMaxHandles and names one host descriptor (close-on-exec,
//   so started programs inherit none).
// - Share modes: every handle with data access is in the process table keyed
//   by (device, inode), and announces itself to other processes with shared
//   open-file-description locks on marker bytes far past any real data. A
//   new open is refused (-32) when it conflicts with either.
// - Root ignores permission bits, so "read-only" (no write bit) is checked
//   here before anything is opened for writing, replaced or deleted.
// - Nothing is truncated before the share check has passed, and a copy never
//   writes into its target: it writes a new file beside it and renames.
// - Whatever replaces a file by renaming (copy, move, file_replace) follows a
//   symbolic link to the file it names, so the link stays and its file gets
//   the data; file_replace keeps the replaced file's permissions and attributes.
// - The test-only failure switch is checked by every write, flush, rename,
//   truncate and close, those inside the layer's own copies included.
#include "platform/files.h"

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <random>

#include "platform/cp850.h"
#include "platform/paths.h"
#include "platform/memory.h"
#include "owned.h"
#include "switch_pause.h"

namespace plat {
namespace {

constexpr int32_t kMaxHandles = 32767;

// Marker bytes of the cross-process share emulation.
constexpr off_t kMarkerBase = LLONG_MAX - 16;
enum Marker { kReading = 0, kWriting = 1, kDenyRead = 2, kDenyWrite = 3 };

// Extended attribute that keeps the attribute bits POSIX has no place for.
constexpr const char* kAttrXattr = "user.velk.attributes";
constexpr uint32_t kStoredBits = kAttrHidden | kAttrSystem | kAttrArchive;

struct Handle {
    int fd = -1;
    dev_t dev = 0;
    ino_t ino = 0;
    Access access = Access::kNone;
    Share share = Share::kNone;
};

std::mutex g_mutex;
std::vector<Handle> g_handles;     // index = handle - 1; fd -1 = free
std::vector<std::string> g_hosts;  // host path of each handle, for the failure switch

// The failure switch (tests only); `g_fault_armed` keeps the normal path lock-free.
// Deletes and creates count only for a kill: they change what a crash leaves.
enum class IoKind { kWrite, kFlush, kRename, kTruncate, kClose, kDelete, kCreate, kRead };
enum class Hit { kNone, kFail, kShort };
struct FaultSwitch {
    int64_t nth = 0;
    int64_t left = 0;
    IoFault fault = IoFault::kFail;
    std::string pattern;
    std::string folder;  // host folder the counted files lie in; empty: anywhere
    bool fired = false;
    bool persistent = false;      // every later call of the kind fails as well
    int64_t budget = 0;           // failures a persistent run may meet
    bool count_only = false;      // counts writes and reads, fails nothing
    bool libraries_only = false;  // only calls inside an exported routine count
    int64_t writes = 0;
    int64_t reads = 0;
};
std::atomic<bool> g_fault_armed{false};
std::mutex g_fault_mutex;
FaultSwitch g_fault;

bool reads(Access a) { return a == Access::kRead || a == Access::kReadWrite; }
bool writes(Access a) { return a == Access::kWrite || a == Access::kReadWrite; }
bool shares_read(Share s) { return s == Share::kRead || s == Share::kReadWrite; }
bool shares_write(Share s) { return s == Share::kWrite || s == Share::kReadWrite; }
bool has_data_access(Access a) { return a != Access::kNone; }

int32_t neg(int32_t code) { return -code; }

bool is_read_only(const struct stat& st) { return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0; }

std::string parent_of(const std::string& host) {
    const size_t slash = host.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return host.substr(0, slash);
}

std::string base_of(const std::string& host) {
    const size_t slash = host.find_last_of('/');
    return slash == std::string::npos ? host : host.substr(slash + 1);
}

bool dir_exists(const std::string& host) {
    struct stat st {};
    return stat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The system error of a failure on `host`: a missing entry is "file not
// found" when its folder exists and "path not found" when it does not.
int32_t error_for(int err, const std::string& host) {
    if (err == ENOENT) return dir_exists(parent_of(host)) ? kErrFileNotFound : kErrPathNotFound;
    return sys_error_from_errno(err);
}

bool conflicts(Access old_access, Share old_share, Access access, Share share) {
    if (!has_data_access(old_access) || !has_data_access(access)) return false;
    return (reads(access) && !shares_read(old_share)) || (writes(access) && !shares_write(old_share)) ||
           (reads(old_access) && !shares_read(share)) || (writes(old_access) && !shares_write(share));
}

// True when another open file description holds a lock on the marker byte.
bool marker_held(int fd, Marker m) {
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = kMarkerBase + m;
    fl.l_len = 1;
    if (fcntl(fd, F_OFD_GETLK, &fl) != 0) return false;  // no locks here: the process table still holds
    return fl.l_type != F_UNLCK;
}

void set_marker(int fd, Marker m) {
    struct flock fl {};
    fl.l_type = F_RDLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = kMarkerBase + m;
    fl.l_len = 1;
    (void)fcntl(fd, F_OFD_SETLK, &fl);
}

// Caller holds g_mutex. `fd` (may be -1) is used to ask other processes.
bool share_conflict(dev_t dev, ino_t ino, int fd, Access access, Share share) {
    if (!has_data_access(access)) return false;
    for (const Handle& h : g_handles)
        if (h.fd >= 0 && h.dev == dev && h.ino == ino && conflicts(h.access, h.share, access, share)) return true;
    if (fd < 0) return false;
    return (reads(access) && marker_held(fd, kDenyRead)) || (writes(access) && marker_held(fd, kDenyWrite)) ||
           (!shares_read(share) && marker_held(fd, kReading)) || (!shares_write(share) && marker_held(fd, kWriting));
}

void announce(int fd, Access access, Share share) {
    if (!has_data_access(access)) return;
    if (reads(access)) set_marker(fd, kReading);
    if (writes(access)) set_marker(fd, kWriting);
    if (!shares_read(share)) set_marker(fd, kDenyRead);
    if (!shares_write(share)) set_marker(fd, kDenyWrite);
}

// Would an open of the existing file `host` with this access and sharing
// conflict with a handle of this or another process?
bool busy(const std::string& host, const struct stat& st, Access access, Share share) {
    const UniqueFd fd(open(host.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    std::lock_guard lock(g_mutex);
    return share_conflict(st.st_dev, st.st_ino, fd.get(), access, share);
}

// Caller holds g_mutex. Result: handle or negated error. Its memory is
// taken first: a refusal leaves the table as it was (the caller closes).
int32_t add_handle(const Handle& h, const std::string& host) {
    size_t i = 0;
    while (i < g_handles.size() && g_handles[i].fd >= 0) ++i;
    if (i == g_handles.size() && i >= static_cast<size_t>(kMaxHandles)) return neg(kErrTooManyOpenFiles);
    std::string name;
    try {
        name = host;
        if (i == g_handles.size()) {
            if (i == g_handles.capacity()) g_handles.reserve(i < 8 ? 8 : i * 2);
            if (i == g_hosts.capacity()) g_hosts.reserve(i < 8 ? 8 : i * 2);
        }
    } catch (const std::bad_alloc&) {
        return neg(kErrNotEnoughMemory);
    }
    if (i == g_handles.size()) {
        g_handles.push_back(h);
        g_hosts.push_back(std::move(name));
    } else {
        g_handles[i] = h;
        g_hosts[i] = std::move(name);
    }
    return static_cast<int32_t>(i + 1);
}

// Caller holds g_fault_mutex. True when the switch does not judge this call:
// it only counts it (the walks' clean run), or it is the test's own.
bool only_counted(IoKind kind) {
    if (g_fault.libraries_only && g_library_calls == 0) return true;
    if (!g_fault.count_only) return false;
    if (kind == IoKind::kRead)
        ++g_fault.reads;
    else if (kind != IoKind::kDelete && kind != IoKind::kCreate)
        ++g_fault.writes;
    return true;
}

// Does the armed failure switch make this call on the file `host` fail?
// Out of line, so that an unarmed switch costs its callers one load.
[[gnu::noinline]] Hit fault_hit_armed(IoKind kind, const std::string& host) {
    const AllocSwitchPause own;  // the switch's matching takes memory of its own
    std::lock_guard lock(g_fault_mutex);
    if (!g_fault_armed.load(std::memory_order_relaxed)) return Hit::kNone;  // disarmed meanwhile
    if (only_counted(kind)) return Hit::kNone;
    if (g_fault.fired && !g_fault.persistent) return Hit::kNone;
    if (g_fault.fault == IoFault::kShortWrite && kind != IoKind::kWrite) return Hit::kNone;
    if ((g_fault.fault == IoFault::kRead) != (kind == IoKind::kRead)) return Hit::kNone;
    if ((g_fault.fault == IoFault::kCreate) != (kind == IoKind::kCreate) && g_fault.fault != IoFault::kKill)
        return Hit::kNone;
    if (kind == IoKind::kDelete && g_fault.fault != IoFault::kKill) return Hit::kNone;
    if (!g_fault.folder.empty()) {
        std::string where = host;
        if (where.empty() || where[0] != '/') {
            char cwd[PATH_MAX];
            if (getcwd(cwd, sizeof cwd) == nullptr) return Hit::kNone;
            where = std::string(cwd) + "/" + where;
        }
        if (where.compare(0, g_fault.folder.size() + 1, g_fault.folder + "/") != 0) return Hit::kNone;
    }
    if (!g_fault.pattern.empty()) {
        const size_t slash = host.find_last_of('/');
        const std::string name = slash == std::string::npos ? host : host.substr(slash + 1);
        if (!name_matches(g_fault.pattern, utf8_to_cp850(name))) return Hit::kNone;
    }
    if (--g_fault.left > 0) return Hit::kNone;
    // A crash just before the call: the files stay as the calls before left them.
    if (g_fault.fault == IoFault::kKill) kill(getpid(), SIGKILL);
    if (g_fault.persistent && g_fault.left < -g_fault.budget) {
        std::fprintf(stderr, "io fault: more than %lld failures in a row: the run never ends by itself\n",
                     static_cast<long long>(g_fault.budget));
        std::fflush(stderr);
        _exit(kIoBudgetExit);
    }
    g_fault.fired = true;
    if (g_fault.persistent) return Hit::kFail;
    if (std::getenv("VELK_IO_FAULT_SHOW") != nullptr)
        std::fprintf(stderr, "io fault %d %s\n", static_cast<int>(kind), host.c_str());
    g_fault_armed.store(false, std::memory_order_release);
    if (kind != IoKind::kWrite) return Hit::kFail;
    return g_fault.fault == IoFault::kShortWrite ? Hit::kShort : Hit::kFail;
}

[[gnu::noinline]] Hit fault_hit_armed(IoKind kind, int32_t handle) {
    {
        // Decided before the name is copied: a count takes no memory, so an
        // allocation walk of the test's own meets the same allocations.
        std::lock_guard lock(g_fault_mutex);
        if (only_counted(kind)) return Hit::kNone;
    }
    const AllocSwitchPause own;  // a copied name is the switch's, not the caller's
    std::string host;
    {
        std::lock_guard lock(g_mutex);
        if (handle >= 1 && static_cast<size_t>(handle) <= g_hosts.size())
            host = g_hosts[static_cast<size_t>(handle - 1)];
    }
    return fault_hit_armed(kind, host);
}

// Does the failure switch make this call fail? Unarmed, the answer is one load.
inline Hit fault_hit(IoKind kind, const std::string& host) {
    if (!g_fault_armed.load(std::memory_order_acquire)) [[likely]]
        return Hit::kNone;
    return fault_hit_armed(kind, host);
}

inline Hit fault_hit(IoKind kind, int32_t handle) {
    if (!g_fault_armed.load(std::memory_order_acquire)) [[likely]]
        return Hit::kNone;
    return fault_hit_armed(kind, handle);
}

// The handle's entry, copied out under the lock; fd -1 when the handle is not open.
Handle lookup(int32_t handle) {
    std::lock_guard lock(g_mutex);
    if (handle < 1 || static_cast<size_t>(handle) > g_handles.size()) return {};
    return g_handles[static_cast<size_t>(handle - 1)];
}

uint32_t stored_bits(const std::string& host) {
    std::array<char, 16> buf{};
    const ssize_t n = getxattr(host.c_str(), kAttrXattr, buf.data(), buf.size() - 1);
    if (n <= 0) return kAttrArchive;
    return static_cast<uint32_t>(std::strtoul(buf.data(), nullptr, 10)) & kStoredBits;
}

void store_bits(const std::string& host, uint32_t attributes) {
    const uint32_t bits = attributes & kStoredBits;
    if (bits == kAttrArchive) {
        (void)removexattr(host.c_str(), kAttrXattr);
        return;
    }
    const std::string value = std::to_string(bits);
    (void)setxattr(host.c_str(), kAttrXattr, value.data(), value.size(), 0);
}

uint32_t attributes_of(const std::string& host, const struct stat& st) {
    uint32_t a = 0;
    if (S_ISDIR(st.st_mode))
        a |= kAttrDirectory;
    else if (S_ISREG(st.st_mode))
        a |= stored_bits(host);
    if (is_read_only(st)) a |= kAttrReadOnly;
    return a == 0 ? kAttrNormal : a;
}

FileInfo info_of(const std::string& host, const std::string& name, const struct stat& st) {
    FileInfo info;
    info.name = utf8_to_cp850(name);
    info.size = S_ISDIR(st.st_mode) ? 0 : static_cast<uint64_t>(st.st_size);
    info.mtime_utc = static_cast<int64_t>(st.st_mtim.tv_sec);
    info.attributes = attributes_of(host, st);
    return info;
}

int64_t write_all(int fd, const void* buf, size_t count);

// A write that the failure switch hit: nothing is written (a full disk), or
// for a short write the first half of the bytes.
int64_t write_hit(Hit hit, int fd, const void* buf, size_t count) {
    if (hit == Hit::kShort) return write_all(fd, buf, count / 2);
    return neg(kErrDiskFull);
}

int64_t write_all(int fd, const void* buf, size_t count) {
    const auto* p = static_cast<const uint8_t*>(buf);
    size_t done = 0;
    while (done < count) {
        const ssize_t n = write(fd, p + done, count - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return neg(sys_error_from_errno(errno));
        }
        done += static_cast<size_t>(n);
    }
    return static_cast<int64_t>(done);
}

int64_t pwrite_all(int fd, const void* buf, size_t count, int64_t offset) {
    const auto* p = static_cast<const uint8_t*>(buf);
    size_t done = 0;
    while (done < count) {
        const ssize_t n = pwrite(fd, p + done, count - done, static_cast<off_t>(offset + static_cast<int64_t>(done)));
        if (n < 0) {
            if (errno == EINTR) continue;
            return neg(sys_error_from_errno(errno));
        }
        done += static_cast<size_t>(n);
    }
    return static_cast<int64_t>(done);
}

std::string unique_suffix() {
    static std::mt19937 rng{std::random_device{}() ^ static_cast<unsigned>(getpid())};
    static std::mutex m;
    std::lock_guard lock(m);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%06X", static_cast<unsigned>(rng() & 0xFFFFFF));
    return buf;
}

// Makes a rename in the folder durable.
void sync_folder(const std::string& dir) {
    const UniqueFd fd(open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd) (void)fsync(fd.get());
}

// Renames `from` onto `to`; without `replace` an existing `to` stays and the
// result is EEXIST. Returns 0 or an errno value.
int rename_host(const std::string& from, const std::string& to, bool replace) {
    if (replace) return rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return errno;
    // No atomic no-replace rename on this file system: a hard link cannot
    // replace either; folders fall back to a check first.
    if (link(from.c_str(), to.c_str()) == 0) {
        unlink(from.c_str());
        return 0;
    }
    if (errno == EEXIST) return EEXIST;
    struct stat st {};
    if (lstat(to.c_str(), &st) == 0) return EEXIST;
    return rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

// A copy under way is a hidden file beside its target, named with the
// process that writes it.
constexpr const char* kCopyPrefix = ".velk-copy-";

// Copies the regular file `from` (stat `src`) to a new file beside `to` and
// renames it into place. Result 0 or a negated error; on failure `to` is as it was.
int32_t copy_into_place(const std::string& from, const struct stat& src, const std::string& to, bool replace) {
    const UniqueFd in(open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
    if (!in) return neg(error_for(errno, from));
    const std::string dir = parent_of(to);
    std::string tmp;
    UniqueFd out;
    for (int attempt = 0; attempt < 100 && !out; ++attempt) {
        tmp = dir + "/" + kCopyPrefix + std::to_string(getpid()) + "-" + unique_suffix() + ".part";
        out.reset(open(tmp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0600));
        if (!out && errno != EEXIST) break;
    }
    if (!out) return neg(error_for(errno, tmp));
    // A refusal from here on takes the part copy away with its descriptor.
    struct PartCopy {
        const std::string& path;
        bool keep = false;
        ~PartCopy() {
            if (!keep) unlink(path.c_str());
        }
    } part{tmp};
    int32_t result = 0;
    std::vector<uint8_t> buf(1 << 16);
    for (;;) {
        const ssize_t n = read(in.get(), buf.data(), buf.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            result = neg(sys_error_from_errno(errno));
            break;
        }
        if (n == 0) break;
        const Hit hit = fault_hit(IoKind::kWrite, to);
        const int64_t w = hit == Hit::kNone ? write_all(out.get(), buf.data(), static_cast<size_t>(n))
                                            : write_hit(hit, out.get(), buf.data(), static_cast<size_t>(n));
        if (w < 0 || w != n) {
            result = w < 0 ? static_cast<int32_t>(w) : neg(kErrDiskFull);
            break;
        }
    }
    if (result == 0 && fault_hit(IoKind::kFlush, to) != Hit::kNone) result = neg(kErrIoDevice);
    if (result == 0 && fsync(out.get()) != 0) result = neg(sys_error_from_errno(errno));
    if (result == 0) {
        // The copy keeps the source's permission bits (read-only included) and time.
        (void)fchmod(out.get(), src.st_mode & 07777);
        const struct timespec times[2] = {{0, UTIME_OMIT}, src.st_mtim};
        (void)futimens(out.get(), times);
    }
    if (out.close() != 0 && result == 0) result = neg(sys_error_from_errno(errno));
    if (result == 0 && fault_hit(IoKind::kClose, to) != Hit::kNone) result = neg(kErrIoDevice);
    if (result == 0) {
        const uint32_t bits = stored_bits(from);
        if (bits != kAttrArchive) store_bits(tmp, bits);
        const int err = fault_hit(IoKind::kRename, to) != Hit::kNone ? EIO : rename_host(tmp, to, replace);
        if (err == EEXIST)
            result = neg(kErrFileExists);
        else if (err != 0)
            result = neg(error_for(err, to));
        else
            sync_folder(dir);
    }
    part.keep = result == 0;  // renamed into place
    return result;
}

// The file that the host path finally names: symbolic links in its last part
// are followed, a dangling one to the file it would create.
std::string follow_links(std::string host) {
    for (int depth = 0; depth < 40; ++depth) {
        struct stat st {};
        if (lstat(host.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return host;
        std::vector<char> buf(PATH_MAX + 1);
        const ssize_t n = readlink(host.c_str(), buf.data(), buf.size() - 1);
        if (n <= 0) return host;
        const std::string link(buf.data(), static_cast<size_t>(n));
        host = link.front() == '/' ? link : parent_of(host) + "/" + link;
    }
    return host;
}

// Permission bits of a newly created file: 0666 less the process's umask
// (read where the kernel shows it, since umask() itself would change it).
mode_t new_file_mode() {
    static const mode_t mode = [] {
        unsigned long mask = 022;
        if (const UniqueFile f(std::fopen("/proc/self/status", "re")); f) {
            char line[256];
            while (std::fgets(line, sizeof line, f.get()) != nullptr) {
                if (std::strncmp(line, "Umask:", 6) == 0) {
                    mask = std::strtoul(line + 6, nullptr, 8);
                    break;
                }
            }
        }
        return static_cast<mode_t>(0666 & ~mask);
    }();
    return mode;
}

// Checks that the existing non-folder entry `host` may be replaced: not
// read-only and not open with data access anywhere.
int32_t check_replaceable(const std::string& host, const struct stat& st) {
    if (S_ISDIR(st.st_mode)) return neg(kErrAccessDenied);
    if (S_ISREG(st.st_mode) && is_read_only(st)) return neg(kErrAccessDenied);
    if (S_ISREG(st.st_mode) && busy(host, st, Access::kReadWrite, Share::kNone)) return neg(kErrSharingViolation);
    return 0;
}

bool has_wildcards(std::string_view s) { return s.find_first_of("*?") != std::string_view::npos; }

// cp850_upper as a table: names are compared and sorted a character at a
// time, tens of thousands of them for one folder.
const std::array<uint8_t, 256>& upper_table() {
    static const std::array<uint8_t, 256> table = [] {
        std::array<uint8_t, 256> t{};
        for (size_t c = 0; c < t.size(); ++c) t[c] = cp850_upper(static_cast<uint8_t>(c));
        return t;
    }();
    return table;
}

bool glob_nocase(std::string_view p, std::string_view n) {
    const std::array<uint8_t, 256>& up = upper_table();
    size_t pi = 0, ni = 0, star = std::string_view::npos, mark = 0;
    while (ni < n.size()) {
        if (pi < p.size() && p[pi] == '*') {
            star = pi++;
            mark = ni;
        } else if (pi < p.size() &&
                   (p[pi] == '?' || up[static_cast<uint8_t>(p[pi])] == up[static_cast<uint8_t>(n[ni])])) {
            ++pi;
            ++ni;
        } else if (star != std::string_view::npos) {
            pi = star + 1;
            ni = ++mark;
        } else {
            return false;
        }
    }
    while (pi < p.size() && p[pi] == '*') ++pi;
    return pi == p.size();
}

// The code page 850 form of a host name; most names are plain ASCII and
// need no conversion.
std::string cp850_name(std::string_view host_name) {
    for (const char c : host_name)
        if (static_cast<uint8_t>(c) >= 0x80) return utf8_to_cp850(host_name);
    return std::string(host_name);
}

}  // namespace

int32_t sys_error_from_errno(int err) {
    switch (err) {
        case 0: return 0;
        case ENOENT: return kErrFileNotFound;
        case ENOTDIR: return kErrPathNotFound;
        case EMFILE:
        case ENFILE: return kErrTooManyOpenFiles;
        case EACCES:
        case EPERM:
        case EROFS:
        case EISDIR: return kErrAccessDenied;
        case EBADF: return kErrInvalidHandle;
        case ENOMEM: return kErrNotEnoughMemory;
        case EBUSY:
        case ETXTBSY: return kErrSharingViolation;
        case EAGAIN: return kErrLockViolation;
        case EEXIST: return kErrFileExists;
        case EXDEV: return kErrNotSameDevice;
        case EINVAL: return kErrInvalidParameter;
        case ENOSPC:
        case EDQUOT: return kErrDiskFull;
        case ENOTEMPTY: return kErrDirNotEmpty;
        case ENAMETOOLONG: return kErrFilenameTooLong;
        case EFBIG: return kErrFileTooLarge;
        case ENOSYS:
        case ENOTSUP: return kErrNotSupported;
        case EIO: return kErrIoDevice;
        default: return kErrGenFailure;
    }
}

int32_t file_open(std::string_view path, const OpenSpec& spec) {
    if (path.empty()) return neg(kErrPathNotFound);
    const std::string host = to_host_path(path);
    struct stat before {};
    const bool existed = stat(host.c_str(), &before) == 0;

    if (existed) {
        if (spec.disposition == Disposition::kCreateNew) return neg(kErrFileExists);
        if (S_ISDIR(before.st_mode)) return neg(kErrAccessDenied);
        const bool truncates = spec.disposition == Disposition::kCreateAlways;
        if ((writes(spec.access) || truncates) && S_ISREG(before.st_mode) && is_read_only(before))
            return neg(kErrAccessDenied);
    } else if (spec.disposition == Disposition::kOpenExisting) {
        return neg(error_for(errno, host));
    }

    int flags = O_CLOEXEC | O_NOCTTY;
    if (spec.write_through) flags |= O_DSYNC;
    const bool creates = spec.disposition != Disposition::kOpenExisting;
    if (creates) flags |= O_CREAT;
    if (spec.disposition == Disposition::kCreateNew) flags |= O_EXCL;
    const bool need_write = writes(spec.access) || spec.disposition == Disposition::kCreateAlways;

    if (!existed && fault_hit(IoKind::kCreate, host) != Hit::kNone) return neg(kErrAccessDenied);
    UniqueFd owned(open(host.c_str(), flags | (need_write ? O_RDWR : O_RDONLY), 0666));
    if (!owned && errno == EACCES && need_write && !reads(spec.access))
        owned.reset(open(host.c_str(), flags | O_WRONLY, 0666));
    if (!owned && errno == EACCES && spec.access == Access::kNone) owned.reset(open(host.c_str(), O_PATH | O_CLOEXEC));
    const int fd = owned.get();
    if (fd < 0) {
        if (errno == EEXIST) return neg(kErrFileExists);
        return neg(error_for(errno, host));
    }
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        return neg(sys_error_from_errno(errno));
    }
    if (S_ISDIR(st.st_mode)) return neg(kErrAccessDenied);

    std::lock_guard lock(g_mutex);
    if (share_conflict(st.st_dev, st.st_ino, fd, spec.access, spec.share)) return neg(kErrSharingViolation);
    const bool created = !existed;
    if (existed && spec.disposition == Disposition::kCreateAlways && st.st_size > 0 && ftruncate(fd, 0) != 0) {
        return neg(sys_error_from_errno(errno));
    }
    if (created || spec.disposition == Disposition::kCreateAlways) {
        if (spec.attributes & kAttrReadOnly) (void)fchmod(fd, st.st_mode & 07777 & ~0222u);
        if (spec.attributes & (kAttrHidden | kAttrSystem)) store_bits(host, spec.attributes | kAttrArchive);
    }
    Handle h;
    h.fd = fd;
    h.dev = st.st_dev;
    h.ino = st.st_ino;
    h.access = spec.access;
    h.share = spec.share;
    const int32_t handle = add_handle(h, host);
    if (handle < 0) {
        owned.reset();
        if (created) unlink(host.c_str());  // a failed open makes no file
        return handle;
    }
    owned.release();  // the handle table holds it now
    announce(fd, spec.access, spec.share);
    return handle;
}

int32_t file_close(int32_t handle) {
    int fd = -1;
    {
        std::lock_guard lock(g_mutex);
        if (handle < 1 || static_cast<size_t>(handle) > g_handles.size()) return neg(kErrInvalidHandle);
        Handle& h = g_handles[static_cast<size_t>(handle - 1)];
        if (h.fd < 0) return neg(kErrInvalidHandle);
        fd = h.fd;
        h = Handle{};
    }
    // By handle: the name is copied only when the switch judges the call, so a
    // count takes no memory (the host name stays until the handle is reused).
    const Hit hit = fault_hit(IoKind::kClose, handle);
    // A failing close can be the first report of a lost write (network file systems).
    if (close(fd) != 0 && errno != EINTR) return neg(sys_error_from_errno(errno));
    return hit == Hit::kNone ? 0 : neg(kErrIoDevice);
}

int64_t file_read(int32_t handle, void* buf, uint32_t count) {
    const Handle h = lookup(handle);
    if (h.fd < 0) return neg(kErrInvalidHandle);
    if (!reads(h.access)) return neg(kErrAccessDenied);
    if (fault_hit(IoKind::kRead, handle) != Hit::kNone) return neg(kErrIoDevice);
    auto* p = static_cast<uint8_t*>(buf);
    size_t done = 0;
    while (done < count) {
        const ssize_t n = read(h.fd, p + done, count - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return neg(sys_error_from_errno(errno));
        }
        if (n == 0) break;
        done += static_cast<size_t>(n);
    }
    return static_cast<int64_t>(done);
}

int64_t file_write(int32_t handle, const void* buf, uint32_t count) {
    const Handle h = lookup(handle);
    if (h.fd < 0) return neg(kErrInvalidHandle);
    if (!writes(h.access)) return neg(kErrAccessDenied);
    if (const Hit hit = fault_hit(IoKind::kWrite, handle); hit != Hit::kNone) return write_hit(hit, h.fd, buf, count);
    return write_all(h.fd, buf, count);
}

int64_t file_read_at(int32_t handle, int64_t offset, void* buf, uint32_t count) {
    const Handle h = lookup(handle);
    if (h.fd < 0) return neg(kErrInvalidHandle);
    if (!reads(h.access)) return neg(kErrAccessDenied);
    if (offset < 0) return neg(kErrNegativeSeek);
    if (fault_hit(IoKind::kRead, handle) != Hit::kNone) return neg(kErrIoDevice);
    auto* p = static_cast<uint8_t*>(buf);
    size_t done = 0;
    while (done < count) {
        const ssize_t n = pread(h.fd, p + done, count - done, static_cast<off_t>(offset + static_cast<int64_t>(done)));
        if (n < 0) {
            if (errno == EINTR) continue;
            return neg(sys_error_from_errno(errno));
        }
        if (n == 0) break;
        done += static_cast<size_t>(n);
    }
    return static_cast<int64_t>(done);
}

int64_t file_write_at(int32_t handle, int64_t offset, const void* buf, uint32_t count) {
    const Handle h = lookup(handle);
    if (h.fd < 0) return neg(kErrInvalidHandle);
    if (!writes(h.access)) return neg(kErrAccessDenied);
    if (offset < 0) return neg(kErrNegativeSeek);
    if (const Hit hit = fault_hit(IoKind::kWrite, handle); hit != Hit::kNone) {
        if (hit == Hit::kShort) return pwrite_all(h.fd, buf, count / 2, offset);
        return neg(kErrDiskFull);
    }
    return pwrite_all(h.fd, buf, count, offset);
}

int64_t file_seek(int32_t handle, int64_t offset, int origin) {
    const Handle h = lookup(handle);
    if (h.fd < 0) return neg(kErrInvalidHandle);
    int whence = SEEK_SET;
    if (origin == 1)
        whence = SEEK_CUR;
    else if (origin == 2)
        whence = SEEK_END;
    else if (origin != 0)
        return neg(kErrInvalidParameter);
    // A failing lseek leaves the position where it was, so no query first.
    const off_t pos = lseek(h.fd, static_cast<off_t>(offset), whence);
    if (pos < 0) {
        const int err = errno;
        return err == EINVAL ? neg(kErrNegativeSeek) : neg(sys_error_from_errno(err));
    }
    return static_cast<int64_t>(pos);
}

int32_t file_truncate(int32_t handle) {
    const Handle h = lookup(handle);
    if (h.fd < 0) return neg(kErrInvalidHandle);
    if (!writes(h.access)) return neg(kErrAccessDenied);
    if (fault_hit(IoKind::kTruncate, handle) != Hit::kNone) return neg(kErrIoDevice);
    const off_t pos = lseek(h.fd, 0, SEEK_CUR);
    if (pos < 0 || ftruncate(h.fd, pos) != 0) return neg(sys_error_from_errno(errno));
    return 0;
}

int64_t file_size(int32_t handle) {
    const Handle h = lookup(handle);
    if (h.fd < 0) return neg(kErrInvalidHandle);
    struct stat st {};
    if (fstat(h.fd, &st) != 0) return neg(sys_error_from_errno(errno));
    return static_cast<int64_t>(st.st_size);
}

int32_t file_flush(int32_t handle) {
    const Handle h = lookup(handle);
    if (h.fd < 0) return neg(kErrInvalidHandle);
    if (!writes(h.access)) return 0;
    if (fault_hit(IoKind::kFlush, handle) != Hit::kNone) return neg(kErrIoDevice);
    if (fsync(h.fd) != 0 && errno != EINVAL) return neg(sys_error_from_errno(errno));
    return 0;
}

namespace {
int32_t range_lock(int32_t handle, int64_t offset, int64_t length, short type, bool wait) {
    const Handle h = lookup(handle);
    if (h.fd < 0) return neg(kErrInvalidHandle);
    if (offset < 0 || length <= 0) return neg(kErrInvalidParameter);
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = static_cast<off_t>(offset);
    fl.l_len = static_cast<off_t>(length);
    int rc;
    do rc = fcntl(h.fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &fl);
    while (rc != 0 && errno == EINTR);
    if (rc == 0) return 0;
    if (errno == EAGAIN || errno == EACCES) return neg(kErrLockViolation);
    return neg(sys_error_from_errno(errno));
}
}  // namespace

int32_t file_lock(int32_t handle, int64_t offset, int64_t length, bool exclusive, bool wait) {
    return range_lock(handle, offset, length, exclusive ? F_WRLCK : F_RDLCK, wait);
}

int32_t file_unlock(int32_t handle, int64_t offset, int64_t length) {
    return range_lock(handle, offset, length, F_UNLCK, false);
}

int32_t file_get_mtime(int32_t handle, int64_t& utc_seconds) {
    const Handle h = lookup(handle);
    if (h.fd < 0) return neg(kErrInvalidHandle);
    struct stat st {};
    if (fstat(h.fd, &st) != 0) return neg(sys_error_from_errno(errno));
    utc_seconds = static_cast<int64_t>(st.st_mtim.tv_sec);
    return 0;
}

int32_t file_set_mtime(int32_t handle, int64_t utc_seconds) {
    const Handle h = lookup(handle);
    if (h.fd < 0) return neg(kErrInvalidHandle);
    if (!writes(h.access)) return neg(kErrAccessDenied);
    const struct timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(utc_seconds), 0}};
    if (futimens(h.fd, times) != 0) return neg(sys_error_from_errno(errno));
    return 0;
}

int32_t file_delete(std::string_view path) {
    const std::string host = to_host_path(path);
    struct stat st {};
    if (lstat(host.c_str(), &st) != 0) return neg(error_for(errno, host));
    if (S_ISDIR(st.st_mode)) return neg(kErrAccessDenied);
    if (S_ISREG(st.st_mode)) {
        if (is_read_only(st)) return neg(kErrAccessDenied);
        if (busy(host, st, Access::kReadWrite, Share::kNone)) return neg(kErrSharingViolation);
    }
    (void)fault_hit(IoKind::kDelete, host);
    if (unlink(host.c_str()) != 0) return neg(error_for(errno, host));
    return 0;
}

int32_t file_rename(std::string_view from, std::string_view to, bool replace_existing) {
    const std::string src = to_host_path(from);
    std::string dst = to_host_path(to);
    struct stat s {};
    if (lstat(src.c_str(), &s) != 0) return neg(error_for(errno, src));
    if (S_ISREG(s.st_mode) && busy(src, s, Access::kReadWrite, Share::kNone)) return neg(kErrSharingViolation);
    // A file moved onto a link replaces the file the link names.
    if (S_ISREG(s.st_mode) && replace_existing) dst = follow_links(dst);
    if (fault_hit(IoKind::kRename, dst) != Hit::kNone) return neg(kErrIoDevice);

    struct stat d {};
    if (lstat(dst.c_str(), &d) == 0) {
        if (d.st_dev == s.st_dev && d.st_ino == s.st_ino) {
            // The target resolved to the source itself: only the case of the
            // name changes, so the new name is taken as given.
            const std::string given = cp850_to_utf8(to);
            const size_t cut = given.find_last_of("\\/");
            dst = parent_of(dst) + "/" + (cut == std::string::npos ? given : given.substr(cut + 1));
            if (dst == src) return 0;
            return rename(src.c_str(), dst.c_str()) == 0 ? 0 : neg(error_for(errno, dst));
        }
        if (!replace_existing) return neg(kErrAlreadyExists);
        if (S_ISDIR(s.st_mode)) return neg(kErrAccessDenied);
        if (const int32_t rc = check_replaceable(dst, d); rc != 0) return rc;
    }
    const int err = rename_host(src, dst, replace_existing);
    if (err == 0) return 0;
    if (err == EEXIST) return neg(kErrAlreadyExists);
    if (err != EXDEV || !S_ISREG(s.st_mode)) return neg(error_for(err, dst));
    // Another file system: a file is copied into place and then removed.
    const int32_t rc = copy_into_place(src, s, dst, replace_existing);
    if (rc == neg(kErrFileExists)) return neg(kErrAlreadyExists);
    if (rc != 0) return rc;
    unlink(src.c_str());
    return 0;
}

int32_t file_copy(std::string_view from, std::string_view to, bool overwrite) {
    const std::string src = to_host_path(from);
    const std::string dst = follow_links(to_host_path(to));
    struct stat s {};
    if (stat(src.c_str(), &s) != 0) return neg(error_for(errno, src));
    if (S_ISDIR(s.st_mode)) return neg(kErrAccessDenied);
    if (busy(src, s, Access::kRead, Share::kRead)) return neg(kErrSharingViolation);
    struct stat d {};
    if (stat(dst.c_str(), &d) == 0) {
        if (d.st_dev == s.st_dev && d.st_ino == s.st_ino) return neg(kErrSharingViolation);
        if (!overwrite) return neg(kErrFileExists);
        if (const int32_t rc = check_replaceable(dst, d); rc != 0) return rc;
    } else if (!dir_exists(parent_of(dst))) {
        return neg(kErrPathNotFound);
    }
    return copy_into_place(src, s, dst, overwrite);
}

bool create_refused(int32_t error, std::string_view new_file) {
    if (error != neg(kErrAccessDenied)) return false;
    if (new_file.empty()) return true;
    struct stat st {};
    return lstat(to_host_path(new_file).c_str(), &st) != 0 && errno == ENOENT;
}

int32_t file_write_in_place(std::string_view path, const void* data, uint32_t size) {
    OpenSpec spec;
    spec.access = Access::kWrite;
    spec.share = Share::kNone;
    const int32_t h = file_open(path, spec);
    if (h < 0) return h;
    int64_t rc = size == 0 ? 0 : file_write(h, data, size);
    if (rc >= 0 && rc != static_cast<int64_t>(size)) rc = neg(kErrDiskFull);
    if (rc >= 0) rc = file_truncate(h);
    if (rc >= 0) rc = file_flush(h);
    // A failing close can be the first report of a lost write.
    const int32_t closed = file_close(h);
    if (rc < 0) return static_cast<int32_t>(rc);
    return closed;
}

int32_t file_replace(std::string_view new_file, std::string_view target) {
    const std::string src = to_host_path(new_file);
    const std::string dst = follow_links(to_host_path(target));
    struct stat s {};
    if (lstat(src.c_str(), &s) != 0) return neg(error_for(errno, src));
    if (!S_ISREG(s.st_mode)) return neg(kErrAccessDenied);
    if (busy(src, s, Access::kReadWrite, Share::kNone)) return neg(kErrSharingViolation);
    struct stat d {};
    const bool replaces = lstat(dst.c_str(), &d) == 0;
    if (replaces) {
        if (d.st_dev == s.st_dev && d.st_ino == s.st_ino) return neg(kErrAccessDenied);
        if (const int32_t rc = check_replaceable(dst, d); rc != 0) return rc;
    } else if (errno != ENOENT || !dir_exists(parent_of(dst))) {
        return neg(error_for(errno, dst));
    }
    // The new file looks like the one it replaces: permission bits, owner
    // where the process may set it, hidden and system; its content changed,
    // so it is archive.
    const bool regular = replaces && S_ISREG(d.st_mode);
    if (chmod(src.c_str(), regular ? d.st_mode & 07777 : new_file_mode()) != 0) return neg(error_for(errno, src));
    if (regular && (d.st_uid != s.st_uid || d.st_gid != s.st_gid) && chown(src.c_str(), d.st_uid, d.st_gid) != 0)
        (void)chown(src.c_str(), static_cast<uid_t>(-1), d.st_gid);
    store_bits(src, (regular ? stored_bits(dst) : 0) | kAttrArchive);

    // Its bytes are on disk before it takes the old file's place.
    if (fault_hit(IoKind::kFlush, dst) != Hit::kNone) return neg(kErrIoDevice);
    int synced = 0;
    {
        const UniqueFd fd(open(src.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
        if (!fd) return neg(error_for(errno, src));
        synced = fsync(fd.get()) == 0 || errno == EINVAL ? 0 : errno;
    }
    if (synced != 0) return neg(sys_error_from_errno(synced));

    // Nothing after the rename takes memory: a refusal never reports a
    // file replaced as not replaced.
    const std::string folder = parent_of(dst);
    if (fault_hit(IoKind::kRename, dst) != Hit::kNone) return neg(kErrIoDevice);
    if (rename(src.c_str(), dst.c_str()) == 0) {
        sync_folder(folder);
        return 0;
    }
    if (errno != EXDEV) return neg(error_for(errno, dst));
    // The link leads to another file system: copied there, then renamed.
    if (lstat(src.c_str(), &s) != 0) return neg(error_for(errno, src));
    const int32_t rc = copy_into_place(src, s, dst, true);
    if (rc == 0) unlink(src.c_str());
    return rc;
}

int32_t file_get_attributes(std::string_view path, uint32_t& attributes) {
    const std::string host = to_host_path(path);
    struct stat st {};
    if (stat(host.c_str(), &st) != 0) return neg(error_for(errno, host));
    attributes = attributes_of(host, st);
    return 0;
}

int32_t file_set_attributes(std::string_view path, uint32_t attributes) {
    const std::string host = to_host_path(path);
    struct stat st {};
    if (stat(host.c_str(), &st) != 0) return neg(error_for(errno, host));
    mode_t mode = st.st_mode & 07777;
    if (attributes & kAttrReadOnly)
        mode &= ~static_cast<mode_t>(0222);
    else if (is_read_only(st))
        mode |= S_IWUSR;
    if (mode != (st.st_mode & 07777) && chmod(host.c_str(), mode) != 0) return neg(error_for(errno, host));
    if (S_ISREG(st.st_mode)) store_bits(host, attributes);
    return 0;
}

int32_t file_info(std::string_view path, FileInfo& info) {
    const std::string host = to_host_path(path);
    struct stat st {};
    if (stat(host.c_str(), &st) != 0) return neg(error_for(errno, host));
    info = info_of(host, base_of(host), st);
    return 0;
}

bool name_matches(std::string_view pattern, std::string_view name) {
    if (glob_nocase(pattern, name)) return true;
    // The old rules: "X.*" also matches "X" without an extension, and "X."
    // matches only names without one.
    if (pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*")
        return glob_nocase(pattern.substr(0, pattern.size() - 2), name);
    if (!pattern.empty() && pattern.back() == '.' && name.find('.') == std::string_view::npos)
        return glob_nocase(pattern.substr(0, pattern.size() - 1), name);
    return false;
}

int32_t dir_list(std::string_view path_pattern, std::vector<FileInfo>& entries) {
    entries.clear();
    const size_t cut = path_pattern.find_last_of("\\/");
    const std::string_view dir = cut == std::string_view::npos ? std::string_view{} : path_pattern.substr(0, cut + 1);
    const std::string_view pattern = cut == std::string_view::npos ? path_pattern : path_pattern.substr(cut + 1);
    std::string host_dir = dir.empty() ? std::string(".") : to_host_path(dir);
    if (host_dir.size() > 1 && host_dir.back() == '/') host_dir.pop_back();

    if (!has_wildcards(pattern)) {
        if (pattern.empty()) return dir_exists(host_dir) ? 0 : neg(kErrPathNotFound);
        const std::string host = to_host_path(path_pattern);
        struct stat st {};
        if (stat(host.c_str(), &st) != 0) {
            const int32_t err = error_for(errno, host);
            return err == kErrFileNotFound ? 0 : neg(err);
        }
        entries.push_back(info_of(host, base_of(host), st));
        return 0;
    }

    const UniqueDir d(opendir(host_dir.c_str()));
    if (!d) return neg(errno == ENOENT ? kErrPathNotFound : sys_error_from_errno(errno));
    // Entries are looked at relative to the open folder; the full host path
    // (for the stored attribute bits) is built in one reused buffer.
    const int folder = dirfd(d.get());
    std::string host = host_dir == "/" ? "/" : host_dir + "/";
    const size_t prefix = host.size();
    while (const dirent* e = readdir(d.get())) {
        const char* raw = e->d_name;
        if (raw[0] == '.' && (raw[1] == '\0' || (raw[1] == '.' && raw[2] == '\0'))) continue;
        std::string name = cp850_name(raw);
        if (!name_matches(pattern, name)) continue;
        struct stat st {};
        if (fstatat(folder, raw, &st, 0) != 0 && fstatat(folder, raw, &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;  // vanished meanwhile
        host.resize(prefix);
        host += raw;
        FileInfo& info = entries.emplace_back();
        info.name = std::move(name);
        info.size = S_ISDIR(st.st_mode) ? 0 : static_cast<uint64_t>(st.st_size);
        info.mtime_utc = static_cast<int64_t>(st.st_mtim.tv_sec);
        info.attributes = attributes_of(host, st);
    }
    // By the code page 850 upper case of the name, names equal but for case
    // by their own bytes. The upper case is made once per entry, and the
    // entries are sorted through their positions, which gives the same
    // order as sorting the entries themselves.
    std::vector<std::string> keys;
    keys.reserve(entries.size());
    for (const FileInfo& e : entries) keys.push_back(cp850_upper_text(e.name));
    std::vector<uint32_t> order(entries.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<uint32_t>(i);
    std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
        const int c = keys[a].compare(keys[b]);
        return c != 0 ? c < 0 : entries[a].name < entries[b].name;
    });
    std::vector<FileInfo> sorted;
    sorted.reserve(entries.size());
    for (const uint32_t i : order) sorted.push_back(std::move(entries[i]));
    entries.swap(sorted);
    return 0;
}

int32_t dir_create(std::string_view path) {
    const std::string host = to_host_path(path);
    if (mkdir(host.c_str(), 0777) == 0) return 0;
    if (errno == EEXIST) return neg(kErrAlreadyExists);
    return neg(errno == ENOENT ? kErrPathNotFound : error_for(errno, host));
}

int32_t dir_remove(std::string_view path) {
    const std::string host = to_host_path(path);
    if (rmdir(host.c_str()) == 0) return 0;
    if (errno == ENOTDIR) {
        struct stat st {};
        if (stat(host.c_str(), &st) == 0) return neg(kErrDirectory);
    }
    if (errno == EEXIST) return neg(kErrDirNotEmpty);
    return neg(error_for(errno, host));
}

int32_t current_dir(std::string& path_out) {
    std::vector<char> buf(4096);
    while (getcwd(buf.data(), buf.size()) == nullptr) {
        if (errno != ERANGE) return neg(sys_error_from_errno(errno));
        buf.resize(buf.size() * 2);
    }
    path_out = to_system_path(buf.data());
    return 0;
}

std::string full_name(std::string_view path) {
    const bool absolute =
        (!path.empty() && (path[0] == '\\' || path[0] == '/')) || (path.size() >= 2 && path[1] == ':');
    if (absolute) return std::string(path);
    std::string dir;
    if (current_dir(dir) != 0 || dir.empty()) return {};
    if (dir.back() != '\\' && dir.back() != '/') dir.push_back('\\');
    return dir.append(path);
}

int32_t set_current_dir(std::string_view path) {
    const std::string host = to_host_path(path);
    if (chdir(host.c_str()) == 0) return 0;
    if (errno == ENOTDIR && !dir_exists(host)) {
        struct stat st {};
        if (stat(host.c_str(), &st) == 0) return neg(kErrDirectory);
    }
    return neg(error_for(errno, host));
}

int32_t disk_space(std::string_view path, uint64_t& free_bytes, uint64_t& total_bytes) {
    const std::string host = path.empty() ? std::string(".") : to_host_path(path);
    struct statvfs vfs {};
    if (statvfs(host.c_str(), &vfs) != 0) return neg(error_for(errno, host));
    free_bytes = static_cast<uint64_t>(vfs.f_bavail) * vfs.f_frsize;
    total_bytes = static_cast<uint64_t>(vfs.f_blocks) * vfs.f_frsize;
    return 0;
}

std::string temp_dir() {
    std::string dir = "/tmp";
    for (const char* var : {"TMP", "TEMP", "TMPDIR"}) {
        const char* v = std::getenv(var);
        if (v != nullptr && *v != '\0') {
            dir = v;
            break;
        }
    }
    std::string sys = to_system_path(dir);
    if (sys.empty() || sys.back() != '\\') sys += '\\';
    return sys;
}

int32_t temp_file(std::string_view dir, std::string_view prefix, std::string& name_out) {
    std::string host_dir = dir.empty() ? std::string(".") : to_host_path(dir);
    if (!host_dir.empty() && host_dir[0] != '/') {
        std::vector<char> cwd(4096);
        if (getcwd(cwd.data(), cwd.size()) != nullptr) host_dir = std::string(cwd.data()) + "/" + host_dir;
    }
    while (host_dir.size() > 1 && host_dir.back() == '/') host_dir.pop_back();
    const std::string stem = cp850_to_utf8(prefix);
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const std::string host = host_dir + "/" + stem + unique_suffix() + ".TMP";
        if (fault_hit(IoKind::kCreate, host) != Hit::kNone) return neg(kErrAccessDenied);
        UniqueFd owned(open(host.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0600));
        if (!owned) {
            if (errno == EEXIST) continue;
            return neg(error_for(errno, host));
        }
        const int fd = owned.get();
        struct stat st {};
        (void)fstat(fd, &st);
        Handle h;
        h.fd = fd;
        h.dev = st.st_dev;
        h.ino = st.st_ino;
        h.access = Access::kReadWrite;
        h.share = Share::kReadWrite;
        // Named before the handle is taken: a refused name leaves no handle.
        std::string name;
        try {
            name = to_system_path(host);
        } catch (const std::bad_alloc&) {
            owned.reset();
            unlink(host.c_str());
            return neg(kErrNotEnoughMemory);
        }
        std::lock_guard lock(g_mutex);
        const int32_t handle = add_handle(h, host);
        if (handle < 0) {
            owned.reset();
            unlink(host.c_str());
            return handle;
        }
        owned.release();  // the handle table holds it now
        announce(fd, h.access, h.share);
        name_out = std::move(name);
        return handle;
    }
    return neg(kErrFileExists);
}

void fat_from_time(int64_t utc_seconds, uint16_t& date, uint16_t& time) {
    const time_t t = static_cast<time_t>(utc_seconds);
    struct tm tm {};
    if (localtime_r(&t, &tm) == nullptr || tm.tm_year < 80) {
        date = (1 << 5) | 1;  // 1 January 1980
        time = 0;
        return;
    }
    if (tm.tm_year > 207) {
        date = static_cast<uint16_t>((127 << 9) | (12 << 5) | 31);
        time = static_cast<uint16_t>((23 << 11) | (59 << 5) | 29);
        return;
    }
    date = static_cast<uint16_t>(((tm.tm_year - 80) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
    time = static_cast<uint16_t>((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2));
}

int64_t time_from_fat(uint16_t date, uint16_t time) {
    struct tm tm {};
    tm.tm_year = 80 + (date >> 9);
    tm.tm_mon = ((date >> 5) & 0x0F) - 1;
    tm.tm_mday = date & 0x1F;
    tm.tm_hour = time >> 11;
    tm.tm_min = (time >> 5) & 0x3F;
    tm.tm_sec = (time & 0x1F) * 2;
    tm.tm_isdst = -1;
    return static_cast<int64_t>(mktime(&tm));
}

void files_reset() {
    std::lock_guard lock(g_mutex);
    for (Handle& h : g_handles)
        if (h.fd >= 0) close(h.fd);
    g_handles.clear();
    g_hosts.clear();
}

void io_fail_arm(int64_t nth, IoFault fault, std::string_view name_pattern) {
    std::lock_guard lock(g_fault_mutex);
    g_fault = FaultSwitch{};
    g_fault.nth = nth;
    g_fault.left = nth;
    g_fault.fault = fault;
    g_fault.pattern = std::string(name_pattern);
    g_fault_armed.store(nth > 0, std::memory_order_release);
}

namespace {

// A test run of a whole program arms the switch through its environment:
// VELK_IO_FAULT="N KIND [FOLDER]" (KIND fail, short or kill), with VELK_TEST
// set; VELK_IO_COUNT names a file that receives the number of calls counted
// when the program ends. Only the run time library takes them, not a
// program's own copy of the layer.
std::string g_count_file;

void write_count() {
    int64_t counted = 0;
    {
        std::lock_guard lock(g_fault_mutex);
        counted = g_fault.fired ? g_fault.nth : g_fault.nth - g_fault.left;
    }
    if (const UniqueFile f(std::fopen(g_count_file.c_str(), "w")); f)
        std::fprintf(f.get(), "%lld\n", static_cast<long long>(counted));
}

bool arm_from_environment() {
    const char* test = std::getenv("VELK_TEST");
    const char* spec = std::getenv("VELK_IO_FAULT");
    if (test == nullptr || *test == '\0' || spec == nullptr) return false;
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&arm_from_environment), &info) == 0 || info.dli_fname == nullptr) return false;
    const std::string self = info.dli_fname;
    if (self.size() < 12 || self.compare(self.size() - 12, 12, "_RUNTIME.DLL") != 0) return false;
    long long nth = 0;
    char kind[16] = {};
    char folder[PATH_MAX] = {};
    if (std::sscanf(spec, "%lld %15s %4095s", &nth, kind, folder) < 2 || nth <= 0) return false;
    const std::string k = kind;
    const IoFault fault = k == "kill" ? IoFault::kKill : k == "short" ? IoFault::kShortWrite : IoFault::kFail;
    io_fail_arm(nth, fault);
    std::lock_guard lock(g_fault_mutex);
    g_fault.folder = folder;
    while (g_fault.folder.size() > 1 && g_fault.folder.back() == '/') g_fault.folder.pop_back();
    if (const char* count = std::getenv("VELK_IO_COUNT"); count != nullptr && *count != '\0') {
        g_count_file = count;
        std::atexit(write_count);
    }
    return true;
}

[[maybe_unused]] const bool g_armed_from_environment = arm_from_environment();

}  // namespace

int32_t flush_folder(std::string_view folder) {
    const std::string dir = to_host_path(folder);
    std::vector<std::string> files;
    {
        const UniqueDir d(opendir(dir.c_str()));
        if (!d) return neg(error_for(errno, dir));
        while (const dirent* e = readdir(d.get())) {
            const std::string path = dir + "/" + e->d_name;
            struct stat st {};
            if (lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) files.push_back(path);
        }
    }
    int32_t result = 0;
    for (const std::string& path : files) {
        if (fault_hit(IoKind::kFlush, path) != Hit::kNone) {
            result = neg(kErrIoDevice);
            continue;
        }
        const UniqueFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
        if (!fd) continue;  // gone meanwhile, or not ours to read
        if (fsync(fd.get()) != 0 && errno != EINVAL && result == 0) result = neg(sys_error_from_errno(errno));
    }
    if (const UniqueFd fd(open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)); fd) {
        if (fsync(fd.get()) != 0 && errno != EINVAL && result == 0) result = neg(sys_error_from_errno(errno));
    }
    return result;
}

void remove_partial_copies(std::string_view folder) {
    const std::string dir = to_host_path(folder);
    const UniqueDir d(opendir(dir.c_str()));
    if (!d) return;
    const std::string prefix = kCopyPrefix;
    std::vector<std::string> stale;
    while (const dirent* e = readdir(d.get())) {
        const std::string name = e->d_name;
        if (name.size() <= prefix.size() + 5 || name.compare(0, prefix.size(), prefix) != 0 ||
            name.compare(name.size() - 5, 5, ".part") != 0)
            continue;
        // A copy of a process that still runs is left alone; one without a
        // process number in its name is of an earlier form of the layer.
        const std::string rest = name.substr(prefix.size());
        const size_t dash = rest.find('-');
        const long pid = dash == std::string::npos ? 0 : std::strtol(rest.substr(0, dash).c_str(), nullptr, 10);
        if (pid > 0 && pid != static_cast<long>(getpid()) && (kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH))
            continue;
        stale.push_back(dir + "/" + name);
    }
    for (const std::string& path : stale) (void)unlink(path.c_str());
}

// Counted by the export guards; defined here, as every copy of the layer
// (the launcher's too) has the file switch that asks it.
int32_t g_library_calls = 0;
thread_local int32_t g_alloc_switch_paused = 0;

void io_fail_arm_persistent(int64_t nth, IoFault fault, int64_t budget) {
    std::lock_guard lock(g_fault_mutex);
    g_fault = FaultSwitch{};
    g_fault.nth = nth;
    g_fault.left = nth;
    g_fault.fault = fault;
    g_fault.persistent = true;
    g_fault.budget = budget;
    g_fault.libraries_only = true;
    g_fault_armed.store(nth > 0, std::memory_order_release);
}

void io_fail_arm_walk(int64_t nth, IoFault fault) {
    std::lock_guard lock(g_fault_mutex);
    g_fault = FaultSwitch{};
    g_fault.nth = nth;
    g_fault.left = nth;
    g_fault.fault = fault;
    g_fault.libraries_only = true;
    g_fault_armed.store(nth > 0, std::memory_order_release);
}

void io_count_start() {
    std::lock_guard lock(g_fault_mutex);
    g_fault = FaultSwitch{};
    g_fault.count_only = true;
    g_fault.libraries_only = true;
    g_fault_armed.store(true, std::memory_order_release);
}

void io_count_stop(int64_t& writes, int64_t& reads) {
    std::lock_guard lock(g_fault_mutex);
    writes = g_fault.writes;
    reads = g_fault.reads;
    g_fault_armed.store(false, std::memory_order_release);
    g_fault = FaultSwitch{};
}

int32_t open_file_count() {
    std::lock_guard lock(g_mutex);
    int32_t n = 0;
    for (const Handle& h : g_handles)
        if (h.fd >= 0) ++n;
    return n;
}

void io_fail_disarm() {
    std::lock_guard lock(g_fault_mutex);
    g_fault_armed.store(false, std::memory_order_release);
    g_fault = FaultSwitch{};
}

bool io_fail_fired() {
    std::lock_guard lock(g_fault_mutex);
    return g_fault.fired;
}

}  // namespace plat
