// The alignment file: alignments as lists of ACHSHPKT.MDS, their headers,
// main points appended in station order, the open block of each handle and
// the handle cache.
#include <cmath>
#include <cstring>
#include <new>
#include <set>
#include <string>

#include "alnbase/ax.h"
#include "alnbase/geom.h"
#include "alnbase/kondis.h"
#include "alnbase/mds.h"
#include "filesys/fileio.h"
#include "geom_internal.h"
#include "internal.h"
#include "screen/textout.h"
#include "velk/angles.h"
#include "velk/exec_info.h"
#include "velk/le.h"
#include "velk/msgbox.h"
#include "velk/ptv.h"
#include "velk/texts.h"

namespace alnbase {

void reset_walker();
void reset_bindings();
int16_t entry_walk_head(int16_t mode, const std::string& file, int16_t deleted, int16_t lowest, int16_t highest,
                        uint8_t* head);

namespace {

constexpr int16_t kNoHandle = -1401;
constexpr int16_t kBadNumber = -999;
constexpr int kHeaderLen = 186, kRecordLen = 114, kBlockLen = 218, kRecordInBlock = 104;
constexpr int16_t kTxtDate = 8600, kTxtTooOld = 8601, kTxtStillOpen = 8602, kTxtVersion = 22700;

char g_file[] = "ACHSHPKT.MDS";
char g_list[] = "ACHSE0000";
char g_backup[] = "$$$0000";
constexpr int32_t kFileLen = 12, kListLen = 9, kBackupLen = 7;

struct CacheEntry {
    int16_t number = 0, system = 0, handle = 0;
};
std::array<CacheEntry, 4> g_cache{};
int16_t g_next_slot = 0;

bool valid_number(int16_t n) { return n >= 1 && n <= 999; }

using Header = std::array<uint8_t, kHeaderLen>;
using Block = std::array<uint8_t, kBlockLen>;

Header fresh_header() {
    Header h{};
    AX_HDINIS(int16_t{0}, h.data());
    return h;
}

// True for a list with the alignment's header and record lengths; the
// lengths of an open list do not change, so this holds for every later read.
bool alignment_lengths(int16_t handle) {
    const ListObject* l = list_of(handle);
    return l != nullptr && l->lh.user_len == kHeaderLen && l->lh.rec_len == kRecordLen;
}

int16_t read_header(int16_t handle, Header& h) {
    if (list_of(handle) != nullptr && !alignment_lengths(handle)) return kDamaged;
    return LST_HREAD(handle, velk::to_addr(h.data()));
}
int16_t write_header(int16_t handle, const Header& h) { return LST_HWRITE(handle, velk::to_addr(h.data())); }

// The header to change: the stored one, or a fresh one when none exists yet.
int16_t header_for_change(int16_t handle, Header& h) {
    const int16_t st = read_header(handle, h);
    if (st == kNoListHeader) {
        h = fresh_header();
        return 0;
    }
    return st;
}

int16_t read_block(int16_t handle, Block& b) { return LST_BKOP(int16_t{1}, handle, velk::to_addr(b.data())); }
int16_t write_block(int16_t handle, const Block& b) { return LST_BKOP(int16_t{0}, handle, velk::to_addr(b.data())); }

int16_t fresh_block(int16_t handle, int16_t open_mode, int16_t number) {
    Block b{};
    velk::put_le16(&b[0], static_cast<uint16_t>(open_mode));
    velk::put_le16(&b[2], static_cast<uint16_t>(number));
    velk::put_le16(&b[4], static_cast<uint16_t>(dos_time_now()));
    return write_block(handle, b);
}

// The handle of an alignment given as a number or as a handle; a list
// under the alignment's name with other lengths is no alignment.
int16_t handle_of(bool is_number, int16_t value, ListObject** list = nullptr) {
    int16_t h = kNoHandle;
    if (is_number) {
        const int16_t got = AX_GETHND(int16_t{0}, value);
        if (got > 0) h = got;
    } else {
        const ListObject* l = list_of(value);
        if (l != nullptr && l->name == g_list) h = value;
    }
    if (h <= 0) return h;
    ListObject* l = list_of(h);
    if (l == nullptr || l->lh.user_len != kHeaderLen || l->lh.rec_len != kRecordLen) return kDamaged;
    if (list != nullptr) *list = l;
    return h;
}

int16_t open_handle(int16_t number) {
    for (auto& [h, l] : lists())
        if (l.number == number && l.name == g_list && list_of(h) != nullptr) return h;
    return 0;
}

// Opens an alignment list for reading. Its header and records are read
// into buffers of the alignment's fixed lengths, so a list stored with
// other lengths is damage and stays closed.
int16_t open_list(int16_t list_mode, char* list, int32_t list_len, int16_t number, int16_t memory) {
    const int16_t h = MDS_LSTAUF(list_mode, list, list_len, number, g_file, kFileLen, memory);
    if (h <= 0) return h;
    if (alignment_lengths(h)) return h;
    (void)MDS_LSTZU(int16_t{1}, h);  // opened for reading: nothing to lose
    return kDamaged;
}

double get(const uint8_t* p, int off) { return velk::get_f64(p + off); }
void put(uint8_t* p, int off, double v) { velk::put_f64(p + off, v); }

}  // namespace

int16_t alignment_handle(bool by_number, int16_t value, ListObject*& list) {
    list = nullptr;
    return handle_of(by_number, value, &list);
}

void hold_alignment(int16_t handle, bool hold) {
    const ListObject* l = list_of(handle);
    if (l == nullptr) return;
    if (MdsFile* f = file_of(l->file)) hold_file(*f, hold);
}

namespace {

// Handles of re-created alignments a main point failed to reach: their
// close puts the former alignment back instead of keeping a part.
std::set<int16_t>& spoiled() {
    static std::set<int16_t> s;
    return s;
}

// Drops the re-created alignment and puts the one set aside back under its
// name; 0 or the first failure.
[[nodiscard]] int16_t put_back(int16_t number) {
    const int16_t zero = 0;
    const int16_t cleared = MDS_LSTCLR(int16_t{1}, zero, zero, g_list, kListLen, number, g_file, kFileLen);
    const int16_t renamed = MDS_LSTREN(zero, g_backup, kBackupLen, number, g_list, kListLen, number, g_file, kFileLen);
    return cleared < 0 && cleared != kListNotFound ? cleared : renamed < 0 ? renamed : int16_t{0};
}

}  // namespace

void reset_ax() {
    g_cache = {};
    g_next_slot = 0;
    spoiled().clear();
}

}  // namespace alnbase

