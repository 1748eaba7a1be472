// The file menu of a data kind: lists of the alignments (or the .VLK files)
// of a kind and of the numbered files of one alignment, each joined with
// its record of the file index, shown in a table window to choose from; a
// new entry can be made from the list or, for an empty numbered list, at
// once. Every listed file gets a record on the way.
//
// The lists are memory status tables of 98-byte rows (number, record) in
// number order; a number occurs once. Names from the folder are only ever
// turned into index keys here: nothing is opened by them.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "block/heap.h"
#include "block/lvs.h"
#include "block/stb.h"
#include "dindex/dindex.h"
#include "filesys/fileio.h"
#include "filesys/project.h"
#include "internal.h"
#include "runtime/fmtio.h"
#include "screen/registry.h"
#include "screen/textout.h"
#include "screen/textwin.h"
#include "velk/edit.h"
#include "velk/exec_info.h"
#include "velk/dates.h"
#include "velk/help.h"
#include "velk/mask.h"
#include "velk/menus.h"
#include "velk/messages.h"
#include "velk/ptext_screen.h"
#include "velk/ptv.h"
#include "velk/texts.h"
#include "velk/msgbox.h"
#include "velk/stbedit.h"
#include "velk/strutil.h"
#include "velk/tablewin.h"

namespace dindex {
namespace msg = velk::msg;
namespace {

// Each row is the number in two bytes, low byte first, followed by the index record. Code that
// wants the record of a row starts at offset 2.
constexpr int16_t kRowSize = 2 + kRecordSize;
constexpr int16_t kTxtNoData = 372, kTxtFound = 417, kMaskNew = 430, kTxtFileExists = 432, kTxtAxisExists = 433,
                  kTxtNothing = 434, kLayout = 435, kHelpLists = 487, kChapterAlignments = 200;
constexpr int16_t kKeyEnter = 13, kKeyEsc = 27, kKeyClose = 600, kKeyChoose = 3001, kKeyInfo = 9001, kKeyNew = 14100,
                  kKeyAllAlignments = 14200, kKeyInfoEdit = 15300;
constexpr int16_t kMenuBar = 437, kEntryNew = 438, kEntryAllAlignments = 439;
constexpr int16_t kTxtLineAlignment = 425, kTxtLineVirtual = 426, kTxtLineFile = 427;
constexpr int16_t kInfoLines = 2;
constexpr int16_t kMaxAlignments = 999;

// Bits that combine: with kVlkFiles and kAlignments both set, build_kinds merges the two sources
// into one list. kNumbered makes menu_list take the other path, through build_numbered, and
// kNewAllowed governs both the menu entry and the mask shown for an empty numbered list.
enum ListFlags : int16_t { kNumbered = 1, kVlkFiles = 2, kKindInside = 4, kAlignments = 8, kNewAllowed = 256 };

// Handler arguments may be absent; a null pointer reads as 0, which no field of the mask uses as
// its number.
int16_t arg16(const void* p) { return p == nullptr ? int16_t{0} : *static_cast<const int16_t*>(p); }

// All n characters must be digits; blanks and signs fail. value is written only on success, so a
// caller's preset survives a failure.
bool digits(const char* p, int n, int16_t& value) {
    int v = 0;
    for (int i = 0; i < n; ++i) {
        if (p[i] < '0' || p[i] > '9') return false;
        v = v * 10 + (p[i] - '0');
    }
    value = static_cast<int16_t>(v);
    return true;
}

// The file connected to the protocol unit is never listed.
bool is_protocol(const char* name) {
    bool exists = false;
    int32_t unit = 0;
    rt::inquire_file(name, exists, unit);
    return unit == rt::kProtocolUnit;
}

// The record of a key: read, or made from the folder and stored.
bool record_for(const Key& key, Record& r) {
    int16_t number = 0, flags = 0;
    // The tests run in this order: the key must be found, its record number must be above 0, and
    // the record must be readable. If one of them fails, the record is made new below.
    if (DIS_LSUCH(key.data(), kKeySize, number, flags) == 0 && number > 0 && DIS_RDSATZ(number, r.data()) == 0)
        return true;
    DIS_SATZINI(r.data());
    std::memcpy(r.data() + rec::kKey, key.data(), kKeySize);
    DIS_DATART(r.data());
    DIS_SATZZEIT(r.data());
    // Listed even when it cannot be stored (no index open).
    int16_t at = 0;
    DIS_WRSATZ(at, r.data());
    return true;
}

// Returns false for a number already in the table and leaves the first row as it is. Callers
// ignore that answer, which is how several files of one alignment end up as one row.
bool insert_row(int16_t table, int16_t number, const Record& r) {
    std::array<uint8_t, kRowSize> row{};
    row[0] = static_cast<uint8_t>(number);
    // Number 300 is 0x012C and is stored as the bytes 2C 01. number_at and number_listed rely on
    // the same order.
    row[1] = static_cast<uint8_t>(number >> 8);
    if (STB_SUCH(table, velk::to_addr(row.data())) > 0) return false;
    std::memcpy(row.data() + 2, r.data(), kRecordSize);
    return STB_SHR(table, int16_t{0}, velk::to_addr(row.data())) > 0;
}

int16_t rows_of(int16_t table) { return STB_INFO(table, int16_t{7}); }

void empty_table(int16_t table) {
    // a memory list of this call: a row left over is only shown.
    for (int16_t n = rows_of(table); n > 0; --n) (void)STB_LOE(table, n);
}

// The numbered files of one alignment, by the pattern kkkAAA??.VLK.
int16_t build_numbered(const char* pattern, int16_t table) {
    empty_table(table);
    int16_t alignment = 0;
    if (!digits(pattern + 3, 3, alignment)) return -1;
    char p[16] = {};
    std::memcpy(p, pattern, 12);
    int16_t ignored = 0;
    const uint32_t scan = ENTRY_AUF(ignored, p, sizeof p);
    if (scan == 0) return -1;
    FilesysDirEntry e;
    while (ENTRY_SUCH(scan, e) == 0) {
        if ((e.attributes & 0x10) != 0) continue;
        int16_t a = 0, sub = 0;
        // The question marks of the pattern also match letters, so both numbers are checked again
        // on the name found: PRD01205.VLK passes for alignment 12 with sub 5, PRD012AB.VLK is
        // skipped.
        if (!digits(e.name + 3, 3, a) || a != alignment || !digits(e.name + 6, 2, sub)) continue;
        Key key;
        if (host_name_key(e.name, key.data()) != 0 || DIS_SONDFL(key.data(), kKeySize) != 0) continue;
        if (is_protocol(e.name)) continue;
        Record r;
        if (!record_for(key, r)) continue;
        // The row carries the number within the alignment, not the alignment, which is the same
        // for the whole list.
        insert_row(table, sub, r);
    }
    // ending a folder scan: nothing was written.
    (void)ENTRY_ZU(scan);
    return 0;
}

// Alignments and .VLK files of a kind, one row per alignment number.
int16_t build_kinds(int16_t flags, int16_t table, const char* kind) {
    empty_table(table);
    // The alignments go in before the .VLK files. insert_row keeps the first row of a number, so a
    // file of an alignment already listed adds nothing.
    if ((flags & kAlignments) != 0) {
        velk::addr32_t buffer = 0;
        if (HEAP_ALLO(int32_t{2} * kMaxAlignments, buffer) < 0 || buffer == 0) return -1;
        auto* numbers = velk::from_addr<int16_t>(buffer);
        int16_t count = 0;
        list_alignments(numbers, kMaxAlignments, count);
        // The count is limited to the buffer's 999 numbers before it is used as a length for the
        // copy below.
        count = std::clamp<int16_t>(count, 0, kMaxAlignments);
        // Copied so that the heap block can be freed before the loop; the loop may then skip
        // entries without having to release anything.
        std::vector<int16_t> list(numbers, numbers + count);
        HEAP_FREE(buffer);
        for (int16_t n : list) {
            Key key;
            Record r;
            if (DIS_AXEEIN(n, key.data(), kKeySize) != 0 || !record_for(key, r)) continue;
            insert_row(table, n, r);
        }
    }
    if ((flags & kVlkFiles) != 0) {
        char p[8] = "*.VLK";
        int16_t ignored = 0;
        const uint32_t scan = ENTRY_AUF(ignored, p, sizeof p);
        // Rows already added for alignments stay in the table when the scan cannot be opened.
        if (scan == 0) return -1;
        FilesysDirEntry e;
        while (ENTRY_SUCH(scan, e) == 0) {
            if ((e.attributes & 0x10) != 0) continue;
            Key own;
            if (host_name_key(e.name, own.data()) != 0 || DIS_SONDFL(own.data(), kKeySize) != 0) continue;
            if (is_protocol(e.name)) continue;
            const bool first = std::memcmp(e.name, kind, 3) == 0;
            const bool inside = (flags & kKindInside) != 0 && std::memcmp(e.name + 3, kind, 3) == 0;
            if (!first && !inside) continue;
            int16_t number = 0;
            // Number 0 is skipped because DIS_AXEEIN makes keys only from 1 upwards; a numbered
            // list, in contrast, accepts alignment 000.
            if (!digits(e.name + 3, 3, number) || number == 0) continue;
            Key key;
            Record r;
            // The record shown is that of the alignment key, not of the file: PRD01201.VLK and
            // PRD01202.VLK both lead to the record of alignment 12.
            if (DIS_AXEEIN(number, key.data(), kKeySize) != 0 || !record_for(key, r)) continue;
            // Without kAlignments, a PRD file whose own index record has the lowest link bit set
            // does not bring its alignment into the list. A file with no readable record of its
            // own is not held back, and another file of the same alignment can still add the row.
            if ((flags & kAlignments) == 0 && std::memcmp(e.name, "PRD", 3) == 0) {
                Record own_record;
                int16_t at = 0, f = 0;
                if (DIS_LSUCH(own.data(), kKeySize, at, f) == 0 && at > 0 && DIS_RDSATZ(at, own_record.data()) == 0 &&
                    (get16(own_record, rec::kLink) & 1) != 0)
                    continue;
            }
            insert_row(table, number, r);
        }
        // ending a folder scan: nothing was written.
        (void)ENTRY_ZU(scan);
    }
    return 0;
}

// ---- the new-entry mask ----

// The two parts of the new-entry mask, number and description, as one
// field object: leaving the number checks it and shows the description
// stored under it; leaving a changed description stores it at once.
#pragma pack(push, 2)
struct NewEntryRecord {
    screen::PozHeader head;
    // current is the handle of the part that was entered last. It is 0 until the first enter
    // message, and key and leave messages do nothing while it is.
    int16_t number_object, description_object, current;
    int16_t table, alignment;
    // Addresses of the local variables in new_entry that the two fields edit. The object must
    // therefore be deleted before that call returns.
    velk::addr32_t number, description;
    char kind[3];
};
#pragma pack(pop)

// The alignment of a numbered list; a list of alignments has none (alignment
// 0 is a numbered list of its own: names with 000).
constexpr int16_t kNoAlignment = -1;
bool numbered_list(int16_t alignment) { return alignment >= 0; }

// A file name has two digits for its number, which limits a numbered list to 99; 1999 is the
// largest number DIS_AXEEIN turns into an alignment key.
int16_t entry_limit(const NewEntryRecord* r) { return numbered_list(r->alignment) ? int16_t{99} : int16_t{1999}; }

std::string entry_name(const char* kind, int16_t alignment, int16_t number) {
    char name[13];
    VLKNAM(int16_t{3}, kind, 3, alignment, number, name, sizeof name);
    // The name ends at its first blank, or after 12 characters when it has none, so the result
    // does not depend on a terminator.
    return std::string(name, static_cast<size_t>(std::find(name, name + 12, ' ') - name));
}

bool number_listed(int16_t table, int16_t number) {
    std::array<uint8_t, kRowSize> row{};
    row[0] = static_cast<uint8_t>(number);
    row[1] = static_cast<uint8_t>(number >> 8);
    return STB_SUCH(table, velk::to_addr(row.data())) > 0;
}

// A number already listed: the message at the default place (position 0),
// an alignment number written in three places.
std::string three_places(int16_t n) {
    char f[8];
    std::snprintf(f, sizeof f, "%3d", static_cast<int>(n));
    return f;
}
void listed_message(int16_t text, const std::string& value) {
    const int16_t kind = 1, position = 0, no_help = -1, no_object = 0;
    MLD_ALLG(kind, position, text, value.data(), static_cast<int32_t>(value.size()), static_cast<int16_t>(value.size()),
             no_help, no_object);
}

// False, with the message shown, when the index could not store it.
bool store_description(const char* kind, int16_t alignment, int16_t number, const char* description) {
    // A numbered file is addressed by its name with number 0, an alignment by its number with a
    // blank name. take_number reads descriptions by the same two forms.
    const bool numbered = numbered_list(alignment);
    const std::string name = numbered ? entry_name(kind, alignment, number) : std::to_string(number);
    const int16_t st = numbered ? INFOTWR(int16_t{0}, name.data(), static_cast<int32_t>(name.size()), description,
                                          rec::kDescriptionSize)
                                : INFOTWR(number, " ", 0, description, rec::kDescriptionSize);
    // With no index open nothing can be stored, and this counts as success so that a new entry can
    // still be made.
    if (st == 0 || !is_open()) return true;
    message(kTxtNotStored, 1, name);
    return false;
}

// The number just left: false (beep or message) when it cannot be taken;
// otherwise the description stored under it is shown.
bool take_number(NewEntryRecord* r) {
    int32_t n = 0;
    std::memcpy(&n, velk::from_addr<void>(r->number), 4);
    // The range is tested on the 32-bit value before it is narrowed: 65541 would become 5 in 16
    // bits and pass as a valid number.
    if (n <= 0 || n > entry_limit(r)) {
        BEEP();
        return false;
    }
    const auto n16 = static_cast<int16_t>(n);
    const bool numbered = numbered_list(r->alignment);
    const std::string name = numbered ? entry_name(r->kind, r->alignment, n16) : std::string();
    // A listed number is refused before the description is touched, so the text in that field
    // stays as it was.
    if (number_listed(r->table, n16)) {
        listed_message(numbered ? kTxtFileExists : kTxtAxisExists, numbered ? name : three_places(n16));
        return false;
    }
    char* d = velk::from_addr<char>(r->description);
    char stored[rec::kDescriptionSize];
    const int16_t read =
        numbered ? read_description(int16_t{0}, name.data(), static_cast<int32_t>(name.size()), stored, sizeof stored)
                 : read_description(n16, " ", 0, stored, sizeof stored);
    // The description shown is stored with the new entry: one that could
    // not be read is not taken as blank, and the number is not taken.
    if (read == kUnreadable) {
        message(kTxtNotRead, 1, numbered ? name : three_places(n16));
        return false;
    }
    // Blanked first, so a number with no stored description shows an empty field instead of the
    // text of the number entered before.
    std::memset(d, ' ', rec::kDescriptionSize);
    if (read == 0) std::memcpy(d, stored, rec::kDescriptionSize);
    int16_t zero = 0, field = 2;
    // The buffer was changed behind the field's back; without this reload the field would not
    // learn of the new text.
    POZ_CALL(msg::kFldReload, r->description_object, &zero, &field);
    return true;
}

// Handler of the object that presents the number and description fields to the mask as one. It
// passes messages on to the part concerned and adds its own checks when a part is left. The size
// and created messages are answered first, before the record is used.
int32_t new_entry_handler(const int16_t& message, void* record, void* a, void* b) {
    if (message == screen::kPozMsgSize) return sizeof(NewEntryRecord);
    if (message == screen::kPozMsgCreated) return 0;
    auto* r = static_cast<NewEntryRecord*>(record);
    const int16_t field = arg16(b);
    // Turns the mask's field number, 1 or 2, into the handle of the part; any other number gives
    // 0, meaning no part.
    auto inner = [&](int16_t f) { return f == 1 ? r->number_object : f == 2 ? r->description_object : int16_t{0}; };
    switch (message) {
        case screen::kPozMsgDeleted:
            // The object owns its parts, so new_entry deletes only the object. The test for a
            // handle above 0 also covers a part that could not be made.
            for (int16_t* h : {&r->number_object, &r->description_object}) {
                if (*h > 0) POZ_LOE(*h);
                *h = 0;
            }
            return 0;
        case msg::kFldEnter: {
            const int16_t h = inner(field);
            if (h <= 0) return 0;
            // Remembered because the key and leave cases below go by this handle and not by the
            // field number.
            r->current = h;
            return POZ_CALL(message, h, a, b);
        }
        case msg::kFldKey: return r->current > 0 ? POZ_CALL(message, r->current, a, b) : 0;
        case msg::kFldLeave: {
            if (r->current <= 0) return 0;
            const int16_t left = r->current;
            // Asked before the leave message is passed on, so the bits describe the field as the
            // user left it. They are used only for the description.
            const int16_t changed = static_cast<int16_t>(POZ_CALL(msg::kFldState, left, nullptr, nullptr));
            int32_t answer = POZ_CALL(message, left, a, b);
            // Bit 128 in the answer means the field is not left. When the part itself refuses, its
            // content is neither checked nor stored.
            if ((answer & 128) != 0) return answer;
            if (left == r->number_object) {
                // Sets the same bit, so a number that is out of range, already listed or has an
                // unreadable description keeps the cursor in its field.
                if (!take_number(r)) answer |= 128;
            } else if ((changed & (256 | 512)) != 0) {
                // A description can be stored only under a valid number. With none entered yet,
                // the field is left without storing; new_entry stores the text when the mask is
                // confirmed.
                int32_t n = 0;
                std::memcpy(&n, velk::from_addr<void>(r->number), 4);
                if (n > 0 && n <= entry_limit(r) &&
                    !store_description(r->kind, r->alignment, static_cast<int16_t>(n),
                                       velk::from_addr<char>(r->description)))
                    answer |= 128;
            }
            return answer;
        }
        default: {
            // A message that names a part goes to that part. One that names none goes to the
            // current part, but only within the focus range; the rest are answered with 0.
            const int16_t h = inner(field);
            if (h > 0) return POZ_CALL(message, h, a, b);
            return r->current > 0 && message >= msg::kFldFocusFirst && message <= msg::kFldFocusLast
                       ? POZ_CALL(message, r->current, a, b)
                       : 0;
        }
    }
}

// The caller's title in the top frame line of the mask window.
void frame_title(const char* title) {
    // A missing title and one of blanks only are treated alike: the frame stays as it is.
    std::string t = title != nullptr ? title : "";
    while (!t.empty() && t.back() == ' ') t.pop_back();
    if (t.empty()) return;
    int16_t rows = 0, columns = 0;
    // Needs the mask that new_entry has just opened, since its width decides where the title goes
    // and how much of it fits.
    MSK_BLOCK(kMaskNew, rows, columns);
    t = " " + t + " ";
    if (static_cast<int>(t.size()) > columns) t.resize(static_cast<size_t>(std::max<int16_t>(columns, 0)));
    // In a mask 40 columns wide, "New" with its two blanks takes 5 and starts at column 17.
    const auto column = static_cast<int16_t>(std::max<int>((columns - static_cast<int>(t.size())) / 2, 0));
    const int16_t frame = -1;
    BTEXT(frame, column, t.data(), static_cast<int32_t>(t.size()));
}

// Window position code: centred on the active window.
constexpr int16_t kOnActive = 3000;

// Asks for a new number and its description in a mask at the window
// position codes given; 0 confirmed, -1 otherwise.
int16_t new_entry(int16_t column, int16_t line, int16_t table, const char* title, const char* kind, int16_t alignment,
                  int16_t& chosen) {
    using namespace velk::mask;
    const uint16_t flags = kOwnWindow | kFramed | kStandardButtons;
    const int32_t fifth = 0;
    const int16_t mask = MSK_NEU(flags, kMaskNew, column, line, fifth);
    // Nothing has been made at this point, so there is nothing to release.
    if (mask < 0) return -1;
    frame_title(title);
    // number and description are edited in place through their addresses, by the fields and by the
    // handler, until the object is deleted at the end.
    int32_t number = 0;
    char description[rec::kDescriptionSize];
    std::memset(description, ' ', sizeof description);
    const int16_t editable = velk::edit::kEnabled | velk::edit::kEmptyAllowed;
    const int16_t two = 2, number_field = 1, description_field = 2, seven = 7, four = 4;
    const PozHandler handler = new_entry_handler;
    const int16_t object = POZ_NEU(int16_t{0}, handler, int16_t{2}, int16_t{0}, int16_t{0});
    NewEntryRecord* r = nullptr;
    // r stays null when the object or its record cannot be had. The code then falls through to the
    // common clean-up and returns -1.
    if (object > 0) {
        velk::addr32_t at = 0;
        if (POZ_ZEIG(object, at) == 0 && at != 0) r = velk::from_addr<NewEntryRecord>(at);
    }
    int16_t result = -1;
    if (r != nullptr) {
        // The parts are made only once the record exists, because their handles are kept there and
        // the deleted message finds them there. If just one can be made, deleting the object
        // removes it as well.
        r->number_object = EDT_INT(int16_t{0}, seven, editable, velk::to_addr(&number), four, number_field);
        r->description_object = EDT_TEXT(int16_t{0}, rec::kDescriptionSize, int16_t{0}, editable,
                                         velk::to_addr(description), rec::kDescriptionSize, description_field);
        r->current = 0;
        r->table = table;
        r->alignment = alignment;
        r->number = velk::to_addr(&number);
        r->description = velk::to_addr(description);
        // Three characters without a terminator; each use passes the length 3 along with it.
        std::memcpy(r->kind, kind, 3);
    }
    if (r != nullptr && r->number_object > 0 && r->description_object > 0) {
        MSK_FELD(two, object, number_field, mask);
        for (;;) {
            int16_t key = 0;
            const int16_t run = 0;
            // Any end of the mask other than an accepted one leaves result at -1. Each continue
            // below shows the mask again with the user's input still in it.
            if (!accepted(MSK_BEARB(run, mask, key))) break;
            // The limits of take_number are applied again to the final value, so the outcome does
            // not depend on the number field having been left through the handler.
            if (number <= 0 || number > (numbered_list(alignment) ? 99 : 1999)) {
                BEEP();
                continue;
            }
            const auto n16 = static_cast<int16_t>(number);
            if (number_listed(table, n16)) {
                listed_message(numbered_list(alignment) ? kTxtFileExists : kTxtAxisExists,
                               numbered_list(alignment) ? entry_name(kind, alignment, n16) : three_places(n16));
                continue;
            }
            // Stored before chosen is set: a caller that gets 0 has a description that is stored,
            // or no index is open. After a failure the mask comes back for another try.
            if (!store_description(kind, alignment, n16, description)) continue;
            chosen = n16;
            result = 0;
            break;
        }
    }
    if (object > 0) POZ_LOE(object);  // deletes both parts
    MSK_LOE(mask);
    return result;
}

// ---- the list windows ----

struct ListState {
    // The state is shared between run_list, which fills in the editor and reads the result, and
    // list_handler, which writes the user's choice into it. It belongs to the caller, who reads
    // number and sub afterwards.
    int16_t editor = 0;
    int16_t table = 0;
    // These are the flags in force now. They change when all alignments are switched on or off,
    // while opened_flags keeps the starting set to return to.
    int16_t flags = 0;
    int16_t second = 0;  // second-stage list flags (first list only)
    bool numbered = false;
    // 0 for nothing chosen, 1 for a listed entry, 2 for an entry newly made. run_list starts a
    // first list at -1 and turns that into 0.
    int16_t result = 0;
    // On the way in these name the row to start on, on the way out the choice: number for an
    // alignment list, sub for a numbered one.
    int16_t number = 0, sub = 0;
    // Rows count from 1; 0 means there is no current row.
    int16_t current = 1;
    int16_t opened_flags = 0;  // the list flags the window was opened with
    bool all_alignments = false;
    int16_t below = 0;  // first line of the information lines
    // Where a numbered list opens: centred, or below and right of the
    // cursor of the list it was chosen from.
    int16_t window_row = 1000, window_column = 1000;
    std::string title, second_title;
    char kind[3] = {' ', ' ', ' '};
};

#pragma pack(push, 2)
struct ListRecord {
    screen::PozHeader head;
    velk::addr32_t state;  // ListState, owned by the caller
};
#pragma pack(pop)

int16_t number_at(int16_t table, int32_t row) {
    std::array<uint8_t, kRowSize> r{};
    // A row outside the table gives 0 instead of a number.
    if (row < 1 || STB_LES(table, static_cast<int16_t>(row), velk::to_addr(r.data())) < 0) return 0;
    return static_cast<int16_t>(r[0] | (r[1] << 8));
}

// The entry of a menu text, inserted before "&Info".
void insert_entry(int16_t bar, int16_t text) {
    velk::addr32_t at = 0;
    int16_t length = 0;
    PTIND(text, at, length);
    // A text that is not found or is shorter than 64 characters adds no menu entry, and the menu
    // works without it.
    if (at == 0 || length < 64) return;
    const int16_t before = 2;
    PME_INS(before, bar, kKeyInfo, at);
}

void add_menu_entries(const ListState& s, int16_t bar) {
    if (bar <= 0) return;
    // Goes by the flags at opening, so the choice of entries does not depend on whether all
    // alignments are switched on at the moment.
    const int16_t f = s.opened_flags;
    // Offered only in a first list that allows new entries and was not opened with the alignments
    // already in it; otherwise the switch would have nothing to add.
    if (!s.numbered && (f & kNewAllowed) != 0 && (f & (kAlignments | kNumbered)) == 0)
        insert_entry(bar, kEntryAllAlignments);
    if ((f & kNewAllowed) != 0) insert_entry(bar, kEntryNew);
}

std::string date_text(int16_t packed) {
    char t[8];
    std::memset(t, ' ', sizeof t);
    DATUMI(t, sizeof t, packed);
    return std::string(t, 8);
}
std::string time_text(int16_t packed) {
    char t[8];
    std::memset(t, ' ', sizeof t);
    ZEITI(t, sizeof t, packed);
    // Only the first five of the eight characters are shown.
    return std::string(t, 5);
}
// Supplies the next value for the text opened with PTV_EIN, so calls must come in the order in
// which the text expects its values.
void fill(const std::string& v) { PTVTXT(v.data(), static_cast<int32_t>(v.size()), static_cast<int16_t>(v.size())); }

// The two information lines of the current row below the list.
void information_line(const ListState& s) {
    // The place of the lines is unknown until the below-place message has arrived; until then
    // nothing is drawn.
    if (s.below <= 0) return;
    std::array<uint8_t, kRowSize> row{};
    // The row is read only when current lies within the table. An empty list therefore takes the
    // blank branch instead of showing a row of zeros.
    const bool inside =
        s.current >= 1 && s.current <= rows_of(s.table) && STB_LES(s.table, s.current, velk::to_addr(row.data())) >= 0;
    const int16_t attribute = 3, column = 1, ignored = 0, as_is = -1;
    if (!inside) {
        // Overwrites both lines across 78 columns, so that the details of an earlier row do not
        // stay on the screen.
        const std::string blank(78, ' ');
        for (int16_t i = 0; i < kInfoLines; ++i) {
            PTV_EIN(int16_t{0});
            BTEXTF(static_cast<int16_t>(s.below + i), column, attribute, blank.data(),
                   static_cast<int32_t>(blank.size()));
        }
        return;
    }
    Record r;
    std::memcpy(r.data(), row.data() + 2, kRecordSize);
    const int16_t number = static_cast<int16_t>(row[0] | (row[1] << 8));
    const int16_t kind = get16(r, rec::kFlags);
    // A virtual alignment shows only its number: the dates, user and program are left out, and its
    // text gets a single blank as the other value.
    if (!s.numbered && kind == kVirtual) {
        if (PTV_EIN(kTxtLineVirtual) < 0) return;
        PTVI2(number);
        fill(" ");
    } else {
        if (PTV_EIN(s.numbered ? kTxtLineFile : kTxtLineAlignment) < 0) return;
        if (s.numbered) {
            // Twelve characters of name and the terminator DIS_NAMAUS adds.
            char name[13] = {};
            DIS_NAMAUS(reinterpret_cast<const char*>(r.data() + rec::kKey), kKeySize, name, sizeof name);
            fill(std::string(name, strnlen(name, sizeof name)));
        } else {
            PTVI2(number);
        }
        // The order of these values is that of the text: created, changed, user, program. Both the
        // file and the alignment text take them after their first value.
        fill(date_text(get16(r, rec::kCreatedDate)));
        fill(time_text(get16(r, rec::kCreatedTime)));
        fill(date_text(get16(r, rec::kChangedDate)));
        fill(time_text(get16(r, rec::kChangedTime)));
        fill(std::string(reinterpret_cast<const char*>(r.data() + rec::kUser), rec::kUserSize));
        fill(std::string(reinterpret_cast<const char*>(r.data() + rec::kProgram), rec::kProgramSize));
    }
    PTV_TEXT(s.below, column, attribute, ignored, as_is);
}

// The project's name in text 417.
std::string project_name() {
    if (TESTVELK() == 1) return PRFLAG(int16_t{6}) != 0 ? "-VELK-" : "*VELK*";
    char name[80];
    std::memset(name, ' ', sizeof name);
    PRGVER(name, sizeof name, int16_t{4});
    // Only the first ten of the 80 characters count, cut further at a zero byte and freed of
    // trailing blanks.
    std::string n(name, 10);
    n = n.substr(0, n.find('\0'));
    while (!n.empty() && n.back() == ' ') n.pop_back();
    return n;
}

int16_t build_kinds(int16_t flags, int16_t table, const char* kind);

// Declared ahead because the calls form a circle: list_handler opens the second list through
// menu_list and run_list, and run_list installs list_handler.
int16_t run_list(ListState& s);
int16_t menu_list(int16_t flags, const char* kind, const std::string& title, int16_t number, int16_t& table,
                  int16_t& made);

// Stands between the table window and the table editor. It answers some messages itself, passes
// others to the editor and adds to its answer, and hands on unchanged what it does not know.
int32_t list_handler(const int16_t& message, void* record, void* a, void* b) {
    if (message == screen::kPozMsgSize) return sizeof(ListRecord);
    if (message == screen::kPozMsgCreated || message == screen::kPozMsgDeleted) return 0;
    auto* lr = static_cast<ListRecord*>(record);
    // Messages that arrive before run_list has stored the address of its state find 0 here and are
    // answered with 0.
    if (lr->state == 0) return 0;
    ListState& s = *velk::from_addr<ListState>(lr->state);
    switch (message) {
        case velk::table::kSrcMenu: return kMenuBar;
        // The information lines are added to what the editor itself needs, so the window leaves
        // room for both.
        case velk::table::kSrcRowsBelow: return POZ_CALL(message, s.editor, a, b) + kInfoLines;
        case velk::table::kSrcMenuHandle: {
            const int32_t answer = POZ_CALL(message, s.editor, a, b);
            add_menu_entries(s, arg16(a));
            return answer;
        }
        case velk::table::kSrcPosition: {
            // A first list leaves its place to the editor. A numbered list gives its own: 1000 for
            // centred, or the place set by the list it was opened from.
            if (!s.numbered) return POZ_CALL(message, s.editor, a, b);
            auto* out = velk::from_addr<int16_t>(*static_cast<velk::addr32_t*>(a));
            out[0] = s.window_row;
            out[1] = s.window_column;
            return 1;
        }
        case velk::table::kSrcBelowPlace:
            POZ_CALL(message, s.editor, a, b);
            // Read after the editor has handled the message, as the first line for the two
            // information lines.
            s.below = arg16(a);
            return 0;
        case velk::table::kSrcHelp: {
            // The lists' page; the alignment list at its own chapter.
            const int16_t words[2] = {kHelpLists, s.numbered ? int16_t{0} : kChapterAlignments};
            std::memcpy(velk::from_addr<int16_t>(*static_cast<velk::addr32_t*>(a)), words, sizeof words);
            return 1;
        }
        case velk::table::kSrcTitle: {
            char* out = velk::from_addr<char>(*static_cast<velk::addr32_t*>(a));
            // The title field is 120 characters wide and filled with blanks; a longer title is
            // cut, and the answer is the length used.
            std::memset(out, ' ', 120);
            const size_t n = std::min<size_t>(s.title.size(), 120);
            std::memcpy(out, s.title.data(), n);
            return static_cast<int32_t>(n);
        }
        case velk::table::kSrcCurrentIs: {
            int32_t row = 0;
            std::memcpy(&row, a, 4);
            // The row arrives as 32 bits and is limited to the 16-bit range. It must be set before
            // information_line, which draws the row in current.
            s.current = static_cast<int16_t>(std::clamp<int32_t>(row, 0, 32767));
            const int32_t answer = POZ_CALL(message, s.editor, a, b);
            information_line(s);
            return answer;
        }
        case velk::table::kSrcKey: {
            // A reference into the caller's variable: setting key to 0 uses the key up and the
            // list stays open, while leaving Enter or Esc in it lets the window end with the
            // result in s.
            int16_t& key = *static_cast<int16_t*>(b);
            const int16_t rows = rows_of(s.table);
            if (key == kKeyEnter || key == kKeyChoose) {
                // Enter in an empty list is used up, so a list cannot end with a choice that has
                // no row.
                if (rows == 0 || s.current < 1) {
                    key = 0;
                    return 0;
                }
                const int16_t chosen = number_at(s.table, s.current);
                if (s.numbered) {
                    s.sub = chosen;
                    // A result of 2, set when a new entry was made, is not lowered to 1 here.
                    if (s.result != 2) s.result = 1;
                    return 0;
                }
                s.number = chosen;
                // Without a second stage the alignment alone is the answer and the list ends.
                if (s.second == 0) {
                    s.result = 1;
                    return 0;
                }
                int16_t row = 0, column = 0, cursor_row = 0, cursor_column = 0;
                // The cursor place is taken before anything else is opened over this list; the
                // second window goes two rows and two columns from it.
                ABSCUR(int16_t{0}, row, column, cursor_row, cursor_column);
                int16_t second = 0, made = 0;
                const int16_t got = menu_list(s.second, s.kind, s.second_title, chosen, second, made);
                // The alignment had no files and the user made one in the mask that came up
                // instead of a list. That completes the choice, so the first list ends as well.
                if (got == -2) {
                    s.result = 2;
                    s.sub = made;
                    return 0;
                }
                if (got > 0) {
                    // The second list has a state of its own, so leaving it with Esc clears only
                    // its own numbers and not those of the first list.
                    ListState inner;
                    inner.table = second;
                    inner.flags = inner.opened_flags = s.second;
                    inner.numbered = true;
                    inner.number = chosen;
                    inner.sub = s.sub;
                    inner.title = s.second_title;
                    inner.window_row = static_cast<int16_t>(row + 2);
                    inner.window_column = static_cast<int16_t>(column + 2);
                    std::memcpy(inner.kind, s.kind, 3);
                    const int16_t r = run_list(inner);
                    // closing a table made or read for this call: nothing to write back.
                    (void)STB_ZU(int16_t{0}, second);
                    // Esc in the second list gives 0, which falls through to the line that uses up
                    // the key, and the first list stays. A positive result ends both lists, since
                    // key is left as it was.
                    if (r > 0) {
                        s.result = r;
                        s.sub = inner.sub;
                        return 0;
                    }
                }
                key = 0;  // stays in the first list
                return 0;
            }
            if (key == kKeyEsc) {
                // Both numbers are cleared, not just the result, because VLKMEN hands them back to
                // its caller whatever the result.
                s.result = 0;
                s.number = 0;
                s.sub = 0;
                return 0;
            }
            if (key == kKeyInfo) {
                // The text is opened and its two values, row count and project name, are supplied
                // before the message box is called, which itself gets text number 0.
                PTV_EIN(kTxtFound);
                PTVI2(rows);
                const std::string name = project_name();
                fill(name);
                const int16_t kind = 7, position = 1000;
                MLD_ALLG(kind, position, int16_t{0}, "", 0, int16_t{0}, int16_t{-1}, int16_t{0});
                key = 0;
                return 0;
            }
            if (key == kKeyAllAlignments && !s.numbered) {
                s.all_alignments = !s.all_alignments;
                // Switching on adds to the opening flags, switching off goes back to exactly
                // those. The table is emptied and refilled under the same handle, so the open
                // window and its editor stay valid.
                const int16_t flags = s.all_alignments
                                          ? static_cast<int16_t>(s.opened_flags | kVlkFiles | kKindInside | kAlignments)
                                          : s.opened_flags;
                build_kinds(flags, s.table, s.kind);
                s.flags = flags;
                key = 0;
                return 31;
            }
            if (key == kKeyInfoEdit) {
                if (rows == 0) {
                    const int16_t kind = 0, position = 1000;
                    MLD_ALLG(kind, position, kTxtNoData, "", 0, int16_t{0}, int16_t{-1}, int16_t{0});
                    key = 0;
                    return 0;
                }
                std::array<uint8_t, kRowSize> row{};
                if (s.current >= 1 && STB_LES(s.table, s.current, velk::to_addr(row.data())) >= 0) {
                    // In mode 0 the record can be looked at but is not written back: the condition
                    // below stores only in mode 7.
                    const int16_t mode = TESTVELK() == 1 && PRFLAG(int16_t{6}) == 0 ? int16_t{0} : int16_t{7};
                    // Only a changed record is stored (Esc leaves it as it
                    // was); the list shows only what the index holds.
                    if (DIS_INFOEDIT(mode, row.data() + 2) == 1 && mode == 7 && write_edited(row.data() + 2))
                        // The index holds the record: a shown row not refreshed is only shown as it was.
                        (void)STB_SHR(s.table, s.current, velk::to_addr(row.data()));
                }
                key = 0;
                return 1;
            }
            if (key == kKeyNew && (s.flags & kNewAllowed) != 0) {
                int16_t made = 0;
                // A numbered list passes its alignment on, and the other kind passes kNoAlignment.
                // This decides the limit, the file name and the messages used in the mask.
                if (new_entry(kOnActive, kOnActive, s.table, s.title.c_str(), s.kind,
                              s.numbered ? s.number : kNoAlignment, made) == 0) {
                    if (s.numbered)
                        s.sub = made;
                    else
                        s.number = made;
                    s.result = 2;
                    // The window ends on either key and the result stands.
                    key = s.numbered ? kKeyEnter : kKeyClose;
                    return velk::table::kKeyReplaced;
                }
                key = 0;
                return 0;
            }
            return POZ_CALL(message, s.editor, a, b);
        }
        default: return POZ_CALL(message, s.editor, a, b);
    }
}

// The layout of both lists, read from its text into a list of our own.
struct Layout {
    LvsControl list{};
    bool ok = false;
};

int16_t run_list(ListState& s) {
    Layout l;
    int16_t size = 0;
    if (STB_TEDVOR(int16_t{0}, s.table, kLayout, l.list, size) != 0) return 0;
    // The row's record follows its 2-byte number.
    if (!add_date_columns(l.list, int16_t{5}, int16_t{2})) return 0;
    const int16_t choose = velk::table::kChoose;
    // Editor, handler object and window are made in this order and deleted in reverse, each only
    // if the one before it was made.
    s.editor = STB_TEDNEU(l.list, s.table, choose);
    int16_t answer = 0;
    if (s.editor > 0) {
        const PozHandler h = list_handler;
        const int16_t object = POZ_NEU(int16_t{0}, h, int16_t{0}, int16_t{0}, int16_t{0});
        if (object > 0) {
            if (ListRecord* r =
                    [&] {
                        velk::addr32_t at = 0;
                        return POZ_ZEIG(object, at) == 0 ? velk::from_addr<ListRecord>(at) : nullptr;
                    }();
                r != nullptr)
                r->state = velk::to_addr(&s);
            // Start on the row of the number asked for.
            const int16_t wanted = s.numbered ? s.sub : s.number;
            // With no row of the wanted number, current keeps its value, which is the first row
            // for a fresh state. The loop counter has 32 bits, so it cannot overflow at the
            // largest 16-bit row count.
            for (int32_t row = 1; row <= rows_of(s.table); ++row)
                if (number_at(s.table, row) == wanted) s.current = row;
            int32_t row = s.current;
            int16_t none = 0;
            POZ_CALL(int16_t{231}, s.editor, &row, &none);
            const int16_t centred = 1000, zero = 0;
            const int16_t window = TED_NEU(choose, object, centred, centred, zero, zero);
            if (window > 0) {
                // Set just before the window runs, so a window closed without a choice leaves this
                // value; for a first list, -1 becomes 0 below.
                s.result = s.numbered ? int16_t{0} : int16_t{-1};
                TED_BEARB(zero, window);
                POZ_LOE(window);
                answer = std::max<int16_t>(s.result, 0);
            }
            POZ_LOE(object);
        }
        POZ_LOE(s.editor);
        s.editor = 0;
    }
    STB_TEDEND(l.list);
    return answer;
}

// The table of a list: its handle (> 0), -2 a new entry was made at once,
// 0 nothing to list.
int16_t menu_list(int16_t flags, const char* kind, const std::string& title, int16_t number, int16_t& table,
                  int16_t& made) {
    table = STB_NEU(int16_t{0}, "", 0, kRowSize, int16_t{1}, int16_t{2}, int16_t{0}, int16_t{0});
    if (table <= 0) return 0;  // nothing can be chosen
    if ((flags & kNumbered) != 0) {
        char name[13];
        VLKNAM(int16_t{3}, kind, 3, number, int16_t{1}, name, sizeof name);
        name[6] = name[7] = '?';
        build_numbered(name, table);
        if (rows_of(table) == 0) {
            int16_t result = 0;
            if ((flags & kNewAllowed) != 0) {
                // The empty table is still needed here, since the mask looks numbers up in it; it
                // is closed only afterwards. made is set only when the mask is confirmed.
                if (new_entry(kOnActive, kOnActive, table, title.c_str(), kind, number, made) == 0) result = -2;
            } else {
                message(kTxtNothing, 1, "");
            }
            // closing a table made or read for this call: nothing to write back.
            (void)STB_ZU(int16_t{0}, table);
            table = 0;
            return result;
        }
        return table;
    }
    build_kinds(flags, table, kind);
    // Returned even when it has no rows: the window then opens empty and can still offer its menu
    // entries.
    return table;
}

std::string text_of(const char* p, int32_t len) {
    // A null pointer or a negative length gives an empty string. The text then ends at the first
    // zero byte, and trailing blanks are dropped.
    std::string t(p != nullptr ? p : "", static_cast<size_t>(std::max<int32_t>(p != nullptr ? len : 0, 0)));
    t = t.substr(0, t.find('\0'));
    while (!t.empty() && t.back() == ' ') t.pop_back();
    return t;
}

}  // namespace
}  // namespace dindex

