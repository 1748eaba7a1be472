// Dialogs around the file index: the existence check of a file with its
// messages, the mask that asks for the name and description of a new file
// and the entry of a new file name and its description on two fields of a
// caller's mask. A typed name is a plain name of the project folder:
// anything with a folder part, a drive or a wildcard is refused before it
// is used, and a name longer than the caller's field is refused, never cut
// into it.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "dindex/dindex.h"
#include "filesys/fileio.h"
#include "internal.h"
#include "runtime/text.h"
#include "screen/registry.h"
#include "filesys/fnames.h"
#include "screen/textout.h"
#include "velk/choice.h"
#include "velk/datefields.h"
#include "velk/edit.h"
#include "velk/help.h"
#include "velk/lineedit.h"
#include "velk/mask.h"
#include "velk/strutil.h"
#include "velk/textedit.h"
#include "velk/msgbox.h"
#include "velk/ptv.h"

namespace dindex {
namespace {

// The kTxt numbers choose the text of a message through box, refuse or name_message; the kMask
// numbers choose the mask that MSK_NEU builds.
constexpr int16_t kTxtOverwrite = 353, kTxtExists = 354, kTxtMissing = 357;
constexpr int16_t kMaskNewFile = 460, kTxtNameExists = 462, kTxtWrongExtension = 468, kTxtBadName = 469;
constexpr int16_t kTxtNameInvalid = 358, kTxtWithoutPath = 359, kTxtWithoutExtension = 360;
constexpr int16_t kMsgPosition = 4000;
// Twelve characters are eight of name, the point and three of extension. Where the extension is
// fixed, only the eight are edited and the rest is joined on afterwards.
constexpr int16_t kNameLen = 12, kDescLen = 40;

// The probe is zero-filled and takes at most 260 characters, so at least two zero bytes follow the
// name. Any answer of FILEXI other than 1 counts as "not there", a failed test included.
bool exists(const std::string& name) {
    char probe[262] = {};
    std::memcpy(probe, name.data(), std::min<size_t>(name.size(), 260));
    return FILEXI(probe, sizeof probe) == 1;
}

// The stored description (blank when there is none); `unreadable` when the
// record could not be read: the blank is then no answer to store back.
std::string description_of(const std::string& name, bool& unreadable) {
    // Filled with blanks first and returned at its full 40 characters, whatever was read. The
    // callers copy up to kDescLen bytes out of the result without asking for its length, so it
    // must not be stripped here.
    char d[kDescLen];
    std::memset(d, ' ', sizeof d);
    unreadable =
        read_description(int16_t{0}, name.data(), static_cast<int32_t>(name.size()), d, kDescLen) == kUnreadable;
    return std::string(d, kDescLen);
}

// Puts two values, the name and then the description, into one text; the order of the PTVTXT calls
// is the order of the values. MLD_ALLG then gets text number 0 and an empty value of its own, as
// the text was already chosen by PTV_EIN. The raw answer goes back, and each caller decides what
// an answer other than yes means.
int16_t box(int16_t kind, int16_t text, const std::string& name, const std::string& description) {
    PTV_EIN(text);
    PTVTXT(name.data(), static_cast<int32_t>(name.size()), static_cast<int16_t>(name.size()));
    PTVTXT(description.data(), static_cast<int32_t>(description.size()), static_cast<int16_t>(description.size()));
    return MLD_ALLG(kind, kMsgPosition, int16_t{0}, "", 0, int16_t{0}, int16_t{-1}, int16_t{0});
}

// For messages with a single value, passed along with the text number. The answer is dropped: the
// caller carries on the same way however the message was closed.
void refuse(int16_t text, const std::string& value) {
    MLD_ALLG(int16_t{0}, kMsgPosition, text, value.data(), static_cast<int32_t>(value.size()),
             static_cast<int16_t>(value.size()), int16_t{-1}, int16_t{0});
}

// ---- ADATEI ----

enum AdateiFlags : int16_t {
    // These bits have the same values as those of LineEntryFlags further down (1024 is 0x400, 4096
    // is 0x1000). DIS_ADATEI relies on that: it tests kWithoutExtension on the same flags that
    // edit_line_name tests with kLineWithoutExtension, so the two lists must change together.
    kNoExistenceCheck = 256,
    kScrollingMode = 512,
    kWithoutExtension = 1024,
    kNoDescription = 4096,
};
// The field takes far more than the 12 characters of a name, so that an overlong entry reaches
// check_typed in its length and is refused there instead of being cut by the editor.
constexpr int kTypedLen = 60, kTypedKept = 58;
// Both the key the editors report for abandoning a field and the value handed to the caller for
// it.
constexpr int16_t kKeyCancelled = 4;

// A message about the typed name: true when the user cancelled it.
bool name_message(int16_t text, const std::string& name) {
    // Any answer but cancel means that the name is to be typed again, so the callers loop on false
    // and leave on true.
    const int16_t answer = MLD_ALLG(int16_t{256}, int16_t{0}, text, name.data(), static_cast<int32_t>(name.size()),
                                    static_cast<int16_t>(name.size()), int16_t{-1}, int16_t{0});
    return answer == velk::msgbox::kResultCancel;
}

// Checks the normalised name; the text of the refusal, or 0. `name` gets
// the extension with kWithoutExtension.
int16_t check_typed(int16_t flags, const char* ext, std::string& name) {
    // The checks run from the cheapest to the one that needs the complete name, and the first that
    // fails gives the text. `name` is changed only after the last of them, so a refusal still
    // shows the name without the added extension.
    const bool bare = (flags & kWithoutExtension) != 0;
    if (name.find_first_of("?*") != std::string::npos) return kTxtNameInvalid;
    // The caller's name holds 12 characters: a longer one is refused.
    if (name.size() > static_cast<size_t>(bare ? 8 : kNameLen)) return kTxtNameInvalid;
    // The length check above comes first for this copy as well: at most 12 characters go into the
    // zeroed buffer, which leaves it terminated.
    char path[262] = {};
    std::memcpy(path, name.data(), name.size());
    // The caller's high byte goes through to PFADTEST unchanged, joined by the tests wanted here.
    // With flags 1024 the sum is 1024 + 2 + 4 + 32 + 128 = 1190; without that bit the 2 is left
    // out and an extension may be typed.
    const auto test = static_cast<int16_t>((flags & 0xFF00) | (bare ? 2 : 0) | 4 | 32 | 128);
    int16_t failed = 0;
    PFADTEST(test, path, sizeof path, failed);
    // Several bits can be set at once. A folder part is reported before an extension, and whatever
    // is left gets the general text.
    if ((failed & (4 | 8)) != 0) return kTxtWithoutPath;
    if (bare && (failed & 1) != 0) return kTxtWithoutExtension;
    if (failed != 0) return kTxtNameInvalid;
    // With the extension "TXT" a bare "BRIEF" becomes "BRIEF.TXT"; at most 8 + 1 + 3 = 12
    // characters result. A blank extension adds nothing, not even the point.
    const std::string e = bare ? velk::stripped(ext, 3) : std::string();
    const std::string full = e.empty() ? name : name + "." + e;
    // A description asked for a name the index cannot key would be lost.
    if ((flags & kNoDescription) == 0 && !describable(full)) return kTxtNameInvalid;
    name = full;
    return 0;
}

// ---- the information mask ----

constexpr int16_t kMaskInfo = 490, kTxtKindsFile = 491, kTxtKindsAll = 492, kHelpInfo = 493;
constexpr int16_t kMaskPattern = 464, kHelpPattern = 463;
constexpr int16_t kKindEntry = 8, kKindShown = 6;

// Mask 490 over a copy of the record, taken back only when it changed: the
// file in display form is never editable; `editable` opens the stored
// information, `changed_editable` the changed date and time,
// `size_editable` the size. The mask's answer: 0, 1, 9; -1 no mask.
int16_t information_mask(Record& record, bool editable, bool changed_editable, bool size_editable) {
    // The text fields of the mask write straight into this copy, so an abandoned mask may leave it
    // half edited. The caller's record is replaced only at the end, on kChanged.
    Record r = record;
    // The numbers in aligned variables of their own.
    struct Numbers {
        // The edit objects get the addresses of these members, so the structure has to outlive
        // them. What was typed here reaches the record only through the put32 and put16 calls
        // after the mask.
        int32_t size;
        int16_t kind, created_date, created_time, changed_date, changed_time;
    } n{get32(r, rec::kSize),        get16(r, rec::kFlags),       get16(r, rec::kCreatedDate),
        get16(r, rec::kCreatedTime), get16(r, rec::kChangedDate), get16(r, rec::kChangedTime)};
    using namespace velk::mask;
    // Sets the help of this mask and keeps the one before it, which has to be put back on every
    // way out, also when no mask could be made.
    const int16_t help_before = IHILFE(kHelpInfo);
    const uint16_t flags = kDialogMaskFlags;
    const int16_t centred = 1000;
    const int32_t fifth = 0;
    const int16_t mask = MSK_NEU(flags, kMaskInfo, centred, centred, fifth);
    if (mask < 0) {
        IHILFE(help_before);
        return -1;
    }
    // A separate buffer for the key in display form. Its field gets no enabling flags, and nothing
    // is copied from here back into the record, so the key stays as it was.
    char shown[kNameLen];
    std::memset(shown, ' ', sizeof shown);
    DIS_NAMZEI(int16_t{2}, reinterpret_cast<const char*>(r.data() + rec::kKey), kKeySize, shown, kNameLen);
    const int16_t text_on = velk::edit::kEnabled | velk::edit::kEmptyAllowed;
    const int16_t on = editable ? text_on : int16_t{0};
    // The date fields work the other way round from the text fields: those need kEnabled to be
    // open, these are open at 0 and need kDisabled to be shut. The same `editable` therefore gives
    // opposite values here and in `on`.
    const int16_t date_off = editable ? int16_t{0} : velk::datefields::kDisabled;
    const int16_t changed_off = changed_editable ? int16_t{0} : velk::datefields::kDisabled;
    // Points into the copy itself; r must not be moved or replaced while the edit objects exist.
    auto at = [&](int off) { return velk::to_addr(r.data() + off); };
    const int16_t kind = n.kind;
    // A kind up to 2 is chosen from the short list of file kinds. A higher one is shown from the
    // full list with the choice shut, so an entry of another kind cannot be turned into a file
    // here, nor a file into one of those.
    const int16_t kinds = kind <= 2 ? kTxtKindsFile : kTxtKindsAll;
    const int16_t kind_flags = editable && kind <= 2 ? int16_t{0} : velk::choice::kDisabled;
    // The last argument of each object is its field number and has to equal its place in this
    // list, 1 to 11, because the loop below adds the objects by position. An object put in between
    // shifts all the numbers after it.
    std::vector<int16_t> objects = {
        EDT_TEXT(int16_t{0}, kNameLen, int16_t{0}, int16_t{0}, velk::to_addr(shown), kNameLen, int16_t{1}),
        EDT_TEXT(int16_t{0}, kDescLen, int16_t{0}, on, at(rec::kDescription), kDescLen, int16_t{2}),
        EDT_TEXT(int16_t{0}, rec::kKindTextSize, int16_t{0}, on, at(rec::kKindText), rec::kKindTextSize, int16_t{3}),
        EDK_PTX(kind_flags, kKindShown, velk::to_addr(&n.kind), kinds, kKindEntry, int16_t{4}),
        EDT_INT(int16_t{0}, int16_t{7}, size_editable ? text_on : int16_t{0}, velk::to_addr(&n.size), int16_t{4},
                int16_t{5}),
        MAF_DAZE(date_off, velk::to_addr(&n.created_date), int16_t{6}),
        MAF_DAZE(static_cast<int16_t>(date_off | velk::datefields::kTimeOfDay), velk::to_addr(&n.created_time),
                 int16_t{7}),
        MAF_DAZE(changed_off, velk::to_addr(&n.changed_date), int16_t{8}),
        MAF_DAZE(static_cast<int16_t>(changed_off | velk::datefields::kTimeOfDay), velk::to_addr(&n.changed_time),
                 int16_t{9}),
        EDT_TEXT(int16_t{0}, rec::kUserSize, int16_t{0}, on, at(rec::kUser), rec::kUserSize, int16_t{10}),
        EDT_TEXT(int16_t{0}, rec::kProgramSize, int16_t{0}, on, at(rec::kProgram), rec::kProgramSize, int16_t{11}),
    };
    int16_t answer = -1;
    // The mask runs only when all objects were made. If one is missing, the answer stays -1, as if
    // there were no mask, and those that were made are still freed below.
    if (std::all_of(objects.begin(), objects.end(), [](int16_t h) { return h > 0; })) {
        for (size_t i = 0; i < objects.size(); ++i) {
            const int16_t one = 1, field = static_cast<int16_t>(i + 1);
            MSK_FELD(one, objects[i], field, mask);
        }
        int16_t key = 0;
        const int16_t run = 0;
        answer = MSK_BEARB(run, mask, key);
    }
    // The objects go first, then their mask, and the help last. Handles that are not positive
    // belong to objects that were not made and must not be freed.
    for (int16_t h : objects)
        if (h > 0) POZ_LOE(h);
    MSK_LOE(mask);
    IHILFE(help_before);
    // Only a changed mask writes the numbers back. The text fields are already in r, so the copy
    // is complete once these six are stored, and it replaces the caller's record in one step.
    if (answer == velk::mask::kChanged) {
        put32(r, rec::kSize, n.size);
        put16(r, rec::kFlags, n.kind);
        put16(r, rec::kCreatedDate, n.created_date);
        put16(r, rec::kCreatedTime, n.created_time);
        put16(r, rec::kChangedDate, n.changed_date);
        put16(r, rec::kChangedTime, n.changed_time);
        record = r;
    }
    return answer;
}

// ---- EDATEI and DIS_ADATEI ----

enum LineEntryFlags : int16_t {
    // edit_line_name tests the bits of the high byte itself and passes only the low byte on to
    // PFADTEST; check_typed does the reverse and passes the high byte.
    kLineExistenceSkip = 0x100,
    kLineScrolling = 0x200,
    kLineWithoutExtension = 0x400,
    kLineNoDescription = 0x1000,
};

// The name part of a name edited at a screen position, checked like a
// name typed into a mask: 0 accepted (name holds it, with the extension
// when it was edited without), 4 abandoned, or the editor's exit keys
// 0, 1 and 4 at once. `existing`: the file must exist.
struct LineName {
    int16_t flags;
    int16_t row, column;                // the mask position, as the editors take it
    int16_t screen_row, screen_column;  // the same in cells
    int16_t width;
    // Padded with blanks and without a terminating zero: it has to be read with its length of 3.
    char ext[3];
    // line_name sets `strict` to the opposite of this: a name to be opened must exist, a name to
    // be created must be describable and without blanks.
    bool existing;
    bool strict;  // a blank or a point at a wrong place is refused too
};

// The return value says whether the name can be used, exit_key how the field was left: an accepted
// name returns 0 while exit_key keeps the editor's key, 3 for instance. Leaving with key 0 also
// returns 0, but before any check and with `name` as it came in. Every refusal goes round the loop
// again unless its message is cancelled.
int16_t edit_line_name(const LineName& l, std::string& name, int16_t& exit_key) {
    const bool bare = (l.flags & kLineWithoutExtension) != 0;
    // The width is brought into 1 to 12, or 1 to 8 without extension: 20 becomes 12 and 0 becomes
    // 1. It limits only what is seen; `length` still allows the full name, so a narrow field can
    // hold more than it shows.
    const int16_t visible = static_cast<int16_t>(std::clamp<int16_t>(l.width, 1, bare ? 8 : kNameLen));
    const int16_t length = bare ? int16_t{8} : kNameLen;
    if (bare) {
        // Drawn once, right behind the visible part of the field: a field at cell 10 with 8
        // visible cells has its point at cell 18. It takes the cell position because BTEXTE,
        // unlike TEDIT, does not work with the mask position.
        const std::string tail = "." + std::string(l.ext, 3);
        BTEXTE(l.screen_row, static_cast<int16_t>(l.screen_column + visible), int16_t{0}, tail.data(),
               static_cast<int32_t>(tail.size()));
    }
    for (;;) {
        char typed[kNameLen];
        std::memset(typed, ' ', sizeof typed);
        // Each round starts from `name`, which a refused entry does not change. In the bare form
        // it is cut at the first point, so a name that already has its extension can be edited
        // again.
        std::string start = bare ? name.substr(0, name.find('.')) : name;
        std::memcpy(typed, start.data(), std::min<size_t>(start.size(), static_cast<size_t>(length)));
        const int16_t mode = (l.flags & kLineScrolling) != 0 ? int16_t{100} : int16_t{0};
        int16_t k = 0;
        TEDIT(l.row, l.column, mode, typed, length, length, visible, k);
        exit_key = k;
        // These keys leave at once, before the entry is looked at; what was typed is dropped and
        // `name` stays.
        if (k == 0 || k == 1 || k == kKeyCancelled) return k;
        // Points at the end are taken off before the checks: "brief." becomes "BRIEF", and a row
        // of points alone becomes empty and is turned away below.
        std::string n = velk::upper(velk::stripped(typed, static_cast<size_t>(length)));
        while (!n.empty() && n.back() == '.') n.pop_back();
        // Shows the name as it will be used. Mode -1 draws the field without editing it, so the
        // key it reports is of no interest.
        std::memset(typed, ' ', sizeof typed);
        std::memcpy(typed, n.data(), std::min<size_t>(n.size(), static_cast<size_t>(length)));
        const int16_t shown = -1;
        int16_t ignored = 0;
        TEDIT(l.row, l.column, shown, typed, length, length, visible, ignored);
        if (n.empty() || n.front() == '.') {
            BEEP();
            continue;
        }
        // A pattern opens the file overview; its choice is edited once more.
        if (l.existing && n.find_first_of("?*") != std::string::npos) {
            // `chosen` is read only when the overview reports 0. Otherwise the pattern itself
            // becomes the name to edit, so the user finds it in the field again.
            char chosen[kNameLen];
            int16_t result = 1;
            DATUEB(int16_t{12}, n.data(), static_cast<int32_t>(n.size()), chosen, kNameLen, result);
            name = result == 0 ? velk::stripped(chosen, kNameLen) : n;
            continue;
        }
        // Stays 0 as long as nothing is wrong. The later checks run only while it is 0, so the
        // first reason found is the one shown.
        int16_t refusal = 0;
        if (n.find_first_of("?*") != std::string::npos || (l.strict && n.find(' ') != std::string::npos))
            refusal = kTxtNameInvalid;
        std::string full = n;
        if (refusal == 0 && bare) {
            // The extension is fixed and stands beside the field, so a point in the typed part is
            // refused. "BRIEF" with "TXT" goes on as "BRIEF.TXT"; a blank extension leaves the
            // name without a point.
            if (n.find('.') != std::string::npos)
                refusal = kTxtWithoutExtension;
            else if (!velk::stripped(l.ext, 3).empty())
                full = n + "." + velk::stripped(l.ext, 3);
        }
        if (refusal == 0) {
            char path[262] = {};
            std::memcpy(path, full.data(), std::min<size_t>(full.size(), 260));
            int16_t failed = 0;
            // 4 + 32 + 128 = 164, plus the caller's low byte. The bit 2 that check_typed adds for
            // a bare name is missing on purpose of the order: here the extension has already been
            // joined on, so the complete name is tested.
            const auto test = static_cast<int16_t>(4 | 32 | 128 | (l.flags & 0xFF));
            PFADTEST(test, path, sizeof path, failed);
            if ((failed & (4 | 8)) != 0)
                refusal = kTxtWithoutPath;
            else if (failed != 0 || full.size() > static_cast<size_t>(kNameLen))
                refusal = kTxtNameInvalid;
            else if (l.strict && (l.flags & kLineNoDescription) == 0 && !describable(full))
                refusal = kTxtNameInvalid;  // its description could not be stored
            else if (l.existing && !exists(full))
                refusal = kTxtMissing;
        }
        if (refusal == 0) {
            // exit_key is left alone here: the caller still needs the key that ended the field.
            name = full;
            return 0;
        }
        if (name_message(refusal, full)) {
            // Cancelling the message counts as leaving the field, so both the exit key and the
            // return value say so.
            exit_key = kKeyCancelled;
            return kKeyCancelled;
        }
    }
}

// Uses at most 13 bytes of the caller's field, blanks first, then the name, then a zero if there
// is room. "BRIEF.TXT" in 13 bytes gets its zero at index 9 and blanks behind it; a name that
// fills the field gets no zero, so readers must know the length.
void put_name(char* name, int32_t name_len, const std::string& value) {
    const auto size = static_cast<size_t>(std::min<int32_t>(name_len, kNameLen + 1));
    std::memset(name, ' ', size);
    std::memcpy(name, value.data(), std::min(value.size(), size));
    if (value.size() < size) name[value.size()] = '\0';
}

// Collects what edit_line_name needs and works out the screen cell once. An extension shorter than
// three characters is padded with blanks; a missing one, or a negative length, gives three blanks.
LineName line_name(int16_t flags, int16_t row, int16_t column, int16_t width, const char* extension,
                   int32_t extension_len, bool existing) {
    LineName l{};
    l.flags = flags;
    l.row = row;
    l.column = column;
    MASKEP(row, column, l.screen_row, l.screen_column);
    l.width = width;
    std::memset(l.ext, ' ', sizeof l.ext);
    if (extension != nullptr)
        std::memcpy(l.ext, extension, static_cast<size_t>(std::clamp<int32_t>(extension_len, 0, 3)));
    l.existing = existing;
    l.strict = !existing;
    return l;
}

}  // namespace
}  // namespace dindex

