// Numbered units and internal files of the formatted I/O, and the public
// routines. A unit is a sequential file of records (lines ending in CR LF;
// LF alone is read too) reached through the platform file layer, buffered
// here both ways so a record costs no system call. Unit 99 without a file
// writes to standard error. One lock serialises all formatted I/O: a format
// cache and the unit table are shared by the whole process.
#include <array>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "fmt_engine.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "runtime/fmtio.h"
#include "runtime/sharedread.h"
#include "velk/abi.h"

namespace rt {
namespace {

using detail::RecordReader;
using detail::RecordWriter;

constexpr size_t kOutBuffer = 64 * 1024;  // written out when this full
constexpr uint32_t kInChunk = 64 * 1024;  // read at a time
constexpr int64_t kBackChunk = 4096;      // looked at per step when backspacing

enum class Sink : uint8_t { kFile, kNull, kStderr };

struct Unit {
    Sink sink = Sink::kFile;
    int32_t handle = 0;
    bool scratch = false;
    std::string name;      // system path, for DELETE and inquiry
    std::string rec;       // record being written
    std::string out;       // records not yet written to the file
    std::vector<char> in;  // read buffer: file bytes [in_base, in_base + in_len)
    int64_t in_base = 0;
    size_t in_pos = 0;
    size_t in_len = 0;
    bool reading = false;      // the file position is at in_base + in_len
    bool at_end = false;       // a read met the end of the file
    bool must_cut = false;     // positioned inside the file: a write cuts it there
    bool shared_read = false;  // opened for reading with share "DENYWR"
};

struct State {
    std::mutex lock;
    std::array<std::unique_ptr<Unit>, kMaxUnit + 1> units;
    Unit protocol_default;  // unit 99 until a program opens it
    bool exit_hook = false;
    State() { protocol_default.sink = Sink::kStderr; }
};

State& state() {
    static State s;
    return s;
}

bool valid_unit(int32_t u) { return u >= 1 && u <= kMaxUnit; }

std::string trimmed(std::string_view s) { return velk::field_string(s.data(), static_cast<int32_t>(s.size())); }

bool same_word(std::string_view given, std::string_view word) {
    const std::string t = trimmed(given);
    if (t.size() != word.size()) return false;
    for (size_t i = 0; i < t.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(t[i])) != word[i]) return false;
    return true;
}

int32_t io_status(int64_t plat_result) { return plat_result < 0 ? kErrIo : kOk; }

int32_t write_out(Unit& u) {
    if (u.out.empty()) return kOk;
    const int64_t n = plat::file_write(u.handle, u.out.data(), static_cast<uint32_t>(u.out.size()));
    const bool whole = n == static_cast<int64_t>(u.out.size());
    u.out.clear();
    return whole ? kOk : kErrIo;
}

// The file position of the next record.
int64_t logical_pos(const Unit& u) {
    if (u.reading) return u.in_base + static_cast<int64_t>(u.in_pos);
    return plat::file_seek(u.handle, 0, 1) + static_cast<int64_t>(u.out.size());
}

// Leaves reading: the file position goes back to the next unread record.
int32_t stop_reading(Unit& u) {
    if (!u.reading) return kOk;
    const int64_t pos = u.in_base + static_cast<int64_t>(u.in_pos);
    u.reading = false;
    u.in_pos = u.in_len = 0;
    return io_status(plat::file_seek(u.handle, pos, 0));
}

int32_t seek_to(Unit& u, int64_t pos) {
    if (const int32_t st = write_out(u); st != kOk) return st;
    u.must_cut = true;
    u.reading = false;
    u.in_pos = u.in_len = 0;
    u.at_end = false;
    return io_status(plat::file_seek(u.handle, pos, 0));
}

// Ends the record being written: on to the unit's buffer, or to standard
// error. A file's records wait there until the call that wrote them ends
// (finish_write): a call refused memory part-way takes them back whole.
int32_t end_record(void* ctx, RecordWriter& r) {
    Unit& u = *static_cast<Unit*>(ctx);
    if (u.sink == Sink::kFile) {
        u.out.reserve(u.out.size() + static_cast<size_t>(r.len) + 2);  // the appends take nothing more
        u.out.append(r.buf, static_cast<size_t>(r.len));
        u.out.append("\r\n", 2);
    } else if (u.sink == Sink::kStderr) {
        std::fwrite(r.buf, 1, static_cast<size_t>(r.len), stderr);
        std::fputc('\n', stderr);
    }
    r.len = r.pos = 0;
    return kOk;
}

// Hands the records a write ended (those behind `mark` in the buffer) on to
// the file. `st` is what formatting them answered.
int32_t finish_write(Unit& u, size_t mark, int32_t st) {
    if (u.sink != Sink::kFile || u.out.size() == mark) return st;
    if (u.reading || u.must_cut) {
        // A record written inside the file becomes its last one. Cut only
        // now: a write that fails before its first record leaves the file as it was.
        int32_t cut = stop_reading(u);
        if (cut == kOk && plat::file_truncate(u.handle) < 0) cut = kErrIo;
        if (cut != kOk) {
            u.out.resize(mark);  // not written: the file ends where it did
            return cut;
        }
        u.must_cut = false;
    }
    u.at_end = false;
    if (u.out.size() >= kOutBuffer) {
        const int32_t out = write_out(u);
        if (st == kOk) st = out;
    }
    return st;
}

// Loads the next record of a unit: the line up to LF, without its CR.
int32_t next_record(void* ctx, RecordReader& r) {
    Unit& u = *static_cast<Unit*>(ctx);
    if (u.sink != Sink::kFile) return kEof;
    if (!u.reading) {
        if (const int32_t st = write_out(u); st != kOk) return st;
        const int64_t pos = plat::file_seek(u.handle, 0, 1);
        if (pos < 0) return kErrIo;
        u.in_base = pos;
        u.in_pos = u.in_len = 0;
        u.reading = true;
    }
    size_t scanned = u.in_pos;
    for (;;) {
        const char* base = u.in.data();
        const void* lf = u.in_len > scanned ? std::memchr(base + scanned, '\n', u.in_len - scanned) : nullptr;
        bool eof = false;
        if (lf == nullptr) {
            // Keep the unread part, then read more behind it.
            if (u.in_pos > 0) {
                std::memmove(u.in.data(), u.in.data() + u.in_pos, u.in_len - u.in_pos);
                u.in_base += static_cast<int64_t>(u.in_pos);
                u.in_len -= u.in_pos;
                u.in_pos = 0;
            }
            scanned = u.in_len;
            if (u.in.size() < u.in_len + kInChunk) u.in.resize(u.in_len + kInChunk);
            const int64_t n = plat::file_read(u.handle, u.in.data() + u.in_len, kInChunk);
            if (n < 0) return kErrIo;
            u.in_len += static_cast<size_t>(n);
            if (n > 0) continue;
            eof = true;
        }
        const char* start = u.in.data() + u.in_pos;
        size_t end;
        if (eof) {
            if (u.in_pos == u.in_len) {
                u.at_end = true;
                return kEof;
            }
            end = u.in_len;  // a last line without its line end
        } else {
            end = static_cast<size_t>(static_cast<const char*>(lf) - u.in.data());
        }
        size_t rec_end = end;
        if (rec_end > u.in_pos && u.in[rec_end - 1] == '\r') --rec_end;
        r.buf = start;
        r.len = static_cast<int32_t>(rec_end - u.in_pos);
        r.pos = 0;
        u.in_pos = eof ? end : end + 1;
        return kOk;
    }
}

// The unit for output, or null with the status.
Unit* output_unit(State& s, int32_t unit, int32_t& st) {
    st = kOk;
    if (!valid_unit(unit)) {
        st = kErrBadUnit;
        return nullptr;
    }
    Unit* u = s.units[static_cast<size_t>(unit)].get();
    if (u == nullptr && unit == kProtocolUnit) u = &s.protocol_default;
    if (u == nullptr) st = kErrNotConnected;
    if (u != nullptr && u->shared_read) {
        st = kErrIo;  // opened for reading only
        return nullptr;
    }
    return u;
}

// A file layer call that memory was refused for (thrown or answered) is
// tried once more: the unit is gone by then, so what it held is free, and a
// scratch file must not stay behind because a path could not be built.
template <typename Call>
int32_t once_more_for_memory(Call call) {
    for (int attempt = 0;; ++attempt) {
        int32_t r = -plat::kErrNotEnoughMemory;
        try {
            r = call();
        } catch (const std::bad_alloc&) {}
        if (r != -plat::kErrNotEnoughMemory || attempt == 1) return r;
    }
}

int32_t close_unit(State& s, int32_t unit, bool remove) {
    std::unique_ptr<Unit> u = std::move(s.units[static_cast<size_t>(unit)]);
    if (!u || u->sink != Sink::kFile) return kOk;
    int32_t st = write_out(*u);
    // The buffers go before the file is let go: the calls below may need the room.
    std::string().swap(u->rec);
    std::string().swap(u->out);
    std::vector<char>().swap(u->in);
    const int32_t closed = once_more_for_memory([&] { return plat::file_close(u->handle); });
    if (closed < 0 && st == kOk) st = closed == -plat::kErrNotEnoughMemory ? kErrNoMemory : kErrIo;
    if (remove || u->scratch) {
        const int32_t deleted = once_more_for_memory([&] { return plat::file_delete(u->name); });
        if (deleted < 0 && st == kOk) st = deleted == -plat::kErrNotEnoughMemory ? kErrNoMemory : kErrIo;
    }
    return st;
}

// The unit connected to the file (host path), or 0.
int32_t connected_unit(const State& s, const std::string& host) {
    for (int32_t i = 1; i <= kMaxUnit; ++i) {
        const Unit* u = s.units[static_cast<size_t>(i)].get();
        if (u != nullptr && u->sink == Sink::kFile && plat::to_host_path(u->name) == host) return i;
    }
    return 0;
}

void flush_units(State& s) {
    for (auto& u : s.units)
        if (u && u->sink == Sink::kFile) (void)write_out(*u);
}

// Runs at the end of the process (or when the library is unloaded),
// before the platform's file table goes away: every unit is closed, so
// nothing buffered is lost and scratch files are removed.
void close_at_exit() {
    State& s = state();
    std::lock_guard lock(s.lock);
    for (int32_t i = 1; i <= kMaxUnit; ++i) (void)close_unit(s, i, false);
}

int32_t open_file(Unit& u, const std::string& name, std::string_view status) {
    plat::OpenSpec spec;
    spec.access = plat::Access::kReadWrite;
    spec.share = plat::Share::kReadWrite;
    if (same_word(status, "OLD"))
        spec.disposition = plat::Disposition::kOpenExisting;
    else if (same_word(status, "NEW"))
        spec.disposition = plat::Disposition::kCreateNew;
    else if (same_word(status, "UNKNOWN"))
        spec.disposition = plat::Disposition::kOpenAlways;
    else
        return kErrBadSpecifier;
    u.name = name;  // before the handle: a refused copy leaves no file open
    int32_t h = plat::file_open(name, spec);
    if (h == -plat::kErrAccessDenied && spec.disposition != plat::Disposition::kCreateNew) {
        spec.access = plat::Access::kRead;  // a read-only file can still be read
        spec.disposition = plat::Disposition::kOpenExisting;
        h = plat::file_open(name, spec);
    }
    if (h < 0) {
        if (h == -plat::kErrFileNotFound || h == -plat::kErrPathNotFound)
            return spec.disposition == plat::Disposition::kOpenExisting ? kErrFileNotFound : kErrIo;
        if (h == -plat::kErrFileExists || h == -plat::kErrAlreadyExists) return kErrFileExists;
        return kErrIo;
    }
    u.handle = h;
    u.must_cut = true;
    return kOk;
}

}  // namespace

