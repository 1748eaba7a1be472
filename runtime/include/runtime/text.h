// Trimming and upper case of texts read from fields and files: the one rule
// every library uses. A field ends at its first zero byte; blanks after its
// text are padding. `upper` is of the ASCII letters only, for names and
// keywords; `upper_umlauts` is the system's own rule (GROSS), which takes the
// umlauts of code page 850 along. The other forms are for texts whose zero
// bytes are not an end: where those differ from a field, they say so.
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

// The length without the blanks at the end; a zero byte is text.
inline size_t blank_trimmed_length(std::string_view s) {
    size_t n = s.size();
    while (n > 0 && s[n - 1] == ' ') --n;
    return n;
}

// The length without the blanks and zero bytes at the end, for fields
// padded with either.
inline size_t padded_length(std::string_view s) {
    size_t n = s.size();
    while (n > 0 && (s[n - 1] == ' ' || s[n - 1] == '\0')) --n;
    return n;
}

// Without the blanks at the end; a zero byte is text.
inline std::string trimmed_blanks(std::string_view s) { return std::string(s.substr(0, blank_trimmed_length(s))); }

// Without the blanks and zero bytes at the end.
inline std::string trimmed_padding(std::string_view s) { return std::string(s.substr(0, padded_length(s))); }

// Without the blanks before and after the text; a zero byte is text.
inline std::string stripped_blanks(std::string_view s) {
    const size_t first = s.find_first_not_of(' ');
    return first == std::string_view::npos ? std::string()
                                           : std::string(s.substr(first, blank_trimmed_length(s) - first));
}

// a to z as A to Z; every other byte stays.
inline char upper_ascii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
inline std::string upper(std::string_view s) {
    std::string u(s);
    for (char& c : u) c = upper_ascii(c);
    return u;
}

// a to z as A to Z and the umlauts of code page 850 (0x84, 0x94, 0x81) as
// their capitals (0x8E, 0x99, 0x9A); every other byte stays.
inline char upper_umlaut(char c) {
    switch (static_cast<unsigned char>(c)) {
        case 0x84: return static_cast<char>(0x8E);
        case 0x94: return static_cast<char>(0x99);
        case 0x81: return static_cast<char>(0x9A);
        default: return upper_ascii(c);
    }
}
inline std::string upper_umlauts(std::string_view s) {
    std::string u(s);
    for (char& c : u) c = upper_umlaut(c);
    return u;
}

}  // namespace velk
