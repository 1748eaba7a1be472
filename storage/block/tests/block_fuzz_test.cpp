// Damaged files of both record-file forms, status tables and list stores:
// truncated, with random bytes or random header fields. Every reader must answer with a status, never crash
// (the test build runs under AddressSanitizer). Seeded with a fixed round
// count, so every machine runs the same cases.
#include <gtest/gtest.h>

#include <random>

#include "block/lvs.h"
#include "block/stb.h"
#include "file_damage.h"
#include "mdb_fixture.h"
#include "platform/files.h"
#include "screen/registry.h"
#include "rounds.h"

using namespace mdb_test;

namespace {

// Makes sound files, damages copies of them and drives the readers over the result. The readers
// check few values: a refusal is a good answer, and what counts is that nothing crashes and that
// the sets they open are closed again.
class MdbFuzzTest : public MdbTest {
  protected:
    // A sound record file with box entries, reserved records, gaps and free pairs.
    std::string seed_mdb() {
        const int16_t set = neu(1, "SEED.MDB", 1, 0, 2);
        // The lengths vary without any chance in them: record 1 gets 1 + 13 = 14 bytes, record 16
        // gets 1 + 208 % 200 = 9.
        for (int32_t n = 1; n <= 30; ++n) put(set, n, record_data(n, static_cast<size_t>(1 + n * 13 % 200)));
        put(set, -1, "reserved");
        // Deletes 3, 12, 21 and 30. TruncatedFilesGiveErrors relies on 30 being gone.
        for (int32_t n = 3; n <= 30; n += 9) del(set, n);
        EXPECT_EQ(zu(3, set), 0);
        return read_file(path("SEED.MDB"));
    }

    // Works on its own copy, so damage does not add up over the rounds. It draws straight from the
    // generator, whose sequence the C++ standard fixes; the library's distributions could differ
    // between machines.
    static std::string mutate(std::string s, std::mt19937& rng) {
        switch (rng() % 4) {
            case 0:  // truncated
                // The new length lies between 0 and the old one, so an empty file and an untouched
                // one both occur.
                s.resize(rng() % (s.size() + 1));
                break;
            case 1:  // random bytes anywhere
                // The check for an empty string also keeps the modulo below from dividing by zero.
                for (int k = 0, n = 1 + static_cast<int>(rng() % 16); k < n && !s.empty(); ++k)
                    s[rng() % s.size()] = static_cast<char>(rng());
                break;
            case 2:  // random header and table words, keeping magic and version
                for (int k = 0, n = 1 + static_cast<int>(rng() % 6); k < n && s.size() > 8; ++k) {
                    // An even offset from 4 to 402 at most: a draw of 7 gives 4 + 7 / 2 * 2 = 10.
                    // In a short file the bound of size - 8 keeps both bytes of the word inside
                    // the string.
                    const size_t at = 4 + (rng() % std::min<size_t>(s.size() - 8, 400)) / 2 * 2;
                    put16(s, at, static_cast<int32_t>(rng()));
                }
                break;
            default:  // random file
                s.assign(rng() % 9000, '\0');
                for (char& c : s) c = static_cast<char>(rng());
                // Random bytes would begin with these two letters only once in 65536 files, so
                // about half of the files get them put in.
                if (s.size() >= 2 && rng() % 2) {
                    s[0] = 'F';
                    s[1] = 'B';
                }
        }
        return s;
    }

