// File access over the platform's handles. Names are resolved (project
// notation, upper case) before the disk is touched; every failure is the
// negated system error code. C_OPEN clears the read-only bit of a file it
// is refused, with the user's notice, and opens it again.
#include "filesys/fileio.h"

#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <map>
#include <string>
#include <vector>

#include "block/heap.h"
#include "fs_internal.h"
#include "platform/cp850.h"
#include "platform/files.h"
#include "platform/time.h"

using namespace filesys;

namespace {

// Opens, reads, writes, seeks, dates and finds files for callers that pass fixed-length name
// fields and 16-bit or 32-bit values. Routines that take a name first go through name_arg to get a
// path for the platform calls; those that take a handle pass it straight on. The plain reads and
// writes meet in read_n and write_n, and the positioned ones seek first. A directory walk runs
// ENTRY_AUF, then ENTRY_SUCH until it answers non-zero, then ENTRY_ZU, with its state kept between
// calls in the map behind searches().
constexpr int16_t kMsgReadOnly = 375;
// The value by which a caller of C_ATTRIB asks for plain attributes; 0 cannot serve for that,
// since there it means "only query".
constexpr uint32_t kSetNormal = 0x1000;
// Masks the attribute words given to XOPEN and C_CREAT, so other bits never reach the platform:
// 0x31 becomes 0x21.
constexpr uint32_t kAttrSettable = 0x27;  // read-only, hidden, system, archive
// Already negated, so it can be returned as it is; the platform's constant of the same name is the
// positive code.
constexpr int32_t kErrInvalidParameter = -plat::kErrInvalidParameter;
static_assert(kRefused == -plat::kErrNotEnoughMemory, "refused memory is the system's own code");

// Splits a mode word into access (low three bits) and sharing (bits 0x70). Mode 0x42 gives
// read/write access, shared for reading and writing; mode 0x20 gives read access, shared for
// reading.
plat::OpenSpec spec_of(int16_t mode) {
    plat::OpenSpec spec;
    switch (mode & 7) {
        case 0: spec.access = plat::Access::kRead; break;
        case 1: spec.access = plat::Access::kWrite; break;
        case 2: spec.access = plat::Access::kReadWrite; break;
        // Access values 3 to 7 are not refused here: the open is still tried, with no access asked
        // for.
        default: spec.access = plat::Access::kNone; break;
    }
    switch (mode & 0x70) {
        case 0x20: spec.share = plat::Share::kRead; break;
        case 0x30: spec.share = plat::Share::kWrite; break;
        case 0x40: spec.share = plat::Share::kReadWrite; break;
        // Both 0x00 and 0x10 end here, as do 0x50 to 0x70: the file is not shared.
        default: spec.share = plat::Share::kNone; break;
    }
    return spec;
}

// Upper-cases the caller's name (where the routine does) and resolves it.
int32_t name_arg(char* name, int32_t name_len, bool upcase, std::string& path) {
    // This changes the caller's own field, not a copy, so the caller sees the name in upper case
    // afterwards.
    if (upcase) upcase_arg(name, name_len);
    return resolve_file_name(arg_text(name, name_len), path);
}

// Callers hold memory as 32-bit addresses; this turns one into a pointer without checking what
// lies behind it.
char* mem(uint32_t address) { return velk::from_addr<char>(address); }

// Answers the number of bytes read or a negative error. The sign is tested before the cast to
// unsigned, where -1 would become a request for 4294967295 bytes.
int32_t read_n(int16_t handle, void* buf, int32_t count) {
    if (count < 0) return kErrInvalidParameter;
    // The platform is not called for an empty read, so this answers 0 whatever the handle is.
    if (count == 0) return 0;
    return static_cast<int32_t>(plat::file_read(handle, buf, static_cast<uint32_t>(count)));
}

// Answers the number of bytes written or a negative error; fewer bytes than asked for is not
// turned into an error here.
int32_t write_n(int16_t handle, const void* buf, int32_t count, bool zero_truncates) {
    if (count < 0) return kErrInvalidParameter;
    // With zero_truncates set, an empty write cuts the file at its current position; without it,
    // nothing happens and the handle is not looked at.
    if (count == 0) return zero_truncates ? plat::file_truncate(handle) : 0;
    return static_cast<int32_t>(plat::file_write(handle, buf, static_cast<uint32_t>(count)));
}

// Seeks from the start of the file and answers 0 instead of the new position, so callers need only
// test for a negative result.
int32_t seek_to(int16_t handle, int32_t position) {
    const int64_t r = plat::file_seek(handle, position, 0);
    return r < 0 ? static_cast<int32_t>(r) : 0;
}

// First match of a name that may hold "*" and "?".
bool first_match(const std::string& path, plat::FileInfo& info) {
    std::vector<plat::FileInfo> entries;
    // A listing that fails and one that is empty look the same to the caller: no match, and info
    // is left as it was.
    if (plat::dir_list(path, entries) != 0 || entries.empty()) return false;
    info = entries.front();
    return true;
}

void fat_of(int64_t utc, uint16_t& date, uint16_t& time) { plat::fat_from_time(utc, date, time); }

// --- directory walk ---------------------------------------------------------

struct Search {
    // Holds one walk: the listing is fetched whole on the first ENTRY_SUCH and then handed out
    // entry by entry, with next as the index of the entry to look at next.
    std::string pattern;
    bool started = false;
    std::vector<plat::FileInfo> entries;
    size_t next = 0;
};

// Search handles are addresses of small heap blocks (the caller's handle);
// the walk's state lives here, keyed by that address.
constexpr int32_t kHandleBlock = 16;

// The map owns the walk states. It is a function-local static, so it is made on first use and
// stays until the program ends.
std::map<uint32_t, std::unique_ptr<Search>>& searches() {
    static std::map<uint32_t, std::unique_ptr<Search>> live;
    return live;
}

// The pointer stays owned by the map and is good only until the walk is closed or reset. An
// unknown handle gives null.
Search* search_of(uint32_t handle) {
    const auto it = searches().find(handle);
    return it == searches().end() ? nullptr : it->second.get();
}

// "*.*" means every name, as it always did, with or without a dot.
std::string walk_pattern(std::string p) {
    // Cuts the last two characters, so "DIR\*.*" becomes "DIR\*". The character before must be a
    // backslash or the pattern nothing but "*.*"; "A*.*" is left as it is.
    if (p.ends_with("*.*") && (p.size() == 3 || p[p.size() - 4] == '\\')) p.resize(p.size() - 2);
    return p;
}

// Entries whose name does not fit the 12 characters of the record, or has
// characters without a code page 850 form, cannot be named by the caller
// and are passed over.
bool next_entry(Search& s, FilesysDirEntry& rec) {
    if (!s.started) {
        // A list that cannot be had leaves the walk where it was, to be
        // tried again; it never ends the walk as if it had no entries.
        std::vector<plat::FileInfo> entries;
        if (plat::dir_list(s.pattern, entries) != 0) entries.clear();
        s.entries = std::move(entries);
        // Set only after the listing has been stored: when memory is refused inside dir_list, the
        // exception passes this line by, and the next ENTRY_SUCH lists again.
        s.started = true;
    }
    while (s.next < s.entries.size()) {
        // The index moves on before the entry is checked, so a skipped entry is not looked at
        // again.
        const plat::FileInfo& e = s.entries[s.next++];
        if (e.name.size() > 12 || e.name.find_first_of("*?") != std::string::npos) continue;
        // Clears the whole field first, so a short name is followed by zeros and nothing of the
        // previous entry's name remains.
        std::memset(rec.name, 0, sizeof rec.name);
        for (size_t i = 0; i < e.name.size(); ++i)
            rec.name[i] = static_cast<char>(plat::cp850_upper(static_cast<uint8_t>(e.name[i])));
        rec.size = static_cast<uint32_t>(e.size);
        uint16_t d = 0, t = 0;
        fat_of(e.mtime_utc, d, t);
        rec.date = d;
        rec.time = t;
        rec.attributes = static_cast<uint16_t>(e.attributes);
        return true;
    }
    return false;
}

// 0 when memory is refused: the handle's block and the walk's state are
// had together or not at all.
uint32_t open_search(const std::string& pattern) try {
    // The state is made before the heap block, so a refusal here leaves nothing to give back.
    auto s = std::make_unique<Search>();
    s->pattern = walk_pattern(pattern);
    velk::addr32_t block = 0;
    if (HEAP_ALLO4(kHandleBlock, block) != 0 || block == 0) return 0;
    try {
        // From here the map owns the state, and the block's address is the handle that ENTRY_SUCH
        // and ENTRY_ZU look up.
        searches().emplace(block, std::move(s));
    } catch (const std::bad_alloc&) {
        // The block is not yet known to the map, so close_search could not free it; it has to go
        // back here.
        HEAP_FREE(block);
        return 0;
    }
    return block;
} catch (const std::bad_alloc&) {
    return 0;
}

void close_search(uint32_t handle) {
    // The block is freed only if the map knew the handle, so closing twice or passing a foreign
    // address does not reach HEAP_FREE.
    if (searches().erase(handle) != 0) HEAP_FREE(handle);
}

// Runs a whole walk for its first entry: 0 when one was found, 1 when none was, -1 when the walk
// could not be opened, kRefused when memory ran out while listing.
int16_t first_entry(char* pattern, int32_t pattern_len, FilesysDirEntry& rec) {
    int16_t ignored = 0;
    const uint32_t h = ENTRY_AUF(ignored, pattern, pattern_len);
    if (h == 0) return -1;
    const int16_t such = ENTRY_SUCH(h, rec);
    // ENTRY_SUCH answers -1 for "no more entries"; that becomes 1 here, because -1 already stands
    // for a walk that could not be opened.
    const int16_t r = such == 0 ? 0 : such == kRefused ? kRefused : 1;
    // ending a folder scan: nothing was written.
    (void)ENTRY_ZU(h);
    return r;
}

}  // namespace

