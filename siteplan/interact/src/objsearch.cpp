// The record search filter, the interactive search of trees, symbols,
// groups, embankments and texts, and the highlight of listed objects.
#include <cmath>
#include <cstring>
#include <vector>

#include "block/heap.h"
#include "block/mdb.h"
#include "cad/cad.h"
#include "cad/menus.h"
#include "screen/textout.h"
#include "search_internal.h"
#include "sitelib/colours.h"
#include "sitelib/files.h"
#include "sitelib/objdraw.h"
#include "sitelib/refs.h"
#include "sitelib/search.h"
#include "sitelib/settings.h"
#include "sitelib/textrecords.h"

namespace sitelib::interact {

// Mode 1 of the LAG calls here and below reads the setting into v, which starts at 0.
int16_t active_layer() {
    int16_t v = 0;
    LAG_ISCHI(int16_t{1}, v);
    return v;
}
int16_t active_type() {
    int16_t v = 0;
    LAG_IDART(int16_t{1}, v);
    return v;
}
int16_t drawing_flags() {
    int16_t v = 0;
    LAG_GFLAG(int16_t{1}, v);
    return v;
}
int16_t display_mask() {
    int16_t v = 0;
    LAG_DFLAG(int16_t{1}, v);
    return v;
}

std::vector<FileAt> files_to_search(int16_t type, int16_t mask_bit, bool every_layer, int16_t current,
                                    int16_t active_as) {
    std::vector<FileAt> out;
    const int16_t layer = active_layer();
    // active_as serves data whose files have another type than the one the user activates; 0
    // compares the type itself.
    const bool is_active = active_type() == (active_as != 0 ? active_as : type);
    auto of_active_layer = [&](bool use_current) {
        int16_t l = layer;
        // Only a file already open: a search opens none behind the user.
        const int16_t h = use_current && current > 0 ? current : MDVERW(int16_t{10}, type, l, uint8_t{0});
        if (h > 0) out.push_back({h, layer});
    };
    // A type that is not displayed is searched only while it is the active one, and then through
    // the open file of the active layer, not through `current`. Otherwise the list stays empty and
    // the search finds nothing.
    if ((display_mask() & mask_bit) == 0) {
        if (is_active) of_active_layer(false);
    } else if (!every_layer || (drawing_flags() & kAllDrawnShown) == 0) {
        // `current` counts only when the type is active, because it is the current file of that
        // type; for another type the active layer's open file is looked up.
        of_active_layer(is_active);
    } else {
        int16_t l = 0;
        for (int guard = 0; guard < 256; ++guard) {
            // MDVERW moves l on to the next layer itself, so l must keep its value between the
            // rounds. The guard ends the loop after 256 files even if no end is reported.
            const int16_t h = MDVERW(int16_t{4}, type, l, kDrawnLayers);
            if (h <= 0) break;
            out.push_back({h, l});
        }
    }
    return out;
}

double pixels(int16_t n) {
    // Turns a reach on the screen into drawing units, so it shrinks as the view is enlarged: at 2
    // pixels per unit, 40 pixels are 20 units. A scale of 0 or less gives 0, and then only an
    // exact hit counts.
    const float per_unit = PLOFAK(1.0f);
    return per_unit > 0.0f ? n / static_cast<double>(per_unit) : 0.0;
}

sitelib::ObjectRef make_ref(int16_t type, int16_t layer, int32_t record) {
    sitelib::ObjectRef r{};
    LP_STZG(int16_t{0}, r, type, layer, record);
    return r;
}

void split_ref(const sitelib::ObjectRef& ref, int16_t& type, int16_t& layer, int32_t& record) {
    // LP_STZG takes the reference as changeable in both directions, so the caller's constant one
    // is copied first.
    sitelib::ObjectRef copy = ref;
    LP_STZG(int16_t{1}, copy, type, layer, record);
}

namespace {

constexpr int16_t kTrees = 4, kSymbols = 6, kGroups = 2, kEmbankments = 11, kHatchings = 111, kTexts = 13;
constexpr int16_t kShowTrees = 0x0010, kShowSymbols = 0x0040, kShowGroups = 0x0004, kShowEmbankments = 0x0800,
                  kShowTexts = 0x2000;
constexpr double kFarAway = 1.0e10;

// One input of a search: its kind, the code, the cursor position.
struct Input {
    int16_t kind;
    double x, y;
};

Input wait(const int16_t& prompt, int16_t& code, int16_t entry, bool always_prompt, int16_t mode = 0) {
    // KCADCU may overwrite the code, so each round starts again from the entry code. Callers
    // compare the two afterwards to see whether the starting item was chosen again.
    code = entry;
    const bool shown = always_prompt || prompt > 0;
    if (shown) CATEXT(prompt, int16_t{0});
    Input in{KCADCU(mode, code), 0, 0};
    // The position is read for every kind of input, but it is of use only where a point was
    // picked.
    LGR_MZKOOR(in.x, in.y);
    if (shown) CATEXR();
    return in;
}

// Reads the records of a file one after the other, passing over up to 21
// read errors; `each` gets the record number.
template <typename Read, typename Each>
void walk(Read read, Each each, bool in_view = true) {
    // In view, KEYAUS sets the window filter and gives 0x21; without it, mode 1 reads from the
    // start of the file. The loop leaves rmode alone after a good read, so the reader, which gets
    // it by reference, has to switch from "first" to "next".
    int16_t rmode = in_view ? KEYAUS(int16_t{0x20}, int16_t{0}) : int16_t{1};
    int errors = 0;
    for (int16_t record = 0;;) {
        const int16_t s = read(rmode, record);
        if (s == kNoMoreRecords) return;
        if (s < 0) {
            // Errors are added up over the whole file and a good read does not reset them, so a
            // damaged file cannot keep the loop running.
            if (++errors > kReadErrorsPassed) return;
            // After a failed first read the low digit goes from 1 to 2, 0x21 to 0x22 for instance,
            // so the next try goes on instead of starting at the beginning again. The filter bits
            // stay.
            if ((rmode & 0x0F) == 1) rmode = static_cast<int16_t>((rmode & ~0x0F) | 2);
            continue;
        }
        each(record);
    }
}

// The nearest candidate so far: the tolerance shrinks to each better
// distance, and an equal one read later wins.
struct Nearest {
    double tolerance;
    int16_t layer = 0, record = 0, handle = 0;
    bool take(double dx, double dy) {
        // Cheap test before the root is taken. With a tolerance of 20, an offset of 12 and 16 is
        // just accepted at distance 20; one of 3 and 4 then lowers the tolerance to 5.
        if (std::fabs(dx) > tolerance || std::fabs(dy) > tolerance) return false;
        const double d = std::sqrt(dx * dx + dy * dy);
        if (d > tolerance) return false;
        tolerance = d;
        return true;
    }
};

// A reader of one record type: status, and the position it stands on.
using PositionReader = int16_t (*)(int16_t& rmode, int16_t handle, int16_t& record, double& x, double& y);

int16_t read_tree(int16_t& rmode, int16_t handle, int16_t& record, double& x, double& y) {
    alignas(8) sitelib::TreeRecord t{};
    int16_t code = 0;
    const int16_t s = BAUM_LES32(rmode, handle, record, code, t);
    // The position is handed over even after a failed read, but walk passes such a record over
    // before anyone looks at it.
    x = t.x, y = t.y;
    return s;
}

int16_t read_symbol(int16_t& rmode, int16_t handle, int16_t& record, double& x, double& y) {
    sitelib::SymbolRecord r{};
    int16_t code = 0;
    const int16_t s = SYMB_LES32(rmode, handle, record, code, r);
    x = r.x, y = r.y;
    return s;
}

// The point-object searches (trees and symbols): the entry code comes back
// as 0 when the starting item is chosen again.
void point_search(const int16_t& mode, const int16_t& prompt, sitelib::ObjectRef& found, int16_t& code, int16_t type,
                  int16_t mask_bit, int16_t current, PositionReader read) {
    const int16_t entry = code;
    const double tolerance = pixels(40);
    for (;;) {
        const Input in = wait(prompt, code, entry, false);
        if (in.kind != kKindPoint) {
            // A menu code other than the entry goes back to the caller as it is. Input that is
            // neither point nor menu restores the entry code, and `found` is untouched in both
            // cases.
            if (in.kind == kKindMenu && code == entry) code = 0;
            if (in.kind != kKindMenu) code = entry;
            return;
        }
        Nearest n{tolerance};
        // Modes from 100 on ask for all drawn layers, which files_to_search grants only if the
        // drawing flags allow it.
        for (const FileAt& f : files_to_search(type, mask_bit, mode >= 100, current)) {
            // Both lambdas share x and y: the reader fills them, and the second one compares them
            // with the cursor for the same record.
            double x = 0, y = 0;
            walk([&](int16_t& rmode, int16_t& record) { return read(rmode, f.handle, record, x, y); },
                 [&](int16_t record) {
                     if (n.take(x - in.x, y - in.y)) n.layer = f.layer, n.record = record;
                 });
        }
        // Record numbers start at 1 here; 0 means no candidate, which beeps and waits for another
        // pick.
        if (n.record > 0) {
            found = make_ref(type, n.layer, n.record);
            return;
        }
        BEEP();
    }
}

// The distance of a point to a hatching stroke; false when the stroke is
// out of reach of the tolerance or the point lies beyond its ends.
bool stroke_distance(const sitelib::Stroke& s, double px, double py, double tolerance, double& d) {
    // Quick rejection by the stroke's box, widened by the tolerance. Near a corner of that box d
    // can still exceed the tolerance, so the caller tests d again.
    if (px < std::min(s.x1, s.x2) - tolerance || px > std::max(s.x1, s.x2) + tolerance ||
        py < std::min(s.y1, s.y2) - tolerance || py > std::max(s.y1, s.y2) + tolerance)
        return false;
    const double lx = s.x1 - s.x2, ly = s.y1 - s.y2, l = std::sqrt(lx * lx + ly * ly);
    // A stroke this short has no usable direction, and dividing by its length could fail; it is
    // treated as a point.
    if (l < 0.001) {
        d = std::hypot(s.x1 - px, s.y1 - py);
        return true;
    }
    // t is the distance along the stroke from its second end, and the cross product gives the
    // distance from it. For a stroke from (10, 0) to (0, 0), the point (4, 3) has t = 4 and d = 3;
    // the point (12, 0) has t = 12, beyond the length of 10, and is refused.
    const double ux = lx / l, uy = ly / l, t = ux * (px - s.x2) + uy * (py - s.y2);
    if (t < 0.0 || t > l) return false;
    d = std::fabs(ux * (py - s.y2) - uy * (px - s.x2));
    return true;
}

// The text file of the current text (0: none).
int16_t current_text_file() {
    uint8_t t[14] = {};
    T_ACT(int16_t{0}, t);
    int32_t handle = 0;
    // The handle is in the first four bytes; memcpy reads it without asking for int32_t alignment
    // of the byte array.
    std::memcpy(&handle, t, sizeof handle);
    return static_cast<int16_t>(handle);
}

}  // namespace
}  // namespace sitelib::interact