    // Every reader of a record file; writes too when it opened for writing.
    static void read_mdb(const std::string& name, bool dump) {
        // The order matters: mode 1 comes first and may write the file back, so modes 2 and 3 then
        // read what a damaged set was turned into.
        for (int16_t mode : {1, 2, 3}) {
            const int16_t set = MDB_AUF(mode, name.data(), static_cast<int32_t>(name.size()));
            if (set <= 0) continue;
            walk(set, 0, nullptr);
            std::string out;
            // Numbers on both sides of zero: -1 is the reserved record of the seed, 1000 is in no
            // seed.
            for (int32_t n : {-2, -1, 1, 2, 7, 1000}) {
                get(set, n, out);
                // Entry only: success only with a length a record may have.
                int16_t entry = 64, length = 0, flags = 0;
                int32_t record = n;
                if (MDB_LES(entry, set, record, velk::addr32_t{0}, int16_t{0}, length, flags) == 0) {
                    EXPECT_TRUE(length >= 1 && length <= 32752) << n << ": " << length;
                }
            }
            MDB_INFO(1, set);
            MDB_CHK(1, set, 99);
            MDB_TEST(set, 0);
            if (dump) MDB_DUMP(255, set);
            // Changes a set whose tables may be damaged, then walks it again, so that what the
            // writing routines left behind is read once more before it is stored.
            if (mode == 1) {
                put(set, 0, "fuzz");
                put(set, 5, std::string(300, 'z'));
                del(set, 2);
                MDB_REORG(set, 99);
                walk(set, 0, nullptr);
                MDB_ZU(1, set);
            }
            // Closes the set in each mode, also after the write-back above; the test counts open
            // sets after every round.
            MDB_ZU(2, set);
            block_test::protocol_lines().clear();
        }
        // Asked by name with no set open, and also when all three modes refused the file.
        MDB_HINFO(1, name.data(), static_cast<int32_t>(name.size()));
    }

    // Takes the answer of either opening routine, MDA_AUF or MDA_AUF5, and closes the set itself.
    // A refused file ends here.
    static void read_fb(int16_t set) {
        if (set <= 0) return;
        std::vector<char> buf(65536);
        int16_t mode = 1, record = 0, length = 0, flags = 0;
        // Only -1 ends the reading early, other errors go on to the next call. The limit of 400
        // stops a damaged file from keeping the loop running forever.
        for (int i = 0; i < 400; ++i)
            if (MDA_LES(mode, set, record, velk::to_addr(buf.data()), 32000, length, flags) == -1) break;
        // Then direct reading by number; 200 is above the numbers of the seed records, which end
        // at 180.
        for (int16_t n : {1, 2, 3, 200}) {
            int16_t direct = 0, r = n;
            MDA_LES(direct, set, r, velk::to_addr(buf.data()), 32000, length, flags);
        }
        MDA_ZU(0, set);
    }
};

}  // namespace

TEST_F(MdbFuzzTest, DamagedFilesGiveAStatusNeverACrash) {
    std::mt19937 rng(20261212);
    const std::string mdb = seed_mdb();
    std::vector<OldRecord> old;
    // Mixes the cases by remainders: record 21 gets number 0 because 7 divides it, 21 bytes, flag
    // 1 and a last field of 0. Records 40, 80, 120 and 160 have no data at all.
    for (int i = 1; i <= 180; ++i)
        old.push_back(OldRecord{static_cast<int16_t>(i % 7 ? i : 0), record_data(i, static_cast<size_t>(i % 40)),
                                static_cast<int16_t>(i % 2), i % 3 ? -1 : 0});
    const std::string fb = make_fb(old, 200);
    const std::string par = make_paragraph(old, 200);

    const int count = velk_test::rounds(80, 400);
    for (int rounds = 0; rounds < count; ++rounds) {
        write_file(path("F.MDB"), mutate(mdb, rng));
        // The dump runs only in every fourth round.
        read_mdb("F.MDB", rounds % 4 == 0);
        write_file(path("F.DAT"), mutate(fb, rng));
        read_fb(MDA_AUF(0, "F.DAT", 5));
        write_file(path("F.PAR"), mutate(par, rng));
        read_fb(MDA_AUF5("F.PAR", 5));
        block_test::protocol_lines().clear();
        // Nothing stays open behind the readers' backs.
        ASSERT_EQ(BLKINFO(4, 0), 0) << rounds;
    }
}

