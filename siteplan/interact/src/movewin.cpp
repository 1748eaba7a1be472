// The movable information window and the cursor coordinate display.
#include "sitelib/movewin.h"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <vector>

#include "cad/cad.h"
#include "cad/menus.h"
#include "screen/inkey.h"
#include "screen/keyfield.h"
#include "screen/registry.h"
#include "screen/scroll.h"
#include "screen/textwin.h"
#include "screen/window.h"
#include "velk/ptv.h"

namespace sitelib::interact {
namespace {

// Stands in for key 0, so a mover set up through FSCH_OBJ has a key other than 0.
constexpr int16_t kDefaultKey = 1999;
constexpr int16_t kMsgSetUp = 2000, kMsgRectangle = 1000, kMsgInside = 1100, kMsgEvent = 16;
constexpr int16_t kAnswerUsed = 9;
constexpr int16_t kTxtCursor = 2032;

#pragma pack(push, 2)
// The record the registry keeps for one mover. The three int16_t fields take 6 of the 16 bytes,
// which leaves 10 for the head. The handler fills only spare on creation; key and framed come with
// kMsgSetUp, which therefore has to follow POZ_NEU before any event is handled.
struct Mover {
    screen::PozHeader head;
    int16_t framed;
    int16_t key;
    int16_t spare;
};
#pragma pack(pop)
static_assert(sizeof(Mover) == 16, "window-shift record");

// The active window's rectangle in graphic coordinates, one pixel larger
// on every side than the window (with its frame when it has one).
void rectangle(bool framed, float* r) {
    int16_t top = 0, left = 0, height = 0, width = 0;
    ABSCUR(int16_t{5}, top, left, height, width);
    // The frame thickness goes into the size twice because the corner has already moved out by one
    // thickness. With top 100, height 50 and fh 4, top becomes 96 and height 58, so the lower edge
    // moves from 150 to 154.
    if (framed) {
        const int16_t fh = GRATYP(int16_t{5}), fw = GRATYP(int16_t{6});
        top = static_cast<int16_t>(top - fh);
        left = static_cast<int16_t>(left - fw);
        height = static_cast<int16_t>(height + 2 * fh);
        width = static_cast<int16_t>(width + 2 * fw);
    }
    // Rows count downwards and graphic y upwards, so the lower left corner is converted first: r
    // then holds the smallest x and y, followed by the largest, the order kMsgInside relies on. An
    // unframed window at left 200, top 100, 80 wide and 50 high gives the pixels (199, 151) and
    // (281, 99).
    PLOTRI(static_cast<int16_t>(left - 1), static_cast<int16_t>(top + height + 1), r[0], r[1]);
    PLOTRI(static_cast<int16_t>(left + width + 1), static_cast<int16_t>(top - 1), r[2], r[3]);
}

// Drags the window with every other input object out of the way, and puts
// them back in their order afterwards.
void drag(int16_t message, void* a, int16_t code) {
    const int16_t n = INP_OBJ(int16_t{10}, int16_t{0});
    // Room for the whole list before any object leaves it: short memory
    // drags nothing rather than losing input objects.
    std::vector<int16_t> saved;
    try {
        saved.reserve(static_cast<size_t>(std::max<int16_t>(n, 0)));
    } catch (const std::bad_alloc&) {
        return;
    }
    // Positions in the list count from 1. The space reserved above keeps push_back from
    // allocating, so nothing can throw while the objects are off the list.
    for (int32_t i = 1; i <= n; ++i) saved.push_back(INP_OBJ(int16_t{11}, i));
    for (int16_t h : saved) INP_OBJ(int16_t{9}, h);
    const int16_t shifter = BF_SCHIEB(int16_t{0}, code);
    // Without a shifter the window stays where it is, but control must still reach the loop below
    // that puts the input objects back.
    if (shifter > 0) {
        int16_t passed = code;
        POZ_CALL(message, shifter, a, &passed);
        POZ_LOE(shifter);
    }
    for (int16_t h : saved) INP_OBJ(int16_t{2}, h);
}

}  // namespace
}  // namespace sitelib::interact

using namespace sitelib::interact;

