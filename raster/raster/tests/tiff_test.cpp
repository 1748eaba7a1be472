// The TIFF reader: header and directory, the tag handlers and their
// refusals, the listing, and the information entries built on it.
#include <functional>
#include <string>

#include "tiff_fixture.h"

namespace {

using namespace tiff_test;

// Runs hand-made TIFF bytes through the reader and compares the record, the error code and the
// text listing with what is expected. A Writer builds the file in either byte order, open_bytes
// stores it as T.TIF and opens it, and the test then reads the fields of t_ or its listing. All
// opens of a test share that one record, so open_bytes destroys and constructs it again first. The
// record therefore has to be in a constructed state whenever open_bytes or TearDown runs. The
// information entries at the end take a path instead and leave t_ alone.
class TiffReader : public ras_test::HandleTest {
  protected:
    // Opens the bytes as a file; 1 or 0 with the last error in *code.
    int32_t open_bytes(const Bytes& b, int32_t* code = nullptr) {
        put_file("T.TIF", b);
        // SetUp has already constructed the record, so it is destroyed before being constructed
        // again. Without this a table test would see fields and listing text left by the case
        // before.
        CTiffFile_DESTRUCTOR(&t_);
        CTiffFile_CTiffFile(&t_);
        // Cleared so that a code read after a refusal comes from this open and not from an earlier
        // one.
        R_SetLastRasError(0);
        const int32_t ok = CTiffFile_Open(&t_, path("T.TIF").c_str());
        // Success is reported as 0 whatever the last error holds, which lets the tables use code 0
        // for "opens".
        if (code != nullptr) *code = ok ? 0 : R_GetLastRasError();
        return ok;
    }
    std::string listing() const {
        // The text is also there after a refused open, up to the point of the fault. A null text
        // becomes an empty string, since std::string may not be built from null.
        const char* s = CTiffFile_InfoText(&t_);
        return s != nullptr ? s : "";
    }
    void SetUp() override {
        HandleTest::SetUp();
        CTiffFile_CTiffFile(&t_);
    }
    // The reverse order of SetUp: the record is released while what the base fixture set up still
    // stands.
    void TearDown() override {
        CTiffFile_DESTRUCTOR(&t_);
        HandleTest::TearDown();
    }
    CTiffFile t_{};
};

TEST_F(TiffReader, AnEmptyDirectoryOpensWithEveryDefault) {
    const Writer le(false);
    // No entries at all, so each value below is one the reader filled in itself.
    ASSERT_EQ(open_bytes(le.file({})), 1);
    EXPECT_EQ(t_.BitsPerSample, 1);
    EXPECT_EQ(t_.Compression, 1);
    EXPECT_EQ(t_.XResolution, 300.0);
    EXPECT_EQ(t_.YResolution, 300.0);
    EXPECT_EQ(t_.ResolutionUnit, 2);
    EXPECT_EQ(t_.FillOrder, 1);
    EXPECT_EQ(t_.Predictor, 1);
    EXPECT_EQ(t_.Orientation, 1);
    EXPECT_EQ(t_.NumberOfInks, 4);
    EXPECT_EQ(t_.ImageWidth, 0u);
    EXPECT_EQ(t_.StripOffsets, nullptr);
    // Header of 8 bytes, entry count of 2 and next-directory offset of 4: 14 bytes in all.
    EXPECT_EQ(CTiffFile_FileSize(&t_), 8u + 2 + 4);
    // TearDown still destroys the record after this, so the destructor has to accept one whose
    // file is already closed.
    CTiffFile_Close(&t_);
    EXPECT_EQ(t_.file, 0);
}

// One table for the tag handlers: the entries of a directory and what the
// record holds after opening it.
TEST_F(TiffReader, TagHandlers) {
    const Writer le(false), be(true);
    struct Case {
        const char* what;
        bool mm;
        // The entries are made by a function of the writer, so that their values come out in the
        // same byte order as the file's header.
        std::function<std::vector<Tag>(const Writer&)> tags;
        int32_t code;  // 0: opens
        std::function<void(const CTiffFile&)> check;
    };
    // Declared before the table because two of its lambdas hold a reference to it. With its
    // terminator it makes 301 characters, of which the record keeps 255.
    const std::string long_text(300, 's');
    const Case cases[] = {
        {"big-endian SHORT 01 00", true,
         [](const Writer&) {
             // The bytes are given raw: 01 00 read big-endian is 256, while the wrong order would
             // give 1. A SHORT fills only the first two bytes of the four-byte value field.
             return std::vector<Tag>{{256, kTiffShort, 1, Bytes{1, 0}}};
         },
         0, [](const CTiffFile& t) { EXPECT_EQ(t.ImageWidth, 256u); }},
        {"8,8,8", false,
         [](const Writer& w) {
             // Three SHORTs take 6 bytes and do not fit inline, so they are read through an
             // offset. The record holds their sum, 24.
             return std::vector<Tag>{w.shorts(258, {8, 8, 8})};
         },
         0,
         [](const CTiffFile& t) {
             EXPECT_EQ(t.BitsPerSample, 24);
             EXPECT_EQ(t.extra_bytes, 0u);
         }},
        {"8,8,8,8", true,
         [](const Writer& w) {
             return std::vector<Tag>{w.shorts(258, {8, 8, 8, 8})};
         },
         0,
         [](const CTiffFile& t) {
             // The fourth sample is not added to the depth, which stays 24 and not 32; it is
             // counted as one extra byte.
             EXPECT_EQ(t.BitsPerSample, 24);
             EXPECT_EQ(t.extra_bytes, 1u);
         }},
        {"length 32000", false, [](const Writer& w) { return std::vector<Tag>{w.longs(257, {32000})}; }, 0,
         [](const CTiffFile& t) { EXPECT_EQ(t.ImageLength, 32000u); }},
        {"length 32001", false, [](const Writer& w) { return std::vector<Tag>{w.longs(257, {32001})}; },
         kTifErrTooLarge, nullptr},
        {"resolution 300/1", true, [](const Writer& w) { return std::vector<Tag>{w.rational(282, 300, 1)}; }, 0,
         [](const CTiffFile& t) { EXPECT_EQ(t.XResolution, 300.0); }},
        {"resolution 1/3", false, [](const Writer& w) { return std::vector<Tag>{w.rational(283, 1, 3)}; }, 0,
         [](const CTiffFile& t) { EXPECT_EQ(t.YResolution, 0.0); }},
        {"resolution 5/0", false, [](const Writer& w) { return std::vector<Tag>{w.rational(282, 5, 0)}; },
         kRasErrFormat, nullptr},
        {"resolution FLOAT", false,
         [](const Writer& w) {
             // The bits are those of 300.0 as a FLOAT, a reasonable resolution, so it is the type
             // that gets refused and not the value.
             return std::vector<Tag>{{282, kTiffFloat, 1, w.u32({0x43960000})}};
         },
         kRasErrFormat, nullptr},
        {"resolution count 2", false,
         [](const Writer& w) {
             // Two good rationals, 1/1 and 2/1: the count alone is the reason for the refusal.
             return std::vector<Tag>{{282, kTiffRational, 2, w.u32({1, 1, 2, 1})}};
         },
         kRasErrFormat, nullptr},
        {"compression 6", false, [](const Writer& w) { return std::vector<Tag>{w.shorts(259, {6})}; }, 0,
         [](const CTiffFile& t) { EXPECT_EQ(t.Compression, 6); }},
        {"compression 7", false, [](const Writer& w) { return std::vector<Tag>{w.shorts(259, {7})}; }, kRasErrFormat,
         nullptr},
        {"Software of 3", true, [](const Writer&) { return std::vector<Tag>{Writer::text(305, "abc")}; }, 0,
         [](const CTiffFile& t) { EXPECT_STREQ(t.Software, "abc"); }},
        {"Software of 300", false, [&](const Writer&) { return std::vector<Tag>{Writer::text(305, long_text)}; }, 0,
         [&](const CTiffFile& t) { EXPECT_EQ(std::string(t.Software), long_text.substr(0, 255)); }},
        // A damaged file's text tag of another type brings no terminator.
        {"ImageDescription as 8 BYTEs", false,
         [](const Writer&) {
             return std::vector<Tag>{{270, kTiffByte, 8, Bytes{'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H'}}};
         },
         0, [](const CTiffFile& t) { EXPECT_STREQ(t.ImageDescription, "ABCDEFGH"); }},
        {"Make as 3 inline UNDEFINED bytes", true,
         [](const Writer&) {
             return std::vector<Tag>{{271, kTiffUndefined, 3, Bytes{'x', 'y', 'z'}}};
         },
         0, [](const CTiffFile& t) { EXPECT_STREQ(t.Make, "xyz"); }},
        {"a private tag ends the directory", false,
         [](const Writer& w) {
             // The order of the entries matters: the width comes before tag 34665 and is kept,
             // while the scale and the length after it are not read. The file still opens.
             return std::vector<Tag>{w.longs(256, {100}), w.longs(34665, {0}), w.doubles(33550, {2, 2, 0}),
                                     w.longs(257, {50})};
         },
         0,
         [](const CTiffFile& t) {
             EXPECT_EQ(t.ImageWidth, 100u);
             EXPECT_EQ(t.ModelPixelScale, nullptr);
             EXPECT_EQ(t.ImageLength, 0u);
         }},
        {"type 13", false,
         [](const Writer& w) {
             return std::vector<Tag>{{256, 13, 1, w.u32({1})}};
         },
         kRasErrFormat, nullptr},
        {"fill order 3", false, [](const Writer& w) { return std::vector<Tag>{w.shorts(266, {3})}; }, kRasErrFormat,
         nullptr},
        {"photometric 2 at one bit becomes 0", false,
         [](const Writer& w) { return std::vector<Tag>{w.shorts(262, {2})}; }, 0,
         [](const CTiffFile& t) { EXPECT_EQ(t.PhotometricInterpretation, 0); }},
        {"photometric 7", false,
         [](const Writer& w) {
             return std::vector<Tag>{w.shorts(258, {8}), w.shorts(262, {7})};
         },
         kRasErrFormat, nullptr},
        {"one strip: byte count made up", true,
         [](const Writer& w) {
             // There is no byte count entry (279), so the reader works it out: 10 pixels of 8 bits
             // are 10 bytes a row, times 3 rows is 30.
             return std::vector<Tag>{w.longs(256, {10}), w.longs(257, {3}), w.shorts(258, {8}), w.longs(273, {200})};
         },
         0,
         [](const CTiffFile& t) {
             // The size is the width of one stored offset, 4 for a LONG, and tiff_value needs it
             // to step through the array.
             EXPECT_EQ(t.StripOffsetsSize, 4);
             EXPECT_EQ(tiff_value(&t, t.StripOffsets, t.StripOffsetsSize, 0), 200u);
             // An ASSERT inside a lambda leaves only the lambda. That is enough here to keep the
             // reads below off a null pointer, and the table goes on.
             ASSERT_NE(t.StripByteCounts, nullptr);
             EXPECT_EQ(t.StripByteCountsCount, 1u);
             EXPECT_EQ(tiff_u32(&t, t.StripByteCounts, 0), 30u);
         }},
        {"strip offsets as BYTE", false,
         [](const Writer&) {
             return std::vector<Tag>{{273, kTiffByte, 1, {9}}};
         },
         kRasErrFormat, nullptr},
        {"tie points not in sixes", false,
         [](const Writer& w) {
             // A tie point is six doubles, three of the raster and three of the model, so five
             // values cannot form one.
             return std::vector<Tag>{w.doubles(33922, {1, 2, 3, 4, 5})};
         },
         kRasErrFormat, nullptr},
        {"transformation of 17 kept as 16", true,
         [](const Writer& w) {
             // One value more than a 4 by 4 matrix holds does not refuse the file. Index 15 is the
             // last matrix element, the sixteenth value.
             return std::vector<Tag>{w.doubles(33920, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17})};
         },
         0, [](const CTiffFile& t) { EXPECT_EQ(tiff_double(&t, t.ModelTransformation, 15), 16.0); }},
        {"key directory converted", true,
         [](const Writer& w) {
             return std::vector<Tag>{w.shorts(34735, {1, 1, 0, 1, 1024, 0, 1, 2})};
         },
         0,
         [](const CTiffFile& t) {
             // Eight SHORTs in groups of four make 2, the leading header group included. The next
             // line reads element 4 directly, without a byte-order reader, so the directory must
             // already be in the machine's order.
             EXPECT_EQ(t.GeoKeyCount, 2u);
             EXPECT_EQ(t.GeoKeyDirectory[4], 1024);
         }},
        {"values past the end", false,
         [](const Writer& w) {
             // Only the count is changed; the file still holds 8 bytes of values. 0x40000000 times
             // 4 is exactly 2^32, which wraps to 0 in 32 bits, so a size computed that narrowly
             // would look like nothing to read.
             Tag s = w.longs(279, {1, 2});
             s.count = 0x40000000;  // 4 GiB of values
             return std::vector<Tag>{s};
         },
         kRasErrShortRead, nullptr},
    };
    for (const Case& c : cases) {
        int32_t code = -1;
        const Writer& w = c.mm ? be : le;
        const int32_t ok = open_bytes(w.file(c.tags(w)), &code);
        EXPECT_EQ(code, c.code) << c.what << "\n" << listing();
        EXPECT_EQ(ok, c.code == 0 ? 1 : 0) << c.what;
        // The second way of asking for the error has to agree, also with 0 for a case that opens
        // right after a refused one.
        EXPECT_EQ(getEXCEPTION_CODE(), c.code) << c.what;
        // Refused cases carry no check, and their fields are not examined.
        if (ok && c.check) c.check(t_);
        if (!ok) {
            EXPECT_EQ(t_.file, 0) << "a failed open leaves the file closed";
        }
    }
}

