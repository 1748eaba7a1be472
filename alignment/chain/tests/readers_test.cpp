// Cross-fall, width and superelevation files read through their reader
// objects, and the sharing of those objects between openers.
#include <cmath>
#include <memory>

#include "../../../core/dialogs/tests/mask_fixture.h"
#include "chain_fixture.h"
#include "filesys/fileio.h"
#include "platform/files.h"
#include "screen/registry.h"
#include "screen/textout.h"
#include "velk/texts.h"

namespace {

using chain::QueElement;
using chain_test::ChainTest;
using chain_test::said;
using chain_test::said_at;
using chain_test::said_last;

class CrossFall : public ChainTest {
  protected:
    int16_t open(const std::vector<std::string>& lines) {
        write("QUE00401.VLK", lines);
        const int16_t h = QUE_AUF(int16_t{0}, int16_t{4}, int16_t{1});
        EXPECT_GT(h, 0);
        return h;
    }
    int16_t at(int16_t h, double x, QueElement& e, int16_t mode = 0, int16_t convert = 0) {
        e = QueElement{};
        e.station = x;
        return QUE_KLPKT(mode, convert, h, &e);
    }
};

TEST_F(CrossFall, RampsFollowTheirShapeBetweenStatements) {
    const int16_t h = open({"* cross-fall", "Q 0 2.5 B", "Q 100 -2.5"});
    QueElement e{};
    EXPECT_EQ(at(h, 50, e), 0);
    EXPECT_NEAR(double{e.value}, 0.0, 1e-12);
    EXPECT_EQ(e.kind, 3);
    EXPECT_EQ(at(h, 25, e), 0);
    EXPECT_NEAR(double{e.value}, 2.5 - 5 * (3 * 0.0625 - 2 * 0.015625), 1e-12);
    EXPECT_EQ(at(h, -10, e), 1);
    EXPECT_EQ(double{e.value}, 2.5);
    EXPECT_EQ(at(h, 150, e), 2);
    EXPECT_EQ(double{e.value}, -2.5);
    EXPECT_EQ(at(h, 10, e), 0);  // back again: positioned from the start
    EXPECT_NEAR(double{e.value}, 2.5 - 5 * (3 * 0.01 - 2 * 0.001), 1e-12);
}

TEST_F(CrossFall, AGivenWindowIsEvaluatedWithoutFile) {
    QueElement w[3] = {{0, 2.5, 3, 1, 0}, {100, -2.5, 1, 1, 0}, {200, -2.5, 1, 1, 0}};
    QueElement e{};
    e.station = 50;
    EXPECT_EQ(QUE_KLP_3HP(int16_t{0}, w, &e), 0);
    EXPECT_NEAR(double{e.value}, 0.0, 1e-12);  // between E0 and E1: their cubic ramp
    QueElement v[3] = {{-100, 0, 1, 1, 0}, {0, 2.5, 3, 1, 0}, {100, -2.5, 1, 1, 0}};
    e.station = 25;
    EXPECT_EQ(QUE_KLP_3HP(int16_t{0}, v, &e), 0);
    EXPECT_NEAR(double{e.value}, 1.71875, 1e-12);
    e.station = 150;
    EXPECT_EQ(QUE_KLP_3HP(int16_t{0}, v, &e), 2);
    EXPECT_EQ(double{e.value}, -2.5);
}

TEST_F(CrossFall, TheTwistIsTheRateOfTheRamp) {
    const int16_t h = open({"Q 0 2", "Q 100 4 B", "Q 200 6"});
    int16_t kind = 0;
    double twist = 0;
    EXPECT_EQ(QUE_FAVERW(int16_t{0}, int16_t{1}, h, 30.0, kind, twist), 0);
    EXPECT_EQ(kind, 1);
    EXPECT_NEAR(twist, 0.02, 1e-12);
    EXPECT_EQ(QUE_FAVERW(int16_t{0}, int16_t{1}, h, 150.0, kind, twist), 0);
    EXPECT_EQ(kind, 3);
    EXPECT_NEAR(twist, 6 * 2.0 * 50 / 10000 * 0.5, 1e-12);
}

TEST_F(CrossFall, DegreesAndPercentMeetInDegrees) {
    const int16_t h = open({"QG 0 -2", "Q 100 0"});
    QueElement e{};
    EXPECT_EQ(at(h, 50, e), 0);
    EXPECT_EQ(e.unit, 2);
    EXPECT_EQ(e.flag, 1);
    EXPECT_NEAR(double{e.value}, -1, 1e-12);
    double pct = 0;
    EXPECT_EQ(UMR_NEIG(int16_t{0}, 45.0, pct), 0);
    EXPECT_NEAR(pct, -100, 1e-9);
    EXPECT_EQ(UMR_NEIG(int16_t{1}, -100.0, pct), 0);
    EXPECT_NEAR(pct, 45, 1e-12);
    EXPECT_EQ(UMR_NEIG(int16_t{0}, 90.0, pct), -1);
    EXPECT_EQ(UMR_NEIG(int16_t{2}, 1.0, pct), -2);
}

TEST_F(CrossFall, OpenersShareOneObjectUntilTheLastCloses) {
    const int16_t h = open({"Q 0 2", "Q 100 2"});
    EXPECT_EQ(QUE_AUF(int16_t{0}, int16_t{4}, int16_t{1}), h);
    EXPECT_EQ(QUE_HAND(int16_t{0}, int16_t{4}, int16_t{1}), h);
    EXPECT_EQ(QUE_ZU(int16_t{0}, h), 1);
    QueElement e{};
    EXPECT_EQ(at(h, 50, e), 0);  // still open for the other
    EXPECT_EQ(QUE_ZU(int16_t{0}, h), 0);
    EXPECT_EQ(QUE_HAND(int16_t{0}, int16_t{4}, int16_t{1}), 0);
    EXPECT_LT(QUE_AUF(int16_t{1}, int16_t{4}, int16_t{7}), 0);
    ASSERT_FALSE(said().empty());
    EXPECT_EQ(said_last().text, "Fehler beim Öffnen der Querneigungsdatei QUE00407.VLK!");
}

TEST_F(CrossFall, ABadMarkNamesItsLine) {
    const int16_t h = open({"Q 0 2", "* note", "X 50 1", "Q 100 3"});
    QueElement e{};
    EXPECT_EQ(at(h, 80, e), -98);
    ASSERT_EQ(said().size(), 1u);
    EXPECT_EQ(said_at(0).number, 8825);
    EXPECT_EQ(said_at(0).text, "Ungültige Kennung in Zeile 3 der Querneigungsdatei QUE00401.VLK!");
}

// Marks and ramp codes are taken as listed only: no lower case, and no
// "L" (no code at all is linear).
TEST_F(CrossFall, UnlistedMarksAndRampCodesAreNamed) {
    struct Case {
        const char* line;
        int16_t result, text;
    } cases[] = {{"Q 0 2.5 L", -99, 8827},
                 {"Q 0 2.5 sg", -99, 8827},
                 {"Q 0 2.5 b", -99, 8827},
                 {"q 0 2.5", -98, 8825},
                 {"qg 0 2.5", -98, 8825}};
    for (const Case& c : cases) {
        said().clear();
        const int16_t h = open({c.line, "Q 100 -2.5"});
        QueElement e{};
        EXPECT_EQ(at(h, 50, e), c.result) << c.line;
        ASSERT_EQ(said().size(), 1u) << c.line;
        EXPECT_EQ(said_at(0).number, c.text) << c.line;
        EXPECT_NE(said_at(0).text.find("in Zeile 1 der Querneigungsdatei QUE00401.VLK!"), std::string::npos)
            << said_at(0).text;
        EXPECT_EQ(QUE_ZU(int16_t{0}, h), 0);
    }
}

// The readers' messages as the user sees them: in the error box.
class CrossFallOnScreen : public mask_test::MaskTest {
  protected:
    void SetUp() override {
        MaskTest::SetUp();
        old_cwd_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_);
        filesys::reset_state();
        chain::reset();
        chain::set_message_sink(nullptr);
    }
    void TearDown() override {
        chain::reset();
        filesys::reset_state();
        plat::files_reset();
        std::filesystem::current_path(old_cwd_);
        MaskTest::TearDown();
    }
    std::filesystem::path old_cwd_;
};

