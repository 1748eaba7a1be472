// End to end: the converter program run unattended (the documented key
// script, as the demo runs it) over a folder of projects made by the
// builder. Project files, file indexes, alignments and point databases are
// converted, each project gets its protocol, modules not built yet are
// reported and counted, and a second run finds nothing left for the kinds
// whose files show their version (alignments are rewritten again).
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>

#include "converter_run.h"
#include "dindex/dindex.h"
#include "mkproj70/mkproj70.h"
#include "platform/cp850.h"
#include "platform/files.h"
#include "platform/process.h"
#include "velk/cnf.h"
#include "velk/le.h"

namespace {

namespace fs = std::filesystem;
using mkproj70::Bytes;
using mkproj70_test::slurp;

// A record of a project file, as many bytes as it holds (up to 200).
Bytes prd_record(const fs::path& file, int16_t number) {
    uint8_t buf[200] = {};
    const std::string path = file.string();
    const int16_t n =
        CNF_PLES(int16_t{0}, path.c_str(), static_cast<int32_t>(path.size() + 1), number, buf, int16_t{sizeof buf});
    return n > 0 ? Bytes(buf, buf + n) : Bytes{};
}

std::string protocol(const fs::path& project) {
    const Bytes b = slurp(project / "CONV75.DRU");
    return plat::cp850_to_utf8(std::string_view(reinterpret_cast<const char*>(b.data()), b.size()));
}

size_t count(const std::string& hay, const std::string& needle) {
    size_t n = 0;
    for (size_t pos = hay.find(needle); pos != std::string::npos; pos = hay.find(needle, pos + 1)) ++n;
    return n;
}

constexpr const char* kDescription = R"(
# A project with every kind of data the converter modules of today take.
project ALPHA
prd standard "Projekt Alpha"
prd drop 20020                        # created with a warning
index alignment 7 "Achse 7"
index alignment 1003 "Gruppe 3"       # becomes alignment 3
index alignment 1007 "Gruppe 7"       # alignment 7 exists: dropped with a warning
points 70
points reference 3500000 5600000
points generate 1200 21
point 5000 3501000 5601000 120 stored "5;000"    # the old number index gives 5000
costs P01A1A2B.CTL 1
costs P02A1A2B.CTL 2 1053             # a byte short: no cost file
fmt PUNKTE.FMT "V,ALPHA"
fmt PUNKTE.FMT "P,1,10"
fmt PUNKTE.FMT "Y,12,14,-3,R"
kan KAN00100.VLK "NETZ 1"
kan KAN00100.VLK "SCHACHT S1, TYP=2, SSO=1.20, SL=0"
fli FLU00100.FLI "+++AUSMisch: 0.8;"
fli FLU00100.FLI "05 2"
align 3 2 kind 2 track 3               # alignments: a track alignment stays kind 2,
align 7 12 kind 2 track 2 text "Gleis" # this one becomes kind 4
turnouts !004                          # turnouts: the index built anew, the point codes cut
turnout 2 3500100 5600000
turnout 1 3500200 5600000
wlist 2 2
prd record 10600 0100020003000400050006000700080009000A000B000C000D000E000F00100011001200130014001500
# A small project: only points, one of them beyond the coordinate range.
project BETA
prd standard "Projekt Beta"
points 71
point 1 3500000 5600000 100
point 2 -4194300 5600000 100
)";

// The header of alignment `number` and its first main point in an
// alignment file whose directory fits its first block; nullptr when missing.
const uint8_t* alignment_header(const Bytes& f, int16_t number) {
    if (f.size() < 32 + 1024 || f[0] != 'M' || f[1] != 'D') return nullptr;
    for (int i = 0; i < velk::get_i16(f.data() + 16) && i < 7; ++i) {
        const uint8_t* e = f.data() + 32 + 16 + 128 * i;
        if (velk::get_i16(e + 2) != number || std::string(reinterpret_cast<const char*>(e + 4)) != "ACHSE0000")
            continue;
        const int64_t at = 32 + int64_t{velk::get_i16(e + 24) - 1} * 1024 + 32;
        if (at < 32 || at + 186 + 114 > static_cast<int64_t>(f.size())) return nullptr;
        return f.data() + at;
    }
    return nullptr;
}

