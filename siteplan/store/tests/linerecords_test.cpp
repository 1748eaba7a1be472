// Line definitions and line polygons in their record files: writing and
// reading back, the polygon's precision and box, element data and element
// points, deleting, inserting a point, and records whose counts lie.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "block/mdb.h"
#include "lines_fixture.h"
#include "ptbase/pdb.h"
#include "sitelib/linerecords.h"
#include "sitelib/lines.h"

using namespace lines_test;

namespace {

// Stores line definitions and their polygons as records and checks what comes back. A Line builds
// the element words in memory, and write() passes them to PDEF_SHR_WC, which also stores the
// polygon in the file named by the polygon header. The reading calls unpack the records again,
// while raw() and put_raw() go past them to the stored bytes, to compare records or plant damaged
// ones. SetUp has to open both files first, since the tests share the handles definitions_ and
// polygons_.
struct Polygon {
    sitelib::PolygonHeader header{};
    std::vector<double> points = std::vector<double>(2 * sitelib::kPolygonBufferPoints, 0.0);
};

class LineRecords : public LineTest {
  protected:
    void SetUp() override {
        LineTest::SetUp();
        definitions_ = open(int16_t{1}, int16_t{1}, int16_t{1});
        polygons_ = open(int16_t{1}, int16_t{101}, int16_t{1});
        ASSERT_GT(definitions_, 0);
        ASSERT_GT(polygons_, 0);
    }
    // Writes the line as a new record; the status, the record number out.
    int16_t write(Line& line, int16_t& record, Polygon& p, int16_t code = 5) {
        // PDEF_SHR_WC takes only the definition file as an argument and finds the polygon file in
        // the header, so the handle must be set before the call. Record 0 asks for a new number,
        // which comes back in record; a number already in use rewrites that record.
        p.header.file = polygons_;
        return PDEF_SHR_WC(int16_t{0}, definitions_, record, line.work(), p.header, p.points.data(), code);
    }
    // A raw record into a file.
    static void put_raw(int16_t file, int32_t record, const std::vector<uint8_t>& data) {
        const double box[4] = {0, 0, 0, 0};
        // A fatal assertion in a helper leaves only the helper, so the test itself goes on after a
        // failed write. Record 0 appends, which the deleting test relies on.
        ASSERT_EQ(MDB_SHRM(int16_t{0}, file, record, velk::to_addr(data.data()), static_cast<int16_t>(data.size()),
                           int16_t{1}, box),
                  0);
    }
    static std::vector<uint8_t> raw(int16_t file, int32_t record) {
        std::vector<uint8_t> data(32752);
        int16_t mode = 0, length = 0, code = 0;
        if (MDB_LES(mode, file, record, velk::to_addr(data.data()), int16_t{32752}, length, code) != 0) return {};
        data.resize(static_cast<size_t>(length));
        return data;
    }

