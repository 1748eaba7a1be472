// The start and end of a site-plan session: the redraw decision, the start
// layer, the protocol line, the record files closed or kept, and the
// optional triangle module.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "block/mdb.h"
#include "block/stb.h"
#include "mesh/tables.h"
#include "screen/textout.h"
#include "sitelib/codetables.h"
#include "sitelib/drawlayer.h"
#include "sitelib/representation.h"
#include "sitelib/layers.h"
#include "sitelib/session.h"
#include "../../store/tests/store_fixture.h"
#include "cad/cad.h"
#include "platform/files.h"
#include "platform/loader.h"
#include "velk/cnf.h"
#include "velk/exec.h"
#include "velk/exec_info.h"
#include "velk/progtab.h"
#include "platform/process.h"
#include "runtime/fmtio.h"
#include "sitelib/settings.h"

using namespace store_test;

namespace {

class Session : public StoreTest {
  protected:
    void SetUp() override {
        StoreTest::SetUp();
        sitelib::drawn().clear();
        _EXECPROC(&block_);
    }
    void TearDown() override {
        velk::exec::exec_reset();
        sitelib::drawn().clear();
        StoreTest::TearDown();
    }
    void started_by(uint16_t previous_action, uint16_t call_param) {
        block_.prev_action = previous_action;
        block_.call_param = call_param;
    }
    static void add(int16_t number, const std::string& name) {
        int16_t n = 0;
        const int16_t h = SHIDAT(int16_t{1}, n);
        ASSERT_GT(h, 0);
        sitelib::LayerRecord r{};
        r.number = number;
        std::memset(r.name, ' ', sizeof r.name);
        std::memcpy(r.name, name.data(), name.size());
        std::memset(r.long_name, ' ', sizeof r.long_name);
        r.plot = 1;
        r.flags = 3;
        r.sequence = 1;
        uint8_t raw[sitelib::kLayerRecordSize];
        sitelib::pack_layer(r, raw);
        ASSERT_GT(STB_SHR(h, int16_t{0}, velk::to_addr(raw)), 0);
    }
    static int16_t active() {
        int16_t v = -1;
        LAG_ISCHI(int16_t{1}, v);
        return v;
    }
    velk::exec::ExecBlock block_{};
};

TEST_F(Session, StartAndEnd) {
    add(3, "DREI");
    LAG_EINST(int16_t{1});
    ASSERT_EQ(SETASH(int16_t{3}), 0);
    ASSERT_EQ(LAG_EINST(int16_t{2}), 0);  // the active layer is a setting
    started_by(velk::exec::kActGoto, 32);
    EXPECT_EQ(LAGINI(int16_t{2}, int16_t{0}), 0);
    EXPECT_EQ(boxes(), 0);  // the text table has the library's date
    int16_t flag = 0;
    LAGISTA(int16_t{0}, flag);
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(active(), 0);  // saved for the end
    LAGEND(int16_t{0});
    LAGISTA(int16_t{0}, flag);
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(active(), 3);
    rt::flush(rt::kProtocolUnit);
    EXPECT_NE(bytes("protocol.txt").find(" SITELIB7.LIB Version: 7.500"), std::string::npos) << bytes("protocol.txt");
}

// A return into the session (flag 1) from a program that asked to keep its
// files (call parameter bit 16): no redraw, the stored layer highlighted.
TEST_F(Session, AReturnRedrawsOnlyTheStoredLayer) {
    add(3, "DREI");
    LAG_EINST(int16_t{1});
    ASSERT_EQ(SETASH(int16_t{3}), 0);
    ASSERT_EQ(LAG_EINST(int16_t{2}), 0);
    started_by(velk::exec::kActReturn, 16);
    EXPECT_EQ(LAGINI(int16_t{1}, int16_t{0}), 1);
    EXPECT_EQ(active(), 3);
    EXPECT_EQ(sitelib::drawn(), (std::vector<std::string>{"POLALL 2 3"}));
    EXPECT_EQ(sitelib::start_layer(), 0);  // not remembered with flag 1
    LAGEND(int16_t{2});
}

// The start layer is remembered at the first start only, and an end that
// finds no active layer makes it active again.
TEST_F(Session, TheStartLayerIsRememberedOnce) {
    add(3, "DREI");
    add(4, "VIER");
    LAG_EINST(int16_t{1});
    ASSERT_EQ(SETASH(int16_t{3}), 0);
    ASSERT_EQ(LAG_EINST(int16_t{2}), 0);
    started_by(velk::exec::kActGoto, 0);
    EXPECT_EQ(LAGINI(int16_t{2}, int16_t{0}), 0);
    EXPECT_EQ(sitelib::start_layer(), 3);
    LAGEND(int16_t{0});
    EXPECT_EQ(active(), 3);

    int16_t status = 0;
    ASHSET(int16_t{0}, int16_t{0}, status);
    ASSERT_EQ(LAG_EINST(int16_t{2}), 0);
    EXPECT_EQ(LAGINI(int16_t{2}, int16_t{0}), 0);
    EXPECT_EQ(sitelib::start_layer(), 3);
    LAGEND(int16_t{0});
    EXPECT_EQ(active(), 3);
}

// The end closes every open file and removes those left without records;
// a program that keeps its files (bit 16) leaves those in block memory open.
TEST_F(Session, TheEndClosesOrKeepsTheFiles) {
    struct Case {
        uint16_t call_param;
        bool kept;
    };
    make_file("LSD00603.MD7", 7500, 1);
    for (const Case c : {Case{0, false}, Case{16, true}}) {
        started_by(velk::exec::kActGoto, c.call_param);
        EXPECT_GE(LAGINI(int16_t{2}, int16_t{0}), 0);
        const int16_t file = open(int16_t{1}, int16_t{4}, int16_t{3});  // new, in block memory
        ASSERT_GT(file, 0);
        ASSERT_GT(open(int16_t{256 + 2}, int16_t{6}, int16_t{3}), 0);  // direct access
        LAGEND(int16_t{0});
        int16_t l = 3;
        EXPECT_EQ(MDVERW(int16_t{10}, int16_t{4}, l, uint8_t{0}) > 0, c.kept) << c.call_param;
        if (!c.kept) {
            EXPECT_FALSE(std::filesystem::exists("LSD00403.MD7"));
        }
        EXPECT_EQ(MDVERW(int16_t{10}, int16_t{6}, l, uint8_t{0}), 0) << c.call_param;
        EXPECT_TRUE(std::filesystem::exists("LSD00603.MD7")) << c.call_param;
        if (c.kept) MDVZU(int16_t{1}, file);
    }
}

// What a session writes lives in block memory until its files are closed:
// the end without keep writes it to the files, new ones included.
TEST_F(Session, TheEndWritesWhatTheSessionStored) {
    make_file("LSD00403.MD7", 7501, 1);
    started_by(velk::exec::kActGoto, 0);
    EXPECT_GE(LAGINI(int16_t{2}, int16_t{0}), 0);
    const int16_t trees = open(int16_t{1}, int16_t{4}, int16_t{3});
    const int16_t symbols = open(int16_t{1}, int16_t{6}, int16_t{5});  // new
    ASSERT_GT(trees, 0);
    ASSERT_GT(symbols, 0);
    add_record(trees);
    add_record(symbols);
    add_record(symbols);
    LAGEND(int16_t{0});
    EXPECT_EQ(MDB_HINFO(int16_t{1}, "LSD00403.MD7", 12), 2);
    EXPECT_EQ(MDB_HINFO(int16_t{1}, "LSD00605.MD7", 12), 2);
    EXPECT_EQ(boxes(), 0);
}

// The end of a session whose layer table cannot be written says so; the
// layer added in the session is not lost silently.
TEST_F(Session, TheEndTellsALayerTableItCannotWrite) {
    started_by(velk::exec::kActGoto, 0);
    EXPECT_GE(LAGINI(int16_t{2}, int16_t{0}), 0);
    add(3, "DREI");
    ASSERT_TRUE(std::filesystem::create_directory("SCHICHTN.STB.$ST"));
    script("<Enter>");
    LAGEND(int16_t{0});
    bool told = false;
    for (size_t i = 0; i < seen().size(); ++i)
        told = told || box_says(i, "Die Datei SCHICHTN.STB kann nicht geschrieben werden!");
    EXPECT_TRUE(told);
    std::filesystem::remove("SCHICHTN.STB.$ST");
}

// A file the session created and kept for the next program is found by the
// next program's table, and that program's end writes it.
TEST_F(Session, AKeptNewFileIsKnownToTheNextProgram) {
    started_by(velk::exec::kActGoto, 16);
    EXPECT_GE(LAGINI(int16_t{2}, int16_t{0}), 0);
    const int16_t trees = open(int16_t{1}, int16_t{4}, int16_t{5});  // new
    ASSERT_GT(trees, 0);
    add_record(trees);
    LAGEND(int16_t{0});
    EXPECT_GE(LAGINI(int16_t{2}, int16_t{0}), 0);
    bool known = false;
    for (int16_t n = 1; n <= entries(); ++n) known = known || key_of(n) == 4 * 256 + 5;
    EXPECT_TRUE(known);
    ASSERT_GT(open(int16_t{2}, int16_t{4}, int16_t{5}), 0);
    add_record(trees);
    started_by(velk::exec::kActGoto, 0);
    LAGEND(int16_t{0});
    EXPECT_EQ(MDB_HINFO(int16_t{1}, "LSD00405.MD7", 12), 2);
}

// An older triangle file is a record file: the end counts and closes it as
// one, not through the triangle table that carries the same handle number,
// so its records stay and the table is closed by its own entry.
TEST_F(Session, TheEndClosesAnOlderTriangleFileAsARecordFile) {
    make_file("LSD00903.MD7", 7500, 2);
    started_by(velk::exec::kActGoto, 0);
    EXPECT_GE(LAGINI(int16_t{2}, int16_t{0}), 0);
    // Record files first, so that the older triangle file's handle is one
    // the triangle tables reach.
    for (int16_t layer = 20; layer < 51; ++layer) ASSERT_GT(open(int16_t{1}, int16_t{4}, layer), 0);
    const int16_t old = open(int16_t{1}, int16_t{9}, int16_t{3});
    ASSERT_GT(old, 0);
    ASSERT_EQ(MDB_INFO(int16_t{1}, old), 2);
    int16_t same = 0;
    std::string handles;
    for (int16_t layer = 51; layer < 99 && same == 0; ++layer) {
        const int16_t h = open(int16_t{3}, int16_t{9}, layer);  // new, empty triangle tables
        handles += std::to_string(h) + " ";
        if (h == old) same = layer;
    }
    ASSERT_NE(same, 0) << "no triangle table with the record file's handle " << old << ": " << handles;
    LAGEND(int16_t{0});
    EXPECT_LT(MDB_INFO(int16_t{1}, old), 0);  // the record file is closed
    EXPECT_EQ(MDB_HINFO(int16_t{1}, "LSD00903.MD7", 12), 2);
    EXPECT_LT(LDR_D_ANZ(old), 0);  // and the table with its number too
    EXPECT_FALSE(std::filesystem::exists("LSD009" + std::string(same < 10 ? "0" : "") + std::to_string(same) + ".MD7"));
}

// Without the triangle module the height lookup beeps and fails; its start
// and end answer 0.
TEST_F(Session, WithoutTheTriangleModule) {
    DRE_DLL_BIND(int16_t{0});
    const int32_t beeps = screen::beep_count();
    int16_t mode = 0;
    double x = 1, y = 2, height = 0;
    int32_t triangle = 0;
    EXPECT_EQ(DRE_DRHO_CALL(mode, x, y, height, triangle), -1);
    EXPECT_EQ(screen::beep_count(), beeps + 1);
    EXPECT_EQ(DRE_HLINI_CALL(mode), 0);
    EXPECT_EQ(DRE_HLEND_CALL(mode), 0);
}

// A host that loaded the triangle module: the four routines are bound by
// name and called with the caller's arguments; its start routine's refusal
// ends the session start before anything else.
TEST_F(Session, WithTheTriangleModule) {
    int error = 0;
    plat::LibHandle module = plat::lib_load(std::string(VELK_BIN_DIR) + "/testmodules/_TRIMESH.DLL", error);
    ASSERT_NE(module, nullptr) << error;
    DRE_DLL_BIND(int16_t{0});
    const int32_t beeps = screen::beep_count();
    int16_t mode = 2;
    double x = 1.5, y = 2.25, height = 0;
    int32_t triangle = 0;
    EXPECT_EQ(DRE_DRHO_CALL(mode, x, y, height, triangle), 3);
    EXPECT_EQ(height, 1502.25);
    EXPECT_EQ(triangle, 20);
    triangle = 5;
    DRE_MDREI_CALL(mode, triangle);
    EXPECT_EQ(triangle, 7);
    EXPECT_EQ(screen::beep_count(), beeps);
    int16_t one = 1;
    EXPECT_EQ(DRE_HLINI_CALL(one), 4);
    EXPECT_EQ(DRE_HLEND_CALL(one), 5);

    started_by(velk::exec::kActGoto, 0);
    EXPECT_EQ(LAGINI(int16_t{2}, int16_t{0}), 3);
    int16_t flag = -1;
    LAGISTA(int16_t{0}, flag);
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(entries(), 0);  // the file table is not built

    ASSERT_TRUE(plat::lib_release(module));
    DRE_DLL_BIND(int16_t{0});
    EXPECT_EQ(DRE_HLINI_CALL(one), 0);
}

// A point database that cannot be opened ends the start with -1; the
// session does not run.
TEST_F(Session, APointDatabaseThatCannotBeOpened) {
    std::filesystem::create_directory("velkx.pks");
    script("<Enter>\n<Enter>\n<Enter>\n<Enter>");
    started_by(velk::exec::kActGoto, 0);
    EXPECT_EQ(LAGINI(int16_t{2}, int16_t{0}), -1);
    int16_t flag = -1;
    LAGISTA(int16_t{0}, flag);
    EXPECT_EQ(flag, 0);
    EXPECT_TRUE(std::filesystem::is_directory("velkx.pks"));
    EXPECT_TRUE(box_says(0, "Punktdatenbank"));
}

// The view sections come from item 10010 of the project file: -1 before
// they were stored, 0 after; the project file is left as it was found.
TEST_F(Session, TheViewSectionsOfTheSitePlan) {
    int16_t status = 5;
    LAGAUSS(int16_t{0}, status);
    EXPECT_EQ(status, -1);
    ASSERT_GE(CADSTI(int16_t{2}, int16_t{10010}), 0);
    CNFZU(int16_t{2});
    LAGAUSS(int16_t{0}, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(CNFAUF(int16_t{6}), 0);  // closed again
}

int16_t g_hook_calls = 0;
double g_hook_sum = 0;
void symbol_line_hook(double* x, double* y, double* ux, double* uy) {
    ++g_hook_calls;
    g_hook_sum = *x + *y + *ux + *uy;
}
void text_plot_hook(double* x, double* y, int16_t* pen) {
    ++g_hook_calls;
    g_hook_sum = *x + *y + *pen;
}

// A host's symbol-line and text-plot routines get the arguments; without
// them the built-in drawing is asked for, and a missing one does nothing.
TEST_F(Session, HostHooksOfTheDrawing) {
    double x = 1, y = 2, ux = 3, uy = 4;
    int16_t pen = 1;
    g_hook_calls = 0;
    CALL_LIN_SYMZ(&x, &y, &ux, &uy);
    CALL_TPLOTZ(&x, &y, &pen);
    EXPECT_EQ(g_hook_calls, 0);
    SET_LIN_SYMZ(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&symbol_line_hook)));
    SET_TPLOTZ32(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&text_plot_hook)));
    CALL_LIN_SYMZ(&x, &y, &ux, &uy);
    EXPECT_EQ(g_hook_sum, 10.0);
    CALL_TPLOTZ(&x, &y, &pen);
    EXPECT_EQ(g_hook_sum, 4.0);
    EXPECT_EQ(g_hook_calls, 2);
    SET_LIN_SYMZ(uint32_t{0});
    SET_TPLOTZ32(uint32_t{0});
}

