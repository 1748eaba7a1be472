// The alignment items of the site-plan drawing menu: toggling the display
// options with their follow-up dialogs and check marks, the labelling menu
// and the text-alignment menu of one alignment.
#include <cstdio>
#include <cstdint>

#include "alndraw/alndraw.h"
#include "alnbase/ax.h"
#include "alnbase/kondis.h"
#include "cad/attributes.h"
#include "cad/cad.h"
#include "cad/menus.h"
#include "internal.h"
#include "velk/help.h"

namespace alndraw {
namespace {

constexpr int16_t kBack = 9999, kSection = 10000;
// Items of the text-alignment menu.
constexpr int16_t kAlignStandard = 100, kAlignRight = 200, kAlignLeft = 300, kAlignReadable = 400, kAlignStation = 500;

// Whether parallels and labels were on when alignments were switched off.
struct Remembered {
    bool parallels = false, labels = false;
};
// Kept between calls of AZEICH, since switching off and switching on again are two separate menu
// choices.
Remembered g_remembered;

// Bits count from 0 while menu items count from 1, so item 303 belongs to bit 2 with mask 4:
// options 7 become 3 when it is switched off.
void set_bit(int bit, bool on) {
    const auto mask = static_cast<uint16_t>(1u << bit);
    set_options(on ? static_cast<uint16_t>(options() | mask) : static_cast<uint16_t>(options() & ~mask));
}

void refresh_marks() {
    // Items 301 to 307 show bits 0 to 6. An item that is not in the current menu has no row and is
    // skipped.
    for (int n = 1; n <= 7; ++n) {
        const int16_t row = KENNSU(static_cast<int16_t>(300 + n));
        if (row > 0) MENMRK(row, option(n - 1) ? uint8_t{1} : uint8_t{0});
    }
    CMENUF();
}

int16_t read_code(int16_t prompt) {
    int16_t request[12] = {};
    CAE_INIS(int16_t{0}, request);
    request[4] = prompt;
    return CAE_EING(int16_t{0}, request);
}

}  // namespace

void reset_menu() { g_remembered = Remembered{}; }

}  // namespace alndraw

using namespace alndraw;

// Toggles the option of a menu item and runs what belongs to it. A code of 0 or less toggles
// nothing; it forgets the remembered state and brings the check marks up to date.
void AZEICH(const int16_t& code) {
    if (code <= 0) {
        g_remembered = Remembered{};
        refresh_marks();
        return;
    }
    // Maps 301 to 315 onto 1 to 15. Code 300 gives 0 and changes no option.
    const int n = code % 300;
    if (n >= 1 && n <= 15) set_bit(n - 1, !option(n - 1));
    // Any other choice in between makes the remembered state void, so switching alignments back on
    // then restores nothing.
    if (n != 1) g_remembered = Remembered{};
    if (n == 1) {
        // The bit has already been toggled, so this tests the new state. The two dependent options
        // must be saved before they are cleared.
        if (!option(0)) {
            g_remembered = Remembered{option(1), option(2)};
            set_bit(1, false);
            set_bit(2, false);
        } else {
            // With parallels on and labels off at the time of switching off, only bit 1 is set
            // again here.
            if (g_remembered.parallels) set_bit(1, true);
            if (g_remembered.labels) set_bit(2, true);
            int16_t number = 0, status = 0;
            float offset = 0.0f;
            AWAHL(int16_t{102}, int16_t{0}, number, offset, status);
        }
    } else if (n == 2 && option(1)) {
        // Parallels need the alignments displayed, so switching them on switches alignments on
        // too.
        set_bit(0, true);
        AXPARA(int16_t{0});
    } else if (n == 3 && option(2)) {
        // Decides on the alignment state before changing it: if alignments were off, AXZ_ALL
        // covers them as a whole, otherwise AXZ_TXALL for the labels is enough.
        if (!option(0)) {
            set_bit(0, true);
            AXZ_ALL(int16_t{1});
        } else {
            AXZ_TXALL(int16_t{1});
        }
        ACHSBSR();
    }
    // Comes last because the branches above may have changed further bits.
    refresh_marks();
}

namespace alndraw {
// On true the caller owes one CMENUR; on false there is nothing left to undo.
bool new_level(int16_t text) {
    if (CAM_EBENE() <= 0) return false;
    // A level whose menu was not read is left again: the caller's stays.
    if (CAM_EINLES(text) < 0) {
        CMENUR();
        return false;
    }
    return true;
}
}  // namespace alndraw

