/*
** Pen tables: the current table (the project's, else the system default),
** the pen colour table that answers the fast queries, the printer and
** plotter views of a table, and the ASCII and plotter line-type forms.
** Invariants: the pen colour table always mirrors the current table after
** a change; an export never leaves a half-written file in place of the
** old one; every number an import reads is clamped before it is stored.
*/
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

#include "block/stb.h"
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
constexpr int16_t kTxtExportComment = 1482;
// A line of an ASCII pen file: the 82 columns of the export, longer when a
// description needs escapes.
constexpr int kAsciiLine = 256;
constexpr int kPliLine = 256;
constexpr int16_t kTxtImported = 1485;
constexpr int16_t kTxtExportMask = 1480, kTxtExported = 1484, kTxtNewMask = 1470;
constexpr int16_t kTxtOverwrite = 1486;
constexpr int16_t kOverviewImport = 516, kOverviewTables = 4113, kOverviewTablesAll = 4625;
constexpr int kFileName = 260;
constexpr char kDefaultTable[] = "<VELK>VELK.STF";

enum Kind : int16_t { kNone = 0, kSystem = 1, kProject = 2 };

struct Colour {
    float width = 0;
    int16_t screen = 0;
};

struct Manager {
    bool exists = false;
    int16_t handle = 0;  // 0 none open yet, -1 none available
    int16_t kind = kNone;
    std::string name;
};

Manager g_manager;
Colour g_colours[kPens + 1];

std::string trimmed(const char* text, int32_t len) { return velk::field_string(text, len); }

void show(int16_t message, const std::string& insert) {
    const int16_t kind = velk::msgbox::kKindError, pos = velk::msgbox::kPosDefault, help = -1, object = 0;
    const std::string z = insert.empty() ? std::string(" ") : insert;
    MLD_ALLG(kind, pos, message, z.c_str(), static_cast<int32_t>(z.size()), static_cast<int16_t>(z.size()), help,
             object);
}

int16_t open_table(const std::string& name) {
    if (name.empty()) return -1;
    return STB_AUF(int16_t{0}, name.c_str(), static_cast<int32_t>(name.size()));
}

void close_table(int16_t handle) {
    if (handle > 0) STB_ZU(int16_t{0}, handle);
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

void fill_colours() {
    for (int n = 0; n <= kPens; ++n) g_colours[n] = Colour{0.0f, static_cast<int16_t>(n)};
    if (g_manager.handle <= 0) return;
    for (int n = 1; n <= kPens; ++n) {
        PenRecord r{};
        if (read_pen(g_manager.handle, n, r) == 0) g_colours[n] = Colour{r.width, r.screen_colour};
    }
}

void open_current() {
    if (!g_manager.exists) g_manager = Manager{true, 0, kNone, {}};
    // -1: found none before; closing or choosing a table tries again.
    if (g_manager.handle != 0) return;
    char configured[kNameLength + 1] = {};
    const std::string prd = project_file();
    int16_t h = -1;
    if (CNF_PLES(int16_t{0}, prd.c_str(), static_cast<int32_t>(prd.size()), kRecordPenTable, configured,
                 int16_t{kNameLength}) > 0) {
        const std::string name = trimmed(configured, kNameLength);
        if (!name.empty()) {
            h = open_table(name);
            if (h > 0) {
                g_manager.kind = kProject;
                g_manager.name = name;
            } else {
                show(kMsgConfiguredMissing, name);
            }
        }
    }
    if (h <= 0) {
        h = open_table(kDefaultTable);
        g_manager.kind = kSystem;
        g_manager.name = kDefaultTable;
    }
    if (h <= 0) {
        show(kMsgTableMissing, kDefaultTable);
        g_manager.kind = kNone;
        g_manager.name.clear();
        g_manager.handle = -1;
        return;
    }
    g_manager.handle = h;
    fill_colours();
}

void store_configured(const std::string& name) {
    char field[kNameLength];
    velk::set_field(field, kNameLength, name);
    CNF_SHR(kCnfProject, kRecordPenTable, velk::to_addr(field), int16_t{kNameLength});
}

void forget() {
    if (g_manager.handle > 0) close_table(g_manager.handle);
    g_manager = Manager{};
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
            plat::file_close(f);
            return false;
        }
        if (n == 0) break;
        data.append(buf, static_cast<size_t>(n));
    }
    plat::file_close(f);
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
// be read keep the pen's defaults; false when the pen number is not 1..127.
bool read_pen_line(const std::string& line, PenRecord& r) {
    ZEILAD(line.data(), static_cast<int32_t>(line.size()), static_cast<int16_t>(line.size()));
    int16_t pen = 0, status = 0;
    IPAR(pen, status);
    if (status != 0 || pen < 1 || pen > kPens) return false;
    r = default_pen(pen);
    char description[sizeof r.description];
    int16_t length = 0;
    TPAR(description, sizeof description, int16_t{sizeof description}, length, status);
    if (status == 0)
        velk::set_field(r.description, sizeof r.description,
                        std::string(description, static_cast<size_t>(std::clamp<int16_t>(length, 0, 40))));
    auto integer = [&](int lo, int hi, auto& field) {
        int16_t v = 0;
        IPAR(v, status);
        if (status == 0) field = static_cast<std::remove_reference_t<decltype(field)>>(std::clamp<int>(v, lo, hi));
    };
    integer(0, 255, r.red);
    integer(0, 255, r.green);
    integer(0, 255, r.blue);
    float width = 0;
    RPAR(width, status);
    if (status == 0 && std::isfinite(width)) r.width = std::clamp(width, 0.0f, 99.99f);
    integer(0, 3, r.line_end);
    integer(0, 3, r.line_join);
    integer(0, 127, r.screen_colour);
    integer(INT16_MIN, INT16_MAX, r.plotter_pen);
    integer(INT16_MIN, INT16_MAX, r.second_pen);
    r.reserved1 = r.reserved2 = 0;
    r.reserved3 = 0;
    return true;
}