using namespace sitelib::interact;

int16_t KEYAUS(const int16_t& flags, const int16_t& key) {
    // The result is a read mode: 1 for "first", plus 0x20 for the window filter and 0x10 for the
    // mark filter. Flags 0x20 with key 0 give 0x21, with key 1 0x31. The filters themselves are
    // set in the MDB calls, so this has to run before the reading it is meant for.
    int16_t result = 1;
    if ((flags & 0x20) != 0) {
        double box[4] = {0, 0, 0, 0};
        LGR_MIMA(box);
        MDB_MIMA(box[0], box[1], box[2], box[3]);
        result = static_cast<int16_t>(result + 0x20);
    }
    if (key != 0) {
        // A key with neither bit asks for unmarked records, as bit 1 does.
        MDB_MASK(int16_t{1}, (key & 1) != 0 ? int16_t{1} : int16_t{0});
        result = static_cast<int16_t>(result + 0x10);
    }
    return result;
}

void BAMSU(const int16_t& mode, const int16_t& prompt, sitelib::ObjectRef& found, int16_t& code) {
    int16_t current = 0;
    BAUM_IHD(int16_t{1}, current);
    point_search(mode, prompt, found, code, kTrees, kShowTrees, current, read_tree);
}

void SYMSU(const int16_t& mode, const int16_t& prompt, sitelib::ObjectRef& found, int16_t& code) {
    int16_t current = 0;
    SYMB_IHD(int16_t{1}, current);
    point_search(mode, prompt, found, code, kSymbols, kShowSymbols, current, read_symbol);
}

