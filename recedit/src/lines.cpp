// The line routines of the line store.
//
// Lines are found by counting CRs from the nearest known point (line 1, the
// file's cursor line or the last line). Every walk goes block by block and
// never leaves the image's length: a damaged image (a table that disagrees
// with its blocks) ends the walk with a status instead of reading on.
#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "block/blocks.h"
#include "internal.h"
#include "velk/strutil.h"
#include "velk/texts.h"
#include "velk/tokens.h"

namespace recedit::detail {
namespace {

constexpr int16_t kTxtOutsideSet = 23020;
constexpr int16_t kTxtBreakTrace = 23021;
constexpr int16_t kTxtBreakWrongLine = 23022;

}  // namespace

// Positions count from 1 and the byte at pos itself is tested, so a CR lying exactly on pos is the
// first one in either direction. Returns the CR's position, or 0 when there are fewer than nth
// CRs, when nth is below 1 or when a block cannot be reached. Since 0 is no valid position,
// callers test for a result above 0.
int32_t find_cr(const Entry& e, int32_t pos, int32_t nth, bool backward) {
    if (nth < 1) return 0;
    if (!backward) {
        while (pos >= 1 && pos <= e.length) {
            int32_t avail = 0;
            const uint8_t* p = span(e, pos, avail);
            if (p == nullptr) return 0;
            const uint8_t* q = p;
            const uint8_t* end = p + avail;
            while ((q = static_cast<const uint8_t*>(std::memchr(q, kCR, static_cast<size_t>(end - q)))) != nullptr) {
                if (--nth == 0) return pos + static_cast<int32_t>(q - p);
                // Step past the CR just counted, or memchr would find the same one again.
                ++q;
            }
            pos += avail;
        }
        return 0;
    }
    // A start past the end is pulled back to the last byte; the forward walk finds nothing in that
    // case.
    pos = std::min(pos, e.length);
    while (pos >= 1) {
        // The block holding pos, from its start up to pos.
        const int32_t start = pos - (pos - 1) % kBlockSize;
        int32_t avail = 0;
        const uint8_t* p = span(e, start, avail);
        if (p == nullptr) return 0;
        // Bytes from the block's start up to and including pos. If blocks held 100 bytes, pos 250
        // would give start 201 (249 % 100 = 49) and n 50.
        size_t n = static_cast<size_t>(pos - start + 1);
        const void* q = nullptr;
        while (n > 0 && (q = memrchr(p, kCR, n)) != nullptr) {
            const size_t at = static_cast<size_t>(static_cast<const uint8_t*>(q) - p);
            if (--nth == 0) return start + static_cast<int32_t>(at);
            // The next search covers only the bytes before this CR, so it is not counted twice; a
            // CR at the block's first byte gives 0 and ends the inner loop.
            n = at;
        }
        // Go on at the last byte of the block before. For the first block this is 0, which ends
        // the walk.
        pos = start - 1;
    }
    return 0;
}

// Counts the CRs in [from, to), with `to` itself left out. The walk also stops at e.length, so a
// caller that has just put bytes in must raise the length before counting them.
int32_t count_cr(const Entry& e, int32_t from, int32_t to) {
    int32_t n = 0;
    int32_t pos = from;
    while (pos >= 1 && pos < to && pos <= e.length) {
        int32_t avail = 0;
        const uint8_t* p = span(e, pos, avail);
        if (p == nullptr) break;
        avail = std::min(avail, to - pos);
        for (int32_t i = 0; i < avail; ++i) n += p[i] == kCR;
        pos += avail;
    }
    return n;
}

// Unlike find_cr this reports a missing line end as -1, not 0.
int32_t line_end(const Entry& e, int32_t pos) { return find_cr(e, pos, 1, false) > 0 ? find_cr(e, pos, 1, false) : -1; }

// Sets pos to the first byte of line n and returns 0. It returns -2 for n below 1, and -1 for n
// above the count or when the walk does not find the line. pos is set in the failing cases too,
// normally to the image's end, so callers must go by the status and not by pos. The cursor moves
// only on success.
int16_t locate(Entry& e, int32_t n, int32_t& pos, bool move_cursor) {
    if (n > e.count) {
        pos = e.length < 1 ? 3 : e.length;
        return -1;
    }
    if (n < 1) {
        pos = e.length;
        return -2;
    }
    if (n == 1) {
        pos = 1;
    } else if (n == e.cursor_line && e.cursor_pos >= 1) {
        pos = e.cursor_pos;
    } else if (n == e.count) {
        pos = e.last_pos;
    } else {
        int32_t from_line = 1, from_pos = 1;
        bool backward = false;
        const bool cursor_ok = e.cursor_line >= 1 && e.cursor_line <= e.count && e.cursor_pos >= 1;
        const int32_t cur = cursor_ok ? e.cursor_line : 1;
        if (n < cur) {
            if (cur - n < n) {
                from_line = cur;
                from_pos = e.cursor_pos;
                backward = true;
            }
        } else if (e.count - n < n - cur) {
            from_line = e.count;
            from_pos = e.last_pos;
            backward = true;
        } else if (cursor_ok) {
            from_line = cur;
            from_pos = e.cursor_pos;
        }
        int32_t cr = 0;
        if (backward)
            cr = find_cr(e, from_pos - 1, from_line - n + 1, true);
        else
            cr = find_cr(e, from_pos, n - from_line, false);
        if (cr <= 0) {
            trace([] { return text(kTxtOutsideSet); });
            pos = e.length;
            return -1;
        }
        // Skip the CR and the LF after it to reach the line's first byte.
        pos = cr + 2;
    }
    if (move_cursor) {
        e.cursor_line = n;
        e.cursor_pos = pos;
    }
    return 0;
}

}  // namespace recedit::detail

