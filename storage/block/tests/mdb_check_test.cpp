// Whole-file check, reorganisation, test and dump of record files.
#include <gtest/gtest.h>

#include "mdb_fixture.h"

using namespace mdb_test;

namespace {

// Damages record files on purpose and checks what the whole-file check, the reorganisation, the
// test and the dump make of them. Most tests build a sound file with make_file, patch its bytes in
// memory, write it back and only then open it, so that the calls meet the fault as if it came from
// disk. Results are judged by return values and by the lines in the shared protocol, which tests
// clear when earlier messages could be mistaken for new ones.
class MdbCheckTest : public MdbTest {
  protected:
    // A file of records 1 to `count` of varying length, closed; result its
    // bytes, or empty when they are not all there (a write that failed), so
    // that no test patches bytes beyond the file.
    std::string make_file(const std::string& name, int32_t count) {
        // Record n holds 20 + 3n bytes, so the lengths differ and a test can work out the one it
        // expects, such as 41 for record 7. The results of put are not checked here; a lost record
        // shows in the size checks below.
        const int16_t set = neu(1, name);
        for (int32_t n = 1; n <= count; ++n) put(set, n, record_data(n, static_cast<size_t>(20 + n * 3)));
        EXPECT_EQ(zu(0, set), 0);
        const std::string f = read_file(path(name));
        // The table starts at byte 22 * 8 and has 8 bytes per entry, so entry `count` ends at (22
        // + count + 1) * 8. Without this check the reads in the loop could run past the end of the
        // string.
        if (f.size() < static_cast<size_t>((22 + count + 1) * 8)) return {};
        for (int32_t n = 1; n <= count; ++n) {
            // The position in a table entry counts from the start of the data area, which the file
            // head gives at byte 6. The sum is made in 64 bits so that bad values cannot overflow
            // before they are compared.
            const int64_t at = int64_t{i32_at(f, 6)} + i32_at(f, static_cast<size_t>((22 + n) * 8 + 4));
            if (at < 0 || at + 8 + 20 + n * 3 > static_cast<int64_t>(f.size())) return {};
        }
        return f;
    }
    // Gives the file offset of the record's 8-byte head: its length is at +0, its number at +4 and
    // the data start at +8. Nothing is checked here, so call it only with a file from make_file
    // and a number that file has, before that table entry is patched.
    static size_t record_pos(const std::string& f, int32_t n) {
        return static_cast<size_t>(i32_at(f, 6) + i32_at(f, static_cast<size_t>((22 + n) * 8 + 4)));
    }
    // Counts the lines, where protocol_has only tells whether there is one; a fault reported twice
    // or too rarely shows only here.
    static int32_t lines_with(const std::string& text) {
        int32_t k = 0;
        for (const auto& l : block_test::protocol_lines())
            if (l.find(text) != std::string::npos) ++k;
        return k;
    }
};

}  // namespace

TEST_F(MdbCheckTest, CheckFindsDamagedDataOnlyWithDataCheck) {
    std::string f = make_file("K.MDB", 10);
    ASSERT_FALSE(f.empty());
    // Flips bits in the sixth data byte of record 7. Its head and table entry still agree, so only
    // a check that reads the data can notice.
    f[record_pos(f, 7) + 8 + 5] ^= 0x11;
    write_file(path("K.MDB"), f);
    const int16_t set = auf(2, "K.MDB");
    ASSERT_GT(set, 0);
    block_test::protocol_lines().clear();
    EXPECT_EQ(MDB_CHK(0, set, 99), 0);
    EXPECT_TRUE(block_test::protocol_lines().empty());
    // The last argument limits the lines written, not the search: with 0 the fault is still in the
    // result.
    EXPECT_EQ(MDB_CHK(1, set, 0), 1);  // no lines, still counted
    EXPECT_TRUE(block_test::protocol_lines().empty());
    EXPECT_EQ(MDB_CHK(1, set, 99), 1);
    EXPECT_TRUE(block_test::protocol_has(" MDB-Datei K.MDB (  1) wird geprüft"));
    EXPECT_TRUE(block_test::protocol_has(" *** Fehler in Satz         7"));
    EXPECT_TRUE(block_test::protocol_has("     Daten falsch"));
    EXPECT_TRUE(block_test::protocol_has(" *** " + std::string("       1") + " Fehler in der Datei K.MDB gefunden!"));
    zu(2, set);
}

