// Opening and closing DATINFO7.DIS, creating it when it is missing or
// unusable, and comparing it with the folder (regeneration).
//
// While another project's database is open, the state block of the one
// before it and the folder that was current are parked in heap blocks whose
// addresses the live state keeps; parked states chain, so a second
// INFOAUF 10/11 parks the first one in turn and each INFOZU 10 unparks one.
// A failure to park (no memory) opens nothing and changes no folder.
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "block/heap.h"
#include "filesys/dirs.h"
#include "filesys/fileio.h"
#include "filesys/fnames.h"
#include "filesys/project.h"
#include "internal.h"
#include "screen/textout.h"
#include "screen/textwin.h"
#include "screen/window.h"
#include "velk/dates.h"
#include "velk/exec_info.h"
#include "velk/ptv.h"
#include "velk/ptext_screen.h"
#include "velk/strutil.h"
#include "velk/texts.h"

VELK_EXPORT void VERS_DINDEX(char* text, int32_t text_len, const int16_t& mode);

using namespace dindex;

namespace {

constexpr int kPathSize = 260;
constexpr int16_t kOpenShared = 0x42;  // read and write, others may read and write
constexpr int16_t kMaxAlignments = 999;
bool g_first_call_done = false;

// Status window and spinner of the regeneration.
struct StatusWindow {
    bool shown = false;
    int16_t column = 0;
    int phase = 0;
};

bool open_status(int16_t number, StatusWindow& w) {
    if (!dindex::open_message_window(number)) return false;
    // The spinner "( )" takes the place of the text's last three characters.
    const int16_t len_mode = 0, top = 0, margin = 1;
    const int16_t len = PTV_LENG(len_mode);
    w.shown = true;
    w.column = static_cast<int16_t>(len > 3 ? margin + len - 3 : margin);
    w.phase = 0;
    const char start[] = "( )";
    BTEXT(top, w.column, start, 3);
    return true;
}

void turn(StatusWindow& w) {
    if (!w.shown) return;
    static const char kPhases[] = "-\\|/";
    w.phase = w.phase % 4 + 1;
    const int16_t top = 0;
    const auto column = static_cast<int16_t>(w.column + 1);
    BTEXT(top, column, &kPhases[w.phase - 1], 1);
}

void first_call() {
    if (g_first_call_done) return;
    g_first_call_done = true;
    char version[8];
    const int16_t version_mode = 0, date_mode = 1;
    VERS_DINDEX(version, sizeof version, version_mode);
    try {
        protocol(text(kTxtVersionLine) + std::string(version, sizeof version));
    } catch (const std::bad_alloc&) {
        // The version line is a trace: without memory it is left out.
    }
    char date[8];
    VERS_DINDEX(date, sizeof date, date_mode);
    if (PTBVER(kTxtDate, date, sizeof date) == 0) {
        // The name on the stack: the warning does not depend on memory.
        char own[64];
        message(kTxtTooOld, 1, text_into(kTxtOwnTexts, own, sizeof own));
    }
    state().open_mode = 0;
}

int16_t open_database() {
    char name[16] = "DATINFO7.DIS";
    return C_OPEN(name, sizeof name, kOpenShared);
}

bool access_refused(int16_t h) { return h == -5 || h == -32 || h == -33; }

// Steps 3 to 7 of the opening; the caller handles a failure.
int16_t open_file(int16_t mode, bool may_create) {
    State& s = state();
    s.wanted = s.index_current = 0;
    s.index = 0;
    int16_t result = -1;
    int16_t h = open_database();
    if (access_refused(h)) return -4;
    if (h < 0) {
        if (!may_create) return -3;
        result = -3;
        const int16_t unused = 0;
        const int16_t open_mode = s.open_mode;
        const int16_t checked = DIS_INFOCHK(unused);
        s.open_mode = open_mode;
        s.wanted = s.index_current = 0;
        s.index = 0;
        if (checked != 0) return result;
        h = open_database();
        if (h < 0) return access_refused(h) ? int16_t{-4} : result;
    }
    s.file = h;
    const int16_t zero = 0;
    if (DIS_KOPFLES(zero) < 0) return result;
    s.ini = 0;
    if (mode == 1) files_open_table();
    return 1;
}

void close_file_only() {
    State& s = state();
    // closing a file opened for reading (or given up): nothing to lose.
    if (s.file > 0) (void)C_CLOSE(s.file);
    s.file = -1;
    const int16_t close = -9;
    DIS_LHAND(close);
}

// Unparks the state and folder before the last INFOAUF 10/11.
void unpark() {
    State& s = state();
    const velk::addr32_t saved_state = s.saved_state, saved_path = s.saved_path;
    if (saved_state != 0) {
        std::memcpy(&s, velk::from_addr(saved_state), sizeof(State));
        HEAP_FREE(saved_state);
    } else {
        s.open_mode = 0;
    }
    if (saved_path != 0) {
        char* path = velk::from_addr<char>(saved_path);
        SETPATH(path, kPathSize);
        HEAP_FREE(saved_path);
    }
}

int16_t open_other(int16_t mode) {
    State& s = state();
    if (TESTVELK() != 0) return 0;
    velk::addr32_t path_block = 0, state_block = 0;
    if (HEAP_ALLO(int16_t{kPathSize}, path_block) != 0 || path_block == 0) return -2;
    char* saved = velk::from_addr<char>(path_block);
    std::memset(saved, 0, kPathSize);
    GETPATH(saved, kPathSize);
    char target[kPathSize];
    std::memset(target, 0, sizeof target);
    char empty[1] = {0};
    const int16_t flags = mode == 10 ? 0 : 0x100;
    if (CPROJEKT(flags, empty, 1, target, kPathSize - 1) < 0) {
        HEAP_FREE(path_block);
        return -10;
    }
    if (target[0] == '\0' || target[0] == ' ') std::memcpy(target, saved, kPathSize);  // the current project
    if (HEAP_ALLO(static_cast<int16_t>(sizeof(State)), state_block) != 0 || state_block == 0) {
        HEAP_FREE(path_block);
        return -2;
    }
    if (SETPATH(target, kPathSize) < 0) {
        HEAP_FREE(state_block);
        HEAP_FREE(path_block);
        return -10;
    }
    std::memcpy(velk::from_addr(state_block), &s, sizeof(State));
    s.saved_state = state_block;
    s.saved_path = path_block;
    s.open_mode = mode;
    s.file = -1;
    s.ini = 0;
    const int16_t r = open_file(mode, false);
    if (r == 1) return 1;
    close_file_only();
    unpark();
    return r;
}

// Alignment entries of the index: the alignment library's numbers, and
// virtual alignments from the data files named after an alignment.
[[nodiscard]] bool alignment_entries() {
    std::vector<int16_t> numbers(kMaxAlignments);
    std::vector<int16_t> kinds;
    int16_t count = 0;
    list_alignments(numbers.data(), kMaxAlignments, count);
    numbers.resize(static_cast<size_t>(count));
    kinds.assign(numbers.size(), kAlignment);

    char codes[91];
    int16_t codes_len = 0;
    const int16_t codes_size = 90;
    PTLESB(kTxtKindCodes, codes, codes_len, codes_size);
    const int ncodes = codes_len / 3;

    int16_t walk = 1, number = 0, flags = 0;
    const int16_t all = 0;
    char key[kKeySize];
    while (DIS_LLES(walk, all, key, kKeySize, number, flags) == 0) {
        const std::string_view ext(key + 9, 3);
        if (ext != "VLK" && ext != "MD7") continue;
        int code = -1;
        for (int c = 0; c < ncodes; ++c)
            if (std::memcmp(key, codes + 3 * c, 3) == 0) code = c;
        if (code < 0) continue;
        int n = 0;
        bool ok = true;
        for (int i = 3; i < 6; ++i) {
            if (key[i] < '0' || key[i] > '9') ok = false;
            n = n * 10 + (key[i] - '0');
        }
        if (!ok || n <= 0) continue;
        bool known = false;
        for (int16_t v : numbers) known = known || v == n;
        if (known) continue;
        const std::string_view code_text(codes + 3 * code, 3);
        const int16_t kind = code_text == "AXE" ? kAlignment : kVirtual;
        if (numbers.size() < static_cast<size_t>(kMaxAlignments)) {
            numbers.push_back(static_cast<int16_t>(n));
            kinds.push_back(kind);
        } else {
            numbers.back() = static_cast<int16_t>(n);
            kinds.back() = kind;
        }
    }
    for (size_t i = 0; i < numbers.size(); ++i) {
        char k[kKeySize];
        if (DIS_AXEEIN(numbers[i], k, kKeySize) != 0) continue;
        const int16_t zero = 0;
        if (DIS_LSHR(k, kKeySize, zero, kinds[i]) < 0) return false;
    }
    return true;
}

struct DirData {
    uint16_t date = 0;
    uint16_t time = 0;
    int32_t size = 0;
};

}  // namespace

