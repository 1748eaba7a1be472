// Contour lines of a layer with their code list from VELK.MPV and their
// labels, drawn in the recorded figures of a 600 x 600 view of
// (0, 0)-(60, 60); label texts are seen through the label text routine.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../../../cad/tests/draw_fixture.h"
#include "alnbase/ax.h"
#include "alnbase/mds.h"
#include "block/blocks.h"
#include "block/mdb.h"
#include "block/stb.h"
#include "contour_records.h"
#include "filesys/hooks.h"
#include "mesh/codelist.h"
#include "mesh/contours.h"
#include "mesh/draw.h"
#include "mesh/filters.h"
#include "mesh/labels.h"
#include "mesh/tables.h"
#include "sitelib/files.h"
#include "sitelib/settings.h"
#include "tbx/tbx.h"
#include "test_dir.h"
#include "velk/cnf.h"
#include "vecdraw/texts.h"
#include "velk/le.h"

namespace {

using namespace contour_test;

struct Label {
    double height;
    int16_t colour;
    std::string text;
    size_t figures_before;  // figures drawn before the text
};

std::vector<Label>& labels() {
    static std::vector<Label> l;
    return l;
}

void see_label(double, double, const mesh::LabelText& style, int32_t, int16_t colour, const std::string& text) {
    labels().push_back({style.height, colour, text, cad_test::calls().size()});
}

// One record of a VELK.MPV list: the code-list entry from byte 18 on.
struct Rec {
    double interval;
    int16_t colour_a, colour_b, code;
    std::string pattern = "";
    int16_t label_colour = 7;
    double label_height = 0.5;
};

struct Field {
    char text[13];
    explicit Field(const std::string& s) {
        std::memset(text, ' ', sizeof text);
        std::memcpy(text, s.data(), s.size());
    }
};

// A stroke font for the label texts: "C" half a height wide, every other
// character one height; each character drawn as the diagonal of its cell.
int16_t any_font(int16_t) { return 1; }
int16_t cell_width(int16_t, int16_t code) { return code == 'C' ? 50 : 100; }
void cell_diagonal(int16_t code, float x, float y, float cosine, float sine, float height, float advance, int16_t fixed,
                   float, int16_t, int16_t, int16_t, float, PointOutput output) {
    const float w = fixed != 0 ? advance : advance * height * static_cast<float>(cell_width(1, code)) / 100.0f;
    output(x, y, int16_t{0});
    output(x + w * cosine - height * sine, y + w * sine + height * cosine, int16_t{1});
}
const vecdraw::FontService kCellFont{any_font, any_font, cell_width, cell_diagonal};
struct FontGuard {
    FontGuard() { vecdraw::set_font_service(&kCellFont); }
    ~FontGuard() { vecdraw::set_font_service(nullptr); }
};

class ContourLayer : public cad_test::DrawFixture {
  protected:
    void SetUp() override {
        DrawFixture::SetUp();
        old_ = std::filesystem::current_path();
        std::filesystem::current_path(tmp_.path());
        filesys::reset_state();
        alnbase::reset();
        block::blocks_reset();
        block::mdb_reset();
        ASSERT_EQ(_BLKINI(int16_t{0}), 0);
        CNF_RESET();
        ASSERT_EQ(CNFNEU(int16_t{2}), 0);
        sitelib::store_reset();
        mesh::tables_reset();
        mesh::contour_options_reset();
        LVERWI();
        set_text("HL1");
        table_ = LDR_HOEAUF(int16_t{1}, kLayer);
        ASSERT_GT(table_, 0);
        labels().clear();
        mesh::set_label_text_routine(see_label);
    }
    void TearDown() override {
        mesh::set_label_text_routine(nullptr);
        tbx::tbx_reset();
        alnbase::reset();
        CNF_RESET();
        block::mdb_reset();
        block::blocks_reset();
        sitelib::store_reset();
        filesys::reset_state();
        std::filesystem::current_path(old_);
        DrawFixture::TearDown();
    }
    static void set_text(const std::string& s) {
        char t[14];
        std::memset(t, ' ', sizeof t);
        std::memcpy(t, s.data(), s.size());
        LDR_HOELIPAR(int16_t{2}, t, 14);
    }
    static std::string text() {
        char t[14];
        LDR_HOELIPAR(int16_t{1}, t, 14);
        return std::string(t, 14);
    }
    // A list of VELK.MPV: the range in its header, one entry per record.
    static void mpv_list(const std::string& name, int16_t number, double lower, double upper,
                         const std::vector<Rec>& recs) {
        Field l(name), f("VELK.MPV");
        const int16_t h = MDS_LSTNEU(int16_t{0}, l.text, 13, f.text, 13, int16_t{1024}, number, int16_t{0}, int16_t{18},
                                     int16_t{94}, int16_t{0});
        ASSERT_GT(h, 0);
        uint8_t header[18] = {};
        velk::put_le16(header, static_cast<uint16_t>(recs.size()));
        velk::put_f64(header + 2, lower);
        velk::put_f64(header + 10, upper);
        ASSERT_EQ(LST_HWRITE(h, velk::to_addr(header)), 0);
        for (const Rec& r : recs) {
            uint8_t e[mesh::kCodeEntrySize] = {};
            velk::put_f64(e + 18, r.interval);
            velk::put_le16(e + 26, static_cast<uint16_t>(r.colour_a));
            velk::put_le16(e + 30, static_cast<uint16_t>(r.colour_b));
            velk::put_le16(e + 38, static_cast<uint16_t>(r.code));
            velk::put_le16(e + 40, 1);
            velk::put_f64(e + 42, r.label_height);
            std::memset(e + 66, ' ', 14);
            std::memcpy(e + 66, r.pattern.data(), r.pattern.size());
            velk::put_le16(e + 80, static_cast<uint16_t>(r.label_colour));
            velk::put_le16(e + 82, static_cast<uint16_t>(r.label_colour));
            int16_t n = 0;
            ASSERT_EQ(LST_WRITE(int16_t{0}, h, n, velk::to_addr(e + 18)), 0);
        }
        ASSERT_EQ(MDS_LSTZU(int16_t{0}, h), 0);
    }
    int32_t write(const std::vector<uint8_t>& data, int16_t entry_flags) {
        uint8_t entry[10] = {};
        velk::put_le16(entry, static_cast<uint16_t>(entry_flags));
        int32_t number = 0;
        EXPECT_EQ(TBX_DS_SHR(int16_t{0}, table_, number, velk::to_addr(data.data()), static_cast<int32_t>(data.size()),
                             velk::to_addr(entry)),
                  0);
        return number;
    }
    // A line of three points (10, 10), (20, 10), (20, 20) at height h,
    // with a label at (15, 15) when `labelled`.
    void line(float h, bool labelled) {
        int32_t label = 0;
        if (labelled) {
            std::vector<uint8_t> r(36, 0);
            velk::put_f64(r.data() + 4, 15.0);
            velk::put_f64(r.data() + 12, 15.0);
            velk::put_f64(r.data() + 20, 1.0);
            label = write(r, 0);
        }
        std::vector<uint8_t> steps;
        step(steps, 10000, 0);
        std::vector<uint8_t> r = first_record(3, 0, 0, 0, 10.0f, 10.0f, steps);
        velk::put_f64(r.data() + 24, 10.0);
        velk::put_f64(r.data() + 32, 10.0);
        std::memcpy(r.data(), &h, 4);
        velk::put_le32(r.data() + 4, static_cast<uint32_t>(label));
        write(r, labelled ? int16_t{3} : int16_t{1});
    }
    // Segments and single-point figures drawn.
    static std::pair<int, int> counts() {
        GR_POLMOD(int16_t{0});
        int segments = 0, points = 0;
        for (const cad_test::Call& c : cad_test::calls()) {
            if (c.kind == 'P' && c.count() >= 2)
                segments += c.count() - 1;
            else
                ++points;
        }
        return {segments, points};
    }
    static int16_t count_of(int16_t list) { return STB_INFO(list, int16_t{block::kStbCount - 200}); }

