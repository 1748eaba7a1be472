// Macro lines: the definitions of VELK.LIN as the object serves them, and
// symbol lines drawn along a stretch, seen as the pen moves of the host's
// plot routine and the figures placed.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "../../../cad/tests/draw_fixture.h"
#include "cad/cad.h"
#include "present_fixture.h"
#include "sitelib/codes.h"
#include "sitelib/linedraw.h"
#include "sitelib/objdraw.h"
#include "sitelib/present_services.h"
#include "sitelib/session.h"
#include "block/stb.h"
#include "platform/files.h"
#include "velk/le.h"

using namespace present_test;

namespace {

// Draws symbol lines from definitions that each test writes into VELK.LIN and checks what reaches
// a host program. The fixture hands two plain functions to the drawing code as 32-bit addresses:
// one stores each pen move in pens(), the other counts placed figures and passes them on. A test
// writes the file, which also drops the loaded definitions, calls draw() and compares the recorded
// moves with positions worked out by hand. The lists are shared by the whole program, so they are
// cleared in SetUp and again between two draws of one test.
struct Pen {
    double x, y;
    int16_t pen;
};
// The hooks are plain functions without a context argument, so what they see has to live in
// statics. Several draws in one test add to the same list until the test clears it.
std::vector<Pen>& pens() {
    static std::vector<Pen> p;
    return p;
}
int& figures() {
    static int n = 0;
    return n;
}
// Copies the values at once, because the arguments are pointers into the caller's data. In the
// recorded moves pen 0 goes to the start of a line and pen 1 draws to the point.
void plot_hook(double* x, double* y, int16_t* pen) { pens().push_back({*x, *y, *pen}); }
// Counts before passing the figure on to the standard routine, so a figure that draws nothing
// still counts. The object rows in WallsAndRowsAreParallels rely on that: five figures and not one
// pen move.
void figure_hook(double* x, double* y, double* ux, double* uy) {
    ++figures();
    SYM_LINZ_STD(*x, *y, *ux, *uy);
}

// The setters take a 32-bit address, so the upper half of a wider pointer is cut off; the function
// has to lie in the low 4 GiB. It is a template because the two hooks have different signatures.
template <typename F>
uint32_t address(F* f) {
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(f));
}

class MacroLines : public PresentTest {
  protected:
    // The hooks go in last, after the lists are cleared, so that nothing the setup itself draws is
    // counted in a test.
    void SetUp() override {
        PresentTest::SetUp();
        sitelib::symbol_lines_reset();
        gfxkit::reset();
        ASSERT_EQ(c_GFXKIT_INITIALIZE(10, 0), 0);
        int16_t x = 0, y = 0, w = 600, h = 600, device = 0;
        GRFPOS(int16_t{0}, x, y, w, h, device);
        GRFAUS(int16_t{0}, 0.f, 0.f, 60.f, 60.f);
        cad_test::calls().clear();
        cad::set_draw_recorder(cad_test::record);
        pens().clear();
        figures() = 0;
        SET_TPLOTZ32(address(&plot_hook));
        SET_LIN_SYMZ(address(&figure_hook));
    }
    // Takes the hooks and the recorder out before the base class tears down, so that later
    // drawing, also in other tests of the program, no longer calls into this file.
    void TearDown() override {
        SET_TPLOTZ32(uint32_t{0});
        SET_LIN_SYMZ(uint32_t{0});
        cad::set_draw_recorder(nullptr);
        sitelib::symbol_lines_reset();
        gfxkit::reset();
        PresentTest::TearDown();
    }
    // The stream is a temporary and is closed at the end of its statement, so the text is on disk
    // before the reset drops the loaded definitions. Without the reset a test could still see the
    // definitions of an earlier text. Binary mode keeps each line end a single byte.
    void file(const std::string& text) {
        std::ofstream(project("VELK.LIN"), std::ios::binary) << text;
        sitelib::symbol_lines_reset();
    }
    // The elements of a definition as the object hands them out.
    static std::vector<std::vector<uint8_t>> elements(const std::string& name, int16_t& found) {
        // SYMLIN_SU looks the name up and SYMLIN_LES then hands out one element per call until it
        // answers something other than 0. A result of 0 in found means the name exists, 1 that it
        // does not, and a negative value is the load error. The buffer is used again for each
        // element, hence the copy.
        const int16_t h = sitelib::symbol_line_object();
        std::vector<std::vector<uint8_t>> out;
        found = SYMLIN_SU(int16_t{0}, h, name.c_str(), static_cast<int32_t>(name.size()));
        if (found != 0) return out;
        int16_t mode = 1;
        uint8_t e[sitelib::kMacroElementSize];
        while (SYMLIN_LES(mode, h, e) == 0) out.emplace_back(e, e + sitelib::kMacroElementSize);
        return out;
    }
    // A stretch of straight elements through the points.
    static sitelib::LineWork stretch(int n) {
        // Element k ends at point k + 1, counted from 1. Two points give the ends 1 and 2, three
        // points 1, 2 and 3. Nothing checks n against the size of element_end, so keep the
        // stretches short.
        sitelib::LineWork w{};
        w.element_count = static_cast<int16_t>(n);
        for (int k = 0; k < n; ++k) w.element_end[k] = static_cast<int16_t>(k + 1);
        return w;
    }
    // The points are a flat list x, y, x, y, so its length has to be even. The status starts at -1
    // so that a test can tell when the drawing left it untouched. fl and fw are factors: an fw of
    // 2 doubles the distance of rows from the line.
    static int16_t draw(const std::string& name, const std::vector<double>& pts, float fl = 1.0f, float fw = 1.0f) {
        const sitelib::LineWork w = stretch(static_cast<int>(pts.size() / 2));
        int16_t status = -1;
        SYM_LINZ_WC(name.c_str(), static_cast<int32_t>(name.size()), int16_t{1}, w.element_count, fl, fw, w, pts.data(),
                    status);
        return status;
    }
};