using namespace alnbase;

namespace alnbase {
void reset() {
    reset_angles();
    reset_geometry();
    reset_intersections();
    kon_reset();
    reset_mask_fields();
    reset_mds();
    reset_walker();
    reset_bindings();
    reset_ax();
}
}  // namespace alnbase

int16_t KOORSYS(const int16_t&) { return 0; }

int16_t AX_INI(const int16_t&) {
    char date[8];
    std::memset(date, ' ', sizeof date);
    char text[80];
    int16_t len = 0;
    const int16_t size = sizeof text;
    PTZEIL(kTxtVersion, text, sizeof text, size, len);
    // The version line comes before anything is opened: refused memory
    // opens nothing.
    try {
        std::string line(text, static_cast<size_t>(len > 0 ? len : 0));
        PTZEIL(kTxtDate, date, sizeof date, int16_t{8}, len);
        velk::texts::protocol_line(line + std::string(date, static_cast<size_t>(len > 0 ? len : 0)));
    } catch (const std::bad_alloc&) {
        return kRefused;
    }
    const int16_t fh = MDS_AUF(int16_t{1}, g_file, kFileLen, int16_t{1024});
    if (fh < 0) return fh;
    const int16_t st = MDS_REGLST(int16_t{1}, fh);
    char built[8];
    VERS_ALNBASE(built, sizeof built, int16_t{1});
    if (PTBVER(kTxtDate, built, sizeof built) == 0)
        MLD_ALLG(int16_t{0}, int16_t{0}, kTxtTooOld, "", 0, int16_t{0}, int16_t{-1}, int16_t{0});
    return st;
}

