// The point database interface: opening and closing the file set, finding
// points, and reading, creating, changing and deleting whole points. Every
// change keeps store, number index and coordinate index consistent: index
// entries are made before the record is written and taken back when the
// write fails; an inconsistency found on the way flags the index (or the
// store) for the rebuild at the next open.
#include <cstring>
#include <new>
#include <string>

#include "lookup_internal.h"
#include "numbers_internal.h"
#include "pdb_internal.h"
#include "platform/files.h"
#include "coordindex_internal.h"
#include "ptbase/coordindex.h"
#include "ptbase/numbers.h"
#include "ptbase/numindex.h"
#include "ptbase/pdb.h"
#include "ptbase/store.h"
#include "screen/textout.h"
#include "screen/textwin.h"
#include "screen/window.h"
#include "store_internal.h"
#include "support.h"
#include "velk/msgbox.h"
#include "velk/ptv.h"

extern "C" void VERS_PTBASE(char* text, int32_t text_len, const int16_t& mode);

using namespace ptbase;
namespace st = ptbase::store;

namespace ptbase::pdb {
namespace {

OpenState g_state;
PdbMessageHook g_message_hook = nullptr;
PdbStopHook g_stop_hook = nullptr;
bool g_message_window = false;  // a kind-10 box of the default hook is open

const char* const kNames[] = {"velkx", "velkxumf", "velkxtmp"};
const char* const kExtensions[] = {".pks", ".pkf", ".pkn", ".pke"};

}  // namespace

OpenState& state() { return g_state; }

std::string file_name(int code) {
    const int set = code / 10;
    const int member = code % 10;
    if (code < 1 || set > 2 || member < 1 || member > 4) return {};
    return std::string(kNames[set]) + kExtensions[member - 1];
}

int16_t message(int16_t kind, int16_t text_no, const int32_t* values, int count, int16_t help, int16_t position) {
    if (g_message_hook != nullptr) return g_message_hook(kind, text_no, values, count, help);
    int16_t n = text_no;
    if (count > 0) {
        PTV_EIN(text_no);
        for (int i = 0; i < count; ++i) PTVI4(values[i]);
        n = 0;
    }
    const int16_t zero = 0, depth_key = 100;
    const int16_t depth = BF_INFO(depth_key);
    const int16_t r = MLD_ALLG(kind, position, n, "", 0, zero, help, zero);
    // Closed later is the box that is there: one that could not be opened
    // is not (that would close the caller's window), one opened and then
    // answered with a failure is.
    if (kind == velk::msgbox::kKindOpen && BF_INFO(depth_key) > depth) g_message_window = true;
    return r;
}

void close_message() {
    if (g_message_window) RWIND();
    g_message_window = false;
}

bool ask_stop(int16_t n) {
    if (g_stop_hook != nullptr) return g_stop_hook(n);
    return KSTOP(n) == 1;
}

void close_files() {
    const int16_t zero = 0;
    PKS_ZUI(zero);
    PKF_ZU_W(zero, nullptr, 0);
    PKN_ZUI(zero);
}

bool converts_older() {
    char version[8];
    const int16_t mode = 0;
    VERS_PTBASE(version, 8, mode);
    const int32_t n = velk::field_length(version, 8);
    return n > 0 && version[n - 1] == '*';
}

int32_t star_value(const char key[16]) {
    if (key[0] != '~') return 0;
    int32_t v = 0;
    for (int i = 1; i <= 8; ++i) {
        if (key[i] < '0' || key[i] > '9') return 0;
        v = v * 10 + (key[i] - '0');
    }
    return v;
}

int16_t index_position(int16_t key, double easting, double northing, int16_t code, int32_t index) {
    const int16_t flags = 0;
    const int16_t r = PKFNEU(key, easting, northing, flags, code, index);
    if (r < 0 && r != -15 && r != -17) {
        HD& hd = store::memory_header();
        hd.sflg = static_cast<int16_t>(hd.sflg | kRebuildCoordIndex);
    }
    return r;
}

void take_back_indexes(const PKS_SATZ* before, const PKS_SATZ& now, int32_t index) {
    HD& hd = store::memory_header();
    int16_t bits = 0;
    if (before == nullptr) {
        if (PKN_LOE(now.key, 16) != 0) bits |= kRebuildNumberIndex;
    } else if (std::memcmp(before->key, now.key, 16) != 0) {
        if (PKN_LOE(now.key, 16) != 0 || PKNNEU(before->key, 16, index) != 0) bits |= kRebuildNumberIndex;
    }
    const bool had = before != nullptr && (before->content & kFieldPosition) != 0;
    const bool has = (now.content & kFieldPosition) != 0;
    const bool same_place = had && has && before->easting == now.easting && before->northing == now.northing;
    const bool same = same_place && before->code == now.code;
    if (same_place && !same) {
        // Only the code changed: put back where the entry stands, so a walk
        // of the coordinate index does not meet the point again.
        if (PKF_UPD(+before->easting, +before->northing, index, before->code) != 0) bits |= kRebuildCoordIndex;
    } else if ((had || has) && !same) {
        int16_t flags = 0;
        if (has && coord::remove_exact(+now.easting, +now.northing, index, flags) != 0) bits |= kRebuildCoordIndex;
        const int16_t key = 0;
        if (had && PKFNEU(key, +before->easting, +before->northing, flags, before->code, index) != 0)
            bits |= kRebuildCoordIndex;
    }
    hd.sflg = static_cast<int16_t>(hd.sflg | bits);
}

}  // namespace ptbase::pdb

