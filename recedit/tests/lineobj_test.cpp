// The general line object: key recording and playback, the colour classes
// of a control-file line, automatic indenting through the editor's insert.
#include "fixture.h"
#include "recedit/lineobj.h"
#include "screen/textout.h"
#include "velk/texts.h"

namespace recedit_test {
namespace {

// Drives one line object by numbered messages: each test creates it for STEUER.DAT, sends keys or
// display lines through POZ_CALL, and checks the answers, the object's record and the bytes
// written back. Text the object wants to insert goes to a recorder that takes the place of the
// editor and lands in a shared list, emptied before each test. The recorder must be set before a
// test runs and is taken out before the store is torn down.
std::vector<std::string> g_inserted;
int16_t record_insert(const int16_t&, const char* text, int32_t, const int16_t& length) {
    g_inserted.emplace_back(text, static_cast<size_t>(length));
    return length;
}

class LineObjectTest : public StoreTest {
  protected:
    void SetUp() override {
        StoreTest::SetUp();
        screen::registry_reset();
        g_inserted.clear();
        recedit::set_indent_inserter(record_insert);
        const std::string name = "STEUER.DAT";
        obj_ = CEO_ALLG(int16_t{0}, name.data(), static_cast<int32_t>(name.size()));
        ASSERT_GT(obj_, 0);
    }
    void TearDown() override {
        recedit::set_indent_inserter(nullptr);
        screen::registry_reset();
        StoreTest::TearDown();
    }
    int32_t after_key(int16_t& event) { return POZ_CALL(int16_t{621}, obj_, &line_, &event); }
    int32_t before_key(int16_t& event) { return POZ_CALL(int16_t{620}, obj_, &line_, &event); }
    RecLineObject& rec() {
        velk::addr32_t a = 0;
        POZ_ZEIG(obj_, a);
        return *velk::from_addr<RecLineObject>(a);
    }
    // Attributes of one line as digits (13 as "D").
    std::string colours(const std::string& text, int32_t& answer) {
        // Filled with 0x55 so that a cell the object leaves alone shows as '?'; the four extra
        // bytes make the buffer longer than the text.
        std::vector<int8_t> attr(text.size() + 4, 0x55);
        RecDisplayRecord d{};
        d.line.line = 1;
        d.line.capacity = 1024;
        d.line.length = static_cast<int16_t>(text.size());
        d.line.text = velk::to_addr(text.data());
        d.length = d.line.length;
        d.attribute_capacity = static_cast<int16_t>(attr.size());
        d.attributes = velk::to_addr(attr.data());
        answer = POZ_CALL(int16_t{630}, obj_, &d, nullptr);
        std::string out;
        for (size_t i = 0; i < text.size(); ++i)
            out += attr[i] == 13 ? 'D' : attr[i] == 0x55 ? '?' : char('0' + attr[i]);
        return out;
    }

