// The help window: a centred framed window that shows one page of a help
// text at a time, with page buttons and the status line on its frames,
// the links of the page as mouse fields (digit keys 1 to 9 follow the
// first nine), and a history of at most ten texts for going back. The
// window is modal and its history lives only while it is open.
//
// A help text that is too short or whose header is out of range is never
// drawn: text 784 ("Hilfetext nicht gefunden!") is shown in its place.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <deque>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "help_internal.h"
#include "runtime/text.h"
#include "screen/inkey.h"
#include "screen/keyfield.h"
#include "screen/registry.h"
#include "screen/scroll.h"
#include "screen/textout.h"
#include "screen/textwin.h"
#include "velk/help.h"
#include "velk/ptext_screen.h"
#include "velk/ptv.h"
#include "velk/texts.h"

namespace velk::help {
namespace {

constexpr int16_t kTxtButtons = 780;
constexpr int16_t kTxtStatus = 782;
constexpr int16_t kTxtNotFound = 784;

constexpr int16_t kHeaderSize = 10;
constexpr int16_t kPieceSize = 2000;
constexpr int kMaxPages = 50;
constexpr int kMaxLinks = 50;
constexpr size_t kMaxHistory = 10;
constexpr size_t kMaxName = 80;
constexpr int16_t kMaxPageNumber = 100;

// Button codes of text 780.
constexpr int16_t kBtnUp = 1;
constexpr int16_t kBtnDown = 2;
constexpr int16_t kBtnFirst = 11;
constexpr int16_t kBtnBack = 12;
constexpr int16_t kMaskTop = 14;     // up, first text, previous text
constexpr int16_t kMaskBottom = 48;  // down, close

constexpr int16_t kCodeDrag = 1999;
constexpr int16_t kCodeLink = 1000;
constexpr int16_t kKeyEsc = 27;

// Viewer results besides a followed link (its field code).
constexpr int16_t kResultFirst = -11;
constexpr int16_t kResultBack = -12;
constexpr int16_t kResultEsc = -19;

constexpr int16_t kTextColour = 8;
constexpr int16_t kLinkColour = 15;
constexpr int16_t kDisabled = 22;
constexpr int16_t kEnabled = 23;
constexpr int16_t kWaitMode = 100;

// Messages to the extension object.
constexpr int16_t kExtFollowed = 1011;
constexpr int16_t kExtResolve = 1012;

struct Page {
    size_t first = 0, end = 0;  // byte range of its lines in the body
    int32_t anchor = 0;
};

struct Link {
    Pair target{};
    int16_t code = 0;
};

// A help text read whole: its header and its body.
struct HelpText {
    int16_t rows = 0, columns = 0;
    std::string body;
};

bool read_text(int16_t number, HelpText& t) {
    velk::addr32_t address = 0;
    int16_t length = 0;
    PTIND(number, address, length);
    if (length <= kHeaderSize) return false;
    uint8_t header[4] = {};
    const int16_t from_start = 0, four = 4;
    if (PTX_LESB(number, from_start, header, four) != four) return false;
    t.rows = static_cast<int16_t>(header[0] | header[1] << 8);
    t.columns = static_cast<int16_t>(header[2] | header[3] << 8);
    t.body.clear();
    char piece[kPieceSize];
    for (int32_t offset = kHeaderSize; offset < length;) {
        const int16_t got = PTX_LESB(number, static_cast<int16_t>(offset), piece, kPieceSize);
        if (got <= 0) break;
        t.body.append(piece, static_cast<size_t>(got));
        offset += got;
    }
    return true;
}

bool usable(const HelpText& t) { return t.rows >= 2 && t.rows <= 100 && t.columns >= 10 && t.columns <= 100; }

// "\@150@..." gives the page the anchor 150.
int32_t anchor_of(std::string_view line) {
    if (line.size() < 3 || line[1] != '@') return 0;
    const size_t close = line.find('@', 2);
    if (close == std::string_view::npos || close == 2) return 0;
    int32_t value = 0;
    for (size_t i = 2; i < close; ++i) {
        if (line[i] < '0' || line[i] > '9') return 0;
        value = std::min<int32_t>(value * 10 + (line[i] - '0'), 1000000);
    }
    return value;
}

// The pages of a body: a "\\" line begins one, except before any other
// line of the first page, where it only names that page's anchor. Break
// lines beyond the last page are dropped.
std::vector<Page> split_pages(const std::string& body) {
    std::vector<Page> pages(1);
    bool has_line = false;
    for (size_t pos = 0; pos < body.size();) {
        size_t end = body.find('\0', pos);
        if (end == std::string::npos) end = body.size();
        const std::string_view line(body.data() + pos, end - pos);
        const size_t next = std::min(end + 1, body.size());
        if (line.empty() || line[0] != '\\') {
            has_line = true;
        } else if (!has_line && pages.size() == 1) {
            pages[0].first = next;
            pages[0].anchor = anchor_of(line);
        } else if (static_cast<int>(pages.size()) < kMaxPages) {
            pages.back().end = pos;
            pages.push_back(Page{next, next, anchor_of(line)});
            has_line = true;
        }
        pos = next == pos ? body.size() : next;
    }
    pages.back().end = body.size();
    for (size_t i = 0; i < pages.size(); ++i)
        if (pages[i].anchor == 0) pages[i].anchor = static_cast<int32_t>(i + 1);
    return pages;
}

int choose_page(const std::vector<Page>& pages, int16_t value) {
    const int count = static_cast<int>(pages.size());
    int page = value;
    if (value > kMaxPageNumber) {
        page = 0;
        for (int i = 0; i < count; ++i)
            if (pages[static_cast<size_t>(i)].anchor == value) {
                page = i + 1;
                break;
            }
    }
    return page >= 1 && page <= count ? page : 1;
}

}  // namespace

const char* why_not_shown(int16_t text, int16_t page) {
    HelpText t;
    if (!read_text(text, t)) return "no such text";
    if (!usable(t)) return "no usable head";
    if (page <= 0) return nullptr;
    const std::vector<Page> pages = split_pages(t.body);
    // One past the pages shows the first page, which is what a first page
    // anchored with that number is written for.
    if (page <= kMaxPageNumber && pages.front().anchor == page) return nullptr;
    const int shown = choose_page(pages, page);
    if (shown == page && page <= kMaxPageNumber) return nullptr;
    if (page > kMaxPageNumber && pages[static_cast<size_t>(shown - 1)].anchor == page) return nullptr;
    return page <= kMaxPageNumber ? "no such page" : "no such anchor";
}

namespace {

bool name_start(uint8_t c) {
    return (c >= 'A' && c <= 'Z') || c == 0x8E || c == 0x99 || c == 0x9A || c == '_' || c == '$';  // Ä Ö Ü
}
bool name_char(uint8_t c) { return name_start(c) || (c >= '0' && c <= '9'); }

// Resolves a link target; text 0 when it cannot be followed.
Pair resolve(std::string_view target, int16_t current) {
    std::string main, page;
    bool in_page = false;
    for (const char raw : target) {
        const auto c = static_cast<uint8_t>(velk::upper_umlaut(raw));
        if (c == ':') {
            in_page = true;
            continue;
        }
        std::string& part = in_page ? page : main;
        if (in_page) {
            if (c >= '0' && c <= '9') part.push_back(static_cast<char>(c));
        } else if (name_char(c) || ((c == '+' || c == '-') && part.empty())) {
            part.push_back(static_cast<char>(c));
        }
    }
    Pair p{0, 1};
    if (!page.empty()) p.page = static_cast<int16_t>(std::clamp(std::atol(page.c_str()), 0L, 32767L));
    if (main.empty()) return p;
    const auto c0 = static_cast<uint8_t>(main[0]);
    if (name_start(c0)) {
        const int16_t extension = extension_object();
        if (extension <= 0 || main.size() > kMaxName) return p;
        std::string name = main;
        name.push_back('\0');
        int16_t zero = 0;
        p.text = static_cast<int16_t>(POZ_CALL(kExtResolve, extension, name.data(), &zero));
        return p;
    }
    const bool relative = c0 == '+' || c0 == '-';
    const std::string digits = relative ? main.substr(1) : main;
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) return p;
    long value = std::atol(digits.substr(0, 6).c_str());
    if (relative) value = current + (c0 == '-' ? -value : value);
    p.text = value >= 1 && value <= 32767 ? static_cast<int16_t>(value) : int16_t{0};
    return p;
}

void button_state(int16_t code, bool enabled) {
    const int16_t state = enabled ? kEnabled : kDisabled;
    TASTMARK(state, code);
}

// Writes the page and makes its links mouse fields.
class PageWriter {
  public:
    PageWriter(int16_t height, int16_t width, int16_t text) : height_(height), width_(width), text_(text) {}

