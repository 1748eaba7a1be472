// Naming, creating and choosing representation tables, and importing the
// older representation tables (code, two colours, a designation, then the
// data type's fields). An older table is checked against that layout
// before any field of it is read, so a table of another kind is refused
// rather than read past its records.
#include "sitelib/repdialogs.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "block/lvs.h"
#include "block/stb.h"
#include "cad/attributes.h"
#include "dindex/dindex.h"
#include "present_internal.h"
#include "screen/registry.h"
#include "screen/textout.h"
#include "sitelib/representation.h"
#include "sitelib/tablemenus.h"
#include "velk/buttons.h"
#include "velk/edit.h"
#include "velk/le.h"
#include "velk/mask.h"
#include "velk/msgbox.h"
#include "velk/stbedit.h"
#include "velk/ptv.h"
#include "filesys/project.h"
#include "platform/cp850.h"
#include "sitelib/codes.h"
#include "sitelib/pickers.h"
#include "cad/menus.h"
#include "velk/texts.h"

namespace {

using namespace sitelib::present;

constexpr int16_t kNameMask = 3244;
// File-name fields of the file index: a new name (0x001), the pattern's
// extension added and checked (0x020), blank (0x004) or missing (0x800)
// accepted. Table names are plain names of the project (12 characters).
constexpr int16_t kNewTableName = 0x001 | 0x020, kGroupTableName = 0x020 | 0x004 | 0x800;
constexpr int32_t kPatternLength = 14;
constexpr int16_t kTitleColumn = 6;  // after " Neue" in the mask's first line
constexpr int32_t kExtension = 3, kTypeName = 12, kTitle = 40, kTableName = 30, kShortName = 12;
constexpr int16_t kChooseFromProject = 16;
constexpr int16_t kInfoRecordLength = 3, kInfoKeyType = 4, kInfoKeyLength = 5, kInfoCount = 7;
constexpr int16_t kKeyCode = 1, kKeyLength = 2;
constexpr int32_t kOldHead = 46;    // code, two colours, designation of 40
constexpr int32_t kNewHead = 6;     // code, two colours
constexpr int32_t kViewEntry = 40;  // the entry in the view record
constexpr int32_t kViewRecord = 72;

std::string extension_of(int16_t data_type) {
    char ext[kExtension], name[kTypeName], title[kTitle];
    if (DST_EXT(int16_t{0}, data_type, ext, kExtension, name, kTypeName, title, kTitle) < 0) return "";
    return field_text(ext, kExtension);
}

// The name into a table-name field: the name, then zero bytes.
void put_name(char* field, int32_t length, const std::string& name) {
    if (field == nullptr || length <= 0) return;
    std::memset(field, 0, static_cast<size_t>(length));
    std::memcpy(field, name.data(), std::min<size_t>(name.size(), static_cast<size_t>(length)));
}

std::string name_text(const char* field, int32_t length) {
    std::string s(field, static_cast<size_t>(std::max<int32_t>(length, 0)));
    const size_t nul = s.find('\0');
    if (nul != std::string::npos) s.resize(nul);
    s.erase(s.find_last_not_of(' ') + 1);
    s.erase(0, std::min(s.find_first_not_of(' '), s.size()));
    return s;
}

// Bytes of the data type's fields an older record holds after its head
// (the text attribute bits and the area-computation fields were not kept).
int32_t old_fields(int16_t data_type) {
    switch (data_type) {
        case 0: return 6;    // symbol number, factor
        case 1: return 8;    // line style
        case 4: return 24;   // tree designation, crown, trunk
        case 6: return 14;   // symbol number, factor, angle
        case 13: return 18;  // width, height, font kind, slant
        default: return 0;
    }
}

// Whether the table has the older layout of the data type: keyed by a
// 16-bit code, and records long enough for every field taken from them.
bool old_layout(int16_t table, int16_t data_type) {
    return STB_INFO(table, kInfoKeyType) == kKeyCode && STB_INFO(table, kInfoKeyLength) == kKeyLength &&
           STB_INFO(table, kInfoRecordLength) >= kOldHead + old_fields(data_type);
}

// ---- editing a table through the joined view ----

constexpr int16_t kTxtDeleteQuestion = 3252, kTxtInGroup = 3290, kTxtMakeActive = 3321, kTxtEnterInGroup = 3322,
                  kTxtOtherInGroup = 3323, kTxtCentralGroup = 3324;
constexpr int32_t kAtViewLayout = 70;
constexpr int16_t kKeyView = 1, kKeyViewLength = 2, kKeyViewOffset = 40;
constexpr int16_t kViewOnly = 1;

sitelib::RepresentationEditor g_editor = nullptr;

bool same(const uint8_t* a, const uint8_t* b, int32_t n) { return std::memcmp(a, b, static_cast<size_t>(n)) == 0; }

bool group_is_active() {
    uint8_t record[kGroupRecordLength];
    DGR_AKT(int16_t{0}, record);
    return velk::get_i16(record + kAtGroupOrigin) != -1;
}

int16_t active_handle(int16_t data_type, std::string& name) {
    char field[kTableName];
    std::memset(field, ' ', sizeof field);
    int16_t handle = 0;
    DGR_NAM(int16_t{0}, data_type, handle, field, kTableName);
    name = name_text(field, kTableName);
    return handle;
}

void activate(int16_t data_type, const std::string& name) {
    char field[kTableName];
    put_name(field, kTableName, name);
    int16_t handle = 0;
    DGR_NAM(int16_t{1}, data_type, handle, field, kTableName);
}

// Message n with name and designation in its first two "#" places.
int16_t table_message(int16_t kind, int16_t n, const std::string& name, const std::string& designation,
                      const std::string& third = "") {
    PTV_EIN(text_number(n));
    for (const std::string* s : {&name, &designation, &third})
        if (!s->empty() || s != &third)
            PTVTXT(s->empty() ? " " : s->c_str(), static_cast<int32_t>(std::max<size_t>(s->size(), 1)),
                   static_cast<int16_t>(std::max<size_t>(s->size(), 1)));
    const int16_t buffer = -1, none = 0;
    return MLD_ALLG(kind, none, buffer, "", 0, none, none, none);
}

// A table file (or the group table) that could not be written: the user
// is told, nothing counts as stored.
constexpr char kGroupFile[] = "DSTGRP.STB";
void not_written(const std::string& name) { report_not_stored(name); }

// A copy of a table's records taken before a change; put back into the
// table when the change cannot be completed or stored, so that the table
// in memory stays what its file holds.
class TableCopy {
  public:
    explicit TableCopy(int16_t table) : table_(table) {
        if (table_ > 0 && STB_DOPP(table_, copy_) != 0) copy_ = 0;
    }
    ~TableCopy() {
        if (copy_ > 0) POZ_LOE(copy_);
    }
    TableCopy(const TableCopy&) = delete;
    TableCopy& operator=(const TableCopy&) = delete;
    bool taken() const { return copy_ > 0; }
    int16_t handle() const { return copy_; }
    bool put_back() { return copy_ > 0 && STB_DOPP(copy_, table_) == 0; }

