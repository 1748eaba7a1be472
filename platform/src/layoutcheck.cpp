// The hook that hears of mask and button layouts drawn wrong.
#include "platform/layoutcheck.h"

#include <atomic>

#include "platform/files.h"
#include "platform/memory.h"

namespace plat {
namespace {

std::atomic<LayoutFaultHook> g_hook{nullptr};

}  // namespace

void set_layout_fault_hook(LayoutFaultHook hook) { g_hook.store(hook); }

LayoutFaultHook layout_fault_hook() { return g_hook.load(); }

// A layout drawn after a refused allocation, a full window stack or a failed
// read or write belongs to the failure path (a window that did not open, a
// text not read), which the failure walks judge: it is not checked.
bool layout_check_on() {
    return g_hook.load() != nullptr && !alloc_fail_fired() && !limit_fail_fired() && !io_fail_fired();
}

void layout_fault(const char* what) {
    const LayoutFaultHook hook = g_hook.load();
    if (hook != nullptr) hook(what != nullptr ? what : "");
}

}  // namespace plat
