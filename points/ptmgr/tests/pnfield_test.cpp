// The point-number field in a mask: star numbers, the syntax check and its
// messages, and the table button.
#include <gtest/gtest.h>

#include "pointdb_fixture.h"
#include "velk/mask.h"
#include "ptmgr/checks.h"
#include "ptmgr/pnfield.h"
#include "screen/textout.h"
#include "velk/edit.h"

namespace ptmgr_test {
namespace {

class NumberField : public PointDbTest {
  protected:
    // Runs a mask with a point-number field over the keys: the number left.
    std::string run_field(int16_t options, const std::string& keys, const std::string& start = "") {
        texts({{kMask, mask_test::mask_text(2, 40, {{0, 10, 16}, {1, 2, 8}, {1, 20, 9}}, {"Nummer:", ""})}});
        const int16_t mask = mask_new(23, kMask, 0, 0);
        EXPECT_GT(mask, 0);
        std::string number = field(start, 16);
        uint8_t exists = 9;
        const int16_t h = MAF_PN(options, int16_t{7}, velk::to_addr(number.data()), velk::to_addr(&exists), int16_t{1});
        EXPECT_GT(h, 0);
        EXPECT_EQ(exists, 0);
        bind(mask, h, 1);
        script(keys);
        run(mask);
        MSK_LOE(mask);
        return number;
    }
    static std::string next_star() {
        char r[16];
        const std::string none = field("", 16);
        PVW_PNR_STERN(int16_t{0}, int16_t{1}, none.data(), 16, r, 16);
        return std::string(r, 16);
    }
};

TEST_F(NumberField, StarNumbersAndTheSyntaxCheck) {
    add("100", 1, 1);
    const std::string star = next_star();
    ASSERT_EQ(star[0], '*');
    struct Case {
        int16_t options;
        const char* keys;
        std::string number;  // left in the field ("" when not checked)
        int16_t message;     // 0: none
        const char* insert;
    };
    const Case cases[] = {
        {0, "*\n<Tab>\n<Alt+Enter>", star, 0, ""},                      // the next star number
        {0, "*12\n<Tab>\n<Alt+Enter>", field("*00000012", 16), 0, ""},  // eight digits
        {0, "*A\n<Tab>\n<Esc>", "", 7230, "*A"},
        {1, "<Tab>\n<Alt+Enter>", field("", 16), 0, ""},  // empty allowed
        {0, "x\n<Backspace>\n<Tab>\n<Esc>", "", 7230, " "},
        {16, "A12\n<Tab>\n<Alt+Enter>", field("A12", 16), 0, ""},
        {16, "12A\n<Tab>\n<Esc>", "", 7234, "12A"},
    };
    for (const Case& c : cases) {
        shown().clear();
        const std::string left = run_field(c.options, c.keys);
        if (!c.number.empty()) {
            EXPECT_EQ(left, c.number) << c.keys;
        }
        if (c.message == 0) {
            EXPECT_TRUE(shown().empty()) << c.keys;
        } else {
            ASSERT_FALSE(shown().empty()) << c.keys;
            EXPECT_EQ(shown()[0].text, c.message) << c.keys;
            EXPECT_EQ(shown()[0].insert, c.insert) << c.keys;
        }
    }
    EXPECT_EQ(next_star(), star);  // the star counter was not advanced
}

// Option bit 3: a lone "*" expanded at the end of input keeps the cursor
// in the field with the star number shown, so what is typed next goes into
// the field; without it the cursor goes on.
TEST_F(NumberField, StarAloneRestartsInputWithOptionBitThree) {
    const std::string star = next_star();
    mask_test::seen().clear();
    EXPECT_EQ(run_field(8, "*\n<Tab>\n12\n<Tab>\n<Alt+Enter>"), field("12", 16));
    ASSERT_GE(mask_test::seen().size(), 3u);
    std::string star_shown = star;
    star_shown.erase(star_shown.find_last_not_of(' ') + 1);
    EXPECT_NE(mask_test::seen()[2].rows[0].find(star_shown), std::string::npos) << "the star number not shown";
    EXPECT_EQ(run_field(0, "*\n<Tab>\n12\n<Tab>\n<Alt+Enter>"), star);
}

TEST_F(NumberField, TableButtonOnlyWithPointsAndWithoutBitEight) {
    // No point: F2 goes to the text field, no table opens.
    EXPECT_EQ(run_field(1, "<F2>\n<Tab>\n<Alt+Enter>\n<Esc>\n<Esc>"), field("", 16));
    add("100", 1, 1);
    add("200", 2, 2);
    EXPECT_EQ(run_field(1, "<F2>\n<Down>\n<Enter>\n<Tab>\n<Alt+Enter>\n<Esc>\n<Esc>"), field("200", 16));
    // Bit 8: no table (an Enter there would have taken 100).
    EXPECT_EQ(run_field(0x101, "<F2>\n<Enter>\n<Alt+Enter>\n<Esc>\n<Esc>"), field("", 16));
    // The table opens on the number typed.
    EXPECT_EQ(run_field(1, "<F2>\n<Enter>\n<Tab>\n<Alt+Enter>\n<Esc>\n<Esc>", "200"), field("200", 16));
}

}  // namespace
}  // namespace ptmgr_test

