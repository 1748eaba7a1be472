// The project file module: rewrites the version record of VELK7.PRD and
// completes the project text, coordinate and attribute records. The file is
// changed in place; the survey keeps a copy VELK7.ALT, which the commit
// deletes and the roll-back puts back.
#include "cv_setup/cv_setup.h"

#include <cstring>
#include <string>

#include "conv/conv75.h"
#include "cvmod/frame.h"
#include "cvmod/message.h"
#include "cvmod/report.h"
#include "velk/cnf.h"

namespace {

constexpr int16_t kProject = 2;  // configuration kind of the project file
constexpr int16_t kCloseAll = kProject + 16;

constexpr const char* kFile = "VELK7.PRD";
constexpr const char* kBackup = "VELK7.ALT";
// The converted file while the roll-back puts the backup in its place.
constexpr const char* kAside = "VELK7.RBK";

constexpr int16_t kVersionRecord = 1, kTextRecord = 20010, kCoordRecord = 20020, kAttrRecord = 20050;
constexpr int kVersionLength = 16, kTextLength = 76, kCoordLength = 34, kAttrLength = 6;
constexpr int16_t kOldVersion = 700, kNewVersion = 750;

constexpr int16_t kTxtStart = 11010, kTxtDone = 11013, kTxtCannotOpen = 11053, kTxtWriteError = 11058;
constexpr int16_t kTxtNoText = 11060, kTxtNoCoords = 11062, kTxtNoAttrs = 11064;
constexpr int16_t kTxtNotRestored = 22900, kTxtNotDeleted = 22901;
constexpr cvmod::MoveTexts kMoveTexts = {kTxtNotRestored, kTxtNotDeleted};

struct State {
    int16_t state = 0;  // -1 unreadable or not backed up, 0 version 700, 1 no version record
    uint8_t old_version[kVersionLength] = {};
    // The backup copy failed: whatever lies under the backup name is not
    // this project's file and must never be put back.
    bool backup_bad = false;
};
State g;

using cvmod::say;

void survey(int16_t& status) {
    g = State{};
    const int16_t r = CNF_PLES(int16_t{0}, kFile, static_cast<int32_t>(std::strlen(kFile)), kVersionRecord,
                               g.old_version, int16_t{kVersionLength});
    int16_t version = 0;
    std::memcpy(&version, g.old_version, sizeof version);
    if (r < 0) {
        g.state = -1;
        status = 1;
    } else if (r == 0) {
        g.state = 1;
        status = 1;
    } else if (r >= 2 && version == kOldVersion) {
        g.state = 0;
        status = 1;
    } else {
        return;  // already converted: no backup
    }
    if (g.state == -1) return;
    // The program holds the project file open for writing, which a copy
    // may not share: it is closed for the copy and opened again as it was.
    const bool held = CNFAUF(static_cast<int16_t>(kProject + 4)) > 0;
    if (held) (void)CNFZU(kCloseAll);
    const bool copied = cvmod::copy_file(kFile, kBackup) == 0;
    if (held) (void)CNFAUF(kCloseAll);
    if (!copied) {
        g.state = -1;
        g.backup_bad = true;
        (void)cvmod::delete_file(kBackup);  // a partial copy
    }
}

// Reads a record; a missing one is written with its defaults and reported.
// False when the read failed.
bool complete(int16_t record, int length, const uint8_t* defaults, int16_t warning) {
    uint8_t buf[kTextLength] = {};
    const int16_t r = CNFLES(kProject, record, buf, static_cast<int16_t>(length));
    if (r < 0) return false;
    if (r > 0) return true;
    if (CNFSHR(kProject, record, defaults, static_cast<int16_t>(length)) < 0) return false;
    say(warning);
    cvmod::warning();
    return true;
}

void convert(int16_t& status) {
    say(kTxtStart);
    if (g.state == -1) {
        say(kTxtCannotOpen, {kFile});
        status = -2;
        return;
    }
    status = cvmod::progress(int16_t{1});
    if (status == -1) return;
    status = 0;
    uint8_t rec[kVersionLength] = {};
    const int16_t head[4] = {kNewVersion, 1, 0, 0};
    std::memcpy(rec, head, sizeof head);
    std::memcpy(rec + sizeof head, "7.5\0    ", 8);
    if (CNFSHR(kProject, kVersionRecord, rec, int16_t{kVersionLength}) < 0) {
        say(kTxtWriteError, {kFile});
        status = -2;
        return;
    }
    if (CVSET_RECORDS() == 0) {
        say(kTxtCannotOpen, {kFile});
        status = -2;
        return;
    }
    say(kTxtDone);
}

void commit(int16_t&) { (void)cvmod::delete_reported(kBackup, kTxtNotDeleted); }

// Puts the backup in place of the project file without a moment in which
// neither exists: the converted file is moved aside first and removed only
// once the backup carries the project file's name.
void roll_back(int16_t&) {
    if (g.backup_bad || !cvmod::file_exists(kBackup)) return;
    (void)CNFZU(kCloseAll);
    (void)cvmod::replace_reported(kFile, kBackup, kAside, kMoveTexts);
}

}  // namespace

void CV_SETUP(const int16_t& mode, int16_t& status) { cvmod::run(mode, status, {survey, convert, commit, roll_back}); }

int16_t CVSET_RECORDS() {
    uint8_t text[kTextLength];
    std::memset(text, ' ', sizeof text);
    uint8_t coords[kCoordLength] = {};
    const double box[4] = {0.0, 0.0, 100.0, 100.0};
    std::memcpy(coords, box, sizeof box);
    uint8_t attrs[kAttrLength] = {};
    const int16_t one = 1;
    std::memcpy(attrs + 4, &one, sizeof one);
    const bool ok = complete(kTextRecord, kTextLength, text, kTxtNoText) &&
                    complete(kCoordRecord, kCoordLength, coords, kTxtNoCoords) &&
                    complete(kAttrRecord, kAttrLength, attrs, kTxtNoAttrs);
    return ok ? 1 : 0;
}

namespace cv_setup {

void set_report_hooks(const cvmod::ReportHooks& hooks) { cvmod::report_hooks() = hooks; }

void reset_state() { g = State{}; }

}  // namespace cv_setup