using namespace dindex;

int16_t VLKMEN(const int16_t& request, const char* kind, int32_t kind_len, const char* title1, int32_t title1_len,
               const char* title2, int32_t title2_len, int16_t& number, int16_t& sub, int16_t& result) {
    result = 0;
    // The defaults are .VLK files first and numbered files second, both with new entries; the
    // request bits below change these. Their order matters: 8192 comes after 1024 and removes the
    // files again, so 258 becomes 266 and then 264.
    int16_t first = kVlkFiles | kNewAllowed, second = kNumbered | kNewAllowed;
    const int16_t low = static_cast<int16_t>(request & 15);
    if ((request & 512) != 0) first |= kKindInside;
    if ((request & 1024) != 0) first |= kAlignments;
    if ((request & 8192) != 0) first = static_cast<int16_t>((first | kAlignments) & ~kVlkFiles);
    if ((request & 2048) != 0) first = static_cast<int16_t>(first & ~kNewAllowed);
    if ((request & 4096) != 0) second = static_cast<int16_t>(second & ~kNewAllowed);
    if (low == 4) first = static_cast<int16_t>(first & ~kNewAllowed);
    if (low == 5) {
        first = static_cast<int16_t>(first & ~kNewAllowed);
        second = static_cast<int16_t>(second & ~kNewAllowed);
    }
    if (low == 6) first |= 16;
    // These requests end with the choice in the first list, so no numbered list follows.
    if (low == 3 || low == 4) second = 0;
    // Skips the first list: the numbered list below opens directly for the alignment the caller
    // passed in number.
    if ((request & 256) != 0) first = 0;

    char k[3] = {' ', ' ', ' '};
    // Takes at most three characters; a shorter kind keeps blanks in the remaining places.
    if (kind != nullptr) std::memcpy(k, kind, static_cast<size_t>(std::clamp<int32_t>(kind_len, 0, 3)));
    // The value returned is handed back to IHILFE at the end, so the caller's help setting is
    // restored.
    const int16_t help_before = IHILFE(kHelpLists);
    ListState s;
    std::memcpy(s.kind, k, 3);
    s.title = text_of(title1, title1_len);
    s.second_title = text_of(title2, title2_len);
    if (first != 0) {
        int16_t table = 0, made = 0;
        const int16_t got = menu_list(first, k, s.title, -1, table, made);
        if (got == -2) {
            result = 2;
        } else if (got > 0) {
            s.table = table;
            s.flags = s.opened_flags = first;
            // Handed to the state because the second list is opened from inside the first, when
            // Enter is pressed on an alignment.
            s.second = second;
            s.number = number;
            s.sub = sub;
            result = run_list(s);
            // closing a table made or read for this call: nothing to write back.
            (void)STB_ZU(int16_t{0}, table);
            // The list hands back its number and sub-number whatever its
            // result: Escape leaves both 0.
            number = s.number;
            sub = s.sub;
        }
        // The first list has already dealt with the second stage through its handler; without this
        // the numbered list would open once more.
        second = 0;
    }
    if (second != 0) {
        int16_t table = 0, made = 0;
        const int16_t got = menu_list(second, k, s.second_title, number, table, made);
        if (got == -2) {
            result = 2;
            sub = made;
        } else if (got > 0) {
            s.table = table;
            s.flags = s.opened_flags = second;
            s.numbered = true;
            s.number = number;
            s.sub = sub;
            s.title = s.second_title;
            result = run_list(s);
            // closing a table made or read for this call: nothing to write back.
            (void)STB_ZU(int16_t{0}, table);
            sub = s.sub;  // the numbered list gives back its sub-number only
        }
    }
    IHILFE(help_before);
    return result;
}