int16_t FSCH_OBJ(const int16_t& mode, const int16_t& key) {
    const int16_t code = key == 0 ? kDefaultKey : key;
    // Bit 1 of the mode (value 2) leaves out this call; bit 0 says that the window has a frame.
    if ((mode & 2) == 0) TASTEB(int16_t{0}, int16_t{0}, int16_t{1});
    int16_t top = 0, left = 0, height = 0, width = 0;
    ABSCUR(int16_t{3}, top, left, height, width);
    // The key field carries the negative code, which is why the handler compares absolute values.
    const int16_t relative = 1, line = 1, field = static_cast<int16_t>(-code);
    // With a frame the field starts at -1, -1 and is two columns wider: 42 for a window of 40.
    if ((mode & 1) != 0)
        TASTDEF(relative, int16_t{-1}, int16_t{-1}, line, static_cast<int16_t>(width + 2), field);
    else
        TASTDEF(relative, int16_t{0}, int16_t{0}, line, width, field);
    const PozHandler handler = FSCH_HAND;
    const int16_t h = POZ_NEU(int16_t{0}, handler, int16_t{2}, int16_t{0}, int16_t{0});
    if (h > 0) {
        // Locals are enough here, since the handler copies both values before POZ_CALL returns.
        int16_t a = code, b = static_cast<int16_t>(mode & 1);
        POZ_CALL(kMsgSetUp, h, &a, &b);
    }
    return h;
}

int32_t FSCH_HAND(const int16_t& message, void* record, void* a, void* b) {
    auto* m = static_cast<Mover*>(record);
    switch (message) {
        case screen::kPozMsgCreated:
            INP_OBJ(int16_t{1}, m->head.handle);
            m->spare = 0;
            return 0;
        case screen::kPozMsgSize: return static_cast<int32_t>(sizeof(Mover));
        case screen::kPozMsgDeleted: INP_OBJ(int16_t{9}, m->head.handle); return 0;
        case kMsgEvent: {
            // The event code is read and changed through b, so without it there is nothing to
            // compare.
            if (b == nullptr) return 0;
            int16_t& code = *static_cast<int16_t*>(b);
            if (std::abs(code) != std::abs(m->key)) return 0;
            drag(message, a, static_cast<int16_t>(std::abs(code)));
            // The cleared code and the answer mark the event as used. This also holds when drag
            // gave up for lack of memory.
            code = 0;
            return kAnswerUsed;
        }
        case kMsgRectangle:
            if (a != nullptr) rectangle(m->framed != 0, static_cast<float*>(a));
            return 0;
        case kMsgInside: {
            if (a == nullptr) return 0;
            const float* p = static_cast<const float*>(a);
            float r[4];
            rectangle(m->framed != 0, r);
            // Points on the edge count as inside, and the rectangle is already a pixel larger than
            // the window.
            return r[0] <= p[0] && p[0] <= r[2] && r[1] <= p[1] && p[1] <= r[3] ? 1 : 0;
        }
        case kMsgSetUp:
            if (a != nullptr) m->key = *static_cast<int16_t*>(a);
            if (b != nullptr) m->framed = *static_cast<int16_t*>(b);
            return 0;
        default: return 0;
    }
}

int16_t FSCH_GRFEN(const int16_t& mode, const int16_t& handle, float& x1, float& y1, float& x2, float& y2) {
    // Any mode but 0 comes back negated, 3 as -3, and the corners keep the caller's values.
    if (mode != 0) return static_cast<int16_t>(-mode);
    float r[4] = {0, 0, 0, 0};
    int16_t unused = 0;
    const int32_t answer = POZ_CALL(kMsgRectangle, handle, r, &unused);
    x1 = r[0], y1 = r[1], x2 = r[2], y2 = r[3];
    return static_cast<int16_t>(answer);
}

int16_t FSCH_LPFEN(const int16_t& mode, const int16_t& handle, double& x1, double& y1, double& x2, double& y2) {
    float g[4] = {0, 0, 0, 0};
    const int16_t result = FSCH_GRFEN(mode, handle, g[0], g[1], g[2], g[3]);
    if (mode != 0) return result;
    LGR_GRA_LAG(g[0], g[1], x1, y1);
    LGR_GRA_LAG(g[2], g[3], x2, y2);
    return result;
}

int16_t FSCH_GRKOR(const int16_t& mode, const int16_t& handle, const float& gx, const float& gy) {
    // Any mode but 0 answers "inside" without asking the window.
    if (mode != 0) return 1;
    float p[2] = {gx, gy};
    int16_t unused = 0;
    return POZ_CALL(kMsgInside, handle, p, &unused) != 0 ? int16_t{1} : int16_t{0};
}

int16_t FSCH_LPKOR(const int16_t& mode, const int16_t& handle, const double& x, const double& y) {
    float gx = 0, gy = 0;
    LGR_LAG_GRA(x, y, gx, gy);
    return FSCH_GRKOR(mode, handle, gx, gy);
}

void GKZEIG(float&, float&) {
    double x = 0, y = 0;
    LGR_MZKOOR(x, y);
    PTVEIN(kTxtCursor);
    PTVR8(x);
    PTVR8(y);
    char line[30];
    // PTVKOP gives the length of the finished text; with 0 or less the line on the screen is left
    // alone.
    const int16_t n = PTVKOP(int16_t{11}, line, 30, int16_t{30});
    if (n > 0) CZEIGT(line, 30, n);
}