using namespace recedit::detail;

namespace {

// The one line buffer shared by all handles. CDERED fills it, CDEUPD writes it back when its
// changed mark is set, and COEDZINFO and line_buffer give access to it from outside.
RecLineBuffer g_buffer{};

// Tells whether looking up a line also makes it the cursor line of this file.
bool follows(const Entry& e) { return (e.flags & kFlagFollow) != 0; }

// Length of line n without its line end; -1 when it cannot be found.
int32_t length_of(Entry& e, int32_t n, int32_t& pos) {
    // With the follow flag set this moves the cursor to n. The edits that come after test
    // cursor_line > n, so a cursor that has just moved here rightly keeps its position.
    if (locate(e, n, pos, follows(e)) != 0) return -1;
    const int32_t cr = find_cr(e, pos, 1, false);
    return cr > 0 ? cr - pos : -1;
}

// Cuts len to 0..max first and only then drops trailing blanks, so blanks that end up last through
// the cut go as well. Tabs count as blanks only on request.
int32_t trimmed(const char* text, int32_t len, int32_t max, bool tabs = false) {
    len = std::clamp(len, 0, max);
    while (len > 0 && (text[len - 1] == ' ' || (tabs && text[len - 1] == '\t'))) --len;
    return len;
}

// A length of 1 or more is taken as given, up to the size of the area. With 0 or less the text
// ends at the first NUL, or at the end of the area if there is none.
int32_t own_length(const char* text, int32_t text_len, int16_t length) {
    if (length >= 1) return std::min<int32_t>(length, text_len);
    int32_t n = 0;
    while (n < text_len && text[n] != '\0') ++n;
    return n;
}

// Inserts `bytes` at pos (a line start or the byte 26); the caller fixes the counts.
int16_t insert_bytes(Entry& e, int32_t pos, const std::string& bytes) {
    const int32_t n = static_cast<int32_t>(bytes.size());
    // Growth and byte count are the same here because nothing old is overwritten.
    return replace_bytes(e, pos, n, bytes.data(), n);
}

// Replaces line n (first byte pos, old length) with `text`.
int16_t replace_line(Entry& e, int32_t n, int32_t pos, int32_t old_len, const char* text, int32_t new_len) {
    // The change in size by which everything behind the line moves: an old length of 10 and a new
    // one of 4 give -6.
    const int32_t diff = new_len - old_len;
    const int16_t rc = replace_bytes(e, pos, diff, text, new_len);
    if (rc < 0) return rc;
    // Line n keeps its own start; only positions in later lines move. The same holds for last_pos,
    // which stays when n is the last line.
    if (e.cursor_line > n) e.cursor_pos = std::max(e.cursor_pos + diff, 1);
    if (n < e.count) e.last_pos += diff;
    e.changed = 1;
    return 0;
}

}  // namespace

