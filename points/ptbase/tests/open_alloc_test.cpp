// Opening the point store with the k-th allocation refused, for every k a
// clean opening makes, on the real screen: the caller is told, the store
// then opens whole, and neither the waiting box of a rebuild nor its
// progress window is left; the active window is the caller's.
#include <filesystem>
#include <fstream>
#include <string>

#include "alloc_walk.h"
#include "box_watch.h"
#include "pdb_fixture.h"
#include "ptbase/pdb.h"

using namespace ptbase_test;

namespace open_alloc_test {

class OpenAlloc : public PdbTest {
  protected:
    void SetUp() override {
        PdbTest::SetUp();
        screen_.start(dir_.string());
    }
    void TearDown() override {
        forget();
        screen_.stop();
        PdbTest::TearDown();
    }
    // Every box answered with Enter, as often as the walk's step may ask.
    void keys() {
        std::ofstream out(dir_ / "keys.txt");
        for (int i = 0; i < 20; ++i) out << "<Enter>\n";
        plat::keyscript_reset();
    }
    box_watch::Screen screen_;
};

TEST_F(OpenAlloc, ARefusedOpeningIsToldAndLeavesNoBoxBehind) {
    struct Case {
        const char* name;
        const char* removed;  // taken away after the store was made: rebuilt on opening ("" none)
    };
    // The number index missing: the store is rebuilt on opening, under its
    // waiting box; the steps before it are those of a plain opening.
    const Case cases[] = {{"number index missing", "velkx.pkn"}};
    // The store of two points, made once and laid anew for every step.
    const char* const files[] = {"velkx.pks", "velkx.pkf", "velkx.pkn", "KORSYS.STB"};
    ptbase::set_pdb_message_hook(capture_message);
    ASSERT_EQ(open_db(0), 0);
    ASSERT_EQ(add("P1", 100, 200), 1);
    ASSERT_EQ(add("P2", 300, 400), 2);
    ASSERT_EQ(close_db(), 0);
    std::filesystem::create_directory("made");
    for (const char* f : files)
        if (std::filesystem::exists(f)) std::filesystem::rename(f, std::filesystem::path("made") / f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int16_t depth = 0, active = 0;
        const int64_t calls = plat_test::allocation_walk(
            [&] {
                for (const char* f : files) {
                    std::filesystem::remove(f);
                    if (std::filesystem::exists(std::filesystem::path("made") / f) && c.removed != std::string(f))
                        std::filesystem::copy_file(std::filesystem::path("made") / f, f);
                }
                std::filesystem::remove("velkxtmp.pks");
                ptbase::set_pdb_message_hook(nullptr);  // the real boxes from here
                keys();
                depth = BF_INFO(int16_t{100});
                active = BF_INFO(int16_t{0});
            },
            [] {
                int16_t status = 99;
                PKTAUF(int16_t{0}, status);
                return int64_t{status};
            },
            [&](const plat_test::AllocStep& step, int64_t status) {
                EXPECT_STRNE(velk::guard_last_routine(), "PKTAUF");
                EXPECT_STRNE(velk::guard_last_routine(), "PDB_AUF");
                EXPECT_EQ(BF_INFO(int16_t{100}), depth) << "a window left behind";
                EXPECT_EQ(BF_INFO(int16_t{0}), active) << "another window active";
                if (!step.refused) {
                    EXPECT_EQ(status, 0);
                }
                if (status == 0) {
                    EXPECT_EQ(find("P1"), 1);
                    EXPECT_EQ(find("P2"), 2);
                } else {
                    EXPECT_NE(find("P1"), 1) << "told as not opened, but open";
                }
                PKTZU();
                // What the refusal left opens whole, in the same session.
                ptbase::set_pdb_message_hook(capture_message);
                ASSERT_EQ(open_db(0), 0);
                EXPECT_EQ(find("P1"), 1);
                EXPECT_EQ(find("P2"), 2);
                close_db();
            });
        EXPECT_GT(calls, 0);
    }
}

}  // namespace open_alloc_test