TEST_F(MdbFuzzTest, TruncatedFilesGiveErrors) {
    const std::string mdb = seed_mdb();
    // Taken from two words of the seed's header and not from the file's size, so the last case
    // cuts 20 bytes before the end that the header states.
    const int32_t end = i32_at(mdb, 6) + i32_at(mdb, 32);
    const struct {
        size_t keep;
        int16_t read_write, read_only;  // MDB_AUF modes 1 and 2
    } cases[] = {{0, -263, -263}, {100, -263, -263}, {4096, -263, 0}, {static_cast<size_t>(end) - 20, -263, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keep);
        write_file(path("T.MDB"), mdb.substr(0, c.keep));
        const int16_t rw = auf(1, "T.MDB");
        // A set number differs from run to run of the cases, so any success is folded to 0 before
        // it is compared.
        EXPECT_EQ(rw > 0 ? 0 : rw, c.read_write);
        const int16_t ro = auf(2, "T.MDB");
        EXPECT_EQ(ro > 0 ? 0 : ro, c.read_only);
        if (ro > 0) {
            // Records cut off are reported; the others still read.
            int16_t status = 0;
            walk(ro, 0, &status);
            std::string out;
            // With 4096 bytes kept the set opens but the data of record 1 is gone; with only the
            // last 20 bytes missing it still reads.
            EXPECT_EQ(get(ro, 1, out), c.keep > 4096 ? 0 : -261);
            // Record 30 was deleted in the seed, so it fails however much of the file is kept.
            EXPECT_LT(get(ro, 30, out), 0);
            zu(2, ro);
        }
        EXPECT_EQ(BLKINFO(4, 0), 0);
    }
    // An FB image cut inside a record's data: that record reports a read error.
    std::vector<OldRecord> old = {{1, "first", 0, -1}, {2, std::string(300, 'x'), 0, 0}};
    const std::string fb = make_fb(old, 2);
    // The second record has 300 bytes of data, so losing the last 100 leaves the first one whole.
    write_file(path("T.DAT"), fb.substr(0, fb.size() - 100));
    const int16_t set = MDA_AUF(0, "T.DAT", 5);
    ASSERT_GT(set, 0);
    std::vector<char> buf(512);
    int16_t mode = 0, record = 1, length = 0, flags = 0;
    EXPECT_EQ(MDA_LES(mode, set, record, velk::to_addr(buf.data()), 512, length, flags), 0);
    record = 2;
    EXPECT_EQ(MDA_LES(mode, set, record, velk::to_addr(buf.data()), 512, length, flags), -240);
    EXPECT_TRUE(block_test::protocol_has(" *** MDA_LES"));
    MDA_ZU(0, set);
}

// ---- status tables and the list store --------------------------------------

namespace {

using file_damage::damage;

// Tries the handles 1 to 199 and counts those POZ_ZEIG answers with 0. The count means something
// only after the registry reset in SetUp.
int live_objects() {
    int n = 0;
    for (int16_t h = 1; h < 200; ++h) {
        velk::addr32_t a = 0;
        if (POZ_ZEIG(h, a) == 0) ++n;
    }
    return n;
}

class StbFuzzTest : public block_test::BlockTest {
  protected:
    void SetUp() override {
        BlockTest::SetUp();
        screen::registry_reset();
    }

