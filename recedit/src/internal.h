// Shared state of the line store: the open-file table and the helpers that
// read the text image of a file through its block set.
#pragma once

#include <cstdint>
#include <new>
#include <string>

#include "recedit/linestore.h"

namespace recedit::detail {

constexpr int kEntries = 20;
constexpr int kNameLen = 60;
constexpr int32_t kBlockSize = 4096;
constexpr int kLineMax = 1024;   // the line buffer
constexpr int kStoreMax = 1022;  // a line written into the store
constexpr uint8_t kCR = 13, kLF = 10, kEOF = 26;

constexpr int16_t kErrUnknown = -100;
constexpr int16_t kErrFull = -101;
constexpr int16_t kErrTwice = -103;
constexpr int16_t kErrEmpty = -104;
constexpr int16_t kErrNoMemory = -105;  // work memory refused

constexpr int16_t kFlagMissing = 1;  // the file did not exist
constexpr int16_t kFlagFixed = 4;    // fixed in the editor
constexpr int16_t kFlagFollow = 2;   // lookups move the cursor

struct Entry {
    char name[kNameLen + 1] = {};
    int16_t handle = 0;
    int32_t cursor_line = 0;
    int32_t cursor_pos = 0;
    int32_t count = 0;
    int32_t last_pos = 0;
    int32_t length = 0;
    int8_t changed = 0;
    int16_t flags = 0;
    int16_t level = 0;
};

Entry* lookup(int16_t handle, int16_t& status);

// Own texts.
std::string text(int16_t number);
void protocol(const std::string& line);
// A trace line of the protocol, made by `make`: refused memory leaves the
// line out, as nothing of the user's rides on it.
template <class Make>
void trace(Make&& make) noexcept {
    try {
        protocol(make());
    } catch (const std::bad_alloc&) {}
}

// The image: the byte at a position (0 when outside the set), a span of
// contiguous bytes from a position within one block, bounded by the length.
uint8_t* span(const Entry& e, int32_t pos, int32_t& avail);
// Copies `n` bytes from the image (1-based) into dst; false on a block fault.
bool read_bytes(const Entry& e, int32_t pos, int32_t n, char* dst);
bool write_bytes(const Entry& e, int32_t pos, int32_t n, const char* src);
// Opens (count > 0) or closes (count < 0) a gap at pos; 0 or a block status.
int16_t shift(const Entry& e, int32_t pos, int32_t count);
// Moves the bytes from `at` on by `diff` and writes the n bytes of src at
// `at`. The entry's length follows only once they are in place; a write
// that fails takes an opened gap back. 0 or a status.
int16_t replace_bytes(Entry& e, int32_t at, int32_t diff, const char* src, int32_t n);

// Line location: 0 and the first byte, -1/-2 outside; a damaged image -1.
int16_t locate(Entry& e, int32_t line, int32_t& pos, bool move_cursor);
// Position of the CR ending the line that starts at pos, or -1.
int32_t line_end(const Entry& e, int32_t pos);
// Scans for the nth CR forwards from pos (inclusive) or backwards from pos
// (inclusive); its position or 0 when there are fewer.
int32_t find_cr(const Entry& e, int32_t pos, int32_t nth, bool backward);
// Counts CRs in [from, to).
int32_t count_cr(const Entry& e, int32_t from, int32_t to);

// In-place edit of line n: from `offset` (0-based) `remove` bytes are
// replaced by `ins`. Trailing blanks (and tabs) of a line removed.
int16_t edit_line(Entry& e, int32_t n, int32_t offset, int32_t remove, const std::string& ins);
int16_t trim_line(Entry& e, int32_t n, bool tabs);

// The one line buffer of the store.
RecLineBuffer& line_buffer();
// Inserts bytes at pos (a line start or the byte 26) and fixes the counts
// from the CRs they hold. 0 or a status.
int16_t restore_lines(Entry& e, int32_t pos, int32_t count, int16_t source_set, int32_t source_pos);

}  // namespace recedit::detail
