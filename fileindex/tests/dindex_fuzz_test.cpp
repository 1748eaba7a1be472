// Damaged DATINFO7.DIS files: flipped bytes, header fields set to 0, -1 or
// huge values, cuts and extensions. Opening, reading and walking answer with
// a status, never a crash (the test build runs under AddressSanitizer), and
// a session that only reads never writes over a record of the file. Fixed
// seeds and round counts.
#include <random>

#include "dindex_fixture.h"
#include "file_damage.h"

namespace {

using namespace dindex_test;

constexpr int kFiles = 30;

std::string name_of(int i) { return "F" + std::to_string(i) + (i % 2 ? ".DAT" : ".TXT"); }

class DindexFuzz : public IndexTest {
  protected:
    // A database of the folder's files, each with a description, two removed again.
    std::string seed() {
        for (int i = 0; i < kFiles; ++i) write_file(proj() / name_of(i), std::string(static_cast<size_t>(i), 'x'));
        open_db();
        for (int i = 0; i < kFiles; ++i) {
            const std::string n = name_of(i), d = "Beschreibung " + std::to_string(i);
            INFOTWR(int16_t{0}, n.data(), static_cast<int32_t>(n.size()), d.data(), static_cast<int32_t>(d.size()));
        }
        for (int i : {4, 17}) {
            const std::string n = name_of(i);
            INFODEL(int16_t{0}, n.data(), static_cast<int32_t>(n.size()));
        }
        close_db();
        const std::vector<uint8_t> b = read_bytes(db());
        return std::string(b.begin(), b.end());
    }

    // Every reading routine of an open database.
    static void read_all() {
        DIS_KOPFLES(int16_t{0});
        std::vector<uint8_t> r(96);
        for (int16_t n : {int16_t{-1}, int16_t{0}, int16_t{1}, int16_t{2}, int16_t{15}, int16_t{kFiles},
                          int16_t{kFiles + 1}, int16_t{kFiles + 5}, int16_t{32767}})
            DIS_RDSATZ(n, r.data());
        for (int i = 0; i < kFiles + 2; ++i) {
            const std::string n = name_of(i);
            char d[40];
            INFOTRD(int16_t{0}, n.data(), static_cast<int32_t>(n.size()), d, 40);
            DIS_INFORD(key(n).data(), 12, r.data());
        }
        for (int16_t mask : {int16_t{0}, int16_t{4}}) {
            int16_t walk = 1, number = 0, flags = 0;
            char k[12];
            for (int guard = 0; guard < 40000; ++guard)
                if (DIS_LLES(walk, mask, k, 12, number, flags) != 0) break;
        }
    }
};

TEST_F(DindexFuzz, DamagedDatabasesAreReadWithoutLosingRecords) {
    const std::string good = seed();
    const size_t records_end = (kFiles + 1) * 96;
    ASSERT_GE(good.size(), records_end);
    std::mt19937 rng(20261213);
    int opened = 0;
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE(round);
        const std::string bad = file_damage::damage(good, rng, 96);
        write_file(db(), bad);
        const int16_t rc = INFOAUF(int16_t{1});
        if (rc >= 0) {
            ++opened;
            read_all();
            INFOZU(int16_t{1});
        }
        dindex::reset();
        // Reading may save the name index behind the records and count the
        // change in the header, never more: every record slot stays as it was.
        const std::vector<uint8_t> after = read_bytes(db());
        if (rc >= 0 && bad.size() >= records_end) {
            ASSERT_GE(after.size(), records_end);
            EXPECT_EQ(
                file_damage::difference(std::string(after.begin() + 96, after.begin() + static_cast<long>(records_end)),
                                        bad.substr(96, records_end - 96)),
                "");
        } else if (rc < 0) {
            EXPECT_EQ(file_damage::difference(std::string(after.begin(), after.end()), bad), "");
        }
    }
    EXPECT_GT(opened, 150);  // most damage still leaves a database to read
}

TEST_F(DindexFuzz, DamagedDatabasesTakeChanges) {
    const std::string good = seed();
    std::mt19937 rng(1312);
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE(round);
        write_file(db(), file_damage::damage(good, rng, 96));
        if (INFOAUF(int16_t{1}) >= 0) {
            const std::string n = name_of(static_cast<int>(rng() % kFiles));
            INFOTWR(int16_t{0}, n.data(), static_cast<int32_t>(n.size()), "neu", 3);
            const std::string m = name_of(static_cast<int>(rng() % kFiles));
            INFODEL(int16_t{0}, m.data(), static_cast<int32_t>(m.size()));
            INFOTWR(int16_t{0}, "NEW.DAT", 7, "ganz neu", 8);
            read_all();
            INFOZU(int16_t{1});
        }
        dindex::reset();
    }
}

