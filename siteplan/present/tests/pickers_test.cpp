// The code field checks a typed code against the code table (refused with
// a beep, or accepted and added when the caller wants new codes); layer,
// line-style and sheet names are checked against their tables; and the
// empty-value wrapper shows its field blank while the value is "empty".
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "filesys/dll.h"
#include "moved_texts.h"
#include "platform/memory.h"
#include "present_fixture.h"
#include "screen/registry.h"
#include "sitelib/files.h"
#include "sitelib/layers.h"
#include "sitelib/settings.h"
#include "sitelib/sheets.h"
#include "velk/cnf.h"
#include "screen/textout.h"
#include "sitelib/pickers.h"
#include "sitelib/plotrep.h"
#include "velk/edit.h"
#include "velk/mask.h"
#include "velk/messages.h"
#include "velk/texts.h"
#include "velk/texts_table.h"

using namespace present_test;

namespace {

class Pickers : public PresentTest {
  protected:
    void TearDown() override {
        KTB_ZU(int16_t{1}, int16_t{0});
        sitelib::store_reset();
        PresentTest::TearDown();
    }
    static int32_t call(int16_t message, int16_t handle, int16_t field, velk::addr32_t a = 0) {
        int16_t b = field;
        return POZ_CALL(message, handle, &a, &b);
    }
    static std::string designation(int16_t code) {
        char d[40];
        int16_t c = code, status = -9;
        DK_LES(int16_t{0}, int16_t{6}, c, d, 40, status);
        return status == 0 ? velk::field_string(d, 40) : "missing";
    }
};

TEST_F(Pickers, CodeFieldChecksTheCodeTable) {
    code_file(project("SYKODE.STB"), {{5, "Baum"}});
    ASSERT_EQ(KTB_AUF(int16_t{0}, int16_t{6}), 0);
    struct Case {
        int16_t flags, code;
        const char* typed;
        int32_t answer;
        int beeps;
        const char* shown;
        const char* stored;  // the table's designation of code 7 afterwards
    };
    const Case cases[] = {
        {1, 5, "anders", 0, 0, "Baum", "missing"},  // a known code keeps its designation
        {1, 7, "Neu", 9, 1, "", "missing"},         // unknown: refused with a beep
        {1 | 2, 7, "Neu", 0, 0, "Neu", "missing"},  // accepted, not added
        {1 | 2 | 4, 7, "Neu", 0, 0, "Neu", "Neu"},  // accepted and added at the end
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        int16_t code = c.code;
        char text[40];
        velk::set_field(text, 40, c.typed);
        const int16_t h = MAF_DKOD(c.flags, int16_t{6}, velk::to_addr(&code), velk::to_addr(text), int16_t{1});
        ASSERT_GT(h, 0);
        const int32_t beeps = screen::beep_count();
        EXPECT_EQ(call(velk::msg::kFldCheck, h, 1), c.answer);
        EXPECT_EQ(screen::beep_count(), beeps + c.beeps);
        EXPECT_EQ(velk::field_string(text, 40), c.shown);
        call(velk::msg::kFldButtons, h, 1);  // the mask ends
        EXPECT_EQ(designation(7), c.stored);
        POZ_LOE(h);
    }
}

// A code picker short of a part is none: with the registry full at each
// object it makes (itself, the code field, the designation field), it
// answers below 0 and leaves no object behind, so no mask binds a picker
// without its field. Its own designation buffer goes with it.
TEST_F(Pickers, ACodePickerShortOfAPartIsNone) {
    code_file(project("SYKODE.STB"), {{5, "Baum"}});
    ASSERT_EQ(KTB_AUF(int16_t{0}, int16_t{6}), 0);
    // The handle the registry gives next: the lowest free one.
    const auto next_handle = [] {
        const PozHandler idle = [](const int16_t&, void*, void*, void*) -> int32_t { return 0; };
        const int16_t h = POZ_NEU(int16_t{0}, idle, int16_t{0}, int16_t{0}, int16_t{16});
        POZ_LOE(h);
        return h;
    };
    const int16_t free_before = next_handle();
    int16_t code = 5;
    const auto make = [&code] {
        return MAF_DKOD(int16_t{1}, int16_t{6}, velk::to_addr(&code), velk::addr32_t{0}, int16_t{1});
    };
    plat::limit_fail_arm(plat::Limit::kObjects, INT64_MAX);
    const int16_t whole = make();
    const int64_t objects = plat::limit_fail_counted(plat::Limit::kObjects);
    plat::limit_fail_disarm();
    ASSERT_GT(whole, 0);
    POZ_LOE(whole);
    EXPECT_GE(objects, 3);
    for (int64_t k = 1; k <= objects; ++k) {
        SCOPED_TRACE("the registry full at object " + std::to_string(k));
        plat::limit_fail_arm(plat::Limit::kObjects, k);
        const int16_t h = make();
        const bool fired = plat::limit_fail_fired();
        plat::limit_fail_disarm();
        ASSERT_TRUE(fired);
        EXPECT_LT(h, 0);
        if (h > 0) POZ_LOE(h);
        EXPECT_EQ(next_handle(), free_before) << "an object left behind";
    }
    EXPECT_EQ(code, 5);
}

TEST_F(Pickers, EmptyValueIsShownBlank) {
    int16_t value = 0, reference = 0;
    const int16_t field =
        EDT_INT(int16_t{0}, int16_t{6}, int16_t{velk::edit::kEnabled}, velk::to_addr(&value), int16_t{2}, int16_t{1});
    ASSERT_GT(field, 0);
    const int16_t h = MAF_LEER(int16_t{1}, field, velk::to_addr(&value), velk::to_addr(&reference), int16_t{2},
                               velk::addr32_t{0}, velk::addr32_t{0}, int16_t{0});
    ASSERT_GT(h, 0);
    for (const int16_t v : {int16_t{0}, int16_t{42}}) {
        value = v;
        char shown[16];
        std::memset(shown, 0, sizeof shown);
        call(velk::msg::kFldCopy, h, 1, velk::to_addr(shown));
        const std::string text(shown);
        if (v == 0)
            EXPECT_EQ(text.find_first_not_of(' '), std::string::npos) << "[" << text << "]";
        else
            EXPECT_NE(text.find("42"), std::string::npos) << "[" << text << "]";
    }
    POZ_LOE(h);  // deletes the wrapped field too
}

// Types the text into field n of the picker as a user would and leaves
// the field; the answer of leaving it.
int32_t type_and_leave(int16_t h, int16_t n, const std::string& text) {
    int32_t a = 0;
    int16_t b = n;
    POZ_CALL(velk::msg::kFldEnter, h, &a, &b);
    for (const char c : text) {
        int16_t key = static_cast<int16_t>(static_cast<uint8_t>(c));
        POZ_CALL(velk::msg::kFldKey, h, &a, &key);
    }
    b = n;
    return POZ_CALL(velk::msg::kFldLeave, h, &a, &b);
}

std::string last_box() {
    std::string all;
    if (!dialog_test::seen().empty())
        for (const std::string& r : dialog_test::seen().back().rows) all += r + "\n";
    return all;
}

// A new code typed with its designation (flags 1 + 2 + 4): leaving the
// designation field keeps what was typed, and both go into the code table
// when the mask ends.
TEST_F(Pickers, NewCodeKeepsItsTypedDesignation) {
    code_file(project("SYKODE.STB"), {{5, "Baum"}});
    ASSERT_EQ(KTB_AUF(int16_t{0}, int16_t{6}), 0);
    int16_t code = 7;  // as typed into the code field
    char text[40];
    velk::set_field(text, 40, "");
    const int16_t h = MAF_DKOD(int16_t{1 | 2 | 4}, int16_t{6}, velk::to_addr(&code), velk::to_addr(text), int16_t{1});
    ASSERT_GT(h, 0);
    call(velk::msg::kFldBind, h, 1);  // the mask starts
    call(velk::msg::kFldBind, h, 2);
    type_and_leave(h, 1, "");
    type_and_leave(h, 2, "Hecke");
    EXPECT_EQ(velk::field_string(text, 40), "Hecke");
    EXPECT_EQ(call(velk::msg::kFldCheck, h, 1), 0);
    call(velk::msg::kFldButtons, h, 1);  // the mask ends
    EXPECT_EQ(designation(7), "Hecke");
    POZ_LOE(h);
}

// The same in a real mask (the code table's row mask): the user types a
// new code, Tab, its designation, and confirms. The screen shows what
// was typed, the table reads back the new code with its designation, and
// the codes already there keep theirs.
TEST_F(Pickers, NewCodeAndItsDesignationTypedIntoAMask) {
    code_file(project("SYKODE.STB"), {{5, "Baum"}, {9, "Hecke alt"}, {12, "Strauch"}});
    ASSERT_EQ(KTB_AUF(int16_t{0}, int16_t{6}), 0);
    static int16_t code = 5;
    code = 5;
    static char text[40];
    velk::set_field(text, 40, "");
    const uint16_t flags = velk::mask::kOwnWindow | velk::mask::kFramed;
    const int16_t mask = MSK_NEU(flags, int16_t{3224}, int16_t{1000}, int16_t{1000}, int32_t{0});
    ASSERT_GT(mask, 0);
    const int16_t h = MAF_DKOD(int16_t{1 | 2 | 4}, int16_t{6}, velk::to_addr(&code), velk::to_addr(text), int16_t{1});
    ASSERT_GT(h, 0);
    MSK_FELD(int16_t{2}, h, int16_t{1}, mask);
    // The designation takes input only where the mask's owner lets it,
    // once the mask has placed its fields.
    int16_t key = 0;
    MSK_BEARB(velk::msg::kFldSetUp, mask, key);
    int32_t none = 0;
    int16_t second = 2;
    MSK_FCALL(velk::msg::kFldEnable, int16_t{2}, &none, &second, mask);
    const auto typed = [](plat::Key k, char c) {
        return [k, c](const dialog_test::Seen&) { post_key(k, static_cast<uint8_t>(c)); };
    };
    auto& steps = dialog_test::steps();
    // The code field shows 5 with its designation, selected: the digit
    // typed replaces it.
    steps.push_back([](const dialog_test::Seen& s) {
        EXPECT_NE(s.row(3).find("Baum"), std::string::npos) << s.row(3);
        post_key(plat::Key::kNone, '7');
    });
    steps.push_back(typed(plat::Key::kTab, 0));
    for (const char c : std::string("Hecke neu")) steps.push_back(typed(plat::Key::kNone, c));
    std::string before_end;
    steps.push_back([&before_end](const dialog_test::Seen& s) {
        before_end = s.row(0) + "\n" + s.row(2) + "\n" + s.row(3);
        post_key(plat::Key::kEnter, 0);
    });
    // Enter on the last field stays in the mask; Alt+Enter confirms it.
    steps.push_back([](const dialog_test::Seen&) {
        plat::InputEvent ev;
        ev.key = plat::Key::kEnter;
        ev.modifiers = plat::kModAlt;
        plat::display_post_event(ev);
    });
    const int16_t answer = MSK_BEARB(int16_t{0}, mask, key);
    EXPECT_TRUE(steps.empty()) << steps.size() << " steps left";
    POZ_LOE(h);
    MSK_LOE(mask);
    EXPECT_EQ(screen::window_count(), 1);
    EXPECT_NE(answer, velk::mask::kCancelled);
    EXPECT_NE(before_end.find("Kode             ___7 "), std::string::npos) << before_end;
    EXPECT_NE(before_end.find("Langbezeichnung  Hecke neu"), std::string::npos) << before_end;
    EXPECT_EQ(before_end.find("Baum"), std::string::npos) << before_end;
    EXPECT_EQ(code, 7);
    EXPECT_EQ(velk::field_string(text, 40), "Hecke neu");
    // The table file, closed and read again.
    KTB_ZU(int16_t{1}, int16_t{0});
    ASSERT_EQ(KTB_AUF(int16_t{0}, int16_t{6}), 0);
    EXPECT_EQ(designation(7), "Hecke neu");
    EXPECT_EQ(designation(5), "Baum");
    EXPECT_EQ(designation(9), "Hecke alt");
    EXPECT_EQ(designation(12), "Strauch");
}

// The same mask confirmed with each allocation after the confirming key
// refused in turn: a new code that could not go into the code table when
// the mask ends is never dropped silently. The box says that the table
// did not take it; the codes already there keep their designations.
TEST_F(Pickers, NewCodeThatCannotGoIntoTheTableIsToldAtTheMaskEnd) {
    const std::string incomplete =
        "Nicht alle Eintr\x84ge wurden in die Kodetabelle Symbole \x81"
        "bernommen!";
    static int16_t code = 5;
    static char text[40];
    int64_t refuse = 0;
    bool fired = true, told_once = false;
    for (refuse = 1; fired && refuse < 2000; ++refuse) {
        SCOPED_TRACE("allocation " + std::to_string(refuse) + " after the confirming key refused");
        KTB_ZU(int16_t{1}, int16_t{6});
        code_file(project("SYKODE.STB"), {{5, "Baum"}, {9, "Hecke alt"}});
        ASSERT_EQ(KTB_AUF(int16_t{0}, int16_t{6}), 0);
        code = 5;
        velk::set_field(text, 40, "");
        const uint16_t flags = velk::mask::kOwnWindow | velk::mask::kFramed;
        const int16_t mask = MSK_NEU(flags, int16_t{3224}, int16_t{1000}, int16_t{1000}, int32_t{0});
        ASSERT_GT(mask, 0);
        const int16_t h =
            MAF_DKOD(int16_t{1 | 2 | 4}, int16_t{6}, velk::to_addr(&code), velk::to_addr(text), int16_t{1});
        ASSERT_GT(h, 0);
        MSK_FELD(int16_t{2}, h, int16_t{1}, mask);
        int16_t key = 0;
        MSK_BEARB(velk::msg::kFldSetUp, mask, key);
        int32_t none = 0;
        int16_t second = 2;
        MSK_FCALL(velk::msg::kFldEnable, int16_t{2}, &none, &second, mask);
        auto& steps = dialog_test::steps();
        steps.clear();
        dialog_test::seen().clear();
        steps.push_back([](const dialog_test::Seen&) { post_key(plat::Key::kNone, '7'); });
        steps.push_back([](const dialog_test::Seen&) { post_key(plat::Key::kTab); });
        for (const char c : std::string("Hecke neu"))
            steps.push_back([c](const dialog_test::Seen&) { post_key(plat::Key::kNone, static_cast<uint8_t>(c)); });
        size_t armed_at = 0;
        steps.push_back([&](const dialog_test::Seen&) {
            armed_at = dialog_test::seen().size();
            plat::InputEvent ev;
            ev.key = plat::Key::kEnter;
            ev.modifiers = plat::kModAlt;
            plat::display_post_event(ev);
            plat::alloc_fail_arm(refuse, true);
        });
        // A box is closed; a mask that lost the key is left.
        steps.push_back([](const dialog_test::Seen&) { post_key(plat::Key::kEnter); });
        steps.push_back([](const dialog_test::Seen&) { post_key(plat::Key::kEscape); });
        steps.push_back([](const dialog_test::Seen&) { post_key(plat::Key::kEscape); });
        const int16_t answer = MSK_BEARB(int16_t{0}, mask, key);
        fired = plat::alloc_fail_fired();
        plat::alloc_fail_disarm();
        steps.clear();
        POZ_LOE(h);
        MSK_LOE(mask);
        bool told = false;
        for (size_t w = armed_at; w < dialog_test::seen().size(); ++w)
            for (const std::string& row : dialog_test::seen()[w].rows)
                if (row.find(incomplete) != std::string::npos) told = true;
        told_once = told_once || told;
        // The table as it is stored, read again.
        KTB_ZU(int16_t{1}, int16_t{6});
        ASSERT_EQ(KTB_AUF(int16_t{0}, int16_t{6}), 0);
        const std::string stored = designation(7);
        EXPECT_EQ(designation(5), "Baum");
        EXPECT_EQ(designation(9), "Hecke alt");
        if (!fired) {
            EXPECT_NE(answer, velk::mask::kCancelled);
            EXPECT_EQ(stored, "Hecke neu");
            EXPECT_FALSE(told);
        } else if (answer != velk::mask::kCancelled && code == 7) {
            // Confirmed with the new code: in the table, or the user is told.
            EXPECT_TRUE(stored == "Hecke neu" || told) << "the new code 7 went missing without a word";
            EXPECT_FALSE(stored == "Hecke neu" && told);
        }
    }
    EXPECT_FALSE(fired) << "still refused after " << refuse << " allocations";
    EXPECT_TRUE(told_once) << "no refusal met the insert";

    // A code table that cannot be opened takes no new code at all.
    KTB_ZU(int16_t{1}, int16_t{6});
    std::ofstream(project("SYKODE.STB"), std::ios::binary) << "kaputt";
    ASSERT_EQ(KTB_AUF(int16_t{0}, int16_t{6}), 0);
    code = 5;
    velk::set_field(text, 40, "");
    const int16_t mask =
        MSK_NEU(velk::mask::kOwnWindow | velk::mask::kFramed, int16_t{3224}, int16_t{1000}, int16_t{1000}, int32_t{0});
    ASSERT_GT(mask, 0);
    const int16_t h = MAF_DKOD(int16_t{1 | 2 | 4}, int16_t{6}, velk::to_addr(&code), velk::to_addr(text), int16_t{1});
    ASSERT_GT(h, 0);
    MSK_FELD(int16_t{2}, h, int16_t{1}, mask);
    int16_t key = 0;
    MSK_BEARB(velk::msg::kFldSetUp, mask, key);
    int32_t none = 0;
    int16_t second = 2;
    MSK_FCALL(velk::msg::kFldEnable, int16_t{2}, &none, &second, mask);
    auto& steps = dialog_test::steps();
    steps.clear();
    steps.push_back([](const dialog_test::Seen&) { post_key(plat::Key::kNone, '7'); });
    steps.push_back([](const dialog_test::Seen&) { post_key(plat::Key::kTab); });
    for (const char c : std::string("Hecke neu"))
        steps.push_back([c](const dialog_test::Seen&) { post_key(plat::Key::kNone, static_cast<uint8_t>(c)); });
    steps.push_back([](const dialog_test::Seen&) {
        plat::InputEvent ev;
        ev.key = plat::Key::kEnter;
        ev.modifiers = plat::kModAlt;
        plat::display_post_event(ev);
    });
    std::string box;
    steps.push_back([&box](const dialog_test::Seen& s) {
        for (const std::string& r : s.rows) box += r + "\n";
        post_key(plat::Key::kEnter);
    });
    const int16_t answer = MSK_BEARB(int16_t{0}, mask, key);
    EXPECT_TRUE(steps.empty()) << steps.size() << " steps left";
    steps.clear();
    POZ_LOE(h);
    MSK_LOE(mask);
    EXPECT_NE(answer, velk::mask::kCancelled);
    EXPECT_EQ(code, 7);
    EXPECT_NE(box.find(incomplete), std::string::npos) << box;
    EXPECT_EQ(screen::window_count(), 1);
}

TEST_F(Pickers, LayerNamesAreCheckedAgainstTheLayerTable) {
    CNF_RESET();
    ASSERT_EQ(CNFNEU(int16_t{2}), 0);
    sitelib::store_reset();
    int16_t n = 0;
    const int16_t layers = SHIDAT(int16_t{1}, n);
    ASSERT_GT(layers, 0);
    sitelib::LayerRecord layer{};
    layer.number = 1;
    velk::set_field(layer.name, 14, "S1");
    velk::set_field(layer.long_name, 40, "Bestand");
    uint8_t raw[sitelib::kLayerRecordSize];
    sitelib::pack_layer(layer, raw);
    ASSERT_GT(STB_SHR(layers, int16_t{0}, velk::to_addr(raw)), 0);
    EXPECT_GE(SHIDAT(int16_t{2}, n), 0);
    struct Case {
        int16_t flags;
        const char* typed;
        bool refused;
        const char* message;
    };
    for (const Case& c : {Case{0, "S1", false, nullptr}, Case{0, "XY", true, "Schicht XY nicht vorhanden!"},
                          Case{1, "XY", false, nullptr}, Case{0, " ", true, "Schichtname ist leer"}}) {
        SCOPED_TRACE(c.typed);
        dialog_test::seen().clear();
        script("<Enter>");  // the message
        char name[14];
        velk::set_field(name, 14, "");
        const int16_t h = MAF_SCHI(c.flags, velk::to_addr(name), velk::addr32_t{0}, int16_t{1});
        ASSERT_GT(h, 0);
        const int32_t answer = type_and_leave(h, 1, c.typed);
        EXPECT_EQ((answer & velk::msg::kFldAnswerFocusKept) != 0, c.refused);
        if (c.message != nullptr) {
            EXPECT_NE(last_box().find(c.message), std::string::npos) << last_box();
        }
        POZ_LOE(h);
    }
    // A host program that moved the code tables' texts: the picker's
    // messages come from the moved numbers, as its layout does.
    constexpr int16_t kBase = 26000;
    constexpr uint32_t kMovedOwner = 4713;
    std::vector<velk::texttab::Text> moved = {{2857 - 3000 + kBase, " Ebenenname fehlt"},
                                              {2864 - 3000 + kBase, " Ebene # fehlt!"}};
    std::string error;
    ASSERT_TRUE(velk::texttab::sort_texts(moved, error)) << error;
    const std::vector<uint8_t> table = velk::texttab::build_table(moved);
    ASSERT_GE(velk::texts::register_table(kMovedOwner, table.data(), static_cast<uint32_t>(table.size())), 0);
    KOD_PTXNR(kBase);
    for (const Case& c : {Case{0, "XY", true, "Ebene XY fehlt!"}, Case{0, " ", true, "Ebenenname fehlt"}}) {
        SCOPED_TRACE(c.typed);
        dialog_test::seen().clear();
        script("<Enter>");
        char name[14];
        velk::set_field(name, 14, "");
        const int16_t h = MAF_SCHI(c.flags, velk::to_addr(name), velk::addr32_t{0}, int16_t{1});
        ASSERT_GT(h, 0);
        type_and_leave(h, 1, c.typed);
        EXPECT_NE(last_box().find(c.message), std::string::npos) << last_box();
        POZ_LOE(h);
    }
    KOD_PTXNR(int16_t{3000});
    velk::texts::unregister_table(kMovedOwner);
    sitelib::store_reset();
    CNF_RESET();
}

TEST_F(Pickers, BlankLineStyleIsAccepted) {
    for (const char* typed : {"", "XX"}) {
        SCOPED_TRACE(typed);
        dialog_test::seen().clear();
        script("<Enter>");
        char style[8];
        velk::set_field(style, 8, typed);
        const int16_t h = MAF_DBEZ(int16_t{0}, velk::to_addr(style), int16_t{1});
        ASSERT_GT(h, 0);
        EXPECT_EQ(call(velk::msg::kFldCheck, h, 1), typed[0] == 0 ? 0 : 9);
        if (typed[0] != 0) {
            EXPECT_NE(last_box().find("XX in der Linienstiltabelle nicht vorhanden!"), std::string::npos) << last_box();
        }
        POZ_LOE(h);
    }
    char style[8];
    EXPECT_EQ(MAF_DBEZ(int16_t{1}, velk::to_addr(style), int16_t{1}), 0);
}

// A line style chosen from the table keeps its key as the table holds
// it, lower case included, and so passes the field's check.
TEST_F(Pickers, ChosenLowerCaseLineStyleIsKept) {
    const std::string path = project("LISTIL.STB");
    const int16_t file = STB_NEU(int16_t{1}, path.c_str(), static_cast<int32_t>(path.size()), int16_t{52}, int16_t{2},
                                 int16_t{8}, int16_t{0}, int16_t{0});
    ASSERT_GT(file, 0);
    uint8_t r[52] = {};
    velk::set_field(reinterpret_cast<char*>(r), 16, "acker");
    velk::put_le16(r + 34, static_cast<uint16_t>(-1));
    ASSERT_GT(STB_SHR(file, int16_t{0}, velk::to_addr(r)), 0);
    ASSERT_EQ(STB_ZU(int16_t{0}, file), 0);
    ASSERT_EQ(LIS_OBJ_AUF(int16_t{0}, int16_t{0}), 0);
    int16_t status = 0;
    ASSERT_GT(LIS_STB(int16_t{0}, int16_t{0}, status), 0);
    char style[8];
    velk::set_field(style, 8, "");
    const int16_t h = MAF_DBEZ(int16_t{0}, velk::to_addr(style), int16_t{1});
    ASSERT_GT(h, 0);
    std::string listed;
    dialog_test::steps().push_back([&listed](const dialog_test::Seen& s) {
        for (int row = 0; row < s.height; ++row) listed += s.row(row) + "\n";
        post_key(plat::Key::kEnter);
    });
    call(velk::msg::kFldEnter, h, 1);
    int16_t key = 273;
    int32_t a = 0;
    POZ_CALL(velk::msg::kFldKey, h, &a, &key);
    EXPECT_TRUE(dialog_test::steps().empty());
    EXPECT_NE(listed.find("acker"), std::string::npos) << listed;
    dialog_test::seen().clear();
    call(velk::msg::kFldLeave, h, 1);
    EXPECT_EQ(call(velk::msg::kFldCheck, h, 1), 0);
    EXPECT_EQ(velk::field_string(style, 8), "acker");
    EXPECT_EQ(last_box().find("nicht vorhanden"), std::string::npos) << last_box();
    POZ_LOE(h);
    EXPECT_EQ(LIS_OBJ_ZU(int16_t{0}), 0);
}

TEST_F(Pickers, SheetNameNotInTheTableStartsBlank) {
    int16_t table = 0, count = 0, status = -1;
    BLAT_STB(int16_t{0}, table, count, status);
    ASSERT_EQ(status, 0);
    sitelib::SheetRecord sheet{};
    velk::set_field(sheet.name, 12, "B1");
    int16_t position = 0;
    ASSERT_GT(BLT_EINF(table, position, sheet), 0);
    for (const char* given : {"B1", "B9"}) {
        SCOPED_TRACE(given);
        char name[12];
        velk::set_field(name, 12, given);
        const int16_t h = MAF_BLAT(int16_t{1}, velk::to_addr(name), int16_t{1});
        ASSERT_GT(h, 0);
        const bool known = std::string(given) == "B1";
        EXPECT_EQ(velk::field_string(name, 12), known ? "B1" : "");
        const int32_t beeps = screen::beep_count();
        EXPECT_EQ(call(velk::msg::kFldCheck, h, 1), known ? 0 : 9);  // blank is refused without bit 12
        EXPECT_EQ(screen::beep_count(), beeps + (known ? 0 : 1));
        POZ_LOE(h);
    }
    char name[12];
    velk::set_field(name, 12, "");
    const int16_t h = MAF_BLAT(int16_t{4096}, velk::to_addr(name), int16_t{1});
    EXPECT_EQ(call(velk::msg::kFldCheck, h, 1), 0);
    POZ_LOE(h);
}

// The sheet's angle, stored in radians, is shown in the project's angle
// unit (gon here) as the sheet table shows it.
TEST_F(Pickers, SheetAngleIsShownInTheAngleUnit) {
    int16_t table = 0, count = 0, status = -1;
    BLAT_STB(int16_t{0}, table, count, status);
    ASSERT_EQ(status, 0);
    sitelib::SheetRecord sheet{};
    velk::set_field(sheet.name, 12, "B1");
    sheet.angle = 3.14159265358979323846 / 2;
    int16_t position = 0;
    ASSERT_GT(BLT_EINF(table, position, sheet), 0);
    char name[12];
    velk::set_field(name, 12, "B1");
    const int16_t h = MAF_BLAT(int16_t{1}, velk::to_addr(name), int16_t{1});
    ASSERT_GT(h, 0);
    call(velk::msg::kFldBind, h, 1);
    char shown[32];
    std::memset(shown, 0, sizeof shown);
    call(velk::msg::kFldCopy, h, 3, velk::to_addr(shown));
    const std::string text(shown);
    EXPECT_NE(text.find("100"), std::string::npos) << "[" << text << "]";
    EXPECT_EQ(text.find("1.5"), std::string::npos) << "[" << text << "]";
    POZ_LOE(h);
}

// The macro-line field offers the macro lines of VELK.LIN; a name chosen
// from the list brings its description along. Without the file the list
// field is greyed. Deleting the field leaves nothing behind: its parts, its
// description buffer and its list are gone.
TEST_F(Pickers, MacroLineFieldTakesTheDescriptionOfTheChosenName) {
    const auto live = [] {
        int32_t n = 0;
        for (int16_t h = 1; h < 400; ++h) {
            velk::addr32_t at = 0;
            if (POZ_ZEIG(h, at) >= 0 && at != 0) ++n;
        }
        return n;
    };
    std::ofstream(project("VELK.LIN"), std::ios::binary)
        << "LNAME ZAUN, Zaun mit Pfosten\nLQUER M, 0, 1, 1, 1\nLNAME BACH, Bach\nLQUER M, 0, 1, 1, 1\n";
    const int32_t before = live();
    char name[8], description[40];
    velk::set_field(name, 8, "ZAUN");
    velk::set_field(description, 40, "");
    // Reached by name as the masks of other libraries reach it.
    using Field = int16_t (*)(const int16_t&, const velk::addr32_t&, const velk::addr32_t&, const int16_t&);
    const auto make = reinterpret_cast<Field>(filesys::loaded_routine("_SITELIB.DLL", "MAF_MLIN"));
    ASSERT_NE(make, nullptr);
    const int16_t h = make(int16_t{2}, velk::to_addr(name), velk::to_addr(description), int16_t{1});
    ASSERT_GT(h, 0);
    EXPECT_EQ(call(velk::msg::kFldWidth, h, 1), 8);
    EXPECT_EQ(call(velk::msg::kFldWidth, h, 2), 40);
    EXPECT_NE(call(velk::msg::kFldState, h, 1) & velk::edit::kEnabled, 0);
    // The choice key opens the list at the current name; one up is BACH.
    dialog_test::steps().push_back([](const dialog_test::Seen&) { post_key(plat::Key::kUp); });
    dialog_test::steps().push_back([](const dialog_test::Seen&) { post_key(plat::Key::kEnter); });
    call(velk::msg::kFldEnter, h, 1);
    int16_t key = 273;
    int32_t a = 0;
    POZ_CALL(velk::msg::kFldKey, h, &a, &key);
    EXPECT_TRUE(dialog_test::steps().empty());
    EXPECT_EQ(velk::field_string(name, 8), "BACH");
    EXPECT_EQ(velk::field_string(description, 40), "Bach");
    POZ_LOE(h);
    EXPECT_EQ(live(), before);

    // Without the description flag the caller's description stays.
    velk::set_field(description, 40, "eigene");
    const int16_t plain = MAF_MLIN(int16_t{0}, velk::to_addr(name), velk::to_addr(description), int16_t{1});
    ASSERT_GT(plain, 0);
    EXPECT_EQ(call(velk::msg::kFldWidth, plain, 2), 0);
    POZ_LOE(plain);
    EXPECT_EQ(velk::field_string(description, 40), "eigene");

    // No VELK.LIN: the list cannot be built (message 3272), the field is greyed.
    std::filesystem::remove(project("VELK.LIN"));
    script("<Enter>");
    const int16_t greyed = MAF_MLIN(int16_t{2}, velk::to_addr(name), velk::addr32_t{0}, int16_t{1});
    ASSERT_GT(greyed, 0);
    EXPECT_EQ(call(velk::msg::kFldState, greyed, 1) & velk::edit::kEnabled, 0);
    POZ_LOE(greyed);
    EXPECT_EQ(live(), before);
}

// A host program that moved the texts of the tables (KOD_PTXNR): the list
// of the macro-line field opens with the layout at the moved number, as
// the other pickers' tables do.
TEST_F(Pickers, MacroLineListFollowsTheTextBase) {
    constexpr int16_t kBase = 26000;
    constexpr uint32_t kMovedOwner = 4716;
    // The moved layout heads the list in capitals, so that the two differ.
    std::vector<uint8_t> table;
    ASSERT_NO_FATAL_FAILURE(register_moved_texts(table, kBase, kMovedOwner, 3270, "Makrolinien", "MAKROLINIEN"));
    std::ofstream(project("VELK.LIN"), std::ios::binary)
        << "LNAME ZAUN, Zaun mit Pfosten\nLQUER M, 0, 1, 1, 1\nLNAME BACH, Bach\nLQUER M, 0, 1, 1, 1\n";
    KOD_PTXNR(kBase);
    char name[8], description[40];
    velk::set_field(name, 8, "ZAUN");
    velk::set_field(description, 40, "");
    const int16_t h = MAF_MLIN(int16_t{2}, velk::to_addr(name), velk::to_addr(description), int16_t{1});
    std::string list;
    dialog_test::steps().push_back([&list](const dialog_test::Seen& s) {
        for (const std::string& r : s.rows) list += r + "\n";
        post_key(plat::Key::kEscape);
    });
    if (h > 0) {
        call(velk::msg::kFldEnter, h, 1);
        int16_t key = 273;
        int32_t a = 0;
        POZ_CALL(velk::msg::kFldKey, h, &a, &key);
        POZ_LOE(h);
    }
    KOD_PTXNR(int16_t{3000});
    velk::texts::unregister_table(kMovedOwner);
    ASSERT_GT(h, 0);
    EXPECT_TRUE(dialog_test::steps().empty());
    EXPECT_NE(list.find("MAKROLINIEN"), std::string::npos) << list;
    EXPECT_NE(list.find("ZAUN"), std::string::npos) << list;
    EXPECT_EQ(velk::field_string(name, 8), "ZAUN");  // Esc keeps the name
}

}  // namespace
