// The parallels menu: parallels are defined by a distance from a chosen
// alignment and removed per alignment or one by one from the table.
#include <cstdint>
#include <cstdio>

#include "alndraw/alndraw.h"
#include "alnbase/kondis.h"
#include "cad/cad.h"
#include "cad/menus.h"
#include "internal.h"

namespace alndraw {
namespace {

constexpr int16_t kMenuItem = 1, kBack = 9999, kSection = 10000;
// The two answers of AXZ_STABST that carry a usable distance.
constexpr int16_t kDistanceByPoint = 30000, kDistanceTyped = 30001;
constexpr int16_t kTxtNoMainPoints = 8008;

// Tells the user itself, so callers just stop. The "100" in the message is plain text and does not
// follow kTableSize.
bool table_full() {
    if (count() < kTableSize) return false;
    GCFEHL(int16_t{8007}, "100", 3, int16_t{3});
    return true;
}

void define() {
    if (table_full()) return;
    // Taken after the table check, so that early return has no group to restore. Whatever is
    // constructed while distances are asked for is deleted with this group at the end.
    const int16_t previous = KON_GRUPP(KON_FRGRNR());
    int16_t number = 0, status = 0;
    float offset = 0.0f;
    AWAHL(int16_t{10004}, int16_t{8014}, number, offset, status);
    if (status == 0 && number > 0) {
        // Several parallels of one alignment can be defined in a row; Back ends the series.
        for (;;) {
            double distance = 0, zero = 0;
            const int16_t answer =
                AXZ_STABST(int16_t{0}, int16_t{8150}, int16_t{0}, number, 0.0f, zero, zero, distance);
            if (answer == kBack) break;
            // No distance can be taken on this alignment (it has no main
            // points, or does not open): asking again would read no key.
            if (answer <= 0) {
                char text[8];
                const int len = std::snprintf(text, sizeof text, "%d", number);
                GCFEHL(kTxtNoMainPoints, text, len, static_cast<int16_t>(len));
                break;
            }
            if (answer != kDistanceByPoint && answer != kDistanceTyped) continue;
            const auto d = static_cast<float>(distance);
            // Tested after narrowing to float, since that is what the table stores: 1e-50 becomes
            // 0 and is refused. Elsewhere an offset of 0 stands for the alignment itself.
            if (d == 0.0f) {
                GCFEHL(int16_t{8136}, " ", 1, int16_t{0});
                continue;
            }
            // Each round can add an entry, so the check at the start is not enough.
            if (table_full()) continue;
            // ZEITAB gets copies, so AXZ_LIN below still works with the chosen number and
            // distance.
            int16_t n = number;
            float off = d;
            ZEITAB(int16_t{0}, n, off);
            AXZ_LIN(int16_t{1}, number, d);
        }
    }
    KON_LOSCH(int16_t{2}, KON_GRUPP(previous));
}

}  // namespace
}  // namespace alndraw

using namespace alndraw;

void AXPARA(const int16_t&) {
    if (CMENU(int16_t{8139}, int16_t{0}, int16_t{0}) <= 0) return;
    CATEXT(int16_t{8066}, int16_t{0});
    AXALL();
    for (;;) {
        int16_t code = 0;
        // Anything but a menu choice is ignored and the next input is read.
        if (KCADCU(int16_t{1}, code) != kMenuItem) continue;
        if (code == 10) {
            define();
        } else if (code == 20) {
            // Removes the parallels of one alignment after another until none is chosen; mode 2 of
            // ZEITAB removes where mode 0 in define() adds.
            for (;;) {
                int16_t number = 0, status = 0;
                float offset = 0.0f;
                AWAHL(int16_t{4}, int16_t{8014}, number, offset, status);
                if (status != 0 || number <= 0) break;
                float zero = 0.0f;
                ZEITAB(int16_t{2}, number, zero);
            }
        } else if (code == 30) {
            // The work is left to the AWAHL dialog; its three results are not used here.
            int16_t number = 0, status = 0;
            float offset = 0.0f;
            AWAHL(int16_t{25}, int16_t{8158}, number, offset, status);
        } else if (code == kSection) {
            CADAUS();
        } else if (code == kBack) {
            break;
        }
    }
    CATEXR();
    CMENUR();
}
