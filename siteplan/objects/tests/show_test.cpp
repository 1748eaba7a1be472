// The show message of symbol, tree, group and text objects: the held record
// in its mask, with the layer object's names, and nothing written back.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "layer_fixture.h"
#include "sitelib/objects.h"
#include "velk/le.h"

namespace {

const int16_t k0 = 0;

// Maps each regular file of the working folder to its bytes. Two results compare equal only when
// no file was added, removed or changed; the map sorts by name, so the order of the directory walk
// does not matter. Subfolders, keys.txt and protocol.txt are left out of the comparison.
std::map<std::string, std::string> folder_bytes() {
    std::map<std::string, std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(std::filesystem::current_path())) {
        const std::string name = e.path().filename().string();
        if (!e.is_regular_file() || name == "keys.txt" || name == "protocol.txt") continue;
        std::ifstream in(e.path(), std::ios::binary);
        out[name] = std::string(std::istreambuf_iterator<char>(in), {});
    }
    return out;
}

class SiteObjectShow : public objects_test::LayerTest {
  protected:
    // The layer name given here is the value the symbol case expects in its "Schicht" row.
    SiteObjectShow() : LayerTest("ZEIGEN") {}
};

using Routine = int32_t (*)(const int16_t&, const int16_t&, uint8_t*);
using Define = int32_t (*)(const int16_t&, const int16_t&, const uint8_t*);

