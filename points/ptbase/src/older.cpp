// The older point interface (counters, opening and deleting through the
// older argument lists), the reference counter and the reader of the store
// formats of earlier releases.
#include <cstring>
#include <string>

#include "pdb_internal.h"
#include "pfile.h"
#include "platform/files.h"
#include "ptbase/pdb.h"
#include "ptbase/store.h"
#include "store_internal.h"
#include "support.h"
#include "velk/le.h"

using namespace ptbase;
namespace st = ptbase::store;

namespace ptbase::pdb {

int32_t record_length(int16_t rev) {
    if (rev == 70 || rev == 71) return 76;
    if (rev == 7500) return 78;
    if (rev >= 7510 && rev <= 7519) return kRecordSize;
    return 0;
}

int older_header(const std::string& name, int mode, int16_t& rev, int32_t& records, HD* header) {
    rev = 0;
    records = -1;
    plat::FileInfo info;
    if (plat::file_info(name, info) != 0) return -1;
    plat::OpenSpec spec;
    spec.access = plat::Access::kRead;
    spec.share = plat::Share::kReadWrite;
    spec.disposition = plat::Disposition::kOpenExisting;
    PositionedFile f;
    f.handle = plat::file_open(name, spec);
    if (!f.open()) return -1;
    uint8_t raw[kHeaderSize];
    const bool ok = f.read(0, raw, kHeaderSize);
    f.close();
    if (!ok) return -1;
    HD hd{};
    st::header_from_bytes(raw, hd);
    if (header != nullptr) *header = hd;
    rev = hd.rev;
    if (mode == 0) {
        records = hd.nstz4 < 0 ? -1 : hd.nstz4;
        return 0;
    }
    const int32_t length = record_length(rev);
    if (length == 0) return 0;
    const int64_t n = (static_cast<int64_t>(info.size) - kHeaderSize) / length;
    records = static_cast<int32_t>(n < 0 ? 0 : (n > kMaxRecords ? kMaxRecords : n));
    return 0;
}

bool convert_older(int16_t rev, const uint8_t* raw, PKS_SATZ& r, std::string& number) {
    int shift = 0;
    if (rev == 70 || rev == 71)
        shift = 2;
    else if (rev != 7500)
        return false;
    st::clear_record(r);
    const int number_width = 14 - shift;
    number.assign(reinterpret_cast<const char*>(raw), static_cast<size_t>(number_width));
    const uint8_t* p = raw - shift;  // fields behind the number, at their 7.50 offsets
    std::memcpy(r.remark, p + 14, 12);
    r.northing = velk::get_f64(p + 26);
    r.easting = velk::get_f64(p + 34);
    r.height = velk::get_f64(p + 42);
    const uint32_t word = static_cast<uint32_t>(velk::get_i32(p + 52));
    r.reference_count = static_cast<int16_t>(word & 0xFFFF);
    int16_t changed = 0;
    if (word & (1u << 27)) changed |= kFieldNumber;
    if (word & (1u << 28)) changed |= kFieldHeight;
    if (word & (1u << 29)) changed |= kFieldPosition;
    if (word & (1u << 30)) changed = static_cast<int16_t>(changed | kFieldChanged);
    r.changed = changed;
    if (word & (1u << 31)) r.status = static_cast<int16_t>(kStatusDeleted);
    bool remark = false;
    for (int i = 0; i < 12; ++i)
        if (r.remark[i] != ' ' && r.remark[i] != '\0') remark = true;
    r.content = remark ? int16_t{0x0131} : int16_t{0x0031};
    if (remark) r.status = static_cast<int16_t>(r.status | kStatusRemark);
    r.flags2 = r.content;
    r.origin_position = velk::get_i16(p + 56);
    r.origin_height = r.origin_position;
    r.code = velk::get_i16(p + 58);
    r.mark_type = velk::get_i16(p + 60);
    if (r.mark_type > 0) r.protection = 0x0030;
    r.mark_depth = velk::get_i16(p + 62);
    r.module_mask = velk::get_i16(p + 64);
    r.layer = velk::get_i16(p + 68);
    r.counter = velk::get_i32(p + 70);
    std::memcpy(r.create_user, "--", 2);
    r.create_date = velk::get_i16(p + 74);
    r.create_time = velk::get_i16(p + 76);
    std::memcpy(r.change_user, "--", 2);
    r.link = 0;
    return true;
}

}  // namespace ptbase::pdb