// Both readers take a byte offset into the packed element and do not check it; offset and value
// together must stay within kMacroElementSize.
float f32(const std::vector<uint8_t>& e, int at) { return velk::get_f32(e.data() + at); }
int16_t i16(const std::vector<uint8_t>& e, int at) { return velk::get_i16(e.data() + at); }

TEST_F(MacroLines, DefinitionsAsTheFileGivesThem) {
    file(
        "LQUER M, 0, 1, 5, 1\n"
        "LNAME zwei, zwei Werte\n"
        "LQUER ,, 0.5, 1, 1, 2\n"
        "LMAUER 0, 2\n"
        "LSYMBOL 1.5, -2, 4, 1, 12, 0, 100\n"
        "XYZ 1\n"
        "LNAME ZWEI\n"
        "LQUER Q, 0, 1, 1, 3\n");
    int16_t found = -1;
    // A row before the first LNAME belongs to a definition with an empty name, so it can be looked
    // up like the others.
    const auto blank = elements("", found);  // before the first name
    ASSERT_EQ(found, 0);
    ASSERT_EQ(blank.size(), 1u);
    EXPECT_EQ(i16(blank[0], 4), 8);
    const auto two = elements("Zwei", found);
    ASSERT_EQ(found, 0);
    ASSERT_EQ(two.size(), 4u);  // the first ZWEI only
    EXPECT_EQ(i16(two[0], 0), sitelib::kMacroDashes);
    EXPECT_EQ(i16(two[0], 2), 3);  // line number
    EXPECT_EQ(i16(two[0], 4), 8);  // no flags: M
    EXPECT_EQ(i16(two[0], 18), 3);
    EXPECT_EQ(f32(two[0], 28), 2.0f);  // the second value again
    EXPECT_EQ(i16(two[1], 4), 7);      // a wall without flags: both lines and strokes
    EXPECT_EQ(f32(two[1], 10), 2.0f);
    // The wall row gives just 0 and 2, so the 1.0 here is a default and not a value from the file.
    EXPECT_EQ(f32(two[1], 14), 1.0f);
    EXPECT_EQ(i16(two[2], 4), -2);
    EXPECT_EQ(f32(two[2], 22), 1.0f);  // scale 0
    EXPECT_EQ(i16(two[2], 30), 12);
    // The row's angle of 100 is in gon, where 100 make a right angle: 100 * pi / 200 = pi / 2. The
    // element keeps it in radians with the sign turned.
    EXPECT_NEAR(f32(two[2], 26), -M_PI / 2, 1e-6);
    EXPECT_EQ(i16(two[3], 0), sitelib::kMacroUnknown);
    EXPECT_EQ(i16(two[3], 2), 6);
    elements("NICHTDA", found);
    EXPECT_EQ(found, 1);
    // LMxyz is not the full keyword LMAUER and still counts as a wall, so keywords may be
    // shortened. The list test uses the same rule with LNA.
    char k[] = "LMxyz";
    EXPECT_EQ(KEN_SY(k, 5, int16_t{5}), sitelib::kMacroWall);
}

