// Imports and the TIFF reader refused on their way: a target that is
// read-only or held open, each allocation refused in turn, a file index
// that does not take the description. Each is the routine's own failure,
// told before anything is decoded where it can be, and leaves no file, no
// handle and no window behind and an older raster as it was.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "../../../core/dialogs/tests/dialog_fixture.h"
#include "alloc_walk.h"
#include "block/blocks.h"
#include "dindex/dindex.h"
#include "filesys/hooks.h"
#include "iofail_walk.h"
#include "raster/handles.h"
#include "raster/services.h"
#include "raster/tiff.h"
#include "tiff_fixture.h"
#include "velk/guard.h"

namespace import_refusal_test {

using tiff_test::Bytes;
using tiff_test::Writer;

int32_t plenty() { return INT32_MAX; }
int g_reports = 0;
int32_t counting(double) {
    ++g_reports;
    return 0;
}
int g_clock_asked = 0;
float asked_clock() {
    ++g_clock_asked;
    return 1000.0f;
}

// A project folder with its file index, the screen up (the progress
// window), the rasters by bare names as the site plan gives them.
class ImportRefusals : public dialog_test::DialogTest {
  protected:
    void SetUp() override {
        DialogTest::SetUp();
        old_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_);
        filesys::reset_state();
        block::blocks_reset();
        dindex::reset();
        raster::reset_state();
        raster::reset_interface();
        raster::set_free_space(plenty);
        raster::set_seconds_clock(asked_clock);
        velk::guard_reset();
        ASSERT_EQ(INFOAUF(int16_t{1}), 1);
        g_reports = 0;
        g_clock_asked = 0;
    }
    void TearDown() override {
        plat::io_fail_disarm();
        plat::alloc_fail_disarm();
        for (int32_t h = 0; h < kRasterSlots; ++h)
            if (R_IsOK(h)) R_CloseRaster(h);
        INFOZU(int16_t{1});
        dindex::reset();
        raster::reset_interface();
        raster::reset_state();
        plat::files_reset();
        block::blocks_reset();
        filesys::reset_state();
        std::filesystem::current_path(old_);
        DialogTest::TearDown();
    }
    static void put(const std::string& name, const Bytes& b) {
        std::ofstream(name, std::ios::binary)
            .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    }
    static Bytes bytes(const std::string& name) {
        std::ifstream in(name, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), {});
    }
    // OUT.RAL as an older raster, 8 x 8 pixels of 9.
    static void older() {
        const int32_t h = R_CreateRaster("OUT.RAL", 'I', 8);
        ASSERT_GE(h, 0);
        ASSERT_EQ(R_CreateFrame(h, 8, 8, 8, 8), 1);
        for (int32_t y = 0; y < 8; ++y)
            for (int32_t x = 0; x < 8; ++x) ASSERT_EQ(R_SetPixel(h, y, x, 9), 1);
        ASSERT_EQ(R_CloseRaster(h), 1);
    }
    // The inputs: an 8-bit BMP and a GeoTIFF of 40 x 30 pixels.
    static void inputs() {
        Bytes rows;
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x) rows.push_back(static_cast<uint8_t>(x + y));
        put("IN.BMP", tiff_test::bmp(40, 30, 8, 0, rows));
        const Writer w(false);
        const auto tags = [&](uint32_t at) {
            return std::vector<tiff_test::Tag>{w.longs(256, {40}),
                                               w.longs(257, {30}),
                                               w.shorts(258, {8}),
                                               w.shorts(259, {1}),
                                               w.shorts(262, {1}),
                                               w.longs(273, {at}),
                                               w.longs(279, {1200}),
                                               w.doubles(33550, {0.5, 0.5, 0}),
                                               w.doubles(33922, {0, 0, 0, 300, 700, 0})};
        };
        Bytes tif = w.file(tags(0));
        tif = w.file(tags(static_cast<uint32_t>(tif.size())));
        tif.insert(tif.end(), rows.begin(), rows.end());
        put("IN.TIF", tif);
    }
    // The files of the folder but the file index and the protocol.
    static std::vector<std::string> files() {
        std::vector<std::string> out;
        for (const auto& e : std::filesystem::directory_iterator("."))
            if (e.path().filename() != "DATINFO7.DIS" && e.path().filename() != "protocol.txt")
                out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }
    static int open_handles() {
        int n = 0;
        for (int32_t h = 0; h < kRasterSlots; ++h) n += R_IsOK(h);
        return n;
    }
    static std::string description(const std::string& name) {
        char d[41] = {};
        if (INFOTRD(int16_t{0}, name.c_str(), static_cast<int32_t>(name.size()), d, 40) != 0) return "<none>";
        return std::string(d, 40);
    }
    std::filesystem::path old_;
};

