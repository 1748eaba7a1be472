// Failure walks over the file routines that write: each file call made to
// fail in turn, then each write made short. The caller hears of it (a
// negative status, never success) and the file holds what it held or what
// was meant: a line appended whole or not at all, a copy or a move whole or
// the target as it was.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "filesys/fileio.h"
#include "filesys_fixture.h"
#include "iofail_walk.h"

namespace {

using fs_test::Name;
using fs_test::read_file;
using fs_test::write_file;

class FilesysIoFail : public fs_test::FolderTest {
  protected:
    void TearDown() override {
        plat::io_fail_disarm();
        FolderTest::TearDown();
    }
};

TEST_F(FilesysIoFail, WritesAtEveryFailingCall) {
    const std::string first = "first line\r\n", line = "a second line of text";
    const std::string source(3 * 4096 + 17, 's');
    int16_t h = 0;
    const auto close = [&] {
        if (h > 0) C_CLOSE(h);
        h = 0;
    };
    struct Row {
        const char* name;
        std::function<void()> setup;
        std::function<int64_t()> run;
        std::function<bool(int64_t)> ok;
        std::function<void(bool ok)> check;  // what the files hold
    };
    const Row rows[] = {
        {"C_LWRITE",
         [&] {
             close();
             write_file("L.TXT", first);
             Name n("L.TXT");
             h = C_OPEN(n.buf, sizeof n.buf, int16_t{2});
             ASSERT_GT(h, 0);
             ASSERT_EQ(C_LSEEK(h, int32_t{0}, int16_t{2}), static_cast<int32_t>(first.size()));
         },
         [&] { return int64_t{C_LWRITE(h, line.data(), static_cast<int16_t>(line.size()))}; },
         [](int64_t r) { return r == 0; },
         [&](bool ok) {
             close();
             EXPECT_EQ(read_file("L.TXT"), ok ? first + line + "\r\n" : first);
         }},
        {"C_COPY",
         [&] {
             close();
             write_file("S.DAT", source);
             write_file("T.DAT", "the target as it was");
         },
         [] {
             Name from("S.DAT"), to("T.DAT");
             return int64_t{C_COPY(from.buf, sizeof from.buf, to.buf, sizeof to.buf)};
         },
         [](int64_t r) { return r == 0; },
         [&](bool ok) {
             const std::string now = read_file("T.DAT");
             EXPECT_TRUE(now == source || (!ok && now == "the target as it was")) << now.size();
             EXPECT_EQ(read_file("S.DAT"), source);
         }},
    };
    for (const Row& row : rows) {
        for (const plat::IoFault fault : {plat::IoFault::kFail, plat::IoFault::kShortWrite}) {
            SCOPED_TRACE(std::string(row.name) + (fault == plat::IoFault::kFail ? ", failing" : ", short"));
            plat_test::Walk w;
            w.setup = row.setup;
            w.run = row.run;
            w.check = [&](bool failed, int64_t result) {
                const bool ok = row.ok(result);
                if (failed && !ok) {
                    EXPECT_LT(result, 0) << "a failure answered " << result;
                }
                if (!failed) {
                    EXPECT_TRUE(ok) << result;
                }
                row.check(ok);
            };
            EXPECT_GT(plat_test::failure_walk(w, fault), 0);
        }
    }
    close();
}

}  // namespace
