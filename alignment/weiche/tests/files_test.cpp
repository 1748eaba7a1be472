// The turnout files: creating, converting older record forms, reading,
// writing, deleting, counting and closing, with damaged files and failing
// writes.
#include <fstream>

#include "iofail_walk.h"
#include "platform/memory.h"
#include "weiche_fixture.h"

using namespace weiche_test;

namespace {

// A turnout file made with the record-file routines: header tag and count,
// then the records.
void make_file(const std::string& path, const char* tag, int32_t count, const std::vector<Record>& records) {
    const int16_t set =
        MDB_NEU(int16_t{1}, path.c_str(), static_cast<int32_t>(path.size()), int16_t{1}, int16_t{0}, int16_t{0});
    ASSERT_GT(set, 0);
    uint8_t h[8];
    std::memcpy(h, tag, 4);
    velk::put_le32(h + 4, static_cast<uint32_t>(count));
    int32_t one = 1;
    ASSERT_EQ(MDB_SHR(int16_t{0}, set, one, velk::to_addr(h), int16_t{8}, int16_t{0}), 0);
    for (const Record& r : records) {
        int32_t n = 0;
        ASSERT_EQ(MDB_SHR(int16_t{0}, set, n, velk::to_addr(r.data()), static_cast<int16_t>(r.size()), int16_t{0}), 0);
    }
    ASSERT_EQ(MDB_ZU(int16_t{0}, set), 0);
}

// Header of a closed turnout file: tag and count.
std::pair<std::string, int32_t> header_of(const std::string& path) {
    const int16_t set = MDB_AUF(int16_t{2}, path.c_str(), static_cast<int32_t>(path.size()));
    if (set <= 0) return {"", -1};
    uint8_t h[8] = {};
    int16_t mode = 0, length = 0, flags = 0;
    int32_t one = 1;
    MDB_LES(mode, set, one, velk::to_addr(h), int16_t{8}, length, flags);
    MDB_ZU(int16_t{0}, set);
    return {std::string(reinterpret_cast<char*>(h), 4), velk::get_i32(h + 4)};
}

// Header of the open project file, read through its handle.
std::pair<std::string, int32_t> open_header(int16_t file = 1) {
    int32_t handle = 0;
    EW_HDRD(file, int16_t{1}, handle);
    uint8_t h[8] = {};
    int16_t mode = 0, length = 0, flags = 0;
    int32_t one = 1;
    if (MDB_LES(mode, static_cast<int16_t>(handle), one, velk::to_addr(h), int16_t{8}, length, flags) != 0)
        return {"", -1};
    return {std::string(reinterpret_cast<char*>(h), 4), velk::get_i32(h + 4)};
}

// Forgets every open file as a crash would.
void crash() {
    weiche::reset();
    block::mdb_reset();
    block::blocks_reset();
    plat::files_reset();
    ASSERT_EQ(_BLKINI(int16_t{0}), 0);
}

std::vector<Record> read_all() {
    std::vector<Record> out;
    int16_t mode = 1;
    int32_t n = 0;
    Record r(168);
    while (EW_LESP(int16_t{0}, mode, n, r.data()) == 0) out.push_back(r);
    return out;
}

// A turnout of the older form: straight length 0, ratio 9, tangent 10.
Record older_turnout(const std::string& number) {
    Record r = simple_turnout(number, 1, 2);
    f32(r, kWEC, 0);
    return r;
}

std::vector<uint8_t> file_bytes(const stdfs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

TEST_F(WeicheTest, MissingProjectFileIsCreatedAndDeletedAgainWhenEmpty) {
    int16_t st = 0;
    EWAUF(int16_t{1}, st);
    ASSERT_EQ(st, 0);
    int32_t value = 7;
    EXPECT_EQ(EW_HDRD(int16_t{1}, int16_t{2}, value), -1);
    EXPECT_EQ(value, 0);
    EWZU(int16_t{1}, int16_t{2}, st);
    ASSERT_EQ(st, 0);
    EXPECT_EQ(open_header(), std::make_pair(std::string("!005"), 0));
    EWZU(int16_t{1}, int16_t{0}, st);
    EXPECT_EQ(st, 0);
    EXPECT_FALSE(stdfs::exists(proj() / "PWEICHEN.MD7"));
    // An empty file whose header cannot be written goes as well: it holds nothing.
    EWAUF(int16_t{1}, st);
    ASSERT_EQ(st, 0);
    int32_t handle = 0;
    EW_HDRD(int16_t{1}, int16_t{1}, handle);
    ASSERT_EQ(MDB_ZU(int16_t{6}, static_cast<int16_t>(handle)), 0);  // read-only under the library
    EWZU(int16_t{1}, int16_t{0}, st);
    EXPECT_EQ(st, -2);
    EXPECT_FALSE(stdfs::exists(proj() / "PWEICHEN.MD7"));
}

TEST_F(WeicheTest, OlderFormsAreConvertedOnOpening) {
    struct Case {
        const char* tag;
        int turnouts;
        const char* tag_after;
        bool derived;
    };
    const Case cases[] = {
        {"!004", 3, "!005", true},   // the older form: every record gets its chord
        {"!003", 2, "!005", false},  // another tag: only the tag changes
        {"!004", 0, "!004", false},  // no turnouts: the tag stays
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag + std::to_string(c.turnouts));
        std::vector<Record> records;
        for (int i = 0; i < c.turnouts; ++i) records.push_back(older_turnout(std::to_string(i + 1)));
        make_file("PWEICHEN.MD7", c.tag, c.turnouts, records);
        int16_t st = 0;
        EWAUF(int16_t{1}, st);
        ASSERT_EQ(st, 0);
        const std::vector<Record> read = read_all();
        ASSERT_EQ(read.size(), static_cast<size_t>(c.turnouts));
        // sin(atan(1/9)/2) * 2 * 10.523
        const double chord = 2 * 10.523 * std::sin(std::atan(1.0 / 9) / 2);
        for (const Record& r : read) EXPECT_NEAR(f32(r, kWEC), c.derived ? chord : 0.0, 1e-4);
        EXPECT_EQ(open_header().first, c.tag_after);
        EWZU(int16_t{1}, int16_t{1}, st);
        stdfs::remove(proj() / "PWEICHEN.MD7");
    }
}

TEST_F(WeicheTest, OlderLibraryRecordsGetTheirChord) {
    // Two library types of the older form; the second a kind-1 type whose
    // chord is its straight length, which is then cleared.
    Record a(100), b(100);
    EWDINIB(a.data());
    EWDINIB(b.data());
    velk::put_le16(a.data(), 1);
    velk::put_f32(&a[16], 9);      // WBNEIL
    velk::put_f32(&a[32], 10.5f);  // WBTLA
    velk::put_le16(b.data(), 6);
    velk::put_f32(&b[24], -4.5f);  // WBD
    make_file("BWEICHEN.MD7", "!003", 2, {a, b});
    int16_t st = 0;
    EWAUF(int16_t{2}, st);
    ASSERT_EQ(st, 0);
    EXPECT_EQ(open_header(2).first, "!004");
    Record r(100);
    int16_t mode = 1;
    int32_t n = 0;
    ASSERT_EQ(EW_LESB(mode, n, r.data()), 0);
    EXPECT_NEAR(velk::get_f32(&r[86]), 2 * 10.5 * std::sin(std::atan(1.0 / 9) / 2), 1e-5);
    ASSERT_EQ(EW_LESB(mode, n, r.data()), 0);
    EXPECT_EQ(velk::get_f32(&r[86]), 4.5f);
    EXPECT_EQ(velk::get_f32(&r[24]), 0.0f);
    EXPECT_EQ(EW_LESB(mode, n, r.data()), -1);
    // Written back in place, under their own numbers.
    velk::put_f32(&r[28], 30);
    int32_t same = 3;
    EXPECT_EQ(EW_SHRB(same, r.data()), 0);
    int32_t count = 0;
    EW_HDRD(int16_t{2}, int16_t{2}, count);
    EXPECT_EQ(count, 2);
}

TEST_F(WeicheTest, AConversionCutShortLeavesTheOldTagOrConvertsEveryRecord) {
    const std::vector<Record> records = {older_turnout("1"), older_turnout("2"), older_turnout("3")};
    plat_test::Walk w;
    w.setup = [&] {
        crash();
        stdfs::remove(proj() / "PWEICHEN.MD7");
        make_file("PWEICHEN.MD7", "!004", 3, records);
    };
    w.run = [&] {
        int16_t st = 0;
        EWAUF(int16_t{1}, st);
        if (st == 0) EWZU(int16_t{1}, int16_t{0}, st);
        return static_cast<int64_t>(st);
    };
    w.check = [&](bool, int64_t) {
        // What is on disk after a crash at that point.
        crash();
        const auto [tag, count] = header_of("PWEICHEN.MD7");
        if (tag != "!005") return;
        EXPECT_EQ(count, 3);
        const int16_t set = MDB_AUF(int16_t{2}, "PWEICHEN.MD7", 12);
        ASSERT_GT(set, 0);
        for (int32_t n = 2; n <= 4; ++n) {
            Record r(168);
            int16_t mode = 0, length = 0, flags = 0;
            int32_t number = n;
            ASSERT_EQ(MDB_LES(mode, set, number, velk::to_addr(r.data()), int16_t{168}, length, flags), 0);
            EXPECT_GT(f32(r, kWEC), 0.0f) << "record " << n;
        }
        MDB_ZU(int16_t{0}, set);
    };
    EXPECT_GT(plat_test::failure_walk(w), 0);
}

// Library types of the older form whose straight length becomes their
// chord, converted at the open with every file call failing in turn: a
// conversion cut short and done again at the next open still gives each
// type its chord (the straight length is cleared by the first one).
TEST_F(WeicheTest, ALibraryConversionCutShortAndDoneAgainKeepsEveryChord) {
    std::vector<Record> types;
    for (int i = 0; i < 3; ++i) {
        Record r(100);
        EWDINIB(r.data());
        velk::put_le16(r.data(), 6);
        velk::put_f32(&r[24], -4.5f - static_cast<float>(i));  // WBD
        types.push_back(r);
    }
    const auto chords = [] {
        weiche::reset();
        block::mdb_reset();
        block::blocks_reset();
        plat::files_reset();
        std::vector<float> out;
        if (_BLKINI(int16_t{0}) != 0) return out;
        int16_t st = 0;
        EWAUF(int16_t{2}, st);
        if (st != 0) return out;
        Record r(100);
        int16_t mode = 1;
        int32_t n = 0;
        while (EW_LESB(mode, n, r.data()) == 0) out.push_back(velk::get_f32(&r[86]));
        EWZU(int16_t{2}, int16_t{1}, st);
        return out;
    };
    for (const plat::IoFault fault : {plat::IoFault::kFail, plat::IoFault::kShortWrite}) {
        const int64_t calls = plat_test::failure_walk({[&] {
                                                           weiche::reset();
                                                           block::mdb_reset();
                                                           block::blocks_reset();
                                                           plat::files_reset();
                                                           ASSERT_EQ(_BLKINI(int16_t{0}), 0);
                                                           stdfs::remove(proj() / "BWEICHEN.MD7");
                                                           make_file("BWEICHEN.MD7", "!003", 3, types);
                                                       },
                                                       [] {
                                                           int16_t st = 0;
                                                           EWAUF(int16_t{2}, st);
                                                           if (st == 0) EWZU(int16_t{2}, int16_t{0}, st);
                                                           return int64_t{st};
                                                       },
                                                       [&](bool, int64_t) {
                                                           // The next open converts what is left; every chord is there.
                                                           EXPECT_EQ(chords(), (std::vector<float>{4.5f, 5.5f, 6.5f}));
                                                       }},
                                                      fault);
        EXPECT_GT(calls, 0);
    }
}

TEST_F(WeicheTest, ADamagedProjectFileIsReportedAndKept) {
    std::ofstream(proj() / "PWEICHEN.MD7", std::ios::binary) << "not a record file at all, but a user's data";
    const std::vector<uint8_t> before = file_bytes(proj() / "PWEICHEN.MD7");
    int16_t st = 0;
    EWAUF(int16_t{1}, st);
    EXPECT_EQ(st, -1);
    EXPECT_EQ(file_bytes(proj() / "PWEICHEN.MD7"), before);
    int32_t handle = 0;
    EXPECT_EQ(EW_HDRD(int16_t{1}, int16_t{1}, handle), -1);
}

TEST_F(WeicheTest, TheLibraryIsFoundInTheSystemFolderOrMadeWhenAsked) {
    int16_t st = 0;
    EWAUF(int16_t{2}, st);
    EXPECT_EQ(st, -10);
    EWAUF(int16_t{2 | 4}, st);
    ASSERT_EQ(st, 0);
    EXPECT_EQ(open_header(2), std::make_pair(std::string("!004"), 0));
    EWZU(int16_t{2}, int16_t{1}, st);
    EXPECT_FALSE(stdfs::exists(proj() / "BWEICHEN.MD7"));

    Record b(100, 0);
    EWDINIB(b.data());
    make_file((velk() / "BWEICHEN.MD7").string(), "!004", 1, {b});
    EWAUF(int16_t{2}, st);
    ASSERT_EQ(st, 0);
    int32_t count = 0;
    EXPECT_EQ(EW_HDRD(int16_t{2}, int16_t{2}, count), 0);
    EXPECT_EQ(count, 1);
    char name[13];
    EW_DNAM(int16_t{2}, name, sizeof name);
    EXPECT_EQ(std::string(name, 13), "BWEICHEN.MD7 ");
    EWZU(int16_t{2}, int16_t{0}, st);
    EXPECT_EQ(st, 0);
    EXPECT_TRUE(stdfs::exists(velk() / "BWEICHEN.MD7"));
    EXPECT_FALSE(stdfs::exists(proj() / "BWEICHEN.MD7"));
}

// The library opened with "create when missing" while memory runs short
// at each allocation in turn, found in the project folder or in the system
// folder: a lookup that failed is no missing library. The open either
// hands over the library with its turnout type or fails; an empty library
// is never made in the project folder in its place, and the library file
// keeps its turnout type.
TEST_F(WeicheTest, ALibraryIsNeverMadeAnewWhenItsLookupFails) {
    Record b(100, 0);
    EWDINIB(b.data());
    for (const bool in_project : {true, false}) {
        SCOPED_TRACE(in_project);
        const stdfs::path library = (in_project ? proj() : velk()) / "BWEICHEN.MD7";
        make_file(library.string(), "!004", 1, {b});
        bool refused = false;
        for (int64_t k = 1; k < 500; ++k) {
            SCOPED_TRACE(k);
            int16_t st = 0;
            plat::alloc_fail_arm(k, true);
            EWAUF(int16_t{2 | 4}, st);
            const bool fired = plat::alloc_fail_fired();
            plat::alloc_fail_disarm();
            refused = refused || fired;
            int32_t count = 0;
            EW_HDRD(int16_t{2}, int16_t{2}, count);
            if (st == 0) {
                EXPECT_EQ(count, 1) << "an empty library handed over as the library";
            }
            EXPECT_TRUE(in_project || !stdfs::exists(proj() / "BWEICHEN.MD7")) << "a library made in the project";
            int16_t closed = 0;
            EWZU(int16_t{2}, int16_t{0}, closed);
            ASSERT_TRUE(stdfs::exists(library)) << "open answered " << st;
            EXPECT_EQ(header_of(library.string()), std::make_pair(std::string("!004"), 1));
            if (!fired) break;
        }
        EXPECT_TRUE(refused);
        stdfs::remove(library);
    }
}

TEST_F(WeicheTest, ReadingByNumberAndWalking) {
    int16_t st = 0;
    EWAUF(int16_t{1}, st);
    ASSERT_EQ(st, 0);
    Record r(168);
    int16_t mode = 1;
    int32_t n = 0;
    EXPECT_EQ(EW_LESP(int16_t{0}, mode, n, r.data()), -1);
    EXPECT_EQ(mode, 2);
    const Record a = simple_turnout("1", 1, 2), b = simple_turnout("2", 1, 2), c = simple_turnout("3", 1, 2);
    for (const Record* x : {&a, &b, &c}) {
        int32_t number = 0;
        ASSERT_EQ(EW_SHRP(number, x->data()), 0);
    }
    mode = 0;
    n = 1;
    EXPECT_EQ(EW_LESP(int16_t{0}, mode, n, r.data()), -1);
    n = 3;
    ASSERT_EQ(EW_LESP(int16_t{0}, mode, n, r.data()), 0);
    EXPECT_EQ(r, b);
    int32_t last = 0;
    EW_HDRD(int16_t{1}, int16_t{3}, last);
    EXPECT_EQ(last, 3);
    mode = 3;
    ASSERT_EQ(EW_LESP(int16_t{0}, mode, n, r.data()), 0);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(EW_LESP(int16_t{0}, mode, n, r.data()), -1);  // the header is no turnout
    EXPECT_EQ(read_all().size(), 3u);
    // A deleted record leaves a gap that the next new record fills.
    EW_LOE(int16_t{1}, int32_t{3}, st);
    ASSERT_EQ(st, 0);
    mode = 0;
    n = 3;
    EXPECT_EQ(EW_LESP(int16_t{0}, mode, n, r.data()), -1);
    int32_t count = 0;
    EW_HDRD(int16_t{1}, int16_t{2}, count);
    EXPECT_EQ(count, 2);
    int32_t number = 0;
    ASSERT_EQ(EW_SHRP(number, c.data()), 0);
    EXPECT_EQ(number, 3);
    EW_HDRD(int16_t{1}, int16_t{2}, count);
    EXPECT_EQ(count, 3);
    // The header record is no turnout: neither deleted nor overwritten.
    EW_LOE(int16_t{1}, int32_t{1}, st);
    EXPECT_EQ(st, -2);
    int32_t header = 1;
    EXPECT_EQ(EW_SHRP(header, a.data()), -2);
    EXPECT_EQ(open_header(), std::make_pair(std::string("!005"), 3));
    // Deleting what is not there changes no count.
    EW_LOE(int16_t{1}, int32_t{40}, st);
    EXPECT_EQ(st, -2);
    EW_HDRD(int16_t{1}, int16_t{2}, count);
    EXPECT_EQ(count, 3);
    // Record 2 missing while the file counts turnouts: a damaged file (-3);
    // another missing record is no such turnout (-1).
    EW_LOE(int16_t{1}, int32_t{2}, st);
    ASSERT_EQ(st, 0);
    mode = 0;
    n = 2;
    EXPECT_EQ(EW_LESP(int16_t{0}, mode, n, r.data()), -3);
    n = 40;
    EXPECT_EQ(EW_LESP(int16_t{0}, mode, n, r.data()), -1);
}

TEST_F(WeicheTest, WindowWalkSkipsTurnoutsOutsideIt) {
    int16_t st = 0;
    EWAUF(int16_t{1}, st);
    const Record near = simple_turnout("1", 1, 2, 1000, 2000), far = simple_turnout("2", 1, 2, 90000, 90000);
    for (const Record* x : {&far, &near}) {
        int32_t number = 0;
        ASSERT_EQ(EW_SHRP(number, x->data()), 0);
    }
    MDB_MIMA(900.0, 1900.0, 1100.0, 2100.0);
    Record r(168);
    int16_t mode = 1;
    int32_t n = 0;
    ASSERT_EQ(EW_LESP(int16_t{4}, mode, n, r.data()), 0);
    EXPECT_EQ(n, 3);
    EXPECT_EQ(EW_LESP(int16_t{4}, mode, n, r.data()), -1);
}

TEST_F(WeicheTest, ARecordWithImpossibleValuesIsStillWritten) {
    int16_t st = 0;
    EWAUF(int16_t{1}, st);
    Record r = simple_turnout("1", 1, 2);
    f64(r, kWERW, std::nan(""));
    f64(r, kWETAWI, 1e300);
    int32_t n = 0;
    ASSERT_EQ(EW_SHRP(n, r.data()), 0);
    Record back(168);
    int16_t mode = 0;
    ASSERT_EQ(EW_LESP(int16_t{0}, mode, n, back.data()), 0);
    EXPECT_EQ(back, r);
}

TEST_F(WeicheTest, NumberInUseByAnotherTurnout) {
    int16_t st = 0;
    EWAUF(int16_t{1}, st);
    const Record a = simple_turnout("12", 1, 2), b = simple_turnout("7", 1, 2);
    int32_t na = 0, nb = 0;
    ASSERT_EQ(EW_SHRP(na, a.data()), 0);
    ASSERT_EQ(EW_SHRP(nb, b.data()), 0);
    Record r(168);
    int16_t mode = 0;
    int32_t n = na;
    ASSERT_EQ(EW_LESP(int16_t{0}, mode, n, r.data()), 0);
    EXPECT_EQ(WNR_EXI("12    ", 6), 0);
    EXPECT_EQ(WNR_EXI("7     ", 6), 1);
    EXPECT_EQ(WNR_EXI("      ", 6), 0);
    int32_t last = 0;
    EW_HDRD(int16_t{1}, int16_t{3}, last);
    EXPECT_EQ(last, na);
}

TEST_F(WeicheTest, FailedWritesPutTheCountBack) {
    int16_t st = 0;
    EWAUF(int16_t{1}, st);
    const Record a = simple_turnout("1", 1, 2);
    int32_t number = 0;
    ASSERT_EQ(EW_SHRP(number, a.data()), 0);
    // The file turned read-only under the library: every write fails.
    int32_t handle = 0;
    EW_HDRD(int16_t{1}, int16_t{1}, handle);
    ASSERT_EQ(MDB_ZU(int16_t{6}, static_cast<int16_t>(handle)), 0);
    number = 0;
    EXPECT_EQ(EW_SHRP(number, a.data()), -2);
    int32_t count = 0;
    EW_HDRD(int16_t{1}, int16_t{2}, count);
    EXPECT_EQ(count, 1);
    EW_LOE(int16_t{1}, int32_t{2}, st);
    EXPECT_EQ(st, -2);
    EW_HDRD(int16_t{1}, int16_t{2}, count);
    EXPECT_EQ(count, 1);
    Record r(168);
    int16_t mode = 0;
    int32_t n = 2;
    EXPECT_EQ(EW_LESP(int16_t{0}, mode, n, r.data()), 0);
}

TEST_F(WeicheTest, RecordPrintNamesEveryField) {
    const Record a = simple_turnout("12", 3, 4);
    EWDATP(int16_t{1}, a.data());
    ASSERT_EQ(lines().size(), 36u);
    EXPECT_EQ(lines()[0].substr(0, 14), " PWEI.WENR   =");
    EXPECT_NE(lines()[1].find('3'), std::string::npos);
    EXPECT_EQ(lines()[3].substr(lines()[3].size() - 2), "01");
    lines().clear();
    Record b(100);
    EWDINIB(b.data());
    EWDATP(int16_t{2}, b.data());
    EXPECT_EQ(lines().size(), 19u);
    lines().clear();
    EWDATP(int16_t{3}, b.data());
    EXPECT_TRUE(lines().empty());
}
