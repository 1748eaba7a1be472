// The alignment module: the alignment file ACHSHPKT.MDS is changed in place
// after a backup copy ACHSKOPI.MDS. Every alignment is read whole (all main
// points), bit 0 of the first main point's flag word is cleared, a track
// alignment of kind 2 whose second track word is 2 becomes kind 4, and the
// alignment is written anew through the alignment database.
//
// Nothing is written from what could not be read: an alignment whose main
// points cannot all be read stays as it is, with a warning. The number of
// main points is checked against the file's size before anything is
// allocated for them.
//
// The commit deletes the backup only once the file on disk is complete: the
// same as the backup, or a readable directory that holds every alignment
// the backup holds and no re-creation left half done. The roll-back puts the
// backup in place of the file without a moment in which neither exists.
// Both take what they need from disk, so they can be repeated after a crash.
#include "cv_align/cv_align.h"

#include <array>
#include <cstring>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "alnbase/ax.h"
#include "conv/conv75.h"
#include "cvmod/frame.h"
#include "cvmod/message.h"
#include "cvmod/report.h"
#include "filesys/fileio.h"
#include "platform/files.h"
#include "screen/registry.h"
#include "velk/le.h"

namespace {

constexpr const char* kFile = "ACHSHPKT.MDS";
constexpr const char* kBackup = "ACHSKOPI.MDS";
// The converted file while the roll-back puts the backup in its place.
constexpr const char* kAside = "ACHSHPKT.RBK";
constexpr const char* kListName = "ACHSE0000";
constexpr const char* kBackupListName = "$$$0000";

constexpr int kRecord = 114, kTrackParameters = 64, kHeaderFields = 12;
constexpr int16_t kMaxAlignments = 999;
constexpr int16_t kKindTrack = 2, kKindTrackNew = 4, kTrackWordOld = 2;

// Multi-list file layout, for reading a directory from disk.
constexpr int kFileHeader = 32, kLink = 16, kEntry = 128, kNameMax = 12;
constexpr int16_t kOwnerDirectory = -2, kStatusDeleted = 128;

constexpr int16_t kTxtConverting = 17002, kTxtDone = 17003, kTxtCannotWrite = 17004, kTxtInternal = 17005;
constexpr int16_t kTxtUnreadable = 22930, kTxtNotRestored = 22931, kTxtNotDeleted = 22932, kTxtIncomplete = 22933;
constexpr cvmod::MoveTexts kMoveTexts = {kTxtNotRestored, kTxtNotDeleted};

struct State {
    std::vector<int16_t> numbers;  // alignments the survey found
};
State g;

bool aborted(int16_t weight) { return cvmod::progress(weight) == -1; }

using cvmod::say;

// ---- Files.

// The alignment database holds the file open: its file object is in the
// registry under the file's name.
bool database_open() {
    return POZ_HAND(int16_t{0}, kFile, static_cast<int32_t>(std::strlen(kFile) + 1), int16_t{0}) > 0;
}

// A file opened for reading only; its size in 64 bits.
class ReadFile {
  public:
    explicit ReadFile(const char* name) {
        plat::FileInfo info;
        if (plat::file_info(name, info) != 0) return;
        size_ = static_cast<int64_t>(info.size);
        std::string n(name);
        const int16_t h = C_OPEN(n.data(), static_cast<int32_t>(n.size()), int16_t{0x20});
        handle_ = h > 0 ? h : int16_t{0};
    }
    ~ReadFile() {
        if (handle_ > 0) (void)C_CLOSE(handle_);  // opened for reading: nothing to lose
    }
    ReadFile(const ReadFile&) = delete;
    ReadFile& operator=(const ReadFile&) = delete;
    bool ok() const { return handle_ > 0; }
    int64_t size() const { return size_; }
    // True when all `count` bytes at `position` lie in the file and came.
    bool read(int64_t position, uint8_t* to, int32_t count) const {
        if (position < 0 || count < 0 || position + count > size_ || position + count > INT32_MAX) return false;
        const auto pos = static_cast<int32_t>(position);
        return FILESYS_DLES4(handle_, pos, velk::to_addr(to), count) == count;
    }

