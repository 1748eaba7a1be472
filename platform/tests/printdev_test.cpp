// The print device: the printer list of the settings, and the promise that
// a job becomes one whole PDF or nothing.
#include "platform/printdev.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>

#include "platform/files.h"
#include "platform/process.h"
#include "test_dir.h"

namespace {

using plat_test::TempDir;

// Runs print jobs against a printer list written into a temporary folder, which is also where the
// "Ordner" printer puts its PDFs. The tests look up a printer, open a job, draw between page_begin
// and page_end, then close or abort it and look at the folder, the PDF's bytes or the page's
// pixels. The environment variable and the device's state are shared by the whole process, so the
// fixture sets them up and puts them back around each test.
class PrintDevTest : public ::testing::Test {
  protected:
    void SetUp() override {
        had_ = plat::env_get("VELK_PRINTERS", old_);
        plat::env_set("VELK_PRINTERS", dir_ / "PRINTERS.INI");
        // The stream is a temporary, destroyed at the end of this statement, so the list is
        // completely on disk before anything reads it.
        std::ofstream(dir_ / "PRINTERS.INI") << "; printers of this machine\n"
                                             << "[Ordner]\nfolder=" << dir_.path() << "\ndpi=600\npaper=297x420\n"
                                             << "offset=4x6\nmaxextent=0x0\n"
                                             << "[Buero]\nlp=buero-1\ndpi=abc\npaper=nonsense\n";
        plat::print::print_reset();
    }
    void TearDown() override {
        // A test that stops at a failed ASSERT may leave the switch armed, so it is released here
        // before anything else.
        plat::io_fail_disarm();
        plat::print::print_reset();
        if (had_)
            plat::env_set("VELK_PRINTERS", old_);
        else
            plat::env_unset("VELK_PRINTERS");
    }
    // Counts .TMP files as well, so an unfinished file left behind shows up like a finished PDF.
    // PRINTERS.INI lies in the same folder but has neither extension.
    int pdf_count() const {
        int n = 0;
        for (const auto& e : std::filesystem::directory_iterator(dir_.path()))
            n += e.path().extension() == ".PDF" || e.path().extension() == ".TMP";
        return n;
    }
    // Returns the job still open with one finished page; the caller has to close it. The checks
    // are EXPECTs because a function that returns a value cannot use ASSERT.
    int32_t one_page_job(const plat::print::Printer& p) {
        const int32_t job = plat::print::job_open(p, "", "Probe");
        EXPECT_EQ(plat::print::page_begin(job, 0, 0), 0);
        EXPECT_EQ(plat::print::text(job, 10, 10, "Punkt 1", 40, 24, {}), 0);
        EXPECT_EQ(plat::print::polyline(job, {0, 0, 100, 100, 200, 0}, 3, {255, 0, 0}, 0, 0), 0);
        EXPECT_EQ(plat::print::polygon(job, {0, 0, 50, 0, 50, 50}, {0, 0, 255}), 0);
        EXPECT_EQ(plat::print::page_end(job), 0);
        return job;
    }

    TempDir dir_;
    std::string old_;
    bool had_ = false;
};

TEST_F(PrintDevTest, PrinterListFromTheSettings) {
    const auto list = plat::print::printers();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].name, "Ordner");
    EXPECT_EQ(list[0].dpi, 600);
    EXPECT_EQ(list[0].paper_w_mm, 297.0);
    // Pairs are read as width x height or x by y: "offset=4x6" gives 6 for y, as "297x420" gives
    // 297 for the width.
    EXPECT_EQ(list[0].offset_y_mm, 6.0);
    EXPECT_EQ(list[0].max_w_mm, 0.0);
    EXPECT_EQ(list[1].lp_queue, "buero-1");
    EXPECT_EQ(list[1].dpi, 300);  // bad values keep the defaults
    EXPECT_EQ(list[1].paper_w_mm, 210.0);
    plat::print::Printer p;
    // The section is called "Buero", so the lookup has to ignore case.
    EXPECT_TRUE(plat::print::printer_find("BUERO", p));
    EXPECT_FALSE(plat::print::printer_find("Keller", p));
}

