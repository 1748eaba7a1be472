// Toggle menus: option bits shown as check marks of a menu bar's pull-down
// entries, flipped by their command codes; other messages reach the owner.
#include <gtest/gtest.h>

#include <string>

#include "block/blocks.h"
#include "block/vmb.h"
#include "mask_fixture.h"
#include "velk/menus.h"
#include "velk/toggles.h"

namespace {

using mask_test::MaskTest;
namespace mn = velk::menus;

// Builds menu texts byte by byte, opens a menu bar from them and checks that option bits and check
// marks agree. SetUp stores the texts, shows the bar and creates an owner object; each test makes
// its toggle menu on that owner with TED_TGL_MEN and releases it with TED_TGL_END. In between,
// bits go in through TED_TGL_SET, the bar is attached with TED_TGL_EIN and key codes pass through
// TED_TGL_TAS. What the owner receives is recorded in two globals. Numbers in the texts are 16
// bits, low byte first.
std::string le(int16_t v) { return std::string{static_cast<char>(v & 0xff), static_cast<char>((v >> 8) & 0xff)}; }

// A pull-down entry has 62 bytes: the label cut or padded to 52, then five words with the flags
// first and the command code last. Entries are joined without separators, so a wrong length would
// shift those behind it.
std::string sub_entry(const std::string& label, uint16_t flags, int16_t code) {
    std::string l = label;
    l.resize(52, ' ');
    return l + le(static_cast<int16_t>(flags)) + le(0) + le(0) + le(0) + le(code);
}

std::string bar_entry(const std::string& label, uint8_t kind, int16_t code) {
    std::string l = label;
    l.resize(52, ' ');
    // The braces make a string of two characters, including the zero byte. The entry has 52 + 2 +
    // 10 = 64 bytes, two more than a pull-down entry.
    return l + std::string{static_cast<char>(kind), '\0'} + le(0) + le(0) + le(0) + le(0) + le(code);
}

int g_owner_messages = 0;
int16_t g_owner_key = 0;
int32_t owner(const int16_t& message, void*, void*, void* b) {
    // Answered before the counter, so size queries do not show up in g_owner_messages.
    if (message == screen::kPozMsgSize) return sizeof(screen::PozHeader);
    ++g_owner_messages;
    // Only message 240 has its last argument read as a key code.
    if (message == 240) g_owner_key = *static_cast<int16_t*>(b);
    return 0;
}

class ToggleTest : public MaskTest {
  protected:
    static constexpr int16_t kPull = 30270, kBar = 30271, kOptions = 30272, kDefinition = 30273;
    void SetUp() override {
        MaskTest::SetUp();
        ASSERT_EQ(_BLKINI(int16_t{0}), 0);
        const uint16_t option = mn::kCommand | mn::kCheckable;
        // For kind 2 the bar entry's code is the number of the pull-down's text, here kPull; for
        // kind 1 it is a command code.
        texts({{kPull, sub_entry("&Anzeigen", mn::kCommand, 4600)},
               {kBar, bar_entry("&Ansicht", 2, kPull) + bar_entry("&Ende", 1, 27)},
               {kOptions, sub_entry("Ebene &Basis", option, 4711) + sub_entry("Ebene &0", option, 4700) +
                              sub_entry("Ebene &1", option, 4701) + sub_entry("Ebene &2", option, 4702)},
               // One group: the pull-down entries of kOptions go behind 4600.
               {kDefinition, le(2) + le(kOptions) + le(4600)}});
        const int16_t zero = 0;
        bar_ = PME_NEU(zero, kBar, zero, zero, zero, int16_t{60}, zero, int16_t{30000});
        ASSERT_GT(bar_, 0);
        ASSERT_EQ(PME_ZEIG(zero, bar_), 0);
        const PozHandler h = owner;
        owner_ = POZ_NEU(zero, h, zero, zero, int16_t{sizeof(screen::PozHeader)});
        // Cleared after the owner is created, so that nothing from the setup is counted.
        g_owner_messages = 0;
        g_owner_key = 0;
    }
    void TearDown() override {
        // The toggle menu is not released here: each test ends its own.
        PME_ZU(int16_t{0}, bar_);
        POZ_LOE(owner_);
        block::vmb_reset();
        block::blocks_reset();
        MaskTest::TearDown();
    }
    // Zero until created, because TearDown also runs after a failed assertion in SetUp.
    int16_t bar_ = 0, owner_ = 0;
};

TEST_F(ToggleTest, OptionBitsBecomeCheckMarks) {
    const int16_t t = TED_TGL_MEN(owner_, kDefinition, int16_t{1});
    ASSERT_GT(t, 0);
    // 5 is binary 101: bit 0 belongs to 4700, bit 1 to 4701 and bit 2 to 4702. The bits do not
    // follow the list order, since 4711 stands first there and stays unchecked.
    EXPECT_EQ(TED_TGL_SET(t, int16_t{1}, int16_t{5}), 0);
    EXPECT_EQ(TED_TGL_EIN(t, bar_), 0);
    EXPECT_EQ(g_owner_messages, 1);  // the owner heard of the bar too
    struct Mark {
        int16_t code, checked;
    } marks[] = {{4700, 1}, {4701, 0}, {4702, 1}, {4711, 0}};
    for (const Mark& m : marks) EXPECT_EQ(PME_MARK(int16_t{0}, bar_, m.code), m.checked) << m.code;
    // A chosen entry flips its bit; other codes go to the owner.
    int16_t key = 4701;
    // 4701 flips bit 1, so 5 becomes 7; the key is set to 0 once it has been used.
    EXPECT_EQ(TED_TGL_TAS(t, key), 0);
    EXPECT_EQ(key, 0);
    int16_t bits = 0;
    EXPECT_EQ(TED_TGL_GET(t, int16_t{1}, bits), 1);
    EXPECT_EQ(bits, 7);
    key = 4800;
    TED_TGL_TAS(t, key);
    EXPECT_EQ(g_owner_key, 4800);
    EXPECT_EQ(TED_TGL_END(t), 0);
}

// The size answer counts the groups' entries behind the record.
TEST_F(ToggleTest, SizeCountsTheGroups) {
    const int16_t t = TED_TGL_MEN(owner_, kDefinition, int16_t{3});
    ASSERT_GT(t, 0);
    int16_t none = 0;
    // 20 bytes for the record and 4 for each of the 3 groups asked for, 32 in all.
    EXPECT_EQ(POZ_CALL(int16_t{5}, t, &none, &none), 20 + 4 * 3);
    EXPECT_EQ(TED_TGL_END(t), 0);
}

TEST_F(ToggleTest, BadHandlesAndGroups) {
    const int16_t t = TED_TGL_MEN(owner_, kDefinition, int16_t{1});
    ASSERT_GT(t, 0);
    int16_t bits = 9;
    // Groups count from 1, so with one group both 0 and 2 are out of range. A refused TED_TGL_GET
    // still sets bits to 0, replacing the 9.
    for (int16_t group : {0, 2}) {
        EXPECT_EQ(TED_TGL_SET(t, group, int16_t{1}), -1) << group;
        EXPECT_EQ(TED_TGL_GET(t, group, bits), -1) << group;
        EXPECT_EQ(bits, 0);
    }
    EXPECT_EQ(TED_TGL_SET(int16_t{0}, int16_t{1}, int16_t{1}), -1);
    EXPECT_EQ(TED_TGL_GET(t, int16_t{1}, bits), 0);  // nothing switched yet
    EXPECT_EQ(TED_TGL_END(owner_), -1);              // not a toggle menu
    EXPECT_EQ(TED_TGL_END(t), 0);
    // The handle is no longer valid after the first call, so a second one is refused.
    EXPECT_EQ(TED_TGL_END(t), -1);
}

}  // namespace
