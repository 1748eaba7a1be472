// A folder that takes no new files while its files may be written (a
// shared set-up: folder 0555, files writable). Where permission bits do not
// hold (tests run as root), the failure switch refuses the next create as
// such a folder would: `arm` before each write that must meet it.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <utility>

#include "platform/files.h"

namespace plat_test {

class NoNewFiles {
  public:
    explicit NoNewFiles(std::string folder) : folder_(std::move(folder)) {
        struct stat st {};
        if (stat(folder_.c_str(), &st) == 0) mode_ = st.st_mode & 07777;
        (void)chmod(folder_.c_str(), 0555);
        const std::string probe = folder_ + "/probe.$$$";
        if (FILE* f = std::fopen(probe.c_str(), "w"); f != nullptr) {
            std::fclose(f);
            (void)unlink(probe.c_str());
            by_switch_ = true;
        }
    }
    ~NoNewFiles() {
        plat::io_fail_disarm();
        (void)chmod(folder_.c_str(), mode_);
    }
    NoNewFiles(const NoNewFiles&) = delete;
    NoNewFiles& operator=(const NoNewFiles&) = delete;

    // Before a write: the next create is refused (the folder's own
    // permissions refuse every one where they hold).
    void arm() const {
        if (by_switch_) plat::io_fail_arm(1, plat::IoFault::kCreate);
    }
    // After it: a create was refused (always true where the permissions hold).
    bool refused() const { return !by_switch_ || plat::io_fail_fired(); }

  private:
    std::string folder_;
    mode_t mode_ = 0755;
    bool by_switch_ = false;
};

}  // namespace plat_test
