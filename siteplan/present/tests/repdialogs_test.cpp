// Importing older representation tables: a table of another layout is
// refused before anything of it is read, an empty one makes no table, and
// the entries of a good one go into a new table named in the name mask,
// which asks again for a name that has nothing before its extension.
#include <gtest/gtest.h>

#include <cstring>
#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "caller_state.h"
#include "iofail_walk.h"
#include "present_fixture.h"
#include "sitelib/repdialogs.h"
#include "sitelib/codes.h"
#include "sitelib/codetables.h"
#include "sitelib/colours.h"
#include "sitelib/plotrep.h"
#include "sitelib/representation.h"
#include "sitelib/tablemenus.h"

using namespace present_test;

namespace {

// The rows of the newest window the dialogs showed.
std::string last_window() {
    std::string all;
    if (!dialog_test::seen().empty())
        for (const std::string& r : dialog_test::seen().back().rows) all += r + "\n";
    return all;
}

class RepresentationImport : public PresentTest {
  protected:
    // Several tests open the file index themselves; one that ends at an
    // ASSERT before its INFOZU must not leave it open (closing a closed
    // index does nothing).
    void TearDown() override {
        (void)INFOZU(int16_t{0});  // the test's own index: nothing of the library's to lose
        PresentTest::TearDown();
    }
    // An older points table (records of 52 bytes: code, colours 3 and 4, a
    // designation, symbol 12, factor 2.5), or a code table (42 bytes).
    void old_table(const std::string& name, int16_t length, int records) {
        const std::string path = project(name);
        const int16_t h = STB_NEU(int16_t{1}, path.c_str(), static_cast<int32_t>(path.size()), length, int16_t{1},
                                  int16_t{2}, int16_t{0}, int16_t{0});
        ASSERT_GT(h, 0);
        for (int k = 0; k < records; ++k) {
            std::vector<uint8_t> r(static_cast<size_t>(length), 0);
            velk::put_le16(r.data(), static_cast<uint16_t>(5 + k));
            if (length < 52) {
                velk::set_field(reinterpret_cast<char*>(r.data() + 2), 40, "Kode");  // a code table
            } else {
                velk::put_le16(r.data() + 2, 3);
                velk::put_le16(r.data() + 4, 4);
                velk::set_field(reinterpret_cast<char*>(r.data() + 6), 40, "alt");
                velk::put_le16(r.data() + 46, 12);
                velk::put_f32(r.data() + 48, 2.5f);
            }
            ASSERT_GT(STB_SHR(h, int16_t{0}, velk::to_addr(r.data())), 0);
        }
        ASSERT_EQ(STB_ZU(int16_t{0}, h), 0);
    }
    static int16_t take_over(const std::string& old, char (&name)[30]) {
        char field[14];
        velk::set_field(field, 14, old);
        std::memset(name, 'x', sizeof name);
        int16_t status = 99;
        DST_UEBERN(int16_t{0}, int16_t{0}, field, 14, name, 30, status);
        return status;
    }
};

TEST_F(RepresentationImport, ATableThatCannotBeImportedMakesNone) {
    struct Case {
        const char* file;
        int16_t length;
        int records;
    };
    // A code table (42-byte records) is no older points table; an empty
    // table and a missing file give nothing to import.
    for (const Case& c : {Case{"LPK000A.STB", 42, 2}, Case{"LPK000B.STB", 52, 0}, Case{"LPK000C.STB", 0, 0}}) {
        SCOPED_TRACE(c.file);
        if (c.length > 0) old_table(c.file, c.length, c.records);
        char name[30];
        EXPECT_LT(take_over(c.file, name), 0);
        EXPECT_TRUE(dialog_test::seen().empty());  // the name mask was never shown
    }
    for (const auto& e : fs::directory_iterator(project("")))
        EXPECT_NE(e.path().extension().string(), ".PUT") << e.path();
}

TEST_F(RepresentationImport, EntriesOfAnOlderTableGoIntoTheNewTable) {
    old_table("LPK000A.STB", 52, 2);
    ASSERT_GE(INFOAUF(int16_t{0}), 0);
    // A name without anything before its extension asks again.
    script(".put\n<Enter>\n<Enter>\n<Enter>\nneu\n<Enter>\nimportiert\n<Enter>\n<Enter>");
    char name[30];
    ASSERT_EQ(take_over("LPK000A.STB", name), 0);
    int masks = 0;
    for (const auto& w : dialog_test::seen())
        masks += w.rows.size() > 1 && w.rows[1].find("Neue Darstellungstabelle") != std::string::npos;
    EXPECT_GE(masks, 2);
    char designation[40];
    INFOTRD(int16_t{0}, "NEU.PUT", 7, designation, 40);
    EXPECT_EQ(std::string(designation, 10), "importiert");
    INFOZU(int16_t{0});
    EXPECT_EQ(std::string(name, 7), "NEU.PUT");
    EXPECT_EQ(name[7], '\0');
    ASSERT_TRUE(fs::exists(project("NEU.PUT")));
    int16_t existed = 0;
    int16_t h = DST_AUF(int16_t{0}, int16_t{0}, name, 30, existed);
    ASSERT_GT(h, 0);
    EXPECT_EQ(existed, 1);
    EXPECT_EQ(STB_INFO(h, int16_t{3}), 12);
    ASSERT_EQ(STB_INFO(h, int16_t{7}), 2);
    uint8_t r[12];
    ASSERT_GT(STB_LES(h, int16_t{2}, velk::to_addr(r)), 0);
    EXPECT_EQ(velk::get_i16(r), 6);
    EXPECT_EQ(velk::get_i16(r + 2), 3);
    EXPECT_EQ(velk::get_i16(r + 4), 4);
    EXPECT_EQ(velk::get_i16(r + 6), 12);
    EXPECT_FLOAT_EQ(velk::get_f32(r + 8), 2.5f);
    DST_ZU(int16_t{0}, h);
}

// ---- editing a table ----

struct EditorSeen {
    std::vector<std::pair<int16_t, std::string>> rows;  // code, designation
    int16_t change_code = 0, symbol = 0;
};
EditorSeen& editor_seen() {
    static EditorSeen e;
    return e;
}

// Notes the rows and gives one code a symbol of its own.
int16_t editor(int16_t table, int16_t) {
    EditorSeen& e = editor_seen();
    e.rows.clear();
    for (int16_t n = 1; n <= STB_INFO(table, int16_t{7}); ++n) {
        uint8_t row[72];
        EXPECT_GT(STB_LES(table, n, velk::to_addr(row)), 0);
        const int16_t code = velk::get_i16(row + 40);
        e.rows.emplace_back(code, velk::field_string(reinterpret_cast<char*>(row), 40));
        if (code == e.change_code) {
            velk::put_le16(row + 46, static_cast<uint16_t>(e.symbol));
            EXPECT_GT(STB_SHR(table, n, velk::to_addr(row)), 0);
        }
    }
    return 27;
}

class RepresentationEdit : public RepresentationImport {
  protected:
    void SetUp() override {
        RepresentationImport::SetUp();
        sitelib::codetables_reset();
        sitelib::set_representation_editor(editor);
    }
    void TearDown() override {
        sitelib::set_representation_editor(nullptr);
        int16_t handle = 0, status = 0;
        DST_ALLE(int16_t{1}, int16_t{0}, handle, status);
        DGR_OBJ_ZU(int16_t{0});
        KTB_ZU(int16_t{1}, int16_t{0});
        sitelib::codetables_reset();
        RepresentationImport::TearDown();
    }
    // The title in the top frame of the table editor's window as the active
    // table of the data type is viewed (and left with Esc).
    std::string view_title(int16_t data_type) {
        dialog_test::seen().clear();
        script("<Esc>");
        int16_t current = 0;
        if (DST_EDIT(int16_t{1}, data_type, current) != 27 || dialog_test::seen().empty()) return "";
        const std::string frame = dialog_test::seen().front().rows.front();
        const size_t from = frame.find(' '), to = frame.rfind(' ');
        return from == std::string::npos || to == from ? frame : frame.substr(from, to - from + 1);
    }
    // The stored entries as code -> symbol.
    static std::vector<std::pair<int16_t, int16_t>> entries(int16_t h) {
        std::vector<std::pair<int16_t, int16_t>> out;
        for (int16_t n = 1; n <= STB_INFO(h, int16_t{7}); ++n) {
            uint8_t e[12];
            EXPECT_GT(STB_LES(h, n, velk::to_addr(e)), 0);
            out.emplace_back(velk::get_i16(e), velk::get_i16(e + 6));
        }
        return out;
    }
};

TEST_F(RepresentationEdit, OnlyEntriesThatDifferOrLostTheirCodeAreKept) {
    code_file(project("PUKODE.STB"), {{1, "Grenzpunkt"}, {2, "Mast"}});
    ASSERT_EQ(KTB_AUF(int16_t{0}, int16_t{0}), 0);
    // Code 1 stored with the default entry, code 3 no longer in the code table.
    char name[30];
    std::memset(name, 0, sizeof name);
    std::memcpy(name, "A.PUT", 5);
    int16_t handle = 0;
    ASSERT_GT(DGR_NAM(int16_t{1}, int16_t{0}, handle, name, 30), 0);
    for (const int16_t code : {int16_t{1}, int16_t{3}}) {
        int16_t parameters[4];
        uint8_t view[72];
        int16_t status = 0;
        DST_STANDARD(int16_t{0}, int16_t{0}, parameters, view, status);
        velk::put_le16(view + 40, static_cast<uint16_t>(code));
        if (code == 3) velk::put_le16(view + 46, 9);
        ASSERT_GT(STB_SHR(handle, int16_t{0}, velk::to_addr(view + 40)), 0);
    }
    int16_t current = 0;
    editor_seen().change_code = 0;
    EXPECT_EQ(DST_EDIT(int16_t{0}, int16_t{0}, current), 27);
    EXPECT_EQ(editor_seen().rows,
              (std::vector<std::pair<int16_t, std::string>>{{1, "Grenzpunkt"}, {2, "Mast"}, {3, ""}}));
    EXPECT_EQ(entries(handle), (std::vector<std::pair<int16_t, int16_t>>{{3, 9}}));

    editor_seen().change_code = 2;
    editor_seen().symbol = 5;
    EXPECT_EQ(DST_EDIT(int16_t{0}, int16_t{0}, current), 27);
    EXPECT_EQ(entries(handle), (std::vector<std::pair<int16_t, int16_t>>{{2, 5}, {3, 9}}));
    EXPECT_FALSE(fs::exists(project("HALLO.STB")));

    // Viewing writes nothing back.
    editor_seen().change_code = 1;
    EXPECT_EQ(DST_EDIT(int16_t{1}, int16_t{0}, current), 27);
    EXPECT_EQ(entries(handle), (std::vector<std::pair<int16_t, int16_t>>{{2, 5}, {3, 9}}));

    // The table editor itself shows the view with the points layout.
    sitelib::set_representation_editor(nullptr);
    dialog_test::seen().clear();
    script("<Esc>");
    EXPECT_EQ(DST_EDIT(int16_t{1}, int16_t{0}, current), 27);
    ASSERT_FALSE(dialog_test::seen().empty());
    std::string shown;
    for (const std::string& r : dialog_test::seen().front().rows) shown += r + "\n";
    EXPECT_NE(shown.find("Grenzpunkt"), std::string::npos) << shown;
}

// Whether a window the dialogs showed has a row containing the text.
bool shown(const std::string& text) {
    for (const auto& w : dialog_test::seen())
        for (const std::string& r : w.rows)
            if (r.find(text) != std::string::npos) return true;
    return false;
}

// Opens the current row's dialog through the editor's "Bearbeiten" menu
// ("Zeile ändern", its fourth item); after the row's own keys the row is
// taken, the table saved ("Tabelle", "sichern") and the editor left.
std::string change_row(const std::string& keys) {
    return "<Alt+B>\n<Down>\n<Down>\n<Down>\n<Enter>\n" + keys + "\n<Alt+Enter>\n<Alt+T>\ni\n<Esc>";
}

// The table editor's window names the table; the colour column takes its
// value from the colour chooser (F2), and the entry is stored.
TEST_F(RepresentationEdit, TheEditorChoosesAColourForTheEntry) {
    code_file(project("PUKODE.STB"), {{1, "Grenzpunkt"}, {2, "Mast"}});
    ASSERT_EQ(KTB_AUF(int16_t{0}, int16_t{0}), 0);
    char name[30];
    std::memset(name, 0, sizeof name);
    std::memcpy(name, "A.PUT", 5);
    int16_t handle = 0;
    ASSERT_GT(DGR_NAM(int16_t{1}, int16_t{0}, handle, name, 30), 0);
    sitelib::set_representation_editor(nullptr);
    EXPECT_EQ(view_title(int16_t{0}), " Darstellungstabelle A.PUT ");
    dialog_test::seen().clear();
    // The dialog starts on the colour (designation and code are shown only);
    // the chooser starts on colour 0, the entry having none: two to the right.
    script(change_row("<F2>\n<Right>\n<Right>\n<Enter>"));
    int16_t current = 0;
    EXPECT_EQ(DST_EDIT(int16_t{0}, int16_t{0}, current), 27);
    EXPECT_TRUE(shown(" 16  17  18 "));  // the colour chooser
    ASSERT_EQ(STB_INFO(handle, int16_t{7}), 1);
    uint8_t e[12];
    ASSERT_GT(STB_LES(handle, int16_t{1}, velk::to_addr(e)), 0);
    EXPECT_EQ(velk::get_i16(e), 1);
    EXPECT_EQ(velk::get_i16(e + 2), 2);  // passive colour
    EXPECT_EQ(velk::get_i16(e + 6), 0);  // the default symbol
}

// An entry edited in the active table is drawn with its new colour at
// once: the lookup the drawing made before the edit does not outlive it.
TEST_F(RepresentationEdit, AnEditedEntryIsDrawnWithItsNewColour) {
    code_file(project("PUKODE.STB"), {{1, "Grenzpunkt"}});
    ASSERT_EQ(KTB_AUF(int16_t{0}, int16_t{0}), 0);
    char name[30];
    std::memset(name, 0, sizeof name);
    std::memcpy(name, "A.PUT", 5);
    int16_t handle = 0;
    ASSERT_GT(DGR_NAM(int16_t{1}, int16_t{0}, handle, name, 30), 0);
    int16_t flags = 1 | 16, source = 0;  // code representation, colours from the table
    TDATFLG(int16_t{1}, flags, source);
    uint8_t found = 9;
    EXPECT_EQ(DST_FARBE(int16_t{0}, int16_t{1}, int16_t{1}, found), -2);  // no entry yet
    sitelib::set_representation_editor(nullptr);
    script(change_row("<F2>\n<Right>\n<Right>\n<Enter>"));
    int16_t current = 0;
    EXPECT_EQ(DST_EDIT(int16_t{0}, int16_t{0}, current), 27);
    EXPECT_EQ(DST_FARBE(int16_t{0}, int16_t{1}, int16_t{1}, found), 2 | 256);
    EXPECT_EQ(found, 1);
    flags = 0;
    TDATFLG(int16_t{1}, flags, source);
}

// The hatch line type of an area entry is one of the CAD core's line
// types, 0 to 3.
TEST_F(RepresentationEdit, AreaEntryTakesAHatchLineType) {
    code_file(project("FLKODE.STB"), {{7, "Wiese"}});
    ASSERT_EQ(KTB_AUF(int16_t{0}, int16_t{15}), 0);
    char name[30];
    std::memset(name, 0, sizeof name);
    std::memcpy(name, "F.FLT", 5);
    int16_t handle = 0;
    ASSERT_GT(DGR_NAM(int16_t{1}, int16_t{15}, handle, name, 30), 0);
    sitelib::set_representation_editor(nullptr);
    EXPECT_EQ(view_title(int16_t{15}), " Darstellungstabelle F.FLT ");
    dialog_test::seen().clear();
    script(change_row("<Tab>\n2"));
    int16_t current = 0;
    EXPECT_EQ(DST_EDIT(int16_t{0}, int16_t{15}, current), 27);
    ASSERT_EQ(STB_INFO(handle, int16_t{7}), 1);
    uint8_t e[14];
    ASSERT_GT(STB_LES(handle, int16_t{1}, velk::to_addr(e)), 0);
    EXPECT_EQ(velk::get_i16(e), 7);
    EXPECT_EQ(velk::get_i16(e + 8), 2);
}

// The line style of a line entry is chosen from the line-style table (F2
// in its column); a style the table lacks is refused.
TEST_F(RepresentationEdit, LineStyleFromTheLineStyleTable) {
    const std::string path = project("LISTIL.STB");
    const int16_t styles = STB_NEU(int16_t{1}, path.c_str(), static_cast<int32_t>(path.size()), int16_t{52}, int16_t{2},
                                   int16_t{8}, int16_t{0}, int16_t{0});
    ASSERT_GT(styles, 0);
    for (const char* style : {"STRICH", "ZAUN"}) {
        int16_t status = 0;
        DBZSHR(int16_t{3}, styles, style, static_cast<int32_t>(std::strlen(style)), "", 0, int16_t{0}, 1.f, 1.f, 0.f,
               int16_t{1}, int16_t{0}, 0.0, 0.0, status);
        ASSERT_EQ(status, 0);
    }
    ASSERT_EQ(STB_ZU(int16_t{0}, styles), 0);
    ASSERT_EQ(LIS_OBJ_AUF(int16_t{0}, int16_t{0}), 0);
    code_file(project("LIKODE.STB"), {{11, "Zaun"}});
    ASSERT_EQ(KTB_AUF(int16_t{0}, int16_t{1}), 0);
    char name[30];
    std::memset(name, 0, sizeof name);
    std::memcpy(name, "L.LIT", 5);
    int16_t handle = 0;
    ASSERT_GT(DGR_NAM(int16_t{1}, int16_t{1}, handle, name, 30), 0);
    sitelib::set_representation_editor(nullptr);
    EXPECT_EQ(view_title(int16_t{1}), " Darstellungstabelle L.LIT ");
    dialog_test::seen().clear();
    // Past both colours; a typed style the table lacks is told, then the
    // second style of the table is chosen.
    script(change_row("<Tab>\n<Tab>\nXX\n<Alt+Enter>\n<Enter>\n<F2>\n<Down>\n<Enter>"));
    int16_t current = 0;
    EXPECT_EQ(DST_EDIT(int16_t{0}, int16_t{1}, current), 27);
    EXPECT_TRUE(shown("XX in der Linienstiltabelle nicht vorhanden!"));
    ASSERT_EQ(STB_INFO(handle, int16_t{7}), 1);
    uint8_t e[14];
    ASSERT_GT(STB_LES(handle, int16_t{1}, velk::to_addr(e)), 0);
    EXPECT_EQ(velk::get_i16(e), 11);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(e + 6), 8), "ZAUN    ");
    LIS_OBJ_ZU(int16_t{0});
}

