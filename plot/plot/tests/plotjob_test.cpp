// Plot jobs written to plot files and read back; objects, primitives and
// raster objects as records of the current object.
#include <cmath>
#include <limits>
#include <random>

#include "../../penfont/tests/penfont_fixture.h"
#include "file_damage.h"
#include "platform/files.h"
#include "iofail_walk.h"
#include "plotjob_fixture.h"

namespace {

using namespace plot_test;

class PlotJobTest : public PlotJobFixture {};

TEST_F(PlotJobTest, OpenThenCloseWritesOneEmptyObject) {
    start("TEST");
    ASSERT_EQ(PLFZU(), 0);
    const PlotFile f = written("TEST.PLT");
    EXPECT_EQ(f.head.version, 7002);
    EXPECT_EQ(std::string(f.head.name, 8), "PLOTNAME");
    EXPECT_EQ(std::string(f.head.ident + 18, 7), "DRAFTER");
    EXPECT_EQ(f.head.entry_length, 20);
    ASSERT_EQ(f.content.size(), 2u);
    EXPECT_EQ(f.content[0].kind, -1);
    EXPECT_EQ(f.name(f.content[0]), "MEMLEN  ");
    EXPECT_EQ(f.content[0].offset, 140);
    EXPECT_EQ(f.content[0].length, 256);
    EXPECT_EQ(f.content[1].kind, 0);
    EXPECT_EQ(f.name(f.content[1]), "TEST    ");
    EXPECT_EQ(f.content[1].offset, 396);
    EXPECT_EQ(f.content[1].length, 72);
    EXPECT_EQ(f.bytes.size(), 396u + 72u);
    EXPECT_EQ(f.head.objects, 1);
    EXPECT_EQ(f.head.flags, 0);
    // Nothing is left beside the plot file.
    int files = 0;
    for (const auto& e : std::filesystem::directory_iterator(".")) files += e.path().extension() != ".TXT";
    EXPECT_EQ(files, 1);
}

TEST_F(PlotJobTest, SettingsBlockAndReference) {
    start("SET");
    const char* missing = "NOSUCH";
    PLFOBJ(missing, 6);
    PLFFRB(int16_t{3});
    PLFNUL(4500000.5, 5600000.25, 500.0f, 0.25f);
    ASSERT_EQ(PLFZU(), 0);
    const PlotFile f = written("SET.PLT");
    ASSERT_EQ(f.content.size(), 3u);
    EXPECT_EQ(f.content[0].offset, 160);
    EXPECT_EQ(f.content[2].kind, 2);
    EXPECT_EQ(f.name(f.content[2]), "PLG_SET ");
    ASSERT_EQ(f.content[2].length, 4);
    const Bytes block(f.bytes.begin() + f.content[2].offset, f.bytes.begin() + f.content[2].offset + 4);
    EXPECT_EQ(word_at(block, 0), -1);
    EXPECT_EQ(word_at(block, 2), 3);
    EXPECT_EQ(f.head.flags, 2);
    EXPECT_EQ(f.head.easting, 4500000.5);
    EXPECT_EQ(f.head.northing, 5600000.25);
    EXPECT_EQ(f.head.scale, 500.0f);
}

TEST_F(PlotJobTest, NoObjectsNoFile) {
    start("EMPTY", int16_t{1});
    EXPECT_EQ(PLFZU(), -1);
    EXPECT_FALSE(std::filesystem::exists("EMPTY.PLT"));
    EXPECT_NE(protocol().find("*** FEHLER *** PLFZU : keine Objekte"), std::string::npos);
    // The first line names the object table's set, as its opening did.
    const std::string p = protocol();
    const size_t opened = p.find("PLT-Objektverwaltung auf"), begun = p.find("PLFZU - Anfang");
    ASSERT_NE(opened, std::string::npos) << p;
    ASSERT_NE(begun, std::string::npos) << p;
    const std::string set = p.substr(opened + 24, 6);
    EXPECT_NE(set, "     0");
    EXPECT_EQ(p.substr(begun + 14, 6), set) << p;
}

// A graphic object, a call of an object of another file, and a file only
// registered: the called file is listed, the uncalled one is not, the
// placeholder is never stored.
TEST_F(PlotJobTest, ObjectsCallsAndReferencedFiles) {
    start("MAIN", int16_t{1});
    EXPECT_EQ(POBDEF(int16_t{0}, "GRAF", 4, int16_t{0}, int16_t{1}), 1);
    PPLOT(1.0f, 2.0f, int16_t{0});
    PPLOT(3.0f, 5.0f, int16_t{1});
    int16_t status = 9, index = -5;
    PLOBJD2(int16_t{0}, "OTHER>OBJX", 10, int16_t{10}, 0, 0, 1, 1, 1, 0, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(POBDAT("UNUSED", 6, int16_t{6}, index), 2);
    ASSERT_EQ(PLFZU(), 0);
    const PlotFile f = written("MAIN.PLT");
    ASSERT_EQ(f.content.size(), 3u);
    EXPECT_EQ(f.content[1].kind, 0);
    EXPECT_EQ(f.name(f.content[1]), "GRAF    ");
    EXPECT_EQ(f.content[1].number, 1);
    EXPECT_EQ(f.content[1].length, 72 + 11 + 11 + 11);
    EXPECT_EQ(f.content[2].kind, 1);
    EXPECT_EQ(f.content[2].number, 2);
    EXPECT_EQ(f.block(f.content[2]), "OTHER.PLT");
    EXPECT_EQ(f.head.flags & 1, 1);
    EXPECT_EQ(f.head.box[0], 1.0f);
    EXPECT_EQ(f.head.box[3], 5.0f);
    EXPECT_EQ(f.head.files, 1);

    // Read back: the object's records come into a new memory table.
    ASSERT_EQ(PLT_VERW_AUFZU(int16_t{0}), 0);
    ASSERT_EQ(PLT_LESAUF("MAIN.PLT", 8), 0);
    ASSERT_EQ(PLT_TAB(int16_t{-2}), 0);
    ASSERT_EQ(PLT_TAB(int16_t{0}), 0);
    PltObject o{};
    ASSERT_EQ(PLT_OBJ_LES(plotfile::open_file(), f.content[1].offset, f.content[1].length, o), 0);
    ASSERT_EQ(PLT_OBJ_FREIPOS(o.table), o.table);
    const auto recs = records();
    ASSERT_EQ(recs.size(), 3u);
    EXPECT_EQ(recs[0][0], 0x10);
    EXPECT_EQ(recs[1][0], 0x11);
    EXPECT_EQ(real_at(recs[1], 7), 5.0f);
    EXPECT_EQ(recs[2][0], 0x60);
    EXPECT_EQ(recs[2][10], 1);
    EXPECT_EQ(PLT_FTAB(int16_t{0}), 0);
    EXPECT_EQ(FTB_DATEI(int16_t{0}, const_cast<char*>("OTHER"), 5), 0);
    PLT_TAB(int16_t{-1});
    PLT_DATEI_ZU();
}

TEST_F(PlotJobTest, VersionsAndLengthTable) {
    start("VERS");
    ASSERT_EQ(PLFZU(), 0);
    const std::string good = file("VERS.PLT");
    const auto write_variant = [&](int16_t version, int16_t table_version, uint8_t length_7f) {
        std::string s = good;
        std::memcpy(s.data(), &version, 2);
        std::memcpy(s.data() + 100 + 2, &table_version, 2);
        s[140 + 0x7f - 1] = static_cast<char>(length_7f);
        std::ofstream("V.PLT", std::ios::binary | std::ios::trunc) << s;
    };
    struct Case {
        int16_t version, table_version;
        uint8_t stored_7f;
        int16_t open, version_after, length_7f;
    };
    // clang-format off
    const Case cases[] = {
        {6999, 4, 5, -2, 4, 1},
        {7100, 4, 5, -3, 4, 1},
        {7002, 4, 5, 0, 4, 1},    // equal: ignored
        {7002, 3, 5, 0, 4, 1},    // older: ignored
        {7002, 5, 5, 0, 5, 5},    // newer: adopted
        {7002, 5, 200, 0, 4, 1},  // longer than any record: refused
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version * 10 + c.table_version);
        ASSERT_EQ(PLT_VERW_AUFZU(int16_t{0}), 0);
        write_variant(c.version, c.table_version, c.stored_7f);
        EXPECT_EQ(PLT_LESAUF("V.PLT", 5), c.open);
        if (c.open == 0) {
            PLT_TAB(int16_t{-2});
            EXPECT_EQ(PLT_TAB(int16_t{0}), 0);
            PLT_TAB(int16_t{-1});
            PLT_DATEI_ZU();
        }
        EXPECT_EQ(TYP_INIT(int16_t{0}), c.version_after);
        const uint8_t rec[2] = {0x7f, 0};
        EXPECT_EQ(TYP_LAENGE(rec), c.length_7f);
        PLT_VERW_AUFZU(int16_t{-1});
    }
}

TEST_F(PlotJobTest, AFailedCloseKeepsThePreviousPlot) {
    start("KEEP");
    ASSERT_EQ(PLFZU(), 0);
    const std::string before = file("KEEP.PLT");
    // Every write of the second pass fails in turn: the old plot stays and
    // no partial file is left.
    for (int nth = 1; nth <= 40; ++nth) {
        SCOPED_TRACE(nth);
        start("KEEP");
        PPLOT(7.0f, 8.0f, int16_t{1});
        plat::io_fail_arm(nth, plat::IoFault::kFail, "PLT*");
        const int16_t rc = PLFZU();
        const bool fired = plat::io_fail_fired();
        plat::io_fail_disarm();
        if (!fired) {
            EXPECT_EQ(rc, 0);
            break;
        }
        EXPECT_EQ(rc, -1);
        EXPECT_EQ(file("KEEP.PLT"), before);
        int files = 0;
        for (const auto& e : std::filesystem::directory_iterator(".")) files += e.path().extension() != ".TXT";
        EXPECT_EQ(files, 1);
    }
    EXPECT_NE(file("KEEP.PLT"), before);
    // A file left open for writing is dropped when the next one is opened.
    ASSERT_EQ(PLT_DATEI_AUF("HALF", 4), 0);
    EXPECT_EQ(PLT_LESAUF("KEEP.PLT", 8), 0);
    EXPECT_EQ(PLT_DATEI_ZU(), 0);
    EXPECT_FALSE(std::filesystem::exists("HALF.PLT"));
    int files = 0;
    for (const auto& e : std::filesystem::directory_iterator(".")) files += e.path().extension() != ".TXT";
    EXPECT_EQ(files, 1);
}

// Damaged plot files give a status or an error line, never a crash and
// never a read outside the file.
TEST_F(PlotJobTest, DamagedFilesAreRefused) {
    start("GOOD", int16_t{1});
    POBDEF(int16_t{0}, "A", 1, int16_t{0}, int16_t{1});
    for (int i = 0; i < 20; ++i) PPLOT(static_cast<float>(i), 1.0f, static_cast<int16_t>(i % 2));
    POBDEF(int16_t{0}, "B", 1, int16_t{0}, int16_t{0});
    PVKREI(1.0f, 1.0f, 2.0f);
    int16_t status = 0;
    PLOBJD2(int16_t{0}, "X>Y", 3, int16_t{3}, 0, 0, 1, 1, 1, 0, status);
    PLFFRB(int16_t{1});
    ASSERT_EQ(PLFZU(), 0);
    const std::string good = file("GOOD.PLT");

    const auto read_all = [&](const std::string& bytes) {
        std::ofstream("D.PLT", std::ios::binary | std::ios::trunc) << bytes;
        EXPECT_EQ(PLT_VERW_AUFZU(int16_t{0}), 0);
        const int16_t rc = PLT_LESAUF("D.PLT", 5);
        int16_t result = rc;
        if (rc == 0) {
            PLT_TAB(int16_t{-2});
            result = PLT_TAB(int16_t{0});
            if (result == 0) PLT_FTAB(int16_t{0});
            const int16_t n = plotfile::header().entries;
            for (int16_t i = 0; result == 0 && i < n; ++i) {
                int16_t number = 0;
                int32_t offset = 0, length = 0;
                // The entries are walked through their own lookups.
                const char* names[] = {"A", "B"};
                if (i >= 2) break;
                if (PLT_INHALT(int16_t{0}, int16_t{0}, number, names[i], 1, offset, length) != 0) continue;
                PltObject o{};
                if (PLT_OBJ_LES(plotfile::open_file(), offset, length, o) == 0) {
                    EXPECT_GE(MEM_TAB_LAENGE(o.table), 0);
                    if (PLT_OBJ_FREIPOS(o.table) == o.table) records();
                }
            }
            uint8_t settings[4];
            PLT_OBJ_DATEN_IO(int16_t{0}, "PLG_SET", 7, settings, int32_t{4});
            PLT_TAB(int16_t{-1});
            PLT_DATEI_ZU();
        }
        PLT_VERW_AUFZU(int16_t{-1});
        return result;
    };
    EXPECT_EQ(read_all(good), 0);
    EXPECT_EQ(read_all(good.substr(0, 60)), -2);
    EXPECT_EQ(read_all(good.substr(0, 130)), -2);
    {
        // An object block shorter than its entry.
        std::string s = good;
        const int32_t short_length = 40;
        std::memcpy(s.data() + 100 + 20 + 16, &short_length, 4);
        std::ofstream("D.PLT", std::ios::binary | std::ios::trunc) << s;
        ASSERT_EQ(PLT_VERW_AUFZU(int16_t{0}), 0);
        ASSERT_EQ(PLT_LESAUF("D.PLT", 5), 0);
        PLT_TAB(int16_t{-2});
        ASSERT_EQ(PLT_TAB(int16_t{0}), 0);
        int16_t number = 0;
        int32_t offset = 0, length = 0;
        ASSERT_EQ(PLT_INHALT(int16_t{0}, int16_t{0}, number, "A", 1, offset, length), 0);
        PltObject o{};
        EXPECT_EQ(PLT_OBJ_LES(plotfile::open_file(), offset, length, o), -1);
        EXPECT_NE(protocol().find("*** FEHLER *** beim Lesen PLT-Datei"), std::string::npos);
        PLT_TAB(int16_t{-1});
        PLT_DATEI_ZU();
        PLT_VERW_AUFZU(int16_t{-1});
    }
    std::mt19937 rng(20261213);
    for (int round = 0; round < 300; ++round) read_all(file_damage::damage(good, rng, 200));
}

TEST_F(PlotJobTest, StartingAJobForgetsTheFontsOfThePreviousOne) {
    screen_test::SystemFolder folder;
    ASSERT_NO_FATAL_FAILURE(folder.enter("velk-plotfonts"));
    ASSERT_EQ(CNFNEU(int16_t{1}), 0);
    penfont_test::Glyph bar;
    bar.width = 10000;
    bar.strokes = {{0, 0, 0}, {0, 25000, 1}};
    ASSERT_NO_FATAL_FAILURE(penfont_test::put_record(9000, penfont_test::font_record("Standard", 0, {{'I', bar}})));
    FNT_INI();
    ASSERT_EQ(FNT_LES(int16_t{0}), 1);
    uint8_t variant = 0;
    char name[20];
    ASSERT_EQ(FNT_GELADEN(variant, name, 20), 0);
    ASSERT_EQ(FNT_CHK(int16_t{0}), 1);
    ASSERT_GE(CNFSHR(int16_t{1}, int16_t{9000}, "x", int16_t{0}), 0);  // the font is deleted
    EXPECT_EQ(FNT_CHK(int16_t{0}), 1) << "answered from the checked fonts";

    start("FONTS");
    EXPECT_EQ(FNT_GELADEN(variant, name, 20), -1);
    EXPECT_EQ(FNT_CHK(int16_t{0}), 0) << "the new job looks at the configuration again";
    PLFZU();
    CNF_RESET();
    folder.leave();
}

}  // namespace

