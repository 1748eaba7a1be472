// Pen tables: the current table (the project's, else the system default),
// the pen colour table that answers the fast queries, the printer and
// plotter views of a table, and the ASCII and plotter line-type forms.
// Invariants: the pen colour table always mirrors the current table after
// a change; an export never leaves a half-written file in place of the
// old one; every number an import reads is clamped before it is stored.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <cstddef>
#include <functional>
#include <new>
#include <string>
#include <type_traits>
#include <vector>

#include "block/stb.h"
#include "cad/menus.h"
#include "dindex/dindex.h"
#include "filesys/project.h"
#include "gfxkit/gfxkit.h"
#include "penfont/penfont.h"
#include "platform/files.h"
#include "screen/registry.h"
#include "velk/cnf.h"
#include "velk/edit.h"
#include "velk/exec_info.h"
#include "velk/mask.h"
#include "velk/msgbox.h"
#include "velk/params.h"
#include "velk/texts.h"
#include "velk/tokens.h"

namespace penfont {
namespace {

constexpr int kNameLength = 24;
constexpr int16_t kRecordPenTable = 12105;
constexpr int16_t kCnfProject = 2;
constexpr int16_t kMsgConfiguredMissing = 1460;
constexpr int16_t kMsgTableMissing = 1459;
constexpr int16_t kMsgNotAPenTable = 24063;
constexpr int16_t kMsgNotConfigured = 24064;
constexpr int16_t kMsgDescriptionNotStored = 24065;
constexpr int16_t kMsgTableNotStored = 24066;
// open_table's answer for a status table of another layout (said already).
constexpr int16_t kForeignLayout = -9;
constexpr int16_t kTxtExportComment = 1482;
// A line of an ASCII pen file: the 82 columns of the export, longer when a
// description needs escapes.
constexpr int kAsciiLine = 256;
constexpr int kPliLine = 256;
constexpr int16_t kTxtImported = 1485;
constexpr int16_t kTxtExportMask = 1480, kTxtExported = 1484, kTxtNewMask = 1470;
constexpr int16_t kTxtOverwrite = 1486, kTxtChooseFile = 1458;
constexpr int16_t kOverviewImport = 516, kOverviewTables = 4113, kOverviewTablesAll = 4625;
constexpr int kFileName = 260;
constexpr char kDefaultTable[] = "<VELK>VELK.STF";

enum Kind : int16_t { kNone = 0, kSystem = 1, kProject = 2 };

struct Colour {
    float width = 0;
    int16_t screen = 0;
};

// The pen table manager: the registry object "$PEN_VERW".
#pragma pack(push, 2)
struct ManagerRecord {
    screen::PozHeader head;
    char name[10];
    int16_t table;  // 0 none open yet, -1 none available
    int16_t kind;
    char table_name[kNameLength];
};
#pragma pack(pop)
static_assert(sizeof(ManagerRecord) == 48, "pen table manager record");
static_assert(offsetof(ManagerRecord, name) == 10 && offsetof(ManagerRecord, table) == 20 &&
                  offsetof(ManagerRecord, kind) == 22 && offsetof(ManagerRecord, table_name) == 24,
              "pen table manager fields");

constexpr char kManagerName[] = "$PEN_VERW";
static_assert(sizeof kManagerName == 10, "the name fills its field");
constexpr int16_t kMsgOpen = 1001, kMsgChoose = 1002, kMsgName = 1003, kMsgDropProject = 1005, kMsgClose = 1009;

int16_t g_object = 0;  // the manager's handle, 0 none
Colour g_colours[kPens + 1];

std::string trimmed(const char* text, int32_t len) { return velk::field_string(text, len); }

// The manager's record; nullptr when there is none (a handle that no longer
// names it is dropped).
ManagerRecord* manager() {
    velk::addr32_t at = 0;
    if (g_object <= 0 || POZ_ZEIG(g_object, at) != 0 || at == 0) {
        g_object = 0;
        return nullptr;
    }
    auto* m = velk::from_addr<ManagerRecord>(at);
    if (std::memcmp(m->name, kManagerName, sizeof kManagerName) != 0) {
        g_object = 0;
        return nullptr;
    }
    return m;
}

std::string current_name(const ManagerRecord& m) { return velk::field_string(m.table_name, kNameLength); }
void set_current(ManagerRecord& m, int16_t table, int16_t kind, const std::string& name) {
    m.table = table;
    m.kind = kind;
    velk::set_field(m.table_name, kNameLength, name);
}
// The open table of the manager and its name; 0 and empty when none.
int16_t current_table() {
    const ManagerRecord* m = manager();
    return m != nullptr && m->table > 0 ? m->table : int16_t{0};
}
std::string current_table_name() {
    const ManagerRecord* m = manager();
    return m != nullptr && m->table > 0 ? current_name(*m) : std::string();
}

void show(int16_t message, const std::string& insert) {
    const int16_t kind = velk::msgbox::kKindError, pos = velk::msgbox::kPosDefault, help = -1, object = 0;
    const std::string z = insert.empty() ? std::string(" ") : insert;
    MLD_ALLG(kind, pos, message, z.c_str(), static_cast<int32_t>(z.size()), static_cast<int16_t>(z.size()), help,
             object);
}

// Only a table of the pen table's layout is taken: its records are read
// into 68-byte pen records.
int16_t open_table(const std::string& name) {
    if (name.empty()) return -1;
    const int16_t h = STB_AUF(int16_t{0}, name.c_str(), static_cast<int32_t>(name.size()));
    if (h <= 0) return h;
    constexpr int16_t kInfoRecordLength = 3, kInfoKeyType = 4, kInfoKeyLength = 5, kInfoKeyOffset = 6;
    if (STB_INFO(h, kInfoRecordLength) != int16_t{sizeof(PenRecord)} || STB_INFO(h, kInfoKeyType) != 1 ||
        STB_INFO(h, kInfoKeyLength) != 2 || STB_INFO(h, kInfoKeyOffset) != 0) {
        // read only, unchanged: nothing to lose
        (void)STB_ZU(int16_t{0}, h);
        show(kMsgNotAPenTable, name);
        return kForeignLayout;
    }
    return h;
}

// The close stores the edits a table holds: one it could not store is told.
void close_table(int16_t handle) {
    if (handle > 0 && STB_ZU(int16_t{0}, handle) < 0) show(kMsgTableNotStored, "");
}

void decode(const uint8_t* b, PenRecord& r) { std::memcpy(&r, b, sizeof r); }

int16_t read_pen(int16_t table, int pen, PenRecord& r) {
    int16_t key = static_cast<int16_t>(pen);
    const int16_t row = STB_SUCH(table, velk::to_addr(&key));
    if (row <= 0) return -1;
    uint8_t b[sizeof(PenRecord)];
    if (STB_LES(table, row, velk::to_addr(b)) < 0) return -1;
    decode(b, r);
    return 0;
}

// Replaces the pen's record, or inserts it in key order.
int16_t write_pen(int16_t table, const PenRecord& r) {
    int16_t key = r.pen;
    const int16_t row = STB_SUCH(table, velk::to_addr(&key));
    return STB_SHR(table, row > 0 ? row : int16_t{0}, velk::to_addr(&r)) < 0 ? -1 : 0;
}

PenRecord default_pen(int n) {
    PenRecord r{};
    r.pen = static_cast<int16_t>(n);
    std::memset(r.description, ' ', sizeof r.description);
    r.width = 0.25f;
    r.line_end = 1;
    r.line_join = 1;
    r.screen_colour = r.plotter_pen = r.second_pen = static_cast<int16_t>(n);
    return r;
}

std::string project_file() {
    std::string dir;
    plat::current_dir(dir);
    if (!dir.empty() && dir.back() != '\\' && dir.back() != '/') dir += '\\';
    return dir + "VELK7.PRD";
}

void fill_colours(const ManagerRecord& m) {
    for (int n = 0; n <= kPens; ++n) g_colours[n] = Colour{0.0f, static_cast<int16_t>(n)};
    if (m.table <= 0) return;
    for (int n = 1; n <= kPens; ++n) {
        PenRecord r{};
        if (read_pen(m.table, n, r) == 0) g_colours[n] = Colour{r.width, r.screen_colour};
    }
}

void open_current(ManagerRecord& m) {
    // -1: found none before; closing or choosing a table tries again.
    if (m.table != 0) return;
    char configured[kNameLength + 1] = {};
    const std::string prd = project_file();
    int16_t h = -1;
    if (CNF_PLES(int16_t{0}, prd.c_str(), static_cast<int32_t>(prd.size()), kRecordPenTable, configured,
                 int16_t{kNameLength}) > 0) {
        const std::string name = trimmed(configured, kNameLength);
        if (!name.empty()) {
            h = open_table(name);
            if (h > 0) {
                set_current(m, 0, kProject, name);
            } else if (h != kForeignLayout) {
                show(kMsgConfiguredMissing, name);
            }
        }
    }
    if (h <= 0) {
        h = open_table(kDefaultTable);
        set_current(m, 0, kSystem, kDefaultTable);
    }
    if (h <= 0) {
        if (h != kForeignLayout) show(kMsgTableMissing, kDefaultTable);
        set_current(m, -1, kNone, "");
        return;
    }
    m.table = h;
    fill_colours(m);
}

int16_t store_configured(const std::string& name) {
    char field[kNameLength];
    velk::set_field(field, kNameLength, name);
    return CNF_SHR(kCnfProject, kRecordPenTable, velk::to_addr(field), int16_t{kNameLength});
}

// Makes the named table current (message 1002): its handle or a negative status.
int16_t choose(ManagerRecord& m, const std::string& n, int16_t kind) {
    const bool same = m.table > 0 && n == current_name(m);
    // Made before the table opens: a refusal then leaves nothing open.
    const std::string configured = TESTVELK() == 1 && !n.starts_with("<") ? "<VELK>" + n : n;
    const int16_t h = same ? m.table : open_table(n);
    if (h <= 0) {
        if (h != kForeignLayout) show(kMsgTableMissing, n);
        return h < 0 ? h : int16_t{-1};
    }
    // The project's table becomes current only once record 12105 names it:
    // otherwise the next start would take another table without a word.
    if (kind == kProject) {
        const int16_t rc = store_configured(configured);
        if (rc < 0) {
            if (!same) close_table(h);
            show(kMsgNotConfigured, n);
            return rc;
        }
    }
    if (!same && m.table > 0) close_table(m.table);
    set_current(m, h, kind, n);
    fill_colours(m);
    return h;
}

void close_current(ManagerRecord& m) {
    if (m.table > 0) close_table(m.table);
    set_current(m, 0, kNone, "");
}

// The project's table is no longer configured (message 1005). While the
// record still names it, the table stays current: the status of the write.
int16_t drop_project(ManagerRecord& m) {
    const int16_t rc = store_configured("");
    if (rc < 0) return rc;
    if (m.kind == kProject && m.table > 0) close_current(m);
    if (m.table < 0) m.table = 0;
    return 0;
}

int32_t manager_messages(const int16_t& message, ManagerRecord& m, void* a, void* b) {
    switch (message) {
        case screen::kPozMsgCreated:
            std::memcpy(m.name, kManagerName, sizeof kManagerName);
            set_current(m, 0, kNone, "");
            return 0;
        case screen::kPozMsgDeleted:
            if (m.table > 0) close_table(m.table);
            m.table = 0;
            if (g_object == m.head.handle) g_object = 0;
            return 0;
        case kMsgOpen: open_current(m); return m.table;
        case kMsgChoose:
            if (a == nullptr || b == nullptr) return -1;
            return choose(m, trimmed(static_cast<const char*>(a), kNameLength), *static_cast<const int16_t*>(b));
        case kMsgName:
            open_current(m);
            if (a != nullptr) velk::set_field(static_cast<char*>(a), kNameLength, current_name(m));
            return m.kind;
        case kMsgDropProject: return drop_project(m);
        case kMsgClose: close_current(m); return 0;
        default: return 0;
    }
}

// POZ_CALL runs the handler: a refused allocation (a name or path being
// built) is the message's own failure, -1, never an exception for its guard.
int32_t manager_handler(const int16_t& message, void* record, void* a, void* b) {
    if (message == screen::kPozMsgSize) return sizeof(ManagerRecord);
    try {
        return manager_messages(message, *static_cast<ManagerRecord*>(record), a, b);
    } catch (const std::bad_alloc&) {
        return -1;
    }
}

// The manager, created on the first request; nullptr when the registry
// cannot take it.
ManagerRecord* make_manager() {
    if (ManagerRecord* m = manager()) return m;
    const PozHandler handler = manager_handler;
    const int16_t h = POZ_NEU(int16_t{0}, handler, static_cast<int16_t>(screen::kPozNamed), int16_t{0},
                              static_cast<int16_t>(sizeof(ManagerRecord)));
    if (h <= 0) return nullptr;
    g_object = h;
    return manager();
}

int32_t tell(int16_t message, void* a = nullptr, void* b = nullptr) {
    return make_manager() != nullptr ? POZ_CALL(message, g_object, a, b) : int32_t{-1};
}

// A number right-aligned in w columns; wider when it does not fit, so that
// the import reads back every value.
std::string int_field(int v, int w) {
    const std::string s = std::to_string(v);
    if (static_cast<int>(s.size()) >= w) return s;
    return std::string(static_cast<size_t>(w) - s.size(), ' ') + s;
}

std::string real_field(double v, int w, int d) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%*.*f", w, d, v);
    return buf;
}

// The description as a text parameter that reads back unchanged: in
// double quotes as the file's columns have it, in apostrophes when it holds
// a double quote, and with both quote kinds or control characters as a
// string whose escapes the reader converts (a double quote as \X22).
std::string quoted_description(const char* d, size_t n) {
    const std::string s(d, n);
    const bool control = std::any_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 32; });
    if (!control && s.find('"') == std::string::npos) return '"' + s + '"';
    if (!control && s.find('\'') == std::string::npos) return '\'' + s + '\'';
    std::string out = "\"";
    for (const char c : s) {
        const auto b = static_cast<unsigned char>(c);
        if (c == '"' || b < 32) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\X%02X", b);
            out += hex;
        } else if (c == '\\') {
            out += "\\\\";
        } else {
            out += c;
        }
    }
    return out + "\"C";
}

