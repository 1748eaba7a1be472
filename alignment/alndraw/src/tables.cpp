// The table of the project's alignments and the main-point table of one
// alignment: both are built as in-memory status tables and shown with the
// status-table editor in choose mode; Enter on a row hands it back.
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "alndraw/alndraw.h"
#include "alnbase/ax.h"
#include "alnbase/geom.h"
#include "block/heap.h"
#include "block/lvs.h"
#include "block/stb.h"
#include "cad/cad.h"
#include "cad/menus.h"
#include "dindex/dindex.h"
#include "internal.h"
#include "screen/registry.h"
#include "screen/textout.h"
#include "screen/textwin.h"
#include "velk/angles.h"
#include "velk/exec_info.h"
#include "velk/le.h"
#include "velk/messages.h"
#include "velk/numfmt.h"
#include "velk/progress.h"
#include "velk/ptext_screen.h"
#include "velk/stbedit.h"
#include "weiche/session.h"

namespace alndraw {
namespace {

constexpr int kAlignmentRow = 58, kRowLen = 119, kRecLen = 114;
constexpr int16_t kStbCount = 7, kKeyInteger = 1, kKeyReal = 8, kDuplicate = -804;
constexpr int16_t kChooseFromRow = 5, kEnter = 13;
constexpr double kNudge = 1e-10, kAtEnds = 0.00001;

using Rec = std::array<uint8_t, kRecLen>;

int16_t new_table(const char* name, int16_t length, int16_t key_type, int16_t key_length, int16_t key_offset) {
    return STB_NEU(int16_t{0}, name, static_cast<int32_t>(std::strlen(name) + 1), length, key_type, key_length,
                   key_offset, int16_t{0});
}

int16_t rows(int16_t table) { return STB_INFO(table, kStbCount); }

// Inserts by its station key; a station already there is raised by 1E-10,
// at most `tries` times.
int16_t insert_by_station(int16_t table, uint8_t* rec, int tries) {
    int16_t st = STB_SHR(table, int16_t{0}, velk::to_addr(rec));
    for (int i = 0; i < tries && st == kDuplicate; ++i) {
        velk::put_f64(rec + 8, velk::get_f64(rec + 8) + kNudge);
        st = STB_SHR(table, int16_t{0}, velk::to_addr(rec));
    }
    return st;
}

// Runs the editor on a prepared layout in choose mode from row 1; the row
// left with Enter, else 0.
int16_t choose_row(int16_t table, LvsControl& list) {
    int16_t current = 1;
    const int16_t end = STB_TEDLVS(kChooseFromRow, table, list, current);
    return end == kEnter && current >= 1 && current <= rows(table) ? current : int16_t{0};
}

void set_heading(LvsControl& list, const std::string& text) {
    std::string t = text;
    LVS_TEXT(int16_t{2}, list, int16_t{0}, int16_t{25}, t.data(), static_cast<int32_t>(t.size()));
}

// The heading of a layout with its "#" places filled in order.
std::string filled_heading(LvsControl& list, const std::vector<std::string>& values) {
    char text[121];
    std::memset(text, 0, sizeof text);
    const int16_t n = LVS_TEXT(int16_t{1}, list, int16_t{0}, int16_t{25}, text, 120);
    std::string h(text, static_cast<size_t>(n > 0 ? n : 0));
    size_t from = 0;
    for (const std::string& v : values) {
        const size_t at = h.find('#', from);
        if (at == std::string::npos) break;
        h.replace(at, 1, v);
        from = at + v.size();
    }
    while (!h.empty() && h.back() == ' ') h.pop_back();
    return h;
}

std::string description_of(int16_t number) {
    char d[40];
    std::memset(d, ' ', sizeof d);
    char name[1] = {' '};
    if (INFOTRD(number, name, 0, d, 40) != 0) std::memset(d, ' ', sizeof d);
    std::string s(d, 40);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// The main point a chosen row names when turnout rows are listed: the last
// row the last main point, else the first main point whose element ends
// beyond the row's station. A row at or beyond the alignment's end names
// the last main point.
int16_t main_point_of_row(int16_t h, bool last_row, double station) {
    Rec r{};
    int16_t count = 0;
    if (AX_HPRD(int16_t{4}, h, count, r.data()) != 0 || count <= 0) return 0;
    if (last_row) return count;
    for (int32_t i = 1; i <= count; ++i) {
        int16_t k = i;
        if (AX_HPRD(int16_t{0}, h, k, r.data()) != 0) break;
        if (velk::get_f64(&r[8]) + velk::get_f64(&r[24]) > station) return i;
    }
    return count;
}

// The station column of the railway tables: a display cell that shows the
// row's station in the configured notation, as the labels do; the finer
// table shows one decimal more, as in its other columns.
constexpr int16_t kStationColumn = 3, kStationWidth = 16;

#pragma pack(push, 2)
struct StationCell {
    screen::PozHeader head;
    velk::addr32_t station;  // the station of the editor's current row
    int16_t finer;           // 1: one decimal more than the notation's three
};
#pragma pack(pop)

// The station in the configured notation with its three decimals, and with
// `finer` a fourth: the notation of the station cut to whole millimetres
// (kept off a rounding boundary and keeping its sign), the tenth of a
// millimetre behind it.
void station_text(double station, bool finer, char* to) {
    if (!finer) {
        STBFORM(int16_t{0}, station, to, kStationWidth);
        return;
    }
    const double tenths = std::round(std::fabs(station) * 10000.0);
    const double millimetres = std::floor(tenths / 10.0);
    const double digit = tenths - 10.0 * millimetres;
    const double cut = std::copysign((millimetres + 0.4) / 1000.0, station);
    STBFORM(int16_t{0}, cut, to, kStationWidth);
    to[kStationWidth] = static_cast<char>('0' + static_cast<int>(digit));
}

int32_t station_cell(const int16_t& message, void* record, void* a, void*) {
    auto* c = static_cast<StationCell*>(record);
    const auto width = [c] { return c->finer != 0 ? int16_t{kStationWidth + 1} : kStationWidth; };
    switch (message) {
        case screen::kPozMsgSize: return sizeof(StationCell);
        case velk::msg::kFldWidth: return width();
        case velk::msg::kFldCopy: {
            const velk::addr32_t to = a == nullptr ? velk::addr32_t{0} : *static_cast<const velk::addr32_t*>(a);
            if (to == 0 || c->station == 0) return 0;
            const double station = velk::get_f64(velk::from_addr<uint8_t>(c->station));
            station_text(station, c->finer != 0, velk::from_addr<char>(to));
            return width();
        }
        default: return 0;
    }
}

// Puts the station cell into the layout's station column; without it the
// column keeps the layout's own number field.
void station_column(LvsControl& layout, bool finer) {
    const velk::addr32_t station = STB_TEDSZG(int16_t{8}, layout);
    if (station == 0) return;
    const PozHandler handler = station_cell;
    const int16_t cell = POZ_NEU(int16_t{0}, handler, int16_t{0}, int16_t{0}, int16_t{0});
    velk::addr32_t at = 0;
    if (cell <= 0) return;
    if (POZ_ZEIG(cell, at) != 0 || at == 0) {
        POZ_LOE(cell);
        return;
    }
    velk::from_addr<StationCell>(at)->station = station;
    velk::from_addr<StationCell>(at)->finer = finer ? int16_t{1} : int16_t{0};
    STB_TEDFLD(kStationColumn, cell, layout);
}

}  // namespace
}  // namespace alndraw

using namespace alndraw;

namespace {

// A row the table did not take: the table is not shown in part.
struct RowRefused {
    int16_t status;
};

// What the alignment table holds open while it runs: closed again when
// memory is refused or a row is not taken on the way.
struct DrulsHeld {
    int16_t table = 0, bar = 0;
    velk::addr32_t block = 0;
    bool window = false, editing = false, shown = false;
    LvsControl layout{};
};

void alignment_table(int16_t& number, DrulsHeld& held) {
    const int16_t table = held.table;
    std::array<int16_t, kListCapacity> list{};
    const int n = list_alignments(list.data());
    PTEXTV(int16_t{0}, int16_t{0}, int16_t{8029});
    held.bar = PROZ_INI(int16_t{0}, int32_t{n}, int16_t{1}, int16_t{0}, int16_t{50});
    for (int i = 0; i < n; ++i) {
        std::array<uint8_t, kAlignmentRow> r{};
        const int16_t a = list[static_cast<size_t>(i)];
        double start = 0, end = 0;
        int16_t st = 0;
        ACHSAE(a, start, end, st);
        velk::put_le16(r.data(), static_cast<uint16_t>(a));
        velk::put_f64(&r[2], start);
        velk::put_f64(&r[10], end);
        std::memset(&r[18], ' ', 40);
        char name[1] = {' '};
        if (INFOTRD(a, name, 0, reinterpret_cast<char*>(&r[18]), 40) != 0) std::memset(&r[18], ' ', 40);
        if (const int16_t st = STB_SHR(table, int16_t{0}, velk::to_addr(r.data())); st < 0) throw RowRefused{st};
        if (held.bar > 0) PROZ_ADD(int16_t{0}, held.bar, int32_t{1});
    }
    if (held.bar > 0) PROZ_END(int16_t{0}, held.bar);
    held.bar = 0;
    SCLR();
    RWIND();
    held.window = false;
    if (HEAP_FREE(held.block) != 0) BEEP();
    held.block = 0;
    CAM_ANZEIG(int16_t{10});
    held.shown = true;
    int16_t size = 0;
    if (STB_TEDVOR(int16_t{0}, table, int16_t{8028}, held.layout, size) == 0) {
        held.editing = true;
        set_heading(held.layout, filled_heading(held.layout, {std::to_string(n)}));
        const int16_t row = choose_row(table, held.layout);
        if (row > 0) {
            std::array<uint8_t, kAlignmentRow> r{};
            if (STB_LES(table, row, velk::to_addr(r.data())) >= 0) number = velk::get_i16(r.data());
        }
        held.editing = false;
        STB_TEDEND(held.layout);
    }
}

// No alignment chosen, what the table opened closed.
void give_up(int16_t& number, DrulsHeld& held) {
    number = 0;
    if (held.editing) STB_TEDEND(held.layout);
    if (held.bar > 0) PROZ_END(int16_t{0}, held.bar);
    if (held.window) RWIND();
    BEEP();
}

}  // namespace

void AX_DRULS(const int16_t&, int16_t& number) {
    number = 0;
    DrulsHeld held;
    held.table = new_table("AXTABELLE", kAlignmentRow, kKeyInteger, int16_t{2}, int16_t{0});
    if (held.table <= 0) return;
    if (HEAP_ALLO(int16_t{kListCapacity * 2}, held.block) != 0 || held.block == 0) {
        BEEP();
        (void)STB_ZU(int16_t{0}, held.table);  // a table of this call only: nothing to lose
        return;
    }
    // The window of the progress text; without it nothing is listed.
    held.window = CEDFEN(int16_t{0}) >= 0;
    if (held.window) {
        try {
            alignment_table(number, held);
        } catch (const std::bad_alloc&) {
            // Refused memory: no alignment chosen, what was opened closed.
            give_up(number, held);
        } catch (const RowRefused&) {
            give_up(number, held);
        }
    } else {
        BEEP();
    }
    if (held.block != 0 && HEAP_FREE(held.block) != 0) BEEP();
    if (held.shown) CAM_ANZEIG(int16_t{0});
    (void)STB_ZU(int16_t{0}, held.table);  // a table of this call only: nothing to lose
}

int16_t HP_LIST_FILL(const int16_t&, const int16_t& handle, const int16_t& table) {
    if (handle <= 0) return 0;
    Rec r{};
    int16_t count = 0;
    if (const int16_t st = AX_HPRD(int16_t{4}, handle, count, r.data()); st != 0) return st;
    for (int32_t i = 1; i <= count; ++i) {
        int16_t k = i;
        if (const int16_t st = AX_HPRD(int16_t{0}, handle, k, r.data()); st != 0) return st;
        if (i == count) velk::put_le16(r.data(), 13);
        velk::put_f64(&r[76], WNK_AUSA(velk::get_f64(&r[76])));
        insert_by_station(table, r.data(), 1);
    }
    return count;
}

// The turnouts on the alignment as rows of the main-point table: one at the
// start or end station takes the values of the first or last row (keeping its
// own type) and lies 1E-10 after it; a taken station moves on by 1E-10, twice
// at most.
static void add_turnout_rows(int16_t h, int16_t number, int16_t table) {
    int16_t list = 0;
    const int16_t count = WEI_LIST(number, list);
    if (list <= 0) return;
    double start = 0, end = 0;
    const bool ends = AX_STAE(int16_t{0}, h, start, end) >= 0;
    const int16_t n = rows(table);
    Rec first{}, last{};
    const bool have_first = n > 0 && STB_LES(table, int16_t{1}, velk::to_addr(first.data())) >= 0;
    const bool have_last = n > 0 && STB_LES(table, n, velk::to_addr(last.data())) >= 0;
    for (int32_t i = 1; i <= count; ++i) {
        std::array<uint8_t, 118> t{};
        if (STB_LES(list, i, velk::to_addr(t.data())) < 0) continue;
        Rec r{};
        std::memcpy(r.data(), t.data(), kRecLen);
        const double station = velk::get_f64(&r[8]);
        const Rec* like = nullptr;
        if (ends && have_first && std::fabs(station - start) <= 0.00001)
            like = &first;
        else if (ends && have_last && std::fabs(station - end) <= 0.00001)
            like = &last;
        if (like != nullptr) {
            const int16_t type = velk::get_i16(r.data());
            r = *like;
            velk::put_le16(r.data(), static_cast<uint16_t>(type));
            velk::put_f64(&r[8], velk::get_f64(&like->at(8)) + 1e-10);
        }
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (STB_SHR(table, int16_t{0}, velk::to_addr(r.data())) != -804) break;
            velk::put_f64(&r[8], velk::get_f64(&r[8]) + 1e-10);
        }
    }
    (void)STB_ZU(int16_t{0}, list);  // the turnout list, read only: nothing to lose
}

