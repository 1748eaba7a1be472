// The messages of the dialog toolkit's objects, sent through the registry
// (POZ_CALL): the field protocol that a mask speaks with every field object
// bound to it, and the messages of the menu objects. A number means one
// thing within its family only (120 enters a field but asks a sub-menu for
// a hot key), so each family has its own prefix. Every library names them
// by these constants, never by their numbers.
#pragma once

#include <cstdint>

namespace velk::msg {

// ---- Field messages (mask to field object; b points to the field number
// unless said otherwise) ----
constexpr int16_t kFldSetUp = 100;     // the mask draws itself again
constexpr int16_t kFldPosition = 101;  // a: address of row and column
constexpr int16_t kFldForm = 102;      // a: address of display width and format
constexpr int16_t kFldHelp = 104;      // a: address of help page and anchor
constexpr int16_t kFldEnable = 106;    // the field takes input again
constexpr int16_t kFldDisable = 107;   // the field is shown but takes no input
constexpr int16_t kFldBind = 108;      // bound to field b and shown; answer: state
constexpr int16_t kFldButtons = 109;   // its buttons drawn again
constexpr int16_t kFldReload = 110;    // the variable read again and shown
constexpr int16_t kFldShowAt = 112;    // the variable read again and shown at a cell
constexpr int16_t kFldChanged = 118;   // another field (b) changed its value
constexpr int16_t kFldEnter = 120;     // takes the focus
constexpr int16_t kFldKey = 121;       // b: the key, which the field may change
constexpr int16_t kFldSetText = 124;   // a: text address, b: its length
constexpr int16_t kFldReedit = 125;    // the variable read again, edited as changed
// Messages kFldFocusFirst to kFldFocusLast go to the field that has the
// focus, whichever field number comes with them.
constexpr int16_t kFldFocusFirst = 122;
constexpr int16_t kFldFocusLast = 129;
constexpr int16_t kFldLeave = 128;      // loses the focus: checked, stored
constexpr int16_t kFldCancel = 129;     // loses the focus by Esc: nothing stored
constexpr int16_t kFldCheck = 130;      // the final check when the mask is left
constexpr int16_t kFldDefault = 140;    // the variable takes its default
constexpr int16_t kFldSave = 141;       // the variable saved
constexpr int16_t kFldRestore = 142;    // the saved variable restored
constexpr int16_t kFldState = 150;      // answer: the state bits
constexpr int16_t kFldStateLow = 151;   // answer: the low three state bits
constexpr int16_t kFldWhere = 152;      // a: address for row and column; answer: width
constexpr int16_t kFldWidth = 153;      // answer: the display width
constexpr int16_t kFldBreakAt = 154;    // b: out, the column of the next point or blank
constexpr int16_t kFldCursor = 155;     // answer: the cursor column
constexpr int16_t kFldScroll = 156;     // answer: the first shown column
constexpr int16_t kFldHotKey = 157;     // b: a key; answer: the key when it is the field's
constexpr int16_t kFldCopy = 158;       // a: address the text is copied to
constexpr int16_t kFldCellKind = 159;   // answer: a table cell's kind (0 plain, <0 a block, >0 a colour)
constexpr int16_t kFldPick = 160;       // a: 1 graphic pick on, 0 off
constexpr int16_t kFldRedraw = 161;     // what the field shows in the graphics again
constexpr int16_t kFldUndraw = 162;     // what the field shows in the graphics taken away
constexpr int16_t kFldSetCursor = 165;  // a: the cursor column
constexpr int16_t kFldSetScroll = 166;  // a: the first shown column
constexpr int16_t kFldSetState = 167;   // b: the low three state bits
constexpr int16_t kFldAlign = 168;      // b: the cursor put before the point
constexpr int16_t kFldDefine = 200;     // a: definition address, b: its length
constexpr int16_t kFldDefaultAt = 210;  // a: the default's address
constexpr int16_t kFldMinimum = 211;    // a: the minimum's address, b: its text
constexpr int16_t kFldMaximum = 212;    // a: the maximum's address, b: its text

// Answer bits of kFldLeave and kFldKey.
constexpr int32_t kFldAnswerFocusKept = 0x0080;
constexpr int32_t kFldAnswerChanged = 0x0100;

// ---- Mask messages beyond the field protocol (to "MSK_FUNK") ----
constexpr int16_t kMskToFront = 168;     // its window brought to the front
constexpr int16_t kMskClear = 200;       // b: the number of fields; every field unbound
constexpr int16_t kMskFields = 201;      // a: address of the field entries, b: their number
constexpr int16_t kMskWindow = 202;      // a: address of the window, b: the flags
constexpr int16_t kMskFlags = 203;       // answer: the flags
constexpr int16_t kMskMove = 211;        // a: address of the row and column offsets
constexpr int16_t kMskFieldPlace = 220;  // a: address for row and column out, b: the field
constexpr int16_t kMskFieldForm = 221;   // a: address for length and attribute out, b: the field
constexpr int16_t kMskUnbind = 250;      // b: the field (0 the next), left without an object
constexpr int16_t kMskBind = 251;        // a: address of the object's handle, b: the field
constexpr int16_t kMskStop = 252;        // a: address of a number, b: the field; the focus stops there unasked

constexpr int16_t kChoList = 170;   // the choice list run; a, b as for the list
constexpr int16_t kChoTable = 201;  // a: the table's address, b: its entries

// ---- Sub-menu messages ("PMEUOBJ") ----
constexpr int16_t kSubSetUp = 100;    // a: the sub-menu text
constexpr int16_t kSubHotKey = 120;   // a: key, flags out, code out
constexpr int16_t kSubEntry = 121;    // a: flag out, code; b: the operation
constexpr int16_t kSubCount = 122;    // answer: the number of entries
constexpr int16_t kSubInsert = 123;   // a: flags, code, text, entry; b: mode
constexpr int16_t kSubChange = 124;   // a: what, code, unused, entry
constexpr int16_t kSubSize = 125;     // a: rows and columns out
constexpr int16_t kSubEndCode = 126;  // a: 1 last, else first; answer: its code
constexpr int16_t kSubShow = 130;     // a: position record, b: INKEY's wait mode
constexpr int16_t kSubShowCad = 131;  // as kSubShow, over the CAD screen
constexpr int16_t kSubList = 9999;    // a: bits, the object and its entries listed

// Operations of kSubEntry.
constexpr int16_t kSubAsk = 0;
constexpr int16_t kSubFlip = 1;
constexpr int16_t kSubCheck = 2;
constexpr int16_t kSubUncheck = 3;
constexpr int16_t kSubBlock = 4;
constexpr int16_t kSubUnblock = 5;
constexpr int16_t kSubDelete = 6;
constexpr int16_t kSubCheckable = 7;

// ---- Menu-bar messages ("PMEHOBJ") ----
constexpr int16_t kBarSetUp = 100;         // a: the eight words of PME_NEU
constexpr int16_t kBarAppend = 101;        // a: as kBarInsert, behind the entry
constexpr int16_t kBarAddEntry = 110;      // a: a prepared 68-byte entry; answer: its number, -100 full
constexpr int16_t kBarSetEntry = 111;      // a: the entry number n, b: a prepared 68-byte entry
constexpr int16_t kBarPlace = 130;         // shown on the screen
constexpr int16_t kBarMark = 131;          // a: operation of kSubEntry, b: code
constexpr int16_t kBarKeys = 132;          // its key fields registered again
constexpr int16_t kBarMenu = 141;          // a: the key; answer: the chosen code
constexpr int16_t kBarRedraw = 142;        // drawn again with its marks
constexpr int16_t kBarUsable = 151;        // shown usable
constexpr int16_t kBarDimmed = 152;        // shown dimmed
constexpr int16_t kBarDelete = 160;        // a: the code
constexpr int16_t kBarInsert = 161;        // a: flags, code, text, entry; b: mode
constexpr int16_t kBarChange = 162;        // a: what, code, unused, entry
constexpr int16_t kBarGreyDisabled = 170;  // a: 0 blocked entries dimmed, else not
constexpr int16_t kBarList = 9999;         // a: bits

// ---- CAD sub-menu messages ("CAE_UMEN") ----
constexpr int16_t kCadButton = 21;    // a: the button's code
constexpr int16_t kCadMark = 131;     // as kBarMark
constexpr int16_t kCadMenu = 141;     // a: the key
constexpr int16_t kCadDelete = 160;   // as kBarDelete
constexpr int16_t kCadInsert = 161;   // as kSubInsert
constexpr int16_t kCadChange = 162;   // as kSubChange
constexpr int16_t kCadEndCode = 180;  // as kSubEndCode

}  // namespace velk::msg