  private:
    int16_t table_, copy_ = 0;
};

// An open table is shared by its file: one the active representation holds
// must stay open when a dialog is done with it.
bool held_by_active(int16_t table) {
    const ActiveRepresentation& a = active();
    return std::find(a.handles.begin(), a.handles.end(), table) != a.handles.end();
}

// The table's designation from the index of its project.
std::string designation_of(const std::string& name) {
    char text[kDesignationLength];
    std::memset(text, ' ', sizeof text);
    DST_BEZ(int16_t{0}, name.c_str(), static_cast<int32_t>(name.size()), text, kDesignationLength);
    return field_text(text, kDesignationLength);
}

// ---- the table editor's window ----

constexpr int16_t kLayoutKind = 2, kLayoutTitle = 25, kLayoutTemplate = 30, kWriteExact = 0x202;
// Column kinds of the layouts that take a picker.
constexpr int16_t kActiveColour = 1234, kPassiveColour = 1235, kSymbolNumber = 1236, kLineStyle = 1237,
                  kHatchType = 1242;
constexpr int16_t kColourWithNone = 4;  // colours -1 to 127, " keine Farbe " for -1
constexpr int16_t kSymbolZeroAllowed = 2;

// "Darstellungstabelle" and the active table's name; a central table is
// named in "<VELK>" form outside the central project only.
std::string editor_title(int16_t data_type) {
    std::string name;
    active_handle(data_type, name);
    if (name.empty()) return "";
    const std::string central = "<VELK>";
    if (TESTVELK() != 0 && name.size() > central.size() &&
        velk::field_string(name.c_str(), static_cast<int32_t>(central.size())) == central)
        name.erase(0, central.size());
    char text[kTitle];
    std::memset(text, ' ', sizeof text);
    int16_t length = 0;
    PTZEIL(text_number(kTxtRepresentationTitle), text, kTitle, int16_t{kTitle}, length);
    return field_text(text, std::max<int16_t>(length, 0)) + " " + name;
}

// The colour, symbol, line-style and hatch columns get their pickers on the
// editor's record buffer; the other columns are the toolkit's own fields.
void attach_pickers(LvsControl& list) {
    for (int16_t column = 1; column < 255; ++column) {
        int16_t kind_length_offset[3] = {0, 0, 0};
        if (LVS_ALLG(int16_t{1}, list, column, kLayoutKind, velk::to_addr(kind_length_offset), int16_t{6}) < 6) break;
        const int16_t kind = kind_length_offset[0], offset = kind_length_offset[2];
        if (kind < kActiveColour || kind > kHatchType) continue;
        const velk::addr32_t value = STB_TEDSZG(offset, list);
        if (value == 0) return;
        int16_t field = 0;
        switch (kind) {
            case kActiveColour:
            case kPassiveColour: field = MAF_BCOL(kColourWithNone, value, column); break;
            case kSymbolNumber: field = MAF_SYMB(kSymbolZeroAllowed, value, column); break;
            case kLineStyle: field = MAF_DBEZ(int16_t{0}, value, column); break;
            case kHatchType: field = MAF_BSTR(int16_t{0}, value, column); break;
            default: break;
        }
        if (field > 0) STB_TEDFLD(column, field, list);
    }
}

}  // namespace

