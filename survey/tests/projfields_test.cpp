// The ellipsoid field with its semi-axes and the projection-system field
// with its enable rule, in a mask driven by key scripts.
#include "survey/projfields.h"

#include <gtest/gtest.h>

#include <string>

#include "keys_fixture.h"
#include "velk/edit.h"
#include "velk/messages.h"

namespace {

// Plays key scripts against a three-field mask and checks the recorded screen rows as well as the
// caller's variables. A test builds the mask, creates an ellipsoid or projection field, binds the
// handle to the mask, sets the script and only then runs it. The chosen number, the axes and the
// enable flag are the test's own locals, so they have to live until the mask has run.
class ProjectionFields : public survey_test::KeysTest {
  protected:
    // Searches all recorded screens, not just the last, so a value that was overwritten later in
    // the run is still found.
    static bool saw(const std::string& text) {
        for (const auto& s : mask_test::seen())
            for (const std::string& r : s.rows)
                if (r.find(text) != std::string::npos) return true;
        return false;
    }
    // A mask of three one-line fields: a list 40 wide and two numbers.
    int16_t three_fields() {
        texts({{kMask, mask_test::mask_text(5, 60, {{1, 5, 40}, {2, 5, 14}, {3, 5, 14}, {4, 5, 8}, {4, 20, 9}},
                                            {"", "", "", "", ""})}});
        return mask_new(23, kMask, 0, 0);
    }
};

TEST_F(ProjectionFields, EllipsoidShowsTheAxesOfTheChosenEntry) {
    const int16_t mask = three_fields();
    ASSERT_GT(mask, 0);
    int16_t number = 1;
    double a = -1.0, b = -1.0;
    const int16_t h = MAF_ELLOI(int16_t{3}, number, velk::to_addr(&a), velk::to_addr(&b), int16_t{1});
    ASSERT_GT(h, 0);
    // Selection 3 shows both axes, so the handle spans fields 1 to 3; with a single axis it spans
    // only 1 to 2.
    bind(mask, h, 1, 3);
    // K moves the list from entry 1 to entry 3, and the axes follow to 6378245 and 6356863.019.
    script("K\n<Tab>\n<Alt+Enter>");
    run(mask);
    EXPECT_TRUE(saw("6377397.15500"));  // Bessel when the mask began
    EXPECT_EQ(number, 3);
    EXPECT_EQ(a, 6378245.0);
    EXPECT_EQ(b, 6356863.019);
    EXPECT_TRUE(saw("6378245.00000"));
    EXPECT_TRUE(saw("6356863.01900"));
    MSK_LOE(mask);
}

TEST_F(ProjectionFields, SemiMinorAloneTakesTheNextNumberInACellOfItsOwn) {
    const int16_t mask = three_fields();
    ASSERT_GT(mask, 0);
    int16_t number = 2;
    const int16_t h = MAF_ELLOI(int16_t{2}, number, 0, 0, int16_t{1});
    ASSERT_GT(h, 0);
    bind(mask, h, 1, 2);
    script("<Alt+Enter>");
    run(mask);
    EXPECT_TRUE(saw("6356911.94600"));  // the international ellipsoid's b in field 2
    MSK_LOE(mask);
    // An ellipsoid the table does not know shows 0 and 0.
    number = 99;
    double a = -1.0, b = -1.0;
    const int16_t mask2 = three_fields();
    const int16_t h2 = MAF_ELLOI(int16_t{1}, number, velk::to_addr(&a), velk::to_addr(&b), int16_t{1});
    ASSERT_GT(h2, 0);
    bind(mask2, h2, 1, 2);
    script("<Esc>");
    run(mask2);
    EXPECT_EQ(a, 0.0);
    EXPECT_EQ(b, 0.0);
    MSK_LOE(mask2);
}

// The companion answers message 10001 with its own value.
int16_t g_companion_answer = 1;
// The object has no data beyond the header, so the size query is answered with the bare header
// size.
int32_t companion(const int16_t& message, void*, void*, void*) {
    if (message == screen::kPozMsgSize) return sizeof(screen::PozHeader);
    return message == 10001 ? g_companion_answer : 0;
}

TEST_F(ProjectionFields, ProjectionListFollowsTheFlagAndTheCompanion) {
    const int16_t object =
        POZ_NEU(int16_t{0}, companion, int16_t{0}, int16_t{0}, static_cast<int16_t>(sizeof(screen::PozHeader)));
    ASSERT_GT(object, 0);
    struct Case {
        int16_t flag, answer, enabled;
    };
    // Flag, answer, expected state: the list is enabled only when both are 1.
    const Case cases[] = {{1, 1, 1}, {0, 1, 0}, {1, 0, 0}};
    for (const Case& c : cases) {
        const int16_t mask = three_fields();
        ASSERT_GT(mask, 0);
        int16_t number = 3, flag = c.flag;
        // Set before the field is created, so the answer is in force whenever the field asks for
        // it.
        g_companion_answer = c.answer;
        const int16_t h = MAF_GAUSYS(int16_t{0}, int16_t{0}, int16_t{0}, number, int16_t{0}, int16_t{2}, object,
                                     velk::to_addr(&flag), int16_t{1});
        ASSERT_GT(h, 0);
        bind(mask, h, 1);
        script("<Alt+Enter>");
        run(mask);
        EXPECT_TRUE(saw("UTM Nordhalbkugel"));
        int16_t none = 0, field = 1;
        const int32_t state = POZ_CALL(velk::msg::kFldState, h, &none, &field);
        // Comparing the masked state with 1 or 0 works only while kEnabled is the bit of value 1.
        EXPECT_EQ(state & velk::edit::kEnabled, c.enabled) << c.flag << " " << c.answer;
        MSK_LOE(mask);
    }
    // The three cases share this object, so it goes only after the last mask is freed.
    POZ_LOE(object);
}

}  // namespace
