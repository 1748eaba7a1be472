// Configuration record files: layout of a new file, records written, read,
// replaced and deleted, the full directory, damaged files, compaction and
// widening. Every test works in a fresh folder of its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "platform/display.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/storecheck.h"
#include "runtime/fmtio.h"
#include "alloc_walk.h"
#include "file_damage.h"
#include "no_new_files.h"
#include "rounds.h"
#include "velk/cnf.h"
#include "test_dir.h"
#include "velk/le.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

Bytes slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void spit(const fs::path& p, const Bytes& b) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

std::string text_of(const fs::path& p) {
    const Bytes b = slurp(p);
    return std::string(b.begin(), b.end());
}

class Cnf : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = tmp_.path();
        plat::current_dir(old_cwd_);
        plat::set_current_dir(dir_.string());
        had_velk_ = plat::env_get("VELK", old_velk_);
        plat::env_set("VELK", dir_.string());
        CNF_RESET();
    }
    void TearDown() override {
        CNF_RESET();
        rt::close(rt::kProtocolUnit);
        plat::set_current_dir(old_cwd_);
        if (had_velk_)
            plat::env_set("VELK", old_velk_);
        else
            plat::env_unset("VELK");
    }

    fs::path prd() const { return dir_ / "VELK7.PRD"; }

    // Records written on unit 99 while `body` runs.
    template <typename F>
    std::string protocol_of(F body) {
        const fs::path log = dir_ / "protocol.txt";
        rt::open(rt::kProtocolUnit, log.string(), "UNKNOWN");
        body();
        rt::close(rt::kProtocolUnit);
        return text_of(log);
    }

    static int16_t put(int16_t kind, int16_t number, const std::string& data) {
        return CNFSHR(kind, number, data.data(), static_cast<int16_t>(data.size()));
    }
    static std::string get(int16_t kind, int16_t number, int16_t length = 100) {
        std::string buf(static_cast<size_t>(length > 0 ? length : 1), '\0');
        const int16_t n = CNFLES(kind, number, buf.data(), length);
        return n > 0 ? buf.substr(0, static_cast<size_t>(n)) : "#" + std::to_string(n);
    }
    uint32_t next_free() const { return velk::get_le32(slurp(prd()).data() + 4); }

    plat_test::TempDir tmp_;  // removed with everything in it
    fs::path dir_;
    std::string old_cwd_;
    std::string old_velk_;
    bool had_velk_ = false;
};

TEST_F(Cnf, NewFileIs4016BytesOfHeaderAndEmptyDirectory) {
    EXPECT_EQ(CNFNEU(2), 0);
    const Bytes b = slurp(prd());
    ASSERT_EQ(b.size(), 4016u);
    EXPECT_EQ(velk::get_le16(b.data()), 700);
    EXPECT_EQ(velk::get_le16(b.data() + 2), 500);
    EXPECT_EQ(velk::get_le32(b.data() + 4), 4016u);
    EXPECT_TRUE(std::all_of(b.begin() + 8, b.end(), [](uint8_t c) { return c == 0; }));
    EXPECT_EQ(CNFAUF(2 + 4), 0);  // created and closed again
    EXPECT_EQ(CNFNEU(2), 0);      // already there: left alone
    EXPECT_EQ(slurp(prd()), b);

    EXPECT_EQ(CNFNEU(1), 0);  // VELK names this folder
    EXPECT_EQ(slurp(dir_ / "VELK75.CNF"), b);
}

TEST_F(Cnf, RecordsWrittenReplacedReadAndDeleted) {
    ASSERT_EQ(CNFNEU(2), 0);
    EXPECT_EQ(put(2, 20010, "PROJEKT A"), 0);
    EXPECT_EQ(next_free(), 4016u + 9);
    EXPECT_EQ(put(2, 20010, "PROJEKT B"), 0);  // same length: in place
    EXPECT_EQ(next_free(), 4016u + 9);
    EXPECT_EQ(get(2, 20010), "PROJEKT B");
    EXPECT_EQ(slurp(prd()).size(), 4016u + 9);

    EXPECT_EQ(put(2, 20010, "KURZ"), 0);  // another length moves the record, also shorter
    EXPECT_EQ(next_free(), 4016u + 9 + 4);
    EXPECT_EQ(get(2, 20010), "KURZ");

    char none[1] = {'!'};
    EXPECT_EQ(CNFLES(2, 20010, none, 0), 4);  // length 0: the stored length, nothing copied
    EXPECT_EQ(none[0], '!');
    EXPECT_EQ(get(2, 20010, 2), "KU");  // a short buffer takes what fits
    EXPECT_EQ(get(2, 12345), "#0");     // missing
    // A record stored shorter than the caller's length comes back with its
    // own length: callers that keep versioned records see the difference and
    // take their defaults.
    EXPECT_EQ(CNFLES(2, 20010, std::string(34, ' ').data(), 34), 4);

    const Bytes before = slurp(prd());
    EXPECT_EQ(CNFSHR(2, 777, nullptr, 0), 0);  // deleting a missing record: nothing
    EXPECT_EQ(slurp(prd()), before);
    EXPECT_EQ(CNFSHR(2, 20010, nullptr, 0), 0);
    EXPECT_EQ(get(2, 20010), "#0");
    EXPECT_EQ(next_free(), 4016u + 13);  // dead space stays until compaction

    const int16_t bad_kinds[] = {0, 3, 17, 18, -1};
    for (int16_t k : bad_kinds) {
        char buf[4];
        EXPECT_EQ(CNFLES(k, 1, buf, 4), -1) << k;
        EXPECT_EQ(CNFSHR(k, 1, buf, 4), -1) << k;
    }
    const velk::addr32_t addr = velk::to_addr(before.data());
    EXPECT_EQ(CNF_LES(17, 20010, addr, 4), -1);
}