std::string export_line(const PenRecord& r) {
    std::string s = int_field(r.pen, 3) + " ," + quoted_description(r.description, sizeof r.description) + ",";
    s += int_field(r.red, 3) + "," + int_field(r.green, 3) + "," + int_field(r.blue, 3) + ",";
    s += real_field(r.width, 6, 2) + "," + int_field(r.line_end, 1) + "," + int_field(r.line_join, 1) + ",";
    s += int_field(r.screen_colour, 3) + "," + int_field(r.plotter_pen, 3) + "," + int_field(r.second_pen, 3);
    return s;
}

// Numbers of one plotter instruction's argument text, separated by commas.
std::vector<double> numbers_of(const std::string& args) {
    std::vector<double> out;
    size_t at = 0;
    while (at <= args.size()) {
        size_t end = args.find(',', at);
        if (end == std::string::npos) end = args.size();
        const std::string t = args.substr(at, end - at);
        char* stop = nullptr;
        const double v = std::strtod(t.c_str(), &stop);
        if (stop != t.c_str() && std::isfinite(v)) out.push_back(v);
        at = end + 1;
    }
    return out;
}

// Lines of a text file, each cut to `limit` characters; false when it cannot be read.
bool read_lines(const std::string& path, size_t limit, std::vector<std::string>& lines) {
    plat::OpenSpec spec;
    const int32_t f = plat::file_open(path, spec);
    if (f < 0) return false;
    std::string data;
    char buf[4096];
    for (;;) {
        const int64_t n = plat::file_read(f, buf, sizeof buf);
        if (n < 0) {
            // opened for reading: nothing to lose
            (void)plat::file_close(f);
            return false;
        }
        if (n == 0) break;
        try {
            data.append(buf, static_cast<size_t>(n));
        } catch (const std::bad_alloc&) {
            // opened for reading: nothing to lose; the caller answers the refusal
            (void)plat::file_close(f);
            throw;
        }
    }
    // opened for reading: nothing to lose
    (void)plat::file_close(f);
    size_t at = 0;
    while (at < data.size()) {
        size_t end = data.find('\n', at);
        if (end == std::string::npos) end = data.size();
        std::string l = data.substr(at, end - at);
        if (!l.empty() && l.back() == '\r') l.pop_back();
        if (l.size() > limit) l.resize(limit);
        lines.push_back(l);
        at = end + 1;
    }
    return true;
}