TEST_F(MacroLines, LoadErrorsAreKept) {
    int16_t line = 0;
    const int16_t h = sitelib::symbol_line_object();
    EXPECT_EQ(SYMLIN_PRF(int16_t{0}, h, line), -3);  // no file
    file("LNAME A\nLQUER M, 0, 1, 5, 1\n* remark\nLQUER M, 0, 1\n");
    const int16_t g = sitelib::symbol_line_object();
    EXPECT_EQ(SYMLIN_PRF(int16_t{0}, g, line), -96);
    EXPECT_EQ(line, 4);
    EXPECT_EQ(SYMLIN_SU(int16_t{0}, g, "A", 1), -96);
    EXPECT_EQ(SYMLIN_SU(int16_t{1}, g, "A", 1), -2);
    EXPECT_EQ(SYMLIN_NEU(int16_t{1}), -2);
}

// A file that is there but cannot be opened answers the open's status; a
// definition or object row without its name is an error of its line.
TEST_F(MacroLines, LoadFailuresNameTheirCause) {
    struct Case {
        const char* text;
        bool locked;
        int16_t result, line;
    };
    for (const Case& c :
         {Case{"LNAME A\nLQUER M, 0, 1, 1, 1\n", true, -32, 0},
          Case{"LQUER M, 0, 1, 1, 1\nLNAME\nLQUER M, 0, 1, 1, 1\n", false, -9, 2},
          Case{"LNAME ,, ohne Namen\n", false, -9, 1}, Case{"LNAME A\nLOBJEKT 0, 1, 2, 2\n", false, -9, 2},
          Case{"LNAME A\nLOBJEKT 0, 1, 2, 2, , 1\n", false, -9, 2}}) {
        file(c.text);
        int32_t held = 0;
        if (c.locked) {
            plat::OpenSpec exclusive;
            exclusive.access = plat::Access::kReadWrite;
            exclusive.share = plat::Share::kNone;
            // Opened after file() has closed its stream and held until both calls are done, so
            // that the load meets a file it may not share. It is closed at the end of the pass
            // because the next case writes the same file.
            held = plat::file_open(project("VELK.LIN"), exclusive);
            ASSERT_GT(held, 0);
        }
        int16_t line = 0;
        const int16_t h = sitelib::symbol_line_object();
        EXPECT_EQ(SYMLIN_PRF(int16_t{0}, h, line), c.result) << c.text;
        EXPECT_EQ(line, c.line) << c.text;
        EXPECT_EQ(SYMLIN_SU(int16_t{0}, h, "A", 1), c.result) << c.text;
        if (held > 0) plat::file_close(held);
    }
}

TEST_F(MacroLines, MissingFileAndFormatErrorSwitchSymbolLinesOff) {
    struct Case {
        const char* text;  // nullptr: no file
        const char* says;
    };
    // The case without a file has to stay first: it relies on the project folder holding no
    // VELK.LIN yet, and the later cases write one.
    for (const Case& c : {Case{nullptr, "Datei VELK.LIN nicht gefunden!"},
                          Case{"LNAME A\nLQUER M, 0, 1\n", "Lesefehler VELK.LIN, Zeile 2"},
                          Case{"LNAME\nLQUER M, 0, 1, 1, 1\n", "Lesefehler VELK.LIN, Zeile 1"}}) {
        if (c.text != nullptr) file(c.text);
        sitelib::symbol_lines_reset();
        dialog_test::seen().clear();
        script("<Enter>");
        // The first draw shows the message and answers 2. After that symbol lines are switched
        // off, so the second draw returns without touching the status and needs no further Enter.
        EXPECT_EQ(draw("A", {0, 0, 10, 0}), 2);
        ASSERT_EQ(dialog_test::seen().size(), 1u) << c.says;
        bool says = false;
        for (const std::string& row : dialog_test::seen()[0].rows) says = says || row.find(c.says) != std::string::npos;
        EXPECT_TRUE(says) << c.says;
        EXPECT_EQ(draw("A", {0, 0, 10, 0}), -1);  // off: the status stays
        EXPECT_TRUE(pens().empty());
    }
}

