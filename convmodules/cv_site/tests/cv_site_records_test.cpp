// The record conversions: each old record as the data store reads it back
// after the commit, damaged counts refused, and the text fix.
#include <gtest/gtest.h>

#include <cmath>

#include "cv_site_fixture.h"
#include "sitelib/linerecords.h"
#include "sitelib/objrecords.h"
#include "sitelib/textrecords.h"

namespace cv_site_test {
namespace {

using mkproj70::OldSiteFile;
using mkproj70::OldSiteRecord;

// The version travels as record -1, behind the data records. Type 13 gets a whole parameter record
// with the text factor 2.0, even for version 0; the other types get a bare version record, or none
// for version 0. The layer is fixed at 1, so type 101 ends up in LSD10101.MD7.
OldSiteFile file_of(int16_t type, std::vector<OldSiteRecord> records, int16_t version = 7000) {
    OldSiteFile f;
    f.type = type;
    f.layer = 1;
    if (type == 13)
        records.push_back({-1, 0, mkproj70::old_text_parameters(version, 2.0f), {}});
    else if (version != 0)
        records.push_back({-1, 0, mkproj70::old_version(version), {}});
    f.records = std::move(records);
    return f;
}

// Pads with blanks up to the width, so escape_at gets a buffer that really has the 80 characters
// of room it is told about. A longer string would be cut to the width.
std::string text(const char* s, size_t width = 80) {
    std::string t(s);
    t.resize(width, ' ');
    return t;
}

// A replacement lengthens the text by one character, and the return value is the new used length:
// "a@b@c" with length 5 holds two, so 7 comes back. The limit is the room of 80, and an "@" whose
// "$Q" no longer fits stays as it is.
TEST(CvSiteText, AtSignsBecomeDollarQUntilTheTextIsFull) {
    struct Case {
        std::string in;
        int32_t length;
        std::string out;
        int32_t result;
    };
    // 40 + 1 + 39 characters use up the 80 exactly, so there is no place left for the one
    // character a replacement adds.
    const std::string full = std::string(40, 'x') + "@" + std::string(39, 'y');
    const Case cases[] = {
        {"a@b@c", 5, "a$Qb$Qc", 7},
        {"@", 1, "$Q", 2},
        {"abc", 3, "abc", 3},
        {full, 80, full, 80},  // full: the "@" stays
        {std::string(78, 'z') + "@", 79, std::string(78, 'z') + "$Q", 80},
        {"@@" + std::string(77, 'w'), 79, "$Q@" + std::string(77, 'w'), 80},  // full after the first
    };
    for (const Case& c : cases) {
        std::string t = text(c.in.c_str());
        EXPECT_EQ(cv_site::escape_at(t.data(), c.length, 80), c.result) << c.in;
        // Compares the first c.result characters; the blanks behind them are padding from text()
        // and no part of the result.
        EXPECT_EQ(t.substr(0, static_cast<size_t>(c.result)), c.out.substr(0, static_cast<size_t>(c.result))) << c.in;
    }
}

TEST_F(CvSite, RecordsOfEachKindComeOutAbsoluteUnderTheirOwnNumbers) {
    make_points(17);
    // Both values have an exact float form, so the single-precision coordinates of the old records
    // bring no rounding error along and the double comparisons below can ask for origin + 12.5 and
    // origin - 7.25 exactly.
    const float rx = 12.5f, ry = -7.25f;
    // Header word 0 in record 12 and 99 in record 13 are the two cases for the definition read
    // back below: 0 turns into the record's own number 12, while 99 is kept.
    make(file_of(101, {{12, 3, mkproj70::old_line(0, {{rx, ry}, {rx + 1, ry + 1}, {rx + 2, ry}}), {}},
                       {13, 0, mkproj70::old_line(99, {{1, 1}, {2, 2}}), {}}}));
    make(file_of(111, {{4, 0, mkproj70::old_hatching(8, 5, {{rx, ry, rx + 3, ry + 4}}), {}}}));
    make(file_of(2, {{6, 0, mkproj70::old_group(9, rx, ry, "Gruppe", {0x04010001, 0x06020003}), {}}}));
    make(file_of(4, {{1, 0, mkproj70::old_short_tree(3, 4.0f, "kurz", 17), {}}}));
    // The symbols differ in what decides their stored length: a factor close to 1, a factor of
    // 1.5, a symbol name, and two records cut to 16 and 20 bytes. Record 4 names point 17 and has
    // coordinates 0, 0, so a right position can come from the point alone.
    make(file_of(6, {{1, 0, mkproj70::old_symbol(1, 5, 0, rx, ry, 1.00005f, ""), {1, 2, 3, 4}},
                     {2, 0, mkproj70::old_symbol(1, 5, 0, rx, ry, 1.5f, ""), {}},
                     {3, 0, mkproj70::old_symbol(1, 0, 0, rx, ry, 1.0f, "<VELK>BAUM.SYM"), {}},
                     {4, 0, mkproj70::old_symbol(1, 7, 17, 0, 0, 1.0f, "", 16), {}},
                     {5, 0, mkproj70::old_symbol(1, 7, 0, rx, ry, 1.0f, "", 20), {}}}));
    make(file_of(13, {{2, 0, mkproj70::old_text("Flur @ 12", rx, ry, 3, true, -1.0, 2.0), {}}}));
    EXPECT_EQ(convert_and_commit(), 0) << ::testing::PrintToString(rep.protocol);

    // Lines: the second header word 0 takes the record's number.
    sitelib::PolygonHeader h{};
    std::vector<double> polygon(2 * 4093);
    const int16_t lines = MDB_AUF(int16_t{2}, "LSD10101.MD7", 12);
    // The reads below need a valid handle, so a failed open ends the test here instead of showing
    // up as a row of misleading read failures.
    ASSERT_GT(lines, 0);
    int16_t mode = 0, record = 12, code = 0;
    ASSERT_EQ(PPOL_LES_WC(mode, lines, record, h, polygon.data(), code), 0);
    EXPECT_EQ(h.point_count, 3);
    EXPECT_EQ(h.definition, 12);
    // The 3 is the flag value given with record 12; it has to survive the conversion beside the
    // coordinates.
    EXPECT_EQ(code, 3);
    EXPECT_NEAR(polygon[0], kOriginX + 12.5, 1e-6);
    // x and y alternate in the array, so index 5 is the y of the third point, which shares the
    // -7.25 of the first.
    EXPECT_NEAR(polygon[5], kOriginY - 7.25, 1e-6);
    record = 13;
    ASSERT_EQ(PPOL_LES_WC(mode, lines, record, h, polygon.data(), code), 0);
    EXPECT_EQ(h.definition, 99);
    MDB_ZU(int16_t{2}, lines);

    // Hatching strokes and group position.
    const auto hatch = records_of("LSD11101.MD7");
    ASSERT_EQ(hatch.count(4), 1u);
    // Record -1 is the version record. Hatchings end at 7500, whereas the text parameters checked
    // further down end at 7501.
    EXPECT_EQ(velk::get_i16(hatch.at(-1).data()), 7500);
    const auto groups = records_of("LSD00201.MD7");
    ASSERT_EQ(groups.count(6), 1u);
    EXPECT_DOUBLE_EQ(velk::get_f64(groups.at(6).data() + 4), kOriginX + 12.5);
    EXPECT_DOUBLE_EQ(velk::get_f64(groups.at(6).data() + 12), kOriginY - 7.25);
    // The member count sits at byte 106 and the four-byte member numbers follow it from 108, which
    // puts the second of the two at 112.
    EXPECT_EQ(velk::get_i16(groups.at(6).data() + 106), 2);
    EXPECT_EQ(velk::get_i32(groups.at(6).data() + 112), 0x06020003);

    // A short tree stands on its point.
    const auto tree = records_of("LSD00401.MD7");
    // The old record has just the number 17 and no coordinates. The position comes from the
    // converted points, where 17 lies at origin + (170, 340); the number itself stays in the
    // record at byte 50.
    EXPECT_DOUBLE_EQ(velk::get_f64(tree.at(1).data() + 34), kOriginX + 170.0);
    EXPECT_DOUBLE_EQ(velk::get_f64(tree.at(1).data() + 42), kOriginY + 340.0);
    EXPECT_EQ(velk::get_i32(tree.at(1).data() + 50), 17);

    // Symbols in their compact lengths; the 16-byte one at point 17.
    const auto sym = records_of("LSD00601.MD7");
    // A factor of 1.00005 counts as 1 and gives the same 36 bytes as record 5, which has no factor
    // at all. A factor of 1.5 needs 44 bytes, and a symbol name, which starts at byte 44, makes it
    // 76.
    EXPECT_EQ(sym.at(1).size(), 36u);
    EXPECT_EQ(sym.at(2).size(), 44u);
    EXPECT_EQ(sym.at(3).size(), 76u);
    // Length 15 takes in the end mark: 14 characters of name and the zero behind them.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(sym.at(3).data()) + 44, 15),
              std::string("<VELK>BAUM.SYM\0", 15));
    EXPECT_DOUBLE_EQ(velk::get_f64(sym.at(4).data() + 20), kOriginX + 170.0);
    EXPECT_DOUBLE_EQ(velk::get_f64(sym.at(4).data() + 28), kOriginY + 340.0);
    EXPECT_EQ(sym.at(5).size(), 36u);  // short: factor 1
    EXPECT_DOUBLE_EQ(velk::get_f64(sym.at(1).data() + 20), kOriginX + 12.5);
    EXPECT_FLOAT_EQ(velk::get_f32(sym.at(1).data() + 16), 2.5f);