namespace filesys {
// Drops the state of each open walk at once. A handle given out before is then unknown, so
// ENTRY_SUCH answers -1 for it; the heap blocks behind the handles are not freed here.
void reset_dirwalk() { searches().clear(); }
}  // namespace filesys

// --- opening and closing -----------------------------------------------------

int16_t C_OPEN(char* name, int32_t name_len, const int16_t& mode) try {
    std::string path;
    if (const int32_t r = name_arg(name, name_len, true, path); r < 0) return static_cast<int16_t>(r);
    const plat::OpenSpec spec = spec_of(mode);
    int32_t h = plat::file_open(path, spec);
    // Success and every failure but "access denied" are final. Only that one can come from the
    // read-only bit, which is looked at next.
    if (h != -plat::kErrAccessDenied) return static_cast<int16_t>(h);

    uint32_t attrs = 0;
    // If the attributes cannot be read, the file is not read-only, or the name is a directory,
    // clearing the bit would not help; the first refusal is answered and no notice is shown.
    if (plat::file_get_attributes(path, attrs) != 0 || (attrs & plat::kAttrReadOnly) == 0 ||
        (attrs & plat::kAttrDirectory) != 0)
        return static_cast<int16_t>(h);
    // A name that begins with "<" is shown as its resolved path, any other as the caller gave it,
    // by now in upper case.
    show_message(kMsgReadOnly, 1, arg_text(name, name_len)[0] == '<' ? path : arg_text(name, name_len));
    // Takes out only the read-only bit and keeps the others, so a hidden file stays hidden.
    if (const int32_t r = plat::file_set_attributes(path, (attrs & ~uint32_t{plat::kAttrReadOnly}) | plat::kAttrNormal);
        r != 0)
        return static_cast<int16_t>(r);
    // Tried once more only; a second refusal goes to the caller as it is.
    h = plat::file_open(path, spec);
    return static_cast<int16_t>(h);
} catch (const std::bad_alloc&) {
    return kRefused;
} catch (const filesys::NoCurrentDir& e) {
    return static_cast<int16_t>(e.status);
}