    // A table file with an appendix and records; key kind 1 (4 bytes) or 8 (a double).
    std::string seed_stb(const std::string& name, int16_t key_type) {
        // The key starts at byte 2, so even the 8-byte key ends at byte 10 of 14. Key kind 3 takes
        // the 4-byte path as well.
        const int16_t reclen = 14, keylen = key_type == 8 ? 8 : 4, keyoff = 2, applen = 6;
        // The length passed counts the zero byte at the end of the name, here and in STB_AUF
        // below.
        const int16_t h = STB_NEU(int16_t{1}, name.c_str(), static_cast<int32_t>(name.size()) + 1, reclen, key_type,
                                  keylen, keyoff, applen);
        EXPECT_GT(h, 0);
        char appendix[6] = {'A', 'P', 'P', 'X', 1, 2};
        STB_AHSHR(h, velk::to_addr(appendix));
        // Forty different keys in rising order: multiples of 7 up to 273, or multiples of 3.5 up
        // to 136.5 for the double.
        for (int i = 0; i < 40; ++i) {
            uint8_t rec[14] = {};
            rec[0] = static_cast<uint8_t>(i);
            if (key_type == 8)
                velk::put_f64(rec + 2, i * 3.5);
            else
                velk::put_le32(rec + 2, static_cast<uint32_t>(i * 7));
            STB_SHR(h, int16_t{0}, velk::to_addr(rec));
        }
        EXPECT_EQ(STB_ZU(int16_t{0}, h), 0);
        return read_file(path(name));
    }

    // Every reading message of a table: information, records, searches, appendix.
    static void read_table(int16_t h) {
        // STB_LES and STB_AHLES get an address but no size, so the buffer must hold whatever
        // length a damaged header gets through; 70000 is more than any 16-bit length.
        std::vector<uint8_t> buf(70000, 0);
        const velk::addr32_t a = velk::to_addr(buf.data());
        for (int16_t key = 1; key <= 12; ++key) STB_INFO(h, key);
        const int16_t count = STB_INFO(h, int16_t{7});
        // Record numbers at the edges: below the first, the first two, the last, one past it and
        // the largest. The count comes from the damaged table itself and may be anything.
        for (int16_t n :
             {int16_t{-1}, int16_t{0}, int16_t{1}, int16_t{2}, count, static_cast<int16_t>(count + 1), int16_t{0x7fff}})
            STB_LES(h, n, a);
        for (int k = 0; k < 6; ++k) {
            // Sets only the start of the search key; for k = 1 a 4-byte key is 0x14141414, far
            // above the seed's 273. A longer key goes on into what the reads above left in the
            // buffer.
            std::fill(buf.begin(), buf.begin() + 16, static_cast<uint8_t>(k * 20));
            int16_t position = 0;
            STB_ESUCH(h, a, position);
            STB_SUCH(h, a);
        }
        STB_AHLES(h, a);
        velk::addr32_t image = 0;
        int32_t size = 0;
        STB_INFMEM(int16_t{0}, h, image, size);
    }
};

}  // namespace

TEST_F(StbFuzzTest, DamagedTablesGiveAStatusAndStayUnwritten) {
    std::mt19937 rng(20261213);
    const std::string seeds[] = {seed_stb("SEED1.STB", 1), seed_stb("SEED8.STB", 8), seed_stb("SEED3.STB", 3)};
    const std::string name = path("F.STB");
    for (int round = 0; round < 600; ++round) {
        SCOPED_TRACE(round);
        // Takes the three key kinds in turn, 200 rounds each, from the unchanged seed every time.
        const std::string bad = damage(seeds[round % 3], rng, 64);
        write_file(name, bad);
        const int16_t h = STB_AUF(int16_t{1}, name.c_str(), static_cast<int32_t>(name.size()) + 1);
        if (h > 0) {
            read_table(h);
            // Closes before the file is compared below, so that a write at closing would be
            // noticed.
            EXPECT_EQ(STB_ZU(int16_t{0}, h), 0);
        } else {
            EXPECT_LT(h, 0);
        }
        // Reading never writes the file back.
        EXPECT_EQ(file_damage::difference(read_file(name), bad), "");
        // The same bytes from inside another file.
        plat::OpenSpec spec;
        spec.access = plat::Access::kRead;
        const int32_t file = plat::file_open(name, spec);
        if (file > 0) {
            int32_t position = 0;
            // Loads from a file the test opened itself, so the test also closes it, whether or not
            // a table came out.
            const int16_t t = STB_LADE(int16_t{0}, static_cast<int16_t>(file), position, int32_t{0});
            if (t > 0) {
                read_table(t);
                STB_ZU(int16_t{2}, t);
                POZ_LOE(t);
            }
            plat::file_close(file);
        }
        // Nothing stays open behind the reader's back.
        ASSERT_EQ(live_objects(), 0);
    }
}