TEST_F(CrossFallOnScreen, ABadRampCodeIsShownWithItsLineAndFile) {
    std::ofstream("QUE00401.VLK", std::ios::binary) << "Q 0 2.5 L\r\nQ 100 -2.5\r\n";
    const int16_t h = QUE_AUF(int16_t{0}, int16_t{4}, int16_t{1});
    ASSERT_GT(h, 0);
    mask_test::seen().clear();
    script("<Enter>");
    QueElement e{};
    e.station = 50;
    EXPECT_EQ(QUE_KLPKT(int16_t{0}, int16_t{0}, h, &e), -99);
    std::string shown;
    for (const mask_test::Seen& box : mask_test::seen())
        for (const std::string& row : box.rows) shown += row + "|";
    EXPECT_NE(shown.find("Ung\x81ltiger Rampentyp in Zeile 1 der Querneigungsdatei QUE00401.VLK!"), std::string::npos)
        << shown;
    EXPECT_EQ(QUE_ZU(int16_t{0}, h), 0);
}

TEST_F(CrossFall, TheLegacyInterfaceStepsAndEvaluatesIncrementally) {
    write("QUE00401.VLK", {"Q 0 2", "Q 100 4", "Q 200 4"});
    int16_t st = 0;
    QUEAUF(int16_t{0}, int16_t{4}, int16_t{1}, st);
    ASSERT_EQ(st, 0);
    double x = 50;
    float v = 0;
    QUER(int16_t{10}, x, v, st);
    EXPECT_EQ(st, 0);
    EXPECT_FLOAT_EQ(v, 3);
    x = 60;
    QUER(int16_t{10}, x, v, st);
    EXPECT_FLOAT_EQ(v, 3.2f);
    x = 150;  // beyond the pair: said, then positioned afresh
    QUER(int16_t{10}, x, v, st);
    EXPECT_EQ(st, -1);
    EXPECT_FLOAT_EQ(v, 4);
    QUER(int16_t{10}, x, v, st);
    EXPECT_EQ(st, 0);
    EXPECT_FLOAT_EQ(v, 4);
    x = 0;
    QUER(int16_t{1}, x, v, st);
    EXPECT_EQ(st, 0);
    QUER(int16_t{2}, x, v, st);
    EXPECT_EQ(x, 100);
    EXPECT_FLOAT_EQ(v, 4);
    QUEZU();
    st = 77;
    QUER(int16_t{0}, x, v, st);
    EXPECT_EQ(st, 77);  // nothing held
}

