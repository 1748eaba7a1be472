// The highlight of listed lines and groups, the redraw of the current line
// of the line marking, and the texts inside a function polygon.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "block/heap.h"
#include "cad/cad.h"
#include "cad/menus.h"
#include "ptbase/pdb.h"
#include "screen/textout.h"
#include "search_internal.h"
#include "sitelib/colours.h"
#include "sitelib/files.h"
#include "sitelib/linedraw.h"
#include "sitelib/objdraw.h"
#include "sitelib/points.h"
#include "sitelib/refs.h"
#include "sitelib/search.h"
#include "sitelib/settings.h"
#include "sitelib/textrecords.h"
#include "velk/le.h"
#include "velk/ptext_screen.h"
#include "velk/ptv.h"

namespace sitelib::interact {
namespace {

// These numbers serve both as the element type in a reference and as the kind of file that MDVERW
// is asked for.
constexpr int16_t kDefinitions = 1, kPolygons = 101, kGroups = 2, kTexts = 13;
// Room for this many points of two doubles each, 65488 bytes, which is why the arrays come from
// the heap.
constexpr int32_t kWorkPoints = 4093;
constexpr int16_t kTxtDeleted = 2008;

// The active line, carried from POL_ZEI_NR mode 0 to mode 1. One object serves all calls and is
// zero until mode 0 has run.
struct Remembered {
    int16_t record = 0, layer = 0;
};
Remembered& remembered() {
    static Remembered r;
    return r;
}

// Whether a point lies inside the function polygon, by the rule the symbol
// step of the function polygon uses too.
bool inside(const uint8_t* polygon, double x, double y) { return point_in_function_polygon(x, y, polygon); }

}  // namespace
}  // namespace sitelib::interact

using namespace sitelib::interact;

// Draws the lines of the list in the given state. Other element types and layer 0 are skipped, so
// a mixed list may be passed, as OBJSDI does. Returns 0 if at least one line was drawn, otherwise
// 8.
int16_t POLSDI(const int16_t& state, const sitelib::ObjectRef* list, const int16_t& count) {
    // The work array comes from the heap; without it nothing is drawn.
    const block::HeapBlock work_array(2 * kWorkPoints * static_cast<int64_t>(sizeof(double)));
    if (!work_array) return 8;
    double* const xy = work_array.get<double>();
    // State 5 is drawn like state 2.
    const int16_t s = state == 5 ? int16_t{2} : state;
    bool any = false;
    for (int16_t i = 0; list != nullptr && i < count; ++i) {
        int16_t type = 0, layer = 0;
        int32_t record = 0;
        split_ref(list[i], type, layer, record);
        if (type != kDefinitions || layer == 0) continue;
        int16_t l = layer;
        const int16_t h = MDVERW(int16_t{10}, kPolygons, l, uint8_t{0});  // open already, or passed over
        if (h <= 0) continue;
        sitelib::PolygonHeader header{};
        int16_t rmode = 0, r = static_cast<int16_t>(record), code = 0;
        if (PPOL_LES_WC(rmode, h, r, header, xy, code) != 0) continue;
        // A negative state leaves the colour at -1 and needs no line code, so the definition is
        // not looked up.
        int16_t colour = -1;
        if (s >= 0) {
            // Static, so all calls share this buffer; its contents hold only until the next line
            // is read.
            static sitelib::LineWork work;
            const int16_t line_code = POL_KOD32(int16_t{0}, layer, static_cast<int16_t>(record), work);
            LPFARB(s, kDefinitions, layer, record, line_code, colour);
        }
        POLZEI32(xy, header.point_count, colour);
        any = true;
    }
    return any ? int16_t{0} : int16_t{8};
}