namespace dindex {

bool open_message_window(int16_t number) {
    if (PTVEIN(number) != 0) return false;
    const int16_t len_mode = 0;
    const int16_t len = PTV_LENG(len_mode);
    int16_t width = static_cast<int16_t>(len + 2);
    if (width < 35) width = 35;
    const int16_t columns_key = 3;
    const int16_t columns = GRATYP(columns_key);
    // Without the toolkit's width the window stack centres it (code 1000).
    const auto column = columns > 0 ? static_cast<int16_t>((columns - width + 1) / 2) : int16_t{1000};
    // Frame code 17 is the window's colour, as every framed window of the
    // system is given; its background is kept and comes back at the close.
    const int16_t row = 18, height = 1, frame_code = 17, framed = screen::kOptFramed;
    if (SWIND(row, column, height, width, frame_code, framed) < 0) return false;
    // The text one blank in from the frame.
    const int16_t top = 0, margin = 1, as_is = -1;
    PTEXTV(top, margin, as_is);
    return true;
}

void open_reset() {
    State& s = state();
    while (s.open_mode >= 10 && s.saved_state != 0) {
        close_file_only();
        unpark();
    }
    close_file_only();
    ini_close();
    s = State{};
    g_first_call_done = false;
}

}  // namespace dindex

int16_t INFOAUF(const int16_t& mode) {
    first_call();
    State& s = state();
    if (mode >= 10) return open_other(mode == 10 ? int16_t{10} : int16_t{11});
    if (s.file > 0) return 0;
    s.saved_path = s.saved_state = 0;
    s.open_mode = 1;
    const int16_t r = open_file(mode, true);
    if (r == 1) return 1;
    close_file_only();
    s.open_mode = 0;
    return r;
}

