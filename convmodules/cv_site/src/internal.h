// Pieces the parts of the site-plan module share: the messages, the
// progress, the reference point, and the read loop over an old record file
// that every record conversion runs.
#pragma once

#include <cstdint>
#include <string>

#include "block/mdb.h"
#include "cvmod/frame.h"
#include "velk/abi.h"

namespace cv_site::detail {

// Message kinds (text, second line, counted as error or warning).
enum Message : int16_t {
    kCannotOpen = 1,       // 13010 + 13066, E
    kCannotClose = 2,      // 13013, E
    kReadFailed = 3,       // 13014, E
    kWriteFailed = 4,      // 13016, E
    kGivenUp = 5,          // 13018
    kCannotCreate = 6,     // 13012, E
    kForeignVersion = 11,  // 13069 + 13066, W
    kCannotDelete = 12,    // 13028, E
    kCannotRename = 13,    // 13029, E
    kNoData = 14,          // 13040, W
    kIncomplete = 15,      // 13020
    kProtected = 16,       // 13011 + 13066, E
    kVersionUnread = 17,   // 13074 + 13066, E
};
void report(int16_t kind, const std::string& file, int32_t number = 0, int32_t value = 0);

// One record passed the read loop: 0 next, -1 the user stops the run.
int16_t progress_record();
// Weight 1 to the progress bar: -1 when the user stops the run.
int16_t progress_step();

// The project's reference point (record 20202).
struct Origin {
    double x = 0.0, y = 0.0;
};
Origin& origin();
// A coordinate relative to the reference point made absolute.
inline double to_site(float relative, double base) {
    return static_cast<double>(static_cast<long double>(relative) + static_cast<long double>(base));
}

// What the conversion of one file gives back.
struct Result {
    int32_t converted = 0;
    int32_t errors = 0;
    int16_t consecutive = 0;
    int16_t status = 0;
};

// What one record's conversion did.
enum class Outcome {
    kWritten,  // counted as converted
    kDamaged,  // a read failure with `value`
    kEnd,      // the file's conversion ends with `value` (reported)
};
// Outcome and value in one word, so that it comes back in a register.
enum class Step : uint32_t {};
constexpr Step step_of(Outcome outcome, int16_t value = 0) {
    return static_cast<Step>(static_cast<uint32_t>(outcome) << 16 | static_cast<uint16_t>(value));
}
constexpr Outcome outcome_of(Step s) { return static_cast<Outcome>(static_cast<uint32_t>(s) >> 16); }
constexpr int16_t value_of(Step s) { return static_cast<int16_t>(static_cast<uint32_t>(s) & 0xFFFF); }

// Reads every record of the old file in ascending number (at most
// `capacity` bytes each) and hands it to `convert(number, data, length,
// flags)`. Read failures are reported and counted; ten in a row end the
// file with status 1.
using RecordConvert = Step (*)(void* context, int32_t number, const uint8_t* data, int32_t length, int16_t flags);
void read_loop(const char* old_name, int16_t old_handle, int32_t capacity, RecordConvert convert, void* context,
               Result& result);

// The status of work memory that cannot be had: the run cannot go on.
constexpr int16_t kNoMemory = cvmod::kNoMemory;

// The status a writer's failure ends a file with: never one that the
// module reads as a user stop (-1) or a broken run (-3).
inline int16_t write_status(int16_t status) { return status == -1 || status == -3 ? int16_t{-256} : status; }

// The record conversions of each data type.
void convert_lines(const char* old_name, int16_t new_handle, int16_t old_handle, Result& r);
void convert_hatching(const char* old_name, int16_t new_handle, int16_t old_handle, Result& r);
void convert_groups(const char* old_name, int16_t new_handle, int16_t old_handle, Result& r);
void convert_trees(const char* old_name, int16_t new_handle, int16_t old_handle, Result& r);
void convert_symbols(const char* old_name, int16_t new_handle, int16_t old_handle, Result& r);
void convert_texts(const char* old_name, int16_t new_handle, int16_t old_handle, Result& r);
void convert_triangles(const char* old_name, int16_t new_handle, int16_t old_handle, Result& r);
void convert_contours(const char* old_name, int16_t new_handle, int16_t old_handle, Result& r);

// The 16-bit record -1 of an open record file: 7000 when it is missing,
// else the read status when negative.
[[nodiscard]] int16_t file_version(int16_t handle);

// The commit's switch: `replacement` takes the place of `target` (the old
// file goes under `aside` meanwhile). 0, or -2 when it could not be done
// (reported). Its texts name one file and the file service's code, and an
// old file left aside counts as an error, unlike the frame's reported replace.
[[nodiscard]] int16_t put_in_place(const std::string& target, const std::string& replacement, const std::string& aside);
// Deletes a file when it exists: 0, or -2 when it stays (reported).
[[nodiscard]] int16_t remove_file(const std::string& name);

// The group table (mode 0 survey: its work 0 or 1, or 1 / a negative
// status; 1 convert, 3 commit, 4 roll back: a status).
struct GroupTable {
    int16_t work = 0;
    int32_t records = -1;  // of the old table; -1 not known (a commit without the run's state)
};
[[nodiscard]] int16_t group_table(int16_t mode, GroupTable& table);
// The settings records 10000 and 10001: 0, -1 not in the old form, -2 not
// converted. The old records are kept in a file of the project until
// `settings_done`: the commit deletes it, the roll-back writes them back
// first. 0, or -2 (reported).
[[nodiscard]] int16_t settings_records();
[[nodiscard]] int16_t settings_done(bool commit);

}  // namespace cv_site::detail
