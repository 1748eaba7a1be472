// Message boxes. Every box is recorded (tests read the record) and passed to
// the active back end. The headless back end writes the box to standard
// error in UTF-8 and answers from the queue that tests fill, else with the
// box's first button, so a run without a display never waits.
#include "platform/msgbox.h"

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>

#include "msgbox_backend.h"
#include "platform/cp850.h"

namespace plat {
namespace detail {

Answer first_button(Buttons buttons) {
    switch (buttons) {
        case Buttons::kYesNo:
        case Buttons::kYesNoCancel: return Answer::kYes;
        case Buttons::kRetryCancel: return Answer::kRetry;
        case Buttons::kAbortRetryIgnore: return Answer::kAbort;
        case Buttons::kOk:
        case Buttons::kOkCancel: break;
    }
    return Answer::kOk;
}

bool has_button(Buttons buttons, Answer a) {
    switch (buttons) {
        case Buttons::kOk: return a == Answer::kOk;
        case Buttons::kOkCancel: return a == Answer::kOk || a == Answer::kCancel;
        case Buttons::kYesNo: return a == Answer::kYes || a == Answer::kNo;
        case Buttons::kYesNoCancel: return a == Answer::kYes || a == Answer::kNo || a == Answer::kCancel;
        case Buttons::kRetryCancel: return a == Answer::kRetry || a == Answer::kCancel;
        case Buttons::kAbortRetryIgnore: return a == Answer::kAbort || a == Answer::kRetry || a == Answer::kIgnore;
    }
    return false;
}

}  // namespace detail

namespace {

std::mutex g_mutex;
std::vector<RecordedBox> g_boxes;
std::deque<Answer> g_answers;

class HeadlessBackend final : public detail::BoxBackend {
  public:
    Answer show(std::string_view caption, std::string_view text, Buttons buttons, Icon) override {
        const std::string out = "== " + cp850_to_utf8(caption) + " ==\n" + cp850_to_utf8(text) + "\n";
        std::fwrite(out.data(), 1, out.size(), stderr);
        std::fflush(stderr);
        Answer answer = detail::first_button(buttons);
        std::lock_guard lock(g_mutex);
        if (!g_answers.empty()) {
            // An answer the box has no button for cannot be chosen.
            if (detail::has_button(buttons, g_answers.front())) answer = g_answers.front();
            g_answers.pop_front();
        }
        return answer;
    }
};

HeadlessBackend g_headless;
detail::BoxBackend* g_backend = &g_headless;
std::string g_x11_display;  // for tests

bool env_set(const char* name) {
    const char* v = std::getenv(name);
    return v != nullptr && *v != '\0';
}

// Whether boxes go to a window on the X display (which one in `display`).
bool x11_wanted(std::string& display) {
    std::lock_guard lock(g_mutex);
    if (!g_x11_display.empty()) {
        display = g_x11_display;
        return true;
    }
    const char* choice = std::getenv("VELK_DISPLAY");
    if (!env_set("DISPLAY") || env_set("VELK_TEST") || (choice != nullptr && std::string_view(choice) == "headless"))
        return false;
    display.clear();
    return true;
}

}  // namespace

void detail::set_box_backend(BoxBackend* backend) {
    std::lock_guard lock(g_mutex);
    g_backend = backend != nullptr ? backend : &g_headless;
}

Answer message_box(std::string_view caption, std::string_view text, Buttons buttons, Icon icon) {
    detail::BoxBackend* backend;
    {
        std::lock_guard lock(g_mutex);
        backend = g_backend;
    }
    Answer answer = Answer::kOk;
    std::string display;
    // Without a window system (or when its display cannot be opened) the
    // headless back end answers.
    if (backend != &g_headless || !x11_wanted(display) || !detail::x11_box(display, caption, text, buttons, answer))
        answer = backend->show(caption, text, buttons, icon);
    std::lock_guard lock(g_mutex);
    g_boxes.push_back(RecordedBox{std::string(caption), std::string(text), buttons, icon, answer});
    return answer;
}

const std::vector<RecordedBox>& recorded_boxes() { return g_boxes; }

void clear_recorded_boxes() {
    std::lock_guard lock(g_mutex);
    g_boxes.clear();
}

void queue_box_answer(Answer answer) {
    std::lock_guard lock(g_mutex);
    g_answers.push_back(answer);
}

void queue_box_answers(const std::vector<Answer>& answers) {
    std::lock_guard lock(g_mutex);
    std::deque<Answer> all(g_answers);
    all.insert(all.end(), answers.begin(), answers.end());
    g_answers.swap(all);
}

void msgbox_reset() {
    std::lock_guard lock(g_mutex);
    g_boxes.clear();
    g_answers.clear();
    g_x11_display.clear();
}

void msgbox_use_x11(const std::string& display) {
    std::lock_guard lock(g_mutex);
    g_x11_display = display;
}

}  // namespace plat
