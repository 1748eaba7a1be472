// The data-file object of the foreign formats: lines or bytes of one file,
// read through a buffer, with its position, size and line count.
#include <algorithm>
#include <cstring>
#include <map>
#include <new>
#include <string>

#include "foreign_internal.h"
#include "platform/files.h"
#include "screen/registry.h"
#include "sitelib/foreign.h"
#include "velk/abi.h"

namespace sitelib {
namespace {

constexpr int32_t kChunk = 65536;

// Messages of the data-file object.
constexpr int16_t kMsgLineMode = 1000;  // b: line mode
constexpr int16_t kMsgOpen = 1001;      // a: name, b: open flags
constexpr int16_t kMsgSeek = 1002;      // a: offset in and out, b: origin
constexpr int16_t kMsgRead = 1003;      // a: buffer, b: length
constexpr int16_t kMsgWrite = 1004;     // a: data, b: length
constexpr int16_t kMsgInfo = 1005;      // b: key

struct DataFile {
    std::string name;
    int16_t flags = 0;
    int16_t line_mode = 0;
    int32_t handle = 0;
    int64_t position = 0;
    int64_t size = 0;
    int32_t lines = 0;
    uint32_t attributes = 0;
    uint16_t date = 0, time = 0;  // packed, of the directory entry at the open
    int32_t error = 0;            // why the file is not open, or why reading ahead failed
    bool write_failed = false;    // a write, cut or close refused: the file is not whole
    std::string buffer;           // bytes read ahead; buffer[head] lies at `position`
    size_t head = 0;
    size_t ahead() const { return buffer.size() - head; }
    void drop() {
        buffer.clear();
        head = 0;
    }
    void take(size_t n) {
        head += n;
        position += static_cast<int64_t>(n);
        if (head == buffer.size()) drop();
    }
};

std::map<int16_t, DataFile>& files() {
    static std::map<int16_t, DataFile> f;
    return f;
}
// The last one found, asked for again on every line; forgotten when any
// is deleted (map nodes otherwise stay where they are).
int16_t g_last_handle = 0;
DataFile* g_last = nullptr;
__attribute__((noinline)) DataFile* find_again(int16_t handle) {
    auto it = files().find(handle);
    if (it == files().end()) return nullptr;
    g_last_handle = handle;
    g_last = &it->second;
    return g_last;
}
inline DataFile* find(int16_t handle) {
    return g_last != nullptr && handle == g_last_handle ? g_last : find_again(handle);
}

void close_file(DataFile& d) {
    if (d.handle > 0 && plat::file_close(d.handle) != 0) d.write_failed = true;
    d.handle = 0;
    d.drop();
}

int32_t open_file(DataFile& d, const std::string& name, int16_t flags) {
    close_file(d);
    d.name = name;
    d.flags = flags;
    d.date = d.time = 0;
    d.error = 0;
    plat::OpenSpec spec;
    switch (flags & 7) {
        case 0: spec.access = plat::Access::kRead; break;
        case 1: spec.access = plat::Access::kWrite; break;
        default: spec.access = plat::Access::kReadWrite; break;
    }
    switch (flags & 0x70) {
        case 0x20: spec.share = plat::Share::kRead; break;
        case 0x30: spec.share = plat::Share::kWrite; break;
        case 0x40: spec.share = plat::Share::kReadWrite; break;
        default: spec.share = plat::Share::kNone; break;
    }
    spec.disposition = (flags & 7) == 0 ? plat::Disposition::kOpenExisting : plat::Disposition::kOpenAlways;
    const int32_t h = plat::file_open(name, spec);
    if (h <= 0) {
        // Kept for the first read: it is a failure, not an empty file.
        d.error = h < -1 ? h : -plat::kErrInvalidHandle;
        return h < 0 ? h : -1;
    }
    d.handle = h;
    d.position = 0;
    d.lines = 0;
    const int64_t size = plat::file_size(h);
    d.size = size < 0 ? 0 : size;
    plat::file_get_attributes(name, d.attributes);
    plat::FileInfo entry;
    if (plat::file_info(name, entry) == 0) plat::fat_from_time(entry.mtime_utc, d.date, d.time);
    return 0;
}

// Fills the read-ahead buffer to at least `need` bytes where the file has them.
void fill(DataFile& d, size_t need) {
    if (d.head > 0 && d.ahead() < need) {
        d.buffer.erase(0, d.head);
        d.head = 0;
    }
    while (d.buffer.size() < need) {
        const int64_t at = d.position + static_cast<int64_t>(d.buffer.size());
        if (at >= d.size) return;
        const int64_t sought = plat::file_seek(d.handle, at, 0);
        if (sought < 0) {
            d.error = sought < -1 ? static_cast<int32_t>(sought) : -plat::kErrGenFailure;
            return;
        }
        std::string chunk(kChunk, '\0');
        const int64_t got = plat::file_read(d.handle, chunk.data(), kChunk);
        if (got < 0) d.error = got < -1 ? static_cast<int32_t>(got) : -plat::kErrGenFailure;
        if (got <= 0) return;
        d.buffer.append(chunk.data(), static_cast<size_t>(got));
    }
}

// A line is put in the buffer and blanks after it up to `blank`; past that
// a buffer blanked only in part is left as it was. A file that did not open
// or failed to read answers its error, never -1 (the end of the file).
inline int32_t nothing_read(const DataFile& d) {
    if (d.error != 0) return d.error;
    return d.handle > 0 ? -1 : -plat::kErrInvalidHandle;
}
inline __attribute__((always_inline)) int32_t read(DataFile& d, char* out, int32_t length, int32_t blank) {
    if (out == nullptr || length < 0) return -1;
    const bool in_part = d.line_mode && d.handle > 0 && blank < length;
    if (!in_part) std::memset(out, d.line_mode ? ' ' : '\0', static_cast<size_t>(length));
    if (d.handle <= 0) return nothing_read(d);
    if (!d.line_mode) {
        fill(d, static_cast<size_t>(length));
        const auto n = static_cast<int32_t>(std::min<size_t>(d.ahead(), static_cast<size_t>(length)));
        if (n <= 0) return nothing_read(d);
        std::memcpy(out, d.buffer.data() + d.head, static_cast<size_t>(n));
        d.take(static_cast<size_t>(n));
        return n;
    }
    size_t end = d.buffer.find('\n', d.head);
    while (end == std::string::npos && d.position + static_cast<int64_t>(d.ahead()) < d.size) {
        const size_t had = d.ahead();
        fill(d, had + kChunk);
        if (d.ahead() == had) break;
        end = d.buffer.find('\n', d.head + had);
    }
    const auto blanks = static_cast<size_t>(std::max(blank, 0));
    if (d.ahead() == 0) {
        if (in_part) std::memset(out, ' ', blanks);
        return nothing_read(d);
    }
    const char* begin = d.buffer.data() + d.head;
    const size_t taken = end == std::string::npos ? d.ahead() : end - d.head + 1;
    size_t text = end == std::string::npos ? d.ahead() : end - d.head;
    if (text > 0 && begin[text - 1] == '\r') --text;
    const size_t copied = std::min<size_t>(text, static_cast<size_t>(length));
    std::memcpy(out, begin, copied);
    if (in_part && blanks > copied) std::memset(out + copied, ' ', blanks - copied);
    d.take(taken);
    ++d.lines;
    return static_cast<int32_t>(std::min<size_t>(text, 32765)) + 2;
}

int32_t write(DataFile& d, const char* data, int32_t length) {
    if (length < 0 || (data == nullptr && length > 0)) return -1;
    // From a refused write on the file is not what was written to it; the
    // object remembers that for its close.
    const auto refused = [&d] {
        d.write_failed = true;
        return -1;
    };
    if (d.handle <= 0) return refused();
    d.drop();
    if (plat::file_seek(d.handle, d.position, 0) < 0) return refused();
    if (length == 0) {
        if (plat::file_truncate(d.handle) < 0) return refused();
        d.size = d.position;
        return 0;
    }
    std::string bytes(data, static_cast<size_t>(length));
    if (d.line_mode) bytes += "\r\n";
    const int64_t n = plat::file_write(d.handle, bytes.data(), static_cast<uint32_t>(bytes.size()));
    if (n != static_cast<int64_t>(bytes.size())) return refused();
    d.position += n;
    d.size = std::max(d.size, d.position);
    if (d.line_mode) ++d.lines;
    return length;
}

int32_t info(const DataFile& d, int16_t key) {
    switch (key) {
        case 0: return static_cast<int32_t>(std::min<int64_t>(d.size, INT32_MAX));
        case 1: return static_cast<int32_t>(std::min<int64_t>(d.position, INT32_MAX));
        // Unsigned: an afternoon time is no negative status.
        case 2: return d.date;
        case 3: return d.time;
        case 4: return static_cast<int32_t>(d.attributes);
        case 5: return d.lines;
        default: return 0;
    }
}

}  // namespace

int32_t ffdat_hand(const int16_t& message, void* record, void* a, void* b) {
    if (message == screen::kPozMsgSize) return sizeof(screen::PozHeader);
    const int16_t handle = static_cast<screen::PozHeader*>(record)->handle;
    if (message == screen::kPozMsgCreated) {
        // Refused memory refuses the object: the registry takes it back.
        try {
            files()[handle] = DataFile{};
        } catch (const std::bad_alloc&) {
            return -1;
        }
        return 0;
    }
    DataFile* d = find(handle);
    if (d == nullptr) return message == screen::kPozMsgDeleted ? 0 : -1;
    const int32_t arg = b == nullptr ? 0 : *static_cast<const int32_t*>(b);
    switch (message) {
        case screen::kPozMsgDeleted:
            close_file(*d);
            g_last = nullptr;
            files().erase(handle);
            return 0;
        case kMsgLineMode: d->line_mode = static_cast<int16_t>(arg); return 0;
        case kMsgOpen: return a == nullptr ? -1 : open_file(*d, static_cast<const char*>(a), static_cast<int16_t>(arg));
        case kMsgSeek: {
            if (a == nullptr || d->handle <= 0) return -1;
            int32_t& offset = *static_cast<int32_t*>(a);
            const int64_t base = arg == 1 ? d->position : arg == 2 ? d->size : 0;
            const int64_t to = base + offset;
            if (to < 0) return -1;
            d->drop();
            d->error = 0;
            d->position = to;
            offset = static_cast<int32_t>(std::min<int64_t>(to, INT32_MAX));
            return 0;
        }
        case kMsgRead: return read(*d, static_cast<char*>(a), arg, arg);
        case kMsgWrite: return write(*d, static_cast<const char*>(a), arg);
        case kMsgInfo: return info(*d, static_cast<int16_t>(arg));
        default: return 0;
    }
}

int32_t data_close(int16_t handle) {
    DataFile* d = find(handle);
    if (d == nullptr) return -1;
    close_file(*d);
    return d->write_failed ? -1 : 0;
}

int32_t data_read_line(int16_t handle, char* out, int32_t length, int32_t blank) {
    DataFile* d = find(handle);
    if (d == nullptr) return FFDAT_LES(handle, velk::to_addr(out), length);
    return read(*d, out, length, blank);
}

}  // namespace sitelib

