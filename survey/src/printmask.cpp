// The print protocol mask. It never prints itself: every step is a message
// to the caller's print object, and the mask keeps its place on the screen
// for the next call of the run.
#include "survey/printmask.h"

#include "cad/menus.h"
#include "screen/registry.h"
#include "screen/textwin.h"
#include "velk/buttons.h"
#include "velk/edit.h"
#include "velk/help.h"
#include "velk/mask.h"

namespace {

constexpr int16_t kPrompt = 7701, kMask = 7702, kLayoutRow = 7703, kPreviewRow = 7704, kHelp = 7705;
constexpr int16_t kLayoutKey = 10101, kPreviewKey = 10102;
constexpr int16_t kNoteLength = 100;

struct Place {
    int16_t x = 1000, y = 993;
};
Place g_place;

int32_t send(int16_t message, int16_t object, int16_t b) {
    velk::addr32_t a = 0;
    int16_t bb = b;
    return POZ_CALL(message, object, &a, &bb);
}

}  // namespace

int16_t DRU_MASK(const int16_t& /*mode*/, const int16_t& print_object) {
    int16_t result = -1;
    CATEXT(kPrompt, int16_t{0});
    velk::addr32_t note = 0;
    int16_t zero = 0;
    POZ_CALL(int16_t{1004}, print_object, &note, &zero);
    const uint16_t flags = 23;  // "10111": with the toolkit's "OK" and "Abbruch"
    const int16_t mask = MSK_NEU(flags, kMask, g_place.x, g_place.y, int32_t{0});
    if (mask < 0) {
        CATEXR();
        return 1;
    }
    if (note != 0) {
        const int16_t field = EDT_TEXT(int16_t{0}, int16_t{40}, int16_t{0}, int16_t{7}, note, kNoteLength, int16_t{1});
        if (field > 0) MSK_FELD(int16_t{1}, field, int16_t{1}, mask);
    }
    MSK_TAST(int16_t{0}, kLayoutRow, int16_t{2}, mask);
    MSK_TAST(int16_t{0}, kPreviewRow, int16_t{3}, mask);
    const int16_t previous_help = IHILFE(kHelp);
    for (;;) {
        int16_t key = 0;
        const int16_t rc = MSK_BEARB(int16_t{0}, mask, key);
        if (rc < 0 || key == 27) break;
        if (key == 10) {
            result = static_cast<int16_t>(send(int16_t{1002}, print_object, int16_t{1}));
            break;
        }
        if (key == kLayoutKey) send(int16_t{1003}, print_object, int16_t{2});
        if (key == kPreviewKey) send(int16_t{1002}, print_object, int16_t{2});
    }
    int16_t x = 0, y = 0, rx = 0, ry = 0;
    if (ABSCUR(int16_t{3}, x, y, rx, ry) >= 0) g_place = Place{x, y};
    IHILFE(previous_help);
    MSK_LOE(mask);
    CATEXR();
    return result;
}
