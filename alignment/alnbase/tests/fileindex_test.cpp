// The project file index finds this library's alignment lister by name:
// a regenerated index holds the alignments of the alignment file.
#include "aln_fixture.h"
#include "block/heap.h"
#include "dindex/dindex.h"
#include "runtime/fmtio.h"
#include "screen/registry.h"

using namespace aln_test;

namespace {

class IndexedAlignments : public AlnTest {
  protected:
    void SetUp() override {
        AlnTest::SetUp();
        block::heap_reset();
        _HEAP_INI();
        screen::registry_reset();
        dindex::reset();
    }
    void TearDown() override {
        dindex::reset();
        rt::reset_io();
        block::heap_reset();
        AlnTest::TearDown();
    }
};

TEST_F(IndexedAlignments, RegenerationListsTheAlignmentsOfTheFile) {
    ASSERT_EQ(AX_INI(int16_t{0}), 0);
    for (int16_t n : {12, 3}) {
        int16_t c = 0;
        const int16_t h = AX_NEU(int16_t{0}, n, c);
        ASSERT_GT(h, 0);
        std::array<uint8_t, 114> r{};
        ASSERT_EQ(AX_HPWR(int16_t{0}, h, r.data()), 0);
        ASSERT_EQ(AX_ZU(int16_t{0}, h), 0);
    }
    ASSERT_EQ(INFOAUF(int16_t{1}), 1);  // no database yet: made from the folder
    std::vector<uint8_t> rec(96);
    ASSERT_EQ(DIS_INFORD("+  12       ", 12, rec.data()), 0);
    EXPECT_EQ(velk::get_i16(&rec[12]), 4);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(&rec[76]), 18), "Achse             ");
    ASSERT_EQ(DIS_INFORD("+   3       ", 12, rec.data()), 0);
    EXPECT_NE(DIS_INFORD("+   4       ", 12, rec.data()), 0);
    INFOZU(int16_t{1});
    AX_END(int16_t{0});
}

}  // namespace
