// The alignment library binds the point table by index (library 4,
// routine 11): the routine is found now that it exists.
#include <gtest/gtest.h>

#include <string>

#include "alnbase/ax.h"
#include "filesys/hooks.h"
#include "ptmgr/pointtable.h"

namespace {

TEST(Binding, AlignmentLibraryFindsThePointTable) {
    filesys::set_start_dir_provider([] { return std::string(VELK_BIN_DIR) + "/"; });
    const int32_t address = NEEDSYMB(int16_t{0}, int16_t{4}, int16_t{11});
    EXPECT_EQ(static_cast<uint32_t>(address), static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&PKT_LIST)));
    EXPECT_EQ(NEEDSYMB(int16_t{1}, int16_t{4}, int16_t{0}), 0);
    filesys::set_start_dir_provider(nullptr);
}

}  // namespace
