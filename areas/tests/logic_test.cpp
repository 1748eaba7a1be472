// Decisions of the area menus and masks: enabled menu items, the height of
// the area display table, the target comparison, the signed content, the
// name check, the preview circle, Esc in a mask and the line choice.
#include <cmath>
#include <vector>

#include "../src/logic.h"
#include "areas_fixture.h"

using namespace areas_test;

namespace {

class Logic : public Folder {};

TEST_F(Logic, MenuItemsFollowFileAreasAndPartialAreas) {
    const std::vector<int16_t> codes = {1, 2, 3, 4, 5, 6, 21, 11, 12, 13, 14, 15, 16};
    auto enabled = [&](bool file, int32_t areas, bool loaded, int32_t parts) {
        std::vector<int16_t> on;
        for (int16_t c : codes)
            if (flaeche::menu_item_enabled(c, file, areas, loaded, parts)) on.push_back(c);
        return on;
    };
    using V = std::vector<int16_t>;
    EXPECT_EQ(enabled(true, 0, false, 0), V{1});  // no area: only "neu"
    EXPECT_EQ(enabled(false, 5, true, 3), V{1});  // no file: nothing else
    EXPECT_EQ(enabled(true, 2, false, 0), (V{1, 2, 3, 4, 5, 6, 21}));
    EXPECT_EQ(enabled(true, 2, true, 0), (V{1, 2, 3, 4, 5, 6, 21, 11}));
    EXPECT_EQ(enabled(true, 2, true, 1), codes);
}

TEST_F(Logic, HelpAnchors) {
    const std::pair<int16_t, int16_t> cases[] = {{1, 110}, {6, 160}, {11, 210}, {16, 260}, {21, 310}, {7, 0}, {0, 0}};
    for (const auto& [function, anchor] : cases) EXPECT_EQ(flaeche::help_anchor(function), anchor) << function;
}

TEST_F(Logic, DisplayTableHeight) {
    const std::pair<int32_t, int16_t> cases[] = {{0, 10}, {3, 10}, {5, 10}, {12, 17}, {15, 20}, {30, 20}, {32000, 20}};
    for (const auto& [areas, rows] : cases) EXPECT_EQ(flaeche::display_table_height(areas), rows) << areas;
}

TEST_F(Logic, TargetComparison) {
    struct Case {
        double target, computed, permitted, diff;
        int16_t use;
    } cases[] = {
        {0.0, 80.0, 5.0, 0.0, 0},     // no target
        {100.0, 100.0, 0.5, 0.0, 1},  // equal
        {100.0, -98.0, 3.0, 2.0, 1},  // the computed area counts by its size
        {100.0, 97.0, 3.0, 3.0, 0},   // exactly the permitted difference
        {100.0, 100.0, 0.0, 0.0, 0},  // no permitted difference
        {-5.0, 10.0, 100.0, 0.0, 0},  // a negative target counts as none
    };
    for (const Case& c : cases) {
        double diff = 9.0;
        int16_t use = 9;
        flaeche::compare_target(c.target, c.computed, c.permitted, diff, use);
        EXPECT_DOUBLE_EQ(diff, c.diff) << c.target << " " << c.computed;
        EXPECT_EQ(use, c.use) << c.target << " " << c.computed;
    }
}

TEST_F(Logic, SignedContentFlipsOnlyNegativeLines) {
    EXPECT_EQ(flaeche::signed_content(-12.5, 1, 1), 12.5);
    EXPECT_EQ(flaeche::signed_content(12.5, 0, 1), -12.5);
    EXPECT_EQ(flaeche::signed_content(12.5, 0, 0), 12.5);
    EXPECT_EQ(flaeche::signed_content(12.5, 1, 0), 12.5);
}

TEST_F(Logic, NameCheck) {
    const int16_t h = new_names();
    put(h, Rec("Acker"));
    put(h, Rec("Wiese"));
    const char wiese[] = "WIESE         ", acker[] = "Acker         ", neu[] = "Neu           ",
               blank[] = "              ";
    // In the change mask of "Wiese" (entry 2).
    EXPECT_EQ(flaeche::name_problem(h, wiese, 2, true, true), 0);
    EXPECT_EQ(flaeche::name_problem(h, acker, 2, true, true), 1234);
    EXPECT_EQ(flaeche::name_problem(h, acker, 2, false, true), 0);      // unchanged: no check on leaving
    EXPECT_EQ(flaeche::name_problem(h, acker, 2, false, false), 1234);  // but on OK
    EXPECT_EQ(flaeche::name_problem(h, neu, 0, true, true), 0);
    EXPECT_EQ(flaeche::name_problem(h, blank, 0, true, false), 1233);
    STB_ZU(k0, h);
}

TEST_F(Logic, PreviewCircleOfTarget) {
    EXPECT_NEAR(flaeche::preview_radius(100.0, 0.2), 5.642, 5e-4);
    EXPECT_DOUBLE_EQ(flaeche::preview_radius(0.01, 0.2), 0.2);  // at least the point mark
}

struct Script {
    std::vector<flaeche::MaskStep> steps;
    size_t at = 0;
    int16_t* field = nullptr;
};
flaeche::MaskStep run_script(void* c) {
    Script& s = *static_cast<Script*>(c);
    const flaeche::MaskStep step = s.steps.at(s.at++);
    if (step.result == 1) *s.field = 2;  // the user edits the coordinate decimals
    return step;
}

TEST_F(Logic, EscInMaskKeepsSettings) {
    struct Case {
        std::vector<flaeche::MaskStep> steps;
        int16_t result, changed, decimals;
    } cases[] = {
        {{{1, 0}, {0, 27}}, 0, 0, 9},   // edited, then Esc
        {{{1, 0}, {0, 10}}, 1, 1, 2},   // edited, then Enter
        {{{0, 10}}, 1, 0, 9},           // Enter without a change
        {{{1, 0}, {-3, 0}}, -3, 1, 2},  // the mask fails
    };
    for (const Case& c : cases) {
        int16_t words[6] = {9, 9, 9, 1, 1, 1};
        Script s{c.steps, 0, &words[0]};
        int16_t changed = 9;
        EXPECT_EQ(flaeche::mask_loop(run_script, &s, words, sizeof words, changed), c.result);
        EXPECT_EQ(changed, c.changed);
        EXPECT_EQ(words[0], c.decimals);
    }
}

TEST_F(Logic, LineChoiceReplacesConfirmsAndDrops) {
    flaeche::LineChoice c;
    EXPECT_EQ(c.pick(false, 0, 0), 2);  // nothing chosen: a beep
    EXPECT_EQ(c.pick(true, 3, 17), 0);
    EXPECT_EQ(c.pick(true, 3, 18), 0);  // another line replaces it
    EXPECT_EQ(c.record, 18);
    EXPECT_EQ(c.pick(true, 4, 18), 0);  // same record on another layer: another line
    EXPECT_EQ(c.pick(true, 4, 18), 1);  // the same line confirms
    EXPECT_EQ(c.pick(false, 0, 0), 3);  // empty space drops the choice
    EXPECT_FALSE(c.chosen);
    EXPECT_EQ(c.pick(false, 0, 0), 2);
}

}  // namespace
