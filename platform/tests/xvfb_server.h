// A virtual X server for the x11 tests: started by the test itself on a
// display number nobody uses, ended by its process id (read from the
// server's lock file).
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "platform/display.h"
#include "platform/process.h"

namespace plat_test {

class XvfbServer {
  public:
    ~XvfbServer() { stop(); }

    // Starts a server on the first free number from `first` on and waits for
    // its socket. Returns why it could not (empty when it runs).
    std::string start(int first) {
        for (int n = first + static_cast<int>(getpid() % 400); n < 1000; ++n) {
            if (!claim(n)) continue;
            if (exists(socket_of(n)) || exists(lock_of(n))) {
                release();
                continue;
            }
            number_ = n;
            break;
        }
        if (number_ == 0) return "no free display number";
        name_ = ":" + std::to_string(number_);
        // Without -noreset the server resets when its last client leaves, and
        // drops a client that connects meanwhile (the screen size is asked on
        // a connection of its own, closed before the window's is opened).
        if (plat::process_start({"Xvfb", name_, "-screen", "0", "640x480x24", "-nolisten", "tcp", "-noreset"}, false) !=
            0) {
            number_ = 0;
            release();
            return "Xvfb is not available";
        }
        // Waiting for the server to come up, not a bound on the test's work.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        while (!exists(socket_of(number_)) && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (!exists(socket_of(number_))) return "Xvfb did not start";
        return {};
    }

    void stop() {
        if (number_ == 0) return;
        std::ifstream lock(lock_of(number_));
        long pid = 0;
        if (lock >> pid && pid > 1) ::kill(static_cast<pid_t>(pid), SIGTERM);
        number_ = 0;
        release();
    }

    const std::string& name() const { return name_; }

    // Opens the program's window of the x11 back end on this server.
    int open_window(int width, int height) const {
        plat::WindowSpec spec;
        spec.width = width;
        spec.height = height;
        spec.title = "VELKOR";
        spec.backend = plat::DisplayBackend::kX11;
        spec.x_display = name_;
        return plat::display_open(spec);
    }

  private:
    // Test programs run side by side: between the look for a free number and
    // the server's own lock file another program could take the same number,
    // and its server would be taken for ours. A number is first claimed with
    // a lock on a file of its own, which the system drops when the holder
    // ends, so a crashed test leaves no claim behind.
    bool claim(int n) {
        const std::string path = "/tmp/.velk-xvfb-" + std::to_string(n);
        claim_fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (claim_fd_ < 0) return false;
        if (::flock(claim_fd_, LOCK_EX | LOCK_NB) == 0) return true;
        release();
        return false;
    }
    void release() {
        if (claim_fd_ >= 0) ::close(claim_fd_);
        claim_fd_ = -1;
    }
    static bool exists(const std::string& p) {
        struct stat st {};
        return ::stat(p.c_str(), &st) == 0;
    }
    static std::string socket_of(int n) { return "/tmp/.X11-unix/X" + std::to_string(n); }
    static std::string lock_of(int n) { return "/tmp/.X" + std::to_string(n) + "-lock"; }

    int number_ = 0;
    int claim_fd_ = -1;
    std::string name_;
};

}  // namespace plat_test
