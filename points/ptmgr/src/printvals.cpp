// Values of point prints. Value cells are heap blocks of 800 entries so a
// layout can read a whole group of points as arrays.
#include "ptmgr/printvals.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "block/heap.h"
#include "layout/layout.h"
#include "ptmgr/korsys.h"
#include "ptbase/pdb.h"
#include "ptmgr_internal.h"
#include "screen/textout.h"
#include "survey/angles.h"
#include "survey/geodesy.h"
#include "survey/settings.h"
#include "velk/dates.h"
#include "velk/le.h"
#include "velk/msgbox.h"

namespace ptmgr {
namespace {

// Widths of the cells: the point arrays, the system symbols, the
// geographic arrays.
constexpr int16_t kWidths[45] = {4, 16, 2, 40, 4, 8, 8, 8, 2, 2, 12, 2, 2,  2, 2, 2, 8, 8, 2, 8, 8, 2, 2,
                                 2, 2,  8, 8,  8, 2, 2, 2, 2, 2, 2,  8, 40, 2, 2, 2, 8, 8, 2, 2, 8, 8};
// The 45 cells fall into three runs: 0 to 29 are point arrays, 30 to 36 are symbols of one
// coordinate system, 37 to 44 are the geographic arrays. kWidths, kCellSymbols and the enum below
// share this numbering, so a cell inserted in one must be inserted in all and these limits moved.
constexpr int kPointArrays = 30, kGeographic = 37;
// Point arrays.
enum : int {
    // The enumerators are cell indices counted from 0, so kHeightSystem2 is 29, the last one
    // before kPointArrays.
    kRunning,
    kNumber,
    kCode,
    kDesignation,
    kIndex,
    kEasting,
    kNorthing,
    kHeight,
    kMarkType,
    kMarkDepth,
    kRemark,
    kReferences,
    kOriginPosition,
    kOriginHeight,
    kLayer,
    kChangeUser,
    kChangeDate,
    kChangeTime,
    kCreateUser,
    kCreateDate,
    kCreateTime,
    kHasPosition,
    kHasHeight,
    kProtectedPosition,
    kProtectedHeight,
    kEasting2,
    kNorthing2,
    kHeight2,
    kSystem2,
    kHeightSystem2
};

// The context is packed: its cells are read and written by value.
velk::addr32_t cell_at(const PrintContext& c, int i) {
    velk::addr32_t v = 0;
    // The step of 4 bytes relies on the cell addresses lying back to back as 32-bit values.
    std::memcpy(&v, reinterpret_cast<const uint8_t*>(c.cells) + 4 * i, 4);
    return v;
}
void set_cell(PrintContext& c, int i, velk::addr32_t v) {
    std::memcpy(reinterpret_cast<uint8_t*>(c.cells) + 4 * i, &v, 4);
}

struct Symbol {
    const char* name;
    const char* type;
};
// The names and types of the cells, in cell order.
constexpr Symbol kCellSymbols[45] = {{"I_P", "I*4"},
                                     {"!PNR_P", "C*16"},
                                     {"PKOD_P", "I*2"},
                                     {"!PKOD_LBEZ_P", "C*40"},
                                     {"PIND_P", "I*4"},
                                     {"RW_P", "R*8"},
                                     {"HW_P", "R*8"},
                                     {"HOE_P", "R*8"},
                                     {"VERM_ART_P", "I*2"},
                                     {"VERM_TIEFE_P", "I*2"},
                                     {"!BEM_P", "C*12"},
                                     {"N_VERWEISE_P", "I*2"},
                                     {"HERK_LAGE_P", "I*2"},
                                     {"HERK_HOE_P", "I*2"},
                                     {"SCHICHT_P", "I*2"},
                                     {"!NAME_AEND_P", "C*2"},
                                     {"!DAT_AEND_P", "C*8"},
                                     {"!ZEIT_AEND_P", "C*8"},
                                     {"!NAME_ANLEG_P", "C*2"},
                                     {"!DAT_ANLEG_P", "C*8"},
                                     {"!ZEIT_ANLEG_P", "C*8"},
                                     {"LAGE_HLS_P", "I*2"},
                                     {"HOE_HHS_P", "I*2"},
                                     {"SCHUTZ_LAGE_P", "I*2"},
                                     {"SCHUTZ_HOE_P", "I*2"},
                                     {"RW_NEB_P", "R*8"},
                                     {"HW_NEB_P", "R*8"},
                                     {"HOE_NEB_P", "R*8"},
                                     {"NEB_LAGE_SYS_P", "I*2"},
                                     {"NEB_HOE_SYS_P", "I*2"},
                                     {"LAGE_HOE_ART_SYS", "I*2"},
                                     {"N_SYS", "I*2"},
                                     {"I_SYS", "I*2"},
                                     {"NR_SYS", "I*2"},
                                     {"!NAM_SYS", "C*8"},
                                     {"!BEZ_SYS", "C*40"},
                                     {"ART_SYS", "I*2"},
                                     {"GEOL_GRD_P", "I*2"},
                                     {"GEOL_MIN_P", "I*2"},
                                     {"GEOL_SEK_P", "R*8"},
                                     {"GEOL_DEZ_P", "R*8"},
                                     {"GEOB_GRD_P", "I*2"},
                                     {"GEOB_MIN_P", "I*2"},
                                     {"GEOB_SEK_P", "R*8"},
                                     {"GEOB_DEZ_P", "R*8"}};

// Defines one layout symbol bound to the address at. A count of 0 stands for a single value,
// otherwise it is the array length. The appended zero byte is counted in the length passed, so
// "I_P" goes over as 4 characters.
int16_t define(int16_t layout, const char* name, const char* type, int16_t count, velk::addr32_t at) {
    const std::string n = std::string(name) + '\0', t = std::string(type) + '\0';
    const int16_t zero = 0;
    return DLY_SYMBOL(zero, layout, n.data(), static_cast<int32_t>(n.size()), t.data(), static_cast<int32_t>(t.size()),
                      count, zero, at);
}

// Sorted system numbers without duplicates: the first list holds position systems, the second
// height systems. The pair is shared by all print contexts, so opening it for one print empties
// what another has collected.
std::vector<int16_t> g_lists[2];
bool g_lists_open = false;

// Entries count from 1: entry 3 of a cell with width 8 starts at byte 16. The callers must keep
// entry within 1 to kPrintGroup, as nothing is checked here.
uint8_t* entry_of(velk::addr32_t cell, int16_t entry, int16_t width) {
    return velk::from_addr<uint8_t>(cell) + static_cast<size_t>(entry - 1) * static_cast<size_t>(width);
}

// Copies as many bytes as the type T has, so T must match the cell's width in kWidths; a wider
// type would run into the next entry. A cell without a block is skipped.
template <typename T>
void put(PrintContext& c, int cell, int16_t entry, T value) {
    const velk::addr32_t at = cell_at(c, cell);
    if (at != 0) std::memcpy(entry_of(at, entry, kWidths[cell]), &value, sizeof value);
}
// Stores text as a fixed field: cut at the cell's width, padded with blanks and without a
// terminating zero. The source must have n readable bytes, or the cell's width if that is smaller.
// With n = 0 the entry just becomes blank.
void put_text(PrintContext& c, int cell, int16_t entry, const char* text, size_t n) {
    if (cell_at(c, cell) == 0) return;
    uint8_t* at = entry_of(cell_at(c, cell), entry, kWidths[cell]);
    std::memset(at, ' ', static_cast<size_t>(kWidths[cell]));
    std::memcpy(at, text, std::min(n, static_cast<size_t>(kWidths[cell])));
}

// Writes a packed date or time as eight characters; the flag selects the converter.
void put_stamp(PrintContext& c, int cell, int16_t entry, int16_t packed, bool date) {
    char text[8];
    std::memset(text, ' ', sizeof text);
    // A zero stamp stays blank (the converters would give today).
    if (packed != 0) {
        if (date)
            DATUMI(text, 8, packed);
        else
            ZEITI(text, 8, packed);
    }
    put_text(c, cell, entry, text, 8);
}

}  // namespace
}  // namespace ptmgr

