// The network file reader and the network store on small network files
// written here, in a project folder of the test's own.
#include "kanal/reader.h"

#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "block/blocks.h"
#include "dindex/dindex.h"
#include "kanal/drawstate.h"
#include "kanal/editor.h"
#include "kanal/geometry.h"
#include "kanal_fixture.h"
#include "ptbase/coordindex.h"
#include "ptbase/numindex.h"
#include "ptbase/pdb.h"
#include "ptbase/store.h"
#include "recedit/linestore.h"
#include "velk/tokens.h"

namespace stdfs = std::filesystem;

namespace kanal_test {

class KanalProject : public KanalScreen {
  protected:
    void SetUp() override {
        KanalScreen::SetUp();
        block::blocks_reset();
        ASSERT_EQ(_BLKINI(int16_t{0}), 0);
        TOK_RESET();
        KANVER1(int16_t{0});
        kanal::drawstate_reset();
        old_cwd_ = stdfs::current_path();
        stdfs::current_path(dir_);
    }
    void TearDown() override {
        KANVER1(int16_t{0});
        kanal::drawstate_reset();
        ptbase::pdb_reset();
        ptbase::coordindex_reset();
        ptbase::numindex_reset();
        ptbase::store_reset();
        stdfs::current_path(old_cwd_);
        block::blocks_reset();
        KanalScreen::TearDown();
    }
    // A network file with CR LF line ends.
    static void kan(int16_t network, const std::string& lines) {
        std::string text;
        std::istringstream in(lines);
        for (std::string l; std::getline(in, l);) text += l + "\r\n";
        std::ofstream(kanal::kan_name(network), std::ios::binary) << text;
    }
    static int16_t read(int16_t network, int16_t flags, VS* out = nullptr) {
        VS h;
        std::memset(&h, 0, sizeof h);
        h.NETZ = network;
        int16_t status = -1;
        KANEIN(flags, h, status);
        if (out != nullptr) *out = h;
        return status;
    }
    // Record n of the stored block file.
    static IS stored(int16_t network, int32_t n) {
        IS r;
        std::memset(&r, 0, sizeof r);
        std::string name = kanal::kan_name(network);
        name.replace(name.size() - 3, 3, "BLK");
        std::ifstream in(name, std::ios::binary);
        in.seekg(static_cast<std::streamoff>(kanal::record_position(n)));
        in.read(reinterpret_cast<char*>(&r), sizeof r);
        return r;
    }
    static std::string text(const char* field, size_t n) {
        std::string s(field, n);
        while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
        return s;
    }
    stdfs::path old_cwd_;
};

}  // namespace kanal_test

