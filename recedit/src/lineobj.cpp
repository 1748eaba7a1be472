// The general line object: colour attributes by character class, automatic
// indenting and key recording for control files shown in the editor.
// Recorded keys never exceed the record's 100 places; the attribute buffer
// is never written beyond the capacity the display record gives.
#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "internal.h"
#include "platform/loader.h"
#include "recedit/lineobj.h"
#include "recedit/linestore.h"
#include "screen/textout.h"
#include "velk/menus.h"
#include "velk/texts.h"

namespace {

using namespace recedit::detail;

constexpr int16_t kMsgInit = 0, kMsgSize = 5, kMsgInsertMode = 602, kMsgVersion = 603, kMsgMenu = 610,
                  kMsgMenuOff = 611, kMsgBeforeKey = 620, kMsgAfterKey = 621, kMsgColour = 630, kMsgName = 10000;
// All four bits must be set before an indent is made: the first is set at init, the second is
// toggled by a menu command, the third marks a just pressed Enter, and the fourth mirrors the
// editor's insert mode.
constexpr int16_t kOptAvailable = 1, kOptIndent = 2, kOptBroken = 4, kOptInsert = 128;
constexpr int16_t kRecording = 1, kPlaying = 2;
// The default 52 is 32 + 16 + 4, so it contains the colour bit and colouring is on from init.
constexpr int16_t kColourOn = 32, kColourDefault = 52;
constexpr int kMaxKeys = 100;
constexpr int16_t kKeyEnter = 13, kKeyF7 = 278, kKeyF8 = 279, kCmdColour = 5700, kCmdIndent = 5701;
constexpr int16_t kItemLineNumbers = 2406, kItemColumnInsert = 2208;
constexpr int16_t kTxtOptions = 651, kTxtVersion = 23030, kTxtVersionWrong = 23031;
constexpr int16_t kVersionWord = 7000;
constexpr int kEntrySize = 62;

enum Attr : int8_t { kPlain = 0, kComment = 3, kName = 5, kPunct = 7, kQuoted = 9, kOperator = 13 };

using CeeIns = int16_t (*)(const int16_t&, const char*, int32_t, const int16_t&);

// The module and its routine are looked up on every call, so no pointer into a library is kept. If
// either is absent the answer is 0 and nothing is inserted.
int16_t editor_insert(const int16_t& flags, const char* text, int32_t text_len, const int16_t& length) {
    plat::LibHandle lib = plat::lib_find_loaded("_RECEDIT.DLL");
    void* r = lib != nullptr ? plat::lib_routine(lib, "CEE_INS") : nullptr;
    if (r == nullptr) return 0;
    return reinterpret_cast<CeeIns>(r)(flags, text, text_len, length);
}
recedit::IndentInserter g_insert = editor_insert;

bool is_digit(char c) { return c >= '0' && c <= '9'; }
// strchr also finds the terminating zero of its string, so a zero byte in the line has to be
// excluded separately.
bool is_operator(char c) { return std::strchr("+-*/&<>@^", c) != nullptr && c != '\0'; }
bool is_punct(char c) { return std::strchr("():,=", c) != nullptr && c != '\0'; }

// Colours one line (Algorithms of the colouring): attribute per character.
void colour_line(const char* text, int len, int8_t* attr) {
    int i = 0;
    while (i < len && text[i] == ' ') ++i;
    // A star as the first character after the blanks makes the rest of the line a comment. The
    // leading blanks keep the attribute the caller put there.
    if (i < len && text[i] == '*') {
        std::fill(attr + i, attr + len, kComment);
        return;
    }
    // The first word: up to a blank, a comma or the line end.
    int name_end = i;
    while (name_end < len && text[name_end] != ' ' && text[name_end] != ',') ++name_end;
    // Holds the character that opened the quoted text, so the other kind of quote does not close
    // it: in 'a"b' the double quote is just content. An unclosed quote runs to the line end.
    char quote = 0;
    bool number = false;
    for (int k = i; k < len; ++k) {
        const char c = text[k];
        if (quote != 0) {
            attr[k] = kQuoted;
            if (c == quote) quote = 0;
            continue;
        }
        if (c == '"' || c == '\'') {
            quote = c;
            attr[k] = kQuoted;
            number = false;
            continue;
        }
        // Tested after the quotes, so a bar inside quoted text stays text, but before the name, so
        // a bar within the first word already starts the comment.
        if (c == '|') {
            std::fill(attr + k, attr + len, kComment);
            return;
        }
        if (k < name_end) {
            attr[k] = kName;
            continue;
        }
        if (is_digit(c)) {
            const bool after_separator =
                k == 0 || text[k - 1] == ' ' || is_punct(text[k - 1]) || is_operator(text[k - 1]) || (k == name_end);
            // A digit counts only when it starts after a separator or continues a number. In "SIZE
            // 12.5,A7" the 1 follows a blank, then 2, the point and 5 continue it; the comma ends
            // it, and the 7 stays plain because it follows A.
            if (number || after_separator) {
                number = true;
                attr[k] = kQuoted;
            }
            continue;
        }
        if (c == '.' && number) {
            attr[k] = kQuoted;
            continue;
        }
        number = false;
        if (is_punct(c))
            attr[k] = kPunct;
        else if (is_operator(c))
            attr[k] = kOperator;
    }
}

void insert_options(RecLineObject& o, int16_t bar) {
    char entries[3][kEntrySize];
    // The three entries lie one after the other in the text, at offsets 0, 62 and 124. All are
    // read before the first insertion, so a short read leaves the menu as it was.
    for (int16_t i = 0; i < 3; ++i) {
        const int16_t offset = static_cast<int16_t>(i * kEntrySize), size = kEntrySize;
        if (PTX_LESB(kTxtOptions, offset, entries[i], size) != kEntrySize) return;
    }
    // Bytes 52 and 53 of an entry take the flags word, low byte first.
    auto set_flags = [](char* entry, int16_t flags) {
        entry[52] = static_cast<char>(flags & 0xFF);
        entry[53] = static_cast<char>((flags >> 8) & 0xFF);
    };
    set_flags(entries[0], o.colours);
    // Bit 32 shows the indent state as it does the colour state in the first entry: 52 with
    // indenting on, 20 with it off.
    set_flags(entries[2], static_cast<int16_t>(4 | 16 | ((o.options & kOptIndent) ? 32 : 0)));
    const int16_t before = 2;
    PME_INS(before, bar, kItemLineNumbers, velk::to_addr(entries[0]));
    // 611 takes the two items out again but not the separator: it goes in
    // once per menu bar, or one more would stand there after every command.
    if (o.separator_bar != bar) {
        PME_INS(before, bar, kItemLineNumbers, velk::to_addr(entries[1]));
        o.separator_bar = bar;
    }
    PME_INS(before, bar, kItemColumnInsert, velk::to_addr(entries[2]));
}

void auto_indent(RecLineObject& o, const RecLineRecord* line) {
    const int16_t needed = kOptAvailable | kOptIndent | kOptBroken | kOptInsert;
    const bool due = (o.options & needed) == needed && line != nullptr && line->line > 1;
    o.options = static_cast<int16_t>(o.options & ~kOptBroken);
    if (!due) return;
    char above[100];
    int16_t length = 0, status = 0;
    const int16_t column = 1, max = sizeof above;
    const int32_t prev = line->line - 1;
    // Only the start of the line above is fetched, as the buffer holds 100 characters. For "   IF"
    // the count below gives 3 blanks; a line of blanks alone counts in full.
    CDELES(o.store, prev, column, above, sizeof above, max, length, status);
    if (status != 0) return;
    int16_t blanks = 0;
    while (blanks < length && above[blanks] == ' ') ++blanks;
    if (blanks == 0) return;
    const std::string fill(static_cast<size_t>(blanks), ' ');
    const int16_t redraw = 1;
    g_insert(redraw, fill.data(), blanks, blanks);
}

// The meaning of a and b depends on the message. A nonzero answer reports an effect: 16 for a key
// supplied from the recording, 1 for switched colouring, 2 for filled attributes; the size message
// answers with the record's size.
int32_t handle(const int16_t& message, void* record, void* a, void* b) {
    RecLineObject& o = *static_cast<RecLineObject*>(record);
    switch (message) {
        case kMsgInit:
            // The store and the menu are not set here: the version message brings both, and
            // CEO_ALLG also writes the menu directly.
            o.options = kOptAvailable;
            o.colours = kColourDefault;
            o.recording = 0;
            o.playback = 0;
            o.keys = 0;
            o.separator_bar = 0;
            return 0;
        case kMsgSize: return static_cast<int32_t>(sizeof(RecLineObject));
        case kMsgInsertMode:  // (0, the insert mode as one byte)
            if (b != nullptr && *static_cast<const int8_t*>(b) != 0)
                o.options = static_cast<int16_t>(o.options | kOptInsert);
            else
                o.options = static_cast<int16_t>(o.options & ~kOptInsert);
            return 0;
        case kMsgVersion: {
            if (a == nullptr) return 0;
            // Copied rather than read through a cast, so the address needs no alignment. The words
            // are the version, the store handle and the menu bar.
            int16_t words[3];
            std::memcpy(words, a, sizeof words);
            // The trace lines are best effort: memory refused leaves them
            // out, never the check and its beep.
            try {
                protocol(text(kTxtVersion) + " " + std::to_string(words[0]) + " " + std::to_string(kVersionWord));
                if (words[0] != kVersionWord) protocol(text(kTxtVersionWrong));
            } catch (const std::bad_alloc&) {}
            if (words[0] != kVersionWord) BEEP();
            o.store = words[1];
            o.menu = words[2];
            return 0;
        }
        case kMsgMenu: {
            const int16_t bar = a != nullptr ? *static_cast<const int16_t*>(a) : o.menu;
            insert_options(o, bar);
            // A pending indent is dropped here, so an Enter followed by this message does not
            // indent at the next key.
            o.options = static_cast<int16_t>(o.options & ~kOptBroken);
            return 0;
        }
        case kMsgMenuOff: {
            const int16_t status = 0;
            // taking an item out of a menu of this call: nothing stored.
            (void)PME_DEL(status, o.menu, kCmdColour);
            // taking an item out of a menu of this call: nothing stored.
            if (o.options & kOptAvailable) (void)PME_DEL(status, o.menu, kCmdIndent);
            return 0;
        }
        case kMsgBeforeKey: {
            int32_t answer = 0;
            if ((o.recording & kPlaying) && b != nullptr) {
                // The count is bounded to the array before it limits the index.
                const int16_t n = std::clamp<int16_t>(o.keys, 0, kMaxKeys);
                if (o.playback >= 0 && o.playback < n) {
                    *static_cast<int16_t*>(b) = o.key[o.playback++];
                    answer = 16;
                }
                // Checked after the index has moved on: with 3 keys the third call delivers the
                // last one and ends playback at once, so the fourth call leaves the user's key
                // alone.
                if (o.playback >= n) o.recording = static_cast<int16_t>(o.recording & ~kPlaying);
            }
            // Runs for played keys as well, so an Enter reported during playback indents like a
            // typed one.
            auto_indent(o, static_cast<const RecLineRecord*>(a));
            return answer;
        }
        case kMsgAfterKey: {
            if (b == nullptr) return 0;
            // A reference into the caller's variable: setting it to 0 in the command cases below
            // takes the event away from the caller.
            int16_t& event = *static_cast<int16_t*>(b);
            // F7 and F8 steer the recorder and are kept out of it; a recorded F8 would restart its
            // own playback. Storing the 100th key ends the recording.
            if ((o.recording & kRecording) && event != kKeyF7 && event != kKeyF8 && o.keys < kMaxKeys) {
                o.key[o.keys++] = event;
                if (o.keys >= kMaxKeys) o.recording = static_cast<int16_t>(o.recording & ~kRecording);
            }
            switch (event) {
                case kKeyEnter: o.options = static_cast<int16_t>(o.options | kOptBroken); return 0;
                case kKeyF7:
                    // Stopping keeps the keys for F8, while starting discards the earlier ones. F7
                    // during playback lands in the second branch, which ends playback and starts a
                    // new recording.
                    if (o.recording & kRecording) {
                        o.recording = 0;
                    } else {
                        o.keys = 0;
                        o.recording = kRecording;
                    }
                    return 0;
                case kKeyF8:
                    if (o.keys > 0) {
                        // Assigned, not added, so a running recording ends and played keys are not
                        // recorded again. With no keys stored, F8 changes nothing.
                        o.recording = kPlaying;
                        o.playback = 0;
                    }
                    return 0;
                case kCmdColour:
                    o.colours = static_cast<int16_t>(o.colours ^ kColourOn);
                    event = 0;
                    return 1;
                case kCmdIndent:
                    o.options = static_cast<int16_t>(o.options ^ kOptIndent);
                    event = 0;
                    return 0;
                default: return 0;
            }
        }
        case kMsgColour: {
            if (!(o.colours & kColourOn) || a == nullptr) return 0;
            const RecDisplayRecord& d = *static_cast<const RecDisplayRecord*>(a);
            if (d.attributes == 0 || d.line.text == 0) return 0;
            // The smallest of the three sizes wins: length 120, text capacity 100 and attribute
            // capacity 80 give 80. A negative length gives 0.
            const int len = std::clamp<int>(std::min<int>(d.line.length, d.line.capacity), 0, d.attribute_capacity);
            int8_t* attr = velk::from_addr<int8_t>(d.attributes);
            // colour_line writes nothing for plain characters, so the old attributes must be
            // cleared first.
            std::memset(attr, 0, static_cast<size_t>(len));
            colour_line(velk::from_addr<const char>(d.line.text), len, attr);
            return 2;
        }
        case kMsgName: {
            if (a == nullptr) return 0;
            const char* name = static_cast<const char*>(a);
            // Clearing the whole field and copying at most one byte less than its size keeps the
            // name terminated.
            std::memset(o.name, 0, sizeof o.name);
            std::memcpy(o.name, name, strnlen(name, sizeof o.name - 1));
            return 0;
        }
        default: return 0;
    }
}

// Memory refused inside a message (an indent's blanks, a trace line) is
// answered here as nothing done, with the beep of a refused key.
int32_t handler(const int16_t& message, void* record, void* a, void* b) {
    try {
        return handle(message, record, a, b);
    } catch (const std::bad_alloc&) {
        BEEP();
        return 0;
    }
}

}  // namespace