int16_t INFOZU(const int16_t& mode) {
    State& s = state();
    if (mode >= 10 && s.open_mode <= 1) return -1;
    for (;;) {
        ini_close();
        if (mode == 1 && s.open_mode <= 1) files_close_table();
        if (s.file > 0) {
            {
                HeaderLock lock;
                const int16_t zero = 0, with_index = 1;
                // the saved name index only spares the next open its build: a
                // header written without it has that open build the index anew.
                if (DIS_KOPFLES(zero) == 0) (void)DIS_KOPFSHR(with_index);
            }
            if (mode == 3) return 0;
            close_file_only();
        }
        if (s.open_mode >= 10) {
            unpark();
            if (mode < 10) continue;
            return 0;
        }
        s.open_mode = 0;
        return 0;
    }
}

int16_t DIS_INFOCHK(const int16_t&) {
    State& s = state();
    if (is_open()) return 0;
    const int16_t h = open_database();
    if (h > 0) {
        uint8_t b[kHeaderSize];
        const int16_t got = C_IREAD(h, b, int16_t{kHeaderSize});
        // closing a file opened for reading (or given up): nothing to lose.
        (void)C_CLOSE(h);
        const bool valid = got == kHeaderSize && b[0] == 'D' && b[1] == 'I' && b[2] == kVersion && b[3] == 0;
        if (valid) {
            s.file = -1;
            s.open_mode = 0;
            s.ini = 0;
            return 0;
        }
    } else if (access_refused(h)) {
        return -1;  // another process holds it: never recreate it under that process
    }
    char name[16] = "DATINFO7.DIS";
    const int16_t attributes = 0;
    const int16_t f = C_CREAT(name, sizeof name, attributes);
    if (f < 0) return -1;
    s.file = f;
    s.open_mode = 1;
    uint8_t zeros[kRecordSize] = {};
    if (C_IWRITE(f, zeros, int16_t{kRecordSize}) != kRecordSize) {
        close_file_only();
        s.open_mode = 0;
        return -1;
    }
    s.header = Header{};
    s.header.magic = kMagic;
    s.header.version = kVersion;
    s.wanted = 1;
    s.index_current = 0;
    const int16_t zero = 0;
    if (DIS_KOPFSHR(zero) < 0) {
        close_file_only();
        s.open_mode = 0;
        return -1;
    }
    s.index = 0;
    const int16_t generate = 1;
    int16_t count = 0;
    DIS_UPDEXI(generate, count);
    // closing the file index after this call: each record was written when it changed.
    (void)INFOZU(zero);
    s.file = -1;
    s.open_mode = 0;
    s.ini = 0;
    return 0;
}