// Pen moves along a line of length 10 on the x axis (the normal points to
// negative y).
TEST_F(MacroLines, DashesAndStrokes) {
    file(
        "LNAME KURZ\nLQUER M, 0, 1, 12, 2\n"
        "LNAME QUER\nLQUER Q, 0, 1, 1, 2, 1\n"
        "LNAME KLAMMER\nLQUER Q1, 1, 2, 1, 2, 7\n"
        "LNAME NULL\nLQUER M, 0, 1, 0, 0\n");
    EXPECT_EQ(draw("KURZ", {0, 0, 10, 0}), 0);
    EXPECT_TRUE(pens().empty());  // the stretch is shorter than the first offset

    // The row's values are first offset 1, dash 2, gap 1. The dashes run from 1 to 3, 4 to 6 and 7
    // to 9; the next would start at 10, the end of the line. Each end of a dash gets a stroke from
    // y = 0 to y = -1.
    EXPECT_EQ(draw("QUER", {0, 0, 10, 0}), 0);
    std::vector<double> at;
    for (size_t i = 0; i < pens().size(); ++i) {
        const Pen& p = pens()[i];
        if (p.pen == 0) {
            EXPECT_EQ(p.y, 0.0);
            at.push_back(p.x);
        } else {
            EXPECT_EQ(p.y, -1.0);
            EXPECT_EQ(p.x, pens()[i - 1].x);  // strokes only, no dash
        }
    }
    EXPECT_EQ(at, (std::vector<double>{1, 3, 4, 6, 7, 9}));

    pens().clear();
    // The strokes reach from distance 1 to 2, and the 1 after the Q joins them at the near side.
    // The four moves therefore go up at x = 1, along y = -1 and back out at x = 3.
    EXPECT_EQ(draw("KLAMMER", {0, 0, 10, 0}), 0);
    ASSERT_GE(pens().size(), 4u);
    const std::vector<Pen> bracket(pens().begin(), pens().begin() + 4);
    EXPECT_EQ(bracket[0].pen, 0);
    EXPECT_EQ(bracket[0].x, 1.0);
    EXPECT_EQ(bracket[0].y, -2.0);
    EXPECT_EQ(bracket[1].y, -1.0);
    EXPECT_EQ(bracket[2].x, 3.0);
    EXPECT_EQ(bracket[2].y, -1.0);
    EXPECT_EQ(bracket[3].x, 3.0);
    EXPECT_EQ(bracket[3].y, -2.0);

    pens().clear();
    draw("NULL", {0, 0, 10, 0});  // a pattern of no length ends
    EXPECT_TRUE(pens().empty());
}

TEST_F(MacroLines, WallsAndRowsAreParallels) {
    file(
        "LNAME MAUER\nLMAUER 0, 1, 0\n"
        "LNAME REIHEN\nLSYMBOL 1, -2, 0\n"
        "LNAME ECKE\nLMAUER 1, 2, 1, 1\n"
        "LNAME OBJ\nLOBJEKT 0, 1, 2, 2, BAUM\n");
    EXPECT_EQ(draw("MAUER", {0, 0, 10, 0}), 0);
    ASSERT_EQ(pens().size(), 4u);
    EXPECT_EQ(pens()[0].y, 0.0);
    EXPECT_EQ(pens()[1].x, 10.0);
    EXPECT_EQ(pens()[2].y, -1.0);
    EXPECT_EQ(pens()[3].x, 10.0);
    EXPECT_EQ(figures(), 0);

    pens().clear();
    // A count of -2 puts two rows on both sides of the line. Their spacing of 1 is doubled by fw,
    // which gives 2 and 4 on the normal's side and -2 and -4 on the other. The row names no
    // symbol, so no figure is placed.
    EXPECT_EQ(draw("REIHEN", {0, 0, 10, 0}, 1.0f, 2.0f), 0);
    std::vector<double> rows;
    for (const Pen& p : pens())
        if (p.pen == 0) rows.push_back(-p.y);
    EXPECT_EQ(rows, (std::vector<double>{2, 4, -2, -4}));
    EXPECT_EQ(figures(), 0);

    // A left turn: the parallel at 1 runs through the mitre point (11, -1).
    pens().clear();
    // The normal points to negative y, which is the outer side of this left turn. At distance 1
    // the parallels are y = -1 and x = 11, and they meet in (11, -1). The corner is computed,
    // hence the tolerance.
    EXPECT_EQ(draw("ECKE", {0, 0, 10, 0, 10, 10}), 0);
    bool mitre = false;
    for (const Pen& p : pens())
        mitre = mitre || (p.pen == 1 && std::fabs(p.x - 11) < 1e-9 && std::fabs(p.y + 1) < 1e-9);
    EXPECT_TRUE(mitre);

    pens().clear();
    cad_test::calls().clear();
    EXPECT_EQ(draw("OBJ", {0, 0, 10, 0}), 0);
    EXPECT_EQ(figures(), 5);  // at 1, 3, 5, 7, 9: objects only a host draws
    EXPECT_TRUE(pens().empty());
    GR_POLMOD(int16_t{0});
    EXPECT_TRUE(cad_test::calls().empty());
}

