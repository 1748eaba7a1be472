// Line types of VELK.STR: the patterns read, the messages for a missing
// file and for too many definitions, the shared name table and the choice.
#include <filesystem>
#include <fstream>
#include <string>

#include "alloc_walk.h"
#include "block/stb.h"
#include "cad_fixture.h"
#include "iofail_walk.h"
#include "platform/display.h"
#include "screen/textwin.h"

namespace cad_test {
namespace {

// Texts of the windows that were on top whenever the input loop started
// waiting; every wait is answered with Enter.
std::vector<std::string>& boxes() {
    // Kept outside the fixture because watcher is a plain function with no object to reach. The
    // list outlasts a test, so SetUp empties it.
    static std::vector<std::string> b;
    return b;
}

// Answers the input loop in the user's place. When a wait starts it notes the text of the top
// window, then posts Enter, without which the loop would go on waiting. Each wait adds one entry,
// an empty one if no window is up, so an empty list means that nothing waited.
int32_t watcher(const int16_t& message, void*, void*, void*) {
    if (message == screen::kPozMsgSize) return sizeof(screen::PozHeader);
    if (message != screen::kInpMsgStart) return 0;
    const int16_t count = screen::window_count();
    std::string text;
    if (count > 0) {
        const WindowRecord& w = *screen::window_at(count);
        for (int16_t r = 0; r < w.bottom - w.top; ++r) text += screen::window_row(w.number, r) + "\n";
    }
    boxes().push_back(text);
    plat::InputEvent ev;
    ev.key = plat::Key::kEnter;
    plat::display_post_event(ev);
    return 0;
}

class LineTypesTest : public CadTest {
  protected:
    void SetUp() override {
        CadTest::SetUp();
        start(1);
        boxes().clear();
        const PozHandler h = watcher;
        const int16_t zero = 0, size = sizeof(screen::PozHeader), append = 2;
        const int16_t handle = POZ_NEU(zero, h, zero, zero, size);
        ASSERT_GT(handle, 0);
        ASSERT_EQ(INP_OBJ(append, handle), 0);
        dir_ = std::filesystem::temp_directory_path() / ("velk_str_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
        file_ = (dir_ / "VELK.STR").string();
        // The path is kept in a member, so the pointer handed over stays valid until TearDown
        // replaces it with nullptr.
        cad::set_linetypes_file(file_.c_str());
    }
    void TearDown() override {
        cad::set_linetypes_file(nullptr);
        std::filesystem::remove_all(dir_);
        CadTest::TearDown();
    }
    // One line per type: a 14-character name, four blanks, the fields.
    void write(const std::vector<std::string>& fields_per_line) {
        // Binary mode lets the CR LF line ends reach the file unchanged on every platform.
        std::ofstream f(file_, std::ios::binary);
        int k = 0;
        for (const std::string& fields : fields_per_line) {
            std::string name = "Typ " + std::to_string(++k);
            name.resize(14, ' ');
            f << name << "    " << fields << "\r\n";
        }
    }
    // A lone -1 marks a type that STR_DAT refuses, as distinct from the empty vector of a type
    // whose pattern has no values.
    static std::vector<float> pattern(int16_t k) {
        float p[10] = {};
        int16_t n = -1;
        if (STR_DAT(k, p, n) != 0) return {-1};
        return std::vector<float>(p, p + n);
    }
    static bool shown(const std::string& part) {
        for (const std::string& b : boxes())
            if (b.find(part) != std::string::npos) return true;
        return false;
    }
    std::filesystem::path dir_;
    std::string file_;
};

TEST_F(LineTypesTest, PatternsAreLeadingPositiveValuesInPairs) {
    // The fields are five characters wide, so the third line reads 1.0, 0, 0.5. The 0 ends the
    // count at one value, and the odd count is filled up by repeating it, which gives 1.0, 1.0.
    write({"  1.0  0.3  0.1  0.3", "  1.0  0.5  0.2", "  1.0    0  0.5", "    0  1.0", "    2    1"});
    EXPECT_EQ(STR_LES(), 5);
    EXPECT_EQ(pattern(1), std::vector<float>({1.0f, 0.3f, 0.1f, 0.3f}));
    EXPECT_EQ(pattern(2), std::vector<float>({1.0f, 0.5f, 0.2f, 0.2f})) << "an odd count repeats the last value";
    EXPECT_EQ(pattern(3), std::vector<float>({1.0f, 1.0f})) << "counting stops at the 0";
    EXPECT_TRUE(pattern(4).empty());
    EXPECT_EQ(pattern(5), std::vector<float>({2.0f, 1.0f})) << "a value without a point is whole";
    EXPECT_EQ(pattern(0), std::vector<float>({-1})) << "the solid line has no pattern";
    EXPECT_EQ(pattern(6), std::vector<float>({-1}));
    // Type 0 is a valid choice although it has no pattern to fetch; 6 is one past the five types
    // read.
    EXPECT_EQ(STR_CHK(int16_t{0}), 0);
    EXPECT_EQ(STR_CHK(int16_t{5}), 0);
    EXPECT_EQ(STR_CHK(int16_t{6}), -1);
    EXPECT_TRUE(boxes().empty());
}

// A line that reaches no value field (an empty line at the end, a name
// alone) or holds a field that is no number ends the reading: the patterns
// and the name table both keep the types before it.
TEST_F(LineTypesTest, AShortOrMalformedLineEndsTheReading) {
    const auto line = [](std::string name, const char* fields) {
        name.resize(18, ' ');
        return name + fields + "\r\n";
    };
    const std::string one = line("Typ 1", "  1.0  0.3");
    struct Case {
        std::string text;
        int16_t types;
    };
    // The name alone is 12 characters and never reaches column 18, where the fields start, so the
    // well-formed Typ 3 behind it is not read either. The field 1.x ends the reading in the same
    // way. The 0 in the last case is a proper number, so its line counts as a type.
    const Case cases[] = {
        {one + line("Typ 2", "  0.5  0.5") + "\r\n", 2},
        {one + "Nur ein Name\r\n" + line("Typ 3", "  0.5  0.5"), 1},
        {one + line("Typ 2", "  1.x  0.3") + line("Typ 3", "  0.5"), 1},
        {one + line("Typ 2", "    0"), 2},
    };
    for (const Case& c : cases) {
        std::ofstream(file_, std::ios::binary) << c.text;
        // Forgets the types of the case before; without this STR_LES would go on returning those.
        STRART_INI();
        EXPECT_EQ(STR_LES(), c.types) << c.text;
        EXPECT_EQ(STR_CHK(static_cast<int16_t>(c.types + 1)), -1) << c.text;
        const int32_t table = STR_TAB(int16_t{1});
        ASSERT_GT(table, 0);
        EXPECT_EQ(STB_INFO(static_cast<int16_t>(table), int16_t{7}), c.types + 1) << c.text;
        // Gives the table back, so that the next case builds a new one from its own file.
        STR_TAB(int16_t{9});
    }
    EXPECT_EQ(pattern(1), std::vector<float>({1.0f, 0.3f}));
    EXPECT_TRUE(pattern(2).empty()) << "a field of 0 is an empty pattern, not a short line";
    EXPECT_TRUE(boxes().empty());
}

TEST_F(LineTypesTest, TooManyDefinitionsAndMissingFile) {
    write(std::vector<std::string>(52, "  0.5  0.5"));
    EXPECT_EQ(STR_LES(), 50);
    EXPECT_TRUE(shown("zuviele Strichart-Definitionen in VELK.STR"));

    std::filesystem::remove(file_);
    boxes().clear();
    EXPECT_EQ(STR_LES(), 50) << "kept for the session";
    // Drops the 50 types kept so far, so the next STR_LES looks for the file, misses it and falls
    // back to one default type.
    STRART_INI();
    EXPECT_EQ(STR_LES(), 1);
    EXPECT_TRUE(shown("Stricharten-Datei VELK.STR nicht gefunden"));
    EXPECT_EQ(pattern(1), std::vector<float>({0.2f, 0.2f})) << "the default type";
}

TEST_F(LineTypesTest, SharedNameTableAndChoice) {
    write({"  1.0  0.3", "  0.5  0.5"});
    const int32_t table = STR_TAB(int16_t{1});
    ASSERT_GT(table, 0);
    EXPECT_EQ(STB_INFO(static_cast<int16_t>(table), int16_t{7}), 3) << "the solid line and two types";
    uint8_t rec[16] = {};
    // Record 1 is the solid line: type number 0 in the first two bytes, blanks from byte 12 on.
    ASSERT_GT(STB_LES(static_cast<int16_t>(table), int16_t{1}, velk::to_addr(rec)), 0);
    EXPECT_EQ(velk::get_i16(rec), 0);
    EXPECT_EQ(rec[2], 196);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(rec + 12), 4), "    ");
    // A second request returns the same table and counts a second user, so the first call with 9
    // leaves it open and the next one closes it.
    EXPECT_EQ(STR_TAB(int16_t{1}), table);
    EXPECT_EQ(STR_TAB(int16_t{9}), 0);
    EXPECT_GT(STB_INFO(static_cast<int16_t>(table), int16_t{7}), 0) << "still open for the other user";
    EXPECT_EQ(STR_TAB(int16_t{9}), 0);
    EXPECT_LT(STB_INFO(static_cast<int16_t>(table), int16_t{7}), 0) << "closed with the last user";
    EXPECT_EQ(STR_TAB(int16_t{4}), -1);

