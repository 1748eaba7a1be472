// Directories, drives, disk space and temporary files on the host's one
// tree. Temporary data files are created exclusively: an existing file of
// the same name (another run's, or one of ours still open) is never
// truncated; the next number is taken instead and remembered for the kind.
#include "filesys/dirs.h"
#include "filesys/fileio.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <limits>
#include <map>
#include <random>
#include <new>
#include <string>

#include "fs_internal.h"
#include "platform/files.h"
#include "runtime/text.h"

using namespace filesys;

namespace {

constexpr int16_t kTheDrive = 3;  // "C": the host's one tree
constexpr int32_t kErrInvalidDrive = 15;
constexpr int16_t kRecTempFolders = 4000;
constexpr int kTempSlots = 4;
constexpr int32_t kErrBadTempFolder = -400;
constexpr int kNumberTries = 100;
constexpr int32_t kTextOpened = 21701;  // "TMPAUF:"
constexpr int32_t kTextClosed = 21702;  // "TMPZU :"

// Zero and every negative number count as the current drive, so only positive numbers other than 3
// are refused.
bool valid_drive(int16_t drive) { return drive <= 0 || drive == kTheDrive; }

int16_t put(char* out, int32_t len, std::string_view s) { return static_cast<int16_t>(put_text(out, len, s)); }

// One temporary file opened by TMPAUF and not yet closed by TMPZU. A handle of 0 marks the slot as
// free. The name itself is not kept: TMPZU builds it again from kind, folder and number through
// temp_name.
struct TempSlot {
    int16_t handle = 0;
    std::string kind;
    int16_t folder = 0;
    int number = 0;
};

// State shared by TMPAUF, TMPZU and TMPDNAM. An entry in the number map appears only after TMPAUF
// has created a file for that kind and folder; a run number of -1 means that none has been drawn
// yet.
struct TempState {
    std::array<TempSlot, kTempSlots> slots;
    std::map<std::string, int> numbers;  // kind + folder -> number in use
    int run_number = -1;
};

TempState& temp_state() {
    static TempState state;
    return state;
}

// Draws a number from 0 to 9999 on first use and keeps it, so every kind without an entry of its
// own starts from the same number until reset_tempfiles clears the state.
int run_number() {
    TempState& st = temp_state();
    if (st.run_number < 0) st.run_number = static_cast<int>(std::random_device{}() % 10000u);
    return st.run_number;
}

// Kind "AB " with folder 1 gives the key "AB 1". The folder is not checked here; temp_name refuses
// a bad one before TMPAUF stores anything under the key.
std::string temp_key(std::string_view kind, int16_t folder) { return std::string(kind) + char('0' + folder); }

int temp_number(std::string_view kind, int16_t folder) {
    const auto& numbers = temp_state().numbers;
    const auto it = numbers.find(temp_key(kind, folder));
    return it == numbers.end() ? run_number() : it->second;
}

// The 3-character kind as the name takes it: blank padded, cut at 3.
std::string kind_of(const char* kind, int32_t kind_len) {
    std::string k = arg_text(kind, kind_len).substr(0, 3);
    k.resize(3, ' ');
    return k;
}

// Kind "AB ", folder 1 and number 42 give "AB 10042.TMP". The name takes 12 characters plus the
// NUL, which fits the buffer because kind_of delivers exactly 3 characters and the remainder keeps
// the number to 4 digits.
int32_t temp_name(int16_t folder, const std::string& kind, int number, std::string& out) {
    if (folder < 0 || folder > 2) return kErrBadTempFolder;
    char file[16];
    std::snprintf(file, sizeof file, "%s%d%04d.TMP", kind.c_str(), folder, number % 10000);
    std::string dir;
    // Folder 0 has no configured directory, so its name stays relative to the current one. Folders
    // 1 and 2 take 32-byte fields at offsets 8 and 40 of the record; the second ends at byte 72,
    // so a shorter or missing record is ignored and the bare file name is used as well.
    if (folder > 0) {
        char rec[72];
        const int32_t n = read_config(1, kRecTempFolders, rec, sizeof rec);
        if (n >= 72) dir = arg_text(rec + (folder == 1 ? 8 : 40), 32);
    }
    out = dir.empty() ? std::string(file) : join_path(dir, file);
    return static_cast<int32_t>(out.size());
}

}  // namespace

