// Block memory: the reserved area and its page slots, the block table and
// the set table, start and end with the marker file, opening, writing back
// and closing sets, and the table protocol and consistency check.
//
// Invariants: every open set is in `order` exactly once; `entries` is the
// number of open sets plus all their blocks; a block's address is 0 or a
// committed page of the area whose slot is marked used.
#include "block/blocks.h"

#include <algorithm>
#include <cstring>

#include "blockstate.h"
#include "filesys/fileio.h"
#include "internal.h"
#include "platform/files.h"
#include "platform/memory.h"
#include "velk/le.h"

namespace block {
namespace detail {

BlockState* g_state = nullptr;

// Made on first use and freed when the library ends (unloaded, or at the
// end of the process after every library that links this one): a table
// left behind an unloaded library would be memory nobody can reach. A call
// after that end gets an empty table again.
BlockState& make_state() {
    if (g_state == nullptr) g_state = new BlockState;
    return *g_state;
}

// Only memory is given back here: the sets are not written, since the
// libraries that show messages are already gone.
[[gnu::destructor]] void free_state() {
    if (g_state == nullptr) return;
    if (g_state->area != nullptr) (void)plat::mem_release(g_state->area, kAreaSize);  // the process ends: memory only
    delete g_state;
    g_state = nullptr;
}

void settle_moved(BlockSet& s) {
    if (!s.all_moved) return;
    for (Entry& e : s.blocks) e.flags |= kFlagMoved;
    s.all_moved = false;
}

int32_t header_position(int16_t set) {
    int32_t pos = 1;
    for (int16_t n : state().order) {
        if (n == set) return pos;
        pos += 1 + state().sets[static_cast<size_t>(n)].count();
    }
    return pos;
}

void mark_sets_behind_moved(int16_t set) {
    auto& order = state().order;
    auto it = std::find(order.begin(), order.end(), set);
    if (it == order.end()) return;
    for (++it; it != order.end(); ++it) state().sets[static_cast<size_t>(*it)].all_moved = true;
}

namespace {

// Page search: every second slot from the search position, the even slots
// before the odd ones, so consecutive blocks leave a free page between them.
int32_t find_slot() {
    BlockState& st = state();
    auto normalize = [](int32_t p) {
        while (p >= kPageSlots) p = (p % 2 == 0) ? 1 : 0;
        return p;
    };
    const int32_t start = normalize(st.search);
    int32_t p = start;
    do {
        if (st.slots[static_cast<size_t>(p)] == 0) {
            st.slots[static_cast<size_t>(p)] = 1;
            st.search = static_cast<uint16_t>(p + 2);
            return p;
        }
        p = normalize(p + 2);
    } while (p != start);
    return -1;
}

}  // namespace

int16_t new_page(uint32_t& address) {
    BlockState& st = state();
    address = 0;
    if (st.area == nullptr) return kErrNoArea;
    const int32_t slot = find_slot();
    if (slot < 0) {
        quietly([&] { box("BLKNEU", text(kTxtBlockAreaFull), BoxIcon::kStop); });
        return kErrFull;
    }
    uint8_t* page = st.area + static_cast<size_t>(slot) * kBlockSize;
    const int32_t err = plat::mem_commit(page, kBlockSize);
    if (err != 0) {
        // The block is made without a page; BLKADR answers -249 for it.
        st.slots[static_cast<size_t>(slot)] = 0;
        quietly([&] {
            box("BLKNEU", fill(text(kTxtCommitFailed), {velk::to_addr(page), 0, err}), BoxIcon::kExclamation);
        });
        return 0;
    }
    address = velk::to_addr(page);
    return 0;
}

void free_page(uint32_t address, const char* caption) {
    BlockState& st = state();
    if (address == 0 || st.area == nullptr) return;
    const uint32_t start = velk::to_addr(st.area);
    const uint32_t slot = (address - start) / kBlockSize;
    if (slot >= static_cast<uint32_t>(kPageSlots)) return;
    st.slots[slot] = 0;
    const int32_t err = plat::mem_decommit(velk::from_addr(address), kBlockSize);
    if (err != 0) box(caption, fill(text(kTxtDecommitFailed), {address, err}), BoxIcon::kStop);
}

namespace {

// The pages of a set's blocks given back together: every slot freed first,
// then each run of free slots between the lowest and the highest of them
// decommitted with one call. A free slot's page has no access already, so
// taking it along changes nothing; a set's blocks with the pages between
// them then cost a few calls, not one a block.
void free_pages(const std::vector<Entry>& blocks, const char* caption) {
    BlockState& st = state();
    if (st.area == nullptr) return;
    const uint32_t start = velk::to_addr(st.area);
    uint32_t lo = kPageSlots, hi = 0;
    for (const Entry& e : blocks) {
        if (e.address == 0) continue;
        const uint32_t slot = (e.address - start) / kBlockSize;
        if (slot >= static_cast<uint32_t>(kPageSlots)) continue;
        st.slots[slot] = 0;
        lo = std::min(lo, slot);
        hi = std::max(hi, slot);
    }
    for (uint32_t a = lo; a <= hi && a < static_cast<uint32_t>(kPageSlots);) {
        if (st.slots[a] != 0) {
            ++a;
            continue;
        }
        uint32_t b = a;
        while (b + 1 <= hi && st.slots[b + 1] == 0) ++b;
        const size_t size = static_cast<size_t>(b - a + 1) * kBlockSize;
        const int32_t err = plat::mem_decommit(st.area + static_cast<size_t>(a) * kBlockSize, size);
        if (err != 0) box(caption, fill(text(kTxtDecommitFailed), {start + a * kBlockSize, err}), BoxIcon::kStop);
        a = b + 1;
    }
}

constexpr const char* kMarkerName = "BLOCK.$$$";
constexpr uint16_t kMarkerVersion = 750;

std::string line_with(int txt, int64_t value) { return text(txt) + " " + std::to_string(value); }

// Removes a set whose blocks are gone: header entry, name, number.
void drop_set(int16_t set) {
    BlockState& st = state();
    BlockSet& s = st.sets[static_cast<size_t>(set)];
    free_pages(s.blocks, "BLKLOE");
    st.entries -= 1 + s.count();
    auto it = std::find(st.order.begin(), st.order.end(), set);
    if (it != st.order.end()) st.order.erase(it);
    s = BlockSet{};
    while (st.highest > 0 && !st.sets[static_cast<size_t>(st.highest)].open) --st.highest;
}

// Deletes every block of a set, as BLKLOE from the last to the first would,
// their pages given back together.
void delete_blocks(int16_t set) {
    BlockSet& s = state().sets[static_cast<size_t>(set)];
    free_pages(s.blocks, "BLKLOE");
    state().entries -= s.count();
    s.blocks.clear();
    s.all_moved = false;
    s.length = 0;
}

// A marker that cannot be read for want of memory is not valid: the sets
// it would close stay open, with their data.
bool marker_valid() {
    int32_t h = 0;
    quietly([&] { h = plat::file_open(kMarkerName, plat::OpenSpec{}); });
    if (h <= 0) return false;
    quietly([&] { protocol(line_with(kTxtMarkerFound, h)); });
    uint8_t head[8] = {};
    const int64_t got = plat::file_read(h, head, sizeof head);
    const uint16_t version = velk::get_le16(head + 2);
    const bool valid = got >= 4 && head[0] == 'B' && head[1] == 'Z' && version == kMarkerVersion;
    quietly([&] {
        const std::string chars(reinterpret_cast<const char*>(head), 2);
        protocol(text(kTxtMarkerHeader) + " " + std::to_string(got) + " " + chars + " " + std::to_string(version));
        if (valid) protocol(text(kTxtMarkerRestored));
    });
    (void)plat::file_close(h);  // opened for reading: nothing to lose
    return valid;
}

// The marker file deleted, as far as there is memory to name it: a marker
// left is checked for validity at the next start.
void delete_marker() {
    quietly([] { (void)plat::file_delete(kMarkerName); });
}

void write_marker() {
    plat::OpenSpec spec;
    spec.access = plat::Access::kWrite;
    spec.disposition = plat::Disposition::kCreateAlways;
    int32_t h = 0;
    quietly([&] { h = plat::file_open(kMarkerName, spec); });
    if (h <= 0) return;
    uint8_t head[8];
    head[0] = 'B';
    head[1] = 'Z';
    velk::put_le16(head + 2, kMarkerVersion);
    velk::put_le16(head + 4, 0);
    velk::put_le16(head + 6, 0);
    if (plat::file_write(h, head, sizeof head) == static_cast<int64_t>(sizeof head))
        quietly([] { protocol(text(kTxtMarkerSaved)); });
    // Best effort: a marker that is not whole is not taken as valid at the next start.
    (void)plat::file_close(h);
}

void close_all_unwritten() {
    // closing unwritten is asked for: nothing of these sets is to be kept.
    // Each close takes its set out of the order (without memory); one that
    // cannot be closed ends the round, since it would be met again.
    std::vector<int16_t>& order = state().order;
    while (!order.empty()) {
        const int16_t set = order.front();
        (void)BLKDZU(2, set);
        if (!order.empty() && order.front() == set) break;
    }
}

bool name_has_folder(std::string_view name) { return name.find_first_of("\\/:<") != std::string_view::npos; }

// Folder part of a name in system notation ("" for the current folder).
std::string folder_of(const std::string& name) {
    const size_t cut = name.find_last_of("\\/");
    return cut == std::string::npos ? std::string() : name.substr(0, cut + 1);
}

int16_t write_failed(int64_t status) {
    quietly([&] { protocol(line_with(kTxtWriteBackFailed, status)); });
    return status < 0 && status >= -32768 ? static_cast<int16_t>(status) : kErrWriteBack;
}

// Blocks pass through this much memory on their way to or from a file: one
// system call a run of blocks, not one a block.
constexpr int32_t kGather = 65536;

// Writes the set's blocks into the open file `h`. With `all` every block is
// written (the file is then made anew), else those changed or moved.
int16_t write_blocks(int16_t set, BlockSet& s, int32_t h, bool all) {
    settle_moved(s);
    const int32_t unit = (s.mode & kModeHalfUnit) ? kBlockSize / 2 : kBlockSize;
    uint8_t gather[kGather];
    uint32_t held = 0;
    int64_t at = -1;  // the file position of the gathered bytes; -1: the current one
    // The gathered bytes written: true, or false with `wrote` the file layer's answer.
    const auto flush = [&](int64_t& wrote) {
        if (held == 0) return true;
        wrote = at < 0 ? plat::file_write(h, gather, held) : plat::file_write_at(h, at, gather, held);
        const bool ok = wrote == static_cast<int64_t>(held);
        held = 0;
        return ok;
    };
    int64_t wrote = 0;
    int64_t end = 0;
    if (s.mode & kModeExactLength) {
        int64_t left = s.length;
        for (int32_t b = 1; b <= s.count() && left > 0; ++b) {
            velk::addr32_t addr = 0;
            const int16_t rc = BLKADR(set, b, 0, addr);
            if (rc < 0) return write_failed(rc);
            const uint32_t n = static_cast<uint32_t>(std::min<int64_t>(unit, left));
            if (held + n > static_cast<uint32_t>(kGather)) {
                if (!flush(wrote)) return write_failed(wrote);
            }
            std::memcpy(gather + held, velk::from_addr(addr), n);
            held += n;
            left -= n;
            end += n;
        }
    } else {
        // Each block at its own place: a run of changed blocks is one write.
        int32_t next = 0;  // the block that would continue the gathered run
        for (int32_t b = 1; b <= s.count(); ++b) {
            Entry& e = s.blocks[static_cast<size_t>(b - 1)];
            if (!all && !(e.flags & (kFlagChanged | kFlagMoved))) continue;
            velk::addr32_t addr = 0;
            const int16_t rc = BLKADR(set, b, 0, addr);
            if (rc < 0) return write_failed(rc);
            if (held > 0 && (b != next || held + unit > static_cast<uint32_t>(kGather))) {
                if (!flush(wrote)) return write_failed(wrote);
            }
            if (held == 0) at = static_cast<int64_t>(b - 1) * unit;
            std::memcpy(gather + held, velk::from_addr(addr), static_cast<size_t>(unit));
            held += static_cast<uint32_t>(unit);
            next = b + 1;
        }
        end = static_cast<int64_t>(s.count()) * unit;
    }
    if (!flush(wrote)) return write_failed(wrote);
    if (plat::file_seek(h, end, 0) < 0 || plat::file_truncate(h) != 0) return write_failed(-1);
    return 0;
}

// A failing close can be the first report of a lost write: false then.
bool close_file(int32_t h, const char* caption) {
    if (plat::file_close(h) == 0) return true;
    quietly([&] { box(caption, text(kTxtCloseFailed), BoxIcon::kInformation); });
    return false;
}

// The set's file opened for writing, or created, through the file
// routines: a write-protected file is made
// writable there, with the user's notice, so that the set's data reach it.
int16_t open_for_writing(const std::string& name) {
    std::string field = name;
    field.push_back('\0');
    const int16_t mode = 0x42;  // read and write, others may read and write
    return C_OPEN(field.data(), static_cast<int32_t>(field.size()), mode);
}

int16_t create_file(const std::string& name) {
    std::string field = name;
    field.push_back('\0');
    const int16_t attributes = 0;
    return C_CREAT(field.data(), static_cast<int32_t>(field.size()), attributes);
}

// The new file of a write-back: deleted again on every way out but the one
// where it took the old file's place.
struct NewFile {
    std::string name;
    NewFile() = default;
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;
    ~NewFile() {
        // Best effort on a way out that already failed.
        if (!name.empty()) quietly([&] { (void)plat::file_delete(name); });
    }
};

// After a whole write-back: no block waits to be written.
void mark_written(BlockSet& s) {
    for (Entry& e : s.blocks) e.flags &= static_cast<uint16_t>(~(kFlagChanged | kFlagMoved));
}

// A set written back: the project's file index hears of a file of the
// current folder. 0.
int16_t index_changed(const BlockSet& s) {
    quietly([&] {
        if (!name_has_folder(s.name) && index_file_changed(s.name) < 0)
            box("BLKDZU", text(kTxtIndexUpdateFailed), BoxIcon::kInformation);
    });
    return 0;
}

// Write-back of a set to its file. Its blocks count as written only when
// all of it reached the file: after a failure a second write-back writes
// them again. A set that holds its whole file is
// written to a new file that then replaces the old one, so a failure leaves
// the old file as it was (in place where the folder takes no new file);
// other sets are written in place.
int16_t write_back(int16_t set, BlockSet& s) {
    if (s.unreadable) return kErrNotOpen;
    const std::string path = resolve_name(s.name);
    const bool replace = s.image_complete && !(s.mode & kModeHalfUnit);
    if (replace) {
        // A protected file is made writable through the file routines, with
        // the user's notice, before it is replaced (nothing is written
        // through that handle); one that stays protected is kept.
        uint32_t attributes = 0;
        if (plat::file_get_attributes(path, attributes) == 0 && (attributes & plat::kAttrReadOnly)) {
            const int16_t old = open_for_writing(s.name);
            if (old <= 0) return kErrNotOpen;
            (void)plat::file_close(old);  // opened only to test the access: nothing written
        }
        std::string folder = folder_of(path);
        NewFile tmp;
        const int32_t h = plat::temp_file(folder.empty() ? "." : folder, "BLK", tmp.name);
        if (plat::create_refused(h, {})) {
            // A folder that takes no new file (the file may be written, the
            // folder not): the whole set is written into the file itself.
            const int16_t old = open_for_writing(s.name);
            if (old <= 0) return kErrNotOpen;
            const int16_t rc = write_blocks(set, s, old, true);
            const bool closed = close_file(old, "BLKDZU");
            if (rc != 0) return rc;
            if (!closed) return kErrWriteBack;
            mark_written(s);
            return index_changed(s);
        }
        if (h <= 0) return kErrNotOpen;
        const int16_t rc = write_blocks(set, s, h, true);
        const bool closed = close_file(h, "BLKDZU");
        if (rc != 0 || !closed) return rc != 0 ? rc : kErrWriteBack;
        if (plat::file_replace(tmp.name, path) != 0) return kErrWriteBack;
        tmp.name.clear();  // in the old file's place
        mark_written(s);
    } else {
        int16_t h = open_for_writing(s.name);
        if (h <= 0) h = create_file(s.name);
        if (h <= 0) return kErrNotOpen;
        const int16_t rc = write_blocks(set, s, h, false);
        const bool closed = close_file(h, "BLKDZU");
        if (rc != 0) return rc;
        if (!closed) return kErrWriteBack;
        mark_written(s);
    }
    return index_changed(s);
}

// Reads the open file `h` into the empty set page by page, many pages a
// read. 0, or the error of a block that could not be made.
int16_t load_file(int16_t set, BlockSet& s, int32_t h) {
    uint8_t gather[kGather];
    for (bool more = true; more;) {
        const int64_t got = plat::file_read(h, gather, kGather);
        if (got < 0) {
            s.unreadable = true;
            return 0;
        }
        // A short read is the end of the file.
        more = got == kGather;
        for (int64_t at = 0; at < got; at += kBlockSize) {
            const int16_t n = BLKNEU(set, static_cast<int16_t>(s.count() + 1), 0);
            if (n < 0) return n;
            velk::addr32_t addr = 0;
            const int16_t rc = BLKADR(set, n, 0, addr);
            if (rc < 0) return rc;
            const int64_t page = std::min<int64_t>(kBlockSize, got - at);
            std::memcpy(velk::from_addr(addr), gather + at, static_cast<size_t>(page));
            s.length += static_cast<uint32_t>(page);
        }
    }
    s.image_complete = true;
    return 0;
}

void fatal_check(int error, int phase, int16_t key, int16_t where) {
    protocol(text(kTxtFatal) + std::to_string(error));
    const std::string stars(20, '*');
    protocol(" " + stars + text(kTxtFatalStars) + stars);
    protocol(text(kTxtFatalTables) + " " + std::to_string(phase));
    protocol(text(kTxtFatalKey) + std::to_string(key));
    protocol(text(kTxtFatalWhere) + std::to_string(where));
    protocol(text(kTxtFatalStop));
    const int16_t prot = 15;
    BTPROT(prot);
    stop(text(kTxtFatalStopText));
}

}  // namespace

void blocks_reset() {
    BlockState& st = state();
    for (int16_t set : std::vector<int16_t>(st.order)) drop_set(set);
    if (st.area != nullptr) (void)plat::mem_release(st.area, kAreaSize);  // memory only: nothing stored in it
    st.area = nullptr;
    st.started = st.keep = st.check_on = false;
    st.search = 0;
    st.slots.fill(0);
    st.order.clear();
    st.entries = 0;
    st.highest = 0;
}

velk::addr32_t block_area_start() { return velk::to_addr(state().area); }

}  // namespace detail

void blocks_reset() { detail::blocks_reset(); }
velk::addr32_t block_area_start() { return detail::block_area_start(); }

}  // namespace block