namespace {

int16_t update_index(const int16_t& mode, int16_t& count, StatusWindow& window) {
    State& s = state();
    count = 0;
    if (!is_open()) return -1;
    int16_t status_text = 0;
    switch (mode) {
        case 1: status_text = kTxtGenerating; break;
        case 2: status_text = kTxtReadingFolder; break;
        case 3: status_text = kTxtTargetGenerating; break;
        case 4: status_text = kTxtUpdating; break;
        default: break;
    }
    if (status_text != 0) open_status(status_text, window);

    const int16_t current = 10, close = -9, create = 0, zero = 0;
    if (DIS_KOPFLES(current) < 0) {
        if (window.shown) RWIND();
        return -1;
    }
    DIS_LHAND(close);
    if (DIS_LHAND(create) <= 0) {
        if (window.shown) RWIND();
        return -1;
    }

    // An index left part made is no index: the next lookup builds it anew
    // from the records.
    const auto give_up = [&] {
        DIS_LHAND(close);
        s.index_current = 0;
        if (window.shown) RWIND();
        return int16_t{-1};
    };

    // Folder pass: every file with a valid key, numbered -1, -2, ...
    std::vector<DirData> dir;
    char pattern[8] = "*.*";
    int16_t ignored = 0;
    {
        // A folder that could not be read whole is no folder without those
        // files: their records would be taken as stale and removed.
        struct Scan {
            uint32_t handle;
            ~Scan() {
                // ending a folder scan: nothing was written.
                if (handle != 0) (void)ENTRY_ZU(handle);
            }
        } scan{ENTRY_AUF(ignored, pattern, sizeof pattern)};
        if (scan.handle == 0) return give_up();
        FilesysDirEntry e;
        int16_t found = 0;
        while ((found = ENTRY_SUCH(scan.handle, e)) == 0) {
            if ((e.attributes & 0x10) != 0) continue;
            char key[kKeySize];
            if (host_name_key(e.name, key) != 0) continue;
            if (DIS_SONDFL(key, kKeySize) != 0) continue;
            if (dir.size() >= static_cast<size_t>(kMaxRecord)) {
                found = -1;  // the index holds no more
                break;
            }
            dir.push_back({e.date, e.time, static_cast<int32_t>(e.size)});
            const auto number = static_cast<int16_t>(-static_cast<int32_t>(dir.size()));
            // A file the index does not hold would have its record taken as stale and removed.
            if (DIS_LSHR(key, kKeySize, number, zero) < 0) return give_up();
            turn(window);
        }
        if (found != -1) return give_up();
    }

    // Alignment pass.
    if (!alignment_entries()) return give_up();

    // Record pass: compare every record with the folder.
    bool index_short = false;
    s.header.first_free = 0;
    s.header.highest = 32000;
    for (int32_t i = 1; i <= s.header.highest; ++i) {
        const auto n = static_cast<int16_t>(i);
        Record r;
        if (const int16_t read = read_record(n, r.data()); read != 0) {
            // A record not read may be a file's: the creation pass would make it twice.
            if (read == kUnreadable) index_short = true;
            break;
        }
        turn(window);
        if (std::memcmp(r.data(), kMarker.data(), kKeySize) == 0) break;
        const char* key = reinterpret_cast<const char*>(r.data());
        bool remove = false;
        int16_t number = 0, flags = 0;
        if (DIS_KEYTEST(key, kKeySize) != 0) {
            remove = !blank(r.data(), kKeySize);
        } else if (DIS_LSUCH(key, kKeySize, number, flags) != 0 || number > 0) {
            remove = true;
        } else {
            if (number < 0 && static_cast<size_t>(-number) <= dir.size()) {
                const DirData& d = dir[static_cast<size_t>(-number - 1)];
                if (static_cast<uint16_t>(get16(r, rec::kChangedDate)) != d.date ||
                    static_cast<uint16_t>(get16(r, rec::kChangedTime)) != d.time || get32(r, rec::kSize) != d.size) {
                    put16(r, rec::kChangedDate, d.date);
                    put16(r, rec::kChangedTime, d.time);
                    put32(r, rec::kSize, d.size);
                    int16_t at = n;
                    DIS_WRSATZ(at, r.data());
                }
            }
            // A record the index does not hold would be made again by the creation pass.
            if (DIS_LSHR(key, kKeySize, n, get16(r, rec::kFlags)) < 0) index_short = true;
        }
        if (remove) {
            DIS_SATZLOE(n);
            s.index_current = s.wanted;
        }
    }

    // Creation pass: a record for every entry that has none.
    int16_t walk = 1, number = 0, flags = 0;
    const int16_t all = 0;
    char key[kKeySize];
    while (!index_short && DIS_LLES(walk, all, key, kKeySize, number, flags) == 0) {
        ++count;
        if (number > 0) continue;
        Record r;
        DIS_SATZINI(r.data());
        std::memcpy(r.data(), key, kKeySize);
        if ((flags & 0xFF) > 3) put16(r, rec::kFlags, flags & 0xFF);
        DIS_DATART(r.data());
        if (number < 0 && static_cast<size_t>(-number) <= dir.size()) {
            // The folder pass read its dates and size already.
            const DirData& d = dir[static_cast<size_t>(-number - 1)];
            put16(r, rec::kCreatedDate, d.date);
            put16(r, rec::kCreatedTime, d.time);
            put16(r, rec::kChangedDate, d.date);
            put16(r, rec::kChangedTime, d.time);
            put32(r, rec::kSize, d.size);
        } else {
            DIS_SATZZEIT(r.data());
        }
        int16_t at = 0;
        if (DIS_WRSATZ(at, r.data()) != 0) break;
        turn(window);
    }

    int16_t day = 0, month = 0, year = 0, hour = 0, minute = 0, second = 0;
    int16_t date = 0, time = 0;
    DATINT(zero, date, day, month, year);
    ZEIINT(zero, time, hour, minute, second);
    s.header.update_date = static_cast<uint16_t>(date);
    s.header.update_time = static_cast<uint16_t>(time);
    const int16_t keep_open = 3;
    if (index_short) {
        // Not saved as the index of the records: the header read below builds it anew.
        DIS_LHAND(close);
        s.index_current = 0;
    }
    // closing the file index after this call: each record was written when it changed.
    (void)INFOZU(keep_open);
    if (window.shown) RWIND();
    return index_short ? int16_t{-1} : int16_t{0};
}

}  // namespace

