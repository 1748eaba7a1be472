// Data objects on their record files: walking, reading, writing and
// deleting records with the point counters kept in step.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "layer_fixture.h"
#include "block/stb.h"
#include "cad/cad.h"
#include "filesys/dll.h"
#include "sitelib/files.h"
#include "sitelib/layers.h"
#include "sitelib/objects.h"
#include "sitelib/settings.h"
#include "sitelib/textrecords.h"
#include "vecdraw/texts.h"
#include "velk/le.h"

namespace {

const int16_t k0 = 0;

class SiteDataFiles : public objects_test::LayerTest {
  protected:
    SiteDataFiles() : LayerTest("MAUER") {}
};

TEST_F(SiteDataFiles, TreesCountTheirPointOncePerNewRecord) {
    const int32_t p = point(10.0, 20.0);
    ASSERT_GT(p, 0);
    const int16_t tree = object(LP_BAMNEU);
    uint8_t t[sitelib::kTreeData];
    ASSERT_EQ(LP_BAMDINI(k0, tree, t), 0);
    velk::put_f32(t + 4, 4.0f);
    velk::put_f64(t + 34, 10.0);
    velk::put_f64(t + 42, 20.0);
    velk::put_le32(t + 50, static_cast<uint32_t>(p));
    ASSERT_EQ(LP_BAMDSHR(k0, tree, t), 0);
    const int16_t before = counter(p);

    ASSERT_EQ(LP_DAOSHR(k0, tree), 0);
    EXPECT_EQ(LP_DAOINFO(int16_t{1}, tree), 1);
    EXPECT_EQ(counter(p), before + 1);
    ASSERT_EQ(LP_DAOSHR(k0, tree), 0);  // a rewrite counts nothing
    EXPECT_EQ(counter(p), before + 1);
    // Reference mode 1 leaves the counters alone.
    ASSERT_EQ(LP_DAOIDXCLR(k0, tree), 0);
    ASSERT_EQ(LP_DAOSHR(int16_t{1}, tree), 0);
    EXPECT_EQ(counter(p), before + 1);

    // A template read stores a new record.
    ASSERT_EQ(LP_DAOCOP(k0, tree, 1), 0);
    EXPECT_EQ(LP_DAOINFO(int16_t{1}, tree), 0);
    ASSERT_EQ(LP_DAOSHR(k0, tree), 0);
    EXPECT_EQ(LP_DAOINFO(int16_t{1}, tree), 3);
    EXPECT_EQ(counter(p), before + 2);

    // The walk finds the records, the held one unchanged.
    EXPECT_EQ(LP_DAOIDX(k0, tree, 0), 1);
    EXPECT_EQ(LP_DAOIDX(k0, tree, 1), 2);
    EXPECT_EQ(LP_DAOIDX(k0, tree, 2), 3);
    EXPECT_LT(LP_DAOIDX(k0, tree, 3), 0);
    EXPECT_EQ(LP_DAOINFO(int16_t{1}, tree), 3);

    // Delete with 0 deletes the held record; with none held, -1.
    ASSERT_EQ(LP_DAOLOE(k0, tree, 0), 0);
    EXPECT_EQ(counter(p), before + 1);
    EXPECT_EQ(LP_DAOLOE(k0, tree, 0), -1);
    EXPECT_LT(LP_DAOLES(k0, tree, 3), 0);
    ASSERT_EQ(LP_DAOLES(k0, tree, 1), 0);
    uint8_t back[sitelib::kTreeData];
    ASSERT_EQ(LP_BAMDLES(k0, tree, back), 0);
    EXPECT_EQ(std::memcmp(back, t, sizeof t), 0);
    EXPECT_EQ(LP_DAOINFO(int16_t{20}, tree), 2);
}

// The flag words the record file keeps: one record read and changed (set,
// OR, AND), every record changed, or only those passing the object's mask;
// alike for every class.
TEST_F(SiteDataFiles, StoredFlagWordsOfOneOrEveryRecord) {
    using Creator = int32_t (*)(const int16_t&, const int16_t&);
    struct Step {
        bool all;  // LP_DAOFALL, else LP_DAOFSHR
        int16_t mode;
        int32_t record;
        int16_t value;
        bool refused;  // -1 and nothing changed
        int16_t flags[3];
    };
    const Step steps[] = {
        {false, 1, 2, 4, false, {1, 5, 1}},   // OR
        {false, 2, 2, 4, false, {1, 4, 1}},   // AND
        {false, 0, 3, 6, false, {1, 4, 6}},   // set
        {false, 3, 3, 0, true, {1, 4, 6}},    // no such operation
        {false, 16, 3, 0, true, {1, 4, 6}},   // the mask is for every record only
        {true, 1, 0, 8, false, {9, 12, 14}},  // OR into every record
        {true, 16, 0, 0, false, {9, 12, 0}},  // set where flag bit 1 is set
        {true, 4, 0, 0, true, {9, 12, 0}},   {true, 32, 0, 0, true, {9, 12, 0}},
    };
    // Reached as a host program reaches them: by name, all by reference.
    using FlagRead = int32_t (*)(const int16_t&, const int16_t&, const int32_t&, int16_t&);
    using FlagWrite = int32_t (*)(const int16_t&, const int16_t&, const int32_t&, const int16_t&);
    using FlagAll = int32_t (*)(const int16_t&, const int16_t&, const int16_t&);
    const auto read = reinterpret_cast<FlagRead>(filesys::loaded_routine("_SITELIB.DLL", "LP_DAOFLES"));
    const auto write = reinterpret_cast<FlagWrite>(filesys::loaded_routine("_SITELIB.DLL", "LP_DAOFSHR"));
    const auto all = reinterpret_cast<FlagAll>(filesys::loaded_routine("_SITELIB.DLL", "LP_DAOFALL"));
    ASSERT_NE(read, nullptr);
    ASSERT_NE(write, nullptr);
    ASSERT_NE(all, nullptr);
    for (Creator creator : {LP_SYMNEU, LP_BAMNEU, LP_OBJNEU, LP_TXTNEU}) {
        const int16_t h = object(creator);
        for (int i = 0; i < 3; ++i) {
            ASSERT_EQ(LP_DAOIDXCLR(k0, h), 0);
            ASSERT_EQ(LP_DAOSHR(k0, h), 0);
        }
        ASSERT_EQ(LP_DAOMSK(k0, h, int16_t{2}, int16_t{2}), 0);
        for (const Step& step : steps) {
            SCOPED_TRACE(testing::Message() << LP_DAOINFO(k0, h) << " " << step.all << " " << step.mode);
            const int32_t rc = step.all ? all(step.mode, h, step.value) : write(step.mode, h, step.record, step.value);
            EXPECT_EQ(rc, step.refused ? -1 : 0);
            for (int32_t r = 1; r <= 3; ++r) {
                int16_t flag = -1;
                EXPECT_EQ(read(k0, h, r, flag), 0);
                EXPECT_EQ(flag, step.flags[r - 1]) << r;
            }
        }
        int16_t flag = 0;
        EXPECT_LT(read(k0, h, int32_t{9}, flag), 0);
        EXPECT_LT(write(int16_t{1}, h, int32_t{9}, int16_t{1}), 0);
        // The held record's own flags are not the stored ones.
        int16_t held = 0;
        EXPECT_EQ(LP_DAODFLES(k0, h, held), 0);
        EXPECT_EQ(held, 1);
        LP_DAOZU(k0, h);
    }
}

TEST_F(SiteDataFiles, GroupsCountPointMembersAndKeepThemOnAFailedDelete) {
    const int32_t p1 = point(1.0, 1.0), p2 = point(2.0, 2.0);
    const int16_t group = object(LP_OBJNEU);
    uint8_t g[sitelib::kGroupData];
    ASSERT_EQ(LP_OBJDINI(k0, group, g), 0);
    velk::put_le16(g + 106, 3);
    velk::put_le32(g + 108, static_cast<uint32_t>(p1));
    velk::put_le32(g + 112, static_cast<uint32_t>(p2));
    const uint8_t symbol_member[4] = {7, 0, 3, 6};  // record 7 of layer 3, a symbol
    std::memcpy(g + 116, symbol_member, 4);
    ASSERT_EQ(LP_OBJDSHR(k0, group, g), 0);
    const int16_t c1 = counter(p1), c2 = counter(p2);
    ASSERT_EQ(LP_DAOSHR(k0, group), 0);
    EXPECT_EQ(counter(p1), c1 + 1);
    EXPECT_EQ(counter(p2), c2 + 1);

    // Another object deletes the record under the first one: the first
    // one's delete fails and the points stay counted.
    const int16_t other = object(LP_OBJNEU);
    ASSERT_EQ(LP_DAOLES(k0, other, 1), 0);
    ASSERT_EQ(LP_DAOLOE(int16_t{1}, other, 0), 0);
    EXPECT_LT(LP_DAOLOE(k0, group, 0), 0);
    EXPECT_EQ(counter(p1), c1 + 1);
    EXPECT_EQ(counter(p2), c2 + 1);
}

TEST_F(SiteDataFiles, ObjectsWithoutFileOrLayerAnswerMinusOne) {
    const int32_t h = LP_SYMNEU(k0, k0);
    ASSERT_GT(h, 0);
    const auto sym = static_cast<int16_t>(h);
    EXPECT_EQ(LP_DAODAUF(int16_t{1}, sym), -1);
    EXPECT_EQ(LP_DAOLES(k0, sym, 1), -1);
    EXPECT_EQ(LP_DAOSHR(k0, sym), -1);
    EXPECT_EQ(LP_DAOIDX(k0, sym, 0), -1);
    EXPECT_EQ(LP_DAOINFO(int16_t{0}, sym), 6);
    EXPECT_EQ(LP_DAOINFO(int16_t{4}, sym), -1);
    // A copy holds the same record; another class is refused.
    const int32_t copy = LP_DAOOBJNK(k0, sym);
    ASSERT_GT(copy, 0);
    EXPECT_EQ(LP_DAOOBJV(k0, sym, static_cast<int16_t>(copy)), 1);
    const int32_t tree = LP_BAMNEU(k0, k0);
    EXPECT_EQ(LP_DAOOBJK(k0, sym, static_cast<int16_t>(tree)), -1);
    EXPECT_EQ(LP_DAOOBJV(k0, sym, static_cast<int16_t>(tree)), 0);
    for (int32_t x : {h, copy, tree}) LP_DAOZU(k0, static_cast<int16_t>(x));
}

}  // namespace

