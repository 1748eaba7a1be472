// Object references and the walks that keep the point database's
// reference counters and the coordinates stored in site-plan records in
// step with the points.
//
// Counting walks take the point references straight out of the stored
// records: a line's elements with a point, every tree, symbols and texts
// with a reference above 0, group members whose data-type byte is 0. A
// record whose counts do not fit its bytes counts as a read error and is
// skipped like one, up to each walk's limit of errors.
#include <algorithm>
#include <bitset>
#include <cmath>
#include <memory>
#include <cstring>
#include <unordered_map>
#include <utility>
#include <vector>

#include "block/mdb.h"
#include "filesys/fileio.h"
#include "ptbase/pdb.h"
#include "records_internal.h"
#include "screen/textout.h"
#include "sitelib/files.h"
#include "sitelib/linerecords.h"
#include "sitelib/messages.h"
#include "sitelib/objrecords.h"
#include "sitelib/refs.h"
#include "sitelib/layers.h"
#include "sitelib/settings.h"
#include "sitelib/textrecords.h"
#include "store_internal.h"
#include "velk/progress.h"
#include "velk/texts.h"

namespace {

using namespace sitelib::records;

enum class Kind { Lines, Trees, Groups, Symbols, Texts };

constexpr int16_t kFlagRotate = 256;
constexpr int16_t kModeOne = 1, kModeSync = 4, kModeCount = 9;
constexpr int16_t kTxtReadingPoints = 2612;
constexpr int16_t kTextModule = 13;
constexpr double kMoved = 0.0001;
constexpr int32_t kFixedErrorLimit = 22;
constexpr int16_t kOpenCreate = 3, kClose = 9, kLookUp = 10;
constexpr int16_t kStampKey = 4, kCounterCode = 3;
constexpr int16_t kNoFile = -1, kNoMemory = -2, kNoPolygon = -1;

struct KindInfo {
    int16_t type;
    int32_t longest;
};

KindInfo info(Kind k) {
    switch (k) {
        case Kind::Lines: return {1, sitelib::kLineDefinitionBytes};
        case Kind::Trees: return {4, sitelib::kTreeBytes};
        case Kind::Groups: return {2, sitelib::kGroupBytes};
        case Kind::Symbols: return {6, sitelib::kSymbolBytes};
        case Kind::Texts: return {13, sitelib::kTextBytes};
    }
    return {0, 0};
}

// Calls f(reference) for every point reference a stored record holds;
// false when the record's counts do not fit its bytes.
template <typename F>
bool each_reference(Kind k, const uint8_t* d, int32_t length, F&& f) {
    switch (k) {
        case Kind::Lines: {
            int32_t n = 0, m = 0;
            if (!definition_counts(d, length, n, m)) return false;
            each_line_point(d, n, f);
            return true;
        }
        case Kind::Trees:
            if (length < 54) return false;
            f(velk::get_i32(d + 50));
            return true;
        case Kind::Symbols: {
            if (length < 36) return false;
            const int32_t r = velk::get_i32(d + 4);
            if (r > 0) f(r);
            return true;
        }
        case Kind::Texts: {
            if (length < sitelib::kTextHead) return false;
            const int32_t n = velk::get_i16(d + 82);
            if (n < 0 || n > sitelib::kTextChars || sitelib::kTextHead + n > length) return false;
            const int32_t r = velk::get_i32(d + 8);
            if (r > 0) f(r);
            return true;
        }
        case Kind::Groups: {
            if (length < 108) return false;
            const int64_t c = velk::get_i16(d + 106);
            if (c < 0 || c > sitelib::kGroupMembers || 108 + 4 * c > length) return false;
            for (int64_t i = 0; i < c; ++i) {
                const int32_t member = velk::get_i32(d + 108 + 4 * i);
                if ((static_cast<uint32_t>(member) >> 24) == 0 && member > 0) f(member);
            }
            return true;
        }
    }
    return false;
}

int16_t module_of(Kind k) { return k == Kind::Texts ? kTextModule : int16_t{0}; }

void count(int32_t reference, int16_t amount, int16_t module) {
    int16_t status = 0;
    PKT_VZINC(reference, amount, module, status);
}

// Counter changes gathered per point and module and handed to the point
// database once per point: the counters end as they would after one call
// per reference (they stay within 0 and 32767 either way), at a fraction
// of the point-store reads and writes. The owner hands them over with
// flush() when its walk went through; a tally left without it changes no
// counter (its destructor allocates nothing).
class Tally {
  public:
    Tally() : outer_(active_) { active_ = this; }
    ~Tally() { active_ = outer_; }
    Tally(const Tally&) = delete;
    Tally& operator=(const Tally&) = delete;

