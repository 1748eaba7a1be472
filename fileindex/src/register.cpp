// Registration of data files: the open data file table of ISOPEN/ISCLOSE,
// the update of a record after a write (UPDEINT), descriptions, alignment
// records, and the steps that fill a record (dates and size from the
// folder, data kind from INFOINI7.DIS, user and program).
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "block/stb.h"
#include "filesys/dirs.h"
#include "filesys/fileio.h"
#include "filesys/fnames.h"
#include "filesys/pathcheck.h"
#include "filesys/project.h"
#include "internal.h"
#include "runtime/fmtio.h"
#include "runtime/text.h"
#include "screen/registry.h"
#include "velk/dates.h"
#include "velk/edit.h"
#include "velk/exec_info.h"
#include "velk/mask.h"
#include "velk/ptv.h"
#include "velk/strutil.h"
#include "velk/texts.h"

using namespace dindex;

namespace {

// Open data file table.
constexpr size_t kMaxOpenFiles = 128;
constexpr int16_t kFirstUnit = 101, kLastUnit = 200;
constexpr int16_t kIniIdleWrites = 20;

struct OpenFile {
    int16_t unit;
    char name[kKeySize];
    int16_t flags;
};

std::vector<OpenFile> g_files;

OpenFile* find_unit(int16_t unit) {
    for (OpenFile& f : g_files)
        if (f.unit == unit) return &f;
    return nullptr;
}

Key file_or_alignment_key(int16_t number, const char* name, int32_t name_len, bool& ok) {
    Key k;
    k.fill(' ');
    ok = (number > 0 ? DIS_AXEEIN(number, k.data(), kKeySize) : DIS_NAMEIN(name, name_len, k.data(), kKeySize)) == 0;
    return k;
}

void today(int16_t& date, int16_t& time) {
    const int16_t now = 0;
    int16_t a = 0, b = 0, c = 0;
    DATINT(now, date, a, b, c);
    ZEIINT(now, time, a, b, c);
}

// A record for a key that has none: initialised, keyed, its kind determined.
Record new_record(const Key& k) {
    Record r;
    DIS_SATZINI(r.data());
    std::memcpy(r.data(), k.data(), kKeySize);
    DIS_DATART(r.data());
    return r;
}

// Description text of a special file, or empty.
std::string special_description(const std::string& display) {
    std::string name = display;
    name.resize(kKeySize + 1, '\0');
    auto matches = [&](const char* pattern) {
        char mask[16];
        std::memset(mask, 0, sizeof mask);
        std::strncpy(mask, pattern, sizeof mask - 1);
        return MASKFN(name.data(), static_cast<int32_t>(name.size()), mask, sizeof mask) != 0;
    };
    int kind = 0;
    if (matches("P??A1A2B.CTL"))
        kind = 1;
    else if (matches("P??H?T??.KST"))
        kind = 2;
    else if (matches("GRA?????.VLK"))
        kind = 3;
    if (kind == 0) return {};
    const int16_t read_shared = 0x40;  // reading is all it needs
    const int16_t h = C_OPEN(name.data(), static_cast<int32_t>(name.size()), read_shared);
    if (h < 0) return {};
    std::string out;
    if (kind == 1 || kind == 2) {
        const int32_t offset = kind == 1 ? 16 : 2;
        const int16_t want = kind == 1 ? 40 : 35;
        char buf[40];
        const int16_t from_start = 0;
        if (C_LSEEK(h, offset, from_start) == offset && C_IREAD(h, buf, want) == want) {
            out.assign(buf, static_cast<size_t>(want));
            out.resize(40, ' ');
        }
    } else {
        char line[80];
        int16_t length = 0;
        const int16_t size = 80;
        if (C_LREAD(h, line, size, length) == 0 && C_LREAD(h, line, size, length) == 0) {
            if (line[0] == '*') {
                line[0] = ' ';
                const int16_t left = -99;
                TXSHFT(line, size, size, left);
            }
            std::string t(line, 40);
            if (t.find_first_not_of(' ') != std::string::npos) out = t;
        }
    }
    // closing a file opened for reading (or given up): nothing to lose.
    (void)C_CLOSE(h);
    return out;
}

// The description template of a definition with its value places filled.
void fill_template(Record& r, const uint8_t* definition) {
    char tmpl[40];
    std::memcpy(tmpl, definition + 40, sizeof tmpl);
    char display[16];
    const Key k = key_of(r);
    DIS_NAMAUS(k.data(), kKeySize, display, sizeof display);
    if (std::memchr(tmpl, '#', sizeof tmpl) != nullptr) {
        const int16_t load = 0, size = 40, keep = 2, copy_back = 1;
        PTVKOP(load, tmpl, sizeof tmpl, size);
        int16_t position = 0, width = 0, decimals = 0;
        PTVIND(keep, position, width, decimals);
        int16_t alignment = 0, variant = 0;
        const bool ok = std::strlen(display) >= 8 &&
                        rt::read_internal(display + 3, 3, "(I3)", {rt::arg(alignment)}) == 0 &&
                        rt::read_internal(display + 6, 2, "(I2)", {rt::arg(variant)}) == 0;
        if (ok) {
            if (width == 2) {
                PTVI2(variant);
                PTVI2(alignment);
            } else if (width == 3) {
                PTVI2(alignment);
                PTVI2(variant);
            }
            PTVKOP(copy_back, tmpl, sizeof tmpl, size);
        }
    }
    const std::string special = special_description(display);
    if (!special.empty()) std::memcpy(tmpl, special.data(), sizeof tmpl);
    for (char& c : tmpl)
        if (c == '#') c = ' ';
    std::memcpy(r.data() + rec::kDescription, tmpl, sizeof tmpl);
}

}  // namespace

