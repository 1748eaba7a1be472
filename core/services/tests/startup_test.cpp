// Start-up and end of a program run: the start block check, the steps that
// read the configuration and the project file, the launcher's start codes,
// the start-up error window, the end of a run, and a whole run of a small
// program (start block, text table, configuration and project file of its
// own) from the first step to VELK_END. Every test works in a fresh folder
// that is both the project and the system folder ($VELK).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <new>
#include <string>
#include <vector>

#include "block/blocks.h"
#include "block/heap.h"
#include "block/vmb.h"
#include "cad/cad.h"
#include "dindex/dindex.h"
#include "gfxkit/gfxkit.h"
#include "platform/cp850.h"
#include "platform/display.h"
#include "platform/files.h"
#include "platform/keyscript.h"
#include "platform/loader.h"
#include "platform/memory.h"
#include "platform/msgbox.h"
#include "platform/process.h"
#include "platform/recovery.h"
#include "runtime/fmtio.h"
#include "runtime/texttables.h"
#include "screen/colors.h"
#include "screen/inkey.h"
#include "screen/registry.h"
#include "screen/textout.h"
#include "screen/textwin.h"
#include "screen/window.h"
#include "test_dir.h"
#include "velk/angles.h"
#include "velk/cnf.h"
#include "velk/exec.h"
#include "velk/exec_info.h"
#include "velk/le.h"
#include "velk/modswitch.h"
#include "velk/msgbox.h"
#include "velk/ptv.h"
#include "velk/startup.h"
#include "velk/texts.h"
#include "velk/texts_table.h"

namespace {

using velk::startup::Inidat;

Inidat start_block(uint16_t modus, uint32_t cadall, uint16_t version, uint16_t flags = 0) {
    Inidat b{};
    b.interface_version = version;
    b.flags = flags;
    b.modus = modus;
    std::memcpy(b.name, "TSTART    ", sizeof b.name);
    std::memcpy(b.date, "12.12.26", sizeof b.date);
    b.title = 20600;
    b.cadall = cadall;
    return b;
}

void redraw() {}
uint32_t redraw_address() { return velk::to_addr(reinterpret_cast<const void*>(&redraw)); }

std::vector<std::string>& protocol_lines() {
    static std::vector<std::string> l;
    return l;
}

// The top window each time the message loop starts waiting: its left column and width.
struct Seen {
    int16_t left, width;
    std::string row;
    std::vector<std::string> rows;  // every row of the window
};
std::vector<Seen>& seen() {
    static std::vector<Seen> s;
    return s;
}
// The watchers are the test's own code, though INKEY calls them: a failure
// walk refuses nothing of what they record (the routines they call are
// counted again by their guards).
using TestCode = plat::OutsideLibraries;

int32_t watcher(const int16_t& message, void*, void*, void*) {
    const TestCode test_code;
    if (message == screen::kPozMsgSize) return sizeof(screen::PozHeader);
    if (message != screen::kInpMsgStart) return 0;
    const int16_t count = screen::window_count();
    if (count == 0) return 0;
    const WindowRecord& w = *screen::window_at(count);
    std::vector<std::string> rows;
    for (int16_t r = 0; r < w.bottom - w.top - 2; ++r) rows.push_back(screen::window_row(w.number, r));
    seen().push_back({w.left, static_cast<int16_t>(w.right - w.left), screen::window_row(w.number, 0), rows});
    return 0;
}

std::string utf8(const std::string& cp850) { return plat::cp850_to_utf8(cp850); }

class Startup : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = tmp_.path();
        plat::current_dir(old_cwd_);
        plat::set_current_dir(dir_.string());
        setenv("VELK", dir_.string().c_str(), 1);
        setenv("VELK_TEST", "1", 1);
        CNF_RESET();
        velk::runinfo::runinfo_reset();
        velk::exec::exec_reset();
        exec_ = {};
        _EXECPROC(&exec_);
        block::heap_reset();
        ASSERT_EQ(_HEAP_INI(), 0);
        ASSERT_EQ(_BLKINI(int16_t{0}), 0);
        screen::registry_reset();
        geometry_ = {25, 80, 16, 8, 640, 400, 0};
        screen::set_test_geometry(&geometry_);
        cad_geometry_ = {640, 400, 80, 25, 16, 8};
        cad::set_test_geometry(&cad_geometry_);
        cad::reset();
        screen::window_reset();
        screen::colors_reset();
        screen::textout_reset();
        screen::inkey_reset();
        plat::display_reset();
        plat::msgbox_reset();
        plat::clear_recorded_boxes();
        velk::texts::reset();
        velk::ptv::reset();
        velk::msgbox::reset();
        protocol_lines().clear();
        // Stands for the protocol unit, which drops a line it cannot write:
        // a refusal in keeping the line for the checks is not the program's.
        velk::texts::set_protocol_writer([](std::string_view l) {
            try {
                protocol_lines().emplace_back(l);
            } catch (const std::bad_alloc&) {
                return;  // the line only
            }
        });
        BFINI(int16_t{0}, int16_t{0});
        base_ = SWIND(int16_t{0}, int16_t{0}, int16_t{25}, int16_t{80}, int16_t{1}, screen::kOptNoSave);
        ASSERT_GT(base_, 0);
        seen().clear();
        const PozHandler h = watcher;
        const int16_t zero = 0, size = sizeof(screen::PozHeader), append = 2;
        const int16_t handle = POZ_NEU(zero, h, zero, zero, size);
        ASSERT_GT(handle, 0);
        ASSERT_EQ(INP_OBJ(append, handle), 0);
        keys(20);
    }
    void TearDown() override {
        if (module_ != 0) velk::texttable_detach(module_);
        velk::texts::set_protocol_writer(nullptr);
        plat::keyscript_reset();
        unsetenv("VELK_INPUT");
        dindex::reset();
        cad::reset();
        cad::set_test_geometry(nullptr);
        CNF_RESET();
        velk::runinfo::runinfo_reset();
        velk::exec::exec_reset();
        screen::window_reset();
        screen::set_test_geometry(nullptr);
        screen::inkey_reset();
        block::vmb_reset();
        block::blocks_reset();
        block::heap_reset();
        velk::msgbox::reset();
        plat::set_current_dir(old_cwd_);
    }

    // Enough Enter keys for every prompt of a test.
    void keys(int count) {
        const std::string path = (dir_ / "keys.txt").string();
        std::ofstream out(path, std::ios::binary);
        for (int i = 0; i < count; ++i) out << "<Enter>\n";
        out.close();
        setenv("VELK_INPUT", path.c_str(), 1);
        plat::keyscript_reset();
    }

    // Creates configuration file `kind` with the records given.
    static void config(int16_t kind, std::initializer_list<std::pair<int16_t, std::string>> records) {
        ASSERT_EQ(CNFNEU(kind), 0);
        for (const auto& [number, data] : records)
            ASSERT_GE(CNFSHR(kind, number, data.data(), static_cast<int16_t>(data.size())), 0);
        CNF_RESET();
    }
    static std::string bytes(std::initializer_list<int> b) {
        std::string s;
        for (int v : b) s += static_cast<char>(v);
        return s;
    }
    static std::string coords_record(double e0, double n0, double e1, double n1, uint16_t flag) {
        std::string r(34, '\0');
        auto* p = reinterpret_cast<uint8_t*>(r.data());
        velk::put_f64(p, e0), velk::put_f64(p + 8, n0), velk::put_f64(p + 16, e1), velk::put_f64(p + 24, n1);
        velk::put_le16(p + 32, flag);
        return r;
    }
    static std::string title_record(const std::string& t) {
        std::string r = t;
        r.resize(76, ' ');
        return r;
    }
    // The usual general configuration: colours, user values, the current project.
    static void general_config() {
        config(1, {{6000, std::string(64, '\x07')},
                   {1100, bytes({3, 0, 0, 0, 5, 0, 1, 0, 9, 0, 2, 0, 0, 0, 0, 0})},
                   {21450, "PROJEKT1"}});
    }

    // Registers the program's text table as a loaded library's.
    static constexpr char kThreeLines[] =
        "TSTART\0Testprogramm der Startschritte mit dreizeiligem Titel\0"
        "Die dritte Zeile des Titels steht ganz in ihrer eigenen Zeile";
    void program_texts(const std::string& date) {
        std::vector<velk::texttab::Text> list = {
            {1, date}, {20600, "Testprogramm"}, {20601, std::string(kThreeLines, sizeof kThreeLines - 1)}};
        std::string error;
        ASSERT_TRUE(velk::texttab::sort_texts(list, error)) << error;
        table_ = velk::texttab::build_table(list);
        module_ = velk::texttable_attach("TSTART.DLL", table_.data(), static_cast<uint32_t>(table_.size()));
        ASSERT_NE(module_, 0u);
    }

    bool shown(int16_t message) const {
        char want[32];
        std::snprintf(want, sizeof want, "VELKERR %6d", message);
        for (const std::string& l : protocol_lines())
            if (l == want) return true;
        return false;
    }
    int shown_count() const {
        int n = 0;
        for (const std::string& l : protocol_lines()) n += l.starts_with("VELKERR") ? 1 : 0;
        return n;
    }

    plat_test::TempDir tmp_;
    std::filesystem::path dir_;
    std::string old_cwd_;
    velk::exec::ExecBlock exec_{};
    screen::Geometry geometry_;
    cad::Geometry cad_geometry_;
    int16_t base_ = 0;
    std::vector<uint8_t> table_;
    uint32_t module_ = 0;
};

