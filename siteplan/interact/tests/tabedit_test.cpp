// The tables of the show dialogs: points, symbols, groups, texts, lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "../../store/tests/lines_fixture.h"
#include "alnbase/ax.h"
#include "interact_fixture.h"
#include "ptbase/coordindex.h"
#include "ptbase/numindex.h"
#include "ptbase/pdb.h"
#include "ptbase/store.h"
#include "screen/textwin.h"
#include "screen/window.h"
#include "sitelib/files.h"
#include "sitelib/objrecords.h"
#include "sitelib/refs.h"
#include "sitelib/tabedit.h"

namespace {

using interact_test::folder_bytes;

// What a look at the active window saw.
struct Seen {
    std::string title;  // in the frame
    std::vector<std::string> rows;
    // Filled from BFGROS by look(). The tests compare heights with each other, and use top +
    // height for the row just below the window.
    int16_t top = 0, height = 0;
    bool has(const std::string& text) const {
        return std::any_of(rows.begin(), rows.end(),
                           [&](const std::string& r) { return r.find(text) != std::string::npos; });
    }
    // Returns the first match, or nullptr. The pointer leads into `rows`, so it holds only while
    // this Seen lives unchanged, and a caller may step to the next screen row with +1, as Points
    // does.
    const std::string* row_with(const std::string& text) const {
        for (const std::string& r : rows)
            if (r.find(text) != std::string::npos) return &r;
        return nullptr;
    }
    std::string all() const {
        std::string s;
        for (const std::string& r : rows) s += r + "\n";
        return s;
    }
};

class ShowTables : public interact_test::SitePlanScreen {
  protected:
    // The base fixture is set up first. A failed ASSERT_EQ leaves SetUp at once, and gtest then
    // skips the test body but still runs TearDown. The last two resets keep state of an earlier
    // test out of this one.
    void SetUp() override {
        SitePlanScreen::SetUp();
        forget_points();
        ASSERT_EQ(PDB_AUF(int16_t{0}), 0);
        alnbase::reset();
        sitelib::tabedit_reset();
    }
    void TearDown() override {
        alnbase::reset();
        forget_points();
        SitePlanScreen::TearDown();
    }
    // Without a name the points are called P1, P2 and so on in order of creation; a given name
    // leaves the counter alone. The fixed code 42 is what Points looks for in the row.
    int32_t point(double e, double n, const std::string& name = "") {
        return new_point(name.empty() ? "P" + std::to_string(++points_) : name, e, n, 42);
    }
    // A straight line of the code through two new points on layer 1, its
    // records with the flag word (marks).
    int16_t line(int16_t code, int16_t flags) {
        lines_test::Line l;
        l.set(3, code);
        // Both points go through point(), so each line uses up two of the P numbers.
        l.add(lines_test::kStraight, point(20.0, 100.0));
        l.add(lines_test::kStraight, point(140.0, 100.0));
        l.end();
        sitelib::PolygonHeader h{};
        // The polygon goes to its own file of type 101 on the same layer, so a test that closes
        // the files of a line has to close types 1 and 101.
        h.file = file(101, 1);
        // Two doubles a point for the full buffer size, though this line has just two points.
        std::vector<double> xy(2 * sitelib::kPolygonBufferPoints);
        int16_t record = 0;
        // EXPECT and not ASSERT, since gtest's fatal checks need a function that returns void. The
        // record number is read back from `record` after the call.
        EXPECT_EQ(PDEF_SHR_WC(int16_t{0}, file(1, 1), record, l.work(), h, xy.data(), flags), 0);
        return record;
    }
    // Packs type, layer and record number with LP_STZG and hands back the first four bytes as an
    // integer, the form in which the TAB_ calls take their list entries.
    static int32_t ref(int16_t type, int16_t layer, int16_t record) {
        sitelib::ObjectRef r{};
        int16_t t = type, l = layer;
        int32_t n = record;
        LP_STZG(int16_t{0}, r, t, l, n);
        int32_t value = 0;
        std::memcpy(&value, &r, 4);
        return value;
    }
    // A step that keeps what the active window shows.
    static cad_test::Step look(Seen& seen) {
        // The step holds `seen` by reference and fills it when the dialog reaches it, not when it
        // is queued, so the Seen must outlive the run.
        cad_test::Step s = key(0);
        s.check = [&seen] {
            const int16_t w = BFENAKT(int16_t{0}, int16_t{0});
            seen.title = screen::window_row(w, int16_t{-1});
            seen.rows.clear();
            // Reads a fixed 40 rows whatever the window's height, so `rows` always has the same
            // length and a table row near the top has a successor.
            for (int16_t r = 0; r < 40; ++r) seen.rows.push_back(screen::window_row(w, r));
            int16_t left = 0, width = 0;
            BFGROS(int16_t{-1}, w, seen.top, left, seen.height, width);
        };
        return s;
    }
    // Shows a table, looks at it and leaves it with Esc.
    template <typename Run>
    Seen shown(Run run) {
        Seen seen;
        // The steps are queued before the call because run() returns only after the dialog has
        // used them up.
        cad_test::steps().push_back(look(seen));
        cad_test::steps().push_back(key(27));
        // A table left with Esc answers -1. The empty queue checked next shows that the window did
        // take both steps, since a call that showed nothing would also answer -1.
        EXPECT_EQ(run(), -1);
        EXPECT_TRUE(cad_test::steps().empty());
        return seen;
    }

