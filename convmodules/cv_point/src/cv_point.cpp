// The point database module: every record of the 7.0 store velkx.pks is
// read, mapped to the 7.5 record, checked (coordinates, number) and entered
// into a new point database under the conversion names velkxumf.*; the old
// files are not changed. The new files are written in bulk (see convert()). Invalid numbers take the number the old number
// index velkx.pkn holds for their record (through "pnr.tmp"), else an "ERR_"
// number. The commit puts the new files in place of the old ones, the
// roll-back deletes them.
//
// Everything read from the old files is checked against the files before it
// is used: record indices against the store's record count, node numbers of
// the number tree against the tree file's size, and no node is walked twice.
#include "cv_point/cv_point.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "conv/conv75.h"
#include "cvmod/frame.h"
#include "cvmod/message.h"
#include "cvmod/report.h"
#include "filesys/fileio.h"
#include "platform/files.h"
#include "ptbase/coordindex.h"
#include "ptbase/numbers.h"
#include "ptbase/numindex.h"
#include "ptbase/pdb.h"
#include "ptbase/records.h"
#include "ptbase/store.h"
#include "velk/cnf.h"
#include "velk/le.h"
#include "velk/ptv.h"
#include "velk/strutil.h"

using ptbase::HD;
using ptbase::PKS_SATZ;