int16_t AX_END(const int16_t&) {
    // Everything is closed whatever fails; the first failure is the result,
    // since a failed close can leave the file's directory or free blocks unwritten.
    int16_t result = 0;
    const auto keep = [&result](int16_t st) {
        if (st < 0 && result == 0) result = st;
    };
    for (int guard = 0; guard < 32768; ++guard) {
        int16_t h = 0, number = 0;
        for (auto& [handle, l] : lists())
            if (l.name == g_list && list_of(handle) != nullptr) {
                h = handle;
                number = l.number;
                break;
            }
        if (h == 0) break;
        BEEP();
        PTVEIN(kTxtStillOpen);
        PTVI2(number);
        PTVI2(h);
        char line[120];
        std::memset(line, ' ', sizeof line);
        PTVKOP(int16_t{11}, line, sizeof line, int16_t{sizeof line});
        const int16_t len = PTV_LENG(int16_t{0});
        std::string_view text(line, static_cast<size_t>(len > 0 && len < 120 ? len : 120));
        while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
        velk::texts::protocol_line(text);  // from the stack: the ending needs no memory
        // Every share goes, and a handle that cannot be closed is dropped.
        const ListObject* l = list_of(h);
        const int16_t shares = l->shares;
        keep(AX_ZU(int16_t{0}, h));
        if (const ListObject* left = list_of(h); left != nullptr && left->shares == shares) {
            const int16_t file = left->file;
            drop_list(h);
            keep(register_user(file, 0));
        }
    }
    if (const int16_t h = file_object(g_file); h > 0) keep(MDS_REGLST(int16_t{0}, h));
    for (int16_t lib = 1; lib <= 4; ++lib) NEEDSYMB(int16_t{1}, lib, int16_t{0});
    return result;
}

int16_t AX_GETHND(const int16_t& mode, const int16_t& value) {
    const int units = mode % 10, tens = (mode / 10) % 10;
    int slot = -1;
    // Only a look-up by number and a release use the slot found.
    for (int i = 0; i < 4 && (tens == 1 || units == 9); ++i) {
        const CacheEntry& c = g_cache[static_cast<size_t>(i)];
        const bool match =
            tens == 1 ? (c.number == value && c.system == 0 && c.handle != 0) : (c.handle == value && c.handle != 0);
        if (match) {
            slot = i;
            break;
        }
    }
    if (tens == 1 && units == 0 && slot >= 0) {
        // A handle closed behind the cache's back is not handed out again.
        const int16_t h = g_cache[static_cast<size_t>(slot)].handle;
        const ListObject* l = list_of(h);
        if (l != nullptr && l->name == g_list && l->number == value) return h;
    }
    if (units == 9) {
        if (slot < 0) return -1;
        g_cache[static_cast<size_t>(slot)] = CacheEntry{};
        g_next_slot = static_cast<int16_t>(slot - 1 < 0 ? 3 : slot - 1);
        return 0;
    }
    const int16_t h = open_handle(value);
    if (h > 0) {
        g_next_slot = static_cast<int16_t>(g_next_slot >= 3 ? 0 : g_next_slot + 1);
        g_cache[static_cast<size_t>(g_next_slot)] = CacheEntry{value, 0, h};
    }
    return h;
}

int16_t AX_EXIST(const int16_t& mode, const int16_t& number) {
    if (!valid_number(number)) return 0;
    if (LST_EXIST(g_file, kFileLen, g_list, kListLen, number) != 1) return 0;
    if (mode != 0) return 1;
    const int16_t h = MDS_LSTAUF(int16_t{1}, g_list, kListLen, number, g_file, kFileLen, int16_t{kBlockLen});
    if (h <= 0) return 0;
    (void)MDS_LSTZU(int16_t{1}, h);  // opened for reading: nothing to lose
    return 1;
}

int16_t AX_AUF(const int16_t& mode, const int16_t& number) {
    if (!valid_number(number)) return kBadNumber;
    if (mode != 0 && mode != 1 && mode != 2 && mode != 10) return -2;
    const int16_t list_mode = mode == 10 ? int16_t{10} : int16_t{1};
    int16_t h = 0;
    try {
        h = open_list(list_mode, g_list, kListLen, number, int16_t{kBlockLen});
        if (h <= 0) return h;
        if (const int16_t st = fresh_block(h, static_cast<int16_t>(mode & 0xff), number); st < 0) {
            // The caller gets no handle to close it with.
            (void)MDS_LSTZU(int16_t{1}, h);  // opened for reading here: nothing to lose
            return st;
        }
        return h;
    } catch (const std::bad_alloc&) {
        // Refused memory: the open this call made is undone.
        if (h > 0) (void)MDS_LSTZU(int16_t{1}, h);  // opened for reading here: nothing to lose
        return kRefused;
    }
}

int16_t AX_CLR(const int16_t&, const int16_t& number) {
    if (!valid_number(number)) return kBadNumber;
    const int16_t zero = 0;
    const int16_t st = MDS_LSTCLR(int16_t{1}, zero, zero, g_list, kListLen, number, g_file, kFileLen);
    // The companion goes only with its alignment: an alignment that stays
    // (open, not found, not deleted) keeps it.
    if (st < 0) return st;
    char companion[16];
    std::snprintf(companion, sizeof companion, "AXE%03d00.MD7", number);
    // A companion left behind would go with the next alignment of the number.
    if (FILEXI(companion, 12) == 1)
        if (const int16_t gone = C_UNLINK(companion, 12); gone < 0) return gone;
    return st;
}

