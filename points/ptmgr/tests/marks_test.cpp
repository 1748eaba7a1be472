// Marking points by number mask, range, height and protection, and the
// change of all marked points with its protocol of failures.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <vector>

#include "block/stb.h"
#include "foreign_button.h"
#include "object_walk.h"
#include "pointdb_fixture.h"
#include "ptmgr/marks.h"
#include "ptmgr/settings.h"
#include "sitelib/codes.h"
#include "velk/help.h"
#include "velk/le.h"

namespace ptmgr_test {
namespace {

// The ASCII exchange file of the tests: one number per written point.
int16_t ascii_file(int16_t what, int16_t, int32_t index, const char* name, int32_t name_len) {
    static std::string path;
    if (what == 0) {
        path.assign(name, static_cast<size_t>(name_len));
        std::ofstream(path, std::ios::binary | std::ios::trunc);
        return 5;
    }
    if (what == 1) {
        ptbase::PKT_SATZ p{};
        PDB_PLES(int16_t{0}, index, p);
        std::ofstream(path, std::ios::binary | std::ios::app) << std::string(p.number, 16) << "\n";
    }
    return 0;
}

class PointMarks : public PointDbTest {
  protected:
    void SetUp() override {
        PointDbTest::SetUp();
        ptmgr::set_ascii_hook(ascii_file);
        for (const char* n : {"12", "123", "1234", "212", "5"}) index_[n] = add(n, 100.0 + index_.size(), 200.0, 50.0);
    }
    void TearDown() override {
        KTB_ZU(int16_t{1}, int16_t{0});  // the code tables a test opened
        sitelib::codes_reset();
        PointDbTest::TearDown();
    }
    std::set<std::string> marked() {
        std::set<std::string> out;
        for (const auto& [n, i] : index_)
            if (PKFLG(int16_t{1}, i, int16_t{1}) == 1) out.insert(n);
        return out;
    }
    void unmark_all() { PKFLGA(int16_t{11}, int16_t{-2}); }
    // The point code table of the site plan with these codes, open.
    void point_codes(std::initializer_list<int16_t> list) {
        const std::string table = (proj() / "PUKODE.STB").string();
        const int16_t h = STB_NEU(int16_t{1}, table.c_str(), static_cast<int32_t>(table.size()), int16_t{42},
                                  int16_t{1}, int16_t{2}, int16_t{0}, int16_t{0});
        ASSERT_GT(h, 0);
        for (const int16_t code : list) {
            uint8_t r[42];
            std::memset(r, ' ', sizeof r);
            velk::put_le16(r, static_cast<uint16_t>(code));
            ASSERT_GT(STB_SHR(h, int16_t{0}, velk::to_addr(r)), 0);
        }
        ASSERT_EQ(STB_ZU(int16_t{0}, h), 0);
        ASSERT_EQ(KTB_AUF(int16_t{0}, int16_t{0}), 0);
    }
    static std::string erase() {
        std::string e = "<End>\n";
        for (int i = 0; i < 16; ++i) e += "<Backspace>\n";
        return e;
    }
    std::map<std::string, int32_t> index_;
};

TEST_F(PointMarks, NumberMaskMatchesByPlace) {
    struct Case {
        std::string mask;
        std::set<std::string> marked;
    } cases[] = {
        {"12" + std::string(14, '?'), {"12", "123", "1234"}},
        {std::string(16, '?'), {"12", "123", "1234", "212", "5"}},
        // The blank after "?2?" ends the number.
        {"?2?", {"12", "123"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mask);
        unmark_all();
        const std::string mask = field(c.mask, 16);
        int32_t position = 0;
        EXPECT_EQ(
            ptmgr::mark_where(
                1, [&](int32_t, const ptbase::PKT_SATZ& p) { return ptmgr::number_matches(mask.data(), p.number); },
                position),
            1);
        EXPECT_EQ(marked(), c.marked);
        // The smallest number's position in number order.
        int32_t first = INT32_MAX;
        for (const std::string& n : c.marked) {
            const std::string f = field(n, 16);
            first = std::min(first, PDB_PRAG(int16_t{1}, f.data(), 16));
        }
        EXPECT_EQ(position, first);
    }
}

TEST_F(PointMarks, MaskPresetMarksAllAndUnmarkingReportsOnlyMarked) {
    script("<Alt+Enter>");
    int32_t position = 0;
    EXPECT_EQ(PVW_MARK_MUSTER(int16_t{1}, int16_t{0}, position), 1);
    EXPECT_EQ(marked().size(), index_.size());
    unmark_all();
    script("<Alt+Enter>");
    EXPECT_EQ(PVW_MARK_MUSTER(int16_t{2}, int16_t{0}, position), 0);
    script("<Esc>");
    EXPECT_EQ(PVW_MARK_MUSTER(int16_t{1}, int16_t{0}, position), 0);
    EXPECT_TRUE(marked().empty());
    EXPECT_EQ(PVW_MARK_MUSTER(int16_t{3}, int16_t{0}, position), -9);
}

TEST_F(PointMarks, NumberRangeUpsideDownMarksTheSame) {
    std::set<std::string> results[2];
    const char* bounds[2][2] = {{"123", "212"}, {"212", "123"}};
    for (int i = 0; i < 2; ++i) {
        unmark_all();
        script(erase() + bounds[i][0] + "\n<Tab>\n" + erase() + bounds[i][1] + "\n<Tab>\n<Alt+Enter>");
        int32_t position = 0;
        EXPECT_EQ(PVW_MARK_BEREICH(int16_t{1}, int16_t{0}, index_["5"], position), 1);
        results[i] = marked();
    }
    // In number order 212 comes before 1234.
    EXPECT_EQ(results[0], (std::set<std::string>{"123", "212"}));
    EXPECT_EQ(results[1], results[0]);
}

TEST_F(PointMarks, HeightRangeSkipsPointsWithoutHeight) {
    const int32_t flat = add("H0", 1.0, 1.0, 0.0, 0x0031);
    const int32_t none = add("H-", 2.0, 2.0, 0.0, 0x0011);
    index_["H0"] = flat, index_["H-"] = none;
    // Both bounds preset to 0 from the point without height.
    script("<Alt+Enter>");
    int32_t position = 0;
    EXPECT_EQ(PVW_MARK_HOEHE(int16_t{1}, int16_t{0}, none, position), 1);
    EXPECT_EQ(marked(), (std::set<std::string>{"H0"}));
}

// Every point with lower <= code <= upper, whether the point code table
// holds the code or not: a bound beyond the table, codes between, and an
// uncoded point's preset 0.
TEST_F(PointMarks, CodeRangeTakesCodesTheTableLacks) {
    ASSERT_NO_FATAL_FAILURE(point_codes({3, 7}));
    for (const int16_t code : {3, 5, 7, 9, 11}) {
        const std::string n = "C" + std::to_string(code);
        index_[n] = add_remarked(n.c_str(), code, "");
    }
    script("<Tab>\n" + erase() + "9\n<Alt+Enter>");
    int32_t position = 0;
    EXPECT_EQ(PVW_MARK_KODE(int16_t{1}, int16_t{0}, index_["C3"], position), 1);
    EXPECT_EQ(marked(), (std::set<std::string>{"C3", "C5", "C7", "C9"}));
    EXPECT_TRUE(shown().empty());
    unmark_all();
    script("<Alt+Enter>");
    EXPECT_EQ(PVW_MARK_KODE(int16_t{1}, int16_t{0}, index_["5"], position), 1);
    EXPECT_EQ(marked(), (std::set<std::string>{"12", "123", "1234", "212", "5"}));
}

// The code-range mask as the user sees it: OK and Abbruch stand in the
// form's own button fields on its last line, and Tab from "bis" reaches
// OK, which marks, then Abbruch, which leaves the marks alone.
TEST_F(PointMarks, CodeRangeMaskKeepsItsButtonsInTheirFields) {
    ASSERT_NO_FATAL_FAILURE(point_codes({3, 7}));
    const int32_t c3 = add_remarked("C3", 3, "");
    index_["C3"] = c3;
    int32_t position = 0;
    script("<Tab>\n<Tab>\n<Tab>\n<Enter>");
    EXPECT_EQ(PVW_MARK_KODE(int16_t{1}, int16_t{0}, c3, position), 0);
    EXPECT_TRUE(marked().empty());
    mask_test::seen().clear();
    script("<Tab>\n<Tab>\n<Enter>");
    EXPECT_EQ(PVW_MARK_KODE(int16_t{1}, int16_t{0}, c3, position), 1);
    EXPECT_EQ(marked(), (std::set<std::string>{"C3"}));
    ASSERT_FALSE(mask_test::seen().empty());
    const std::vector<std::string>& rows = mask_test::seen().front().rows;
    ASSERT_GT(rows.size(), 5u);
    // Fields 3 and 4 of the form are on line 5 at columns 8 and 24; a
    // button's label ("  OK", " Abbruch") is centred on its field's column.
    EXPECT_EQ(rows[5].find("OK"), 8u) << rows[5];
    EXPECT_EQ(rows[5].find("Abbruch"), 21u) << rows[5];
    for (size_t r = 0; r < 5; ++r) EXPECT_EQ(rows[r].find("Abbruch"), std::string::npos) << rows[r];
}

// A marking mask ends its work only on Enter: a click on another button
// (code 10001) while it waits leaves it open, so Esc after it marks
// nothing and Enter after it marks as the mask says. Every marking mask.
TEST_F(PointMarks, AForeignButtonNeitherMarksNorEndsTheMask) {
    const int32_t p5 = index_["5"];
    struct Case {
        const char* name;
        std::function<int16_t(int16_t mode, int32_t& position)> run;
    } cases[] = {
        {"number mask", [](int16_t mode, int32_t& pos) { return PVW_MARK_MUSTER(mode, int16_t{0}, pos); }},
        {"number range", [&](int16_t mode, int32_t& pos) { return PVW_MARK_BEREICH(mode, int16_t{0}, p5, pos); }},
        {"height range", [&](int16_t mode, int32_t& pos) { return PVW_MARK_HOEHE(mode, int16_t{0}, p5, pos); }},
        {"code range", [&](int16_t mode, int32_t& pos) { return PVW_MARK_KODE(mode, int16_t{0}, p5, pos); }},
        {"protection", [](int16_t mode, int32_t& pos) { return PVW_MARK_SCHUTZ(mode, int16_t{0}, pos); }},
    };
    ASSERT_NO_FATAL_FAILURE(screen_test::add_input_object(foreign_button_object));
    const int16_t windows = screen::window_count();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PKFLG(int16_t{12}, p5, int16_t{1});
        for (const int16_t mode : {int16_t{1}, int16_t{2}}) {
            foreign_button() = ForeignButton{windows};
            script("<Esc>");
            int32_t position = -1;
            EXPECT_EQ(c.run(mode, position), 0);
            EXPECT_TRUE(foreign_button().clicked);
            EXPECT_EQ(marked(), (std::set<std::string>{"5"})) << mode;
            EXPECT_EQ(position, -1);
            EXPECT_EQ(screen::window_count(), windows);
        }
        // Enter after the click does the work: "5" unmarked by its own
        // preset (protection: no point is protected).
        foreign_button() = ForeignButton{windows};
        script("<Alt+Enter>");
        int32_t position = -1;
        const bool protection = std::string(c.name) == "protection";
        EXPECT_EQ(c.run(int16_t{2}, position), protection ? 0 : 1);
        EXPECT_TRUE(foreign_button().clicked);
        EXPECT_EQ(marked().empty(), !protection);
        unmark_all();
    }
}

// Each marking mask with the registry full at each object it makes: one
// short of a field would take OK at presets the user never saw (an unseen
// "?" pattern marks, in mode 2 unmarks, every point; an unseen switch stays
// yes). Such a mask never runs: nothing is marked or unmarked and the
// routine answers -9. A mask the user saw marks as typed. (The code range,
// whose fields are the site plan's code pickers, follows.)
TEST_F(PointMarks, AMaskShortOfAFieldMarksNothing) {
    index_["H1"] = add("H1", 1.0, 1.0, 1.0);
    index_["H3"] = add("H3", 3.0, 3.0, 3.0);
    int16_t bits = 16;
    ASSERT_EQ(PDB_PFLG(int16_t{4}, index_["12"], int16_t{1}, bits), 0);
    bits = 32;
    ASSERT_EQ(PDB_PFLG(int16_t{4}, index_["123"], int16_t{1}, bits), 0);
    std::set<std::string> all;
    for (const auto& [n, i] : index_) all.insert(n);
    const std::set<std::string> none;
    struct Case {
        const char* what;
        std::set<std::string> before;
        std::string keys;
        std::function<int16_t(int32_t& position)> run;
        std::set<std::string> after;
    };
    const Case cases[] = {
        {"number mask",
         none,
         erase() + "12??????????????\n<Alt+Enter>",
         [](int32_t& p) { return PVW_MARK_MUSTER(int16_t{1}, int16_t{0}, p); },
         {"12", "123", "1234"}},
        {"number mask, unmarking",
         all,
         erase() + "12??????????????\n<Alt+Enter>",
         [](int32_t& p) { return PVW_MARK_MUSTER(int16_t{2}, int16_t{0}, p); },
         {"212", "5", "H1", "H3"}},
        {"number range",
         none,
         erase() + "123\n<Tab>\n" + erase() + "212\n<Tab>\n<Alt+Enter>",
         [&](int32_t& p) { return PVW_MARK_BEREICH(int16_t{1}, int16_t{0}, index_["5"], p); },
         {"123", "212"}},
        {"height range",
         none,
         erase() + "0\n<Tab>\n" + erase() + "2\n<Tab>\n<Alt+Enter>",
         [&](int32_t& p) { return PVW_MARK_HOEHE(int16_t{1}, int16_t{0}, index_["H3"], p); },
         {"H1"}},
        {"protection",
         none,
         "<Tab>\nN\n<Alt+Enter>",
         [](int32_t& p) { return PVW_MARK_SCHUTZ(int16_t{1}, int16_t{0}, p); },
         {"12"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int32_t position = 0;
        bool failed_seen = false;
        const int64_t objects = object_walk(
            [&] {
                unmark_all();
                for (const std::string& n : c.before) PKFLG(int16_t{12}, index_[n], int16_t{1});
                script(c.keys);
            },
            [&] { return int64_t{c.run(position)}; },
            [&](bool fired, int64_t result) {
                if (result == 1) {
                    EXPECT_EQ(marked(), c.after);
                    return;
                }
                EXPECT_TRUE(fired) << result;
                EXPECT_EQ(result, -9);
                EXPECT_EQ(marked(), c.before) << "marked by a mask short of a field";
                failed_seen = true;
            });
        EXPECT_GE(objects, 2);
        EXPECT_TRUE(failed_seen) << "no field refused";
    }
}

// The code range with the registry full at each object it makes: a code
// picker short of its input field is none, so the mask never runs on the
// preset (the current point's code) the user could not change: nothing is
// marked and the routine answers -9; a mask the user saw marks as typed.
TEST_F(PointMarks, ACodeRangeMaskShortOfAFieldMarksNothing) {
    ASSERT_NO_FATAL_FAILURE(point_codes({3, 7}));
    for (const int16_t code : {3, 5, 9}) {
        const std::string n = "C" + std::to_string(code);
        index_[n] = add_remarked(n.c_str(), code, "");
    }
    int32_t position = 0;
    bool failed_seen = false;
    const int64_t objects = object_walk(
        [&] {
            unmark_all();
            script("<Tab>\n" + erase() + "5\n<Alt+Enter>");
        },
        [&] { return int64_t{PVW_MARK_KODE(int16_t{1}, int16_t{0}, index_["C3"], position)}; },
        [&](bool fired, int64_t result) {
            if (result == 1) {
                EXPECT_EQ(marked(), (std::set<std::string>{"C3", "C5"}));
                return;
            }
            EXPECT_TRUE(fired) << result;
            EXPECT_EQ(result, -9);
            EXPECT_TRUE(marked().empty()) << "marked by a mask short of a field";
            failed_seen = true;
        });
    EXPECT_GE(objects, 4);
    EXPECT_TRUE(failed_seen) << "no field refused";
}

// Where the top window stood at each wait (top, left).
std::vector<std::pair<int16_t, int16_t>>& places_seen() {
    static std::vector<std::pair<int16_t, int16_t>> p;
    return p;
}
int32_t place_watcher(const int16_t& message, void*, void*, void*) {
    if (message == screen::kPozMsgSize) return sizeof(screen::PozHeader);
    if (message == screen::kInpMsgStart && screen::window_count() > 0) {
        const WindowRecord& w = *screen::window_at(screen::window_count());
        places_seen().push_back({w.top, w.left});
    }
    return 0;
}

// Each marking form opens where it was last closed: the height range
// (one row more than the number mask, so centred one row higher) opens
// at its own place after the number mask was closed at another.
TEST_F(PointMarks, EachMarkingFormKeepsItsOwnPlace) {
    ASSERT_NO_FATAL_FAILURE(screen_test::add_input_object(place_watcher));
    const auto opened_at = [](const std::function<void()>& run) {
        places_seen().clear();
        run();
        return places_seen().empty() ? std::pair<int16_t, int16_t>{-1, -1} : places_seen().front();
    };
    int32_t position = 0;
    const int32_t p5 = index_["5"];
    const auto height = [&] {
        script("<Esc>");
        PVW_MARK_HOEHE(int16_t{1}, int16_t{0}, p5, position);
    };
    const auto number = [&] {
        script("<Esc>");
        PVW_MARK_MUSTER(int16_t{1}, int16_t{0}, position);
    };
    const auto first = opened_at(height);
    const auto other = opened_at(number);
    ASSERT_NE(first, other);
    EXPECT_EQ(opened_at(height), first);
    EXPECT_EQ(opened_at(number), other);
}

// F1 in a marking mask opened from the point table (whose own help context
// is pushed) shows the marking page.
TEST_F(PointMarks, F1InAMarkingMaskShowsTheMarkingPage) {
    const velk::help::Context table(int16_t{7130}, int16_t{0});
    mask_test::seen().clear();
    script("<F1>\n<Esc>\n<Esc>");
    int32_t position = 0;
    EXPECT_EQ(PVW_MARK_MUSTER(int16_t{1}, int16_t{0}, position), 0);
    bool marking = false, table_page = false;
    for (const mask_test::Seen& v : mask_test::seen())
        for (const std::string& r : v.rows) {
            marking = marking || r.find("Punkte markieren") != std::string::npos;
            table_page = table_page || r.find("Punkttabelle") != std::string::npos;
        }
    EXPECT_TRUE(marking);
    EXPECT_FALSE(table_page);
}

TEST_F(PointMarks, ProtectionFilterTakesTheChosenRespects) {
    ptbase::PKT_SATZ p{};
    ASSERT_EQ(PDB_PLES(int16_t{0}, index_["5"], p), 0);
    EXPECT_EQ(PVW_SCHUTZ_FILTER(int16_t{1}, 1), 0);
    EXPECT_EQ(PVW_SCHUTZ_FILTER(int16_t{2}, 0), 0);
    EXPECT_EQ(PVW_SCHUTZ_FILTER(int16_t{3}, 0), -99);
    const MarkTest none = [](const int16_t&, const int32_t&) { return int16_t{0}; };
    int32_t position = -1;
    EXPECT_EQ(PVW_MARK_FILTER(int16_t{16}, int16_t{0}, none, position), 0);
    EXPECT_EQ(position, -1);
    const MarkTest odd = [](const int16_t&, const int32_t& index) { return static_cast<int16_t>(index % 2); };
    EXPECT_EQ(PVW_MARK_FILTER(int16_t{16}, int16_t{0}, odd, position), 1);
    for (const auto& [n, i] : index_) EXPECT_EQ(PKFLG(int16_t{1}, i, int16_t{1}) == 1, i % 2 == 1) << n;
    EXPECT_EQ(PVW_MARK_FILTER(int16_t{1}, int16_t{0}, odd, position), 1);
    EXPECT_TRUE(marked().empty());
}

class MarkedChange : public PointMarks {
  protected:
    static void prefix(const std::string& add) {
        uint8_t r[256];
        ASSERT_EQ(PVW_EINS_11507(int16_t{1}, r), 0);
        for (size_t at : {2, 20, 38, 68, 72, 112, 114, 116, 118, 120, 122}) velk::put_le16(r + at, 0);
        velk::put_le16(r + 2, 1);
        const std::string f = field(add, 16);
        std::memcpy(r + 4, f.data(), 16);
        ASSERT_EQ(PVW_EINS_11507(int16_t{2}, r), 0);
    }
    static std::string protocol() {
        std::ifstream in("AND_PROT.ASC", std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    std::string stored(int32_t index) {
        ptbase::PKT_SATZ p{};
        PDB_PLES(int16_t{0}, index, p);
        std::string s(p.number, 16);
        return s.substr(0, s.find_last_not_of(' ') + 1);
    }
};

TEST_F(MarkedChange, NothingMarkedChangesNothingAndWritesNoFile) {
    prefix("B");
    EXPECT_EQ(PVW_AND_MARK(int16_t{0}, int16_t{0}), 0);
    EXPECT_FALSE(std::filesystem::exists("AND_PROT.ASC"));
    EXPECT_EQ(stored(index_["12"]), "12");
    EXPECT_EQ(PVW_AND_MARK(int16_t{1}, int16_t{0}), -9);
}

TEST_F(MarkedChange, ProtocolHoldsOnlyTheFailuresOfTheRun) {
    const int32_t longer = add("123456789012345", 9.0, 9.0);
    for (const char* n : {"12", "5"}) PKFLG(int16_t{12}, index_[n], int16_t{1});
    PKFLG(int16_t{12}, longer, int16_t{1});
    prefix("AB");
    answers() = {1};
    EXPECT_EQ(PVW_AND_MARK(int16_t{0}, int16_t{0}), 1);
    EXPECT_EQ(stored(index_["12"]), "AB12");
    EXPECT_EQ(stored(index_["5"]), "AB5");
    EXPECT_EQ(stored(longer), "123456789012345");
    EXPECT_EQ(protocol(), field("123456789012345", 16) + "\n");
    EXPECT_TRUE(was_shown(7405));
    for (const Shown& s : shown())
        if (s.text == 7405) {
            EXPECT_EQ(s.kind, 4) << "yes/no with a beep";
        }
    // The marks stay.
    EXPECT_EQ(PKFLG(int16_t{1}, index_["12"], int16_t{1}), 1);
    EXPECT_EQ(PKFLG(int16_t{1}, longer, int16_t{1}), 1);

    // A second run that fails nowhere leaves an empty protocol and asks nothing.
    PKFLG(int16_t{11}, longer, int16_t{-2});
    shown().clear();
    prefix("C");
    EXPECT_EQ(PVW_AND_MARK(int16_t{0}, int16_t{0}), 1);
    EXPECT_EQ(stored(index_["12"]), "CAB12");
    EXPECT_EQ(protocol(), "");
    EXPECT_FALSE(was_shown(7405));
}

// The protocol file cannot be made (a folder stands where its work file
// goes): no point is changed, and the user is told.
TEST_F(MarkedChange, ProtocolThatCannotBeMadeChangesNothing) {
    ptmgr::set_ascii_hook(nullptr);
    std::filesystem::create_directory("AND_PROT.ASC.$$$");
    PKFLG(int16_t{12}, index_["12"], int16_t{1});
    prefix("B");
    EXPECT_EQ(PVW_AND_MARK(int16_t{0}, int16_t{0}), 0);
    EXPECT_EQ(stored(index_["12"]), "12");
    EXPECT_TRUE(was_shown(23605));
    EXPECT_FALSE(was_shown(7405));
}

// A failed point whose line the protocol refused: the protocol is told as
// not written, not offered as the list of every failure.
TEST_F(MarkedChange, AProtocolLineThatIsRefusedIsToldAsNotWritten) {
    ptmgr::set_ascii_hook([](int16_t what, int16_t object, int32_t index, const char* name, int32_t name_len) {
        if (what == 1) return int16_t{-99};
        return ascii_file(what, object, index, name, name_len);
    });
    const int32_t longer = add("123456789012345", 9.0, 9.0);
    for (const char* n : {"12", "5"}) PKFLG(int16_t{12}, index_[n], int16_t{1});
    PKFLG(int16_t{12}, longer, int16_t{1});
    prefix("AB");
    answers() = {1};  // should the protocol be offered: not opened
    EXPECT_EQ(PVW_AND_MARK(int16_t{0}, int16_t{0}), 1);
    EXPECT_EQ(stored(index_["12"]), "AB12");
    EXPECT_EQ(stored(longer), "123456789012345");
    EXPECT_TRUE(was_shown(23606));
    EXPECT_FALSE(was_shown(7405));
}

TEST_F(MarkedChange, CodeFromTheRemarkForEveryLineOfTheTable) {
    code_from_remark("REM.TAB");
    const std::pair<const char*, int16_t> cases[] = {{"Stein", 77}, {"Baum", 12}, {"Mauer", 30}};
    std::vector<int32_t> points;
    for (const auto& [remark, code] : cases) {
        points.push_back(add_remarked(remark, 1, remark));
        PKFLG(int16_t{12}, points.back(), int16_t{1});
    }
    // Refused points (only where the walk refuses the job): the protocol is
    // not opened in the editor, which no key script here would close.
    answers() = {1};
    EXPECT_EQ(PVW_AND_MARK(int16_t{0}, int16_t{0}), 1);
    for (size_t i = 0; i < points.size(); ++i) {
        ptbase::PKT_SATZ p{};
        ASSERT_EQ(PDB_PLES(int16_t{0}, points[i], p), 0);
        EXPECT_EQ(p.code, cases[i].second) << cases[i].first;
    }
}

// A change that puts the heights out of the database's range: the first
// refusal's box offers "Abbruch", and "Abbruch" ends the run there, without
// a box for every further point and without the question about failures.
TEST_F(MarkedChange, AbbruchOnARefusedPointEndsTheRun) {
    uint8_t r[256];
    ASSERT_EQ(PVW_EINS_11507(int16_t{1}, r), 0);
    for (size_t at : {2, 20, 38, 68, 72, 112, 114, 116, 118, 120, 122}) velk::put_le16(r + at, 0);
    velk::put_le16(r + 116, 1);
    velk::put_f64(r + 140, 15000.0);
    ASSERT_EQ(PVW_EINS_11507(int16_t{2}, r), 0);
    for (const char* n : {"12", "123", "1234"}) PKFLG(int16_t{12}, index_[n], int16_t{1});
    ptmgr::set_message_hook(nullptr);
    // Abbruch in every box that comes, then "nein" to a question.
    script("<Tab>\n<Enter>\n<Tab>\n<Enter>\n<Tab>\n<Enter>\nn");
    mask_test::seen().clear();
    EXPECT_EQ(PVW_AND_MARK(int16_t{0}, int16_t{0}), 1);
    ASSERT_EQ(mask_test::seen().size(), 1u);
    std::string box;
    for (const std::string& row : mask_test::seen()[0].rows) box += row + "\n";
    EXPECT_NE(box.find("Die H\x94he des Punktes 12 ist unzul\x84ssig!"), std::string::npos) << box;
    EXPECT_NE(box.find("Abbruch"), std::string::npos) << box;
    for (const char* n : {"12", "123", "1234"}) {
        ptbase::PKT_SATZ p{};
        ASSERT_EQ(PDB_PLES(int16_t{0}, index_[n], p), 0);
        EXPECT_EQ(p.height, 50.0) << n;
    }
    EXPECT_EQ(protocol(), "");
}

// With nothing marked no progress display opens, however many points
// there are; with one marked of as many it does.
TEST_F(MarkedChange, NothingMarkedOpensNoProgressDisplay) {
    for (int i = 1; i <= 600; ++i) add(("P" + std::to_string(i)).c_str(), i, i);
    static int opened = 0;
    opened = 0;
    ptmgr::set_progress_hook([](int16_t what, int16_t, int32_t) {
        if (what == 0) ++opened;
        return int16_t{1};
    });
    EXPECT_EQ(PVW_AND_MARK(int16_t{0}, int16_t{0}), 0);
    EXPECT_EQ(opened, 0);
    PKFLG(int16_t{12}, index_["12"], int16_t{1});
    EXPECT_EQ(PVW_AND_MARK(int16_t{0}, int16_t{0}), 1);
    EXPECT_EQ(opened, 1);
    ptmgr::set_progress_hook(nullptr);
}

TEST_F(MarkedChange, StopWhileCollectingChangesNothing) {
    // The stop key is polled every thousand points.
    for (int i = 1; i <= 1000; ++i) add(("S" + std::to_string(i)).c_str(), i, i);
    PKFLG(int16_t{12}, index_["12"], int16_t{1});
    prefix("B");
    ptmgr::set_stop_hook([] { return true; });
    EXPECT_EQ(PVW_AND_MARK(int16_t{0}, int16_t{0}), 0);
    EXPECT_EQ(stored(index_["12"]), "12");
    EXPECT_FALSE(std::filesystem::exists("AND_PROT.ASC"));
}

}  // namespace
}  // namespace ptmgr_test
