// What the modules that change a file in place need beside the safe
// replacing: a backup put back by the roll-back, and small values kept in a
// file of the project from the convert to the commit or roll-back. All of it
// works from the files on disk, so a commit or roll-back that a crash cut
// short can simply be run again.
#pragma once

#include <cstdint>

namespace cvmod {

enum class Restored {
    kNothing,    // no backup: the target stays as it is
    kDone,       // the backup carries the target's name
    kAsideLeft,  // done, but the replaced target under the aside name could not be deleted
    kFailed,     // nothing changed: target and backup stay
};
// Puts `backup` in place of `target` (replace_file with `aside`). Without a
// backup, an aside file left by a roll-back that stopped after the backup
// was in place is renamed back when the target is missing, else deleted.
[[nodiscard]] Restored restore_backup(const char* target, const char* backup, const char* aside);

// Writes `count` bytes as the whole file `name`: written under `temp` and
// renamed into place, so `name` is the old file or the new one, never a
// part. 0 or a negated error of the file service.
[[nodiscard]] int32_t save_bytes(const char* name, const char* temp, const uint8_t* bytes, uint32_t count);
// True when `name` holds exactly `count` bytes; they are read into `bytes`.
[[nodiscard]] bool load_bytes(const char* name, uint8_t* bytes, uint32_t count);

}  // namespace cvmod
