// Completion of imported networks: end manholes, branching manholes, sewer
// numbers, profile names and the manhole points.
#include "kanal/completion.h"

#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "alloc_walk.h"
#include "block/blocks.h"
#include "kanal/geometry.h"
#include "kanal/reader.h"
#include "kanal/scinfo.h"
#include "kanal_fixture.h"
#include "screen/registry.h"
#include "screen/textwin.h"
#include "screen/window.h"

namespace {

using kanal_test::KanalScreen;

// Puts a test into dir_ with a freshly initialised block store and undoes both afterwards. store()
// builds a header and its record set from texts such as "A-B"; a completion routine then works on
// the set through that header, and at() and name() read the records back for comparison. Record
// numbers start at 1 and NSATZ in the header counts them, so a test finds appended records right
// behind its own pipes.
class KanalCompletion : public KanalScreen {
  protected:
    void SetUp() override {
        KanalScreen::SetUp();
        block::blocks_reset();
        ASSERT_EQ(_BLKINI(int16_t{0}), 0);
        old_cwd_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_);
    }
    void TearDown() override {
        // Leaves dir_ before the base class tears down, and gives the next test the directory this
        // one started from.
        std::filesystem::current_path(old_cwd_);
        block::blocks_reset();
        KanalScreen::TearDown();
    }
    // A working store of pipes "A-B" as the imports collect them.
    static VS store(const std::vector<std::string>& pipes) {
        VS h;
        std::memset(h.NTEXT, ' ', sizeof h.NTEXT);
        VS_INI(0, h);
        h.FLAG = kanal::kFromFile | 32;
        h.LUN = BLKDAUF(int16_t{0}, "", 0);
        EXPECT_GT(+h.LUN, 0);
        for (size_t i = 0; i < pipes.size(); ++i) {
            IS r;
            IS_INI(0, r);
            // Splits at the first hyphen: "A-B" gives start A and end B. Both names must fit the
            // 18-byte fields, because the copies below take their length from the text.
            const std::string a = pipes[i].substr(0, pipes[i].find('-')), b = pipes[i].substr(pipes[i].find('-') + 1);
            std::memset(r.AKNOT, ' ', 18);
            std::memset(r.EKNOT, ' ', 18);
            std::memcpy(r.AKNOT, a.data(), a.size());
            std::memcpy(r.EKNOT, b.data(), b.size());
            std::memcpy(r.SKNOT, r.AKNOT, 18);
            r.R2 = 10.0 * static_cast<double>(i + 1);
            // Comes back as OKD of an end record, which is how the end manhole test knows that
            // SC_ENDS carried a value over from the arriving pipe.
            r.reserved1 = 99.5f;
            r.HWD = static_cast<int16_t>(i + 1);  // tells the records apart
            EXPECT_TRUE(kanal::write_record(h.LUN, static_cast<int32_t>(i + 1), r));
        }
        h.NSATZ = static_cast<int32_t>(pipes.size());
        return h;
    }
    static std::string name(const char (&f)[18]) {
        std::string s(f, 18);
        // Cuts at the first NUL, if there is one. Without it find() gives npos, and erase(npos)
        // would throw; the min turns that into erase(size), which removes nothing.
        s.erase(std::min(s.find('\0'), s.size()));
        while (!s.empty() && s.back() == ' ') s.pop_back();
        return s;
    }
    static IS at(const VS& h, int32_t n) {
        IS r;
        // EXPECT, because ASSERT returns without a value and does not compile in a function that
        // returns a record.
        EXPECT_TRUE(kanal::read_record(h.LUN, n, r));
        return r;
    }
    std::filesystem::path old_cwd_;
};

TEST_F(KanalCompletion, EndManholesOncePerArrivingPipe) {
    struct Case {
        std::vector<std::string> pipes;
        std::vector<std::string> ends;
    };
    // In the first case B starts the second pipe, so only C is an end. In the second, both pipes
    // arrive at C and it is appended twice.
    const Case cases[] = {
        {{"A-B", "B-C"}, {"C"}},
        {{"A-C", "B-C"}, {"C", "C"}},
        {{"A-A"}, {"A"}},  // a pipe back to its own start is no successor of itself
    };
    for (const Case& c : cases) {
        VS h = store(c.pipes);
        EXPECT_EQ(SC_ENDS(0, h), 0);
        ASSERT_EQ(static_cast<size_t>(h.NSATZ), c.pipes.size() + c.ends.size());
        for (size_t k = 0; k < c.ends.size(); ++k) {
            // End records follow the pipes: with two pipes and k = 0 this reads record 3.
            const IS e = at(h, static_cast<int32_t>(c.pipes.size() + k + 1));
            EXPECT_EQ(name(e.AKNOT), c.ends[k]);
            EXPECT_EQ(name(e.SKNOT), c.ends[k]);
            EXPECT_EQ(name(e.EKNOT), "$$END");
            EXPECT_EQ(+e.OKD, 99.5f);
        }
        BLKDZU(int16_t{2}, int16_t{h.LUN});
    }
}