// Used in pairs: mode 0 remembers the active line, draws it in state 1 and clears the active
// record; mode 1 draws the remembered line in state 2 and makes it active again. Other modes do
// nothing and give status 0.
void POL_ZEI_NR(const int16_t& mode, int16_t& status) {
    status = 0;
    if (mode != 0 && mode != 1) return;
    Remembered& m = remembered();
    if (mode == 0) {
        int16_t record = 0;
        P_ACT(int16_t{0}, record);
        m.record = record;
        LAG_ISCHI(int16_t{1}, m.layer);
    }
    const int16_t state = mode == 0 ? 1 : 2;
    // Without a remembered line the drawing is skipped, and status stays 0.
    if (m.record > 0 && m.layer > 0) {
        const block::HeapBlock work_array(2 * kWorkPoints * static_cast<int64_t>(sizeof(double)));
        if (!work_array) {
            status = -2;  // no room to read the line: nothing drawn
            return;
        }
        double* const xy = work_array.get<double>();
        int16_t l = m.layer;
        const int16_t defs = MDVERW(int16_t{2}, kDefinitions, l, uint8_t{0});
        if (defs < 1) {
            // The results of a failed open or read are handed on as the status. These returns also
            // pass over the last step, so the active line stays as it is.
            status = defs;
            return;
        }
        l = m.layer;
        const int16_t polys = MDVERW(int16_t{2}, kPolygons, l, uint8_t{0});
        if (polys < 1) {
            status = polys;
            return;
        }
        static sitelib::LineWork work;
        sitelib::PolygonHeader header{};
        int16_t rmode = 0, r = m.record, code = 0;
        const int16_t d = PDEF_LES32(rmode, defs, r, work, code);
        if (d < 0) {
            status = d;
            return;
        }
        // Both are set afresh, so the second read does not depend on what the first did to its
        // arguments.
        rmode = 0, r = m.record;
        const int16_t p = PPOL_LES_WC(rmode, polys, r, header, xy, code);
        if (p < 0) {
            status = p;
            return;
        }
        header.file = polys;  // the line's marks are read through it
        POLLI_WC(state, m.layer, m.record, work, header, xy, sitelib::line_code(work));
    }
    if (mode == 0) {
        // Record 0 means that no line is active; m still holds the record for mode 1.
        int16_t none = 0;
        P_ACT(int16_t{1}, none);
    } else if (m.record > 0 && m.layer > 0) {
        // Without an earlier mode 0 there is no line: the active layer stays.
        int16_t record = m.record, layer = m.layer;
        P_ACT(int16_t{1}, record);
        LAG_ISCHI(int16_t{2}, layer);
    }
}

// Draws each listed group's own symbol and then its members. Returns 0 if at least one group was
// drawn, otherwise 9, also for a null list.
int16_t OBJSDI(const int16_t& state, const sitelib::ObjectRef* list, const int16_t& count) {
    bool any = false;
    for (int16_t i = 0; list != nullptr && i < count; ++i) {
        int16_t type = 0, layer = 0;
        int32_t record = 0;
        split_ref(list[i], type, layer, record);
        if (type != kGroups || layer == 0) continue;
        int16_t l = layer;
        // Only a file already open (member groups below open theirs).
        const int16_t h = MDVERW(int16_t{10}, kGroups, l, uint8_t{0});
        if (h <= 0) continue;
        sitelib::GroupRecord g{};
        int16_t rmode = 0, r = static_cast<int16_t>(record), code = 0;
        if (OBJ_LES32(rmode, h, r, code, g) != 0) continue;
        int16_t colour = 0;
        LPFARB(state, kGroups, layer, record, g.code, colour);
        GRATTR(int16_t{-1}, int16_t{-1}, colour);
        OBJZEI32_R8(int16_t{1}, int16_t{-1}, g.x, g.y, g.code);
        any = true;
        int16_t kept = 0, file = 0;
        // The stored count is capped at the size of the member table, so the copy below cannot run
        // past it.
        const int16_t members = std::min<int16_t>(g.count, sitelib::kGroupMembers);
        std::vector<sitelib::ObjectRef> refs(static_cast<size_t>(members));
        if (members > 0) std::memcpy(refs.data(), g.members, sizeof(int32_t) * static_cast<size_t>(members));
        for (const sitelib::ObjectRef& member : refs) {
            int16_t mt = 0, ml = 0;
            int32_t mr = 0;
            split_ref(member, mt, ml, mr);
            // The whole reference is the searched element, not its record alone.
            int32_t searched = 0;
            std::memcpy(&searched, &member, sizeof searched);
            // Set before the member is drawn, and for members of every type, not only for groups.
            OBJ_IELE(int16_t{2}, searched);
            if (mt == kGroups) {
                // The file of the last member group is kept, so consecutive members on one layer
                // share it: layers 3, 3, 5 need two opens.
                if (ml != kept) {
                    int16_t layer_of = ml;
                    file = MDVERW(int16_t{3}, kGroups, layer_of, uint8_t{0});
                    if (file <= 0) continue;
                    kept = ml;
                }
                sitelib::GroupRecord inner{};
                int16_t m4 = 4, n = static_cast<int16_t>(mr), c = 0;
                // A group inside a group gets only its symbol; its own members are not followed,
                // so nested groups cannot lead to endless recursion.
                if (OBJ_LES32(m4, file, n, c, inner) == 0)
                    OBJZEI32_R8(int16_t{1}, int16_t{-1}, inner.x, inner.y, inner.code);
            } else if (member.type == 0) {
                // With type 0 the whole 32 bits are the point number, not a split reference.
                int32_t point = 0;
                std::memcpy(&point, &member, sizeof point);
                double x = 0, y = 0;
                int16_t pcode = 0, status = 0;
                HPKT32(int16_t{0}, point, x, y, pcode, status);
                if (status == 0) {
                    int16_t symbol = 0;
                    LAG_PSYMB(int16_t{1}, symbol);
                    LGR_PUNKT(x, y, static_cast<int16_t>(symbol + 3));
                }
            }
        }
        // States 0 and 1 draw the members in state 1, any other state in -1, for which POLSDI uses
        // colour -1.
        const int16_t member_state = state == 0 || state == 1 ? int16_t{1} : int16_t{-1};
        // Each of these gets the complete member list; POLSDI picks out its own type from it.
        TXTSDI(member_state, refs.data(), members);
        POLSDI(member_state, refs.data(), members);
        BOESDI(member_state, refs.data(), members);
        SYMSDI(member_state, refs.data(), members);
        BAMSDI(member_state, refs.data(), members);
    }
    return any ? int16_t{0} : int16_t{9};
}

