// The "Info" button of the current line and the line hand-over to the
// construction display.
#include "sitelib/lineinfo.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "alnbase/kondis.h"
#include "block/heap.h"
#include "cad/cad.h"
#include "cad/menus.h"
#include "screen/inkey.h"
#include "screen/keyfield.h"
#include "screen/registry.h"
#include "screen/window.h"
#include "sitelib/files.h"
#include "sitelib/linedraw.h"
#include "sitelib/linerecords.h"
#include "sitelib/linetable.h"
#include "velk/abi.h"
#include "velk/le.h"
#include "velk/mask.h"
#include "velk/texts.h"

namespace sitelib::interact {
namespace {

// Runs an input object that offers a button for the polygon last handed to it, and draws single
// lines for the construction display. LP_POIN_NEU creates the object and LP_POIN_DAT sends it a
// layer and reference, which open or close the button; LP_POIN_MAS places the button in a mask
// instead. A key that matches the button reaches LP_POIN_HAND as message 16, which sends the
// object its show message and so runs LP_ZGPOL. Separately, KON_LLIN packs a line's numbers into a
// block, and KON_LLIN_ZEI unpacks that block and draws.
constexpr char kName[] = "LP_POLINF";
constexpr int16_t kButtonText = 2530;
constexpr int16_t kPolygons = 101;
// Room for 4093 points of two doubles, 65488 bytes in all, one point more than the 4092 passed
// along with the piece buffer in KON_LLIN_ZEI.
constexpr int64_t kVertexBytes = 4093 * 16;
constexpr int16_t kMsgShowButton = 1001, kMsgHideButton = 1002, kMsgInMask = 1003, kMsgLine = 1010, kMsgShow = 1100;
constexpr int16_t kMaskCheck = 101;
// Where the button stands: its own key level, or a field of a mask.
constexpr int16_t kInactive = 0, kOwnLevel = 1, kInMask = 2;

#pragma pack(push, 2)
// The name field just holds the nine characters of kName and a closing zero. The active field
// holds kInactive, kOwnLevel or kInMask and decides how the button is taken away again.
struct Button {
    screen::PozHeader head;
    char name[10];
    int16_t key;
    int16_t window;
    int16_t active;
    int16_t layer;
    int32_t reference;
};
#pragma pack(pop)
static_assert(sizeof(Button) == 32, "line information button record");

// Goes through the registry by handle instead of calling the handler directly. The two values are
// copies, so the handler gets valid pointers to them and whatever it writes there is dropped.
int32_t self(const Button& b, int16_t message, int32_t a = 0, int16_t bb = 0) {
    const int16_t h = b.head.handle;
    return POZ_CALL(message, h, &a, &bb);
}

// The button definition; false when the text is missing.
bool definition(uint8_t (&entry)[screen::kButtonEntrySize]) {
    std::memset(entry, 0, sizeof entry);
    // A text that fills only part of the entry counts as missing too, since the callers read and
    // patch fixed positions in it.
    return PTX_LESB(kButtonText, int16_t{0}, entry, static_cast<int16_t>(sizeof entry)) == screen::kButtonEntrySize;
}

// Opens the button's key level and draws the button: true when the level
// was opened (a button that could not be drawn still leaves it to close).
bool show_button(Button& o) {
    uint8_t entry[screen::kButtonEntrySize];
    // The definition is fetched before the key level is opened, so a missing text leaves no level
    // behind that would need closing.
    if (!definition(entry)) return false;
    if (TASTEB(int16_t{0}, int16_t{1}, int16_t{1}) < 0) return false;
    (void)TASTDES(int16_t{0}, entry, int16_t{1});  // a button not drawn cannot be pressed: nothing else to undo
    o.key = velk::get_i16(entry);
    // The window active now is kept with the key: message 16 takes a press only while this same
    // window is active.
    o.window = BFENAKT(int16_t{0}, int16_t{0});
    return true;
}

// Layer and reference are copied first because LP_ZGPOL takes them by reference and runs a whole
// dialogue; the copies stay fixed even if the object is handed another line meanwhile. The menu
// state is asked once, so the two CAM_ANZEIG calls are made as a pair or not at all.
void show_line(Button& b) {
    const int16_t layer = b.layer;
    const int32_t reference = b.reference;
    if (b.active == kInactive || reference <= 0) return;
    const bool menu = CADINFO(int16_t{201}) == 1;
    if (menu) CAM_ANZEIG(int16_t{10});
    LP_ZGPOL(int16_t{0}, layer, reference);
    if (menu) CAM_ANZEIG(int16_t{0});
}

}  // namespace
}  // namespace sitelib::interact