using namespace ptmgr;

// Allocates one zeroed cell of kPrintGroup entries. The width limit of 40 is that of the widest
// cell, which gives 40 * 800 = 32000 bytes. After any failure the cell is 0, which the writing and
// freeing functions take as "no block".
int16_t PVW_DRU_ZELLE(velk::addr32_t& cell, const int16_t& width) {
    cell = 0;
    if (width <= 0 || width > 40) return -1;
    if (HEAP_ALLO4(int32_t{width} * kPrintGroup, cell) != 0 || cell == 0) {
        cell = 0;
        return -1;
    }
    std::memset(velk::from_addr<uint8_t>(cell), 0, static_cast<size_t>(width) * kPrintGroup);
    return 0;
}

// Clearing the caller's address after the release makes a second call do nothing instead of
// freeing the block twice.
int16_t PVW_DRU_FREI(velk::addr32_t& cell) {
    if (cell != 0) HEAP_FREE(cell);
    cell = 0;
    return 0;
}

// The width must be the one the cell was allocated with, since it sets both the byte offset and
// the length copied; a larger one could pass the checks and still write beyond the block.
int16_t PVW_DRU_SETZ(const void* source, const velk::addr32_t& cell, const int16_t& entry, const int16_t& width) {
    if (source == nullptr || cell == 0 || entry < 1 || entry > kPrintGroup || width <= 0) return -1;
    std::memcpy(entry_of(cell, entry, width), source, static_cast<size_t>(width));
    return 0;
}

