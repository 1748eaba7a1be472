// Shared by the surveying tests that keep data in record files: fresh heap,
// block memory and record files for each test, and the records of a file
// read back as they stand.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "block/blocks.h"
#include "block/heap.h"
#include "block/mdb.h"
#include "velk/abi.h"

namespace survey_test {

class StoreTest : public ::testing::Test {
  protected:
    void SetUp() override {
        block::heap_reset();
        ASSERT_EQ(_HEAP_INI(), 0);
        block::blocks_reset();
        block::mdb_reset();
        ASSERT_EQ(_BLKINI(int16_t{0}), 0);
    }
    void TearDown() override {
        block::mdb_reset();
        block::blocks_reset();
        block::heap_reset();
    }
};

// A 512-byte record of a record file and its flag word.
struct Record {
    uint8_t bytes[512];
    int16_t length, flags;
};

// Every record of the file in file order; none when it cannot be opened.
inline std::vector<Record> records_of(const std::string& name) {
    std::vector<Record> out;
    const int16_t h = MDB_AUF(int16_t{2}, name.data(), static_cast<int32_t>(name.size()));
    if (h <= 0) return out;
    MDB_MASK(int16_t{0}, int16_t{0});
    int16_t mode = 1;
    int32_t rec = 0;
    for (;;) {
        Record r{};
        if (MDB_LES(mode, h, rec, velk::to_addr(r.bytes), int16_t{512}, r.length, r.flags) < 0) break;
        out.push_back(r);
    }
    MDB_ZU(int16_t{0}, h);
    return out;
}

}  // namespace survey_test
