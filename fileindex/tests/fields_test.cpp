// The file-name and data-file mask fields and the file menu of a data
// kind, driven through masks and table windows with scripted keys.
#include "../../core/dialogs/tests/mask_fixture.h"
#include "block/blocks.h"
#include "block/stb.h"
#include "block/vmb.h"
#include "dindex/dindex.h"
#include "filesys/hooks.h"
#include "platform/cp850.h"
#include "platform/files.h"
#include "platform/loader.h"
#include "velk/edit.h"

#include <regex>

namespace mask_test {
namespace {

namespace stdfs = std::filesystem;

class FileFields : public MaskTest {
  protected:
    void SetUp() override {
        MaskTest::SetUp();
        old_cwd_ = stdfs::current_path();
        stdfs::create_directories(dir_ + "/PROJ");
        stdfs::current_path(dir_ + "/PROJ");
        filesys::reset_state();
        dindex::reset();
        ASSERT_EQ(INFOAUF(int16_t{1}), 1);
        // Row 0 a label; fields 1 to 3 on rows 1 to 3.
        texts({{kMask, mask_text(5, 60, {{1, 14, 12}, {2, 14, 12}, {3, 14, 40}}, {" Datei", " ", " ", " ", " "})}});
        mask_ = mask_new(0, kMask, 0, 0);
        ASSERT_GT(mask_, 0);
    }
    void TearDown() override {
        MSK_LOE(mask_);
        dindex::reset();
        filesys::reset_state();
        plat::files_reset();
        stdfs::current_path(old_cwd_);
        MaskTest::TearDown();
    }
    static void file(const std::string& name, const std::string& description = "") {
        std::ofstream(name) << "x";
        if (!description.empty())
            INFOTWR(int16_t{0}, name.c_str(), static_cast<int32_t>(name.size()), description.c_str(),
                    static_cast<int32_t>(description.size()));
    }
    static bool shown(const std::string& text) {
        for (const Seen& s : seen())
            for (const std::string& r : s.rows)
                if (r.find(text) != std::string::npos) return true;
        return false;
    }
    stdfs::path old_cwd_;
    int16_t mask_ = 0;
};

TEST_F(FileFields, PatternExtensionIsAddedBeforeTheExistenceCheck) {
    file("DRAW.PLT");
    char name[12];
    std::memset(name, ' ', sizeof name);
    char pattern[14];
    std::memset(pattern, ' ', sizeof pattern);
    std::memcpy(pattern, "*.PLT", 5);
    const int16_t h = DIS_DATNAM2(int16_t{0x020}, velk::to_addr(name), velk::to_addr(pattern), velk::addr32_t{0},
                                  velk::addr32_t{0}, int16_t{1});
    ASSERT_GT(h, 0);
    bind(mask_, h, 1);
    script("DRAW\n<Alt+Enter>");
    EXPECT_EQ(run(mask_), velk::mask::kChanged);
    EXPECT_EQ(std::string(name, 12), "DRAW.PLT    ");

    // A name of another extension does not match; a missing file is refused.
    struct Case {
        const char* typed;
        const char* message;
    } cases[] = {{"DRAW.DXF", "entspricht nicht dem Muster *.PLT!"},
                 {"PLAN", "Die Datei PLAN.PLT ist nicht vorhanden!"}};
    for (const Case& c : cases) {
        seen().clear();
        script(std::string("<Ctrl+Y>\n") + c.typed + "\n<Alt+Enter>\n<Enter>\n<Esc>");
        std::memset(name, ' ', sizeof name);
        run(mask_);
        EXPECT_TRUE(shown(c.message)) << c.typed;
    }
    POZ_LOE(h);
}

// A new file's name the index cannot key (a base name over 8 characters, an
// extension over 3) is refused with its message; a project in angle brackets before the name is
// not part of the name.
TEST_F(FileFields, ANewNameTheIndexCannotKeyIsRefused) {
    struct Case {
        const char* typed;
        bool refused;
    } cases[] = {{"ABCDEFGHIJ.D", true},
                 {"ABCDEFGHI", true},
                 {"AB.CDEF", true},
                 {"ABCDEFGH.DAT", false},
                 {"<VELK>ABCDEF", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        char name[12];
        std::memset(name, ' ', sizeof name);
        char description[40];
        std::memset(description, ' ', sizeof description);
        const int16_t h =
            DIS_DATNAM(int16_t{0x003}, velk::to_addr(name), velk::to_addr(description), velk::addr32_t{0}, int16_t{1});
        ASSERT_GT(h, 0);
        bind(mask_, h, 1, 2);
        seen().clear();
        script(std::string(c.typed) + "\n<Tab>\nNeu\n<Alt+Enter>\n<Enter>\n<Esc>\n<Esc>");
        const int16_t answer = run(mask_);
        EXPECT_EQ(shown(std::string("Der Dateiname ") + c.typed + " ist unzul"), c.refused);
        if (!c.refused) {
            EXPECT_EQ(answer, velk::mask::kChanged);
            EXPECT_EQ(velk::field_string(name, 12), c.typed);
        } else {
            EXPECT_NE(answer, velk::mask::kChanged);
        }
        POZ_LOE(h);
    }
}

TEST_F(FileFields, EmptyNameWithChoiceMeansNoFile) {
    char name[12];
    std::memset(name, ' ', sizeof name);
    int16_t choice = 0;
    const int16_t h = DIS_DATNAM2(int16_t{0x080}, velk::to_addr(name), velk::addr32_t{0}, velk::addr32_t{0},
                                  velk::to_addr(&choice), int16_t{1});
    ASSERT_GT(h, 0);
    bind(mask_, h, 1, 2);
    script("<Alt+Enter>");
    seen().clear();
    EXPECT_NE(run(mask_), velk::mask::kCancelled);
    EXPECT_EQ(choice, -1);
    EXPECT_FALSE(shown("unzul"));
    POZ_LOE(h);

    // Without the choice and without 0x004 an empty name is refused.
    const int16_t plain = DIS_DATNAM(int16_t{0}, velk::to_addr(name), velk::addr32_t{0}, velk::addr32_t{0}, int16_t{1});
    ASSERT_GT(plain, 0);
    bind(mask_, plain, 1);
    seen().clear();
    script("<Alt+Enter>\n<Enter>\n<Esc>");
    run(mask_);
    EXPECT_TRUE(shown("ist unzul"));
    POZ_LOE(plain);
}

TEST_F(FileFields, ExistingFileAsksWithItsStoredDescription) {
    file("OLD.DAT", "Alte Daten");
    char name[12];
    std::memset(name, ' ', sizeof name);
    int16_t choice = 0;
    const int16_t h =
        DIS_DATNAM(int16_t{0x001}, velk::to_addr(name), velk::addr32_t{0}, velk::to_addr(&choice), int16_t{1});
    ASSERT_GT(h, 0);
    bind(mask_, h, 1);
    // "nein" keeps the cursor in the field; then "ja" overwrites.
    seen().clear();
    script("OLD.DAT\n<Alt+Enter>\nn\n<Alt+Enter>\nj\n<Esc>\n<Esc>");
    EXPECT_EQ(run(mask_), velk::mask::kChanged);
    EXPECT_TRUE(shown("\"Alte Daten"));
    EXPECT_EQ(choice, 1);
    POZ_LOE(h);
}

// A file whose stored description cannot be read is not taken to be
// overwritten, and its description is not fetched as blank: the user is
// told and the name stays; the caller's description stays as it was.
TEST_F(FileFields, AnExistingFileWhoseDescriptionCannotBeReadIsNotTaken) {
    file("OLD.DAT", "Alte Daten");
    struct Case {
        int16_t flags;
        const char* keys;  // the notice, then the mask left
    } cases[] = {
        {0x001 | 0x002, "OLD.DAT\n<Alt+Enter>\n<Enter>\n<Esc>\n<Esc>"},  // asked to overwrite
        {0x002 | 0x040, "OLD.DAT\n<Tab>\n<Enter>\n<Esc>\n<Esc>"},        // its description fetched
    };
    for (const Case& c : cases) {
        char name[12];
        std::memset(name, ' ', sizeof name);
        char description[40];
        std::memset(description, ' ', sizeof description);
        std::memcpy(description, "Eigene", 6);
        int16_t choice = 0;
        const int16_t h =
            DIS_DATNAM(c.flags, velk::to_addr(name), velk::to_addr(description), velk::to_addr(&choice), int16_t{1});
        ASSERT_GT(h, 0);
        bind(mask_, h, 1, 2);
        seen().clear();
        script(c.keys);
        plat::io_fail_arm(1, plat::IoFault::kRead, "DATINFO7.DIS");
        EXPECT_EQ(run(mask_), velk::mask::kCancelled) << c.flags;
        plat::io_fail_disarm();
        EXPECT_TRUE(shown("Die Beschreibung von OLD.DAT kann nicht gelesen werden!")) << c.flags;
        EXPECT_FALSE(shown("ist schon vorhanden")) << c.flags;
        EXPECT_EQ(choice, 0) << c.flags;
        EXPECT_EQ(std::string(description, 6), "Eigene") << c.flags;
        char d[40];
        ASSERT_EQ(INFOTRD(int16_t{0}, "OLD.DAT", 7, d, 40), 0);
        EXPECT_EQ(std::string(d, 10), "Alte Daten");
        POZ_LOE(h);
    }
}

// An answer holds for the file it was given for: another existing file is
// asked about again, never overwritten unasked.
TEST_F(FileFields, AnotherExistingFileIsAskedAboutAgain) {
    file("OLD.DAT", "Alte Daten");
    file("OTHER.DAT", "Andere Daten");
    char name[12];
    std::memset(name, ' ', sizeof name);
    int16_t choice = 0;
    const int16_t h =
        DIS_DATNAM(int16_t{0x001}, velk::to_addr(name), velk::addr32_t{0}, velk::to_addr(&choice), int16_t{1});
    ASSERT_GT(h, 0);
    bind(mask_, h, 1);
    script("OLD.DAT\n<Alt+Enter>\nj");
    EXPECT_EQ(run(mask_), velk::mask::kChanged);
    EXPECT_EQ(choice, 1);
    // The same file again: already answered.
    seen().clear();
    script("<Alt+Enter>");
    run(mask_);
    EXPECT_FALSE(shown("\"Alte Daten"));
    // Another existing file: asked, and "nein" keeps it from being taken.
    std::memset(name, ' ', sizeof name);
    std::memcpy(name, "OTHER.DAT", 9);
    seen().clear();
    script("<Alt+Enter>\nn\n<Esc>\n<Esc>");
    run(mask_);
    EXPECT_TRUE(shown("\"Andere Daten"));
    POZ_LOE(h);
}

TEST_F(FileFields, ThreeWayQuestionOverwritesOrAppends) {
    file("OLD.DAT", "Alte Daten");
    struct Case {
        const char* keys;
        int16_t choice;
    } cases[] = {
        {"<Enter>", 1},         // the marked key: overwrite
        {"<Tab>\n<Enter>", 2},  // append
    };
    for (const Case& c : cases) {
        char name[12];
        std::memset(name, ' ', sizeof name);
        int16_t choice = 0;
        const int16_t h =
            DIS_DATNAM(int16_t{0x001}, velk::to_addr(name), velk::addr32_t{0}, velk::to_addr(&choice), int16_t{1});
        ASSERT_GT(h, 0);
        ASSERT_EQ(DIS_DATNKEY(int16_t{1}, h, int16_t{0}), 0);
        bind(mask_, h, 1);
        seen().clear();
        script(std::string("OLD.DAT\n<Alt+Enter>\n") + c.keys);
        EXPECT_EQ(run(mask_), velk::mask::kChanged) << c.keys;
        EXPECT_EQ(choice, c.choice) << c.keys;
        EXPECT_TRUE(shown("Anh\x84ngen")) << c.keys;
        EXPECT_TRUE(shown("\"Alte Daten")) << c.keys;
        POZ_LOE(h);
    }
    // Cancel keeps the cursor in the field.
    char name[12];
    std::memset(name, ' ', sizeof name);
    int16_t choice = 0;
    const int16_t h =
        DIS_DATNAM(int16_t{0x001}, velk::to_addr(name), velk::addr32_t{0}, velk::to_addr(&choice), int16_t{1});
    ASSERT_GT(h, 0);
    DIS_DATNKEY(int16_t{1}, h, int16_t{0});
    bind(mask_, h, 1);
    script("OLD.DAT\n<Alt+Enter>\n<Esc>\n<Esc>\n<Esc>");
    EXPECT_EQ(run(mask_), velk::mask::kCancelled);
    EXPECT_EQ(choice, 0);
    POZ_LOE(h);
}

TEST_F(FileFields, ListKeyTakesTheNameFromTheOverview) {
    file("BETA.DAT", "zweite");
    file("ALPHA.DAT", "erste");
    char name[12];
    std::memset(name, ' ', sizeof name);
    char description[40];
    std::memset(description, ' ', sizeof description);
    const int16_t h =
        DIS_DATNAM(int16_t{0x002}, velk::to_addr(name), velk::to_addr(description), velk::addr32_t{0}, int16_t{1});
    ASSERT_GT(h, 0);
    bind(mask_, h, 1, 2);
    // The two Esc are the way out of a step where the overview could not
    // be made: F2 does nothing, Enter and Alt+Enter find the name empty.
    script("<F2>\n<Enter>\n<Alt+Enter>\n<Esc>\n<Esc>");
    EXPECT_EQ(run(mask_), velk::mask::kChanged);
    EXPECT_EQ(std::string(name, 12), "ALPHA.DAT   ");
    EXPECT_EQ(std::string(description, 6), "erste ");
    POZ_LOE(h);
}

TEST_F(FileFields, NameSwitchAcceptsOnlyItsValues) {
    char name[12];
    std::memset(name, ' ', sizeof name);
    const int16_t h = DIS_DATNAM(int16_t{0}, velk::to_addr(name), velk::addr32_t{0}, velk::addr32_t{0}, int16_t{1});
    ASSERT_GT(h, 0);
    EXPECT_EQ(DIS_DATNKEY(int16_t{1}, h, int16_t{1}), -5);
    EXPECT_EQ(DIS_DATNKEY(int16_t{1}, h, int16_t{0x400}), 0);
    EXPECT_EQ(DIS_DATNKEY(int16_t{2}, h, int16_t{0}), -1);
    EXPECT_EQ(DIS_DATNEXT(int16_t{1}, h, "A.TXT", 5), -1);
    EXPECT_EQ(DIS_DATNEXT(int16_t{0}, h, "NEU.TXT", 7), 0);
    EXPECT_EQ(std::string(name, 12), "NEU.TXT     ");
    POZ_LOE(h);
}

TEST_F(FileFields, DataFileNumberFollowsTheAlignment) {
    file("STA00103.VLK", "Stationen drei");
    int16_t alignment = 1, number = 3;
    char description[40];
    std::memset(description, ' ', sizeof description);
    const int16_t axis = EDT_INT(int16_t{0}, int16_t{3}, int16_t{7}, velk::to_addr(&alignment), int16_t{2}, int16_t{1});
    ASSERT_GT(axis, 0);
    const int16_t h = MAF_VLK(int16_t{0x02 | 0x04}, "STA", 3, velk::to_addr(&number), velk::to_addr(&alignment),
                              velk::to_addr(description), int16_t{2});
    ASSERT_GT(h, 0);
    EXPECT_EQ(std::string(description, 14), "Stationen drei");  // fetched at creation
    bind(mask_, axis, 1);
    bind(mask_, h, 2, 2);
    // Alignment 1 -> 2: the file number and the description go.
    script("2\n<Tab>\n<Alt+Enter>");
    EXPECT_EQ(run(mask_), velk::mask::kChanged);
    EXPECT_EQ(alignment, 2);
    EXPECT_EQ(number, 0);
    EXPECT_EQ(std::string(description, 40), std::string(40, ' '));
    POZ_LOE(h);
    POZ_LOE(axis);
}

TEST_F(FileFields, DataFileNumberIsChecked) {
    file("STA00103.VLK");
    struct Case {
        int16_t flags, alignment;
        const char* typed;
        const char* message;  // nullptr: accepted
    } cases[] = {
        {0, 1, "3", nullptr},
        {0, 1, "4", "Die Datei STA00104.VLK ist nicht vorhanden!"},
        {0, 1, "0", "Die Dateinummer 0 ist unzul"},
        {0x04, 1, "0", nullptr},  // no file
        {0x01 | 0x08, 1, "3", "Es kann hier nur eine neue Datei angelegt werden."},
        {0, 1000, "3", "Die Achsnummer 1000 ist unzul"},
    };
    for (const Case& c : cases) {
        int16_t alignment = c.alignment, number = 0;
        const int16_t h = MAF_VLK(c.flags, "STA", 3, velk::to_addr(&number), velk::to_addr(&alignment),
                                  velk::addr32_t{0}, int16_t{1});
        ASSERT_GT(h, 0);
        bind(mask_, h, 1);
        seen().clear();
        script(std::string(c.typed) + "\n<Alt+Enter>\n<Enter>\n<Esc>");
        const int16_t result = run(mask_);
        if (c.message == nullptr) {
            EXPECT_EQ(result, velk::mask::kChanged) << c.typed;
            EXPECT_FALSE(shown("unzul")) << c.typed;
        } else {
            EXPECT_TRUE(shown(c.message)) << c.typed << " " << c.flags;
        }
        bind(mask_, 0, 1);
        POZ_LOE(h);
    }
}

TEST_F(FileFields, ProposedNameAlwaysFitsTheTarget) {
    constexpr int16_t kTemplate = 20620;
    texts({{kMask, mask_text(5, 60, {{1, 14, 12}, {2, 14, 12}, {3, 14, 40}}, {" Datei", " ", " ", " ", " "})},
           {kTemplate, "Lageplan #"}});
    struct Case {
        const char* typed;
        const char* name;
    } cases[] = {
        {"LAGE", "LAGE.PLT    "},
        {"ABCDEFGHIJKLM", "ABCDEFGH.PLT"},  // no point: the first 8 characters
        {"ABCDEFGHIJ.K", "ABCDEFGH.PLT"},   // a long part before the point is cut
    };
    for (const Case& c : cases) {
        const int16_t mask = mask_new(0, kMask, 0, 0);
        ASSERT_GT(mask, 0);
        char source[13];
        std::memset(source, ' ', sizeof source);
        struct {
            char name[13];
            char guard[8];
        } target;
        std::memset(target.name, ' ', sizeof target.name);
        std::memset(target.guard, 'G', sizeof target.guard);
        char description[40];
        std::memset(description, ' ', sizeof description);
        char default_name[13] = "NEU.PLT     ";
        const int16_t typed =
            EDT_TEXT(int16_t{0}, int16_t{12}, int16_t{0}, int16_t{7}, velk::to_addr(source), int16_t{13}, int16_t{1});
        const int16_t field = DIS_DATNAM2(int16_t{0x001 | 0x002}, velk::to_addr(target.name), velk::addr32_t{0},
                                          velk::to_addr(description), velk::addr32_t{0}, int16_t{2});
        ASSERT_GT(field, 0);
        const int16_t proposal =
            DIS_BEZNAM2(int16_t{0}, velk::to_addr(source), int16_t{1}, velk::to_addr(target.name),
                        velk::to_addr(default_name), int16_t{2}, velk::to_addr(description), kTemplate, field);
        ASSERT_GT(proposal, 0);
        bind(mask, typed, 1);
        bind(mask, proposal, 2, 2);
        script(std::string(c.typed) + "\n<Tab>\n<Alt+Enter>");
        EXPECT_EQ(run(mask), velk::mask::kChanged) << c.typed;
        EXPECT_EQ(std::string(target.name, 12), c.name) << c.typed;
        EXPECT_EQ(std::string(target.guard, 8), "GGGGGGGG") << c.typed;
        EXPECT_EQ(std::string(description, 11 + std::strlen(c.typed)), std::string("Lageplan ") + c.typed + "  ")
            << c.typed;
        MSK_LOE(mask);
        POZ_LOE(proposal);  // deletes the wrapped field too
        POZ_LOE(typed);
    }
}

// ---- the file menu ----

class FileMenu : public FileFields {
  protected:
    void SetUp() override {
        FileFields::SetUp();
        ASSERT_EQ(_BLKINI(int16_t{0}), 0);
    }
    void TearDown() override {
        FileFields::TearDown();
        block::vmb_reset();
        block::blocks_reset();
    }
    static int16_t menu(int16_t request, int16_t& number, int16_t& sub) {
        const std::string blank(40, ' ');
        int16_t result = -9;
        VLKMEN(request, "GRA", 3, blank.data(), 40, blank.data(), 40, number, sub, result);
        return result;
    }
    // The rows of the list window that was seen first.
    static std::vector<std::string> list_rows() {
        for (const Seen& s : seen())
            for (const std::string& r : s.rows)
                if (r.find("GRA") != std::string::npos || r.find("+") != std::string::npos) return s.rows;
        return {};
    }
};

TEST_F(FileMenu, NumberedFilesOfOneAlignment) {
    file("GRA00103.VLK", "drei");
    file("GRA00107.VLK", "sieben");
    file("GRA00201.VLK", "andere Achse");
    int16_t number = 1, sub = 0;
    seen().clear();
    script("<Down>\n<Enter>");
    EXPECT_EQ(menu(int16_t{256 | 4096}, number, sub), 1);
    EXPECT_EQ(sub, 7);
    EXPECT_EQ(number, 1);
    EXPECT_TRUE(shown("GRA00103 VLK"));
    EXPECT_TRUE(shown("Datei GRA00107.VLK  erstellt am"));
    EXPECT_FALSE(shown("andere Achse"));
    // Every listed file has a record now.
    char d[40];
    EXPECT_EQ(INFOTRD(int16_t{0}, "GRA00107.VLK", 12, d, 40), 0);

    script("<Esc>");
    EXPECT_EQ(menu(int16_t{256 | 4096}, number, sub), 0);
}

// Escape hands back result, number and sub-number 0 from the first list;
// the numbered list alone gives back its sub-number only, so the alignment
// a caller holds stays.
TEST_F(FileMenu, EscapeHandsBackNothingChosen) {
    file("GRA00103.VLK", "drei");
    file("GRA00201.VLK", "andere Achse");
    struct Case {
        int16_t request;
        int16_t number_after;
    } cases[] = {{int16_t{4096}, 0}, {int16_t{256 | 4096}, 1}};
    for (const Case& c : cases) {
        int16_t number = 1, sub = 3;
        seen().clear();
        script("<Esc>");
        EXPECT_EQ(menu(c.request, number, sub), 0) << c.request;
        EXPECT_FALSE(list_rows().empty()) << c.request;
        EXPECT_EQ(number, c.number_after) << c.request;
        EXPECT_EQ(sub, 0) << c.request;
    }
}

// Names equal but for case make one row; the list opens and no file goes.
TEST_F(FileMenu, NamesEqualButForCaseMakeOneRow) {
    file("gra00103.vlk");
    file("GRA00103.VLK", "drei");
    file("GRA00107.VLK", "sieben");
    int16_t number = 1, sub = 0;
    seen().clear();
    script("<Down>\n<Enter>");
    EXPECT_EQ(menu(int16_t{256 | 4096}, number, sub), 1);
    EXPECT_EQ(sub, 7);
    int rows = 0;
    for (const std::string& r : list_rows()) rows += r.find("GRA00103 VLK") != std::string::npos ? 1 : 0;
    EXPECT_EQ(rows, 1);
    EXPECT_TRUE(std::filesystem::exists("gra00103.vlk") && std::filesystem::exists("GRA00103.VLK"));
}

TEST_F(FileMenu, EmptyNumberedListOffersANewEntry) {
    int16_t number = 4, sub = 0;
    // No file of alignment 4: the new-entry mask comes at once.
    script("12\n<Tab>\nNeue Gradiente\n<Alt+Enter>");
    EXPECT_EQ(menu(int16_t{256}, number, sub), 2);
    EXPECT_EQ(sub, 12);
    char d[40];
    ASSERT_EQ(INFOTRD(int16_t{0}, "GRA00412.VLK", 12, d, 40), 0);
    EXPECT_EQ(std::string(d, 14), "Neue Gradiente");
    // Without new entries: text 434 and nothing chosen.
    seen().clear();
    script("<Enter>");
    EXPECT_EQ(menu(int16_t{256 | 4096}, number, sub), 0);
    EXPECT_TRUE(shown("Kein passender Eintrag vorhanden!"));
}

// The list table and the new-entry mask of the file menu, called through
// the library's export table as other libraries call them.
TEST_F(FileMenu, ListTableAndNewEntryMaskThroughTheExport) {
    using MenLst = int16_t (*)(const int16_t&, const char*, int32_t, const char*, int32_t, const int16_t&, int16_t&);
    using NeuMsk = int16_t (*)(const int16_t&, const int16_t&, const int16_t&, const char*, int32_t, const char*,
                               int32_t, const int16_t&, int16_t&);
    plat::LibHandle lib = plat::lib_find_loaded("_DINDEX.DLL");
    ASSERT_NE(lib, nullptr);
    const auto menlst = reinterpret_cast<MenLst>(plat::lib_routine(lib, "DIS_MENLST"));
    const auto neumsk = reinterpret_cast<NeuMsk>(plat::lib_routine(lib, "DIS_NEUMSK"));
    ASSERT_NE(menlst, nullptr);
    ASSERT_NE(neumsk, nullptr);
    const int16_t numbered = 1, new_allowed = 256, rows = 7;
    const std::string title = "Gradienten";
    file("GRA00103.VLK", "drei");
    file("GRA00107.VLK", "sieben");
    int16_t sub = -1;
    const int16_t table = menlst(numbered, "GRA", 3, title.data(), 10, int16_t{1}, sub);
    ASSERT_GT(table, 0);
    EXPECT_EQ(STB_INFO(table, rows), 2);
    EXPECT_EQ(sub, -1);

    // An empty numbered list: the new-entry mask at once, or text 434.
    script("12\n<Tab>\nNeue Gradiente\n<Alt+Enter>");
    EXPECT_EQ(menlst(static_cast<int16_t>(numbered | new_allowed), "GRA", 3, title.data(), 10, int16_t{4}, sub), -2);
    EXPECT_EQ(sub, 12);
    char d[40];
    ASSERT_EQ(INFOTRD(int16_t{0}, "GRA00412.VLK", 12, d, 40), 0);
    EXPECT_EQ(std::string(d, 14), "Neue Gradiente");
    seen().clear();
    script("<Enter>");
    EXPECT_EQ(menlst(numbered, "GRA", 3, title.data(), 10, int16_t{5}, sub), 0);
    EXPECT_TRUE(shown("Kein passender Eintrag vorhanden!"));

    // The mask alone.
    sub = 0;
    script("5\n<Tab>\nFuenf\n<Alt+Enter>");
    EXPECT_EQ(neumsk(int16_t{3000}, int16_t{3000}, table, title.data(), 10, "GRA", 3, int16_t{1}, sub), 0);
    EXPECT_EQ(sub, 5);
    script("<Esc>");
    sub = 0;
    EXPECT_EQ(neumsk(int16_t{3000}, int16_t{3000}, table, title.data(), 10, "GRA", 3, int16_t{1}, sub), -1);
    EXPECT_EQ(sub, 0);
    STB_ZU(int16_t{0}, table);
}

TEST_F(FileMenu, KindListHasOneRowPerAlignmentAndSkipsTheProtocol) {
    file("GRA00101.VLK");
    file("GRA00102.VLK");  // same alignment: one row
    file("GRA00000.VLK");  // alignment 0: not listed
    file("GRA00301.VLK");
    rt::close(rt::kProtocolUnit);
    ASSERT_EQ(rt::open(rt::kProtocolUnit, "GRA00501.VLK"), 0);  // the protocol: never listed
    int16_t number = 0, sub = 0;
    seen().clear();
    script("<Down>\n<Enter>");
    EXPECT_EQ(menu(int16_t{3}, number, sub), 1);  // no second stage
    EXPECT_EQ(number, 3);
    std::vector<std::string> rows = list_rows();
    int listed = 0;
    for (const std::string& r : rows) listed += r.find("+") != std::string::npos ? 1 : 0;
    EXPECT_EQ(listed, 2);
    EXPECT_FALSE(shown("   5 "));
    rt::close(rt::kProtocolUnit);
}

// The list shows the created date and time after the description, and F1
// shows the lists' help page: the alignment list at its own chapter; the
// caller's help is back afterwards.
TEST_F(FileMenu, ListsShowTheDatesAndTheirHelp) {
    file("GRA00103.VLK", "drei");
    int16_t number = 1, sub = 0;
    seen().clear();
    script("<Enter>");
    EXPECT_EQ(menu(int16_t{256 | 4096}, number, sub), 1);
    const std::vector<std::string> rows = list_rows();
    bool heading = false, dated = false;
    const std::regex date("drei +\xB3\\d\\d\\.\\d\\d\\.\\d\\d\xB3\\d\\d:\\d\\d");
    for (const std::string& r : rows) {
        heading = heading || (r.find("Bezeichnung") != std::string::npos && r.find("Datum") != std::string::npos &&
                              r.find("Uhrzei") != std::string::npos);
        dated = dated || std::regex_search(r, date);
    }
    EXPECT_TRUE(heading) << ::testing::PrintToString(rows);
    EXPECT_TRUE(dated) << ::testing::PrintToString(rows);

    file("GRA00201.VLK", "zwei");
    struct Case {
        int16_t request;
        const char* chapter_line;
    } cases[] = {{int16_t{3}, "Die Liste zeigt die Achsen oder die Dateien einer"},
                 {int16_t{256 | 4096}, "Dateiübersichten"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request);
        // The caller's help id and a help context of its own (pages of
        // the library's other dialogs).
        const int16_t outer = IHILFE(int16_t{463});
        ASSERT_GE(HLF_NEU(int16_t{493}, int16_t{0}), 0);
        seen().clear();
        script("<F1>\n<Esc>\n<Esc>");
        number = 1;  // Escape in the first list gave back 0
        menu(c.request, number, sub);
        EXPECT_TRUE(shown(plat::utf8_to_cp850(c.chapter_line)));
        // F1 in the caller again finds its own help.
        EXPECT_EQ(HLF_INFO(int16_t{1}), 493);
        HLF_ALT();
        EXPECT_EQ(IHILFE(outer), 463);
    }
}

// What the screen is at each wait: the top window's outer corner and the
// cursor.
struct ListWait {
    int16_t windows, top, left, cursor_row, cursor_column;
};
std::vector<ListWait>& list_waits() {
    static std::vector<ListWait> w;
    return w;
}
int32_t list_watcher(const int16_t& message, void*, void*, void*) {
    if (message == screen::kPozMsgSize) return sizeof(screen::PozHeader);
    if (message != screen::kInpMsgStart || screen::window_count() == 0) return 0;
    const WindowRecord& w = *screen::window_at(screen::window_count());
    ListWait now{screen::window_count(), w.top, w.left, 0, 0};
    int16_t relative_row = 0, relative_column = 0;
    ABSCUR(int16_t{0}, now.cursor_row, now.cursor_column, relative_row, relative_column);
    list_waits().push_back(now);
    return 0;
}

// The numbered files of the alignment chosen open below and right of the
// cursor in the alignment list, not over it in the middle of the screen.
TEST_F(FileMenu, SecondListOpensAtTheCursorOfTheFirst) {
    file("GRA00101.VLK", "eins");
    file("GRA00201.VLK", "zwei eins");
    file("GRA00203.VLK", "zwei drei");
    ASSERT_NO_FATAL_FAILURE(screen_test::add_input_object(list_watcher));
    list_waits().clear();
    int16_t number = 0, sub = 0;
    script("<Down>\n<Enter>\n<Enter>");
    EXPECT_EQ(menu(int16_t{0}, number, sub), 1);
    EXPECT_EQ(number, 2);
    EXPECT_EQ(sub, 1);
    ASSERT_EQ(list_waits().size(), 3u);
    const ListWait& first = list_waits()[1];  // on alignment 2
    const ListWait& second = list_waits()[2];
    EXPECT_EQ(second.windows, first.windows + 1);
    EXPECT_EQ(second.top + 1, first.cursor_row + 2);  // its first inner row
}

// At the first wait of the list window the user clicks "neu" in its menu
// bar: a press and a release over the entry, posted to the window.
struct MenuClick {
    int16_t below = 0;  // windows open before the list
    bool done = false;
    int16_t windows_after = -1;  // windows open when the next wait starts
};
MenuClick& menu_click() {
    static MenuClick c;
    return c;
}
int32_t menu_clicker(const int16_t& message, void*, void*, void*) {
    if (message == screen::kPozMsgSize) return sizeof(screen::PozHeader);
    MenuClick& c = menu_click();
    if (message != screen::kInpMsgStart || screen::window_count() <= c.below) return 0;
    if (c.done) {
        if (c.windows_after < 0) c.windows_after = screen::window_count();
        return 0;
    }
    const WindowRecord& w = *screen::window_at(screen::window_count());
    const size_t at = screen::window_row(w.number, 0).find("neu");
    if (at == std::string::npos) return 0;
    c.done = true;
    for (auto kind : {plat::InputEvent::Kind::kButtonDown, plat::InputEvent::Kind::kButtonUp}) {
        plat::InputEvent ev;
        ev.kind = kind;
        ev.button = 1;
        ev.x = (w.left + 1 + static_cast<int>(at) + 1) * 8 + 4;
        ev.y = (w.top + 1) * 16 + 8;
        plat::display_post_event(ev);
    }
    return 0;
}

// A click on "neu" in a list that has rows: the new entry is made, the
// list window ends and the caller gets the new number, in the alignment
// list (whose numbered files would follow an Enter) and in a numbered list.
TEST_F(FileMenu, AClickOnNewInAListWithRowsTakesTheNewEntry) {
    file("GRA00101.VLK", "eins");
    file("GRA00103.VLK", "drei");
    file("GRA00201.VLK", "zwei eins");
    ASSERT_NO_FATAL_FAILURE(screen_test::add_input_object(menu_clicker));
    struct Case {
        int16_t request;
        const char* typed;
        int16_t number, sub;
        const char* row;
        const char* file;
    } cases[] = {{int16_t{0}, "7", 7, 0, "+   2", nullptr}, {int16_t{256}, "5", 1, 5, "GRA00103 VLK", "GRA00105.VLK"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request);
        menu_click() = MenuClick{};
        menu_click().below = screen::window_count();
        const std::string base_before = row(3);
        int16_t number = 1, sub = 0;
        seen().clear();
        script(std::string(c.typed) + "\n<Tab>\nNeuer Eintrag\n<Alt+Enter>");
        EXPECT_EQ(menu(c.request, number, sub), 2);
        EXPECT_TRUE(menu_click().done);
        EXPECT_EQ(number, c.number);
        EXPECT_EQ(sub, c.sub);
        EXPECT_TRUE(shown(c.row)) << "the list had rows";
        EXPECT_EQ(menu_click().windows_after, menu_click().below + 2) << "the new-entry mask over the list";
        EXPECT_EQ(screen::window_count(), menu_click().below);
        EXPECT_EQ(row(3), base_before);
        if (c.file != nullptr) {
            char d[40];
            ASSERT_EQ(INFOTRD(int16_t{0}, c.file, 12, d, 40), 0);
            EXPECT_EQ(std::string(d, 14), "Neuer Eintrag ");
        }
    }
}

TEST_F(FileMenu, NewEntryRefusesAListedNumberWhenItIsLeft) {
    file("GRA00103.VLK", "drei");
    INFOTWR(int16_t{0}, "GRA00105.VLK", 12, "schon beschrieben", 17);
    int16_t number = 1, sub = 0;
    seen().clear();
    // 3 is listed: the message, and the cursor stays; 5 shows its stored
    // description, which is then changed.
    script("<Alt+N>\n3\n<Tab>\n<Enter>\n<Ctrl+Y>\n5\n<Tab>\n<Ctrl+Y>\nfuenf\n<Alt+Enter>");
    EXPECT_EQ(menu(int16_t{256}, number, sub), 2);
    EXPECT_EQ(sub, 5);
    EXPECT_TRUE(shown("Datei GRA00103.VLK existiert schon!"));
    EXPECT_TRUE(shown("schon beschrieben"));
    char d[40];
    ASSERT_EQ(INFOTRD(int16_t{0}, "GRA00105.VLK", 12, d, 40), 0);
    EXPECT_EQ(std::string(d, 6), "fuenf ");
}

TEST_F(FileMenu, InfoEditChangesTheRecordOfTheRow) {
    file("GRA00103.VLK", "drei");
    int16_t number = 1, sub = 0;
    seen().clear();
    script("<Alt+B>\ne\n<Ctrl+Y>\nGradiente drei\n<Alt+Enter>\n<Esc>");
    EXPECT_EQ(menu(int16_t{256 | 4096}, number, sub), 0);
    EXPECT_TRUE(shown("Dateiinformationen"));
    char d[40];
    ASSERT_EQ(INFOTRD(int16_t{0}, "GRA00103.VLK", 12, d, 40), 0);
    EXPECT_EQ(std::string(d, 15), "Gradiente drei ");
}

// Info-Edit left with Esc stores nothing of what was typed.
TEST_F(FileMenu, InfoEditLeftWithEscapeKeepsTheRecord) {
    file("GRA00103.VLK", "drei");
    int16_t number = 1, sub = 0;
    seen().clear();
    script("<Alt+B>\ne\n<Ctrl+Y>\nGradiente drei\n<Esc>\n<Esc>");
    EXPECT_EQ(menu(int16_t{256 | 4096}, number, sub), 0);
    EXPECT_TRUE(shown("Dateiinformationen"));
    char d[40];
    ASSERT_EQ(INFOTRD(int16_t{0}, "GRA00103.VLK", 12, d, 40), 0);
    EXPECT_EQ(std::string(d, 5), "drei ");
}

// The numbered list of alignment 0 (names with 000) takes a new file of
// it: the description goes to that file, not to the alignment of the
// number typed, and a listed number names its file.
TEST_F(FileMenu, NewEntryInTheNumberedListOfAlignmentZeroDescribesItsFile) {
    file("GRA00003.VLK", "drei");
    ASSERT_EQ(INFOTWR(int16_t{5}, " ", 0, "Hauptachse", 10), 0);
    int16_t number = 0, sub = 0;
    seen().clear();
    script("<Alt+N>\n3\n<Tab>\n<Enter>\n<Ctrl+Y>\n5\n<Tab>\n<Ctrl+Y>\nneu\n<Alt+Enter>");
    EXPECT_EQ(menu(int16_t{256}, number, sub), 2);
    EXPECT_EQ(number, 0);
    EXPECT_EQ(sub, 5);
    EXPECT_TRUE(shown("Datei GRA00003.VLK existiert schon!"));
    char d[40];
    ASSERT_EQ(INFOTRD(int16_t{5}, " ", 0, d, 40), 0);
    EXPECT_EQ(std::string(d, 11), "Hauptachse ");
    ASSERT_EQ(INFOTRD(int16_t{0}, "GRA00005.VLK", 12, d, 40), 0);
    EXPECT_EQ(std::string(d, 4), "neu ");
}

// A listed alignment number: text 433 with the number in three places.
TEST_F(FileMenu, NewEntryRefusesAListedAlignmentWithItsNumberInThreePlaces) {
    file("GRA00201.VLK", "zwei");
    int16_t number = 1, sub = 0;
    seen().clear();
    script("<Alt+N>\n2\n<Tab>\n<Enter>\n<Ctrl+Y>\n7\n<Tab>\n<Ctrl+Y>\nsieben\n<Alt+Enter>");
    EXPECT_EQ(menu(int16_t{0}, number, sub), 2);
    EXPECT_EQ(number, 7);
    EXPECT_TRUE(shown("Achse   2 existiert schon!"));
}

// An edit the index cannot store is said so.
TEST_F(FileMenu, InfoEditTheIndexCannotStoreIsSaidSo) {
    file("GRA00103.VLK", "drei");
    int16_t number = 1, sub = 0;
    seen().clear();
    script("<Alt+B>\ne\n<Ctrl+Y>\nGradiente drei\n<Alt+Enter>\n<Enter>\n<Esc>");
    plat::io_fail_arm(1, plat::IoFault::kFail, "*DATINFO7.DIS");
    EXPECT_EQ(menu(int16_t{256 | 4096}, number, sub), 0);
    EXPECT_TRUE(plat::io_fail_fired());
    plat::io_fail_disarm();
    EXPECT_TRUE(shown("Die Beschreibung von GRA00103.VLK kann nicht gespeichert werden!"));
    char d[40];
    ASSERT_EQ(INFOTRD(int16_t{0}, "GRA00103.VLK", 12, d, 40), 0);
    EXPECT_EQ(std::string(d, 5), "drei ");
}

TEST_F(FileMenu, AllAlignmentsSwitchesAndShowsTheInformationLine) {
    file("GRA00101.VLK", "eins");
    dindex::set_alignment_lister([](int16_t* numbers, int16_t capacity, int16_t& count) {
        count = 0;
        if (capacity > 0) numbers[count++] = 5;
    });
    int16_t number = 0, sub = 0;
    // The list of .VLK files has alignment 1 only; all alignments add 5.
    seen().clear();
    script("<Alt+C>\n<Down>\n<Enter>");
    EXPECT_EQ(menu(int16_t{3}, number, sub), 1);
    EXPECT_EQ(number, 5);
    EXPECT_TRUE(shown("alle Achsen"));
    EXPECT_TRUE(shown("virtuelle Achse   5")) << "the information line follows the row";
    // Twice: the list the window was opened with.
    script("<Alt+C>\n<Alt+C>\n<Down>\n<Enter>");
    EXPECT_EQ(menu(int16_t{3}, number, sub), 1);
    EXPECT_EQ(number, 1);
    // Without new entries neither entry is offered.
    seen().clear();
    script("<Enter>");
    EXPECT_EQ(menu(int16_t{3 | 2048}, number, sub), 1);
    EXPECT_FALSE(shown("alle Achsen"));
}

}  // namespace
}  // namespace mask_test