// The macro-line texts are not texts of the code tables: another text base
// leaves the keywords, the messages and the list as they are.
TEST_F(MacroLines, AnotherTextBaseLeavesTheMacroLineTexts) {
    file("LNAME A, Zaun\nLMAUER 0, 1, 0\n");
    KOD_PTXNR(int16_t{4000});
    // Results are gathered in locals and compared after the text base is back at 3000, so that the
    // moved base does not reach the checks or later tests.
    const int16_t drawn = draw("A", {0, 0, 10, 0});
    const bool moved = !pens().empty();
    dialog_test::seen().clear();
    script("<Enter>");
    draw("FEHLT", {0, 0, 10, 0});
    int16_t table = 0;
    const int16_t listed = MLIN_LISTE(table);
    if (table > 0) STB_ZU(int16_t{0}, table);
    KOD_PTXNR(int16_t{3000});
    EXPECT_EQ(drawn, 0);
    EXPECT_TRUE(moved);
    EXPECT_EQ(listed, 1);
    std::string shown;
    for (const auto& box : dialog_test::seen())
        for (const std::string& row : box.rows) shown += row + "\n";
    EXPECT_NE(shown.find("Makrolinie FEHLT"), std::string::npos) << shown;
}

std::vector<sitelib::SymbolLineFigure>& placed() {
    static std::vector<sitelib::SymbolLineFigure> p;
    return p;
}
// Asks for the current figure during the call, when it belongs to this placement, and keeps a
// copy. Unlike figure_hook it does not pass the figure on, so nothing is drawn.
void figure_seen(double*, double*, double*, double*) { placed().push_back(sitelib::symbol_line_figure()); }

// A host routine learns at each call which figure to place: the object of
// a "LOBJEKT" row by its name, a symbol of a "LSYMBOL" row by its number.
TEST_F(MacroLines, ObjectRowsHandTheirNameToTheHost) {
    file("LNAME OBJ\nLOBJEKT 0, 1, 4, 0, Laterne, 2, 100\nLNAME SYM\nLSYMBOL 0, 1, 4, 0, 12\n");
    SET_LIN_SYMZ(address(&figure_seen));
    struct Case {
        const char* name;
        int16_t symbol;
        std::string object;
        float sine;
    };
    // An object row carries kObjectFigure as its symbol and the name in a field of 30 filled with
    // blanks; a symbol row carries its number, a length of 0 and 30 blanks. The angle 100 of the
    // first row turns into a sine of -1.
    for (const Case& c : {Case{"OBJ", sitelib::kObjectFigure, "Laterne", -1.0f}, Case{"SYM", 12, "", 0.0f}}) {
        placed().clear();
        EXPECT_EQ(draw(c.name, {0, 0, 10, 0}), 0) << c.name;
        ASSERT_EQ(placed().size(), 2u) << c.name;  // at 2 and 6
        for (const sitelib::SymbolLineFigure& f : placed()) {
            EXPECT_EQ(f.symbol, c.symbol) << c.name;
            EXPECT_EQ(f.name_length, static_cast<int16_t>(c.object.size())) << c.name;
            std::string blank_filled = c.object;
            blank_filled.resize(30, ' ');
            EXPECT_EQ(std::string(f.name, 30), blank_filled) << c.name;
            EXPECT_NEAR(f.sine, c.sine, 1e-6) << c.name;
        }
    }
}

