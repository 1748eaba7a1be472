// The code-table list, the data-type names and titles, and the entries of
// representation tables read and written by their code.
#include <gtest/gtest.h>

#include <cstring>

#include "present_fixture.h"
#include "sitelib/codes.h"

using namespace present_test;

namespace {

// Checks the list that leads from a data type to its object and file name, and the readers and
// writers of representation entries. KTB_TABELLE either looks up one data type or walks the list,
// with its place kept in the caller's own mode and type arguments. The entry tests build small
// tables in memory and read them back by code, since the PKODLES, SYMKLES, TXTKLES, FLBKLES and
// LKODLES calls take a table handle and need no open code object. In those calls status 0 means
// found, 1 a missing code and -1 no table.
class CodeList : public PresentTest {};

TEST_F(CodeList, LookUpGivesTheEntryOrNothingWithBlankNames) {
    struct Case {
        int16_t data_type;
        int16_t result;
        const char* object;
        const char* file;
    } cases[] = {
        {0, 1, "PUKOBJ", "PUKODE.STB"},
        {15, 1, "FLKOBJ", "FLKODE.STB"},
        {9, 0, "", ""},    // triangles have no code table
        {109, 0, "", ""},  // nor do line polygons
    };
    for (const Case& c : cases) {
        int16_t mode = 0, type = c.data_type, layout = 77;
        char object[10], file[14];
        // The fill shows that a failed look-up also overwrites both names, with blanks.
        std::memset(object, 'x', sizeof object);
        std::memset(file, 'x', sizeof file);
        EXPECT_EQ(KTB_TABELLE(mode, type, object, 10, file, 14, layout), c.result) << c.data_type;
        std::string want_object = c.object, want_file = c.file;
        // A found name is followed by a zero byte and only then filled with blanks: "PUKOBJ",
        // zero, three blanks for the 10 places.
        if (c.result == 1) want_object += '\0', want_file += '\0';
        want_object.resize(10, ' ');
        want_file.resize(14, ' ');
        EXPECT_EQ(text(object, 10), want_object);
        EXPECT_EQ(text(file, 14), want_file);
        EXPECT_EQ(layout, c.result == 1 ? 3220 : 0);
    }
}

// Mode 1 starts the walk and is turned into 2 by the first call, which makes the next one go on
// from the type just returned. Both variables must therefore be handed back unchanged. The order
// is that of the list, not of the numbers.
TEST_F(CodeList, WalkGivesTheNineInOrderThenMinusOne) {
    const int16_t want[] = {0, 1, 11, 6, 10, 13, 4, 2, 15};
    int16_t mode = 1, type = -1, layout = 0;
    char object[10], file[14];
    for (int16_t expected : want) {
        ASSERT_EQ(KTB_TABELLE(mode, type, object, 10, file, 14, layout), 1);
        EXPECT_EQ(type, expected);
        EXPECT_EQ(mode, 2);
    }
    EXPECT_EQ(KTB_TABELLE(mode, type, object, 10, file, 14, layout), -1);
    // Asking again after the end gives -1 once more and does not start over.
    EXPECT_EQ(KTB_TABELLE(mode, type, object, 10, file, 14, layout), -1);
}

TEST_F(CodeList, NamesStayInsideShortFields) {
    // Fields shorter than the names: nothing is written past them.
    char buffer[32];
    std::memset(buffer, '#', sizeof buffer);
    int16_t mode = 0, type = 1, layout = 0;
    // Two fields share one buffer, 4 characters at 0 and 5 at 16, so an overrun of either would
    // hit a '#'. The names are cut to "LIKO" and "LIKOD" without a closing zero.
    EXPECT_EQ(KTB_TABELLE(mode, type, buffer, 4, buffer + 16, 5, layout), 1);
    EXPECT_EQ(text(buffer, 16), "LIKO############");
    EXPECT_EQ(text(buffer + 16, 16), "LIKOD###########");
    // Longer fields: 10 and 14 characters written, the rest as it was.
    char object[20], file[20];
    std::memset(object, 'X', sizeof object);
    std::memset(file, 'X', sizeof file);
    EXPECT_EQ(KTB_TABELLE(mode, type, object, 20, file, 20, layout), 1);
    // The length 20 must be given, because a string built from the literal alone would end at its
    // zero byte.
    EXPECT_EQ(text(object, 20), std::string("LIKOBJ\0   XXXXXXXXXX", 20));
    EXPECT_EQ(text(file, 20), std::string("LIKODE.STB\0   XXXXXX", 20));

    std::memset(buffer, '#', sizeof buffer);
    int16_t length = -1;
    KOD_DTXT(int16_t{0}, int16_t{10}, buffer, 5, length);
    // The umlaut is a single byte, so "Höhen" just fills the 5 places.
    EXPECT_EQ(text(buffer, 8), "H\x94hen###");
    EXPECT_EQ(length, 5);
}

TEST_F(CodeList, DataTypeNamesAndTitle) {
    char name[14];
    int16_t length = -1;
    KOD_DTXT(int16_t{1}, int16_t{6}, name, 14, length);
    // Counts the letters of "Symbolen" only, not the six zero bytes that fill the field in mode 1.
    EXPECT_EQ(length, 8);
    EXPECT_EQ(text(name, 14), std::string("Symbolen\0\0\0\0\0\0", 14));
    KOD_DTXT(int16_t{2}, int16_t{11}, name, 14, length);
    // Only the reported length is compared, so this says nothing about how mode 2 fills the rest.
    EXPECT_EQ(text(name, length), "B\x94schung");
    // Outside the list: the name stays, length 0.
    std::memset(name, 'q', sizeof name);
    KOD_DTXT(int16_t{0}, int16_t{9}, name, 14, length);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(text(name, 14), std::string(14, 'q'));

    char title[40];
    EXPECT_EQ(KTB_TITEL(int16_t{0}, int16_t{0}, title, 40), 0);
    EXPECT_EQ(velk::field_string(title, 40), "Kodetabelle Punkte");
}

TEST_F(CodeList, TitleWithoutTheNameTextIsLeftAsItWas) {
    KOD_PTXNR(int16_t{29000});  // no texts there
    char title[40];
    std::memset(title, 'z', sizeof title);
    // Without the name text the title cannot be put together; the call must fail before it writes
    // anything.
    EXPECT_EQ(KTB_TITEL(int16_t{0}, int16_t{1}, title, 40), -1);
    EXPECT_EQ(text(title, 40), std::string(40, 'z'));
    int16_t length = 3;
    KOD_DTXT(int16_t{0}, int16_t{1}, title, 14, length);
    EXPECT_EQ(length, 0);
}

// ---- entries by code ----

class Entries : public PresentTest {
  protected:
    // A table of `length`-byte entries holding code 7 with `fill` after the colours.
    int16_t table_with(int16_t length, const std::vector<uint8_t>& fields) {
        // Bytes 0 and 1 of an entry hold the code, 2 to 5 the colours, and the given fields start
        // at 6.
        const int16_t h = memory_table(length, 1, 2);
        EXPECT_GT(h, 0);
        std::vector<uint8_t> e(static_cast<size_t>(length), 0);
        EXPECT_LE(fields.size() + 6, e.size());
        // EXPECT_LE only records the failure, and an ASSERT cannot be used in a function that
        // returns a value. This return keeps the copy below from running past the entry.
        if (fields.size() + 6 > e.size()) return 0;
        velk::put_le16(e.data(), 7);
        std::copy(fields.begin(), fields.end(), e.begin() + 6);
        EXPECT_GT(STB_SHR(h, int16_t{0}, velk::to_addr(e.data())), 0);
        return h;
    }
};

// A missing code is no error for the caller: the outputs are set to values it can go on with, and
// status 1 tells that they are defaults.
TEST_F(Entries, MissingCodeGivesTheDefaults) {
    const int16_t h = memory_table(20, 1, 2);
    char designation[40];
    std::memset(designation, 'd', sizeof designation);
    int16_t code = 5, symbol = 9, status = -9;
    float factor = 0;
    double angle = 3;
    PKODLES(int16_t{0}, h, code, designation, 40, symbol, factor, status);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(symbol, 0);
    EXPECT_FLOAT_EQ(factor, 1.0f);
    EXPECT_EQ(text(designation, 40), std::string(40, ' '));
    // The same missing code gives a factor of 0 here, where PKODLES gave 1, so the two readers
    // cannot share their defaults.
    SYMKLES(int16_t{0}, h, code, designation, 40, symbol, factor, angle, status);
    EXPECT_EQ(status, 1);
    EXPECT_FLOAT_EQ(factor, 0.0f);

    float width = 9, height = 9;
    int16_t font = 9;
    double slant = 9;
    int32_t attributes = 0;
    TXTKLES(int16_t{0}, h, code, designation, 40, width, height, font, slant, attributes, status);
    EXPECT_EQ(status, 1);
    EXPECT_FLOAT_EQ(width, 0.0f);
    EXPECT_FLOAT_EQ(height, 0.35f);
    EXPECT_EQ(font, 1);
    EXPECT_EQ(slant, 0.0);
    EXPECT_EQ(attributes, 15);

    int16_t colour = 0, kind = 9;
    float spacing = 9;
    FLBKLES(int16_t{0}, int16_t{0}, code, designation, 40, colour, kind, spacing, status);
    EXPECT_EQ(status, -1);  // no table: nothing read, defaults kept
    EXPECT_EQ(colour, -1);
    EXPECT_EQ(kind, 0);
    EXPECT_EQ(STB_ZU(int16_t{0}, h), 0);
}

TEST_F(Entries, FoundEntryGivesItsFields) {
    std::vector<uint8_t> f(14, 0);  // fills the 20-byte entry behind code and colours
    // Offsets here count from byte 6 of the entry: the symbol lies at 6, the factor at 8 and the
    // angle at 12, ending exactly at 20.
    velk::put_le16(f.data(), 1234);
    velk::put_f32(f.data() + 2, 2.5f);
    velk::put_f64(f.data() + 6, 0.75);
    const int16_t symbols = table_with(20, f);
    char designation[40];
    int16_t code = 7, symbol = 0, status = -9;
    float factor = 0;
    double angle = 0;
    SYMKLES(int16_t{0}, symbols, code, designation, 40, symbol, factor, angle, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(code, 7);
    EXPECT_EQ(symbol, 1234);
    EXPECT_FLOAT_EQ(factor, 2.5f);
    EXPECT_EQ(angle, 0.75);

    // A table of shorter records than the layout: only what it holds is taken.
    const int16_t short_table = table_with(8, {0x22, 0x11});
    symbol = 0;
    factor = 3;
    PKODLES(int16_t{0}, short_table, code, designation, 40, symbol, factor, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(symbol, 0x1122);
    EXPECT_FLOAT_EQ(factor, 1.0f);
    STB_ZU(int16_t{0}, symbols);
    STB_ZU(int16_t{0}, short_table);
}

// The steps build on each other in one table: code 10 is refused as missing, added, protected from
// a second add and then changed. The unknown mode 9 gives status 2 and writes nothing.
TEST_F(Entries, LineEntryWriterModes) {
    const int16_t h = memory_table(14, 1, 2);
    char designation[40];
    int16_t status = -9;
    struct Step {
        int16_t mode, code;
        const char* style;
        int16_t status;
        const char* stored;  // style of the code afterwards ("" none)
    } steps[] = {
        {2, 10, "DASH", 3, ""},          // only an existing code: missing
        {1, 10, "DASH", 0, "DASH    "},  // new
        {1, 10, "DOT", 1, "DASH    "},   // only new: exists, nothing written
        {2, 10, "DOT", 0, "DOT     "},  {3, 11, "ZZ", 0, "ZZ      "}, {9, 12, "ZZ", 2, ""},
    };
    for (const Step& s : steps) {
        LKODSHR(s.mode, h, s.code, designation, 40, s.style, static_cast<int32_t>(std::strlen(s.style)), status);
        EXPECT_EQ(status, s.status) << s.mode << " " << s.code;
        char style[8];
        int16_t code = s.code, read = 0;
        LKODLES(int16_t{0}, h, code, designation, 40, style, 8, read);
        // A style counts only if the code was found; otherwise the empty text stands for no entry.
        EXPECT_EQ(read == 0 ? text(style, 8) : std::string(), s.stored);
    }
    uint8_t e[14];
    // Record 1 is the entry of code 10. The caller passes no colours to LKODSHR, so the values at
    // bytes 2 and 4 come from the writer itself.
    ASSERT_GT(STB_LES(h, int16_t{1}, velk::to_addr(e)), 0);
    EXPECT_EQ(velk::get_i16(e + 2), 48);
    EXPECT_EQ(velk::get_i16(e + 4), 40);
    LKODSHR(int16_t{3}, int16_t{0}, int16_t{1}, designation, 40, "A", 1, status);
    EXPECT_EQ(status, -1);
    STB_ZU(int16_t{0}, h);
}

}  // namespace