namespace {

// What a re-creation has done so far: undone when it ends by an exception.
struct Recreation {
    bool backup = false;
    int16_t handle = 0;
};

int16_t recreate(const int16_t& mode, const int16_t& number, int16_t& class_word, Recreation& done) {
    if (!valid_number(number)) return kBadNumber;
    const bool backup_wanted = (mode & 256) == 0;
    bool& backup = done.backup;
    bool have_header = false;
    int16_t word1 = 0, word2 = 0;
    Header old{};
    const int16_t zero = 0;
    if (backup_wanted) {
        // A left-over backup may or may not be there: the rename below tells.
        static_cast<void>(MDS_LSTCLR(int16_t{1}, zero, zero, g_backup, kBackupLen, number, g_file, kFileLen));
        const bool existed = LST_EXIST(g_file, kFileLen, g_list, kListLen, number) == 1;
        const int16_t ren = MDS_LSTREN(zero, g_list, kListLen, number, g_backup, kBackupLen, number, g_file, kFileLen);
        backup = ren == 0;
        // An alignment that cannot be set aside would be overwritten with no way back.
        if (existed && !backup) {
            // A rename that failed after its entry was written (the file's
            // header behind it) has set the alignment aside all the same.
            if (LST_EXIST(g_file, kFileLen, g_list, kListLen, number) != 1 &&
                LST_EXIST(g_file, kFileLen, g_backup, kBackupLen, number) == 1)
                // Undoing: the failed rename is the answer; the backup stays findable.
                static_cast<void>(
                    MDS_LSTREN(zero, g_backup, kBackupLen, number, g_list, kListLen, number, g_file, kFileLen));
            return ren < 0 ? ren : int16_t{-1};
        }
        if (backup) {
            if (MDS_BFLES(int16_t{2}, g_file, kFileLen, g_backup, kBackupLen, number, word2, word1) != 0)
                word1 = word2 = 0;
            class_word = word2;
            const int16_t h = open_list(int16_t{1}, g_backup, kBackupLen, number, zero);
            if (h > 0) {
                have_header = read_header(h, old) == 0;
                (void)MDS_LSTZU(int16_t{1}, h);  // opened for reading: nothing to lose
            }
        }
    }
    const int16_t list_mode = backup_wanted ? int16_t{1} : int16_t{257};
    const int16_t h = MDS_LSTNEU(list_mode, g_list, kListLen, g_file, kFileLen, int16_t{1024}, number, class_word,
                                 int16_t{kHeaderLen}, int16_t{kRecordLen}, int16_t{kBlockLen});
    if (h > 0) done.handle = h;
    if (h < 0) {
        if (backup_wanted) {
            // Undoing: the failure is the answer; a backup not renamed back stays findable.
            static_cast<void>(put_back(number));
        }
        return h;
    }
    if (backup) {
        // Without its old flags and header the re-created alignment would
        // lose its display flags, kind and settings: give up and put the old
        // one back.
        const int16_t flags = MDS_BFSHR(int16_t{2}, g_file, kFileLen, g_list, kListLen, number, word2, word1);
        if (flags != 0 || have_header) {
            if (const int16_t st = flags != 0 ? flags : write_header(h, old); st != 0) {
                (void)MDS_LSTZU(int16_t{1}, h);  // giving up: the failure is the answer
                // Undoing: the failure is the answer; a backup not renamed back stays findable.
                static_cast<void>(put_back(number));
                return st < 0 ? st : int16_t{-1};
            }
        }
    }
    if (const int16_t st = fresh_block(h, mode == 0 ? int16_t{3} : zero, number); st < 0) {
        // Not marked as re-created, its close would keep the empty list.
        (void)MDS_LSTZU(int16_t{1}, h);  // giving up: the failure is the answer
        // Undoing: the failure is the answer; a backup not renamed back stays findable.
        if (backup) static_cast<void>(put_back(number));
        return st;
    }
    return h;
}

}  // namespace

int16_t AX_NEU(const int16_t& mode, const int16_t& number, int16_t& class_word) {
    Recreation done;
    try {
        return recreate(mode, number, class_word, done);
    } catch (const std::bad_alloc&) {
        // Refused memory: the new list goes, the former alignment comes back.
        if (done.handle > 0) (void)MDS_LSTZU(int16_t{1}, done.handle);  // giving up: -1 is the answer
        if (done.backup) static_cast<void>(put_back(number));           // undoing: -1 is the answer
        return kRefused;
    }
}