    // The tally of the running rebuild, or this one.
    static Tally* active() { return active_; }
    // Modules are 0 to 15 (others are not marked, as with module 0). Throws
    // std::bad_alloc when memory is refused.
    void add(int32_t reference, int16_t amount, int16_t module) {
        sums_[module >= 0 && module < kModules ? module : 0][static_cast<uint32_t>(reference)] += amount;
    }
    // In point order when there is memory to sort, else as gathered.
    void flush() noexcept {
        for (int16_t module = 0; module < kModules; ++module) {
            std::vector<std::pair<uint32_t, int64_t>> all;
            bool sorted = true;
            try {
                all.assign(sums_[module].begin(), sums_[module].end());
                std::sort(all.begin(), all.end());
            } catch (const std::bad_alloc&) {
                sorted = false;
            }
            if (sorted) {
                for (const auto& [key, sum] : all) apply(key, sum, module);
            } else {
                for (const auto& [key, sum] : sums_[module]) apply(key, sum, module);
            }
            sums_[module].clear();
        }
    }

  private:
    static void apply(uint32_t key, int64_t sum, int16_t module) {
        for (int64_t left = sum; left != 0;) {
            const int64_t step = std::clamp<int64_t>(left, -32767, 32767);
            count(static_cast<int32_t>(key), static_cast<int16_t>(step), module);
            left -= step;
        }
    }

    static constexpr int16_t kModules = 16;
    static inline Tally* active_ = nullptr;
    Tally* outer_;
    std::unordered_map<uint32_t, int64_t> sums_[kModules];
};

// The spinner in message line 1 after text 2612.
class Spinner {
  public:
    explicit Spinner(bool shown) {
        if (!shown) return;
        CLRZEI(int16_t{1});
        handle_ = KRSL_START(kTxtReadingPoints, int16_t{1});
        char line[80];
        int16_t length = 0;
        PTZEIL(kTxtReadingPoints, line, static_cast<int32_t>(sizeof line), int16_t{80}, length);
        if (length > 0) BTEXT(int16_t{1}, int16_t{0}, line, length);
        shown_ = true;
    }
    ~Spinner() {
        if (!shown_) return;
        KRSL_ENDE(handle_);
        CLRZEI(int16_t{0});
        CLRZEI(int16_t{1});
    }
    Spinner(const Spinner&) = delete;
    Spinner& operator=(const Spinner&) = delete;