// Like C_OPEN but with attributes, write-through and the choice to create, and without the second
// attempt on a read-only file.
int16_t XOPEN(char* name, int32_t name_len, const int16_t& mode, const int16_t& flags, const int16_t& disposition) try {
    std::string path;
    if (const int32_t r = name_arg(name, name_len, true, path); r < 0) return static_cast<int16_t>(r);
    plat::OpenSpec spec = spec_of(mode);
    spec.attributes = static_cast<uint32_t>(flags) & kAttrSettable;
    spec.write_through = (mode & 0x4000) != 0;
    // With none of the bits 0x70 set, the file must exist and the low bits are not looked at.
    // Otherwise the low three bits choose: 0x10 creates a new file, 0x11 opens an existing one,
    // 0x12 creates in any case.
    if ((disposition & 0x70) == 0) {
        spec.disposition = plat::Disposition::kOpenExisting;
    } else {
        switch (disposition & 7) {
            case 0: spec.disposition = plat::Disposition::kCreateNew; break;
            case 1: spec.disposition = plat::Disposition::kOpenExisting; break;
            case 2: spec.disposition = plat::Disposition::kCreateAlways; break;
            default: return static_cast<int16_t>(kErrInvalidParameter);
        }
    }
    return static_cast<int16_t>(plat::file_open(path, spec));
} catch (const std::bad_alloc&) {
    return kRefused;
}