using namespace block::detail;

int16_t _BLKINI(const int16_t& mode) {
    // The tables are made at the first start: without memory for them the
    // block system cannot start, as without its area.
    BlockState* tables = nullptr;
    try {
        tables = &state();
    } catch (const std::bad_alloc&) {
        if (mode == 3) return -2;  // never started: mode 0 makes them
        return mode >= 0 && mode <= 2 ? kErrNoArea : int16_t{-1};
    }
    BlockState& st = *tables;
    switch (mode) {
        case 0: {
            st.started = true;
            delete_marker();
            while (!st.order.empty()) drop_set(st.order.front());
            st.slots.fill(0);
            st.search = 0;
            st.keep = false;
            if (st.area != nullptr) return 0;  // already reserved: the emptied area is reused
            int32_t err = 0;
            void* area = plat::mem_reserve(kAreaAddress, kAreaSize, err);
            if (area == nullptr) return kErrNoArea;
            st.area = static_cast<uint8_t*>(area);
            if (velk::to_addr(area) != kAreaAddress)
                quietly([] { box("BLKINI", text(kTxtAreaRelocated), BoxIcon::kInformation); });
            return 0;
        }
        case 1:
            marker_valid();
            delete_marker();
            st.keep = false;
            return 0;
        case 2: st.keep = true; return 0;
        case 3: {
            if (!st.started) return -2;
            if (st.keep) {
                int32_t deleted = 0;
                // Without memory to name it the marker is taken as not there.
                quietly([&] { deleted = plat::file_delete(kMarkerName); });
                if (deleted != 0) st.keep = false;
                return 0;
            }
            if (marker_valid()) close_all_unwritten();
            const int16_t key = 31;
            BTPROT(key);
            delete_marker();
            return 0;
        }
        default: return -1;
    }
}