namespace dindex {

// The user edits the description of a file in mask 496: 0 taken (changed
// or not), 9 cancelled, no mask or one that could not run (nothing taken).
int16_t description_mask(const char* name, char* description) {
    using namespace velk::mask;
    const uint16_t flags = kDialogMaskFlags;
    // The mask's x and y are its row and column.
    const int16_t text = kMaskDescription, row = 14, column = 17;
    const int32_t fifth = 0;
    const int16_t mask = MSK_NEU(flags, text, row, column, fifth);
    if (mask < 0) return kCancelled;
    char shown[kKeySize];
    std::memcpy(shown, name, kKeySize);
    const int16_t ignored = 0, plain = 0, shown_only = 0, one = 1;
    const int16_t editable = velk::edit::kEnabled | velk::edit::kEmptyAllowed;
    const int16_t name_size = kKeySize, description_size = rec::kDescriptionSize;
    const int16_t name_field = 1, description_field = 2;
    const int16_t name_object = EDT_TEXT(ignored, name_size, plain, shown_only, addr(shown), name_size, name_field);
    const int16_t description_object =
        EDT_TEXT(ignored, description_size, plain, editable, addr(description), description_size, description_field);
    if (name_object > 0) MSK_FELD(one, name_object, name_field, mask);
    if (description_object > 0) MSK_FELD(one, description_object, description_field, mask);
    int16_t key = 0;
    const int16_t run = 0;
    // A mask short of a field is not shown.
    const int16_t answer = name_object > 0 && description_object > 0 ? MSK_BEARB(run, mask, key) : int16_t{-1};
    // The fields first: closing the mask's window takes its objects along.
    if (name_object > 0) POZ_LOE(name_object);
    if (description_object > 0) POZ_LOE(description_object);
    MSK_LOE(mask);
    return accepted(answer) ? int16_t{0} : kCancelled;
}

void files_open_table() { g_files.clear(); }

void files_close_table() { g_files.clear(); }

void files_reset() {
    for (const OpenFile& f : g_files) {
        if ((f.flags & 1) != 0)
            // closing a file opened for reading (or given up): nothing to lose.
            (void)C_CLOSE(f.unit);
        else
            rt::close(f.unit);
    }
    files_close_table();
}

void ini_close() {
    State& s = state();
    if (s.ini > 0) {
        const int16_t zero = 0;
        // closing a table made or read for this call: nothing to write back.
        (void)STB_ZU(zero, s.ini);
    }
    s.ini = 0;
    s.ini_idle = 0;
}

}  // namespace dindex

