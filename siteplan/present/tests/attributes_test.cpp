// Attribute lists of plot definition lines: letters or keywords with their
// values, and their conversion into representation parameters.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "sitelib/attributes.h"
#include "velk/texts.h"
#include "velk/tokens.h"

namespace {

using sitelib::AttributeRecord;
using sitelib::RepresentationParameters;

class Attributes : public ::testing::Test {
  protected:
    void SetUp() override {
        TOK_RESET();
        const int16_t n = 2421, offset = 0, size = sizeof keywords_;
        const int16_t got = PTX_LESB(n, offset, keywords_, size);
        ASSERT_EQ(got, 43 * 17);
        count_ = static_cast<int16_t>(got / 17);
    }
    void TearDown() override { TOK_RESET(); }
    // Reads the list from the line; the record starts at the defaults of id.
    AttributeRecord read(const std::string& line, int16_t id = 0, int16_t mode = 1) {
        line_ = line;
        ZEILAD(line_.data(), static_cast<int32_t>(line_.size()), static_cast<int16_t>(line_.size()));
        AttributeRecord r{};
        int16_t status = 0;
        ATT_VORB(int16_t{0}, id, status, r);
        ATTPAR32(mode, count_, keywords_, error_, form_, r);
        return r;
    }
    uint8_t keywords_[43 * 17 + 17] = {};
    int16_t count_ = 0, error_ = -1, form_ = -2;
    std::string line_;
};

TEST_F(Attributes, LettersAndKeywordsFillTheirFields) {
    AttributeRecord r = read("S:3, L:2, A:0.5, B:1.5, H:2.5, W:50, F:4, N:7, R:1.25");
    EXPECT_EQ(error_, 0);
    EXPECT_EQ(form_, 0);
    EXPECT_EQ(r.pen, 3);
    EXPECT_EQ(r.line_kind, 2);
    EXPECT_FLOAT_EQ(r.spacing, 0.5f);
    EXPECT_FLOAT_EQ(r.width, 1.5f);
    EXPECT_FLOAT_EQ(r.height, 2.5f);
    EXPECT_FLOAT_EQ(r.angle, 50.0f);
    EXPECT_EQ(r.value_f, 4);
    EXPECT_EQ(r.number_n, 7);
    EXPECT_FLOAT_EQ(r.value_r, 1.25f);

    r = read("STIFT:2, HO:3, ABST:0.25, G:+1");
    EXPECT_EQ(error_, 36);  // G after keywords
    EXPECT_EQ(form_, 1);
    EXPECT_EQ(r.pen, 2);
    EXPECT_FLOAT_EQ(r.height, 3.0f);  // "HO" is HOCH, the first that begins so
    EXPECT_FLOAT_EQ(r.spacing, 0.25f);

    r = read("G:+1, P:-2");
    EXPECT_EQ(error_, 0);
    EXPECT_EQ(r.sign_flags, 3);
    EXPECT_EQ(r.value_f, 1);

    r = read("FAKTOR:4", 0, 0x101);  // the factor mode sends it to the spacing
    EXPECT_FLOAT_EQ(r.spacing, 4.0f);
    EXPECT_FLOAT_EQ(r.height, 1.0f);
}

TEST_F(Attributes, ErrorsEndTheList) {
    struct Case {
        const char* line;
        int16_t error;
    } cases[] = {
        {"B:1, H\x99HE:2", 36},  // letter, then keyword
        {"H\x99HE:2, B:1", 36},
        {"X:1", 35},
        {"ZZZ:1", 35},
        {"S=1", 34},
        {",S:1", 33},
        {"HGRUPPE:ABCDEFGHIJKLM", 38},
        {"HGRUPPE:ABCDEFGHIJKL", 0},
        {"", 0},
    };
    for (const Case& c : cases) {
        read(c.line);
        EXPECT_EQ(error_, c.error) << c.line;
    }
}

TEST_F(Attributes, PatternSymbolNumberAndYesWord) {
    AttributeRecord r = read("HRASTER(1.5, 2, 3), STIFT:4");
    EXPECT_EQ(error_, 0);
    EXPECT_FLOAT_EQ(r.pattern[0], 1.5f);
    EXPECT_FLOAT_EQ(r.pattern[1], 2.0f);
    EXPECT_FLOAT_EQ(r.pattern[2], 3.0f);
    EXPECT_FLOAT_EQ(r.pattern[3], 0.0f);
    EXPECT_EQ(r.pen, 4);

    r = read("SYMNR:12");
    EXPECT_EQ(r.number_n, -12);  // number N was 0
    r = read("SYMNR:BAUM");
    EXPECT_EQ(std::string(r.text, 5), "BAUM ");
    r = read("SCHRIFTART:5, NEUTRAL:JA");
    EXPECT_EQ(r.number_n, -5);
    r = read("SCHRIFTART:5, NEUTRAL:NEIN");
    EXPECT_EQ(r.number_n, 5);
}

TEST_F(Attributes, DefaultsOfTheLineKinds) {
    struct Case {
        int16_t id;
        float width, height, spacing;
    } cases[] = {{7, 9999.0f, 9999.0f, 1.0f}, {21, 0.2f, 0.2f, 1.0f}, {25, 0.0f, 1.0f, 0.1f}, {0, 0.0f, 1.0f, 1.0f}};
    for (const Case& c : cases) {
        AttributeRecord r{};
        r.pen = 9;
        int16_t status = -1;
        ATT_VORB(int16_t{0}, c.id, status, r);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(r.pen, 1);
        EXPECT_FLOAT_EQ(r.width, c.width) << c.id;
        EXPECT_FLOAT_EQ(r.height, c.height) << c.id;
        EXPECT_FLOAT_EQ(r.spacing, c.spacing) << c.id;
    }
}

TEST_F(Attributes, ConversionOfMacroLinesAndSymbols) {
    struct Case {
        const char* line;
        int16_t id;
        float width, height;  // of the parameters
    } cases[] = {
        {"H:2", 7, 0.0f, 2.0f},       // macro-line width 2.0 (height field), D 0.0
        {"BREITE:2", 7, 0.0f, 2.0f},  // the same with the keyword
        {"", 7, 0.0f, 1.0f},          // nothing read: converted as letters
        {"B:0.5", 21, 0.5f, 0.5f},   {"H\x99HE:0.7", 21, 0.7f, 0.7f},
    };
    for (const Case& c : cases) {
        AttributeRecord r = read(c.line, c.id);
        if (c.line[0] == '\0') {
            EXPECT_EQ(form_, -1);
        }
        RepresentationParameters p{};
        int16_t status = -1;
        ATT_WANDL(form_, c.id, p, status, r);
        EXPECT_EQ(status, 0);
        EXPECT_FLOAT_EQ(p.width, c.width) << c.line;
        EXPECT_FLOAT_EQ(p.height, c.height) << c.line;
        EXPECT_FLOAT_EQ(p.width2, c.width) << c.line;
        EXPECT_EQ(p.pen, 1);
    }
}

}  // namespace