int16_t DST_NAMMSK(const int16_t&, const int16_t& data_type, char* name, int32_t name_len, char* designation,
                   int32_t designation_len) {
    char ext_field[kExtension], type_name_field[kTypeName], title[kTitle];
    if (DST_EXT(int16_t{0}, data_type, ext_field, kExtension, type_name_field, kTypeName, title, kTitle) < 0) return -1;
    const std::string ext = field_text(ext_field, kExtension);
    if (ext.empty()) return -1;
    char file[kShortName], text[kDesignationLength], pattern[kPatternLength];
    std::memset(file, ' ', sizeof file);
    std::memset(text, ' ', sizeof text);
    put_field(pattern, kPatternLength, "*." + ext);
    const uint16_t flags =
        velk::mask::kOwnWindow | velk::mask::kFramed | velk::mask::kMovable | velk::mask::kStandardButtons;
    const int16_t centred = 1000;
    for (;;) {
        const int16_t mask = MSK_NEU(flags, text_number(kNameMask), centred, centred, int32_t{0});
        if (mask < 0) return -1;
        const int16_t on = velk::edit::kEnabled | velk::edit::kEmptyAllowed, none = 0;
        // The name through the file index's field: F2 lists the tables of
        // the data type, the extension is added, an existing file is asked
        // about.
        // The field notes there the answer to its question about an
        // existing file, so that it is asked once.
        int16_t answered = 0;
        const int16_t fields[2] = {DIS_DATNAM2(kNewTableName, velk::to_addr(file), velk::to_addr(pattern),
                                               velk::addr32_t{0}, velk::to_addr(&answered), int16_t{1}),
                                   EDT_TEXT(none, int16_t{kDesignationLength}, none, on, velk::to_addr(text),
                                            int16_t{kDesignationLength}, int16_t{2})};
        // The title line names the tables of the data type after "Neue".
        const std::string shown = field_text(title, kTitle);
        BTEXT(int16_t{0}, kTitleColumn, shown.c_str(), static_cast<int32_t>(shown.size()));
        int16_t answer = -1;
        if (fields[0] > 0 && fields[1] > 0) {
            MSK_FELD(int16_t{1}, fields[0], int16_t{1}, mask);
            MSK_FELD(int16_t{1}, fields[1], int16_t{2}, mask);
            int16_t key = 0;
            answer = MSK_BEARB(int16_t{0}, mask, key);
        }
        for (const int16_t h : fields)
            if (h > 0) POZ_LOE(h);
        MSK_LOE(mask);
        if (!velk::mask::accepted(answer)) return -1;
        std::string typed = name_text(file, kShortName);
        if (typed.empty() || typed[0] == '.') {
            std::memset(file, ' ', sizeof file);
            continue;
        }
        if (typed.find('.') == std::string::npos) typed += "." + ext;
        for (char& c : typed) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        put_name(name, name_len, typed);
        if (designation != nullptr && designation_len > 0)
            put_field(designation, designation_len, field_text(text, kDesignationLength));
        return 0;
    }
}

int16_t DST_NEU(const int16_t& mode, const int16_t& data_type, char* name, int32_t name_len) {
    char designation[kDesignationLength];
    std::memset(designation, ' ', sizeof designation);
    if (DST_NAMMSK(mode, data_type, name, name_len, designation, kDesignationLength) != 0) return -1;
    int16_t existed = 0;
    const std::string file = name_text(name, name_len);
    const int16_t table = DST_AUF(int16_t{0}, data_type, name, name_len, existed);
    if (table <= 0) {
        not_written(file);
        return -1;
    }
    // The user agreed to write over a table of that name: it starts empty.
    // A table the active representation holds is the same handle and stays
    // open; one that cannot be stored keeps its entries.
    const bool held = held_by_active(table);
    TableCopy before(existed != 0 ? table : int16_t{0});
    if (existed != 0) {
        if (!before.taken()) {
            if (!held) POZ_LOE(table);
            not_written(file);
            return -1;
        }
        // Removing the records answers 0.
        (void)STB_ZU(int16_t{9}, table);
        sitelib::invalidate_lookups();
    }
    // The empty file must exist before the table counts as made; a close
    // that fails leaves the table open, and it goes unwritten: its changed
    // mark is taken off first, or deleting the object would store it after
    // all.
    if (STB_ZU(held ? int16_t{1} : int16_t{0}, table) != 0) {
        if (held) {
            before.put_back();
        } else {
            STB_INFO(table, int16_t{9});
            POZ_LOE(table);
        }
        not_written(file);
        return -1;
    }
    const int16_t zero = 0;
    // The description only labels the file: the table is made without it.
    (void)INFOTWR(zero, file.c_str(), static_cast<int32_t>(file.size()), designation, kDesignationLength);
    return 0;
}

void DST_WAHL(const int16_t&, const int16_t& data_type, char* name, int32_t name_len, int16_t& status) {
    put_name(name, name_len, "");
    const std::string ext = extension_of(data_type);
    if (ext.empty()) {
        status = -1;
        return;
    }
    const std::string pattern = "*." + ext;
    char chosen[kFileNameLength];
    std::memset(chosen, ' ', sizeof chosen);
    int16_t result = 1;
    DATUEB(kChooseFromProject, pattern.c_str(), static_cast<int32_t>(pattern.size()), chosen, kFileNameLength, result);
    status = result;
    if (result == 0) put_name(name, name_len, name_text(chosen, kFileNameLength));
}

