// Keyword tables of the network files and name matching. Every name of a
// network file is looked up here, so a table keeps its words in the form
// names are compared in and, for each first letter, its entries in table
// order: a word can only match a name that begins with its own first letter.
#include "kanal/keywords.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>
#include <string_view>
#include <vector>

#include "internal.h"

#include "runtime/texttables.h"

namespace {

constexpr int kTables = 11;
constexpr int32_t kFirstText = 9831;
constexpr size_t kMaxEntries = 85;
constexpr size_t kWord = sizeof(KAN_ENTRY::word);
constexpr int kIndexDigits = 3;

// A name or word as compared: blanks removed, upper-cased, ending at a zero
// byte; at most the 10 characters of an entry.
struct Comparable {
    char text[kWord];
    size_t size = 0;
};

struct Table {
    std::vector<KAN_ENTRY> entries;
    std::vector<Comparable> words;            // one per entry
    std::vector<uint8_t> by_letter;           // entry indexes, grouped by first letter
    std::array<uint8_t, 257> letter_start{};  // first letter -> range in by_letter
};

std::array<Table, kTables>& tables() {
    static std::array<Table, kTables> t;
    return t;
}

// Upper case in code page 850, German letters included.
constexpr std::array<char, 256> kUpper = [] {
    std::array<char, 256> t{};
    for (int c = 0; c < 256; ++c) t[static_cast<size_t>(c)] = static_cast<char>(c);
    for (int c = 'a'; c <= 'z'; ++c) t[static_cast<size_t>(c)] = static_cast<char>(c - 'a' + 'A');
    t[0x84] = static_cast<char>(0x8E);  // a umlaut
    t[0x94] = static_cast<char>(0x99);  // o umlaut
    t[0x81] = static_cast<char>(0x9A);  // u umlaut
    return t;
}();

Comparable comparable(std::string_view text) {
    Comparable c;
    for (size_t i = 0; i < text.size() && i < kWord && text[i] != '\0'; ++i)
        if (text[i] != ' ') c.text[c.size++] = kUpper[static_cast<uint8_t>(text[i])];
    return c;
}

bool same(const char* a, const char* b, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (a[i] != b[i]) return false;
    return true;
}

uint8_t first_letter(const Comparable& c) { return static_cast<uint8_t>(c.text[0]); }

void index(Table& t) {
    t.words.clear();
    for (const KAN_ENTRY& e : t.entries) t.words.push_back(comparable(std::string_view(e.word, kWord)));
    // Words without a letter match no name; the others by letter, in table order.
    std::vector<uint8_t> order;
    for (size_t k = 0; k < t.words.size(); ++k)
        if (t.words[k].size > 0) order.push_back(static_cast<uint8_t>(k));
    std::stable_sort(order.begin(), order.end(),
                     [&](uint8_t a, uint8_t b) { return first_letter(t.words[a]) < first_letter(t.words[b]); });
    t.by_letter = order;
    size_t at = 0;
    for (int letter = 0; letter < 256; ++letter) {
        t.letter_start[static_cast<size_t>(letter)] = static_cast<uint8_t>(at);
        while (at < order.size() && first_letter(t.words[order[at]]) == letter) ++at;
    }
    t.letter_start[256] = static_cast<uint8_t>(at);
}

bool g_loaded = false;

// Loads the tables at first use. All or nothing: tables built in part would
// make every later name of the missing tables "not a keyword", so a load
// without memory keeps none of them and the next call tries again.
bool load() {
    if (g_loaded) return true;
    auto& t = tables();
    if (!t[0].entries.empty()) return true;
    std::array<Table, kTables> fresh;
    try {
        for (int i = 0; i < kTables; ++i) {
            Table& table = fresh[static_cast<size_t>(i)];
            std::string_view raw;
            if (!velk::texttable_text("_KANAL.DLL", kFirstText + i, raw)) continue;
            // Whole entries only; a short tail of a damaged text is dropped.
            const size_t n = std::min(raw.size() / sizeof(KAN_ENTRY), kMaxEntries);
            table.entries.resize(n);
            if (n > 0) std::memcpy(table.entries.data(), raw.data(), n * sizeof(KAN_ENTRY));
            index(table);
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    t = std::move(fresh);
    g_loaded = !t[0].entries.empty();
    return true;
}

// For the library's own C++ callers: a refusal goes on as one, to the
// routine that answers it (the reader's KANEIN ends its read).
void load_or_throw() {
    if (!load()) throw std::bad_alloc();
}

}  // namespace

namespace kanal {
const std::vector<KAN_ENTRY>& keyword_table(int table) {
    load_or_throw();
    static const std::vector<KAN_ENTRY> none;
    return table >= 1 && table <= kTables ? tables()[static_cast<size_t>(table - 1)].entries : none;
}

void keyword_tables_reset() {
    for (Table& t : tables()) t = Table{};
    g_loaded = false;
}
}  // namespace kanal

void KAN_KENL(const int16_t& mode, int16_t& table, KAN_ENTRY& entry, int16_t& status) {
    const int which = table;
    table = 0;
    if (!load()) {
        // No memory for the tables: no look-up is possible, the entry stays.
        // The status says so; no box, as a table service shows none.
        status = -1;
        return;
    }
    static const Table none;
    const Table& t = which >= 1 && which <= kTables ? tables()[static_cast<size_t>(which - 1)] : none;
    if (mode == 0) return;
    if (mode == 1) {
        for (const KAN_ENTRY& e : t.entries)
            if (e.code == entry.code) {
                entry = e;
                break;
            }
        status = 1;
        return;
    }
    if (mode != 2) return;
    const KAN_ENTRY* found = nullptr;
    status = kanal::match_name(which, std::string_view(entry.word, kWord), found, table);
    if (found != nullptr) entry = *found;
}

namespace kanal {

int16_t match_name(int which, std::string_view text, const KAN_ENTRY*& found, int16_t& index) {
    found = nullptr;
    index = 0;
    load_or_throw();
    static const Table none;
    const Table& t = which >= 1 && which <= kTables ? tables()[static_cast<size_t>(which - 1)] : none;
    Comparable name = comparable(text);
    size_t digits = 0;
    while (digits < name.size && name.text[digits] >= '0' && name.text[digits] <= '9') ++digits;
    if (digits > kIndexDigits) return 4;
    if (digits > 0) {
        int16_t number = 0;
        for (size_t i = 0; i < digits; ++i) number = static_cast<int16_t>(number * 10 + (name.text[i] - '0'));
        index = number;
        // The index digits are compared as one "X".
        name.text[0] = 'X';
        std::memmove(name.text + 1, name.text + digits, name.size - digits);
        name.size = name.size - digits + 1;
    }
    int16_t status = 2;
    if (name.size == 0) return status;
    const uint8_t letter = first_letter(name);
    const size_t end = t.letter_start[static_cast<size_t>(letter) + 1];
    for (size_t at = t.letter_start[letter]; at < end; ++at) {
        const size_t k = t.by_letter[at];
        const KAN_ENTRY& e = t.entries[k];
        const Comparable& word = t.words[k];
        const size_t m = e.min_length < 1 ? 1 : static_cast<size_t>(e.min_length);
        if (name.size < m || word.size < m || !same(name.text, word.text, m)) continue;
        if (name.size <= word.size && same(word.text, name.text, name.size)) {
            found = &e;
            return 0;
        }
        status = 3;
    }
    return status;
}

}  // namespace kanal