// The calls of the session's services a test routine stood in for.
std::vector<std::string>& service_calls() {
    static std::vector<std::string> calls;
    return calls;
}
void note_services() {
    service_calls().clear();
    sitelib::set_session_service("WEI_INIT", [](int16_t a) -> int16_t {
        service_calls().push_back("WEI_INIT " + std::to_string(a));
        return 0;
    });
    sitelib::set_session_service("WEI_ENDE", [](int16_t a) -> int16_t {
        service_calls().push_back("WEI_ENDE " + std::to_string(a));
        return 0;
    });
    sitelib::set_session_service("ASTATUS", [](int16_t a) -> int16_t {
        service_calls().push_back("ASTATUS " + std::to_string(a));
        return 0;
    });
}
bool called(const std::string& call) {
    const auto& c = service_calls();
    return std::find(c.begin(), c.end(), call) != c.end();
}

// Without a routine set for them, the turnout start and end are the turnout
// library's own when it gives them, and are skipped when it does not.
TEST_F(Session, TheTurnoutsStartAndEndWithTheSession) {
    started_by(velk::exec::kActGoto, 0);
    ASSERT_GE(LAGINI(int16_t{2}, int16_t{0}), 0);
    LAGEND(int16_t{0});
    // The next session finds the settings the first one saved.
    note_services();
    ASSERT_GE(LAGINI(int16_t{2}, int16_t{0}), 0);
    LAGEND(int16_t{0});
    EXPECT_EQ(service_calls(), (std::vector<std::string>{"ASTATUS 1", "WEI_INIT 0", "WEI_ENDE 0", "ASTATUS 2"}));
}

