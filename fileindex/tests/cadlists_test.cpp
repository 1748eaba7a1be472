// The file lists of the CAD window, driven with the CAD cursor and typed
// input over a project folder of their own.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "../../cad/tests/menu_fixture.h"
#include "dindex/dindex.h"
#include "filesys/hooks.h"
#include "platform/files.h"
#include "screen/registry.h"
#include "screen/textwin.h"
#include "screen/window.h"

namespace cad_test {
namespace {

namespace stdfs = std::filesystem;

constexpr int16_t kCallerMenu = 20621, kListMenu = 20622;
constexpr uint32_t kListOwner = 4712;

class CadFileLists : public MenuTest {
  protected:
    void SetUp() override {
        MenuTest::SetUp();
        std::string tmpl = stdfs::temp_directory_path().string() + "/velk-cadl-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        dir_ = tmpl;
        stdfs::create_directories(dir_ + "/PROJ");
        old_cwd_ = stdfs::current_path();
        stdfs::current_path(dir_ + "/PROJ");
        filesys::reset_state();
        dindex::reset();
        ASSERT_EQ(INFOAUF(int16_t{1}), 1);
        // The caller's menu and the list's template: its own item 5000 on
        // top, the way back below.
        std::vector<velk::texttab::Text> texts{
            {kCallerMenu, item("Programm", 0) + item("Zeichnen", 4000)},
            {kListMenu, item("Dateien", 0) + item("Ende", 5000) + item("Name", 9998) + item("$3", 0) +
                            item("zur\x81"
                                 "ck",
                                 9999)}};
        std::string error;
        ASSERT_TRUE(velk::texttab::sort_texts(texts, error));
        list_table_ = velk::texttab::build_table(texts);
        ASSERT_GE(
            velk::texts::register_table(kListOwner, list_table_.data(), static_cast<uint32_t>(list_table_.size())), 0);
    }
    void TearDown() override {
        velk::texts::unregister_table(kListOwner);
        dindex::reset();
        filesys::reset_state();
        plat::files_reset();
        stdfs::current_path(old_cwd_);
        std::error_code ec;
        stdfs::remove_all(dir_, ec);
        MenuTest::TearDown();
    }
    static void file(const std::string& name) { std::ofstream(name) << "x"; }
    // Chooses the menu line of a code as it is shown when the input waits.
    static Step choose(int16_t code) {
        Step s = key(0);
        s.check = [code] {
            const int16_t slot = KENNSU(code);
            const cad::Layout L = cad::layout();
            for (int16_t r = 1; slot > 0 && r <= 150; ++r) {
                if (cad::menu_row(r) != slot) continue;
                steps().push_front(at(L.menu_rect[0] + r - 1, L.menu_rect[1] + 1, screen::kCodeLeftButton));
                return;
            }
            ADD_FAILURE() << "no menu line with code " << code;
        };
        return s;
    }
    // The labels of the list lines shown now.
    static std::vector<std::string> listed() {
        std::vector<std::string> out;
        const int16_t count = CAM_INDX(int16_t{11}, int16_t{0});
        for (int16_t k = 1; k <= count; ++k) {
            char label[14];
            int16_t code = 0;
            cad::menu_slot(k, label, code);
            if (code > 20000 && code < 30000) out.emplace_back(label, 14);
        }
        return out;
    }
    std::string dir_;
    stdfs::path old_cwd_;
    std::vector<uint8_t> list_table_;
};

// With the window stack full the list's input window does not open: the
// list ends as "zurück" and every window of the caller stays, its own on top.
TEST_F(CadFileLists, AListWhoseWindowDoesNotOpenClosesNoWindowOfTheCaller) {
    file("A.DAT");
    EXPECT_GT(CMENU(kCallerMenu, 0, 0), 0);
    const int16_t level = cad::menu_level();
    for (int i = 0; i < screen::kMaxWindows + 1; ++i)
        if (SWIND(int16_t{2}, int16_t{2}, int16_t{2}, int16_t{10}, int16_t{3}, int16_t{0}) <= 0) break;
    const int16_t windows = screen::window_count();
    ASSERT_EQ(windows, screen::kMaxWindows);
    const int16_t top = screen::window_at(windows)->number;
    const int16_t active = BFENAKT(int16_t{0}, int16_t{0});
    using List =
        void (*)(const int16_t&, const int16_t&, const int16_t&, const char*, int32_t, char*, int32_t, int16_t&);
    const std::pair<const char*, List> lists[] = {{"DIRCAD", DIRCAD}, {"DISCAD", DISCAD}};
    for (const auto& [what, list] : lists) {
        SCOPED_TRACE(what);
        char name[40] = "UNCHANGED";
        int16_t code = -1;
        list(int16_t{0}, kListMenu, int16_t{0}, "*.DAT", 5, name, sizeof name, code);
        EXPECT_EQ(code, 9999);
        EXPECT_STREQ(name, "UNCHANGED");
        ASSERT_EQ(screen::window_count(), windows) << "a window of the caller was closed";
        EXPECT_EQ(screen::window_at(windows)->number, top);
        EXPECT_EQ(BFENAKT(int16_t{0}, int16_t{0}), active);
        EXPECT_EQ(cad::menu_level(), level);
    }
    EXPECT_TRUE(steps().empty());
}

TEST_F(CadFileLists, FolderListRebuildsOnAPatternAndEndsOnAnExistingName) {
    file("B.DAT");
    file("A.DAT");
    file("C.TXT");
    EXPECT_GT(CMENU(kCallerMenu, 0, 0), 0);
    const int16_t level = cad::menu_level();
    const std::string top = row_text(menu_window(), 0);
    std::vector<std::string> first, second;
    Step look = key(0);
    look.check = [&] { first = listed(); };
    steps().push_back(look);
    type("*.TXT");
    Step again = key(0);
    again.check = [&] { second = listed(); };
    steps().push_back(again);
    type("b.dat");
    char name[40];
    int16_t code = -1;
    DIRCAD(int16_t{0}, kListMenu, int16_t{0}, "*.DAT", 5, name, sizeof name, code);
    EXPECT_EQ(code, 0);
    EXPECT_STREQ(name, "B.DAT");
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first[0], "A.DAT         ") << "sorted by name";
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second[0], "C.TXT         ");
    EXPECT_EQ(cad::menu_level(), level);
    EXPECT_EQ(row_text(menu_window(), 0), top);
    EXPECT_FALSE(ran_out());
}

