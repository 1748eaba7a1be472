// Damaged turnout files: opening, walking, listing and closing never crash,
// give the documented statuses, and a file that cannot be opened stays as
// it was.
#include <random>

#include "file_damage.h"
#include "rounds.h"
#include "weiche/list.h"
#include "weiche_fixture.h"

using namespace weiche_test;

// Each round damages a fresh copy of the same sound file, so damage does not add up, and the fixed
// seed repeats the same sequence on every run.
TEST_F(WeicheTest, DamagedProjectFiles) {
    int16_t st = 0;
    EWAUF(int16_t{1}, st);
    ASSERT_EQ(st, 0);
    // Even steps get the numbers 1, 3 and 5, odd ones an empty number, so the file holds both
    // sorts.
    for (int i = 0; i < 5; ++i) {
        int32_t n = 0;
        Record r = simple_turnout(i % 2 ? "" : std::to_string(i + 1), 1, 2, 100.0 * i, 50.0 * i, 0.1 * i);
        ASSERT_EQ(EW_SHRP(n, r.data()), 0);
    }
    EWZU(int16_t{1}, int16_t{0}, st);
    ASSERT_EQ(st, 0);
    // Read only after closing, so that the bytes are those of a finished file.
    const std::string sound = file_damage::read_file("PWEICHEN.MD7");
    std::mt19937 rng(7100);
    for (int round = 0, rounds = velk_test::rounds(150, 400); round < rounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const std::string damaged = file_damage::damage(sound, rng);
        {
            std::ofstream out(proj() / "PWEICHEN.MD7", std::ios::binary | std::ios::trunc);
            out.write(damaged.data(), static_cast<std::streamsize>(damaged.size()));
        }
        stdfs::remove(proj() / "PWEICHEN.STB");
        // Nothing of the last round stays open.
        weiche::reset();
        block::mdb_reset();
        block::blocks_reset();
        plat::files_reset();
        ASSERT_EQ(_BLKINI(int16_t{0}), 0);
        EWAUF(int16_t{1}, st);
        ASSERT_TRUE(st == 0 || st == -1) << st;
        if (st != 0) {
            // A refused open must leave the damaged bytes exactly as written.
            EXPECT_EQ(file_damage::read_file("PWEICHEN.MD7"), damaged);
            continue;
        }
        Record r(168);
        int16_t mode = 1;
        int32_t n = 0;
        int walked = 0;
        // Status -1 ends the walk and -3 is tolerated for a damaged record; the limit of 1000
        // turns an endless walk into a failed check instead of a hang.
        for (int16_t s = 0; walked < 1000; ++walked) {
            s = EW_LESP(int16_t{0}, mode, n, r.data());
            if (s == -1) break;
            ASSERT_TRUE(s == 0 || s == -3) << s;
        }
        EXPECT_LT(walked, 1000);
        const int16_t list = WESORT_AUF(int16_t{1});
        // Only a positive handle means a list is open and has to be closed.
        if (list > 0) WESORT_ZU();
        EWZU(int16_t{1}, int16_t{1}, st);
        EXPECT_TRUE(st == 0 || st == -2 || st == -3) << st;
    }
}
