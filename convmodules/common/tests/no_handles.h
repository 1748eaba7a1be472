// The process out of file handles while an object of this class lives:
// every handle it may still open is taken, so a folder listing, an open or
// a create fails as on a system where "too many files are open". The
// process's limit is lowered for the time (and put back), which keeps the
// taking short.
#pragma once

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <vector>

namespace cvmod_test {

class NoFileHandles {
  public:
    NoFileHandles() {
        lowered_ = getrlimit(RLIMIT_NOFILE, &saved_) == 0;
        if (lowered_) {
            rlimit lower = saved_;
            if (lower.rlim_cur > kLimit) lower.rlim_cur = kLimit;
            lowered_ = setrlimit(RLIMIT_NOFILE, &lower) == 0;
        }
        const int first = open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (first < 0) return;
        taken_.push_back(first);
        for (int fd = dup(first); fd >= 0; fd = dup(first)) taken_.push_back(fd);
    }
    ~NoFileHandles() {
        for (const int fd : taken_) close(fd);
        if (lowered_) setrlimit(RLIMIT_NOFILE, &saved_);
    }
    NoFileHandles(const NoFileHandles&) = delete;
    NoFileHandles& operator=(const NoFileHandles&) = delete;
    // Whether the handles ran out (the test means nothing otherwise).
    bool none_left() const { return !taken_.empty() && dup(taken_.front()) < 0; }

  private:
    static constexpr rlim_t kLimit = 256;
    rlimit saved_{};
    bool lowered_ = false;
    std::vector<int> taken_;
};

}  // namespace cvmod_test