namespace pdb = ptbase::pdb;

void ptbase::set_pdb_message_hook(PdbMessageHook hook) { pdb::g_message_hook = hook; }
void ptbase::set_pdb_stop_hook(PdbStopHook hook) { pdb::g_stop_hook = hook; }

void ptbase::pdb_reset() {
    pdb::g_state = pdb::OpenState{};
    pdb::g_message_window = false;
    pdb::reset_err_counter();
    st::older_cursor() = st::OlderCursor{};
}

namespace {

// A 14-character name field for the file routines.
std::string name14(const std::string& name) {
    std::string f = name;
    f.resize(14, ' ');
    return f;
}

bool file_exists(const std::string& name) {
    plat::FileInfo info;
    return plat::file_info(name, info) == 0;
}

// A file that cannot be deleted is found by the opening that follows, which
// rebuilds or refuses it: nothing is lost.
void delete_set(int base) {
    for (int i = 0; i < 3; ++i) (void)plat::file_delete(pdb::file_name(base + i));
}

int16_t bump(int16_t counter) { return counter >= 32700 ? int16_t{1} : static_cast<int16_t>(counter + 1); }

bool blank(const char* text, int n) {
    for (int i = 0; i < n; ++i)
        if (text[i] != ' ' && text[i] != '\0') return false;
    return true;
}

void flag_state(int16_t bits) {
    HD& hd = st::memory_header();
    hd.sflg = static_cast<int16_t>(hd.sflg | bits);
}

void stamp_change(PKS_SATZ& r) {
    const st::OpeningValues& o = st::opening_values();
    std::memcpy(r.change_user, o.user, 2);
    r.change_date = o.date;
    r.change_time = o.time;
}

void count_star(const char key[16]) {
    char number[16];
    std::memcpy(number, key, 16);
    key_to_display(number);
    const int16_t mode = 5;
    PNR_STAR(mode, number, 16);
}

std::string key_text(const char key[16]) { return std::string(key, 16); }

// Reorganisation after a failed or flagged open; see PDB_AUF.
int16_t repair_on_open(int16_t aufs, int16_t aufn, int16_t auff, int16_t sflg) {
    const int16_t full = 0x0107;
    if (aufs < 0 || (sflg & kRebuildAll)) return PDB_REORG(full);
    int16_t options = 0;
    if (auff < 0 || (sflg & kRebuildCoordIndex)) options |= 0x0002;
    if (aufn < 0 || (sflg & kRebuildNumberIndex)) options |= 0x0004;
    if (sflg & kRebuildStore) options |= 0x0001;
    if (options == 0) return 0;
    int16_t r = PDB_REORG(options);
    if (r < 0 && r != -19) r = PDB_REORG(full);
    return r;
}

int16_t open_store(const int16_t& flags);

}  // namespace

