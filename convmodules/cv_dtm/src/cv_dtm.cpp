// The terrain model module. A 7.0 model has 16-bit counts and indices and
// point numbers of 12 characters; an early 7.5 model has the current layout
// but may hold point numbers of 14 characters. Both are written anew in the
// current layout, 16-character point numbers and 32-bit indices, as ".NEU"
// beside the old file.
//
// Every count, offset and length the old file holds is checked against the
// file's size in 64 bits before it is used; a model that does not fit gets
// no new file. Only a completely written new file stays: the commit moves
// each old file aside, the new one into place and only then deletes the old
// (the frame's reported replace), and mode 1 first deletes the new files an
// interrupted run left, so no stale one ever reaches the commit.
#include "cv_dtm/cv_dtm.h"

#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <vector>

#include "block/heap.h"
#include "cvmod/frame.h"
#include "cvmod/message.h"
#include "cvmod/report.h"
#include "filesys/fileio.h"
#include "velk/le.h"

// Converts one model: the old file open for reading, the new file created
// empty, the 48-byte header read from the old file (updated and written).
// 0 converted; -2 the model is damaged (a count, offset or length that
// does not fit the file), no memory, or a read or write failed. Internal
// to the module, as everything but its module routine.
int16_t CVD_FROM700(const int16_t& old_file, const int16_t& new_file, uint8_t* header);
int16_t CVD_FROM750(const int16_t& old_file, const int16_t& new_file, uint8_t* header);

namespace {

constexpr const char* kOldPattern = "DGM???00.VLK";
constexpr const char* kNewPattern = "DGM???00.NEU";
constexpr const char* kAsidePattern = "DGM???00.VL$";
constexpr const char* kOldExtension = "VLK";
constexpr const char* kNewExtension = "NEU";
// The old file while the commit puts the new one in its place.
constexpr const char* kAsideExtension = "VL$";

constexpr char kCurrent[] = "MODELL  07.501  ";
constexpr char kOld700[] = "MODELL  07.000  ";
constexpr char kOld750[] = "MODELL  07.500  ";
constexpr char kMarks[] = "Pkt_Mark";
constexpr size_t kVersionLength = 16, kHeader = 48, kBlock = 208, kMarkLength = 8;
constexpr int64_t kPart1 = 48, kPoints = 256;  // file offsets of part 1 and the point numbers
constexpr int64_t kOldBlockEnd = 248;          // 7.0: the end of the old parameter block
constexpr int32_t kBuffer = 16384;

constexpr int16_t kTxtStart = 19005, kTxtSummary = 19010;
constexpr int16_t kTxtUnknown = 22950, kTxtFailed = 22951, kTxtNotReplaced = 22952, kTxtNotDeletedWarning = 22953,
                  kTxtNotDeleted = 22954;
constexpr cvmod::MoveTexts kMoveTexts = {kTxtNotReplaced, kTxtNotDeletedWarning};

// --- files ---------------------------------------------------------------------------

bool exists(const std::string& name) {
    std::string n(name);
    return cvmod::file_answer(FILEXI(n.data(), static_cast<int32_t>(n.size()))) == 1;
}
int16_t unlink_file(const std::string& name) {
    std::string n(name);
    return C_UNLINK(n.data(), static_cast<int32_t>(n.size()));
}
int16_t rename_file(const std::string& from, const std::string& to) {
    std::string a(from), b(to);
    return C_MOVENT(a.data(), static_cast<int32_t>(a.size()), b.data(), static_cast<int32_t>(b.size()));
}

// The name up to and including its first point, then the extension.
std::string with_extension(const std::string& name, const char* extension) {
    const size_t dot = name.find('.');
    return (dot == std::string::npos ? name + "." : name.substr(0, dot + 1)) + extension;
}

// "DGM", three characters that read as a decimal integer, "00.": a model.
bool numbered(const std::string& name) {
    if (name.size() != 12 || name.compare(0, 3, "DGM") != 0 || name.compare(6, 3, "00.") != 0) return false;
    size_t i = 3;
    if (name[i] == '+' || name[i] == '-') ++i;
    if (i == 6) return false;
    for (; i < 6; ++i)
        if (name[i] < '0' || name[i] > '9') return false;
    return true;
}

// The models matching a pattern, taken before any file is changed.
std::vector<std::string> models(const char* pattern_text) {
    std::vector<std::string> out;
    std::string pattern(pattern_text);
    int16_t ignored = 0;
    const uint32_t search = ENTRY_AUF(ignored, pattern.data(), static_cast<int32_t>(pattern.size()));
    // No search without memory: a list not taken is no empty list, and the
    // step ends with the frame's fatal status.
    if (search == 0) throw std::bad_alloc();
    FilesysDirEntry rec{};
    int16_t more = 0;
    while ((more = ENTRY_SUCH(search, rec)) == 0) {
        std::string name(rec.name, strnlen(rec.name, sizeof rec.name));
        if ((rec.attributes & 0x10) == 0 && numbered(name)) out.push_back(std::move(name));
    }
    (void)ENTRY_ZU(search);  // a folder scan: nothing to lose
    // A walk cut short (memory refused) is no full list either.
    if (more != -1) throw std::bad_alloc();
    return out;
}

// --- checked transfers ------------------------------------------------------------------

// A block of the memory service, given back at the end of the scope.
class HeapBlock {
  public:
    explicit HeapBlock(int32_t size) {
        if (HEAP_ALLO4(size, address_) != 0) address_ = 0;
    }
    ~HeapBlock() {
        if (address_ != 0) HEAP_FREE(address_);
    }
    HeapBlock(const HeapBlock&) = delete;
    HeapBlock& operator=(const HeapBlock&) = delete;
    uint8_t* bytes() const { return address_ != 0 ? velk::from_addr<uint8_t>(address_) : nullptr; }