int16_t import_ascii(int16_t table, const std::string& path) {
    std::vector<std::string> lines;
    if (!read_lines(path, kAsciiLine, lines)) return -1;
    for (const std::string& line : lines) {
        if (!line.empty() && line[0] == '*') continue;
        PenRecord r{};
        if (!read_pen_line(line, r)) continue;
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

int16_t export_ascii(const std::string& table_name, const std::string& path) {
    const bool current = g_manager.handle > 0 && table_name == g_manager.name;
    const int16_t h = current ? g_manager.handle : open_table(table_name);
    if (h <= 0) return -1;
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
    if (!ok) return -1;
    // Written under a new name and put in place: a failed export keeps the old file.
    const std::string fresh = path + ".$$$";
    plat::OpenSpec spec;
    spec.access = plat::Access::kWrite;
    spec.share = plat::Share::kNone;
    spec.disposition = plat::Disposition::kCreateAlways;
    const int32_t f = plat::file_open(fresh, spec);
    if (f < 0) return -1;
    const bool written =
        plat::file_write(f, text.data(), static_cast<uint32_t>(text.size())) == static_cast<int64_t>(text.size());
    if (plat::file_close(f) != 0 || !written || plat::file_replace(fresh, path) != 0) {
        plat::file_delete(fresh);
        return -1;
    }
    return 0;
}

int16_t read_table(const std::string& name, const std::function<void(const PenRecord&)>& each) {
    const bool current = g_manager.handle > 0 && name == g_manager.name;
    const int16_t h = current ? g_manager.handle : open_table(name);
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
    if (MLD_ALLG(question, pos, kTxtOverwrite, "", 0, length, help, object) != velk::msgbox::kResultYes) return {};
    char name[kFileName];
    std::memset(name, ' ', sizeof name);
    int16_t result = 1;
    DATUEB(kOverviewImport, pattern, static_cast<int32_t>(std::strlen(pattern)), name, kFileName, result);
    if (result != 0) return {};
    return trimmed(name, kFileName);
}

void show_info(int16_t message, const std::string& insert) {
    const int16_t kind = velk::msgbox::kKindInfo, pos = velk::msgbox::kPosDefault, help = -1, object = 0;
    MLD_ALLG(kind, pos, message, insert.c_str(), static_cast<int32_t>(insert.size()),
             static_cast<int16_t>(insert.size()), help, object);
}

// The mask of a new table's name; false when cancelled or left blank.
bool ask_name(std::string& name) {
    char field[kNameLength];
    velk::set_field(field, kNameLength, name.empty() ? ".STF" : name);
    const uint16_t flags = velk::mask::kOwnWindow | velk::mask::kFramed | velk::mask::kStandardButtons;
    const int16_t centre = 1000, zero = 0, one = 1;
    const int32_t fifth = 0;
    const int16_t mask = MSK_NEU(flags, kTxtNewMask, centre, centre, fifth);
    if (mask <= 0) return false;
    const int16_t text = EDT_TEXT(zero, int16_t{kNameLength}, zero, int16_t{velk::edit::kEnabled}, velk::to_addr(field),
                                  int16_t{kNameLength}, one);
    int16_t result = velk::mask::kCancelled;
    if (text > 0) {
        MSK_FELD(one, text, one, mask);
        int16_t key = 0;
        result = MSK_BEARB(zero, mask, key);
        POZ_LOE(text);
    }
    MSK_LOE(mask);
    name = trimmed(field, kNameLength);
    return result != velk::mask::kCancelled && !name.empty() && name != ".STF";
}

}  // namespace
}  // namespace penfont

using namespace penfont;