// Goes through all texts of the active text file and handles those inside the polygon: step 1
// draws them in the given state, step 2 deletes them. Without a polygon, an active file or its
// parameters nothing happens.
void TXT_POL_FKT(const int16_t& step, const int16_t& state, const uint8_t* polygon) {
    if (polygon == nullptr) return;
    // The first 4 bytes hold the file and the next 4 the record of the active text; memcpy reads
    // them without alignment demands.
    uint8_t current[14] = {};
    T_ACT(int16_t{0}, current);
    int32_t file = 0, current_record = 0;
    std::memcpy(&file, current, sizeof file);
    std::memcpy(&current_record, current + 4, sizeof current_record);
    const int16_t handle = static_cast<int16_t>(file);
    alignas(8) sitelib::TextParameters p{};
    if (handle <= 0 || TXT_PLES(handle, p) != 0) return;
    int32_t deleted = 0;
    if (step == 2) {
        CEDCLR();
        PTVEIN(kTxtDeleted);
        // The message starts with a count of 0, which the loop overwrites after each deletion.
        PTVI2(int16_t{0});
        CPTEXT(int16_t{0}, int16_t{0}, int16_t{0}, int16_t{0});
    }
    int16_t rmode = KEYAUS(int16_t{0x21}, int16_t{0});
    int errors = 0;
    // The loop does not advance r itself; TXT_DLES32 gets it to fill, and the deletion below uses
    // it as the record number.
    for (int16_t r = 0;;) {
        alignas(8) sitelib::TextRecord t{};
        int16_t code = 0;
        const int16_t s = TXT_DLES32(rmode, handle, r, code, t);
        if (s == kNoMoreRecords) break;
        if (s < 0) {
            // Errors are counted over the whole pass and not reset by a good read, so a damaged
            // file cannot keep the loop running.
            if (++errors > kReadErrorsPassed) break;
            // After an error only the low four bits change from 1 to 2, the rest of the mode
            // stays: 0x21 becomes 0x22.
            if ((rmode & 0x0F) == 1) rmode = static_cast<int16_t>((rmode & ~0x0F) | 2);
            continue;
        }
        // Only the text's position decides; a text that merely reaches into the polygon is not
        // included.
        if (!inside(polygon, t.x, t.y)) continue;
        if (step == 1) {
            TXT_DIS32(state, t, p.factor);
        } else if (step == 2) {
            // A text that could not be deleted is drawn again: the
            // polygon's highlight took it off the screen.
            if (TXT_DLOE(int16_t{0}, handle, r) < 0) {
                TXT_DIS32(int16_t{1}, t, p.factor);
                continue;
            }
            // The active text must not go on naming a deleted record: its record number is cleared
            // while the file stays active.
            if (r == current_record) {
                std::memset(current + 4, 0, 4);
                T_ACT(int16_t{1}, current);
            }
            ++deleted;
            char digits[16];
            // Padded to a fixed width of 6, so each number covers the one before it.
            std::snprintf(digits, sizeof digits, "%6d", static_cast<int>(deleted));
            BTEXT(int16_t{0}, int16_t{0}, digits, 6);
            // The point loses one reference, and only after the text is really deleted; a failed
            // deletion has already left this round.
            if (t.reference > 0) {
                int16_t status = 0;
                PKT_VZINC(t.reference, int16_t{-1}, int16_t{0}, status);
            }
        }
    }
    if (step == 2) CEDCLR();
}
