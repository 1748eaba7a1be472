// Message boxes. The headless back end (every test, and any run without a
// display) records each box, writes it to standard error and answers from
// the key script or a queue of answers that tests set. With a display
// (DISPLAY set, not a test, VELK_DISPLAY not "headless") the box is a
// window of its own that the user answers.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// The platform layer is the C++ interface of _RUNTIME.DLL: visible to every library.
#pragma GCC visibility push(default)
namespace plat {

enum class Buttons { kOk, kOkCancel, kYesNo, kYesNoCancel, kRetryCancel, kAbortRetryIgnore };
enum class Icon { kNone, kInformation, kWarning, kError, kQuestion };
enum class Answer { kOk = 1, kCancel = 2, kAbort = 3, kRetry = 4, kIgnore = 5, kYes = 6, kNo = 7 };

// Shows a box with caption and text in code page 850 ("\n" breaks lines)
// and returns the button chosen.
Answer message_box(std::string_view caption, std::string_view text, Buttons buttons = Buttons::kOk,
                   Icon icon = Icon::kNone);

// Headless back end, for tests: the boxes shown so far, and answers to give.
struct RecordedBox {
    std::string caption, text;
    Buttons buttons;
    Icon icon;
    Answer answer;
};
const std::vector<RecordedBox>& recorded_boxes();
void clear_recorded_boxes();
// Queues answers for the next boxes; without one a box gets its first button
// (an answer the box has no button for is used up and the first button given).
void queue_box_answer(Answer answer);
// The same for several: all of them are queued, or (memory refused) none.
void queue_box_answers(const std::vector<Answer>& answers);
// For tests: forgets the recorded boxes and the queued answers, and the
// display chosen below.
void msgbox_reset();
// For tests: boxes are windows on this X display (empty: chosen as usual).
void msgbox_use_x11(const std::string& display);

}  // namespace plat
#pragma GCC visibility pop
