// Representation sources: the flags word, the plot representation file read
// into the lookup tables, the code source through the active tables and
// the line styles, and the line-style table's merge and import.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "present_fixture.h"
#include "sitelib/codetables.h"
#include "sitelib/files.h"
#include "sitelib/messages.h"
#include "sitelib/plotrep.h"
#include "sitelib/representation.h"
#include "sitelib/settings.h"

using namespace present_test;

namespace {

// Checks what a line or point code resolves to when the flags word selects a plot representation
// file or the active code tables. A test writes its input files into the project directory, sets
// the flags word through TDATFLG, loads or opens the tables, then asks for single codes through
// LIN_DST_LES, PKT_DST_LES or LIS_DST_LES and compares fields at fixed byte offsets. The flags
// word, file name, lookups and style cache outlive a call, so the order of these steps matters and
// the fixture resets them around each test. The derived fixture adds tables for the code source
// and drives the dialogs of the style merge with scripted keys.
class PlotRepresentation : public PresentTest {
  protected:
    // The base fixture comes first, then the module state is cleared, so that settings, a loaded
    // representation or lookups from an earlier test in the same process cannot answer for this
    // one.
    void SetUp() override {
        PresentTest::SetUp();
        sitelib::store_reset();
        sitelib::plotrep_reset();
        sitelib::codetables_reset();
        sitelib::invalidate_lookups();
    }
    // A failed ASSERT leaves a test early with tables still open, so the line and point lookups
    // and the line-style object are released here. That happens before the resets and before the
    // base fixture is torn down.
    void TearDown() override {
        int16_t e = 0, handle = 0, status = 0;
        TDATEI(int16_t{4}, e);
        TDATPU(int16_t{4}, e);
        DST_ALLE(int16_t{1}, int16_t{0}, handle, status);
        LIS_OBJ_ZU(int16_t{0});
        sitelib::plotrep_reset();
        sitelib::codetables_reset();
        sitelib::store_reset();
        PresentTest::TearDown();
    }
    // Binary mode keeps the written \r\n as it stands; in text mode a platform that translates
    // line ends would turn it into \r\r\n.
    void plv(const std::string& name, const std::vector<std::string>& lines) {
        std::ofstream out(project(name), std::ios::binary);
        for (const std::string& l : lines) out << l << "\r\n";
    }
    // Only the name is put into the settings here. The file is read when read_plv runs, so this
    // call has to come first.
    static void use_plv(const std::string& name) {
        char field[24];
        velk::set_field(field, 24, name);
        LAG_PLVDAT(int16_t{2}, field, 24);
    }
    // The start value -99 is neither of the results the tests name, 0 and -2, so a call that
    // leaves the status untouched is not taken for one of them.
    static int16_t read_plv() {
        int16_t status = -99;
        PLV_LES(int16_t{0}, status);
        return status;
    }
    // The line lookup record of a code through a fresh open of LINTAB.TAB.
    static std::vector<uint8_t> line_record(int16_t code) {
        int16_t e = 0;
        const int16_t h = TDATEI(int16_t{2}, e);
        // Zeroed so that a code without an entry reads as flags 0 and not as leftover memory. The
        // tests read the code at byte 0, the flags at 2, the eight-character macro name at 4, the
        // width at 18, the hatch spacing at 40 and the hatch angle at 44.
        std::vector<uint8_t> r(48, 0);
        LIN_DST_LES(int16_t{0}, h, code, r.data());
        return r;
    }
    // Value 1 stands for a macro line and 2 for a hatch, so a code with both gives 3.
    static int16_t flags_of(const std::vector<uint8_t>& r) { return velk::get_i16(r.data() + 2); }
};

TEST_F(PlotRepresentation, FlagsWordGivesTheSource) {
    // Source 1 is the plot representation and 2 the code tables. With both bits set, 257, the
    // setting call still reports 1 but the query after it reports 0; 258 lacks bit 1 and keeps
    // source 1 in both calls.
    struct Case {
        int16_t flags, first, second;
    } cases[] = {{0, 0, 0}, {1, 2, 2}, {256, 1, 1}, {257, 1, 0}, {256 | 2, 1, 1}};
    for (const Case& c : cases) {
        // The flags word is passed by reference and the query writes it, so each case works on a
        // copy and the failure text uses the original value.
        int16_t f = c.flags, source = -1;
        EXPECT_EQ(TDATFLG(int16_t{1}, f, source), c.first) << c.flags;
        EXPECT_EQ(source, c.first);
        EXPECT_EQ(TDATFLG(int16_t{0}, f, source), c.second) << c.flags;
    }
}

TEST_F(PlotRepresentation, MacroLineAndHatchOfOneCode) {
    // The ranges overlap on purpose: 11 lies in 10 to 12 and in 11 to 11, so it gets macro line
    // and hatch; 12 gets the macro line alone and 13 nothing. The point range 5,4 runs backwards
    // and yields no entry. The RAND line does not make the read fail.
    plv("A.PLV", {"| Lageplan", "LSYMBOL 10,12,ZAUN,H:2", "LSCHRAFFUR 11,11,A:2,W:100", "PSYMBOL 5,4,7,B:1",
                  "PSYMBOL 6,6,8,B:0.5", "RAND 1,2"});
    use_plv("A.PLV");
    int16_t f = 256 | 512 | 1024 | 2048, source = 0;
    // The flags word is set before the file is read, as the other tests of this source do too.
    TDATFLG(int16_t{1}, f, source);
    ASSERT_EQ(read_plv(), 0);
    EXPECT_TRUE(fs::exists(project("LINTAB.TAB")));
    const auto r11 = line_record(11);
    EXPECT_EQ(flags_of(r11), 3);
    EXPECT_EQ(text(reinterpret_cast<const char*>(r11.data() + 4), 8), "ZAUN    ");
    EXPECT_FLOAT_EQ(velk::get_f32(r11.data() + 18), 2.0f);  // the macro-line width from H
    EXPECT_FLOAT_EQ(velk::get_f32(r11.data() + 26), 0.0f);
    EXPECT_FLOAT_EQ(velk::get_f32(r11.data() + 40), 2.0f);
    EXPECT_NEAR(velk::get_f32(r11.data() + 44), 0.0f, 1e-6);  // 100 gon: along the x axis
    EXPECT_EQ(flags_of(line_record(12)), 1);
    EXPECT_EQ(flags_of(line_record(13)), 0);

    int16_t e = 0;
    const int16_t points = TDATPU(int16_t{2}, e);
    EXPECT_EQ(e, 1);
    uint8_t p[18] = {};
    EXPECT_EQ(PKT_DST_LES(int16_t{0}, points, int16_t{5}, p), 0);  // last code below the first
    float scale = 1000.0f;
    int16_t status = 0;
    // The symbol factor depends on the plot scale, so the scale is set before the lookup whose
    // factor is checked: 0.5 * 1000 / 100 = 5.
    TXT_MASSTAB(int16_t{2}, scale, status);
    ASSERT_EQ(PKT_DST_LES(int16_t{0}, points, int16_t{6}, p), 1);
    EXPECT_EQ(velk::get_i16(p + 4), 8);
    EXPECT_FLOAT_EQ(velk::get_f32(p + 6), 5.0f);  // 0.5 at 1:1000

    // Released outside the code source: the lookup files go.
    TDATEI(int16_t{4}, e);
    EXPECT_FALSE(fs::exists(project("LINTAB.TAB")));
}

TEST_F(PlotRepresentation, PointFactorFollowsTheScale) {
    plv("P.PLV", {"PSYMBOL 1,1,3,B:1"});
    use_plv("P.PLV");
    int16_t f = 256, source = 0;
    TDATFLG(int16_t{1}, f, source);
    ASSERT_EQ(read_plv(), 0);
    int16_t e = 0;
    const int16_t points = TDATPU(int16_t{2}, e);
    // The factor is the B value times the scale divided by 100: 1 * 1000 / 100 = 10 and 1 * 500 /
    // 100 = 5. The file is read once and the handle stays the same, so the factor has to be worked
    // out at lookup time and not stored when the file is read.
    for (auto [scale, factor] : {std::pair{1000.0f, 10.0f}, std::pair{500.0f, 5.0f}}) {
        int16_t status = 0;
        TXT_MASSTAB(int16_t{2}, scale, status);
        uint8_t p[18] = {};
        EXPECT_EQ(PKT_DST_LES(int16_t{0}, points, int16_t{1}, p), 1);
        EXPECT_FLOAT_EQ(velk::get_f32(p + 6), factor) << scale;
    }
}

TEST_F(PlotRepresentation, MenuSwitchesAPlotRepresentationThatIsOnOff) {
    plv("A.PLV", {"LSYMBOL 1,1,ZAUN"});
    use_plv("A.PLV");
    int16_t f = 256 | 1024, source = 0;
    TDATFLG(int16_t{1}, f, source);
    ASSERT_EQ(read_plv(), 0);
    ASSERT_TRUE(fs::exists(project("LINTAB.TAB")));
    int16_t status = -1;
    // The menu call takes 256 out of the flags word and leaves the rest: 1280 becomes 1024. With
    // no source left, both lookup files must go as well, or later lookups could still find the old
    // representation.
    PLOMEN(int16_t{0}, status);
    EXPECT_EQ(status, 0);
    TDATFLG(int16_t{0}, f, source);
    EXPECT_EQ(f, 1024);
    EXPECT_EQ(source, 0);
    EXPECT_FALSE(fs::exists(project("LINTAB.TAB")));
    EXPECT_FALSE(fs::exists(project("PKTTAB.TAB")));
}

TEST_F(PlotRepresentation, IncludedFilesAndTheirLimits) {
    // The file includes itself (ignored) and a chain of 20 more files, of
    // which the last is one level too deep.
    plv("L1.PLV", {"EINFUEGEN L1.PLV", "PSYMBOL 1,1,1", "EINFUEGEN L2.PLV"});
    // Each file adds one point entry whose code is its own number, so the codes in the table tell
    // which files were read.
    for (int i = 2; i <= 21; ++i)
        plv("L" + std::to_string(i) + ".PLV", {"PSYMBOL " + std::to_string(i) + "," + std::to_string(i) + ",1",
                                               "EINFUEGEN L" + std::to_string(i + 1) + ".PLV"});
    use_plv("L1.PLV");
    int16_t f = 256, source = 0;
    TDATFLG(int16_t{1}, f, source);
    ASSERT_EQ(read_plv(), 0);
    int16_t e = 0;
    const int16_t points = TDATPU(int16_t{2}, e);
    // The entries are the codes 1 to 20. L21.PLV is not read, so code 21 is missing, yet the read
    // as a whole still reports 0.
    EXPECT_EQ(STB_INFO(points, int16_t{7}), 20);
    uint8_t p[18] = {};
    EXPECT_EQ(PKT_DST_LES(int16_t{0}, points, int16_t{20}, p), 1);
    EXPECT_EQ(PKT_DST_LES(int16_t{0}, points, int16_t{21}, p), 0);
}

TEST_F(PlotRepresentation, UnreadableFileIsReported) {
    use_plv("FEHLT.PLV");
    std::vector<std::string> box;
    // The step is queued before the read because the message box holds the call until a key
    // arrives. It copies the box's rows while they are on screen, then closes the box with Enter.
    dialog_test::steps().push_back([&](const dialog_test::Seen& s) {
        box = s.rows;
        post_key(plat::Key::kEnter);
    });
    EXPECT_NE(read_plv(), 0);
    std::string all;
    for (const std::string& r : box) all += r + "\n";
    // The umlauts are single bytes of the DOS code page. The literal is split after \x94 because a
    // hex escape takes in all hex digits that follow, and the two letters f would become part of
    // it.
    EXPECT_NE(all.find("Gew\x84hlte PLV Datei kann nicht ge\x94"
                       "ffnet werden!"),
              std::string::npos)
        << all;
    EXPECT_FALSE(fs::exists(project("LINTAB.TAB")));
    use_plv("");
    EXPECT_EQ(read_plv(), -2);
}

// ---- the code source and the line styles ----

class CodeSource : public PlotRepresentation {
  protected:
    // LISTIL.STB with styles (name, macro, hatch kind) and an active line table.
    void styles(const std::vector<std::tuple<std::string, std::string, int16_t>>& list) {
        // Values other than name, macro and hatch kind are the same for all styles, so a test can
        // expect them in the lookup record. Hatch kind -1 means no hatch, and 0 is a real kind. An
        // ASSERT that fails in here ends only this helper, not the calling test.
        const std::string path = project("LISTIL.STB");
        const int16_t h = STB_NEU(int16_t{1}, path.c_str(), static_cast<int32_t>(path.size()), int16_t{52}, int16_t{2},
                                  int16_t{8}, int16_t{0}, int16_t{0});
        ASSERT_GT(h, 0);
        for (const auto& [name, macro, kind] : list) {
            int16_t status = 0;
            DBZSHR(int16_t{3}, h, name.c_str(), static_cast<int32_t>(name.size()), macro.c_str(),
                   static_cast<int32_t>(macro.size()), int16_t{1}, 0.5f, 2.0f, 0.1f, int16_t{2}, kind, 1.5, 0.25,
                   status);
            ASSERT_EQ(status, 0);
        }
        // Closed again so that LIS_OBJ_AUF, called by the test afterwards, opens the finished
        // file.
        ASSERT_EQ(STB_ZU(int16_t{0}, h), 0);
    }
    // Writes the code-to-style table and then makes it the active line table. The second argument
    // of DGR_NAM picks the kind: 1 for lines here, 0 for points in the point symbol test.
    void line_table(const std::vector<std::pair<int16_t, std::string>>& entries) {
        const std::string path = project("L.LIT");
        const int16_t h = STB_NEU(int16_t{1}, path.c_str(), static_cast<int32_t>(path.size()), int16_t{14}, int16_t{1},
                                  int16_t{2}, int16_t{0}, int16_t{0});
        ASSERT_GT(h, 0);
        for (const auto& [code, style] : entries) {
            char d[40];
            int16_t status = 0;
            LKODSHR(int16_t{3}, h, code, d, 40, style.c_str(), static_cast<int32_t>(style.size()), status);
            ASSERT_EQ(status, 0);
        }
        ASSERT_EQ(STB_ZU(int16_t{0}, h), 0);
        int16_t handle = 0;
        char name[30];
        velk::set_field(name, 30, "L.LIT");
        ASSERT_GT(DGR_NAM(int16_t{1}, int16_t{1}, handle, name, 30), 0);
    }
    // Runs one lookup from the start: set the flags word, empty the style cache, open the line
    // lookup, read the code. The full record is copied out only if the caller passes a vector.
    static int16_t line_flags(int16_t flags_word, int16_t code, std::vector<uint8_t>* out = nullptr) {
        int16_t f = flags_word, source = 0;
        TDATFLG(int16_t{1}, f, source);
        // Mode -1 empties the style cache. Without it a case could be given the answer stored for
        // the same style under the previous flags word.
        LIS_DST_LES(int16_t{-1}, "", 0, nullptr, source);
        int16_t e = 0;
        const int16_t h = TDATEI(int16_t{2}, e);
        std::vector<uint8_t> r(48, 0);
        const int16_t flags = LIN_DST_LES(int16_t{0}, h, code, r.data());
        if (out != nullptr) *out = r;
        return flags;
    }
};

TEST_F(CodeSource, LineStylesGiveTheElementsSwitchedOn) {
    styles({{"ZAUN", "ZZ", 0}, {"LEER", "", -1}});
    line_table({{1, "ZAUN"}, {2, ""}, {3, "LEER"}, {4, "FEHLT"}});
    // The style table is opened after it has been written and before the first lookup, since the
    // codes lead to style names that are looked up in it.
    ASSERT_EQ(LIS_OBJ_AUF(int16_t{0}, int16_t{0}), 0);
    struct Case {
        int16_t flags_word, code, flags;
    } cases[] = {
        {1 | 4 | 8, 1, 3},                     // macro line and hatch
        {1 | 4, 1, 1},                         // hatch element off: no hatch part
        {1 | 8, 1, 2},     {1 | 4 | 8, 2, 0},  // blank line style
        {1 | 4 | 8, 3, 0},                     // blank macro name, hatch kind -1
        {1 | 4 | 8, 4, 0},                     // a style not in the table
        {1 | 4 | 8, 9, 0},                     // no entry
        {0, 1, 0},                             // no source
    };
    for (const Case& c : cases) EXPECT_EQ(line_flags(c.flags_word, c.code), c.flags) << c.flags_word << " " << c.code;
    std::vector<uint8_t> r;
    // Follows one style into the record: ZAUN was written with macro ZZ, width 0.5, reference 2
    // and spacing 1.5, which come back at bytes 4, 18, 36 and 40.
    line_flags(1 | 4 | 8, 1, &r);
    EXPECT_EQ(velk::get_i16(r.data()), 1);
    EXPECT_EQ(text(reinterpret_cast<const char*>(r.data() + 4), 8), "ZZ      ");
    EXPECT_FLOAT_EQ(velk::get_f32(r.data() + 18), 0.5f);
    EXPECT_EQ(velk::get_i16(r.data() + 36), 2);
    EXPECT_FLOAT_EQ(velk::get_f32(r.data() + 40), 1.5f);
}

// The line-style table shown for choosing: Enter takes the style of the
// current row.
TEST_F(CodeSource, LineStyleChosenInTheTableEditor) {
    styles({{"BBB", "", -1}, {"AAA", "MA", 0}});
    ASSERT_EQ(LIS_OBJ_AUF(int16_t{0}, int16_t{0}), 0);
    char name[8];
    // Filled with dashes so that the comparison also proves the name is padded with blanks to the
    // full eight characters.
    std::memset(name, '-', sizeof name);
    // The editor lists the styles by name, not in the order they were written: AAA is the first
    // row, so one step down reaches BBB.
    script("<Down>\n<Enter>");
    EXPECT_EQ(LIS_EDIT(int16_t{1}, int16_t{0}, name, 8), 2);
    EXPECT_EQ(text(name, 8), "BBB     ");
}

TEST_F(CodeSource, SecondLookupOfTheSameStyleIsAnsweredFromTheCache) {
    styles({{"ZAUN", "ZZ", 0}});
    ASSERT_EQ(LIS_OBJ_AUF(int16_t{0}, int16_t{0}), 0);
    int16_t f = 1 | 4, source = 0, status = -1;
    TDATFLG(int16_t{1}, f, source);
    uint8_t r[48] = {};
    LIS_DST_LES(int16_t{0}, "ZAUN", 4, r, status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(velk::get_i16(r + 2), 1);
    // The style is deleted from the table: the cached answer stays.
    const int16_t table = LIS_STB(int16_t{0}, int16_t{0}, status);
    // Record 1 is the only style, so after this the table itself can no longer supply the answer.
    ASSERT_EQ(STB_LOE(table, int16_t{1}), 0);
    // Cleared so that the 1 expected next must have been written by the call and is not left from
    // the first lookup.
    std::memset(r, 0, sizeof r);
    LIS_DST_LES(int16_t{0}, "ZAUN", 4, r, status);
    EXPECT_EQ(velk::get_i16(r + 2), 1);
    // Once the cache is emptied, the lookup goes back to the table, finds the style gone and gives
    // flags 0. Code that changes styles must do the same for the change to show.
    LIS_DST_LES(int16_t{-1}, "", 0, r, status);
    LIS_DST_LES(int16_t{0}, "ZAUN", 4, r, status);
    EXPECT_EQ(velk::get_i16(r + 2), 0);
}

TEST_F(CodeSource, PointSymbolFromTheActiveTable) {
    const std::string path = project("P.PUT");
    const int16_t h = STB_NEU(int16_t{1}, path.c_str(), static_cast<int32_t>(path.size()), int16_t{12}, int16_t{1},
                              int16_t{2}, int16_t{0}, int16_t{0});
    // The twelve-byte record holds the code at byte 0, the symbol number at 6 and the factor at 8.
    // In the lookup record the symbol moves to byte 4 and the factor to byte 6.
    uint8_t e[12] = {};
    velk::put_le16(e, 3);
    velk::put_le16(e + 6, 44);
    velk::put_f32(e + 8, 1.5f);
    ASSERT_GT(STB_SHR(h, int16_t{0}, velk::to_addr(e)), 0);
    ASSERT_EQ(STB_ZU(int16_t{0}, h), 0);
    int16_t f = 1 | 2, source = 0, handle = 0;
    TDATFLG(int16_t{1}, f, source);
    char name[30];
    velk::set_field(name, 30, "P.PUT");
    ASSERT_GT(DGR_NAM(int16_t{1}, int16_t{0}, handle, name, 30), 0);
    int16_t elements = 0;
    // Under the code source the handle of the active point table itself is returned, so
    // PKT_DST_LES reads the PUT file's records directly.
    EXPECT_EQ(TDATPU(int16_t{2}, elements), handle);
    EXPECT_EQ(elements, 1);
    uint8_t p[18] = {};
    EXPECT_EQ(PKT_DST_LES(int16_t{0}, handle, int16_t{3}, p), 1);
    EXPECT_EQ(velk::get_i16(p + 4), 44);
    EXPECT_FLOAT_EQ(velk::get_f32(p + 6), 1.5f);
    EXPECT_EQ(PKT_DST_LES(int16_t{0}, handle, int16_t{4}, p), 0);
}

// The rows of the window on top each time the message loop waits.
std::vector<std::vector<std::string>>& waits() {
    // The watcher is a plain function with no place for its own data, so the rows are collected in
    // a static. It lasts for the whole process and has to be cleared before use.
    static std::vector<std::vector<std::string>> w;
    return w;
}
int32_t top_window_watch(const int16_t& message, void*, void*, void*) {
    // A handler is also asked how much data its object needs; this one keeps nothing beyond the
    // header.
    if (message == screen::kPozMsgSize) return sizeof(screen::PozHeader);
    if (message != screen::kInpMsgStart || screen::window_count() == 0) return 0;
    // Windows are numbered from 1, so the count is also the index of the top one; the check above
    // keeps an empty screen from being indexed with 0.
    const WindowRecord& w = *screen::window_at(screen::window_count());
    std::vector<std::string> rows;
    for (int16_t r = 0; r < w.bottom - w.top - 2; ++r) rows.push_back(screen::window_row(w.number, r));
    waits().push_back(rows);
    return 0;
}

// The merge's question as the user sees it: its lines stand in the box
// where the confirmation's line stands, with no blank before them.
TEST_F(CodeSource, TheMergeQuestionsLinesStartAtTheBoxsTextColumn) {
    styles({{"A", "LOKAL", 0}});
    const std::string central_path = central("LISTIL.STB");
    {
        const int16_t h = STB_NEU(int16_t{1}, central_path.c_str(), static_cast<int32_t>(central_path.size()),
                                  int16_t{52}, int16_t{2}, int16_t{8}, int16_t{0}, int16_t{0});
        int16_t status = 0;
        DBZSHR(int16_t{3}, h, "B", 1, "ZENTRAL", 7, int16_t{0}, 1.f, 1.f, 0.f, int16_t{1}, int16_t{0}, 0.0, 0.0,
               status);
        ASSERT_EQ(STB_ZU(int16_t{0}, h), 0);
    }
    ASSERT_EQ(LIS_OBJ_AUF(int16_t{0}, int16_t{0}), 0);
    int16_t status = 0;
    const int16_t local = LIS_STB(int16_t{0}, int16_t{0}, status);
    const int16_t object = POZ_HAND(int16_t{0}, "LISTIL", 7, int16_t{0});
    const int16_t central_table = LIS_ZENTRAL_AUF(int16_t{2}, object);
    ASSERT_GT(central_table, 0);
    waits().clear();
    const PozHandler watch = top_window_watch;
    // The watcher has to be hooked into the input loop before the merge starts. Afterwards it is
    // unhooked first and deleted second, so the loop never calls an object that is gone.
    const int16_t watcher = POZ_NEU(int16_t{0}, watch, int16_t{0}, int16_t{0}, int16_t{sizeof(screen::PozHeader)});
    ASSERT_GT(watcher, 0);
    ASSERT_EQ(INP_OBJ(int16_t{2}, watcher), 0);
    // Queued before the merge because that call waits for its answers: j agrees to the question
    // and Enter closes the confirmation.
    script("j\n<Enter>");
    LIS_ABGL(int16_t{0}, local, central_table, status);
    INP_OBJ(int16_t{3}, watcher);
    POZ_LOE(watcher);
    EXPECT_EQ(status, 0);
    // The column of a line in the box the loop waited on.
    const auto column_of = [](const std::string& line) {
        for (const auto& rows : waits())
            for (const std::string& row : rows)
                if (const size_t at = row.find(line); at != std::string::npos) return static_cast<int>(at);
        // The failure must be recorded here: two lines that are both missing would each give -1
        // and compare as equal.
        ADD_FAILURE() << "no box shows " << line;
        return -1;
    };
    const int done = column_of("Die Linienstiltabelle wurde abgeglichen.");
    EXPECT_EQ(column_of("Die zus\x84tzlichen Eintr\x84ge der Linienstil-"), done);
    EXPECT_EQ(column_of("tabelle aus dem Projekt VELK werden in die"), done);
    EXPECT_EQ(column_of("lokale Linienstiltabelle geschrieben."), done);
    LIS_OBJ_ZU(int16_t{0});
}

TEST_F(CodeSource, MergeAndImportAddOnlyMissingStyles) {
    styles({{"A", "LOKAL", 0}});
    const std::string central_path = central("LISTIL.STB");
    {
        const int16_t h = STB_NEU(int16_t{1}, central_path.c_str(), static_cast<int32_t>(central_path.size()),
                                  int16_t{52}, int16_t{2}, int16_t{8}, int16_t{0}, int16_t{0});
        int16_t status = 0;
        DBZSHR(int16_t{3}, h, "A", 1, "ZENTRAL", 7, int16_t{0}, 1.f, 1.f, 0.f, int16_t{1}, int16_t{0}, 0.0, 0.0,
               status);
        DBZSHR(int16_t{3}, h, "B", 1, "ZENTRAL", 7, int16_t{0}, 1.f, 1.f, 0.f, int16_t{1}, int16_t{0}, 0.0, 0.0,
               status);
        ASSERT_EQ(STB_ZU(int16_t{0}, h), 0);
    }
    ASSERT_EQ(LIS_OBJ_AUF(int16_t{0}, int16_t{0}), 0);
    int16_t status = 0;
    const int16_t local = LIS_STB(int16_t{0}, int16_t{0}, status);
    const int16_t object = POZ_HAND(int16_t{0}, "LISTIL", 7, int16_t{0});
    const int16_t central_table = LIS_ZENTRAL_AUF(int16_t{2}, object);
    ASSERT_GT(central_table, 0);
    // The first round adds B, which makes two styles; the second finds nothing missing and must
    // leave the count at two.
    for (int round = 0; round < 2; ++round) {
        script("j\n<Enter>");
        LIS_ABGL(int16_t{0}, local, central_table, status);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(STB_INFO(local, int16_t{7}), 2) << round;
        // A new spinner can start only if the merge has ended its own. It is stopped again so that
        // the next round begins without one.
        const int16_t spinner = KRSL_START(int16_t{0}, int16_t{0});
        EXPECT_GT(spinner, 0) << "the merge's spinner is gone";
        KRSL_ENDE(spinner);
    }
    char macro[8];
    int16_t free_mode = 0, reference = 0, kind = 0;
    float width = 0, length = 0, d = 0;
    double spacing = 0, angle = 0;
    DBZLES(int16_t{0}, local, "A", 1, macro, 8, free_mode, width, length, d, reference, kind, spacing, angle, status);
    EXPECT_EQ(text(macro, 8), "LOKAL   ");
    // Handle 0 stands for no central table; the merge must answer -1.
    LIS_ABGL(int16_t{0}, local, int16_t{0}, status);
    EXPECT_EQ(status, -1);
    // The object is closed before the import and opened again after it, so the count further down
    // also shows that the merged style B was saved.
    LIS_OBJ_ZU(int16_t{0});

    // An old line-parameter table: "A" exists and stays, "C" is added; a
    // table of shorter records is refused.
    auto old_table = [&](const std::string& name, int16_t length) {
        const std::string path = project(name);
        const int16_t h = STB_NEU(int16_t{1}, path.c_str(), static_cast<int32_t>(path.size()), length, int16_t{2},
                                  int16_t{8}, int16_t{6}, int16_t{0});
        // The name lies in bytes 6 to 13 and the macro in 14 to 21. Both fit into 40 as well as 56
        // bytes, so the shorter table is refused for its record length and not for missing fields.
        for (const char* style : {"A", "C"}) {
            std::vector<uint8_t> r(static_cast<size_t>(length), 0);
            velk::set_field(reinterpret_cast<char*>(r.data() + 6), 8, style);
            velk::set_field(reinterpret_cast<char*>(r.data() + 14), 8, "ALT");
            EXPECT_GT(STB_SHR(h, int16_t{0}, velk::to_addr(r.data())), 0);
        }
        ASSERT_EQ(STB_ZU(int16_t{0}, h), 0);
    };
    old_table("LPK101A.STB", 56);
    old_table("LPK101B.STB", 40);
    LIS_UEBERN(int16_t{0}, "LPK101B.STB", 11, status);
    EXPECT_LT(status, 0);
    LIS_UEBERN(int16_t{0}, "LPK101A.STB", 11, status);
    EXPECT_EQ(status, 0);
    ASSERT_EQ(LIS_OBJ_AUF(int16_t{0}, int16_t{0}), 0);
    const int16_t styles_table = LIS_STB(int16_t{0}, int16_t{0}, status);
    // Three styles: A from the local table, B from the merge and C from the import. The imported A
    // carries the macro ALT, so the unchanged LOKAL below shows that the existing style was kept.
    EXPECT_EQ(STB_INFO(styles_table, int16_t{7}), 3);
    DBZLES(int16_t{0}, styles_table, "A", 1, macro, 8, free_mode, width, length, d, reference, kind, spacing, angle,
           status);
    EXPECT_EQ(text(macro, 8), "LOKAL   ");
    DBZLES(int16_t{0}, styles_table, "C", 1, macro, 8, free_mode, width, length, d, reference, kind, spacing, angle,
           status);
    EXPECT_EQ(text(macro, 8), "ALT     ");
}

TEST_F(CodeSource, EmptyLocalLineStyleTableLeavesNoFile) {
    ASSERT_EQ(LIS_OBJ_AUF(int16_t{0}, int16_t{0}), 0);
    int16_t status = -1;
    // With no LISTIL.STB in the project, opening still gives a usable table. If it is empty at
    // closing, its file must not stay behind, and from then on asking for the handle gives -1.
    EXPECT_GT(LIS_STB(int16_t{0}, int16_t{0}, status), 0);
    EXPECT_EQ(LIS_OBJ_ZU(int16_t{0}), 0);
    EXPECT_FALSE(fs::exists(project("LISTIL.STB")));
    EXPECT_EQ(LIS_STB(int16_t{0}, int16_t{0}, status), -1);
    EXPECT_EQ(status, -1);
}

}  // namespace
