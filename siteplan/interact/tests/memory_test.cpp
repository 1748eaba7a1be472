// The site-plan interaction with its n-th allocation refused, for every n
// of a clean run: no exception leaves a routine, a routine with a status
// answers a failure, and no window, help page, prompt, construction group
// or colour or greying of the CAD menu is left behind, and the active window
// is the caller's.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "alloc_walk.h"
#include "alnbase/kondis.h"
#include "block/heap.h"
#include "block/mdb.h"
#include "interact_fixture.h"
#include "ptbase/coordindex.h"
#include "ptbase/numindex.h"
#include "ptbase/pdb.h"
#include "ptbase/store.h"
#include "sitelib/fktpol.h"
#include "sitelib/getinput.h"
#include "sitelib/redraw.h"
#include "sitelib/lineinfo.h"
#include "sitelib/linerecords.h"
#include "sitelib/lines.h"
#include "sitelib/lmark.h"
#include "sitelib/objdraw.h"
#include "sitelib/pktachs.h"
#include "sitelib/pmark.h"
#include "sitelib/pointcode.h"
#include "sitelib/pointinfo.h"
#include "sitelib/showmenu.h"
#include "sitelib/tabedit.h"
#include "velk/guard.h"
#include "velk/help.h"
#include "velk/le.h"

namespace interact_memory_test {

class InteractMemory : public interact_test::SitePlanScreen {
  protected:
    void SetUp() override {
        SitePlanScreen::SetUp();
        forget_points();
        ASSERT_EQ(PDB_AUF(int16_t{0}), 0);
        show(2, 1, 1, {1});
        int16_t flags = 0x10 | 3;  // other layers and all points drawn
        LAG_GFLAG(int16_t{2}, flags);
    }
    void TearDown() override {
        plat::alloc_fail_disarm();
        forget_points();
        SitePlanScreen::TearDown();
    }
    // A line of straights through new points at the pixels, with its code,
    // in both files of layer 1.
    int16_t line_through(int16_t code, std::initializer_list<std::pair<int16_t, int16_t>> pixels) {
        auto w = std::make_unique<sitelib::LineWork>();
        std::memset(w.get(), 0, sizeof(sitelib::LineWork));
        w->words[1] = 6;
        w->words[2] = code;
        int at = 6, n = 0;
        for (const auto& [sx, sy] : pixels) {
            const int32_t p = point_under(std::to_string(++n), sx, sy);
            int16_t c = 0;
            KPOLYE(c, int16_t{1}, int16_t{1}, int16_t{0}, int16_t{0}, int16_t{0});
            w->words[at - 1] = c;
            w->words[at] = static_cast<int16_t>(p & 0xFFFF);
            w->words[at + 1] = static_cast<int16_t>(static_cast<uint32_t>(p) >> 16);
            at += 3;
        }
        w->words[at - 1] = 0;
        w->word_count = static_cast<int16_t>(at);
        sitelib::PolygonHeader h{};
        h.file = file(101, 1);
        std::vector<double> xy(2 * sitelib::kPolygonBufferPoints);
        int16_t record = 0;
        EXPECT_EQ(PDEF_SHR_WC(int16_t{0}, file(1, 1), record, *w, h, xy.data(), int16_t{0}), 0);
        return record;
    }

