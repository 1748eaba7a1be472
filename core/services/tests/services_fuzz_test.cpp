// Damaged files of the service layer: text table files and configuration
// record files with flipped bytes, fields set to 0, -1 or huge values, cuts
// and extensions. Every reader answers with a status, never a crash (the
// test build runs under AddressSanitizer), and reading alone never changes
// the file. Fixed seeds and round counts.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "block/heap.h"
#include "file_damage.h"
#include "filesys/fileio.h"
#include "platform/files.h"
#include "platform/process.h"
#include "runtime/fmtio.h"
#include "screen/registry.h"
#include "test_dir.h"
#include "velk/cnf.h"
#include "velk/texts.h"
#include "velk/texts_table.h"

namespace {

using file_damage::damage;
using file_damage::difference;
using file_damage::read_file;
using file_damage::write_file;

// Runs each test in a temporary folder that is both the current folder and $VELK, and puts the
// earlier folder and variable back afterwards.
class ServicesFuzz : public ::testing::Test {
  protected:
    void SetUp() override {
        block::heap_reset();
        ASSERT_EQ(_HEAP_INI(), 0);
        screen::registry_reset();
        velk::texts::reset();
        dir_ = tmp_.path();
        plat::current_dir(old_cwd_);
        plat::set_current_dir(dir_);
        // Remembers whether the variable existed, so that TearDown can remove it again instead of
        // leaving it set but empty.
        had_velk_ = plat::env_get("VELK", old_velk_);
        plat::env_set("VELK", dir_);
        CNF_RESET();
    }
    void TearDown() override {
        CNF_RESET();
        velk::texts::reset();
        rt::close(rt::kProtocolUnit);
        plat::set_current_dir(old_cwd_);
        if (had_velk_)
            plat::env_set("VELK", old_velk_);
        else
            plat::env_unset("VELK");
        block::heap_reset();
    }
    std::string path(const std::string& name) const { return dir_ + "/" + name; }

