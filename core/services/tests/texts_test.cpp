// Text tables: the format the compiler and the writer share, the registry
// and its lookups, the copy routines and the override text stack.
#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "block/heap.h"
#include "runtime/texttables.h"
#include "velk/le.h"
#include "velk/ptv.h"
#include "velk/texts.h"
#include "velk/texts_table.h"

namespace {

using velk::texttab::Text;

// Sorts a copy of the texts and builds the binary table from it. A list with a duplicate number
// fails the check here and would make the test's later results meaningless.
std::vector<uint8_t> table_of(std::vector<Text> texts) {
    std::string error;
    EXPECT_TRUE(velk::texttab::sort_texts(texts, error)) << error;
    return velk::texttab::build_table(texts);
}

// A length of 0 or less counts as a miss, so an empty text cannot be told from a missing one with
// this helper.
std::string lookup(int16_t n) {
    velk::addr32_t address = 0;
    int16_t length = 0;
    PTIND(n, address, length);
    if (length <= 0) return "<absent>";
    return std::string(velk::from_addr<char>(address), static_cast<size_t>(length));
}

class Texts : public ::testing::Test {
  protected:
    void SetUp() override {
        block::heap_reset();
        ASSERT_EQ(_HEAP_INI(), 0);
        velk::texts::reset();
        velk::ptv::reset();
    }
    void TearDown() override {
        // Takes the test's tables out of the registry before the vectors holding their bytes are
        // destroyed. Owners a test has already removed are simply not found.
        for (uint32_t owner : owners_) velk::texts::unregister_table(owner);
        velk::texts::reset();
        velk::texts::set_protocol_writer(nullptr);
        block::heap_reset();
    }
    // Registers a fixture table that lives as long as the test.
    int add(uint32_t owner, std::vector<Text> texts) {
        // The registry is given the address of the bytes. When tables_ grows, the inner vectors
        // are moved and keep their buffers, so addresses registered earlier stay good.
        tables_.push_back(table_of(std::move(texts)));
        owners_.push_back(owner);
        return velk::texts::register_table(owner, tables_.back().data(), static_cast<uint32_t>(tables_.back().size()));
    }
    std::vector<std::vector<uint8_t>> tables_;
    std::vector<uint32_t> owners_;
};

TEST(TextTableFormat, HeaderEntriesAndClosingEntry) {
    // Given out of order on purpose: the entries must come out sorted by number, and the text
    // bytes follow the same order.
    const std::vector<uint8_t> t = table_of({{701, "abc"}, {700, "06.01.97"}, {999, ""}});
    const uint32_t n = 4;  // three texts and the closing entry
    // 18 header bytes, four entries of 6 bytes, then 8 bytes for the date and 3 for abc: 53 in
    // all.
    ASSERT_EQ(t.size(), 18 + 6 * n + 11);
    EXPECT_EQ(velk::get_le32(t.data()), 7500u);
    EXPECT_EQ(velk::get_le32(t.data() + 4), 18 + 6 * n);
    EXPECT_EQ(velk::get_le32(t.data() + 8), n);
    for (int i = 12; i < 18; ++i) EXPECT_EQ(t[i], 0) << i;
    const uint16_t keys[] = {700 + 32836, 701 + 32836, 999 + 32836, 32836};
    // Texts start at 18 + 24 = 42, then 42 + 8 = 50 and 50 + 3 = 53. An entry has no length field;
    // the length is the distance to the next offset. So text 999 is empty, and the closing entry
    // is needed to end the last text.
    const uint32_t offsets[] = {42, 50, 53, 53};
    for (uint32_t i = 0; i < n; ++i) {
        EXPECT_EQ(velk::get_le16(t.data() + 18 + 6 * i), keys[i]) << i;
        EXPECT_EQ(velk::get_le32(t.data() + 20 + 6 * i), offsets[i]) << i;
    }
    EXPECT_EQ(std::string(t.begin() + 42, t.end()), "06.01.97abc");
    EXPECT_TRUE(velk::texttab::validate_table(t.data(), t.size()));
}

TEST(TextTableFormat, SourceLinesBecomeCodePage850Bytes) {
    // The source mixes every line form: @; for a comment, @NUMBER to start a text, @@ for a line
    // that begins with @, and @& for bytes in hex. One line ends in CR LF, and the last has no
    // line end.
    const std::string source =
        "@; comment before the first text\n"
        "\n"
        "@760 @; trailing comment\n"
        "Fehler # :#\n"
        "@123\r\n"
        "Größe über  \n"
        "@@ at the start\n"
        "\n"
        "@&0E 0c 41 00 0F\n"
        "@; a comment line inside a text is left out\n"
        "end";
    std::vector<Text> texts;
    std::string error;
    ASSERT_TRUE(velk::texttab::parse_source(source, "t.vtx", texts, error)) << error;
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0].number, 760u);
    EXPECT_EQ(texts[0].bytes, "Fehler # :#");
    EXPECT_EQ(texts[1].number, 123u);
    // Lines joined by a zero byte, trailing blanks kept, ö = 148, ß = 225, ü = 129.
    const std::string expected(
        "Gr\x94\xE1"
        "e \x81"
        "ber  \0@ at the start\0\0\x0E\x0C\x41\x00\x0F\0end",
        38);
    EXPECT_EQ(texts[1].bytes, expected);

    // Read back through the registry byte for byte.
    std::vector<uint8_t> t = table_of(texts);
    ASSERT_GE(velk::texts::register_table(1, t.data(), static_cast<uint32_t>(t.size())), 0);
    EXPECT_EQ(lookup(123), expected);
    EXPECT_EQ(lookup(760), "Fehler # :#");
    // Without the fixture the test has to take its table out itself, while the bytes still exist.
    velk::texts::unregister_table(1);
}