// One line of an ASCII pen file, read as a parameter line: pen number,
// description, red, green, blue, width, line end, line join, screen colour,
// plotter pen number, second pen number. Values that are missing or cannot
// be read keep the pen's defaults. A line whose pen number is not 1..127 is
// no pen; one the reader could not scan (memory refused) is no answer at
// all, and the import must not go on as if it had been read.
enum class PenLine { kPen, kNoPen, kUnscanned };

PenLine read_pen_line(const std::string& line, PenRecord& r) {
    ZEILAD(line.data(), static_cast<int32_t>(line.size()), static_cast<int16_t>(line.size()));
    int16_t pen = 0, status = 0;
    bool unscanned = false;
    const auto scanned = [&] {
        if (status == velk::params::kNoMemory) unscanned = true;
        return status == 0;
    };
    IPAR(pen, status);
    if (status == velk::params::kNoMemory) return PenLine::kUnscanned;
    if (status != 0 || pen < 1 || pen > kPens) return PenLine::kNoPen;
    r = default_pen(pen);
    char description[sizeof r.description];
    int16_t length = 0;
    TPAR(description, sizeof description, int16_t{sizeof description}, length, status);
    if (scanned())
        velk::set_field(r.description, sizeof r.description,
                        std::string(description, static_cast<size_t>(std::clamp<int16_t>(length, 0, 40))));
    auto integer = [&](int lo, int hi, auto& field) {
        int16_t v = 0;
        IPAR(v, status);
        if (scanned()) field = static_cast<std::remove_reference_t<decltype(field)>>(std::clamp<int>(v, lo, hi));
    };
    integer(0, 255, r.red);
    integer(0, 255, r.green);
    integer(0, 255, r.blue);
    float width = 0;
    RPAR(width, status);
    if (scanned() && std::isfinite(width)) r.width = std::clamp(width, 0.0f, 99.99f);
    integer(0, 3, r.line_end);
    integer(0, 3, r.line_join);
    integer(0, 127, r.screen_colour);
    integer(INT16_MIN, INT16_MAX, r.plotter_pen);
    integer(INT16_MIN, INT16_MAX, r.second_pen);
    r.reserved1 = r.reserved2 = 0;
    r.reserved3 = 0;
    return unscanned ? PenLine::kUnscanned : PenLine::kPen;
}