void DST_UEBERN(const int16_t& mode, const int16_t& data_type, const char* old_name, int32_t old_name_len, char* name,
                int32_t name_len, int16_t& status) {
    status = -1;
    int16_t parameters[4] = {0, 0, 0, 0};
    uint8_t view[kViewRecord];
    int16_t standard = 0;
    DST_STANDARD(int16_t{0}, data_type, parameters, view, standard);
    if (standard != 0) return;
    const int32_t length = parameters[3];
    const std::string file = name_text(old_name, old_name_len);
    const int16_t old = STB_AUF(int16_t{0}, file.c_str(), static_cast<int32_t>(file.size()));
    if (old <= 0) {
        if (old < 0) status = old;
        return;
    }
    const int16_t count = STB_INFO(old, kInfoCount);
    if (!old_layout(old, data_type) || count <= 0) {
        // A table only read: nothing changed to store.
        (void)STB_ZU(int16_t{0}, old);
        return;
    }
    if (DST_NEU(mode, data_type, name, name_len) != 0) {
        // A table only read: nothing changed to store.
        (void)STB_ZU(int16_t{0}, old);
        return;
    }
    int16_t existed = 0;
    int16_t table = DST_AUF(int16_t{0}, data_type, name, name_len, existed);
    if (table <= 0) {
        status = table < 0 ? table : int16_t{-1};
        // A table only read: nothing changed to store.
        (void)STB_ZU(int16_t{0}, old);
        return;
    }
    status = 0;
    std::vector<uint8_t> record, entry(static_cast<size_t>(length));
    for (int32_t n = 1; n <= count; ++n) {
        const int16_t read = read_record(old, n, record);
        if (read < 0) {
            status = read;
            break;
        }
        std::memcpy(entry.data(), view + kViewEntry, static_cast<size_t>(length));
        std::memcpy(entry.data(), record.data(), kNewHead);
        std::memcpy(entry.data() + kNewHead, record.data() + kOldHead, static_cast<size_t>(old_fields(data_type)));
        const int16_t written = write_record(table, int16_t{0}, entry);
        if (written < 0) {
            status = written;
            break;
        }
    }
    // Only a whole import is stored, and only a stored one counts: otherwise
    // the new table stays as made, empty, and the user is told.
    const bool held = held_by_active(table);
    if (status == 0) {
        const int16_t stored = STB_ZU(held ? int16_t{1} : int16_t{0}, table);
        if (stored != 0) status = stored < 0 ? stored : int16_t{-1};
    }
    if (status != 0) {
        // Removing the records answers 0.
        (void)STB_ZU(int16_t{9}, table);
        if (!held) POZ_LOE(table);
        not_written(name_text(name, name_len));
    }
    // A table only read: nothing changed to store.
    (void)STB_ZU(int16_t{0}, old);
}

void DST_IMPORT(const int16_t& mode, const int16_t& data_type, int16_t& handle, char* name, int32_t name_len,
                int16_t& status) {
    handle = 0;
    char pattern[16];
    std::snprintf(pattern, sizeof pattern, "LPK%03d*.STB", data_type);
    char chosen[kFileNameLength];
    std::memset(chosen, ' ', sizeof chosen);
    int16_t result = 1;
    DATUEB(kChooseFromProject, pattern, static_cast<int32_t>(std::strlen(pattern)), chosen, kFileNameLength, result);
    if (result != 0) {
        status = result;
        return;
    }
    const int slot = group_slot(data_type);
    if (slot >= 0 && active().handles[static_cast<size_t>(slot)] > 0) {
        int16_t& open = active().handles[static_cast<size_t>(slot)];
        DST_ZU(int16_t{0}, open);
        open = 0;
    }
    char table[kTableName];
    put_name(table, kTableName, "");
    DST_UEBERN(mode, data_type, chosen, kFileNameLength, table, kTableName, status);
    put_name(name, name_len, status == 0 ? name_text(table, kTableName) : std::string());
}

namespace sitelib {
void set_representation_editor(RepresentationEditor editor) { g_editor = editor; }
}  // namespace sitelib

int16_t DST_TED(const int16_t& flags, const int16_t& data_type, const int16_t& table, const int16_t& layout,
                int16_t& current) {
    if (g_editor != nullptr) return g_editor(table, layout);
    LvsControl list{};
    int16_t size = 0;
    const int16_t ready = STB_TEDVOR(int16_t{0}, table, layout, list, size);
    if (ready != 0) return ready;
    std::string title = editor_title(data_type);
    if (!title.empty())
        LVS_TEXT(int16_t{2}, list, int16_t{0}, kLayoutTitle, title.data(), static_cast<int32_t>(title.size()));
    // A row inserted in the editor starts from the default entry.
    int16_t parameters[4] = {0, 0, 0, 0}, status = 0;
    uint8_t standard[kViewRecord];
    DST_STANDARD(int16_t{0}, data_type, parameters, standard, status);
    if (status == 0)
        LVS_ALLG(kWriteExact, list, int16_t{0}, kLayoutTemplate, velk::to_addr(standard), int16_t{kViewRecord});
    attach_pickers(list);
    const int16_t end = STB_TEDLVS(flags, table, list, current);
    STB_TEDEND(list);
    return end;
}

namespace {
int16_t drop_view(int16_t view) {
    // A view built in memory: nothing to lose.
    (void)STB_ZU(int16_t{0}, view);
    return -1;
}
}  // namespace

