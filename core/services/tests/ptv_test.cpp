// The text-with-variables buffer: places, fillers, number layouts, loading
// from texts and the override stack, reading back.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "block/heap.h"
#include "filesys/fileio.h"
#include "velk/ptv.h"
#include "velk/texts.h"
#include "test_dir.h"
#include "velk/texts_table.h"

namespace {

// Loads the buffer and requires that all bytes were taken, so s must not exceed 5120 bytes. The
// ASSERT leaves only this helper; the calling test goes on after a failure.
void load(std::string s) {
    const int16_t size = static_cast<int16_t>(s.size());
    ASSERT_EQ(PTVKOP(0, s.data(), static_cast<int32_t>(s.size()), size), size);
}

// Mode 1 copies the buffer out and returns its length. The room is one byte larger than the 5120
// the buffer holds, so a buffer grown past its limit would be noticed.
std::string buffer() {
    std::vector<char> out(5121);
    const int16_t n = PTVKOP(1, out.data(), static_cast<int32_t>(out.size()), 5121);
    return std::string(out.data(), static_cast<size_t>(n));
}

// Puts s into the next free place of the buffer and returns the status, 9 when no place is left.
int16_t text(const std::string& s) {
    return PTVTXT(s.data(), static_cast<int32_t>(s.size()), static_cast<int16_t>(s.size()));
}

// Every test starts with an empty buffer, an empty override stack and three known texts. The usual
// course is to load a pattern with places such as "##.##", fill them in order, and compare the
// whole buffer.
class Ptv : public ::testing::Test {
  protected:
    void SetUp() override {
        block::heap_reset();
        ASSERT_EQ(_HEAP_INI(), 0);
        velk::texts::reset();
        velk::ptv::reset();
        // The lengths are given because zero bytes separate lines within a text. Text 30102 begins
        // with one, so its first line is empty.
        std::vector<velk::texttab::Text> texts{
            {30100, "Fehler # :#"},
            {30101, std::string("erste Zeile\0zweite #", 20)},
            {30102, std::string("\0nach leerer Zeile", 18)},
        };
        std::string error;
        ASSERT_TRUE(velk::texttab::sort_texts(texts, error));
        table_ = velk::texttab::build_table(texts);
        ASSERT_GE(velk::texts::register_table(1, table_.data(), static_cast<uint32_t>(table_.size())), 0);
    }
    // The table is unregistered before the member that owns its bytes is destroyed.
    void TearDown() override {
        velk::texts::unregister_table(1);
        velk::texts::reset();
        block::heap_reset();
    }
    std::vector<uint8_t> table_;
};

TEST_F(Ptv, RealLayouts) {
    struct Case {
        const char* place;
        double value;
        const char* result;
    } cases[] = {
        {"##.##", 3.14159, " 3.14"},
        {"#.??", 2.5, "2.5 "},
        {"#.??", 2.0, "2   "},
        {"#.?#", 2.0, "2.0 "},
        {"###", -2.5, " -3"},
        {"###", 2.5, "  3"},
        {"#.#", -0.5, "-0.5"},  // wider than the place: inserted whole
        {"##.#", 0.04, " 0.0"},
        {"#", 123.4, "123"},
        {"@", 7.0, "7@"},  // in front of the run, replacing none of it
        {"[##.####]", 1.0 / 3.0, "[ 0.3333]"},
        {"##.##", 0.125, " 0.12"},  // an exact tie rounds to even, as printed
        {"#.##", 2.675, "2.67"},    // held just below the tie
        {"##.##", -0.001, "-0.00"},
    };
    for (const Case& c : cases) {
        load(c.place);
        EXPECT_EQ(PTVR8(c.value), 0) << c.place;
        EXPECT_EQ(buffer(), c.result) << c.place << " " << c.value;
    }
    // 2.25 is exact in a float, so this is a true tie, and it goes to the even digit 2.
    load("##.#");
    EXPECT_EQ(PTVR4(2.25f), 0);
    EXPECT_EQ(buffer(), " 2.2");
    // A value that is not a number is refused with 9, and the place stays open for another value.
    load("##");
    EXPECT_EQ(PTVR8(std::nan("")), 9);
    EXPECT_EQ(buffer(), "##");
}

// Real numbers come out digit for digit as printf prints them, over every
// count of decimals and magnitudes up to the widest place, near halves too.
TEST_F(Ptv, RealsMatchPrintfDigits) {
    uint32_t seed = 12345;
    auto next = [&seed] {
        // The arithmetic is unsigned, so overflow wraps as defined and the same values come in
        // each run.
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) & 0xffffff;
    };
    std::vector<double> values = {0.0,         -0.0,      0.5,         1.5,          2.5,
                                  0.0005,      -0.0005,   1e-10,       4294967294.5, 4398.046511104,
                                  123456.7895, 0.1 + 0.2, 999999.9995, -999999.9995, 37.146999999999998};
    for (int i = 0; i < 3000; ++i) {
        // The generator gives 24 bits, and dividing by 2^24 = 16777216 puts the mantissa from 0 up
        // to but not including 1. With exponents from -4 to 9 the values stay below 10^10.
        const double mantissa = static_cast<double>(next()) / 16777216.0;
        const int exponent = static_cast<int>(next() % 14) - 4;
        double v = mantissa * std::pow(10.0, exponent);
        // Every third value is rounded to three decimals and moved up by half a unit of the third,
        // for example 1.234 to 1.2345. There the digit depends on whether the double lies just
        // above or just below the tie.
        if (i % 3 == 0) v = std::round(v * 1000.0) / 1000.0 + 0.0005;  // near a half of the third decimal
        values.push_back(i % 2 == 0 ? v : -v);
    }
    for (int d = 0; d <= 9; ++d) {
        const std::string place = d == 0 ? "#" : "#." + std::string(static_cast<size_t>(d), '#');
        for (const double v : values) {
            char expect[64];
            // Whole numbers round halves away from zero.
            const int n = d == 0 ? std::snprintf(expect, sizeof expect, "%16lld", static_cast<long long>(std::round(v)))
                                 : std::snprintf(expect, sizeof expect, "%16.*f", d, v);
            // Numbers wider than 16 characters are left out: 4294967294.5 has 16 with five
            // decimals and 17 with six.
            if (n > 16) continue;
            load(place);
            ASSERT_EQ(PTVR8(v), 0);
            std::string want(expect);
            // The blanks come from printf's fixed width of 16 and not from the place, so they are
            // removed before comparing.
            want.erase(0, want.find_first_not_of(' '));
            if (want.size() < place.size()) want.insert(0, place.size() - want.size(), ' ');
            EXPECT_EQ(buffer(), want) << d << " " << v;
        }
    }
}

