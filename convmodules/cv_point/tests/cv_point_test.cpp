// The point database module on 7.0 point stores built by the project
// builder: survey, convert with its checks and repairs, commit and roll-back,
// with the converter's services recorded.
#include "cv_point/cv_point.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "block/heap.h"
#include "cvmod_report_fixture.h"
#include "iofail_walk.h"
#include "mkproj70/mkproj70.h"
#include "platform/cp850.h"
#include "platform/files.h"
#include "ptbase/coordindex.h"
#include "ptbase/numbers.h"
#include "ptbase/numindex.h"
#include "ptbase/pdb.h"
#include "ptbase/store.h"
#include "runtime/text.h"
#include "screen/registry.h"
#include "test_dir.h"
#include "velk/cnf.h"
#include "velk/le.h"
#include "velk/ptv.h"

extern "C" void VERS_CV_POINT(char* text, int32_t text_len, const int16_t& mode);

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

using cvmod_test::buffer_line;
using cvmod_test::Report;
using cvmod_test::said;
Report& rep = cvmod_test::report();

Bytes slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

int16_t run(int16_t mode) {
    int16_t status = 77;
    CV_POINT(mode, status);
    return status;
}

std::string trimmed(const char* s, size_t n) { return velk::trimmed_blanks({s, n}); }

mkproj70::OldPoint point(const char* number, double e, double n, double h = 100.0) {
    mkproj70::OldPoint p;
    p.number = number;
    p.easting = e;
    p.northing = n;
    p.height = h;
    return p;
}

class CvPoint : public cvmod_test::ModuleTest<cv_point::set_report_hooks> {
  protected:
    void SetUp() override {
        ModuleTest::SetUp();
        block::heap_reset();
        ASSERT_EQ(_HEAP_INI(), 0);
        screen::registry_reset();
        forget();
        CNF_RESET();
        velk::ptv::reset();
        cv_point::reset_state();
        ptbase::set_pdb_message_hook([](int16_t, int16_t, const int32_t*, int, int16_t) { return int16_t{0}; });
        std::string error;
        ASSERT_TRUE(mkproj70::write_project_file(file("VELK7.PRD"), mkproj70::standard_project_file("P"), error));
    }
    void TearDown() override {
        ModuleTest::TearDown();
        ptbase::set_bulk_limits(0, 0);
        ptbase::set_pdb_message_hook(nullptr);
        forget();
        CNF_RESET();
        screen::registry_reset();
        block::heap_reset();
    }
    static void forget() {
        ptbase::pdb_reset();
        ptbase::coordindex_reset();
        ptbase::numindex_reset();
        ptbase::store_reset();
    }
    // Whether a file of the name exists, whatever the case of its name.
    bool exists(const char* name) const {
        std::string want(name);
        for (char& c : want) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        for (const auto& e : fs::directory_iterator(tmp_.path())) {
            std::string n = e.path().filename().string();
            for (char& c : n) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            if (n == want) return true;
        }
        return false;
    }
    void make(const mkproj70::OldStore& s) {
        std::string error;
        ASSERT_TRUE(mkproj70::write_old_points(tmp_.path(), s, error)) << error;
    }
    // The converted store's header and record i (the conversion set).
    ptbase::HD header(const char* name = "velkxumf.pks") const {
        const Bytes b = slurp(file(name));
        ptbase::HD hd{};
        if (b.size() >= 52) {
            hd.rev = velk::get_i16(b.data() + 2);
            hd.nstz4 = velk::get_i32(b.data() + 4);
            hd.ler4 = velk::get_i32(b.data() + 8);
            hd.strn4 = velk::get_i32(b.data() + 12);
            hd.npkt4 = velk::get_i32(b.data() + 16);
        }
        return hd;
    }
    ptbase::PKS_SATZ record(int32_t i) {
        ptbase::PKS_SATZ r{};
        EXPECT_EQ(PDB_AUF(int16_t{512}), 0);
        PKS_CACHE(int16_t{1}, i, r);
        PDB_ZU(int16_t{0});
        forget();
        return r;
    }
};

