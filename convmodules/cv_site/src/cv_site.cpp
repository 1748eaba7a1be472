// The site-plan module: the survey lists every old record file of the eight
// site-plan data types on layers 1 to 99 that is still in the 7.0 form, the
// convert writes each anew as "LSDtttll.M75" beside it, and the commit puts
// the new files in place of the old ones; the roll-back deletes them. The
// old files are only ever opened for reading.
//
// The commit never deletes an old file before its replacement carries its
// name (cvmod::replace_file), and a file that cannot be put in place or
// deleted is an error the driver sees. When the run's list is gone (the
// commit or roll-back of a run a crash cut short), both work from the new
// files on disk: every one present is complete, as a new file that was not
// converted whole is deleted by the convert itself.
#include "cv_site/cv_site.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "block/mdb.h"
#include "cvmod/frame.h"
#include "cvmod/message.h"
#include "cvmod/report.h"
#include "internal.h"
#include "mesh/tables.h"
#include "platform/files.h"
#include "ptbase/pdb.h"
#include "runtime/text.h"
#include "velk/cnf.h"
#include "velk/le.h"
#include "velk/ptv.h"

namespace cv_site::detail {
namespace {

constexpr int16_t kTriangles = 9, kContours = 109, kTrees = 4, kTexts = 13;
constexpr int16_t kProjectFile = 2, kReferenceRecord = 20202;
constexpr int16_t kConversionSet = 514;
constexpr int16_t kNoStore = 12;
constexpr int16_t kListFailed = cvmod::kListingFailed;
constexpr int16_t kNotRecordFile = -258, kNoRecord = -250;
constexpr int16_t kOpenReadOnly = 2, kOpenDirect = 3, kCloseUnwritten = 2, kCloseWritten = 0;
constexpr uint64_t kWholeFile = 8u << 20;
uint64_t g_whole_file = kWholeFile;

constexpr int16_t kTxtNoOrigin = 13003, kTxtComplete = 13004, kTxtIncomplete = 13005;
constexpr int16_t kTxtNoPoints = 13008, kTxtAborted = 13009, kTxtSkipped = 13066, kTxtNothing = 13048;

struct Kind {
    int16_t type;
    int16_t text;  // the announcing line
    void (*convert)(const char*, int16_t, int16_t, Result&);
};
constexpr Kind kKinds[] = {
    {101, 13052, convert_lines},   {111, 13056, convert_hatching}, {2, 13064, convert_groups},
    {4, 13062, convert_trees},     {6, 13058, convert_symbols},    {13, 13060, convert_texts},
    {9, 13049, convert_triangles}, {109, 13051, convert_contours},
};

bool is_table(int16_t type) { return type == kTriangles || type == kContours; }

// One old file to convert.
struct Listed {
    int16_t type = 0;
    int16_t sequence = 0;
    std::string old_name, new_name;
    bool converted = false;
    int32_t count = 0;        // records converted
    int32_t old_records = 0;  // records the old file held
};

struct State {
    bool surveyed = false;  // the list below is this run's
    std::vector<Listed> list;
    int32_t files = 0;
    int64_t records = 0;
    GroupTable groups;
    bool incomplete = false;
    bool skip = false;
    // The progress threshold less the records passed: only their difference
    // counts, and it stays between -1 and the step.
    int32_t to_mark = 0, step = 100;
};
State g;

std::string name_of(int16_t type, int16_t layer, const char* extension) {
    char name[32];
    std::snprintf(name, sizeof name, "LSD%03d%02d.%s", type, layer, extension);
    return name;
}

// The data type and layer of an old file's name; false when it is no such name.
bool parse_name(const std::string& name, int16_t& type, int16_t& layer) {
    if (name.size() != 12 || name.compare(0, 3, "LSD") != 0) return false;
    for (int i = 3; i < 8; ++i)
        if (!std::isdigit(static_cast<unsigned char>(name[static_cast<size_t>(i)]))) return false;
    type = static_cast<int16_t>(std::stoi(name.substr(3, 3)));
    layer = static_cast<int16_t>(std::stoi(name.substr(6, 2)));
    return layer >= 1 && layer <= 99;
}

// An old file is only read. To convert its records a small one is read
// whole into block memory (one read instead of two per record); a large
// one, and every one the survey only looks into, is read from the file.
int16_t open_old(const std::string& name, bool records) {
    plat::FileInfo info;
    const bool small = records && plat::file_info(name, info) == 0 && info.size <= g_whole_file;
    return MDB_AUF(small ? kOpenReadOnly : kOpenDirect, name.c_str(), static_cast<int32_t>(name.size()));
}

// ---- Survey.

// The version of an open old file of the type, as the survey reads it
// (trees and texts: 7500 is the old form, 7501 the new one).
int16_t survey_version(int16_t type, int16_t handle) {
    int16_t v = 0;
    if (type == kTexts) {
        uint8_t record[34] = {};
        int16_t mode = 0, length = 0, flags = 0;
        int32_t number = -1;
        const int16_t st = MDB_LES(mode, handle, number, velk::to_addr(record), int16_t{34}, length, flags);
        if (st < 0) return st;
        v = length >= 2 ? velk::get_i16(record) : int16_t{0};
    } else {
        v = file_version(handle);
        if (v < 0) return v;
    }
    if (type == kTrees || type == kTexts) {
        if (v == 7500) return 7000;
        if (v == 7501) return 7500;
    }
    return v;
}

int16_t survey_kind(int16_t type) {
    char pattern[32];
    std::snprintf(pattern, sizeof pattern, "LSD%03d??.MD7", type);
    std::vector<plat::FileInfo> entries;
    // A folder that could not be listed is no folder without files: the
    // step ends, and no file of the type is left in the old form unseen.
    if (plat::dir_list(pattern, entries) != 0) return kListFailed;
    int16_t status = 0;
    int16_t sequence = 0;
    for (const plat::FileInfo& e : entries) {
        const std::string name = velk::upper(e.name);
        int16_t t = 0, layer = 0;
        if (!parse_name(name, t, layer) || t != type) continue;
        if ((e.attributes & plat::kAttrDirectory) != 0 || e.size == 0) continue;
        if ((e.attributes & (plat::kAttrReadOnly | plat::kAttrHidden | plat::kAttrSystem)) != 0) {
            report(kProtected, name);
            status = 1;
            continue;
        }
        if (is_table(type)) {
            const int32_t head = MDB_HINFO(int16_t{1}, name.c_str(), static_cast<int32_t>(name.size()));
            if (head == kNotRecordFile) continue;  // a table file: in the new form already
            if (head < 0) {
                report(kCannotOpen, name, 0, head);
                status = 1;
                continue;
            }
        }
        const int16_t handle = open_old(name, false);
        if (handle <= 0) {
            report(kCannotOpen, name, 0, handle);
            status = 1;
            continue;
        }
        const int16_t version = survey_version(type, handle);
        if (version < 0) {
            report(kVersionUnread, name, 0, version);
            status = 1;
        } else if (version == 7000) {
            const int32_t in_use = MDB_INFO(int16_t{1}, handle);
            Listed l;
            l.type = type;
            l.sequence = ++sequence;
            l.old_name = name;
            l.old_records = std::max(in_use, 0);
            g.list.push_back(l);
            ++g.files;
            if (in_use >= 0) g.records += in_use == 0 ? 1 : in_use;
        } else if (version != 7500) {
            report(kForeignVersion, name, 0, version);
            status = 1;
        }
        const int16_t closed = MDB_ZU(kCloseUnwritten, handle);
        if (closed < 0) {
            report(kCannotClose, name, 0, closed);
            return -3;
        }
    }
    return status;
}

int16_t survey() {
    int16_t status = 0;
    for (const Kind& k : kKinds) {
        const int16_t st = survey_kind(k.type);
        if (st < 0) return st;
        if (st == 1) status = 1;
    }
    return status;
}

// ---- Progress.

void start_progress() {
    const Work w = work_of(g.records);
    g.step = w.step;
    g.to_mark = w.step;
}

// ---- Convert.

void convert_file(Listed& l, int16_t old_handle, int16_t& status) {
    int16_t type = 0, layer = 0;
    parse_name(l.old_name, type, layer);
    const std::string new_name = name_of(type, layer, "M75");
    if (cvmod::file_exists(new_name.c_str())) (void)cvmod::delete_file(new_name.c_str());
    const auto length = static_cast<int32_t>(new_name.size());
    const int16_t handle = is_table(type)
                               ? LDR_DRE_NEU(int16_t{1}, new_name.c_str(), length, int16_t{1})
                               : MDB_NEU(int16_t{1}, new_name.c_str(), length, int16_t{1}, int16_t{0}, int16_t{1});
    if (handle <= 0) {
        report(kCannotCreate, new_name, 0, handle);
        status = -2;
        l.new_name.clear();
        return;
    }
    l.new_name = new_name;
    Result r;
    // Work memory that cannot be had ends the run as any fatal failure: the
    // new file is closed here and goes with the roll-back.
    try {
        for (const Kind& k : kKinds)
            if (k.type == type) k.convert(l.old_name.c_str(), handle, old_handle, r);
    } catch (const std::bad_alloc&) {
        r.status = kNoMemory;
    }
    l.count = r.converted;
    if (r.status == -1 || r.status == -3) {
        status = r.status;
    } else if (r.status < 0) {
        status = 1;
        report(kGivenUp, l.old_name);
    } else {
        l.converted = true;
        if (r.errors > 0) {
            status = 1;
            if (r.consecutive < 10)
                report(kIncomplete, l.old_name, r.errors);
            else
                report(kGivenUp, l.old_name);
        }
    }
    const int16_t closed = is_table(type) ? LDR_DRE_ZU(int16_t{0}, handle) : MDB_ZU(kCloseWritten, handle);
    if (closed < 0) {
        report(kCannotClose, new_name, 0, closed);
        status = -3;
        l.converted = false;
    }
    // An old file that held records of which none could be read stays: its
    // empty new file must not replace it.
    if (l.converted && l.count == 0 && l.old_records > 0) l.converted = false;
    if (!l.converted && status >= 0 && remove_file(new_name) == 0) l.new_name.clear();
}

int16_t convert_kind(const Kind& k) {
    int32_t count = 0;
    for (const Listed& l : g.list) count += l.type == k.type ? 1 : 0;
    if (count == 0) return 0;
    cvmod::say(k.text, {count});
    int16_t status = 0;
    bool marked = false;
    for (Listed& l : g.list) {
        if (l.type != k.type) continue;
        const int16_t handle = open_old(l.old_name, true);
        if (handle <= 0) {
            report(kCannotOpen, l.old_name, 0, handle);
            marked = true;
            continue;
        }
        int16_t st = 0;
        convert_file(l, handle, st);
        if (st == 1) marked = true;
        if (st < 0) status = st;
        const int16_t closed = MDB_ZU(kCloseUnwritten, handle);
        if (closed < 0) {
            report(kCannotClose, l.old_name, 0, closed);
            if (status >= 0) status = -3;
        }
        if (status < 0) return status;
    }
    return marked ? int16_t{1} : int16_t{0};
}

int16_t convert_all() {
    int16_t status = 0;
    for (const Kind& k : kKinds) {
        const int16_t st = convert_kind(k);
        if (st < 0) return st;
        if (st == 1) status = 1;
    }
    return status;
}

bool read_origin() {
    uint8_t record[16] = {};
    if (CNFLES(kProjectFile, kReferenceRecord, record, int16_t{16}) != 16) return false;
    origin().x = velk::get_f64(record);
    origin().y = velk::get_f64(record + 8);
    return true;
}

// ---- Commit and roll-back.

// Every new file on disk, for a commit or roll-back without the run's
// list; false when the folder could not be listed.
bool new_files_on_disk(std::vector<std::string>& out) {
    out.clear();
    std::vector<plat::FileInfo> entries;
    if (plat::dir_list("LSD?????.M75", entries) != 0) return false;
    for (const plat::FileInfo& e : entries) {
        int16_t type = 0, layer = 0;
        const std::string name = velk::upper(e.name);
        if ((e.attributes & plat::kAttrDirectory) == 0 && parse_name(name, type, layer)) out.push_back(name);
    }
    return true;
}

std::string with_extension(const std::string& name, const char* extension) {
    return name.substr(0, name.size() - 3) + extension;
}

int16_t commit_files() {
    int16_t status = 0;
    auto keep = [&](int16_t st) {
        if (st < 0) status = st;
    };
    if (!g.surveyed) {
        std::vector<std::string> found;
        if (!new_files_on_disk(found)) return kListFailed;
        for (const std::string& n : found) keep(put_in_place(with_extension(n, "MD7"), n, with_extension(n, "ALT")));
        return status;
    }
    for (const Kind& k : kKinds) {
        for (const Listed& l : g.list) {
            if (l.type != k.type || l.new_name.empty()) continue;
            const std::string& n = l.new_name;
            if (l.converted && cvmod::file_exists(n.c_str()) && cvmod::file_exists(l.old_name.c_str())) {
                if (l.count == 0) {
                    // Nothing in the old file and nothing in the new one.
                    keep(remove_file(l.old_name));
                    report(kNoData, l.old_name);
                } else {
                    keep(put_in_place(l.old_name, n, with_extension(n, "ALT")));
                }
            }
            keep(remove_file(n));
        }
    }
    return status;
}

int16_t roll_back_files() {
    int16_t status = 0;
    if (!g.surveyed) {
        std::vector<std::string> found;
        if (!new_files_on_disk(found)) return kListFailed;
        for (const std::string& n : found)
            if (remove_file(n) < 0) status = -2;
        return status;
    }
    for (const Kind& k : kKinds)
        for (const Listed& l : g.list)
            if (l.type == k.type && !l.new_name.empty() && remove_file(l.new_name) < 0) status = -2;
    return status;
}

void close_list() {
    g.list.clear();
    g.surveyed = false;
}

// ---- The modes.

void survey_mode(int16_t& status) {
    g.surveyed = true;
    status = survey();
    if (status < 0) return;
    if (status == 1) g.incomplete = true;
    const int16_t groups = group_table(int16_t{0}, g.groups);
    if (groups < 0) {
        status = groups;
        return;
    }
    if (groups == 1) g.incomplete = true;
    g.files += g.groups.work;
    g.records += g.groups.work;
    start_progress();
    status = static_cast<int16_t>(std::min<int32_t>(work_of(g.records).work, 32767));
}

void convert_mode(int16_t& status) {
    status = convert_all();
    if (status < 0) return;
    if (status == 1) g.incomplete = true;
    if (g.records > 0 && progress_step() == -1) {
        status = -1;
        return;
    }
    if (g.groups.work > 0) {
        status = group_table(int16_t{1}, g.groups);
        if (status < 0) return;
        if (status == 1) g.incomplete = true;
    }
    cvmod::say(status == 0 && !g.incomplete ? kTxtComplete : kTxtIncomplete);
}

}  // namespace

Origin& origin() {
    static Origin o;
    return o;
}

void report(int16_t kind, const std::string& file, int32_t number, int32_t value) {
    const char* f = file.c_str();
    int16_t second = 0;
    switch (kind) {
        case kCannotOpen:
            cvmod::say(13010, {f, value});
            second = kTxtSkipped;
            break;
        case kCannotClose: cvmod::say(13013, {f, value}); break;
        case kReadFailed: cvmod::say(13014, {number, value, f}); break;
        case kWriteFailed: cvmod::say(13016, {number, value, f}); break;
        case kGivenUp: cvmod::say(13018, {f}); break;
        case kCannotCreate: cvmod::say(13012, {f, value}); break;
        case kForeignVersion:
            cvmod::say(13069, {f, value});
            second = kTxtSkipped;
            break;
        case kCannotDelete: cvmod::say(13028, {f, value}); break;
        case kCannotRename: cvmod::say(13029, {f, value}); break;
        case kNoData: cvmod::say(13040, {f}); break;
        case kIncomplete: cvmod::say(13020, {number, f}); break;
        case kProtected:
            cvmod::say(13011, {f});
            second = kTxtSkipped;
            break;
        case kVersionUnread:
            cvmod::say(13074, {value, f});
            second = kTxtSkipped;
            break;
        default: return;
    }
    if (second != 0) cvmod::say(second);
    switch (kind) {
        case kForeignVersion:
        case kNoData: cvmod::warning(); break;
        case kGivenUp:
        case kIncomplete: break;
        default: cvmod::error(); break;
    }
}

int16_t progress_record() {
    if (--g.to_mark < 0) {
        g.to_mark += g.step;
        return cvmod::progress(1);
    }
    return cvmod::progress(0);
}

int16_t progress_step() { return cvmod::progress(1); }

int16_t file_version(int16_t handle) {
    uint8_t record[34] = {};
    int16_t mode = 0, length = 0, flags = 0;
    int32_t number = -1;
    const int16_t st = MDB_LES(mode, handle, number, velk::to_addr(record), int16_t{34}, length, flags);
    if (st == kNoRecord) return 7000;
    if (st < 0) return st;
    return length >= 2 ? velk::get_i16(record) : int16_t{7000};
}

int16_t put_in_place(const std::string& target, const std::string& replacement, const std::string& aside) {
    switch (cvmod::replace_file(target.c_str(), replacement.c_str(), aside.c_str())) {
        case cvmod::Replaced::kDone: return 0;
        case cvmod::Replaced::kAsideLeft: report(kCannotDelete, aside, 0, -1); return -2;
        case cvmod::Replaced::kFailed: report(kCannotRename, replacement, 0, -1); return -2;
    }
    return -2;
}

int16_t remove_file(const std::string& name) {
    if (!cvmod::file_exists(name.c_str())) return 0;
    const int16_t st = cvmod::delete_file(name.c_str());
    if (st == 0) return 0;
    report(kCannotDelete, name, 0, st);
    return -2;
}

// Records are read in runs before they are converted: the record-file
// layer keeps one file current at a time, and a write to the new file
// between every two reads of the old one would switch it back and forth.
void read_loop(const char* old_name, int16_t old_handle, int32_t capacity, RecordConvert convert, void* context,
               Result& result) {
    constexpr size_t kRunBytes = 262144, kRunRecords = 1024;
    const size_t room = static_cast<size_t>(capacity) + block::kMdbRunTail;
    std::vector<uint8_t> buffer(std::max(kRunBytes, room) + room, 0);
    std::vector<block::MdbRunRecord> run(kRunRecords);
    int16_t mode = 1;
    int32_t number = 0;
    bool end = false;
    while (!end) {
        const int32_t got = block::mdb_read_run(mode, old_handle, number, static_cast<int16_t>(capacity), buffer.data(),
                                                static_cast<uint32_t>(buffer.size()), run.data(), kRunRecords, end);
        for (int32_t i = 0; i < got; ++i) {
            const block::MdbRunRecord& r = run[static_cast<size_t>(i)];
            Step step;
            if (r.status < 0) {
                step = step_of(Outcome::kDamaged, r.status);
            } else if (r.length < 0 || r.length > capacity) {
                step = step_of(Outcome::kDamaged, -256);
            } else {
                result.consecutive = 0;
                if (progress_record() == -1) {
                    result.status = -1;
                    return;
                }
                step = convert(context, r.number, buffer.data() + r.at, r.length, r.flags);
            }
            switch (outcome_of(step)) {
                case Outcome::kWritten: ++result.converted; break;
                case Outcome::kDamaged:
                    ++result.errors;
                    ++result.consecutive;
                    report(kReadFailed, old_name, r.number, value_of(step));
                    if (result.consecutive >= 10) {
                        result.status = 1;
                        return;
                    }
                    break;
                case Outcome::kEnd: result.status = value_of(step); return;
            }
        }
    }
}

}  // namespace cv_site::detail