// Stepping between two incremental evaluations: the next one is evaluated
// afresh, not answered from the emptied window.
TEST_F(CrossFall, AnEvaluationAfterSteppingIsEvaluated) {
    write("QUE00401.VLK", {"Q 0 2", "Q 100 4", "Q 200 4"});
    int16_t st = 0;
    QUEAUF(int16_t{0}, int16_t{4}, int16_t{1}, st);
    ASSERT_EQ(st, 0);
    double x = 50;
    float v = 0;
    QUER(int16_t{10}, x, v, st);
    EXPECT_EQ(st, 0);
    QUER(int16_t{2}, x, v, st);
    EXPECT_EQ(st, 0);
    x = 60;
    QUER(int16_t{10}, x, v, st);
    EXPECT_EQ(st, 0);
    EXPECT_EQ(x, 60);
    EXPECT_FLOAT_EQ(v, 3.2f);
    QUEZU();
}

// A line that cannot be read is no end of the file: the cross-fall
// evaluation (as the sewer library asks it) fails instead of answering the
// last statement before it as the value behind the end, and the next call
// reads the file again.
TEST_F(CrossFall, ALineThatCannotBeReadIsNoEndOfTheFile) {
    write("QUE00401.VLK", {"Q 0 2", "Q 100 4", "Q 200 6", "Q 300 10"});
    int16_t st = 0;
    QUEAUF(int16_t{0}, int16_t{4}, int16_t{1}, st);
    ASSERT_EQ(st, 0);
    double x = 250;
    float v = -1;
    plat::io_fail_arm(3, plat::IoFault::kRead, "QUE00401.VLK");  // the statement at 200
    QUER(int16_t{0}, x, v, st);
    EXPECT_TRUE(plat::io_fail_fired());
    plat::io_fail_disarm();
    EXPECT_EQ(st, 9);
    EXPECT_EQ(v, -1.0f) << "no value of a statement before the failing line";
    QUER(int16_t{0}, x, v, st);
    EXPECT_EQ(st, 0);
    EXPECT_FLOAT_EQ(v, 8);
    QUEZU();
}

class Widths : public ChainTest {
  protected:
    int16_t open(const std::vector<std::string>& lines) {
        write("BRT00501.VLK", lines);
        const int16_t h = BRT_AUF(int16_t{0}, int16_t{5}, int16_t{1});
        EXPECT_GT(h, 0);
        return h;
    }
    int16_t at(int16_t h, double x, int16_t mode = 0) {
        station = x;
        return BRT_KLPKT(mode, h, station, width, code);
    }
    double station = 0, width = 0;
    int16_t code = 0;
};