TEST_F(TiffReader, HeaderRefusals) {
    const Writer le(false);
    struct Case {
        const char* what;
        Bytes bytes;
        int32_t code;
    };
    const Bytes wrong_order = {'I', 'M', 42, 0, 8, 0, 0, 0};
    // In turn: 4 of the 8 header bytes, mixed order letters, a wrong magic number, a directory at
    // 0x7FFFFFF0, and 65535 promised entries with 3 bytes behind them. Running out of bytes has a
    // code of its own, apart from a bad format.
    const Case cases[] = {
        {"short header", Bytes{'I', 'I', 42, 0}, kRasErrShortRead},
        {"unknown order", wrong_order, kTifErrByteOrder},
        {"not 42", le.file({}, 43), kRasErrFormat},
        {"directory past the end", Bytes{'I', 'I', 42, 0, 0xF0, 0xFF, 0xFF, 0x7F}, kRasErrShortRead},
        {"entries past the end", Bytes{'I', 'I', 42, 0, 8, 0, 0, 0, 0xFF, 0xFF, 1, 2, 3}, kRasErrShortRead},
    };
    for (const Case& c : cases) {
        int32_t code = 0;
        EXPECT_EQ(open_bytes(c.bytes, &code), 0) << c.what;
        EXPECT_EQ(code, c.code) << c.what;
    }
    // Called on the record as the last refused open left it, without constructing it again. A
    // missing file gives the open error and not a short read.
    EXPECT_EQ(CTiffFile_Open(&t_, path("none.tif").c_str()), 0);
    EXPECT_EQ(R_GetLastRasError(), kRasErrOpen);
}

