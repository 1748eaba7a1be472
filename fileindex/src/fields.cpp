// Mask fields that ask for a data file: a file name (with an optional
// yes/no choice before it and a description after it) and the number of a
// data file of a kind that belongs to an alignment (with its description).
// Each is a field object that owns toolkit fields over the caller's own
// variables, routes the mask's field messages to them by field number and
// adds the checks against the folder and the file index.
//
// Names typed into a plain name field are checked without a folder part,
// so they never leave the project folder; only a field made for path names
// takes one. A name that would not fit the caller's field after the
// extension is added is refused, never written past the field.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "block/heap.h"
#include "dindex/dindex.h"
#include "filesys/fileio.h"
#include "filesys/fnames.h"
#include "internal.h"
#include "runtime/text.h"
#include "screen/registry.h"
#include "velk/choice.h"
#include "velk/edit.h"
#include "velk/le.h"
#include "velk/messages.h"
#include "velk/msgbox.h"
#include "velk/ptext_screen.h"
#include "velk/ptv.h"
#include "screen/keyfield.h"
#include "screen/inkey.h"
#include "screen/textwin.h"
#include "velk/strutil.h"

namespace dindex {
namespace {

// Builds three composite field objects for a mask: a file name, a data-file number, and a wrapper
// that proposes a name and description from another field's text. An entry function creates the
// object and, for the first two, its child fields, fills a definition struct and sends it as a
// message; the handler copies it into its record and owns the child handles from then on. Later
// messages reach the handler, which forwards them to a child and then runs its own checks on the
// caller's variables, held by address. Refusals return 9 on a check and set the focus-kept bit on
// leaving.
constexpr int16_t kTxtQuestionOverwrite = 353;
constexpr int16_t kTxtMissingFile = 357;
constexpr int16_t kTxtOnlyNew = 362;
constexpr int16_t kTxtBadFileNumber = 363;
constexpr int16_t kTxtBadAlignment = 364;
constexpr int16_t kTxtNoMatch = 373;
constexpr int16_t kTxtBadName = 374;
constexpr int16_t kTxtReplaceDescription = 380;
constexpr int16_t kMsgPosition = 4000;
// Messages of the file-name fields: a new name, the three-way question
// switched, the definition of the description field.
constexpr int16_t kMsgNewName = 1000, kMsgThreeWay = 1100, kMsgDescDefine = 10000;
constexpr int16_t kDescLen = 40, kPatternLen = 14;
constexpr int16_t kKeyList = screen::kKeyF2, kListButton = 2000;
constexpr int32_t kFocusKept = velk::msg::kFldAnswerFocusKept;
namespace msg = velk::msg;
constexpr int16_t kMaxTyped = 18;  // longer names are cut

// Message arguments arrive as untyped pointers; a missing one reads as 0, so handlers can fetch a
// field number before they know whether the message carries one.
int16_t arg16(const void* p) { return p == nullptr ? int16_t{0} : *static_cast<const int16_t*>(p); }
// Here the argument points to a variable that itself holds an address, so there are two levels:
// this returns the inner one, or 0 when there is no argument.
velk::addr32_t address_in(const void* p) {
    return p == nullptr ? velk::addr32_t{0} : *static_cast<const velk::addr32_t*>(p);
}
// Absent children have handle 0, so callers may message a child without testing for it first; the
// answer is then 0. The toolkit gets the addresses of the local copies of a and b.
int32_t send(int16_t message, int16_t handle, int32_t a, int16_t b) {
    if (handle <= 0) return 0;
    return POZ_CALL(message, handle, &a, &b);
}
// The handler copies the definition during the call, so the struct may be a local variable of the
// sender.
void send_definition(int16_t handle, const void* def, int16_t length) {
    velk::addr32_t at = velk::to_addr(def);
    int16_t len = length;
    POZ_CALL(msg::kFldDefine, handle, &at, &len);
}
// Gives the record behind a handle, or null when the handle is not positive, the lookup fails or
// it yields no address. Callers must test the result before writing.
template <typename R>
R* record_of(int16_t handle) {
    velk::addr32_t at = 0;
    if (handle <= 0 || POZ_ZEIG(handle, at) != 0 || at == 0) return nullptr;
    return velk::from_addr<R>(at);
}
// Fills a fixed-width text field: shorter values are padded with blanks, longer ones are cut at n,
// and no NUL is written. With n 12, "A.TXT" gives five characters and seven blanks.
void put_field(char* field, size_t n, const std::string& value) {
    std::memset(field, ' ', n);
    std::memcpy(field, value.data(), std::min(n, value.size()));
}
// Only shows the message with its value; the caller still has to return the refusing result
// itself.
void refuse(int16_t text, const std::string& value) {
    MLD_ALLG(int16_t{0}, kMsgPosition, text, value.data(), static_cast<int32_t>(value.size()),
             static_cast<int16_t>(value.size()), int16_t{-1}, int16_t{0});
}
// The description the index holds for the file; `unreadable` when its
// record could not be read (the description is then blank and no answer).
std::string stored_description(const std::string& name, bool& unreadable) {
    char d[kDescLen];
    std::memset(d, ' ', sizeof d);
    unreadable =
        read_description(int16_t{0}, name.data(), static_cast<int32_t>(name.size()), d, kDescLen) == kUnreadable;
    return std::string(d, kDescLen);
}
// The values are handed over one after another, so their order belongs to the text: name then
// stored description for the overwrite question, but stored description, name, typed description
// for the replace question.
void load(int16_t text, const std::vector<std::string>& values) {
    PTV_EIN(text);
    for (const std::string& v : values)
        PTVTXT(v.data(), static_cast<int32_t>(v.size()), static_cast<int16_t>(v.size()));
}
// Text 353 (or 380) with its values, asked as a yes/no question: 0 yes.
int16_t ask(int16_t text, const std::vector<std::string>& values) {
    load(text, values);
    return MLD_ALLG(int16_t{4}, kMsgPosition, int16_t{0}, "", 0, int16_t{0}, int16_t{-1}, int16_t{0});
}

// The overwrite/append/cancel window over the loaded question: 1
// overwrite, 2 append, 0 cancel. The key of the present choice is marked.
constexpr int16_t kTxtThreeKeys = 420, kKeyOverwrite = 1000, kKeyAppend = 1001, kKeyCancel = 1002;
// Kept in one global object, so all file-name fields share the position of the question window.
struct ThreeWayPlace {
    int16_t row = 8, column = 1000;  // first time: centred below the middle
};
ThreeWayPlace g_three_way;

// Expects the question to be loaded with its values already, since it only measures and shows the
// current text block. The choice passed in decides which key starts marked: 2 marks append,
// anything else overwrite.
int16_t three_way(int16_t choice) {
    int16_t lines = 0, widest = 0;
    PTV_BLOCK(lines, widest);
    // Two columns more than the longest line, but at least 40 to leave room for the three keys: a
    // longest line of 50 gives 52, one of 20 gives 40.
    const auto width = static_cast<int16_t>(std::max(widest + 2, 40));
    const auto height = static_cast<int16_t>(lines + 2);
    const int16_t colour = 1, framed = 1;
    // If the window cannot be opened the answer is cancel, so the file is never overwritten
    // without an answer.
    if (SWIND(g_three_way.row, g_three_way.column, height, width, colour, framed) < 0) return 0;
    const int16_t top = 0, left = 1, unused = 0, as_is = -1;
    PTV_TEXT(top, left, colour, unused, as_is);
    const int16_t level = 0, options = 1, capacity = 4, all_three = 2 | 4 | 8, edge = 0;
    TASTEB(level, options, capacity);
    TASTVERT(static_cast<int16_t>(lines + 1), edge, width, kTxtThreeKeys, all_three);
    const int16_t set = 5, ask_marked = 15, none = 0;
    TASTMARK(set, choice == 2 ? kKeyAppend : kKeyOverwrite);
    const int16_t keys[] = {kKeyOverwrite, kKeyAppend, kKeyCancel};
    int16_t answer = -1;
    while (answer < 0) {
        int16_t code = static_cast<int16_t>(std::abs(INKEY(int16_t{8228})));
        // Enter stands for the marked key, so its code is replaced by that key's code and goes
        // through the same switch.
        if (code == screen::kKeyEnter) code = TASTMARK(ask_marked, none);
        switch (code) {
            case kKeyOverwrite: answer = 1; break;
            case kKeyAppend: answer = 2; break;
            case kKeyCancel:
            case screen::kKeyEscape: answer = 0; break;
            case screen::kKeyTab:
            case screen::kKeyRight:
            case screen::kKeyLeft: {
                const int16_t marked = TASTMARK(ask_marked, none);
                int i = marked == kKeyAppend ? 1 : marked == kKeyCancel ? 2 : 0;
                // Steps round the three keys. Left adds 2 instead of subtracting 1, which keeps
                // the index from going negative: from overwrite (0) it gives 2, cancel.
                i = (i + (code == screen::kKeyLeft ? 2 : 1)) % 3;
                TASTMARK(set, keys[i]);
                break;
            }
            default: break;
        }
    }
    // Closes the window opened above; the loop has no other way out, so each opened window is
    // closed once.
    RWIND();
    return answer;
}
// The lowest bit is what distinguishes a field that is switched on: 7 becomes 6 when off, and the
// alternative 3 becomes 2.
int16_t edit_options(bool alternative, bool off) {
    int16_t o = alternative ? int16_t{3} : int16_t{7};
    if (off) o = static_cast<int16_t>(o & ~1);
    return o;
}

// ---- file-name field ----

enum DatnamBits : uint16_t {
    // The bits up to kWithChoice are tested as the caller's wishes, but DIS_DATNAM2 adjusts some
    // of them before they are stored, so the handler must read the record's flags and not assume
    // the caller's value.
    kMayBeNew = 0x001,
    kWithDescription = 0x002,
    kEmptyOk = 0x004,
    kPathName = 0x008,
    kAltInput = 0x010,
    kPattern = 0x020,
    kFetchDescription = 0x040,
    kWithChoice = 0x080,
    // Changes while the mask runs: follow_choice sets and clears it with the yes/no field. While
    // it is set, check_name accepts whatever the name field holds and the list key is not caught.
    kSwitchedOff = 0x100,
    kSecondState = 0x200,
    kMissingOk = 0x800,
};
// State bits kept apart from the flags. kReplacedOnce means the question about a changed
// description has been dealt with; kThreeWay selects the window with append instead of the yes/no
// question.
enum DatnamState : uint8_t { kReplacedOnce = 1, kThreeWay = 4 };

#pragma pack(push, 2)
// Sent to the handler as one block and copied whole into the record, so sender and handler must
// agree on its layout. With 2-byte packing it takes 2 + 16 + 6 + 6 + 4 = 34 bytes, which the
// assertion below checks.
struct DatnamDefinition {
    int16_t flags;
    velk::addr32_t name, pattern, description, choice;
    int16_t field[3];   // choice, name, description (0 when absent)
    int16_t handle[3];  // their field objects
    // Nonzero only when DIS_DATNAM2 allocated the description buffer itself; this is what the
    // delete message frees, so a caller's buffer is never released here.
    velk::addr32_t own_description;
};
struct DatnamRecord {
    screen::PozHeader head;
    DatnamDefinition def;
    char pattern[kPatternLen];
    uint8_t state;
    uint8_t choice_byte;  // the yes/no field's own byte
    // The yes/no byte as it was last acted on; follow_choice compares against it to do its work
    // only on a change.
    uint8_t last_choice;
    // Handle of the child entered last. Key and leave messages go there, since a key message
    // carries the key where others carry the field number.
    int16_t current;
    // The existing file the choice value answers for: another existing file
    // typed afterwards is asked about again, never overwritten unasked.
    char answered[23];
};
#pragma pack(pop)
static_assert(sizeof(DatnamDefinition) == 34, "file-name field definition");

// Width of the caller's name field. It must stay equal to the width DIS_DATNAM2 gives the edit
// field, because names are read and padded over exactly this many characters.
int name_length(const DatnamRecord* r) { return (r->def.flags & kPathName) != 0 ? 22 : 12; }
// The caller's choice value: negative for no file, 0 for not yet answered, 1 overwrite, 2 append.
// Without a choice variable it reads as 0, that is, unanswered.
int16_t choice_value(const DatnamRecord* r) {
    return r->def.choice != 0 ? velk::get_i16(velk::from_addr<uint8_t>(r->def.choice)) : int16_t{0};
}
void set_choice_value(DatnamRecord* r, int16_t v) {
    if (r->def.choice != 0) velk::put_le16(velk::from_addr<uint8_t>(r->def.choice), static_cast<uint16_t>(v));
}
// Reads the caller's variable itself, so a check on it belongs after the child field has handled
// its own message.
std::string current_name(const DatnamRecord* r) {
    return velk::stripped(velk::from_addr<char>(r->def.name), static_cast<size_t>(name_length(r)));
}

// The pattern in force: the caller's, or "*." and the extension of the name.
void set_pattern(DatnamRecord* r) {
    std::string p;
    if (r->def.pattern != 0) {
        p = velk::stripped(velk::from_addr<char>(r->def.pattern), kPatternLen);
    } else {
        // With no caller's pattern, "REPORT.TXT" gives "*.TXT", while "REPORT" and "REPORT." both
        // give "*.*" because there is no extension to take.
        const std::string name = current_name(r);
        const size_t dot = name.rfind('.');
        p = dot == std::string::npos || dot + 1 == name.size() ? std::string("*.*") : "*." + name.substr(dot + 1);
    }
    put_field(r->pattern, kPatternLen, p);
}

// The index is the slot: 0 choice, 1 name, 2 description. Absent slots are skipped, so callers
// need not know which children exist.
void redraw(const DatnamRecord* r, int i) {
    if (r->def.handle[i] > 0) send(msg::kFldReload, r->def.handle[i], 0, r->def.field[i]);
}

// False when the stored description could not be read: the field keeps
// what it holds (told when `tell`), never a blank the caller would store.
bool fetch_description(DatnamRecord* r, const std::string& name, bool tell) {
    // Nothing to fetch counts as success, so a caller treats false as a failed read and nothing
    // else.
    if ((r->def.flags & kFetchDescription) == 0 || r->def.description == 0) return true;
    bool unreadable = false;
    const std::string stored = stored_description(name, unreadable);
    if (unreadable) {
        if (tell) refuse(kTxtNotRead, name);
        return false;
    }
    // Reached only after a good read; the buffer is overwritten as a whole and the child is then
    // told to reload it from there.
    std::memcpy(velk::from_addr<char>(r->def.description), stored.data(), kDescLen);
    redraw(r, 2);
    return true;
}

// The yes/no field switches name and description on and off.
void follow_choice(DatnamRecord* r) {
    // Called after every key and on leaving the yes/no field; without this test each call would
    // send the enable messages again and touch the choice value.
    if (r->choice_byte == r->last_choice) return;
    r->last_choice = r->choice_byte;
    const bool on = (r->choice_byte & 1) != 0;
    r->def.flags = static_cast<int16_t>(on ? r->def.flags & ~kSwitchedOff : r->def.flags | kSwitchedOff);
    const int16_t message = on ? msg::kFldEnable : msg::kFldDisable;
    send(message, r->def.handle[1], 0, r->def.field[1]);
    // For existing files only, the description is display text with no input, so there is nothing
    // to enable or disable.
    if ((r->def.flags & kMayBeNew) != 0) send(message, r->def.handle[2], 0, r->def.field[2]);
    const int16_t v = choice_value(r);
    // Keeps the choice value in step with the switch. Switching on turns -1 into 0, so an existing
    // file is asked about again; switching off turns 0, 1 or 2 into -1. A value already on the
    // right side is left alone.
    if (on && v < 0) set_choice_value(r, 0);
    if (!on && v >= 0) set_choice_value(r, -1);
}

// The check of the name: 0 accepted, 2 no file wanted, 9 refused (the
// field stays).
int16_t check_name(DatnamRecord* r, bool confirming) {
    const int16_t flags = r->def.flags;
    if ((flags & kSwitchedOff) != 0) return 0;
    const int len = name_length(r);
    char* field = velk::from_addr<char>(r->def.name);
    std::string name = current_name(r);
    if (static_cast<int>(name.size()) > kMaxTyped) name.resize(kMaxTyped);
    if (name.empty()) {
        if ((flags & (kEmptyOk | kWithChoice)) != 0) {
            // An empty name means no file, so the choice value is made negative. The results 2 and
            // 0 both let the user go on, since the handler tests only for 9.
            set_choice_value(r, -1);
            return (flags & kWithChoice) != 0 ? int16_t{2} : int16_t{0};
        }
        refuse(kTxtBadName, name);
        return 9;
    }
    if ((flags & kPattern) != 0) {
        const std::string pattern = velk::stripped(r->pattern, kPatternLen);
        // A name without a point takes the extension of the pattern: "REPORT" with "*.TXT" becomes
        // "REPORT.TXT". A pattern whose extension holds a wildcard, such as "*.*", adds nothing.
        if (name.find('.') == std::string::npos) {
            const size_t dot = pattern.rfind('.');
            const std::string ext = dot == std::string::npos ? std::string() : pattern.substr(dot + 1);
            if (!ext.empty() && ext.find_first_of("*?") == std::string::npos) {
                const std::string longer = name + "." + ext;
                // Tested before anything is written. In a 12-character field "LETTER12" grows to
                // exactly 12 with ".TXT" and fits, while "LETTER123" would need 13 and is refused
                // with the field unchanged.
                if (static_cast<int>(longer.size()) > len) {
                    refuse(kTxtBadName, name);
                    return 9;
                }
                name = longer;
                put_field(field, static_cast<size_t>(len), name);
                redraw(r, 1);
            }
        }
        char path[262] = {};
        char part[262] = {};
        std::memcpy(path, name.data(), name.size());
        // The pattern is matched against the part GETFN takes out of a copy of the name, not
        // against the field itself, so the typed text stays as it is.
        GETFN(path, sizeof path, part, sizeof part);
        char mask[kPatternLen + 1] = {};
        std::memcpy(mask, pattern.data(), std::min<size_t>(pattern.size(), kPatternLen));
        if (MASKFN(part, sizeof part, mask, sizeof mask) != 1) {
            refuse(kTxtNoMatch, pattern);
            return 9;
        }
    }
    // A plain name gets no folder part and no root: it stays in the
    // project folder. Path names are the field's purpose with 0x008.
    char checked[262] = {};
    std::memcpy(checked, name.data(), name.size());
    int16_t result = 0;
    // Done on a copy, after the extension has been added, so the test sees the name that will be
    // used.
    const int16_t test_flags = (flags & kPathName) != 0 ? int16_t{4} : int16_t{164};
    if (PFADTEST(test_flags, checked, sizeof checked, result) != 0 ||
        ((flags & (kMayBeNew | kWithDescription)) == (kMayBeNew | kWithDescription) && !describable(name))) {
        refuse(kTxtBadName, name);
        return 9;
    }
    char probe[262] = {};
    std::memcpy(probe, name.data(), name.size());
    if (name.find_first_of("*?") == std::string::npos && FILEXI(probe, sizeof probe) == 1) {
        const bool other_file = r->answered[0] != '\0' && name != r->answered;
        // Asks when no answer is there yet, or when an answer was given for another file. A
        // positive value the caller set beforehand counts as answered, because no name has been
        // remembered for it.
        if ((flags & kMayBeNew) != 0 && (choice_value(r) == 0 || (choice_value(r) > 0 && other_file))) {
            bool unreadable = false;
            const std::string stored = stored_description(name, unreadable);
            // A file whose description cannot be read is not taken to be
            // overwritten: its description would be written over blank.
            if (unreadable) {
                refuse(kTxtNotRead, name);
                return 9;
            }
            if ((r->state & kThreeWay) != 0) {
                load(kTxtQuestionOverwrite, {name, stored});
                const int16_t chosen = three_way(choice_value(r));
                // Cancel keeps the user in the field and leaves the choice value and the
                // remembered name as they were, so the next check asks again.
                if (chosen == 0) return 9;
                set_choice_value(r, chosen);
            } else {
                if (ask(kTxtQuestionOverwrite, {name, stored}) != velk::msgbox::kResultYes) return 9;
                set_choice_value(r, 1);
            }
            // Remembers which file the answer was for. The buffer is cleared first and at most 22
            // characters are copied, so it always ends in a NUL and can be compared as a string
            // above.
            std::memset(r->answered, 0, sizeof r->answered);
            std::memcpy(r->answered, name.data(), std::min(name.size(), sizeof r->answered - 1));
        }
        // Fetched only on leaving the name, not on confirming the mask: at confirmation the
        // description may already have been edited and must not be replaced.
        if (!confirming && !fetch_description(r, name, true)) return 9;
        return 0;
    }
    // A file that does not exist is fine when a new one may be made or a missing one is allowed;
    // no question is needed and the choice value is not changed.
    if ((flags & (kMayBeNew | kMissingOk)) != 0) return 0;
    refuse(kTxtMissingFile, name);
    return 9;
}

// Leaving the description of a file to be overwritten: a changed
// description replaces the stored one only when the user says so. False
// (the field stays) when the stored one could not be read to ask.
bool check_description(DatnamRecord* r) {
    // Works only for a name that may be new, with a positive choice value, and only until the
    // question has been settled once.
    if ((r->def.flags & kMayBeNew) == 0 || (r->state & kReplacedOnce) != 0 || choice_value(r) <= 0) return true;
    if (r->def.description == 0) return true;
    const std::string name = current_name(r);
    bool unreadable = false;
    const std::string stored = stored_description(name, unreadable);
    if (unreadable) {
        refuse(kTxtNotRead, name);
        return false;
    }
    // Set after the read has succeeded but before the comparison: a failed read is tried again at
    // the next leave, while an unchanged description also counts as settled.
    r->state |= kReplacedOnce;
    char* typed = velk::from_addr<char>(r->def.description);
    if (std::memcmp(typed, stored.data(), kDescLen) == 0) return true;
    // Any answer but yes puts the stored description back into the caller's buffer and on the
    // screen.
    if (ask(kTxtReplaceDescription, {stored, name, std::string(typed, kDescLen)}) != velk::msgbox::kResultYes) {
        std::memcpy(typed, stored.data(), kDescLen);
        redraw(r, 2);
    }
    return true;
}

// The file overview on the list key of the name field.
void choose_from_overview(DatnamRecord* r) {
    const int16_t f = r->def.flags;
    int16_t flags = 5;
    if ((f & kPattern) != 0) flags |= 0x10;
    if ((f & kSecondState) != 0) flags |= 0x40;
    if ((f & kPathName) != 0) flags |= 0x200 | 0x1000;
    char description[kDescLen];
    int16_t result = 1;
    DIS_DATUEB(flags, r->pattern, kPatternLen, velk::from_addr<char>(r->def.name), name_length(r), description,
               kDescLen, result);
    // Only 0 and -2 are taken as a selection; with any other result the field, its state and its
    // description are left alone.
    if (result != 0 && result != -2) return;
    // Taken like typed text: the mask sees the field changed.
    send(msg::kFldReedit, r->def.handle[1], 0, r->def.field[1]);
    // Another file may have been chosen, so the question about a changed description is open
    // again.
    r->state &= static_cast<uint8_t>(~kReplacedOnce);
    // told when the name is left: its check reads the description again.
    (void)fetch_description(r, current_name(r), false);
}

int datnam_slot(const DatnamRecord* r, int16_t field) {
    // The handle must be checked along with the number, because an absent child has field number 0
    // and would otherwise match a message that carries 0. Gives -1 when the number is none of this
    // object's fields.
    for (int i = 0; i < 3; ++i)
        if (r->def.handle[i] > 0 && r->def.field[i] == field) return i;
    return -1;
}

int32_t datnam_handler(const int16_t& message, void* record, void* a, void* b) {
    // The size and creation messages are answered before the record pointer is used at all; keep
    // anything that reads the record below them.
    if (message == screen::kPozMsgSize) return sizeof(DatnamRecord);
    if (message == screen::kPozMsgCreated) return 0;
    auto* r = static_cast<DatnamRecord*>(record);
    const int16_t bf = arg16(b);
    switch (message) {
        case screen::kPozMsgDeleted:
            // Children go first, then the description buffer they may have been working on.
            // Handles and address are set to 0, so a second pass would find nothing to release.
            for (int16_t& h : r->def.handle) {
                if (h > 0) POZ_LOE(h);
                h = 0;
            }
            if (r->def.own_description != 0) HEAP_FREE(r->def.own_description);
            r->def.own_description = 0;
            return 0;
        case msg::kFldDefine: {
            const velk::addr32_t at = address_in(a);
            if (at != 0) std::memcpy(&r->def, velk::from_addr<void>(at), sizeof r->def);
            // A new definition starts with no answers and with the three-way question off, so
            // DIS_DATNKEY has to be called after the field has been created.
            r->state = 0;
            std::memset(r->answered, 0, sizeof r->answered);
            set_pattern(r);
            return 0;
        }
        // Replaces the name from outside. The pattern is derived again, as it may come from the
        // extension, and the description question is open again for the new name.
        case kMsgNewName: {
            const velk::addr32_t at = address_in(a);
            if (at != 0) {
                const std::string name = velk::stripped(velk::from_addr<char>(at), kPatternLen);
                put_field(velk::from_addr<char>(r->def.name), static_cast<size_t>(name_length(r)), name);
            }
            set_pattern(r);
            r->state &= static_cast<uint8_t>(~kReplacedOnce);
            redraw(r, 1);
            return 0;
        }
        case kMsgThreeWay: {
            const int16_t value = arg16(b);
            // Checked here as well as in DIS_DATNKEY, so the message gives the same -5 when it is
            // sent directly.
            if (value != 0 && value != 0x400) return -5;
            if (arg16(a) == 1)
                r->state |= kThreeWay;
            else
                r->state &= static_cast<uint8_t>(~kThreeWay);
            return 0;
        }
        case msg::kFldEnter: {
            const int i = datnam_slot(r, bf);
            if (i < 0) return 0;
            // Remembered before the call is passed on, because the key and leave messages that
            // follow rely on it.
            r->current = r->def.handle[i];
            return POZ_CALL(message, r->current, a, b);
        }
        case msg::kFldKey: {
            if (r->current <= 0) return 0;
            if (b != nullptr && r->current == r->def.handle[1] && (r->def.flags & kSwitchedOff) == 0) {
                int16_t& key = *static_cast<int16_t*>(b);
                // Either the list key or the field's own button code, 2000 plus the field number:
                // for name field 7 that is 2007. Only the name field reacts, and only while it is
                // switched on.
                if (key == kKeyList || key == kListButton + r->def.field[1]) {
                    choose_from_overview(r);
                    // Zeroed in the sender's variable, and the name field never receives the key.
                    key = 0;
                    return 0;
                }
            }
            const int32_t answer = POZ_CALL(message, r->current, a, b);
            // The child has to handle the key first, since it is the child that changes the yes/no
            // byte compared here.
            if (r->current == r->def.handle[0]) follow_choice(r);
            return answer;
        }
        case msg::kFldLeave: {
            if (r->current <= 0) return 0;
            // The child leaves first and may itself keep the focus. The checks below run only when
            // it lets go, and they add the focus-kept bit to its answer instead of replacing it.
            int32_t answer = POZ_CALL(message, r->current, a, b);
            if (r->current == r->def.handle[0]) {
                follow_choice(r);
            } else if (r->current == r->def.handle[1] && (answer & kFocusKept) == 0) {
                if (check_name(r, false) == 9) answer |= kFocusKept;
            } else if (r->current == r->def.handle[2] && (answer & kFocusKept) == 0) {
                if (!check_description(r)) answer |= kFocusKept;
            }
            return answer;
        }
        case msg::kFldCheck: {
            const int i = datnam_slot(r, bf);
            if (i < 0) return 0;
            // On confirming, the child's own objection wins and is passed on unchanged. Only the
            // name is then checked again by this object; the other children have had their say.
            const int32_t inner = POZ_CALL(message, r->def.handle[i], a, b);
            if (inner != 0 || i != 1) return inner;
            return check_name(r, true) == 9 ? int32_t{9} : int32_t{0};
        }
        default: {
            // Other messages go to the child whose field number they carry. Without a match, only
            // messages in the focus range go on, to the child entered last; the rest are answered
            // with 0.
            const int i = datnam_slot(r, bf);
            if (i >= 0) return POZ_CALL(message, r->def.handle[i], a, b);
            return r->current > 0 && message >= msg::kFldFocusFirst && message <= msg::kFldFocusLast
                       ? POZ_CALL(message, r->current, a, b)
                       : 0;
        }
    }
}

// ---- data-file field ----

enum VlkBits : int16_t {
    kVlkMayBeNew = 0x01,
    kVlkWithDescription = 0x02,
    kVlkZeroNone = 0x04,
    kVlkOnlyNew = 0x08,
    kVlkNoQuestion = 0x10,
    kVlkFetch = 0x40,
    // Marks a buffer MAF_VLK allocated, which the delete message then frees. The same bit has
    // another meaning in the caller's flags, so those must be masked before this one is set.
    kVlkOwnDescription = 0x100,  // the description buffer is the field's own
};

#pragma pack(push, 2)
// Copied as one block like the file-name definition: 2 + 12 + 4 + 2 + 4 = 24 bytes. The number has
// the mask's field number and the description the next one.
struct VlkDefinition {
    int16_t flags;
    velk::addr32_t number, alignment, description;
    char kind[3];
    char pad;
    int16_t field;
    int16_t h_number, h_description;
};
struct VlkRecord {
    screen::PozHeader head;
    VlkDefinition def;
    // The alignment the present file number belongs to. It lies outside the definition, so a
    // definition message does not set it.
    int16_t alignment_seen;
    int16_t current;
};
#pragma pack(pop)
static_assert(sizeof(VlkDefinition) == 24, "data-file field definition");

// An unbound variable has address 0 and reads as 0; the alignment may be unbound. The matching
// write is then simply skipped.
int16_t read16(velk::addr32_t at) { return at == 0 ? int16_t{0} : velk::get_i16(velk::from_addr<uint8_t>(at)); }
void write16(velk::addr32_t at, int16_t v) {
    if (at != 0) velk::put_le16(velk::from_addr<uint8_t>(at), static_cast<uint16_t>(v));
}
// Builds the file name from kind, alignment and number. Of the record it uses only the kind, which
// lets MAF_VLK call it with a temporary record.
std::string vlk_name(const VlkRecord* r, int16_t alignment, int16_t number) {
    char name[13];
    VLKNAM(int16_t{3}, r->def.kind, 3, alignment, number, name, sizeof name);
    return velk::stripped(name, sizeof name);
}
// False when the stored description could not be read: the field keeps
// what it holds (told when `tell`), never a blank the caller would store.
bool vlk_fetch(VlkRecord* r, bool tell) {
    if (r->def.description == 0) return true;
    char d[kDescLen];
    const std::string name = vlk_name(r, read16(r->def.alignment), read16(r->def.number));
    // Read into a local buffer first, so the caller's description is still intact when the read
    // fails.
    if (read_description(int16_t{0}, name.data(), static_cast<int32_t>(name.size()), d, kDescLen) == kUnreadable) {
        if (tell) refuse(kTxtNotRead, name);
        return false;
    }
    std::memcpy(velk::from_addr<char>(r->def.description), d, kDescLen);
    if (r->def.h_description > 0)
        send(msg::kFldReload, r->def.h_description, 0, static_cast<int16_t>(r->def.field + 1));
    return true;
}
void vlk_blank_description(VlkRecord* r) {
    if (r->def.description == 0) return;
    std::memset(velk::from_addr<char>(r->def.description), ' ', kDescLen);
    if (r->def.h_description > 0)
        send(msg::kFldReload, r->def.h_description, 0, static_cast<int16_t>(r->def.field + 1));
}

// The check: 0 accepted; a refusal gives 9 when the field is left and the
// mask's own result when it is confirmed (9 or 1).
int16_t vlk_check(VlkRecord* r, bool confirming) {
    const int16_t f = r->def.flags;
    const int16_t alignment = read16(r->def.alignment), number = read16(r->def.number);
    // Without a bound alignment the files are those of alignment 0.
    if ((f & kVlkZeroNone) != 0 && (number == 0 || (alignment == 0 && r->def.alignment != 0))) {
        vlk_blank_description(r);
        return 0;
    }
    if (alignment < 0 || alignment > 999) {
        refuse(kTxtBadAlignment, std::to_string(alignment));
        return 9;
    }
    // The ranges, 0 to 999 and 1 to 99, are checked before a name is built, so VLKNAM is not
    // called here with numbers outside them.
    if (number < 1 || number > 99) {
        refuse(kTxtBadFileNumber, std::to_string(number));
        return 9;
    }
    std::string name = vlk_name(r, alignment, number);
    char probe[16] = {};
    // At most 13 of the 16 zeroed bytes are filled, so the probe always ends in a NUL.
    std::memcpy(probe, name.data(), std::min<size_t>(name.size(), 13));
    if (FILEXI(probe, sizeof probe) == 1) {
        int16_t answer = 0;
        // The test for only-new files sits inside this branch, so kVlkNoQuestion skips it together
        // with the overwrite question.
        if ((f & kVlkMayBeNew) != 0 && (f & kVlkNoQuestion) == 0) {
            if ((f & kVlkOnlyNew) != 0) {
                refuse(kTxtOnlyNew, name);
                return 9;
            }
            char d[kDescLen];
            std::memset(d, ' ', sizeof d);
            // A file whose description cannot be read is not taken to be
            // overwritten: its description would be written over blank.
            if (read_description(int16_t{0}, name.data(), static_cast<int32_t>(name.size()), d, kDescLen) ==
                kUnreadable) {
                refuse(kTxtNotRead, name);
                return 9;
            }
            answer = ask(kTxtQuestionOverwrite, {name, std::string(d, kDescLen)}) == velk::msgbox::kResultYes
                         ? int16_t{0}
                         : int16_t{9};
        }
        // The description is fetched only on leaving the number and only if the file was accepted;
        // confirming the mask leaves the description as it is.
        if (answer == 0 && !confirming && (f & kVlkFetch) != 0 && !vlk_fetch(r, true)) return 9;
        return answer;
    }
    if ((f & kVlkMayBeNew) == 0) {
        refuse(kTxtMissingFile, name);
        // The one refusal that differs when confirming: a missing file gives 1 then, while the
        // other refusals give 9 in both cases.
        return confirming ? int16_t{1} : int16_t{9};
    }
    return 0;
}

// Another alignment: the file number no longer means anything. True when
// the number was reset.
bool vlk_follow_alignment(VlkRecord* r) {
    const int16_t n = r->def.field;
    if (read16(r->def.alignment) == r->alignment_seen) return false;
    r->alignment_seen = read16(r->def.alignment);
    // The number is reset and the new alignment noted in the same step, so a second call finds
    // nothing changed and does not reset again.
    write16(r->def.number, 0);
    if ((r->def.flags & kVlkWithDescription) != 0) {
        // A description the user can type goes back through the child's restore message; one that
        // is only shown is blanked. Both need the reload that follows to appear on the screen.
        if ((r->def.flags & kVlkMayBeNew) != 0 && r->def.h_description > 0)
            send(msg::kFldRestore, r->def.h_description, 0, static_cast<int16_t>(n + 1));
        else
            vlk_blank_description(r);
        if (r->def.h_description > 0) send(msg::kFldReload, r->def.h_description, 0, static_cast<int16_t>(n + 1));
    }
    send(msg::kFldReload, r->def.h_number, 0, n);
    return true;
}

int32_t vlk_handler(const int16_t& message, void* record, void* a, void* b) {
    if (message == screen::kPozMsgSize) return sizeof(VlkRecord);
    if (message == screen::kPozMsgCreated) return 0;
    auto* r = static_cast<VlkRecord*>(record);
    const int16_t bf = arg16(b), n = r->def.field;
    // Maps a field number to the child's handle; other numbers give 0, which the branches below
    // take as not ours.
    auto inner = [&](int16_t field) {
        if (field == n) return r->def.h_number;
        if (field == n + 1) return r->def.h_description;
        return int16_t{0};
    };
    switch (message) {
        case screen::kPozMsgDeleted:
            for (int16_t* h : {&r->def.h_number, &r->def.h_description}) {
                if (*h > 0) POZ_LOE(*h);
                *h = 0;
            }
            // The buffer is freed only when it is the field's own, and only after both children
            // are gone. A caller's buffer is just forgotten.
            if ((r->def.flags & kVlkOwnDescription) != 0 && r->def.description != 0) HEAP_FREE(r->def.description);
            r->def.description = 0;
            return 0;
        case msg::kFldDefine: {
            const velk::addr32_t at = address_in(a);
            if (at != 0) std::memcpy(&r->def, velk::from_addr<void>(at), sizeof r->def);
            return 0;
        }
        case msg::kFldEnter: {
            const int16_t h = inner(bf);
            if (h <= 0) return 0;
            r->current = h;
            // Entering the number takes the present alignment as its own, so leaving resets the
            // number only if the alignment changed in between.
            if (h == r->def.h_number) r->alignment_seen = read16(r->def.alignment);
            return POZ_CALL(message, h, a, b);
        }
        case msg::kFldKey: {
            if (r->current <= 0) return 0;
            int16_t local = 0;
            // Bound to a local zero when no key is passed, so the code below can read and clear it
            // without testing again.
            int16_t& key = b != nullptr ? *static_cast<int16_t*>(b) : local;
            if (r->current == r->def.h_number && (key == kKeyList || key == kListButton + n)) {
                const int16_t flags = 0x1100;
                const std::string empty(kDescLen, ' ');
                // Copies go to the selection list, and only the number is written back, and only
                // on a positive result; the caller's alignment is not changed from here.
                int16_t alignment = read16(r->def.alignment), number = read16(r->def.number), result = 0;
                VLKMEN(flags, r->def.kind, 3, empty.data(), kDescLen, empty.data(), kDescLen, alignment, number,
                       result);
                if (result > 0) {
                    write16(r->def.number, number);
                    send(msg::kFldReedit, r->def.h_number, 0, n);
                    // told when the number is left: its check reads the description again.
                    if ((r->def.flags & kVlkFetch) != 0) (void)vlk_fetch(r, false);
                }
                send(msg::kFldState, r->def.h_number, 0, n);
                key = 0;
                return 0;
            }
            return POZ_CALL(message, r->current, a, b);
        }
        case msg::kFldLeave: {
            if (r->current <= 0) return 0;
            int32_t answer = POZ_CALL(message, r->current, a, b);
            if (r->current != r->def.h_number || (answer & kFocusKept) != 0) return answer;
            // After a reset the number is 0 and has nothing to check, so the user may leave
            // without a message about a number the reset itself caused.
            if (vlk_follow_alignment(r)) return answer;
            if (vlk_check(r, false) != 0) answer |= kFocusKept;
            return answer;
        }
        case msg::kFldCheck: {
            const int16_t h = inner(bf);
            if (h <= 0) return 0;
            const int32_t answer = POZ_CALL(message, h, a, b);
            if (answer != 0 || h != r->def.h_number) return answer;
            return vlk_check(r, true);
        }
        case msg::kFldChanged: {
            // The alignment is edited in another field of the mask.
            const int16_t h = inner(bf);
            const int32_t answer = h > 0 ? POZ_CALL(message, h, a, b) : 0;
            // The child sees the change first. The message comes once for each field told, so the
            // alignment is compared only when it is the number's turn.
            if (bf == n) vlk_follow_alignment(r);
            return answer;
        }
        default: {
            const int16_t h = inner(bf);
            if (h > 0) return POZ_CALL(message, h, a, b);
            return r->current > 0 && message >= msg::kFldFocusFirst && message <= msg::kFldFocusLast
                       ? POZ_CALL(message, r->current, a, b)
                       : 0;
        }
    }
}

// ---- name and description proposal ----

// Wraps a file-name field: when the watched field changes, the file name
// and the description are proposed from the text typed there. The
// proposed name keeps at most 8 characters before the point, so it always
// fits the 13-byte target with its extension and NUL.
constexpr int kProposalStem = 8, kTargetLen = 13, kSourceLen = 13;

#pragma pack(push, 2)
// Copied as a block by the definition message. Here field is the number of the name inside the
// wrapped object, the description is the one after it, and watched is the field whose text is
// used.
struct BeznamDefinition {
    int16_t flags;
    velk::addr32_t source;
    int16_t watched;
    velk::addr32_t target;
    int16_t field;
    velk::addr32_t description;
    int16_t template_text;
    int16_t wrapped;
    char extension[3];
    char pad;
};
struct BeznamRecord {
    screen::PozHeader head;
    BeznamDefinition def;
};
#pragma pack(pop)
static_assert(sizeof(BeznamDefinition) == 26, "proposal definition");

// The wrapped field first treats the new text as edited and then reloads it, so a proposal goes
// through the same messages as a choice from the overview.
void tell_wrapped(const BeznamRecord* r, int16_t field) {
    send(msg::kFldReedit, r->def.wrapped, 0, field);
    send(msg::kFldReload, r->def.wrapped, 0, field);
}

void propose_name(BeznamRecord* r, const std::string& typed) {
    if (r->def.target == 0) return;
    const size_t point = typed.find('.');
    // The text before the first point becomes the stem, cut to 8 characters: "LETTERHEAD" and
    // "LETTERHEAD.OLD" both give "LETTERHE", and the typed extension is dropped in favour of the
    // stored one.
    std::string stem = point == std::string::npos ? typed.substr(0, kProposalStem) : typed.substr(0, point);
    while (!stem.empty() && stem.back() == ' ') stem.pop_back();
    // A blank source, or one that starts with a point, proposes nothing and leaves the target as
    // it was.
    if (stem.empty()) return;
    if (static_cast<int>(stem.size()) > kProposalStem) stem.resize(kProposalStem);
    std::string name = stem + ".";
    // The extension always has three characters, padded with blanks, which are taken off again
    // afterwards: extension "TX " gives "LETTER.TX".
    name.append(r->def.extension, 3);
    while (!name.empty() && name.back() == ' ') name.pop_back();
    char* target = velk::from_addr<char>(r->def.target);
    put_field(target, kTargetLen - 1, name);
    target[kTargetLen - 1] = '\0';
    tell_wrapped(r, r->def.field);
}

void propose_description(BeznamRecord* r, const std::string& typed) {
    // Needs both a template text and a buffer to write to; without them the description is left
    // alone, as it is when the text cannot be loaded.
    if (r->def.template_text == 0 || r->def.description == 0) return;
    if (PTVEIN(r->def.template_text) != 0) return;
    PTVTXT(typed.data(), static_cast<int32_t>(typed.size()), static_cast<int16_t>(typed.size()));
    char d[kDescLen + 1];
    std::memset(d, ' ', sizeof d);
    PTVKOP(int16_t{1}, d, sizeof d, int16_t{kDescLen});
    // NULs left by the text routine become blanks, because the description is a fixed field of 40
    // characters without a terminator.
    for (char& c : d)
        if (c == '\0') c = ' ';
    std::memcpy(velk::from_addr<char>(r->def.description), d, kDescLen);
    tell_wrapped(r, static_cast<int16_t>(r->def.field + 1));
}

int32_t beznam_handler(const int16_t& message, void* record, void* a, void* b) {
    if (message == screen::kPozMsgSize) return sizeof(BeznamRecord);
    if (message == screen::kPozMsgCreated) return 0;
    auto* r = static_cast<BeznamRecord*>(record);
    switch (message) {
        case screen::kPozMsgDeleted:
            // The wrapper owns the field it wraps, so its caller must not release that field
            // separately after handing it over.
            if (r->def.wrapped > 0) POZ_LOE(r->def.wrapped);
            r->def.wrapped = 0;
            return 0;
        case kMsgDescDefine: {
            const velk::addr32_t at = address_in(a);
            if (at != 0) std::memcpy(&r->def, velk::from_addr<void>(at), sizeof r->def);
            return 0;
        }
        case msg::kFldChanged: {
            // The wrapped field gets the message first and its answer is returned in any case; a
            // proposal does not alter the result.
            const int32_t answer = r->def.wrapped > 0 ? POZ_CALL(message, r->def.wrapped, a, b) : 0;
            // Here a carries the field that changed and b the field being told. Name and
            // description are therefore proposed in separate messages, each when its own number
            // comes up.
            if (arg16(a) != r->def.watched || r->def.source == 0) return answer;
            const std::string typed = velk::stripped(velk::from_addr<char>(r->def.source), kSourceLen);
            if (arg16(b) == r->def.field) propose_name(r, typed);
            if (arg16(b) == r->def.field + 1) propose_description(r, typed);
            return answer;
        }
        default: return r->def.wrapped > 0 ? POZ_CALL(message, r->def.wrapped, a, b) : 0;
    }
}

}  // namespace

bool describable(const std::string& name) {
    // A leading part in angle brackets is taken off before the index tries to make a key:
    // "<X>LETTER.TXT" is tested as "LETTER.TXT". Without a closing bracket the name is tested as
    // it stands.
    const size_t gt = name.starts_with('<') ? name.find('>') : std::string::npos;
    const std::string plain = gt == std::string::npos ? name : name.substr(gt + 1);
    char key[kKeySize];
    return DIS_NAMEIN(plain.data(), static_cast<int32_t>(plain.size()), key, sizeof key) == 0;
}

}  // namespace dindex