namespace {

// What the main-point table holds open while it runs.
struct TabelHeld {
    int16_t first = 0, second = 0, h = 0;
    bool editing = false;
    LvsControl layout{};
};

int16_t main_point_table(const int16_t flags, const int16_t number, void* record, int16_t& row, TabelHeld& held) {
    const bool railway = PRFLAG(int16_t{2}) != 0;
    const bool turnouts = (flags & 2) != 0 && railway;
    const int16_t first = held.first;
    const int16_t h = held.h = AX_AUF(int16_t{0}, number);
    if (h > 0) HP_LIST_FILL(int16_t{0}, h, first);
    if (turnouts && h > 0) add_turnout_rows(h, number, first);
    const int16_t second = held.second = new_table("HPZEILEN", kRowLen, kKeyReal, int16_t{8}, int16_t{8});
    const int16_t n = rows(first);
    for (int32_t i = 1; second > 0 && i <= n; ++i) {
        std::array<uint8_t, kRowLen> r{};
        if (STB_LES(first, i, velk::to_addr(r.data())) < 0) continue;
        if (i < n) {
            Rec next{};
            if (STB_LES(first, static_cast<int16_t>(i + 1), velk::to_addr(next.data())) >= 0)
                velk::put_f64(&r[24], velk::get_f64(&next[8]) - velk::get_f64(&r[8]));
        }
        velk::put_le16(&r[114], static_cast<uint16_t>(i));
        int16_t len = 0;
        ELTYP(int16_t{0}, velk::get_i16(r.data()), reinterpret_cast<char*>(&r[116]), 3, len);
        if (const int16_t st = STB_SHR(second, int16_t{0}, velk::to_addr(r.data())); st < 0) throw RowRefused{st};
    }
    int16_t result = 0;
    const int16_t layout_text = !railway ? int16_t{8301} : (flags & 1) != 0 ? int16_t{8304} : int16_t{8302};
    LvsControl& layout = held.layout;
    int16_t size = 0;
    if (second > 0 && STB_TEDVOR(int16_t{0}, second, layout_text, layout, size) == 0) {
        held.editing = true;
        set_heading(layout, filled_heading(layout, {std::to_string(number), description_of(number)}));
        if (railway) station_column(layout, (flags & 1) != 0);
        const int16_t chosen = choose_row(second, layout);
        std::array<uint8_t, kRowLen> r{};
        if (chosen > 0 && STB_LES(second, chosen, velk::to_addr(r.data())) >= 0) {
            if (record != nullptr) std::memcpy(record, r.data(), kRecLen);
            row = velk::get_i16(&r[114]);
            result = rows(second);
            if (turnouts && h > 0) row = main_point_of_row(h, chosen == result, velk::get_f64(&r[8]));
        }
        held.editing = false;
        STB_TEDEND(layout);
    }
    return result;
}

}  // namespace

