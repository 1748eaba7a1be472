// The mask of the area-reduction settings (record 11531): the minimum area
// and the four switches. The record is written only when the user leaves
// with OK; the mask keeps its place for the run.
#include <cstring>

#include "cad/menus.h"
#include "screen/textwin.h"
#include "survey/settings.h"
#include "survey/utils.h"
#include "velk/buttons.h"
#include "velk/choice.h"
#include "velk/edit.h"
#include "velk/help.h"
#include "velk/le.h"
#include "velk/mask.h"
#include "velk/msgbox.h"

namespace {

constexpr int16_t kMask = 7786, kPrompt = 7787, kHelp = 7788, kNotStored = 23754;
constexpr int kMinimum = 108;
constexpr int kSwitches[] = {20, 22, 24, 26};

struct Place {
    int16_t x = 1000, y = 993;
};
Place g_place;

}  // namespace

void EINS_MSK_FLR(const int16_t& /*mode*/, const int16_t& /*spare*/, const int16_t& help_text,
                  const int16_t& help_anchor, int16_t& status) {
    status = -2;
    uint8_t r[132];
    int16_t st = 0;
    EINS_MWR_LES(r, st);
    if (st < 0) return;
    status = -1;
    // Mode 23 brings the toolkit's own "OK" and "Abbruch".
    const uint16_t flags = 23;
    const int16_t mask = MSK_NEU(flags, kMask, g_place.x, g_place.y, int32_t{0});
    if (mask < 0) return;
    CATEXT(kPrompt, int16_t{0});
    // Only a help context pushed here is taken back.
    const bool helped = (help_text != 0 ? HLF_NEU(help_text, help_anchor) : HLF_NEU(kHelp, int16_t{0})) >= 0;

    // The fields work on copies; the record takes them only on OK.
    double minimum = 0.0;
    std::memcpy(&minimum, r + kMinimum, sizeof minimum);
    int16_t switches[4];
    for (int i = 0; i < 4; ++i) switches[i] = velk::get_i16(r + kSwitches[i]);
    const int16_t options = 7;
    int16_t h = EDT_REAL(int16_t{0}, int16_t{10}, V_NK_ANZ(int16_t{5}), options, velk::to_addr(&minimum), int16_t{8},
                         int16_t{1});
    // The field keeps the limit's address until the mask is gone.
    const double lowest = 0.0;
    if (h > 0) {
        EDT_MIMA(int16_t{1}, velk::to_addr(&lowest), int16_t{0}, h);
        MSK_FELD(int16_t{1}, h, int16_t{1}, mask);
    }
    for (int i = 0; i < 4; ++i) {
        h = MAF_JANE(int16_t{0}, velk::to_addr(&switches[i]), int16_t{0}, static_cast<int16_t>(2 + i));
        if (h > 0) MSK_FELD(int16_t{1}, h, static_cast<int16_t>(2 + i), mask);
    }
    // A normal end reports 0. A record that cannot be stored is told, and
    // the mask stays open with what the user typed: OK tries again, Esc
    // leaves the record as it was and the status at -3.
    status = 0;
    for (;;) {
        int16_t key = 0;
        const int16_t rc = MSK_BEARB(int16_t{0}, mask, key);
        if (rc < 0 || key == 27) break;
        if (key != 10) continue;
        std::memcpy(r + kMinimum, &minimum, sizeof minimum);
        for (int i = 0; i < 4; ++i) velk::put_le16(r + kSwitches[i], static_cast<uint16_t>(switches[i]));
        EINS_MWR_SHR(r, st);
        if (st >= 0) {
            status = 0;
            break;
        }
        status = -3;
        const char none = '\0';
        MLD_ALLG(int16_t{1}, int16_t{0}, kNotStored, &none, 1, int16_t{0}, int16_t{-1}, int16_t{0});
    }
    int16_t x = 0, y = 0, rx = 0, ry = 0;
    if (ABSCUR(int16_t{3}, x, y, rx, ry) >= 0) g_place = Place{x, y};
    if (helped) HLF_ALT();
    CATEXR();
    MSK_LOE(mask);
}