namespace pdb = ptbase::pdb;

void PKTAUF(const int16_t& flags, int16_t& status) {
    int16_t r = 0;
    const int16_t command = static_cast<int16_t>(flags & ~0x0200);
    if (command == 8) {
        r = pdb::state().open ? 0 : -11;
    } else if (command == 10) {
        const int16_t zero = 0;
        PDB_ZU(zero);
        r = PDB_AUF(zero);
    } else {
        r = PDB_AUF(flags);
    }
    status = static_cast<int16_t>(-r);
    if (status == 6) status = 12;
    if (status == 19) status = -199;
    protocol_values(22444, {status});
}

void PKTZU() {
    const int16_t zero = 0;
    PDB_ZU(zero);
}

int32_t PKTINF(const int16_t& code) {
    if (!st::is_open()) return -1;
    const HD& hd = st::memory_header();
    switch (code) {
        case 0: return hd.sflg;
        case 1: return hd.npkt4;
        case 2: return kMaxRecords;
        case 3: return hd.koz;
        case 4: return hd.nstz4;
        case 5: return hd.naz;
        default: return -1;
    }
}

int16_t PKT_VZINC(const int32_t& index, const int16_t& delta, const int16_t& module, int16_t& status) {
    status = -1;
    if (!st::is_open()) return -1;
    PKS_SATZ r{};
    if (index == 0 && delta == 0 && module == 0) {
        const int32_t n = st::memory_header().nstz4;
        for (int32_t i = 1; i <= n; ++i) {
            const int rr = st::read_record(i, r);
            if (rr == -1) continue;
            if (rr != 0) return static_cast<int16_t>(rr);
            if (r.reference_count == 0 && r.module_mask == 0) continue;
            r.reference_count = 0;
            r.module_mask = 0;
            if (const int w = st::write_record(i, r); w != 0) return static_cast<int16_t>(w);
        }
        status = 0;
        return 0;
    }
    if (index <= 0) return -1;
    if (const int rr = st::read_record(index, r); rr != 0) return static_cast<int16_t>(rr);
    int32_t count = 0;
    if (delta != 0) {
        count = static_cast<int32_t>(r.reference_count) + delta;
        if (count < 0) count = 0;
        if (count > 32767) count = 32767;
    }
    if (count != r.reference_count) {
        r.reference_count = static_cast<int16_t>(count);
        if (delta > 0 && module >= 1 && module <= 15)
            r.module_mask = static_cast<int16_t>(r.module_mask | (1 << module));
        if (count == 0) r.module_mask = 0;
        if (const int w = st::write_record(index, r); w != 0) return static_cast<int16_t>(w);
    }
    status = 0;
    return 0;
}

int16_t PKT_VZLES(const int32_t& index, int16_t& count, int16_t& mask, int16_t& status) {
    count = 0;
    mask = 0;
    status = -1;
    PKS_SATZ r{};
    if (!st::is_open() || st::read_record(index, r) != 0) return -1;
    count = r.reference_count;
    mask = r.module_mask;
    status = 0;
    return 0;
}

void PKTLOE(const int32_t& index, int16_t& status) {
    if (!pdb::state().open) {
        status = 2;
        return;
    }
    const int16_t options = 0x0100;
    const int16_t r = PDB_PLOE(options, index);
    status = r == 0 ? int16_t{0} : r == -13 ? int16_t{9} : int16_t{3};
}
