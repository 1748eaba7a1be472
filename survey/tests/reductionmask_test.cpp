// The mask of the area-reduction settings, driven on the test screen.
#include <cstring>
#include <filesystem>
#include <string>

#include "../../core/dialogs/tests/dialog_fixture.h"
#include "survey/settings.h"
#include "velk/cnf.h"
#include "velk/le.h"

namespace {

using dialog_test::DialogTest;
using dialog_test::Seen;
using dialog_test::steps;

class ReductionMask : public DialogTest {
  protected:
    void SetUp() override {
        DialogTest::SetUp();
        old_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_);
        CNF_RESET();
        ASSERT_EQ(CNFNEU(int16_t{2}), 0);
    }
    void TearDown() override {
        CNF_RESET();
        std::filesystem::current_path(old_);
        DialogTest::TearDown();
    }
    static double minimum() {
        uint8_t r[132];
        int16_t st = 0;
        EINS_MWR_LES(r, st);
        double v = 0;
        std::memcpy(&v, r + 108, 8);
        return v;
    }
    std::filesystem::path old_;
};

int row_of(const Seen& s, const std::string& label) {
    for (int r = 0; r < s.height; ++r)
        if (s.row(r).find(label) != std::string::npos) return r;
    return -1;
}

void type(const char* text) {
    for (const char* c = text; *c != '\0'; ++c) DialogTest::post_key(plat::Key::kNone, static_cast<uint8_t>(*c));
}

TEST_F(ReductionMask, OkStoresTheMinimumAreaEscLeavesTheRecord) {
    steps().push_back([](const Seen& s) {
        EXPECT_GE(row_of(s, "wegen Legalmeter"), 0);
        type("1");
    });
    steps().push_back([](const Seen&) { type("5"); });
    steps().push_back([](const Seen&) { type("0"); });
    steps().push_back([](const Seen& s) { DialogTest::click_label(s, row_of(s, "OK"), "OK"); });
    int16_t status = 9;
    EINS_MSK_FLR(int16_t{0}, int16_t{0}, int16_t{0}, int16_t{0}, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(minimum(), 150.0);

    steps().clear();
    steps().push_back([](const Seen&) { type("7"); });
    steps().push_back([](const Seen&) { DialogTest::post_key(plat::Key::kEscape); });
    EINS_MSK_FLR(int16_t{0}, int16_t{0}, int16_t{0}, int16_t{0}, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(minimum(), 150.0);
}

}  // namespace
