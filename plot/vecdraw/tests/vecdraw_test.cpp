// Plot texts, the change journal, the element drawing and the overlay of
// _VECDRAW's own copy of the plot-file library.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "alloc_walk.h"
#include "block/blocks.h"
#include "block/heap.h"
#include "cad/cad.h"
#include "platform/files.h"
#include "platform/keyscript.h"
#include "plotfile/memarea.h"
#include "plotfile/pltfile.h"
#include "runtime/fmtio.h"
#include "screen/registry.h"
#include "screen/textwin.h"
#include "screen/window.h"
#include "test_dir.h"
#include "velk/cnf.h"
#include "vecdraw/journal.h"
#include "vecdraw/overlay.h"
#include "vecdraw/texts.h"

namespace {

using Bytes = std::vector<uint8_t>;

// One call of the line output. In the records built here, type 0x10 arrives as pen 0 (move) and
// type 0x11 as pen 1 (draw).
struct Point {
    float x, y;
    int16_t pen;
};
// The static vector outlives the single test, so SetUp empties it; a test that draws several times
// clears it between the drawings.
std::vector<Point>& points() {
    static std::vector<Point> p;
    return p;
}
// Has the signature of the library's point output, so the same function serves TEXZEI, draw_arc
// and set_line_output.
void keep(const float& x, const float& y, const int16_t& pen) { points().push_back({x, y, pen}); }

struct Drawn {
    int16_t code;
    float x, y;
};
std::vector<Drawn>& drawn() {
    static std::vector<Drawn> d;
    return d;
}
// Fonts 1 to 9 exist except 7; every character is one height wide.
int16_t has_font(int16_t f) { return f >= 1 && f <= 9 && f != 7 ? 1 : 0; }
// Widths are in hundredths of the height, so at width factor 1 a line of n characters measures n x
// height: "AB" at height 2 is 4 wide.
int16_t width_100(int16_t, int16_t) { return 100; }
// Ignores the point output it is given. Characters therefore land in drawn() and leave no strokes
// in points(), where a text's frame, leader, underline or symbol strokes can be counted by
// themselves.
void draw_char(int16_t code, float x, float y, float, float, float, float, int16_t, float, int16_t, int16_t, int16_t,
               float, PointOutput) {
    drawn().push_back({code, x, y});
}
// Handed over by address in SetUp, so it has to live as long as the library may use it; a
// namespace constant does.
const vecdraw::FontService kFonts{has_font, has_font, width_100, draw_char};

// Works on its own copy and returns it, so calls can be nested. memcpy is needed because reals sit
// at odd offsets such as 3 and 7. There is no bounds check: at + 4 must not exceed the size of the
// record.
Bytes with_real(Bytes r, size_t at, float v) {
    std::memcpy(r.data() + at, &v, 4);
    return r;
}
// The two-byte counterpart of with_real, under the same precondition: at + 2 must lie within the
// record.
Bytes with_word(Bytes r, size_t at, int16_t v) {
    std::memcpy(r.data() + at, &v, 2);
    return r;
}
// Builds an 11-byte record: the type in byte 0, x in bytes 3 to 6, y in bytes 7 to 10. The journal
// tests rely on this length when they compare the used size of the area with multiples of 11.
Bytes line(uint8_t type, float x, float y) {
    return with_real(with_real(Bytes{type, 3, 1, 0, 0, 0, 0, 0, 0, 0, 0}, 3, x), 7, y);
}

// Gives each test fresh library state and a working directory of its own. The library keeps its
// state in globals, so whatever a test changes beyond what TearDown restores, such as the symbol
// hooks or the file chooser, the test has to put back itself.
class VecdrawTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Saved before the change of directory; TearDown returns here.
        old_cwd_ = std::filesystem::current_path();
        std::filesystem::current_path(tmp_.path());
        screen::registry_reset();
        block::heap_reset();
        // The order matters from here on: heap first, then the blocks, then the plot-file
        // management. TearDown closes them in reverse.
        ASSERT_EQ(_HEAP_INI(), 0);
        block::blocks_reset();
        ASSERT_EQ(_BLKINI(int16_t{0}), 0);
        rt::reset_io();
        ASSERT_EQ(PLT_VERW_AUFZU(int16_t{0}), 0);
        vecdraw::set_font_service(&kFonts);
        VECDRAW();
        // Set after VECDRAW(), so this value holds whatever that call leaves. ArcsBecomePolylines
        // shows the difference: kind 3 divides arcs by plot units, kind 1 by screen pixels.
        vecdraw::output_kind() = 3;
        vecdraw::set_line_output(keep);
        points().clear();
        drawn().clear();
        // The stand-ins are called from inside the library: room made here
        // keeps the walk's refusals to what the library itself asks.
        points().reserve(4096);
        drawn().reserve(4096);
    }
    void TearDown() override {
        vecdraw::set_line_output(nullptr);
        vecdraw::set_font_service(nullptr);
        vecdraw::set_message(nullptr);
        PLT_VERW_AUFZU(int16_t{-1});
        rt::reset_io();
        block::blocks_reset();
        block::heap_reset();
        screen::registry_reset();
        std::filesystem::current_path(old_cwd_);
    }
    // A horizontal text at the origin with height 1 and width factor 1, so that expected widths
    // equal character counts. The text is cut at 120 bytes, and its length is set to match the
    // cut.
    static TextLayout layout(const std::string& text, int16_t flags, int16_t font = 1) {
        TextLayout r{};
        std::memcpy(r.text, text.data(), std::min<size_t>(text.size(), 120));
        r.text_length = static_cast<int16_t>(std::min<size_t>(text.size(), 120));
        r.cosine = 1;
        r.font = font;
        r.height = 1;
        r.width_mode = 1;
        r.width_value = 1;
        r.flags = flags;
        return r;
    }
    // An empty project configuration file: format 700, 500 free entries.
    static void project_configuration() {
        // A 16-byte head and 500 zeroed entries of 8 bytes, 4016 bytes in all; the total is also
        // stored in the head at offset 4. A failing ASSERT leaves only this helper, which is why
        // callers wrap it in ASSERT_NO_FATAL_FAILURE.
        std::vector<uint8_t> prd(16 + 8 * 500, 0);
        const int16_t format = 700, free_entries = 500;
        const int32_t size = static_cast<int32_t>(prd.size());
        std::memcpy(prd.data(), &format, 2);
        std::memcpy(prd.data() + 2, &free_entries, 2);
        std::memcpy(prd.data() + 4, &size, 4);
        std::FILE* f = std::fopen("VELK7.PRD", "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(prd.data(), 1, prd.size(), f);
        std::fclose(f);
    }
    // Copies just the first code_count entries, so that leftovers further back in the list do not
    // enter a comparison.
    static std::vector<int16_t> codes(const TextLayout& r) {
        std::vector<int16_t> c;
        for (int i = 0; i < r.code_count; ++i) c.push_back(static_cast<int16_t>(r.codes[i]));
        return c;
    }

    plat_test::TempDir tmp_;
    std::filesystem::path old_cwd_;
};

