// The turnout module: the sorted index PWEICHEN.STB is built anew from the
// turnout file PWEICHEN.MD7 after a backup copy STBKOPIE.STB, and the point
// codes of record 10600 of the project file are rearranged from 21 words to
// 15.
//
// The old data stay until the commit, on disk, so that a commit or
// roll-back cut short by a crash can be run again from the files alone:
// - the 42-byte record 10600 is kept in WEIPKODE.ALT (written whole, then
//   renamed into place) before the 30-byte record replaces it;
// - a turnout file that the turnout library would bring to its current
//   form while opening it is copied to PWEIKOPI.MD7 first;
// - the roll-back puts the backups in place without a moment in which the
//   file's name lacks a complete file.
// Only a 42-byte record 10600 is rearranged: a converted project holds the
// 30 bytes already.
#include "cv_turn/cv_turn.h"

#include <array>
#include <cstring>
#include <string>

#include "block/mdb.h"
#include "cvmod/frame.h"
#include "cvmod/message.h"
#include "cvmod/report.h"
#include "dindex/dindex.h"
#include "velk/cnf.h"
#include "velk/le.h"
#include "velk/ptv.h"
#include "weiche/files.h"
#include "weiche/list.h"

namespace {

constexpr const char* kTurnouts = "PWEICHEN.MD7";
constexpr const char* kTurnoutsBackup = "PWEIKOPI.MD7";
constexpr const char* kTurnoutsAside = "PWEICHEN.RBM";
constexpr const char* kIndex = "PWEICHEN.STB";
constexpr const char* kIndexBackup = "STBKOPIE.STB";
constexpr const char* kIndexAside = "PWEICHEN.RBS";
constexpr const char* kCodesKept = "WEIPKODE.ALT";
constexpr const char* kCodesTemp = "WEIPKODE.NEU";

constexpr int16_t kProject = 1;  // turnout file kind, and project file kind of the configuration
constexpr int16_t kProjectFile = 2;
constexpr int16_t kCodesRecord = 10600;
constexpr int16_t kOldLength = 42, kNewLength = 30;
constexpr int kTurnoutRecord = 168;
constexpr int kDescription = 40;
constexpr char kCurrentTag[4] = {'!', '0', '0', '5'};

constexpr int16_t kTxtIndex = 14010, kTxtCodes = 14011, kTxtIndexDone = 14012, kTxtDescription = 14013;
constexpr int16_t kTxtCodesDone = 14014, kTxtCannotOpen = 14015, kTxtCannotRead = 14016, kTxtCannotWrite = 14017;
constexpr int16_t kTxtNoBackup = 22940, kTxtNotRestored = 22941, kTxtNotDeleted = 22942, kTxtIndexNotWritten = 22943;
constexpr int16_t kTxtTurnoutNotRead = 22944;
constexpr cvmod::MoveTexts kMoveTexts = {kTxtNotRestored, kTxtNotDeleted};

// New word i is old word kFromOld[i].
constexpr std::array<int, kNewLength / 2> kFromOld = {5, 7, 9, 13, 15, 6, 8, 10, 14, 16, 0, 1, 2, 3, 4};

struct State {
    bool opened = false;  // the survey opened the turnout file
    int32_t count = 0;    // turnouts it counted
};
State g;
cv_turn::IndexOpener g_index_opener = nullptr;

void delete_backup(const char* name) { (void)cvmod::delete_reported(name, kTxtNotDeleted); }

// False when the backup could not be put in place (reported as an error).
bool restore(const char* target, const char* backup, const char* aside) {
    return cvmod::restore_reported(target, backup, aside, kMoveTexts) != cvmod::Restored::kFailed;
}

// The stored length of record 10600 (0 when there is none, negative when
// the project file cannot be read).
int16_t codes_length() {
    uint8_t none[1] = {};
    return CNFLES(kProjectFile, kCodesRecord, none, int16_t{0});
}

// ---- Survey.

// The turnout file on disk carries the current tag: opening it changes
// nothing. Read through a read-only opening that never writes the file.
bool turnouts_current() {
    std::string name(kTurnouts);
    const int16_t set = MDB_AUF(int16_t{2}, name.data(), static_cast<int32_t>(name.size()));
    if (set < 1) return false;
    uint8_t header[8] = {};
    int16_t mode = 0, length = 0, flags = 0;
    int32_t record = 1;
    const bool read =
        MDB_LES(mode, set, record, velk::to_addr(header), int16_t{sizeof header}, length, flags) == 0 && length == 8;
    (void)MDB_ZU(int16_t{2}, set);
    return read && std::memcmp(header, kCurrentTag, 4) == 0;
}

// Closes the turnout file the survey opened (saved): 0, or the failed
// status of the closing, which goes to the protocol as an error.
int16_t close_turnouts() {
    if (!g.opened) return 0;
    int16_t st = 0;
    EWZU(kProject, int16_t{0}, st);
    g.opened = false;
    if (st != 0) {
        cvmod::say(kTxtIndexNotWritten, {kTurnouts, st});
        cvmod::error();
    }
    return st;
}

bool turnouts_open() {
    int32_t handle = 0;
    return EW_HDRD(kProject, int16_t{1}, handle) == 0 && handle > 0;
}

void survey(int16_t& status) {
    g = State{};
    status = 1;
    // No turnout file, no turnouts. Opening would make an empty file that
    // only its closing deletes: a run cut short there would leave it in
    // the project.
    if (!turnouts_open() && !cvmod::file_exists(kTurnouts)) {
        if (codes_length() != kOldLength) status = 0;
        return;
    }
    // Opening brings an older file to the current form: the file as it was
    // is copied aside first and stays until the commit.
    bool may_open = true;
    if (!turnouts_open() && cvmod::file_exists(kTurnouts) && !turnouts_current()) {
        if (cvmod::copy_file(kTurnouts, kTurnoutsBackup) != 0) {
            cvmod::say(kTxtNoBackup, {kTurnoutsBackup, kTurnouts});
            cvmod::error();
            may_open = false;
        }
    }
    int16_t st = -1;
    if (may_open) EWAUF(kProject, st);
    if (st == 0) {
        g.opened = true;
        (void)EW_HDRD(kProject, int16_t{2}, g.count);
        if (g.count >= 0) status = static_cast<int16_t>(g.count > 32767 ? 32767 : g.count);
        // No turnouts, but point codes of the old form: work all the same.
        if (status == 0 && codes_length() == kOldLength) status = 1;
    }
    if (status == 0) {
        // Nothing follows the survey: the file is closed and left as it was.
        // One that cannot be closed is a file the module could not survey.
        if (close_turnouts() != 0) status = -2;
        // A copy that cannot be put back stays beside the file, which the
        // library reads in its current form; the error tells the user.
        (void)restore(kTurnouts, kTurnoutsBackup, kTurnoutsAside);
    }
}

// ---- Convert.

// The index built anew from the turnout file. 0, 1 with errors, -1 aborted.
int16_t build_index() {
    if (cvmod::file_exists(kIndex)) {
        if (cvmod::copy_file(kIndex, kIndexBackup) != 0) {
            cvmod::say(kTxtNoBackup, {kIndexBackup, kIndex});
            cvmod::error();
            return 1;
        }
        // An index that stays would be filled a second time.
        if (cvmod::delete_file(kIndex) != 0) {
            cvmod::say(kTxtNotDeleted, {kIndex});
            cvmod::error();
            return 1;
        }
    }
    if (g.count <= 0) return 0;
    cvmod::say(kTxtIndex);
    const int16_t handle = g_index_opener != nullptr ? g_index_opener(int16_t{0}) : WESORT_AUF(int16_t{0});
    if (handle <= 0) {
        cvmod::say(kTxtCannotOpen, {kIndex, handle});
        cvmod::error();
        return 1;
    }
    // The walk reads the turnouts in file order whatever their record numbers.
    uint8_t record[kTurnoutRecord];
    int16_t mode = 1;
    int32_t number = 0;
    int32_t unread = 0;  // the turnout the walk could not read, 0 when all were
    for (int32_t i = 1; i <= g.count; ++i) {
        if (EW_LESP(int16_t{0}, mode, number, record) != 0) {
            unread = i;
            break;
        }
        if (cvmod::progress(1) == -1) {
            (void)WESORT_ZU();
            return -1;
        }
        WSATZ_STB(record);
    }
    char description[kDescription];
    std::memset(description, ' ', sizeof description);
    (void)PTVEIN(kTxtDescription);
    (void)PTVKOP(int16_t{1}, description, kDescription, int16_t{kDescription});
    // The copy ends a shorter text with a zero byte; the description field
    // is padded with blanks, as the file index itself stores it.
    for (char& c : description)
        if (c == '\0') c = ' ';
    std::string name(kIndex);
    // The description only labels the index in the file index (a project
    // without one refuses it); the index is whole without it, and the
    // converter registers the file when it settles the file index.
    (void)INFOTWR(int16_t{0}, name.data(), static_cast<int32_t>(name.size()), description, kDescription);
    if (const int16_t closed = WESORT_ZU(); closed < 0) {
        cvmod::say(kTxtIndexNotWritten, {kIndex, closed});
        cvmod::error();
        return 1;
    }
    // An index that lacks turnouts is never called complete.
    if (unread != 0) {
        cvmod::say(kTxtTurnoutNotRead, {unread, g.count});
        cvmod::error();
        return 1;
    }
    cvmod::say(kTxtIndexDone);
    return 0;
}

// Record 10600 from 42 to 30 bytes. 0 or 1 with errors.
int16_t convert_codes() {
    cvmod::say(kTxtCodes);
    const int16_t length = codes_length();
    // Converted before: the 30 bytes stay as they are.
    if (length == kNewLength) {
        cvmod::say(kTxtCodesDone);
        return 0;
    }
    std::array<uint8_t, kOldLength> old{};
    if (length != kOldLength || CNFLES(kProjectFile, kCodesRecord, old.data(), kOldLength) != kOldLength) {
        cvmod::say(kTxtCannotRead, {kCodesRecord});
        cvmod::error();
        return 1;
    }
    // Kept on disk before the record changes: the roll-back writes it back.
    if (const int32_t kept = cvmod::save_bytes(kCodesKept, kCodesTemp, old.data(), kOldLength); kept != 0) {
        cvmod::say(kTxtNoBackup, {kCodesKept, "VELK7.PRD"});
        cvmod::error();
        return 1;
    }
    std::array<uint8_t, kNewLength> now{};
    for (size_t i = 0; i < kFromOld.size(); ++i)
        std::memcpy(now.data() + 2 * i, old.data() + 2 * static_cast<size_t>(kFromOld[i]), 2);
    if (CNFSHR(kProjectFile, kCodesRecord, now.data(), kNewLength) < 0) {
        cvmod::say(kTxtCannotWrite, {kCodesRecord});
        cvmod::error();
        return 1;
    }
    cvmod::say(kTxtCodesDone);
    return 0;
}

void convert(int16_t& status) {
    const int16_t index = build_index();
    if (index == -1) {
        status = -1;
        return;
    }
    const int16_t codes = convert_codes();
    status = index != 0 || codes != 0 ? int16_t{1} : int16_t{0};
}

// ---- Commit and roll-back, from the files on disk.

void commit(int16_t& status) {
    // The file as it was goes only when the file on disk is the converted
    // one whole: one whose closing failed, or one a commit cut short never
    // closed, is put back from it (the turnout library brings it to the
    // current form when it next opens it).
    // (A file the library deleted on closing held no turnouts.)
    const bool closed = close_turnouts() == 0;
    if (!closed) status = -2;
    if (closed && (!cvmod::file_exists(kTurnoutsBackup) || !cvmod::file_exists(kTurnouts) || turnouts_current()))
        delete_backup(kTurnoutsBackup);
    else if (!restore(kTurnouts, kTurnoutsBackup, kTurnoutsAside))
        status = -2;
    delete_backup(kIndexBackup);
    delete_backup(kCodesKept);
    delete_backup(kCodesTemp);  // left by a convert cut short
}

// False when the kept record could not be written back (reported).
bool restore_codes() {
    if (!cvmod::file_exists(kCodesKept)) return true;
    std::array<uint8_t, kOldLength> old{};
    if (!cvmod::load_bytes(kCodesKept, old.data(), kOldLength)) {
        cvmod::say(kTxtNotRestored, {"VELK7.PRD", kCodesKept});
        cvmod::error();
        return false;
    }
    if (CNFSHR(kProjectFile, kCodesRecord, old.data(), kOldLength) < 0) {
        cvmod::say(kTxtCannotWrite, {kCodesRecord});
        cvmod::error();
        return false;
    }
    delete_backup(kCodesKept);
    return true;
}

// Every failure answers -2: the converter keeps its journal and runs the
// roll-back again, which takes what is left from the files on disk.
void roll_back(int16_t& status) {
    // The file as it was is put back all the same; without a copy the
    // failure is all the protocol can tell.
    bool done = close_turnouts() == 0;
    done = restore(kTurnouts, kTurnoutsBackup, kTurnoutsAside) && done;
    done = restore(kIndex, kIndexBackup, kIndexAside) && done;
    done = restore_codes() && done;
    delete_backup(kCodesTemp);  // left by a convert cut short
    if (!done) status = -2;
}

}  // namespace

void CV_TURN(const int16_t& mode, int16_t& status) { cvmod::run(mode, status, {survey, convert, commit, roll_back}); }

namespace cv_turn {

void set_report_hooks(const cvmod::ReportHooks& hooks) { cvmod::report_hooks() = hooks; }

void set_index_opener(IndexOpener opener) { g_index_opener = opener; }

void reset_state() { g = State{}; }

}  // namespace cv_turn
