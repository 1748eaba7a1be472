// Turning, filling and palette merging of the active raster, and the file
// left as it was when they are cancelled or have nothing to do.
#include <fstream>
#include <functional>
#include <iterator>

#include "imgsite_fixture.h"
#include "alloc_walk.h"
#include "iofail_walk.h"
#include "platform/display.h"
#include "raster/services.h"
#include "velk/le.h"

namespace {

using namespace imgsite_test;

int32_t plenty() { return INT32_MAX; }
int32_t g_stop = 0;
int32_t answer(double) { return g_stop; }

std::vector<char> bytes(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class ImgSiteRewrite : public ImgSiteTest {
  protected:
    void SetUp() override {
        ImgSiteTest::SetUp();
        raster::set_free_space(plenty);
        imgsite::set_progress_window(false);
        g_stop = 0;
        R_SetProgressProc(answer);
        program("PELTAR  ");
    }
    void TearDown() override {
        imgsite::set_progress_window(true);
        raster::set_free_space(nullptr);
        ImgSiteTest::TearDown();
    }
    // Active 8-bit raster of 6 x 4 pixels of one metre from (1000, 2000),
    // pixel (r, c) = 10 r + c + 1 (never the background 0).
    int32_t numbered() {
        make("N.RAL", 'I', 8, 6, 4, 1000, 2000);
        const int32_t h = R_OpenRaster("N.RAL");
        for (int32_t r = 0; r < 4; ++r)
            for (int32_t c = 0; c < 6; ++c) EXPECT_EQ(R_SetPixel(h, r, c, uint32_t(10 * r + c + 1)), 1);
        EXPECT_EQ(R_CloseRaster(h), 1);
        activate("N.RAL");
        return GET_HAND("N.RAL");
    }
    static uint32_t pixel(int32_t r, int32_t c) {
        int32_t h = -1;
        char name[kImgNameSize];
        GET_ACT(h, name);
        uint8_t p[3] = {};
        EXPECT_EQ(R_GetPixel(h, r, c, p), 1) << r << " " << c;
        return p[0];
    }
    static std::vector<double> geo() {
        double x = 0, y = 0, w = 0, h = 0;
        EXPECT_EQ(RAL_GEO(int16_t{0}, x, y, w, h), 0);
        return {x, y, w, h};
    }
    static bool no_temporaries() {
        for (const auto& e : std::filesystem::directory_iterator("."))
            if (e.path().extension() == ".tmp") return false;
        return true;
    }
};

TEST_F(ImgSiteRewrite, TurnsMovePixelsAndGeoreference) {
    ASSERT_GE(numbered(), 0);
    EXPECT_EQ(RAL_KIPP(1000.0, 2000.0, int16_t{0}), 0);
    EXPECT_EQ(RAL_KIPP(1000.0, 2000.0, int16_t{4}), -1);
    // A quarter turn about the upper-left corner: 4 x 6 pixels, 4 x 6 metres.
    ASSERT_EQ(RAL_KIPP(1000.0, 2000.0, int16_t{1}), 0);
    EXPECT_EQ(geo(), (std::vector<double>{1000, 2006, 4, 6}));
    int32_t w = 0, h = 0;
    EXPECT_EQ(RAL_NPIX(w, h), 0);
    EXPECT_EQ(std::vector<int32_t>({w, h}), std::vector<int32_t>({4, 6}));
    for (int32_t i = 0; i < 6; ++i)
        for (int32_t j = 0; j < 4; ++j) EXPECT_EQ(pixel(i, j), uint32_t(10 * j + (5 - i) + 1)) << i << " " << j;
    // Back with a clockwise quarter turn, then two half turns.
    ASSERT_EQ(RAL_KIPP(1000.0, 2000.0, int16_t{3}), 0);
    EXPECT_EQ(geo(), (std::vector<double>{1000, 2000, 6, 4}));
    ASSERT_EQ(RAL_KIPP(1003.5, 1990.25, int16_t{2}), 0);
    EXPECT_EQ(pixel(0, 0), 36u);
    ASSERT_EQ(RAL_KIPP(1003.5, 1990.25, int16_t{2}), 0);
    EXPECT_EQ(geo(), (std::vector<double>{1000, 2000, 6, 4}));
    for (int32_t r = 0; r < 4; ++r)
        for (int32_t c = 0; c < 6; ++c) EXPECT_EQ(pixel(r, c), uint32_t(10 * r + c + 1));
    EXPECT_TRUE(no_temporaries());
}

TEST_F(ImgSiteRewrite, QuarterTurnOfTheDocumentedExample) {
    make("G.RAL", 'R', 24, 20, 10, 1000, 2000);
    int32_t h = R_OpenRaster("G.RAL");
    ASSERT_EQ(R_SetGeometry(h, 1000, 2000, 100, 50), 1);
    ASSERT_EQ(R_CloseRaster(h), 1);
    activate("G.RAL");
    ASSERT_GE(GET_HAND("G.RAL"), 0);
    ASSERT_EQ(RAL_KIPP(1000.0, 2000.0, int16_t{1}), 0);
    EXPECT_EQ(geo(), (std::vector<double>{1000, 2100, 50, 100}));
}

TEST_F(ImgSiteRewrite, AllBackgroundTwoColourRasterTurnsWithoutPixels) {
    const int32_t h0 = R_CreateRaster("B.RAL", 'B', 1);
    ASSERT_GE(h0, 0);
    ASSERT_EQ(R_CreateFrame(h0, 40, 24, 16, 16), 1);
    ASSERT_EQ(R_SetGeometry(h0, 0, 24, 40, 24), 1);
    ASSERT_EQ(R_CloseRaster(h0), 1);
    activate("B.RAL");
    for (int16_t mode : {int16_t{1}, int16_t{3}}) {
        ASSERT_GE(GET_HAND("B.RAL"), 0);
        ASSERT_EQ(RAL_KIPP(0.0, 0.0, mode), 0) << mode;
        int32_t w = 0, h = 0;
        RAL_NPIX(w, h);
        EXPECT_EQ(std::vector<int32_t>({w, h}),
                  mode == 1 ? std::vector<int32_t>({24, 40}) : std::vector<int32_t>({40, 24}));
        int32_t handle = -1;
        char name[kImgNameSize];
        GET_ACT(handle, name);
        CFrame* f = R_GetFrame(handle, 0);
        ASSERT_NE(f, nullptr);
        for (uint32_t r = 0; r < f->rows; ++r)
            for (uint32_t c = 0; c < f->columns; ++c)
                EXPECT_EQ(CFrame_GetQuadrant(f, int32_t(r), int32_t(c))->offset, 0u) << "no pixel written";
    }
}

TEST_F(ImgSiteRewrite, CancelledTurnLeavesTheFileAsItWas) {
    ASSERT_GE(numbered(), 0);
    int32_t h = -1;
    char name[kImgNameSize];
    GET_ACT(h, name);
    ASSERT_EQ(R_SaveRaster(h), 1);
    const std::vector<char> before = bytes("N.RAL");
    g_stop = 1;
    EXPECT_EQ(RAL_KIPP(1000.0, 2000.0, int16_t{1}), 9);
    EXPECT_EQ(bytes("N.RAL"), before);
    EXPECT_TRUE(no_temporaries());
    EXPECT_EQ(pixel(0, 0), 1u);
}

TEST_F(ImgSiteRewrite, PaletteMergingAndItsRefusals) {
    ASSERT_GE(numbered(), 0);
    int32_t h = -1;
    char name[kImgNameSize];
    GET_ACT(h, name);
    // The fixture's palette has no two equal entries.
    ASSERT_EQ(R_SaveRaster(h), 1);
    const std::vector<char> before = bytes("N.RAL");
    EXPECT_EQ(RAS_REOR(), -1);
    EXPECT_EQ(bytes("N.RAL"), before);
    int16_t r = 0, g = 255, b = 0;  // entry 12 = entry 0
    ASSERT_EQ(RAL_ERGB(int16_t{1}, int16_t{12}, r, g, b), 0);
    r = 3;
    g = 252;
    b = 1;  // entry 23 = entry 3
    ASSERT_EQ(RAL_ERGB(int16_t{1}, int16_t{23}, r, g, b), 0);
    g_stop = 1;
    EXPECT_EQ(RAS_REOR(), 9);
    EXPECT_EQ(pixel(1, 1), 12u);
    EXPECT_TRUE(no_temporaries());
    g_stop = 0;
    ASSERT_EQ(RAS_REOR(), 0);
    EXPECT_EQ(pixel(1, 1), 0u);
    EXPECT_EQ(pixel(2, 2), 3u);
    EXPECT_EQ(pixel(2, 3), 24u);
    EXPECT_TRUE(no_temporaries());
}

// The progress window of a turn and of a palette merge names the work and
// the file: Esc pressed while it runs asks the stop question over it, and
// its rows are read while the question waits ("n": the work goes on).
TEST_F(ImgSiteRewrite, ProgressTitlesNameTheWorkAndTheFile) {
    ASSERT_GE(numbered(), 0);
    int16_t r = 0, g = 255, b = 0;  // entry 12 = entry 0: something to merge
    ASSERT_EQ(RAL_ERGB(int16_t{1}, int16_t{12}, r, g, b), 0);
    imgsite::set_progress_window(true);
    struct Case {
        const char* title;
        std::function<int16_t()> run;
    } cases[] = {{"N.RAL Bild wird gedreht...", [] { return RAL_KIPP(1000.0, 2000.0, int16_t{2}); }},
                 {"N.RAL Palette wird reorganisiert...", [] { return RAS_REOR(); }}};
    for (const Case& c : cases) {
        std::string shown;
        plat::InputEvent esc;
        esc.kind = plat::InputEvent::Kind::kKey;
        esc.key = plat::Key::kEscape;
        plat::display_post_event(esc);
        cad_test::Step no = key('n');
        no.check = [&] {
            for (int16_t i = 1; i <= screen::window_count(); ++i) {
                const WindowRecord& w = *screen::window_at(i);
                for (int16_t row = 0; row < w.bottom - w.top - 1; ++row)
                    shown += screen::window_row(w.number, row) + "\n";
            }
        };
        steps().push_back(no);
        EXPECT_EQ(c.run(), 0) << c.title;
        EXPECT_NE(shown.find(c.title), std::string::npos) << shown;
        steps().clear();
    }
}

TEST_F(ImgSiteRewrite, FillRepaintsUnlessTransparentBackground) {
    ASSERT_GE(numbered(), 0);
    const double xs[4] = {1000.0, 1006.0, 1006.0, 1000.0}, ys[4] = {1996.5, 1996.5, 1998.5, 1998.5};
    const int16_t zero = 0;
    painted().clear();
    ASSERT_EQ(RAL_FIPO(int16_t{4}, xs, ys, zero, zero, zero, int16_t{77}), 0);
    EXPECT_EQ(pixel(2, 3), 77u);
    EXPECT_EQ(pixel(0, 3), 4u);
    EXPECT_EQ(painted().size(), 1u);
    int32_t h = -1;
    char name[kImgNameSize];
    GET_ACT(h, name);
    ASSERT_EQ(R_SetTransparent(h, 1), 1);
    painted().clear();
    ASSERT_EQ(RAL_FIPO(int16_t{4}, xs, ys, zero, zero, zero, int16_t{0}), 0);
    EXPECT_EQ(pixel(2, 3), 0u);
    EXPECT_TRUE(painted().empty());
    EXPECT_TRUE(no_temporaries());
    // Stopped while filling: the raster comes back from its backup.
    g_stop = 1;
    EXPECT_EQ(RAL_FIPO(int16_t{4}, xs, ys, zero, zero, zero, int16_t{99}), 9);
    EXPECT_EQ(pixel(2, 3), 0u);
    EXPECT_TRUE(no_temporaries());
}

// A polygon wholly beside the raster fills nothing: -1 as the fill asks,
// but no box claims the raster could not be saved, and the file and the
// screen are as they were.
TEST_F(ImgSiteRewrite, FillBesideTheRasterTellsNoFailure) {
    ASSERT_GE(numbered(), 0);
    int32_t h = -1;
    char name[kImgNameSize];
    GET_ACT(h, name);
    ASSERT_EQ(R_SaveRaster(h), 1);
    const std::vector<char> before = bytes("N.RAL");
    imgsite::set_message_hook(nullptr);
    const int16_t windows = screen::window_count();
    std::string shown;
    cad_test::Step enter = key(13);
    enter.check = [&] {
        const WindowRecord& w = *screen::window_at(screen::window_count());
        for (int16_t r = 0; r < w.bottom - w.top - 2; ++r) shown += screen::window_row(w.number, r) + "\n";
    };
    cad_test::steps().push_back(enter);
    const int16_t zero = 0;
    painted().clear();
    struct Polygon {
        const char* where;
        double xs[4], ys[4];
    };
    for (const Polygon& p : {Polygon{"right", {2000, 2006, 2006, 2000}, {1996.5, 1996.5, 1998.5, 1998.5}},
                             Polygon{"above", {1000, 1006, 1006, 1000}, {2100, 2100, 2102, 2102}}}) {
        EXPECT_EQ(RAL_FIPO(int16_t{4}, p.xs, p.ys, zero, zero, zero, int16_t{77}), -1) << p.where;
        EXPECT_EQ(cad_test::steps().size(), 1u) << p.where << ": a box was shown: " << shown;
        EXPECT_EQ(screen::window_count(), windows) << p.where;
    }
    cad_test::steps().clear();
    EXPECT_TRUE(painted().empty());
    EXPECT_EQ(pixel(2, 3), 24u);
    EXPECT_TRUE(no_temporaries());
    EXPECT_TRUE(bytes("N.RAL") == before) << "the file is untouched";
}

}  // namespace

namespace {

using namespace imgsite_test;

// The rewrites of the active raster with their file calls failing, and the
// refusals the user meets: a read-only raster, a save that fails.
class ImgSiteRewriteFailures : public ImgSiteRewrite {
  protected:
    // The active 8-bit raster of `numbered()`, palette entry 12 the same as
    // entry 0 (pixel (1, 1) is 12: something to merge).
    void start() {
        imgsite::reset();
        R_SetFramePaintProc(record_paint);
        imgsite::set_message_hook([this](int16_t n, const std::string& s) { messages_.emplace_back(n, s); });
        for (int32_t h = 0; h < 100; ++h)
            if (R_IsOK(h)) R_CloseRaster(h);
        std::filesystem::remove("N.RAL");
        make("N.RAL", 'I', 8, 6, 4, 1000, 2000);
        int32_t h = R_OpenRaster("N.RAL");
        uint8_t p[768];
        ASSERT_EQ(R_GetPalette(h, p), 1);
        std::memcpy(p + 36, p, 3);
        ASSERT_EQ(R_SetPalette(h, p), 1);
        for (int32_t r = 0; r < 4; ++r)
            for (int32_t c = 0; c < 6; ++c) ASSERT_EQ(R_SetPixel(h, r, c, uint32_t(10 * r + c + 1)), 1);
        ASSERT_EQ(R_CloseRaster(h), 1);
        activate("N.RAL");
        ASSERT_GE(GET_HAND("N.RAL"), 0);
        messages_.clear();
        g_stop = 0;
    }
    // What the file holds: its size in pixels and every pixel, read through
    // a handle of its own (the layer's handles closed meanwhile).
    static std::vector<uint32_t> stored() {
        CLSRAS("N.RAL");
        std::vector<uint32_t> out;
        const int32_t h = R_OpenRaster("N.RAL");
        uint8_t frame[kFrameEntrySize];
        if (h >= 0 && R_GetFrameHeader(h, 0, frame) == 1) {
            const auto w = static_cast<int32_t>(velk::get_le32(frame + 8)),
                       ht = static_cast<int32_t>(velk::get_le32(frame + 12));
            out = {uint32_t(w), uint32_t(ht)};
            uint8_t p[3] = {};
            for (int32_t r = 0; r < ht; ++r)
                for (int32_t c = 0; c < w; ++c) out.push_back(R_GetPixel(h, r, c, p) == 1 ? p[0] : 999u);
        }
        if (h >= 0) R_CloseRaster(h);
        LAG_REOPEN("N.RAL");
        return out;
    }
    // The rows of the top window while the box it is waits for Enter.
    static void answer_box(std::string& shown) {
        cad_test::Step enter = key(13);
        enter.check = [&shown] {
            const WindowRecord& w = *screen::window_at(screen::window_count());
            for (int16_t r = 0; r < w.bottom - w.top - 1; ++r) shown += screen::window_row(w.number, r) + "\n";
        };
        steps().push_back(enter);
    }
};

const double kXs[4] = {1000.0, 1006.0, 1006.0, 1000.0}, kYs[4] = {1996.5, 1996.5, 1998.5, 1998.5};

struct Rewrite {
    const char* name;
    std::function<int16_t()> run;
};
const Rewrite kRewrites[] = {
    {"turn", [] { return RAL_KIPP(1003.0, 1998.0, int16_t{2}); }},
    {"fill",
     [] {
         const int16_t zero = 0;
         return RAL_FIPO(int16_t{4}, kXs, kYs, zero, zero, zero, int16_t{77});
     }},
    {"merge", [] { return RAS_REOR(); }},
};

// Every file call of each rewrite failing in turn, and every write coming
// short: the caller gets -1 and the user the message naming the raster, or
// the rewrite is complete; the file reads back wholly as before or wholly
// as after, and no temporary file is left.
TEST_F(ImgSiteRewriteFailures, EveryFileCallOfARewriteFails) {
    for (const Rewrite& c : kRewrites) {
        SCOPED_TRACE(c.name);
        start();
        const std::vector<uint32_t> before = stored();
        ASSERT_EQ(c.run(), 0);
        const std::vector<uint32_t> after = stored();
        ASSERT_NE(after, before);
        for (const plat::IoFault fault : {plat::IoFault::kFail, plat::IoFault::kShortWrite}) {
            int16_t result = 0;
            const int64_t calls = plat_test::failure_walk(
                {[&] { start(); }, [&] { return int64_t{result = c.run()}; },
                 [&](bool fired, int64_t) {
                     const std::vector<uint32_t> now = stored();
                     if (result == 0) {
                         EXPECT_EQ(now, after);
                     } else {
                         EXPECT_EQ(result, -1);
                         EXPECT_EQ(now, before);
                         ASSERT_FALSE(messages_.empty());
                         EXPECT_EQ(messages_.back(), (std::pair<int16_t, std::string>{24000, "N.RAL"}));
                     }
                     if (!fired) {
                         EXPECT_EQ(result, 0);
                     }
                     EXPECT_TRUE(no_temporaries());
                     EXPECT_EQ(open_rasters(), 1);
                 }},
                fault);
            EXPECT_GT(calls, 0);
        }
    }
}

// Every allocation of each rewrite refused in turn: -1 and the message, or
// the rewrite complete; the file wholly as before or as after, no temporary
// file, no raster handle and no window left behind.
TEST_F(ImgSiteRewriteFailures, EveryAllocationOfARewriteIsRefused) {
    for (const Rewrite& c : kRewrites) {
        SCOPED_TRACE(c.name);
        start();
        const std::vector<uint32_t> before = stored();
        ASSERT_EQ(c.run(), 0);
        const std::vector<uint32_t> after = stored();
        const int16_t windows = screen::window_count();
        const int64_t allocations = plat_test::allocation_walk([&] { start(); }, [&] { return int64_t{c.run()}; },
                                                               [&](const plat_test::AllocStep& step, int64_t result) {
                                                                   const std::vector<uint32_t> now = stored();
                                                                   if (result == 0) {
                                                                       EXPECT_EQ(now, after);
                                                                   } else {
                                                                       EXPECT_EQ(result, -1);
                                                                       EXPECT_EQ(now, before);
                                                                       ASSERT_FALSE(messages_.empty());
                                                                       EXPECT_EQ(messages_.back().first, 24000);
                                                                   }
                                                                   if (!step.refused) {
                                                                       EXPECT_EQ(result, 0);
                                                                   }
                                                                   EXPECT_TRUE(no_temporaries());
                                                                   EXPECT_EQ(open_rasters(), 1);
                                                                   EXPECT_EQ(screen::window_count(), windows);
                                                               });
        EXPECT_GT(allocations, 0);
    }
}

// Stopped while its close fails: the raster comes back as it was, also
// after it is saved later, and no copy of it is left.
TEST_F(ImgSiteRewriteFailures, AStoppedRewriteWhoseSaveFailsLeavesTheFile) {
    for (const Rewrite& c : kRewrites) {
        SCOPED_TRACE(c.name);
        start();
        const std::vector<uint32_t> before = stored();
        plat_test::failure_walk({[&] {
                                     start();
                                     g_stop = 1;
                                 },
                                 [&] { return int64_t{c.run()}; },
                                 [&](bool, int64_t result) {
                                     g_stop = 0;
                                     EXPECT_TRUE(result == 9 || result == -1) << result;
                                     EXPECT_EQ(stored(), before);
                                     EXPECT_TRUE(no_temporaries());
                                 }},
                                plat::IoFault::kFail, "N.RAL");
    }
}

// Merging the palette of a read-only raster: the box says so, every time,
// and no copy of the raster is left behind.
TEST_F(ImgSiteRewriteFailures, MergingAReadOnlyRasterLeavesNoCopy) {
    start();
    CLSRAS("N.RAL");
    ASSERT_EQ(plat::file_set_attributes("N.RAL", plat::kAttrReadOnly), 0);
    LAG_REOPEN("N.RAL");
    const std::vector<char> before = bytes("N.RAL");
    imgsite::set_message_hook(nullptr);
    const int16_t windows = screen::window_count();
    for (int attempt = 0; attempt < 2; ++attempt) {
        std::string shown;
        answer_box(shown);
        EXPECT_EQ(RAS_REOR(), -1);
        EXPECT_NE(shown.find("Datei N.RAL ist schreibgesch"), std::string::npos) << shown;
        EXPECT_TRUE(steps().empty());
        EXPECT_TRUE(no_temporaries());
        EXPECT_EQ(bytes("N.RAL"), before);
        EXPECT_EQ(pixel(1, 1), 12u);
        EXPECT_EQ(screen::window_count(), windows);
    }
    EXPECT_FALSE(cad_test::ran_out());
    CLSRAS("N.RAL");
    plat::file_set_attributes("N.RAL", plat::kAttrNormal);
}

// Deleting the active raster while its save fails: the box names it, the
// caller gets -1, and the raster stays on disk, open and active with its
// change; the next try saves and deletes it.
TEST_F(ImgSiteRewriteFailures, DeletingARasterWhoseSaveFailsKeepsIt) {
    start();
    int16_t r = 9, g = 9, b = 9;
    ASSERT_EQ(RAL_ERGB(int16_t{1}, int16_t{200}, r, g, b), 0);  // a change not yet saved
    imgsite::set_message_hook(nullptr);
    std::string shown;
    answer_box(shown);
    plat::io_fail_arm(1, plat::IoFault::kFail, "N.RAL");
    EXPECT_EQ(RAL_LOSH(), -1);
    plat::io_fail_disarm();
    EXPECT_NE(shown.find("Bild N.RAL konnte nicht gespeichert werden!"), std::string::npos) << shown;
    EXPECT_TRUE(steps().empty());
    EXPECT_TRUE(std::filesystem::exists("N.RAL"));
    int32_t h = -1;
    char name[kImgNameSize];
    GET_ACT(h, name);
    EXPECT_GE(h, 0);
    EXPECT_STREQ(name, "N.RAL");
    int16_t rr = 0, gg = 0, bb = 0;
    EXPECT_EQ(RAL_ERGB(int16_t{0}, int16_t{200}, rr, gg, bb), 0);
    EXPECT_EQ(std::vector<int16_t>({rr, gg, bb}), std::vector<int16_t>({9, 9, 9}));
    EXPECT_EQ(RAL_LOSH(), 0);
    EXPECT_FALSE(std::filesystem::exists("N.RAL"));
    EXPECT_EQ(open_rasters(), 0);
    EXPECT_FALSE(cad_test::ran_out());
}

}  // namespace
