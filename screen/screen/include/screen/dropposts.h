// Dropping posted window messages (see post_window_message in inkey.h).
#pragma once

#include <cstdint>

namespace screen {

// Drops the window messages WM_USER+n posted and not yet returned by
// INKEY: for a change already handled, whose message would otherwise reach
// the next loop that waits. Main thread only.
__attribute__((visibility("default"))) void drop_window_messages(int32_t n);

}  // namespace screen