using namespace dindex;

int16_t DIS_DATNAM2(const int16_t& flags, const velk::addr32_t& name, const velk::addr32_t& pattern,
                    const velk::addr32_t& description, const velk::addr32_t& choice, const int16_t& field) {
    // The name variable is required, as the checks read and write it through its address; pattern,
    // description and choice may be 0.
    if (name == 0) return -1;
    const PozHandler handler = datnam_handler;
    const int16_t handle = POZ_NEU(int16_t{0}, handler, int16_t{2}, int16_t{0}, int16_t{0});
    if (handle < 0) return handle;
    DatnamDefinition def{};
    int16_t f = static_cast<int16_t>(flags & 0x0FFF);
    // A name that may be new is always a plain name, so the path flag is dropped and the field is
    // 12 wide. The width and the checks both follow from this.
    if ((f & kMayBeNew) != 0) f = static_cast<int16_t>(f & ~kPathName);
    // Without a description there is nothing to fetch. For existing files with one, fetching is
    // forced on; for new files the caller's own bit decides.
    if ((f & kWithDescription) == 0)
        f = static_cast<int16_t>(f & ~kFetchDescription);
    else if ((f & kMayBeNew) == 0)
        f = static_cast<int16_t>(f | kFetchDescription);
    def.name = name;
    def.pattern = pattern;
    def.description = description;
    def.choice = choice;
    uint8_t choice_byte = 1;
    int16_t next = field;
    // Stores what has been built so far in the record before releasing the object, so that the
    // delete message finds the children and the buffer already made. A status of 0 is turned into
    // -1, since callers take only negative values as failure.
    auto fail = [&](int16_t status) {
        if (DatnamRecord* r = record_of<DatnamRecord>(handle); r != nullptr) r->def = def;
        POZ_LOE(handle);
        return status < 0 ? status : int16_t{-1};
    };
    if ((f & kWithChoice) != 0) {
        const int16_t value = choice != 0 ? velk::get_i16(velk::from_addr<uint8_t>(choice)) : int16_t{0};
        // A start value of -1 gives a field that is switched off; -2 does the same and sets the
        // second state as well; 0 or more starts switched on.
        if (value < 0) f = static_cast<int16_t>(f | kSwitchedOff);
        if (value == -2) f = static_cast<int16_t>(f | kSecondState);
        choice_byte = (f & kSwitchedOff) != 0 ? 0 : 1;
        DatnamRecord* r = record_of<DatnamRecord>(handle);
        if (r == nullptr) return fail(-1);
        r->choice_byte = r->last_choice = choice_byte;
        // The yes/no field works on a byte inside the record, so the byte must be set first and
        // the record has to outlive that child. The definition message copies only the definition
        // and leaves this byte alone.
        const velk::addr32_t byte = velk::to_addr(&r->choice_byte);
        const int16_t jane_flags = (f & kSecondState) != 0 ? int16_t{0x100} : int16_t{0};
        def.field[0] = next;
        def.handle[0] = MAF_JANE(jane_flags, byte, int16_t{0}, next);
        if (def.handle[0] <= 0) return fail(def.handle[0]);
        // Numbers are given out in order and only to fields that exist: starting at 5, choice,
        // name and description get 5, 6 and 7, but without a choice the name gets 5 and the
        // description 6.
        ++next;
    }
    const bool off = (f & kSwitchedOff) != 0;
    const int16_t width = (f & kPathName) != 0 ? int16_t{22} : int16_t{12};
    def.field[1] = next;
    def.handle[1] = EDT_TEXT(int16_t{0}, width, int16_t{0}, edit_options((f & kAltInput) != 0, off), name, width, next);
    if (def.handle[1] <= 0) return fail(def.handle[1]);
    ++next;
    if ((f & kWithDescription) != 0) {
        if (def.description == 0) {
            velk::addr32_t buffer = 0;
            if (HEAP_ALLO(kDescLen, buffer) < 0 || buffer == 0) return fail(-1);
            std::memset(velk::from_addr<void>(buffer), ' ', kDescLen);
            // Noted in both places: description is what the field works on, own_description is
            // what the delete message must free.
            def.description = def.own_description = buffer;
        }
        const int16_t options = (f & kMayBeNew) != 0 ? edit_options(false, off) : int16_t{0};
        const velk::addr32_t desc = def.description;
        def.field[2] = next;
        def.handle[2] = EDT_TEXT(int16_t{0}, kDescLen, int16_t{0}, options, desc, kDescLen, next);
        if (def.handle[2] <= 0) return fail(def.handle[2]);
    }
    // Flags go in last, just before the definition is sent. Until then the record does not know
    // its children, which is why failures above go through fail.
    def.flags = f;
    send_definition(handle, &def, sizeof def);
    return handle;
}