using VecText = VecdrawTest;
using VecJournal = VecdrawTest;
using VecRecord = VecdrawTest;
using VecOverlay = VecdrawTest;

// At height 2 each line of two characters is 4 wide, and flags 0x3 centre it, which puts the start
// at -4 / 2 = -2. Two lines make (1.6 + 1) x 2 = 5.2 high: one line pitch and one character
// height.
TEST_F(VecText, LineBreakGivesTwoLinesEachCentredOnTheReference) {
    TextLayout r = layout("AB$\\CD", 0x3);
    r.height = 2;
    ASSERT_NE(TEXABM(r), 0);
    EXPECT_EQ(r.lines, 2);
    EXPECT_EQ(r.characters, 2);
    EXPECT_FLOAT_EQ(r.width, 4);
    EXPECT_FLOAT_EQ(r.block_height, (1 * 1.6f + 1) * 2);
    EXPECT_FLOAT_EQ(r.start_x, -2);
    TEXZEI(int16_t{0}, r, keep);
    ASSERT_EQ(drawn().size(), 4u);
    // Each line's middle lies on the reference (x 0); the first line above.
    EXPECT_EQ(drawn()[2].code, 'C');
    EXPECT_FLOAT_EQ(drawn()[0].x, drawn()[2].x);
    EXPECT_FLOAT_EQ(drawn()[1].x, drawn()[3].x);
    EXPECT_FLOAT_EQ(drawn()[0].x, -2);  // cells of 2 from -2 to 2
    EXPECT_FLOAT_EQ(drawn()[1].x, 0);
    EXPECT_FLOAT_EQ(drawn()[0].y - drawn()[2].y, 1.6f * 2);
}

// Each list opens with 901, the code of the starting font 1 (900 + font), just as "$F3;" adds 903.
// A switch needs its semicolon: "$F2X" stays plain text, "$" included. A raised digit takes two
// codes, 801 and the digit.
TEST_F(VecText, EscapesBecomeCodes) {
    const std::string fd(1, '\xFD');
    const struct {
        std::string text;
        std::vector<int16_t> codes;
    } cases[] = {
        {"$F7;X", {901, 'X'}},  // font 7 missing: removed, font kept
        {"$F3;X", {901, 903, 'X'}},
        {"$Z", {901, 32}},  // no meaning: a blank
        {"$PX", {901, '$', 'P', 'X'}},
        {"$PH", {901, 802}},
        {"A$", {901, 'A'}},  // a trailing lone "$" draws nothing
        {fd, {901, 801, '2'}},
        {"$3", {901, 801, '3'}},
        {"$K1$S=$_", {901, 811, 822, 501}},
        {"$F2X", {901, '$', 'F', '2', 'X'}},
        {"\x8E", {901, 1}},
    };
    for (const auto& c : cases) {
        TextLayout r = layout(c.text, 0);
        ASSERT_NE(TEXABM(r), 0) << c.text;
        EXPECT_EQ(codes(r), c.codes) << c.text;
    }
}

// Symbol 5 has a box 1.0 wide and advances by 1.2 times that, hence 120 hundredths from SYMTXB and
// 1.2 + 1 = 2.2 with the "A". It is coded as 1000 + 5. "$[6]" has no box and leaves no code.
TEST_F(VecText, InlineSymbolsThatExistTakeTheirBoxWidth) {
    // The hook returns 1 with the corners filled in, or 0 for a symbol that does not exist.
    vecdraw::set_symbol_box([](int16_t symbol, float& x1, float& y1, float& x2, float& y2) -> int16_t {
        if (symbol != 5) return 0;
        x1 = -0.5f, y1 = -0.5f, x2 = 0.5f, y2 = 0.5f;
        return 1;
    });
    TextLayout r = layout("$[5]A$[6]", 0);
    ASSERT_NE(TEXABM(r), 0);
    EXPECT_EQ(codes(r), (std::vector<int16_t>{901, 1005, 'A'}));
    EXPECT_EQ(SYMTXB(int16_t{5}), 120);
    EXPECT_FLOAT_EQ(r.width, 1.2f + 1);
    // TearDown does not reset this hook; left set, it would give later tests a symbol 5.
    vecdraw::set_symbol_box(nullptr);
}