int32_t write(int32_t unit, std::string_view format, std::span<const Arg> items) {
    State& s = state();
    std::lock_guard lock(s.lock);
    int32_t st;
    Unit* u = output_unit(s, unit, st);
    if (u == nullptr) return st;
    const size_t mark = u->out.size();
    try {
        const detail::Format* f = detail::find_format(format);
        if (f == nullptr) return kErrFormat;
        if (u->sink == Sink::kNull) return kOk;  // the protocol of most runs: no need to format
        if (u->rec.size() < 256) u->rec.resize(256);
        RecordWriter r;
        r.buf = u->rec.data();
        r.cap = static_cast<int32_t>(u->rec.size());
        r.grow = &u->rec;
        r.next = end_record;
        r.ctx = u;
        st = detail::run_write(*f, items, r);
        if (st == kOk) st = end_record(u, r);
    } catch (const std::bad_alloc&) {
        u->out.resize(mark);  // no record of this call, whole or in part, is left
        return kErrNoMemory;
    }
    return finish_write(*u, mark, st);
}

int32_t read(int32_t unit, std::string_view format, std::span<const Arg> items) {
    State& s = state();
    std::lock_guard lock(s.lock);
    if (!valid_unit(unit)) return kErrBadUnit;
    Unit* u = s.units[static_cast<size_t>(unit)].get();
    if (u == nullptr) return kErrNotConnected;
    try {
        const detail::Format* f = detail::find_format(format);
        if (f == nullptr) return kErrFormat;
        RecordReader r;
        r.next = next_record;
        r.ctx = u;
        if (const int32_t st = next_record(u, r); st != kOk) return st;
        return detail::run_read(*f, items, r);
    } catch (const std::bad_alloc&) {
        return kErrNoMemory;  // the unit stays usable: a record not yet taken is read next time
    }
}