// Prepares a context with all 45 cells allocated. The opening memset overwrites any cell addresses
// already there without freeing them, so a context in use has to go through PVW_DRU_END first.
int16_t PVW_DRU_INI(const int16_t& use, PrintContext& context) {
    std::memset(&context, 0, sizeof context);
    std::memset(context.note, ' ', sizeof context.note);
    context.main_position_system = static_cast<int16_t>(PDB_INFO(int16_t{20}));
    context.main_height_system = static_cast<int16_t>(PDB_INFO(int16_t{21}));
    for (int i = 0; i < 45; ++i) {
        velk::addr32_t cell = 0;
        const int16_t r = PVW_DRU_ZELLE(cell, kWidths[i]);
        // The address is stored before the result is checked, so that on failure the context holds
        // each block obtained so far. Cells not yet reached are still 0 from the memset, and
        // PVW_DRU_END passes over them.
        set_cell(context, i, cell);
        if (r != 0) {
            (void)PVW_DRU_END(context);  // freeing the print context: nothing to lose
            return -1;
        }
    }
    // The text arrays start blank.
    for (int16_t e = 1; e <= kPrintGroup; ++e) {
        put_text(context, kNumber, e, "", 0);
        put_text(context, kRemark, e, "", 0);
    }
    if (use == 1)
        // Without the mapping settings the list shows no geographic values;
        // nothing is written back.
        (void)PVW_DRU_ABB_LES(int16_t{0}, context);
    else
        context.geographic = 0;
    return 0;
}

int16_t PVW_DRU_END(PrintContext& context) {
    for (int i = 0; i < 45; ++i) {
        velk::addr32_t cell = cell_at(context, i);
        PVW_DRU_FREI(cell);
        set_cell(context, i, 0);
    }
    return 0;
}

// Keeps the lists of systems met while printing. Mode 1 opens and empties both, 3 adds a number, 5
// returns the number at a position counted from 1, 7 returns the count and 9 closes. Modes 3, 5
// and 7 give -1 while the lists are closed or when list is neither 1 nor 2.
int32_t PVW_DRU_KSYS_LISTE(const int16_t& mode, const int16_t& list, const int32_t& value) {
    const bool valid_list = list == 1 || list == 2;
    switch (mode) {
        case 1:
            g_lists[0].clear();
            g_lists[1].clear();
            g_lists_open = true;
            return 0;
        case 3: {
            if (!g_lists_open || !valid_list) return -1;
            auto& l = g_lists[list - 1];
            const auto v = static_cast<int16_t>(value);
            // The binary search finds the place that keeps the list sorted and shows whether the
            // number is already there. Adding 5, 3 and 5 leaves 3, 5, so mode 7 returns 2 and mode
            // 5 with value 1 returns 3.
            const auto at = std::lower_bound(l.begin(), l.end(), v);
            if (at == l.end() || *at != v) l.insert(at, v);
            return 0;
        }
        case 5: {
            if (!g_lists_open || !valid_list) return -1;
            const auto& l = g_lists[list - 1];
            // A position outside the list gives -2, which tells it apart from the -1 for a closed
            // or unknown list.
            if (value < 1 || static_cast<size_t>(value) > l.size()) return -2;
            return l[static_cast<size_t>(value - 1)];
        }
        case 7:
            if (!g_lists_open || !valid_list) return -1;
            return static_cast<int32_t>(g_lists[list - 1].size());
        case 9:
            g_lists[0].clear();
            g_lists[1].clear();
            g_lists_open = false;
            return 0;
        default: BEEP(); return -1;
    }
}

