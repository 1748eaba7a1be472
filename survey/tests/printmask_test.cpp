// The print protocol mask driven by keys and clicks on the test screen.
#include "survey/printmask.h"

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../../core/dialogs/tests/dialog_fixture.h"

namespace {

using dialog_test::DialogTest;
using dialog_test::Seen;
using dialog_test::steps;

// What the object saw: its messages in order, and the note as it stood when the output was asked
// for.
struct PrintObject {
    std::vector<std::pair<int16_t, int16_t>> messages;  // message, b
    char note[100];
    std::string note_at_output;
};
// print_object is a plain function with no state of its own, so it finds the current test's object
// here.
PrintObject* g_object = nullptr;

int32_t print_object(const int16_t& message, void*, void* a, void* b) {
    if (message == screen::kPozMsgSize) return sizeof(screen::PozHeader);
    // Other messages leave before b is read and are not recorded, so the expected lists hold these
    // three alone.
    if (message != 1002 && message != 1003 && message != 1004) return 0;
    const int16_t bb = *static_cast<int16_t*>(b);
    g_object->messages.emplace_back(message, bb);
    // Hands out the address of the note itself, so what is typed in the mask lands in this buffer.
    if (message == 1004) *static_cast<velk::addr32_t*>(a) = velk::to_addr(g_object->note);
    // With b = 1 this is the output, and 42 is the value DRU_MASK must pass back. The preview
    // comes with b = 2 and gets 0.
    if (message == 1002 && bb == 1) {
        g_object->note_at_output = velk::field_string(g_object->note, 100);
        return 42;
    }
    return 0;
}

class PrintMask : public DialogTest {
  protected:
    void SetUp() override {
        DialogTest::SetUp();
        object_ = PrintObject{};
        std::memset(object_.note, ' ', sizeof object_.note);
        // Set before the object is made and cleared in TearDown after it is deleted, because
        // print_object writes through it.
        g_object = &object_;
        handle_ =
            POZ_NEU(int16_t{0}, print_object, int16_t{0}, int16_t{0}, static_cast<int16_t>(sizeof(screen::PozHeader)));
        ASSERT_GT(handle_, 0);
    }
    void TearDown() override {
        POZ_LOE(handle_);
        g_object = nullptr;
        DialogTest::TearDown();
    }
    PrintObject object_;
    int16_t handle_ = 0;
};

// The row of the seen mask that shows `label`.
int row_of(const Seen& s, const std::string& label) {
    for (int r = 0; r < s.height; ++r)
        if (s.row(r).find(label) != std::string::npos) return r;
    return -1;
}

void click(const Seen& s, const std::string& label) { DialogTest::click_label(s, row_of(s, label), label); }

// The steps are queued first because DRU_MASK runs them before it returns. The two typed keys send
// no message of their own.
TEST_F(PrintMask, PreviewLayoutThenOkSendsTheirMessagesInOrder) {
    steps().push_back([](const Seen& s) { click(s, "Ergebnisvorschau"); });
    steps().push_back([](const Seen& s) { click(s, "Drucklayout"); });
    steps().push_back([](const Seen&) { DialogTest::post_key(plat::Key::kNone, 'A'); });
    steps().push_back([](const Seen&) { DialogTest::post_key(plat::Key::kNone, 'B'); });
    steps().push_back([](const Seen& s) { click(s, "OK"); });
    EXPECT_EQ(DRU_MASK(int16_t{0}, handle_), 42);
    const std::vector<std::pair<int16_t, int16_t>> expected = {{1004, 0}, {1002, 2}, {1003, 2}, {1002, 1}};
    EXPECT_EQ(object_.messages, expected);
    EXPECT_EQ(object_.note_at_output, "AB");  // the typed note reached the object before the output
}

// The note is asked for before any key is handled, so 1004 is recorded even when the mask ends
// with -1.
TEST_F(PrintMask, EscapeSendsNothingButTheNoteRequest) {
    steps().push_back([](const Seen& s) {
        EXPECT_GE(row_of(s, "Drucknotiz"), 0);
        DialogTest::post_key(plat::Key::kEscape);
    });
    EXPECT_EQ(DRU_MASK(int16_t{0}, handle_), -1);
    const std::vector<std::pair<int16_t, int16_t>> expected = {{1004, 0}};
    EXPECT_EQ(object_.messages, expected);
}

// "OK" and "Abbruch" come once, with the mask's mode: nothing is written
// outside the window, and a click on the title is no OK.
TEST_F(PrintMask, OneOkAndTheTitleIsNoButton) {
    int oks = 0;
    steps().push_back([&](const Seen& s) {
        // Runs from one row above the window to one below, so a button written outside it is
        // counted; at + 1 finds a second one in the same row.
        for (int r = -1; r <= s.height; ++r)
            for (size_t at = s.row(r).find(" OK "); at != std::string::npos; at = s.row(r).find(" OK ", at + 1)) ++oks;
        click(s, "Drucken");
    });
    // Had the title click counted as OK, the result would be 42 and 1002 would be recorded.
    steps().push_back([](const Seen&) { DialogTest::post_key(plat::Key::kEscape); });
    EXPECT_EQ(DRU_MASK(int16_t{0}, handle_), -1);
    EXPECT_EQ(oks, 1);
    const std::vector<std::pair<int16_t, int16_t>> expected = {{1004, 0}};
    EXPECT_EQ(object_.messages, expected);
    // Pending protocol output has to be in the file before it is read back.
    rt::flush(rt::kProtocolUnit);
    std::ifstream in(dir_ + "/protocol.txt", std::ios::binary);
    std::stringstream p;
    p << in.rdbuf();
    EXPECT_EQ(p.str().find("Text ausserhalb Fenster"), std::string::npos) << p.str();
}

}  // namespace
