// The label blocks of the network drawing on a headless CAD view of 10
// pixels per metre showing (0, 0) to (40, 40). Every text handed to the
// site-plan text drawing is recorded.
#include "kanal/labeldraw.h"

#include <cmath>
#include <filesystem>
#include <cstring>
#include <string>
#include <vector>

#include "../../cad/tests/cad_fixture.h"
#include "block/blocks.h"
#include "block/mdb.h"
#include "gfxkit/gfxkit.h"
#include "kanal/drawstate.h"
#include "kanal/geometry.h"
#include "kanal/labels.h"
#include "kanal/netdraw.h"
#include "kanal/settings.h"
#include "sitelib/objdraw.h"
#include "test_dir.h"
#include "vecdraw/texts.h"
#include "velk/cnf.h"

namespace {

namespace stdfs = std::filesystem;

// The parts of a drawn text that the tests compare, held by value so that they outlive the call
// that reported them.
struct Label {
    std::string text;
    double x, y;
    int32_t attributes;
    float cosine, sine, size, width;
    int16_t font_kind;
};

// One list shared by the observer and the tests. It outlives a single test, so it has to be
// emptied before a drawing is measured.
std::vector<Label>& labels() {
    static std::vector<Label> l;
    return l;
}

// Runs as the text drawing's observer. The text is taken by its character count, so it needs no
// terminating zero.
void keep(char, const sitelib::TextRecord& t, int16_t) {
    labels().push_back(Label{std::string(t.text, static_cast<size_t>(t.characters)), t.x, t.y, t.style.attributes,
                             t.style.cosine, t.style.sine, t.style.size, t.style.width, t.font_kind});
}

// The labels' characters are drawn with a stroke font; the test gives one
// whose characters draw nothing.
int16_t any_font(int16_t) { return 1; }
int16_t full_width(int16_t, int16_t) { return 100; }
void no_strokes(int16_t, float, float, float, float, float, float, int16_t, float, int16_t, int16_t, int16_t, float,
                PointOutput) {}
const vecdraw::FontService kFont{any_font, any_font, full_width, no_strokes};

// Fills a fixed record field: the value, then blanks up to the size, with no terminating zero. The
// value must not be longer than the field.
void put(char* field, size_t size, const char* value) {
    std::memset(field, ' ', size);
    std::memcpy(field, value, std::strlen(value));
}

// Builds a record that ends the network: both ends lie on one point and the end node is "$$END".
// The pipe's values are filled in as well, because pipe() later turns such a record into a pipe.
// Diameter and wall are in millimetres, so 1000 and 120 make an outer radius of 0.62 m.
IS manhole(const char* name, double e, double n, int16_t diameter, int16_t wall) {
    IS r;
    IS_INI(0, r);
    put(r.AKNOT, 18, name);
    put(r.EKNOT, 18, "$$END");
    r.R1 = r.R2 = e;
    r.H1 = r.H2 = n;
    r.SLANG = diameter;
    r.SWD = wall;
    r.INP = 1;
    r.HPROF = 300;
    put(r.MEDIUM, 6, "SW");
    put(r.NRKA, 13, "K1");
    put(r.HNR, 13, "H7");
    r.SA = 101.0f;
    r.SE = 100.5f;
    return r;
}

// Works on its own copy of the first record and ties its end to the start of the second. The
// number in next counts records from 1 and must agree with the order given to network(). The
// length is the plan distance, 20 m between manholes at 5 and 25.
IS pipe(IS from, const IS& to, int16_t next) {
    std::memcpy(from.EKNOT, to.AKNOT, 18);
    from.R2 = to.R1;
    from.H2 = to.H1;
    from.NNF = 1;
    from.NF[0] = next;
    from.HLEN = std::hypot(to.R1 - from.R1, to.H1 - from.H1);
    return from;
}

// Item words: bit k of each word switches item base + k on.
struct Words {
    // The braces in words({...}) follow this order, and the labels of one record are drawn in it
    // too.
    int16_t manhole = 0, pipe = 0, numbers = 0, start = 0, end = 0;
};

class KanalLabelDraw : public cad_test::CadTest {
  protected:
    void SetUp() override {
        CadTest::SetUp();
        block::blocks_reset();
        ASSERT_EQ(_BLKINI(int16_t{0}), 0);
        block::mdb_reset();
        kanal::drawstate_reset();
        gfxkit::reset();
        ASSERT_EQ(c_GFXKIT_INITIALIZE(10, 0), 0);
        int16_t x = 0, y = 0, w = 400, h = 400, device = 0;
        GRFPOS(int16_t{0}, x, y, w, h, device);
        double rx = 0, ry = 0;
        LAG_XYNULL(int16_t{0}, rx, ry);
        // The 400 pixels set above spread over these 40 metres give the 10 pixels per metre that
        // the pixel sizes depend on.
        GRFAUS(int16_t{0}, 0.f, 0.f, 40.f, 40.f);
        LGR_INI(int16_t{0});
        ASSERT_EQ(KB_PTB(int16_t{0}, int16_t{1}, int16_t{9506}), 0);
        kanal::LabelSettings& s = kanal::label_settings();
        // At 1:500 a character 1.5 m high in the plan is 3 mm high on paper.
        s.scale = 500.0f;
        s.text_mode = 16;
        labels().clear();
        // Installed after the view is set up and the list emptied, so that only what a test draws
        // is recorded.
        sitelib::set_text_draw_observer(keep);
        vecdraw::set_font_service(&kFont);
    }
    // The font service and the observer are global, so they are taken out again before the drawing
    // state goes. The base class is torn down last, as it was set up first.
    void TearDown() override {
        vecdraw::set_font_service(nullptr);
        sitelib::set_text_draw_observer(nullptr);
        KB_PTB(int16_t{1}, int16_t{1}, int16_t{0});
        LGR_END(int16_t{0});
        kanal::drawstate_reset();
        block::blocks_reset();
        gfxkit::reset();
        CadTest::TearDown();
    }
    // Sets all five words on each call, so no item stays on from an earlier call in the same test.
    static void words(const Words& w) {
        kanal::LabelSettings& s = kanal::label_settings();
        s.manhole = w.manhole;
        s.pipe = w.pipe;
        s.numbers = w.numbers;
        s.start = w.start;
        s.end = w.end;
    }
    // Writes the records to a new block file, the first as record 1, so a record's place in the
    // vector plus one is the number its neighbours use. The checks are EXPECT because ASSERT
    // cannot be used in a function that returns a value.
    VS network(const std::vector<IS>& records) {
        VS h;
        std::memset(&h, 0, sizeof h);
        VS_INI(0, h);
        h.NETZ = 1;
        h.FLAG = kanal::kFromFile;
        h.LUN = BLKDAUF(int16_t{0}, "", 0);
        EXPECT_GT(+h.LUN, 0);
        for (size_t i = 0; i < records.size(); ++i)
            EXPECT_TRUE(kanal::write_record(h.LUN, static_cast<int32_t>(i + 1), records[i]));
        h.NSATZ = static_cast<int32_t>(records.size());
        return h;
    }
    // Draws the labels of one record and returns just those, in drawing order. The record is the
    // one passed in, which may differ from its copy in the file.
    static std::vector<Label> text(const VS& h, const IS& r) {
        labels().clear();
        KG_TEXT(int16_t{0}, h, r);
        return labels();
    }
};

// The same pipe is drawn in both directions. Its middle is (25 + 5) / 2 = 15 either way, and the
// two attribute values change places between the size label and the number label when the
// direction changes.
TEST_F(KanalLabelDraw, PipeLabelsReadFromTheLeft) {
    words({0, 1 << 1, 1 << 8, 0, 0});
    struct Case {
        double from, to;
        int32_t pipe, numbers;
    } cases[] = {
        {25.0, 5.0, 59, 55},  // east to west: turned round
        {5.0, 25.0, 55, 59},
    };
    for (const Case& c : cases) {
        // The end manhole comes first because pipe() copies its name and position. It becomes
        // record 2 in network().
        const IS end = manhole("B", c.to, 20.0, 1000, 120);
        const IS start = pipe(manhole("A", c.from, 20.0, 1000, 120), end, 2);
        const std::vector<Label> l = text(network({start, end}), start);
        ASSERT_EQ(l.size(), 2u) << c.from;
        EXPECT_EQ(l[0].text, "DN300");
        EXPECT_EQ(l[0].attributes, c.pipe);
        EXPECT_FLOAT_EQ(l[0].cosine, 1.0f) << "readable from the left";
        EXPECT_NEAR(l[0].x, 15.0, 1e-9) << "at the pipe's middle";
        EXPECT_NEAR(l[0].y, 20.0, 1e-9);
        EXPECT_EQ(l[1].text, "H7");
        EXPECT_EQ(l[1].attributes, c.numbers);
    }
}

TEST_F(KanalLabelDraw, ChannelAndPipeNumberShareALine) {
    // Bits 7, 8 and 9 stand for the channel number, the pipe number and the full flow.
    words({0, 0, (1 << 7) | (1 << 8) | (1 << 9), 0, 0});
    const IS end = manhole("B", 25.0, 20.0, 1000, 120);
    IS start = pipe(manhole("A", 5.0, 20.0, 1000, 120), end, 2);
    start.QVOLL = 12.34f;
    VS h = network({start, end});
    std::vector<Label> l = text(h, start);
    ASSERT_EQ(l.size(), 1u);
    // The first two items are joined by "/", and "$\" starts the second text line. The flow of
    // 12.34 is shown with one decimal.
    EXPECT_EQ(l[0].text, "K1/H7$\\Qv:12.3 l/s");
    // Only the record in memory changes here; the file still holds "K1". The label follows the
    // record passed to KG_TEXT.
    put(start.NRKA, 13, "");
    l = text(h, start);
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0].text, "H7$\\Qv:12.3 l/s") << "no channel number: the pipe number alone";
    words({0, 0, 1 << 7, 0, 0});
    EXPECT_TRUE(text(h, start).empty()) << "an empty line draws nothing";
}

