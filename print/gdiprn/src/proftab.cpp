// The profile table editor: the profiles of the working table in a table
// window with a menu bar; each command edits the working table, which
// reaches the store when the user saves (or closes and agrees).
#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "block/heap.h"
#include "gdiprn/device.h"
#include "gdiprn/dialogs.h"
#include "gdiprn_internal.h"
#include "screen/keycodes.h"
#include "screen/registry.h"
#include "screen/window.h"
#include "velk/edit.h"
#include "velk/exec_info.h"
#include "velk/help.h"
#include "velk/le.h"
#include "velk/msgbox.h"
#include "velk/tablewin.h"
#include "velk/texts.h"

namespace gdiprn {
namespace {

constexpr int16_t kTxtDate = 6250;  // the date of the table, when it has one
constexpr int16_t kTxtTooOld = 6251;
constexpr int16_t kTxtMenuBar = 6275;
constexpr int16_t kTxtTitle = 6278;
constexpr int16_t kTxtColumns = 6279;
constexpr int16_t kTxtCopyOf = 6284;
constexpr int16_t kTxtNoWindowsPrinter = 6288;
constexpr int16_t kTxtDeleteQuestion = 6291;
constexpr int16_t kTxtSaveQuestion = 6292;
constexpr int16_t kHelpSaveQuestion = 6324;
constexpr int16_t kTxtOtherPlatform = 6295;
constexpr int16_t kHelpOtherPlatform = 6326;
constexpr int16_t kTxtNoProfile = 6296;
constexpr int16_t kTxtTooMany = 6318;
constexpr int16_t kHelpTable = 6329;
constexpr int16_t kTxtNotSaved = 22309;
constexpr int16_t kTxtNotDeleted = 22313;
constexpr int16_t kTxtNotRead = 22315;
constexpr int16_t kTxtLines = 22343;
// Zero-based positions for line() inside text kTxtLines, so 23 picks the twenty-fourth line of
// that text.
constexpr size_t kLnChanged = 23, kLnNoFont = 24;

constexpr int16_t kCmdChange = 3001, kCmdNew = 3002, kCmdCopy = 3003, kCmdDelete = 3004, kCmdCancel = 3090,
                  kCmdSave = 3110, kCmdDiscard = 3112, kCmdDump = 3114, kCmdExport = 3116, kCmdImport = 3118,
                  kCmdClose = 600, kCmdHelp = 272;

// Sizes the field array and ends the column enumeration in the handler. make_fields must fill
// exactly this many entries, in the order of the heading lines.
constexpr int kColumns = 8;

// The row the column fields show.
struct Row {
    // The texts below are blank-padded to their full length and carry no terminator. Their sizes
    // are repeated as lengths in make_fields, so a change here needs the same change there.
    int16_t number = 0;
    char changed[8] = {};
    char name[40] = {};
    char printer[40] = {};
    char normal[32] = {};
    int16_t normal_size = 0;
    char narrow[32] = {};
    int16_t narrow_size = 0;
};

// Lives on the stack of PROFTAB for the whole run. Both the source record and the column fields
// hold raw addresses into it, so it must not be moved or copied once make_fields has run.
struct Table {
    Row row;
    int16_t fields[kColumns] = {};
    // Row number counted from 1, stored as the window reports it. command() narrows it before use.
    int32_t current = 1;
    // Zero-based cursor of the column enumeration. It has to survive between messages because each
    // kSrcColumn request delivers one column.
    int16_t next_column = 0;
    int16_t menu = 0;  // the menu bar, 0 when it could not be made
    // True while change, new or copy is running, so that a second one arriving in the meantime is
    // dropped.
    bool busy = false;
    std::vector<std::string> headings;
};

#pragma pack(push, 2)
// The handler reports sizeof this record and PROFTAB passes the same size to POZ_NEU, so both
// follow when a member is added.
struct Source {
    screen::PozHeader head;
    velk::addr32_t table;  // Table, owned by PROFTAB
};
#pragma pack(pop)

// Line i of text n, read in the loaded table: a row is loaded without memory.
std::string_view line(int16_t n, size_t i) {
    // Lines are separated by NUL bytes and i counts from 0: in "a\0b\0c", i = 1 drops "a\0" and
    // returns "b". A text that is absent or has too few lines gives an empty view. The result
    // points into the text itself, so there is nothing to free.
    velk::addr32_t at = 0;
    int16_t length = 0;
    PTIND(n, at, length);
    if (at == 0 || length <= 0) return {};
    std::string_view rest(velk::from_addr<char>(at), static_cast<size_t>(length));
    for (; i > 0; --i) {
        const size_t end = rest.find('\0');
        if (end == std::string_view::npos) return {};
        rest.remove_prefix(end + 1);
    }
    return rest.substr(0, rest.find('\0'));
}

void put_padded(char* out, size_t n, std::string_view s) {
    // Fills all n bytes and writes no terminator; longer text is cut at n. The copy is skipped for
    // an empty view because its data pointer may be null.
    std::memset(out, ' ', n);
    if (!s.empty()) std::memcpy(out, s.data(), std::min(n, s.size()));
}

std::string_view cstr(const uint8_t* p, size_t n) {
    const char* c = reinterpret_cast<const char*>(p);
    // A record field filled to its last byte has no NUL, hence the bound n. The view points into
    // the record and is valid only as long as that is.
    return std::string_view(c, strnlen(c, n));
}

int16_t count() { return work_table(kWtCount, 0, nullptr); }

void load_row(Table& t, int16_t n) {
    uint8_t rec[kProfileSize] = {};
    // Uses the copy without settings, so unlike the copies in command() no free_settings follows.
    const int16_t state = work_table(kWtCopy, n, rec);
    t.row = Row{};
    t.row.number = velk::get_i16(rec);
    const bool changed = state == kWtChanged || state == kWtNew || state == kWtNewChanged;
    put_padded(t.row.changed, 8, changed ? line(kTxtLines, kLnChanged) : std::string_view());
    put_padded(t.row.name, 40, cstr(rec + kProfileName, 40));
    // The name is searched over its 260 bytes but only the first 40 reach the row; the record
    // itself is not shortened.
    put_padded(t.row.printer, 40, cstr(rec + kProfilePrinter, 260));
    const std::string_view none = line(kTxtLines, kLnNoFont);
    const std::string_view normal = cstr(rec + kProfileNormalFont + kFontFace, 32);
    const std::string_view narrow = cstr(rec + kProfileNarrowFont + kFontFace, 32);
    // An empty face name is replaced by the "no font" line, so the column is not left blank.
    put_padded(t.row.normal, 32, normal.empty() ? none : normal);
    put_padded(t.row.narrow, 32, narrow.empty() ? none : narrow);
    t.row.normal_size = velk::get_i16(rec + kProfileNormalSize);
    t.row.narrow_size = velk::get_i16(rec + kProfileNarrowSize);
}

void free_settings(uint8_t* rec) {
    const velk::addr32_t at = velk::get_le32(rec + kProfileSettingsAddress);
    if (at != 0) HEAP_FREE(at);
    // Clearing the address makes a second call on the same record harmless.
    velk::put_le32(rec + kProfileSettingsAddress, 0);
}

bool yes(int16_t text, int16_t help = 0) {
    return velk::msgbox::said_yes(message(velk::msgbox::kKindQuestion, text, {}, help));
}

// Runs the profile mask on a new or copied profile and appends it when
// confirmed.
int16_t append_after_mask(uint8_t* rec) {
    // Answers 21 only if the mask was confirmed and the append gave a positive result, otherwise
    // 0. The settings block is released in both cases, so the caller must not use it afterwards.
    int16_t answer = 0;
    if (DRU_CONF(int16_t{1}, rec) == 1 && work_table(kWtAppend, 0, rec) > 0) answer = 21;
    free_settings(rec);
    return answer;
}

// Saves the working table; a failure is shown and the table stays as it is
// (still changed), so nothing the user typed is dropped unnoticed.
bool saved() {
    if (work_table_save() == 0) return true;
    message(0, kTxtNotSaved);
    return false;
}

int16_t command(Table& t, int16_t& k) {
    // The working table takes 16-bit row numbers, so a current row of 40000 becomes 32767 and a
    // negative one 0 instead of wrapping in the cast.
    const auto n = static_cast<int16_t>(std::clamp<int32_t>(t.current, 0, 32767));
    uint8_t rec[kProfileSize] = {};
    switch (k) {
        case kCmdChange: {
            k = 0;
            if (count() == 0) {
                message(0, kTxtNoProfile);
                return 0;
            }
            // From here this function owns the settings block that comes with the record, and both
            // ways out below free it.
            if (work_table(kWtCopyWithSettings, n, rec) <= 0) return 0;
            if (velk::get_i16(rec + kProfilePlatform) != 0) {
                message(0, kTxtOtherPlatform, cstr(rec + kProfileName, 40), kHelpOtherPlatform);
                free_settings(rec);
                return 0;
            }
            // Only a confirmed mask writes back to the working table; a cancelled one leaves the
            // entry alone, though the answer is 1 either way.
            if (DRU_CONF(int16_t{1}, rec) == 1) work_table(kWtReplace, n, rec);
            free_settings(rec);
            return 1;
        }
        case kCmdNew:
            k = 0;
            // Checked before the mask opens, so the user does not fill in a profile that has no
            // room.
            if (count() >= kWtMaxEntries) {
                message(0, kTxtTooMany);
                return 0;
            }
            if (DRU_DEFPROF(rec) != 0) {
                message(0, kTxtNoWindowsPrinter);
                return 0;
            }
            return append_after_mask(rec);
        case kCmdCopy: {
            k = 0;
            if (count() >= kWtMaxEntries) {
                message(0, kTxtTooMany);
                return 0;
            }
            if (count() == 0 || work_table(kWtCopyWithSettings, n, rec) <= 0) return 0;
            // The copy is numbered one past the present count: with 4 profiles it gets 5. load_row
            // reads the number from the same first two bytes.
            velk::put_le16(rec, static_cast<uint16_t>(count() + 1));
            std::string name = std::string(line(kTxtCopyOf, 0)) + " " + std::string(cstr(rec + kProfileName, 40));
            // Cut to the 40 bytes of the field: a 7-character prefix, a blank and a 40-character
            // name make 48, so the last 8 are lost. The string is built before the field is zeroed
            // because cstr() points into that field, and the zeroing removes any tail of the old
            // name.
            name.resize(std::min<size_t>(name.size(), 40));
            std::memset(rec + kProfileName, 0, 40);
            std::memcpy(rec + kProfileName, name.data(), name.size());
            return append_after_mask(rec);
        }
        case kCmdDelete:
            k = 0;
            // An empty table ends here before the question is asked.
            if (count() == 0 || !yes(kTxtDeleteQuestion)) return 0;
            // The store kept the profile: so does the table, and the user
            // is told.
            if (work_table(kWtDelete, n, nullptr) != 0) {
                message(0, kTxtNotDeleted);
                return 0;
            }
            // Keeps the current row inside the shrunken table: deleting row 5 of 5 leaves 4
            // current. The inner max keeps the upper bound at 1 for an empty table, since clamp
            // needs its bounds in order.
            t.current = std::clamp<int32_t>(t.current, 1, std::max<int16_t>(count(), 1));
            return 20;
        case kCmdSave:
            k = 0;
            saved();
            return 31;
        case kCmdCancel:
        case kCmdClose: {
            // Cancel asks before saving changes, while close saves them without a question.
            // Answering no skips the save and still leaves. Except after a failed save, k keeps
            // its value, unlike in the other commands, which clear it.
            const bool asks = k == kCmdCancel;
            if (work_table_changed() && (!asks || yes(kTxtSaveQuestion, kHelpSaveQuestion)) && !saved()) {
                k = 0;  // the window stays open over the unsaved table
                return 31;
            }
            return 16;
        }
        case kCmdExport:
            k = 0;
            export_dialog();
            return 0;
        case kCmdImport:
            k = 0;
            import_dialog();
            return 20;
        case kCmdDump:
            k = 0;
            DRU_DUMPCNF();
            return 0;
        case kCmdDiscard: k = 0; return 0;
        default: return 0;
    }
}

// Without its menu bar the table still answers the keys the bar gives.
int16_t command_of_key(int16_t k) {
    switch (k) {
        case screen::kKeyEnter: return kCmdChange;
        case screen::kKeyEscape: return kCmdCancel;
        case screen::alt_key('I'): return kCmdNew;
        case screen::alt_key('K'): return kCmdCopy;
        case screen::ctrl_key('D'): return kCmdDelete;
        // Other keys pass unchanged and reach the default branch of command() unless they equal a
        // command number.
        default: return k;
    }
}

int16_t out_words(void* a, int16_t first, int16_t second) {
    // The argument points to a 32-bit address, not to the buffer, so it is followed twice.
    // out_text and out32 do the same.
    auto* out = velk::from_addr<int16_t>(*static_cast<velk::addr32_t*>(a));
    out[0] = first;
    out[1] = second;
    return 4;
}

void out_text(void* a, std::string_view s) {
    char* out = velk::from_addr<char>(*static_cast<velk::addr32_t*>(a));
    // Always writes 120 bytes, blank-padded and unterminated, so the receiving buffer must be at
    // least that long.
    std::memset(out, ' ', 120);
    std::memcpy(out, s.data(), std::min<size_t>(s.size(), 120));
}

void out32(void* a, int32_t v) { std::memcpy(velk::from_addr<int32_t>(*static_cast<velk::addr32_t*>(a)), &v, 4); }

int32_t handler(const int16_t& message, void* record, void* a, void* b) {
    // Answered before the record is touched, because the size has to be known before a record can
    // exist.
    if (message == screen::kPozMsgSize) return sizeof(Source);
    auto* s = static_cast<Source*>(record);
    if (message == screen::kPozMsgCreated) {
        s->table = 0;
        return 0;
    }
    // Until PROFTAB has entered the address of its Table, every later message is answered with 0.
    // Deletion frees nothing here, as the Table belongs to PROFTAB.
    if (message == screen::kPozMsgDeleted || s->table == 0) return 0;
    Table& t = *velk::from_addr<Table>(s->table);
    using namespace velk::table;
    switch (message) {
        case kSrcColumnCount: return kColumns;
        case kSrcMenu: return kTxtMenuBar;
        case kSrcHeadingRows: return 1;
        case kSrcTitle: out_text(a, line(kTxtTitle, 0)); return 1;
        case kSrcColumn: {
            // A value of 1 restarts the enumeration. Each request then hands out the next column,
            // and after the eighth the answer is -1.
            if (*static_cast<int16_t*>(b) == 1) t.next_column = 0;
            if (t.next_column >= kColumns) return -1;
            Column c{};
            // Column ids count from 1, and kSrcHeading subtracts the 1 again to find its heading.
            c.id = static_cast<int16_t>(t.next_column + 1);
            c.field = t.fields[t.next_column];
            c.flags = kShown;
            const int16_t none = 0;
            const auto display = static_cast<int16_t>(
                POZ_CALL(int16_t{153}, c.field, const_cast<int16_t*>(&none), const_cast<int16_t*>(&none)));
            const std::string heading = static_cast<size_t>(t.next_column) < t.headings.size()
                                            ? t.headings[static_cast<size_t>(t.next_column)]
                                            : std::string();
            // The wider of field and heading wins, so a 12-character heading over a field of 8
            // gets 12. With fewer heading lines than columns the heading counts as empty.
            c.width = std::max<int16_t>(display, static_cast<int16_t>(heading.size()));
            std::memcpy(velk::from_addr<Column>(*static_cast<velk::addr32_t*>(a)), &c, sizeof c);
            ++t.next_column;
            return 0;
        }
        case kSrcHeading: {
            Column c{};
            std::memcpy(&c, b, sizeof c);
            // An id of 0 turns into a huge unsigned index, fails the bound test below and gives a
            // blank heading.
            const auto i = static_cast<size_t>(c.id - 1);
            out_text(a, i < t.headings.size() ? t.headings[i] : std::string());
            return 0;
        }
        case kSrcRowCount: out32(a, count()); return 0;
        case kSrcCurrentRow: out32(a, t.current); return 0;
        case kSrcLoadRow: {
            int32_t r = 0;
            std::memcpy(&r, a, 4);
            // Rows count from 1. A number outside the table is refused and the previous row stays
            // in the fields. The cast below cannot overflow, because count() is itself 16 bits.
            if (r < 1 || r > count()) return -1;
            load_row(t, static_cast<int16_t>(r));
            return 0;
        }
        case kSrcCurrentIs: {
            int32_t r = 0;
            std::memcpy(&r, a, 4);
            t.current = r;
            return 0;
        }
        case kSrcKey: {
            int16_t& k = *static_cast<int16_t*>(b);
            if (t.menu == 0) k = command_of_key(k);
            const bool edits = k == kCmdChange || k == kCmdNew || k == kCmdCopy;
            // The masks run inside command(), so this handler can be entered again before the
            // first edit has finished. A further edit is swallowed by clearing the key.
            if (edits && t.busy) {
                k = 0;
                return 0;
            }
            t.busy = edits;
            int16_t answer = 0;
            try {
                answer = command(t, k);
            } catch (const std::bad_alloc&) {
                // Memory refused: the command is given up, the editor goes on.
                k = 0;
            }
            // Also reached after a refused allocation, since the catch falls through. Otherwise
            // all later edits would be dropped.
            t.busy = false;
            return answer;
        }
        case kSrcHelp: return out_words(a, kHelpTable, 0);
        case kSrcMenuHandle: t.menu = *static_cast<int16_t*>(a); return 0;
        default: return 0;
    }
}

// The column fields over the row.
void make_fields(Table& t) {
    // Each field is bound to the address of a member of t.row, so load_row only has to rewrite the
    // row to change what the columns show. The length passed with each address matches the size of
    // that member, for example 40 for the name although 20 is given before it.
    const int16_t zero = 0, off = 0;
    Row& r = t.row;
    t.fields[0] = EDT_INT(zero, int16_t{6}, off, velk::to_addr(&r.number), int16_t{2}, zero);
    t.fields[1] = EDT_TEXT(zero, int16_t{8}, zero, off, velk::to_addr(r.changed), int16_t{8}, zero);
    t.fields[2] = EDT_TEXT(zero, int16_t{20}, zero, off, velk::to_addr(r.name), int16_t{40}, zero);
    t.fields[3] = EDT_TEXT(zero, int16_t{20}, zero, off, velk::to_addr(r.printer), int16_t{40}, zero);
    t.fields[4] = EDT_TEXT(zero, int16_t{20}, zero, off, velk::to_addr(r.normal), int16_t{32}, zero);
    t.fields[5] = EDT_INT(zero, int16_t{5}, off, velk::to_addr(&r.normal_size), int16_t{2}, zero);
    t.fields[6] = EDT_TEXT(zero, int16_t{20}, zero, off, velk::to_addr(r.narrow), int16_t{32}, zero);
    t.fields[7] = EDT_INT(zero, int16_t{5}, off, velk::to_addr(&r.narrow_size), int16_t{2}, zero);
}

}  // namespace
}  // namespace gdiprn

