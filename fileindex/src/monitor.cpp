// The folder monitor of the file overview. Both folders are watched before
// the thread starts, so nothing done after the start is missed; the thread
// only waits, notes the change and posts, both under the watch's lock. It
// shares nothing with the main thread but the watch, which the main thread
// touches only to stop it and to take the noted changes (dropping their
// posts under the same lock, so none of them is still on its way), and it
// ends before the watch is freed.
#include <atomic>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include "internal.h"
#include "platform/dirwatch.h"
#include "screen/dropposts.h"
#include "screen/inkey.h"

namespace dindex {
namespace {

std::atomic<ChangePoster> g_poster{nullptr};

void post(int32_t message) {
    const ChangePoster p = g_poster.load();
    if (p != nullptr)
        p(message);
    else
        screen::post_window_message(message);
}

constexpr int32_t kProjectMessage = 2, kSystemMessage = 3;

}  // namespace

void set_change_poster(ChangePoster poster) { g_poster.store(poster); }

struct FolderMonitor::Watch {
    plat::DirWatch folders;
    std::thread thread;
    std::mutex lock;
    int changes = 0;
};

FolderMonitor::FolderMonitor() = default;
FolderMonitor::~FolderMonitor() { stop(); }

bool FolderMonitor::start(const std::string& project, const std::string& system) {
    stop();
    auto w = std::make_unique<Watch>();
    if (w->folders.add(project, plat::WatchKind::kNamesOnly) < 0 ||
        w->folders.add(system, plat::WatchKind::kNamesOnly) < 0)
        return false;
    try {
        w->thread = std::thread([watch = w.get()] {
            // One message per satisfied wait; a stop or a failed wait ends
            // the thread (the overview then goes on without refreshing).
            for (;;) {
                int32_t slot = -1;
                if (watch->folders.wait(-1, &slot) != plat::WatchResult::kChanged) return;
                std::lock_guard<std::mutex> hold(watch->lock);
                watch->changes |= slot == 0 ? kProjectChange : kSystemChange;
                post(slot == 0 ? kProjectMessage : kSystemMessage);
            }
        });
    } catch (const std::system_error&) {
        return false;
    }
    watch_ = std::move(w);
    return true;
}

int FolderMonitor::take_changes() {
    if (!watch_) return 0;
    std::lock_guard<std::mutex> hold(watch_->lock);
    const int taken = watch_->changes;
    watch_->changes = 0;
    if ((taken & kProjectChange) != 0) screen::drop_window_messages(kProjectMessage);
    if ((taken & kSystemChange) != 0) screen::drop_window_messages(kSystemMessage);
    return taken;
}

void FolderMonitor::stop() {
    if (!watch_) return;
    watch_->folders.stop();
    if (watch_->thread.joinable()) watch_->thread.join();
    watch_.reset();
}

}  // namespace dindex
