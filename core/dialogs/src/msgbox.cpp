// Message boxes. A box is a framed text window holding the message (the
// text-with-variables buffer, centred) with the button row of text 761 on
// its bottom frame line; it waits in INKEY until a button, Enter or Esc
// answers it, and closes its window before it returns. While it is shown
// its help id is the current one.
//
// Enter: where the kind lets Enter answer, the key-field table turns Enter
// into the marked button (OK, or "Abbruch" when that is marked). Questions
// (kinds 2, 3 and 4) must be answered by a button of their own, so their
// table leaves Enter alone and the box steps the mark with Tab itself.
#include "velk/msgbox.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "screen/inkey.h"
#include "screen/keyfield.h"
#include "screen/registry.h"
#include "screen/scroll.h"
#include "screen/textout.h"
#include "screen/textwin.h"
#include "screen/window.h"
#include "velk/exec_info.h"
#include "velk/help.h"
#include "velk/lineedit.h"
#include "velk/ptext_screen.h"
#include "velk/ptv.h"

namespace velk::msgbox {
namespace {

// Texts of the message boxes.
constexpr int16_t kTxtContinue = 728;
constexpr int16_t kTxtStop = 748;
constexpr int16_t kTxtMissing = 760;  // "Fehler # :#"
constexpr int16_t kTxtButtons = 761;
constexpr int16_t kTxtBoxHelp = 764;
constexpr int16_t kTxtProgramInfo = 790;

// Button codes of text 761 and the mask bit of each entry.
constexpr int16_t kBtnOk = 1001;
constexpr int16_t kBtnYes = 1002;
constexpr int16_t kBtnContinue = 1003;
constexpr int16_t kBtnHelp = 1004;
constexpr int16_t kBtnInfo = 1005;
constexpr int16_t kBtnCancel = 1006;
constexpr int16_t kBtnNo = 1007;
constexpr int16_t kMaskOk = 2, kMaskYes = 4, kMaskContinue = 8, kMaskNo = 16, kMaskInfo = 32, kMaskHelp = 64,
                  kMaskCancel = 128;

// Other event codes the box answers.
constexpr int16_t kCodeEnterAnswer = 2001;
constexpr int16_t kCodeNoAnswer = 2007;
constexpr int16_t kCodeDrag = 1099;
constexpr int16_t kKeyEsc = 27;
constexpr int16_t kKeyEnter = 13;
constexpr int16_t kKeyTab = 9;
constexpr int16_t kKeyBackTab = 398;
constexpr int16_t kKeyF1 = 272;
constexpr int16_t kKeyCtrlF1 = 320;
constexpr int16_t kObjMsgInfo = 91;
// Exit statuses of the line editor.
constexpr int16_t kEditUp = 1;
constexpr int16_t kEditEsc = 4;

constexpr int16_t kFailed = -1;      // the box could not be shown or answered
constexpr int16_t kWaitMode = 8228;  // flush, key fields, mouse codes dropped
constexpr int16_t kAnyEvent = 8192;
constexpr int16_t kMinWidth = 40;
constexpr int16_t kMinLines = 2;
constexpr int16_t kFramed = 1;
constexpr int16_t kInfoAttribute = 27;

struct Kind {
    int16_t attribute;
    int16_t buttons;  // mask of text 761 entries, 0: none (the window stays open)
    bool enter_answers;
    bool beep;
};

// Kinds 8 and 9 (and any above 10) behave like kind 7.
Kind kind_of(int16_t low) {
    switch (low) {
        case 0: return {9, kMaskOk, true, true};
        case 1: return {10, kMaskOk, true, true};
        case 2: return {11, kMaskYes | kMaskNo, false, false};
        case 3: return {12, kMaskOk, false, false};
        case 4: return {10, kMaskYes | kMaskNo, false, true};
        case 5: return {17, kMaskOk, true, false};
        case 6: return {12, kMaskContinue, true, false};
        case kKindOpen: return {17, 0, false, false};
        default: return {3, kMaskOk, true, false};
    }
}

// The buttons in the order of text 761 with their mask bits.
constexpr std::array<std::pair<int16_t, int16_t>, 7> kButtons{{{kMaskOk, kBtnOk},
                                                               {kMaskYes, kBtnYes},
                                                               {kMaskContinue, kBtnContinue},
                                                               {kMaskNo, kBtnNo},
                                                               {kMaskInfo, kBtnInfo},
                                                               {kMaskHelp, kBtnHelp},
                                                               {kMaskCancel, kBtnCancel}}};

// The answer letters are the configured ones of the edit settings (EDMODE
// 3, restored with the run information); "J" and "N" until any are set.
char answer_letter(bool yes) {
    const auto& st = velk::lineedit::settings();
    const uint8_t letter = yes ? st.yes_letter : st.no_letter;
    if (letter == 0) return yes ? 'J' : 'N';
    return static_cast<char>(std::toupper(letter));
}

// Loads the message into the buffer: text n, or "Fehler n :" when no table
// holds it; then the insert.
void load_message(int16_t n, const char* text, int32_t text_len, int16_t length) {
    const bool insert = text != nullptr && text_len > 0 && text[0] != '\0';
    if (n > 0 && PTV_EIN(n) < 0) {
        PTV_EIN(kTxtMissing);
        PTVI2(n);
        if (!insert) {
            const int16_t to_zero = 0;
            PTVTXT("", 0, to_zero);  // no "#" left behind
        }
    }
    if (insert) PTVTXT(text, text_len, length);
}

int16_t open_box_window(int16_t position, int16_t lines, int16_t width, int16_t attribute) {
    int16_t row_code = 0, column_code = 0;
    if (position == kPosNearMouse) {
        int16_t row = 0, column = 0;
        const int16_t read = 0, near = 2;
        MZPOS(read, row, column);
        WINPOS(near, row, column, static_cast<int16_t>(lines + 2), static_cast<int16_t>(width + 2));
        // Codes below 800 name the inner corner.
        row_code = static_cast<int16_t>(row + 1);
        column_code = static_cast<int16_t>(column + 1);
    } else {
        row_code = position == 0 || position == 4000 ? int16_t{5000} : position;
        column_code = position > 1500 ? int16_t{3000} : int16_t{1000};
    }
    return SWIND(row_code, column_code, lines, width, attribute, kFramed);
}

int16_t marked_code() {
    const int16_t ask = 15, none = 0;
    return TASTMARK(ask, none);
}

void mark(int16_t code) {
    const int16_t set = 5;
    TASTMARK(set, code);
}

// Tab for boxes whose key table does not step the mark itself.
void step_mark(const std::vector<int16_t>& shown, int step) {
    if (shown.empty()) return;
    const auto it = std::find(shown.begin(), shown.end(), marked_code());
    const int count = static_cast<int>(shown.size());
    int i = it == shown.end() ? 0 : static_cast<int>(it - shown.begin()) + step;
    i = ((i % count) + count) % count;
    mark(shown[static_cast<size_t>(i)]);
}

// Waits until a button answers; the help and info buttons do not.
int16_t wait_for_answer(const Kind& k, const std::vector<int16_t>& shown, int16_t object) {
    for (;;) {
        const int16_t event = INKEY(kWaitMode);
        // The loop's failure result (no box field has code 1): the event
        // it took may be lost, so the box cannot tell what was answered.
        if (event == kFailed) return kFailed;
        const int16_t code = static_cast<int16_t>(std::abs(event));
        switch (code) {
            case kBtnOk:
            case kBtnYes:
            case kBtnContinue: return kResultYes;
            case kKeyEnter:
                if (!k.enter_answers) break;
                [[fallthrough]];
            case kCodeEnterAnswer: return marked_code() == kBtnCancel ? kResultCancel : kResultYes;
            case kBtnNo:
            case kCodeNoAnswer:
            case kKeyEsc: return kResultNo;
            case kBtnCancel: return kResultCancel;
            case kBtnHelp:
            case kKeyF1: {
                const int16_t current = 0;
                HILFEW(current);
                break;
            }
            case kKeyCtrlF1: HILFEW(kTxtBoxHelp); break;
            case kBtnInfo:
                if (object > 0) {
                    int16_t a = 0, b = 0;
                    POZ_CALL(kObjMsgInfo, object, &a, &b);
                }
                break;
            case kKeyTab:
            case kKeyBackTab:
                if (!k.enter_answers) step_mark(shown, code == kKeyTab ? 1 : -1);
                break;
            default: break;
        }
    }
}

}  // namespace

void set_answer_letters(char yes, char no) {
    auto& st = velk::lineedit::settings();
    st.yes_letter = static_cast<uint8_t>(yes);
    st.no_letter = static_cast<uint8_t>(no);
}

void reset() { set_answer_letters('J', 'N'); }

}  // namespace velk::msgbox

