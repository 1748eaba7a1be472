// The delivered launcher with its real modules, run as a user runs it: three
// 7.0 projects of different content made by the project builder in one
// start folder, converted unattended with conv/unattended.keys. Each
// project is then read back through the stores' own readers (project file,
// point database, coordinate systems, file index) and compared with its
// own source, never with another project's.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "block/heap.h"
#include "conv_fixture.h"
#include "block/stb.h"
#include "dindex/dindex.h"
#include "filesys/hooks.h"
#include "mkproj70/mkproj70.h"
#include "mkproj70/siteplan.h"
#include "platform/files.h"
#include "ptbase/coordindex.h"
#include "ptbase/numindex.h"
#include "ptbase/pdb.h"
#include "ptbase/store.h"
#include "screen/registry.h"
#include "test_dir.h"
#include "velk/cnf.h"
#include "velk/le.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

struct Source {
    const char* name;
    const char* title;
    double box[4];  // min east, min north, max east, max north
    double reference[2];
    const char* point;  // one point of the project: number, then its position
    double position[3];
    const char* note;  // description of NOTIZ.TXT in the file index
    const char* turnout_codes;
    int attribute;  // the fourth attribute byte, which no start-up reads
    // Without project coordinates: the conversion makes them anew, and the
    // run's end writes them into the project file after the converter has
    // moved on to the next project's folder.
    bool without_box;
    // The site-plan settings (records 10000 and 10001 in their 7.0 form):
    // the old record's fill, the plot settings' path and its notation in
    // the 24 characters of the new record (one of exactly 24 among them).
    uint32_t settings_seed;
    const char* plot_path;
    const char* plot_notation;
};

// Three projects whose every value differs: a record copied from one
// project into another shows in each comparison.
const Source kSources[] = {
    {"ALFA",
     "Projekt Alfa Ortslage",
     {0.0, 0.0, 100.0, 100.0},
     {10.0, 20.0},
     "A17",
     {12.5, 34.25, 101.5},
     "Notiz zum Projekt Alfa",
     "0100020003000400050006000700080009000A000B000C000D000E000F00100011001200130014001500",
     1,
     true,
     11,
     "..\\SIEDLUNG01\\LAGEPLAN.SYB",
     "<SIEDLUNG01>LAGEPLAN.SYB"},
    {"BRAVO",
     "Projekt Bravo Kreisstrasse",
     {3783000.0, 5592500.0, 3784597.0, 5594055.0},
     {3783100.0, 5592600.0},
     "B2001",
     {3783500.75, 5593000.5, 210.25},
     "Notiz zum Projekt Bravo",
     "1500140013001200110010000F000E000D000C000B000A00090008000700060005000400030002000100",
     2,
     false,
     22,
     "LAGEPLAN.PLV",
     "LAGEPLAN.PLV"},
    {"CHARLIE",
     "Projekt Charlie Kanal",
     {3541000.0, 5612000.0, 3542000.0, 5613000.0},
     {3541010.0, 5612020.0},
     "C9",
     {3541900.0, 5612900.0, 98.0},
     "Notiz zum Projekt Charlie",
     "2A002A002A002A002A002A002A002A002A002A002A002A002A002A002A002A002A002A002A002A002A00",
     3,
     true,
     33,
     "..\\NACHBAR\\PLAN.SYB",
     "<NACHBAR>PLAN.SYB"},
};

std::string hex(const Bytes& b) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string h;
    for (const uint8_t c : b) {
        h += kDigits[c >> 4];
        h += kDigits[c & 15];
    }
    return h;
}

