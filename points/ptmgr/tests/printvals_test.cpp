// Values of point prints: groups of 800 points, the cleared cells of a new
// group and the geographic values around the zone reduction.
#include <gtest/gtest.h>

#include <cmath>

#include "pointdb_fixture.h"
#include "ptmgr/korsys.h"
#include "ptmgr/printvals.h"
#include "survey/angles.h"
#include "survey/geodesy.h"
#include "velk/le.h"

namespace ptmgr_test {
namespace {

// Fills the print arrays of a PrintContext through the PVW_DRU calls and reads them back byte by
// byte. A test that needs the arrays calls PVW_DRU_INI first, then stores an entry with
// PVW_DRU_PKT or PVW_DRU_KSYS_INFO, and cell() and text() fetch it by array number and entry. The
// system lists are kept apart from the context, so they are started and ended by their own calls.
// The geographic test works on a context of its own and looks only at the record PVW_DRU_GEO
// returns.
class PointPrintValues : public PointDbTest {
  protected:
    // Runs after tests that never called PVW_DRU_INI too, so PVW_DRU_END also gets a context that
    // is still all zero.
    void TearDown() override {
        PVW_DRU_END(context_);
        PVW_DRU_KSYS_LISTE(int16_t{9}, int16_t{0}, 0);
        PointDbTest::TearDown();
    }
    // Entries count from 1 and lie sizeof(T) apart, so T must be the array's element type: entry 2
    // of an int32_t array starts at byte 4.
    template <typename T>
    T cell(int i, int16_t entry) const {
        T v{};
        const velk::addr32_t at = context_.cells[i];
        std::memcpy(&v, velk::from_addr<uint8_t>(at) + (entry - 1) * sizeof(T), sizeof v);
        return v;
    }
    // The texts have a fixed width and no terminator; the result keeps its padding blanks, so
    // compare it with a field() of the same width.
    std::string text(int i, int16_t entry, size_t width) const {
        const velk::addr32_t at = context_.cells[i];
        return std::string(velk::from_addr<char>(at) + (entry - 1) * width, width);
    }
    PrintContext context_{};
};

TEST_F(PointPrintValues, SecondGroupRunsOnAndANewGroupIsCleared) {
    ASSERT_EQ(PVW_DRU_INI(int16_t{2}, context_), 0);
    const int32_t geographic = context_.geographic;
    EXPECT_EQ(geographic, 0);
    ASSERT_EQ(PVW_DRU_KSYS_LISTE(int16_t{1}, int16_t{0}, 0), 0);
    const int32_t index = add("801", 1234.5, 678.25, 9.0);
    ptbase::PKT_SATZ p{};
    ASSERT_EQ(PDB_PLES(int16_t{0}, index, p), 0);
    // Entry 1 of group 2 gets running number (2 - 1) * 800 + 1 = 801. The point's name is also
    // 801, but it is read from another array, as text.
    ASSERT_EQ(PVW_DRU_PKT(index, p, int16_t{1}, int32_t{2}, context_), 0);
    EXPECT_EQ(cell<int32_t>(0, 1), 801);  // running number
    EXPECT_EQ(text(1, 1, 16), field("801", 16));
    EXPECT_EQ(cell<int32_t>(4, 1), index);
    EXPECT_DOUBLE_EQ(cell<double>(5, 1), 1234.5);
    EXPECT_EQ(cell<int16_t>(21, 1), 1);  // has a position
    // Without a secondary position its values and system are 0.
    EXPECT_DOUBLE_EQ(cell<double>(25, 1), 0.0);
    EXPECT_EQ(cell<int16_t>(28, 1), 0);
    EXPECT_EQ(PVW_DRU_KSYS_LISTE(int16_t{7}, int16_t{1}, 0), 0);

    // Plants a 7 in a geographic array, so that the clearing below would show if it reached that
    // far.
    const velk::addr32_t longitude_degrees = context_.cells[37];
    int16_t marker = 7;
    ASSERT_EQ(PVW_DRU_SETZ(&marker, longitude_degrees, int16_t{1}, int16_t{2}), 0);
    ASSERT_EQ(PVW_DRU_WERTE(int16_t{11}, int16_t{0}, p, 0.0, 0.0, 0.0, int16_t{0}, int16_t{0}, context_, 0, 0), 0);
    EXPECT_EQ(text(1, 1, 16), std::string(16, ' '));
    EXPECT_EQ(cell<int32_t>(0, 1), 0);
    EXPECT_DOUBLE_EQ(cell<double>(5, 1), 0.0);
    // The geographic arrays keep the values of the previous group.
    EXPECT_EQ(cell<int16_t>(37, 1), 7);
    // Entries of a group end at 800; 801 is refused instead of running on into the next group.
    EXPECT_EQ(PVW_DRU_PKT(index, p, int16_t{801}, int32_t{1}, context_), -1);
}

TEST_F(PointPrintValues, SystemListsHoldEachSystemOnceInOrder) {
    ASSERT_EQ(PVW_DRU_KSYS_LISTE(int16_t{1}, int16_t{0}, 0), 0);
    // The second 7 is dropped and the rest is sorted by value: 3, 5, 7. Entry 3 is therefore 7,
    // entry 4 gives -2, and list 2 stays empty.
    for (int32_t v : {7, 3, 7, 5}) PVW_DRU_KSYS_LISTE(int16_t{3}, int16_t{1}, v);
    EXPECT_EQ(PVW_DRU_KSYS_LISTE(int16_t{7}, int16_t{1}, 0), 3);
    EXPECT_EQ(PVW_DRU_KSYS_LISTE(int16_t{5}, int16_t{1}, 1), 3);
    EXPECT_EQ(PVW_DRU_KSYS_LISTE(int16_t{5}, int16_t{1}, 3), 7);
    EXPECT_EQ(PVW_DRU_KSYS_LISTE(int16_t{5}, int16_t{1}, 4), -2);
    EXPECT_EQ(PVW_DRU_KSYS_LISTE(int16_t{7}, int16_t{2}, 0), 0);
    EXPECT_EQ(PVW_DRU_KSYS_LISTE(int16_t{4}, int16_t{1}, 0), -1);
}

TEST_F(PointPrintValues, SystemSymbolsComeFromTheTable) {
    ASSERT_EQ(PVW_DRU_INI(int16_t{2}, context_), 0);
    PDB_KOSY_INI(int16_t{0});
    const std::string s = field("HOE", 8), l = field("Hoehen", 40);
    const int16_t system = KOSY_AUTO(int16_t{0}, int16_t{4}, s.data(), 8, l.data(), 40);
    ASSERT_GT(system, 0);
    ASSERT_EQ(PVW_DRU_KSYS_INFO(system, int16_t{-1}, int16_t{2}, int16_t{1}, context_), 0);
    EXPECT_EQ(cell<int16_t>(30, 1), 2);  // a height system
    EXPECT_EQ(cell<int16_t>(31, 1), 2);
    EXPECT_EQ(cell<int16_t>(33, 1), system);
    EXPECT_EQ(text(34, 1, 8), s);
    EXPECT_EQ(cell<int16_t>(36, 1), 4);
    // An unknown system fails with -1 and leaves entry 1 as the call before filled it.
    EXPECT_EQ(PVW_DRU_KSYS_INFO(int16_t{99}, int16_t{-1}, int16_t{2}, int16_t{1}, context_), -1);
    const int16_t kind = context_.chosen_kind;
    EXPECT_EQ(kind, 0);
    EXPECT_EQ(cell<int16_t>(33, 1), system);
}

TEST_F(PointPrintValues, OnlyEastingsBeyond250000AreReduced) {
    PrintContext c{};
    // Zone 3 fits the mapping: 3 times the zone width 0.0523598776 is the central meridian
    // 0.1570796327, up to rounding.
    c.geographic = 1;
    c.zone = 3;
    // False easting and northing, zone width, meridian offset, zone factor,
    // Bessel's polar radius and second eccentricity, scale, central meridian.
    const double mapping[9] = {500000.0,       0.0, 0.0523598776, 0.0, 1000000.0, 6398786.849,
                               0.006719218798, 1.0, 0.1570796327};
    std::memcpy(c.mapping, mapping, sizeof mapping);
    // Captures c by reference, so clearing c.geographic further down takes effect here. The
    // longitude is the double at byte 12 of the 40-byte record.
    const auto longitude = [&](double easting) {
        uint8_t g[40];
        EXPECT_EQ(PVW_DRU_GEO(int16_t{0}, c, easting, 5500000.0, g), 0);
        return velk::get_f64(g + 12);
    };
    // The expected value without reduction: the easting goes into the inverse projection just as
    // it is.
    const auto unreduced = [&](double easting) {
        double lambda = 0, phi = 0, gamma = 0, k = 0;
        V_KOR_GAUGEO(easting, 5500000.0, mapping[8], mapping[5], mapping[6], mapping[7], lambda, phi, gamma, k);
        return VBOGRAD(lambda);
    };
    // The limit itself still counts as unreduced; 250000.1 is the first value tried beyond it.
    EXPECT_DOUBLE_EQ(longitude(250000.0), unreduced(250000.0));
    EXPECT_TRUE(std::isfinite(longitude(250000.1)));
    EXPECT_NE(longitude(250000.1), unreduced(250000.1));
    // Without geographic output the record is 0.
    c.geographic = 0;
    EXPECT_DOUBLE_EQ(longitude(250000.1), 0.0);
}

}  // namespace
}  // namespace ptmgr_test