namespace filesys {

// Handles a drive prefix before changing directory. For "C:\HOME" the letter gives 67 - 64 = 3,
// the drive is ready, and "\HOME" is set. "D:\HOME" gives 4 and ends with -1. "C:" alone succeeds
// and leaves the current directory as it is.
int32_t set_path(std::string_view path) {
    std::string p(path);
    if (p.size() >= 2 && p[1] == ':') {
        const auto drive = static_cast<int16_t>(upcase_ascii(p.substr(0, 1))[0] - 64);
        if (TDISK(drive) != 0) return -1;
        p.erase(0, 2);
        if (p.empty()) return 0;
    }
    return plat::set_current_dir(host_form(p));
}

void reset_tempfiles() { temp_state() = TempState{}; }

// The cap keeps the result from turning negative, which callers of AVAILX would read as an error
// code. 3 TiB are 3221225472 KiB and come back as 2147483647.
int32_t free_kib(uint64_t free_bytes) {
    const uint64_t kib = free_bytes / 1024;
    constexpr auto kMax = static_cast<uint64_t>(std::numeric_limits<int32_t>::max());
    return static_cast<int32_t>(kib > kMax ? kMax : kib);
}

}  // namespace filesys

// current_dir_upper reports an unavailable directory by throwing NoCurrentDir; its status becomes
// the result here and in CURDIR.
int16_t GETPATH(char* path, int32_t path_len) try {
    return put(path, path_len, current_dir_upper());
} catch (const std::bad_alloc&) {
    return filesys::kRefused;
} catch (const filesys::NoCurrentDir& e) {
    return static_cast<int16_t>(e.status);
}

// Unlike GETPATH this answers 0 instead of the length, and a field that is too short gives the
// system code for an overlong name.
int16_t CURDIR(const int16_t& drive, char* path, int32_t path_len) try {
    if (!valid_drive(drive)) return -kErrInvalidDrive;
    return put(path, path_len, current_dir_upper()) < 0 ? -plat::kErrFilenameTooLong : 0;
} catch (const std::bad_alloc&) {
    return filesys::kRefused;
} catch (const filesys::NoCurrentDir& e) {
    return static_cast<int16_t>(e.status);
}

int16_t CURDSK(const int16_t& mode) { return mode != 0 ? -1 : kTheDrive; }

int16_t CURSDSK(const int16_t& mode, char* root, int32_t root_len) {
    if (mode != 0) return -1;
    return put(root, root_len, "") < 0 ? -1 : 0;
}

// Only checks the number. With a single tree there is nothing to switch, so the current directory
// stays the same.
int16_t SETDSK(const int16_t& drive) { return valid_drive(drive) ? 0 : -kErrInvalidDrive; }

// Goes through set_path, so a drive prefix is checked and removed first; CHDIR hands the whole
// text to host_form instead.
int16_t SETPATH(char* path, int32_t path_len) try {
    upcase_arg(path, path_len);
    return static_cast<int16_t>(set_path(arg_text(path, path_len)));
} catch (const std::bad_alloc&) {
    return filesys::kRefused;
}

int16_t CHDIR(char* path, int32_t path_len) try {
    upcase_arg(path, path_len);
    return static_cast<int16_t>(plat::set_current_dir(host_form(arg_text(path, path_len))));
} catch (const std::bad_alloc&) {
    return filesys::kRefused;
}

int16_t MKDIR(char* path, int32_t path_len) try {
    upcase_arg(path, path_len);
    return static_cast<int16_t>(plat::dir_create(host_form(arg_text(path, path_len))));
} catch (const std::bad_alloc&) {
    return filesys::kRefused;
}

int16_t REMDIR(char* path, int32_t path_len) try {
    upcase_arg(path, path_len);
    return static_cast<int16_t>(plat::dir_remove(host_form(arg_text(path, path_len))));
} catch (const std::bad_alloc&) {
    return filesys::kRefused;
}