TEST_F(MdbCheckTest, CheckReportsEachKindOfFault) {
    std::string f = make_file("K2.MDB", 6);
    ASSERT_FALSE(f.empty());
    // Each patch hits a different record, so the three faults are counted separately. Record 3 has
    // 20 + 3 * 3 = 29 bytes, which is the table's length in the message beside the patched 1.
    velk::put_le32(reinterpret_cast<uint8_t*>(f.data()) + record_pos(f, 2) + 4, 99);  // number
    velk::put_le16(reinterpret_cast<uint8_t*>(f.data()) + record_pos(f, 3), 1);       // length
    velk::put_le32(reinterpret_cast<uint8_t*>(f.data()) + (22 + 4) * 8 + 4, 900000);  // position far out
    write_file(path("K2.MDB"), f);
    const int16_t set = auf(2, "K2.MDB");
    EXPECT_EQ(MDB_CHK(1, set, 99), 3);
    EXPECT_TRUE(block_test::protocol_has("     Satznummer paßt nicht         2        99"));
    EXPECT_TRUE(block_test::protocol_has("     Satzlänge paßt nicht         29         1"));
    EXPECT_TRUE(block_test::protocol_has("     Datensatz kann nicht gelesen werden"));
    EXPECT_EQ(MDB_TEST(set, 5), -1);
    zu(2, set);
}

TEST_F(MdbCheckTest, BrokenFreeListIsRepairedWithoutLosingARecord) {
    std::string f = make_file("FL.MDB", 20);
    ASSERT_FALSE(f.empty());
    // Two free pairs that claim the spaces of the live records 5 and 9.
    auto* b = reinterpret_cast<uint8_t*>(f.data());
    // Free spaces are pairs of size and position from byte 48 on, with positions counted from the
    // data area as in the table. The table's own positions can therefore be copied into the pairs
    // as they are.
    const int32_t pos5 = i32_at(f, (22 + 5) * 8 + 4), pos9 = i32_at(f, (22 + 9) * 8 + 4);
    // Records 5 and 9 have 35 and 47 data bytes; MDB_DRUND turns these into the space they take in
    // the file, so each pair covers its record completely.
    velk::put_le32(b + 48, static_cast<uint32_t>(MDB_DRUND(35)));
    velk::put_le32(b + 52, static_cast<uint32_t>(pos5));
    velk::put_le32(b + 56, static_cast<uint32_t>(MDB_DRUND(47)));
    velk::put_le32(b + 60, static_cast<uint32_t>(pos9));
    write_file(path("FL.MDB"), f);

    const int16_t set = auf(1, "FL.MDB");
    ASSERT_GT(set, 0);
    EXPECT_EQ(MDB_CHK(1, set, 99), 2);
    EXPECT_EQ(lines_with("     Überschneidung mit Leersatztabelle"), 2);
    // A write that the broken list would place over record 5 goes elsewhere.
    ASSERT_EQ(put(set, 30, std::string(40, 'w')), 0);
    EXPECT_TRUE(block_test::protocol_has("MDB-System: Fehler in Leersatztabelle bereinigt"));
    block_test::protocol_lines().clear();
    ASSERT_EQ(MDB_REORG(set, 99), 0);
    EXPECT_TRUE(block_test::protocol_has("       0 fehlerhafte Sätze entfernt"));
    // The 20 records of the file and the new record 30; none may be dropped, because the fault was
    // in the free list and not in the records.
    EXPECT_TRUE(block_test::protocol_has("      21 Sätze jetzt in der Datei"));
    EXPECT_EQ(MDB_CHK(1, set, 0), 0);
    ASSERT_EQ(zu(0, set), 0);

    // Reading through a newly opened file shows that the repair reached the disk, and comparing
    // the data shows that neither the write nor the reorganisation overwrote a record.
    const int16_t again = auf(2, "FL.MDB");
    std::string out;
    for (int32_t n = 1; n <= 20; ++n) {
        ASSERT_EQ(get(again, n, out), 0) << n;
        EXPECT_EQ(out, record_data(n, static_cast<size_t>(20 + n * 3))) << n;
    }
    ASSERT_EQ(get(again, 30, out), 0);
    EXPECT_EQ(MDB_TEST(again, 1), 0);
    zu(2, again);
}