    void write(std::string_view page) {
        bool line_start = true;
        for (size_t i = 0; i < page.size(); ++i) {
            const char c = page[i];
            if (c == '\0') {
                if (state_ != State::kSkip) new_line();
                state_ = State::kText;
                line_start = true;
                continue;
            }
            if (line_start && c == '\\') state_ = State::kSkip;
            line_start = false;
            if (state_ == State::kSkip) continue;
            if (c == '@') {
                at_sign(page, i);
                continue;
            }
            if (state_ == State::kTarget) {
                target_.push_back(c);
                continue;
            }
            put(c, state_ == State::kLabel ? kLinkColour : kTextColour);
        }
    }
    const std::vector<Link>& links() const { return links_; }

  private:
    enum class State { kText, kLabel, kTarget, kSkip };

    void put(char c, int16_t colour) {
        if (column_ < width_) BTEXTF(row_, column_, colour, &c, 1);
        ++column_;
    }

    void new_line() {
        state_ = State::kText;
        column_ = 0;
        if (row_ < height_ - 1) ++row_;
    }

    void at_sign(std::string_view page, size_t& i) {
        switch (state_) {
            case State::kText:
                if (i + 1 < page.size() && page[i + 1] == '@') {
                    ++i;
                    put('@', kTextColour);
                    return;
                }
                state_ = State::kLabel;
                label_row_ = row_;
                label_column_ = column_;
                return;
            case State::kLabel:
                state_ = State::kTarget;
                target_.clear();
                return;
            case State::kSkip: return;
            case State::kTarget: {
                state_ = State::kText;
                const Pair p = resolve(target_, text_);
                const int16_t length = static_cast<int16_t>(std::min<int>(column_, width_) - label_column_);
                if (p.text <= 0 || length <= 0 || static_cast<int>(links_.size()) >= kMaxLinks) return;
                const auto code = static_cast<int16_t>(kCodeLink + links_.size() + 1);
                const int16_t relative = 0x0101, one = 1;
                TASTDEF(relative, label_row_, label_column_, one, length, code);
                if (links_.size() < 9) {
                    const auto digit = static_cast<int16_t>('1' + links_.size());
                    const int16_t none = 0;
                    TASTHOT(code, digit, none);
                }
                links_.push_back(Link{p, code});
                return;
            }
        }
    }