// The new file is opened for reading and writing and not shared, whatever the attributes say; a
// read-only attribute is passed along with the same open.
int16_t C_CREAT(char* name, int32_t name_len, const int16_t& attributes) try {
    std::string path;
    if (const int32_t r = name_arg(name, name_len, true, path); r < 0) return static_cast<int16_t>(r);
    plat::OpenSpec spec;
    spec.access = plat::Access::kReadWrite;
    spec.share = plat::Share::kNone;
    spec.disposition = plat::Disposition::kCreateAlways;
    spec.attributes = static_cast<uint32_t>(attributes) & kAttrSettable;
    return static_cast<int16_t>(plat::file_open(path, spec));
} catch (const std::bad_alloc&) {
    return kRefused;
}

// A refused close answers the positive 6, unlike every other routine here:
// callers test for non-zero.
int16_t C_CLOSE(const int16_t& handle) {
    return plat::file_close(handle) == 0 ? 0 : static_cast<int16_t>(plat::kErrInvalidHandle);
}

// --- reading and writing -----------------------------------------------------

int16_t C_READ(const int16_t& handle, const uint32_t& address, const int16_t& count) {
    // The count is 16 bits wide, so the number of bytes read fits the 16-bit answer.
    return static_cast<int16_t>(read_n(handle, mem(address), count));
}
int32_t C_READ4(const int16_t& handle, const uint32_t& address, const int32_t& count) {
    return read_n(handle, mem(address), count);
}
int16_t C_IREAD(const int16_t& handle, void* buffer, const int16_t& count) {
    return static_cast<int16_t>(read_n(handle, buffer, count));
}
int16_t C_WRITE(const int16_t& handle, const uint32_t& address, const int16_t& count) {
    // A count of 0 cuts the file at its current position; C_IWRITE with 0 does nothing.
    return static_cast<int16_t>(write_n(handle, mem(address), count, true));
}
int32_t C_WRITE4(const int16_t& handle, const uint32_t& address, const int32_t& count) {
    return write_n(handle, mem(address), count, true);
}
int16_t C_IWRITE(const int16_t& handle, const void* buffer, const int16_t& count) {
    return static_cast<int16_t>(write_n(handle, buffer, count, false));
}