int16_t DIS_SATZINI(void* record) {
    if (record == nullptr) return -1;
    Record r{};
    std::memset(r.data(), ' ', kKeySize);
    put_text(r, rec::kDescription, rec::kDescriptionSize, "");
    put_text(r, rec::kUser, rec::kUserSize, "");
    put_text(r, rec::kProgram, rec::kProgramSize, "");
    put_text(r, rec::kKindText, rec::kKindTextSize, "");
    std::memcpy(record, r.data(), kRecordSize);
    return 0;
}

int16_t DIS_SATZZEIT(void* record) {
    if (record == nullptr) return 0;
    Record r;
    std::memcpy(r.data(), record, kRecordSize);
    char display[16];
    const Key k = key_of(r);
    DIS_NAMAUS(k.data(), kKeySize, display, sizeof display);
    int16_t ignored = 0;
    const uint32_t scan = display[0] != '\0' ? ENTRY_AUF(ignored, display, sizeof display) : 0;
    bool changed = false;
    if (scan > 0) {
        FilesysDirEntry e;
        if (ENTRY_SUCH(scan, e) == 0) {
            const auto size = static_cast<int32_t>(e.size);
            if (get32(r, rec::kSize) != size) {
                put32(r, rec::kSize, size);
                changed = true;
            }
            if (static_cast<uint16_t>(get16(r, rec::kChangedDate)) != e.date ||
                static_cast<uint16_t>(get16(r, rec::kChangedTime)) != e.time) {
                put16(r, rec::kChangedDate, e.date);
                put16(r, rec::kChangedTime, e.time);
                if (get16(r, rec::kCreatedDate) == 0) put16(r, rec::kCreatedDate, e.date);
                if (get16(r, rec::kCreatedTime) == 0) put16(r, rec::kCreatedTime, e.time);
                changed = true;
            }
        } else if (get16(r, rec::kCreatedDate) == 0 || get16(r, rec::kCreatedTime) == 0) {
            int16_t date = 0, time = 0;
            today(date, time);
            put16(r, rec::kCreatedDate, date);
            put16(r, rec::kCreatedTime, time);
            put16(r, rec::kChangedDate, date);
            put16(r, rec::kChangedTime, time);
            changed = true;
        }
        // ending a folder scan: nothing was written.
        (void)ENTRY_ZU(scan);
    }
    std::memcpy(record, r.data(), kRecordSize);
    return changed ? int16_t{1} : int16_t{0};
}

int16_t DIS_SATZPRG(void* record) {
    if (record == nullptr) return -1;
    auto* r = static_cast<char*>(record);
    const int16_t program = 2, user = 3;
    PRGVER(r + rec::kProgram, rec::kProgramSize, program);
    PRGVER(r + rec::kUser, rec::kUserSize, user);
    return 0;
}