    // Texts: absolute, "@" fixed, parameter record of version 7501.
    const int16_t texts = MDB_AUF(int16_t{2}, "LSD01301.MD7", 12);
    ASSERT_GT(texts, 0);
    sitelib::TextRecord t{};
    record = 2;
    ASSERT_EQ(TXT_DLES32(mode, texts, record, code, t), 0);
    // "Flur @ 12" went in with nine characters; the count has to grow to ten together with the
    // text, or the last digit would be lost here.
    EXPECT_EQ(std::string(t.text, static_cast<size_t>(t.characters)), "Flur $Q 12");
    EXPECT_NEAR(t.x, kOriginX + 12.5, 1e-6);
    EXPECT_NEAR(t.reference_x, kOriginX - 1.0, 1e-6);
    sitelib::TextParameters p{};
    ASSERT_EQ(TXT_PLES(texts, p), 0);
    EXPECT_EQ(p.version, 7501);
    MDB_ZU(int16_t{2}, texts);
    EXPECT_EQ(rep.errors, 0);
}

// Text files of each version the survey tells apart, read back field by
// field as stored: 7000 texts have their coordinates made absolute and keep
// their attributes; 7500 texts are taken as the store reads them (a width
// factor of 0 is 1.0 with proportional characters, the block placed by its
// alignment bits, which sets bits 0 and 2 when none is given and clears the
// underline of a flag); a 7501 file is converted already and stays as it is.
TEST_F(CvSite, TextFilesOfEachVersionAreReadBackFieldByField) {
    make_points(1);
    // The two bytes are the low half of the attribute word, low byte first: bit n of byte 47 is
    // bit 8 + n of the word, so {0x0A, 0x11} reads as 0x110A.
    struct Text {
        uint8_t attributes[2];  // bytes 46 and 47
        float width;            // width factor
        const char* chars;
    };
    const Text texts[] = {
        {{0x00, 0x00}, 0.0f, "ohne@"},      // nothing given
        {{0x0A, 0x11}, 1.0f, "Fahne"},      // flag with underline, with reference point
        {{0x1F, 0x20}, 2.5f, "zentriert"},  // centred with distance, proportional
    };
    const int16_t versions[] = {7000, 7500, 7501};
    const double rx = 40.0, ry = -12.0, x = 12.5, y = -7.25;
    // Large enough that the block's place shows in the stored box (305 m steps).
    const float factor = 1000.0f;
    Bytes parameters = mkproj70::old_text_parameters(7000, factor);
    // Bytes 0 to 5 hold the version and the factor. Every byte behind them gets its own index as
    // its value, so a lost or shifted byte shows when the rest is compared after the commit.
    for (size_t i = 6; i < parameters.size(); ++i) parameters[i] = static_cast<uint8_t>(i);
    std::map<int16_t, Bytes> before;
    // Layer n holds the file of versions[n - 1], so all three versions lie side by side in the
    // folder and go through the same run.
    for (int16_t layer = 1; layer <= 3; ++layer) {
        const int16_t version = versions[layer - 1];
        OldSiteFile f;
        f.type = 13;
        f.layer = layer;
        for (int i = 0; i < 3; ++i) {
            const Text& t = texts[i];
            // 7.0 files hold coordinates relative to the reference point,
            // 7.5 files absolute ones.
            const double base_x = version == 7000 ? 0.0 : kOriginX, base_y = version == 7000 ? 0.0 : kOriginY;
            // x grows by i, so records 10 to 12 lie one unit apart and a mix-up between them shows
            // in the coordinates.
            Bytes r = mkproj70::old_text(t.chars, base_x + x + i, base_y + y, 0, false, base_x + rx, base_y + ry);
            r[46] = t.attributes[0];
            r[47] = t.attributes[1];
            // The lines from here on overwrite fields that old_text has filled, at the offsets
            // where the converted records are checked later. The first word differs per record for
            // the same reason as x does.
            velk::put_f32(r.data() + 60, t.width);
            velk::put_le32(r.data(), 0x11223344u + static_cast<uint32_t>(i));
            velk::put_le32(r.data() + 8, 0);
            velk::put_f32(r.data() + 56, 0.75f);
            velk::put_f32(r.data() + 68, 0.0f);
            f.records.push_back({10 + i, 0, r, {}});
        }
        Bytes p = parameters;
        velk::put_le16(p.data(), static_cast<uint16_t>(version));
        f.records.push_back({-1, 0, p, {}});
        make(f);
        before[layer] = slurp(file(mkproj70::site_file_name(13, layer)));
    }
    EXPECT_EQ(convert_and_commit(), 0) << ::testing::PrintToString(rep.protocol);
    EXPECT_EQ(rep.errors + rep.warnings, 0);

    // The converted file of version 7501 is left as it was.
    EXPECT_EQ(slurp(file(mkproj70::site_file_name(13, 3))), before[3]);
    for (int16_t layer = 1; layer <= 2; ++layer) {
        SCOPED_TRACE(layer);
        const bool old = versions[layer - 1] == 7000;
        const std::string name = mkproj70::site_file_name(13, layer);
        const auto r = records_of(name);
        ASSERT_EQ(r.count(-1), 1u);
        ASSERT_EQ(r.at(-1).size(), 34u);
        EXPECT_EQ(velk::get_i16(r.at(-1).data()), 7501);
        EXPECT_EQ(velk::get_f32(r.at(-1).data() + 2), factor);
        // Apart from the version the parameter record goes over byte for byte, from a 7000 file as
        // well as from a 7500 one.
        EXPECT_EQ(Bytes(r.at(-1).begin() + 6, r.at(-1).end()), Bytes(parameters.begin() + 6, parameters.end()));
        const int16_t h = MDB_AUF(int16_t{2}, name.c_str(), static_cast<int32_t>(name.size()));
        ASSERT_GT(h, 0);
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(i);
            const Text& t = texts[i];
            ASSERT_EQ(r.count(10 + i), 1u);
            const Bytes& b = r.at(10 + i);
            // The first text alone has an "@". It grows from five to six characters, so its record
            // has 84 + 6 = 90 bytes.
            const std::string chars = i == 0 ? "ohne$Q" : t.chars;
            ASSERT_EQ(b.size(), 84u + chars.size());
            EXPECT_EQ(velk::get_le32(b.data()), 0x11223344u + static_cast<uint32_t>(i));
            EXPECT_EQ(velk::get_i32(b.data() + 8), 0);
            // The reference point is converted only with attribute bit 11.
            const bool with_reference = (t.attributes[1] & 8) != 0;
            // Bit 11 of the word is the 8 in byte 47. It is clear in 0x00, 0x11 and 0x20, so the
            // 7000 file gives back its 40.0 as stored, while the 7500 file held origin + 40.0 from
            // the start.
            const double ref_x = old && with_reference ? kOriginX + rx : (old ? rx : kOriginX + rx);
            EXPECT_DOUBLE_EQ(velk::get_f64(b.data() + 12), ref_x);
            // Both layers must end at the same place: the 7000 file gets the origin added, the
            // 7500 file has it already and must not get it a second time.
            EXPECT_DOUBLE_EQ(velk::get_f64(b.data() + 28), kOriginX + x + i);
            EXPECT_DOUBLE_EQ(velk::get_f64(b.data() + 36), kOriginY + y);
            EXPECT_EQ(velk::get_i16(b.data() + 44), 5);
            uint32_t attributes = t.attributes[0] | (uint32_t{t.attributes[1]} << 8);
            float width = t.width;
            // For the 7500 file the three words change like this: 0x0000 with width 0 becomes
            // 0x2005 with width 1.0; 0x110A loses the underline bit 0x1000 and becomes 0x010A;
            // 0x201F has all it needs and stays. The 7000 file keeps its words and widths, the
            // width 0 included.
            if (!old) {
                if (width == 0.0f) {
                    width = 1.0f;
                    attributes = (attributes | 0x2000u) & ~0x10000u;
                }
                if ((attributes & 3u) == 0) attributes |= 1u;
                if ((attributes & 12u) == 0) attributes |= 4u;
                if ((attributes & 0x100u) != 0) attributes &= ~0x1000u;
            }
            EXPECT_EQ(velk::get_le32(b.data() + 46), attributes);
            EXPECT_EQ(velk::get_i16(b.data() + 50), 1);
            EXPECT_EQ(velk::get_f32(b.data() + 52), 2.0f);
            EXPECT_EQ(velk::get_f32(b.data() + 56), 0.75f);
            EXPECT_EQ(velk::get_f32(b.data() + 60), width);
            EXPECT_EQ(velk::get_f32(b.data() + 64), 1.0f);
            EXPECT_EQ(velk::get_f32(b.data() + 68), 0.0f);
            // The block length counts the characters before the text fix: "ohne@" gives 5 * 1.5 =
            // 7.5, although six characters are stored. Using chars here would expect 9.0.
            const float height = 2.0f, length = static_cast<float>(std::string(t.chars).size()) * 1.5f;
            EXPECT_EQ(velk::get_f32(b.data() + 72), height);
            EXPECT_EQ(velk::get_f32(b.data() + 76), length);
            EXPECT_EQ(velk::get_i16(b.data() + 80), 1);
            EXPECT_EQ(velk::get_i16(b.data() + 82), static_cast<int16_t>(chars.size()));
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data()) + 84, chars.size()), chars);
            // The box: the block placed by its alignment bits, at the text
            // factor; the record table keeps it in steps of 305 m.
            const float margin = (attributes & 16u) != 0 ? 1.0f : 0.0f;
            // Bits 0 and 1 place the block across, bits 2 and 3 upwards: both set means centred,
            // just the higher one means it ends at the point, anything else means it starts there.
            // "Fahne" with 0x0A gets dx = -7.5 and dy = -2, "zentriert" with 0x1F gets -6.75 and
            // -1; a centred block takes no margin.
            const float dx = (attributes & 3u) == 3 ? -length / 2 : (attributes & 3u) == 2 ? -length - margin : margin;
            const float dy = (attributes & 12u) == 12  ? -height / 2
                             : (attributes & 12u) == 8 ? -height - margin
                                                       : margin;
            double box[4] = {};
            ASSERT_EQ(MDB_MMLES(int16_t{0}, h, int32_t{10 + i}, box), 0);
            const double px = kOriginX + x + i, py = kOriginY + y;
            // The stored edge may be off by up to one step of 305. With the factor 1000 the box of
            // "Fahne" starts 7500 left of its point, far more than that, so a wrongly placed block
            // cannot pass.
            EXPECT_NEAR(box[0], px + factor * dx, 305.0);
            EXPECT_NEAR(box[1], py + factor * dy, 305.0);
            EXPECT_NEAR(box[2], px + factor * (dx + length), 305.0);
            EXPECT_NEAR(box[3], py + factor * (dy + height), 305.0);
        }
        MDB_ZU(int16_t{2}, h);
    }
}

