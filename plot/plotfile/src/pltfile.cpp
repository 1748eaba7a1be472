// The plot file: header, content table and data blocks.
#include "plotfile/pltfile.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "platform/files.h"
#include "platform/paths.h"
#include "plotfile_internal.h"

namespace plotfile {
namespace {

// Reads and writes a plot file through one set of file-scope state: a single open handle, one
// header and one content table held in an in-memory block set. On disk the header comes first, the
// entries follow it, and the blocks they point to come after. To write, PLT_DATEI_AUF opens a
// temporary, PLT_TAB(2) registers the blocks with their lengths, PLT_TAB(1) assigns offsets and
// writes, and PLT_DATEI_ZU puts the file in place. To read, an existing file is opened and its
// header checked, PLT_TAB(0) loads the entries, and PLT_OBJD(0) and PLT_FTAB(0) then follow them
// to the blocks.
constexpr int16_t kVersion = 7002;
constexpr int16_t kEntry = 20;
constexpr int32_t kHead = 100;
constexpr int32_t kObject = 72;
constexpr char kSettings[] = "PLG_SET";

int32_t g_file = 0;
// True only while a temporary made by PLT_DATEI_AUF is open. A file opened for change keeps it
// false, so closing that file neither replaces nor deletes anything.
bool g_writing = false;
// Sticky for a whole write pass: one failed write sets it, and PLT_DATEI_ZU then deletes the
// temporary instead of replacing the target. Only PLT_DATEI_AUF clears it, so later successful
// writes cannot hide an earlier failure.
bool g_failed = false;
std::string g_target;
std::string g_temp;
PltHeader g_header{};
int16_t g_content = 0;  // block set of the content table
int16_t g_settings[2] = {-1, -1};

void name8(char* field, std::string_view s) { velk::set_field(field, 8, s); }

bool write_at(int64_t offset, const void* data, uint32_t n) {
    if (g_file <= 0 || plat::file_write_at(g_file, offset, data, n) != static_cast<int64_t>(n)) {
        g_failed = true;
        return false;
    }
    return true;
}

// A short read counts as a failure. Unlike write_at this leaves g_failed alone.
bool read_at(int64_t offset, void* data, uint32_t n) {
    return g_file > 0 && plat::file_read_at(g_file, offset, data, n) == static_cast<int64_t>(n);
}

int64_t file_size() { return g_file > 0 ? plat::file_size(g_file) : -1; }

// The block lies inside the open file (64-bit arithmetic on stored values).
bool in_file(int64_t offset, int64_t length) {
    // Without an open file the size is -1 and every range is refused. A range may end exactly at
    // the file end: in a file of 416 bytes, offset 160 with length 256 passes and length 257 does
    // not.
    const int64_t size = file_size();
    return offset >= 0 && length >= 0 && size >= 0 && offset + length <= size;
}

// Without a content set the count is 0 whatever the header says, so loops over the entries do
// nothing.
int16_t entries() { return g_content > 0 ? g_header.entries : int16_t{0}; }

bool entry(int16_t i, PltContent& e) {
    return g_content > 0 && BTAB_SATZ(int16_t{0}, g_content, i, reinterpret_cast<uint8_t*>(&e), kEntry) == 0;
}
bool put_entry(int16_t i, PltContent& e) {
    return g_content > 0 && BTAB_SATZ(int16_t{1}, g_content, i, reinterpret_cast<uint8_t*>(&e), kEntry) == 0;
}

std::string trimmed(const char* s, int32_t n) { return velk::field_string(s, n); }

std::string path_of(const char* name, int32_t name_len, bool add_extension) {
    std::string n = velk::field_string(name, name_len);
    while (!n.empty() && n.front() == ' ') n.erase(n.begin());
    if (add_extension) {
        const size_t slash = n.find_last_of("\\/");
        const size_t dot = n.find_last_of('.');
        // A dot before the last slash belongs to a folder name, so A.B\PLAN becomes A.B\PLAN.PLT,
        // while PLAN.OLD keeps its own extension.
        if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) n += ".PLT";
    }
    char path[260];
    std::memset(path, ' ', sizeof path);
    const int16_t length = plt_pfad(0, n.data(), static_cast<int32_t>(n.size()), path, sizeof path);
    if (length <= 0) return n;
    return velk::field_string(path, std::min<int32_t>(length, sizeof path));
}

void close_file() {
    // a file given up or read: the caller answers the failure
    if (g_file > 0) (void)plat::file_close(g_file);
    g_file = 0;
}

// The temporary of a pass that failed. Best effort: the failure is
// answered, the previous plot stays, and a temporary that could not be
// deleted holds nothing the user lacks.
void drop_temp() noexcept {
    try {
        (void)plat::file_delete(g_temp);
    } catch (const std::bad_alloc&) {}
}

// A file still open for writing when another is opened was never finished:
// it is dropped, the previous plot stays.
void abandon() {
    // Set before the close so that PLT_DATEI_ZU takes its failure branch and deletes the
    // temporary. With no file open, or one opened for reading or change, the flag does not alter
    // the close.
    g_failed = true;
    // dropped on purpose: the previous plot stays
    (void)PLT_DATEI_ZU();
}

int16_t open_existing(const char* name, int32_t name_len, bool write) {
    abandon();
    const std::string path = path_of(name, name_len, false);
    plat::OpenSpec spec;
    spec.access = write ? plat::Access::kReadWrite : plat::Access::kRead;
    spec.disposition = plat::Disposition::kOpenExisting;
    const int32_t h = plat::file_open(path, spec);
    if (h <= 0) return -1;
    g_file = h;
    g_writing = false;
    // The header decides whether the file stays open. A code of -2 or -3 from PLT_KOPF goes to the
    // caller after the handle is closed, whereas -1 means the file could not be opened.
    const int16_t rc = PLT_KOPF(int16_t{0});
    if (rc != 0) close_file();
    return rc;
}

}  // namespace