namespace ptmgr_test {
namespace {

class RuleFields : public PointDbTest {
  protected:
    static constexpr int16_t kQuestion = kMask + 1;
    std::string run_rule(bool want_new, int16_t options, const std::string& keys, int16_t question = 0,
                         const std::string& start = "") {
        texts({{kMask, mask_test::mask_text(2, 40, {{0, 10, 16}, {1, 2, 8}, {1, 20, 9}}, {"Nummer:", ""})},
               {kQuestion, "Neu nummerieren?"}});
        const int16_t mask = mask_new(23, kMask, 0, 0);
        EXPECT_GT(mask, 0);
        std::string number = field(start, 16);
        uint8_t exists = 0;
        const velk::addr32_t at = velk::to_addr(number.data()), flag = velk::to_addr(&exists);
        const int16_t h = want_new ? MAF_PNNEU(options, int16_t{7}, at, flag, question, int16_t{1})
                                   : MAF_PNALT(options, int16_t{7}, at, flag, int16_t{1});
        EXPECT_GT(h, 0);
        bind(mask, h, 1);
        script(keys);
        ended_ = run(mask);
        MSK_LOE(mask);
        return number;
    }
    int count(int16_t text) const {
        int n = 0;
        for (const Shown& s : shown()) n += s.text == text ? 1 : 0;
        return n;
    }
    // How the last mask ended (9 cancelled).
    int16_t ended_ = 0;
};

TEST_F(RuleFields, MissingPointWarnsOnceOrKeepsTheCursor) {
    add("100", 1, 1);
    // Without bit 1: one warning, then the number is taken.
    EXPECT_EQ(run_rule(false, 0, "300\n<Tab>\n<Alt+Enter>\n<Esc>"), field("300", 16));
    ASSERT_EQ(count(7232), 1);
    EXPECT_EQ(shown()[0].kind, 1);
    // With bit 1: an error each time; the cursor stays until 100 is typed.
    shown().clear();
    EXPECT_EQ(run_rule(false, 2, "300\n<Tab>\n100\n<Tab>\n<Alt+Enter>\n<Esc>"), field("100", 16));
    ASSERT_EQ(count(7232), 1);
    EXPECT_EQ(shown()[0].kind, 0);
}

TEST_F(RuleFields, NoForAnExistingNumberProposesTheNextFreeOne) {
    add("100", 1, 1);
    add("101", 2, 2);
    answers() = {1};  // no
    // The proposal 102 stays in the field with the cursor; Tab confirms it.
    EXPECT_EQ(run_rule(true, 4, "100\n<Tab>\n<Tab>\n<Alt+Enter>\n<Esc>"), field("102", 16));
    ASSERT_EQ(shown().size(), 1u);
    EXPECT_EQ(shown()[0].text, -1);  // two texts in one box
    EXPECT_EQ(shown()[0].insert, "Es existiert bereits ein Punkt mit der Punktnummer 100.\nTrotzdem weiter?");
    EXPECT_EQ(shown()[0].kind, 4);  // yes/no with a beep
    // The caller's question text replaces the second line.
    shown().clear();
    answers() = {0};
    EXPECT_EQ(run_rule(true, 4, "100\n<Tab>\n<Alt+Enter>\n<Esc>", kQuestion), field("100", 16));
    ASSERT_EQ(shown().size(), 1u);
    EXPECT_EQ(shown()[0].insert, "Es existiert bereits ein Punkt mit der Punktnummer 100.\nNeu nummerieren?");
    // Yes keeps the existing number.
    shown().clear();
    answers() = {0};
    EXPECT_EQ(run_rule(true, 4, "100\n<Tab>\n<Alt+Enter>\n<Esc>"), field("100", 16));
    // Bit 10: no rule at all.
    shown().clear();
    EXPECT_EQ(run_rule(true, 1024, "100\n<Tab>\n<Alt+Enter>\n<Esc>"), field("100", 16));
    EXPECT_TRUE(shown().empty());
}

// A question box that could not be shown (the box answers -1) is never a
// yes: the existing number asked about is not taken, and the next free one
// is proposed, as after "nein".
TEST_F(RuleFields, AQuestionThatCouldNotBeShownTakesNothing) {
    add("100", 1, 1);
    add("101", 2, 2);
    answers() = {-1};
    EXPECT_EQ(run_rule(true, 4, "100\n<Tab>\n<Tab>\n<Alt+Enter>\n<Esc>"), field("102", 16));
    ASSERT_EQ(count(-1), 1);  // asked once, through the two-line buffer
}

// A new number wanted and an existing one given, without the question
// option: one warning in the real box, and the field takes the number
// whatever closed the box, at the end of input or at the final check.
TEST_F(RuleFields, ExistingNumberWhereANewOneIsWantedIsOnlyAWarning) {
    add("100", 1, 1);
    ptmgr::set_message_hook(nullptr);
    const struct {
        const char* what;
        const char* start;
        const char* keys;
    } cases[] = {
        {"typed, the box closed with Enter", "", "100\n<Tab>\n<Enter>\n<Alt+Enter>\n<Esc>"},
        {"given, the box closed with Esc at the final check", "100", "<Alt+Enter>\n<Esc>\n<Esc>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        mask_test::seen().clear();
        const int32_t beeps = screen::beep_count();
        EXPECT_EQ(run_rule(true, 0, c.keys, 0, c.start), field("100", 16));
        EXPECT_NE(ended_, 9) << "the mask ends with the number";
        int warnings = 0;
        for (const mask_test::Seen& v : mask_test::seen())
            warnings += !v.rows.empty() &&
                        v.rows[0].find("Es existiert bereits ein Punkt mit der Punktnummer 100.") != std::string::npos;
        EXPECT_EQ(warnings, 1);
        EXPECT_EQ(screen::beep_count() - beeps, 1);
    }
}

// An existing point wanted and a missing one given, without option bit 1:
// the warning closed with Esc at the end of input does not keep the field
// from taking the number at the final check.
TEST_F(RuleFields, MissingPointWarningClosedWithEscStillTakesTheNumber) {
    add("100", 1, 1);
    ptmgr::set_message_hook(nullptr);
    mask_test::seen().clear();
    EXPECT_EQ(run_rule(false, 0, "300\n<Tab>\n<Esc>\n<Alt+Enter>\n<Esc>"), field("300", 16));
    EXPECT_NE(ended_, 9) << "the mask ends with the number";
    int warnings = 0;
    for (const mask_test::Seen& v : mask_test::seen())
        warnings += !v.rows.empty() &&
                    v.rows[0].find("Es ist kein Punkt mit der Punktnummer 300 vorhanden!") != std::string::npos;
    EXPECT_EQ(warnings, 1);
}

}  // namespace
}  // namespace ptmgr_test

namespace ptmgr_test {
namespace {

class Mirror : public PtmgrTest {};

TEST_F(Mirror, UpdatesOnlyOnItsOwnWatchKey) {
    for (const int16_t watch : {int16_t{1}, int16_t{3}}) {
        texts({{kMask, mask_test::mask_text(3, 40, {{0, 10, 16}, {1, 10, 16}, {2, 2, 8}, {2, 20, 9}},
                                            {"Nummer:", "Kopie:", ""})}});
        const int16_t mask = mask_new(23, kMask, 0, 0);
        ASSERT_GT(mask, 0);
        std::string observed = field("100", 16), copy = field("", 16);
        const int16_t typed = EDT_TEXT(int16_t{0}, int16_t{16}, int16_t{0}, int16_t{7}, velk::to_addr(observed.data()),
                                       int16_t{16}, int16_t{0});
        const int16_t h =
            MAF_PN_BEO(int16_t{0}, velk::to_addr(observed.data()), velk::to_addr(copy.data()), watch, int16_t{2});
        ASSERT_GT(h, 0);
        bind(mask, typed, 1);
        bind(mask, h, 2);
        script("555\n<Tab>\n<Alt+Enter>\n<Esc>");
        run(mask);
        MSK_LOE(mask);
        EXPECT_EQ(observed, field("555", 16));
        EXPECT_EQ(copy, field(watch == 1 ? "555" : "100", 16)) << watch;
    }
    int16_t none = 0;
    EXPECT_EQ(MAF_PN_BEO(int16_t{0}, 0, 0, none, none), -9);
}

}  // namespace
}  // namespace ptmgr_test

namespace ptmgr_test {
namespace {

int32_t g_picked = 0;
std::vector<int16_t> g_pick_systems;
int32_t pick(const int16_t* systems, int16_t count) {
    g_pick_systems.assign(systems, systems + (systems != nullptr ? count : 0));
    return g_picked;
}

class GraphicPick : public NumberField {
  protected:
    // Masks offer picking in the graphics only while the CAD screen is open.
    void SetUp() override {
        NumberField::SetUp();
        velk::mask::set_cad_services({[] { return int16_t{1}; }, nullptr});
    }
    void TearDown() override {
        velk::mask::set_cad_services({});
        ptmgr::set_point_pick_hook(nullptr);
        NumberField::TearDown();
    }
    // The field in a mask that allows picking in the graphics; the graphics
    // button beside the number is clicked.
    std::string run_pick(const std::vector<int16_t>& systems) {
        texts({{kMask, mask_test::mask_text(2, 40, {{0, 10, 16}, {1, 2, 8}, {1, 20, 9}}, {"Nummer:", ""})}});
        const int16_t mask = mask_new(55, kMask, 5, 10);
        EXPECT_GT(mask, 0);
        std::string number = field("", 16);
        const int16_t h = MAF_PN(int16_t{0x201}, int16_t{7}, velk::to_addr(number.data()), 0, int16_t{1});
        EXPECT_GT(h, 0);
        std::vector<int16_t> list = systems;
        if (!list.empty()) MAF_PN_SETZ(int16_t{0}, h, velk::to_addr(list.data()), static_cast<int16_t>(list.size()));
        bind(mask, h, 1);
        script("<F3>\n<Alt+Enter>\n<Esc>");
        run(mask);

        MSK_LOE(mask);
        return number;
    }
};

TEST_F(GraphicPick, ChosenPointsNumberIsTaken) {
    add("100", 1, 1);
    const int32_t second = add("200", 2, 2);
    ptmgr::set_point_pick_hook(pick);
    g_picked = second;
    EXPECT_EQ(run_pick({}), field("200", 16));
    EXPECT_TRUE(g_pick_systems.empty());
    // Restricted to the systems of the field; nothing chosen leaves the field.
    g_picked = 0;
    EXPECT_EQ(run_pick({3, 4}), field("", 16));
    EXPECT_EQ(g_pick_systems, (std::vector<int16_t>{3, 4}));
}

class BasePair : public PointDbTest {
  protected:
    // The pair on fields 1 and 2 and a plain field on 3: base and result left.
    // Without option bit 0 the pair has no result field: base on 1, the
    // plain field on 2.
    std::pair<std::string, std::string> run_pair(const std::string& keys, int16_t options = 1) {
        const bool shown_result = (options & 1) != 0;
        if (shown_result)
            texts({{kMask, mask_test::mask_text(3, 60, {{0, 10, 16}, {0, 30, 16}, {1, 10, 4}, {2, 2, 8}, {2, 20, 9}},
                                                {"Basis:", "", ""})}});
        else
            texts({{kMask, mask_test::mask_text(3, 60, {{0, 10, 16}, {1, 10, 4}, {2, 2, 8}, {2, 20, 9}},
                                                {"Basis:", "", ""})}});
        const int16_t mask = mask_new(23, kMask, 0, 0);
        EXPECT_GT(mask, 0);
        std::string base = field("", 16), result = field("", 16);
        int16_t other = 0;
        const int16_t h =
            MAF_PNTEXT(options, int16_t{16}, velk::to_addr(base.data()), velk::to_addr(result.data()), int16_t{1});
        EXPECT_GT(h, 0);
        bind(mask, h, 1, shown_result ? int16_t{2} : int16_t{1});
        bind(mask, EDT_INT(int16_t{0}, int16_t{4}, int16_t{7}, velk::to_addr(&other), int16_t{2}, int16_t{0}),
             shown_result ? int16_t{3} : int16_t{2});
        script(keys);
        run(mask);
        MSK_LOE(mask);
        return {base, result};
    }
};

TEST_F(BasePair, ResultIsTheFirstFreeNumberOfTheBasesRange) {
    add("A1", 1, 1);
    for (const int16_t options : {int16_t{1}, int16_t{0}}) {
        SCOPED_TRACE(options);
        const auto [base, result] = run_pair("A\n<Tab>\n<Alt+Enter>", options);
        EXPECT_EQ(base, field("A", 16));
        EXPECT_EQ(result, field("A2", 16)) << "stored with or without the result field";
        EXPECT_TRUE(shown().empty());
    }
}

// The base question as the user meets it: a yes/no box with a beep whose F1
// shows the help of point numbers.
TEST_F(BasePair, BaseQuestionOffersTheHelpOfPointNumbers) {
    ptmgr::set_message_hook(nullptr);
    const std::string full(16, '9');
    mask_test::seen().clear();
    const int32_t beeps = screen::beep_count();
    run_pair(full + "\n<Tab>\n<F1>\n<Esc>\nn\n<Esc>");
    bool box = false, help = false;
    for (const mask_test::Seen& v : mask_test::seen())
        for (const std::string& r : v.rows) {
            box = box || r.find("Die (Teil-)Punktnummer " + full + " ist nicht zul") != std::string::npos;
            help = help || r.find("Eine Punktnummer hat bis zu 16 Zeichen") != std::string::npos;
        }
    EXPECT_TRUE(box);
    EXPECT_TRUE(help);
    EXPECT_EQ(screen::beep_count() - beeps, 1);
}

TEST_F(BasePair, BaseWithoutAFreeNumberIsAskedAboutAndRefusedAtTheEnd) {
    const std::string full(16, '9');
    // "no": the cursor stays in the base; then Esc leaves the mask.
    answers() = {1};
    run_pair(full + "\n<Tab>\n<Esc>");
    ASSERT_EQ(shown().size(), 1u);
    EXPECT_EQ(shown()[0].text, 7228);
    EXPECT_EQ(shown()[0].insert, full);
    // "yes" goes on, but the final check refuses the base.
    shown().clear();
    answers() = {0};
    run_pair(full + "\n<Tab>\n<Alt+Enter>\n<Esc>");
    ASSERT_EQ(shown().size(), 2u);
    EXPECT_EQ(shown()[1].text, 7229);
    EXPECT_EQ(shown()[1].insert, full);
}

// The point-number message stands where its caller asks.
TEST_F(BasePair, NumberMessageTakesItsPosition) {
    const std::string number = field("12", 16);
    for (const int16_t position : {int16_t{4000}, int16_t{5000}}) {
        shown().clear();
        PVW_PNR_MELD(int16_t{0}, int16_t{1}, position, int16_t{7190}, number.data(), 16);
        ASSERT_EQ(shown().size(), 1u);
        EXPECT_EQ(shown()[0].position, position);
        EXPECT_EQ(shown()[0].insert, "12");
    }
}

}  // namespace
}  // namespace ptmgr_test
