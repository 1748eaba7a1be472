// The area protocols through a small layout of category "FLAECHE": the
// phases run over areas, partial areas and line points, the variables the
// layout sees, and a category without a layout file.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../../print/druck/tests/druck_fixture.h"
#include "block/blocks.h"
#include "block/stb.h"
#include "block/vmb.h"
#include "flaeche/areas.h"
#include "flaeche/masks.h"
#include "flaeche/protocols.h"
#include "layout/layout.h"
#include "recedit/linestore.h"
#include "screen/registry.h"
#include "symcalc/source.h"
#include "velk/le.h"
#include "velk/ptv.h"

namespace {

constexpr int16_t k0 = 0, k1 = 1, k2 = 2;

// Collects the lines of every preview since the last clear. A test that runs two protocols clears
// it in between, or the first would answer for the second.
std::vector<std::string> g_preview;

// Lines without their line end and trailing blanks; empty lines are kept. The CR has to go first,
// since it stands behind the blanks. A file that cannot be opened gives an empty list.
std::vector<std::string> read_lines(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> out;
    std::string l;
    while (std::getline(in, l)) {
        if (!l.empty() && l.back() == '\r') l.pop_back();
        while (!l.empty() && l.back() == ' ') l.pop_back();
        out.push_back(l);
    }
    return out;
}

// One section for the batch of areas and one for a single partial area. Each function is a phase,
// and most print a marker with the variables they see, so the preview shows which phases ran, in
// what order and with what values. The number fields are fixed in width: 12.5 in "####.###"
// becomes "  12.500", and a code 7 in "##" becomes " 7".
const std::vector<std::string> kLayout = {
    "ABSCHNITT INHALT",
    "GRUPPE FLAECHE",
    "ENDE",
    "ABSCHNITT VORGANG FLB_FLS",
    "FUNKTION FLB_FLSD_K",
    "DR_TEST \"SUMME ####.###\", BF_FBER",
    "ENDE FUNKTION",
    "FUNKTION FLB_FLSDE_K",
    "DR_TEXT",
    "!FL_NAME",
    "ENDE DR_TEXT",
    "ENDE FUNKTION",
    "FUNKTION FLB_TFSDE_K",
    "DR_TEXT",
    "!TF_NAME",
    "ENDE DR_TEXT",
    "DR_TEST \"STAND # # ##\", TF_ILIN, TF_IFEHL, TF_LIKODE",
    "ENDE FUNKTION",
    "FUNKTION FLB_LI",
    "DR_TEST \"LI #\", LI_VERBIND",
    "ENDE FUNKTION",
    "FUNKTION FLB_LP",
    "DR_TEST \"LP #\", LPIND",
    "ENDE FUNKTION",
    "FUNKTION FLB_TFSDE_F",
    "ENDE FUNKTION",
    "FUNKTION FLB_FLSDE_F",
    "ENDE FUNKTION",
    "FUNKTION FLB_FLSD_F",
    "DR_TEXT",
    "!DRUCKNOTIZ",
    "ENDE DR_TEXT",
    "ENDE FUNKTION",
    "ENDE ABSCHNITT VORGANG",
    "ABSCHNITT VORGANG FLB_TF",
    "FUNKTION FLB_TFD_K",
    "DR_TEST \"STAND # #\", TF_ILIN, TF_IFEHL",
    "ENDE FUNKTION",
    "FUNKTION FLB_LI",
    "DR_TEST \"LI #\", LI_VERBIND",
    "ENDE FUNKTION",
    "FUNKTION FLB_LP",
    "DR_TEST \"LP #\", LPIND",
    "ENDE FUNKTION",
    "FUNKTION FLB_TFD_F",
    "ENDE FUNKTION",
    "ENDE ABSCHNITT VORGANG",
};

// A partial-area computation record (464 bytes) in its state.
std::vector<uint8_t> computed(const std::string& name, int16_t state, int16_t line_code, double target) {
    // Here the name starts at 4, not at 0 as in the stored 400-byte record, and tables of these
    // records need their key offset set to match.
    std::vector<uint8_t> r(464, 0);
    std::memset(r.data() + 4, ' ', 14);
    std::memcpy(r.data() + 4, name.data(), name.size());
    std::memset(r.data() + 64, ' ', 240);
    velk::put_f64(&r[24], target);
    velk::put_f64(&r[48], target > 0 ? 1.0 : 0.0);
    velk::put_f64(&r[56], 5.0);
    // The layout shows this value as TF_ILIN and the code at 462 as TF_LIKODE. The two bytes
    // between the blanks and that code, at 460, take the handle of a table of line points; 0 here
    // means none is attached.
    velk::put_le16(&r[348], static_cast<uint16_t>(state));
    velk::put_le16(&r[462], static_cast<uint16_t>(line_code));
    std::memset(r.data() + 360, ' ', 100);
    return r;
}

class AreaProtocols : public druck_test::DruckTest {
  protected:
    void SetUp() override {
        druck_test::DruckTest::SetUp();
        ASSERT_EQ(_BLKINI(int16_t{0}), 0);
        recedit::reset();
        write_configuration({"Ingenieurbuero Muster"});
        write_project();
        symcalc::reset();
        layout::reset();
        // The text handed to this sink is dropped; the tests judge only by the preview.
        symcalc::set_protocol_sink([](const std::string&) {});
        // Stands in for the preview window: the file is read at the moment it would be shown, and
        // its lines are added to g_preview.
        layout::set_preview_shower([](const std::string& name) {
            for (const auto& l : read_lines(name)) g_preview.push_back(l);
        });
        g_preview.clear();
    }
    void TearDown() override {
        // The tables are closed while the block store they live in is still up; the resets below
        // take it down.
        for (const int16_t t : tables_) STB_ZU(k0, t);
        symcalc::reset();
        layout::reset();
        recedit::reset();
        block::vmb_reset();
        block::blocks_reset();
        druck_test::DruckTest::TearDown();
    }
    // Maps the category FLAECHE to its layout file and writes that file. It is not part of SetUp,
    // because one test needs the category without a layout.
    void konf() {
        std::string name = "DLY_KONF.STB";
        const int16_t t =
            STB_NEU(k1, name.c_str(), static_cast<int32_t>(name.size()) + 1, int16_t{40}, k2, int16_t{16}, k0, k0);
        ASSERT_GT(t, 0);
        char rec[40];
        // A 40-byte record: the category in the first 16 bytes, which are the key, and the file
        // name from 16 on, both padded with blanks.
        std::memset(rec, ' ', sizeof rec);
        std::memcpy(rec, "FLAECHE", 7);
        std::memcpy(rec + 16, "FLAECHE.DLY", 11);
        ASSERT_GT(STB_SHR(t, k0, velk::to_addr(rec)), 0);
        int16_t close = t;
        // Closed here, so the protocol routines find the table as a file and not as one this test
        // still holds open.
        STB_ZU(k0, close);
        std::ofstream out("FLAECHE.DLY", std::ios::binary);
        for (const auto& l : kLayout) out << l << "\r\n";
    }
    // Makes an unnamed table and leaves its closing to TearDown. The check is an EXPECT because a
    // fatal assertion cannot be used in a function that returns a value.
    int16_t table(int16_t length, int16_t key_kind, int16_t key_length, int16_t key_offset) {
        const int16_t t = STB_NEU(k0, "", 0, length, key_kind, key_length, key_offset, k0);
        EXPECT_GT(t, 0);
        tables_.push_back(t);
        return t;
    }
    // One area whose partial areas: one not recomputed (state 2, line code
    // 7), one target only.
    int16_t batch_list() {
        // The key is the 14-character name at offset 4, where computed() puts it.
        const int16_t parts = table(int16_t{464}, int16_t{3}, int16_t{14}, int16_t{4});
        for (const auto& r : {computed("LINIE", 2, 7, 0.0), computed("SOLL", 0, 0, 50.0)})
            EXPECT_GT(STB_SHR(parts, k0, velk::to_addr(r.data())), 0);
        const int16_t list = table(int16_t{420}, int16_t{3}, int16_t{14}, int16_t{4});
        std::vector<uint8_t> ber(420, 0);
        std::memset(ber.data() + 4, ' ', 14);
        std::memcpy(ber.data() + 4, "ACKER", 5);
        std::memset(ber.data() + 66, ' ', 240);
        // The area refers to its partial areas by table handle, in the last two bytes of its
        // record, so that table has to stay open as long as the list is used.
        velk::put_le16(&ber[418], static_cast<uint16_t>(parts));
        EXPECT_GT(STB_SHR(list, k0, velk::to_addr(ber.data())), 0);
        return list;
    }
    // Matches any part of a line, so a negative check such as "LP" means that the text appears
    // nowhere in the preview.
    static bool shown(const std::string& line) {
        for (const auto& l : g_preview)
            if (l.find(line) != std::string::npos) return true;
        return false;
    }
    std::vector<int16_t> tables_;
};

TEST_F(AreaProtocols, BatchPrintsAreasAndPartialAreasWhileBlockHasNoLayout) {
    konf();
    const int16_t list = batch_list();
    const double sum = 12.5, reduced = 12.5;
    EXPECT_EQ(FLB_DRU_FLS(k0, k2, list, k0, sum, reduced), 0);
    // One blank from the pattern and two from the unused places of "####.###" stand before 12.500.
    EXPECT_TRUE(shown("SUMME   12.500"));
    EXPECT_TRUE(shown("ACKER"));
    EXPECT_TRUE(shown("STAND 2 0  7")) << "a line not recomputed: its code, no points";
    EXPECT_TRUE(shown("STAND 0 0  0")) << "target only: no line, no error state";
    EXPECT_FALSE(shown("LP")) << "no line phases";
    // The block layout is not in the file: the user is told, nothing printed.
    g_preview.clear();
    // The counter runs on through the whole test, so only its growth over this call tells whether
    // a message was shown.
    const int waits = druck_test::key_waits();
    EXPECT_EQ(FLB_DRU_FLS(k0, k2, list, k1, sum, reduced), -1);
    EXPECT_GT(druck_test::key_waits(), waits) << "the message waited for its key";
    EXPECT_FALSE(shown("ACKER"));
}

TEST_F(AreaProtocols, WithoutLayoutFileTheProtocolIsRefused) {
    const int16_t list = batch_list();
    const int waits = druck_test::key_waits();
    EXPECT_EQ(FLB_DRU_FLS(k0, k2, list, k1, 1.0, 1.0), -1);
    EXPECT_GT(druck_test::key_waits(), waits) << "the message waited for its key";
    EXPECT_TRUE(g_preview.empty());
}

TEST_F(AreaProtocols, LinePointsRunThePointPhaseAndFromTheSecondTheSegment) {
    konf();
    // Point records are keyed by the two-byte index at offset 0.
    const int16_t points = table(int16_t{32}, k1, k2, k0);
    for (int16_t k = 0; k < 3; ++k) {
        uint8_t rec[32] = {};
        velk::put_le16(rec, static_cast<uint16_t>(k));
        velk::put_le32(rec + 2, static_cast<uint32_t>(101 + k));
        // The first point carries link 0, the later ones 1. A segment phase run for the first
        // point would therefore show up as "LI 0".
        velk::put_le16(rec + 6, static_cast<uint16_t>(k == 0 ? 0 : 1));
        ASSERT_GT(STB_SHR(points, k0, velk::to_addr(rec)), 0);
    }
    std::vector<uint8_t> r = computed("P1", 1, 3, 0.0);
    velk::put_le16(&r[460], static_cast<uint16_t>(points));
    EXPECT_EQ(FLB_DRU_TF(k0, k2, r.data()), 0);
    std::vector<std::string> phases;
    for (const auto& l : g_preview)
        if (l.rfind("LI", 0) == 0 || l.rfind("LP", 0) == 0) phases.push_back(l);
    // The points are stored under 0 to 2 but LPIND counts from 1. Each segment is printed just
    // before the point it leads to, so three points give two segments.
    EXPECT_EQ(phases, (std::vector<std::string>{"LP 1", "LI 1", "LP 2", "LI 1", "LP 3"}));
    // Target only: line state 0, no error state, no line phases.
    g_preview.clear();
    // The record is the same as before, with line state 1 and its points still attached; the zeros
    // must come from the routine, not from the data.
    EXPECT_EQ(FLB_DRU_TFO(k0, k2, r.data()), 0);
    EXPECT_TRUE(shown("STAND 0 0"));
    EXPECT_FALSE(shown("LP"));
}

TEST_F(AreaProtocols, RunWithAnOutputOtherThanPrintOrPreviewAnswersMinusOne) {
    konf();
    const int16_t list = batch_list();
#pragma pack(push, 2)
    // Packing to 2 bytes puts the address right behind the first field, at offset 2: 2 + 4 + 3 * 2
    // + 4 = 16 bytes. Natural alignment would insert gaps, and the handler would read the wrong
    // fields.
    struct Job {
        int16_t kind;
        velk::addr32_t note;
        int16_t layout, table, host;
        velk::addr32_t record;
    };
#pragma pack(pop)
    static_assert(sizeof(Job) == 16, "job");
    char note[100];
    std::memset(note, ' ', sizeof note);
    std::vector<uint8_t> prot(874, 0);
    // The job holds plain addresses of the note and the record, so both buffers must live until
    // the object is deleted.
    Job job{0, velk::to_addr(note), 0, list, 2, velk::to_addr(prot.data())};
    const PozHandler h = FLB_DLY_FLS;
    const int16_t object = POZ_NEU(k0, h, k0, k0, k0);
    ASSERT_GT(object, 0);
    int16_t b = 0;
    // This call hands over the job, which the run and the query for the note depend on, so it has
    // to come first.
    EXPECT_EQ(POZ_CALL(int16_t{1001}, object, &job, &b), 0);
    b = 3;
    EXPECT_EQ(POZ_CALL(int16_t{1002}, object, &job, &b), -1);
    velk::addr32_t at = 0;
    // Asked after the refused run: the object must still know its job and give back the caller's
    // own buffer, not a copy.
    EXPECT_EQ(POZ_CALL(int16_t{1004}, object, &at, &b), 0);
    EXPECT_EQ(at, velk::to_addr(note)) << "the print note's address";
    EXPECT_EQ(POZ_LOE(object), 0);
    EXPECT_TRUE(g_preview.empty());
}

}  // namespace