// A plain name typed over a list of every extension takes the pattern's
// wild extension: the list is filled again with that name's files.
TEST_F(CadFileLists, APlainNameOverAWildExtensionListsItsFiles) {
    file("GRA00101.VLK");
    file("OTHER.DAT");
    EXPECT_GT(CMENU(kCallerMenu, 0, 0), 0);
    std::vector<std::string> shown;
    type("GRA00101");
    Step look = key(0);
    look.check = [&] { shown = listed(); };
    steps().push_back(look);
    type("GRA00101.VLK");
    char name[40];
    int16_t code = -1;
    DIRCAD(int16_t{0}, kListMenu, int16_t{0}, "*.*", 3, name, sizeof name, code);
    EXPECT_EQ(code, 0);
    EXPECT_STREQ(name, "GRA00101.VLK");
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], "GRA00101.VLK  ");
    EXPECT_FALSE(ran_out());
}

TEST_F(CadFileLists, OwnMenuCodeEndsTheListWithTheMenuRestored) {
    file("A.DAT");
    EXPECT_GT(CMENU(kCallerMenu, 0, 0), 0);
    const int16_t level = cad::menu_level();
    const std::string top = row_text(menu_window(), 0);
    char name[40] = "unchanged";
    int16_t code = -1;
    steps().push_back(choose(5000));
    DIRCAD(int16_t{0}, kListMenu, int16_t{0}, "*.DAT", 5, name, sizeof name, code);
    EXPECT_EQ(code, 5000);
    EXPECT_STREQ(name, "unchanged");
    EXPECT_EQ(cad::menu_level(), level);
    EXPECT_EQ(row_text(menu_window(), 0), top);

    steps().push_back(choose(5000));
    DISCAD(int16_t{0}, kListMenu, int16_t{0}, "*.DAT", 5, name, sizeof name, code);
    EXPECT_EQ(code, 5000);
    EXPECT_EQ(cad::menu_level(), level);
    EXPECT_EQ(row_text(menu_window(), 0), top);
    EXPECT_FALSE(ran_out());
}

