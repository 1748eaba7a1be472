// Directories, drives, disk space and temporary files.
#include "filesys/dirs.h"

#include <map>

#include "filesys/fileio.h"
#include "filesys_fixture.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "runtime/fmtio.h"

using namespace fs_test;

namespace {

class FilesysDirs : public FolderTest {};

// The steps build on each other: the current folder moves from PROJ to NEW, back to PROJ and on to
// OTHER, and each relative name is resolved from where the step before it ended.
TEST_F(FilesysDirs, CurrentDirectoryAndFolders) {
    Name path;
    const std::string cwd = sys_upper(stdfs::current_path());
    // GETPATH answers the length of the path, while CURDIR below answers 0 for the same text.
    EXPECT_EQ(GETPATH(path.buf, sizeof path.buf), static_cast<int16_t>(cwd.size()));
    EXPECT_EQ(path.str(), cwd);
    EXPECT_EQ(CURDIR(0, path.buf, sizeof path.buf), 0);
    EXPECT_EQ(path.str(), cwd);
    // Drives count from 1 for "A", so 3 is "C"; argument 0 asks for the current one.
    EXPECT_EQ(CURDSK(0), 3);
    EXPECT_EQ(CURDSK(1), -1);
    Name sub("new");
    EXPECT_EQ(MKDIR(sub.buf, sizeof sub.buf), 0);
    // The name is written back in upper case, so the second MKDIR meets exactly the folder just
    // made.
    EXPECT_EQ(sub.str(), "NEW");
    EXPECT_TRUE(stdfs::is_directory("NEW"));
    EXPECT_EQ(MKDIR(sub.buf, sizeof sub.buf), -183);
    // The lower-case name must still find the folder NEW.
    Name in("new"), up("..");
    EXPECT_EQ(CHDIR(in.buf, sizeof in.buf), 0);
    EXPECT_EQ(stdfs::current_path(), root_ / "PROJ" / "NEW");
    EXPECT_EQ(SETPATH(up.buf, sizeof up.buf), 0);
    // A drive letter before a relative path leaves it relative: from PROJ this leads to its
    // sibling OTHER.
    Name drive("C:..\\OTHER");
    EXPECT_EQ(SETPATH(drive.buf, sizeof drive.buf), 0);
    EXPECT_EQ(stdfs::current_path(), root_ / "OTHER");
    Name bad("E:\\X");
    EXPECT_EQ(SETPATH(bad.buf, sizeof bad.buf), -1);
    // Given as a full path, since the current folder is now OTHER and NEW lies under PROJ.
    Name gone(sys_upper(root_ / "PROJ" / "NEW"));
    EXPECT_EQ(REMDIR(gone.buf, sizeof gone.buf), 0);
    EXPECT_FALSE(stdfs::exists(root_ / "PROJ" / "NEW"));
    Name withdrive("d:\\x"), without("\\x");
    // The letter counts in lower case too, and a path without a drive gives 0.
    EXPECT_EQ(GIDISK(withdrive.buf, sizeof withdrive.buf), 4);
    EXPECT_EQ(GIDISK(without.buf, sizeof without.buf), 0);
}

TEST_F(FilesysDirs, DiskSpaceOfTheCurrentFileSystem) {
    EXPECT_GE(AVAILX(0), 0);
    EXPECT_GE(AVAILX(3), 0);  // "C" is the same tree (its free space moves with other work)
    EXPECT_LT(AVAILX(5), 0);
    EXPECT_EQ(TDISK(0), 0);
    EXPECT_EQ(TDISK(7), -1);
    int32_t spc = 0, free_clusters = -1, bps = 0, total = 0;
    EXPECT_EQ(DSKPROPS(0, spc, free_clusters, bps, total), 0);
    // Sectors per cluster times bytes per sector: a cluster is expected to hold 4096 bytes.
    EXPECT_EQ(spc * bps, 4096);
    EXPECT_GE(total, free_clusters);
    // Beyond 2 TiB the count in KiB stays at the largest 32-bit value.
    EXPECT_EQ(filesys::free_kib(uint64_t{3} << 40), INT32_MAX);
    // Just below the limit the count is exact: 2^40 bytes are 2^30 KiB, whereas the 3 * 2^40 bytes
    // above would be 3 * 2^30 and exceed INT32_MAX.
    EXPECT_EQ(filesys::free_kib(uint64_t{1} << 40), int32_t{1} << 30);
    Name root("\\"), none("\\NO\\SUCH");
    EXPECT_EQ(ISNTFS(root.buf, sizeof root.buf), 1);
    // A path that does not exist gives -1, distinct from the 1 for the root.
    EXPECT_EQ(ISNTFS(none.buf, sizeof none.buf), -1);
    EXPECT_EQ(FILESYS_NETDREXI(root.buf, sizeof root.buf), -1);
}

TEST_F(FilesysDirs, TemporaryDataFilesAreNamedRegisteredAndDeleted) {
    Name kind("ABC"), name;
    // Three characters of kind, the folder number 0, four more characters and ".TMP" make 12.
    EXPECT_EQ(TMPDNAM(0, kind.buf, sizeof kind.buf, name.buf, sizeof name.buf), 12);
    EXPECT_TRUE(name.str().starts_with("ABC0"));
    EXPECT_TRUE(name.str().ends_with(".TMP"));
    Name again;
    TMPDNAM(0, kind.buf, sizeof kind.buf, again.buf, sizeof again.buf);
    EXPECT_EQ(again.str(), name.str());  // the same during the run
    // Folder numbers 0 to 2 are accepted in these tests; 3 is refused with -400.
    EXPECT_EQ(TMPDNAM(3, kind.buf, sizeof kind.buf, name.buf, sizeof name.buf), -400);

    // A file already there under the name is never truncated.
    write_file(again.str(), "keep");
    // The name announced by TMPDNAM is now taken, so TMPAUF has to move on to another one.
    const int16_t h = TMPAUF(0, kind.buf, sizeof kind.buf);
    ASSERT_GT(h, 0);
    EXPECT_EQ(read_file(again.str()), "keep");
    Name created;
    // After TMPAUF the same question gives the name really created, which is how the test learns
    // it.
    TMPDNAM(0, kind.buf, sizeof kind.buf, created.buf, sizeof created.buf);
    EXPECT_NE(created.str(), again.str());
    EXPECT_TRUE(stdfs::exists(created.str()));
    EXPECT_EQ(TMPZU(h), 0);
    EXPECT_FALSE(stdfs::exists(created.str()));
    EXPECT_EQ(read_file(again.str()), "keep");

    // A handle that was not registered is closed, nothing is deleted.
    Name other("OTHER.DAT");
    const int16_t attrs = 0;
    const int16_t plain = C_CREAT(other.buf, sizeof other.buf, attrs);
    ASSERT_GT(plain, 0);
    EXPECT_EQ(TMPZU(plain), 0);
    EXPECT_TRUE(stdfs::exists("OTHER.DAT"));
    // Closed already: the close's refusal is 6, for both.
    EXPECT_EQ(C_CLOSE(plain), 6);
    EXPECT_EQ(TMPZU(plain), 6);
}

TEST_F(FilesysDirs, TemporaryFoldersComeFromTheConfiguration) {
    // Static because the reader below is a lambda without captures, which could not reach an
    // ordinary local.
    static std::string record;
    // 8 blanks, a folder field of 32 characters holding "\TMP1" and a second field of 32 blanks:
    // 72 in all.
    record = std::string(8, ' ') + "\\TMP1" + std::string(27, ' ') + std::string(32, ' ');
    filesys::set_config_reader([](int16_t kind, int16_t number, char* buf, int16_t len) -> int32_t {
        if (kind != 1 || number != 4000 || len < 72) return 0;
        std::memcpy(buf, record.data(), 72);
        return 72;
    });
    Name kind("XY"), name;
    // "\TMP1\" adds 6 characters to the 12 of the bare name. The two-character kind is filled with
    // a blank, hence "XY 1".
    EXPECT_EQ(TMPDNAM(1, kind.buf, sizeof kind.buf, name.buf, sizeof name.buf), 18);
    EXPECT_TRUE(name.str().starts_with("\\TMP1\\XY 1"));
    // The second folder field is blank, so the name comes without a folder.
    EXPECT_EQ(TMPDNAM(2, kind.buf, sizeof kind.buf, name.buf, sizeof name.buf), 12);
}

TEST_F(FilesysDirs, TmpfnCreatesUniqueEmptyFiles) {
    // b copies the folder out of a before the first call replaces a's text with the new file name,
    // so both calls start from the same folder.
    Name a(sys_upper(stdfs::current_path())), b(a.str());
    const int16_t attrs = 0;
    EXPECT_EQ(TMPFN(a.buf, sizeof a.buf, attrs), 1);
    EXPECT_EQ(TMPFN(b.buf, sizeof b.buf, attrs), 1);
    EXPECT_NE(a.str(), b.str());
    EXPECT_EQ(stdfs::file_size(stdfs::path(plat::to_host_path(a.str()))), 0u);
    // C_TMPNAM is expected to place the given name in the folder that TMP points to.
    ASSERT_EQ(plat::env_set("TMP", (root_ / "OTHER").string()), 0);
    Name n("X.TMP"), out;
    EXPECT_GT(C_TMPNAM(n.buf, sizeof n.buf, out.buf, sizeof out.buf), 0);
    EXPECT_EQ(plat::to_host_path(out.str()), (root_ / "OTHER" / "X.TMP").string());
}

}  // namespace