class LvsFuzzTest : public block_test::BlockTest {};

TEST_F(LvsFuzzTest, DamagedListsStayInsideTheBuffer) {
    std::mt19937 rng(1213);
    std::vector<uint8_t> sound(300, 0);
    LvsControl list{};
    LVS_INI(list, velk::to_addr(sound.data()), static_cast<int16_t>(sound.size()));
    for (int16_t s = 1; s <= 5; ++s) {
        // A copy, since LVS_ANEU takes the section as a variable and the loop still needs its own
        // number.
        int16_t section = s;
        LVS_ANEU(list, int16_t{9}, int16_t{0}, section);
        for (int16_t type = 1; type <= 4; ++type) {
            // Type and length go together: type 1 is 3 bytes of 'b', type 4 is 12 bytes of 'e'.
            const std::string data(static_cast<size_t>(type * 3), static_cast<char>('a' + type));
            LVS_ALLG(int16_t{2}, list, s, type, velk::to_addr(data.data()), static_cast<int16_t>(data.size()));
        }
    }
    const std::string image(sound.begin(), sound.end());
    for (int round = 0; round < 2000; ++round) {
        SCOPED_TRACE(round);
        std::string bad = damage(image, rng, 300);
        // The list's own buffer is exactly as long as its capacity says.
        std::vector<uint8_t> buf(std::max<size_t>(bad.size(), 1), 0);
        std::copy(bad.begin(), bad.end(), buf.begin());
        // Filled in by hand and not through LVS_INI: the routines meet the damaged bytes with
        // nothing but address and capacity given.
        LvsControl l{velk::to_addr(buf.data()), static_cast<int16_t>(buf.size()), 0, 0};
        char text[300];
        std::vector<uint8_t> out(300);
        float a = 0, b = 0;
        // Sections 0 and 6 and type 5 lie just outside what the sound list was given.
        for (int16_t s = 0; s <= 6; ++s) {
            int16_t section = s;
            LVS_ASUCH(int16_t{0}, l, section);
            LVS_ASUCH(int16_t{1}, l, section);
            LVS_ASUCH(int16_t{2}, l, section);
            for (int16_t type = 1; type <= 5; ++type) {
                LVS_ALLG(int16_t{1}, l, s, type, velk::to_addr(out.data()), int16_t{300});
                LVS_TEXT(int16_t{1}, l, s, type, text, 300);
                LVS_PKTL(l, s, type, text, 20);
                LVS_WINK(int16_t{1}, l, s, type, a, b);
            }
        }
        LVS_AFREI(l);
        LVS_ENDE(l);
        int16_t type = 0;
        // Steps of 7 ignore where entries begin, so reading can start in the middle of one.
        for (int16_t off = 0; off < static_cast<int16_t>(buf.size()); off = static_cast<int16_t>(off + 7))
            C_LVS_SLES(l, off, type, velk::to_addr(out.data()), int16_t{300});
        // Changes stay inside the buffer too.
        LVS_ALOE(l, int16_t{2});
        int16_t fresh = 0;
        LVS_ANEU(l, int16_t{1}, int16_t{3}, fresh);
        LVS_ALLG(int16_t{2}, l, int16_t{4}, int16_t{9}, velk::to_addr(text), int16_t{40});
        LVS_WINK(int16_t{2}, l, int16_t{1}, int16_t{2}, a, b);
        C_LVS_SLOE(l, static_cast<int16_t>(rng() % buf.size()));
        LVS_DUMP(l);
        // Whatever the damage and the changes did, the list may not claim more bytes than its
        // buffer has.
        ASSERT_LE(l.used, static_cast<int16_t>(buf.size()));
    }
}