// The line-style field of the row dialog has its choice button while the
// line-style table has styles: a click on it opens the table, and the
// style chosen there is stored. Without styles there is no button.
TEST_F(RepresentationEdit, LineStyleChoiceButtonOpensTheTable) {
    for (const bool with_styles : {true, false}) {
        SCOPED_TRACE(with_styles);
        if (with_styles) {
            const std::string path = project("LISTIL.STB");
            const int16_t styles = STB_NEU(int16_t{1}, path.c_str(), static_cast<int32_t>(path.size()), int16_t{52},
                                           int16_t{2}, int16_t{8}, int16_t{0}, int16_t{0});
            ASSERT_GT(styles, 0);
            for (const char* style : {"STRICH", "ZAUN"}) {
                int16_t status = 0;
                DBZSHR(int16_t{3}, styles, style, static_cast<int32_t>(std::strlen(style)), "", 0, int16_t{0}, 1.f, 1.f,
                       0.f, int16_t{1}, int16_t{0}, 0.0, 0.0, status);
                ASSERT_EQ(status, 0);
            }
            ASSERT_EQ(STB_ZU(int16_t{0}, styles), 0);
        }
        ASSERT_EQ(LIS_OBJ_AUF(int16_t{0}, int16_t{0}), 0);
        code_file(project("LIKODE.STB"), {{11, "Zaun"}});
        ASSERT_EQ(KTB_AUF(int16_t{0}, int16_t{1}), 0);
        char name[30];
        std::memset(name, 0, sizeof name);
        std::memcpy(name, "L.LIT", 5);
        int16_t handle = 0;
        ASSERT_GT(DGR_NAM(int16_t{1}, int16_t{1}, handle, name, 30), 0);
        sitelib::set_representation_editor(nullptr);
        // Once the row dialog waits: the button stands right of the style
        // field; the user clicks it.
        bool looked = false, button = false;
        std::function<void(const dialog_test::Seen&)> look = [&](const dialog_test::Seen& w) {
            for (int r = 0; r < w.height; ++r) {
                const std::string& line = w.row(r);
                const size_t label = line.find(" Linienstil ");
                if (label == std::string::npos) continue;
                looked = true;
                button = line.find('\x1f', label) != std::string::npos;
                if (button) click_label(w, r, "\x1f");
                return;
            }
            dialog_test::steps().push_front(look);
        };
        dialog_test::steps().push_back(look);
        script(change_row(with_styles ? "<Down>\n<Enter>" : ""));
        int16_t current = 0;
        EXPECT_EQ(DST_EDIT(int16_t{0}, int16_t{1}, current), 27);
        EXPECT_TRUE(looked);
        EXPECT_EQ(button, with_styles);
        uint8_t e[14] = {};
        if (with_styles) {
            ASSERT_EQ(STB_INFO(handle, int16_t{7}), 1);
            ASSERT_GT(STB_LES(handle, int16_t{1}, velk::to_addr(e)), 0);
            EXPECT_EQ(std::string(reinterpret_cast<char*>(e + 6), 8), "ZAUN    ");
        }
        dialog_test::steps().clear();
        int16_t status = 0;
        DST_ALLE(int16_t{1}, int16_t{0}, handle, status);
        KTB_ZU(int16_t{1}, int16_t{0});
        LIS_OBJ_ZU(int16_t{0});
        fs::remove(project("L.LIT"));
        fs::remove(project("LISTIL.STB"));
    }
}

