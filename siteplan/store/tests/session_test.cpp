// The start and end of a site-plan session: the redraw decision, the start
// layer, the protocol line, the record files closed or kept, and the
// optional triangle module.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "block/stb.h"
#include "screen/textout.h"
#include "sitelib/drawlayer.h"
#include "sitelib/layers.h"
#include "sitelib/session.h"
#include "store_fixture.h"
#include "velk/exec.h"
#include "runtime/fmtio.h"
#include "sitelib/settings.h"

using namespace store_test;

namespace {

class Session : public StoreTest {
  protected:
    void SetUp() override {
        StoreTest::SetUp();
        sitelib::drawn().clear();
        _EXECPROC(&block_);
    }
    void TearDown() override {
        velk::exec::exec_reset();
        sitelib::drawn().clear();
        StoreTest::TearDown();
    }
    void started_by(uint16_t previous_action, uint16_t call_param) {
        block_.prev_action = previous_action;
        block_.call_param = call_param;
    }
    static void add(int16_t number, const std::string& name) {
        int16_t n = 0;
        const int16_t h = SHIDAT(int16_t{1}, n);
        ASSERT_GT(h, 0);
        sitelib::LayerRecord r{};
        r.number = number;
        std::memset(r.name, ' ', sizeof r.name);
        std::memcpy(r.name, name.data(), name.size());
        std::memset(r.long_name, ' ', sizeof r.long_name);
        r.plot = 1;
        r.flags = 3;
        r.sequence = 1;
        uint8_t raw[sitelib::kLayerRecordSize];
        sitelib::pack_layer(r, raw);
        ASSERT_GT(STB_SHR(h, int16_t{0}, velk::to_addr(raw)), 0);
    }
    static int16_t active() {
        int16_t v = -1;
        LAG_ISCHI(int16_t{1}, v);
        return v;
    }
    velk::exec::ExecBlock block_{};
};

TEST_F(Session, StartAndEnd) {
    add(3, "DREI");
    LAG_EINST(int16_t{1});
    ASSERT_EQ(SETASH(int16_t{3}), 0);
    ASSERT_EQ(LAG_EINST(int16_t{2}), 0);  // the active layer is a setting
    started_by(velk::exec::kActGoto, 32);
    EXPECT_EQ(LAGINI(int16_t{2}, int16_t{0}), 0);
    EXPECT_EQ(boxes(), 0);  // the text table has the library's date
    int16_t flag = 0;
    LAGISTA(int16_t{0}, flag);
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(active(), 0);  // saved for the end
    LAGEND(int16_t{0});
    LAGISTA(int16_t{0}, flag);
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(active(), 3);
    rt::flush(rt::kProtocolUnit);
    EXPECT_NE(bytes("protocol.txt").find(" SITELIB7.LIB Version: 7.500"), std::string::npos) << bytes("protocol.txt");
}

// A return into the session (flag 1) from a program that asked to keep its
// files (call parameter bit 16): no redraw, the stored layer highlighted.
TEST_F(Session, AReturnRedrawsOnlyTheStoredLayer) {
    add(3, "DREI");
    LAG_EINST(int16_t{1});
    ASSERT_EQ(SETASH(int16_t{3}), 0);
    ASSERT_EQ(LAG_EINST(int16_t{2}), 0);
    started_by(velk::exec::kActReturn, 16);
    EXPECT_EQ(LAGINI(int16_t{1}, int16_t{0}), 1);
    EXPECT_EQ(active(), 3);
    EXPECT_EQ(sitelib::drawn(), (std::vector<std::string>{"POLALL 2 3"}));
    EXPECT_EQ(sitelib::start_layer(), 0);  // not remembered with flag 1
    LAGEND(int16_t{2});
}

// The start layer is remembered at the first start only, and an end that
// finds no active layer makes it active again.
TEST_F(Session, TheStartLayerIsRememberedOnce) {
    add(3, "DREI");
    add(4, "VIER");
    LAG_EINST(int16_t{1});
    ASSERT_EQ(SETASH(int16_t{3}), 0);
    ASSERT_EQ(LAG_EINST(int16_t{2}), 0);
    started_by(velk::exec::kActGoto, 0);
    EXPECT_EQ(LAGINI(int16_t{2}, int16_t{0}), 0);
    EXPECT_EQ(sitelib::start_layer(), 3);
    LAGEND(int16_t{0});
    EXPECT_EQ(active(), 3);

    int16_t status = 0;
    ASHSET(int16_t{0}, int16_t{0}, status);
    ASSERT_EQ(LAG_EINST(int16_t{2}), 0);
    EXPECT_EQ(LAGINI(int16_t{2}, int16_t{0}), 0);
    EXPECT_EQ(sitelib::start_layer(), 3);
    LAGEND(int16_t{0});
    EXPECT_EQ(active(), 3);
}

// The end closes every open file and removes those left without records;
// a program that keeps its files (bit 16) leaves those in block memory open.
TEST_F(Session, TheEndClosesOrKeepsTheFiles) {
    struct Case {
        uint16_t call_param;
        bool kept;
    };
    make_file("LSD00603.MD7", 7500, 1);
    for (const Case c : {Case{0, false}, Case{16, true}}) {
        started_by(velk::exec::kActGoto, c.call_param);
        EXPECT_GE(LAGINI(int16_t{2}, int16_t{0}), 0);
        const int16_t file = open(int16_t{1}, int16_t{4}, int16_t{3});  // new, in block memory
        ASSERT_GT(file, 0);
        ASSERT_GT(open(int16_t{256 + 2}, int16_t{6}, int16_t{3}), 0);  // direct access
        LAGEND(int16_t{0});
        int16_t l = 3;
        EXPECT_EQ(MDVERW(int16_t{10}, int16_t{4}, l, uint8_t{0}) > 0, c.kept) << c.call_param;
        if (!c.kept) {
            EXPECT_FALSE(std::filesystem::exists("LSD00403.MD7"));
        }
        EXPECT_EQ(MDVERW(int16_t{10}, int16_t{6}, l, uint8_t{0}), 0) << c.call_param;
        EXPECT_TRUE(std::filesystem::exists("LSD00603.MD7")) << c.call_param;
        if (c.kept) MDVZU(int16_t{1}, file);
    }
}

// Without the triangle module the height lookup beeps and fails; its start
// and end answer 0.
TEST_F(Session, WithoutTheTriangleModule) {
    DRE_DLL_BIND(int16_t{0});
    const int32_t beeps = screen::beep_count();
    int16_t mode = 0;
    double x = 1, y = 2, height = 0;
    int32_t triangle = 0;
    EXPECT_EQ(DRE_DRHO_CALL(mode, x, y, height, triangle), -1);
    EXPECT_EQ(screen::beep_count(), beeps + 1);
    EXPECT_EQ(DRE_HLINI_CALL(mode), 0);
    EXPECT_EQ(DRE_HLEND_CALL(mode), 0);
}

}  // namespace
