// The library's help pages as the help window shows them: each its own
// text (never "Hilfetext nicht gefunden!"), and the page of every formula
// category under the anchor that the category names.
#include <string>

#include "../../core/dialogs/tests/dialog_fixture.h"
#include "survey/categories.h"
#include "velk/help.h"

namespace {

using dialog_test::DialogTest;
using dialog_test::Seen;
using dialog_test::steps;

class SurveyHelp : public DialogTest {
  protected:
    // The window's rows on the page shown first; Esc closes it.
    static std::string shown(int16_t id, int16_t page) {
        std::string all;
        steps().push_back([&all](const Seen& s) {
            for (const std::string& r : s.rows) all += r + "\n";
            post_key(plat::Key::kEscape);
        });
        HLF_ZEIG(id, page);
        steps().clear();
        return all;
    }
};

TEST_F(SurveyHelp, EveryPageShowsItsOwnText) {
    struct Case {
        int16_t id;
        const char* shows;
    };
    const Case cases[] = {
        {7705, "Drucknotiz"},       {7788, "ab Fl"},         {7723, "Formeln einer Kategorie"},
        {7728, "Formelkategorien"}, {7729, "Formelauswahl"}, {7740, "Parameter der Formelkategorien"},
    };
    for (const Case& c : cases) {
        const std::string s = shown(c.id, 1);
        EXPECT_NE(s.find(c.shows), std::string::npos) << c.id << "\n" << s;
        EXPECT_EQ(s.find("nicht gefunden"), std::string::npos) << c.id << "\n" << s;
    }
}

TEST_F(SurveyHelp, EachCategoryLeadsToThePageOfItsParameters) {
    int16_t mode = 1, categories = 0;
    for (int16_t k = FML_KAT_NXT(mode); k > 0; k = FML_KAT_NXT(mode), ++categories) {
        int16_t text = 0, anchor = 0;
        ASSERT_EQ(FML_KAT_HLF(k, text, anchor), 0) << k;
        const std::string s = shown(text, anchor);
        EXPECT_NE(s.find("(Kategorie " + std::to_string(k) + ")"), std::string::npos) << k << "\n" << s;
        if (k == 20) {
            EXPECT_NE(s.find("gon"), std::string::npos) << s;
        }
    }
    EXPECT_EQ(categories, 11);
}

}  // namespace
