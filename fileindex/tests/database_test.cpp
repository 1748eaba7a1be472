// DATINFO7.DIS: header bytes, change counter, saved name index, records,
// and record numbers taken by two processes at once.
#include <sys/wait.h>
#include <unistd.h>

#include <set>

#include "dindex_fixture.h"

namespace {

using namespace dindex_test;

TEST_F(IndexTest, NewDatabaseHeaderAndSavedIndex) {
    write_file(proj() / "A.TXT", "alpha");
    write_file(proj() / "B.DAT", "bb");
    open_db();
    close_db();
    const std::vector<uint8_t> b = read_bytes(db());
    ASSERT_GE(b.size(), 3u * 96 + 16);
    EXPECT_EQ(b[0], 'D');
    EXPECT_EQ(b[1], 'I');
    EXPECT_EQ(velk::get_le16(&b[2]), 70);
    for (size_t i = 30; i < 96; ++i) EXPECT_EQ(b[i], 0) << i;  // the rest of slot 0
    const Head h = head_of(b);
    EXPECT_EQ(h.highest, 2);
    EXPECT_EQ(h.first_free, 0);
    // Records in 96-byte slots in folder order.
    EXPECT_EQ(field(record_of(b, 1), 0, 12), key("A.TXT"));
    EXPECT_EQ(size_of(record_of(b, 1)), 5);
    EXPECT_EQ(field(record_of(b, 2), 0, 12), key("B.DAT"));
    // The saved index behind the last record, trusted by its counter.
    EXPECT_EQ(h.index_offset, 3 * 96);
    EXPECT_EQ(std::string(b.begin() + 3 * 96, b.begin() + 3 * 96 + 16), "***STB-LISTE****");
    EXPECT_EQ(h.index_counter, h.change);
    EXPECT_EQ(static_cast<size_t>(h.index_offset + 16 + h.index_length), b.size());
}

TEST_F(IndexTest, NewDatabaseStartsWithChangeCounterOne) {
    // Empty folder: created at 1, raised once by saving the index; no records.
    open_db();
    close_db();
    const Head h = head_of(read_bytes(db()));
    EXPECT_EQ(h.highest, 0);
    EXPECT_EQ(h.change, 2);
    EXPECT_EQ(h.index_counter, 2);
}

TEST_F(IndexTest, SavedIndexIsLoadedAndRebuiltWhenStale) {
    write_file(proj() / "A.TXT", "a");
    open_db();
    close_db();
    protocol_lines().clear();
    open_db();  // counters agree: loaded, not rebuilt
    EXPECT_EQ(std::count(protocol_lines().begin(), protocol_lines().end(), "DIS_LISTNEU"), 0);
    EXPECT_EQ(read_record(key("A.TXT")).size(), 96u);
    close_db();

    // Another process adds a record: the change counter moves past the index counter.
    std::vector<uint8_t> b = read_bytes(db());
    Head h = head_of(b);
    std::vector<uint8_t> extra(96, 0);
    std::memcpy(extra.data(), "NEU      DAT", 12);
    b.resize(static_cast<size_t>(h.highest + 2) * 96);
    std::copy(extra.begin(), extra.end(), b.begin() + (h.highest + 1) * 96);
    velk::put_le16(&b[6], static_cast<uint16_t>(h.highest + 1));
    velk::put_le32(&b[12], 0);
    velk::put_le32(&b[20], static_cast<uint32_t>(h.change + 1));
    write_file(db(), std::string(b.begin(), b.end()));
    protocol_lines().clear();
    open_db();
    EXPECT_EQ(std::count(protocol_lines().begin(), protocol_lines().end(), "DIS_LISTNEU"), 1);
    EXPECT_EQ(read_record("NEU      DAT").size(), 96u);
}

TEST_F(IndexTest, ChangeCounterZeroCountsAsOne) {
    write_file(proj() / "A.TXT", "a");
    open_db();
    close_db();
    // A file whose change counter reads 0 and whose index was saved at 1:
    // the index is trusted, so it is loaded, not rebuilt.
    std::vector<uint8_t> b = read_bytes(db());
    velk::put_le32(&b[20], 0);
    velk::put_le32(&b[24], 1);
    write_file(db(), std::string(b.begin(), b.end()));
    protocol_lines().clear();
    open_db();
    EXPECT_EQ(std::count(protocol_lines().begin(), protocol_lines().end(), "DIS_LISTNEU"), 0);
    EXPECT_EQ(read_record(key("A.TXT")).size(), 96u);
    // A new record raises the counter from 1 to 2.
    ASSERT_EQ(INFOTWR(int16_t{0}, "X.DAT", 5, "x", 1), 0);
    close_db();
    EXPECT_GE(head_of(read_bytes(db())).change, 2);
    EXPECT_EQ(head_of(read_bytes(db())).change, head_of(read_bytes(db())).index_counter);
}

TEST_F(IndexTest, DamagedSavedIndexIsRebuilt) {
    write_file(proj() / "A.TXT", "a");
    open_db();
    close_db();
    struct Damage {
        const char* what;
        int offset;  // header field to change
        int32_t value;
    } damages[] = {
        {"length past the end", 16, 0x7FFFFF00},
        {"offset past the end", 12, 0x7FFFFF00},
        {"offset not at the marker", 12, 96},
    };
    const std::vector<uint8_t> good = read_bytes(db());
    for (const Damage& d : damages) {
        std::vector<uint8_t> b = good;
        velk::put_le32(&b[static_cast<size_t>(d.offset)], static_cast<uint32_t>(d.value));
        write_file(db(), std::string(b.begin(), b.end()));
        protocol_lines().clear();
        open_db();
        EXPECT_EQ(std::count(protocol_lines().begin(), protocol_lines().end(), "DIS_LISTNEU"), 1) << d.what;
        EXPECT_EQ(read_record(key("A.TXT")).size(), 96u) << d.what;
        close_db();
    }
}

// Header counters and saved index contents that do not describe the
// records: every record is still found, a description written with status
// 0 is there after reopening, and no second record is made for one file.
TEST_F(IndexTest, DamagedCountersAndIndexContentsNeverLoseADescription) {
    write_file(proj() / "A.TXT", "alpha");
    write_file(proj() / "B.DAT", "bb");
    open_db();
    close_db();
    const std::vector<uint8_t> good = read_bytes(db());
    const Head gh = head_of(good);
    ASSERT_EQ(gh.highest, 2);
    const size_t image_end = static_cast<size_t>(gh.index_offset) + 16 + static_cast<size_t>(gh.index_length);
    ASSERT_EQ(image_end, good.size());
    struct Case {
        const char* what;
        int32_t change, counter;  // 0 keeps them
        size_t garbage;           // bytes at the end of the saved index overwritten
    } cases[] = {
        {"negative change counter", -7, 0, 0},
        {"negative counters that agree", -7, -7, 0},
        {"index contents garbage", 0, 0, 32},
        {"one index entry garbage", 0, 0, 4},
        {"change counter at its largest value", INT32_MAX, INT32_MAX, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> b = good;
        if (c.change != 0) velk::put_le32(&b[20], static_cast<uint32_t>(c.change));
        if (c.counter != 0) velk::put_le32(&b[24], static_cast<uint32_t>(c.counter));
        for (size_t i = 0; i < c.garbage; ++i) b[b.size() - 1 - i] = static_cast<uint8_t>(0x5A + i);
        write_file(db(), std::string(b.begin(), b.end()));
        open_db();
        EXPECT_EQ(read_record(key("A.TXT")).size(), 96u);
        EXPECT_EQ(read_record(key("B.DAT")).size(), 96u);
        EXPECT_EQ(INFOTWR(int16_t{0}, "A.TXT", 5, "Neue Beschreibung", 17), 0);
        EXPECT_EQ(INFOTWR(int16_t{0}, "C.NEU", 5, "dazu", 4), 0);
        close_db();
        const Head h = head_of(read_bytes(db()));
        EXPECT_EQ(h.highest, 3);
        EXPECT_GT(h.change, 0);
        EXPECT_EQ(h.index_counter, h.change);
        open_db();
        char d[40];
        EXPECT_EQ(INFOTRD(int16_t{0}, "A.TXT", 5, d, 40), 0);
        EXPECT_EQ(std::string(d, 17), "Neue Beschreibung");
        EXPECT_EQ(read_record(key("B.DAT")).size(), 96u);
        close_db();
    }
}

// A record whose key bytes were changed under an open database: the name
// index entry that points at it is not taken for the key it names.
TEST_F(IndexTest, IndexEntryPointingAtAnotherKeyIsRebuilt) {
    write_file(proj() / "A.TXT", "alpha");
    write_file(proj() / "B.DAT", "bb");
    open_db();
    const std::vector<uint8_t> before = read_bytes(db());
    std::vector<uint8_t> r1 = record_of(before, 1);
    ASSERT_EQ(field(r1, 0, 12), key("A.TXT"));
    const std::string other = key("Q.DAT");
    std::memcpy(r1.data(), other.data(), 12);
    {
        std::fstream f(db(), std::ios::binary | std::ios::in | std::ios::out);
        f.seekp(96);
        f.write(reinterpret_cast<const char*>(r1.data()), 96);
    }
    EXPECT_TRUE(read_record(key("A.TXT")).empty());
    EXPECT_EQ(INFOTWR(int16_t{-1}, key("A.TXT").data(), 12, "neu", 3), 0);
    const std::vector<uint8_t> after = read_bytes(db());
    EXPECT_EQ(record_of(after, 1), r1);  // the damaged record is left as it is
    EXPECT_EQ(field(record_of(after, 3), 0, 12), key("A.TXT"));
    EXPECT_EQ(field(read_record(key("A.TXT")), 14, 3), "neu");
    EXPECT_EQ(field(read_record(other), 0, 12), other);
    close_db();
}

TEST_F(IndexTest, DeletedSlotIsReusedAndHighestStays) {
    open_db();
    for (const char* n : {"A.DAT", "B.DAT", "C.DAT"}) ASSERT_EQ(INFOTWR(int16_t{0}, n, 5, "d", 1), 0);
    int16_t number = 0, flags = 0;
    const std::string c = key("C.DAT");
    ASSERT_EQ(DIS_LSUCH(c.data(), 12, number, flags), 0);
    EXPECT_EQ(number, 3);
    EXPECT_EQ(INFODEL(int16_t{0}, "C.DAT", 5), 0);
    EXPECT_EQ(INFODEL(int16_t{0}, "C.DAT", 5), -1);
    ASSERT_EQ(INFOTWR(int16_t{0}, "D.DAT", 5, "d", 1), 0);
    const std::string d = key("D.DAT");
    ASSERT_EQ(DIS_LSUCH(d.data(), 12, number, flags), 0);
    EXPECT_EQ(number, 3);
    close_db();
    EXPECT_EQ(head_of(read_bytes(db())).highest, 3);
}

TEST_F(IndexTest, RecordsOutsideTheFileAreRefused) {
    open_db();
    std::vector<uint8_t> r(96);
    EXPECT_EQ(DIS_RDSATZ(int16_t{0}, r.data()), -1);
    EXPECT_EQ(DIS_RDSATZ(int16_t{1}, r.data()), -1);  // highest is 0
    EXPECT_EQ(DIS_SATZLOE(int16_t{5}), -1);
    const auto size = std::filesystem::file_size(db());
    int16_t beyond = 5;
    EXPECT_EQ(DIS_WRSATZ(beyond, r.data()), -1);
    EXPECT_EQ(std::filesystem::file_size(db()), size);
    close_db();
    EXPECT_EQ(DIS_RDSATZ(int16_t{1}, r.data()), -1);  // not open
}

TEST_F(IndexTest, WalkInKeyOrderWithMask) {
    open_db();
    for (const char* n : {"Z.DAT", "A.DAT", "M.DAT"}) ASSERT_EQ(INFOTWR(int16_t{0}, n, 5, "d", 1), 0);
    ASSERT_EQ(IAXWR(int16_t{0}, int16_t{3}, "", 0), 0);
    std::vector<std::string> all, alignments;
    int16_t walk = 1, number = 0, flags = 0;
    char k[12];
    while (DIS_LLES(walk, int16_t{0}, k, 12, number, flags) == 0) all.emplace_back(k, 12);
    walk = 1;
    while (DIS_LLES(walk, int16_t{4}, k, 12, number, flags) == 0) alignments.emplace_back(k, 12);
    EXPECT_EQ(all, (std::vector<std::string>{"+   3       ", key("A.DAT"), key("M.DAT"), key("Z.DAT")}));
    EXPECT_EQ(alignments, std::vector<std::string>{"+   3       "});
}

// Two processes add records to one database at the same time: every record
// gets its own number, none is overwritten.
TEST_F(IndexTest, TwoProcessesNeverTakeTheSameRecordNumber) {
    open_db();
    close_db();
    constexpr int kRounds = 40;
    auto add = [](char letter) {
        for (int i = 0; i < kRounds; ++i) {
            char name[8];
            std::snprintf(name, sizeof name, "%c%03d.D", letter, i);
            if (INFOTWR(int16_t{0}, name, 6, "x", 1) != 0) return false;
        }
        return true;
    };
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        dindex::reset();
        const bool ok = INFOAUF(int16_t{1}) == 1 && add('B');
        INFOZU(int16_t{1});
        _exit(ok ? 0 : 1);
    }
    open_db();
    EXPECT_TRUE(add('A'));
    close_db();
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);

    const std::vector<uint8_t> b = read_bytes(db());
    const Head h = head_of(b);
    EXPECT_EQ(h.highest, 2 * kRounds);
    std::set<std::string> keys;
    for (int n = 1; n <= h.highest; ++n) keys.insert(field(record_of(b, n), 0, 12));
    EXPECT_EQ(keys.size(), static_cast<size_t>(2 * kRounds));
}

}  // namespace