// An inline symbol is drawn as a character of the line: its left edge at the
// pen position, its y = 0 on the baseline, scaled by height x width factor
// (or size / w x 0.8 in fixed pitch), slanted, raised and decorated with the
// text. The symbol: box -0.5 to 0.5, one stroke from (0, 0) to (0, 1).
TEST_F(VecText, InlineSymbolsAreDrawnAsCharactersOfTheLine) {
    vecdraw::set_symbol_box([](int16_t symbol, float& x1, float& y1, float& x2, float& y2) -> int16_t {
        if (symbol != 5) return 0;
        x1 = -0.5f, y1 = -0.5f, x2 = 0.5f, y2 = 0.5f;
        return 1;
    });
    vecdraw::set_symbol_strokes([](int16_t symbol, const float*& p, int16_t& n) {
        // Static because the hook hands out a pointer to the points, which the caller reads after
        // the hook has returned. n counts points, so 2 stands for four floats.
        static const float stroke[4] = {0, 0, 0, 1};
        p = stroke;
        n = 2;
        return symbol == 5;
    });
    struct Case {
        const char* text;
        int16_t width_mode;
        float width_value;
        std::vector<std::pair<float, float>> at;  // the strokes' points from the start
    };
    // At this slant a point one height (2) above the baseline moves right by 2 x 0.26795 = 0.536.
    const float h = 2, slant = 0.26795f;
    // The stroke runs through the middle of the box, so its x is half the symbol's width: 0.5 x 2
    // = 1, or 0.5 x 2.4 = 1.2 in fixed pitch. Raising and lowering halve the height but not the
    // width, so x stays 1: raised, the stroke runs from 1.2 to 2.2, lowered, from -0.6 to 0.4. The
    // underline is 1.2 x 2 = 2.4 long and lies at -0.24.
    const Case cases[] = {
        {"$[5]", 1, 1, {{1, 0}, {1, 2}}},                                          // k = 2, left edge at the start
        {"$PH$[5]", 1, 1, {{1, 0.6f * h}, {1, 0.6f * h + 0.5f * h}}},              // raised
        {"$PT$[5]", 1, 1, {{1, -0.3f * h}, {1, 0.5f * h - 0.3f * h}}},             // lowered
        {"$K1$[5]", 1, 1, {{1, 0}, {1 + h * slant, h}}},                           // slanted
        {"$[5]", 11, 3, {{1.2f, 0}, {1.2f, 2}}},                                   // fixed pitch: k = 3 / 1 x 0.8
        {"$S_$[5]", 1, 1, {{1, 0}, {1, 2}, {0, -0.12f * h}, {2.4f, -0.12f * h}}},  // underlined along 1.2 k w
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TextLayout r = layout(c.text, 0);
        r.height = h;
        r.width_mode = c.width_mode;
        r.width_value = c.width_value;
        ASSERT_NE(TEXABM(r), 0);
        // Emptied in each round, since the strokes are compared from index 0.
        points().clear();
        TEXZEI(int16_t{0}, r, keep);
        ASSERT_EQ(points().size(), c.at.size());
        for (size_t i = 0; i < c.at.size(); ++i) {
            // Measured from the start that TEXABM worked out, so the expected values do not depend
            // on how the text is aligned.
            EXPECT_NEAR(points()[i].x - r.start_x, c.at[i].first, 1e-4) << i;
            EXPECT_NEAR(points()[i].y - r.start_y, c.at[i].second, 1e-4) << i;
        }
    }
    vecdraw::set_symbol_strokes(nullptr);
    vecdraw::set_symbol_box(nullptr);
}

// 120 characters would need 240 codes besides the font code. The list ends at 121 entries: code
// 901 at index 0, then 60 whole pairs. The last pair sits at 119 and 120, so no 801 is left
// without its digit.
TEST_F(VecText, CodeListNeverOverflows) {
    TextLayout r = layout(std::string(120, '\xFD'), 0);
    // A stale line count from earlier use; TEXABM has to overwrite it, not add to it.
    r.lines = 77;
    ASSERT_NE(TEXABM(r), 0);
    EXPECT_EQ(r.code_count, 121);
    EXPECT_EQ(r.lines, 1);
    EXPECT_EQ(r.codes[119], 801);
    EXPECT_EQ(r.codes[120], '2');
    // Drawing a record whose counts were damaged stays inside its lists.
    r.code_count = 30000;
    r.lines = 30000;
    TEXZEI(int16_t{0}, r, keep);
    EXPECT_EQ(drawn().size(), 60u);  // the raised "2"s
}

// Bit 0x200 asks for the frame, 0x800 with 0x100 for a leader from the text box. For an empty text
// both are left out, though it still counts as one line of height 1.
TEST_F(VecText, EmptyTextHasNoFrameNoLeaderAndOneHeight) {
    TextLayout r = layout("", 0x200 | 0x800 | 0x100);
    // Far outside the box, so it is the empty text that suppresses the leader and not the rule for
    // points inside the box.
    r.leader_x = 50, r.leader_y = 50;
    ASSERT_NE(TEXABM(r), 0);
    EXPECT_EQ(r.lines, 1);
    EXPECT_FLOAT_EQ(r.block_height, 1);
    TEXZEI(int16_t{0}, r, keep);
    EXPECT_TRUE(points().empty());
    // The same with a text: a closed frame and one leader line.
    r = layout("AB", 0x200 | 0x800 | 0x100 | 0x5);
    // Half the text height, which makes the leader horizontal, so that its clearances show in x
    // alone.
    r.leader_x = 50, r.leader_y = 0.5f;
    ASSERT_NE(TEXABM(r), 0);
    TEXZEI(int16_t{0}, r, keep);
    // Five points for the closed frame, the fifth repeating the first, and two for the leader.
    ASSERT_EQ(points().size(), 7u);
    EXPECT_FLOAT_EQ(points()[4].x, points()[0].x);
    EXPECT_FLOAT_EQ(points()[5].x, 2 + 0.5f);  // from the box point at clearance
    // The leader stops 0.1 short of its target point.
    EXPECT_NEAR(points()[6].x, 50 - 0.1f, 1e-4);
}

TEST_F(VecText, UnderlineLeaderRunsToTheNearerEnd) {
    TextLayout r = layout("AB", 0x800 | 0x1000 | 0x5);
    r.leader_x = 5, r.leader_y = -3;
    ASSERT_NE(TEXABM(r), 0);
    TEXZEI(int16_t{0}, r, keep);
    ASSERT_EQ(points().size(), 3u);
    EXPECT_FLOAT_EQ(points()[0].x, 5);
    EXPECT_FLOAT_EQ(points()[1].x, 2);  // the right end is nearer
    EXPECT_FLOAT_EQ(points()[1].y, -0.4f);
    EXPECT_FLOAT_EQ(points()[2].x, 0);
    // A leader point inside the box draws no leader.
    points().clear();
    // The measured record is used again without another TEXABM: text, font and size are unchanged,
    // and TEXZEI reads the flags and the leader point when it draws.
    r.flags = static_cast<int16_t>(0x800 | 0x100 | 0x5);
    r.leader_x = 1, r.leader_y = 0.5f;
    TEXZEI(int16_t{0}, r, keep);
    EXPECT_TRUE(points().empty());
}

// Font 7 is the one has_font denies. As the starting font it makes TEXABM return 0, whereas a
// switch to it inside a text is merely dropped.
TEST_F(VecText, MissingFontStopsTheLayout) {
    TextLayout r = layout("AB", 0, 7);
    EXPECT_EQ(TEXABM(r), 0);
}

// "AB" at height 2 covers 10 to 14 by 20 to 22, and the margin of 1 is added on every side.
// Corners 0 and 2 are opposite each other, so checking these two fixes the whole box.
TEST_F(VecText, TextBoxHasAHalfHeightMargin) {
    float cx[4], cy[4];
    TEXPKAS(0, "AB", 2, 2, 10.f, 20.f, 1.f, 0.f, 1, 2.f, 0.f, 1, 1.f, 0x5, cx, cy);
    EXPECT_FLOAT_EQ(cx[0], 9);
    EXPECT_FLOAT_EQ(cy[0], 19);
    EXPECT_FLOAT_EQ(cx[2], 10 + 4 + 1);
    EXPECT_FLOAT_EQ(cy[2], 20 + 2 + 1);
}