TEST_F(TiffReader, ByteStrings) {
    CByteString a, b;
    CByteString_CByteString(&a);
    CByteString_CByteString(&b);
    EXPECT_EQ(CByteString_Copy(&b, &a), 0) << "an empty source";
    EXPECT_EQ(R_GetLastRasError(), kRasErrNoBlock);
    // Each byte equals its index, so a later read at 99 or 50 shows both position and content.
    // Adding them one at a time also takes the string through its growth.
    for (int i = 0; i < 100; ++i) ASSERT_EQ(CByteString_Append(&a, static_cast<uint8_t>(i)), 1);
    EXPECT_EQ(CByteString_Length(&a), 100u);
    EXPECT_EQ(CByteString_Copy(&b, &a), 1);
    EXPECT_EQ(CByteString_At(&b, 99), 99);
    // An index past the end returns 0, which is also a valid stored byte, so only the last error
    // tells the two apart. It has to be cleared first.
    R_SetLastRasError(0);
    EXPECT_EQ(CByteString_At(&b, 100), 0);
    EXPECT_EQ(R_GetLastRasError(), kRasErrNoBlock);
    // Setting a byte replaces the whole content: the length falls from 100 to 1.
    EXPECT_EQ(CByteString_SetByte(&b, 7), 1);
    EXPECT_EQ(CByteString_Length(&b), 1u);
    uint8_t out[100] = {};
    // No size is passed, so the buffer must have room for the string's full length, here 100.
    CByteString_CopyOut(&a, out);
    EXPECT_EQ(out[50], 50);
    CByteString_DESTRUCTOR(&a);
    CByteString_DESTRUCTOR(&b);
}