TEST_F(CvPoint, VersionRoutineAnswersEveryMode) {
    const struct {
        int16_t mode;
        const char* text;
    } cases[] = {{0, " 7.516  "}, {1, "05.06.98"}, {2, "????????"}, {7, "????????"}, {-1, "????????"}};
    for (const auto& c : cases) {
        char text[8];
        std::memset(text, 'x', sizeof text);
        VERS_CV_POINT(text, 8, c.mode);
        EXPECT_EQ(std::string(text, 8), c.text) << c.mode;
    }
}

TEST_F(CvPoint, SurveyMeasuresTheWork) {
    const struct {
        const char* what;
        int store_bytes;  // -1 no velkx.pks
        int16_t version;
        bool older;  // velk.pks of the release before
        int16_t work;
    } cases[] = {
        {"no point database", -1, 70, false, 0},
        {"1000 records", 52 + 1000 * 76, 70, false, 3},
        {"499 records and a partial one", 52 + 499 * 76 + 30, 71, false, 1},
        {"500 records", 52 + 500 * 76, 71, false, 2},
        {"header only", 52, 70, false, 1},
        {"already converted", 52, 7512, false, 0},
        {"unknown version: convert reports it", 52, 60, false, 1},
        {"header cut short: convert reports it", 30, 70, false, 1},
        {"release before 7.0: convert reports it", -1, 0, true, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const char* n : {"velkx.pks", "velk.pks"}) fs::remove(file(n));
        if (c.store_bytes >= 0) {
            Bytes b(static_cast<size_t>(c.store_bytes), 0);
            if (b.size() >= 4) velk::put_le16(b.data() + 2, static_cast<uint16_t>(c.version));
            std::ofstream(file("velkx.pks"), std::ios::binary)
                .write(reinterpret_cast<const char*>(b.data()), c.store_bytes);
        }
        if (c.older) std::ofstream(file("velk.pks")) << "x";
        EXPECT_EQ(run(0), c.work);
        EXPECT_FALSE(fs::exists(file("velkxumf.pks")));
    }
}

// 1000 generated points: progress at the start and at records 500 and 1000,
// the reference point in the project file, and every point in the new
// store, the number index and the coordinate index after the commit.
TEST_F(CvPoint, ConvertsEveryPointIntoStoreAndIndexes) {
    mkproj70::OldStore s;
    s.reference_x = 1234.5;
    s.reference_y = 6789.25;
    s.points = mkproj70::generated_points(1000, 11);
    make(s);
    const Bytes old_store = slurp(file("velkx.pks"));
    ASSERT_EQ(run(0), 3);
    ASSERT_EQ(run(1), 0) << ::testing::PrintToString(rep.protocol);
    // Weight 1 at the start and after records 500 and 1000, the spinner
    // every 100 records between them.
    const std::vector<int16_t> steps = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    EXPECT_EQ(rep.steps, steps);
    EXPECT_EQ(slurp(file("velkx.pks")), old_store);  // the old store is not touched
    const std::vector<std::string> want = {"Schreibe Bezugspunkt ...", "Konvertiere 1000 Punktdatensätze ...",
                                           "Punktdatenbank vollständig konvertiert."};
    EXPECT_EQ(rep.protocol, want);
    EXPECT_EQ(rep.window, want);
    EXPECT_EQ(rep.warnings + rep.errors, 0);
    const ptbase::HD hd = header();
    EXPECT_EQ(hd.nstz4, 1000);
    EXPECT_EQ(hd.npkt4, 1000);
    EXPECT_EQ(hd.ler4, 0);
    EXPECT_EQ(hd.strn4, 1);
    uint8_t ref[16] = {};
    ASSERT_EQ(CNFLES(int16_t{2}, int16_t{20202}, ref, int16_t{16}), 16);
    EXPECT_EQ(velk::get_f64(ref), 1234.5);
    EXPECT_EQ(velk::get_f64(ref + 8), 6789.25);

    EXPECT_EQ(run(3), 0);
    EXPECT_FALSE(fs::exists(file("velkxumf.pks")));
    ASSERT_EQ(PDB_AUF(int16_t{0}), 0);
    for (int32_t i = 1; i <= 1000; ++i) {
        const mkproj70::OldPoint& p = s.points[static_cast<size_t>(i - 1)];
        const std::string number = p.number + std::string(16 - p.number.size(), ' ');
        ASSERT_EQ(PDB_PEXI(int16_t{0}, number.data(), 16), i) << p.number;
        ptbase::PKT_SATZ got{};
        ASSERT_EQ(PDB_PLES(int16_t{0}, i, got), 0);
        EXPECT_EQ(double{got.easting}, p.easting);
        EXPECT_EQ(double{got.northing}, p.northing);
        EXPECT_EQ(double{got.height}, p.height);
        EXPECT_EQ(int16_t{got.code}, p.code);
        ASSERT_EQ(PKFIND(i), 0) << i;
    }
    PDB_ZU(int16_t{0});
}