TEST_F(KanalLabelDraw, ManholeLabelBesideTheSymbol) {
    words({1 << 1, 0, 0, 0, 0});
    const IS end = manhole("B", 25.0, 20.0, 1000, 120);
    IS start = pipe(manhole("A", 5.0, 20.0, 1000, 120), end, 2);
    const VS h = network({start, end});
    kanal::draw_options().manholes = true;
    std::vector<Label> l = text(h, start);
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0].text, "   A");
    // The outer radius is 0.5 + 0.12 = 0.62 m and is applied along the diagonal: 0.62 / √2 = 0.438
    // in each direction.
    EXPECT_NEAR(l[0].x, 5.0 - 0.438, 1e-3) << "moved left and up by the outer radius";
    EXPECT_NEAR(l[0].y, 20.0 + 0.438, 1e-3);
    EXPECT_FLOAT_EQ(l[0].cosine, 1.0f);
    EXPECT_FLOAT_EQ(l[0].sine, 0.0f);
    // With no symbol to clear, the label returns to the manhole's centre.
    kanal::draw_options().manholes = false;
    l = text(h, start);
    ASSERT_EQ(l.size(), 1u);
    EXPECT_NEAR(l[0].x, 5.0, 1e-9);
    // Further outlets of the manhole carry no manhole label; 100 does.
    for (int16_t mark : {int16_t{1}, int16_t{99}, int16_t{100}}) {
        start.FLAG = mark;
        EXPECT_EQ(text(h, start).size(), mark == 100 ? 1u : 0u) << mark;
    }
    // Outside the view: nothing.
    const IS far = manhole("F", 60.0, 20.0, 1000, 120);
    // The manhole at 60 lies beyond the view's edge at 40. It need not be in the file, as an end
    // record is labelled without its neighbours.
    EXPECT_TRUE(text(h, far).empty());
}

