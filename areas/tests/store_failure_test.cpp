// The commands of the area management that write, each run with its 1st,
// 2nd, ... file call failing (and writing short): the caller gets a
// failure, the user is told where the command is the user's, and the area
// data file reads back wholly as before or wholly as after.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "../../siteplan/store/tests/store_fixture.h"
#include "alnbase/kondis.h"
#include "alloc_walk.h"
#include "cad/cad.h"
#include "cad/menus.h"
#include "cad_menu_fixture.h"
#include "block/stb.h"
#include "flaeche/areas.h"
#include "flaeche/masks.h"
#include "flaeche/parts.h"
#include "flaeche/runs.h"
#include "iofail_walk.h"
#include "platform/files.h"
#include "screen/window.h"
#include "velk/cnf.h"
#include "velk/guard.h"
#include "velk/help.h"
#include "velk/le.h"

// Named: the unity build puts this file beside the batch tests.
namespace area_store_failures {

namespace fs = std::filesystem;

using dialog_test::Seen;
using dialog_test::steps;

constexpr int16_t k0 = 0, k1 = 1, k2 = 2;
const char kCopy[] = "CHECK.TBX";

std::vector<uint8_t> record(const std::string& name) {
    std::vector<uint8_t> r(400, 0);
    std::memset(r.data(), ' ', 14);
    std::memcpy(r.data(), name.data(), name.size());
    std::memset(r.data() + 44, ' ', 240);
    return r;
}

// The records of a table, each a piece of its own.
void rows_of(int16_t table, std::vector<std::string>& out) {
    const int16_t n = STB_INFO(table, int16_t{7});
    for (int16_t i = 1; i <= n; ++i) {
        uint8_t r[400] = {};
        if (STB_LES(table, i, velk::to_addr(r)) <= 0) {
            out.push_back("unreadable");
            return;
        }
        out.emplace_back(reinterpret_cast<const char*>(r), sizeof r);
    }
}

class AreaStoreFailures : public store_test::StoreTest {
  protected:
    void SetUp() override {
        StoreTest::SetUp();
        flaeche::state_reset();
        flaeche::ui_reset();
    }
    void TearDown() override {
        steps().clear();
        int16_t st = 0;
        FLB_DAT_ZU(k0, k2, st);
        StoreTest::TearDown();
    }
    // A fresh area data file: ACKER with two target-only partial areas
    // (40 and 2.5, marked), MOOR with one, both marked; ACKER current with
    // its partial areas loaded.
    void fresh() {
        steps().clear();
        int16_t st = 0;
        FLB_DAT_ZU(k0, k2, st);
        tbx::tbx_reset();
        fs::remove("FLB_DAT.TBX");
        CNF_RESET();
        fs::remove("VELK7.PRD");
        ASSERT_EQ(CNFNEU(int16_t{2}), 0);
        flaeche::state_reset();
        FLB_DAT_AUF(k0, k2, st);
        ASSERT_EQ(st, 0);
        FLB_Z_DATEI(k1, file_);
        FLB_Z_FLTAB(k1, areas_);
        ASSERT_GT(file_, 0);
        keys_.clear();
        add("ACKER", {40.0, 2.5});
        add("MOOR", {7.0});
        parts_ = FLB_TFSTB_LES(k0, file_, keys_[0]);
        ASSERT_GT(parts_, 0);
        int16_t loaded = parts_, one = 1;
        FLB_Z_TFTAB(k2, loaded);
        FLB_Z_AKTFL(k2, one);
    }
    void add(const std::string& name, const std::vector<double>& parts) {
        const int16_t t = FLB_TFSTB_LES(k0, file_, k0);
        ASSERT_GT(t, 0);
        int i = 0;
        for (const double target : parts) {
            std::vector<uint8_t> p = record("T" + std::to_string(++i));
            velk::put_le16(&p[14], 1);
            velk::put_le16(&p[16], 1);
            velk::put_le16(&p[34], 1);
            velk::put_f64(&p[36], target);
            ASSERT_GT(STB_SHR(t, k0, velk::to_addr(p.data())), 0);
        }
        const int16_t key = FLB_TFSTB_SHR(k0, file_, k0, t);
        STB_ZU(k0, t);
        ASSERT_GT(key, 0);
        keys_.push_back(key);
        std::vector<uint8_t> r = record(name);
        velk::put_le16(&r[14], 1);
        velk::put_le16(&r[16], 1);
        velk::put_le16(&r[288], static_cast<uint16_t>(key));
        ASSERT_GT(STB_SHR(areas_, k0, velk::to_addr(r.data())), 0);
        ASSERT_GE(FLB_FLSTB_SHR(k0, file_, areas_), 0);
    }
    // What the file on disk holds, in pieces: a copy opened as a file of
    // its own, the records of its name table and the tables of keys 1 to 8;
    // then the settings record of the project file.
    static std::vector<std::string> on_disk() {
        std::vector<std::string> out;
        if (!fs::exists("FLB_DAT.TBX")) {
            out.emplace_back("no file");
        } else {
            fs::copy_file("FLB_DAT.TBX", kCopy, fs::copy_options::overwrite_existing);
            const int16_t t = FLB_TBX_AUF(k0, kCopy, static_cast<int32_t>(sizeof kCopy - 1));
            if (t <= 0) {
                out.emplace_back("does not open");
            } else {
                const int16_t names = FLB_FLSTB_LES(k0, t);
                out.emplace_back(names > 0 ? "names" : "no names");
                if (names > 0) rows_of(names, out);
                if (names > 0) STB_ZU(k0, names);
                for (int16_t key = 1; key <= 8; ++key) {
                    const int16_t p = FLB_TFSTB_LES(k0, t, key);
                    std::vector<std::string> rows;
                    if (p > 0) rows_of(p, rows);
                    std::string table = std::to_string(key) + (p > 0 ? ":" : ":-");
                    for (const std::string& r : rows) table += r;
                    out.push_back(table);
                    if (p > 0) STB_ZU(k0, p);
                }
                FLB_TBX_ZU(k0, t, nullptr, 0);
            }
            fs::remove(kCopy);
        }
        CNF_RESET();
        uint8_t settings[118] = {};
        const int16_t n = CNF_LES(int16_t{2}, int16_t{10250}, velk::to_addr(settings), int16_t{118});
        out.push_back(n == 118 ? std::string(reinterpret_cast<const char*>(settings), 118) : "no settings");
        return out;
    }
    // Every piece as before or as after: each area stored whole or not at all.
    static bool each_whole(const std::vector<std::string>& now, const std::vector<std::string>& before,
                           const std::vector<std::string>& after) {
        if (now.size() != before.size() || now.size() != after.size()) return false;
        for (size_t i = 0; i < now.size(); ++i)
            if (now[i] != before[i] && now[i] != after[i]) return false;
        return true;
    }
    static bool saw(const char* text) {
        for (const Seen& s : dialog_test::seen())
            for (const std::string& row : s.rows)
                if (row.find(text) != std::string::npos) return true;
        return false;
    }
    static void click_ok(const Seen& s) {
        for (int r = 0; r < s.height; ++r)
            if (s.row(r).find(" OK ") != std::string::npos) return click_label(s, r, "OK");
        post_key(plat::Key::kEnter);
    }
    // The user's answers: OK on each table and mask, Enter on a message,
    // then Esc for anything left.
    static void answer(int oks) {
        for (int i = 0; i < oks; ++i) steps().push_back([](const Seen& s) { click_ok(s); });
        steps().push_back([](const Seen&) { post_key(plat::Key::kEnter); });
        for (int i = 0; i < 8; ++i) steps().push_back([](const Seen&) { post_key(plat::Key::kEscape); });
    }
    // Esc for whatever is shown.
    static void leave() {
        for (int i = 0; i < 8; ++i) steps().push_back([](const Seen&) { post_key(plat::Key::kEscape); });
    }
    int16_t file_ = 0, areas_ = 0, parts_ = 0;
    std::vector<int16_t> keys_;
};

// A row per command: what it changes first (in memory, not counted), its
// run, and the message of its failure (nullptr: the routine answers a
// status, and the commands that call it tell the user).
TEST_F(AreaStoreFailures, EveryAreaCommandFailsWholeAtEveryFileCall) {
    struct Row {
        const char* what;
        const char* pattern;  // the files the command writes
        std::function<void()> prepare;
        std::function<int64_t()> run;
        const char* told;
        // A batch stores area after area: those stored before a failure
        // stay stored, and the message names the first that was not.
        bool area_by_area = false;
    };
    const Row rows[] = {
        {"name table stored", "FLB_DAT.TBX",
         [&] {
             uint8_t r[400] = {};
             ASSERT_GT(STB_LES(areas_, k1, velk::to_addr(r)), 0);
             velk::put_f64(r + 36, 99.0);
             ASSERT_GE(STB_SHR(areas_, k1, velk::to_addr(r)), 0);
         },
         [&] { return int64_t{FLB_FLSTB_SHR(k0, file_, areas_)}; }, nullptr},
        {"partial areas stored under a new key", "FLB_DAT.TBX", [] {},
         [&] {
             const int16_t t = FLB_TFSTB_LES(k0, file_, k0);
             std::vector<uint8_t> p = record("NEU");
             STB_SHR(t, k0, velk::to_addr(p.data()));
             const int16_t key = FLB_TFSTB_SHR(k0, file_, k0, t);
             STB_ZU(k0, t);
             return int64_t{key};
         },
         nullptr},
        {"partial areas stored again", "FLB_DAT.TBX",
         [&] {
             uint8_t r[400] = {};
             ASSERT_GT(STB_LES(parts_, k1, velk::to_addr(r)), 0);
             velk::put_f64(r + 36, 41.0);
             ASSERT_GE(STB_SHR(parts_, k1, velk::to_addr(r)), 0);
         },
         [&] { return int64_t{FLB_TFSTB_SHR(k0, file_, keys_[0], parts_)}; }, nullptr},
        {"stored table deleted", "FLB_DAT.TBX", [] {}, [&] { return int64_t{FLB_DS_LOE(k0, file_, keys_[1])}; },
         nullptr},
        {"area batch", "FLB_DAT.TBX", [] { answer(1); },
         [&] {
             int16_t st = -9;
             FLB_FL_STAPEL(k0, k2, file_, areas_, st);
             return int64_t{st};
         },
         "konnte nicht gespeichert werden", true},
        {"area batch of the menu", "FLB_DAT.TBX", [] { answer(2); },
         [&] {
             int16_t request[12] = {};
             int16_t code = 4, area = 1, part = 0, st = -9;
             FLB_FL_STAPEL_MEN(k0, k2, request, code, file_, area, part, st);
             return int64_t{st};
         },
         "konnte nicht gespeichert werden", true},
        {"partial-area batch", "FLB_DAT.TBX", [] { answer(2); },
         [&] {
             int16_t request[12] = {};
             int16_t code = 14, area = 1, part = 0, st = -9;
             FLB_TF_STAPEL(k0, k2, request, code, file_, area, part, st);
             return int64_t{st};
         },
         "konnte nicht gespeichert werden", true},
        {"area management closed", "",
         [] {
             int16_t on = 1;
             FLB_Z_EINST1(k2, on);
             answer(0);
         },
         [] {
             int16_t st = -9;
             FLB_DAT_ZU(k0, k2, st);
             return int64_t{st};
         },
         "Einstellungen der Fl\x84"
         "chenberechnung"},
    };
    for (const Row& r : rows) {
        for (const plat::IoFault fault : {plat::IoFault::kFail, plat::IoFault::kShortWrite}) {
            SCOPED_TRACE(std::string(r.what) + (fault == plat::IoFault::kFail ? ", fail" : ", short write"));
            ASSERT_NO_FATAL_FAILURE(fresh());
            const std::vector<std::string> before = on_disk();
            r.prepare();
            const int64_t clean = r.run();
            const std::vector<std::string> after = on_disk();
            ASSERT_GE(clean, 0);
            ASSERT_NE(after, before) << "a clean run changes the file";
            ASSERT_NO_FATAL_FAILURE(fresh());
            const int16_t windows = screen::window_count();
            const int16_t help = HLF_INFO(k1);
            const plat_test::Walk w{[&] {
                                        ASSERT_NO_FATAL_FAILURE(fresh());
                                        dialog_test::seen().clear();
                                        r.prepare();
                                    },
                                    r.run,
                                    [&](bool failed, int64_t result) {
                                        const std::vector<std::string> now = on_disk();
                                        if (r.area_by_area) {
                                            EXPECT_TRUE(each_whole(now, before, after)) << "a mixed area";
                                        } else {
                                            EXPECT_TRUE(now == after || now == before) << "a mixed file";
                                        }
                                        EXPECT_EQ(screen::window_count(), windows);
                                        EXPECT_EQ(HLF_INFO(k1), help);
                                        if (!failed) {
                                            EXPECT_GE(result, 0);
                                            EXPECT_EQ(now, after);
                                            return;
                                        }
                                        if (now == after) return;
                                        EXPECT_LT(result, 0) << "not stored, answered as stored";
                                        if (r.told != nullptr) {
                                            EXPECT_TRUE(saw(r.told)) << "the user was not told";
                                        }
                                    }};
            EXPECT_GT(plat_test::failure_walk(w, fault, r.pattern), 0);
        }
    }
}

// The area management closed after an area was stored: the data file's
// close, which can be the first report of a lost write, fails. The failure
// is the status and the user is told; the file reads back with the stored
// area or as before it.
TEST_F(AreaStoreFailures, DataFileWhoseCloseFailsIsToldAndKeepsTheStoredArea) {
    ASSERT_NO_FATAL_FAILURE(fresh());
    const std::vector<std::string> before = on_disk();
    add("WIESE", {3.0});
    int16_t st = -9;
    FLB_DAT_ZU(k0, k2, st);
    ASSERT_EQ(st, 0);
    const std::vector<std::string> after = on_disk();
    ASSERT_NE(after, before);
    const plat_test::Walk w{[&] {
                                ASSERT_NO_FATAL_FAILURE(fresh());
                                add("WIESE", {3.0});
                                dialog_test::seen().clear();
                                answer(0);
                            },
                            [] {
                                int16_t status = -9;
                                FLB_DAT_ZU(k0, k2, status);
                                return int64_t{status};
                            },
                            [&](bool failed, int64_t result) {
                                steps().clear();
                                const std::vector<std::string> now = on_disk();
                                EXPECT_TRUE(now == after || now == before) << "a mixed file";
                                if (!failed) {
                                    EXPECT_EQ(result, 0);
                                    EXPECT_EQ(now, after);
                                    return;
                                }
                                EXPECT_LT(result, 0) << "not closed, answered as closed";
                                EXPECT_TRUE(saw("FLB_DAT.TBX")) << "the user was not told";
                            }};
    EXPECT_GT(plat_test::failure_walk(w, plat::IoFault::kFail, "FLB_DAT.TBX"), 0);
}

// What a routine must give back on every way out: windows, the active
// one, the help context, the prompt line, the construction group and its
// colours, and the CAD menu it greyed.
struct Shown {
    int16_t windows = 0, active = 0, help = 0, menu = 0, colour1 = 0, colour2 = 0;
    int construction = 0;
    std::string prompt;
    bool operator==(const Shown&) const = default;
};

std::ostream& operator<<(std::ostream& o, const Shown& s) {
    return o << "windows " << s.windows << ", active " << s.active << ", help " << s.help << ", menu " << s.menu
             << ", colours " << s.colour1 << "/" << s.colour2 << ", construction " << s.construction << ", prompt \""
             << s.prompt << "\"";
}

Shown shown_now() {
    Shown s;
    s.windows = screen::window_count();
    s.active = BF_INFO(int16_t{0});
    s.help = HLF_INFO(k1);
    s.menu = CADINFO(int16_t{201});
    KON_FARBEN(k0, s.colour1, s.colour2);
    int16_t n = 0;
    uint8_t head[14];
    for (int16_t slot = KON_LES(k1, n, head); slot > 0; slot = KON_LES(k2, n, head)) ++s.construction;
    s.prompt = screen::window_row(cad::layout().prompt, 0);
    return s;
}

// The same file under a CAD screen with its menu, so that greying it and
// the prompt line are real.
class AreaAllocations : public AreaStoreFailures {
  protected:
    void SetUp() override {
        AreaStoreFailures::SetUp();
        ASSERT_NO_FATAL_FAILURE(menu_.start({{"Kopf", 0},
                                             {"Fl\x84"
                                              "che",
                                              4},
                                             {"Ende", 9999}}));
    }
    void TearDown() override {
        int16_t st = 0;
        FLB_DAT_ZU(k0, k2, st);
        menu_.stop();
        AreaStoreFailures::TearDown();
    }
    cad_test::MenuScreen menu_;
};

// A table of exported routines, each run with its 1st, 2nd, ... allocation
// refused: no exception reaches the export guard, and nothing shown is left
// behind.
TEST_F(AreaAllocations, EveryRoutineGivesBackWhatItShowedAtEveryRefusal) {
    struct Row {
        const char* what;
        std::function<void()> prepare;
        std::function<int64_t()> run;
    };
    const Row rows[] = {
        {"name table stored", [] {}, [&] { return int64_t{FLB_FLSTB_SHR(k0, file_, areas_)}; }},
        {"display rows", [] {},
         [&] {
             const int16_t t = FLB_FLTAB(int16_t{3}, k2, areas_);
             if (t > 0) STB_ZU(k0, t);
             return int64_t{t};
         }},
        {"display table", [] { leave(); }, [] { return int64_t{FLB_ZEICH_TAB(k0, k2)}; }},
        {"area batch", [] { answer(1); },
         [&] {
             int16_t st = -9;
             FLB_FL_STAPEL(k0, k2, file_, areas_, st);
             return int64_t{st};
         }},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        Shown before;
        // A file that could not be made (a failure from outside, as a walk
        // step sets) runs nothing: the routine would wait on answers never
        // given, and the walk ends at the failed step.
        bool ready = false;
        plat_test::allocation_walk(
            [&] {
                ready = false;
                ASSERT_NO_FATAL_FAILURE(fresh());
                r.prepare();
                before = shown_now();
                ready = true;
            },
            [&] { return ready ? r.run() : int64_t{-1}; },
            [&](const plat_test::AllocStep& step, int64_t) {
                if (!ready) return;
                // None of this library's guards may be reached. Where another
                // library's guard answered its routine's failure, what that
                // routine left on the screen is its own: only ours is checked.
                if (step.guarded > 0) {
                    const std::string by = velk::guard_last_routine();
                    EXPECT_NE(by.rfind("FLB_", 0), 0u) << "an exception left " << by;
                    return;
                }
                EXPECT_EQ(shown_now(), before) << "something shown was left behind";
            });
    }
}

}  // namespace area_store_failures