namespace {

constexpr int32_t kOldHeader = 52, kOldRecord = 76;
constexpr int32_t kMaxRecords = ptbase::kMaxRecords;
constexpr int16_t kReferenceRecord = 20202;
constexpr int16_t kConversionSet = 512;
constexpr int32_t kMaxStar = 15999999;
// The coordinate index refuses a position: its smallest cell is full, it
// cannot split further, or the position lies outside its range.
constexpr int16_t kCellFull = -15, kNoSplit = -16, kOffTree = -17;

constexpr int32_t kTreeHeader = 240, kFirstNode = 2648, kNodeSize = 264;
constexpr int kSlots = 65;
constexpr int kTreeDepth = 12;  // numbers of up to 12 characters
constexpr int16_t kTreeVersion = 71;
constexpr int32_t kTmpBlock = 4096, kTmpEntry = 16;

constexpr const char* kOldStore = "velkx.pks";
constexpr const char* kOldTree = "velkx.pkn";
constexpr const char* kOlderStore = "velk.pks";
constexpr const char* kObsolete = "velkx.nko";
constexpr const char* kTmp = "pnr.tmp";
// Current set, conversion set, and the names the old files take while the
// new ones are moved in.
constexpr const char* kCurrent[3] = {"velkx.pks", "velkx.pkf", "velkx.pkn"};
constexpr const char* kConverted[3] = {"velkxumf.pks", "velkxumf.pkf", "velkxumf.pkn"};
constexpr const char* kAside[3] = {"velkxalt.pks", "velkxalt.pkf", "velkxalt.pkn"};

// Texts.
constexpr int16_t kTxtNewFormat = 12210, kTxtNotSeven = 12211, kTxtDestroyed = 12212, kTxtCannotOpen = 12213;
constexpr int16_t kTxtCannotRead = 12214, kTxtCannotWrite = 12215, kTxtAborted = 12219;
constexpr int16_t kTxtReplaced = 12230, kTxtNoReplacement = 12231, kTxtDuplicate = 12233;
constexpr int16_t kTxtOutOfRange = 12240, kTxtDefective = 12241, kTxtTooMany = 12243;
constexpr int16_t kTxtConverting = 12260, kTxtIncorrect = 12261, kTxtDone = 12262, kTxtReference = 12265;
constexpr int16_t kTxtNotReplaced = 22920, kTxtNotDeleted = 22921, kTxtNoReference = 22922;

// Report flags: load the text, print to protocol and window, count a
// warning, count an error.
constexpr int kLoad = 1, kPrint = 2, kWarn = 16, kError = 32;

struct State {
    bool tmp_built = false;  // "pnr.tmp" was built in this run
};
State g;

int16_t progress(int16_t weight) { return cvmod::progress(weight); }

void report(int flags, int16_t text = 0) {
    if ((flags & kLoad) != 0) {
        if (text < 1) return;
        PTVEIN(text);
    }
    if ((flags & kPrint) != 0) {
        cvmod::protocol();
        cvmod::window();
    }
    if ((flags & kWarn) != 0)
        cvmod::warning();
    else if ((flags & kError) != 0)
        cvmod::error();
}

void put_text(const std::string& s) {
    std::string t = s;
    while (!t.empty() && (t.back() == ' ' || t.back() == '\0')) t.pop_back();
    PTVTXT(t.c_str(), static_cast<int32_t>(t.size()), static_cast<int16_t>(t.size()));
}

void error_with_number(int16_t text, const std::string& number) {
    report(kLoad, text);
    put_text(number);
    report(kPrint | kError);
}

void warning_with_number(int16_t text, const std::string& number, const std::string& second = {}) {
    report(kLoad, text);
    put_text(number);
    if (!second.empty()) put_text(second);
    report(kPrint | kWarn);
}

void line_with_value(int16_t text, int32_t value) {
    report(kLoad, text);
    PTVI4(value);
    report(kPrint);
}

// ---- Files through the file services (names as fields).

int16_t open_file(const char* name, int16_t mode) {
    std::string n(name);
    return C_OPEN(n.data(), static_cast<int32_t>(n.size()), mode);
}

int16_t create_file(const char* name) {
    std::string n(name);
    return C_CREAT(n.data(), static_cast<int32_t>(n.size()), int16_t{0});
}

// The size in 64 bits: a store may be larger than a 32-bit size can say.
int64_t file_size(const char* name) {
    plat::FileInfo info;
    if (plat::file_info(name, info) != 0) return -1;
    return static_cast<int64_t>(info.size);
}

// Reads `count` bytes at `position`; true when they all came.
bool read_at(int16_t handle, int64_t position, void* buffer, int32_t count) {
    if (position < 0 || position > INT32_MAX) return false;
    const auto pos = static_cast<int32_t>(position);
    const velk::addr32_t address = velk::to_addr(buffer);
    return FILESYS_DLES4(handle, pos, address, count) == count;
}

bool write_at(int16_t handle, int64_t position, const void* buffer, int32_t count) {
    if (position < 0 || position > INT32_MAX) return false;
    const auto pos = static_cast<int32_t>(position);
    const velk::addr32_t address = velk::to_addr(buffer);
    return FILESYS_DSHR4(handle, pos, address, count) == count;
}

// ---- Version, size and work (CVP_VERSION, CVP_COUNT, CVP_SURVEY).

int32_t old_version() {
    if (cvmod::file_exists(kOldStore)) {
        const int16_t h = open_file(kOldStore, int16_t{0x20});
        if (h <= 0) return -1;
        uint8_t head[kOldHeader] = {};
        const bool ok = read_at(h, 0, head, kOldHeader);
        (void)C_CLOSE(h);  // opened for reading: nothing to lose
        if (!ok) return -1;
        const int16_t v = velk::get_i16(head + 2);
        if (v >= 7500) return v;
        if (v == 70 || v == 71) return 7000;
        return 6000;
    }
    return cvmod::file_exists(kOlderStore) ? 5000 : 0;
}

int32_t record_count() {
    const int64_t size = file_size(kOldStore);
    if (size < 0) return -1;
    const int64_t n = (size - kOldHeader) / kOldRecord;
    return n > kMaxRecords ? kMaxRecords : static_cast<int32_t>(n);
}

struct Survey {
    int32_t version = 0;
    int32_t records = 0;
    int32_t work = 0;
};

Survey survey() {
    Survey s;
    s.version = old_version();
    if (s.version < 0) {
        s.work = -2;
    } else if (s.version == 0) {
        s.work = 0;
    } else if (s.version < 7000) {
        s.work = -1;
    } else if (s.version < 7500) {
        const int32_t n = record_count();
        s.records = n < 0 ? -1 : (n > kMaxRecords ? kMaxRecords : n);
        s.work = s.records < 0 ? -2 : s.records / 500 + 1;
    }
    return s;
}

// ---- The old store, read in runs of records.

class OldStore {
  public:
    explicit OldStore(int16_t handle, int32_t records) : handle_(handle), records_(records) {}
    // The 76 bytes of record i, or nullptr when it cannot be read.
    const uint8_t* record(int32_t i) {
        if (i < 1 || i > records_) return nullptr;
        if (i < first_ || i >= first_ + count_) {
            const int32_t n = std::min<int32_t>(kRun, records_ - i + 1);
            buffer_.resize(static_cast<size_t>(n) * kOldRecord);
            if (!read_at(handle_, kOldHeader + static_cast<int64_t>(i - 1) * kOldRecord, buffer_.data(),
                         n * kOldRecord)) {
                count_ = 0;
                return nullptr;
            }
            first_ = i;
            count_ = n;
        }
        return buffer_.data() + static_cast<size_t>(i - first_) * kOldRecord;
    }