void OBJSU(const int16_t& mode, const int16_t& prompt, sitelib::ObjectRef& found, int16_t& code) {
    const int16_t entry = code;
    // The mode packs three choices: 110 means all drawn layers, only groups with flags, and no
    // typed number; 0 means the active layer, all groups, and a number may be typed.
    const bool typed = mode < 100, flagged_only = mode % 100 >= 10;
    const double tolerance = pixels(20);
    for (;;) {
        if (typed) CEINPR("0:", 2);
        const Input in = wait(prompt, code, entry, false, typed ? int16_t{1} : int16_t{0});
        // Unlike the other searches, the menu code is returned unchanged here, even when it equals
        // the entry code.
        if (in.kind == kKindMenu) return;
        int16_t layer = 0, record = 0;
        if (in.kind == kKindTyped) {
            int16_t number = 0;
            int16_t file = 0;
            OBJ_IHD(int16_t{1}, file);
            sitelib::GroupRecord g{};
            int16_t rmode = 0, c = 0;
            // The record is read only once a positive number and a current file are certain. Any
            // failure leaves record at 0, so a wrong number beeps and asks again.
            if (CEINI2(number) == 0 && number > 0 && file > 0 && OBJ_LES32(rmode, file, number, c, g) == 0) {
                // The current group file is the active layer's.
                layer = active_layer();
                record = number;
            }
        } else {
            Nearest n{tolerance};
            for (const FileAt& f : files_to_search(kGroups, kShowGroups, mode >= 100, 0)) {
                sitelib::GroupRecord g{};
                int16_t flags = 0;
                // Called without the view filter, so each group of the file is compared, whatever
                // the window shows.
                walk([&](int16_t& rmode, int16_t& r) { return OBJ_LES32(rmode, f.handle, r, flags, g); },
                     [&](int16_t r) {
                         if (flagged_only && flags == 0) return;
                         if (n.take(g.x - in.x, g.y - in.y)) n.layer = f.layer, n.record = r;
                     },
                     false);
            }
            layer = n.layer, record = n.record;
        }
        if (record > 0) {
            code = 0;
            // The OBJ calls take their values by reference; the copies keep layer and record
            // intact for the reference made below.
            int16_t r = record, l = layer;
            OBJ_ISUCH(int16_t{2}, r);
            OBJ_ISCHI(int16_t{2}, l);
            found = make_ref(kGroups, layer, record);
            return;
        }
        BEEP();
    }
}

