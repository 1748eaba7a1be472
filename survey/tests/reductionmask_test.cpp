// The mask of the area-reduction settings, driven on the test screen.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "../../core/dialogs/tests/dialog_fixture.h"
#include "platform/files.h"
#include "screen/window.h"
#include "survey/settings.h"
#include "velk/help.h"
#include "velk/cnf.h"
#include "velk/le.h"

namespace {

using dialog_test::DialogTest;
using dialog_test::Seen;
using dialog_test::steps;

// Runs the area-reduction dialog with queued steps and then checks the returned status and the
// stored record. A step receives a snapshot of the screen and posts the keys or clicks that lead
// to the next one, so the whole queue has to be filled before EINS_MSK_FLR is called. The fixture
// works in the test directory with a fresh configuration file, so the minimum area starts at its
// default of 0.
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
    // Reads the record anew through EINS_MWR_LES and takes the double at byte 108, so input the
    // mask has not stored does not show here.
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

// The cast to uint8_t keeps characters above 127 from becoming negative codes.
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
    // Starts at 9, a value not expected back, so the check for 0 proves that the routine set it.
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

// OK whose store fails: the user is told, the mask stays with what was
// typed, and OK stores it once the file can be written; Esc then leaves
// the record as it was and the caller hears of the failed store. Windows
// and the help context are the caller's again afterwards.
TEST_F(ReductionMask, AStoreThatFailsIsToldAndTheMaskKeepsTheInput) {
    // Esc has to come first: it must leave the default 0, while the second pass stores 25. In the
    // other order the Esc pass would find 25 already stored and could not tell a kept record from
    // a wrongly written one.
    for (const bool again : {false, true}) {
        SCOPED_TRACE(again ? "OK again" : "Esc");
        const double before = minimum();
        const int16_t windows = screen::window_count();
        const int16_t help = HLF_INFO(int16_t{1});
        bool told = false, kept = false;
        steps().clear();
        steps().push_back([](const Seen&) { type("2"); });
        steps().push_back([](const Seen&) { type("5"); });
        steps().push_back([](const Seen& s) {
            // Armed only just before the click, so the fault cannot hit the reading of the record
            // when the mask opens.
            plat::io_fail_arm(1, plat::IoFault::kFail, "VELK7.PRD");
            DialogTest::click_label(s, row_of(s, "OK"), "OK");
        });
        steps().push_back([&told](const Seen& s) {
            told = row_of(s, "Die Parameter f") >= 0;
            DialogTest::post_key(plat::Key::kEnter);
        });
        steps().push_back([&kept, again](const Seen& s) {
            // Runs after Enter has closed the message; the mask must be back with the typed 2 and
            // 5 still standing as 25.
            const int r = row_of(s, "ab Fl");
            kept = r >= 0 && s.row(r).find("25") != std::string::npos;
            if (again)
                DialogTest::click_label(s, row_of(s, "OK"), "OK");
            else
                DialogTest::post_key(plat::Key::kEscape);
        });
        int16_t status = 9;
        EINS_MSK_FLR(int16_t{0}, int16_t{0}, int16_t{0}, int16_t{0}, status);
        const bool fired = plat::io_fail_fired();
        // Disarmed before the first ASSERT, which would leave the test at once and keep the fault
        // armed for later ones; the fired state is fetched before that.
        plat::io_fail_disarm();
        ASSERT_TRUE(fired);
        EXPECT_TRUE(told) << "the failed store was not shown";
        EXPECT_TRUE(kept) << "the mask did not keep the input";
        // A second OK that succeeds clears the earlier failure; Esc after the failed store reports
        // -3.
        EXPECT_EQ(status, again ? 0 : -3);
        EXPECT_EQ(minimum(), again ? 25.0 : before);
        EXPECT_EQ(screen::window_count(), windows);
        EXPECT_EQ(HLF_INFO(int16_t{1}), help);
    }
}

// The toolkit's "OK" and "Abbruch" come once: nothing is written outside
// the window, and a click on the title does not store what was typed.
TEST_F(ReductionMask, OneOkAndTheTitleIsNoButton) {
    int oks = 0;
    steps().push_back([](const Seen&) { type("7"); });
    steps().push_back([&](const Seen& s) {
        // The range from -1 to the height takes in one row above and one below the window, where a
        // stray second button would show.
        for (int r = -1; r <= s.height; ++r)
            for (size_t at = s.row(r).find(" OK "); at != std::string::npos; at = s.row(r).find(" OK ", at + 1)) ++oks;
        DialogTest::click_label(s, row_of(s, "reduktionen"), "reduktionen");
    });
    steps().push_back([](const Seen&) { DialogTest::post_key(plat::Key::kEscape); });
    int16_t status = 9;
    EINS_MSK_FLR(int16_t{0}, int16_t{0}, int16_t{0}, int16_t{0}, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(minimum(), 0.0);
    EXPECT_EQ(oks, 1);
    // The protocol has to be on disk before it is read back below.
    rt::flush(rt::kProtocolUnit);
    std::ifstream in(dir_ + "/protocol.txt", std::ios::binary);
    std::stringstream p;
    p << in.rdbuf();
    EXPECT_EQ(p.str().find("Text ausserhalb Fenster"), std::string::npos) << p.str();
}

}  // namespace