using namespace dindex;

// Answers 0 for a missing file, 1 for one that exists, 2 when the user agreed to overwrite it and
// 3 when the question was cancelled, which only mode 3 reports. Mode 0 speaks up only when the
// file is missing, a negative mode not at all.
int16_t DIS_DATEXI(const int16_t& mode, const char* name, int32_t name_len) {
    const std::string n =
        velk::stripped(name != nullptr ? name : "", static_cast<size_t>(std::max<int32_t>(name_len, 0)));
    // An empty name counts as missing without asking the file system.
    if (n.empty() || !exists(n)) {
        if (mode == 0) refuse(kTxtMissing, n);
        return 0;
    }
    // The modes without a question leave here, before the index is read for a description they
    // would not show.
    if (mode <= 0) return 1;
    // a description only shown: blanks when it cannot be read.
    bool unreadable = false;
    const std::string d = description_of(n, unreadable);
    switch (mode) {
        case 1: box(int16_t{1}, kTxtExists, n, d); return 1;
        // Everything but yes is 1 here, a message that could not be shown included: the file is
        // then kept.
        case 2: return box(int16_t{4}, kTxtOverwrite, n, d) == velk::msgbox::kResultYes ? int16_t{2} : int16_t{1};
        case 3: {
            // The added 256 goes with an answer of cancel, which is told apart from no: 3 ends the
            // caller's work, 1 only keeps the file.
            const int16_t answer = box(int16_t{4 | 256}, kTxtOverwrite, n, d);
            if (answer == velk::msgbox::kResultYes) return 2;
            return answer == velk::msgbox::kResultCancel ? int16_t{3} : int16_t{1};
        }
        default: return 1;
    }
}

