// The open-file table and the file routines of the line store.
//
// A text image is a block set whose byte length is the position of its
// end-of-file byte: lines ended by CR LF, then one byte 26. Loading never
// trusts the file: it reads until the file ends, stops with a status when
// the image would not fit the block area, and repairs the end so that the
// invariant holds for any bytes. Writing never overwrites the file in place:
// the image goes to a new file beside it that then replaces the old one, so
// a failed write leaves the old file and the changed flag as they were.
#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "block/blockfile.h"
#include "block/blocks.h"
#include "dindex/dindex.h"
#include "filesys/fileio.h"
#include "filesys/fnames.h"
#include "filesys/project.h"
#include "internal.h"
#include "platform/files.h"
#include "platform/loader.h"
#include "runtime/fmtio.h"
#include "screen/textout.h"
#include "velk/msgbox.h"
#include "velk/ptv.h"
#include "velk/texts.h"

namespace recedit::detail {
namespace {

constexpr int16_t kTxtOpenFailed = 533;
constexpr int16_t kTxtWriteFailed = 536;
constexpr int16_t kTxtStillNotWritten = 537;
constexpr int16_t kTxtEntryNotWritten = 23019;
constexpr int16_t kTxtDumpHead = 23000;
constexpr int16_t kTxtDumpVersion = 23001;
constexpr int16_t kTxtDumpLevels = 23002;
constexpr int16_t kTxtDumpOpen = 23003;
constexpr int16_t kTxtDumpCurrent = 23004;
constexpr int16_t kTxtDumpFile = 23005;
constexpr int16_t kTxtDumpEntry = 23006;
constexpr int16_t kTxtDumpFields = 23007;  // 23007..23015: DAT IZ IND NZ NZI NPZ MOD FLAG STU

constexpr char kVersion[] = " 7.500*a";
// The image must stay addressable by 16-bit block numbers with room to grow.
constexpr int64_t kMaxImageBlocks = 32000;
constexpr int16_t kErrTooLarge = -226;  // block memory full

struct Table {
    Entry entries[kEntries];
    std::string full_names[kEntries];  // the whole name when it is longer than the field
    int high = 0;
    int current = -1;
    int16_t level = 0;
    int32_t block_size = kBlockSize;
};

Table g_table;

int16_t default_message(int16_t kind, int16_t number, const std::string& name, int32_t value, bool has_value) {
    // The whole text: the write failures ask their question on a later line.
    PTV_EIN(number);
    PTVTXT(name.c_str(), static_cast<int32_t>(name.size()), static_cast<int16_t>(name.size()));
    if (has_value) PTVI4(value);
    const int16_t position = 1000, n = 0, length = 0, help = 0, object = 0;
    return MLD_ALLG(kind, position, n, "", 0, length, help, object);
}

using EdneuRoutine = int16_t (*)(const char*, int32_t, char*, int32_t);

int16_t default_new_name(char* name, int32_t name_len) {
    plat::LibHandle lib = plat::lib_find_loaded("_DINDEX.DLL");
    void* r = lib != nullptr ? plat::lib_routine(lib, "DIS_EDNEU") : nullptr;
    if (r == nullptr) return 1;
    // The dialog takes an extension: blank allows any.
    static const char any[] = "   ";
    return reinterpret_cast<EdneuRoutine>(r)(any, 3, name, name_len);
}

std::string name_part(const std::string& path) {
    const size_t cut = path.find_last_of("\\/:");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

MessageHook g_message = default_message;

// The file's entry in the index (size and time of the save): a name the
// index keeps entries for whose entry could not be written is told.
void update_entry(const std::string& name, const std::string& shown) {
    const int16_t number = 0;
    if (UPDEINT(number, name.c_str(), static_cast<int32_t>(name.size())) >= 0) return;
    char key[dindex::kKeySize];
    if (DIS_NAMEIN(name.c_str(), static_cast<int32_t>(name.size()), key, sizeof key) != 0 ||
        DIS_SONDFL(key, sizeof key) != 0)
        return;
    g_message(0, kTxtEntryNotWritten, shown, 0, false);
}

void default_index(const std::string& name, bool bare) {
    if (bare) {
        update_entry(name, name);
        return;
    }
    int16_t kind = 1;
    if (DIS_PRJART(kind, name.c_str(), static_cast<int32_t>(name.size())) != 1) return;
    const int16_t mode = 10;
    const int16_t opened = INFOAUF(mode);
    if (opened < 0) return;
    update_entry(name_part(name), name);
    // closing the file index after this call: each record was written when it changed.
    if (opened == 1) (void)INFOZU(mode);
}

NewNameHook g_new_name = default_new_name;
IndexHook g_index = default_index;

std::string field_name(const char* name, int32_t name_len) {
    std::string s = velk::field_string(name, name_len);
    const size_t nul = s.find('\0');
    if (nul != std::string::npos) s.resize(nul);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

void put_name(char* field, int32_t field_len, const std::string& value) {
    if (field == nullptr || field_len <= 0) return;
    std::memset(field, ' ', static_cast<size_t>(field_len));
    const size_t n = std::min<size_t>(value.size(), static_cast<size_t>(field_len));
    std::memcpy(field, value.data(), n);
    if (n < static_cast<size_t>(field_len)) field[n] = '\0';
}

// Resolves the project notation; the name as it stands when there is none
// or it cannot be resolved.
std::string expand(const std::string& name) {
    if (name.find_first_of("<>") == std::string::npos) return name;
    char in[300], out[300];
    put_name(in, sizeof in, name);
    const int16_t flags = 0;
    const int16_t n = PROJPFAD(flags, in, sizeof in, out, sizeof out);
    if (n <= 0) return name;
    return field_name(out, std::min<int32_t>(n, sizeof out));
}

// 1 the file is there, 0 it is not, negative when that could not be
// found out (a file taken for missing would be read as a blank one).
int16_t file_exists(const std::string& path) {
    char buf[300];
    put_name(buf, sizeof buf, path);
    const int16_t found = FILEXI(buf, sizeof buf);
    if (found < 0) return found;
    return found == 1 && name_part(path).find_first_of("*?") == std::string::npos ? int16_t{1} : int16_t{0};
}

int index_of(const Entry* e) { return static_cast<int>(e - g_table.entries); }

std::string entry_name(const Entry& e) {
    const std::string& full = g_table.full_names[index_of(&e)];
    return full.empty() ? std::string(e.name) : full;
}

void set_entry_name(Entry& e, const std::string& name) {
    std::memset(e.name, 0, sizeof e.name);
    std::memcpy(e.name, name.data(), std::min<size_t>(name.size(), kNameLen));
    g_table.full_names[index_of(&e)] = name.size() > kNameLen ? name : std::string();
}

void free_entry(Entry& e) {
    const int i = index_of(&e);
    e = Entry{};
    g_table.full_names[i].clear();
    if (i == g_table.high - 1) --g_table.high;
    if (g_table.current == i) g_table.current = -1;
}

// One blank line: CR LF 26.
int16_t make_blank(int16_t set, int32_t& length, int32_t& count, int32_t& last) {
    int32_t three = 3;
    const int16_t mode = 1;
    int16_t rc = BLK_DENDE(mode, set, three);
    if (rc < 0) return rc;
    const char blank[3] = {static_cast<char>(kCR), static_cast<char>(kLF), static_cast<char>(kEOF)};
    const int32_t at = 0;
    const int16_t n = 3;
    rc = BLK_DSHR(set, at, velk::to_addr(blank), n);
    if (rc < 0) return rc;
    length = 3;
    count = 1;
    last = 1;
    return 0;
}

int32_t set_length(int16_t set) {
    int32_t length = 0;
    const int16_t mode = 0;
    return BLK_DENDE(mode, set, length) < 0 ? -1 : length;
}

// Repairs the end of an image of `length` bytes holding `count` CRs: the
// trailing line ends, bytes 26 and blanks go, one CR LF 26 closes the text.
int16_t repair_end(int16_t set, int32_t length, int32_t& count, int32_t& out_length, int32_t& last) {
    Entry probe;
    probe.handle = set;
    probe.length = length + 1;  // the walk may read every byte
    int32_t q = length;
    int32_t tail_crs = 0;
    while (q >= 1) {
        int32_t avail = 0;
        uint8_t* p = span(probe, q, avail);
        if (p == nullptr) return -1;
        const uint8_t b = *p;
        if (b != kCR && b != kLF && b != kEOF && b != ' ') break;
        if (b == kCR) ++tail_crs;
        --q;
    }
    if (q < 1) return make_blank(set, out_length, count, last);
    count = count - tail_crs + 1;
    int32_t new_length = q + 3;
    const int16_t mode = 1;
    int16_t rc = BLK_DENDE(mode, set, new_length);
    if (rc < 0) return rc;
    const char end[3] = {static_cast<char>(kCR), static_cast<char>(kLF), static_cast<char>(kEOF)};
    const int16_t n = 3;
    rc = BLK_DSHR(set, q, velk::to_addr(end), n);
    if (rc < 0) return rc;
    out_length = new_length;
    probe.length = new_length;
    const int32_t cr = find_cr(probe, q, 1, true);
    last = cr > 0 ? cr + 2 : 1;
    return 0;
}

// Reads the open file into the empty set: every block filled from the file,
// the end repaired. 0 or the failing call's status.
int16_t read_into(int16_t set, int16_t fh, int32_t& count, int32_t& length, int32_t& last) {
    int64_t total = 0;
    count = 0;
    for (int64_t blocks = 0;; ++blocks) {
        if (blocks >= kMaxImageBlocks) return kErrTooLarge;
        const int16_t at_end = 32767, attributes = 0;
        const int16_t b = BLKNEU(set, at_end, attributes);
        if (b < 0) return b;
        velk::addr32_t addr = 0;
        const int16_t offset = 0;
        const int16_t rc = BLKADR(set, b, offset, addr);
        if (rc < 0) return rc;
        const int16_t want = kBlockSize;
        const int16_t got = C_READ(fh, addr, want);
        if (got < 0) return got;
        if (got == 0) {
            BLKLOE(set, b);
            break;
        }
        uint8_t* p = velk::from_addr<uint8_t>(addr);
        if (got < kBlockSize) std::memset(p + got, ' ', static_cast<size_t>(kBlockSize - got));
        count += static_cast<int32_t>(std::count(p, p + got, kCR));
        total += got;
    }
    int32_t len32 = static_cast<int32_t>(total);
    const int16_t mode = 1;
    const int16_t rc = BLK_DENDE(mode, set, len32);
    if (rc < 0) return rc;
    return repair_end(set, len32, count, length, last);
}

int16_t open_for_read(const std::string& path, int16_t mode) {
    char buf[300];
    put_name(buf, sizeof buf, path);
    return C_OPEN(buf, sizeof buf, mode);
}

// Loads a file (or a missing one as a blank line) into `set`.
int16_t load_into(int16_t set, const std::string& path, bool exists, int16_t open_mode, int32_t& count, int32_t& length,
                  int32_t& last) {
    if (!exists) return make_blank(set, length, count, last);
    const int16_t fh = open_for_read(path, open_mode);
    if (fh <= 0) return fh == 0 ? int16_t{-1} : fh;
    const int16_t rc = read_into(set, fh, count, length, last);
    // closing a file opened for reading (or given up): nothing to lose.
    (void)C_CLOSE(fh);
    return rc;
}

int16_t write_temp(const Entry& e, int32_t& h, const std::string& tmp, const std::string& path);

// Writes the image (without its byte 26) to a new file beside `path` and
// puts it in place. 0 or a negative status; the old file stays on failure.
int16_t write_image(const Entry& e, const std::string& path) {
    const size_t cut = path.find_last_of("\\/");
    const std::string folder = cut == std::string::npos ? std::string(".") : path.substr(0, cut + 1);
    std::string tmp;
    int32_t h = plat::temp_file(folder, "CDD", tmp);
    if (h <= 0) return static_cast<int16_t>(std::clamp<int32_t>(h, -32768, -1));
    try {
        return write_temp(e, h, tmp, path);
    } catch (const std::bad_alloc&) {
        // closing a file opened for reading (or given up): nothing to lose.
        if (h > 0) (void)plat::file_close(h);
        // best effort: removing a temporary or partial file of this call.
        (void)plat::file_delete(tmp);  // never a partial file left beside it
        throw;
    }
}

int16_t write_temp(const Entry& e, int32_t& h, const std::string& tmp, const std::string& path) {
    int64_t rc = 0;
    for (int32_t pos = 1; pos < e.length && rc >= 0;) {
        int32_t avail = 0;
        const uint8_t* p = span(e, pos, avail);
        if (p == nullptr) {
            rc = -1;
            break;
        }
        avail = std::min(avail, e.length - pos);
        const int64_t w = plat::file_write(h, p, static_cast<uint32_t>(avail));
        if (w != avail) rc = w < 0 ? w : -1;
        pos += avail;
    }
    const int32_t closed = plat::file_close(h);
    h = 0;
    if (rc >= 0 && closed != 0) rc = closed;
    if (rc >= 0) rc = plat::file_replace(tmp, path);
    if (rc < 0) {
        // best effort: removing a temporary or partial file of this call.
        (void)plat::file_delete(tmp);
        return static_cast<int16_t>(std::clamp<int64_t>(rc, -32768, -1));
    }
    return 0;
}

}  // namespace

Entry* lookup(int16_t handle, int16_t& status) {
    Table& t = g_table;
    if (t.current >= 0 && t.entries[t.current].handle > 0 && t.entries[t.current].handle == handle) {
        status = 0;
        return &t.entries[t.current];
    }
    bool any = false;
    for (int i = 0; i < t.high; ++i) {
        if (t.entries[i].handle <= 0) continue;
        any = true;
        if (t.entries[i].handle == handle) {
            t.current = i;
            status = 0;
            return &t.entries[i];
        }
    }
    status = any ? kErrUnknown : kErrEmpty;
    return nullptr;
}

std::string text(int16_t number) {
    char buf[kLineMax];
    int16_t length = 0;
    const int16_t size = sizeof buf;
    PTZEIL(number, buf, sizeof buf, size, length);
    return std::string(buf, static_cast<size_t>(std::clamp<int16_t>(length, 0, size)));
}

void protocol(const std::string& line) { rt::write(rt::kProtocolUnit, "(A)", {rt::arg(line)}); }

uint8_t* span(const Entry& e, int32_t pos, int32_t& avail) {
    avail = 0;
    if (pos < 1 || pos > e.length) return nullptr;
    const int64_t block = (int64_t{pos} - 1) / kBlockSize + 1;
    const int32_t offset = (pos - 1) % kBlockSize;
    if (block > 32767) return nullptr;
    velk::addr32_t addr = 0;
    const int16_t b = static_cast<int16_t>(block), o = static_cast<int16_t>(offset);
    if (BLKADR(e.handle, b, o, addr) < 0 || addr == 0) {
        trace([] { return text(23020); });
        return nullptr;
    }
    avail = std::min<int32_t>(kBlockSize - offset, e.length - pos + 1);
    return velk::from_addr<uint8_t>(addr);
}

bool read_bytes(const Entry& e, int32_t pos, int32_t n, char* dst) {
    while (n > 0) {
        int32_t avail = 0;
        const uint8_t* p = span(e, pos, avail);
        if (p == nullptr) return false;
        avail = std::min(avail, n);
        std::memcpy(dst, p, static_cast<size_t>(avail));
        dst += avail;
        pos += avail;
        n -= avail;
    }
    return true;
}

bool write_bytes(const Entry& e, int32_t pos, int32_t n, const char* src) {
    while (n > 0) {
        int32_t avail = 0;
        uint8_t* p = span(e, pos, avail);
        if (p == nullptr) return false;
        avail = std::min(avail, n);
        std::memcpy(p, src, static_cast<size_t>(avail));
        const int16_t block = static_cast<int16_t>((pos - 1) / kBlockSize + 1), changed = 7;
        BLKFLAG(e.handle, block, changed);
        src += avail;
        pos += avail;
        n -= avail;
    }
    return true;
}

int16_t shift(const Entry& e, int32_t pos, int32_t count) {
    if (count == 0) return 0;
    if (int64_t{e.length} + count > kMaxImageBlocks * kBlockSize) return kErrTooLarge;
    const int32_t at = pos - 1;
    const int16_t rc = BLK_SCHIEB(e.handle, at, count);
    return rc > 0 ? int16_t{0} : rc;
}

int16_t replace_bytes(Entry& e, int32_t at, int32_t diff, const char* src, int32_t n) {
    if (diff != 0) {
        const int16_t rc = shift(e, at, diff);
        if (rc < 0) return rc;
    }
    Entry now = e;
    now.length += diff;
    if (write_bytes(now, at, n, src)) {
        e.length = now.length;
        return 0;
    }
    // A gap that was opened goes again; bytes already closed out cannot come back.
    if (diff < 0 || (diff > 0 && shift(now, at, -diff) < 0)) e.length = now.length;
    return -1;
}

}  // namespace recedit::detail

using namespace recedit::detail;

namespace recedit {

void set_message_hook(MessageHook fn) { g_message = fn != nullptr ? fn : default_message; }
void set_new_name_hook(NewNameHook fn) { g_new_name = fn != nullptr ? fn : default_new_name; }
void set_index_hook(IndexHook fn) { g_index = fn != nullptr ? fn : default_index; }

void reset() {
    for (int i = 0; i < g_table.high; ++i)
        // giving back a block set of this call: memory only.
        if (g_table.entries[i].handle > 0) (void)BLKDZU(int16_t{2}, g_table.entries[i].handle);
    g_table = Table{};
    g_message = default_message;
    g_new_name = default_new_name;
    g_index = default_index;
}

void dump_table() {
    try {
        Table& t = g_table;
        protocol(text(kTxtDumpHead));
        protocol(text(kTxtDumpVersion) + kVersion);
        protocol(text(kTxtDumpLevels) + " " + std::to_string(t.level));
        int used = 0;
        for (int i = 0; i < t.high; ++i) used += t.entries[i].handle > 0;
        protocol(text(kTxtDumpOpen) + " " + std::to_string(used));
        protocol(text(kTxtDumpCurrent) + " " + std::to_string(t.current + 1));
        for (int i = 0; i < t.high; ++i) {
            const Entry& e = t.entries[i];
            if (e.handle <= 0) continue;
            std::string name = e.name;
            if (name.size() < 14) name.resize(14, ' ');
            protocol(text(kTxtDumpFile) + name + " " + std::to_string(e.handle) + " " + (e.changed ? "T" : "F") + " " +
                     std::to_string(e.flags) + " " + std::to_string(e.level));
        }
        BTPROT(int16_t{24});
        protocol(std::string(42, '-'));
    } catch (const std::bad_alloc&) {
        // a protocol dump only: without memory for its lines it is left out.
    }
}

void dump_entry(int16_t handle) {
    try {
        int16_t status = 0;
        const Entry* e = lookup(handle, status);
        if (e == nullptr) return;
        protocol(text(kTxtDumpHead));
        protocol(text(kTxtDumpVersion) + kVersion);
        protocol(text(kTxtDumpEntry) + std::to_string(handle) + "-----------");
        const std::string values[] = {e->name,
                                      std::to_string(e->cursor_line),
                                      std::to_string(e->cursor_pos),
                                      std::to_string(e->count),
                                      std::to_string(e->last_pos),
                                      std::to_string(e->length),
                                      e->changed ? "T" : "F",
                                      std::to_string(e->flags),
                                      std::to_string(e->level)};
        for (int i = 0; i < 9; ++i) protocol(text(static_cast<int16_t>(kTxtDumpFields + i)) + values[i]);
    } catch (const std::bad_alloc&) {
        // a protocol dump only: the caller's work is done, nothing to take back.
    }
}

}  // namespace recedit

// ---- table routines ------------------------------------------------------

void CDTINI(const int16_t& mode, int16_t& status) {
    status = mode;
    if (mode != 0) return;
    Table& t = g_table;
    const int16_t key = 10, set = 0;
    const int16_t size = BLKINFO(key, set);
    t.block_size = size > 0 && size < 2048 ? 2048 : (size > 0 ? size : kBlockSize);
    if (t.level == 0) {
        for (int i = 0; i < kEntries; ++i) {
            t.entries[i] = Entry{};
            t.full_names[i].clear();
        }
        t.high = 0;
        t.current = -1;
    }
    ++t.level;
}

void CDTEND(int16_t& status) {
    Table& t = g_table;
    status = 0;
    for (int i = t.high - 1; i >= 0; --i) {
        Entry& e = t.entries[i];
        if (e.handle <= 0 || e.level != t.level) continue;
        // giving back a block set of this call: memory only.
        (void)BLKDZU(int16_t{2}, e.handle);
        free_entry(e);
    }
    t.current = -1;
    if (t.level > 0) --t.level;
}

int16_t CDTNEU_WC(const int16_t& handle, const char* name, int32_t name_len, const int32_t& cursor_line,
                  const int32_t& cursor_position, const int32_t& line_count, const int32_t& last_line_position,
                  const int32_t& length, const int8_t& changed, const int16_t& flags) {
    Table& t = g_table;
    int free_slot = -1;
    // Every entry in use is checked: a handle entered twice would let two
    // entries edit one image.
    for (int i = 0; i < t.high; ++i) {
        if (t.entries[i].handle > 0) {
            if (t.entries[i].handle == handle) return kErrTwice;
        } else if (free_slot < 0) {
            free_slot = i;
        }
    }
    if (free_slot < 0) {
        if (t.high >= kEntries) return kErrFull;
        free_slot = t.high++;
    }
    Entry& e = t.entries[free_slot];
    e = Entry{};
    set_entry_name(e, field_name(name, name_len));
    e.handle = handle;
    e.cursor_line = cursor_line;
    e.cursor_pos = cursor_position;
    e.count = line_count;
    e.last_pos = last_line_position;
    e.length = length;
    e.changed = changed;
    e.flags = static_cast<int16_t>(flags & 0x7FFF);
    e.level = t.level;
    t.current = free_slot;
    return 0;
}

void CDTDEL(const int16_t& handle, int16_t& status) {
    Entry* e = lookup(handle, status);
    if (e != nullptr) free_entry(*e);
}

namespace {
int32_t* field_of(Entry& e, int16_t value) {
    switch (value) {
        case 1: return &e.cursor_line;
        case 2: return &e.cursor_pos;
        case 3: return &e.count;
        case 4: return &e.last_pos;
        case 5: return &e.length;
        default: return nullptr;
    }
}
}  // namespace

int32_t CDTIZ(const int16_t& value, const int16_t& handle) {
    int16_t status = 0;
    Entry* e = lookup(handle, status);
    if (e == nullptr) return status;
    const int32_t* f = field_of(*e, value);
    return f != nullptr ? *f : 0;
}

int32_t CDTWZ(const int16_t& value, const int16_t& handle, const int32_t& amount) {
    int16_t status = 0;
    Entry* e = lookup(handle, status);
    if (e == nullptr) return status;
    int32_t* f = field_of(*e, static_cast<int16_t>(value < 0 ? -value : value));
    if (f == nullptr) return 0;
    if (value > 0)
        *f += amount;
    else
        *f = amount;
    return *f;
}

void CDTNAM(const int16_t& mode, const int16_t& handle, char* name, int32_t name_len, int16_t& status) {
    Entry* e = lookup(handle, status);
    if (e == nullptr) return;
    const std::string stored = entry_name(*e);
    switch (mode) {
        case 0: put_name(name, name_len, stored); break;
        case 10: put_name(name, name_len, expand(stored)); break;
        case 11: {
            char in[300];
            put_name(in, sizeof in, stored);
            const int16_t ignored = 0;
            if (NORMPF(ignored, in, sizeof in, name, name_len) < 0) put_name(name, name_len, stored);
            break;
        }
        case 1: set_entry_name(*e, field_name(name, name_len)); break;
        default: break;
    }
}

void CDTINFO_WC(const int16_t& handle, char* name, int32_t name_len, int32_t* values, int8_t& changed, int16_t& flags,
                int16_t& status) {
    Entry* e = lookup(handle, status);
    if (e == nullptr) return;
    put_name(name, name_len, e->name);
    for (int16_t v = 1; v <= 5; ++v) values[v - 1] = *field_of(*e, v);
    changed = e->changed;
    flags = e->flags;
}

void CDTTWR_WC(const int16_t& handle, const char* name, int32_t name_len, const int32_t* values, const int8_t& changed,
               const int16_t& flags, int16_t& status) {
    Entry* e = lookup(handle, status);
    if (e == nullptr) return;
    set_entry_name(*e, field_name(name, name_len));
    for (int16_t v = 1; v <= 5; ++v) *field_of(*e, v) = values[v - 1];
    e->changed = changed;
    e->flags = static_cast<int16_t>(flags & 0x7FFF);
    e->level = g_table.level;
}

int16_t CDTWMO_WC(const int16_t& mode, const int16_t& handle, int8_t& changed, int16_t& status) {
    Entry* e = lookup(handle, status);
    if (e == nullptr) return status;
    if (mode == 1) e->changed = 1;
    if (mode == 2) e->changed = 0;
    if (mode == 3) e->changed = e->changed ? 0 : 1;
    changed = e->changed;
    return e->changed;
}

int16_t CDTFLG(const int16_t& mode, const int16_t& handle, const int16_t& value) {
    int16_t status = 0;
    Entry* e = lookup(handle, status);
    if (e == nullptr) return status;
    const int16_t v = static_cast<int16_t>(value & 0x7FFF);
    int16_t& f = e->flags;
    switch (mode) {
        case 1: return static_cast<int16_t>(f & v);
        case 10: f = v; break;
        case 11: f = static_cast<int16_t>(f & v); break;
        case 12: f = static_cast<int16_t>(f | v); break;
        case 13: f = static_cast<int16_t>(f ^ v); break;
        default: break;
    }
    f = static_cast<int16_t>(f & 0x7FFF);
    return f;
}

void CD_VERSIO(char* text, int32_t text_len) { put_name(text, text_len, kVersion); }

// ---- file routines -------------------------------------------------------

namespace {

void load_file(const int16_t& flags, int16_t& handle, char* name, int32_t name_len, int32_t& line_count,
               int16_t& status, int16_t& fh, int16_t& set);

}  // namespace

// Refused memory leaves no open file, no set and no entry behind.
void CDDLES(const int16_t& flags, int16_t& handle, char* name, int32_t name_len, int32_t& line_count, int16_t& status) {
    int16_t fh = 0, set = 0;
    try {
        load_file(flags, handle, name, name_len, line_count, status, fh, set);
    } catch (const std::bad_alloc&) {
        // closing a file opened for reading (or given up): nothing to lose.
        if (fh > 0) (void)C_CLOSE(fh);
        // giving back a block set of this call: memory only.
        if (set > 0 && handle != set) (void)BLKDZU(int16_t{2}, set);
        handle = 0;
        line_count = 0;
        status = kErrNoMemory;
    }
}

namespace {

void load_file(const int16_t& flags, int16_t& handle, char* name, int32_t name_len, int32_t& line_count,
               int16_t& status, int16_t& fh, int16_t& set) {
    handle = 0;
    line_count = 0;
    if (g_table.level == 0) CDTINI(int16_t{0}, status);
    const std::string given = field_name(name, name_len);
    const std::string path = expand(given);
    const int16_t there = path.empty() ? int16_t{0} : file_exists(path);
    if (there < 0) {
        status = there;
        return;
    }
    const bool exists = there == 1;
    if ((flags & 1) && !exists) {
        status = 99;
        return;
    }
    const int16_t open_mode = (flags & 2) ? 34 : 2;
    if (exists) {
        fh = open_for_read(path, open_mode);
        if (fh <= 0) {
            status = fh == 0 ? int16_t{-1} : fh;
            g_message(0, kTxtOpenFailed, given, status, true);
            return;
        }
    }
    const int16_t mode = 0;
    set = BLKDAUF(mode, "", 0);
    if (set <= 0) {
        // closing a file opened for reading (or given up): nothing to lose.
        if (fh > 0) (void)C_CLOSE(fh);
        fh = 0;
        status = set < 0 ? set : int16_t{-1};
        set = 0;
        return;
    }
    int32_t count = 0, length = 0, last = 1;
    int16_t rc = exists ? read_into(set, fh, count, length, last) : make_blank(set, length, count, last);
    // closing a file opened for reading (or given up): nothing to lose.
    if (fh > 0) (void)C_CLOSE(fh);
    fh = 0;
    if (rc < 0) {
        // giving back a block set of this call: memory only.
        (void)BLKDZU(int16_t{2}, set);
        set = 0;
        status = rc;
        return;
    }
    int16_t word = exists ? kFlagFollow : static_cast<int16_t>(kFlagFollow | kFlagMissing);
    if (flags & 0x100) word = static_cast<int16_t>(word & ~kFlagFollow);
    const int32_t one = 1;
    const int8_t unchanged = 0;
    rc = CDTNEU_WC(set, given.c_str(), static_cast<int32_t>(given.size()), one, one, count, last, length, unchanged,
                   word);
    if (rc < 0) {
        // giving back a block set of this call: memory only.
        (void)BLKDZU(int16_t{2}, set);
        set = 0;
        status = rc;
        return;
    }
    handle = set;
    line_count = count;
    status = 0;
}

}  // namespace

void CDDWRT(const int16_t& flags, const int16_t& handle, char* name, int32_t name_len, int16_t& status) {
    try {
        Entry* e = lookup(handle, status);
        if (e == nullptr) return;
        std::string target;
        if (flags & 8) {
            target = field_name(name, name_len);
        } else {
            if (!e->changed) {
                status = 0;
                return;
            }
            target = entry_name(*e);
        }
        target = expand(target);
        const bool bare = (flags & 1) && target.find_first_of("\\:") == std::string::npos;
        // The whole name part: cut to 14 characters it would name another file.
        if (bare) target = name_part(target);
        int16_t rc = write_image(*e, target);
        if (rc < 0) {
            g_message(5, kTxtWriteFailed, target, 0, false);
            rc = write_image(*e, target);
        }
        if (rc < 0) {
            const int16_t answer = g_message(4, kTxtStillNotWritten, target, 0, false);
            char other[300];
            put_name(other, sizeof other, target);
            if (answer == velk::msgbox::kResultYes && g_new_name(other, sizeof other) == 0) {
                const std::string chosen = expand(field_name(other, sizeof other));
                if (!chosen.empty()) {
                    const int16_t again = write_image(*e, chosen);
                    if (again == 0) target = chosen;
                    rc = again;
                }
            }
        }
        if (rc < 0) {
            status = rc;
            return;
        }
        g_index(target, bare);
        if (!(flags & 8)) e->changed = 0;
        status = 0;
    } catch (const std::bad_alloc&) {
        status = recedit::detail::kErrNoMemory;
    }
}

void CDDZU(const int16_t& flags, const int16_t& handle, int16_t& status) {
    status = 0;
    auto close_one = [&](Entry& e) -> bool {
        if ((flags & 1) && e.changed) {
            char none[1] = {' '};
            CDDWRT(int16_t{1}, e.handle, none, 1, status);
            if (status < 0) return false;
        }
        // giving back a block set of this call: memory only.
        (void)BLKDZU(int16_t{2}, e.handle);
        free_entry(e);
        return true;
    };
    if (flags & 0x8000) {
        for (int i = g_table.high - 1; i >= 0; --i) {
            Entry& e = g_table.entries[i];
            if (e.handle > 0 && !close_one(e)) return;
        }
        return;
    }
    Entry* e = lookup(handle, status);
    if (e != nullptr) close_one(*e);
}

void CDDLA(const int16_t& handle, int16_t& status) {
    Entry* e = lookup(handle, status);
    if (e == nullptr) return;
    const std::string path = expand(entry_name(*e));
    const int16_t there = path.empty() ? int16_t{0} : file_exists(path);
    if (there < 0) {
        status = there;
        return;
    }
    const bool exists = there == 1;
    // Read into a set of its own first: a file that cannot be read leaves
    // the image as it was.
    const int16_t mode = 0;
    const int16_t fresh = BLKDAUF(mode, "", 0);
    if (fresh <= 0) {
        status = fresh < 0 ? fresh : int16_t{-1};
        return;
    }
    int32_t count = 0, length = 0, last = 1;
    int16_t rc = load_into(fresh, path, exists, int16_t{34}, count, length, last);
    if (rc >= 0) {
        const int16_t move_emptying = 2, first = 1, all = 0, at = 1;
        rc = BLK_TRANS(move_emptying, fresh, first, all, handle, at);
        if (rc >= 0) {
            int32_t len = length;
            rc = BLK_DENDE(int16_t{1}, handle, len);
        }
    }
    // giving back a block set of this call: memory only.
    (void)BLKDZU(int16_t{2}, fresh);
    if (rc < 0) {
        status = rc;
        return;
    }
    e->count = count;
    e->length = length;
    e->last_pos = last;
    e->cursor_line = 1;
    e->cursor_pos = 1;
    e->changed = 0;
    // The editor's "fixed" bit is no state of the disk: a file it keeps open
    // after the reload stays fixed.
    e->flags = static_cast<int16_t>((e->flags & kFlagFixed) | (exists ? 0 : kFlagMissing));
    status = 0;
}

void CDDNEU(const int16_t& handle, int16_t& last_block, int32_t& line_count) {
    int16_t status = 0;
    Entry* e = lookup(handle, status);
    if (e == nullptr) {
        last_block = status;
        return;
    }
    const int32_t len = set_length(handle);
    if (len < 0) {
        last_block = -1;
        return;
    }
    int32_t length = 0, last = 1;
    if (repair_end(handle, len, line_count, length, last) < 0) {
        last_block = -1;
        return;
    }
    e->length = length;
    e->last_pos = last;
    e->count = line_count;
    e->cursor_line = 1;
    e->cursor_pos = 1;
    last_block = static_cast<int16_t>((length - 1) / kBlockSize + 1);
}

void CDMPUF(const int16_t& mode, const int16_t& handle, const int32_t& position, const int32_t& count,
            int16_t& status) {
    const Entry* e = lookup(handle, status);
    if (e == nullptr) return;
    status = shift(*e, position, mode == 0 ? count : -count);
}

void CDMIND(const int32_t& position, int16_t& block, int16_t& offset) {
    const int32_t p = std::max(position, 1);
    block = static_cast<int16_t>((p - 1) / kBlockSize + 1);
    offset = static_cast<int16_t>((p - 1) % kBlockSize + 1);
}

void CDMBLK(int32_t& position, const int16_t& block, const int16_t& offset) {
    const int64_t b = block + (offset - 1) / kBlockSize;
    const int64_t o = (offset - 1) % kBlockSize + 1;
    position = static_cast<int32_t>(std::clamp<int64_t>((b - 1) * kBlockSize + o, INT32_MIN, INT32_MAX));
}

int32_t CDMMAX(const int16_t& mode) {
    const int16_t total = 1, used = 2, set = 0;
    const int32_t free_blocks = int32_t{BLKINFO(total, set)} - BLKINFO(used, set);
    return mode == 1 ? free_blocks : free_blocks * g_table.block_size;
}

int32_t CDBKOP(const int16_t& source, const int32_t& source_position, const int16_t& target,
               const int32_t& target_position, const int32_t& count) {
    if (count <= 0) return 0;
    const int16_t key = 101;
    const int16_t src_blocks = BLKINFO(key, source), tgt_blocks = BLKINFO(key, target);
    if ((source_position - 1) / kBlockSize + 1 > src_blocks) return src_blocks;
    if ((target_position - 1) / kBlockSize + 1 > tgt_blocks + 1) return tgt_blocks;
    char buf[kBlockSize];
    int32_t done = 0;
    while (done < count) {
        const int16_t n = static_cast<int16_t>(std::min<int32_t>(kBlockSize, count - done));
        const int32_t from = source_position - 1 + done, to = target_position - 1 + done;
        if (BLK_DLES(source, from, velk::to_addr(buf), n) != n) break;
        if (BLK_DSHR(target, to, velk::to_addr(buf), n) < 0) break;
        done += n;
    }
    return done;
}

void CDBATTR(const int16_t& row, const int16_t& column, const int8_t* attributes, const char* text, int32_t text_len,
             const int16_t& length) {
    int32_t n = length;
    if (n <= 0) {
        n = 0;
        while (n < text_len && text[n] != '\0') ++n;
    }
    n = std::min(n, text_len);
    int32_t i = 0;
    while (i < n) {
        int32_t j = i + 1;
        while (j < n && attributes[j] == attributes[i]) ++j;
        const int16_t col = static_cast<int16_t>(column + i);
        const int16_t attr = static_cast<int16_t>(attributes[i] + 512);
        BTEXTF(row, col, attr, text + i, j - i);
        i = j;
    }
}