int16_t DIS_DATNAM(const int16_t& flags, const velk::addr32_t& name, const velk::addr32_t& description,
                   const velk::addr32_t& choice, const int16_t& field) {
    const velk::addr32_t no_pattern = 0;
    return DIS_DATNAM2(flags, name, no_pattern, description, choice, field);
}

int16_t DIS_DATNEXT(const int16_t& mode, const int16_t& handle, const char* name, int32_t name_len) {
    if (mode != 0) return -1;
    char copy[kPatternLen];
    std::memset(copy, ' ', sizeof copy);
    // Names longer than 14 characters are cut and a negative length counts as 0, so the copy stays
    // within the buffer, which is blank where nothing was copied.
    if (name != nullptr) std::memcpy(copy, name, static_cast<size_t>(std::clamp<int32_t>(name_len, 0, kPatternLen)));
    velk::addr32_t at = velk::to_addr(copy);
    int16_t zero = 0;
    return static_cast<int16_t>(POZ_CALL(kMsgNewName, handle, &at, &zero));
}

int16_t DIS_DATNKEY(const int16_t& mode, const int16_t& handle, const int16_t& value) {
    // Mode 1 turns the three-way question on and 0 turns it off; a wrong mode gives -1 and a wrong
    // value -5 before any message is sent.
    if (mode != 0 && mode != 1) return -1;
    if (value != 0 && value != 0x400) return -5;
    int16_t m = mode, v = value;
    return static_cast<int16_t>(POZ_CALL(kMsgThreeWay, handle, &m, &v));
}

