// The presentation's texts under a moved text base, as a host program
// that moved them sees them.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "velk/texts.h"
#include "velk/texts_table.h"

namespace present_test {

// The presentation's texts 3000 to 3599 once more, as a host program that
// moved them (KOD_PTXNR) sees them: at `base` + (n - 3000), in a table of
// `owner`. In text `changed`, `title` reads `moved_title`, so that a screen
// tells the moved text from the unmoved one. The table is registered where
// it stands: the caller keeps `table` until it unregisters `owner`.
inline void register_moved_texts(std::vector<uint8_t>& table, int16_t base, uint32_t owner, int16_t changed = 0,
                                 const std::string& title = {}, const std::string& moved_title = {}) {
    std::vector<velk::texttab::Text> moved;
    for (int16_t n = 3000; n < 3600; ++n) {
        std::vector<char> bytes(4096);
        const int16_t got = PTX_LESB(n, int16_t{0}, bytes.data(), int16_t{4096});
        if (got <= 0) continue;
        std::string text(bytes.data(), static_cast<size_t>(got));
        if (n == changed) {
            const size_t at = text.find(title);
            ASSERT_NE(at, std::string::npos) << title << " in text " << n;
            text.replace(at, title.size(), moved_title);
        }
        moved.push_back({static_cast<uint32_t>(n - 3000 + base), text});
    }
    std::string error;
    ASSERT_TRUE(velk::texttab::sort_texts(moved, error)) << error;
    table = velk::texttab::build_table(moved);
    ASSERT_GE(velk::texts::register_table(owner, table.data(), static_cast<uint32_t>(table.size())), 0);
}

}  // namespace present_test
