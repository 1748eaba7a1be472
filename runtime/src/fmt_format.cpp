// Parsing of format texts into items, and the cache that parses each text
// once. Blanks outside literals mean nothing, as in the classic language;
// commas between items may be left out. Anything after the closing
// parenthesis is ignored.
#include <cctype>
#include <memory>
#include <unordered_map>

#include "fmt_engine.h"

namespace rt::detail {
namespace {

// Turns a format text into a flat vector of items by recursive descent and keeps the results in a
// cache keyed by the text. parse_format resets its target, settles the lone asterisk itself and
// hands other texts to Parser, where list() calls itself for nested groups while its helpers
// append to the same Format. find_format tries the entry used last, then the map, and parses only
// when both miss. The pointers it returns last until the map is emptied, by clear_formats or by a
// full cache.
class Parser {
  public:
    Parser(std::string_view text, Format& f) : s_(text), f_(f) {}

    int32_t run() {
        if (peek() != '(') return kErrFormat;
        ++i_;
        int32_t last_top_open = -1;
        if (!list(0, last_top_open)) return kErrFormat;
        // The group opened last at the outermost level, or item 0 without groups. In
        // (I5,2(F8.2),A) the items are I5, open, F8.2, close, A, so revert is 1, the parenthesis
        // that carries the repeat count.
        f_.revert = last_top_open < 0 ? 0 : last_top_open;
        f_.revert_has_data = false;
        for (size_t k = static_cast<size_t>(f_.revert); k < f_.items.size(); ++k)
            if (f_.items[k].op == Op::kData) f_.revert_has_data = true;
        return kOk;
    }

  private:
    // Next character that is not a blank, upper case; 0 at the end.
    char peek() {
        while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t')) ++i_;
        return i_ < s_.size() ? static_cast<char>(std::toupper(static_cast<unsigned char>(s_[i_]))) : 0;
    }
    bool digit() {
        const char c = peek();
        return c >= '0' && c <= '9';
    }
    // An unsigned number (blanks inside allowed); false when none or too large.
    bool number(int32_t& v, int32_t max) {
        if (!digit()) return false;
        int64_t a = 0;
        while (digit()) {
            // digit() has just moved i_ past blanks onto this digit, so "1 2" reads as 12. The
            // limit is tested after each digit, which keeps a long run from overflowing.
            a = a * 10 + (s_[i_++] - '0');
            if (a > max) return false;
        }
        v = static_cast<int32_t>(a);
        return true;
    }
    bool expect(char c) {
        if (peek() != c) return false;
        ++i_;
        return true;
    }

    bool literal(char quote) {
        Item it;
        it.op = Op::kLit;
        // An offset, not a pointer, because lits may reallocate as later literals are appended.
        it.link = static_cast<int32_t>(f_.lits.size());
        ++i_;
        // Characters come straight from s_, not through peek, so blanks and case survive. 'IT''S'
        // stores the four characters IT'S.
        for (;;) {
            if (i_ >= s_.size()) return false;
            const char c = s_[i_++];
            if (c == quote) {
                if (i_ < s_.size() && s_[i_] == quote)
                    ++i_;  // doubled: one quote
                else
                    break;
            }
            f_.lits.push_back(c);
        }
        it.len = static_cast<int32_t>(f_.lits.size()) - it.link;
        f_.items.push_back(it);
        return true;
    }

    bool hollerith(int32_t n) {
        ++i_;  // the H
        // i_ is at most the size here, so the subtraction cannot wrap. The n characters are
        // counted raw, blanks included.
        if (s_.size() - i_ < static_cast<size_t>(n)) return false;
        Item it;
        it.op = Op::kLit;
        it.link = static_cast<int32_t>(f_.lits.size());
        it.len = n;
        f_.lits.append(s_.substr(i_, static_cast<size_t>(n)));
        i_ += static_cast<size_t>(n);
        f_.items.push_back(it);
        return true;
    }

    bool data(char code, int32_t rep) {
        ++i_;
        Item it;
        it.op = Op::kData;
        it.code = code;
        it.rep = rep;
        switch (code) {
            case 'A':
                if (digit() && (!number(it.w, kMaxField) || it.w == 0)) return false;
                break;
            case 'I':
                if (!number(it.w, kMaxField) || it.w == 0) return false;
                if (peek() == '.') {
                    ++i_;
                    if (!number(it.d, kMaxField) || it.d > it.w) return false;
                }
                break;
            case 'Z':
            case 'L':
                if (!number(it.w, kMaxField) || it.w == 0) return false;
                break;
            case 'F':
            case 'E':
            case 'D':
                // d is not checked against w: F5.5 parses, and edit_fixed fills the field with
                // asterisks for finite values.
                if (!number(it.w, kMaxField) || it.w == 0 || !expect('.') || !number(it.d, kMaxField)) return false;
                // An E here is taken as the exponent width, so E12.4E10.3 without a comma fails
                // because 10 exceeds 9. After F or D it starts a new item instead.
                if (code == 'E' && peek() == 'E') {
                    ++i_;
                    if (!number(it.e, 9) || it.e == 0) return false;
                }
                break;
            default: return false;
        }
        f_.items.push_back(it);
        return true;
    }

