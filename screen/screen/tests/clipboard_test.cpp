// Clipboard routines: formats, text round trip, bounds, errors.
#include "screen/clipboard.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/clipboard.h"
#include "platform/msgbox.h"

namespace {

// Drives the CLP_ routines against the platform clipboard and checks their return codes, the bytes
// they copy and the boxes they show. Each test opens with CLP_INI, mode 1 to write and 0 to read,
// works through CLP_SETD or CLP_GETD and closes with CLP_END. The clipboard and the recorded boxes
// are shared state, so both are reset before each test.
class Clipboard : public ::testing::Test {
  protected:
    void SetUp() override {
        plat::clipboard_reset();
        plat::msgbox_reset();
    }
    void TearDown() override { plat::clipboard_reset(); }

    // The data is not const because CLP_SETD may write into the caller's buffer, as it does for
    // zero bytes inside a text.
    static int32_t put(int32_t format, char* data, int32_t size) { return CLP_SETD(format, velk::to_addr(data), size); }
};

// Makes an int16_t of a literal, the type CLP_INI is given its mode in.
int16_t m(int16_t v) { return v; }

TEST_F(Clipboard, FormatSetAndCounts) {
    ASSERT_EQ(CLP_INI(m(1)), 0);
    char a[] = "x", b[] = "y", c[] = "zz";
    put(1, a, 2), put(7, b, 2), put(13, c, 3);
    // One bit per format number: 1 << 1, 1 << 7 and 1 << 13 add up to 0x2082.
    EXPECT_EQ(CLP_FMTENUM(), 0x2082);
    EXPECT_EQ(CLP_FMTANZ(), 3);
    EXPECT_EQ(CLP_FMTAVAIL(13), 1);
    EXPECT_EQ(CLP_FMTAVAIL(2), 0);
    EXPECT_EQ(CLP_END(), 0);
    EXPECT_EQ(CLP_FMTENUM(), 0);  // only while open
    // Opening to write empties it.
    ASSERT_EQ(CLP_INI(m(1)), 0);
    EXPECT_EQ(CLP_FMTANZ(), 0);
    CLP_END();
}

TEST_F(Clipboard, ModesAndClosedClipboard) {
    // The bad mode is reported, yet the clipboard is open afterwards, so one CLP_END is still
    // owed; the second finds nothing to close.
    EXPECT_EQ(CLP_INI(m(2)), screen::kClpBadMode);
    EXPECT_TRUE(plat::clipboard_is_open());  // stays open
    EXPECT_EQ(CLP_END(), 0);
    EXPECT_EQ(CLP_END(), screen::kClpNotOpen);
    char buf[8] = {};
    EXPECT_EQ(CLP_GETD(7, velk::to_addr(buf), 8), screen::kClpNotOpen);
    EXPECT_EQ(CLP_FMTSIZE(7), screen::kClpNotOpen);
    EXPECT_EQ(CLP_INI(m(0)), 0);
    EXPECT_EQ(CLP_FMTSIZE(7), 0);  // open, but nothing there
    EXPECT_EQ(CLP_GETD(7, velk::to_addr(buf), 8), screen::kClpNoData);
    CLP_END();
}

// The literal is split after \x94 because the hex escape would otherwise take the following e as a
// further digit.
TEST_F(Clipboard, TextRoundTripInCodePage850) {
    // Umlauts, the paragraph sign and box characters of code page 850.
    std::string text =
        "Stra\x94"
        "e \x81\x84\x8e \xf5 \xc9\xcd\xbb";
    std::string copy = text;
    copy.push_back('\0');
    ASSERT_EQ(CLP_INI(m(1)), 0);
    ASSERT_EQ(put(7, copy.data(), static_cast<int32_t>(copy.size())), 0);
    CLP_END();

    ASSERT_EQ(CLP_INI(m(0)), 0);
    const int32_t size = CLP_FMTSIZE(7);
    ASSERT_EQ(size, static_cast<int32_t>(text.size() + 1));
    // Filled with '#' so that a byte CLP_GETD failed to write would show in the comparison.
    std::string back(static_cast<size_t>(size), '#');
    ASSERT_EQ(CLP_GETD(7, velk::to_addr(back.data()), size), 0);
    CLP_END();
    EXPECT_EQ(back, copy);
}

TEST_F(Clipboard, InnerZeroBytesBecomeBlanks) {
    char data[] = {'a', 'b', '\0', 'c', '\0'};
    ASSERT_EQ(CLP_INI(m(1)), 0);
    ASSERT_EQ(put(7, data, 5), 0);
    // Comparing 5 bytes takes in the final zero: only the one at index 2 became a blank.
    EXPECT_EQ(std::memcmp(data, "ab c", 5), 0);  // the caller's buffer too
    std::vector<uint8_t> held;
    ASSERT_TRUE(plat::clipboard_get(7, held));
    EXPECT_EQ(std::string(held.begin(), held.end()), std::string("ab c\0", 5));
    CLP_END();
}

TEST_F(Clipboard, CopiesAreBoundedByTheBuffers) {
    char data[] = "0123456789";
    ASSERT_EQ(CLP_INI(m(1)), 0);
    ASSERT_EQ(put(1, data, 11), 0);
    CLP_END();
    ASSERT_EQ(CLP_INI(m(0)), 0);
    // A buffer smaller than the data: only its size is written.
    char small[6];
    std::memset(small, '#', sizeof small);
    // With size 4 the bytes at index 4 and 5 must keep their '#'.
    ASSERT_EQ(CLP_GETD(1, velk::to_addr(small), 4), 0);
    EXPECT_EQ(std::string(small, 6), "0123##");
    // A size larger than the data: nothing beyond the data is read.
    char big[32];
    std::memset(big, '#', sizeof big);
    ASSERT_EQ(CLP_GETD(1, velk::to_addr(big), 32), 0);
    // Ten digits and the zero make 11 bytes, so index 11 is the first left untouched.
    EXPECT_EQ(std::string(big, 12), std::string("0123456789\0#", 12));
    EXPECT_EQ(CLP_GETD(1, velk::to_addr(big), -1), screen::kClpBadArgument);
    CLP_END();
}

TEST_F(Clipboard, TextFormatsConvertIntoEachOther) {
    char latin1[] = "\xe4x";  // a-umlaut in the window system's code page
    ASSERT_EQ(CLP_INI(m(1)), 0);
    ASSERT_EQ(put(1, latin1, 3), 0);
    // Only format 1 was put, but format 7 is offered too and read converted, 0xE4 becoming 0x84.
    EXPECT_EQ(CLP_FMTAVAIL(7), 1);
    char oem[3] = {};
    ASSERT_EQ(CLP_GETD(7, velk::to_addr(oem), 3), 0);
    EXPECT_EQ(std::string(oem, 3), std::string("\x84x\0", 3));
    CLP_END();
}

TEST_F(Clipboard, UnimplementedFormatsShowTheirMessage) {
    ASSERT_EQ(CLP_INI(m(0)), 0);
    char buf[4];
    EXPECT_EQ(CLP_GETD(8, velk::to_addr(buf), 4), screen::kClpNotImplemented);
    // The size query answers 0 rather than an error, but it shows a box as well, hence two below.
    EXPECT_EQ(CLP_FMTSIZE(2), 0);
    CLP_END();
    const auto& boxes = plat::recorded_boxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].caption, "CLP_TRANSFROM");
    EXPECT_EQ(boxes[0].text, "Funktion f\x81r diese Format noch nicht implementiert");
    EXPECT_EQ(boxes[1].caption, "CLP_SIZEOFFMT");
}

}  // namespace
