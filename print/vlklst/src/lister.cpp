// VELK_LIST: the lister's screen and its input loop. The screen is one
// window group over the area: the framed list window, whose frame lies on
// the area's edges (the menu bar on its top line, the horizontal scroll bar
// on its bottom line in the third row from the bottom, the vertical one on
// its right side in the last column), and the two status lines below it.
// Clicks on the bars arrive as the codes of their key fields. The menu bar
// is an input object: it opens its pull-downs on their Alt keys and turns a
// chosen entry, or an entry's shortcut key, into the entry's action code.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <string>

#include "block/blocks.h"
#include "dindex/dindex.h"
#include "filesys/fileio.h"
#include "runtime/fmtio.h"
#include "screen/inkey.h"
#include "screen/keyfield.h"
#include "screen/textout.h"
#include "screen/textwin.h"
#include "screen/window.h"
#include "velk/abi.h"
#include "velk/dates.h"
#include "velk/edit.h"
#include "velk/help.h"
#include "velk/le.h"
#include "velk/mask.h"
#include "velk/menus.h"
#include "velk/msgbox.h"
#include "velk/progress.h"
#include "velk/ptv.h"
#include "velk/texts.h"
#include "vlklst/vlklst.h"

VELK_EXPORT void VERS_VLKLST(char* text, int32_t text_len, const int16_t& mode);