int16_t import_ascii(int16_t table, const std::string& path) {
    std::vector<std::string> lines;
    if (!read_lines(path, kAsciiLine, lines)) return -1;
    for (const std::string& line : lines) {
        if (!line.empty() && line[0] == '*') continue;
        PenRecord r{};
        const PenLine read = read_pen_line(line, r);
        if (read == PenLine::kUnscanned) return -1;
        if (read == PenLine::kNoPen) continue;
        if (write_pen(table, r) != 0) return -1;
    }
    return 0;
}

int line_end_of(int v) { return v == 1 ? 2 : v == 2 ? 3 : 1; }
int line_join_of(int v) { return (v == 1 || v == 2) ? 2 : v == 5 ? 3 : 1; }

// The screen colour of a plotter colour: the nearest entry of the system
// palette among the colours a pen table holds (0 to 127); -1 when the
// palette cannot be read.
class ScreenColours {
  public:
    int16_t nearest(int16_t red, int16_t green, int16_t blue) {
        const int16_t any = GFXKIT_PALETTEINDEX(red, green, blue);
        if (any >= 0 && any <= kMaxScreenColour) return any;
        if (!read_) load();
        int16_t best = -1;
        int64_t best_distance = INT64_MAX;
        for (size_t i = 0; i < entries_.size(); ++i) {
            const int64_t dr = entries_[i][0] - red, dg = entries_[i][1] - green, db = entries_[i][2] - blue;
            const int64_t d = dr * dr + dg * dg + db * db;
            if (d < best_distance) best_distance = d, best = static_cast<int16_t>(i);
        }
        return best;
    }