TEST(TextTableFormat, MalformedSourcesAreRefused) {
    struct Case {
        const char* source;
        const char* what;
    } cases[] = {
        {"text\n@1\nx", "text before the first @NUMBER"},
        {"@1\nx\n@abc\n", "expected @NUMBER"},
        {"@0\nx\n", "out of range"},
        {"@70000\nx\n", "out of range"},
        {"@1\n@&0G\n", "bad byte line"},
        {"@1\n\xE2\x82\xAC\n", "code page 850"},  // the euro sign has no code page 850 form
    };
    for (const Case& c : cases) {
        std::vector<Text> texts;
        std::string error;
        EXPECT_FALSE(velk::texttab::parse_source(c.source, "bad.vtx", texts, error)) << c.source;
        EXPECT_NE(error.find(c.what), std::string::npos) << error;
        // Searching backwards from position 0 can match at the very start only, so each message
        // must begin with the file name.
        EXPECT_EQ(error.rfind("bad.vtx:", 0), 0u) << error;
    }
    // The two fives are not neighbours in the list, so the duplicate has to be found by sorting
    // and not just by comparing adjacent input.
    std::vector<Text> twice{{5, "a"}, {7, "b"}, {5, "c"}};
    std::string error;
    EXPECT_FALSE(velk::texttab::sort_texts(twice, error));
    EXPECT_NE(error.find("duplicate text number 5"), std::string::npos) << error;
}

TEST(TextTableFormat, DamagedTablesAreRejected) {
    // Three entries and six text bytes make 42 bytes, with offsets 36, 39 and 42. Each case below
    // breaks one of these relations.
    const std::vector<uint8_t> good = table_of({{1, "one"}, {2, "two"}});
    struct Case {
        const char* what;
        size_t at;
        uint32_t value;
        size_t size;
    } cases[] = {
        {"interface word", 0, 7400, good.size()},
        {"count beyond the size", 8, 5000, good.size()},
        {"text area before the entries", 4, 18, good.size()},
        {"offset beyond the end", 20 + 6, 9999, good.size()},
        {"offsets going back", 20 + 6, 30, good.size()},
        {"cut short", 0, 7500, good.size() - 1},
    };
    EXPECT_TRUE(velk::texttab::validate_table(good.data(), good.size()));
    for (const Case& c : cases) {
        // A fresh copy for each case, so that one kind of damage cannot hide another.
        std::vector<uint8_t> t = good;
        velk::put_le32(t.data() + c.at, c.value);
        EXPECT_FALSE(velk::texttab::validate_table(t.data(), c.size)) << c.what;
        EXPECT_LT(velk::texts::register_table(9, t.data(), static_cast<uint32_t>(c.size)), 0) << c.what;
    }
    // Ten bytes are less than the header, so the size has to be checked before the fields are
    // read.
    EXPECT_FALSE(velk::texttab::validate_table(good.data(), 10));
}

