// Change notification for one folder: a monitor thread waits until an entry
// of the folder is created, deleted, renamed, written or changes its
// attributes, or until another thread asks it to stop.
#pragma once

#include <cstdint>
#include <string_view>

// The platform layer is the C++ interface of _RUNTIME.DLL: visible to every library.
#pragma GCC visibility push(default)
namespace plat {

enum class WatchResult { kChanged, kStopped, kTimeout, kError };

class DirWatch {
  public:
    DirWatch();
    ~DirWatch();
    DirWatch(const DirWatch&) = delete;
    DirWatch& operator=(const DirWatch&) = delete;

    // Starts watching the folder (system notation); a folder watched before
    // is dropped. Result 0 or a negated system error code.
    int32_t watch(std::string_view folder);

    // Waits for a change (every change that happened since the last wait
    // counts as one), the stop request, or the timeout (milliseconds, -1
    // without end). A stop request stays until reset_stop.
    WatchResult wait(int32_t timeout_ms);

    // Asks a waiting thread to stop; may be called from any thread.
    void stop();
    void reset_stop();

  private:
    int notify_fd_ = -1;
    int stop_fd_ = -1;
    int watch_id_ = -1;
};

}  // namespace plat
#pragma GCC visibility pop