// A store made from a fixed seed with a case of each kind among its points
// (deleted, duplicate, damaged and star numbers, positions out of range or
// more at one place than the coordinate index takes), converted: every byte
// of the new store, number index and coordinate index stays as a
// known-good build wrote it (sums of the files; the store header's opening
// date and time left out).
TEST_F(CvPoint, TheNewDatabaseKeepsEveryByte) {
    mkproj70::OldStore s;
    s.reference_x = 3500000.0;
    s.reference_y = 5600000.0;
    s.points = mkproj70::generated_points(6000, 123);
    for (size_t i = 0; i < s.points.size(); ++i) {
        mkproj70::OldPoint& p = s.points[i];
        if (i % 97 == 5) p.flags = mkproj70::kOldDeleted;
        if (i % 101 == 7) p.number = s.points[i / 2].number;
        if (i % 211 == 9) p.easting = -4194300.0;
        if (i % 307 == 11) p.number = "*" + std::to_string(i);
        if (i % 401 == 13) p.stored = "1;" + std::to_string(i % 10);
        if (i % 13 == 0) p.remark = "R" + std::to_string(i);
    }
    for (int i = 0; i < 280; ++i) s.points.push_back(point(("S" + std::to_string(i)).c_str(), 3500100.0, 5600100.0));
    make(s);
    // Whether the new files stay whole in memory until their close, the
    // cache makes room many times over, or its blocks are smaller than a
    // page of the coordinate index, the bytes are the same.
    const struct { uint32_t bytes, blocks; } limits[] = {{0, 0}, {4096, 5}, {1024, 64}};
    for (const auto& [bytes, blocks] : limits) {
        SCOPED_TRACE(testing::Message() << bytes << " x " << blocks);
        ptbase::set_bulk_limits(bytes, blocks);
        ASSERT_GT(run(0), 0);
        ASSERT_EQ(run(1), 1);
        const struct {
            const char* name;
            uint64_t sum;
        } files[] = {{"velkxumf.pks", 6048078529335206528ull},
                     {"velkxumf.pkn", 2526311741620743523ull},
                     {"velkxumf.pkf", 16427412116060031728ull}};
        for (const auto& f : files) {
            Bytes b = slurp(file(f.name));
            if (std::string(f.name) == "velkxumf.pks" && b.size() >= 42) std::fill(b.begin() + 38, b.begin() + 42, 0);
            uint64_t h = 0xcbf29ce484222325ull;
            for (const uint8_t c : b) h = (h ^ c) * 0x100000001b3ull;
            EXPECT_EQ(h, f.sum) << f.name;
        }
        forget();
    }
}

