// Conventions shared by every library: how routines are exported, how a
// 32-bit address field holds a pointer, and how blank-padded text fields
// are passed. Everything here is header-only and tiny on purpose.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

// Marks an exported routine: C linkage, its own upper-case name, visible.
// A routine whose answer says that something was not read, written, stored,
// closed, deleted, renamed or made is declared `VELK_EXPORT [[nodiscard]]`:
// a caller that drops the answer does not build; one that drops it on
// purpose casts it to (void) and says why nothing is lost.
#define VELK_EXPORT extern "C" __attribute__((visibility("default")))

namespace velk {

// An address as records and callers store it: 32 bits. On the i386 ABI a
// pointer fits exactly, so the conversion is lossless.
using addr32_t = uint32_t;
static_assert(sizeof(void*) == sizeof(addr32_t), "the system is built with -m32");

inline addr32_t to_addr(const void* p) { return static_cast<addr32_t>(reinterpret_cast<uintptr_t>(p)); }
template <typename T = void>
inline T* from_addr(addr32_t a) {
    return reinterpret_cast<T*>(static_cast<uintptr_t>(a));
}

// Text field helpers: fields are blank padded, never assumed NUL-terminated.

// Length of the field without trailing blanks (and without anything after a NUL).
inline int32_t field_length(const char* text, int32_t len) {
    if (text == nullptr || len <= 0) return 0;
    int32_t n = 0;
    while (n < len && text[n] != '\0') ++n;
    while (n > 0 && text[n - 1] == ' ') --n;
    return n;
}

inline std::string field_string(const char* text, int32_t len) {
    return std::string(text, static_cast<size_t>(field_length(text, len)));
}

// Copies `value` into the field and pads with blanks; cuts what is too long.
inline void set_field(char* text, int32_t len, std::string_view value) {
    if (text == nullptr || len <= 0) return;
    const size_t n = value.size() < static_cast<size_t>(len) ? value.size() : static_cast<size_t>(len);
    std::memcpy(text, value.data(), n);
    std::memset(text + n, ' ', static_cast<size_t>(len) - n);
}

}  // namespace velk
