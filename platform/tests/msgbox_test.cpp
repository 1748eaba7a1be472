// Headless message boxes: recorded, written to standard error in UTF-8,
// answered from the queue or with the first button.
#include "platform/msgbox.h"

#include <gtest/gtest.h>

namespace {

using namespace plat;

// Checks message boxes that no user sees: message_box returns an answer at once, taken from a
// queue filled beforehand or else the first button, and keeps a record of the call. Queue and
// records are global to the platform layer, so the fixture resets them before and after each test.
// The last test also captures standard error to compare the printed text with the recorded one.
class PlatMsgBox : public ::testing::Test {
  protected:
    void SetUp() override { msgbox_reset(); }
    void TearDown() override { msgbox_reset(); }
};

TEST_F(PlatMsgBox, WithoutAQueuedAnswerTheFirstButtonIsChosen) {
    const struct {
        Buttons buttons;
        Answer answer;
    } cases[] = {
        {Buttons::kOk, Answer::kOk},
        {Buttons::kOkCancel, Answer::kOk},
        {Buttons::kYesNo, Answer::kYes},
        {Buttons::kYesNoCancel, Answer::kYes},
        {Buttons::kRetryCancel, Answer::kRetry},
        {Buttons::kAbortRetryIgnore, Answer::kAbort},
    };
    for (const auto& c : cases) EXPECT_EQ(message_box("C", "T", c.buttons), c.answer);
    EXPECT_EQ(recorded_boxes().size(), std::size(cases));
}

TEST_F(PlatMsgBox, QueuedAnswersAreUsedInOrderAndRecorded) {
    queue_box_answer(Answer::kNo);
    queue_box_answer(Answer::kOk);  // no such button on the second box: used up
    queue_box_answer(Answer::kCancel);
    EXPECT_EQ(message_box("Frage", "Weiter?", Buttons::kYesNo, Icon::kQuestion), Answer::kNo);
    // The queued kOk meets a Retry/Cancel box, so the first button, kRetry, is returned. The kOk
    // is consumed all the same; if it stayed queued, the next box would return kOk instead of
    // kCancel.
    EXPECT_EQ(message_box("Frage", "Nochmal?", Buttons::kRetryCancel), Answer::kRetry);
    EXPECT_EQ(message_box("Frage", "Ende?", Buttons::kOkCancel), Answer::kCancel);
    // Three answers were queued and three boxes have used them, so this fourth one falls back to
    // its first button.
    EXPECT_EQ(message_box("Frage", "Noch?", Buttons::kYesNo), Answer::kYes);
    const auto& boxes = recorded_boxes();
    ASSERT_EQ(boxes.size(), 4u);
    EXPECT_EQ(boxes[0].caption, "Frage");
    EXPECT_EQ(boxes[0].text, "Weiter?");
    EXPECT_EQ(boxes[0].buttons, Buttons::kYesNo);
    EXPECT_EQ(boxes[0].icon, Icon::kQuestion);
    EXPECT_EQ(boxes[0].answer, Answer::kNo);
    EXPECT_EQ(boxes[1].answer, Answer::kRetry);
    clear_recorded_boxes();
    EXPECT_TRUE(recorded_boxes().empty());
}

TEST_F(PlatMsgBox, TheBoxIsWrittenToStandardErrorInUtf8) {
    ::testing::internal::CaptureStderr();
    // "schreibgeschützt" with ü as code page 850 byte 0x81
    message_box("Systemfehler - PRJCONV", "Die Datei ist schreibgesch\x81tzt.\nZeile 2", Buttons::kOk, Icon::kError);
    // Ends the capture begun before the box was shown, so the text holds what was printed in
    // between.
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Systemfehler - PRJCONV"), std::string::npos) << err;
    EXPECT_NE(err.find("schreibgesch\xC3\xBCtzt.\nZeile 2"), std::string::npos) << err;
    // The record keeps the system's own bytes.
    EXPECT_EQ(recorded_boxes().back().text, "Die Datei ist schreibgesch\x81tzt.\nZeile 2");
}

}  // namespace