TEST_F(Widths, LinearAndParabolicChanges) {
    int16_t h = open({"B 0 3.5", "B 100 5.5"});
    struct {
        double x;
        int16_t r;
        double w;
    } linear[] = {{50, 0, 4.5}, {-5, 1, 3.5}, {120, 2, 5.5}, {25, 0, 4.0}};
    for (const auto& k : linear) {
        EXPECT_EQ(at(h, k.x), k.r) << k.x;
        EXPECT_DOUBLE_EQ(width, k.w) << k.x;
    }
    EXPECT_EQ(BRT_ZU(int16_t{0}, h), 0);
    h = open({"B 0 3.0", "V 40 4.0", "VS 100 4.0", "VS 129 5.0"});
    EXPECT_EQ(at(h, 10), 0);
    EXPECT_DOUBLE_EQ(width, 3.125);
    EXPECT_EQ(at(h, 30), 0);
    EXPECT_DOUBLE_EQ(width, 3.875);
    EXPECT_EQ(at(h, 114.5), 0);  // a VS section shorter than 30 is linear
    EXPECT_DOUBLE_EQ(width, 4.5);
}

TEST_F(Widths, StatementsAreReportedOneByOneUpToTheStation) {
    const int16_t h = open({"B 0 3", "B 10 4", "B 20 6"});
    EXPECT_EQ(at(h, 15, 1), 9);
    EXPECT_EQ(station, 0);
    EXPECT_EQ(code, 1001);
    EXPECT_EQ(at(h, 15, 1), 9);
    EXPECT_EQ(station, 10);
    EXPECT_EQ(at(h, 15, 1), 0);
    EXPECT_DOUBLE_EQ(width, 5);
}

// A line that cannot be read fails the evaluation with the last width, not
// as the end of the file with the statement before it; it is not fatal: the
// next call reads the line again.
TEST_F(Widths, ALineThatCannotBeReadIsNoEndOfTheFile) {
    const int16_t h = open({"B 0 3", "B 100 5", "B 200 9"});
    EXPECT_EQ(at(h, 50), 0);
    EXPECT_DOUBLE_EQ(width, 4);
    plat::io_fail_arm(1, plat::IoFault::kRead, "BRT00501.VLK");  // the statement at 200
    EXPECT_EQ(at(h, 150), -9);
    EXPECT_TRUE(plat::io_fail_fired());
    plat::io_fail_disarm();
    EXPECT_DOUBLE_EQ(width, 4) << "the last width";
    EXPECT_TRUE(said().empty());
    EXPECT_EQ(at(h, 150), 0);
    EXPECT_DOUBLE_EQ(width, 7);
    EXPECT_EQ(BRT_ZU(int16_t{0}, h), 0);
}

// After the statement error every evaluation answers -9 with the width it
// gave last (3.5 at station 5), also through the legacy entry.
TEST_F(Widths, AMissingWidthStopsTheFileForGood) {
    const int16_t h = open({"B 0 3", "B 10 4", "B 20", "B 30 6"});
    EXPECT_EQ(at(h, 5), 0);
    EXPECT_DOUBLE_EQ(width, 3.5);
    const int32_t beeps = screen::beep_count();
    EXPECT_EQ(at(h, 15), -9);
    EXPECT_DOUBLE_EQ(width, 3.5);
    EXPECT_EQ(screen::beep_count(), beeps + 1) << "the box is followed by a beep";
    ASSERT_EQ(said().size(), 1u);
    EXPECT_EQ(said_at(0).text, "Fehlende Breitenangabe in Zeile 3 der Breitedatei BRT00501.VLK!");
    EXPECT_EQ(at(h, 5), -9);
    EXPECT_DOUBLE_EQ(width, 3.5);
    EXPECT_EQ(BRT_ZU(int16_t{0}, h), 0);

    write("BRT00502.VLK", {"B 0 3", "B 100 5", "B 200"});
    int16_t st = 0;
    BRTAUF(int16_t{0}, int16_t{5}, int16_t{2}, st);
    ASSERT_EQ(st, 0);
    struct {
        double x;
        int16_t status;
    } calls[] = {{50, 0}, {150, 9}, {10, 9}};
    for (const auto& c : calls) {
        double x = c.x;
        float w = 0;
        BREITE(int16_t{0}, x, w, st);
        EXPECT_EQ(st, c.status) << c.x;
        EXPECT_FLOAT_EQ(w, 4.0f) << c.x;
    }
    BRTZU();
}

TEST_F(Widths, TheTextVersionIsCheckedOncePerRun) {
    // A text table older than the library.
    const int16_t push = 1, n = 8800;
    char old[8] = {'0', '1', '.', '0', '1', '.', '9', '0'};
    PTS_TEXT(push, n, old, sizeof old, int16_t{8});
    write("BRT00501.VLK", {"B 0 3"});
    write("BRT00502.VLK", {"B 0 3"});
    const int16_t a = BRT_AUF(int16_t{0}, int16_t{5}, int16_t{1});
    const int16_t b = BRT_AUF(int16_t{0}, int16_t{5}, int16_t{2});
    EXPECT_GT(a, 0);
    EXPECT_GT(b, 0);
    EXPECT_NE(a, b);
    PTS_TEXT(int16_t{2}, n, old, sizeof old, int16_t{8});
    ASSERT_EQ(said().size(), 1u);
    EXPECT_EQ(said_at(0).text, "Textdatei _CHAIN.PTX zu alt!");
}