    int16_t height_, width_, text_;
    int16_t row_ = 0, column_ = 0;
    State state_ = State::kText;
    int16_t label_row_ = 0, label_column_ = 0;
    std::string target_;
    std::vector<Link> links_;
};

void show_status(int16_t page, int16_t count, int16_t height, int16_t width) {
    if (PTV_EIN(kTxtStatus) < 0) return;
    PTVI2(page);
    PTVI2(count);
    const int16_t buffer = -1;
    PTEXTV(height, static_cast<int16_t>((width - 20) / 2), buffer);
}

// Shows text `current.text` until the user leaves it: a negative code for
// the buttons and Esc, or the code of the link followed (its target then
// in `next`). The page shown is written back into `current`.
int16_t view(Pair& current, Pair& next, bool history, int16_t height, int16_t width) {
    HelpText t;
    if (!read_text(current.text, t) || !usable(t)) {
        current = Pair{kTxtNotFound, 1};
        if (!read_text(kTxtNotFound, t) || !usable(t)) return kResultEsc;
    }
    const std::vector<Page> pages = split_pages(t.body);
    const auto count = static_cast<int16_t>(pages.size());
    int16_t page = static_cast<int16_t>(choose_page(pages, current.page));
    std::vector<Link> links;
    auto show = [&] {
        for (const Link& l : links) {
            const int16_t unused = 0;
            TASTLOE(l.code, unused);
        }
        SCLR();
        const Page& p = pages[static_cast<size_t>(page - 1)];
        PageWriter writer(height, width, current.text);
        writer.write(std::string_view(t.body).substr(p.first, p.end - p.first));
        links = writer.links();
        show_status(page, count, height, width);
        button_state(kBtnUp, page > 1);
        button_state(kBtnDown, page < count);
        button_state(kBtnFirst, history);
        button_state(kBtnBack, history);
    };
    show();
    int16_t result = 0;
    while (result == 0) {
        const int16_t code = INKEY(kWaitMode);
        if (code == kKeyEsc) {
            result = kResultEsc;
        } else if (code == -kBtnUp || code == -kBtnDown) {
            const int16_t to = code == -kBtnUp ? std::max<int16_t>(1, static_cast<int16_t>(page - 1))
                                               : std::min(count, static_cast<int16_t>(page + 1));
            if (to != page) {
                page = to;
                show();
            }
        } else if (code <= -10 && code >= -100) {
            result = code;
        } else if (code < 0) {
            const auto it = std::find_if(links.begin(), links.end(), [&](const Link& l) { return l.code == -code; });
            if (it == links.end()) continue;
            next = it->target;
            const int16_t extension = extension_object();
            if (extension > 0) {
                Pair p = next;
                int16_t zero = 0;
                POZ_CALL(kExtFollowed, extension, &p, &zero);
            }
            result = it->code;
        }
    }
    for (const Link& l : links) {
        const int16_t unused = 0;
        TASTLOE(l.code, unused);
    }
    current.page = page;
    return result;
}

// The pages one after another, as the user follows links and goes back,
// until the window is left.
void browse(Pair current, int16_t height, int16_t width) {
    std::deque<Pair> history;
    for (;;) {
        Pair next{};
        const int16_t r = view(current, next, !history.empty(), height, width);
        if (r == kResultFirst && !history.empty()) {
            current = history.front();
            history.clear();
        } else if (r == kResultBack && !history.empty()) {
            current = history.back();
            history.pop_back();
        } else if (r > 0) {
            if (history.size() == kMaxHistory) history.pop_front();
            history.push_back(current);
            current = next;
        } else if (r != kResultFirst && r != kResultBack) {
            break;
        }
    }
}

// Two beeps: the help cannot be shown.
void refuse() {
    BEEP();
    BEEP();
}

}  // namespace
}  // namespace velk::help