using namespace velk::msgbox;

namespace {

// Shows the box and waits for its answer; `previous_help` receives the help
// id it replaced while `help_set` says it holds its own.
int16_t show_box(int16_t kind, int16_t position, int16_t n, const char* text, int32_t text_len, int16_t length,
                 int16_t help, int16_t object, int16_t& previous_help, bool& help_set) {
    const auto word = static_cast<uint16_t>(kind);
    const int16_t low = static_cast<int16_t>(word & 0xff);
    const Kind k = kind_of(low);

    load_message(n, text, text_len, length);
    int16_t lines = 0, widest = 0;
    PTV_BLOCK(lines, widest);
    lines = std::max(lines, kMinLines);
    const int16_t width = std::max<int16_t>(static_cast<int16_t>(widest + 2), kMinWidth);

    const int16_t window = open_box_window(position, lines, width, k.attribute);
    if (window < 0) return window;
    const int16_t top = 0, unused = 0, whole_buffer = -1;
    PTV_TEXT(top, static_cast<int16_t>((width - widest) / 2), k.attribute, unused, whole_buffer);
    if (k.buttons == 0) return window;

    int16_t buttons = k.buttons;
    if (help > 0) buttons |= kMaskHelp;
    if (object > 0) buttons |= kMaskInfo;
    if ((word & kFlagCancel) != 0) buttons |= kMaskCancel;
    std::vector<int16_t> shown;
    for (const auto& [bit, code] : kButtons)
        if ((buttons & bit) != 0) shown.push_back(code);

    // A box whose buttons or key fields could not be made is still shown
    // when its one answer is OK (Enter and Esc answer it without them); a
    // box with a choice would answer otherwise than the user chose: it fails.
    const bool one_answer =
        (buttons & ~(kMaskHelp | kMaskInfo)) == kMaskOk || (buttons & ~(kMaskHelp | kMaskInfo)) == kMaskContinue;
    const auto made = [&](int16_t status) { return status >= 0 || (one_answer && k.enter_answers); };
    const int16_t level = 0, capacity = 10;
    const int16_t options = k.enter_answers ? int16_t{3} : int16_t{1};
    if (!made(TASTEB(level, options, capacity))) return kFailed;
    const int16_t left = 0;
    if (!made(TASTVERT(lines, left, width, kTxtButtons, buttons))) return kFailed;
    if (k.beep) BEEP();
    const int16_t top_line = 6, whole = 2, none = 0, shift = 0;
    if (!made(TASTDWI(top_line, kCodeDrag)) || !made(TASTDWI(whole, none)) || !made(BF_SCHIEB(shift, kCodeDrag)))
        return kFailed;
    // Where Enter answers, so does a click anywhere off the box (made last:
    // the box's own fields take the clicks on it).
    if (k.enter_answers && !made(TASTDWI(int16_t{1}, kCodeEnterAnswer))) return kFailed;

    int16_t first = shown.front();
    if ((word & kFlagCancelFirst) != 0) {
        if ((k.buttons & kMaskYes) != 0)
            first = kBtnNo;
        else if ((buttons & kMaskCancel) != 0)
            first = kBtnCancel;
    }
    mark(first);

    if (help >= 0) {
        previous_help = IHILFE(help);
        help_set = true;
    }
    const int16_t result = wait_for_answer(k, shown, object);
    RWIND();
    if (help_set) IHILFE(previous_help);
    help_set = false;
    return result;
}

}  // namespace