  private:
    static constexpr int32_t kRun = 1024;
    int16_t handle_;
    int32_t records_;
    std::vector<uint8_t> buffer_;
    int32_t first_ = 0, count_ = 0;
};

bool deleted(const PKS_SATZ& r) { return (static_cast<uint16_t>(r.status) & ptbase::kStatusDeleted) != 0; }

void mark_deleted(PKS_SATZ& r) { r.status = static_cast<int16_t>(static_cast<uint16_t>(r.status) | 0x8000u); }

// Maps an old record to the new one (CVP_READREC); every field the old
// record does not give is zero.
void map_record(const uint8_t* o, PKS_SATZ& r) {
    static_assert(sizeof(PKS_SATZ) == 134, "every field of the record is set below");
    r.secondary_position_system = r.secondary_height_system = 0;
    r.secondary_easting = r.secondary_northing = r.secondary_height = 0.0;
    r.layer = r.change_date = r.change_time = r.protection = 0;
    r.link = 0;
    std::memset(r.reserved1, 0, sizeof r.reserved1);
    std::memset(r.reserved2, 0, sizeof r.reserved2);
    std::memcpy(r.key, o, 12);
    std::memset(r.key + 12, ' ', 4);
    std::memcpy(r.remark, o + 12, 12);
    r.northing = velk::get_f64(o + 24);
    r.easting = velk::get_f64(o + 32);
    r.height = velk::get_f64(o + 40);
    r.reference_count = velk::get_i16(o + 50);
    const uint16_t flags = velk::get_le16(o + 52);
    uint16_t between = 0;
    if (flags & (1u << 11)) between |= 1u << 0;
    if (flags & (1u << 12)) between |= 1u << 5;
    if (flags & (1u << 13)) between |= 1u << 4;
    if (flags & (1u << 14)) between |= 1u << 15;
    r.changed = static_cast<int16_t>(between);
    r.origin_position = velk::get_i16(o + 54);
    r.origin_height = velk::get_i16(o + 54);
    r.code = velk::get_i16(o + 56);
    r.mark_type = velk::get_i16(o + 58);
    if (r.mark_type > 0) r.protection = 48;
    r.mark_depth = velk::get_i16(o + 60);
    r.module_mask = velk::get_i16(o + 62);
    r.counter = velk::get_i32(o + 68);
    uint16_t date = velk::get_le16(o + 72);
    // 7.0 files may hold two-digit years in the field of years since 1980.
    if ((date >> 9) > 79) date = static_cast<uint16_t>(date - (80u << 9));
    r.create_date = static_cast<int16_t>(date);
    r.create_time = velk::get_i16(o + 74);
    std::memcpy(r.create_user, "--", 2);
    std::memcpy(r.change_user, "--", 2);
    // A remark of blanks and zero bytes only is empty: each of its words
    // is tested at once (a blank differs from zero in bit 5 alone).
    const auto* m = reinterpret_cast<const uint8_t*>(r.remark);
    const bool remark = ((velk::get_le32(m) | velk::get_le32(m + 4) | velk::get_le32(m + 8)) & 0xDFDFDFDFu) != 0;
    r.content = remark ? int16_t{305} : int16_t{49};
    r.flags2 = r.content;
    uint16_t status = remark ? 0x0100u : 0u;
    if (flags & 0x8000u) status |= 0x8000u;
    r.status = static_cast<int16_t>(status);
}

// The display form of a key.
void display_of(const char key[16], char out[16]) {
    std::memcpy(out, key, 16);
    NRAUS_K(out, 16);
}

std::string display(const char key[16]) {
    char d[16];
    display_of(key, d);
    return std::string(d, 16);
}

// A key from the display form of `key` (CVP_NORMNR); false when the number
// is not valid.
bool normalise(const char key[16], char out[16], int16_t mode = 0) {
    char d[16];
    display_of(key, d);
    char k[16];
    if (PNR_EIN(mode, d, 16, k, 16) < 0) return false;
    std::memcpy(out, k, 16);
    return true;
}

// ---- The highest star number (CVP_STARSCAN): -1 on an abort.

int32_t star_scan(OldStore& store, int32_t n) {
    int32_t highest = 1;
    for (int32_t i = 1; i <= n; ++i) {
        if (i % 3500 == 0 && progress(0) == -1) return -1;
        const uint8_t* o = store.record(i);
        if (o == nullptr) return kMaxStar;
        if ((velk::get_le16(o + 52) & 0x8000u) != 0 || o[0] != '~') continue;
        char key[16];
        std::memcpy(key, o, 12);
        std::memset(key + 12, ' ', 4);
        const std::string d = display(key);
        std::string digits = d.substr(1, 8);
        while (!digits.empty() && digits.back() == ' ') digits.pop_back();
        if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) continue;
        const int32_t v = std::stoi(digits);
        if (v > highest) highest = v;
        if (highest > kMaxStar - 1) break;
    }
    return highest;
}

