// The converter: start block and arguments, the project list record and
// space check, and the module loop over test modules bound by name in a
// project folder of the test, with its protocol file and journal.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "block/blocks.h"
#include "block/heap.h"
#include "block/stb.h"
#include "conv/conv75.h"
#include "druck/druck.h"
#include "filesys/hooks.h"
#include "platform/display.h"
#include "platform/files.h"
#include "platform/keyscript.h"
#include "platform/msgbox.h"
#include "runtime/fmtio.h"
#include "screen/colors.h"
#include "screen/inkey.h"
#include "screen/registry.h"
#include "screen/textout.h"
#include "screen/textwin.h"
#include "screen/window.h"
#include "velk/cnf.h"
#include "velk/help.h"
#include "velk/msgbox.h"
#include "velk/ptv.h"

namespace fs = std::filesystem;

namespace {

std::string g_modules;  // folder the test modules are loaded from
std::string modules_dir() { return g_modules; }

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

int32_t answer_with_escape(const int16_t& message, void*, void*, void*) {
    if (message == screen::kPozMsgSize) return sizeof(screen::PozHeader);
    if (message != screen::kInpMsgStart) return 0;
    plat::InputEvent ev;
    ev.key = plat::Key::kEscape;
    plat::display_post_event(ev);
    return 0;
}

// The test module library, found beside the converter's own.
std::string test_module_library() {
    Dl_info info{};
    dladdr(reinterpret_cast<void*>(&DREHKREISEL), &info);
    return (fs::path(info.dli_fname).parent_path() / "TCVMOD.DLL").string();
}

const char* const kNames[] = {"CV_SETUP", "CV_INDEX", "CV_ALIGN", "CV_POINT", "CV_SITE", "CV_TURN",
                              "CV_IMAGE", "CV_CATCH", "CV_SEWER", "CV_COSTS", "CV_DTM",  "CV_FORMS"};

class Conv : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string tmpl = fs::temp_directory_path().string() + "/velk-conv-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        dir_ = tmpl;
        fs::create_directories(dir_ / "mods");
        fs::create_directories(dir_ / "PROJ1");
        g_modules = (dir_ / "mods").string() + "/";
        filesys::set_start_dir_provider(modules_dir);
        plat::current_dir(old_cwd_);
        plat::set_current_dir((dir_ / "PROJ1").string());
        setenv("VELK_TEST", "1", 1);
        block::heap_reset();
        ASSERT_EQ(_HEAP_INI(), 0);
        ASSERT_EQ(_BLKINI(int16_t{0}), 0);
        screen::registry_reset();
        geometry_.rows = 25;
        geometry_.columns = 80;
        geometry_.cell_height = 16;
        geometry_.cell_width = 8;
        geometry_.client_width = 640;
        geometry_.client_height = 400;
        screen::set_test_geometry(&geometry_);
        screen::window_reset();
        screen::colors_reset();
        screen::textout_reset();
        screen::inkey_reset();
        plat::display_reset();
        plat::keyscript_reset();
        velk::help::reset();
        velk::msgbox::reset();
        BFINI(int16_t{0}, int16_t{0});
        const PozHandler h = answer_with_escape;
        const int16_t zero = 0, size = sizeof(screen::PozHeader), append = 2;
        const int16_t handle = POZ_NEU(zero, h, zero, zero, size);
        ASSERT_GT(handle, 0);
        ASSERT_EQ(INP_OBJ(append, handle), 0);
        CNF_RESET();
        velk::ptv::reset();
        druck::test::reset();
        plat::msgbox_reset();
        ASSERT_EQ(rt::open(rt::kProtocolUnit, (dir_ / "protocol.txt").string()), 0);
        conv::reset();
    }
    void TearDown() override {
        conv::reset();
        rt::close(rt::kProtocolUnit);
        CNF_RESET();
        screen::window_reset();
        screen::set_test_geometry(nullptr);
        screen::inkey_reset();
        filesys::set_start_dir_provider(nullptr);
        plat::set_current_dir(old_cwd_);
        block::blocks_reset();
        block::heap_reset();
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    // The named modules as libraries of their own; every other is missing.
    void install(const std::vector<std::string>& names) {
        for (const std::string& n : names) fs::copy_file(test_module_library(), dir_ / "mods" / (n + ".DLL"));
    }
    // A library under the module's name that lacks its routine.
    void install_without_routine(const std::string& name) {
        fs::copy_file(fs::path(test_module_library()).parent_path() / "TCVNONE.DLL", dir_ / "mods" / (name + ".DLL"));
    }
    void install_all() { install({std::begin(kNames), std::end(kNames)}); }
    void plan(const std::string& text) { std::ofstream(dir_ / "PROJ1" / "modules.txt") << text; }
    std::vector<std::string> calls() const {
        std::ifstream in(dir_ / "PROJ1" / "calls.log");
        std::vector<std::string> out;
        for (std::string line; std::getline(in, line);) out.push_back(line);
        return out;
    }
    // Converts PROJ1 with the report open; the loop result.
    int16_t convert() {
        EXPECT_EQ(conv::report_open(), 0);
        conv::module_loop(1);
        const int16_t result = conv::module_loop(2);
        conv::report_close();
        return result;
    }
    std::string protocol() const { return slurp(dir_ / "PROJ1" / "CONV75.DRU"); }

    fs::path dir_;
    std::string old_cwd_;
    screen::Geometry geometry_{};
};

