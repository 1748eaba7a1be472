// The file index module: group entries of the file information database
// become the entries of their alignments. The database is changed in place;
// the survey keeps a copy DATINFO7.CPY of the file as it found it before the
// database is opened, which the commit deletes and the roll-back puts back.
#include "cv_index/cv_index.h"

#include <cstring>
#include <string>

#include "block/stb.h"
#include "conv/conv75.h"
#include "cvmod/frame.h"
#include "cvmod/message.h"
#include "cvmod/report.h"
#include "dindex/dindex.h"

namespace {

constexpr const char* kFile = "DATINFO7.DIS";
constexpr const char* kBackup = "DATINFO7.CPY";
// The converted database while the roll-back puts the backup in its place.
constexpr const char* kAside = "DATINFO7.RBK";

constexpr int16_t kEntrySize = 16;
constexpr int16_t kStbCountKey = 7;  // STB_INFO: number of entries
constexpr int kFlagWord = 12;        // in the information record, after the name
constexpr int16_t kMovedFlag = 8;
constexpr int16_t kGroupBase = 1000;

constexpr int16_t kTxtConverted = 18520, kTxtExists = 18530, kTxtInternal = 18540;
constexpr int16_t kTxtNoBackup = 22910, kTxtNotRestored = 22911, kTxtNotDeleted = 22912;
constexpr cvmod::MoveTexts kMoveTexts = {kTxtNotRestored, kTxtNotDeleted};

struct State {
    bool opened = false;     // the survey opened the database itself
    bool backed_up = false;  // the backup holds the file as the survey found it
};
State g;

using cvmod::say;

void internal_error(int16_t& status) {
    say(kTxtInternal);
    cvmod::error();
    status = -3;
}

// The handle of the sorted name index, opening the database when nobody
// has; 0 (reported) when there is none.
int16_t name_index(bool remember, int16_t& status) {
    int16_t h = DIS_LHAND(int16_t{-1});
    if (h <= 0) {
        if (INFOAUF(int16_t{0}) == 1 && remember) g.opened = true;
        h = DIS_LHAND(int16_t{-1});
    }
    if (h <= 0) {
        internal_error(status);
        return 0;
    }
    return h;
}

// The alignment number of entry i of the index, -1 when it is none.
int16_t entry_number(int16_t h, int16_t i) {
    char entry[kEntrySize] = {};
    if (STB_LES(h, i, velk::to_addr(entry)) < 0) return -1;
    return DIS_AXEAUS(entry, dindex::kKeySize);
}

int16_t count_groups(int16_t h) {
    const int16_t n = STB_INFO(h, kStbCountKey);
    int16_t groups = 0;
    for (int32_t i = 1; i <= n; ++i)
        if (entry_number(h, i) > kGroupBase) ++groups;
    return groups;
}

// Puts the backup in place of the database; reported when it fails.
void restore_backup() { (void)cvmod::replace_reported(kFile, kBackup, kAside, kMoveTexts); }

// Opening and closing the database rewrites its header and saved name
// index, so its untouched bytes are copied before it is opened; a survey
// that finds nothing to convert puts them back.
void survey(int16_t& status) {
    g = State{};
    // A copy put back half way by a run that ended: the database is under
    // the aside name or the backup's, never made anew from the folder.
    if (!cvmod::file_exists(kFile) && (cvmod::file_exists(kBackup) || cvmod::file_exists(kAside)))
        (void)cvmod::restore_reported(kFile, kBackup, kAside, kMoveTexts);
    if (DIS_LHAND(int16_t{-1}) <= 0 && cvmod::file_exists(kFile)) {
        g.backed_up = cvmod::copy_file(kFile, kBackup) == 0;
        if (!g.backed_up) (void)cvmod::delete_file(kBackup);  // a partial copy
    }
    const int16_t h = name_index(true, status);
    if (h > 0) status = count_groups(h);
    if (status > 0) return;
    if (g.opened) (void)INFOZU(int16_t{0});
    g.opened = false;
    // The database stands whole when the untouched bytes cannot go back:
    // only its header was rewritten. A backup left would be taken for a
    // file of the project.
    if (g.backed_up && cvmod::replace_file(kFile, kBackup, kAside) != cvmod::Replaced::kDone &&
        cvmod::file_exists(kFile)) {
        (void)cvmod::delete_file(kBackup);
        (void)cvmod::delete_file(kAside);
    }
    g.backed_up = false;
}

// Moves or drops one group entry; false on a failure of the database.
bool convert_entry(int16_t h, int16_t v) {
    const int16_t w = static_cast<int16_t>(v - kGroupBase);
    char key[dindex::kKeySize];
    std::memset(key, ' ', sizeof key);
    if (DIS_AXEEIN(w, key, dindex::kKeySize) != 0) return false;
    if (STB_SUCH(h, velk::to_addr(key)) <= 0) {
        uint8_t rec[dindex::kRecordSize] = {};
        if (INFORD(int16_t{2}, "", 0, v, rec) != 0) return false;
        std::memcpy(rec + kFlagWord, &kMovedFlag, sizeof kMovedFlag);
        if (INFOWR(int16_t{0}, "", 0, w, rec) < 0) return false;
        if (INFODEL(v, "", 0) != 0) return false;
        say(kTxtConverted, {v, w});
    } else {
        if (INFODEL(v, "", 0) != 0) return false;
        say(kTxtExists, {v, w});
        cvmod::warning();
    }
    return true;
}

void convert(int16_t& status) {
    if (name_index(false, status) <= 0) return;
    bool copied = g.backed_up;
    if (!copied) {
        // Open before the survey (or its copy failed): the database is
        // closed for the copy, so that no open file is copied.
        (void)INFOZU(int16_t{0});
        copied = cvmod::copy_file(kFile, kBackup) == 0;
        if (!copied) (void)cvmod::delete_file(kBackup);  // a partial copy
        if (INFOAUF(int16_t{0}) < 0) return internal_error(status);
    }
    if (!copied) {
        // Without a backup nothing may change.
        cvmod::say(kTxtNoBackup, {kBackup});
        cvmod::error();
        status = -3;
        return;
    }
    // Every pass removes one group entry, so the passes are bounded by the
    // entries there were.
    int16_t h = DIS_LHAND(int16_t{-1});
    const int16_t passes = h > 0 ? STB_INFO(h, kStbCountKey) : 0;
    for (int32_t pass = 0; pass <= passes; ++pass) {
        h = DIS_LHAND(int16_t{-1});
        const int16_t n = h > 0 ? STB_INFO(h, kStbCountKey) : 0;
        if (n < 1) return internal_error(status);
        int16_t v = -1;
        for (int32_t i = 1; i <= n && v < 0; ++i) {
            const int16_t number = entry_number(h, i);
            if (number > kGroupBase) v = number;
        }
        if (v < 0) {
            status = 0;
            return;
        }
        if (!convert_entry(h, v)) return internal_error(status);
    }
    internal_error(status);
}

void commit(int16_t&) {
    (void)cvmod::delete_reported(kBackup, kTxtNotDeleted);
    if (g.opened) (void)INFOZU(int16_t{0});
    g.opened = false;
    g.backed_up = false;
}

// Puts the backup in place of the database without a moment in which
// neither exists: the converted file is moved aside first and removed only
// once the backup carries the database's name.
void roll_back(int16_t&) {
    // The database must not stay open over a file put back under it.
    if (g.opened || (cvmod::file_exists(kBackup) && DIS_LHAND(int16_t{-1}) > 0)) (void)INFOZU(int16_t{0});
    g.opened = false;
    g.backed_up = false;
    if (!cvmod::file_exists(kBackup)) return;
    restore_backup();
}

}  // namespace

// The commit, the roll-back and unknown modes leave the status as it was.
void CV_INDEX(const int16_t& mode, int16_t& status) {
    cvmod::run(mode, status, {survey, convert, commit, roll_back, int16_t{0}, true});
}

namespace cv_index {

void set_report_hooks(const cvmod::ReportHooks& hooks) { cvmod::report_hooks() = hooks; }

void reset_state() { g = State{}; }

}  // namespace cv_index