PltHeader& header() { return g_header; }
int16_t open_file() { return static_cast<int16_t>(g_file); }
int16_t* plot_settings() { return g_settings; }

void VERS_DRAFTER(char* text, int32_t text_len, int16_t mode) {
    const char* src = mode <= 0 ? " 7.500  " : "        ";
    for (int32_t i = 0; i < text_len; ++i) text[i] = i < 8 ? src[i] : ' ';
}

void abandon_file() { abandon(); }

}  // namespace plotfile

using namespace plotfile;

int16_t PLT_DATEI_AUF(const char* name, int32_t name_len) try {
    abandon();
    g_target = path_of(name, name_len, true);
    // Kept by its full name: the file put in place at the end is the one
    // named now, whatever folder is current then.
    if (std::string full = plat::full_name(g_target); !full.empty()) g_target = std::move(full);
    // Written beside the target and renamed at the end, so a failed pass
    // never costs the previous plot.
    std::string folder = ".";
    // What precedes the last slash is the folder, so D:\PLOTS\A.PLT gives D:\PLOTS. For a slash at
    // position 0 at least one character is kept, so \A.PLT gives the root and not an empty folder.
    if (const size_t slash = g_target.find_last_of("\\/"); slash != std::string::npos)
        folder = g_target.substr(0, std::max<size_t>(slash, 1));
    const int32_t h = plat::temp_file(folder, "PLT", g_temp);
    if (h <= 0) return -1;
    g_file = h;
    g_writing = true;
    g_failed = false;
    // Puts a default header with zero counts at the front of the temporary. PLT_TAB(1) writes it
    // again once the entries are registered.
    if (PLT_KOPF(int16_t{-1}) == 0) return 0;
    abandon();
    return -1;
} catch (const std::bad_alloc&) {
    // Nothing begun stays: a temporary made is dropped, the previous plot kept.
    abandon();
    return -1;
}

