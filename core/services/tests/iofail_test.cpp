// Failure walks over the configuration record files: a record written in
// place and the compaction through a new file. Every I/O call is made to
// fail in turn; the failure must be reported and a reader must then find
// the old records or the new ones, never a damaged file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "iofail_walk.h"
#include "platform/files.h"
#include "platform/process.h"
#include "runtime/fmtio.h"
#include "test_dir.h"
#include "velk/cnf.h"
#include "velk/le.h"

namespace {

using plat::IoFault;
using plat_test::failure_walk;
using plat_test::Walk;

std::string slurp(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void spit(const std::string& p, const std::string& b) { std::ofstream(p, std::ios::binary | std::ios::trunc) << b; }

class CnfIoFail : public ::testing::Test {
  protected:
    void SetUp() override {
        plat::current_dir(old_cwd_);
        plat::set_current_dir(dir_.path());
        had_velk_ = plat::env_get("VELK", old_velk_);
        plat::env_set("VELK", dir_.path());
        CNF_RESET();
    }
    void TearDown() override {
        plat::io_fail_disarm();
        CNF_RESET();
        rt::close(rt::kProtocolUnit);
        plat::set_current_dir(old_cwd_);
        if (had_velk_)
            plat::env_set("VELK", old_velk_);
        else
            plat::env_unset("VELK");
    }
    static int16_t put(int16_t number, const std::string& data) {
        return CNFSHR(int16_t{2}, number, data.data(), static_cast<int16_t>(data.size()));
    }
    static std::string get(int16_t number) {
        std::string buf(200, '\0');
        const int16_t n = CNFLES(int16_t{2}, number, buf.data(), int16_t{200});
        return n > 0 ? buf.substr(0, static_cast<size_t>(n)) : "#" + std::to_string(n);
    }
    std::string prd() const { return dir_ / "VELK7.PRD"; }
    // The starting file: records 1..40, some rewritten longer so the file
    // has dead space for compaction.
    std::string make_file() {
        EXPECT_EQ(CNFNEU(2), 0);
        for (int16_t n = 1; n <= 40; ++n) EXPECT_EQ(put(n, "record " + std::to_string(n)), 0);
        for (int16_t n = 1; n <= 40; n += 4) EXPECT_EQ(put(n, "a longer record " + std::to_string(n)), 0);
        CNF_RESET();
        return slurp(prd());
    }
    // Every record as the file now has it, read by a fresh start.
    std::string records() {
        CNF_RESET();
        std::string all;
        for (int16_t n = 1; n <= 42; ++n) all += std::to_string(n) + "=" + get(n) + ";";
        CNF_RESET();
        return all;
    }

    plat_test::TempDir dir_;
    std::string old_cwd_, old_velk_;
    bool had_velk_ = false;
};

// Writing records: a new record (behind the data), a record that grows
// (moved), one of the same size and one that is deleted.
TEST_F(CnfIoFail, RecordWritesLeaveOldOrNewRecords) {
    const std::string before = make_file();
    const std::string old_records = records();
    struct Row {
        const char* what;
        int16_t number;
        std::string data;  // empty: delete
    };
    const Row rows[] = {
        {"new", 41, "a new record"},  {"moved", 7, std::string(150, 'm')},
        {"same size", 8, "record 9"}, {"same size, changed in front", 8, "RECORD 8"},  // half a write tears it
        {"deleted", 12, ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        spit(prd(), before);
        CNF_RESET();
        ASSERT_EQ(r.data.empty() ? CNFSHR(int16_t{2}, r.number, nullptr, int16_t{0}) : put(r.number, r.data), 0);
        const std::string new_records = records();
        ASSERT_NE(new_records, old_records);
        Walk w;
        w.setup = [&] {
            spit(prd(), before);
            CNF_RESET();
            EXPECT_EQ(get(1), "a longer record 1");  // the file is open before the switch is set
        };
        w.run = [&] {
            return r.data.empty() ? CNFSHR(int16_t{2}, r.number, nullptr, int16_t{0}) : put(r.number, r.data);
        };
        w.check = [&](bool failed, int64_t rc) {
            if (failed) {
                // Answered by what is on the disk: a failure leaves the old
                // records, success the new ones.
                EXPECT_LE(rc, 0);
                EXPECT_EQ(records(), rc == 0 ? new_records : old_records);
                // Usable afterwards: the write goes through on a second try.
                EXPECT_EQ(w.run(), 0);
            } else {
                EXPECT_EQ(rc, 0);
            }
            EXPECT_EQ(records(), new_records);
        };
        failure_walk(w);
        failure_walk(w, IoFault::kShortWrite);
    }
}

TEST_F(CnfIoFail, CompactionLeavesTheOldFileOrTheNew) {
    const std::string before = make_file();
    const std::string old_records = records();
    ASSERT_GT(CNF_OPTI(2), 0);
    CNF_RESET();
    const std::string after = slurp(prd());
    ASSERT_LT(after.size(), before.size());
    ASSERT_EQ(records(), old_records);
    for (const IoFault fault : {IoFault::kFail, IoFault::kShortWrite}) {
        Walk w;
        w.setup = [&] {
            spit(prd(), before);
            CNF_RESET();
        };
        w.run = [&] { return CNF_OPTI(2); };
        w.check = [&](bool failed, int64_t rc) {
            const std::string now = slurp(prd());
            if (failed && rc > 0) {
                // Closing the original, which was only read, may fail unnoticed.
                EXPECT_TRUE(now == after);
            } else if (failed) {
                EXPECT_TRUE(now == before);
                EXPECT_EQ(records(), old_records);
                EXPECT_GT(CNF_OPTI(2), 0);
            } else {
                EXPECT_GT(rc, 0);
            }
            CNF_RESET();
            EXPECT_TRUE(slurp(prd()) == after);
            EXPECT_EQ(records(), old_records);
            EXPECT_FALSE(std::filesystem::exists(dir_ / "VELK7.PR$"));
        };
        failure_walk(w, fault);
    }
}

// An old file: a 600 header, a narrow directory of `count` entries, the
// records behind it.
std::string old_file(uint16_t count, const std::vector<std::pair<uint16_t, std::string>>& records) {
    const uint32_t data = 16 + 8u * count;
    std::string b(data, '\0');
    auto* p = reinterpret_cast<uint8_t*>(b.data());
    velk::put_le16(p, 600);
    velk::put_le16(p + 2, count);
    uint32_t at = data;
    for (size_t i = 0; i < records.size(); ++i) {
        uint8_t* e = reinterpret_cast<uint8_t*>(b.data()) + 16 + 8 * i;
        velk::put_le16(e, records[i].first);
        velk::put_le16(e + 2, static_cast<uint16_t>(records[i].second.size()));
        velk::put_le32(e + 4, at);
        at += static_cast<uint32_t>(records[i].second.size());
    }
    for (const auto& r : records) b += r.second;
    velk::put_le32(reinterpret_cast<uint8_t*>(b.data()) + 4, at);
    return b;
}

// Widening an old directory moves the records in its way and writes the
// wide directory last: a reader finds every record at every step.
TEST_F(CnfIoFail, WideningKeepsEveryRecord) {
    std::vector<std::pair<uint16_t, std::string>> recs;
    for (uint16_t n = 1; n <= 30; ++n) recs.emplace_back(n, "record " + std::to_string(n));
    const std::string before = old_file(100, recs);
    spit(prd(), before);
    const std::string old_records = records();
    CNF_RESET();
    ASSERT_GT(CNF_EXPAND(2), 0);
    ASSERT_EQ(records(), old_records);
    Walk w;
    w.setup = [&] {
        spit(prd(), before);
        CNF_RESET();
    };
    w.run = [&] { return CNF_EXPAND(2); };
    w.check = [&](bool failed, int64_t rc) {
        if (failed) {
            EXPECT_LT(rc, 0);
        } else {
            EXPECT_GT(rc, 0);
        }
        EXPECT_EQ(records(), old_records);
        // Usable afterwards: widening again and writing a record.
        EXPECT_GT(CNF_EXPAND(2), 0);
        EXPECT_EQ(put(31, "one more"), 0);
        EXPECT_EQ(get(31), "one more");
        CNF_RESET();
    };
    failure_walk(w);
    failure_walk(w, IoFault::kShortWrite);
}

}  // namespace