namespace {

struct InternalOut {
    char* base;
    int32_t rec_len;
    int32_t count;
    int32_t current;
};

int32_t internal_next(void* ctx, RecordWriter& r) {
    InternalOut& io = *static_cast<InternalOut*>(ctx);
    if (io.current + 1 >= io.count) return kErrRecordTooLong;
    ++io.current;
    r.buf = io.base + static_cast<ptrdiff_t>(io.current) * io.rec_len;
    std::memset(r.buf, ' ', static_cast<size_t>(io.rec_len));
    r.len = r.pos = 0;
    return kOk;
}

struct InternalIn {
    const char* base;
    int32_t rec_len;
    int32_t count;
    int32_t current;
};

int32_t internal_read_next(void* ctx, RecordReader& r) {
    InternalIn& io = *static_cast<InternalIn*>(ctx);
    if (io.current + 1 >= io.count) return kEof;
    ++io.current;
    r.buf = io.base + static_cast<ptrdiff_t>(io.current) * io.rec_len;
    r.len = io.rec_len;
    r.pos = 0;
    return kOk;
}

}  // namespace

int32_t write_internal(char* buf, int32_t rec_len, int32_t count, std::string_view format, std::span<const Arg> items) {
    if (buf == nullptr || rec_len < 0 || count < 1) return kErrRecordTooLong;
    State& s = state();
    std::lock_guard lock(s.lock);
    const detail::Format* f = nullptr;
    try {
        f = detail::find_format(format);
    } catch (const std::bad_alloc&) {
        // A blank record rather than what the buffer held: callers that drop
        // the answer show or store blanks, never stale bytes.
        std::memset(buf, ' ', static_cast<size_t>(rec_len));
        return kErrNoMemory;
    }
    if (f == nullptr) return kErrFormat;
    InternalOut io{buf, rec_len, count, 0};
    std::memset(buf, ' ', static_cast<size_t>(rec_len));
    RecordWriter r;
    r.buf = buf;
    r.cap = rec_len;
    r.next = internal_next;
    r.ctx = &io;
    return detail::run_write(*f, items, r);
}