// RICHT_NORM scales a direction to length 1, so (3, 4) becomes (0.6, 0.8). The zero vector has no
// direction and becomes (1, 0), which avoids a division by zero.
TEST_F(VecJournal, DirectionsAndAngles) {
    const struct { float c, s, ec, es; } cases[] = {{0, 0, 1, 0}, {0.6f, 0.8f, 0.6f, 0.8f}, {3, 4, 0.6f, 0.8f}};
    for (const auto& k : cases) {
        float c = k.c, s = k.s;
        RICHT_NORM(c, s);
        EXPECT_NEAR(c, k.ec, 1e-6) << k.c;
        EXPECT_NEAR(s, k.es, 1e-6) << k.s;
    }
    EXPECT_NEAR(WINKEL_NORM(-1.0f), 6.2831853f - 1, 1e-5);
    // Passed in as 0 and set by the call. For 1 and -1 the sense is -1 and the second angle stays
    // negative, while WINKEL_NORM turns the same -1 into about 5.283.
    int16_t sense = 0;
    float a = 1, b = -1;
    WINKEL_PAAR(sense, a, b);
    EXPECT_EQ(sense, -1);
    EXPECT_NEAR(a, 1, 1e-6);
    EXPECT_NEAR(b, -1, 1e-6);
}

// MEM_UNDO(1) sets a marker, and an undo goes back to the latest one. MEM_INFO(2) gives the used
// length, which is compared before and after each step. Mode 10 is the undo that MEM_REDO can take
// back.
TEST_F(VecJournal, UndoAndRedoOfAnInsertion) {
    PLT_OBJ_FREIPOS(int16_t{0});
    int32_t pos = 0;
    const Bytes a = line(0x10, 1, 2), b = line(0x11, 3, 4);
    ASSERT_EQ(MEM_SATZ_SHR(int16_t{3}, pos, a.data()), 0);
    MEM_UNDO(int16_t{1});
    // Right after a marker nothing changes.
    const int32_t before = MEM_INFO(int16_t{2});
    ASSERT_EQ(MEM_UNDO(int16_t{0}), 0);
    EXPECT_EQ(MEM_INFO(int16_t{2}), before);
    MEM_UNDO(int16_t{1});
    ASSERT_EQ(MEM_SATZ_SHR(int16_t{3}, pos, b.data()), 0);
    const int32_t with_b = MEM_INFO(int16_t{2});
    ASSERT_EQ(MEM_UNDO(int16_t{10}), 0);
    EXPECT_EQ(MEM_INFO(int16_t{2}), before);
    ASSERT_EQ(MEM_REDO(int16_t{1}), 0);
    EXPECT_EQ(MEM_INFO(int16_t{2}), with_b);
    uint8_t buf[130] = {};
    // After the insertion pos leads to b. The reader takes its position by reference, so it gets a
    // copy and pos stays usable for the next write.
    int32_t p = pos;
    ASSERT_EQ(MEM_SATZ_LES(int16_t{0}, p, buf), 1);
    EXPECT_EQ(Bytes(buf, buf + 11), b);
    // A new change empties the redo journal.
    ASSERT_EQ(MEM_UNDO(int16_t{10}), 0);
    EXPECT_EQ(MEM_INFO(int16_t{2}), before);
    ASSERT_EQ(MEM_SATZ_SHR(int16_t{3}, pos, a.data()), 0);
    EXPECT_EQ(MEM_REDO(int16_t{1}), -1);
}

// Records inserted after the first one until memory is refused (the area's
// growth or the journal's own): the area holds the first record and every
// insertion made, whole; undoing the step takes back exactly those, or,
// when the journal could not keep the step, takes back nothing.
TEST_F(VecJournal, UndoTakesBackOnlyTheInsertionsMade) {
    const Bytes a = line(0x10, 1, 2), b = line(0x11, 3, 4);
    // True if the area holds a followed by exactly this many copies of b. The length is checked
    // first: 11 bytes a record, so 3 insertions make 44. Mode 0 then reads at p, and mode 3 reads
    // the following record and moves p on.
    const auto holds = [&](int32_t inserted) {
        if (MEM_INFO(int16_t{2}) != 11 * (inserted + 1)) return false;
        uint8_t buf[130] = {};
        int32_t p = 1;
        if (MEM_SATZ_LES(int16_t{0}, p, buf) != 1 || Bytes(buf, buf + 11) != a) return false;
        for (int32_t i = 0; i < inserted; ++i)
            if (MEM_SATZ_LES(int16_t{3}, p, buf) != 1 || Bytes(buf, buf + 11) != b) return false;
        return true;
    };
    int32_t inserted = 0;
    const int64_t calls = plat_test::allocation_walk(
        [&] {
            // Closed and opened again for each step of the walk, so that each starts from an empty
            // area and an empty journal.
            PLT_VERW_AUFZU(int16_t{-1});
            ASSERT_EQ(PLT_VERW_AUFZU(int16_t{0}), 0);
            ASSERT_GT(PLT_OBJ_FREIPOS(int16_t{0}), 0);
            int32_t pos = 0;
            ASSERT_EQ(MEM_SATZ_SHR(int16_t{3}, pos, a.data()), 0);
            MEM_UNDO(int16_t{1});
            inserted = 0;
        },
        [&] {
            // Each one after the first record: the area grows past its first size.
            for (; inserted < 2000; ++inserted) {
                // Set anew for each insertion because the call takes it by reference. Inserting
                // after the record at 1 keeps a in front, and since the copies of b are identical,
                // their order does not matter to holds.
                int32_t pos = 1;
                if (MEM_SATZ_SHR(int16_t{2}, pos, b.data()) != 0) break;
            }
            return int64_t{inserted};
        },
        [&](const plat_test::AllocStep& step, int64_t) {
            EXPECT_EQ(step.guarded, 0);
            EXPECT_TRUE(holds(inserted)) << inserted << " inserted";
            // The result decides what must hold: 0 means the whole step is gone, anything else
            // that the area is untouched. A partial undo fails either way.
            const int16_t undone = MEM_UNDO(int16_t{0});
            if (undone == 0) {
                EXPECT_TRUE(holds(0)) << "undone from " << inserted;
            } else {
                // A failed undo is accepted only in a step where memory was really refused.
                EXPECT_TRUE(step.refused);
                EXPECT_TRUE(holds(inserted)) << "nothing undone of " << inserted;
            }
        });
    // Guards against a walk that met no allocation and so proved nothing.
    EXPECT_GT(calls, 0);
}

