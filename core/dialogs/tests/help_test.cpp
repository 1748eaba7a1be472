// Help pages: the window's size, pages and status line, links by key and
// by mouse (numbers, relative numbers, anchors, names through the
// extension object), the history, the context stack of "$HILFE", and F1
// in a message box.
#include "velk/help.h"

#include <gtest/gtest-spi.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "alloc_walk.h"
#include "dialog_fixture.h"
#include "help_check.h"
#include "runtime/texttables.h"
#include "velk/edit.h"
#include "velk/le.h"
#include "velk/texts_table.h"

namespace {

using dialog_test::DialogTest;
using dialog_test::Seen;
using dialog_test::seen;
using dialog_test::steps;

// Test help texts use the numbers 20600 and up.
std::string help_text(uint16_t rows, uint16_t columns, std::initializer_list<std::string> lines) {
    uint8_t header[10];
    const uint16_t words[5] = {rows, columns, 5, 3, 10};
    for (int i = 0; i < 5; ++i) velk::put_le16(header + 2 * i, words[i]);
    std::string s(reinterpret_cast<const char*>(header), sizeof header);
    for (const std::string& line : lines) s += line + '\0';
    return s;
}

// "═══ Seite p/n ═══" in code page 850.
std::string status(int page, int count) {
    return "\xCD\xCD\xCD Seite " + std::to_string(page) + "/" + std::to_string(count) + " \xCD\xCD\xCD";
}

bool contains(const std::string& row, const std::string& part) { return row.find(part) != std::string::npos; }

void key(plat::Key k, uint8_t ch = 0) { DialogTest::post_key(k, ch); }

// An extension object that resolves the name "PROJEKT" and records the links followed.
struct Followed {
    std::vector<std::pair<int16_t, int16_t>> pairs;
    std::string asked;
};
Followed g_followed;

int32_t extension(const int16_t& message, void*, void* a, void*) {
    if (message == screen::kPozMsgSize) return sizeof(screen::PozHeader);
    if (message == 1012) {
        g_followed.asked = static_cast<const char*>(a);
        return g_followed.asked == "PROJEKT" ? 20601 : 0;
    }
    if (message == 1011) {
        const auto* p = static_cast<const int16_t*>(a);
        g_followed.pairs.emplace_back(p[0], p[1]);
    }
    return 0;
}

class HelpWindow : public DialogTest {
  protected:
    void SetUp() override {
        DialogTest::SetUp();
        std::vector<velk::texttab::Text> texts = {
            {20600, help_text(10, 40, {"Nur eine Seite", "@Zweiter@20601@ und @@ Ende"})},
            {20601, help_text(10, 40, {"Seite eins", "\\@150@", "Seite zwei"})},
            {20602, help_text(10, 40, {"@a@+1:2@ @b@20601:150@ @c@projekt:150@ @d@0@ @e@PROJ.EKT@"})},
            {20603, help_text(10, 40, {"\\@7@", "p1", "\\", "p2", "\\", "p3"})},
            {20630, help_text(30, 90, {"gross"})},
            {20631, help_text(3, 20, {"klein"})},
            {20632, help_text(1, 40, {"zu flach"})},
        };
        for (int i = 0; i < 12; ++i)
            texts.push_back({static_cast<uint32_t>(20610 + i),
                             help_text(10, 40, {"Text " + std::to_string(20610 + i), "@weiter@+1@"})});
        table_ = velk::texttab::build_table(texts);
        module_ = velk::texttable_attach("TESTHLP.DLL", table_.data(), static_cast<uint32_t>(table_.size()));
        g_followed = {};
    }
    void TearDown() override {
        velk::texttable_detach(module_);
        DialogTest::TearDown();
    }
    static void show(int16_t id) {
        HILFEW(id);
        EXPECT_EQ(screen::window_count(), 1) << "the help window is closed again";
        EXPECT_TRUE(steps().empty()) << "steps left over";
    }
    std::vector<uint8_t> table_;
    uint32_t module_ = 0;
};

TEST_F(HelpWindow, OnePageStatusLineAndLinkLabels) {
    steps().push_back([](const Seen& s) {
        EXPECT_EQ(s.row(0).substr(0, 14), "Nur eine Seite");
        EXPECT_EQ(s.row(1).substr(0, 16), "Zweiter und @ En");
        EXPECT_TRUE(contains(s.row(s.height), status(1, 1))) << s.row(s.height);
        EXPECT_TRUE(contains(s.row(-1), "erster Text"));
        EXPECT_TRUE(contains(s.row(s.height),
                             "schlie\xE1"
                             "en"));
        key(plat::Key::kPageDown);  // the down button is off on the last page
    });
    steps().push_back([](const Seen& s) {
        EXPECT_TRUE(contains(s.row(s.height), status(1, 1)));
        key(plat::Key::kEscape);
    });
    show(20600);
}

TEST_F(HelpWindow, PagesAndAnchors) {
    steps().push_back([](const Seen& s) {
        EXPECT_EQ(s.row(0).substr(0, 10), "Seite eins");
        EXPECT_TRUE(contains(s.row(s.height), status(1, 2)));
        key(plat::Key::kPageDown);
    });
    steps().push_back([](const Seen& s) {
        EXPECT_EQ(s.row(0).substr(0, 10), "Seite zwei");
        EXPECT_TRUE(contains(s.row(s.height), status(2, 2)));
        key(plat::Key::kPageUp);
    });
    steps().push_back([](const Seen& s) {
        EXPECT_TRUE(contains(s.row(s.height), status(1, 2)));
        key(plat::Key::kEscape);
    });
    show(20601);

    // A break line first only names the first page's anchor.
    steps().push_back([](const Seen& s) {
        EXPECT_EQ(s.row(0).substr(0, 3), "p1 ");
        EXPECT_TRUE(contains(s.row(s.height), status(1, 3)));
        key(plat::Key::kEscape);
    });
    show(20603);
}

TEST_F(HelpWindow, WindowSizeFromTheHeader) {
    struct Case {
        int16_t text;
        int16_t height, width;  // outer
    };
    velk_test::allow_missing_help(20699);  // no such text: the window says so
    for (const Case& c : {Case{20630, 25, 80}, Case{20631, 12, 42}, Case{20699, 12, 42}}) {
        steps().push_back([c](const Seen& s) {
            EXPECT_EQ(s.height + 2, c.height) << c.text;
            EXPECT_EQ(s.width + 2, c.width) << c.text;
            if (c.text == 20699) {
                EXPECT_TRUE(contains(s.row(1), "Hilfetext nicht gefunden!"));
            }
            key(plat::Key::kEscape);
        });
        show(c.text);
    }
}

TEST_F(HelpWindow, LinksByKeyAndMouseAndBack) {
    steps().push_back([](const Seen& s) { DialogTest::click_label(s, 0, "b"); });  // 20601 at anchor 150
    steps().push_back([](const Seen& s) {
        EXPECT_EQ(s.row(0).substr(0, 10), "Seite zwei");
        DialogTest::click_label(s, -1, "voriger Text");
    });
    steps().push_back([](const Seen& s) {
        EXPECT_EQ(s.row(0).substr(0, 9), "a b c d e");
        key(plat::Key::kNone, '1');  // +1:2 -> 20603, page 2
    });
    steps().push_back([](const Seen& s) {
        EXPECT_EQ(s.row(0).substr(0, 3), "p2 ");
        key(plat::Key::kPageDown);
    });
    steps().push_back([](const Seen& s) {
        EXPECT_EQ(s.row(0).substr(0, 3), "p3 ");
        DialogTest::click_label(s, -1, "voriger Text");
    });
    steps().push_back([](const Seen& s) {
        EXPECT_EQ(s.row(0).substr(0, 9), "a b c d e");
        key(plat::Key::kNone, '3');  // names are no links without the extension object
    });
    steps().push_back([](const Seen& s) {
        EXPECT_EQ(s.row(0).substr(0, 9), "a b c d e");
        DialogTest::click_label(s, 0, "d");  // target 0: no link
        key(plat::Key::kPageDown);           // (the click inside is swallowed: the wait goes on)
    });
    steps().push_back([](const Seen& s) {
        EXPECT_EQ(s.row(0).substr(0, 9), "a b c d e");
        key(plat::Key::kEscape);
    });
    show(20602);
}

TEST_F(HelpWindow, NamesResolvedByTheExtensionObject) {
    const PozHandler h = extension;
    const int16_t zero = 0, size = sizeof(screen::PozHeader);
    const int16_t object = POZ_NEU(zero, h, zero, zero, size);
    ASSERT_GT(object, 0);
    ASSERT_EQ(HLF_ERWOBJ(int16_t{1}, object), 0);
    steps().push_back([](const Seen&) { key(plat::Key::kNone, '3'); });
    steps().push_back([](const Seen& s) {
        EXPECT_EQ(s.row(0).substr(0, 10), "Seite zwei");
        key(plat::Key::kEscape);
    });
    show(20602);
    EXPECT_EQ(g_followed.pairs, (std::vector<std::pair<int16_t, int16_t>>{{20601, 150}}));
    EXPECT_EQ(g_followed.asked, "PROJEKT");  // the last name asked: "PROJ.EKT" without its point
    EXPECT_EQ(HLF_ERWOBJ(int16_t{0}, int16_t{0}), 0);
    EXPECT_EQ(HLF_ERWOBJ(int16_t{7}, int16_t{0}), -1);
}

// A click outside the window closes it; one inside, off the buttons and
// links, leaves it open.
TEST_F(HelpWindow, ClickOutsideCloses) {
    steps().push_back([](const Seen& s) {
        EXPECT_EQ(s.row(0).substr(0, 10), "Seite eins");
        DialogTest::post_click(static_cast<int16_t>(s.top + 4), static_cast<int16_t>(s.left + 5));
        key(plat::Key::kPageDown);
    });
    steps().push_back([](const Seen& s) {
        EXPECT_EQ(s.row(0).substr(0, 10), "Seite zwei") << "a click inside keeps the window";
        DialogTest::post_click(int16_t{0}, int16_t{0});
    });
    steps().push_back([](const Seen&) {
        ADD_FAILURE() << "a click outside did not close the window";
        key(plat::Key::kEscape);
    });
    HILFEW(int16_t{20601});
    EXPECT_EQ(screen::window_count(), 1) << "the help window is closed again";
    EXPECT_EQ(steps().size(), 1u);
    EXPECT_EQ(seen().size(), 2u);
}

TEST_F(HelpWindow, HistoryKeepsTheLastTen) {
    for (int i = 0; i < 11; ++i) steps().push_back([](const Seen&) { key(plat::Key::kNone, '1'); });
    steps().push_back([](const Seen& s) {
        EXPECT_EQ(s.row(0).substr(0, 10), "Text 20621");
        DialogTest::click_label(s, -1, "erster Text");
    });
    steps().push_back([](const Seen& s) {
        EXPECT_EQ(s.row(0).substr(0, 10), "Text 20611");
        DialogTest::click_label(s, -1, "voriger Text");  // the history is empty now: off
        key(plat::Key::kNone, '9');                      // no such link: ignored
    });
    steps().push_back([](const Seen& s) {
        EXPECT_EQ(s.row(0).substr(0, 10), "Text 20611");
        key(plat::Key::kEscape);
    });
    show(20610);
}

TEST_F(HelpWindow, ContextsOfTheNamedHelpObject) {
    EXPECT_EQ(HLF_ALT(), -1);  // no object yet
    HILFE(int16_t{20600});
    EXPECT_EQ(HLF_INFO(int16_t{1}), 20600);
    for (int i = 1; i <= 11; ++i) EXPECT_EQ(HLF_NEU(static_cast<int16_t>(20609 + i), int16_t{1}), std::min(i, 10));
    EXPECT_EQ(HLF_INFO(int16_t{1}), 20620);
    EXPECT_EQ(HLF_INFO(int16_t{0}), 0);
    EXPECT_EQ(HLF_ALT(), 9);
    EXPECT_EQ(HLF_INFO(int16_t{1}), 20618);  // the eleventh push overwrote the tenth
    // F1 with id 0 shows the innermost context.
    steps().push_back([](const Seen& s) {
        EXPECT_EQ(s.row(0).substr(0, 10), "Text 20618");
        key(plat::Key::kEscape);
    });
    HLF_ZEIG(int16_t{0}, int16_t{1});
    EXPECT_TRUE(steps().empty());
    HLF_INI();
    EXPECT_EQ(HLF_INFO(int16_t{1}), 20618);  // the contexts stay with their object
    EXPECT_EQ(velk::help::page_word(), 0);
}

// Every help request the window could not show fails the test that makes
// it (the help check of the test programs), whichever routine asks.
TEST_F(HelpWindow, RequestsItCannotShowFailTheTest) {
    struct Case {
        void (*request)();
        const char* failure;  // nullptr: none
    };
    const Case cases[] = {
        {[] { HLF_NEU(int16_t{20601}, int16_t{150}); }, nullptr},
        {[] { HLF_NEU(int16_t{20601}, int16_t{2}); }, nullptr},
        {[] { HLF_NEU(int16_t{20603}, int16_t{7}); }, nullptr},  // one past the pages, the first anchored so
        {[] { HLF_NEU(int16_t{20601}, int16_t{0}); }, nullptr},
        {[] { HILFE(int16_t{0}); }, nullptr},
        {[] { HLF_NEU(int16_t{10000}, int16_t{1}); }, nullptr},  // a page outside the libraries
        {[] { HLF_NEU(int16_t{20601}, int16_t{3}); }, "help text 20601, page or anchor 3: no such page"},
        {[] { HLF_NEU(int16_t{20601}, int16_t{160}); }, "help text 20601, page or anchor 160: no such anchor"},
        {[] { HILFE(int16_t{20698}); }, "help text 20698, page or anchor 1: no such text"},
        {[] { IHILFE(int16_t{20632}); }, "help text 20632, page or anchor 1: no usable head"},
        {[] {
             steps().push_back([](const Seen&) { key(plat::Key::kEscape); });
             HLF_ZEIG(int16_t{20698}, int16_t{1});
         },
         "help text 20698, page or anchor 1: no such text"},
        {[] {
             int16_t v = 0;
             const int16_t zero = 0, h = EDT_INT(zero, int16_t{10}, zero, velk::to_addr(&v), int16_t{2}, int16_t{1});
             EDT_HILF(int16_t{20601}, int16_t{170}, h, zero);
             POZ_LOE(h);
         },
         "help text 20601, page or anchor 170: no such anchor"},
    };
    for (const Case& c : cases) {
        testing::TestPartResultArray failures;
        {
            const testing::ScopedFakeTestPartResultReporter intercept(
                testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
            c.request();
        }
        if (c.failure == nullptr) {
            EXPECT_EQ(failures.size(), 0) << failures.GetTestPartResult(0).message();
        } else {
            ASSERT_EQ(failures.size(), 1) << c.failure;
            EXPECT_TRUE(contains(failures.GetTestPartResult(0).message(), c.failure))
                << failures.GetTestPartResult(0).message();
        }
    }
    // A test that asks for a missing text on purpose says so.
    velk_test::allow_missing_help(20698);
    HILFE(int16_t{20698});
    HILFE(int16_t{0});
}

TEST_F(HelpWindow, F1InAMessageBoxShowsItsHelp) {
    steps().push_back([](const Seen& s) {
        EXPECT_TRUE(contains(s.row(s.height), "Hilfe F1"));
        key(plat::Key::kF1);
    });
    steps().push_back([](const Seen& s) {
        EXPECT_EQ(s.row(0).substr(0, 14), "Nur eine Seite");
        key(plat::Key::kEscape);
    });
    steps().push_back([](const Seen& s) {
        EXPECT_TRUE(contains(s.row(0), "Vorgang abbrechen?"));
        key(plat::Key::kEnter);
    });
    const int16_t kind = 0, position = 0, n = 748, length = 0, help = 20600, object = 0;
    EXPECT_EQ(MLD_ALLG(kind, position, n, "", 0, length, help, object), 0);
    EXPECT_TRUE(steps().empty());
}

}  // namespace

namespace {

// Memory refused while a context is set: the caller still gets the context
// it had, to give back later, never -1, and the new one is set.
// Memory refused anywhere while a page is shown (the k-th allocation of
// the libraries, as the failure walk refuses it: the test's own watcher is
// left out): the help answers for itself (two beeps where it cannot go on),
// its window and key fields go, and the caller's window is the active one
// again with its help id.
TEST_F(HelpWindow, RefusedMemoryLeavesNoHelpWindowBehind) {
    const int16_t windows = static_cast<int16_t>(screen::window_count()), active = BF_INFO(int16_t{0});
    const int16_t had = IHILFE(int16_t{20603});
    bool fired = true;
    int64_t k = 1;
    for (; fired && k < 1000; ++k) {
        SCOPED_TRACE("allocation " + std::to_string(k) + " refused");
        steps().clear();
        steps().push_back([](const Seen&) { key(plat::Key::kEscape); });
        velk::guard_reset();
        plat::alloc_fail_arm(k, true);
        HILFEW(int16_t{20601});
        fired = plat::alloc_fail_fired();
        plat::alloc_fail_disarm();
        EXPECT_EQ(velk::guard_reports(), 0) << "the guard had to answer for " << velk::guard_last_routine();
        EXPECT_EQ(screen::window_count(), windows) << "a help window left open";
        EXPECT_EQ(BF_INFO(int16_t{0}), active);
        EXPECT_EQ(HLF_INFO(int16_t{1}), 20603);
        while (screen::window_count() > windows) RWIND();
        FLUSH();
    }
    EXPECT_GT(k, 2);
    EXPECT_FALSE(fired);
    IHILFE(had);
}

TEST_F(HelpWindow, ARefusedContextCheckGivesBackTheContextItHad) {
    const int16_t had = IHILFE(int16_t{0});
    const int64_t steps =
        plat_test::allocation_walk([] { HILFE(int16_t{20601}); }, [] { return int64_t{IHILFE(int16_t{20603})}; },
                                   [](const plat_test::AllocStep& step, int64_t previous) {
                                       EXPECT_EQ(step.guarded, 0);
                                       EXPECT_EQ(previous, 20601);
                                       EXPECT_EQ(HLF_INFO(int16_t{1}), 20603);
                                   });
    EXPECT_GT(steps, 0);
    plat::alloc_fail_disarm();
    IHILFE(had);
}

}  // namespace

namespace {

// The library's own help pages open with their first line of text on the
// first row (the 10-byte header ends with the line separator).
TEST_F(HelpWindow, OwnPagesStartWithTheirFirstLine) {
    for (const auto& [page, title] :
         std::vector<std::pair<int16_t, std::string>>{{723, " Projektkoordinaten"},
                                                      {825, " Modulwechsel konfigurieren"},
                                                      {826, " Eingabe eines Modulwechsels"}}) {
        steps().push_back([title = title](const Seen& s) {
            EXPECT_EQ(s.row(0).substr(0, title.size()), title) << s.row(0);
            key(plat::Key::kEscape);
        });
        show(page);
    }
}

}  // namespace