namespace {

// A plot job (opened, a line drawn, closed) over an older plot file of the
// same name, with each call of the plot file and the file it is written
// under failing or cut short: a close that fails answers -1 and the older
// file stays whole; one that answers 0 leaves the new plot whole.
TEST_F(PlotJobTest, JobOverAnOlderPlotWalkedOverEveryFileCall) {
    start("ALT");
    ASSERT_EQ(PLFZU(), 0);
    const std::string older = file("ALT.PLT");
    const auto job = [] {
        int16_t status = 9;
        PLFAUF(int16_t{0}, "ALT", 3, "PLOTNAME", 8, int16_t{0}, status);
        if (status != 0) return int64_t{status < 0 ? status : -status};
        float x1 = 0, y1 = 0, x2 = 100, y2 = 100;
        PAUSNI(int16_t{0}, x1, y1, x2, y2);
        PXYMIA(10.0f, 10.0f);
        return int64_t{PLFZU()};
    };
    const auto settle = [] { PLT_VERW_AUFZU(int16_t{-1}); };
    for (const plat::IoFault fault : {plat::IoFault::kFail, plat::IoFault::kShortWrite}) {
        plat_test::Walk walk;
        walk.setup = settle;
        walk.run = job;
        walk.check = [&](bool failed, int64_t result) {
            if (!failed) {
                EXPECT_EQ(result, 0);
            }
            // A failure leaves the older plot, or the new one whole when the
            // failing call came after it was put in place (the folder's
            // flush behind the rename); never a plot cut short.
            const std::string now = file("ALT.PLT");
            if (result != 0 && now == older) return;
            EXPECT_TRUE(written("ALT.PLT").parse());
            EXPECT_NE(now, older);
        };
        EXPECT_GT(plat_test::failure_walk(walk, fault, "*PLT*"), 0);
    }
}

}  // namespace