    plat_test::TempDir tmp_;
    std::string dir_, old_cwd_, old_velk_;
    bool had_velk_ = false;
};

// Copying the text touches every byte the table claims for it, so an address or length that points
// outside the table shows up under AddressSanitizer even though callers drop the result. A length
// of 0 or less gives an empty string.
std::string lookup(int16_t n) {
    velk::addr32_t address = 0;
    int16_t length = 0;
    PTIND(n, address, length);
    return length > 0 ? std::string(velk::from_addr<char>(address), static_cast<size_t>(length)) : std::string();
}

TEST_F(ServicesFuzz, DamagedTextTablesAreRefusedOrReadInsideTheFile) {
    std::vector<velk::texttab::Text> texts;
    // Makes 20 texts, numbered 30100 to 30157 in steps of 3, with varying lengths and an inner
    // zero between two lines. Text 30100 starts with 20 times 'S', as 30100 % 37 is 19 and 30100 %
    // 26 is 18.
    for (uint32_t n = 30100; n < 30160; n += 3)
        texts.push_back({n, std::string(1 + n % 37, static_cast<char>('A' + n % 26)) + '\0' + "zweite Zeile", ""});
    std::string error;
    ASSERT_TRUE(velk::texttab::sort_texts(texts, error));
    const std::vector<uint8_t> table = velk::texttab::build_table(texts);
    const std::string good(table.begin(), table.end());
    std::mt19937 rng(20261213);
    int opened = 0;
    for (int round = 0; round < 400; ++round) {
        SCOPED_TRACE(round);
        const std::string bad = damage(good, rng, 256);
        write_file(path("F.PTX"), bad);
        // Attached by name, then once more as an open file of the caller.
        if (PTAUF2(int16_t{1}, "F.PTX", 5) == 0) {
            ++opened;
            // The range starts below the first stored number and ends above the last, so missing
            // numbers are looked up as well as stored ones.
            for (int16_t n = 30095; n < 30165; ++n) {
                lookup(n);
                char field[80];
                int16_t length = 0;
                PTZEIL(n, field, sizeof field, int16_t{80}, length);
                // A reported length above the field size would lead a caller to read past its
                // buffer.
                ASSERT_LE(length, 80);
                char buffer[100];
                PTLESB(n, buffer, length, int16_t{100});
                ASSERT_LE(length, 100);
            }
            PTAUF2(int16_t{2}, "", 0);
        }
        std::string z = path("F.PTX");
        z.push_back('\0');
        const int16_t file = C_OPEN(z.data(), static_cast<int32_t>(z.size()), int16_t{0x20});
        // Damage changes only the contents, so opening the plain file must succeed in every round.
        // Whether it is a usable table is decided at PTI_ANMLD.
        ASSERT_GT(file, 0);
        const int32_t owner = PTI_ANMLD(file);
        // Only an accepted registration is taken back, while the file itself is closed either way.
        if (owner > 0) {
            for (int16_t n = 30095; n < 30165; n += 2) lookup(n);
            PTI_ABMLD(owner);
        }
        C_CLOSE(file);
        EXPECT_EQ(difference(read_file(path("F.PTX")), bad), "");
    }
    // Guards against a test that passes because nearly every damaged table was refused at once.
    EXPECT_GT(opened, 80);  // the damage often leaves a table to read
}

TEST_F(ServicesFuzz, DamagedRecordFilesAreReadWithoutChange) {
    ASSERT_EQ(CNFNEU(int16_t{2}), 0);
    for (int16_t n = 1; n <= 20; ++n) {
        // Record n holds 1 + n * 13 bytes of one letter: 14 times 'b' for record 1, 260 times 'u'
        // for record 20. The remainder is taken before the 1 is added.
        const std::string data(static_cast<size_t>(1 + n * 13 % 300), static_cast<char>('a' + n));
        ASSERT_EQ(CNFSHR(int16_t{2}, n, data.data(), static_cast<int16_t>(data.size())), 0);
    }
    // Lets go of the project file before its bytes are taken as the undamaged pattern.
    CNF_RESET();
    const std::string good = read_file(path("VELK7.PRD"));
    std::mt19937 rng(1312);
    std::vector<char> buf(40000);
    int opened = 0;
    for (int round = 0; round < 400; ++round) {
        SCOPED_TRACE(round);
        // Drops what is held of the previous round's file before it is overwritten, so that this
        // round reads the new bytes.
        CNF_RESET();
        const std::string bad = damage(good, rng, 16 + 8 * 24);
        write_file(path("VELK7.PRD"), bad);
        if (CNFAUF(int16_t{2}) > 0) {
            ++opened;
            // Records 1, 7 and 20 were written; -1, 0 and 21 never were, so both sides of the
            // stored range are tried.
            for (int16_t n : {int16_t{-1}, int16_t{0}, int16_t{1}, int16_t{7}, int16_t{20}, int16_t{21}}) {
                CNFLES(int16_t{2}, n, buf.data(), int16_t{0});
                // The limit of 32000 fits in the 40000-byte buffer, so a damaged length field must
                // not make the read exceed the request.
                ASSERT_LE(CNFLES(int16_t{2}, n, buf.data(), int16_t{32000}), 32000);
            }
            CNFZU(int16_t{2});
        }
        const std::string p = path("VELK7.PRD") + std::string(1, '\0');
        // Reading by path is tried in every round, also when CNFAUF refused the file.
        for (int16_t n : {int16_t{1}, int16_t{13}, int16_t{20}})
            ASSERT_LE(CNF_PLES(int16_t{0}, p.data(), static_cast<int32_t>(p.size()), n, buf.data(), int16_t{500}), 500);
        EXPECT_EQ(difference(read_file(path("VELK7.PRD")), bad), "");
    }
    EXPECT_GT(opened, 200);  // most damage still leaves a file to read
}

}  // namespace
