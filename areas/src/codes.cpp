// Area codes: designations, the display entries of the area display table
// and the collection of every code in use that the site plan asks for.
#include <cstring>

#include "block/stb.h"
#include "filesys/fileio.h"
#include "flaeche/areas.h"
#include "internal.h"
#include "sitelib/codes.h"
#include "sitelib/representation.h"

namespace flaeche {
namespace {

constexpr int16_t kAreaDataType = 15;

struct Collection {
    int16_t table = 0, count = 0, pos = 0;
};
Collection g_codes;

void close_collection() {
    if (g_codes.table > 0) (void)STB_ZU(int16_t{0}, g_codes.table);  // a table in memory: its close stores nothing
    g_codes = Collection{};
}

int16_t enter_code(int16_t code) {
    uint8_t rec[2];
    velk::put_le16(rec, static_cast<uint16_t>(code));
    if (STB_SUCH(g_codes.table, velk::to_addr(rec)) >= 1) return 0;
    const int16_t st = STB_SHR(g_codes.table, int16_t{0}, velk::to_addr(rec));
    return st < 0 ? st : int16_t{0};
}

// Enters the codes of every record of a name table; with `file` above 0 also
// those of each area's partial-area table.
int16_t enter_table(int16_t table, int16_t file) {
    const int16_t count = STB_INFO(table, int16_t{7});
    if (count < 0) return count;
    for (int32_t i = 1; i <= count; ++i) {
        uint8_t rec[kRecLen] = {};
        const int16_t r = STB_LES(table, i, velk::to_addr(rec));
        if (r <= 0) return r < 0 ? r : int16_t{-2};
        int16_t st = enter_code(i16(rec, kOffKode));
        if (st < 0) return st;
        const int16_t key = i16(rec, kOffFlTfkey);
        if (file > 0 && key > 0) {
            const int16_t parts = FLB_TFSTB_LES(int16_t{0}, file, key);
            if (parts < 1) return parts < 0 ? parts : int16_t{-2};
            st = enter_table(parts, 0);
            (void)STB_ZU(int16_t{0}, parts);  // a table in memory: its close stores nothing
            if (st < 0) return st;
        }
    }
    return 0;
}

int16_t collect() {
    close_collection();
    g_codes.table = STB_NEU(int16_t{0}, "", 0, int16_t{2}, int16_t{1}, int16_t{2}, int16_t{0}, int16_t{0});
    if (g_codes.table <= 0) {
        const int16_t st = g_codes.table;
        g_codes.table = 0;
        return st < 0 ? st : int16_t{-2};
    }
    State& s = state();
    const int16_t old_file = s.file, old_areas = s.areas;
    int16_t file = s.file, areas = s.areas, st = 0;
    if (file <= 0) {
        file = FLB_TBX_AUF(int16_t{0}, kFileName, kFileNameLen);
        char name[sizeof kFileName];
        std::memcpy(name, kFileName, sizeof name);
        // No area file: no codes.
        if (file <= 0 && FILEXI(name, kFileNameLen) != 0) st = file < 0 ? file : int16_t{-2};
    }
    if (file > 0 && areas <= 0) {
        areas = FLB_FLSTB_LES(int16_t{0}, file);
        if (areas == -2) areas = 0;  // no areas yet
        if (areas < 0) st = areas;
    }
    if (st == 0 && file > 0 && areas > 0) st = enter_table(areas, file);
    if (areas > 0 && areas != old_areas)
        (void)STB_ZU(int16_t{0}, areas);  // a table in memory: its close stores nothing
    // Opened here only to read the codes: its close loses nothing.
    if (file > 0 && file != old_file) (void)FLB_TBX_ZU(int16_t{0}, file, kFileName, kFileNameLen);
    s.file = old_file;
    s.areas = old_areas;
    const int16_t n = STB_INFO(g_codes.table, int16_t{7});
    g_codes.count = n < 0 ? int16_t{0} : n;
    g_codes.pos = 0;
    return st;
}

}  // namespace
}  // namespace flaeche

using namespace flaeche;

int16_t FLB_KOD_ALL(const int16_t& mode) {
    switch (mode) {
        case 0: return collect();
        case 1: {
            if (g_codes.table <= 0) return -2;
            if (g_codes.pos >= g_codes.count) {
                close_collection();
                return -2;
            }
            ++g_codes.pos;
            uint8_t rec[2] = {};
            const int16_t r = STB_LES(g_codes.table, g_codes.pos, velk::to_addr(rec));
            if (r <= 0) return r < 0 ? r : int16_t{-2};
            return velk::get_i16(rec);
        }
        case 2: {
            if (g_codes.table <= 0) return -1;
            const int16_t st = STB_ZU(int16_t{0}, g_codes.table);
            g_codes = Collection{};
            return st;
        }
        default: return -1;
    }
}

void FLB_KODTXT(const int16_t& code, char* designation, int32_t designation_len) {
    if (designation == nullptr || designation_len < 1) return;
    int16_t c = code, st = 0;
    DK_LES(int16_t{0}, kAreaDataType, c, designation, designation_len, st);
    if (st != 0) velk::set_field(designation, designation_len, "");
}

void FLB_DST_LES(const int16_t& mode, const int16_t& code, FlbDst& entry) {
    entry.colour = mode == 1 ? int16_t{4} : int16_t{2};
    entry.style = 0;
    entry.spacing = 1.0f;
    entry.angle = 0.0;
    int16_t st = 0;
    const int16_t group = DST_STB(int16_t{0}, kAreaDataType, st);
    if (group <= 0) return;
    int16_t c = code, colour = -1, kind = 0;
    float spacing = 0.0f;
    char designation[40];
    FLBKLES(int16_t{0}, group, c, designation, 40, colour, kind, spacing, st);
    // Only a code the table lacks takes the default look; a lookup that
    // failed hands on "not drawn" (colour -1), never a look the table may
    // not give it.
    if (st == 1) return;
    if (st != 0) {
        entry.colour = -1;
        return;
    }
    entry.colour = colour == -1 ? colour : static_cast<int16_t>(colour + 256);
    entry.style = kind;
    entry.spacing = spacing;
}

void FLB_KODTXT2(const int16_t& code, char* designation, int32_t designation_len) {
    if (designation == nullptr || designation_len < 1) return;
    int16_t c = code, st = 0;
    DK_LES(int16_t{0}, int16_t{1}, c, designation, designation_len, st);
    if (st != 0) velk::set_field(designation, designation_len, "");
}
