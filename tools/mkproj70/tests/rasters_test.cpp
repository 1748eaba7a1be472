// Old raster files from a description: the builder's header and the raster
// list in the project file, and the converter program run unattended over
// such a project (the raster module converts and commits them, and a
// second run finds nothing left).
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "converter_run.h"
#include "mkproj70/mkproj70.h"
#include "mkproj70/rasters.h"
#include "platform/cp850.h"
#include "platform/files.h"
#include "platform/process.h"
#include "velk/cnf.h"
#include "velk/le.h"

namespace {

namespace fs = std::filesystem;
using mkproj70::Bytes;
using mkproj70_test::slurp;

// Reads one record of a project settings file. Only a positive return of CNF_PLES is taken as a
// byte count; zero or a negative value gives empty Bytes, so callers can't tell a missing record
// from a failed read.
Bytes prd_record(const fs::path& file, int16_t number) {
    uint8_t buf[400] = {};
    const std::string path = file.string();
    const int16_t n =
        CNF_PLES(int16_t{0}, path.c_str(), static_cast<int32_t>(path.size() + 1), number, buf, int16_t{sizeof buf});
    return n > 0 ? Bytes(buf, buf + n) : Bytes{};
}

// LUFT.RAL and KARTE.raz stand in the list, NEU.ral does not and already carries 1998. The tests
// check numbers from these lines, so a change here has to be followed there.
constexpr const char* kDescription = R"(
project RASTER
prd standard "Rasterbilder"
rlist LUFT.RAL KARTE.raz
raster LUFT.RAL 8 300 200 at 3500000 5600000 pixel 0.5 seed 3
raster KARTE.raz 1 200 130 colours 0 9 seed 4
raster NEU.ral 8 128 128 magic 1998
)";

class Rasters : public ::testing::Test {
  protected:
    void SetUp() override {
        plat::current_dir(old_cwd_);
        dir_ = fs::temp_directory_path() /
               ("mkproj70_rasters_" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
        fs::create_directories(dir_ / "tmp");
        std::istringstream in(kDescription);
        mkproj70::Description d;
        std::string error;
        ASSERT_TRUE(mkproj70::parse_description(in, d, error)) << error;
        ASSERT_TRUE(mkproj70::write_description(dir_ / "demo", d, error)) << error;
    }
    // Goes back to the old working directory first, so that the folder about to be removed is not
    // the current one. The error_code form keeps a failed removal from throwing.
    void TearDown() override {
        plat::set_current_dir(old_cwd_);
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    int32_t run_converter() { return mkproj70_test::run_prjconv(dir_ / "demo", dir_ / "tmp"); }
    // Reads the file anew on each call, so it shows the latest run. The text is turned from code
    // page 850 into UTF-8 before it is searched.
    std::string protocol() const {
        const Bytes b = slurp(dir_ / "demo" / "RASTER" / "CONV75.DRU");
        return plat::cp850_to_utf8(std::string_view(reinterpret_cast<const char*>(b.data()), b.size()));
    }

    fs::path dir_;
    std::string old_cwd_;
};

TEST_F(Rasters, TheBuilderWritesTheHeaderAndTheRasterList) {
    const fs::path p = dir_ / "demo" / "RASTER";
    const Bytes luft = slurp(p / "LUFT.RAL");
    // Stops the test unless the file is longer than 886 bytes, which keeps the header reads below,
    // the furthest at offset 840, inside the buffer.
    ASSERT_GT(luft.size(), 850u + 6 * 6);
    EXPECT_EQ(velk::get_le16(luft.data()), 1995);
    EXPECT_EQ(velk::get_le16(luft.data() + 2), 3);  // tile columns
    EXPECT_EQ(velk::get_le16(luft.data() + 4), 2);  // tile rows
    // Width is at 34 and height at 32; the unequal 300 and 200 would show a swap.
    EXPECT_EQ(velk::get_le16(luft.data() + 34), 300);
    EXPECT_EQ(velk::get_le16(luft.data() + 32), 200);
    EXPECT_EQ(velk::get_f64(luft.data() + 14), 3500000.0);
    EXPECT_EQ(velk::get_f64(luft.data() + 38), 0.5);
    EXPECT_EQ(velk::get_le32(luft.data() + 840), 850u);
    EXPECT_EQ(velk::get_le32(luft.data() + 6), 856u);
    EXPECT_EQ(slurp(p / "KARTE.raz")[49], 9);
    EXPECT_EQ(velk::get_le16(slurp(p / "NEU.ral").data()), 1998);
    EXPECT_EQ(prd_record(p / "VELK7.PRD", 11904), (Bytes{2, 0}));
    const Bytes active = prd_record(p / "VELK7.PRD", 11902);
    // The length 9 takes in the NUL after the eight characters of the name.
    EXPECT_EQ(std::string(active.begin(), active.begin() + 9), std::string("LUFT.RAL", 9));

    // Each bad line follows a valid project line, so the refusal is due to the line itself: a zero
    // width, a colour option with one number, a list without names.
    for (const char* bad : {"raster A.ral 8 0 10", "raster A.ral 8 10 10 colour 1", "rlist"}) {
        std::istringstream in(std::string("project X\n") + bad + "\n");
        mkproj70::Description d;
        std::string error;
        EXPECT_FALSE(mkproj70::parse_description(in, d, error)) << bad;
    }
}

TEST_F(Rasters, TheConverterConvertsAndCommitsOldRastersOnce) {
    const fs::path p = dir_ / "demo" / "RASTER";
    // Taken before the first run, to prove afterwards that the file was left byte for byte as it
    // was.
    const Bytes newer = slurp(p / "NEU.ral");
    ASSERT_EQ(run_converter(), 0);
    const std::string a = protocol();
    for (const char* line :
         {"Beginn der Konvertierung der Datei LUFT.RAL", "Konvertierung der Datei LUFT.RAL erfolgreich beendet",
          "Konvertierung der Datei KARTE.raz erfolgreich beendet"})
        EXPECT_NE(a.find(line), std::string::npos) << line << "\n" << a;
    EXPECT_EQ(a.find("NEU.ral"), std::string::npos) << a;
    std::vector<std::string> names;
    // Names are compared as the folder lists them, so case counts: LUFT.RAL must be gone while
    // LUFT.ral is read below.
    for (const auto& e : fs::directory_iterator(p)) names.push_back(e.path().filename().string());
    for (const char* gone : {"LUFT.RAL", "LUFT.@al", "LUFT.@ol", "KARTE.@az", "KARTE.@oz"})
        EXPECT_EQ(std::count(names.begin(), names.end(), gone), 0) << gone;
    EXPECT_EQ(velk::get_le16(slurp(p / "LUFT.ral").data()), 1998);
    EXPECT_EQ(velk::get_le16(slurp(p / "KARTE.raz").data()), 1998);
    EXPECT_EQ(slurp(p / "NEU.ral"), newer);
    // Records 11902 and 11904 were filled by the builder; after the commit none of the six may be
    // left.
    for (int16_t n = 11900; n <= 11905; ++n) EXPECT_TRUE(prd_record(p / "VELK7.PRD", n).empty()) << n;

    const Bytes converted = slurp(p / "LUFT.ral");
    ASSERT_EQ(run_converter(), 0);
    // The first run's protocol held this text, so the check also needs the second run to have
    // replaced those lines.
    EXPECT_EQ(protocol().find("Beginn der Konvertierung"), std::string::npos) << protocol();
    EXPECT_EQ(slurp(p / "LUFT.ral"), converted);
}

}  // namespace
