// Record tables (anonymous block sets of fixed-length records) and the
// plot file table built on one of them.
#include <algorithm>
#include <cstring>

#include "block/blockfile.h"
#include "block/blocks.h"
#include "plotfile_internal.h"
#include "velk/strutil.h"

using namespace plotfile;

// Keeps fixed-length records in anonymous in-memory block sets and builds the plot file table on
// one of them. Records count from 1, and BTAB_SATZ turns a record number into a byte position that
// BTAB_IO reads or writes. The file table lives in g_set and g_count, and FTB_AUFZU(0) has to open
// it before entries can be stored. An entry's index is its place in the table, while its file
// number is a stored field; FTBIND leads from number to index, and deleting an entry can change
// both for the others.
int16_t BTAB_AUFZU(const int16_t& mode) {
    if (mode == 0) {
        const int16_t set = BLKDAUF(int16_t{0}, "", 0);
        if (set <= 0) {
            fail("beim Tabellen-\231ffnen");
            return set < 0 ? set : int16_t{-1};
        }
        return set;
    }
    // the record set in memory: nothing stored
    if (mode < 0) (void)BLKDZU(int16_t{2}, static_cast<int16_t>(-mode));
    return 0;
}

int32_t BTAB_ANZ(const int16_t& set, const int16_t& record_length) {
    int32_t length = 0;
    if (set <= 0 || record_length <= 0 || BLK_DENDE(int16_t{0}, set, length) < 0) return 0;
    // Integer division ignores an incomplete record at the end: 130 bytes with records of 64 count
    // as 2.
    return length / record_length;
}

int16_t BTAB_IO(const int16_t& mode, const int16_t& set, const int32_t& position, uint8_t* buffer,
                const int16_t& length) {
    if (set <= 0) {
        fail("keine Tabellendatei");
        return -1;
    }
    if (mode == 0) {
        if (BLK_DLES(set, position, velk::to_addr(buffer), length) != length) {
            fail("Lesen aus Tabelle");
            return -1;
        }
    } else if (BLK_DSHR(set, position, velk::to_addr(buffer), length) != length) {
        fail("Schreiben in Tabelle");
        return -1;
    }
    return 0;
}

int16_t BTAB_SATZ4(const int16_t& mode, const int16_t& set, const int32_t& number, uint8_t* buffer,
                   const int16_t& record_length) {
    // Record 3 of 20 bytes starts at byte 40. The product is formed in 64 bits and checked before
    // it is narrowed.
    int64_t position = static_cast<int64_t>(record_length) * (static_cast<int64_t>(number) - 1);
    // Number 0 on writing means append at the current end. On reading it gives a negative position
    // and is refused below.
    if (mode != 0 && number == 0) {
        int32_t length = 0;
        if (set > 0) BLK_DENDE(int16_t{0}, set, length);
        position = length;
    }
    if (position < 0 || position > INT32_MAX) return -1;
    return BTAB_IO(mode, set, static_cast<int32_t>(position), buffer, record_length);
}

int16_t BTAB_SATZ(const int16_t& mode, const int16_t& set, const int16_t& number, uint8_t* buffer,
                  const int16_t& record_length) {
    const int32_t n = number;
    return BTAB_SATZ4(mode, set, n, buffer, record_length);
}

// --- plot file table ------------------------------------------------------

namespace {

// Upper case of the system's code page, umlauts included.
std::string upper(std::string t) {
    GROSS(t.data(), static_cast<int32_t>(t.size()), static_cast<int16_t>(std::min<size_t>(t.size(), INT16_MAX)));
    return t;
}

constexpr int16_t kEntry = 64;
constexpr int kName = 60;

#pragma pack(push, 1)
// The packed 64 bytes are also read field by field in PLT_FTAB, with the number at 0, the flags at
// 2 and the name at 4, so a change of layout has to be made in both places. Number 0 marks a file
// that is registered but not yet numbered.
struct FileEntry {
    int16_t number;
    int16_t flags;
    char name[kName];
};
#pragma pack(pop)
static_assert(sizeof(FileEntry) == kEntry);

int16_t g_set = 0;
int16_t g_count = 0;

bool read_entry(int16_t index, FileEntry& e) { return FTBREC(int16_t{0}, index, reinterpret_cast<uint8_t*>(&e)) == 0; }
bool write_entry(int16_t index, FileEntry& e) { return FTBREC(int16_t{1}, index, reinterpret_cast<uint8_t*>(&e)) == 0; }

void set_name(FileEntry& e, const std::string& name) {
    std::memset(e.name, ' ', kName);
    std::memcpy(e.name, name.data(), std::min<size_t>(name.size(), kName));
}

std::string normalise(const char* name, int32_t name_len) {
    char out[kName];
    int16_t length = 0;
    FTB_NORM(name, name_len, out, kName, length);
    return std::string(out, static_cast<size_t>(length));
}

}  // namespace