// Memory refused on the way to an open store leaves it closed, its waiting
// box taken away, and is told as any store that cannot be opened.
int16_t PDB_AUF(const int16_t& flags) {
    pdb::OpenState& s = pdb::state();
    const bool was_open = s.open;
    try {
        return open_store(flags);
    } catch (const std::bad_alloc&) {
        pdb::close_message();
        if (was_open) return -2;  // left as it was
        s.open = false;
        pdb::close_files();
        if (s.base == 21) delete_set(s.base);
        pdb::message(velk::msgbox::kKindError, 7032, nullptr, 0, 7035);
        return -9;
    }
}

namespace {

int16_t open_store(const int16_t& flags) {
    char version[8];
    const int16_t zero = 0;
    VERS_PTBASE(version, 8, zero);
    protocol_of(
        [&] { return text(22436) + " " + std::string(version, 8) + text(22437) + " " + std::to_string(flags); });
    pdb::OpenState& s = pdb::state();
    if (s.open) return -2;
    s.flags = flags;
    s.base = (flags & 0x0400) ? 21 : (flags & 0x0200) ? 11 : 1;
    const std::string store = pdb::file_name(s.base);
    if (flags & 0x0400) delete_set(s.base);
    const bool exists = file_exists(store);
    if (!exists) {
        // Indexes without their store: rebuilt from the new store when they stay.
        (void)plat::file_delete(pdb::file_name(s.base + 1));
        (void)plat::file_delete(pdb::file_name(s.base + 2));
        if ((flags & 0x0002) && !(flags & 0x0400)) return -6;
    }
    st::take_opening_values();

    int16_t sflg = 0;
    const std::string sname = name14(store), fname = name14(pdb::file_name(s.base + 1)),
                      nname = name14(pdb::file_name(s.base + 2));
    const int16_t aufs = PKS_AUFI(zero, sname.data(), 14, sflg);
    const int16_t fkey = exists ? 2 : 1;
    const int16_t auff = PKF_AUF_W(fkey, fname.data(), 14);
    const int16_t nkey = exists ? 2 : 0;
    const int16_t aufn = PKN_AUFI(nkey, nname.data(), 14);
    protocol_values(22438, {aufs, auff, aufn});
    protocol_values(22439, {sflg});

    int16_t r = 0;
    if (s.base == 11) {
        if (aufs < 0 || auff < 0 || aufn < 0) r = -9;
    } else if (aufs < -8) {
        // Held by another program: never a reason to rebuild.
        r = -9;
    } else {
        r = repair_on_open(aufs, aufn, auff, aufs < 0 ? int16_t{0} : sflg);
    }
    if (r == 0) {
        s.open = true;
    } else {
        pdb::close_files();
        if (s.base == 21) delete_set(s.base);
        if (r == -19)
            pdb::message(velk::msgbox::kKindInfo, 7033, nullptr, 0);
        else
            pdb::message(velk::msgbox::kKindError, 7032, nullptr, 0, 7035);
    }
    if (PDB_KOSY_INI(zero) < 0) pdb::message(velk::msgbox::kKindError, 7012, nullptr, 0);
    return r;
}

}  // namespace

int16_t PDB_ZU(const int16_t& db) {
    if (db != 0) return -2;
    pdb::OpenState& s = pdb::state();
    pdb::close_files();
    if (s.base == 21) delete_set(s.base);
    s.open = false;
    return 0;
}

int16_t PDB_NAME(const int16_t& code, char* name, int32_t name_len) {
    const std::string n = pdb::file_name(code);
    if (n.empty()) return -1;
    if (name != nullptr && name_len > 0) {
        std::memset(name, 0, static_cast<size_t>(name_len));
        std::memcpy(name, n.data(), std::min<size_t>(n.size(), static_cast<size_t>(name_len)));
    }
    return 0;
}

int16_t PDB_VERS(const int16_t& code) {
    switch (code) {
        case 1: return kStoreVersion;
        case 2: return 7100;
        case 3: return 7511;
        case 4: return 0;
        default: return -1;
    }
}