std::string description_of(const Source& s) {
    std::ostringstream d;
    d.precision(17);
    d << "project " << s.name << "\n"
      << "prd standard \"" << s.title << "\"\n"
      << "prd coordinates " << s.box[0] << " " << s.box[1] << " " << s.box[2] << " " << s.box[3] << "\n"
      << (s.without_box ? "prd drop 20020\n" : "") << "prd attributes 0 0 0 " << s.attribute << " 1\n"
      << "prd record 10600 " << s.turnout_codes << "\n"
      << "prd record 10000 " << hex(mkproj70::old_settings_10000(s.settings_seed)) << "\n"
      << "prd record 10001 " << hex(mkproj70::old_settings_10001(s.plot_path)) << "\n"
      << "site 4 1 3 " << s.settings_seed << "\n"
      << "index file NOTIZ.TXT \"" << s.note << "\"\n"
      << "points 70\n"
      << "points reference " << s.reference[0] << " " << s.reference[1] << "\n"
      << "point " << s.point << " " << s.position[0] << " " << s.position[1] << " " << s.position[2] << "\n";
    return d.str();
}

Bytes prd_record(const fs::path& folder, int16_t number) {
    const std::string path = (folder / "VELK7.PRD").string();
    Bytes b(4096);
    const int16_t n =
        CNF_PLES(int16_t{0}, path.c_str(), static_cast<int32_t>(path.size()), number, b.data(), int16_t{4096});
    b.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return b;
}

class Projects : public ::testing::Test {
  protected:
    void SetUp() override {
        start_ = fs::path(tmp_.path()) / "start";
        fs::create_directories(start_);
        fs::create_directories(fs::path(tmp_.path()) / "tmp");
        plat::current_dir(here_);
        block::heap_reset();
        ASSERT_EQ(_HEAP_INI(), 0);
        screen::registry_reset();
        CNF_RESET();
        forget();
    }
    void TearDown() override {
        plat::set_current_dir(here_);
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
        dindex::reset();
        filesys::reset_state();
    }

    // The delivered launcher in the start folder with the key script, without
    // a system folder named by VELK; its exit code.
    int convert() {
        return conv_test::run_unattended((fs::path(VELK_BIN_DIR) / "prjconv").string(), start_,
                                         fs::path(tmp_.path()) / "tmp", {{"VELK", ""}});
    }

    plat_test::TempDir tmp_;
    fs::path start_;
    std::string here_;
};