namespace {

// A text at (10, 10) along x whose box is 4 long and 1 high at factor 1.
void plain_text(int16_t text) {
    uint8_t t[sitelib::kTextData];
    ASSERT_EQ(LP_TXTDINI(k0, text, t), 0);
    velk::put_f64(t + 28, 10.0);
    velk::put_f64(t + 36, 10.0);
    velk::put_f32(t + 64, 1.0f);
    velk::put_f32(t + 68, 0.0f);
    velk::put_f32(t + 72, 1.0f);
    velk::put_f32(t + 76, 4.0f);
    velk::put_f32(t + 210, 0.0f);
    velk::put_f32(t + 214, 0.0f);
    ASSERT_EQ(LP_TXTDSHR(k0, text, t), 0);
}

// A text "AB" at (10, 10) along x, 1 high, without slant.
void text_ab(int16_t text) {
    uint8_t t[sitelib::kTextData];
    ASSERT_EQ(LP_TXTDINI(k0, text, t), 0);
    velk::put_f64(t + 28, 10.0);
    velk::put_f64(t + 36, 10.0);
    velk::put_f32(t + 52, 1.0f);
    velk::put_f32(t + 56, 0.0f);
    velk::put_f32(t + 64, 1.0f);
    velk::put_f32(t + 68, 0.0f);
    velk::put_le16(t + 82, 2);
    std::memcpy(t + sitelib::kTextHead, "AB", 2);
    ASSERT_EQ(LP_TXTDSHR(k0, text, t), 0);
}

// The layer's text factor set while its text file is closed is written to
// the file: read back with the file closed again, it is the one set.
TEST_F(SiteDataFiles, TheTextFactorOfAClosedTextFileIsKept) {
    int16_t l = 3;
    const int16_t file = MDVERW(int16_t{1}, int16_t{13}, l, uint8_t{0});
    ASSERT_GT(file, 0);
    sitelib::TextParameters p{};
    p.version = 7501;
    p.factor = 1.0f;
    ASSERT_GE(TXT_PSHR(file, p), 0);
    add_record(file);  // not empty: kept on disk when closed
    ASSERT_EQ(MDVZU(int16_t{0}, file), 0);
    float factor = 3.0f;
    velk::addr32_t at = velk::to_addr(&factor);
    ASSERT_EQ(POZ_CALL(int16_t{11090}, layer_, &at, nullptr), 0);
    EXPECT_EQ(MDVERW(int16_t{10}, int16_t{13}, l, uint8_t{0}), 0);  // closed again
    float read = 0.0f;
    at = velk::to_addr(&read);
    ASSERT_EQ(POZ_CALL(int16_t{11080}, layer_, &at, nullptr), 0);
    EXPECT_FLOAT_EQ(read, 3.0f);
}

// The corners come from the plot text layout: its box has a margin of half
// the character height around the text, and every length scales with the
// layer's text factor.
TEST_F(SiteDataFiles, TextCornersAreThePlotLayoutsBoxAtTheLayerFactor) {
    const int16_t text = object(LP_TXTNEU);
    double at1x[4] = {}, at1y[4] = {};
    for (const float factor : {1.0f, 2.0f}) {
        float f = factor;
        velk::addr32_t at = velk::to_addr(&f);
        ASSERT_EQ(POZ_CALL(int16_t{11090}, layer_, &at, nullptr), 0);
        ASSERT_EQ(LP_DAODAUF(int16_t{1}, text), 0);  // reads the factor again
        text_ab(text);
        double xs[4], ys[4];
        ASSERT_EQ(LP_TXTKAST(k0, text, xs, ys), 0);
        const double margin = 0.5 * factor;
        EXPECT_NEAR(xs[0], 10.0 - margin, 1e-4) << factor;
        EXPECT_NEAR(ys[0], 10.0 - margin, 1e-4) << factor;
        EXPECT_NEAR(ys[2] - ys[1], 1.0 * factor + 2 * margin, 1e-4) << factor;
        for (int k = 0; k < 4; ++k) {
            if (factor == 1.0f) {
                at1x[k] = xs[k];
                at1y[k] = ys[k];
            } else {
                EXPECT_NEAR(xs[k] - 10.0, 2.0 * (at1x[k] - 10.0), 1e-4) << k;
                EXPECT_NEAR(ys[k] - 10.0, 2.0 * (at1y[k] - 10.0), 1e-4) << k;
            }
        }
    }
}

}  // namespace