// The read of the project file that fails at the session start, counted
// from the plot overlay's start (just before the settings are loaded).
int64_t g_failing_read = 0;

// A session whose start could not read its settings record keeps that
// record as stored, and its end stores the turnout switches and the
// alignment drawing state and closes the turnout files all the same.
TEST_F(Session, TheTurnoutsEndAlsoWhenASettingsRecordWasKept) {
    std::vector<uint8_t> settings(459, 0);
    velk::put_le16(settings.data(), 75);
    velk::put_f32(settings.data() + 124, 0.5f);
    velk::put_f32(settings.data() + 420, 500.0f);
    std::vector<uint8_t> plot(52, ' ');
    velk::put_le16(plot.data(), 70);
    const auto read = [](int16_t number) {
        std::vector<uint8_t> r(600);
        const int16_t n = CNF_LES(int16_t{2}, number, velk::to_addr(r.data()), int16_t{600});
        r.resize(n > 0 ? static_cast<size_t>(n) : 0);
        return r;
    };
    bool kept = false;
    for (g_failing_read = 1; g_failing_read <= 10 && !kept; ++g_failing_read) {
        SCOPED_TRACE("read " + std::to_string(g_failing_read) + " fails");
        sitelib::store_reset();
        CNF_RESET();
        ASSERT_EQ(CNF_SHR(int16_t{2}, int16_t{10000}, velk::to_addr(settings.data()), int16_t{459}), 0);
        ASSERT_EQ(CNF_SHR(int16_t{2}, int16_t{10001}, velk::to_addr(plot.data()), int16_t{52}), 0);
        note_services();
        sitelib::set_session_service("VECDRAW", [](int16_t) -> int16_t {
            plat::io_fail_arm(g_failing_read, plat::IoFault::kRead, "*VELK7.PRD");
            return 0;
        });
        started_by(velk::exec::kActGoto, 0);
        (void)LAGINI(int16_t{2}, int16_t{0});
        plat::io_fail_disarm();
        kept = sitelib::settings_unreadable();
        // The project file opened again: the end's writes reach it.
        CNF_RESET();
        LAGEND(int16_t{0});
        CNF_RESET();
        if (!called("WEI_INIT 0")) continue;  // the start ended before its settings
        EXPECT_TRUE(called("WEI_ENDE 0"));
        EXPECT_TRUE(called("ASTATUS 2"));
        if (kept) {
            EXPECT_EQ(read(10000), settings) << "a record the start could not read is kept";
        }
    }
    EXPECT_TRUE(kept) << "no read of the settings failed";
}