void BOESUS_WC(const int16_t& mode, const int16_t& prompt, sitelib::ObjectRef& found, sitelib::HatchingHeader& header,
               sitelib::Stroke* strokes, int16_t& code) {
    const int16_t entry = code;
    std::memset(&found, 0, sizeof found);
    const double tolerance = pixels(40);
    int16_t first = 0, current = 0, third = 0;
    BOE_ACT(int16_t{0}, first, current, third);
    // One array serves all reads of the search, so it holds the strokes of the last record read,
    // not those of the best one.
    const block::HeapBlock work_array(sitelib::kHatchingStrokes * static_cast<int64_t>(sizeof(sitelib::Stroke)));
    if (!work_array) {
        // Nothing can be searched: no object, as when the item was chosen again.
        BEEP();
        code = 0;
        return;
    }
    sitelib::Stroke* const work = work_array.get<sitelib::Stroke>();
    for (;;) {
        const Input in = wait(prompt, code, entry, true);
        if (in.kind != kKindPoint) {
            // Only the repeated starting item becomes 0; any other code stays as the input left
            // it.
            if (code == entry) code = 0;
            return;
        }
        Nearest n{tolerance};
        // The hatchings are searched, but the active data type is the embankments'.
        for (const FileAt& f : files_to_search(kHatchings, kShowEmbankments, mode >= 100, current, kEmbankments)) {
            sitelib::HatchingHeader h{};
            walk(
                [&](int16_t& rmode, int16_t& r) {
                    int16_t c = 0;
                    return BPOL_LES_WC(rmode, f.handle, r, h, work, c);
                },
                [&](int16_t r) {
                    // The stroke count comes from the file; the limit keeps the loop inside the
                    // work array.
                    const int16_t k = std::min<int16_t>(h.strokes, sitelib::kHatchingStrokes);
                    for (int16_t i = 0; i < k; ++i) {
                        double d = 0;
                        // As in Nearest::take, an equal distance read later wins. The handle is
                        // kept as well, since the record is read again after the search.
                        if (!stroke_distance(work[i], in.x, in.y, n.tolerance, d) || d > n.tolerance) continue;
                        n.tolerance = d;
                        n.layer = f.layer, n.record = r, n.handle = f.handle;
                    }
                });
        }
        if (n.record > 0) {
            // The reference names the embankment type although the record lies in a hatching file;
            // BOESDI makes the same change of type on the way back.
            found = make_ref(kEmbankments, n.layer, n.record);
            int16_t rmode = 0, r = n.record, c = 0;
            // A header not read leaves the caller's; the reference found stands.
            (void)BPOL_LES_WC(rmode, n.handle, r, header, strokes, c);
            code = entry;
            return;
        }
        BEEP();
    }
}