namespace vlklst {
namespace {

constexpr const char kExpectedDate[] = "12.02.97";
constexpr int16_t kTxtDate = 1700;
constexpr int16_t kTxtFile = 1702;
constexpr int16_t kTxtPosition = 1703;
constexpr int16_t kTxtMenuBar = 1704;
constexpr int16_t kTxtHelpMenu = 1712;
constexpr int16_t kTxtInformation = 1720;
constexpr int16_t kTxtTooLarge = 1722;
constexpr int16_t kTxtCannotLoad = 1723;
constexpr int16_t kMaskSearch = 1725;
constexpr int16_t kTxtNotFound = 1726;
constexpr int16_t kTxtNoMore = 1727;
constexpr int16_t kMaskGoTo = 1728;
constexpr int16_t kTxtReading = 1729;
constexpr int16_t kTxtEmpty = 1730;
constexpr int16_t kTxtLongLines = 1731;
constexpr int16_t kTxtBeyond = 1734;
constexpr int16_t kTxtWrapAround = 1735;
constexpr int16_t kTxtMissing = 1736;
constexpr int16_t kTxtOutdated = 1737;
constexpr int16_t kTxtSearching = 1738;
constexpr int16_t kTxtNoRoom = 1740;
constexpr int16_t kTxtNoInfo = 1741;
constexpr int16_t kTxtVersionRecord = 22251;

constexpr int16_t kHelpKeys = 1713;
constexpr int16_t kHelpLine = 1714;
constexpr int16_t kHelpGeneral = 1716;
constexpr int16_t kHelpSearch = 1717;

// The file information record (96 bytes) and the fields shown of it.
constexpr int kInfoRecordSize = 96;
constexpr int kInfoDescription = 14;
constexpr int kInfoDescriptionLength = 40;  // the creation date follows
constexpr int kInfoCreated = 54;
constexpr int kInfoChanged = 58;
constexpr int kInfoSize = 62;
constexpr int kInfoUser = 66;

constexpr int16_t kCentred = 3000;
// Colours: the list window and its frame, the status lines, a match.
constexpr int16_t kListColour = 13, kStatusColour = 1, kMatchColour = 4;
constexpr int16_t kResultShown = 0;
constexpr int16_t kResultNothing = 99;

// Input codes.
constexpr int16_t kVBarFirst = 3001, kVBarLast = 3100, kVUp = 3101, kVDown = 3102;
constexpr int16_t kHBarFirst = 4001, kHBarLast = 4100, kHLeft = 4101, kHRight = 4102;
constexpr int16_t kEnd5 = 5;
constexpr int16_t kNewSearch = 8200, kRepeatSearch = 8202, kCaseToggle = 8203, kGoTo = 8204, kNumbers = 8206,
                  kHelpGeneralCode = 8208, kInfo = 8212, kHelpKeysCode = 8214, kHelpCurrent = 8216;
// Key-field codes of the menu bar's entries: base + entry number.
constexpr int16_t kMenuBase = 8100;
constexpr int16_t kMenuEntries = 4;
// A pull-down entry of a menu text: the help page and anchor words and the
// action code.
constexpr int kSubEntrySize = 62;
constexpr int kSubEntryHelp = 56;
constexpr int kSubEntryAnchor = 58;
constexpr int kSubEntryCode = 60;

// Shortcut keys of the menu entries and the action each stands for.
struct Shortcut {
    int16_t key, action;
};
constexpr Shortcut kShortcuts[] = {
    {screen::ctrl_key('I'), kInfo},        {screen::ctrl_key('Z'), kGoTo},         {screen::ctrl_key('A'), kNumbers},
    {screen::ctrl_key('S'), kNewSearch},   {screen::ctrl_key('W'), kRepeatSearch}, {screen::ctrl_key('T'), kCaseToggle},
    {screen::kKeyAltF1, kHelpGeneralCode}, {screen::kKeyF1, kHelpCurrent},         {screen::kKeyCtrlF1, kHelpKeysCode}};

int16_t show(int16_t kind, int16_t n, const std::string& insert = {}) {
    const int16_t position = kCentred, help = -1, object = 0;
    const auto length = static_cast<int16_t>(insert.size());
    const std::string text = insert.empty() ? std::string(1, '\0') : insert;
    return MLD_ALLG(kind, position, n, text.data(), static_cast<int32_t>(text.size()), length, help, object);
}

std::string text_line(int16_t n) {
    char field[128];
    int16_t length = 0;
    const int16_t size = sizeof field;
    PTZEIL(n, field, sizeof field, size, length);
    return std::string(field, static_cast<size_t>(std::max<int16_t>(length, 0)));
}

// Replaces the "#" run after `from` by `value`, left- or right-aligned in
// the run; a run of one "#" takes the whole value.
std::string fill_run(std::string text, size_t& from, const std::string& value, bool right) {
    const size_t at = text.find('#', from);
    if (at == std::string::npos) return text;
    size_t end = at;
    while (end < text.size() && text[end] == '#') ++end;
    const size_t width = end - at == 1 ? value.size() : end - at;
    std::string v = value.substr(0, std::min(value.size(), width));
    v = right ? std::string(width - v.size(), ' ') + v : v + std::string(width - v.size(), ' ');
    text.replace(at, width, v);
    from = at + width;
    return text;
}

class Lister {
  public:
    Lister(ListFile& file, std::string name, int16_t help) : file_(file), name_(std::move(name)), help_(help) {}

    void build(int16_t row, int16_t column, int16_t height, int16_t width);
    int16_t run();
    void close();

  private:
    int16_t list_height() const { return static_cast<int16_t>(height_ - 4); }
    int16_t number_width() const;
    // Inside the frame.
    int16_t text_width() const { return static_cast<int16_t>(width_ - 2 - (numbers_ ? number_width() : 0)); }
    // The list window's inner cells: its frame is row -1 and list height,
    // column -1 and width - 2.
    int16_t bar_column() const { return static_cast<int16_t>(width_ - 2); }
    void to_list() const;
    void to_status() const;
    int32_t last_first_column() const;
    void draw();
    void draw_bars();
    void refuse();
    void build_menu();
    void mark(int16_t code, bool on);
    void go_to_line();
    void search(bool repeat);
    void file_information();

