// The toolkit's exported routines, each with its k-th allocation refused
// for every k a clean call makes: no exception reaches a guard (a drawing
// routine without a result cannot be answered by one), a routine with a
// status answers a failure or completes, and a refused bitmap hands back
// no map.
#include <functional>
#include <string>
#include <vector>

#include "alloc_walk.h"
#include "gfx_fixture.h"
#include "gfxkit/draw.h"
#include "gfxkit/gfxkit.h"
#include "gfxkit/maps.h"
#include "gfxkit/raster.h"
#include "velk/le.h"

namespace gfxkit_alloc_walk_test {

using gfx_test::GfxTest;

// Tells the toolkit's own routines from those of libraries below it by the start of the name.
// rfind with position 0 can match only at the very beginning, so "c_GFXKIT_LINE" is own, while
// "CNFSHR" is not, nor a name that merely contains "GFXKIT_" further on.
bool own(const std::string& routine) {
    for (const char* prefix : {"c_GFXKIT_", "GFXKIT_", "BMP_", "FreeBitmap", "CreateVelkPalette", "CALCINVCOL"})
        if (routine.rfind(prefix, 0) == 0) return true;
    return false;
}

// Opens the window and sets the font before the walk, so the drawing entries have a target and the
// memory for both is taken outside the counted runs. The main window test uses GfxTest directly
// because opening the window is what it walks.
class GfxAlloc : public GfxTest {
  protected:
    void SetUp() override {
        GfxTest::SetUp();
        open_window();
        ASSERT_EQ(GFXKIT_INIFONT(int16_t{1}), 0);
    }
};

TEST_F(GfxAlloc, ARefusedAllocationIsAnsweredInsideEveryRoutine) {
    struct Entry {
        const char* name;
        // Routines without a result are wrapped to return 0, so the walk can treat all entries
        // alike.
        std::function<int64_t()> run;  // below 0: a failure answered
        bool has_status;
    };
    const GfxLineAttr attr{3, 1, 2, 0};
    const int16_t bg = 0;
    // Closed outline: the fifth point repeats the first. GFXKIT_POLY4 and GFXKIT_CLIPPOL get all
    // five points, GFXKIT_POLYFILL only the four distinct ones.
    const int32_t poly[10] = {10, 10, 200, 40, 150, 180, 20, 120, 10, 10};
    const int32_t x1 = 5, y1 = 5, x2 = 90, y2 = 60;
    // A bitmap header of 40 bytes with room for 256 colours of 4 bytes, and 16 rows of 16 one-byte
    // pixels. A row length divisible by 4 needs no padding. The header fields are little-endian
    // and their values fit the low byte, so setting single bytes in the zeroed buffer is enough.
    std::vector<uint8_t> info(40 + 1024, 0), rows(16 * 16, 7);
    info[0] = 40;
    info[4] = 16;
    info[8] = 16;
    info[12] = 1;
    info[14] = 8;
    // A picture of the screen, written before the walk.
    std::string bmp = path("S.BMP");
    // Must succeed before the walk, since the BMP_ZEIG and BMP_HLES entry reads this file.
    ASSERT_EQ(BMP_BSHR(int16_t{0}, bmp.data(), static_cast<int32_t>(bmp.size()), int16_t{0}, int16_t{0}, int16_t{32},
                       int16_t{16}),
              0);
    const Entry entries[] = {
        {"c_GFXKIT_LINE", [&] { return int64_t{c_GFXKIT_LINE(3, 4, 200, 77, &attr, &bg)}; }, true},
        {"GFXKIT_POLY4", [&] { return int64_t{GFXKIT_POLY4(int16_t{0}, poly, int16_t{5}, attr, bg)}; }, true},
        {"GFXKIT_POLYFILL", [&] { return int64_t{GFXKIT_POLYFILL(int16_t{0}, 0, 0, poly, int16_t{4}, attr, bg)}; },
         true},
        {"c_GFXKIT_RECT",
         [&] {
             c_GFXKIT_RECT(0, &x1, &y1, &x2, &y2, &attr, &bg);
             return int64_t{0};
         },
         false},
        {"c_GFXKIT_RECK",
         [] {
             c_GFXKIT_RECK(10, 10, 50, 30, 4, 0);
             return int64_t{0};
         },
         false},
        {"c_GFXKIT_TEXT",
         [] {
             c_GFXKIT_TEXT(2, 3, 0x0107, "Velkor", 6);
             return int64_t{0};
         },
         false},
        {"GFXKIT_ZEIG",
         [] {
             GFXKIT_ZEIG(40, 50);
             // Takes back what the first call drew, so the entries after it find no leftover mark.
             GFXKIT_ZEIG(-1, 0);
             return int64_t{0};
         },
         false},
        {"GFXKIT_CLIPPOL",
         [&] {
             const int16_t rc = GFXKIT_CLIPPOL(int16_t{1}, poly, 5);
             // Runs whether or not the region was accepted, because a clip left selected would cut
             // the drawing of later entries. The status reported is still that of GFXKIT_CLIPPOL.
             GFXKIT_CLIPSET(int16_t{0});
             return int64_t{rc};
         },
         true},
        {"c_GFXKIT_MAPLES, MAPSHR, FreeBitmap",
         [] {
             // Starts at 0, so a non-zero value after a failed call can only have come from that
             // call.
             velk::addr32_t map = 0;
             const int32_t rc = c_GFXKIT_MAPLES(0, 5, 5, 20, 10, &map);
             if (rc != 0) return map == 0 ? int64_t{rc} : int64_t{-9999};  // a refused map is none
             const int32_t shown = c_GFXKIT_MAPSHR(0, 40, 40, 20, 10, &map);
             // Freed even when showing it failed, otherwise such a step would leave a map behind.
             // A failure of the showing takes precedence in the result.
             const int16_t freed = FreeBitmap(map);
             return int64_t{shown < 0 ? shown : freed};
         },
         true},
        {"c_GFXKIT_MAPMOV", [] { return int64_t{c_GFXKIT_MAPMOV(0, 0, 0, 30, 30, 60, 60)}; }, true},
        {"c_GFXKIT_MAPSCREEN", [] { return int64_t{c_GFXKIT_MAPSCREEN()}; }, true},
        {"GFXKIT_RAST",
         [&] {
             return int64_t{
                 GFXKIT_RAST(int16_t{0}, 3, 10, 10, 16, 16, velk::to_addr(info.data()), velk::to_addr(rows.data()))};
         },
         true},
        {"GFXKIT_COLR", [] { return int64_t{GFXKIT_COLR(5, 5, 10, 10, 255, 0, 0)}; }, true},
        {"c_GFXKIT_PAL_RW",
         [] {
             int16_t rgbf[4] = {};
             // The second call gets the same entry 5 and the array as the first call left it, so
             // it runs only if the first did not fail.
             const int16_t rc = c_GFXKIT_PAL_RW(2, 5, rgbf);
             return int64_t{rc < 0 ? rc : c_GFXKIT_PAL_RW(1, 5, rgbf)};
         },
         true},
        {"BMP_ZEIG and BMP_HLES",
         [&] {
             const int16_t rc = BMP_ZEIG(int16_t{0}, bmp.data(), static_cast<int32_t>(bmp.size()), int16_t{0});
             if (rc < 0) return int64_t{rc};
             return int64_t{BMP_HLES(int16_t{0}, bmp.data(), static_cast<int32_t>(bmp.size()))};
         },
         true},
        {"c_GFXKIT_CONF", [] { return int64_t{c_GFXKIT_CONF(9) == 3 && c_GFXKIT_CONF(77) == -150 ? 0 : -1}; }, true},
        {"GFXKIT_INIFONT",
         [] {
             GFXKIT_INIFONT(int16_t{0});
             // Only this status counts, and ending with 1 leaves the font setting as SetUp made
             // it.
             return int64_t{GFXKIT_INIFONT(int16_t{1})};
         },
         true},
    };
    for (const Entry& e : entries) {
        SCOPED_TRACE(e.name);
        const int64_t calls =
            plat_test::allocation_walk([] { plat::clear_recorded_boxes(); }, e.run,
                                       [&](const plat_test::AllocStep& step, int64_t result) {
                                           // A routine of a library below (the configuration's) may be
                                           // answered by its own guard; none of the toolkit's may.
                                           if (step.guarded > 0) {
                                               EXPECT_FALSE(own(velk::guard_last_routine()))
                                                   << "the guard had to answer for " << velk::guard_last_routine();
                                           }
                                           // A refused step may fail or still complete, so only a
                                           // step without refusal must give a result of 0 or more.
                                           if (!step.refused && e.has_status) {
                                               EXPECT_GE(result, 0);
                                           }
                                           EXPECT_NE(result, -9999) << "a refused bitmap handed back a map";
                                       });
        (void)calls;
    }
}

// The main window made with memory refused at each step: a refusal is the
// mode's own failure status and leaves no window open; the routine answers
// it, not the guard.
TEST_F(GfxTest, MainWindowWithoutMemoryIsAFailureAndLeavesNoWindow) {
    // The configured size stays set once written, so the maximised case has to come first.
    for (const bool sized : {false, true}) {
        SCOPED_TRACE(sized ? "configured size" : "maximised");
        if (sized) {
            uint8_t rec[4] = {};
            // Width, then height, as 16-bit little-endian words: 640 is stored as 80 02, 480 as E0
            // 01 in hex.
            velk::put_le16(rec, 640);
            velk::put_le16(rec + 2, 480);
            ASSERT_EQ(CNFSHR(int16_t{1}, int16_t{1106}, rec, int16_t{4}), 0);
        }
        plat_test::allocation_walk([] { gfxkit::reset(); }, [] { return int64_t{c_GFXKIT_INITIALIZE(10, 0)}; },
                                   [](const plat_test::AllocStep& step, int64_t result) {
                                       if (step.guarded > 0) {
                                           EXPECT_FALSE(own(velk::guard_last_routine()))
                                               << "the guard had to answer for " << velk::guard_last_routine();
                                       }
                                       // Decided by the result, not by step.refused: an opening
                                       // that survives a refusal must leave a complete window too.
                                       if (result == 0) {
                                           EXPECT_TRUE(plat::display_is_open());
                                           // Mode 11 serves as a cross-check on the display state:
                                           // non-zero while the window is open, 0 after a failed
                                           // opening.
                                           EXPECT_NE(c_GFXKIT_INITIALIZE(11, 0), 0);
                                       } else {
                                           // Both ends of the range count, so -160 and -164 pass,
                                           // while another negative status such as -180 does not.
                                           EXPECT_TRUE(result >= -164 && result <= -160) << result;
                                           EXPECT_FALSE(plat::display_is_open());
                                           EXPECT_EQ(c_GFXKIT_INITIALIZE(11, 0), 0);
                                       }
                                   });
    }
}

}  // namespace gfxkit_alloc_walk_test