TEST_F(CvPoint, AHeaderWithoutRecordsGivesAnEmptyDatabase) {
    make(mkproj70::OldStore{});
    ASSERT_EQ(run(0), 1);
    ASSERT_EQ(run(1), 0);
    EXPECT_TRUE(said(rep.protocol, "Punktdatenbank vollständig konvertiert."));
    const ptbase::HD hd = header();
    EXPECT_EQ(hd.nstz4, 0);
    EXPECT_EQ(hd.npkt4, 0);
    EXPECT_EQ(hd.strn4, 1);
    EXPECT_EQ(rep.steps, (std::vector<int16_t>{1}));
}

// One store with a case in each record: checks, repairs and the delete
// chain, with and without the old number index for replacement numbers.
TEST_F(CvPoint, ChecksRepairsAndRejectsRecords) {
    for (const bool tree : {true, false}) {
        SCOPED_TRACE(tree ? "with the old number index" : "without it");
        for (const char* n : {"velkxumf.pks", "velkxumf.pkf", "velkxumf.pkn", "velkx.pkn", "pnr.tmp"})
            fs::remove(file(n));
        fs::remove(file("PNR.TMP"));
        rep = Report{};
        cv_point::reset_state();
        forget();
        mkproj70::OldStore s;
        s.number_tree = tree;
        s.points = {
            point("1", 3500000.0, 5600000.0),                // 1 sound
            point("2", -4194300.0, 5600000.0),               // 2 easting on the bound: rejected
            point("3", 3500001.0, 5600001.0, std::nan("")),  // 3 defective height: rejected
            point("4", 3500002.0, 5600002.0),                // 4 deleted in the old store
            point("5", 3500003.0, 5600003.0),                // 5 two-digit year
            point("12", 3500004.0, 5600004.0),               // 6 damaged number, tree holds 12
            point("77", 3500005.0, 5600005.0),               // 7 damaged number, not in the tree
            point("1", 3500006.0, 5600006.0),                // 8 duplicate of record 1
            point("*42", 3500007.0, 5600007.0),              // 9 star number
            point("A9", 3500008.0, 5600008.0),               // 10 remark, flags, mark
            point("1", 3500009.0, 12582800.0),               // 11 northing on the upper bound
        };
        s.points[3].flags = mkproj70::kOldDeleted;
        s.points[4].date = mkproj70::packed_date(98, 5, 6);
        s.points[5].stored = "1;2";
        s.points[6].stored = "7?7";
        s.points[6].in_tree = false;
        s.points[9].remark = "Stein";
        s.points[9].flags = 0x7800;  // bits 11 to 14
        s.points[9].mark_type = 3;
        make(s);
        ASSERT_EQ(run(0), 1);
        ASSERT_EQ(run(1), 1) << ::testing::PrintToString(rep.protocol);

        std::vector<std::string> want = {
            "Fehler: Koordinate von Punkt 2 außer Bereich - Punkt nicht übernommen.",
            "Fehler: Koordinate von Punkt 3 defekt - Punkt nicht übernommen.",
            tree ? "Warnung: Inkorrekte Punktnummer 1;2 durch 12 ersetzt."
                 : "Warnung: Inkorrekte Punktnummer 1;2 durch ERR_00000001 ersetzt.",
            tree ? "Warnung: Inkorrekte Punktnummer 7?7 durch ERR_00000001 ersetzt."
                 : "Warnung: Inkorrekte Punktnummer 7?7 durch ERR_00000002 ersetzt.",
            "Fehler: Doppelte Punktnummer 1 nicht ersetztbar - Punkt nicht übernommen.",
            "Fehler: Koordinate von Punkt 1 außer Bereich - Punkt nicht übernommen.",
            "Es wurden 6 inkorrekte Datensätze erkannt!",
        };
        const std::vector<std::string> got(rep.protocol.begin() + 2, rep.protocol.end());
        EXPECT_EQ(got, want);
        EXPECT_EQ(rep.errors, 4);
        EXPECT_EQ(rep.warnings, 2);

        const ptbase::HD hd = header();
        EXPECT_EQ(hd.nstz4, 11);
        EXPECT_EQ(hd.npkt4, 6);
        EXPECT_EQ(hd.strn4, 42);
        // The delete chain: 11 -> 8 -> 4 -> 3 -> 2.
        EXPECT_EQ(hd.ler4, 11);
        const int32_t chain[][2] = {{11, 8}, {8, 4}, {4, 3}, {3, 2}, {2, 0}};
        for (const auto& c : chain) {
            const ptbase::PKS_SATZ r = record(c[0]);
            EXPECT_EQ(int32_t{r.link}, c[1]) << c[0];
            EXPECT_NE(static_cast<uint16_t>(r.status) & 0x8000u, 0u) << c[0];
        }
        const ptbase::PKS_SATZ five = record(5);
        EXPECT_EQ(static_cast<uint16_t>(five.create_date), mkproj70::packed_date(18, 5, 6));
        EXPECT_EQ(int16_t{five.content}, 49);
        EXPECT_EQ(trimmed(five.create_user, 2), "--");
        const ptbase::PKS_SATZ ten = record(10);
        EXPECT_EQ(int16_t{ten.content}, 305);
        EXPECT_EQ(int16_t{ten.flags2}, 305);
        EXPECT_EQ(static_cast<uint16_t>(ten.status), 0x0100u);
        EXPECT_EQ(static_cast<uint16_t>(ten.changed), 0x8031u);
        EXPECT_EQ(int16_t{ten.protection}, 48);
        EXPECT_EQ(trimmed(ten.remark, 12), "Stein");

        // Points that stay are found by number and position; rejected ones are not.
        ASSERT_EQ(PDB_AUF(int16_t{512}), 0);
        const struct {
            const char* number;
            int32_t index;
        } found[] = {{"1", 1}, {"5", 5}, {"*00000042", 9}, {"A9", 10}, {"2", -9}, {"3", -9}, {"4", -9}};
        for (const auto& f : found) {
            const std::string n = f.number + std::string(16 - std::strlen(f.number), ' ');
            EXPECT_EQ(PDB_PEXI(int16_t{0}, n.data(), 16), f.index) << f.number;
        }
        const std::string repl = tree ? "12" : "ERR_00000001";
        EXPECT_EQ(PDB_PEXI(int16_t{0}, (repl + std::string(16 - repl.size(), ' ')).data(), 16), 6);
        for (int32_t i : {1, 5, 6, 7, 9, 10}) EXPECT_EQ(PKFIND(i), 0) << i;
        PDB_ZU(int16_t{0});
        forget();
    }
}