using namespace cv_site::detail;

namespace {

// A new run, whatever an earlier one left.
void survey_step(int16_t& status) {
    g = State{};
    survey_mode(status);
}

void convert_step(int16_t& status) {
    bool points_open = false;
    if (!g.skip) {
        int16_t st = 0;
        PKTAUF(kConversionSet, st);
        const bool record_files = !g.list.empty();
        if (st == kNoStore) {
            // No converted point database (none at all, or one converted
            // in an earlier run): the files are converted all the same;
            // short records keep their stored positions.
            if (g.files == 0) {
                cvmod::say(kTxtNothing);
                return;
            }
        } else if (st != 0 && record_files) {
            cvmod::say(kTxtNoPoints);
            cvmod::say(kTxtAborted);
            cvmod::error();
            status = -2;
            return;
        }
        points_open = st == 0;
        (void)settings_records();
        if (record_files && !read_origin()) {
            cvmod::say(kTxtNoOrigin);
            cvmod::say(kTxtSkipped);
            cvmod::error();
            status = 1;
            g.skip = true;
        }
    }
    if (!g.skip) convert_mode(status);
    if (points_open) PKTZU();
    if (g.skip) close_list();
}

// The settings records were changed in place whatever was skipped; the run
// ends here.
void end_step(bool commit, int16_t& status) {
    int16_t st = settings_done(commit);
    if (st < 0) status = st;
    if (!g.skip) {
        st = commit ? commit_files() : roll_back_files();
        if (st >= 0 && (g.groups.work > 0 || !g.surveyed)) st = group_table(commit ? int16_t{3} : int16_t{4}, g.groups);
        if (st < 0) status = st;
    }
    close_list();
    g = State{};
}

void commit_step(int16_t& status) { end_step(true, status); }
void roll_back_step(int16_t& status) { end_step(false, status); }

}  // namespace