namespace {

TEST_F(SiteDataFiles, SearchFindsTheNearestTreeOrTheEditedOne) {
    int16_t active = 3;
    LAG_ISCHI(int16_t{2}, active);
    const int16_t tree = object(LP_BAMNEU);
    uint8_t t[sitelib::kTreeData];
    ASSERT_EQ(LP_BAMDINI(k0, tree, t), 0);
    for (double x : {10.0, 12.0}) {
        velk::put_f64(t + 34, x);
        velk::put_f64(t + 42, 10.0);
        ASSERT_EQ(LP_BAMDSHR(k0, tree, t), 0);
        ASSERT_EQ(LP_DAOIDXCLR(k0, tree), 0);
        ASSERT_EQ(LP_DAOSHR(k0, tree), 0);
    }
    ASSERT_EQ(LP_DAOINFO(int16_t{1}, tree), 2);
    EXPECT_EQ(LP_DAOSUKO(k0, tree, 10.2, 10.0), 0);
    EXPECT_EQ(LP_DAOINFO(int16_t{1}, tree), 1);
    uint8_t ref[4];
    ASSERT_EQ(LP_DAOLZG(k0, tree, ref), 0);
    EXPECT_EQ(velk::get_i16(ref), 1);
    EXPECT_EQ(ref[2], 3);
    EXPECT_EQ(ref[3], 4);

    // Record 2 is being edited and moved next to the search point: the
    // search finds it through the edited object, not the stored record 1.
    const int16_t edited = object(LP_BAMNEU);
    ASSERT_EQ(LP_DAOLES(k0, edited, 2), 0);
    ASSERT_EQ(LP_BAMDLES(k0, edited, t), 0);
    velk::put_f64(t + 34, 10.2);
    velk::put_f64(t + 42, 10.05);
    ASSERT_EQ(LP_BAMDSHR(k0, edited, t), 0);
    ASSERT_EQ(LP_DAOAKTNEU(k0, edited), 0);
    EXPECT_EQ(LP_DAOSUKO(k0, tree, 10.2, 10.0), 0);
    EXPECT_EQ(LP_DAOINFO(int16_t{1}, tree), 2);
    ASSERT_EQ(LP_BAMDLES(k0, tree, t), 0);
    EXPECT_DOUBLE_EQ(velk::get_f64(t + 42), 10.05);
}

}  // namespace