TEST_F(Ptv, IntegersAndTextsWidenTheirPlaces) {
    // Whole numbers are right-aligned in their place, and a number too wide for it is inserted
    // whole and pushes the rest along. An "@" is not replaced by a number: 5 in "@@" gives "5@@".
    struct Case {
        const char* place;
        int32_t value;
        const char* result;
    } cases[] = {
        {"######", -32768, "-32768"},         {"##", -32768, "-32768"}, {"<#####>", 42, "<   42>"}, {"@@", 5, "5@@"},
        {"x@", -1234567890, "x-1234567890@"},
    };
    for (const Case& c : cases) {
        load(c.place);
        EXPECT_EQ(PTVI4(c.value), 0) << c.place;
        EXPECT_EQ(buffer(), c.result) << c.place;
    }
    load("##");
    EXPECT_EQ(PTVI2(-32768), 0);
    // Mode -1 only reports the length and needs no field. The two characters of the place became
    // the six of "-32768", so the buffer grew by four.
    EXPECT_EQ(PTVKOP(-1, nullptr, 0, 0), 2 + 4);

    // Texts are left-aligned, unlike numbers, and likewise widen a place that is too short.
    load("[#####]");
    EXPECT_EQ(text("ab"), 0);
    EXPECT_EQ(buffer(), "[ab   ]");
    load("[#####]");
    EXPECT_EQ(text("abcdefg"), 0);
    EXPECT_EQ(buffer(), "[abcdefg]");
    // With "@" in front the text is put in without using up the place: two letters and three
    // blanks for the three characters of "@##", five in all.
    load("[@##]");
    EXPECT_EQ(text("ab"), 0);
    EXPECT_EQ(buffer(), "[ab   ]");

    // Zero-terminated text with a length of 0.
    load("<#>");
    // The bytes behind the first zero must not reach the buffer, although sizeof z covers them
    // too.
    char z[] = "xyz\0junk";
    EXPECT_EQ(PTVTXT(z, sizeof z, 0), 0);
    EXPECT_EQ(buffer(), "<xyz>");
}