using namespace sitelib::interact;

int16_t LP_POIN_NEU(const int16_t& mode) {
    if (mode != 0) return -1;
    const PozHandler handler = LP_POIN_HAND;
    return POZ_NEU(int16_t{0}, handler, int16_t{3}, int16_t{0}, int16_t{0});
}

int16_t LP_POIN_LOE(const int16_t& handle) {
    if (handle <= 0) return -1;
    return POZ_LOE(handle);
}

// A positive reference opens the button when it is not shown, and 0 takes it away. While the
// button is shown, another positive reference just replaces the stored line.
int16_t LP_POIN_DAT(const int16_t& handle, const int16_t& layer, const int32_t& reference) {
    if (handle <= 0) return -1;
    int32_t a = reference;
    int16_t b = layer;
    return static_cast<int16_t>(POZ_CALL(kMsgLine, handle, &a, &b));
}

int16_t LP_POIN_MAS(const int16_t& mode, int16_t& field, const int16_t& mask) {
    if (mode != 0 && mode != 1) return -1;
    int16_t mask_handle = mask;
    // The mask handle travels as the 32-bit address of a local variable, and the message gets a
    // pointer to that address. The kMsgInMask branch undoes both steps.
    velk::addr32_t at = velk::to_addr(&mask_handle);
    int16_t f = field;
    if (mode == 1) return static_cast<int16_t>(POZ_NCALL(kMsgHideButton, kName, sizeof kName - 1, &at, &f));
    int16_t zero = 0, one = 0;
    const int32_t check = POZ_CALL(kMaskCheck, mask_handle, &zero, &one);
    if (check < 0) return static_cast<int16_t>(check);
    // When the object answers 0, the button has used up this field number and the caller goes on
    // with the next, for example 5 becomes 6. Otherwise the number comes from MSK_FELD.
    if (POZ_NCALL(kMsgInMask, kName, sizeof kName - 1, &at, &f) == 0) {
        ++field;
    } else {
        field = MSK_FELD(int16_t{1}, int16_t{0}, field, mask);
    }
    return 0;
}

int32_t LP_POIN_HAND(const int16_t& message, void* record, void* a, void* b) {
    auto& o = *static_cast<Button*>(record);
    switch (message) {
        case screen::kPozMsgCreated:
            std::memset(o.name, 0, sizeof o.name);
            std::memcpy(o.name, kName, sizeof kName - 1);
            o.key = o.window = o.active = o.layer = 0;
            o.reference = 0;
            return INP_OBJ(int16_t{2}, o.head.handle);
        case screen::kPozMsgSize: return static_cast<int32_t>(sizeof(Button));
        case screen::kPozMsgDeleted: {
            // The object leaves the input list before its button is taken down, and the answer is
            // the status of leaving the list.
            const int16_t status = INP_OBJ(int16_t{9}, o.head.handle);
            if (o.active != kInactive) self(o, kMsgHideButton);
            return status;
        }
        case 16: {
            if (b == nullptr) return 0;
            int16_t& key = *static_cast<int16_t*>(b);
            // A press arrives as the negative of the button's key: with key 40 stored, -40
            // matches. The test for 0 keeps an object without a key from matching an empty key.
            if (o.key == 0 || key != -o.key || BFENAKT(int16_t{0}, int16_t{0}) != o.window) return 0;
            const int16_t n = INP_OBJ(int16_t{10}, int16_t{0});
            // Room for the whole list before any object leaves it: short
            // memory takes no click rather than losing input objects.
            std::vector<int16_t> saved;
            try {
                saved.reserve(static_cast<size_t>(std::max<int16_t>(n, 0)));
            } catch (const std::bad_alloc&) {
                return 0;
            }
            for (int32_t i = 1; i <= n; ++i) saved.push_back(INP_OBJ(int16_t{11}, i));
            // The input objects are taken off the list while the line is shown, so they get no
            // keys from that dialogue, and are put back afterwards in their old order. Setting the
            // key to 0 marks it as used.
            for (int16_t h : saved) INP_OBJ(int16_t{9}, h);
            self(o, kMsgShow);
            for (int16_t h : saved) INP_OBJ(int16_t{2}, h);
            key = 0;
            return 9;
        }
        case kMsgShowButton: (void)show_button(o); return 0;  // the message's answer is 0 either way
        case kMsgHideButton:
            // A button in a mask goes with the mask's own key level.
            if (o.active == kOwnLevel)
                TASTER();
            else if (o.active == kInMask && o.key != 0)
                TASTLOE(o.key, int16_t{0});
            o.active = kInactive;
            o.window = 0;
            return 0;
        case kMsgInMask: {
            if (a == nullptr || b == nullptr) return 0;
            int16_t mask = 0;
            std::memcpy(&mask, velk::from_addr<void>(*static_cast<velk::addr32_t*>(a)), sizeof mask);
            const int16_t field = *static_cast<int16_t*>(b);
            uint8_t entry[screen::kButtonEntrySize];
            if (!definition(entry)) return 0;
            // The second word of the entry receives the field number and the third is set to -1
            // before the entry is handed to TASTDES.
            velk::put_le16(entry + 2, static_cast<uint16_t>(field));
            velk::put_le16(entry + 4, static_cast<uint16_t>(-1));
            o.key = velk::get_i16(entry);
            MSK_FELD(int16_t{0x101}, o.key, field, mask);
            TASTDES(int16_t{0}, entry, int16_t{1});
            o.window = BFENAKT(int16_t{0}, int16_t{0});
            // The button can stand in the mask before a line is known; a press then shows nothing
            // until kMsgLine brings a positive reference.
            o.active = kInMask;
            return 0;
        }
        case kMsgLine: {
            int32_t reference = 0;
            if (a != nullptr) std::memcpy(&reference, a, sizeof reference);
            // Missing pointers count as reference 0 and layer 0. For example, 12 opens the button,
            // a following 15 only changes the stored line, and 0 then closes it.
            o.reference = reference;
            o.layer = b != nullptr ? *static_cast<int16_t*>(b) : int16_t{0};
            // Only a level the button opened is its own: one it could not
            // open is never closed, which would take the caller's keys.
            if (o.active == kInactive && reference > 0) {
                if (show_button(o)) o.active = kOwnLevel;
            } else if (o.active != kInactive && reference == 0) {
                self(o, kMsgHideButton);
            }
            return 0;
        }
        case kMsgShow:
            if (o.active == kInactive || o.reference <= 0) return 0;
            show_line(o);
            return -1;
        default: return 0;
    }
}