// Returns 0 with the name, and the description if asked for, once the description is stored; -1
// when the mask was left or could not be made, and then the caller's fields are untouched. The
// file itself is not created, so a record can exist before its file does.
int16_t DIS_NEUDAT(const char* extension, int32_t extension_len, char* name, int32_t name_len, char* description,
                   int32_t description_len) {
    if (name == nullptr || name_len <= 0) return -1;
    const std::string ext = velk::upper(velk::stripped(extension != nullptr ? extension : "",
                                                       static_cast<size_t>(std::clamp<int32_t>(extension_len, 0, 3))));
    char typed[kNameLen];
    std::memset(typed, ' ', sizeof typed);
    // The field starts with the extension in it: for "TXT" the first four cells hold ".TXT", and
    // the user puts the name in front.
    if (!ext.empty()) std::memcpy(typed, ("." + ext).data(), ext.size() + 1);
    char desc[kDescLen];
    std::memset(desc, ' ', sizeof desc);
    using namespace velk::mask;
    const uint16_t flags = kDialogMaskFlags;
    const int16_t centred = 1000;
    const int32_t fifth = 0;
    const int16_t mask = MSK_NEU(flags, kMaskNewFile, centred, centred, fifth);
    if (mask < 0) return -1;
    const int16_t editable = velk::edit::kEnabled | velk::edit::kEmptyAllowed;
    const int16_t one = 1, name_field = 1, description_field = 2, upper_case = velk::edit::kUpper;
    const int16_t name_object =
        EDT_TEXT(int16_t{0}, kNameLen, upper_case, editable, velk::to_addr(typed), kNameLen, name_field);
    const int16_t description_object =
        EDT_TEXT(int16_t{0}, kDescLen, int16_t{0}, editable, velk::to_addr(desc), kDescLen, description_field);
    int16_t result = -1;
    // With an object missing the mask is not run, and result stays -1 on the way to the clean-up.
    if (name_object > 0 && description_object > 0) {
        MSK_FELD(one, name_object, name_field, mask);
        MSK_FELD(one, description_object, description_field, mask);
        for (;;) {
            int16_t key = 0;
            const int16_t run = 0;
            if (!accepted(MSK_BEARB(run, mask, key))) break;
            const std::string n = velk::upper(velk::stripped(typed, kNameLen));
            // Confirmed without a name: the mask simply comes up again, with no message.
            if (n.empty()) continue;
            if (DIS_NAMTEST(int16_t{0}, n.data(), static_cast<int32_t>(n.size())) != 0) {
                refuse(kTxtBadName, n);
                continue;
            }
            // The comparison is exact and needs an extension: with "TXT" wanted, both "BRIEF" and
            // "BRIEF.TX" are refused. An empty `ext` lets every extension through.
            const size_t point = n.find('.');
            const std::string has = point == std::string::npos ? std::string() : n.substr(point + 1);
            if (!ext.empty() && has != ext) {
                refuse(kTxtWrongExtension, ext);
                continue;
            }
            // No overwriting is offered here, unlike in ADATEI: the mask is for new files only.
            if (exists(n)) {
                refuse(kTxtNameExists, n);
                continue;
            }
            // Not stored in an open index: the mask again with what was
            // typed, never a name the index does not describe. Without an
            // index there is nothing to describe it in.
            if (INFOTWR(int16_t{0}, n.data(), static_cast<int32_t>(n.size()), desc, kDescLen) != 0 && is_open()) {
                refuse(kTxtNotStored, n);
                continue;
            }
            // The caller's whole field is zeroed and at most name_len - 1 characters are copied,
            // so this result always ends with a zero, where put_name pads with blanks.
            std::memset(name, 0, static_cast<size_t>(name_len));
            std::memcpy(name, n.data(), std::min<size_t>(n.size(), static_cast<size_t>(name_len - 1)));
            // The description comes back with its blanks and without a zero, at most 40
            // characters; a longer field of the caller keeps its remaining bytes.
            if (description != nullptr && description_len > 0)
                std::memcpy(description, desc, static_cast<size_t>(std::min<int32_t>(description_len, kDescLen)));
            result = 0;
            break;
        }
    }
    // Reached on success, on leaving and after a failed creation alike, so each handle is tested
    // before it is freed.
    if (name_object > 0) POZ_LOE(name_object);
    if (description_object > 0) POZ_LOE(description_object);
    MSK_LOE(mask);
    return result;
}

