/*
 * Tests the store layer directly through its PKS_ routines: the bytes on disk, the record cache,
 * the header in memory and the lock against other programs. One store is open at a time, and the
 * usual order is PKS_AUFI, PKS_HD_MARK before the first change, records through PKS_CACHE, counts
 * through PKS_HD_SHR and finally PKS_ZUI. Writing records does not keep the header's counts up to
 * date, so a test that adds or deletes records sets them itself or expects the next open to ask
 * for a rebuild.
 */
#include "ptbase/store.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/filelock.h"
#include "platform/files.h"
#include "ptbase/records.h"
#include "ptbase_fixture.h"
#include "velk/dates.h"
#include "velk/exec_info.h"
#include "velk/le.h"

using namespace ptbase;
using ptbase_test::field16;
using ptbase_test::protocol_has;
using ptbase_test::read_file;
using ptbase_test::write_file;

namespace {

const std::string kStore = "velkx.pks";

// Folds two results into one number. A successful call returns the state, such as 0 or
// kRebuildStore; a failed one returns its code less 1000, so -7 becomes -1007 and cannot be
// mistaken for a state.
int16_t open_store(const std::string& name = kStore) {
    int16_t state = 99;
    // The name field has 14 characters filled with blanks; a longer name would make the
    // subtraction wrap around.
    const std::string field = name + std::string(14 - name.size(), ' ');
    const int16_t r = PKS_AUFI(0, field.data(), 14, state);
    return r == 0 ? state : static_cast<int16_t>(r - 1000);
}

PKT_SATZ point(const char* number, double e, double n, double h) {
    PKT_SATZ p{};
    std::memcpy(p.number, field16(number).data(), 16);
    std::memset(p.remark, ' ', sizeof p.remark);
    p.easting = e;
    p.northing = n;
    p.height = h;
    p.code = 7;
    p.layer = 3;
    return p;
}

// A stored record for point i, as the database would write it.
PKS_SATZ record_for(int i) {
    // Depends on i alone, so a test can make the expected record a second time and compare it byte
    // for byte. Starting from zeros gives the fields not set here a fixed value too.
    PKS_SATZ r{};
    std::memset(r.remark, ' ', sizeof r.remark);
    PKT_SATZ p = point(("P" + std::to_string(i)).c_str(), 1000.0 + i, 2000.5 - i, 0.25 * i);
    std::memcpy(p.remark, "remark      ", 12);
    EXPECT_EQ(PKS_WANDL(1, 0x0131, p, r), 0);
    r.content = 0x0131;
    r.flags2 = 0x0131;
    r.status = kStatusRemark;
    r.counter = 100 + i;
    r.reference_count = static_cast<int16_t>(i % 3);
    std::memcpy(r.create_user, "AB", 2);
    return r;
}

// Header bytes of a store file, made by hand for the open checks.
std::string header_bytes(const char* kenn, int16_t rev, int32_t nstz4, int32_t ler4, int32_t npkt4) {
    // Offset 12 and everything from 20 on stay zero. The counts are not checked against each
    // other, which lets a test write a header that contradicts its file.
    uint8_t b[kHeaderSize] = {};
    std::memcpy(b, kenn, 2);
    velk::put_le16(b + 2, static_cast<uint16_t>(rev));
    velk::put_le32(b + 4, static_cast<uint32_t>(nstz4));
    velk::put_le32(b + 8, static_cast<uint32_t>(ler4));
    velk::put_le32(b + 16, static_cast<uint32_t>(npkt4));
    // Built with an explicit length, because the header contains NUL bytes.
    return std::string(reinterpret_cast<char*>(b), sizeof b);
}

class PointStore : public ptbase_test::PtbaseTest {};

TEST_F(PointStore, ANewStoreIsAHeaderOf52Bytes) {
    // The box reaches from 1000 to 3000 and from 2000 to 6000. A new store takes the middle as its
    // centre, 2000 and 4000, which is checked at offsets 20 and 28.
    velk::runinfo::ProjectCoords box{1000.0, 2000.0, 3000.0, 6000.0, 0};
    PRJKORINFO(2, velk::to_addr(&box));
    ASSERT_EQ(open_store(), 0);
    ASSERT_EQ(PKS_ZUI(0), 0);
    const std::string f = read_file(kStore);
    ASSERT_EQ(f.size(), 52u);
    const auto* b = reinterpret_cast<const uint8_t*>(f.data());
    EXPECT_EQ(f.substr(0, 2), "PS");
    EXPECT_EQ(velk::get_i16(b + 2), 7512);
    for (int off : {4, 8, 12, 16}) EXPECT_EQ(velk::get_i32(b + off), 0) << off;
    EXPECT_EQ(velk::get_f64(b + 20), 2000.0);
    EXPECT_EQ(velk::get_f64(b + 28), 4000.0);
    EXPECT_EQ(velk::get_i16(b + 36), 0);
    int16_t today = 0, d = 0, m = 0, y = 0;
    DATINT(0, today, d, m, y);
    EXPECT_EQ(velk::get_i16(b + 38), today);
    EXPECT_EQ(velk::get_i16(b + 46), 1);
    EXPECT_EQ(velk::get_i16(b + 48), 2);
    EXPECT_EQ(velk::get_i16(b + 50), 0);
    velk::runinfo::ProjectCoords none{};
    // Puts the project box back to zeros, since it would otherwise outlive this test.
    PRJKORINFO(2, velk::to_addr(&none));
}

TEST_F(PointStore, TheFirstChangeMarksTheStoreInUseAndTheCloseClearsIt) {
    ASSERT_EQ(open_store(), 0);
    EXPECT_EQ(read_file(kStore).substr(0, 2), "PS");
    ASSERT_EQ(PKS_HD_MARK(), 0);
    // The mark is in the file while the store is still open. If it waited for the close, a crash
    // after a change would leave a store that looks properly closed.
    EXPECT_EQ(read_file(kStore).substr(0, 2), "IA");
    HD hd{};
    PKS_HD_LES(2, hd);
    EXPECT_EQ(std::string(hd.kenn, 2), "IA");
    ASSERT_EQ(PKS_ZUI(0), 0);
    EXPECT_EQ(read_file(kStore).substr(0, 2), "PS");
    // The mark is forgotten at close: the next open marks its first change again.
    ASSERT_EQ(open_store(), 0);
    ASSERT_EQ(PKS_HD_MARK(), 0);
    EXPECT_EQ(read_file(kStore).substr(0, 2), "IA");
    ASSERT_EQ(PKS_ZUI(0), 0);
}

TEST_F(PointStore, AStoreClosedProperlyReadsBackRecordForRecord) {
    constexpr int kCount = 40;
    ASSERT_EQ(open_store(), 0);
    ASSERT_EQ(PKS_HD_MARK(), 0);
    for (int i = 1; i <= kCount; ++i) {
        PKS_SATZ r = record_for(i);
        ASSERT_EQ(PKS_CACHE(2, i, r), 0) << i;
    }
    // Records 7 and 20 deleted, chained from the last deleted one.
    PKS_SATZ r{};
    for (int i : {7, 20}) {
        // Reads the record before changing it, so only status and link differ from what was
        // written. Record 7 ends the chain with 0 and record 20 points to 7.
        ASSERT_EQ(PKS_CACHE(1, i, r), 0);
        r.status = static_cast<int16_t>(r.status | kStatusDeleted);
        r.link = i == 7 ? 0 : 7;
        ASSERT_EQ(PKS_CACHE(2, i, r), 0);
    }
    HD hd{};
    ASSERT_EQ(PKS_HD_LES(2, hd), 1);
    // The counts must agree with the records: 40 in all, 38 points and a chain starting at 20.
    // Otherwise the next open would report a store to rebuild.
    hd.nstz4 = kCount;
    hd.npkt4 = kCount - 2;
    hd.ler4 = 20;
    hd.strn4 = 9;
    // Mode 2 changes the header in memory only; the close brings it into the file.
    ASSERT_EQ(PKS_HD_SHR(2, hd), 1);
    ASSERT_EQ(PKS_ZUI(0), 0);
    EXPECT_EQ(std::filesystem::file_size(kStore), 52u + 134u * kCount);

    ASSERT_EQ(open_store(), 0);
    HD back{};
    ASSERT_EQ(PKS_HD_LES(2, back), 1);
    EXPECT_EQ(std::string(back.kenn, 2), "PS");
    EXPECT_EQ(int32_t{back.nstz4}, kCount);
    EXPECT_EQ(int32_t{back.npkt4}, kCount - 2);
    EXPECT_EQ(int32_t{back.ler4}, 20);
    EXPECT_EQ(int32_t{back.strn4}, 9);
    // Reads backwards, so the order differs from that of writing.
    for (int i = kCount; i >= 1; --i) {
        PKS_SATZ got{};
        const bool deleted = i == 7 || i == 20;
        // A deleted record answers -1 but is still delivered, which the comparison of all its
        // bytes below relies on.
        ASSERT_EQ(PKS_CACHE(1, i, got), deleted ? -1 : 0) << i;
        PKS_SATZ want = record_for(i);
        if (deleted) {
            want.status = static_cast<int16_t>(want.status | kStatusDeleted);
            want.link = i == 7 ? 0 : 7;
        }
        EXPECT_EQ(std::memcmp(&got, &want, sizeof got), 0) << i;
    }
    ASSERT_EQ(PKS_ZUI(0), 0);
}

TEST_F(PointStore, ConversionKeepsTheFieldsAndTheirRanges) {
    PKS_SATZ r{};
    // Easting and northing lie exactly on their limits and must be accepted; the cases below go
    // slightly beyond.
    PKT_SATZ p = point(" a 12", 12582800.0, -4194300.0, -9999.999);
    std::memcpy(p.remark, "Grenzstein  ", 12);
    p.origin_position = 4;
    p.origin_height = 5;
    p.mark_type = 2;
    p.mark_depth = 60;
    ASSERT_EQ(PKS_WANDL(1, 0x0131, p, r), 0);
    // The key is made for sorting: leading blank dropped, letter in upper case and the digits set
    // to the right in their own columns. Converting back closes the gap to "A12".
    EXPECT_EQ(std::string(r.key, 16), "A        12     ");
    EXPECT_EQ(double{r.easting}, 12582800.0);
    EXPECT_EQ(double{r.height}, -9999.999);
    EXPECT_EQ(+r.origin_height, 5);
    EXPECT_EQ(+r.mark_depth, 60);
    EXPECT_EQ(std::string(r.remark, 12), "Grenzstein  ");
    r.reference_count = 3;
    r.content = 0x0131;
    PKT_SATZ back{};
    ASSERT_EQ(PKS_WANDL(2, 0, back, r), 0);
    EXPECT_EQ(std::string(back.number, 16), field16("A12"));
    EXPECT_EQ(+back.northing, -4194300.0);
    EXPECT_EQ(+back.reference_count, 3);
    EXPECT_EQ(+back.content, 0x0131);
    EXPECT_EQ(+back.mark_type, 2);

    struct Case {
        double e, n, h;
        int16_t mask;
        int16_t result;
        const char* trace;
    } cases[] = {
        {12582800.001, 0, 0, 0x0010, -9, "**X**"},
        {0, -4194300.5, 0, 0x0010, -9, "**Y**"},
        {0, 0, 10000.0, 0x0020, -9, "**Z**"},
        {0, 0, std::nan(""), 0x0020, -9, "**Z**"},
        {std::nan(""), 0, 0, 0x0010, -9, "**X**"},
        {13000000.0, 0, 0, 0x0020, 0, nullptr},  // the position is not asked for
    };
    // NaN compares false with both limits, so it has rows of its own. The mask selects what is
    // checked: with 0x0020 only the height counts, and an easting of 13000000 passes.
    for (const Case& c : cases) {
        // Cleared so that the trace is known to come from this case.
        ptbase_test::protocol_lines().clear();
        PKT_SATZ q = point("1", c.e, c.n, c.h);
        EXPECT_EQ(PKS_WANDL(1, c.mask, q, r), c.result) << c.e << " " << c.n << " " << c.h;
        if (c.trace) {
            EXPECT_TRUE(protocol_has(c.trace)) << c.trace;
        }
    }
    PKT_SATZ bad = point("A*1", 0, 0, 0);
    // A malformed number gives -5, an unknown direction -99.
    EXPECT_EQ(PKS_WANDL(1, 0x0001, bad, r), -5);
    EXPECT_EQ(PKS_WANDL(3, 0x0001, bad, r), -99);
}

TEST_F(PointStore, OpenRefusesForeignUnclosedAndOlderStores) {
    struct Case {
        std::string bytes;
        int16_t result;
    } cases[] = {
        {header_bytes("IA", 7512, 0, 0, 0), -7},  // left by a crash
        {header_bytes("XX", 7512, 0, 0, 0), -7},
        {header_bytes("PS", 7500, 0, 0, 0), -6},
        {header_bytes("PS", 7512, 0, 0, 0).substr(0, 30), -8},
    };
    for (const Case& c : cases) {
        write_file(kStore, c.bytes);
        EXPECT_EQ(open_store(), c.result - 1000);
        // Refused stores are left closed and untouched.
        EXPECT_EQ(PKS_ZUI(0), -7);
        EXPECT_EQ(read_file(kStore), c.bytes);
    }
    int16_t state = 0;
    const std::string name = "velkx.pks     ";
    EXPECT_EQ(PKS_AUFI(1, name.data(), 14, state), -9);
    EXPECT_EQ(state, -1);
}

TEST_F(PointStore, CountsThatDoNotAddUpMarkTheStoreForRebuilding) {
    // A lost delete chain: no chain, yet one record is not counted as a point.
    ASSERT_EQ(open_store(), 0);
    for (int i = 1; i <= 10; ++i) {
        PKS_SATZ r = record_for(i);
        ASSERT_EQ(PKS_CACHE(2, i, r), 0);
    }
    HD hd{};
    PKS_HD_LES(2, hd);
    hd.nstz4 = 10;
    // Ten records and nine points leave one that should be in the delete chain, but the chain is
    // empty.
    hd.npkt4 = 9;
    PKS_HD_SHR(2, hd);
    ASSERT_EQ(PKS_ZUI(0), 0);
    // Such a store does open; the state asks for the rebuild, and the close repeats the request
    // with -2.
    EXPECT_EQ(open_store(), kRebuildStore);
    EXPECT_TRUE(protocol_has("Löschkette"));
    EXPECT_EQ(PKS_ZUI(0), -2);

    // More records counted than the file holds.
    write_file(kStore, header_bytes("PS", 7512, 5, 0, 5));
    // The header promises five records, yet the file ends after its 52 bytes.
    EXPECT_EQ(open_store(), kRebuildStore);
    EXPECT_EQ(PKS_ZUI(0), -2);
}

TEST_F(PointStore, AStoreInUseByAnotherProgramIsRefusedNotTakenForACrash) {
    ASSERT_EQ(open_store(), 0);
    ASSERT_EQ(PKS_HD_MARK(), 0);
    ASSERT_EQ(PKS_ZUI(0), 0);
    // Another program has the store open and has changed it: it reads "IA".
    write_file(kStore, header_bytes("IA", 7512, 0, 0, 0));
    // The lock stands for the other program. With it held, "IA" means a store in use and gives -9;
    // once it is released, the same bytes mean a crash and give -7.
    const int32_t other = plat::file_lock(kStore);
    ASSERT_GT(other, 0);
    EXPECT_EQ(open_store(), -9 - 1000);
    EXPECT_TRUE(protocol_has("anderen Programm"));
    EXPECT_EQ(read_file(kStore).substr(0, 2), "IA");
    // Once that program is gone the mark means a crash.
    ASSERT_EQ(plat::file_unlock(other), 0);
    EXPECT_EQ(open_store(), -7 - 1000);
    // While this process has the store open, nobody else gets the lock.
    write_file(kStore, header_bytes("PS", 7512, 0, 0, 0));
    ASSERT_EQ(open_store(), 0);
    // The open store holds the lock until PKS_ZUI, after which it can be taken again.
    EXPECT_EQ(plat::file_lock(kStore), -plat::kErrLockViolation);
    ASSERT_EQ(PKS_ZUI(0), 0);
    const int32_t after = plat::file_lock(kStore);
    EXPECT_GT(after, 0);
    plat::file_unlock(after);
}

TEST_F(PointStore, TheCacheNeverServesARecordOfAnotherStore) {
    ASSERT_EQ(open_store("velkxtmp.pks"), 0);
    PKS_SATZ one = record_for(1);
    ASSERT_EQ(PKS_CACHE(2, 1, one), 0);
    ASSERT_EQ(PKS_ZUI(0), 0);
    ASSERT_EQ(open_store(), 0);
    PKS_SATZ other = record_for(2);
    // Uses record index 1 in both stores. A cache that went by the index alone would return this
    // record when the first store is opened again.
    ASSERT_EQ(PKS_CACHE(2, 1, other), 0);
    ASSERT_EQ(PKS_ZUI(0), 0);
    ASSERT_EQ(open_store("velkxtmp.pks"), 0);
    PKS_SATZ got{};
    ASSERT_EQ(PKS_CACHE(1, 1, got), 0);
    EXPECT_EQ(std::memcmp(&got, &one, sizeof got), 0);
    ASSERT_EQ(PKS_ZUI(0), 0);
}

TEST_F(PointStore, RecordAccessChecksModeIndexAndFile) {
    PKS_SATZ r = record_for(1);
    EXPECT_EQ(PKS_CACHE(1, 1, r), -5);  // not open
    ASSERT_EQ(open_store(), 0);
    struct Case {
        int16_t mode;
        int32_t index;
        int16_t result;
    } cases[] = {
        {1, 0, -5}, {2, 0, -5}, {1, -1, -5}, {1, 16000001, -5}, {2, 16000001, -5}, {1, 1, -5},  // past the end
        {3, 1, -9}, {0, 1, -9},
    };
    // Index 1 is valid in itself but lies past the end of the empty store; the modes 0 and 3 are
    // refused with -9 before that matters.
    for (const Case& c : cases) EXPECT_EQ(PKS_CACHE(c.mode, c.index, r), c.result) << c.mode << " " << c.index;
    EXPECT_EQ(PKS_ZUI(1), -99);
    EXPECT_EQ(PKS_ZUI(0), 0);
    EXPECT_EQ(PKS_ZUI(0), -7);
}

TEST_F(PointStore, TheHighestRecordIndexLiesTwoGigabytesIntoTheFile) {
    ASSERT_EQ(open_store(), 0);
    PKS_SATZ last = record_for(5);
    ASSERT_EQ(PKS_CACHE(2, kMaxRecords, last), 0);
    PKS_SATZ first = record_for(1);
    // Only the first and the last record are written. The file size must still cover all the
    // places between them.
    ASSERT_EQ(PKS_CACHE(2, 1, first), 0);
    PKS_SATZ got{};
    ASSERT_EQ(PKS_CACHE(1, kMaxRecords, got), 0);
    EXPECT_EQ(std::memcmp(&got, &last, sizeof got), 0);
    ASSERT_EQ(PKS_ZUI(0), 0);
    EXPECT_EQ(std::filesystem::file_size(kStore), 52ull + 134ull * kMaxRecords);
}

TEST_F(PointStore, HeaderTransfersRunTheirBitsInOrder) {
    ASSERT_EQ(open_store(), 0);
    HD mem{};
    ASSERT_EQ(PKS_HD_LES(2, mem), 1);
    HD changed = mem;
    changed.npkt4 = 77;
    // No transfer belongs to bit 8 or to mode 0, and both answer 0.
    EXPECT_EQ(PKS_HD_SHR(8, changed), 0);
    EXPECT_EQ(PKS_HD_LES(0, mem), 0);
    // Bit 4 of the write passes memory by: memory keeps 0 while the file gets 77. When reading, 1
    // takes the file, 2 takes memory and 4 loads the file into memory.
    ASSERT_EQ(PKS_HD_SHR(4, changed), 1);  // the file only
    HD got{};
    ASSERT_EQ(PKS_HD_LES(2, got), 1);
    EXPECT_EQ(+got.npkt4, 0);
    ASSERT_EQ(PKS_HD_LES(1, got), 1);
    EXPECT_EQ(+got.npkt4, 77);
    ASSERT_EQ(PKS_HD_LES(4, got), 1);  // file into memory
    HD now{};
    PKS_HD_LES(2, now);
    EXPECT_EQ(now.npkt4, 77);
    now.npkt4 = 0;
    // Memory holds 77 and the buffer 0. Writing memory first leaves 77 in the file; the other
    // order would have put 0 there.
    ASSERT_EQ(PKS_HD_SHR(3, now), 1);  // memory to file first, then the buffer to memory
    PKS_HD_LES(1, got);
    EXPECT_EQ(+got.npkt4, 77);
    ASSERT_EQ(PKS_ZUI(0), 0);
    store_reset();
    HD closed{};
    // With no store open there is no file to read from, hence -1.
    EXPECT_EQ(PKS_HD_LES(1, closed), -1);
}

}  // namespace