TEST(ConvFrame, StartBlockAndArguments) {
    const conv::StartBlock& b = conv::start_block();
    EXPECT_EQ(sizeof(conv::StartBlock), 30u);
    EXPECT_EQ(b.version, 7500);
    EXPECT_EQ(b.flags, 0x43);
    EXPECT_EQ(b.mode, 4);
    EXPECT_EQ(std::string(b.name, 10), std::string("CONV75\0   ", 10));
    EXPECT_EQ(std::string(b.date, 8), "25.07.97");
    EXPECT_EQ(b.title, 10000);

    struct Case {
        std::vector<std::string> tokens;
        bool single, per_project, version_line;
    };
    const Case cases[] = {
        {{"CONV75.DLL", "/M"}, false, false, false},
        {{"CONV75.DLL", "X", "/M"}, false, false, false},
        {{"/M", "CONV75.DLL"}, true, false, false},
        {{"KOPAX"}, false, true, false},
        {{"/P", "CONV75.DLL", "/M"}, false, false, true},
        {{"conv75.dll", "/M"}, true, false, false},
        {{}, true, false, false},
    };
    for (const Case& c : cases) {
        const conv::RunKind k = conv::parse_arguments(c.tokens);
        EXPECT_EQ(k.single, c.single) << c.tokens.size();
        EXPECT_EQ(k.per_project, c.per_project);
        EXPECT_EQ(k.version_line, c.version_line);
    }
}

TEST(ConvList, RecordAndNeededSpace) {
    conv::ProjectRecord r;
    r.name = "BAU12";
    r.flags = 1;
    r.warnings = 3;
    r.errors = -2;
    r.status = "konvertiert";
    r.version = "7.0";
    uint8_t raw[conv::kRecordLength];
    conv::pack_record(r, raw);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(raw), 30), "BAU12" + std::string(25, ' '));
    EXPECT_EQ(raw[30], 1);
    EXPECT_EQ(raw[32], 3);
    EXPECT_EQ(raw[34], 0xFE);
    EXPECT_EQ(raw[35], 0xFF);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(raw + 56), 3), "7.0");
    const conv::ProjectRecord back = conv::unpack_record(raw);
    EXPECT_EQ(back.name, "BAU12");
    EXPECT_EQ(back.errors, -2);
    EXPECT_EQ(back.status, "konvertiert");

    // Largest project from 5,000,000 bytes on, twice, in kilobytes.
    EXPECT_EQ(conv::needed_kb(std::max<int64_t>(5000000, 8000000)), 15625);
    EXPECT_EQ(conv::needed_kb(std::max<int64_t>(5000000, 1000000)), 9765);
    EXPECT_EQ(conv::needed_kb(1000), 5000);
}

TEST(ConvProgress, SpinnerPictures) {
    EXPECT_STREQ(conv::spinner(1), "(\\)");
    EXPECT_STREQ(conv::spinner(2), "(|)");
    EXPECT_STREQ(conv::spinner(3), "(/)");
    EXPECT_STREQ(conv::spinner(4), "(-)");
}

TEST_F(Conv, ProjectListTakesVersionsSevenOnly) {
    plat::set_current_dir(dir_.string());
    auto project = [&](const std::string& name, const std::string& version) {
        fs::create_directories(dir_ / name);
        plat::set_current_dir((dir_ / name).string());
        ASSERT_EQ(CNFNEU(int16_t{2}), 0);
        std::string rec = "VELKOR  " + version + "     ";
        ASSERT_EQ(CNFSHR(int16_t{2}, int16_t{1}, rec.data(), int16_t{16}), 0);
        CNFZU(int16_t{2});
        CNF_RESET();
        plat::set_current_dir(dir_.string());
    };
    project("ALT", "7.0");
    project("NEU", "7.5");
    project("URALT", "6.0");
    fs::create_directories(dir_ / ".hidden");
    int16_t list = -1;
    ASSERT_EQ(conv::build_project_list(list), 0);
    ASSERT_GT(list, 0);
    ASSERT_EQ(STB_INFO(list, int16_t{7}), 2);
    uint8_t raw[conv::kRecordLength];
    ASSERT_GE(STB_LES(list, int16_t{1}, velk::to_addr(raw)), 0);
    EXPECT_EQ(conv::unpack_record(raw).name, "ALT");
    EXPECT_EQ(conv::unpack_record(raw).version, "7.0");
    ASSERT_GE(STB_LES(list, int16_t{2}, velk::to_addr(raw)), 0);
    EXPECT_EQ(conv::unpack_record(raw).version, "7.5");
    ASSERT_EQ(STB_ZU(int16_t{0}, list), 0);
    EXPECT_EQ(STB_AUF(int16_t{0}, "CONV75.STB", 11) > 0, true);
}