// ---- the start block ----

TEST_F(Startup, StartBlockFaultsAreBoxedInOrderFirstFaultOnly) {
    const std::string modus_text =
        "MODUS-Eintrag in INIDAT-Struktur ungültig.\n\nCADALL-Eintrag auch noch mal überprüfen!";
    struct Case {
        uint16_t modus;
        uint32_t cadall;
        uint16_t version;
        int16_t result;
        std::string text;  // of the one box; empty: no box
    } cases[] = {
        {2, 0, 7500, -1, modus_text},  // MODUS wins over CADALL
        {0, 1, 0, -1, modus_text},
        {1, 0, 7000, -2, "CADALL-Eintrag in INIDAT-Struktur ungültig"},
        {4, 1, 7499, -3, "INTVNR-Eintrag in INIDAT-Struktur ungültig.\n\nCADALL-Eintrag auch noch mal überprüfen!"},
        {5, 1, 7500, 0, ""},
        {1, 1, 7500, 0, ""},
    };
    for (const Case& c : cases) {
        plat::clear_recorded_boxes();
        EXPECT_EQ(CHK_INIDAT(start_block(c.modus, c.cadall, c.version)), c.result) << c.modus;
        const auto& boxes = plat::recorded_boxes();
        if (c.text.empty()) {
            EXPECT_TRUE(boxes.empty());
            continue;
        }
        ASSERT_EQ(boxes.size(), 1u) << c.modus;
        EXPECT_EQ(utf8(boxes[0].caption), "VELKINI");
        EXPECT_EQ(utf8(boxes[0].text), c.text);
        EXPECT_EQ(boxes[0].icon, plat::Icon::kError);
    }
}

TEST_F(Startup, MessagesAreWordedAsTheSystemHasThem) {
    const std::pair<int16_t, std::string> texts[] = {
        {706, "Projektkoordinaten fehlen in der Projektdatei VELK7.PRD!"},
        {707, "Allgemeine Konfigurationsdatei VELK75.CNF nicht gefunden!"},
        {708, "Lesefehler in der allgemeinen Konfigurationsdatei VELK75.CNF!"},
        {709, "Projektdatei VELK7.PRD fehlt!"},
        {710, "Lesefehler in der Projektdatei VELK7.PRD!"},
        {712, "Programm wurde nicht von VELKEXEC gestartet!"},
        {713, "Programm wurde von VELKEXEC mit falscher Version gestartet!"},
        {714, "Fehler beim Öffnen des Datei-Info-Systems!"},
        {715, "Nicht genügend Arbeitsspeicher für das Blocksystem vorhanden!"},
        {716, "Datenbank des Datei-Info-Systems fehlt!"},
        {718, "Programm wurde nicht vom VELKOR-System gestartet!"},
        {719, "Fehler beim Starten eines anderen Programms!"},
        {720, "Datei-Info-System ist von anderem Anwender belegt!"},
        {721, "VELK75.PTX zu alt!"},
        {728, "Weiter mit einer Taste ..."},
    };
    for (const auto& [n, want] : texts) {
        char field[100];
        int16_t length = 0;
        PTZEIL(n, field, sizeof field, int16_t{100}, length);
        EXPECT_EQ(utf8(std::string(field, static_cast<size_t>(std::max<int16_t>(length, 0)))), want) << n;
    }
}

// ---- configuration and project file ----