namespace recedit::detail {

// Edits line n in place: from `offset` (0-based, within the line) `remove`
// bytes go and `ins` takes their place; the rest of the line stays, however
// long it is.
int16_t edit_line(Entry& e, int32_t n, int32_t offset, int32_t remove, const std::string& ins) {
    int32_t pos = 0;
    const int32_t len = length_of(e, n, pos);
    if (len < 0) return -1;
    // An offset behind the line's end becomes an append, and remove cannot reach the line end. For
    // a line of 10 bytes, offset 12 becomes 10 and remove becomes 0, so the CR LF stays whole.
    offset = std::clamp(offset, 0, len);
    remove = std::clamp(remove, 0, len - offset);
    const int32_t at = pos + offset;
    const int32_t diff = static_cast<int32_t>(ins.size()) - remove;
    const int16_t rc = replace_bytes(e, at, diff, ins.data(), static_cast<int32_t>(ins.size()));
    if (rc < 0) return rc;
    // The same bookkeeping as in replace_line: the remembered positions behind line n move by the
    // change in size, otherwise later lookups would start inside a line.
    if (e.cursor_line > n) e.cursor_pos = std::max(e.cursor_pos + diff, 1);
    if (n < e.count) e.last_pos += diff;
    e.changed = 1;
    return 0;
}

// Removes the trailing blanks (and tabs) of line n in place.
int16_t trim_line(Entry& e, int32_t n, bool tabs) {
    int32_t pos = 0;
    const int32_t len = length_of(e, n, pos);
    if (len < 0) return -1;
    int32_t keep = len;
    // Goes backwards one byte at a time and asks for the span anew for each, because the byte
    // before may lie in another block.
    while (keep > 0) {
        int32_t avail = 0;
        const uint8_t* p = span(e, pos + keep - 1, avail);
        if (p == nullptr) return -1;
        if (*p != ' ' && !(tabs && *p == '\t')) break;
        --keep;
    }
    // With nothing to trim the image is left alone and the file is not marked as changed.
    return keep == len ? int16_t{0} : edit_line(e, n, keep, len - keep, std::string());
}

}  // namespace recedit::detail

namespace {

// Appends empty lines until the file has `count` lines.
int16_t append_empty(Entry& e, int32_t count) {
    if (e.count >= count) return 0;
    // Worked out in 64 bits, so that a very large line number cannot overflow before the size
    // limit is tested.
    const int64_t add = int64_t{count} - e.count;
    if (add * 2 + e.length > int64_t{32000} * kBlockSize) return -226;
    std::string bytes;
    bytes.reserve(static_cast<size_t>(add * 2));
    for (int64_t i = 0; i < add; ++i) bytes += "\r\n";
    const int32_t at = e.length;  // the byte 26
    const int16_t rc = insert_bytes(e, at, bytes);
    if (rc < 0) return rc;
    // The last added line is the final CR LF pair. A file of one empty line has length 3; growing
    // it to three lines puts 4 bytes at position 3, and the last line starts at 3 + 4 - 2 = 5.
    e.last_pos = at + static_cast<int32_t>(bytes.size()) - 2;
    e.count = count;
    e.changed = 1;
    return 0;
}

// Inserts a line before line n (n above the count: appended as line n).
int16_t insert_line(Entry& e, int32_t n, const char* text, int32_t len) {
    e.cursor_line = 1;
    e.cursor_pos = 1;
    if (n < 1) n = 1;
    int16_t rc = append_empty(e, n - 1);
    if (rc < 0) return rc;
    std::string bytes(text, static_cast<size_t>(trimmed(text, len, kStoreMax)));
    bytes += "\r\n";
    const int32_t size = static_cast<int32_t>(bytes.size());
    int32_t pos = 0;
    const bool append = n > e.count;
    if (append) {
        // The position of the byte 26, which must stay the last byte; the new line goes in front
        // of it.
        pos = e.length;
    } else if (locate(e, n, pos, false) != 0) {
        return -1;
    }
    rc = insert_bytes(e, pos, bytes);
    if (rc < 0) return rc;
    // An appended line is itself the last one. Otherwise the old last line has moved back by the
    // size of the new line, its CR LF included.
    e.last_pos = append ? pos : e.last_pos + size;
    ++e.count;
    e.changed = 1;
    return 0;
}

// Cuts [from, to) out of the image.
int16_t cut(Entry& e, int32_t from, int32_t to) {
    // The bytes from `to` on move down over the range, and only then does the length shrink.
    // Count, last_pos and cursor are left to the caller.
    const int16_t rc = shift(e, from, -(to - from));
    if (rc < 0) return rc;
    e.length -= to - from;
    return 0;
}

// Keeps a copy of the line buffer for the length of a scope and puts it back at the end, also when
// the scope is left by an early return or an exception.
struct SavedBuffer {
    RecLineBuffer copy = g_buffer;
    ~SavedBuffer() { g_buffer = copy; }
};

// Overwrites an existing line. A line above the count is created instead, with empty lines in
// between. Trailing blanks are not stored.
int16_t write_line(Entry& e, int32_t n, const char* text, int32_t len) {
    if (n < 1) return -2;
    const int32_t new_len = trimmed(text, len, kStoreMax);
    if (n > e.count) {
        const int16_t rc = append_empty(e, n - 1);
        return rc < 0 ? rc : insert_line(e, n, text, new_len);
    }
    int32_t pos = 0;
    const int32_t old_len = length_of(e, n, pos);
    if (old_len < 0) return -1;
    return replace_line(e, n, pos, old_len, text, new_len);
}

// Reads line n from `column` into out (at most max), tabs become blanks in the store.
int16_t read_line(Entry& e, int32_t n, int32_t column, char* out, int32_t max, int32_t& got) {
    got = 0;
    int32_t pos = 0;
    const int16_t rc = locate(e, n, pos, follows(e));
    if (rc != 0) return rc;
    const int32_t cr = find_cr(e, pos, 1, false);
    // Without a CR the line runs up to the byte 26, which is not copied.
    const int32_t end = cr > 0 ? cr : e.length;
    // Column 1 is the line's first byte. A column behind the line's end copies nothing and still
    // returns 0.
    int32_t p = pos + std::max(column, 1) - 1;
    while (p < end && got < max) {
        int32_t avail = 0;
        uint8_t* s = span(e, p, avail);
        if (s == nullptr) return -1;
        avail = std::min({avail, end - p, max - got});
        bool tab = false;
        for (int32_t i = 0; i < avail; ++i) {
            if (s[i] == '\t') {
                // This writes to the store's block itself, not just to the copy, so even a read
                // can alter the image.
                s[i] = ' ';
                tab = true;
            }
            out[got + i] = static_cast<char>(s[i]);
        }
        if (tab) {
            // A span lies within one block, so the block of its first byte is the one altered. The
            // number is taken before p moves on, when p may already belong to the next block.
            const int16_t block = static_cast<int16_t>((p - 1) / kBlockSize + 1), changed = 7;
            BLKFLAG(e.handle, block, changed);
        }
        got += avail;
        p += avail;
    }
    return 0;
}

// A line's raw bytes (at most kLineMax), without touching the store.
std::string raw_line(Entry& e, int32_t n) {
    int32_t pos = 0;
    // A line that cannot be found or read comes back as an empty string, just like an empty line;
    // the search simply goes on past it.
    if (locate(e, n, pos, false) != 0) return {};
    const int32_t cr = find_cr(e, pos, 1, false);
    const int32_t len = std::min(cr > 0 ? cr - pos : 0, int32_t{kLineMax});
    std::string s(static_cast<size_t>(std::max(len, 0)), ' ');
    if (len > 0 && !read_bytes(e, pos, len, s.data())) return {};
    return s;
}

// Bit 2 of the flags selects the whole file. A range wholly outside the file ends up with first
// above last, so the callers' loops do not run.
void clip_range(const Entry& e, int16_t flags, int32_t& first, int32_t& last) {
    if (flags & 2) {
        first = 1;
        last = e.count;
    }
    first = std::max(first, 1);
    last = std::min(last, e.count);
}

}  // namespace

