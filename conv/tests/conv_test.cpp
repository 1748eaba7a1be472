// The converter: start block and arguments, the project list record and
// space check, and the module loop over test modules bound by name in a
// project folder of the test, with its protocol file and journal.
#include "conv_fixture.h"
#include "platform/process.h"
#include "platform/recovery.h"
#include "velk/exec.h"
#include "velk/exec_info.h"

namespace {

using namespace conv_test;
namespace fs = std::filesystem;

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

// A module that cannot survey its data (no work memory, a file it cannot
// close) stops the run before anything converts: its data would stay in
// the old form beside the others' new. Every module with work rolls back.
TEST_F(Conv, FailedSurveyConvertsNothing) {
    install_all();
    for (const int status : {-2, -3}) {
        SCOPED_TRACE(status);
        conv::reset();
        fs::remove(dir_ / "PROJ1" / "calls.log");
        fs::remove(dir_ / "PROJ1" / "CONV75.DRU");
        plan("CV_SETUP 2 0 0 0\nCV_POINT " + std::to_string(status) + " 0 0 0\nCV_SITE 1 0 0 0\n");
        EXPECT_EQ(convert(), -1);
        std::vector<std::string> after_survey;
        for (const std::string& c : calls())
            if (c.back() != '0') after_survey.push_back(c);
        EXPECT_EQ(after_survey, (std::vector<std::string>{"CV_SITE 4", "CV_SETUP 4"}));
        EXPECT_EQ(conv::errors(), 1);
        const std::string p = protocol();
        EXPECT_NE(p.find(status == -2 ? "Fataler Datenfehler!" : "Fataler Fehler, unzureichender Platz"),
                  std::string::npos);
        EXPECT_EQ(p.find("Umformung"), std::string::npos);
        EXPECT_FALSE(fs::exists(dir_ / "PROJ1" / conv::kJournal));
    }
}

// A missing module is named and the conversion goes on without it; it is
// no error of the project.
TEST_F(Conv, MissingModuleIsNamedAndLeftOut) {
    std::vector<std::string> names(std::begin(kNames), std::end(kNames));
    names.erase(names.begin() + 10, names.end());  // CV_DTM: no library
    install(names);
    install_without_routine("CV_FORMS");
    plan("CV_POINT 2 0 0 0\n");
    // A screen tall enough that the protocol window keeps every line.
    geometry_.rows = 60;
    screen::set_test_geometry(&geometry_);
    BFINI(int16_t{0}, int16_t{0});
    ASSERT_EQ(conv::report_open(), 0);
    conv::module_loop(1);
    EXPECT_EQ(conv::module_loop(2), 0);
    // Each line once in the protocol window, from the loading; the lines
    // of the run stay out of the progress window below it.
    std::vector<std::string> windows;
    for (int16_t i = 1; i <= screen::window_count(); ++i) {
        const WindowRecord& w = *screen::window_at(i);
        std::string rows;
        for (int16_t row = 0; row < w.bottom - w.top; ++row) rows += screen::window_row(w.number, row) + "\n";
        windows.push_back(rows);
    }
    conv::report_close();
    EXPECT_EQ(screen::window_count(), 0);
    ASSERT_EQ(windows.size(), 2u);
    auto count = [](const std::string& hay, const std::string& needle) {
        int n = 0;
        for (size_t at = hay.find(needle); at != std::string::npos; at = hay.find(needle, at + 1)) ++n;
        return n;
    };
    EXPECT_EQ(count(windows[0], "DLL CV_DTM.DLL nicht gefunden"), 1);
    EXPECT_EQ(count(windows[0], "Routine CV_FORMS in DLL"), 1);
    EXPECT_EQ(count(windows[0], "Statistik: 0 Fehler"), 1);
    EXPECT_EQ(count(windows[1], "Statistik"), 0);
    EXPECT_EQ(conv::errors(), 0);
    const std::string p = protocol();
    EXPECT_NE(p.find("Interner Fehler: DLL CV_DTM.DLL nicht gefunden"), std::string::npos);
    EXPECT_NE(p.find("Interner Fehler: Routine CV_FORMS in DLL nicht gefunden"), std::string::npos);
    EXPECT_NE(p.find("Statistik: 0 Fehler, 0 Warnung(en)"), std::string::npos);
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

// A commit that failed is not finished: the journal stays, without the
// module that failed, and the next run commits that module again.
TEST_F(Conv, FailedCommitIsFinishedByTheNextRun) {
    install_all();
    plan("CV_SETUP 1 0 0 0\nCV_POINT 1 0 -1 0\n");
    EXPECT_EQ(convert(), -2);
    std::ifstream in(dir_ / "PROJ1" / conv::kJournal);
    const std::string journal((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(journal, "commit\nmodule CV_POINT\nmodule CV_SETUP\ndone CV_SETUP\n");
    conv::reset();
    fs::remove(dir_ / "PROJ1" / "calls.log");
    plan("");
    conv::module_loop(1);
    EXPECT_EQ(conv::finish_journal(), 1);
    EXPECT_EQ(calls(), (std::vector<std::string>{"CV_POINT 3"}));
    EXPECT_FALSE(fs::exists(dir_ / "PROJ1" / conv::kJournal));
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

TEST_F(Conv, DebugProtocolWhenAsked) {
    const fs::path prt = dir_ / "PROJ1" / "CONV75.PRT";
    struct Case {
        uint16_t block_flags;
        uint16_t project_flags;
        bool opened;
    };
    const Case cases[] = {
        {0x43, 0x0000, false},  // the converter's own start block: not asked for
        {0x47, 0x0000, true},   // the start block asks for it
        {0x43, 0x0008, true},   // the project's flag word asks for it
    };
    for (const Case& c : cases) {
        fs::remove(prt);
        velk::runinfo::project().flags = c.project_flags;
        EXPECT_EQ(conv::open_debug_protocol(c.block_flags), c.opened);
        rt::close(rt::kProtocolUnit);
        EXPECT_EQ(fs::exists(prt), c.opened);
        if (!c.opened) continue;
        // Program name, version, date and time, 8 characters each.
        const std::string text = slurp(prt), first = text.substr(0, text.find_first_of("\r\n"));
        EXPECT_EQ(first.rfind(" Programmprotokoll CONV75   7.516  ", 0), 0u) << first;
        EXPECT_EQ(first.size(), 19u + 8 + 8 + 8 + 1 + 8) << first;
    }
    velk::runinfo::project().flags = 0;
}

TEST_F(Conv, SingleProjectRun) {
    install_all();
    struct Case {
        std::vector<int> keys;  // the question, then the notice
        int16_t result;
        bool converted;
    };
    const Case cases[] = {
        {{'J', kEnter}, 0, true},  // converted: "Konvertierung beendet!" as a notice
        {{'N'}, 55, false},        // declined: nothing converted
    };
    for (const Case& c : cases) {
        conv::reset();
        fs::remove(dir_ / "PROJ1" / "calls.log");
        fs::remove(dir_ / "PROJ1" / "CONV75.DRU");
        plan("CV_POINT 1 0 0 0\n");
        answers().assign(c.keys.begin(), c.keys.end());
        seen_all().clear();
        EXPECT_EQ(conv::single_project(), c.result);
        EXPECT_TRUE(answers().empty());
        EXPECT_EQ(screen::window_count(), 0);  // mask, report and boxes are gone
        bool mask = false;
        for (const std::string& s : seen_all()) mask = mask || s.find("Das System erkennt") != std::string::npos;
        EXPECT_TRUE(mask);
        EXPECT_EQ(fs::exists(dir_ / "PROJ1" / "CONV75.DRU"), c.converted);
        EXPECT_EQ(calls().size(), c.converted ? 14u : 0u);  // 12 surveyed, CV_POINT converted and committed
    }
}

}  // namespace

namespace {

using namespace conv_test;
namespace fs = std::filesystem;

// The converter as the launcher starts it, with a general configuration
// that lacks the user record: the start-up error is shown, no project is
// converted, the run still ends in order and leaves with code 55.
TEST_F(Conv, StartWithAFaultyConfigurationConvertsNothing) {
    install_all();
    project("ALPHA", "7.0");
    plan("CV_POINT 1 0 0 0\n", "ALPHA");
    std::string old_velk;
    const bool had_velk = plat::env_get("VELK", old_velk);
    fs::create_directories(dir_ / "VELK");
    plat::env_set("VELK", (dir_ / "VELK").string());
    CNF_RESET();
    ASSERT_EQ(CNFNEU(int16_t{1}), 0);
    const std::string colours(64, '\x07');
    ASSERT_GE(CNFSHR(int16_t{1}, int16_t{6000}, colours.data(), int16_t{64}), 0);
    CNF_RESET();
    plat::set_current_dir(dir_.string());

    velk::exec::ExecBlock block{};
    _EXECPROC(&block);
    const std::string args = "CONV75.DLL /M";
    std::memcpy(block.args, args.data(), args.size());
    block.args_len = static_cast<uint16_t>(args.size());
    // The start-up error window, then what a run that went on would take:
    // the selection (mark all, confirm, yes) and the result table.
    answers() = {kEnter, alt('M'), 'a', kEnter, 'J', 27, 'J', 27, 'J'};
    int code = 0;
    try {
        VELKPROC(nullptr, nullptr);
    } catch (const plat::ProgramExit& e) {
        code = e.code;
    }
    velk::exec::exec_reset();  // the control block is this test's
    if (had_velk)
        plat::env_set("VELK", old_velk);
    else
        plat::env_unset("VELK");

    EXPECT_EQ(code, 55);
    bool told = false;
    for (const std::string& s : seen())
        told = told || s.find("Lesefehler in der allgemeinen Konfigurationsdatei VELK75.CNF!") != std::string::npos;
    EXPECT_TRUE(told);
    EXPECT_EQ(answers().size(), 8u) << "only the error window waited";
    EXPECT_TRUE(calls("ALPHA").empty());
    EXPECT_FALSE(fs::exists(dir_ / "CONV75.STB"));
    EXPECT_FALSE(fs::exists(dir_ / "ALPHA" / "CONV75.DRU"));
    EXPECT_EQ(block.run_state, 0) << "the end step ran";
    EXPECT_EQ(block.action, 0) << "no next program";
}

}  // namespace
