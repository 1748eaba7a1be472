/*
 * Builds point stores, damages them and opens them again, then examines what the rebuild and the
 * data check PDB_PRUE left in the records, the header, the shown messages and the files. The
 * damage is an "IA" mark, records edited behind the database's back, a removed number index, a
 * failing file operation or a store in an older record layout. Edits of records need the open
 * database, while edits of the file's bytes come after close_db, because a close writes to the
 * same file. The tests share fixed file names in the working directory, so a loop over several
 * stores first removes the indexes of the previous round.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "coord_fixture.h"
#include "iofail_walk.h"
#include "pdb_fixture.h"
#include "platform/cp850.h"
#include "platform/files.h"
#include "ptbase/pdb.h"
#include "velk/cnf.h"

using namespace ptbase;
using namespace ptbase_test;

namespace {

// The helpers work from two sides: header and set_key go through the open database, mark_in_use
// through the bytes of a closed file.
class Reorg : public PdbTest {
  protected:
    // Mode 2 copies the header held in memory, not the one in the file, so changes not yet written
    // are seen as well. The result is not checked; a header that was not copied shows up as zeros.
    static HD header() {
        HD hd{};
        PKS_HD_LES(2, hd);
        return hd;
    }
    // Leaves the store as a crash would: "IA" in its first bytes.
    static void mark_in_use() {
        // Only two bytes change, so counts, chain and records stay as the close left them. Call it
        // after close_db: closing a changed store puts "PS" back.
        std::string bytes = read_file("velkx.pks");
        bytes[0] = 'I';
        bytes[1] = 'A';
        write_file("velkx.pks", bytes);
    }
    // Overwrites the number in the record itself instead of going through add. That is how a test
    // gets a second "P1" or an invalid number into the store.
    static void set_key(int32_t index, const char* key) {
        PKS_SATZ r = stored(index);
        std::memcpy(r.key, field16(key).data(), 16);
        restore(index, r);
    }
};

// Of seven records, 2 and 5 are deleted beforehand, 6 becomes a duplicate, 3 gets an invalid
// number and 4 a position out of range. The rebuild keeps 1, 3 and 7 as points and turns 4 and 6
// into deleted records.
TEST_F(Reorg, StoreLeftInUseIsRebuilt) {
    ASSERT_EQ(open_db(), 0);
    for (const char* n : {"P1", "P2", "P3", "P4", "P5", "P6", "*5"}) add(n, 1000, 2000, 1.5);
    ASSERT_EQ(PDB_PLOE(0, 2), 0);
    ASSERT_EQ(PDB_PLOE(0, 5), 0);
    set_key(6, "P1");     // a second P1
    set_key(3, "ERR_X");  // no longer a valid number
    PKS_SATZ far = stored(4);
    // Beyond 12582800, the largest easting a record may have, so the rebuild drops the point
    // instead of moving it.
    far.easting = 13000000.0;
    restore(4, far);
    close_db();
    mark_in_use();
    forget();

    ASSERT_EQ(open_db(), 0);
    EXPECT_TRUE(was_shown(7030));
    EXPECT_FALSE(was_shown(7032));
    // Dropped points keep their place as deleted records. The record count therefore stays 7 while
    // the point count falls to 3, and an index held elsewhere still means the same point.
    EXPECT_EQ(PKTINF(4), 7);  // the same record indexes
    EXPECT_EQ(PKTINF(1), 3);
    EXPECT_EQ(find("P1"), 1);
    // An invalid number does not cost the point: it is kept under a generated number.
    EXPECT_EQ(number_of(3), "ERR_00000001");
    EXPECT_EQ(number_of(7), "*00000005");
    // The header follows the highest star number in the store, here that of "*5", which is stored
    // as "*00000005".
    EXPECT_EQ(+header().strn4, 5);
    // Deleted records chained from the highest index down.
    const HD hd = header();
    // The chain mixes both kinds of deletion: 2 and 5 come from PDB_PLOE, 4 and 6 from the
    // rebuild. Each link names the next lower deleted record, and 0 ends the chain.
    EXPECT_EQ(+hd.ler4, 6);
    EXPECT_EQ(+stored(6).link, 5);
    EXPECT_EQ(+stored(5).link, 4);
    EXPECT_EQ(+stored(4).link, 2);
    EXPECT_EQ(+stored(2).link, 0);
    EXPECT_EQ(+hd.sflg, 0);
    // The chain is usable: the highest deleted index comes back first.
    EXPECT_EQ(add("NEW", 1, 1), 6);
    close_db();
    EXPECT_EQ(read_file("velkx.pks").substr(0, 2), "PS");
    // The rebuild works in files of its own, and none of them may remain beside the finished
    // store.
    for (const char* f : {"velkxreo.pks", "velkxreo.pkf", "velkxreo.pkn", "velkxumf.pks"})
        EXPECT_FALSE(std::filesystem::exists(f)) << f;
}

// Error numbers count on from one rebuild to the next. The second rebuild meets ERR_00000001 and
// ERR_00000002, replaces both and continues at 3, so a number given out earlier does not come back
// on another point.
TEST_F(Reorg, FreshErrorNumbersAtEveryRebuild) {
    ASSERT_EQ(open_db(), 0);
    add("A", 1, 1);
    add("B", 1, 1);
    set_key(1, "ERRA");
    set_key(2, "ERRB");
    close_db();
    mark_in_use();
    forget();
    ASSERT_EQ(open_db(), 0);
    EXPECT_EQ(number_of(1), "ERR_00000001");
    EXPECT_EQ(number_of(2), "ERR_00000002");
    close_db();
    mark_in_use();
    ASSERT_EQ(open_db(), 0);
    EXPECT_EQ(number_of(1), "ERR_00000003");
    EXPECT_EQ(number_of(2), "ERR_00000004");
}

// A point the rebuild renamed is changed through the older interface under
// its "ERR_" number: the number equals the stored one and is left alone.
TEST_F(Reorg, APointWithAnErrorNumberIsChangedUnderIt) {
    ASSERT_EQ(open_db(), 0);
    add("A", 1, 1);
    set_key(1, "ERRA");
    close_db();
    mark_in_use();
    forget();
    ASSERT_EQ(open_db(), 0);
    ASSERT_EQ(number_of(1), "ERR_00000001");
    // Passed as 0, so the point has to be found by its number; the call hands back the index 1.
    int32_t index = 0;
    std::string number = field16("ERR_00000001");
    double e = 1, n = 1, h = 0;
    int16_t attributes[14] = {};
    // Element 4 of the attributes arrives in the record's code. The value 42 differs from what add
    // stored, which proves that the change was written.
    attributes[4] = 42;
    char remark[12];
    std::memset(remark, ' ', sizeof remark);
    // Starts at a value other than success, so a call that leaves the status alone fails the test.
    int16_t status = -1;
    PKTWRI(2, index, number.data(), 16, e, n, h, attributes, remark, 12, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(+stored(1).code, 42);
    EXPECT_EQ(number_of(1), "ERR_00000001");
}

// With the store itself intact, only the number index is built again from the records. Searching
// by number and by prefix routine must then work as before.
TEST_F(Reorg, MissingNumberIndexIsRebuiltAlone) {
    ASSERT_EQ(open_db(), 0);
    for (const char* n : {"K1", "K2", "K3"}) add(n, 5, 5);
    close_db();
    const std::string store = read_file("velkx.pks");
    std::filesystem::remove("velkx.pkn");
    ASSERT_EQ(open_db(), 0);
    EXPECT_EQ(find("K2"), 2);
    EXPECT_EQ(PDB_PRAG(1, "K3", 2), 3);
    close_db();
    // The comparison starts behind the 52 header bytes, which an open and close may rewrite.
    EXPECT_EQ(read_file("velkx.pks").substr(52), store.substr(52));  // records untouched
}

// A number index rebuilt alone over a store holding one number twice: the
// store is rebuilt with it, so the second point is dropped there as well.
TEST_F(Reorg, ADuplicateNumberFoundByTheNumberIndexAloneRebuildsTheStore) {
    ASSERT_EQ(open_db(), 0);
    for (const char* n : {"K1", "K2", "K3"}) add(n, 5, 5);
    // The record of K3 now carries the number of record 1. Removing the number index below forces
    // the open to read the numbers from the records, where the clash appears.
    set_key(3, "K1");
    close_db();
    std::filesystem::remove("velkx.pkn");
    ASSERT_EQ(open_db(), 0);
    EXPECT_EQ(find("K1"), 1);
    // The first record with the number wins. Record 3 is marked deleted and heads the chain, which
    // leaves two points.
    EXPECT_EQ(PKTINF(1), 2);
    EXPECT_NE(stored(3).status & kStatusDeleted, 0);
    EXPECT_EQ(+header().ler4, 3);
    // The dropped record is reused; nothing flags another rebuild.
    EXPECT_EQ(add("K4", 6, 6), 3);
    EXPECT_EQ(+header().sflg, 0);
    close_db();
    forget();
    // Forgets the messages of the rebuild above, so a 7030 found afterwards can only come from
    // this second open.
    shown().clear();
    ASSERT_EQ(open_db(), 0);
    EXPECT_FALSE(was_shown(7030));
    EXPECT_EQ(find("K4"), 3);
}

TEST_F(Reorg, CancelledRebuildLeavesTheOldStore) {
    ASSERT_EQ(open_db(), 0);
    for (int i = 1; i <= 300; ++i) add(("S" + std::to_string(i)).c_str(), i, i);
    close_db();
    mark_in_use();
    const std::string before = read_file("velkx.pks");
    forget();
    // 0 cancels the rebuild; -1 further down lets it run to its end.
    stop_after() = 0;
    EXPECT_EQ(open_db(), -19);
    EXPECT_TRUE(was_shown(7033));
    EXPECT_EQ(PDB_INFO(1), 0);
    // The old store must be the same byte for byte, including its "IA" mark, since that mark makes
    // the next open try the rebuild again.
    EXPECT_EQ(read_file("velkx.pks"), before);
    EXPECT_FALSE(std::filesystem::exists("velkxreo.pks"));
    // The next open rebuilds again.
    stop_after() = -1;
    EXPECT_EQ(open_db(), 0);
    EXPECT_EQ(PDB_INFO(5), 300);
}

// Runs the same rebuild again and again with a file operation failing at changing places. Whatever
// fails, velkx.pks must be either the untouched old store or the complete new one, never a
// mixture.
TEST_F(Reorg, InterruptedRebuildLeavesTheOldStoreOrTheNew) {
    ASSERT_EQ(open_db(), 0);
    for (int i = 1; i <= 6; ++i) add(("W" + std::to_string(i)).c_str(), 10 * i, 20 * i);
    ASSERT_EQ(PDB_PLOE(0, 3), 0);
    close_db();
    mark_in_use();
    const std::string old_store = read_file("velkx.pks");

    plat_test::Walk w;
    w.setup = [&] {
        forget();
        // Rounds are comparable only from equal starting files. Leftovers of an interrupted
        // rebuild go, and so does KORSYS.STB, because an open creates that table only when it is
        // absent.
        for (const char* f : {"velkx.pkf", "velkx.pkn", "velkxreo.pks", "velkxreo.pkf", "velkxreo.pkn", "KORSYS.STB"})
            std::filesystem::remove(f);
        write_file("velkx.pks", old_store);
    };
    w.run = [] { return static_cast<int64_t>(PDB_AUF(0)); };
    w.check = [&](bool failed, int64_t result) {
        const std::string now = read_file("velkx.pks");
        const bool old = now == old_store;
        // Recognises the finished store by its header: "PS", 6 records at offset 4 and 5 points at
        // offset 16, as W3 was deleted. The length equals the old one because deleted records keep
        // their place.
        const bool rebuilt =
            now.size() == old_store.size() && now.substr(0, 2) == "PS" && le32_at(now, 4) == 6 && le32_at(now, 16) == 5;
        EXPECT_TRUE(old || rebuilt) << now.size() << " " << now.substr(0, 2) << " " << le32_at(now, 4) << " "
                                    << le32_at(now, 16) << " " << result;
        EXPECT_FALSE(std::filesystem::exists("velkxumf.pks"));
        // Success is demanded only of a run without a failure. A failed run may end with either
        // result as long as the store on disk is whole.
        if (!failed) {
            EXPECT_EQ(result, 0);
            EXPECT_TRUE(rebuilt);
            EXPECT_EQ(find("W6"), 6);
        }
        // Closes after failed runs too, so the next setup can replace the files.
        close_db();
    };
    // The lower bound keeps the test from passing when the walk hardly reached a file operation.
    EXPECT_GT(plat_test::failure_walk(w), 5);
}

// Stores of earlier releases, written from their record layouts.
struct OldPoint {
    const char* number;
    const char* remark;
    double northing, easting, height;
    // Holds several things at once: the 3 in the low bits comes back as the reference count, bit
    // 29 as protection 0x0030, and bit 31 marks a deleted record.
    uint32_t word;
    int16_t origin, code, mark_type, mark_depth, modules, layer;
    int32_t counter;
    int16_t date, time;
};

// Writes a 52-byte header with only mark, revision and record count, followed by the records.
// Point count and delete chain stay zero, so the conversion has to work them out from the records.
std::string old_store(int16_t rev, const std::vector<OldPoint>& points) {
    // Revision 7500 has a 14-byte number and records of 78 bytes. In revision 70 the number has 12
    // bytes and the record 76, so the northing moves from offset 26 to 24.
    const int shift = rev == 7500 ? 0 : 2;
    const int length = 78 - shift;
    std::string f(52, '\0');
    f[0] = 'P';
    f[1] = 'S';
    auto put16 = [](std::string& s, size_t at, int16_t v) {
        velk::put_le16(reinterpret_cast<uint8_t*>(&s[at]), static_cast<uint16_t>(v));
    };
    auto put32 = [](std::string& s, size_t at, uint32_t v) { velk::put_le32(reinterpret_cast<uint8_t*>(&s[at]), v); };
    auto putf = [](std::string& s, size_t at, double v) { velk::put_f64(reinterpret_cast<uint8_t*>(&s[at]), v); };
    put16(f, 2, rev);
    put32(f, 4, static_cast<uint32_t>(points.size()));
    for (const OldPoint& p : points) {
        // Filled with zeros first, because the bytes at 50, 51, 66 and 67 of the longer layout
        // belong to no field written here.
        std::string r(static_cast<size_t>(length), '\0');
        std::string number(p.number);
        // resize pads a short number with blanks and would cut one that is too long.
        number.resize(static_cast<size_t>(14 - shift), ' ');
        r.replace(0, number.size(), number);
        std::string remark(p.remark);
        remark.resize(12, ' ');
        // Fields behind the number sit `shift` bytes earlier than in 7.50.
        const auto at = [shift](int offset) { return static_cast<size_t>(offset - shift); };
        r.replace(at(14), 12, remark);
        // Northing comes before easting in these records. The test points use clearly different
        // values for the two, so a swap in the conversion is noticed.
        putf(r, at(26), p.northing);
        putf(r, at(34), p.easting);
        putf(r, at(42), p.height);
        put32(r, at(52), p.word);
        put16(r, at(56), p.origin);
        put16(r, at(58), p.code);
        put16(r, at(60), p.mark_type);
        put16(r, at(62), p.mark_depth);
        put16(r, at(64), p.modules);
        put16(r, at(68), p.layer);
        put32(r, at(70), static_cast<uint32_t>(p.counter));
        put16(r, at(74), p.date);
        put16(r, at(76), p.time);
        f += r;
    }
    return f;
}

TEST_F(Reorg, StoresOfEarlierReleasesAreReadPointForPoint) {
    // The top seven bits count years from 1980, the next four hold the month and the low five the
    // day: 19, 3 and 14.
    const int16_t date = static_cast<int16_t>((19 << 9) | (3 << 5) | 14);  // 14.03.1999
    const std::vector<OldPoint> points = {
        {"1001", "Grenzstein", 5600000.5, 4500000.25, 101.5, (1u << 29) | 3, 2, 17, 2, 60, 0x0006, 4, 77, date, 0x5000},
        {"1002", "", 5600001.0, 4500001.0, 0.0, 1u << 31, 0, 0, 0, 0, 0, 0, 0, date, 0},
        {"*5", "", 5600002.0, 4500002.0, -3.0, 0, 1, 3, 0, 0, 0, 0, 12, date, 0},
    };
    for (const int16_t rev : {int16_t{7500}, int16_t{70}}) {
        SCOPED_TRACE(rev);
        forget();
        // Indexes made for the previous revision would not belong to the store written next.
        for (const char* f : {"velkx.pkf", "velkx.pkn"}) std::filesystem::remove(f);
        write_file("velkx.pks", old_store(rev, points));
        ASSERT_EQ(open_db(), 0);
        EXPECT_EQ(PDB_INFO(5), 2);
        PKT_SATZ p{};
        ASSERT_EQ(PDB_PLES(0, 1, p), 0);
        EXPECT_EQ(std::string(p.number, 16), field16("1001"));
        EXPECT_EQ(+p.easting, 4500000.25);
        EXPECT_EQ(+p.northing, 5600000.5);
        EXPECT_EQ(+p.height, 101.5);
        EXPECT_EQ(std::string(p.remark, 12), "Grenzstein  ");
        EXPECT_EQ(+p.reference_count, 3);
        EXPECT_EQ(+p.changed, 0x0010);
        // The bits say what the point has: 0x0001 number, 0x0010 position, 0x0020 height and
        // 0x0100 remark. Point "*5" has no remark and gets 0x0031.
        EXPECT_EQ(+p.content, 0x0131);
        EXPECT_EQ(+p.protection, 0x0030);
        // The old record knows one origin, which is copied to position and height alike.
        EXPECT_EQ(+p.origin_position, 2);
        EXPECT_EQ(+p.origin_height, 2);
        EXPECT_EQ(+p.code, 17);
        EXPECT_EQ(+p.mark_depth, 60);
        EXPECT_EQ(+p.module_mask, 0x0006);
        // The layer 4 of the old record is not taken over.
        EXPECT_EQ(+p.layer, 0);
        EXPECT_EQ(std::string(p.create_user, 2), "--");
        EXPECT_EQ(+p.create_date, date);
        EXPECT_EQ(+p.create_time, 0x5000);
        EXPECT_EQ(+stored(1).counter, 77);
        // The deleted record keeps index 2 and answers -9, so "*5" is still found at index 3.
        EXPECT_EQ(PDB_PLES(0, 2, p), -9);
        ASSERT_EQ(PDB_PLES(0, 3, p), 0);
        EXPECT_EQ(std::string(p.number, 16), field16("*00000005"));
        EXPECT_EQ(+p.content, 0x0031);
        EXPECT_EQ(+p.protection, 0);
        EXPECT_EQ(+header().strn4, 5);
        EXPECT_EQ(+header().ler4, 2);
        EXPECT_EQ(find("1001"), 1);
        close_db();
    }
}

// A store of an earlier release is rebuilt on opening and hands its centre
// to the project's record 20202: written when the project has none,
// replaced when it holds another.
TEST_F(Reorg, CentreOfAnEarlierStoreGoesToTheProject) {
    CNF_RESET();
    ASSERT_EQ(CNFNEU(int16_t{2}), 0);
    const std::vector<OldPoint> points = {{"1001", "", 5600000.5, 4500000.25, 101.5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}};
    for (const bool had_one : {false, true}) {
        SCOPED_TRACE(had_one ? "replaced" : "written");
        forget();
        for (const char* f : {"velkx.pkf", "velkx.pkn"}) std::filesystem::remove(f);
        if (had_one) {
            // Values unlike the store's centre, so a record that was not replaced cannot pass.
            uint8_t other[16];
            velk::put_f64(other, 1.0);
            velk::put_f64(other + 8, 2.0);
            ASSERT_EQ(CNFSHR(int16_t{2}, int16_t{20202}, other, int16_t{16}), 0);
        }
        std::string store = old_store(7500, points);
        // The header keeps the centre at offset 20 as easting and at 28 as northing; the project
        // record holds both in the same order in 16 bytes.
        velk::put_f64(reinterpret_cast<uint8_t*>(&store[20]), 4500100.5);
        velk::put_f64(reinterpret_cast<uint8_t*>(&store[28]), 5600200.25);
        write_file("velkx.pks", store);
        ASSERT_EQ(open_db(), 0);
        uint8_t centre[16] = {};
        ASSERT_EQ(CNFLES(int16_t{2}, int16_t{20202}, centre, int16_t{16}), 16);
        EXPECT_EQ(velk::get_f64(centre), 4500100.5);
        EXPECT_EQ(velk::get_f64(centre + 8), 5600200.25);
        close_db();
        CNFSHR(int16_t{2}, int16_t{20202}, centre, int16_t{0});
    }
    CNF_RESET();
}

// The centre that cannot reach the project file fails the rebuild: the
// store of the earlier release stays as it was, and so does the project's
// older point, until an open that can write it.
TEST_F(Reorg, CentreThatCannotBeStoredKeepsTheEarlierStore) {
    CNF_RESET();
    ASSERT_EQ(CNFNEU(int16_t{2}), 0);
    forget();
    for (const char* f : {"velkx.pkf", "velkx.pkn"}) std::filesystem::remove(f);
    uint8_t other[16];
    velk::put_f64(other, 1.0);
    velk::put_f64(other + 8, 2.0);
    ASSERT_EQ(CNFSHR(int16_t{2}, int16_t{20202}, other, int16_t{16}), 0);
    const std::vector<OldPoint> points = {{"1001", "", 5600000.5, 4500000.25, 101.5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}};
    std::string store = old_store(7500, points);
    velk::put_f64(reinterpret_cast<uint8_t*>(&store[20]), 4500100.5);
    velk::put_f64(reinterpret_cast<uint8_t*>(&store[28]), 5600200.25);
    write_file("velkx.pks", store);

    // Lets the first matching operation on the project file fail, while the point files keep
    // working.
    plat::io_fail_arm(1, plat::IoFault::kFail, "*VELK7.PRD");
    EXPECT_NE(open_db(), 0);
    // Without this the failed open could have had some other cause.
    EXPECT_TRUE(plat::io_fail_fired());
    plat::io_fail_disarm();
    // The file still has its revision 7500 header, so the later open converts it from the
    // beginning and delivers the centre then.
    EXPECT_EQ(read_file("velkx.pks"), store);
    CNF_RESET();
    uint8_t centre[16] = {};
    ASSERT_EQ(CNFLES(int16_t{2}, int16_t{20202}, centre, int16_t{16}), 16);
    EXPECT_EQ(velk::get_f64(centre), 1.0);
    EXPECT_EQ(velk::get_f64(centre + 8), 2.0);

    forget();
    ASSERT_EQ(open_db(), 0);
    ASSERT_EQ(CNFLES(int16_t{2}, int16_t{20202}, centre, int16_t{16}), 16);
    EXPECT_EQ(velk::get_f64(centre), 4500100.5);
    EXPECT_EQ(velk::get_f64(centre + 8), 5600200.25);
    PKT_SATZ p{};
    ASSERT_EQ(PDB_PLES(0, 1, p), 0);
    EXPECT_EQ(std::string(p.number, 16), field16("1001"));
    close_db();
    CNFSHR(int16_t{2}, int16_t{20202}, centre, int16_t{0});
    CNF_RESET();
}

TEST_F(Reorg, DataCheck) {
    ASSERT_EQ(open_db(), 0);
    // An empty database passes with 1 and shows no message; an argument other than 0 is refused
    // with -99.
    EXPECT_EQ(PDB_PRUE(0), 1);
    EXPECT_TRUE(shown().empty());
    EXPECT_EQ(PDB_PRUE(1), -99);

    ASSERT_EQ(add("L1", 1, 1), 1);
    PKS_SATZ r = stored(1);
    r.layer = 5;
    restore(1, r);
    // Answer 1 declines the correction: the check ends with -99 and the record keeps its layer.
    // Answer 0 below agrees to it.
    question_answer() = 1;
    EXPECT_EQ(PDB_PRUE(0), -99);
    EXPECT_EQ(+stored(1).layer, 5);

    question_answer() = 0;
    shown().clear();
    EXPECT_EQ(PDB_PRUE(0), 1);
    EXPECT_EQ(+stored(1).layer, 0);
    ASSERT_EQ(shown().size(), 2u);
    EXPECT_EQ(shown()[0].text, 7005);
    EXPECT_EQ(shown()[0].values, std::vector<int32_t>{1});
    EXPECT_EQ(shown()[1].text, 7007);
    // The four values are points checked, dates corrected, remarks cleaned and layers reset. One
    // point with a wrong layer gives 1, 0, 0, 1; the second round below, with one date and one
    // remark, gives 2, 1, 1, 0.
    EXPECT_EQ(shown()[1].values, (std::vector<int32_t>{1, 0, 0, 1}));

    // A remark with a NUL and a creation date of 2069 (year 169 from 1900).
    ASSERT_EQ(add("L2", 2, 2), 2);
    r = stored(2);
    // memcpy with a fixed length carries the NUL and the text behind it into the field. The check
    // keeps "ab" and blanks everything from the NUL on.
    std::memcpy(r.remark, "ab\0cdefghijk", 12);
    r.create_date = static_cast<int16_t>((89 << 9) | (1 << 5) | 1);
    restore(2, r);
    shown().clear();
    EXPECT_EQ(PDB_PRUE(0), 1);
    EXPECT_EQ(std::string(stored(2).remark, 12), "ab          ");
    // Year 89 becomes 9, so 2069 turns into 1989. The cast matters because 89 in the top bits
    // makes the signed value negative, and a plain shift would drag the sign along.
    EXPECT_EQ(static_cast<uint16_t>(stored(2).create_date) >> 9, 9);
    EXPECT_EQ(shown()[1].values, (std::vector<int32_t>{2, 1, 1, 0}));
    shown().clear();
    EXPECT_EQ(PDB_PRUE(0), 1);
    // A second pass finds nothing left to correct and closes with 7006 instead of 7007.
    EXPECT_EQ(shown()[1].text, 7006);
}

// A point the check cannot read, or cannot repair, is never reported as
// sound.
TEST_F(Reorg, DataCheckSaysSoWhenAPointCannotBeReadOrRepaired) {
    ASSERT_EQ(open_db(), 0);
    for (const char* n : {"R1", "R2", "R3"}) add(n, 1, 1);
    PKS_SATZ r = stored(2);
    r.layer = 5;
    restore(2, r);
    // The layer reset cannot be written.
    question_answer() = 0;
    shown().clear();
    plat::io_fail_arm(1, plat::IoFault::kFail, "velkx.pks");
    // The return value is 1 even when a repair fails. Only the closing message 22471, in place of
    // 7006 or 7007, tells the user.
    EXPECT_EQ(PDB_PRUE(0), 1);
    EXPECT_TRUE(plat::io_fail_fired());
    plat::io_fail_disarm();
    ASSERT_EQ(shown().size(), 2u);
    EXPECT_EQ(shown()[1].text, 22471);
    EXPECT_EQ(shown()[1].values, std::vector<int32_t>{3});

    // The second record cannot be read: the walk ends there.
    r = stored(2);
    // Takes the wrong layer away again, leaving the read failure as the only trouble in this part.
    r.layer = 0;
    restore(2, r);
    // Closing and opening again makes the check fetch the records from the file; records still
    // held in memory would not meet the read fault.
    close_db();
    forget();
    ASSERT_EQ(open_db(), 0);
    shown().clear();
    plat::io_fail_arm(2, plat::IoFault::kRead, "velkx.pks");
    EXPECT_EQ(PDB_PRUE(0), 1);
    EXPECT_TRUE(plat::io_fail_fired());
    plat::io_fail_disarm();
    ASSERT_EQ(shown().size(), 2u);
    EXPECT_EQ(shown()[1].text, 22471);
}

// A cleaned remark is written as a remark change: change stamp and
// changed-fields bits, and a remark that became blank is no remark at all.
// A protected remark is cleaned too.
TEST_F(Reorg, DataCheckWritesCleanedRemarksAsChanges) {
    ASSERT_EQ(open_db(), 0);
    struct Case {
        const char* number;
        char remark[12];
        int16_t protection;
        bool late_date;
        const char* cleaned;
    };
    // R1 keeps part of its remark and also has a late date, R2 begins with a NUL and ends up
    // blank, and R3 is protected.
    const Case cases[] = {
        {"R1", {'a', 'b', '\0', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k'}, 0, true, "ab          "},
        {"R2", {'\0', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k', 'l'}, 0, false, "            "},
        {"R3", {'S', 't', 'e', 'i', 'n', '\0', 'x', 'x', 'x', 'x', 'x', 'x'}, 0x0100, false, "Stein       "},
    };
    for (const Case& c : cases) {
        const int32_t index = add(c.number, 1, 1);
        ASSERT_GT(index, 0);
        PKS_SATZ r = stored(index);
        std::memcpy(r.remark, c.remark, 12);
        // Both words flag the remark as present, so the check has to clear both bits when the
        // remark turns out blank.
        r.content = static_cast<int16_t>(r.content | 0x0100);
        r.status = static_cast<int16_t>(r.status | 0x0100);
        r.protection = static_cast<int16_t>(r.protection | c.protection);
        // Cleared so that a stamp or changed bit found afterwards can only come from the check.
        r.changed = 0;
        r.change_date = 0;
        r.change_time = 0;
        if (c.late_date) r.create_date = static_cast<int16_t>((89 << 9) | (1 << 5) | 1);
        restore(index, r);
    }
    shown().clear();
    EXPECT_EQ(PDB_PRUE(0), 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        const PKS_SATZ r = stored(find(c.number));
        const bool blank = std::string(c.cleaned) == std::string(12, ' ');
        EXPECT_EQ(std::string(r.remark, 12), c.cleaned);
        EXPECT_EQ((r.content & 0x0100) != 0, !blank);
        EXPECT_EQ((r.status & 0x0100) != 0, !blank);
        // 0x8000 is set in both cases; 0x0100 joins it only when a remark remains.
        EXPECT_EQ(r.changed & 0x8100, blank ? 0x8000 : 0x8100);
        EXPECT_NE(+r.change_date, 0);
        EXPECT_EQ(+r.protection, c.protection);
        if (c.late_date) {
            EXPECT_EQ(static_cast<uint16_t>(r.create_date) >> 9, 9);
        }
    }
    ASSERT_EQ(shown().size(), 2u);
    EXPECT_EQ(shown()[1].text, 7007);
    EXPECT_EQ(shown()[1].values, (std::vector<int32_t>{3, 1, 3, 0}));
}

TEST_F(Reorg, CoordinateSystemTable) {
    ASSERT_EQ(open_db(), 0);
    const std::string t = read_file("KORSYS.STB");
    ASSERT_GE(t.size(), 16u + 2 * 184u);
    // Records are numbered from 1 behind a 16-byte header, so record 2 starts at 16 + 184 = 200.
    const auto rec = [&](int n) { return t.substr(16 + 184 * static_cast<size_t>(n - 1), 184); };
    EXPECT_EQ(le16_at(rec(1), 0), 1);
    EXPECT_EQ(plat::cp850_to_utf8(rec(1).substr(10, 40)), "Hauptlagesystem" + std::string(25, ' '));
    EXPECT_EQ(le16_at(rec(1), 150), 1);
    EXPECT_EQ(le16_at(rec(2), 0), 2);
    // The 40 bytes are cut out before the conversion, since the umlaut takes one byte in CP850 but
    // two in UTF-8. The name has 16 characters, hence 24 blanks.
    EXPECT_EQ(plat::cp850_to_utf8(rec(2).substr(10, 40)), "Haupthöhensystem" + std::string(24, ' '));
    EXPECT_EQ(le16_at(rec(2), 150), 4);
    close_db();
    // An existing table is left as it is.
    write_file("KORSYS.STB", "mine");
    const int16_t zero = 0;
    // Success although the four bytes are no valid table: the content of an existing file is not
    // judged.
    EXPECT_EQ(PDB_KOSY_INI(zero), 0);
    EXPECT_EQ(read_file("KORSYS.STB"), "mine");
}

}  // namespace
