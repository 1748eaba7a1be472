// The raster image module on old raster files made by the project builder:
// survey, convert, commit and roll-back with the converter's services
// recorded, the new rasters read back through the raster store, the two
// tile codings, damaged files and failed file calls.
#include "cv_image/cv_image.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "../../common/tests/no_handles.h"
#include "block/blocks.h"
#include "block/heap.h"
#include "block/mdb.h"
#include "cvmod_fuzz.h"
#include "cvmod_report_fixture.h"
#include "filesys/hooks.h"
#include "iofail_walk.h"
#include "mkproj70/mkproj70.h"
#include "mkproj70/rasters.h"
#include "platform/files.h"
#include "raster/handles.h"
#include "raster/raster.h"
#include "rounds.h"
#include "screen/registry.h"
#include "velk/cnf.h"
#include "velk/le.h"
#include "velk/ptv.h"
#include "velk/texts.h"

namespace fs = std::filesystem;

namespace {

using cvmod_fuzz::Bytes;
using cvmod_fuzz::slurp;
using cvmod_fuzz::spit;
using cvmod_test::Report;
using cvmod_test::said;
using mkproj70::OldRaster;
// A reference to one shared recorder, so `rep = Report{}` in the tests clears that recorder itself
// and the next step starts with empty messages and steps.
Report& rep = cvmod_test::report();

// One tile is 128 by 128 pixels. A height is therefore rounded up to whole tile rows: 128 gives 1,
// 130 gives 2, 300 gives 3. The work counts and steps expected below all follow from this.
constexpr uint32_t kTilePixels = 16384;
constexpr uint64_t kBandMax = uint64_t{64} << 20;  // the module's own

// The modes used here are 0 for the survey, whose result is the number of tile rows to do, 1 for
// the convert, 3 for the commit and 4 for the roll-back. The status starts at 77, which no test
// expects, so a mode that left it unset would show up as a failure.
int16_t run(int16_t mode) {
    int16_t status = 77;
    CV_IMAGE(mode, status);
    return status;
}

// Sets only what nearly each test varies; magic, palette, geometry and the other fields keep the
// builder's defaults until a test changes them. The seed tells apart images of equal size.
OldRaster raster(const std::string& name, int bits, int width, int height, uint32_t seed = 1) {
    OldRaster r;
    r.name = name;
    r.bits = bits;
    r.width = width;
    r.height = height;
    r.seed = seed;
    return r;
}

// For the case tables whose lambdas get only the folder; inside the fixture `make` does the same.
void make_at(const fs::path& folder, const OldRaster& r) { spit(folder / r.name, mkproj70::old_raster_bytes(r)); }

// The offset of the tile table entry of tile `index`.
size_t entry_of(const Bytes& b, size_t index) { return velk::get_le32(b.data() + 6) + 6 * index; }

// A record of the project file; empty when there is none.
Bytes record(int16_t number) {
    uint8_t buf[400] = {};
    // A positive result is the record's length in bytes. Zero or a negative status both become an
    // empty record, which the tests read as "not there".
    const int16_t n = CNFLES(int16_t{2}, number, buf, int16_t{sizeof buf});
    return n > 0 ? Bytes(buf, buf + n) : Bytes{};
}

// CVI_CONVERT with the names as blank-padded fields of 14 characters.
int16_t convert_file(const std::string& old_name, const std::string& new_name, int16_t& abort) {
    // Works on copies because `resize` pads them in place: "A.ral" becomes 5 characters and 9
    // blanks. A name longer than 14 characters would be cut. The two lengths go along because the
    // fields are not read as C strings.
    std::string a = old_name, b = new_name;
    a.resize(14, ' ');
    b.resize(14, ' ');
    return CVI_CONVERT(a.data(), 14, b.data(), 14, abort);
}

// Gives each test a folder with an empty project file and freshly reset services. Tests lay old
// rasters into the folder, call `run` with a mode and then compare the folder's names and bytes
// and what `rep` recorded.
class CvImage : public cvmod_test::ModuleTest<cv_image::set_report_hooks> {
  protected:
    // The order matters: the heap is reset and set up before the block services, and the project
    // file is made last, when the services are in their starting state. The protocol writer is
    // replaced by one that drops its text, so only the report hooks keep messages.
    void SetUp() override {
        ModuleTest::SetUp();
        filesys::reset_state();
        block::heap_reset();
        ASSERT_EQ(_HEAP_INI(), 0);
        screen::registry_reset();
        block::blocks_reset();
        block::mdb_reset();
        ASSERT_EQ(_BLKINI(int16_t{0}), 0);
        CNF_RESET();
        velk::ptv::reset();
        raster::reset_state();
        velk::texts::set_protocol_writer([](std::string_view) {});
        ASSERT_EQ(CNFNEU(int16_t{2}), 0);
    }
    // Open rasters are looked for first, because `raster::reset_state` further down would wipe the
    // evidence. The band limit is put back as some tests set it to 0, and the heap goes last,
    // after the modules reset before it.
    void TearDown() override {
        for (int32_t h = 0; h < kRasterSlots; ++h) {
            EXPECT_EQ(raster::slot_raster(h), nullptr) << "raster left open: " << h;
            // The leak has been reported by now; closing the raster lets the rest of the clear-up
            // run without an open file.
            if (raster::slot_raster(h) != nullptr) (void)R_CloseRaster(h);
        }
        cv_image::set_band_max(kBandMax);
        ModuleTest::TearDown();
        CNF_RESET();
        velk::texts::set_protocol_writer(nullptr);
        raster::reset_state();
        block::mdb_reset();
        block::blocks_reset();
        filesys::reset_state();
        plat::files_reset();
        block::heap_reset();
    }