// A symbol entry's angle is stored in radians and shown as an angle.
TEST_F(RepresentationEdit, SymbolAngleIsShownAsAnAngle) {
    code_file(project("SYKODE.STB"), {{3, "Baum"}});
    ASSERT_EQ(KTB_AUF(int16_t{0}, int16_t{6}), 0);
    char name[30];
    std::memset(name, 0, sizeof name);
    std::memcpy(name, "S.SYT", 5);
    int16_t handle = 0;
    ASSERT_GT(DGR_NAM(int16_t{1}, int16_t{6}, handle, name, 30), 0);
    int16_t parameters[4];
    uint8_t view[72];
    int16_t status = 0;
    DST_STANDARD(int16_t{0}, int16_t{6}, parameters, view, status);
    velk::put_le16(view + 40, 3);
    velk::put_f64(view + 52, 3.14159265358979323846 / 2);  // a quarter of the circle
    ASSERT_GT(STB_SHR(handle, int16_t{0}, velk::to_addr(view + 40)), 0);
    sitelib::set_representation_editor(nullptr);
    EXPECT_EQ(view_title(int16_t{6}), " Darstellungstabelle S.SYT ");
    ASSERT_FALSE(dialog_test::seen().empty());
    std::string row;
    for (const std::string& r : dialog_test::seen().front().rows)
        if (r.find("Baum") != std::string::npos) row = r;
    EXPECT_NE(row.find("100"), std::string::npos) << row;
    EXPECT_EQ(row.find("1.57"), std::string::npos) << row;
}

// A texts table has one column per attribute bit; switching the first one
// off stores the entry with the other default bits. A central table is
// named in "<VELK>" form outside the central project.
TEST_F(RepresentationEdit, TextEntriesShowTheirAttributeBits) {
    code_file(project("TXKODE.STB"), {{5, "Strassenname"}});
    ASSERT_EQ(KTB_AUF(int16_t{0}, int16_t{13}), 0);
    const std::string path = central("T.TET");
    const int16_t made = STB_NEU(int16_t{1}, path.c_str(), static_cast<int32_t>(path.size()), int16_t{28}, int16_t{1},
                                 int16_t{2}, int16_t{0}, int16_t{0});
    ASSERT_GT(made, 0);
    ASSERT_EQ(STB_ZU(int16_t{0}, made), 0);
    char name[30];
    std::memset(name, 0, sizeof name);
    std::memcpy(name, "<VELK>T.TET", 11);
    int16_t handle = 0;
    ASSERT_GT(DGR_NAM(int16_t{1}, int16_t{13}, handle, name, 30), 0);
    sitelib::set_representation_editor(nullptr);
    EXPECT_EQ(view_title(int16_t{13}), " Darstellungstabelle <VELK>T.TET ");
    dialog_test::seen().clear();
    // Six fields from the first colour to the first attribute bit.
    std::string keys;
    for (int k = 0; k < 6; ++k) keys += "<Tab>\n";
    script(change_row(keys + "<Space>"));
    int16_t current = 0;
    EXPECT_EQ(DST_EDIT(int16_t{0}, int16_t{13}, current), 27);
    EXPECT_TRUE(shown("Attribute       R L 0 U A l r F K U P B R F"));
    EXPECT_TRUE(shown("                * * * *"));  // 15, the default bits
    ASSERT_EQ(STB_INFO(handle, int16_t{7}), 1);
    uint8_t e[28];
    ASSERT_GT(STB_LES(handle, int16_t{1}, velk::to_addr(e)), 0);
    EXPECT_EQ(velk::get_i16(e), 5);
    EXPECT_EQ(velk::get_le32(e + 24), 14u);
}

