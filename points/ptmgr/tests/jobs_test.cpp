// Point jobs: the changers apply the point change settings to a read point
// in their fixed order, and refuse what cannot be stored.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <vector>

#include "pointdb_fixture.h"
#include "ptmgr/jobs.h"
#include "ptmgr/settings.h"
#include "screen/registry.h"
#include "velk/le.h"

namespace ptmgr_test {
namespace {

// The point change settings, all switches off, then what the case sets.
void change_settings(const std::function<void(uint8_t*)>& set) {
    // Works on the whole record: read it (mode 1), edit bytes in place, write it back (mode 2), so
    // whatever the case leaves alone keeps its stored value. An ASSERT that fails here leaves only
    // this helper; the calling test runs on.
    uint8_t r[256];
    ASSERT_EQ(PVW_EINS_11507(int16_t{1}, r), 0);
    // Each offset is the 16-bit switch of one change. Clearing them all keeps the settings of an
    // earlier loop pass from acting on the next case.
    for (size_t at : {2, 20, 38, 68, 72, 112, 114, 116, 118, 120, 122}) velk::put_le16(r + at, 0);
    set(r);
    ASSERT_EQ(PVW_EINS_11507(int16_t{2}, r), 0);
}
// Copies exactly n bytes and no terminating zero. The texts fill their slots up to the next
// switch: 4 + 16 = 20, 22 + 16 = 38, 44 + 24 = 68, 88 + 24 = 112, so a larger n would overwrite
// it.
void put_text(uint8_t* r, size_t at, size_t n, const std::string& s) {
    const std::string f = field(s, n);
    std::memcpy(r + at, f.data(), n);
}
void put_word(uint8_t* r, size_t at, int16_t v) { velk::put_le16(r + at, static_cast<uint16_t>(v)); }

class PointJobs : public PointDbTest {
  protected:
    // Frees the job of a test that ended early or kept it to the end, before the base class tears
    // down. Loops that free their own job must set job_ to 0, or it would be freed twice.
    void TearDown() override {
        if (job_ > 0) {
            EXPECT_EQ(PVA_LOE(int16_t{0}, job_), 0);
        }
        PointDbTest::TearDown();
    }
    // A job over the stored point: the answer of its change.
    int16_t change(int32_t index, int16_t& failed) {
        // Overwrites job_ without freeing it, so a former job has to be gone by now. The change
        // works on the point held in the job; the database sees it only after PVA_PSHR.
        job_ = PVA_NEU(int16_t{0}, int16_t{0});
        EXPECT_GT(job_, 0);
        EXPECT_EQ(PVA_PLES(int16_t{0}, job_, index), 0);
        return PVA_PAND(int16_t{0}, job_, failed);
    }
    std::string number() {
        char n[16];
        EXPECT_EQ(PVA_PNR(int16_t{1}, job_, n, 16), 0);
        std::string s(n, 16);
        // For a number of blanks only, find_last_not_of gives npos, and npos + 1 wraps to 0, which
        // makes the result empty.
        return s.substr(0, s.find_last_not_of(' ') + 1);
    }
    int16_t job_ = 0;
};

// A job asked for with a control word other than 0 is refused and leaves
// no object behind (a caller's mistake is not turned into a working job).
TEST_F(PointJobs, OnlyControlWordZeroMakesAJob) {
    const auto live = [] {
        int n = 0;
        for (int16_t h = 1; h <= 1024; ++h) {
            // Reset for each handle, so a record found for one handle is not counted again for the
            // next.
            velk::addr32_t record = 0;
            n += POZ_ZEIG(h, record) >= 0 && record != 0;
        }
        return n;
    };
    const int before = live();
    for (const int16_t control : {int16_t{1}, int16_t{-1}}) EXPECT_EQ(PVA_NEU(int16_t{0}, control), -99) << control;
    EXPECT_EQ(live(), before);
    job_ = PVA_NEU(int16_t{0}, int16_t{0});
    EXPECT_GT(job_, 0);
}

TEST_F(PointJobs, NumberPrefixesAreRemovedThenAdded) {
    // Removing comes first: A12 becomes 12, then B12. C12 does not begin with A, so nothing
    // changes and the answer is 0. ABCDEFGH before 123456789 needs 17 characters where the number
    // holds 16, so it is refused and the old number stays.
    struct Case {
        const char* remove;
        const char* add;
        const char* before;
        int16_t answer;
        const char* after;
    } cases[] = {
        {"A", "B", "A12", 1, "B12"},
        {nullptr, "B", "A13", 1, "BA13"},
        {"A", nullptr, "C12", 0, "C12"},
        {nullptr, "ABCDEFGH", "123456789", -1, "123456789"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before);
        change_settings([&](uint8_t* r) {
            // The comma joins both writes into one statement, so the switch and its text are set
            // together or not at all.
            if (c.remove != nullptr) put_word(r, 20, 1), put_text(r, 22, 16, c.remove);
            if (c.add != nullptr) put_word(r, 2, 1), put_text(r, 4, 16, c.add);
        });
        const int32_t index = add(c.before, 100.0, 200.0);
        ASSERT_GT(index, 0);
        int16_t failed = 0;
        EXPECT_EQ(change(index, failed), c.answer);
        if (c.answer < 0) {
            EXPECT_EQ(failed, 800);
        }
        EXPECT_EQ(number(), c.after);
        EXPECT_EQ(PVA_LOE(int16_t{0}, job_), 0);
        job_ = 0;
    }
}

// A number change onto a stored point overwrites it only once the ASCII
// writer has saved it: a save that fails fails the store, and the stored
// point stays.
TEST_F(PointJobs, AStoredPointIsOverwrittenOnlyWhenItsCopyIsSaved) {
    // The hook captures nothing, so what it shares with the test has to be static. Both values are
    // set anew in each pass.
    static std::vector<int32_t> saved;
    static bool refuse = false;
    ptmgr::set_ascii_hook([](int16_t what, int16_t, int32_t index, const char*, int32_t) {
        if (what != 1) return int16_t{0};
        if (refuse) return int16_t{-99};
        saved.push_back(index);
        return int16_t{0};
    });
    uint8_t merge[128];
    ASSERT_EQ(PVW_EINS_11509(int16_t{1}, merge), 0);
    put_word(merge, 2, 2);  // write over an existing number
    put_word(merge, 4, 0);
    ASSERT_EQ(PVW_EINS_11509(int16_t{2}, merge), 0);
    // Turns A12 into B12, the number of the second point below, which forces the store to
    // overwrite.
    change_settings(
        [](uint8_t* r) { put_word(r, 20, 1), put_text(r, 22, 16, "A"), put_word(r, 2, 1), put_text(r, 4, 16, "B"); });
    const int32_t from = add("A12", 100.0, 200.0), over = add("B12", 300.0, 400.0);
    ASSERT_GT(from, 0);
    ASSERT_GT(over, 0);
    // The refused save has to come first: the successful pass replaces the coordinates 300 and 400
    // that the refused one expects to find.
    for (const bool fails : {true, false}) {
        SCOPED_TRACE(fails ? "save refused" : "saved");
        refuse = fails;
        saved.clear();
        int16_t failed = 0;
        job_ = PVA_NEU(int16_t{271}, int16_t{0});  // as the change of marked points
        ASSERT_GT(job_, 0);
        ASSERT_EQ(PVA_ASDAT(int16_t{0}, job_, int16_t{5}), 0);
        ASSERT_EQ(PVA_PLES(int16_t{0}, job_, from), 0);
        // The change itself succeeds in both passes; the clash of numbers shows only in the store
        // that follows.
        ASSERT_EQ(PVA_PAND(int16_t{0}, job_, failed), 1);
        const int16_t stored = PVA_PSHR(int16_t{0}, job_, failed);
        ptbase::PKT_SATZ p{};
        ASSERT_EQ(PDB_PLES(int16_t{0}, over, p), 0);
        if (fails) {
            EXPECT_LT(stored, 0);
            EXPECT_EQ(p.easting, 300.0);
            EXPECT_EQ(p.northing, 400.0);
        } else {
            EXPECT_EQ(stored, 0);
            // The copy saved is that of the point about to be lost, not of the one moving onto its
            // number.
            EXPECT_EQ(saved, std::vector<int32_t>{over});
            EXPECT_EQ(p.easting, 100.0);
        }
        EXPECT_EQ(PVA_LOE(int16_t{0}, job_), 0);
        job_ = 0;
    }
}

// Every case starts from easting 5, northing 7 and, if it has one, height 3. Offset 10 and factor
// 2 give (5 + 10) * 2 = 30; scaling first would give 20. The side view takes northing, height,
// easting: 7, 3, 5.
TEST_F(PointJobs, CoordinatesAreShiftedScaledAndSwapped) {
    struct Case {
        const char* name;
        std::function<void(uint8_t*)> set;
        bool height;
        double e, n, h;
    } cases[] = {
        // The factor works on the shifted value.
        {"offset and factor",
         [](uint8_t* r) {
             put_word(r, 112, 1), velk::put_f64(r + 124, 10.0);
             put_word(r, 118, 1), velk::put_f64(r + 148, 2.0);
         },
         true, 30.0, 7.0, 3.0},
        {"swap to side view", [](uint8_t* r) { put_word(r, 68, 1), put_word(r, 70, 4); }, true, 7.0, 3.0, 5.0},
        {"swap to front view", [](uint8_t* r) { put_word(r, 68, 1), put_word(r, 70, 1); }, true, 5.0, 3.0, 7.0},
        // Without a height easting and northing still change places.
        {"swap without height", [](uint8_t* r) { put_word(r, 68, 1), put_word(r, 70, 3); }, false, 7.0, 5.0, 0.0},
    };
    int serial = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        change_settings(c.set);
        // Points of earlier cases stay in the database, so each case needs a number of its own.
        const std::string n = "P" + std::to_string(++serial);
        // The two status words differ in bit 0x0020, which marks the point as having a height.
        const int32_t index = add(n.c_str(), 5.0, 7.0, c.height ? 3.0 : 0.0, c.height ? 0x0031 : 0x0011);
        ASSERT_GT(index, 0);
        int16_t failed = 0;
        EXPECT_EQ(change(index, failed), 1);
        // Three doubles at 0, 8 and 16 hold easting, northing and height; the word at 30 tells
        // whether the height counts.
        uint8_t v[36];
        ASSERT_EQ(PVA_3DPKT(int16_t{1}, job_, v), 0);
        EXPECT_DOUBLE_EQ(velk::get_f64(v), c.e);
        EXPECT_DOUBLE_EQ(velk::get_f64(v + 8), c.n);
        EXPECT_DOUBLE_EQ(velk::get_f64(v + 16), c.h);
        EXPECT_EQ(velk::get_i16(v + 30), c.height ? 1 : 0);
        EXPECT_EQ(PVA_LOE(int16_t{0}, job_), 0);
        job_ = 0;
    }
}

TEST_F(PointJobs, CodeFromTheRemarkTableOnlyForARemark) {
    std::ofstream("UMS.TAB", std::ios::binary) << "K, 5, Stein, 77, x\r\n";
    // Word 40 chooses what is looked up: 3 goes by the remark. Stein therefore gives 77 although
    // the line names old code 5 and the point has 9.
    change_settings([](uint8_t* r) { put_word(r, 38, 1), put_word(r, 40, 3), put_text(r, 44, 24, "UMS.TAB"); });
    for (const auto& [remark, code] : {std::pair<const char*, int16_t>{"Stein", 77}, {"", 9}}) {
        SCOPED_TRACE(remark);
        ptbase::PKT_SATZ p{};
        PDB_PINI(int16_t{0}, p);
        // The remark is part of the number, so the two points are stored as KStein and K.
        const std::string n = field(std::string("K") + remark, 16), t = field(remark, 12);
        std::memcpy(p.number, n.data(), 16);
        std::memcpy(p.remark, t.data(), 12);
        p.code = 9;
        const int32_t index = PDB_PNEU(int16_t{0}, int16_t{0x0101}, p);
        ASSERT_GT(index, 0);
        int16_t failed = 0;
        EXPECT_EQ(change(index, failed), 1);
        int16_t got = 0;
        ASSERT_EQ(PVA_KODE(int16_t{1}, job_, int16_t{0}, got), 0);
        EXPECT_EQ(got, code);
        EXPECT_EQ(PVA_LOE(int16_t{0}, job_), 0);
        job_ = 0;
    }
}

TEST_F(PointJobs, CodeFromTheRemarkForEveryTextLineOfTheTable) {
    code_from_remark("REM.TAB");
    const struct {
        const char* remark;
        int16_t code;
    } cases[] = {
        {"Stein", 77}, {"Baum", 12}, {"Mauer", 30},  // every line, though all have the old code 0
        {"MAUER", 30},                               // the remark is compared as text
        {"Zaun", 9},                                 // not in the table: the code stays
    };
    int serial = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.remark);
        const int32_t index = add_remarked(("R" + std::to_string(++serial)).c_str(), 9, c.remark);
        ASSERT_GT(index, 0);
        int16_t failed = 0;
        // The answer is 1 even for Zaun, whose code stays 9, so it does not tell whether a line
        // was found.
        EXPECT_EQ(change(index, failed), 1);
        int16_t got = 0;
        ASSERT_EQ(PVA_KODE(int16_t{1}, job_, int16_t{0}, got), 0);
        EXPECT_EQ(got, c.code);
        EXPECT_EQ(PVA_LOE(int16_t{0}, job_), 0);
        job_ = 0;
    }
}