int16_t DIS_INFOINI(const char* key, int32_t key_len, void* definition) {
    State& s = state();
    if (s.ini <= 0) {
        char name[16] = "INFOINI7.DIS";
        char path[261];
        std::memset(path, 0, sizeof path);
        const int16_t must_exist = 1;
        const int16_t n = CPROJEKT(must_exist, name, sizeof name, path, 260);
        if (n < 0) return n;
        const int16_t zero = 0;
        const int16_t t = STB_AUF(zero, path, 260);
        if (t <= 0) return t < 0 ? t : int16_t{-1};
        s.ini = t;
        protocol(text(kTxtIniOpened));
    }
    s.ini_idle = kIniIdleWrites;
    const Key k = make_key(key, key_len);
    char search[kKeySize];
    std::memcpy(search, k.data() + 9, 3);
    search[3] = ' ';
    std::memcpy(search + 4, k.data(), 8);
    int16_t position = 0;
    uint8_t def[kDefinitionSize];
    const int16_t rc = STB_ESUCH(s.ini, addr(search), position);
    auto deliver = [&](int16_t pos) -> int16_t {
        if (STB_LES(s.ini, pos, addr(def)) != pos) return -1;
        if (definition != nullptr) std::memcpy(definition, def, sizeof def);
        return pos;
    };
    if (rc == 0 && position > 0) return deliver(position);
    if (rc != block::kStbNotFound) return -1;
    const int16_t count_key = 7;
    const int16_t count = STB_INFO(s.ini, count_key);
    for (int16_t pos = position + 1 < count ? static_cast<int16_t>(position + 1) : count; pos >= 1; --pos) {
        if (STB_LES(s.ini, pos, addr(def)) != pos) return -1;
        if (std::memcmp(def, search, 3) != 0) {
            if (pos < position) break;
            continue;
        }
        bool match = true;
        for (int i = 0; i < 8 && match; ++i) match = def[4 + i] == '?' || def[4 + i] == search[4 + i];
        if (match) return deliver(pos);
    }
    return -1;
}

int16_t DIS_DATART(void* record) {
    if (record == nullptr) return 0;
    Record r;
    std::memcpy(r.data(), record, kRecordSize);
    const Key k = key_of(r);
    int16_t result = 0;
    if (k[0] == '+') {
        const int16_t old = get16(r, rec::kFlags);
        int16_t flags = kGroup;
        if (k[1] == ' ') flags = old == kAlignment ? kAlignment : kVirtual;
        if (blank(r.data() + rec::kKindText, rec::kKindTextSize) || flags != old) {
            const int entry = flags == kAlignment ? 1 : (flags == kVirtual ? 2 : 3);
            std::string kinds = text(kTxtKindTexts);
            kinds.resize(54, ' ');
            put16(r, rec::kFlags, flags);
            put_text(r, rec::kKindText, rec::kKindTextSize, std::string_view(kinds).substr((entry - 1) * 18, 18));
            protocol(text(kTxtDatart) + " " + std::string(k.data(), kKeySize) + " " + std::to_string(flags) + " " +
                     kinds.substr(static_cast<size_t>((entry - 1) * 18), 18) + " " + std::to_string(entry));
            result = 1;
        }
    } else if (blank(r.data() + rec::kKindText, rec::kKindTextSize) || get16(r, rec::kFlags) == 0) {
        result = 1;
        uint8_t def[kDefinitionSize];
        if (DIS_INFOINI(k.data(), kKeySize, def) <= 0) {
            put16(r, rec::kFlags, kText);
        } else {
            std::memcpy(r.data() + rec::kKindText, def + 12, rec::kKindTextSize);
            if (blank(r.data() + rec::kProgram, rec::kProgramSize))
                std::memcpy(r.data() + rec::kProgram, def + 32, rec::kProgramSize);
            put16(r, rec::kFlags, static_cast<int16_t>(def[30] | (def[31] << 8)));
            if (blank(r.data() + rec::kDescription, rec::kDescriptionSize)) fill_template(r, def);
        }
    }
    std::memcpy(record, r.data(), kRecordSize);
    return result;
}

