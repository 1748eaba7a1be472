// Keyword tables and name matching of the network files.
#include "kanal/keywords.h"

#include <array>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/texttables.h"

namespace {

constexpr int kTables = 11;
constexpr int32_t kFirstText = 9831;
constexpr size_t kMaxEntries = 85;
constexpr size_t kWord = sizeof(KAN_ENTRY::word);

std::array<std::vector<KAN_ENTRY>, kTables>& tables() {
    static std::array<std::vector<KAN_ENTRY>, kTables> t;
    return t;
}

std::string comparable(const char* text, size_t len);

// The words of each table as names are compared with them, made once.
std::array<std::vector<std::string>, kTables>& words_of() {
    static std::array<std::vector<std::string>, kTables> w;
    return w;
}

void load() {
    auto& t = tables();
    if (!t[0].empty()) return;
    for (int i = 0; i < kTables; ++i) {
        std::string_view raw;
        if (!velk::texttable_text("_KANAL.DLL", kFirstText + i, raw)) continue;
        // Whole entries only; a short tail of a damaged text is dropped.
        const size_t n = std::min(raw.size() / sizeof(KAN_ENTRY), kMaxEntries);
        t[static_cast<size_t>(i)].resize(n);
        if (n > 0) std::memcpy(t[static_cast<size_t>(i)].data(), raw.data(), n * sizeof(KAN_ENTRY));
        auto& w = words_of()[static_cast<size_t>(i)];
        w.clear();
        for (const KAN_ENTRY& e : t[static_cast<size_t>(i)]) w.push_back(comparable(e.word, kWord));
    }
}

// Upper case in code page 850, German letters included.
char upper(char c) {
    const auto u = static_cast<unsigned char>(c);
    if (u >= 'a' && u <= 'z') return static_cast<char>(u - 'a' + 'A');
    switch (u) {
        case 0x84: return static_cast<char>(0x8E);  // a umlaut
        case 0x94: return static_cast<char>(0x99);  // o umlaut
        case 0x81: return static_cast<char>(0x9A);  // u umlaut
        default: return c;
    }
}

// Blanks removed, upper-cased, the text ending at a zero byte.
std::string comparable(const char* text, size_t len) {
    std::string s;
    for (size_t i = 0; i < len && text[i] != '\0'; ++i)
        if (text[i] != ' ') s += upper(text[i]);
    return s;
}

}  // namespace

namespace kanal {
const std::vector<KAN_ENTRY>& keyword_table(int table) {
    load();
    static const std::vector<KAN_ENTRY> none;
    return table >= 1 && table <= kTables ? tables()[static_cast<size_t>(table - 1)] : none;
}
}  // namespace kanal

void KAN_KENL(const int16_t& mode, int16_t& table, KAN_ENTRY& entry, int16_t& status) {
    load();
    const int which = table;
    table = 0;
    const std::vector<KAN_ENTRY> none;
    const std::vector<KAN_ENTRY>& words =
        which >= 1 && which <= kTables ? tables()[static_cast<size_t>(which - 1)] : none;
    if (mode == 0) return;
    if (mode == 1) {
        for (const KAN_ENTRY& e : words)
            if (e.code == entry.code) {
                entry = e;
                break;
            }
        status = 1;
        return;
    }
    if (mode != 2) return;
    std::string name = comparable(entry.word, kWord);
    size_t digits = 0;
    while (digits < name.size() && name[digits] >= '0' && name[digits] <= '9') ++digits;
    if (digits > 3) {
        status = 4;
        return;
    }
    if (digits > 0) {
        table = static_cast<int16_t>(std::stoi(name.substr(0, digits)));
        name.replace(0, digits, "X");
    }
    status = 2;
    static const std::vector<std::string> no_words;
    const std::vector<std::string>& compared =
        which >= 1 && which <= kTables ? words_of()[static_cast<size_t>(which - 1)] : no_words;
    for (size_t k = 0; k < words.size(); ++k) {
        const KAN_ENTRY& e = words[k];
        const std::string& word = compared[k];
        const size_t m = e.min_length < 1 ? 1 : static_cast<size_t>(e.min_length);
        if (name.size() < m || word.size() < m || name.compare(0, m, word, 0, m) != 0) continue;
        if (name.size() <= word.size() && word.compare(0, name.size(), name) == 0) {
            entry = e;
            status = 0;
            return;
        }
        status = 3;
    }
}