struct Import {
    const char* name;
    std::function<int32_t()> run;
    int32_t done, failed;
};

const Import kImports[] = {
    {"BMP2RAS", [] { return BMP2RAS("IN.BMP", "OUT.RAL"); }, 1, 0},
    {"TIFF2RAS", [] { return TIFF2RAS("IN.TIF", "OUT.RAL", 16, 16); }, 1, 0},
    {"TIFG_RAL", [] { return TIFG_RAL("IN.TIF", "OUT.RAL", "Lageplan"); }, 0, -1},
};

// An older raster that is read-only, or held open (as the site plan holds
// its rasters), is refused as the store refuses to create it (6, cause 2)
// before anything is decoded: no progress, no window, nothing beside it.
TEST_F(ImportRefusals, AReadOnlyOrHeldTargetIsRefusedBeforeDecoding) {
    inputs();
    for (const Import& im : kImports) {
        for (const bool held : {false, true}) {
            SCOPED_TRACE(std::string(im.name) + (held ? " held" : " read-only"));
            older();
            const Bytes was = bytes("OUT.RAL");
            const std::vector<std::string> before = files();
            int32_t h = -1;
            if (held) {
                h = R_OpenRaster("OUT.RAL");
                ASSERT_GE(h, 0);
            } else {
                ASSERT_EQ(plat::file_set_attributes("OUT.RAL", plat::kAttrReadOnly), 0);
            }
            R_SetProgressProc(counting);
            g_reports = g_clock_asked = 0;
            const int16_t windows = screen::window_count();
            EXPECT_EQ(im.run(), im.failed);
            EXPECT_EQ(R_GetLastRasError(), 6);
            EXPECT_EQ(getEXCEPTION_CODE(), 2);
            EXPECT_EQ(g_reports, 0) << "nothing decoded";
            EXPECT_EQ(g_clock_asked, 0) << "no progress window";
            EXPECT_EQ(screen::window_count(), windows);
            EXPECT_EQ(files(), before) << "nothing beside the target";
            EXPECT_EQ(open_handles(), held ? 1 : 0);
            R_SetProgressProc(nullptr);
            if (held) {
                ASSERT_EQ(R_CloseRaster(h), 1);
            }
            ASSERT_EQ(plat::file_set_attributes("OUT.RAL", plat::kAttrNormal), 0);
            EXPECT_EQ(bytes("OUT.RAL"), was);
            EXPECT_EQ(description("OUT.RAL"), "<none>");
        }
        // Free again, the import goes through.
        EXPECT_EQ(im.run(), im.done) << im.name << " " << R_GetLastRasError();
        std::filesystem::remove("OUT.RAL");
    }
    EXPECT_EQ(velk::guard_reports(), 0);
}

