// Inside view of the keyword scanner for the parameter readers and the
// formula evaluator of this library: they read the scanner's line in place
// with exactly the rules of IZCH, without a call per character.
#pragma once

#include <cstdint>

namespace velk::tokens::detail {

// The scan position stays within 0..length; the line is the caller's.
struct KeywordScanner {
    const char* line = nullptr;
    int16_t length = 0;
    int16_t pos = 0;
    int16_t saved = 0;
    int16_t comment = '|';
    int16_t comment_default = '|';
};

// The one instance of the process (tokens.cpp).
extern KeywordScanner g_keyword_scanner;

// IZCH(0): the character at the scan position, 0 at the end of the line, a
// carriage return, a line feed, a zero byte or the comment character.
inline int16_t peek_char() {
    const KeywordScanner& k = g_keyword_scanner;
    if (k.pos >= k.length) return 0;
    const int16_t c = static_cast<uint8_t>(k.line[k.pos]);
    if (c == 13 || c == 10 || c == 0 || (k.comment != 0 && c == k.comment)) return 0;
    return c;
}

// IZCH(1): that character, the position moved behind it unless it is 0.
inline int16_t take_char() {
    const int16_t c = peek_char();
    if (c != 0) ++g_keyword_scanner.pos;
    return c;
}

}  // namespace velk::tokens::detail
