// Change notification for folders: a monitor thread waits until an entry of
// a watched folder changes, or until another thread asks it to stop. A
// folder is watched for every change (created, deleted, renamed, written,
// attributes) or for its file names only (files created, deleted or
// renamed; writes and subfolders do not count, nor a "$" file written
// beside its original and renamed over it). Up to two folders share
// one wait, which tells which of them changed.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

// The platform layer is the C++ interface of _RUNTIME.DLL: visible to every library.
#pragma GCC visibility push(default)
namespace plat {

enum class WatchResult { kChanged, kStopped, kTimeout, kError };
enum class WatchKind { kAllChanges, kNamesOnly };

class DirWatch {
  public:
    static constexpr int kMaxFolders = 2;

    DirWatch();
    ~DirWatch();
    DirWatch(const DirWatch&) = delete;
    DirWatch& operator=(const DirWatch&) = delete;

    // Starts watching the folder (system notation) for every change; the
    // folders watched before are dropped. Result 0 or a negated system
    // error code.
    int32_t watch(std::string_view folder);

    // Adds a folder to those watched: its slot (0, 1 in the order added) or
    // a negated system error code. The same folder may be added twice; a
    // change then counts for both slots.
    int32_t add(std::string_view folder, WatchKind kind);

    // Waits for a change, the stop request, or the timeout (milliseconds,
    // -1 without end). Every change of a folder since its last report
    // counts as one; when several folders changed, the lowest slot is
    // reported first and the others stay for the next waits. A stop request
    // comes before any change and stays until reset_stop.
    WatchResult wait(int32_t timeout_ms, int32_t* slot = nullptr);

    // Asks a waiting thread to stop; may be called from any thread.
    void stop();
    void reset_stop();

  private:
    void drop_all();
    bool read_events();

    int notify_fd_ = -1;
    int stop_fd_ = -1;
    std::array<int, kMaxFolders> ids_{-1, -1};
    std::array<bool, kMaxFolders> names_only_{false, false};
    int count_ = 0;
    uint32_t pending_ = 0;        // bit per slot
    uint32_t beside_cookie_ = 0;  // the rename of a "$" file under way
};

}  // namespace plat
#pragma GCC visibility pop