// Each allocation of the imports and the readers refused in turn: the
// routine's own failure with 7 (never the guard's -1, which the caller of
// a 1/0 routine takes for done), no new file, no open handle, no progress
// window, the older raster and its description as they were; or the whole
// import.
TEST_F(ImportRefusals, EveryRefusalIsTheRoutinesOwnFailure) {
    inputs();
    struct Entry {
        const char* name;
        std::function<int32_t()> run;
        int32_t done, failed;
        bool writes;
    };
    std::vector<Entry> entries;
    for (const Import& im : kImports) entries.push_back({im.name, im.run, im.done, im.failed, true});
    entries.push_back({"CTiffFile_Open",
                       [] {
                           CTiffFile t{};
                           CTiffFile_CTiffFile(&t);
                           const int32_t ok = CTiffFile_Open(&t, "IN.TIF");
                           const bool whole = ok == 0 || (t.ImageWidth == 40 && t.file != 0);
                           CTiffFile_DESTRUCTOR(&t);
                           return whole ? ok : 2;
                       },
                       1, 0, false});
    entries.push_back({"GetTIFFInfo",
                       [] {
                           int32_t w = 0, h = 0, bits = 0, comp = 0, dpi = 0, ph = 0, order = 0;
                           uint32_t size = 0, file = 0;
                           const int32_t ok =
                               GetTIFFInfo("IN.TIF", &w, &h, &bits, &comp, &dpi, &ph, &order, &size, &file);
                           return ok == 1 && (w != 40 || h != 30) ? 2 : ok;
                       },
                       1, 0, false});
    const int16_t windows = screen::window_count();
    for (const Entry& e : entries) {
        SCOPED_TRACE(e.name);
        Bytes was;
        std::vector<std::string> before;
        int64_t refusals = 0;
        const int64_t allocations = plat_test::allocation_walk(
            [&] {
                for (int32_t h = 0; h < kRasterSlots; ++h)
                    if (R_IsOK(h)) R_CloseRaster(h);
                older();
                INFOTWR(int16_t{0}, "OUT.RAL", 7, "alt", 3);
                was = bytes("OUT.RAL");
                before = files();
            },
            [&] { return int64_t{e.run()}; },
            [&](const plat_test::AllocStep& step, int64_t result) {
                const int32_t code = R_GetLastRasError();
                // Routines of other libraries may answer a refusal by their own
                // guards; this one's must not reach its guard.
                if (step.guarded != 0) {
                    EXPECT_STRNE(velk::guard_last_routine(), e.name) << "the export guard caught it";
                }
                EXPECT_TRUE(result == e.done || result == e.failed) << result;
                EXPECT_EQ(open_handles(), 0);
                EXPECT_EQ(screen::window_count(), windows);
                EXPECT_EQ(files(), before) << "no file beside the target";
                if (result == e.failed) {
                    ++refusals;
                    EXPECT_NE(code, 0);
                    if (e.writes) {
                        EXPECT_EQ(bytes("OUT.RAL"), was);
                        EXPECT_EQ(description("OUT.RAL").substr(0, 3), "alt") << code;
                    }
                } else if (e.writes) {
                    EXPECT_NE(bytes("OUT.RAL"), was);
                }
                if (!step.refused) {
                    EXPECT_EQ(result, e.done);
                }
            },
            20000, 1);
        EXPECT_GT(allocations, 0);
        EXPECT_GT(refusals, 0);
    }
}

// The site plan's import records the description in the project's file
// index: one the index does not take fails the import (15) and leaves the
// older raster and its description as they were.
TEST_F(ImportRefusals, SitePlanImportFailsWhenTheDescriptionIsNotStored) {
    inputs();
    int64_t failed_runs = 0;
    Bytes was;
    const int64_t calls = plat_test::failure_walk({[&] {
                                                       older();
                                                       ASSERT_EQ(INFOTWR(int16_t{0}, "OUT.RAL", 7, "alt", 3), 0);
                                                       was = bytes("OUT.RAL");
                                                   },
                                                   [] { return int64_t{TIFG_RAL("IN.TIF", "OUT.RAL", "Lageplan")}; },
                                                   [&](bool failed, int64_t result) {
                                                       const int32_t code = R_GetLastRasError();
                                                       EXPECT_TRUE(result == 0 || result == -1);
                                                       EXPECT_EQ(open_handles(), 0);
                                                       if (!failed) {
                                                           EXPECT_EQ(result, 0);
                                                       }
                                                       if (result == -1) {
                                                           ++failed_runs;
                                                           EXPECT_EQ(code, 15);
                                                           EXPECT_EQ(bytes("OUT.RAL"), was);
                                                           EXPECT_EQ(description("OUT.RAL").substr(0, 3), "alt");
                                                       } else {
                                                           EXPECT_NE(bytes("OUT.RAL"), was);
                                                           EXPECT_EQ(description("OUT.RAL").substr(0, 8), "Lageplan");
                                                       }
                                                   }},
                                                  plat::IoFault::kFail, "DATINFO7.DIS");
    EXPECT_GT(calls, 0);
    EXPECT_GT(failed_runs, 0);
    EXPECT_EQ(files(), (std::vector<std::string>{"IN.BMP", "IN.TIF", "OUT.RAL"}));
}

}  // namespace import_refusal_test