namespace {

TEST_F(SiteDataFiles, SymbolsCountTheirPointOnce) {
    const int32_t p = point(5.0, 5.0);
    const int16_t sym = object(LP_SYMNEU);
    uint8_t s[sitelib::kSymbolData];
    ASSERT_EQ(LP_SYMDINI(k0, sym, s), 0);
    velk::put_le16(s + 2, 1);
    velk::put_le32(s + 4, static_cast<uint32_t>(p));
    velk::put_f64(s + 20, 5.0);
    velk::put_f64(s + 28, 5.0);
    ASSERT_EQ(LP_SYMDSHR(k0, sym, s), 0);
    const int16_t before = counter(p);
    ASSERT_EQ(LP_DAOSHR(k0, sym), 0);
    EXPECT_EQ(counter(p), before + 1);
    ASSERT_EQ(LP_DAOSHR(k0, sym), 0);
    EXPECT_EQ(counter(p), before + 1);
    EXPECT_EQ(LP_DAOVWZ(k0, sym, int16_t{2}), 0);
    EXPECT_EQ(counter(p), before + 3);
}

}  // namespace

namespace {

TEST_F(SiteDataFiles, TextScalingSwitchesKeepTheLength) {
    const int16_t text = object(LP_TXTNEU);
    plain_text(text);
    uint8_t before[sitelib::kTextData], after[sitelib::kTextData];
    ASSERT_EQ(LP_TXTDLES(k0, text, before), 0);
    // The switches as the attribute bits stand (proportional on): nothing.
    EXPECT_EQ(LP_TXTZSKAL(k0, text, 1, 0), 0);
    ASSERT_EQ(LP_TXTDLES(k0, text, after), 0);
    EXPECT_EQ(std::memcmp(before, after, sizeof before), 0);
    // Per character with no characters cannot keep the length.
    EXPECT_EQ(LP_TXTZSKAL(k0, text, 0, 0), -1);
    ASSERT_EQ(LP_TXTDLES(k0, text, after), 0);
    EXPECT_EQ(std::memcmp(before, after, sizeof before), 0);
    // Fixed total length: the scaling value becomes the length.
    EXPECT_EQ(LP_TXTZSKAL(k0, text, 1, 1), 0);
    ASSERT_EQ(LP_TXTDLES(k0, text, after), 0);
    EXPECT_FLOAT_EQ(velk::get_f32(after + 60), 4.0f);
    EXPECT_NE(velk::get_i32(after + 46) & (1 << 16), 0);
    EXPECT_NE(velk::get_i32(after + 46) & (1 << 13), 0);
}

// Capitals 80 hundredths of the size wide, every other character 50.
int16_t test_font_load(int16_t) { return 1; }
int16_t test_font_width(int16_t, int16_t code) { return code >= 'A' && code <= 'Z' ? 80 : 50; }
void test_font_draw(int16_t, float, float, float, float, float, float, int16_t, float, int16_t, int16_t, int16_t, float,
                    PointOutput) {}
const vecdraw::FontService kTestFont{test_font_load, test_font_load, test_font_width, test_font_draw};

TEST_F(SiteDataFiles, TextScalingKeepsTheLengthOfTheLongestLine) {
    struct FontGuard {
        FontGuard() { vecdraw::set_font_service(&kTestFont); }
        ~FontGuard() { vecdraw::set_font_service(nullptr); }
    } const font;
    const int16_t text = object(LP_TXTNEU);
    plain_text(text);
    uint8_t t[sitelib::kTextData];
    ASSERT_EQ(LP_TXTDLES(k0, text, t), 0);
    const char value[] = "ABCD$\\EF";  // lines of 4 and 2 characters
    velk::put_le16(t + 82, static_cast<uint16_t>(std::strlen(value)));
    std::memcpy(t + 84, value, std::strlen(value));
    velk::put_f32(t + 52, 0.5f);
    ASSERT_EQ(LP_TXTDSHR(k0, text, t), 0);
    struct Step {
        const char* what;
        int32_t proportional, fixed;
        float scaling;
    } const steps[] = {
        // 4 over the 4 characters of the first line, not the text's 9.
        {"per character", 0, 0, 1.0f},
        // 4 over the first line's 3.2 sizes at factor 1, over the size 0.5.
        {"proportional", 1, 0, 2.5f},
    };
    for (const Step& s : steps) {
        ASSERT_EQ(LP_TXTZSKAL(k0, text, s.proportional, s.fixed), 0) << s.what;
        ASSERT_EQ(LP_TXTDLES(k0, text, t), 0);
        EXPECT_FLOAT_EQ(velk::get_f32(t + 60), s.scaling) << s.what;
        EXPECT_FLOAT_EQ(velk::get_f32(t + 76), 4.0f) << s.what << ": the length kept";
        EXPECT_EQ(velk::get_i16(t + 80), 2) << s.what;
    }
}

}  // namespace