namespace plotfile {
int16_t file_count() { return g_set > 0 ? g_count : int16_t{0}; }
}  // namespace plotfile

int16_t FTB_AUFZU(const int16_t& mode) {
    if (mode != 0 && g_set > 0) {
        protocol({"PLT-Fileverwaltung zu", fmt(g_set, 6)});
        // the record set in memory: nothing stored
        (void)BTAB_AUFZU(static_cast<int16_t>(-g_set));
        g_set = 0;
        g_count = 0;
    }
    // A negative mode only closes. Mode 0 and positive modes go on to open a fresh, empty table,
    // so existing entries are lost.
    if (mode < 0) return 0;
    // the record set in memory: nothing stored
    if (g_set > 0) (void)BTAB_AUFZU(static_cast<int16_t>(-g_set));
    const int16_t set = BTAB_AUFZU(int16_t{0});
    g_count = 0;
    g_set = set > 0 ? set : int16_t{0};
    if (set <= 0) return -1;
    protocol({"PLT-Fileverwaltung auf", fmt(g_set, 6)});
    return 0;
}

int16_t FTB_NORM(const char* name, int32_t name_len, char* normalised, int32_t normalised_len, int16_t& length) {
    std::string s = velk::field_string(name, name_len);
    while (!s.empty() && s.front() == ' ') s.erase(s.begin());
    if (!s.empty() && s.front() == '<') {
        const size_t close = s.find('>');
        char key[260];
        std::memset(key, ' ', sizeof key);
        // A leading <...> is dropped only if it equals, regardless of case, the prefix plt_pfad
        // returns for a blank name. With <P1> as that prefix, <P1>a/b becomes A\B.PLT, while
        // <P2>a/b keeps its prefix.
        if (close != std::string::npos && plt_pfad(0, " ", 1, key, sizeof key) >= 0) {
            std::string project = velk::field_string(key, sizeof key);
            const size_t pclose = project.find('>');
            if (!project.empty() && project.front() == '<' && pclose != std::string::npos) project.resize(pclose + 1);
            if (upper(project) == upper(s.substr(0, close + 1))) s = s.substr(close + 1);
        }
    }
    std::replace(s.begin(), s.end(), '/', '\\');
    s = upper(s);
    const size_t slash = s.find_last_of('\\');
    const size_t dot = s.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) s += ".PLT";
    // length is the number of characters kept, without the blank padding. The cut comes after the
    // extension is added, so a name that is too long can lose it.
    const size_t n = std::min<size_t>(s.size(), static_cast<size_t>(std::max(normalised_len, 0)));
    std::memset(normalised, ' ', static_cast<size_t>(std::max(normalised_len, 0)));
    std::memcpy(normalised, s.data(), n);
    length = static_cast<int16_t>(n);
    return 0;
}

int16_t FTBREC(const int16_t& mode, const int16_t& index, uint8_t* record) {
    if (g_set <= 0) {
        fail("FTBREC Dateihandle");
        return -1;
    }
    int16_t i = index;
    // Mode 2 ignores index and writes behind the last entry. g_count follows only after the write
    // succeeded, so a failed append leaves the table as it was.
    if (mode == 2) {
        i = static_cast<int16_t>(g_count + 1);
    } else if (index < 1 || index > g_count) {
        fail("FTBREC Tabellenzugriff");
        return -1;
    }
    if (BTAB_SATZ(mode == 0 ? int16_t{0} : int16_t{1}, g_set, i, record, kEntry) != 0) return -1;
    if (mode == 2) g_count = i;
    return 0;
}

