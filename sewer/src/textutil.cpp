// Text utilities on fixed-length, blank-padded fields. A name field's text
// ends at its first zero byte; what follows counts as blanks.
#include "kanal/textutil.h"

#include <algorithm>
#include <cstring>

#include "filesys/fileio.h"
#include "kanal/frame.h"
#include "velk/texts.h"

namespace {

// Looks for a text in the last line of a file, and edits, measures and searches character fields
// that come as a pointer and a length. File names and extensions first become blank-padded stack
// copies through work_field, while most other fields are read or changed where they lie. The two
// index searches run backwards and answer positions counted from 1, with 0 for not found. The file
// keeps no variables between calls, so the routines can be called in any order.
constexpr int kNameLength = 13;
constexpr int16_t kLineLength = 150;
constexpr int kExtensionLength = 3;

// A field as its work copy of `size` characters, blank from its first zero
// byte, in the caller's buffer: no heap, so these routines cannot run out
// of memory half-way.
void work_field(const char* text, int32_t len, int size, char* w) {
    std::memset(w, ' ', static_cast<size_t>(size));
    for (int32_t i = 0; text != nullptr && i < len && i < size && text[i] != '\0'; ++i) w[i] = text[i];
}

// The characters of a field up to its first zero byte.
int32_t up_to_zero(const char* text, int32_t len) {
    int32_t n = 0;
    while (text != nullptr && n < len && text[n] != '\0') ++n;
    return n;
}

}  // namespace

// Answers 0 after a full read, -1 when the file does not open, -3 on a read error and -4 when the
// close fails, which replaces an earlier -3. found becomes 1 only after a full read.
int16_t U_TEST(const char* name, int32_t name_len, const char* search, int32_t search_len, int32_t& found) {
    found = 0;
    char file[kNameLength + 1];
    work_field(name, name_len, kNameLength, file);
    const int32_t file_len = velk::field_length(file, kNameLength);
    file[file_len] = '\0';
    char what[8];
    // The search text is always eight characters. A shorter one is padded, so "ABC" matches only
    // where five blanks follow it.
    work_field(search, search_len, 8, what);
    const int16_t h = C_OPEN(file, file_len, int16_t{0});
    if (h <= 0) return -1;
    char last[kLineLength];
    // For a file without lines the search below runs over blanks.
    std::memset(last, ' ', sizeof last);
    int16_t status = 0;
    for (;;) {
        char line[kLineLength];
        int16_t len = 0;
        const int16_t r = C_LREAD(h, line, kLineLength, len);
        if (r == 1) break;
        if (r != 0) {
            status = -3;
            break;
        }
        // Kept line by line, because the end of the file shows only at the read after the last
        // line.
        std::memcpy(last, line, sizeof last);
    }
    if (status == 0 && std::search(last, last + kLineLength, what, what + sizeof what) != last + kLineLength) found = 1;
    if (C_CLOSE(h) != 0) status = -4;
    return status;
}

// Keeps the name up to and including its first dot and adds three extension characters and a zero
// byte: "ABC.DAT" with "TXT" gives "ABC.TXT". The text is built in out, so result may overlap the
// inputs.
void ZKERW(const char* name, int32_t name_len, char* result, int32_t result_len, const char* extension,
           int32_t extension_len) {
    if (result == nullptr || result_len <= 0) return;
    char w[kNameLength];
    work_field(name, name_len, kNameLength, w);
    char out[kNameLength + kExtensionLength + 1];
    size_t n = 0;
    const char* dot = static_cast<const char*>(std::memchr(w, '.', sizeof w));
    if (dot != nullptr) {
        n = static_cast<size_t>(dot - w) + 1;
        std::memcpy(out, w, n);
    }
    work_field(extension, extension_len, kExtensionLength, out + n);
    n += kExtensionLength;
    out[n++] = '\0';
    // A short result is cut from the right, so the zero byte is the first to go. A longer one is
    // filled with blanks.
    n = std::min(n, static_cast<size_t>(result_len));
    std::memcpy(result, out, n);
    std::memset(result + n, ' ', static_cast<size_t>(result_len) - n);
}

// Puts the text between double quotes without its trailing blanks: "AB  " in a result of 8 gives
// "AB" in quotes and four blanks. A result of one character holds the opening quote alone.
int16_t ZKHOCH(const int16_t& /*mode*/, char* text, int32_t text_len, char* result, int32_t result_len) {
    if (text != nullptr && text_len > 0 && text[0] == '\0') text[0] = ' ';
    if (result == nullptr || result_len <= 0) return 0;
    const int32_t end = up_to_zero(text, std::max<int32_t>(text_len, 0));
    int32_t last = end;
    while (last > 0 && text[last - 1] == ' ') --last;
    // A blank text keeps its one blank between the quotes.
    size_t keep = last == 0 ? 1 : static_cast<size_t>(last);
    // Room for both quotes: the closing one must survive a cut.
    keep = std::min(keep, static_cast<size_t>(std::max<int32_t>(result_len - 2, 0)));
    // The text may be the result itself: moved before anything is written.
    const size_t taken = std::min(keep, static_cast<size_t>(end));
    if (result_len >= 2 && taken > 0) std::memmove(result + 1, text, taken);
    result[0] = '"';
    if (result_len < 2) return 0;
    // Blanks everything behind the moved text before the closing quote is set. This also supplies
    // the one blank of an empty text, where taken may be 0 but keep is 1.
    std::memset(result + 1 + taken, ' ', static_cast<size_t>(result_len) - 1 - taken);
    result[keep + 1] = '"';
    return 0;
}

