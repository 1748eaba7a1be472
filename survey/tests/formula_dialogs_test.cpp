// The formula dialogs driven by key scripts: the selection field of a
// mask, the category choice, the formula table editor with its tested
// formula field, and the management entry of one category.
#include "survey/formula_dialogs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "keys_fixture.h"
#include "block/blocks.h"
#include "block/mdb.h"
#include "block/vmb.h"
#include "filesys/hooks.h"
#include "platform/files.h"
#include "platform/memory.h"
#include "runtime/text.h"
#include "screen/window.h"
#include "store_fixture.h"
#include "velk/help.h"
#include "velk/menus.h"
#include "velk/msgbox.h"
#include "survey/categories.h"
#include "survey/formulas.h"

namespace {

namespace fs = std::filesystem;

struct Stored {
    int16_t category;
    int32_t number;
    std::string name, text;
};

std::string padded(const std::string& s, size_t n) {
    std::string f = s;
    f.resize(n, ' ');
    return f;
}

class FormulaDialogs : public survey_test::KeysTest {
  protected:
    void SetUp() override {
        MaskTest::SetUp();
        velk::help::reset();
        velk::msgbox::reset();
        velk::menus::reset();
        block::vmb_reset();
        block::blocks_reset();
        block::mdb_reset();
        ASSERT_EQ(_BLKINI(int16_t{0}), 0);
        survey::formulas_reset();
        fs::create_directories(fs::path(dir_) / "PROJ");
        fs::create_directories(fs::path(dir_) / "VELK");
        old_ = fs::current_path();
        fs::current_path(fs::path(dir_) / "PROJ");
    }
    void TearDown() override {
        FML_END();
        fs::current_path(old_);
        block::mdb_reset();
        block::vmb_reset();
        block::blocks_reset();
        MaskTest::TearDown();
    }
    static bool saw(const std::string& text) {
        for (const auto& s : mask_test::seen())
            for (const std::string& r : s.rows)
                if (r.find(text) != std::string::npos) return true;
        return false;
    }
    static std::vector<Stored> stored(const std::string& name) {
        std::vector<Stored> out;
        for (const survey_test::Record& rec : survey_test::records_of(name)) {
            const uint8_t* r = rec.bytes;
            out.push_back({velk::get_i16(r), velk::get_i32(r + 2),
                           velk::trimmed_blanks(std::string(reinterpret_cast<const char*>(r + 8), 40)),
                           velk::trimmed_blanks(std::string(reinterpret_cast<const char*>(r + 48), 100))});
        }
        return out;
    }
    // The formula a selection field of the category holds after the keys.
    std::string chosen(int16_t category, const std::string& keys) {
        texts({{kMask, mask_test::mask_text(3, 60, {{1, 10, 40}, {2, 20, 1}, {2, 40, 1}}, {"", " Formel:", ""})}});
        const int16_t mask = mask_new(23, kMask, 0, 0);
        std::string formula = padded("", 100);
        int16_t width = 40;
        const int16_t h = MAF_FML_T(int16_t{0}, category, width, formula.data(), 100, int16_t{1});
        if (mask <= 0 || h <= 0) return "no field";
        bind(mask, h, 1);
        script(keys);
        run(mask);
        MSK_LOE(mask);
        return velk::trimmed_blanks(formula);
    }
    // Adds a formula to the file of the folder (PROJ or VELK), made with the
    // defaults first when it is missing.
    static void add(const char* folder, int16_t category, int32_t number, const char* name, const char* text) {
        const fs::path back = fs::current_path();
        fs::current_path(fs::path("..") / folder);
        int32_t highest = 0;
        int16_t h = FMLDAT_AUF(int16_t{1}, highest);
        if (h <= 0) h = FMLDAT_NEU(int16_t{0});
        ASSERT_GT(h, 0);
        uint8_t r[512] = {};
        velk::put_le16(r, static_cast<uint16_t>(category));
        velk::put_le32(r + 2, static_cast<uint32_t>(number));
        std::memcpy(r + 8, padded(name, 40).data(), 40);
        std::memcpy(r + 48, padded(text, 100).data(), 100);
        EXPECT_EQ(FMLDAT_SHR(int16_t{1}, h, r), 0);
        FMLDAT_ZU(h);
        fs::current_path(back);
    }
    fs::path old_;
};

TEST_F(FormulaDialogs, SelectionFieldTakesFormulasFromTheListOnly) {
    ASSERT_EQ(FML_INI(), 0);
    texts({{kMask, mask_test::mask_text(3, 60, {{1, 10, 40}, {2, 20, 1}, {2, 40, 1}}, {"", " Formel:", ""})}});
    const int16_t mask = mask_new(23, kMask, 0, 0);
    ASSERT_GT(mask, 0);
    std::string formula = padded("0.1", 100);
    int16_t width = 0;
    const int16_t h = MAF_FML_T(int16_t{0}, int16_t{10}, width, formula.data(), 100, int16_t{1});
    ASSERT_GT(h, 0);
    EXPECT_EQ(width, 40);  // a width below 1 becomes 40 for the caller too
    bind(mask, h, 1);
    // Letters are swallowed; Esc in the list keeps the caller's formula.
    script("abc\n<F2>\n<Esc>\n<Alt+Enter>");
    run(mask);
    EXPECT_EQ(velk::trimmed_blanks(formula), "0.1");
    EXPECT_TRUE(saw("Standard"));  // the list of the category was shown
    // Enter in the list takes the formula's text.
    script("<F2>\n<Enter>\n<Alt+Enter>");
    run(mask);
    EXPECT_EQ(velk::trimmed_blanks(formula), "1.0*(0.006*WURZEL(S)+0.02)");
    // Another message reaches the inner field only with the field's own
    // number.
    for (const int16_t n : {int16_t{0}, int16_t{2}}) {
        int16_t none = 0, field = n;
        EXPECT_EQ(POZ_CALL(int16_t{150}, h, &none, &field), 0) << n;
    }
    int16_t none = 0, own = 1;
    EXPECT_NE(POZ_CALL(int16_t{150}, h, &none, &own), 0);
    MSK_LOE(mask);
    std::string short_formula(40, ' ');
    EXPECT_EQ(MAF_FML_T(int16_t{0}, int16_t{10}, width, short_formula.data(), 40, int16_t{1}), -2);
}

// A formula chosen from the list is a change of the mask: left with OK the
// mask answers "changed" (1), so its caller (the area settings) takes the
// formula the mask showed; Esc in the list changes nothing (0).
TEST_F(FormulaDialogs, AChosenFormulaIsAChangeOfTheMask) {
    ASSERT_EQ(FML_INI(), 0);
    struct Case {
        const char* keys;
        int16_t answer;
        const char* formula;
    };
    const Case cases[] = {
        {"<F2>\n<Enter>\n<Alt+Enter>", 1, "1.0*(0.006*WURZEL(S)+0.02)"},
        {"<F2>\n<Esc>\n<Alt+Enter>", 0, "0.1"},
    };
    texts({{kMask, mask_test::mask_text(3, 60, {{1, 10, 40}, {2, 20, 1}, {2, 40, 1}}, {"", " Formel:", ""})}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        const int16_t mask = mask_new(23, kMask, 0, 0);
        ASSERT_GT(mask, 0);
        std::string formula = padded("0.1", 100);
        int16_t width = 40;
        const int16_t h = MAF_FML_T(int16_t{0}, int16_t{10}, width, formula.data(), 100, int16_t{1});
        ASSERT_GT(h, 0);
        bind(mask, h, 1);
        mask_test::seen().clear();
        script(c.keys);
        EXPECT_EQ(run(mask), c.answer);
        MSK_LOE(mask);
        EXPECT_EQ(velk::trimmed_blanks(formula), c.formula);
        // What the mask showed when it was left is what its caller gets.
        ASSERT_FALSE(mask_test::seen().empty());
        const std::string shown = mask_test::seen().back().rows.at(1);
        EXPECT_NE(shown.find(c.formula), std::string::npos) << shown;
    }
}

// In the selection field F1 is swallowed like any other key.
TEST_F(FormulaDialogs, SelectionFieldSwallowsHelp) {
    ASSERT_EQ(FML_INI(), 0);
    const velk::help::Context help(int16_t{7723}, int16_t{0});
    mask_test::seen().clear();
    EXPECT_EQ(chosen(10, "<F1>\n<Alt+Enter>"), "");
    EXPECT_FALSE(saw("Formeln einer Kategorie"));
}

TEST_F(FormulaDialogs, CategoryChoiceStartsOnTheGivenCategory) {
    struct Case {
        int16_t given;
        const char* keys;
        int16_t category, status;
    };
    const Case cases[] = {
        {20, "<Enter>", 20, 0}, {20, "<Down>\n<Enter>", 21, 0}, {0, "<Enter>", 10, 0},
        {99, "<Enter>", 10, 0}, {20, "<Esc>", 20, 1},
    };
    for (const Case& c : cases) {
        script(c.keys);
        int16_t category = c.given, status = -9;
        FML_KAT_WAHL(int16_t{0}, category, status);
        EXPECT_EQ(category, c.category) << c.given << " " << c.keys;
        EXPECT_EQ(status, c.status) << c.given << " " << c.keys;
    }
}

TEST_F(FormulaDialogs, EditorRefusesARejectedFormulaAndWritesTheTableWhenClosed) {
    ASSERT_EQ(FML_INI(), 0);  // makes the project copy
    // A new formula: "1+)" is refused with the interpreter's message and the
    // cursor stays; "1+1" is taken. The next insert dialog is cancelled and
    // the table closed with "schließen".
    script(
        "<Alt+I>\nNeu\n<Tab>\n1+)\n<Alt+Enter>\n<Enter>\n1+1\n<Alt+Enter>\n<Esc>\n"
        "<Alt+T>\ns");
    FML_VERW_KAT(int16_t{10});
    EXPECT_TRUE(
        saw("Unzul\x84ssige schlie\xe1"
            "ende Klammer"));
    std::vector<Stored> in10;
    FML_END();
    for (const Stored& s : stored("FML_DAT.MD7"))
        if (s.category == 10) in10.push_back(s);
    ASSERT_EQ(in10.size(), 2u);
    EXPECT_EQ(in10[1].name, "Neu");
    EXPECT_EQ(in10[1].text, "1+1");
    EXPECT_EQ(in10[1].number, 12);  // the highest number plus one
    int32_t handle = 0;
    EXPECT_EQ(FML_ZUST(int16_t{1}, int16_t{1}, handle), -3);  // closed with the catalogue
}

TEST_F(FormulaDialogs, EditorLeftWithEscWritesNothing) {
    ASSERT_EQ(FML_INI(), 0);
    script("<Alt+I>\nNeu\n<Tab>\n0.5\n<Alt+Enter>\n<Esc>\n<Esc>\nj");
    FML_VERW_KAT(int16_t{10});
    FML_END();
    int in10 = 0;
    for (const Stored& s : stored("FML_DAT.MD7")) in10 += s.category == 10 ? 1 : 0;
    EXPECT_EQ(in10, 1);
    int32_t handle = 0;
    EXPECT_EQ(FML_ZUST(int16_t{1}, int16_t{1}, handle), -3);
}

TEST_F(FormulaDialogs, ManagementShowsTheCentralFileWithoutAskingForACopy) {
    {
        const fs::path back = fs::current_path();
        fs::current_path(fs::path("..") / "VELK");
        int16_t h = FMLDAT_NEU(int16_t{0});
        ASSERT_GT(h, 0);
        FMLDAT_ZU(h);
        fs::current_path(back);
    }
    ASSERT_FALSE(fs::exists("FML_DAT.MD7"));
    script("<Esc>");
    FML_VERW_KAT(int16_t{20});
    EXPECT_TRUE(saw("0.01*(1.0+(150/SS)"));  // the category's formula listed
    EXPECT_FALSE(saw("Lokale Formeldatei anlegen"));
    int32_t handle = 0;
    EXPECT_EQ(FML_ZUST(int16_t{1}, int16_t{1}, handle), 0);  // the catalogue is open again
}

// A project copy that is there but does not open (here a damaged file) is
// the user's: neither the start of the catalogue nor the management makes
// the defaults over it; the management names it instead of asking for a
// new copy.
TEST_F(FormulaDialogs, AProjectCopyThatDoesNotOpenIsNeverReplaced) {
    const std::string damaged(600, 'x');
    std::ofstream("FML_DAT.MD7", std::ios::binary) << damaged;
    auto on_disk = [] {
        std::ifstream in("FML_DAT.MD7", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    EXPECT_EQ(FML_INI(), -1) << "no file opens: no catalogue";
    EXPECT_EQ(on_disk(), damaged);
    // Each entry ends without a catalogue to start again: the formula
    // fields have no lists, and the user is told so.
    const char* no_catalogue = "Die Formelfelder bieten keine Formeln zur Auswahl an.";
    script("<Enter>\n<Enter>");
    int16_t status = -9;
    FML_VERW_LOK(int16_t{0}, status);
    EXPECT_TRUE(saw("Die Formeldatei FML_DAT.MD7 des Projekts kann nicht ge"));
    EXPECT_FALSE(saw("Lokale Formeldatei anlegen"));
    EXPECT_TRUE(saw(no_catalogue));
    EXPECT_EQ(on_disk(), damaged);
    mask_test::seen().clear();
    script("<Enter>\n<Enter>");
    FML_VERW_KAT(int16_t{20});
    EXPECT_TRUE(saw(no_catalogue));
    EXPECT_EQ(on_disk(), damaged);
    int32_t handle = 0;
    EXPECT_EQ(FML_ZUST(int16_t{1}, int16_t{1}, handle), -3) << "no catalogue open";
}

// A formula the editor cannot read (its record damaged on the disk) is
// never deleted by "schliessen": the management names the file as one
// that does not open, and every formula, the damaged one included, stays
// in the file as it was.
TEST_F(FormulaDialogs, AFormulaThatCannotBeReadIsNeverDeletedByTheEditor) {
    ASSERT_EQ(FML_INI(), 0);
    add("PROJ", 10, 20, "Zweite", "0.2");
    add("PROJ", 10, 21, "Dritte", "0.3");
    add("PROJ", 10, 22, "Vierte", "0.4");
    FML_END();
    auto bytes = [] {
        std::ifstream in("FML_DAT.MD7", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    std::string damaged = bytes();
    const size_t at = damaged.find(padded("Dritte", 40));
    ASSERT_NE(at, std::string::npos);
    damaged[at + 20] = 'X';  // inside the name's blanks: the record's check fails
    std::ofstream("FML_DAT.MD7", std::ios::binary | std::ios::trunc) << damaged;
    FML_INI();
    // Any row dialog is left with Esc; "schliessen", then the messages answered.
    script("<Alt+T>\ns\n<Enter>\n<Enter>");
    FML_VERW_KAT(int16_t{10});
    FML_END();
    EXPECT_EQ(bytes(), damaged);
    EXPECT_FALSE(saw("Lokale Formeldatei anlegen"));
}

// A central file that is there but does not open is named as such, not
// reported missing, and is left as it was.
TEST_F(FormulaDialogs, ACentralFileThatDoesNotOpenIsNotMissing) {
    const std::string damaged(600, 'x');
    const fs::path central = fs::path(dir_) / "VELK" / "FML_DAT.MD7";
    std::ofstream(central, std::ios::binary) << damaged;
    script("<Enter>");
    int16_t status = -9;
    FML_VERW_ZNT(int16_t{0}, status);
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(saw("Die zentrale Formeldatei FML_DAT.MD7 kann nicht ge"));
    EXPECT_FALSE(saw("Keine Formeldatei vorhanden."));
    std::ifstream in(central, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), damaged);
}

// A formula file another program holds is there: the management names it
// as a file that does not open (never asks to make a project copy, never
// reports the central file missing) and leaves it as it was.
TEST_F(FormulaDialogs, AFormulaFileAnotherProgramHoldsIsNotMissing) {
    {
        const fs::path back = fs::current_path();
        fs::current_path(fs::path("..") / "VELK");
        int16_t h = FMLDAT_NEU(int16_t{0});
        ASSERT_GT(h, 0);
        ASSERT_EQ(FMLDAT_ZU(h), 0);
        fs::current_path(back);
    }
    ASSERT_EQ(FML_INI(), 0);
    FML_END();
    auto bytes = [](const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    const fs::path copy = fs::absolute("FML_DAT.MD7"), central = fs::path(dir_) / "VELK" / "FML_DAT.MD7";
    const std::string copy_before = bytes(copy), central_before = bytes(central);
    // Another program reading the files: both are there, and the project
    // copy is edited as always (Esc in the category choice).
    struct Held {
        int32_t copy = 0, central = 0;
        void hold(const fs::path& c, const fs::path& z, plat::Share share) {
            plat::OpenSpec spec;
            spec.access = plat::Access::kRead;
            spec.share = share;
            copy = plat::file_open(c.string(), spec);
            central = plat::file_open(z.string(), spec);
        }
        void release() {
            EXPECT_EQ(plat::file_close(copy), 0);
            EXPECT_EQ(plat::file_close(central), 0);
        }
    } held;
    held.hold(copy, central, plat::Share::kRead);
    ASSERT_GT(held.copy, 0);
    ASSERT_GT(held.central, 0);
    EXPECT_EQ(FMLDAT_EXIST(int16_t{1}), 1);
    EXPECT_EQ(FMLDAT_EXIST(int16_t{2}), 1);
    script("<Esc>");
    int16_t status = -9;
    FML_VERW_LOK(int16_t{0}, status);
    EXPECT_FALSE(saw("Lokale Formeldatei anlegen"));
    FML_END();
    held.release();
    // Another program holding both whole: neither opens, and each is named
    // as a file that does not open.
    held.hold(copy, central, plat::Share::kNone);
    ASSERT_GT(held.copy, 0);
    ASSERT_GT(held.central, 0);
    mask_test::seen().clear();
    script("<Enter>\n<Enter>");  // and the catalogue that does not start again
    FML_VERW_LOK(int16_t{0}, status);
    EXPECT_TRUE(saw("Die Formeldatei FML_DAT.MD7 des Projekts kann nicht ge"));
    EXPECT_FALSE(saw("Lokale Formeldatei anlegen"));
    FML_END();
    mask_test::seen().clear();
    script("<Enter>\n<Enter>");
    FML_VERW_ZNT(int16_t{0}, status);
    EXPECT_TRUE(saw("Die zentrale Formeldatei FML_DAT.MD7 kann nicht ge"));
    EXPECT_FALSE(saw("Keine Formeldatei vorhanden."));
    FML_END();
    held.release();
    EXPECT_EQ(bytes(copy), copy_before);
    EXPECT_EQ(bytes(central), central_before);
    // Not there at all: missing.
    fs::remove(copy);
    EXPECT_EQ(FMLDAT_EXIST(int16_t{1}), 0);
}

TEST_F(FormulaDialogs, ManagementOfEachFileRunsUntilNoCategoryIsChosen) {
    // No central file: the message, and the catalogue is started again.
    script("<Enter>");
    int16_t status = -9;
    FML_VERW_ZNT(int16_t{0}, status);
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(saw("Keine Formeldatei vorhanden."));
    int32_t handle = 0;
    EXPECT_EQ(FML_ZUST(int16_t{1}, int16_t{1}, handle), 0);
    // The project copy: category 20 chosen (the seventh row), its editor left with
    // Esc, then the choice left without a category.
    mask_test::seen().clear();
    script("<Down>\n<Down>\n<Down>\n<Down>\n<Down>\n<Down>\n<Enter>\n<Esc>\n<Esc>");
    status = -9;
    FML_VERW_LOK(int16_t{0}, status);
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(saw("0.01*(1.0+(150/SS)"));  // the formulas of category 20 were edited
    EXPECT_EQ(FML_ZUST(int16_t{1}, int16_t{1}, handle), 0);
}

// A failed alignment with the central file starts the catalogue again: the
// formula fields of the program still list their formulas.
// The central file's management with the object registry full at each of
// the objects its choice and list make in turn: a list or choice that
// cannot be shown is told and ends the entry with a failure (offered the
// choice again, the user would meet a list that never comes); success is
// answered only when the user saw the list, and the file stays as it was.
TEST_F(FormulaDialogs, ManagementWhoseListCannotBeShownIsToldAndEnds) {
    {
        const fs::path back = fs::current_path();
        fs::current_path(fs::path("..") / "VELK");
        int16_t h = FMLDAT_NEU(int16_t{0});
        ASSERT_GT(h, 0);
        ASSERT_EQ(FMLDAT_ZU(h), 0);
        fs::current_path(back);
    }
    const fs::path central = fs::path(dir_) / "VELK" / "FML_DAT.MD7";
    auto bytes = [&] {
        std::ifstream in(central, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    const std::string before = bytes();
    const int16_t windows = screen::window_count();
    // Category 20 (the seventh row) listed, the list and the choice left.
    const char* keys = "<Down>\n<Down>\n<Down>\n<Down>\n<Down>\n<Down>\n<Enter>\n<Esc>\n<Esc>";
    auto run = [&](int64_t k, int16_t& status) {
        mask_test::seen().clear();
        script(keys);
        status = -9;
        plat::limit_fail_arm(plat::Limit::kObjects, k);
        FML_VERW_ZNT(int16_t{0}, status);
        const bool fired = plat::limit_fail_fired();
        plat::limit_fail_disarm();
        FML_END();
        return fired;
    };
    int16_t status = 0;
    ASSERT_FALSE(run(INT64_MAX, status));
    ASSERT_EQ(status, 0);
    ASSERT_TRUE(saw("0.01*(1.0+(150/SS)"));
    ASSERT_TRUE(saw("Standard"));
    plat::limit_fail_arm(plat::Limit::kObjects, INT64_MAX);
    script(keys);
    FML_VERW_ZNT(int16_t{0}, status);
    const int64_t objects = plat::limit_fail_counted(plat::Limit::kObjects);
    plat::limit_fail_disarm();
    FML_END();
    ASSERT_GT(objects, 1);
    bool list_refused = false;
    for (int64_t k = 1; k <= objects; ++k) {
        SCOPED_TRACE("object " + std::to_string(k));
        const bool fired = run(k, status);
        // The row's name or formula: a column field the toolkit could not
        // make leaves its column empty, which is the toolkit's to answer.
        const bool listed = saw("Standard") || saw("0.01*(1.0+(150/SS)");
        const bool told = saw("nnen nicht angezeigt werden.");
        if (fired && !listed) list_refused = true;
        if (status == 0) {
            EXPECT_TRUE(listed) << "success answered for a list the user never saw";
        } else {
            EXPECT_LT(status, 0);
            EXPECT_TRUE(told);
        }
        EXPECT_EQ(screen::window_count(), windows);
        EXPECT_EQ(bytes(), before);
    }
    EXPECT_TRUE(list_refused) << "the walk reached neither the choice nor the list";
}

TEST_F(FormulaDialogs, FormulaFieldsKeepTheirListsAfterAFailedAlignment) {
    struct Case {
        const char* what;
        bool copy;
        const char* answers;
        int16_t result;
    };
    const Case cases[] = {
        {"no central file", true, "j", -12},
        {"no project copy, none made", false, "j\nn", -14},
    };
    for (const Case& c : cases) {
        FML_END();
        fs::remove("FML_DAT.MD7");
        if (c.copy) {
            ASSERT_EQ(FML_INI(), 0);
        }
        script(c.answers);
        EXPECT_EQ(FMLDAT_ABGL(int16_t{0}), c.result) << c.what;
        EXPECT_EQ(chosen(10, "<F2>\n<Enter>\n<Alt+Enter>"), "1.0*(0.006*WURZEL(S)+0.02)") << c.what;
    }
    EXPECT_TRUE(saw("Lokale Formeldatei anlegen?"));
}

// A system folder whose name holds a blank: the central file is found
// there, viewed in its categories and taken over, and left as it was.
std::string g_system_folder;
filesys::ConfigReader g_config = nullptr;
int32_t system_folder_config(int16_t kind, int16_t record, char* buf, int16_t len) {
    if (kind != 1 || record != 5000) return g_config != nullptr ? g_config(kind, record, buf, len) : 0;
    std::memset(buf, ' ', static_cast<size_t>(len));
    std::memcpy(buf, g_system_folder.data(), std::min<size_t>(g_system_folder.size(), static_cast<size_t>(len)));
    return len;
}

TEST_F(FormulaDialogs, TheCentralFileIsFoundInASystemFolderWithABlank) {
    const fs::path folder = fs::path(dir_) / "VELK Zentral";
    fs::create_directories(folder);
    struct SystemFolder {
        filesys::HookSet kept = filesys::hooks();
        explicit SystemFolder(const fs::path& f) {
            g_config = kept.config_reader;
            g_system_folder = f.string();
            filesys::set_config_reader(system_folder_config);
        }
        ~SystemFolder() { filesys::set_hooks(kept); }
    } system_folder(folder);
    add("VELK Zentral", 30, 40, "Zentral30", "0.3*WURZEL(F)");
    const fs::path central = folder / "FML_DAT.MD7";
    auto bytes = [&central] {
        std::ifstream in(central, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    const std::string before = bytes();
    EXPECT_EQ(FMLDAT_EXIST(int16_t{2}), 1);
    EXPECT_EQ(FMLDAT_ZENT(int16_t{0}), 2);
    // "Zentrale Formeln": the last category (30) and its formulas.
    std::string keys;
    for (int i = 0; i < 10; ++i) keys += "<Down>\n";
    script(keys + "<Enter>\n<Esc>\n<Esc>");
    int16_t status = -9;
    FML_VERW_ZNT(int16_t{0}, status);
    EXPECT_EQ(status, 0);
    EXPECT_FALSE(saw("Keine Formeldatei vorhanden."));
    EXPECT_TRUE(saw("Zentral30"));
    // The project takes the central formula over.
    ASSERT_EQ(FML_INI(), 0);
    script("j\n<Enter>");
    EXPECT_EQ(FMLDAT_ABGL(int16_t{0}), 1);
    EXPECT_EQ(chosen(30, "<F2>\n<Down>\n<Enter>\n<Alt+Enter>"), "0.3*WURZEL(F)");
    FML_END();
    EXPECT_EQ(bytes(), before);
}

// Taken-over central formulas keep their numbers, so one number may name a
// formula of the project and a central one.
TEST_F(FormulaDialogs, ChoosingATakenOverFormulaTakesItsOwnText) {
    ASSERT_EQ(FML_INI(), 0);
    add("PROJ", 10, 12, "Eigen10", "0.04");
    add("VELK", 30, 12, "Zentral30", "0.3*WURZEL(F)");
    script("j\n<Enter>");
    ASSERT_EQ(FMLDAT_ABGL(int16_t{0}), 1);
    EXPECT_EQ(chosen(30, "<F2>\n<Down>\n<Enter>\n<Alt+Enter>"), "0.3*WURZEL(F)");
    EXPECT_EQ(chosen(10, "<F2>\n<Enter>\n<Alt+Enter>"), "0.04");
}

TEST_F(FormulaDialogs, EditingATakenOverFormulaLeavesTheProjectsOwnOfItsNumber) {
    struct Case {
        const char* what;
        const char* keys;  // on the rows Eigen, Standard, Zentral (typing overwrites)
        std::vector<std::pair<std::string, std::string>> left;
    };
    const Case cases[] = {
        {"deleted", "<Down>\n<Down>\n<Ctrl+D>\n<Alt+T>\ns", {{"Eigen", "0.5"}, {"Standard", ""}}},
        {"changed",
         "<Down>\n<Down>\n<Enter>\n<Tab>\n0.8\n<Alt+Enter>\n<Alt+T>\ns",
         {{"Eigen", "0.5"}, {"Standard", ""}, {"Zentral", "0.8"}}},
        {"renamed",
         "<Down>\n<Down>\n<Enter>\nWeitere\n<Alt+Enter>\n<Alt+T>\ns",
         {{"Eigen", "0.5"}, {"Standard", ""}, {"Weitere", "0.7"}}},
    };
    for (const Case& c : cases) {
        FML_END();
        fs::remove("FML_DAT.MD7");
        fs::remove(fs::path("..") / "VELK" / "FML_DAT.MD7");
        survey::formulas_reset();
        ASSERT_EQ(FML_INI(), 0);
        add("PROJ", 30, 12, "Eigen", "0.5");
        add("VELK", 30, 12, "Zentral", "0.7");
        script("j\n<Enter>");
        ASSERT_EQ(FMLDAT_ABGL(int16_t{0}), 1) << c.what;
        script(c.keys);
        FML_VERW_KAT(int16_t{30});
        FML_END();
        std::vector<std::pair<std::string, std::string>> in30;
        for (const Stored& s : stored("FML_DAT.MD7")) {
            if (s.category == 30) in30.emplace_back(s.name, s.name == "Standard" ? "" : s.text);
        }
        std::sort(in30.begin(), in30.end());
        std::vector<std::pair<std::string, std::string>> want = c.left;
        std::sort(want.begin(), want.end());
        EXPECT_EQ(in30, want) << c.what;
    }
}

// "schließen" whose writing of the file fails: the user is told that the
// formulas were not stored, the file reads back as it was (every record,
// the new formula absent), the catalogue is open again
// with what the file holds, and the caller's windows are as they were.
TEST_F(FormulaDialogs, EditorCloseWhoseWriteFailsIsToldAndTheFileStaysAsItWas) {
    ASSERT_EQ(FML_INI(), 0);
    add("PROJ", 10, 20, "Zweite", "0.3");
    FML_END();
    const std::vector<Stored> before = stored("FML_DAT.MD7");
    ASSERT_EQ(FML_INI(), 0);
    const int16_t windows = screen::window_count();
    // A new row "Neu", then "schließen"; the message answered with Enter.
    script("<Alt+I>\nNeu\n<Tab>\n1+1\n<Alt+Enter>\n<Esc>\n<Alt+T>\ns\n<Enter>");
    plat::io_fail_arm(1, plat::IoFault::kFail, "BLK*");
    FML_VERW_KAT(int16_t{10});
    const bool fired = plat::io_fail_fired();
    plat::io_fail_disarm();
    ASSERT_TRUE(fired);
    EXPECT_TRUE(saw("Die Formeln konnten nicht gespeichert werden."));
    EXPECT_EQ(screen::window_count(), windows);
    int32_t handle = 0;
    EXPECT_EQ(FML_ZUST(int16_t{1}, int16_t{1}, handle), 0);  // the catalogue is open again
    FML_END();
    const std::vector<Stored> after = stored("FML_DAT.MD7");
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < after.size(); ++i) {
        EXPECT_EQ(after[i].name, before[i].name) << i;
        EXPECT_EQ(after[i].text, before[i].text) << i;
        EXPECT_EQ(after[i].number, before[i].number) << i;
    }
    // The editor stores once the file can be written.
    ASSERT_EQ(FML_INI(), 0);
    script("<Alt+I>\nNeu\n<Tab>\n1+1\n<Alt+Enter>\n<Esc>\n<Alt+T>\ns");
    FML_VERW_KAT(int16_t{10});
    FML_END();
    bool neu = false;
    for (const Stored& st : stored("FML_DAT.MD7")) neu = neu || st.name == "Neu";
    EXPECT_TRUE(neu);
}

// A taking over whose write fails is not reported as done: the user is
// told, FMLDAT_ABGL answers the failure and the project copy is unchanged.
TEST_F(FormulaDialogs, TakingOverWhoseWriteFailsIsNotReportedAsDone) {
    ASSERT_EQ(FML_INI(), 0);
    add("VELK", 30, 40, "Zentral1", "0.3");
    add("VELK", 10, 41, "Zentral2", "0.4");
    FML_END();
    const std::vector<Stored> before = stored("FML_DAT.MD7");
    ASSERT_EQ(FML_INI(), 0);
    script("j\n<Enter>");
    plat::io_fail_arm(1, plat::IoFault::kFail, "BLK*");
    const int16_t result = FMLDAT_ABGL(int16_t{0});
    const bool fired = plat::io_fail_fired();
    plat::io_fail_disarm();
    ASSERT_TRUE(fired);
    EXPECT_EQ(result, -15);
    EXPECT_TRUE(saw("Die Formeln der zentralen Formeldatei konnten nicht"));
    EXPECT_FALSE(
        saw("aus der zentralen Formeldatei \x81"
            "bernommen."));
    // The formula fields still list the project's formulas.
    EXPECT_EQ(chosen(10, "<F2>\n<Enter>\n<Alt+Enter>"), "1.0*(0.006*WURZEL(S)+0.02)");
    FML_END();
    EXPECT_EQ(stored("FML_DAT.MD7").size(), before.size());
}

}  // namespace

// The editor over a catalogue open for reading only (the set FML_INI
// leaves: the project copy, or the central file when the copy does not
// open): "schließen" cannot store the edits, so the user is told and the
// caller gets a failure; both files stay as they were and the catalogue
// keeps its set, still read only.
TEST_F(FormulaDialogs, EditorOverAReadOnlyCatalogueAnswersThatNothingWasStored) {
    {
        const fs::path back = fs::current_path();
        fs::current_path(fs::path("..") / "VELK");
        int16_t h = FMLDAT_NEU(int16_t{0});
        ASSERT_GT(h, 0);
        FMLDAT_ZU(h);
        fs::current_path(back);
    }
    auto bytes = [](const char* name) {
        std::ifstream in(name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    for (const bool copy_opens : {true, false}) {
        SCOPED_TRACE(copy_opens ? "the project copy" : "the central file");
        fs::remove("FML_DAT.MD7");
        if (copy_opens) {
            ASSERT_EQ(FML_INI(), 0);
        } else {
            std::ofstream("FML_DAT.MD7", std::ios::binary) << std::string(600, 'x');
        }
        FML_END();
        const std::string copy = bytes("FML_DAT.MD7"), central = bytes("../VELK/FML_DAT.MD7");
        ASSERT_EQ(FML_INI(), 0);
        int32_t catalogue = 0;
        ASSERT_EQ(FML_ZUST(int16_t{1}, int16_t{1}, catalogue), 0);
        const int16_t windows = screen::window_count();
        mask_test::seen().clear();
        script("<Alt+I>\nNeu\n<Tab>\n1+1\n<Alt+Enter>\n<Esc>\n<Alt+T>\ns\n<Enter>");
        int16_t status = 0;
        FML_TED_KAT(int16_t{0}, int16_t{10}, int16_t{0}, status);
        EXPECT_LT(status, 0);
        EXPECT_TRUE(saw("Die Formeln konnten nicht gespeichert werden."));
        EXPECT_EQ(screen::window_count(), windows);
        int32_t now = 0;
        EXPECT_EQ(FML_ZUST(int16_t{1}, int16_t{1}, now), 0);
        EXPECT_EQ(now, catalogue);
        // Still read only: closing the catalogue writes nothing.
        plat::io_fail_arm(1, plat::IoFault::kFail, "*FML_DAT*");
        FML_END();
        EXPECT_FALSE(plat::io_fail_fired());
        plat::io_fail_disarm();
        EXPECT_EQ(bytes("FML_DAT.MD7"), copy);
        EXPECT_EQ(bytes("../VELK/FML_DAT.MD7"), central);
    }
}