TEST_F(VecJournal, DeletingTheTableEmptiesTheJournal) {
    const int16_t t = PLT_OBJ_FREIPOS(int16_t{0});
    int32_t pos = 0;
    const Bytes a = line(0x10, 1, 2);
    for (int i = 0; i < 5; ++i) ASSERT_EQ(MEM_SATZ_SHR(int16_t{3}, pos, a.data()), 0);
    const int32_t blocks = block::heap_allocation_count();
    ASSERT_EQ(MEM_TLOE(t), 0);
    // At least two allocations must go, so releasing a single block is not enough. The undo that
    // follows finds nothing to take back and returns -1.
    EXPECT_LT(block::heap_allocation_count(), blocks - 1);
    EXPECT_EQ(MEM_UNDO(int16_t{0}), -1);
}

// Off screen a radius of 1 gives 62.8, rounded up to 63 segments and so 64 points. On screen 100
// pixels give 628.3 / 5 = 125.7, so 126 segments and 127 points. A radius of 0.00005 draws
// nothing.
TEST_F(VecRecord, ArcsBecomePolylines) {
    vecdraw::Arc a;
    a.r1 = a.r2 = 1;
    a.start = a.end = 1;
    vecdraw::draw_arc(a, 1, keep);
    // Equal angles: the full turn, 2 pi x 1 x 10 segments off screen.
    ASSERT_EQ(points().size(), 64u);
    EXPECT_NEAR(points().front().x, points().back().x, 1e-4);
    EXPECT_NEAR(points().front().y, points().back().y, 1e-4);
    points().clear();
    a.r1 = a.r2 = 0.00005f;
    vecdraw::draw_arc(a, 1, keep);
    EXPECT_TRUE(points().empty());
    // On screen the segments are 5 pixels long.
    vecdraw::output_kind() = 1;
    // Plot units per pixel, so the radius is 100 pixels whatever the current screen scale is.
    const float pixel = PIXFAK(int16_t{1});
    ASSERT_GT(pixel, 0);
    a.r1 = a.r2 = 100 * pixel;
    a.start = a.end = 0;
    vecdraw::draw_arc(a, 1, keep);
    EXPECT_EQ(points().size(), 126u + 1);
}

// In type 0x52 a size of zero is read as 1, and direction words are scaled so that 16384 means
// 1.0.
TEST_F(VecRecord, SymbolSizeZeroCountsAsOne) {
    Bytes r(21, 0);
    r[0] = 0x52;
    r = with_word(r, 3, 12);
    r = with_real(r, 7, 5);
    r = with_word(r, 15, 0);
    r = with_word(r, 17, 16384);
    const vecdraw::SymbolElement e = vecdraw::symbol_element(r.data());
    EXPECT_EQ(e.symbol, 12);
    EXPECT_FLOAT_EQ(e.size, 1);
    EXPECT_FLOAT_EQ(e.size2, 1);
    EXPECT_FLOAT_EQ(e.x, 5);
    EXPECT_FLOAT_EQ(e.sine, 1);
    r[0] = 0x50;
    // Type 0x50 keeps its size at offset 5 in hundredths: -250 gives size -2.5, while size2 takes
    // the absolute value 2.5. The direction word left from before is ignored, so the cosine is 1.
    r = with_word(r, 5, -250);
    const vecdraw::SymbolElement plain = vecdraw::symbol_element(r.data());
    EXPECT_FLOAT_EQ(plain.size, -2.5f);
    EXPECT_FLOAT_EQ(plain.size2, 2.5f);
    EXPECT_FLOAT_EQ(plain.cosine, 1);
}

// Sizes and offsets are stored in hundredths. The reference is (10, 20); the offset along the
// text, 200, is dropped, and the offset across, 300, adds 3 to y, giving (10, 23). The old
// reference becomes the leader point and the leader flag 0x800 is set. The zero width fields come
// out as mode 1 and factor 1.
TEST_F(VecRecord, OffsetTextHeadKeepsOnlyTheOffsetAcross) {
    Bytes r(27, 0);
    r[0] = 0x32;
    r = with_word(r, 3, 0x1);
    r = with_real(r, 5, 10);
    r = with_real(r, 9, 20);
    r = with_word(r, 13, 100);
    r = with_word(r, 19, 16384);
    r = with_word(r, 23, 200);
    r = with_word(r, 25, 300);
    TextLayout t{};
    ASSERT_TRUE(vecdraw::text_head(r.data(), t));
    EXPECT_FLOAT_EQ(t.x, 10);
    EXPECT_FLOAT_EQ(t.y, 23);
    EXPECT_EQ(t.flags & 0x800, 0x800);
    EXPECT_FLOAT_EQ(t.leader_y, 20);
    EXPECT_EQ(t.width_mode, 1);
    EXPECT_FLOAT_EQ(t.width_value, 1);
}

}  // namespace