  private:
    static constexpr int16_t kMaxScreenColour = 127;
    void load() {
        read_ = true;
        for (int32_t i = 0; i <= kMaxScreenColour; ++i) {
            int16_t rgbf[4] = {};
            if (c_GFXKIT_PAL_RW(2, i, rgbf) != 0) {
                entries_.clear();
                return;
            }
            entries_.push_back({rgbf[0], rgbf[1], rgbf[2]});
        }
    }
    bool read_ = false;
    std::vector<std::array<int16_t, 3>> entries_;
};

// A plotter number as an integer in a range (numbers beyond it are clamped).
int whole(double v, int lo, int hi) {
    return static_cast<int>(std::clamp(v, static_cast<double>(lo), static_cast<double>(hi)));
}

int16_t import_pli(int16_t table, const std::string& path) {
    std::vector<std::string> lines;
    if (!read_lines(path, kPliLine, lines)) return -1;
    ScreenColours palette;
    std::vector<PenRecord> pens;
    for (int n = 1; n <= kPens; ++n) pens.push_back(default_pen(n));
    int end = 1, join = 1;
    for (const std::string& line : lines) {
        size_t at = 0;
        for (;;) {
            size_t best = std::string::npos;
            for (const char* m : {"PC", "PW", "LA"}) best = std::min(best, line.find(m, at));
            if (best == std::string::npos) break;
            const std::string mnemonic = line.substr(best, 2);
            const size_t semi = line.find(';', best + 2);
            const std::string args =
                line.substr(best + 2, semi == std::string::npos ? std::string::npos : semi - best - 2);
            const std::vector<double> v = numbers_of(args);
            if (mnemonic == "PC" && v.size() >= 4) {
                const int pen = whole(v[0], 0, kPens + 1);
                if (pen >= 1 && pen <= kPens) {
                    PenRecord& r = pens[static_cast<size_t>(pen - 1)];
                    r.red = static_cast<int16_t>(whole(v[1], 0, 255));
                    r.green = static_cast<int16_t>(whole(v[2], 0, 255));
                    r.blue = static_cast<int16_t>(whole(v[3], 0, 255));
                    const int16_t screen = palette.nearest(r.red, r.green, r.blue);
                    if (screen >= 0) r.screen_colour = screen;
                }
            } else if (mnemonic == "PW" && v.size() >= 2) {
                const int pen = whole(v[1], 0, kPens + 1);
                if (pen >= 1 && pen <= kPens)
                    pens[static_cast<size_t>(pen - 1)].width = static_cast<float>(std::clamp(v[0], 0.0, 99.99));
            } else if (mnemonic == "LA") {
                for (size_t i = 0; i + 1 < v.size(); i += 2) {
                    const int kind = whole(v[i], -1, 100), value = whole(v[i + 1], -1, 100);
                    if (kind == 1) end = line_end_of(value);
                    if (kind == 2) join = line_join_of(value);
                }
            }
            if (semi == std::string::npos) break;
            at = semi + 1;
        }
    }
    for (PenRecord& r : pens) {
        r.line_end = static_cast<uint8_t>(end);
        r.line_join = static_cast<uint8_t>(join);
        if (write_pen(table, r) != 0) return -1;
    }
    return 0;
}

int16_t write_ascii(const std::string& table_name, const std::string& path, int16_t& opened, std::string& fresh,
                    int32_t& f);

// Memory refused on the way answers -1 as any failure: the table opened
// for the export is closed, a file begun is removed, the old one stays.
int16_t export_ascii(const std::string& table_name, const std::string& path) {
    int16_t opened = 0;
    std::string fresh;
    int32_t f = 0;
    try {
        return write_ascii(table_name, path, opened, fresh, f);
    } catch (const std::bad_alloc&) {
        // best effort: the refusal is answered, the new file never replaces the old
        if (f > 0) (void)plat::file_close(f);
        if (!fresh.empty()) (void)plat::file_delete(fresh);
        if (opened > 0) close_table(opened);
        return -1;
    }
}