int16_t PEN_STB_EXP(const int16_t&) {
    char table[kNameLength];
    char file[40];
    const std::string proposed = g_manager.handle > 0 && !g_manager.name.starts_with("$") ? g_manager.name : "";
    velk::set_field(table, kNameLength, proposed);
    velk::set_field(file, sizeof file, "");
    const uint16_t flags = velk::mask::kOwnWindow | velk::mask::kFramed | velk::mask::kStandardButtons;
    const int16_t centre = 1000;
    const int32_t fifth = 0;
    const int16_t mask = MSK_NEU(flags, kTxtExportMask, centre, centre, fifth);
    if (mask <= 0) return -1;
    const int16_t zero = 0, enabled = velk::edit::kEnabled, one = 1, two = 2;
    const int16_t fields[2] = {
        EDT_TEXT(zero, int16_t{kNameLength}, zero, enabled, velk::to_addr(table), int16_t{kNameLength}, one),
        EDT_TEXT(zero, int16_t{sizeof file}, zero, enabled, velk::to_addr(file), int16_t{sizeof file}, two)};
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
    if (result == velk::mask::kCancelled) return -1;
    const std::string name = trimmed(table, kNameLength);
    if (export_ascii(name, trimmed(file, sizeof file)) != 0) return -1;
    show_info(kTxtExported, name);
    return 0;
}

int16_t PEN_STB_ASC(const int16_t&, const int16_t& table) {
    const std::string file = import_file("*.PEN");
    if (file.empty()) return -1;
    if (import_ascii(table, file) != 0) return -1;
    show_info(kTxtImported, file);
    return 0;
}

int16_t PEN_STB_PLI(const int16_t&, const int16_t& table) {
    const std::string file = import_file("*.PLI");
    if (file.empty()) return -1;
    return import_pli(table, file);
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
        case 2:
            if (mode == 2 && !g_manager.exists) return -1;
            open_current();
            return g_manager.handle;
        case 1:
            if (!g_manager.exists) g_manager = Manager{true, 0, kNone, {}};
            return 1;
        case 8: g_manager = Manager{}; return 0;
        case 9: forget(); return 0;
        default: return -1;
    }
}

int16_t PEN_STB_AUF(const char* name, int32_t name_len, const int16_t& kind) {
    if (!g_manager.exists) g_manager = Manager{true, 0, kNone, {}};
    const std::string n = trimmed(name, name_len);
    const bool same = g_manager.handle > 0 && n == g_manager.name;
    const int16_t h = same ? g_manager.handle : open_table(n);
    if (h <= 0) {
        show(kMsgTableMissing, n);
        return h < 0 ? h : int16_t{-1};
    }
    if (!same && g_manager.handle > 0) close_table(g_manager.handle);
    g_manager.handle = h;
    g_manager.kind = kind;
    g_manager.name = n;
    if (kind == kProject) store_configured(TESTVELK() == 1 && !n.starts_with("<") ? "<VELK>" + n : n);
    fill_colours();
    return h;
}

int16_t PEN_STB_ZU(const int16_t& mode) {
    if (g_manager.handle > 0) close_table(g_manager.handle);
    g_manager.handle = 0;
    g_manager.kind = kNone;
    g_manager.name.clear();
    if (mode == 1) open_current();
    return 0;
}

int16_t PEN_STB_CLO(int16_t& out) {
    store_configured("");
    if (g_manager.kind == kProject && g_manager.handle > 0) {
        close_table(g_manager.handle);
        g_manager.handle = 0;
        g_manager.kind = kNone;
    }
    if (g_manager.handle < 0) g_manager.handle = 0;
    open_current();
    out = g_manager.handle;
    return 0;
}

int16_t PEN_STB_NAM(const int16_t&, char* name, int32_t name_len) {
    open_current();
    velk::set_field(name, name_len, g_manager.name);
    return g_manager.kind;
}

int16_t PEN_STB_NEU(const int16_t& mode, char* name, int32_t name_len) {
    std::string n = "$TMP.STF";
    if (mode != 0) {
        n = trimmed(name, name_len);
        if (!ask_name(n)) return -1;
    }
    velk::set_field(name, name_len, n);
    const int16_t h = STB_NEU(int16_t{1}, n.c_str(), static_cast<int32_t>(n.size()), int16_t{sizeof(PenRecord)},
                              int16_t{1}, int16_t{2}, int16_t{0}, int16_t{0});
    if (h <= 0) return -1;
    for (int p = 1; p <= kPens; ++p) {
        const PenRecord r = default_pen(p);
        if (write_pen(h, r) != 0) {
            // Dropped: emptied, closed and its file removed.
            STB_ZU(int16_t{9}, h);
            STB_ZU(int16_t{0}, h);
            char path[kFileName];
            std::vector<char> field(n.begin(), n.end());
            const int16_t length =
                PROJPFAD(int16_t{0}, field.data(), static_cast<int32_t>(field.size()), path, kFileName);
            if (length > 0) plat::file_delete(std::string(path, static_cast<size_t>(std::min<int>(length, kFileName))));
            return -1;
        }
    }
    return STB_ZU(int16_t{0}, h) < 0 ? int16_t{-1} : int16_t{0};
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
    fill_colours();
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

int16_t PEN_ASC_LES(const int16_t& table, const char* file, int32_t file_len) {
    return import_ascii(table, trimmed(file, file_len));
}

int16_t PEN_ASC_SHR(const char* table, int32_t table_len, const char* file, int32_t file_len) {
    return export_ascii(trimmed(table, table_len), trimmed(file, file_len));
}

int16_t PEN_PLI_LES(const int16_t& table, const char* file, int32_t file_len) {
    return import_pli(table, trimmed(file, file_len));
}