    ListFile& file_;
    std::string name_;
    int16_t help_;
    int16_t window_ = 0, status_ = 0;
    int16_t menu_ = 0;
    bool keys_ = false;  // its key-field level is set
    int16_t height_ = 0, width_ = 0;
    int32_t top_ = 1, first_column_ = 1;
    bool numbers_ = false;
    bool ignore_case_ = true;
    std::string search_text_;
    int32_t match_line_ = 0, match_column_ = 0;
    // The match shown highlighted in the first list row: column and length
    // (0 when none is).
    int16_t highlight_column_ = 0, highlight_length_ = 0;
    void remove_highlight();
};

int16_t Lister::number_width() const {
    const int digits = static_cast<int>(std::to_string(std::max(file_.lines(), 1)).size());
    return static_cast<int16_t>(std::max(digits + 3, 5));
}

int32_t Lister::last_first_column() const {
    const int32_t longest = file_.longest();
    if (longest <= kShownColumns - 1) return std::max(longest, 1);
    return std::max(kShownColumns - text_width() + 1, 1);
}

void Lister::to_list() const {
    if (window_ > 0) NWIND(static_cast<int16_t>(window_ & 0xff));
}
void Lister::to_status() const {
    if (status_ > 0) NWIND(static_cast<int16_t>(status_ & 0xff));
}

void Lister::build(int16_t row, int16_t column, int16_t height, int16_t width) {
    height_ = height;
    width_ = width;
    // A framed window placed at a screen cell has its inner area there, so
    // the frame lies on the area's first and last column, its top row and
    // its third row from the bottom.
    // The status lines first: the list window, opened last, is the top one.
    const int16_t framed = screen::kOptFramed | screen::kOptNoSave, plain = screen::kOptNoSave;
    status_ = SWIND(static_cast<int16_t>(row + height - 2), column, int16_t{2}, width, kStatusColour, plain);
    if (status_ > 0)
        window_ = DWIND(static_cast<int16_t>(row + 1), static_cast<int16_t>(column + 1), list_height(),
                        static_cast<int16_t>(width - 2), kListColour, framed);
    to_list();
    const int16_t mode = 0, table_options = 1;
    const auto fields = static_cast<int16_t>(4 + list_height() + width + kMenuEntries + 1);
    TASTEB(mode, table_options, fields);
    keys_ = true;
    const int16_t relative = 1, one = 1;
    const int16_t bar = bar_column(), last = static_cast<int16_t>(list_height() - 1);
    TASTDEF(relative, int16_t{0}, bar, one, one, kVUp);
    TASTDEF(relative, last, bar, one, one, kVDown);
    // A bar taller than its 100 cell codes: the cells below give none (the
    // next codes are the arrows').
    for (int16_t r = 1; r < last && r <= kVBarLast - kVBarFirst + 1; ++r)
        TASTDEF(relative, r, bar, one, one, static_cast<int16_t>(kVBarFirst + r - 1));
    const int16_t hrow = list_height(), right = static_cast<int16_t>(width - 3);
    TASTDEF(relative, hrow, int16_t{0}, one, one, kHLeft);
    TASTDEF(relative, hrow, right, one, one, kHRight);
    for (int16_t c = 1; c < right && c <= 100; ++c)
        TASTDEF(relative, hrow, c, one, one, static_cast<int16_t>(kHBarFirst + c - 1));
    build_menu();
    size_t from = 0;
    const std::string status = fill_run(text_line(kTxtFile), from, name_, false);
    to_status();
    BTEXT(int16_t{0}, int16_t{1}, status.data(), static_cast<int32_t>(status.size()));
    to_list();
}

// The menu bar in the top row: on the list window's top frame line, so
// that it takes keys while the list window is the active one.
void Lister::build_menu() {
    const int16_t flags = 0, kept = 0, frame_row = -1, frame_column = -1, reserve = 0, zero = 0;
    const int16_t bar = PME_NEU(flags, kTxtMenuBar, kept, frame_row, frame_column, width_, reserve, kMenuBase);
    if (bar <= 0) return;
    menu_ = bar;
    PME_ZEIG(zero, bar);  // the pull-downs exist from here on
    mark(kNumbers, numbers_);
    mark(kCaseToggle, !ignore_case_);
    if (help_ > 0) {
        // F1 on "Aktuelle Hilfe" shows the page that the entry shows.
        uint8_t entries[8 * kSubEntrySize] = {};
        const int16_t offset = 0, size = sizeof entries;
        const int16_t got = PTX_LESB(kTxtHelpMenu, offset, entries, size);
        for (int i = 0; i + kSubEntrySize <= got; i += kSubEntrySize) {
            uint8_t* entry = entries + i;
            if (velk::get_i16(entry + kSubEntryCode) != kHelpCurrent) continue;
            velk::put_le16(entry + kSubEntryHelp, static_cast<uint16_t>(help_));
            velk::put_le16(entry + kSubEntryAnchor, 0);
            const int16_t help_and_anchor = 8;
            PME_AND(help_and_anchor, bar, kHelpCurrent, velk::to_addr(entry));
            break;
        }
    }
    const int16_t append = 2;
    INP_OBJ(append, bar);
}

// Set or cleared, never flipped: the bar has already flipped the mark of an
// entry chosen through it, but not of one reached by the lister's own
// shortcut table.
void Lister::mark(int16_t code, bool on) {
    if (menu_ <= 0) return;
    const int16_t set = 2, clear = 3;
    PME_MARK(on ? set : clear, menu_, code);
}

// The bars on the frame: the vertical one on its right side, the
// horizontal one on its bottom line between the corners.
void Lister::draw_bars() {
    const int16_t bar = bar_column(), last = static_cast<int16_t>(list_height() - 1);
    const int16_t cells = std::max<int16_t>(static_cast<int16_t>(list_height() - 2), 1);
    const char up = '\x18', down = '\x19', track = '\xb0', thumb = '\xdb';
    BTEXT(int16_t{0}, bar, &up, 1);
    BTEXT(last, bar, &down, 1);
    const int32_t lines = std::max(file_.lines(), 1);
    const int cell =
        lines <= 1 ? 0 : static_cast<int>(std::lround(static_cast<double>(top_ - 1) * (cells - 1) / (lines - 1)));
    for (int16_t r = 0; r < cells; ++r) BTEXT(static_cast<int16_t>(r + 1), bar, r == cell ? &thumb : &track, 1);
    const int16_t hrow = list_height();
    const char left = '\x1b', right = '\x1a';
    BTEXT(hrow, int16_t{0}, &left, 1);
    BTEXT(hrow, static_cast<int16_t>(width_ - 3), &right, 1);
    const int hcells = std::max(width_ - 4, 1);
    const int32_t last_column = std::max(last_first_column(), 2);
    const int hcell = std::clamp(
        static_cast<int>(std::lround(static_cast<double>(first_column_ - 1) * (hcells - 1) / (last_column - 1))), 0,
        hcells - 1);
    for (int c = 0; c < hcells; ++c) BTEXT(hrow, static_cast<int16_t>(c + 1), c == hcell ? &thumb : &track, 1);
}

void Lister::draw() {
    const int16_t text_w = text_width();
    const int16_t number_w = numbers_ ? number_width() : int16_t{0};
    for (int16_t r = 0; r < list_height(); ++r) {
        const int32_t n = top_ + r;
        std::string row(static_cast<size_t>(width_ - 2), ' ');
        if (n <= file_.lines()) {
            if (numbers_) {
                const std::string num = std::to_string(n);
                row.replace(static_cast<size_t>(number_w) - num.size() - 1, num.size(), num);
            }
            const std::string line = file_.line(n);
            if (static_cast<size_t>(first_column_ - 1) < line.size()) {
                const std::string part =
                    line.substr(static_cast<size_t>(first_column_ - 1), static_cast<size_t>(text_w));
                row.replace(static_cast<size_t>(number_w), part.size(), part);
            }
        }
        BTEXT(r, int16_t{0}, row.data(), static_cast<int32_t>(row.size()));
    }
    draw_bars();
    size_t from = 0;
    std::string position = fill_run(text_line(kTxtPosition), from, std::to_string(top_), true);
    position = fill_run(position, from, std::to_string(first_column_), true);
    to_status();
    BTEXT(int16_t{1}, int16_t{1}, position.data(), static_cast<int32_t>(position.size()));
    to_list();
}

void Lister::remove_highlight() {
    if (highlight_length_ <= 0) return;
    BATTZ(int16_t{0}, highlight_column_, highlight_length_, kListColour);
    highlight_column_ = highlight_length_ = 0;
}

void Lister::refuse() {
    FLUSH();
    BEEP();
}

void Lister::go_to_line() {
    const int16_t previous = IHILFE(kHelpLine);
    const uint16_t flags = velk::mask::kOwnWindow | velk::mask::kFramed | velk::mask::kStandardButtons;
    const int16_t text = kMaskGoTo, at = kCentred;
    const int32_t fifth = 0;
    const int16_t mask = MSK_NEU(flags, text, at, at, fifth);
    if (mask > 0) {
        int32_t value = top_;
        const int16_t no_flags = 0, digits = 8, options = velk::edit::kEnabled | velk::edit::kSelectAll, size = 4,
                      field = 1, one = 1;
        const int16_t h = EDT_INT(no_flags, digits, options, velk::to_addr(&value), size, field);
        // A mask short of its field does not run.
        int16_t key = 0;
        const int16_t run = 0;
        if (h > 0) MSK_FELD(one, h, field, mask);
        if (h > 0 && velk::mask::accepted(MSK_BEARB(run, mask, key)))
            top_ = std::clamp<int32_t>(value, 1, std::max(file_.lines(), 1));
        if (h > 0) POZ_LOE(h);
        MSK_LOE(mask);
    }
    IHILFE(previous);
    draw();
}

void Lister::search(bool repeat) {
    if (!repeat || search_text_.empty()) {
        const int16_t previous = IHILFE(kHelpSearch);
        const uint16_t flags = velk::mask::kOwnWindow | velk::mask::kFramed | velk::mask::kStandardButtons;
        const int16_t text = kMaskSearch, at = kCentred;
        const int32_t fifth = 0;
        const int16_t mask = MSK_NEU(flags, text, at, at, fifth);
        bool take = false;
        char field[70];
        std::memset(field, ' ', sizeof field);
        std::memcpy(field, search_text_.data(), std::min<size_t>(search_text_.size(), sizeof field));
        if (mask > 0) {
            const int16_t ignored = 0, display = 70, format = 0,
                          options = velk::edit::kEnabled | velk::edit::kSelectAll, length = 70, number = 1, one = 1;
            const int16_t h = EDT_TEXT(ignored, display, format, options, velk::to_addr(field), length, number);
            // A mask short of its field does not run.
            int16_t key = 0;
            const int16_t run = 0;
            if (h > 0) MSK_FELD(one, h, number, mask);
            take = h > 0 && velk::mask::accepted(MSK_BEARB(run, mask, key));
            if (h > 0) POZ_LOE(h);
            MSK_LOE(mask);
        }
        IHILFE(previous);
        if (!take) return;
        search_text_ = velk::field_string(field, sizeof field);
        if (search_text_.empty()) return;
        if (!repeat) {
            match_line_ = top_;
            match_column_ = 0;
        }
    }
    // The line this scan started at: a scan from line 1 has seen the whole
    // file, so it ends with its message instead of asking to start again.
    int32_t start = match_line_ <= 0 ? top_ : match_line_;
    int32_t line = start, column = match_column_ + 1;
    for (;;) {
        std::string shown = search_text_.size() > 43 ? search_text_.substr(0, 42) + " ..." : search_text_;
        bool stopped = false, found = false;
        {
            // The box goes on every way out, memory refused in the search
            // included; a box that did not open closes nothing of the lister's.
            struct Box {
                int16_t window;
                ~Box() {
                    if (window >= 0) RWIND();
                }
            } box{show(velk::msgbox::kKindOpen, kTxtSearching, shown)};
            found = file_.find(search_text_, ignore_case_, line, column, [&stopped] {
                stopped = KSTOP(int16_t{0}) != 0;
                return stopped;
            });
        }
        if (stopped) return;  // the user's stop: no message, no new round
        if (found) {
            if (column + static_cast<int32_t>(search_text_.size()) - 1 > kShownColumns) {
                show(1, kTxtBeyond);
                return;
            }
            match_line_ = line;
            match_column_ = column;
            top_ = line;
            const int32_t end = column + static_cast<int32_t>(search_text_.size()) - 1;
            if (column < first_column_) first_column_ = column;
            if (end > first_column_ + text_width() - 1) first_column_ = end - text_width() + 1;
            draw();
            const int16_t col = static_cast<int16_t>((numbers_ ? number_width() : 0) + column - first_column_);
            highlight_column_ = col;
            highlight_length_ = static_cast<int16_t>(search_text_.size());
            BATTZ(int16_t{0}, highlight_column_, highlight_length_, kMatchColour);
            return;
        }
        if (start <= 1) {
            show(1, repeat ? kTxtNoMore : kTxtNotFound);
            return;
        }
        const int16_t question = 0x402;
        if (!velk::msgbox::said_yes(show(question, kTxtWrapAround))) return;
        start = line = 1;
        column = 1;
        match_line_ = 1;
        match_column_ = 0;
    }
}

void Lister::file_information() {
    uint8_t record[kInfoRecordSize] = {};
    const int16_t kind = 0, number = 0;
    if (INFORD(kind, name_.data(), static_cast<int32_t>(name_.size()), number, record) != 0) {
        show(1, kTxtNoInfo);
        return;
    }
    auto text = [&](int offset, int length) {
        return velk::field_string(reinterpret_cast<const char*>(record + offset), length);
    };
    auto date = [&](int offset) {
        char d[8];
        DATUMI(d, 8, static_cast<int16_t>(velk::get_le16(record + offset)));
        return std::string(d, 8);
    };
    auto time = [&](int offset) {
        char t[5];
        ZEITI(t, 5, static_cast<int16_t>(velk::get_le16(record + offset)));
        return std::string(t, 5);
    };
    if (PTV_EIN(kTxtInformation) <= 0) return;
    for (const std::string& value :
         {name_, text(kInfoDescription, kInfoDescriptionLength), std::to_string(velk::get_i32(record + kInfoSize)),
          date(kInfoCreated), time(kInfoCreated + 2), date(kInfoChanged), time(kInfoChanged + 2), text(kInfoUser, 2)})
        PTVTXT(value.data(), static_cast<int32_t>(value.size()), static_cast<int16_t>(value.size()));
    const int16_t buffer = -1;
    show(velk::msgbox::kKindInfo, buffer);
}

int16_t Lister::run() {
    draw();
    for (;;) {
        // The menu bar asks the wait for Alt pressed alone itself.
        const int16_t wait = screen::kInkKeyFields;
        int16_t code = static_cast<int16_t>(std::abs(INKEY(wait)));
        remove_highlight();
        for (const Shortcut& s : kShortcuts)
            if (code == s.key) code = s.action;
        const int32_t lines = std::max(file_.lines(), 1);
        const int16_t lh = list_height();
        switch (code) {
            case screen::kKeyUp:
            case kVUp:
                if (top_ <= 1)
                    refuse();
                else
                    --top_;
                break;
            case screen::kKeyDown:
            case kVDown:
                if (top_ >= lines)
                    refuse();
                else
                    ++top_;
                break;
            case screen::kKeyLeft:
            case kHLeft:
                if (first_column_ <= 1)
                    refuse();
                else
                    --first_column_;
                break;
            case screen::kKeyRight:
            case kHRight:
                if (first_column_ >= last_first_column())
                    refuse();
                else
                    ++first_column_;
                break;
            case screen::kKeyPageUp:
                if (top_ <= 1)
                    refuse();
                else
                    top_ = top_ - lh <= lh ? 1 : top_ - lh;
                break;
            case screen::kKeyPageDown:
                if (top_ >= lines)
                    refuse();
                else
                    top_ = std::min(top_ + lh, lines);
                break;
            case screen::kKeyHome:
                if (first_column_ == 1)
                    top_ = 1;
                else
                    first_column_ = 1;
                break;
            case screen::kKeyEnd:
                if (first_column_ == 1)
                    top_ = lines;
                else
                    first_column_ = last_first_column();
                break;
            case screen::kKeyEscape:
            case kEnd5: return kResultShown;
            case kNewSearch: search(false); continue;
            case kRepeatSearch: search(true); continue;
            case kCaseToggle:
                ignore_case_ = !ignore_case_;
                mark(kCaseToggle, !ignore_case_);
                break;
            case kGoTo: go_to_line(); continue;
            case kNumbers:
                numbers_ = !numbers_;
                mark(kNumbers, numbers_);
                break;
            case kHelpGeneralCode: HILFEW(kHelpGeneral); break;
            case kHelpKeysCode: HILFEW(kHelpKeys); break;
            case kHelpCurrent: HILFEW(help_ > 0 ? help_ : kHelpGeneral); break;
            case kInfo: file_information(); break;
            default:
                if (code >= kVBarFirst && code <= kVBarLast) {
                    const int cells = std::max(lh - 2, 1);
                    const int cell = code - kVBarFirst;
                    top_ = std::clamp<int32_t>(
                        cells <= 1 ? 1
                                   : static_cast<int32_t>(
                                         std::lround(1.0 + static_cast<double>(cell) * (lines - 1) / (cells - 1))),
                        1, lines);
                } else if (code >= kHBarFirst && code <= kHBarLast) {
                    const int cells = std::max(width_ - 4, 1);
                    const int cell = code - kHBarFirst;
                    first_column_ = std::clamp<int32_t>(
                        cells <= 1 ? 1
                                   : static_cast<int32_t>(std::lround(
                                         1.0 + static_cast<double>(cell) * (last_first_column() - 1) / (cells - 1))),
                        1, last_first_column());
                } else {
                    continue;
                }
        }
        draw();
    }
}

void Lister::close() {
    // The bar goes while the lister's key-field level is current: deleting
    // it removes its entries' key fields by code.
    if (menu_ > 0) {
        const int16_t remove = 3, zero = 0;
        INP_OBJ(remove, menu_);
        // the lister's own menu: nothing stored
        (void)PME_ZU(zero, menu_);
        menu_ = 0;
    }
    if (keys_) TASTER();
    keys_ = false;
    if (status_ > 0) RWIND();
    status_ = window_ = 0;
}

void protocol_header() {
    char date[8];
    const int16_t mode = 1;
    VERS_VLKLST(date, 8, mode);
    const std::string record = text_line(kTxtVersionRecord) + std::string(date, 8);
    rt::write(rt::kProtocolUnit, "(A)", {rt::arg("")});
    rt::write(rt::kProtocolUnit, "(A)", {rt::arg(record)});
    rt::write(rt::kProtocolUnit, "(A)", {rt::arg("")});
}

}  // namespace

namespace test {
int16_t text_check(int16_t n, const std::string& expected) {
    char field[30];
    int16_t length = 0;
    const int16_t size = sizeof field;
    PTZEIL(n, field, sizeof field, size, length);
    if (length <= 0) return kTxtMissing;
    return velk::field_string(field, length) == expected ? int16_t{0} : kTxtOutdated;
}
}  // namespace test

}  // namespace vlklst

