// The start and end of a site-plan session: the redraw decision, the start
// layer, the protocol line, the record files closed or kept, and the
// optional triangle module.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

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

}  // namespace
