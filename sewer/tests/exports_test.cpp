// Routines of the library called through its export table, as another
// library or a host program calls them: every integer by its address, every
// text as its characters followed by its length.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "block/blocks.h"
#include "kanal/keywords.h"
#include "kanal/network.h"
#include "kanal/record.h"
#include "kanal_fixture.h"
#include "platform/loader.h"

namespace {

using kanal_test::KanalScreen;

// The number behind the last line that starts with the label; -99999 when
// there is none.
int32_t value_after(const std::string& text, const std::string& label) {
    // Searching from the end makes the newest print count when the same label was written more
    // than once.
    const size_t at = text.rfind(label);
    if (at == std::string::npos) return -99999;
    // Takes what lies between the label and the end of its line; stoi skips the leading blanks. In
    // a last line without a line feed, substr cuts the oversized length at the end of the text. A
    // label with no number behind it makes stoi throw.
    return std::stoi(text.substr(at + label.size(), text.find('\n', at) - at - label.size()));
}

// Gives each test a freshly started block system on top of the screen fixture. The tests then
// either fetch routines by name from the loaded library and call them through pointers, or call
// them directly and compare what they wrote to the protocol.
class KanalExports : public KanalScreen {
  protected:
    void SetUp() override {
        KanalScreen::SetUp();
        block::blocks_reset();
        ASSERT_EQ(_BLKINI(int16_t{0}), 0);
    }
    void TearDown() override {
        block::blocks_reset();
        KanalScreen::TearDown();
    }
};

TEST_F(KanalExports, IntegersAndTextsAsTheCallerPassesThem) {
    // Looks the library up among those already loaded.
    const plat::LibHandle lib = plat::lib_find_loaded("_KANAL.DLL");
    ASSERT_NE(lib, nullptr);
    const int16_t zero = 0;
    struct Row {
        const char* name;
        std::function<void(void*)> check;
    };
    // Each row casts the bare address to the signature it expects. The compiler cannot check that
    // cast, so the Fn type must follow the routine's real parameter list, including a length by
    // value behind each text. An ASSERT inside a row leaves only that row's function, and the loop
    // goes on.
    const Row rows[] = {
        {"KAN_KENL",
         [&](void* r) {
             using Fn = void (*)(const int16_t*, int16_t*, KAN_ENTRY*, int16_t*);
             const int16_t mode = 2;
             int16_t table = 3, status = -9;
             // Outputs start with values other than the expected ones, so a routine that writes
             // nothing fails the row. The abbreviation SC, filled up with blanks, must come back
             // as the full word with its code.
             KAN_ENTRY e{};
             std::memset(e.word, ' ', sizeof e.word);
             std::memcpy(e.word, "SC", 2);
             reinterpret_cast<Fn>(r)(&mode, &table, &e, &status);
             EXPECT_EQ(status, 0);
             // The unary plus makes a temporary copy, because EXPECT_EQ binds its arguments by
             // reference and a packed field does not allow that.
             EXPECT_EQ(+e.code, 2);
             EXPECT_EQ(std::string(e.word, 7), "SCHACHT");
             EXPECT_EQ(table, 0) << "no area index";
         }},
        {"BEZEICH",
         [&](void* r) {
             using Fn = void (*)(const int16_t*, const int16_t*, const int16_t*, char*, int32_t, int16_t*);
             const int16_t text = 9531, code = 1;
             char description[40];
             std::memset(description, '?', sizeof description);
             int16_t length = -9;
             reinterpret_cast<Fn>(r)(&zero, &text, &code, description, sizeof description, &length);
             // The length counts the characters written, not the 40 of the buffer: Ei,B:H=2:3 has
             // ten.
             EXPECT_EQ(length, 10);
             EXPECT_EQ(std::string(description, 10), "Ei,B:H=2:3");
         }},
        {"IS_INI",
         [&](void* r) {
             using Fn = int16_t (*)(const int16_t*, IS*);
             IS record;
             // Filled with a nonzero pattern so that the zero fields checked below must have been
             // written by the routine.
             std::memset(&record, 0x55, sizeof record);
             EXPECT_EQ(reinterpret_cast<Fn>(r)(&zero, &record), 0);
             EXPECT_EQ(record.AKNOT[0], '\0');
             EXPECT_EQ(std::string(record.ISVER, 4), "V007");
             EXPECT_EQ(+record.FLAG, 0);
         }},
        {"ZKHOCH",
         [&](void* r) {
             using Fn = int16_t (*)(const int16_t*, char*, int32_t, char*, int32_t);
             char text[10] = {'A', 'B', 'C', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
             char quoted[12];
             EXPECT_EQ(reinterpret_cast<Fn>(r)(&zero, text, sizeof text, quoted, sizeof quoted), 0);
             // The trailing blanks are dropped before quoting: ABC with its quotes takes 5
             // characters, and 7 blanks fill the 12.
             EXPECT_EQ(std::string(quoted, sizeof quoted), "\"ABC\"       ");
         }},
        {"CINDEX",
         [&](void* r) {
             using Fn = int32_t (*)(const int16_t*, const char*, int32_t, const int32_t*, const char*, int32_t);
             const int32_t n = 5;
             // Positions count from 1: the dots stand at 2 and 4, and the last one is the answer.
             EXPECT_EQ(reinterpret_cast<Fn>(r)(&zero, "A.B.C", 5, &n, ".", 1), 4);
         }},
        {"BINDEX",
         [&](void* r) {
             using Fn = int32_t (*)(const char*, int32_t, const int32_t*, const char*, int32_t, const int32_t*);
             const int32_t n = 8, m = 2;
             // AB begins at 1, 4 and 7; again the last position is returned.
             EXPECT_EQ(reinterpret_cast<Fn>(r)("AB.AB.AB", 8, &n, "AB", 2, &m), 7);
         }},
        {"BEZPACK",
         [&](void* r) {
             using Fn = void (*)(const int16_t*, char*, int32_t, int16_t*);
             char text[40];
             std::memset(text, ' ', sizeof text);
             std::memcpy(text, "A  B   C", 8);
             int16_t length = -9;
             reinterpret_cast<Fn>(r)(&zero, text, sizeof text, &length);
             // Each run of blanks shrinks to one, and the length includes one blank behind the
             // last word: A, B and C with a blank after each make 6.
             EXPECT_EQ(length, 6);
             EXPECT_EQ(std::string(text, 6), "A B C ");
         }},
        {"KAN_BLKI",
         [&](void* r) {
             using Fn = void (*)(const int16_t*);
             const int16_t set = BLKDAUF(int16_t{0}, "", 0);
             ASSERT_GT(set, 0);
             reinterpret_cast<Fn>(r)(&set);
             // The set may be closed before the check, since the protocol already holds the
             // printed number.
             BLKDZU(int16_t{2}, set);
             EXPECT_EQ(value_after(protocol(), "...Dateinummer            :"), set) << protocol();
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        void* routine = plat::lib_routine(lib, row.name);
        ASSERT_NE(routine, nullptr);
        row.check(routine);
    }
}

// The block system's state of a set, one labelled line per value.
TEST_F(KanalExports, BlockStateOfASetInTheProtocol) {
    const int16_t set = BLKDAUF(int16_t{0}, "", 0);
    ASSERT_GT(set, 0);
    ASSERT_GT(BLKNEU(set, int16_t{1}, int16_t{0}), 0);
    ASSERT_GT(BLKNEU(set, int16_t{2}, int16_t{0}), 0);
    KAN_BLKI(set);
    const std::string p = protocol();
    // Pairs each label with the BLKINFO code that must give the same value, in the order of
    // printing. Some labels are split after the hex escape because the c that follows is itself a
    // hex digit and would be read as part of it.
    const struct {
        const char* label;
        int16_t code;
    } lines[] = {
        {"...Anzahl Memorybl\x94"
         "cke    :",
         0},
        {"...max Bl\x94"
         "cke             :",
         1},
        {"...aktuell belegte Bl\x94"
         "cke :",
         2},
        {"...max Anzahl Dateien     :", 3},
        {"...aktuelle Anzahl Dateien:", 4},
        {"...Blockl\x84"
         "nge             :",
         10},
        {"...Dateistatus            :", 100},
        {"...Anzahl Bl\x94"
         "cke in Datei :",
         101},
        {"...Zeiger auf Dateiname   :", 103},
    };
    EXPECT_EQ(value_after(p, "...Dateinummer            :"), set) << p;
    size_t at = p.find("...Dateinummer");
    for (const auto& l : lines) {
        // Each search starts at the label found before, so a line printed too early is not found
        // and ends the test.
        const size_t next = p.find(l.label, at);
        ASSERT_NE(next, std::string::npos) << l.label << "\n" << p;
        EXPECT_GT(next, at) << l.label << ": in the given order";
        at = next;
        // BLKINFO is asked while the set is still open and unchanged since the print; closing it
        // has to stay last.
        EXPECT_EQ(value_after(p, l.label), BLKINFO(l.code, set)) << l.label;
    }
    // Anchors one value to a known number, as the loop only shows that print and BLKINFO agree.
    EXPECT_EQ(value_after(p, lines[7].label), 2) << "two blocks in the set";
    BLKDZU(int16_t{2}, set);
}

}  // namespace