int32_t PDB_INFO(const int16_t& code) {
    if (code == 99) return pdb::converts_older() ? 1 : 0;
    const bool open = pdb::state().open;
    if (code == 1) return open ? 1 : 0;
    if (!open) return 0;
    const HD& hd = st::memory_header();
    switch (code) {
        case 5: return hd.npkt4;
        case 10: return kMaxRecords;
        case 20: return hd.position_system;
        case 21: return hd.height_system;
        default: return 0;
    }
}

double PDB_MIMA(const int16_t& code) {
    switch (code) {
        case 1:
        case 3: return kMinPosition;
        case 2:
        case 4: return kMaxPosition;
        case 5: return -9999.999;
        case 6: return 9999.999;
        default: return 0.0;
    }
}

int32_t PDB_PEXI(const int16_t& db, const char* number, int32_t number_len) {
    if (db != 0) return -19;
    if (!pdb::state().open) return -17;
    return find_point(number_field(number, number_len));
}

int32_t PDB_PIDX(const int16_t& mode, const int32_t& position, const char* number, int32_t number_len) {
    if (mode < 1 || mode > 4) return -19;
    if (!pdb::state().open) return -17;
    const int32_t nstz = st::memory_header().nstz4;
    PKS_SATZ r{};
    if (mode == 1) {
        for (int64_t i = static_cast<int64_t>(position) + 1;; ++i) {
            if (i < 1) i = 1;
            if (i > nstz) return -3;
            const int rr = st::read_record(static_cast<int32_t>(i), r);
            if (rr == 0) return static_cast<int32_t>(i);
            if (rr != -1) return -15;
        }
    }
    if (mode == 2) {
        for (int64_t i = std::min<int64_t>(static_cast<int64_t>(position) - 1, nstz);; --i) {
            if (i < 1) return -5;
            const int rr = st::read_record(static_cast<int32_t>(i), r);
            if (rr == 0) return static_cast<int32_t>(i);
            if (rr != -1) return -15;
        }
    }
    if (mode == 3) {
        const int16_t at = 0;
        const int32_t idx = PKN_NEXT(at, position);
        if (idx <= 0) return -7;
        if (st::read_record(idx, r) != 0) {
            flag_state(kRebuildNumberIndex);
            return -7;
        }
        return idx;
    }
    return find_point(number_field(number, number_len));
}

int32_t PDB_PRAG(const int16_t& mode, const char* number, int32_t number_len) {
    if (!pdb::state().open) return -17;
    if (mode < 1 || mode > 4) return -19;
    const std::string_view n = number_field(number, number_len);
    const size_t first = n.find_first_not_of(' ');
    char key[16];
    if (mode >= 2 && first != std::string_view::npos && n[first] == '*') {
        std::string pattern = "~" + std::string(n.substr(first + 1));
        pattern.resize(16, ' ');
        std::memcpy(key, pattern.data(), 16);
    } else if (make_key(1, n, key) < 0) {
        return -7;
    }
    return PKN_BEREICH(mode, key, 16);
}

void PDB_PINI(const int16_t& db, PKT_SATZ& point) {
    if (db != 0) return;
    std::memset(&point, 0, sizeof point);
    std::memset(point.number, ' ', sizeof point.number);
    std::memset(point.remark, ' ', sizeof point.remark);
    std::memcpy(point.change_user, "--", 2);
    std::memcpy(point.create_user, "--", 2);
}

int16_t PDB_PLES(const int16_t& db, const int32_t& index, PKT_SATZ& point) {
    if (db != 0) return -19;
    PDB_PINI(db, point);
    if (!pdb::state().open) return -17;
    PKS_SATZ r{};
    if (st::read_record(index, r) != 0) return -9;
    const int16_t out = 2, all = 0;
    PKS_WANDL(out, all, point, r);
    return 0;
}

