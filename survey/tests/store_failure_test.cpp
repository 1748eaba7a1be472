// The commands of the library that write, each run with its 1st, 2nd, ...
// file call failing (and writing short): the user is told, the caller gets
// a failure, and the file reads back wholly as before or wholly as after.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <tuple>

#include "keys_fixture.h"
#include "block/blocks.h"
#include "block/mdb.h"
#include "block/vmb.h"
#include "alloc_walk.h"
#include "iofail_walk.h"
#include "screen/window.h"
#include "store_fixture.h"
#include "survey/formula_dialogs.h"
#include "survey/categories.h"
#include "survey/formulas.h"
#include "survey/measfiles.h"
#include "survey/settings.h"
#include "velk/cnf.h"
#include "velk/guard.h"
#include "velk/le.h"
#include "velk/menus.h"
#include "velk/msgbox.h"

namespace {

namespace fs = std::filesystem;

std::string bytes_of(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The records of a formula file as they read back (a file written again
// may be laid out otherwise with the same records); "-" when it does not
// open.
std::string records(const std::string& name) {
    if (!fs::exists(name)) return "-";
    std::string out;
    for (const survey_test::Record& r : survey_test::records_of(name))
        out += std::string(reinterpret_cast<const char*>(r.bytes), 148) + "|";
    return out;
}

class StoreFailures : public survey_test::KeysTest {
  protected:
    void SetUp() override {
        MaskTest::SetUp();
        velk::help::reset();
        velk::msgbox::reset();
        velk::menus::reset();
        fs::create_directories(fs::path(dir_) / "PROJ");
        fs::create_directories(fs::path(dir_) / "VELK");
        old_ = fs::current_path();
        fs::current_path(fs::path(dir_) / "PROJ");
        fresh();
    }
    void TearDown() override {
        FML_END();
        fs::current_path(old_);
        block::mdb_reset();
        block::vmb_reset();
        block::blocks_reset();
        MaskTest::TearDown();
    }
    static void fresh() {
        block::vmb_reset();
        block::blocks_reset();
        block::mdb_reset();
        ASSERT_EQ(_BLKINI(int16_t{0}), 0);
        survey::formulas_reset();
    }
    static bool saw(const std::string& text) {
        for (const auto& s : mask_test::seen())
            for (const std::string& r : s.rows)
                if (r.find(text) != std::string::npos) return true;
        return false;
    }
    // A formula appended to the file of the folder.
    static void add(const char* folder, int16_t category, int32_t number, const char* name) {
        const fs::path back = fs::current_path();
        fs::current_path(fs::path("..") / folder);
        int32_t highest = 0;
        int16_t h = FMLDAT_AUF(int16_t{1}, highest);
        if (h <= 0) h = FMLDAT_NEU(int16_t{0});
        ASSERT_GT(h, 0);
        uint8_t r[512] = {};
        velk::put_le16(r, static_cast<uint16_t>(category));
        velk::put_le32(r + 2, static_cast<uint32_t>(number));
        std::memset(r + 8, ' ', 140);
        std::memcpy(r + 8, name, std::strlen(name));
        r[48] = '1';
        ASSERT_EQ(FMLDAT_SHR(int16_t{1}, h, r), 0);
        ASSERT_EQ(FMLDAT_ZU(h), 0);
        fs::current_path(back);
    }
    fs::path old_;
};

// A table of the commands: each row names its starting files, its keys, its
// run and the message of its failure; "after" is the project copy a clean
// run leaves.
TEST_F(StoreFailures, EveryFormulaCommandFailsWholeAtEveryFileCall) {
    ASSERT_EQ(FML_INI(), 0);
    FML_END();
    add("VELK", 30, 40, "Zentral1");
    add("VELK", 10, 41, "Zentral2");
    const std::string copy = bytes_of("FML_DAT.MD7"), central = bytes_of("../VELK/FML_DAT.MD7");
    const std::string records_of_copy = records("FML_DAT.MD7");
    struct Row {
        const char* what;
        bool with_copy;
        const char* keys;
        std::function<int64_t()> run;
        const char* told;  // the message of a failure (nullptr: none asked)
    };
    const Row rows[] = {
        {"editor closed with schliessen", true, "<Alt+I>\nNeu\n<Tab>\n1+1\n<Alt+Enter>\n<Esc>\n<Alt+T>\ns\n<Enter>",
         [] {
             FML_VERW_KAT(int16_t{10});
             return int64_t{0};
         },
         "Die Formeln konnten nicht gespeichert werden."},
        {"taking over", true, "j\n<Enter>", [] { return int64_t{FMLDAT_ABGL(int16_t{0})}; },
         "Die Formeln der zentralen Formeldatei konnten nicht"},
        {"catalogue start making the copy", false, "", [] { return int64_t{FML_INI()}; }, nullptr},
    };
    // The protocol unit is no file of the commands: its lines are not counted.
    rt::close(rt::kProtocolUnit);
    for (const Row& r : rows) {
        for (const plat::IoFault fault : {plat::IoFault::kFail, plat::IoFault::kShortWrite}) {
            SCOPED_TRACE(std::string(r.what) + (fault == plat::IoFault::kFail ? ", fail" : ", short write"));
            // What a clean run leaves.
            FML_END();
            fresh();
            fs::remove("FML_DAT.MD7");
            if (r.with_copy) {
                std::ofstream("FML_DAT.MD7", std::ios::binary) << copy;
                ASSERT_EQ(FML_INI(), 0);
            }
            script(r.keys);
            const int64_t clean = r.run();
            FML_END();
            const std::string after = records("FML_DAT.MD7");
            const std::string before = r.with_copy ? records_of_copy : std::string("-");
            ASSERT_NE(after, before) << "a clean run changes the file";
            const int16_t windows = screen::window_count();
            const int16_t help = HLF_INFO(int16_t{1});
            const plat_test::Walk w{[&] {
                                        FML_END();
                                        fresh();
                                        fs::remove("FML_DAT.MD7");
                                        if (r.with_copy) {
                                            std::ofstream("FML_DAT.MD7", std::ios::binary) << copy;
                                            FML_INI();
                                        }
                                        mask_test::seen().clear();
                                        script(r.keys);
                                    },
                                    r.run,
                                    [&](bool failed, int64_t result) {
                                        FML_END();
                                        const std::string now = records("FML_DAT.MD7");
                                        EXPECT_TRUE(now == after || now == before) << "a mixed file";
                                        EXPECT_EQ(bytes_of("../VELK/FML_DAT.MD7"), central);
                                        EXPECT_EQ(screen::window_count(), windows);
                                        EXPECT_EQ(HLF_INFO(int16_t{1}), help);
                                        if (!failed || now == after) return;
                                        // Not stored: said so, and answered as a failure.
                                        if (r.told != nullptr) {
                                            EXPECT_TRUE(saw(r.told));
                                        }
                                        if (clean >= 0 && std::string(r.what) != "editor closed with schliessen") {
                                            EXPECT_LT(result, 0);
                                        }
                                    }};
            const int64_t calls = plat_test::failure_walk(w, fault);
            EXPECT_GT(calls, 0);
        }
    }
    ASSERT_EQ(rt::open(rt::kProtocolUnit, dir_ + "/protocol.txt"), 0);
}

// The settings records, the area-reduction mask and the line write of a
// measurement data file. The settings writers and the line write answer a
// status, as their callers tell the user; the mask tells the user itself.
TEST_F(StoreFailures, SettingsAndMeasurementLinesFailWholeAtEveryFileCall) {
    // The settings records as the project file reads them back ("-" for a
    // record that is not there).
    const auto settings = [] {
        CNF_RESET();
        std::string out;
        for (const auto& [number, length] : {std::pair{11521, 384}, {11525, 64}, {11531, 132}}) {
            std::string r(static_cast<size_t>(length), '\0');
            const int16_t n = CNF_LES(int16_t{2}, static_cast<int16_t>(number), velk::to_addr(r.data()),
                                      static_cast<int16_t>(length));
            out += n == length ? r + "|" : std::string("-|");
        }
        return out;
    };
    static uint8_t record[384];
    // A project file with the three records at their defaults, and the one
    // to write read and changed.
    const auto settings_start = [](void (*reader)(void*, int16_t&)) {
        return [reader] {
            CNF_RESET();
            fs::remove("VELK7.PRD");
            ASSERT_EQ(CNFNEU(int16_t{2}), 0);
            int16_t st = 0;
            uint8_t r[384];
            EINS_KSY_LES(r, st);
            EINS_GVG_LES(r, st);
            EINS_MWR_LES(r, st);
            CNF_RESET();
            reader(record, st);
            ASSERT_EQ(st, 0);
            record[40] = static_cast<uint8_t>(record[40] ^ 0x5A);
        };
    };
    const auto settings_write = [](void (*writer)(void*, int16_t&)) {
        return [writer] {
            int16_t st = 9;
            writer(record, st);
            return int64_t{st};
        };
    };
    // A measurement data file of three lines with line 2 (to be rewritten
    // in place) or line 3 (to be followed by a new one) just read.
    static int16_t handle = 0;
    const auto lines_start = [](int32_t read) {
        return [read] {
            if (handle > 0) RMWDAT_ZU(handle);
            survey::measfiles_reset();
            std::ofstream("MESS.DAT", std::ios::binary) << "100 A\r\n200 B\r\n300 C\r\n";
            char name[] = "MESS.DAT";
            int32_t lines = 0;
            handle = RMWDAT_AUF(int16_t{1}, name, 8, lines);
            ASSERT_GT(handle, 0);
            char line[250];
            int16_t length = 0;
            ASSERT_EQ(RMWDAT_LES(handle, read, line, 250, length), 0);
        };
    };
    const auto lines = [] {
        if (handle > 0) RMWDAT_ZU(handle);
        return bytes_of("MESS.DAT");
    };
    struct Row {
        const char* what;
        const char* pattern;  // the files the command writes
        std::function<void()> start;
        const char* keys;
        std::function<int64_t()> run;
        std::function<std::string()> store;
        const char* told;  // nullptr: the status is the answer
    };
    const Row rows[] = {
        {"coordinate system record", "*VELK7.PRD", settings_start(EINS_KSY_LES), "", settings_write(EINS_KSY_SHR),
         settings, nullptr},
        {"ellipsoid record", "*VELK7.PRD", settings_start(EINS_GVG_LES), "", settings_write(EINS_GVG_SHR), settings,
         nullptr},
        {"reduction record", "*VELK7.PRD", settings_start(EINS_MWR_LES), "", settings_write(EINS_MWR_SHR), settings,
         nullptr},
        {"reduction mask, OK", "*VELK7.PRD", settings_start(EINS_MWR_LES), "25\n<Alt+Enter>\n<Enter>\n<Esc>",
         [] {
             int16_t status = 9;
             EINS_MSK_FLR(int16_t{0}, int16_t{0}, int16_t{0}, int16_t{0}, status);
             return int64_t{status};
         },
         settings,
         "Die Parameter f\x81r Fl\x84"
         "chenreduktionen konnten nicht"},
        {"measurement line in place", "MESS.DAT", lines_start(2), "",
         [] { return int64_t{RMWDAT_SHR(int16_t{0}, handle, int16_t{0}, "201 X", 5, int16_t{5}, int16_t{7})}; }, lines,
         nullptr},
        {"measurement line appended", "MESS.DAT", lines_start(3), "",
         [] { return int64_t{RMWDAT_SHR(int16_t{0}, handle, int16_t{0}, "400 DDDDDD", 10, int16_t{10}, int16_t{0})}; },
         lines, nullptr},
    };
    rt::close(rt::kProtocolUnit);
    for (const Row& r : rows) {
        for (const plat::IoFault fault : {plat::IoFault::kFail, plat::IoFault::kShortWrite}) {
            SCOPED_TRACE(std::string(r.what) + (fault == plat::IoFault::kFail ? ", fail" : ", short write"));
            r.start();
            const std::string before = r.store();
            r.start();
            script(r.keys);
            const int64_t clean = r.run();
            const std::string after = r.store();
            ASSERT_GE(clean, 0);
            ASSERT_NE(after, before) << "a clean run changes the file";
            const int16_t windows = screen::window_count();
            const int16_t help = HLF_INFO(int16_t{1});
            const plat_test::Walk w{[&] {
                                        r.start();
                                        mask_test::seen().clear();
                                        script(r.keys);
                                    },
                                    r.run,
                                    [&](bool failed, int64_t result) {
                                        const std::string now = r.store();
                                        EXPECT_TRUE(now == after || now == before) << "a mixed file";
                                        EXPECT_EQ(screen::window_count(), windows);
                                        EXPECT_EQ(HLF_INFO(int16_t{1}), help);
                                        if (!failed) {
                                            EXPECT_GE(result, 0);
                                            EXPECT_EQ(now, after);
                                            return;
                                        }
                                        if (now == after) return;
                                        EXPECT_LT(result, 0) << "not stored, answered as stored";
                                        if (r.told != nullptr) {
                                            EXPECT_TRUE(saw(r.told));
                                        }
                                    }};
            EXPECT_GT(plat_test::failure_walk(w, fault, r.pattern), 0);
        }
    }
    if (handle > 0) RMWDAT_ZU(handle);
    CNF_RESET();
    ASSERT_EQ(rt::open(rt::kProtocolUnit, dir_ + "/protocol.txt"), 0);
}

// The settings records with the k-th read of the project file failing: a
// record that is there but cannot be read is never written over with the
// defaults, whichever routine reads it; the area-reduction mask stays
// closed over it. Each record reads back as the user's values, or (the
// mask left with OK after a whole read) with the value the user typed.
TEST_F(StoreFailures, ASettingsRecordThatCannotBeReadIsNeverWrittenOver) {
    const auto settings = [] {
        CNF_RESET();
        std::string out;
        for (const auto& [number, length] : {std::pair{11521, 384}, {11525, 64}, {11531, 132}}) {
            std::string r(static_cast<size_t>(length), '\0');
            const int16_t n = CNF_LES(int16_t{2}, static_cast<int16_t>(number), velk::to_addr(r.data()),
                                      static_cast<int16_t>(length));
            out += n == length ? r + "|" : std::string("-|");
        }
        return out;
    };
    // The user's own values: another ellipsoid, a survey area, a minimum area.
    CNF_RESET();
    fs::remove("VELK7.PRD");
    ASSERT_EQ(CNFNEU(int16_t{2}), 0);
    {
        int16_t st = 0;
        uint8_t k[384], g[64], m[132];
        EINS_KSY_LES(k, st);
        EINS_GVG_LES(g, st);
        EINS_MWR_LES(m, st);
        velk::put_le16(k + 76, 2);
        velk::put_f64(g + 2, 40000.0);
        velk::put_f64(m + 108, 50.0);
        velk::put_le16(m + 30, 3);
        EINS_KSY_SHR(k, st);
        ASSERT_EQ(st, 0);
        EINS_GVG_SHR(g, st);
        ASSERT_EQ(st, 0);
        EINS_MWR_SHR(m, st);
        ASSERT_EQ(st, 0);
    }
    const std::string before = settings();
    static uint8_t buffer[384];
    struct Row {
        const char* what;
        const char* keys;
        std::function<int64_t()> run;
    };
    const Row rows[] = {
        {"EINS_KSY_LES", "",
         [] {
             int16_t st = 9;
             EINS_KSY_LES(buffer, st);
             return int64_t{st};
         }},
        {"EINS_GVG_LES", "",
         [] {
             int16_t st = 9;
             EINS_GVG_LES(buffer, st);
             return int64_t{st};
         }},
        {"EINS_MWR_LES", "",
         [] {
             int16_t st = 9;
             EINS_MWR_LES(buffer, st);
             return int64_t{st};
         }},
        {"EINS_MWR_GET", "", [] { return int64_t{EINS_MWR_GET(int16_t{2})}; }},
        {"EINS_ABB_LES", "",
         [] {
             int32_t zone = 0;
             double fe, fn, zw, mo, zf, c, ep2, m0, lon;
             return int64_t{EINS_ABB_LES(int16_t{0}, zone, fe, fn, zw, mo, zf, c, ep2, m0, lon)};
         }},
        {"FLAE_RED_URB", "",
         [] {
             int16_t st = 0;
             FLAE_RED_URB(int16_t{0}, 500.0, st);
             return int64_t{st};
         }},
        {"reduction mask, OK", "25\n<Alt+Enter>\n<Enter>\n<Esc>",
         [] {
             int16_t status = 9;
             EINS_MSK_FLR(int16_t{0}, int16_t{0}, int16_t{0}, int16_t{0}, status);
             return int64_t{status};
         }},
    };
    // The project file with the user's records, read afresh.
    const auto start = [this, &before](const char* keys) {
        CNF_RESET();
        fs::remove("VELK7.PRD");
        ASSERT_EQ(CNFNEU(int16_t{2}), 0);
        for (const auto& [number, length, at] : {std::tuple{11521, 384, 0}, {11525, 64, 385}, {11531, 132, 450}})
            ASSERT_EQ(CNF_SHR(int16_t{2}, static_cast<int16_t>(number), velk::to_addr(before.data() + at),
                              static_cast<int16_t>(length)),
                      0);
        CNF_RESET();
        mask_test::seen().clear();
        script(keys);
    };
    rt::close(rt::kProtocolUnit);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // What a clean run leaves: the user's values, or the typed minimum.
        start(r.keys);
        r.run();
        const std::string after = settings();
        int reads_failed = 0;
        const int16_t windows = screen::window_count();
        const plat_test::Walk w{[&] { start(r.keys); }, r.run,
                                [&](bool failed, int64_t) {
                                    const std::string now = settings();
                                    EXPECT_TRUE(now == before || now == after) << "written over";
                                    EXPECT_EQ(screen::window_count(), windows);
                                    reads_failed += failed ? 1 : 0;
                                }};
        EXPECT_GT(plat_test::failure_walk(w, plat::IoFault::kRead, "*VELK7.PRD"), 0);
        EXPECT_GT(reads_failed, 0);
    }
    // The mask over a record it could not read stays closed.
    start("25\n<Alt+Enter>");
    plat::io_fail_arm(1, plat::IoFault::kRead, "*VELK7.PRD");
    int16_t status = 9;
    EINS_MSK_FLR(int16_t{0}, int16_t{0}, int16_t{0}, int16_t{0}, status);
    const bool fired = plat::io_fail_fired();
    plat::io_fail_disarm();
    ASSERT_TRUE(fired);
    EXPECT_EQ(status, -2);
    EXPECT_TRUE(mask_test::seen().empty()) << "a mask opened";
    EXPECT_EQ(settings(), before);
    CNF_RESET();
    ASSERT_EQ(rt::open(rt::kProtocolUnit, dir_ + "/protocol.txt"), 0);
}

// Exported routines of the library, each run with its 1st, 2nd, ...
// allocation refused: no exception leaves the routine (its own guard is
// never reached), and the windows, the active one and the help context are
// the caller's again.
TEST_F(StoreFailures, EveryRoutineGivesBackWhatItShowedAtEveryRefusal) {
    struct Row {
        const char* routine;
        std::function<void()> start;
        const char* keys;
        std::function<int64_t()> run;
    };
    static int16_t handle = 0;
    const auto with_settings = [] {
        CNF_RESET();
        fs::remove("VELK7.PRD");
        ASSERT_EQ(CNFNEU(int16_t{2}), 0);
    };
    const Row rows[] = {
        {"EINS_KSY_LES", with_settings, "",
         [] {
             uint8_t r[384];
             int16_t st = 9;
             EINS_KSY_LES(r, st);
             return int64_t{st};
         }},
        {"EINS_MWR_SHR", with_settings, "",
         [] {
             uint8_t r[132] = {};
             int16_t st = 9;
             EINS_MWR_SHR(r, st);
             return int64_t{st};
         }},
        {"FML_KAT_BEZ", [] {}, "",
         [] {
             char name[80];
             return int64_t{FML_KAT_BEZ(int16_t{10}, name, 80)};
         }},
        {"RMWDAT_ERMSG", [] {}, "",
         [] {
             RMWDAT_ERMSG(int16_t{1}, int32_t{17}, "MESS.DAT      ", 14);
             return int64_t{0};
         }},
        {"RMWDAT_SHR",
         [] {
             if (handle > 0) RMWDAT_ZU(handle);
             survey::measfiles_reset();
             std::ofstream("MESS.DAT", std::ios::binary) << "100 A\r\n200 B\r\n";
             char name[] = "MESS.DAT";
             int32_t lines = 0;
             handle = RMWDAT_AUF(int16_t{1}, name, 8, lines);
             char line[250];
             int16_t length = 0;
             RMWDAT_LES(handle, int32_t{2}, line, 250, length);
         },
         "", [] { return int64_t{RMWDAT_SHR(int16_t{0}, handle, int16_t{0}, "201 X", 5, int16_t{5}, int16_t{7})}; }},
    };
    rt::close(rt::kProtocolUnit);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.routine);
        int16_t windows = 0, active = 0, help = 0;
        plat_test::allocation_walk(
            [&] {
                ASSERT_NO_FATAL_FAILURE(r.start());
                mask_test::seen().clear();
                script(r.keys);
                windows = screen::window_count();
                active = BF_INFO(int16_t{0});
                help = HLF_INFO(int16_t{1});
            },
            r.run,
            [&](const plat_test::AllocStep& step, int64_t) {
                // Another library's guard answers its routine's failure, and
                // what that routine left is its own: only ours is checked.
                if (step.guarded > 0) {
                    EXPECT_STRNE(velk::guard_last_routine(), r.routine) << "an exception left the routine";
                    return;
                }
                EXPECT_EQ(screen::window_count(), windows);
                EXPECT_EQ(BF_INFO(int16_t{0}), active);
                EXPECT_EQ(HLF_INFO(int16_t{1}), help);
            });
    }
    if (handle > 0) RMWDAT_ZU(handle);
    CNF_RESET();
    ASSERT_EQ(rt::open(rt::kProtocolUnit, dir_ + "/protocol.txt"), 0);
}

}  // namespace