int16_t PLT_LESAUF(const char* name, int32_t name_len) {
    // A blank name is refused before open_existing runs, so a file still open is not abandoned for
    // it.
    if (velk::field_length(name, name_len) == 0) return -1;
    return open_existing(name, std::min<int32_t>(name_len, 260), false);
}

int16_t PLT_AENDAUF(const char* name, int32_t name_len) {
    return open_existing(name, std::min<int32_t>(name_len, 260), true);
}

int16_t PLT_DATEI_ZU() {
    if (g_file <= 0) return 0;
    if (!g_writing) {
        close_file();
        return 0;
    }
    bool ok = !g_failed && plat::file_flush(g_file) == 0;
    // The close stands to the left of && so that the handle is released even after a failed write
    // or flush. With ok first, the close would be skipped.
    ok = plat::file_close(g_file) == 0 && ok;
    g_file = 0;
    g_writing = false;
    // Memory refused on the way is a failure as any other.
    try {
        if (ok) ok = plat::file_replace(g_temp, g_target) == 0;
    } catch (const std::bad_alloc&) {
        ok = false;
    }
    if (!ok) drop_temp();
    return ok ? int16_t{0} : int16_t{-1};
}

// A negative mode builds and writes a default header, a positive one writes g_header as it stands,
// and 0 reads. Reading goes into a local copy, so a rejected file leaves the previous g_header
// untouched.
int16_t PLT_KOPF(const int16_t& mode) {
    if (mode < 0) {
        g_header = PltHeader{};
        g_header.version = kVersion;
        name8(g_header.name, "");
        velk::set_field(g_header.ident, 40, "");
        g_header.entry_length = kEntry;
        // The box starts inside out, with its first pair above its second. PLT_OBJD(2) overwrites
        // it when an object qualifies; otherwise it is stored in this state.
        g_header.box[0] = g_header.box[1] = 1e10f;
        g_header.box[2] = g_header.box[3] = -1e10f;
        return write_at(0, &g_header, kHead) ? int16_t{0} : int16_t{-2};
    }
    if (mode > 0) return write_at(0, &g_header, kHead) ? int16_t{0} : int16_t{-2};
    PltHeader h{};
    if (!read_at(0, &h, kHead)) return -2;
    // Integer division drops the last two digits: 7000 to 7099 give 70 and are accepted, 6999
    // gives 69 and is answered with -2, 7100 gives 71 and is answered with -3.
    const int quotient = h.version / 100;
    if (quotient < 70) return -2;
    if (quotient > 70) return -3;
    g_header = h;
    return 0;
}

int16_t PLT_INHALT(const int16_t& mode, const int16_t& kind, int16_t& number, const char* name, int32_t name_len,
                   int32_t& offset, int32_t& length) {
    if (g_content <= 0) {
        fail("keine Tabellendatei");
        return -1;
    }
    // Mode 1 appends an entry built from the arguments, without looking for a duplicate; other
    // modes search. The kinds used here are -1 for the record length table, 0 for objects, 1 for
    // file names and 2 for named data blocks. The header counts kinds 0 and 1 separately.
    if (mode == 1) {
        PltContent e{kind, number, {}, offset, length};
        name8(e.name, velk::field_string(name, std::min<int32_t>(name_len, 8)));
        // The counts rise only after the entry is stored, so the header stays in step with the
        // table. With 3 entries present, the new one goes to record 4 and entries becomes 4.
        if (!put_entry(static_cast<int16_t>(g_header.entries + 1), e)) return -1;
        ++g_header.entries;
        if (kind == 0) ++g_header.objects;
        if (kind == 1) ++g_header.files;
        return 0;
    }
    char wanted[8];
    name8(wanted, velk::field_string(name, std::min<int32_t>(name_len, 8)));
    for (int32_t i = 1; i <= entries(); ++i) {
        PltContent e{};
        if (!entry(i, e)) return -1;
        // The first match wins, and number, offset and length stay as the caller set them when
        // nothing matches. File name entries share one blank name, so this search cannot tell them
        // apart; PLT_FTAB walks the table for them instead.
        if (e.kind == kind && std::memcmp(e.name, wanted, 8) == 0) {
            number = e.number;
            offset = e.offset;
            length = e.length;
            return 0;
        }
    }
    return -1;
}