TEST_F(Ptv, PlacesFillFromLeftToRight) {
    // PTV_EIN returns the number of bytes loaded. Filling the first place with five letters shifts
    // the second, which the next call must still find.
    EXPECT_EQ(PTV_EIN(30100), 11);
    EXPECT_EQ(text("Datei"), 0);
    EXPECT_EQ(PTVI2(17), 0);
    EXPECT_EQ(buffer(), "Fehler Datei :17");
    EXPECT_EQ(PTVI2(18), 9);  // no place left: nothing changes
    EXPECT_EQ(text("x"), 9);
    EXPECT_EQ(buffer(), "Fehler Datei :17");

    // A point that no "#" follows is a full stop.
    load("Summe #. Wert #.## und ##.?");
    int16_t pos = 0, width = 0, decimals = 0;
    const int16_t keep = 2, optional = 256;
    // Positions count from 1. With flag 2 the search does not move on, so the next call reports
    // place 7 again; without it each call goes to the following place.
    PTVIND(keep, pos, width, decimals);
    EXPECT_EQ(pos, 7);
    EXPECT_EQ(width, 1);
    EXPECT_EQ(decimals, 0);
    PTVIND(0, pos, width, decimals);
    EXPECT_EQ(pos, 7);
    PTVIND(0, pos, width, decimals);
    EXPECT_EQ(pos, 15);
    EXPECT_EQ(width, 4);
    EXPECT_EQ(decimals, 2);
    // Flag 256 lets the decimals tell of a "?": the one decimal of "##.?" comes back as 1 + 256.
    // After the last place the position is 0.
    PTVIND(optional, pos, width, decimals);
    EXPECT_EQ(pos, 24);
    EXPECT_EQ(decimals, 1 + 256);
    PTVIND(0, pos, width, decimals);
    EXPECT_EQ(pos, 0);

    // Flag 1 blanks the run.
    load("a ### b");
    // The three characters of the place turn into blanks, which together with the blanks around
    // them make five.
    PTVIND(1, pos, width, decimals);
    EXPECT_EQ(buffer(), "a     b");
}

TEST_F(Ptv, BufferStopsAt5120Bytes) {
    // The 5115 bytes loaded would grow to 5130 with 20 letters in place of the five "#". The text
    // is cut at 5120, so ten letters remain.
    load(std::string(5110, 'x') + "#####");
    EXPECT_EQ(text(std::string(20, 'y')), 0);
    const std::string b = buffer();
    ASSERT_EQ(b.size(), 5120u);
    EXPECT_EQ(b.substr(5110), std::string(10, 'y'));
    EXPECT_EQ(PTV_LENG(2), 5120);
    std::string big(6000, 'z');
    // Loading too much is no error: the return value is the number of bytes kept, not the number
    // offered.
    EXPECT_EQ(PTVKOP(0, big.data(), 6000, 6000), 5120);
    EXPECT_EQ(PTV_LENG(0), 5120);
}

TEST_F(Ptv, LoadingLinesAndTexts) {
    // PTVEIN loads one line at a time: a text number starts at its first line, and 0 fetches the
    // next. When none is left, or the line is empty, it returns 9 and the buffer is empty.
    EXPECT_EQ(PTVEIN(30101), 0);
    EXPECT_EQ(buffer(), "erste Zeile");
    EXPECT_EQ(PTVEIN(0), 0);
    EXPECT_EQ(buffer(), "zweite #");
    EXPECT_EQ(PTVEIN(0), 9);
    EXPECT_EQ(buffer(), "");
    EXPECT_EQ(PTVEIN(30109), 9);
    EXPECT_EQ(PTVEIN(30102), 9);  // the first line is empty

    load("keep");
    // PTV_EIN loads a text whole and differs on failure: it returns -1 and leaves the buffer as it
    // was.
    EXPECT_EQ(PTV_EIN(30109), -1);
    EXPECT_EQ(PTV_EIN(0), -1);
    EXPECT_EQ(buffer(), "keep");
    // The 20 bytes include both lines and the zero byte between them.
    EXPECT_EQ(PTV_EIN(30101), 20);

    // The override stack comes first, taken whole.
    char over[] = "ersetzt #";
    ASSERT_EQ(PTS_TEXT(1, 30101, over, 9, 9), 30101);
    EXPECT_EQ(PTVEIN(30101), 0);
    EXPECT_EQ(buffer(), "ersetzt #");
    char field[4];
    // The result is the four bytes that the field can take, not the nine of the stored text.
    EXPECT_EQ(PTS_TEXT(2, 0, field, 4, 4), 4);
}