// Coordinates are sound when they are normal numbers or zero, as CHKREAL
// judges them; a remark of blanks and zero bytes is empty, any other
// character in any of its places is a remark.
TEST_F(CvPoint, CoordinateClassesAndRemarksAreJudgedAsTheRunTimeJudgesThem) {
    const double tiny = std::numeric_limits<double>::denorm_min();
    mkproj70::OldStore s;
    s.points = {
        point("1", 3500000.0, 5600000.0, 0.0),
        point("2", 3500000.0, 5600000.0, -0.0),
        point("3", 3500000.0, 5600000.0, 1e300),
        point("4", 3500000.0, 5600000.0, -std::numeric_limits<double>::min()),
        point("5", 3500000.0, 5600000.0, tiny),                                      // subnormal
        point("6", 3500000.0, 5600000.0, -std::numeric_limits<double>::infinity()),  // infinite
        point("7", -tiny, 5600000.0),
        point("8", 0.0, 5600000.0),
    };
    const std::string remarks[] = {"", std::string(12, '\0'), std::string(11, '\0') + "x", std::string(5, ' ') + "y",
                                   "z"};
    for (size_t i = 0; i < 5; ++i) s.points[i].remark = remarks[i];
    make(s);
    ASSERT_EQ(run(0), 1);
    ASSERT_EQ(run(1), 1);
    const std::vector<std::string> want = {
        "Fehler: Koordinate von Punkt 5 defekt - Punkt nicht übernommen.",
        "Fehler: Koordinate von Punkt 6 defekt - Punkt nicht übernommen.",
        "Fehler: Koordinate von Punkt 7 defekt - Punkt nicht übernommen.",
        "Es wurden 3 inkorrekte Datensätze erkannt!",
    };
    EXPECT_EQ(std::vector<std::string>(rep.protocol.begin() + 2, rep.protocol.end()), want);
    EXPECT_EQ(header().npkt4, 5);
    const int16_t content[] = {49, 49, 305, 305};
    for (int32_t i = 1; i <= 4; ++i) EXPECT_EQ(int16_t{record(i).content}, content[i - 1]) << i;
}