int32_t C_LSEEK(const int16_t& handle, const int32_t& offset, const int16_t& origin) {
    if (origin < 0 || origin > 2) return kErrInvalidParameter;
    const int64_t r = plat::file_seek(handle, offset, origin);
    // The answer has 32 bits, so a position above 2147483647 cannot be given back and is reported
    // as an invalid parameter. Negative results are error codes and pass through.
    if (r > std::numeric_limits<int32_t>::max()) return kErrInvalidParameter;
    return static_cast<int32_t>(r);
}

// Reads at an absolute position. If the seek fails, its error is answered and nothing is read; the
// other positioned routines work the same way.
int16_t FILESYS_DLES(const int16_t& handle, const int32_t& position, const uint32_t& address, const int16_t& count) {
    if (const int32_t r = seek_to(handle, position); r < 0) return static_cast<int16_t>(r);
    return C_READ(handle, address, count);
}
int16_t FILESYS_DSHR(const int16_t& handle, const int32_t& position, const uint32_t& address, const int16_t& count) {
    if (const int32_t r = seek_to(handle, position); r < 0) return static_cast<int16_t>(r);
    // Because C_WRITE cuts on a zero count, position 100 with count 0 ends the file at byte 100.
    return C_WRITE(handle, address, count);
}
int32_t FILESYS_DLES4(const int16_t& handle, const int32_t& position, const uint32_t& address, const int32_t& count) {
    if (const int32_t r = seek_to(handle, position); r < 0) return r;
    return C_READ4(handle, address, count);
}
int32_t FILESYS_DSHR4(const int16_t& handle, const int32_t& position, const uint32_t& address, const int32_t& count) {
    if (const int32_t r = seek_to(handle, position); r < 0) return r;
    return C_WRITE4(handle, address, count);
}

// --- text lines ------------------------------------------------------------------

// Reads two bytes beyond the line so that a line of exactly `count`
// characters consumes its CR LF too; a longer line goes on from the cut.
int16_t C_LREAD(const int16_t& handle, char* buffer, const int16_t& count, int16_t& length) try {
    if (count <= 0) return static_cast<int16_t>(kErrInvalidParameter);
    // A seek by 0 from the current position only asks where the file stands; the final seek is
    // reckoned from there, since the read goes past the line.
    const int64_t start = plat::file_seek(handle, 0, 1);
    if (start < 0) return static_cast<int16_t>(start);
    std::vector<char> tmp(static_cast<size_t>(count) + 2);
    const int64_t n = plat::file_read(handle, tmp.data(), static_cast<uint32_t>(tmp.size()));
    if (n < 0) return static_cast<int16_t>(n);
    // End of file is the positive 1 with length 0, so it differs both from an empty line (0,
    // length 0) and from an error.
    if (n == 0) {
        length = 0;
        return 1;
    }
    const auto got = static_cast<size_t>(n);
    // The terminator is searched only within the caller's width; the two extra bytes are not line
    // text.
    const size_t limit = got < static_cast<size_t>(count) ? got : static_cast<size_t>(count);
    size_t line = limit;
    size_t skip = 0;
    size_t term = std::string::npos;
    for (size_t i = 0; i < limit; ++i)
        if (tmp[i] == '\r' || tmp[i] == '\n') {
            term = i;
            break;
        }
    // With count 80 and a line of exactly 80 characters, the CR stands at index 80. Without this
    // test the line would be returned whole, but the next call would find an empty one.
    if (term == std::string::npos && got > limit && (tmp[limit] == '\r' || tmp[limit] == '\n')) term = limit;
    if (term != std::string::npos) {
        line = term;
        // CR LF counts as one terminator of two bytes; a lone CR or a lone LF is one byte.
        skip = (tmp[term] == '\r' && term + 1 < got && tmp[term + 1] == '\n') ? 2 : 1;
    }
    std::memcpy(buffer, tmp.data(), line);
    // The rest of the field is filled with blanks, not ended by a zero; length tells where the
    // text stops.
    std::memset(buffer + line, ' ', static_cast<size_t>(count) - line);
    length = static_cast<int16_t>(line);
    // Puts the file just behind the terminator: a line "ABC" with CR LF starting at 100 leaves it
    // at 105. A line cut at count has skip 0, so the next call goes on with its remaining
    // characters.
    const int64_t r = plat::file_seek(handle, start + static_cast<int64_t>(line + skip), 0);
    return r < 0 ? static_cast<int16_t>(r) : 0;
} catch (const std::bad_alloc&) {
    return kRefused;
}