using namespace velk::help;

void HLF_ZEIG(const int16_t& id, const int16_t& page) {
    check_request(id, page);
    Pair current{id, page};
    if (id == 0 && !innermost_context(current)) current = Pair{current_help_id(), page_word()};
    if (current.page == 0) current.page = 1;
    if (current.text == 0) return;

    HelpText first;
    int16_t rows = 10, columns = 40;
    bool sized = false;
    try {
        sized = read_text(current.text, first);
    } catch (const std::bad_alloc&) {
        refuse();
        return;
    }
    if (sized) {
        rows = first.rows >= 2 && first.rows <= 25 ? first.rows : int16_t{25};
        columns = first.columns >= 5 && first.columns <= 80 ? first.columns : int16_t{80};
        rows = std::max<int16_t>(rows, 10);
        columns = std::max<int16_t>(columns, 40);
    }
    const int16_t centred = 1000, attribute = kTextColour, framed = 1;
    if (SWIND(centred, centred, rows, columns, attribute, framed) < 0) {
        refuse();
        return;
    }
    // The window may have been made smaller to fit the screen.
    int16_t height = rows, width = columns;
    {
        int16_t top = 0, left = 0, outer_height = 0, outer_width = 0;
        const int16_t outer = -1, active = 0;
        if (BFGROS(outer, active, top, left, outer_height, outer_width) == 0) {
            height = static_cast<int16_t>(outer_height - 2);
            width = static_cast<int16_t>(outer_width - 2);
        }
    }
    const int16_t level = 0, options = 1, capacity = 40, left = 0, top_frame = -1;
    // A key-field level that was not made is not taken away: it would be
    // the caller's.
    const bool keys = TASTEB(level, options, capacity) >= 0;
    TASTVERT(top_frame, left, width, kTxtButtons, kMaskTop);
    TASTVERT(height, left, width, kTxtButtons, kMaskBottom);
    const int16_t top_line = 6, shift = 0;
    TASTDWI(top_line, kCodeDrag);
    BF_SCHIEB(shift, kCodeDrag);
    // A click anywhere outside the window closes it as Esc does; inside,
    // off the buttons and links, it does nothing.
    const int16_t whole_screen = 0x1001, whole_window = 0x1002, nothing = 0;
    TASTDWI(whole_screen, kResultEsc);
    TASTDWI(whole_window, nothing);

    // Memory refused on the way ends the help as Esc does, with the beeps
    // of a help that cannot be shown: its window and key fields go all the same.
    try {
        browse(current, height, width);
    } catch (const std::bad_alloc&) {
        refuse();
    }
    if (keys) TASTER();
    RWIND();
}