// Turns a line number into its position and the matching block and offset. These are worked out
// even when the line is not found, from the position that locate left, so the status has to be
// checked first.
void CDEGET(const int16_t& handle, const int32_t& line, int16_t& block, int16_t& offset, int32_t& position,
            int16_t& status) {
    Entry* e = lookup(handle, status);
    if (e == nullptr) return;
    status = locate(*e, line, position, follows(*e));
    CDMIND(position, block, offset);
}

void CDEIND(const int16_t& mode, int32_t& line, const int16_t& handle, int16_t& status) {
    Entry* e = lookup(handle, status);
    if (e == nullptr) return;
    int16_t m = mode;
    if (m == -1) {
        e->cursor_line = 1;
        e->cursor_pos = 1;
        m = 1;
    }
    if (m == 0) line = e->cursor_line;
    if (m == 2) line = e->count;
    if (m == 1) {
        int32_t pos = 0;
        status = locate(*e, line, pos, true);
    }
}

int16_t CDELEN(const int16_t& handle, const int32_t& line) {
    int16_t status = 0;
    Entry* e = lookup(handle, status);
    if (e == nullptr) return -1;
    const int32_t n = line > 0 ? line : -line;
    int32_t pos = 0;
    if (locate(*e, n, pos, false) != 0) return -1;
    const int32_t cr = find_cr(*e, pos, 1, false);
    if (cr <= 0) return -1;
    const int32_t len = cr - pos + (line > 0 ? 0 : 2);
    return static_cast<int16_t>(std::min<int32_t>(len, INT16_MAX));
}

// Copies the line from `column` on and fills the rest with blanks up to `maximum`, itself limited
// to the area's size. `length` counts only the copied bytes; when the line is not found it is 0
// and the area is all blanks.
void CDELES(const int16_t& handle, const int32_t& line, const int16_t& column, char* text, int32_t text_len,
            const int16_t& maximum, int16_t& length, int16_t& status) {
    status = -99;
    length = 0;
    Entry* e = lookup(handle, status);
    if (e == nullptr) return;
    const int32_t max = std::clamp<int32_t>(maximum, 0, text_len);
    int32_t got = 0;
    status = read_line(*e, line, column, text, max, got);
    if (got < max) std::memset(text + got, ' ', static_cast<size_t>(max - got));
    length = static_cast<int16_t>(got);
}