int16_t write_ascii(const std::string& table_name, const std::string& path, int16_t& opened, std::string& fresh,
                    int32_t& f) {
    const bool current = current_table() > 0 && table_name == current_table_name();
    const int16_t h = current ? current_table() : open_table(table_name);
    if (h <= 0) return -1;
    if (!current) opened = h;
    char comment[128];
    int16_t len = 0;
    PTEXTZ(kTxtExportComment, comment, sizeof comment, int16_t{sizeof comment}, len);
    std::string head(comment, static_cast<size_t>(std::clamp<int>(len, 0, sizeof comment)));
    const size_t hash = head.find('#');
    if (hash != std::string::npos) head.replace(hash, 1, table_name);
    std::string text = head + "\r\n";
    bool ok = true;
    for (int n = 1; n <= kPens && ok; ++n) {
        PenRecord r{};
        ok = read_pen(h, n, r) == 0;
        if (ok) text += export_line(r) + "\r\n";
    }
    if (!current) close_table(h);
    opened = 0;
    if (!ok) return -1;
    // Written under a new name and put in place: a failed export keeps the old file.
    fresh = path + ".$$$";
    plat::OpenSpec spec;
    spec.access = plat::Access::kWrite;
    spec.share = plat::Share::kNone;
    spec.disposition = plat::Disposition::kCreateAlways;
    f = plat::file_open(fresh, spec);
    if (f < 0) {
        f = 0;
        fresh.clear();
        return -1;
    }
    const bool written =
        plat::file_write(f, text.data(), static_cast<uint32_t>(text.size())) == static_cast<int64_t>(text.size());
    const bool closed = plat::file_close(f) == 0;
    f = 0;
    if (!closed || !written || plat::file_replace(fresh, path) != 0) {
        // best effort: the failure is answered, the old file stays
        (void)plat::file_delete(fresh);
        return -1;
    }
    return 0;
}

int16_t read_table(const std::string& name, const std::function<void(const PenRecord&)>& each) {
    const bool current = current_table() > 0 && name == current_table_name();
    const int16_t h = current ? current_table() : open_table(name);
    if (h <= 0) return -1;
    int16_t rc = 0;
    for (int n = 1; n <= kPens && rc == 0; ++n) {
        PenRecord r{};
        rc = read_pen(h, n, r);
        if (rc == 0) each(r);
    }
    if (!current) close_table(h);
    return rc;
}

// The question before an import and the file choice: the chosen name, or
// empty when the user said no or picked nothing.
std::string import_file(const char* pattern) {
    const int16_t question = 4, pos = velk::msgbox::kPosDefault, help = -1, object = 0, length = 0;
    if (!velk::msgbox::said_yes(MLD_ALLG(question, pos, kTxtOverwrite, "", 0, length, help, object))) return {};
    char name[kFileName];
    std::memset(name, ' ', sizeof name);
    int16_t result = 1;
    CATEXT(kTxtChooseFile, int16_t{0});
    DATUEB(kOverviewImport, pattern, static_cast<int32_t>(std::strlen(pattern)), name, kFileName, result);
    CATEXR();
    if (result != 0) return {};
    return trimmed(name, kFileName);
}

void show_info(int16_t message, const std::string& insert) {
    const int16_t kind = velk::msgbox::kKindInfo, pos = velk::msgbox::kPosDefault, help = -1, object = 0;
    MLD_ALLG(kind, pos, message, insert.c_str(), static_cast<int32_t>(insert.size()),
             static_cast<int16_t>(insert.size()), help, object);
}

// A file field of a mask with the file choice of the project (pattern,
// list key): `flags` as DIS_DATNAM2 takes them.
constexpr int16_t kFileMayBeNew = 0x001, kFileDescription = 0x002, kFilePath = 0x008, kFilePattern = 0x020;
constexpr int kFileNameField = 12, kFilePathField = 22, kPatternField = 14;

// Drops a new table that was never stored: handing out its image clears
// its changed flag, so deleting the object writes nothing, and a table of
// the same name on disk stays as it was.
int16_t drop_unstored(int16_t table) {
    velk::addr32_t image = 0;
    int32_t size = 0;
    STB_INFMEM(int16_t{0}, table, image, size);
    POZ_LOE(table);
    return -1;
}

// The mask of a new table: its name (a file of the pattern "*.STF") and
// description; false when cancelled or left without a name.
bool ask_name(std::string& name, std::string& description) {
    char field[kFileNameField];
    char pattern[kPatternField];
    char text[40];
    velk::set_field(field, sizeof field, name.empty() ? ".STF" : name);
    velk::set_field(pattern, sizeof pattern, "*.STF");
    velk::set_field(text, sizeof text, "");
    const uint16_t flags = velk::mask::kOwnWindow | velk::mask::kFramed | velk::mask::kStandardButtons;
    const int16_t centre = 1000, zero = 0, one = 1, two = 2;
    const int32_t fifth = 0;
    const int16_t mask = MSK_NEU(flags, kTxtNewMask, centre, centre, fifth);
    if (mask <= 0) return false;
    // The field keeps the overwrite answer here, so it is asked once.
    int16_t answered = 0;
    const int16_t file = DIS_DATNAM2(int16_t{kFileMayBeNew | kFileDescription | kFilePattern}, velk::to_addr(field),
                                     velk::to_addr(pattern), velk::to_addr(text), velk::to_addr(&answered), one);
    int16_t result = velk::mask::kCancelled;
    if (file > 0) {
        MSK_FELD(two, file, one, mask);
        int16_t key = 0;
        result = MSK_BEARB(zero, mask, key);
        POZ_LOE(file);
    }
    MSK_LOE(mask);
    name = trimmed(field, sizeof field);
    description = std::string(text, sizeof text);
    return velk::mask::accepted(result) && !name.empty() && name != ".STF";
}

}  // namespace
}  // namespace penfont

using namespace penfont;

