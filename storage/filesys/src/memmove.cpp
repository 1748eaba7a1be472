// Memory moves, text fields and the two conveniences. Addresses arrive as
// 32-bit variables (heap and block addresses); counts below 0 move nothing
// rather than being taken as huge unsigned sizes.
#include "filesys/memmove.h"

#include <cstring>
#include <memory>
#include <new>

#include "fs_internal.h"
#include "platform/display.h"
#include "platform/msgbox.h"

namespace {

uint8_t* mem(uint32_t address) { return velk::from_addr<uint8_t>(address); }

void copy(uint32_t source, uint32_t target, int32_t count) {
    // memmove keeps the bytes right when source and target overlap, so callers need not check for
    // that.
    if (count > 0) std::memmove(mem(target), mem(source), static_cast<size_t>(count));
}

void shift(uint32_t address, int32_t count, int16_t by) {
    if (count <= 0 || by == 0) return;
    uint8_t* p = mem(address);
    // A positive distance moves towards higher addresses, a negative one towards lower. The bytes
    // left behind keep their old content: "ABCD" with count 3 and distance 1 becomes "AABC". The
    // memory must reach as far as the shifted block.
    std::memmove(p + by, p, static_cast<size_t>(count));
}

void fill(uint32_t address, int32_t count, uint8_t byte) {
    if (count > 0) std::memset(mem(address), byte, static_cast<size_t>(count));
}

}  // namespace

int16_t PMEMCO(const uint32_t& source, const uint32_t& target, const int16_t& count) {
    copy(source, target, count);
    return 0;
}
int16_t PMEMCO4(const uint32_t& source, const uint32_t& target, const int32_t& count) {
    copy(source, target, count);
    return 0;
}
int16_t PMEMMOV(const uint32_t& source, const uint32_t& target, const int32_t& count) {
    copy(source, target, count);
    return 0;
}
int16_t PMEMSH(const uint32_t& address, const int16_t& count, const int16_t& by) {
    shift(address, count, by);
    return 0;
}
int16_t PMEMSH4(const uint32_t& address, const int32_t& count, const int16_t& by) {
    shift(address, count, by);
    return 0;
}
int16_t PMEMLO(const uint32_t& address, const int16_t& count) {
    fill(address, count, 0);
    return 0;
}
int16_t PMEMLO4(const uint32_t& address, const int32_t& count) {
    fill(address, count, 0);
    return 0;
}
int16_t PMFILL(const uint32_t& address, const int16_t& count, const int16_t& byte) {
    // Only the low eight bits are used: 321 fills with 65, and -1 fills with 255.
    fill(address, count, static_cast<uint8_t>(byte));
    return 0;
}
int16_t PMFILL4(const uint32_t& address, const int32_t& count, const int16_t& byte) {
    fill(address, count, static_cast<uint8_t>(byte));
    return 0;
}

int16_t PMTAUSCH(const uint32_t& first, const uint32_t& second, const int16_t& count) {
    if (count <= 0) return 0;
    const auto n = static_cast<size_t>(count);
    // The buffer is obtained before either block is touched, so a refused allocation returns -1
    // with both unchanged.
    std::unique_ptr<uint8_t[]> buf(new (std::nothrow) uint8_t[n]);
    if (!buf) return -1;
    std::memcpy(buf.get(), mem(first), n);
    // The blocks may overlap, hence memmove here. The saved first block is written last, so its
    // bytes win in the shared range.
    std::memmove(mem(first), mem(second), n);
    std::memcpy(mem(second), buf.get(), n);
    return 0;
}

int16_t PMEMEQ(const uint32_t& first, const uint32_t& second, const int32_t& count) {
    // Nothing to compare counts as equal, also for a negative count.
    if (count <= 0) return 1;
    return std::memcmp(mem(first), mem(second), static_cast<size_t>(count)) == 0 ? 1 : 0;
}

