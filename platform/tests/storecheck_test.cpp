// The store check: a write of a key whose read failed, and that was not read
// since, is a finding; a read that went through, another key or another
// store is not; a failed read of the whole file covers every key of it.
#include "platform/storecheck.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// Shared set-up for tests that feed reads and writes of keys to the store check and count its
// findings. A key is made of a store, a name and a number.
class StoreCheck : public ::testing::Test {
  protected:
    void SetUp() override {
        const char* t = std::getenv("VELK_TEST");
        // The skip in SetUp keeps the test body from running, but TearDown is still called.
        if (t == nullptr || *t == '\0') GTEST_SKIP() << "the store check runs in test mode only (VELK_TEST)";
        plat::store_check_reset();
        base_ = plat::store_findings();
    }
    void TearDown() override { plat::store_check_reset(); }
    // Counted from the value at set-up, so findings of earlier tests do not matter.
    int32_t found() const { return plat::store_findings() - base_; }
    int32_t base_ = 0;
};

TEST_F(StoreCheck, AWriteAfterAFailedReadIsAFinding) {
    struct Case {
        const char* what;
        // Plain function pointers are enough, since the lambdas capture nothing.
        void (*steps)();
        int32_t findings;
    };
    const Case cases[] = {
        {"read failed, same key written",
         [] {
             plat::store_read_failed("configuration", "project", 10605);
             plat::store_written("configuration", "project", 10605);
         },
         1},
        {"read failed, read again, written",
         [] {
             // The later read that succeeds cancels the failure, so the write counts nothing.
             plat::store_read_failed("configuration", "project", 10605);
             plat::store_read_ok("configuration", "project", 10605);
             plat::store_written("configuration", "project", 10605);
         },
         0},
        {"another key, file and store written",
         [] {
             // The writes differ from the failed read in one part each: the number, the name, then
             // the store. All three parts must match for a finding.
             plat::store_read_failed("configuration", "project", 10605);
             plat::store_written("configuration", "project", 10606);
             plat::store_written("configuration", "general", 10605);
             plat::store_written("record file", "project", 10605);
         },
         0},
        {"whole table failed, a row written",
         [] {
             plat::store_read_failed("status table", "C:\\P\\CODES.STB", plat::kStoreWhole);
             plat::store_written("status table", "C:\\P\\CODES.STB", plat::kStoreWhole);
         },
         1},
        {"one finding per failed read",
         [] {
             plat::store_read_failed("record file", "T.MD7", 3);
             // The first write uses up the failure, so the second adds nothing.
             plat::store_written("record file", "T.MD7", 3);
             plat::store_written("record file", "T.MD7", 3);
         },
         1},
        {"forgotten at reset",
         [] {
             plat::store_read_failed("record file", "T.MD7", 3);
             plat::store_check_reset();
             plat::store_written("record file", "T.MD7", 3);
         },
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A failure that no write has answered, as in the third case, would otherwise remain
        // pending into the next one.
        plat::store_check_reset();
        const int32_t before = found();
        c.steps();
        // The difference covers this case alone: one failed read followed by its write gives 1.
        EXPECT_EQ(found() - before, c.findings);
    }
    plat::store_read_failed("configuration", "project", 12111);
    plat::store_written("configuration", "project", 12111);
    // The text joins store, name and number with blanks, then adds the reason.
    EXPECT_EQ(std::string(plat::store_last_finding()), "configuration project 12111: written after its read failed");
}

}  // namespace
