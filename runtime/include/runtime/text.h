// Trimming and upper case of texts read from fields and files: the one rule
// every library uses. A field ends at its first zero byte; blanks after its
// text are padding. Upper case here is of the ASCII letters only, for names
// and keywords; the letters of the system's own alphabet (umlauts, "}") are
// GROSS's job.
#pragma once

#include <string>
#include <string_view>

namespace velk {

// The text up to its first zero byte, without the blanks after it.
inline std::string trimmed(std::string_view s) {
    size_t n = s.find('\0');
    if (n == std::string_view::npos) n = s.size();
    while (n > 0 && s[n - 1] == ' ') --n;
    return std::string(s.substr(0, n));
}
inline std::string trimmed(const char* p, size_t n) { return p == nullptr ? std::string() : trimmed({p, n}); }

// trimmed, and without the blanks before the text as well.
inline std::string stripped(std::string_view s) {
    const std::string t = trimmed(s);
    const size_t first = t.find_first_not_of(' ');
    return first == std::string::npos ? std::string() : t.substr(first);
}
inline std::string stripped(const char* p, size_t n) { return p == nullptr ? std::string() : stripped({p, n}); }

// a to z as A to Z; every other byte stays.
inline std::string upper(std::string_view s) {
    std::string u(s);
    for (char& c : u)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return u;
}

}  // namespace velk
