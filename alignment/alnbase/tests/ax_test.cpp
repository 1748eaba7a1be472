// The alignment file: creating and re-creating alignments, main points,
// headers, handles and their reports, listing, and binding by index.
#include <cmath>

#include "aln_fixture.h"
#include "alnbase/geom.h"
#include "filesys/dll.h"
#include "iofail_walk.h"

using namespace aln_test;

namespace {

using Record = std::array<uint8_t, 114>;

// The fields not set here stay zero: the flag word at 4, the length at 24, the end radius at 56
// and the end direction at 84. The library fills them in once the next main point is known, so a
// test that finds values there is seeing the library's work, not its own input.
Record main_point(int16_t type, double station, double east, double north, double radius, double direction) {
    Record r{};
    velk::put_le16(r.data(), static_cast<uint16_t>(type));
    velk::put_f64(&r[8], station);
    velk::put_f64(&r[32], east);
    velk::put_f64(&r[40], north);
    velk::put_f64(&r[48], radius);
    velk::put_f64(&r[76], direction);
    return r;
}
// Eight bytes are read from the offset, so in a record of 114 bytes it must lie between 0 and 106.
double f64(const Record& r, int at) { return velk::get_f64(&r[static_cast<size_t>(at)]); }

// Each test runs between an AX_INI and an AX_END on the alignment file. A test that closes the
// file itself to look at the bytes or to damage them has to call AX_INI again before it uses an
// alignment.
class AxTest : public AlnTest {
  protected:
    // The base set-up comes first and the file is opened on top of it. If the opening fails, the
    // ASSERT stops the test body from running at all.
    void SetUp() override {
        AlnTest::SetUp();
        ASSERT_EQ(AX_INI(int16_t{0}), 0);
    }
    // The order is the reverse of SetUp: the library lets go of the file before the base clears
    // up. The status is not looked at, so a test may leave handles open.
    void TearDown() override {
        AX_END(int16_t{0});
        AlnTest::TearDown();
    }
    // Alignment n written from the main points and closed.
    static void write(int16_t n, const std::vector<Record>& points, int16_t class_word = 0) {
        // AX_NEU takes the class word by reference and may replace it with the one already stored,
        // so it gets a local copy.
        int16_t c = class_word;
        const int16_t h = AX_NEU(int16_t{0}, n, c);
        ASSERT_GT(h, 0);
        // An ASSERT leaves only this helper, not the test that called it. That is also why write
        // returns void, while read, which returns a record, has to use EXPECT.
        for (const Record& r : points) ASSERT_EQ(AX_HPWR(int16_t{0}, h, r.data()), 0);
        ASSERT_EQ(AX_ZU(int16_t{0}, h), 0);
    }
    // Mode 10 addresses the alignment by its number instead of by a handle, so the alignment must
    // already be open. Main points count from 1, and the number goes in through a copy because
    // AX_HPRD takes a variable.
    static Record read(int16_t n, int16_t k) {
        Record r{};
        int16_t m = k;
        EXPECT_EQ(AX_HPRD(int16_t{10}, n, m, r.data()), 0);
        return r;
    }
};

TEST_F(AxTest, ArcIsCompletedByTheNextMainPoint) {
    int16_t c = 0;
    const int16_t h = AX_NEU(int16_t{0}, int16_t{1}, c);
    ASSERT_GT(h, 0);
    ASSERT_EQ(AX_HPWR(int16_t{0}, h, main_point(1, 0, 100, 200, 100, 1.0).data()), 0);
    double e0 = 0, n0 = 0, e1 = 0, n1 = 0;
    // With a single point the upper bounds are the point plus 0.001, so the extent has a size even
    // before a second point exists. The next write replaces them with real coordinates, 105 and
    // 208.
    ASSERT_EQ(AX_HDMIMA(int16_t{0}, h, e0, n0, e1, n1), 0);
    EXPECT_EQ(e0, 100);
    EXPECT_EQ(n0, 200);
    EXPECT_NEAR(e1, 100.001, 1e-12);
    EXPECT_NEAR(n1, 200.001, 1e-12);
    ASSERT_EQ(AX_HPWR(int16_t{0}, h, main_point(0, 10, 105, 208, 0, 0.9).data()), 0);
    ASSERT_EQ(AX_HDMIMA(int16_t{0}, h, e0, n0, e1, n1), 0);
    EXPECT_EQ(e1, 105);
    EXPECT_EQ(n1, 208);
    ASSERT_EQ(AX_ZU(int16_t{0}, h), 0);

    // The handle is not kept: read goes by number, and AX_GETHND finds the handle again further
    // down. AX_END in TearDown closes it.
    ASSERT_GT(AX_AUF(int16_t{0}, int16_t{1}), 0);
    const Record arc = read(1, 1);
    EXPECT_EQ(f64(arc, 24), 10);
    EXPECT_EQ(f64(arc, 56), 100);
    EXPECT_NEAR(f64(arc, 84), 0.9, 1e-15);
    // Bit 0 of the word at 4 marks a jump in direction. Here the arc runs into the next point
    // smoothly, so it stays clear.
    EXPECT_EQ(velk::get_i16(&arc[4]) & 1, 0);
    EXPECT_EQ(AX_INFO(int16_t{1}, AX_GETHND(int16_t{0}, int16_t{1})), 2);
}

// A millionth of a gon is 2 pi / 400 * 1e-6, about 1.57e-8 rad. A difference of 1e-9 is inside it
// and 0.1 is far outside. In the second case the directions differ by almost 2 pi, which has to be
// measured the short way round as 1e-9.
TEST_F(AxTest, DirectionJumpsAreMarkedOutsideAMillionthOfAGon) {
    const double two_pi = 2 * std::acos(-1.0);
    struct Case {
        double first, second;
        int jump;
    } cases[] = {
        {0, 0.1, 1},
        {0, two_pi - 1e-9, 0},  // within a millionth of a gon of a full turn
        {1, 1 + 1e-9, 0},
    };
    int16_t n = 1;
    for (const Case& c : cases) {
        // The first straight arrives at point 2 with c.first and the second leaves with c.second,
        // so the mark is looked for on the middle point. Each case gets its own alignment number,
        // so no stored header is carried over from the case before.
        write(n, {main_point(0, 0, 0, 0, 0, c.first), main_point(0, 10, 10, 0, 0, c.second),
                  main_point(0, 20, 20, 0, 0, c.second)});
        ASSERT_GT(AX_AUF(int16_t{0}, n), 0);
        EXPECT_EQ(velk::get_i16(&read(n, 2)[4]) & 1, c.jump) << c.second;
        // Mode 1 closes by alignment number, which is what is at hand here; mode 0 would want the
        // handle.
        AX_ZU(int16_t{1}, n);
        ++n;
    }
}

// Bit 0 of header field 2 says that the last main point falls on the first. A gap of 0.00004 still
// counts as closed, 0.0001 does not. Both cases use alignment 5, and a re-creation keeps the old
// header, so the second case also shows that the close clears a bit set earlier.
TEST_F(AxTest, ClosedFlagIsDecidedAtTheClose) {
    struct Case {
        double last_east;
        int closed;
    } cases[] = {{0.00004, 1}, {0.0001, 0}};
    for (const Case& c : cases) {
        write(5,
              {main_point(0, 0, 0, 0, 0, 0), main_point(0, 10, 10, 0, 0, 2), main_point(0, 20, c.last_east, 0, 0, 0)});
        const int16_t h = AX_AUF(int16_t{0}, int16_t{5});
        int16_t flags = 0;
        ASSERT_EQ(AX_HDRI2(int16_t{2}, h, flags), 0);
        EXPECT_EQ(flags & 1, c.closed) << c.last_east;
        AX_ZU(int16_t{0}, h);
    }
}

// A parameter of 10000 or more carries a kind and a length: 30080 is 3 * 10000 + 80, and 80 is
// what gets stored. The radius of -0.0001 only supplies the sign: the type becomes -5 and the
// stored radius 0. Below 10000 the parameter is a clothoid's own and stays, as 150 does.
TEST_F(AxTest, LegacyWriteDecodesTypeParameterAndRadius) {
    struct Case {
        double radius, parameter;
        int16_t type;
        double stored_radius, stored_parameter;
    } cases[] = {
        {-0.0001, 30080, -5, 0, 80},  // coded transition, radius marker
        {0, 0, 0, 0, 0},              // straight
        {-250, 0, -1, -250, 0},       // left arc
        {300, 150, 2, 300, 150},      // clothoid keeps its parameter
    };
    int16_t c = 0;
    ASSERT_GT(AX_NEU(int16_t{0}, int16_t{7}, c), 0);
    double station = 0;
    for (const Case& k : cases) {
        int16_t status = -1;
        // This older call goes by alignment number and answers through its last argument. The
        // status starts at -1, so a call that left it untouched would fail the check.
        AXHPWR(int16_t{0}, int16_t{7}, station, 0.0, 0.0, k.radius, k.parameter, 0.0, status);
        EXPECT_EQ(status, 0);
        station += 10;
    }
    ASSERT_EQ(AX_ZU(int16_t{1}, int16_t{7}), 0);
    ASSERT_GT(AX_AUF(int16_t{0}, int16_t{7}), 0);
    int16_t k = 1;
    for (const Case& cs : cases) {
        // Main points are numbered in the order they were written, so counting k along with the
        // cases pairs each record with its input.
        const Record r = read(7, k++);
        EXPECT_EQ(velk::get_i16(r.data()), cs.type) << cs.parameter;
        EXPECT_EQ(f64(r, 48), cs.stored_radius) << cs.parameter;
        EXPECT_EQ(f64(r, 64), cs.stored_parameter) << cs.parameter;
        EXPECT_NEAR(f64(r, 76), std::acos(-1.0) / 2, 1e-15);  // bearing 0 is north
    }
}

// Whichever file operation of a re-creation fails, an alignment handed out
// as re-created still carries its old header.
TEST_F(AxTest, AFailingRecreationNeverHandsOutAnAlignmentWithoutItsHeader) {
    // The walk has three parts: a set-up that rebuilds the same starting state, the one call under
    // test, and a check of its result. The set-up drops the library's state before it deletes the
    // files, so nothing held from the previous round reaches the new file.
    const plat_test::Walk walk{[&] {
                                   alnbase::reset();
                                   filesys::reset_state();
                                   std::error_code ec;
                                   for (const auto& e : stdfs::directory_iterator(proj())) stdfs::remove(e.path(), ec);
                                   ASSERT_EQ(AX_INI(int16_t{0}), 0);
                                   int16_t c = 7;
                                   const int16_t h = AX_NEU(int16_t{0}, int16_t{3}, c);
                                   ASSERT_GT(h, 0);
                                   // The 55 in header field 10 is the mark of the old header. A
                                   // blank header would not contain it, so the check can tell the
                                   // two apart.
                                   ASSERT_EQ(AX_HDWI2(int16_t{10}, h, int16_t{55}), 0);
                                   ASSERT_EQ(AX_HPWR(int16_t{0}, h, main_point(0, 0, 0, 0, 0, 0).data()), 0);
                                   ASSERT_EQ(AX_ZU(int16_t{0}, h), 0);
                               },
                               [&] {
                                   int16_t c = 0;
                                   return int64_t{AX_NEU(int16_t{0}, int16_t{3}, c)};
                               },
                               [&](bool, int64_t result) {
                                   // A result of 0 or less means no alignment was handed out, so
                                   // there is no header to look at. The flag for whether the
                                   // failure struck is ignored, because the rule for a handle that
                                   // was given out is the same either way.
                                   if (result <= 0) return;
                                   const auto h = static_cast<int16_t>(result);
                                   int16_t v = 0;
                                   EXPECT_EQ(AX_HDRI2(int16_t{10}, h, v), 0);
                                   EXPECT_EQ(v, 55);
                                   AX_ZU(int16_t{0}, h);
                               }};
    // Failures are confined to files whose names start with ACH. Asking for at least 1 keeps the
    // test from passing when no file operation was met.
    EXPECT_GE(plat_test::failure_walk(walk, plat::IoFault::kFail, "ACH*"), 1);
}

// While alignment 3 is written anew, its old state lies in the same file as a backup list named
// $$$0000, and the close removes it. The header, the class word and the flag outlive this, whereas
// the main points are written again from the start.
TEST_F(AxTest, RecreationKeepsHeaderAndFlagWordsUntilTheClose) {
    int16_t c = 7;
    int16_t h = AX_NEU(int16_t{0}, int16_t{3}, c);
    ASSERT_GT(h, 0);
    ASSERT_EQ(AX_HDWI2(int16_t{10}, h, int16_t{55}), 0);
    ASSERT_EQ(AX_HPWR(int16_t{0}, h, main_point(0, 0, 0, 0, 0, 0).data()), 0);
    ASSERT_EQ(AX_ZU(int16_t{0}, h), 0);
    // Mode 1 sets the flag, mode 0 asks for it and mode 2 clears it; each answers with the state
    // afterwards.
    EXPECT_EQ(AX_BFLAG(int16_t{1}, int16_t{3}, int16_t{4}), 1);

    c = 0;
    h = AX_NEU(int16_t{0}, int16_t{3}, c);
    ASSERT_GT(h, 0);
    // The stored class word wins: 0 went in and the 7 from the first creation comes back.
    EXPECT_EQ(c, 7);
    Field file("ACHSHPKT.MDS"), backup("$$$0000");
    EXPECT_EQ(LST_EXIST(file.buf, sizeof file.buf, backup.buf, sizeof backup.buf, int16_t{3}), 1);
    int16_t v = 0;
    // The old header can be read before any main point has been written. A brand-new alignment
    // answers -105 at this stage, as HeaderFields shows.
    ASSERT_EQ(AX_HDRI2(int16_t{10}, h, v), 0);
    EXPECT_EQ(v, 55);
    EXPECT_EQ(AX_BFLAG(int16_t{0}, int16_t{3}, int16_t{4}), 1);
    // Opening it while it is being written is refused.
    EXPECT_EQ(AX_AUF(int16_t{0}, int16_t{3}), -101);
    ASSERT_EQ(AX_ZU(int16_t{0}, h), 0);
    // The backup must be gone after the close, while the alignment itself is in the list of
    // existing ones and its flag is still set until mode 2 clears it.
    EXPECT_EQ(LST_EXIST(file.buf, sizeof file.buf, backup.buf, sizeof backup.buf, int16_t{3}), 0);
    EXPECT_EQ(AX_EXIST(int16_t{0}, int16_t{3}), 1);
    EXPECT_EQ(AX_BFLAG(int16_t{2}, int16_t{3}, int16_t{4}), 0);
    EXPECT_EQ(AX_BFLAG(int16_t{0}, int16_t{3}, int16_t{4}), 0);
}

// Opening an alignment twice gives one handle with two shares. The first close, by handle, leaves
// it usable; the second, by number, ends it, and AX_GETHND then answers 0.
TEST_F(AxTest, HandlesAreSharedAndChecked) {
    write(2, {main_point(0, 0, 0, 0, 0, 0)});
    const int16_t a = AX_AUF(int16_t{0}, int16_t{2});
    ASSERT_GT(a, 0);
    EXPECT_EQ(AX_AUF(int16_t{1}, int16_t{2}), a);
    EXPECT_EQ(AX_GETHND(int16_t{10}, int16_t{2}), a);
    ASSERT_EQ(AX_ZU(int16_t{0}, a), 0);
    EXPECT_EQ(AX_GETHND(int16_t{0}, int16_t{2}), a);  // one share left
    ASSERT_EQ(AX_ZU(int16_t{1}, int16_t{2}), 0);
    EXPECT_EQ(AX_GETHND(int16_t{0}, int16_t{2}), 0);
    // Mode 5 does not exist and gives -2. The numbers 0 and 1000 lie outside 1 to 999 and give
    // -999. Number 9 is in range but was never created, which is the separate answer -1.
    struct Case {
        int16_t mode, number, result;
    } cases[] = {{5, 2, -2}, {0, 1000, -999}, {0, 0, -999}, {0, 9, -1}};
    for (const Case& c : cases) EXPECT_EQ(AX_AUF(c.mode, c.number), c.result) << c.mode << " " << c.number;
    Record r{};
    int16_t k = 1;
    // Addressing by number works only while the alignment is open. Both the main point and the
    // header calls answer -1401 once the last share is gone.
    EXPECT_EQ(AX_HPRD(int16_t{10}, int16_t{2}, k, r.data()), -1401);
    EXPECT_EQ(AX_HDWR(int16_t{1}, int16_t{2}, r.data()), -1401);
}

// An alignment list whose stored header or record length is not the
// alignment's own stays closed (its header and records would be copied into
// buffers of the alignment's lengths); the others open as before.
TEST_F(AxTest, AlignmentStoredWithOtherLengthsIsDamage) {
    write(1, {main_point(0, 0, 0, 0, 0, 0)});
    write(2, {main_point(0, 0, 0, 0, 0, 0), main_point(0, 10, 10, 0, 0, 0)});
    // The file is closed and the library's state dropped before the bytes are read, so the copy is
    // complete and later edits cannot meet data still held in memory.
    AX_END(int16_t{0});
    alnbase::reset();
    const std::vector<uint8_t> good = read_file(proj() / "ACHSHPKT.MDS");
    // Alignment 2 is the second directory entry; its list header follows the
    // link of its first block.
    const size_t first = velk::get_le16(&good[32 + 16 + 128 + 24]);
    // Blocks hold 1024 bytes, count from 1 and start after the 32-byte file header. For first = 3
    // the list header lies at 32 + 2 * 1024 + 16 = 2096.
    const size_t list_header = 32 + (first - 1) * 1024 + 16;
    struct Case {
        const char* what;
        size_t at;
        int16_t value;
    } cases[] = {
        {"user header longer", 0, 900}, {"user header shorter", 0, 10}, {"record longer", 2, 900},
        {"record shorter", 2, 60},      {"no record length", 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starting from the good bytes each time leaves exactly one wrong length per case. The
        // proper lengths are 186 for the user header at offset 0 and 114 for the record at offset
        // 2, so 900 is too long for either, and 10 and 60 are too short.
        std::vector<uint8_t> b = good;
        velk::put_le16(&b[list_header + c.at], static_cast<uint16_t>(c.value));
        write_file(proj() / "ACHSHPKT.MDS", b);
        ASSERT_EQ(AX_INI(int16_t{0}), 0);
        EXPECT_EQ(AX_AUF(int16_t{0}, int16_t{2}), -110);
        // The refused opening must not leave a handle behind, or later calls by number would reach
        // the alignment after all.
        EXPECT_EQ(AX_GETHND(int16_t{10}, int16_t{2}), 0);
        const int16_t h = AX_AUF(int16_t{0}, int16_t{1});
        ASSERT_GT(h, 0);
        int16_t v = -1;
        EXPECT_EQ(AX_HDRI2(int16_t{10}, h, v), 0);
        Record r{};
        int16_t k = 1;
        EXPECT_EQ(AX_HPRD(int16_t{0}, h, k, r.data()), 0);
        EXPECT_EQ(AX_ZU(int16_t{0}, h), 0);
        AX_END(int16_t{0});
        alnbase::reset();
        // Neither the refusal nor the close repairs or rewrites anything: the damaged file stays
        // the same byte for byte.
        EXPECT_EQ(read_file(proj() / "ACHSHPKT.MDS"), b);
    }
    // The last case ended with the file closed; it is opened again for the AX_END in TearDown.
    ASSERT_EQ(AX_INI(int16_t{0}), 0);
}

// The order of the steps matters. The transformation parameters can be written only after a kind
// has been set in field 0 and read only after they were written, and a new alignment has no
// readable header until the first header write.
TEST_F(AxTest, HeaderFields) {
    int16_t c = 0;
    const int16_t h = AX_NEU(int16_t{0}, int16_t{4}, c);
    int16_t v = 0;
    EXPECT_EQ(AX_HDRI2(int16_t{4}, h, v), -105);  // nothing written yet
    std::array<uint8_t, 64> params{};
    params[0] = 9;
    // Mode 1 writes the parameters and mode 0 reads them. With kind 0 the write is refused with
    // -7, and the read further down with -8.
    EXPECT_EQ(AX_HDTRASP(int16_t{1}, h, params.data()), -7);  // kind 0
    EXPECT_EQ(AX_HDWI2(int16_t{12}, h, int16_t{1}), -9);
    // The write of 1000 is accepted; it is the reading that turns a value out of range into 0.
    // Field 1 behaves in a similar way: 0x1ff goes in, its low byte 0xff comes back as -1.
    ASSERT_EQ(AX_HDWI2(int16_t{4}, h, int16_t{1000}), 0);
    ASSERT_EQ(AX_HDWI2(int16_t{5}, h, int16_t{99}), 0);
    ASSERT_EQ(AX_HDWI2(int16_t{1}, h, int16_t{0x1ff}), 0);
    EXPECT_EQ(AX_HDRI2(int16_t{4}, h, v), 0);
    EXPECT_EQ(v, 0);  // outside 0 to 999
    EXPECT_EQ(AX_HDRI2(int16_t{5}, h, v), 0);
    EXPECT_EQ(v, 99);
    EXPECT_EQ(AX_HDRI2(int16_t{1}, h, v), 0);
    EXPECT_EQ(v, -1);  // the low byte, sign-extended
    EXPECT_EQ(AX_HDTRASP(int16_t{0}, h, params.data()), -8);
    ASSERT_EQ(AX_HDWI2(int16_t{0}, h, int16_t{2}), 0);
    ASSERT_EQ(AX_HDTRASP(int16_t{1}, h, params.data()), 0);
    std::array<uint8_t, 64> back{};
    ASSERT_EQ(AX_HDTRASP(int16_t{0}, h, back.data()), 0);
    EXPECT_EQ(back, params);
    EXPECT_EQ(AX_HDTRASP(int16_t{2}, h, back.data()), -9);
    // A whole header keeps the caller's kind byte.
    std::array<uint8_t, 186> header{};
    // AX_HDINIS fills in the starting values first, and the kind in byte 0 is set afterwards so
    // that it is not overwritten.
    AX_HDINIS(int16_t{0}, header.data());
    header[0] = 4;
    ASSERT_EQ(AX_HDWR(int16_t{0}, h, header.data()), 0);
    EXPECT_EQ(AX_HDRI2(int16_t{0}, h, v), 0);
    EXPECT_EQ(v, 4);
    ASSERT_EQ(AX_ZU(int16_t{0}, h), 0);
    // A reading handle cannot write the header.
    const int16_t r = AX_AUF(int16_t{0}, int16_t{4});
    EXPECT_EQ(AX_HDWI2(int16_t{10}, r, int16_t{1}), -1);
    AX_ZU(int16_t{0}, r);
    // Mode 10 opens the same alignment for writing, so the header write that mode 0 was refused
    // goes through.
    const int16_t w = AX_AUF(int16_t{10}, int16_t{4});
    EXPECT_EQ(AX_HDWI2(int16_t{10}, w, int16_t{1}), 0);
    AX_ZU(int16_t{0}, w);
}

// Modes 10 and 11 bring their own limits, since they snap with a tolerance of 0. Mode 10 takes
// 0.0004 but not 0.0006, mode 11 takes 0.00004 but not 0.0004. Mode 13 uses the tolerance given,
// so 19.5 with 1 goes to 20. Result 1 means the station was moved, 0 that it was left alone, and
// the unknown mode 15 leaves it alone as well.
TEST_F(AxTest, SnappingToTheNearestMainPoint) {
    write(6, {main_point(0, 0, 0, 0, 0, 0), main_point(0, 10, 10, 0, 0, 0), main_point(0, 20, 20, 0, 0, 0)});
    ASSERT_GT(AX_AUF(int16_t{0}, int16_t{6}), 0);
    struct Case {
        int16_t mode;
        double station, tolerance;
        int16_t result;
        double after;
    } cases[] = {
        {10, 10.0004, 0, 1, 10},      {10, 10.0006, 0, 0, 10.0006}, {10, 9.9996, 0, 1, 10},  {11, 10.00004, 0, 1, 10},
        {11, 10.0004, 0, 0, 10.0004}, {13, 19.5, 1, 1, 20},         {10, 20.0001, 0, 1, 20}, {15, 10, 0, -997, 10},
    };
    for (const Case& c : cases) {
        // AX_NEXTHP changes the station in place, so each case works on a copy and the table stays
        // intact for the messages.
        double s = c.station;
        EXPECT_EQ(AX_NEXTHP(c.mode, int16_t{6}, c.tolerance, s), c.result) << c.mode << " " << c.station;
        EXPECT_EQ(s, c.after) << c.mode << " " << c.station;
    }
}

TEST_F(AxTest, ListingDeletingAndTheEndOfARun) {
    write(12, {main_point(0, 0, 0, 0, 0, 0)}, 3);
    write(5, {main_point(0, 0, 0, 0, 0, 0)}, 8);
    write(7, {main_point(0, 0, 0, 0, 0, 0)}, 3);
    int16_t numbers[4] = {};
    int16_t count = 0;
    // The alignments were created as 12, 5, 7; the list has to come back in ascending order.
    ASSERT_EQ(AXNLST(numbers, int16_t{4}, count), 0);
    ASSERT_EQ(count, 3);
    EXPECT_EQ(numbers[0], 5);
    EXPECT_EQ(numbers[1], 7);
    EXPECT_EQ(numbers[2], 12);
    // Class 3 fits both 7 and 12, but there is room for one number. The count reports what was
    // stored, not how many would match.
    ASSERT_EQ(AX_LST(int16_t{0}, int16_t{3}, int16_t{3}, numbers, int16_t{1}, count), 0);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(numbers[0], 7);

    // The companion file carries the alignment number in its name, 007 for alignment 7, and goes
    // away together with the alignment.
    write_file(proj() / "AXE00700.MD7", {1, 2, 3});
    EXPECT_EQ(AX_CLR(int16_t{0}, int16_t{7}), 0);
    EXPECT_FALSE(stdfs::exists(proj() / "AXE00700.MD7"));
    EXPECT_EQ(AX_EXIST(int16_t{1}, int16_t{7}), 0);
    EXPECT_EQ(AX_CLR(int16_t{0}, int16_t{1000}), -999);

    // A handle left open is reported and closed at the end of the run.
    const int16_t h = AX_AUF(int16_t{0}, int16_t{5});
    ASSERT_GT(h, 0);
    // An alignment that cannot be deleted (open here, or not there) keeps
    // its companion file; so does the one of another number.
    write_file(proj() / "AXE00500.MD7", {4, 5, 6});
    write_file(proj() / "AXE00900.MD7", {7, 8, 9});
    int16_t deleted = 0;
    // In this older call mode 9 deletes, and the status comes back in the third argument. It has
    // to be non-zero here because h still holds the alignment open.
    AXAUF(int16_t{9}, int16_t{5}, deleted);
    EXPECT_NE(deleted, 0) << "an open alignment is not deleted";
    EXPECT_EQ(AX_EXIST(int16_t{1}, int16_t{5}), 1);
    EXPECT_TRUE(stdfs::exists(proj() / "AXE00500.MD7"));
    EXPECT_LT(AX_CLR(int16_t{0}, int16_t{9}), 0) << "no alignment 9";
    EXPECT_TRUE(stdfs::exists(proj() / "AXE00900.MD7"));
    // Earlier lines are cleared so that the single line expected next can only be the report of
    // AX_END about the open handle, naming alignment 5 and the handle number followed by an
    // exclamation mark.
    protocol_lines().clear();
    ASSERT_EQ(AX_END(int16_t{0}), 0);
    ASSERT_EQ(protocol_lines().size(), 1u);
    const std::string& line = protocol_lines()[0];
    EXPECT_EQ(line.rfind("*** AX_END: F", 0), 0u) << line;
    EXPECT_NE(line.find(" 5 "), std::string::npos) << line;
    EXPECT_NE(line.find(std::to_string(h) + "!"), std::string::npos) << line;
    // Everything closed: the file can be opened afresh.
    ASSERT_EQ(AX_INI(int16_t{0}), 0);
    EXPECT_EQ(AX_EXIST(int16_t{0}, int16_t{5}), 1);
}

// Every write of a re-creation, its close and the end of the run that fails
// or comes up short shows in a status: AX_NEU, AX_HPWR, AX_ZU (the backup's
// deletion, the closed flag) or AX_END (the directory and free blocks).
// The file reopened as a fresh process reads it holds alignment 1 wholly
// as before or wholly as after, and alignment 2 as it was.
TEST_F(AxTest, EveryFailedWriteOfARecreationIsReported) {
    // The two versions differ in both their stations and their number of points, so a mixture of
    // old and new records matches neither 0, 10, 20 nor 0, 15, 30, 40.
    const std::vector<Record> points = {main_point(0, 0, 0, 0, 0, 0), main_point(0, 10, 10, 0, 0, 0),
                                        main_point(0, 20, 0, 0, 0, 0)};
    const std::vector<Record> renewed = {main_point(0, 0, 0, 0, 0, 0), main_point(0, 15, 15, 0, 0, 0),
                                         main_point(0, 30, 0, 0, 0, 0), main_point(0, 40, 10, 0, 0, 0)};
    // The main points of alignment n as the file holds them.
    const auto stored = [](int16_t n) {
        // The list ends at the first main point that cannot be read. An alignment that does not
        // open gives an empty list, which equals neither version and so fails the check.
        std::vector<double> out;
        const int16_t h = AX_AUF(int16_t{0}, n);
        if (h <= 0) return out;
        Record r{};
        for (int16_t k = 1; k < 10; ++k) {
            int16_t m = k;
            if (AX_HPRD(int16_t{10}, n, m, r.data()) != 0) break;
            out.push_back(velk::get_f64(&r[8]));
        }
        AX_ZU(int16_t{0}, h);
        return out;
    };
    const std::vector<double> before = {0, 10, 20}, after = {0, 15, 30, 40};
    plat_test::Walk walk;
    walk.setup = [&] {
        // Each round starts from a newly made file, closed at the end, so that the run has to open
        // it and the failure falls on the run's own operations.
        AX_END(int16_t{0});
        alnbase::reset();
        stdfs::remove(proj() / "ACHSHPKT.MDS");
        ASSERT_EQ(AX_INI(int16_t{0}), 0);
        write(1, points);
        write(2, points);
        ASSERT_EQ(AX_END(int16_t{0}), 0);
    };
    walk.run = [&] {
        int16_t result = AX_INI(int16_t{0});
        // The run goes on after an error and keeps the first status that is not 0, so a later
        // success cannot hide it.
        const auto keep = [&result](int16_t st) {
            if (st != 0 && result == 0) result = st;
        };
        int16_t c = 0;
        const int16_t h = AX_NEU(int16_t{0}, int16_t{1}, c);
        // A handle of 0 would look like success in the result, so it is turned into -1.
        if (h <= 0) keep(h < 0 ? h : int16_t{-1});
        for (const Record& r : renewed)
            if (h > 0) keep(AX_HPWR(int16_t{0}, h, r.data()));
        if (h > 0) keep(AX_ZU(int16_t{0}, h));
        keep(AX_END(int16_t{0}));
        return int64_t{result};
    };
    walk.check = [&](bool failed, int64_t result) {
        if (failed) {
            EXPECT_NE(result, 0);
        } else {
            EXPECT_EQ(result, 0);
        }
        // Everything held in memory is dropped before the file is opened again, first in the
        // library and then in the file layer. Otherwise the check could be answered from memory
        // rather than from the file.
        AX_END(int16_t{0});
        alnbase::reset();
        plat::files_reset();
        ASSERT_EQ(AX_INI(int16_t{0}), 0);
        const std::vector<double> one = stored(1);
        EXPECT_TRUE(one == before || one == after) << testing::PrintToString(one);
        // Success reported means the new version must be there; finding the old one intact is
        // acceptable only together with an error.
        if (result == 0) {
            EXPECT_EQ(one, after);
        }
        EXPECT_EQ(stored(2), before);
    };
    for (const plat::IoFault fault : {plat::IoFault::kShortWrite, plat::IoFault::kFail}) {
        SCOPED_TRACE(fault == plat::IoFault::kFail ? "failing" : "short writes");
        EXPECT_GE(plat_test::failure_walk(walk, fault, "ACHSHPKT.MDS"), 5);
    }
}

// A header that cannot be read (a device error) is reported and kept: the
// main point and the close never put a blank header in its place.
TEST_F(AxTest, UnreadableHeaderIsNotReplacedByABlankOne) {
    // Field 10 serves as the mark again: start writes 55 into it, and a blank header would not
    // give 55 back.
    const auto field_10 = [](int16_t n) {
        const int16_t h = AX_AUF(int16_t{0}, n);
        int16_t v = -1;
        EXPECT_EQ(AX_HDRI2(int16_t{10}, h, v), 0);
        AX_ZU(int16_t{0}, h);
        return v;
    };
    const auto start = [](int16_t n) {
        int16_t c = 0;
        const int16_t h = AX_NEU(int16_t{0}, n, c);
        EXPECT_GT(h, 0);
        EXPECT_EQ(AX_HDWI2(int16_t{10}, h, int16_t{55}), 0);
        EXPECT_EQ(AX_HPWR(int16_t{0}, h, main_point(0, 0, 0, 0, 0, 0).data()), 0);
        return h;
    };
    int16_t h = start(1);
    // The failure is set for the first read, which falls inside AX_HPWR. It is taken off before
    // anything is checked, so that the later reads work normally.
    plat::io_fail_arm(1, plat::IoFault::kRead, "ACHSHPKT.MDS");
    const int16_t written = AX_HPWR(int16_t{0}, h, main_point(0, 10, 10, 0, 0, 0).data());
    plat::io_fail_disarm();
    EXPECT_NE(written, 0);
    ASSERT_EQ(AX_ZU(int16_t{0}, h), 0);
    EXPECT_EQ(field_10(1), 55);
    // The close reads the header again to decide the closed flag: whichever
    // of its reads fails, the stored header stays.
    int16_t n = 2;
    // Each round fails a later read of the close and uses a new alignment, so damage from one
    // round cannot show up in the next. The loop ends once nth is beyond the last read; 40 is only
    // a stop.
    for (int64_t nth = 1; nth < 40; ++nth, ++n) {
        SCOPED_TRACE(nth);
        h = start(n);
        plat::io_fail_arm(nth, plat::IoFault::kRead, "ACHSHPKT.MDS");
        const int16_t closed = AX_ZU(int16_t{0}, h);
        // Whether the failure struck has to be asked before it is disarmed.
        const bool fired = plat::io_fail_fired();
        plat::io_fail_disarm();
        if (!fired) {
            EXPECT_EQ(closed, 0);
            EXPECT_EQ(field_10(n), 55);
            break;
        }
        (void)closed;  // a failed read of the records only leaves the flag as it was
        // The header is then judged from the file as newly opened, not from what the library still
        // holds.
        AX_END(int16_t{0});
        alnbase::reset();
        ASSERT_EQ(AX_INI(int16_t{0}), 0);
        // A close that failed may leave no alignment n, in which case there is no header to
        // compare.
        if (AX_EXIST(int16_t{0}, n) == 1) {
            EXPECT_EQ(field_10(n), 55);
        }
    }
    // n starts at 2 and goes up once for each round in which a read failed, so more than 3 means
    // that at least two reads were hit.
    EXPECT_GT(n, 3) << "the close made no read";
}

TEST_F(AxTest, StartLineNamesTheTextDate) {
    // The opening in SetUp has written this line; without the check an empty list would be
    // indexed.
    ASSERT_FALSE(protocol_lines().empty());
    EXPECT_EQ(protocol_lines()[0], "_ALNBASE.DLL - Version 12.12.26");
}

// The cases build on one another and must stay in this order. Library 3 is not loaded at first, so
// freeing it gives -6. The call with routine 16 loads it although the routine is refused, so the
// next freeing succeeds with 0 and the one after that gives -6 again.
TEST_F(AxTest, BindingByIndex) {
    filesys::set_start_dir_provider([] { return std::string(VELK_BIN_DIR "/"); });
    struct Case {
        int16_t mode, library, routine;
        int32_t result;
    } cases[] = {
        {1, 3, 0, -6},                  // never loaded
        {0, 5, 1, -7},                  // no such library
        {1, 0, 0, -7},  {2, 1, 1, -1},  // no such mode
        {0, 3, 16, -5},                 // loads the library, then the routine index is refused
        {1, 3, 0, 0},                   // freed
        {1, 3, 0, -6},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NEEDSYMB(c.mode, c.library, c.routine), c.result) << c.mode << " " << c.library << " " << c.routine;
    // The provider is shared by the whole process and would otherwise stay in force for later
    // tests.
    filesys::set_start_dir_provider(nullptr);
}

}  // namespace