int16_t PEN_STB_EXP(const int16_t&) {
    // The table (it must exist; the system folder's names keep their
    // "<VELK>") and the output file, each with the file choice of its kind.
    char table[kFilePathField];
    char file[kFileNameField];
    char table_pattern[kPatternField], file_pattern[kPatternField];
    // The current table is the project's, else the system's default: opened
    // now when no one has asked for it yet.
    char current_field[kNameLength];
    const auto kind = static_cast<int16_t>(tell(kMsgName, current_field));
    const std::string current = kind > kNone ? trimmed(current_field, kNameLength) : std::string();
    velk::set_field(table, sizeof table, !current.starts_with("$") ? current : "");
    velk::set_field(file, sizeof file, "");
    velk::set_field(table_pattern, sizeof table_pattern, "*.STF");
    velk::set_field(file_pattern, sizeof file_pattern, "*.PEN");
    const uint16_t flags = velk::mask::kOwnWindow | velk::mask::kFramed | velk::mask::kStandardButtons;
    const int16_t centre = 1000;
    const int32_t fifth = 0;
    const int16_t mask = MSK_NEU(flags, kTxtExportMask, centre, centre, fifth);
    if (mask <= 0) return -1;
    const int16_t zero = 0, one = 1, two = 2;
    const velk::addr32_t none = 0;
    int16_t answered = 0;  // the overwrite answer, so that it is asked once
    const int16_t fields[2] = {DIS_DATNAM2(int16_t{kFilePath | kFilePattern}, velk::to_addr(table),
                                           velk::to_addr(table_pattern), none, none, one),
                               DIS_DATNAM2(int16_t{kFileMayBeNew | kFilePattern}, velk::to_addr(file),
                                           velk::to_addr(file_pattern), none, velk::to_addr(&answered), two)};
    int16_t result = velk::mask::kCancelled;
    if (fields[0] > 0 && fields[1] > 0) {
        MSK_FELD(one, fields[0], one, mask);
        MSK_FELD(one, fields[1], two, mask);
        int16_t key = 0;
        result = MSK_BEARB(zero, mask, key);
    }
    for (int16_t f : fields)
        if (f > 0) POZ_LOE(f);
    MSK_LOE(mask);
    if (!velk::mask::accepted(result)) return -1;
    const std::string name = trimmed(table, sizeof table), output = trimmed(file, sizeof file);
    if (name.empty() || output.empty() || export_ascii(name, output) != 0) return -1;
    show_info(kTxtExported, name);
    return 0;
}

int16_t PEN_STB_ASC(const int16_t&, const int16_t& table) {
    const std::string file = import_file("*.PEN");
    if (file.empty()) return -1;
    if (PEN_ASC_LES(table, file.data(), static_cast<int32_t>(file.size())) != 0) return -1;
    show_info(kTxtImported, file);
    return 0;
}

int16_t PEN_STB_PLI(const int16_t&, const int16_t& table) {
    const std::string file = import_file("*.PLI");
    if (file.empty()) return -1;
    return PEN_PLI_LES(table, file.data(), static_cast<int32_t>(file.size()));
}

int16_t PEN_STB_WHL(const int16_t& flags, char* name, int32_t name_len) {
    static const char kPattern[] = "*.STF";
    const int16_t mode = (flags & 2) != 0 ? kOverviewTablesAll : kOverviewTables;
    char chosen[kFileName];
    std::memset(chosen, ' ', sizeof chosen);
    int16_t result = 1;
    DATUEB(mode, kPattern, sizeof kPattern - 1, chosen, kFileName, result);
    if (result != 0) return -1;
    std::string n = trimmed(chosen, kFileName);
    if (n.empty()) return -1;
    if ((flags & 16) != 0 && TESTVELK() == 1 && !n.starts_with("<")) n = "<VELK>" + n;
    velk::set_field(name, name_len, n);
    return 0;
}

int16_t PEN_HAND(const int16_t& mode) {
    switch (mode) {
        case 0:
        case 2: {
            if (mode == 2 && manager() == nullptr) return -1;
            const int32_t table = tell(kMsgOpen);
            return static_cast<int16_t>(table);
        }
        case 1: return make_manager() != nullptr ? g_object : int16_t{-1};
        case 8: g_object = 0; return 0;
        case 9:
            if (manager() != nullptr) POZ_LOE(g_object);
            g_object = 0;
            return 0;
        default: return -1;
    }
}

int16_t PEN_STB_AUF(const char* name, int32_t name_len, const int16_t& kind) {
    char field[kNameLength];
    velk::set_field(field, kNameLength, trimmed(name, name_len));
    int16_t k = kind;
    return static_cast<int16_t>(tell(kMsgChoose, field, &k));
}

int16_t PEN_STB_ZU(const int16_t& mode) {
    if (manager() != nullptr) tell(kMsgClose);
    if (mode == 1) tell(kMsgOpen);
    return 0;
}

int16_t PEN_STB_CLO(int16_t& out) {
    if (make_manager() == nullptr) {
        // No manager to open the default: the record is blanked all the same,
        // and a write that failed is answered.
        const int16_t stored = store_configured("");
        out = stored < 0 ? stored : int16_t{-1};
        return stored < 0 ? stored : int16_t{0};
    }
    const auto dropped = static_cast<int16_t>(tell(kMsgDropProject));
    if (dropped < 0) {
        out = dropped;
        return dropped;
    }
    out = static_cast<int16_t>(tell(kMsgOpen));
    return 0;
}

