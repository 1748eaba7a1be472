// The table of representation groups DSTGRP.STB, written anew as
// DSTGRP.S75 with the 7.5 appendix and a ninth table name per group, and
// the site-plan settings records 10000 and 10001 of the project file,
// changed in place once they are known to be in the 7.0 form.
#include <cstring>
#include <string>
#include <vector>

#include "block/stb.h"
#include "cvmod/backup.h"
#include "cvmod/message.h"
#include "cvmod/replace.h"
#include "cvmod/report.h"
#include "filesys/project.h"
#include "internal.h"
#include "platform/files.h"
#include "velk/cnf.h"
#include "velk/le.h"

namespace cv_site::detail {
namespace {

constexpr const char* kOld = "DSTGRP.STB";
constexpr const char* kNew = "DSTGRP.S75";
constexpr const char* kAside = "DSTGRP.ALT";
constexpr int16_t kOldRecord = 260, kNewRecord = 290, kKeyType = 2, kKeyLength = 8, kAppendix = 2;
constexpr int16_t kInfoCount = 7, kInfoAppendix = 8;
constexpr int16_t kTxtGroups = 13065;

constexpr int16_t kProjectFile = 2;
constexpr int16_t kSettings = 10000, kOldSettings = 438, kNewSettings = 459;
constexpr int16_t kPaths = 10001, kOldPaths = 88, kNewPaths = 52;
// The old settings records, kept until the commit so that the roll-back
// can write them back: record 10000, the length of 10001 (0 when it is not
// converted), record 10001.
constexpr const char* kKept = "LSDPRD.ALT";
constexpr const char* kKeptTemp = "LSDPRD.NEU";
constexpr uint32_t kKeptBytes = kOldSettings + 2 + kOldPaths;

int16_t open_table(const char* name) { return STB_AUF(int16_t{1}, name, static_cast<int32_t>(std::strlen(name))); }

int16_t survey(GroupTable& t) {
    plat::FileInfo info;
    if (plat::file_info(kOld, info) != 0 || (info.attributes & plat::kAttrDirectory) != 0 || info.size == 0) return 0;
    if ((info.attributes & (plat::kAttrReadOnly | plat::kAttrHidden | plat::kAttrSystem)) != 0) {
        report(kProtected, kOld);
        return 1;
    }
    const int16_t h = open_table(kOld);
    if (h <= 0) {
        report(kCannotOpen, kOld, 0, h);
        return 1;
    }
    t.work = STB_INFO(h, kInfoAppendix) == 0 ? int16_t{1} : int16_t{0};
    const int16_t closed = STB_ZU(int16_t{0}, h);
    if (closed < 0) {
        report(kCannotClose, kOld, 0, closed);
        return -3;
    }
    return 0;
}

int16_t convert(GroupTable& t) {
    if (!cvmod::file_exists(kOld)) return 0;
    cvmod::say(kTxtGroups);
    const int16_t old = open_table(kOld);
    if (old <= 0) {
        report(kCannotOpen, kOld, 0, old);
        return 1;
    }
    const int16_t count = STB_INFO(old, kInfoCount);
    if (count < 0) {
        report(kCannotOpen, kOld, 0, count);
        (void)STB_ZU(int16_t{0}, old);
        return 1;
    }
    t.records = count;
    (void)remove_file(kNew);
    const int16_t table = STB_NEU(int16_t{1}, kNew, static_cast<int32_t>(std::strlen(kNew)), kNewRecord, kKeyType,
                                  kKeyLength, int16_t{0}, kAppendix);
    if (table <= 0) {
        report(kCannotCreate, kNew, 0, table);
        (void)STB_ZU(int16_t{0}, old);
        return -2;
    }
    int16_t status = 0;
    bool failed = false;
    uint8_t version[kAppendix];
    velk::put_le16(version, 7500);
    if (const int16_t st = STB_AHSHR(table, velk::to_addr(version)); st < 0) {
        report(kWriteFailed, kNew, 0, st);
        status = 1;
        failed = true;
    }
    uint8_t record[kNewRecord];
    for (int32_t i = 1; i <= count && !failed; ++i) {
        std::memset(record, ' ', sizeof record);
        if (const int16_t st = STB_LES(old, i, velk::to_addr(record)); st < 0) {
            report(kReadFailed, kOld, i, st);
            status = 1;
            failed = true;
        } else if (const int16_t st2 = STB_SHR(table, int16_t{0}, velk::to_addr(record)); st2 < 0) {
            report(kWriteFailed, kNew, i, st2);
            status = 1;
            failed = true;
        }
    }
    if (failed) {
        // A half-made table is no replacement for the old one.
        (void)STB_ZU(int16_t{9}, table);
        (void)STB_ZU(int16_t{0}, table);
        (void)remove_file(kNew);
    } else if (const int16_t closed = STB_ZU(int16_t{0}, table); closed < 0) {
        report(kCannotClose, kNew, 0, closed);
        (void)remove_file(kNew);
        status = -3;
    }
    if (const int16_t closed = STB_ZU(int16_t{0}, old); closed < 0 && status >= 0) {
        report(kCannotClose, kOld, 0, closed);
        status = -3;
    }
    if (progress_step() == -1) return -1;
    return status;
}

int16_t commit(const GroupTable& t) {
    if (!cvmod::file_exists(kNew)) return 0;
    if (!cvmod::file_exists(kOld)) return remove_file(kNew);
    if (t.records == 0) {
        int16_t st = remove_file(kOld);
        report(kNoData, kOld);
        const int16_t st2 = remove_file(kNew);
        return st < 0 ? st : st2;
    }
    return put_in_place(kOld, kNew, kAside);
}

// The old 60-character path in the 24 characters of the new record.
bool short_path(const uint8_t* old, uint8_t* out) {
    char path[61];
    std::memcpy(path, old, 60);
    path[60] = '\0';
    int n = 60;
    while (n > 0 && (path[n - 1] == ' ' || path[n - 1] == '\0')) --n;
    path[n] = '\0';
    // The notation comes with an end mark: room for any notation of a
    // 60-character path and the mark. One of exactly 24 characters fills
    // the field without it; a shorter one keeps the mark, as before.
    char notation[128];
    std::memset(notation, ' ', sizeof notation);
    const int16_t length = NORMPF(int16_t{0}, path, n + 1, notation, static_cast<int32_t>(sizeof notation));
    if (length < 0 || length > 24) return false;
    std::memcpy(out, notation, 24);
    return true;
}

}  // namespace

int16_t group_table(int16_t mode, GroupTable& table) {
    switch (mode) {
        case 0: return survey(table);
        case 1: return convert(table);
        case 3: return commit(table);
        case 4: return remove_file(kNew);
        default: return 0;
    }
}

// Both new forms are made before either is written, and a 10001 that cannot
// be written takes 10000 back to its old form: a 7.5 record 10000 beside a
// 7.0 record 10001 would never be converted again.
int16_t settings_records() {
    uint8_t kept[kKeptBytes] = {};
    uint8_t* old = kept;
    uint8_t* paths = kept + kOldSettings + 2;
    if (CNFLES(kProjectFile, kSettings, old, kOldSettings) != kOldSettings || velk::get_i16(old) != 70) return -1;
    const bool old_paths = CNFLES(kProjectFile, kPaths, paths, kOldPaths) == kOldPaths;
    velk::put_le16(kept + kOldSettings, old_paths ? uint16_t{kOldPaths} : uint16_t{0});
    // The roll-back needs them: not changed when they cannot be kept.
    if (cvmod::save_bytes(kKept, kKeptTemp, kept, kKeptBytes) != 0) {
        report(kWriteFailed, kKept, kSettings, -2);
        return -2;
    }
    uint8_t now[kNewSettings] = {};
    velk::put_le16(now, 75);
    std::memcpy(now + 2, old + 2, 4);
    std::memcpy(now + 6, old + 20, 382);
    now[388] = 0;
    std::memset(now + 389, ' ', 29);
    std::memcpy(now + 418, old + 402, 24);
    std::memset(now + 442, ' ', 16);
    std::memcpy(now + 442, old + 426, 12);
    uint8_t next[kNewPaths] = {};
    if (old_paths) {
        std::memcpy(next, paths, 2);
        if (!short_path(paths + 2, next + 2)) {
            report(kWriteFailed, "VELK7.PRD", kPaths, -3);
            return -2;
        }
        std::memcpy(next + 26, paths + 62, 14);
        std::memcpy(next + 40, paths + 76, 12);
    }
    if (const int16_t st = CNFSHR(kProjectFile, kSettings, now, kNewSettings); st < 0) {
        report(kWriteFailed, "VELK7.PRD", kSettings, st);
        return -2;
    }
    if (!old_paths) return -1;
    if (const int16_t st = CNFSHR(kProjectFile, kPaths, next, kNewPaths); st < 0) {
        report(kWriteFailed, "VELK7.PRD", kPaths, st);
        (void)CNFSHR(kProjectFile, kSettings, old, kOldSettings);
        return -2;
    }
    return 0;
}

int16_t settings_done(bool commit) {
    if (!cvmod::file_exists(kKept)) return remove_file(kKeptTemp);
    if (!commit) {
        uint8_t kept[kKeptBytes] = {};
        if (!cvmod::load_bytes(kKept, kept, kKeptBytes)) {
            report(kReadFailed, kKept, kSettings, -1);
            return -2;
        }
        if (const int16_t st = CNFSHR(kProjectFile, kSettings, kept, kOldSettings); st < 0) {
            report(kWriteFailed, "VELK7.PRD", kSettings, st);
            return -2;
        }
        if (velk::get_i16(kept + kOldSettings) == kOldPaths) {
            if (const int16_t st = CNFSHR(kProjectFile, kPaths, kept + kOldSettings + 2, kOldPaths); st < 0) {
                report(kWriteFailed, "VELK7.PRD", kPaths, st);
                return -2;
            }
        }
    }
    const int16_t st = remove_file(kKept);
    const int16_t st2 = remove_file(kKeptTemp);
    return st < 0 ? st : st2;
}

}  // namespace cv_site::detail
