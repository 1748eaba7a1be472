// The layout mode of the editor: the extension object that the editor gets
// for layout editing (menu entries for layout files, the file choices and
// the line object of a *.DLY file) and the line object of a layout file
// (colour display of the layout language, the preview of the printed
// texts, automatic indenting and the key recorder).
#include <new>
#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "dindex/dindex.h"
#include "internal.h"
#include "layout/layout.h"
#include "recedit/editor.h"
#include "recedit/filecmds.h"
#include "recedit/linestore.h"
#include "screen/registry.h"
#include "screen/textout.h"
#include "velk/help.h"
#include "velk/menus.h"
#include "velk/texts.h"

namespace layout {
namespace {

// Messages of the editor to its partner and to a file's line object.
constexpr int16_t kMsgSize = screen::kPozMsgSize;
// The 500 messages are answered by extension_handler, the 600 messages and kMsgName by
// edit_handler. kMsgName is sent from this code: new_edit_object uses it to give a fresh object
// its name and start values.
constexpr int16_t kMsgOpenMenu = 501, kMsgSaveAsMenu = 502, kMsgNewMenu = 503, kMsgFileOpened = 504,
                  kMsgFileClosed = 505;
constexpr int16_t kMsgVersion = 603, kMsgMenu = 610, kMsgMenuOff = 611, kMsgBeforeKey = 620, kMsgAfterKey = 621,
                  kMsgLine = 630, kMsgPreviewStep = 633, kMsgPreviewAsk1 = 635, kMsgPreviewAsk2 = 636, kMsgName = 10000;

constexpr int16_t kTextMenuEntries = 5350;
constexpr int16_t kTextOpenEntry = 5352, kTextSaveAsEntry = 5354, kTextNewEntry = 5356;
constexpr int16_t kTextVersion = 20402, kTextVersionWrong = 20403;
constexpr int16_t kHelpLayout = 5380;
constexpr int16_t kInterfaceVersion = 7000;

// Menus of the editor and the entries of the layout mode.
constexpr int16_t kItemLineNumbers = 2406, kItemColumnInsert = 2208;
// after_key compares these codes with the event just as it does key codes, and remove_entries
// names the first four to take the entries out again. The entry texts and these numbers have to
// agree.
constexpr int16_t kCmdColour = 4001, kCmdIndent = 4002, kCmdPreview = 4003, kCmdSeparator = 4004, kCmdNothing = 4100;
constexpr int kEntrySize = 62;
// Offset of an entry's 16-bit flag word, low byte first; set_checked changes it inside the 62-byte
// entry.
constexpr int kEntryFlags = 52;
constexpr uint16_t kEntryChecked = 0x20;

// Keys.
constexpr int16_t kKeyEnter = 13, kKeyHelp = 272, kKeyRecord = 278, kKeyReplay = 279;

// Mode flags, recorder flags and colour flags of the line object.
constexpr int16_t kModeSet = 1, kModeIndent = 2, kModeEnter = 4;
// after_key assigns one of these two values when recording or replay starts, so starting one ends
// the other and a replay does not record itself.
constexpr int16_t kRecording = 1, kReplaying = 2;
// The start value 0x34 contains the 0x20 bit, so a new object shows colours. Toggling gives 0x14
// and then 0x34 again; the other bits are carried along and not tested here.
constexpr int16_t kColourStart = 0x34, kColourOn = 0x20;
constexpr int kMaxKeys = 100;

// Answers to 620 and 621.
constexpr int32_t kRedraw = 1, kNoKeyWait = 16;

// Attribute values, one byte for each character of a line, as colour_layout_line writes them.
enum Colour : int8_t { kPlain = 0, kComment = 3, kKeyword = 5, kPunct = 7, kQuoted = 9, kOperator = 13 };

#pragma pack(push, 1)
// Packed to 14 bytes because the record is shared with the editor; the text is a 32-bit address,
// not a pointer. length may exceed capacity, so readers take the smaller of the two.
struct LineRecord {
    int32_t line;
    int16_t flags;
    int16_t capacity;
    int16_t length;
    velk::addr32_t text;
};
struct DisplayRecord {
    LineRecord line;
    int16_t length;
    int16_t attribute_capacity;
    velk::addr32_t attributes;
};
// The object's memory in the registry, created with exactly this size. Its fields are valid once
// kMsgName has been handled; store and menu stay 0 until the version message brings them.
struct EditRecord {
    screen::PozHeader header;
    char name[60];
    char extension[4];
    char base[14];
    int16_t mode;
    int16_t help;
    int16_t recorder;
    int16_t replay;
    int16_t keys;
    int16_t key[kMaxKeys];
    int16_t colours;
    int16_t preview;
    int16_t store;  // the editor's line-store handle of the file
    int16_t menu;   // the editor's menu bar
};
#pragma pack(pop)
static_assert(sizeof(LineRecord) == 14, "line record layout");
static_assert(sizeof(DisplayRecord) == 22, "display record layout");
static_assert(sizeof(EditRecord) == 306, "layout editing object layout");

// ---- the editor's routines ---------------------------------------------------

void editor_preview() {
    int16_t row = 0, column = 0, height = 0, width = 0;
    const int16_t mode = 0, list_mode = 0, help = kHelpLayout;
    CEE_VSCHAU(mode, list_mode, row, column, height, width, help);
}
PreviewRunner g_preview = editor_preview;

void editor_insert(const std::string& text) {
    const int16_t redraw = 1, length = static_cast<int16_t>(text.size());
    CEE_INS(redraw, text.data(), static_cast<int32_t>(text.size()), length);
}
IndentInserter g_insert = editor_insert;

void help_page(int16_t page) { HLF_ZEIG(page, int16_t{1}); }

// The file overview of the project's layout files: 0 chosen, -2 a new
// name, 1 nothing chosen.
int16_t overview(int16_t mode, char* name, char* description) {
    char pattern[14];
    std::memset(pattern, ' ', sizeof pattern);
    std::memcpy(pattern, "*.DLY", 5);
    // Preset to the answer for nothing chosen, which stands if the call leaves the result
    // untouched.
    int16_t result = 1;
    DIS_DATUEB(mode, pattern, sizeof pattern, name, 60, description, 40, result);
    return result;
}

// ---- colour display and preview of a line --------------------------------------

bool is_digit(char c) { return c >= '0' && c <= '9'; }
// Bytes from 0x80 up count as letters, so an umlaut does not split a word. The cast is needed
// because char may be signed, and such bytes would then compare as negative.
bool is_name_char(char c) {
    return is_digit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == '!' ||
           static_cast<uint8_t>(c) >= 0x80;
}

}  // namespace

// Writes one attribute for each of the len characters, in one pass from left to right; colour must
// have room for len values. In TEXT A1, "x|y" | note the word TEXT becomes keyword, A1 stays
// plain, the comma is punctuation, "x|y" is quoted including its bar, and the rest from the second
// bar on is comment.
void colour_layout_line(const char* text, int len, int8_t* colour) {
    std::fill(colour, colour + len, kPlain);
    int i = 0;
    while (i < len && text[i] == ' ') ++i;
    // A star as the first character that is not blank makes the whole line a comment, its leading
    // blanks included.
    if (i < len && text[i] == '*') {
        std::fill(colour, colour + len, kComment);
        return;
    }
    // The statement keyword: the first word.
    int k = i;
    while (k < len && is_name_char(text[k])) colour[k++] = kKeyword;
    // Holds the quote character that opened the current text, 0 outside one. The other kind of
    // quote inside a text is therefore plain content, and a text left open runs to the end of the
    // line.
    char quote = 0;
    for (; k < len; ++k) {
        const char c = text[k];
        if (quote != 0) {
            colour[k] = kQuoted;
            // The closing quote has been coloured by now, so it still belongs to the text.
            if (c == quote) quote = 0;
            continue;
        }
        if (c == '"' || c == '\'') {
            quote = c;
            colour[k] = kQuoted;
        } else if (c == '|') {
            std::fill(colour + k, colour + len, kComment);
            return;
        } else if (is_name_char(c) && !is_digit(c)) {
            while (k + 1 < len && is_name_char(text[k + 1])) ++k;  // a name, digits and all
        } else if (is_digit(c) || (c == '.' && k + 1 < len && is_digit(text[k + 1]))) {
            while (k < len && (is_digit(text[k]) || text[k] == '.')) colour[k++] = kQuoted;
            // The inner loop stops on the first character after the number and the for loop steps
            // on once more. Without the step back, the parenthesis in 12) would be passed over
            // uncoloured.
            --k;
        } else if (std::strchr("(),:=", c) != nullptr) {
            colour[k] = kPunct;
        } else if (std::strchr("+-*/&<>^", c) != nullptr) {
            colour[k] = kOperator;
        }
    }
}

// Reduces a line to the text it prints: the contents of its quoted parts are joined and what
// stands between them is dropped. The line "Name: ", X, 'abc' becomes Name: abc. A line that does
// not begin with a quote after its blanks gives false and is left unchanged.
bool layout_preview_line(std::string& line) {
    size_t i = line.find_first_not_of(' ');
    if (i == std::string::npos || (line[i] != '"' && line[i] != '\'')) return false;
    std::string out;
    char quote = 0;
    for (; i < line.size(); ++i) {
        const char c = line[i];
        if (quote != 0) {
            if (c == quote)
                quote = 0;
            else
                out.push_back(c);
        } else if (c == '"' || c == '\'') {
            quote = c;
        }
    }
    // The result holds only characters taken from the line, so it is never longer than the input.
    // line_message relies on this when it writes the result back in place.
    line = out;
    return true;
}

namespace {

EditRecord* edit_record(int16_t handle);

// The entries lie one after another in a single text, 62 bytes each, so entry 3 starts at byte
// 186. A short read gives an empty string, which insert_entries takes as a reason to stop.
std::string entry_text(int16_t text, int index) {
    char e[kEntrySize];
    const auto offset = static_cast<int16_t>(index * kEntrySize);
    if (PTX_LESB(text, offset, e, int16_t{kEntrySize}) != kEntrySize) return {};
    return std::string(e, kEntrySize);
}

// Needs an entry of full size, which entry_text ensures for a result that is not empty. The bytes
// go through uint8_t so that a value from 0x80 up does not extend its sign into the other half of
// the word.
void set_checked(std::string& entry, bool on) {
    auto flags = static_cast<uint16_t>(static_cast<uint8_t>(entry[kEntryFlags]) |
                                       (static_cast<uint8_t>(entry[kEntryFlags + 1]) << 8));
    flags = on ? (flags | kEntryChecked) : (flags & ~kEntryChecked);
    entry[kEntryFlags] = static_cast<char>(flags & 0xff);
    entry[kEntryFlags + 1] = static_cast<char>(flags >> 8);
}

// Vorschau, Farbdarstellung and a separator into the view menu, automatic
// indenting into the options menu.
void insert_entries(int16_t colours, int16_t mode, int16_t bar) {
    // The four texts are fetched before the first insertion, so a missing one leaves the menu bar
    // without a partial set.
    std::string e[4];
    for (int i = 0; i < 4; ++i)
        if ((e[i] = entry_text(kTextMenuEntries, i)).empty()) return;
    set_checked(e[1], (colours & kColourOn) != 0);
    set_checked(e[3], (mode & kModeIndent) != 0);
    const int16_t before = 2;
    for (int i = 0; i < 3; ++i) PME_INS(before, bar, kItemLineNumbers, velk::to_addr(e[i].data()));
    // Tied to the same flag as the deletion in remove_entries, so that putting in and taking out
    // stay paired.
    if (mode & kModeSet) PME_INS(before, bar, kItemColumnInsert, velk::to_addr(e[3].data()));
}

// An entry not found leaves the bar as it is: the entries are the layout
// mode's own, put in again before every key.
void remove_entries(int16_t mode, int16_t bar) {
    const int16_t status = 0;
    (void)PME_DEL(status, bar, kCmdColour);
    (void)PME_DEL(status, bar, kCmdPreview);
    // The separator goes too: the entries come back before every key.
    (void)PME_DEL(status, bar, kCmdSeparator);
    if (mode & kModeSet) (void)PME_DEL(status, bar, kCmdIndent);
}

// Indents the new line after Enter like the line above it.
void indent(int16_t handle, const LineRecord* line) {
    // after_key only marks the Enter key; the indenting happens here, before the next key, when
    // the editor passes the new line. The mark serves once.
    EditRecord* o = edit_record(handle);
    const bool due = (o->mode & kModeIndent) && (o->mode & kModeEnter) && line != nullptr && line->line > 1;
    // Cleared even when nothing is due. Otherwise an Enter pressed while indenting was off could
    // still indent some line after it is switched on.
    o->mode = static_cast<int16_t>(o->mode & ~kModeEnter);
    if (!due || o->store <= 0) return;
    char above[1024];
    int16_t length = 0, status = 0;
    const int16_t column = 1, max = sizeof above;
    const int32_t prev = line->line - 1;
    CDELES(o->store, prev, column, above, sizeof above, max, length, status);
    if (status != 0) return;
    // Counts leading blanks only, a tab ends the count. The reported length is held to the buffer
    // so that the scan stays inside it; a line above with four blanks before its keyword gives 4.
    int blanks = 0;
    while (blanks < std::clamp<int>(length, 0, max) && above[blanks] == ' ') ++blanks;
    if (blanks > 0) g_insert(std::string(static_cast<size_t>(blanks), ' '));
}

// The event is read and written: keys and commands handled here are set to 0, others go back as
// they came. Preview comes first, then the recorder, then the key's own action, so a key is
// recorded before it takes effect.
int32_t after_key(int16_t handle, int16_t& event) {
    EditRecord* o = edit_record(handle);
    if (o->preview != 0) {
        // Enter ends the preview and returns at once, so it is neither recorded nor marked for
        // indenting.
        if (event == kKeyEnter) {
            o->preview = 0;
            event = 0;
            return kRedraw;
        }
    }
    // The recorder's own two keys are left out, as a replay would otherwise start or stop the
    // recorder again. Help and the menu commands are recorded like typed keys.
    if ((o->recorder & kRecording) && event != kKeyRecord && event != kKeyReplay && event != 0) {
        if (o->keys >= 0 && o->keys < kMaxKeys) o->key[o->keys++] = event;
        // The key that fills the last of the 100 places is still stored and then ends the
        // recording.
        if (o->keys >= kMaxKeys) o->recorder = static_cast<int16_t>(o->recorder & ~kRecording);
    }
    switch (event) {
        // The event is left standing, so the editor still gets its Enter; the mark is for indent,
        // before the next key.
        case kKeyEnter: o->mode = static_cast<int16_t>(o->mode | kModeEnter); return 0;
        case kKeyHelp:
            event = 0;
            help_page(o->help > 0 ? o->help : kHelpLayout);
            return kRedraw;
        case kKeyRecord:
            event = 0;
            if (o->recorder & kRecording) {
                // Stopping keeps the recorded keys for the replay; starting a new recording
                // discards them by setting the count to 0.
                o->recorder = 0;
            } else {
                o->recorder = kRecording;
                o->keys = 0;
            }
            return 0;
        case kKeyReplay:
            event = 0;
            // A replay asked for during a recording ends the recording first. With no keys
            // recorded nothing more happens.
            o->recorder = static_cast<int16_t>(o->recorder & ~kRecording);
            if (o->keys > 0) {
                o->recorder = kReplaying;
                o->replay = 0;
            }
            return 0;
        case kCmdColour:
            event = 0;
            // The redraw is needed because lines already on the screen still show the previous
            // setting.
            o->colours = static_cast<int16_t>(o->colours ^ kColourOn);
            return kRedraw;
        case kCmdIndent:
            event = 0;
            o->mode = static_cast<int16_t>(o->mode ^ kModeIndent);
            return 0;
        case kCmdPreview:
            event = 0;
            // The flag must be set before the preview runs: the messages that arrive meanwhile
            // test it to show printed text instead of colours.
            o->preview = 1;
            g_preview();
            // The object is looked up again after the preview, because the pointer obtained before
            // the call need not hold any longer; if the object is gone there is no flag to clear.
            if ((o = edit_record(handle)) != nullptr) o->preview = 0;
            return kRedraw;
        case kCmdNothing: event = 0; return 0;
        default: return 0;
    }
}

// Feeds a replay one key per call and then does a pending indent. With three recorded keys, three
// calls deliver them with the answer not to wait for a key, and the fourth leaves the event to the
// user.
int32_t before_key(int16_t handle, const LineRecord* line, int16_t* event) {
    EditRecord* o = edit_record(handle);
    int32_t answer = 0;
    if ((o->recorder & kReplaying) && event != nullptr) {
        // The braces copy the field, so that clamp gets no reference into the packed record.
        const int16_t n = std::clamp<int16_t>(int16_t{o->keys}, 0, kMaxKeys);
        if (o->replay >= 0 && o->replay < n) {
            *event = o->key[o->replay++];
            answer = kNoKeyWait;
        }
        // Tested after the delivery, so the replay flag goes together with the last key.
        if (o->replay >= n) o->recorder = static_cast<int16_t>(o->recorder & ~kReplaying);
    }
    // Runs during a replay too: a replayed Enter has its blanks inserted before the next recorded
    // key takes effect.
    indent(handle, line);
    return answer;
}

// Answers 0 for a line to be shown as the record now has it, -1 for a line without printed text
// during the preview, and 2 when colours were written. In the preview the record's text and length
// are changed in place.
int32_t line_message(EditRecord& o, DisplayRecord* d) {
    if (d == nullptr || d->line.text == 0) return 0;
    char* text = velk::from_addr<char>(d->line.text);
    // Takes the smaller of length and capacity and keeps it within 0 to 1024, so a negative length
    // reads as an empty line.
    const int len = std::clamp<int>(std::min<int>(d->line.length, d->line.capacity), 0, 1024);
    if (o.preview != 0) {
        std::string l(text, static_cast<size_t>(len));
        if (!layout_preview_line(l)) return -1;
        std::memcpy(text, l.data(), l.size());
        // No zero is written behind the shortened text, the new length alone marks its end.
        d->line.length = static_cast<int16_t>(l.size());
        return 0;
    }
    if (!(o.colours & kColourOn) || d->attributes == 0) return 0;
    // With 80 characters and room for 60 attributes, the first 60 are coloured and the others left
    // alone.
    const int n = std::min(len, static_cast<int>(d->attribute_capacity));
    if (n <= 0) return 0;
    colour_layout_line(text, n, velk::from_addr<int8_t>(d->attributes));
    return 2;
}

// The registry calls this for each message to a layout file's object; record is that object's
// memory, and the meaning of a and b depends on the message. Adding a field to the state means
// setting it under kMsgName as well.
int32_t edit_handler(const int16_t& message, void* record, void* a, void* b) {
    auto* o = static_cast<EditRecord*>(record);
    // Kept apart from the record, so that code which calls out can fetch the record again by its
    // handle.
    const int16_t handle = o->header.handle;
    switch (message) {
        case screen::kPozMsgCreated: return 0;
        case kMsgSize: return sizeof(EditRecord);
        // Splits the name and sets the start values. For <VELK>LISTE.DLY the base is LISTE and the
        // extension DLY, since the closing bracket ends a folder part just as a slash does.
        case kMsgName: {
            std::memset(o->name, ' ', sizeof o->name);
            std::memset(o->extension, ' ', sizeof o->extension);
            std::memset(o->base, ' ', sizeof o->base);
            if (a != nullptr) {
                // Views of the caller's name: nothing here takes memory.
                const char* n = static_cast<const char*>(a);
                const std::string_view name(n, strnlen(n, sizeof o->name));
                std::memcpy(o->name, name.data(), name.size());
                const size_t slash = name.find_last_of("\\/>");
                const std::string_view file = slash == std::string_view::npos ? name : name.substr(slash + 1);
                const size_t dot = file.rfind('.');
                // Without a dot the position is the largest size_t, so the minimum gives the
                // field's 14 characters and the whole name, cut to that, becomes the base.
                const std::string_view base = file.substr(0, std::min(dot, sizeof o->base));
                std::memcpy(o->base, base.data(), base.size());
                if (dot != std::string_view::npos) {
                    const std::string ext = field(file.substr(dot + 1), 3);  // three characters: no heap
                    std::memcpy(o->extension, ext.data(), 3);
                }
            }
            o->help = kHelpLayout;
            o->colours = kColourStart;
            o->mode = kModeSet;
            o->recorder = 0;
            o->replay = 0;
            o->keys = 0;
            o->preview = 0;
            // Zero means not known yet: indent and the preview step do not read lines without a
            // store, and the menu messages fall back on the bar they name.
            o->store = 0;
            o->menu = 0;
            return 0;
        }
        case kMsgVersion: {
            if (a == nullptr) return 0;
            // Three words: the interface version, the line-store handle and the menu bar. The
            // sender must supply all six bytes.
            int16_t words[3];
            std::memcpy(words, a, sizeof words);
            // The protocol lines are a trace: one memory is refused for is
            // left out, the handshake goes on.
            try {
                protocol(text_line(kTextVersion) + " " + std::to_string(words[0]) + " " + std::to_string(words[1]) +
                         " " + std::to_string(words[2]));
            } catch (const std::bad_alloc&) {}
            // A different version is reported with a protocol line and a beep but does not end the
            // handshake; the two handles are taken over all the same.
            if (words[0] != kInterfaceVersion) {
                try {
                    protocol(text_line(kTextVersionWrong));
                } catch (const std::bad_alloc&) {}
                BEEP();
            }
            if ((o = edit_record(handle)) == nullptr) return 0;
            o->store = words[1];
            o->menu = words[2];
            return 0;
        }
        case kMsgMenu:
        case kMsgMenuOff: {
            // The menu bar of the handshake, else the one the message names.
            int16_t bar = o->menu;
            // The first positive value wins, a before b; once a bar is found the remaining pointer
            // is not read.
            for (const void* p : {a, b})
                if (bar <= 0 && p != nullptr) bar = *static_cast<const int16_t*>(p);
            if (bar <= 0) return 0;
            if (message == kMsgMenu) {
                // The entry texts are made before any goes in: refused
                // memory leaves the bar as it was, for this key only (the
                // entries come again before the next).
                try {
                    insert_entries(o->colours, o->mode, bar);
                } catch (const std::bad_alloc&) {
                    return 0;
                }
            } else
                remove_entries(o->mode, bar);
            return 0;
        }
        case kMsgBeforeKey: return before_key(handle, static_cast<const LineRecord*>(a), static_cast<int16_t*>(b));
        case kMsgAfterKey: {
            if (b == nullptr) return 0;
            return after_key(handle, *static_cast<int16_t*>(b));
        }
        case kMsgLine: return line_message(*o, static_cast<DisplayRecord*>(a));
        // Answers during the preview whether a line prints text: 0 if it does, 4 if not. It works
        // on a copy, so unlike line_message it leaves the editor's text alone.
        case kMsgPreviewStep: {
            if (o->preview == 0 || a == nullptr) return 0;
            const auto* l = static_cast<const LineRecord*>(a);
            std::string line;
            if (l->text != 0) {
                line.assign(velk::from_addr<const char>(l->text),
                            static_cast<size_t>(std::clamp<int>(std::min<int>(l->length, l->capacity), 0, 1024)));
            } else {
                // Without its text the line is read from the file.
                char text[1024];
                int16_t length = 0, status = 0;
                const int16_t column = 1, max = sizeof text;
                const int32_t n = l->line;
                if (o->store <= 0) return 0;
                CDELES(o->store, n, column, text, sizeof text, max, length, status);
                if (status != 0) return 0;
                line.assign(text, static_cast<size_t>(std::clamp<int>(length, 0, max)));
            }
            return layout_preview_line(line) ? 0 : 4;
        }
        case kMsgPreviewAsk1:
        case kMsgPreviewAsk2: return o->preview != 0 ? 2 : 0;
        default: return 0;
    }
}

// Gives the record only when the handle belongs to an object of this handler. The handler's
// address serves as the type mark; without the comparison another object's memory would be read as
// an EditRecord. Null stands for a bad handle, a vanished object or a foreign one.
EditRecord* edit_record(int16_t handle) {
    velk::addr32_t a = 0;
    if (handle <= 0 || POZ_ZEIG(handle, a) < 0 || a == 0) return nullptr;
    auto* r = velk::from_addr<EditRecord>(a);
    const velk::addr32_t h = r->header.handler;
    return h == velk::to_addr(reinterpret_cast<const void*>(&edit_handler)) ? r : nullptr;
}

// Creates the object and sends it the name before the handle is handed out, so no caller sees it
// without start values. The answer is 0 when the registry refuses; otherwise the object lives
// until the file-closed message deletes it.
int16_t new_edit_object(const char* name) {
    const int16_t reserved = 0, flags = 0, window = 0, size = sizeof(EditRecord);
    const PozHandler h = edit_handler;
    const int16_t handle = POZ_NEU(reserved, h, flags, window, size);
    if (handle <= 0) return 0;
    // One byte more than the longest name and filled with zeros, so a name of 60 characters still
    // ends with a zero.
    char field[61] = {};
    std::memcpy(field, name, strnlen(name, 60));
    POZ_CALL(kMsgName, handle, field, nullptr);
    return handle;
}

// ---- the extension object ------------------------------------------------------

int16_t menu_text_of(int16_t message) {
    switch (message) {
        case kMsgOpenMenu: return kTextOpenEntry;
        case kMsgSaveAsMenu: return kTextSaveAsEntry;
        default: return kTextNewEntry;
    }
}

// This object has no state beyond the registry header. Its work is to answer the editor: the
// file-opened message returns the handle of a new line object, or 0 for a file that is not a
// layout.
int32_t extension_handler(const int16_t& message, void*, void* a, void* b) {
    switch (message) {
        case screen::kPozMsgCreated: return 0;
        case kMsgSize: return sizeof(screen::PozHeader);
        case kMsgOpenMenu:
        case kMsgSaveAsMenu:
        case kMsgNewMenu: {
            if (a == nullptr || b == nullptr) return 0;
            const int16_t code = *static_cast<const int16_t*>(a), bar = *static_cast<const int16_t*>(b);
            const int16_t behind = 4;
            PME_BLOCK(behind, bar, code, menu_text_of(message));
            return 0;
        }
        case kMsgFileOpened: {
            if (a == nullptr) return 0;
            const char* n = static_cast<const char*>(a);
            // The editor's 60-character name field, blank-padded or ended by
            // a zero; looked at in place and copied to the stack: no heap.
            std::string_view name(n, strnlen(n, 60));
            while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
            const size_t dot = name.rfind('.');
            const size_t slash = name.find_last_of("\\/>");
            // A dot before the last separator belongs to a folder: a name such as A.DLY\TEXT has
            // no extension and gets no line object.
            if (dot == std::string_view::npos || (slash != std::string_view::npos && slash > dot)) return 0;
            // Four characters are compared, not three, so that a longer extension such as DLYX
            // does not pass as a layout file.
            if (field(name.substr(dot + 1), 4) != "DLY ") return 0;
            char trimmed[61] = {};
            std::memcpy(trimmed, name.data(), name.size());
            return new_edit_object(trimmed);
        }
        case kMsgFileClosed: {
            const int16_t object = b != nullptr ? *static_cast<const int16_t*>(b) : int16_t{0};
            // The check keeps a zero handle or the object of another handler from being deleted
            // here.
            if (edit_record(object) != nullptr) POZ_LOE(object);
            return 0;
        }
        default: break;
    }
    // The file commands: `a` is the editor's 60-character name field.
    if (message >= 5200 && message <= 5299 && a != nullptr) {
        char description[40];
        std::memset(description, ' ', sizeof description);
        // Both halves of the range open the same overview and differ only in its mode; the
        // overview works directly on the editor's name field.
        const int16_t mode = message < 5250 ? 4164 : 5188;
        return overview(mode, static_cast<char*>(a), description);
    }
    // The answers follow those of overview: -2 for a new name, 1 when none was given.
    if (message >= 5300 && message <= 5349 && a != nullptr) {
        char* name = static_cast<char*>(a);
        // The new file's description is registered by the name dialog.
        return DIS_EDNEU("DLY", 3, name, 60) == 0 ? int16_t{-2} : int16_t{1};
    }
    return 0;
}

}  // namespace

// The caller owns the object: editor_run deletes it after the editor has ended, and does not start
// the editor when it gets 0.
int16_t new_editor_extension() {
    const int16_t reserved = 0, flags = 0, window = 0, size = sizeof(screen::PozHeader);
    const PozHandler h = extension_handler;
    const int16_t handle = POZ_NEU(reserved, h, flags, window, size);
    return handle > 0 ? handle : int16_t{0};
}

// A null pointer puts the editor's own routine back, so the hook is never null and is called
// without a check.
void set_preview_runner(PreviewRunner fn) { g_preview = fn != nullptr ? fn : editor_preview; }
void set_indent_inserter(IndentInserter fn) { g_insert = fn != nullptr ? fn : editor_insert; }

void editobj_reset() {
    g_preview = editor_preview;
    g_insert = editor_insert;
}

}  // namespace layout