int32_t PDB_PNEU(const int16_t& db, const int16_t& mask_in, PKT_SATZ& point) {
    if (db != 0) return -99;
    int16_t mask = static_cast<int16_t>(mask_in & 0x0131);
    if (blank(point.remark, sizeof point.remark)) mask = static_cast<int16_t>(mask & ~kFieldRemark);
    if (!pdb::state().open) return -17;
    HD& hd = st::memory_header();
    if (hd.nstz4 >= kMaxRecords) return -16;
    if (!(mask & kFieldNumber)) return -5;
    PKS_SATZ rec;
    st::clear_record(rec);
    const int16_t in = 1;
    if (const int16_t w = PKS_WANDL(in, mask, point, rec); w != 0) return w;
    if (st::mark() != 0) return -15;

    int32_t index = 0;
    int32_t new_head = 0;
    bool append = true;
    if (hd.ler4 > 0) {
        PKS_SATZ head{};
        if (st::read_record(hd.ler4, head) == -1 && head.link >= 0 && head.link <= hd.nstz4) {
            index = hd.ler4;
            new_head = head.link;
            append = false;
        } else {
            BEEP();
            protocol_values(22440, {hd.ler4});
            hd.ler4 = 0;
            flag_state(kRebuildStore);
        }
    }
    if (append) index = hd.nstz4 + 1;

    const int16_t n = PKNNEU(rec.key, 16, index);
    if (n == -1) return -11;
    if (n < 0) return -15;
    // A failed entry flags the coordinate index for its rebuild.
    if (mask & kFieldPosition) (void)pdb::index_position(4, +rec.easting, +rec.northing, rec.code, index);
    rec.content = mask;
    rec.flags2 = mask;
    rec.changed = 0;
    rec.protection = 0;
    rec.status = (mask & kFieldRemark) ? int16_t{kStatusRemark} : int16_t{0};
    rec.link = 0;
    const st::OpeningValues& o = st::opening_values();
    std::memcpy(rec.create_user, o.user, 2);
    rec.create_date = o.date;
    rec.create_time = o.time;
    std::memcpy(rec.change_user, "--", 2);
    rec.change_date = 0;
    rec.change_time = 0;
    if (st::write_record(index, rec) != 0) {
        BEEP();
        protocol_of([&] { return text(22441) + " " + std::to_string(index) + " " + key_text(rec.key); });
        // Taken back entry by entry: PKF_DEL judges by a count that does not
        // hold the new point yet.
        pdb::take_back_indexes(nullptr, rec, index);
        return -15;
    }
    count_star(rec.key);
    if (append) {
        hd.nstz4 += 1;
    } else {
        hd.ler4 = new_head;
    }
    hd.npkt4 += 1;
    return index;
}

