// Putting one file in place of another for the commits and roll-backs of
// the converter modules, without a moment in which the target's name lacks
// a complete file. Compiled into each module that uses it.
#pragma once

#include <cstdint>

namespace cvmod {

bool file_exists(const char* name);
// 0, or the file service's error code.
[[nodiscard]] int16_t delete_file(const char* name);
// Copies `from` over `to`, never leaving a part of it under `to`: 0, or the
// file service's error code.
[[nodiscard]] int16_t copy_file(const char* from, const char* to);

enum class Replaced {
    kDone,       // the replacement carries the target's name, nothing left over
    kAsideLeft,  // done, but the old target under the aside name could not be deleted
    kFailed,     // nothing changed: the target (when there was one) and the replacement stay
};
// Puts `replacement` in place of `target`: an existing target is renamed to
// `aside`, the replacement to the target, and only then is the aside file
// deleted. When the second rename fails the aside file is renamed back. An
// aside file left by an earlier run is deleted first while the target
// exists; without a target it is the old target and goes at the end.
[[nodiscard]] Replaced replace_file(const char* target, const char* replacement, const char* aside);

}  // namespace cvmod
