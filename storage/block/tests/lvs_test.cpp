// List store: byte coding, sections, typed records, damaged lists.
#include "block/lvs.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Checks the byte list that the LVS calls keep in a caller's buffer, by comparing raw bytes and
// the offsets the calls return. A record is a length byte that counts itself, a type byte and the
// data. Type 255 marks a section header with the section number as its data, and a 0 byte ends the
// list. The tests call init first, then add a section, and only then write records into it,
// because a write to a section that does not exist fails. Records ahead of the first header belong
// to section 0, which needs no header.
constexpr int16_t kZero = 0;

// Owns the buffer and the control block that describes it; list_ holds only the buffer's address,
// so buf_ must not be resized between init and the last list call.
class Lvs : public ::testing::Test {
  protected:
    // Can be called again within a test to start over with an empty list. A failing ASSERT here
    // leaves only init, not the test that called it.
    void init(int16_t capacity) {
        // The 0xEE fill keeps unused bytes from looking like an end mark, so a walk that runs past
        // the real one does not stop by luck.
        buf_.assign(static_cast<size_t>(capacity), 0xEE);
        ASSERT_EQ(LVS_INI(list_, velk::to_addr(buf_.data()), capacity), 0);
    }
    // Takes the used bytes only, with the end mark included: an empty list gives {0}.
    std::vector<uint8_t> content() const { return std::vector<uint8_t>(buf_.begin(), buf_.begin() + list_.used); }
    // Gives the offset of the new header, or the error code. Mode 9 appends at the end; modes 0 to
    // 2 place the section relative to `neighbour`. The call takes the number by reference and may
    // fill it in, so a local copy is passed and the number it ends with is dropped.
    int16_t add_section(int16_t number, int16_t mode = 9, int16_t neighbour = 0) {
        int16_t s = number;
        return LVS_ANEU(list_, mode, neighbour, s);
    }
    // Mode 2 stores a record and gives the number of data bytes kept, which can be less than
    // data.size() because trailing zeros are cut. `data` is taken by value so that its bytes live
    // in writable memory for the whole call.
    int16_t write(int16_t section, int16_t type, std::vector<uint8_t> data, int16_t mode = 2) {
        return LVS_ALLG(mode, list_, section, type, velk::to_addr(data.data()), static_cast<int16_t>(data.size()));
    }

    std::vector<uint8_t> buf_;
    LvsControl list_{};
};

TEST_F(Lvs, EmptyListAndFirstSection) {
    init(64);
    EXPECT_EQ(buf_[0], 0);
    EXPECT_EQ(list_.used, 1);
    int16_t s = 0;
    // Mode 9 looks for the end of the list, which is offset 0 as long as the end mark is the only
    // byte.
    EXPECT_EQ(LVS_ASUCH(int16_t{9}, list_, s), 0);

    // Number 0 asks the call to choose a free number and hand it back in `fresh`; passing the 1
    // explicitly further down must then collide.
    int16_t fresh = 0;
    EXPECT_EQ(LVS_ANEU(list_, int16_t{9}, kZero, fresh), 0);
    EXPECT_EQ(fresh, 1);
    EXPECT_EQ(content(), (std::vector<uint8_t>{3, 255, 1, 0}));
    EXPECT_EQ(LVS_ENDE(list_), 4);
    fresh = 1;
    EXPECT_EQ(LVS_ANEU(list_, int16_t{9}, kZero, fresh), block::kLvsExists);
}

TEST_F(Lvs, RecordsReadBackPaddedWithZeros) {
    init(64);
    ASSERT_EQ(add_section(1), 0);
    EXPECT_EQ(write(1, 7, {1, 2, 3, 4, 5}), 5);
    // The 0xAA fill proves that the five bytes behind the record are really set to zero; the
    // result still counts only the 5 stored bytes.
    std::vector<uint8_t> out(10, 0xAA);
    EXPECT_EQ(LVS_ALLG(int16_t{1}, list_, int16_t{1}, int16_t{7}, velk::to_addr(out.data()), int16_t{10}), 5);
    EXPECT_EQ(out, (std::vector<uint8_t>{1, 2, 3, 4, 5, 0, 0, 0, 0, 0}));
    // Cut to the maximum.
    EXPECT_EQ(LVS_ALLG(int16_t{1}, list_, int16_t{1}, int16_t{7}, velk::to_addr(out.data()), int16_t{3}), 3);
    // Missing: 0, or -1 with bit 8.
    EXPECT_EQ(LVS_ALLG(int16_t{1}, list_, int16_t{1}, int16_t{8}, velk::to_addr(out.data()), int16_t{3}), 0);
    EXPECT_EQ(LVS_ALLG(int16_t{0x101}, list_, int16_t{1}, int16_t{8}, velk::to_addr(out.data()), int16_t{3}), -1);
}