int16_t DST_EDIT(const int16_t& flags, const int16_t& data_type, int16_t& current) {
    int16_t local = 0;
    const int16_t codes = KOD_STB(int16_t{0}, data_type, local);
    std::string name;
    const int16_t table = active_handle(data_type, name);
    if (codes <= 0 || table <= 0) return -1;
    int16_t parameters[4] = {0, 0, 0, 0};
    uint8_t standard[kViewRecord];
    int16_t status = 0;
    DST_STANDARD(int16_t{0}, data_type, parameters, standard, status);
    if (status != 0) return -1;
    const int32_t length = parameters[3];
    const int16_t entries = STB_INFO(table, kInfoCount);
    if (entries > 0 && STB_INFO(table, kInfoRecordLength) != length) return -1;
    const int16_t view =
        STB_NEU(int16_t{0}, "HALLO.STB", 9, int16_t{kViewRecord}, kKeyView, kKeyViewLength, kKeyViewOffset, int16_t{0});
    if (view <= 0) return -1;
    std::vector<uint8_t> record, row(kViewRecord);
    const int16_t count = STB_INFO(codes, kInfoCount);
    for (int32_t n = 1; n <= count; ++n) {
        if (read_record(codes, n, record) < 0 || record.size() < 2u + kDesignationLength) continue;
        std::memcpy(row.data(), standard, kViewRecord);
        std::memcpy(row.data(), record.data() + 2, kDesignationLength);
        std::memcpy(row.data() + kViewEntry, record.data(), 2);
        if (write_record(view, int16_t{0}, row) < 0) return drop_view(view);
    }
    for (int32_t n = 1; n <= entries; ++n) {
        if (read_record(table, n, record) < 0 || record.size() < static_cast<size_t>(length)) continue;
        const int16_t code = velk::get_i16(record.data());
        const int16_t at = find_code(view, code);
        if (at > 0) {
            read_record(view, at, row);
        } else {
            std::memcpy(row.data(), standard, kViewRecord);
            std::memset(row.data(), ' ', kDesignationLength);  // a code the code table lost
        }
        std::memcpy(row.data() + kViewEntry, record.data(), static_cast<size_t>(length));
        // A view without every entry would drop the missing ones at the rewrite.
        if (write_record(view, at > 0 ? at : int16_t{0}, row) < 0) return drop_view(view);
    }
    const int16_t layout = velk::get_i16(standard + kAtViewLayout);
    int16_t row_number = std::max<int16_t>(find_code(view, current), 1);
    int16_t end = DST_TED(flags, data_type, view, text_number(layout), row_number);
    if ((flags & kViewOnly) == 0) {
        // The entries are rewritten into a copy of the table; only a copy
        // that took every row replaces the table, and only a table that was
        // stored counts: a refused insert or write leaves table and file as
        // they were, and the user is told.
        TableCopy copy(table);
        bool complete = copy.taken() && STB_ZU(int16_t{9}, copy.handle()) == 0;
        const int16_t rows = STB_INFO(view, kInfoCount);
        std::vector<uint8_t> entry(static_cast<size_t>(length));
        for (int32_t n = 1; complete && n <= rows; ++n) {
            if (read_record(view, n, row) < 0) {
                complete = false;
                break;
            }
            const int16_t code = velk::get_i16(row.data() + kViewEntry);
            const bool known = find_code(codes, code) > 0;
            // The parameters are all after the code.
            if (known && same(row.data() + kViewEntry + 2, standard + kViewEntry + 2, length - 2)) continue;
            std::memcpy(entry.data(), row.data() + kViewEntry, static_cast<size_t>(length));
            if (write_record(copy.handle(), int16_t{0}, entry) < 0) complete = false;
        }
        TableCopy before(table);
        int16_t target = table;
        if (complete) complete = before.taken() && STB_DOPP(copy.handle(), target) == 0;
        if (complete && STB_ZU(int16_t{1}, table) != 0) {
            before.put_back();
            complete = false;
        }
        if (!complete) {
            not_written(name);
            end = -1;
        }
        // The drawing must not go on with an entry remembered from before.
        sitelib::invalidate_lookups();
    }
    if (row_number > 0 && read_record(view, row_number, row) >= 0) current = velk::get_i16(row.data() + kViewEntry);
    // A view built in memory: nothing to lose.
    (void)STB_ZU(int16_t{0}, view);
    if (file_exists("HALLO.STB")) (void)delete_file("HALLO.STB");  // a scratch file
    return end;
}

void DST_NEUF(const int16_t&, const int16_t& data_type, const char* previous, int32_t previous_len, const char* chosen,
              int32_t chosen_len, int16_t& status) {
    status = 0;
    const std::string before = name_text(previous, previous_len), now = name_text(chosen, chosen_len);
    if (before == now) return;
    const std::string designation = designation_of(now);
    uint8_t group[kGroupRecordLength];
    DGR_AKT(int16_t{0}, group);
    const int16_t origin = velk::get_i16(group + kAtGroupOrigin);
    bool keep = false;
    if (origin == -1) {
        keep = velk::msgbox::said_yes(table_message(int16_t{4}, kTxtMakeActive, now, designation));
    } else if (origin == 1 && TESTVELK() == 0) {
        table_message(int16_t{1}, kTxtCentralGroup, now, designation, "<VELK>");
    } else if (before.empty()) {
        keep = velk::msgbox::said_yes(table_message(int16_t{4}, kTxtEnterInGroup, now, designation));
        if (keep) {
            char field[kTableName];
            put_name(field, kTableName, now);
            DGR_EINTR(int16_t{0}, data_type, field, kTableName, status);
            // A group that could not take the table keeps the one it had.
            if (status < 0) {
                not_written(kGroupFile);
                keep = false;
            }
        }
    } else {
        table_message(int16_t{1}, kTxtOtherInGroup, now, designation);
    }
    if (!keep) activate(data_type, before);
}

int16_t DST_LOESCH(const int16_t&, const int16_t& data_type, char* name, int32_t name_len) {
    std::string active;
    active_handle(data_type, active);
    char field[kTableName];
    int16_t status = 0;
    DST_WAHL(int16_t{0}, data_type, field, kTableName, status);
    const std::string chosen = name_text(field, kTableName);
    put_name(name, name_len, chosen);
    if (status != 0 || chosen.empty()) return -1;
    // The overview gives the name in upper case; the group holds it as typed.
    const bool is_active =
        !active.empty() &&
        plat::cp850_upper_text(velk::field_string(active.c_str(), static_cast<int32_t>(active.size()))) ==
            plat::cp850_upper_text(velk::field_string(chosen.c_str(), static_cast<int32_t>(chosen.size())));
    if (is_active && group_is_active()) {
        table_message(int16_t{1}, kTxtInGroup, chosen, designation_of(chosen));
        return -1;
    }
    if (!velk::msgbox::said_yes(table_message(int16_t{4}, kTxtDeleteQuestion, chosen, designation_of(chosen))))
        return -1;
    if (is_active) activate(data_type, "");
    return delete_file(chosen) ? int16_t{0} : int16_t{-1};
}