void _BLKEND(const int16_t& mode) {
    BlockState& st = state();
    switch (mode) {
        case 0:
            while (!st.order.empty()) drop_set(st.order.front());
            if (st.area != nullptr && plat::mem_release(st.area, kAreaSize) != 0)
                quietly([] { box("BLKEND", text(kTxtReleaseFailed), BoxIcon::kNone); });
            st.area = nullptr;
            st.slots.fill(0);
            st.started = false;
            break;
        case 1: write_marker(); break;
        case 2: st.keep = true; return;
        case 3: {
            if (st.keep)
                write_marker();
            else
                close_all_unwritten();
            const int16_t key = 31;
            BTPROT(key);
            break;
        }
        default: quietly([] { box("BLKEND", text(kTxtWrongKey), BoxIcon::kStop); }); return;
    }
    st.keep = false;
}

namespace {

// BLKDAUF's work. The set's name and its place in the order take their
// memory before anything changes, so a refusal leaves no half-open set.
int16_t open_set_of(int16_t mode, const char* name, int32_t name_len) {
    BlockState& st = state();
    const std::string file = velk::field_string(name, name_len);
    if (!file.empty()) {
        for (int16_t n : st.order)
            if (st.sets[static_cast<size_t>(n)].name == file) return n;
    }
    int16_t set = 1;
    while (set < st.highest && st.sets[static_cast<size_t>(set)].open) ++set;
    if (set == st.highest && st.sets[static_cast<size_t>(set)].open) ++set;
    if (set > kMaxSets) return kErrSet;
    if (st.entries + 1 >= kMaxEntries) return kErrFull;

    BlockSet fresh;
    fresh.open = true;
    fresh.mode = static_cast<uint16_t>(mode);
    fresh.name = file;
    room_for_one(st.order);
    const int open_mode = mode & kModeOpenMask;
    int32_t h = 0;
    if (open_mode == 2 || open_mode == 3) {
        h = plat::file_open(resolve_name(file), plat::OpenSpec{});
        if (h <= 0) {
            if (open_mode == 2) return static_cast<int16_t>(std::max<int32_t>(h, -32768));
            // An existing file that cannot be read must not be replaced by
            // the empty set later on.
            fresh.unreadable = h != -plat::kErrFileNotFound && h != -plat::kErrPathNotFound;
            h = 0;
        }
    }
    // A new file, or one that is replaced (open mode 1 reads nothing): the
    // set holds all of it.
    fresh.image_complete = (open_mode == 3 && h == 0 && !fresh.unreadable) || open_mode == 1;
    BlockSet& s = st.sets[static_cast<size_t>(set)];
    s = std::move(fresh);
    st.order.push_back(set);
    st.entries += 1;
    st.highest = std::max(st.highest, set);
    if (h > 0) {
        const int16_t rc = load_file(set, s, h);
        close_file(h, "BLKDAUF");
        if (rc < 0) {
            // A set holding only part of its file would cut the file on write-back.
            drop_set(set);
            return rc;
        }
    }
    return set;
}

}  // namespace