// The site-plan program is told by its number in the program table, looked
// up by the running program's name: 1 for program 103, else 0; a missing
// table counts as another program.
TEST_F(Session, TheSitePlanProgramIsKnownByItsNumber) {
    std::string old_velk;
    const bool had_velk = plat::env_get("VELK", old_velk);
    plat::env_set("VELK", std::filesystem::current_path().string());
    ASSERT_EQ(CNFNEU(int16_t{1}), 0);
    auto named = [](const char* program) {
        char* name = velk::runinfo::program().name;
        std::memset(name, ' ', 8);
        std::memcpy(name, program, std::strlen(program));
        int16_t status = -1;
        const int16_t is = LDATEN(int16_t{0}, status);
        EXPECT_EQ(status, 0);
        return is;
    };
    EXPECT_EQ(named("LAGEPL"), 0);  // no program table yet
    ASSERT_EQ(EXEC_WRT(int16_t{0}, int16_t{142}, int16_t{0}, "", 0), 0);
    ASSERT_EQ(EXEC_NEU(int16_t{20}, int16_t{103}, int16_t{0}, "LAGEPL", 6), 0);
    ASSERT_EQ(EXEC_NEU(int16_t{21}, int16_t{104}, int16_t{0}, "ACHSE", 5), 0);
    EXPECT_EQ(named("LAGEPL"), 1);
    EXPECT_EQ(named("ACHSE"), 0);
    EXPECT_EQ(named("UNBEK"), 0);
    std::memset(velk::runinfo::program().name, ' ', 8);
    CNFZU(int16_t{1});
    if (had_velk)
        plat::env_set("VELK", old_velk);
    else
        plat::env_unset("VELK");
}

