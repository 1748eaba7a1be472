// Backups put back and small values kept on disk (cvmod/backup.h).
#include "cvmod/backup.h"

#include "cvmod/replace.h"
#include "platform/files.h"

namespace cvmod {

// The backup is tested first because its presence means the roll-back has not finished;
// replace_file renames it away, so a repeated call falls through to the aside checks below.
Restored restore_backup(const char* target, const char* backup, const char* aside) {
    if (file_exists(backup)) {
        switch (replace_file(target, backup, aside)) {
            case Replaced::kDone: return Restored::kDone;
            case Replaced::kAsideLeft: return Restored::kAsideLeft;
            case Replaced::kFailed: return Restored::kFailed;
        }
    }
    if (!file_exists(aside)) return Restored::kNothing;
    if (!file_exists(target)) return plat::file_rename(aside, target, false) == 0 ? Restored::kDone : Restored::kFailed;
    // Target and aside both exist, so the backup already took its place and only the leftover
    // needs deleting.
    return delete_file(aside) == 0 ? Restored::kDone : Restored::kAsideLeft;
}

int32_t save_bytes(const char* name, const char* temp, const uint8_t* bytes, uint32_t count) {
    plat::OpenSpec spec;
    spec.access = plat::Access::kWrite;
    spec.share = plat::Share::kNone;
    spec.disposition = plat::Disposition::kCreateAlways;
    const int32_t h = plat::file_open(temp, spec);
    if (h < 0) return h;
    const int64_t written = plat::file_write(h, bytes, count);
    // A short write counts as a full disk: 8 of 12 bytes gives -kErrDiskFull. The flush comes
    // before the rename, so `name` never refers to unflushed data.
    int32_t result = written == static_cast<int64_t>(count)
                         ? plat::file_flush(h)
                         : (written < 0 ? static_cast<int32_t>(written) : -plat::kErrDiskFull);
    const int32_t closed = plat::file_close(h);
    // The first error wins; a failed close still prevents the replacement.
    if (result == 0) result = closed;
    if (result == 0) result = plat::file_replace(temp, name);
    if (result != 0) (void)plat::file_delete(temp);
    return result;
}

bool load_bytes(const char* name, uint8_t* bytes, uint32_t count) {
    plat::FileInfo info;
    // Without the size test, a 12-byte file would pass for a count of 8, since the read stops
    // there.
    if (plat::file_info(name, info) != 0 || info.size != count) return false;
    plat::OpenSpec spec;
    const int32_t h = plat::file_open(name, spec);
    if (h < 0) return false;
    const int64_t got = plat::file_read(h, bytes, count);
    (void)plat::file_close(h);
    // After a short read `bytes` may be partly overwritten, so callers must ignore it on false.
    return got == static_cast<int64_t>(count);
}

}  // namespace cvmod