// A caller's file named in a state block (message 100) passes to the width
// object: the object reads it from the block's position on, closes the file
// it had, and closes the caller's at its last release. A handle that another
// object holds or that is not open is refused and changes nothing.
TEST_F(Widths, AStateBlockHandsTheObjectTheCallersFile) {
    const int16_t h = open({"B 0 3", "B 100 5"});
    write("OTHER.VLK", {"* skipped by the position", "B 0 10", "B 100 20"});
    char other[] = "OTHER.VLK";
    const int16_t f = C_OPEN(other, sizeof other, int16_t{0});
    ASSERT_GT(f, 0);
    chain::BrtState s{};
    s.refs = 1;
    s.next_line = 27;  // behind the comment line
    s.line = 1;
    s.axis1 = 5;
    s.file = f;
    s.requested = s.prev_station = s.station = s.approx = s.last_eval = -1e20;
    s.sign = 1;
    ASSERT_EQ(POZ_CALL(int16_t{100}, h, &s, nullptr), 0);
    EXPECT_EQ(at(h, 50), 0);
    EXPECT_DOUBLE_EQ(width, 15);
    char mine[] = "BRT00501.VLK";
    EXPECT_EQ(C_UNLINK(mine, sizeof mine - 1), 0);    // the object's own file was closed
    EXPECT_NE(C_UNLINK(other, sizeof other - 1), 0);  // the caller's is held

    write("BRT00502.VLK", {"B 0 7", "B 100 9"});
    const int16_t h2 = BRT_AUF(int16_t{0}, int16_t{5}, int16_t{2});
    ASSERT_GT(h2, 0);
    EXPECT_EQ(POZ_CALL(int16_t{100}, h2, &s, nullptr), -1);  // held by the first object
    s.file = 999;
    EXPECT_EQ(POZ_CALL(int16_t{100}, h2, &s, nullptr), -1);  // not open
    EXPECT_EQ(at(h2, 50), 0);
    EXPECT_DOUBLE_EQ(width, 8);

    EXPECT_EQ(BRT_ZU(int16_t{0}, h), 0);
    EXPECT_EQ(C_UNLINK(other, sizeof other - 1), 0);  // closed with the object
    EXPECT_EQ(BRT_ZU(int16_t{0}, h2), 0);
}

// Cross-fall and superelevation objects take a caller's window and file as well.
TEST_F(CrossFall, AStateBlockHandsTheObjectTheCallersFile) {
    const int16_t h = open({"Q 0 2", "Q 100 2"});
    write("OTHER.VLK", {"Q 0 1", "Q 100 5"});
    char other[] = "OTHER.VLK";
    const int16_t f = C_OPEN(other, sizeof other, int16_t{0});
    ASSERT_GT(f, 0);
    chain::QueState s{};
    for (QueElement& e : s.e) e.station = 1.7976931348623151e308;
    s.file = f;
    s.refs = 1;
    ASSERT_EQ(POZ_CALL(int16_t{100}, h, &s, nullptr), 0);
    QueElement e{};
    EXPECT_EQ(at(h, 50, e), 0);
    EXPECT_DOUBLE_EQ(e.value, 3);
    EXPECT_EQ(QUE_ZU(int16_t{0}, h), 0);
    EXPECT_EQ(C_UNLINK(other, sizeof other - 1), 0);
    char mine[] = "QUE00401.VLK";
    EXPECT_EQ(C_UNLINK(mine, sizeof mine - 1), 0);
}

class Superelevation : public ChainTest {
  protected:
    int16_t open(const std::vector<std::string>& lines) {
        write("UEB00601.VLK", lines);
        const int16_t h = UEB_AUF(int16_t{0}, int16_t{6}, int16_t{1});
        EXPECT_GT(h, 0);
        return h;
    }
    int16_t at(int16_t h, double x) { return UEB_KLPKT(h, int16_t{0}, x, v1, v2, kind, speed, deficiency); }
    float v1 = 0, v2 = 0, deficiency = 0;
    int16_t kind = 0, speed = 0;
};