// The description is only dropped for the caller; what the user typed into the mask has already
// been stored in the index by DIS_NEUDAT.
int16_t DIS_EDNEU(const char* extension, int32_t extension_len, char* name, int32_t name_len) {
    char description[kDescLen];
    return DIS_NEUDAT(extension, extension_len, name, name_len, description, kDescLen);
}

// Goes back and forth between the name and the description until one is left for good. `key` is
// read first: 1 starts in the description, as when the caller comes back from a later field; on
// return it is the key that ended the entry. `result` is 0 for a name with no file found or looked
// for, 1 after a declined question, 2 for an agreed overwrite and 4 when the question was
// cancelled. It keeps the caller's value when no name passed the checks.
void ADATEI(const int16_t& flags, const int16_t& name_row, const int16_t& name_column, const int16_t& description_row,
            const int16_t& description_column, const int16_t& normalise, char* name, int32_t name_len,
            const char* extension, int32_t extension_len, char* description, int32_t description_len, int16_t& key,
            int16_t& result) {
    if (name == nullptr || name_len <= 0) {
        key = kKeyCancelled;
        return;
    }
    const bool bare = (flags & kWithoutExtension) != 0;
    const bool with_description = (flags & kNoDescription) == 0 && description != nullptr && description_len > 0;
    char ext[3] = {' ', ' ', ' '};
    if (extension != nullptr)
        std::memcpy(ext, extension, static_cast<size_t>(std::clamp<int32_t>(extension_len, 0, 3)));
    // Counts one byte more than the longest name, for the zero. The description is limited to the
    // caller's field, so a shorter one than 40 characters works here too.
    const int32_t name_size = std::min<int32_t>(name_len, kNameLen + 1);
    const int32_t desc_size = with_description ? std::min<int32_t>(description_len, kDescLen) : 0;
    auto edit_description = [&]() {
        int16_t k = 0;
        const int16_t mode = 0, length = static_cast<int16_t>(desc_size);
        EDIT(description_row, description_column, mode, description, desc_size, length, k);
        return k;
    };
    auto show_description = [&]() {
        const int16_t shown = -1, length = static_cast<int16_t>(desc_size);
        int16_t k = 0;
        EDIT(description_row, description_column, shown, description, desc_size, length, k);
    };
    if (bare) {
        // The bare field shows eight cells, so the fixed extension starts at the ninth. BTEXTE
        // takes screen cells, which MASKEP works out from the mask position.
        int16_t row = 0, column = 0;
        MASKEP(name_row, name_column, row, column);
        const std::string tail = "." + std::string(ext, 3);
        BTEXTE(row, static_cast<int16_t>(column + 8), int16_t{0}, tail.data(), static_cast<int32_t>(tail.size()));
    }
    bool to_description = with_description && key == 1;
    for (;;) {
        if (!to_description) {
            char typed[kTypedLen];
            std::memset(typed, ' ', sizeof typed);
            // Read anew from the caller's field in each round: after a refusal the last accepted
            // name appears again, not the refused one.
            std::string current = velk::stripped(name, static_cast<size_t>(name_size));
            if (bare) current = current.substr(0, current.find('.'));
            std::memcpy(typed, current.data(), std::min<size_t>(current.size(), kTypedKept));
            const int16_t mode = (flags & kScrollingMode) != 0 ? int16_t{100} : int16_t{0};
            const int16_t length = kTypedLen, visible = bare ? int16_t{8} : kNameLen;
            int16_t k = 0;
            TEDIT(name_row, name_column, mode, typed, sizeof typed, length, visible, k);
            if (k == kKeyCancelled) {
                key = kKeyCancelled;
                return;
            }
            // Left with key 0, the name is neither checked nor written and `result` keeps its
            // value; the entry moves on to the description.
            if (k != 0) {
                int16_t n = 0;
                // A limit of 0 or less means the whole buffer, a larger one is cut to it: 12 stays
                // 12, 100 becomes 60.
                const int16_t count = normalise > 0 ? std::min<int16_t>(normalise, kTypedLen) : int16_t{kTypedLen};
                NORMTX(typed, sizeof typed, count, n);
                const int16_t shown = -1;
                int16_t ignored = 0;
                TEDIT(name_row, name_column, shown, typed, sizeof typed, length, visible, ignored);
                std::string typed_name = velk::stripped(typed, sizeof typed);
                const int16_t refusal = check_typed(flags, ext, typed_name);
                if (refusal != 0) {
                    if (name_message(refusal, typed_name)) {
                        key = kKeyCancelled;
                        return;
                    }
                    continue;
                }
                // The name is handed over before the overwrite question. After a "no" the next
                // round therefore starts with this name, and after a cancel the caller already has
                // it; only `result` and `key` tell that it is not to be used.
                std::memset(name, ' ', static_cast<size_t>(name_size));
                std::memcpy(name, typed_name.data(), typed_name.size());
                if (typed_name.size() < static_cast<size_t>(name_size)) name[typed_name.size()] = '\0';
                result = 0;
                if ((flags & kNoExistenceCheck) == 0 && exists(typed_name)) {
                    bool unreadable = false;
                    const std::string stored = description_of(typed_name, unreadable);
                    // The stored description becomes the caller's to store
                    // back: one that could not be read is not taken as blank.
                    if (unreadable && with_description) {
                        refuse(kTxtNotRead, typed_name);
                        result = 1;
                        continue;
                    }
                    if (with_description) {
                        // EDIT can show only what stands in the caller's field, so the stored text
                        // is put there for the time of the question and taken out again. Without
                        // this, a "no" would leave the caller with the description of another
                        // file.
                        const std::string before(description, static_cast<size_t>(desc_size));
                        std::memcpy(description, stored.data(), static_cast<size_t>(desc_size));
                        show_description();
                        std::memcpy(description, before.data(), static_cast<size_t>(desc_size));
                    }
                    const int16_t answer = box(int16_t{260}, kTxtOverwrite, typed_name, stored);
                    if (answer == velk::msgbox::kResultCancel) {
                        result = 4;
                        key = kKeyCancelled;
                        return;
                    }
                    // A question that could not be shown ends here as well: without a clear yes
                    // the name is asked for again.
                    if (answer != velk::msgbox::kResultYes) {
                        result = 1;
                        continue;
                    }
                    result = 2;
                    // Only now does the stored description stay in the caller's field, where the
                    // user goes on to edit it.
                    if (with_description) std::memcpy(description, stored.data(), static_cast<size_t>(desc_size));
                }
            }
            key = k;
            // These two keys leave the whole entry from the name field; the others go on to the
            // description.
            if (k == 1 || k == 3) return;
        }
        // The start in the description holds for the first round only; later rounds begin with the
        // name.
        to_description = false;
        if (!with_description) return;
        key = edit_description();
        // Key 1 goes back to the name field; any other key ends the entry and is already in `key`.
        if (key != 1) return;
    }
}

