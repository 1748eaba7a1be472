// Opening, closing, checking and regeneration.
#include <algorithm>

#include "dindex_fixture.h"
#include "filesys/dirs.h"
#include "platform/memory.h"

namespace {

using namespace dindex_test;

std::string current_folder() {
    std::string p;
    plat::current_dir(p);
    return p;
}

TEST_F(IndexTest, OpenResults) {
    EXPECT_EQ(INFOAUF(int16_t{1}), 1);  // created from the folder and opened
    EXPECT_EQ(INFOAUF(int16_t{1}), 0);  // already open: nothing changes
    INFOZU(int16_t{1});
    EXPECT_EQ(INFOZU(int16_t{10}), -1);  // no other project's database open

    // A header of another version: refused, and the file is left as it is.
    std::vector<uint8_t> b = read_bytes(db());
    b[2] = 71;
    write_file(db(), std::string(b.begin(), b.end()));
    EXPECT_EQ(INFOAUF(int16_t{1}), -1);
    EXPECT_EQ(read_bytes(db()), b);
    // DIS_INFOCHK replaces it by a regenerated one.
    EXPECT_EQ(DIS_INFOCHK(int16_t{0}), 0);
    EXPECT_EQ(read_bytes(db())[2], 70);

    // Another process holds the file without sharing: locked.
    plat::OpenSpec exclusive;
    exclusive.access = plat::Access::kReadWrite;
    exclusive.share = plat::Share::kNone;
    const int32_t h = plat::file_open(db().string(), exclusive);
    ASSERT_GT(h, 0);
    EXPECT_EQ(INFOAUF(int16_t{1}), -4);
    plat::file_close(h);

    // The system project has no database: -3, nothing created there.
    EXPECT_EQ(INFOAUF(int16_t{10}), -3);
    EXPECT_FALSE(stdfs::exists(root_ / "VELK" / "DATINFO7.DIS"));
    EXPECT_EQ(stdfs::current_path(), proj());
    // The system folder is missing: -10.
    stdfs::remove_all(root_ / "VELK");
    EXPECT_EQ(INFOAUF(int16_t{10}), -10);
    EXPECT_EQ(stdfs::current_path(), proj());
}

TEST_F(IndexTest, SystemProjectFromTheSystemFolderOpensNothing) {
    stdfs::current_path(root_ / "VELK");
    EXPECT_EQ(INFOAUF(int16_t{10}), 0);
    EXPECT_FALSE(stdfs::exists(root_ / "VELK" / "DATINFO7.DIS"));
}

TEST_F(IndexTest, OtherProjectsStackWithoutLosingTheCurrentOne) {
    // A database in the system project with one described file.
    stdfs::current_path(root_ / "VELK");
    ASSERT_EQ(INFOAUF(int16_t{1}), 1);
    ASSERT_EQ(INFOTWR(int16_t{0}, "SYS.DAT", 7, "Systemdatei", 11), 0);
    INFOZU(int16_t{1});
    stdfs::current_path(proj());
    open_db();
    ASSERT_EQ(INFOTWR(int16_t{0}, "OWN.DAT", 7, "eigene", 6), 0);

    // The linked project is the current one here: a second database of this
    // folder, then the system project's on top of it.
    ASSERT_EQ(INFOAUF(int16_t{11}), 1);
    ASSERT_EQ(INFOAUF(int16_t{10}), 1);
    EXPECT_EQ(stdfs::current_path(), root_ / "VELK");
    EXPECT_EQ(INFOAUF(int16_t{10}), 0);  // already in the system folder: nothing parked
    char d[40];
    EXPECT_EQ(INFOTRD(int16_t{0}, "SYS.DAT", 7, d, 40), 0);
    EXPECT_EQ(INFOZU(int16_t{10}), 0);
    EXPECT_EQ(stdfs::current_path(), proj());
    EXPECT_EQ(INFOZU(int16_t{10}), 0);
    EXPECT_EQ(INFOZU(int16_t{10}), -1);  // back at the current project

    // The current project's database is still open and usable.
    EXPECT_EQ(INFOTRD(int16_t{0}, "OWN.DAT", 7, d, 40), 0);
    EXPECT_EQ(std::string(d, 6), "eigene");
    EXPECT_EQ(INFOTWR(int16_t{0}, "LATER.DAT", 9, "danach", 6), 0);
    close_db();
    open_db();
    EXPECT_EQ(INFOTRD(int16_t{0}, "LATER.DAT", 9, d, 40), 0);
}

TEST_F(IndexTest, DescriptionThroughProjectNotation) {
    stdfs::current_path(root_ / "VELK");
    ASSERT_EQ(INFOAUF(int16_t{1}), 1);
    ASSERT_EQ(INFOTWR(int16_t{0}, "SYS.DAT", 7, "Systemdatei", 11), 0);
    INFOZU(int16_t{1});
    stdfs::current_path(proj());
    open_db();
    char d[40];
    EXPECT_EQ(DIS_INFOTRC("<VELK>SYS.DAT", 14, d, 40), 0);
    EXPECT_EQ(std::string(d, 11), "Systemdatei");
    EXPECT_EQ(DIS_INFOTRC("<VELK>NONE.DAT", 15, d, 40), -1);
    EXPECT_EQ(DIS_INFOTRC("<VELKSYS.DAT", 13, d, 40), -2);
    EXPECT_EQ(stdfs::current_path(), proj());
    EXPECT_EQ(INFOZU(int16_t{10}), -1);
}

TEST_F(IndexTest, NoMemoryForAnotherProjectIsAFailure) {
    block::heap_reset();  // every allocation fails
    const std::string before = current_folder();
    EXPECT_EQ(INFOAUF(int16_t{10}), -2);
    EXPECT_EQ(current_folder(), before);
    EXPECT_EQ(INFOZU(int16_t{10}), -1);
}

TEST_F(IndexTest, RegenerationFollowsTheFolder) {
    write_file(proj() / "KEEP.TXT", "keep");
    write_file(proj() / "GONE.TXT", "gone");
    write_file(proj() / "GROW.DAT", "1");
    open_db();
    ASSERT_EQ(INFOTWR(int16_t{0}, "GROW.DAT", 8, "waechst", 7), 0);
    close_db();

    stdfs::remove(proj() / "GONE.TXT");
    write_file(proj() / "NEW.TXT", "brand new");
    write_file(proj() / "GROW.DAT", "1234567");
    write_file(proj() / "GRA00101.VLK", "line one\n*Achse eins\n");
    write_file(proj() / "TOOLONGNAME.TXT", "x");  // no valid key: not taken
    stdfs::create_directories(proj() / "SUB");

    open_db();
    int16_t count = 0;
    const std::vector<std::string> before = protocol_lines();
    ASSERT_EQ(DIS_UPDEXI(int16_t{0}, count), 0);
    EXPECT_EQ(count, 5);  // KEEP, GROW, NEW, GRA00101 and alignment 1
    EXPECT_TRUE(read_record(key("GONE.TXT")).empty());
    EXPECT_EQ(read_record(key("KEEP.TXT")).size(), 96u);
    const std::vector<uint8_t> added = read_record(key("NEW.TXT"));
    ASSERT_EQ(added.size(), 96u);
    EXPECT_EQ(size_of(added), 9);
    EXPECT_EQ(flags_of(added), 2);  // no kind definitions: a text file
    const std::vector<uint8_t> grown = read_record(key("GROW.DAT"));
    ASSERT_EQ(grown.size(), 96u);
    EXPECT_EQ(size_of(grown), 7);
    EXPECT_EQ(field(grown, 14, 7), "waechst");  // description kept
    EXPECT_TRUE(read_record(key("TOOLONG.TXT")).empty());
    // A data file of alignment 1 with alignment 1 absent: a virtual alignment.
    const std::vector<uint8_t> virt = read_record("+   1       ");
    ASSERT_EQ(virt.size(), 96u);
    EXPECT_EQ(flags_of(virt), 8);
    EXPECT_EQ(field(virt, 76, 18), "virtuelle Achse   ");
}

TEST_F(IndexTest, RegenerationDropsDuplicatesAndTakesListedAlignments) {
    open_db();
    ASSERT_EQ(INFOTWR(int16_t{0}, "A.DAT", 5, "a", 1), 0);
    close_db();
    // A second record with the same key behind the first.
    std::vector<uint8_t> b = read_bytes(db());
    const Head h = head_of(b);
    std::vector<uint8_t> dup = record_of(b, 1);
    b.resize(static_cast<size_t>(h.highest + 2) * 96);
    std::copy(dup.begin(), dup.end(), b.begin() + (h.highest + 1) * 96);
    velk::put_le16(&b[6], static_cast<uint16_t>(h.highest + 1));
    velk::put_le32(&b[12], 0);
    velk::put_le32(&b[20], static_cast<uint32_t>(h.change + 1));
    write_file(db(), std::string(b.begin(), b.end()));
    write_file(proj() / "A.DAT", "a");

    dindex::set_alignment_lister([](int16_t* numbers, int16_t, int16_t& count) {
        numbers[0] = 12;
        count = 1;
    });
    open_db();
    int16_t count = 0;
    ASSERT_EQ(DIS_UPDEXI(int16_t{0}, count), 0);
    EXPECT_EQ(count, 2);
    close_db();
    const std::vector<uint8_t> after = read_bytes(db());
    int with_key = 0;
    for (int n = 1; n <= head_of(after).highest; ++n) with_key += field(record_of(after, n), 0, 12) == key("A.DAT");
    EXPECT_EQ(with_key, 1);
    open_db();
    const std::vector<uint8_t> axis = read_record("+  12       ");
    ASSERT_EQ(axis.size(), 96u);
    EXPECT_EQ(flags_of(axis), 4);
    EXPECT_EQ(field(axis, 76, 18), "Achse             ");
}

TEST_F(IndexTest, ProjectKindOfAFolder) {
    const std::string cur = current_folder();
    std::string lower = cur;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    struct Case {
        std::string path;
        int16_t kind;
    } cases[] = {
        {cur + "\\X.DAT", 0}, {lower + "\\x.dat", 0}, {cur + "\\", 0},
        {"<VELK>X.DAT", 1},   {"<PROJ>X.DAT", 0},     {"\\SOMEWHERE\\ELSE\\X.DAT", 2},
    };
    for (Case& c : cases) {
        int16_t reserved = 5;
        c.path.push_back('\0');
        EXPECT_EQ(DIS_PRJART(reserved, c.path.data(), static_cast<int32_t>(c.path.size())), c.kind) << c.path;
        EXPECT_EQ(reserved, 0);
    }
}

// Memory refused anywhere in the comparison is -8, never a kind guessed.
TEST_F(IndexTest, ProjectKindUnderRefusedMemoryIsNoKind) {
    std::string path = current_folder() + "\\X.DAT";
    path.push_back('\0');
    for (const char* p : {path.c_str(), "<VELK>X.DAT"}) {
        const std::string given(p, std::strlen(p) + 1);
        int16_t reserved = 0;
        const int16_t clean = DIS_PRJART(reserved, given.data(), static_cast<int32_t>(given.size()));
        bool fired = true;
        for (int64_t k = 1; fired && k < 500; ++k) {
            plat::alloc_fail_arm(k);
            const int16_t kind = DIS_PRJART(reserved, given.data(), static_cast<int32_t>(given.size()));
            fired = plat::alloc_fail_fired();
            plat::alloc_fail_disarm();
            if (fired)
                EXPECT_EQ(kind, -8) << p << " k=" << k;
            else
                EXPECT_EQ(kind, clean) << p;
        }
        EXPECT_FALSE(fired) << p;
    }
}

}  // namespace
