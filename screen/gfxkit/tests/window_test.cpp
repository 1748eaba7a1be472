// Main window, palette, screen font and configuration keys.
#include <cstring>
#include <filesystem>

#include "gfx_fixture.h"
#include "iofail_walk.h"
#include "velk/le.h"

namespace {

using gfx_test::GfxTest;

// Opens the main window under different screens and configuration records and checks what comes
// out: palette, window size, font, cell counts, configuration keys and handles. Records 1105
// (font) and 1106 (window size) are written byte by byte through CNFSHR and read back with CNFLES,
// so the tests see the stored layout and not just the toolkit's view of it. A record or screen
// size has to be set before open_window, and the font is chosen only when GFXKIT_INIFONT is called
// after that. The reader reports a font record as present only if it is exactly 60 bytes long.
GfxLogFont read_font_record(bool& present) {
    uint8_t rec[512] = {};
    // The buffer is larger than the record, so one that is too long is noticed by its length and
    // not cut to fit.
    const int16_t got = CNFLES(1, 1105, rec, 512);
    present = got == 60;
    GfxLogFont f{};
    f.height = velk::get_i32(rec);
    f.width = velk::get_i32(rec + 4);
    f.escapement = velk::get_i32(rec + 8);
    f.orientation = velk::get_i32(rec + 12);
    f.weight = velk::get_i32(rec + 16);
    f.italic = rec[20];
    f.underline = rec[21];
    f.strike_out = rec[22];
    f.charset = rec[23];
    f.out_precision = rec[24];
    f.clip_precision = rec[25];
    f.quality = rec[26];
    f.pitch_family = rec[27];
    std::memcpy(f.face, rec + 28, 32);
    return f;
}

// Stores a font that differs from the default in weight, charset and face, so a rewritten record
// can be told from an untouched one. The assertion leaves only this helper; the calling test runs
// on.
void write_font_record(int32_t height, int32_t width) {
    uint8_t rec[60] = {};
    velk::put_le32(rec, static_cast<uint32_t>(height));
    velk::put_le32(rec + 4, static_cast<uint32_t>(width));
    velk::put_le32(rec + 16, 700);
    rec[23] = 0;
    rec[27] = 1;
    // Eight bytes take in the closing zero of the name.
    std::memcpy(rec + 28, "Courier", 8);
    ASSERT_GT(CNFSHR(1, 1105, rec, 60), -1);
}

TEST_F(GfxTest, PaletteHoldsTheSystemTable) {
    open_window();
    struct Entry {
        int index, r, g, b;
    };
    // One or two entries of every row of the table, the odd ones included.
    const Entry kEntries[] = {
        {0, 0, 0, 0},        {6, 168, 88, 0},      {9, 88, 88, 255},    {15, 255, 255, 255}, {18, 32, 36, 32},
        {27, 160, 160, 168}, {33, 64, 0, 255},     {41, 255, 68, 0},    {55, 0, 68, 255},    {57, 160, 128, 255},
        {66, 255, 192, 128}, {77, 168, 204, 240},  {80, 184, 184, 255}, {92, 255, 252, 240}, {96, 192, 220, 192},
        {109, 112, 0, 87},   {114, 112, 60, 0},    {121, 0, 116, 32},   {128, 59, 59, 115},  {143, 71, 115, 59},
        {151, 59, 71, 115},  {152, 83, 83, 115},   {167, 91, 115, 83},  {175, 83, 91, 115},  {176, 0, 0, 67},
        {191, 19, 67, 0},    {199, 0, 19, 67},     {200, 35, 35, 67},   {215, 43, 67, 35},   {223, 35, 43, 67},
        {224, 47, 47, 67},   {239, 51, 67, 47},    {247, 47, 51, 67},   {248, 168, 168, 0},  {249, 1, 1, 1},
        {254, 6, 6, 6},      {255, 255, 255, 255},
    };
    for (const Entry& e : kEntries) {
        // The -1 values make an entry that the call did not fill in stand out.
        int16_t rgbf[4] = {-1, -1, -1, -1};
        ASSERT_EQ(c_GFXKIT_PAL_RW(2, e.index, rgbf), 0) << e.index;
        EXPECT_EQ(rgbf[0], e.r) << e.index;
        EXPECT_EQ(rgbf[1], e.g) << e.index;
        EXPECT_EQ(rgbf[2], e.b) << e.index;
        EXPECT_EQ(rgbf[3], 4) << "palette entries never collapse";
    }
    EXPECT_EQ(GFXKIT_PALMODE(), 1);
    // The window shows the same colours.
    EXPECT_EQ(plat::display_palette()[77], (plat::Rgb{168, 204, 240}));
    EXPECT_EQ(GFXKIT_PALETTEINDEX(168, 88, 0), 6);
    // The low bytes are 0xA8 = 168, 0x58 = 88 and 0, the colour of entry 6.
    EXPECT_EQ(GFXKIT_PALETTEINDEX(0x1A8, 0x158, 0x100), 6) << "only the low bytes count";
}

TEST_F(GfxTest, PaletteWriteAndBadIndices) {
    // This has to come before open_window, since opening the window is what makes the palette.
    EXPECT_EQ(c_GFXKIT_PAL_RW(2, 3, nullptr), -142) << "no palette yet";
    open_window();
    int16_t rgbf[4] = {10, 20, 30, 0};
    // Operation 1 writes an entry and 2 reads one. A bad index gives -140 when writing and -142
    // when reading.
    EXPECT_EQ(c_GFXKIT_PAL_RW(1, 200, rgbf), 0);
    EXPECT_EQ(plat::display_palette()[200], (plat::Rgb{10, 20, 30}));
    EXPECT_EQ(c_GFXKIT_PAL_RW(1, 256, rgbf), -140);
    EXPECT_EQ(c_GFXKIT_PAL_RW(2, -1, rgbf), -142);
    // An operation that is neither 1 nor 2 gives 0 and not an error.
    EXPECT_EQ(c_GFXKIT_PAL_RW(7, 1, rgbf), 0);
}

TEST_F(GfxTest, WindowSizeFromRecord1106) {
    // SetUp has already passed on default metrics, so the changed ones must be set again before
    // the window opens. The 4s are the frame widths and 20 the caption height.
    screen_ = {1280, 994, 4, 4, 20};
    plat::display_set_headless_screen(screen_);
    uint8_t rec[4];
    // The record holds width and height as two 16-bit numbers.
    velk::put_le16(rec, 1024);
    velk::put_le16(rec + 2, 768);
    ASSERT_GE(CNFSHR(1, 1106, rec, 4), 0);
    open_window();
    // The back buffer covers the window with its frame: 1024 + 8 = 1032 wide and 768 + 20 + 8 =
    // 796 high. The keys 1 and 2 give the inner size without it.
    EXPECT_EQ(back().width, 1024 + 2 * 4);
    EXPECT_EQ(back().height, 768 + 20 + 2 * 4);
    EXPECT_EQ(c_GFXKIT_CONF(1), 1024);
    EXPECT_EQ(c_GFXKIT_CONF(2), 768);
    uint8_t again[512];
    EXPECT_EQ(CNFLES(1, 1106, again, 512), 4) << "a fitting record stays";
    EXPECT_EQ(c_GFXKIT_INITIALIZE(10, 0), 0) << "a second creation does nothing";
    EXPECT_EQ(c_GFXKIT_INITIALIZE(99, 0), -165);
}

TEST_F(GfxTest, OversizedRecord1106GivesMaximisedWindowAndIsDeleted) {
    screen_ = {800, 580, 4, 4, 20};
    plat::display_set_headless_screen(screen_);
    uint8_t rec[4];
    velk::put_le16(rec, 1024);
    velk::put_le16(rec + 2, 768);
    ASSERT_GE(CNFSHR(1, 1106, rec, 4), 0);
    open_window();
    // The record asks for 1024 by 768 on a screen of 800 by 580, so the inner size becomes that of
    // the screen: 800 + 8 = 808, and 580 + 20 + 8 = 608.
    EXPECT_EQ(back().width, 808);
    EXPECT_EQ(back().height, 580 + 20 + 8);
    uint8_t again[512];
    // A length of 0 means that there is no such record.
    EXPECT_EQ(CNFLES(1, 1106, again, 512), 0) << "the record is deleted";
}

TEST_F(GfxTest, DefaultFontWhenNoRecord) {
    open_window();
    ASSERT_EQ(GFXKIT_INIFONT(1), 0);
    // Keys 5 and 6 are the height and width of a cell, 3 and 4 the columns and rows that fit the
    // window; 768 / 11 gives 69 rows.
    EXPECT_EQ(c_GFXKIT_CONF(5), 11);
    EXPECT_GT(c_GFXKIT_CONF(6), 0);
    EXPECT_EQ(c_GFXKIT_CONF(3), 1024 / c_GFXKIT_CONF(6));
    EXPECT_EQ(c_GFXKIT_CONF(4), 768 / 11);
    EXPECT_NE(c_GFXKIT_INITIALIZE(18, 0), 0);
    EXPECT_TRUE(plat::recorded_boxes().empty());
    bool present = true;
    read_font_record(present);
    EXPECT_FALSE(present) << "the default is not written when nothing was wrong";
    // Calling with 0 gives the font up, after which key 18 has no font handle to return; 2 is
    // refused.
    EXPECT_EQ(GFXKIT_INIFONT(0), 0);
    EXPECT_EQ(c_GFXKIT_INITIALIZE(18, 0), 0);
    EXPECT_EQ(GFXKIT_INIFONT(2), -1);
}

// One configured font on one screen, with what is expected of it: kept silently, or replaced with
// a message that begins with the given text.
struct FontCase {
    const char* name;
    int32_t height, width;
    plat::ScreenMetrics screen;
    bool replaced;
    const char* message_start;  // nullptr: no message
};

// The test framework finds this by the argument's type and prints the case name instead of its raw
// bytes, so it must stay in the namespace of FontCase.
void PrintTo(const FontCase& c, std::ostream* os) { *os << c.name; }

class FontReplacement : public GfxTest, public ::testing::WithParamInterface<FontCase> {};

TEST_P(FontReplacement, DefaultReplacesAFontOfTooFewOrTooManyCells) {
    const FontCase& c = GetParam();
    screen_ = c.screen;
    plat::display_set_headless_screen(screen_);
    write_font_record(c.height, c.width);
    open_window();
    ASSERT_EQ(GFXKIT_INIFONT(1), 0);
    bool present = false;
    const GfxLogFont f = read_font_record(present);
    ASSERT_TRUE(present);
    // A font that fits leaves its record as it was and shows no box.
    if (!c.replaced) {
        EXPECT_EQ(f.height, c.height);
        EXPECT_TRUE(plat::recorded_boxes().empty());
        return;
    }
    // The record is rewritten with the default font.
    EXPECT_EQ(f.height, 11);
    EXPECT_EQ(f.width, 0);
    EXPECT_EQ(f.escapement, 0);
    EXPECT_EQ(f.orientation, 0);
    // The record was written with weight 700, so 400 proves that it was replaced as a whole and
    // not just in its height.
    EXPECT_EQ(f.weight, 400);
    EXPECT_EQ(f.italic + f.underline + f.strike_out, 0);
    EXPECT_EQ(f.charset, 255);
    EXPECT_EQ(f.out_precision + f.clip_precision, 0);
    EXPECT_EQ(f.quality, 2);
    EXPECT_EQ(f.pitch_family, 1);
    EXPECT_STREQ(f.face, "VELKOEM");
    EXPECT_EQ(c_GFXKIT_CONF(5), 11) << "the default font is in use";
    ASSERT_EQ(plat::recorded_boxes().size(), 1u);
    const plat::RecordedBox& box = plat::recorded_boxes()[0];
    EXPECT_EQ(box.caption, "GFXKIT_INIFONT");
    EXPECT_EQ(box.text.rfind(c.message_start, 0), 0u) << box.text;
    EXPECT_NE(box.text.find("\n Verwendet wird DejaVu Sans Mono, 8 Punkt."), std::string::npos) << box.text;
}

// No frame and no caption, so the cell counts follow straight from 1024 by 768.
const plat::ScreenMetrics kScreen{1024, 768, 0, 0, 0};
const char* const kTooFew = "Konfigurierter Font liefert zu wenig Zeilen oder Spalten. ";
const char* const kTooMany = "Konfigurierter Font liefert zu viele Zeilen oder Spalten. ";

// Height 12 gives 64 rows and fits, 40 gives only 19 and 5 gives 153. Width 13 gives 78 columns,
// two short. In the last case 1300 / 12 = 108 rows are allowed, but from 304 columns on the
// product reaches 32768, and 4000 pixels hold that many for cells up to 13 wide.
INSTANTIATE_TEST_SUITE_P(Cells, FontReplacement,
                         ::testing::Values(FontCase{"Fits", 12, 0, kScreen, false, nullptr},
                                           FontCase{"RowsBelow30", 40, 0, kScreen, true, kTooFew},
                                           FontCase{"ColumnsBelow80", 12, 13, kScreen, true, kTooFew},
                                           FontCase{"RowsAbove130", 5, 0, kScreen, true, kTooMany},
                                           FontCase{"CellsFrom32768", 12, 0, {4000, 1300, 0, 0, 0}, true, kTooMany}),
                         [](const ::testing::TestParamInfo<FontCase>& i) { return std::string(i.param.name); });

// The default font that replaces a configured one, with each file call of
// the run failing or writing short: the default font is in use whatever
// happens to its record, the record reads back whole (the configured font
// or the default), and a default not stored is said.
TEST_F(GfxTest, ADefaultFontThatCannotBeStoredIsSaid) {
    const std::string not_stored = "Der Standard-Font konnte nicht in der Konfiguration gespeichert werden";
    for (const plat::IoFault fault : {plat::IoFault::kFail, plat::IoFault::kShortWrite}) {
        // The walk takes three steps, preparing, the call under test and the check, and disturbs
        // only calls on the configuration file.
        const int64_t calls = plat_test::failure_walk(
            {[&] {
                 // Each run starts from a new configuration file, because the run before may have
                 // left the default font or a failed write in it.
                 gfxkit::reset();
                 CNF_RESET();
                 std::filesystem::remove(path("VELK75.CNF"));
                 ASSERT_EQ(CNFNEU(1), 0);
                 plat::display_set_headless_screen(kScreen);
                 write_font_record(40, 0);  // too few rows
                 open_window();
                 // Cleared last, so only boxes from GFXKIT_INIFONT are counted in the check.
                 plat::clear_recorded_boxes();
             },
             [] { return int64_t{GFXKIT_INIFONT(int16_t{1})}; },
             [&](bool fired, int64_t result) {
                 // A failed store does not make the call fail; it is reported by a box alone.
                 EXPECT_EQ(result, 0);
                 EXPECT_NE(c_GFXKIT_INITIALIZE(18, 0), 0) << "a screen font is in use";
                 bool replaced = false, said = false;
                 for (const plat::RecordedBox& b : plat::recorded_boxes()) {
                     replaced = replaced || b.text.rfind(kTooFew, 0) == 0;
                     said = said || b.text.rfind(not_stored, 0) == 0;
                 }
                 CNF_RESET();  // read back what the file holds
                 bool present = false;
                 const GfxLogFont f = read_font_record(present);
                 ASSERT_TRUE(present) << "the record is lost";
                 // Height 11 is the default and 40 the configured font, so another number means a
                 // record that is half written.
                 const bool stored = f.height == 11;
                 EXPECT_TRUE(stored || f.height == 40) << "a record neither old nor new: " << f.height;
                 if (replaced && !stored) {
                     EXPECT_TRUE(said) << "a default font not stored, and the user not told";
                 }
                 // With no fault fired, the default must be stored and nothing said about a
                 // failure.
                 if (!fired) {
                     EXPECT_TRUE(replaced && stored && !said);
                 }
             }},
            fault, "*VELK75.CNF");
        // No calls at all would mean that the file pattern matched nothing and the checks proved
        // nothing.
        EXPECT_GT(calls, 0);
    }
}

TEST_F(GfxTest, ConfigurationKeys) {
    open_window();
    EXPECT_EQ(c_GFXKIT_CONF(7), 256);
    // Key 101 raises a flag and key 102 returns it and lowers it again, hence 1 once and then 0.
    EXPECT_EQ(c_GFXKIT_CONF(102), 0);
    EXPECT_EQ(c_GFXKIT_CONF(101), 0);
    EXPECT_EQ(c_GFXKIT_CONF(102), 1);
    EXPECT_EQ(c_GFXKIT_CONF(102), 0);
    EXPECT_EQ(c_GFXKIT_CONF(0x10000 + 101), 0) << "only the low 16 bits count";
    EXPECT_EQ(c_GFXKIT_CONF(102), 1);
    plat::clear_recorded_boxes();
    // An unknown key gives a status and a warning box, while the outdated key 9 still returns its
    // value, 3, along with its box.
    EXPECT_EQ(c_GFXKIT_CONF(77), -150);
    ASSERT_EQ(plat::recorded_boxes().size(), 1u);
    EXPECT_EQ(plat::recorded_boxes()[0].caption, "GFXKIT_CONF");
    EXPECT_EQ(plat::recorded_boxes()[0].text, "KEY 77 gibt es nicht (mehr)\n");
    EXPECT_EQ(plat::recorded_boxes()[0].icon, plat::Icon::kWarning);
    EXPECT_EQ(c_GFXKIT_CONF(9), 3);
    // The boxes were not cleared in between, so the latest one is the last in the list.
    EXPECT_EQ(plat::recorded_boxes().back().text, "GFXKIT_CONF-Key 9 sollte nicht mehr verwendet werden");
}

TEST_F(GfxTest, InverseColours) {
    EXPECT_EQ(CALCINVCOL(0x0102), -170) << "no palette yet";
    open_window();
    struct Case {
        int16_t pair, inverse;
    };
    // High and low byte of the pair are two palette indices; their XOR picks the colour: 1 and 2
    // give 3. For 7 and 7 it is 0, black, which is returned as 16.
    const Case kCases[] = {
        {0x0102, 3},   // XOR of the indices
        {0x0F00, 15},  // white
        {0x1000, 16},  // black: the first index above 0 of that colour
        {0x1F00, 15},  // white again: 31 has the colour of 15
        {0x0707, 16},  // a colour on itself gives black
    };
    for (const Case& c : kCases) EXPECT_EQ(CALCINVCOL(c.pair), c.inverse) << std::hex << c.pair;
}

TEST_F(GfxTest, HandlesAndEnd) {
    open_window();
    EXPECT_NE(c_GFXKIT_INITIALIZE(11, 0), 0);
    EXPECT_NE(c_GFXKIT_INITIALIZE(12, 0), 0);
    EXPECT_EQ(static_cast<velk::addr32_t>(c_GFXKIT_INITIALIZE(17, 0)), velk::to_addr(&back()));
    // Key 14 takes the address of two numbers, of which the second becomes the transparent index.
    const int16_t pair[2] = {3, 42};
    EXPECT_EQ(c_GFXKIT_INITIALIZE(14, static_cast<int32_t>(velk::to_addr(pair))), 0);
    // Key 15 gives the address of the live attributes, so the later change to 7 shows through the
    // same pointer.
    const auto* attr = velk::from_addr<const gfxkit::MapAttr>(static_cast<velk::addr32_t>(c_GFXKIT_INITIALIZE(15, 0)));
    EXPECT_EQ(attr->transparent_index, 42);
    EXPECT_EQ(c_GFXKIT_MAPATTR(0, 1, 7), 0);
    EXPECT_EQ(attr->transparent_index, 7);
    EXPECT_FLOAT_EQ(CalcLogXY(), 1.0f);
    EXPECT_EQ(c_GFXKIT_MAPSCREEN(), 0);
    EXPECT_EQ(c_GFXKIT_END(), 0);
    EXPECT_FALSE(plat::display_is_open());
    // After the end the window handle is 0 again, not the old one.
    EXPECT_EQ(c_GFXKIT_INITIALIZE(11, 0), 0);
}

}  // namespace