int16_t C_LWRITE(const int16_t& handle, const char* buffer, const int16_t& count) try {
    if (count < 0) return static_cast<int16_t>(kErrInvalidParameter);
    std::string line(buffer, static_cast<size_t>(count));
    line += "\r\n";
    // Kept so that a line written only in part can be found and removed below.
    const int64_t start = plat::file_seek(handle, 0, 1);
    if (start < 0) return static_cast<int16_t>(start);
    const int64_t r = plat::file_write(handle, line.data(), static_cast<uint32_t>(line.size()));
    if (r < 0) return static_cast<int16_t>(r);
    if (r == static_cast<int64_t>(line.size())) return 0;
    // A line cut short at the end of the file is taken off again: the file
    // ends with whole lines. (The disk is full: this is all that can fail.)
    if (r > 0 && plat::file_seek(handle, 0, 2) == start + r && plat::file_seek(handle, start, 0) == start)
        (void)plat::file_truncate(handle);
    return static_cast<int16_t>(-plat::kErrDiskFull);
} catch (const std::bad_alloc&) {
    return kRefused;
}

// Counts carriage returns plus one, so an empty file has 1 line and "A", CR LF, "B" has 2. The
// caller's buffer is the work area and is overwritten; count is only the size of each read.
int32_t ZEILZ(const int16_t& handle, char* buffer, const int32_t& count) {
    if (count <= 0) return kErrInvalidParameter;
    if (const int32_t r = seek_to(handle, 0); r < 0) return r;
    int32_t lines = 1;
    for (;;) {
        const int64_t n = plat::file_read(handle, buffer, static_cast<uint32_t>(count));
        if (n < 0) return static_cast<int32_t>(n);
        if (n == 0) break;
        for (int64_t i = 0; i < n; ++i)
            if (buffer[i] == '\r') ++lines;
    }
    // The count leaves the file at its start, not where the caller had it.
    if (const int32_t r = seek_to(handle, 0); r < 0) return r;
    return lines;
}

// --- files by name -------------------------------------------------------------

int16_t C_UNLINK(char* name, int32_t name_len) try {
    std::string path;
    // The name field is left as the caller wrote it, unlike in C_COPY and C_MOVENT.
    if (const int32_t r = name_arg(name, name_len, false, path); r < 0) return static_cast<int16_t>(r);
    return static_cast<int16_t>(plat::file_delete(path));
} catch (const std::bad_alloc&) {
    return kRefused;
}

int16_t C_COPY(char* source, int32_t source_len, char* target, int32_t target_len) try {
    std::string from, to;
    if (const int32_t r = name_arg(source, source_len, true, from); r < 0) return static_cast<int16_t>(r);
    if (const int32_t r = name_arg(target, target_len, true, to); r < 0) return static_cast<int16_t>(r);
    return static_cast<int16_t>(plat::file_copy(from, to, true));
} catch (const std::bad_alloc&) {
    return kRefused;
}

int16_t C_MOVENT(char* source, int32_t source_len, char* target, int32_t target_len) try {
    std::string from, to;
    if (const int32_t r = name_arg(source, source_len, true, from); r < 0) return static_cast<int16_t>(r);
    if (const int32_t r = name_arg(target, target_len, true, to); r < 0) return static_cast<int16_t>(r);
    return static_cast<int16_t>(plat::file_rename(from, to, false));
} catch (const std::bad_alloc&) {
    return kRefused;
}