    static constexpr int16_t kLayer = 4;
    plat_test::TempDir tmp_;
    std::filesystem::path old_;
    int16_t table_ = 0;
};

TEST_F(ContourLayer, ListsOfOneNameMergeIntoOneCodeList) {
    EXPECT_LT(LDR_MPV_TELI(int16_t{0}), 0);  // no VELK.MPV yet
    mpv_list("HL1", 1, 0.0, 1000.0, {{1.0, 1, 2, 11}, {5.0, 1, 2, 55}});
    mpv_list("HL1", 2, 1000.0, 2000.0, {{10.0, 1, 2, 77}});
    mpv_list("OTHER", 1, 0.0, 1000.0, {{2.0, 1, 2, 22}});
    EXPECT_EQ(LDR_MPV_TELI(int16_t{1}), 0);
    const int16_t list = LDR_MPV_TELI(int16_t{0});
    ASSERT_GT(list, 0);
    EXPECT_EQ(count_of(list), 3);
    STB_ZU(int16_t{0}, list);
    EXPECT_EQ(LDR_MPV_TELI(int16_t{2}), -1);

    // The layer's code list by its table's text, in entry order; the
    // current text is left as it was.
    line(100.0f, false);
    set_text("NONE");
    EXPECT_EQ(LDR_MPV_TELI(int16_t{1}), -2);
    int16_t handle = -5;
    const int16_t got = LDR_HLKODE(int16_t{0}, kLayer, int16_t{0}, handle);
    ASSERT_GT(got, 0);
    EXPECT_EQ(handle, got);
    EXPECT_EQ(text(), std::string("NONE") + std::string(10, ' '));
    std::vector<int16_t> codes;
    for (int16_t n = 1; n <= 3; ++n) codes.push_back(LDR_HLKODE(int16_t{1}, kLayer, n, handle));
    EXPECT_EQ(codes, (std::vector<int16_t>{55, 11, 77}));
    EXPECT_EQ(LDR_HLKODE(int16_t{1}, kLayer, int16_t{4}, handle), -2);
    EXPECT_EQ(handle, 0);
    EXPECT_EQ(LDR_HLKODE(int16_t{1}, kLayer, int16_t{1}, handle), -1);
    EXPECT_EQ(LDR_HLKODE(int16_t{0}, int16_t{5}, int16_t{0}, handle), 0);  // a layer without contours
}

TEST_F(ContourLayer, LabelsTakeTheirEntryOrTheDefaults) {
    mpv_list("HL1", 1, 0.0, 1000.0, {{1.0, 1, 2, 11, "###.##########", 7, 0.5}, {5.0, 1, 2, 55, "###.#", -1, 0.5}});
    const int16_t list = LDR_MPV_TELI(int16_t{0});
    ASSERT_GT(list, 0);
    const struct {
        int16_t flags;
        double h;
        float factor;
        int16_t status;
        size_t labels;
        double height;
        std::string text;
        bool filled;
    } cases[] = {
        {1, 1500.0, 2.0f, 0, 1, 0.7, "1500.00", false},       // no entry: 0.35 x the factor
        {3, 1500.0, 2.0f, 0, 1, 0.7, "1500.00", true},        // the box cleared first
        {1, 101.0, 2.0f, 0, 1, 1.0, "101.000000000", false},  // the pattern cut to 13
        {1 | 4, 100.0, 2.0f, 0, 0, 0.0, "", false},           // a negative label colour: nothing
        {1, 100.0, 2.0f, 0, 1, 1.0, "100.0", false},          // the colour given
        {0, 100.0, 2.0f, -1, 0, 0.0, "", false},
        {32, 100.0, 2.0f, -1, 0, 0.0, "", false},
    };
    for (const auto& c : cases) {
        labels().clear();
        cad_test::calls().clear();
        EXPECT_EQ(LDR_HOETDA(c.flags, int16_t{4}, c.h, 30.0, 30.0, 1.0, 0.0, list, c.factor), c.status) << c.flags;
        GR_POLMOD(int16_t{0});
        ASSERT_EQ(labels().size(), c.labels) << c.flags << " " << c.h;
        bool filled = false;
        for (const cad_test::Call& call : cad_test::calls()) filled = filled || call.kind == 'F';
        EXPECT_EQ(filled, c.filled) << c.flags;
        if (c.labels == 0) continue;
        EXPECT_NEAR(labels()[0].height, c.height, 1e-6) << c.flags << " " << c.h;
        EXPECT_EQ(labels()[0].text, c.text);
        if (c.filled) {
            EXPECT_GT(labels()[0].figures_before, 0u);  // the box is cleared before the text
        }
    }
    // Colour from the code list, with the palette bit.
    mpv_list("HL1", 2, 1000.0, 2000.0, {{10.0, 1, 2, 77, "", 9, 0.5}});
    STB_ZU(int16_t{0}, list);
    const int16_t again = LDR_MPV_TELI(int16_t{0});
    labels().clear();
    EXPECT_EQ(LDR_HOETDA(int16_t{1 | 8}, int16_t{4}, 1010.0, 30.0, 30.0, 1.0, 0.0, again, 1.0f), 0);
    ASSERT_EQ(labels().size(), 1u);
    EXPECT_EQ(labels()[0].colour, 9 | 256);
    STB_ZU(int16_t{0}, again);
    // A pattern without a digit position cannot show the height: the
    // label is the height in the default form, not the pattern's text.
    mpv_list("HL1", 3, 2000.0, 3000.0, {{10.0, 1, 2, 77, "m NN", 7, 0.5}});
    const int16_t third = LDR_MPV_TELI(int16_t{0});
    labels().clear();
    EXPECT_EQ(LDR_HOETDA(int16_t{1}, int16_t{4}, 2010.0, 30.0, 30.0, 1.0, 0.0, third, 1.0f), 0);
    ASSERT_EQ(labels().size(), 1u);
    EXPECT_EQ(labels()[0].text, "2010.00");
    STB_ZU(int16_t{0}, third);
}

// A label box is the plot text layout's box of the text centred on the
// label position (a width is the step of each character, none the font's
// widths), half a height larger on every side and, slanted, larger by half
// the lean on the side the text leans to.
TEST_F(ContourLayer, TextBoxAndLabelRecords) {
    const FontGuard fonts;
    struct Case {
        double width;
        const char* text;
        double want_x[4], want_y[4];
        double slant = 0.0;
    } cases[] = {
        {1.0, "AB", {8.5, 11.5, 11.5, 8.5}, {9.0, 9.0, 11.0, 11.0}},
        {0.0, "ABC", {8.25, 11.75, 11.75, 8.25}, {9.0, 9.0, 11.0, 11.0}},  // "C" half a height wide
        {0.5, "ABC", {8.75, 11.25, 11.25, 8.75}, {9.0, 9.0, 11.0, 11.0}},
        {1.0, "AB", {8.5, 11.75, 11.75, 8.5}, {9.0, 9.0, 11.0, 11.0}, 0.5},
        {1.0, "AB", {8.25, 11.5, 11.5, 8.25}, {9.0, 9.0, 11.0, 11.0}, -0.5},
    };
    for (const Case& c : cases) {
        mesh::LabelText style;
        style.height = 1.0;
        style.width = c.width;
        style.slant = c.slant;
        double xs[4], ys[4];
        LGR_TRECT(10.0, 10.0, c.text, static_cast<int32_t>(std::strlen(c.text)), style, xs, ys);
        for (int i = 0; i < 4; ++i) {
            EXPECT_NEAR(xs[i], c.want_x[i], 1e-4) << c.text << " " << c.width << " " << c.slant << " " << i;
            EXPECT_NEAR(ys[i], c.want_y[i], 1e-4) << c.text << " " << c.width << " " << c.slant << " " << i;
        }
    }

    std::vector<uint8_t> r(36, 0);
    velk::put_le32(r.data(), 77);
    velk::put_f64(r.data() + 4, 1.5);
    velk::put_f64(r.data() + 12, 2.5);
    velk::put_f64(r.data() + 20, 0.6);
    velk::put_f64(r.data() + 28, 0.8);
    int32_t number = write(r, 0);
    const int32_t short_one = write(std::vector<uint8_t>(20, 0), 0);
    double x = 0, y = 0, d1 = 0, d2 = 0;
    EXPECT_EQ(LDR_HOETLES(int16_t{0}, table_, number, x, y, d1, d2), 0);
    EXPECT_EQ(number, 77);
    EXPECT_EQ(std::vector<double>({x, y, d1, d2}), std::vector<double>({1.5, 2.5, 0.6, 0.8}));
    number = short_one;
    EXPECT_EQ(LDR_HOETLES(int16_t{0}, table_, number, x, y, d1, d2), -2);
    EXPECT_EQ(LDR_HOETLES(int16_t{1}, table_, number, x, y, d1, d2), -1);
}

TEST_F(ContourLayer, LinesThenLabelsThroughTheCodeList) {
    line(100.0f, false);
    line(1500.0f, false);  // no entry: not drawn
    // Without VELK.MPV nothing is drawn.
    LDR_HOEALL(int16_t{1}, kLayer);
    EXPECT_EQ(counts(), (std::pair<int, int>{0, 0}));

    mpv_list("HL1", 1, 0.0, 1000.0, {{1.0, 1, 2, 11}});
    // Lines and labels asked, no line carries labels: the lines only.
    cad_test::calls().clear();
    LDR_HOEALL(int16_t{1}, kLayer);
    const std::pair<int, int> lines_only = counts();
    EXPECT_EQ(lines_only, (std::pair<int, int>{2, 0}));
    EXPECT_TRUE(labels().empty());
    cad_test::calls().clear();
    LDR_HOEALL(int16_t{1 | 4}, kLayer);
    EXPECT_EQ(counts(), lines_only);
    EXPECT_EQ(LDR_DRE_FLT(int16_t{1}, int16_t{0}), 0);  // the filters are gone again

    // A labelled line: its label in the second run, after all lines.
    line(101.0f, true);
    cad_test::calls().clear();
    LDR_HOEALL(int16_t{1}, kLayer);
    EXPECT_EQ(counts().first, 4);
    ASSERT_EQ(labels().size(), 1u);
    EXPECT_EQ(labels()[0].text, "101.00");
    // Labels only.
    labels().clear();
    cad_test::calls().clear();
    LDR_HOEALL(int16_t{1 | 8}, kLayer);
    EXPECT_EQ(labels().size(), 1u);

    // Point marks after display code 20, gone again after 21.
    LDR_HOEALL(int16_t{20}, kLayer);
    cad_test::calls().clear();
    LDR_HOEALL(int16_t{1 | 4}, kLayer);
    const std::pair<int, int> marked = counts();
    LDR_HOEALL(int16_t{21}, kLayer);
    cad_test::calls().clear();
    LDR_HOEALL(int16_t{1 | 4}, kLayer);
    EXPECT_GT(marked, counts());

    // Only the given heights.
    cad_test::calls().clear();
    const double heights[1] = {101.0};
    EXPECT_EQ(LDR_HOELTAL1(int16_t{1 | 2 | 16}, kLayer, int16_t{1}, heights), 0);
    EXPECT_EQ(counts().first, 2);
}

// Labels of a pattern with a sign position, drawn with the layer: the
// contour at 0 shows no plus, those above and below their signs.
TEST_F(ContourLayer, ZeroContourLabelHasNoPlus) {
    mpv_list("HL1", 1, -100.0, 1000.0, {{1.0, 1, 2, 11, "\xF1###.##", 7, 0.5}});
    for (const float h : {-2.0f, 0.0f, 2.0f}) line(h, true);
    LDR_HOEALL(int16_t{1}, kLayer);
    std::vector<std::string> texts;
    for (const Label& l : labels()) texts.push_back(l.text);
    std::sort(texts.begin(), texts.end());
    EXPECT_EQ(texts, (std::vector<std::string>{"   0.00", "+  2.00", "-  2.00"}));
}

TEST_F(ContourLayer, DamagedClassesFileAndLabelChainEndSafely) {
    // A VELK.MPV that is no multi-list file: no code list, nothing drawn,
    // the file left as it was.
    const std::vector<char> junk(300, 'J');
    {
        std::ofstream out("VELK.MPV", std::ios::binary);
        out.write(junk.data(), static_cast<std::streamsize>(junk.size()));
    }
    line(100.0f, false);
    EXPECT_LT(LDR_MPV_TELI(int16_t{0}), 0);
    EXPECT_LT(LDR_MPV_TELI(int16_t{1}), 0);
    LDR_HOEALL(int16_t{1}, kLayer);
    EXPECT_EQ(counts(), (std::pair<int, int>{0, 0}));
    std::ifstream in("VELK.MPV", std::ios::binary);
    EXPECT_EQ(std::vector<char>(std::istreambuf_iterator<char>(in), {}), junk);
    in.close();

    // A label record that names itself as the next one: the walk ends.
    std::filesystem::remove("VELK.MPV");
    mpv_list("HL1", 1, 0.0, 1000.0, {{1.0, 1, 2, 11}});
    std::vector<uint8_t> r(36, 0);
    velk::put_f64(r.data() + 4, 15.0);
    velk::put_f64(r.data() + 12, 15.0);
    velk::put_f64(r.data() + 20, 1.0);
    const int32_t self = write(r, 0);
    velk::put_le32(r.data(), static_cast<uint32_t>(self));
    int32_t number = self;
    ASSERT_EQ(TBX_DS_SHR(int16_t{0}, table_, number, velk::to_addr(r.data()), int32_t{36}, 0), 0);
    std::vector<uint8_t> first = first_record(2, 0, 0, 0, 1.0f, 1.0f, {});
    const float h = 200.0f;
    std::memcpy(first.data(), &h, 4);
    velk::put_le32(first.data() + 4, static_cast<uint32_t>(self));
    write(first, 3);
    LDR_HOEALL(int16_t{1 | 8}, kLayer);
    EXPECT_FALSE(labels().empty());
    EXPECT_LE(labels().size(), static_cast<size_t>(LDR_H_ANZ(table_)) + 1);
}

TEST_F(ContourLayer, SelectorsTakeTheirColourPair) {
    // Pair A 5 for the active layer, pair B negative for normal drawing:
    // no lines then, but the labels still.
    mpv_list("HL1", 1, 0.0, 1000.0, {{1.0, 5, -1, 11}});
    line(101.0f, true);
    GRATTR(int16_t{0}, int16_t{0}, int16_t{5 | 256});
    LGR_LINIE(1.0, 1.0, 2.0, 2.0);
    GR_POLMOD(int16_t{0});
    const int pair_a = cad_test::calls().back().attr[0];
    cad_test::calls().clear();
    LDR_HOEALL(int16_t{2}, kLayer);
    GR_POLMOD(int16_t{0});
    int segments = 0;
    for (const cad_test::Call& c : cad_test::calls())
        if (c.kind == 'P' && c.count() == 2 && c.attr[0] == pair_a) ++segments;
    EXPECT_EQ(segments, 2);
    EXPECT_EQ(labels().size(), 1u);
    labels().clear();
    cad_test::calls().clear();
    LDR_HOEALL(int16_t{1}, kLayer);
    EXPECT_EQ(counts().first, 0);
    EXPECT_EQ(labels().size(), 1u);
}

// Without a test routine a label is a site-plan text: drawn with the plot
// text layout, centred on the position inside its cleared box.
TEST_F(ContourLayer, LabelIsASitePlanTextInsideItsBox) {
    const FontGuard fonts;
    mesh::set_label_text_routine(nullptr);
    mpv_list("HL1", 1, 0.0, 1000.0, {{1.0, 1, 2, 11, "###.#", 7, 0.5}});
    const int16_t list = LDR_MPV_TELI(int16_t{0});
    ASSERT_GT(list, 0);
    cad_test::calls().clear();
    ASSERT_EQ(LDR_HOETDA(int16_t{3}, int16_t{4}, 100.0, 30.0, 30.0, 1.0, 0.0, list, 4.0f), 0);
    GR_POLMOD(int16_t{0});
    STB_ZU(int16_t{0}, list);
    // The box: the fill; the text: every polyline after it, in graphic units.
    double bx0 = 1e9, bx1 = -1e9, by0 = 1e9, by1 = -1e9, tx0 = 1e9, tx1 = -1e9, ty0 = 1e9, ty1 = -1e9;
    bool box = false;
    int text_points = 0;
    for (const cad_test::Call& c : cad_test::calls()) {
        for (int i = 0; i < c.count(); ++i) {
            const double x = c.points[static_cast<size_t>(2 * i)] / 10.0;
            const double y = (600 - c.points[static_cast<size_t>(2 * i + 1)]) / 10.0;
            if (c.kind == 'F') {
                box = true;
                bx0 = std::min(bx0, x), bx1 = std::max(bx1, x), by0 = std::min(by0, y), by1 = std::max(by1, y);
            } else if (box) {
                ++text_points;
                tx0 = std::min(tx0, x), tx1 = std::max(tx1, x), ty0 = std::min(ty0, y), ty1 = std::max(ty1, y);
            }
        }
    }
    ASSERT_TRUE(box);
    ASSERT_GT(text_points, 0);
    // "100.0" of height 0.5 x 4, each character one height wide: 10 x 2,
    // centred on (30, 30); the box half a height larger on every side.
    EXPECT_NEAR(tx0, 25.0, 0.15);
    EXPECT_NEAR(tx1, 35.0, 0.15);
    EXPECT_NEAR(ty0, 29.0, 0.15);
    EXPECT_NEAR(ty1, 31.0, 0.15);
    EXPECT_NEAR(bx0, 24.0, 0.15);
    EXPECT_NEAR(bx1, 36.0, 0.15);
    EXPECT_NEAR(by0, 28.0, 0.15);
    EXPECT_NEAR(by1, 32.0, 0.15);
}

}  // namespace