int16_t MAF_VLK(const int16_t& flags, const char* kind, int32_t kind_len, const velk::addr32_t& number,
                const velk::addr32_t& alignment, const velk::addr32_t& description, const int16_t& field) {
    if (number == 0) return -1;
    const PozHandler handler = vlk_handler;
    const int16_t handle = POZ_NEU(int16_t{0}, handler, int16_t{2}, int16_t{0}, int16_t{0});
    if (handle < 0) return handle;
    VlkDefinition def{};
    // Only the low byte is kept: the caller's 0x100 chooses the edit options below and would
    // otherwise be read as ownership of the description buffer, which would then be freed.
    int16_t f = static_cast<int16_t>(flags & 0xFF);
    if ((f & kVlkMayBeNew) == 0 && (f & kVlkWithDescription) != 0) f = static_cast<int16_t>(f | kVlkFetch);
    std::memset(def.kind, ' ', sizeof def.kind);
    if (kind != nullptr) std::memcpy(def.kind, kind, static_cast<size_t>(std::clamp<int32_t>(kind_len, 0, 3)));
    def.number = number;
    def.alignment = alignment;
    def.description = description;
    def.field = field;
    // As in DIS_DATNAM2, the unfinished definition goes into the record so that releasing the
    // object also releases what was created.
    auto fail = [&](int16_t status) {
        if (VlkRecord* r = record_of<VlkRecord>(handle); r != nullptr) r->def = def;
        POZ_LOE(handle);
        return status < 0 ? status : int16_t{-1};
    };
    const int16_t options = (flags & 0x100) != 0 ? int16_t{6} : int16_t{7};
    def.h_number = EDT_INT(int16_t{0}, int16_t{2}, options, number, int16_t{2}, field);
    if (def.h_number <= 0) return fail(def.h_number);
    if ((f & kVlkWithDescription) != 0) {
        if (def.description == 0) {
            velk::addr32_t buffer = 0;
            if (HEAP_ALLO(kDescLen, buffer) < 0 || buffer == 0) return fail(-1);
            std::memset(velk::from_addr<void>(buffer), ' ', kDescLen);
            def.description = buffer;
            f = static_cast<int16_t>(f | kVlkOwnDescription);
        }
        // Set before the description child is created: if that fails, the delete message needs the
        // ownership bit to free the buffer.
        def.flags = f;
        int16_t desc_options = (f & kVlkMayBeNew) != 0 ? options : int16_t{0};
        if ((f & kVlkMayBeNew) == 0) {
            // The object's own record has no definition yet, so a temporary one lends its kind to
            // vlk_name.
            VlkRecord probe{};
            probe.def = def;
            char* d = velk::from_addr<char>(def.description);
            // Clears the caller's buffer too when one was given, so a description that is only
            // shown starts either from the index or blank.
            std::memset(d, ' ', kDescLen);
            const std::string name = vlk_name(&probe, read16(alignment), read16(number));
            // a description only shown: blanks when it cannot be read.
            (void)INFOTRD(int16_t{0}, name.data(), static_cast<int32_t>(name.size()), d, kDescLen);
            desc_options = 0;
        }
        const velk::addr32_t desc = def.description;
        def.h_description =
            EDT_TEXT(int16_t{0}, kDescLen, int16_t{0}, desc_options, desc, kDescLen, static_cast<int16_t>(field + 1));
        if (def.h_description <= 0) return fail(def.h_description);
    }
    def.flags = f;
    send_definition(handle, &def, sizeof def);
    // The definition does not carry this value. Setting it here keeps the first change message
    // from taking the starting alignment for a new one and resetting the caller's number.
    if (VlkRecord* r = record_of<VlkRecord>(handle); r != nullptr) r->alignment_seen = read16(alignment);
    return handle;
}