int16_t ISOPEN(const int16_t& flags, const char* name, int32_t name_len, const int16_t& open_mode) {
    char z[14];
    std::memset(z, 0, sizeof z);
    const int32_t n = velk::field_length(name, name_len < 13 ? name_len : 13);
    if (n <= 0) return -1;
    std::memcpy(z, name, static_cast<size_t>(n));
    char upper[kKeySize];
    velk::set_field(upper, kKeySize, std::string_view(z));
    const int16_t key_len = kKeySize;
    GROSS(upper, kKeySize, key_len);
    // The table is checked first: a file it could not take is never opened.
    if (g_files.size() >= kMaxOpenFiles) return -1;

    // A file this call brings into being goes again when its description
    // cannot be stored.
    const bool existed = FILEXI(z, sizeof z) != 0;
    int16_t unit = -1;
    if ((flags & 1) != 0) {
        char path[16];
        std::memset(path, 0, sizeof path);
        std::memcpy(path, z, sizeof z);
        if ((flags & 8) != 0) {
            const int16_t attributes = 0;
            unit = C_CREAT(path, sizeof path, attributes);
        } else {
            unit = C_OPEN(path, sizeof path, open_mode);
            if (unit == -2) {
                // Created only when it does not exist: never emptied on a refused open.
                std::memset(path, 0, sizeof path);
                std::memcpy(path, z, sizeof z);
                const int16_t new_only = 0x10, none = 0;
                unit = XOPEN(path, sizeof path, open_mode, none, new_only);
            }
        }
        if (unit <= 0) return -1;
    } else {
        for (int16_t u = kFirstUnit; u <= kLastUnit && unit < 0; ++u)
            if (!rt::is_connected(u)) unit = u;
        if (unit < 0) return -1;
        if (rt::open(unit, velk::field_string(upper, kKeySize), "UNKNOWN") != 0) return -1;
    }
    OpenFile f;
    f.unit = unit;
    velk::set_field(f.name, kKeySize, std::string_view(z));
    f.flags = flags;
    if (OpenFile* old = find_unit(unit)) {
        *old = f;
    } else {
        try {
            g_files.push_back(f);
        } catch (const std::bad_alloc&) {
            // A file the list has no room for is let go as a refused one below.
            if ((flags & 1) != 0)
                // closing a file opened for reading (or given up): nothing to lose.
                (void)C_CLOSE(unit);
            else
                (void)rt::close(unit, existed ? "KEEP" : "DELETE");  // nothing written to it yet
            // best effort: removing a temporary or partial file of this call.
            if ((flags & 1) != 0 && !existed) (void)C_UNLINK(z, sizeof z);
            return -1;
        }
    }

    // Asked only where a description can be stored: the database is open.
    if ((flags & 4) == 0 && (flags & 0x10) != 0 && (flags & 2) == 0 && is_open()) {
        const int16_t file_key = 0;
        char description[40];
        // A record that could not be read is not asked over and written
        // over: the user is told, as for a description that cannot be stored.
        const bool unreadable =
            dindex::read_description(file_key, z, sizeof z, description, sizeof description) == kUnreadable;
        if (unreadable || (ask_description(upper, description) == 0 &&
                           INFOTWR(file_key, z, sizeof z, description, sizeof description) != 0)) {
            // The typed description is not dropped silently: the user is
            // told, and the caller gets no file it would take as described.
            message(unreadable ? kTxtNotRead : kTxtNotStored, 1,
                    velk::trimmed_padding(velk::field_string(upper, kKeySize)));
            g_files.erase(g_files.begin() + (find_unit(unit) - g_files.data()));
            if ((flags & 1) != 0)
                // closing a file opened for reading (or given up): nothing to lose.
                (void)C_CLOSE(unit);
            else
                rt::close(unit, existed ? "KEEP" : "DELETE");
            // best effort: removing a temporary or partial file of this call.
            if ((flags & 1) != 0 && !existed) (void)C_UNLINK(z, sizeof z);
            return -1;
        }
    }
    return unit;
}

int16_t ISCLOSE(const int16_t& unit) {
    OpenFile* f = find_unit(unit);
    if (f == nullptr) return -1;
    const OpenFile entry = *f;
    const bool closed = (entry.flags & 1) != 0 ? C_CLOSE(entry.unit) == 0 : rt::close(entry.unit) == rt::kOk;
    g_files.erase(g_files.begin() + (f - g_files.data()));
    const std::string shown = velk::trimmed_padding(velk::field_string(entry.name, kKeySize));
    if (!closed) {
        // What was written did not all reach the file: never reported written.
        message(kTxtNotWritten, 1, shown);
    }
    // The record follows the file as the folder has it, also after a failed close.
    if ((entry.flags & 4) == 0 && is_open()) {
        bool ok = false;
        const int16_t file_key = 0;
        const Key k = file_or_alignment_key(file_key, entry.name, kKeySize, ok);
        // Names the index keeps no record for are no failure.
        if (ok && DIS_SONDFL(k.data(), kKeySize) == 0 && UPDEINT(file_key, entry.name, kKeySize) < 0) {
            if (closed) message(kTxtRecordNotStored, 1, shown);
            return closed ? int16_t{-2} : int16_t{-1};
        }
    }
    return closed ? int16_t{0} : int16_t{-1};
}