using namespace gdiprn;

VELK_EXPORT void VERS_GDIPRN(char* text, int32_t text_len, const int16_t& mode);

// Returns the answer of TED_BEARB, or -1 when the texts do not fit, the store cannot be read, the
// window cannot be made or memory is refused.
VELK_EXPORT int16_t PROFTAB() {
    // The editor works with the texts of its own table only.
    char date[8];
    VERS_GDIPRN(date, sizeof date, int16_t{1});
    // Tested before any object is made, so this way out has nothing to give back.
    if (PTBVER(kTxtDate, date, sizeof date) == 0) {
        message(0, kTxtTooOld);
        return -1;
    }
    Table t;
    // Every object made is given back on every way out, a refused
    // allocation included.
    int16_t source = 0, window = 0;
    // Takes down the window before the source that feeds it, and the fields last. Handles that are
    // not positive are skipped, and all are reset to 0, so calling it twice does no harm.
    const auto give_back = [&] {
        if (window > 0) POZ_LOE(window);
        if (source > 0) POZ_LOE(source);
        for (int16_t& f : t.fields) {
            if (f > 0) POZ_LOE(f);
            f = 0;
        }
        window = source = 0;
    };
    int16_t result = -1;
    try {
        t.headings = velk::texts::lines(kTxtColumns);
        make_fields(t);
        // A store that could not be read would show as one without
        // profiles: the user is told and nothing is edited.
        if (work_table(kWtLoad, 0, nullptr) < 0 && !work_table_active()) {
            give_back();
            message(0, kTxtNotRead);
            return -1;
        }
        const PozHandler h = handler;
        const int16_t zero = 0, size = sizeof(Source);
        source = POZ_NEU(zero, h, zero, zero, size);
        if (source > 0) {
            velk::addr32_t at = 0;
            // The address can be entered only once the record exists, and must be there before the
            // window is made and starts asking for columns and rows.
            if (POZ_ZEIG(source, at) == 0 && at != 0) velk::from_addr<Source>(at)->table = velk::to_addr(&t);
            // The height is the reported value less 5, at most 35: 25 gives 20, while 50 gives 45
            // and is cut to 35. The width below has no upper limit.
            const int16_t rows = static_cast<int16_t>(std::min(BF_INFO(int16_t{101}) - 5, 35));
            const int16_t columns = static_cast<int16_t>(BF_INFO(int16_t{102}) - 7);
            const int16_t options = 0, row = 5, column = 5;
            window = TED_NEU(options, source, row, column, rows, columns);
            if (window > 0) result = TED_BEARB(zero, window);
        }
    } catch (const std::bad_alloc&) {
        result = -1;
    }
    give_back();
    // Follows give_back because the handler answers row requests from the working table, which
    // must therefore outlast the window.
    work_table(kWtDrop, 0, nullptr);
    return result;
}