TEST_F(MacroLines, NothingDrawnIsAnnouncedOncePerLoad) {
    file("LNAME LEER\nXYZ 1\nLQUER M, 0, 1, 1, 1\n");
    dialog_test::seen().clear();
    script("<Enter>");
    // The unknown row keeps the whole definition from being drawn, although a good LQUER row
    // follows it. The message comes once for the loaded file: neither the second draw nor the one
    // of another name shows a box, though both answer 1.
    EXPECT_EQ(draw("LEER", {0, 0, 10, 0}), 1);
    EXPECT_EQ(draw("LEER", {0, 0, 10, 0}), 1);
    EXPECT_EQ(draw("FEHLT", {0, 0, 10, 0}), 1);
    ASSERT_EQ(dialog_test::seen().size(), 1u);
    bool says = false;
    for (const std::string& row : dialog_test::seen()[0].rows)
        says = says || row.find("Makrolinie LEER") != std::string::npos;
    EXPECT_TRUE(says);
    EXPECT_TRUE(pens().empty());
}

}  // namespace

namespace {

TEST_F(MacroLines, ListOfNamedDefinitions) {
    int16_t table = 0;
    dialog_test::seen().clear();
    script("<Enter>");
    EXPECT_EQ(MLIN_LISTE(table), -1);  // no file: message 3272
    EXPECT_EQ(dialog_test::seen().size(), 1u);
    if (table > 0) STB_ZU(int16_t{0}, table);
    file("LNAME zaun, Zaun mit Pfosten\nLQUER M, 0, 1, 1, 1\nLNA BACH, Bach\nLNAME ZAUN, zweiter\n");
    // The list is sorted, so BACH comes first although the file names it last. Names are put in
    // capitals and the second ZAUN is dropped, which leaves two. A record is 8 characters of name
    // and 40 of designation: 12 characters of text plus 36 blanks make 48.
    ASSERT_EQ(MLIN_LISTE(table), 2);
    uint8_t r[48];
    ASSERT_GT(STB_LES(table, int16_t{1}, velk::to_addr(r)), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(r), 48), std::string("BACH    Bach") + std::string(36, ' '));
    ASSERT_GT(STB_LES(table, int16_t{2}, velk::to_addr(r)), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(r), 24), "ZAUN    Zaun mit Pfosten");
    STB_ZU(int16_t{0}, table);

    char chosen[48];
    std::memset(chosen, 'x', sizeof chosen);
    script("<Enter>");
    EXPECT_EQ(MLINWAHL(chosen, 48), 0);
    EXPECT_EQ(std::string(chosen, 12), "BACH    Bach");
}

// The list reads the file the drawing reads: one of the system folder, or
// one whose name is in lower case; a read error is no shorter list.
TEST_F(MacroLines, TheListReadsTheFileTheDrawingReads) {
    const std::string text = "LNAME ZAUN, Zaun\nLQUER M, 0, 1, 1, 1\nLNAME BACH, Bach\n";
    // Each pass leaves just one file, removed at its end, so the second pass cannot be served by
    // the central file of the first.
    for (const std::string& where : {central("VELK.LIN"), project("velk.lin")}) {
        SCOPED_TRACE(where);
        std::ofstream(where, std::ios::binary) << text;
        sitelib::symbol_lines_reset();
        dialog_test::seen().clear();
        char chosen[48];
        std::memset(chosen, 'x', sizeof chosen);
        script("<Enter>");
        EXPECT_EQ(MLINWAHL(chosen, 48), 0);
        EXPECT_EQ(std::string(chosen, 12), "BACH    Bach");
        for (const auto& w : dialog_test::seen())
            for (const std::string& row : w.rows) EXPECT_EQ(row.find("nicht gefunden"), std::string::npos) << row;
        int16_t found = -1;
        EXPECT_EQ(elements("ZAUN", found).size(), 1u);
        EXPECT_EQ(found, 0);
        fs::remove(where);
    }
    file(text);
    int16_t table = 0;
    // The check that the fault fired matters: it ties the -1 to the failed read. The list must not
    // come back as a success with the part read so far.
    plat::io_fail_arm(2, plat::IoFault::kRead, "VELK.LIN");
    EXPECT_EQ(MLIN_LISTE(table), -1);
    EXPECT_TRUE(plat::io_fail_fired());
    plat::io_fail_disarm();
    if (table > 0) STB_ZU(int16_t{0}, table);
}

}  // namespace