// Headers that count fewer records than the file holds, or none at all:
// the database is refused and left as it is, since a new record or the
// saved index would go over a record the header does not count.
TEST_F(DindexFuzz, AHeaderCountingTooFewRecordsIsRefused) {
    const std::string good = seed();
    for (const int16_t highest : {int16_t{-1}, int16_t{-2}, int16_t{1}, int16_t{10}, int16_t{kFiles - 1}}) {
        SCOPED_TRACE(highest);
        std::string bad = good;
        velk::put_le16(reinterpret_cast<uint8_t*>(&bad[6]), static_cast<uint16_t>(highest));
        velk::put_le32(reinterpret_cast<uint8_t*>(&bad[24]), 0u);  // a stale index counter: rebuilt and saved
        write_file(db(), bad);
        EXPECT_EQ(INFOAUF(int16_t{1}), -1);
        INFOZU(int16_t{1});
        dindex::reset();
        const std::vector<uint8_t> after = read_bytes(db());
        EXPECT_EQ(file_damage::difference(std::string(after.begin(), after.end()), bad), "");
    }
    // The sound file still opens and takes a new record beside the others.
    write_file(db(), good);
    open_db();
    ASSERT_EQ(INFOTWR(int16_t{0}, "NEW.DAT", 7, "neu", 3), 0);
    close_db();
    open_db();
    for (int i = 0; i < kFiles; ++i) {
        if (i == 4 || i == 17) continue;
        char d[40];
        const std::string n = name_of(i);
        ASSERT_EQ(INFOTRD(int16_t{0}, n.data(), static_cast<int32_t>(n.size()), d, 40), 0) << n;
        EXPECT_EQ(std::string(d, 16), "Beschreibung " + std::to_string(i) + std::string(i < 10 ? 2 : 1, ' ')) << n;
    }
    char d[40];
    ASSERT_EQ(INFOTRD(int16_t{0}, "NEW.DAT", 7, d, 40), 0);
    EXPECT_EQ(std::string(d, 3), "neu");
    close_db();
}

// The largest header count, 32767: a file that holds all its slots (the
// records of the folder, the rest empty, the saved index behind the last)
// opens and reads its records; one whose end lies far before the slots it
// counts is refused and left as it is.
TEST_F(DindexFuzz, AHeaderCountingTheLargestNumberOfRecords) {
    const std::string good = seed();
    const size_t records_end = (kFiles + 1) * 96;
    ASSERT_EQ(static_cast<size_t>(head_of(std::vector<uint8_t>(good.begin(), good.end())).index_offset), records_end);
    {
        std::string big = good.substr(0, records_end);
        big.resize(size_t{32768} * 96, '\0');
        big += good.substr(records_end);
        velk::put_le16(reinterpret_cast<uint8_t*>(&big[6]), 0x7FFFu);
        velk::put_le32(reinterpret_cast<uint8_t*>(&big[12]), 32768u * 96u);
        write_file(db(), big);
        open_db();
        for (int i = 0; i < kFiles; ++i) {
            if (i == 4 || i == 17) continue;
            char d[40];
            const std::string n = name_of(i);
            ASSERT_EQ(INFOTRD(int16_t{0}, n.data(), static_cast<int32_t>(n.size()), d, 40), 0) << n;
            EXPECT_EQ(std::string(d, 16), "Beschreibung " + std::to_string(i) + std::string(i < 10 ? 2 : 1, ' '));
        }
        close_db();
        dindex::reset();
        const std::vector<uint8_t> after = read_bytes(db());
        ASSERT_GE(after.size(), big.size());
        EXPECT_EQ(file_damage::difference(std::string(after.begin() + 96, after.begin() + 32768 * 96),
                                          big.substr(96, size_t{32767} * 96)),
                  "");
    }
    // Counts the file does not reach; the saved index's offset cleared, so
    // only the count tells.
    for (const uint16_t highest : {uint16_t{0x7FFF}, uint16_t{0x4000}, uint16_t{100}}) {
        SCOPED_TRACE(highest);
        std::string bad = good;
        velk::put_le16(reinterpret_cast<uint8_t*>(&bad[6]), highest);
        velk::put_le16(reinterpret_cast<uint8_t*>(&bad[12]), 0u);
        write_file(db(), bad);
        EXPECT_EQ(INFOAUF(int16_t{1}), -1);
        INFOZU(int16_t{1});
        dindex::reset();
        EXPECT_EQ(file_damage::difference(file_damage::read_file(db().string()), bad), "");
    }
}

}  // namespace