  private:
    bool shown_ = false;
    int16_t handle_ = 0;
};

void advance(int16_t progress) {
    if (progress > 0) PROZ_ADD(int16_t{0}, progress, int32_t{1});
}

// The error that ends a walk: its number (1-based).
int32_t error_limit(Kind k, int16_t handle) {
    const int32_t records = std::max<int32_t>(MDB_INFO(kInfoCount, handle), 0);
    switch (k) {
        case Kind::Trees: return records + 1;
        case Kind::Symbols:
        case Kind::Texts: return records + 2;
        default: return kFixedErrorLimit;
    }
}

// The records of one file from the first, raw. f(data, length) per record;
// on an error g(status) says whether to go on. The status that ends it.
template <typename F, typename G>
int16_t each_record(Kind k, int16_t handle, F&& f, G&& on_error) {
    const sitelib::lines::HeapBlock block(info(k).longest);
    uint8_t* d = block.get<uint8_t>();
    if (d == nullptr) return kNoMemory;
    int16_t mode = kReadFirst, record = 0, length = 0, code = 0;
    for (;;) {
        const int16_t status = read(mode, handle, record, d, info(k).longest, length, code);
        if (status == kNoRecord) return 0;
        if (status != 0) {
            if (!on_error(status)) return status;
            continue;
        }
        if (!f(d, length) && !on_error(sitelib::kDamagedRecord)) return sitelib::kDamagedRecord;
    }
}

// Brings the position of each tree, symbol or text up to date with its point.
// True when the point has moved away from (x, y); its place goes to (px, py).
bool moved(int32_t reference, double x, double y, double& px, double& py) {
    int16_t status = -1;
    PKTKOA(int16_t{0}, reference, px, py, status);
    return status == 0 && (std::fabs(px - x) > kMoved || std::fabs(py - y) > kMoved);
}

template <typename Read, typename Sync>
// -1 when a record's moved place could not be written (the walk goes on).
int16_t synchronise(int32_t limit, int16_t progress, Read&& read_one, Sync&& sync_one) {
    int16_t mode = kReadFirst, record = 0;
    int32_t errors = 0;
    bool unwritten = false;
    for (;;) {
        const int16_t status = read_one(mode, record);
        if (status == kNoRecord) return unwritten ? int16_t{-1} : int16_t{0};
        KRSL();
        advance(progress);
        if (status != 0) {
            if (++errors >= limit) return unwritten ? int16_t{-1} : int16_t{0};
            continue;
        }
        if (!sync_one(record)) unwritten = true;
    }
}

int16_t sync_trees(int16_t handle, int32_t limit, int16_t progress) {
    alignas(8) sitelib::TreeRecord t{};
    int16_t code = 0;
    return synchronise(
        limit, progress, [&](int16_t& mode, int16_t& record) { return BAUM_LES32(mode, handle, record, code, t); },
        [&](int16_t record) {
            double x = 0, y = 0;
            if (!moved(t.reference, t.x, t.y, x, y)) return true;
            t.x = x;
            t.y = y;
            return BAUM_SHR32(int16_t{0}, handle, record, code, t) >= 0;
        });
}

int16_t sync_symbols(int16_t handle, int32_t limit, int16_t progress) {
    sitelib::SymbolRecord s{};
    int16_t code = 0;
    return synchronise(
        limit, progress, [&](int16_t& mode, int16_t& record) { return SYMB_LES32(mode, handle, record, code, s); },
        [&](int16_t record) {
            double x = 0, y = 0;
            if (s.reference <= 0 || !moved(s.reference, s.x, s.y, x, y)) return true;
            s.x = x;
            s.y = y;
            return SYMB_SHR32(int16_t{0}, handle, record, code, s) >= 0;
        });
}

int16_t sync_texts(int16_t handle, int32_t limit, int16_t progress) {
    alignas(8) sitelib::TextRecord t{};
    int16_t code = 0;
    return synchronise(
        limit, progress, [&](int16_t& mode, int16_t& record) { return TXT_DLES32(mode, handle, record, code, t); },
        [&](int16_t record) {
            double x = 0, y = 0;
            if (t.reference <= 0 || !moved(t.reference, t.reference_x, t.reference_y, x, y)) return true;
            t.reference_x = x;
            t.reference_y = y;
            return TXT_DSHR32(kNoBox, handle, record, code, t, 1.0f) >= 0;
        });
}

// Every line polygon of the layer computed and written again, unless the
// polygon file was open and its stamp is the point database's counter.
int16_t sync_lines(int16_t handle, int16_t layer, int16_t progress) {
    const int16_t polygons_type = 101;
    const uint8_t mask = 0;
    int16_t l = layer;
    const bool was_open = MDVERW(kLookUp, polygons_type, l, mask) > 0;
    int16_t polygons = MDVERW(kOpenKnown, polygons_type, l, mask);
    if (polygons <= 0) polygons = MDVERW(kOpenCreate, polygons_type, l, mask);
    if (polygons <= 0) return polygons < 0 ? polygons : kNoFile;
    const auto counter = static_cast<int16_t>(PKTINF(kCounterCode));
    if (was_open && static_cast<int16_t>(MDB_INFO(kStampKey, polygons)) == counter) return 0;
    const sitelib::lines::HeapBlock buffer(int64_t{2} * sitelib::kPolygonBufferPoints * int64_t{sizeof(double)});
    auto* points = buffer.get<double>();
    if (points == nullptr) return kNoMemory;
    const sitelib::lines::HeapBlock work_block(int64_t{sizeof(sitelib::LineWork)});
    auto* work = work_block.get<sitelib::LineWork>();
    if (work == nullptr) return kNoMemory;
    int16_t status = 0, mode = kReadFirst, record = 0, code = 0;
    int32_t errors = 0;
    for (;;) {
        const int16_t read_status = PDEF_LES32(mode, handle, record, *work, code);
        if (read_status == kNoRecord) break;
        KRSL();
        advance(progress);
        if (read_status != 0) {
            if (++errors >= kFixedErrorLimit) break;
            continue;
        }
        sitelib::PolygonHeader header{};
        header.file = polygons;
        int16_t number = record, geometry = 0;
        const int16_t written =
            sitelib::records::write_definition(int16_t{8}, handle, number, *work, header, points, code, geometry);
        // A line that gives no polygon of two points is left as it is; a
        // write that fails ends the walk, its polygon's too (9, message 2526
        // shown) and one that found no memory (-2).
        if (written == kNoPolygon && geometry != 0) {
            status = geometry;
            break;
        }
        if (written != 0 && written != kNoPolygon) {
            status = written;
            break;
        }
    }
    // The stamp says every polygon is up to date: not after a failure.
    // A stamp not stored only makes the next walk remake the polygons.
    if (status == 0) static_cast<void>(MDHSET(kStampKey, polygons, counter));
    MDVERW(kClose, polygons_type, l, mask);
    return status;
}

void walk(Kind k, int16_t mode_in, int32_t reference, int16_t layer, int16_t progress, int16_t& status) {
    status = -1;
    const auto mode = static_cast<int16_t>(mode_in & ~kFlagRotate);
    const bool spin = k == Kind::Lines    ? mode_in == kModeSync + kFlagRotate
                      : k == Kind::Groups ? false
                                          : mode_in == kModeSync;
    const Spinner spinner(spin);
    const int16_t handle = file_of(kOpenKnown, info(k).type, layer);
    if (handle <= 0) {
        status = handle;
        return;
    }
    if (mode == kModeCount) {
        status = static_cast<int16_t>(MDB_INFO(kInfoCount, handle));
        return;
    }
    const int32_t limit = error_limit(k, handle);
    if (mode == kModeSync) {
        switch (k) {
            case Kind::Trees: status = sync_trees(handle, limit, progress); return;
            case Kind::Symbols: status = sync_symbols(handle, limit, progress); return;
            case Kind::Texts: status = sync_texts(handle, limit, progress); return;
            case Kind::Lines: status = sync_lines(handle, layer, progress); return;
            case Kind::Groups: break;  // nothing stored to bring up to date
        }
    }
    const int16_t module = module_of(k);
    Tally tally;
    int32_t errors = 0;
    int16_t ended = 0;
    try {
        ended = each_record(
            k, handle,
            [&](const uint8_t* d, int32_t length) {
                if (spin || k == Kind::Lines) KRSL();
                advance(progress);
                if (mode == kModeSync) return true;
                return each_reference(k, d, length, [&](int32_t r) {
                    if (mode != kModeOne || r == reference) tally.add(r, int16_t{1}, module);
                });
            },
            [&](int16_t) {
                advance(progress);
                return ++errors < limit;
            });
    } catch (const std::bad_alloc&) {
        ended = kNoMemory;
    }
    // Refused memory changes no counter.
    if (ended != kNoMemory) tally.flush();
    status = ended == kNoMemory ? kNoMemory : int16_t{0};
}

void add_all(Kind k, int16_t amount, int16_t layer, int16_t& status) {
    status = 0;
    if (std::abs(amount) != 1) return;
    const int16_t handle = file_of(kOpenKnown, info(k).type, layer);
    if (handle <= 0) {
        status = handle;
        return;
    }
    const int16_t module = amount > 0 ? module_of(k) : int16_t{0};
    const bool stop_with_error = k == Kind::Trees || k == Kind::Texts;
    // Within a rebuild its tally gathers the changes of every file; memory
    // refused is answered here (-2) with no counter changed, and a rebuild
    // that gets it drops what its tally gathered.
    int16_t ended = 0;
    try {
        std::unique_ptr<Tally> own;
        Tally* tally = Tally::active();
        if (tally == nullptr) {
            own = std::make_unique<Tally>();
            tally = own.get();
        }
        int32_t errors = 0;
        ended = each_record(
            k, handle,
            [&](const uint8_t* d, int32_t length) {
                KRSL();
                return each_reference(k, d, length, [&](int32_t r) { tally->add(r, amount, module); });
            },
            [&](int16_t) { return ++errors < (stop_with_error ? 21 : kFixedErrorLimit); });
        if (own && ended != kNoMemory) own->flush();
    } catch (const std::bad_alloc&) {
        ended = kNoMemory;
    }
    status = ended == kNoMemory || stop_with_error ? ended : int16_t{0};
}

// The PVZ routine of a data type whose files hold point references;
// nullptr for the other types.
using Pvz = void (*)(const int16_t& amount, const int16_t& layer, int16_t& status);
Pvz pvz_of(int16_t type) {
    switch (type) {
        case 1: return POLPVZ;
        case 6: return SYMPVZ;
        case 4: return BAMPVZ;
        case 2: return OBJPVZ;
        case 13: return TXTPVZ;
        default: return nullptr;
    }
}

// Every file of the pattern: the PVZ routine of its data type with the
// amount, gathered in the caller's tally; the first status other than 0
// ends it.
int16_t add_files(char* pattern, int32_t pattern_len, int16_t amount) {
    int16_t ignored = 0;
    // A search is made also when nothing matches: none is refused memory,
    // as is a step of the walk, never the end of the files.
    const uint32_t search = ENTRY_AUF(ignored, pattern, pattern_len);
    if (search == 0) return kNoMemory;
    int16_t status = 0;
    FilesysDirEntry e{};
    // Names equal but for case are one file, opened by that name: walked once.
    std::bitset<256 * 101> walked;
    for (;;) {
        const int16_t found = ENTRY_SUCH(search, e);
        if (found == filesys::kRefused) status = kNoMemory;
        if (found != 0) break;
        if ((e.attributes & 16) != 0 || e.size == 0) continue;
        int16_t type = -1, layer = -1;
        char name[sitelib::kFileNameLength];
        std::memset(name, ' ', sizeof name);
        std::memcpy(name, e.name, std::min<size_t>(std::strlen(e.name), sizeof name));
        LSD_NAME(int16_t{1}, type, layer, name, sitelib::kFileNameLength);
        const Pvz pvz = type < 0 || layer < 0 ? nullptr : pvz_of(type);
        if (pvz == nullptr) continue;
        // Layer 0 would mean the active layer; the file of layer 00 is 100's.
        // The session's scan knows it as layer 0 and the walks open only
        // files the table knows: it is entered as 100's, opened without
        // being created.
        if (layer == 0) {
            layer = 100;
            int16_t l = layer;
            MDVERW(kOpenNoCreate, type, l, uint8_t{0});
        }
        const auto key = static_cast<size_t>(type) * 101 + static_cast<size_t>(layer);
        if (walked.test(key)) continue;
        walked.set(key);
        pvz(amount, layer, status);
        if (status != 0) break;
    }
    (void)ENTRY_ZU(search);  // a folder search: nothing written
    return status;
}

}  // namespace

