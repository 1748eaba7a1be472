// The table window over a small source of our own: layout, drawing, marking,
// choosing, and the printed frame of its lines.
#include <gtest/gtest.h>

#include "druck/druck.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "dialog_fixture.h"
#include "gdiprn/device.h"
#include "platform/process.h"
#include "velk/cnf.h"
#include "velk/le.h"
#include "screen/keyfield.h"
#include "velk/edit.h"
#include "velk/tablewin.h"

namespace {

using dialog_test::DialogTest;
using dialog_test::Seen;
using velk::table::Column;

// A source of `rows` rows with a 10-character name and a 5-character number.
struct Source {
    screen::PozHeader head;
    int32_t rows;
    int32_t current;
    int32_t mark_first, mark_last;
    int32_t loaded;
    int16_t next_column;
    int16_t fields[2];
    int16_t key_answer;  // answer to the next key
    int16_t keys_seen;
    char name[10];
    char number[5];
};

Source* g_source = nullptr;

// Packed 32-bit members compared by value.
int32_t v(int32_t x) { return x; }

int32_t source_handler(const int16_t& message, void* record, void* a, void* b) {
    Source& s = *static_cast<Source*>(record);
    auto out16 = [&](int16_t v0, int16_t v1) {
        int16_t* p = velk::from_addr<int16_t>(*static_cast<velk::addr32_t*>(a));
        p[0] = v0;
        p[1] = v1;
    };
    switch (message) {
        case 5: return sizeof(Source);
        case 201: return 2;
        case 204: return 1;
        case 206: {
            char* p = velk::from_addr<char>(*static_cast<velk::addr32_t*>(a));
            std::memset(p, ' ', 120);
            std::memcpy(p, "Liste", 5);
            return 1;
        }
        case 208:
        case 209: (void)out16; return 0;
        case 210: {
            if (*static_cast<int16_t*>(b) == 1) s.next_column = 0;
            if (s.next_column >= 2) return -1;
            Column* c = velk::from_addr<Column>(*static_cast<velk::addr32_t*>(a));
            const int16_t i = s.next_column++;
            *c = Column{static_cast<int16_t>(i + 1), s.fields[i], velk::table::kShown,
                        static_cast<int16_t>(i == 0 ? 10 : 5)};
            return 0;
        }
        case 212: {
            char* p = velk::from_addr<char>(*static_cast<velk::addr32_t*>(a));
            const Column& c = *static_cast<Column*>(b);
            std::memset(p, ' ', 120);
            std::memcpy(p, c.id == 1 ? "Name" : "Nr", c.id == 1 ? 4 : 2);
            return 0;
        }
        case 220: *velk::from_addr<int32_t>(*static_cast<velk::addr32_t*>(a)) = s.rows; return 0;
        case 221: *velk::from_addr<int32_t>(*static_cast<velk::addr32_t*>(a)) = s.current; return 0;
        case 230: {
            const int32_t r = *static_cast<int32_t*>(a);
            if (r < 1 || r > s.rows) return -1;
            s.loaded = r;
            char text[32];
            std::snprintf(text, sizeof text, "Zeile %-4d", static_cast<int>(r));
            std::memcpy(s.name, text, 10);
            std::snprintf(text, sizeof text, "%5d", static_cast<int>(r * 10));
            std::memcpy(s.number, text, 5);
            return 0;
        }
        case 231: s.current = *static_cast<int32_t*>(a); return 0;
        case 232: s.mark_first = *static_cast<int32_t*>(a); return 0;
        case 233: s.mark_last = *static_cast<int32_t*>(a); return 0;
        case 240: {
            ++s.keys_seen;
            const int16_t answer = s.key_answer;
            s.key_answer = 0;
            return answer;
        }
        default: return 0;
    }
}

class TableWindowTest : public DialogTest {
  protected:
    void SetUp() override {
        DialogTest::SetUp();
        const PozHandler h = source_handler;
        const int16_t zero = 0, size = sizeof(Source);
        source_ = POZ_NEU(zero, h, zero, zero, size);
        ASSERT_GT(source_, 0);
        velk::addr32_t at = 0;
        POZ_ZEIG(source_, at);
        g_source = velk::from_addr<Source>(at);
        std::memset(reinterpret_cast<char*>(g_source) + sizeof(screen::PozHeader), 0,
                    sizeof(Source) - sizeof(screen::PozHeader));
        g_source->current = 1;
        const int16_t ten = 10, five = 5, format = 0, options = 1, field = 0;
        g_source->fields[0] = EDT_TEXT(zero, ten, format, options, velk::to_addr(g_source->name), ten, field);
        g_source->fields[1] = EDT_TEXT(zero, five, format, options, velk::to_addr(g_source->number), five, field);
        ASSERT_GT(g_source->fields[0], 0);
        ASSERT_GT(g_source->fields[1], 0);
    }
    void TearDown() override {
        if (table_ > 0) POZ_LOE(table_);
        POZ_LOE(source_);
        DialogTest::TearDown();
    }
    velk::table::TableWindow& open(int16_t options, int32_t rows) {
        g_source->rows = rows;
        const int16_t zero = 0;
        table_ = TED_NEU(options, source_, zero, zero, zero, zero);
        EXPECT_GT(table_, 0);
        // A window the walk refused: the test goes on against an empty one.
        static velk::table::TableWindow none{};
        if (table_ <= 0) return none;
        velk::addr32_t at = 0;
        POZ_ZEIG(table_, at);
        return *velk::from_addr<velk::table::TableWindow>(at);
    }
    int16_t send(int16_t message, int16_t key = 0) {
        int16_t b = 0;
        return static_cast<int16_t>(POZ_CALL(message, table_, &key, &b));
    }
    std::string row(const velk::table::TableWindow& t, int r) { return screen::window_row(t.window, r); }