// ---- Replacement numbers from the old number tree (CVP_BUILDTMP).

class Handle {
  public:
    explicit Handle(int16_t h) : h_(h) {}
    ~Handle() { close(); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    int16_t get() const { return h_; }
    bool ok() const { return h_ > 0; }
    void close() {
        if (h_ > 0) (void)C_CLOSE(h_);  // opened for reading: nothing to lose
        h_ = 0;
    }

  private:
    int16_t h_;
};

// Walks the tree depth first and writes every number at the entry of its
// record. 0 built, -1 stopped by the user, -2 not built.
int16_t build_tmp(int32_t records) {
    Handle tree(open_file(kOldTree, int16_t{0x20}));
    if (!tree.ok()) return -2;
    (void)cvmod::delete_file(kTmp);
    Handle tmp(create_file(kTmp));
    if (!tmp.ok()) return -2;
    uint8_t head[kTreeHeader] = {};
    if (!read_at(tree.get(), 0, head, kTreeHeader)) return -2;
    const int32_t entries = velk::get_i32(head + 8);
    int32_t highest = velk::get_i32(head + 12);
    if (entries < 1 || velk::get_i16(head + 236) != kTreeVersion) return -2;
    // Entries past the store's records can name no record: the file is
    // sized by the records there are, whatever the header says.
    if (highest < 0) highest = 0;
    if (highest > records) highest = records;
    const int64_t tree_size = file_size(kOldTree);
    const int64_t node_count = tree_size < kFirstNode ? 0 : (tree_size - kFirstNode) / kNodeSize;

    const std::vector<uint8_t> zeros(kTmpBlock, 0);
    const int64_t blocks = static_cast<int64_t>(highest) * kTmpEntry / kTmpBlock + 1;
    for (int64_t b = 0; b < blocks; ++b)
        if (!write_at(tmp.get(), b * kTmpBlock, zeros.data(), kTmpBlock)) return -2;

    struct Level {
        int32_t node = 0;
        int slot = 0;  // last slot taken, 0 before the first
        uint8_t values[kNodeSize] = {};
    };
    std::vector<Level> stack;
    std::vector<bool> visited(static_cast<size_t>(node_count) + 1, false);
    auto enter = [&](int32_t node) {
        if (node < 1 || node > node_count || visited[static_cast<size_t>(node)]) return false;
        visited[static_cast<size_t>(node)] = true;
        Level l;
        l.node = node;
        if (!read_at(tree.get(), kFirstNode + static_cast<int64_t>(node - 1) * kNodeSize, l.values, kNodeSize))
            return false;
        stack.push_back(l);
        return true;
    };
    std::string path;
    int32_t written = 0, last_entry = 0;
    bool stopped = false;
    auto write_entry = [&](int32_t record, const std::string& number) {
        if (record < 1 || record > highest) return true;  // names no record of the store
        char e[kTmpEntry];
        std::memset(e, ' ', sizeof e);
        std::memcpy(e, number.data(), std::min<size_t>(number.size(), kTmpEntry));
        if (!write_at(tmp.get(), static_cast<int64_t>(record - 1) * kTmpEntry, e, kTmpEntry)) return false;
        if (record > last_entry) last_entry = record;
        if (++written % 1500 == 0 && progress(0) == -1) stopped = true;
        return true;
    };
    if (!enter(1)) return -2;
    while (!stack.empty() && !stopped) {
        Level& top = stack.back();
        if (top.slot >= kSlots) {
            stack.pop_back();
            if (!path.empty()) path.pop_back();
            continue;
        }
        const int s = ++top.slot;
        const int32_t v = velk::get_i32(top.values + 4 * (s - 1));
        if (v == 0) continue;
        const char c = s == kSlots ? '~' : static_cast<char>(s + 31);
        const std::string number = path + c;
        if (v < 0) {
            // -2^31 has no positive counterpart: it names no record.
            if (v != INT32_MIN && !write_entry(-v, number)) return -2;
            continue;
        }
        if (static_cast<int>(number.size()) >= kTreeDepth || !enter(v)) continue;
        const int32_t terminal = velk::get_i32(stack.back().values + 4 * kSlots);
        if (terminal > 0 && !write_entry(terminal, number)) return -2;
        path = number;
    }
    // The file ends after the last entry written.
    const int32_t end = last_entry * kTmpEntry;
    if (C_LSEEK(tmp.get(), end, int16_t{0}) != end || C_WRITE(tmp.get(), velk::to_addr(zeros.data()), int16_t{0}) < 0)
        return -2;
    return stopped ? -1 : 0;
}

// The number of record i from "pnr.tmp", blanks when it has none.
void tmp_entry(int32_t i, char out[16]) {
    std::memset(out, ' ', 16);
    Handle tmp(open_file(kTmp, int16_t{0x20}));
    if (!tmp.ok()) return;
    char e[kTmpEntry];
    if (read_at(tmp.get(), static_cast<int64_t>(i - 1) * kTmpEntry, e, kTmpEntry)) std::memcpy(out, e, 16);
}

// A replacement number for record i (CVP_REPLNR): 0 found, -1 abort, else
// a negative result.
int16_t replacement(int32_t i, int32_t records, char key[16]) {
    if (!g.tmp_built) {
        const int16_t r = build_tmp(records);
        if (r == -1) return -1;
        if (r != 0) return r;
        g.tmp_built = true;
    }
    char entry[16];
    tmp_entry(i, entry);
    return normalise(entry, key) ? int16_t{0} : int16_t{-7};
}

// ---- Checking one record (CVP_CHECK).

bool sound_real(double v) {
    // A biased exponent other than all zeros or all ones is a normal number;
    // only the others need the full check.
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    const auto exponent = static_cast<uint32_t>(bits >> 52) & 0x7FFu;
    if (exponent != 0 && exponent != 0x7FF) return true;
    const int16_t zero = 0, length = 8;
    return CHKREAL(zero, length, velk::to_addr(&v)) == 0;
}

bool inside(double v) { return v > ptbase::kMinPosition && v < ptbase::kMaxPosition; }

int16_t check(PKS_SATZ& r, int32_t i, int32_t records) {
    // The number as it came, shown only in a message.
    char original[16];
    std::memcpy(original, r.key, 16);
    const auto old_number = [&original] { return display(original); };
    const double e = r.easting, n = r.northing, h = r.height;
    if (!sound_real(e) || !sound_real(n) || !sound_real(h)) {
        mark_deleted(r);
        error_with_number(kTxtDefective, old_number());
        return -8;
    }
    if (!inside(e) || !inside(n)) {
        mark_deleted(r);
        error_with_number(kTxtOutOfRange, old_number());
        return -9;
    }
    char key[16];
    if (normalise(r.key, key)) {
        std::memcpy(r.key, key, 16);
        return 0;
    }
    int16_t result = -6;
    const int16_t rep = replacement(i, records, key);
    if (rep == -1) return -1;
    if (rep != 0) {
        result = -7;
        char err[16];
        const int16_t zero = 0;
        if (REO_ERR_PNR(zero, err, 16) < 0 || PNR_EIN(int16_t{1}, err, 16, key, 16) < 0) {
            mark_deleted(r);
            error_with_number(kTxtNoReplacement, old_number());
            return -10;
        }
    }
    std::memcpy(r.key, key, 16);
    warning_with_number(kTxtReplaced, old_number(), display(key));
    return result;
}

// ---- The record loop (CVP_RECORDS).

int16_t convert_records(OldStore& store, int32_t n, int32_t work) {
    int32_t step = work < 2 ? n + 10 : n / (work - 1);
    if (step < 1) step = 1;
    const int32_t small = std::max<int32_t>(step / 5, 1);
    if (progress(1) == -1) {
        report(kLoad | kPrint, kTxtAborted);
        return -1;
    }
    const int32_t stars = star_scan(store, n);
    bool aborted = stars < 0;
    int32_t chain = 0, points = 0, rejected = 0, incorrect = 0;
    PKS_SATZ r;
    for (int32_t i = 1; i <= n && !aborted; ++i) {
        const uint8_t* o = store.record(i);
        if (o == nullptr) {
            report(kLoad | kPrint | kError, kTxtCannotRead);
            return -2;
        }
        map_record(o, r);
        if (!deleted(r)) {
            const int16_t c = check(r, i, n);
            if (c == -1) {
                aborted = true;
                break;
            }
            if (c <= -8 && c >= -11) {
                ++rejected;
                ++incorrect;
            } else if (c == -6 || c == -7) {
                ++incorrect;
            }
        }
        if (!deleted(r)) {
            const int16_t k = PKNNEU(r.key, 16, i);
            if (k == -1) {
                ++rejected;
                ++incorrect;
                mark_deleted(r);
                error_with_number(kTxtDuplicate, display(r.key));
            } else if (k < 0) {
                // The new number index cannot be written: the new database
                // would be incomplete.
                report(kLoad | kPrint | kError, kTxtCannotWrite);
                return -3;
            }
        }
        if (!deleted(r)) {
            const double x = r.easting, y = r.northing;
            const int16_t code = r.code, option = 4, flags = 0;
            const int16_t f = PKFNEU(option, x, y, flags, code, i);
            if (f == kCellFull || f == kNoSplit || f == kOffTree) {
                warning_with_number(kTxtTooMany, display(r.key));
            } else if (f < 0) {
                // Not a refusal of the position: the index file cannot be written.
                report(kLoad | kPrint | kError, kTxtCannotWrite);
                return -3;
            }
        }
        if (deleted(r)) {
            r.link = chain;
            chain = i;
        } else {
            ++points;
        }
        if (PKS_CACHE(int16_t{2}, i, r) < 0) {
            report(kLoad | kPrint | kError, kTxtCannotWrite);
            return -3;
        }
        int16_t answer = 0;
        if (i % step == 0)
            answer = progress(1);
        else if (i % small == 0)
            answer = progress(0);
        if (answer == -1) aborted = true;
    }
    if (aborted) {
        report(kLoad | kPrint, kTxtAborted);
        return -1;
    }
    HD hd{};
    const int16_t memory = 2;
    // A store header that cannot be read or written leaves a store without
    // its counts: the conversion failed.
    if (PKS_HD_LES(memory, hd) < 0) {
        report(kLoad | kPrint, kTxtAborted);
        return -1;
    }
    hd.nstz4 = n;
    hd.ler4 = chain;
    hd.strn4 = stars;
    hd.npkt4 = points;
    if (PKS_HD_SHR(memory, hd) < 0) {
        report(kLoad | kPrint, kTxtAborted);
        return -1;
    }
    if (incorrect == 0)
        report(kLoad | kPrint, kTxtDone);
    else
        line_with_value(kTxtIncorrect, incorrect);
    return rejected > 0 ? 1 : 0;
}

// Closes the new database part by part, so that a store header or an index
// that cannot be written is known: true when all three were written.
bool close_database() {
    const int16_t zero = 0;
    const int16_t store = PKS_ZUI(zero);  // -2: written, flagged for a rebuild
    const bool coords = PKF_ZU_W(zero, nullptr, 0) == 0;
    const bool numbers = PKN_ZUI(zero) == 0;
    // The three parts were closed and checked above; this ends the set.
    (void)PDB_ZU(zero);
    return (store == 0 || store == -2) && coords && numbers;
}

void delete_conversion_files() {
    (void)cvmod::delete_file(kTmp);
    for (const char* f : kConverted) (void)cvmod::delete_file(f);
}

void convert(int16_t& status) {
    delete_conversion_files();
    g.tmp_built = false;
    const Survey s = survey();
    if (s.version > 7000) {
        report(kLoad | kPrint | kError, kTxtNewFormat);
        status = -2;
        return;
    }
    if (s.version < 7000) {
        report(kLoad | kPrint | kError, kTxtNotSeven);
        status = -2;
        return;
    }
    if (s.work < 0 || s.records < 0) {
        report(kLoad | kPrint | kError, kTxtDestroyed);
        status = -2;
        return;
    }
    uint8_t head[kOldHeader] = {};
    {
        Handle h(open_file(kOldStore, int16_t{0x20}));
        if (h.ok() && read_at(h.get(), 0, head, kOldHeader)) {
            const int16_t v = velk::get_i16(head + 2);
            if (v == 70 || v == 71) report(kLoad | kPrint, kTxtReference);
        }
    }
    // The old store goes at the commit: a reference point that did not
    // reach the project file would be lost with it.
    if (CNFSHR(int16_t{2}, kReferenceRecord, head + 20, int16_t{16}) < 0) {
        report(kLoad | kPrint | kError, kTxtNoReference);
        status = -3;
        return;
    }

    // The new files are written from memory in large blocks: only the
    // commit puts them in place, and a write that fails at their close is
    // reported like any other.
    ptbase::set_bulk_mode(true);
    const int16_t open = PDB_AUF(kConversionSet);
    ptbase::set_bulk_mode(false);
    Handle old(open_file(kOldStore, int16_t{0x20}));
    if (open != 0 || !old.ok()) {
        if (open == 0) (void)PDB_ZU(int16_t{0});  // nothing written to it yet
        report(kLoad | kPrint | kError, kTxtCannotOpen);
        status = -3;
        return;
    }
    line_with_value(kTxtConverting, s.records);
    OldStore store(old.get(), s.records);
    status = convert_records(store, s.records, s.work);
    old.close();
    if (!close_database() && status >= 0) {
        // A new database that was not written whole must not replace the old one.
        report(kLoad | kPrint | kError, kTxtCannotWrite);
        status = -3;
    }
}

int16_t rename_file(const char* from, const char* to) {
    return static_cast<int16_t>(plat::file_rename(from, to, false));
}

// Puts what the commit moved back: the files moved into place take their
// conversion names again, the old files their own names.
void undo_commit(const bool (&pending)[3]) {
    for (int k = 0; k < 3; ++k) {
        const bool aside = cvmod::file_exists(kAside[k]);
        if ((pending[k] || aside) && !cvmod::file_exists(kConverted[k]) && cvmod::file_exists(kCurrent[k]))
            (void)rename_file(kCurrent[k], kConverted[k]);
        if (aside && !cvmod::file_exists(kCurrent[k])) (void)rename_file(kAside[k], kCurrent[k]);
    }
}

// Puts the conversion set in place of the old files, the three together:
// every old file is moved aside first, then every new one into place; when
// a move fails, all go back, so the project never holds a new store beside
// an old index. Safe to repeat: a file already moved has no conversion name
// any more.
void commit(int16_t& status) {
    bool pending[3] = {};
    bool any = false;
    for (int k = 0; k < 3; ++k) any = (pending[k] = cvmod::file_exists(kConverted[k])) || any;
    if (any) {
        for (int k = 0; k < 3; ++k) {
            if (!pending[k] || !cvmod::file_exists(kCurrent[k])) continue;
            // An aside file beside its old file is a leftover of an earlier run.
            if ((cvmod::file_exists(kAside[k]) && cvmod::delete_file(kAside[k]) != 0) ||
                rename_file(kCurrent[k], kAside[k]) != 0) {
                undo_commit(pending);
                cvmod::say(kTxtNotReplaced, {kCurrent[k], kConverted[k]});
                cvmod::error();
                status = -2;
                return;
            }
        }
        for (int k = 0; k < 3; ++k) {
            if (pending[k] && rename_file(kConverted[k], kCurrent[k]) != 0) {
                undo_commit(pending);
                cvmod::say(kTxtNotReplaced, {kCurrent[k], kConverted[k]});
                cvmod::error();
                status = -2;
                return;
            }
        }
    }
    for (const char* f : {kObsolete, kTmp}) (void)cvmod::delete_reported(f, kTxtNotDeleted);
    for (int k = 0; k < 3; ++k)
        if (cvmod::file_exists(kCurrent[k])) (void)cvmod::delete_reported(kAside[k], kTxtNotDeleted);
}

void roll_back(int16_t&) {
    for (const char* f : {kTmp, kConverted[0], kConverted[1], kConverted[2]})
        (void)cvmod::delete_reported(f, kTxtNotDeleted);
}

void survey_step(int16_t& status) {
    const int32_t work = survey().work;
    status = static_cast<int16_t>(work < 0 ? 1 : work);
}

}  // namespace

void CV_POINT(const int16_t& mode, int16_t& status) {
    cvmod::run(mode, status, {survey_step, convert, commit, roll_back, int16_t{-3}});
}

namespace cv_point {

void set_report_hooks(const cvmod::ReportHooks& hooks) { cvmod::report_hooks() = hooks; }

void reset_state() { g = State{}; }

}  // namespace cv_point