TEST_F(MdbCheckTest, ReorganisationRemovesTheDamagedRecordOnly) {
    std::string f = make_file("RO.MDB", 12);
    ASSERT_FALSE(f.empty());
    f[record_pos(f, 4) + 8] ^= 0x01;
    write_file(path("RO.MDB"), f);
    const int16_t set = auf(1, "RO.MDB");
    // Leave gaps: delete and rewrite so the data area has free spaces.
    del(set, 2);
    // Record 6 grows from 38 to 200 bytes and no longer fits its old place, so it moves and leaves
    // a second gap besides that of record 2.
    put(set, 6, std::string(200, 'L'));
    block_test::protocol_lines().clear();
    ASSERT_EQ(MDB_REORG(set, 99), 0);
    EXPECT_TRUE(block_test::protocol_has(" fehlerhafter Satz        4 entfernt"));
    EXPECT_TRUE(block_test::protocol_has("       1 fehlerhafte Sätze entfernt"));
    // Of the 12 records, number 2 was deleted and number 4 is dropped as damaged, which leaves 10.
    EXPECT_TRUE(block_test::protocol_has("      10 Sätze jetzt in der Datei"));
    EXPECT_TRUE(block_test::protocol_has("MDB_REORG:Länge alt/neu:"));
    int32_t spaces = 0;
    for (int32_t n = 1; n <= 12; ++n) {
        MdbTableEntry e{};
        // MDB_TLES takes no set number, so this loop relies on the calls before it having worked
        // on this set. Entries without a live record have no positive length and are left out of
        // the sum.
        MDB_TLES(n, e);
        if (e.length > 0) spaces += MDB_DRUND(static_cast<int16_t>(e.length));
    }
    EXPECT_EQ(info(102, set), spaces);  // no gaps
    std::string out;
    EXPECT_EQ(get(set, 4, out), -250);
    EXPECT_EQ(get(set, 6, out), 0);
    EXPECT_EQ(out, std::string(200, 'L'));
    EXPECT_EQ(info(1, set), 10);
    block_test::protocol_lines().clear();
    // On a sound file the test writes nothing at all; the dump comes only when it finds a fault,
    // as the next test shows.
    EXPECT_EQ(MDB_TEST(set, 3), 0);
    EXPECT_TRUE(block_test::protocol_lines().empty());
    ASSERT_EQ(zu(0, set), 0);
    const std::string g = read_file(path("RO.MDB"));
    EXPECT_EQ(i32_at(g, 36), 0);  // free bytes
}

TEST_F(MdbCheckTest, TestDumpsAFileWhoseTableAndDataDisagree) {
    std::string f = make_file("TD.MDB", 5);
    ASSERT_FALSE(f.empty());
    // Position 8 is where the data of record 1 begin, behind its head, so the head read for entry
    // 3 is made of data bytes and cannot match.
    velk::put_le32(reinterpret_cast<uint8_t*>(f.data()) + (22 + 3) * 8 + 4, 8);  // entry 3 points into record 1
    write_file(path("TD.MDB"), f);
    const int16_t set = auf(2, "TD.MDB");
    block_test::protocol_lines().clear();
    EXPECT_EQ(MDB_TEST(set, 42), -1);
    // The second argument only marks the place of the call: the 42 comes back in the line beside
    // the set number, so the caller can be told from the protocol.
    EXPECT_TRUE(block_test::protocol_has("aus MDB_TEST      1    42"));
    EXPECT_TRUE(block_test::protocol_has("----------------- MDB_DUMP ----------"));
    EXPECT_TRUE(block_test::protocol_has("Satztabelle -----------------------"));
    EXPECT_TRUE(block_test::protocol_has("Daten -----------------------"));
    EXPECT_TRUE(block_test::protocol_has("------------- MDB_DUMP Ende ----------"));
    zu(2, set);
}

TEST_F(MdbCheckTest, DumpListsTheChosenSections) {
    const int16_t set = neu(0, "DU.MDB");
    put(set, 1, "abc");
    put(set, 2, std::string(30, 'x'));
    put(set, 3, "def");
    del(set, 2);
    block_test::protocol_lines().clear();
    // The bits choose the parts to print. Those for 8 and 32 are left out, and the check below
    // makes sure that the data part is then missing.
    MDB_DUMP(1 | 2 | 4 | 16 | 64, set);
    const auto& l = block_test::protocol_lines();
    ASSERT_GE(l.size(), 8u);
    EXPECT_EQ(l.front(), "----------------- MDB_DUMP ----------");
    EXPECT_TRUE(block_test::protocol_has("AST                   22"));
    // The deleted record 2 had 30 bytes of data and a head of 8, together 38, rounded up to 40.
    EXPECT_TRUE(block_test::protocol_has("MÜLL                  40"));
    // The table entry stands left of the arrow, and the number and length from the record itself
    // on the right, so a mismatch can be seen in one line.
    EXPECT_TRUE(block_test::protocol_has("       1     3     0       0 ->       1     3"));
    EXPECT_TRUE(block_test::protocol_has("       2  Leersatz        -1"));
    // The free space starts at 16 because record 1 takes 3 + 8 = 11 bytes, rounded up to 16.
    EXPECT_TRUE(block_test::protocol_has("  16      16    40"));  // the last unused pair takes it
    EXPECT_FALSE(block_test::protocol_has("Daten ---"));
    EXPECT_EQ(l.back(), "------------- MDB_DUMP Ende ----------");
    zu(2, set);
}