TEST_F(CadFileLists, ChosenLineIsTheFileWithThePatternsFolder) {
    stdfs::create_directories("SUB");
    file("SUB/X.DAT");
    char name[40];
    int16_t code = -1;
    steps().push_back(choose(20001));
    DIRCAD(int16_t{0}, kListMenu, int16_t{0}, "SUB\\*.DAT", 9, name, sizeof name, code);
    EXPECT_EQ(code, 0);
    EXPECT_STREQ(name, "SUB\\X.DAT");

    // A name that does not fit the caller's field is refused, never cut.
    char small[8];
    std::memset(small, 'G', sizeof small);
    steps().push_back(choose(20001));
    steps().push_back(key(13));  // the message
    steps().push_back(choose(5000));
    DIRCAD(int16_t{0}, kListMenu, int16_t{0}, "SUB\\*.DAT", 9, small, sizeof small, code);
    EXPECT_EQ(code, 5000);
    EXPECT_EQ(std::string(small, 8), "GGGGGGGG");

    // No match with flag 16: 9999 at once.
    DIRCAD(int16_t{16}, kListMenu, int16_t{0}, "*.XYZ", 5, name, sizeof name, code);
    EXPECT_EQ(code, 9999);
    EXPECT_FALSE(ran_out());
}

TEST_F(CadFileLists, ProjectListChoosesARowThenTakesIt) {
    file("A.DAT");
    file("B.DAT");
    INFOTWR(int16_t{0}, "B.DAT", 5, "Bestand", 7);
    char name[40];
    int16_t code = -1;
    // The first click makes the row current and shows its information,
    // the second takes it.
    steps().push_back(choose(20002));
    bool informed = false;
    Step second = choose(20002);
    const auto click = second.check;
    second.check = [&informed, click] {
        for (int16_t p = 1; p <= screen::window_count(); ++p) {
            const WindowRecord& w = *screen::window_at(p);
            for (int16_t r = 0; r < w.bottom - w.top; ++r)
                informed = informed || screen::window_row(w.number, r).find("Bestand") != std::string::npos;
        }
        click();
    };
    steps().push_back(second);
    DISCAD(int16_t{0}, kListMenu, int16_t{0}, "*.DAT", 5, name, sizeof name, code);
    EXPECT_EQ(code, 0);
    EXPECT_STREQ(name, "B.DAT");
    EXPECT_TRUE(informed);

    // Flag 1 starts on the given name's row: one click takes it.
    std::strcpy(name, "A.DAT");
    steps().push_back(choose(20001));
    DISCAD(int16_t{1 | 256}, kListMenu, int16_t{0}, "*.DAT", 5, name, sizeof name, code);
    EXPECT_EQ(code, 0);
    EXPECT_STREQ(name, "A.DAT");

    // Typed names: a folder part is refused, a pattern rebuilds, a name ends.
    std::vector<std::string> after;
    type("..\\A.DAT");
    steps().push_back(key(13));  // message 358
    type("B*");
    Step look = key(0);
    look.check = [&] { after = listed(); };
    steps().push_back(look);
    type("a");
    DISCAD(int16_t{0}, kListMenu, int16_t{0}, "*.DAT", 5, name, sizeof name, code);
    EXPECT_EQ(code, 0);
    EXPECT_STREQ(name, "A.DAT");
    EXPECT_EQ(after.size(), 1u);
    EXPECT_FALSE(ran_out());
}

// A chosen name longer than the caller's field is refused (358) and the
// list stays for another choice; the field keeps what it held.
TEST_F(CadFileLists, ProjectListRefusesANameTooLongForTheField) {
    file("A.DAT");
    file("LONGNAME.DAT");
    char name[12] = "keep";
    int16_t code = -1;
    std::string held;
    steps().push_back(choose(20002));
    steps().push_back(choose(20002));
    Step refused = key(13);  // message 358
    refused.check = [&] { held = name; };
    steps().push_back(refused);
    steps().push_back(choose(20001));
    steps().push_back(choose(20001));
    DISCAD(int16_t{256}, kListMenu, int16_t{0}, "*.DAT", 5, name, sizeof name, code);
    EXPECT_EQ(held, "keep");
    EXPECT_EQ(code, 0);
    EXPECT_STREQ(name, "A.DAT");
    EXPECT_FALSE(ran_out());
}

