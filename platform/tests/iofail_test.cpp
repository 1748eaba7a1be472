// The file layer's failure switch, and failure walks over its own
// crash-safe operations: copy, move across folders and replace.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "iofail_walk.h"
#include "platform/files.h"
#include "platform/memory.h"
#include "test_dir.h"

namespace {

using namespace plat;
using plat_test::TempDir;

void write_host(const std::string& path, const std::string& content) {
    std::ofstream(path, std::ios::binary) << content;
}

std::string read_host(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

int32_t create(const std::string& path) {
    OpenSpec s;
    s.access = Access::kReadWrite;
    s.disposition = Disposition::kCreateAlways;
    return file_open(path, s);
}

size_t entries(const TempDir& dir) {
    size_t n = 0;
    for (auto& e : std::filesystem::directory_iterator(dir.path())) n += e.is_regular_file() ? 1 : 0;
    return n;
}

class PlatIoFail : public ::testing::Test {
  protected:
    void TearDown() override {
        io_fail_disarm();
        files_reset();
    }
    TempDir dir;
};

// Each kind of call fails when it is the nth counted one, and only then.
TEST_F(PlatIoFail, TheNthCallFailsAndEverythingAfterRunsOn) {
    const int32_t h = create(dir / "F");
    ASSERT_GT(h, 0);
    io_fail_arm(3);
    EXPECT_EQ(file_write(h, "abcd", 4), 4);  // 1
    EXPECT_EQ(file_flush(h), 0);             // 2
    EXPECT_FALSE(io_fail_fired());
    EXPECT_EQ(file_write(h, "efgh", 4), -kErrDiskFull);  // 3
    EXPECT_TRUE(io_fail_fired());
    EXPECT_EQ(file_write(h, "ijkl", 4), 4);
    EXPECT_EQ(read_host(dir / "F"), "abcdijkl");

    struct Row {
        const char* what;
        int32_t expected;
        std::function<int64_t()> call;
    };
    const Row rows[] = {
        {"flush", -kErrIoDevice, [&] { return file_flush(h); }},
        {"truncate", -kErrIoDevice, [&] { return file_truncate(h); }},
        {"rename", -kErrIoDevice, [&] { return file_rename(dir / "G", dir / "H", false); }},
    };
    write_host(dir / "G", "g");
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        io_fail_arm(1);
        EXPECT_EQ(r.call(), r.expected);
        EXPECT_TRUE(io_fail_fired());
    }
    EXPECT_TRUE(std::filesystem::exists(dir / "G"));
    EXPECT_EQ(file_size(h), 8);  // the truncate did nothing

    // A failing close still closes.
    io_fail_arm(1);
    EXPECT_EQ(file_close(h), -kErrIoDevice);
    EXPECT_EQ(file_close(h), -kErrInvalidHandle);
}

TEST_F(PlatIoFail, ShortWritesAndOneFileOnly) {
    const int32_t a = create(dir / "A.DAT");
    const int32_t b = create(dir / "B.$ST");
    ASSERT_GT(a, 0);
    ASSERT_GT(b, 0);
    // Only writes count for short writes, and only to files of the pattern.
    io_fail_arm(2, IoFault::kShortWrite, "*.$st");
    EXPECT_EQ(file_write(a, "1234", 4), 4);
    EXPECT_EQ(file_flush(b), 0);
    EXPECT_EQ(file_write(b, "1234", 4), 4);  // 1
    EXPECT_EQ(file_write(a, "1234", 4), 4);
    EXPECT_EQ(file_write(b, "5678", 4), 2);  // 2: short
    EXPECT_TRUE(io_fail_fired());
    EXPECT_EQ(file_close(a), 0);
    EXPECT_EQ(file_close(b), 0);
    EXPECT_EQ(read_host(dir / "B.$ST"), "123456");
    // Positioned writes count as writes and fail the same ways.
    const int32_t c = create(dir / "C.DAT");
    io_fail_arm(1, IoFault::kShortWrite);
    EXPECT_EQ(file_write_at(c, 2, "abcd", 4), 2);
    io_fail_arm(1);
    EXPECT_EQ(file_write_at(c, 0, "wxyz", 4), -kErrDiskFull);
    io_fail_disarm();
    EXPECT_EQ(file_close(c), 0);
    EXPECT_EQ(read_host(dir / "C.DAT"), std::string("\0\0ab", 4));
    std::filesystem::remove(dir / "C.DAT");
    // Disarmed, nothing fails.
    io_fail_arm(1);
    io_fail_disarm();
    write_host(dir / "C", "c");
    EXPECT_EQ(file_rename(dir / "C", dir / "D", false), 0);
    EXPECT_FALSE(io_fail_fired());
}

// Read failures count only reads, of the files of the pattern; without
// them reads are never counted.
TEST_F(PlatIoFail, ReadFailures) {
    write_host(dir / "A.DAT", "abcdef");
    write_host(dir / "B.EY", "ghijkl");
    OpenSpec s;
    s.access = Access::kRead;
    const int32_t a = file_open(dir / "A.DAT", s);
    const int32_t b = file_open(dir / "B.EY", s);
    ASSERT_GT(a, 0);
    ASSERT_GT(b, 0);
    char buf[4];
    io_fail_arm(2, IoFault::kRead, "*.ey");
    EXPECT_EQ(file_read(a, buf, 2), 2);
    EXPECT_EQ(file_read(b, buf, 2), 2);  // 1
    EXPECT_EQ(file_flush(b), 0);
    EXPECT_EQ(file_read(b, buf, 2), -kErrIoDevice);  // 2
    EXPECT_TRUE(io_fail_fired());
    EXPECT_EQ(file_read(b, buf, 2), 2);
    io_fail_arm(1, IoFault::kRead);
    EXPECT_EQ(file_read_at(a, 0, buf, 2), -kErrIoDevice);
    io_fail_arm(1);
    EXPECT_EQ(file_read(a, buf, 2), 2);
    EXPECT_FALSE(io_fail_fired());
    io_fail_disarm();
    EXPECT_EQ(file_close(a), 0);
    EXPECT_EQ(file_close(b), 0);
}

// The switch matches names with memory of its own: an allocation walk of
// the test's own neither meets it nor sees it refused, and a close armed
// so still closes.
TEST_F(PlatIoFail, TheSwitchsOwnMemoryIsNotTheCallers) {
    write_host(dir / "A.DAT", "abcdef");
    OpenSpec s;
    s.access = Access::kRead;
    const int32_t a = file_open(dir / "A.DAT", s);
    ASSERT_GT(a, 0);
    const int32_t open_before = open_file_count();
    char buf[4];
    io_fail_arm(5, IoFault::kRead, "*.ey");
    int32_t got = 0, closed = -1;
    bool threw = false;
    alloc_fail_arm(1);
    try {
        got = file_read(a, buf, 2);
        closed = file_close(a);
    } catch (...) {
        threw = true;
    }
    const bool refused = alloc_fail_fired();
    alloc_fail_disarm();
    io_fail_disarm();
    EXPECT_FALSE(threw);
    EXPECT_FALSE(refused);
    EXPECT_EQ(got, 2);
    EXPECT_EQ(closed, 0);
    EXPECT_EQ(open_file_count(), open_before - 1);
}

// Copy, move to another name and replace: at every failing step the target
// is old or new and no stray file is left.
TEST_F(PlatIoFail, CopyMoveAndReplaceWalks) {
    const std::string old_content(70000, 'o'), new_content(150000, 'n');  // several copy chunks
    struct Row {
        const char* what;
        std::function<int32_t(const std::string& src, const std::string& dst)> op;
    };
    const Row rows[] = {
        {"copy", [](const std::string& s, const std::string& d) { return file_copy(s, d, true); }},
        {"move", [](const std::string& s, const std::string& d) { return file_rename(s, d, true); }},
        {"replace", [](const std::string& s, const std::string& d) { return file_replace(s, d); }},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        const std::string src = dir / "SRC", dst = dir / "DST";
        plat_test::Walk w;
        w.setup = [&] {
            std::filesystem::remove(src);
            write_host(src, new_content);
            write_host(dst, old_content);
        };
        w.run = [&] { return r.op(src, dst); };
        w.check = [&](bool failed, int64_t result) {
            const std::string now = read_host(dst);
            EXPECT_TRUE(now == old_content || now == new_content) << now.size();
            if (failed) {
                EXPECT_NE(result, 0);
                EXPECT_EQ(now, old_content);
            } else {
                EXPECT_EQ(result, 0);
                EXPECT_EQ(now, new_content);
            }
            // Source and target, nothing else.
            const bool src_left = std::filesystem::exists(src);
            EXPECT_EQ(entries(dir), src_left ? 2u : 1u);
        };
        EXPECT_GE(plat_test::failure_walk(w), 1);
        plat_test::failure_walk(w, IoFault::kShortWrite);
    }
}

}  // namespace