    int16_t obj_ = 0;
    RecLineRecord line_{};
};

TEST_F(LineObjectTest, RecordingStopsAtHundredKeysAndReplaysThem) {
    EXPECT_EQ(POZ_CALL(int16_t{5}, obj_, nullptr, nullptr), 286);
    EXPECT_STREQ(rec().name, "STEUER.DAT");
    int16_t ev = 278;
    after_key(ev);
    // 150 keys go in but only 1000 to 1099 are kept: a full record ends the recording by itself,
    // so 279 below starts playback without a second 278.
    for (int16_t i = 0; i < 150; ++i) {
        ev = static_cast<int16_t>(1000 + i);
        after_key(ev);
    }
    EXPECT_EQ(rec().keys, 100);
    EXPECT_EQ(rec().recording, 0);
    ev = 279;
    after_key(ev);
    std::vector<int16_t> played;
    // The bound of 200 keeps a playback that never ends from hanging the test.
    for (int i = 0; i < 200; ++i) {
        int16_t e = 0;
        if (before_key(e) != 16) break;
        played.push_back(e);
    }
    ASSERT_EQ(played.size(), 100u);
    for (int16_t i = 0; i < 100; ++i) EXPECT_EQ(played[static_cast<size_t>(i)], 1000 + i);
    // F7 again: a new recording starts empty.
    ev = 278;
    after_key(ev);
    ev = 65;
    after_key(ev);
    // The 278 that ends the recording is not stored itself, so only the 65 counts.
    ev = 278;
    after_key(ev);
    EXPECT_EQ(rec().keys, 1);
}

TEST_F(LineObjectTest, ColourClassesOfALine) {
    struct Case {
        const char* text;
        const char* attributes;
    } cases[] = {
        {"*comment x", "3333333333"},   {"  * note", "00333333"},
        {"KEY a*b", "55500D0"},         {"CMD 'x y', 12.5 | rest", "55509999970999903333333"},
        {"A X12=3 (4)", "50000790797"}, {"SET \"a|b\"|c", "55509999933"},
    };
    // In CMD 'x y', 12.5 | rest the first word gets 5, the quoted text and the number 9, the comma
    // 7, and everything from the bar on 3. A bar inside quotes stays 9, and the digits of X12 get
    // 0 because they belong to a word. The expected string is cut to the text's length, as one of
    // them is a character longer.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        int32_t answer = 0;
        EXPECT_EQ(colours(c.text, answer), std::string(c.attributes).substr(0, std::strlen(c.text)));
        EXPECT_EQ(answer, 2);
    }
    // Colour display off: the buffer stays as it was and the answer is 0.
    int16_t ev = 5700;
    EXPECT_EQ(after_key(ev), 1);
    EXPECT_EQ(ev, 0);
    int32_t answer = -1;
    EXPECT_EQ(colours("KEY a", answer), "?????");
    EXPECT_EQ(answer, 0);
}

TEST_F(LineObjectTest, IndentsAfterEnterInInsertMode) {
    const int16_t h = load_text("    first\r\nsecond");
    int16_t words[3] = {7000, h, 0};
    POZ_CALL(int16_t{603}, obj_, words, nullptr);
    int16_t zero = 0;
    int8_t on = 1;
    POZ_CALL(int16_t{602}, obj_, &zero, &on);
    int16_t ev = 5701;
    after_key(ev);
    EXPECT_EQ(ev, 0);
    ev = 13;
    after_key(ev);
    line_.line = 2;
    ev = 0;
    EXPECT_EQ(before_key(ev), 0);
    EXPECT_EQ(g_inserted, std::vector<std::string>{"    "});
    // Only once per Enter, and never on line 1.
    before_key(ev);
    ev = 13;
    after_key(ev);
    line_.line = 1;
    before_key(ev);
    EXPECT_EQ(g_inserted.size(), 1u);
    // A version word other than 7000 beeps.
    const int32_t beeps = screen::beep_count();
    words[0] = 6999;
    POZ_CALL(int16_t{603}, obj_, words, nullptr);
    EXPECT_EQ(screen::beep_count(), beeps + 1);
}

TEST_F(LineObjectTest, OptionEntriesOfTheMenu) {
    char entry[62];
    const int16_t size = 62;
    // The last literal is split after its hex escape, which would otherwise take the following c
    // as another digit.
    const char* labels[] = {"&Farbdarstellung", "",
                            "Aut&omatisches Einr\x81"
                            "cken"};
    const int16_t codes[] = {5700, 0, 5701};
    for (int16_t i = 0; i < 3; ++i) {
        ASSERT_EQ(PTX_LESB(int16_t{651}, static_cast<int16_t>(i * 62), entry, size), 62);
        std::string label(entry, 52);
        while (!label.empty() && label.back() == ' ') label.pop_back();
        EXPECT_EQ(label, labels[i]);
        // The code sits in the last two bytes, low byte first: 5700 is 0x44, 0x16. The casts keep
        // a byte above 127 from turning negative.
        EXPECT_EQ(static_cast<uint8_t>(entry[60]) | (static_cast<uint8_t>(entry[61]) << 8), codes[i]);
    }
}

}  // namespace
}  // namespace recedit_test
