/*
 * Drives the point store through its older call interface and checks the status codes, walks and
 * stored fields that come back. The fixture opens a store before each test, and its two helpers
 * turn plain arguments into the blank-padded fields and attribute array the calls take. The
 * current point of a walk is kept behind the interface, so the order of the reads matters. Results
 * are then compared with the store's own view through stored, find, PDB_PLES and PKFIND.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "pdb_fixture.h"
#include "ptbase/pdb.h"

using namespace ptbase;
using namespace ptbase_test;

namespace {

class Older : public PdbTest {
  protected:
    void SetUp() override {
        PdbTest::SetUp();
        ASSERT_EQ(open_db(), 0);
    }
    // Writes a point through the older interface; the status.
    static int16_t write(int16_t mode, const char* number, double e, double n, double h, int16_t code = 0,
                         const char* remark = "", int32_t* index_out = nullptr) {
        int32_t index = 0;
        std::string num = field16(number);
        std::string rem(remark);
        rem.resize(12, ' ');
        int16_t attributes[14] = {};
        attributes[4] = code;
        // Starts at a value no test expects, so a call that leaves the status alone cannot pass as
        // success.
        int16_t status = -1;
        PKTWRI(mode, index, num.data(), 16, e, n, h, attributes, rem.data(), 12, status);
        if (index_out != nullptr) *index_out = index;
        return status;
    }
    struct Read {
        int16_t status;
        int32_t index;
        std::string number;
    };
    static Read read(int16_t mode, const char* number = "", int32_t index = 0) {
        std::string num = field16(number);
        double e = 0, n = 0, h = 0;
        int16_t attributes[14] = {};
        char remark[12];
        int16_t status = -1;
        PKTRDI(mode, index, num.data(), 16, e, n, h, attributes, remark, 12, status);
        // On an all-blank number find_last_not_of gives npos, and npos + 1 wraps to 0, so the
        // result is an empty string.
        return {status, index, num.substr(0, num.find_last_not_of(' ') + 1)};
    }
};

TEST_F(Older, WalksInNumberAndRecordOrder) {
    for (const char* n : {"B", "C", "A"}) ASSERT_EQ(write(1, n, 1, 1, 1), 0);
    EXPECT_EQ(read(0, "A").index, 3);
    std::vector<std::string> order;
    // Mode 2 goes on from the point last read. The read of A above sets that start, so the walk
    // yields B and C but not A.
    for (Read r = read(2); r.status == 0; r = read(2)) order.push_back(r.number);
    EXPECT_EQ(order, (std::vector<std::string>{"B", "C"}));
    EXPECT_EQ(read(2).status, 1);

    std::vector<int32_t> records;
    // Mode 5 starts at the first record and mode 6 steps on, in order of insertion: B is 1, C is
    // 2, A is 3.
    for (Read r = read(5); r.status == 0; r = read(6)) records.push_back(r.index);
    EXPECT_EQ(records, (std::vector<int32_t>{1, 2, 3}));
    EXPECT_EQ(read(6).status, 2);
    EXPECT_EQ(read(0, "Z").status, 1);
    EXPECT_EQ(read(9).status, 8);

    // PKTEXI changes mode from 1 to 2 itself, so the same variable makes the second call continue
    // with B.
    int16_t mode = 1, status = -1;
    int32_t index = 0;
    std::string num = field16("");
    PKTEXI(mode, index, num.data(), 16, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(mode, 2);
    EXPECT_EQ(num, field16("A"));
    PKTEXI(mode, index, num.data(), 16, status);
    EXPECT_EQ(num, field16("B"));
    EXPECT_EQ(index, 1);
    // BB is not stored; mode 10 moves on to the next higher number, C.
    num = field16("BB");
    mode = 10;
    PKTEXI(mode, index, num.data(), 16, status);
    EXPECT_EQ(num, field16("C"));
    close_db();
    PKTEXI(mode, index, num.data(), 16, status);
    EXPECT_EQ(status, 3);
    EXPECT_EQ(read(0, "A").status, 11);
}

TEST_F(Older, WritesChangesAndDeletes) {
    int32_t index = 0;
    // Mode 3 inserts an absent number and changes an existing one, so the repeat below keeps
    // record 1.
    EXPECT_EQ(write(3, "W1", 10, 20, 3, 7, "", &index), 0);
    EXPECT_EQ(index, 1);
    // The same coordinates: only code, mark and layer (and a remark) are written.
    EXPECT_EQ(write(3, "W1", 10, 20, 3, 9, "neu", &index), 0);
    PKS_SATZ r = stored(1);
    EXPECT_EQ(+r.code, 9);
    EXPECT_EQ(r.changed & 0x0031, 0);
    EXPECT_EQ(std::string(r.remark, 3), "neu");
    EXPECT_EQ(write(2, "W1", 11, 20, 3), 0);
    EXPECT_EQ(stored(1).changed & 0x0010, 0x0010);

    // Refusals each have their own status: number already present, coordinate out of range, number
    // absent, unknown mode.
    EXPECT_EQ(write(1, "W1", 1, 1, 1), 1);
    EXPECT_EQ(write(1, "W2", 1, 12582800.5, 1), -305);
    EXPECT_EQ(write(2, "W9", 1, 1, 1), 5);
    EXPECT_EQ(write(5, "W1", 1, 1, 1), 8);

    int16_t status = -1;
    std::string num = field16("W1");
    // A number already in use is refused, even when record 1 itself holds it.
    PKTNRA(1, 1, num.data(), 16, status);
    EXPECT_EQ(status, 1);
    num = field16("W5");
    PKTNRA(1, 1, num.data(), 16, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(find("W5"), 1);

    double e = 0, n = 0;
    PKTKOA(0, 1, e, n, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(e, 11.0);
    // Only e is put out of range; n keeps the value just read.
    e = 13000000.0;
    PKTKOA(1, 1, e, n, status);
    EXPECT_EQ(status, -305);

    EXPECT_EQ(write(9, "W5", 0, 0, 0), 0);
    EXPECT_EQ(find("W5"), -9);
}

// The code change of the site plan reads a point and writes it back with
// another code: what the point lacks (a height, a position) it still lacks
// afterwards, and only points with a position stand in the coordinate index.
TEST_F(Older, CodeChangeKeepsWhatThePointLacks) {
    const struct {
        const char* number;
        int16_t mask;
    } cases[] = {{"L1", 0x0011}, {"L2", 0x0011}, {"H1", 0x0021}, {"F1", 0x0031}};
    std::vector<int32_t> indexes;
    for (const auto& c : cases) {
        // Each point gets its own e, from 10 to 13, so no two share a position.
        PKT_SATZ p = point(c.number, 10.0 + static_cast<double>(indexes.size()), 20.0, 5.0);
        indexes.push_back(PDB_PNEU(0, c.mask, p));
        ASSERT_GT(indexes.back(), 0);
    }
    for (size_t i = 0; i < indexes.size(); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.number);
        int32_t index = indexes[i];
        std::string num = field16("");
        double e = 0, n = 0, h = 0;
        int16_t attributes[14] = {};
        char remark[12];
        int16_t status = -1;
        PKTRDI(4, index, num.data(), 16, e, n, h, attributes, remark, 12, status);
        ASSERT_EQ(status, 0);
        attributes[4] = 42;
        PKTWRI(4, index, num.data(), 16, e, n, h, attributes, remark, 12, status);
        ASSERT_EQ(status, 0);
        PKT_SATZ p{};
        ASSERT_EQ(PDB_PLES(0, index, p), 0);
        EXPECT_EQ(p.code, 42);
        EXPECT_EQ(p.content & 0x0031, c.mask);
        // Bit 0x0010 marks a position: L1, L2 and F1 are found in the coordinate index, while H1
        // gives 9.
        EXPECT_EQ(PKFIND(index), (c.mask & 0x0010) != 0 ? 0 : 9);
    }
}

}  // namespace