TEST_F(Conv, NoWorkStillCommits) {
    install_all();
    plan("");
    EXPECT_EQ(convert(), 0);
    const std::string p = protocol();
    EXPECT_EQ(p.find("Umformung"), std::string::npos);
    EXPECT_NE(p.find("Alte Datenbest"), std::string::npos);
    EXPECT_NE(p.find("Konvertierung beendet!"), std::string::npos);
    EXPECT_NE(p.find("Statistik: 0 Fehler, 0 Warnung(en)"), std::string::npos);
    EXPECT_EQ(conv::errors(), 0);
    // Every module surveyed, none called again.
    EXPECT_EQ(calls().size(), 12u);
}

TEST_F(Conv, FatalErrorRollsBackAllInReverse) {
    install_all();
    plan("CV_SETUP 2 0 0 0\nCV_INDEX 1 1 0 1\nCV_ALIGN 3 -2 0 0\nCV_POINT 1 0 0 0\nCV_SITE 2 0 0 0\n");
    EXPECT_EQ(convert(), -1);
    std::vector<std::string> after_survey;
    for (const std::string& c : calls())
        if (c.back() != '0') after_survey.push_back(c);
    const std::vector<std::string> want = {"CV_SETUP 1", "CV_INDEX 1", "CV_ALIGN 1", "CV_SITE 4",
                                           "CV_POINT 4", "CV_ALIGN 4", "CV_INDEX 4", "CV_SETUP 4"};
    EXPECT_EQ(after_survey, want);
    EXPECT_EQ(conv::errors(), 1);
    EXPECT_EQ(conv::warnings(), 1);
    const std::string p = protocol();
    EXPECT_NE(p.find("============ Umformung Projektdatei -Anfang-"), std::string::npos);
    EXPECT_NE(p.find("Fataler Datenfehler!"), std::string::npos);
    EXPECT_NE(p.find("Konvertierung vollst"), std::string::npos);
    EXPECT_NE(p.find("Statistik: 1 Fehler, 1 Warnung(en)"), std::string::npos);
    EXPECT_FALSE(fs::exists(dir_ / "PROJ1" / conv::kJournal));
}

TEST_F(Conv, MissingModuleIsAnError) {
    std::vector<std::string> names(std::begin(kNames), std::end(kNames));
    names.erase(names.begin() + 10, names.end());  // CV_DTM: no library
    install(names);
    install_without_routine("CV_FORMS");
    plan("CV_POINT 2 0 0 0\n");
    EXPECT_EQ(convert(), 0);
    EXPECT_EQ(conv::errors(), 2);
    const std::string p = protocol();
    EXPECT_NE(p.find("Interner Fehler: DLL CV_DTM.DLL nicht gefunden"), std::string::npos);
    EXPECT_NE(p.find("Interner Fehler: Routine CV_FORMS in DLL nicht gefunden"), std::string::npos);
    EXPECT_NE(p.find("Statistik: 2 Fehler, 0 Warnung(en)"), std::string::npos);
}

TEST_F(Conv, FailedCommitIsReportedAndTheRestCommits) {
    install_all();
    plan("CV_SETUP 1 0 0 0\nCV_POINT 1 0 -1 0\nCV_DTM 1 0 0 0\n");
    EXPECT_EQ(convert(), -2);
    std::vector<std::string> closing;
    for (const std::string& c : calls())
        if (c.back() == '3') closing.push_back(c);
    EXPECT_EQ(closing, (std::vector<std::string>{"CV_DTM 3", "CV_POINT 3", "CV_SETUP 3"}));
    EXPECT_EQ(conv::errors(), 1);
    const std::string p = protocol();
    EXPECT_EQ(p.find("Alte Datenbest\x84nde vollst\x84ndig gel\x94scht."), std::string::npos);
    EXPECT_NE(p.find("nicht vollst"), std::string::npos);
}

TEST_F(Conv, InterruptedCommitIsFinished) {
    install_all();
    std::ofstream(dir_ / "PROJ1" / conv::kJournal) << "commit\nmodule CV_SITE\nmodule CV_POINT\ndone CV_SITE\n";
    conv::module_loop(1);
    EXPECT_EQ(conv::finish_journal(), 1);
    EXPECT_EQ(calls(), (std::vector<std::string>{"CV_POINT 3"}));
    EXPECT_FALSE(fs::exists(dir_ / "PROJ1" / conv::kJournal));
    EXPECT_EQ(conv::finish_journal(), 0);
}

}  // namespace
