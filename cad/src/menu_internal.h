// State of the CAD menus, the menu levels with their saved lines, the
// typed-input line and the rubber band, shared by the menu, input and
// rubber-band sources.
#pragma once

#include <cstdint>
#include <vector>

#include "cad/menus.h"

namespace cad {
// Texts of the menus, the input loop and the rubber band.
constexpr int kTxtLetters = 111, kTxtOptions = 120, kTxtContinue = 123;
constexpr int kTxtFmtMenuMissing = 22660;     // protocol line of a missing menu text
constexpr int kTxtFmtMenuMissingBox = 22661;  // its message
constexpr int kTxtFatalTitle = 22662;
constexpr int kTxtBadListMenu = 22663;
constexpr int kTxtFmtReplay = 22664, kTxtFmtBackOut = 22665;
constexpr int kTxtFmtShowXY = 22666, kTxtFmtShowDistance = 22667, kTxtFmtShowDiff = 22668;
constexpr int kTxtFmtShowDirection = 22669, kTxtFmtShowMultiDiff = 22670, kTxtFmtMultiSize = 22671;
}  // namespace cad

namespace cad::menu {

constexpr int kItemSize = 16;
constexpr int kLabelSize = 14;
constexpr int kMaxItems = 120;
constexpr int kSlots = 124;
constexpr int kEndSlot = 121, kOptionsSlot = 122, kPageUpSlot = 123, kPageDownSlot = 124;
constexpr int kRowMapSize = 150;
constexpr int kMaxTextBytes = kMaxItems * kItemSize;  // 1920
constexpr int16_t kPageUp = 30260, kPageDown = 30261, kHelp = 30272;
constexpr int16_t kPoint = 30000, kOptions = 30002, kTyped = 30003, kOtherPoint = 30010;
constexpr int kPromptSize = 50, kStatusSize = 80;

// Logical colours of the menu column and its lines.
constexpr int16_t kColItem = 33, kColHeading = 34, kColGrey = 22, kColOptions = 37;
constexpr int16_t kColPrompt = 41, kColStatus = 45, kColInput = 46, kColDisplay = 47;

struct Blocks {
    int16_t start[3] = {1, 1, 1}, count[3] = {0, 0, 0};
};

struct MenuState {
    // The current menu: item slots 1..124, the row map 1..150, the page.
    int16_t count = 0;
    uint8_t items[kSlots * kItemSize] = {};
    uint8_t rows[kRowMapSize] = {};
    int16_t page = 0;
    int16_t item_rows = 0;    // R
    int16_t options_row = 0;  // R + 2
    // Levels.
    int16_t handle = 0;
    int16_t level = -1;
    std::vector<uint8_t> stack;  // menu states, prompt and status entries
    char prompt[kPromptSize] = {};
    int16_t prompt_colour = kColPrompt;
    char status[kStatusSize] = {};
    int16_t last_row = -1, last_column = -1;
    // Paged list.
    int16_t list_slot = 0, list_up_row = 0, list_down_row = 0, list_n = 0, list_prompt = 0, list_template = 0;
    bool list_shown = false;
    // Typed-input line.
    char keys[6] = {' ', ' ', ' ', ' ', ' ', ' '};
    char typed[24] = {};
    int16_t typed_len = 0;
    int16_t position = 0;
    bool typing = false;
    // Stop test.
    bool stop = false, esc = false;
    // Display window holds text.
    bool display_written = false;
};
MenuState& ms();
void menu_reset();
void rubber_reset();

// Slots (1-based).
uint8_t* slot(int k);
int16_t slot_code(int k);
void set_slot_code(int k, int16_t code);
// Row map (1-based rows).
int16_t row_slot(int r);
void set_row(int r, int slot);

Blocks split();
// Session start (the first level's object only in the menu-column layout)
// and end (every level deleted).
void start(bool with_object);
void end_levels();
bool suppressed();
// Messages to the current menu object (A and B 16-bit values).
constexpr int16_t kMnuTrack = 101;         // follows the mouse; b: the default code
constexpr int16_t kMnuLastCode = 102;      // b out: the code of the last row
constexpr int16_t kMnuStopTracking = 109;  // no longer follows the mouse
constexpr int16_t kMnuEnable = 110;        // b: 1 on, -1 off, else asks; answer: 1 when on
constexpr int16_t kMnuPushMenu = 111;      // the menu kept for the next level
constexpr int16_t kMnuPopMenu = 112;       // the kept menu back
constexpr int16_t kMnuShow = 120;          // the menu shown
constexpr int16_t kMnuPromptText = 140;    // a: colour, b: text (or the buffer)
constexpr int16_t kMnuPromptPush = 141;    // b: prompt levels kept
constexpr int16_t kMnuPromptPop = 142;     // b: prompt levels given back
constexpr int16_t kMnuPromptShow = 145;    // the prompt shown
constexpr int16_t kMnuStatusText = 150;    // a: 1 restored at the end, b: text (or the buffer)
constexpr int16_t kMnuStatusPush = 151;    // the status line kept
constexpr int16_t kMnuStatusPop = 152;     // b > 0: the kept status line back
constexpr int16_t kMnuStatusShow = 155;    // the status line shown
constexpr int16_t kMnuOptionsSet = 160;    // b: the options text
constexpr int16_t kMnuOptionsShow = 165;   // the options row shown
constexpr int16_t kMnuOptionsBlank = 169;  // the options row blanked
int16_t send(int16_t message, int16_t a, int16_t& b);
int16_t send(int16_t message, int16_t a = 0);
// The typed-input line: start (word 8 of a request), a key (the answer of
// the menu object's key handling), end.
void typed_start(int16_t word8);
int16_t typed_key(int16_t& key);
void typed_end();
// Text n (n > 0) or the first line of the text-with-variables buffer,
// blank-filled into a field.
void text_or_buffer(int16_t n, char* field, int size, int16_t* got = nullptr);
// Saved-state helpers of the paged list for the section dialogue.
struct ListState {
    int16_t slot, up, down, n, prompt, templ;
    bool shown;
};
ListState list_state();
void set_list_state(const ListState& l);

}  // namespace cad::menu

namespace cad::sym {
// Closes the libraries and forgets the cache (tests: the library's reset).
void reset();
}  // namespace cad::sym
