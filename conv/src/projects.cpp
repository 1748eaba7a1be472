// The project list and the runs over it: the selection run in the start
// folder, one per-project run in each marked project, the result table; and
// the single-project run.
#include <algorithm>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "block/stb.h"
#include "conv/conv75.h"
#include "filesys/dirs.h"
#include "filesys/fileio.h"
#include "platform/files.h"
#include "screen/keycodes.h"
#include "state.h"
#include "velk/cnf.h"
#include "velk/exec.h"
#include "velk/mask.h"
#include "velk/msgbox.h"
#include "velk/ptv.h"
#include "velk/stbedit.h"
#include "vlklst/vlklst.h"

namespace conv {

namespace {

constexpr char kList[] = "CONV75.STB";
constexpr int16_t kMaskSingle = 10010, kMaskSelection = 10030, kMaskResult = 10040;
constexpr int16_t kLayoutSelection = 10400, kLayoutResult = 10410;
// Converted, but lines of its protocol could not be printed.
constexpr int16_t kOutcomeProtocolIncomplete = 22806;
// The list of marked projects cannot be written or read.
constexpr int16_t kTextListLost = 22820;
// The free space of the drive could not be measured: convert all the same?
constexpr int16_t kTextSpaceUnknown = 22821;

void put_le16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
uint16_t get_le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

std::string field(const uint8_t* p, size_t n) {
    std::string s(reinterpret_cast<const char*>(p), n);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
    return s;
}

// The sum of the sizes of the folder's files (not of its sub-folders).
int64_t project_size(const std::string& folder) {
    int64_t size = 0;
    std::vector<plat::FileInfo> entries;
    if (plat::dir_list(folder + "\\*", entries) != 0) return 0;
    for (const plat::FileInfo& e : entries)
        if ((e.attributes & plat::kAttrDirectory) == 0) size += static_cast<int64_t>(e.size);
    return size;
}

// The sub-folders of a folder that can be projects, as the folder scan
// names them: in the system's code page and upper case, at most 12
// characters (a longer name is passed over, as the scan cannot name it),
// none beginning with a point.
std::vector<std::string> project_folders(const std::string& folder) {
    std::vector<std::string> names;
    std::string pattern = folder.empty() ? std::string("*.*") : folder + "\\*.*";
    int16_t ignored = 0;
    const uint32_t scan = ENTRY_AUF(ignored, pattern.data(), static_cast<int32_t>(pattern.size()));
    if (scan == 0) return names;
    FilesysDirEntry e{};
    while (ENTRY_SUCH(scan, e) == 0) {
        const std::string name(e.name, strnlen(e.name, sizeof e.name));
        if ((e.attributes & 0x10) == 0 || name.empty() || name[0] == '.') continue;
        names.push_back(name);
    }
    (void)ENTRY_ZU(scan);  // a search holds nothing to write
    return names;
}

int32_t free_kb_of_drive() { return AVAILX(int16_t{0}); }
FreeSpaceReader g_free_space = free_kb_of_drive;

// Question text 10299 + kind, then the space check. True to convert.
bool disk_check(int16_t kind, int64_t size) {
    if (ask(static_cast<int16_t>(10299 + kind), 2, 0) != 0) return false;
    const int32_t need = needed_kb(size);
    const int32_t free_kb = g_free_space();
    const int16_t pos = velk::msgbox::kPosDefault, help = -1, object = 0, len = 0;
    if (free_kb < 0) {
        // Free space that could not be measured is no room: the user decides.
        PTV_EIN(kTextSpaceUnknown);
        return velk::msgbox::said_yes(MLD_ALLG(int16_t{0x204}, pos, int16_t{0}, "", 0, len, help, object));
    }
    if (need > free_kb) {
        // Three lines: the question stands in the last.
        PTV_EIN(static_cast<int16_t>(10301 + kind));
        PTVI4(need);
        PTVI4(free_kb);
        return velk::msgbox::said_yes(MLD_ALLG(int16_t{0x204}, pos, int16_t{0}, "", 0, len, help, object));
    }
    return true;
}

int16_t record_count(int16_t list) { return STB_INFO(list, int16_t{7}); }

ProjectRecord read_record(int16_t list, int16_t row) {
    uint8_t raw[kRecordLength] = {};
    // A row that cannot be read stays empty: not marked, and no project
    // is run without a name.
    (void)STB_LES(list, row, velk::to_addr(raw));
    return unpack_record(raw);
}

bool write_record(int16_t list, int16_t row, const ProjectRecord& r) {
    uint8_t raw[kRecordLength];
    pack_record(r, raw);
    return STB_SHR(list, row, velk::to_addr(raw)) > 0;
}

int16_t next_marked(int16_t list, int16_t after) {
    const int16_t n = record_count(list);
    for (int32_t row = static_cast<int16_t>(after + 1); row <= n; ++row)
        if (read_record(list, row).flags & 1) return row;
    return 0;
}

void set_outcome(int16_t list, int16_t row, int16_t text) {
    ProjectRecord r = read_record(list, row);
    r.status = text_line(text);
    write_record(list, row, r);
}

// Changes into the project of the row and asks the launcher to convert it.
bool chain_to(int16_t row, const ProjectRecord& r, const std::string& start) {
    if (r.name.empty() || !change_folder(start + "\\" + r.name)) {
        message(22818, r.name);
        return false;
    }
    int16_t position = row;
    EXECDI(int16_t{0}, int16_t{0}, &position, int16_t{2});
    EXECPG(int16_t{0}, int16_t{1}, "CONV75.DLL", 10, int16_t{0});
    EXECCL("KOPAX", 5);
    return true;
}

void list_protocol(int16_t loop_result, int16_t warn, int16_t err) {
    if (loop_result == 0 && warn + err == 0) return;
    const std::string name = text_line(10188);
    int16_t row = 0, column = 0, height = 0, width = 0, result = 0;
    VELK_LIST(int16_t{0}, row, column, height, width, name.c_str(), static_cast<int32_t>(name.size()), int16_t{0},
              result);
}

// The result table: every marked project with its warnings, errors and
// outcome. Enter lists the protocol of the project on the current row and
// shows the table again from there; any other key ends. The list is
// deleted afterwards.
void result_table(int16_t list, const std::string& start) {
    for (int32_t row = 1; row <= record_count(list);) {
        if ((read_record(list, row).flags & 1) == 0) {
            // A row that stays is shown unmarked; the list goes afterwards.
            if (STB_LOE(list, row) < 0) break;
            row = 1;
        } else {
            ++row;
        }
    }
    const bool mask = MASKEL(uint16_t{1}, kMaskResult, int16_t{3}, int16_t{53}, int32_t{520}) == 0;
    int16_t row = 1;
    while (STB_TED(int16_t{1}, list, kLayoutResult, row) == 13) {
        if (row < 1 || row > record_count(list)) continue;
        const ProjectRecord r = read_record(list, row);
        if (change_folder(start + "\\" + r.name)) list_protocol(1, r.warnings, r.errors);
        (void)change_folder(start);  // best effort: every later path is absolute
    }
    if (mask) MASKER();
    // The list is deleted: nothing of it is kept.
    (void)STB_ZU(int16_t{0}, list);
    std::string name = start + "\\" + kList;
    (void)C_UNLINK(name.data(), static_cast<int32_t>(name.size()));  // best effort: a new run builds it anew
}

// Commits or roll-backs that a crash interrupted, in every project of the
// start folder, before anything else.
void finish_interrupted(const std::string& start) {
    for (const std::string& name : project_folders(start)) {
        const std::string folder = start + "\\" + name;
        // Partial copies of a run that ended in the middle go in every project.
        plat::remove_partial_copies(folder);
        plat::FileInfo info;
        if (plat::file_info(folder + "\\" + kJournal, info) != 0) continue;
        // A journal that stays (unreadable, or a module failed again) is
        // finished and told by the project's own run.
        if (change_folder(folder)) (void)finish_journal();
        (void)change_folder(start);  // best effort: every later path is absolute
    }
}

void delete_list(int16_t list, const std::string& start) {
    // The list is deleted: nothing of it is kept.
    (void)STB_ZU(int16_t{0}, list);
    std::string path = start + "\\" + kList;
    (void)C_UNLINK(path.data(), static_cast<int32_t>(path.size()));  // best effort: a new run builds it anew
}

// The user marks the projects to convert in the selection table; true when
// the marked ones are to be converted (and the space suffices or the user
// goes on anyway), false when the user abandoned the selection.
bool select_projects(int16_t list, const std::string& start) {
    for (;;) {
        const bool mask = MASKEL(uint16_t{1}, kMaskSelection, int16_t{3}, int16_t{29}, int32_t{520}) == 0;
        int16_t row = 1;
        int16_t key = STB_TED(int16_t{3}, list, kLayoutSelection, row);
        if (mask) MASKER();
        // The editor could not store the list at its end: no project run
        // could read which projects to convert.
        if (key < 0) {
            message(kTextListLost, kList, kAbortInsert);
            return false;
        }
        if (key != screen::kKeyEscape && next_marked(list, 0) == 0) {
            if (ask(10370, 4, 0) == 0) continue;
            key = 27;
        }
        if (key == screen::kKeyEscape) {
            if (ask(10320, 2, 0x200) != 0) continue;
            return false;
        }
        int64_t largest = 5000000;
        for (int16_t r = next_marked(list, 0); r > 0; r = next_marked(list, r))
            largest = std::max(largest, project_size(start + "\\" + read_record(list, r).name));
        if (disk_check(2, largest)) return true;
    }
}

void selection_run() {
    const std::string start = current_folder();
    finish_interrupted(start);
    int16_t list = -1;
    const int16_t built = build_project_list(list);
    if (built == -2) {
        message(kTextListLost, kList, kAbortInsert);
        return;
    }
    if (built < 0) {
        message(10250, kAbortInsert);
        return;
    }
    if (!select_projects(list, start)) {
        delete_list(list, start);
        return;
    }
    // The list goes to its file: the per-project runs read it from there.
    const int16_t first = next_marked(list, 0);
    const std::string list_path = start + "\\" + kList;
    const bool written = STB_ZU(int16_t{0}, list) >= 0;
    list = written ? STB_AUF(int16_t{0}, list_path.c_str(), static_cast<int32_t>(list_path.size())) : int16_t{-1};
    if (list <= 0) {
        // No project run could read which projects to convert.
        message(kTextListLost, kList, kAbortInsert);
        std::string path = list_path;
        (void)C_UNLINK(path.data(), static_cast<int32_t>(path.size()));  // best effort: told as lost already
        return;
    }
    if (!chain_to(first, read_record(list, first), start)) {
        (void)change_folder(start);  // best effort: the result table's paths are absolute
        result_table(list, start);
        return;
    }
    // Only read since it was opened; the chained run opens it from the file.
    (void)STB_ZU(int16_t{0}, list);
}

void per_project_run() {
    const std::string project = current_folder();
    const std::string start = parent_folder(project);
    const std::string list_path = start + "\\" + kList;
    int16_t list = STB_AUF(int16_t{0}, list_path.c_str(), static_cast<int32_t>(list_path.size()));
    if (list <= 0) {
        message(kTextListLost, kList, kAbortInsert);
        return;
    }
    int16_t row = 0;
    EXECDI(int16_t{1}, int16_t{0}, &row, int16_t{2});
    int16_t result = -1;
    int16_t outcome = 22803;
    if (report_open() == 0) {
        module_loop(1);
        // A commit or roll-back a crash interrupted is finished first.
        const int16_t finished = finish_journal();
        if (finished >= 0) {
            result = module_loop(2);
            outcome = result == 0    ? (state().protocol_lost ? kOutcomeProtocolIncomplete : int16_t{22801})
                      : result == -2 ? 22805
                                     : 22802;
        } else if (finished == -2) {
            // Counted by the module that failed; the chain goes on.
            result = -2;
            outcome = 22805;
        } else {
            ++state().errors;
        }
        report_close();
    }
    if (!change_folder(start)) {
        (void)STB_ZU(int16_t{0}, list);  // nothing written to it yet in this run
        return;
    }
    bool kept = true;
    if (row >= 1 && row <= record_count(list)) {
        ProjectRecord r = read_record(list, row);
        r.warnings = warnings();
        r.errors = errors();
        r.status = text_line(outcome);
        kept = write_record(list, row, r);
    }
    const int16_t next = result != -1 ? next_marked(list, row) : int16_t{0};
    if (next > 0) {
        // The outcome reaches the file before the next run reads the list:
        // a list that cannot be stored ends the chain here, and the table
        // shows what it holds (a list that could not be stored stays open).
        const ProjectRecord r = read_record(list, next);
        if (!kept || STB_ZU(int16_t{0}, list) < 0) {
            message(kTextListLost, kList, kAbortInsert);
            result = -1;
        } else {
            if (chain_to(next, r, start)) return;
            (void)change_folder(start);  // best effort: the list's path is absolute
            list = STB_AUF(int16_t{0}, list_path.c_str(), static_cast<int32_t>(list_path.size()));
            if (list <= 0) {
                message(kTextListLost, kList, kAbortInsert);
                return;
            }
        }
    }
    if (result != -1) {
        (void)change_folder(start);  // best effort: the result table's paths are absolute
    } else {
        // The chain ends here: the projects still marked were not reached.
        for (int16_t r = next_marked(list, row); r > 0; r = next_marked(list, r)) set_outcome(list, r, 22804);
    }
    result_table(list, start);
}

}  // namespace

void pack_record(const ProjectRecord& r, uint8_t out[kRecordLength]) {
    std::memset(out, ' ', kRecordLength);
    std::memcpy(out, r.name.data(), std::min<size_t>(r.name.size(), 30));
    put_le16(out + 30, r.flags);
    put_le16(out + 32, static_cast<uint16_t>(r.warnings));
    put_le16(out + 34, static_cast<uint16_t>(r.errors));
    std::memcpy(out + 36, r.status.data(), std::min<size_t>(r.status.size(), 20));
    std::memcpy(out + 56, r.version.data(), std::min<size_t>(r.version.size(), 3));
}

ProjectRecord unpack_record(const uint8_t in[kRecordLength]) {
    ProjectRecord r;
    r.name = field(in, 30);
    r.flags = get_le16(in + 30);
    r.warnings = static_cast<int16_t>(get_le16(in + 32));
    r.errors = static_cast<int16_t>(get_le16(in + 34));
    r.status = field(in + 36, 20);
    r.version = field(in + 56, 3);
    return r;
}

// Capped at the largest 32-bit value, as the free space is.
int32_t needed_kb(int64_t size) {
    return static_cast<int32_t>(std::clamp<int64_t>(2 * size / 1024, 5000, std::numeric_limits<int32_t>::max()));
}

int16_t build_project_list(int16_t& handle) {
    handle = -1;
    int16_t result = -1;
    for (const std::string& name : project_folders(std::string())) {
        if (handle < 0) {
            handle = STB_NEU(int16_t{1}, kList, static_cast<int32_t>(sizeof kList), int16_t{kRecordLength}, int16_t{2},
                             int16_t{30}, int16_t{0}, int16_t{0});
            // A list that cannot be made is no answer about the projects.
            if (handle <= 0) {
                handle = -1;
                return -2;
            }
            result = 0;
        }
        const std::string prd = name + "\\VELK7.PRD";
        char rec[16] = {};
        if (CNF_PLES(int16_t{0}, prd.c_str(), static_cast<int32_t>(prd.size() + 1), int16_t{1}, rec, int16_t{16}) <= 0)
            continue;
        const std::string version(rec + 8, 3);
        if (version != "7.0" && version != "7.5") continue;
        ProjectRecord r;
        r.name = name;
        r.version = version;
        // A project left out of the list would never be offered: none is.
        if (!write_record(handle, 0, r)) {
            delete_list(handle, current_folder());
            handle = -1;
            return -2;
        }
    }
    return result;
}

void multi_project(bool per_project) {
    if (per_project)
        per_project_run();
    else
        selection_run();
}

int16_t single_project() {
    int16_t result = 55;
    const bool mask = MASKEL(uint16_t{1}, kMaskSingle, int16_t{3}, int16_t{1000}, int32_t{520}) == 0;
    const bool go = disk_check(1, project_size(current_folder()));
    if (mask) MASKER();
    if (!go || report_open() != 0) return result;
    module_loop(1);
    int16_t loop = -1;
    if (finish_journal() >= 0) loop = module_loop(2);
    if (loop == 0) {
        ask(10310, 3, 0);
        result = 0;
    }
    report_close();
    list_protocol(loop, warnings(), errors());
    return result;
}

void set_free_space_reader(FreeSpaceReader reader) { g_free_space = reader != nullptr ? reader : free_kb_of_drive; }

}  // namespace conv