TEST_F(Texts, LibraryTablesAreRegisteredWhenLoaded) {
    // _VELK's own compiled table, and the tables of libraries loaded before
    // it, adopted from the run time's list.
    EXPECT_EQ(lookup(700), "06.01.97");
    EXPECT_EQ(PTAUF2(0, "_VELK.DLL", 9), 0);
    // Library names match without regard to case, trailing blanks or a missing extension.
    EXPECT_EQ(PTAUF2(0, "_block    ", 10), 0);
    EXPECT_EQ(PTAUF2(0, "_NOSUCH.DLL", 11), velk::texts::kNotLoaded);
    EXPECT_EQ(PTAUF2(7, "_VELK.DLL", 9), velk::texts::kBadMode);

    // A library's own texts without the registry.
    std::string_view text;
    // Asks one library directly, so a number another table may hold does not count, and an unknown
    // library is a plain miss.
    ASSERT_TRUE(velk::texttable_text("_velk", 700, text));
    EXPECT_EQ(text, "06.01.97");
    EXPECT_FALSE(velk::texttable_text("_VELK.DLL", 30999, text));
    EXPECT_FALSE(velk::texttable_text("_NOSUCH.DLL", 700, text));
}

TEST_F(Texts, LookupsSearchEveryTableHigherSlotsFirst) {
    const int a = add(1, {{30001, "low"}, {30002, "only low"}});
    const int b = add(2, {{30001, "middle"}});
    const int c = add(3, {{30001, "high"}, {30003, "only high"}});
    // Later tables land in higher slots here, and the lookups below rely on that order. Text 30001
    // is in all three, so its result tells which table answered.
    ASSERT_TRUE(a >= 0 && b > a && c > b);
    EXPECT_EQ(lookup(30001), "high");
    EXPECT_EQ(lookup(30002), "only low");

    // The lookup just cached must not outlive its table.
    ASSERT_TRUE(velk::texts::unregister_table(3));
    EXPECT_EQ(lookup(30001), "middle");
    EXPECT_EQ(lookup(30003), "<absent>");

    // A freed slot below does not hide the tables above it.
    add(3, {{30003, "back"}});
    // Leaves a gap in front of the tables of owners 2 and 3, which must still be searched.
    ASSERT_TRUE(velk::texts::unregister_table(1));
    EXPECT_EQ(lookup(30003), "back");
    EXPECT_EQ(lookup(30002), "<absent>");

    // Text 0 is the closing entry's number and never a text.
    EXPECT_EQ(lookup(0), "<absent>");
    // Removing an unknown owner returns false and does no harm, which TearDown depends on.
    EXPECT_FALSE(velk::texts::unregister_table(77));
}

TEST_F(Texts, FullRegistryKeepsItsTables) {
    std::vector<uint8_t> t = table_of({{30010, "x"}});
    int placed = 0;
    // Offers as many tables as there are slots. The same bytes serve for every owner, as it is the
    // owner that tells the registrations apart.
    for (uint32_t owner = 100; owner < 100 + velk::texts::kSlots; ++owner) {
        if (velk::texts::register_table(owner, t.data(), static_cast<uint32_t>(t.size())) >= 0) {
            owners_.push_back(owner);
            ++placed;
        }
    }
    EXPECT_LT(placed, velk::texts::kSlots);  // some slots hold library tables
    // With no slot left the new table is refused and nothing is pushed out: the library text and
    // the added one are both still found.
    EXPECT_EQ(velk::texts::register_table(999, t.data(), static_cast<uint32_t>(t.size())), -1);
    EXPECT_EQ(lookup(700), "06.01.97");
    EXPECT_EQ(lookup(30010), "x");
}