int16_t BLKDAUF(const int16_t& mode, const char* name, int32_t name_len) {
    return within_memory(kErrNoPage, [&]() -> int16_t { return open_set_of(mode, name, name_len); });
}

int16_t BLKDZU(const int16_t& mode, const int16_t& set) {
    if (set <= 0) {
        quietly([&] { box("BLKDZU", text(kTxtSetBelowOne), BoxIcon::kStop); });
        return kErrNotOpen;
    }
    BlockSet* s = open_set(set);
    if (s == nullptr) {
        quietly([&] { box("BLKDZU", text(kTxtSetNotOpen), BoxIcon::kStop); });
        return kErrNotOpen;
    }
    if (mode != 1 && mode != 2 && mode != 3 && mode != 10) return kErrKey;
    int16_t rc = 0;
    if ((s->mode & kModeOpenMask) != 0) {
        bool write = mode == 3;
        if (mode == 1)
            write = std::any_of(s->blocks.begin(), s->blocks.end(),
                                [](const Entry& e) { return (e.flags & kFlagChanged) != 0; });
        // Without memory for its names and file calls the set stays open, unwritten.
        if (write) rc = within_memory(kErrWriteBack, [&] { return write_back(set, *s); });
    }
    // A set whose write-back failed stays open with its data, so nothing is lost.
    if (rc != 0 || mode == 1) return rc;
    delete_blocks(set);
    if (mode == 2 || mode == 3) drop_set(set);
    return 0;
}

