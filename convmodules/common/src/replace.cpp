// Putting one file in place of another: rename aside, rename into place,
// delete the aside file. Names go to the platform layer as given, so a file
// moved into place keeps the name its module uses (an existing file is found
// whatever the case of its name).
#include "cvmod/replace.h"

#include "platform/files.h"

namespace cvmod {

namespace {

int16_t rename_file(const char* from, const char* to) {
    return static_cast<int16_t>(plat::file_rename(from, to, false));
}

}  // namespace

bool file_exists(const char* name) {
    plat::FileInfo info;
    return plat::file_info(name, info) == 0;
}

int16_t delete_file(const char* name) { return static_cast<int16_t>(plat::file_delete(name)); }

int16_t copy_file(const char* from, const char* to) { return static_cast<int16_t>(plat::file_copy(from, to, true)); }

Replaced replace_file(const char* target, const char* replacement, const char* aside) {
    const bool had_target = file_exists(target);
    if (had_target && file_exists(aside) && delete_file(aside) != 0) return Replaced::kFailed;
    if (had_target && rename_file(target, aside) != 0) return Replaced::kFailed;
    if (rename_file(replacement, target) != 0) {
        if (had_target) (void)rename_file(aside, target);
        return Replaced::kFailed;
    }
    if (file_exists(aside) && delete_file(aside) != 0) return Replaced::kAsideLeft;
    return Replaced::kDone;
}

}  // namespace cvmod