// Each case adds one damaged record 9 to a file with good records 1 and 2. The convert has to name
// the record and its error code, count the file as incomplete and still write the good records,
// which the commit then puts in place.
TEST_F(CvSite, DamagedCountsAreReadFailuresAndTheGoodRecordsStillCome) {
    make_points(1);
    struct Case {
        int16_t type;
        Bytes bad;
        int16_t error;
    };
    Bytes long_line = mkproj70::old_line(0, {{1, 1}, {2, 2}});
    velk::put_le16(long_line.data(), 5000);  // more points than the record holds
    // One stroke is stored, but the count at byte 12 claims 3000.
    Bytes long_hatch = mkproj70::old_hatching(1, 1, {{1, 2, 3, 4}});
    velk::put_le16(long_hatch.data() + 12, 3000);
    Bytes many = mkproj70::old_group(1, 1, 1, "G", std::vector<int32_t>(50, 7));
    velk::put_le16(many.data() + 98, 51);  // more members than a group has
    Bytes text = mkproj70::old_text("abc", 1, 1);
    velk::put_le16(text.data() + 82, 200);
    // A damaged text is reported with -1, the other kinds with -261. For symbol and tree there is
    // no false count: the whole record is just 10 or 40 bytes of value 1.
    const Case cases[] = {
        {101, long_line, -261}, {111, long_hatch, -261}, {2, many, -261},
        {13, text, -1},         {6, Bytes(10, 1), -261}, {4, Bytes(40, 1), -261},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        fresh();
        rep = cvmod_test::Report{};
        for (const auto& e : fs::directory_iterator(tmp_.path())) fs::remove_all(e.path());
        // The folder has just been emptied, so the project file and the points have to be written
        // again before the next file is made.
        write_project(true);
        make_points(1);
        const OldSiteFile good = mkproj70::sample_site_file(c.type, 1, 2, 3, 7000);
        OldSiteFile f = good;
        f.records.push_back({9, 0, c.bad, {}});
        make(f);
        run(0);
        // A lost record makes the convert return 1, which does not block the commit: run(3) below
        // still returns 0.
        EXPECT_EQ(run(1), 1);
        const std::string name = mkproj70::site_file_name(c.type, 1);
        EXPECT_TRUE(cvmod_test::said(rep.protocol,
                                     "Lesefehler: Satz 9 (Fehler " + std::to_string(c.error) + ") in Datei " + name));
        EXPECT_TRUE(cvmod_test::said(rep.protocol, "1 Fehler in Datei " + name + " - Konvertierung unvollständig"));
        EXPECT_TRUE(cvmod_test::said(rep.protocol, "Lageplandaten unvollständig konvertiert"));
        EXPECT_EQ(run(3), 0);
        const auto r = records_of(name);
        EXPECT_EQ(r.count(1) + r.count(2), 2u);
        EXPECT_EQ(r.count(9), 0u);
    }
}