int16_t PLT_TAB(const int16_t& mode) {
    protocol({"PLT_TAB", fmt(mode, 6)});
    int16_t rc = 0;
    // Mode 2 starts an empty table and registers the blocks, 1 lays it out and writes it, 0 loads
    // it from the open file, -1 closes the set, and -2 forgets the set number without closing it.
    // Named data blocks have to be registered between modes 2 and 1, or they get no offset.
    switch (mode) {
        case 2:
        case 0: {
            // the content set in memory: nothing stored
            if (g_content > 0) (void)BTAB_AUFZU(static_cast<int16_t>(-g_content));
            g_content = BTAB_AUFZU(int16_t{0});
            if (g_content <= 0) {
                g_content = 0;
                rc = -1;
                break;
            }
            protocol({"PLT-Dateiinhaltstabelle auf", fmt(g_content, 6)});
            if (mode == 2) {
                g_header.entries = g_header.objects = g_header.files = 0;
                // Clears leftover marks first. PLT_OBJD(2) then marks the files that objects still
                // refer to, and PLT_FTAB(2) registers the marked ones, so these calls depend on
                // their order.
                PLT_FTAB(int16_t{-2});
                if (PLT_MEMLEN(int16_t{2}) < 0 || PLT_OBJD(int16_t{2}) < 0 || PLT_FTAB(int16_t{2}) < 0) rc = -1;
                break;
            }
            // The table must lie in the file; its entries are checked when used.
            const int16_t n = g_header.entries;
            // The stored count is checked before the loop relies on it. Three entries of 20 bytes
            // need bytes 100 to 159, so the file must hold at least 160 bytes.
            if (n < 0 || !in_file(kHead, static_cast<int64_t>(n) * kEntry)) {
                fail("beim Lesen PLT-Datei");
                g_header.entries = 0;
                rc = -2;
                break;
            }
            for (int32_t i = 1; i <= n && rc == 0; ++i) {
                PltContent e{};
                if (!read_at(kHead + static_cast<int64_t>(i - 1) * kEntry, &e, kEntry) || !put_entry(i, e)) rc = -2;
            }
            // The result is not passed on: a file without a MEMLEN entry still loads, and the
            // record lengths in memory stay as they are.
            if (rc == 0) PLT_MEMLEN(int16_t{0});
            break;
        }
        case 1: {
            const int16_t n = entries();
            // The first block starts right behind the entries, and each further one where its
            // predecessor ends. With 3 entries the first offset is 100 + 3 * 20 = 160; if that
            // block is the 256-byte length table, the second starts at 416.
            int64_t offset = kHead + static_cast<int64_t>(n) * kEntry;
            if (PLT_KOPF(int16_t{1}) != 0) rc = -1;
            for (int32_t i = 1; i <= n && rc == 0; ++i) {
                PltContent e{};
                if (!entry(i, e) || offset > INT32_MAX) {
                    rc = -1;
                    break;
                }
                e.offset = static_cast<int32_t>(offset);
                offset += e.length;
                if (!put_entry(i, e) || !write_at(kHead + static_cast<int64_t>(i - 1) * kEntry, &e, kEntry)) rc = -1;
            }
            // The blocks are written last because each pass looks up its offsets in the content
            // set, which the loop above has just filled.
            if (rc == 0 && (PLT_MEMLEN(int16_t{1}) < 0 || PLT_OBJD(int16_t{1}) < 0 || PLT_FTAB(int16_t{1}) < 0))
                rc = -1;
            break;
        }
        case -1:
            if (g_content > 0) {
                protocol({"PLT-Dateiinhaltstabelle zu", fmt(g_content, 6)});
                // the content set in memory: nothing stored
                (void)BTAB_AUFZU(static_cast<int16_t>(-g_content));
            }
            g_content = 0;
            break;
        case -2: g_content = 0; break;
        default: rc = -1;
    }
    protocol("PLT_TAB-Ende");
    return rc;
}