TEST_F(Startup, GeneralConfigurationMissingOrIncomplete) {
    EXPECT_EQ(LOADCNF(int16_t{0}), 707);
    EXPECT_EQ(LOADCNF(int16_t{0x40}), 0);  // tolerated
    EXPECT_EQ(KUSER(int16_t{21}), 0);      // the date order of text 734

    config(1, {{6000, std::string(64, '\x07')}});  // no user record
    EXPECT_EQ(LOADCNF(int16_t{0}), 708);

    general_config();
    EXPECT_EQ(LOADCNF(int16_t{0}), 0);
    EXPECT_EQ(KUSER(int16_t{16}), 3);
    EXPECT_EQ(KUSER(int16_t{15}), 5 + 256);
    EXPECT_EQ(KUSER(int16_t{18}), 9);
    EXPECT_GT(CNFAUF(int16_t{1 + 4}), 0);  // kept open
}

TEST_F(Startup, ProjectFileMissing) {
    velk::runinfo::project().flags = 0xFFFF;
    EXPECT_EQ(LOAD_PRD(int16_t{0}, int16_t{0}, int16_t{0}), 709);
    EXPECT_EQ(PRP_INFO(int16_t{0}), 0);
    EXPECT_EQ(PRP_INFO(int16_t{1}), 1);
    EXPECT_EQ(PRP_INFO(int16_t{2}), 1);
    EXPECT_EQ(LOAD_PRD(int16_t{0x40}, int16_t{0}, int16_t{0}), 0);
}

TEST_F(Startup, MissingCoordinatesTakeDefaultsWrittenAtTheEnd) {
    config(2, {{20050, bytes({0, 0, 0, 0, 2, 0})}, {20010, title_record("Ortsumgehung")}});
    EXPECT_EQ(LOAD_PRD(int16_t{0}, int16_t{0}, int16_t{0}), 706);
    const velk::runinfo::ProjectCoords& c = velk::runinfo::coords();
    EXPECT_EQ(c.min_east, 0.0);
    EXPECT_EQ(c.min_north, 0.0);
    EXPECT_EQ(c.max_east, 100.0);
    EXPECT_EQ(c.max_north, 100.0);
    EXPECT_EQ(WNK_GETEINH(), 2);  // the angle unit comes from the project file

    VELK_END(int16_t{0}, int16_t{0}, int16_t{0});
    EXPECT_EQ(CNFAUF(int16_t{2 + 4}), 0);  // closed
    ASSERT_GT(CNFAUF(int16_t{2}), 0);
    uint8_t rec[34] = {};
    ASSERT_EQ(CNFLES(int16_t{2}, int16_t{20020}, rec, int16_t{34}), 34);
    EXPECT_EQ(velk::get_f64(rec), 0.0);
    EXPECT_EQ(velk::get_f64(rec + 16), 100.0);
    EXPECT_EQ(velk::get_f64(rec + 24), 100.0);
}

// Coordinates the end of the run cannot write back are not dropped without
// a word: the user is told, and the project file keeps what it had.
TEST_F(Startup, CoordinatesThatCannotBeWrittenAtTheEndAreShown) {
    config(2, {{20050, bytes({0, 0, 0, 0, 2, 0})}, {20010, title_record("Ortsumgehung")}});
    EXPECT_EQ(LOAD_PRD(int16_t{0}, int16_t{0}, int16_t{0}), 706);
    plat::io_fail_arm(1, plat::IoFault::kFail, "*VELK7.PRD");
    VELK_END(int16_t{0}, int16_t{0}, int16_t{0});
    const bool fired = plat::io_fail_fired();
    plat::io_fail_disarm();
    ASSERT_TRUE(fired);
    EXPECT_TRUE(shown(21866));
    ASSERT_FALSE(seen().empty());
    EXPECT_NE(utf8(seen().back().row).find("Die Projektkoordinaten konnten nicht in die Projektdatei geschrieben"),
              std::string::npos);
    ASSERT_GT(CNFAUF(int16_t{2}), 0);
    uint8_t rec[34] = {};
    EXPECT_EQ(CNFLES(int16_t{2}, int16_t{20020}, rec, int16_t{34}), 0);
}

TEST_F(Startup, ProjectFlagWordAndOptionWords) {
    config(2, {{20050, bytes({1, 1, 1, 0, 3, 0})},
               {20020, coords_record(1000, 2000, 3000, 4000, 0)},
               {20010, title_record("Ortsumgehung")}});
    // No general configuration: no system folder, so bit 6 comes with hand-over bit 0 clear.
    const int16_t option = 0x100 | 0x200 | 0x40 | 0x400;
    EXPECT_EQ(LOAD_PRD(int16_t{0}, int16_t{0x400}, option), 0);
    EXPECT_EQ(static_cast<uint16_t>(PRP_INFO(int16_t{0})),
              (1u << 1) | (1u << 2) | (1u << 3) | (1u << 4) | (1u << 6) | (1u << 7) | (1u << 8) | (1u << 10));
    EXPECT_EQ(PRP_INFO(int16_t{2}), -1);
    EXPECT_EQ(WNK_GETEINH(), 3);
    EXPECT_EQ(velk::runinfo::coords().max_north, 4000.0);
    EXPECT_EQ(std::string(velk::runinfo::project().title, 12), "Ortsumgehung");

    // Hand-over bit 0 set, no options, flags cleared in the record.
    CNF_RESET();
    std::filesystem::remove(dir_ / "VELK7.PRD");
    config(2, {{20050, bytes({0, 0, 0, 0, 1, 0})}, {20020, coords_record(0, 0, 500, 500, 0)}});
    EXPECT_EQ(LOAD_PRD(int16_t{0}, int16_t{1}, int16_t{0}), 710);  // no title record
    EXPECT_EQ(PRP_INFO(int16_t{0}), 0);
    EXPECT_EQ(PRP_INFO(int16_t{2}), 1);
}

// A title record shorter than the title fills its front and leaves the rest
// blank: no bytes of an earlier, longer title come through.
TEST_F(Startup, AShortTitleRecordIsBlankPadded) {
    for (const std::string& title : {std::string(76, 'X'), std::string("Ort")}) {
        CNF_RESET();
        std::filesystem::remove(dir_ / "VELK7.PRD");
        config(2, {{20050, bytes({0, 0, 0, 0, 1, 0})}, {20020, coords_record(0, 0, 500, 500, 0)}, {20010, title}});
        EXPECT_EQ(LOAD_PRD(int16_t{0}, int16_t{1}, int16_t{0}), 0);
    }
    velk::runinfo::ProjectBlock p{};
    CNFPRJINFO(int16_t{1}, velk::to_addr(&p));
    EXPECT_EQ(std::string(p.title, sizeof p.title), "Ort" + std::string(73, ' '));
}