// ---- groups ----

namespace {

constexpr int16_t kGroupLayout = 3210, kGroupMenu = 3239, kInfoMask = 3275, kInfoButtons = 3277, kGroupMask = 3274,
                  kTxtBadName = 3282, kTxtGroupExists = 3276, kTxtNoGroupChosen = 3254, kTxtNoTableChosen = 3255,
                  kTxtNoTables = 3258, kTxtDeleteGroup = 3280, kGroupPrompt = 3242;
constexpr int16_t kCodeLocal = 1, kCodeCentral = 2, kCodeInfo = 10, kEnterKey = 13;
constexpr int16_t kMaskTypes[8] = {0, 1, 11, 6, 4, 13, 2, 15};

std::string line_text(int16_t given) {
    char field[80];
    int16_t length = 0;
    std::memset(field, ' ', sizeof field);
    PTZEIL(text_number(given), field, 80, int16_t{80}, length);
    return field_text(field, std::max<int16_t>(length, 0));
}

// The group table of the origin (0 local, 1 central), 0 when there is none.
int16_t group_table(int16_t origin) {
    uint8_t record[kGroupRecordLength];
    DGR_STRUI(int16_t{0}, record);
    velk::put_le16(record + kAtGroupOrigin, static_cast<uint16_t>(origin));
    int16_t status = 0;
    const int16_t h = DGR_STB(int16_t{0}, record, status);
    return h > 0 ? h : int16_t{0};
}

}  // namespace

void DGR_TAB(const int16_t& flags, const int16_t& origin, uint8_t* group_record, int16_t& status) {
    status = -1;
    const int16_t table = group_table(origin);
    int16_t current = 1;
    int16_t end = 0;
    if (table > 0) end = STB_TED((flags & 1) != 0 ? int16_t{1} : int16_t{3}, table, text_number(kGroupLayout), current);
    std::vector<uint8_t> record;
    if ((flags & 1) != 0 && end == kEnterKey && current > 0 && read_record(table, current, record) >= 0 &&
        record.size() >= static_cast<size_t>(kGroupRecordLength)) {
        std::memcpy(group_record, record.data(), kGroupRecordLength);
        velk::put_le16(group_record + kAtGroupOrigin, static_cast<uint16_t>(origin));
        status = 0;
        return;
    }
    DGR_STRUI(int16_t{0}, group_record);
}

void DGR_BEZ(const int16_t&, const int16_t& origin, char* names, int32_t names_len, char* designations,
             int32_t designations_len, int16_t* states) {
    const bool central = origin == 1 && TESTVELK() == 0;
    for (int k = 0; k < 8; ++k) {
        const std::string name = name_text(names + k * names_len, names_len);
        char* d = designations + k * designations_len;
        const bool exists = !name.empty() && table_file_exists(name);
        if (exists) {
            put_field(d, designations_len, designation_of(name));
            states[k] = 0;
            continue;
        }
        int16_t local = 0, central_count = 0;
        DST_ANZAHL(int16_t{0}, kMaskTypes[k], local, central_count);
        const bool any = (central ? central_count : local + central_count) > 0;
        states[k] = any ? int16_t{-1} : int16_t{-2};
        put_field(d, designations_len, line_text(any ? kTxtNoTableChosen : kTxtNoTables));
    }
}

namespace {

// The file-name field of the file index on a group's table name: the
// tables of the pattern on F2, a blank or missing name accepted (the group
// then keeps none); the field notes a blank name in the state.
struct TableNameFields {
    char patterns[8][kPatternLength];
    int16_t* states;
};

// The group mask's fields: name and designation, then for each data type its
// extension, table name and table designation. `editable` applies to the
// name, the designation and the table names (through the file index's
// field when `choosers` is given); the rest is only shown.
std::vector<int16_t> group_fields(int16_t editable, char* name, char* designation, char* extensions, char* names,
                                  char* texts, TableNameFields* choosers = nullptr) {
    std::vector<int16_t> fields;
    const int16_t shown = 0, none = 0;
    fields.push_back(EDT_TEXT(none, int16_t{kGroupNameLength}, none, editable, velk::to_addr(name),
                              int16_t{kGroupNameLength}, int16_t{1}));
    fields.push_back(EDT_TEXT(none, int16_t{kDesignationLength}, none, editable, velk::to_addr(designation),
                              int16_t{kDesignationLength}, int16_t{2}));
    for (int k = 0; k < 8; ++k) {
        const auto at = static_cast<int16_t>(3 + 3 * k);
        fields.push_back(EDT_TEXT(none, int16_t{kExtension}, none, shown, velk::to_addr(extensions + k * kExtension),
                                  int16_t{kExtension}, at));
        if (choosers != nullptr)
            fields.push_back(DIS_DATNAM2(kGroupTableName, velk::to_addr(names + k * kTableName),
                                         velk::to_addr(choosers->patterns[k]), velk::addr32_t{0},
                                         velk::to_addr(choosers->states + k), static_cast<int16_t>(at + 1)));
        else
            fields.push_back(EDT_TEXT(none, int16_t{20}, none, editable, velk::to_addr(names + k * kTableName),
                                      int16_t{kTableName}, static_cast<int16_t>(at + 1)));
        fields.push_back(EDT_TEXT(none, int16_t{kDesignationLength}, none, shown,
                                  velk::to_addr(texts + k * kDesignationLength), int16_t{kDesignationLength},
                                  static_cast<int16_t>(at + 2)));
    }
    return fields;
}

// The mask is only worked in when every field exists; the fields and the
// mask go afterwards. The mask's answer, -1 when it did not run.
int16_t run_group_mask(int16_t mask, const std::vector<int16_t>& fields, int16_t buttons = -1) {
    bool bound = true;
    for (size_t i = 0; i < fields.size(); ++i) {
        if (fields[i] <= 0) bound = false;
        if (fields[i] > 0) MSK_FELD(int16_t{1}, fields[i], static_cast<int16_t>(i + 1), mask);
    }
    // The button row takes the fields after the display fields. Without it
    // the mask is still left with Esc, so a row that could not be bound
    // does not keep the information from being shown.
    if (bound && buttons >= 0) (void)MSK_TAST(int16_t{0}, buttons, static_cast<int16_t>(fields.size() + 1), mask);
    int16_t answer = -1;
    if (bound) {
        int16_t key = 0;
        answer = MSK_BEARB(int16_t{0}, mask, key);
    }
    for (const int16_t h : fields)
        if (h > 0) POZ_LOE(h);
    MSK_LOE(mask);
    return answer;
}

}  // namespace

