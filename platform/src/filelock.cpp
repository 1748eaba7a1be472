// Exclusive advisory file locks over open-file-description locks. The lock
// byte lies far past any real data and apart from the share markers of
// files.cpp, so it never blocks reading or writing and never meets a share
// check. Each lock has a descriptor of its own; closing it (or the end of
// the process) ends the lock.
#include "platform/filelock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <mutex>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/paths.h"
#include "owned.h"

namespace plat {
namespace {

constexpr off_t kLockByte = LLONG_MAX - 32;

std::mutex g_mutex;
std::vector<int> g_locks;  // index = id - 1; -1 = free

int32_t neg(int32_t code) { return -code; }

}  // namespace

int32_t file_lock(std::string_view path) {
    const std::string host = to_host_path(path);
    UniqueFd owned(open(host.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY));
    if (!owned) return neg(sys_error_from_errno(errno));
    const int fd = owned.get();
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = kLockByte;
    fl.l_len = 1;
    int rc = fcntl(fd, F_OFD_SETLK, &fl);
    // Without open-file-description locks (an older emulator), a whole-file
    // flock has the same owner and lifetime.
    if (rc != 0 && errno == EINVAL) rc = flock(fd, LOCK_EX | LOCK_NB);
    if (rc != 0) {
        const int err = errno;
        owned.reset();
        return err == EAGAIN || err == EACCES ? neg(kErrLockViolation) : neg(sys_error_from_errno(err));
    }
    std::lock_guard lock(g_mutex);
    for (size_t i = 0; i < g_locks.size(); ++i) {
        if (g_locks[i] < 0) {
            g_locks[i] = owned.release();
            return static_cast<int32_t>(i + 1);
        }
    }
    g_locks.push_back(fd);  // a refusal here closes it with its owner
    owned.release();
    return static_cast<int32_t>(g_locks.size());
}

int32_t file_unlock(int32_t id) {
    int fd = -1;
    {
        std::lock_guard lock(g_mutex);
        if (id < 1 || static_cast<size_t>(id) > g_locks.size() || g_locks[static_cast<size_t>(id - 1)] < 0)
            return neg(kErrInvalidHandle);
        fd = g_locks[static_cast<size_t>(id - 1)];
        g_locks[static_cast<size_t>(id - 1)] = -1;
    }
    close(fd);
    return 0;
}

}  // namespace plat