    // k goes in as the row to start on and comes out as the choice; the Enter posted by watcher
    // takes that row as it stands.
    int16_t k = 2;
    EXPECT_EQ(STRICHWAHL(k), 0) << "Enter chooses the row shown";
    EXPECT_EQ(k, 2);
    EXPECT_TRUE(shown("Strichart"));
}

// Memory refused or a read error while the types are read fails the
// reading: neither the patterns nor the name table stop as if the file
// ended there, and the next use reads the file whole.
TEST_F(LineTypesTest, ALineThatCouldNotBeReadIsNoEndOfTheTypes) {
    write({"  1.0  0.3", "  0.5  0.5", "  2.0  1.0"});
    const std::vector<float> third = {2.0f, 1.0f};
    // Filled by read and judged by whole_or_failed, since read itself returns just the number of
    // types.
    int32_t types = 0, names = 0, got = 0;
    float last[10] = {};
    int16_t count = 0;
    // Without dropping the kept types before a run, STR_LES would not touch the file and a fault
    // could not strike the reading.
    const auto reset = [&] {
        STRART_INI();
        boxes().clear();
    };
    const auto read = [&] {
        types = STR_LES();
        got = STR_DAT(int16_t{3}, last, count);
        const int32_t table = STR_TAB(int16_t{1});
        // If the table cannot be opened, its error code stands in for the count. An opened table
        // is released again, so the next run builds it afresh.
        names = table > 0 ? STB_INFO(static_cast<int16_t>(table), int16_t{7}) : table;
        if (table > 0) STR_TAB(int16_t{9});
        return int64_t{types};
    };
    // Whole means 3 types and 4 names, the solid line included; failed means a negative number. A
    // count of 2 types would show that a fault was taken for the end of the file.
    const auto whole_or_failed = [&] {
        EXPECT_TRUE(types == 3 || types < 0) << types << " types: read in part";
        if (types == 3) {
            ASSERT_EQ(got, 0);
            EXPECT_EQ(std::vector<float>(last, last + count), third);
        }
        EXPECT_TRUE(names == 4 || names < 0) << names << " names: read in part";
        EXPECT_FALSE(shown("nicht gefunden")) << "a failure told as a missing file";
        // The next use reads the file whole.
        plat::alloc_fail_disarm();
        plat::io_fail_disarm();
        // No STRART_INI comes before this second reading, so it also shows that a failed one is
        // not kept for the session.
        if (types < 0) {
            EXPECT_EQ(STR_LES(), 3);
            EXPECT_EQ(pattern(3), third);
        }
    };
    plat_test::allocation_walk(reset, read, [&](const plat_test::AllocStep& step, int64_t) {
        EXPECT_EQ(step.guarded, 0) << "a guard caught the refusal";
        whole_or_failed();
    });
    const plat_test::Walk walk{reset, read, [&](bool, int64_t) { whole_or_failed(); }};
    EXPECT_GT(plat_test::failure_walk(walk, plat::IoFault::kRead, "*VELK.STR"), 0);
}

}  // namespace
}  // namespace cad_test