void ACHSBSR() {
    const int16_t help = IHILFE(int16_t{0});
    if (CMENU(int16_t{8065}, int16_t{0}, int16_t{0}) <= 0) {
        IHILFE(help);
        return;
    }
    for (;;) {
        const int16_t code = read_code(int16_t{8066});
        if (code == kBack) break;
        if (code == 100) {
            int16_t number = 0, status = 0;
            float offset = 0.0f;
            AWAHL(int16_t{7}, int16_t{0}, number, offset, status);
        } else if (code == 200) {
            int16_t size = text_width();
            // The new size counts only if the dialog returns 1 and the value lies within 1 to 99;
            // otherwise the labels stay untouched.
            if (PIX_TEXT(int16_t{0}, velk::to_addr(&size)) == 1 && size >= 1 && size <= 99) {
                // The labels are taken out while the old size is still set, then drawn again with
                // the new one. Setting the size first would take them out with the wrong measure.
                AXZ_TXALL(int16_t{0});
                set_text_size(size, size);
                AXZ_TXALL(int16_t{1});
            }
        } else if (code == 300) {
            // Goes from one alignment to the next until none is chosen. Each is drawn as a
            // construction element while its own menu is open.
            for (;;) {
                int16_t number = 0, status = 0;
                float offset = 0.0f;
                AWAHL(int16_t{108}, int16_t{0}, number, offset, status);
                if (status != 0 || number <= 0) break;
                const int16_t element = KON_ACHS(int16_t{0}, number, 0.0f);
                AXZ_ZEICH(int16_t{0}, number);
                if (element > 0) KON_LOSCH(int16_t{1}, element);
            }
        } else if (code == kSection) {
            CADAUS();
        }
    }
    CMENUR();
    IHILFE(help);
}

// Edits the label settings kept in word 3 of the alignment's header. The handle stays open for the
// whole menu, so each return after a successful open has to close it.
void AXZ_ZEICH(const int16_t&, const int16_t& number) {
    const int16_t h = AX_AUF(int16_t{10}, number);
    if (h < 0) return;
    int16_t word = 0;
    if (h == 0 || AX_HDRI2(int16_t{3}, h, word) != 0) {
        if (h > 0) (void)AX_ZU(int16_t{0}, h);  // opened for reading: nothing to lose
        return;
    }
    const int16_t help = IHILFE(int16_t{0});
    if (!new_level(int16_t{8060})) {
        (void)AX_ZU(int16_t{0}, h);  // opened for reading: nothing to lose
        IHILFE(help);
        return;
    }
    for (;;) {
        // Bit 2 counts only together with bit 1, bit 64 is independent. A word of 67 (64 + 2 + 1)
        // marks the items 300 and 500.
        const bool fixed = (word & 1) != 0, left = (word & 2) != 0, kept = (word & 64) != 0;
        const struct {
            int16_t code;
            bool on;
        } marks[] = {{kAlignStandard, !fixed},
                     {kAlignRight, fixed && !left},
                     {kAlignLeft, fixed && left},
                     {kAlignReadable, !kept},
                     {kAlignStation, kept}};
        // The marks are derived from the word in each round, so they also follow a value read back
        // after a failed write.
        for (const auto& m : marks)
            if (const int16_t row = KENNSU(m.code); row > 0) MENMRK(row, m.on ? uint8_t{1} : uint8_t{0});
        CMENUF();
        IAXMSK(int16_t{3}, number);
        AXZ_AXTXT(int16_t{1}, number);
        const int16_t code = read_code(int16_t{8061});
        if (code >= kAlignStandard && code <= kAlignStation && code % 100 == 0) {
            // The labels must go before the header is rewritten, because they were drawn with the
            // old settings. The next round draws them with the new ones.
            AXZ_AXTXT(int16_t{0}, number);
            switch (code) {
                case kAlignStandard: word = static_cast<int16_t>(word & ~3); break;
                // Each choice changes its own bits: from 64, right gives 65, left gives 67 and
                // standard returns to 64.
                case kAlignRight: word = static_cast<int16_t>((word | 1) & ~2); break;
                case kAlignLeft: word = static_cast<int16_t>(word | 3); break;
                case kAlignReadable: word = static_cast<int16_t>(word & ~64); break;
                default: word = static_cast<int16_t>(word | 64); break;
            }
        }
        if (code == kSection) {
            CADAUS();
            continue;
        }
        // Reached for Back and unknown codes too, which write the word unchanged.
        if (AX_HDWI2(int16_t{3}, h, word) < 0) {
            // Not written: the user is told, and the marks and labels go
            // on with what the header holds.
            char text[8];
            const int len = std::snprintf(text, sizeof text, "%d", static_cast<int>(number));
            GCFEHL(kTxtAlignmentNotSaved, text, len, static_cast<int16_t>(len));
            int16_t stored = 0;
            // If reading back fails as well, the word keeps the choice that was not saved.
            if (AX_HDRI2(int16_t{3}, h, stored) == 0) word = stored;
        }
        if (code == kBack) break;
    }
    CMENUR();
    (void)AX_ZU(int16_t{0}, h);  // opened for reading: nothing to lose
    IHILFE(help);
}