int16_t FTB_SUCH(const char* name, int32_t name_len, const int16_t& length) {
    const std::string wanted(name, static_cast<size_t>(std::clamp<int32_t>(length, 0, name_len)));
    int16_t found = -1;
    // The loop runs on after a hit, so the last of several equal names is returned. The comparison
    // is exact apart from the padding, so the name must already be in the form FTB_NORM produces.
    for (int32_t i = 1; i <= g_count; ++i) {
        FileEntry e{};
        if (!read_entry(i, e)) break;
        if (velk::field_string(e.name, kName) == velk::field_string(wanted.data(), static_cast<int32_t>(wanted.size())))
            found = i;
    }
    return found;
}

int16_t FTBIND(const int16_t& number) {
    // Numbers and positions can differ, so the table is searched and the first entry with the
    // number wins. A miss is reported through fail as well as answered with -1.
    for (int32_t i = 1; i <= g_count; ++i) {
        FileEntry e{};
        if (!read_entry(i, e)) break;
        if (e.number == number) return i;
    }
    fail("FTBIND Dateinummer");
    return -1;
}

int16_t FTB_MAX() {
    // An empty table or one with unnumbered files only gives 0, so that FTB_MAX() + 1 starts the
    // numbering at 1.
    int16_t top = 0;
    for (int32_t i = 1; i <= g_count; ++i) {
        FileEntry e{};
        if (read_entry(i, e)) top = std::max(top, e.number);
    }
    return top;
}

int16_t FTB_NAME(char* name, int32_t name_len, const int16_t& number) {
    // Blanked before the lookup, so the caller's field holds no old name when the number is
    // unknown.
    std::memset(name, ' ', static_cast<size_t>(std::max(name_len, 0)));
    const int16_t i = FTBIND(number);
    FileEntry e{};
    if (i < 0 || !read_entry(i, e)) return -1;
    std::memcpy(name, e.name, static_cast<size_t>(std::min(name_len, kName)));
    return 0;
}

int16_t FTB_MARK(const int16_t& mode, const int16_t& number, const int16_t& bit) {
    const int16_t i = FTBIND(number);
    FileEntry e{};
    if (i < 0 || bit < 0 || bit > 15 || !read_entry(i, e)) return -1;
    const uint16_t mask = static_cast<uint16_t>(1u << bit);
    // Mode 0 queries the bit and returns 1 or 0, a positive mode sets it and a negative one clears
    // it. Bit 8 gives the mask 0x100; the mask is unsigned so that bit 15 works too.
    if (mode == 0) return (static_cast<uint16_t>(e.flags) & mask) != 0 ? 1 : 0;
    e.flags = static_cast<int16_t>(mode > 0 ? (e.flags | mask) : (e.flags & ~mask));
    return write_entry(i, e) ? int16_t{0} : int16_t{-1};
}

int16_t FTB_LOE(const int16_t& index) {
    FileEntry gone{};
    if (index < 1 || index > g_count || !read_entry(index, gone)) return -1;
    // Each later entry moves down one place, in ascending order so that none is overwritten before
    // it has been copied.
    for (int32_t i = static_cast<int16_t>(index + 1); i <= g_count; ++i) {
        FileEntry e{};
        if (!read_entry(i, e) || !write_entry(static_cast<int16_t>(i - 1), e)) return -1;
    }
    --g_count;
    // The block set is cut to the new count: going from 3 entries to 2 leaves 128 bytes.
    int32_t length = static_cast<int32_t>(g_count) * kEntry;
    BLK_DENDE(int16_t{1}, g_set, length);
    for (int32_t i = 1; i <= g_count; ++i) {
        FileEntry e{};
        if (!read_entry(i, e)) return -1;
        // Numbers above the deleted one move down to close the gap: from 1, 2, 3, deleting 2 turns
        // 3 into 2. Only this table is changed, so file numbers held elsewhere are for the caller
        // to adjust.
        if (e.number > gone.number) {
            --e.number;
            if (!write_entry(i, e)) return -1;
        }
    }
    return 0;
}

