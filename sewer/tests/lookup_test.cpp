// Manholes found by name in a network's records.
#include "kanal/lookup.h"

#include <cstring>
#include <filesystem>
#include <string>

#include "block/blocks.h"
#include "kanal/geometry.h"
#include "kanal/record.h"
#include "kanal_fixture.h"

namespace {

using kanal_test::KanalScreen;
using kanal_test::seen;

// Each test gets a fresh block holding manhole records 1 to 3, with header_ posing as the network
// that owns them.
class KanalLookup : public KanalScreen {
  protected:
    void SetUp() override {
        KanalScreen::SetUp();
        block::blocks_reset();
        ASSERT_EQ(_BLKINI(int16_t{0}), 0);
        kanal::lookup_reset();
        header_.NETZ = 12;
        header_.LUN = BLKDAUF(int16_t{0}, "", 0);
        ASSERT_GT(header_.LUN, 0);
        // Record n takes names[n - 1], blank-padded with no terminating zero, so "OUT" is record
        // 3.
        const char* names[] = {"S1", "S2", "OUT"};
        for (int16_t n = 1; n <= 3; ++n) {
            IS r{};
            std::memset(r.AKNOT, ' ', sizeof r.AKNOT);
            std::memcpy(r.AKNOT, names[n - 1], std::strlen(names[n - 1]));
            ASSERT_TRUE(kanal::write_record(header_.LUN, n, r));
        }
        // Has to match the records written above, since the lookup goes no further than this
        // count.
        header_.NSATZ = 3;
    }
    void TearDown() override {
        BLKDZU(int16_t{2}, header_.LUN);
        block::blocks_reset();
        KanalScreen::TearDown();
    }
    VS header_{};
};

TEST_F(KanalLookup, ManholeOfTheNetwork) {
    struct Case {
        const char* name;
        int16_t mode;
        int32_t found;
        bool box;
    };
    // Case and trailing blanks don't matter, but "S" must not match "S1". The result is a flag,
    // not a record number: "out" sits in record 3 yet gives 1.
    const Case cases[] = {
        {"s1", 0, 1, false},  {"S2                ", 0, 1, false},
        {"out", 1, 1, false}, {"S9", 0, 0, false},
        {"S9", 1, 0, true},   {"S", 0, 0, false},
    };
    for (const Case& c : cases) {
        seen().clear();
        // Queued before the call, because the box waits for a key.
        if (c.box) script("<Enter>");
        char name[18];
        std::memset(name, ' ', sizeof name);
        std::memcpy(name, c.name, std::min<size_t>(std::strlen(c.name), sizeof name));
        EXPECT_EQ(L_SCHA(c.mode, header_, name, sizeof name), c.found) << c.name;
        // Fatal on mismatch, as back() below needs a non-empty list.
        ASSERT_EQ(seen().empty(), !c.box) << c.name;
        if (c.box) {
            EXPECT_TRUE(seen().back().shows("Schacht S9 in Datei KAN01200.VLK nicht gefunden.")) << seen().back().all();
        }
    }
    // Records beyond the count are not the network's.
    header_.NSATZ = 2;
    // "OUT" is still in the block as record 3, but a count of 2 hides it.
    EXPECT_EQ(L_SCHA(int16_t{0}, header_, "OUT", 3), 0);
}

TEST_F(KanalLookup, NoPointDatabaseQuietly) {
    seen().clear();
    EXPECT_EQ(K_PKTAUF(int16_t{1}), 1);
    EXPECT_TRUE(seen().empty());
}

}  // namespace
