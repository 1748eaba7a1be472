// The folder monitor of the file overview. Both folders are watched before
// the thread starts, so nothing done after the start is missed; the thread
// only waits and posts. It shares nothing with the main thread but the
// watch, which the main thread touches only to stop it, and it ends
// before the watch is freed.
#include <atomic>
#include <string>
#include <system_error>
#include <thread>

#include "internal.h"
#include "platform/dirwatch.h"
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
        w->thread = std::thread([folders = &w->folders] {
            // One message per satisfied wait; a stop or a failed wait ends
            // the thread (the overview then goes on without refreshing).
            for (;;) {
                int32_t slot = -1;
                if (folders->wait(-1, &slot) != plat::WatchResult::kChanged) return;
                post(slot == 0 ? kProjectMessage : kSystemMessage);
            }
        });
    } catch (const std::system_error&) {
        return false;
    }
    watch_ = std::move(w);
    return true;
}

void FolderMonitor::stop() {
    if (!watch_) return;
    watch_->folders.stop();
    if (watch_->thread.joinable()) watch_->thread.join();
    watch_.reset();
}

}  // namespace dindex