TEST_F(Ptv, ReadingBack) {
    int16_t lines = 0, width = 0;
    load("");
    // An empty buffer still counts as one line, of width 0.
    PTV_BLOCK(lines, width);
    EXPECT_EQ(lines, 1);
    EXPECT_EQ(width, 0);
    load(
        std::string("Wert: \x0E\x0C"
                    "123\x0F\0zweite",
                    19));
    // The width is that of the longest line as shown: "Wert: 123" has nine characters, and its
    // three switch bytes do not count.
    PTV_BLOCK(lines, width);
    EXPECT_EQ(lines, 2);
    EXPECT_EQ(width, 9);

    load(std::string("eins\0zwei\0drei", 14));
    char field[8];
    std::vector<std::string> got;
    // Mode 11 reads the first line and mode 12 the one after it, until 0 marks the end. An empty
    // line would also end this loop, so the pattern has none.
    for (int16_t n = PTVKOP(11, field, 8, 8); n > 0; n = PTVKOP(12, field, 8, 8))
        got.emplace_back(field, static_cast<size_t>(n));
    EXPECT_EQ(got, (std::vector<std::string>{"eins", "zwei", "drei"}));
    EXPECT_EQ(PTVKOP(12, field, 8, 8), 0);
    EXPECT_EQ(PTVKOP(11, field, 8, 3), 3);  // cut to the size

    std::vector<std::pair<int, int>> walk;
    // Both start at 0 to begin the walk and carry the position from call to call, so they must not
    // be changed in between. Starts count from 1 and step over the zero byte: 1, 6, 11.
    int16_t start = 0, length = 0;
    while (PTV_ZEIL(start, length) == 1) walk.emplace_back(start, length);
    EXPECT_EQ(walk, (std::vector<std::pair<int, int>>{{1, 4}, {6, 4}, {11, 4}}));
}

TEST_F(Ptv, PlacesWrappedInAttributeSwitches) {
    EXPECT_EQ(PTV_EIN(30100), 11);
    // Each place is enclosed by 0x0E, the colour byte and 0x0F, which makes three bytes for each
    // of the two places. The switches stay when the place is filled, so the inserted value appears
    // in colour 12.
    PTV_ATTR(1, 12, 0);
    EXPECT_EQ(PTV_LENG(0), 11 + 6);
    EXPECT_EQ(PTV_LENG(1), 0);
    EXPECT_EQ(text("Datei"), 0);
    EXPECT_EQ(PTVI2(17), 0);
    EXPECT_EQ(buffer(),
              "Fehler \x0E\x0C"
              "Datei\x0F :\x0E\x0C"
              "17\x0F");
    load("#.## und @##");
    PTV_ATTR(1, 7, 0);
    EXPECT_EQ(buffer(), "\x0E\x07#.##\x0F und \x0E\x07@##\x0F");
    // The length stays at 18, the 12 characters loaded plus 6 switch bytes, so this call adds no
    // second pair of switches.
    PTV_ATTR(2, 7, 0);
    EXPECT_EQ(PTV_LENG(0), 18);
}

TEST_F(Ptv, SavedOnTheOverrideStack) {
    load("Meldung #");
    const int16_t number = PTS_PUFFER(1, 0);
    EXPECT_EQ(number, 50);
    load("anderes");
    // Mode 3 brings the saved buffer back and leaves it on the stack, while mode 2 takes it off.
    // That is why the first mode 2 call below still succeeds and the second gives -1 and an empty
    // buffer.
    EXPECT_EQ(PTS_PUFFER(3, 0), 9);
    EXPECT_EQ(buffer(), "Meldung #");
    load("anderes");
    EXPECT_EQ(PTS_PUFFER(2, 0), 9);
    EXPECT_EQ(buffer(), "Meldung #");
    EXPECT_EQ(PTS_PUFFER(2, 0), -1);
    EXPECT_EQ(buffer(), "");
    EXPECT_EQ(PTS_PUFFER(1, 0), -1);  // nothing to save
    EXPECT_EQ(PTS_PUFFER(4, 0), -1);
}

TEST_F(Ptv, WritesOneRecordPerLine) {
    namespace fs = std::filesystem;
    // Declared before the stream, the directory object outlives it, so the file is closed by then.
    plat_test::TempDir tmp;

    const fs::path dir = tmp.path();
    std::string name = (dir / "OUT.TXT").string();
    // The name goes out with its length, so the zero byte is made part of the string and counted
    // in size().
    name.push_back('\0');
    const int16_t none = 0;
    const int16_t file = C_CREAT(name.data(), static_cast<int32_t>(name.size()), none);
    ASSERT_GT(file, 0);
    // Two zero bytes in a row make an empty line, which must come out as a record of its own.
    load(std::string("eins\0\0drei", 10));
    EXPECT_EQ(PTV_WRITE(file), 0);
    // The file is closed before it is read back, so that all records have reached it.
    C_CLOSE(file);
    // Binary mode keeps the carriage returns visible on platforms that translate line ends in text
    // mode.
    std::ifstream in(dir / "OUT.TXT", std::ios::binary);
    const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(content, "eins\r\n\r\ndrei\r\n");
}

}  // namespace
