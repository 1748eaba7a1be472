// Crossing files read line by line, from disk or from an editor window.
#include "kanal/crossing.h"

#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "alnbase/ax.h"
#include "block/blocks.h"
#include "dindex/dindex.h"
#include "filesys/fileio.h"
#include "kanal_fixture.h"
#include "recedit/linestore.h"
#include "screen/registry.h"
#include "velk/le.h"

namespace {

using kanal_test::KanalScreen;
using kanal_test::seen;

// A packed field copied out before it is compared.
template <typename T>
T value(T v) {
    return v;
}

// The store that the test's editor window 2 shows.
int16_t g_window_store = 0;

int32_t editor_window(const int16_t& message, void* record, void* a, void* b) {
    if (message == screen::kPozMsgSize) return sizeof(screen::PozHeader) + 8;
    if (message == screen::kPozMsgCreated) {
        std::memcpy(static_cast<char*>(record) + sizeof(screen::PozHeader), "DATKOB2", 8);
        return 0;
    }
    if (message == 9998) {
        std::memset(a, ' ', 60);
        std::memcpy(a, "KRZ00101.VLK", 12);
        *static_cast<int16_t*>(b) = g_window_store;
    }
    return 0;
}

class KanalCrossing : public KanalScreen {
  protected:
    void SetUp() override {
        KanalScreen::SetUp();
        old_cwd_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_);
        block::blocks_reset();
        ASSERT_EQ(_BLKINI(int16_t{0}), 0);
    }
    void TearDown() override {
        block::blocks_reset();
        std::filesystem::current_path(old_cwd_);
        KanalScreen::TearDown();
    }
    // Lines end with CR LF as the editor writes them.
    static void file(const std::string& text) {
        std::string out;
        for (const char c : text) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
        std::ofstream("KRZ00101.VLK", std::ios::binary) << out;
    }
    std::filesystem::path old_cwd_;
};

TEST_F(KanalCrossing, LinesBecomeCrossings) {
    file("* only comments\n\n* and empty lines\n");
    int16_t store = KRZ_AUF(int16_t{1}, int16_t{1});
    ASSERT_GT(store, 0);
    KRZ_SATZ r{};
    int16_t symbols = 0;
    EXPECT_EQ(KRZ_LES(int16_t{0}, store, r, symbols), 500);
    EXPECT_EQ(KRZ_ZU(store), 0);

    file("* Kreuzungen\n75.50  ,56.91,300 ,   ,Gasleitung\n12.0\n");
    store = KRZ_AUF(int16_t{1}, int16_t{1});
    ASSERT_GT(store, 0);
    ASSERT_EQ(KRZ_LES(int16_t{0}, store, r, symbols), 0);
    EXPECT_DOUBLE_EQ(value(r.STATION), 75.5);
    EXPECT_FLOAT_EQ(value(r.SOHLE), 56.91f);
    EXPECT_EQ(value(r.HOEHE), 300);
    EXPECT_EQ(value(r.BREITE), 0);
    EXPECT_EQ(std::string(r.TEXT, 40), std::string("Gasleitung") + std::string(30, ' '));
    EXPECT_EQ(value(r.LS_SYMBOL), 0);
    EXPECT_EQ(value(r.KL_SYMBOL), 0);
    EXPECT_EQ(value(r.WINKEL), -1.0E10);
    seen().clear();
    script("<Enter>");
    EXPECT_GT(KRZ_LES(int16_t{0}, store, r, symbols), 0) << "no SOHLE";
    ASSERT_EQ(seen().size(), 1u);
    EXPECT_TRUE(seen()[0].shows("Fehler in der Datei KRZ00101.VLK, Zeile 3!")) << seen()[0].all();
    EXPECT_EQ(KRZ_LES(int16_t{0}, store, r, symbols), 500);
    EXPECT_EQ(KRZ_ZU(store), 0);
    seen().clear();
    script("<Enter>");
    EXPECT_EQ(KRZ_PRF(int16_t{0}, int16_t{1}, int16_t{1}), -1);
    seen().clear();
    script("<Enter>");
    EXPECT_EQ(KRZ_AUF(int16_t{2}, int16_t{1}), -1) << "no such file";
    ASSERT_EQ(seen().size(), 1u);
    EXPECT_TRUE(seen()[0].shows("KRZ00201.VLK")) << seen()[0].all();
}