  private:
    int16_t handle_ = 0;
    int64_t size_ = -1;
};

bool same_content(const char* a, const char* b) {
    const ReadFile fa(a), fb(b);
    if (!fa.ok() || !fb.ok() || fa.size() != fb.size()) return false;
    constexpr int32_t kChunk = 65536;
    std::vector<uint8_t> x(kChunk), y(kChunk);
    for (int64_t at = 0; at < fa.size(); at += kChunk) {
        const auto n = static_cast<int32_t>(std::min<int64_t>(kChunk, fa.size() - at));
        if (!fa.read(at, x.data(), n) || !fb.read(at, y.data(), n)) return false;
        if (std::memcmp(x.data(), y.data(), static_cast<size_t>(n)) != 0) return false;
    }
    return true;
}

// The alignments a multi-list file's directory names, read from disk; every
// count, block number and link is checked against the file.
struct Directory {
    bool ok = false;
    std::set<int16_t> alignments;
    bool half_done = false;  // a re-created alignment's old version is still there
};

Directory read_directory(const char* name) {
    Directory d;
    const ReadFile f(name);
    uint8_t h[kFileHeader];
    if (!f.ok() || !f.read(0, h, kFileHeader) || h[0] != 'M' || h[1] != 'D') return d;
    const int64_t block_size = velk::get_i16(h + 8), blocks = velk::get_i16(h + 10);
    const int64_t entries = int64_t{velk::get_i16(h + 16)} + velk::get_i16(h + 18);
    if (velk::get_i16(h + 6) != kFileHeader || block_size < 272 || blocks < 1 || entries < 0) return d;
    if (kFileHeader + blocks * block_size > f.size()) return d;
    const int64_t per_block = (block_size - kLink) / kEntry;
    if (entries > blocks * per_block) return d;
    std::set<int64_t> seen;
    int64_t block = 1, next = 0;
    for (int64_t s = 1; s <= entries; ++s) {
        if ((s - 1) % per_block == 0) {
            if (s > 1) block = next;
            if (block < 1 || block > blocks || !seen.insert(block).second) return d;
            uint8_t link[6];
            if (!f.read(kFileHeader + (block - 1) * block_size, link, 6)) return d;
            if (velk::get_i16(link) != kOwnerDirectory) return d;
            next = velk::get_i16(link + 2);
        }
        uint8_t e[kEntry];
        const int64_t at = kFileHeader + (block - 1) * block_size + kLink + ((s - 1) % per_block) * kEntry;
        if (!f.read(at, e, kEntry)) return d;
        if ((velk::get_i16(e + 22) & kStatusDeleted) != 0 || velk::get_i16(e + 24) == -1) continue;
        std::string list;
        for (int i = 0; i < kNameMax && e[4 + i] != 0; ++i) list += static_cast<char>(e[4 + i]);
        const int16_t number = velk::get_i16(e + 2);
        if (list == kListName) d.alignments.insert(number);
        if (list == kBackupListName) d.half_done = true;
    }
    d.ok = true;
    return d;
}

// ---- Survey and convert.

bool list_alignments(std::vector<int16_t>& out) {
    std::vector<int16_t> numbers(kMaxAlignments);
    int16_t count = 0;
    const int16_t lowest = 1, highest = 0;  // no class range
    if (AX_LST(int16_t{0}, lowest, highest, numbers.data(), kMaxAlignments, count) != 0) return false;
    if (count < 0 || count > kMaxAlignments) return false;
    out.assign(numbers.begin(), numbers.begin() + count);
    return true;
}

// The survey changes no file: opening the database may rewrite a directory
// it finds out of order, so a file nobody holds open is read from disk.
void survey(int16_t& status) {
    g = State{};
    if (database_open()) {
        if (!list_alignments(g.numbers)) g.numbers.clear();
    } else if (cvmod::file_exists(kFile)) {
        const Directory d = read_directory(kFile);
        if (d.ok) g.numbers.assign(d.alignments.begin(), d.alignments.end());
        if (g.numbers.size() > static_cast<size_t>(kMaxAlignments)) g.numbers.resize(kMaxAlignments);
    }
    status = static_cast<int16_t>(g.numbers.size());
}

using MainPoint = std::array<uint8_t, kRecord>;

// Header fields 0 to 11 as the database reads them; `present` false when
// the alignment has no header.
struct Fields {
    bool present = false;
    std::array<int16_t, kHeaderFields> value{};
};

Fields header_fields(int16_t handle) {
    Fields f;
    f.present = true;
    for (int16_t i = 0; i < kHeaderFields; ++i)
        if (AX_HDRI2(i, handle, f.value[static_cast<size_t>(i)]) != 0) return Fields{};
    // The closed bit is decided anew when the alignment is closed.
    f.value[2] = static_cast<int16_t>(f.value[2] & ~1);
    return f;
}

enum class Read { kDone, kUnreadable, kAborted, kNoMemory, kWriteFailed };

// Reads alignment `number` whole into `points` and makes the changes of its
// first main point and kind; `fields` is its header as the new alignment
// must carry it, `why` the status of a failed read.
Read read_alignment(int16_t number, int64_t file_size, std::vector<MainPoint>& points, Fields& fields, int16_t& why) {
    points.clear();
    why = 0;
    const int16_t h = AX_AUF(int16_t{10}, number);
    if (h <= 0) {
        why = h;
        return Read::kUnreadable;
    }
    Read result = Read::kDone;
    MainPoint r{};
    int16_t n = 0;
    why = AX_HPRD(int16_t{4}, h, n, r.data());
    // A count the file cannot hold is damage, not a size to allocate.
    if (why != 0 || n < 1 || int64_t{n} * kRecord > file_size) {
        if (why == 0) why = -1;
        result = Read::kUnreadable;
    }
    if (result == Read::kDone) {
        try {
            points.resize(static_cast<size_t>(n));
        } catch (const std::bad_alloc&) {
            result = Read::kNoMemory;
        }
    }
    for (int32_t k = 1; result == Read::kDone && k <= n; ++k) {
        if (aborted(0)) {
            result = Read::kAborted;
            break;
        }
        int16_t at = k;
        why = AX_HPRD(int16_t{0}, h, at, points[static_cast<size_t>(k - 1)].data());
        if (why != 0) result = Read::kUnreadable;
    }
    if (result == Read::kDone) {
        uint8_t* flags = points[0].data() + 4;
        velk::put_le16(flags, static_cast<uint16_t>(velk::get_le16(flags) & ~1u));
        int16_t kind = 0;
        if (AX_HDRI2(int16_t{0}, h, kind) == 0 && kind == kKindTrack) {
            std::array<uint8_t, kTrackParameters> track{};
            if (AX_HDTRASP(int16_t{0}, h, track.data()) == 0 && velk::get_i16(track.data() + 2) == kTrackWordOld) {
                if (const int16_t st = AX_HDWI2(int16_t{0}, h, kKindTrackNew); st != 0) {
                    why = st;
                    result = Read::kWriteFailed;
                }
            }
        }
        fields = header_fields(h);
    }
    // Closing writes the file too: a close that fails may have left it
    // changed, which only the roll-back can take back.
    if (const int16_t closed = AX_ZU(int16_t{0}, h); closed != 0 && result == Read::kDone) {
        why = closed;
        result = Read::kWriteFailed;
    }
    if (result != Read::kDone) points.clear();
    return result;
}

// The alignment as written holds every main point and the header it had:
// read back before the conversion counts as done.
bool written_whole(int16_t number, size_t points, const Fields& fields) {
    const int16_t h = AX_AUF(int16_t{0}, number);
    if (h <= 0) return false;
    const bool whole = AX_INFO(int16_t{1}, h) == static_cast<int16_t>(points) &&
                       (!fields.present || header_fields(h).value == fields.value);
    return AX_ZU(int16_t{0}, h) == 0 && whole;
}

// Writes the alignment anew: 0, -1 aborted, or the failing status (< 0)
// with `why` set.
int16_t write_alignment(int16_t number, const std::vector<MainPoint>& points, const Fields& fields, int16_t& why) {
    int16_t class_word = 0;
    const int16_t w = AX_NEU(int16_t{0}, number, class_word);
    if (w <= 0) {
        why = w < 0 ? w : int16_t{-1};
        return -2;
    }
    int16_t result = 0;
    for (const MainPoint& p : points) {
        if (aborted(0)) {
            result = -1;
            break;
        }
        if (const int16_t st = AX_HPWR(int16_t{0}, w, p.data()); st < 0) {
            why = st;
            result = -2;
            break;
        }
    }
    // Closing writes the alignment's directory entry: part of the writing.
    if (const int16_t st = AX_ZU(int16_t{0}, w); st != 0 && result == 0) {
        why = st;
        result = -2;
    }
    if (result == 0 && !written_whole(number, points.size(), fields)) {
        why = -1;
        result = -2;
    }
    return result;
}

// A backup beside a file that still holds a re-creation half done was made
// by a run that stopped while converting: it is the file as it was before
// that run, and is put back before a new copy would overwrite it. False
// when it cannot be put back.
bool take_back_interrupted() {
    if (!cvmod::file_exists(kBackup) || !read_directory(kFile).half_done) return true;
    return cvmod::replace_file(kFile, kBackup, kAside) != cvmod::Replaced::kFailed;
}

void convert(int16_t& status) {
    if (g.numbers.empty()) return;
    say(kTxtConverting);
    const bool was_open = database_open();
    // Closed around the copy, so that the file is complete on disk.
    const bool closed = (!was_open || AX_END(int16_t{0}) == 0) && !database_open();
    const bool copied = closed && take_back_interrupted() && cvmod::copy_file(kFile, kBackup) == 0;
    const bool opened = AX_INI(int16_t{0}) >= 0;
    std::vector<int16_t> numbers;
    if (!copied || !opened || !list_alignments(numbers)) {
        if (opened && !was_open) (void)AX_END(int16_t{0});
        say(kTxtInternal);
        cvmod::warning();
        status = 1;
        return;
    }
    plat::FileInfo info;
    const int64_t file_size = plat::file_info(kFile, info) == 0 ? static_cast<int64_t>(info.size) : 0;
    bool left_alone = false;
    std::vector<MainPoint> points;
    for (const int16_t number : numbers) {
        if (aborted(1)) {
            status = -1;
            break;
        }
        int16_t why = 0;
        Fields fields;
        const Read read = read_alignment(number, file_size, points, fields, why);
        if (read == Read::kAborted) {
            status = -1;
            break;
        }
        if (read == Read::kNoMemory) {
            status = -3;
            break;
        }
        if (read == Read::kWriteFailed) {
            say(kTxtCannotWrite, {number, why});
            cvmod::error();
            status = -2;
            break;
        }
        if (read == Read::kUnreadable) {
            say(kTxtUnreadable, {number, why});
            cvmod::warning();
            left_alone = true;
            continue;
        }
        const int16_t written = write_alignment(number, points, fields, why);
        points.clear();
        if (written == -2) {
            say(kTxtCannotWrite, {number, why});
            cvmod::error();
            status = -2;
            break;
        }
        if (written == -1) {
            status = -1;
            break;
        }
    }
    // Closing writes the directory and the free blocks: a failure there
    // leaves the file incomplete, and the backup is what the roll-back needs.
    const int16_t ended = was_open ? int16_t{0} : AX_END(int16_t{0});
    if (ended != 0 && status >= 0) {
        cvmod::say(kTxtIncomplete, {kFile, kBackup});
        cvmod::error();
        status = -2;
    }
    // The file on disk must name every alignment before the conversion counts.
    if (status >= 0 && !was_open) {
        const Directory d = read_directory(kFile);
        bool whole = d.ok && !d.half_done;
        for (const int16_t n : numbers) whole = whole && d.alignments.count(n) != 0;
        if (!whole) {
            cvmod::say(kTxtIncomplete, {kFile, kBackup});
            cvmod::error();
            status = -2;
        }
    }
    if (status == 0 && left_alone) status = 1;
    if (status == 0) say(kTxtDone);
}

// ---- Commit and roll-back.

// The file on disk holds what the backup holds.
bool complete() {
    if (same_content(kFile, kBackup)) return true;
    const Directory old = read_directory(kBackup), now = read_directory(kFile);
    if (!old.ok || !now.ok || now.half_done) return false;
    for (const int16_t n : old.alignments)
        if (now.alignments.count(n) == 0) return false;
    return true;
}

void commit(int16_t& status) {
    if (!cvmod::file_exists(kBackup)) return;
    const bool was_open = database_open();
    if (was_open) (void)AX_END(int16_t{0});
    if (!complete()) {
        cvmod::say(kTxtIncomplete, {kFile, kBackup});
        cvmod::error();
        status = -2;
    } else {
        (void)cvmod::delete_reported(kBackup, kTxtNotDeleted);
    }
    if (was_open) (void)AX_INI(int16_t{0});
}

void roll_back(int16_t&) {
    if (!cvmod::file_exists(kBackup)) {
        // An earlier roll-back stopped after putting the backup in place:
        // only the converted file under the aside name is left.
        if (cvmod::file_exists(kAside)) {
            if (!cvmod::file_exists(kFile))
                (void)plat::file_rename(kAside, kFile, false);
            else
                (void)cvmod::delete_reported(kAside, kTxtNotDeleted);
        }
        return;
    }
    const bool was_open = database_open();
    if (was_open) (void)AX_END(int16_t{0});
    // A file put back under an open database would be overwritten from its
    // memory: the backup stays until the database lets go.
    if (database_open()) {
        cvmod::say(kTxtNotRestored, {kFile, kBackup});
        cvmod::error();
        return;
    }
    (void)cvmod::replace_reported(kFile, kBackup, kAside, kMoveTexts);
    if (was_open) (void)AX_INI(int16_t{0});
}

}  // namespace

void CV_ALIGN(const int16_t& mode, int16_t& status) { cvmod::run(mode, status, {survey, convert, commit, roll_back}); }

namespace cv_align {

void set_report_hooks(const cvmod::ReportHooks& hooks) { cvmod::report_hooks() = hooks; }

void reset_state() { g = State{}; }

}  // namespace cv_align