int16_t BLKNEU(const int16_t& set, const int16_t& block, const int16_t& attributes) {
    BlockState& st = state();
    if (st.entries >= kMaxEntries) {
        quietly([&] { box("BLKNEU", text(kTxtAllBlocksFull), BoxIcon::kStop); });
        return kErrFull;
    }
    if (set < 1 || set > kMaxSets) return kErrSet;
    BlockSet* s = open_set(set);
    if (s == nullptr) return kErrNotOpen;
    if (block < 1) return kErrBlock;
    const int16_t n = block > s->count() ? static_cast<int16_t>(s->count() + 1) : block;
    // The room in the table and the page first: a failure leaves the table as it was.
    const bool room = within_memory(kErrNoPage, [&]() -> int16_t {
                          room_for_one(s->blocks);
                          return 0;
                      }) == 0;
    if (!room) return kErrNoPage;
    uint32_t address = 0;
    const int16_t rc = new_page(address);
    if (rc < 0) return rc;
    // Entries moved before this block came carry the mark; the new one does not.
    settle_moved(*s);
    const bool in_set_shift = n <= s->count();
    if (in_set_shift || st.order.back() != set) {
        for (size_t i = static_cast<size_t>(n - 1); i < s->blocks.size(); ++i) s->blocks[i].flags |= kFlagMoved;
        mark_sets_behind_moved(set);
    }
    const uint16_t flags = static_cast<uint16_t>((attributes & kFlagAttributes) | kFlagsNew);
    s->blocks.insert(s->blocks.begin() + (n - 1), Entry{flags, address});
    s->mode |= kModeChanged;
    st.entries += 1;
    return n;
}

