// Line geometry tests: a project folder with its point database open, and a
// builder for line definitions that writes element lists word by word as
// the element encoding lays them out.
#pragma once

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "block/heap.h"
#include "ptbase/coordindex.h"
#include "ptbase/numindex.h"
#include "ptbase/pdb.h"
#include "ptbase/store.h"
#include "sitelib/lines.h"
#include "store_fixture.h"

namespace lines_test {

// Element types.
enum : int16_t {
    kStraight = 1,
    kLeftSmall = 2,
    kLeftLarge = 3,
    kSplineTangent = 6,
    kSplineEnd7 = 7,
    kSpline = 8,
    kSplineLast = 9
};

inline int16_t code_word(int16_t type, int16_t kind = 1, int16_t own = 0, int16_t extra = 0, int16_t attribute = 0) {
    int16_t code = 0;
    KPOLYE(code, type, kind, own, extra, attribute);
    return code;
}

// A line definition in a work area of its own: the short header (first
// element at word 6, line code 7), then the elements.
class Line {
  public:
    Line() : w_(std::make_unique<sitelib::LineWork>()) {
        std::memset(w_.get(), 0, sizeof(sitelib::LineWork));
        set(2, 6);
        set(3, 7);
        at_ = 6;
    }
    Line& add(int16_t type, int32_t reference, float radius = 0, int16_t kind = 1) {
        start_.push_back(at_);
        set(at_++, code_word(type, kind));
        if (kind == 1) {
            set(at_++, static_cast<int16_t>(reference & 0xFFFF));
            set(at_++, static_cast<int16_t>(static_cast<uint32_t>(reference) >> 16));
        }
        if (type >= 2 && type <= 5) {
            uint16_t halves[2];
            std::memcpy(halves, &radius, sizeof radius);
            set(at_++, static_cast<int16_t>(halves[0]));
            set(at_++, static_cast<int16_t>(halves[1]));
        }
        return *this;
    }
    // The terminator and the word count.
    Line& end() {
        set(at_, 0);
        w_->word_count = static_cast<int16_t>(at_);
        return *this;
    }
    void set(int32_t k, int16_t value) { w_->words[k - 1] = value; }
    int16_t word(int32_t k) const { return w_->words[k - 1]; }
    int32_t next_word() const { return at_; }
    int32_t start(size_t element) const { return start_.at(element); }
    sitelib::LineWork& work() { return *w_; }

  private:
    std::unique_ptr<sitelib::LineWork> w_;
    int32_t at_;
    std::vector<int32_t> start_;
};

// Only the private heap; a test may take it away to see allocations fail.
class HeapTest : public ::testing::Test {
  protected:
    void SetUp() override {
        block::heap_reset();
        ASSERT_EQ(_HEAP_INI(), 0);
    }
    void TearDown() override { block::heap_reset(); }
};

struct Generated {
    int16_t status = -99;
    sitelib::PolygonHeader header{};
    std::vector<double> polygon = std::vector<double>(2 * sitelib::kPolygonBufferPoints, NAN);
    int16_t count() const { return header.point_count; }
    double e(int32_t i) const { return polygon.at(static_cast<size_t>(2 * (i - 1))); }
    double n(int32_t i) const { return polygon.at(static_cast<size_t>(2 * (i - 1) + 1)); }
};

// Compute only (polygon record -1), as the area library asks.
inline Generated generate(int16_t mode, Line& line, int16_t record = -1, int16_t file = 0) {
    Generated g;
    g.header.record = record;
    g.header.file = file;
    POLXYG_WC(mode, g.status, line.work(), g.header, g.polygon.data());
    return g;
}

class LineTest : public store_test::StoreTest {
  protected:
    void SetUp() override {
        StoreTest::SetUp();
        forget();
        ASSERT_EQ(PDB_AUF(int16_t{0}), 0);
    }
    void TearDown() override {
        forget();
        StoreTest::TearDown();
    }
    static void forget() {
        ptbase::pdb_reset();
        ptbase::coordindex_reset();
        ptbase::numindex_reset();
        ptbase::store_reset();
    }
    // A new point; its reference. Without a height it reads as height 0.
    int32_t point(double e, double n, double height = NAN) {
        ptbase::PKT_SATZ p{};
        const int16_t db = 0;
        PDB_PINI(db, p);
        std::string number = "L" + std::to_string(++points_);
        number.resize(16, ' ');
        std::memcpy(p.number, number.data(), 16);
        p.easting = e;
        p.northing = n;
        int16_t mask = 0x0011;
        if (!std::isnan(height)) {
            p.height = height;
            mask = 0x0031;
        }
        return PDB_PNEU(db, mask, p);
    }
    static float current_tolerance() {
        float t = 0;
        LAG_TOL(int16_t{1}, t);
        return t;
    }

    int points_ = 0;
};

}  // namespace lines_test