int16_t PLT_MEMLEN(const int16_t& mode) {
    int16_t number = lengths_version();
    int32_t offset = 0, length = 256;
    if (mode == 2) return PLT_INHALT(int16_t{1}, int16_t{-1}, number, "MEMLEN", 6, offset, length);
    // On success the lookup overwrites number, offset and length with the stored values, so from
    // here on number is the version of the table in the file and no longer the one in memory.
    if (PLT_INHALT(int16_t{0}, int16_t{-1}, number, "MEMLEN", 6, offset, length) != 0) return -1;
    uint8_t block[256];
    if (mode == 1) {
        // The stored table is shifted by one because type 0 has no place in it: the length of type
        // 0x10 (16) goes to block[15]. The last byte is filler.
        for (int k = 0; k < 255; ++k) block[k] = lengths()[k + 1];
        block[255] = 0;
        return write_at(offset, block, sizeof block) ? int16_t{0} : int16_t{-1};
    }
    if (mode != 0) return -1;
    // Only a newer table is adopted: it knows the record types this one lacks.
    if (number <= lengths_version()) return 0;
    if (length != 256 || !in_file(offset, 256) || !read_at(offset, block, sizeof block)) return -1;
    // Readers hold one record in a buffer of the longest record.
    for (int k = 0; k < 255; ++k)
        if (block[k] > kMaxRecord) return -1;
    // Copying starts only after every length has passed, so a refused table leaves the lengths in
    // memory unchanged.
    for (int k = 0; k < 255; ++k) lengths()[k + 1] = block[k];
    lengths()[0] = 0;
    lengths_version() = number;
    return 0;
}