    // What a routine must give back: the windows and the active one, the
    // help page, the prompt, the construction group and colours and the
    // greying of the CAD menu.
    struct State {
        int16_t windows = 0, active = 0, help = 0, group = 0, colour1 = 0, colour2 = 0;
        int32_t menu = 0;
        std::string prompt;
        bool operator==(const State& o) const {
            return windows == o.windows && active == o.active && help == o.help && group == o.group &&
                   colour1 == o.colour1 && colour2 == o.colour2 && menu == o.menu && prompt == o.prompt;
        }
    };
    static State state() {
        State s;
        s.prompt = screen::window_row(cad::layout().prompt, int16_t{0});
        s.windows = screen::window_count();
        s.active = BFENAKT(int16_t{0}, int16_t{0});
        s.help = IHILFE(int16_t{0});
        IHILFE(s.help);
        s.group = KON_GRUPP(int16_t{0});
        KON_GRUPP(s.group);
        KON_FARBEN(int16_t{0}, s.colour1, s.colour2);
        s.menu = CADINFO(int16_t{201});
        return s;
    }
    static std::string shown(const State& s) {
        return std::to_string(s.windows) + " windows, active " + std::to_string(s.active) + ", help " +
               std::to_string(s.help) + ", group " + std::to_string(s.group) + ", colours " +
               std::to_string(s.colour1) + "/" + std::to_string(s.colour2) + ", menu " + std::to_string(s.menu) +
               ", prompt \"" + s.prompt + "\"";
    }
};

// Each entry: what it needs and its run (a status, 0 for a routine without
// one). A refusal may end the work early, but only with a failure status.
TEST_F(InteractMemory, EveryEntryWithEachAllocationRefused) {
    const int16_t line = line_through(30, {{300, 200}, {400, 200}, {400, 300}});
    const int32_t point = point_under("P9", 320, 260, 0, 10.5);
    struct Entry {
        const char* name;
        std::function<void()> prepare;
        std::function<int64_t()> run;
        bool menu;  // a menu of its own on the test's menu level
    };
    const Entry entries[] = {
        {"POLMRK Linienkode",
         [] {
             EXPECT_GT(CMENU(int16_t{3902}, 0, 0), 0);
             cad_test::steps().push_back(choose(3));
             type("30");
             type("10");
             cad_test::steps().push_back(choose(9999));
         },
         [] {
             POLMRK();
             return int64_t{0};
         },
         true},
        {"PMARK Nummernmaske",
         [] {
             EXPECT_GT(CMENU(int16_t{3702}, 0, 0), 0);
             cad_test::steps().push_back(choose(3));
             type("A???");
             cad_test::steps().push_back(choose(9999));
         },
         [] {
             PMARK();
             return int64_t{0};
         },
         true},
        {"FKTPOL32 vorh. Linie",
         [] {
             EXPECT_GT(CMENU(int16_t{3702}, 0, 0), 0);
             cad_test::Step option = key(0);  // " vorh. Linie", the options entry
             option.check = [] {
                 const cad::Layout L = cad::layout();
                 cad_test::steps().push_front(at(L.menu_rect[2] - 1, L.menu_rect[1] + 1, int16_t{901}));
             };
             cad_test::steps().push_back(option);
             cad_test::steps().push_back(click(350, 200));
             cad_test::steps().push_back(key('J'));
         },
         [] {
             uint8_t polygon[sitelib::kFunctionPolygonSize] = {};
             int16_t menu = 7;
             FKTPOL32(int16_t{2}, polygon, menu, int16_t{10000}, int16_t{0});
             return int64_t{menu == 999 && velk::get_le16(polygon) == 4 ? 0 : -1};
         },
         true},
        {"PKTART Kode",
         [] {
             EXPECT_GT(CMENU(int16_t{2450}, 0, 0), 0);
             cad_test::steps().push_back(choose(2));
             cad_test::steps().push_back(key(13));  // the code mask
             cad_test::steps().push_back(click(320, 260));
             cad_test::steps().push_back(choose(9999));
         },
         [] {
             PKTART();
             return int64_t{0};
         },
         true},
        {"ZEIGEN_MEN zurueck",
         [] {
             EXPECT_GT(CMENU(int16_t{3702}, 0, 0), 0);
             cad_test::steps().push_back(choose(9999));
         },
         [] {
             int16_t status = 5;
             ZEIGEN_MEN(int16_t{0}, status);
             return int64_t{status};
         },
         true},
        // The user's path to the measuring: "Punkt-Punkt" in the show menu,
        // station and target picked, the mask left with Esc, "zurueck" while
        // the next station is asked. A refusal ends the measuring, never the
        // show menu: its level and window are given back by the menu itself.
        {"ZEIGEN_MEN Punkt-Punkt",
         [] {
             EXPECT_GT(CMENU(int16_t{3702}, 0, 0), 0);
             cad_test::steps().push_back(choose(10));
             cad_test::steps().push_back(click(300, 200));
             cad_test::steps().push_back(click(400, 200));
             cad_test::steps().push_back(key(27));
             cad_test::steps().push_back(choose(9999));
             cad_test::steps().push_back(choose(9999));
         },
         [] {
             int16_t status = 5;
             ZEIGEN_MEN(int16_t{0}, status);
             return int64_t{status};
         },
         true},
        // The table of two points, left with Esc; its answer is always -1.
        {"TAB_PKT", [] { cad_test::steps().push_back(key(27)); },
         [point] {
             const int32_t two[] = {point, point};
             return int64_t{TAB_PKT(int16_t{0}, int32_t{2}, two) == -1 ? 0 : 1};
         },
         false},
        {"KON_LLIN", [] {},
         [line] {
             const int16_t element = KON_LLIN(int16_t{0}, int16_t{1}, line, int16_t{2});
             if (element > 0) KON_LOSCH(int16_t{1}, element);
             return int64_t{element > 0 ? 0 : -1};
         },
         false},
        {"ZEI_ALL", [] { show(0x12, 1, 1, {1}); },
         [] {
             ZEI_ALL(int16_t{2});
             return int64_t{0};
         },
         false},
        {"GET_KOOR32",
         [] {
             EXPECT_GT(CMENU(int16_t{3702}, 0, 0), 0);
             cad_test::steps().push_back(click(300, 200));
         },
         [] {
             double x = 0, y = 0;
             int32_t p = -1;
             int16_t menu = 0;
             return int64_t{GET_KOOR32(int16_t{0}, int16_t{0}, x, y, p, nullptr, menu)};
         },
         true},
        {"LP_PKTINF32", [] {},
         [point] {
             char number[16];
             std::memset(number, ' ', sizeof number);
             int32_t r = point;
             const int16_t shown = LP_PKTINF32(int16_t{0x11}, int32_t{0}, r, number, 16);
             LP_PKTINF32(int16_t{0x20}, int32_t{0}, r, number, 16);
             return int64_t{shown};
         },
         false},
        {"AKT_PRF_LIN",
         [line] {
             int16_t t = 1, a = 1, r = line;
             LAG_IDART(int16_t{2}, t);
             LAG_ISCHI(int16_t{2}, a);
             P_ACT(int16_t{1}, r);
         },
         [] {
             int32_t record = 0;
             int16_t layer = 0, status = 9;
             AKT_PRF_LIN(int16_t{0}, record, layer, status);
             return int64_t{status};
         },
         false},
    };
    for (const Entry& e : entries) {
        SCOPED_TRACE(e.name);
        State before;
        const int64_t n = plat_test::allocation_walk(
            [&] {
                cad_test::steps().clear();
                cad_test::ran_out() = false;
                e.prepare();
                before = state();
            },
            e.run,
            [&](const plat_test::AllocStep& step, int64_t result) {
                // A guard of a routine below may answer for it; the entry's own
                // routine never needs its guard.
                if (step.guarded > 0) {
                    const std::string name = e.name;
                    EXPECT_NE(velk::guard_last_routine(), name.substr(0, name.find(' ')))
                        << "an exception left the routine";
                }
                if (!step.refused) {
                    EXPECT_EQ(result, 0);
                }
                // What a routine below leaves when its own guard answered for
                // it is that routine's; everything else must be as before.
                const State after = state();
                if (step.guarded == 0) {
                    EXPECT_TRUE(after == before) << shown(before) << " before, " << shown(after) << " after";
                }
                if (e.menu) CMENUR();
            });
        EXPECT_GT(n, 0);
    }
}

}  // namespace interact_memory_test