int16_t PEN_STB_NAM(const int16_t&, char* name, int32_t name_len) {
    char field[kNameLength];
    const int16_t kind = static_cast<int16_t>(tell(kMsgName, field));
    velk::set_field(name, name_len, kind >= 0 ? trimmed(field, kNameLength) : std::string());
    return kind >= 0 ? kind : int16_t{kNone};
}

namespace penfont {
namespace {

int16_t new_table(int16_t mode, char* name, int32_t name_len) {
    std::string n = "$TMP.STF", description;
    if (mode != 0) {
        n = trimmed(name, name_len);
        if (!ask_name(n, description)) return -1;
    }
    velk::set_field(name, name_len, n);
    const int16_t h = STB_NEU(int16_t{1}, n.c_str(), static_cast<int32_t>(n.size()), int16_t{sizeof(PenRecord)},
                              int16_t{1}, int16_t{2}, int16_t{0}, int16_t{0});
    if (h <= 0) return -1;
    for (int p = 1; p <= kPens; ++p) {
        if (write_pen(h, default_pen(p)) != 0) return drop_unstored(h);
    }
    if (STB_ZU(int16_t{0}, h) < 0) return drop_unstored(h);
    // The description lives in the project's file index; one it did not
    // take is told (the table itself is made and stays), also when memory
    // was refused on the way (untold only when even the box cannot be had).
    try {
        if (!velk::field_string(description.data(), static_cast<int32_t>(description.size())).empty() &&
            INFOTWR(int16_t{0}, n.c_str(), static_cast<int32_t>(n.size()), description.data(),
                    static_cast<int32_t>(description.size())) != 0)
            show(kMsgDescriptionNotStored, n);
    } catch (const std::bad_alloc&) {
        try {
            show(kMsgDescriptionNotStored, n);
        } catch (const std::bad_alloc&) {}
    }
    return 0;
}

}  // namespace
}  // namespace penfont

// Memory refused before the table is made is the routine's own failure:
// -1, nothing made.
int16_t PEN_STB_NEU(const int16_t& mode, char* name, int32_t name_len) {
    try {
        return new_table(mode, name, name_len);
    } catch (const std::bad_alloc&) {
        return -1;
    }
}

int16_t PEN_STB_TST(const char* name, int32_t name_len) {
    const std::string n = trimmed(name, name_len);
    if (!n.starts_with("<")) return 1;
    return PRFLAG(int16_t{6}) != 0 ? 1 : 0;
}

int16_t PEN_STB_FRB(const int16_t& mode) {
    if (mode == 0) {
        for (int n = 0; n <= kPens; ++n) g_colours[n] = Colour{0.0f, static_cast<int16_t>(n)};
        return 0;
    }
    if (mode != 1) return -1;
    if (const ManagerRecord* m = manager(); m != nullptr) {
        fill_colours(*m);
    } else {
        for (int n = 0; n <= kPens; ++n) g_colours[n] = Colour{0.0f, static_cast<int16_t>(n)};
    }
    return 0;
}

int16_t PEN_STB_GDI(const int16_t&, const char* name, int32_t name_len, PenGdi* out) {
    if (out == nullptr) return -1;
    int i = 0;
    return read_table(trimmed(name, name_len), [&](const PenRecord& r) {
        out[i++] = PenGdi{r.red, r.green, r.blue, r.width, r.line_end, r.line_join};
    });
}

int16_t PEN_STB_PLO(const int16_t&, const char* name, int32_t name_len, int16_t* out) {
    if (out == nullptr) return -1;
    int i = 0;
    return read_table(trimmed(name, name_len), [&](const PenRecord& r) { out[i++] = r.plotter_pen; });
}

int16_t GET_STF_FARB(const int16_t& pen) {
    if (pen < 0 || pen > kPens) return 0;
    return static_cast<int16_t>(g_colours[pen].screen + 256);
}

float GET_STF_DICK(const int16_t& pen) {
    if (pen < 0 || pen > kPens) return 0.0f;
    return g_colours[pen].width;
}

// Memory refused in an import answers -1 as a failed write does: the pens
// written before it stay, the editor is told the import failed.
int16_t PEN_ASC_LES(const int16_t& table, const char* file, int32_t file_len) {
    try {
        return import_ascii(table, trimmed(file, file_len));
    } catch (const std::bad_alloc&) {
        return -1;
    }
}

int16_t PEN_ASC_SHR(const char* table, int32_t table_len, const char* file, int32_t file_len) {
    try {
        return export_ascii(trimmed(table, table_len), trimmed(file, file_len));
    } catch (const std::bad_alloc&) {
        return -1;
    }
}

int16_t PEN_PLI_LES(const int16_t& table, const char* file, int32_t file_len) {
    try {
        return import_pli(table, trimmed(file, file_len));
    } catch (const std::bad_alloc&) {
        return -1;
    }
}