namespace {

// One object to be written by write_plot. Type 1 is drawn as a site-plan layer, type 2 is not.
// Names are cut or padded with blanks to 8 characters.
struct PlotObject {
    int16_t type;
    std::string name;
    Bytes records;
};

// A plot file as the plot writer leaves it: header, content table, objects.
// `lengths`: a record-length table of that version comes first.
void write_plot(const std::string& path, const std::vector<PlotObject>& objects, float scale, int16_t flags = 1,
                int16_t version = 0, const Bytes& lengths = {}) {
    PltHeader h{};
    h.version = 7002;
    std::memset(h.name, ' ', sizeof h.name);
    std::memset(h.ident, ' ', sizeof h.ident);
    h.entry_length = 20;
    // The length table takes an entry in the content table but is not counted among the objects.
    const size_t entries = objects.size() + (lengths.empty() ? 0 : 1);
    h.entries = static_cast<int16_t>(entries);
    h.objects = static_cast<int16_t>(objects.size());
    h.flags = flags;
    h.scale = scale;
    Bytes out(sizeof h);
    std::memcpy(out.data(), &h, sizeof h);
    // Data begins after the 100-byte header and 20 bytes for each entry. The structures are
    // appended with sizeof, so these figures must equal their sizes or every offset is wrong. With
    // two objects the first starts at 140.
    int32_t offset = static_cast<int32_t>(100 + 20 * entries);
    if (!lengths.empty()) {
        PltContent e{};
        e.kind = -1;
        e.number = version;
        std::memcpy(e.name, "MEMLEN  ", 8);
        e.offset = offset;
        // The table is stored bare, without the 72-byte entry that precedes an object's records.
        e.length = static_cast<int32_t>(lengths.size());
        offset += e.length;
        const auto* p = reinterpret_cast<const uint8_t*>(&e);
        out.insert(out.end(), p, p + sizeof e);
    }
    for (const auto& o : objects) {
        PltContent e{};
        e.kind = 0;
        e.number = o.type;
        std::memset(e.name, ' ', 8);
        std::memcpy(e.name, o.name.data(), std::min<size_t>(o.name.size(), 8));
        e.offset = offset;
        // 72 is the size of the PltObject entry written ahead of the records. An object with one
        // line takes 83 bytes.
        e.length = static_cast<int32_t>(72 + o.records.size());
        offset += e.length;
        const auto* p = reinterpret_cast<const uint8_t*>(&e);
        out.insert(out.end(), p, p + sizeof e);
    }
    // Data must follow in the order in which the offsets were given out: the length table, then
    // the objects as listed.
    out.insert(out.end(), lengths.begin(), lengths.end());
    for (const auto& o : objects) {
        PltObject entry{};
        entry.type = o.type;
        std::memset(entry.name, ' ', 8);
        std::memcpy(entry.name, o.name.data(), std::min<size_t>(o.name.size(), 8));
        std::memset(entry.text, ' ', sizeof entry.text);
        entry.state = 1;
        const auto* p = reinterpret_cast<const uint8_t*>(&entry);
        out.insert(out.end(), p, p + sizeof entry);
        out.insert(out.end(), o.records.begin(), o.records.end());
    }
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(out.data(), 1, out.size(), f);
    std::fclose(f);
}

// A character record: type 0x3e, a one-byte count and the characters, so the text may have at most
// 255 bytes.
Bytes chars(const std::string& s) {
    Bytes r(2 + s.size());
    r[0] = 0x3e;
    r[1] = static_cast<uint8_t>(s.size());
    std::copy(s.begin(), s.end(), r.begin() + 2);
    return r;
}

Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes r;
    for (const auto& p : parts) r.insert(r.end(), p.begin(), p.end());
    return r;
}

}  // namespace

// The type 2 object comes first in the file, so drawing whatever comes first would show up as
// wrong points. The "X" of the text variable must not reach drawn().
TEST_F(VecOverlay, DrawsTheSitePlanLayersOfAPlotFile) {
    Bytes head(15, 0);
    head[0] = 0x30;
    head[2] = 1;
    head = with_word(head, 13, 100);
    // A text variable and its characters are passed over; a text is drawn.
    const Bytes layer = concat({line(0x10, 1, 2), {0x3a}, chars("X"), line(0x11, 3, 4), head, chars("AB")});
    write_plot("A.PLT", {{2, "SCHNITT", line(0x11, 9, 9)}, {1, "LAGE", layer}}, 0);
    ASSERT_EQ(vecdraw::draw_plot_file("A.PLT", 5), 0);
    // Header scale 0 draws at scale 1; only the layer object is drawn.
    ASSERT_EQ(points().size(), 2u);
    EXPECT_EQ(points()[0].pen, 0);
    EXPECT_EQ(points()[1].pen, 1);
    // Differences are compared because they hold wherever the drawing puts its origin.
    EXPECT_FLOAT_EQ(points()[1].x - points()[0].x, 2);
    EXPECT_FLOAT_EQ(points()[1].y - points()[0].y, 2);
    ASSERT_EQ(drawn().size(), 2u);
    EXPECT_EQ(drawn()[0].code, 'A');
    EXPECT_EQ(drawn()[1].code, 'B');
}

// A file written with a newer record-length table: its records of a type
// only that table knows are passed over, and what follows is drawn.
TEST_F(VecOverlay, ANewerRecordLengthTableOfTheFileIsTakenOver) {
    Bytes lengths(256, 0);
    // The table is indexed by type - 1. Types left at 0 have no length, so the 0x11 used in this
    // file needs its entry as well as the new 0x13.
    lengths[0x11 - 1] = 11;
    lengths[0x13 - 1] = 11;
    Bytes unknown(11, 0);
    // As long as the table says. Skipping it by any other length would start the next record in
    // the wrong place, and the second line would be lost.
    unknown[0] = 0x13;
    write_plot("N.PLT", {{1, "LAGE", concat({line(0x11, 1, 1), unknown, line(0x11, 3, 4)})}}, 100, 1, 5, lengths);
    EXPECT_EQ(vecdraw::draw_plot_file("N.PLT", 5), 0);
    // Called before the ASSERT, which would leave the test on failure, so that it runs either way.
    TYP_INIT(int16_t{-1});
    ASSERT_EQ(points().size(), 2u);
    EXPECT_FLOAT_EQ(points()[1].x - points()[0].x, 2);
    EXPECT_FLOAT_EQ(points()[1].y - points()[0].y, 3);
}

// B.PLT has an object but no layer, C.PLT has no objects and header flags 0, and the empty name is
// refused as well. Each gives its own status, and none may draw a point.
TEST_F(VecOverlay, FilesWithoutALayerAreRefused) {
    write_plot("B.PLT", {{2, "SCHNITT", line(0x11, 9, 9)}}, 100);
    write_plot("C.PLT", {}, 100, 0);
    const struct {
        const char* name;
        int16_t status;
    } cases[] = {{"B.PLT", -2}, {"C.PLT", -3}, {"", -1}};
    for (const auto& c : cases)
        EXPECT_EQ(vecdraw::draw_plot_file(c.name, static_cast<int32_t>(std::strlen(c.name))), c.status) << c.name;
    EXPECT_LT(vecdraw::draw_plot_file("MISSING.PLT", 11), 0);
    EXPECT_TRUE(points().empty());
}

// Bit 0 of the flags switches the overlay on. A failed redraw clears just that bit, 3 to 2, while
// LPL_END clears both.
TEST_F(VecOverlay, RedrawThatFailsSwitchesTheOverlayOff) {
    write_plot("B.PLT", {{2, "SCHNITT", line(0x11, 9, 9)}}, 100);
    vecdraw::OverlaySetting& s = vecdraw::overlay();
    s.check = vecdraw::kOverlayCheck;
    s.flags = 3;
    std::memset(s.name, ' ', sizeof s.name);
    std::memcpy(s.name, "B.PLT", 5);
    LPL_ALL(int16_t{0});
    EXPECT_EQ(s.flags, 2);
    s.flags = 3;
    LPL_END();
    EXPECT_EQ(s.flags, 0);
}