int16_t DIS_BEZNAM2(const int16_t& flags, const velk::addr32_t& source, const int16_t& watched,
                    const velk::addr32_t& target, const velk::addr32_t& default_name, const int16_t& field,
                    const velk::addr32_t& description, const int16_t& template_text, const int16_t& wrapped) {
    const PozHandler handler = beznam_handler;
    const int16_t handle = POZ_NEU(int16_t{0}, handler, int16_t{2}, int16_t{0}, int16_t{0});
    if (handle < 0) return handle;
    BeznamDefinition def{};
    def.flags = flags;
    def.source = source;
    def.watched = watched;
    def.target = target;
    // With a yes/no choice the wrapped object gives its first number to the choice, so the name is
    // one further: field 5 makes the name 6 and the description 7.
    def.field = (flags & kWithChoice) != 0 ? static_cast<int16_t>(field + 1) : field;
    def.description = description;
    def.template_text = template_text;
    def.wrapped = wrapped;
    std::memset(def.extension, ' ', sizeof def.extension);
    // The extension is taken once, here, from the default name or, without one, from what the
    // target holds now. Later changes to the target do not affect the proposals.
    const velk::addr32_t from = default_name != 0 ? default_name : target;
    if (from != 0) {
        char name[kTargetLen + 1] = {};
        std::memcpy(name, velk::from_addr<char>(from), kTargetLen);
        char extension[4] = {};
        GEFEXT(name, kTargetLen, extension, 3);
        std::memcpy(def.extension, extension, 3);
        for (char& c : def.extension)
            if (c == '\0') c = ' ';
    }
    velk::addr32_t at = velk::to_addr(&def);
    int16_t length = sizeof def;
    // The definition is copied while this call runs, so the local struct may go out of scope
    // afterwards.
    POZ_CALL(kMsgDescDefine, handle, &at, &length);
    return handle;
}

int16_t DIS_BEZNAM(const int16_t& flags, const velk::addr32_t& source, const int16_t& watched,
                   const velk::addr32_t& target, const int16_t& field, const velk::addr32_t& description,
                   const int16_t& template_text, const int16_t& wrapped) {
    const velk::addr32_t no_default = 0;
    return DIS_BEZNAM2(flags, source, watched, target, no_default, field, description, template_text, wrapped);
}