// ---- the launcher's start code ----

TEST_F(Startup, StartCodesShowTheirMessage) {
    struct Case {
        uint16_t flags;
        int16_t code, answer, message;  // message 0: none shown
    } cases[] = {
        {0, 0, 1, 0},   {1, 0, 0, 0}, {0, 55, 1, 719}, {0, 50, 1, 719}, {0, -1, 0, 712}, {0, -2, 0, 713},
        {0, 9, 0, 718}, {0, 7, 1, 0}, {2, 55, 1, 0},   {2, -1, 1, 0},   {3, 9, 0, 0},
    };
    for (const Case& c : cases) {
        protocol_lines().clear();
        int16_t answer = 7;
        EXPECT_EQ(CHK_KSTART(start_block(1, 1, 7500, c.flags), c.code, answer), 0);
        EXPECT_EQ(answer, c.answer) << c.flags << " " << c.code;
        if (c.message != 0)
            EXPECT_TRUE(shown(c.message)) << c.code;
        else
            EXPECT_EQ(shown_count(), 0) << c.flags << " " << c.code;
    }
}

// ---- the start-up error window ----

TEST_F(Startup, ErrorWindowWidthFollowsItsText) {
    struct Case {
        size_t length;
        int16_t width, column;
    } cases[] = {{60, 64, 8}, {10, 40, 20}, {36, 40, 20}, {77, 78, 1}};
    for (const Case& c : cases) {
        // The reference: a window opened where the error window must stand.
        const int16_t ref = SWIND(int16_t{22}, c.column, int16_t{2}, c.width, int16_t{1}, screen::kOptFramed);
        ASSERT_GT(ref, 0);
        const WindowRecord want = *screen::window_at(screen::window_count());
        RWIND();

        const std::string line(c.length, 'x');
        PTVKOP(int16_t{0}, const_cast<char*>(line.data()), static_cast<int32_t>(line.size()),
               static_cast<int16_t>(line.size()));
        seen().clear();
        int16_t key = 0;
        VELKERR(int16_t{0}, key);
        ASSERT_FALSE(seen().empty());
        EXPECT_EQ(seen().back().left, want.left) << c.length;
        EXPECT_EQ(seen().back().width, want.right - want.left) << c.length;
        EXPECT_NE(seen().back().row.find(line), std::string::npos);
        EXPECT_EQ(key, 13);
        EXPECT_EQ(screen::window_count(), 1);  // closed again
    }
}

TEST_F(Startup, ErrorWindowShowsTheMessageAndProtocolsIt) {
    int16_t key = 0;
    VELKERR(int16_t{709}, key);
    ASSERT_FALSE(seen().empty());
    EXPECT_NE(utf8(seen().back().row).find("Projektdatei VELK7.PRD fehlt!"), std::string::npos);
    EXPECT_TRUE(shown(709));
    ASSERT_GE(protocol_lines().size(), 2u);
    EXPECT_EQ(protocol_lines()[1], "Projektdatei VELK7.PRD fehlt!");
}

// ---- the end of a run ----

TEST_F(Startup, EndWithStateMinusTwoOnlyClosesTheTopWindow) {
    general_config();
    config(2, {{20050, bytes({0, 0, 0, 0, 1, 0})}, {20010, title_record("x")}});
    EXPECT_EQ(LOADCNF(int16_t{0}), 0);
    EXPECT_EQ(LOAD_PRD(int16_t{0}, int16_t{0}, int16_t{0}), 706);
    exec_.run_state = 1;
    ASSERT_GT(SWIND(int16_t{5}, int16_t{5}, int16_t{3}, int16_t{20}, int16_t{1}, screen::kOptFramed), 0);
    VELK_END(int16_t{0}, int16_t{-2}, int16_t{0});
    EXPECT_EQ(screen::window_count(), 1);
    EXPECT_GT(CNFAUF(int16_t{1 + 4}), 0);
    EXPECT_GT(CNFAUF(int16_t{2 + 4}), 0);
    EXPECT_EQ(exec_.run_state, 1);
    uint8_t rec[34];
    EXPECT_EQ(CNFLES(int16_t{2}, int16_t{20020}, rec, int16_t{34}), 0);  // not written
    EXPECT_EQ(protocol_lines().at(0), "VELK_END-Anfang      0");
}

// ---- diagnostic entry points ----

TEST_F(Startup, DiagnosticEntryPoints) {
    const std::pair<int16_t, int16_t> checks[] = {{0, 1000}, {1, 500}, {2, 500}, {3, 0}, {-1, 0}};
    for (const auto& [key, want] : checks) EXPECT_EQ(CHECKS(key), want) << key;

    EXPECT_EQ(MAX_STK(int16_t{3}), 1000);
    EXPECT_EQ(MAX_STK(int16_t{0}), 0);
    EXPECT_EQ(MAX_STK(int16_t{4}), 0);
    EXPECT_TRUE(plat::recorded_boxes().empty());
    EXPECT_EQ(MAX_STK(int16_t{1}), 500);
    EXPECT_EQ(MAX_STK(int16_t{2}), 500);
    const auto& boxes = plat::recorded_boxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].caption, "MAX_STK");
    EXPECT_EQ(utf8(boxes[0].text), "Wächter mit KEY=1 aufgerufen");
    EXPECT_EQ(utf8(boxes[1].text), "Wächter mit KEY=2 aufgerufen");
    EXPECT_EQ(boxes[0].icon, plat::Icon::kInformation);
    EXPECT_EQ(ZG_PRF(), 0);
    EXPECT_EQ(MCB_DUMP(), 0);
}

// ---- a whole run ----

std::string stamp() {
    std::string s = "*VERSIO* 7.516  TSTART  ";
    return s;
}
std::string velk_date() {
    char field[8];
    int16_t length = 0;
    PTZEIL(int16_t{700}, field, sizeof field, int16_t{8}, length);
    return std::string(field, 8);
}

// The start of a run as the frame makes it: a start that did not answer 0
// is still ended (its later steps ran and may have opened the index), so a
// test that stops there leaves nothing open.
int16_t start_run(const Inidat& b, velk::startup::StartResult& r) {
    const int16_t answer = velk::startup::run_startup(b, stamp().data(), velk_date().data(), {}, r);
    if (answer != 0) VELK_END(int16_t{0}, int16_t{0}, r.program_flags);
    return answer;
}