// Creates the object, writes its menu bar straight into the record and hands over the name by
// message. A result of 0 or below from the creation is returned unchanged.
int16_t CEO_ALLG(const int16_t& menu_bar, const char* name, int32_t name_len) {
    const int16_t reserved = 0, flags = 1, window = 0, size = sizeof(RecLineObject);
    const PozHandler h = handler;
    const int16_t handle = POZ_NEU(reserved, h, flags, window, size);
    if (handle <= 0) return handle;
    velk::addr32_t addr = 0;
    if (POZ_ZEIG(handle, addr) >= 0 && addr != 0) velk::from_addr<RecLineObject>(addr)->menu = menu_bar;
    // One byte more than the 60 that are copied, so the name is terminated even at full length.
    char field[61] = {};
    std::memcpy(field, name, static_cast<size_t>(std::clamp<int32_t>(name_len, 0, 60)));
    // Walks back from the last place over blanks and zeros, so a blank-padded name loses its
    // padding: "TEST  " becomes "TEST".
    for (int i = 59; i >= 0 && (field[i] == ' ' || field[i] == '\0'); --i) field[i] = '\0';
    POZ_CALL(kMsgName, handle, field, nullptr);
    return handle;
}

namespace recedit {

// Null brings back the editor's own routine, so the pointer can be called without a test.
void set_indent_inserter(IndentInserter fn) { g_insert = fn != nullptr ? fn : editor_insert; }

}  // namespace recedit
