// The test switches' own bookkeeping, kept out of the allocation switch.
#pragma once

#include <cstdint>

namespace plat {

// While one stands, the allocation switch neither counts nor refuses: what
// the file switch allocates to match a name is no allocation of the code
// under test. Defined with the file layer, which every copy of the layer has.
extern thread_local int32_t g_alloc_switch_paused;

class AllocSwitchPause {
  public:
    AllocSwitchPause() { ++g_alloc_switch_paused; }
    ~AllocSwitchPause() { --g_alloc_switch_paused; }
    AllocSwitchPause(const AllocSwitchPause&) = delete;
    AllocSwitchPause& operator=(const AllocSwitchPause&) = delete;
};

}  // namespace plat