namespace {

using kanal_test::KanalProject;
using kanal_test::seen;

const char* const kNet = "NETZ\n SHERKUNFT=KAN-DATEI\n";

using KanalReader = KanalProject;

TEST_F(KanalReader, OnlyProjectAndNetworkIsNoNetwork) {
    kan(1, std::string("PROJEKT\n AGEBER=\"Stadt\", PNUMMER=7\n") + kNet);
    EXPECT_EQ(read(1, 0), 1);
    EXPECT_TRUE(seen().empty());
    EXPECT_FALSE(stdfs::exists("KAN00100.BLK")) << "a failed read leaves no block file";
}

TEST_F(KanalReader, OutfallTakesTheInvertOfItsInflow) {
    kan(2, std::string(kNet) +
               "SCHACHT A, 105.0\n RECHTS=0, HOCH=0\n"
               "HALTUNG A, B, 101.0, 100.5\n NENNWEITE=300, PRO=\"Kreis\"\n"
               "SCHACHT B, 104.0\n RECHTS=50, HOCH=0\n");
    VS h;
    ASSERT_EQ(read(2, 0, &h), 0);
    EXPECT_EQ(+h.NSATZ, 2);
    EXPECT_EQ(+h.FLAG & (kanal::kFromFile | kanal::kCentre), kanal::kFromFile | kanal::kCentre);
    const IS a = stored(2, 1), b = stored(2, 2);
    EXPECT_EQ(text(a.AKNOT, 18), "A");
    EXPECT_EQ(text(a.EKNOT, 18), "B");
    EXPECT_EQ(text(b.EKNOT, 18), "$$END");
    EXPECT_FLOAT_EQ(+b.SA, 100.5f);
    EXPECT_EQ(+a.HWD, 30);
    EXPECT_EQ(+a.BPROF, 300);
    EXPECT_DOUBLE_EQ(+a.R2, 50.0);
    EXPECT_DOUBLE_EQ(+a.HLEN, 50.0);
    EXPECT_NEAR(+a.GEF, 10.0f, 1e-4);
    EXPECT_EQ(+a.NNF, 1);
    EXPECT_EQ(+a.NF[0], 2);
    EXPECT_EQ(+b.NVG, 1);
    EXPECT_EQ(+b.VG[0], 1);
    EXPECT_EQ(+a.SLANG, 1000);
    EXPECT_NEAR(+a.UFS, 101.0f - 0.30f - 0.030f, 1e-4);
    EXPECT_EQ(std::string(a.ISVER, 4), "V007");
    EXPECT_EQ(text(a.PROART, 40), "Kreis") << "PRO in a pipe block is its profile";
}

TEST_F(KanalReader, OverflowsOfOneManhole) {
    kan(3, std::string(kNet) +
               "SCHACHT A, 105\n"
               "HALTUNG A, B, 101, 100\n NENNWEITE=300\n* a comment between parameter lines\n RWAND=12\n"
               "ENTLASTUNG A, C, 101, 100\n"
               "* a comment between blocks\n"
               "ENTLASTUNG A, D, 101, 100\n"
               "SCHACHT B, 104\nSCHACHT C, 104\nSCHACHT D, 104\n");
    ASSERT_EQ(read(3, 0), 0);
    const int16_t flags[3] = {100, 100, 1};
    for (int32_t n = 1; n <= 3; ++n) {
        const IS r = stored(3, n);
        EXPECT_EQ(+r.FLAG, flags[n - 1]) << n;
        ASSERT_EQ(+r.NNS, 3) << n;
        EXPECT_EQ(+r.NFS[0], 1);
        EXPECT_EQ(+r.NFS[1], 2);
        EXPECT_EQ(+r.NFS[2], 3);
        EXPECT_EQ(text(r.SKNOT, 18), "A");
    }
    EXPECT_EQ(+stored(3, 1).HWD, 12) << "a wall thickness read stays";
    EXPECT_EQ(text(stored(3, 3).EKNOT, 18), "D");
}

TEST_F(KanalReader, AreasBeyondThePipesLastGoToTheAreaFile) {
    struct Case {
        const char* areas;
        int16_t count;
        uintmax_t bytes;
    };
    const Case cases[] = {
        {" 1NRFL=F1, 1FL=0.5, 1BEF=40, 1EIN=10\n 2NRFL=F2, 2FL=0.7\n 3NRFL=F3, 3FL=1.5\n", 2, 32},
        {" 1NRFL=F1, 1FL=0.5\n 2NRFL=F2, 2FL=0, 2EIN=0\n 3NRFL=F3, 3FL=1.5\n", 1, 16},
    };
    for (const Case& c : cases) {
        kan(4, std::string(kNet) + "SCHACHT A, 105\nHALTUNG A, B, 101, 100\n" + c.areas + "SCHACHT B, 104\n");
        VS h;
        ASSERT_EQ(read(4, 0, &h), 0) << c.areas;
        const IS r = stored(4, 1);
        EXPECT_EQ(+r.FLANZ, c.count);
        EXPECT_EQ(+r.FLPOS, 0);
        EXPECT_EQ(text(r.FLNR, 5), "F3");
        EXPECT_FLOAT_EQ(+r.FLGR, 1.5f);
        EXPECT_NE(+h.FLAG & kanal::kHasAreas, 0);
        ASSERT_EQ(stdfs::file_size("KAN00400.FLA"), c.bytes);
        std::ifstream in("KAN00400.FLA", std::ios::binary);
        char first[16];
        in.read(first, sizeof first);
        EXPECT_EQ(std::string(first, 5), "F1   ");
        KANVER1(int16_t{0});
        stdfs::remove("KAN00400.BLK");
    }
}

TEST_F(KanalReader, UnknownNamesInLoadAndCheckMode) {
    const std::string sart = std::string(kNet) + "SCHACHT A, 105\n SART=3\n";
    kan(5, sart);
    EXPECT_EQ(read(5, 0), 1);
    EXPECT_TRUE(seen().empty()) << "no message in load mode";
    script("<Enter>");
    EXPECT_EQ(read(5, kanal::kReadCheck), 1);
    ASSERT_EQ(seen().size(), 1u);
    EXPECT_TRUE(seen()[0].shows("Fehler in Zeile 4: unbekanntes Kennwort bzw. Parameter SART.")) << seen()[0].all();

    kan(5, std::string(kNet) + "SCHACHT A, 105\n QQQ=3\n");
    for (int16_t flags : {int16_t{0}, kanal::kReadCheck}) {
        seen().clear();
        script("<Enter>");
        EXPECT_EQ(read(5, flags), 1);
        ASSERT_EQ(seen().size(), 1u) << flags;
        EXPECT_TRUE(seen()[0].shows("Fehler in Zeile 4: QQQ ist ung\x81ltiges Kennwort oder Parametername!"))
            << seen()[0].all();
    }
    seen().clear();
    EXPECT_EQ(read(5, kanal::kReadQuiet), 1);
    EXPECT_EQ(read(5, kanal::kReadSilent), 1);
    EXPECT_TRUE(seen().empty());
}

TEST_F(KanalReader, Duplicates) {
    kan(6, std::string(kNet) + "SCHACHT A, 105\nHALTUNG A, B, 101, 100\nENTLASTUNG A, B, 101, 100\nSCHACHT B, 104\n");
    script("<Enter>");
    EXPECT_EQ(read(6, 0), 1);
    ASSERT_EQ(seen().size(), 1u);
    EXPECT_TRUE(seen()[0].shows("Fehler in Zeile 5: Haltung A-B")) << seen()[0].all();
    EXPECT_TRUE(seen()[0].shows("bereits in Zeile 4 definiert!")) << seen()[0].all();

    kan(6, std::string(kNet) + "SCHACHT A, 105\nSCHACHT A, 104\n");
    seen().clear();
    EXPECT_EQ(read(6, 0), 1);
    EXPECT_TRUE(seen().empty()) << "a duplicate manhole is silent in load mode";
    script("<Enter>");
    EXPECT_EQ(read(6, kanal::kReadCheck), 1);
    ASSERT_EQ(seen().size(), 1u);
    EXPECT_TRUE(seen()[0].shows("Fehler in Zeile 4: Schacht A")) << seen()[0].all();
}

TEST_F(KanalReader, NinthNeighbourStaysOutOfTheLists) {
    std::string lines = std::string(kNet) + "SCHACHT Z, 100\n";
    for (int i = 1; i <= 9; ++i)
        lines += "SCHACHT M" + std::to_string(i) + ", 105\nHALTUNG M" + std::to_string(i) + ", Z, 101, 100\n";
    kan(7, lines);
    ASSERT_EQ(read(7, 0), 0);
    const IS z = stored(7, 1);
    EXPECT_EQ(+z.NVG, 8);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(+z.VG[i], i + 2);
    EXPECT_EQ(+z.NNF, 0) << "the word after the list is untouched";
}

TEST_F(KanalReader, MoreRecordsThanSixteenBitsNeverWritten) {
    std::string lines = "NETZ\n SHERKUNFT=OHNE\n";
    for (int i = 1; i <= 32768; ++i) lines += "SCHACHT S" + std::to_string(i) + ", 1\n";
    kan(8, lines);
    script("<Enter>");
    EXPECT_EQ(read(8, 0), 1);
    EXPECT_FALSE(stdfs::exists("KAN00800.BLK"));
}

TEST_F(KanalReader, MissingFileAndFaultyMark) {
    script("<Enter>");
    EXPECT_EQ(read(9, 0), 1);
    ASSERT_EQ(seen().size(), 1u);
    EXPECT_TRUE(seen()[0].shows("Die Datei KAN00900.VLK wurde nicht gefunden!")) << seen()[0].all();
    seen().clear();
    EXPECT_EQ(read(9, kanal::kReadQuiet), 1);
    EXPECT_TRUE(seen().empty());

    int16_t n = 9;
    KZ_VER(int16_t{1}, n, int16_t{0});
    kan(9, std::string(kNet) + "SCHACHT A, x\n");
    EXPECT_EQ(read(9, 0), 1);
    EXPECT_EQ(KZ_VER(int16_t{10}, n, int16_t{0}) & 4, 4);
    kan(9, std::string(kNet) + "SCHACHT A, 1\n");
    EXPECT_EQ(read(9, 0), 1) << "a faulty file is read in check mode only";
    EXPECT_EQ(read(9, kanal::kReadCheck), 0);
    EXPECT_EQ(KZ_VER(int16_t{10}, n, int16_t{0}) & 4, 0);
}

TEST_F(KanalReader, TextInTheEditorIsRead) {
    kan(14, std::string(kNet) + "SCHACHT A, 105\nHALTUNG A, B, 101, 100\nSCHACHT B, 104\n");
    char name[] = "KAN01400.VLK";
    int16_t handle = 0, status = -1;
    int32_t count = 0;
    CDDLES(int16_t{0}, handle, name, sizeof name, count, status);
    ASSERT_EQ(status, 0);
    ASSERT_EQ(count, 5);
    // Edited in the editor, not yet saved.
    CDEWRT(handle, 3, "SCHACHT Q, 105", 14, int16_t{14}, status);
    CDEWRT(handle, 4, "HALTUNG Q, B, 101, 100", 22, int16_t{22}, status);
    ASSERT_EQ(read(14, 0), 0);
    EXPECT_EQ(text(stored(14, 1).SKNOT, 18), "Q");
    CDDZU(int16_t{0}, handle, status);
}

TEST_F(KanalReader, RedrawReadsOnlyShownGoodNetworks) {
    kan(11, std::string(kNet) + "SCHACHT A, 105\nHALTUNG A, B, 101, 100\nSCHACHT B, 104\n");
    kan(12, std::string(kNet) + "SCHACHT A, 105\nHALTUNG A, B, 101, 100\nSCHACHT B, 104\n");
    int16_t shown = 11, faulty = 12;
    KZ_VER(int16_t{3}, shown, int16_t{0});
    KZ_VER(int16_t{3}, faulty, int16_t{0});
    KZ_VER(int16_t{8}, faulty, int16_t{0});
    KANALL();
    EXPECT_EQ(kanal::registry_count(), 0) << "the sewer drawing is off";
    kanal::set_drawing(true);
    KANALL();
    EXPECT_EQ(kanal::registry_count(), 1);
    VS h;
    std::memset(&h, 0, sizeof h);
    h.NETZ = 12;
    int16_t status = 0;
    KANVER(int16_t{1}, h, status);
    EXPECT_EQ(status, 1) << "the faulty network is not read";
}

using KanalStore = KanalProject;

// A fixed base: the stored date stamp has a resolution of two seconds, and
// two stamps taken from the clock a moment apart could fall either side.
void set_time(const char* name, int hours) {
    std::tm t{};
    t.tm_year = 2025 - 1900;
    t.tm_mon = 2;
    t.tm_mday = 3;
    t.tm_hour = 9;
    t.tm_isdst = -1;
    const auto base = std::chrono::file_clock::from_sys(std::chrono::system_clock::from_time_t(std::mktime(&t)));
    stdfs::last_write_time(name, base + std::chrono::hours(hours));
}

TEST_F(KanalStore, NewDateStampReadsTheFileAgain) {
    const std::string first = std::string(kNet) + "SCHACHT A, 105\nHALTUNG A, B, 101, 100\nSCHACHT B, 104\n";
    const std::string other = std::string(kNet) + "SCHACHT X, 105\nHALTUNG X, Y, 101, 100\nSCHACHT Y, 104\n";
    kan(10, first);
    set_time("KAN01000.VLK", 0);
    ASSERT_EQ(read(10, 0), 0);
    ASSERT_TRUE(stdfs::exists("KANALNTZ.VLK"));
    KANVER1(int16_t{0});

    // Same size and date stamp: the stored network is used.
    kan(10, other);
    set_time("KAN01000.VLK", 0);
    VS h;
    ASSERT_EQ(read(10, 0, &h), 0);
    EXPECT_EQ(text(stored(10, 1).AKNOT, 18), "A");
    EXPECT_GT(+h.LUN, 0);
    IS r;
    ASSERT_TRUE(kanal::read_record(h.LUN, 1, r));
    EXPECT_EQ(text(r.AKNOT, 18), "A");
    KANVER1(int16_t{0});

    set_time("KAN01000.VLK", 48);
    ASSERT_EQ(read(10, 0), 0);
    EXPECT_EQ(text(stored(10, 1).AKNOT, 18), "X");
}

TEST_F(KanalStore, PointAddedReadsTheNetworkAgain) {
    ASSERT_EQ(PDB_AUF(int16_t{0}), 0);
    const auto add = [](const char* number, double e, double n) {
        ptbase::PKT_SATZ p{};
        const int16_t db = 0;
        PDB_PINI(db, p);
        std::memset(p.number, ' ', sizeof p.number);
        std::memcpy(p.number, number, std::strlen(number));
        p.easting = e;
        p.northing = n;
        return PDB_PNEU(db, int16_t{0x0131}, p);
    };
    for (const char* m : {"A", "X"}) ASSERT_GT(add(m, 0, 0), 0);
    for (const char* m : {"B", "Y"}) ASSERT_GT(add(m, 50, 0), 0);
    // Manhole points from the point database: no NETZ line.
    kan(13, "SCHACHT A, 105\nHALTUNG A, B, 101, 100\nSCHACHT B, 104\n");
    set_time("KAN01300.VLK", 0);
    ASSERT_EQ(read(13, 0), 0);
    EXPECT_DOUBLE_EQ(+stored(13, 1).R2, 50.0);
    EXPECT_GT(+stored(13, 1).INP, 0);
    KANVER1(int16_t{0});

    kan(13, "SCHACHT X, 105\nHALTUNG X, Y, 101, 100\nSCHACHT Y, 104\n");
    set_time("KAN01300.VLK", 0);
    ASSERT_EQ(read(13, 0), 0);
    EXPECT_EQ(text(stored(13, 1).AKNOT, 18), "A") << "taken from the store";
    KANVER1(int16_t{0});

    ASSERT_GT(add("Z", 7, 7), 0);
    ASSERT_EQ(read(13, 0), 0);
    EXPECT_EQ(text(stored(13, 1).AKNOT, 18), "X") << "read again after the point was added";
    KANVER1(int16_t{0});
    PDB_ZU(int16_t{0});
}

TEST_F(KanalStore, DamagedStoredFormIsReadAgain) {
    kan(15, std::string(kNet) + "SCHACHT A, 105\nHALTUNG A, B, 101, 100\nSCHACHT B, 104\n");
    set_time("KAN01500.VLK", 0);
    ASSERT_EQ(read(15, 0), 0);
    KANVER1(int16_t{0});
    // A block file cut short, and a directory with a torn last record.
    stdfs::resize_file("KAN01500.BLK", 100);
    stdfs::resize_file("KANALNTZ.VLK", 128 + 60);
    script("<Enter>");
    VS h;
    ASSERT_EQ(read(15, 0, &h), 0);
    EXPECT_EQ(+h.NSATZ, 2);
    EXPECT_EQ(stdfs::file_size("KAN01500.BLK"), 1024u);
    EXPECT_EQ(stdfs::file_size("KANALNTZ.VLK"), 256u) << "the header and a new end record";
    KANVER1(int16_t{0});

    // A header that claims more records than its block file holds.
    std::string dir;
    {
        std::ifstream in("KANALNTZ.VLK", std::ios::binary);
        dir.assign((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    VS v;
    std::memcpy(&v, dir.data(), sizeof v);
    v.NSATZ = 40000;
    std::memcpy(dir.data(), &v, sizeof v);
    std::ofstream("KANALNTZ.VLK", std::ios::binary) << dir;
    ASSERT_EQ(read(15, 0, &h), 0);
    EXPECT_EQ(+h.NSATZ, 2);
}

TEST_F(KanalStore, DirectoryEntryOverTheEndRecord) {
    std::string dir;
    for (int16_t n : {int16_t{3}, int16_t{7}}) {
        VS v;
        std::memset(v.NTEXT, ' ', sizeof v.NTEXT);
        VS_INI(0, v);
        v.NETZ = n;
        dir.append(reinterpret_cast<const char*>(&v), sizeof v);
    }
    dir.append(128, static_cast<char>(0xFF));
    std::ofstream("KANALNTZ.VLK", std::ios::binary) << dir;
    VS h;
    std::memset(h.NTEXT, ' ', sizeof h.NTEXT);
    VS_INI(0, h);
    h.NETZ = 5;
    int16_t status = 0;
    EXPECT_EQ(KAN_NTZ(int16_t{1}, h, "KAN00500.VLK", 12, int16_t{5}, status), 0);
    std::ifstream in("KANALNTZ.VLK", std::ios::binary);
    std::string got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(got.size(), 4u * 128);
    const int16_t want[3] = {3, 7, 5};
    for (int i = 0; i < 3; ++i) {
        VS v;
        std::memcpy(&v, got.data() + i * 128, 128);
        EXPECT_EQ(+v.NETZ, want[i]);
    }
    EXPECT_EQ(got.substr(384), std::string(128, static_cast<char>(0xFF)));
}

TEST_F(KanalStore, RegistryRemovesAndClears) {
    VS a;
    std::memset(&a, 0, sizeof a);
    a.NETZ = 4;
    a.LUN = 0;
    int16_t status = 0;
    KANVER(int16_t{2}, a, status);
    EXPECT_EQ(kanal::registry_count(), 1);
    VS ask;
    std::memset(&ask, 0, sizeof ask);
    ask.NETZ = 4;
    KANVER(int16_t{1}, ask, status);
    EXPECT_EQ(status, 0);
    KANVER(int16_t{8}, ask, status);
    EXPECT_EQ(kanal::registry_count(), 0);

    VS unknown;
    std::memset(&unknown, 0x5A, sizeof unknown);
    unknown.NETZ = 6;
    KANVER(int16_t{8}, unknown, status);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&unknown), sizeof unknown), std::string(128, '\0'));
    KANVER(int16_t{1}, unknown, status);
    EXPECT_EQ(status, 1);
}

}  // namespace

namespace {

TEST_F(KanalStore, BlockFileAndDirectoryAreDescribedInTheFileIndex) {
    ASSERT_GE(INFOAUF(int16_t{1}), 0);
    kan(5, std::string(kNet) + "SCHACHT A, 105\nHALTUNG A, B, 101, 100\nSCHACHT B, 104\n");
    ASSERT_EQ(read(5, 0), 0);
    struct Case {
        const char *file, *description;
    };
    for (const Case c : {Case{"KAN00500.BLK", "Kanalnetz 5"}, Case{"KANALNTZ.VLK", "Kanalnetze"}}) {
        std::string name = c.file;
        char description[41] = {};
        ASSERT_EQ(INFOTRD(int16_t{0}, name.data(), static_cast<int32_t>(name.size()), description, 40), 0) << c.file;
        EXPECT_EQ(text(description, 40), c.description);
        uint8_t record[dindex::kRecordSize];
        ASSERT_EQ(INFORD(int16_t{0}, name.data(), static_cast<int32_t>(name.size()), int16_t{0}, record), 0);
        EXPECT_EQ(record[12] | record[13] << 8, 1) << c.file << " is a binary file";
    }
    INFOZU(int16_t{1});
}

}  // namespace