TEST_F(Startup, ProgramRunsEveryStepAndEndsInOrder) {
    program_texts("12.12.26");
    general_config();
    config(2, {{20050, bytes({0, 0, 0, 0, 1, 0})},
               {20020, coords_record(1000, 2000, 3000, 4000, 0)},
               {20010, title_record("Ortsumgehung")}});
    const Inidat b = start_block(1, redraw_address(), 7500);
    velk::startup::StartResult r;
    ASSERT_EQ(start_run(b, r), 0);
    EXPECT_EQ(r.program_flags, 0);
    EXPECT_EQ(r.start_answer, 1);
    EXPECT_EQ(exec_.run_state, 1);
    EXPECT_TRUE(plat::recorded_boxes().empty());
    EXPECT_EQ(shown_count(), 0);

    char text[8];
    PRGVER(text, sizeof text, int16_t{1});
    EXPECT_EQ(std::string(text, 8), " 7.516  ");
    PRGVER(text, sizeof text, int16_t{2});
    EXPECT_EQ(std::string(text, 8), "TSTART  ");
    PRGVER(text, sizeof text, int16_t{4});
    EXPECT_EQ(std::string(text, 8), "PROJEKT1");
    EXPECT_NE(std::find(protocol_lines().begin(), protocol_lines().end(), "Nach CADIN75"), protocol_lines().end());
    EXPECT_GT(CNFAUF(int16_t{1 + 4}), 0);
    EXPECT_GT(CNFAUF(int16_t{2 + 4}), 0);

    // The status line: title, project name and program version.
    bool status = false;
    for (int16_t p = 1; p <= screen::window_count() && !status; ++p) {
        const std::string row = screen::window_row(screen::window_at(p)->number, 0);
        status = row.find("Testprogramm") != std::string::npos && row.find("PROJEKT1") != std::string::npos &&
                 row.find("7.516") != std::string::npos;
    }
    EXPECT_TRUE(status);

    // The program's work: a block set of its own.
    const int16_t set = BLKDAUF(int16_t{0}, " ", 1);
    ASSERT_GT(set, 0);
    ASSERT_GT(BLKNEU(set, int16_t{1}, int16_t{0}), 0);

    VELK_END(int16_t{0}, int16_t{0}, r.program_flags);
    EXPECT_EQ(exec_.run_state, 0);  // ended in order
    EXPECT_EQ(CNFAUF(int16_t{1 + 4}), 0);
    EXPECT_EQ(CNFAUF(int16_t{2 + 4}), 0);
    EXPECT_LT(BLKLAE(set, int16_t{0}, int16_t{0}), 0);  // the block system closed the set
    EXPECT_EQ(PTAUF2(int16_t{0}, "TSTART", 6), 0);      // the program's own table stays with it
    EXPECT_NE(std::find(protocol_lines().begin(), protocol_lines().end(), "VELK_END-Anfang      0"),
              protocol_lines().end());
}

// What the user sees while the capture waits: the top window's rows each
// time INKEY starts waiting. The capture takes the program's input objects
// out of the loop, so the reader joins the loop when a window is activated.
std::vector<std::string>& shown_rows() {
    static std::vector<std::string> a;
    return a;
}
int16_t& reader() {
    static int16_t h = 0;
    return h;
}
int32_t top_window_reader(const int16_t& message, void*, void*, void*) {
    const TestCode test_code;
    if (message == screen::kPozMsgSize) return sizeof(screen::PozHeader);
    if (message == 53) INP_OBJ(int16_t{1}, reader());
    if (message != screen::kInpMsgStart) return 0;
    const WindowRecord& w = *screen::window_at(screen::window_count());
    std::string rows;
    for (int16_t r = 0; r < w.bottom - w.top - 2; ++r) rows += screen::window_row(w.number, r) + "\n";
    shown_rows().push_back(rows);
    return 0;
}