TEST_F(Lvs, TrailingZerosAndReplacement) {
    init(64);
    ASSERT_EQ(add_section(1), 0);
    EXPECT_EQ(write(1, 7, {9, 8, 0, 0}), 2);
    // The length byte is 4: itself, the type and the two bytes left after the zeros are cut.
    EXPECT_EQ(content(), (std::vector<uint8_t>{3, 255, 1, 4, 7, 9, 8, 0}));
    EXPECT_EQ(write(1, 7, {9, 8, 0, 0}, 0x202), 4);  // explicit length keeps them
    EXPECT_EQ(content(), (std::vector<uint8_t>{3, 255, 1, 6, 7, 9, 8, 0, 0, 0}));
    EXPECT_EQ(write(1, 7, {0, 0}, 0x102), 1);  // at least one byte with bit 8
    EXPECT_EQ(write(1, 7, {0, 0}), 0);         // nothing written: the record is gone
    EXPECT_EQ(content(), (std::vector<uint8_t>{3, 255, 1, 0}));
    EXPECT_EQ(write(5, 7, {1}), block::kLvsNoSection);
}

TEST_F(Lvs, FullBufferChangesNothing) {
    init(10);
    ASSERT_EQ(add_section(1), 0);  // 4 bytes used, 6 free
    // The end mark is already among the 4 used bytes, so a record costs its data plus 2: five
    // bytes need 7 of the 6 free, four need exactly 6.
    const std::vector<uint8_t> before = content();
    EXPECT_EQ(write(1, 7, {1, 2, 3, 4, 5}), block::kLvsFull);  // needs 7
    EXPECT_EQ(content(), before);
    EXPECT_EQ(list_.used, 4);
    EXPECT_EQ(write(1, 7, {1, 2, 3, 4}), 4);  // needs 6: fits exactly
    EXPECT_EQ(list_.used, 10);
}

