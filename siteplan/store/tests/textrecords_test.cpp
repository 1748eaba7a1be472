// Texts and the text parameter record: stored lengths, what comes back, the
// placing of a block by its alignment bits, the box, the font kind, the
// text factor under the plot representation, and the text scale dialog.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "block/mdb.h"
#include "sitelib/linerecords.h"
#include "sitelib/present_services.h"
#include "sitelib/textrecords.h"
#include "screen/textwin.h"
#include "store_fixture.h"
#include "vecdraw/texts.h"

namespace {

using store_test::seen;

// Checks the text record routines by writing records through a real store file and reading them
// back, and by calling the measuring, placing and dialog routines directly on records in memory.
// text_of builds the starting record for most tests, which then change only the fields their case
// depends on. stored_length goes around the text routines and asks the block store itself how long
// a record is. The plot representation flags are state shared by the whole process, so tearDown
// sets them back to 0 before the base fixture ends; otherwise a test that sets flag 256 would
// change the factors seen by later ones.
class TextRecords : public store_test::StoreTest {
  protected:
    void TearDown() override {
        sitelib::set_plot_representation_flags(0, 0);
        StoreTest::TearDown();
    }
    static sitelib::TextRecord text_of(const std::string& value) {
        alignas(8) sitelib::TextRecord t{};
        // The defaults go in first, then the characters over them. The copy has no length check,
        // so value must fit the 120 characters of the text field.
        TXT_DINI(t);
        std::memcpy(t.text, value.data(), value.size());
        t.characters = static_cast<int16_t>(value.size());
        return t;
    }
    static size_t stored_length(int16_t file, int32_t record) {
        // 300 bytes hold the longest valid record, 84 + 120 = 204. A failed read gives 0, which no
        // stored text can have as its length.
        std::vector<uint8_t> data(300);
        int16_t mode = 0, length = 0, code = 0;
        if (MDB_LES(mode, file, record, velk::to_addr(data.data()), int16_t{300}, length, code) != 0) return 0;
        return static_cast<size_t>(length);
    }
};

// The stored record is a head of 84 bytes followed by just the characters in use, so 84 + 7 = 91.
// The blanks behind the text are not stored and have to be put back when reading.
TEST_F(TextRecords, SevenCharactersTake91Bytes) {
    const int16_t file = open(int16_t{1}, int16_t{13}, int16_t{2});
    ASSERT_GT(file, 0);
    alignas(8) sitelib::TextRecord t = text_of("Hausnr.");
    t.x = 100;
    t.y = 200;
    t.reference = 55;
    t.further2 = -9;
    t.style.code = 23;
    TXT_ABM32(t);
    int16_t record = 0;
    ASSERT_EQ(TXT_DSHR32(int16_t{0}, file, record, int16_t{6}, t, 1.0f), 0);
    EXPECT_EQ(t.handle, file);
    EXPECT_EQ(t.record, record);
    EXPECT_EQ(stored_length(file, record), 91u);

    alignas(8) sitelib::TextRecord back{};
    // Filled with 'x' so that the 113 trailing blanks expected below can only come from the read,
    // not from a record that was already clean.
    std::memset(&back, 'x', sizeof back);
    int16_t mode = 0, code = 0;
    ASSERT_EQ(TXT_DLES32(mode, file, record, code, back), 0);
    EXPECT_EQ(code, 6);
    EXPECT_EQ(std::string(back.text, 120), "Hausnr." + std::string(113, ' '));
    EXPECT_EQ(back.characters, 7);
    EXPECT_EQ(back.reference, 55);
    EXPECT_EQ(back.further2, -9);
    EXPECT_EQ(back.x, 100);
    EXPECT_FLOAT_EQ(back.block_length, t.block_length);
    EXPECT_EQ(back.style.attributes, t.style.attributes);
    EXPECT_EQ(back.handle, file);
    EXPECT_EQ(back.record, record);
    // The file is addressed here by 2, the last number given to open, not by the handle that the
    // reading and deleting routines take. The 23 comes from style.code; the 6 passed when writing
    // came back separately as code.
    EXPECT_EQ(TXT_KODE(int16_t{0}, int16_t{2}, record), 23);  // the text's code, not the record's flags
    EXPECT_EQ(TXT_DLOE(int16_t{0}, file, record), 0);
    EXPECT_EQ(TXT_KODE(int16_t{0}, int16_t{2}, record), -1);
}

// Bits 1 and 2 place the block right or left of the position, 4 and 8 above or below; both bits of
// a pair centre it, so 15 gives -10 / 2 = -5 and -2 / 2 = -1. Bit value 16 adds half the text size
// as distance: 0.35 / 2 = 0.175, hence -10.175. A direction without a bit gets right or above
// written into the attributes: 0 becomes 5, and 17 becomes 21.
TEST_F(TextRecords, BlockOffsetsFromTheAttributes) {
    struct Case {
        const char* what;
        int32_t attributes;
        float dx, dy;  // in block lengths l = 10 and heights h = 2, size 0.35
        int32_t after;
    } cases[] = {
        {"none: right of and above the position", 0, 0, 0, 5},
        {"centred both ways", 15, -5, -1, 15},
        {"left of and below", 2 | 8, -10, -2, 10},
        {"left and below with distance", 2 | 8 | 16, -10.175f, -2.175f, 26},
        {"right with distance, no vertical bit", 1 | 16, 0.175f, 0.175f, 21},
        {"flag with reference point clears underline", 5 | (1 << 8) | (1 << 12), 0, 0, 5 | (1 << 8)},
    };
    for (const Case& c : cases) {
        alignas(8) sitelib::TextRecord t = text_of("x");
        t.style.attributes = c.attributes;
        t.block_length = 10;
        t.block_height = 2;
        // Works from the block length and height already in the record, so these must be set or
        // measured before the call.
        TXT_ABST(t);
        EXPECT_FLOAT_EQ(t.offset_x, c.dx) << c.what;
        EXPECT_FLOAT_EQ(t.offset_y, c.dy) << c.what;
        EXPECT_EQ(t.style.attributes, c.after) << c.what;
    }
}

// A stroke font for measuring only: capitals 80 hundredths of the size wide,
// every other character 50; font 5 is missing (no fallback either).
int16_t test_font_load(int16_t font) { return font == 5 ? 0 : 1; }
int16_t test_font_exists(int16_t font) { return font == 5 ? 0 : 1; }
// The result does not depend on the font number, so a missing font shows only through the load and
// exists answers.
int16_t test_font_width(int16_t, int16_t code) { return code >= 'A' && code <= 'Z' ? 80 : 50; }
void test_font_draw(int16_t, float, float, float, float, float, float, int16_t, float, int16_t, int16_t, int16_t, float,
                    PointOutput) {}
// Has static lifetime because the fixture below registers its address, which must stay valid until
// tearDown sets the service back to null.
const vecdraw::FontService kTestFont{test_font_load, test_font_exists, test_font_width, test_font_draw};

class TextMeasures : public TextRecords {
  protected:
    void SetUp() override {
        TextRecords::SetUp();
        vecdraw::set_font_service(&kTestFont);
    }
    void TearDown() override {
        // Undone in the reverse order of SetUp, so that tests on the plain fixture do not run with
        // this font.
        vecdraw::set_font_service(nullptr);
        TextRecords::TearDown();
    }
};

// With bit 13 clear, the width is the advance per character in drawing units and the size plays no
// part: 10 * 0.8 = 8. With it set, the width is a factor: (0.8 + 9 * 0.5) * 0.5 * 0.8 = 2.12. With
// bit 16, the width is the length of the whole block, however many characters there are. Two lines
// are 1.6 + 1 = 2.6 sizes high, which is 1.3 at size 0.5.
TEST_F(TextMeasures, MeasuringPlacesTheBlock) {
    struct Case {
        const char* what;
        const char* text;
        int32_t attributes;
        int16_t font;
        float length, height;
        int16_t lines, kind;
    } cases[] = {
        // Per character (bit 13 clear): 0.8 a character, trailing blanks too.
        {"fixed width", "Hausnr.   ", 15, 1, 10 * 0.8f, 0.5f, 1, 11},
        // Proportional: H 0.8, six characters and three blanks 0.5 each,
        // times the size 0.5 and the factor 0.8.
        {"proportional", "Hausnr.   ", 15 | (1 << 13), 1, 5.3f * 0.5f * 0.8f, 0.5f, 1, 1},
        // Two lines 1.6 sizes apart; "Haus" is the longer one.
        {"fixed width, two lines", "Haus$\\nr.", 15, 1, 4 * 0.8f, 2.6f * 0.5f, 2, 11},
        {"proportional, two lines", "Haus$\\nr.", 15 | (1 << 13), 1, 2.3f * 0.5f * 0.8f, 2.6f * 0.5f, 2, 1},
        {"fixed total length", "Haus$\\nr.", 15 | (1 << 16), 1, 0.8f, 2.6f * 0.5f, 2, 12},
        // Nothing to measure with: an empty block one size high, centred.
        {"missing font", "Hausnr.", 15 | (1 << 13), 5, 0.0f, 0.5f, 1, 1},
    };
    for (const Case& c : cases) {
        // Both measuring routines must give the same values for each case; a change to one that
        // the other lacks fails here.
        for (void (*measure)(sitelib::TextRecord&) : {TXT_ABM, TXT_ABM32}) {
            alignas(8) sitelib::TextRecord t = text_of(c.text);
            t.style.attributes = c.attributes;
            t.style.font = c.font;
            t.style.size = 0.5f;
            t.style.width = 0.8f;
            measure(t);
            const char* where = measure == TXT_ABM ? " (graphic)" : " (site plan)";
            EXPECT_NEAR(t.block_length, c.length, 1e-5) << c.what << where;
            EXPECT_FLOAT_EQ(t.block_height, c.height) << c.what << where;
            EXPECT_EQ(t.lines, c.lines) << c.what << where;
            // Each case has the four low bits set, so the block is centred and the offsets are
            // minus half its measures, for example -4 for a length of 8.
            EXPECT_NEAR(t.offset_x, -c.length / 2, 1e-5) << c.what << where;
            EXPECT_FLOAT_EQ(t.offset_y, -c.height / 2) << c.what << where;
            EXPECT_EQ(t.font_kind, c.kind) << c.what << where;
        }
    }
}

TEST_F(TextMeasures, ScalingMeasuresGoToTheCaller) {
    // The characters of the longest line and the width in sizes at factor 1,
    // whatever the scaling; the block is measured, the offsets stay.
    alignas(8) sitelib::TextRecord t = text_of("Haus$\\nr.");
    t.style.attributes = 5;  // fixed width
    t.style.size = 0.5f;
    t.style.width = 0.8f;
    t.offset_x = 9;
    int16_t count = 0;
    float width = 0;
    TXT_LLBR32(t, count, width);
    EXPECT_EQ(count, 4);
    // "Haus" is 0.8 + 3 * 0.5 = 2.3 sizes wide from the font's own widths, although the attributes
    // ask for fixed width. The block length beside it does follow the fixed width: 4 * 0.8 = 3.2.
    EXPECT_FLOAT_EQ(width, 2.3f);
    EXPECT_FLOAT_EQ(t.block_length, 4 * 0.8f);
    EXPECT_EQ(t.lines, 2);
    EXPECT_EQ(t.offset_x, 9);

    // With no font to measure by, both results are set to 0, so the 4 and 2.3 of the call before
    // do not linger in the caller's variables.
    t.style.font = 5;
    TXT_LLBR32(t, count, width);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(width, 0);
}

TEST_F(TextRecords, BoxOfARotatedText) {
    alignas(8) sitelib::TextRecord t = text_of("x");
    t.style.cosine = 0;  // 100 gon
    t.style.sine = 1;
    t.block_length = 10;
    t.block_height = 2;
    double box[4];
    sitelib::text_box(t, 1.0f, box);
    // The box is least x, least y, greatest x, greatest y. A quarter turn takes (x, y) to (-y, x),
    // so a block 10 long and 2 high spans x from -2 to 0 and y from 0 to 10.
    EXPECT_EQ(box[0], -2);
    EXPECT_EQ(box[1], 0);
    EXPECT_EQ(box[2], 0);
    EXPECT_EQ(box[3], 10);
    // The text factor scales the block and its offsets.
    t.offset_x = 1;
    sitelib::text_box(t, 2.0f, box);
    // At factor 2 the block is 20 by 4 and its offset 2. The offset lies along the turned text, so
    // it moves y, from 2 to 2 + 20 = 22, and leaves x alone.
    EXPECT_EQ(box[0], -4);
    EXPECT_EQ(box[1], 2);
    EXPECT_EQ(box[3], 22);
}

// The kind is 1 for proportional and 11 for fixed width, plus 1 when bit 16 fixes the total
// length. A width of 0 overrides the attributes: it becomes 1.0, bit 13 is set and bit 16 cleared,
// all in the caller's record.
TEST_F(TextRecords, FontKind) {
    struct Case {
        const char* what;
        float width;
        int32_t attributes;
        float width_after;
        int32_t attributes_after;
        int16_t kind;
    } cases[] = {
        {"width factor 0", 0.0f, 1 << 16, 1.0f, 1 << 13, 1},
        {"proportional", 0.8f, 1 << 13, 0.8f, 1 << 13, 1},
        {"proportional, fixed length", 0.8f, (1 << 13) | (1 << 16), 0.8f, (1 << 13) | (1 << 16), 2},
        {"fixed width", 0.8f, 0, 0.8f, 0, 11},
        {"fixed width, fixed length", 0.8f, 1 << 16, 0.8f, 1 << 16, 12},
    };
    for (const Case& c : cases) {
        alignas(8) sitelib::TextRecord t = text_of("x");
        t.style.width = c.width;
        t.style.attributes = c.attributes;
        TXT_SKAL(t);
        EXPECT_FLOAT_EQ(t.style.width, c.width_after) << c.what;
        EXPECT_EQ(t.style.attributes, c.attributes_after) << c.what;
        EXPECT_EQ(t.font_kind, c.kind) << c.what;
    }
    // Read back, a stored width factor of 0 is 1.0 with bit 13 set, 16 clear.
    const int16_t file = open(int16_t{1}, int16_t{13}, int16_t{1});
    alignas(8) sitelib::TextRecord t = text_of("abc");
    t.style.width = 0;
    t.style.attributes = 1 << 16;
    int16_t record = 0;
    ASSERT_EQ(TXT_DSHR32(int16_t{0}, file, record, int16_t{1}, t, 1.0f), 0);
    int16_t mode = 0, code = 0;
    alignas(8) sitelib::TextRecord back{};
    ASSERT_EQ(TXT_DLES32(mode, file, record, code, back), 0);
    EXPECT_FLOAT_EQ(back.style.width, 1.0f);
    EXPECT_EQ(back.style.attributes & ((1 << 13) | (1 << 16)), 1 << 13);
}

TEST_F(TextRecords, ParameterRecordAndTextFactor) {
    const int16_t file = open(int16_t{1}, int16_t{13}, int16_t{4});
    ASSERT_GT(file, 0);
    alignas(8) sitelib::TextParameters p{};
    p.version = 7000;
    p.factor = 2.5f;
    // The values 1 to 28 all differ, so a shifted, swapped or shortened copy shows in the
    // comparison below.
    for (int i = 0; i < 28; ++i) p.further[i] = static_cast<uint8_t>(i + 1);
    ASSERT_EQ(TXT_PSHR(file, p), 0);
    // Writing stamps the current version into the caller's record as well, so the 7000 set above
    // is replaced both there and in the file.
    EXPECT_EQ(p.version, 7501);
    EXPECT_EQ(TXT_MDB_LES(file), 7501);
    alignas(8) sitelib::TextParameters back{};
    ASSERT_EQ(TXT_PLES(file, back), 0);
    EXPECT_EQ(back.version, 7501);
    EXPECT_FLOAT_EQ(back.factor, 2.5f);
    EXPECT_EQ(std::memcmp(back.further, p.further, 28), 0);
    float factor = 0;
    EXPECT_EQ(TXT_FAKT(int16_t{4}, factor), 0);
    EXPECT_FLOAT_EQ(factor, 2.5f);
    // Only the file opened with number 4 exists in this test; a number without one is answered
    // with -1.
    EXPECT_EQ(TXT_FAKT(int16_t{5}, factor), -1);

    // Under a plot representation with flag 256 the drawing scale rules.
    float scale = 500.0f;
    int16_t status = 0;
    TXT_MASSTAB(int16_t{2}, scale, status);
    sitelib::set_plot_representation_flags(256, 0);
    ASSERT_EQ(TXT_PLES(file, back), 0);
    // The factor is the scale over 100, so 500 gives 5.0. It takes the place of the 2.5 still
    // stored in the file, in the record read as well as in TXT_FAKT.
    EXPECT_FLOAT_EQ(back.factor, 5.0f);
    EXPECT_EQ(TXT_FAKT(int16_t{4}, factor), 0);
    EXPECT_FLOAT_EQ(factor, 5.0f);
}

// The count lies in bytes 82 and 83, the last of the 84-byte head. A length of 204 has room for
// 120 characters, so 121 is one too many; a length of 90 leaves 6 bytes for a count of 7. The
// records are written with MDB_SHRM directly, since the text routines would derive the length
// themselves.
TEST_F(TextRecords, DamagedCharacterCountsAreRefused) {
    const int16_t file = open(int16_t{1}, int16_t{13}, int16_t{1});
    struct Case {
        const char* what;
        int length;
        int count;
    } cases[] = {
        {"more than 120 characters", 204, 121},
        {"past the bytes read", 90, 7},
        {"a negative count", 84, -1},
        {"shorter than the head", 80, 0},
    };
    int32_t record = 0;
    for (const Case& c : cases) {
        std::vector<uint8_t> d(static_cast<size_t>(c.length), 0);
        // The 80-byte record ends before the count, so writing one would run past the buffer.
        if (c.length >= 84) velk::put_le16(d.data() + 82, static_cast<uint16_t>(c.count));
        ++record;
        const double box[4] = {0, 0, 0, 0};
        ASSERT_EQ(MDB_SHRM(int16_t{0}, file, record, velk::to_addr(d.data()), static_cast<int16_t>(d.size()),
                           int16_t{1}, box),
                  0);
        alignas(8) sitelib::TextRecord t{};
        int16_t mode = 0, number = static_cast<int16_t>(record), code = 0;
        EXPECT_EQ(TXT_DLES32(mode, file, number, code, t), sitelib::kDamagedRecord) << c.what;
    }
}

TEST_F(TextRecords, ScaleDialogTakesOnlyScalesInsideItsRange) {
    float factor = 2.0f;
    // The first two entries are refused and the dialog asks again; 0.1 is the smallest scale
    // taken. The result is the scale over 100, so 0.1 gives 0.001.
    script("0.0999999\n<Enter>\n1000000\n<Enter>\n0.1\n<Enter>");
    EXPECT_EQ(TXT_FMSK(factor), 0);
    EXPECT_FLOAT_EQ(factor, 0.001f);
    // The byte e1 is the sharp s in code page 850, the character set of the screen texts.
    EXPECT_TRUE(box_says(0, "Ma\xe1stab der Textschicht 1:"));
    EXPECT_EQ(screen::window_count(), 1);

    // box_says counts from the first box recorded, so the list is emptied before each new dialog.
    seen().clear();
    script("250\n<Esc>");
    // Leaving with Esc drops the typed 250 and keeps the factor from the dialog before.
    EXPECT_EQ(TXT_FMSK(factor), -1);
    EXPECT_FLOAT_EQ(factor, 0.001f);

    // Under the plot representation's scale the factor is taken from it.
    float scale = 2000.0f;
    int16_t status = 0;
    TXT_MASSTAB(int16_t{2}, scale, status);
    sitelib::set_plot_representation_flags(256, 0);
    seen().clear();
    script("<Enter>");
    EXPECT_EQ(TXT_FMSK(factor), 0);
    // Enter alone is enough here: 2000 / 100 = 20.
    EXPECT_FLOAT_EQ(factor, 20.0f);
    ASSERT_FALSE(seen().empty());
    EXPECT_TRUE(box_says(0, "Ma\xe1stab der Plotdarstellung 1:"));
}

// The rows of the screen as the user sees them from row `top` on.
std::vector<std::string> screen_rows(int16_t top, int16_t count) {
    std::vector<std::string> out;
    for (int16_t r = top; r < top + count; ++r) {
        std::string row;
        for (int16_t c = 0; c < 80; ++c) {
            uint8_t ch = ' ';
            uint16_t attribute = 0;
            // A cell that cannot be read counts as a blank, so each row keeps its 80 characters
            // and its columns stay in place.
            row += screen::screen_cell(r, c, ch, attribute) ? static_cast<char>(ch) : ' ';
        }
        out.push_back(row);
    }
    return out;
}

// The drawing and text scale masks open in the caller's window (on the CAD
// screen its input window), not in a box of their own over the drawing.
TEST_F(TextRecords, ScaleMasksOpenInTheCallersWindow) {
    struct Case {
        const char* title;
        std::function<void()> run;
    };
    float factor = 2.0f, scale = 1000.0f;
    int16_t status = 0;
    const Case cases[] = {
        {"Ma\xe1stab der Zeichnung 1:", [&] { TXT_MASSTAB(int16_t{0}, scale, status); }},
        {"Ma\xe1stab der Textschicht 1:", [&] { EXPECT_EQ(TXT_FMSK(factor), 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        // The caller's input window in the lower rows of the screen.
        const int16_t window = SWIND(int16_t{19}, int16_t{2}, int16_t{4}, int16_t{66}, int16_t{1}, screen::kOptFramed);
        ASSERT_GT(window, 0);
        // Counted after the caller's window is open, so an unchanged count while the mask waits
        // proves that it opened no window of its own.
        const int16_t windows = screen::window_count();
        std::vector<std::string> shown;
        int16_t while_open = 0;
        // Runs while the mask waits for input, the only time its rows can be captured; the Enter
        // it posts then lets the mask return.
        dialog_test::steps().push_back([&](const dialog_test::Seen&) {
            shown = screen_rows(0, 25);
            while_open = screen::window_count();
            post_key(plat::Key::kEnter);
        });
        seen().clear();
        c.run();
        EXPECT_EQ(while_open, windows);
        ASSERT_EQ(shown.size(), 25u);
        // Stays at -1 when the title is nowhere on the screen, which fails the lower bound below.
        int found = -1;
        for (int r = 0; r < 25; ++r)
            if (shown[static_cast<size_t>(r)].find(c.title) != std::string::npos) found = r;
        EXPECT_GE(found, 19) << "the mask stands in the caller's window";
        EXPECT_LE(found, 24);
        EXPECT_EQ(screen::window_count(), windows);
        // Closes the caller's window so that the next case starts from the same screen.
        RWIND();
        // The step refers to locals of this pass of the loop, so it must not outlive them.
        dialog_test::steps().clear();
    }
}

}  // namespace