TEST_F(Superelevation, RampsMoveBothValuesAndABlankCodeHolds) {
    int16_t h = open({"U 0 0 0 L 80", "U 100 120 60"});
    EXPECT_EQ(at(h, 25), 0);
    EXPECT_FLOAT_EQ(v1, 30);
    EXPECT_FLOAT_EQ(v2, 15);
    EXPECT_EQ(kind, 1);
    EXPECT_EQ(speed, 80);
    EXPECT_EQ(deficiency, 0);
    EXPECT_EQ(at(h, -5), 0);  // before the first: its values
    EXPECT_FLOAT_EQ(v1, 0);
    EXPECT_EQ(UEB_ZU(h), 0);
    h = open({"U 0 0 0", "U 100 120 60"});
    EXPECT_EQ(at(h, 25), 0);
    EXPECT_FLOAT_EQ(v1, 0);
    EXPECT_FLOAT_EQ(v2, 0);
    UEB_ZU(h);
    h = open({"U 0 0 0 L", "U 10 0 0 SS", "U 60 60 60 SS", "U 110 120 120"});
    at(h, 35);
    EXPECT_NEAR(v1, 60 * 0.25, 1e-4);  // first half
    at(h, 85);
    EXPECT_NEAR(v1, 60 + 60 * (1 - 0.25), 1e-4);  // second half
}

TEST_F(Superelevation, AStateBlockHandsTheObjectTheCallersFile) {
    const int16_t h = open({"U 0 0 0 L 80", "U 100 120 60"});
    write("OTHER.VLK", {"U 0 10 20 L 60", "U 100 30 40"});
    char other[] = "OTHER.VLK";
    const int16_t f = C_OPEN(other, sizeof other, int16_t{32});
    ASSERT_GT(f, 0);
    chain::UebState s{};
    for (chain::UebEntry& e : s.e) {
        e.station = -1.7976931348623151e308;
        e.code[0] = e.code[1] = ' ';
    }
    s.file = f;
    ASSERT_EQ(POZ_CALL(int16_t{100}, h, &s, nullptr), 0);
    EXPECT_EQ(at(h, 50), 0);
    EXPECT_FLOAT_EQ(v1, 20);
    EXPECT_FLOAT_EQ(v2, 30);
    EXPECT_EQ(speed, 60);
    // Opening anew closes the file taken over first.
    ASSERT_EQ(POZ_CALL(int16_t{102}, h, nullptr, nullptr), 0);
    EXPECT_EQ(C_UNLINK(other, sizeof other - 1), 0);
    EXPECT_EQ(UEB_ZU(h), 0);
    char mine[] = "UEB00601.VLK";
    EXPECT_EQ(C_UNLINK(mine, sizeof mine - 1), 0);
}

// A host fetches the result block itself (message 109) into the 32 bytes
// it was told of; the fields lie at their offsets without padding.
TEST_F(Superelevation, TheResultBlockFillsExactlyThirtyTwoBytes) {
    const int16_t h = open({"U 0 0 0 L 80 1.5", "U 100 120 60"});
    double x = 25;
    ASSERT_EQ(POZ_CALL(int16_t{106}, h, &x, nullptr), 0);
    auto block = std::make_unique<uint8_t[]>(32);  // heap: the sanitizer sees an overrun
    ASSERT_EQ(POZ_CALL(int16_t{109}, h, block.get(), nullptr), 0);
    double station = 0;
    float v1 = 0, v2 = 0, def = 0;
    int16_t spd = 0, knd = 0;
    std::memcpy(&station, &block[0], 8);
    std::memcpy(&v1, &block[8], 4);
    std::memcpy(&v2, &block[12], 4);
    std::memcpy(&spd, &block[16], 2);
    std::memcpy(&def, &block[18], 4);
    std::memcpy(&knd, &block[22], 2);
    EXPECT_EQ(station, 25);
    EXPECT_FLOAT_EQ(v1, 30);
    EXPECT_FLOAT_EQ(v2, 15);
    EXPECT_EQ(spd, 80);
    EXPECT_FLOAT_EQ(def, 1.5f);
    EXPECT_EQ(knd, 1);
    UEB_ZU(h);
}

TEST_F(Superelevation, ShapesAndRates) {
    EXPECT_DOUBLE_EQ(COSRP(20.0, 1.0, 40.0, 4.0), 3.0);
    EXPECT_NEAR(SINRP(20.0, 1.0, 40.0, 4.0), 3.0, 1e-12);
    const int16_t h = open({"U 0 0 0 L", "U 100 100 50"});
    float ramp = 0, g1 = 0, g2 = 0;
    EXPECT_EQ(UEB_RASTEI(h, 50.0, ramp, g1, g2), 0);
    EXPECT_FLOAT_EQ(g1, 0.001f);
    EXPECT_FLOAT_EQ(g2, 0.0005f);
    EXPECT_FLOAT_EQ(ramp, static_cast<float>(std::tan(std::atan(0.001) - std::atan(0.0005))));
}