int16_t DIS_MENLST(const int16_t& flags, const char* kind, int32_t kind_len, const char* title, int32_t title_len,
                   const int16_t& number, int16_t& sub) {
    char k[3] = {' ', ' ', ' '};
    if (kind != nullptr) std::memcpy(k, kind, static_cast<size_t>(std::clamp<int32_t>(kind_len, 0, 3)));
    int16_t table = 0, made = 0;
    // A positive answer is the handle of an open table, which the caller then has to close. For an
    // answer of 0 or -2 no table is left open.
    const int16_t got = menu_list(flags, k, text_of(title, title_len), number, table, made);
    if (got == -2) sub = made;
    return got;
}

int16_t DIS_NEUMSK(const int16_t& column, const int16_t& line, const int16_t& table, const char* title,
                   int32_t title_len, const char* kind, int32_t kind_len, const int16_t& number, int16_t& sub) {
    char k[3] = {' ', ' ', ' '};
    if (kind != nullptr) std::memcpy(k, kind, static_cast<size_t>(std::clamp<int32_t>(kind_len, 0, 3)));
    int16_t made = 0;
    // A negative number asks for a new alignment, 0 and above for a new file of that alignment.
    // The table must be open, as the mask looks for listed numbers in it. sub is changed only on
    // success.
    if (new_entry(column, line, table, text_of(title, title_len).c_str(), k, number, made) != 0) return -1;
    sub = made;
    return 0;
}