int16_t KON_LLIN(const int16_t& element, const int16_t& layer, const int16_t& record, const int16_t& part) {
    // The order record, layer, part is fixed between this block and KON_LLIN_ZEI; change both
    // together.
    int16_t block[3] = {record, layer, part};
    int16_t first = 0, second = 0;
    KON_FARBEN(int16_t{0}, first, second);
    int16_t keep = first, none = 0;
    // The second colour is set to 0 for the drawing while the first is kept; both saved values are
    // put back after the call, whatever its result.
    KON_FARBEN(int16_t{1}, keep, none);
    const int32_t routine = static_cast<int32_t>(reinterpret_cast<uintptr_t>(&KON_LLIN_ZEI));
    const int16_t result = KON_EXTERN(element, routine, block, int16_t{6});
    KON_FARBEN(int16_t{1}, first, second);
    return result;
}

void KON_LLIN_ZEI(const int32_t& mode, void* data, const int16_t& length) {
    if (length != 6 || data == nullptr) return;
    int16_t block[3];
    std::memcpy(block, data, sizeof block);
    const int16_t record = block[0], part = block[2];
    int16_t layer = block[1];
    // One work area serves all calls, so its contents hold only until the next call.
    static sitelib::LineWork work;
    const int16_t code = POL_KOD32(int16_t{0}, layer, record, work);
    if (code < 0) return;
    const int16_t file = MDVERW(int16_t{2}, kPolygons, layer, uint8_t{0});
    if (file <= 0) return;
    // The vertices from the private heap; short memory draws nothing.
    const block::HeapBlock vertices(kVertexBytes);
    if (!vertices) return;
    double* const xy = vertices.get<double>();
    sitelib::PolygonHeader header{};
    int16_t read = 0, r = record, c = 0;
    if (PPOL_LES_WC(read, file, r, header, xy, c) != 0) return;
    header.file = file;  // the line's marks are read through it
    // Part 0 or less draws the whole line; a positive part draws just that piece, and only when it
    // has at least two points.
    if (part <= 0) {
        POLLI_WC(int16_t{-1}, layer, record, work, header, xy, code);
    } else if (const block::HeapBlock piece(kVertexBytes); piece) {
        int16_t given = 0, element = part, count = 0;
        if (PPOL_EDAT_WC(given, element, int16_t{4092}, work, header.point_count, xy, count, piece.get<double>()) ==
                0 &&
            count > 1)
            POLZEI32(piece.get<double>(), count, int16_t{-1});
    }
    // Mode 0 adds this second pass over the whole line, even when only one part was drawn above.
    if (mode == 0) POLLI_WC(int16_t{1}, layer, record, work, header, xy, code);
}