int32_t read_internal(const char* buf, int32_t rec_len, int32_t count, std::string_view format,
                      std::span<const Arg> items) {
    if (buf == nullptr || rec_len < 0 || count < 1) return kEof;
    State& s = state();
    std::lock_guard lock(s.lock);
    const detail::Format* f = nullptr;
    try {
        f = detail::find_format(format);
    } catch (const std::bad_alloc&) {
        return kErrNoMemory;  // no item read
    }
    if (f == nullptr) return kErrFormat;
    InternalIn io{buf, rec_len, count, 0};
    RecordReader r;
    r.buf = buf;
    r.len = rec_len;
    r.next = internal_read_next;
    r.ctx = &io;
    return detail::run_read(*f, items, r);
}

int32_t open(int32_t unit, std::string_view name, std::string_view status, std::string_view access) try {
    if (!valid_unit(unit)) return kErrBadUnit;
    if (!same_word(access, "SEQUENTIAL")) return kErrBadSpecifier;
    State& s = state();
    std::lock_guard lock(s.lock);
    const std::string file = trimmed(name);
    // The unit lets go of its old file first: it may be the same one.
    if (const int32_t st = close_unit(s, unit, false); st != kOk) return st;
    auto u = std::make_unique<Unit>();
    if (same_word(status, "SCRATCH")) {
        const int32_t h = plat::temp_file(plat::temp_dir(), "VRT", u->name);
        if (h < 0) return kErrIo;
        u->handle = h;
        u->scratch = true;
    } else if (same_word(file, "NUL")) {
        if (!same_word(status, "OLD") && !same_word(status, "NEW") && !same_word(status, "UNKNOWN"))
            return kErrBadSpecifier;
        u->sink = Sink::kNull;
        u->name = file;
    } else {
        if (file.empty()) return kErrBadSpecifier;
        // Two units on one file would overwrite each other's records.
        if (connected_unit(s, plat::to_host_path(file)) != 0) return kErrFileInUse;
        if (const int32_t st = open_file(*u, file, status); st != kOk) return st;
    }
    if (u->sink == Sink::kFile && !s.exit_hook) {
        s.exit_hook = std::atexit(close_at_exit) == 0;
    }
    s.units[static_cast<size_t>(unit)] = std::move(u);
    return kOk;
} catch (const std::bad_alloc&) {
    return kErrNoMemory;
}