// The file keys of the records of a project's file index, and those of the
// files of its folder (the index itself aside).
std::set<std::string> indexed_keys(const fs::path& project) {
    const Bytes b = slurp(project / "DATINFO7.DIS");
    std::set<std::string> keys;
    if (b.size() < 96) return keys;
    const int highest = velk::get_i16(b.data() + 6);
    for (int n = 1; n <= highest && static_cast<size_t>(96 * (n + 1)) <= b.size(); ++n) {
        const std::string key(reinterpret_cast<const char*>(b.data()) + 96 * n, 12);
        if (key[0] != '+' && DIS_KEYTEST(key.data(), 12) == 0) keys.insert(key);
    }
    return keys;
}
std::set<std::string> folder_keys(const fs::path& project) {
    std::set<std::string> keys;
    for (const auto& e : fs::directory_iterator(project)) {
        const std::string name = e.path().filename().string();
        char key[12];
        if (e.is_regular_file() && name != "DATINFO7.DIS" &&
            DIS_NAMEIN(name.data(), static_cast<int32_t>(name.size()), key, 12) == 0)
            keys.insert(std::string(key, 12));
    }
    return keys;
}

class Convert : public ::testing::Test {
  protected:
    void SetUp() override {
        plat::current_dir(old_cwd_);
        dir_ = fs::temp_directory_path() /
               ("mkproj70_convert_" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
        fs::create_directories(dir_ / "tmp");
        fs::create_directories(dir_ / "demo");
        std::istringstream in(kDescription);
        mkproj70::Description d;
        std::string error;
        ASSERT_TRUE(mkproj70::parse_description(in, d, error)) << error;
        ASSERT_TRUE(mkproj70::write_description(dir_ / "demo", d, error)) << error;
    }
    void TearDown() override {
        plat::set_current_dir(old_cwd_);
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    // prjconv in the demo folder with the documented key script; its exit code.
    int32_t run_converter() { return mkproj70_test::run_prjconv(dir_ / "demo", dir_ / "tmp"); }
    // Missing modules are errors of each project: as many as are reported.
    static void expect_statistics(const std::string& p, int warnings, int errors = 0) {
        const size_t missing = count(p, "in DLL nicht gefunden");
        EXPECT_NE(p.find("Statistik: " + std::to_string(missing + static_cast<size_t>(errors)) + " Fehler, " +
                         std::to_string(warnings) + " Warnung(en)"),
                  std::string::npos)
            << p;
    }

    fs::path dir_;
    std::string old_cwd_;
};

TEST_F(Convert, UnattendedRunConvertsTheProjectsAndASecondRunFindsNothingLeft) {
    const fs::path alpha = dir_ / "demo" / "ALPHA", beta = dir_ / "demo" / "BETA";
    ASSERT_EQ(run_converter(), 0);

    const std::string a = protocol(alpha);
    for (const char* line :
         {"Projektdatei vollständig konvertiert.", "Warnung: Projektkoordinaten nicht gefunden, erzeuge neue!",
          "Gruppeneintrag 1003 in Achseintrag 3 konvertiert",
          "Warnung: Gruppeneintrag 1007: Achseintrag 7 existiert bereits, keine Konvertierung",
          "Konvertiere 1201 Punktdatensätze ...", "Warnung: Inkorrekte Punktnummer 5;000 durch 5000 ersetzt.",
          "Alte Datenbestände vollständig gelöscht."})
        EXPECT_NE(a.find(line), std::string::npos) << line << "\n" << a;
    expect_statistics(a, 3);
    const std::string b = protocol(beta);
    EXPECT_NE(b.find("Fehler: Koordinate von Punkt 2 außer Bereich - Punkt nicht übernommen."), std::string::npos) << b;
    expect_statistics(b, 0, 1);  // the rejected point is an error of its own

    // The files are the 7.5 files, the conversion set and the backups gone.
    for (const fs::path& p : {alpha, beta}) {
        const Bytes prd = slurp(p / "VELK7.PRD");
        ASSERT_GT(prd.size(), 4016u);
        const Bytes store = slurp(p / "velkx.pks");
        ASSERT_GE(store.size(), 52u);
        EXPECT_EQ(velk::get_i16(store.data() + 2), 7512);
        for (const char* gone : {"velkxumf.pks", "velkxumf.pkf", "velkxumf.pkn", "VELK7.ALT", "DATINFO7.CPY"})
            EXPECT_FALSE(fs::exists(p / gone)) << p << " " << gone;
        EXPECT_TRUE(fs::exists(p / "velkx.pkf"));
    }
    EXPECT_EQ(velk::get_i32(slurp(alpha / "velkx.pks").data() + 4), 1201);
    // The file index lists exactly the files there: none under a name of
    // the run, none that the commit deleted.
    EXPECT_EQ(indexed_keys(alpha), folder_keys(alpha));
    // Cost files and format descriptions.
    EXPECT_NE(a.find("Umformung Kostendatei P01A1A2B.CTL - KODE 0"), std::string::npos) << a;
    EXPECT_FALSE(fs::exists(alpha / "P01A1A2B.CTL"));
    EXPECT_EQ(fs::file_size(alpha / "P01A1A2B.C75"), 1038u);
    EXPECT_EQ(fs::file_size(alpha / "P02A1A2B.CTL"), 1053u);
    EXPECT_FALSE(fs::exists(alpha / "PUNKTE.F75"));
    EXPECT_EQ(velk::get_le16(slurp(alpha / "PUNKTE.FMT").data()), 25709);  // a record file now
    // Sewer network and catchment area files, each marked as converted.
    EXPECT_NE(a.find("1 KAN-Datei(en) umgeformt"), std::string::npos) << a;
    EXPECT_NE(a.find("1 FLI-Datei(en) umgeformt"), std::string::npos) << a;
    const Bytes kan = slurp(alpha / "KAN00100.VLK");
    const std::string kan_text(kan.begin(), kan.end());
    EXPECT_NE(kan_text.find("SCHACHT S1, STYP=2, SFUN=1.20, SLAE=-1\r\n* Umgeformt nach VELKOR-Version  7.515"),
              std::string::npos)
        << kan_text;
    const Bytes fli = slurp(alpha / "FLU00100.FLI");
    EXPECT_NE(std::string(fli.begin(), fli.end()).find("+++AUSRegen:"), std::string::npos);
    for (const char* gone : {"KAN00100.NEU", "FLU00100.NEU"}) EXPECT_FALSE(fs::exists(alpha / gone)) << gone;
    // Alignments: written anew, the old flag of the first main point cleared.
    EXPECT_NE(a.find("Achsdaten vollständig konvertiert."), std::string::npos) << a;
    EXPECT_FALSE(fs::exists(alpha / "ACHSKOPI.MDS"));
    const Bytes axes = slurp(alpha / "ACHSHPKT.MDS");
    for (const auto& [number, kind] : {std::pair<int16_t, int>{3, 2}, {7, 4}}) {
        const uint8_t* h = alignment_header(axes, number);
        ASSERT_NE(h, nullptr) << number;
        EXPECT_EQ(h[0], kind) << number;
        EXPECT_EQ(velk::get_le16(h + 186 + 4) & 1u, 0u) << number;
    }

    // Turnouts: the index by number, the point codes in 30 bytes, the backups gone.
    EXPECT_NE(a.find("Weichenindexdatei vollständig konvertiert."), std::string::npos) << a;
    EXPECT_NE(a.find("Weichenpunktkodes vollständig konvertiert."), std::string::npos) << a;
    for (const char* gone : {"STBKOPIE.STB", "WEIPKODE.ALT", "PWEIKOPI.MD7"})
        EXPECT_FALSE(fs::exists(alpha / gone)) << gone;
    const Bytes codes = prd_record(alpha / "VELK7.PRD", 10600);
    ASSERT_EQ(codes.size(), 30u);
    EXPECT_EQ(velk::get_i16(codes.data()), 6);
    EXPECT_EQ(velk::get_i16(codes.data() + 28), 5);
    const Bytes index = slurp(alpha / "PWEICHEN.STB");
    ASSERT_GE(index.size(), 16u + 8 + 2 * 128);
    EXPECT_EQ(index[24 + 8], '1');  // number order: turnout 1 first
    EXPECT_EQ(index[24 + 128 + 8], '2');

    ASSERT_EQ(run_converter(), 0);
    EXPECT_EQ(prd_record(alpha / "VELK7.PRD", 10600), codes);  // left as it is
    for (const fs::path& p : {alpha, beta}) {
        const std::string again = protocol(p);
        for (const char* title :
             {"Umformung Projektdatei", "Umformung Datei-Informationssystem", "Umformung Punktdatenbank",
              "Umformung Kosten-Dateien", "Umformung Kanal-Dateien", "Umformung FLI-Dateien"})
            EXPECT_EQ(again.find(title), std::string::npos) << title << "\n" << again;
        expect_statistics(again, 0);
    }
}

}  // namespace