// The result is the length of the path, which fills the field without a zero byte. A field of 4
// cannot take the 11 characters and gives -1, not a cut name.
TEST_F(VecOverlay, NamesWithADriveOrBackslashPassUnchanged) {
    char path[64];
    for (const std::string name : {"C:\\PLOT\\A.PLT", "X\\A.PLT", "D:A.PLT"}) {
        std::memset(path, ' ', sizeof path);
        const int16_t n = vecdraw::plot_path(int16_t{0}, name.data(), static_cast<int32_t>(name.size()), path, 64);
        ASSERT_EQ(n, static_cast<int16_t>(name.size())) << name;
        EXPECT_EQ(std::string(path, static_cast<size_t>(n)), name);
    }
    EXPECT_EQ(vecdraw::plot_path(int16_t{0}, "C:\\LONG.PLT", 11, path, 4), -1);
}

namespace {
// Stands in for the user: the second row's name and type letter, or an empty string, meaning no
// choice, when there are fewer than two rows.
std::string pick_second(const std::vector<vecdraw::ObjectRow>& rows) {
    return rows.size() >= 2 ? std::string(rows[1].name, 8) + std::string(1, rows[1].type) : "";
}
}  // namespace

// The field is input and output at once: it brings the file name and takes back the object name.
// "la ge" comes back as "LAGE", in capitals and without its blank. The result needs room for a
// zero byte, so 4 characters fit a field of 5 but not one of 4.
TEST_F(VecOverlay, ObjectPickerResultFitsItsField) {
    vecdraw::set_object_picker([](const std::vector<vecdraw::ObjectRow>& rows) {
        const std::string s = pick_second(rows);
        return s.empty() ? s : s.substr(0, 8);
    });
    write_plot("A.PLT", {{2, "schnitt", {}}, {1, "la ge", {}}}, 100);
    write_plot("E.PLT", {}, 100);
    write_plot("P", {{2, "schnitt", {}}, {1, "la ge", {}}}, 100);
    const struct {
        const char* file;
        int32_t field;
        int16_t length;
        const char* text;
    } cases[] = {
        {"A.PLT", 20, 4, "LAGE"},                                   // negative flags: the name alone
        {"P", 5, 4, "LAGE"},                                        // just room for the zero byte
        {"P", 4, -1, nullptr},         {"E.PLT", 20, -1, nullptr},  // no objects
        {"NONE.PLT", 20, -1, nullptr},
    };
    for (const auto& c : cases) {
        char field[32];
        std::memset(field, '#', sizeof field);
        std::memcpy(field, c.file, std::strlen(c.file));
        field[std::strlen(c.file)] = '\0';
        // The part of the buffer behind the declared field, kept to show that even a refused call
        // leaves it alone.
        const std::string beyond(field + c.field, field + sizeof field);
        EXPECT_EQ(PLT_OWHL(int16_t{-1}, field, c.field), c.length) << c.file << c.field;
        if (c.text != nullptr) {
            EXPECT_STREQ(field, c.text);
        }
        EXPECT_EQ(std::string(field + c.field, field + sizeof field), beyond) << "nothing written past the field";
    }
    // A chosen file: its name, ">" and the object name.
    vecdraw::set_file_chooser([](int16_t, char* name) -> int16_t {
        std::memcpy(name, "A.PLT", 5);
        return 0;
    });
    // "A.PLT>LAGE" has 10 characters and needs 11 with the zero byte, so a field of 10 is refused.
    for (const auto& [field_length, length] : {std::pair<int32_t, int16_t>{11, 10}, {10, -1}}) {
        char field[16];
        std::memset(field, '#', sizeof field);
        EXPECT_EQ(PLT_OWHL(int16_t{0}, field, field_length), length) << field_length;
        if (length > 0) {
            EXPECT_STREQ(field, "A.PLT>LAGE");
        }
        EXPECT_EQ(std::string(field + field_length, field + sizeof field), std::string(16 - field_length, '#'));
    }
    vecdraw::set_file_chooser(nullptr);
    vecdraw::set_object_picker(nullptr);
}

// The object table of a pick is a table in memory: it is gone after the
// pick, so picks over a session leave no table behind.
TEST_F(VecOverlay, ObjectPickThroughTheTableLeavesNoTable) {
    // No picker hook is set here, so the pick runs through the real table on a screen window and
    // is answered by a key script.
    const int16_t reserved = 0, options = 0;
    BFINI(reserved, options);
    ASSERT_GT(SWIND(int16_t{0}, int16_t{0}, int16_t{25}, int16_t{80}, int16_t{1}, screen::kOptNoSave), 0);
    const std::string keys = tmp_.path() + "/keys.txt";
    // One Enter for each of the two picks.
    std::ofstream(keys) << "<Enter>\n<Enter>\n";
    setenv("VELK_INPUT", keys.c_str(), 1);
    // Called after the variable is set and again after it is removed. The environment belongs to
    // the whole process, so a script left in place would reach later tests.
    plat::keyscript_reset();
    write_plot("A.PLT", {{2, "schnitt", {}}, {1, "la ge", {}}}, 100);
    // Counts the handles from 1 to 3999 that have an address. Comparing this count before and
    // after a pick shows any table left behind.
    auto live = [] {
        int n = 0;
        for (int16_t h = 1; h < 4000; ++h) {
            velk::addr32_t at = 0;
            if (POZ_ZEIG(h, at) == 0 && at != 0) ++n;
        }
        return n;
    };
    const int before = live();
    for (int pick = 0; pick < 2; ++pick) {
        char field[20] = "A.PLT";
        EXPECT_EQ(PLT_OWHL(int16_t{-1}, field, sizeof field), 4) << pick;
        EXPECT_STREQ(field, "LAGE");
        EXPECT_EQ(live(), before) << pick;
    }
    EXPECT_FALSE(std::filesystem::exists(tmp_.path() + "/PLT_OWHL"));
    unsetenv("VELK_INPUT");
    plat::keyscript_reset();
}