TEST_F(Superelevation, TheLineReaderCountsLinesAndDefaults) {
    write("U.TXT", {"* head", "", "U 10 1.5 -2 SS 120"});
    char name[8] = {'U', '.', 'T', 'X', 'T', 0, 0, 0};
    const int16_t f = C_OPEN(name, sizeof name, int16_t{0});
    ASSERT_GT(f, 0);
    int16_t line = 0, speed = 0;
    double st = 0;
    float a = 0, b = 0, def = -1;
    char code[2] = {' ', ' '};
    EXPECT_EQ(L_ZEIL(f, "U.TXT", 5, line, st, a, b, code, 2, speed, def), 0);
    EXPECT_EQ(line, 3);
    EXPECT_EQ(st, 10);
    EXPECT_EQ(std::string(code, 2), "SS");
    EXPECT_EQ(speed, 120);
    EXPECT_EQ(def, 0);
    EXPECT_EQ(L_ZEIL(f, "U.TXT", 5, line, st, a, b, code, 2, speed, def), 1);
    C_CLOSE(f);
}

// A line that ends before its values is an error, named and answered -2,
// not the end of the file: the station behind it gets no stale values.
TEST_F(Superelevation, ALineWithoutItsValuesIsAnError) {
    const int16_t h = open({"U 0 0 0 L", "U 100", "U 200 10 10"});
    EXPECT_EQ(at(h, 150), -2);
    ASSERT_EQ(said().size(), 1u);
    EXPECT_EQ(said_at(0).number, 8819);
    UEB_ZU(h);
    write("U.TXT", {"U 100 5"});
    char name[8] = {'U', '.', 'T', 'X', 'T', 0, 0, 0};
    const int16_t f = C_OPEN(name, sizeof name, int16_t{0});
    ASSERT_GT(f, 0);
    int16_t line = 0, speed = 0;
    double st = 0;
    float a = 0, b = 0, def = 0;
    char code[2] = {' ', ' '};
    EXPECT_EQ(L_ZEIL(f, "U.TXT", 5, line, st, a, b, code, 2, speed, def), 2) << "the token reader's status";
    C_CLOSE(f);
}

// An SG ramp reads the statement behind its end ahead: one that cannot be
// read is named and answered -2, not taken as the end of the file with the
// ramp shortened to its second statement.
TEST_F(Superelevation, ABadStatementReadAheadInAnSgRampIsAnError) {
    const int16_t h = open({"U 0 0 0 SG", "U 50 60 60 SG", "X 80 1 1"});
    EXPECT_EQ(at(h, 25), -2);
    ASSERT_GE(said().size(), 1u);
    EXPECT_EQ(said_at(0).number, 8817);
    UEB_ZU(h);
    // Behind the ramp the end of the file: the ramp ends at its statement.
    said().clear();
    const int16_t g = open({"U 0 0 0 SG", "U 50 60 60 SG"});
    EXPECT_EQ(at(g, 25), 0);
    EXPECT_TRUE(said().empty());
    UEB_ZU(g);
}

TEST_F(Superelevation, ABadRampCodeIsNamed) {
    const int16_t h = open({"U 0 0 0 ZZ", "U 100 1 1"});
    EXPECT_EQ(at(h, 50), -2);
    ASSERT_EQ(said().size(), 1u);
    EXPECT_EQ(said_at(0).number, 8820);
}

}  // namespace

#include "alnbase/ax.h"
#include "block/blocks.h"
#include "block/mdb.h"