int16_t BLKLOE(const int16_t& set, const int16_t& block) {
    if (set < 1 || set > kMaxSets) return kErrSet;
    BlockSet* s = open_set(set);
    if (s == nullptr) return kErrNotOpen;
    if (block < 1 || block > s->count()) return kErrFull;
    settle_moved(*s);
    free_page(s->blocks[static_cast<size_t>(block - 1)].address, "BLKLOE");
    s->blocks.erase(s->blocks.begin() + (block - 1));
    // The blocks behind now stand at other file positions: rewrite them.
    for (size_t i = static_cast<size_t>(block - 1); i < s->blocks.size(); ++i) s->blocks[i].flags |= kFlagMoved;
    const uint32_t cap = static_cast<uint32_t>(s->count()) * kBlockSize;
    if (s->length > cap) s->length = cap;
    state().entries -= 1;
    return 0;
}

int16_t BLKADR(const int16_t& set, const int16_t& block, const int16_t& offset, velk::addr32_t& address) {
    if (set < 1) {
        quietly([&] { box("BLKADR", text(kTxtNegativeSet), BoxIcon::kNone); });
        return kErrNotOpen;
    }
    if (set > kMaxSets) return kErrSet;
    const BlockSet* s = open_set(set);
    if (s == nullptr) return kErrNotOpen;
    if (block < 1 || block > s->count()) return kErrBlock;
    if (offset < 0 || offset >= kBlockSize) return kErrOffset;
    const uint32_t page = s->blocks[static_cast<size_t>(block - 1)].address;
    if (page == 0) return kErrNoPage;
    address = page + static_cast<uint32_t>(offset);
    return kBlockSize;
}

