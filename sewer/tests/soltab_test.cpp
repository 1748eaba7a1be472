// The pipe-invert file table over files written here, and the placing of
// its window.
#include "kanal/soltab.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "block/blocks.h"
#include "block/stb.h"
#include "block/vmb.h"
#include "gfxkit/gfxkit.h"
#include "kanal_fixture.h"
#include "platform/display.h"
#include "platform/cp850.h"
#include "platform/memory.h"

namespace {

using kanal_test::KanalScreen;
using kanal_test::seen;

// Sets up the block store and a working directory for the files that SOLTAB searches by name. The
// graphics toolkit is started by the tests through toolkit_screen, because its size differs
// between them, and is taken down here before the stores.
class KanalPipeInvertTable : public KanalScreen {
  protected:
    void SetUp() override {
        KanalScreen::SetUp();
        old_cwd_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_);
        block::blocks_reset();
        block::vmb_reset();
        ASSERT_EQ(_BLKINI(int16_t{0}), 0);
    }
    void TearDown() override {
        gfxkit::reset();
        block::vmb_reset();
        block::blocks_reset();
        std::filesystem::current_path(old_cwd_);
        KanalScreen::TearDown();
    }
    // The graphics toolkit's screen of that many cells of its font, which
    // the table window is placed on.
    static void toolkit_screen(int16_t rows, int16_t columns) {
        // The cell size of the toolkit's font is known only once the toolkit runs. The first pass
        // starts it with assumed cells of 8 by 16, so 25 rows of 80 give 640 by 400; the second
        // asks for the real cell size, before the reset, and starts again with that.
        for (int pass = 0; pass < 2; ++pass) {
            const int32_t cell_w = pass == 0 ? 8 : GRATYP(int16_t{6}), cell_h = pass == 0 ? 16 : GRATYP(int16_t{5});
            gfxkit::reset();
            plat::display_reset();
            plat::ScreenMetrics m;
            m.full_client_width = columns * cell_w;
            m.full_client_height = rows * cell_h;
            plat::display_set_headless_screen(m);
            // A failed assertion leaves just this function, which is why the callers wrap it in
            // ASSERT_NO_FATAL_FAILURE.
            ASSERT_EQ(c_GFXKIT_INITIALIZE(10, 0), 0);
            ASSERT_EQ(GFXKIT_INIFONT(int16_t{1}), 0);
        }
    }
    // Binary mode keeps the line ends exactly as the tests write them.
    static void file(const char* name, const std::string& content) { std::ofstream(name, std::ios::binary) << content; }
    std::filesystem::path old_cwd_;
};

TEST_F(KanalPipeInvertTable, RowsByNetworkAxisAndFile) {
    file("SOL00202.VLK", "NETZ 5\r\nSTATION 0.0\r\n");
    // Without a NETZ line a file gets network 0, whatever the file before had.
    file("SOL00301.VLK", "* keine Netzangabe\r\nSTATION 0.0\r\n");
    file("SOL00101.VLK", "* Kommentar\r\n\r\nNETZ 5\r\n");
    // The last line counts even without a line end.
    file("SOL00105.VLK", "NETZ 3");
    file("SOLABC01.VLK", "NETZ 9\r\n");
    file("SOL00401.VLK", "NETZ 30000\r\n");  // beyond the key's range: kept, sorted last
    file("KRZ00101.VLK", "NETZ 9\r\n");
    ASSERT_NO_FATAL_FAILURE(toolkit_screen(25, 80));
    script("<Esc>");
    // Starts at 7 so that the 0 expected below must have been written by the call.
    int16_t result = 7;
    EXPECT_EQ(SOLTAB(int16_t{0}, result, int16_t{0}), 0);
    EXPECT_EQ(result, 0);
    ASSERT_EQ(seen().size(), 1u);
    const std::string all = plat::cp850_to_utf8(seen()[0].all());
    EXPECT_NE(all.find("KAN-Datei-Rohrsohle"), std::string::npos) << all;
    EXPECT_EQ(seen()[0].rows.at(1).find(" Datei "), 0u) << "the menu bar\n" << all;
    EXPECT_NE(seen()[0].rows.at(1).find("Hilfe"), std::string::npos) << all;

    // The columns are network, axis and file number, the last two taken from the name: SOL00202
    // with NETZ 5 gives 5, 2, 2. The rows are sorted by these three, while the files above were
    // written in another order.
    const char* rows[] = {"  0│    3│ 1│Kein Datei-Infotext vorhanden!", "  3│    1│ 5│Kein Datei-Infotext vorhanden!",
                          "  5│    1│ 1│Kein Datei-Infotext vorhanden!", "  5│    2│ 2│Kein Datei-Infotext vorhanden!"};
    size_t at = 0;
    for (const char* r : rows) {
        // Each search starts where the row before was found, so the order is tested along with the
        // content.
        const size_t found = all.find(r, at);
        ASSERT_NE(found, std::string::npos) << r << "\n" << all;
        at = found;
    }
    EXPECT_EQ(all.find("  9│"), std::string::npos) << "only files named SOLaaann.VLK";
}