int16_t PDB_PSHR(const int16_t& options, const int16_t& mask_in, const int32_t& index, PKT_SATZ& point) {
    if (options & ~0x0013) return -19;
    if (!pdb::state().open) return -17;
    PKS_SATZ rec{};
    if (st::read_record(index, rec) != 0) return -15;
    if ((options & 0x0010) && rec.reference_count > 0) return -13;
    if ((options & 0x0001) && rec.protection != 0) return -3;
    int16_t mask = static_cast<int16_t>(mask_in & 0x0131);
    int16_t result = 0;
    if (options & 0x0002) {
        if (mask & rec.protection) result = -2;
        mask = static_cast<int16_t>(mask & ~rec.protection);
    }
    const PKS_SATZ old = rec;
    const int16_t in = 1;
    if (const int16_t w = PKS_WANDL(in, mask, point, rec); w != 0) return w;
    if (st::mark() != 0) return -15;
    HD& hd = st::memory_header();

    if ((mask & kFieldNumber) && std::memcmp(old.key, rec.key, 16) != 0) {
        if (PKN_SUCH(rec.key, 16) > 0) return -11;
        if (PKN_SUCH(old.key, 16) != index) {
            flag_state(kRebuildNumberIndex);
            return -99;
        }
        if (PKN_LOE(old.key, 16) != 0) {
            // Gone from the index held in memory all the same: it comes back
            // (best effort: the index is flagged for its rebuild).
            if (PKN_SUCH(old.key, 16) != index) (void)PKNNEU(old.key, 16, index);
            flag_state(kRebuildNumberIndex);
            return -15;
        }
        if (PKNNEU(rec.key, 16, index) != 0) {
            // The point keeps its old number, findable for the rest of the
            // session; the index file is rebuilt at the next opening.
            (void)PKN_LOE(rec.key, 16);
            (void)PKNNEU(old.key, 16, index);
            flag_state(kRebuildNumberIndex);
            return -15;
        }
        hd.naz = bump(hd.naz);
    }
    bool code_done = false;
    const bool had_position = (old.content & kFieldPosition) != 0;
    if ((mask & kFieldPosition) && (!had_position || old.easting != rec.easting || old.northing != rec.northing)) {
        int16_t m = -300;
        if (had_position) m = PKF_MOVE(+old.easting, +old.northing, index, +rec.easting, +rec.northing, rec.code);
        if (m == -300) {
            // A failed entry flags the coordinate index for its rebuild.
            (void)pdb::index_position(2, +rec.easting, +rec.northing, rec.code, index);
            code_done = true;
        }
        hd.koz = bump(hd.koz);
    }
    // A moved entry keeps its stored code: a changed code follows it there.
    // An entry that did not take it would give the old code to every search
    // by position: the index is rebuilt at the next opening.
    if (!code_done && rec.code != old.code && had_position &&
        PKF_UPD(+rec.easting, +rec.northing, index, rec.code) != 0)
        flag_state(kRebuildCoordIndex);

    rec.changed = static_cast<int16_t>(rec.changed | kFieldChanged | (old.content & mask));
    rec.content = static_cast<int16_t>(rec.content | mask);
    rec.flags2 = static_cast<int16_t>(rec.flags2 | mask);
    if (mask & kFieldRemark) rec.status = static_cast<int16_t>(rec.status | kStatusRemark);
    if (!(rec.protection & kFieldRemark) && blank(rec.remark, sizeof rec.remark)) {
        std::memset(rec.remark, ' ', sizeof rec.remark);
        const int16_t off = static_cast<int16_t>(~kFieldRemark);
        rec.content &= off;
        rec.changed &= off;
        rec.flags2 &= off;
        rec.status = static_cast<int16_t>(rec.status & ~kStatusRemark);
    }
    stamp_change(rec);
    if (st::write_record(index, rec) != 0) {
        pdb::take_back_indexes(&old, rec, index);
        return -15;
    }
    count_star(rec.key);
    return result;
}

int16_t PDB_PLOE(const int16_t& options, const int32_t& index) {
    if (!pdb::state().open) return -17;
    PKS_SATZ rec{};
    if (st::read_record(index, rec) != 0) return -15;
    if (rec.reference_count > 0 && !(options & 0x0010)) return -13;
    if (rec.protection != 0 && !(options & 0x0100)) return -13;
    if (PKN_SUCH(rec.key, 16) != index) {
        BEEP();
        protocol_values(22442, {index});
        flag_state(kRebuildNumberIndex);
        return -99;
    }
    if (st::mark() != 0) return -15;
    const bool positioned = (rec.content & kFieldPosition) != 0;
    // The point's marks, for its entry should the store keep the point.
    const int16_t read = 0, all = 0;
    const int16_t marks = positioned ? PKFLG(read, index, all) : int16_t{0};
    // An entry left behind names a deleted record: its index is rebuilt.
    if (PKN_LOE(rec.key, 16) != 0) flag_state(kRebuildNumberIndex);
    if (positioned && PKF_DEL(+rec.easting, +rec.northing, index) != 0) flag_state(kRebuildCoordIndex);
    HD& hd = st::memory_header();
    const PKS_SATZ kept = rec;
    rec.status = static_cast<int16_t>(rec.status | kStatusDeleted);
    rec.link = hd.ler4;
    if (st::write_record(index, rec) != 0) {
        BEEP();
        protocol_of([&] { return text(22443) + " " + std::to_string(index) + " |" + key_text(rec.key); });
        // The store keeps the point: the indexes name it again for the rest
        // of the session, and are rebuilt from the store at the next opening
        // (the record may be half written).
        (void)PKNNEU(kept.key, 16, index);
        if (positioned) {
            const int16_t key = 0, flags = marks > 0 ? marks : int16_t{0};
            (void)PKFNEU(key, +kept.easting, +kept.northing, flags, kept.code, index);
        }
        flag_state(kRebuildAll);
        return -15;
    }
    hd.ler4 = index;
    hd.npkt4 -= 1;
    return 0;
}