// Works on the record in memory alone; storing it is left to the caller. 9 is returned for a
// missing record and for a mask that could not be made, but it is also one of the mask's own
// answers, so it does not tell these cases apart.
int16_t DIS_INFOEDIT(const int16_t& mode, void* record) {
    if (record == nullptr) return 9;
    Record r;
    std::memcpy(r.data(), record, kRecordSize);
    const bool editable = mode != 0;
    // Up to kind 3 the changed date and time stay shut even when the rest is open. The limit
    // differs from the 2 in information_mask: an entry of kind 3 has its date shut and its choice
    // of kind too.
    const bool file = get16(r, rec::kFlags) <= 3;
    const int16_t answer = information_mask(r, editable, editable && !file, true);
    if (answer < 0) return 9;
    if (answer == velk::mask::kChanged) std::memcpy(record, r.data(), kRecordSize);
    return answer;
}

// Edits a stored record in its place: read by number, shown, and written back only when changed.
// -1 stands for a record that could not be read, a mask that could not be made or a write that
// failed.
int16_t DIS_INFOMSK(const int16_t& number) {
    Record r;
    if (DIS_RDSATZ(number, r.data()) != 0) return -1;
    const bool file = get16(r, rec::kFlags) <= 3;
    const int16_t answer = information_mask(r, true, !file, false);
    if (answer == velk::mask::kChanged) {
        // DIS_WRSATZ takes its number by reference and adds a new record for 0 or less, so it gets
        // a copy. The read above succeeded only for a number from 1 on, so the write goes over the
        // same slot and leaves the name index as it is.
        int16_t at = number;
        if (DIS_WRSATZ(at, r.data()) != 0) {
            char shown[kNameLen];
            std::memset(shown, ' ', sizeof shown);
            DIS_NAMZEI(int16_t{2}, reinterpret_cast<const char*>(r.data() + rec::kKey), kKeySize, shown, kNameLen);
            refuse(kTxtNotStored, velk::stripped(shown, kNameLen));
            return -1;
        }
    }
    return answer;
}

