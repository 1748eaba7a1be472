// Trees, groups, symbols and embankments in their record files: stored
// lengths, what comes back, boxes, refusals of records whose counts lie,
// and the current-record states.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "block/heap.h"
#include "block/mdb.h"
#include "sitelib/linerecords.h"
#include "sitelib/objrecords.h"
#include "store_fixture.h"

namespace {

// Drives the routines for trees, groups, symbols and embankment hatching against record files that
// the tests open by type and layer through the base fixture. Most data goes from a memory struct
// through a writer into a numbered record, then back through the matching reader into a second
// struct. Two helpers go round the typed routines: one fetches a record's bare bytes so its stored
// length can be compared, the other plants bytes no writer would produce. A record number of 0
// passed to a writer asks for a new record, and the number given comes back in the same variable.
class ObjRecords : public store_test::StoreTest {
  protected:
    // Reads with the largest length the tests use, 32752, and cuts the vector to the length
    // reported. Any nonzero status gives an empty vector, so a missing record shows up as size 0
    // in the comparison.
    static std::vector<uint8_t> raw(int16_t file, int32_t record) {
        std::vector<uint8_t> data(32752);
        int16_t mode = 0, length = 0, code = 0;
        if (MDB_LES(mode, file, record, velk::to_addr(data.data()), int16_t{32752}, length, code) != 0) return {};
        data.resize(static_cast<size_t>(length));
        return data;
    }
    // Stores the bytes unchecked under the number given, which is how the tests get records with
    // false counts. The size travels as int16_t, so data has to stay below 32768 bytes. A failed
    // assertion leaves only this helper; the calling test carries on.
    static void put_raw(int16_t file, int32_t record, const std::vector<uint8_t>& data) {
        const double box[4] = {0, 0, 0, 0};
        ASSERT_EQ(MDB_SHRM(int16_t{0}, file, record, velk::to_addr(data.data()), static_cast<int16_t>(data.size()),
                           int16_t{1}, box),
                  0);
    }
    // Record text is padded with blanks and has no terminator. A value longer than the field is
    // cut at N, and one of exactly N characters fills it.
    template <size_t N>
    static void text(char (&field)[N], const std::string& value) {
        std::memset(field, ' ', N);
        std::memcpy(field, value.data(), std::min(N, value.size()));
    }
};

TEST_F(ObjRecords, TreeStoresItsRemarkUpToItsLastCharacter) {
    const int16_t file = open(int16_t{1}, int16_t{4}, int16_t{3});
    ASSERT_GT(file, 0);
    alignas(8) sitelib::TreeRecord t{};
    // Gives the fields this test does not assign their starting values before the record is
    // written.
    BAUM_INI(t);
    t.code = 12;
    t.crown = 4.0f;
    t.trunk = 0.5f;
    t.further = 0x01020304;
    t.x = 1000.25;
    t.y = 2000.5;
    t.reference = 77;
    text(t.remark, "Eic");
    int16_t record = 0;
    ASSERT_EQ(BAUM_SHR32(int16_t{0}, file, record, int16_t{8}, t), 0);
    // The fixed part takes 54 bytes and the remark is stored without its trailing blanks: 54 + 3
    // for "Eic" makes 57.
    EXPECT_EQ(raw(file, record).size(), 57u);
    double box[4];
    ASSERT_EQ(MDB_MMLES(int16_t{0}, file, int32_t{record}, box), 0);

    alignas(8) sitelib::TreeRecord back{};
    // Filling the target with 'x' shows up a field the reader leaves alone. In particular the 77
    // blanks after "Eic" are not in the file and must come from the reader.
    std::memset(&back, 'x', sizeof back);
    int16_t mode = 0, code = 0;
    ASSERT_EQ(BAUM_LES32(mode, file, record, code, back), 0);
    // This is the word handed to the writer beside the record, 8 here, and is separate from the
    // tree's own code field, 12.
    EXPECT_EQ(code, 8);
    EXPECT_EQ(back.code, 12);
    EXPECT_FLOAT_EQ(back.crown, 4.0f);
    EXPECT_EQ(back.further, 0x01020304);
    EXPECT_EQ(back.x, 1000.25);
    EXPECT_EQ(back.y, 2000.5);
    EXPECT_EQ(back.reference, 77);
    EXPECT_EQ(std::string(back.remark, 80), "Eic" + std::string(77, ' '));
    // The lookup takes a layer, not a file handle. It finds the file opened for layer 3 by itself
    // and returns -1 both for an absent record and for a layer without a file.
    EXPECT_EQ(BAUM_KOD(int16_t{0}, int16_t{3}, record), 12);
    EXPECT_EQ(BAUM_KOD(int16_t{0}, int16_t{3}, int16_t{99}), -1);
    EXPECT_EQ(BAUM_KOD(int16_t{0}, int16_t{4}, record), -1);  // no file of that layer
    EXPECT_EQ(BAUM_LOE(int16_t{0}, file, record), 0);
    // Once deleted, the number is reported as -250 and not as an empty record.
    EXPECT_EQ(BAUM_LES32(mode, file, record, code, back), -250);
}

// The code of an object is the code field of its record; the word of the
// record table beside it is the object's flag word (1 for a new object),
// which marking toggles. The embankment code needs a stroke work area.
TEST_F(ObjRecords, CodesComeFromTheRecordNotFromItsFlagWord) {
    // The word stored beside each record is 1 while the codes inside are 12, 14, 16 and 18, so a
    // lookup that returned the wrong one of the two would be noticed in every case.
    constexpr int16_t kLayer = 2, kNewObject = 1;
    const int16_t trees = open(int16_t{1}, int16_t{4}, kLayer), groups = open(int16_t{1}, int16_t{2}, kLayer);
    const int16_t symbols = open(int16_t{1}, int16_t{6}, kLayer), hatchings = open(int16_t{1}, int16_t{111}, kLayer);
    alignas(8) sitelib::TreeRecord t{};
    BAUM_INI(t);
    t.code = 12;
    t.crown = 2.0f;
    int16_t tree = 0;
    ASSERT_EQ(BAUM_SHR32(int16_t{0}, trees, tree, kNewObject, t), 0);
    sitelib::GroupRecord g{};
    OBJ_INI(g);
    g.code = 14;
    int16_t group = 0;
    ASSERT_EQ(OBJ_SHR32(int16_t{0}, groups, group, kNewObject, g), 0);
    sitelib::SymbolRecord s{};
    SYMB_INI(s);
    s.code = 16;
    s.number = 5;
    s.x = 500;
    s.y = 600;
    int16_t symbol = 0;
    ASSERT_EQ(SYMB_SHR32(int16_t{0}, symbols, symbol, kNewObject, s), 0);
    // The fields run definition, code, two further values and the stroke count, so this is code 18
    // with one stroke and no definition.
    sitelib::HatchingHeader h{0, 18, 0, 0, 1};
    std::vector<sitelib::Stroke> strokes(sitelib::kHatchingStrokes);
    strokes[0] = {10, 20, 11, 21};
    int16_t hatching = 0;
    ASSERT_EQ(BPOL_SHR_WC(int16_t{0}, hatchings, hatching, h, strokes.data(), kNewObject), 0);
    struct Case {
        const char* what;
        int16_t file, record, code;
        // The four lookups share one signature, which lets a single loop run the same three
        // questions on each kind.
        int16_t (*code_of)(const int16_t&, const int16_t&, const int16_t&);
    };
    const Case cases[] = {{"tree", trees, tree, 12, BAUM_KOD},
                          {"group", groups, group, 14, OBJ_KOD},
                          {"symbol", symbols, symbol, 16, SYMB_KOD},
                          {"embankment", hatchings, hatching, 18, BOE_KOD}};
    for (const Case& c : cases) {
        EXPECT_EQ(c.code_of(int16_t{0}, kLayer, c.record), c.code) << c.what;
        int16_t toggle = 0x300;  // marking: XOR bit 0 of the flag word
        int32_t r = c.record;
        ASSERT_EQ(MDB_FLAG(toggle, c.file, r, int16_t{1}), 0) << c.what;
        EXPECT_EQ(c.code_of(int16_t{0}, kLayer, c.record), c.code) << c.what << ", marked";
        EXPECT_EQ(c.code_of(int16_t{0}, kLayer, int16_t{99}), -1) << c.what;
    }
    // This comes after the loop because the lookup in the loop needs the heap. The result is -2,
    // distinct from the -1 for a missing record, and the heap is set up again before the test
    // ends.
    block::heap_reset();  // no heap: no work area for the strokes
    EXPECT_EQ(BOE_KOD(int16_t{0}, kLayer, hatching), -2);
    ASSERT_EQ(_HEAP_INI(), 0);
}

// The stored length grows in steps: 36 bytes of fixed part, 8 for cosine and sine, 32 for the path
// of a symbol numbered 0, then the remark without trailing blanks. A later part forces the earlier
// ones in, so an unrotated symbol with "Schacht" takes 36 + 8 + 7 = 51, and an object symbol with
// "ab" takes 36 + 8 + 32 + 2 = 78.
TEST_F(ObjRecords, SymbolStoredForms) {
    const int16_t file = open(int16_t{1}, int16_t{6}, int16_t{1});
    ASSERT_GT(file, 0);
    // A full circle has 400 gon, so 200 gon are pi and 10 gon about 0.157 radians.
    const double ten_gon = 10.0 * M_PI / 200.0;
    struct Case {
        const char* what;
        int16_t number;
        float cosine, sine;
        std::string path, remark;
        size_t stored;
    } cases[] = {
        {"numbered, not rotated, no remark", 5, 1.0f, 0.0f, "", "", 36},
        {"numbered, rotated by 10 gon", 5, static_cast<float>(std::cos(ten_gon)), static_cast<float>(std::sin(ten_gon)),
         "", "", 44},
        {"numbered with a remark of seven", 5, 1.0f, 0.0f, "", "Schacht", 51},
        {"numbered: a path given is dropped", 5, 1.0f, 0.0f, "C:\\SYM\\X.SYM", "Schacht", 51},
        {"an object symbol keeps its path", 0, 1.0f, 0.0f, "C:\\SYM\\X.SYM", "", 76},
        {"an object symbol with a remark", 0, 1.0f, 0.0f, "C:\\SYM\\X.SYM", "ab", 78},
    };
    for (const Case& c : cases) {
        sitelib::SymbolRecord s{};
        SYMB_INI(s);
        s.code = 3;
        s.number = c.number;
        s.x = 500;
        s.y = 600;
        s.cosine = c.cosine;
        s.sine = c.sine;
        text(s.path, c.path);
        text(s.remark, c.remark);
        // Starts at 0 for each case, so every form gets a record of its own and no case rewrites a
        // longer one.
        int16_t record = 0;
        ASSERT_EQ(SYMB_SHR32(int16_t{0}, file, record, int16_t{2}, s), 0) << c.what;
        EXPECT_EQ(raw(file, record).size(), c.stored) << c.what;
        // The memory form after writing: the remark in place, a numbered
        // symbol's path blank.
        EXPECT_EQ(std::string(s.remark, 80), c.remark + std::string(80 - c.remark.size(), ' ')) << c.what;
        const std::string path = c.number == 0 ? c.path : "";
        EXPECT_EQ(std::string(s.path, 32), path + std::string(32 - path.size(), ' ')) << c.what;

        sitelib::SymbolRecord back{};
        // The 36-byte form holds no rotation, so cosine 1 and sine 0 have to be supplied by the
        // reader; the 'x' fill keeps them from being there by chance.
        std::memset(&back, 'x', sizeof back);
        int16_t mode = 0, code = 0;
        ASSERT_EQ(SYMB_LES32(mode, file, record, code, back), 0) << c.what;
        EXPECT_EQ(back.number, c.number) << c.what;
        EXPECT_FLOAT_EQ(back.cosine, c.cosine) << c.what;
        EXPECT_FLOAT_EQ(back.sine, c.sine) << c.what;
        EXPECT_FLOAT_EQ(back.width, 1.0f) << c.what;
        EXPECT_EQ(back.x, 500) << c.what;
        EXPECT_EQ(std::string(back.remark, 80), std::string(s.remark, 80)) << c.what;
        EXPECT_EQ(std::string(back.path, 32), std::string(s.path, 32)) << c.what;
    }
}

// The fixed part is 108 bytes and each member takes 4, so 50 members give 108 + 200 = 308. Fifty
// is also the limit: the writer answers 51 with a negative status.
TEST_F(ObjRecords, GroupOfFiftyMembersTakes308Bytes) {
    const int16_t file = open(int16_t{1}, int16_t{2}, int16_t{1});
    ASSERT_GT(file, 0);
    sitelib::GroupRecord g{};
    OBJ_INI(g);
    g.code = 4;
    g.x = 10;
    g.further2 = -5;
    text(g.text, "Gruppe");
    g.count = 50;
    // Even places hold plain numbers such as 1000, odd places a packed reference with type in the
    // top byte, layer in the next and record number in the low 16 bits. For i = 1 that is
    // 0x0D010001: type 13, layer 1, record 1.
    for (int i = 0; i < 50; ++i) g.members[i] = i % 2 == 0 ? 1000 + i : (13 << 24) | (1 << 16) | i;
    int16_t record = 0;
    ASSERT_EQ(OBJ_SHR32(int16_t{0}, file, record, int16_t{4}, g), 0);
    EXPECT_EQ(raw(file, record).size(), 308u);
    sitelib::GroupRecord back{};
    int16_t mode = 0, code = 0;
    ASSERT_EQ(OBJ_LES32(mode, file, record, code, back), 0);
    EXPECT_EQ(back.count, 50);
    EXPECT_EQ(std::memcmp(back.members, g.members, sizeof g.members), 0);
    EXPECT_EQ(std::string(back.text, 78), std::string(g.text, 78));
    EXPECT_EQ(back.further2, -5);
    EXPECT_EQ(OBJ_KOD(int16_t{0}, int16_t{1}, record), 4);
    g.count = 51;
    EXPECT_LT(OBJ_SHR32(int16_t{0}, file, record, int16_t{4}, g), 0);
}

TEST_F(ObjRecords, HatchingBoxAndStrokes) {
    const int16_t file = open(int16_t{1}, int16_t{111}, int16_t{1});
    ASSERT_GT(file, 0);
    sitelib::HatchingHeader h{9, 21, 1, 2, 1};
    std::vector<sitelib::Stroke> strokes(sitelib::kHatchingStrokes);
    strokes[0] = {1000, 2000, 1010, 2005};
    double box[4] = {};
    // Neither flag can be -1 after a proper call, so the comparisons with 0 also prove that both
    // were written.
    int16_t outside = -1, empty = -1;
    const double window[4] = {1005, 2001, 3000, 3000};
    BOE_MIMA_WC(int16_t{1}, window, h, strokes.data(), box, outside, empty);
    EXPECT_EQ(box[0], 1000);
    EXPECT_EQ(box[1], 2000);
    EXPECT_EQ(box[2], 1010);
    EXPECT_EQ(box[3], 2005);
    EXPECT_EQ(outside, 0);
    EXPECT_EQ(empty, 0);
    // The window begins at x = 1011 and the stroke ends at x = 1010, so the two do not meet. The
    // first window began at 1005 and overlapped it.
    const double away[4] = {1011, 0, 3000, 3000};
    BOE_MIMA_WC(int16_t{1}, away, h, strokes.data(), box, outside, empty);
    EXPECT_EQ(outside, 1);

    int16_t record = 0;
    ASSERT_EQ(BPOL_SHR_WC(int16_t{0}, file, record, h, strokes.data(), int16_t{21}), 0);
    EXPECT_EQ(h.definition, 0);  // a new record names no definition
    // The header takes 30 bytes and a stroke 16, hence 46 for one stroke.
    EXPECT_EQ(raw(file, record).size(), 46u);
    sitelib::HatchingHeader back{};
    std::vector<sitelib::Stroke> read(sitelib::kHatchingStrokes);
    int16_t mode = 0, code = 0;
    ASSERT_EQ(BPOL_LES_WC(mode, file, record, back, read.data(), code), 0);
    EXPECT_EQ(back.strokes, 1);
    EXPECT_EQ(back.code, 21);
    EXPECT_EQ(back.further2, 2);
    EXPECT_EQ(read[0].x2, 1010);
    EXPECT_EQ(read[0].y2, 2005);
    EXPECT_EQ(BOE_KOD(int16_t{0}, int16_t{1}, record), 21);

    // Without strokes: 30 bytes, the box flags say empty.
    sitelib::HatchingHeader none{0, 1, 0, 0, 0};
    // An empty hatching counts as outside too, even for the window that the stroke above
    // overlapped.
    BOE_MIMA_WC(int16_t{1}, window, none, strokes.data(), box, outside, empty);
    EXPECT_EQ(empty, 1);
    EXPECT_EQ(outside, 1);
    int16_t second = 0;
    ASSERT_EQ(BPOL_SHR_WC(int16_t{0}, file, second, none, strokes.data(), int16_t{1}), 0);
    EXPECT_EQ(raw(file, second).size(), 30u);
}

// A descriptor carries address, capacity and current length. Reading needs a capacity that holds
// the whole record and sets the length; writing needs a length within the capacity, so 41 of 40 is
// refused. The deletion at the end is given only the hatching's number and takes the definition
// from that record.
TEST_F(ObjRecords, EmbankmentDeletedWithItsDefinition) {
    const int16_t definitions = open(int16_t{1}, int16_t{11}, int16_t{2});
    const int16_t hatchings = open(int16_t{1}, int16_t{111}, int16_t{2});
    ASSERT_GT(definitions, 0);
    ASSERT_GT(hatchings, 0);
    uint8_t bytes[40];
    for (int i = 0; i < 40; ++i) bytes[i] = static_cast<uint8_t>(i);
    sitelib::BufferDescriptor d{velk::to_addr(bytes), 40, 40};
    int16_t def = 0;
    ASSERT_EQ(BDEF_SHR(int16_t{0}, definitions, def, d, int16_t{3}), 0);
    uint8_t in[20] = {};
    sitelib::BufferDescriptor small{velk::to_addr(in), 20, 0};
    int16_t mode = 0, code = 0;
    EXPECT_NE(BDEF_LES(mode, definitions, def, small, code), 0);  // never past its capacity
    uint8_t all[300] = {};
    sitelib::BufferDescriptor big{velk::to_addr(all), 300, 0};
    ASSERT_EQ(BDEF_LES(mode, definitions, def, big, code), 0);
    EXPECT_EQ(big.length, 40);
    EXPECT_EQ(std::memcmp(all, bytes, 40), 0);
    sitelib::BufferDescriptor no_buffer{0, 300, 0};
    EXPECT_EQ(BDEF_LES(mode, definitions, def, no_buffer, code), -1);
    sitelib::BufferDescriptor too_long{velk::to_addr(bytes), 40, 41};
    EXPECT_LT(BDEF_SHR(int16_t{0}, definitions, def, too_long, int16_t{3}), 0);

    std::vector<sitelib::Stroke> strokes(sitelib::kHatchingStrokes);
    strokes[0] = {1, 2, 3, 4};
    // A new record is stored with definition 0, so linking takes two writes: the first obtains the
    // number, the second stores the definition under it.
    sitelib::HatchingHeader h{0, 5, 0, 0, 1};
    int16_t hatch = 0;
    ASSERT_EQ(BPOL_SHR_WC(int16_t{0}, hatchings, hatch, h, strokes.data(), int16_t{5}), 0);
    h.definition = def;  // rewritten under its number it keeps the definition
    ASSERT_EQ(BPOL_SHR_WC(int16_t{0}, hatchings, hatch, h, strokes.data(), int16_t{5}), 0);
    EXPECT_EQ(BOE_LOE(int16_t{0}, definitions, hatchings, hatch), 0);
    // Both files report 0 afterwards, so the definition went together with the hatching that named
    // it.
    EXPECT_EQ(MDB_INFO(int16_t{1}, definitions), 0);
    EXPECT_EQ(MDB_INFO(int16_t{1}, hatchings), 0);
}

TEST_F(ObjRecords, RecordsWhoseCountsLieAreRefused) {
    const int16_t groups = open(int16_t{1}, int16_t{2}, int16_t{1});
    const int16_t hatchings = open(int16_t{1}, int16_t{111}, int16_t{1});
    const int16_t trees = open(int16_t{1}, int16_t{4}, int16_t{1});
    const int16_t symbols = open(int16_t{1}, int16_t{6}, int16_t{1});
    std::vector<uint8_t> group(108, 0);
    // The member count is a little-endian 16-bit value at offset 106, the last two bytes of the
    // fixed part.
    group[106] = 51;  // more than 50 members
    put_raw(groups, 1, group);
    // Two members would need 108 + 8 = 116 bytes, but the record ends at 108.
    group[106] = 2;  // two members, none stored
    put_raw(groups, 2, group);
    group[106] = 0xFF;
    group[107] = 0xFF;  // a negative count
    put_raw(groups, 3, group);
    sitelib::GroupRecord g{};
    for (int16_t r = 1; r <= 3; ++r) {
        int16_t mode = 0, number = r, code = 0;
        EXPECT_EQ(OBJ_LES32(mode, groups, number, code, g), sitelib::kDamagedRecord) << r;
    }
    std::vector<uint8_t> hatch(30, 0);
    hatch[12] = 1;  // one stroke, none stored
    put_raw(hatchings, 1, hatch);
    // The stroke count sits at offset 12. At 16 bytes each, 2046 strokes would need 32766 bytes,
    // against the 30 stored.
    velk::put_le16(hatch.data() + 12, 2046);
    put_raw(hatchings, 2, hatch);
    put_raw(hatchings, 3, std::vector<uint8_t>(20, 0));
    sitelib::HatchingHeader h{};
    std::vector<sitelib::Stroke> strokes(sitelib::kHatchingStrokes);
    for (int16_t r = 1; r <= 3; ++r) {
        int16_t mode = 0, number = r, code = 0;
        EXPECT_EQ(BPOL_LES_WC(mode, hatchings, number, h, strokes.data(), code), sitelib::kDamagedRecord) << r;
    }
    // One byte short of the 54-byte fixed part; the symbol below is likewise one short of its 36.
    put_raw(trees, 1, std::vector<uint8_t>(53, 0));
    alignas(8) sitelib::TreeRecord t{};
    int16_t mode = 0, number = 1, code = 0;
    EXPECT_EQ(BAUM_LES32(mode, trees, number, code, t), sitelib::kDamagedRecord);
    put_raw(symbols, 1, std::vector<uint8_t>(35, 0));
    sitelib::SymbolRecord s{};
    EXPECT_EQ(SYMB_LES32(mode, symbols, number, code, s), sitelib::kDamagedRecord);
}

// For the tree, group and symbol states mode 2 sets and mode 1 reads. The current element is one
// 32-bit value written in halves: 0x0703 goes into the upper half and 42 into the lower, and layer
// 3 and type 7 are read out of it again.
TEST_F(ObjRecords, CurrentRecordStates) {
    int16_t v = 0x0703;
    OBJ_IELEP(int16_t{2}, v);
    v = 42;
    OBJ_ISUCH(int16_t{2}, v);
    int32_t whole = 0;
    OBJ_IELE(int16_t{1}, whole);
    EXPECT_EQ(whole, (7 << 24) | (3 << 16) | 42);
    int16_t layer = 0, type = 0;
    OBJ_ISCHI(int16_t{1}, layer);
    OBJ_IDART(int16_t{1}, type);
    EXPECT_EQ(layer, 3);
    EXPECT_EQ(type, 7);
    v = 9;
    BAUM_IAKT(int16_t{2}, v);
    SYMB_IHD(int16_t{2}, v);
    v = 0;
    BAUM_IAKT(int16_t{3}, v);  // other modes do nothing
    EXPECT_EQ(v, 0);
    BAUM_BUF_CLR();
    OBJ_BUF_CLR();
    BAUM_IAKT(int16_t{1}, v);
    EXPECT_EQ(v, 0);
    OBJ_IELE(int16_t{1}, whole);
    EXPECT_EQ(whole, 0);
    // The symbol state is not touched by the two clearing calls, so the 9 set earlier is still
    // there.
    SYMB_IHD(int16_t{1}, v);
    EXPECT_EQ(v, 9);
    int16_t a = 1, b = 2, c = 3;
    // Here mode 1 stores and mode 0 reads, unlike the states above. The variables are zeroed in
    // between, so the sum 1 + 2 + 3 can only come from the stored values.
    BOE_ACT(int16_t{1}, a, b, c);
    a = b = c = 0;
    BOE_ACT(int16_t{0}, a, b, c);
    EXPECT_EQ(a + b + c, 6);
}

}  // namespace