// Memory refused at each allocation in turn: a table shown without one of
// the files is never shown without a word.
TEST_F(KanalPipeInvertTable, FileTheListCannotTakeIsTold) {
    file("SOL00101.VLK", "NETZ 5\r\n");
    file("SOL00202.VLK", "NETZ 5\r\n");
    ASSERT_NO_FATAL_FAILURE(toolkit_screen(25, 80));
    int missing = 0;
    // Run k refuses the k-th allocation. The loop ends with the first run in which no refusal
    // happened, since k is then past the last allocation; the limit of 5000 stops it should that
    // never come.
    for (int64_t k = 1;; ++k) {
        SCOPED_TRACE(k);
        ASSERT_LT(k, 5000);
        seen().clear();
        // More keys than an undisturbed run needs, because a refusal can bring up message boxes
        // before or after the table.
        script("<Esc>\n<Enter>\n<Esc>\n<Enter>\n<Esc>");
        int16_t result = 7;
        plat::alloc_fail_arm(k);
        // The return value is not tested, as it may differ with the place of the refusal; what
        // counts is what the screen showed.
        SOLTAB(int16_t{0}, result, int16_t{0});
        const bool fired = plat::alloc_fail_fired();
        plat::alloc_fail_disarm();
        std::string all;
        bool table = false;
        int rows = 0;
        bool network_zero = false;
        for (const kanal_test::Seen& w : seen()) {
            all += w.all();
            if (table || !w.shows("KAN-Datei-Rohrsohle")) continue;  // the table as first shown
            table = true;
            // Data rows: columns apart by bars, the heading excepted (a
            // table drawn under refused memory may leave a cell blank; that
            // is the table's).
            for (const std::string& r : w.rows) {
                // These captures are still in code page 850, where the column bar is the byte
                // 0xB3.
                if (std::count(r.begin(), r.end(), '\xB3') < 3 || r.find("Achse") != std::string::npos) continue;
                ++rows;
                // Both files name network 5, so a row with network 0 means that a file was listed
                // without its number having been read.
                network_zero = network_zero || r.find("  0\xB3") != std::string::npos;
            }
        }
        const bool both = rows == 2 && !network_zero;
        // A run that shows no table at all is not counted; the test is about tables that look
        // complete and are not.
        if (table && !both) {
            ++missing;
            bool told = false;
            // One of these marks in the captured text shows that a message about the failure came
            // up.
            for (const char* tag : {"ST01", "ST02", "READ", "OPEN"}) told = told || all.find(tag) != std::string::npos;
            EXPECT_TRUE(told) << "a file left out or wrong without a word\n" << all;
        }
        if (!fired) {
            EXPECT_TRUE(both && all.find("  5\xB3    1\xB3 1\xB3") != std::string::npos) << all;
            break;
        }
    }
    // Guards the test itself: if no run left a file out, the check for the message was never made.
    EXPECT_GT(missing, 0) << "no refusal left a file out";
}