// Both lookups go by code (mode 2), and the code changes first: 9 becomes 4, then 4 gives Mauer.
// Setting the remark first would have found Grenze under 9.
TEST_F(PointJobs, RemarkSetFromTheNewCodeAndTheJobStores) {
    std::ofstream("BEM.TAB", std::ios::binary) << "K, 9, Grenze, 4, x\r\nK, 4, Mauer, 0, x\r\n";
    change_settings([](uint8_t* r) {
        put_word(r, 38, 1), put_word(r, 40, 2), put_text(r, 44, 24, "BEM.TAB");
        put_word(r, 72, 1), put_word(r, 74, 2), put_text(r, 88, 24, "BEM.TAB");
    });
    ptbase::PKT_SATZ p{};
    PDB_PINI(int16_t{0}, p);
    const std::string n = field("R1", 16), t = field("alt", 12);
    std::memcpy(p.number, n.data(), 16);
    std::memcpy(p.remark, t.data(), 12);
    p.code = 9;
    const int32_t index = PDB_PNEU(int16_t{0}, int16_t{0x0101}, p);
    ASSERT_GT(index, 0);
    int16_t failed = 0;
    ASSERT_EQ(change(index, failed), 1);
    EXPECT_EQ(PVA_PSHR(int16_t{0}, job_, failed), 0);
    // Reads the point back over p, so the checks below see what was stored and not what the test
    // filled in.
    ASSERT_EQ(PDB_PLES(int16_t{0}, index, p), 0);
    EXPECT_EQ(p.code, 4);
    EXPECT_EQ(std::string(p.remark, 12), field("Mauer", 12));
}

}  // namespace
}  // namespace ptmgr_test