int32_t PMEMCMP(const uint32_t& first, const uint32_t& second, const int32_t& count) {
    if (count < 0) return -4711;
    // A count of 0 selects a text comparison: both addresses must then hold NUL-terminated
    // strings, and the order follows the current locale. Other counts compare raw bytes as
    // unsigned values.
    int r = count == 0 ? std::strcoll(velk::from_addr<const char>(first), velk::from_addr<const char>(second))
                       : std::memcmp(mem(first), mem(second), static_cast<size_t>(count));
    // The library functions promise only a sign, so the result is reduced to -1, 0 or 1. That
    // keeps it distinct from the -4711 given for a negative count.
    return (r > 0) - (r < 0);
}

// The byte is read unsigned, so the result lies between 0 and 255.
int16_t PM_BYTE(const uint32_t& address) { return *mem(address); }

int16_t PM_WORT(const uint32_t& address) {
    int16_t w;
    // Copying the bytes allows an odd address, where reading through an int16_t pointer would be
    // undefined. The value is taken in the host's byte order.
    std::memcpy(&w, mem(address), sizeof w);
    return w;
}

int16_t FMEMCO(const void* source, void* target, const int16_t& count) {
    if (count > 0) std::memmove(target, source, static_cast<size_t>(count));
    return 0;
}
int16_t FMEMCO4(const void* source, void* target, const int32_t& count) {
    if (count > 0) std::memmove(target, source, static_cast<size_t>(count));
    return 0;
}

int16_t ASCIZ(char* field, const int16_t& length) {
    int16_t i = length;
    // Works backwards over blanks and NULs in any mixture and turns the blanks into NULs. "AB  "
    // with length 4 returns 2 and leaves two NULs. A field without trailing padding returns its
    // full length and gets no terminator.
    while (i > 0 && (field[i - 1] == '\0' || field[i - 1] == ' ')) {
        if (field[i - 1] == ' ') field[i - 1] = '\0';
        --i;
    }
    return i;
}

void ASCIB(char* field, const int16_t& length) {
    int16_t i = 0;
    while (i < length && field[i] != '\0') ++i;
    // Everything from the first NUL on is overwritten, including old text behind it: "AB", NUL,
    // "X" becomes "AB" and two blanks. A field without a NUL stays as it is.
    for (; i < length; ++i) field[i] = ' ';
}

int16_t ISASCIZ(const char* field, const int16_t& length) {
    for (int16_t i = 0; i < length; ++i)
        if (field[i] == '\0') return 1;
    return 0;
}

int32_t LENGC(const char* text, int32_t text_len) { return filesys::arg_length(text, text_len); }

void UPSTR(char* text, int32_t text_len) { filesys::upcase_arg(text, text_len); }

int32_t SZSUSTR(const int16_t&, const uint32_t& text, const uint32_t& part) {
    const char* t = velk::from_addr<const char>(text);
    const char* p = velk::from_addr<const char>(part);
    // strstr would report an empty part as found at offset 0, so it gets its own answer. Otherwise
    // the result is the zero-based offset of the first hit: "CA" in "ABCABC" gives 2.
    if (*p == '\0') return -2;
    const char* hit = std::strstr(t, p);
    return hit == nullptr ? -1 : static_cast<int32_t>(hit - t);
}

// A display's bell has no pitch or length a program may set without changing
// the user's keyboard settings for every program: the beep is the display's.
void FBEEP(const int16_t&, const int16_t&) { plat::display_bell(); }

void FILESYS_WINMLD(char* caption, int32_t caption_len, char* text, int32_t text_len) try {
    // arg_text drops the blank padding of a field without a NUL, so fixed-length fields can be
    // passed as they are.
    plat::message_box(filesys::arg_text(caption, caption_len), filesys::arg_text(text, text_len));
} catch (const std::bad_alloc&) {
    // No answer to give: a box without the memory for its text is not shown.
}