// A damaged old number index: counts and record indices beyond the store,
// nodes outside the file, a node that leads back to the root. The build
// stays within the store's records and ends; numbers it cannot give get
// error numbers.
// More points at one position than the coordinate index takes: the ones it
// refuses stay in the store and the number index, with a warning each.
TEST_F(CvPoint, PointsTheCoordinateIndexRefusesStayWithAWarning) {
    mkproj70::OldStore s;
    for (int i = 1; i <= 300; ++i) s.points.push_back(point(std::to_string(i).c_str(), 3500000.0, 5600000.0));
    make(s);
    ASSERT_EQ(run(0), 1);
    ASSERT_EQ(run(1), 0);
    ASSERT_GT(rep.warnings, 0);
    EXPECT_EQ(rep.errors, 0);
    EXPECT_TRUE(said(rep.protocol, "Warnung: Zu viele lageidentische Punkte - Punkt 300 nicht in PKF eingetragen."));
    EXPECT_EQ(header().npkt4, 300);
    ASSERT_EQ(PDB_AUF(int16_t{512}), 0);
    EXPECT_EQ(PDB_PEXI(int16_t{0}, "300             ", 16), 300);
    EXPECT_EQ(PKFIND(300), 9);
    EXPECT_EQ(PKFIND(1), 0);
    PDB_ZU(int16_t{0});
}

TEST_F(CvPoint, OldNumberTreeIsBoundedByStoreAndFile) {
    mkproj70::OldStore s;
    s.points = {point("AB1", 3500000.0, 5600000.0), point("X", 3500001.0, 5600001.0)};
    s.points[1].stored = "X;";
    make(s);
    Bytes tree = mkproj70::old_number_tree_bytes(s);
    velk::put_le32(tree.data() + 12, 0x7FFFFFFF);  // highest record index
    // Root: 'A' leads to node 2; 'B' back to the root; 'C' to a node past the
    // file; 'D' ends a number of a record that does not exist, 'E' one whose
    // record index has no positive counterpart (-2^31); 'X' ends X.
    auto slot = [&](int32_t node, char c) { return tree.data() + 2648 + 264 * (node - 1) + 4 * (c - 31 - 1); };
    velk::put_le32(slot(1, 'B'), 1);
    velk::put_le32(slot(1, 'C'), 999999);
    velk::put_le32(slot(1, 'D'), static_cast<uint32_t>(-1000000));
    velk::put_le32(slot(1, 'E'), 0x80000000u);
    velk::put_le32(slot(1, 'X'), static_cast<uint32_t>(-2));
    std::ofstream(file("velkx.pkn"), std::ios::binary)
        .write(reinterpret_cast<const char*>(tree.data()), static_cast<std::streamsize>(tree.size()));
    ASSERT_EQ(run(0), 1);
    ASSERT_EQ(run(1), 0);
    EXPECT_TRUE(said(rep.protocol, "Warnung: Inkorrekte Punktnummer X; durch X ersetzt."));
    ASSERT_TRUE(exists("pnr.tmp"));
    EXPECT_LE(fs::file_size(file("PNR.TMP")), 2u * 16u);
}