int16_t I4INDS(const int32_t* array, const int16_t& count, const int32_t& value) {
    for (int16_t i = 0; i < count; ++i)
        if (array[i] == value) return static_cast<int16_t>(i + 1);
    return 0;
}

void LP_STZG(const int16_t& mode, sitelib::ObjectRef& object, int16_t& type, int16_t& layer, int32_t& record) {
    if (mode == 0) {
        object.record = static_cast<int16_t>(record & 0xFFFF);
        object.layer = static_cast<int8_t>(layer & 0xFF);
        object.type = static_cast<int8_t>(type & 0xFF);
        return;
    }
    record = object.record;
    layer = object.layer;
    type = object.type;
}

void BAM_VZR32(const int16_t& mode, const int32_t& reference, const int16_t& layer, const int16_t& progress,
               int16_t& status) {
    walk(Kind::Trees, mode, reference, layer, progress, status);
}
void OBJ_VZR32(const int16_t& mode, const int32_t& reference, const int16_t& layer, const int16_t& progress,
               int16_t& status) {
    walk(Kind::Groups, mode, reference, layer, progress, status);
}
void POL_VZR32(const int16_t& mode, const int32_t& reference, const int16_t& layer, const int16_t& progress,
               int16_t& status) {
    walk(Kind::Lines, mode, reference, layer, progress, status);
}
void SYM_VZR32(const int16_t& mode, const int32_t& reference, const int16_t& layer, const int16_t& progress,
               int16_t& status) {
    walk(Kind::Symbols, mode, reference, layer, progress, status);
}
void TXT_VZR32(const int16_t& mode, const int32_t& reference, const int16_t& layer, const int16_t& progress,
               int16_t& status) {
    walk(Kind::Texts, mode, reference, layer, progress, status);
}