TEST_F(KanalPipeInvertTable, NothingToShow) {
    file("SOL00202.VLK", "NETZ 5\r\n");
    // First a filter of 7 that the one file does not match, then no filter but no file either.
    // Both must end in the same message.
    for (const int16_t filter : {int16_t{7}, int16_t{0}}) {
        if (filter == 0) std::filesystem::remove("SOL00202.VLK");
        seen().clear();
        script("<Enter>");
        int16_t result = 7;
        EXPECT_EQ(SOLTAB(int16_t{0}, result, filter), 0);
        EXPECT_EQ(result, 0);
        ASSERT_EQ(seen().size(), 1u) << filter;
        EXPECT_TRUE(seen()[0].shows(plat::utf8_to_cp850("Keine Daten für Tabelle 'KAN-Datei-Rohrsohlen' vorhanden.")))
            << seen()[0].all();
    }
}

TEST_F(KanalPipeInvertTable, WindowPlace) {
    const char name[] = "T";
    const int16_t table =
        STB_NEU(int16_t{0}, name, sizeof name, int16_t{4}, int16_t{1}, int16_t{4}, int16_t{0}, int16_t{0});
    ASSERT_GT(table, 0);
    // The layout is given this buffer by address, so the buffer has to stay alive as long as the
    // layout is used.
    uint8_t buffer[64] = {};
    LvsControl layout{};
    LVS_INI(layout, velk::to_addr(buffer), int16_t{sizeof buffer});
    // With 50 rows the limit is 46 * 0.6 = 27.6, so 28, and three records need 3 + 6 = 9. With 25
    // rows it is 12.6, so 13, and 40 records would need 46, so 13 is used. In mode 1 the columns
    // agree with half the free width: (80 - 20) / 2 = 30, and 13.5 becomes 14.
    struct Case {
        int16_t rows, columns, records, mode, width;
        int16_t row, column, height;
    };
    // hmax = nearest of (rows - 4) * 0.6; height n + 6 below it, else hmax.
    const Case cases[] = {
        {50, 80, 3, 1, 20, 20, 30, 9},
        {50, 80, 3, 0, 20, 20, 23, 9},
        {25, 80, 40, 1, 53, 5, 14, 13},
    };
    int16_t have = 0;
    for (const Case& c : cases) {
        // The table is shared by the cases and records are just added, so the record counts must
        // not fall from one case to the next.
        for (; have < c.records; ++have) {
            int32_t key = have + 1;
            ASSERT_GE(STB_SHR(table, int16_t{0}, velk::to_addr(&key)), 0);
        }
        ASSERT_NO_FATAL_FAILURE(toolkit_screen(c.rows, c.columns));
        ASSERT_EQ(GRATYP(int16_t{4}), c.rows);
        ASSERT_EQ(GRATYP(int16_t{3}), c.columns);
        int16_t status = 9;
        INFO_WPOS(c.mode, layout, table, c.width, status);
        EXPECT_EQ(status, 0);
        int16_t place[2] = {}, size[2] = {};
        const int16_t read = 1, general = 0, four = 4;
        // Item 60 holds row and column, item 61 height and width, each as two 16-bit numbers in
        // four bytes.
        ASSERT_EQ(LVS_ALLG(read, layout, general, int16_t{60}, velk::to_addr(place), four), 4);
        ASSERT_EQ(LVS_ALLG(read, layout, general, int16_t{61}, velk::to_addr(size), four), 4);
        EXPECT_EQ(place[0], c.row) << c.rows << " " << c.records;
        EXPECT_EQ(place[1], c.column) << c.rows << " " << c.records;
        EXPECT_EQ(size[0], c.height) << c.rows << " " << c.records;
        EXPECT_EQ(size[1], c.width);
    }
    // A layout without room: status 1.
    uint8_t tiny[2] = {};
    // Two bytes cannot hold the place and size, so INFO_WPOS must report 1; the scripted Enter
    // answers its message.
    LvsControl full{};
    LVS_INI(full, velk::to_addr(tiny), int16_t{sizeof tiny});
    int16_t status = 0;
    script("<Enter>");
    INFO_WPOS(int16_t{1}, full, table, int16_t{20}, status);
    EXPECT_EQ(status, 1);
    STB_ZU(int16_t{0}, table);
}

}  // namespace