// The first character decides, wherever the colon stands: "c:\x" gives 3, and "AB:C" gives 1.
int16_t GIDISK(char* name, int32_t name_len) {
    const std::string_view n = arg_view(name, name_len);  // in place: nothing to refuse
    if (n.empty() || n.find(':') == std::string_view::npos) return 0;
    return static_cast<int16_t>(velk::upper_ascii(n[0]) - 64);
}

// Errors are negative and sizes are zero or more, so the sign alone tells them apart. Every valid
// drive number is answered from the current directory's file system.
int32_t AVAILX(const int16_t& drive) try {
    if (!valid_drive(drive)) return -kErrInvalidDrive;
    uint64_t free_bytes = 0, total = 0;
    const int32_t r = plat::disk_space(".", free_bytes, total);
    if (r != 0) return r;
    return free_kib(free_bytes);
} catch (const std::bad_alloc&) {
    return filesys::kRefused;
}

// A full disk still counts as ready, because 0 free units is not an error.
int16_t TDISK(const int16_t& drive) { return AVAILX(drive) >= 0 ? 0 : -1; }

int16_t DSKPROPS(const int16_t& drive, int32_t& sectors_per_cluster, int32_t& free_clusters, int32_t& bytes_per_sector,
                 int32_t& total_clusters) try {
    if (!valid_drive(drive)) return -kErrInvalidDrive;
    uint64_t free_bytes = 0, total = 0;
    const int32_t r = plat::disk_space(".", free_bytes, total);
    if (r != 0) return static_cast<int16_t>(r);
    // Must stay equal to the 8 sectors of 512 bytes reported below, or callers multiplying the
    // values get a wrong size. 1 GiB free gives 262144 clusters.
    constexpr uint64_t kCluster = 4096;
    constexpr auto kMax = static_cast<uint64_t>(std::numeric_limits<int32_t>::max());
    sectors_per_cluster = 8;
    bytes_per_sector = 512;
    free_clusters = static_cast<int32_t>(std::min(free_bytes / kCluster, kMax));
    total_clusters = static_cast<int32_t>(std::min(total / kCluster, kMax));
    return 0;
} catch (const std::bad_alloc&) {
    return filesys::kRefused;
}

int16_t ISNTFS(char* root, int32_t root_len) try {
    const std::string r = arg_text(root, root_len);
    return is_directory(r.empty() ? std::string("\\") : r) ? 1 : -1;
} catch (const std::bad_alloc&) {
    return filesys::kRefused;
}

int16_t FILESYS_NETDREXI(char*, int32_t) { return -1; }

// The field is both input and output: it holds the folder on entry and the full file name on
// success. An empty folder means the current directory.
int16_t TMPFN(char* path, int32_t path_len, const int16_t& attributes) try {
    const std::string dir = arg_text(path, path_len);
    std::string name;
    const int32_t h = plat::temp_file(host_form(dir.empty() ? std::string(".") : dir), "VLK", name);
    if (h < 0) return static_cast<int16_t>(h);
    (void)plat::file_close(h);  // a new empty file: nothing written to lose
    // A file without the attributes asked for is not handed out as made.
    const int32_t set = attributes != 0 ? plat::file_set_attributes(name, static_cast<uint16_t>(attributes)) : 0;
    // The name is written back only after the attributes were set. On either failure the new file
    // is removed again, with its attributes put back to normal first so that a read-only mark does
    // not hinder the deletion.
    if (set != 0 || put(path, path_len, name) < 0) {
        // Best effort on the way out: the failure is the answer.
        (void)plat::file_set_attributes(name, plat::kAttrNormal);
        (void)plat::file_delete(name);
        // A positive attribute result is turned into -1, so a failure cannot be taken for the
        // success value 1.
        return set != 0 ? static_cast<int16_t>(set < 0 ? set : -1) : int16_t{-plat::kErrFilenameTooLong};
    }
    return 1;
} catch (const std::bad_alloc&) {
    return filesys::kRefused;
}