namespace {

int16_t close_alignment(const int16_t& mode, const int16_t& alignment) {
    const bool by_number = (mode & 0xff) == 1;
    if (by_number && !valid_number(alignment)) return kBadNumber;
    const int16_t h = handle_of(by_number, alignment);
    if (h <= 0) return h;
    Block b{};
    if (const int16_t st = read_block(h, b); st < 0) return st;
    const int16_t number = velk::get_i16(&b[2]);
    const bool recreated = velk::get_i16(&b[0]) == 3 && (mode & 256) == 0;
    const bool failed = spoiled().erase(h) > 0;
    if (const int16_t st = MDS_LSTZU(int16_t{1}, h); st != 0) {
        // A re-created alignment not closed whole is not kept in place of
        // the former one. Its list, still open after the failed close,
        // goes unwritten first: open, it could not be put back, and the
        // alignment could not be opened again.
        if (recreated) {
            list_drop(h);
            static_cast<void>(put_back(number));  // undoing: the failed close is the answer
            if (by_number)
                AX_GETHND(int16_t{19}, alignment);
            else
                AX_GETHND(int16_t{9}, h);
        }
        return st;
    }
    // Only a former alignment is put back: a new one keeps what reached it.
    if (recreated && failed && LST_EXIST(g_file, kFileLen, g_backup, kBackupLen, number) == 1) {
        const int16_t back = put_back(number);
        if (by_number)
            AX_GETHND(int16_t{19}, alignment);
        else
            AX_GETHND(int16_t{9}, h);
        return back < 0 ? back : kRefused;
    }
    // The handle is closed from here on; a failed write of the steps below
    // is the result once the cache has let the handle go.
    int16_t result = 0;
    if (recreated) {
        const int16_t zero = 0;
        // No backup (a new alignment) is not a failure.
        if (const int16_t st = MDS_LSTCLR(int16_t{1}, zero, zero, g_backup, kBackupLen, number, g_file, kFileLen);
            st < 0 && st != kListNotFound)
            result = st;
        const int16_t w = AX_AUF(int16_t{10}, number);
        if (w < 0 && result == 0) result = w;
        if (w > 0) {
            std::array<uint8_t, kRecordLen> first{}, last{};
            int16_t n = 0;
            if (LST_READ(int16_t{1}, n, w, velk::to_addr(first.data())) == 0 &&
                LST_READ(int16_t{4}, n, w, velk::to_addr(last.data())) == 0) {
                Header hd{};
                // Only a missing header is made afresh: one that could not be
                // read is left as stored, not replaced by a blank one.
                const int16_t read = read_header(w, hd);
                if (read == kNoListHeader) hd = fresh_header(), velk::put_le16(&hd[2], 0);
                const double de = get(last.data(), 32) - get(first.data(), 32);
                const double dn = get(last.data(), 40) - get(first.data(), 40);
                uint16_t flags = velk::get_le16(&hd[2]);
                if (std::sqrt(de * de + dn * dn) <= static_cast<double>(0.00005f))
                    flags |= 1;
                else
                    flags &= static_cast<uint16_t>(~1u);
                velk::put_le16(&hd[2], flags);
                if (read != 0 && read != kNoListHeader) {
                    if (result == 0) result = read;
                } else if (const int16_t st = write_header(w, hd); st < 0 && result == 0) {
                    result = st;
                }
            }
            if (const int16_t st = MDS_LSTZU(zero, w); st < 0 && result == 0) result = st;
        }
    }
    if (by_number)
        AX_GETHND(int16_t{19}, alignment);
    else
        AX_GETHND(int16_t{9}, h);
    return result;
}

}  // namespace

int16_t AX_ZU(const int16_t& mode, const int16_t& alignment) {
    const bool by_number = (mode & 0xff) == 1;
    const int16_t h = by_number && !valid_number(alignment) ? kBadNumber : handle_of(by_number, alignment);
    try {
        return close_alignment(mode, alignment);
    } catch (const std::bad_alloc&) {
        // Refused memory: the alignment is closed all the same and its
        // handle given back, so it can be opened again.
        if (h > 0 && list_of(h) != nullptr) (void)MDS_LSTZU(int16_t{1}, h);  // the refusal is the answer
        if (h > 0) spoiled().erase(h);
        if (by_number)
            AX_GETHND(int16_t{19}, alignment);
        else if (h > 0)
            AX_GETHND(int16_t{9}, h);
        return kRefused;
    }
}