TEST_F(KanalCompletion, ProgressShowsInTheInformationWindow) {
    VS h = store({"A-B", "B-C", "A-D"});
    // Without an information window nothing is written anywhere.
    const int16_t plain = SWIND(int16_t{2}, int16_t{2}, int16_t{1}, int16_t{40}, int16_t{1}, int16_t{1});
    ASSERT_GT(plain, 0);
    EXPECT_EQ(SC_ENDS(0, h), 0);
    EXPECT_EQ(screen::window_row(plain, 0).find_first_not_of(' '), std::string::npos);
    RWIND();

    const PozHandler handler = SC_INFO;
    const int16_t object = POZ_NEU(int16_t{0}, handler, int16_t{screen::kPozNamed}, int16_t{0}, int16_t{0});
    ASSERT_GT(object, 0);
    POZ_NCALL(int16_t{2001}, "SC_INFO", 7, nullptr, nullptr);
    // Taken by position from the window list, since the call that opens the information window
    // does not hand back its number here.
    const int16_t window = screen::window_at(screen::window_count())->number;
    // Trims the padding. On a blank row find_last_not_of gives npos, npos + 1 wraps to 0, and the
    // whole text is erased.
    const auto row = [window] {
        std::string s = screen::window_row(window, 0);
        return s.erase(s.find_last_not_of(' ') + 1);
    };
    // Five records already, the end records of C and D among them: the
    // count runs over all five and adds none.
    EXPECT_EQ(SC_ENDS(0, h), 0);
    EXPECT_EQ(+h.NSATZ, 5);
    // The literal is split because c is a hex digit: written in one piece, the escape would run on
    // into "chte".
    EXPECT_EQ(row(),
              " Endsch\x84"
              "chte suchen 5");
    ASSERT_EQ(SC_VERZW(0, h), 0);
    // Record 3 is marked as an outlet of record 1 and skipped; 5 is the last.
    EXPECT_EQ(row(), " Verzweigungen suchen 4");
    POZ_NCALL(int16_t{1010}, "SC_INFO", 7, nullptr, nullptr);
    POZ_LOE(object);
    BLKDZU(int16_t{2}, int16_t{h.LUN});
}

// Memory refused while end manholes are appended: the run answers 1 (never
// 0 with end manholes missing), no exception reaches the guard, and the
// header counts exactly the records in the set.
TEST_F(KanalCompletion, RefusedMemoryIsAFailedCompletion) {
    const PozHandler handler = SC_INFO;
    const int16_t object = POZ_NEU(int16_t{0}, handler, int16_t{screen::kPozNamed}, int16_t{0}, int16_t{0});
    ASSERT_GT(object, 0);
    POZ_NCALL(int16_t{2001}, "SC_INFO", 7, nullptr, nullptr);
    // Zeroed so that the first set-up finds LUN 0 and has no record set to give back.
    VS h{};
    const int64_t allocations = plat_test::allocation_walk(
        [&] {
            // Gives back the set of the previous step, so that the new step starts from three
            // fresh pipes and not from a half completed network.
            if (h.LUN > 0) BLKDZU(int16_t{2}, int16_t{h.LUN});
            h = store({"A-B", "B-C", "A-D"});
            script("<Enter>\n<Enter>");
        },
        [&] { return int64_t{SC_ENDS(0, h)}; },
        [&](const plat_test::AllocStep& step, int64_t result) {
            EXPECT_EQ(step.guarded, 0);
            // A refusal may also end in 0, but only with all five records present, as the next
            // check demands. A 1 without a refusal is a failure.
            EXPECT_TRUE(result == 0 || (result == 1 && step.refused)) << result;
            if (result == 0) {
                EXPECT_EQ(+h.NSATZ, 5);
            }
            EXPECT_GE(+h.NSATZ, 3);
            EXPECT_LE(+h.NSATZ, 5);
            // Reads as far as the header counts, so a count beyond the last written record fails
            // in at(). Records 1 to 3 must still be the pipes, and those behind them finished end
            // records.
            for (int32_t n = 1; n <= h.NSATZ; ++n) {
                const IS r = at(h, n);
                if (n <= 3) {
                    EXPECT_EQ(+r.HWD, n);
                } else {
                    EXPECT_EQ(name(r.EKNOT), "$$END");
                }
            }
        });
    // A walk that met no allocation would have tested nothing.
    EXPECT_GT(allocations, 0);
    BLKDZU(int16_t{2}, int16_t{h.LUN});
    POZ_NCALL(int16_t{1010}, "SC_INFO", 7, nullptr, nullptr);
    POZ_LOE(object);
}