int16_t PLT_OBJD(const int16_t& mode) {
    protocol({"PLT_OBJD", fmt(mode, 6)});
    int16_t rc = 0;
    if (mode == 2) {
        MEM_TAKT(int16_t{0});
        // If the highest file number is 1, the scan for references to other files further down is
        // skipped.
        const bool other_files = FTB_MAX() != 1;
        for (int32_t n = 1; n <= object_count(); ++n) {
            PltObject o{};
            if (PLT_OBJ_SATZ(int16_t{0}, n, o) != 0) break;
            if (o.state != 1 || o.table <= 0 || PLT_OBJ_FREIPOS(o.table) != o.table) continue;
            // When several objects qualify, the box of the last one ends up in the header.
            if (TYP_GRAFIK(o.type) != 0 && TYP_56(o.type) == 0) {
                g_header.flags = static_cast<int16_t>(g_header.flags | 1);
                std::memcpy(g_header.box, o.box, sizeof o.box);
            }
            hook_obj(1);
            int16_t number = o.type;
            int32_t offset = 0;
            // A block is the 72-byte object header plus the used bytes of its table; a negative
            // answer counts as no data. 28 used bytes give a length of 100.
            const int32_t used = MEM_TAB_LAENGE(o.table);
            int32_t length = kObject + std::max<int32_t>(used, 0);
            if (PLT_INHALT(int16_t{1}, int16_t{0}, number, o.name, 8, offset, length) != 0) {
                rc = -1;
                break;
            }
            if (!other_files) continue;
            // The first byte selects the record class to search for: 0x60 stands for class 6. Mode
            // 257 searches from the start of the area, 258 goes on behind the last hit.
            uint8_t rec[kMaxRecord + 1] = {0x60};
            int32_t pos = 1;
            for (int16_t cls = MEM_SATZ_LES(int16_t{257}, pos, rec); cls == 6;
                 cls = MEM_SATZ_LES(int16_t{258}, pos, rec)) {
                // The name looked up is the 8 bytes from offset 2 of the record. A result above 1
                // from PLT_OBJ_REF2 is used as a file number, and bit 8 set on that file is the
                // 0x100 PLT_FTAB tests.
                const int16_t called = PLT_OBJ_SUCH(int16_t{0}, reinterpret_cast<const char*>(rec + 2), 8);
                const int16_t state = called > 0 ? PLT_OBJ_REF2(called) : int16_t{0};
                if (state > 1) FTB_MARK(int16_t{1}, state, int16_t{8});
                rec[0] = 0x60;
            }
        }
        MEM_TAKT(int16_t{0});
    } else if (mode == 1) {
        for (int32_t i = 1; i <= entries() && rc == 0; ++i) {
            PltContent e{};
            if (!entry(i, e)) {
                rc = -1;
                break;
            }
            if (e.kind != 0) continue;
            const int16_t n = PLT_OBJ_SUCH(int16_t{0}, e.name, 8);
            PltObject o{};
            if (n <= 0 || PLT_OBJ_SATZ(int16_t{0}, n, o) != 0) {
                protocol({"*** Objekt nicht gefunden ", trimmed(e.name, 8)});
                // A missing object is logged and passed over without failing the pass. The offsets
                // are already fixed, so its space stays unused and the later blocks do not move.
                continue;
            }
            if (!write_at(e.offset, &o, kObject) ||
                (e.length > kObject && HTAB_DSHR(int16_t{0}, o.table, static_cast<int16_t>(g_file),
                                                 static_cast<int32_t>(e.offset + kObject)) != 0)) {
                // HTAB_DSHR writes through the handle itself and not through write_at, so its
                // failure has to be recorded here to keep PLT_DATEI_ZU from replacing the target.
                g_failed = true;
                fail("beim Schreiben PLT-Datei");
                rc = -1;
            }
        }
    } else if (mode == 0) {
        for (int32_t i = 1; i <= entries(); ++i) {
            PltContent e{};
            if (!entry(i, e)) break;
            if (e.kind != 0) continue;
            PltObject o{};
            // Copies: the packed entry's fields may lie off their alignment.
            const int32_t offset = e.offset, length = e.length;
            if (PLT_OBJ_LES(static_cast<int16_t>(g_file), offset, length, o) != 0) {
                rc = -1;
                // One unreadable object does not stop the others from loading; the caller still
                // gets -1 at the end.
                continue;
            }
            int16_t number = 0;
            if (PLT_OBJ_NEU2(number, o.name, 8) != 0 || PLT_OBJ_SATZ(int16_t{1}, number, o) != 0) rc = -1;
        }
    }
    protocol("PLT_OBJD-Ende");
    return rc;
}

int16_t PLT_OBJ_LES(const int16_t& file, const int32_t& offset, const int32_t& length, PltObject& entry) {
    const int64_t size = file > 0 ? plat::file_size(file) : -1;
    const int64_t off = offset, len = length;
    if (size < 0 || off < 0 || len < kObject || off + len > size ||
        plat::file_read_at(file, off, &entry, kObject) != kObject) {
        fail("beim Lesen PLT-Datei");
        return -1;
    }
    protocol({fmt(offset, 10), " Objektheader: ", trimmed(entry.name, 8)});
    const int16_t table =
        HTAB_DLES(int16_t{0}, file, static_cast<int32_t>(off + kObject), static_cast<int32_t>(len - kObject));
    if (table <= 0) {
        fail("beim Lesen PLT-Datei");
        return -1;
    }
    // The table number stored in the file came from the session that wrote it, so it is replaced
    // by that of the heap table just loaded.
    entry.table = table;
    protocol({fmt(off + kObject, 10), " Objektdaten: ", trimmed(entry.name, 8), fmt(table, 6)});
    return 0;
}

