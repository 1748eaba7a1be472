// Survey-mark types: names, the editor that offers to create the table,
// the choice table and the type field with its check against the table.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "block/stb.h"
#include "platform/files.h"
#include "ptmgr/vermart.h"
#include "ptmgr_fixture.h"
#include "screen/registry.h"
#include "velk/le.h"
#include "velk/messages.h"

namespace ptmgr_test {
namespace {

class Vermart : public PtmgrTest {
  protected:
    static void make_table(const std::vector<std::pair<int16_t, std::string>>& types) {
        const std::string name = std::string("VERMART.STB") + '\0';
        const int16_t h = STB_NEU(int16_t{1}, name.data(), static_cast<int32_t>(name.size()), int16_t{42}, int16_t{1},
                                  int16_t{2}, int16_t{0}, int16_t{0});
        ASSERT_GT(h, 0);
        for (const auto& [type, text] : types) {
            uint8_t r[42];
            velk::put_le16(r, static_cast<uint16_t>(type));
            const std::string n = field(text, 40);
            std::memcpy(r + 2, n.data(), 40);
            ASSERT_GT(STB_SHR(h, int16_t{0}, velk::to_addr(r)), 0);
        }
        ASSERT_EQ(STB_ZU(int16_t{0}, h), 0);
    }
    // Runs a mask with a type field on field 1 (name on field 2) over the keys.
    int16_t type_mask(int16_t options, int16_t start, const std::string& keys, std::string* name = nullptr) {
        texts({{kMask, mask_test::mask_text(2, 60, {{0, 10, 3}, {0, 20, 40}, {1, 5, 8}, {1, 20, 9}}, {"Art:", ""})}});
        const int16_t mask = mask_new(23, kMask, 0, 0);
        EXPECT_GT(mask, 0);
        int16_t type = start;
        char text[40];
        std::memset(text, 'x', sizeof text);
        const int16_t h = MAF_VART(options, velk::to_addr(&type), velk::to_addr(text), int16_t{1});
        EXPECT_GT(h, 0);
        bind(mask, h, 1, (options & 2) != 0 ? int16_t{2} : int16_t{1});
        script(keys);
        run(mask);
        MSK_LOE(mask);
        if (name != nullptr) *name = std::string(text, 40);
        return type;
    }
};

TEST_F(Vermart, TypeZeroIsAlwaysAccepted) {
    EXPECT_EQ(type_mask(0, 5, "0\n<Tab>\n<Alt+Enter>"), 0);
    EXPECT_TRUE(shown().empty());
    char name[40];
    EXPECT_EQ(VART_BEZE(int16_t{0}, int16_t{0}, name, 40), -99);  // no table
}

TEST_F(Vermart, TypeOutsideTheTableIsRefusedUnlessUnchecked) {
    make_table({{1, "Grenzstein"}, {12, "Rohr"}});
    std::string name;
    EXPECT_EQ(type_mask(2, 0, "12\n<Tab>\n<Alt+Enter>", &name), 12);
    EXPECT_TRUE(shown().empty());
    EXPECT_EQ(name, field("Rohr", 40));
    // 7 is refused: the cursor stays until 1 is typed.
    EXPECT_EQ(type_mask(2, 0, "7\n<Tab>\n1\n<Tab>\n<Alt+Enter>", &name), 1);
    ASSERT_EQ(shown().size(), 1u);
    EXPECT_EQ(shown()[0].text, 7591);
    EXPECT_EQ(shown()[0].insert, "7");
    EXPECT_EQ(name, field("Grenzstein", 40));
    shown().clear();
    EXPECT_EQ(type_mask(1, 0, "7\n<Tab>\n<Alt+Enter>"), 7);
    EXPECT_TRUE(shown().empty());
    char text[40];
    EXPECT_EQ(VART_BEZE(int16_t{0}, int16_t{12}, text, 40), 2);
    EXPECT_EQ(std::string(text, 40), field("Rohr", 40));
    EXPECT_EQ(VART_BEZE(int16_t{0}, int16_t{7}, text, 40), -99);
    EXPECT_EQ(std::string(text, 40), field("", 40));
}

TEST_F(Vermart, TypeFieldKeepsItsLimits) {
    // -1 is below the field's minimum: the field refuses it (its message
    // answered with Enter) and keeps the cursor for the 7 typed next.
    EXPECT_EQ(type_mask(1, 5, "-1\n<Tab>\n<Enter>\n7\n<Tab>\n<Alt+Enter>"), 7);
}

TEST_F(Vermart, EditorAsksBeforeCreatingTheTable) {
    answers() = {1};
    EXPECT_LT(VART_EDIT(int16_t{0}, int16_t{1}), 0);
    EXPECT_TRUE(was_shown(7585));
    EXPECT_FALSE(std::filesystem::exists("VERMART.STB"));
    answers() = {0};
    script("<Esc>");
    EXPECT_EQ(VART_EDIT(int16_t{0}, int16_t{1}), 0);
    EXPECT_TRUE(std::filesystem::exists("VERMART.STB"));
    EXPECT_EQ(VART_EDIT(int16_t{1}, int16_t{1}), -99);
}

// A table that is there but cannot be read is not offered for creation
// (which would replace it by an empty one); one that cannot be written back
// is reported. The file keeps what it held in both.
TEST_F(Vermart, EditorKeepsATableItCannotReadOrWrite) {
    std::ofstream("VERMART.STB", std::ios::binary) << std::string(100, '\x5a');
    const auto bytes = [] {
        std::ifstream in("VERMART.STB", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const std::string damaged = bytes();
    EXPECT_LT(VART_EDIT(int16_t{0}, int16_t{1}), 0);
    EXPECT_FALSE(was_shown(7585));
    EXPECT_TRUE(was_shown(23604));
    EXPECT_EQ(bytes(), damaged);

    std::filesystem::remove("VERMART.STB");
    make_table({{1, "Grenzstein"}});
    const std::string table = bytes();
    ASSERT_EQ(plat::file_set_attributes("VERMART.STB", plat::kAttrReadOnly), 0);
    shown().clear();
    // A question box that could not be shown keeps the editor open, as a
    // no would: the user leaves it again (the keys left are not asked for).
    script("<Ctrl+D>\n<Esc>\nj\n<Esc>\nj");
    EXPECT_EQ(VART_EDIT(int16_t{0}, int16_t{1}), -99);
    EXPECT_TRUE(was_shown(23603));
    EXPECT_EQ(bytes(), table);
    ASSERT_EQ(plat::file_set_attributes("VERMART.STB", plat::kAttrNormal), 0);
}

TEST_F(Vermart, ChoiceTableReturnsTheChosenType) {
    int16_t type = 0;
    EXPECT_LT(VART_WAHL(int16_t{0}, int16_t{1}, type), 0);
    EXPECT_TRUE(was_shown(7587));
    make_table({{1, "Grenzstein"}, {12, "Rohr"}, {20, "Bolzen"}});
    type = 12;
    script("<Down>\n<Enter>");
    EXPECT_EQ(VART_WAHL(int16_t{0}, int16_t{1}, type), 13);
    EXPECT_EQ(type, 20);
}

// The key the type field leaves the mask after the choice table: 1000
// (the field again) after a choice, used up when the table was left
// without one. A field object in the mask hands every message on.
struct ListKey {
    int16_t real = 0, after = -1;
};
ListKey& list_key() {
    static ListKey k;
    return k;
}
int32_t relay(const int16_t& message, void*, void* a, void* b) {
    if (message == screen::kPozMsgSize) return sizeof(screen::PozHeader);
    if (message == screen::kPozMsgCreated || message == screen::kPozMsgDeleted) return 0;
    const bool list = message == velk::msg::kFldKey && b != nullptr && *static_cast<int16_t*>(b) == 273;
    const int32_t answer = POZ_CALL(message, list_key().real, a, b);
    if (list) list_key().after = *static_cast<int16_t*>(b);
    return answer;
}

TEST_F(Vermart, ListKeyIsUsedUpWithoutAChoice) {
    make_table({{1, "Grenzstein"}, {12, "Rohr"}});
    struct Case {
        const char* keys;
        int16_t type, after;
        const char* name;
    };
    for (const Case& c : {Case{"<Down>\n<Enter>", 12, 1000, "Rohr"}, Case{"<Esc>", 1, 0, "Grenzstein"}}) {
        texts({{kMask, mask_test::mask_text(2, 60, {{0, 10, 3}, {0, 20, 40}, {1, 2, 8}, {1, 20, 9}}, {"Art:", ""})}});
        const int16_t mask = mask_new(23, kMask, 0, 0);
        ASSERT_GT(mask, 0);
        int16_t value = 1;
        list_key() = {};
        // With the name shown, in the field's own buffer (the caller gives none).
        list_key().real = MAF_VART(int16_t{2}, velk::to_addr(&value), 0, int16_t{1});
        ASSERT_GT(list_key().real, 0);
        const PozHandler handler = relay;
        const int16_t zero = 0;
        const int16_t front = POZ_NEU(zero, handler, int16_t{2}, zero, zero);
        bind(mask, front, 1, 2);
        script(std::string("<F2>\n") + c.keys + "\n<Alt+Enter>");
        run(mask);
        EXPECT_EQ(value, c.type) << c.keys;
        EXPECT_EQ(list_key().after, c.after) << c.keys;
        const auto own = static_cast<velk::addr32_t>(POZ_CALL(int16_t{201}, list_key().real, nullptr, nullptr));
        EXPECT_NE(own, 0u);
        if (own != 0) {
            EXPECT_EQ(std::string(velk::from_addr<char>(own), 40), field(c.name, 40)) << c.keys;
        }
        MSK_LOE(mask);
        POZ_LOE(front);
        POZ_LOE(list_key().real);
    }
}

}  // namespace
}  // namespace ptmgr_test