namespace {

// Every temporary-file name that was built is on the protocol, a failed
// creation included.
TEST_F(FilesysDirs, TemporaryFilesAreOnTheProtocolAlsoWhenCreationFails) {
    static std::string record;
    record = std::string(8, ' ') + "\\NODIR" + std::string(25, ' ') + std::string(32, ' ');
    filesys::set_config_reader([](int16_t kind, int16_t number, char* buf, int16_t len) -> int32_t {
        if (kind != 1 || number != 4000 || len < 72) return 0;
        std::memcpy(buf, record.data(), 72);
        return 72;
    });
    ASSERT_EQ(rt::open(99, "PROT.TXT", "NEW"), 0);
    Name kind("QQQ"), bad, good;
    // Both names are fetched before the files are made, so that the protocol can be searched for
    // them even where the creation fails.
    TMPDNAM(1, kind.buf, sizeof kind.buf, bad.buf, sizeof bad.buf);
    TMPDNAM(0, kind.buf, sizeof kind.buf, good.buf, sizeof good.buf);
    // The folder \NODIR does not exist, so the file cannot be created, yet its name must be on the
    // protocol.
    EXPECT_EQ(TMPAUF(1, kind.buf, sizeof kind.buf), -3);
    const int16_t h = TMPAUF(0, kind.buf, sizeof kind.buf);
    ASSERT_GT(h, 0);
    EXPECT_EQ(TMPZU(h), 0);
    // Closed before reading, so that everything written is in the file.
    rt::close(99);
    const std::string prot = read_file("PROT.TXT");
    struct Case {
        std::string word, name;
    };
    // The failed name is expected only under TMPAUF, since there was no handle to give to TMPZU.
    // The blank in "TMPZU :" is part of the text searched for.
    for (const Case& c : {Case{"TMPAUF:", bad.str()}, Case{"TMPAUF:", good.str()}, Case{"TMPZU :", good.str()}}) {
        const size_t at = prot.find(" " + c.word + c.name);
        EXPECT_NE(at, std::string::npos) << c.word << c.name << "\n" << prot;
    }
}

}  // namespace