// Only builds a name; no file is created or looked for.
int16_t C_TMPNAM(char* name, int32_t name_len, char* path, int32_t path_len) try {
    std::string dir = plat::temp_dir();
    if (!dir.empty() && dir.back() != '\\') dir += '\\';
    const std::string out = dir + arg_text(name, name_len);
    if (out.size() > static_cast<size_t>(kMaxName)) return -1;
    return put(path, path_len, out);
} catch (const std::bad_alloc&) {
    return filesys::kRefused;
}

// Creates nothing. After a successful TMPAUF for the same kind and folder it yields that file's
// name; before that it yields the first name TMPAUF would try.
int16_t TMPDNAM(const int16_t& folder, char* kind, int32_t kind_len, char* path, int32_t path_len) try {
    const std::string k = kind_of(kind, kind_len);
    std::string name;
    const int32_t r = temp_name(folder, k, temp_number(k, folder), name);
    if (r < 0) return static_cast<int16_t>(r);
    return put(path, path_len, name);
} catch (const std::bad_alloc&) {
    return filesys::kRefused;
}

int16_t TMPAUF(const int16_t& folder, char* kind, int32_t kind_len) try {
    const std::string k = kind_of(kind, kind_len);
    const std::string key = temp_key(k, folder);
    int number = temp_number(k, folder);
    std::string name;
    int32_t h = 0;
    // Numbers wrap from 9999 to 0. After 100 names that all exist, h still holds the last "exists"
    // error, which becomes the result.
    for (int attempt = 0; attempt < kNumberTries; ++attempt, number = (number + 1) % 10000) {
        const int32_t r = temp_name(folder, k, number, name);
        if (r < 0) return static_cast<int16_t>(r);
        plat::OpenSpec spec;
        spec.access = plat::Access::kReadWrite;
        spec.share = plat::Share::kNone;
        spec.disposition = plat::Disposition::kCreateNew;
        h = plat::file_open(host_form(name), spec);
        // Only an existing file leads to another number. Success or any other error ends the loop,
        // and the break skips the increment, so number and name still belong to the file just
        // tried.
        if (h != -plat::kErrFileExists && h != -plat::kErrAlreadyExists) break;
    }
    if (h >= 0) {
        try {
            temp_state().numbers[key] = number;
        } catch (const std::bad_alloc&) {
            // Not remembered, so TMPZU could not find it: the new file goes again.
            (void)plat::file_close(h);                 // made empty just now: nothing to lose
            (void)plat::file_delete(host_form(name));  // best effort on the way out: the refusal is the answer
            h = filesys::kRefused;
        }
    }
    // The protocol line is written whenever a name was built, also for a
    // creation that failed, so the failing file can be found.
    protocol_entry(kTextOpened, name, h);
    if (h < 0) return static_cast<int16_t>(h);
    // Takes the first free slot; TMPZU deletes only files whose handle it finds here.
    for (TempSlot& s : temp_state().slots) {
        if (s.handle == 0) {
            s = TempSlot{static_cast<int16_t>(h), k, folder, number};
            break;
        }
    }
    return static_cast<int16_t>(h);
} catch (const std::bad_alloc&) {
    return filesys::kRefused;
}

int16_t TMPZU(const int16_t& handle) try {
    TempSlot* slot = nullptr;
    // Handle 0 is excluded because it marks free slots and would otherwise match one of them.
    for (TempSlot& s : temp_state().slots)
        if (s.handle == handle && handle != 0) slot = &s;
    // The name is made before the file is closed: a refusal leaves both as they were.
    std::string name;
    const int32_t named = slot != nullptr ? temp_name(slot->folder, slot->kind, slot->number, name) : 0;
    const std::string host = slot != nullptr && named >= 0 ? host_form(name) : std::string();
    const int16_t closed = C_CLOSE(handle);
    // A handle without a slot, such as one from C_OPEN, is simply closed and its file stays.
    if (slot == nullptr) return closed;
    // If the name could not be built, its error code becomes the result and no deletion is tried.
    // The slot is freed in either case.
    const int32_t r = named >= 0 ? plat::file_delete(host) : named;
    *slot = TempSlot{};
    protocol_entry(kTextClosed, name, r);
    return static_cast<int16_t>(r);
} catch (const std::bad_alloc&) {
    return filesys::kRefused;
}