// The row dialog of a texts table refuses values outside the entry's
// limits: a font kind of 50. The entry stays unstored.
TEST_F(RepresentationEdit, RowDialogRefusesValuesOutsideTheLimits) {
    code_file(project("TXKODE.STB"), {{5, "Strassenname"}});
    ASSERT_EQ(KTB_AUF(int16_t{0}, int16_t{13}), 0);
    char name[30];
    std::memset(name, 0, sizeof name);
    std::memcpy(name, "T.TET", 5);
    int16_t handle = 0;
    ASSERT_GT(DGR_NAM(int16_t{1}, int16_t{13}, handle, name, 30), 0);
    sitelib::set_representation_editor(nullptr);
    struct Case {
        int tabs;  // from the first colour
        const char* typed;
        const char* message;
    };
    for (const Case& c : {Case{4, "50", "Der eingegebene Wert ist zu gro\xe1!"}}) {
        SCOPED_TRACE(c.typed);
        std::string keys;
        for (int k = 0; k < c.tabs; ++k) keys += "<Tab>\n";
        dialog_test::seen().clear();
        // The value, the row taken: refused with the message; the row
        // dialog is left with Esc and the table saved.
        script("<Alt+B>\n<Down>\n<Down>\n<Down>\n<Enter>\n" + keys + c.typed +
               "\n<Alt+Enter>\n<Enter>\n<Esc>\n<Alt+T>\ni\n<Esc>");
        int16_t current = 0;
        EXPECT_EQ(DST_EDIT(int16_t{0}, int16_t{13}, current), 27);
        EXPECT_TRUE(shown(c.message)) << last_window();
        EXPECT_EQ(STB_INFO(handle, int16_t{7}), 0);
    }
}

// The same refusal as the user meets it, with keys from the window: Enter
// on the first row opens its dialog, the text height is cleared and 0
// typed; taking the row shows "zu klein" and keeps the dialog open at the
// height. Esc leaves dialog and editor: nothing is stored, and the entry
// of the other code keeps its height.
TEST_F(RepresentationEdit, ATextHeightOfZeroTypedIntoTheRowDialogIsRefused) {
    code_file(project("TXKODE.STB"), {{5, "Strassenname"}, {6, "Flurname"}});
    ASSERT_EQ(KTB_AUF(int16_t{0}, int16_t{13}), 0);
    char name[30];
    std::memset(name, 0, sizeof name);
    std::memcpy(name, "T.TET", 5);
    int16_t handle = 0;
    ASSERT_GT(DGR_NAM(int16_t{1}, int16_t{13}, handle, name, 30), 0);
    uint8_t other[28] = {};
    velk::put_le16(other, 6);
    velk::put_f32(other + 10, 2.5f);
    velk::put_le16(other + 14, 1);
    velk::put_le32(other + 24, 15);
    ASSERT_GT(STB_SHR(handle, int16_t{0}, velk::to_addr(other)), 0);
    sitelib::set_representation_editor(nullptr);
    const auto height_row = [](const dialog_test::Seen& s) {
        for (int r = 0; r < s.height; ++r)
            if (s.row(r).find("Texth") != std::string::npos) return s.row(r);
        return std::string("no height row");
    };
    auto& steps = dialog_test::steps();
    const auto key = [&steps](plat::Key k, uint8_t ch = 0, uint8_t modifiers = 0) {
        steps.push_back([k, ch, modifiers](const dialog_test::Seen&) {
            plat::InputEvent ev;
            ev.key = k;
            ev.ch = ch;
            ev.modifiers = modifiers;
            plat::display_post_event(ev);
        });
    };
    key(plat::Key::kEnter);  // the first row's dialog
    for (int k = 0; k < 3; ++k) key(plat::Key::kTab);
    for (int k = 0; k < 4; ++k) key(plat::Key::kDelete);
    key(plat::Key::kNone, '0');
    std::string typed, message, again;
    steps.push_back([&](const dialog_test::Seen& s) {
        typed = height_row(s);
        plat::InputEvent ev;
        ev.key = plat::Key::kEnter;
        ev.modifiers = plat::kModAlt;
        plat::display_post_event(ev);
    });
    steps.push_back([&](const dialog_test::Seen& s) {
        for (const std::string& r : s.rows) message += r + "\n";
        if (message.find("Wert") != std::string::npos) return post_key(plat::Key::kEnter);
        // The row was taken: the editor is left, its changes thrown away.
        steps.clear();
        post_key(plat::Key::kEscape);
        steps.push_back([](const dialog_test::Seen&) { post_key(plat::Key::kNone, 'j'); });
    });
    steps.push_back([&](const dialog_test::Seen& s) {
        again = height_row(s);
        post_key(plat::Key::kEscape);  // the row dialog
    });
    key(plat::Key::kEscape);  // the editor
    int16_t current = 0;
    EXPECT_EQ(DST_EDIT(int16_t{0}, int16_t{13}, current), 27);
    EXPECT_TRUE(steps.empty()) << steps.size() << " steps left";
    steps.clear();
    EXPECT_NE(typed.find("Texth\x94he        0 "), std::string::npos) << typed;
    EXPECT_NE(message.find("Der eingegebene Wert ist zu klein!"), std::string::npos) << message;
    EXPECT_NE(again.find("Texth\x94he"), std::string::npos) << again;
    ASSERT_EQ(STB_INFO(handle, int16_t{7}), 1);
    uint8_t e[28] = {};
    ASSERT_GT(STB_LES(handle, int16_t{1}, velk::to_addr(e)), 0);
    EXPECT_EQ(velk::get_i16(e), 6);
    EXPECT_FLOAT_EQ(velk::get_f32(e + 10), 2.5f);
}

// A local group G1 holding A.PUT made active, with the table files A.PUT
// and B.PUT.
// The group G1 with the points table A.PUT in the group table of the folder,
// made active; a group table of a longer record length takes no record the
// dialogs write.
void group_with_points_table(const std::string& folder, int16_t record_length = 290,
                             const char* points_name = "A.PUT") {
    for (const char* file : {"A.PUT", "B.PUT"}) {
        const std::string path = folder + file;
        const int16_t h = STB_NEU(int16_t{1}, path.c_str(), static_cast<int32_t>(path.size()), int16_t{12}, int16_t{1},
                                  int16_t{2}, int16_t{0}, int16_t{0});
        ASSERT_GT(h, 0);
        ASSERT_EQ(STB_ZU(int16_t{0}, h), 0);
    }
    std::vector<uint8_t> g(290, ' ');
    velk::set_field(reinterpret_cast<char*>(g.data()), 8, "G1");
    velk::put_le16(g.data() + 48, 0);
    velk::set_field(reinterpret_cast<char*>(g.data() + 50), 30, points_name);
    const std::string groups = folder + "DSTGRP.STB";
    const int16_t h = STB_NEU(int16_t{1}, groups.c_str(), static_cast<int32_t>(groups.size()), record_length,
                              int16_t{2}, int16_t{8}, int16_t{0}, int16_t{2});
    ASSERT_GT(h, 0);
    uint8_t v[2];
    velk::put_le16(v, 7500);
    ASSERT_EQ(STB_AHSHR(h, velk::to_addr(v)), 2);
    std::vector<uint8_t> stored = g;
    stored.resize(static_cast<size_t>(record_length), ' ');
    ASSERT_GT(STB_SHR(h, int16_t{0}, velk::to_addr(stored.data())), 0);
    ASSERT_EQ(STB_ZU(int16_t{0}, h), 0);
    std::vector<uint8_t> none(290, ' ');
    velk::put_le16(none.data() + 48, static_cast<uint16_t>(-1));
    ASSERT_EQ(DGR_OBJ_AUF(int16_t{0}, none.data()), 0);
    DGR_AKT(int16_t{1}, g.data());
}

std::string active_points() {
    int16_t handle = 0;
    char name[30];
    DGR_NAM(int16_t{0}, int16_t{0}, handle, name, 30);
    std::string s(name, 30);
    const size_t end = s.find_first_of(std::string("\0 ", 2));
    if (end != std::string::npos) s.resize(end);
    return s;
}

