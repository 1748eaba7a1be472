// Creations the registry refused (table full, memory, the kind's own
// refusal) of objects bound to a window. A dialog that is set up piece by
// piece in its window (a mask and its field objects) takes a mark before and
// asks afterwards whether a piece of that window could not be made, also
// when its caller dropped the answer.
#pragma once

#include <cstdint>

namespace screen {

// The mark of "now": refusals from here on count.
__attribute__((visibility("default"))) uint32_t refusal_mark() noexcept;
// True when the creation of an object bound to `window` was refused after
// `mark` (also when too many refusals happened since to tell).
__attribute__((visibility("default"))) bool refused_since(uint32_t mark, int16_t window) noexcept;

}  // namespace screen
