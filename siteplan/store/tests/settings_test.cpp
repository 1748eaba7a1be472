// The site-plan settings: the project records 10000 and 10001 written and
// read back, what a wrong record leaves, the accessors' limits, and the
// drawing scale mask on the headless screen.
#include <cmath>
#include <cstring>

#include "iofail_walk.h"
#include "platform/files.h"
#include "store_fixture.h"

namespace {

using dialog_test::seen;
using store_test::StoreTest;
using Settings = StoreTest;

// Reads into a buffer larger than either record, then cuts it to the length CNF_LES answers. An
// answer of 0 or below gives an empty vector, which is how the tests recognise a record that is
// not stored.
std::vector<uint8_t> record(int16_t number) {
    std::vector<uint8_t> r(600);
    const int16_t n = CNF_LES(int16_t{2}, number, velk::to_addr(r.data()), int16_t{600});
    r.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return r;
}

void write(int16_t number, const std::vector<uint8_t>& r) {
    // A failed ASSERT in a helper leaves only the helper, so the calling test would carry on with
    // the old record.
    ASSERT_EQ(CNF_SHR(int16_t{2}, number, velk::to_addr(r.data()), static_cast<int16_t>(r.size())), 0);
}

// A record 10000 with a value in every field.
std::vector<uint8_t> settings_record(float tolerance) {
    // 459 bytes and version 75 are what the load accepts. Offsets used below: 2 flags, 8 the layer
    // states, 108 the active layer, 110 its name, 124 tolerance, 128 the group record, 420 scale,
    // 424 contour name, 458 area flag.
    std::vector<uint8_t> r(459, 0);
    velk::put_le16(r.data(), 75);
    velk::put_le16(r.data() + 2, 0x1234);
    velk::put_le16(r.data() + 4, 0x0206);
    velk::put_le16(r.data() + 6, 9);
    // The state of layer n lies at byte 7 + n and has the value n, so reading state 5 must give 5.
    // The last one, 99, is at byte 106.
    for (int i = 0; i < 99; ++i) r[static_cast<size_t>(8 + i)] = static_cast<uint8_t>(i + 1);
    velk::put_le16(r.data() + 108, 42);
    std::memcpy(r.data() + 110, "SCHICHT 42    ", 14);
    velk::put_f32(r.data() + 124, tolerance);
    // The product is cut to a byte: i = 37 gives 259, stored as 3. Neighbouring bytes always
    // differ, so a group record shifted by one byte would not compare equal.
    for (int i = 0; i < 290; ++i) r[static_cast<size_t>(128 + i)] = static_cast<uint8_t>(i * 7);
    velk::put_le16(r.data() + 418, 256);
    velk::put_f32(r.data() + 420, 2500.0f);
    std::memcpy(r.data() + 424, "HL-PARAMETER  ", 14);
    velk::put_le32(r.data() + 438, 10);
    r[458] = 1;
    return r;
}

TEST_F(Settings, SavedRecordsHoldEverySettingAtItsPlace) {
    // The load has to come first even with nothing stored, because a save without a load before it
    // is refused. Its answer follows record 10001: 0 when that is missing, 52 when it is taken.
    EXPECT_EQ(LAG_EINST(int16_t{1}), 0);  // no record 10001 yet
    int16_t v = 0x55;
    LAG_GFLAG(int16_t{2}, v);
    v = 3;
    LAG_KLS(int16_t{2}, int16_t{1}, v);
    v = -2;
    // States are stored as single bytes, so -2 for layer 99 must appear as 0xFE at byte 8 + 98 =
    // 106.
    LAG_KLS(int16_t{2}, int16_t{99}, v);
    v = 12;
    LAG_ISCHI(int16_t{2}, v);
    LAG_SCHITX(int16_t{2}, const_cast<char*>("Gebaeude"), 8);
    // Chosen below the 0.01 the save allows but above the 0.001 the load allows, so the raised
    // value read back below is the work of the save.
    float tolerance = 0.005f, scale = 500.0f;
    LAG_PTOLR(int16_t{2}, tolerance);
    int16_t status = -1;
    TXT_MASSTAB(int16_t{2}, scale, status);
    EXPECT_EQ(status, 0);
    uint8_t group[290];
    // Counts up and starts again at 0 after 255, so the bytes from 256 to 289 repeat the first 34.
    for (int i = 0; i < 290; ++i) group[i] = static_cast<uint8_t>(i);
    sitelib::set_active_group_record(group);
    LDR_HOELIPAR(int16_t{2}, const_cast<char*>("KONTUR"), 6);
    uint8_t area = 1;
    FLB_MEN_FLG(int16_t{2}, area);
    char plot[14];
    std::memcpy(plot, "PLAN.PLT      ", 14);
    LAG_PLTDAT(int16_t{2}, plot, 14);

    EXPECT_EQ(LAG_EINST(int16_t{2}), 0);
    const std::vector<uint8_t> r = record(10000);
    ASSERT_EQ(r.size(), 459u);
    EXPECT_EQ(velk::get_i16(r.data()), 75);
    EXPECT_EQ(velk::get_i16(r.data() + 2), 0x55);
    EXPECT_EQ(velk::get_i16(r.data() + 4), 2);  // the default display mask
    EXPECT_EQ(r[8], 3);
    EXPECT_EQ(r[106], 0xFE);
    EXPECT_EQ(r[107], 0);
    EXPECT_EQ(velk::get_i16(r.data() + 108), 12);
    // Eight characters were handed over without a terminator; the 14-byte field is filled up with
    // blanks.
    EXPECT_EQ(std::string(r.begin() + 110, r.begin() + 124), "Gebaeude      ");
    EXPECT_FLOAT_EQ(velk::get_f32(r.data() + 124), 0.01f);  // raised to 0.01 when saved
    EXPECT_EQ(std::vector<uint8_t>(r.begin() + 128, r.begin() + 418), std::vector<uint8_t>(group, group + 290));
    EXPECT_FLOAT_EQ(velk::get_f32(r.data() + 420), 500.0f);
    EXPECT_EQ(std::string(r.begin() + 424, r.begin() + 438), "KONTUR        ");
    EXPECT_EQ(std::vector<uint8_t>(r.begin() + 442, r.begin() + 458), std::vector<uint8_t>(16, 0));
    EXPECT_EQ(r[458], 1);
    LAG_PTOLR(int16_t{1}, tolerance);
    EXPECT_FLOAT_EQ(tolerance, 0.01f);  // the setting itself too

    // The plot record has version 70 at byte 0, the LAG_PLVDAT name in the 24 bytes from 2 and the
    // LAG_PLTDAT name in the 14 bytes from 26. The first name was not set here, so it is blank.
    const std::vector<uint8_t> p = record(10001);
    ASSERT_EQ(p.size(), 52u);
    EXPECT_EQ(velk::get_i16(p.data()), 70);
    EXPECT_EQ(std::string(p.begin() + 2, p.begin() + 26), std::string(24, ' '));
    EXPECT_EQ(std::string(p.begin() + 26, p.begin() + 40), "PLAN.PLT      ");
}

TEST_F(Settings, ARecordIsTakenOnlyWithItsLengthAndVersion) {
    struct Case {
        size_t length;
        int16_t version;
        bool taken;
    };
    // One good record, then one a byte too short, one too long and one with another version. The
    // length must match exactly; a longer record is not read up to byte 459.
    const Case cases[] = {{459, 75, true}, {458, 75, false}, {500, 75, false}, {459, 74, false}};
    for (const Case& c : cases) {
        sitelib::store_reset();
        std::vector<uint8_t> r = settings_record(0.0005f);
        velk::put_le16(r.data(), static_cast<uint16_t>(c.version));
        // Cutting to 458 drops just the area flag at the end, while growing to 500 appends zeros.
        // Everything in front stays valid, so the length alone decides.
        r.resize(c.length);
        write(10000, r);
        // Puts the defaults in place before the load, so a refused record shows as flags, layer
        // and states of 0. The scale of 1000 expected then does not come from here, since
        // LAG_STANDARD leaves the scale alone.
        LAG_STANDARD();
        // The answer is 0 for taken and refused records alike, because it speaks for record 10001,
        // which is not written here. Only the accessors tell whether record 10000 was taken.
        EXPECT_EQ(LAG_EINST(int16_t{1}), 0);
        int16_t flags = -1, layer = -1, state = -1;
        float tolerance = 0, scale = 0;
        int16_t status = 0;
        LAG_GFLAG(int16_t{1}, flags);
        LAG_ISCHI(int16_t{1}, layer);
        LAG_KLS(int16_t{1}, int16_t{5}, state);
        LAG_PTOLR(int16_t{1}, tolerance);
        TXT_MASSTAB(int16_t{1}, scale, status);
        char contour[14];
        LDR_HOELIPAR(int16_t{1}, contour, 14);
        uint8_t area = 9;
        FLB_MEN_FLG(int16_t{1}, area);
        if (c.taken) {
            EXPECT_EQ(flags, 0x1234);
            EXPECT_EQ(layer, 42);
            EXPECT_EQ(state, 5);
            EXPECT_FLOAT_EQ(tolerance, 0.001f);  // 0.0005 is raised on loading
            EXPECT_FLOAT_EQ(scale, 2500.0f);
            EXPECT_EQ(std::string(contour, 14), "HL-PARAMETER  ");
            EXPECT_EQ(area, 1);
        } else {
            EXPECT_EQ(flags, 0) << c.length << " " << c.version;
            EXPECT_EQ(layer, 0);
            EXPECT_EQ(state, 0);
            // The default equals the load's lower limit, so the tolerance is 0.001 in both
            // branches; the other settings tell them apart.
            EXPECT_FLOAT_EQ(tolerance, 0.001f);
            EXPECT_FLOAT_EQ(scale, 1000.0f);
            EXPECT_EQ(std::string(contour, 14), std::string(14, ' '));
            EXPECT_EQ(area, 0);
        }
    }
    // The group record goes to the active representation and back out.
    std::vector<uint8_t> r = settings_record(0.5f);
    // A tolerance of 0.5 lies above the limits of both load and save, so it has to come back
    // unchanged.
    write(10000, r);
    EXPECT_EQ(LAG_EINST(int16_t{1}), 0);
    EXPECT_EQ(LAG_EINST(int16_t{2}), 0);
    const std::vector<uint8_t> saved = record(10000);
    ASSERT_EQ(saved.size(), 459u);
    EXPECT_EQ(std::vector<uint8_t>(saved.begin() + 128, saved.begin() + 418),
              std::vector<uint8_t>(r.begin() + 128, r.begin() + 418));
    EXPECT_FLOAT_EQ(velk::get_f32(saved.data() + 124), 0.5f);
}

TEST_F(Settings, PlotRecordNamesAndMissingRecords) {
    char name[24];
    std::memset(name, 'X', sizeof name);
    // All three names are filled with X first, so blanks found after the load can only have been
    // put there by it.
    LAG_PLVDAT(int16_t{2}, name, 24);
    LAG_PLTDAT(int16_t{2}, name, 14);
    LAG_BLTNAM(int16_t{2}, name, 12);
    EXPECT_EQ(LAG_EINST(int16_t{1}), 0);  // no record 10001: both file names blank
    char out[30];
    // The caller's field is longer than the 24 bytes the record has for this name; the remainder
    // must be filled with blanks too.
    LAG_PLVDAT(int16_t{1}, out, 30);
    EXPECT_EQ(std::string(out, 30), std::string(30, ' '));
    LAG_PLTDAT(int16_t{1}, out, 10);  // cut to the caller's field
    EXPECT_EQ(std::string(out, 10), std::string(10, ' '));
    // The load does not blank this name when record 10001 is missing, unlike the two file names.
    LAG_BLTNAM(int16_t{1}, out, 12);
    EXPECT_EQ(std::string(out, 12), std::string(12, 'X'));

    std::vector<uint8_t> p(52, ' ');
    velk::put_le16(p.data(), 70);
    std::memcpy(p.data() + 2, "DARST.PLV", 9);
    write(10001, p);
    EXPECT_EQ(LAG_EINST(int16_t{1}), 52);
    LAG_PLVDAT(int16_t{1}, out, 9);
    EXPECT_EQ(std::string(out, 9), "DARST.PLV");
    uint8_t block[52];
    // Hands out the whole record as stored, version included, so it can be compared byte for byte.
    LAG_SZEICC(int16_t{1}, block);
    EXPECT_EQ(std::vector<uint8_t>(block, block + 52), p);

    // One stored longer than its own 52 bytes is not taken.
    p.resize(60, ' ');
    write(10001, p);
    LAG_EINST(int16_t{1});
    LAG_PLVDAT(int16_t{1}, out, 9);
    // The name from the load before does not survive: a refused plot record gives blanks, just as
    // a missing one does.
    EXPECT_EQ(std::string(out, 9), std::string(9, ' '));
}

TEST_F(Settings, SavingWithoutLoadingWritesNothing) {
    EXPECT_EQ(LAG_EINST(int16_t{2}), -1);
    EXPECT_TRUE(record(10000).empty());
    EXPECT_TRUE(record(10001).empty());
}

TEST_F(Settings, AFailedWriteOfTheSettingsRecordIsReported) {
    EXPECT_EQ(LAG_EINST(int16_t{1}), 0);
    plat::io_fail_arm(1, plat::IoFault::kFail, "VELK7.PRD");
    const int16_t st = LAG_EINST(int16_t{2});
    // The flag is read before disarming, and disarming comes before the ASSERT: a fatal failure
    // leaves the test at once and would otherwise leave the fault armed for the tests after it.
    const bool fired = plat::io_fail_fired();
    plat::io_fail_disarm();
    ASSERT_TRUE(fired);
    EXPECT_LT(st, 0);
    EXPECT_TRUE(record(10000).empty());
    EXPECT_EQ(record(10001).size(), 52u);  // the plot record was written all the same
}

// A load that could not read record 10000 or 10001 (each read of the
// project file failing in turn) leaves that record as stored: the save
// writes the other one as a clean load and save would, and answers -1.
TEST_F(Settings, ARecordTheLoadCouldNotReadIsNotWrittenOver) {
    std::vector<uint8_t> r = settings_record(0.5f);
    r[107] = 0x5A;  // no setting holds it: a save clears it
    std::vector<uint8_t> p(52, ' ');
    velk::put_le16(p.data(), 70);
    std::memcpy(p.data() + 2, "DARST.PLV", 9);
    write(10000, r);
    write(10001, p);
    ASSERT_EQ(LAG_EINST(int16_t{1}), 52);
    ASSERT_EQ(LAG_EINST(int16_t{2}), 0);
    // What an undisturbed load and save makes of the two records, kept as the measure for every
    // step of the walk.
    const std::vector<uint8_t> clean = record(10000), clean_plot = record(10001);
    ASSERT_NE(clean, r) << "a clean save changes the record (the byte at 107)";
    int unread = 0;
    plat_test::Walk w;
    // The save in the check rewrites the records, so each step needs the original ones put back
    // before its load.
    w.setup = [&] {
        sitelib::store_reset();
        write(10000, r);
        write(10001, p);
    };
    w.run = [] { return int64_t{LAG_EINST(int16_t{1})}; };
    w.check = [&](bool, int64_t) {
        // The project file opened again: the save's writes reach it.
        CNF_RESET();
        const int16_t saved = LAG_EINST(int16_t{2});
        const std::vector<uint8_t> back = record(10000), back_plot = record(10001);
        // Each record must be entirely the clean result or entirely the stored one; a mixture, or
        // defaults written over it, matches neither.
        EXPECT_TRUE(back == clean || back == r);
        EXPECT_TRUE(back_plot == clean_plot || back_plot == p);
        // Record 10000 shows which of the two happened: byte 107 is still 0x5A if it was kept and
        // 0 if it was saved.
        if (back != clean) {
            EXPECT_LT(saved, 0) << "a record kept is not stored";
            ++unread;
        }
    };
    EXPECT_GT(plat_test::failure_walk(w, plat::IoFault::kRead, "*VELK7.PRD"), 0);
    // Without this the test would also pass if every load had succeeded and no record had ever
    // been kept.
    EXPECT_GT(unread, 0) << "no read of the load failed";
}

TEST_F(Settings, IndexedAccessorsAndTableEntries) {
    float x = 7.5f;
    LAG_XSP(int16_t{2}, int16_t{50}, x);
    float wrong = 99.0f;
    // Valid indexes run from 1 to 50. Writing to 51 or 0 must change nothing, and reading 51 must
    // leave the caller's variable as it was, here -1.
    LAG_XSP(int16_t{2}, int16_t{51}, wrong);
    LAG_XSP(int16_t{2}, int16_t{0}, wrong);
    float got = 0;
    LAG_XSP(int16_t{1}, int16_t{50}, got);
    EXPECT_FLOAT_EQ(got, 7.5f);
    got = -1;
    LAG_XSP(int16_t{1}, int16_t{51}, got);
    EXPECT_FLOAT_EQ(got, -1.0f);
    int16_t code = 0;
    LAG_KSP(int16_t{1}, int16_t{1}, code);
    EXPECT_EQ(code, 0);

    int16_t state = 0x1FF;  // the low byte, read back signed
    LAG_KLS(int16_t{2}, int16_t{100}, state);
    LAG_KLS(int16_t{1}, int16_t{100}, state);
    EXPECT_EQ(state, -1);
    // Index 100 is the last one accepted; reading 101 leaves the 7 in place.
    state = 7;
    LAG_KLS(int16_t{1}, int16_t{101}, state);
    EXPECT_EQ(state, 7);

    // The count is limited to 400, so 500 comes back as 400.
    int16_t too_many = 500;
    LAG_NPV(int16_t{2}, too_many);
    LAG_NPV(int16_t{1}, too_many);
    EXPECT_EQ(too_many, 400);
    int16_t none = 0;
    LAG_NPV(int16_t{2}, none);
    int16_t value = 123;
    // With the count set to 0 even entry 1 is out of range, and the caller's value stays.
    LAG_DATPVLES(int16_t{1}, int16_t{1}, value);  // no entry 1
    EXPECT_EQ(value, 123);
}

TEST_F(Settings, StandardSetsTheDefaultsButKeepsTheScale) {
    // All values set here differ from the defaults, so a default read afterwards must come from
    // LAG_STANDARD.
    float scale = 250.0f, tolerance = 0.2f;
    int16_t status = 0, mask = 0x7fff;
    TXT_MASSTAB(int16_t{2}, scale, status);
    LAG_PTOLR(int16_t{2}, tolerance);
    LAG_DFLAG(int16_t{2}, mask);
    uint8_t group[290];
    std::memset(group, 'A', sizeof group);
    sitelib::set_active_group_record(group);
    LAG_STANDARD();
    TXT_MASSTAB(int16_t{1}, scale, status);
    LAG_PTOLR(int16_t{1}, tolerance);
    LAG_DFLAG(int16_t{1}, mask);
    EXPECT_FLOAT_EQ(scale, 250.0f);
    EXPECT_FLOAT_EQ(tolerance, 0.001f);
    EXPECT_EQ(mask, 2);
    int16_t symbol = 0, colour = 0;
    LAG_PSYMB(int16_t{1}, symbol);
    LAG_PFARBV(int16_t{1}, colour);
    EXPECT_EQ(symbol, 2);
    EXPECT_EQ(colour, 7);

    // The active representation is cleared: no group, no table names.
    EXPECT_EQ(LAG_EINST(int16_t{1}), 0);
    EXPECT_EQ(LAG_EINST(int16_t{2}), 0);
    const std::vector<uint8_t> r = record(10000);
    ASSERT_EQ(r.size(), 459u);
    // A cleared group record is 48 blanks, then -1 as a 16-bit number, then 240 zero bytes,
    // together the 290 bytes from 128 to 417.
    EXPECT_EQ(std::string(r.begin() + 128, r.begin() + 176), std::string(48, ' '));
    EXPECT_EQ(velk::get_i16(r.data() + 176), -1);
    EXPECT_EQ(std::vector<uint8_t>(r.begin() + 178, r.begin() + 418), std::vector<uint8_t>(240, 0));
}

TEST_F(Settings, ScaleMaskRefusesValuesBelowOne) {
    float scale = 1000.0f;
    int16_t status = -1;
    // 0.5 is entered and refused, the second Enter answers the message, and then 500 is accepted.
    script("0.5\n<Enter>\n<Enter>\n500\n<Enter>");
    TXT_MASSTAB(int16_t{0}, scale, status);
    EXPECT_EQ(status, 0);
    EXPECT_FLOAT_EQ(scale, 500.0f);
    float kept = 0;
    TXT_MASSTAB(int16_t{1}, kept, status);
    EXPECT_FLOAT_EQ(kept, 500.0f);
    ASSERT_GE(seen().size(), 3u);
    // The texts are in the DOS code page, where 0xE1 is the sharp s and 0x84 the a umlaut. A hex
    // escape swallows every hex digit after it, so a following letter from a to f would need a
    // split string.
    EXPECT_TRUE(box_says(0, "Ma\xe1stab der Zeichnung 1:"));
    bool refused = false;
    // Searches all boxes seen, so the test does not depend on which one carried the message.
    for (size_t i = 0; i < seen().size(); ++i) refused = refused || box_says(i, "Wert ist unzul\x84ssig!");
    EXPECT_TRUE(refused);
    EXPECT_EQ(screen::window_count(), 1);  // the mask is closed again

    // Esc keeps the scale; leaving the field upwards with 0 is refused too.
    seen().clear();
    script("7\n<Esc>");
    TXT_MASSTAB(int16_t{0}, scale, status);
    // Status 4 means the mask was left with Esc, 0 that the entry was confirmed. The typed 7 is a
    // valid scale and is still dropped.
    EXPECT_EQ(status, 4);
    TXT_MASSTAB(int16_t{1}, kept, status);
    EXPECT_FLOAT_EQ(kept, 500.0f);
    seen().clear();
    // Up tries to leave the field with 0, Enter answers the refusal, and Esc then leaves the mask
    // with 500 still stored.
    script("0\n<Up>\n<Enter>\n<Esc>");
    TXT_MASSTAB(int16_t{0}, scale, status);
    EXPECT_EQ(status, 4);
    TXT_MASSTAB(int16_t{1}, kept, status);
    EXPECT_FLOAT_EQ(kept, 500.0f);
}

}  // namespace