void DGR_MASK(const int16_t&, uint8_t* group_record, int16_t& status) {
    status = 0;
    char name[kGroupNameLength], designation[kDesignationLength];
    char names[8 * kTableName], texts[8 * kDesignationLength], extensions[8 * kExtension];
    int16_t states[8];
    std::memcpy(name, group_record, kGroupNameLength);
    if (velk::get_i16(group_record + kAtGroupOrigin) == -1)
        put_field(designation, kDesignationLength, line_text(kTxtNoGroupChosen));
    else
        std::memcpy(designation, group_record + kAtGroupDesignation, kDesignationLength);
    DGR_NAMEN(int16_t{0}, names, kTableName, group_record);
    DGR_BEZ(int16_t{0}, velk::get_i16(group_record + kAtGroupOrigin), names, kTableName, texts, kDesignationLength,
            states);
    for (int k = 0; k < 8; ++k) {
        for (int i = 0; i < kTableName; ++i)
            if (names[k * kTableName + i] == 0) names[k * kTableName + i] = ' ';
        put_field(extensions + k * kExtension, kExtension, extension_of(kMaskTypes[k]));
    }
    const cad::MenuHidden menu;
    const uint16_t flags = velk::mask::kOwnWindow | velk::mask::kFramed | velk::mask::kMovable;
    const int16_t mask = MSK_NEU(flags, text_number(kInfoMask), int16_t{1000}, int16_t{1000}, int32_t{0});
    if (mask < 0) return;
    run_group_mask(mask, group_fields(int16_t{0}, name, designation, extensions, names, texts),
                   text_number(kInfoButtons));
}

void DGR_MEN(const int16_t&, uint8_t* group_record, int16_t& status) {
    status = -1;
    if (CMENU(text_number(kGroupMenu), int16_t{0}, int16_t{0}) <= 0) return;
    bool whole = true;
    try {
        int16_t local = 0, central = 0;
        const auto stored = [](int16_t origin) {
            const int16_t h = group_table(origin);
            return h > 0 ? STB_INFO(h, kInfoCount) : int16_t{0};
        };
        local = stored(0);
        central = TESTVELK() != 0 ? int16_t{0} : stored(1);
        const uint8_t with_local = local > 0 ? 1 : 0, with_central = central > 0 ? 1 : 0;
        CAM_MARK(int16_t{0}, kCodeLocal, with_local);
        CAM_MARK(int16_t{0}, kCodeCentral, with_central);
        int16_t request[12];
        CAE_INIS(int16_t{0}, request);
        request[4] = text_number(kGroupPrompt);
        for (;;) {
            const int16_t code = CAE_EING(int16_t{0}, request);
            if (code == kCodeLocal || code == kCodeCentral) {
                uint8_t chosen[kGroupRecordLength];
                int16_t st = 0;
                // The central project's own groups are the central ones: as
                // local groups their tables would be entered by plain name,
                // which every other project clears as missing.
                const int16_t origin = code == kCodeCentral || TESTVELK() != 0 ? int16_t{1} : int16_t{0};
                DGR_TAB(int16_t{1}, origin, chosen, st);
                if (st == 0) {
                    DGR_AKT(int16_t{1}, chosen);
                    if (group_record != nullptr) std::memcpy(group_record, chosen, kGroupRecordLength);
                    status = 0;
                    break;
                }
                continue;
            }
            if (code == kCodeInfo) {
                uint8_t active[kGroupRecordLength];
                DGR_AKT(int16_t{0}, active);
                int16_t st = 0;
                DGR_MASK(int16_t{0}, active, st);
                continue;
            }
            break;
        }
    } catch (const std::bad_alloc&) {
        // Short memory ends the menu as "zurück" would.
        whole = false;
    }
    CMENUR();
    if (!whole) status = -1;
}

void DGR_LOESCH(const int16_t&, uint8_t* group_record, int16_t& status) {
    status = -1;
    const int16_t origin = TESTVELK() != 0 ? int16_t{1} : int16_t{0};
    uint8_t chosen[kGroupRecordLength];
    int16_t st = 0;
    DGR_TAB(int16_t{1}, origin, chosen, st);
    if (st != 0) return;
    if (group_record != nullptr) std::memcpy(group_record, chosen, kGroupRecordLength);
    DGR_MASK(int16_t{0}, chosen, st);
    const std::string name = field_text(reinterpret_cast<const char*>(chosen), kGroupNameLength);
    const std::string designation =
        field_text(reinterpret_cast<const char*>(chosen + kAtGroupDesignation), kDesignationLength);
    if (!velk::msgbox::said_yes(table_message(int16_t{4}, kTxtDeleteGroup, name, designation))) return;
    const int16_t table = group_table(origin);
    if (table <= 0) return;
    const int16_t at = find_name(table, name);
    if (at <= 0) return;
    // A group table that cannot be written keeps the group, in memory too.
    TableCopy before(table);
    const int16_t deleted = before.taken() ? STB_LOE(table, at) : int16_t{-1};
    const int16_t written = deleted < 0 ? deleted : STB_ZU(int16_t{1}, table);
    if (written != 0) {
        if (deleted >= 0) before.put_back();
        not_written(kGroupFile);
        status = written < 0 ? written : int16_t{-1};
        return;
    }
    uint8_t active[kGroupRecordLength];
    DGR_AKT(int16_t{0}, active);
    if (velk::get_i16(active + kAtGroupOrigin) != -1 &&
        field_text(reinterpret_cast<const char*>(active), kGroupNameLength) == name) {
        int16_t reset = 0;
        DGR_RESET(int16_t{0}, reset);
    }
    status = 0;
}