void CDERED(const int16_t& handle, const int32_t& line, int16_t& status) {
    Entry* e = lookup(handle, status);
    if (e == nullptr) return;
    // Tested before the buffer is touched, so a wrong line number leaves its contents and its
    // unsaved changes alone.
    if (line < 1 || line > e->count) {
        status = -1;
        return;
    }
    int32_t got = 0;
    status = read_line(*e, line, 1, g_buffer.text, kLineMax, got);
    // The rest is blanked because CDEUPD finds the text's end by trimming the whole buffer;
    // leftovers of an earlier line would be written into this one.
    if (got < kLineMax) std::memset(g_buffer.text + got, ' ', static_cast<size_t>(kLineMax - got));
    g_buffer.length = static_cast<int16_t>(got);
    g_buffer.handle = handle;
    g_buffer.line = line;
    g_buffer.changed = 0;
}

// Mode 1 copies the line buffer out, mode 2 copies it in, and other modes do nothing. The area
// must be as large as RecLineBuffer.
void COEDZINFO(const int16_t& mode, void* area) {
    if (area == nullptr) return;
    if (mode == 1) std::memcpy(area, &g_buffer, sizeof g_buffer);
    if (mode == 2) std::memcpy(&g_buffer, area, sizeof g_buffer);
}

// Goes through CDERED and so replaces the shared line buffer, including changes not yet written
// back by CDEUPD.
int16_t PRENTZ(const int16_t& handle, const int16_t& line) {
    int16_t status = 0;
    const int32_t n = line;
    CDERED(handle, n, status);
    if (status != 0) return status;
    const int16_t len = g_buffer.length;
    ZEILAD(g_buffer.text, kLineMax, len);
    return 0;
}

void CDEUPD(int16_t& status) {
    status = 0;
    if (!g_buffer.changed) return;
    Entry* e = lookup(g_buffer.handle, status);
    if (e == nullptr) return;
    e->changed = 1;
    int32_t pos = 0;
    const int32_t old_len = length_of(*e, g_buffer.line, pos);
    if (old_len < 0) {
        status = -1;
        return;
    }
    if (old_len > kLineMax) {
        // The buffer held only the start of a longer line: that start is
        // replaced and the rest of the line stays.
        status = edit_line(*e, g_buffer.line, 0, kLineMax, std::string(g_buffer.text, kLineMax));
    } else {
        // Only the sign of the buffer's length counts. The new length comes from trimming the full
        // text, so text put behind the old end is kept: "abc" followed by blanks gives 3. A
        // negative length stores an empty line.
        const int32_t new_len = trimmed(g_buffer.text, g_buffer.length < 0 ? 0 : kLineMax, kLineMax);
        status = replace_line(*e, g_buffer.line, pos, old_len, g_buffer.text, new_len);
    }
    // The mark stays set after a failure, so that a later call can try the write again.
    if (status == 0) g_buffer.changed = 0;
}

void CDEWRT(const int16_t& handle, const int32_t& line, const char* text, int32_t text_len, const int16_t& length,
            int16_t& status) {
    try {
        Entry* e = lookup(handle, status);
        if (e == nullptr) return;
        // Writing a line this way leaves the line buffer as the caller had it.
        SavedBuffer saved;
        status = write_line(*e, line, text, std::min<int32_t>(std::max<int16_t>(length, 0), text_len));
    } catch (const std::bad_alloc&) {
        status = recedit::detail::kErrNoMemory;
    }
}

// Inserts the text before `line`, or appends it when the line is above the count. A negative
// length gives an empty line, and running out of memory becomes a status instead of an exception.
void CDENEU(const int16_t& handle, const int32_t& line, const char* text, int32_t text_len, const int16_t& length,
            int16_t& status) {
    try {
        Entry* e = lookup(handle, status);
        if (e == nullptr) return;
        status = insert_line(*e, line, text, std::min<int32_t>(std::max<int16_t>(length, 0), text_len));
    } catch (const std::bad_alloc&) {
        status = recedit::detail::kErrNoMemory;
    }
}

void CDEDEL(const int16_t& handle, const int32_t& line, int16_t& status) {
    Entry* e = lookup(handle, status);
    if (e == nullptr) return;
    // delete_lines clips its range and returns 0 when nothing is left of it, so a wrong line
    // number has to be reported here.
    if (line < 1 || line > e->count) {
        status = -1;
        return;
    }
    status = recedit::delete_lines(handle, line, line);
}