// The active tables named in the stored settings are open once the session
// has started, though the presentation's start step ran before the
// settings were read.
TEST_F(Session, TheStoredActiveTablesAreOpened) {
    const std::string lines = "L.LIT";
    const int16_t h = STB_NEU(int16_t{1}, lines.c_str(), static_cast<int32_t>(lines.size()), int16_t{14}, int16_t{1},
                              int16_t{2}, int16_t{0}, int16_t{0});
    ASSERT_GT(h, 0);
    uint8_t entry[14] = {1};
    ASSERT_GT(STB_SHR(h, int16_t{0}, velk::to_addr(entry)), 0);
    ASSERT_EQ(STB_ZU(int16_t{0}, h), 0);
    LAG_EINST(int16_t{1});
    uint8_t group[sitelib::kGroupRecordSize];
    std::memset(group, ' ', sizeof group);
    velk::put_le16(group + 48, static_cast<uint16_t>(-1));
    std::memset(group + 50, 0, 240);
    std::memcpy(group + 80, lines.data(), lines.size());  // the lines table
    sitelib::set_active_group_record(group);
    ASSERT_EQ(LAG_EINST(int16_t{2}), 0);
    KTB_RESET(int16_t{0});
    started_by(velk::exec::kActGoto, 0);
    ASSERT_EQ(LAGINI(int16_t{2}, int16_t{0}), 0);
    char name[30];
    int16_t handle = -1;
    DGR_NAM(int16_t{0}, int16_t{1}, handle, name, 30);
    EXPECT_EQ(std::string(name, 5), lines);
    EXPECT_GT(handle, 0);
    LAGEND(int16_t{0});
}

}  // namespace