// A box that fails on the way (memory refused, its key fields not made)
// closes what it opened, gives the help id back and answers -1; the
// caller's window is the active one again.
int16_t MLD_ALLG(const int16_t& kind, const int16_t& position, const int16_t& n, const char* text, int32_t text_len,
                 const int16_t& length, const int16_t& help, const int16_t& object) {
    const int16_t windows = screen::window_count(), active = BF_INFO(int16_t{0});
    int16_t previous_help = 0;
    bool help_set = false;
    int16_t result = kFailed;
    try {
        result = show_box(kind, position, n, text, text_len, length, help, object, previous_help, help_set);
    } catch (const std::bad_alloc&) {
        result = kFailed;
    }
    if (result >= 0) return result;
    if (help_set) IHILFE(previous_help);
    while (screen::window_count() > windows) {
        const WindowRecord* top = screen::window_at(screen::window_count());
        if (top == nullptr || BFENZU(int16_t{0}, top->number) < 0) break;
    }
    if (active > 0 && BF_INFO(int16_t{0}) != active && screen::position_of(active) > 0) BFENAKT(int16_t{2}, active);
    return result;
}

int16_t FEHLER(const int16_t& n, const char* text, int32_t text_len, const int16_t& length) {
    const int16_t error = kKindError, position = kPosDefault, help = 0, object = 0;
    MLD_ALLG(error, position, n, text, text_len, length, help, object);
    return 1;
}