// ---- Listing and information ------------------------------------------------------

class TiffListing : public TiffReader {};

TEST_F(TiffListing, LinesOfHeaderDirectoryAndTags) {
    const Writer be(true);
    // The magic number is 41, so the open is refused, but the listing up to the fault remains and
    // ends with the verdict on that number.
    ASSERT_EQ(open_bytes(be.file({}, 41)), 0);
    const std::string bad = listing();
    EXPECT_TRUE(bad.ends_with("\tbyte order: 'MM' - big-endian ( Motorlla )\r\n\tforty_two magic number: ***BAD*** "))
        << bad;

    const Writer le(false);
    // The values start after the directory at 8 + 2 + 3 * 12 + 4 = 50, and a rational is 8 bytes,
    // hence the offsets 50 and 58 below. The LONG fits inline and gets no offset line. The
    // quotient is a whole number, so 1/2 is listed as 0.
    ASSERT_EQ(open_bytes(le.file({le.longs(256, {100}), le.rational(282, 300, 1), le.rational(283, 1, 2)})), 1);
    const std::string good = listing();
    const std::string want = "FILENAME: " + path("T.TIF") +
                             "\r\nFILE HEADER\r\n"
                             "\tbyte order: 'II' - little-endian ( Intel )\r\n"
                             "\tforty_two magic number: OK\r\n"
                             "\tIFD offset: 8\r\n"
                             "IMAGE FILE DIRECTORY\r\n"
                             "\tN entries: 3\r\n"
                             "\tTAG 256 (ImageWidth)\r\n\t\ttype : LONG\r\n\t\tcount : 1\r\n\t\t\tImageWidth = 100\r\n"
                             "\tTAG 282 (XResolution)\r\n\t\ttype : RATIONAL\r\n\t\tcount : 1\r\n\t\toffset : 50\r\n"
                             "\t\t\tXResolution =300.\r\n"
                             "\tTAG 283 (YResolution)\r\n\t\ttype : RATIONAL\r\n\t\tcount : 1\r\n\t\toffset : 58\r\n"
                             "\t\t\tYResolution =0.\r\n"
                             "\toffset of the next IFD: 0";
    EXPECT_EQ(good, want);
}