TEST_F(CvPoint, ConvertRefusesStoresItCannotTake) {
    const struct {
        const char* what;
        int16_t version;  // 0: no velkx.pks, only velk.pks
        int bytes;
        const char* message;
    } cases[] = {
        {"new format", 7512, 52, "Fehler: Punktdatenbank hat schon das neue Datenformat."},
        {"unknown version", 60, 52, "Fehler: Punktdatenbank hat nicht die Version 7 - erst 7er Umformung durchführen."},
        {"release before", 0, 0, "Fehler: Punktdatenbank hat nicht die Version 7 - erst 7er Umformung durchführen."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        rep = Report{};
        for (const char* n : {"velkx.pks", "velk.pks"}) fs::remove(file(n));
        if (c.version == 0) {
            std::ofstream(file("velk.pks")) << "x";
        } else {
            Bytes b(static_cast<size_t>(c.bytes), 0);
            velk::put_le16(b.data() + 2, static_cast<uint16_t>(c.version));
            std::ofstream(file("velkx.pks"), std::ios::binary).write(reinterpret_cast<const char*>(b.data()), c.bytes);
        }
        EXPECT_EQ(run(1), -2);
        EXPECT_EQ(rep.protocol, std::vector<std::string>{c.message});
        EXPECT_EQ(rep.window, std::vector<std::string>{c.message});
        EXPECT_EQ(rep.errors, 1);
        EXPECT_FALSE(fs::exists(file("velkxumf.pks")));
    }
    EXPECT_EQ(run(2), -3);
}

TEST_F(CvPoint, AbortAndRollBackLeaveTheOldFiles) {
    mkproj70::OldStore s;
    s.points = mkproj70::generated_points(1200, 5);
    s.points[3].stored = "3;";  // builds pnr.tmp
    make(s);
    std::ofstream(file("velkx.nko")) << "old";
    const Bytes store = slurp(file("velkx.pks")), tree = slurp(file("velkx.pkn"));
    ASSERT_EQ(run(0), 3);
    rep.stop_at = 3;  // start, then a spinner step of the record loop
    EXPECT_EQ(run(1), -1);
    EXPECT_EQ(rep.protocol.back(), "Abbruch durch den Anwender.");
    EXPECT_EQ(rep.errors, 0);
    run(4);
    for (const char* n : {"velkxumf.pks", "velkxumf.pkf", "velkxumf.pkn", "pnr.tmp"}) EXPECT_FALSE(exists(n)) << n;
    EXPECT_EQ(slurp(file("velkx.pks")), store);
    EXPECT_EQ(slurp(file("velkx.pkn")), tree);
    EXPECT_TRUE(fs::exists(file("velkx.nko")));
}

// Whichever write of the new database fails, the convert either reports it
// and ends with -3, or its new database is complete; the old files are never
// touched, and the roll-back leaves no conversion file. The new files are
// written from memory: at their close, and with a tiny cache also while the
// records are converted, when blocks make room for others and are read again.
TEST_F(CvPoint, AFailingWriteOfTheNewDatabaseIsReported) {
    mkproj70::OldStore s;
    s.points = mkproj70::generated_points(30, 9);
    Bytes old_store;
    const struct {
        uint32_t block_bytes, blocks;
        int64_t least_calls;
    } caches[] = {{0, 0, 10}, {256, 3, 60}};
    for (const auto& cache : caches) {
        SCOPED_TRACE(cache.block_bytes);
        ptbase::set_bulk_limits(cache.block_bytes, cache.blocks);
        const int64_t calls = plat_test::failure_walk(
            {
                [&] {
                    forget();
                    for (const char* n : {"velkxumf.pks", "velkxumf.pkf", "velkxumf.pkn"}) fs::remove(file(n));
                    make(s);
                    old_store = slurp(file("velkx.pks"));
                    rep = Report{};
                },
                [&] {
                    const int16_t work = run(0);
                    return static_cast<int64_t>(work == 1 ? run(1) : -99);
                },
                [&](bool failed, int64_t status) {
                    EXPECT_EQ(slurp(file("velkx.pks")), old_store);
                    if (status < 0) {
                        EXPECT_EQ(status, -3);
                        EXPECT_EQ(rep.errors, 1);
                        // Failing while the new files are made, or while they are written.
                        const std::string last = rep.protocol.back();
                        EXPECT_TRUE(last == "Fehler: Kann Punktdatenbank nicht öffnen - keine Umformung möglich." ||
                                    last == "Fehler: Kann Punkt nicht in neue PKS-Datei schreiben!")
                            << last;
                        run(4);
                        for (const char* n : {"velkxumf.pks", "velkxumf.pkf", "velkxumf.pkn"})
                            EXPECT_FALSE(exists(n)) << n;
                        return;
                    }
                    EXPECT_EQ(status, 0) << failed;
                    forget();
                    ASSERT_EQ(PDB_AUF(int16_t{512}), 0);
                    for (int32_t i = 1; i <= 30; ++i) {
                        const std::string n = s.points[static_cast<size_t>(i - 1)].number;
                        EXPECT_EQ(PDB_PEXI(int16_t{0}, (n + std::string(16 - n.size(), ' ')).data(), 16), i);
                        EXPECT_EQ(PKFIND(i), 0) << i;
                    }
                    PDB_ZU(int16_t{0});
                    forget();
                },
            },
            plat::IoFault::kFail, "velkxumf*");
        EXPECT_GE(calls, cache.least_calls);
    }
}

TEST_F(CvPoint, ALeftoverConversionSetIsReplaced) {
    std::ofstream(file("velkxumf.pks")) << "left over";
    std::ofstream(file("velkxumf.pkn")) << "left over";
    mkproj70::OldStore s;
    s.points = mkproj70::generated_points(3, 1);
    make(s);
    ASSERT_EQ(run(0), 1);
    ASSERT_EQ(run(1), 0);
    EXPECT_EQ(header().nstz4, 3);
}

// Whichever file operation of the commit fails, the three files of the
// point database are all old or all new (never a new store beside an old
// index), the failure is reported, and committing again finishes the work.
TEST_F(CvPoint, AFailingCommitNeverLosesAFile) {
    const char* const names[3] = {"velkx.pks", "velkx.pkf", "velkx.pkn"};
    std::vector<Bytes> olds(3), news(3);
    const auto now = [&] {
        std::vector<Bytes> v;
        for (const char* n : names) v.push_back(slurp(file(n)));
        return v;
    };
    const int64_t calls = plat_test::failure_walk({
        [&] {
            forget();
            for (const char* n : {"velkx.pks", "velkx.pkn", "velkx.pkf", "velkxumf.pks", "velkxumf.pkf", "velkxumf.pkn",
                                  "velkxalt.pks", "velkxalt.pkf", "velkxalt.pkn", "PNR.TMP"})
                fs::remove(file(n));
            mkproj70::OldStore s;
            s.points = mkproj70::generated_points(20, 3);
            make(s);
            std::ofstream(file("velkx.pkf")) << "old coordinate index";
            olds = now();
            ASSERT_EQ(run(0), 1);
            ASSERT_EQ(run(1), 0);
            for (int k = 0; k < 3; ++k)
                news[static_cast<size_t>(k)] = slurp(file(std::string("velkxumf.") + (names[k] + 6)));
            rep = Report{};
        },
        [&] { return static_cast<int64_t>(run(3)); },
        [&](bool failed, int64_t status) {
            EXPECT_EQ(now(), status < 0 ? olds : news) << status;
            if (failed) {
                EXPECT_GE(rep.errors + rep.warnings, 1);
            }
            if (status < 0) {
                EXPECT_GE(rep.errors, 1);
            }
            rep = Report{};
            run(3);
            EXPECT_EQ(now(), news);
            for (const char* n : {"velkxumf.pks", "velkxumf.pkf", "velkxumf.pkn"}) EXPECT_FALSE(fs::exists(file(n)));
        },
    });
    EXPECT_GE(calls, 6);  // three renames aside and three into place
}

}  // namespace