TEST_F(Texts, CopyRoutinesKeepToTheirSizes) {
    add(1, {{30020, "12345"},
            {30021, std::string("line one\0line two\0\0last", 24)},
            {30022, std::string("\x07\x00\xFE\xFFrest", 8)},
            {30023, "ab"}});
    char buf[16];
    int16_t length = -1;

    std::memset(buf, '.', sizeof buf);
    PTLESB(30020, buf, length, 5);
    EXPECT_EQ(length, 5);
    EXPECT_EQ(std::string(buf, 6), "12345.");
    std::memset(buf, '.', sizeof buf);
    // PTLESB copies a text whole or not at all: five characters do not fit into four, so the
    // length is 0 and the field keeps its dots.
    PTLESB(30020, buf, length, 4);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(std::string(buf, 5), ".....");

    EXPECT_EQ(PTX_LESB(30020, 0, buf, 100), 5);
    // The second argument is a start position counted from 0, so 3 leaves the two characters 45. A
    // start behind the end gives 0, and an unknown text gives -1.
    EXPECT_EQ(PTX_LESB(30020, 3, buf, 100), 2);
    EXPECT_EQ(std::string(buf, 2), "45");
    EXPECT_EQ(PTX_LESB(30020, 1, buf, 2), 2);
    EXPECT_EQ(PTX_LESB(30020, 9, buf, 2), 0);
    EXPECT_EQ(PTX_LESB(30029, 0, buf, 2), -1);

    // PTZEIL cuts to the size and leaves the rest of the field alone.
    std::memset(buf, '.', sizeof buf);
    PTZEIL(30020, buf, sizeof buf, 3, length);
    EXPECT_EQ(length, 3);
    EXPECT_EQ(std::string(buf, 4), "123.");
    PTZEIL(30029, buf, sizeof buf, 3, length);
    EXPECT_EQ(length, 0);

    // PTEXTZ walks the lines with a position of its own.
    const char* lines[] = {"line one", "line two", "", "last"};
    for (int i = 0; i < 4; ++i) {
        std::memset(buf, ' ', sizeof buf);
        // The number starts the walk, and 0 asks for the next line. A line cut to 6 characters
        // loses its rest, and the next call goes on behind the separator. The empty third line
        // gives length 0, the same as the end of the text.
        PTEXTZ(i == 0 ? 30021 : 0, buf, sizeof buf, 6, length);
        const std::string want = std::string(lines[i]).substr(0, 6);
        EXPECT_EQ(std::string(buf, static_cast<size_t>(length)), want) << i;
    }
    PTEXTZ(0, buf, sizeof buf, 16, length);
    EXPECT_EQ(length, 0);

    // PTEXTF: two 16-bit numbers, then the rest.
    int16_t first = 1, second = 1;
    std::memset(buf, ' ', sizeof buf);
    PTEXTF(30022, buf, sizeof buf, 16, first, second);
    EXPECT_EQ(first, 7);
    EXPECT_EQ(second, -2);
    EXPECT_EQ(std::string(buf, 4), "rest");
    // Two bytes are too few for the numbers. Both come back as 0, and the field keeps the
    // characters of the previous call.
    PTEXTF(30023, buf, sizeof buf, 16, first, second);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 0);
    EXPECT_EQ(std::string(buf, 4), "rest");
}

TEST_F(Texts, ReaderForgetsARemovedTable) {
    add(1, {{30030, std::string("a\0b", 3)}});
    char buf[4];
    int16_t length = 0;
    PTEXTZ(30030, buf, 4, 4, length);
    EXPECT_EQ(length, 1);
    velk::texts::unregister_table(1);
    // The reader still stood in front of the second line, b. With its table gone the walk ends
    // with length 0 instead of reading on in the old bytes.
    PTEXTZ(0, buf, 4, 4, length);
    EXPECT_EQ(length, 0);
}

TEST_F(Texts, AutomaticNumbersRunFrom50To98) {
    char text[] = "x";
    // Mode 1 pushes a text, and number 0 lets the stack pick one. That gives 49 texts, from 50 to
    // 98, before the push fails with -1.
    for (int16_t want = 50; want <= 98; ++want) ASSERT_EQ(PTS_TEXT(1, 0, text, 1, 1), want);
    EXPECT_EQ(PTS_TEXT(1, 0, text, 1, 1), -1);
    char out[4];
    EXPECT_EQ(PTS_TEXT(2, 0, out, 4, 4), 1);  // pops 98
    EXPECT_EQ(PTS_TEXT(1, 0, text, 1, 1), 98);
    // Any number below 100 that is popped sets the counter back to it, a
    // hand-picked one below 50 too; one from 100 on leaves it.
    EXPECT_EQ(PTS_TEXT(9, 50, out, 4, 4), -1);  // pops everything down to 50
    // Pushing 7 and popping it sets the counter to 7, so the next automatic number is 7. Pushing
    // and popping 120 changes nothing, and the one after that is 8.
    EXPECT_EQ(PTS_TEXT(1, 7, text, 1, 1), 7);
    EXPECT_EQ(PTS_TEXT(2, 0, out, 4, 4), 1);
    EXPECT_EQ(PTS_TEXT(1, 0, text, 1, 1), 7);
    EXPECT_EQ(PTS_TEXT(1, 120, text, 1, 1), 120);
    EXPECT_EQ(PTS_TEXT(2, 0, out, 4, 4), 1);
    EXPECT_EQ(PTS_TEXT(1, 0, text, 1, 1), 8);
}