TEST_F(CadFileLists, NameMissingHereIsListedFromTheSystemProject) {
    stdfs::create_directories(dir_ + "/VELK");
    std::ofstream(dir_ + "/VELK/SYS.DAT") << "x";
    // The system project's database, made there.
    INFOZU(int16_t{1});
    stdfs::current_path(dir_ + "/VELK");
    ASSERT_EQ(INFOAUF(int16_t{1}), 1);
    INFOZU(int16_t{1});
    stdfs::current_path(dir_ + "/PROJ");
    ASSERT_EQ(INFOAUF(int16_t{1}), 1);
    char name[80];
    int16_t code = -1;
    steps().push_back(choose(20001));
    steps().push_back(choose(20001));
    DISCAD(int16_t{16 | 32 | 256 | 4096}, kListMenu, int16_t{0}, "SYS.DAT", 7, name, sizeof name, code);
    EXPECT_EQ(code, 0);
    EXPECT_STREQ(name, "<VELK>SYS.DAT");
    EXPECT_EQ(stdfs::current_path(), stdfs::path(dir_) / "PROJ") << "back in the working project";

    // A pattern is looked for there as well.
    steps().push_back(choose(20001));
    steps().push_back(choose(20001));
    DISCAD(int16_t{16 | 32 | 256 | 4096}, kListMenu, int16_t{0}, "S*.DAT", 6, name, sizeof name, code);
    EXPECT_EQ(code, 0);
    EXPECT_STREQ(name, "<VELK>SYS.DAT");
    DISCAD(int16_t{16 | 32 | 256 | 4096}, kListMenu, int16_t{0}, "X*.DAT", 6, name, sizeof name, code);
    EXPECT_EQ(code, 9999);

    // Without 16 | 32 the missing pattern gives an empty list; 16 alone 9999.
    DISCAD(int16_t{16 | 256}, kListMenu, int16_t{0}, "SYS.DAT", 7, name, sizeof name, code);
    EXPECT_EQ(code, 9999);
    EXPECT_FALSE(ran_out());
}

// Names equal but for case make one line in both lists.
TEST_F(CadFileLists, NamesEqualButForCaseMakeOneLine) {
    file("a.dat");
    file("A.DAT");
    file("b.dat");
    for (const bool project : {false, true}) {
        std::vector<std::string> lines;
        Step look = key(0);
        look.check = [&] { lines = listed(); };
        steps().push_back(look);
        type("b.dat");
        char name[40];
        int16_t code = -1;
        if (project)
            DISCAD(int16_t{0}, kListMenu, int16_t{0}, "*.DAT", 5, name, sizeof name, code);
        else
            DIRCAD(int16_t{0}, kListMenu, int16_t{0}, "*.DAT", 5, name, sizeof name, code);
        EXPECT_EQ(code, 0) << project;
        EXPECT_EQ(lines.size(), 2u) << project;
        EXPECT_FALSE(ran_out());
    }
    EXPECT_TRUE(stdfs::exists("a.dat") && stdfs::exists("A.DAT") && stdfs::exists("b.dat"));
}
}  // namespace
}  // namespace cad_test

namespace cad_test {
namespace {

// Both lists started from the caller's menu while no menu level can be made
// (the object registry full): no list is built into the caller's menu, its
// level and rows stay, no input is waited for, and the list ends as
// "zurück" without a name.
TEST_F(CadFileLists, AListWhoseLevelCannotBeMadeLeavesTheCallersMenu) {
    file("A.DAT");
    EXPECT_GT(CMENU(kCallerMenu, 0, 0), 0);
    const int16_t level = cad::menu_level();
    const auto rows = [] {
        std::string all;
        for (int r = 0; r < 40; ++r) all += row_text(menu_window(), r) + "\n";
        return all;
    };
    const std::string shown = rows();
    std::vector<int16_t> held;
    const PozHandler probe = [](const int16_t& m, void*, void*, void*) -> int32_t { return m == 5 ? 12 : 0; };
    for (;;) {
        const int16_t h = POZ_NEU(int16_t{0}, probe, int16_t{0}, int16_t{0}, int16_t{0});
        if (h <= 0) break;
        held.push_back(h);
    }
    char name[40] = "unchanged";
    int16_t dir_code = -1, dis_code = -1;
    DIRCAD(int16_t{0}, kListMenu, int16_t{0}, "*.DAT", 5, name, sizeof name, dir_code);
    const int16_t dir_level = cad::menu_level();
    const std::string dir_rows = rows();
    DISCAD(int16_t{0}, kListMenu, int16_t{0}, "*.DAT", 5, name, sizeof name, dis_code);
    for (const int16_t h : held) POZ_LOE(h);
    EXPECT_EQ(dir_code, 9999);
    EXPECT_EQ(dis_code, 9999);
    EXPECT_STREQ(name, "unchanged");
    EXPECT_EQ(dir_level, level);
    EXPECT_EQ(dir_rows, shown);
    EXPECT_EQ(cad::menu_level(), level);
    EXPECT_EQ(rows(), shown);
    EXPECT_FALSE(ran_out()) << "the list ran on the caller's menu";
}

}  // namespace
}  // namespace cad_test