int16_t C_ATTRIB(char* name, int32_t name_len, int16_t& attributes) try {
    std::string path;
    if (const int32_t r = name_arg(name, name_len, true, path); r < 0) return static_cast<int16_t>(r);
    // The parameter works both ways: 0 only queries, anything else is set first. The answer is in
    // both cases the state read back from the disk.
    if (attributes != 0) {
        if (static_cast<uint16_t>(attributes) == kSetNormal) attributes = plat::kAttrNormal;
        if (const int32_t r = plat::file_set_attributes(path, static_cast<uint16_t>(attributes)); r != 0)
            return static_cast<int16_t>(r);
    }
    uint32_t now = 0;
    if (const int32_t r = plat::file_get_attributes(path, now); r != 0) return static_cast<int16_t>(r);
    now &= 0xFFFF;
    // Plain attributes are answered as 0, so a caller can test for "nothing special"; negative
    // answers are errors.
    return static_cast<int16_t>(now == plat::kAttrNormal ? 0 : now);
} catch (const std::bad_alloc&) {
    return kRefused;
}

// Answers 1 or 0, and a name that cannot be resolved counts as not found. Wildcards are allowed;
// refused memory is negative, so test for 1 and not for non-zero.
int16_t FILEXI(char* name, int32_t name_len) try {
    std::string path;
    plat::FileInfo info;
    return name_arg(name, name_len, false, path) == 0 && first_match(path, info) ? 1 : 0;
} catch (const std::bad_alloc&) {
    return kRefused;
}

int32_t GETFS(char* name, int32_t name_len) try {
    std::string path;
    plat::FileInfo info;
    if (name_arg(name, name_len, false, path) != 0 || !first_match(path, info)) return -1;
    constexpr auto kMax = static_cast<uint64_t>(std::numeric_limits<int32_t>::max());
    // Larger sizes are held at the limit so they do not turn negative: 3000000000 bytes are
    // answered as 2147483647.
    return static_cast<int32_t>(info.size > kMax ? kMax : info.size);
} catch (const std::bad_alloc&) {
    return kRefused;
}

int32_t GETFDT(int16_t& ignored, char* name, int32_t name_len) try {
    ignored = 0;
    std::string path;
    plat::FileInfo info;
    if (name_arg(name, name_len, false, path) != 0 || !first_match(path, info)) return -1;
    uint16_t d = 0, t = 0;
    fat_of(info.mtime_utc, d, t);
    // Date in the upper half, time in the lower: 15 March 2024, 12:30 is 0x586F and 0x63C0,
    // together 0x586F63C0.
    return static_cast<int32_t>((static_cast<uint32_t>(d) << 16) | t);
} catch (const std::bad_alloc&) {
    return kRefused;
}

// Bit 1 of mode chooses between reading the file's time (clear) and setting it (set). Bit 2 set
// means the date counts its years from 1980; clear means from 1900.
int16_t FILEDT(const int16_t& mode, const int16_t& handle, int16_t& date, int16_t& time) {
    constexpr uint16_t kYear1900 = 0xA000;  // 80 years in the year field
    if ((mode & 1) == 0) {
        int64_t utc = 0;
        if (const int32_t r = plat::file_get_mtime(handle, utc); r != 0) return static_cast<int16_t>(r);
        uint16_t d = 0, t = 0;
        fat_of(utc, d, t);
        // For 2024 the year field goes from 44 to 124, so 0x586F becomes 0xF86F.
        if ((mode & 2) == 0) d = static_cast<uint16_t>(d + kYear1900);
        date = static_cast<int16_t>(d);
        time = static_cast<int16_t>(t);
        return 0;
    }
    auto d = static_cast<uint16_t>(date);
    // Turns 0xF86F back into 0x586F. A date without the top bit is taken as counted from 1980
    // already.
    if ((mode & 2) == 0 && (d & 0x8000) != 0) d = static_cast<uint16_t>(d - kYear1900);
    return static_cast<int16_t>(plat::file_set_mtime(handle, plat::time_from_fat(d, static_cast<uint16_t>(time))));
}