void BAMPVZ(const int16_t& amount, const int16_t& layer, int16_t& status) {
    add_all(Kind::Trees, amount, layer, status);
}
void OBJPVZ(const int16_t& amount, const int16_t& layer, int16_t& status) {
    add_all(Kind::Groups, amount, layer, status);
}
void POLPVZ(const int16_t& amount, const int16_t& layer, int16_t& status) {
    add_all(Kind::Lines, amount, layer, status);
}
void SYMPVZ(const int16_t& amount, const int16_t& layer, int16_t& status) {
    add_all(Kind::Symbols, amount, layer, status);
}
void TXTPVZ(const int16_t& amount, const int16_t& layer, int16_t& status) {
    add_all(Kind::Texts, amount, layer, status);
}

void TXTOBG32(int16_t& mode, const int16_t& layer, sitelib::ObjectRef& object, double& x, double& y, int32_t& end) {
    end = 1;
    const int16_t handle = file_of(kOpenKnown, int16_t{13}, layer);
    if (handle <= 0) return;
    alignas(8) sitelib::TextRecord t{};
    int16_t record = object.record, code = 0;
    if (TXT_DLES32(mode, handle, record, code, t) != 0) return;
    int16_t active = layer;
    if (active == 0) LAG_ISCHI(int16_t{1}, active);
    end = 0;
    object = sitelib::ObjectRef{record, static_cast<int8_t>(active), 13};
    x = t.x;
    y = t.y;
}

