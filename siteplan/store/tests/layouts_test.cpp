// The memory forms of the site-plan records byte for byte: every routine
// that fills one writes exactly the record's size at the record's offsets
// (a buffer of that size with guard bytes behind it), every writer takes
// the fields from there, and a writer told to store no box stores none.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "block/mdb.h"
#include "lines_fixture.h"
#include "sitelib/linerecords.h"
#include "sitelib/objrecords.h"
#include "sitelib/textrecords.h"

using namespace lines_test;

namespace {

// The guard value differs from the 0x5A that fills the record area, so a stray copy of untouched
// record bytes behind the end shows up as well. Sixteen bytes are watched; a write further out is
// not seen here.
constexpr uint8_t kGuard = 0xA5;
constexpr size_t kGuardBytes = 16;

// A buffer of exactly `size` bytes as the caller of a routine holds it,
// with guard bytes behind it that no routine may touch.
class Guarded {
  public:
    // The whole vector starts as guard bytes and the first `size` are then overwritten with the
    // fill. The fill is neither 0 nor a blank, so a field the routine forgets to set cannot pass
    // for a zero or an empty text. For size 134 the vector holds 150 bytes, with the guard at 134
    // to 149.
    explicit Guarded(size_t size, uint8_t fill = 0x5A) : size_(size), bytes_(size + kGuardBytes, kGuard) {
        std::memset(bytes_.data(), fill, size);
    }
    // Views the buffer as the record type without copying, so what a routine writes through the
    // reference is what the byte accessors below read. The vector is never resized after
    // construction, which keeps the reference valid as long as the object lives.
    template <typename T>
    T& as() {
        return *reinterpret_cast<T*>(bytes_.data());
    }
    const uint8_t* data() const { return bytes_.data(); }
    // A copy of the first n bytes, for comparing with a whole vector at once. Nothing checks n
    // against the record size.
    std::vector<uint8_t> head(size_t n) const { return {bytes_.begin(), bytes_.begin() + static_cast<long>(n)}; }
    bool guard_intact() const {
        for (size_t i = size_; i < bytes_.size(); ++i)
            if (bytes_[i] != kGuard) return false;
        return true;
    }
    // The getters take byte offsets counted from 0 at the start of the record, and some are not
    // multiples of the field's size, such as the float at 210 of the text record.
    int16_t i16(size_t at) const { return velk::get_i16(bytes_.data() + at); }
    int32_t i32(size_t at) const { return velk::get_i32(bytes_.data() + at); }
    float f32(size_t at) const { return velk::get_f32(bytes_.data() + at); }
    // The range excludes `to`: blank(54, 134) looks at bytes 54 to 133, the 80 characters of a
    // tree's remark. An empty range counts as blank.
    bool blank(size_t from, size_t to) const {
        for (size_t i = from; i < to; ++i)
            if (bytes_[i] != ' ') return false;
        return true;
    }

  private:
    size_t size_;
    std::vector<uint8_t> bytes_;
};

// A record as the file holds it, built field by field at the Part's offsets.
class Raw {
  public:
    // Starts as zeros, so offsets that a test leaves out are 0 in the stored record; the tree
    // below never sets bytes 16 to 23, for example. The size is fixed here and the setters do not
    // check their offsets against it.
    explicit Raw(size_t size) : bytes_(size, 0) {}
    // Each setter returns the object, so a record can be written as one chain in the order of its
    // offsets.
    Raw& u8(size_t at, uint8_t v) {
        bytes_[at] = v;
        return *this;
    }
    // The cast keeps the bit pattern of a negative value, so -1 is stored as two bytes of 0xFF.
    // The low byte comes first, whatever the machine's own order.
    Raw& i16(size_t at, int16_t v) {
        velk::put_le16(&bytes_[at], static_cast<uint16_t>(v));
        return *this;
    }
    Raw& i32(size_t at, int32_t v) {
        velk::put_le32(&bytes_[at], static_cast<uint32_t>(v));
        return *this;
    }
    Raw& f32(size_t at, float v) {
        velk::put_f32(&bytes_[at], v);
        return *this;
    }
    Raw& f64(size_t at, double v) {
        velk::put_f64(&bytes_[at], v);
        return *this;
    }
    // Blanks go in first and the text over them, cut at `length` and without a terminating zero.
    // "Mauer" in a field of 78 leaves 73 blanks behind it, while "Eic" in a field of 3 leaves
    // none.
    Raw& text(size_t at, size_t length, const std::string& v) {
        std::memset(&bytes_[at], ' ', length);
        std::memcpy(&bytes_[at], v.data(), std::min(length, v.size()));
        return *this;
    }
    const std::vector<uint8_t>& bytes() const { return bytes_; }