namespace {

// Widths taken from a second alignment: two straight alignments running
// north, the second 6.2 east of the first.
class WidthGeometry : public ChainTest {
  protected:
    void SetUp() override {
        ChainTest::SetUp();
        block::blocks_reset();
        block::mdb_reset();
        ASSERT_EQ(_BLKINI(int16_t{0}), 0);
        alnbase::reset();
        ASSERT_EQ(AX_INI(int16_t{0}), 0);
        straight(1, 0.0);
        straight(2, 6.2);
    }
    void TearDown() override {
        chain::reset();
        AX_END(int16_t{0});
        alnbase::reset();
        block::mdb_reset();
        block::blocks_reset();
        ChainTest::TearDown();
    }
    static std::vector<uint8_t> main_point(int16_t type, double station, double e, double n) {
        std::vector<uint8_t> r(114, 0);
        const double north = std::acos(-1.0) / 2;
        std::memcpy(&r[0], &type, 2);
        std::memcpy(&r[8], &station, 8);
        std::memcpy(&r[32], &e, 8);
        std::memcpy(&r[40], &n, 8);
        std::memcpy(&r[76], &north, 8);
        return r;
    }
    // A line north of the others, running east: no normal of alignment 1 meets it.
    static void east_west(int16_t number) {
        int16_t c = 0;
        const int16_t h = AX_NEU(int16_t{0}, number, c);
        ASSERT_GT(h, 0);
        auto a = main_point(0, 0, -100, 500), b = main_point(13, 200, 100, 500);
        const double east = 0;
        std::memcpy(&a[76], &east, 8);
        std::memcpy(&b[76], &east, 8);
        for (const auto& r : {a, b}) ASSERT_EQ(AX_HPWR(int16_t{0}, h, r.data()), 0);
        ASSERT_EQ(AX_ZU(int16_t{0}, h), 0);
    }
    static void straight(int16_t number, double east) {
        int16_t c = 0;
        const int16_t h = AX_NEU(int16_t{0}, number, c);
        ASSERT_GT(h, 0);
        for (const auto& r : {main_point(0, 0, east, 0), main_point(13, 200, east, 200)})
            ASSERT_EQ(AX_HPWR(int16_t{0}, h, r.data()), 0);
        ASSERT_EQ(AX_ZU(int16_t{0}, h), 0);
    }
};

TEST_F(WidthGeometry, AWidthFromASecondAlignmentTakesItsDistance) {
    write("BRT00101.VLK", {"B 0 3", "A2M 100 0.5 2 100 0", "A2 150 0.5 2 150 0"});
    const int16_t h = BRT_AUF(int16_t{0}, int16_t{1}, int16_t{1});
    ASSERT_GT(h, 0);
    double x = 100, w = 0;
    int16_t code = 0;
    EXPECT_EQ(BRT_KLPKT(int16_t{0}, h, x, w, code), 0);
    EXPECT_NEAR(w, -5.7, 1e-6);
    EXPECT_EQ(code, 1004);
    x = 125;
    EXPECT_EQ(BRT_KLPKT(int16_t{0}, h, x, w, code), 0);
    EXPECT_NEAR(w, 6.7, 1e-6);
    chain::BrtElement e{};
    double s = 0;
    EXPECT_EQ(BRT_HPLES(int16_t{1}, h, s, &e), 0);
    EXPECT_EQ(e.code, 1001);
    EXPECT_EQ(BRT_HPLES(int16_t{2}, h, s, &e), 0);
    EXPECT_EQ(e.code, 1004);
    EXPECT_EQ(e.axis2, 2);
    EXPECT_EQ(BRT_ZU(int16_t{0}, h), 0);
    EXPECT_TRUE(said().empty());
}

// A statement whose width the geometry cannot give at its own station (the
// first alignment ends at 200) answers -3 with the last result width, once
// said, and stays in the way: a later call is not bridged past it.
TEST_F(WidthGeometry, AStatementTheGeometryCannotReachIsNotPassedOver) {
    write("BRT00101.VLK", {"B 0 3", "B 50 4", "A2 150 0.5 3 0 0", "B 300 5"});
    east_west(3);
    const int16_t h = BRT_AUF(int16_t{0}, int16_t{1}, int16_t{1});
    ASSERT_GT(h, 0);
    double x = 25, w = 0;
    int16_t code = 0;
    EXPECT_EQ(BRT_KLPKT(int16_t{0}, h, x, w, code), 0);
    EXPECT_NEAR(w, 3.5, 1e-9);
    for (int round = 0; round < 2; ++round) {
        x = 100;
        w = 0;
        EXPECT_EQ(BRT_KLPKT(int16_t{0}, h, x, w, code), -3) << round;
        EXPECT_NEAR(w, 3.5, 1e-9) << round;
    }
    ASSERT_EQ(said().size(), 1u);
    EXPECT_EQ(said_at(0).number, 8814);
    x = 40;
    EXPECT_EQ(BRT_KLPKT(int16_t{0}, h, x, w, code), 0);
    EXPECT_NEAR(w, 3.8, 1e-9);
    EXPECT_EQ(BRT_ZU(int16_t{0}, h), 0);
}

TEST_F(WidthGeometry, AMissingSecondAlignmentIsSaid) {
    write("BRT00101.VLK", {"B 0 3", "A2 100 0.5 9 100 0"});
    const int16_t h = BRT_AUF(int16_t{0}, int16_t{1}, int16_t{1});
    double x = 50, w = 0;
    int16_t code = 0;
    EXPECT_EQ(BRT_KLPKT(int16_t{0}, h, x, w, code), -9);
    ASSERT_EQ(said().size(), 1u);
    EXPECT_EQ(said_at(0).number, 8811);
    BRT_ZU(int16_t{0}, h);
}

}  // namespace