// Every label is h·f by w·f metres in the plan: at scale 500 characters of
// 1.5 by 1.05 metres, in pixel mode the pixel sizes. The manhole label is
// drawn at that width like the pipe labels, not at a fifth of its height
// (or, after "Pixel", tens of metres wide).
TEST_F(KanalLabelDraw, ManholeAndPipeLabelsShareTheirCharacterSize) {
    words({1 << 1, 1 << 1, 0, 0, 0});
    const IS end = manhole("B", 25.0, 20.0, 1000, 120);
    const IS start = pipe(manhole("A", 5.0, 20.0, 1000, 120), end, 2);
    const VS h = network({start, end});
    kanal::LabelSettings& s = kanal::label_settings();
    struct Case {
        // The expected pixel sizes come from PIXFAK, so they follow the view made in SetUp.
        const char* mode;
        uint8_t text_mode;
        float height, width;  // metres in the plan
    } cases[] = {
        {"scale 500", 16, 1.5f, 1.05f},
        {"pixel", 16 | 32, PIXFAK(int16_t{12}), PIXFAK(int16_t{8})},
    };
    // Must match the 12 and 8 in the table above. The first case leaves them unused, since only
    // the 32 in text_mode selects pixel sizes.
    s.pixel_height = 12;
    s.pixel_width = 8;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        s.text_mode = c.text_mode;
        const std::vector<Label> l = text(h, start);
        ASSERT_EQ(l.size(), 2u);
        for (const Label& label : l) {
            SCOPED_TRACE(label.text);
            EXPECT_NEAR(label.size, c.height, 1e-4 * c.height);
            EXPECT_NE(label.font_kind, 1) << "fixed pitch: the width is a length";
            EXPECT_NEAR(label.width, c.width, 1e-4 * c.width);
        }
    }
}