int16_t BLKFLAG(const int16_t& set, const int16_t& block, const int16_t& bit) {
    if (set < 1 || set > kMaxSets) return kErrSet;
    BlockSet* s = open_set(set);
    if (s == nullptr) return kErrNotOpen;
    const int k = bit < 0 ? -bit : bit;
    const bool clear = bit < 0;
    auto apply = [&](uint16_t& word, bool changeable) -> int16_t {
        if (k >= 16) return static_cast<int16_t>(word);
        const uint16_t mask = static_cast<uint16_t>(1u << k);
        if (changeable) word = clear ? static_cast<uint16_t>(word & ~mask) : static_cast<uint16_t>(word | mask);
        return (word & mask) ? 1 : 0;
    };
    if (block == 0) return apply(s->mode, k == 7 || k == 14);
    if (block < 0 || block > s->count()) return kErrFlagBlock;
    settle_moved(*s);
    uint16_t& flags = s->blocks[static_cast<size_t>(block - 1)].flags;
    const int16_t result = apply(flags, k >= 6 && k <= 11);
    if (k == 7 && !clear) {
        flags |= kFlagChanged;
        s->mode |= kModeChanged;
    }
    return result;
}

int16_t BLKINFO(const int16_t& key, const int16_t& set) {
    const BlockState& st = state();
    if (key >= 100 && (set < 1 || set > st.highest)) return kErrKey;
    const BlockSet& s = st.sets[static_cast<size_t>(key >= 100 ? set : 0)];
    switch (key) {
        case 0:
        case 2: return static_cast<int16_t>(st.entries);
        case 1: return kMaxEntries;
        case 3: return kMaxSets;
        case 4: return static_cast<int16_t>(st.order.size());
        case 10: return kBlockSize;
        case kBlkInfoMode: return static_cast<int16_t>(s.mode);
        case kBlkInfoCount: return s.count();
        case kBlkInfoSet: return set;
        default: return kErrKey;
    }
}

int16_t BLKLAE(const int16_t& set, const int16_t& block, const int16_t& length) {
    if (set < 1 || set > kMaxSets) return kErrSet;
    BlockSet* s = open_set(set);
    if (s == nullptr) return kErrNotOpen;
    if (block < 1) return s->count();
    if (block != s->count()) return kBlockSize;
    if (length > kBlockSize) return kErrOffset;
    if (length >= 0) s->length = static_cast<uint32_t>(s->count() - 1) * kBlockSize + static_cast<uint32_t>(length);
    return static_cast<int16_t>(s->length - static_cast<uint32_t>(s->count() - 1) * kBlockSize);
}

int16_t BLKSHI(const int16_t& set, const int16_t& block, const int16_t& offset, const int16_t& count) {
    if (count == 0) return 0;
    if (offset < 0 || offset >= kBlockSize || count < 0) return kErrOffset;
    BlockSet* s = open_set(set);
    if (s != nullptr && block > s->count()) {
        protocol(text(kTxtShiftWrongBlock) + " " + std::to_string(set) + " " + std::to_string(block) + " " +
                 std::to_string(header_position(set) + block));
        return kErrBlock;
    }
    velk::addr32_t addr = 0;
    const int16_t rc = BLKADR(set, block, 0, addr);
    if (rc < 0) return rc;
    uint8_t* page = velk::from_addr<uint8_t>(addr);
    const int32_t keep = kBlockSize - offset - count;
    if (keep > 0) std::memmove(page + offset + count, page + offset, static_cast<size_t>(keep));
    s->blocks[static_cast<size_t>(block - 1)].flags |= kFlagChanged | kFlagWritten;
    return 0;
}

namespace block::detail {
void table_protocol(int16_t key);
}  // namespace block::detail

