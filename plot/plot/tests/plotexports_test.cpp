// The polyline of _PLOT's scan-line engine called through its exported
// symbol with the system's argument forms: it writes moves and draws into
// the current object, and mode 2 skips the segments beyond one side of the
// clip window.
#include <string>

#include "platform/loader.h"
#include "plotjob_fixture.h"

namespace {

using namespace plot_test;

using VektorZug = void (*)(const float& x, const float& y, const int16_t& mode);

class PlotExports : public PlotJobFixture {
  protected:
    void SetUp() override {
        PlotJobFixture::SetUp();
        start("Z");
    }
};

TEST_F(PlotExports, PolylineWritesMovesAndDraws) {
    const plat::LibHandle lib = plat::lib_find_loaded(std::string(VELK_BIN_DIR) + "/_PLOT.DLL");
    ASSERT_NE(lib, nullptr);
    const auto zug = reinterpret_cast<VektorZug>(plat::lib_routine(lib, "VEKTOR_ZUG"));
    ASSERT_NE(zug, nullptr);
    float x1 = 0, y1 = 0, x2 = 100, y2 = 100;
    PAUSNI(int16_t{0}, x1, y1, x2, y2);
    const int16_t start = 0, draw = 1, clipped = 2;
    zug(10.0f, 10.0f, start);
    zug(50.0f, 10.0f, draw);
    zug(150.0f, 10.0f, clipped);  // leaves the window: drawn to its edge
    zug(150.0f, 50.0f, clipped);  // wholly right of the window: skipped
    zug(50.0f, 50.0f, clipped);   // back in: from the edge again
    struct Want {
        uint8_t type;
        float x, y;
    };
    const Want want[] = {
        {0x10, 10, 10}, {0x11, 50, 10}, {0x11, 100, 10}, {0x10, 100, 50}, {0x11, 50, 50},
    };
    const std::vector<Bytes> recs = records();
    ASSERT_EQ(recs.size(), sizeof want / sizeof want[0]);
    for (size_t i = 0; i < recs.size(); ++i) {
        EXPECT_EQ(recs[i][0], want[i].type) << i;
        EXPECT_FLOAT_EQ(real_at(recs[i], 3), want[i].x) << i;
        EXPECT_FLOAT_EQ(real_at(recs[i], 7), want[i].y) << i;
    }
}

}  // namespace
