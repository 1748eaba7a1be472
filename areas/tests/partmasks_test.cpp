// The partial-area masks driven as a user would: Esc puts the whole
// computation record back, a "no" to the link question keeps the input,
// and a target-only partial area saved from its mask.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "../../siteplan/store/tests/store_fixture.h"
#include "block/stb.h"
#include "flaeche/areas.h"
#include "flaeche/masks.h"
#include "flaeche/parts.h"
#include "flaeche/runs.h"
#include "velk/le.h"

namespace {

using dialog_test::Seen;
using dialog_test::steps;
using store_test::StoreTest;

constexpr int16_t k0 = 0, k1 = 1, k2 = 2;

// A target-only partial area (400 bytes).
std::vector<uint8_t> part(const std::string& name, double target) {
    // Byte layout of the stored record: name in 0 to 13, the flag for using the target at 34, the
    // target itself at 36. A name must fit in 14 bytes, since a longer one would run on into the
    // fields behind it.
    std::vector<uint8_t> r(400, 0);
    // Text fields are padded with blanks, not zeros, so the blanks go in before the name is copied
    // over them.
    std::memset(r.data(), ' ', 14);
    std::memcpy(r.data(), name.data(), name.size());
    std::memset(r.data() + 44, ' ', 240);
    velk::put_le16(&r[14], 1);
    velk::put_le16(&r[34], 1);
    velk::put_f64(&r[36], target);
    velk::put_f64(&r[290], 500.0);
    velk::put_f64(&r[298], 600.0);
    return r;
}

class PartMasks : public StoreTest {
  protected:
    void SetUp() override {
        StoreTest::SetUp();
        flaeche::state_reset();
        flaeche::ui_reset();
        // The table holds the 400-byte records of part(), keyed by the 14 characters at offset 0,
        // the name.
        table_ = STB_NEU(k0, "", 0, int16_t{400}, int16_t{3}, int16_t{14}, k0, k0);
        ASSERT_GT(table_, 0);
    }
    void TearDown() override {
        // Unused Esc steps from guard() usually remain here; they must not be played into the next
        // test's dialog.
        steps().clear();
        STB_ZU(k0, table_);
        StoreTest::TearDown();
    }
    static void press(plat::Key key) { post_key(key); }
    // Queues one step per character. Each step runs later, when the dialog asks for input, so it
    // holds its own copy of the character.
    static void typed(const std::string& text) {
        for (char c : text)
            steps().push_back([c](const Seen&) { post_key(plat::Key::kNone, static_cast<uint8_t>(c)); });
    }
    // Searches the screen from the top when the step runs and clicks in the first row holding the
    // label, which may be just the start of a button's text. A label that is not on the screen
    // fails the test.
    static void click(const std::string& label) {
        steps().push_back([label](const Seen& s) {
            for (int r = 0; r < s.height; ++r)
                if (s.row(r).find(label) != std::string::npos) return click_label(s, r, label);
            ADD_FAILURE() << "no " << label;
        });
    }
    // Queued last, these Escs close a mask that outlives its script, so a wrong turn ends in a
    // failed check and not in a wait for input.
    static void guard() {
        for (int i = 0; i < 8; ++i) steps().push_back([](const Seen&) { press(plat::Key::kEscape); });
    }
    // Steps remaining apart from the eight of guard(): 10 in the queue means 2 scripted ones were
    // not used. With 5 in the queue the mask has eaten into the guard, and the 5 is returned as it
    // is, which also fails a check for 0.
    static size_t left() { return steps().size() >= 8 ? steps().size() - 8 : steps().size(); }
    int16_t table_ = 0;
};

TEST_F(PartMasks, EscPutsTheWholeRecordBackWithTheReferencePoint) {
    std::vector<uint8_t> p = part("P1", 12.0);
    uint8_t ber[464];
    // A fill other than zero makes it visible if a byte is cleared or overwritten where it should
    // be kept.
    std::memset(ber, 0x33, sizeof ber);
    int16_t st = -9;
    FLB_TFSOLL_DAT(k0, k2, ber, p.data(), st);
    ASSERT_EQ(st, 0);
    velk::put_le16(ber, static_cast<uint16_t>(table_));
    velk::put_le16(ber + 2, 0);
    // Taken before the mask is opened, so a change made by opening counts against the record as
    // well as one made by editing.
    const std::vector<uint8_t> before(ber, ber + 464);
    const int16_t mask = FLB_TFSOLL_AUF(k0, k2, ber);
    ASSERT_GT(mask, 0);
    // To the target, a new value; on to the easting, a new value; Esc.
    steps().push_back([](const Seen&) { press(plat::Key::kTab); });
    steps().push_back([](const Seen&) { press(plat::Key::kTab); });
    typed("77");
    steps().push_back([](const Seen&) { press(plat::Key::kTab); });
    typed("9");
    steps().push_back([](const Seen&) { press(plat::Key::kTab); });
    steps().push_back([](const Seen&) { press(plat::Key::kEscape); });
    guard();
    // Starts at a value the routine must overwrite; 0 afterwards shows that it reported
    // "unchanged" itself.
    int16_t changed = 9;
    EXPECT_EQ(FLB_TFSOLL_BEARB(k0, k2, ber, mask, changed), 0);
    EXPECT_EQ(FLB_TFSOLL_ZU(k0, mask), 0);
    EXPECT_EQ(changed, 0);
    EXPECT_EQ(std::vector<uint8_t>(ber, ber + 464), before);
    EXPECT_EQ(left(), 0u);
}

TEST_F(PartMasks, NoToTheLinkQuestionKeepsTheInputAndSavingMakesItTargetOnly) {
    std::vector<uint8_t> p = part("P1", 0.0);
    // The three fields start out opposite to what saving must leave, so each check at the end sees
    // a real change: 1 to 0 at 16, 0 to 1 at 34, 8.0 to 0.0 at 18.
    velk::put_le16(&p[16], 1);   // to compute
    velk::put_le16(&p[34], 0);   // not using its target
    velk::put_f64(&p[18], 8.0);  // with a computed area
    uint8_t ber[464] = {};
    int16_t st = -9;
    FLB_TFSOLL_DAT(k0, k2, ber, p.data(), st);
    velk::put_le16(ber, static_cast<uint16_t>(table_));
    const int16_t mask = FLB_TFSOLL_AUF(k0, k2, ber);
    ASSERT_GT(mask, 0);
    steps().push_back([](const Seen&) { press(plat::Key::kTab); });
    steps().push_back([](const Seen&) { press(plat::Key::kTab); });
    typed("42");
    steps().push_back([](const Seen&) { press(plat::Key::kTab); });
    click("Linienverkn");
    bool asked = false;
    // The question is looked for in the rows shown when this step runs, then refused with 'n'. The
    // flag proves that the 'n' met the question and not some other dialog.
    steps().push_back([&](const Seen& s) {
        for (const std::string& row : s.rows) asked = asked || row.find("wirklich aufheben") != std::string::npos;
        post_key(plat::Key::kNone, 'n');
    });
    // The blanks around OK keep the search from stopping at a longer word that contains it.
    click(" OK ");
    guard();
    int16_t changed = 0;
    EXPECT_EQ(FLB_TFSOLL_BEARB(k0, k2, ber, mask, changed), 1);
    FLB_TFSOLL_ZU(k0, mask);
    EXPECT_TRUE(asked);
    EXPECT_EQ(velk::get_f64(ber + 24), 42.0) << "the input stays";
    // With 1 as first argument the routine copies the other way, from the computation record back
    // into the partial area.
    FLB_TFSOLL_DAT(k1, k2, ber, p.data(), st);
    EXPECT_EQ(velk::get_i16(&p[34]), 1) << "uses its target";
    EXPECT_EQ(velk::get_i16(&p[16]), 0) << "not computed";
    EXPECT_EQ(velk::get_f64(&p[18]), 0.0);
    EXPECT_EQ(left(), 0u);
}

TEST_F(PartMasks, YesToTheLinkQuestionOfALinePartialAreaAnswersTwo) {
    std::vector<uint8_t> p = part("P1", 5.0);
    uint8_t ber[464] = {};
    int16_t st = -9;
    FLB_TFLIN_DAT(k0, k2, ber, p.data(), st);
    velk::put_le16(ber, static_cast<uint16_t>(table_));
    const int16_t mask = FLB_TFLIN_AUF(k0, k2, ber);
    ASSERT_GT(mask, 0);
    click("nur Sollfl");
    // No OK follows: the 'j' alone has to end the mask, and left() confirms that no guard step was
    // needed for it.
    steps().push_back([](const Seen&) { post_key(plat::Key::kNone, 'j'); });
    guard();
    int16_t changed = 0;
    EXPECT_EQ(FLB_TFLIN_BEARB(k0, k2, ber, mask, changed), 2);
    FLB_TFLIN_ZU(k0, mask);
    EXPECT_EQ(left(), 0u);
}

// The buttons of the line mask stand where the mask says: the description
// at column 5 and the Info button at 24 of row 17, left of "nur
// Sollfläche" at 35; in row 19 the keys at 13 and 35.
TEST_F(PartMasks, TheLineMasksButtonsStandInTheirColumns) {
    std::vector<uint8_t> p = part("P1", 5.0);
    uint8_t ber[464] = {};
    int16_t st = -9;
    FLB_TFLIN_DAT(k0, k2, ber, p.data(), st);
    velk::put_le16(ber, static_cast<uint16_t>(table_));
    const int16_t mask = FLB_TFLIN_AUF(k0, k2, ber);
    ASSERT_GT(mask, 0);
    std::vector<std::string> rows;
    // Copies the mask as it first appears and then leaves it, so the columns are measured after
    // the dialog is gone.
    steps().push_back([&rows](const Seen& s) {
        for (int r = 0; r < s.height; ++r) rows.push_back(s.row(r));
        press(plat::Key::kEscape);
    });
    guard();
    int16_t changed = 0;
    FLB_TFLIN_BEARB(k0, k2, ber, mask, changed);
    FLB_TFLIN_ZU(k0, mask);
    size_t description = std::string::npos, target = std::string::npos, ok = std::string::npos,
           cancel = std::string::npos, target_row = 0, ok_row = 0;
    for (size_t r = 0; r < rows.size(); ++r) {
        if (rows[r].find("nur Sollfl") != std::string::npos) {
            target_row = r;
            target = rows[r].find("nur Sollfl");
            description = rows[r].find("Beschreibung");
        }
        // Both words are required, because "OK" alone could also turn up in another row.
        if (rows[r].find("OK") != std::string::npos && rows[r].find("Abbruch") != std::string::npos) {
            ok_row = r;
            ok = rows[r].find("OK");
            cancel = rows[r].find("Abbruch");
        }
    }
    // Checked before the subtractions: with npos in them the unsigned difference would be a
    // meaningless number.
    ASSERT_NE(target, std::string::npos);
    ASSERT_NE(description, std::string::npos) << rows[target_row];
    // Only distances are compared, as the window's own place on the screen shifts both columns
    // alike: 35 - 5 = 30.
    EXPECT_EQ(target - description, 30u) << "[" << rows[target_row] << "]";
    ASSERT_NE(ok, std::string::npos);
    EXPECT_EQ(ok_row, target_row + 2);
    // The text "OK" starts at 13 + 3 = 16, and 35 - 16 = 19.
    EXPECT_EQ(cancel - ok, 19u) << "[" << rows[ok_row] << "]";  // "OK" three into its key
}

TEST_F(PartMasks, ChangedTargetGivesThePerimeterOfItsCircle) {
    struct Case {
        const char* typed;
        // A circle of area A has the perimeter 2 * sqrt(pi * A): for 100 that is 2 * sqrt(314.159)
        // = 35.449. The zero case must give 0 and not keep an older perimeter.
        double perimeter;
    } cases[] = {{"100", 35.449}, {"0", 0.0}};
    for (const Case& c : cases) {
        std::vector<uint8_t> p = part("P1", 1.0);
        // The guard steps left by the case before would otherwise come ahead of this case's input.
        steps().clear();
        // From the sign (the name only shows here) to the target.
        steps().push_back([](const Seen&) { press(plat::Key::kTab); });
        typed(c.typed);
        steps().push_back([](const Seen&) { press(plat::Key::kTab); });
        click(" OK ");
        guard();
        int16_t st = -9, changed = 0;
        // One call covers what the other tests do step by step, working straight on the 400-byte
        // record; the result is read from that record.
        FLB_TF_EDSOLL(k2, k2, table_, p.data(), st, changed);
        EXPECT_EQ(st, 1) << c.typed;
        EXPECT_EQ(changed, 1) << c.typed;
        EXPECT_NEAR(velk::get_f64(&p[306]), c.perimeter, 5e-4) << c.typed;
        EXPECT_NEAR(velk::get_f64(&p[314]), c.perimeter, 5e-4) << c.typed;
    }
}

}  // namespace