int16_t FTB_DATEI(const int16_t& mode, char* name, int32_t name_len) {
    // Mode 10 looks for work left over: it returns the name of the first file without a number and
    // uses name as output. In the other modes name is the input.
    if (mode == 10) {
        for (int32_t i = 1; i <= g_count; ++i) {
            FileEntry e{};
            if (read_entry(i, e) && e.number == 0) {
                std::memset(name, ' ', static_cast<size_t>(std::max(name_len, 0)));
                std::memcpy(name, e.name, static_cast<size_t>(std::min(name_len, kName)));
                return 0;
            }
        }
        return -1;
    }
    const std::string norm = normalise(name, name_len);
    const int16_t i = FTB_SUCH(norm.data(), static_cast<int32_t>(norm.size()), static_cast<int16_t>(norm.size()));
    FileEntry e{};
    const bool known = i > 0 && read_entry(i, e);
    if (mode < 0) return known ? FTB_LOE(i) : int16_t{-1};
    if (mode == 0) return known ? e.number : int16_t{-1};
    // Mode 1 registers a name without numbering it. Its result 0 means the file is known but
    // unnumbered, while -1 means failure.
    if (mode == 1) {
        if (known) return e.number;
        FileEntry fresh{0, 0, {}};
        set_name(fresh, norm);
        return FTBREC(int16_t{2}, int16_t{0}, reinterpret_cast<uint8_t*>(&fresh)) == 0 ? int16_t{0} : int16_t{-1};
    }
    // The remaining modes give the file a number. A numbered file keeps its own; with numbers 1, 2
    // and 0 present, the unnumbered file becomes 3 in its old place and keeps its flags.
    if (known && e.number > 0) return e.number;
    const int16_t number = static_cast<int16_t>(FTB_MAX() + 1);
    FileEntry entry{number, known ? e.flags : int16_t{0}, {}};
    set_name(entry, norm);
    const bool ok =
        known ? write_entry(i, entry) : FTBREC(int16_t{2}, int16_t{0}, reinterpret_cast<uint8_t*>(&entry)) == 0;
    return ok ? number : int16_t{-1};
}

int16_t FTB_NUMMER1(const int16_t& number) {
    if (number < 1 || FTBIND(number) < 0) return -1;
    // Rotates the numbers so that the chosen file becomes 1 and no number occurs twice: with 1, 2,
    // 3, 4 and number 3, the file 3 becomes 1, 1 becomes 2, 2 becomes 3, and 4 stays. Unnumbered
    // files keep their 0.
    for (int32_t i = 1; i <= g_count; ++i) {
        FileEntry e{};
        if (!read_entry(i, e)) return -1;
        if (e.number == number) {
            e.number = 1;
        } else if (e.number > 0 && e.number < number) {
            ++e.number;
        } else {
            continue;
        }
        if (!write_entry(i, e)) return -1;
    }
    return 0;
}

int16_t FTB_NAMNORM() {
    const int16_t i = FTBIND(int16_t{1});
    FileEntry e{};
    if (i < 0 || !read_entry(i, e)) return -1;
    // Rewrites the name of file 1 in the form that FTB_SUCH compares against; number and flags are
    // kept.
    set_name(e, normalise(e.name, kName));
    return write_entry(i, e) ? int16_t{0} : int16_t{-1};
}

int16_t FTB_BASIS(const char* path, int32_t path_len, char* name, int32_t name_len) {
    std::memset(name, ' ', static_cast<size_t>(std::max(name_len, 0)));
    const std::string p = velk::field_string(path, path_len);
    if (p.find_first_not_of(' ') == std::string::npos) return -1;
    // Only the backslash separates folders here, which is the form FTB_NORM writes.
    // C:\PLOTS\LONGNAME12.PLT loses its folder and extension and is cut to the 8 characters
    // LONGNAME.
    const size_t slash = p.find_last_of('\\');
    std::string base = slash == std::string::npos ? p : p.substr(slash + 1);
    if (const size_t dot = base.find_last_of('.'); dot != std::string::npos) base.resize(dot);
    base.resize(std::min<size_t>(base.size(), 8));
    std::memcpy(name, base.data(), std::min<size_t>(base.size(), static_cast<size_t>(std::max(name_len, 0))));
    return 0;
}