namespace {

// A text whose box is 4 long and 1 high at (bx, by), with its reference
// point (attribute bit 11) at (rx, ry), stored as a new record.
void text_at(int16_t text, double bx, double by, double rx, double ry) {
    uint8_t t[sitelib::kTextData];
    ASSERT_EQ(LP_TXTDINI(k0, text, t), 0);
    velk::put_f64(t + 12, rx);
    velk::put_f64(t + 20, ry);
    velk::put_f64(t + 28, bx);
    velk::put_f64(t + 36, by);
    velk::put_le32(t + 46, velk::get_i32(t + 46) | (1 << 11));
    velk::put_f32(t + 64, 1.0f);
    velk::put_f32(t + 68, 0.0f);
    velk::put_f32(t + 72, 1.0f);
    velk::put_f32(t + 76, 4.0f);
    velk::put_f32(t + 210, 0.0f);
    velk::put_f32(t + 214, 0.0f);
    ASSERT_EQ(LP_TXTDSHR(k0, text, t), 0);
    ASSERT_EQ(LP_DAOIDXCLR(k0, text), 0);
    ASSERT_EQ(LP_DAOSHR(k0, text), 0);
}

// The reference tolerance and "no box hit yet" belong to one search: a
// reference hit on the active layer does not displace a box hit on another
// layer, and every LP_DAOSUKOS starts at 5 pixels again, whatever an
// earlier search shrank the tolerance to.
TEST_F(SiteDataFiles, ATextSearchKeepsItsBoxHitAndEachFileSearchStartsAtFivePixels) {
    int16_t n = 0;
    const int16_t table = SHIDAT(int16_t{1}, n);
    ASSERT_GT(table, 0);
    sitelib::LayerRecord r{};
    r.number = 4;
    std::memset(r.name, ' ', sizeof r.name);
    std::memcpy(r.name, "ZZ", 2);
    std::memset(r.long_name, ' ', sizeof r.long_name);
    r.flags = 3;
    uint8_t raw[sitelib::kLayerRecordSize];
    sitelib::pack_layer(r, raw);
    ASSERT_EQ(STB_SHR(table, int16_t{0}, velk::to_addr(raw)), 2);

    // Layer 3 holds a text whose box holds the search point; layer 4, the
    // active one, a text whose reference point is next to it.
    const int16_t text = object(LP_TXTNEU);
    float factor = 1.0f;
    velk::addr32_t at = velk::to_addr(&factor);
    ASSERT_EQ(POZ_CALL(int16_t{11090}, layer_, &at, nullptr), 0);
    ASSERT_EQ(LP_DAODAUF(int16_t{1}, text), 0);
    text_at(text, 10.0, 10.0, 100.0, 100.0);
    ASSERT_EQ(LP_SHILES(k0, layer_, 2), 0);
    ASSERT_EQ(LP_DAODAUF(int16_t{1}, text), 0);  // its file made
    ASSERT_EQ(POZ_CALL(int16_t{11090}, layer_, &at, nullptr), 0);
    ASSERT_EQ(LP_DAODAUF(int16_t{1}, text), 0);
    text_at(text, 100.0, 100.0, 12.0, 10.5);
    for (int16_t layer : {3, 4}) {
        int16_t drawn = 3, l = layer;
        LAG_KLS(int16_t{2}, layer, drawn);
        ASSERT_GT(MDVERW(int16_t{1}, int16_t{13}, l, uint8_t{0}), 0);  // the search opens none
    }
    int16_t active = 4, drawing = 16, shown = 1 << 13;
    LAG_ISCHI(int16_t{2}, active);
    LAG_GFLAG(int16_t{2}, drawing);
    LAG_DFLAG(int16_t{2}, shown);
    int16_t status = 0;
    SCH_TAB_AUF(int16_t{1}, status);  // the drawing order holds both layers

    // The box hit on layer 3 stays, though the active layer's text has its
    // reference point at the search point.
    EXPECT_EQ(LP_DAOSUKO(int16_t{2}, text, 12.0, 10.5), 0);
    uint8_t ref[4];
    ASSERT_EQ(LP_DAOLZG(k0, text, ref), 0);
    EXPECT_EQ(ref[2], 3);

    // Only the reference point near: found; the search shrank the
    // tolerance to 0 at the exact point, and the next search starts anew.
    EXPECT_EQ(LP_DAOSUKO(k0, text, 12.0, 10.5), 0);  // the active layer only
    ASSERT_EQ(LP_DAOLZG(k0, text, ref), 0);
    EXPECT_EQ(ref[2], 4);
    double best = 1.0e10;
    int32_t found = -1;
    ASSERT_EQ(LP_DAODAUF(int16_t{2}, text), 0);
    EXPECT_EQ(LP_DAOSUKOS(k0, text, k0, 12.001, 10.501, best, found), 0);
    EXPECT_EQ(found, 1);
}

}  // namespace