int16_t CDEPTX(const int16_t& handle, const int32_t& line, const int16_t& text_number) {
    int16_t status = 0;
    Entry* e = lookup(handle, status);
    if (e == nullptr) return status;
    char buf[kLineMax];
    const int16_t size = kLineMax;
    int16_t inserted = 0;
    for (int16_t n = text_number;; n = 0) {
        int16_t len = -1;
        PTEXTZ(n, buf, sizeof buf, size, len);
        if (len <= 0) break;
        if (insert_line(*e, line + inserted, buf, len) != 0) break;
        ++inserted;
    }
    return inserted;
}

// Splits a line before the given column by putting in a CR LF: "abcdef" at column 3 becomes "ab"
// and "cdef". Column 1 leaves an empty line in front, and a column behind the end adds an empty
// line after.
void CDEIUM(const int16_t& handle, const int32_t& line, const int16_t& column, int16_t& status) {
    Entry* e = lookup(handle, status);
    if (e == nullptr) return;
    int32_t pos = 0;
    const int32_t len = length_of(*e, line, pos);
    if (len < 0) {
        trace([&] { return text(kTxtBreakWrongLine) + " " + std::to_string(line) + " " + std::to_string(len); });
        status = -1;
        return;
    }
    const int32_t col = std::max<int32_t>(column, 1);
    const int32_t at = pos + std::min(col - 1, len);
    if (at > pos && at < pos + len)
        trace([&] {
            return text(kTxtBreakTrace) + " " + std::to_string(handle) + " " + std::to_string(at) + " " +
                   std::to_string(at - pos) + " " + std::to_string(len);
        });
    status = insert_bytes(*e, at, "\r\n");
    if (status < 0) return;
    // A cursor on a later line follows its line, which now has a number one higher and starts 2
    // bytes further on. A cursor on the split line stays with the first part.
    if (e->cursor_line > line) {
        ++e->cursor_line;
        e->cursor_pos += 2;
    }
    // When the last line is split, its second part becomes the last line and starts right behind
    // the new CR LF.
    if (line == e->count)
        e->last_pos = at + 2;
    else
        e->last_pos += 2;
    ++e->count;
    e->changed = 1;
}

// Joins a line with the next one by cutting out the CR LF between them. The last line has nothing
// to join with and gives status 1. For "ab" and "cd", the cut of [3, 5) takes the length from 9 to
// 7 and the last line starts at 1.
void CDEDUM(const int16_t& handle, const int32_t& line, int16_t& status) {
    Entry* e = lookup(handle, status);
    if (e == nullptr) return;
    if (line < 1 || line >= e->count || e->length <= 3) {
        status = 1;
        return;
    }
    int32_t pos = 0;
    const int32_t len = length_of(*e, line, pos);
    if (len < 0) {
        status = -1;
        return;
    }
    const bool joins_last = line + 1 == e->count;
    status = cut(*e, pos + len, pos + len + 2);
    if (status < 0) return;
    if (joins_last)
        e->last_pos = pos;
    else
        e->last_pos -= 2;
    // The joined line takes over the cursor from any later line, which avoids working out a
    // position that has moved.
    if (e->cursor_line > line) {
        e->cursor_line = line;
        e->cursor_pos = pos;
    }
    --e->count;
    e->changed = 1;
}

// The flag and the status are dropped; the caller gets only the returned value.
int16_t CDEMOD(const int16_t& mode, const int16_t& handle) {
    int8_t flag = 0;
    int16_t status = 0;
    return CDTWMO_WC(mode, handle, flag, status);
}

void CDEISPA(const int16_t& flags, const int16_t& handle, const char* text, int32_t text_len, const int16_t& length,
             const int16_t& column, const int32_t& first, const int32_t& last, int16_t& status) {
    try {
        Entry* e = lookup(handle, status);
        if (e == nullptr) return;
        int32_t from = first, to = last;
        clip_range(*e, flags, from, to);
        const std::string ins(text, static_cast<size_t>(own_length(text, text_len, length)));
        const int32_t col = std::max<int16_t>(column, 1) - 1;
        for (int32_t n = from; n <= to; ++n) {
            int32_t pos = 0;
            const int32_t len = length_of(*e, n, pos);
            if (len < 0) {
                status = -1;
                return;
            }
            // Blanks up to the column, then the text; what would pass the
            // longest line of the store is left out, never the line's own bytes.
            const int32_t at = (flags & 1) ? len : std::min(col, len);
            // With column 10 (col 9) and a line of 4 bytes, 5 blanks and then the text go in at
            // offset 4.
            std::string add = (flags & 1) || len >= col ? ins : std::string(static_cast<size_t>(col - len), ' ') + ins;
            add.resize(static_cast<size_t>(
                std::clamp<int64_t>(int64_t{kStoreMax} - len, 0, static_cast<int64_t>(add.size()))));
            status = edit_line(*e, n, at, 0, add);
            // The text may end in blanks or be all blanks, and lines are kept without trailing
            // ones. Tabs at the end stay.
            if (status == 0) status = trim_line(*e, n, false);
            if (status < 0) return;
        }
    } catch (const std::bad_alloc&) {
        status = recedit::detail::kErrNoMemory;
    }
}