// Asks for a selection pattern and returns 0 with it, or -1 with the caller's pattern unchanged.
// Wildcards are welcome here, so none of the name checks of the other entries are applied.
int16_t DIS_AUSWMSK(const char* extension, int32_t extension_len, char* pattern, int32_t pattern_len) {
    if (pattern == nullptr || pattern_len <= 0) return -1;
    const std::string ext = velk::upper(velk::stripped(extension != nullptr ? extension : "",
                                                       static_cast<size_t>(std::clamp<int32_t>(extension_len, 0, 3))));
    const int32_t size = std::min<int32_t>(pattern_len, 13);
    char typed[kNameLen];
    std::memset(typed, ' ', sizeof typed);
    const std::string present = velk::stripped(pattern, static_cast<size_t>(size));
    std::memcpy(typed, present.data(), std::min<size_t>(present.size(), kNameLen));
    using namespace velk::mask;
    const int16_t help_before = IHILFE(kHelpPattern);
    const uint16_t flags = kDialogMaskFlags;
    const int16_t centred = 1000;
    const int32_t fifth = 0;
    const int16_t mask = MSK_NEU(flags, kMaskPattern, centred, centred, fifth);
    if (mask < 0) {
        IHILFE(help_before);
        return -1;
    }
    const int16_t editable = velk::edit::kEnabled | velk::edit::kEmptyAllowed, upper_case = velk::edit::kUpper;
    const int16_t object =
        EDT_TEXT(int16_t{0}, kNameLen, upper_case, editable, velk::to_addr(typed), kNameLen, int16_t{1});
    int16_t result = -1;
    if (object > 0) {
        const int16_t one = 1;
        MSK_FELD(one, object, one, mask);
        for (;;) {
            int16_t key = 0;
            const int16_t run = 0;
            if (!accepted(MSK_BEARB(run, mask, key))) break;
            const std::string p = velk::upper(velk::stripped(typed, kNameLen));
            // A drive or folder part is no selection pattern: the list is the
            // project folder's, and its records are this project's.
            if (p.empty() || p.find_first_of(":\\/") != std::string::npos) continue;
            // Taken from the last point. With "TXT" wanted, "*.TXT" passes, while "*" and "*.*"
            // are refused.
            const size_t point = p.rfind('.');
            const std::string has = point == std::string::npos ? std::string() : p.substr(point + 1);
            if (!ext.empty() && has != ext) {
                refuse(kTxtWrongExtension, ext);
                continue;
            }
            // Blanks, the pattern, then a zero if a byte is left, in at most 13 bytes. The old
            // pattern is overwritten only here, once the new one has passed.
            std::memset(pattern, ' ', static_cast<size_t>(size));
            std::memcpy(pattern, p.data(), std::min<size_t>(p.size(), static_cast<size_t>(size)));
            if (p.size() < static_cast<size_t>(size)) pattern[p.size()] = '\0';
            result = 0;
            break;
        }
        POZ_LOE(object);
    }
    MSK_LOE(mask);
    IHILFE(help_before);
    return result;
}

