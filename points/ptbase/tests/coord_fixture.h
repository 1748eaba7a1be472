// Fixture of the coordinate index tests: the heap and the object registry
// started, a point store open whose point count the test sets, and helpers
// to open the index and read its file.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "block/heap.h"
#include "ptbase/coordindex.h"
#include "ptbase/store.h"
#include "ptbase_fixture.h"
#include "screen/registry.h"
#include "velk/le.h"

namespace ptbase_test {

class CoordTest : public PtbaseTest {
  protected:
    void SetUp() override {
        PtbaseTest::SetUp();
        block::heap_reset();
        ASSERT_EQ(_HEAP_INI(), 0);
        screen::registry_reset();
        ptbase::coordindex_reset();
        int16_t state = 0;
        const std::string name = field16("velkx.pks");
        ASSERT_EQ(PKS_AUFI(0, name.data(), 14, state), 0);
        set_points(1000);
    }
    void TearDown() override {
        const int16_t zero = 0;
        PKF_ZU_W(zero, nullptr, 0);
        ptbase::coordindex_reset();
        screen::registry_reset();
        block::heap_reset();
        PtbaseTest::TearDown();
    }

    // The point count of the store, which the searches consult.
    static void set_points(int32_t n) {
        ptbase::HD hd{};
        ASSERT_EQ(PKS_HD_LES(2, hd), 1);
        hd.npkt4 = n;
        ASSERT_EQ(PKS_HD_SHR(2, hd), 1);
    }
    static int16_t sflg() {
        ptbase::HD hd{};
        PKS_HD_LES(2, hd);
        return hd.sflg;
    }

    // Opens (mode 1: creates) velkx.pkf as the database's index.
    static int16_t open_index(int16_t mode = 1) {
        const std::string name = field16("velkx.pkf");
        return PKF_AUF_W(mode, name.data(), 14);
    }
    static int16_t close_index() {
        const int16_t zero = 0;
        return PKF_ZU_W(zero, nullptr, 0);
    }
    static int16_t add(double x, double y, int32_t record, int16_t code = 0, int16_t flags = 0) {
        const int16_t key = 0;
        return PKFNEU(key, x, y, flags, code, record);
    }
};

inline int32_t le32_at(const std::string& bytes, size_t off) {
    return velk::get_i32(reinterpret_cast<const uint8_t*>(bytes.data()) + off);
}
inline int16_t le16_at(const std::string& bytes, size_t off) {
    return velk::get_i16(reinterpret_cast<const uint8_t*>(bytes.data()) + off);
}

}  // namespace ptbase_test