int16_t PVW_DRU_WERTE(const int16_t& mode, const int16_t& entry, const ptbase::PKT_SATZ& p, const double& easting2,
                      const double& northing2, const double& height2, const int16_t& position_system,
                      const int16_t& height_system, PrintContext& c, const int32_t& index, const int32_t& running) {
    // Mode 11 resets whole blocks of the point arrays and does not look at entry or the point. The
    // system cells and the geographic arrays are not touched.
    if (mode == 11) {
        for (int cell = 0; cell < kPointArrays; ++cell)
            if (cell_at(c, cell) != 0)
                std::memset(velk::from_addr<uint8_t>(cell_at(c, cell)), cell == kNumber || cell == kRemark ? ' ' : 0,
                            static_cast<size_t>(kWidths[cell]) * kPrintGroup);
        return 0;
    }
    if (mode != 1 || entry < 1 || entry > kPrintGroup) return -1;
    put(c, kRunning, entry, running);
    put_text(c, kNumber, entry, p.number, 16);
    put(c, kCode, entry, p.code);
    int16_t code = p.code;
    char designation[40];
    // The local buffer is not initialised, so it is copied only when the lookup has succeeded.
    if (code_table(0, code, designation) == 0) put_text(c, kDesignation, entry, designation, 40);
    put(c, kIndex, entry, index);
    put(c, kEasting, entry, p.easting);
    put(c, kNorthing, entry, p.northing);
    put(c, kHeight, entry, p.height);
    put(c, kMarkType, entry, p.mark_type);
    put(c, kMarkDepth, entry, p.mark_depth);
    put_text(c, kRemark, entry, p.remark, 12);
    put(c, kReferences, entry, p.reference_count);
    put(c, kOriginPosition, entry, p.origin_position);
    put(c, kOriginHeight, entry, p.origin_height);
    put(c, kLayer, entry, p.layer);
    put_text(c, kChangeUser, entry, p.change_user, 2);
    put_stamp(c, kChangeDate, entry, p.change_date, true);
    put_stamp(c, kChangeTime, entry, p.change_time, false);
    put_text(c, kCreateUser, entry, p.create_user, 2);
    put_stamp(c, kCreateDate, entry, p.create_date, true);
    put_stamp(c, kCreateTime, entry, p.create_time, false);
    // The int16_t braces matter: put takes its byte count from the argument's type, and a plain
    // int would write 4 bytes into a cell of width 2.
    put(c, kHasPosition, entry, int16_t{(p.content & ptbase::kFieldPosition) != 0 ? int16_t{1} : int16_t{0}});
    put(c, kHasHeight, entry, int16_t{(p.content & ptbase::kFieldHeight) != 0 ? int16_t{1} : int16_t{0}});
    // Bit 16 of the protection marks the position and bit 32 the height, so a value of 48 sets
    // both flags.
    put(c, kProtectedPosition, entry, int16_t{(p.protection & 16) != 0 ? int16_t{1} : int16_t{0}});
    put(c, kProtectedHeight, entry, int16_t{(p.protection & 32) != 0 ? int16_t{1} : int16_t{0}});
    put(c, kEasting2, entry, easting2);
    put(c, kNorthing2, entry, northing2);
    put(c, kHeight2, entry, height2);
    put(c, kSystem2, entry, position_system);
    put(c, kHeightSystem2, entry, height_system);
    if (c.geographic != 0) {
        // PVW_DRU_GEO packs two groups of 20 bytes, each with degrees at 0, minutes at 2, seconds
        // at 4 and decimal degrees at 12. The offsets below follow that layout, and the eight
        // values go to cells 37 to 44 in the same order.
        uint8_t g[40];
        PVW_DRU_GEO(int16_t{0}, c, p.easting, p.northing, g);
        put(c, kGeographic + 0, entry, velk::get_i16(g));
        put(c, kGeographic + 1, entry, velk::get_i16(g + 2));
        put(c, kGeographic + 2, entry, velk::get_f64(g + 4));
        put(c, kGeographic + 3, entry, velk::get_f64(g + 12));
        put(c, kGeographic + 4, entry, velk::get_i16(g + 20));
        put(c, kGeographic + 5, entry, velk::get_i16(g + 22));
        put(c, kGeographic + 6, entry, velk::get_f64(g + 24));
        put(c, kGeographic + 7, entry, velk::get_f64(g + 32));
    }
    return 0;
}