int16_t AX_HPRD(const int16_t& mode, const int16_t& alignment, int16_t& record, void* main_point) {
    ListObject* l = nullptr;
    const int16_t h = handle_of((mode / 10) % 10 == 1, alignment, &l);
    if (h <= 0 || l == nullptr) return kNoHandle;
    const int16_t direction = static_cast<int16_t>(mode % 10);
    return list_read(*l, direction, record, static_cast<uint8_t*>(main_point));
}

namespace {

int16_t write_main_point(int16_t h, const void* main_point) {
    Header hd{};
    double ext[4] = {1e300, 1e300, -1e300, -1e300};
    if (const int16_t st = read_header(h, hd); st == 0) {
        for (int i = 0; i < 4; ++i) ext[i] = get(hd.data(), 82 + 8 * i);
    } else if (st == kNoListHeader) {
        hd = fresh_header();
    } else {
        return st;  // a header that could not be read is not replaced by a blank one
    }
    Block b{};
    if (const int16_t st = read_block(h, b); st < 0) return st;
    std::array<uint8_t, kRecordLen> r{};
    std::memcpy(r.data(), main_point, kRecordLen);
    double dir = get(r.data(), 76);
    put(r.data(), 76, NORMWI(dir, 0.0));
    int16_t k = 0;
    const int16_t result = LST_WRITE(int16_t{0}, h, k, velk::to_addr(r.data()));
    if (result < 0) return result;
    uint8_t* p = &b[kRecordInBlock];
    if (k == 1) {
        const double e = get(r.data(), 32), n = get(r.data(), 40);
        ext[0] = e, ext[1] = n, ext[2] = e + 0.001, ext[3] = n + 0.001;
    } else if (k >= 2) {
        const double length = get(r.data(), 8) - get(p, 8);
        put(p, 24, length);
        const int16_t type = velk::get_i16(p), next_type = velk::get_i16(r.data());
        const double radius = get(p, 48), dir = get(p, 76);
        if (type == 0) {
            put(p, 56, radius);
            put(p, 84, dir);
        } else if (type == 1 || type == -1) {
            put(p, 56, radius);
            put(p, 84, dir - length / radius);
        } else {
            put(p, 56, (type < 0) != (next_type < 0) ? 0.0 : get(r.data(), 48));
            put(p, 84, get(r.data(), 76));
        }
        double end_dir = get(p, 84);
        put(p, 84, NORMWI(end_dir, 0.0));
        SETDIM(p, r.data(), ext[0], ext[1], ext[2], ext[3]);
        int16_t prev = static_cast<int16_t>(k - 1);
        if (const int16_t st = LST_WRITE(int16_t{1}, h, prev, velk::to_addr(p)); st < 0) return st;
    }
    const double end_dir = get(p, 84);
    const double jump = std::fabs(end_dir - get(r.data(), 76));
    const double eps = WNK_PI() * 1e-6 / 200.0;
    velk::put_le16(&b[6], static_cast<uint16_t>(k));
    if (k >= 2 && jump > eps && jump < 2 * WNK_PI() - eps)
        velk::put_le16(&r[4], static_cast<uint16_t>(velk::get_le16(&r[4]) | 1));
    std::memcpy(p, r.data(), kRecordLen);
    if (const int16_t st = write_block(h, b); st < 0) return st;
    for (int i = 0; i < 4; ++i) put(hd.data(), 82 + 8 * i, ext[i]);
    if (const int16_t st = write_header(h, hd); st < 0) return st;
    return result;
}

}  // namespace

int16_t AX_HPWR(const int16_t& mode, const int16_t& alignment, const void* main_point) {
    const int16_t h = handle_of(mode == 1, alignment);
    if (h <= 0) return kNoHandle;
    const int16_t st = write_main_point(h, main_point);
    // The alignment is missing a point it was given: not to be kept.
    if (st < 0) spoiled().insert(h);
    return st;
}

int16_t AX_STAE(const int16_t& mode, const int16_t& alignment, double& start, double& end) {
    // A handle is any the registry gives (up to 32700); only a number is
    // bound to 1..999.
    if (mode == 1 ? !valid_number(alignment) : alignment < 1) return kBadNumber;
    const int16_t h = handle_of(mode == 1, alignment);
    if (h <= 0) return kNoHandle;
    std::array<uint8_t, kRecordLen> r{};
    int16_t n = 0;
    int16_t st = LST_READ(int16_t{1}, n, h, velk::to_addr(r.data()));
    if (st == 0) start = get(r.data(), 8);
    st = LST_READ(int16_t{4}, n, h, velk::to_addr(r.data()));
    if (st == 0) end = get(r.data(), 8);
    return st;
}