  private:
    velk::addr32_t address_ = 0;
};

// Reads the old file forward from a position, never past the size it had
// when it was measured.
class Reader {
  public:
    Reader(int16_t file, int64_t size, uint8_t* buffer) : file_(file), size_(size), buffer_(buffer) {}
    bool seek(int64_t at) {
        if (at < 0 || at > size_ || C_LSEEK(file_, static_cast<int32_t>(at), int16_t{0}) != at) return false;
        position_ = at;
        used_ = filled_ = 0;
        return true;
    }
    int64_t size() const { return size_; }
    bool get(uint8_t* to, size_t n) {
        while (n > 0) {
            if (used_ == filled_ && !refill()) return false;
            const size_t k = std::min(n, static_cast<size_t>(filled_ - used_));
            std::memcpy(to, buffer_ + used_, k);
            used_ += static_cast<int32_t>(k);
            to += k;
            n -= k;
        }
        return true;
    }
    // The next bytes read, up to the end of the file; 0 at the end, -1 on failure.
    int32_t chunk(const uint8_t*& bytes) {
        if (used_ == filled_ && position_ < size_ && !refill()) return -1;
        bytes = buffer_ + used_;
        const int32_t n = filled_ - used_;
        used_ = filled_;
        return n;
    }

  private:
    bool refill() {
        const int64_t want = std::min<int64_t>(kBuffer, size_ - position_);
        if (want <= 0) return false;
        const int32_t got = C_READ4(file_, velk::to_addr(buffer_), static_cast<int32_t>(want));
        if (got != want) return false;
        position_ += got;
        used_ = 0;
        filled_ = got;
        return true;
    }
    int16_t file_;
    int64_t size_, position_ = 0;
    uint8_t* buffer_;
    int32_t used_ = 0, filled_ = 0;
};

// Writes the new file forward; the first failure sticks.
class Writer {
  public:
    Writer(int16_t file, uint8_t* buffer) : file_(file), buffer_(buffer) {}
    bool seek(int64_t at) {
        ok_ = flush() && C_LSEEK(file_, static_cast<int32_t>(at), int16_t{0}) == at;
        return ok_;
    }
    void put(const uint8_t* from, size_t n) {
        while (ok_ && n > 0) {
            if (filled_ == kBuffer && !flush()) return;
            const size_t k = std::min(n, static_cast<size_t>(kBuffer - filled_));
            std::memcpy(buffer_ + filled_, from, k);
            filled_ += static_cast<int32_t>(k);
            from += k;
            n -= k;
        }
    }
    void put32(int32_t v) {
        uint8_t b[4];
        velk::put_le32(b, static_cast<uint32_t>(v));
        put(b, sizeof b);
    }
    void blanks(size_t n) {
        static const uint8_t kBlanks[8] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
        while (n > 0) {
            const size_t k = std::min(n, sizeof kBlanks);
            put(kBlanks, k);
            n -= k;
        }
    }
    int64_t written() const { return written_ + filled_; }
    bool flush() {
        if (ok_ && filled_ > 0) {
            ok_ = C_WRITE4(file_, velk::to_addr(buffer_), filled_) == filled_;
            written_ += filled_;
        }
        filled_ = 0;
        return ok_;
    }

