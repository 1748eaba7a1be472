// Formula categories and the evaluation of formula texts.
#include "survey/categories.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>

#include "block/blocks.h"
#include "block/heap.h"
#include "block/mdb.h"
#include "block/stb.h"
#include "survey/formulas.h"
#include "store_fixture.h"
#include "test_dir.h"
#include "velk/le.h"

namespace {

// Evaluates formula texts against the parameter block of a category, then reads the category
// tables and the formula catalogue. A category decides which symbols a formula may use and where
// their values lie in the block. Every test starts from a fresh store with the formula state
// reset, and the catalogue is closed before the store is torn down.
class Categories : public survey_test::StoreTest {
  protected:
    void SetUp() override {
        StoreTest::SetUp();
        survey::formulas_reset();
    }
    void TearDown() override {
        // The catalogue test has already called FML_END by now, so a repeated call must be
        // harmless.
        FML_END();
        StoreTest::TearDown();
    }
    // Gives back the interpreter's status, positive for a value and negative for an error, while
    // the routine's own return code must be 0 in both cases. The block is passed as an address, so
    // it has to live until the call returns.
    static int16_t eval(const std::string& formula, int16_t category, const void* block, double& result) {
        char text[100];
        velk::set_field(text, 100, formula);
        int16_t st = 99;
        result = -1;
        const int16_t rc = FML_INPR_T(int16_t{0}, text, 100, category, velk::to_addr(block), result, st);
        EXPECT_EQ(rc, 0) << formula;
        return st;
    }
};

TEST_F(Categories, EvaluatesWithTheParameterBlock) {
    // Category 20 reads a packed block: SS as an eight-byte double, then N as a 16-bit integer at
    // byte 8. With SS = 1 and N = 3 the formula gives 0.01 * (1 + 150 * 2 * 1.73205) = 5.2062.
    uint8_t block[10];
    const double ss = 1.0;
    std::memcpy(block, &ss, 8);
    velk::put_le16(block + 8, 3);
    double r = 0;
    EXPECT_GT(eval("0.01*(1.0+(150/SS)*(N-1)*WURZEL(N))", 20, block, r), 0);
    EXPECT_NEAR(r, 0.01 * (1 + 300 * std::sqrt(3.0)), 1e-12);
    EXPECT_NEAR(r, 5.2062, 1e-4);

    const double s = 400.0;
    EXPECT_GT(eval("0.02+0.006*WURZEL(S)", 12, &s, r), 0);
    EXPECT_NEAR(r, 0.14, 1e-12);

    // No entry for the category: no symbols, S is not defined.
    const int16_t st = eval("0.006*WURZEL(S)", 99, &s, r);
    EXPECT_EQ(st, -18);
    EXPECT_EQ(FML_INPERR(st), 7738);
    // A closing parenthesis where a value belongs: the interpreter's status,
    // the routine's 0. (After a complete expression it ends the expression.)
    EXPECT_EQ(eval("0.1+)", 10, &s, r), -7);
    EXPECT_EQ(eval("(S+)", 10, &s, r), -7);
    EXPECT_EQ(FML_INPERR(-7), 7731);
    // A status without a message of its own, and a positive one, both map to -1.
    EXPECT_EQ(FML_INPERR(-20), -1);
    EXPECT_EQ(FML_INPERR(5), -1);
}

TEST_F(Categories, TheEditorTestUsesTheDefaults) {
    uint8_t defs[144];
    ASSERT_EQ(FML_KAT_PAR(20, defs), 0);
    struct Case {
        const char* formula;
        int16_t message;
    };
    const Case cases[] = {
        {"0.01*(1.0+(150/SS)*(N-1)*WURZEL(N))", -1},
        {"S/0", 7738},      // S is no parameter of category 20
        {"SS/0", -1},       // a division by zero has no message: it passes
        {"0.1+)", 7731},    // a closing parenthesis where a value belongs
        {"N*(SS+1", 7735},  // an unclosed bracket
    };
    for (const Case& c : cases) {
        char text[100];
        velk::set_field(text, 100, c.formula);
        int16_t st = 0;
        // The return value is a message number, with -1 meaning that the formula is accepted.
        EXPECT_EQ(survey::formula_check(text, defs, st), c.message) << c.formula << " " << st;
    }
    // The field's definition: no formula address passes without evaluating.
    uint8_t def[154] = {};
    EXPECT_EQ(FML_TEST(def), 0);
    char ok[100];
    velk::set_field(ok, 100, "SS*N");
    // The definition holds the formula's address in its first bytes and the defaults from byte 10
    // on, which fills 10 + 144 = 154 bytes.
    velk::put_le32(def, velk::to_addr(ok));
    std::memcpy(def + 10, defs, sizeof defs);
    EXPECT_EQ(FML_TEST(def), 0);
}

TEST_F(Categories, TablesOfTheCategories) {
    // The mode is also an output: 1 asks for the first category and the call turns it into 2,
    // which asks for the next. The walk ends with -1, whereas an unknown mode gives -2.
    int16_t mode = 1;
    std::vector<int16_t> walked;
    for (int16_t c = FML_KAT_NXT(mode); c != -1; c = FML_KAT_NXT(mode)) walked.push_back(c);
    EXPECT_EQ(walked, (std::vector<int16_t>{10, 11, 12, 13, 14, 15, 20, 21, 22, 23, 30}));
    EXPECT_EQ(mode, 2);
    mode = 5;
    EXPECT_EQ(FML_KAT_NXT(mode), -2);

    int16_t table = 0;
    FML_KAT_STB(table);
    ASSERT_GT(table, 0);
    uint8_t row[82];
    // Rows count from 1, so the eleventh holds the last category, 30, and reading a twelfth fails.
    ASSERT_GT(STB_LES(table, int16_t{11}, velk::to_addr(row)), 0);
    EXPECT_EQ(velk::get_i16(row), 30);
    EXPECT_LT(STB_LES(table, int16_t{12}, velk::to_addr(row)), 0);
    STB_ZU(int16_t{0}, table);

    char name[80];
    EXPECT_EQ(FML_KAT_BEZ(30, name, 80), 0);
    // Names use the DOS code page, where 84 hex is a-umlaut and 81 hex u-umlaut. The literal is
    // split before "chen" because c is a hex digit and would be read as part of the escape.
    EXPECT_EQ(velk::field_string(name, 80),
              "Zul\x84ssige Abweichung f\x81r aus Koordinaten berechnete Fl\x84"
              "chen");
    EXPECT_EQ(FML_KAT_BEZ(31, name, 80), -1);
    EXPECT_EQ(velk::field_string(name, 80), "");

    uint8_t defs[144];
    ASSERT_EQ(FML_KAT_PAR(20, defs), 0);
    EXPECT_STREQ(reinterpret_cast<char*>(defs), "SS");
    EXPECT_STREQ(reinterpret_cast<char*>(defs + 22), "R*8");
    EXPECT_STREQ(reinterpret_cast<char*>(defs + 36), "N");
    double v = 0;
    // Slots are 36 bytes apart, with the name at 0, the type at 22 and the default at 28, so N's
    // default starts at byte 64. It is a double here, although the parameter block carries N as an
    // integer.
    std::memcpy(&v, defs + 36 + 28, 8);
    EXPECT_EQ(v, 3.0);
    EXPECT_EQ(defs[72], 0);  // a free slot
    EXPECT_EQ(FML_KAT_PAR(16, defs), -1);

    int16_t help = -1, anchor = -1;
    EXPECT_EQ(FML_KAT_HLF(13, help, anchor), 0);
    EXPECT_EQ(help, 7740);
    EXPECT_EQ(anchor, 190);
    EXPECT_EQ(FML_KAT_HLF(1, help, anchor), -1);
    // The failed call must overwrite the 7740 and 190 left by the one before.
    EXPECT_EQ(help + anchor, 0);

    char fname[40], ftext[100];
    EXPECT_EQ(FML_KAT_STDF(30, fname, 40, ftext, 100), 0);
    EXPECT_EQ(velk::field_string(fname, 40), "Standard");
    EXPECT_EQ(velk::field_string(ftext, 100), "0.2*WURZEL(F)+(0.0003*F)");
    EXPECT_EQ(FML_KAT_STDF(31, fname, 40, ftext, 100), -1);
}

TEST_F(Categories, FormulaTextByNumberFromTheCatalogue) {
    char text[100];
    // The filler shows that a failing call blanks the text: -4 comes back while no catalogue is
    // open, -1 later for a number it does not hold.
    std::memset(text, 'x', sizeof text);
    EXPECT_EQ(FML_TXT_NR(1, text, 100), -4);
    EXPECT_EQ(velk::field_string(text, 100), "");

    plat_test::TempDir dir;
    const auto old = std::filesystem::current_path();
    // FML_INI works in the current folder, so the test moves into a temporary one. The catalogue
    // is closed and the old folder restored before the temporary one goes out of scope.
    std::filesystem::current_path(dir.path());
    ASSERT_EQ(FML_INI(), 0);
    EXPECT_EQ(FML_TXT_NR(11, text, 100), 0);
    EXPECT_EQ(velk::field_string(text, 100), "0.2*WURZEL(F)+(0.0003*F)");
    EXPECT_EQ(FML_TXT_NR(12, text, 100), -1);
    FML_END();
    std::filesystem::current_path(old);
}

}  // namespace
