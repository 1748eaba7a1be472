// A whole run of the converter as a user starts it: a test launcher carries
// the libraries, the converter among them, with the test module under every
// module name; it runs in a start folder of projects, driven by the
// documented key script conv/unattended.keys.
#include "conv_fixture.h"
#include "velk/le.h"

namespace {

using namespace conv_test;
namespace fs = std::filesystem;

class WholeRun : public Conv {
  protected:
    void SetUp() override {
        Conv::SetUp();
        fs::create_directories(dir_ / "tmp");
        fs::create_directories(dir_ / "start");
    }

    // Runs the test launcher in the start folder with the key script, as a
    // program of its own (no test run: a script that runs out ends it);
    // its exit code.
    int launch() {
        const std::string launcher = (fs::path(VELK_BIN_DIR).parent_path() / "tests" / "prjconv_c").string();
        return run_unattended(launcher, dir_ / "start", dir_ / "tmp");
    }
    std::string file(const std::string& project, const char* name) const {
        return slurp(dir_ / "start" / project / name);
    }
    bool unpacked_anything() const { return !fs::is_empty(dir_ / "tmp"); }

    // A project with a title and a box of its own in its project file.
    void own_project(const std::string& name, const std::string& version) {
        project("start/" + name, version);
        std::string here;
        plat::current_dir(here);
        plat::set_current_dir((dir_ / "start" / name).string());
        const std::string title = title_of(name);
        EXPECT_EQ(CNFSHR(int16_t{2}, int16_t{20010}, title.data(), int16_t{76}), 0);
        CNFZU(int16_t{2});
        CNF_RESET();
        plat::set_current_dir(here);
    }
    static std::string title_of(const std::string& name) {
        std::string t = "Projekt " + name;
        t.resize(76, ' ');
        return t;
    }
    // After the run each project file still holds its own title.
    void expect_own_titles(std::initializer_list<const char*> names) const {
        for (const char* name : names) {
            const std::string path = (dir_ / "start" / name / "VELK7.PRD").string();
            char title[76] = {};
            EXPECT_EQ(CNF_PLES(int16_t{0}, path.c_str(), static_cast<int32_t>(path.size()), int16_t{20010}, title,
                               int16_t{76}),
                      76)
                << name;
            EXPECT_EQ(std::string(title, 76), title_of(name)) << name;
        }
    }
};

TEST_F(WholeRun, EveryProjectIsConverted) {
    own_project("ALPHA", "7.0");
    own_project("BETA", "7.5");
    project("start/OLD", "6.0");
    plan("CV_SETUP 1 0 0 0\nCV_POINT 2 0 0 0\n", "start/ALPHA");
    plan("CV_SETUP 1 0 0 0\nCV_POINT 2 0 0 1\n", "start/BETA");
    EXPECT_EQ(launch(), 0);
    for (const char* p : {"ALPHA", "BETA"}) {
        SCOPED_TRACE(p);
        const std::string protocol = file(p, "CONV75.DRU");
        EXPECT_NE(protocol.find("Projekt: " + std::string(p)), std::string::npos);
        EXPECT_NE(protocol.find("Konvertierung beendet!"), std::string::npos);
        std::vector<std::string> closed;
        for (const std::string& c : calls(std::string("start/") + p))
            if (c.back() != '0') closed.push_back(c);
        EXPECT_EQ(closed, (std::vector<std::string>{"CV_SETUP 1", "CV_POINT 1", "CV_POINT 3", "CV_SETUP 3"}));
    }
    EXPECT_NE(file("BETA", "CONV75.DRU").find("Statistik: 0 Fehler, 1 Warnung(en)"), std::string::npos);
    EXPECT_FALSE(fs::exists(dir_ / "start" / "OLD" / "CONV75.DRU"));
    EXPECT_FALSE(fs::exists(dir_ / "start" / "CONV75.STB"));
    EXPECT_FALSE(unpacked_anything());
    expect_own_titles({"ALPHA", "BETA"});
}

TEST_F(WholeRun, RollBackEndsTheChainAndTheScriptEndsTheRun) {
    own_project("ALPHA", "7.0");
    own_project("BETA", "7.0");
    own_project("GAMMA", "7.0");
    plan("CV_POINT 1 0 0 0\n", "start/ALPHA");
    plan("CV_POINT 1 -2 0 0\n", "start/BETA");  // a box the script closes
    plan("CV_POINT 1 0 0 0\n", "start/GAMMA");
    EXPECT_EQ(launch(), 0);
    EXPECT_NE(file("ALPHA", "CONV75.DRU").find("Konvertierung beendet!"), std::string::npos);
    EXPECT_NE(file("BETA", "CONV75.DRU").find("Fataler Datenfehler!"), std::string::npos);
    EXPECT_TRUE(calls("start/GAMMA").empty());
    EXPECT_FALSE(fs::exists(dir_ / "start" / "CONV75.STB"));
    EXPECT_FALSE(unpacked_anything());
    expect_own_titles({"ALPHA", "BETA", "GAMMA"});
}

// A journal found in a project (empty, or a commit whose module turns the
// spinner) is finished without a question that would take the script's
// keys, and the run goes on to convert every project.
TEST_F(WholeRun, AJournalFoundIsFinishedAndTheRunGoesOn) {
    for (const char* journal : {"", "commit\nmodule CV_FORMS\n"}) {
        SCOPED_TRACE(journal);
        fs::remove_all(dir_ / "start");
        own_project("ALPHA", "7.0");
        own_project("BETA", "7.0");
        plan("CV_POINT 1 0 0 0\nCV_FORMS 0 0 0 0 0 2\n", "start/ALPHA");
        plan("CV_POINT 1 0 0 0\n", "start/BETA");
        std::ofstream(dir_ / "start" / "ALPHA" / conv::kJournal, std::ios::binary) << journal;
        EXPECT_EQ(launch(), 0);
        for (const char* p : {"ALPHA", "BETA"}) {
            SCOPED_TRACE(p);
            EXPECT_NE(file(p, "CONV75.DRU").find("Konvertierung beendet!"), std::string::npos);
            EXPECT_FALSE(fs::exists(dir_ / "start" / p / conv::kJournal));
        }
        EXPECT_FALSE(fs::exists(dir_ / "start" / "CONV75.STB"));
        expect_own_titles({"ALPHA", "BETA"});
    }
}

// Projects whose files are all read-only and whose project file has no
// coordinates yet: each run converts, its shut-down writes the coordinates
// (record 20020) into the project file, and only then are the files
// protected again.
TEST_F(WholeRun, AReadOnlyProjectIsProtectedAgainAfterItsShutDown) {
    own_project("ALPHA", "7.0");
    own_project("BETA", "7.0");
    plan("CV_POINT 1 0 0 0\n", "start/ALPHA");
    plan("CV_POINT 1 0 0 0\n", "start/BETA");
    for (const char* p : {"ALPHA", "BETA"})
        for (const fs::directory_entry& e : fs::directory_iterator(dir_ / "start" / p))
            ASSERT_EQ(plat::file_set_attributes(e.path().string(), plat::kAttrReadOnly), 0) << e.path();
    EXPECT_EQ(launch(), 0);
    for (const char* p : {"ALPHA", "BETA"}) {
        SCOPED_TRACE(p);
        EXPECT_NE(file(p, "CONV75.DRU").find("Konvertierung beendet!"), std::string::npos);
        const fs::path project_file = dir_ / "start" / p / "VELK7.PRD";
        uint32_t attributes = 0;
        ASSERT_EQ(plat::file_get_attributes(project_file.string(), attributes), 0);
        EXPECT_NE(attributes & plat::kAttrReadOnly, 0u) << "protected again";
        const std::string path = project_file.string();
        uint8_t box[64] = {};
        ASSERT_GE(CNF_PLES(int16_t{0}, path.c_str(), static_cast<int32_t>(path.size()), int16_t{20020}, box,
                           int16_t{sizeof box}),
                  32)
            << "the coordinates written at the shut-down";
        EXPECT_EQ(velk::get_f64(box + 16), 100.0);
        EXPECT_EQ(velk::get_f64(box + 24), 100.0);
    }
    expect_own_titles({"ALPHA", "BETA"});
}

TEST_F(WholeRun, NothingToConvert) {
    fs::create_directories(dir_ / "start" / "LEER");
    EXPECT_EQ(launch(), 0);
    EXPECT_FALSE(fs::exists(dir_ / "start" / "CONV75.STB"));
    EXPECT_FALSE(fs::exists(dir_ / "start" / "LEER" / "CONV75.DRU"));
    EXPECT_FALSE(unpacked_anything());
}

}  // namespace