// A text in apostrophes or double quotes keeps its commas and the other
// quote character; a quote inside a plain word is a character of it. The
// values after the text stay in their places, and the file checks as good.
TEST_F(KanalCrossing, QuotedTextsKeepCommasAndTheOtherQuote) {
    struct Case {
        const char* line;
        const char* text;
        int16_t ls, kl;
        double angle;
    };
    const Case cases[] = {
        {"75.50,56.91,300,,'Gas, DN 100',2,5", "Gas, DN 100", 2, 5, -1.0E10},
        {"75.50,56.91,300,,'Rohr 6\" alt',2,5,30", "Rohr 6\" alt", 2, 5, 30.0},
        {"75.50,56.91,300,,\"Kabel 'A', B\",3,4", "Kabel 'A', B", 3, 4, -1.0E10},
        {"75.50,56.91,300,,'Gas, '+'DN 100',2,5", "Gas, DN 100", 2, 5, -1.0E10},
        {"75.50,56.91,300,,Rohr 6\" alt,2,5,30", "Rohr 6\" alt", 2, 5, 30.0},
        {"75.50,56.91,300,,O'Brien,7,8", "O'Brien", 7, 8, -1.0E10},
    };
    std::string text;
    for (const Case& c : cases) text += std::string(c.line) + "\n";
    file(text);
    const int16_t store = KRZ_AUF(int16_t{1}, int16_t{1});
    ASSERT_GT(store, 0);
    KRZ_SATZ r{};
    int16_t symbols = 0;
    for (const Case& c : cases) {
        EXPECT_EQ(KRZ_LES(int16_t{1}, store, r, symbols), 0) << c.line;
        EXPECT_EQ(std::string(r.TEXT, 40), std::string(c.text) + std::string(40 - std::strlen(c.text), ' ')) << c.line;
        EXPECT_EQ(value(r.HOEHE), 300) << c.line;
        EXPECT_EQ(value(r.LS_SYMBOL), c.ls) << c.line;
        EXPECT_EQ(value(r.KL_SYMBOL), c.kl) << c.line;
        EXPECT_EQ(value(r.WINKEL), c.angle) << c.line;
    }
    EXPECT_EQ(KRZ_LES(int16_t{1}, store, r, symbols), 500);
    EXPECT_EQ(KRZ_ZU(store), 0);
    seen().clear();
    // The check goes through the same lines with its messages on: a box
    // would be a good line refused.
    script(
        "<Enter>\n<Enter>\n<Enter>\n<Enter>\n<Enter>\n<Enter>\n<Enter>\n<Enter>\n<Enter>\n<Enter>\n<Enter>\n<Enter>");
    EXPECT_EQ(KRZ_PRF(int16_t{0}, int16_t{1}, int16_t{1}), 0);
    std::string boxes;
    for (const auto& s : seen()) boxes += s.all();
    EXPECT_EQ(boxes.find("Fehler in der Datei"), std::string::npos) << boxes;
}

// A host that stops a run at a faulty line: the next file is read to its
// own end, not to the length of the file before.
TEST_F(KanalCrossing, ARunStoppedEarlyLeavesTheNextFileWhole) {
    file("1.0,50\nfalsch\n");
    int16_t store = KRZ_AUF(int16_t{1}, int16_t{1});
    ASSERT_GT(store, 0);
    KRZ_SATZ r{};
    int16_t symbols = 0;
    ASSERT_EQ(KRZ_LES(int16_t{1}, store, r, symbols), 0);
    ASSERT_GT(KRZ_LES(int16_t{1}, store, r, symbols), 0);
    EXPECT_EQ(KRZ_ZU(store), 0);

    file("1.0,50\n2.0,51\n3.0,52\n4.0,53\n");
    store = KRZ_AUF(int16_t{1}, int16_t{1});
    ASSERT_GT(store, 0);
    for (int n = 1; n <= 4; ++n) {
        ASSERT_EQ(KRZ_LES(int16_t{1}, store, r, symbols), 0) << n;
        EXPECT_DOUBLE_EQ(value(r.STATION), n);
    }
    EXPECT_EQ(KRZ_LES(int16_t{1}, store, r, symbols), 500);
    EXPECT_EQ(KRZ_ZU(store), 0);
}