TEST_F(Projects, EveryProjectKeepsItsOwnSettingsPointsSystemsAndIndex) {
    std::string text;
    for (const Source& s : kSources) text += description_of(s);
    std::istringstream in(text);
    mkproj70::Description description;
    std::string error;
    ASSERT_TRUE(mkproj70::parse_description(in, description, error)) << error;
    ASSERT_TRUE(mkproj70::write_description(start_, description, error)) << error;
    // What each project file held before, record by record.
    const int16_t kept[] = {20010, 20050};
    std::vector<std::vector<Bytes>> before;
    for (const Source& s : kSources) {
        std::ofstream(start_ / s.name / "NOTIZ.TXT") << s.name << "\n";
        std::vector<Bytes> records;
        for (int16_t r : kept) records.push_back(prd_record(start_ / s.name, r));
        ASSERT_FALSE(records[0].empty());
        before.push_back(records);
    }

    EXPECT_EQ(convert(), 0);

    // The turnout point codes are converted from each project's own record:
    // three sources of different codes give three different records.
    std::vector<Bytes> codes;
    for (const Source& s : kSources) {
        codes.push_back(prd_record(start_ / s.name, 10600));
        EXPECT_EQ(codes.back().size(), 30u) << s.name;
    }
    EXPECT_NE(codes[0], codes[1]);
    EXPECT_NE(codes[1], codes[2]);
    EXPECT_NE(codes[0], codes[2]);

    for (size_t i = 0; i < std::size(kSources); ++i) {
        const Source& s = kSources[i];
        SCOPED_TRACE(s.name);
        const fs::path folder = start_ / s.name;
        std::ifstream protocol(folder / "CONV75.DRU", std::ios::binary);
        std::stringstream p;
        p << protocol.rdbuf();
        EXPECT_NE(p.str().find("Konvertierung beendet!"), std::string::npos) << p.str();

        // The project file: its own records, its own box and reference point.
        for (size_t r = 0; r < std::size(kept); ++r) EXPECT_EQ(prd_record(folder, kept[r]), before[i][r]) << kept[r];
        const Bytes version = prd_record(folder, 1);
        ASSERT_EQ(version.size(), 16u);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(version.data()) + 8, 3), "7.5");
        const Bytes box = prd_record(folder, 20020);
        ASSERT_GE(box.size(), 32u);
        double own[4];
        for (int k = 0; k < 4; ++k) own[k] = velk::get_f64(box.data() + 8 * k);
        if (!s.without_box) {
            for (int k = 0; k < 4; ++k) EXPECT_EQ(own[k], s.box[k]) << k;
        }
        // The site-plan settings in their 7.5 form, from the project's own
        // old records: the plot path's notation of 24 characters too.
        const Bytes old_settings = mkproj70::old_settings_10000(s.settings_seed);
        const Bytes settings = prd_record(folder, 10000);
        ASSERT_EQ(settings.size(), 459u);
        EXPECT_EQ(velk::get_i16(settings.data()), 75);
        EXPECT_EQ(Bytes(settings.begin() + 6, settings.begin() + 388),
                  Bytes(old_settings.begin() + 20, old_settings.begin() + 402));
        const Bytes paths = prd_record(folder, 10001);
        ASSERT_EQ(paths.size(), 52u);
        const std::string notation(s.plot_notation);
        EXPECT_EQ(std::string(paths.begin() + 2, paths.begin() + 2 + static_cast<long>(notation.size())), notation);
        if (notation.size() < 24) {
            EXPECT_EQ(paths[2 + notation.size()], 0);
        }
        const Bytes reference = prd_record(folder, 20202);
        ASSERT_EQ(reference.size(), 16u);
        EXPECT_EQ(velk::get_f64(reference.data()), s.reference[0]);
        EXPECT_EQ(velk::get_f64(reference.data() + 8), s.reference[1]);

        ASSERT_EQ(plat::set_current_dir(folder.string()), 0);
        // The point database: its own point, in a store laid around its box.
        ASSERT_EQ(PDB_AUF(int16_t{0}), 0);
        std::string number = s.point;
        number.resize(16, ' ');
        const int32_t index = PDB_PEXI(int16_t{0}, number.data(), 16);
        EXPECT_GT(index, 0);
        ptbase::PKT_SATZ point{};
        if (index > 0) {
            ASSERT_EQ(PDB_PLES(int16_t{0}, index, point), 0);
            EXPECT_EQ(double{point.easting}, s.position[0]);
            EXPECT_EQ(double{point.northing}, s.position[1]);
            EXPECT_EQ(double{point.height}, s.position[2]);
        }
        ptbase::HD header{};
        ASSERT_EQ(PKS_HD_LES(int16_t{1}, header), 1);
        EXPECT_EQ(double{header.centre_easting}, (own[0] + own[2]) * 0.5);
        EXPECT_EQ(double{header.centre_northing}, (own[1] + own[3]) * 0.5);
        PDB_ZU(int16_t{0});
        forget();

        // Coordinate system 1 spans the project's own box.
        char korsys[] = "KORSYS.STB";
        const int16_t table = STB_AUF(int16_t{0}, korsys, sizeof korsys);
        ASSERT_GT(table, 0);
        uint8_t system[184] = {};
        ASSERT_GT(STB_LES(table, int16_t{1}, velk::to_addr(system)), 0);
        EXPECT_EQ(velk::get_le16(system), 1);
        for (int k = 0; k < 4; ++k) EXPECT_EQ(velk::get_f64(system + 152 + 8 * k), own[k]) << k;
        STB_ZU(int16_t{0}, table);

        // The file index holds its own description.
        ASSERT_EQ(INFOAUF(int16_t{1}), 1);
        char note[40];
        ASSERT_EQ(INFOTRD(int16_t{0}, "NOTIZ.TXT", 9, note, sizeof note), 0);
        EXPECT_EQ(std::string(note, std::strlen(s.note)), s.note);
        INFOZU(int16_t{1});
        forget();
        ASSERT_EQ(plat::set_current_dir(here_), 0);
    }
    EXPECT_FALSE(fs::exists(start_ / "CONV75.STB"));
}

}  // namespace
