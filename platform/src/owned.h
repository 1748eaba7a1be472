// Owners of the C handles the platform layer holds: each releases its handle
// on every way out of the scope that holds it, a thrown refusal included, so
// no descriptor, folder stream or FILE outlives a call that failed half way.
#pragma once

#include <dirent.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>

namespace plat {

// A file descriptor; -1 holds none.
class UniqueFd {
  public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) noexcept : fd_(fd) {}
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    UniqueFd(UniqueFd&& o) noexcept : fd_(o.release()) {}
    UniqueFd& operator=(UniqueFd&& o) noexcept {
        if (this != &o) reset(o.release());
        return *this;
    }
    ~UniqueFd() { reset(); }

    int get() const noexcept { return fd_; }
    explicit operator bool() const noexcept { return fd_ >= 0; }
    // Hands the descriptor to a new owner (a handle table, a lock list).
    int release() noexcept {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    void reset(int fd = -1) noexcept {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }
    // Closes now and answers close's own result (0, or -1 with errno set):
    // a write's last error may only show here.
    int close() noexcept {
        const int fd = release();
        return fd >= 0 ? ::close(fd) : 0;
    }

  private:
    int fd_ = -1;
};

// A folder stream of opendir.
class UniqueDir {
  public:
    explicit UniqueDir(DIR* d) noexcept : d_(d) {}
    UniqueDir(const UniqueDir&) = delete;
    UniqueDir& operator=(const UniqueDir&) = delete;
    ~UniqueDir() {
        if (d_ != nullptr) closedir(d_);
    }
    DIR* get() const noexcept { return d_; }
    explicit operator bool() const noexcept { return d_ != nullptr; }

  private:
    DIR* d_;
};

// A stdio stream.
class UniqueFile {
  public:
    explicit UniqueFile(std::FILE* f) noexcept : f_(f) {}
    UniqueFile(const UniqueFile&) = delete;
    UniqueFile& operator=(const UniqueFile&) = delete;
    ~UniqueFile() {
        if (f_ != nullptr) std::fclose(f_);
    }
    std::FILE* get() const noexcept { return f_; }
    explicit operator bool() const noexcept { return f_ != nullptr; }
    // Closes now and answers fclose's result: buffered bytes are written here.
    int close() noexcept {
        std::FILE* f = f_;
        f_ = nullptr;
        return f != nullptr ? std::fclose(f) : 0;
    }

  private:
    std::FILE* f_;
};

// A mapping of mmap; MAP_FAILED or null holds none.
class UniqueMapping {
  public:
    UniqueMapping(void* p, size_t size) noexcept : p_(p == MAP_FAILED ? nullptr : p), size_(size) {}
    UniqueMapping(const UniqueMapping&) = delete;
    UniqueMapping& operator=(const UniqueMapping&) = delete;
    ~UniqueMapping() {
        if (p_ != nullptr) munmap(p_, size_);
    }
    void* get() const noexcept { return p_; }
    explicit operator bool() const noexcept { return p_ != nullptr; }
    // Kept for good: the caller's record now owns it.
    void* release() noexcept {
        void* p = p_;
        p_ = nullptr;
        return p;
    }

  private:
    void* p_;
    size_t size_;
};

}  // namespace plat