    int16_t source_ = 0;
    int16_t table_ = 0;
};

TEST_F(TableWindowTest, SmallTableFillsItsWindowWithClearedLines) {
    velk::table::TableWindow& t = open(0x01, 3);
    ASSERT_EQ(send(200), 0);
    ASSERT_GT(t.window, 0);
    EXPECT_EQ(send(5), 74 + 8 * 2);  // the size counts the two columns' entries
    EXPECT_GE(t.data_rows, 6);
    EXPECT_EQ(t.width, 17);  // 10 + 1 + 5 + 1
    const std::string bar(1, static_cast<char>(179));
    EXPECT_EQ(row(t, 0), "Name      " + bar + "Nr   " + bar);
    EXPECT_EQ(row(t, 2), "Zeile 1   " + bar + "   10" + bar);
    EXPECT_EQ(row(t, 4), "Zeile 3   " + bar + "   30" + bar);
    EXPECT_EQ(row(t, 5), std::string(17, ' '));
    EXPECT_NE(screen::window_row(t.window, -1).find("Liste"), std::string::npos);
}

// Every key field the window makes answers, however tall the screen: one
// per data row, the scroll bar's arrows and track, the shift box and the
// two fields of the choose mode.
class TallScreen : public TableWindowTest, public ::testing::WithParamInterface<int16_t> {};

TEST_P(TallScreen, EveryKeyFieldFitsItsLevel) {
    geometry_.rows = GetParam();
    geometry_.client_height = static_cast<int16_t>(GetParam() * 16);
    velk::table::TableWindow& t = open(0x01, 500);
    ASSERT_EQ(send(200), 0);
    ASSERT_GT(t.data_rows, 0);
    std::vector<int16_t> codes = {1000, 1001, 1002, 29999, 27, 13};
    for (int16_t r = 0; r < t.data_rows; ++r) codes.push_back(static_cast<int16_t>(1200 + r));
    for (const int16_t code : codes) EXPECT_GT(TASTMARK(int16_t{0}, code), 0) << code;
}

INSTANTIATE_TEST_SUITE_P(TableWindow, TallScreen,
                         ::testing::Values(int16_t{25}, int16_t{30}, int16_t{40}, int16_t{60}));

TEST_F(TableWindowTest, MarkingOrdersTheRange) {
    velk::table::TableWindow& t = open(0x02, 8);
    ASSERT_EQ(send(200), 0);
    for (int16_t r : {5, 2}) {
        EXPECT_EQ(send(210, static_cast<int16_t>(velk::table::kCodeRow + r - 1)), 0);  // a click makes it current
        EXPECT_EQ(g_source->current, r);
        EXPECT_EQ(send(210, velk::table::kCodeMark), 0);
    }
    EXPECT_EQ(v(t.mark_first), 2);
    EXPECT_EQ(v(t.mark_last), 5);
    EXPECT_EQ(g_source->mark_first, 2);
    EXPECT_EQ(g_source->mark_last, 5);
    uint8_t ch = 0;
    uint16_t in_range = 0, outside = 0;
    screen::window_cell(t.window, static_cast<int16_t>(t.data_top + 3), 0, ch, in_range);  // row 4
    screen::window_cell(t.window, static_cast<int16_t>(t.data_top + 6), 0, ch, outside);   // row 7
    EXPECT_NE(in_range, outside);
    // Marking again starts a new range; 2102 clears it.
    EXPECT_EQ(send(210, velk::table::kCodeMark), 0);
    EXPECT_EQ(v(t.mark_first), 2);
    EXPECT_EQ(v(t.mark_last), 0);
    EXPECT_EQ(send(210, velk::table::kCodeUnmark), 0);
    EXPECT_EQ(v(t.mark_first), 0);
    EXPECT_EQ(g_source->mark_first, 0);
}

TEST_F(TableWindowTest, EndCodes) {
    velk::table::TableWindow& t = open(0x01, 8);
    ASSERT_EQ(send(200), 0);
    // A click on another row makes it current; a second click chooses it.
    EXPECT_EQ(send(210, -(velk::table::kCodeRow + 2)), 0);
    EXPECT_EQ(v(t.current), 3);
    EXPECT_EQ(send(210, -(velk::table::kCodeRow + 2)), 13);
    EXPECT_EQ(send(210, 27), 27);
    EXPECT_EQ(send(210, velk::table::kCodeCancel), 27);
    EXPECT_EQ(send(210, velk::table::kCodeClose), 27);  // choosing without marking
    t.options = 0;
    EXPECT_EQ(send(210, 13), 0);
    EXPECT_EQ(send(210, velk::table::kCodeClose), velk::table::kCodeClose);
    // Cursor down moves the current row through the scroll bar.
    EXPECT_EQ(send(210, 257), 0);
    EXPECT_EQ(g_source->current, 4);
}

TEST_F(TableWindowTest, ReplacedKeyRunsAgain) {
    velk::table::TableWindow& t = open(0x00, 8);
    ASSERT_EQ(send(200), 0);
    g_source->key_answer = 0x11F;
    g_source->current = 6;
    EXPECT_EQ(send(210, 3002), 0);
    EXPECT_EQ(g_source->keys_seen, 2);  // the same key once more after the redraw
    EXPECT_EQ(v(t.current), 6);
}

TEST_F(TableWindowTest, RunEndsOnEnterInChooseMode) {
    open(0x01, 8);
    dialog_test::steps().push_back([](const Seen&) { DialogTest::post_key(plat::Key::kDown); });
    dialog_test::steps().push_back([](const Seen&) { DialogTest::post_key(plat::Key::kEnter); });
    const int16_t zero = 0;
    EXPECT_EQ(TED_BEARB(zero, table_), 13);
    EXPECT_EQ(g_source->current, 2);
}

// The object registry full when the window is built: no scroll bar can be
// made, yet the cursor keys move through the rows as the user sees them,
// Page Down scrolls, and Enter chooses the row reached.
TEST_F(TableWindowTest, CursorKeysMoveWithoutTheScrollBar) {
    velk::table::TableWindow& t = open(0x01, 60);
    std::vector<int16_t> held;
    const PozHandler probe = [](const int16_t& m, void*, void*, void*) -> int32_t { return m == 5 ? 12 : 0; };
    for (int16_t h; (h = POZ_NEU(int16_t{0}, probe, int16_t{0}, int16_t{0}, int16_t{0})) > 0;) held.push_back(h);
    for (const plat::Key k : {plat::Key::kDown, plat::Key::kDown, plat::Key::kPageDown, plat::Key::kUp})
        dialog_test::steps().push_back([k](const Seen&) { DialogTest::post_key(k); });
    std::string last_seen;
    dialog_test::steps().push_back([&](const Seen& s) {
        for (const std::string& r : s.rows) last_seen += r + "\n";
        DialogTest::post_key(plat::Key::kEnter);
    });
    const int16_t zero = 0;
    const int16_t answer = TED_BEARB(zero, table_);
    for (const int16_t h : held) POZ_LOE(h);
    EXPECT_LE(t.vbar, 0);
    EXPECT_EQ(answer, 13);
    const int32_t moved = 1 + 2 + t.data_rows - 1;  // two down, a page, one up
    EXPECT_EQ(g_source->current, moved);
    char shown[16];
    std::snprintf(shown, sizeof shown, "Zeile %-4d", static_cast<int>(moved));
    EXPECT_NE(last_seen.find(shown), std::string::npos) << last_seen;
}

// The table print runs through the print job: without a configuration for
// the output the job says so (its messages answered with Esc) and nothing
// is printed; the table window stays.
TEST_F(TableWindowTest, PrintGoesThroughThePrintJob) {
    velk::table::TableWindow& t = open(0x00, 8);
    ASSERT_EQ(send(200), 0);
    druck::test::reset();
    for (int i = 0; i < 10; ++i)
        dialog_test::steps().push_back([](const Seen&) { DialogTest::post_key(plat::Key::kEscape); });
    EXPECT_EQ(send(210, velk::table::kCodePrint), 0);
    EXPECT_FALSE(druck::test::messages().empty());
    EXPECT_EQ(screen::window_count(), 2);  // the base window and the table window
    EXPECT_GT(t.window, 0);
    dialog_test::steps().clear();
    druck::test::reset();
}

// A table printed into an ASCII file of the print job, chosen in its
// output mask, and read back.
class TablePrintTest : public TableWindowTest {
  protected:
    void SetUp() override {
        TableWindowTest::SetUp();
        old_cwd_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_);
        had_velk_ = plat::env_get("VELK", old_velk_);
        plat::env_set("VELK", dir_);
        CNF_RESET();
        druck::test::reset();
        gdiprn::reset_device();
        // The general configuration: the ASCII page (92 x 66, narrow 120).
        ASSERT_EQ(CNFNEU(int16_t{1}), 0);
        uint8_t page[8];
        velk::put_le16(page, 92);
        velk::put_le16(page + 2, 66);
        velk::put_le16(page + 4, 120);
        velk::put_le16(page + 6, 66);
        ASSERT_EQ(CNFSHR(int16_t{1}, int16_t{1215}, page, int16_t{8}), 0);
        std::string head(6 * 86, ' ');  // company head 1, blank
        ASSERT_EQ(CNFSHR(int16_t{1}, int16_t{1410}, head.data(), static_cast<int16_t>(head.size())), 0);
        // The project file: its text and the head settings (company head 1).
        ASSERT_EQ(CNFNEU(int16_t{2}), 0);
        std::string project = "Tabellen";
        project.resize(76, ' ');
        ASSERT_EQ(CNFSHR(int16_t{2}, int16_t{20010}, project.data(), int16_t{76}), 0);
        std::string settings(521, '\0');
        settings[0] = 1;
        ASSERT_EQ(CNFSHR(int16_t{2}, int16_t{20030}, settings.data(), int16_t{521}), 0);
    }
    void TearDown() override {
        druck::test::reset();
        CNF_RESET();
        if (had_velk_)
            plat::env_set("VELK", old_velk_);
        else
            plat::env_unset("VELK");
        std::filesystem::current_path(old_cwd_);
        TableWindowTest::TearDown();
    }
    // The lines of a file of the test's folder, ended by CR LF.
    std::vector<std::string> lines(const std::string& name) const {
        std::ifstream in(dir_ + "/" + name, std::ios::binary);
        std::stringstream all;
        all << in.rdbuf();
        std::vector<std::string> out;
        std::string line;
        while (std::getline(all, line)) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            out.push_back(line);
        }
        return out;
    }
    static size_t find(const std::vector<std::string>& lines, const std::string& text) {
        for (size_t i = 0; i < lines.size(); ++i)
            if (lines[i].find(text) != std::string::npos) return i;
        return std::string::npos;
    }

    std::filesystem::path old_cwd_;
    std::string old_velk_;
    bool had_velk_ = false;
};

