// Terrain heights from the terrain line file of an axis.
#include "kanal/cover.h"

#include <filesystem>
#include <fstream>
#include <string>

#include "kanal_fixture.h"

namespace {

using kanal_test::seen;

class KanalCover : public kanal_test::KanalScreen {
  protected:
    void SetUp() override {
        KanalScreen::SetUp();
        old_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_);
    }
    void TearDown() override {
        std::filesystem::current_path(old_);
        KanalScreen::TearDown();
    }
    // Terrain line 1 of axis 7.
    static void terrain(const std::string& text) { std::ofstream("GEL00701.VLK", std::ios::binary) << text; }
    static int16_t at(double station, GEL_SATZ& r) {
        GEL_INI(int16_t{0}, r);
        r.axis = 7;
        r.file = 1;
        r.station = station;
        return OKD_GEL(int16_t{0}, r);
    }
    std::filesystem::path old_;
};

TEST_F(KanalCover, TerrainHeightAtAStation) {
    struct Case {
        const char* text;
        double station;
        int16_t result, line, kind;
        float height;
    } cases[] = {
        {"0.0 100.00\r\n50.0, 101.00\r\n", 25.0, 0, 2, 2, 100.5f},
        {"0.0 100.00\r\n50.0, 101.00\r\n", 50.0, 0, 2, 1, 101.0f},
        {"0.0 100.00\r\n50.0, 101.00\r\n", 60.0, -11, 0, 0, 0.0f},
        {"0.0 100.00\r\n50.0, 101.00\r\n", 0.00001, 0, 1, 1, 100.0f},  // four decimals
        {"* terrain\r\n*\r\n10.0 100.00\r\n50.0 101.00\r\n", 5.0, -11, 0, 0, 0.0f},
        {"* terrain\r\n*\r\n10.0 100.00\r\nx y\r\n50.0 101.00\r\n", 30.0, 0, 5, 2, 100.5f},
        {"", 1.0, -11, 0, 0, 0.0f},
    };
    for (const Case& c : cases) {
        terrain(c.text);
        GEL_SATZ r;
        EXPECT_EQ(at(c.station, r), c.result) << c.text << c.station;
        EXPECT_EQ(r.line, c.line) << c.station;
        EXPECT_EQ(r.kind, c.kind) << c.station;
        EXPECT_FLOAT_EQ(r.height, c.height) << c.station;
    }
    EXPECT_TRUE(seen().empty());
}

TEST_F(KanalCover, MissingTerrainFileIsAnError) {
    script("<Enter>");
    GEL_SATZ r;
    const int16_t result = at(1.0, r);
    EXPECT_LT(result, 0);
    EXPECT_NE(result, -11);
    EXPECT_EQ(r.kind, 0);
    EXPECT_EQ(seen().size(), 1u) << "the failure is reported";
}

}  // namespace