void DGR_EDIT(const int16_t& mode, uint8_t* group_record, int16_t& status) {
    status = -1;
    const int16_t origin = TESTVELK() != 0 ? int16_t{1} : int16_t{0};
    uint8_t record[kGroupRecordLength];
    if (mode == 1) {
        DGR_AKT(int16_t{0}, record);
        if (velk::get_i16(record + kAtGroupOrigin) == -1) {
            MLD_ALLG(int16_t{1}, int16_t{0}, text_number(kTxtNoGroupChosen), "", 0, int16_t{0}, int16_t{0}, int16_t{0});
            return;
        }
    } else {
        DGR_STRUI(int16_t{0}, record);
    }
    const int16_t table = group_table(origin);
    if (table <= 0) return;
    const std::string old_name = field_text(reinterpret_cast<const char*>(record), kGroupNameLength);
    char name[kGroupNameLength], designation[kDesignationLength];
    char names[8 * kTableName], texts[8 * kDesignationLength], extensions[8 * kExtension];
    int16_t states[8];
    std::memcpy(name, record, kGroupNameLength);
    std::memcpy(designation, record + kAtGroupDesignation, kDesignationLength);
    DGR_NAMEN(int16_t{0}, names, kTableName, record);
    for (char& c : names)
        if (c == 0) c = ' ';
    TableNameFields choosers{};
    choosers.states = states;
    for (int k = 0; k < 8; ++k) {
        const std::string ext = extension_of(kMaskTypes[k]);
        put_field(extensions + k * kExtension, kExtension, ext);
        put_field(choosers.patterns[k], kPatternLength, "*." + ext);
    }
    const uint16_t flags =
        velk::mask::kOwnWindow | velk::mask::kFramed | velk::mask::kMovable | velk::mask::kStandardButtons;
    for (;;) {
        DGR_BEZ(int16_t{0}, origin, names, kTableName, texts, kDesignationLength, states);
        const int16_t mask = MSK_NEU(flags, text_number(kGroupMask), int16_t{1000}, int16_t{1000}, int32_t{0});
        if (mask < 0) return;
        const int16_t on = velk::edit::kEnabled | velk::edit::kEmptyAllowed;
        const int16_t answer =
            run_group_mask(mask, group_fields(on, name, designation, extensions, names, texts, &choosers));
        if (!velk::mask::accepted(answer)) return;
        const std::string typed = field_text(name, kGroupNameLength);
        if (typed.empty()) {
            MLD_ALLG(int16_t{0}, int16_t{0}, text_number(kTxtBadName), "", 0, int16_t{0}, int16_t{0}, int16_t{0});
            continue;
        }
        if ((mode != 1 || typed != old_name) && find_name(table, typed) > 0) {
            MLD_ALLG(int16_t{0}, int16_t{0}, text_number(kTxtGroupExists), "", 0, int16_t{0}, int16_t{0}, int16_t{0});
            continue;
        }
        break;
    }
    DGR_BEZ(int16_t{0}, origin, names, kTableName, texts, kDesignationLength, states);
    for (int k = 0; k < 8; ++k)
        if (states[k] < 0) std::memset(names + k * kTableName, ' ', kTableName);
    std::memcpy(record, name, kGroupNameLength);
    std::memcpy(record + kAtGroupDesignation, designation, kDesignationLength);
    velk::put_le16(record + kAtGroupOrigin, static_cast<uint16_t>(origin));
    DGR_NAMEN(int16_t{1}, names, kTableName, record);
    std::vector<uint8_t> stored(record, record + kGroupRecordLength);
    // A changed group keeps its stored record until the new one is in: under
    // its name it is overwritten, under a new name the new record is
    // inserted first and the old one deleted after it.
    const int16_t at = mode == 1 ? find_name(table, old_name) : int16_t{0};
    const bool same_name = at > 0 && field_text(name, kGroupNameLength) == old_name;
    TableCopy before(table);
    const int16_t written = write_record(table, same_name ? at : int16_t{0}, stored);
    if (written < 0) {
        status = written;
        return;
    }
    if (at > 0 && !same_name) {
        const int16_t old_at = find_name(table, old_name);
        // The group under its old name not deleted: the table goes back as
        // it was, never with the group twice.
        if (old_at > 0 && STB_LOE(table, old_at) < 0) {
            before.put_back();
            not_written(kGroupFile);
            status = -1;
            return;
        }
    }
    // A group table that cannot be written goes back to what its file holds.
    if (const int16_t rc = STB_ZU(int16_t{1}, table); rc != 0) {
        before.put_back();
        not_written(kGroupFile);
        status = rc < 0 ? rc : int16_t{-1};
        return;
    }
    if (group_record != nullptr) std::memcpy(group_record, record, kGroupRecordLength);
    status = 0;
}
