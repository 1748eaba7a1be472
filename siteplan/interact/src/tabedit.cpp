// Tables of the show dialogs over a list of points or site-plan objects.
#include "sitelib/tabedit.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <string>
#include <type_traits>

#include "ptbase/pdb.h"
#include "ptmgr/pnfield.h"
#include "screen/registry.h"
#include "screen/window.h"
#include "sitelib/datamasks.h"
#include "sitelib/files.h"
#include "sitelib/layers.h"
#include "sitelib/linerecords.h"
#include "sitelib/linetable.h"
#include "sitelib/objrecords.h"
#include "sitelib/pointinfo.h"
#include "sitelib/refs.h"
#include "sitelib/settings.h"
#include "sitelib/textrecords.h"
#include "tabedit_internal.h"
#include "velk/choice.h"
#include "velk/edit.h"
#include "velk/exec_info.h"
#include "velk/help.h"
#include "velk/ptv.h"
#include "velk/tablewin.h"

namespace sitelib::interact {
namespace {

// Shows a caller's list of points or objects as a table in a window, with one record layout for
// each kind of list. The TAB_ entry functions go to run, which opens a single entry directly and
// otherwise creates a data object, sends it the definition block and hands it to the table window.
// From then on the window drives: its messages reach answer through the kind's handler, load fills
// the record with one row, and the column fields show that row through the addresses they were
// given. Enter on a row opens its object with open, and g_places keeps each table's position for
// the next call.
constexpr int16_t kMenuBar = 4071;
constexpr int16_t kEnter = 13;
constexpr int16_t kDefinitionBlock = 1000;

// The order is used as an index into g_places and the table in family, so a new kind goes before
// kKinds and into both lists.
enum Kind { kPoints, kGroups, kReferences, kTexts, kSymbols, kKinds };

struct Place {
    int16_t row, column, width;
};
// A row of 1000 or more is left alone by the fit to the screen in run, so this start value reaches
// the window unchanged.
constexpr Place kStartPlace{1001, 1001, 0};
// Where each kind of table was last closed, kept for its next opening until tabedit_reset.
Place g_places[kKinds] = {kStartPlace, kStartPlace, kStartPlace, kStartPlace, kStartPlace};

#pragma pack(push, 2)
// The definition block and the working values of the row shown; the
// column fields show the row values in place.
struct PointTable {
    // The header must come first in every layout: the definition block is copied to the bytes
    // right behind it. Everything from mode on has the same position in the sender's structure and
    // in the data object's record.
    screen::PozHeader head;
    int16_t mode;
    // The address of the caller's list, not a copy. The list must stay valid until the table has
    // been closed, which it is before run returns.
    velk::addr32_t list;
    int32_t count;
    // One field for each column; the length of this array must agree with the column count given
    // in family.
    int16_t fields[8];
    // The selected row, counted from 1, as the window last reported it; 0 until then.
    int32_t current;
    // The number of columns handed out so far; column() moves it on with every answer.
    int16_t next_column;
    char number[16];
    double easting, northing, height;
    int16_t code, mark_type, mark_depth;
    char remark[12];
    uint8_t exists;
};
struct GroupTable {
    screen::PozHeader head;
    int16_t mode;
    velk::addr32_t list;
    int32_t count;
    int16_t fields[4];
    int32_t current;
    int16_t next_column;
    char text[78];
    int16_t code;
    char layer_name[14];
    int32_t record;
};
struct ReferenceTable {
    screen::PozHeader head;
    int16_t mode;
    velk::addr32_t list;
    int32_t count;
    // The number of the text whose first line is the title; only this table gets it from its
    // caller.
    int16_t title;
    int16_t fields[4];
    int32_t current;
    int16_t next_column;
    int16_t code;
    char layer_name[14];
    char long_name[40];
    int32_t record;
};
struct TextTable {
    screen::PozHeader head;
    int16_t mode;
    velk::addr32_t list;
    int32_t count;
    int16_t fields[4];
    int32_t current;
    int16_t next_column;
    char text[120];
    int16_t code;
    char layer_name[14];
    int32_t record;
};
struct SymbolTable {
    screen::PozHeader head;
    int16_t mode;
    velk::addr32_t list;
    int32_t count;
    int16_t fields[5];
    int32_t current;
    int16_t next_column;
    char name[32];
    int16_t kind;
    int16_t code;
    char layer_name[14];
    int32_t record;
};
#pragma pack(pop)

// The record sizes the tables report; each layout must fit.
constexpr int32_t kPointSize = 114, kGroupSize = 400, kReferenceSize = 96, kTextSize = 310, kSymbolSize = 250;
static_assert(sizeof(PointTable) <= kPointSize, "points table record");
static_assert(sizeof(GroupTable) <= kGroupSize, "groups table record");
static_assert(sizeof(ReferenceTable) <= kReferenceSize, "reference table record");
static_assert(sizeof(TextTable) <= kTextSize, "texts table record");
static_assert(sizeof(SymbolTable) <= kSymbolSize, "symbols table record");

// A table of the family: its handler, record size, columns and heading text
// (0: the caller's title, the headings from `headings`).
struct Family {
    PozHandler handler;
    int32_t size;
    int16_t columns;
    int16_t headings;
};

// Line n of a text (from 0) without its trailing blanks, or "".
std::string text_line(int16_t text, int n) {
    if (text <= 0 || PTVEIN(text) != 0) return {};
    for (int i = 0; i < n; ++i)
        if (PTVEIN(int16_t{0}) != 0) return {};
    const int16_t length = PTV_LENG(int16_t{0});
    if (length <= 0) return {};
    // One byte more than the line length leaves room for a terminator; the clamp below also turns
    // a negative result into an empty string.
    std::string s(static_cast<size_t>(length) + 1, '\0');
    const int16_t got = PTVKOP(int16_t{1}, s.data(), static_cast<int32_t>(s.size()), static_cast<int16_t>(s.size()));
    s.resize(static_cast<size_t>(std::clamp<int16_t>(got, 0, length)));
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// The argument points to a 32-bit address, and the buffer lies at that address; reading the
// argument itself as the buffer would overwrite the address.
char* out_buffer(void* a) { return a == nullptr ? nullptr : velk::from_addr<char>(*static_cast<velk::addr32_t*>(a)); }

// Copies without a terminator; the returned length tells the window how much is valid.
int32_t out_text(void* a, const std::string& s, size_t most) {
    char* out = out_buffer(a);
    const size_t n = std::min(s.size(), most);
    if (out != nullptr) std::memcpy(out, s.data(), n);
    return static_cast<int32_t>(n);
}

void out32(void* a, int32_t v) {
    if (a != nullptr) std::memcpy(velk::from_addr<int32_t>(*static_cast<velk::addr32_t*>(a)), &v, 4);
}

template <size_t N>
void blank(char (&text)[N]) {
    std::memset(text, ' ', N);
}

int16_t decimals() { return PRFLAG(int16_t{2}) != 0 ? int16_t{4} : int16_t{3}; }

int16_t text_field(char* text, int16_t width, int16_t length) {
    return EDT_TEXT(int16_t{0}, width, int16_t{0}, int16_t{0}, velk::to_addr(text), length, int16_t{0});
}
int16_t int_field(void* value, int16_t width, int16_t size) {
    return EDT_INT(int16_t{0}, width, int16_t{0}, velk::to_addr(value), size, int16_t{0});
}
int16_t real_field(double* value, int16_t width) {
    return EDT_REAL(int16_t{0}, width, decimals(), int16_t{0}, velk::to_addr(value), int16_t{8}, int16_t{0});
}

// The list entry of row n (from 1), or false.
template <typename T>
bool entry(const T& t, int32_t n, int32_t& value) {
    // Row 3 is read at byte offset 8. Row 0 has no entry, and the definition block uses this to
    // load an empty row.
    if (t.list == 0 || n < 1 || n > t.count) return false;
    std::memcpy(&value, velk::from_addr<uint8_t>(t.list) + 4 * static_cast<int64_t>(n - 1), 4);
    return true;
}

struct Object {
    int16_t type = 0, layer = 0;
    int32_t record = 0;
};
// The entries of all tables but the points are object references packed into four bytes; mode 1
// takes them apart.
Object unpack(int32_t value) {
    sitelib::ObjectRef ref{};
    std::memcpy(&ref, &value, 4);
    Object o;
    LP_STZG(int16_t{1}, ref, o.type, o.layer, o.record);
    return o;
}

// The read routines take a 16-bit record number. 40000 becomes 0, which the readers refuse,
// instead of wrapping to -25536.
int16_t record16(int32_t record) { return record > 0 && record <= 32767 ? static_cast<int16_t>(record) : int16_t{0}; }

// The code (and text) of a group, text, symbol, line or hatching record;
// false when it cannot be read.
bool read_group(const Object& o, sitelib::GroupRecord& g) {
    const RecordFile f(2, o.layer);
    int16_t mode = 0, r = record16(o.record), code = 0;
    return f.handle() > 0 && r > 0 && OBJ_LES32(mode, f.handle(), r, code, g) >= 0;
}
bool read_text(const Object& o, sitelib::TextRecord& t) {
    const RecordFile f(13, o.layer);
    int16_t mode = 0, r = record16(o.record), code = 0;
    return f.handle() > 0 && r > 0 && TXT_DLES32(mode, f.handle(), r, code, t) >= 0;
}
bool read_symbol(const Object& o, sitelib::SymbolRecord& s) {
    const RecordFile f(6, o.layer);
    int16_t mode = 0, r = record16(o.record), code = 0;
    return f.handle() > 0 && r > 0 && SYMB_LES32(mode, f.handle(), r, code, s) >= 0;
}
bool read_line_code(const Object& o, int16_t& code) {
    const RecordFile f(1, o.layer);
    int16_t mode = 0, r = record16(o.record), flags = 0;
    if (f.handle() <= 0 || r <= 0) return false;
    // The work area is taken from the heap without exceptions; if there is no memory, the row just
    // shows no code.
    std::unique_ptr<sitelib::LineWork> work(new (std::nothrow) sitelib::LineWork{});
    if (work == nullptr || PDEF_LES32(mode, f.handle(), r, *work, flags) < 0) return false;
    code = sitelib::line_code(*work);
    return true;
}
bool read_hatching_code(const Object& o, int16_t& code) {
    // Hatching records are read from file type 111, although their references carry type 11.
    const RecordFile f(111, o.layer);
    int16_t mode = 0, r = record16(o.record), c = 0;
    if (f.handle() <= 0 || r <= 0) return false;
    std::unique_ptr<sitelib::Stroke[]> strokes(new (std::nothrow) sitelib::Stroke[sitelib::kHatchingStrokes]);
    sitelib::HatchingHeader header{};
    if (strokes == nullptr || BPOL_LES_WC(mode, f.handle(), r, header, strokes.get(), c) < 0) return false;
    // The code comes from the header that was read, not from the code argument of the call.
    code = header.code;
    return true;
}

// Layer name (and long name) and record number of the row's object.
template <typename T>
void layer_of(const Object& o, T& t, char* long_name = nullptr) {
    char name[14], text[40];
    blank(name);
    blank(text);
    int16_t layer = o.layer, drawn = 0;
    // The names are copied only after a successful read; otherwise the row keeps the blanks it was
    // started with. The record number is shown in either case.
    if (o.layer > 0 && SCH_DATEN(int16_t{0}, layer, name, 14, text, 40, drawn) == 0) {
        std::memcpy(t.layer_name, name, sizeof name);
        if (long_name != nullptr) std::memcpy(long_name, text, sizeof text);
    }
    t.record = o.record;
}

// ---- Row filling.

// Clears the row's layer name, code and record and reads the row's object
// with its layer; false when the row has no entry.
template <typename T>
bool start_row(T& t, int32_t n, Object& o, char* long_name = nullptr) {
    // Clearing comes first, so a row without an entry does not show the values of the row loaded
    // before it.
    blank(t.layer_name);
    t.code = 0;
    t.record = 0;
    int32_t value = 0;
    if (!entry(t, n, value)) return false;
    o = unpack(value);
    layer_of(o, t, long_name);
    return true;
}

void load(PointTable& t, int32_t n) {
    blank(t.number);
    blank(t.remark);
    t.easting = t.northing = t.height = 0.0;
    t.code = t.mark_type = t.mark_depth = 0;
    int32_t reference = 0;
    if (!entry(t, n, reference)) return;
    // The point is read into local variables and copied only when status is 0, so a failed read
    // leaves the row blank and zero throughout.
    char number[16], remark[12];
    double e = 0, nn = 0, h = 0;
    int16_t words[14] = {}, status = 0;
    PKTRDI(int16_t{4}, reference, number, 16, e, nn, h, words, remark, 12, status);
    if (status != 0) return;
    std::memcpy(t.number, number, sizeof number);
    std::memcpy(t.remark, remark, sizeof remark);
    t.easting = e, t.northing = nn, t.height = h;
    t.code = words[4], t.mark_type = words[5], t.mark_depth = words[6];
}

void load(GroupTable& t, int32_t n) {
    blank(t.text);
    Object o;
    if (!start_row(t, n, o)) return;
    sitelib::GroupRecord g{};
    if (!read_group(o, g)) return;
    std::memcpy(t.text, g.text, sizeof t.text);
    t.code = g.code;
}

void load(TextTable& t, int32_t n) {
    blank(t.text);
    Object o;
    if (!start_row(t, n, o)) return;
    alignas(8) sitelib::TextRecord r{};
    if (!read_text(o, r)) return;
    // The stored length is limited to the field, so 150 becomes 120 and a negative value 0; the
    // places behind the text stay blank.
    const size_t chars = static_cast<size_t>(std::clamp<int16_t>(r.characters, 0, int16_t{120}));
    std::memcpy(t.text, r.text, chars);
    t.code = r.style.code;
}

void load(SymbolTable& t, int32_t n) {
    blank(t.name);
    t.kind = 0;
    Object o;
    if (!start_row(t, n, o)) return;
    sitelib::SymbolRecord s{};
    if (!read_symbol(o, s)) return;
    t.code = s.code;
    // A symbol without a number is shown by its path, as kind 2. A number is set right-aligned in
    // eight places: 17 gives six blanks and 17, ended by the zero byte at index 8.
    if (s.number < 1) {
        std::memcpy(t.name, s.path, sizeof s.path);
        t.kind = 2;
    } else {
        const std::string number = std::to_string(s.number);
        std::memcpy(t.name + 8 - number.size(), number.data(), number.size());
        t.name[8] = '\0';
        t.kind = 1;
    }
}

void load(ReferenceTable& t, int32_t n) {
    blank(t.long_name);
    Object o;
    if (!start_row(t, n, o, t.long_name)) return;
    int16_t code = 0;
    bool read = false;
    // The entries may be of different types, so the type picks the reader. A type without a case
    // keeps code 0 but still shows its layer and record number.
    switch (o.type) {
        case 1:
        case kDataLinePolygon: read = read_line_code(o, code); break;
        case 11:
        case kDataEmbankment: read = read_hatching_code(o, code); break;
        case 2: {
            sitelib::GroupRecord g{};
            read = read_group(o, g);
            code = g.code;
            break;
        }
        case 6: {
            sitelib::SymbolRecord s{};
            read = read_symbol(o, s);
            code = s.code;
            break;
        }
        case 13: {
            alignas(8) sitelib::TextRecord r{};
            read = read_text(o, r);
            code = r.style.code;
            break;
        }
        default: break;
    }
    if (read) t.code = code;
}

// ---- Column fields.

void make_fields(PointTable& t) {
    // Display only, without the table button.
    t.fields[0] = MAF_PN(int16_t{0x101}, int16_t{0}, velk::to_addr(t.number), velk::to_addr(&t.exists), int16_t{0});
    // The fields store addresses inside this record, so it must stay where it is while they exist.
    // Loading another row changes the values in place and needs no new fields.
    t.fields[1] = real_field(&t.easting, 12);
    t.fields[2] = real_field(&t.northing, 12);
    t.fields[3] = real_field(&t.height, 10);
    t.fields[4] = int_field(&t.code, 4, 2);
    t.fields[5] = int_field(&t.mark_type, 2, 2);
    t.fields[6] = int_field(&t.mark_depth, 2, 2);
    t.fields[7] = text_field(t.remark, 12, 12);
}
void make_fields(GroupTable& t) {
    // The column is 40 wide, while the field covers all 78 characters of the text.
    t.fields[0] = text_field(t.text, 40, 78);
    t.fields[1] = int_field(&t.code, 4, 2);
    t.fields[2] = text_field(t.layer_name, 14, 14);
    // The last argument is the size of the variable in bytes: 4 for the record number, 2 for the
    // code.
    t.fields[3] = int_field(&t.record, 6, 4);
}
void make_fields(ReferenceTable& t) {
    t.fields[0] = int_field(&t.code, 4, 2);
    t.fields[1] = text_field(t.layer_name, 14, 14);
    t.fields[2] = text_field(t.long_name, 40, 40);
    t.fields[3] = int_field(&t.record, 6, 4);
}
void make_fields(TextTable& t) {
    t.fields[0] = text_field(t.text, 40, 120);
    t.fields[1] = int_field(&t.code, 4, 2);
    t.fields[2] = text_field(t.layer_name, 14, 14);
    t.fields[3] = int_field(&t.record, 6, 4);
}
constexpr int16_t kSymbolKinds = 4084;
void make_fields(SymbolTable& t) {
    t.fields[0] = text_field(t.name, 28, 32);
    // The kind is only displayed: load sets it to 1 or 2, and it stays 0, shown as a blank, when
    // the symbol could not be read.
    const int16_t choice = velk::choice::kDisabled | velk::choice::kBlankUnknown;
    t.fields[1] = EDK_PTX(choice, int16_t{6}, velk::to_addr(&t.kind), kSymbolKinds, int16_t{8}, int16_t{0});
    t.fields[2] = int_field(&t.code, 4, 2);
    t.fields[3] = text_field(t.layer_name, 14, 14);
    t.fields[4] = int_field(&t.record, 6, 4);
}

// ---- Opening the object of an entry.

void open_point(int32_t reference) {
    char number[16];
    blank(number);
    int16_t status = 0;
    PKTNRA(int16_t{0}, reference, number, 16, status);
    // A point whose number cannot be found is still opened, by its reference and with a blank
    // number.
    if (status != 0) blank(number);
    int32_t r = reference;
    LP_PKTINF32(int16_t{0x71}, int32_t{0}, r, number, 16);
}

void open_reference(const Object& o) {
    // Line polygons open like lines and embankments like hatchings, the same pairing as in the
    // load of this table. Other types open nothing.
    switch (o.type) {
        case 1:
        case kDataLinePolygon: LP_ZGPOL(int16_t{0}, o.layer, o.record); break;
        case 2: ZEIG_OBJ(int16_t{0}, o.layer, o.record); break;
        case 6: ZEIG_SYM(int16_t{0}, o.layer, o.record); break;
        case 11:
        case kDataEmbankment: ZEIG_BOE(int16_t{0}, o.layer, o.record); break;
        case 13: ZEIG_TXT(int16_t{0}, o.layer, o.record); break;
        default: break;
    }
}

// For groups, texts and symbols the kind of table chooses the window and the type inside the
// reference is not looked at; only the reference table goes by the type.
void open(Kind kind, int32_t value) {
    switch (kind) {
        case kPoints: open_point(value); break;
        case kGroups: ZEIG_OBJ(int16_t{0}, unpack(value).layer, unpack(value).record); break;
        case kTexts: ZEIG_TXT(int16_t{0}, unpack(value).layer, unpack(value).record); break;
        case kSymbols: ZEIG_SYM(int16_t{0}, unpack(value).layer, unpack(value).record); break;
        case kReferences: open_reference(unpack(value)); break;
        default: break;
    }
}

// ---- The handler shared by the family.

// The text whose first line is the title: the family's heading text, for
// the reference table the caller's text.
template <typename T>
int16_t title_text(const T&, const Family& f) {
    return f.headings;
}
// Being no template, this overload is preferred for the reference table; the other tables use the
// one above.
int16_t title_text(const ReferenceTable& t, const Family&) { return t.title; }

constexpr int16_t kReferenceHeadings = 4075;

// The heading of column n (from 1): line n of the heading text, for the
// reference table line n - 1 of its own headings.
template <typename T>
std::string heading(const T& t, const Family& f, int16_t n) {
    if (f.headings == 0) return text_line(kReferenceHeadings, n - 1);
    return text_line(title_text(t, f), n);
}

template <typename T>
int32_t column(T& t, const Family& f, void* a, void* b) {
    using namespace velk::table;
    // The window asks for one column per call. A 1 in b starts again at the first, and -1 tells
    // that there are no more.
    if (b != nullptr && *static_cast<int16_t*>(b) == 1) t.next_column = 0;
    if (t.next_column < 0 || t.next_column >= f.columns || a == nullptr) return -1;
    Column c{};
    c.id = static_cast<int16_t>(t.next_column + 1);
    c.field = t.fields[t.next_column];
    c.flags = kShown;
    int16_t none = 0;
    const int32_t field_width = c.field > 0 ? POZ_CALL(int16_t{153}, c.field, &none, &none) + 1 : 1;
    const int32_t title = static_cast<int32_t>(heading(t, f, c.id).size());
    // The wider of field and heading decides: a field width of 5 under a heading of 9 characters
    // gives 9, limited to 1 to 120.
    c.width = static_cast<int16_t>(std::clamp<int32_t>(std::max(field_width, title), 1, 120));
    std::memcpy(velk::from_addr<Column>(*static_cast<velk::addr32_t*>(a)), &c, sizeof c);
    ++t.next_column;
    return c.id;
}

template <typename T>
int32_t answer(Kind kind, const Family& f, int16_t message, void* record, void* a, void* b) {
    using namespace velk::table;
    // The size is answered before the record is checked, since this question needs no record.
    if (message == screen::kPozMsgSize) return f.size;
    if (record == nullptr) return 0;
    T& t = *static_cast<T*>(record);
    switch (message) {
        case kDefinitionBlock: {
            // The block is the record after its header.
            if (a == nullptr || b == nullptr) return 0;
            // Neither more than the record holds nor more than this layout covers is copied: for
            // the groups at most 390 bytes, and of those only the part that GroupTable describes.
            const int32_t length = std::clamp<int32_t>(*static_cast<int16_t*>(b), 0, f.size - 10);
            const int32_t own = static_cast<int32_t>(sizeof(T) - sizeof(screen::PozHeader));
            std::memcpy(reinterpret_cast<uint8_t*>(&t) + sizeof(screen::PozHeader), a,
                        static_cast<size_t>(std::min(length, own)));
            t.count = std::max(t.count, int32_t{0});
            // The copied block has overwritten the working values as well, so they are reset after
            // the copy; the fields are made last, on the addresses of this record.
            std::fill(std::begin(t.fields), std::end(t.fields), int16_t{0});
            t.current = 0;
            t.next_column = 0;
            load(t, 0);
            make_fields(t);
            return 0;
        }
        case kSrcColumnCount: return f.columns;
        case kSrcMenu: return kMenuBar;
        case kSrcHeadingRows: return 1;
        case kSrcRowsBelow: return 0;
        case kSrcTitle: {
            return out_text(a, text_line(title_text(t, f), 0), 120);
        }
        case kSrcColumn: return column(t, f, a, b);
        case kSrcHeading: {
            if (b == nullptr) return 0;
            Column c{};
            std::memcpy(&c, b, sizeof c);
            return out_text(a, heading(t, f, c.id), 120);
        }
        // Row count and current row go out through an address held in a, whereas kSrcLoadRow and
        // kSrcCurrentIs find the row number directly at a.
        case kSrcRowCount: out32(a, t.count); return 0;
        case kSrcCurrentRow: out32(a, t.current); return 0;
        case kSrcLoadRow: {
            int32_t n = 0;
            if (a != nullptr) std::memcpy(&n, a, 4);
            // A row outside the list is ignored, and the record keeps the row it holds.
            if (n >= 1 && n <= t.count) load(t, n);
            return 0;
        }
        case kSrcCurrentIs:
            if (a != nullptr) std::memcpy(&t.current, a, 4);
            return 0;
        case kSrcKey: {
            if (b == nullptr) return 0;
            int16_t& k = *static_cast<int16_t*>(b);
            // Other keys are left unchanged for the window. The key handled here is set to 0 to
            // mark it as used, even when the current row has no entry.
            if (k != kEnter && k != kCodeChoose) return 0;
            int32_t value = 0;
            if (entry(t, t.current, value)) open(kind, value);
            k = 0;
            return 0;
        }
        default: return 0;
    }
}

// A refusal while a question is answered (memory for a title or heading)
// is answered here, never passed up through the table window: no column
// more, or nothing; the window runs on and is closed by its routine.
template <typename T>
int32_t handle(Kind kind, const Family& f, int16_t message, void* record, void* a, void* b) {
    try {
        return answer<T>(kind, f, message, record, a, b);
    } catch (const std::exception&) {
        // For a column the answer must be -1, which ends the window's questions; 0 is the neutral
        // answer for the other messages.
        return message == velk::table::kSrcColumn ? -1 : 0;
    }
}

// Families in the order of Kind.
const Family& family(Kind kind) {
    // Each entry must match the record type its handler uses in the TAB_ functions below, as
    // nothing checks the two against each other.
    static const Family families[kKinds] = {
        {TAB_PKT_HAND, kPointSize, 8, 4070}, {TAB_OBJ_HAND, kGroupSize, 4, 4082},  {TAB_LZG_HAND, kReferenceSize, 4, 0},
        {TAB_TXT_HAND, kTextSize, 4, 4085},  {TAB_SYM_HAND, kSymbolSize, 5, 4083},
    };
    return families[kind];
}

// Restores the help id on every way out.
class HelpOff {
  public:
    // Sets the help id to 0 and keeps the one that was set before.
    HelpOff() : help_(IHILFE(int16_t{0})) {}
    ~HelpOff() { IHILFE(help_); }
    HelpOff(const HelpOff&) = delete;
    HelpOff& operator=(const HelpOff&) = delete;

  private:
    int16_t help_;
};

template <typename T>
int16_t run(Kind kind, int16_t mode, int16_t title, int32_t count, const int32_t* list) {
    // Made first, so it is destroyed last and the old help id comes back only after the table is
    // gone.
    const HelpOff help;
    if (count < 1 || list == nullptr) return -1;
    // A single entry needs no table; its object is opened at once.
    if (count == 1) {
        open(kind, list[0]);
        return -1;
    }
    const Family& f = family(kind);
    T block{};
    block.mode = mode;
    block.list = velk::to_addr(list);
    block.count = count;
    // Only the reference table has a title member, so for the other types this line must not be
    // compiled at all.
    if constexpr (std::is_same_v<T, ReferenceTable>) block.title = title;
    (void)title;
    const int16_t source = POZ_NEU(int16_t{0}, f.handler, int16_t{0}, int16_t{0}, int16_t{0});
    if (source <= 0) return -1;
    // The announced length is that of the whole record behind its header, for groups 390 bytes, so
    // the buffer sent must be at least that long; kGroupSize, the largest record size, covers
    // every family.
    int16_t length = static_cast<int16_t>(f.size - 10);
    // The record holds more than the block we fill: send our part zeroed
    // (no memory is asked for once the data object is made).
    uint8_t bytes[kGroupSize] = {};
    static_assert(sizeof(T) - sizeof(screen::PozHeader) <= sizeof bytes, "definition block");
    std::memcpy(bytes, reinterpret_cast<const uint8_t*>(&block) + sizeof(screen::PozHeader),
                sizeof(T) - sizeof(screen::PozHeader));
    POZ_CALL(kDefinitionBlock, source, bytes, &length);
    Place& place = g_places[kind];
    // 3 entries give the minimum of 8 rows, 10 give 13, and 50 stop at 20.
    const int16_t rows = static_cast<int16_t>(std::clamp<int32_t>(count + 3, 8, 20));
    const int16_t screen_rows = BF_INFO(int16_t{101});
    // A remembered position may be too low for a longer list. On 25 screen rows, a table of 13
    // rows at row 15 needs 15 + 13 + 2 = 30 and is moved up to row 10.
    if (place.row < 1000 && place.row + rows + 2 >= screen_rows)
        place.row = static_cast<int16_t>(screen_rows - rows - 2);
    const int16_t window = TED_NEU(int16_t{1}, source, place.row, place.column, rows, place.width);
    if (window > 0) {
        TED_BEARB(int16_t{0}, window);
        // The user may have moved or resized the window, so its place is read after the editing
        // and before the window is deleted.
        place.row = static_cast<int16_t>(BF_INFO(int16_t{1}) + 1);
        place.column = static_cast<int16_t>(BF_INFO(int16_t{2}) + 1);
        place.width = static_cast<int16_t>(BF_INFO(int16_t{4}) - 2);
        POZ_LOE(window);  // with its column fields
    } else {
        // Without a window nothing else deletes the column fields, so they are fetched from the
        // data object's record and deleted one by one.
        velk::addr32_t at = 0;
        if (POZ_ZEIG(source, at) == 0 && at != 0)
            for (int16_t field : velk::from_addr<T>(at)->fields)
                if (field > 0) POZ_LOE(field);
    }
    // The data object goes last, because the fields refer to values in its record and their
    // numbers are stored there.
    POZ_LOE(source);
    return -1;
}

}  // namespace
}  // namespace sitelib::interact

using namespace sitelib::interact;

namespace sitelib {
// Forgets the remembered places: every kind of table opens next at the given row, with the start
// column and width.
void tabedit_reset(int16_t row) {
    for (Place& p : g_places) p = Place{row, kStartPlace.column, kStartPlace.width};
}
}  // namespace sitelib

// The five handlers differ only in record type and kind; both must name the same table, since the
// record is cast to that type unchecked.
int32_t TAB_PKT_HAND(const int16_t& message, void* record, void* a, void* b) {
    return handle<PointTable>(kPoints, family(kPoints), message, record, a, b);
}
int32_t TAB_OBJ_HAND(const int16_t& message, void* record, void* a, void* b) {
    return handle<GroupTable>(kGroups, family(kGroups), message, record, a, b);
}
int32_t TAB_LZG_HAND(const int16_t& message, void* record, void* a, void* b) {
    return handle<ReferenceTable>(kReferences, family(kReferences), message, record, a, b);
}
int32_t TAB_TXT_HAND(const int16_t& message, void* record, void* a, void* b) {
    return handle<TextTable>(kTexts, family(kTexts), message, record, a, b);
}
int32_t TAB_SYM_HAND(const int16_t& message, void* record, void* a, void* b) {
    return handle<SymbolTable>(kSymbols, family(kSymbols), message, record, a, b);
}

// The list holds point references, which are used as they are; the lists of the other four
// functions hold packed object references. All five return -1, whether a table was shown or not.
int16_t TAB_PKT(const int16_t& mode, const int32_t& count, const int32_t* list) {
    return run<PointTable>(kPoints, mode, 0, count, list);
}
int16_t TAB_OBJ(const int16_t& mode, const int32_t& count, const int32_t* list) {
    return run<GroupTable>(kGroups, mode, 0, count, list);
}
int16_t TAB_TXT(const int16_t& mode, const int32_t& count, const int32_t* list) {
    return run<TextTable>(kTexts, mode, 0, count, list);
}
int16_t TAB_SYM(const int16_t& mode, const int32_t& count, const int32_t* list) {
    return run<SymbolTable>(kSymbols, mode, 0, count, list);
}
int16_t TAB_LZG(const int16_t& mode, const int16_t& title, const int32_t& count, const int32_t* list) {
    return run<ReferenceTable>(kReferences, mode, title, count, list);
}
