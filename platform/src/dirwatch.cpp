// Folder change notification over inotify, with an eventfd as the stop
// event so that one poll waits for both. Events are sorted into a pending
// bit per watched folder; a wait reports one folder and clears its bit.
#include "platform/dirwatch.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "platform/files.h"
#include "platform/paths.h"

namespace plat {
namespace {

constexpr uint32_t kAllEvents = IN_CREATE | IN_DELETE | IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_MOVED_FROM |
                                IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF;
constexpr uint32_t kNameEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;

void drain(int fd) {
    alignas(struct inotify_event) char buf[4096];
    while (read(fd, buf, sizeof buf) > 0) {}
}

}  // namespace

DirWatch::DirWatch()
    : notify_fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)), stop_fd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

DirWatch::~DirWatch() {
    if (notify_fd_ >= 0) close(notify_fd_);
    if (stop_fd_ >= 0) close(stop_fd_);
}

void DirWatch::drop_all() {
    for (int i = 0; i < count_; ++i)
        if (ids_[i] >= 0) inotify_rm_watch(notify_fd_, ids_[i]);
    ids_.fill(-1);
    count_ = 0;
    pending_ = 0;
}

int32_t DirWatch::watch(std::string_view folder) {
    if (notify_fd_ < 0 || stop_fd_ < 0) return -kErrTooManyOpenFiles;
    drop_all();
    const int32_t slot = add(folder, WatchKind::kAllChanges);
    drain(notify_fd_);
    return slot < 0 ? slot : 0;
}

int32_t DirWatch::add(std::string_view folder, WatchKind kind) {
    if (notify_fd_ < 0 || stop_fd_ < 0) return -kErrTooManyOpenFiles;
    if (count_ >= kMaxFolders) return -kErrTooManyOpenFiles;
    const std::string host = to_host_path(folder);
    struct stat st {};
    if (stat(host.c_str(), &st) != 0) return errno == ENOENT ? -kErrPathNotFound : -sys_error_from_errno(errno);
    if (!S_ISDIR(st.st_mode)) return -kErrDirectory;
    // The same folder twice gives the same watch: its events are sorted
    // by what each slot asked for.
    const uint32_t events = kind == WatchKind::kNamesOnly ? kNameEvents : kAllEvents;
    const int id = inotify_add_watch(notify_fd_, host.c_str(), events | IN_ONLYDIR | IN_MASK_ADD);
    if (id < 0) return -sys_error_from_errno(errno);
    ids_[count_] = id;
    names_only_[count_] = kind == WatchKind::kNamesOnly;
    return count_++;
}

// Takes every queued event into the pending bits; false when reading failed.
bool DirWatch::read_events() {
    alignas(struct inotify_event) char buf[4096];
    for (;;) {
        const ssize_t n = read(notify_fd_, buf, sizeof buf);
        if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
        if (n == 0) return true;
        for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= n;) {
            inotify_event ev;
            std::memcpy(&ev, buf + at, sizeof ev);
            at += static_cast<ssize_t>(sizeof ev + ev.len);
            if ((ev.mask & IN_Q_OVERFLOW) != 0) {
                pending_ |= (1u << count_) - 1;  // events were lost: every folder counts as changed
                continue;
            }
            bool name_change = (ev.mask & kNameEvents) != 0 && (ev.mask & IN_ISDIR) == 0;
            // A file written beside its original under a "$" name and then
            // renamed over it (the configuration records) changes its
            // content, not the folder's names: neither counts as a name.
            const char* name = ev.len > 0 ? buf + at - ev.len : "";
            if (name_change && name[0] == '$') {
                if ((ev.mask & IN_MOVED_FROM) != 0) beside_cookie_ = ev.cookie;
                name_change = false;
            } else if (name_change && (ev.mask & IN_MOVED_TO) != 0 && ev.cookie != 0 && ev.cookie == beside_cookie_) {
                beside_cookie_ = 0;
                name_change = false;
            }
            for (int i = 0; i < count_; ++i) {
                if (ids_[i] != ev.wd) continue;
                if (names_only_[i] ? name_change : (ev.mask & kAllEvents) != 0) pending_ |= 1u << i;
            }
        }
    }
}

WatchResult DirWatch::wait(int32_t timeout_ms, int32_t* slot) {
    if (notify_fd_ < 0 || stop_fd_ < 0) return WatchResult::kError;
    for (;;) {
        struct pollfd fds[2] = {{stop_fd_, POLLIN, 0}, {notify_fd_, POLLIN, 0}};
        const nfds_t count = count_ > 0 ? 2 : 1;
        const int n = poll(fds, count, pending_ != 0 ? 0 : (timeout_ms < 0 ? -1 : timeout_ms));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return WatchResult::kError;
        if (fds[0].revents & POLLIN) return WatchResult::kStopped;
        if (count > 1 && (fds[1].revents & POLLIN) != 0 && !read_events()) return WatchResult::kError;
        if (pending_ != 0) {
            int i = 0;
            while ((pending_ & (1u << i)) == 0) ++i;
            pending_ &= ~(1u << i);
            if (slot != nullptr) *slot = i;
            return WatchResult::kChanged;
        }
        // Events of no interest (a write to a folder watched for names) wake
        // the poll without a change: wait on, the time counted anew.
        if (n == 0) return WatchResult::kTimeout;
    }
}

void DirWatch::stop() {
    const uint64_t one = 1;
    if (stop_fd_ >= 0) (void)!write(stop_fd_, &one, sizeof one);
}

void DirWatch::reset_stop() {
    uint64_t value = 0;
    if (stop_fd_ >= 0) (void)!read(stop_fd_, &value, sizeof value);
}

}  // namespace plat