// A folder that takes no new file, its file writable: a record written,
// replaced by one of another length and deleted lands in the file itself.
TEST_F(Cnf, AFolderThatTakesNoNewFileIsWrittenInPlace) {
    ASSERT_EQ(CNFNEU(2), 0);
    ASSERT_EQ(put(2, 20010, "PROJEKT A"), 0);
    ASSERT_EQ(put(2, 20020, "KEEP"), 0);
    const plat_test::NoNewFiles folder(dir_.string());
    struct Step {
        const char* what;
        std::function<int16_t()> run;
    };
    const Step steps[] = {
        {"same length", [] { return put(2, 20010, "PROJEKT B"); }},
        {"longer", [] { return put(2, 20010, "PROJEKT LONGER"); }},
        {"new", [] { return put(2, 20030, "NEW"); }},
        {"deleted", [] { return CNFSHR(int16_t{2}, int16_t{20030}, "", int16_t{0}); }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        folder.arm();
        EXPECT_EQ(step.run(), 0);
        EXPECT_TRUE(folder.refused());
        plat::io_fail_disarm();
        CNF_RESET();  // read back from the disk
        EXPECT_EQ(get(2, 20020), "KEEP");
    }
    EXPECT_EQ(get(2, 20010), "PROJEKT LONGER");
    EXPECT_EQ(get(2, 20030), "#0");
    EXPECT_FALSE(fs::exists(dir_ / "$VELK7.PRD"));
}

TEST_F(Cnf, FullDirectoryRefusesAndLeavesTheFileAlone) {
    ASSERT_EQ(CNFNEU(2), 0);
    ASSERT_GT(CNFAUF(2 + 16), 0);  // kept open: 500 writes without reopening
    for (int16_t n = 1; n <= 500; ++n) ASSERT_EQ(put(2, n, "ab"), 0) << n;
    const Bytes full = slurp(prd());
    int16_t r = 0;
    const int32_t bells = plat::display_bell_count();
    const std::string log = protocol_of([&] { r = put(2, 501, "xy"); });
    EXPECT_EQ(r, -306 - 2);
    EXPECT_EQ(plat::display_bell_count(), bells + 1) << "a full directory beeps";
    EXPECT_NE(log.find("*** CNF_SHR: Tabelle voll!"), std::string::npos) << log;
    EXPECT_NE(log.find("500"), std::string::npos) << log;
    EXPECT_EQ(slurp(prd()), full);
    EXPECT_EQ(put(2, 250, "cd"), 0);  // replacing still works
    EXPECT_EQ(get(2, 250), "cd");
    EXPECT_EQ(CNFZU(18), 0);
}

TEST_F(Cnf, OpenCloseAndKeepOpen) {
    EXPECT_EQ(CNFAUF(2 + 4), 0);     // query: not open, nothing opened
    EXPECT_EQ(CNFAUF(2), -300 - 2);  // no project file: open error minus 300
    ASSERT_EQ(CNFNEU(2), 0);
    const int16_t h = CNFAUF(2 + 16);
    ASSERT_GT(h, 0);
    EXPECT_EQ(CNFAUF(2 + 4), h);
    EXPECT_EQ(CNFZU(2), 0);  // keep-open: a plain close leaves it open
    EXPECT_EQ(CNFAUF(2 + 4), h);
    EXPECT_EQ(CNFZU(2 + 16), 0);
    EXPECT_EQ(CNFAUF(2 + 4), 0);
    EXPECT_EQ(CNFZU(2), -1);
    EXPECT_EQ(CNFAUF(3), -300);

    // Both kinds alternately: the one cached directory follows the kind.
    ASSERT_EQ(CNFNEU(1), 0);
    EXPECT_EQ(put(1, 5000, "SYSTEM"), 0);
    EXPECT_EQ(put(2, 5000, "PROJEKT"), 0);
    EXPECT_EQ(get(1, 5000), "SYSTEM");
    EXPECT_EQ(get(2, 5000), "PROJEKT");
}

// A project file held open stays the file it is when the program changes
// its folder (the converter moves on to the next project before its run
// ends): records written, read and compacted reach the file that was
// opened, and the other folder's project file is left as it was.
TEST_F(Cnf, AKeptOpenFileIsWrittenWhereItWasOpenedAfterAFolderChange) {
    const fs::path a = dir_ / "ALPHA", b = dir_ / "BETA";
    fs::create_directories(a);
    fs::create_directories(b);
    ASSERT_EQ(plat::set_current_dir(b.string()), 0);
    ASSERT_EQ(CNFNEU(2), 0);
    ASSERT_EQ(put(2, 20010, "Projekt BETA"), 0);
    const Bytes beta = slurp(b / "VELK7.PRD");
    ASSERT_EQ(plat::set_current_dir(a.string()), 0);
    ASSERT_EQ(CNFNEU(2), 0);
    ASSERT_EQ(put(2, 20010, "Projekt ALFA"), 0);

    ASSERT_GT(CNFAUF(2 + 16), 0);
    EXPECT_EQ(put(2, 20020, "Koordinaten A"), 0);
    ASSERT_EQ(plat::set_current_dir(b.string()), 0);
    EXPECT_EQ(put(2, 20020, "Koordinaten AA"), 0);  // another length: moved
    EXPECT_EQ(put(2, 20050, "opt"), 0);
    EXPECT_EQ(get(2, 20010), "Projekt ALFA");
    EXPECT_GT(CNF_OPTI(2), 0);
    EXPECT_EQ(put(2, 20050, "OPT"), 0);  // reopened after the compaction
    EXPECT_EQ(CNFZU(18), 0);
    EXPECT_EQ(slurp(b / "VELK7.PRD"), beta);
    EXPECT_FALSE(fs::exists(b / "$VELK7.PRD"));
    EXPECT_FALSE(fs::exists(b / "VELK7.PR$"));

    // Closed, the project file is the current folder's again.
    EXPECT_EQ(get(2, 20010), "Projekt BETA");
    EXPECT_EQ(get(2, 20020), "#0");
    ASSERT_EQ(plat::set_current_dir(a.string()), 0);
    EXPECT_EQ(get(2, 20010), "Projekt ALFA");
    EXPECT_EQ(get(2, 20020), "Koordinaten AA");
    EXPECT_EQ(get(2, 20050), "OPT");
}

// The store check sees a record written after its read failed: a device
// error on the read, then the same record written (defaults over the
// user's value). A read that went through since, or another record, is
// no finding.
TEST_F(Cnf, TheStoreCheckSeesARecordWrittenAfterItsReadFailed) {
    if (!plat::store_check_on()) GTEST_SKIP() << "the store check runs in test mode only (VELK_TEST)";
    ASSERT_EQ(CNFNEU(2), 0);
    ASSERT_EQ(put(2, 12111, std::string("\x01\x00", 2)), 0);
    ASSERT_EQ(put(2, 10605, "TABLE"), 0);
    plat::store_check_reset();
    const int32_t base = plat::store_findings();
    const auto fail_read = [](int16_t number) {
        std::string out;
        for (int64_t k = 1; k <= 4; ++k) {
            CNF_RESET();  // the directory read too
            plat::io_fail_arm(k, plat::IoFault::kRead);
            out = get(2, number);
            const bool fired = plat::io_fail_fired();
            plat::io_fail_disarm();
            if (fired) break;
        }
        return out;
    };
    // Read fails, read again, written: the user's value was seen.
    EXPECT_EQ(fail_read(12111).rfind("#-3", 0), 0u);
    EXPECT_EQ(get(2, 12111), std::string("\x01\x00", 2));
    EXPECT_EQ(put(2, 12111, std::string("\x02\x00", 2)), 0);
    EXPECT_EQ(plat::store_findings(), base);
    // Another record written after a failed read: none either.
    EXPECT_EQ(fail_read(10605).rfind("#-3", 0), 0u);
    EXPECT_EQ(put(2, 12111, std::string("\x01\x00", 2)), 0);
    EXPECT_EQ(plat::store_findings(), base);
    // The failed record itself written: a finding naming it.
    EXPECT_EQ(put(2, 10605, "DEFAULTS"), 0);
    EXPECT_EQ(plat::store_findings(), base + 1);
    EXPECT_NE(std::string(plat::store_last_finding()).find("configuration project 10605"), std::string::npos)
        << plat::store_last_finding();
    plat::store_check_reset();
}

// A read that fails on the way (a device error while the directory or the
// record is read) fails that read only: the next one reads the stored value,
// and a file the program holds stays held. Only damage marks a file failed.
TEST_F(Cnf, AFailedReadFailsThatReadAndNotTheFile) {
    ASSERT_EQ(CNFNEU(1), 0);
    ASSERT_EQ(CNFNEU(2), 0);
    ASSERT_EQ(put(1, 5000, "SYSTEM"), 0);
    ASSERT_EQ(put(2, 5000, "PROJEKT"), 0);
    for (const bool kept_open : {true, false}) {
        for (int64_t k = 1;; ++k) {
            SCOPED_TRACE((kept_open ? "kept open, read " : "read ") + std::to_string(k));
            CNF_RESET();
            if (kept_open) {
                ASSERT_GT(CNFAUF(int16_t{2 + 16}), 0);
            }
            // The general configuration's directory in the cache, so the
            // project file's is read again.
            ASSERT_EQ(get(1, 5000), "SYSTEM");
            plat::io_fail_arm(k, plat::IoFault::kRead);
            const std::string failed = get(2, 5000);
            const bool fired = plat::io_fail_fired();
            plat::io_fail_disarm();
            if (!fired) {
                EXPECT_EQ(failed, "PROJEKT");
                EXPECT_GT(k, 1);
                break;
            }
            EXPECT_LT(std::stoi(failed.substr(1)), 0) << "a failed read is not an absent record: " << failed;
            EXPECT_EQ(get(2, 5000), "PROJEKT");
            EXPECT_EQ(get(1, 5000), "SYSTEM");
            EXPECT_EQ(get(2, 5000), "PROJEKT");
            EXPECT_EQ(CNFAUF(int16_t{2 + 4}) > 0, kept_open) << "held as it was";
        }
    }
}

TEST_F(Cnf, GeneralConfigurationNotFoundAlongVelk) {
    plat::env_set("VELK", (dir_ / "nowhere").string());
    EXPECT_EQ(CNFAUF(1), -300);
    char buf[8];
    EXPECT_EQ(CNFLES(1, 1100, buf, 8), -301);
    EXPECT_EQ(CNFZU(1), -1);  // clears the failed mark
    plat::env_set("VELK", dir_.string());
    ASSERT_EQ(CNFNEU(1), 0);
    EXPECT_GT(CNFAUF(1), 0);
}

TEST_F(Cnf, DamagedFilesGiveAStatusAndStayAsTheyAre) {
    ASSERT_EQ(CNFNEU(2), 0);
    ASSERT_EQ(put(2, 1, "erster Satz"), 0);
    ASSERT_EQ(put(2, 2, "zweiter Satz"), 0);
    const Bytes good = slurp(prd());

    struct Case {
        const char* what;
        Bytes bytes;
        int16_t read1;   // CNFLES of record 1
        int16_t write3;  // CNFSHR of a new record 3
    };
    Bytes cut_in_directory(good.begin(), good.begin() + 2000);
    Bytes cut_in_data(good.begin(), good.end() - 5);
    Bytes entry_past_end = good;
    velk::put_le32(entry_past_end.data() + 16 + 4, 90000);  // entry 1 offset far behind the data
    Bytes header_inside_dir = good;
    velk::put_le32(header_inside_dir.data() + 4, 100);  // next free offset inside the directory
    Bytes empty;
    const Case cases[] = {
        {"cut in the directory", cut_in_directory, -302, -302},
        {"cut in the data", cut_in_data, 11, -306},
        {"entry past the end", entry_past_end, -310, 0},
        {"next free inside the directory", header_inside_dir, -302, -302},
        {"empty file", empty, -302, -302},
    };
    for (const Case& c : cases) {
        CNF_RESET();
        spit(prd(), c.bytes);
        char buf[20];
        EXPECT_EQ(CNFLES(2, 1, buf, 20), c.read1) << c.what;
        EXPECT_EQ(put(2, 3, "neu"), c.write3) << c.what;
        if (c.write3 != 0) {
            EXPECT_EQ(slurp(prd()), c.bytes) << c.what;
        }
    }
    // The cut record reads as an error, not as zeros, and no write fills
    // the gap behind the cut.
    CNF_RESET();
    Bytes cut_before_last(good.begin(), good.begin() + 4016 + 5);
    spit(prd(), cut_before_last);
    EXPECT_EQ(get(2, 2), "#-310");
    EXPECT_EQ(get(2, 1), "#-310");
    EXPECT_EQ(put(2, 2, "ZWEITER SATZ"), -306);  // same length, but behind the cut
    EXPECT_EQ(slurp(prd()), cut_before_last);
    EXPECT_EQ(put(2, 1, "ERSTER SATZ"), 0);  // in place from inside the file: whole again
    EXPECT_EQ(get(2, 1), "ERSTER SATZ");
    // CNFNEU does not replace a damaged file with an empty one.
    CNF_RESET();
    spit(prd(), cut_in_directory);
    EXPECT_EQ(CNFNEU(2), -2);
    EXPECT_EQ(slurp(prd()), cut_in_directory);
}

TEST_F(Cnf, CompactionRemovesDeadSpaceThroughANewFile) {
    ASSERT_EQ(CNFNEU(2), 0);
    ASSERT_EQ(put(2, 10, "aaaa"), 0);
    ASSERT_EQ(put(2, 20, "bbbbbb"), 0);
    // Nothing to do: a protocol line with 0 and the file untouched.
    const Bytes tight = slurp(prd());
    int16_t r = -1;
    std::string log = protocol_of([&] { r = CNF_OPTI(2); });
    EXPECT_EQ(r, 0);
    EXPECT_NE(log.find("CNF_OPTI-M"), std::string::npos) << log;
    EXPECT_NE(log.find(" 0"), std::string::npos) << log;
    EXPECT_EQ(slurp(prd()), tight);

    ASSERT_EQ(put(2, 10, "aaaaaaaa"), 0);  // moves: 4 dead bytes
    ASSERT_EQ(put(2, 30, "cc"), 0);
    ASSERT_EQ(CNFSHR(2, 20, nullptr, 0), 0);  // 6 more
    log = protocol_of([&] { r = CNF_OPTI(2); });
    EXPECT_GT(r, 0);
    EXPECT_NE(log.find("10"), std::string::npos) << log;
    EXPECT_EQ(slurp(prd()).size(), 4016u + 8 + 2);
    EXPECT_EQ(next_free(), 4016u + 10);
    EXPECT_EQ(get(2, 10), "aaaaaaaa");
    EXPECT_EQ(get(2, 30), "cc");
    EXPECT_EQ(get(2, 20), "#0");
    EXPECT_FALSE(fs::exists(dir_ / "VELK7.PR$"));

    // The new file cannot be written: the only copy stays as it was.
    ASSERT_EQ(put(2, 30, "ccc"), 0);
    const Bytes before = slurp(prd());
    fs::create_directory(dir_ / "VELK7.PR$");
    CNF_RESET();
    EXPECT_LT(CNF_OPTI(2), 0);
    EXPECT_EQ(slurp(prd()), before);
    EXPECT_EQ(get(2, 30), "ccc");
    EXPECT_EQ(get(2, 10), "aaaaaaaa");
}

TEST_F(Cnf, CompactionKeepsAKeptOpenFileOpen) {
    ASSERT_EQ(CNFNEU(2), 0);
    ASSERT_GT(CNFAUF(2 + 16), 0);
    ASSERT_EQ(put(2, 1, "x"), 0);
    ASSERT_EQ(put(2, 1, "yy"), 0);
    EXPECT_GT(CNF_OPTI(2), 0);
    EXPECT_GT(CNFAUF(2 + 4), 0);
    EXPECT_EQ(get(2, 1), "yy");
    EXPECT_EQ(put(2, 2, "z"), 0);
    EXPECT_EQ(CNFZU(18), 0);
    EXPECT_EQ(get(2, 2), "z");

    // The general configuration, found along VELK, the same way.
    ASSERT_EQ(CNFNEU(1), 0);
    ASSERT_EQ(put(1, 1100, "0123456789abcdef"), 0);
    ASSERT_EQ(put(1, 1100, "0123"), 0);
    EXPECT_GT(CNF_OPTI(1), 0);
    EXPECT_EQ(slurp(dir_ / "VELK75.CNF").size(), 4016u + 4);
    EXPECT_EQ(get(1, 1100), "0123");
}

// An old file with a directory of `count` entries and records stored right
// behind it.
Bytes old_file(uint16_t count, const std::vector<std::pair<uint16_t, std::string>>& records) {
    const uint32_t data = 16 + 8u * count;
    Bytes b(data, 0);
    velk::put_le16(b.data(), 600);
    velk::put_le16(b.data() + 2, count);
    uint32_t at = data;
    for (size_t i = 0; i < records.size(); ++i) {
        uint8_t* e = b.data() + 16 + 8 * i;
        velk::put_le16(e, records[i].first);
        velk::put_le16(e + 2, static_cast<uint16_t>(records[i].second.size()));
        velk::put_le32(e + 4, at);
        b.insert(b.end(), records[i].second.begin(), records[i].second.end());
        at += static_cast<uint32_t>(records[i].second.size());
    }
    velk::put_le32(b.data() + 4, at);
    return b;
}

TEST_F(Cnf, CompactionKeepsEveryIntactRecordOfADamagedDirectory) {
    // Directory order 5, 1, 2, 3, 4; data in the order 1, 2, 3, 4, 5 with a
    // dead gap of 7 bytes in front of 5.
    Bytes b = old_file(500, {{1, "eins......"},
                             {2, "zwei......"},
                             {3, "drei......"},
                             {4, "vier......"},
                             {6, "totes.."},
                             {5, "fuenf....."}});
    uint8_t* dir = b.data() + 16;
    velk::put_le16(dir + 8 * 4, 0);  // record 6 deleted: its bytes are dead
    std::rotate(dir, dir + 8 * 5, dir + 8 * 6);
    struct Case {
        const char* what;
        int entry;  // directory slot of the damaged entry (record 2 is in slot 2)
        uint16_t length;
        uint32_t offset;  // 0 keeps it
        const char* two;  // what record 2 reads afterwards
        std::vector<uint16_t> numbers;
    };
    // An entry outside the data goes; one inside another record's bytes
    // read before and keeps a copy of them.
    const Case cases[] = {
        {"length runs past the data", 2, 9000, 0, "#0", {1, 3, 4, 5}},
        {"offset inside the directory", 2, 10, 100, "#0", {1, 3, 4, 5}},
        {"offset inside record 1", 2, 10, 4016 + 3, "s......zwe", {1, 2, 3, 4, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CNF_RESET();
        Bytes bad = b;
        velk::put_le16(bad.data() + 16 + 8 * c.entry + 2, c.length);
        if (c.offset != 0) velk::put_le32(bad.data() + 16 + 8 * c.entry + 4, c.offset);
        spit(prd(), bad);
        int16_t r = 0;
        const std::string log = protocol_of([&] { r = CNF_OPTI(2); });
        EXPECT_GT(r, 0);
        EXPECT_NE(log.find("CNF_OPTI-"), std::string::npos);
        EXPECT_EQ(get(2, 1), "eins......");
        EXPECT_EQ(get(2, 2), c.two);
        EXPECT_EQ(get(2, 3), "drei......");
        EXPECT_EQ(get(2, 4), "vier......");
        EXPECT_EQ(get(2, 5), "fuenf.....");
        // The kept entries stand in ascending offset order.
        const Bytes after = slurp(prd());
        std::vector<uint16_t> numbers;
        uint32_t last = 0;
        for (int i = 0; i < 500; ++i) {
            const uint16_t n = velk::get_le16(after.data() + 16 + 8 * i);
            if (n == 0) continue;
            numbers.push_back(n);
            EXPECT_GT(velk::get_le32(after.data() + 16 + 8 * i + 4), last);
            last = velk::get_le32(after.data() + 16 + 8 * i + 4);
        }
        EXPECT_EQ(numbers, c.numbers);
        EXPECT_EQ(after.size(), 4016u + 10 * c.numbers.size());
    }
}

// Two entries that claim the same bytes: each keeps a copy of them, and
// writing either record leaves the other as it read.
TEST_F(Cnf, OverlappingEntriesEachKeepTheirBytes) {
    struct Entry {
        uint16_t number;
        int16_t length;
        uint32_t offset;
    };
    struct Case {
        const char* what;
        Entry first, second;  // in directory order, record 3 follows
        const char* one;      // what record 1 reads afterwards
        const char* two;
        size_t size;
    };
    // Data: 4 dead bytes, then "0123456789" at 4020 and "abcdef" at 4030.
    const Case cases[] = {
        {"inside", {1, 10, 4020}, {2, 4, 4024}, "0123456789", "4567", 4036},
        {"inside, listed first", {2, 4, 4024}, {1, 10, 4020}, "0123456789", "4567", 4036},
        {"straddling", {1, 10, 4020}, {2, 6, 4026}, "0123456789", "6789ab", 4038},
        {"equal", {2, 10, 4020}, {1, 10, 4020}, "0123456789", "0123456789", 4042},
        {"zero length inside", {1, 10, 4020}, {2, 0, 4024}, "0123456789", "#0", 4032},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CNF_RESET();
        Bytes b(4016, 0);
        velk::put_le16(b.data(), 700);
        velk::put_le16(b.data() + 2, 500);
        velk::put_le32(b.data() + 4, 4036);
        const std::string data = "xxxx0123456789abcdef";
        b.insert(b.end(), data.begin(), data.end());
        const Entry entries[] = {c.first, c.second, {3, 6, 4030}};
        for (int i = 0; i < 3; ++i) {
            velk::put_le16(b.data() + 16 + 8 * i, entries[i].number);
            velk::put_le16(b.data() + 16 + 8 * i + 2, static_cast<uint16_t>(entries[i].length));
            velk::put_le32(b.data() + 16 + 8 * i + 4, entries[i].offset);
        }
        spit(prd(), b);
        int16_t r = 0;
        const std::string log = protocol_of([&] { r = CNF_OPTI(2); });
        EXPECT_GT(r, 0);
        EXPECT_NE(log.find("CNF_OPTI-M"), std::string::npos) << log;
        EXPECT_EQ(slurp(prd()).size(), c.size);
        EXPECT_EQ(get(2, 1), c.one);
        EXPECT_EQ(get(2, 2), c.two);
        EXPECT_EQ(get(2, 3), "abcdef");

        // The same damage, written to instead: a same-length write to one
        // record moves it rather than overwriting the other's bytes.
        CNF_RESET();
        spit(prd(), b);
        const std::string before1 = get(2, 1), before2 = get(2, 2);
        if (c.first.length > 0 && c.second.length > 0) {
            EXPECT_EQ(put(2, 2, std::string(static_cast<size_t>(before2.size()), 'Z')), 0);
            EXPECT_EQ(get(2, 1), before1);
            EXPECT_EQ(put(2, 1, std::string(static_cast<size_t>(before1.size()), 'Y')), 0);
            EXPECT_EQ(get(2, 2), std::string(before2.size(), 'Z'));
        }
        EXPECT_EQ(get(2, 3), "abcdef");
    }
}

// A current file of records 81 to 85 stored back to back, with the dead
// bytes of a deleted record between 82 and 83; every record has a byte
// pattern of its own, so a record read from another's bytes shows.
struct DamageFixture {
    Bytes file{Bytes(4016, 0)};
    uint32_t offset[6] = {};  // of the data in directory slot i

    DamageFixture() {
        const std::pair<uint16_t, size_t> records[] = {{81, 40}, {82, 96}, {0, 30}, {83, 200}, {84, 337}, {85, 64}};
        velk::put_le16(file.data(), 700);
        velk::put_le16(file.data() + 2, 500);
        for (size_t i = 0; i < std::size(records); ++i) {
            const auto [number, length] = records[i];
            offset[i] = static_cast<uint32_t>(file.size());
            uint8_t* e = file.data() + 16 + 8 * i;
            velk::put_le16(e, number);
            velk::put_le16(e + 2, static_cast<uint16_t>(length));
            velk::put_le32(e + 4, offset[i]);
            for (size_t j = 0; j < length; ++j) file.push_back(static_cast<uint8_t>(number * 31 + j * 7));
        }
        velk::put_le32(file.data() + 4, static_cast<uint32_t>(file.size()));
    }
};

// Where two record contents first differ ("" when equal): short messages
// for records of thousands of bytes.
std::string difference(const std::string& got, const std::string& want) {
    if (got == want) return "";
    if (!got.empty() && got[0] == '#') return "read " + got;
    return file_damage::difference(got, want);
}

// What reading a record gives: its bytes, or "#" and the status.
std::string read_whole(int16_t number) {
    std::string buf(32767, '\0');
    const int16_t n = CNFLES(2, number, buf.data(), 32767);
    return n > 0 ? buf.substr(0, static_cast<size_t>(n)) : "#" + std::to_string(n);
}

// A damaged directory, then six large records written and the file
// compacted: every record that read before (or was missing) reads the same
// afterwards, every record written reads what was written, and the
// compacted file takes new records. Of entries that claim the same bytes
// each keeps its own copy; an entry that lies outside the file goes.
TEST_F(Cnf, CompactionAfterWritesKeepsEveryRecordThatRead) {
    const DamageFixture f;
    struct Edit {
        int slot;
        int at;  // byte in the entry: 0 number, 2 length, 4 offset
        int width;
        uint32_t value;
    };
    struct Case {
        const char* what;
        std::vector<Edit> edits;
        size_t cut = 0;          // bytes cut off the end of the file
        uint32_t next_free = 0;  // header value, 0 keeps it
    };
    const uint32_t o83 = f.offset[3];
    const Case cases[] = {
        {"offset outside, a length byte 0x7F over the next records", {{1, 4, 4, 0xA592AF11u}, {3, 3, 1, 0x7F}}},
        {"offset inside the directory", {{1, 4, 4, 100}}},
        {"offset behind the file", {{1, 4, 4, 90000}}},
        {"length past the end of the file", {{5, 3, 1, 0x7F}}},
        {"length byte 0x7F runs into the next record", {{1, 2, 1, 0x7F}}},
        {"negative length", {{3, 3, 1, 0x80}}},
        {"zero length", {{3, 2, 2, 0}}},
        {"entry inside another", {{1, 4, 4, o83 + 10}}},
        {"entry straddling the end of another", {{4, 4, 4, o83 + 150}}},
        {"two entries on the same bytes", {{1, 4, 4, o83}, {1, 2, 2, 200}}},
        {"two entries on the same bytes, listed in the other order", {{3, 4, 4, f.offset[1]}, {3, 2, 2, 96}}},
        {"record number twice", {{5, 0, 2, 84}}},
        {"file cut inside the last record", {}, 20},
        {"next free offset inside the last record", {}, 0, f.offset[5] + 10},
        {"next free offset behind the file", {}, 0, static_cast<uint32_t>(f.file.size()) + 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CNF_RESET();
        Bytes b = f.file;
        for (const Edit& e : c.edits) {
            for (int i = 0; i < e.width; ++i)
                b[static_cast<size_t>(16 + 8 * e.slot + e.at + i)] = static_cast<uint8_t>(e.value >> (8 * i));
        }
        if (c.next_free != 0) velk::put_le32(b.data() + 4, c.next_free);
        b.resize(b.size() - c.cut);
        spit(prd(), b);

        std::map<int16_t, std::string> expected;
        for (int16_t n = 81; n <= 85; ++n) {
            const std::string got = read_whole(n);
            if (got[0] != '#' || got == "#0") expected[n] = got;
        }
        EXPECT_EQ(expected[84].size(), 337u);
        for (int16_t n = 90; n < 96; ++n) {
            const std::string data(6000, static_cast<char>('a' + n - 90));
            if (put(2, n, data) == 0) expected[n] = data;
        }
        int16_t r = 0;
        const std::string log = protocol_of([&] { r = CNF_OPTI(2); });
        EXPECT_GE(r, 0) << log;
        for (const auto& [n, data] : expected) EXPECT_EQ(difference(read_whole(n), data), "") << "record " << n;
        EXPECT_EQ(put(2, 99, "danach"), 0);
        CNF_RESET();
        for (const auto& [n, data] : expected)
            EXPECT_EQ(difference(read_whole(n), data), "") << "record " << n << ", reopened";
        EXPECT_EQ(read_whole(99), "danach");
    }
}

// Random damage, then records written and the file compacted and widened:
// every routine answers with a status, and every record that read before
// (or was missing) reads the same afterwards, every one written what was
// written.
TEST_F(Cnf, RandomlyDamagedFilesLoseNoRecordThatRead) {
    ASSERT_EQ(CNFNEU(2), 0);
    for (int16_t n = 1; n <= 12; ++n) ASSERT_EQ(put(2, n, std::string(static_cast<size_t>(3 + n * 5), 'a' + n)), 0);
    for (int16_t n = 2; n <= 12; n += 3) ASSERT_EQ(put(2, n, std::string(static_cast<size_t>(n), 'z')), 0);
    const Bytes good = slurp(prd());
    std::mt19937 rng(2130);
    for (int round = 0, rounds = velk_test::rounds(400, 2000); round < rounds; ++round) {
        SCOPED_TRACE(round);
        CNF_RESET();
        Bytes b = good;
        for (int c = 0, n = 1 + static_cast<int>(rng() % 4); c < n; ++c) {
            const size_t at = rng() % 3 ? rng() % (16 + 8 * 14) : rng() % b.size();
            b[at] = static_cast<uint8_t>(rng());
        }
        if (rng() % 8 == 0) b.resize(rng() % b.size());
        spit(prd(), b);
        std::map<int16_t, std::string> expected;
        for (int16_t n = 1; n <= 12; ++n) {
            const std::string got = read_whole(n);
            if (got[0] != '#' || got == "#0") expected[n] = got;
        }
        for (int16_t n = 20, count = static_cast<int16_t>(rng() % 7); n < 20 + count; ++n) {
            const std::string data(static_cast<size_t>(1 + rng() % 9000), static_cast<char>('A' + n - 20));
            if (put(2, n, data) == 0) expected[n] = data;
        }
        protocol_of([] { CNF_OPTI(2); });
        for (const auto& [n, data] : expected) EXPECT_EQ(difference(read_whole(n), data), "") << "record " << n;
        CNF_EXPAND(2);
        CNF_RESET();
        for (const auto& [n, data] : expected)
            EXPECT_EQ(difference(read_whole(n), data), "") << "record " << n << ", widened";
    }
}

// Random damage to the directory, then records written: every record that
// read whole before and was not written itself reads the same afterwards
// (a write never goes over bytes that another entry claims).
TEST_F(Cnf, WritingRecordsNeverChangesAnotherThatReadWhole) {
    ASSERT_EQ(CNFNEU(2), 0);
    for (int16_t n = 1; n <= 10; ++n) ASSERT_EQ(put(2, n, std::string(static_cast<size_t>(4 + n), 'a' + n)), 0);
    const Bytes good = slurp(prd());
    std::mt19937 rng(21300);
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE(round);
        CNF_RESET();
        Bytes b = good;
        for (int c = 0, n = 1 + static_cast<int>(rng() % 3); c < n; ++c) {
            // Lengths and offsets of the ten entries.
            const size_t entry = 16 + 8 * (rng() % 10);
            const size_t at = entry + 2 + rng() % 6;
            b[at] = static_cast<uint8_t>(rng() % 2 ? rng() : b[at] + (rng() % 2 ? 1 : -1));
        }
        spit(prd(), b);
        std::vector<std::string> whole(11);
        for (int16_t n = 1; n <= 10; ++n) {
            std::string buf(40000, '\0');
            const int16_t stored = CNFLES(2, n, buf.data(), 0);
            const int16_t got = CNFLES(2, n, buf.data(), 32000);
            if (got > 0 && got == stored) whole[static_cast<size_t>(n)] = buf.substr(0, static_cast<size_t>(got));
        }
        const int16_t written = static_cast<int16_t>(1 + rng() % 10);
        const std::string& old = whole[static_cast<size_t>(written)];
        put(2, written, old.empty() ? std::string("neu") : std::string(old.size(), 'Z'));
        put(2, 30, "dazu");
        for (int16_t n = 1; n <= 10; ++n) {
            if (n == written || whole[static_cast<size_t>(n)].empty()) continue;
            EXPECT_EQ(get(2, n, 32000), whole[static_cast<size_t>(n)]) << n;
        }
    }
}

TEST_F(Cnf, WideningAnOldDirectory) {
    spit(prd(), old_file(100, {{20010, "Titel des Projekts"}, {20050, "optio"}}));
    EXPECT_EQ(get(2, 20010), "Titel des Projekts");
    EXPECT_GT(CNF_EXPAND(2), 0);
    const Bytes b = slurp(prd());
    EXPECT_EQ(velk::get_le16(b.data()), 700);
    EXPECT_EQ(velk::get_le16(b.data() + 2), 500);
    EXPECT_GE(velk::get_le32(b.data() + 4), 4016u);
    CNF_RESET();
    EXPECT_EQ(get(2, 20010), "Titel des Projekts");
    EXPECT_EQ(get(2, 20050), "optio");
    EXPECT_EQ(put(2, 1, "neu"), 0);  // appended behind the wide directory
    EXPECT_EQ(get(2, 20010), "Titel des Projekts");

    // An old file without records: new records still go behind the directory.
    CNF_RESET();
    spit(prd(), old_file(100, {}));
    EXPECT_GT(CNF_EXPAND(2), 0);
    EXPECT_EQ(put(2, 7, "sieben"), 0);
    EXPECT_EQ(get(2, 7), "sieben");
    EXPECT_EQ(velk::get_le32(slurp(prd()).data() + 4), 4016u + 6);

    // A current file is left alone.
    const Bytes current = slurp(prd());
    EXPECT_GT(CNF_EXPAND(2), 0);
    EXPECT_EQ(slurp(prd()), current);
}

TEST_F(Cnf, ReadingAnotherProjectsFileByPath) {
    fs::create_directory(dir_ / "ANDERES");
    spit(dir_ / "ANDERES" / "VELK7.PRD", old_file(500, {{20010, "anderes Projekt"}}));
    const std::string path = (dir_ / "ANDERES" / "VELK7.PRD").string() + std::string(1, '\0');
    char buf[40] = {};
    char* addr = buf;  // the record comes into the buffer itself
    EXPECT_EQ(CNF_PLES(0, path.data(), static_cast<int32_t>(path.size()), 20010, addr, 40), 15);
    EXPECT_EQ(std::string(buf, 15), "anderes Projekt");
    EXPECT_EQ(CNF_PLES(0, path.data(), static_cast<int32_t>(path.size()), 20011, addr, 40), 0);
    EXPECT_EQ(CNFAUF(2 + 4), 0);  // the state of the open files is untouched
    const std::string missing = (dir_ / "FEHLT" / "VELK7.PRD").string() + std::string(1, '\0');
    EXPECT_LT(CNF_PLES(0, missing.data(), static_cast<int32_t>(missing.size()), 20010, addr, 40), 0);
}

TEST_F(Cnf, SortCompare) {
    EXPECT_EQ(CNF_I4SORT(5, 3), 1);
    EXPECT_EQ(CNF_I4SORT(3, 5), 0);
    EXPECT_EQ(CNF_I4SORT(4, 4), 0);
    EXPECT_EQ(CNF_I4SORT(-1, -70000), 1);
}

}  // namespace

namespace {

// Memory refused at each allocation of a read or write of the general
// configuration: the answer is the record, or -8 (memory), never the -301 of
// a file that is not there, on which the print profiles offered to make their
// store anew; the file is not left marked as failed, nor open, and a write
// reads back old or new.
class CnfRefused : public Cnf {
  protected:
    void TearDown() override {
        plat::alloc_fail_disarm();
        Cnf::TearDown();
    }
};

TEST_F(CnfRefused, ARefusalIsNeitherAMissingFileNorAFailedOne) {
    ASSERT_EQ(CNFNEU(1), 0);
    ASSERT_EQ(put(1, 1210, "DRU75 count"), 0);
    const Bytes stored = slurp(dir_ / "VELK75.CNF");
    const std::string longer = "a profile record that is longer than the one stored";
    char buf[100] = {};
    struct Row {
        const char* name;
        std::function<int64_t()> run;
        std::function<bool(int64_t)> ok;
        std::function<void()> check;
    };
    const Row rows[] = {
        {"CNFLES", [&] { return int64_t{CNFLES(int16_t{1}, int16_t{1210}, buf, int16_t{100})}; },
         [](int64_t r) { return r == 11; }, [&] { EXPECT_EQ(slurp(dir_ / "VELK75.CNF"), stored); }},
        {"CNFSHR", [&] { return int64_t{put(1, 1210, longer)}; }, [](int64_t r) { return r == 0; },
         [&] {
             const std::string now = get(1, 1210);
             EXPECT_TRUE(now == "DRU75 count" || now == longer) << now;
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const int64_t steps = plat_test::allocation_walk(
            [&] {
                CNF_RESET();
                spit(dir_ / "VELK75.CNF", stored);
            },
            row.run,
            [&](const plat_test::AllocStep& step, int64_t result) {
                EXPECT_EQ(step.guarded, 0) << velk::guard_last_routine();
                EXPECT_TRUE(row.ok(result) || (step.refused && result == -8)) << "answered " << result;
                // Closed again as it was, and found again once memory is had.
                EXPECT_EQ(CNFAUF(int16_t{1 + 4}), 0);
                row.check();
            });
        EXPECT_GT(steps, 0);
    }
}

}  // namespace

namespace {

// Memory refused at each allocation of a write, with the file opened for
// the call or kept open by the program: the next read, with no fresh start
// in between, finds the old record after a failure and the new one after
// success, and the file is held open as it was.
TEST_F(CnfRefused, AReadAfterARefusedWriteWorks) {
    struct Row {
        const char* what;
        int16_t number;
        std::string data;  // empty: delete
    };
    const Row rows[] = {{"same size", 20010, "NEUES P B"}, {"deleted", 20020, ""}};
    for (const int16_t kind : {int16_t{1}, int16_t{2}}) {
        const fs::path file = kind == 1 ? dir_ / "VELK75.CNF" : prd();
        CNF_RESET();
        ASSERT_EQ(CNFNEU(kind), 0);
        ASSERT_EQ(put(kind, 20010, "PROJEKT A"), 0);
        ASSERT_EQ(put(kind, 20020, "KOORDINATEN"), 0);
        CNF_RESET();
        const Bytes stored = slurp(file);
        // The general configuration opened for the call, the project file
        // held open by the program.
        for (const bool kept_open : {kind == 2}) {
            for (const Row& r : rows) {
                SCOPED_TRACE(std::string(r.what) + ", kind " + std::to_string(kind) + (kept_open ? ", kept open" : ""));
                CNF_RESET();
                spit(file, stored);
                const std::string old_value = get(kind, r.number);
                const std::string new_value = r.data.empty() ? "#0" : r.data;
                const int64_t steps = plat_test::allocation_walk(
                    [&] {
                        CNF_RESET();
                        spit(file, stored);
                        if (kept_open) {
                            ASSERT_GT(CNFAUF(static_cast<int16_t>(kind + 16)), 0);
                        }
                    },
                    [&] { return int64_t{CNFSHR(kind, r.number, r.data.data(), static_cast<int16_t>(r.data.size()))}; },
                    [&](const plat_test::AllocStep& step, int64_t result) {
                        EXPECT_EQ(step.guarded, 0) << velk::guard_last_routine();
                        EXPECT_TRUE(result == 0 || (step.refused && result == -8)) << "answered " << result;
                        const std::string now = get(kind, r.number);
                        EXPECT_EQ(now, result == 0 ? new_value : old_value) << "answered " << result;
                        if (r.number != 20020) {
                            EXPECT_EQ(get(kind, 20020), "KOORDINATEN");
                        }
                        EXPECT_EQ(CNFAUF(static_cast<int16_t>(kind + 4)) > 0, kept_open) << "open as it was";
                    });
                EXPECT_GT(steps, 0);
            }
        }
    }
}

}  // namespace
