// Alignment and station mask fields driven through a mask with scripted keys:
// what they accept, refuse (with which message) and show.
#include <cmath>
#include <type_traits>

#include "../../../core/dialogs/tests/mask_fixture.h"
#include "alnbase/ax.h"
#include "alnbase/bound.h"
#include "alnbase/maskfields.h"
#include "velk/edit.h"
#include "filesys/hooks.h"
#include "platform/files.h"
#include "screen/keyfield.h"

namespace mask_test {
namespace {

namespace stdfs = std::filesystem;
using Record = std::array<uint8_t, 114>;

Record straight(double station, double east) {
    Record r{};
    velk::put_f64(&r[8], station);
    velk::put_f64(&r[32], east);
    return r;
}

class AlignmentFields : public MaskTest {
  protected:
    void SetUp() override {
        MaskTest::SetUp();
        old_cwd_ = stdfs::current_path();
        stdfs::create_directories(dir_ + "/PROJ");
        stdfs::current_path(dir_ + "/PROJ");
        filesys::reset_state();
        alnbase::reset();
        ASSERT_EQ(AX_INI(int16_t{0}), 0);
        // Alignment 5 runs east from station 0 to 500 with a main point at 100;
        // alignment 6 from 1000 to 1200.
        write(5, {straight(0, 0), straight(100, 100), straight(500, 500)});
        write(6, {straight(1000, 0), straight(1200, 200)});
        texts({{kMask, mask_text(2, 40, {{0, 10, 3}, {1, 10, 12}, {1, 25, 12}}, {"Achse:", "Station:"})}});
        mask_ = mask_new(0, kMask, 0, 0);
        ASSERT_GT(mask_, 0);
    }
    void TearDown() override {
        MSK_LOE(mask_);
        AX_END(int16_t{0});
        alnbase::reset();
        filesys::reset_state();
        plat::files_reset();
        stdfs::current_path(old_cwd_);
        MaskTest::TearDown();
    }
    static void write(int16_t n, const std::vector<Record>& points) {
        int16_t c = 0;
        const int16_t h = AX_NEU(int16_t{0}, n, c);
        ASSERT_GT(h, 0);
        for (const Record& r : points) ASSERT_EQ(AX_HPWR(int16_t{0}, h, r.data()), 0);
        ASSERT_EQ(AX_ZU(int16_t{0}, h), 0);
    }
    static bool shown_window(const std::string& text) {
        for (const Seen& s : seen())
            for (const std::string& r : s.rows)
                if (r.find(text) != std::string::npos) return true;
        return false;
    }
    int16_t number_field(int16_t mode, int16_t& number) {
        const int16_t h =
            MAF_AXAB(mode, velk::to_addr(&number), velk::addr32_t{0}, velk::to_addr(&offset_), "ACHSE", 5, int16_t{1});
        EXPECT_GT(h, 0);
        bind(mask_, h, 1);
        return h;
    }
    int16_t station_fields(int16_t mode, double& first, double* second, int16_t& number) {
        const velk::addr32_t s2 = second != nullptr ? velk::to_addr(second) : velk::addr32_t{0};
        const int16_t h = MAF_STAT(mode, velk::to_addr(&first), s2, velk::to_addr(&number), int16_t{2});
        EXPECT_GT(h, 0);
        bind(mask_, h, 2, second != nullptr ? int16_t{2} : int16_t{1});
        return h;
    }
    stdfs::path old_cwd_;
    int16_t mask_ = 0;
    double offset_ = 0;
};

TEST_F(AlignmentFields, NumberMustExistWhenAsked) {
    int16_t number = 5;
    number_field(8, number);
    seen().clear();
    script("7\n<Alt+Enter>\n<Enter>\n<Esc>");
    run(mask_);
    EXPECT_TRUE(shown_window("Achse          7 nicht vorhanden!")) << "the number's field of 10";
    seen().clear();
    script("6\n<Alt+Enter>");
    EXPECT_EQ(run(mask_), velk::mask::kChanged);
    EXPECT_EQ(number, 6);
    EXPECT_FALSE(shown_window("nicht vorhanden"));
}

TEST_F(AlignmentFields, NumberZeroOnlyWhenAllowed) {
    struct Case {
        int16_t mode;
        bool refused;
    } cases[] = {{0, true}, {4, false}};
    for (const Case& c : cases) {
        int16_t number = 5;
        const int16_t h = number_field(c.mode, number);
        seen().clear();
        script("0\n<Alt+Enter>\n<Enter>\n<Esc>");
        run(mask_);
        EXPECT_EQ(shown_window("Achsnummer unzul"), c.refused) << c.mode;
        if (!c.refused) {
            EXPECT_EQ(number, 0);
        }
        bind(mask_, 0, 1);
        POZ_LOE(h);
    }
}

TEST_F(AlignmentFields, OwnDescriptionBufferIsTakenAndGiven) {
    int16_t number = 5;
    const int16_t h = MAF_AXAB(int16_t{1 | 2}, velk::to_addr(&number), velk::addr32_t{0}, velk::to_addr(&offset_),
                               "ACHSE", 5, int16_t{1});
    ASSERT_GT(h, 0);
    velk::addr32_t at = 0;
    ASSERT_EQ(POZ_ZEIG(h, at), 0);
    const int16_t stored_mode = velk::get_i16(velk::from_addr<uint8_t>(at) + sizeof(screen::PozHeader));
    EXPECT_EQ(stored_mode & 256, 256);  // the buffer is the field's own
    EXPECT_EQ(POZ_LOE(h), 0);
}

// With 256 in the creator's mode the fields are only shown: the focus
// passes them by, so what is typed goes to the mask's other field, and the
// stations get no defaults from the alignment.
TEST_F(AlignmentFields, TheAlternativeLayoutShowsWithoutInput) {
    constexpr int16_t kFourFields = 30202;
    texts({{kMask, mask_text(2, 40, {{0, 10, 3}, {1, 10, 12}, {1, 25, 12}}, {"Achse:", "Station:"})},
           {kFourFields,
            mask_text(3, 40, {{0, 10, 3}, {1, 10, 12}, {1, 25, 12}, {2, 10, 5}}, {"Achse:", "Station:", "Anzahl:"})}});
    const int16_t mask = mask_new(0, kFourFields, 0, 0);
    ASSERT_GT(mask, 0);
    int16_t number = 5, other = 0;
    double first = 0, second = 0;
    const int16_t axis = MAF_AXAB(int16_t{256}, velk::to_addr(&number), velk::addr32_t{0}, velk::to_addr(&offset_),
                                  "ACHSE", 5, int16_t{1});
    const int16_t stations =
        MAF_STAT(int16_t{256}, velk::to_addr(&first), velk::to_addr(&second), velk::to_addr(&number), int16_t{2});
    const int16_t count =
        EDT_INT(int16_t{0}, int16_t{5}, int16_t{velk::edit::kEnabled}, velk::to_addr(&other), int16_t{2}, int16_t{4});
    ASSERT_GT(axis, 0);
    ASSERT_GT(stations, 0);
    ASSERT_GT(count, 0);
    EXPECT_EQ(first, 0);  // no start and end station of alignment 5
    EXPECT_EQ(second, 0);
    bind(mask, axis, 1);
    bind(mask, stations, 2, 2);
    bind(mask, count, 4);
    script("6\n<Tab>\n250\n<Tab>\n300\n<Alt+Enter>");
    run(mask);
    EXPECT_EQ(number, 5);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 0);
    EXPECT_EQ(other, 300);
    MSK_LOE(mask);
}

TEST_F(AlignmentFields, StationsAreCheckedAgainstTheAlignment) {
    int16_t number = 5;
    double first = 0;
    station_fields(8, first, nullptr, number);
    EXPECT_EQ(first, 0);
    seen().clear();
    script("520\n<Alt+Enter>\n<Enter>\n<Esc>");
    run(mask_);
    EXPECT_TRUE(shown_window("Achsendstation 500.000!"));
    seen().clear();
    script("250\n<Alt+Enter>");
    EXPECT_EQ(run(mask_), velk::mask::kChanged);
    EXPECT_EQ(first, 250);
    EXPECT_FALSE(shown_window("Achsendstation"));
}

TEST_F(AlignmentFields, StationRangeTakesTheAlignmentAndKeepsItsOrder) {
    int16_t number = 5;
    double first = 0, second = 0;
    station_fields(0, first, &second, number);
    EXPECT_EQ(first, 0);  // start and end of alignment 5 at creation
    EXPECT_EQ(second, 500);
    seen().clear();
    script("300\n<Tab>\n200\n<Alt+Enter>\n<Enter>\n<Esc>");
    run(mask_);
    EXPECT_TRUE(shown_window("Die Endstation ist kleiner als die Anfangsstation!"));
    // A typed station within 0.0005 of a main point is the main point's.
    seen().clear();
    first = 0, second = 500;
    script("100.0004\n<Alt+Enter>");
    EXPECT_EQ(run(mask_), velk::mask::kChanged);
    EXPECT_EQ(first, 100);
}

TEST_F(AlignmentFields, ChangedNumberMovesTheStations) {
    struct Case {
        int16_t mode;
        double first, second;
    } cases[] = {{4, 1000, 1200}, {0, 0, 0}};
    for (const Case& c : cases) {
        int16_t number = 5;
        double first = 10, second = 20;
        const int16_t h =
            MAF_STAT(c.mode, velk::to_addr(&first), velk::to_addr(&second), velk::to_addr(&number), int16_t{2});
        ASSERT_GT(h, 0);
        int32_t a = 0;
        int16_t b = 2;
        POZ_CALL(int16_t{108}, h, &a, &b);  // the number copy: 5
        number = 6;
        POZ_CALL(int16_t{118}, h, &a, &b);
        EXPECT_EQ(first, c.first) << c.mode;
        EXPECT_EQ(second, c.second) << c.mode;
        POZ_LOE(h);
    }
}

TEST_F(AlignmentFields, OffsetPairKeepsItsRangeAndOrder) {
    int16_t number = 5;
    double start = 5, end = 20;
    const int16_t h =
        MAF_2ABS(int16_t{1}, velk::to_addr(&start), velk::to_addr(&end), velk::to_addr(&number), int16_t{2});
    ASSERT_GT(h, 0);
    bind(mask_, h, 2, 2);
    seen().clear();
    script("12\n<Tab>\n8\n<Alt+Enter>\n<Enter>\n<Esc>");
    run(mask_);
    EXPECT_TRUE(shown_window("Der Endabstand ist kleiner als der Anfangsabstand!"));
    // Outside the range of the values at creation nothing is taken.
    start = 5, end = 20;
    script("25\n<Tab>\n<Enter>\n<Esc>");
    run(mask_);
    EXPECT_EQ(start, 5);
    start = 5, end = 20;
    script("7.5\n<Tab>\n19\n<Alt+Enter>");
    EXPECT_EQ(run(mask_), velk::mask::kChanged);
    EXPECT_EQ(start, 7.5);
    EXPECT_EQ(end, 19);
}

TEST_F(AlignmentFields, OffsetPickNeedsAnAlignment) {
    int16_t number = 0;
    double offset = 3;
    const int16_t h = MAF_ABST(int16_t{32}, velk::to_addr(&offset), velk::to_addr(&number), int16_t{2});
    ASSERT_GT(h, 0);
    int16_t a = 1, b = 2;
    EXPECT_EQ(POZ_CALL(int16_t{160}, h, &a, &b), 0);  // no alignment: nothing to show
    int16_t key = 3002;
    int32_t cell = 0;
    POZ_CALL(int16_t{121}, h, &cell, &key);  // beeps, changes nothing
    EXPECT_EQ(key, 0);
    EXPECT_EQ(offset, 3);
    number = 5;
    POZ_CALL(int16_t{108}, h, &cell, &b);
    EXPECT_EQ(POZ_CALL(int16_t{160}, h, &a, &b), 2);
    POZ_LOE(h);
}

// Message 109 takes the offset field's pick button away also after the
// pick flag was cleared: the button drawn while picking was offered does
// not stay behind.
TEST_F(AlignmentFields, TheOffsetPickButtonGoesAtMessage109) {
    // A mask in a window of its own, where picking is offered (160).
    const int16_t mask = mask_new(velk::mask::kOwnWindow, kMask, 1000, 1000);
    ASSERT_GT(mask, 0);
    int16_t number = 5;
    const int16_t h = MAF_AXAB(int16_t{2 | 16 | 64}, velk::to_addr(&number), velk::addr32_t{0}, velk::to_addr(&offset_),
                               "ACHSE", 5, int16_t{1});
    ASSERT_GT(h, 0);
    bind(mask, h, 1, 3);  // number, description, offset
    const int16_t pick_key = 3000 + 3;
    int16_t step = 0, on = 1, off = 0, field = 3;
    MSK_BEARB(int16_t{100}, mask, step);
    POZ_CALL(int16_t{160}, h, &on, &field);
    MSK_BEARB(int16_t{108}, mask, step);
    ASSERT_GT(TASTMARK(int16_t{0}, pick_key), 0) << "drawn while picking is offered";
    POZ_CALL(int16_t{160}, h, &off, &field);
    MSK_BEARB(int16_t{109}, mask, step);
    EXPECT_LE(TASTMARK(int16_t{0}, pick_key), 0) << "taken away";
    MSK_LOE(mask);
}

struct Fake {
    static inline std::vector<std::string> calls;
    static void awahl(const int16_t& mode, const int16_t& prompt, int16_t& number, float& offset, int16_t& status) {
        calls.push_back("AWAHL " + std::to_string(mode) + " " + std::to_string(prompt));
        number = 6;
        offset = 2.5f;
        status = 0;
    }
    static int16_t kon_achs(const int16_t& element, const int16_t& number, const float& offset) {
        calls.push_back("KON_ACHS " + std::to_string(element) + " " + std::to_string(number) + " " +
                        std::to_string(static_cast<int>(offset * 10)));
        return static_cast<int16_t>(offset == 0 ? 40 : 41);
    }
    static int16_t stwahl(const int16_t& flags, const int16_t& prompt, const int16_t&, int16_t& number, float&,
                          void* record) {
        calls.push_back("AXZ_STWAHL " + std::to_string(flags) + " " + std::to_string(prompt) + " " +
                        std::to_string(number));
        velk::put_f64(static_cast<uint8_t*>(record) + 8, 99.9997);  // snaps to the main point at 100
        return 1;
    }
};
// The fakes have the exports' types, as the library binds them.
static_assert(std::is_same_v<decltype(&Fake::awahl), alnbase::bound::Awahl>);
static_assert(std::is_same_v<decltype(&Fake::stwahl), alnbase::bound::AxzStwahl>);
static_assert(std::is_same_v<decltype(&Fake::kon_achs), alnbase::bound::KonAchs>);

// With the alignment drawing library's routines at hand the graphic choice
// takes the alignment and its offset and shows both in the construction
// display list; a station picked in the graphics is snapped to a main point.
TEST_F(AlignmentFields, GraphicChoicesThroughTheDrawingLibrary) {
    Fake::calls.clear();
    alnbase::set_drawing_routine(1, reinterpret_cast<void*>(&Fake::awahl));
    alnbase::set_drawing_routine(2, reinterpret_cast<void*>(&Fake::stwahl));
    alnbase::set_drawing_routine(7, reinterpret_cast<void*>(&Fake::kon_achs));
    int16_t number = 5;
    const int16_t h = MAF_AXAB(int16_t{16 | 32 | 64}, velk::to_addr(&number), velk::addr32_t{0},
                               velk::to_addr(&offset_), "ACHSE", 5, int16_t{1});
    ASSERT_GT(h, 0);
    int16_t on = 1, field = 1, key = 3001;
    EXPECT_EQ(POZ_CALL(int16_t{160}, h, &on, &field), 2);
    POZ_CALL(int16_t{120}, h, &on, &field);
    POZ_CALL(int16_t{121}, h, &on, &key);
    EXPECT_EQ(key, 1000);
    EXPECT_EQ(number, 6);
    EXPECT_EQ(offset_, 2.5);
    ASSERT_EQ(Fake::calls.size(), 3u);
    EXPECT_EQ(Fake::calls[0], "AWAHL 111 8610");
    EXPECT_EQ(Fake::calls[1], "KON_ACHS 0 6 0");
    EXPECT_EQ(Fake::calls[2], "KON_ACHS 0 6 25");
    POZ_LOE(h);

    Fake::calls.clear();
    double first = 0;
    const int16_t s =
        MAF_STAT(int16_t{16}, velk::to_addr(&first), velk::addr32_t{0}, velk::to_addr(&number), int16_t{2});
    ASSERT_GT(s, 0);
    number = 5;
    field = 2;
    int32_t cell = 0;
    POZ_CALL(int16_t{108}, s, &cell, &field);
    POZ_CALL(int16_t{160}, s, &on, &field);
    POZ_CALL(int16_t{120}, s, &on, &field);
    key = 3002;
    POZ_CALL(int16_t{121}, s, &on, &key);
    EXPECT_EQ(key, 0);
    ASSERT_EQ(Fake::calls.size(), 1u);
    EXPECT_EQ(Fake::calls[0], "AXZ_STWAHL 1280 0 5");
    EXPECT_EQ(first, 100);
    POZ_LOE(s);
}

TEST_F(AlignmentFields, OffsetPreviewFollowsTheAlignment) {
    Fake::calls.clear();
    alnbase::set_drawing_routine(7, reinterpret_cast<void*>(&Fake::kon_achs));
    int16_t number = 5;
    double offset = 2.5;
    const int16_t h = MAF_ABST(int16_t{32}, velk::to_addr(&offset), velk::to_addr(&number), int16_t{2});
    ASSERT_GT(h, 0);
    int16_t field = 2;
    int32_t cell = 0;
    POZ_CALL(int16_t{161}, h, &cell, &field);
    number = 6;
    POZ_CALL(int16_t{118}, h, &cell, &field);  // another alignment: its parallel
    POZ_CALL(int16_t{118}, h, &cell, &field);  // the same again: nothing
    ASSERT_EQ(Fake::calls.size(), 2u);
    EXPECT_EQ(Fake::calls[0], "KON_ACHS 0 5 25");
    EXPECT_EQ(Fake::calls[1], "KON_ACHS 41 6 25");
    POZ_LOE(h);
}

// Message 160 with A other than 1 forgets the preview element: the next
// preview adds its own instead of replacing an element that may by then
// be another owner's. The answer tells of a parallel to show either way.
TEST_F(AlignmentFields, OffsetPreviewIsForgottenWhenThePickEnds) {
    Fake::calls.clear();
    alnbase::set_drawing_routine(7, reinterpret_cast<void*>(&Fake::kon_achs));
    int16_t number = 5;
    double offset = 2.5;
    const int16_t h = MAF_ABST(int16_t{32}, velk::to_addr(&offset), velk::to_addr(&number), int16_t{2});
    ASSERT_GT(h, 0);
    int16_t field = 2, off = 0;
    int32_t cell = 0;
    POZ_CALL(int16_t{161}, h, &cell, &field);
    EXPECT_EQ(POZ_CALL(int16_t{160}, h, &off, &field), 2);
    number = 6;
    POZ_CALL(int16_t{118}, h, &cell, &field);
    ASSERT_EQ(Fake::calls.size(), 2u);
    EXPECT_EQ(Fake::calls[1], "KON_ACHS 0 6 25");
    POZ_LOE(h);
}

TEST_F(AlignmentFields, ListKeyChoosesFromTheAlignments) {
    int16_t number = 5;
    // A label that starts with a zero byte lists the alignments themselves.
    const int16_t h =
        MAF_AXAB(int16_t{0}, velk::to_addr(&number), velk::addr32_t{0}, velk::to_addr(&offset_), "\0", 1, int16_t{1});
    ASSERT_GT(h, 0);
    bind(mask_, h, 1);
    seen().clear();
    script("<F2>\n<Down>\n<Enter>\n<Alt+Enter>\n<Esc>\n<Esc>\n<Esc>");
    EXPECT_EQ(run(mask_), velk::mask::kChanged);
    EXPECT_EQ(number, 6);
    // Esc in the list keeps the number.
    script("<F2>\n<Esc>\n<Alt+Enter>");
    run(mask_);
    EXPECT_EQ(number, 6);
    POZ_LOE(h);
}

class IntervalFields : public AlignmentFields {
  protected:
    void SetUp() override {
        AlignmentFields::SetUp();
        MSK_LOE(mask_);
        // Data-file number, its description, the interval, the yes/no field.
        texts({{kMask, mask_text(4, 60, {{0, 10, 2}, {0, 14, 40}, {1, 10, 10}, {2, 10, 4}},
                                 {"Datei:", "Abstand:", "Ja/Nein:", " "})}});
        mask_ = mask_new(0, kMask, 0, 0);
        ASSERT_GT(mask_, 0);
    }
    int16_t fields(int16_t mode, double threshold, bool with_yes_no) {
        std::memset(description_, ' ', sizeof description_);
        const velk::addr32_t yn = with_yes_no ? velk::to_addr(&yes_no_) : velk::addr32_t{0};
        const int16_t h = MAF_RSTA(mode, velk::to_addr(&file_), velk::to_addr(&interval_), yn,
                                   velk::to_addr(description_), threshold, int16_t{0}, int16_t{1});
        EXPECT_GT(h, 0);
        bind(mask_, h, 1, with_yes_no ? int16_t{4} : int16_t{3});
        return h;
    }
    int16_t file_ = 0;
    double interval_ = 0;
    uint8_t yes_no_ = 0;
    char description_[40];
};

TEST_F(IntervalFields, SmallIntervalsAreQuestionedOnceAndTinyOnesRefused) {
    const int16_t h = fields(int16_t{1}, 0.0, false);
    // 0.03 is below the default threshold 0.05: asked once, "ja" keeps it.
    seen().clear();
    script("<Tab>\n0.03\n<Tab>\nj\n<Alt+Enter>\n<Esc>");
    EXPECT_EQ(run(mask_), velk::mask::kChanged);
    EXPECT_EQ(interval_, 0.03);
    EXPECT_TRUE(shown_window("Sehr kleiner Regelstationsabstand"));
    int questions = 0;
    for (const Seen& s : seen())
        for (const std::string& r : s.rows) questions += r.find("Sehr kleiner") != std::string::npos ? 1 : 0;
    EXPECT_EQ(questions, 1);
    // 0.005 is refused.
    seen().clear();
    script("<Tab>\n<Ctrl+Y>\n0.005\n<Tab>\n<Enter>\n<Esc>");
    run(mask_);
    EXPECT_TRUE(shown_window("Unzul\x84ssiger Wert f\x81r Stationsabstand!"));
    POZ_LOE(h);
}

// Fills the window stack at the first wait while the top window shows
// 0.03 typed.
std::vector<int16_t>& filler_windows() {
    static std::vector<int16_t> w;
    return w;
}
int32_t fill_when_typed(const int16_t& message, void*, void*, void*) {
    if (message == screen::kPozMsgSize) return sizeof(screen::PozHeader);
    if (message != screen::kInpMsgStart || !filler_windows().empty()) return 0;
    const OutsideTheLibraries outside;
    const int16_t count = screen::window_count();
    if (count == 0) return 0;
    const WindowRecord& top = *screen::window_at(count);
    bool typed = false;
    for (int16_t r = 0; r < top.bottom - top.top; ++r)
        typed = typed || screen::window_row(top.number, r).find("0.03") != std::string::npos;
    if (!typed) return 0;
    // Text windows, which the test's eyes can read as the top window.
    while (screen::window_count() < screen::kMaxWindows) {
        const int16_t w = SWIND(int16_t{2}, int16_t{2}, int16_t{1}, int16_t{1}, int16_t{0}, int16_t{1});
        if (w <= 0) break;
        filler_windows().push_back(w);
    }
    return 0;
}

// The small-interval question that cannot be shown (the window stack is
// full when it opens) was not asked: the value is not kept unasked at the
// next try, where it was once the failed question had set the warned flag.
TEST_F(IntervalFields, AQuestionThatCannotBeShownIsNotTakenAsAsked) {
    const int16_t h = fields(int16_t{1}, 0.0, false);
    filler_windows().clear();
    ASSERT_NO_FATAL_FAILURE(screen_test::add_input_object(fill_when_typed));
    seen().clear();
    script("<Tab>\n0.03\n<Tab>\n<Alt+Enter>\n<Esc>\n<Esc>");
    const int16_t answer = run(mask_);
    for (auto it = filler_windows().rbegin(); it != filler_windows().rend(); ++it) (void)BFENZU(int16_t{0}, *it);
    ASSERT_FALSE(filler_windows().empty());
    filler_windows().clear();
    EXPECT_FALSE(shown_window("Sehr kleiner Regelstationsabstand"));
    EXPECT_NE(answer, velk::mask::kChanged);
    EXPECT_EQ(interval_, 0.0) << "kept without the question";
    POZ_LOE(h);
}

TEST_F(IntervalFields, ChosenFileClearsTheIntervalAndNothingIsUndefined) {
    std::ofstream("STA00003.VLK") << "x";
    const int16_t h = fields(int16_t{0}, 0.0, true);
    interval_ = 20.0;
    yes_no_ = 1;
    script("3\n<Tab>\n<Alt+Enter>");
    EXPECT_EQ(run(mask_), velk::mask::kChanged);
    EXPECT_EQ(file_, 3);
    EXPECT_EQ(interval_, 0.0);
    EXPECT_EQ(yes_no_, 0);
    // No file, no interval, no: undefined.
    file_ = 0;
    interval_ = 0;
    yes_no_ = 0;
    velk::addr32_t at = 0;
    ASSERT_EQ(POZ_ZEIG(h, at), 0);
    seen().clear();
    script("<Enter>");
    EXPECT_EQ(MAF_RSTA_T(int16_t{130}, velk::from_addr<void>(at), int16_t{3}), 1);
    EXPECT_TRUE(shown_window("Stationsabstand ist undefiniert!"));
    POZ_LOE(h);
}

}  // namespace
}  // namespace mask_test
