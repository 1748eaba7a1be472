// Failure walks over the storage kernel's crash-safe writes: status-table
// stores, block-file write-back and record-file closing with compaction.
// Every I/O call of each is made to fail in turn; the file on disk must then
// be the old one or the new one, the failure reported, and the data still in
// memory, so that a second try writes it.
#include <cstring>
#include <filesystem>
#include <functional>

#include "block/heap.h"
#include "block/stb.h"
#include "iofail_walk.h"
#include "mdb_fixture.h"
#include "screen/registry.h"

namespace {

using block_test::pattern;
using plat::IoFault;
using plat_test::failure_walk;
using plat_test::Walk;

// Base of the walks. Each test holds two images of its file, `before` and `after`; the setup
// writes `before` back and repeats the same changes, so a step that is made to fail starts from
// the same state as the one ahead of it and can be compared byte for byte.
class IoFailWalk : public mdb_test::MdbTest {
  protected:
    void TearDown() override {
        // Disarmed ahead of the base class, so that a fault still armed after an early end cannot
        // strike the I/O of the clean-up.
        plat::io_fail_disarm();
        MdbTest::TearDown();
    }
    // Files other than the block system's marker: the walks leave no new ones.
    size_t data_files() const {
        // Only regular files count, and a name that begins with a dot is passed over like the
        // marker. A test compares the result with the number of files it made itself, so a further
        // file left behind by a failed store shows up as one too many.
        size_t n = 0;
        for (auto& e : std::filesystem::directory_iterator(dir_))
            if (e.is_regular_file() && e.path().extension() != ".MRK" && e.path().filename().string()[0] != '.') ++n;
        return n;
    }
};

constexpr IoFault kFaults[] = {IoFault::kFail, IoFault::kShortWrite};

// Status table: 12-byte records, unsigned 4-byte key at offset 2.
int16_t stb_open(const std::string& file) {
    // The length is one more than the name's size, so it takes in the terminating zero that
    // c_str() supplies.
    return STB_AUF(int16_t{0}, file.c_str(), static_cast<int32_t>(file.size()) + 1);
}
// The record depends on the key alone, which keeps repeated stores identical: key 602 (0x25A)
// fills all 12 bytes with 0x5A, then its four key bytes go over offsets 2 to 5. The ASSERT ends
// only this helper; the caller's loop runs on.
void stb_insert(int16_t h, uint32_t key) {
    uint8_t rec[12];
    std::memset(rec, static_cast<int>(key & 0xFF), sizeof rec);
    std::memcpy(rec + 2, &key, 4);
    ASSERT_GT(STB_SHR(h, int16_t{0}, velk::to_addr(rec)), 0);
}

TEST_F(IoFailWalk, StatusTableStore) {
    screen::registry_reset();
    const std::string file = path("CODES.STB");
    {
        // Record length, key length and key offset have to agree with the record that stb_insert
        // builds.
        const int16_t reclen = 12, kind = 1, keylen = 4, keyoff = 2, applen = 0, one = 1;
        const int16_t h =
            STB_NEU(one, file.c_str(), static_cast<int32_t>(file.size()) + 1, reclen, kind, keylen, keyoff, applen);
        ASSERT_GT(h, 0);
        // Even keys 2 to 600. The odd keys 3 to 41 added later therefore fall between existing
        // ones and never repeat a key.
        for (uint32_t k = 1; k <= 300; ++k) stb_insert(h, k * 2);
        ASSERT_EQ(STB_ZU(int16_t{0}, h), 0);
    }
    const std::string before = read_file(file);
    std::string after;
    // Shared by reference with the lambdas below: the setup stores a fresh handle here, and the
    // run and the check use it.
    int16_t h = 0;
    auto open_and_change = [&] {
        write_file(file, before);
        h = stb_open(file);
        ASSERT_GT(h, 0);
        for (uint32_t k = 1; k <= 20; ++k) stb_insert(h, k * 2 + 1);
    };
    // A pass without faults yields the expected new file. It has to differ from the old one, or
    // the comparisons in the check could not tell a kept file from a stored one.
    open_and_change();
    ASSERT_EQ(STB_ZU(int16_t{0}, h), 0);
    after = read_file(file);
    ASSERT_NE(after, before);

    for (const IoFault fault : kFaults) {
        Walk w;
        w.setup = open_and_change;
        w.run = [&] { return STB_ZU(int16_t{0}, h); };
        w.check = [&](bool failed, int64_t rc) {
            // Read before the second try further down, which replaces the file.
            const std::string now = read_file(file);
            if (failed) {
                EXPECT_EQ(rc, block::kStbCannotCreate);
                EXPECT_TRUE(now == before);
                // 320 is the 300 records of the old file plus the 20 inserted by the setup.
                EXPECT_EQ(STB_INFO(h, int16_t{7}), 320);  // still open with its changes
                EXPECT_EQ(STB_ZU(int16_t{0}, h), 0);      // and stored by a second try
            } else {
                EXPECT_EQ(rc, 0);
            }
            // Holds on both paths: stored by the run itself, or by the second try after a failure.
            EXPECT_TRUE(read_file(file) == after);
            EXPECT_EQ(data_files(), 1u);
        };
        failure_walk(w, fault);
    }
}

class BlockWriteBack : public IoFailWalk {
  protected:
    // Hides the inherited put that the other tests use for records; this one writes raw bytes at a
    // position. The call returns the number of bytes written, and the int16_t cast limits a piece
    // to 32767.
    static void put(int16_t set, int32_t pos, const std::string& bytes) {
        ASSERT_EQ(BLK_DSHR(set, pos, velk::to_addr(bytes.data()), static_cast<int16_t>(bytes.size())),
                  static_cast<int16_t>(bytes.size()));
    }
    // Cut to the count the call reports, so an error or a short read gives a shorter string and
    // fails the comparison instead of passing off zero bytes as data.
    static std::string get(int16_t set, int32_t pos, int16_t n) {
        std::string out(static_cast<size_t>(n), '\0');
        const int16_t got = BLK_DLES(set, pos, velk::to_addr(out.data()), n);
        out.resize(got > 0 ? static_cast<size_t>(got) : 0);
        return out;
    }
};

TEST_F(BlockWriteBack, WholeFileSetWalk) {
    const std::string file = path("DATA.BIN");
    const std::string before = pattern(5 * 4096, 3);
    // Built by hand, not taken from a first run. Position 9000 lies in the third 4096-byte stretch
    // (8192 to 12287) and "END" fills the last three bytes of the fifth, so a file with only one
    // of the two changes matches neither image, and the length stays 20480.
    std::string after = before;
    after.replace(9000, 7, "CHANGED");
    after.replace(5 * 4096 - 3, 3, "END");
    int16_t set = 0;
    for (const IoFault fault : kFaults) {
        Walk w;
        w.setup = [&] {
            write_file(file, before);
            set = open(3, file);
            ASSERT_GT(set, 0);
            put(set, 9000, "CHANGED");
            put(set, 5 * 4096 - 3, "END");
        };
        w.run = [&] { return BLKDZU(int16_t{3}, set); };
        w.check = [&](bool failed, int64_t rc) {
            const std::string now = read_file(file);
            if (failed) {
                EXPECT_LT(rc, 0);
                EXPECT_TRUE(now == before);
                EXPECT_EQ(get(set, 9000, 7), "CHANGED");  // the set is still open with its data
                EXPECT_EQ(BLKDZU(int16_t{3}, set), 0);
            } else {
                EXPECT_EQ(rc, 0);
            }
            EXPECT_TRUE(read_file(file) == after);
            EXPECT_EQ(data_files(), 1u);
        };
        failure_walk(w, fault);
    }
}

// A record file made anew over an existing file: a failing write-back
// leaves the old file whole, never a mix of old and new blocks.
TEST_F(IoFailWalk, NewRecordFileOverAnExistingOne) {
    const std::string file = path("N.MDB");
    {
        const int16_t set = neu(1, file);
        ASSERT_GT(set, 0);
        for (int32_t n = 1; n <= 40; ++n) ASSERT_EQ(put(set, n, mdb_test::record_data(n, 500)), 0);
        ASSERT_EQ(zu(0, set), 0);
    }
    const std::string before = read_file(file);
    int16_t set = 0;
    // The old file has to be back in place first, as the case under test is a new file made over
    // an existing one. Records 1 to 3 get the data of 51 to 53, so none of them equals its
    // predecessor.
    auto make_anew = [&] {
        write_file(file, before);
        set = neu(1, file);
        ASSERT_GT(set, 0);
        for (int32_t n = 1; n <= 3; ++n) ASSERT_EQ(put(set, n, mdb_test::record_data(n + 50, 100)), 0);
    };
    make_anew();
    ASSERT_EQ(zu(0, set), 0);
    const std::string after = read_file(file);
    // Three short records against forty long ones: the new file must be the shorter, so an old
    // tail left behind it would break the comparison with `after`.
    ASSERT_LT(after.size(), before.size());

    for (const IoFault fault : kFaults) {
        Walk w;
        w.setup = make_anew;
        w.run = [&] { return zu(0, set); };
        w.check = [&](bool failed, int64_t rc) {
            if (failed) {
                EXPECT_LT(rc, 0);
                EXPECT_TRUE(read_file(file) == before);
                EXPECT_EQ(zu(0, set), 0);  // the new records are still there to be written
            } else {
                EXPECT_EQ(rc, 0);
            }
            EXPECT_TRUE(read_file(file) == after);
            EXPECT_EQ(data_files(), 1u);
        };
        failure_walk(w, fault);
    }
}

TEST_F(IoFailWalk, RecordFileCloseWithCompaction) {
    const std::string file = path("R.MDB");
    {
        const int16_t set = neu(1, file);
        ASSERT_GT(set, 0);
        for (int32_t n = 1; n <= 60; ++n) ASSERT_EQ(put(set, n, mdb_test::record_data(n, 40 + n)), 0);
        ASSERT_EQ(zu(0, set), 0);
    }
    const std::string before = read_file(file);
    int16_t set = 0;
    auto open_and_change = [&] {
        write_file(file, before);
        set = auf(1, file);
        ASSERT_GT(set, 0);
        // Deletes 2, 5, 8 up to 59, twenty records. The deletions must come before the writes
        // below: 11, 26, 41 and 56 are in both series and have to end up rewritten, which leaves
        // sixteen deleted.
        for (int32_t n = 2; n <= 60; n += 3) ASSERT_EQ(del(set, n), 0);  // dead space to compact
        for (int32_t n = 1; n <= 60; n += 5) ASSERT_EQ(put(set, n, mdb_test::record_data(n + 100, 300)), 0);
        ASSERT_EQ(put(set, 61, "new record"), 0);
    };
    open_and_change();
    ASSERT_EQ(zu(0, set), 0);
    const std::string after = read_file(file);
    ASSERT_NE(after, before);

    // What a reader finds in the file (opening a name that is open gives
    // the open set, so only closed files are read).
    auto records_match = [&](bool is_new) {
        const int16_t s = auf(2, file);
        ASSERT_GT(s, 0);
        std::string data;
        for (int32_t n = 1; n <= 61; ++n) {
            // Record 5 (5 % 3 = 2, 5 % 5 = 0) stays deleted; record 11 (11 % 3 = 2, 11 % 5 = 1)
            // was written again and must be found.
            const bool deleted = is_new && n % 3 == 2 && n % 5 != 1;  // deleted, not written again
            const int16_t rc = get(s, n, data);
            if (n == 61 && !is_new) {
                EXPECT_NE(rc, 0);
            } else if (deleted) {
                EXPECT_NE(rc, 0) << n;
            } else {
                ASSERT_EQ(rc, 0) << n;
                // 61 is tested first because 61 % 5 is 1 as well, and it would otherwise be
                // expected to hold the data of a rewritten record.
                const std::string want = n == 61                ? std::string("new record")
                                         : is_new && n % 5 == 1 ? mdb_test::record_data(n + 100, 300)
                                                                : mdb_test::record_data(n, 40 + n);
                EXPECT_TRUE(data == want) << n;
            }
        }
        // Closed again, or the next setup would be given this open set instead of reading the
        // restored file.
        EXPECT_EQ(zu(0, s), 0);
    };

    for (const IoFault fault : kFaults) {
        Walk w;
        w.setup = open_and_change;
        w.run = [&] { return zu(0, set); };
        w.check = [&](bool failed, int64_t rc) {
            if (failed) {
                EXPECT_LT(rc, 0);
                EXPECT_TRUE(read_file(file) == before);
                EXPECT_EQ(zu(0, set), 0);  // the changes are still there to be written
            } else {
                EXPECT_EQ(rc, 0);
            }
            EXPECT_TRUE(read_file(file) == after);
            // Equality with `after` shows only that the result matches a close without faults;
            // reading the records back shows that their contents are right.
            records_match(true);
            EXPECT_EQ(data_files(), 1u);
        };
        failure_walk(w, fault);
    }
}

// Writes that keep the file open, walked as a table: each failing or short
// call is reported, leaves the file as it was, and the same call made again
// writes everything (a failed write-back must not count as written).
TEST_F(IoFailWalk, WritesThatKeepTheFileOpenGoThroughOnASecondTry) {
    const std::string mdb = path("K.MDB"), blocks = path("K.BIN"), stb = path("K.STB");
    {
        const int16_t set = neu(1, mdb);
        ASSERT_GT(set, 0);
        for (int32_t n = 1; n <= 30; ++n) ASSERT_EQ(put(set, n, mdb_test::record_data(n, 200)), 0);
        ASSERT_EQ(zu(0, set), 0);
        const int16_t reclen = 12, kind = 1, keylen = 4, keyoff = 2, applen = 0, one = 1;
        const int16_t h =
            STB_NEU(one, stb.c_str(), static_cast<int32_t>(stb.size()) + 1, reclen, kind, keylen, keyoff, applen);
        ASSERT_GT(h, 0);
        for (uint32_t k = 1; k <= 50; ++k) stb_insert(h, k * 2);
        ASSERT_EQ(STB_ZU(int16_t{0}, h), 0);
    }
    write_file(blocks, block_test::pattern(3 * 4096, 5));
    struct Row {
        const char* name;
        std::string file;
        std::function<void()> open_and_change;
        std::function<int64_t()> write;  // the call, also the second try
        std::function<void()> close;
    };
    // The rows' lambdas hold these by reference, so they must outlive the table. Rows run one
    // after another, each closing what it opened, which lets two rows share `set`.
    int16_t set = 0, table = 0;
    const Row rows[] = {
        {"MDB_ZU 1", mdb,
         [&] {
             set = auf(1, mdb);
             ASSERT_GT(set, 0);
             for (int32_t n = 1; n <= 30; n += 2) ASSERT_EQ(put(set, n, mdb_test::record_data(n + 7, 150)), 0);
         },
         [&] { return int64_t{zu(1, set)}; }, [&] { zu(2, set); }},
        {"BLKDZU 1", blocks,
         [&] {
             set = open(3, blocks);
             ASSERT_GT(set, 0);
             ASSERT_EQ(BLK_DSHR(set, int32_t{5000}, velk::to_addr("CHANGED"), int16_t{7}), 7);
         },
         [&] { return int64_t{BLKDZU(int16_t{1}, set)}; }, [&] { BLKDZU(int16_t{2}, set); }},
        {"STB_ZU 1", stb,
         [&] {
             table = stb_open(stb);
             ASSERT_GT(table, 0);
             stb_insert(table, 7);
         },
         [&] { return int64_t{STB_ZU(int16_t{1}, table)}; }, [&] { POZ_LOE(table); }},
    };
    screen::registry_reset();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string before = read_file(row.file);
        row.open_and_change();
        ASSERT_EQ(row.write(), 0);
        const std::string after = read_file(row.file);
        ASSERT_NE(after, before);
        // `write` leaves the file open, so it is closed here; the setup that follows must open the
        // restored file and not meet the state of this pass.
        row.close();
        for (const IoFault fault : kFaults) {
            Walk w;
            w.setup = [&] {
                write_file(row.file, before);
                row.open_and_change();
            };
            w.run = row.write;
            w.check = [&](bool failed, int64_t rc) {
                if (failed) {
                    EXPECT_LT(rc, 0);
                    EXPECT_TRUE(read_file(row.file) == before);
                    // If the failed call had marked its data as written, this one could return 0
                    // with nothing stored; the comparison with `after` below would then catch the
                    // old contents.
                    EXPECT_EQ(row.write(), 0);
                } else {
                    EXPECT_EQ(rc, 0);
                }
                EXPECT_TRUE(read_file(row.file) == after);
                row.close();
                // The three files made at the start of the test, of which each row changes just
                // one.
                EXPECT_EQ(data_files(), 3u);
            };
            failure_walk(w, fault);
        }
    }
}

}  // namespace