    // gtest builds a new fixture object for each test, so the names start at P1 every time.
    int points_ = 0;
};

// The table grows from 8 rows for two points to 20 for 25; a point that
// cannot be read shows a blank number and zero coordinates; Enter shows
// the point of the row; nothing is written.
TEST_F(ShowTables, Points) {
    std::vector<int32_t> list;
    for (int i = 0; i < 25; ++i) list.push_back(point(100.0 + i, 200.0));
    // Taken after the points are stored, so a later difference can come only from showing the
    // tables.
    const auto files = folder_bytes();
    const Seen two = shown([&] { return TAB_PKT(int16_t{0}, int32_t{2}, list.data()); });
    // Puts the second table on the same footing as the first, leaving the number of entries as the
    // difference between them.
    sitelib::tabedit_reset();
    const Seen many = shown([&] { return TAB_PKT(int16_t{0}, int32_t{25}, list.data()); });
    // 20 rows less 8 is 12. Taking the difference cancels the frame and heading rows that both
    // windows share.
    EXPECT_EQ(many.height - two.height, 12);
    EXPECT_NE(two.title.find("Punktliste"), std::string::npos) << two.title;
    EXPECT_TRUE(two.has("Rechtswert")) << two.all();
    // The space after P1 keeps P10 to P19 from matching.
    const std::string* first = two.row_with("P1 ");
    ASSERT_NE(first, nullptr) << two.all();
    EXPECT_NE(first->find("100.000"), std::string::npos) << *first;
    EXPECT_NE(first->find("200.000"), std::string::npos) << *first;
    EXPECT_NE(first->find("42"), std::string::npos) << *first;

    // 99999 is not among the numbers point() returned, so its row stands for a point that cannot
    // be read.
    const int32_t odd[] = {list[0], 99999};
    Seen table, info;
    cad_test::steps().push_back(look(table));
    // Enter opens the point of the first row, the second Enter closes that display, and Esc then
    // leaves the table, which is why the call still answers -1.
    cad_test::steps().push_back(key(13));
    cad_test::steps().push_back(look(info));
    cad_test::steps().push_back(key(13));
    cad_test::steps().push_back(key(27));
    EXPECT_EQ(TAB_PKT(int16_t{0}, int32_t{2}, odd), -1);
    EXPECT_TRUE(cad_test::steps().empty());
    EXPECT_TRUE(info.has(" Punktnummer      P1")) << info.all();
    // The unread row: no number, coordinates 0.
    const std::string* p1 = table.row_with("P1 ");
    ASSERT_NE(p1, nullptr) << table.all();
    const std::string& second = *(p1 + 1);
    EXPECT_EQ(second.find("P"), std::string::npos) << second;
    // The blanks before the zero matter: a bare "0.000" would also be found in 100.000 or 200.000.
    EXPECT_NE(second.find("    0.000 "), std::string::npos) << second;
    EXPECT_EQ(folder_bytes(), files);
}

// One entry opens its show function at once; none shows nothing.
TEST_F(ShowTables, OneEntryAndNone) {
    const int32_t p = point(10.0, 20.0);
    // shown() queues a single Esc, so the call must end with the point display itself; a table in
    // front of it would be what look() sees.
    const Seen info = shown([&] { return TAB_PKT(int16_t{0}, int32_t{1}, &p); });
    EXPECT_TRUE(info.has(" Punktnummer      P1")) << info.all();
    const int32_t one_line = ref(1, 1, line(7, 7));
    const Seen lines = shown([&] { return TAB_LZG(int16_t{0}, int16_t{4077}, int32_t{1}, &one_line); });
    EXPECT_TRUE(lines.has("Verbindungsart")) << lines.all();
    // No steps are queued for a zero count, a negative count or a null list, so each call has to
    // return without waiting for a key.
    EXPECT_EQ(TAB_PKT(int16_t{0}, int32_t{0}, &p), -1);
    EXPECT_EQ(TAB_OBJ(int16_t{0}, int32_t{-3}, &p), -1);
    EXPECT_EQ(TAB_SYM(int16_t{0}, int32_t{2}, nullptr), -1);
    EXPECT_FALSE(cad_test::ran_out());
}

// Symbols by number or object path, groups and texts with text and code,
// lines with their code and Enter to the line table, embankments with the
// code of their hatching; the files stay as they were, a closed file
// closed.
TEST_F(ShowTables, SiteObjects) {
    // A symbol is given either by number with an empty path or by path with number 0; the table is
    // expected to call the first "Symbol" and the second "Objekt".
    auto symbol = [&](int16_t number, const char* path) {
        sitelib::SymbolRecord s{};
        SYMB_INI(s);
        s.code = 12;
        s.number = number;
        s.x = 50, s.y = 60;
        // The length leaves out the terminator, so the rest of the field stays as SYMB_INI set it.
        std::memcpy(s.path, path, std::strlen(path));
        int16_t record = 0;
        EXPECT_EQ(SYMB_SHR32(int16_t{0}, file(6, 2), record, int16_t{0}, s), 0);
        return ref(6, 2, record);
    };
    auto group = [&](const char* text) {
        sitelib::GroupRecord g{};
        OBJ_INI(g);
        g.code = 5;
        std::memcpy(g.text, text, std::strlen(text));
        int16_t record = 0;
        EXPECT_EQ(OBJ_SHR32(int16_t{0}, file(2, 2), record, int16_t{0}, g), 0);
        return ref(2, 2, record);
    };
    // Braced lists are evaluated from left to right, so the records are written in the order in
    // which the table gets them.
    const int32_t symbols[] = {symbol(7, ""), symbol(0, "C:\\SYM\\X.SYM")};
    const int32_t groups[] = {group("Schacht Nord"), group("Schacht Sued")};
    const int32_t texts[] = {ref(13, 2, text(2, 10, 10, 0, "Bachlauf")), ref(13, 2, text(2, 30, 10, 0, "Weg"))};
    const int32_t lines[] = {ref(1, 1, line(31, 1)), ref(1, 1, line(32, 0))};  // one marked
    auto hatching = [&](int16_t code) {
        sitelib::Stroke stroke{10, 10, 12, 12};
        sitelib::HatchingHeader h{0, code, 0, 0, 1};
        int16_t record = 0;
        EXPECT_EQ(BPOL_SHR_WC(int16_t{0}, file(111, 2), record, h, &stroke, code), 0);
        return ref(111, 2, record);
    };
    const int32_t embankments[] = {hatching(61), hatching(62)};
    // Closes each file written above: the line types 1 and 101 lie on layer 1, the others on layer
    // 2. The table calls thus start with closed files, and the check at the end shows whether they
    // close what they open.
    for (int16_t type : {2, 6, 13, 1, 101, 111}) {
        int16_t layer = type == 1 || type == 101 ? 1 : 2;
        const int16_t h = MDVERW(int16_t{10}, type, layer, uint8_t{0});
        if (h > 0) MDVZU(int16_t{0}, h);
    }
    const auto files = folder_bytes();

    const Seen s = shown([&] { return TAB_SYM(int16_t{0}, int32_t{2}, symbols); });
    // The run of blanks matches a right-aligned number, so a 7 inside some other value does not
    // count.
    const std::string* numbered = s.row_with("       7");
    const std::string* object = s.row_with("C:\\SYM\\X.SYM");
    ASSERT_NE(numbered, nullptr) << s.all();
    ASSERT_NE(object, nullptr) << s.all();
    EXPECT_NE(numbered->find("Symbol"), std::string::npos) << *numbered;
    EXPECT_NE(object->find("Objekt"), std::string::npos) << *object;
    EXPECT_NE(object->find("12"), std::string::npos) << s.all();

    const Seen g = shown([&] { return TAB_OBJ(int16_t{0}, int32_t{2}, groups); });
    EXPECT_NE(g.title.find("Gruppenliste"), std::string::npos) << g.title;
    EXPECT_TRUE(g.has("Gruppe")) << g.all();
    ASSERT_NE(g.row_with("Schacht Sued"), nullptr) << g.all();
    EXPECT_NE(g.row_with("Schacht Sued")->find(" 5"), std::string::npos);

    const Seen t = shown([&] { return TAB_TXT(int16_t{0}, int32_t{2}, texts); });
    EXPECT_NE(t.title.find("Textliste"), std::string::npos) << t.title;
    EXPECT_TRUE(t.has("Bachlauf")) << t.all();

    Seen table, definition;
    cad_test::steps().push_back(look(table));
    cad_test::steps().push_back(key(13));
    cad_test::steps().push_back(look(definition));
    // One Esc leaves the line definition that Enter opened, the other the table beneath it.
    cad_test::steps().push_back(key(27));
    cad_test::steps().push_back(key(27));
    EXPECT_EQ(TAB_LZG(int16_t{0}, int16_t{4077}, int32_t{2}, lines), -1);
    EXPECT_TRUE(cad_test::steps().empty());
    EXPECT_NE(table.title.find("Linienliste"), std::string::npos) << table.title;
    EXPECT_TRUE(table.has("Bezeichnung")) << table.all();
    EXPECT_TRUE(table.has("  31 ")) << table.all();  // the codes, not the flags
    EXPECT_TRUE(table.has("  32 ")) << table.all();
    EXPECT_TRUE(definition.has("Verbindungsart")) << definition.all();

    // The second argument picks the kind of list: 4077 takes references to lines of type 1, 4079
    // references to hatchings of type 111.
    const Seen e = shown([&] { return TAB_LZG(int16_t{0}, int16_t{4079}, int32_t{2}, embankments); });
    EXPECT_NE(e.title.find("schungsliste"), std::string::npos) << e.title;
    EXPECT_TRUE(e.has("  61 ")) << e.all();
    EXPECT_TRUE(e.has("  62 ")) << e.all();

    EXPECT_EQ(folder_bytes(), files);
    for (int16_t type : {2, 6, 13, 1, 101, 111}) {
        int16_t layer = type == 1 || type == 101 ? 1 : 2;
        // A result above 0 was taken as an open file in the closing loop, so 0 or less means that
        // this type is closed again.
        EXPECT_LE(MDVERW(int16_t{10}, type, layer, uint8_t{0}), 0) << type;
    }
}

// A table placed near the bottom opens moved up, as high as elsewhere.
TEST_F(ShowTables, MovedUpNearTheBottom) {
    std::vector<int32_t> list;
    for (int i = 0; i < 25; ++i) list.push_back(point(100.0 + i, 200.0));
    // Measured first at the default place, to give the height that the low table must reach.
    const Seen fresh = shown([&] { return TAB_PKT(int16_t{0}, int32_t{25}, list.data()); });
    const int16_t screen_rows = BF_INFO(int16_t{101});
    // Asks for a start 12 rows above the screen's end, too few for the 20 rows that 25 points
    // take. On a screen of 50 rows it would start at 38 and run past the end.
    sitelib::tabedit_reset(static_cast<int16_t>(screen_rows - 12));
    const Seen low = shown([&] { return TAB_PKT(int16_t{0}, int32_t{25}, list.data()); });
    // An equal height shows that the table was moved and not cut down; the next check shows that
    // it ends on the screen.
    EXPECT_EQ(low.height, fresh.height);
    EXPECT_LE(low.top + low.height, screen_rows);
}

}  // namespace