void TXTSU(const int16_t& mode, const int16_t& prompt, sitelib::ObjectRef& found, int16_t& code) {
    const int16_t entry = code;
    std::memset(&found, 0, sizeof found);
    for (;;) {
        const Input in = wait(prompt, code, entry, true);
        if (in.kind != kKindPoint) {
            if (code == entry) code = 0;
            return;
        }
        // No pixel tolerance applies here: the limit starts far out for each pick, and TXT_SUK32
        // decides what counts as a hit.
        double best = kFarAway;
        for (const FileAt& f : files_to_search(kTexts, kShowTexts, mode >= 100, current_text_file())) {
            int16_t record = 0;
            // The first layer with a hit ends the search.
            if (TXT_SUK32(int16_t{0}, in.x, in.y, best, f.handle, record) == 0) {
                found = make_ref(kTexts, f.layer, record);
                code = entry;
                return;
            }
        }
        BEEP();
    }
}

namespace {

// Draws each listed reference of the data type with `draw`.
template <typename Draw>
int16_t highlight(const sitelib::ObjectRef* list, int16_t count, int16_t wanted, int16_t file_type, Draw draw) {
    bool any = false;
    for (int16_t i = 0; list != nullptr && i < count; ++i) {
        int16_t type = 0, layer = 0;
        int32_t record = 0;
        split_ref(list[i], type, layer, record);
        // References of other types are passed over, so a mixed list can go to each of the four
        // highlight functions in turn.
        if (type != wanted || layer == 0) continue;
        int16_t l = layer;
        const int16_t h = MDVERW(int16_t{10}, file_type, l, uint8_t{0});  // open already, or passed over
        if (h <= 0) continue;
        if (draw(h, layer, static_cast<int16_t>(record))) any = true;
    }
    // 0 means at least one object was drawn; 9 covers an empty or missing list as well as one in
    // which nothing could be read.
    return any ? int16_t{0} : int16_t{9};
}

int16_t colour_for(int16_t state, int16_t type, int16_t layer, int16_t record, int16_t code) {
    // Sets the drawing colour for what follows, so it has to come before the drawer. The result
    // lets the caller check later whether the drawer changed it.
    int16_t colour = 0;
    LPFARB(state, type, layer, int32_t{record}, code, colour);
    GRATTR(int16_t{-1}, int16_t{-1}, colour);
    return colour;
}

}  // namespace