int16_t PLT_FTAB(const int16_t& mode) {
    uint8_t rec[64];
    auto read_file = [&](int16_t i, int16_t& number, int16_t& flags, std::string& name) {
        if (FTBREC(int16_t{0}, i, rec) != 0) return false;
        std::memcpy(&number, rec, 2);
        std::memcpy(&flags, rec + 2, 2);
        name = trimmed(reinterpret_cast<const char*>(rec + 4), 60);
        return true;
    };
    int16_t rc = 0;
    if (mode == -2 || mode == 2) {
        for (int32_t i = 1; i <= file_count(); ++i) {
            int16_t number = 0, flags = 0;
            std::string name;
            if (!read_file(i, number, flags, name)) return -1;
            // Only files carrying bit 8 (0x100) are handled. The mark is removed again after use,
            // so the next pass starts without it.
            if ((flags & 0x100) == 0) continue;
            if (mode == 2) {
                int32_t offset = 0, length = static_cast<int32_t>(name.size());
                if (PLT_INHALT(int16_t{1}, int16_t{1}, number, "        ", 8, offset, length) != 0) rc = -1;
            }
            FTB_MARK(int16_t{-1}, number, int16_t{8});
        }
        return rc;
    }
    for (int32_t i = 1; i <= entries(); ++i) {
        PltContent e{};
        if (!entry(i, e)) return -1;
        if (e.kind != 1) continue;
        if (mode == 1) {
            char name[60];
            if (FTB_NAME(name, sizeof name, e.number) != 0) {
                rc = -1;
                continue;
            }
            const uint32_t n = static_cast<uint32_t>(std::clamp<int32_t>(e.length, 0, 60));
            if (!write_at(e.offset, name, n)) rc = -1;
        } else if (mode == 0) {
            char name[61];
            // The length comes from the file and must fit the local buffer, so it is limited to 1
            // to 60 before the read.
            if (e.length < 1 || e.length > 60 || !in_file(e.offset, e.length) ||
                !read_at(e.offset, name, static_cast<uint32_t>(e.length))) {
                rc = -1;
                continue;
            }
            // Mode 1 adds an unknown name under number 0 and leaves a known one as it is.
            if (FTB_DATEI(int16_t{1}, name, e.length) < 0) rc = -1;
        }
    }
    return rc;
}

int16_t PLT_OBJ_DATEN_IO(const int16_t& mode, const char* name, int32_t name_len, uint8_t* data,
                         const int32_t& length) {
    int16_t number = 0;
    int32_t offset = 0, stored = length;
    if (length < 0) return -1;
    if (mode == 2) return PLT_INHALT(int16_t{1}, int16_t{2}, number, name, name_len, offset, stored);
    if (PLT_INHALT(int16_t{0}, int16_t{2}, number, name, name_len, offset, stored) != 0) return -1;
    // The stored block must be exactly as long as the caller's buffer; a shorter or longer one is
    // refused and not cut.
    if (stored != length) return -1;
    if (mode == 1) return write_at(offset, data, static_cast<uint32_t>(length)) ? int16_t{0} : int16_t{-1};
    if (mode == 0)
        return length >= 0 && in_file(offset, length) && read_at(offset, data, static_cast<uint32_t>(length))
                   ? int16_t{0}
                   : int16_t{-1};
    return 0;
}

int16_t PLG_SET_IO(const int16_t& mode) {
    if (mode < 0) {
        g_settings[0] = g_settings[1] = -1;
        return 0;
    }
    // Two negative settings mean unset, and then nothing is registered or written. Setting them
    // between modes 2 and 1 makes mode 1 fail, because it looks for an entry that was not added.
    if (mode == 0 || (g_settings[0] < 0 && g_settings[1] < 0)) return 0;
    uint8_t data[4];
    std::memcpy(data, g_settings, 4);
    return PLT_OBJ_DATEN_IO(mode, kSettings, 7, data, int32_t{4});
}