// Losing all records is treated differently from having none: a file whose records all failed
// keeps its old form and gets no new file, while a file with nothing in it is deleted at the
// commit.
TEST_F(CvSite, AnOldFileOfWhichNoRecordCouldBeReadIsKept) {
    make_points(1);
    OldSiteFile f = file_of(101, {});
    for (int i = 1; i <= 3; ++i) f.records.push_back({i, 0, Bytes(6, 0xFF), {}});
    make(f);
    // file_of still appends the version record, so "empty" means that there is no record besides
    // -1. The layer is changed to 4 afterwards, which gives the name LSD00204.MD7.
    OldSiteFile empty = file_of(2, {});
    empty.layer = 4;
    make(empty);
    const Bytes old = slurp(file("LSD10101.MD7"));
    run(0);
    EXPECT_EQ(run(1), 1);
    EXPECT_EQ(run(3), 0);
    EXPECT_EQ(slurp(file("LSD10101.MD7")), old);
    EXPECT_FALSE(fs::exists(file("LSD10101.M75")));
    // A file without records goes with the warning.
    EXPECT_FALSE(fs::exists(file("LSD00204.MD7")));
    EXPECT_TRUE(cvmod_test::said(rep.protocol, "Warnung: keine Daten in LSD00204.MD7 - Datei gelöscht"));
}

}  // namespace
}  // namespace cv_site_test