int16_t BAMSDI(const int16_t& state, const sitelib::ObjectRef* list, const int16_t& count) {
    return highlight(list, count, kTrees, kTrees, [&](int16_t h, int16_t layer, int16_t record) {
        alignas(8) sitelib::TreeRecord t{};
        int16_t rmode = 0, r = record, code = 0;
        if (BAUM_LES32(rmode, h, r, code, t) != 0) return false;
        // The state goes only into the colour; the tree is drawn with -1 so that this colour is
        // used.
        colour_for(state, kTrees, layer, record, t.code);
        // The drawer's own colour is that of the active layer's trees.
        BAMDIS32(int16_t{-1}, t);
        return true;
    });
}

int16_t SYMSDI(const int16_t& state, const sitelib::ObjectRef* list, const int16_t& count) {
    return highlight(list, count, kSymbols, kSymbols, [&](int16_t h, int16_t layer, int16_t record) {
        sitelib::SymbolRecord s{};
        int16_t rmode = 0, r = record, code = 0;
        if (SYMB_LES32(rmode, h, r, code, s) != 0) return false;
        colour_for(state, kSymbols, layer, record, s.code);
        SYMZEI32(s);
        return true;
    });
}

int16_t TXTSDI(const int16_t& state, const sitelib::ObjectRef* list, const int16_t& count) {
    int16_t file = 0;
    alignas(8) sitelib::TextParameters p{};
    bool have = false;
    return highlight(list, count, kTexts, kTexts, [&](int16_t h, int16_t layer, int16_t record) {
        // The parameters are read once per run of texts from the same file. If that fails, `have`
        // stays false and the file's texts are skipped until another handle comes. Handles are
        // above 0 here, so the first text always loads them.
        if (h != file) {
            file = h;
            have = TXT_PLES(h, p) == 0;
        }
        if (!have) return false;
        alignas(8) sitelib::TextRecord t{};
        int16_t rmode = 0, r = record, code = 0;
        if (TXT_DLES32(rmode, h, r, code, t) != 0) return false;
        const int16_t colour = colour_for(state, kTexts, layer, record, t.style.code);
        TXT_ABM32(t);
        // The state also draws or takes off the reference marks, but the
        // drawer colours by the active layer: a text of another layer is
        // drawn over once more in its own colour.
        TXT_DIS32(state, t, p.factor);
        // GRATTS tells which colour the drawer left behind. A negative state skips this second
        // pass.
        if (state >= 0 && GRATTS(int16_t{1}) != colour) {
            GRATTR(int16_t{-1}, int16_t{-1}, colour);
            TXT_DIS32(int16_t{-1}, t, p.factor);
        }
        return true;
    });
}

int16_t BOESDI(const int16_t& state, const sitelib::ObjectRef* list, const int16_t& count) {
    const block::HeapBlock work_array(sitelib::kHatchingStrokes * static_cast<int64_t>(sizeof(sitelib::Stroke)));
    if (!work_array) return 8;  // nothing drawn
    sitelib::Stroke* const work = work_array.get<sitelib::Stroke>();
    const int16_t r = highlight(list, count, kEmbankments, kHatchings, [&](int16_t h, int16_t layer, int16_t record) {
        sitelib::HatchingHeader header{};
        int16_t rmode = 0, n = record, code = 0;
        if (BPOL_LES_WC(rmode, h, n, header, work, code) != 0) return false;
        // The strokes are drawn before the next reference is read, because that read reuses the
        // work array.
        const int16_t k = std::min<int16_t>(header.strokes, sitelib::kHatchingStrokes);
        BOESZEI_WC(state, layer, record, header.code, int16_t{0}, work, k);
        return true;
    });
    // This function reports 8 where the others report 9, the same value as for lack of memory.
    return r == 0 ? int16_t{0} : int16_t{8};
}