void CDEDSPA(const int16_t& flags, const int16_t& handle, const int16_t& count, const int16_t& column,
             const int32_t& first, const int32_t& last, int16_t& status) {
    try {
        Entry* e = lookup(handle, status);
        if (e == nullptr) return;
        int32_t from = first, to = last;
        clip_range(*e, flags, from, to);
        const int32_t n = std::max<int16_t>(count, 0);
        const int32_t col = std::max<int16_t>(column, 1) - 1;
        for (int32_t line = from; line <= to; ++line) {
            int32_t pos = 0;
            const int32_t len = length_of(*e, line, pos);
            if (len < 0) {
                status = -1;
                return;
            }
            // A line that ends before the column is not edited, so the status must be set here;
            // its trailing blanks and tabs still go.
            status = 0;
            // Bit 1 takes the bytes from the line's end. With a count of 5 and a line of 3 bytes
            // the offset is 0, and edit_line cuts the removal down to 3.
            if (flags & 1)
                status = edit_line(*e, line, len - std::min(n, len), n, std::string());
            else if (col < len)
                status = edit_line(*e, line, col, n, std::string());
            if (status == 0) status = trim_line(*e, line, true);
            if (status < 0) return;
        }
    } catch (const std::bad_alloc&) {
        status = recedit::detail::kErrNoMemory;
    }
}

// Positive modes search forwards and negative ones backwards; 1 and -1 compare exactly, the others
// ignore case. Status is 0 for a hit, -1 for a start line above the count and -100 when nothing is
// found. Without a hit, the found line and column keep the start values.
void CDESUCH(const int16_t& mode, const int16_t& handle, const char* text, int32_t text_len, const int16_t& length,
             const int32_t& start_line, const int16_t& start_column, int32_t& found_line, int16_t& found_column,
             int16_t& status) {
    try {
        found_line = start_line;
        found_column = start_column;
        Entry* e = lookup(handle, status);
        if (e == nullptr) return;
        if (start_line > e->count) {
            status = -1;
            return;
        }
        status = -100;
        const int32_t len = own_length(text, text_len, length);
        if (len < 1 || mode == 0) return;
        // In an exact search both copies stay equal to the text, so match_at needs no separate
        // case.
        std::string upper(text, static_cast<size_t>(len)), lower = upper;
        const bool exact = mode == 1 || mode == -1;
        if (!exact) {
            const int16_t n = static_cast<int16_t>(len);
            GROSS(upper.data(), len, n);
            KLEIN(lower.data(), len, n);
        }
        // Does no range check of its own: callers must make sure that len bytes follow `at` in the
        // string.
        auto match_at = [&](const std::string& s, size_t at) {
            for (size_t i = 0; i < static_cast<size_t>(len); ++i) {
                const char c = s[at + i];
                if (c != upper[i] && c != lower[i]) return false;
            }
            return true;
        };
        const size_t n = static_cast<size_t>(len);
        int32_t line = std::max<int32_t>(start_line, 1);
        if (mode > 0) {
            size_t from = static_cast<size_t>(std::max<int16_t>(start_column, 1) - 1);
            // The start column holds for the first line only; later lines are searched from their
            // beginning.
            for (; line <= e->count; ++line, from = 0) {
                const std::string s = raw_line(*e, line);
                for (size_t at = from; at + n <= s.size(); ++at) {
                    if (match_at(s, at)) {
                        found_line = line;
                        found_column = static_cast<int16_t>(at + 1);
                        status = 0;
                        return;
                    }
                }
            }
            return;
        }
        // Backwards: the match ends at or before the start column; a start
        // column below 1 begins at the end of the previous line.
        int64_t limit = start_column;
        if (limit < 1) {
            --line;
            limit = INT32_MAX;
        }
        for (; line >= 1; --line, limit = INT32_MAX) {
            const std::string s = raw_line(*e, line);
            const int64_t end = std::min<int64_t>(limit, static_cast<int64_t>(s.size()));
            // With start column 8 and a text of 3 bytes, the first try is at = 5, which covers
            // columns 6 to 8. A line shorter than the text starts below 0 and is skipped.
            for (int64_t at = end - static_cast<int64_t>(n); at >= 0; --at) {
                if (match_at(s, static_cast<size_t>(at))) {
                    found_line = line;
                    found_column = static_cast<int16_t>(at + 1);
                    status = 0;
                    return;
                }
            }
        }
    } catch (const std::bad_alloc&) {
        status = recedit::detail::kErrNoMemory;
    }
}