TEST_F(Texts, OverrideStackStandsInForTexts) {
    add(1, {{30040, "from the table"}});
    char text[] = "override\0garbage";
    // Length 0 means the text runs to its first zero byte, so the stack holds the eight characters
    // of override and nothing behind them.
    EXPECT_EQ(PTS_TEXT(1, 30040, text, sizeof text, 0), 30040);  // zero-terminated
    EXPECT_EQ(PTS_TEXT(1, 0, text, sizeof text, 3), 50);

    char buf[12];
    int16_t length = 0;
    PTZEIL(30040, buf, sizeof buf, 12, length);
    EXPECT_EQ(std::string(buf, static_cast<size_t>(length)), "override");
    EXPECT_EQ(lookup(30040), "from the table");  // PTIND looks at the tables only

    std::memset(buf, '.', sizeof buf);
    // Mode 3 reads without removing. It returns the true length 3, fills with blanks up to 6 and
    // leaves the seventh byte alone.
    EXPECT_EQ(PTS_TEXT(3, 0, buf, sizeof buf, 6), 3);  // the top, blank-filled to 6
    EXPECT_EQ(std::string(buf, 7), "ove   .");
    EXPECT_EQ(PTS_TEXT(3, 30041, buf, sizeof buf, 6), -1);

    std::vector<std::string> lines;
    // A static pointer lets the lambda below do without a capture.
    static std::vector<std::string>* sink;
    sink = &lines;
    // Stands for the protocol unit, which drops a line it cannot write.
    velk::texts::set_protocol_writer([](std::string_view l) {
        try {
            sink->emplace_back(l);
        } catch (const std::bad_alloc&) {
            return;  // the line only
        }
    });
    // Mode 10 writes the stack to the protocol, the newest entry first, with the number in 6
    // columns and the length in 7. It returns -1 although the lines were written.
    EXPECT_EQ(PTS_TEXT(10, 0, buf, 0, 0), -1);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "PTS_TEXT: Stackdump");
    EXPECT_EQ(lines[1], "    50      3 ove");
    EXPECT_EQ(lines[2], " 30040      8 override");

    // Mode 2 removes the newest entry and returns its length: first 3, then 8, then -1 once the
    // stack is empty.
    EXPECT_EQ(PTS_TEXT(2, 0, buf, sizeof buf, 12), 3);
    EXPECT_EQ(PTS_TEXT(2, 0, buf, sizeof buf, 12), 8);
    EXPECT_EQ(std::string(buf, 12), "override    ");
    EXPECT_EQ(PTS_TEXT(2, 0, buf, sizeof buf, 12), -1);
    // Popping has given back every block the pushed texts had taken.
    EXPECT_EQ(block::heap_allocation_count(), 0);

    EXPECT_EQ(PTS_TEXT(1, 5, text, sizeof text, -4), -1);  // a length that is not positive
    EXPECT_EQ(PTS_TEXT(1, 5, nullptr, 0, 0), -1);
}

}  // namespace

// A library's protocol line from a format text: written whole or not at all
// (no such text, a line longer than the library's width).
namespace {
// The list lives in a function so that the writer lambda needs no capture. It lasts beyond the
// test, so the test clears it before use.
std::vector<std::string>& written() {
    static std::vector<std::string> lines;
    return lines;
}
}  // namespace

TEST(TextsProtocol, FormatTextBecomesOneLineOrNone) {
    const std::vector<uint8_t> table = table_of({{30200, "('WERT:',I6)"}, {30201, "(A,A)"}});
    // Attaches the table as if a library of that name had brought it, which is how protocol_text
    // finds its format texts.
    const uint32_t module = velk::texttable_attach("TPROT.DLL", table.data(), static_cast<uint32_t>(table.size()));
    ASSERT_NE(module, 0u);
    velk::texts::set_protocol_writer([](std::string_view l) { written().emplace_back(l); });
    written().clear();
    velk::texts::protocol_text("TPROT.DLL", 30200, 40, {rt::arg(int16_t{42})});
    // The two arguments need 6 + 6 = 12 characters. Width 12 just takes them, while width 11 drops
    // the whole line instead of cutting it.
    velk::texts::protocol_text("TPROT.DLL", 30201, 12, {rt::arg("ABCDEF"), rt::arg("GHIJKL")});
    velk::texts::protocol_text("TPROT.DLL", 30201, 11, {rt::arg("ABCDEF"), rt::arg("GHIJKL")});
    velk::texts::protocol_text("TPROT.DLL", 30299, 40, {});   // no such text
    velk::texts::protocol_text("TPROT.DLL", 30200, 401, {});  // wider than a line
    // I6 sets 42 right-aligned in six columns, so four blanks follow the colon. Of the five calls,
    // only the first two leave a line.
    EXPECT_EQ(written(), (std::vector<std::string>{"WERT:    42", "ABCDEFGHIJKL"}));
    velk::texts::set_protocol_writer(nullptr);
    // No fixture cleans up here, so the table is detached by hand before its bytes go out of
    // scope.
    velk::texttable_detach(module);
}