int16_t AX_INFO(const int16_t& kind, const int16_t& handle) {
    if (kind == 0) return LST_INFO(int16_t{4}, handle);
    if (kind == 1) return LST_INFO(int16_t{3}, handle);
    return 0;
}

int16_t AX_NEXTHP(const int16_t& mode, const int16_t& alignment, const double& tolerance, double& station) {
    const int units = mode % 10, tens = (mode / 10) % 10;
    const int16_t h = handle_of(tens == 1, alignment);
    if (h <= 0) return kNoHandle;
    std::array<uint8_t, kRecordLen> scratch{};
    double at = station;
    if (const int16_t st = AX_XY(static_cast<int16_t>(tens == 1 ? 1 : 0), alignment, at, scratch.data()); st < 0)
        return st;
    double tol = 0;
    if (units == 0)
        tol = 0.0005;
    else if (units == 1)
        tol = 0.00005;
    else if (units == 3)
        tol = tolerance;
    else
        return -997;
    std::array<uint8_t, kRecordLen> r{};
    int16_t n = 0;
    int16_t st = LST_READ(int16_t{2}, n, h, velk::to_addr(r.data()));
    bool have_next = st == 0, have_prev = false;
    int16_t next_no = n, prev_no = 0;
    double s_next = have_next ? get(r.data(), 8) : 0, s_prev = 0;
    if (have_next) {
        prev_no = static_cast<int16_t>(next_no - 1);
    } else {
        int16_t m = 0;
        if (LST_READ(int16_t{4}, m, h, velk::to_addr(r.data())) == 0) prev_no = m;
    }
    if (prev_no > 0) {
        int16_t m = prev_no;
        st = LST_READ(int16_t{0}, m, h, velk::to_addr(r.data()));
        have_prev = st == 0;
        if (have_prev) s_prev = get(r.data(), 8);
    }
    const double dn = have_next ? std::fabs(station - s_next) : tol;
    const double dp = have_prev ? std::fabs(station - s_prev) : tol;
    int16_t snap = 0;
    if (dn <= dp) {
        if (dn < tol) snap = next_no;
    } else if (dp < tol) {
        snap = prev_no;
    }
    if (snap == 0) return st;
    station = snap == next_no && have_next ? s_next : s_prev;
    if (const int16_t rd = LST_READ(int16_t{0}, snap, h, velk::to_addr(r.data())); rd != 0) return rd;
    return 1;
}

int16_t AX_LST(const int16_t& deleted, const int16_t& lowest, const int16_t& highest, int16_t* numbers,
               const int16_t& capacity, int16_t& count) {
    count = 0;
    uint8_t head[kHeadSize];
    for (int16_t mode = 11; entry_walk_head(mode, g_file, deleted, lowest, highest, head) == 0; mode = 12) {
        if (field_name(reinterpret_cast<const char*>(head + 4), kNameMax) != g_list) continue;
        if (count < capacity) numbers[count++] = velk::get_i16(head + 2);
    }
    return 0;
}

int16_t AXNLST(int16_t* numbers, const int16_t& capacity, int16_t& count) {
    return AX_LST(int16_t{0}, int16_t{1}, int16_t{0}, numbers, capacity, count);
}

int16_t AX_BFLAG(const int16_t& mode, const int16_t& number, const int16_t& bit) {
    if (mode < 0 || mode > 2 || bit < 0 || bit > 15) return 0;
    int16_t word1 = 0, word2 = 0;
    if (MDS_BFLES(int16_t{0}, g_file, kFileLen, g_list, kListLen, number, word2, word1) != 0) return 0;
    const uint16_t mask = static_cast<uint16_t>(1u << bit);
    if (mode == 0) return (static_cast<uint16_t>(word1) & mask) != 0 ? 1 : 0;
    word1 = static_cast<int16_t>(mode == 1 ? (static_cast<uint16_t>(word1) | mask)
                                           : (static_cast<uint16_t>(word1) & ~mask));
    // A flag that could not be stored is not set.
    if (MDS_BFSHR(int16_t{0}, g_file, kFileLen, g_list, kListLen, number, word2, word1) != 0) return 0;
    return mode == 1 ? 1 : 0;
}

int16_t AX_HDINIS(const int16_t&, void* header) {
    auto* h = static_cast<uint8_t*>(header);
    std::memset(h, 0, kHeaderLen);
    put(h, 82, 1e30);
    put(h, 90, 1e30);
    put(h, 98, -1e30);
    put(h, 106, -1e30);
    std::memset(h + 130, ' ', 40);
    return 0;
}

