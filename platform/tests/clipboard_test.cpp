// The in-process clipboard: open state, formats in order, threads.
#include "platform/clipboard.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

// Clipboard state outlives a single call and is shared by the tests, so it is reset at both ends.
// Writing needs an open clipboard, and a second open fails even for the caller that already holds
// it.
TEST(Clipboard, OpenStateGuardsWriting) {
    plat::clipboard_reset();
    EXPECT_FALSE(plat::clipboard_set(1, {'a', 0}));  // not open
    EXPECT_FALSE(plat::clipboard_close());
    ASSERT_TRUE(plat::clipboard_open());
    EXPECT_FALSE(plat::clipboard_open());  // already open
    EXPECT_TRUE(plat::clipboard_set(13, {1, 2}));
    EXPECT_TRUE(plat::clipboard_set(1, {'a', 0}));
    EXPECT_TRUE(plat::clipboard_set(13, {3}));  // replaced, keeps its place
    EXPECT_EQ(plat::clipboard_formats(), (std::vector<uint32_t>{13, 1}));
    EXPECT_TRUE(plat::clipboard_close());
    std::vector<uint8_t> data;
    ASSERT_TRUE(plat::clipboard_get(13, data));  // readable while closed
    EXPECT_EQ(data, std::vector<uint8_t>{3});
    EXPECT_FALSE(plat::clipboard_get(7, data));
    // Emptying, like writing, is refused once the clipboard is closed, whereas the reads above
    // succeed in that state.
    EXPECT_FALSE(plat::clipboard_empty());
    plat::clipboard_reset();
}

TEST(Clipboard, AnotherThreadCopies) {
    plat::clipboard_reset();
    std::thread writer([] {
        if (plat::clipboard_open()) {
            plat::clipboard_empty();
            plat::clipboard_set(7, {'o', 'k', 0});
            plat::clipboard_close();
        }
    });
    // The join comes before the read, so the writer has finished and closed before this thread
    // looks for format 7.
    writer.join();
    std::vector<uint8_t> data;
    ASSERT_TRUE(plat::clipboard_get(7, data));
    EXPECT_EQ(data, (std::vector<uint8_t>{'o', 'k', 0}));
    plat::clipboard_reset();
}

}  // namespace