TEST_F(KanalCompletion, OutletsOfABranchFollowTheFirst) {
    // Pipes 1, 4 and 7 start at A. The later two move up behind the first, and 2, 3, 5 and 6 keep
    // their order after them.
    VS h = store({"A-B", "B-C", "X-Y", "A-D", "C-E", "F-G", "A-H"});
    const int16_t old = h.LUN;
    ASSERT_EQ(SC_VERZW(0, h), 0);
    // The reordered records are in another set, and the header now names it; a caller holding the
    // old number would miss them.
    EXPECT_NE(h.LUN, old);
    ASSERT_EQ(+h.NSATZ, 7);
    const int expected_order[] = {1, 4, 7, 2, 3, 5, 6};
    // The first pipe of a branching manhole gets 100 and its further outlets count up from 1. A
    // pipe that is alone at its start keeps 0.
    const int16_t expected_flag[] = {100, 1, 2, 0, 0, 0, 0};
    for (int i = 0; i < 7; ++i) {
        const IS r = at(h, i + 1);
        EXPECT_EQ(+r.HWD, expected_order[i]) << "place " << i + 1;
        EXPECT_EQ(+r.FLAG, expected_flag[i]) << "place " << i + 1;
    }
}

TEST_F(KanalCompletion, NoManholeInThePointDatabaseMeansNoCoordinates) {
    VS h = store({"A-B"});
    EXPECT_EQ(SC_SPKT(1, h), 0);
    EXPECT_EQ(+h.FLAG & kanal::kFromFile, kanal::kFromFile) << "mode 1 looks nothing up";
    EXPECT_EQ(SC_SPKT(0, h), 1);
    // The mask leaves out the 32 that store() also sets. Equality shows that the missing
    // coordinates replace the file flag and do not merely join it.
    EXPECT_EQ(+h.FLAG & (kanal::kFromFile | kanal::kFromPoints | kanal::kNoCoords), kanal::kNoCoords);
}

TEST(KanalCompletionValues, SewerNumbersProfilesColumns) {
    struct Case {
        const char *in, *out;
    };
    // Three leading zero groups shrink to single zeros and the number moves left. Otherwise groups
    // stay two wide with a blank for a leading zero, and in the third case the 00 group vanishes
    // together with the point before it. The field keeps its 13 characters.
    const Case numbers[] = {{"00.00.00.05  ", "0.0.0.5      "},
                            {"00.00.00.15  ", "0.0.0.15     "},
                            {"12.00.03.10  ", "12   . 3.10  "},
                            {"01.02.03.04  ", " 1. 2. 3. 4  "}};
    for (const Case& c : numbers) {
        char n[13];
        std::memcpy(n, c.in, 13);
        K_NUMMER(0, n, sizeof n);
        EXPECT_EQ(std::string(n, 13), c.out) << c.in;
    }
    char name[40];
    int16_t length = 0;
    // Names carry their proportions where they are known.
    const std::pair<int16_t, const char*> profiles[] = {
        {1, "Ei,B:H=2:3"},
        {2, "Maul,B:H=2:1,5"},
        {23, "geschl.Rechteck,B:H=1:1"},
        {41, "off. Trapez,B:H=1,5:1"},
        {49, "Bachprofil,B:H=1:2"},
        {51, "Maul"},
    };
    for (const auto& [code, text] : profiles) {
        EXPECT_EQ(PKZ_LES(int16_t{0}, int16_t{9531}, code, name, sizeof name, length), 1) << code;
        EXPECT_EQ(std::string(name, static_cast<size_t>(length)), text) << code;
    }
    // For an unknown code the whole buffer is blanked, so the name of the previous code does not
    // linger in it.
    EXPECT_EQ(PKZ_LES(int16_t{0}, int16_t{9531}, int16_t{77}, name, sizeof name, length), 0);
    EXPECT_EQ(std::string(name, sizeof name), std::string(40, ' '));
    int16_t packed = 0;
    SC_SPALTEN(int16_t{52}, int16_t{62}, packed);
    EXPECT_EQ(packed, 5172);
}

}  // namespace