// Alt+F10 in a started program: two clicks pick the rectangle, the mask
// takes a description, the BMP is written into the project with its
// record in the file index, and the message names the file.
TEST_F(Startup, AltF10WritesThePickedRectangle) {
    program_texts("12.12.26");
    general_config();
    config(2, {{20050, bytes({0, 0, 0, 0, 1, 0})},
               {20020, coords_record(1000, 2000, 3000, 4000, 0)},
               {20010, title_record("Ortsumgehung")}});
    dindex::reset();
    gfxkit::reset();
    ASSERT_EQ(c_GFXKIT_INITIALIZE(10, 0), 0);
    const Inidat b = start_block(1, redraw_address(), 7500);
    velk::startup::StartResult r;
    ASSERT_EQ(start_run(b, r), 0);
    shown_rows().clear();
    const PozHandler h = top_window_reader;
    const int16_t top = screen::window_at(screen::window_count())->number, bound = 2, size = 0, zero = 0;
    reader() = POZ_NEU(zero, h, bound, top, size);
    ASSERT_GT(reader(), 0);
    // A rectangle of no width is refused: the mask stays until Esc.
    {
        const std::string path = (dir_ / "empty.txt").string();
        std::ofstream(path, std::ios::binary) << "<Alt+F10>\n<Click 2 4>\n<Click 6 12>\n<Enter>\n<Enter>\n0\n"
                                                 "<Alt+Enter>\n<Esc>\nW\n";
        setenv("VELK_INPUT", path.c_str(), 1);
        plat::keyscript_reset();
    }
    EXPECT_EQ(INKEY(zero), 'W');
    EXPECT_FALSE(std::filesystem::exists(dir_ / "X.BMP"));
    {
        const std::string path = (dir_ / "capture.txt").string();
        std::ofstream out(path, std::ios::binary);
        out << "<Alt+F10>\n<Click 2 4>\n<Click 6 12>\n";
        for (int i = 0; i < 5; ++i) out << "<Enter>\n";
        out << "Ausschnitt Lageplan\n<Alt+Enter>\n<Enter>\nZ\n";
        out.close();
        setenv("VELK_INPUT", path.c_str(), 1);
        plat::keyscript_reset();
    }
    EXPECT_EQ(INKEY(zero), 'Z') << "the capture takes every key before";

    // Corners at the middle of cells (2, 4) and (6, 12): 36, 40 to 100, 104.
    const std::vector<uint8_t> bmp = [&] {
        std::ifstream in(dir_ / "X.BMP", std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    }();
    ASSERT_EQ(bmp.size(), 54u + 1024u + 65u * 68u);
    EXPECT_EQ(velk::get_i32(&bmp[18]), 65);
    EXPECT_EQ(velk::get_i32(&bmp[22]), 65);
    char description[40];
    const int16_t opened = INFOAUF(int16_t{1});
    EXPECT_EQ(opened, 1) << "the capture leaves the index as it found it";
    EXPECT_GE(INFOTRD(zero, "X.BMP", 5, description, sizeof description), 0);
    EXPECT_EQ(std::string(description, 19), "Ausschnitt Lageplan");
    INFOZU(int16_t{1});
    bool told = false;
    for (const std::string& rows : shown_rows())
        told = told || rows.find("Grafik in Datei X.BMP geschrieben") != std::string::npos;
    EXPECT_TRUE(told);

    // Esc while picking takes the whole screen; Esc in the mask cancels: no
    // file, and the screen is as it was (the highlight taken off again).
    const std::vector<uint8_t> before = plat::display_back_buffer().pixels;
    {
        const std::string path = (dir_ / "cancel.txt").string();
        std::ofstream(path, std::ios::binary) << "<Alt+F10>\n<Esc>\n<Esc>\nY\n";
        setenv("VELK_INPUT", path.c_str(), 1);
        plat::keyscript_reset();
    }
    shown_rows().clear();
    EXPECT_EQ(INKEY(zero), 'Y');
    EXPECT_TRUE(std::any_of(shown_rows().begin(), shown_rows().end(), [](const std::string& rows) {
        return rows.find("Grafik in BMP-Datei") != std::string::npos;
    }));
    EXPECT_TRUE(plat::display_back_buffer().pixels == before);
    EXPECT_EQ(std::filesystem::file_size(dir_ / "X.BMP"), bmp.size());
    INP_OBJ(int16_t{9}, reader());
    POZ_LOE(reader());
    gfxkit::reset();
}

// Alt+F10 whose picture cannot be written tells the user so and leaves no
// file (nothing recorded in the index); one whose
// description the index does not take is told as well, beside the
// picture written.
TEST_F(Startup, AltF10TellsAPictureOrDescriptionNotStored) {
    program_texts("12.12.26");
    general_config();
    config(2, {{20050, bytes({0, 0, 0, 0, 1, 0})},
               {20020, coords_record(1000, 2000, 3000, 4000, 0)},
               {20010, title_record("Ortsumgehung")}});
    dindex::reset();
    gfxkit::reset();
    ASSERT_EQ(c_GFXKIT_INITIALIZE(10, 0), 0);
    const Inidat b = start_block(1, redraw_address(), 7500);
    velk::startup::StartResult r;
    ASSERT_EQ(start_run(b, r), 0);
    const PozHandler h = top_window_reader;
    const int16_t top = screen::window_at(screen::window_count())->number, bound = 2, size = 0, zero = 0;
    reader() = POZ_NEU(zero, h, bound, top, size);
    ASSERT_GT(reader(), 0);
    const auto capture = [&](const std::string& name, int boxes) {
        const std::string path = (dir_ / name).string();
        std::ofstream out(path, std::ios::binary);
        out << "<Alt+F10>\n<Click 2 4>\n<Click 6 12>\n";
        for (int i = 0; i < 5; ++i) out << "<Enter>\n";
        out << "Ausschnitt Lageplan\n<Alt+Enter>\n";
        for (int i = 0; i < boxes; ++i) out << "<Enter>\n";
        out << "Z\n";
        out.close();
        setenv("VELK_INPUT", path.c_str(), 1);
        plat::keyscript_reset();
        shown_rows().clear();
        EXPECT_EQ(INKEY(zero), 'Z') << "the capture takes every key before";
    };
    const auto told = [](const std::string& text) {
        return std::any_of(shown_rows().begin(), shown_rows().end(),
                           [&](const std::string& rows) { return rows.find(text) != std::string::npos; });
    };
    // The work file's first write fails.
    plat::io_fail_arm(1, plat::IoFault::kFail, "*BMP*");
    capture("fail.txt", 1);
    plat::io_fail_disarm();
    EXPECT_TRUE(told("Grafik konnte nicht in Datei X.BMP geschrieben werden!"));
    EXPECT_FALSE(told("Grafik in Datei X.BMP geschrieben"));
    EXPECT_FALSE(std::filesystem::exists(dir_ / "X.BMP"));
    char description[40];
    ASSERT_EQ(INFOAUF(int16_t{1}), 1);
    EXPECT_LT(INFOTRD(zero, "X.BMP", 5, description, sizeof description), 0) << "no record for a file not written";
    INFOZU(int16_t{1});

    // The index refuses the description: the picture is there, the user is told.
    gfxkit::set_file_index_store_hook([](const char*, int32_t, const char*, int32_t) { return int16_t{-1}; });
    capture("index.txt", 2);
    gfxkit::set_file_index_store_hook(nullptr);
    EXPECT_TRUE(told("Beschreibung von X.BMP nicht im Dateiindex gespeichert!"));
    EXPECT_TRUE(told("Grafik in Datei X.BMP geschrieben"));
    EXPECT_EQ(std::filesystem::file_size(dir_ / "X.BMP"), 54u + 1024u + 65u * 68u);

    // The file index's own store (as it registers itself), its file refusing
    // the write: told the same way, and no description recorded.
    std::filesystem::remove(dir_ / "X.BMP");
    dindex::reset();
    plat::io_fail_arm(1, plat::IoFault::kFail, "*DATINFO7.DIS");
    capture("store.txt", 2);
    const bool refused = plat::io_fail_fired();
    plat::io_fail_disarm();
    EXPECT_TRUE(refused);
    EXPECT_TRUE(told("Beschreibung von X.BMP nicht im Dateiindex gespeichert!"));
    EXPECT_TRUE(told("Grafik in Datei X.BMP geschrieben"));
    EXPECT_EQ(std::filesystem::file_size(dir_ / "X.BMP"), 54u + 1024u + 65u * 68u);
    ASSERT_EQ(INFOAUF(int16_t{1}), 1);
    EXPECT_LT(INFOTRD(zero, "X.BMP", 5, description, sizeof description), 0) << "the description told as not stored";
    INFOZU(int16_t{1});
    INP_OBJ(int16_t{9}, reader());
    POZ_LOE(reader());
    gfxkit::reset();
}

// A title of three lines (as the converter's) stands one line per row of
// the three-row status window, the project line behind the first; no line
// break is drawn and no line is cut.
TEST_F(Startup, StatusLineShowsEachLineOfTheTitle) {
    program_texts("12.12.26");
    general_config();
    config(2, {{20050, bytes({0, 0, 0, 0, 1, 0})}, {20010, title_record("Ortsumgehung")}});
    Inidat b = start_block(4, redraw_address(), 7500);
    b.title = 20601;
    velk::startup::StartResult r;
    ASSERT_EQ(start_run(b, r), 0);
    int16_t status = 0;
    for (int16_t p = 1; p <= screen::window_count() && status == 0; ++p)
        if (screen::window_row(screen::window_at(p)->number, 0).starts_with("TSTART"))
            status = screen::window_at(p)->number;
    ASSERT_GT(status, 0);
    const std::string rows[3] = {screen::window_row(status, 0), screen::window_row(status, 1),
                                 screen::window_row(status, 2)};
    EXPECT_EQ(rows[0].rfind("TSTART  Projekt: PROJEKT1", 0), 0u) << rows[0];
    EXPECT_NE(rows[0].find("Version  7.516"), std::string::npos) << rows[0];
    EXPECT_EQ(rows[1].rfind("Testprogramm der Startschritte mit dreizeiligem Titel  ", 0), 0u) << rows[1];
    EXPECT_EQ(rows[2].rfind("Die dritte Zeile des Titels steht ganz in ihrer eigenen Zeile  ", 0), 0u) << rows[2];
    for (const std::string& row : rows) EXPECT_EQ(row.find('\0'), std::string::npos);
    VELK_END(int16_t{0}, int16_t{0}, r.program_flags);
}

// The user's forced end (Ctrl+F12) inside a dialog ends the run at once:
// the unwinding passes the dialog's frames while what they hold is still
// there (here the module switch's table, fixed while its configuration
// dialog runs), and nothing the program had open is stored, closed or
// freed behind its back. The program's own end then ends it in order.
TEST_F(Startup, ForcedEndInsideADialogLeavesWhatIsOpenAsItIs) {
    program_texts("12.12.26");
    general_config();
    config(2, {{20050, bytes({0, 0, 0, 0, 1, 0})}, {20010, title_record("Ortsumgehung")}});
    velk::startup::StartResult r;
    const Inidat b = start_block(1, redraw_address(), 7500);
    ASSERT_EQ(start_run(b, r), 0);
    int16_t start[7] = {};
    QUER_SINI(int16_t{0}, start);
    start[2] = 21460;  // the switch table's record
    const int16_t sw = QUER_INI(int16_t{0}, start);
    ASSERT_GT(sw, 0);
    // The start-up cleared the input objects: the watcher joins again.
    const PozHandler h = watcher;
    const int16_t zero = 0, size = sizeof(screen::PozHeader), append = 2;
    ASSERT_EQ(INP_OBJ(append, POZ_NEU(zero, h, zero, zero, size)), 0);
    const int16_t windows = screen::window_count();
    const std::string path = (dir_ / "keys.txt").string();
    std::ofstream(path, std::ios::binary) << "<Ctrl+F12>\n";
    plat::keyscript_reset();
    seen().clear();
    int code = 0;
    try {
        int16_t none = 0;
        POZ_CALL(int16_t{1010}, sw, &none, &none);  // the configuration dialog
    } catch (const plat::ProgramExit& e) {
        code = e.code;
    }
    EXPECT_EQ(code, -1);
    ASSERT_FALSE(seen().empty());
    EXPECT_NE(seen().back().row.find("Tabelle"), std::string::npos) << seen().back().row;  // its table window
    // Left as it was: the run is not marked as ended in order, the table
    // window stays open, the switch is still there, its record and the
    // default coordinates are not written.
    EXPECT_EQ(exec_.run_state, 1);
    EXPECT_GT(screen::window_count(), windows);
    int16_t program = 0, klass = 0;
    EXPECT_EQ(QUER_INFO(int16_t{0}, sw, program, klass), -1);  // a switch, nothing pending
    uint8_t rec[34] = {};
    EXPECT_EQ(CNFLES(int16_t{2}, int16_t{20020}, rec, int16_t{34}), 0);
    std::vector<uint8_t> table(1040);
    EXPECT_LE(CNFLES(int16_t{1}, int16_t{21460}, table.data(), int16_t{1040}), 0);

    VELK_END(int16_t{0}, int16_t{0}, r.program_flags);
    EXPECT_EQ(exec_.run_state, 0);
    ASSERT_GT(CNFAUF(int16_t{2}), 0);
    EXPECT_EQ(CNFLES(int16_t{2}, int16_t{20020}, rec, int16_t{34}), 34);
}

// The start code and the wish for the file index come from the control block.
TEST_F(Startup, ControlBlockStartCodeAndFileIndex) {
    program_texts("12.12.26");
    general_config();
    config(2, {{20050, bytes({0, 0, 0, 0, 1, 0})}, {20010, title_record("Ortsumgehung")}});
    exec_.prev_action = 9;
    velk::put_le16(exec_.area3 + 16 + 10, 1024);  // the previous program asks for the file index
    velk::startup::StartResult r;
    const Inidat b = start_block(1, redraw_address(), 7500);
    ASSERT_EQ(start_run(b, r), 0);
    EXPECT_TRUE(shown(718));
    EXPECT_EQ(r.start_answer, 0);
    // The alignment database is started with the index (its library is
    // loaded here); the frame ends it before the end step.
    EXPECT_EQ(r.program_flags, velk::startup::kProgramOpenedIndex | velk::startup::kProgramOpenedAlignments);
    EXPECT_EQ(PRFLAG(int16_t{10}), 1);
    EXPECT_EQ(INFOAUF(int16_t{1}), 0);  // open
    using AxEnd = int16_t (*)(const int16_t&);
    const auto ax_end = reinterpret_cast<AxEnd>(plat::lib_routine(plat::lib_find_loaded("_ALNBASE.DLL"), "AX_END"));
    ASSERT_NE(ax_end, nullptr);
    ax_end(int16_t{0});
    VELK_END(int16_t{0}, int16_t{0}, r.program_flags);
    EXPECT_EQ(INFOAUF(int16_t{1}), 1);  // closed by the end, opened anew here
    INFOZU(int16_t{1});

    // A previous program that ended with a negative action word hands over
    // no index.
    exec_.prev_action = static_cast<uint16_t>(-1);
    ASSERT_EQ(start_run(b, r), 0);
    EXPECT_TRUE(shown(712));
    EXPECT_EQ(r.program_flags, 0);
    VELK_END(int16_t{0}, int16_t{0}, r.program_flags);
}

TEST_F(Startup, ToleratingProgramRunsWithoutConfigurationOrProjectFile) {
    program_texts("12.12.26");
    velk::startup::StartResult r;
    const Inidat strict = start_block(1, redraw_address(), 7500);
    EXPECT_EQ(velk::startup::run_startup(strict, stamp().data(), velk_date().data(), {}, r),
              velk::startup::kStartNoConfig);
    EXPECT_TRUE(shown(707));
    VELK_END(int16_t{0}, int16_t{0}, r.program_flags);

    const Inidat tolerant = start_block(1, redraw_address(), 7500, velk::startup::kFlagTolerant);
    protocol_lines().clear();
    EXPECT_EQ(velk::startup::run_startup(tolerant, stamp().data(), velk_date().data(), {}, r), 0);
    EXPECT_EQ(shown_count(), 0);
    VELK_END(int16_t{0}, int16_t{0}, r.program_flags);
    EXPECT_EQ(exec_.run_state, 0);
}

// A failing configuration or project file is shown and gives the result,
// but every later step still runs, so that the program ends in order; the
// project file counts only when the previous program handed the project
// over (hand-over bit 0x400).
TEST_F(Startup, FailingFilesGiveTheResultAndTheLaterStepsRun) {
    program_texts("12.12.26");
    struct Case {
        const char* what;
        bool colours;      // record 6000 of the general configuration
        bool project;      // the project file exists
        bool title;        // its record 20010
        int16_t handover;  // hand-over flags
        int16_t result;
        int16_t message;  // shown with VELKERR, 0: none
    } cases[] = {
        {"everything there", true, true, true, 0, 0, 0},
        {"configuration without colours", false, true, true, 0, velk::startup::kStartNoConfig, 708},
        {"no project file, not handed over", true, false, false, 0, 0, 0},
        {"no project file, handed over", true, false, false, 0x400, velk::startup::kStartNoProjectFile, 709},
        {"project file without title, not handed over", true, true, false, 0, 0, 0},
        {"project file without title, handed over", true, true, false, 0x400, velk::startup::kStartProjectFile, 710},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(dir_ / "VELK75.CNF");
        std::filesystem::remove(dir_ / "VELK7.PRD");
        ASSERT_EQ(CNFNEU(int16_t{1}), 0);
        const std::string user = bytes({3, 0, 0, 0, 5, 0, 1, 0, 9, 0, 2, 0, 0, 0, 0, 0});
        ASSERT_GE(CNFSHR(int16_t{1}, int16_t{1100}, user.data(), int16_t{16}), 0);
        if (c.colours) {
            ASSERT_GE(CNFSHR(int16_t{1}, int16_t{6000}, std::string(64, '\x07').data(), int16_t{64}), 0);
        }
        CNF_RESET();
        if (c.project) {
            ASSERT_EQ(CNFNEU(int16_t{2}), 0);
            ASSERT_GE(CNFSHR(int16_t{2}, int16_t{20050}, bytes({0, 0, 0, 0, 1, 0}).data(), int16_t{6}), 0);
            ASSERT_GE(CNFSHR(int16_t{2}, int16_t{20020}, coords_record(1000, 2000, 3000, 4000, 0).data(), int16_t{34}),
                      0);
            if (c.title) {
                ASSERT_GE(CNFSHR(int16_t{2}, int16_t{20010}, title_record("Ort").data(), int16_t{76}), 0);
            }
            CNF_RESET();
        }
        std::memset(exec_.area3, 0, sizeof exec_.area3);
        velk::put_le16(exec_.area3 + 16 + 10, static_cast<uint16_t>(c.handover));
        protocol_lines().clear();
        velk::startup::StartResult r;
        const Inidat b = start_block(1, redraw_address(), 7500);
        EXPECT_EQ(velk::startup::run_startup(b, stamp().data(), velk_date().data(), {}, r), c.result);
        EXPECT_EQ(shown_count(), c.message != 0 ? 1 : 0);
        if (c.message != 0) {
            EXPECT_TRUE(shown(c.message));
        }
        // The block system and the CAD layer were started all the same.
        EXPECT_NE(std::find(protocol_lines().begin(), protocol_lines().end(), "Nach CADIN75"), protocol_lines().end());
        EXPECT_EQ(exec_.run_state, 1);
        VELK_END(int16_t{0}, int16_t{0}, r.program_flags);
        EXPECT_EQ(exec_.run_state, 0);
        CNF_RESET();
    }
}

TEST_F(Startup, ProgramTextTableMissingOrOld) {
    const Inidat b = start_block(1, redraw_address(), 7500);
    EXPECT_EQ(INI_PTB(b), -1);
    ASSERT_FALSE(seen().empty());
    program_texts("01.01.90");
    seen().clear();
    EXPECT_EQ(INI_PTB(b), -2);
    ASSERT_FALSE(seen().empty());
    EXPECT_NE(seen().back().row.find("Fehler! DLL-Resource-Datum"), std::string::npos);
    // While the key is awaited the whole message stands: which library's
    // texts are too old, and the prompt beside it, covering nothing.
    const std::vector<std::string>& rows = seen().back().rows;
    ASSERT_GE(rows.size(), 2u);
    EXPECT_EQ(rows[0].rfind("Fehler! DLL-Resource-Datum", 0), 0u) << rows[0];
    EXPECT_EQ(rows[1].rfind("TSTART.DLL-Textdatei ist zu alt!", 0), 0u) << rows[1];
    EXPECT_EQ(
        std::count_if(rows.begin(), rows.end(),
                      [](const std::string& r) { return r.find("Weiter mit einer Taste ...") != std::string::npos; }),
        1);
    EXPECT_EQ(seen().back().width, 52) << "50 columns in the frame";
    velk::startup::StartResult r;
    EXPECT_EQ(velk::startup::run_startup(b, stamp().data(), velk_date().data(), {}, r), -2);
}

TEST_F(Startup, OldSystemTextsStopTheStart) {
    EXPECT_EQ(CHK_VELKPTX(velk_date().data(), 8), 0);
    EXPECT_EQ(CHK_VELKPTX("01.01.80", 8), -1);
    EXPECT_TRUE(shown(721));
}

}  // namespace