namespace {
// Last-write time of a file opened for reading; false when it cannot be opened.
bool file_mtime(const std::string& path, int64_t& utc) {
    plat::OpenSpec spec;
    spec.access = plat::Access::kRead;
    // Shares the file for reading and writing, so that asking for its time gets along with others
    // who have it open.
    spec.share = plat::Share::kReadWrite;
    const int32_t h = plat::file_open(path, spec);
    if (h < 0) return false;
    const bool ok = plat::file_get_mtime(h, utc) == 0;
    (void)plat::file_close(h);  // opened for reading its time: nothing to lose
    return ok;
}
}  // namespace

// Host file systems keep universal times: both modes convert with the
// time-zone rules of the date.
int16_t GETFT(const int16_t&, char* name, int32_t name_len, int16_t& date, int16_t& time) try {
    std::string path;
    int64_t utc = 0;
    // Success is 1 here and in GETFTEX, not 0; date and time are written only then.
    if (name_arg(name, name_len, false, path) != 0 || !file_mtime(path, utc)) return -1;
    uint16_t d = 0, t = 0;
    fat_of(utc, d, t);
    date = static_cast<int16_t>(d);
    time = static_cast<int16_t>(t);
    return 1;
} catch (const std::bad_alloc&) {
    return kRefused;
}

// Every mode uses the file's own volume: the host has no drive letters.
int16_t GETFTEX(const int16_t&, char* name, int32_t name_len, FilesysSystemTime& st) try {
    std::string path;
    int64_t utc = 0;
    if (name_arg(name, name_len, true, path) != 0 || !file_mtime(path, utc)) return -1;
    const plat::LocalTime lt = plat::local_from_utc(utc);
    st.year = static_cast<uint16_t>(lt.year);
    st.month = static_cast<uint16_t>(lt.month);
    st.weekday = static_cast<uint16_t>(lt.weekday);
    st.day = static_cast<uint16_t>(lt.day);
    st.hour = static_cast<uint16_t>(lt.hour);
    st.minute = static_cast<uint16_t>(lt.minute);
    st.second = static_cast<uint16_t>(lt.second);
    // Always zero: the local time is carried over to whole seconds only.
    st.millisecond = 0;
    return 1;
} catch (const std::bad_alloc&) {
    return kRefused;
}

// --- directory walk ----------------------------------------------------------

uint32_t ENTRY_AUF(int16_t&, char* pattern, int32_t pattern_len) try {
    std::string path;
    // A name that cannot be resolved still gets a handle, whose walk then ends at once; 0 is left
    // to mean refused memory.
    if (name_arg(pattern, pattern_len, true, path) != 0) path.assign(1, '\x01');  // finds nothing
    return open_search(path);
} catch (const std::bad_alloc&) {
    return 0;
}

int16_t ENTRY_SUCH(const uint32_t& handle, FilesysDirEntry& record) try {
    Search* s = search_of(handle);
    // An unknown handle and the end of the walk are both -1, so a caller's loop stops in either
    // case.
    if (s == nullptr) return -1;
    return next_entry(*s, record) ? 0 : -1;
} catch (const std::bad_alloc&) {
    return kRefused;
}

int16_t ENTRY_ZU(const uint32_t& handle) {
    // Checked first because close_search says nothing about a handle it does not know.
    if (search_of(handle) == nullptr) return static_cast<int16_t>(-plat::kErrInvalidHandle);
    close_search(handle);
    return 0;
}

int16_t ENTRY_DA(char* pattern, int32_t pattern_len, int16_t& attributes) try {
    FilesysDirEntry rec{};
    const int16_t r = first_entry(pattern, pattern_len, rec);
    // The caller's attributes change only when an entry was found.
    if (r == 0) attributes = static_cast<int16_t>(rec.attributes);
    return r;
} catch (const std::bad_alloc&) {
    return kRefused;
}

int16_t ENTRY_FILEI(char* pattern, int32_t pattern_len, FilesysDirEntry& record) try {
    return first_entry(pattern, pattern_len, record);
} catch (const std::bad_alloc&) {
    return kRefused;
}