    void make(const OldRaster& r) { spit(file(r.name), mkproj70::old_raster_bytes(r)); }
    // Name and content of the files in the folder. Two such snapshots compared with each other
    // show that a step changed, added or removed nothing.
    cvmod_fuzz::Files files() const { return cvmod_fuzz::files_of(tmp_.path()); }
    // Survey and convert; the convert's status.
    int16_t convert() {
        (void)run(0);
        return run(1);
    }

    // Every pixel of the new raster `name` against the old image, as the
    // conversion takes it over; the new file's header into `header`.
    void expect_pixels(const std::string& name, const OldRaster& old, int bits, uint8_t* header = nullptr) {
        // A failed ASSERT here leaves only this helper, not the calling test, and a raster opened
        // before it stays open until TearDown finds it.
        const int32_t h = R_OpenRaster(file(name).c_str());
        ASSERT_GE(h, 0) << name;
        uint8_t own[kRasterHeaderSize];
        ASSERT_EQ(R_GetFileHeader(h, header != nullptr ? header : own), 1);
        const CFrame* f = R_GetFrame(h, 0);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->width, static_cast<uint32_t>(old.width));
        EXPECT_EQ(f->height, static_cast<uint32_t>(old.height));
        int wrong = 0;
        for (int y = 0; y < old.height; ++y)
            for (int x = 0; x < old.width; ++x) {
                const uint8_t v = mkproj70::raster_pixel(old, y, x);
                // What the old value turns into: with 1 bit anything but 0 becomes 1, with 4 bits
                // only the low half stays, so 0x83 gives 3, and with 8 bits the value is kept.
                const uint8_t want = bits == 1 ? (v != 0 ? 1 : 0) : bits == 4 ? v & 0x0F : v;
                uint8_t px[3] = {};
                // The counter is raised for each wrong pixel, but only the first three are
                // printed; a wholly wrong image would otherwise give tens of thousands of
                // messages. The total is checked after the loops.
                if ((R_GetPixel(h, y, x, px) != 1 || px[0] != want) && ++wrong <= 3)
                    ADD_FAILURE() << name << " pixel " << y << "," << x << ": " << int{px[0]} << " for " << int{want};
            }
        EXPECT_EQ(wrong, 0);
        EXPECT_EQ(R_CloseRaster(h), 1);
    }
};

// ---- Survey.