TEST_F(PrintDevTest, JobBecomesOnePdfOnlyWhenItEnds) {
    plat::print::Printer p;
    ASSERT_TRUE(plat::print::printer_find("Ordner", p));
    const int32_t job = one_page_job(p);
    EXPECT_EQ(pdf_count(), 0);
    ASSERT_EQ(plat::print::job_close(job), 0);
    EXPECT_EQ(pdf_count(), 1);
    std::ifstream in(dir_ / "DRUCK0001.PDF", std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    EXPECT_EQ(s.str().substr(0, 5), "%PDF-");
    // A closed job's number is no longer valid; a second close is refused and cannot write the
    // document again.
    EXPECT_EQ(plat::print::job_close(job), plat::print::kNoDevice);
    // Dropped jobs write nothing; drawing outside a page is refused.
    const int32_t dropped = plat::print::job_open(p, "", "Weg");
    // No page has been begun in this job, so the text call must fail.
    EXPECT_EQ(plat::print::text(dropped, 0, 0, "x", 10, 6, {}), plat::print::kNoDevice);
    plat::print::job_abort(dropped);
    EXPECT_EQ(pdf_count(), 1);
}

// A document of many 64 KB pieces comes out whole: the cross-reference
// offset at its end points at the table, so no byte was lost or doubled.
TEST_F(PrintDevTest, LongJobIsWrittenWhole) {
    plat::print::Printer p;
    ASSERT_TRUE(plat::print::printer_find("Ordner", p));
    const int32_t job = plat::print::job_open(p, "", "Lang");
    std::string line(80, ' ');
    std::mt19937 rng(3);  // text that compresses little
    for (int page = 0; page < 60; ++page) {
        ASSERT_EQ(plat::print::page_begin(job, 0, 0), 0);
        for (int row = 0; row < 60; ++row) {
            // 60 pages of 60 rows with 80 letters make 288,000 characters. A random choice among
            // 26 letters carries about 4.7 bits, so even ideal packing needs some 169,000 bytes,
            // above the 131,072 demanded below. Spaces or repeated text could shrink under that
            // limit. The fixed seed gives the same letters on each run.
            for (char& c : line) c = static_cast<char>('A' + rng() % 26);
            ASSERT_EQ(plat::print::text(job, 10, 10 + row * 40, line, 30, 15, {}), 0);
        }
        ASSERT_EQ(plat::print::page_end(job), 0);
    }
    ASSERT_EQ(plat::print::job_close(job), 0);
    std::ifstream in(dir_ / "DRUCK0001.PDF", std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string pdf = ss.str();
    ASSERT_GT(pdf.size(), 2u * 64 * 1024);
    EXPECT_EQ(pdf.substr(0, 5), "%PDF-");
    EXPECT_EQ(pdf.substr(pdf.size() - 6), "%%EOF\n");
    const size_t at = pdf.rfind("startxref");
    ASSERT_NE(at, std::string::npos);
    // "startxref" is 9 characters and a line break follows, hence 10; stoul then stops at the end
    // of the number. The last occurrence is searched for because the trailer stands at the end of
    // the file.
    const size_t xref = std::stoul(pdf.substr(at + 10));
    EXPECT_EQ(pdf.substr(xref, 4), "xref");
}

// Every failed write or rename of the PDF leaves no file behind.
TEST_F(PrintDevTest, FailedWriteLeavesNoFile) {
    plat::print::Printer p;
    ASSERT_TRUE(plat::print::printer_find("Ordner", p));
    for (int64_t nth : {1, 2, 3}) {
        SCOPED_TRACE(nth);
        const int32_t job = one_page_job(p);
        // Armed after the page is drawn, so the count starts with the I/O calls of job_close. Each
        // round opens a new job and moves the failure one call further.
        plat::io_fail_arm(nth);
        EXPECT_LT(plat::print::job_close(job), 0);
        // Shows that the negative result came from the switch and that job_close does make at
        // least `nth` calls.
        EXPECT_TRUE(plat::io_fail_fired());
        plat::io_fail_disarm();
        EXPECT_EQ(pdf_count(), 0);
    }
}

TEST_F(PrintDevTest, SpoolerThatCannotBeReachedIsAFailure) {
    plat::print::Printer p;
    ASSERT_TRUE(plat::print::printer_find("Buero", p));
    std::string path;
    plat::env_get("PATH", path);
    plat::env_set("PATH", dir_.path());  // no lp here
    const int32_t job = one_page_job(p);
    EXPECT_EQ(plat::print::job_close(job), plat::print::kSpoolFailed);
    // TearDown does not restore PATH, so it is done here. The checks since the change are EXPECTs,
    // which let the test run on to this line even when they fail.
    plat::env_set("PATH", path);
}

// Images stretched into a page's pixels: three grey pixels (0, 0x60, 0xF0)
// into two device pixels, and one pixel into two. Smoothing averages the
// pixels falling into each device pixel (each counted once, mirrored too);
// plain stretching and enlarging take whole pixels.
TEST_F(PrintDevTest, SmoothStretchAveragesTheImagePixelsOfEachDevicePixel) {
    const auto grey = [](uint32_t v) { return 0xFF000000u | v << 16 | v << 8 | v; };
    const std::vector<uint32_t> three = {grey(0), grey(0x60), grey(0xF0)};
    // For the smooth case the first device pixel gets 0 alone and the second the mean of the other
    // two: (0x60 + 0xF0) / 2 = 0xA8. Counting the middle pixel in both would give 0x30 on the
    // left. The mirrored case starts at x = 2 with width -2, covers the same two device pixels and
    // must give the same values swapped.
    const struct {
        plat::print::Stretch stretch;
        int32_t x, w;
        std::vector<uint32_t> image, left_right;
    } cases[] = {
        {plat::print::Stretch::kSmooth, 0, 2, three, {grey(0), grey(0xA8)}},
        {plat::print::Stretch::kSmooth, 2, -2, three, {grey(0xA8), grey(0)}},
        {plat::print::Stretch::kPlain, 0, 2, three, {grey(0), grey(0xF0)}},
        {plat::print::Stretch::kSmooth, 0, 2, {grey(0x60)}, {grey(0x60), grey(0x60)}},
    };
    plat::print::Printer p;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.w);
        const int32_t job = plat::print::job_open(p, "", "Bild");
        ASSERT_EQ(plat::print::page_begin(job, 0, 0), 0);
        EXPECT_EQ(plat::print::image(job, c.x, 0, c.w, 1, static_cast<int32_t>(c.image.size()), 1, c.image, c.stretch),
                  0);
        std::vector<uint32_t> px;
        // The page is still open when its pixels are read. Three are requested although the image
        // covers two, so the third must show the white background, proving that nothing was drawn
        // past the edge.
        ASSERT_EQ(plat::print::page_pixels(job, 3, 1, {255, 255, 255}, px), 0);
        EXPECT_EQ(px[0] & 0xFFFFFFu, c.left_right[0] & 0xFFFFFFu);
        EXPECT_EQ(px[1] & 0xFFFFFFu, c.left_right[1] & 0xFFFFFFu);
        EXPECT_EQ(px[2] & 0xFFFFFFu, 0xFFFFFFu);
        // Aborting drops the job, so no PDF is written for these pages.
        plat::print::job_abort(job);
    }
}

}  // namespace