    bool tab() {
        ++i_;  // the T
        Item it;
        it.op = Op::kTab;
        if (peek() == 'L')
            it.op = Op::kTabLeft, ++i_;
        else if (peek() == 'R')
            it.op = Op::kTabRight, ++i_;
        if (!number(it.rep, kMaxField)) return false;
        // Columns count from 1, so T0 is refused; TL0 and TR0 are shifts of nothing and pass.
        if (it.op == Op::kTab && it.rep == 0) return false;
        f_.items.push_back(it);
        return true;
    }

    // Items up to the closing parenthesis of this level.
    bool list(int depth, int32_t& last_top_open) {
        for (;;) {
            char c = peek();
            if (c == 0) return false;
            if (c == ')') {
                ++i_;
                return true;
            }
            if (c == ',') {
                ++i_;
                continue;
            }
            int32_t rep = 1;
            const bool counted = digit();
            if (counted && (!number(rep, kMaxRepeat) || rep == 0)) return false;
            c = peek();
            switch (c) {
                case '(': {
                    // The outer list has depth 0, so groups nest at most 15 deep, which also
                    // bounds the recursion.
                    if (depth + 1 >= kMaxDepth) return false;
                    ++i_;
                    const int32_t open = static_cast<int32_t>(f_.items.size());
                    Item it;
                    it.op = Op::kOpen;
                    it.rep = rep;
                    f_.items.push_back(it);
                    if (depth == 0) last_top_open = open;
                    if (!list(depth + 1, last_top_open)) return false;
                    Item close;
                    close.op = Op::kClose;
                    close.link = open;
                    // Set only after the nested list is parsed, when the size is the index the
                    // closing item will get. In (I5,2(F8.2),A) item 1 links to 3 and item 3 back
                    // to 1.
                    f_.items[static_cast<size_t>(open)].link = static_cast<int32_t>(f_.items.size());
                    f_.items.push_back(close);
                    break;
                }
                case '/': {
                    ++i_;
                    Item it;
                    it.op = Op::kSlash;
                    it.rep = rep;
                    f_.items.push_back(it);
                    break;
                }
                case 'X': {
                    ++i_;
                    Item it;
                    it.op = Op::kSkip;
                    it.rep = rep;
                    f_.items.push_back(it);
                    break;
                }
                case 'H':
                    if (!counted || !hollerith(rep)) return false;
                    break;
                case ':':
                case '\'':
                case '"':
                case 'T':
                    if (counted) return false;
                    if (c == ':') {
                        ++i_;
                        Item it;
                        it.op = Op::kColon;
                        f_.items.push_back(it);
                    } else if (c == 'T') {
                        if (!tab()) return false;
                    } else if (!literal(s_[i_])) {
                        return false;
                    }
                    break;
                default:
                    // A count with no item after it, as in (3), also lands here and is refused by
                    // data().
                    if (!data(c, rep)) return false;
            }
        }
    }

    std::string_view s_;
    Format& f_;
    size_t i_ = 0;
};

bool is_list_directed(std::string_view t) {
    size_t a = 0, b = t.size();
    while (a < b && t[a] == ' ') ++a;
    while (b > a && t[b - 1] == ' ') --b;
    return b - a == 1 && t[a] == '*';
}

struct Cache {
    // Keys view the text held by their own entry.
    struct Entry {
        std::string text;
        Format format;
    };
    // Entries live on the heap, so a rehash moves neither the text the keys view nor the Format
    // handed out.
    std::unordered_map<std::string_view, std::unique_ptr<Entry>> map;
    const Entry* last = nullptr;
};

Cache& cache() {
    static Cache c;
    return c;
}

// Formats are built at run time too ("(I" width ")"); a bound keeps a
// runaway caller from growing the cache without end.
constexpr size_t kMaxCached = 4096;

}  // namespace

int32_t parse_format(std::string_view text, Format& f) {
    // Parser only appends, so leftovers of an earlier parse must go first. After a failure f may
    // hold the items read so far.
    f = Format{};
    if (is_list_directed(text)) {
        f.list = true;
        return kOk;
    }
    return Parser(text, f).run();
}

const Format* find_format(std::string_view text) {
    Cache& c = cache();
    // The same text as last time is the common case (a loop writing lines).
    if (c.last != nullptr && text == c.last->text) return &c.last->format;
    auto it = c.map.find(text);
    if (it == c.map.end()) {
        auto e = std::make_unique<Cache::Entry>();
        e->text = std::string(text);
        // Parses the entry's own copy. A malformed text is not cached, and cannot cause the flush
        // below.
        if (parse_format(e->text, e->format) != kOk) return nullptr;
        if (c.map.size() >= kMaxCached) {
            // Drops the whole map, so Format pointers handed out earlier dangle from here on; last
            // must be reset with it.
            c.map.clear();
            c.last = nullptr;
        }
        // The key views the text inside the heap entry, which stays put when emplace takes over
        // the pointer.
        it = c.map.emplace(std::string_view(e->text), std::move(e)).first;
    }
    c.last = it->second.get();
    return &c.last->format;
}

void clear_formats() {
    Cache& c = cache();
    c.map.clear();
    // Otherwise the next find_format would compare against a freed entry.
    c.last = nullptr;
}

}  // namespace rt::detail