namespace {

using namespace dindex_test;

// Cut and swapped databases that still open take a new description for
// every file they list: the write lands and is read back after reopening,
// or it answers a failure; no other file's record is written over.
class DamagedWrites : public IndexTest {
  protected:
    static constexpr int kPrt = 40;
    static std::string prt(int i) { return "F" + std::to_string(i) + ".PRT"; }
    static std::string description_of(int i) { return "Alt " + std::to_string(i); }
    static std::string read_description(const std::string& n) {
        char d[40];
        if (INFOTRD(int16_t{0}, n.data(), static_cast<int32_t>(n.size()), d, 40) != 0) return "<none>";
        std::string s(d, 40);
        return s.substr(0, s.find_last_not_of(' ') + 1);
    }
    // 40 files made into records in key order (F9.PRT comes last, in slot
    // 40), each described; two removed again, so the free chain is not empty.
    std::string seed() {
        for (int i = 0; i < kPrt; ++i) write_file(proj() / prt(i), std::string(static_cast<size_t>(i + 1), 'p'));
        open_db();
        for (int i = 0; i < kPrt; ++i) {
            const std::string n = prt(i), d = description_of(i);
            INFOTWR(int16_t{0}, n.data(), static_cast<int32_t>(n.size()), d.data(), static_cast<int32_t>(d.size()));
        }
        for (int i : {4, 17}) {
            const std::string n = prt(i);
            INFODEL(int16_t{0}, n.data(), static_cast<int32_t>(n.size()));
        }
        close_db();
        const std::vector<uint8_t> b = read_bytes(db());
        return std::string(b.begin(), b.end());
    }
};

TEST_F(DamagedWrites, ADescriptionWrittenIsReadBackOrRefused) {
    const std::string good = seed();
    ASSERT_EQ(field(record_of(std::vector<uint8_t>(good.begin(), good.end()), 40), 0, 12), key("F9.PRT"));
    struct Case {
        const char* what;
        size_t cut;       // the file's new length (0: not cut)
        int swap_a = -1;  // byte offsets of two 16-bit words swapped
        int swap_b = -1;
    };
    const Case cases[] = {
        {"cut in the description of the last record", 3870},
        {"cut in the key of the last record", 3845},
        {"cut behind the second-last record", 3840},
        {"cut in a record, highest and first free swapped", 3870, 6, 4},
        {"cut in a record, change counter and update date swapped", 3870, 20, 8},
        {"highest and first free swapped", 0, 6, 4},
        {"cut in the saved index, its offset and the change counter swapped", good.size() - 7, 12, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string bad = good;
        if (c.swap_a >= 0) {
            std::swap(bad[static_cast<size_t>(c.swap_a)], bad[static_cast<size_t>(c.swap_b)]);
            std::swap(bad[static_cast<size_t>(c.swap_a) + 1], bad[static_cast<size_t>(c.swap_b) + 1]);
        }
        if (c.cut > 0) bad.resize(c.cut);
        write_file(db(), bad);
        const int16_t opened = INFOAUF(int16_t{1});
        if (opened < 0) {
            dindex::reset();
            EXPECT_EQ(file_damage::difference(file_damage::read_file(db().string()), bad), "");
            continue;
        }
        // Every file still listed, and the new description of F9.PRT.
        std::vector<std::string> before(kPrt);
        for (int i = 0; i < kPrt; ++i) before[static_cast<size_t>(i)] = read_description(prt(i));
        const std::string n = prt(9);
        const int16_t wrote = INFOTWR(int16_t{0}, n.data(), static_cast<int32_t>(n.size()), "Neu", 3);
        close_db();
        dindex::reset();
        // The records of the other files the damaged file holds whole are
        // as they were, byte for byte.
        const std::vector<uint8_t> after = read_bytes(db());
        const std::vector<uint8_t> damaged(bad.begin(), bad.end());
        for (int slot = 1; static_cast<size_t>(96 * (slot + 1)) <= damaged.size() && slot <= kPrt; ++slot) {
            const std::vector<uint8_t> was = record_of(damaged, slot);
            const std::string k = field(was, 0, 12);
            if (k == key(n) || DIS_KEYTEST(k.data(), 12) != 0) continue;
            EXPECT_EQ(record_of(after, slot), was) << "slot " << slot;
        }
        ASSERT_GE(INFOAUF(int16_t{1}), 0);
        if (wrote == 0) {
            EXPECT_EQ(read_description(n), "Neu");
        }
        for (int i = 0; i < kPrt; ++i) {
            if (i == 9) continue;
            const std::string& was = before[static_cast<size_t>(i)];
            if (was != "<none>") {
                EXPECT_EQ(read_description(prt(i)), was) << prt(i);
            }
        }
        close_db();
        dindex::reset();
    }
}

}  // namespace