int16_t KSTOP(const int16_t& n) {
    if (IFKEY() == 0) return 0;
    const int16_t question = kKindQuestion, position = kPosDefault, help = 0, object = 0, none = 0;
    const int16_t text = n == 0 ? kTxtStop : n;
    // A question that could not be put is no "go on": the key the user
    // pressed to stop is not lost to it.
    const int16_t answer = MLD_ALLG(question, position, text, "", 0, none, help, object);
    return velk::msgbox::said_yes(answer) || answer < 0 ? 1 : 0;
}

int16_t JANEIN(const char* answer, int32_t answer_len) {
    if (answer == nullptr || answer_len <= 0) return 3;
    const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(answer[0])));
    if (c == answer_letter(true)) return 1;
    if (c == answer_letter(false)) return 2;
    return 3;
}

int16_t LJANEI(const int16_t& row, const int16_t& column, const char* answer, int32_t answer_len) {
    const bool yes = answer != nullptr && answer_len > 0 && (answer[0] == 'J' || answer[0] == 'j');
    char field = answer_letter(yes);
    const int16_t plain = 0, one = 1;
    for (;;) {
        int16_t status = 0;
        EDIT(row, column, plain, &field, 1, one, status);
        if (status == kEditUp) continue;
        if (status == kEditEsc) return 0;
        const int16_t letter = JANEIN(&field, 1);
        if (letter == 1) return 1;
        if (letter == 2) return 0;
    }
}

int16_t WEITER(const int16_t& row, const int16_t& column, int16_t& key) {
    PTEXTV(row, column, kTxtContinue);
    key = INKEY(kAnyEvent);
    return key;
}

void MLD_INFO(const int16_t&, const int16_t& object, const int16_t& help) {
    if (PTV_EIN(kTxtProgramInfo) < 0) return;
    const int16_t wrap = 1, unused = 0;
    PTV_ATTR(wrap, kInfoAttribute, unused);
    struct Value {
        int16_t selector;
        int32_t width;
    };
    // Program name, version, project name, user's initials.
    constexpr Value kValues[] = {{2, 8}, {1, 8}, {4, 8}, {3, 2}};
    for (const Value& v : kValues) {
        char field[8];
        std::memset(field, ' ', sizeof field);
        PRGVER(field, v.width, v.selector);
        PTVTXT(field, v.width, static_cast<int16_t>(v.width));
    }
    const int16_t info = kKindInfo, position = 1000, buffer = -1, none = 0;
    MLD_ALLG(info, position, buffer, "", 0, none, help, object);
}
