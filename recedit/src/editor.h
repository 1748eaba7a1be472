// The editor run: the state of the one run of the full-screen editor (its
// options, window, two file slots, partner object, menu bar, insert mode,
// work area and search texts) and the helpers that every part of the editor
// uses to reach the active file, its cursor and the screen.
//
// Invariants: at most one run at a time; `files` slots 0..files-1 hold open
// files (with one file and two views both slots name the same store); the
// current line lives in `line` while the cursor is on it and reaches the
// store only through flush_line(), which records its undo step first.
#pragma once

#include <cstdint>
#include <string>

#include "recedit/linestore.h"
#include "velk/abi.h"

namespace recedit::ed {

constexpr int kSlots = 2;
constexpr int16_t kLineWidth = 1024;  // the current line and the widest column
constexpr int kTextLen = 80;          // search and replacement texts

// Option word 1.
constexpr int16_t kOptNoEnd = 0x0001;          // "&Ende" removed
constexpr int16_t kOptKeepClipboard = 0x0002;  // clipboard store not ended at the end
constexpr int16_t kOptNoClipboardReset = 0x0004;
constexpr int16_t kOptNoFileItems = 0x0008;  // save, save as, close, switch removed
constexpr int16_t kOptPartner = 0x0010;      // a partner object is attached
constexpr int16_t kOptSetUp = static_cast<int16_t>(0x8000);
// Option word 2.
constexpr int16_t kOpt2Fixed = 0x0001;   // the first file cannot be closed or replaced
constexpr int16_t kOpt2NoAsk = 0x0002;   // leaving never asks about the first file
constexpr int16_t kOpt2Rename = 0x0004;  // "&Umbenennen" stays
// Window option word.
constexpr int16_t kWinFull = 0x0001, kWinCentred = 0x0002, kWinFramed = 0x0004;
// Configuration flags (record 12110).
constexpr int16_t kCfgIgnoreCase = 0x0001, kCfgLineNumbers = 0x0002, kCfgInsert = 0x0004;

// Command codes of the menus and keys.
enum Command : int16_t {
    kCmdSave = 2003,
    kCmdSaveAs = 2004,
    kCmdClose = 2005,
    kCmdPrint = 2006,
    kCmdSwitch = 2007,
    kCmdEnd = 2009,
    kCmdBack = 2010,
    kCmdRename = 2011,
    kCmdUndo = 2200,
    kCmdCopy = 2201,
    kCmdCut = 2202,
    kCmdDelete = 2203,
    kCmdPaste = 2204,
    kCmdMark = 2205,
    kCmdWordCase = 2206,
    kCmdLineCase = 2207,
    kCmdColumn = 2208,
    kCmdClipOption = 2209,
    kCmdSearch = 2300,
    kCmdReplace = 2301,
    kCmdIgnoreCase = 2302,
    kCmdGoTo = 2400,
    kCmdGoToMark = 2401,
    kCmdLineNumbers = 2406,
    kCmdHelpIndex = 2600,
    kCmdHelpKeys = 2601,
    kCmdFileInfo = 2602,
    kCmdHelpCurrent = 272,
};

// What a file shows in a window part.
struct View {
    int32_t first_line = 1;    // first line shown
    int16_t first_column = 1;  // first column shown
    int32_t line = 1;          // cursor line
    int16_t column = 1;        // cursor column
    int32_t mark1 = -1, mark2 = -1;
};

struct Slot {
    int16_t line_object = 0;  // the partner's line object of the file (0 none)
    int16_t store = 0;        // line-store handle (0 none)
    View view;                // saved while the other slot is active
};

// A rectangle of the window's inner area (rows and columns from 0).
struct Area {
    int16_t top = 0, left = 0, rows = 0, columns = 0;
};

struct Editor {
    int16_t options1 = 0, options2 = 0, window_options = 0;
    int16_t top = 0, left = 0, height = 0, width = 0;  // the window's inner area, absolute cells
    Slot slots[kSlots];
    int16_t files = 0;   // open slots (0..2)
    int16_t active = 0;  // the active slot
    int16_t part = 1;    // active window part: 1 whole, 2 upper, 3 lower half
    int16_t partner = 0;
    int16_t line_object = 0;  // the active file's line object
    int16_t menu = 0;
    int8_t insert = 1;  // 1 insert, 0 overwrite
    velk::addr32_t work = 0;
    char search[kTextLen];
    char replacement[kTextLen];
    int16_t config_flags = 5;
    bool config_unread = false;  // record 12110 could not be read: not written over
    int16_t clip_length = 1024;
    int16_t window = 0;  // the editor's text window (0 closed)
    int16_t window_object = 0;
    int16_t shifter = 0;         // the object that drags the window
    int16_t first_store = 0;     // the file the editor was started with
    bool first_saved = false;    // that file was saved while editing
    int16_t forced_status = -1;  // >= 0: the loop ends with this status
    int16_t central_asked = 0;   // the store whose central-project question was answered "ja"
    bool running = false;        // the edit loop runs
    View view;                   // the active view
    Area text;                   // the active text area (without the number column)
    RecLineBuffer line{};        // the current line
    bool line_loaded = false;
    // The editor set its help id: the caller's, to be given back.
    bool help_set = false;
    int16_t caller_help = 0;
};

Editor& state();

// The active file.
int16_t active_store();
std::string file_name(int16_t slot);  // the name as stored, without trailing blanks
bool line_numbers();
bool ignore_case();
// The marks of "Ignoriere groß/klein" and "Zeilennummern" as the flags say.
void show_toggle_marks();

// Cursor and screen. Placement as CEE_POS: 0 as little scrolling as needed,
// 1 line on the top row, 2 on the bottom row, 3 in the middle.
void cursor(int32_t& line, int16_t& column);
void set_cursor(int32_t line, int16_t column, int16_t placement);
void redraw();       // the text area, scroll bars and status line
void redraw_line();  // the cursor line only
void show_status();
// Replaces the message the status line shows on top (pushed with CEBTXTA) and shows it.
void replace_status_message(const std::string& text);
// Writes the pending change of the current line back (undo step kind 1).
// False when the store refused it: the user was told, and the text stays
// in the line buffer, still marked changed.
bool flush_line();
// Takes the cursor line afresh from the store (after a change made there).
void reload_line();
// A message box of the editor: kind and position as MLD_ALLG, the text's
// "#" places filled with the inserts in order. The box's answer.
int16_t message(int16_t kind, int16_t text, const std::string& insert1 = std::string(),
                const std::string& insert2 = std::string());
// The same at another position (3000: centred over the editor's window).
int16_t message_at(int16_t position, int16_t kind, int16_t text, const std::string& insert1 = std::string(),
                   const std::string& insert2 = std::string());

// Files. Opens a file into a slot as CEDAUF (mode 1 first slot, 2 second
// slot, 3 reopen in the active slot): status, handle and line count.
int16_t open_file(int16_t mode, const std::string& name, int16_t& handle, int32_t& count);
// Takes a slot's file out of the run: the undo set detached, the store
// entry closed (unless the other slot shows it), the other slot fills the
// window. No questions, no partner messages.
void close_slot(int16_t slot);
// Stores (mode 0) or restores (other) the active view in a slot, then makes
// its window part active (CESICH).
void keep_view(int16_t mode, int16_t slot);
// One file in the whole window, or two halves (a second file or two views).
void layout();

// Messages to the partner object and to the active file's line object (0
// when there is none).
int32_t partner_message(int16_t message, void* a, void* b);
int32_t line_object_message(int16_t message, void* a, void* b);

// The parts of the editor that take commands of their own. Each returns 0
// when it took the command, the command itself when it is not theirs, or a
// further command for the loop (2010 ends the editor).
int16_t file_command(int16_t code);    // 2003-2007, 2011, 5000-5349, printing
int16_t insert_command(int16_t code);  // 5600-5700 and 4000-4999 after the hook
int16_t help_command(int16_t code);    // 272, 2600-2610
// Hooks of the dispatcher: asked with mode 2 before each key wait, 0 for
// the commands 4000-4999 and 5600-5700, 1 after the menu bar is built.
int16_t insert_mask_hook(int16_t mode);
// Asked before an edit that changes or joins lines; 1 refuses it.
int16_t insert_check_hook(int16_t mode);
// Saving a slot's file: 0 saved, 1 declined (nothing saved, as the user
// chose), negative when the write failed (the edits stay in the store).
[[nodiscard]] int16_t save_slot(int16_t slot);
// Whether a file of the central project may be opened (false: declined).
bool central_open_check(const std::string& name);
// Comment lines for a new data file ("VLK", "PLV").
void new_file_comments(const std::string& name, int16_t handle);
// The help page id for a file's name, set when the editor starts, and
// the caller's given back when it ends.
void set_file_help(const std::string& name);
void restore_file_help();

}  // namespace recedit::ed
