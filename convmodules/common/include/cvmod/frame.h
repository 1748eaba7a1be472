// The frame of a converter module: the dispatch of the converter's actions
// (conv/conv75.h) to the module's steps, and the file moves of a commit or
// roll-back reported with the module's own texts. A module keeps only its
// formats and its own rules.
#pragma once

#include <cstdint>
#include <new>

#include "cvmod/backup.h"
#include "cvmod/replace.h"

namespace cvmod {

// A step of the module; it gets the status the converter reads back.
using Step = void (*)(int16_t& status);
struct Steps {
    Step survey = nullptr;
    Step convert = nullptr;
    Step commit = nullptr;
    Step roll_back = nullptr;
    int16_t unknown = 0;  // the status of an action the frame does not know
    // The commit, the roll-back and actions the frame does not know leave
    // the status as the caller's cell held it (the file index module).
    bool closing_keeps_status = false;
};
// The status of a step whose work memory could not be had (the
// converter's fatal status for the convert).
constexpr int16_t kNoMemory = -3;

// A folder that could not be listed holds files the step has not seen: a
// step may throw this, and it ends with kListingFailed, never as one that
// found no files.
struct ListingFailed {};
constexpr int16_t kListingFailed = -3;

// The file routines answer refused memory with -8 (the file services'
// kRefused, which not every module links), which is neither "no such file"
// nor a size: the step ends as out of work memory.
constexpr int16_t kFilesRefused = -8;
template <typename T>
T file_answer(T r) {
    if (r == kFilesRefused) throw std::bad_alloc();
    return r;
}

// Sets the status to 0 and runs the step of `action`; an action without a
// step does nothing more, one the frame does not know sets `unknown`. With
// `closing_keeps_status` only the survey and the convert set it to 0. A
// step that runs out of work memory answers kNoMemory, one whose folder
// listing failed kListingFailed.
void run(int16_t action, int16_t& status, const Steps& steps);

// A module's texts for a file that could not be moved: `not_restored`
// names the target and the file that should have taken its place (an
// error), `not_deleted` the file that stays behind (a warning).
struct MoveTexts {
    int16_t not_restored;
    int16_t not_deleted;
};

// replace_file, its outcome reported: aside file left -> not_deleted with
// the aside name and a warning; failed -> not_restored with the target and
// the replacement and an error.
[[nodiscard]] Replaced replace_reported(const char* target, const char* replacement, const char* aside,
                                        const MoveTexts& texts);
// restore_backup, reported the same way.
[[nodiscard]] Restored restore_reported(const char* target, const char* backup, const char* aside,
                                        const MoveTexts& texts);
// Deletes `name` when it exists; a file that stays is reported with
// `not_deleted` and a warning. True when no file of that name is left.
[[nodiscard]] bool delete_reported(const char* name, int16_t not_deleted);

}  // namespace cvmod