// Looks up the point's secondary position and height, notes their systems in the lists and passes
// everything to PVW_DRU_WERTE. The results of the list calls are ignored, so with closed lists the
// point is still written but its systems are not collected.
int16_t PVW_DRU_PKT(const int32_t& index, const ptbase::PKT_SATZ& point, const int16_t& entry, const int32_t& group,
                    PrintContext& context) {
    if (entry < 1 || entry > kPrintGroup || group < 1) return -1;
    const int16_t zero = 0, secondary = 1;
    double e2 = 0, n2 = 0, h2 = 0;
    int16_t system = 0, height_system = 0;
    // The question takes the main value's code (0); the secondary read answers 1.
    if (PDB_PKO_NR(int16_t{1}, index, zero, zero) > 0 && PDB_PKO_RD(zero, index, secondary, system, e2, n2) >= 0 &&
        system > 0) {
        PVW_DRU_KSYS_LISTE(int16_t{3}, int16_t{1}, system);
    } else {
        // A read may have filled some of these before the condition failed, so they are set back
        // to zero to print as "no secondary value".
        e2 = n2 = 0;
        system = 0;
    }
    if (PDB_PHO_NR(int16_t{1}, index, zero, zero) > 0 && PDB_PHO_RD(zero, index, secondary, height_system, h2) >= 0 &&
        height_system > 0) {
        PVW_DRU_KSYS_LISTE(int16_t{3}, int16_t{2}, height_system);
    } else {
        h2 = 0;
        height_system = 0;
    }
    // Number of the point across all groups: group 3, entry 5 gives 2 * 800 + 5 = 1605. It is
    // computed in 64 bits so that a large group shows up as too big in the next check instead of
    // overflowing.
    const int64_t running = (static_cast<int64_t>(group) - 1) * kPrintGroup + entry;
    if (running > INT32_MAX) return -1;
    return PVW_DRU_WERTE(int16_t{1}, entry, point, e2, n2, h2, system, height_system, context, index,
                         static_cast<int32_t>(running));
}

int16_t PVW_DRU_ABB_LES(const int16_t& mode, PrintContext& c) {
    double* m = c.mapping;
    int32_t zone = 0;
    // The settings are read into local variables and then copied, because members of the packed
    // context may be misaligned for references to double.
    double v[9] = {};
    c.geographic = EINS_ABB_LES(mode, zone, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8]) == 0 ? 1 : 0;
    c.zone = zone;
    std::memcpy(m, v, sizeof v);
    return c.geographic != 0 ? int16_t{0} : int16_t{-1};
}