// Each class shows its held record, saved or not, and writes back neither
// to the held record nor to a file.
TEST_F(SiteObjectShow, HeldRecordsInTheirMasks) {
    const int32_t p = point(5.0, 6.0);
    // Ties one object class to its own routines, so that a single loop can run the same steps for
    // all classes.
    struct Case {
        const char* name;
        int32_t (*creator)(const int16_t&, const int16_t&);
        Routine init, read;
        Define define;
        int32_t size;
        // A std::function, because the tree and group lambdas capture the point number, which a
        // plain function pointer cannot hold.
        std::function<void(uint8_t*)> fill;
        bool store;
        std::vector<std::pair<std::string, std::string>> rows;  // label, value in its row
    };
    const Case cases[] = {
        {"symbol",
         LP_SYMNEU,
         LP_SYMDINI,
         LP_SYMDLES,
         LP_SYMDSHR,
         sitelib::kSymbolData,
         [](uint8_t* d) {
             // Fields are set by byte offset in little-endian order. The 17 is expected
             // right-aligned, as "      17".
             velk::put_le16(d + 2, 17);
             velk::put_f32(d + 16, 2.5f);
             velk::put_f64(d + 20, 321.0);
             velk::put_f64(d + 28, 654.0);
         },
         false,
         {{" Symbol ", "      17"}, {"Faktor", "   2.50"}, {"Bezugspunkt", " 321.000"}, {"Schicht", "ZEIGEN"}}},
        {"tree",
         LP_BAMNEU,
         LP_BAMDINI,
         LP_BAMDLES,
         LP_BAMDSHR,
         sitelib::kTreeData,
         [p](uint8_t* d) {
             velk::put_f32(d + 4, 6.0f);
             velk::put_le32(d + 50, static_cast<uint32_t>(p));
             // Five characters without a terminating zero; the bytes after them stay as the init
             // routine left them.
             std::memcpy(d + 54, "Eiche", 5);
         },
         true,
         {{"Baum ", "Eiche"}, {"Krone", " 6.0"}, {"Bezugspunkt", "L1"}, {"Satznummer", "     1"}}},
        {"group",
         LP_OBJNEU,
         LP_OBJDINI,
         LP_OBJDLES,
         LP_OBJDSHR,
         sitelib::kGroupData,
         [p](uint8_t* d) {
             std::memcpy(d + 28, "Hof", 3);
             // Three elements, matching the three 4-byte entries from offset 108 on: the point,
             // then two more.
             velk::put_le16(d + 106, 3);
             velk::put_le32(d + 108, static_cast<uint32_t>(p));
             // The word is 0x06030004, the next one 0x06030009: they differ only in the low half,
             // and the mask is expected to count both as symbols.
             velk::put_le32(d + 112, 4u | (3u << 16) | (6u << 24));
             velk::put_le32(d + 116, 9u | (3u << 16) | (6u << 24));
         },
         false,
         {{"Gruppe ", "Hof"}, {"Elemente", "     3"}, {"Punkte", "     1 >>>"}, {"Symbole", "     2 >>>"}}},
        {"text",
         LP_TXTNEU,
         LP_TXTDINI,
         LP_TXTDLES,
         LP_TXTDSHR,
         sitelib::kTextData,
         [](uint8_t* d) {
             // The three bits together give 0x800A.
             velk::put_le32(d + 46, static_cast<uint32_t>(2 | 8 | (1 << 15)));
             velk::put_le16(d + 82, 4);
             std::memcpy(d + 84, "Weg!", 4);
             velk::put_f64(d + 28, 7.5);
         },
         false,
         {{"Text  ", "Weg!"},
          {"horizontal", "links"},
          {"vertikal", "unten"},
          {"Kasten", "Rand"},
          {"Textposition", "7.500"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int16_t h = object(c.creator);
        std::vector<uint8_t> d(static_cast<size_t>(c.size));
        ASSERT_EQ(c.init(k0, h, d.data()), 0);
        c.fill(d.data());
        ASSERT_EQ(c.define(k0, h, d.data()), 0);
        // Only the tree is saved and read back as record 1, hence its "Satznummer" of 1; the other
        // classes are shown from a record that was never stored.
        if (c.store) {
            ASSERT_EQ(LP_DAOSHR(k0, h), 0);
            ASSERT_EQ(LP_DAOLES(k0, h, 1), 0);
        }
        // The comparison copy is read back through the object, not taken from the filled buffer,
        // so both sides of the later check come from the same routine.
        std::vector<uint8_t> held(d.size());
        ASSERT_EQ(c.read(k0, h, held.data()), 0);
        // Taken after the optional save, so that the files written by it do not count as a change.
        const auto before = folder_bytes();

        // What the mask shows.
        std::vector<std::string> rows;
        // Queued before the show call, which runs it while the mask is open. Underscores become
        // blanks, so a field such as "___2.50" matches an expected value padded with blanks.
        dialog_test::steps().push_back([&rows](const dialog_test::Seen& s) {
            rows = s.rows;
            for (std::string& r : rows)
                for (char& ch : r)
                    if (ch == '_') ch = ' ';
        });
        script("<Esc>");
        EXPECT_EQ(LP_DAOZEIG(k0, h), 0);
        for (const auto& [label, value] : c.rows) {
            std::string row;
            // Takes the first row holding the label. Without one the row stays empty and the value
            // check fails. The blanks in labels matter: "Text  " does not match "Textposition".
            for (const std::string& r : rows)
                if (row.empty() && r.find(label) != std::string::npos) row = r;
            EXPECT_NE(row.find(value), std::string::npos) << label << ": \"" << row << "\"";
        }
        std::vector<uint8_t> after(d.size());
        ASSERT_EQ(c.read(k0, h, after.data()), 0);
        EXPECT_TRUE(after == held);
        EXPECT_TRUE(folder_bytes() == before);
        LP_DAOZU(k0, h);
    }
}

// The mask keeps its place: a second show opens where the first was left.
TEST_F(SiteObjectShow, SecondShowOpensWhereTheFirstClosed) {
    const int16_t h = object(LP_BAMNEU);
    uint8_t d[sitelib::kTreeData];
    ASSERT_EQ(LP_BAMDINI(k0, h, d), 0);
    ASSERT_EQ(LP_BAMDSHR(k0, h, d), 0);
    std::vector<dialog_test::Seen> seen;
    for (int i = 0; i < 2; ++i) {
        // The screen is copied, since both are compared after the masks have closed.
        dialog_test::steps().push_back([&seen](const dialog_test::Seen& s) { seen.push_back(s); });
        script("<Esc>");
        EXPECT_EQ(LP_DAOZEIG(k0, h), 0);
    }
    // Stops the test before the indexing below if a show did not reach its step.
    ASSERT_EQ(seen.size(), 2u);
    // The two positions are compared with each other, so the test does not depend on where the
    // mask first opens.
    EXPECT_EQ(seen[0].top, seen[1].top);
    EXPECT_EQ(seen[0].left, seen[1].left);
    LP_DAOZU(k0, h);
}

}  // namespace