int16_t FFDAT_AUF(const int16_t& line_mode, const char* name, int32_t name_len, const int16_t& flags) {
    const PozHandler handler = &sitelib::ffdat_hand;
    const int16_t handle = POZ_NEU(int16_t{0}, handler, int16_t{0}, int16_t{0}, int16_t{0});
    if (handle <= 0) return handle < 0 ? handle : int16_t{-1};
    int32_t mode = line_mode;
    POZ_CALL(sitelib::kMsgLineMode, handle, nullptr, &mode);
    std::string file(name, static_cast<size_t>(std::max<int32_t>(name_len, 0)));
    file = file.substr(0, file.find('\0'));
    while (!file.empty() && file.back() == ' ') file.pop_back();
    int32_t f = flags;
    // A file that does not open leaves the object without one: reads and
    // writes then fail.
    POZ_CALL(sitelib::kMsgOpen, handle, file.data(), &f);
    return handle;
}

int16_t FFDAT_ZU(const int16_t& mode, const int16_t& handle) {
    if (mode != 0) return -2;
    return POZ_LOE(handle);
}

int32_t FFDAT_INFO(const int16_t& key, const int16_t& handle) {
    int32_t k = key;
    return POZ_CALL(sitelib::kMsgInfo, handle, nullptr, &k);
}

int32_t FFDAT_LES(const int16_t& handle, const velk::addr32_t& buffer, const int32_t& length) {
    int32_t n = length;
    return POZ_CALL(sitelib::kMsgRead, handle, velk::from_addr<char>(buffer), &n);
}

int32_t FFDAT_SHR(const int16_t& handle, const velk::addr32_t& data, const int32_t& length) {
    int32_t n = length;
    return POZ_CALL(sitelib::kMsgWrite, handle, velk::from_addr<char>(data), &n);
}