TEST_F(RepresentationEdit, TheActiveGroupKeepsItsTable) {
    group_with_points_table(project(""));
    ASSERT_EQ(active_points(), "A.PUT");
    // A new table made active while the group holds another: told, and the
    // previous one is active again; the new file stays.
    char name[30];
    std::memset(name, 0, sizeof name);
    std::memcpy(name, "B.PUT", 5);
    int16_t handle = 0, status = 0;
    DGR_NAM(int16_t{1}, int16_t{0}, handle, name, 30);
    dialog_test::seen().clear();
    script("<Enter>");
    DST_NEUF(int16_t{0}, int16_t{0}, "A.PUT", 5, name, 30, status);
    EXPECT_NE(last_window().find("ist eine andere Tabelle eingetragen."), std::string::npos) << last_window();
    EXPECT_EQ(active_points(), "A.PUT");
    EXPECT_TRUE(fs::exists(project("B.PUT")));

    // Deleting the group's active table is refused.
    dialog_test::seen().clear();
    script("<Enter>\n<Enter>");  // the first file, then the message
    EXPECT_EQ(DST_LOESCH(int16_t{0}, int16_t{0}, name, 30), -1);
    EXPECT_NE(last_window().find("ist in der aktiven Darstellungsgruppe."), std::string::npos) << last_window();
    EXPECT_TRUE(fs::exists(project("A.PUT")));
    EXPECT_EQ(active_points(), "A.PUT");
}

// A group whose points table was typed in lower case names the same file
// the overview offers in upper case: deleting it is refused all the same.
TEST_F(RepresentationEdit, TheGroupsTableNamedInLowerCaseIsNotDeleted) {
    group_with_points_table(project(""), 290, "a.put");
    ASSERT_EQ(active_points(), "a.put");
    char name[30];
    dialog_test::seen().clear();
    script("<Enter>\n<Enter>\nj");  // the first file, then the message (a question would take the "j")
    EXPECT_EQ(DST_LOESCH(int16_t{0}, int16_t{0}, name, 30), -1);
    EXPECT_EQ(std::string(name, 5), "A.PUT");
    EXPECT_NE(last_window().find("ist in der aktiven Darstellungsgruppe."), std::string::npos) << last_window();
    EXPECT_TRUE(fs::exists(project("A.PUT")));
    EXPECT_EQ(active_points(), "a.put");
}

int16_t origin_of_active_group() {
    uint8_t r[290];
    DGR_AKT(int16_t{0}, r);
    return velk::get_i16(r + 48);
}

TEST_F(RepresentationEdit, DeletingTheActiveGroupAsksFirst) {
    group_with_points_table(project(""));
    ASSERT_EQ(origin_of_active_group(), 0);
    struct Case {
        const char* answer;
        int16_t status, origin;
        const char* points;
        bool stored;
    };
    for (const Case& c : {Case{"n", -1, 0, "A.PUT", true}, Case{"j", 0, -1, "", false}}) {
        SCOPED_TRACE(c.answer);
        dialog_test::seen().clear();
        script(std::string("<Enter>\n<Esc>\n") + c.answer);  // the group, its information, the question
        uint8_t record[290];
        int16_t status = 9;
        DGR_LOESCH(int16_t{0}, record, status);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(origin_of_active_group(), c.origin);
        EXPECT_EQ(active_points(), c.points);
        std::vector<uint8_t> none(290, ' ');
        velk::put_le16(none.data() + 48, 0);
        int16_t st = 0;
        const int16_t table = DGR_STB(int16_t{0}, none.data(), st);
        ASSERT_GT(table, 0);
        EXPECT_EQ(STB_INFO(table, int16_t{7}) == 1, c.stored);
    }
}

// The information shown before a group is deleted has its OK button under
// the group's tables: a click on it, as displayed, leaves the information
// for the question, and "nein" keeps the group.
TEST_F(RepresentationEdit, TheGroupsInformationIsLeftWithItsOkButton) {
    group_with_points_table(project(""));
    std::vector<std::string> shown;
    bool clicked = false;
    std::function<void(const dialog_test::Seen&)> look = [&](const dialog_test::Seen& w) {
        std::vector<std::string> rows;
        for (int r = 0; r < w.height; ++r) {
            std::string row;
            for (int c = 0; c < w.width; ++c) {
                uint8_t ch = ' ';
                uint16_t attribute = 0;
                row += screen::screen_cell(static_cast<int16_t>(w.top + 1 + r), static_cast<int16_t>(w.left + 1 + c),
                                           ch, attribute)
                           ? static_cast<char>(ch)
                           : ' ';
            }
            rows.push_back(row);
        }
        std::string all;
        for (const std::string& r : rows) all += r + "\n";
        if (all.find("Darstellungsgruppe") == std::string::npos || all.find("A.PUT") == std::string::npos) {
            dialog_test::steps().push_front(look);
            return;
        }
        shown = rows;
        for (size_t r = rows.size(); r-- > 0;) {
            const size_t at = rows[r].find("OK");
            if (at == std::string::npos) continue;
            clicked = true;
            post_click(static_cast<int16_t>(w.top + 1 + static_cast<int>(r)),
                       static_cast<int16_t>(w.left + 1 + static_cast<int>(at)));
            return;
        }
    };
    dialog_test::steps().push_back(look);
    dialog_test::seen().clear();
    script("<Enter>\nn");  // the group; the click; then the question
    uint8_t record[290];
    int16_t status = 9;
    DGR_LOESCH(int16_t{0}, record, status);
    dialog_test::steps().clear();
    ASSERT_TRUE(clicked) << "no OK button in the information";
    std::string information;
    for (const std::string& r : shown) information += r + "\n";
    EXPECT_NE(information.find("G1"), std::string::npos) << information;
    EXPECT_NE(information.find("A.PUT"), std::string::npos) << information;
    EXPECT_NE(last_window().find("gel\x94scht werden?"), std::string::npos) << last_window();
    EXPECT_EQ(status, -1);
    EXPECT_EQ(origin_of_active_group(), 0);
    EXPECT_EQ(active_points(), "A.PUT");
    std::vector<uint8_t> none(290, ' ');
    velk::put_le16(none.data() + 48, 0);
    int16_t st = 0;
    const int16_t table = DGR_STB(int16_t{0}, none.data(), st);
    ASSERT_GT(table, 0);
    EXPECT_EQ(STB_INFO(table, int16_t{7}), 1);
    EXPECT_TRUE(fs::exists(project("A.PUT")));
}

// The group's information and its change mask show a table's whole
// designation of 40 characters on the screen: tables that differ after the
// 30th character can be told apart.
TEST_F(RepresentationEdit, GroupMasksShowTheWholeDesignationOfATable) {
    group_with_points_table(project(""));
    const std::string designation = "Grenzpunkte der Gemarkung Musterdorf 789";
    ASSERT_EQ(designation.size(), 40u);
    ASSERT_GE(INFOAUF(int16_t{0}), 0);
    ASSERT_EQ(INFOTWR(int16_t{0}, "A.PUT", 5, designation.data(), 40), 0);
    // The screen's rows while the information or the mask waits, then Esc.
    const auto shown_rows = [](std::vector<std::string>& rows) {
        return [&rows](const dialog_test::Seen& w) {
            for (int r = 0; r < w.height; ++r) {
                std::string row;
                for (int c = 0; c < w.width; ++c) {
                    uint8_t ch = ' ';
                    uint16_t attribute = 0;
                    row += screen::screen_cell(static_cast<int16_t>(w.top + 1 + r),
                                               static_cast<int16_t>(w.left + 1 + c), ch, attribute)
                               ? static_cast<char>(ch)
                               : ' ';
                }
                rows.push_back(row);
            }
            dialog_test::DialogTest::post_key(plat::Key::kEscape);
        };
    };
    // The fields show their blanks as "_".
    const auto has = [](const std::vector<std::string>& rows, std::string text) {
        std::replace(text.begin(), text.end(), ' ', '_');
        for (const std::string& r : rows)
            if (r.find(text) != std::string::npos) return true;
        return false;
    };
    uint8_t record[290];
    DGR_AKT(int16_t{0}, record);
    std::vector<std::string> information, mask;
    dialog_test::steps().push_back(shown_rows(information));
    int16_t status = 9;
    DGR_MASK(int16_t{0}, record, status);
    dialog_test::steps().clear();
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(has(information, designation)) << ::testing::PrintToString(information);

    dialog_test::steps().push_back(shown_rows(mask));
    DGR_EDIT(int16_t{1}, record, status);
    dialog_test::steps().clear();
    EXPECT_TRUE(has(mask, designation)) << ::testing::PrintToString(mask);
    // Left with Esc: the group is as it was.
    EXPECT_EQ(active_points(), "A.PUT");
}