namespace recedit::detail {

RecLineBuffer& line_buffer() { return g_buffer; }

// Brings `count` bytes, which should be whole lines, back from another set in front of pos. A gap
// is opened first and then filled; the length and the line count change only once all bytes have
// arrived, so a failed copy has just the gap to undo.
int16_t restore_lines(Entry& e, int32_t pos, int32_t count, int16_t source_set, int32_t source_pos) {
    const bool at_end = pos >= e.length;
    if (at_end) pos = e.length;
    int16_t rc = shift(e, pos, count);
    if (rc < 0) return rc;
    if (CDBKOP(source_set, source_pos, e.handle, pos, count) != count) {
        shift(e, pos, -count);  // the gap goes again
        return -1;
    }
    e.length += count;
    e.count += count_cr(e, pos, pos + count);
    if (at_end) {
        // The last line's own CR lies at length - 2. Starting one byte before it finds the CR that
        // ends the line before; without one, the last line is also the first.
        const int32_t cr = find_cr(e, e.length - 3, 1, true);
        e.last_pos = cr > 0 ? cr + 2 : 1;
    } else {
        e.last_pos += count;
    }
    e.cursor_line = 1;
    e.cursor_pos = 1;
    e.changed = 1;
    return 0;
}

}  // namespace recedit::detail

namespace recedit {

int16_t delete_lines(int16_t handle, int32_t first, int32_t last) {
    int16_t status = 0;
    Entry* e = lookup(handle, status);
    if (e == nullptr) return status;
    first = std::max(first, 1);
    last = std::min(last, e->count);
    if (last < first) return 0;
    e->changed = 1;
    e->cursor_line = 1;
    e->cursor_pos = 1;
    // A file keeps at least one line. The cut leaves only the byte 26, and one empty line is put
    // in front of it.
    if (first == 1 && last == e->count) {
        const int16_t rc = cut(*e, 1, e->length);
        if (rc < 0) return rc;
        const char blank[2] = {'\r', '\n'};
        const int16_t rc2 = insert_bytes(*e, 1, std::string(blank, 2));
        if (rc2 < 0) return rc2;
        e->count = 1;
        e->last_pos = 1;
        return 0;
    }
    int32_t from = 0, to = 0;
    if (last < e->count) {
        if (locate(*e, first, from, false) != 0 || locate(*e, last + 1, to, false) != 0) return -1;
        const int16_t rc = cut(*e, from, to);
        if (rc < 0) return rc;
        e->last_pos -= to - from;
    } else {
        // The final line end and byte 26 stay: cut from the end of the line
        // before the range to the end of the last line.
        int32_t prev = 0;
        if (locate(*e, first - 1, prev, false) != 0) return -1;
        from = find_cr(*e, prev, 1, false);
        to = e->length - 2;
        if (from <= 0) return -1;
        const int16_t rc = cut(*e, from, to);
        if (rc < 0) return rc;
        e->last_pos = prev;
    }
    e->count -= last - first + 1;
    return 0;
}

int16_t trim_lines(int16_t handle, int32_t first, int32_t last) {
    int16_t status = 0;
    Entry* e = lookup(handle, status);
    if (e == nullptr) return status;
    first = std::max(first, 1);
    last = std::min(last, e->count);
    // From the last line up: what a trim removes lies behind the lines still to come, so their
    // starts do not move. After an error the lines already done stay trimmed.
    for (int32_t n = last; n >= first; --n) {
        const int16_t rc = trim_line(*e, n, true);
        if (rc < 0) return rc;
    }
    return 0;
}

// Looks up only the first line and then goes from CR to CR, instead of locating each line anew.
// Trailing blanks count, line ends do not. An empty range or a first line above the count gives
// -1; a missing line end stops the walk with the longest length so far.
int32_t longest_line(int16_t handle, int32_t first, int32_t last) {
    int16_t status = 0;
    Entry* e = lookup(handle, status);
    if (e == nullptr) return status;
    if (last < first) return -1;
    first = std::max(first, 1);
    last = std::min(last, e->count);
    int32_t pos = 0;
    if (locate(*e, first, pos, false) != 0) return -1;
    int32_t longest = 0;
    for (int32_t n = first; n <= last; ++n) {
        const int32_t cr = find_cr(*e, pos, 1, false);
        if (cr <= 0) break;
        longest = std::max(longest, cr - pos);
        pos = cr + 2;
    }
    return longest;
}

}  // namespace recedit