TEST_F(CvImage, SurveyCountsTileRowsOfOldFilesAndDeletesTheRasterList) {
    // Each case lays its files, puts a raster list into the project file, surveys, converts and
    // rolls back, so that the next case starts from a folder without new files.
    struct Case {
        const char* what;
        std::vector<OldRaster> files;
        int16_t work;
    };
    // The size would give one tile row; only the magic 1998 keeps this file out of the count and
    // out of the convert.
    OldRaster newer = raster("NEU.RAL", 8, 128, 128);
    newer.magic = 1998;
    // 600 lines are four full tile rows and 88 lines more, hence 5. Together with the 3 rows of
    // the 300 lines of A.ral the survey must return 8.
    OldRaster second = raster("B.RAZ", 4, 200, 600);  // 5 tile rows
    second.magic = 1997;
    const Case cases[] = {
        {"no raster files", {}, 0},
        {"3 and 5 tile rows", {raster("A.ral", 8, 300, 300), second}, 8},
        {"magic 1998: not counted", {newer}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The project file must stay, as the fixture made it and the records below are written to
        // it.
        for (const auto& n : names())
            if (n != "VELK7.PRD") fs::remove(file(n));
        for (const OldRaster& r : c.files) make(r);
        mkproj70::ProjectFile list;
        mkproj70::put_raster_list(list, {"A.ral"});
        for (const auto& [number, bytes] : list.records)
            ASSERT_GE(
                CNFSHR(int16_t{2}, static_cast<int16_t>(number), bytes.data(), static_cast<int16_t>(bytes.size())), 0);
        // The list made by the builder need not reach the last number of the range, so 11909 is
        // written by hand. The check after the survey then covers the range up to its upper end.
        const uint8_t last[2] = {9, 9};
        ASSERT_GE(CNFSHR(int16_t{2}, int16_t{11909}, last, int16_t{2}), 0);
        const auto before = files();

        EXPECT_EQ(run(0), c.work);
        for (int16_t n = 11900; n <= 11909; ++n) EXPECT_TRUE(record(n).empty()) << n;
        // Deleting records changes the project file, so it is left out of the comparison. For the
        // others `before.at` throws if the survey made a file that was not there.
        auto after = files();
        after.erase("VELK7.PRD");
        for (const auto& [name, bytes] : after) EXPECT_EQ(bytes, before.at(name)) << name;
        EXPECT_TRUE(rep.protocol.empty() && rep.window.empty());

        // The convert reports one step per tile row; other files get no new file.
        EXPECT_EQ(run(1), 0);
        // With a work count of 8 this is a list of eight ones: the steps reported by the convert
        // add up to what the survey promised.
        EXPECT_EQ(rep.steps, std::vector<int16_t>(static_cast<size_t>(c.work), 1));
        size_t made = 0;
        // New files are known by the @ that takes the place of the first letter of the extension.
        for (const auto& n : names()) made += n.find('@') != std::string::npos;
        EXPECT_EQ(made, c.work > 0 ? c.files.size() : 0u);
        EXPECT_EQ(run(4), 0);
        rep = Report{};
    }
}

// A project converted before keeps its raster list: only a 7.0 project's goes.
TEST_F(CvImage, SurveyOfA75ProjectKeepsTheRasterList) {
    // Low byte first: 0xEE is 238 and 0x02 counts 512, together 750. Record 1 is where the survey
    // finds the project's version.
    const uint8_t version[16] = {0xEE, 0x02};  // 750
    ASSERT_GE(CNFSHR(int16_t{2}, int16_t{1}, version, int16_t{16}), 0);
    mkproj70::ProjectFile list;
    mkproj70::put_raster_list(list, {"LUFT.ral", "KARTE.raz"});
    for (const auto& [number, bytes] : list.records)
        ASSERT_GE(CNFSHR(int16_t{2}, static_cast<int16_t>(number), bytes.data(), static_cast<int16_t>(bytes.size())),
                  0);
    EXPECT_EQ(run(0), 0);
    // The same kind of list that the survey deletes in the test before; here its records must
    // still be there, 11904 with its content and 11902 at its full length of 260 bytes.
    EXPECT_EQ(record(11904), (Bytes{2, 0}));
    EXPECT_EQ(record(11902).size(), 260u);
}

// The snapshots include the project file, so a refused mode may not write there either.
TEST_F(CvImage, AnUnknownModeIsRefusedAndDoesNothing) {
    make(raster("A.RAL", 8, 128, 128));
    const auto before = files();
    EXPECT_EQ(run(2), -2);
    EXPECT_EQ(files(), before);
    EXPECT_TRUE(rep.protocol.empty() && rep.steps.empty());
}

// ---- Convert, commit, roll-back.

TEST_F(CvImage, AnUpperCaseFileIsConvertedAndCommittedUnderTheLowerCaseExtension) {
    // 200 lines give 2 tile rows, so the survey returns 2 and the convert reports two steps of 1.
    const OldRaster old = raster("A.RAL", 8, 300, 200, 5);
    make(old);
    const Bytes old_bytes = slurp(file("A.RAL"));

    EXPECT_EQ(run(0), 2);
    ASSERT_EQ(run(1), 0);
    EXPECT_EQ(rep.steps, (std::vector<int16_t>{1, 1}));
    EXPECT_EQ(rep.protocol, (std::vector<std::string>{"Beginn der Konvertierung der Datei A.RAL",
                                                      "Konvertierung der Datei A.RAL erfolgreich beendet"}));
    // The same two lines go to the protocol and to the window, in the same order.
    EXPECT_EQ(rep.window, rep.protocol);
    EXPECT_EQ(rep.errors + rep.warnings, 0);
    // Before the commit both files stand side by side. The new name is in lower case but for its
    // stem, although the old extension was RAL.
    EXPECT_EQ(names(), (std::vector<std::string>{"A.@al", "A.RAL", "VELK7.PRD"}));
    EXPECT_EQ(slurp(file("A.RAL")), old_bytes);
    // Kept before the commit renames the file, to show afterwards that A.ral holds these bytes and
    // not the old ones.
    const Bytes converted = slurp(file("A.@al"));
    expect_pixels("A.@al", old, 8);

    EXPECT_EQ(run(3), 0);
    EXPECT_EQ(names(), (std::vector<std::string>{"A.ral", "VELK7.PRD"}));
    EXPECT_EQ(slurp(file("A.ral")), converted);
    // Run again, as a journal may: nothing left to do.
    EXPECT_EQ(run(3), 0);
    EXPECT_EQ(names(), (std::vector<std::string>{"A.ral", "VELK7.PRD"}));
    // The new file is no old file: a second run finds no work.
    EXPECT_EQ(run(0), 0);
}

// A Linux folder may hold names equal but for case: their new files and
// final names would be one, so neither is touched.
TEST_F(CvImage, OldFilesEqualButForCaseAreLeftAlone) {
    // The first two names differ only in case and are not counted. Only B.ral is left, with 256
    // lines and so 2 tile rows.
    make(raster("A.RAL", 8, 128, 128, 1));
    make(raster("a.ral", 8, 128, 128, 2));
    make(raster("B.ral", 8, 128, 256, 3));
    const Bytes upper = slurp(file("A.RAL")), lower = slurp(file("a.ral"));
    EXPECT_EQ(run(0), 2);
    ASSERT_EQ(run(1), 0);
    EXPECT_EQ(names(), (std::vector<std::string>{"A.RAL", "B.@al", "B.ral", "VELK7.PRD", "a.ral"}));
    EXPECT_EQ(run(3), 0);
    EXPECT_EQ(names(), (std::vector<std::string>{"A.RAL", "B.ral", "VELK7.PRD", "a.ral"}));
    // A new file left for them by some other run is not put in place of either.
    spit(file("A.@al"), Bytes(900, 1));
    // The commit finds A.@al but two old files that it could belong to. It gives -2 and deletes
    // neither; the roll-back below removes the stray new file.
    EXPECT_EQ(run(3), -2);
    EXPECT_TRUE(said(rep.protocol, "Fehler: kann alte Datei A.ral nicht löschen (-2)-Abbruch!"));
    EXPECT_EQ(slurp(file("A.RAL")), upper);
    EXPECT_EQ(slurp(file("a.ral")), lower);
    EXPECT_EQ(run(4), 0);
    EXPECT_FALSE(fs::exists(file("A.@al")));
}

// Both heights are 130, two lines more than a tile, so each file has 2 tile rows and the survey
// returns 4. The second roll-back finds nothing to delete and must still give 0.
TEST_F(CvImage, RollBackDeletesTheNewFilesAndLeavesTheOldOnes) {
    make(raster("A.ral", 1, 200, 130));
    make(raster("B.raz", 4, 130, 130));
    const auto before = files();
    EXPECT_EQ(run(0), 4);
    ASSERT_EQ(run(1), 0);
    EXPECT_EQ(names(), (std::vector<std::string>{"A.@al", "A.ral", "B.@az", "B.raz", "VELK7.PRD"}));
    EXPECT_EQ(run(4), 0);
    EXPECT_EQ(files(), before);
    EXPECT_EQ(run(4), 0);
    EXPECT_EQ(files(), before);
}

TEST_F(CvImage, FailuresEndTheConvertWithTheirStatus) {
    // `lay` gets the folder and writes the old files, sound or damaged. `status` is the convert's
    // result, which can differ from the number quoted in a message.
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> lay;
        int16_t status;
        std::vector<std::string> said;   // the messages, in order
        std::vector<std::string> after;  // names after the convert
    };
    const Case cases[] = {
        {"a folder that the pattern matches cannot be opened: no raz file is converted",
         [](const fs::path& d) {
             make_at(d, raster("A.ral", 8, 128, 128));
             // A folder named like a raster passes the name pattern but cannot be opened as a
             // file. As A.ral is converted and C.raz is not, the case also shows that the ral
             // files come before the raz files.
             fs::create_directory((d / "B.ral"));
             make_at(d, raster("C.raz", 8, 128, 128));
         },
         -2,
         {"Beginn der Konvertierung der Datei A.ral", "Konvertierung der Datei A.ral erfolgreich beendet",
          "Fehler: kann alte Datei B.ral nicht öffnen (-2)-Abbruch!"},
         {"A.@al", "A.ral", "B.ral", "C.raz", "VELK7.PRD"}},
        {"a header shorter than 850 bytes",
         [](const fs::path& d) { spit((d / "A.ral"), Bytes(849, 0)); },
         -2,
         {},
         {"A.ral", "VELK7.PRD"}},
        {"2 bits per pixel, which the raster store refuses",
         [](const fs::path& d) {
             Bytes b = mkproj70::old_raster_bytes(raster("A.ral", 8, 128, 128));
             // Offset 36 holds the bits per pixel. The raster store's own -2 appears in the
             // message, while the convert ends with -3; no new file is left.
             velk::put_le16(b.data() + 36, 2);
             spit((d / "A.ral"), b);
         },
         -3,
         {"Beginn der Konvertierung der Datei A.ral", "Fehler: kann neue Datei A.ral nicht anlegen (-2)-Abbruch!"},
         {"A.ral", "VELK7.PRD"}},
        {"a tile map beyond the end of the file",
         [](const fs::path& d) {
             Bytes b = mkproj70::old_raster_bytes(raster("A.ral", 8, 128, 128));
             // Offset 840 holds the place of the tile map. Set to the file's length, it points
             // just behind the last byte, so the read gets nothing. The new file exists by then
             // and stays until the roll-back.
             velk::put_le32(b.data() + 840, static_cast<uint32_t>(b.size()));
             spit((d / "A.ral"), b);
         },
         -2,
         {"Beginn der Konvertierung der Datei A.ral"},
         {"A.@al", "A.ral", "VELK7.PRD"}},
        {"a stored tile beyond the end of the file",
         [](const fs::path& d) {
             Bytes b = mkproj70::old_raster_bytes(raster("A.ral", 8, 128, 128, 2));
             // The first four bytes of a table entry are the offset of the stored tile, so this
             // sends the read of tile 0 far behind the end.
             velk::put_le32(b.data() + entry_of(b, 0), 0xFFFFFFF0u);
             spit((d / "A.ral"), b);
         },
         -2,
         {"Beginn der Konvertierung der Datei A.ral"},
         {"A.@al", "A.ral", "VELK7.PRD"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // `remove_all` because the first case leaves a folder, B.ral, among the files.
        for (const auto& n : names())
            if (n != "VELK7.PRD") fs::remove_all(file(n));
        rep = Report{};
        c.lay(tmp_.path());
        const auto before = files();
        EXPECT_EQ(convert(), c.status);
        EXPECT_EQ(rep.protocol, c.said);
        EXPECT_EQ(rep.errors + rep.warnings, 0);  // the converter counts them
        EXPECT_EQ(names(), c.after);
        // Whatever a failed convert left behind, the roll-back brings the folder back to the
        // snapshot taken before the survey.
        EXPECT_EQ(run(4), 0);
        EXPECT_EQ(files(), before);
    }
}

TEST_F(CvImage, AnAbortAfterATileRowEndsTheConvertBeforeTheNextFile) {
    make(raster("A.ral", 8, 128, 300));
    make(raster("B.ral", 8, 128, 128));
    const auto before = files();
    EXPECT_EQ(run(0), 4);
    // 300 lines are 3 tile rows, so a stop at the second step falls inside A.ral. The convert ends
    // with -1, without the success message for A.ral and without starting on B.ral.
    rep.stop_at = 2;
    EXPECT_EQ(run(1), -1);
    EXPECT_EQ(rep.steps.size(), 2u);
    EXPECT_FALSE(said(rep.protocol, "B.ral"));
    EXPECT_FALSE(said(rep.protocol, "erfolgreich"));
    EXPECT_FALSE(fs::exists(file("B.@al")));
    EXPECT_EQ(run(4), 0);
    EXPECT_EQ(files(), before);
}

// ---- What the new raster holds.

TEST_F(CvImage, TheNewRasterTakesOverPixelsPaletteAndHeaderValues) {
    // `type` and `bits` are what the new header must hold. They depend on the palette too and not
    // only on the old bits: VIER.ral has 8 bits and becomes a raster of 4.
    struct Case {
        const char* what;
        OldRaster old;
        char type;
        int bits;
    };
    OldRaster four = raster("VIER.ral", 8, 260, 140, 3);
    four.palette16 = true;
    OldRaster one = raster("EINS.ral", 1, 300, 257, 4);
    // Only the entry number 5 of the byte 0x85 counts; the high bit does not select a colour. With
    // 3 for the other colour the new palette is made of old entries 5 and 3.
    one.colour0 = 0x85;  // palette entry 5
    one.colour1 = 0x03;
    OldRaster eight = raster("ACHT.raz", 8, 140, 260, 6);
    // Halves and quarters are exact in a double, so the geometry can be compared with EXPECT_EQ:
    // 140 pixels of 0.25 are 35, and 260 are 65.
    eight.x = 3541000.5;
    eight.y = 5612000.25;
    eight.pixel = 0.25;
    eight.dpi = 400;
    eight.background = 7;
    eight.fixed = true;
    eight.transparent = true;
    const Case cases[] = {
        {"8 bits with entries 16 to 127 black: 4 bits, entries 0 to 15", four, 'I', 4},
        {"8 bits with colours beyond entry 15: palette at 128 to 255", eight, 'I', 8},
        {"1 bit: entries 0 and 1 from the colour numbers", one, 'B', 1},
        {"4 bits", raster("HALB.ral", 4, 129, 129, 7), 'I', 4},
    };
    // Through the band of decoded tiles, and pixel by pixel without it.
    for (const uint64_t band : {kBandMax, uint64_t{0}})
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            SCOPED_TRACE(band);
            // Zero leaves no room for the band and forces the way pixel by pixel. Both ways must
            // give the same raster. The second pass also converts onto the new files the first
            // pass left under the same names.
            cv_image::set_band_max(band);
            make(c.old);
            // The last letter decides: VIER.ral becomes VIER.@al and ACHT.raz becomes ACHT.@az.
            const std::string name =
                c.old.name.substr(0, c.old.name.size() - 3) + (c.old.name.back() == 'l' ? "@al" : "@az");
            int16_t abort = 0;
            ASSERT_EQ(convert_file(c.old.name, name, abort), 0);
            uint8_t h[kRasterHeaderSize];
            expect_pixels(name, c.old, c.bits, h);
            EXPECT_EQ(h[2], c.type);
            EXPECT_EQ(velk::get_le16(h + 35), c.bits);

            const int32_t r = R_OpenRaster(file(name).c_str());
            ASSERT_GE(r, 0);
            uint8_t palette[768];
            ASSERT_EQ(R_GetPalette(r, palette), 1);
            const auto old_palette = mkproj70::raster_palette(c.old);
            // The palette expected, 256 entries of 3 bytes. With 1 bit entries 0 and 1 are old
            // entries 5 and 3; with 4 bits the first 48 bytes are the 16 old ones; with 8 bits the
            // 128 old entries start at byte 384, which is entry 128, and those below stay black.
            Bytes want(768, 0);
            if (c.bits == 1) {
                std::memcpy(want.data(), old_palette.data() + 3 * 5, 3);
                std::memcpy(want.data() + 3, old_palette.data() + 3 * 3, 3);
            } else if (c.bits == 4) {
                std::memcpy(want.data(), old_palette.data(), 48);
            } else {
                std::memcpy(want.data() + 384, old_palette.data(), 384);
            }
            // A raster of fewer bits keeps only the entries its values reach.
            const long used = 3L << c.bits;
            EXPECT_EQ(Bytes(palette, palette + used), Bytes(want.begin(), want.begin() + used));
            double x = 0, y = 0, w = 0, hh = 0;
            ASSERT_EQ(R_GetGeometry(r, &x, &y, &w, &hh), 1);
            EXPECT_EQ(x, c.old.x);
            EXPECT_EQ(y, c.old.y);
            EXPECT_EQ(w, c.old.width * c.old.pixel);
            EXPECT_EQ(hh, c.old.height * c.old.pixel);
            EXPECT_EQ(R_CloseRaster(r), 1);
            // Header fields by offset: 55 the background, 58 the transparent flag, 62 the
            // resolution, 64 the fixed flag. The flags are stored as 16-bit 0 or 1.
            EXPECT_EQ(h[55], c.old.background);
            EXPECT_EQ(h[56] | h[57], 0);
            EXPECT_EQ(velk::get_le16(h + 58), c.old.transparent ? 1 : 0);
            EXPECT_EQ(velk::get_i16(h + 62), c.old.dpi);
            EXPECT_EQ(velk::get_le16(h + 64), c.old.fixed ? 1 : 0);
            EXPECT_EQ(h[66], 0);  // no date
            EXPECT_EQ(h[75], 0);  // no time
        }
}

TEST_F(CvImage, AnImageOf1000By500HasQuadrantsOf700By500) {
    make(raster("A.ral", 8, 1000, 500));
    int16_t abort = 0;
    ASSERT_EQ(convert_file("A.ral", "A.@al", abort), 0);
    const int32_t h = R_OpenRaster(file("A.@al").c_str());
    ASSERT_GE(h, 0);
    const CFrame* f = R_GetFrame(h, 0);
    ASSERT_NE(f, nullptr);
    // The width is split into 700 and the remaining 300 pixels, while the 500 lines fit into one
    // quadrant; that makes the two quadrants counted below.
    EXPECT_EQ(f->qw, 700u);
    EXPECT_EQ(f->qh, 500u);
    EXPECT_EQ(f->columns * f->rows, 2u);
    EXPECT_EQ(R_CloseRaster(h), 1);
}

// Tiles as the old files hold them: uniform 1-bit tiles, raw and overlong
// stored tiles, and a stored tile whose codes end early.
TEST_F(CvImage, TilesAreTakenAsTheirMapAndTableSay) {
    // `damage` changes the bytes of the finished old file, and `pixel` says what the new raster
    // must show after that, which need not be the image the file was built from.
    struct Case {
        const char* what;
        OldRaster old;
        std::function<void(Bytes&)> damage;
        std::function<uint8_t(int y, int x)> pixel;  // of the new raster
    };
    // Tile 0 uniform; tile 1 stored.
    OldRaster mono = raster("A.ral", 1, 256, 128);
    // This is the value the first two cases compare the map byte with. The map starts at byte 850,
    // so `b[850]` is the map byte of tile 0: 0x41 matches and gives ones, 0x42 does not and gives
    // zeros.
    mono.colour1 = 0x41;
    // The left tile is 0 throughout and so uniform; the pattern in the right tile mixes 0 and 1,
    // so that tile has to be stored.
    mono.pixels.assign(256 * 128, 0);
    for (int y = 0; y < 128; ++y)
        for (int x = 128; x < 256; ++x) mono.pixels[static_cast<size_t>(y * 256 + x)] = (x + y) % 3 == 0;
    // Two stored tiles full of 9 and 200.
    OldRaster two = raster("A.ral", 8, 256, 128);
    two.pixels.assign(256 * 128, 9);
    for (int y = 0; y < 128; ++y)
        for (int x = 128; x < 256; ++x) two.pixels[static_cast<size_t>(y * 256 + x)] = y == 0 ? 1 : 200;
    // One pixel that differs keeps tile 0 from being uniform; the expected image has the same 0 at
    // the top left.
    two.pixels[0] = 0;
    // Stored as they stand; the first byte 0 reads as an end code.
    OldRaster raw = raster("A.ral", 8, 128, 128, 9);
    raw.raw = true;
    raw.pixels.assign(128 * 128, 0);
    // Pixel 0 is 0, which a decoder would take as the end of the tile. If the 16384 bytes were
    // decoded rather than copied, the whole tile would come out empty.
    for (size_t i = 0; i < raw.pixels.size(); ++i) raw.pixels[i] = static_cast<uint8_t>(i * 7 % 256);
    const Case cases[] = {
        {"a uniform 1-bit tile whose map byte is not header byte 49 is all 0", mono, [](Bytes& b) { b[850] = 0x42; },
         [&](int y, int x) -> uint8_t { return x < 128 ? 0 : (x + y) % 3 == 0; }},
        {"a uniform 1-bit tile whose map byte is header byte 49 is all 1", mono, [](Bytes& b) { b[850] = 0x41; },
         [&](int y, int x) -> uint8_t { return x < 128 ? 1 : (x + y) % 3 == 0; }},
        {"a stored 8-bit tile of exactly 16384 bytes is taken raw", raw, [](Bytes&) {},
         [](int y, int x) -> uint8_t { return static_cast<uint8_t>((y * 128 + x) * 7 % 256); }},
        {"a stored tile longer than 16384 bytes is read only that far", raw,
         [](Bytes& b) { velk::put_le16(b.data() + entry_of(b, 0) + 4, 20000); },
         [](int y, int x) -> uint8_t { return static_cast<uint8_t>((y * 128 + x) * 7 % 256); }},
        {"pixels a stored tile leaves unset are 0, not those of the tile before", two,
         [](Bytes& b) {
             // Tile 1: 128 pixels of 1, then the end.
             const Bytes codes = {127, 1, 1, 1, 0};
             // The new codes go to the end of the file, so the entry must take the file's size
             // before they are inserted. 127 and then 1 pixel of value 1 fill just the first line
             // of 128; the lines below would show the 9s of tile 0 if the buffer were not cleared.
             velk::put_le32(b.data() + entry_of(b, 1), static_cast<uint32_t>(b.size()));
             velk::put_le16(b.data() + entry_of(b, 1) + 4, static_cast<uint16_t>(codes.size()));
             b.insert(b.end(), codes.begin(), codes.end());
         },
         [](int y, int x) -> uint8_t { return x < 128  ? (y == 0 && x == 0 ? 0 : 9)
                                              : y == 0 ? 1
                                                       : 0; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes b = mkproj70::old_raster_bytes(c.old);
        c.damage(b);
        spit(file("A.ral"), b);
        int16_t abort = 0;
        ASSERT_EQ(convert_file("A.ral", "A.@al", abort), 0);
        const int32_t h = R_OpenRaster(file("A.@al").c_str());
        ASSERT_GE(h, 0);
        int wrong = 0;
        for (int y = 0; y < c.old.height; ++y)
            for (int x = 0; x < c.old.width; ++x) {
                uint8_t px[3] = {};
                if ((R_GetPixel(h, y, x, px) != 1 || px[0] != c.pixel(y, x)) && ++wrong <= 3)
                    ADD_FAILURE() << y << "," << x << ": " << int{px[0]} << " for " << int{c.pixel(y, x)};
            }
        EXPECT_EQ(R_CloseRaster(h), 1);
    }
}

// ---- The codings.

struct Decode {
    // `pixels` may be shorter than `count`: for long runs only the start is spelled out, as with
    // three values given for 128 decoded pixels.
    const char* what;
    Bytes stored;
    std::vector<uint8_t> pixels;  // the tile's first pixels
    uint32_t count;               // pixels decoded
};

// Takes either of the two decoders. The tile is filled with 0xAA first, a value that no case
// expects right behind its last pixel, so a write beyond the returned count is seen. A full tile
// has no such place, hence the test before the index.
void expect_decoded(const Decode& d, int32_t (*unpack)(const uint8_t*, uint8_t*, const int32_t&)) {
    SCOPED_TRACE(d.what);
    std::vector<uint8_t> tile(kTilePixels, 0xAA);
    EXPECT_EQ(unpack(d.stored.data(), tile.data(), static_cast<int32_t>(d.stored.size())),
              static_cast<int32_t>(d.count));
    EXPECT_EQ(std::vector<uint8_t>(tile.begin(), tile.begin() + static_cast<long>(d.pixels.size())), d.pixels);
    if (d.count < kTilePixels) {
        EXPECT_EQ(tile[d.count], 0xAA);  // nothing beyond
    }
}

TEST(CvImageCoding, Bytes) {
    // 129 times 127 is 16383 and the single pixel makes 16384. The last code, 5 pixels of 1, no
    // longer fits and must be dropped as a whole, with the count staying at 16384.
    Bytes full;  // 129 runs of 127 then 1: exactly 16384 pixels
    for (int i = 0; i < 129; ++i) full.insert(full.end(), {127, static_cast<uint8_t>(i)});
    full.insert(full.end(), {1, 0xEE, 5, 1});
    // In the third case 131 copies 3 bytes, 128 copies none and does not end the tile, and 130
    // copies 2, so 5 pixels come out. Cut-off codes are dropped entirely: 133 asks for 5 bytes,
    // finds 2 and writes neither.
    const Decode cases[] = {
        {"0 ends", {3, 7, 0, 2, 8}, {7, 7, 7}, 3},
        {"1 to 127: c pixels of the next byte", {1, 5, 127, 6}, {5, 6, 6}, 128},
        {"128 to 255: the next c - 128 bytes", {131, 1, 2, 3, 128, 130, 4, 5}, {1, 2, 3, 4, 5}, 5},
        {"stored bytes used up end the tile", {2, 9}, {9, 9}, 2},
        {"a code without its data byte is not applied", {2, 9, 1}, {9, 9}, 2},
        {"a copy cut short by the end is not applied", {2, 9, 133, 1, 2}, {9, 9}, 2},
        {"a code that would pass 16384 pixels is not applied", full, {0, 0}, 16384},
    };
    for (const Decode& d : cases) expect_decoded(d, CVI_UNPACKBYTES);
    // 16384 stored bytes or more are the pixels as they stand.
    Bytes raw(kTilePixels + 10, 0);
    for (size_t i = 0; i < raw.size(); ++i) raw[i] = static_cast<uint8_t>(i % 251);
    std::vector<uint8_t> tile(kTilePixels);
    EXPECT_EQ(CVI_UNPACKBYTES(raw.data(), tile.data(), static_cast<int32_t>(raw.size())),
              static_cast<int32_t>(kTilePixels));
    EXPECT_EQ(tile, std::vector<uint8_t>(raw.begin(), raw.begin() + kTilePixels));
}

TEST(CvImageCoding, Bits) {
    // 192 + 32 repeats one byte 32 times, which is 256 pixels; 64 such codes fill the tile. The
    // code after them asks for one pixel more and is not applied.
    Bytes full;  // 64 x 256 pixels: exactly 16384
    for (int i = 0; i < 64; ++i) full.insert(full.end(), {192 + 32, 0xFF});
    full.insert(full.end(), {1, 1});
    // Bits are taken from the highest down: 0xA0 is 10100000 and its first three give 1, 0, 1. In
    // 64 + 16 + 3 the 16 has no effect, as only the low four bits count. 131 wants 3 bytes and
    // finds 1, so not even that one is unpacked.
    const Decode cases[] = {
        {"0 ends", {3, 1, 0, 2, 1}, {1, 1, 1}, 3},
        {"1 to 63: c pixels of the next byte", {2, 1, 63, 0}, {1, 1, 0, 0}, 65},
        {"64 to 127: the first (c AND 15) bits", {64 + 16 + 3, 0xA0}, {1, 0, 1}, 3},
        {"64 to 127: bits beyond the eighth are 0", {64 + 12, 0xFF}, {1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0}, 12},
        {"128 to 191: 8 pixels from each of the next (c AND 63) bytes",
         {130, 0x81, 0x40},
         {1, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0},
         16},
        {"192 to 255: the 8 bits of the next byte, (c AND 63) times",
         {194, 0xC1},
         {1, 1, 0, 0, 0, 0, 0, 1, 1, 1, 0, 0, 0, 0, 0, 1},
         16},
        {"stored bytes used up end the tile", {2, 1}, {1, 1}, 2},
        {"a copy cut short by the end is not applied", {2, 1, 131, 0xFF}, {1, 1}, 2},
        {"a code that would pass 16384 pixels is not applied", full, {1, 1}, 16384},
    };
    for (const Decode& d : cases) expect_decoded(d, CVI_UNPACKBITS);
}

// ---- Commit.

// A folder that cannot be listed (no file handle left) is no folder without
// rasters: the survey and the commit end with -3, the old and the new
// files as they were, and the commit once the folder lists puts them in place.
TEST_F(CvImage, AFolderThatCannotBeListedEndsTheStepAndLeavesTheFiles) {
    make(raster("A.RAL", 8, 128, 128));
    const auto before = files();
    // Nothing is checked while no handle is left: a failure could not be told.
    bool none_left = false;
    // Declared outside the block so that the checks can run after `none` has gone out of scope and
    // files can be opened again.
    int16_t survey = 0;
    {
        const cvmod_test::NoFileHandles none;
        none_left = none.none_left();
        survey = run(0);
    }
    // Without this the -3 expected below would prove nothing, as the survey might have run with
    // handles to spare.
    ASSERT_TRUE(none_left);
    EXPECT_EQ(survey, -3);
    EXPECT_EQ(files(), before);
    ASSERT_EQ(convert(), 0);
    const auto converted = files();
    const Bytes new_bytes = slurp(file("A.@al"));
    int16_t commit = 0;
    {
        const cvmod_test::NoFileHandles none;
        commit = run(3);
    }
    EXPECT_EQ(commit, -3);
    EXPECT_EQ(files(), converted);
    EXPECT_EQ(run(3), 0);
    EXPECT_EQ(names(), (std::vector<std::string>{"A.ral", "VELK7.PRD"}));
    EXPECT_EQ(slurp(file("A.ral")), new_bytes);
}

TEST_F(CvImage, ACommitCutShortIsFinishedByTheNextCommitOrPutBackByTheRollBack) {
    make(raster("A.RAL", 8, 128, 128));
    ASSERT_EQ(convert(), 0);
    const Bytes old_bytes = slurp(file("A.RAL")), new_bytes = slurp(file("A.@al"));
    // The old file was moved aside, the new one not yet into place.
    fs::rename(file("A.RAL"), file("A.@ol"));
    const auto cut = files();

    EXPECT_EQ(run(3), 0);
    EXPECT_EQ(names(), (std::vector<std::string>{"A.ral", "VELK7.PRD"}));
    EXPECT_EQ(slurp(file("A.ral")), new_bytes);

    // Names are matched without regard to case: the old file comes back
    // with its extension in lower case.
    cvmod_fuzz::lay_out(tmp_.path(), cut);
    EXPECT_EQ(run(4), 0);
    EXPECT_EQ(names(), (std::vector<std::string>{"A.ral", "VELK7.PRD"}));
    EXPECT_EQ(slurp(file("A.ral")), old_bytes);
}

// A commit that fails at any file call reports it; the old file is never
// lost, and the commit run again ends with the new file in place.
TEST_F(CvImage, ACommitFailingAtAnyFileCallLosesNothing) {
    make(raster("A.RAL", 8, 128, 128));
    make(raster("B.raz", 4, 128, 128, 2));
    ASSERT_EQ(convert(), 0);
    const auto converted = files();
    // The walk gets three functions: one to prepare the folder, one to run the commit and one to
    // check it with the word whether a file call was made to fail. Preparing restores the
    // converted state, so each run starts alike.
    const int64_t calls = plat_test::failure_walk({
        [&] {
            cvmod_fuzz::lay_out(tmp_.path(), converted);
            rep = Report{};
        },
        [&] { return int64_t{run(3)}; },
        [&](bool failed, int64_t status) {
            // Holds in both directions: a failed call must not pass unnoticed, and a run without
            // one must give 0 and no message about deleting.
            EXPECT_EQ(status != 0, failed);
            EXPECT_EQ(said(rep.protocol, "nicht löschen"), failed);
            // Each old file is under its name or aside, or its new one is in place.
            for (const auto& [stem, ext, aside] : {std::tuple{"A", "RAL", "@ol"}, std::tuple{"B", "raz", "@oz"}}) {
                const std::string old_name = std::string(stem) + "." + ext;
                const bool old_kept = fs::exists(file(old_name)) || fs::exists(file(std::string(stem) + "." + aside));
                const bool done = fs::exists(file(std::string(stem) + "." + (ext[0] == 'R' ? "ral" : "raz")));
                EXPECT_TRUE(old_kept || done) << stem;
            }
            // The commit is repeated from whatever state the failure left, with nothing put back
            // by hand in between, and has to finish both files.
            EXPECT_EQ(run(3), 0);
            EXPECT_EQ(names(), (std::vector<std::string>{"A.ral", "B.raz", "VELK7.PRD"}));
            EXPECT_EQ(slurp(file("A.ral")), converted.at("A.@al"));
            EXPECT_EQ(slurp(file("B.raz")), converted.at("B.@az"));
        },
    });
    // Guards the walk itself: with no file call counted, the checks above would have shown
    // nothing.
    EXPECT_GT(calls, 0);
}

// A convert that fails at any file call gives a failure status, and the
// roll-back leaves the folder as it was.
TEST_F(CvImage, AConvertFailingAtAnyFileCallIsRolledBack) {
    // 140 lines are 2 tile rows in each file, hence the 4 expected from the survey before each
    // convert.
    const OldRaster a = raster("A.ral", 8, 200, 140), b = raster("B.raz", 1, 140, 140, 3);
    make(a);
    make(b);
    const auto before = files();
    const int64_t calls = plat_test::failure_walk({
        [&] {
            cvmod_fuzz::lay_out(tmp_.path(), before);
            rep = Report{};
            ASSERT_EQ(run(0), 4);
        },
        [&] { return int64_t{run(1)}; },
        [&](bool failed, int64_t status) {
            // Weaker than in the commit walk: a convert may get past a failed call and still
            // return 0. It then has to prove that both new rasters are complete, which is checked
            // next.
            EXPECT_TRUE(failed || status == 0) << status;
            // Done without a failure status: then done whole.
            if (status == 0 && failed) {
                expect_pixels("A.@al", a, 8);
                expect_pixels("B.@az", b, 1);
            }
            EXPECT_EQ(run(4), 0);
            EXPECT_EQ(files(), before);
        },
    });
    EXPECT_GT(calls, 0);
}

// ---- Damaged old files.

TEST_F(CvImage, DamagedOldFilesAreConvertedOrRefusedAndRolledBack) {
    const Bytes sound[] = {
        mkproj70::old_raster_bytes(raster("A.ral", 8, 200, 140, 11)),
        mkproj70::old_raster_bytes(raster("A.ral", 1, 140, 260, 12)),
    };
    // A fixed seed, so the same damage comes up in each run and a failing round can be repeated by
    // its number.
    std::mt19937 rng(70);
    const int rounds = velk_test::rounds(60, 600);
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE(round);
        for (const auto& n : names())
            if (n != "VELK7.PRD") fs::remove(file(n));
        spit(file("A.ral"), cvmod_fuzz::mutate(sound[round % 2], rng, 900));
        // The two files alternate and each third round works without the band, so within six
        // rounds both files meet both ways of converting.
        cv_image::set_band_max(round % 3 == 2 ? 0 : kBandMax);  // now and then pixel by pixel
        const auto before = files();
        (void)run(0);
        const int16_t status = run(1);
        // Damage may be harmless or be refused with -2 or -3. A -1 would mean an abort, which
        // nothing here asks for.
        EXPECT_TRUE(status == 0 || status == -2 || status == -3) << status;
        EXPECT_EQ(run(4), 0);
        EXPECT_EQ(files(), before);
        // Checked in each round and not only in TearDown, so that the trace names the round whose
        // damage left a raster open.
        for (int32_t h = 0; h < kRasterSlots; ++h) ASSERT_EQ(raster::slot_raster(h), nullptr);
    }
}

}  // namespace