TEST_F(KanalLabelDraw, EndRecordAndPipeEnds) {
    // One item in each word, so a full pipe record gives five labels: manhole 0, pipe 1, number 2,
    // start 3 and end 4.
    words({1 << 1, 1 << 1, 1 << 8, 1 << 1, 1 << 1});
    const IS end = manhole("B", 25.0, 20.0, 1000, 120);
    // The two manholes differ in size, so a mix-up of the ends would show: 0.4 + 0.1 = 0.5 m here
    // against 0.62 m at the end.
    const IS start = pipe(manhole("A", 5.0, 20.0, 800, 100), end, 2);
    const VS h = network({start, end});
    std::vector<Label> l = text(h, end);
    ASSERT_EQ(l.size(), 1u) << "an end record: the manhole label alone";
    EXPECT_EQ(l[0].text, "   B");

    // Without manholes the ends' labels sit at the centres.
    l = text(h, start);
    ASSERT_EQ(l.size(), 5u);
    EXPECT_EQ(l[3].text, "101.000");
    EXPECT_NEAR(l[3].x, 5.0, 1e-9);
    EXPECT_EQ(l[3].attributes, 48 + 1 + 4);
    EXPECT_NEAR(l[3].size, 0.7f * l[1].size, 1e-5) << "start values are smaller";
    EXPECT_EQ(l[4].text, "100.500");
    EXPECT_NEAR(l[4].x, 25.0, 1e-9);
    EXPECT_EQ(l[4].attributes, 48 + 2 + 4);
    // With manholes at the outer wall of each: 0.5 m at the start, 0.62 m at the end.
    kanal::draw_options().manholes = true;
    l = text(h, start);
    ASSERT_EQ(l.size(), 5u);
    EXPECT_NEAR(l[3].x, 5.5, 1e-6);
    EXPECT_NEAR(l[4].x, 25.0 - 0.62, 1e-6);
    // A missing end manhole drops the end label only.
    IS broken = start;
    // The network has two records, so number 7 leads to none. The start label needs no neighbour
    // and stays.
    broken.NF[0] = 7;
    l = text(h, broken);
    ASSERT_EQ(l.size(), 4u);
    EXPECT_EQ(l[3].text, "101.000");
}

TEST_F(KanalLabelDraw, NetworkDrawsLabelsWhenSwitchedOn) {
    words({1 << 1, 1 << 1, 0, 0, 0});
    // Built from the last manhole backwards, because each pipe needs the record it leads to.
    const IS c = manhole("C", 35.0, 20.0, 1000, 120);
    const IS b = pipe(manhole("B", 20.0, 20.0, 1000, 120), c, 3);
    const IS a = pipe(manhole("A", 5.0, 20.0, 1000, 120), b, 2);
    VS h = network({a, b, c});
    labels().clear();
    // SetUp reset the drawing options, which leaves labels off, so the network is drawn without
    // text.
    KG_ZEICH(int16_t{0}, h);
    EXPECT_TRUE(labels().empty());
    kanal::draw_options().labels = true;
    KG_ZEICH(int16_t{0}, h);
    EXPECT_EQ(labels().size(), 5u) << "three manholes, two pipes";
    // Manholes taken from the point database without a point: no labels.
    h.FLAG = kanal::kFromPoints;
    // The label needs INP to be set when the manholes come from the point database; the
    // coordinates still in the record do not count.
    IS pointless = a;
    pointless.INP = 0;
    EXPECT_TRUE(text(h, pointless).empty());
}

TEST_F(KanalLabelDraw, NodeMarkSizesFollowTheStoredPixelHeight) {
    const stdfs::path old = stdfs::current_path();
    plat_test::TempDir tmp;
    // An empty working directory, so that the first KNOINI meets no project record and the one
    // made below stays out of the source tree.
    stdfs::current_path(tmp.path());
    CNF_RESET();
    // No project record: a 12-pixel text.
    KNOINI(int16_t{0});
    // A reference to the shared sizes, so the checks after the second KNOINI see the new values
    // without fetching them again.
    const kanal::NodeSizes& n = kanal::node_sizes();
    EXPECT_FLOAT_EQ(n.mark, PIXFAK(int16_t{8}));
    EXPECT_FLOAT_EQ(n.text_height, PIXFAK(int16_t{12}));
    EXPECT_FLOAT_EQ(n.text_width, PIXFAK(int16_t{8}));
    ASSERT_EQ(CNFNEU(int16_t{2}), 0);
    std::vector<uint8_t> b(4096, 0);
    // Byte 20 of the settings record holds the pixel height of the text. The width follows at
    // about seven tenths in whole pixels: 20 gives 14, and the 12 used without a record gives 8.
    b[20] = 20;
    ASSERT_EQ(CNFSHR(int16_t{2}, kanal::kSettingsRecord, b.data(), int16_t{4096}), 0);
    KNOINI(int16_t{0});
    EXPECT_FLOAT_EQ(n.text_height, PIXFAK(int16_t{20}));
    EXPECT_FLOAT_EQ(n.text_width, PIXFAK(int16_t{14}));
    EXPECT_GT(n.text_height, n.mark);
    CNF_RESET();
    // Back to the old directory before tmp is destroyed, since some systems cannot remove a
    // directory that is in use.
    stdfs::current_path(old);
}

}  // namespace
