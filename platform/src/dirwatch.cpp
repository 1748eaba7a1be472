// Folder change notification over inotify, with an eventfd as the stop
// event so that one poll waits for both.
#include "platform/dirwatch.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "platform/files.h"
#include "platform/paths.h"

namespace plat {
namespace {

constexpr uint32_t kEvents = IN_CREATE | IN_DELETE | IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_MOVED_FROM |
                             IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF;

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

int32_t DirWatch::watch(std::string_view folder) {
    if (notify_fd_ < 0 || stop_fd_ < 0) return -kErrTooManyOpenFiles;
    if (watch_id_ >= 0) {
        inotify_rm_watch(notify_fd_, watch_id_);
        watch_id_ = -1;
    }
    const std::string host = to_host_path(folder);
    struct stat st {};
    if (stat(host.c_str(), &st) != 0) return errno == ENOENT ? -kErrPathNotFound : -sys_error_from_errno(errno);
    if (!S_ISDIR(st.st_mode)) return -kErrDirectory;
    const int id = inotify_add_watch(notify_fd_, host.c_str(), kEvents | IN_ONLYDIR);
    if (id < 0) return -sys_error_from_errno(errno);
    watch_id_ = id;
    drain(notify_fd_);
    return 0;
}

WatchResult DirWatch::wait(int32_t timeout_ms) {
    if (notify_fd_ < 0 || stop_fd_ < 0) return WatchResult::kError;
    struct pollfd fds[2] = {{stop_fd_, POLLIN, 0}, {notify_fd_, POLLIN, 0}};
    const nfds_t count = watch_id_ >= 0 ? 2 : 1;
    for (;;) {
        const int n = poll(fds, count, timeout_ms < 0 ? -1 : timeout_ms);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return WatchResult::kError;
        if (n == 0) return WatchResult::kTimeout;
        break;
    }
    if (fds[0].revents & POLLIN) return WatchResult::kStopped;
    // Every change so far counts as one; the caller looks at the folder anew.
    drain(notify_fd_);
    return WatchResult::kChanged;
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