// The end of the listing of a directory.
TEST_F(TiffListing, FaultsAndValues) {
    const Writer le(false);
    // This line closes a listing that reached the end of the directory. Cases whose expected text
    // lacks it stop at the fault; the unknown tag 34665 ends the entries yet still gets the line.
    const std::string next = "\r\n\toffset of the next IFD: 0";
    struct Case {
        std::vector<Tag> tags;
        std::string last;
    };
    const Case cases[] = {
        {{le.shorts(259, {7})}, "\t\t\t\t***UNKNOWN VALUE*** 7"},
        {{{259, kTiffRational, 1, le.u32({1, 1})}}, "\t\t\t***BAD TYPE FOR TAG***"},
        {{le.rational(282, 1, 0)}, "***BAD RATIONAL VALUE***"},
        {{{282, kTiffRational, 2, le.u32({1, 1, 1, 1})}}, "\t\t\t***BAD COUNT FOR TAG***"},
        {{le.longs(34665, {0})}, "\t34665 ***UNKNOWN***\r\n\t\ttype : LONG\r\n\t\tcount : 1" + next},
        {{{256, 13, 1, le.u32({1})}}, "\t\ttype : ***UNKNOWN***"},
        {{le.shorts(258, {8}), le.shorts(262, {3})}, "\t\t\tPalette-color image" + next},
        {{le.shorts(266, {2})}, "\t\t\tLower-order" + next},
        {{Writer::text(271, "Scanco")}, "\t\t\t\tScanner manufacturer:Scanco" + next},
        {{le.doubles(33550, {0.5, 2, 0})}, "\t\t\tSCALE =0.5\r\n\t\t\tSCALE =2.\r\n\t\t\tSCALE =0." + next},
        {{le.doubles(34736, {-1.25})}, "\t\t\tN:1\r\n\t\t\t\t\tV =-1.25" + next},
    };
    for (const Case& c : cases) {
        // The result is ignored on purpose: some of the cases open and others are refused, and
        // only the text counts.
        open_bytes(le.file(c.tags));
        // The last tag names the failing case, so each case needs at least one tag.
        EXPECT_TRUE(listing().ends_with(c.last)) << c.tags.back().tag << "\n" << listing();
    }
}