int16_t HP_TABEL(const int16_t& flags, const int16_t& number, void* record, int16_t& row) {
    row = 0;
    if (record != nullptr) std::memset(record, 0, kRecLen);
    TabelHeld held;
    held.first = new_table("HPTABELLE", kRecLen, kKeyReal, int16_t{8}, int16_t{8});
    if (held.first <= 0) return held.first;
    int16_t result = 0;
    try {
        result = main_point_table(flags, number, record, row, held);
    } catch (const std::bad_alloc&) {
        // Refused memory: nothing chosen, the editor and the tables closed;
        // the status tables' status of refused memory.
        result = -809;
    } catch (const RowRefused& refused) {
        result = refused.status;  // a row the table did not take
    }
    if (result < 0) {
        if (held.editing) STB_TEDEND(held.layout);
        row = 0;
        if (record != nullptr) std::memset(record, 0, kRecLen);
        BEEP();
    }
    // Tables of this call only and an alignment opened for reading: their
    // closes have nothing to lose.
    if (held.h > 0) (void)AX_ZU(int16_t{0}, held.h);  // opened for reading: nothing to lose
    if (held.second > 0) (void)STB_ZU(int16_t{0}, held.second);
    (void)STB_ZU(int16_t{0}, held.first);
    return result;
}