    int16_t definitions_ = 0, polygons_ = 0;
};

TEST_F(LineRecords, DefinitionWrittenAndReadBackIsTheSameRecord) {
    Line line;
    line.add(kStraight, point(0, 0)).add(kLeftSmall, point(10, 0), 10).add(kStraight, point(10, 10)).end();
    Polygon p;
    int16_t record = 0;
    ASSERT_EQ(write(line, record, p), 0);
    EXPECT_EQ(record, 1);
    const std::vector<uint8_t> first = raw(definitions_, record);
    ASSERT_FALSE(first.empty());
    // The record holds the word count, the words, the element count and 4 bytes for each element:
    // 17 words and 3 elements give 2 + 34 + 2 + 12 = 50 bytes. The builder leaves element_count at
    // 0, so the write has to fill it in.
    EXPECT_EQ(first.size(), static_cast<size_t>(2 * line.work().word_count + 4 + 4 * line.work().element_count));

    auto back = std::make_unique<sitelib::LineWork>();
    int16_t mode = 0, number = record, code = 0;
    ASSERT_EQ(PDEF_LES32(mode, definitions_, number, *back, code), 0);
    EXPECT_EQ(code, 5);
    EXPECT_EQ(back->element_count, 3);
    // The line polygon's record number is word 5, the last element ends at
    // the polygon's last point.
    EXPECT_EQ(back->words[4], p.header.record);
    Polygon q;
    int16_t polygon_record = p.header.record, polygon_code = 0;
    mode = 0;
    ASSERT_EQ(PPOL_LES_WC(mode, polygons_, polygon_record, q.header, q.points.data(), polygon_code), 0);
    EXPECT_EQ(back->element_end[2], q.header.point_count);
    EXPECT_EQ(q.header.definition, record);

    // Written back unchanged under its number: the same bytes.
    Polygon again;
    // The header of again starts with record 0, yet stored word 5 must still name the first
    // polygon record, so the byte comparison also shows that a rewrite keeps that number.
    ASSERT_EQ(write(line, number, again), 0);
    EXPECT_EQ(raw(definitions_, record), first);
}

TEST_F(LineRecords, PolygonKeepsMillimetresFarFromTheOrigin) {
    Polygon p;
    p.header.point_count = 3;
    p.header.definition = 4;
    // The first two points are 1 mm apart in easting at 4.5 million, where a plain float has steps
    // of 0.5 m. A store that only narrowed the coordinates would merge them.
    const double pts[] = {4500000.123, 5600000.456, 4500000.124, 5600000.456, 4500010.5, 5600020.25};
    std::copy(std::begin(pts), std::end(pts), p.points.begin());
    int16_t record = 0;
    ASSERT_EQ(PPOL_SHR_WC(int16_t{0}, polygons_, record, p.header, p.points.data(), int16_t{9}), 0);
    // A 20-byte head and 8 bytes for each point, so 4 bytes per coordinate, half of a double.
    // Three points make 44 bytes.
    ASSERT_EQ(raw(polygons_, record).size(), 20u + 8u * 3u);
    double box[4];
    ASSERT_EQ(MDB_MMLES(int16_t{0}, polygons_, int32_t{record}, box), 0);
    // The record table keeps the box in steps of 305 m.
    EXPECT_NEAR(box[0], 4500000.123, 305);
    EXPECT_NEAR(box[3], 5600020.25, 305);

    Polygon q;
    int16_t mode = 0, number = record, code = 0;
    ASSERT_EQ(PPOL_LES_WC(mode, polygons_, number, q.header, q.points.data(), code), 0);
    EXPECT_EQ(code, 9);
    EXPECT_EQ(q.header.code, 9);
    EXPECT_EQ(q.header.point_count, 3);
    EXPECT_EQ(q.header.definition, 4);
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(q.points[static_cast<size_t>(i)], pts[i], 0.0005) << i;
    EXPECT_EQ(PPOL_PANZ(int16_t{0}, sitelib::ObjectRef{record, 1, 101}), 3);
}

TEST_F(LineRecords, PolygonWritingRefusals) {
    Polygon p;
    p.header.point_count = 1;
    int16_t record = 0;
    EXPECT_EQ(PPOL_SHR_WC(int16_t{0}, polygons_, record, p.header, p.points.data(), int16_t{1}), -1);
    EXPECT_EQ(MDB_INFO(int16_t{1}, polygons_), 0);

    // Mode bit value 4: no box.
    p.header.point_count = 2;
    const double pts[] = {100, 200, 110, 220};
    std::copy(std::begin(pts), std::end(pts), p.points.begin());
    ASSERT_EQ(PPOL_SHR_WC(int16_t{4}, polygons_, record, p.header, p.points.data(), int16_t{1}), 0);
    double box[4] = {-1, -1, -1, -1};
    ASSERT_EQ(MDB_MMLES(int16_t{0}, polygons_, int32_t{record}, box), 0);
    // A box around the two points would reach easting 110 in box[2]. The check asks only that it
    // does not, whatever stands there for a missing box.
    EXPECT_FALSE(box[2] >= 109) << box[0] << " " << box[1] << " " << box[2] << " " << box[3];
}

// Fixed-seed lines of every size (short ones most often, a few at the
// largest count), new and rewritten, with and without a box: the bytes of
// every record, its code and its table box hash to what the packing wrote
// when this test was made, so any change of a stored byte shows.
TEST_F(LineRecords, PolygonRecordsKeepTheirBytes) {
    uint32_t seed = 20261214;
    // A linear congruential generator that relies on uint32_t wrapping. The low 8 bits are dropped
    // because they repeat after short periods. The random values below come from this one
    // sequence, so an added, removed or reordered draw changes the later lines and the hash.
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    uint64_t hash = 14695981039346656037ull;
    auto mix = [&hash](const void* p, size_t n) {
        // The 64-bit FNV-1a step: xor in a byte, then multiply. The result depends on the order of
        // the bytes, so the order of the mix calls is part of the expected value.
        for (size_t i = 0; i < n; ++i) hash = (hash ^ static_cast<const uint8_t*>(p)[i]) * 1099511628211ull;
    };
    std::vector<double> points;
    int16_t written = 0;
    for (int line = 0; line < 1500; ++line) {
        const uint32_t size = next() % 100;
        // A size of 0 to 84 gives 2 to 8 points, 85 to 97 gives 9 to 708, and 98 or 99 gives the
        // largest count or up to 2 fewer.
        const int32_t k = size < 85   ? 2 + static_cast<int32_t>(next() % 7)
                          : size < 98 ? 9 + static_cast<int32_t>(next() % 700)
                                      : sitelib::kLinePolygonPoints - static_cast<int32_t>(next() % 3);
        // Far from the origin, near it, or spread wide; millimetres and below.
        const double spread = (next() % 3 == 0) ? 50000.0 : 300.0;
        const double e0 = (next() % 4 == 0) ? 0.0 : 3500000.0 + (next() % 100000), n0 = 5600000.0 + (next() % 90000);
        points.resize(static_cast<size_t>(2 * k));
        for (int32_t i = 0; i < k; ++i) {
            points[static_cast<size_t>(2 * i)] =
                e0 + (static_cast<double>(next() % 2000001) - 1000000.0) * spread / 1e6;
            points[static_cast<size_t>(2 * i + 1)] = n0 + (static_cast<double>(next() % 2000001) - 1000000.0) * 1e-7;
        }
        sitelib::PolygonHeader h{};
        h.point_count = static_cast<int16_t>(k);
        h.definition = static_cast<int16_t>(next() % 30000);
        const int16_t mode = (next() % 5 == 0) ? int16_t{4} : int16_t{0};
        // About one line in six rewrites a record from 1 to written; the rest pass 0 and get a new
        // number. While written is 0 the condition stops early and makes no draw, which the
        // sequence depends on.
        int16_t record = (written > 0 && next() % 6 == 0) ? static_cast<int16_t>(1 + next() % written) : int16_t{0};
        // The subtraction for the code wraps in unsigned arithmetic and the cast brings it back: a
        // draw of 150 ends as -50. The codes run from -200 to 199.
        const int16_t status =
            PPOL_SHR_WC(mode, polygons_, record, h, points.data(), static_cast<int16_t>(next() % 400 - 200));
        ASSERT_EQ(status, 0) << line;
        written = std::max(written, record);
        mix(&record, sizeof record);
    }
    ASSERT_GT(written, 1200);
    // Reading starts only after the last write, so a rewritten record enters this part of the hash
    // once, with its final bytes, code and box.
    for (int32_t r = 1; r <= written; ++r) {
        std::vector<uint8_t> data(sitelib::kLinePolygonBytes);
        int16_t mode = 0, length = 0, code = 0;
        int32_t number = r;
        ASSERT_EQ(MDB_LES(mode, polygons_, number, velk::to_addr(data.data()), int16_t{sitelib::kLinePolygonBytes},
                          length, code),
                  0)
            << r;
        double box[4];
        ASSERT_EQ(MDB_MMLES(int16_t{0}, polygons_, r, box), 0) << r;
        mix(data.data(), static_cast<size_t>(length));
        mix(&code, sizeof code);
        mix(box, sizeof box);
    }
    EXPECT_EQ(hash, 11362763096633422787ull);
}

TEST_F(LineRecords, ElementDataAndElementPoints) {
    Line line;
    line.add(kStraight, point(0, 0)).add(kLeftSmall, point(10, 0), 10).add(kStraight, point(10, 10)).end();
    Polygon p;
    int16_t record = 0;
    ASSERT_EQ(write(line, record, p), 0);
    const sitelib::LineWork& w = line.work();

    alignas(8) sitelib::ElementData d{};
    int16_t mode = 1, element = 0;
    // Mode 1 starts a walk: the call moves element from 0 to 1 and sets mode to 2, so the same
    // call repeated delivers element 2. Mode 0 reads the element asked for. Mode 3 and an element
    // past the third both give -250.
    ASSERT_EQ(PDEF_EDAT32(mode, w, element, d), 0);
    EXPECT_EQ(mode, 2);
    EXPECT_EQ(element, 1);
    EXPECT_EQ(d.type, kStraight);
    EXPECT_EQ(d.code, 7);  // the line's code
    ASSERT_EQ(PDEF_EDAT32(mode, w, element, d), 0);
    EXPECT_EQ(d.type, kLeftSmall);
    EXPECT_FLOAT_EQ(d.radius, 10.0f);
    mode = 3;
    element = 1;
    EXPECT_EQ(PDEF_EDAT32(mode, w, element, d), -250);
    mode = 0;
    element = 4;
    EXPECT_EQ(PDEF_EDAT32(mode, w, element, d), -250);

    // Element 1 is the first point alone; element 2 runs from it to the
    // arc's end; past the last element nothing.
    std::vector<double> pts(2 * sitelib::kPolygonBufferPoints);
    int16_t count = 0;
    mode = 1;
    element = 0;
    ASSERT_EQ(PPOL_EDAT_WC(mode, element, int16_t{100}, w, p.header.point_count, p.points.data(), count, pts.data()),
              0);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(pts[0], 0);
    EXPECT_EQ(pts[1], 0);
    ASSERT_EQ(PPOL_EDAT_WC(mode, element, int16_t{100}, w, p.header.point_count, p.points.data(), count, pts.data()),
              0);
    // Element 2 repeats the point where element 1 ended, point 1, so its points run from 1 to
    // element_end[1] and their number equals that index.
    EXPECT_EQ(count, w.element_end[1]);
    EXPECT_NEAR(pts[2 * (count - 1)], 10, 1e-9);
    mode = 0;
    element = 2;
    ASSERT_EQ(PPOL_EDAT_WC(mode, element, int16_t{2}, w, p.header.point_count, p.points.data(), count, pts.data()), 0);
    EXPECT_EQ(count, 3);  // the maximum plus one
    element = 4;
    EXPECT_EQ(PPOL_EDAT_WC(mode, element, int16_t{2}, w, p.header.point_count, p.points.data(), count, pts.data()),
              -250);

    EXPECT_EQ(PDEF_EANZ(int16_t{0}, sitelib::ObjectRef{record, 1, 1}), 3);
    auto work = std::make_unique<sitelib::LineWork>();
    EXPECT_EQ(POL_KOD32(int16_t{0}, int16_t{1}, record, *work), 7);
    sitelib::LineHeaderData h{};
    PDEF_HDAT32(int16_t{0}, h, line.work());
    EXPECT_EQ(h.words[1], 6);
    EXPECT_EQ(h.words[2], 7);
    EXPECT_EQ(h.long_value, 0);

    std::vector<sitelib::ElementData> all(5);
    int16_t elements = 0;
    Polygon q;
    mode = 0;
    ASSERT_EQ(PDEF_LDAT_WC(mode, sitelib::ObjectRef{record, 1, 1}, *work, q.header, q.points.data(), int16_t{2}, h,
                           elements, all.data()),
              0);
    EXPECT_EQ(elements, 2);
    EXPECT_EQ(all[1].type, kLeftSmall);
    EXPECT_EQ(all[2].type, 0);  // beyond the maximum stays clear
    int16_t n = 0;
    ASSERT_EQ(PPOL_LDAT(int16_t{0}, sitelib::ObjectRef{record, 1, 101}, int16_t{4000}, n, pts.data()), 0);
    EXPECT_EQ(n, p.header.point_count);
}

TEST_F(LineRecords, ElementWithOwnCodeAndExtraValue) {
    Line line;
    line.add(kStraight, point(0, 0));
    const int32_t b = point(5, 0);
    const int32_t at = line.next_word();
    // add() has no way to write an own code, an extra value or an attribute, so the words are set
    // by hand. From word 9 on they are the code word, two reference halves, the extra value with
    // its low half first, the own code in word 14 and the terminator in word 15.
    line.set(at, code_word(kStraight, 1, 1, 1, 3));
    line.set(at + 1, static_cast<int16_t>(b & 0xFFFF));
    line.set(at + 2, static_cast<int16_t>(b >> 16));
    line.set(at + 3, 0x5678);
    line.set(at + 4, 0x1234);
    line.set(at + 5, 42);
    line.set(at + 6, 0);
    line.work().word_count = static_cast<int16_t>(at + 6);
    line.work().element_count = 2;
    line.work().element_start[0] = 6;
    line.work().element_start[1] = static_cast<int16_t>(at);
    alignas(8) sitelib::ElementData d{};
    int16_t mode = 0, element = 2;
    ASSERT_EQ(PDEF_EDAT32(mode, line.work(), element, d), 0);
    EXPECT_EQ(d.reference, b);
    EXPECT_EQ(d.code, 42);
    EXPECT_EQ(d.extra, 0x12345678);
    EXPECT_EQ(d.attribute, 3);
}

TEST_F(LineRecords, DeletingRemovesTheRecordOfBothFiles) {
    Polygon p;
    p.header.point_count = 2;
    p.points[2] = 1;
    for (int i = 0; i < 12; ++i) {
        int16_t r = 0;
        ASSERT_EQ(PPOL_SHR_WC(int16_t{0}, polygons_, r, p.header, p.points.data(), int16_t{1}), 0);
        // Four zero bytes are a definition with no words and no elements. Each round adds one
        // record to each file, so number 12 names a record in both.
        put_raw(definitions_, 0, {0, 0, 0, 0});
    }
    EXPECT_EQ(POL_LOE(int16_t{0}, definitions_, polygons_, int16_t{12}), 0);
    EXPECT_TRUE(raw(definitions_, 12).empty());
    EXPECT_TRUE(raw(polygons_, 12).empty());
    EXPECT_FALSE(raw(definitions_, 11).empty());
    EXPECT_EQ(MDB_INFO(int16_t{1}, polygons_), 11);
}

TEST_F(LineRecords, InsertingAPoint) {
    const int32_t a = point(0, 0), b = point(10, 0), c = point(5, 5);
    Line line;
    line.add(kStraight, a).add(kLeftSmall, b, 6).end();
    Polygon p;
    int16_t record = 0;
    ASSERT_EQ(write(line, record, p), 0);
    sitelib::LineWork before = line.work();
    // The results are -1 for the mode, -3 for the element and -4 for the point. The line has two
    // elements, so only element 1 has another one after it and can take a point.
    struct Case {
        const char* what;
        int16_t mode, element;
        int32_t reference;
        int16_t result;
    } refused[] = {
        {"another mode", 1, 1, c, -1},
        {"element 0", 0, 0, c, -3},
        {"the last element", 0, 2, c, -3},
        {"a point that is not there", 0, 1, 99999, -4},
        {"the element's end point", 0, 1, b, -4},
    };
    for (const Case& k : refused) {
        EXPECT_EQ(POL_EINF_WC(k.mode, k.element, k.reference, line.work(), p.header, p.points.data()), k.result)
            << k.what;
        EXPECT_EQ(std::memcmp(&before, &line.work(), sizeof before), 0) << k.what;
    }
    ASSERT_EQ(POL_EINF_WC(int16_t{0}, int16_t{1}, c, line.work(), p.header, p.points.data()), 0);
    // The new element needs a code word and the two halves of its reference, so the 14 words
    // become 17.
    EXPECT_EQ(line.work().word_count, before.word_count + 3);
    EXPECT_EQ(line.work().element_count, 3);
    EXPECT_EQ(line.work().changed, 1);
    alignas(8) sitelib::ElementData d{};
    int16_t mode = 0, element = 2;
    ASSERT_EQ(PDEF_EDAT32(mode, line.work(), element, d), 0);
    EXPECT_EQ(d.reference, c);
    EXPECT_EQ(d.type, kStraight);  // an arc's type becomes a straight
    int16_t count = 0, mask = 0, status = 0;
    PKT_VZLES(c, count, mask, status);
    EXPECT_EQ(count, 1);
}

TEST_F(LineRecords, RecordsWhoseCountsLieAreRefused) {
    // Builds a record from 16-bit words, low byte first: 3301 becomes E5 0C, and -2 becomes FE FF,
    // the same bits as in an int16_t.
    auto words = [](std::initializer_list<int> w) {
        std::vector<uint8_t> d;
        for (int v : w) {
            d.push_back(static_cast<uint8_t>(v & 0xFF));
            d.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
        }
        return d;
    };
    // A definition record is n, n words, m and 4 bytes for each of the m elements. With n = 40 it
    // needs at least 84 bytes and has 8; with n = 1 and m = 3 it needs 18 and has 10.
    struct Case {
        const char* what;
        std::vector<uint8_t> record;
    } cases[] = {
        {"n above 3300", words({3301, 0, 0})},
        {"n past the bytes read", words({40, 0, 6, 7})},
        {"m above 1000",
         [&] {
             std::vector<uint8_t> d = words({1, 0, 1001});
             // All 4010 bytes that 1001 elements need are present, so only the limit of 1000 can
             // refuse this record, not its length.
             d.resize(4 + 2 + 4 * 1001);
             return d;
         }()},
        {"m past the bytes read", words({1, 0, 3, 6, 1})},
        {"a negative n", words({-2, 0, 0, 0})},
    };
    auto work = std::make_unique<sitelib::LineWork>();
    int32_t record = 0;
    for (const Case& c : cases) {
        ++record;
        put_raw(definitions_, record, c.record);
        // Filled with 77 so that the zeros below show that a refused read clears both counts
        // instead of leaving the caller's old ones standing.
        work->word_count = 77;
        work->element_count = 77;
        int16_t mode = 0, number = static_cast<int16_t>(record), code = 0;
        EXPECT_EQ(PDEF_LES32(mode, definitions_, number, *work, code), sitelib::kDamagedRecord) << c.what;
        EXPECT_EQ(work->word_count, 0) << c.what;
        EXPECT_EQ(work->element_count, 0) << c.what;
        EXPECT_EQ(PDEF_EANZ(int16_t{0}, sitelib::ObjectRef{static_cast<int16_t>(record), 1, 1}),
                  sitelib::kDamagedRecord)
            << c.what;
        // Length and code only: nothing unpacked, nothing refused.
        mode = 64;
        EXPECT_EQ(PDEF_LES32(mode, definitions_, number, *work, code), 0) << c.what;
    }
    // A polygon record has a 20-byte head and 8 bytes per point. The first case is a head alone;
    // the second claims 3 points, 44 bytes, but has 28, enough for one; the third has only 4
    // bytes.
    struct PolygonCase {
        const char* what;
        std::vector<uint8_t> record;
    } polygons[] = {
        {"k above 4091", words({4092, 0, 0, 0, 0, 0, 0, 0, 0, 0})},
        {"k past the bytes read", words({3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})},
        {"shorter than its head", words({0, 0})},
    };
    Polygon p;
    for (const PolygonCase& c : polygons) {
        ++record;
        put_raw(polygons_, record, c.record);
        p.header.point_count = 55;
        int16_t mode = 0, number = static_cast<int16_t>(record), code = 0;
        EXPECT_EQ(PPOL_LES_WC(mode, polygons_, number, p.header, p.points.data(), code), sitelib::kDamagedRecord)
            << c.what;
        EXPECT_EQ(p.header.point_count, 0) << c.what;
        EXPECT_EQ(PPOL_PANZ(int16_t{0}, sitelib::ObjectRef{static_cast<int16_t>(record), 1, 101}),
                  sitelib::kDamagedRecord)
            << c.what;
    }
}

TEST_F(LineRecords, ClearingKeepsTheCallersWords) {
    Line line;
    line.add(kStraight, point(0, 0)).end();
    line.work().caller_value = 11;
    line.work().caller_value2 = 22;
    line.work().record = 5;
    Polygon p;
    p.header = sitelib::PolygonHeader{3, 4, 5, 6, 7};
    p.points[0] = 9;
    int16_t result = -1;
    EXPECT_EQ(POL_CLOE_WC(int16_t{0}, line.work(), p.header, p.points.data(), result), 0);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(line.work().caller_value, 11);
    EXPECT_EQ(line.work().caller_value2, 22);
    EXPECT_EQ(line.work().record, 0);
    EXPECT_EQ(line.work().word_count, 0);
    EXPECT_EQ(p.header.file, 5);
    EXPECT_EQ(p.header.point_count, 0);
    EXPECT_EQ(p.points[0], 0);
    int16_t current = 8;
    P_ACT(int16_t{1}, current);
    // Mode 1 stored the 8 and mode 0 reads it back; clearing the variable in between makes sure
    // that the value comes from P_ACT.
    current = 0;
    P_ACT(int16_t{0}, current);
    EXPECT_EQ(current, 8);
}

}  // namespace
