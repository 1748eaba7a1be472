// View sections: zoom, levels, the exchange buffer and the project record.
#include <cstring>

#include "draw_fixture.h"

namespace cad_test {
namespace {

// Every test here starts in CAD mode 1 with a section table of one entry, the whole view 0..100 in
// x and y at level 0. The boxes, counts and levels expected below are worked out from that state.
class SectionsTest : public CadTest {
  protected:
    void SetUp() override {
        CadTest::SetUp();
        start(1);
        CADINI(int16_t{1}, 0.f, 0.f, 100.f, 100.f);
    }
    // "vergrößern" (-0.25) or "verkleinern" (0.25) as the dialogue defines it.
    static int32_t zoom(float factor) {
        const std::vector<uint8_t> t = table();
        const int16_t current = word(t, 400);
        const std::vector<float> b = box(t, current);
        // The box grows by factor times its own size on each side. From 0..100 a factor of -0.25
        // gives dx = -25 and the box 25..75; from there 0.25 gives dx = 12.5 and the box
        // 12.5..87.5.
        const float dx = factor * (b[2] - b[0]), dy = factor * (b[3] - b[1]);
        // From entry 1 the zoom becomes an entry of its own, so the whole view survives. From a
        // later entry the flags 13 replace its box in place, which is why zooming twice still
        // leaves two entries.
        const int16_t flags = current == 1 ? 15 : 13;
        return CADADEF(flags, b[0] - dx, b[1] - dy, b[2] + dx, b[3] + dy);
    }
    // The levels of entries 1..count.
    static std::vector<int> levels() {
        const std::vector<uint8_t> t = table();
        std::vector<int> l;
        // Entry numbers count from 1 but the level bytes from 0, so the level of entry n is at 320
        // + n - 1. The cast makes a byte of 0x80 or more negative, so that it can't pass for a
        // high level.
        for (int i = 0; i < word(t, 402); ++i) l.push_back(static_cast<int8_t>(t[320 + i]));
        return l;
    }
};

TEST_F(SectionsTest, ZoomInThenOut) {
    EXPECT_EQ(zoom(-0.25f), 2);
    std::vector<uint8_t> t = table();
    // The extra parentheses keep the preprocessor from splitting the macro's arguments at the
    // commas inside the braces.
    EXPECT_EQ(box(t, 2), (std::vector<float>{25, 25, 75, 75}));
    EXPECT_EQ(word(t, 402), 2);
    // The word at 404 is the level of the current entry: 0 for the whole view, 1 for a section
    // made from it.
    EXPECT_EQ(word(t, 404), 1);
    EXPECT_EQ(redraws(), 1);
    EXPECT_EQ(message_seen(), -2) << "a section change redraws with the negated count";
    EXPECT_EQ(zoom(0.25f), 2);
    t = table();
    EXPECT_EQ(box(t, 2), (std::vector<float>{12.5f, 12.5f, 87.5f, 87.5f}));
    EXPECT_EQ(word(t, 402), 2);
    float b[4];
    CGMIMA(b[0], b[1], b[2], b[3]);
    EXPECT_FLOAT_EQ(b[0], 12.5f);
    GRMIMA(b[0], b[1], b[2], b[3]);
    EXPECT_FLOAT_EQ(b[1], 12.5f) << "the view shows the section";
}

// A refused definition answers -1 and leaves the table alone. Of the three calls only the last is
// stored, so the count ends at 2, and since the current entry stays 1 nothing is redrawn.
TEST_F(SectionsTest, DefinitionsThatCannotBeStored) {
    EXPECT_EQ(CADADEF(int16_t{34}, 0.f, 0.f, 10.f, 10.f), -1) << "up one level from level 0";
    EXPECT_EQ(CADADEF(int16_t{15}, 0.f, 0.f, 0.005f, 10.f), -1) << "too small";
    EXPECT_EQ(CADADEF(int16_t{11}, 10.f, 10.f, 20.f, 20.f), 1) << "stored ahead, current stays";
    EXPECT_EQ(redraws(), 0);
    EXPECT_EQ(word(table(), 402), 2);
}

// A stored section's frame carries its label, the level and the sibling
// number ("ll.nn"), written 8 pixels high just inside its lower left corner.
TEST_F(SectionsTest, FramesCarryTheirLabels) {
    struct Case {
        int16_t flags;
        float box[4];
        const char* label;  // nullptr: the section is entered, no frame
    } cases[] = {
        {11, {10, 10, 40, 30}, " 1.01"},  // stored ahead of the whole view
        {15, {0, 0, 50, 50}, nullptr},    // sibling 2, entered
        {11, {10, 10, 20, 20}, " 2.01"},  // a child of the one entered
        {11, {30, 30, 40, 40}, " 2.02"},
    };
    // The recorder is set only after the table is defined, and each case clears the calls first,
    // so that a recording holds the drawing of one frame alone.
    cad::set_draw_recorder(record);
    for (const Case& c : cases) {
        calls().clear();
        ASSERT_GT(CADADEF(c.flags, c.box[0], c.box[1], c.box[2], c.box[3]), 0);
        if (c.label == nullptr) continue;
        SCOPED_TRACE(c.label);
        const std::vector<Call> frame = calls();
        // GRFSVK gets a copy, and the label's place is taken from what it leaves in that copy, so
        // the expected label starts from the same corner as the frame's own.
        float b[4] = {c.box[0], c.box[1], c.box[2], c.box[3]};
        GRFSVK(b[0], b[1], b[2], b[3]);
        calls().clear();
        const float unused = 0;
        // The expected strokes come from drawing the same five characters directly: 2 pixels above
        // the corner and 8 pixels high. No stroke coordinates have to be written into the test
        // this way.
        SCHAR(b[0], b[1] + PIXFAY(int16_t{2}), unused, c.label, 5, int16_t{5}, PIXFAK(int16_t{8}), PIXFAY(int16_t{8}),
              1.f, 0.f);
        const std::vector<Call> label = calls();
        ASSERT_FALSE(label.empty());
        ASSERT_GT(frame.size(), label.size()) << "the rectangle, then the label";
        // The label is drawn last, so its strokes are the tail of the frame's recording. With,
        // say, 12 calls in the frame and 8 in the label, the comparison starts at call 4.
        const size_t at = frame.size() - label.size();
        for (size_t i = 0; i < label.size(); ++i) EXPECT_EQ(frame[at + i].points, label[i].points) << i;
    }
    cad::set_draw_recorder(nullptr);
}

TEST_F(SectionsTest, ExchangeBuffer) {
    zoom(-0.25f);
    // Mode 0 only asks for the size, so no buffer is needed. The 410 bytes are a two-byte mark
    // followed by the 408-byte table.
    EXPECT_EQ(CADAUDS(int16_t{0}, velk::addr32_t{0}, int16_t{0}), 410);
    std::vector<uint8_t> buf(410);
    // One byte too few is refused with -2 before the exact size is accepted; a mode that isn't
    // known gives -1 further down.
    EXPECT_EQ(CADAUDS(int16_t{20}, velk::to_addr(buf.data()), int16_t{409}), -2);
    EXPECT_EQ(CADAUDS(int16_t{20}, velk::to_addr(buf.data()), int16_t{410}), 410);
    EXPECT_EQ(velk::get_i16(buf.data()), 7500);
    EXPECT_EQ(CADAUDS(int16_t{5}, velk::to_addr(buf.data()), int16_t{410}), -1);
    // With first entry 0 this mapping cuts the table back to entry 1. Without it the read below
    // would prove nothing, as the zoomed section would still be there.
    CADAUF(int16_t{0}, int16_t{0}, 1.0, 1.0, 0.0, 0.0);
    EXPECT_EQ(word(table(), 402), 1);
    EXPECT_EQ(CADAUDS(int16_t{10}, velk::to_addr(buf.data()), int16_t{410}), 0);
    EXPECT_EQ(word(table(), 400), 2);
    EXPECT_EQ(box(table(), 2), (std::vector<float>{25, 25, 75, 75}));
    // Without the mark the table stays at entry 1.
    velk::put_le16(buf.data(), 7000);
    // The answer is 0 here too, so a caller can't tell from it whether the table was taken over.
    // Only the count shows that the two entries in the buffer were ignored.
    EXPECT_EQ(CADAUDS(int16_t{10}, velk::to_addr(buf.data()), int16_t{410}), 0);
    EXPECT_EQ(word(table(), 402), 1);
}

TEST_F(SectionsTest, ShiftLeavesTheWholeViewInModeOne) {
    zoom(-0.25f);
    // The shift of 10 in x moves the current entry from 25..75 to 35..85, while entry 1 keeps its
    // box.
    CADAUV(int16_t{1}, 10.f, 0.f);
    EXPECT_EQ(box(table(), 1), (std::vector<float>{0, 0, 100, 100}));
    EXPECT_EQ(box(table(), 2), (std::vector<float>{35, 25, 85, 75}));
}

TEST_F(SectionsTest, OverwritingEntryTwentyKeepsLevelsConsistent) {
    // Entry 1 and 19 siblings of level 1 fill the table's 20 places. Flags 11 leave entry 1
    // current, hence the result 1 each time.
    for (int i = 0; i < 19; ++i) ASSERT_EQ(CADADEF(int16_t{11}, 10.f, 10.f, 20.f + i, 20.f), 1);
    EXPECT_EQ(word(table(), 402), 20);
    // The whole view zoomed out once more: entry 20 is overwritten.
    EXPECT_EQ(CADADEF(int16_t{15}, -50.f, -50.f, 150.f, 150.f), 20);
    const std::vector<uint8_t> t = table();
    EXPECT_EQ(word(t, 402), 20);
    EXPECT_EQ(box(t, 20), (std::vector<float>{-50, -50, 150, 150}));
    EXPECT_EQ(static_cast<int8_t>(t[380]), 20) << "last entry of level 1";
    EXPECT_EQ(static_cast<int8_t>(t[360]), 1) << "parent of level 1";

    // A chain of 20 nested entries: the deepest one cannot get a child in
    // its own place.
    CADAUF(int16_t{0}, int16_t{0}, 1.0, 1.0, 0.0, 0.0);
    // Flags 7 nest each box in the one before and enter it, so step i makes entry i + 2 at level i
    // + 1. The last step gives entry 20 at level 19.
    for (int i = 0; i < 19; ++i) ASSERT_EQ(CADADEF(int16_t{7}, 0.f, 0.f, 90.f - i, 90.f - i), i + 2);
    EXPECT_EQ(CADADEF(int16_t{7}, 0.f, 0.f, 5.f, 5.f), -1);
    const std::vector<int> l = levels();
    // The refused child must leave the chain whole: entry i + 1 still has level i, from 0 to 19.
    for (size_t i = 0; i < l.size(); ++i) EXPECT_EQ(l[i], static_cast<int>(i));
}

TEST_F(SectionsTest, DamagedProjectRecordIsNotUsed) {
    // Two nested sections give entry 2 at level 1 and entry 3 at level 2, so the record holds a
    // parent for two levels, which the rows below damage one byte at a time.
    ASSERT_EQ(CADADEF(int16_t{15}, 10.f, 10.f, 90.f, 90.f), 2);
    ASSERT_EQ(CADADEF(int16_t{15}, 20.f, 20.f, 80.f, 80.f), 3);
    ASSERT_EQ(CADSTI(int16_t{2}, int16_t{20210}), 0);
    std::vector<uint8_t> good = records()[(std::pair<int16_t, int16_t>{2, 20210})];
    ASSERT_EQ(good.size(), 408u);
    struct Row {
        const char* what;
        int offset;
        uint8_t value;
    };
    const Row rows[] = {
        {"level of entry 3 beyond the table", 322, 120},
        {"parent of level 2 beyond the table", 361, 90},
        {"parent of level 1 negative", 360, 0xF0},
        {"level of entry 2 below 1", 321, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        std::vector<uint8_t> bad = good;
        bad[static_cast<size_t>(r.offset)] = r.value;
        records()[{2, 20210}] = bad;
        // The answer is the length read, also for a damaged record, so the refusal shows only in
        // the table: one entry, and that one current.
        EXPECT_EQ(CADSTI(int16_t{1}, int16_t{20210}), 408);
        EXPECT_EQ(word(table(), 402), 1);
        EXPECT_EQ(word(table(), 400), 1);
        // Going up a level with the table left must not leave it either.
        EXPECT_EQ(CADADEF(int16_t{34}, 0.f, 0.f, 10.f, 10.f), -1);
    }
    // The undamaged record is read last, to show that the rows failed because of their one changed
    // byte and not because the record is refused altogether.
    records()[{2, 20210}] = good;
    EXPECT_EQ(CADSTI(int16_t{1}, int16_t{20210}), 408);
    EXPECT_EQ(word(table(), 400), 3);
    EXPECT_EQ(word(table(), 404), 2);
}

TEST_F(SectionsTest, StoredCurrentEntryOutsideTheTable) {
    zoom(-0.25f);
    ASSERT_EQ(CADSTI(int16_t{2}, int16_t{20210}), 0);
    std::vector<uint8_t>& rec = records()[{2, 20210}];
    // The table has 20 places, so 21 lies just past its end. The reference reaches into the
    // records, and the next read sees the change without storing it again.
    velk::put_le16(&rec[400], 21);
    EXPECT_EQ(CADSTI(int16_t{1}, int16_t{20210}), 408);
    EXPECT_EQ(word(table(), 400), 1);
    ASSERT_FALSE(lines().empty());
    EXPECT_NE(lines().back().find("*** CADSTI"), std::string::npos);
    rec.resize(400);
    EXPECT_EQ(CADSTI(int16_t{1}, int16_t{20210}), 400) << "a record of another length is not used";
    EXPECT_EQ(word(table(), 402), 1);
}

TEST_F(SectionsTest, ChangingTheCurrentBoxFromOutside) {
    zoom(-0.25f);
    // Mode 0 changes the current entry, here entry 2. A box without width removes it, and entry 1
    // becomes current again.
    CADAUI(int16_t{0}, 30.f, 30.f, 60.f, 60.f);
    EXPECT_EQ(box(table(), 2), (std::vector<float>{30, 30, 60, 60}));
    CADAUI(int16_t{0}, 30.f, 30.f, 30.f, 60.f);  // too narrow: the entry goes
    EXPECT_EQ(word(table(), 402), 1);
    EXPECT_EQ(word(table(), 400), 1);
}

// The protocol lines of a section shown and of a change carry their boxes;
// a change names the box given, also when it changed entry 1 while another
// entry is the current one.
TEST_F(SectionsTest, TheProtocolOfAChangeNamesTheBoxGiven) {
    lines().clear();
    zoom(-0.25f);
    ASSERT_EQ(word(table(), 400), 2);
    ASSERT_FALSE(lines().empty());
    EXPECT_EQ(lines().back().find("Ausschnitt"), 0u);
    EXPECT_NE(lines().back().find("25.000        75.000"), std::string::npos) << lines().back();
    lines().clear();
    // Entry 2 is current but mode 11 changes entry 1. A line built from the current entry would
    // show 25..75 instead of the box given.
    CADAUI(int16_t{11}, -20.f, -20.f, 220.f, 220.f);
    EXPECT_EQ(box(table(), 1), (std::vector<float>{-20, -20, 220, 220}));
    ASSERT_FALSE(lines().empty());
    const std::string& line = lines().back();
    EXPECT_EQ(line.find("CADAUI"), 0u) << line;
    EXPECT_NE(line.find("-20.000"), std::string::npos) << line;
    EXPECT_NE(line.find("220.000"), std::string::npos) << line;
}

TEST_F(SectionsTest, ShrinkingAParentDropsChildrenOutsideIt) {
    ASSERT_EQ(CADADEF(int16_t{15}, 10.f, 10.f, 90.f, 90.f), 2);
    ASSERT_EQ(CADADEF(int16_t{11}, 20.f, 20.f, 40.f, 40.f), 2);
    ASSERT_EQ(CADADEF(int16_t{11}, 60.f, 60.f, 80.f, 80.f), 2);
    // Entry 2 shrinks from 10..90 to 0..50. Its child at 20..40 still fits and stays entry 3; the
    // one at 60..80 lies outside and goes, so the count falls from 4 to 3.
    CADAUI(int16_t{0}, 0.f, 0.f, 50.f, 50.f);
    const std::vector<uint8_t> t = table();
    EXPECT_EQ(word(t, 402), 3) << "the child beyond the new box is removed";
    EXPECT_EQ(word(t, 400), 2);
    EXPECT_EQ(box(t, 3), (std::vector<float>{20, 20, 40, 40}));
    EXPECT_EQ(static_cast<int8_t>(t[381]), 3) << "last entry of level 2";
    EXPECT_EQ(static_cast<int8_t>(t[342]), 1) << "sibling number of entry 3";
}

TEST_F(SectionsTest, MappingFromAnEntryOn) {
    zoom(-0.25f);
    // The mapping scales first and then adds: x goes from 25..75 to 2 * 25 + 10 = 60 and 2 * 75 +
    // 10 = 160, y from 25..75 to 20..70. Entry 1 lies before the first entry named and keeps its
    // box.
    CADAUF(int16_t{0}, int16_t{2}, 2.0, 1.0, 10.0, -5.0);
    EXPECT_EQ(box(table(), 1), (std::vector<float>{0, 0, 100, 100}));
    EXPECT_EQ(box(table(), 2), (std::vector<float>{60, 20, 160, 70}));
    // The one redraw is the zoom's; mode 0 changes the table without drawing.
    EXPECT_EQ(redraws(), 1);
    CADAUF(int16_t{2}, int16_t{2}, 1.0, 1.0, 0.0, 0.0);
    EXPECT_EQ(redraws(), 2) << "mode 2 also redraws";
}

}  // namespace
}  // namespace cad_test
