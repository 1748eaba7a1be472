// The alignment library binds the point table by index (library 4,
// routine 11): the routine is found now that it exists.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "alnbase/ax.h"
#include "filesys/hooks.h"
#include "ptmgr/pointtable.h"

// Checks that VERS_PTMGR fills all eight bytes of its text for each tried mode, with question
// marks for mode 5, and that NEEDSYMB resolves library 4, routine 11 to the address of PKT_LIST.
extern "C" void VERS_PTMGR(char* text, int32_t text_len, const int16_t& mode);

namespace {

TEST(Binding, VersionRoutineAnswersEveryMode) {
    const struct {
        int16_t mode;
        const char* text;
    } cases[] = {{0, " 7.516  "}, {1, "17.08.98"}, {5, "????????"}};
    for (const auto& c : cases) {
        char text[8];
        std::memset(text, 'x', sizeof text);
        VERS_PTMGR(text, 8, c.mode);
        EXPECT_EQ(std::string(text, 8), c.text) << c.mode;
    }
}

TEST(Binding, AlignmentLibraryFindsThePointTable) {
    filesys::set_start_dir_provider([] { return std::string(VELK_BIN_DIR) + "/"; });
    const int32_t address = NEEDSYMB(int16_t{0}, int16_t{4}, int16_t{11});
    // NEEDSYMB answers in a signed 32-bit value, so both sides are cut to 32 unsigned bits;
    // otherwise sign extension could make equal addresses differ.
    EXPECT_EQ(static_cast<uint32_t>(address), static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&PKT_LIST)));
    EXPECT_EQ(NEEDSYMB(int16_t{1}, int16_t{4}, int16_t{0}), 0);
    filesys::set_start_dir_provider(nullptr);
}

}  // namespace