  private:
    int16_t file_;
    uint8_t* buffer_;
    int32_t filled_ = 0;
    int64_t written_ = 0;
    bool ok_ = true;
};

// The size of the open old file, or -1.
int64_t size_of(int16_t file) {
    const int32_t size = C_LSEEK(file, int32_t{0}, int16_t{2});
    return size < 0 ? -1 : size;
}

// Point numbers widened to 16 characters, blank-padded.
bool widen_numbers(Reader& in, Writer& out, int64_t count, size_t width) {
    uint8_t number[16];
    for (int64_t i = 0; i < count; ++i) {
        if (!in.get(number, width)) return false;
        out.put(number, width);
        out.blanks(16 - width);
    }
    return true;
}

bool copy_bytes(Reader& in, Writer& out, int64_t count) {
    uint8_t buf[512];
    while (count > 0) {
        const size_t k = static_cast<size_t>(std::min<int64_t>(count, sizeof buf));
        if (!in.get(buf, k)) return false;
        out.put(buf, k);
        count -= static_cast<int64_t>(k);
    }
    return true;
}

// 16-bit indices sign-extended to 32 bits.
bool widen_index(Reader& in, Writer& out) {
    uint8_t v[2];
    if (!in.get(v, 2)) return false;
    out.put32(velk::get_i16(v));
    return true;
}

bool fits(int64_t at, int64_t length, int64_t size) { return at >= 0 && length >= 0 && at + length <= size; }

int64_t marks_length(int64_t points) { return (points + 7) / 8; }

void put_part(uint8_t* header, int part, int64_t at, int64_t length) {
    velk::put_le32(header + 16 + 8 * part, static_cast<uint32_t>(at));
    velk::put_le32(header + 20 + 8 * part, static_cast<uint32_t>(length));
}
int32_t part_offset(const uint8_t* header, int part) { return velk::get_i32(header + 16 + 8 * part); }
int32_t part_length(const uint8_t* header, int part) { return velk::get_i32(header + 20 + 8 * part); }

// 7.0 list area: lists of a name and 16-bit values ending in -99, then -1;
// `units` counts 2 per name and 1 per value. Written with 32-bit values,
// missing end marks appended.
bool convert_lists(Reader& in, Writer& out, int32_t units) {
    constexpr int32_t kListEnd = -99, kFinal = -1;
    int32_t u = 0;
    bool final_seen = false;
    while (u < units) {
        uint8_t v[2];
        if (!in.get(v, 2)) return false;
        if (velk::get_i16(v) == kFinal) {
            out.put32(kFinal);
            ++u;
            final_seen = true;
            break;
        }
        uint8_t name[8];
        std::memcpy(name, v, 2);
        if (!in.get(name + 2, 6)) return false;
        out.put(name, sizeof name);
        u += 2;
        bool ended = false;
        while (!ended && u < units) {
            if (!in.get(v, 2)) return false;
            const int32_t value = velk::get_i16(v);
            out.put32(value);
            ++u;
            ended = value == kListEnd;
        }
        if (!ended) out.put32(kListEnd);
    }
    if (!final_seen) out.put32(kFinal);
    return true;
}

int16_t from700(int16_t old_file, int16_t new_file, uint8_t* header) {
    const int64_t size = size_of(old_file);
    if (size < kOldBlockEnd) return -2;
    HeapBlock in_block(kBuffer), out_block(kBuffer);
    if (in_block.bytes() == nullptr || out_block.bytes() == nullptr) return -2;
    Reader in(old_file, size, in_block.bytes());
    Writer out(new_file, out_block.bytes());

    uint8_t old[140];
    if (!in.seek(50) || !in.get(old, sizeof old)) return -2;
    uint8_t block[kBlock] = {};
    std::memcpy(block, old, 40);                 // ten words from 50
    std::memcpy(block + 56, old + 102 - 50, 2);  // 16-bit values from 102 and 110
    std::memcpy(block + 58, old + 110 - 50, 2);
    std::memcpy(block + 60, old + 112 - 50, 78);  // texts from 112 to 189
    int64_t np = velk::get_i16(old + 90 - 50), ne = velk::get_i16(old + 92 - 50);
    int64_t nt = velk::get_i16(old + 94 - 50);
    const int32_t old_nw = velk::get_i16(old + 96 - 50);
    const int32_t old_pairs = part_offset(header, 1), old_triples = part_offset(header, 2),
                  old_lists = part_offset(header, 3);

    int64_t part1 = kBlock, part2 = 0, part3 = 0, part4 = 0;
    if (!out.seek(kPoints)) return -2;
    if (np <= 0) {
        np = ne = nt = 0;
    } else {
        const int64_t rest = 14 * np + static_cast<int64_t>(kMarkLength) + marks_length(np);
        if (!fits(kOldBlockEnd, 12 * np + rest, size) || !in.seek(kOldBlockEnd) || !widen_numbers(in, out, np, 12) ||
            !copy_bytes(in, out, rest))
            return -2;
        part1 = kBlock + 30 * np + static_cast<int64_t>(kMarkLength) + marks_length(np);
        if (ne <= 0) ne = nt = 0;
        if (ne > 0) {
            if (!fits(old_pairs, 6 * ne, size) || !in.seek(old_pairs)) return -2;
            for (int64_t i = 0; i < 2 * ne; ++i)
                if (!widen_index(in, out)) return -2;
            if (!copy_bytes(in, out, 2 * ne)) return -2;
            part2 = 10 * ne;
        }
        if (nt <= 0) nt = 0;
        if (nt > 0) {
            if (!fits(old_triples, 8 * nt, size) || !in.seek(old_triples)) return -2;
            for (int64_t i = 0; i < nt; ++i)
                if (!widen_index(in, out) || !widen_index(in, out) || !widen_index(in, out) || !copy_bytes(in, out, 2))
                    return -2;
            part3 = 14 * nt;
        }
        // Lists only from 11 units on.
        if (old_nw > 10) {
            const int64_t before = out.written();
            if (!in.seek(old_lists) || !convert_lists(in, out, old_nw)) return -2;
            part4 = out.written() - before;
        }
    }
    if (!out.flush()) return -2;

    std::memcpy(header, kCurrent, kVersionLength);
    put_part(header, 0, kPart1, part1);
    put_part(header, 1, kPart1 + part1, part2);
    put_part(header, 2, kPart1 + part1 + part2, part3);
    put_part(header, 3, kPart1 + part1 + part2 + part3, part4);
    velk::put_le32(block + 40, static_cast<uint32_t>(np));
    velk::put_le32(block + 44, static_cast<uint32_t>(ne));
    velk::put_le32(block + 48, static_cast<uint32_t>(nt));
    velk::put_le32(block + 52, static_cast<uint32_t>(part4 / 4));
    if (!out.seek(0)) return -2;
    out.put(header, kHeader);
    out.put(block, kBlock);
    return out.flush() ? int16_t{0} : int16_t{-2};
}

bool marks_at(Reader& in, int64_t at) {
    uint8_t mark[kMarkLength];
    return fits(at, kMarkLength, in.size()) && in.seek(at) && in.get(mark, kMarkLength) &&
           std::memcmp(mark, kMarks, kMarkLength) == 0;
}

int16_t from750(int16_t old_file, int16_t new_file, uint8_t* header) {
    const int64_t size = size_of(old_file);
    if (size < kPoints) return -2;
    HeapBlock in_block(kBuffer), out_block(kBuffer);
    if (in_block.bytes() == nullptr || out_block.bytes() == nullptr) return -2;
    Reader in(old_file, size, in_block.bytes());
    Writer out(new_file, out_block.bytes());

    // The layout puts the parameter block at 48 and the point numbers behind it.
    uint8_t block[kBlock];
    if (part_offset(header, 0) != kPart1 || !in.seek(kPart1) || !in.get(block, kBlock)) return -2;
    const int64_t np = velk::get_i32(block + 40);
    if (np < 0) return -2;
    bool widen = false;
    if (marks_at(in, kPoints + 28 * np))
        widen = true;
    else if (!marks_at(in, kPoints + 30 * np) && np != 0)
        return -2;  // a model without points needs no marks

    int64_t lengths[4];
    int64_t end = kPart1;
    for (int part = 0; part < 4; ++part) {
        lengths[part] = part_length(header, part);
        if (lengths[part] < 0) return -2;
        end += lengths[part];
    }
    // The parts must lie in the file, and their new offsets fit the header.
    if (end > size || end + (widen ? 2 * np : 0) > std::numeric_limits<int32_t>::max()) return -2;
    if (widen) lengths[0] += 2 * np;

    std::memcpy(header, kCurrent, kVersionLength);
    int64_t at = kPart1;
    for (int part = 0; part < 4; ++part) {
        put_part(header, part, at, lengths[part]);
        at += lengths[part];
    }
    out.put(header, kHeader);
    out.put(block, kBlock);
    if (!in.seek(kPoints) || (widen && !widen_numbers(in, out, np, 14))) return -2;
    for (;;) {
        const uint8_t* bytes = nullptr;
        const int32_t n = in.chunk(bytes);
        if (n < 0) return -2;
        if (n == 0) break;
        out.put(bytes, static_cast<size_t>(n));
    }
    return out.flush() ? int16_t{0} : int16_t{-2};
}

// --- the modes ----------------------------------------------------------------------------

enum class Version { kNone, kCurrent, k700, k750, kUnknown };

// Opens the model and reads its header; the file stays open (old > 0) when
// it counts, that is when it is not current.
Version check(const std::string& name, int16_t& old, uint8_t* header, int16_t& got) {
    std::string n(name);
    old = cvmod::file_answer(C_OPEN(n.data(), static_cast<int32_t>(n.size()), int16_t{0x20}));
    if (old <= 0) return Version::kNone;
    std::memset(header, 0, kHeader);
    got = C_IREAD(old, header, int16_t{kHeader});
    Version v = Version::kUnknown;
    if (got <= 0)
        v = Version::kNone;
    else if (got >= static_cast<int16_t>(kVersionLength) && std::memcmp(header, kCurrent, kVersionLength) == 0)
        v = Version::kCurrent;
    else if (got >= static_cast<int16_t>(kVersionLength) && std::memcmp(header, kOld700, kVersionLength) == 0)
        v = Version::k700;
    else if (got >= static_cast<int16_t>(kVersionLength) && std::memcmp(header, kOld750, kVersionLength) == 0)
        v = Version::k750;
    if (v == Version::kNone || v == Version::kCurrent) {
        (void)C_CLOSE(old);  // opened for reading: nothing to lose
        old = 0;
    }
    return v;
}

void survey(int16_t& status) {
    int16_t count = 0;
    for (const std::string& name : models(kOldPattern)) {
        int16_t old = 0, got = 0;
        uint8_t header[kHeader];
        const Version v = check(name, old, header, got);
        if (old > 0) (void)C_CLOSE(old);  // opened for reading: nothing to lose
        if (v != Version::kNone && v != Version::kCurrent) ++count;
    }
    status = count;
}

// New files an interrupted run left beside their models; false when one
// stays, which the commit would put in place of a model not converted.
bool remove_stale() {
    bool all = true;
    for (const std::string& neu : models(kNewPattern)) {
        if (!exists(with_extension(neu, kOldExtension)) || unlink_file(neu) == 0) continue;
        cvmod::say(kTxtNotDeleted, {neu.c_str()});
        all = false;
    }
    return all;
}

// One counted model into its new file: 0; 1 when the new file cannot be
// created; -2 when the model was refused or not completely written (its
// new file is gone then, as far as it can be).
int16_t convert_model(const std::string& name, int16_t old, uint8_t* header, int16_t got, Version v) {
    std::string neu = with_extension(name, kNewExtension);
    const int16_t made = C_CREAT(neu.data(), static_cast<int32_t>(neu.size()), int16_t{0});
    if (made <= 0) {
        (void)unlink_file(neu);
        return 1;
    }
    int16_t result = -2;
    if (got == static_cast<int16_t>(kHeader))
        result = v == Version::k700 ? CVD_FROM700(old, made, header) : CVD_FROM750(old, made, header);
    if (C_CLOSE(made) != 0) result = -2;
    if (result != 0) {
        (void)unlink_file(neu);
        cvmod::say(kTxtFailed, {name.c_str()});
    }
    return result;
}

void convert(int16_t& status) {
    cvmod::say(kTxtStart);
    if (!remove_stale()) {
        status = -3;
        return;
    }
    int16_t found = 0, converted = 0;
    for (const std::string& name : models(kOldPattern)) {
        if (cvmod::progress(int16_t{1}) == -1) {
            status = -1;
            break;
        }
        int16_t old = 0, got = 0;
        uint8_t header[kHeader];
        const Version v = check(name, old, header, got);
        if (v == Version::kNone || v == Version::kCurrent) continue;
        ++found;
        if (v == Version::kUnknown) {
            // No conversion for it: it stays as it is.
            (void)C_CLOSE(old);  // opened for reading: nothing to lose
            cvmod::say(kTxtUnknown, {name.c_str()});
            cvmod::warning();
            continue;
        }
        const int16_t result = convert_model(name, old, header, got, v);
        (void)C_CLOSE(old);  // opened for reading: nothing to lose
        if (result == 0)
            ++converted;
        else if (result < 0)
            status = -3;
    }
    if (found > 0) cvmod::say(kTxtSummary, {converted, found});
}

// Old models an interrupted commit left aside: back under their name when
// it is free, else (the commit) deleted once no new file waits.
void settle_aside(bool commit) {
    for (const std::string& aside : models(kAsidePattern)) {
        const std::string model = with_extension(aside, kOldExtension);
        if (!exists(model)) {
            if (rename_file(aside, model) == 0) continue;
            cvmod::say(kTxtNotReplaced, {model.c_str(), aside.c_str()});
            cvmod::error();
        } else if (commit && !exists(with_extension(aside, kNewExtension))) {
            (void)cvmod::delete_reported(aside.c_str(), kTxtNotDeletedWarning);
        }
    }
}

// Each new model in place of its old one: the old moved aside, the new
// renamed, the old deleted; a model that cannot be replaced stays as it was.
void commit(int16_t&) {
    for (const std::string& neu : models(kNewPattern)) {
        (void)cvmod::progress(int16_t{0});
        const std::string model = with_extension(neu, kOldExtension), aside = with_extension(neu, kAsideExtension);
        (void)cvmod::replace_reported(model.c_str(), neu.c_str(), aside.c_str(), kMoveTexts);
    }
    settle_aside(true);
}

void roll_back(int16_t&) {
    settle_aside(false);
    for (const std::string& neu : models(kNewPattern)) {
        (void)cvmod::progress(int16_t{0});
        if (unlink_file(neu) == 0) continue;
        cvmod::say(kTxtNotDeleted, {neu.c_str()});
        cvmod::error();
    }
}

}  // namespace

void CV_DTM(const int16_t& mode, int16_t& status) { cvmod::run(mode, status, {survey, convert, commit, roll_back}); }

int16_t CVD_FROM700(const int16_t& old_file, const int16_t& new_file, uint8_t* header) {
    return header == nullptr ? int16_t{-2} : from700(old_file, new_file, header);
}

int16_t CVD_FROM750(const int16_t& old_file, const int16_t& new_file, uint8_t* header) {
    return header == nullptr ? int16_t{-2} : from750(old_file, new_file, header);
}

namespace cv_dtm {

void set_report_hooks(const cvmod::ReportHooks& hooks) { cvmod::report_hooks() = hooks; }

}  // namespace cv_dtm
