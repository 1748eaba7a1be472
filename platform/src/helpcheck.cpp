// The hook that hears of help requests the help window could not show.
#include "platform/helpcheck.h"

#include <atomic>

namespace plat {
namespace {

std::atomic<HelpMissHook> g_hook{nullptr};

}  // namespace

void set_help_miss_hook(HelpMissHook hook) { g_hook.store(hook); }

bool help_check_on() { return g_hook.load() != nullptr; }

void help_miss(int32_t text, int32_t page, const char* why) {
    const HelpMissHook hook = g_hook.load();
    if (hook != nullptr) hook(text, page, why != nullptr ? why : "");
}

}  // namespace plat