  private:
    std::vector<uint8_t> bytes_;
};

// Adds access to stored records as plain bytes, past the record routines under test, so that a
// reader and a writer with the same wrong offset cannot confirm each other.
class Layouts : public LineTest {
  protected:
    // Stores the bytes exactly as given under a fixed record number, with a box of zeros. The
    // fatal assertion needs a void function and leaves just this helper, so the calling test goes
    // on after a failure.
    static void put_raw(int16_t file, int32_t record, const std::vector<uint8_t>& data) {
        const double box[4] = {0, 0, 0, 0};
        ASSERT_EQ(MDB_SHRM(int16_t{0}, file, record, velk::to_addr(data.data()), static_cast<int16_t>(data.size()),
                           int16_t{3}, box),
                  0);
    }
    // Reads into a large buffer and cuts it to the length the database reports, so a comparison
    // with the result covers the record's length too. A failed read gives an empty vector, which
    // cannot equal any of the expected records.
    static std::vector<uint8_t> raw(int16_t file, int32_t record) {
        std::vector<uint8_t> data(32752);
        int16_t mode = 0, length = 0, code = 0;
        if (MDB_LES(mode, file, record, velk::to_addr(data.data()), int16_t{32752}, length, code) != 0) return {};
        data.resize(static_cast<size_t>(length));
        return data;
    }
    static bool no_box(int16_t file, int16_t record) {
        // Starting from -1 keeps a call that leaves the box untouched from looking like a stored
        // box of zeros.
        double box[4] = {-1, -1, -1, -1};
        return MDB_MMLES(int16_t{0}, file, int32_t{record}, box) == 0 && box[0] == 0 && box[1] == 0 && box[2] == 0 &&
               box[3] == 0;
    }
};

// The initialisers fill the Part's size and no more, with the Part's
// values at the Part's offsets.
TEST_F(Layouts, InitialisersFillTheRecordAtItsOffsets) {
    // The name is for the failure trace, as the checks sit in lambdas shared by one loop.
    struct Case {
        const char* name;
        size_t size;
        std::function<void(Guarded&)> init;
        std::function<void(const Guarded&)> check;
    };
    // The sizes are written out as numbers and not taken from sizeof. If a structure grew, its
    // initialiser would run into the guard bytes and the test would fail, where sizeof would
    // quietly follow the change.
    const Case cases[] = {
        {"tree", 134, [](Guarded& g) { BAUM_INI(g.as<sitelib::TreeRecord>()); },
         [](const Guarded& g) {
             // The buffer was filled with 0x5A, so these zeros must have been written by the
             // initialiser.
             EXPECT_EQ(g.head(54), std::vector<uint8_t>(54, 0));
             EXPECT_TRUE(g.blank(54, 134));  // the remark
         }},
        {"group", 308, [](Guarded& g) { OBJ_INI(g.as<sitelib::GroupRecord>()); },
         [](const Guarded& g) {
             EXPECT_EQ(g.head(28), std::vector<uint8_t>(28, 0));
             EXPECT_TRUE(g.blank(28, 106));  // the group text
             // Just the count is checked. The 200 bytes from 108 to 307, room for 50 members of
             // four bytes, may hold anything while the count is 0.
             EXPECT_EQ(g.i16(106), 0);       // no members
         }},
        {"symbol", 156, [](Guarded& g) { SYMB_INI(g.as<sitelib::SymbolRecord>()); },
         [](const Guarded& g) {
             // Factors of 1 with cosine 1 and sine 0 leave a symbol at its own size and unrotated.
             // With factors of 0 it would shrink to nothing.
             EXPECT_EQ(g.f32(12), 1.0f);  // width and height factors
             EXPECT_EQ(g.f32(16), 1.0f);
             EXPECT_EQ(g.f32(36), 1.0f);  // cosine
             EXPECT_EQ(g.f32(40), 0.0f);  // sine
             EXPECT_TRUE(g.blank(44, 156));
         }},
        {"text", 218, [](Guarded& g) { TXT_DINI(g.as<sitelib::TextRecord>()); },
         [](const Guarded& g) {
             EXPECT_EQ(g.head(46), std::vector<uint8_t>(46, 0));
             // 8207 is 8192 + 8 + 4 + 2 + 1; the text style below must start with the same value.
             EXPECT_EQ(g.i32(46), 8207);   // attributes
             EXPECT_EQ(g.i16(50), 1);      // font
             EXPECT_EQ(g.f32(52), 0.35f);  // size
             EXPECT_EQ(g.f32(56), 0.0f);
             EXPECT_EQ(g.f32(60), 1.0f);  // width factor
             EXPECT_EQ(g.f32(64), 1.0f);  // cosine
             EXPECT_EQ(g.f32(68), 0.0f);
             EXPECT_EQ(g.i16(80), 1);  // lines
             EXPECT_EQ(g.i16(82), 0);  // characters
             // The text area has room for 120 characters, bytes 84 to 203. The fields behind it
             // exist in the memory form but not in the stored record, which ends with its last
             // character.
             EXPECT_TRUE(g.blank(84, 204));
             EXPECT_EQ(g.i16(204), 0);  // handle and record number
             EXPECT_EQ(g.i16(206), 0);
             EXPECT_EQ(g.f32(210), 0.0f);  // block offsets
             EXPECT_EQ(g.f32(214), 0.0f);
         }},
        {"text style", 28, [](Guarded& g) { TXT_PINI(g.as<sitelib::TextStyle>()); },
         [](const Guarded& g) {
             // The style's 28 bytes carry the same defaults as bytes 44 to 71 of the text record:
             // offset 2 here is 46 there, and offset 24 is 68. A default changed in one
             // initialiser has to change in the other.
             EXPECT_EQ(g.i16(0), 0);
             EXPECT_EQ(g.i32(2), 8207);
             EXPECT_EQ(g.i16(6), 1);
             EXPECT_EQ(g.f32(8), 0.35f);
             EXPECT_EQ(g.f32(12), 0.0f);
             EXPECT_EQ(g.f32(16), 1.0f);
             EXPECT_EQ(g.f32(20), 1.0f);
             EXPECT_EQ(g.f32(24), 0.0f);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new buffer for each case, so no value left by an earlier initialiser can satisfy a
        // later check.
        Guarded g(c.size);
        c.init(g);
        EXPECT_TRUE(g.guard_intact());
        c.check(g);
    }
}

// Each record kind read into a buffer of the Part's size: the fields land
// at the stored record's offsets, nothing behind the buffer changes, and
// the writer takes them back from there into the same stored record.
TEST_F(Layouts, ReadersAndWritersUseTheRecordsOffsets) {
    using Reader = std::function<int16_t(int16_t file, int16_t & record, Guarded & g)>;
    using Writer = std::function<int16_t(int16_t file, int16_t & record, Guarded & g)>;
    // `size` is the memory form and `stored` the file form, which is shorter because the file
    // drops unused text or member space. `check` may be null when the shared bytes say enough.
    struct Case {
        const char* name;
        int16_t type;
        size_t size;
        std::vector<uint8_t> stored;
        size_t same;  // leading bytes that memory and file share
        Reader read;
        Writer write;
        std::function<void(const Guarded&, int16_t file, int16_t record)> check;
    };
    // The stored lengths follow from the contents. A tree ends after its remark, 54 + 3 = 57 bytes
    // for "Eic", a group after its members, 108 + 2 * 4 = 116, a symbol after "Mast", 76 + 4 = 80,
    // and a text after its 7 characters, 84 + 7 = 91. Whoever changes a text here must change
    // these numbers and, for the text record, the character count at byte 82 with it.
    const Case cases[] = {
        {"tree", 4, 134,
         Raw(57)
             .i16(0, 12)
             .i16(2, 1)
             .f32(4, 4.0f)
             .f32(8, 0.5f)
             .f32(12, 1.5f)
             .f32(24, 2.5f)
             .i16(28, 3)
             .i32(30, 0x01020304)
             .f64(34, 1000.25)
             .f64(42, 2000.5)
             .i32(50, 77)
             .text(54, 3, "Eic")
             .bytes(),
         57,
         [](int16_t file, int16_t& record, Guarded& g) {
             int16_t mode = 0, code = 0;
             return BAUM_LES32(mode, file, record, code, g.as<sitelib::TreeRecord>());
         },
         [](int16_t file, int16_t& record, Guarded& g) {
             return BAUM_SHR32(int16_t{0}, file, record, int16_t{3}, g.as<sitelib::TreeRecord>());
         },
         [](const Guarded& g, int16_t, int16_t) { EXPECT_TRUE(g.blank(57, 134)); }},
        {"group", 2, 308,
         Raw(116)
             .i16(0, 5)
             .i16(2, 9)
             .f64(4, 1000.5)
             .f64(12, 2000.75)
             .i32(20, 11)
             .i32(24, 12)
             .text(28, 78, "Mauer")
             .i16(106, 2)
             .i32(108, 0x0D030007)
             .i32(112, 4711)
             .bytes(),
         116,
         [](int16_t file, int16_t& record, Guarded& g) {
             int16_t mode = 0, code = 0;
             return OBJ_LES32(mode, file, record, code, g.as<sitelib::GroupRecord>());
         },
         [](int16_t file, int16_t& record, Guarded& g) {
             return OBJ_SHR32(int16_t{0}, file, record, int16_t{3}, g.as<sitelib::GroupRecord>());
         },
         nullptr},
        {"object symbol", 6, 156,
         Raw(80)
             .i16(0, 8)
             .i16(2, 0)
             .i32(4, 21)
             .i32(8, 22)
             .f32(12, 2.0f)
             .f32(16, 3.0f)
             .f64(20, 500.5)
             .f64(28, 600.25)
             .f32(36, 0.6f)
             .f32(40, 0.8f)
             .text(44, 32, "OBJ\\LAMPE")
             .text(76, 4, "Mast")
             .bytes(),
         80,
         [](int16_t file, int16_t& record, Guarded& g) {
             int16_t mode = 0, code = 0;
             return SYMB_LES32(mode, file, record, code, g.as<sitelib::SymbolRecord>());
         },
         [](int16_t file, int16_t& record, Guarded& g) {
             // Mode 4 leaves out the box in the record table. The comparison further down looks at
             // the record's bytes, which the box is not part of.
             return SYMB_SHR32(int16_t{4}, file, record, int16_t{3}, g.as<sitelib::SymbolRecord>());
         },
         [](const Guarded& g, int16_t, int16_t) { EXPECT_TRUE(g.blank(80, 156)); }},
        {"text", 13, 218,
         Raw(91)
             .i32(0, 31)
             .i32(4, 32)
             .i32(8, 33)
             .f64(12, 100.5)
             .f64(20, 200.5)
             .f64(28, 110.25)
             .f64(36, 210.25)
             .i16(44, 6)
             .i32(46, 1 | 4 | 8192)
             .i16(50, 2)
             .f32(52, 0.5f)
             .f32(56, 0.25f)
             .f32(60, 1.0f)
             .f32(64, 0.6f)
             .f32(68, 0.8f)
             .f32(72, 2.0f)
             .f32(76, 10.0f)
             .i16(80, 1)
             .i16(82, 7)
             .text(84, 7, "Stuetze")
             .bytes(),
         91,
         [](int16_t file, int16_t& record, Guarded& g) {
             int16_t mode = 0, code = 0;
             return TXT_DLES32(mode, file, record, code, g.as<sitelib::TextRecord>());
         },
         [](int16_t file, int16_t& record, Guarded& g) {
             return TXT_DSHR32(int16_t{4}, file, record, int16_t{3}, g.as<sitelib::TextRecord>(), 1.0f);
         },
         [](const Guarded& g, int16_t file, int16_t record) {
             EXPECT_TRUE(g.blank(91, 204));
             // The reader adds where the record came from, file handle and record number. Neither
             // is in the 91 stored bytes, and the writer must not store them, or the copy would be
             // longer than the original.
             EXPECT_EQ(g.i16(204), file);
             EXPECT_EQ(g.i16(206), record);
             EXPECT_EQ(g.i16(208), 1);  // font kind
             EXPECT_EQ(g.f32(210), 0.0f);
             EXPECT_EQ(g.f32(214), 0.0f);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a file of its own type, and the fatal check stops before a record would
        // be put under an invalid handle.
        const int16_t file = open(int16_t{1}, c.type, int16_t{2});
        ASSERT_GT(file, 0);
        put_raw(file, 1, c.stored);
        Guarded g(c.size);
        // The routines take the record number by reference, so it has to be a variable; the check
        // receives it as the reader left it.
        int16_t record = 1;
        ASSERT_EQ(c.read(file, record, g), 0);
        EXPECT_TRUE(g.guard_intact());
        // Covers the fields that both forms share, byte for byte. What lies behind them in memory
        // is left to the case's own check.
        EXPECT_EQ(g.head(c.same), std::vector<uint8_t>(c.stored.begin(), c.stored.begin() + static_cast<long>(c.same)));
        if (c.check) c.check(g, file, record);
        // Number 0 asks for a new record, and the number given to it comes back in `copy`. The
        // comparison is therefore with a second record and not with the one that put_raw stored.
        int16_t copy = 0;
        ASSERT_EQ(c.write(file, copy, g), 0);
        EXPECT_TRUE(g.guard_intact());
        // Equal vectors mean equal lengths as well: the tree must come back as 57 bytes, its
        // remark cut at the last character, and not as the 134 bytes held in memory.
        EXPECT_EQ(raw(file, copy), c.stored);
    }
}

// The text parameter record is 34 bytes: the factor at bytes 2 to 5.
TEST_F(Layouts, TextParameterRecord) {
    const int16_t file = open(int16_t{1}, int16_t{13}, int16_t{2});
    ASSERT_GT(file, 0);
    Raw stored(34);
    stored.i16(0, 7500).f32(2, 2.5f);
    // Each byte holds its own offset, so a byte that is moved, swapped or cleared on the way shows
    // up in the comparison.
    for (size_t i = 6; i < 34; ++i) stored.u8(i, static_cast<uint8_t>(i));  // carried unchanged
    // The parameters live under record number -1 of the text file, apart from the texts
    // themselves, which count from 1.
    put_raw(file, -1, stored.bytes());
    Guarded g(34);
    ASSERT_EQ(TXT_PLES(file, g.as<sitelib::TextParameters>()), 0);
    EXPECT_TRUE(g.guard_intact());
    EXPECT_EQ(g.head(34), stored.bytes());

    // Changes the factor in memory at its byte offset and not through the structure's field. The
    // cast is allowed because the buffer behind data() is not itself constant.
    velk::put_f32(const_cast<uint8_t*>(g.data()) + 2, 0.75f);
    ASSERT_EQ(TXT_PSHR(file, g.as<sitelib::TextParameters>()), 0);
    EXPECT_TRUE(g.guard_intact());
    const std::vector<uint8_t> written = raw(file, -1);
    ASSERT_EQ(written.size(), 34u);
    // Storing raises the leading number by one, from 7500 to 7501, while the factor is taken from
    // memory and bytes 6 to 33 pass through as they were read.
    EXPECT_EQ(velk::get_i16(written.data()), 7501);
    EXPECT_EQ(velk::get_f32(written.data() + 2), 0.75f);
    EXPECT_EQ(std::vector<uint8_t>(written.begin() + 6, written.end()),
              std::vector<uint8_t>(stored.bytes().begin() + 6, stored.bytes().end()));
    float factor = 0;
    // Asks for the factor by the 2 that the file was opened with and not by its handle. It must
    // give the new 0.75 and not the 2.5 stored first.
    EXPECT_EQ(TXT_FAKT(int16_t{2}, factor), 0);
    EXPECT_EQ(factor, 0.75f);
}

// The hatching header is the record's first 14 bytes.
TEST_F(Layouts, HatchingHeader) {
    const int16_t file = open(int16_t{1}, int16_t{111}, int16_t{2});
    ASSERT_GT(file, 0);
    Raw stored(46);
    // Behind the 14 header bytes come the base point as two doubles, at 14 and 22, and one stroke
    // as four floats from 30, which makes 46 bytes. The stroke's start is left at offset (0, 0),
    // the base point itself.
    stored.i16(0, 3).i16(2, 21).i32(4, 41).i32(8, 42).i16(12, 1).f64(14, 1000.0).f64(22, 2000.0);
    stored.f32(38, 10.0f).f32(42, 5.0f);
    put_raw(file, 1, stored.bytes());
    // The buffer holds the header alone. Base point and strokes have to go to the separate array,
    // and a reader that copied the record's front in one piece would hit the guard.
    Guarded g(14);
    std::vector<sitelib::Stroke> strokes(sitelib::kHatchingStrokes);
    int16_t mode = 0, record = 1, code = 0;
    ASSERT_EQ(BPOL_LES_WC(mode, file, record, g.as<sitelib::HatchingHeader>(), strokes.data(), code), 0);
    EXPECT_TRUE(g.guard_intact());
    EXPECT_EQ(g.head(14), std::vector<uint8_t>(stored.bytes().begin(), stored.bytes().begin() + 14));
    // Strokes are stored relative to the base point and come back absolute: 1000 + 10 and 2000 +
    // 5.
    EXPECT_EQ(strokes[0].x2, 1010.0);
    EXPECT_EQ(strokes[0].y2, 2005.0);
    int16_t copy = 0;
    ASSERT_EQ(BPOL_SHR_WC(int16_t{0}, file, copy, g.as<sitelib::HatchingHeader>(), strokes.data(), int16_t{3}), 0);
    EXPECT_TRUE(g.guard_intact());
    std::vector<uint8_t> expected = stored.bytes();
    // The header in memory still says 3 here, so the writer itself has to put the 0. The other 44
    // bytes must match, which includes working out the same base point and offsets again.
    velk::put_le16(expected.data(), 0);  // a new record names no definition
    EXPECT_EQ(raw(file, copy), expected);
}

// Element data (20 bytes) and line header data (16 bytes) of a line.
TEST_F(Layouts, ElementAndHeaderDataOfALine) {
    Line line;
    line.set(1, 41);
    line.set(4, 44);
    line.add(kStraight, 0x00030001).add(kLeftSmall, 0x00050002, 12.5f).end();
    sitelib::LineWork& w = line.work();
    // No polygon is computed in this test, so the element table that such a run would leave behind
    // is filled by hand. The element data is looked up through it.
    w.element_count = 2;
    for (size_t e = 0; e < 2; ++e) w.element_start[e] = static_cast<int16_t>(line.start(e));
    Guarded element(20);
    // Elements are numbered from 1 here while the table counts from 0, so 2 means the small left
    // arc with radius 12.5.
    int16_t mode = 0, number = 2;
    ASSERT_EQ(PDEF_EDAT32(mode, line.work(), number, element.as<sitelib::ElementData>()), 0);
    EXPECT_TRUE(element.guard_intact());
    EXPECT_EQ(element.i32(0), 0x00050002);  // point reference
    EXPECT_EQ(element.i16(4), 7);           // the line's code
    EXPECT_EQ(element.i16(6), kLeftSmall);  // element type
    EXPECT_EQ(element.i16(8), 1);           // point kind
    EXPECT_EQ(element.i32(10), 0);          // no extra value
    EXPECT_EQ(element.i16(14), 0);          // attribute
    EXPECT_EQ(element.f32(16), 12.5f);      // radius

    Guarded header(16);
    PDEF_HDAT32(int16_t{0}, header.as<sitelib::LineHeaderData>(), line.work());
    EXPECT_TRUE(header.guard_intact());
    // 41 and 44 are words 1 and 4 as set above. The 6 and 7 come with the fixture's line, and the
    // 7 is the same code that the element data reported.
    EXPECT_EQ(header.i16(0), 41);
    EXPECT_EQ(header.i16(2), 6);
    EXPECT_EQ(header.i16(4), 7);
    EXPECT_EQ(header.i16(6), 44);
    EXPECT_EQ(header.i16(10), 0);  // the short header has no further values
    EXPECT_EQ(header.i32(12), 0);
}

// Mode bit value 4 stores no box: the record table keeps zeros, as for a
// hatching without strokes; without it the box is the record's extent.
TEST_F(Layouts, ModeFourStoresNoBox) {
    struct Case {
        const char* name;
        int16_t type;
        std::function<int16_t(int16_t mode, int16_t file, int16_t& record)> write;
    };
    const Case cases[] = {
        {"line polygon", 101,
         [](int16_t mode, int16_t file, int16_t& record) {
             // Two points, (610, 1220) and (700, 1300), in a buffer of full size as the routine's
             // callers hold it. The coordinates stay clear of 0, so a stored extent cannot be
             // mistaken for an empty box.
             sitelib::PolygonHeader h{2, 0, file, 0, 1};
             std::vector<double> points(2 * sitelib::kPolygonBufferPoints, 0.0);
             const double p[] = {610, 1220, 700, 1300};
             std::copy(std::begin(p), std::end(p), points.begin());
             return PPOL_SHR_WC(mode, file, record, h, points.data(), int16_t{1});
         }},
        {"tree", 4,
         [](int16_t mode, int16_t file, int16_t& record) {
             sitelib::TreeRecord t{};
             BAUM_INI(t);
             // The crown gives the tree an extent around its position; after the initialiser alone
             // it would be 0.
             t.crown = 6.0f;
             t.x = 610;
             t.y = 1220;
             return BAUM_SHR32(mode, file, record, int16_t{1}, t);
         }},
        {"text", 13,
         [](int16_t mode, int16_t file, int16_t& record) {
             sitelib::TextRecord t{};
             TXT_DINI(t);
             t.x = 610;
             t.y = 1220;
             // Length and height are set by hand, since the initialised text has no characters
             // that could give it an extent.
             t.block_length = 10;
             t.block_height = 2;
             return TXT_DSHR32(mode, file, record, int16_t{1}, t, 1.0f);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int16_t file = open(int16_t{1}, c.type, int16_t{3});
        ASSERT_GT(file, 0);
        // Both numbers start at 0, so the two writes make separate records and the box of one
        // cannot cover up the missing box of the other.
        int16_t without = 0, with = 0;
        ASSERT_EQ(c.write(int16_t{4}, file, without), 0);
        EXPECT_TRUE(no_box(file, without));
        ASSERT_EQ(c.write(int16_t{0}, file, with), 0);
        EXPECT_FALSE(no_box(file, with));
    }
}

}  // namespace