// Moves the text to the left edge and gives its length without outer blanks: "  AB C " becomes "AB
// C" with length 4. A zero byte counts as text here.
void ZKLENG(char* text, int32_t text_len, int16_t& length) {
    length = 0;
    if (text == nullptr || text_len <= 0) return;
    int32_t first = 0;
    while (first < text_len && text[first] == ' ') ++first;
    if (first == text_len) return;
    int32_t last = text_len - 1;
    while (text[last] == ' ') --last;
    const int32_t n = last - first + 1;
    std::memmove(text, text + first, static_cast<size_t>(n));
    std::memset(text + n, ' ', static_cast<size_t>(text_len - n));
    length = static_cast<int16_t>(std::min<int32_t>(n, INT16_MAX));
}

// Finds the last place, at or before position n, of the first character of the search field. In
// "A.B.C" a dot is found at 4 for n = 5 and at 2 for n = 3.
int32_t CINDEX(const int16_t& /*mode*/, const char* text, int32_t text_len, const int32_t& n, const char* character,
               int32_t character_len) {
    if (text == nullptr || character == nullptr || character_len <= 0) return 0;
    const char wanted = character[0];
    for (int32_t i = std::min(n, text_len); i >= 1; --i)
        if (text[i - 1] == wanted) return i;
    return 0;
}

// Finds the last match of the first m search characters that lies wholly in the first n characters
// of the text, of which at most 1024 are looked at. "AB" in "ABAB" gives 3.
int32_t BINDEX(const char* text, int32_t text_len, const int32_t& n, const char* search, int32_t search_len,
               const int32_t& m) {
    constexpr int32_t kWork = 1024;
    if (text == nullptr || search == nullptr || m <= 0 || m > search_len) return 0;
    const int32_t len = std::min({n, text_len, kWork});
    if (len < m) return 0;
    for (int32_t at = len - m; at >= 0; --at)
        if (std::memcmp(text + at, search, static_cast<size_t>(m)) == 0) return at + 1;
    return 0;
}

// Reduces each run of blanks to one within the first 40 characters; what lies beyond them stays
// untouched. The length includes a last blank that was kept, so "A  B  " gives 4.
void BEZPACK(const int16_t& /*mode*/, char* text, int32_t text_len, int16_t& length) {
    constexpr int32_t kDescription = 40;
    length = 0;
    if (text == nullptr || text_len <= 0) return;
    const int32_t len = std::min(text_len, kDescription);
    // Packed in place: the packed text never runs ahead of the reading.
    int32_t n = 0;
    for (int32_t i = 0; i < len; ++i)
        if (text[i] != ' ' || n == 0 || text[n - 1] != ' ') text[n++] = text[i];
    std::memset(text + n, ' ', static_cast<size_t>(len - n));
    length = static_cast<int16_t>(n);
}

void BEZEICH(const int16_t& /*mode*/, const int16_t& n, const int16_t& code, char* description, int32_t description_len,
             int16_t& length) {
#pragma pack(push, 1)
    struct Entry {
        int16_t code;
        char text[40];
    };
#pragma pack(pop)
    int16_t last = 0;
    // The offset goes out as int16_t, so the loop stops while a whole 42-byte entry still ends
    // within 32767.
    for (int32_t offset = 0; offset + static_cast<int32_t>(sizeof(Entry)) <= 32767;
         offset += static_cast<int32_t>(sizeof(Entry))) {
        Entry e{};
        last = PTX_LESB(n, static_cast<int16_t>(offset), &e, static_cast<int16_t>(sizeof e));
        if (last < static_cast<int16_t>(sizeof e)) break;
        if (e.code != code) continue;
        const int32_t len = std::min<int32_t>(description_len, sizeof e.text);
        if (description != nullptr && len > 0) std::memcpy(description, e.text, static_cast<size_t>(len));
        int16_t l = sizeof e.text;
        while (l > 0 && e.text[l - 1] == ' ') --l;
        length = l;
        return;
    }
    // Reached when no entry carries the code: description stays as it was, and length takes the
    // answer of the last read.
    KA_STRU(int16_t{0}, code, n);
    length = last;
}