// Entry of the name of a file that must exist; a pattern opens the overview to choose from. The
// caller's field is written only when edit_line_name returns 0, and the editor's exit key is what
// comes back, not that 0.
int16_t EDATEI(const int16_t& flags, const int16_t& row, const int16_t& column, const int16_t& width, char* name,
               int32_t name_len, const char* extension, int32_t extension_len, int16_t& exit_key) {
    exit_key = kKeyCancelled;
    if (name == nullptr || name_len <= 0) return exit_key;
    const LineName l = line_name(flags, row, column, width, extension, extension_len, true);
    std::string n = velk::stripped(name, static_cast<size_t>(std::min<int32_t>(name_len, kNameLen + 1)));
    if (edit_line_name(l, n, exit_key) == 0) put_name(name, name_len, n);
    return exit_key;
}

// Entry of a name to write to, followed by its description in the next mask line. `overwrite`
// becomes 1 only when the file exists and the user agreed; with kLineExistenceSkip it stays 0 even
// for an existing file.
int16_t DIS_ADATEI(const int16_t& flags, const int16_t& row, const int16_t& column, int16_t& count, char* name,
                   int32_t name_len, char* description, int32_t description_len, int16_t& overwrite,
                   int16_t& exit_key) {
    overwrite = 0;
    if (name == nullptr || name_len <= 0) {
        exit_key = kKeyCancelled;
        return exit_key;
    }
    // A description field shorter than 40 characters is treated as none, as the full length is
    // copied into it and edited below.
    const bool with_description =
        (flags & kLineNoDescription) == 0 && description != nullptr && description_len >= kDescLen;
    std::string n = velk::stripped(name, static_cast<size_t>(std::min<int32_t>(name_len, kNameLen + 1)));
    // Without extension the name part is edited; the name's own extension
    // is shown beside it and comes back with it.
    std::string ext = "   ";
    // "BRIEF.TXT" is split into "BRIEF" to edit and "TXT" to show. edit_line_name joins them
    // again, so from its return on n is the complete name, which exists and description_of need.
    if ((flags & kWithoutExtension) != 0) {
        if (const size_t dot = n.rfind('.'); dot != std::string::npos) {
            ext = n.substr(dot + 1, 3);
            n.resize(dot);
        }
    }
    const LineName l = line_name(flags, row, column, kNameLen, ext.data(), static_cast<int32_t>(ext.size()), false);
    for (;;) {
        // Any other value means that the field was left without a usable name: the caller's name
        // stays as it was.
        if (edit_line_name(l, n, exit_key) != 0) return exit_key;
        if ((flags & kLineExistenceSkip) != 0 || !exists(n)) break;
        bool unreadable = false;
        const std::string stored = description_of(n, unreadable);
        // The stored description becomes the caller's to store back: one
        // that could not be read is not taken as blank.
        if (unreadable && with_description) {
            refuse(kTxtNotRead, n);
            continue;
        }
        const int16_t answer = box(int16_t{260}, kTxtOverwrite, n, stored);
        if (answer == velk::msgbox::kResultCancel) {
            exit_key = kKeyCancelled;
            return exit_key;
        }
        // "No", or a question that could not be asked: the name again.
        if (!velk::msgbox::said_yes(answer)) continue;
        overwrite = 1;
        if (with_description) std::memcpy(description, stored.data(), kDescLen);
        break;
    }
    // Written only after the question is settled, unlike in ADATEI: a cancelled overwrite leaves
    // the caller's old name in place.
    put_name(name, name_len, n);
    if (exit_key == 3 || exit_key == 1) ++count;
    if (!with_description) return exit_key;
    // The description in the mask line below, or at the next field.
    const int16_t description_row = static_cast<int16_t>(row + 1), mode = 0, length = kDescLen;
    int16_t k = 0;
    EDIT(description_row, column, mode, description, kDescLen, length, k);
    // Cancelling the description does not cancel the name: it is already in the caller's field,
    // and exit_key still holds the key that ended the name field.
    if (k == kKeyCancelled) {
        --count;
        return exit_key;
    }
    exit_key = k;
    return exit_key;
}