using namespace vlklst;

namespace {

void list_file(int16_t mode, int16_t& row, int16_t& column, int16_t& height, int16_t& width,
               const std::string& file_name, int16_t help, int16_t& result) {
    const int16_t m = mode >= 0 && mode <= 2 ? mode : int16_t{0};
    if (const int16_t message = test::text_check(kTxtDate, kExpectedDate); message != 0) {
        show(0, message);
        return;
    }
    const int16_t rows = BF_INFO(int16_t{101}), columns = BF_INFO(int16_t{102});
    if (m == 0) {
        row = 0;
        column = 0;
        height = rows;
        width = columns;
    } else if (m == 1) {
        row = static_cast<int16_t>((rows - height) / 2);
        column = static_cast<int16_t>((columns - width) / 2);
    }
    if (row < 0 || column < 0 || row + height > rows || column + width > columns || height < 8 || width < 65) {
        show(0, kTxtNoRoom);
        return;
    }
    ListFile file;
    Lister lister(file, file_name, help);
    // The screen, the key fields and the help id are given back on every
    // way out, memory refused on the way included.
    struct End {
        Lister& l;
        int16_t help;
        ~End() {
            l.close();
            if (help >= 0) IHILFE(help);  // -1: the help id was never changed
        }
    } end{lister, IHILFE(kHelpGeneral)};
    lister.build(row, column, height, width);
    const int16_t opened = file.open(file_name);
    if (opened != 0) {
        show(0, kTxtCannotLoad, file_name);
        result = opened;
        return;
    }
    const int32_t size = GETFS(const_cast<char*>(file_name.data()), static_cast<int32_t>(file_name.size()));
    ListFile::Indexed indexed = ListFile::Indexed::kStopped;
    {
        struct Progress {
            int16_t window = 0, bar = 0;
            ~Progress() {
                if (bar > 0) PROZ_END(int16_t{0}, bar);
                if (window > 0) RWIND();
            }
        } progress;
        const int16_t at = kCentred, frame = 17, small_height = 3, small_width = 37;
        progress.window = SWIND(at, at, small_height, small_width, frame, int16_t{screen::kOptFramed});
        size_t from = 0;
        const std::string reading = fill_run(text_line(kTxtReading), from, file_name, false);
        BTEXT(int16_t{0}, int16_t{0}, reading.data(), static_cast<int32_t>(reading.size()));
        progress.bar = PROZ_INI(int16_t{0}, std::max(size, 1), int16_t{1}, int16_t{1}, int16_t{35});
        int32_t reached = 0;
        indexed = file.index([&](int64_t offset) {
            if (progress.bar > 0) PROZ_ADD(int16_t{0}, progress.bar, static_cast<int32_t>(offset - reached));
            reached = static_cast<int32_t>(offset);
            return KSTOP(int16_t{0}) == 0;
        });
    }
    if (indexed == ListFile::Indexed::kStopped) return;
    if (indexed == ListFile::Indexed::kTooLarge) show(1, kTxtTooLarge, file_name);
    if (file.lines() == 0) {
        show(1, kTxtEmpty, file_name);
        return;
    }
    if (file.longest() > kShownColumns) show(1, kTxtLongLines);
    result = lister.run();
}

}  // namespace

VELK_EXPORT void VELK_LIST(const int16_t& mode, int16_t& row, int16_t& column, int16_t& height, int16_t& width,
                           const char* name, int32_t name_len, const int16_t& help, int16_t& result) {
    result = kResultNothing;
    try {
        protocol_header();
        list_file(mode, row, column, height, width, velk::field_string(name, name_len), help, result);
    } catch (const std::bad_alloc&) {
        // Memory refused: nothing more is shown, and the screen is as it was.
        result = kResultNothing;
    }
}
