// The editor's exported routines with their k-th allocation refused, for
// every k a clean call makes: no exception leaves them, a routine that
// answers through a status says failure, and the store reads back as
// before or as after.
#include <cstring>
#include <functional>

#include "alloc_walk.h"
#include "fixture.h"
#include "recedit/editor.h"
#include "recedit/filecmds.h"

namespace alloc_walk_test {

using recedit_test::StoreTest;

const std::string kText = "eins alt\r\nzwei alt\r\ndrei\r\n";

struct Routine {
    const char* name;
    // Runs the routine on the loaded file; its status.
    std::function<int64_t(int16_t handle)> run;
    // The lines after a call that succeeded (none: not looked at).
    std::vector<std::string> after;
};

TEST_F(StoreTest, RefusedMemoryIsAFailureTheStoreSurvives) {
    const std::vector<std::string> before = {"eins alt", "zwei alt", "drei"};
    const Routine routines[] = {
        {"CEAKOP",
         [](int16_t h) {
             int16_t status = 99;
             CEAKOP(h, int32_t{1}, int32_t{2}, status);
             return int64_t{status};
         },
         before},
        {"CEADEL",
         [](int16_t h) {
             int16_t status = 99;
             int32_t lines = 0, bytes = 0;
             CEADEL(h, int32_t{1}, int32_t{1}, lines, bytes, status);
             return int64_t{status};
         },
         {}},  // the counts are the caller's to set
        {"CDEISPA",
         [](int16_t h) {
             int16_t status = 99;
             CDEISPA(int16_t{0}, h, "--", 2, int16_t{2}, int16_t{1}, int32_t{2}, int32_t{2}, status);
             return int64_t{status};
         },
         {"eins alt", "--zwei alt", "drei"}},
        {"CDESUCH",
         [](int16_t h) {
             int16_t status = 99, column = 0;
             int32_t line = 0;
             CDESUCH(int16_t{1}, h, "drei", 4, int16_t{4}, int32_t{1}, int16_t{1}, line, column, status);
             return int64_t{status};
         },
         before},
        {"replace_all",
         [](int16_t h) { return int64_t{recedit::replace_all(h, "alt", "neu", false, 1, 3, false)}; },
         {"eins neu", "zwei neu", "drei"}},
        {"CDDWRT",
         [](int16_t h) {
             char name[80];  // no memory of the test's own taken here
             std::memset(name, ' ', sizeof name);
             std::memcpy(name, "K.TXT", 5);
             int16_t status = 99;
             CDDWRT(int16_t{8}, h, name, 80, status);
             return int64_t{status};
         },
         before},
    };
    for (const Routine& r : routines) {
        SCOPED_TRACE(r.name);
        int16_t h = 0;
        const int64_t calls = plat_test::allocation_walk(
            [&] {
                recedit::reset();
                recedit::set_message_hook(recedit_test::record_message);
                recedit::set_new_name_hook(recedit_test::give_new_name);
                recedit::set_index_hook(recedit_test::record_index);
                std::filesystem::remove(path("K.TXT"));
                h = load_text(kText);
            },
            [&] { return r.run(h); },
            [&](const plat_test::AllocStep& step, int64_t status) {
                EXPECT_EQ(step.guarded, 0) << "the guard had to answer";
                const std::vector<std::string> now = lines(h);
                if (step.refused && status != 0) {
                    EXPECT_LT(status, 0);
                    EXPECT_EQ(now, before);
                } else {
                    EXPECT_GE(status, 0);
                    if (!r.after.empty()) {
                        EXPECT_EQ(now, r.after);
                    }
                }
                if (std::string(r.name) == "CDDWRT" && std::filesystem::exists(path("K.TXT"))) {
                    EXPECT_EQ(read_file(path("K.TXT")), kText);
                }
            });
        (void)calls;  // a search in short lines takes no memory at all
    }
}

// Loading a file: refused memory gives no handle and leaves no block set
// behind, or the whole file.
TEST_F(StoreTest, RefusedMemoryWhileLoadingGivesNoHalfFile) {
    write_file(path("L.TXT"), kText);
    int16_t used = 0;
    plat_test::allocation_walk(
        [&] {
            recedit::reset();
            used = BLKINFO(int16_t{2}, int16_t{0});
        },
        [] {
            char name[80];
            std::memset(name, ' ', sizeof name);
            std::memcpy(name, "L.TXT", 5);
            int16_t status = 99, h = 0;
            int32_t count = 0;
            CDDLES(int16_t{0}, h, name, 80, count, status);
            return h > 0 && status == 0 ? int64_t{h} : int64_t{status < 0 ? status : -1};
        },
        [&](const plat_test::AllocStep& step, int64_t result) {
            // The file layer's and block memory's own guards may answer
            // for them; the store takes their failure as such.
            if (step.guarded > 0) {
                EXPECT_STRNE(velk::guard_last_routine(), "CDDLES");
            }
            if (result > 0) {
                EXPECT_EQ(lines(static_cast<int16_t>(result)),
                          (std::vector<std::string>{"eins alt", "zwei alt", "drei"}));
            } else {
                EXPECT_TRUE(step.refused);
                EXPECT_EQ(BLKINFO(int16_t{2}, int16_t{0}), used) << "a block set left behind";
            }
        });
}

}  // namespace alloc_walk_test