TEST_F(KanalCrossing, PlanSymbolsCollectedOnce) {
    file("10,50,300,,Wasser,0,12\n20,50,300,,Gas,0,12,45\n30,50,300,,Kabel,0,13\n");
    const int16_t store = KRZ_AUF(int16_t{1}, int16_t{1});
    ASSERT_GT(store, 0);
    KRZ_SATZ r{};
    int16_t symbols = 0;
    const int16_t quiet_collect = 3;
    ASSERT_EQ(KRZ_LES(quiet_collect, store, r, symbols), 0);
    EXPECT_EQ(value(r.KL_SYMBOL), 12);
    ASSERT_GT(symbols, 0);
    ASSERT_EQ(KRZ_LES(quiet_collect, store, r, symbols), 0);
    EXPECT_EQ(value(r.KL_SYMBOL), -1);
    EXPECT_DOUBLE_EQ(value(r.WINKEL), 45.0);
    ASSERT_EQ(KRZ_LES(quiet_collect, store, r, symbols), 0);
    EXPECT_EQ(value(r.KL_SYMBOL), 13);
    EXPECT_EQ(KRZ_LES(quiet_collect, store, r, symbols), 500);
    KRZ_ZU(store);
    C_CLOSE(symbols);
}

TEST_F(KanalCrossing, FileOpenInEditorWindowReadFromIt) {
    file("10,50\n");
    char name[] = "KRZ00101.VLK";
    int16_t status = -1;
    int32_t count = 0;
    CDDLES(int16_t{0}, g_window_store, name, sizeof name - 1, count, status);
    ASSERT_EQ(status, 0);
    // Edited in the window, not saved.
    CDEWRT(g_window_store, 1, "99,51", 5, int16_t{5}, status);
    const PozHandler handler = editor_window;
    const int16_t window = POZ_NEU(int16_t{0}, handler, int16_t{screen::kPozNamed}, int16_t{0}, int16_t{0});
    ASSERT_GT(window, 0);
    const int16_t store = KRZ_AUF(int16_t{1}, int16_t{1});
    EXPECT_EQ(store, g_window_store);
    KRZ_SATZ r{};
    int16_t symbols = 0;
    ASSERT_EQ(KRZ_LES(int16_t{1}, store, r, symbols), 0);
    EXPECT_DOUBLE_EQ(value(r.STATION), 99.0);
    EXPECT_EQ(KRZ_LES(int16_t{1}, store, r, symbols), 500);
    EXPECT_EQ(KRZ_ZU(store), 0);
    EXPECT_EQ(CDTIZ(int16_t{3}, g_window_store), 1) << "the window's store stays open";
    POZ_LOE(window);
    CDDZU(int16_t{0}, g_window_store, status);
    g_window_store = 0;
}

TEST_F(KanalCrossing, MaskLeftWithEsc) {
    char name[13];
    std::memset(name, 'x', sizeof name);
    script("<Esc>");
    EXPECT_EQ(KRZ_MSK(int16_t{0}, name, sizeof name), 27);
    EXPECT_EQ(std::string(name, sizeof name), std::string(13, ' '));
    ASSERT_EQ(seen().size(), 1u);
    EXPECT_TRUE(seen()[0].shows("Kreuzungsdatei erzeugen")) << seen()[0].all();
    EXPECT_TRUE(seen()[0].shows(" Achse")) << seen()[0].all();
    EXPECT_TRUE(seen()[0].shows(" Kreuzung")) << seen()[0].all();
}

// The axis field's list key offers the axes of the project; the one chosen
// names the crossing file.
TEST_F(KanalCrossing, MaskListsTheAxesToChooseFrom) {
    // The file index and the alignment file of an earlier test's folder go.
    dindex::reset();
    alnbase::reset();
    ASSERT_EQ(AX_INI(int16_t{0}), 0);
    for (const int16_t n : {int16_t{1}, int16_t{2}}) {
        int16_t c = 0;
        const int16_t h = AX_NEU(int16_t{0}, n, c);
        ASSERT_GT(h, 0);
        std::array<uint8_t, 114> point{};
        for (const double station : {0.0, 100.0}) {
            velk::put_f64(&point[8], station);
            velk::put_f64(&point[32], station);
            ASSERT_EQ(AX_HPWR(int16_t{0}, h, point.data()), 0);
        }
        ASSERT_EQ(AX_ZU(int16_t{0}, h), 0);
    }
    char name[13];
    // Axis 2 from the list; then OK, whose check asks for a file number
    // first (message answered), which is typed.
    script("<F2>\n<Down>\n<Enter>\n<Alt+Enter>\n<Enter>\n5\n<Alt+Enter>\n<Esc>\n<Esc>\n<Esc>");
    const int16_t result = KRZ_MSK(int16_t{0}, name, sizeof name);
    AX_END(int16_t{0});
    alnbase::reset();
    dindex::reset();
    ASSERT_GE(seen().size(), 2u);
    std::string list;
    for (const auto& s : seen()) list += s.all();
    EXPECT_NE(result, 27) << list;
    EXPECT_NE(result, 9) << list;
    EXPECT_EQ(std::string(name, 12), "KRZ00205.VLK") << list;
}

}  // namespace