void BTPROT(const int16_t& key) {
    // A protocol without memory for its lines is left out: it changes nothing.
    quietly([&] { table_protocol(key); });
}

namespace block::detail {

void table_protocol(int16_t key) {
    const BlockState& st = state();
    protocol(text(kTxtProtBegin));
    if (key & 1) {
        protocol(text(kTxtProtEntries) + fmt_int(st.entries, 6));
        protocol(text(kTxtProtSets) + fmt_int(st.highest, 6));
    }
    if (key & 2) {
        protocol(text(kTxtProtTable));
        static constexpr char kStates[] = " XE12";
        int32_t pos = 1;
        for (int16_t n : st.order) {
            const BlockSet& s = st.sets[static_cast<size_t>(n)];
            protocol(fmt_int(pos++, 5) + fmt_int(0, 4) + " " + fmt_bits(kHeaderFlags) + text(kTxtProtHeader) +
                     fmt_int(n, 4));
            for (int32_t b = 1; b <= s.count(); ++b) {
                const Entry& e = s.blocks[static_cast<size_t>(b - 1)];
                const uint16_t flags = static_cast<uint16_t>(e.flags | (s.all_moved ? kFlagMoved : 0));
                const int code = flags & kFlagState;
                protocol(fmt_int(pos++, 5) + fmt_int(b, 4) + " " + fmt_bits(flags) + fmt_hex(e.address, 8) +
                         ((flags & kFlagHash) ? "#" : " ") + " " + (code <= 4 ? kStates[code] : '?'));
            }
        }
    }
    if (key & 8) {
        protocol(text(kTxtProtSetTable));
        for (int16_t n : st.order) {
            const BlockSet& s = st.sets[static_cast<size_t>(n)];
            std::string name =
                (key & 16) ? (s.name.empty() ? text(kTxtProtEmptyName) : s.name) : text(kTxtProtHiddenName);
            protocol(fmt_int(n, 4) + " " + fmt_hex(s.mode, 4) + fmt_int(header_position(n) + 1, 6) +
                     fmt_int(s.length, 8) + fmt_int(s.count(), 6) + " " + name);
        }
    }
    protocol(text(kTxtProtEnd));
}

}  // namespace block::detail

void BLK_CHECK(const int16_t& key, const int16_t& where) {
    BlockState& st = state();
    if (key == 0 || key == 1) {
        st.check_on = key == 1;
        return;
    }
    if (key < 0 && !st.check_on) return;
    if (st.highest < 0 || st.highest > kMaxSets) return fatal_check(1, 1, key, where);
    // The table is kept per set, so headers always precede their blocks;
    // what can still go wrong is the bookkeeping around it.
    int32_t in_use = 0;
    for (int32_t n = 1; n <= st.highest; ++n) {
        const BlockSet& s = st.sets[static_cast<size_t>(n)];
        const bool listed = std::find(st.order.begin(), st.order.end(), n) != st.order.end();
        if (s.open != listed) return fatal_check(s.open ? 2 : 3, 2, key, where);
        if (s.open) in_use += 1 + s.count();
    }
    if (st.entries < 0 || st.entries > kMaxEntries) return fatal_check(4, 11, key, where);
    for (int16_t n : st.order) {
        if (n < 1 || n > st.highest) return fatal_check(5, 12, key, where);
        if (header_position(n) + st.sets[static_cast<size_t>(n)].count() > st.entries)
            return fatal_check(7, 12, key, where);
    }
    if (in_use != st.entries) return fatal_check(7, 12, key, where);
}

int16_t FBMEMC(const velk::addr32_t& from, const velk::addr32_t& to, const int16_t& count) {
    if (count > 0) std::memmove(velk::from_addr(to), velk::from_addr(from), static_cast<size_t>(count));
    return 0;
}

int16_t FBMEMS(const velk::addr32_t& address, const int16_t& count, const int16_t& shift) {
    if (count > 0)
        std::memmove(velk::from_addr<uint8_t>(address) + shift, velk::from_addr(address), static_cast<size_t>(count));
    return 0;
}

int16_t FBMEML(const velk::addr32_t& address, const int16_t& count) {
    if (count > 0) std::memset(velk::from_addr(address), 0, static_cast<size_t>(count));
    return 0;
}

int16_t BLK_FILE_NAME(const int16_t& set, char* buffer, int32_t buffer_len) {
    const BlockSet* s = open_set(set);
    if (s == nullptr || s->name.empty()) {
        velk::set_field(buffer, buffer_len, "");
        return 0;
    }
    velk::set_field(buffer, buffer_len, s->name);
    return static_cast<int16_t>(std::min<size_t>(s->name.size(), 32767));
}