TEST_F(TiffListing, InformationEntries) {
    // The first two letters are no byte order mark, so TIF_INFO fails, while TIFFInfoText still
    // returns the listing up to that point.
    put_file("text.tif", Bytes{'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'});
    const std::string text_name = path("text.tif");
    int32_t v[7] = {};
    uint32_t sizes[2] = {};
    EXPECT_EQ(TIF_INFO(text_name.c_str(), &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &sizes[0], &sizes[1]), -1);
    char* info = TIFFInfoText(text_name.c_str());
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(std::string(info), "FILENAME: " + text_name + "\r\nFILE HEADER\r\n\tbyte order: ***UNKNOWN*** ");
    // The text belongs to the caller and goes back to the library's own heap.
    free_velk(info);

    const Writer le(false);
    put_file("g.tif",
             le.file({le.longs(256, {10}), le.longs(257, {3}), le.shorts(258, {8}), le.shorts(259, {5}),
                      le.shorts(262, {1}), le.rational(282, 300, 1), le.rational(283, 400, 1), le.shorts(296, {3})}));
    const std::string name = path("g.tif");
    ASSERT_EQ(TIF_INFO(name.c_str(), &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &sizes[0], &sizes[1]), 0);
    EXPECT_EQ(v[0], 10);
    EXPECT_EQ(v[1], 3);
    EXPECT_EQ(v[2], 8);
    EXPECT_EQ(v[3], 5);
    // Unit 3 is the centimetre, and 400 * 2.54 = 1016 per inch. The 300 of XResolution would have
    // given 762.
    EXPECT_EQ(v[4], 1016) << "400 per centimetre";
    EXPECT_EQ(v[5], 1);
    EXPECT_EQ(v[6], 0) << "II";
    // A row of 10 bytes is rounded up to a multiple of 4, which makes 12.
    EXPECT_EQ(sizes[0], 36u) << "3 rows of 12 bytes";
    // The fixture's reader takes a name within the test folder, so the path is cut after its last
    // slash.
    EXPECT_EQ(sizes[1], file(name.substr(name.rfind('/') + 1)).size());
}

TEST_F(TiffListing, Georeference) {
    const Writer le(false);
    // The starting values differ from the results expected of a georeferenced file, so a field
    // left unwritten shows.
    struct Out {
        int16_t flag = 0, rotation = -1;
        double x = -1, y = -1, w = -1, h = -1, px = -1, py = -1;
    };
    const auto info = [&](const Bytes& b, Out& o) {
        put_file("geo.tif", b);
        return TIFG_INFO(path("geo.tif").c_str(), &o.flag, &o.x, &o.y, &o.w, &o.h, &o.px, &o.py, &o.rotation);
    };
    Out o;
    // The sides are pixels times scale, 100 * 2 and 50 * 2. The tie point puts raster 0,0 at
    // 1000,5000, which becomes the origin.
    ASSERT_EQ(info(le.file({le.longs(256, {100}), le.longs(257, {50}), le.doubles(33550, {2, 2, 0}),
                            le.doubles(33922, {0, 0, 0, 1000, 5000, 0})}),
                   o),
              0);
    EXPECT_EQ(o.flag, 1);
    EXPECT_EQ(o.rotation, 0);
    EXPECT_EQ(o.x, 1000);
    EXPECT_EQ(o.y, 5000);
    EXPECT_EQ(o.w, 200);
    EXPECT_EQ(o.h, 100);
    EXPECT_EQ(o.px, 2);
    EXPECT_EQ(o.py, 2);

    // A quarter turn: the sides exchange and the origin drops by the new height.
    Out r;
    // Read in rows of four, the matrix gives x = 2 * row + 1000 and y = 5000 - 2 * column. The 50
    // rows therefore span 100 across, and the 100 columns run 200 downwards, to 4800.
    ASSERT_EQ(info(le.file({le.longs(256, {100}), le.longs(257, {50}),
                            le.doubles(33920, {0, 2, 0, 1000, -2, 0, 0, 5000, 0, 0, 0, 0, 0, 0, 0, 1})}),
                   r),
              0);
    EXPECT_EQ(r.flag, 1);
    EXPECT_EQ(r.rotation, 1);
    EXPECT_EQ(r.w, 100) << "was the height";
    EXPECT_EQ(r.h, 200);
    EXPECT_EQ(r.x, 1000);
    EXPECT_EQ(r.y, 5000 - 200);

    Out none;
    // A file without georeference is no failure: the call returns 0, and the flag alone tells,
    // being 65535 in a signed 16-bit field, that is -1.
    ASSERT_EQ(info(le.file({le.longs(256, {100})}), none), 0);
    EXPECT_EQ(none.flag, int16_t(65535));
    EXPECT_EQ(none.w, -1) << "the rest untouched";
    // A file that cannot be opened is told by the return value instead.
    EXPECT_EQ(TIFG_INFO(path("missing.tif").c_str(), &none.flag, &none.x, &none.y, &none.w, &none.h, &none.px, &none.py,
                        &none.rotation),
              -1);
}

}  // namespace