int32_t open_shared_read(int32_t unit, std::string_view name) try {
    if (!valid_unit(unit)) return kErrBadUnit;
    State& s = state();
    std::lock_guard lock(s.lock);
    const std::string file = trimmed(name);
    if (file.empty() || same_word(file, "NUL")) return kErrBadSpecifier;
    if (const int32_t st = close_unit(s, unit, false); st != kOk) return st;
    // Readers that let others read share the file; a unit that may write
    // does not.
    const std::string host = plat::to_host_path(file);
    for (int32_t i = 1; i <= kMaxUnit; ++i) {
        const Unit* other = s.units[static_cast<size_t>(i)].get();
        if (other != nullptr && other->sink == Sink::kFile && plat::to_host_path(other->name) == host &&
            !other->shared_read)
            return kErrFileInUse;
    }
    auto u = std::make_unique<Unit>();  // before the file: a refusal leaves nothing open
    u->name = file;
    plat::OpenSpec spec;
    spec.access = plat::Access::kRead;
    spec.share = plat::Share::kRead;
    spec.disposition = plat::Disposition::kOpenExisting;
    const int32_t h = plat::file_open(file, spec);
    if (h < 0) return h == -plat::kErrFileNotFound || h == -plat::kErrPathNotFound ? kErrFileNotFound : kErrIo;
    u->handle = h;
    u->shared_read = true;
    if (!s.exit_hook) s.exit_hook = std::atexit(close_at_exit) == 0;
    s.units[static_cast<size_t>(unit)] = std::move(u);
    return kOk;
} catch (const std::bad_alloc&) {
    return kErrNoMemory;
}

int32_t close(int32_t unit, std::string_view disposition) try {
    if (!valid_unit(unit)) return kErrBadUnit;
    bool remove;
    if (same_word(disposition, "KEEP"))
        remove = false;
    else if (same_word(disposition, "DELETE"))
        remove = true;
    else
        return kErrBadSpecifier;
    State& s = state();
    std::lock_guard lock(s.lock);
    return close_unit(s, unit, remove);
} catch (const std::bad_alloc&) {
    return kErrNoMemory;
}