// The check word marks the layout of the stored setting. With 7500 it is taken as it is; with 7400
// the flags and the name are cleared and the word is set to 7500.
TEST_F(VecOverlay, SettingWithAnotherCheckWordIsReset) {
    ASSERT_NO_FATAL_FAILURE(project_configuration());
    const struct {
        int16_t check, flags;
        const char* name;
        int16_t want_flags;
        const char* want_name;
    } cases[] = {{7500, 3, "A.PLT", 3, "A.PLT"}, {7400, 3, "A.PLT", 0, ""}};
    for (const auto& c : cases) {
        vecdraw::OverlaySetting s{};
        s.check = c.check;
        s.flags = c.flags;
        std::memset(s.name, ' ', sizeof s.name);
        std::memcpy(s.name, c.name, std::strlen(c.name));
        // Written straight to the project file, so that LPL_INI has to read it from there.
        ASSERT_EQ(CNF_SHR(int16_t{2}, vecdraw::kOverlayRecord, velk::to_addr(&s), int16_t{sizeof s}), 0);
        LPL_INI(int16_t{0});
        const vecdraw::OverlaySetting& got = vecdraw::overlay();
        EXPECT_EQ(got.check, 7500) << c.check;
        EXPECT_EQ(got.flags, c.want_flags) << c.check;
        EXPECT_EQ(velk::field_string(got.name, 14), c.want_name) << c.check;
    }
    // The end of a session switches the overlay off for this session only.
    vecdraw::OverlaySetting on{vecdraw::kOverlayCheck, 3, {}};
    std::memset(on.name, ' ', sizeof on.name);
    ASSERT_EQ(CNF_SHR(int16_t{2}, vecdraw::kOverlayRecord, velk::to_addr(&on), int16_t{sizeof on}), 0);
    LPL_INI(int16_t{0});
    LPL_END();
    EXPECT_EQ(vecdraw::overlay().flags, 0);
    LPL_INI(int16_t{0});
    // Reading again brings the 3 back, which shows that LPL_END did not write its 0 to the file.
    EXPECT_EQ(vecdraw::overlay().flags, 3);
}

namespace {
std::vector<std::string>& offered() {
    static std::vector<std::string> o;
    return o;
}
// Offers the queued names in turn, then cancels.
int16_t choose(int16_t, char* name) {
    // The menu item asks again after each refused file, so this answer is what ends the asking
    // once the queue is empty.
    if (offered().empty()) return 1;
    std::memset(name, ' ', 14);
    std::memcpy(name, offered().front().data(), std::min<size_t>(offered().front().size(), 14));
    offered().erase(offered().begin());
    return 0;
}
// Kept across tests like the other lists, so each test clears it before it counts.
std::vector<std::string>& messages() {
    static std::vector<std::string> m;
    return m;
}
}  // namespace

TEST_F(VecOverlay, MenuItemAsksUntilAFileHasALayer) {
    ASSERT_NO_FATAL_FAILURE(project_configuration());
    write_plot("A.PLT", {{1, "LAGE", line(0x11, 1, 1)}}, 100);
    write_plot("B.PLT", {{2, "SCHNITT", line(0x11, 9, 9)}}, 100);
    vecdraw::set_file_chooser(choose);
    vecdraw::set_message([](int16_t n, const char* name) { messages().push_back(std::to_string(n) + " " + name); });
    messages().clear();
    vecdraw::overlay() = vecdraw::OverlaySetting{vecdraw::kOverlayCheck, 0, {}};
    // Objects of other types only: message 1652, then the user cancels.
    offered() = {"B.PLT"};
    // B.PLT is refused with a message and the item asks again; the queue is now empty, so the
    // second question is cancelled and the overlay stays off.
    LPL_ZEICH(int16_t{401});
    EXPECT_EQ(messages(), (std::vector<std::string>{"1652 B.PLT"}));
    EXPECT_EQ(vecdraw::overlay().flags, 0);
    // An unreadable file, then one with a layer.
    messages().clear();
    offered() = {"GONE.PLT", "A.PLT"};
    LPL_ZEICH(int16_t{401});
    EXPECT_EQ(messages(), (std::vector<std::string>{"1653 GONE.PLT"}));
    EXPECT_EQ(vecdraw::overlay().flags, 3);
    EXPECT_EQ(velk::field_string(vecdraw::overlay().name, 14), "A.PLT");
    // The item again switches it off without asking.
    offered() = {"B.PLT"};
    LPL_ZEICH(int16_t{401});
    EXPECT_EQ(vecdraw::overlay().flags & 1, 0);
    // The queued name is still there, which shows that the chooser was not called.
    EXPECT_EQ(offered().size(), 1u);
    vecdraw::set_file_chooser(nullptr);
}

// A setting the project file does not take is told: the overlay stays on
// for this session, the next one would start without it.
TEST_F(VecOverlay, SettingNotStoredIsTold) {
    ASSERT_NO_FATAL_FAILURE(project_configuration());
    write_plot("A.PLT", {{1, "LAGE", line(0x11, 1, 1)}}, 100);
    vecdraw::set_file_chooser(choose);
    vecdraw::set_message([](int16_t n, const char* name) { messages().push_back(std::to_string(n) + " " + name); });
    vecdraw::overlay() = vecdraw::OverlaySetting{vecdraw::kOverlayCheck, 0, {}};
    // The plot directory is read now, so the refused call is the setting's write.
    vecdraw::plot_directory(int16_t{1});
    // The refused round comes first, while the new project file has no setting with flags 3.
    // Finding one afterwards would mean that the write got through.
    for (const bool refused : {true, false}) {
        messages().clear();
        offered() = {"A.PLT"};
        if (refused) plat::io_fail_arm(1, plat::IoFault::kFail, "VELK7.PRD");
        LPL_ZEICH(int16_t{401});
        // Read before disarming. It confirms that the fault really struck in the refused round and
        // that none did in the other.
        const bool fired = plat::io_fail_fired();
        plat::io_fail_disarm();
        EXPECT_EQ(fired, refused);
        EXPECT_EQ(messages(), refused ? std::vector<std::string>{"24150 A.PLT"} : std::vector<std::string>{})
            << refused;
        EXPECT_EQ(vecdraw::overlay().flags, 3) << "on for this session";
        vecdraw::OverlaySetting stored{};
        const int16_t got =
            CNF_LES(int16_t{2}, vecdraw::kOverlayRecord, velk::to_addr(&stored), int16_t{sizeof stored});
        // The record may be absent or hold other flags, so both the length read and the value are
        // checked.
        EXPECT_EQ(got > 0 && stored.flags == 3, !refused) << refused;
        // Off again for the next round.
        LPL_ZEICH(int16_t{401});
        EXPECT_EQ(vecdraw::overlay().flags & 1, 0);
    }
    vecdraw::set_file_chooser(nullptr);
}