TEST_F(RepresentationEdit, NewGroupNeedsANameOfItsOwn) {
    group_with_points_table(project(""));
    // A blank name, then the name of G1, then G2: asked three times.
    dialog_test::seen().clear();
    script("<Alt+Enter>\n<Enter>\nG1\n<Alt+Enter>\n<Enter>\nG2\n<Alt+Enter>");
    uint8_t record[290];
    int16_t status = 9;
    DGR_EDIT(int16_t{0}, record, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(velk::field_string(reinterpret_cast<char*>(record), 8), "G2");
    std::string messages;
    for (const auto& w : dialog_test::seen())
        for (const std::string& r : w.rows) messages += r + "\n";
    EXPECT_NE(messages.find("Wert ist unzul"), std::string::npos);
    EXPECT_NE(messages.find("Es gibt schon eine Darstellungsgruppe mit diesem Namen."), std::string::npos);
    std::vector<uint8_t> local(290, ' ');
    velk::put_le16(local.data() + 48, 0);
    int16_t st = 0;
    const int16_t table = DGR_STB(int16_t{0}, local.data(), st);
    ASSERT_GT(table, 0);
    EXPECT_EQ(STB_INFO(table, int16_t{7}), 2);
}

// Changing the active group under its name or a new one replaces its
// record; when the new record cannot be stored the old one stays.
TEST_F(RepresentationEdit, AChangedGroupIsNeverLost) {
    struct Case {
        const char* keys;
        int16_t record_length;  // of the group table; 300 takes no record of 290
        const char* stored;     // the one group the table holds afterwards
        const char* designation;
        bool written;
    };
    const Case cases[] = {
        {"<Tab>\nneu\n<Alt+Enter>", 290, "G1", "neu", true},
        {"<Delete>\n<Delete>\nG3\n<Alt+Enter>", 290, "G3", "", true},
        {"<Tab>\nneu\n<Alt+Enter>", 300, "G1", "", false},
        {"<Delete>\n<Delete>\nG3\n<Alt+Enter>", 300, "G1", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys + std::string(" ") + std::to_string(c.record_length));
        DGR_OBJ_ZU(int16_t{0});
        fs::remove(project("DSTGRP.STB"));
        group_with_points_table(project(""), c.record_length);
        script(c.keys);
        uint8_t record[290];
        int16_t status = 9;
        DGR_EDIT(int16_t{1}, record, status);
        EXPECT_EQ(status == 0, c.written) << status;
        std::vector<uint8_t> local(290, ' ');
        velk::put_le16(local.data() + 48, 0);
        int16_t st = 0;
        const int16_t table = DGR_STB(int16_t{0}, local.data(), st);
        ASSERT_GT(table, 0);
        ASSERT_EQ(STB_INFO(table, int16_t{7}), 1);
        std::vector<uint8_t> kept(static_cast<size_t>(c.record_length));
        ASSERT_GE(STB_LES(table, int16_t{1}, velk::to_addr(kept.data())), 0);
        EXPECT_EQ(velk::field_string(reinterpret_cast<char*>(kept.data()), 8), c.stored);
        EXPECT_EQ(velk::field_string(reinterpret_cast<char*>(kept.data() + 8), 40), c.designation);
        EXPECT_EQ(velk::field_string(reinterpret_cast<char*>(kept.data() + 50), 30), "A.PUT");
        if (c.written) {
            EXPECT_EQ(velk::field_string(reinterpret_cast<char*>(record), 8), c.stored);
        }
    }
}

// The mask of a new table names the data type's tables; the name is chosen
// with the file index's field: F2 lists the tables of the data type, and a
// table that exists is asked about.
TEST_F(RepresentationEdit, NewTableNameFromTheFileList) {
    group_with_points_table(project(""));
    const std::string other = project("X.LIT");
    const int16_t lines = STB_NEU(int16_t{1}, other.c_str(), static_cast<int32_t>(other.size()), int16_t{14},
                                  int16_t{1}, int16_t{2}, int16_t{0}, int16_t{0});
    ASSERT_GT(lines, 0);
    ASSERT_EQ(STB_ZU(int16_t{0}, lines), 0);
    dialog_test::seen().clear();
    script("<F2>\n<Enter>\n<Alt+Enter>\nj");  // the first table of the list, then yes
    char name[30], designation[40];
    std::memset(name, 'x', sizeof name);
    EXPECT_EQ(DST_NAMMSK(int16_t{0}, int16_t{0}, name, 30, designation, 40), 0);
    EXPECT_EQ(std::string(name, 6), std::string("A.PUT\0", 6));
    EXPECT_TRUE(shown("B        PUT"));  // the overview's name and type columns
    EXPECT_FALSE(shown("X        LIT"));
    EXPECT_TRUE(shown("ist schon vorhanden! "));
    EXPECT_TRUE(shown(" Neue Darstellungstabelle Punkte"));  // the data type's table title
}

// The group mask takes each table name through the file index's field:
// F2 on the points table lists the points tables.
TEST_F(RepresentationEdit, GroupTablesFromTheFileList) {
    group_with_points_table(project(""));
    dialog_test::seen().clear();
    script("G2\n<Tab>\nzweite\n<Tab>\n<F2>\n<Down>\n<Enter>\n<Alt+Enter>");  // B.PUT, the second
    uint8_t record[290];
    int16_t status = 9;
    DGR_EDIT(int16_t{0}, record, status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(velk::field_string(reinterpret_cast<char*>(record), 8), "G2");
    EXPECT_EQ(velk::field_string(reinterpret_cast<char*>(record + 50), 30), "B.PUT");
    EXPECT_TRUE(shown("A        PUT"));
}

// Choosing one data type's table while a group is active drops the group:
// only the chosen table stays active.
TEST_F(RepresentationEdit, ChoosingOneTableDropsTheGroup) {
    group_with_points_table(project(""));
    char name[30];
    std::memset(name, 0, sizeof name);
    std::memcpy(name, "L.LIT", 5);
    int16_t handle = 0;
    ASSERT_GT(DGR_NAM(int16_t{1}, int16_t{1}, handle, name, 30), 0);  // a lines table beside the group's
    script("<Enter>");                                                // the first file of the overview
    DST_AKT_WAHL(int16_t{0}, int16_t{100});
    EXPECT_EQ(origin_of_active_group(), -1);
    EXPECT_FALSE(active_points().empty());
    DGR_NAM(int16_t{0}, int16_t{1}, handle, name, 30);
    EXPECT_EQ(handle, 0);
}

// ---- tables and groups whose file cannot be written ----

// The whole file as it lies on disk.
std::string file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A directory where the table's work file must be made: its file cannot be
// written, as in a folder the user may only read.
void block_writes(const std::string& path) { ASSERT_TRUE(fs::create_directory(path + ".$ST")); }

constexpr const char* kNotWritten = " kann nicht geschrieben werden!";

// A new table that cannot be written is not reported as made: the user is
// told, no file and no description are left, and the menu gets -1.
TEST_F(RepresentationEdit, NewTableThatCannotBeWrittenIsNotMade) {
    block_writes(project("NEU.PUT"));
    ASSERT_GE(INFOAUF(int16_t{0}), 0);
    dialog_test::seen().clear();
    script("neu\n<Enter>\nGrenzen\n<Enter>\n<Enter>\n<Enter>");  // name, designation, OK, the message
    char name[30];
    std::memset(name, 0, sizeof name);
    EXPECT_EQ(DST_NEU(int16_t{0}, int16_t{0}, name, 30), -1);
    EXPECT_TRUE(shown(std::string("Die Datei NEU.PUT") + kNotWritten)) << last_window();
    EXPECT_FALSE(fs::exists(project("NEU.PUT")));
    char designation[40];
    std::memset(designation, ' ', sizeof designation);
    INFOTRD(int16_t{0}, "NEU.PUT", 7, designation, 40);
    EXPECT_NE(std::string(designation, 7), "Grenzen");
    INFOZU(int16_t{0});
}

// An edit whose table cannot be stored leaves table and file as they were
// and says so; once the file can be written the same edit is stored.
TEST_F(RepresentationEdit, EditThatCannotBeStoredKeepsTheTable) {
    code_file(project("PUKODE.STB"), {{1, "Grenzpunkt"}, {2, "Mast"}});
    ASSERT_EQ(KTB_AUF(int16_t{0}, int16_t{0}), 0);
    const std::string path = project("A.PUT");
    {
        const int16_t h = STB_NEU(int16_t{1}, path.c_str(), static_cast<int32_t>(path.size()), int16_t{12}, int16_t{1},
                                  int16_t{2}, int16_t{0}, int16_t{0});
        ASSERT_GT(h, 0);
        int16_t parameters[4], status = 0;
        uint8_t view[72];
        DST_STANDARD(int16_t{0}, int16_t{0}, parameters, view, status);
        velk::put_le16(view + 40, 3);  // a code the code table lacks, with symbol 9
        velk::put_le16(view + 46, 9);
        ASSERT_GT(STB_SHR(h, int16_t{0}, velk::to_addr(view + 40)), 0);
        ASSERT_EQ(STB_ZU(int16_t{0}, h), 0);
    }
    const std::string before = file_bytes(path);
    char name[30];
    std::memset(name, 0, sizeof name);
    std::memcpy(name, "A.PUT", 5);
    int16_t handle = 0;
    ASSERT_GT(DGR_NAM(int16_t{1}, int16_t{0}, handle, name, 30), 0);
    sitelib::set_representation_editor(nullptr);
    block_writes(path);
    // The first row (code 1) takes colour 2 in the real editor, then the message.
    dialog_test::seen().clear();
    script(change_row("<F2>\n<Right>\n<Right>\n<Enter>") + "\n<Enter>");
    int16_t current = 0;
    EXPECT_EQ(DST_EDIT(int16_t{0}, int16_t{0}, current), -1);
    EXPECT_TRUE(shown(std::string("Die Datei A.PUT") + kNotWritten)) << last_window();
    EXPECT_EQ(file_bytes(path), before);
    EXPECT_EQ(entries(handle), (std::vector<std::pair<int16_t, int16_t>>{{3, 9}}));

    fs::remove(path + ".$ST");
    dialog_test::seen().clear();
    script(change_row("<F2>\n<Right>\n<Right>\n<Enter>"));
    EXPECT_EQ(DST_EDIT(int16_t{0}, int16_t{0}, current), 27);
    EXPECT_FALSE(shown(kNotWritten));
    EXPECT_EQ(entries(handle), (std::vector<std::pair<int16_t, int16_t>>{{1, 0}, {3, 9}}));
    EXPECT_NE(file_bytes(path), before);
}

// Deleting a group whose group table cannot be written keeps the group, in
// the table and as the active group, and says so.
TEST_F(RepresentationEdit, GroupThatCannotBeDeletedStays) {
    group_with_points_table(project(""));
    const std::string groups = project("DSTGRP.STB");
    const std::string before = file_bytes(groups);
    block_writes(groups);
    dialog_test::seen().clear();
    script("<Enter>\n<Esc>\nj\n<Enter>");  // the group, its information, yes, the message
    uint8_t record[290];
    int16_t status = 9;
    DGR_LOESCH(int16_t{0}, record, status);
    EXPECT_LT(status, 0);
    EXPECT_TRUE(shown(std::string("Die Datei DSTGRP.STB") + kNotWritten)) << last_window();
    EXPECT_EQ(origin_of_active_group(), 0);
    EXPECT_EQ(active_points(), "A.PUT");
    EXPECT_EQ(file_bytes(groups), before);
    std::vector<uint8_t> local(290, ' ');
    velk::put_le16(local.data() + 48, 0);
    int16_t st = 0;
    const int16_t table = DGR_STB(int16_t{0}, local.data(), st);
    ASSERT_GT(table, 0);
    EXPECT_EQ(STB_INFO(table, int16_t{7}), 1);
}

// The table name a group record holds for a data type.
std::string stored_name(int16_t table, int at) {
    uint8_t r[290] = {};
    EXPECT_GT(STB_LES(table, int16_t{1}, velk::to_addr(r)), 0);
    std::string s(reinterpret_cast<char*>(r + at), 30);
    s.resize(std::min(s.find('\0'), s.size()));
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
}

// Entering a table into the active group: a group no longer in its table
// gives 0 and writes nothing; a group whose table is not open gives what
// DGR_STB gives; a table that cannot be written gives its status and keeps
// the stored group.
TEST_F(RepresentationEdit, EnteringATableIntoTheGroup) {
    group_with_points_table(project(""));
    std::vector<uint8_t> local(290, ' ');
    velk::put_le16(local.data() + 48, 0);
    int16_t st = 0;
    const int16_t table = DGR_STB(int16_t{0}, local.data(), st);
    ASSERT_GT(table, 0);
    char lines[30] = "L.LIT";
    int16_t status = 9;

    block_writes(project("DSTGRP.STB"));
    DGR_EINTR(int16_t{0}, int16_t{1}, lines, 30, status);
    EXPECT_LT(status, 0);
    EXPECT_EQ(stored_name(table, 80), "");
    fs::remove(project("DSTGRP.STB.$ST"));

    ASSERT_EQ(STB_LOE(table, int16_t{1}), 0);
    status = 9;
    DGR_EINTR(int16_t{0}, int16_t{1}, lines, 30, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(STB_INFO(table, int16_t{7}), 0);

    // The active group is said to be central; this project has no central
    // group table.
    uint8_t active[290];
    DGR_AKT(int16_t{0}, active);
    velk::put_le16(active + 48, 1);
    sitelib::set_active_group_record(active);
    status = 9;
    DGR_EINTR(int16_t{0}, int16_t{1}, lines, 30, status);
    int16_t unused = 0;
    EXPECT_EQ(status, DGR_STB(int16_t{0}, active, unused));
    EXPECT_EQ(status, 0);
}

// In the central project a new table entered into a central group is stored
// in "<VELK>" form, so that every other project finds it there.
TEST_F(RepresentationEdit, NewTableOfACentralGroupIsNamedCentrally) {
    fs::current_path(central(""));
    group_with_points_table(central(""));
    std::vector<uint8_t> g(290, ' ');
    velk::set_field(reinterpret_cast<char*>(g.data()), 8, "G1");
    velk::put_le16(g.data() + 48, 1);
    DGR_AKT(int16_t{1}, g.data());
    ASSERT_EQ(origin_of_active_group(), 1);
    char name[30];
    std::memset(name, 0, sizeof name);
    std::memcpy(name, "N.LIT", 5);
    int16_t handle = 0, status = 9;
    ASSERT_GT(DGR_NAM(int16_t{1}, int16_t{1}, handle, name, 30), 0);
    script("j");
    DST_NEUF(int16_t{0}, int16_t{1}, "", 0, name, 30, status);
    EXPECT_EQ(status, 0);
    int16_t st = 0;
    const int16_t table = DGR_STB(int16_t{0}, g.data(), st);
    ASSERT_GT(table, 0);
    EXPECT_EQ(stored_name(table, 80), "<VELK>N.LIT");
    fs::current_path(project(""));
}

// A points table file (12-byte entries) holding the given codes, symbol 7.
void points_table(const std::string& path, std::initializer_list<int16_t> codes) {
    const int16_t h = STB_NEU(int16_t{1}, path.c_str(), static_cast<int32_t>(path.size()), int16_t{12}, int16_t{1},
                              int16_t{2}, int16_t{0}, int16_t{0});
    ASSERT_GT(h, 0);
    for (const int16_t code : codes) {
        uint8_t e[12] = {};
        velk::put_le16(e, static_cast<uint16_t>(code));
        velk::put_le16(e + 6, 7);
        ASSERT_GT(STB_SHR(h, int16_t{0}, velk::to_addr(e)), 0);
    }
    ASSERT_EQ(STB_ZU(int16_t{0}, h), 0);
}

// The codes and symbols a table file holds, read from disk.
std::vector<std::pair<int16_t, int16_t>> stored_codes(const std::string& path) {
    std::vector<std::pair<int16_t, int16_t>> out;
    const int16_t h = STB_AUF(int16_t{0}, path.c_str(), static_cast<int32_t>(path.size()));
    EXPECT_GT(h, 0);
    if (h <= 0) return out;
    for (int16_t n = 1; n <= STB_INFO(h, int16_t{7}); ++n) {
        uint8_t e[12];
        EXPECT_GT(STB_LES(h, n, velk::to_addr(e)), 0);
        out.emplace_back(velk::get_i16(e), velk::get_i16(e + 6));
    }
    STB_ZU(int16_t{0}, h);
    return out;
}

// A new table made on the name of one that exists, once the user agreed to
// write over it, starts empty; an import into it holds the imported entries
// only, and an active table written over stays usable and empty.
TEST_F(RepresentationImport, ATableWrittenOverStartsEmpty) {
    using Entries = std::vector<std::pair<int16_t, int16_t>>;
    const std::string path = project("NEU.PUT");
    ASSERT_GE(INFOAUF(int16_t{0}), 0);
    const std::string answer = "neu\n<Enter>\nj\nleer\n<Enter>\n<Enter>";

    points_table(path, {5, 9});
    dialog_test::seen().clear();
    script(answer);
    char name[30];
    std::memset(name, 0, sizeof name);
    ASSERT_EQ(DST_NEU(int16_t{0}, int16_t{0}, name, 30), 0);
    EXPECT_TRUE(shown("ist schon vorhanden! "));
    EXPECT_EQ(stored_codes(path), Entries{});
    char designation[40];
    INFOTRD(int16_t{0}, "NEU.PUT", 7, designation, 40);
    EXPECT_EQ(std::string(designation, 4), "leer");

    // The import's code 5 was in the old table too: no mixed table.
    points_table(path, {5, 9});
    old_table("LPK000A.STB", 52, 2);
    script(answer);
    ASSERT_EQ(take_over("LPK000A.STB", name), 0);
    EXPECT_EQ(stored_codes(path), (Entries{{5, 12}, {6, 12}}));

    // The table written over is the active one.
    points_table(path, {5, 9});
    std::memset(name, 0, sizeof name);
    std::memcpy(name, "NEU.PUT", 7);
    int16_t handle = 0;
    ASSERT_GT(DGR_NAM(int16_t{1}, int16_t{0}, handle, name, 30), 0);
    script(answer);
    ASSERT_EQ(DST_NEU(int16_t{0}, int16_t{0}, name, 30), 0);
    EXPECT_EQ(stored_codes(path), Entries{});
    int16_t now = 0;
    EXPECT_EQ(DGR_NAM(int16_t{0}, int16_t{0}, now, name, 30), handle);
    EXPECT_EQ(STB_INFO(handle, int16_t{7}), 0);
    INFOZU(int16_t{0});
    int16_t unused = 0, status = 0;
    DST_ALLE(int16_t{1}, int16_t{0}, unused, status);
}

}  // namespace

namespace {

// Every command of the representation and group tables that writes, with
// its k-th file call on that file failing (and writing short), for every k
// of a clean run: the command reports a failure and the user sees why, or
// it succeeds; the file reads back wholly as before or wholly as after,
// and the caller's windows, help page and construction state are as before.
TEST_F(RepresentationEdit, EveryTableCommandWithEachFileCallFailing) {
    struct Command {
        const char* name;
        const char* file;
        std::function<void()> prepare;
        std::string keys;
        std::function<bool()> run;    // true: the command reports success
        std::function<void()> after;  // checks the store after a success
    };
    const auto points_with_code = [this] {
        code_file(project("PUKODE.STB"), {{1, "Grenzpunkt"}, {2, "Mast"}});
        ASSERT_EQ(KTB_AUF(int16_t{0}, int16_t{0}), 0);
        points_table(project("A.PUT"), {3});
        char name[30] = "A.PUT";
        int16_t handle = 0;
        ASSERT_GT(DGR_NAM(int16_t{1}, int16_t{0}, handle, name, 30), 0);
        sitelib::set_representation_editor(nullptr);
    };
    const auto group_record = [this](int at, size_t length) {
        std::vector<uint8_t> local(290, ' ');
        velk::put_le16(local.data() + 48, 0);
        int16_t st = 0;
        const int16_t table = DGR_STB(int16_t{0}, local.data(), st);
        if (table <= 0 || STB_INFO(table, int16_t{7}) < 1) return std::string("(none)");
        uint8_t r[290];
        if (STB_LES(table, int16_t{1}, velk::to_addr(r)) < 0) return std::string("(none)");
        return velk::field_string(reinterpret_cast<char*>(r + at), static_cast<int32_t>(length));
    };
    const Command commands[] = {
        {"DST_EDIT", "A.PUT", points_with_code, change_row("<F2>\n<Right>\n<Right>\n<Enter>"),
         [] {
             int16_t current = 0;
             return DST_EDIT(int16_t{0}, int16_t{0}, current) == 27;
         },
         [this] {
             const auto codes = stored_codes(project("A.PUT"));
             ASSERT_EQ(codes.size(), 2u);
             EXPECT_EQ(codes[0].first, 1);
             EXPECT_EQ(codes[1], (std::pair<int16_t, int16_t>{3, 7}));
         }},
        {"DST_NEU", "NEU.PUT", [] { ASSERT_GE(INFOAUF(int16_t{0}), 0); }, "neu\n<Enter>\nGrenzen\n<Enter>",
         [] {
             char name[30] = {};
             return DST_NEU(int16_t{0}, int16_t{0}, name, 30) == 0;
         },
         [this] { EXPECT_TRUE(stored_codes(project("NEU.PUT")).empty()); }},
        {"DGR_EDIT", "DSTGRP.STB", [this] { group_with_points_table(project("")); }, "<Tab>\nneu\n<Alt+Enter>",
         [] {
             uint8_t record[290];
             int16_t status = 9;
             DGR_EDIT(int16_t{1}, record, status);
             return status == 0;
         },
         [&] {
             EXPECT_EQ(group_record(0, 8), "G1");
             EXPECT_EQ(group_record(8, 40), "neu");
         }},
        {"DGR_OBJ_ZU", "DSTGRP.STB",
         [this] {
             group_with_points_table(project(""));
             std::vector<uint8_t> local(290, ' ');
             velk::put_le16(local.data() + 48, 0);
             int16_t st = 0;
             const int16_t table = DGR_STB(int16_t{0}, local.data(), st);
             ASSERT_GT(table, 0);
             std::vector<uint8_t> g2(290, ' ');
             velk::set_field(reinterpret_cast<char*>(g2.data()), 8, "G2");
             velk::put_le16(g2.data() + 48, 0);
             ASSERT_GT(STB_SHR(table, int16_t{0}, velk::to_addr(g2.data())), 0);  // in memory until the close
         },
         "", [] { return DGR_OBJ_ZU(int16_t{0}) == 0; },
         [this] {
             const std::string path = project("DSTGRP.STB");
             const int16_t h = STB_AUF(int16_t{0}, path.c_str(), static_cast<int32_t>(path.size()));
             ASSERT_GT(h, 0);
             EXPECT_EQ(STB_INFO(h, int16_t{7}), 2);
             STB_ZU(int16_t{0}, h);
         }},
        {"DGR_LOESCH", "DSTGRP.STB", [this] { group_with_points_table(project("")); }, "<Enter>\n<Esc>\nj",
         [] {
             uint8_t record[290];
             int16_t status = 9;
             DGR_LOESCH(int16_t{0}, record, status);
             return status == 0;
         },
         [&] { EXPECT_EQ(group_record(0, 8), "(none)"); }},
    };
    const auto release = [this] {
        int16_t handle = 0, status = 0;
        DST_ALLE(int16_t{1}, int16_t{0}, handle, status);
        DGR_OBJ_ZU(int16_t{0});
        KTB_ZU(int16_t{1}, int16_t{0});
        INFOZU(int16_t{0});
        sitelib::codetables_reset();
        sitelib::set_representation_editor(editor);
        // A group table a failed close left open is closed (stored) first.
        const int16_t left = STB_AUF(int16_t{0}, "DSTGRP.STB", 10);
        if (left > 0) STB_ZU(int16_t{0}, left);
        for (const char* f : {"A.PUT", "B.PUT", "NEU.PUT", "DSTGRP.STB", "PUKODE.STB"}) fs::remove(project(f));
        dialog_test::seen().clear();
    };
    for (const Command& c : commands) {
        SCOPED_TRACE(c.name);
        for (const plat::IoFault fault : {plat::IoFault::kFail, plat::IoFault::kShortWrite}) {
            std::string before;
            CallerState caller;
            bool ok = false;
            plat_test::Walk w;
            w.setup = [&] {
                release();
                c.prepare();
                before = fs::exists(project(c.file)) ? file_bytes(project(c.file)) : "(none)";
                caller = CallerState::now();
                script(c.keys + "\n<Enter>\n<Enter>\n<Esc>\n<Esc>");  // then an answer to each message
            };
            w.run = [&] {
                ok = c.run();
                return int64_t{ok ? 0 : -1};
            };
            w.check = [&](bool failed, int64_t) {
                plat::io_fail_disarm();
                if (!failed) {
                    EXPECT_TRUE(ok);
                }
                const CallerState now = CallerState::now();
                EXPECT_TRUE(now == caller) << caller.shown() << " before, " << now.shown() << " after";
                if (ok) {
                    EXPECT_FALSE(shown(kNotWritten)) << last_window();
                    c.after();
                } else {
                    EXPECT_TRUE(shown(std::string("Die Datei ") + c.file + kNotWritten)) << last_window();
                    EXPECT_EQ(fs::exists(project(c.file)) ? file_bytes(project(c.file)) : "(none)", before);
                }
            };
            const std::string pattern = std::string(c.file).substr(0, std::string(c.file).find('.')) + "*";
            EXPECT_GT(plat_test::failure_walk(w, fault, pattern), 0);
        }
    }
    release();
}

}  // namespace