int32_t rewind(int32_t unit) {
    if (!valid_unit(unit)) return kErrBadUnit;
    State& s = state();
    std::lock_guard lock(s.lock);
    Unit* u = s.units[static_cast<size_t>(unit)].get();
    if (u == nullptr) return kErrNotConnected;
    if (u->sink != Sink::kFile) return kOk;
    return seek_to(*u, 0);
}

int32_t backspace(int32_t unit) {
    if (!valid_unit(unit)) return kErrBadUnit;
    State& s = state();
    std::lock_guard lock(s.lock);
    Unit* u = s.units[static_cast<size_t>(unit)].get();
    if (u == nullptr) return kErrNotConnected;
    if (u->sink != Sink::kFile) return kOk;
    if (u->at_end) {  // back before the end of the file: the last record comes next
        u->at_end = false;
        return kOk;
    }
    const int64_t pos = logical_pos(*u);
    if (pos < 0) return kErrIo;
    if (const int32_t st = seek_to(*u, pos); st != kOk) return st;
    if (pos == 0) return kOk;
    // Back over the previous record's line end, then on to the line end before it.
    char chunk[kBackChunk];
    int64_t end = pos;  // bytes [0, end) still to look at
    bool first = true;
    int64_t start = 0;
    while (end > 0) {
        const int64_t from = end > kBackChunk ? end - kBackChunk : 0;
        const uint32_t n = static_cast<uint32_t>(end - from);
        if (plat::file_seek(u->handle, from, 0) < 0 || plat::file_read(u->handle, chunk, n) != n) return kErrIo;
        int64_t i = n - 1;
        if (first) {
            if (chunk[i] == '\n') --i;  // the end of the record we step back over
            first = false;
        }
        for (; i >= 0 && chunk[i] != '\n'; --i) {}
        if (i >= 0) {
            start = from + i + 1;
            break;
        }
        end = from;
    }
    return io_status(plat::file_seek(u->handle, start, 0));
}

int32_t flush(int32_t unit) {
    if (!valid_unit(unit)) return kErrBadUnit;
    State& s = state();
    std::lock_guard lock(s.lock);
    Unit* u = s.units[static_cast<size_t>(unit)].get();
    if (u == nullptr) return unit == kProtocolUnit ? kOk : kErrNotConnected;
    if (u->sink != Sink::kFile) return kOk;
    return write_out(*u);
}

void flush_all() {
    State& s = state();
    std::lock_guard lock(s.lock);
    flush_units(s);
}

bool is_connected(int32_t unit) {
    if (!valid_unit(unit)) return false;
    State& s = state();
    std::lock_guard lock(s.lock);
    return s.units[static_cast<size_t>(unit)] != nullptr;
}

bool is_null_device(int32_t unit) {
    if (unit < 1 || unit > kMaxUnit) return false;
    State& s = state();
    std::lock_guard lock(s.lock);
    const Unit* u = s.units[static_cast<size_t>(unit)].get();
    return u != nullptr && u->sink == Sink::kNull;
}

int32_t inquire_file(std::string_view name, bool& exists, int32_t& unit) try {
    exists = false;
    unit = 0;
    const std::string file = trimmed(name);
    if (file.empty()) return kErrBadSpecifier;
    State& s = state();
    std::lock_guard lock(s.lock);
    uint32_t attrs = 0;
    exists = plat::file_get_attributes(file, attrs) == 0 && (attrs & plat::kAttrDirectory) == 0;
    unit = connected_unit(s, plat::to_host_path(file));
    return kOk;
} catch (const std::bad_alloc&) {
    return kErrNoMemory;
}

void reset_io() {
    State& s = state();
    std::lock_guard lock(s.lock);
    for (int32_t i = 1; i <= kMaxUnit; ++i) (void)close_unit(s, i, false);
    s.protocol_default = Unit{};
    s.protocol_default.sink = Sink::kStderr;
    detail::clear_formats();
}

}  // namespace rt