int16_t UPDEINT(const int16_t& number, const char* name, int32_t name_len) {
    if (!is_open()) return 0;
    bool ok = false;
    const Key k = file_or_alignment_key(number, name, name_len, ok);
    if (!ok || DIS_SONDFL(k.data(), kKeySize) != 0) return -1;
    Record r;
    int16_t result = 0;
    // A record that could not be read is not made anew over itself.
    if (const int16_t found = find_record(k, r); found == kUnreadable) {
        return kUnreadable;
    } else if (found != 0) {
        r = new_record(k);
        result = 1;
    }
    const bool changed = DIS_SATZZEIT(r.data()) != 0;
    if (result == 1 || changed) {
        DIS_SATZPRG(r.data());
        if (const int16_t rc = DIS_INFOWR(r.data()); rc < 0) return rc;
    }
    return result;
}

int16_t UPDEINTPRD(const int16_t& mark, const char* name, int32_t name_len) {
    if (!is_open() || name == nullptr || name_len < 3 || std::memcmp(name, "PRD", 3) != 0) return -1;
    bool ok = false;
    const int16_t file_key = 0;
    const Key k = file_or_alignment_key(file_key, name, name_len, ok);
    if (!ok || DIS_SONDFL(k.data(), kKeySize) != 0) return -1;
    Record r;
    if (const int16_t found = find_record(k, r); found == kUnreadable)
        return kUnreadable;
    else if (found != 0)
        r = new_record(k);
    put16(r, rec::kLink, mark == 0 ? 0 : -1);
    DIS_SATZPRG(r.data());
    return DIS_INFOWR(r.data());
}

int16_t INFORD(const int16_t& kind, const char* name, int32_t name_len, const int16_t& number, void* record) {
    bool ok = false;
    Key k;
    if (kind == 2 || number > 0) {
        k.fill(' ');
        ok = DIS_AXEEIN(number, k.data(), kKeySize) == 0;
    } else {
        k = file_or_alignment_key(0, name, name_len, ok);
    }
    if (!ok) return -2;
    // -1 also for a record that could not be read: the answers are fixed.
    return DIS_INFORD(k.data(), kKeySize, record) == 0 ? int16_t{0} : int16_t{-1};
}

int16_t INFOWR(const int16_t& flags, const char* name, int32_t name_len, const int16_t& number, const void* record) {
    bool ok = false;
    const Key k = file_or_alignment_key(number, name, name_len, ok);
    if (!ok || record == nullptr) return -2;
    // The database itself is never registered.
    if (DIS_SONDFL(k.data(), kKeySize) != 0) return -1;
    Record r;
    std::memcpy(r.data(), record, kRecordSize);
    std::memcpy(r.data(), k.data(), kKeySize);
    if ((flags & 1) != 0) DIS_SATZZEIT(r.data());
    if ((flags & 2) != 0) DIS_DATART(r.data());
    if ((flags & 4) != 0) DIS_SATZPRG(r.data());
    return DIS_INFOWR(r.data());
}