void CV_SITE(const int16_t& mode, int16_t& status) {
    cvmod::run(mode, status, {survey_step, convert_step, commit_step, roll_back_step});
}

namespace cv_site {

void set_report_hooks(const cvmod::ReportHooks& hooks) { cvmod::report_hooks() = hooks; }

void set_whole_file_limit(uint64_t bytes) { g_whole_file = bytes; }

void reset_state() {
    g = State{};
    g_whole_file = kWholeFile;
    origin() = Origin{};
}

Work work_of(int64_t records) {
    int64_t step = 100;
    if (records <= 100) return Work{records <= 0 ? 0 : 1, 100};
    while (records / step > 16000 && step < 2000) step += 100;
    const int64_t work = records / step;
    return Work{static_cast<int32_t>(std::min<int64_t>(work, INT32_MAX)), static_cast<int32_t>(step)};
}

int32_t escape_at(char* text, int32_t length, int32_t width) {
    int32_t n = std::clamp(length, 0, width);
    for (int32_t i = 0; i < n && n < width; ++i) {
        if (text[i] != '@') continue;
        // "@" becomes "$Q": the rest moves one place on, the last character
        // falls off a full text.
        for (int32_t k = std::min(n, width - 1); k > i + 1; --k) text[k] = text[k - 1];
        text[i] = '$';
        text[i + 1] = 'Q';
        ++n;
        ++i;
    }
    return n;
}

}  // namespace cv_site