int32_t LP_VZ_REOR32(const int16_t& mode, int16_t& position, const int16_t& progress) {
    int32_t total = 0;
    const sitelib::store::FileTable& table = sitelib::store::files();
    for (int16_t i = 0; i < table.count; ++i) {
        position = static_cast<int16_t>(i + 1);
        const int32_t entry = table.entries[static_cast<size_t>(i)];
        const int16_t type = sitelib::store::entry_type(entry);
        const auto layer = static_cast<int16_t>(static_cast<uint8_t>(sitelib::store::entry_layer(entry)));
        // Only layers the layer table holds.
        int16_t wanted = layer, drawn = 0;
        char name[sitelib::kLayerNameLength], long_name[sitelib::kLayerLongNameLength];
        if (layer < 1 || layer > sitelib::kMaxLayer ||
            SCH_DATEN(int16_t{0}, wanted, name, sizeof name, long_name, sizeof long_name, drawn) != 0)
            continue;
        int16_t status = 0;
        const int32_t reference = position;
        switch (type) {
            case 1: POL_VZR32(mode, reference, layer, progress, status); break;
            case 6: SYM_VZR32(mode, reference, layer, progress, status); break;
            case 13: TXT_VZR32(mode, reference, layer, progress, status); break;
            case 4: BAM_VZR32(mode, reference, layer, progress, status); break;
            case 2: OBJ_VZR32(mode, reference, layer, progress, status); break;
            default: continue;
        }
        if ((mode & ~kFlagRotate) == kModeCount && status > 0) total += status;
    }
    return (mode & ~kFlagRotate) == kModeCount ? total : 0;
}

void PVWNEU(const int16_t& mode, int16_t& status) {
    // The walk gathers every reference before a counter changes: a file
    // that cannot be read stops the rebuild with the counters as they were,
    // instead of reset and counted in part.
    Tally all;
    char pattern[] = "LSD?????.MD7";
    status = add_files(pattern, static_cast<int32_t>(sizeof pattern), int16_t{1});
    if (status != 0) return;
    if (mode == 1) {
        int16_t reset = 0;
        PKT_VZINC(int32_t{0}, int16_t{0}, int16_t{0}, reset);
        if (reset < 0) {
            status = reset;
            return;
        }
    }
    all.flush();
}

void PVWSCI(const int16_t& amount, const int16_t& layer, int16_t& status) {
    char pattern[sitelib::kFileNameLength];
    int16_t type = 0, l = layer;
    LSD_NAME(int16_t{3}, type, l, pattern, sitelib::kFileNameLength);
    Tally tally;
    status = add_files(pattern, sitelib::kFileNameLength, amount);
    // A walk that did not go through every file changes no counter: the
    // caller that takes it as failed has nothing to take back.
    if (status == 0) tally.flush();
}