namespace dindex {

int16_t description_with_path(const char* name, int32_t name_len, char* description, int32_t description_len);

int16_t read_description(int16_t number, const char* name, int32_t name_len, char* description,
                         int32_t description_len) {
    if (number == 0 && name != nullptr && name_len > 0 &&
        std::memchr(name, '<', static_cast<size_t>(name_len)) != nullptr)
        return description_with_path(name, name_len, description, description_len);
    bool ok = false;
    const Key k = file_or_alignment_key(number, name, name_len, ok);
    if (!ok) return -2;
    Record r;
    if (const int16_t found = find_record(k, r); found != 0) {
        velk::set_field(description, description_len, "");
        return found == kUnreadable ? kUnreadable : int16_t{-1};
    }
    velk::set_field(
        description, description_len,
        std::string_view(reinterpret_cast<const char*>(r.data()) + rec::kDescription, rec::kDescriptionSize));
    return 0;
}

}  // namespace dindex

// A record that could not be read answers as none: the answers are fixed.
// dindex::read_description tells the two apart.
int16_t INFOTRD(const int16_t& number, const char* name, int32_t name_len, char* description, int32_t description_len) {
    bool ok = false;
    (void)file_or_alignment_key(number, name, name_len, ok);
    if (!ok) return -2;
    const int16_t found = dindex::read_description(number, name, name_len, description, description_len);
    return found == kUnreadable ? int16_t{-1} : found;
}

int16_t INFOTWR(const int16_t& number, const char* name, int32_t name_len, const char* description,
                int32_t description_len) {
    Key k;
    bool ok = false;
    if (number < 0) {
        k = make_key(name, name_len);
        ok = DIS_KEYTEST(k.data(), kKeySize) == 0;
    } else {
        k = file_or_alignment_key(number, name, name_len, ok);
    }
    if (!ok || DIS_SONDFL(k.data(), kKeySize) != 0) return -1;
    Record r;
    // Dates, user and kind of a record that could not be read are not
    // written over with a new record's.
    if (const int16_t found = find_record(k, r); found == kUnreadable)
        return kUnreadable;
    else if (found != 0)
        r = new_record(k);
    put_text(r, rec::kDescription, rec::kDescriptionSize,
             std::string_view(description != nullptr ? description : "",
                              description != nullptr && description_len > 0
                                  ? static_cast<size_t>(description_len < 40 ? description_len : 40)
                                  : 0));
    DIS_SATZZEIT(r.data());
    DIS_SATZPRG(r.data());
    return DIS_INFOWR(r.data());
}

int16_t INFODEL(const int16_t& number, const char* name, int32_t name_len) {
    bool ok = false;
    const Key k = file_or_alignment_key(number, name, name_len, ok);
    if (!ok || !is_open()) return -1;
    const int16_t zero = 0;
    if (DIS_KOPFLES(zero) < 0) return -1;
    int16_t at = 0, flags = 0;
    const int16_t found = DIS_LSUCH(k.data(), kKeySize, at, flags);
    if (found == 0 && at > 0) {
        if (DIS_SATZLOE(at) != 0) return -1;
        DIS_LLOE(k.data(), kKeySize);
        state().index_current = state().wanted;
    }
    return found == 0 ? int16_t{0} : int16_t{-1};
}

namespace {

int16_t write_alignment(const int16_t& flags, const int16_t& number, const char* description, int32_t description_len);

}  // namespace

// Work memory that cannot be had (the kind texts) writes nothing: -1.
int16_t IAXWR(const int16_t& flags, const int16_t& number, const char* description, int32_t description_len) {
    try {
        return write_alignment(flags, number, description, description_len);
    } catch (const std::bad_alloc&) {
        return -1;
    }
}

