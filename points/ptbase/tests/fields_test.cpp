/*
 * Runs single-field reads and writes against a small database and checks the answer codes together
 * with what they leave behind in the records, the number index and the coordinate index. The
 * fixture stores two points as records 1 and 2, and the tests build on their own earlier steps, so
 * the order of calls within a test matters. Refused calls are checked as well as successful ones,
 * since a refusal must leave counters and stored values alone. Where a protection bit is needed,
 * the record is read, altered and written straight back before the field functions are tried on
 * it.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "pdb_fixture.h"
#include "platform/files.h"
#include "ptbase/coordindex.h"
#include "ptbase/pdb.h"

using namespace ptbase;
using namespace ptbase_test;

namespace {

// F1 is record 1 with a height of 5; F2 is record 2 with content 0x0011, number and position only.
// The tests use these record numbers as literals, so another point stored here would shift the
// numbers they expect.
class Fields : public PdbTest {
  protected:
    void SetUp() override {
        PdbTest::SetUp();
        ASSERT_EQ(open_db(), 0);
        ASSERT_EQ(add("F1", 100, 200, 5), 1);
        ASSERT_EQ(add("F2", 300, 400, 0, 0x0011), 2);  // no height
    }
    // Counter of renumberings: a refused one leaves it alone, while giving a point its own number
    // still raises it.
    static int16_t naz() { return static_cast<int16_t>(PKTINF(5)); }
};

TEST_F(Fields, Renumbering) {
    char number[16];
    std::memcpy(number, field16("F2").data(), 16);
    // F2 already belongs to record 2, so record 1 cannot take it: the answer is -11 and the
    // counter stays at 0.
    EXPECT_EQ(PDB_PNR(2, 1, number, 16), -11);
    EXPECT_EQ(naz(), 0);

    // The point's own number: indexes alone, stamp and changed bit, counted.
    std::memcpy(number, field16("F1").data(), 16);
    EXPECT_EQ(PDB_PNR(2, 1, number, 16), 0);
    EXPECT_EQ(naz(), 1);
    EXPECT_EQ(stored(1).changed & 0x0001, 0x0001);
    EXPECT_EQ(find("F1"), 1);

    std::memcpy(number, field16("G7").data(), 16);
    EXPECT_EQ(PDB_PNR(2, 1, number, 16), 0);
    EXPECT_EQ(find("G7"), 1);
    // The old number has to leave the index when the new one enters, or F1 would still lead to
    // record 1.
    EXPECT_EQ(find("F1"), -9);
    EXPECT_EQ(naz(), 2);
    char out[16];
    EXPECT_EQ(PDB_PNR(1, 1, out, 16), 0);
    EXPECT_EQ(std::string(out, 16), field16("G7"));

    // Protection bit 0x0001 blocks renumbering in modes 2 and 5 with -13, while mode 12 goes
    // through. Mode 12 still examines the number itself, hence the -5 at the end.
    PKS_SATZ r = stored(1);
    r.protection = 0x0001;
    restore(1, r);
    std::memcpy(number, field16("H1").data(), 16);
    EXPECT_EQ(PDB_PNR(2, 1, number, 16), -13);
    EXPECT_EQ(PDB_PNR(12, 1, number, 16), 0);
    EXPECT_EQ(PDB_PNR(5, 1, number, 16), -13);
    std::memcpy(number, field16("A B?").data(), 16);
    EXPECT_EQ(PDB_PNR(12, 1, number, 16), -5);
}

// A renumbering whose k-th write to the number index fails: the point is
// found under the number the store holds for it (the new one when the
// answer is 0, else the old one), never under neither.
TEST_F(Fields, RenumberingTheIndexRefusesKeepsThePointFindable) {
    // Counts the rounds in which the fault really struck. Without one, the test would have proved
    // nothing, so the check after the loop demands at least one.
    int fired = 0;
    // Once k exceeds the index calls that a renumbering makes, no fault fires, the renumbering has
    // to succeed and the loop ends; 40 is just an upper bound.
    for (int64_t k = 1; k <= 40; ++k) {
        SCOPED_TRACE("number index call " + std::to_string(k) + " fails");
        // The files are deleted while the database is closed. F1 and F2 become records 1 and 2
        // again only in an empty database, as the asserts below require.
        close_db();
        forget();
        for (const char* f : {"velkx.pks", "velkx.pkn", "velkx.pkf", "velkx.pke"}) std::filesystem::remove(f);
        ASSERT_EQ(open_db(), 0);
        ASSERT_EQ(add("F1", 100, 200, 5), 1);
        ASSERT_EQ(add("F2", 300, 400), 2);
        char number[16];
        std::memcpy(number, field16("G7").data(), 16);
        plat::io_fail_arm(k, plat::IoFault::kFail, "velkx.pkn");
        const int16_t result = PDB_PNR(2, 1, number, 16);
        const bool failed = plat::io_fail_fired();
        // Disarmed before the checks, so that a fault still waiting cannot hit the lookups that
        // follow.
        plat::io_fail_disarm();
        if (!failed) {
            EXPECT_EQ(result, 0);
            break;
        }
        ++fired;
        // The stored number decides which outcome is expected; looking it up then shows whether
        // store and index agree.
        const std::string held = number_of(1);
        EXPECT_EQ(find(held.c_str()), 1) << "the point is not found under " << held << ", answer " << result;
        if (result == 0) {
            EXPECT_EQ(held, "G7");
            EXPECT_LE(find("F1"), 0);
        } else {
            EXPECT_LT(result, 0);
            EXPECT_EQ(held, "F1");
            EXPECT_LE(find("G7"), 0);
        }
        EXPECT_EQ(find("F2"), 2);
    }
    EXPECT_GT(fired, 0);
}

TEST_F(Fields, SecondaryPositionsAndHeights) {
    // Index -1 adds a secondary position and the answer is its number, here 1. A second one for
    // system 7 is refused with -13, whereas writing at index 1 replaces the entry, its system
    // changing from 7 to 8.
    EXPECT_EQ(PDB_PKO_WR(1, 1, -1, 7, 110.0, 210.0), 1);
    EXPECT_EQ(PDB_PKO_WR(1, 1, -1, 7, 110.0, 210.0), -13);
    EXPECT_EQ(PDB_PKO_WR(1, 1, 1, 8, 120.0, 220.0), 1);
    int16_t system = 0;
    double e = 0, n = 0, h = 0;
    EXPECT_EQ(PDB_PKO_RD(0, 1, 1, system, e, n), 1);
    EXPECT_EQ(system, 8);
    EXPECT_EQ(e, 120.0);
    // Looks up a position's number by its system: 8 gives secondary position 1, 0 gives the main
    // position 0, and 9, which the point does not have, gives -13.
    EXPECT_EQ(PDB_PKO_NR(3, 1, 0, 8), 1);
    EXPECT_EQ(PDB_PKO_NR(3, 1, 0, 0), 0);
    EXPECT_EQ(PDB_PKO_NR(3, 1, 0, 9), -13);
    EXPECT_EQ(PDB_PKO_WR(3, 1, 1, 8, 0.0, 0.0), 1);
    EXPECT_EQ(PDB_PKO_RD(0, 1, 1, system, e, n), -13);
    EXPECT_EQ(PDB_PKO_WR(1, 1, 0, 0, 12582800.5, 0.0), -16);

    // The main position moves in the coordinate index.
    EXPECT_EQ(PDB_PKO_WR(1, 1, 0, 0, 150.0, 250.0), 0);
    int32_t rec1 = 0, rec2 = 0;
    EXPECT_EQ(PKIDKO(0, 150.0, 250.0, 0.001, 0, rec1, rec2), 1);
    EXPECT_EQ(PKIDKO(0, 100.0, 200.0, 0.001, 0, rec1, rec2), 0);
    // Four writes have succeeded by now: the addition, the replacement, the deletion and the move
    // of the main position. The refusals with -13 and -16 do not count.
    EXPECT_EQ(PKTINF(3), 4);  // KOZ: every write

    // Heights: a protected height stays.
    PKS_SATZ r = stored(1);
    r.protection = 0x0020;
    restore(1, r);
    EXPECT_EQ(PDB_PHO_WR(3, 1, 0, 0, 0.0), -13);
    EXPECT_EQ(PDB_PHO_RD(0, 1, 0, system, h), 0);
    EXPECT_EQ(h, 5.0);
    // Bit 0x0020 does not stop a secondary height from being added.
    EXPECT_EQ(PDB_PHO_WR(1, 1, -1, 3, 7.5), 1);
    EXPECT_EQ(PDB_PHO_WR(1, 2, 0, 0, 10000.0), -16);
    EXPECT_EQ(PDB_PHO_WR(1, 2, 0, 0, 12.0), 0);
    EXPECT_EQ(PDB_PHO_NR(3, 2, 0, 0), 0);

    // Referenced points refuse modes 11 and 13.
    int16_t status = 0;
    // Gives point 2 a reference. Mode 1 may still move the point, and mode 2 is not a mode of this
    // function, so it answers -99.
    PKT_VZINC(2, 1, 1, status);
    EXPECT_EQ(PDB_PKO_WR(11, 2, 0, 0, 1.0, 1.0), -13);
    EXPECT_EQ(PDB_PKO_WR(1, 2, 0, 0, 1.0, 1.0), 0);
    EXPECT_EQ(PDB_PKO_WR(2, 2, 0, 0, 1.0, 1.0), -99);
}

// A point changed after its creation is marked (0x8000) by every single-field
// write, a first value too; the field's own bit only when it had a value.
TEST_F(Fields, EveryChangeMarksThePointChanged) {
    ASSERT_EQ(add("F3", 0, 0, 0, 0x0001), 3);  // number only
    ASSERT_EQ(stored(3).changed, 0);
    char remark[12];
    std::memcpy(remark, "Grenzstein  ", 12);
    // Lambdas without captures convert to plain function pointers, so the remark has to come in as
    // an argument.
    struct Case {
        const char* what;
        int32_t index;
        int16_t (*write)(int32_t index, char* remark);
        int16_t result;
        uint16_t changed;
    };
    // Rows for the same record build on each other: record 3 goes from 0x8000 to 0x8010, stays
    // there with its first remark, then reaches 0x8110. Reordering them changes the expected
    // values.
    const Case cases[] = {
        {"first main position", 3, [](int32_t i, char*) { return PDB_PKO_WR(1, i, 0, 0, 5.0, 6.0); }, 0, 0x8000},
        {"main position again", 3, [](int32_t i, char*) { return PDB_PKO_WR(1, i, 0, 0, 7.0, 6.0); }, 0, 0x8010},
        {"first main height", 2, [](int32_t i, char*) { return PDB_PHO_WR(1, i, 0, 0, 12.0); }, 0, 0x8000},
        {"main height again", 2, [](int32_t i, char*) { return PDB_PHO_WR(1, i, 0, 0, 13.0); }, 0, 0x8020},
        {"first remark", 3, [](int32_t i, char* r) { return PDB_PBEM(2, i, r, 12); }, 0, 0x8010},
        {"remark again", 3, [](int32_t i, char* r) { return PDB_PBEM(2, i, r, 12); }, 0, 0x8110},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.write(c.index, remark), c.result);
        EXPECT_EQ(static_cast<uint16_t>(stored(c.index).changed), c.changed);
    }
    // The older interface shows the mark as "point changed".
    int16_t attributes[14] = {};
    char number[16], text[12];
    double e = 0, n = 0, h = 0;
    // Starts at -1 so that a 0 afterwards must come from the call.
    int16_t status = -1;
    int32_t index = 3;
    PKTRDI(4, index, number, 16, e, n, h, attributes, text, 12, status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(attributes[2] & 0x4000, 0x4000);
}

// The second flag word gains the bit of every field written after the
// creation, through the single-field writes too, as read by PDB_PFLG.
TEST_F(Fields, SecondFlagWordGainsEveryFieldWrittenLater) {
    ASSERT_EQ(add("F3", 0, 0, 0, 0x0001), 3);  // number only
    char remark[12];
    std::memcpy(remark, "Grenzstein  ", 12);
    struct Case {
        const char* what;
        int16_t (*write)(char* remark);
        int16_t result;
        int16_t bit;
    };
    const Case cases[] = {
        {"main position", [](char*) { return PDB_PKO_WR(1, 3, 0, 0, 5.0, 6.0); }, 0, 0x0010},
        {"secondary position", [](char*) { return PDB_PKO_WR(1, 3, -1, 7, 5.5, 6.5); }, 1, 0x0800},
        {"main height", [](char*) { return PDB_PHO_WR(1, 3, 0, 0, 12.0); }, 0, 0x0020},
        {"secondary height", [](char*) { return PDB_PHO_WR(1, 3, -1, 8, 12.5); }, 1, 0x1000},
        {"remark", [](char* r) { return PDB_PBEM(2, 3, r, 12); }, 0, 0x0100},
    };
    // Starts with the number bit set at creation and grows through 0x0011, 0x0811, 0x0831 and
    // 0x1831 to 0x1931.
    int16_t expected = 0x0001;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(c.write(remark), c.result);
        expected = static_cast<int16_t>(expected | c.bit);
        int16_t word = 0;
        EXPECT_EQ(PDB_PFLG(1, 3, 2, word), 0);
        EXPECT_EQ(word, expected);
        EXPECT_EQ(stored(3).content, expected);
    }
    // A deletion takes the bit out again.
    EXPECT_EQ(PDB_PKO_WR(3, 3, 1, 7, 0.0, 0.0), 1);
    int16_t word = 0;
    EXPECT_EQ(PDB_PFLG(1, 3, 2, word), 0);
    // 0x1931 without 0x0800 leaves 0x1131.
    EXPECT_EQ(word, expected & ~0x0800);
}

TEST_F(Fields, FlagsRemarkCodeCounterAndStamps) {
    // F2 holds 0x0011, so of 0x0030 only 0x0010 remains; the height bit is dropped because the
    // point has no height.
    int16_t value = 0x0030;
    EXPECT_EQ(PDB_PFLG(4, 2, 1, value), 0);
    EXPECT_EQ(PDB_PFLG(1, 2, 1, value), 0);
    EXPECT_EQ(value, 0x0010);  // limited to the content flags
    EXPECT_EQ(PDB_PFLG(5, 2, 1, value), -99);

    char remark[12];
    EXPECT_EQ(PDB_PBEM(1, 1, remark, 12), -13);
    std::memcpy(remark, "Mauerecke   ", 12);
    EXPECT_EQ(PDB_PBEM(2, 1, remark, 12), 0);
    // Blanked first, so that the text compared below can only come from the read.
    std::memset(remark, ' ', 12);
    EXPECT_EQ(PDB_PBEM(1, 1, remark, 12), 0);
    EXPECT_EQ(std::string(remark, 12), "Mauerecke   ");
    std::memset(remark, ' ', 12);
    EXPECT_EQ(PDB_PBEM(2, 1, remark, 12), 0);  // a blank remark deletes
    EXPECT_EQ(stored(1).content & 0x0100, 0);
    EXPECT_EQ(PDB_PBEM(1, 1, remark, 12), -13);

    int16_t code = 44;
    EXPECT_EQ(PDB_PKOD(2, 1, 0, code), 0);
    code = 0;
    EXPECT_EQ(PDB_PKOD(1, 1, 0, code), 0);
    EXPECT_EQ(code, 44);
    EXPECT_EQ(PDB_PKOD(1, 1, 1, code), -99);

    int32_t counter = 123456;
    EXPECT_EQ(PDB_PAZ(2, 1, counter), 0);
    counter = 9;
    EXPECT_EQ(PDB_PAZ(1, 1, counter), 0);
    EXPECT_EQ(counter, 123456);

    int16_t time = 0x1234, date = 0x2345;
    char user[2] = {'X', 'Y'};
    EXPECT_EQ(PDB_PTDU(7, 1, time, date, user, 2), -15);
    EXPECT_EQ(PDB_PTDU(20, 1, time, date, user, 2), -19);
    // Mode 11 writes the creation stamp, which the stored record then shows.
    EXPECT_EQ(PDB_PTDU(11, 1, time, date, user, 2), 0);
    PKS_SATZ r = stored(1);
    EXPECT_EQ(std::string(r.create_user, 2), "XY");
    // The unary plus hands EXPECT_EQ a value instead of a reference to the record's member.
    EXPECT_EQ(+r.create_date, 0x2345);
    // Mode 2 reads another stamp, giving time 0 and user "--" here; mode 10 gives the creation
    // date.
    EXPECT_EQ(PDB_PTDU(2, 1, time, date, user, 2), 0);
    EXPECT_EQ(time, 0);
    EXPECT_EQ(std::string(user, 2), "--");
    EXPECT_EQ(PDB_PTDU(10, 1, time, date, user, 2), 0);
    EXPECT_EQ(date, 0x2345);

    const int16_t protected_too = 0x0100;
    ASSERT_EQ(PDB_PLOE(protected_too, 2), 0);
    // A deleted point answers -15, a closed database -17.
    EXPECT_EQ(PDB_PAZ(1, 2, counter), -15);
    close_db();
    EXPECT_EQ(PDB_PAZ(1, 1, counter), -17);
}

}  // namespace
