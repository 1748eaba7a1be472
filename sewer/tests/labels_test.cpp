// Label lines: items, separators, text line marks and the line's end.
#include "kanal/labels.h"
#include "velk/ptv.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

namespace {

// Reads the whole 120-character line, which is padded with blanks and has no terminating zero, and
// cuts the blanks at its end.
std::string text(const char* line) {
    std::string s(line, 120);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

TEST(KanalLabels, ItemsJoinAndBreakIntoTextLines) {
    char line[120];
    // Blanks the line and sets the item count back to zero.
    KB_INI(0, line, sizeof line);
    const char* items[] = {"DN300", "50.00 m", "2.50 $%"};
    for (const char* item : items) {
        // The item is counted before it is added, because KB_ADD decides from the count whether a
        // text line is full. With two items per text line, the second is followed by "$\" and the
        // first and third by "/".
        kanal::count_label_item(1);
        EXPECT_EQ(KB_ADD(0, 2, "/    ", 5, item, static_cast<int32_t>(std::char_traits<char>::length(item)), line,
                         sizeof line),
                  0);
    }
    EXPECT_EQ(text(line), "DN300/50.00 m$\\2.50 $%/");
    int16_t length = 0;
    KB_END(0, line, sizeof line, length);
    EXPECT_EQ(text(line), "DN300/50.00 m$\\2.50 $%") << "the trailing separator goes";
    // 5 for "DN300", 1 for "/", 7 for "50.00 m", 2 for "$\" and 7 for "2.50 $%" make 22.
    EXPECT_EQ(length, 22);

    KB_INI(0, line, sizeof line);
    kanal::count_label_item(1);
    // With one item per text line, the first item already gets the line mark in place of the
    // comma.
    KB_ADD(0, 1, ",    ", 5, "A", 1, line, sizeof line);
    EXPECT_EQ(text(line), "A$\\");
    KB_END(0, line, sizeof line, length);
    EXPECT_EQ(text(line), "A") << "the text line mark goes whole";
    EXPECT_EQ(length, 1);
}

TEST(KanalLabels, FullLineStaysUnchanged) {
    char line[120];
    KB_INI(0, line, sizeof line);
    std::string hundred(100, 'x');
    // The line is filled directly, not through KB_ADD, so the room left must be measured from the
    // line itself.
    std::memcpy(line, hundred.data(), 100);
    const std::string item(17, 'y');
    // An item must leave four of the 120 places free: 100 + 17 leaves three and is refused, while
    // 100 + 16 leaves exactly four and fits.
    EXPECT_EQ(KB_ADD(0, 5, ",    ", 5, item.data(), 17, line, sizeof line), -1);
    EXPECT_EQ(text(line), hundred);
    EXPECT_EQ(KB_ADD(0, 5, ",    ", 5, item.data(), 16, line, sizeof line), 0);
}

}  // namespace

// ---- Templates and item texts ----

#include "block/blockfile.h"
#include "block/blocks.h"
#include "block/heap.h"
#include "block/mdb.h"
#include "kanal/geometry.h"
#include "runtime/text.h"

namespace {

std::string trim(const char* s, size_t n) { return velk::trimmed_padding({s, n}); }

// Pads with blanks and writes no terminating zero; the value must fit the field.
void put(char* field, size_t size, const char* value) {
    std::memset(field, ' ', size);
    std::memcpy(field, value, std::strlen(value));
}

// Gives each test a small network in a block file and the item templates in store 1. Tests change
// copies of the three records, so the file keeps the values set here.
class KanalLabelTexts : public ::testing::Test {
  protected:
    void SetUp() override {
        // The heap is set up before the blocks, and TearDown resets them in the opposite order.
        block::heap_reset();
        ASSERT_EQ(_HEAP_INI(), 0);
        block::blocks_reset();
        ASSERT_EQ(_BLKINI(int16_t{0}), 0);
        block::mdb_reset();
        ASSERT_EQ(KB_PTB(int16_t{0}, int16_t{1}, int16_t{9506}), 0);
        // Inflow A-B, the pipe B-C, and C at the end of the network.
        IS_INI(0, a_);
        put(a_.AKNOT, 18, "A");
        put(a_.EKNOT, 18, "B");
        a_.SA = 101.0f;
        a_.SE = 100.5f;
        a_.NFS[0] = 1;
        a_.NNS = 1;
        IS_INI(0, b_);
        put(b_.AKNOT, 18, "B");
        put(b_.EKNOT, 18, "C");
        b_.SA = 100.4f;
        b_.SE = 100.0f;
        b_.OKD = 102.0f;
        b_.VG[0] = 1;
        b_.NVG = 1;
        b_.NFS[0] = 2;
        b_.NNS = 1;
        IS_INI(0, c_);
        put(c_.AKNOT, 18, "C");
        put(c_.EKNOT, 18, "$$END");
        c_.NFS[0] = 3;
        c_.NNS = 1;
        // Cleared as a whole first, so that fields VS_INI may not touch do not start with chance
        // values.
        std::memset(&h_, 0, sizeof h_);
        VS_INI(0, h_);
        h_.FLAG = kanal::kFromFile;
        h_.LUN = BLKDAUF(int16_t{0}, "", 0);
        ASSERT_GT(+h_.LUN, 0);
        const IS* all[] = {&a_, &b_, &c_};
        // Record numbers start at 1, so A-B is 1, B-C is 2 and C is 3. The neighbour numbers set
        // above rely on this order.
        for (int32_t i = 0; i < 3; ++i) ASSERT_TRUE(kanal::write_record(h_.LUN, i + 1, *all[i]));
        h_.NSATZ = 3;
    }
    void TearDown() override {
        KB_PTB(int16_t{1}, int16_t{1}, int16_t{0});
        // Store 2 is closed for each test, though only the crossings test loads it.
        KB_PTB(int16_t{1}, int16_t{2}, int16_t{0});
        block::blocks_reset();
        block::heap_reset();
    }
    template <typename Builder>
    std::string item(Builder build, int16_t& rc) {
        char out[40];
        std::memset(out, '?', sizeof out);
        rc = build(out);
        return rc == 0 ? trim(out, sizeof out) : std::string();
    }
    IS a_, b_, c_;
    VS h_;
};

TEST_F(KanalLabelTexts, TemplateStore) {
    KB_RECORD r;
    ASSERT_EQ(KB_LES(int16_t{1}, int16_t{1089}, r), 0);
    EXPECT_EQ(r.key, 1089);
    EXPECT_EQ(trim(r.text, 40), "#.## m");
    EXPECT_EQ(KB_LES(int16_t{1}, int16_t{2087}, r), 0);
    EXPECT_EQ(trim(r.text, 40), "Kanalnummer");
    // A key that is not found returns 1 and sets the record's key to 0, so an old key cannot be
    // taken for a hit.
    EXPECT_EQ(KB_LES(int16_t{1}, int16_t{1200}, r), 1) << "crossings are not in store 1";
    EXPECT_EQ(r.key, 0);
    EXPECT_EQ(KB_LES(int16_t{3}, int16_t{1089}, r), 1) << "only stores 1 and 2";

    // Starts at a value that KB_ERSE is not expected to return, so the 0 below shows that the call
    // set it.
    int16_t status = -5;
    KB_ERSE(int16_t{1}, int16_t{1089}, "L=#.# m", 7, status);
    EXPECT_EQ(status, 0);
    KB_LES(int16_t{1}, int16_t{1089}, r);
    EXPECT_EQ(trim(r.text, 40), "L=#.# m");
    KB_ERSE(int16_t{1}, int16_t{4711}, "x", 1, status);
    EXPECT_EQ(status, 1);

    // A missing key leaves the buffer as it was.
    velk::ptv::reset();
    // Success returns the length of the padded template, 40, and failure returns 1. The text goes
    // to a shared buffer, from which PTVKOP copies it.
    ASSERT_EQ(KB_PTV(int16_t{1}, int16_t{1088}), 40);
    EXPECT_EQ(KB_PTV(int16_t{1}, int16_t{4711}), 1);
    char buffer[40];
    PTVKOP(int16_t{1}, buffer, sizeof buffer, int16_t{sizeof buffer});
    EXPECT_EQ(trim(buffer, sizeof buffer), "DN#");

    // Closing empties the store; it loads again, and bit 1 starts afresh.
    KB_PTB(int16_t{1}, int16_t{1}, int16_t{0});
    EXPECT_EQ(KB_LES(int16_t{1}, int16_t{1089}, r), 1);
    // Puts the crossing templates in store 1 first, so the next call has something to drop: key
    // 1200 must be gone afterwards. Key 1089 is back with its loaded text, not the "L=#.# m" given
    // to it above.
    KB_PTB(int16_t{0}, int16_t{1}, int16_t{9509});
    KB_PTB(int16_t{2}, int16_t{1}, int16_t{9506});
    EXPECT_EQ(KB_LES(int16_t{1}, int16_t{1200}, r), 1);
    EXPECT_EQ(KB_LES(int16_t{1}, int16_t{1089}, r), 0);
    EXPECT_EQ(trim(r.text, 40), "#.## m");
}

TEST_F(KanalLabelTexts, PipeAndValueItems) {
    IS r = a_;
    // PKZ chooses how the size is written. With 0 only the height appears, "DN300", even though
    // BPROF is set; with 2, as in the profile record, it is width over height, "600/900".
    r.PKZ = 0;
    r.HPROF = 300;
    r.BPROF = 600;
    r.HLEN = 50.0;
    r.RLEN = 48.764;
    // The slope is in per mille. Format 4 shows it as it is, format 8 as percent, 2.5 / 10 = 0.25,
    // and format 0 as a ratio, 1000 / 2.5 = 400.
    r.GEF = 2.5f;
    put(r.MAT, 5, "PVC");
    put(r.PROART, 40, "Kreis");
    put(r.HTYP, 13, "T1");
    put(r.HSTAT, 6, "neu");
    put(r.MEDIUM, 6, "SW");
    put(r.NRKA, 13, "K1");
    put(r.HNR, 13, "H7");
    r.QVOLL = 12.34f;
    r.AF = 85.2f;
    r.WSA = 101.2f;
    r.EHE = 100.9f;
    IS profile = r;
    profile.PKZ = 2;
    profile.HPROF = 900;
    IS level = r;
    // A level pipe has no ratio, since 1000 would be divided by zero; a single special character
    // takes the number's place.
    level.GEF = 0.0f;
    IS no_channel = r;
    put(no_channel.NRKA, 13, "");
    // These helpers return a builder that runs only later in the loop. It holds the record by
    // reference, so it must be given a named record that outlives the table, not a temporary.
    auto halt = [this](int16_t code, int16_t format, const IS& x) {
        return [this, code, format, &x](char* out) {
            return KB_HALT(int16_t{0}, int16_t{1}, code, format, h_, x, out, 40);
        };
    };
    auto numm = [this](int16_t code, const IS& x) {
        return [this, code, &x](char* out) { return KB_NUMM(int16_t{0}, int16_t{1}, code, h_, x, out, 40); };
    };
    auto sanf = [this](int16_t code, const IS& x) {
        return [this, code, &x](char* out) { return KB_SANF(int16_t{0}, int16_t{1}, code, h_, x, out, 40); };
    };
    auto send = [this](int16_t code, const IS& x) {
        return [this, code, &x](char* out) { return KB_SEND(int16_t{0}, int16_t{1}, code, h_, x, out, 40); };
    };
    struct Case {
        std::function<int16_t(char*)> build;
        const char* text;  // nullptr: -1
    } cases[] = {
        {halt(1, 4, r), "DN300"},
        {halt(1, 4, profile), "600/900"},
        {halt(2, 4, r), "50.00 m"},
        {halt(3, 4, r), "2.50 $%"},
        {halt(3, 8, r), "0.25 %"},
        {halt(3, 0, r), "1:400"},
        {halt(3, 0, level), "1:\xEC"},
        {halt(4, 0, r), "PVC"},
        {halt(5, 0, r), "PB600"},
        {halt(6, 0, r), "Kreis"},
        {halt(7, 0, r), "48.76 m"},
        {halt(8, 0, r), "HT:T1"},
        {halt(9, 0, r), "HS:neu"},
        {halt(10, 0, r), "600"},
        {halt(10, 0, profile), "600/900"},
        {halt(11, 0, r), "SW"},
        {halt(12, 0, r), nullptr},
        {numm(7, r), "K1"},
        {numm(7, no_channel), nullptr},
        {numm(8, r), "H7"},
        {numm(9, r), "Qv:12.3 l/s"},
        {numm(14, r), "Af:85 %"},
        {numm(15, r), nullptr},
        {sanf(1, r), "101.000"},
        {sanf(2, r), "Wsp:101.20"},
        {send(3, r), "EH :100.90"},
        {send(4, r), nullptr},
    };
    char line[80];
    KB_INI(int16_t{0}, line, 80);  // the item count lives on from earlier labels
    // Grows only with the items that succeed. It is compared after each case, so a miscount shows
    // at the item that caused it.
    int expected_count = 0;
    for (const Case& c : cases) {
        int16_t rc = 0;
        const std::string got = item(c.build, rc);
        if (c.text == nullptr) {
            EXPECT_EQ(rc, -1);
        } else {
            EXPECT_EQ(rc, 0) << c.text;
            EXPECT_EQ(got, c.text);
            ++expected_count;
        }
        EXPECT_EQ(kanal::label_item_count(), expected_count) << "failed items are not counted";
    }
}

TEST_F(KanalLabelTexts, ManholeItemsReadTheirNeighbours) {
    // The record is a changed copy, while its neighbours are read from the file by number. The
    // inflow text therefore shows the values of record 1, "SE:100.500 A".
    IS r = b_;
    put(r.STYP, 13, "Typ A");
    r.R1 = 1234.5678;
    r.SLANG = 1000;
    r.UFS = 97.25f;
    auto scha = [this](int16_t code, const IS& x) {
        return [this, code, &x](char* out) { return KB_SCHA(int16_t{0}, int16_t{1}, code, h_, x, out, 40); };
    };
    // Three copies that differ only in the number of their inflow: 0 for an empty slot, 4 with
    // just three records in the file, and -1. Each must fail without reading a record.
    IS no_inflow = r;
    IS outside = r;
    outside.VG[0] = 4;
    IS before = r;
    before.VG[0] = -1;
    no_inflow.VG[0] = 0;
    struct Case {
        std::function<int16_t(char*)> build;
        // An empty text is not the same as nullptr. Code 1157 returns 0 with nothing written, and
        // it still counts as an item.
        const char* text;
    } cases[] = {
        {scha(1, r), "   B"},
        {scha(2, r), " D:102.00"},
        {scha(3, r), " R:1234.568"},
        {scha(6, r), " $Q:1000 mm"},
        {scha(7, r), "   Typ A"},
        {scha(8, r), " F:97.25"},
        {scha(10, r), "SE:100.500 A"},
        {scha(18, r), "SA:100.400 C"},
        {scha(26, r), "SH:1.60"},  // cover 102.00 over the lowest invert 100.40
        {scha(1157, r), ""},
        {scha(5, r), nullptr},
        {scha(11, r), nullptr},          // no second inflow
        {scha(10, no_inflow), nullptr},  // empty slot
        {scha(10, outside), nullptr},    // behind the last record
        {scha(10, before), nullptr},     // before the first
        {scha(18, c_), nullptr},         // the outflow ends the network
    };
    char line[80];
    KB_INI(int16_t{0}, line, 80);  // the item count lives on from earlier labels
    int expected_count = 0;
    for (const Case& c : cases) {
        int16_t rc = 0;
        const std::string got = item(c.build, rc);
        if (c.text == nullptr) {
            EXPECT_EQ(rc, -1);
        } else {
            EXPECT_EQ(rc, 0) << c.text;
            EXPECT_EQ(got, c.text);
            ++expected_count;
        }
        EXPECT_EQ(kanal::label_item_count(), expected_count);
    }
}

TEST_F(KanalLabelTexts, CrossingsAndGivenTexts) {
    // The crossing templates are loaded into store 2, so both stores are open together here.
    ASSERT_EQ(KB_PTB(int16_t{0}, int16_t{2}, int16_t{9509}), 0);
    // The crossing is handed over as raw bytes: a double at 0, a float at 8, two 32-bit integers
    // at 12 and 16, and 40 characters at 20, which makes 60.
    uint8_t crossing[60] = {};
    const double station = 123.45678;
    const float invert = 98.5f;
    const int32_t height = 300, width = 450;
    std::memcpy(crossing, &station, 8);
    std::memcpy(crossing + 8, &invert, 4);
    std::memcpy(crossing + 12, &height, 4);
    std::memcpy(crossing + 16, &width, 4);
    put(reinterpret_cast<char*>(crossing + 20), 40, "Gas DN 100");
    // Each template sets its own decimals: the station 123.45678 is rounded to four places, the
    // invert is filled up to three. Code 1205 lies behind the last item and fails.
    const std::pair<int16_t, const char*> cases[] = {
        {1200, "ST:123.4568"}, {1201, "SO:98.500"},     {1202, "HO:300 mm"},
        {1203, "BR:450 mm"},   {1204, "TE:Gas DN 100"}, {1205, nullptr},
    };
    for (const auto& [code, text] : cases) {
        int16_t rc = 0;
        // A plain copy, because before C++20 a lambda cannot capture a name from a structured
        // binding.
        const int16_t c = code;
        const std::string got =
            item([&](char* out) { return KB_KREUZ(int16_t{0}, int16_t{2}, c, h_, crossing, out, 40); }, rc);
        EXPECT_EQ(rc, text == nullptr ? -1 : 0) << code;
        if (text != nullptr) {
            EXPECT_EQ(got, text);
        }
    }
    int16_t rc = 0;
    EXPECT_EQ(item(
                  [&](char* out) {
                      // Of the 23 letters given, 18 come back: a longer text is cut and does not
                      // fail.
                      return KB_DIN(int16_t{0}, int16_t{1}, int16_t{1}, h_, "ABCDEFGHIJKLMNOPQRSTUVW", 23, out, 40);
                  },
                  rc),
              "ABCDEFGHIJKLMNOPQR");
}

TEST_F(KanalLabelTexts, ColumnNamesAndDottedNumbers) {
    // An entry is a 16-bit code followed by a name of 12 characters padded with blanks. The code
    // is copied out because the byte array need not be aligned for it.
    uint8_t e[14];
    ASSERT_EQ(KDB_FELD(int16_t{9552}, int16_t{2}, e), 0);
    int16_t code = 0;
    std::memcpy(&code, e, 2);
    EXPECT_EQ(code, 1102);
    EXPECT_EQ(trim(reinterpret_cast<char*>(e + 2), 12), "SA");
    ASSERT_EQ(KDB_FELD(int16_t{9557}, int16_t{7}, e), 0);
    EXPECT_EQ(trim(reinterpret_cast<char*>(e + 2), 12),
              "AU\xE1"
              "ENDURCH");
    // Columns count from 1, so 0 lies before the first, and 3 is behind the last of this table.
    for (int16_t index : {int16_t{0}, int16_t{3}}) {
        // Filled with x, so the checks show that a failed call still writes a zero code and a
        // blank name.
        std::memset(e, 'x', sizeof e);
        EXPECT_EQ(KDB_FELD(int16_t{9563}, index, e), -1) << index;
        std::memcpy(&code, e, 2);
        EXPECT_EQ(code, 0);
        EXPECT_EQ(trim(reinterpret_cast<char*>(e + 2), 12), "");
    }

    // Each number takes two places, right-aligned, with dots between. Zeros at the end are
    // dropped, but a zero between two numbers stays, as in " 1. 0. 5". Four numbers need 4 × 2 + 3
    // = 11 of the 12 places.
    struct Case {
        int16_t v[4];
        const char* dotted;
    } cases[] = {
        {{1, 2, 3, 0}, " 1. 2. 3"}, {{12, 0, 0, 0}, "12"},         {{0, 0, 0, 0}, ""},
        {{1, 0, 5, 0}, " 1. 0. 5"}, {{1, 2, 3, 4}, " 1. 2. 3. 4"},
    };
    for (const Case& c : cases) {
        char t[12];
        KDB_PNUMM(c.v, t, sizeof t);
        EXPECT_EQ(trim(t, 12), c.dotted);
    }
    char t[12];
    const int16_t v[4] = {1, 2, 3, 0};
    // The same numbers without the leading blanks.
    KDB_MNUM(int16_t{4}, v, t, sizeof t);
    EXPECT_EQ(trim(t, 12), "1.2.3");
    // The number is split into pairs of decimal digits: 1020300 is 01 02 03 00, and the zero pair
    // at the end falls away. Likewise 10000000 leaves only its first pair, 10.
    KDB_FNUM(int16_t{2}, 1020300, t, sizeof t);
    EXPECT_EQ(trim(t, 12), "1.2.3");
    KDB_FNUM(int16_t{0}, 10000000, t, sizeof t);
    EXPECT_EQ(trim(t, 12), "10");
}

}  // namespace