namespace {

int16_t write_alignment(const int16_t& flags, const int16_t& number, const char* description, int32_t description_len) {
    Key k;
    k.fill(' ');
    if (DIS_AXEEIN(number, k.data(), kKeySize) != 0) return -1;
    int16_t date = 0, time = 0;
    today(date, time);
    Record r;
    // An alignment's record that could not be read is not made anew over itself.
    if (const int16_t found = find_record(k, r); found == kUnreadable) {
        return -1;
    } else if (found != 0) {
        DIS_SATZINI(r.data());
        std::memcpy(r.data(), k.data(), kKeySize);
        put16(r, rec::kCreatedDate, date);
        put16(r, rec::kCreatedTime, time);
    }
    // Flags that change here change the kind text too, as DIS_DATART does
    // for flags it changes itself.
    if (get16(r, rec::kFlags) != kAlignment) put_text(r, rec::kKindText, rec::kKindTextSize, "");
    put16(r, rec::kFlags, kAlignment);
    DIS_DATART(r.data());
    if ((flags & 4) != 0)
        put_text(r, rec::kDescription, rec::kDescriptionSize,
                 std::string_view(description != nullptr ? description : "",
                                  description != nullptr && description_len > 0
                                      ? static_cast<size_t>(description_len < 40 ? description_len : 40)
                                      : 0));
    put16(r, rec::kChangedDate, date);
    put16(r, rec::kChangedTime, time);
    DIS_SATZPRG(r.data());
    const int16_t rc = DIS_INFOWR(r.data());
    return rc < 0 ? rc : int16_t{0};
}

}  // namespace

namespace dindex {

int16_t description_with_path(const char* name, int32_t name_len, char* description, int32_t description_len) {
    velk::set_field(description, description_len, "");
    std::string given(name != nullptr ? name : "", static_cast<size_t>(name_len < 0 ? 0 : name_len));
    given = given.substr(0, given.find('\0'));
    const bool other = given.find('<') != std::string::npos;
    if (other) {
        const size_t close = given.find('>');
        if (close == std::string::npos) return -2;
        given = given.substr(close + 1);
    }
    char key[kKeySize];
    if (DIS_NAMEIN(given.data(), static_cast<int32_t>(given.size()), key, kKeySize) != 0) return -2;
    int16_t opened = 0;
    if (other) {
        const int16_t system = 10;
        opened = INFOAUF(system);
        if (opened < 0) return -2;
    }
    Record r;
    const int16_t found = find_record(make_key(key, kKeySize), r);
    if (found == 0)
        velk::set_field(
            description, description_len,
            std::string_view(reinterpret_cast<const char*>(r.data()) + rec::kDescription, rec::kDescriptionSize));
    if (opened == 1) {
        const int16_t system = 10;
        // closing the file index after this call: each record was written when it changed.
        (void)INFOZU(system);
    }
    return found == kUnreadable ? kUnreadable : found == 0 ? int16_t{0} : int16_t{-1};
}

}  // namespace dindex

// A record that could not be read answers as none: the answers are fixed.
int16_t DIS_INFOTRC(const char* name, int32_t name_len, char* description, int32_t description_len) {
    const int16_t found = dindex::description_with_path(name, name_len, description, description_len);
    return found == kUnreadable ? int16_t{-1} : found;
}

int16_t PFADTEST(const int16_t& flags, char* path, int32_t path_len, int16_t& result) {
    const int16_t mode = static_cast<int16_t>(flags & 0xFF);
    const int32_t short_form = 0;
    result = VALIDPATH(mode, path, path_len, short_form);
    return result;
}

int16_t DIS_AXFLAG(const int16_t& number, const int16_t& bit, const int16_t& on) {
    Key k;
    k.fill(' ');
    if (DIS_AXEEIN(number, k.data(), kKeySize) != 0 || bit < 0 || bit > 15) return -1;
    Record r;
    if (DIS_INFORD(k.data(), kKeySize, r.data()) != 0) return -1;
    auto word = static_cast<uint16_t>(get16(r, rec::kLink));
    if (on != 0)
        word = static_cast<uint16_t>(word | (1u << bit));
    else
        word = static_cast<uint16_t>(word & ~(1u << bit));
    put16(r, rec::kLink, word);
    DIS_SATZPRG(r.data());
    return DIS_INFOWR(r.data());
}

int16_t DIS_AXINFO(const int16_t& number) {
    Key k;
    k.fill(' ');
    if (DIS_AXEEIN(number, k.data(), kKeySize) != 0) return -1;
    Record r;
    if (DIS_INFORD(k.data(), kKeySize, r.data()) != 0) return -1;
    return get16(r, rec::kLink);
}
