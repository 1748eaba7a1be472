// Trench widths by EN 1610 and DIN 4124 and open channel profiles.
#include "kanal/trench.h"

#include <string>

#include "kanal_fixture.h"
#include "screen/window.h"

namespace {

using kanal_test::KanalScreen;
using KanalTrench = KanalScreen;

// Every row of the current text window.
std::string screen_text() {
    const WindowRecord& w = *screen::window_at(screen::window_count());
    std::string s;
    for (int16_t r = 0; r <= w.bottom - w.top - 2; ++r) s += screen::window_row(w.number, r) + "\n";
    return s;
}

TEST_F(KanalTrench, MinimumWidths) {
    struct Case {
        bool din;
        int16_t outside;
        float slope, width;
    };
    const Case cases[] = {
        {false, 300, 90, 0.80f}, {false, 300, 45, 0.70f}, {false, 200, 90, 0.60f}, {false, 1500, 70, 2.50f},
        {true, 600, 70, 1.30f},  {true, 600, 90, 1.30f},  {true, 600, 50, 1.00f},  {true, 1000, 90, 1.85f},
        {true, 1000, 70, 1.70f}, {true, 1500, 50, 2.50f},
    };
    for (const Case& c : cases) {
        MAS_SATZ r;
        MAS_INI(0, r);
        r.flags = c.din ? 2 : 0;
        r.outside = c.outside;
        r.slope = c.slope;
        EXPECT_NEAR(MINBREI(0, r), c.width, 1e-5) << (c.din ? "DIN " : "EN ") << c.outside << " at " << c.slope;
    }
}

TEST_F(KanalTrench, GivenWidthBelowTheMinimumIsWarnedAbout) {
    MAS_SATZ r;
    MAS_INI(0, r);
    r.flags = 1;
    r.outside = 300;
    r.left = 0.2f;
    r.right = 0.2f;
    EXPECT_NEAR(MINBREI(0, r), 0.70f, 1e-6);
    EXPECT_NE(screen_text().find("Mindestgrabenbreite: vorh. 0.70 m < 0.80 m lt. EN 1610"), std::string::npos)
        << screen_text();
    r.flags = 1 + 4;
    r.left = 0.1f;
    r.right = 0.1f;
    EXPECT_NEAR(MINBREI(0, r), 0.50f, 1e-6);
    EXPECT_EQ(screen_text().find("0.50 m"), std::string::npos) << "no warning with bit 2";
}

TEST_F(KanalTrench, OpenChannelProfiles) {
    EXPECT_FLOAT_EQ(PKZ_BREI(int16_t{1}, int16_t{42}, int16_t{1000}), 2.0f);
    EXPECT_NEAR(PKZ_BREI(int16_t{2}, int16_t{42}, int16_t{1000}), 45.0f, 1e-4);
    EXPECT_FLOAT_EQ(PKZ_WERT(int16_t{0}, int16_t{42}, int16_t{1000}), 4.0f);
    EXPECT_NEAR(PKZ_BREI(int16_t{2}, int16_t{47}, int16_t{1000}), 33.69f, 1e-2);
    EXPECT_FLOAT_EQ(PKZ_BREI(int16_t{1}, int16_t{44}, int16_t{1000}), 0.0f);
    EXPECT_FLOAT_EQ(PKZ_BREI(int16_t{1}, int16_t{39}, int16_t{1000}), 0.0f);
    EXPECT_FLOAT_EQ(PKZ_BREI(int16_t{4}, int16_t{3}, int16_t{800}), 0.8f);
}

}  // namespace