// Memory refused in the middle ends the reorganisation as a refused entry
// does: the index part made is dropped and built anew at the next lookup.
int16_t DIS_UPDEXI(const int16_t& mode, int16_t& count) {
    StatusWindow window;
    try {
        return update_index(mode, count, window);
    } catch (const std::bad_alloc&) {
        const int16_t close = -9;
        DIS_LHAND(close);
        state().index_current = 0;
        if (window.shown) RWIND();
        return -1;
    }
}

int16_t DIS_EXIINI(const char* name, int32_t name_len) {
    char key[kKeySize];
    if (DIS_NAMEIN(name, name_len, key, kKeySize) != 0) return 0;
    uint8_t definition[kDefinitionSize];
    return DIS_INFOINI(key, kKeySize, definition) > 0 ? int16_t{1} : int16_t{0};
}

namespace {

// Upper case, normalised, without a trailing backslash.
std::string folder_form(std::string path) {
    path.resize(kPathSize, '\0');
    char full[kPathSize + 1];
    std::memset(full, 0, sizeof full);
    const int16_t n = NORMFN(path.data(), kPathSize, full, kPathSize);
    if (n == -8) throw std::bad_alloc();  // memory refused: no folder to compare
    std::string out(full, n > 0 ? static_cast<size_t>(n < kPathSize ? n : kPathSize) : 0);
    while (!out.empty() && out.back() == '\0') out.pop_back();
    if (out.size() > 1 && out.back() == '\\') out.pop_back();
    const auto len = static_cast<int16_t>(out.size());
    if (len > 0) GROSS(out.data(), len, len);
    return out;
}

int16_t project_kind(const char* path, int32_t path_len) {
    std::string given(path, static_cast<size_t>(path_len < 0 ? 0 : path_len));
    given = given.substr(0, given.find('\0'));
    if (!given.empty() && given.front() == '<') {
        std::string in = given;
        in.push_back('\0');
        char out[kPathSize + 1];
        std::memset(out, 0, sizeof out);
        const int16_t flags = 0;
        const int16_t r = PROJPFAD(flags, in.data(), static_cast<int32_t>(in.size()), out, kPathSize);
        if (r < 0) return r;
        given.assign(out, static_cast<size_t>(r < kPathSize ? r : kPathSize));
    }
    given.resize(kPathSize, '\0');
    if (GPATH(given.data(), kPathSize) == -8) return -8;
    const std::string dir = folder_form(given.substr(0, given.find('\0')));
    char cur[kPathSize + 1];
    std::memset(cur, 0, sizeof cur);
    if (GETPATH(cur, kPathSize) == -8) return -8;
    const std::string current = folder_form(cur);
    auto same = [](std::string a, std::string b) {
        a.resize(kPathSize, '\0');
        b.resize(kPathSize, '\0');
        return CMPFN(a.data(), kPathSize, b.data(), kPathSize) != 0;
    };
    if (same(current, dir)) return 0;
    char sys[kPathSize + 1];
    std::memset(sys, 0, sizeof sys);
    char empty[1] = {0};
    const int16_t flags = 0;
    const int16_t system = CPROJEKT(flags, empty, 1, sys, kPathSize);
    if (system == -8) return system;  // memory refused: not "another folder"
    if (system >= 0 && same(folder_form(sys), dir)) return 1;
    return 2;
}

}  // namespace

// Memory refused while the folders are compared is the file layer's -8, as
// PROJPFAD answers it: no kind is guessed.
int16_t DIS_PRJART(int16_t& reserved, const char* path, int32_t path_len) {
    reserved = 0;
    try {
        return project_kind(path, path_len);
    } catch (const std::bad_alloc&) {
        return -8;
    }
}