TEST_F(TablePrintTest, MarkedRowsArePrintedFramedIntoTheChosenFile) {
    velk::table::TableWindow& t = open(0x02, 8);
    ASSERT_EQ(send(200), 0);
    // Rows 4 to 6 marked.
    for (int16_t r : {4, 6}) {
        ASSERT_EQ(send(210, static_cast<int16_t>(velk::table::kCodeRow + r - 1)), 0);
        ASSERT_EQ(send(210, velk::table::kCodeMark), 0);
    }
    ASSERT_EQ(v(t.mark_last), 6);
    // No printer: the job says so; the output mask offers the ASCII file
    // first, its name is typed after the (disabled) redirection.
    script("<Esc>\n<Tab>\nTABELLE.TXT\n<Alt+Enter>");
    EXPECT_EQ(send(210, velk::table::kCodePrint), 0);
    const std::vector<std::string> out = lines("TABELLE.TXT");
    const std::string bar(1, static_cast<char>(179));
    const std::string heading = bar + "Name      " + bar + "Nr   " + bar;
    const std::string separator = std::string(1, static_cast<char>(195)) + std::string(10, static_cast<char>(196)) +
                                  static_cast<char>(197) + std::string(5, static_cast<char>(196)) +
                                  static_cast<char>(180);
    const size_t title = find(out, "Liste");
    const size_t head = find(out, heading);
    ASSERT_NE(title, std::string::npos);
    ASSERT_NE(head, std::string::npos);
    EXPECT_LT(title, head);
    ASSERT_LT(head + 4, out.size());
    EXPECT_NE(out[head + 1].find(separator), std::string::npos);
    for (int r = 4; r <= 6; ++r) {
        char row[64];
        std::snprintf(row, sizeof row, "%sZeile %-4d%s%5d%s", bar.c_str(), r, bar.c_str(), r * 10, bar.c_str());
        EXPECT_NE(out[head + 1 + static_cast<size_t>(r - 3)].find(row), std::string::npos) << r;
    }
    EXPECT_EQ(find(out, "Zeile 3 "), std::string::npos);
    EXPECT_EQ(find(out, "Zeile 7 "), std::string::npos);
}

TEST(TablePrint, FrameLines) {
    const int16_t widths[] = {10, 5};
    const std::string b(1, static_cast<char>(179));
    EXPECT_EQ(velk::table::frame_line(widths, 2, false), b + std::string(10, '#') + b + std::string(5, '#') + b);
    EXPECT_EQ(velk::table::frame_line(widths, 2, true),
              std::string(1, static_cast<char>(195)) + std::string(10, static_cast<char>(196)) +
                  std::string(1, static_cast<char>(197)) + std::string(5, static_cast<char>(196)) +
                  std::string(1, static_cast<char>(180)));
    EXPECT_EQ(velk::table::frame_line(widths, 2, false).size(), 18u);
}

}  // namespace