namespace {
int field_offset(int16_t field) {
    static constexpr int kOffsets[] = {0, 1, 2, 4, 70, 72, 74, 76, 78, 80, 170, 172};
    return field >= 0 && field <= 11 ? kOffsets[field] : -1;
}
}  // namespace

int16_t AX_HDRI2(const int16_t& field, const int16_t& handle, int16_t& value) {
    const int off = field_offset(field);
    if (off < 0) return -9;
    Header h{};
    if (const int16_t st = read_header(handle, h); st < 0) return st;
    int16_t v = field <= 1 ? static_cast<int16_t>(static_cast<int8_t>(h[static_cast<size_t>(off)]))
                           : velk::get_i16(&h[static_cast<size_t>(off)]);
    if (field == 4 && (v < 0 || v > 999)) v = 0;
    if (field >= 5 && field <= 9 && (v < 0 || v > 99)) v = 0;
    value = v;
    return 0;
}

int16_t AX_HDWI2(const int16_t& field, const int16_t& handle, const int16_t& value) {
    const int off = field_offset(field);
    if (off < 0) return -9;
    Header h{};
    if (const int16_t st = header_for_change(handle, h); st < 0) return st;
    if (field <= 1)
        h[static_cast<size_t>(off)] = static_cast<uint8_t>(value & 0xff);
    else
        velk::put_le16(&h[static_cast<size_t>(off)], static_cast<uint16_t>(value));
    return write_header(handle, h);
}

int16_t AX_HDMIMA(const int16_t& mode, const int16_t& handle, double& min_east, double& min_north, double& max_east,
                  double& max_north) {
    double* v[] = {&min_east, &min_north, &max_east, &max_north};
    Header h{};
    if (mode == 0) {
        if (const int16_t st = read_header(handle, h); st < 0) return st;
        for (int i = 0; i < 4; ++i) *v[i] = get(h.data(), 82 + 8 * i);
        return 0;
    }
    if (mode != 1) return -9;
    if (const int16_t st = header_for_change(handle, h); st < 0) return st;
    for (int i = 0; i < 4; ++i) put(h.data(), 82 + 8 * i, *v[i]);
    return write_header(handle, h);
}

int16_t AX_HDTRASP(const int16_t& mode, const int16_t& handle, void* parameters) {
    Header h{};
    if (mode == 0) {
        if (const int16_t st = read_header(handle, h); st < 0) return st;
        if ((h[0] != 2 && h[0] != 4) || (velk::get_le16(&h[2]) & 0x100) == 0) return -8;
        std::memcpy(parameters, &h[6], 64);
        return 0;
    }
    if (mode != 1) return -9;
    if (const int16_t st = header_for_change(handle, h); st < 0) return st;
    if (h[0] != 2 && h[0] != 4) return -7;
    std::memcpy(&h[6], parameters, 64);
    velk::put_le16(&h[2], static_cast<uint16_t>(velk::get_le16(&h[2]) | 0x100));
    return write_header(handle, h);
}

// The whole header as the caller gives it, its kind byte included.
int16_t AX_HDWR(const int16_t& mode, const int16_t& alignment, const void* header) {
    const int16_t h = handle_of(mode == 1, alignment);
    if (h <= 0) return kNoHandle;
    Header hd{};
    std::memcpy(hd.data(), header, kHeaderLen);
    return write_header(h, hd);
}

int16_t AXHPWR(const int16_t&, const int16_t& number, const double& station, const double& east, const double& north,
               const double& radius, const double& parameter, const double& bearing, int16_t& status) {
    std::array<uint8_t, kRecordLen> r{};
    double rad = radius, par = parameter;
    int16_t type = 0;
    if (par == 0) {
        type = rad == 0 ? int16_t{0} : int16_t{1};
    } else {
        const double k = std::trunc(par / 10000.0);
        type = static_cast<int16_t>(std::fabs(k) + 2);
        par -= k * 10000.0;
        if (std::fabs(rad) <= 0.00011) rad = 0;
    }
    if (radius < 0) type = static_cast<int16_t>(-type);
    velk::put_le16(&r[0], static_cast<uint16_t>(type));
    put(r.data(), 8, station);
    put(r.data(), 32, east);
    put(r.data(), 40, north);
    put(r.data(), 48, rad);
    put(r.data(), 64, par);
    put(r.data(), 76, WNK_PI() / 2 - bearing);
    const int16_t st = AX_HPWR(int16_t{1}, number, r.data());
    status = static_cast<int16_t>(st < 0 ? -st : st);
    return status;
}