// Turns a position into longitude and latitude as a record of 40 bytes. The record is cleared
// first, so without mapping settings the caller gets zeros and a result of 0; only a null record
// is an error. The first parameter is not used.
int16_t PVW_DRU_GEO(const int16_t&, const PrintContext& c, const double& easting, const double& northing,
                    void* record) {
    if (record == nullptr) return -1;
    auto* g = static_cast<uint8_t*>(record);
    std::memset(g, 0, 40);
    if (c.geographic == 0) return 0;
    double m[9];
    std::memcpy(m, c.mapping, sizeof m);
    double y = easting, x = northing, lambda0 = m[8];
    // Only eastings above 250000 go through V_KOR_SPEZYX, which supplies y, x and the central
    // meridian from the zone and the first five settings. Smaller ones, 250000 itself included,
    // are used as they are with the meridian from m[8].
    if (easting > 250000.0) {
        int32_t zone = c.zone;
        V_KOR_SPEZYX(easting, northing, zone, m[0], m[1], m[2], m[3], m[4], y, x, lambda0);
    }
    double lambda = 0, phi = 0, gamma = 0, k = 0;
    V_KOR_GAUGEO(y, x, lambda0, m[5], m[6], m[7], lambda, phi, gamma, k);
    // Writes one angle at the given offset of the record: 0 for longitude, 20 for latitude. The
    // decimal value is stored before it is handed to GRAD_EINH for splitting.
    const auto split = [&](double radians, size_t at) {
        double decimal = VBOGRAD(radians), seconds = 0;
        int16_t degrees = 0, minutes = 0;
        velk::put_f64(g + at + 12, decimal);
        GRAD_EINH(int16_t{1}, decimal, degrees, minutes, seconds);
        velk::put_le16(g + at, static_cast<uint16_t>(degrees));
        velk::put_le16(g + at + 2, static_cast<uint16_t>(minutes));
        velk::put_f64(g + at + 4, seconds);
    };
    split(lambda, 0);
    split(phi, 20);
    return 0;
}

// Hands the layout addresses, not values, so PVW_DRU_INI must have run before, and the context
// must stay in place with its cells allocated for as long as the layout uses them.
int16_t PVW_DRU_SYMB(const int16_t& mode, const int16_t& layout, PrintContext& context) {
    if (mode != 0) return -1;
    auto* base = reinterpret_cast<uint8_t*>(&context);
    const auto field = [&](size_t offset) { return velk::to_addr(base + offset); };
    int16_t r = define(layout, "!DRUCKNOTIZ", "C*100", 0, field(offsetof(PrintContext, note)));
    r = define(layout, "P_GEFUNDEN", "I*2", 0, field(offsetof(PrintContext, points_found)));
    r = define(layout, "N_FILL", "I*2", 0, field(offsetof(PrintContext, fill_count)));
    r = define(layout, "EINST_P_AEND", "I*2", 0, field(offsetof(PrintContext, change_points)));
    r = define(layout, "NR_SYS_HLS", "I*2", 0, field(offsetof(PrintContext, main_position_system)));
    r = define(layout, "NR_SYS_HHS", "I*2", 0, field(offsetof(PrintContext, main_height_system)));
    for (int i = 0; i < 45; ++i) {
        // Cells 30 to 36 describe one system at a time and are defined as single values, although
        // their blocks are as large as the others; PVW_DRU_KSYS_INFO fills just their first entry.
        const bool scalar = i >= kPointArrays && i < kGeographic;
        r = define(layout, kCellSymbols[i].name, kCellSymbols[i].type, scalar ? int16_t{0} : kPrintGroup,
                   cell_at(context, i));
    }
    return r;
}

int16_t PVW_DRU_KSYS_INFO(const int16_t& system, const int16_t& kind_code, const int16_t& count, const int16_t& index,
                          PrintContext& context) {
    char short_name[8], long_name[40], remark[100];
    int16_t kind = 0;
    if (KOSY_NBBA(system, short_name, 8, long_name, 40, remark, 100, kind) != 0) {
        // When the system cannot be read, only the kind is reset; the system cells keep what the
        // last successful call wrote.
        context.chosen_kind = 0;
        return -1;
    }
    context.chosen_kind = kind;
    // A kind_code of -1 means that the code is derived from the system's kind: kind 4 gives 2, any
    // other kind gives 1. Other values are taken over unchanged.
    const int16_t code = kind_code == -1 ? (kind == 4 ? int16_t{2} : int16_t{1}) : kind_code;
    // The order must match cells 30 to 33, whose symbols are LAGE_HOE_ART_SYS, N_SYS, I_SYS and
    // NR_SYS.
    const int16_t values[4] = {code, count, index, system};
    for (int i = 0; i < 4; ++i) put(context, kPointArrays + i, int16_t{1}, values[i]);
    put_text(context, kPointArrays + 4, int16_t{1}, short_name, 8);
    put_text(context, kPointArrays + 5, int16_t{1}, long_name, 40);
    put(context, kPointArrays + 6, int16_t{1}, kind);
    return 0;
}