// A replacement has to check the space before it removes the old record. With 12 bytes, dropping
// the old 4-byte record leaves 4 used, and a new one of 7 + 2 = 9 would make 13. Removing first
// and inserting afterwards would lose the old value on failure.
TEST_F(Lvs, ANewValueThatDoesNotFitKeepsTheOldOne) {
    struct Case {
        const char* what;
        int16_t (*put)(LvsControl&);  // a 7-byte value for type 7 of section 1 (WINK: 8 bytes)
    };
    const Case cases[] = {
        {"ALLG",
         [](LvsControl& l) {
             uint8_t d[7] = {1, 2, 3, 4, 5, 6, 7};
             return LVS_ALLG(int16_t{2}, l, int16_t{1}, int16_t{7}, velk::to_addr(d), int16_t{7});
         }},
        {"TEXT",
         [](LvsControl& l) {
             // The trailing blanks are not stored, so this too is a value of 7 bytes.
             char t[10] = {'A', 'B', 'C', 'D', 'E', 'F', 'G', ' ', ' ', ' '};
             return LVS_TEXT(int16_t{2}, l, int16_t{1}, int16_t{7}, t, 10);
         }},
        {"PKTS",
         [](LvsControl& l) {
             char n[20] = "1234567";
             return LVS_PKTS(l, int16_t{1}, int16_t{7}, n, 20, kZero);
         }},
        {"WINK",
         [](LvsControl& l) {
             float a = 0.5f, b = 2.0f;
             return LVS_WINK(int16_t{2}, l, int16_t{1}, int16_t{7}, a, b);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        init(12);
        ASSERT_EQ(add_section(1), 0);
        ASSERT_EQ(write(1, 7, {1, 2}), 2);  // 8 bytes used: the new record would need 9
        const std::vector<uint8_t> before = content();
        EXPECT_EQ(c.put(list_), block::kLvsFull);
        EXPECT_EQ(content(), before);
    }
}

// The flag is cleared before each step because the calls only have to set it; otherwise one left
// over from an earlier step would hide a call that forgets it.
TEST_F(Lvs, InsertsAndDeletesMarkTheListChanged) {
    init(64);
    list_.flags = 0;
    ASSERT_EQ(add_section(1), 0);
    EXPECT_EQ(list_.flags & block::kLvsChanged, 1);
    list_.flags = 0;
    uint8_t data[2] = {4, 2};
    // The insert takes an offset, here 3, right behind the header, and gives the whole record
    // length: 2 data bytes + 2 = 4. The delete gives the same 4, and a second delete at 3 then
    // meets the end mark.
    EXPECT_EQ(C_LVS_SSHR(list_, 3, 9, velk::to_addr(data), 2), 4);
    EXPECT_EQ(list_.flags & block::kLvsChanged, 1);
    list_.flags = 0;
    EXPECT_EQ(C_LVS_SLOE(list_, 3), 4);
    EXPECT_EQ(list_.flags & block::kLvsChanged, 1);
    EXPECT_EQ(C_LVS_SLOE(list_, 3), block::kLvsAtEnd);
    EXPECT_EQ(C_LVS_SLOE(list_, -2), -2);
}

TEST_F(Lvs, DeletingAtAnOffsetThatStartsNoRecord) {
    init(255);
    ASSERT_EQ(add_section(1), 0);
    // The list is 3 255 1 | 7 7 5 7 1 1 1 | 0. Read from offset 5, the data look like a record of
    // length 5 and type 7 that ends exactly at the end mark at 10. The bytes at an offset
    // therefore cannot tell whether a record starts there; only a walk from the front can.
    ASSERT_EQ(write(1, 7, {5, 7, 1, 1, 1}), 5);  // data that read like a record
    const std::vector<uint8_t> before = content();
    ASSERT_EQ(before.size(), 11u);
    // Inside the section header, inside the record's data, behind the end mark.
    for (int16_t offset : {1, 5, 11, 40}) {
        SCOPED_TRACE(offset);
        EXPECT_EQ(C_LVS_SLOE(list_, offset), block::kLvsAtEnd);
        EXPECT_EQ(content(), before);
    }
    EXPECT_EQ(C_LVS_SLOE(list_, 3), 7);
}

TEST_F(Lvs, SectionsKeepTheirOrder) {
    init(128);
    ASSERT_EQ(add_section(1), 0);
    ASSERT_EQ(add_section(2), 3);
    ASSERT_EQ(add_section(4), 6);
    EXPECT_EQ(LVS_AFREI(list_), 3);
    ASSERT_EQ(write(0, 5, {0x50}), 1);  // before the first header
    ASSERT_EQ(write(2, 6, {0x60}), 1);
    // 3 1 5 50 | 3 255 1 | 3 255 2 | 3 6 60 | 3 255 4 | 0
    int16_t s = 2;
    EXPECT_EQ(LVS_ASUCH(kZero, list_, s), 6);
    EXPECT_EQ(LVS_ASUCH(int16_t{1}, list_, s), 12);
    EXPECT_EQ(LVS_ASUCH(int16_t{2}, list_, s), 12);
    EXPECT_EQ(s, 4);
    s = 4;
    EXPECT_EQ(LVS_ASUCH(int16_t{2}, list_, s), block::kLvsNoSection);
    s = 3;
    EXPECT_EQ(LVS_ASUCH(kZero, list_, s), block::kLvsNoSection);
    EXPECT_EQ(LVS_ASUCH(int16_t{7}, list_, s), block::kLvsBadMode);

    // Placement modes: before section 2, after section 2, before what follows 1.
    EXPECT_EQ(add_section(10, 0, 2), 6);
    EXPECT_EQ(add_section(11, 1, 2), 15);
    EXPECT_EQ(add_section(12, 2, 1), 6);
    EXPECT_EQ(add_section(13, 2, kZero), block::kLvsBadMode);
    std::vector<int> order;
    // Starting from section 0, mode 2 steps to the following section and writes its number into n,
    // which is the start of the next search; the negative result behind the last section ends the
    // loop.
    for (int16_t n = 0, at = 0; (at = LVS_ASUCH(int16_t{2}, list_, n)) >= 0;) order.push_back(n);
    EXPECT_EQ(order, (std::vector<int>{1, 12, 10, 2, 11, 4}));

    EXPECT_EQ(LVS_ALOE(list_, int16_t{2}), 0);  // with its record of type 6
    EXPECT_EQ(C_LVS_SSUCH(list_, 2, 6), -1);
    EXPECT_EQ(C_LVS_SSUCH(list_, 0, 5), 0);
    EXPECT_EQ(LVS_ENDE(list_), list_.used);
}

TEST_F(Lvs, TextsPointNumbersAndAngles) {
    init(128);
    ASSERT_EQ(add_section(1), 0);
    char text[8] = {'A', 'B', ' ', 'C', ' ', ' ', ' ', ' '};
    // Only trailing blanks are cut; the one inside "AB C" stays, which gives 4. Reading fills up
    // with blanks, but a missing record gives zero bytes instead.
    EXPECT_EQ(LVS_TEXT(int16_t{2}, list_, int16_t{1}, int16_t{3}, text, 8), 4);
    char back[6];
    std::memset(back, 'x', sizeof back);
    EXPECT_EQ(LVS_TEXT(int16_t{1}, list_, int16_t{1}, int16_t{3}, back, 6), 4);
    EXPECT_EQ(std::string(back, 6), "AB C  ");
    EXPECT_EQ(LVS_TEXT(int16_t{1}, list_, int16_t{1}, int16_t{4}, back, 6), 0);
    EXPECT_EQ(std::string(back, 6), std::string(6, '\0'));

    char pn[20] = "4711";
    // The call writes a message to stderr. Each capture must be fetched before the next one
    // starts, since gtest allows only one at a time.
    testing::internal::CaptureStderr();
    // Unlike LVS_TEXT, this result is the whole record length: 4 characters + 2 = 6. LVS_WINK
    // counts the same way, two floats of 4 bytes + 2 = 10.
    EXPECT_EQ(LVS_PKTS(list_, int16_t{1}, int16_t{20}, pn, 20, kZero), 6);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("LVS_PKTS:Abschnitt suchen"), std::string::npos);
    char pn_back[20];
    std::memset(pn_back, 'x', sizeof pn_back);
    EXPECT_EQ(LVS_PKTL(list_, int16_t{1}, int16_t{20}, pn_back, 20), 6);
    EXPECT_EQ(std::memcmp(pn_back, pn, 20), 0);

    float a = 0.5f, b = -2.0f;
    testing::internal::CaptureStderr();
    EXPECT_EQ(LVS_WINK(int16_t{2}, list_, int16_t{1}, int16_t{30}, a, b), 10);
    testing::internal::GetCapturedStderr();
    float ra = 0, rb = 0;
    EXPECT_EQ(LVS_WINK(int16_t{1}, list_, int16_t{1}, int16_t{30}, ra, rb), 10);
    EXPECT_EQ(ra, 0.5f);
    EXPECT_EQ(rb, -2.0f);
    // The pair 1 and 0 is what a read gives when there is no record, so writing it stores nothing
    // and removes the old record of type 30.
    a = 1.0f;
    b = 0.0f;
    testing::internal::CaptureStderr();
    EXPECT_EQ(LVS_WINK(int16_t{2}, list_, int16_t{1}, int16_t{30}, a, b), 0);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(C_LVS_SSUCH(list_, 1, 30), -1);
    EXPECT_EQ(LVS_WINK(int16_t{1}, list_, int16_t{1}, int16_t{30}, ra, rb), 0);
    EXPECT_EQ(ra, 1.0f);
    EXPECT_EQ(rb, 0.0f);
}

// In each case the header of section 1 is sound and the fault begins at offset 3. The list has to
// count as ending there, so the record of type 7 is not found, while section 1 still is and the
// next free number is 2.
TEST_F(Lvs, DamagedListsStayInsideTheBuffer) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        int16_t end;
    } cases[] = {
        {"length past the buffer", {3, 255, 1, 200, 7, 1}, 3},
        {"length 1", {3, 255, 1, 1, 7, 0}, 3},
        {"type 0", {3, 255, 1, 4, 0, 1, 0}, 3},
        {"no end mark", {3, 255, 1, 3, 7, 1}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The copy is exactly as long as the case's bytes, with no spare room behind it, so a walk
        // that trusts the faulty length leaves the vector's elements.
        std::vector<uint8_t> mem = c.bytes;
        LvsControl l{velk::to_addr(mem.data()), static_cast<int16_t>(mem.size()), static_cast<int16_t>(mem.size()), 0};
        EXPECT_EQ(C_LVS_SSUCH(l, 1, 7), -1);
        int16_t s = 0;
        EXPECT_EQ(LVS_ASUCH(int16_t{9}, l, s), c.end);
        EXPECT_EQ(LVS_AFREI(l), 2);
        testing::internal::CaptureStderr();
        LVS_DUMP(l);
        testing::internal::GetCapturedStderr();
    }
}

TEST_F(Lvs, DumpShowsRecordsAndSections) {
    init(32);
    ASSERT_EQ(add_section(1), 0);
    ASSERT_EQ(write(1, 0x2A, {0x34, 0x12}), 2);
    testing::internal::CaptureStderr();
    LVS_DUMP(list_);
    const std::string out = testing::internal::GetCapturedStderr();
    EXPECT_NE(out.find("----------------LSV_DUMP-----------------"), std::string::npos) << out;
    char address[16];
    std::snprintf(address, sizeof address, "%10X", static_cast<unsigned>(list_.buffer));
    EXPECT_NE(out.find(std::string(" Pufferzeiger ") + address + "\n"), std::string::npos) << out;
    EXPECT_NE(out.find(" Abschnitt"), std::string::npos) << out;
    // Offset 3, length 4, type 2A, then the data as a 16-bit word: the bytes 34 12 are shown low
    // byte first as 1234.
    EXPECT_NE(out.find("     3   4 2A 1234"), std::string::npos) << out;
    EXPECT_NE(out.find("     7 Ende"), std::string::npos) << out;
    EXPECT_NE(out.find("--------------LSV_DUMP-Ende--------------"), std::string::npos) << out;
}

}  // namespace
