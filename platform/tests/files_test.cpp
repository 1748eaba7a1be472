// Files and folders: handles, error codes, share modes, read-only mapping,
// safe copy and rename, directory walk, temporary files, FAT dates.
#include "platform/files.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/cp850.h"
#include "platform/paths.h"
#include "test_dir.h"

namespace {

using namespace plat;
using plat_test::TempDir;

// Goes through the standard streams instead of the functions under test, so a fixture does not
// depend on what it checks. An existing file is replaced. The unnamed stream is closed at the end
// of the statement, so the content is with the host before the next call opens the file. A failed
// write is not reported here.
void write_host(const std::string& path, const std::string& content) {
    std::ofstream(path, std::ios::binary) << content;
}

// A file that cannot be opened reads as an empty string, not as an error. The tests therefore
// compare with content that is not empty, so that a missing file cannot pass for the expected one.
std::string read_host(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Access comes first, then what the others may do meanwhile. The remaining fields keep the
// defaults of OpenSpec; a test that needs attributes sets them on the returned value.
OpenSpec spec(Access a, Share s, Disposition d = Disposition::kOpenExisting) {
    OpenSpec o;
    o.access = a;
    o.share = s;
    o.disposition = d;
    return o;
}

// gtest calls TearDown before it destroys the fixture, so the handle table is reset while the
// temporary folder still exists. Tests may therefore return with handles open, be it at their end
// or at a failed ASSERT, without passing them on to the next test.
class PlatFiles : public ::testing::Test {
  protected:
    void TearDown() override { files_reset(); }
    TempDir dir;
};

TEST_F(PlatFiles, ReadWriteSeekTruncateAndClose) {
    const std::string name = dir / "DATA.BIN";
    const int32_t h = file_open(name, spec(Access::kReadWrite, Share::kNone, Disposition::kCreateNew));
    // Results share one signed number: a handle is at least 1 and an error is a negated system
    // code. Zero is never a handle, which the close of 0 further down checks.
    ASSERT_GE(h, 1);
    ASSERT_LE(h, 32767);
    EXPECT_EQ(file_write(h, "abcdefgh", 8), 8);
    EXPECT_EQ(file_size(h), 8);
    // The last argument picks the origin: 0 the start, 1 the current position, 2 the end. The
    // result is the new absolute position, here 2.
    EXPECT_EQ(file_seek(h, 2, 0), 2);
    char buf[8] = {};
    EXPECT_EQ(file_read(h, buf, 3), 3);
    EXPECT_EQ(std::string(buf, 3), "cde");
    // The read of 3 bytes moved the position from 2 to 5, so one step back gives 4. Truncation
    // cuts at the current position and takes no length, which leaves "abcd" of the eight bytes.
    EXPECT_EQ(file_seek(h, -1, 1), 4);
    EXPECT_EQ(file_truncate(h), 0);
    EXPECT_EQ(file_size(h), 4);
    EXPECT_EQ(file_seek(h, 0, 2), 4);
    EXPECT_EQ(file_read(h, buf, 8), 0);  // end of file is no error
    // A seek before the start fails and leaves the position alone.
    EXPECT_EQ(file_seek(h, -10, 1), -kErrNegativeSeek);
    EXPECT_EQ(file_seek(h, 0, 1), 4);
    // 7 is none of the three origins and must be refused as a bad parameter, not taken for one of
    // them.
    EXPECT_EQ(file_seek(h, 0, 7), -kErrInvalidParameter);
    EXPECT_EQ(file_flush(h), 0);
    EXPECT_EQ(file_close(h), 0);
    // A closed handle must be known as invalid to later calls, for closing as well as for reading.
    EXPECT_EQ(file_close(h), -kErrInvalidHandle);
    EXPECT_EQ(file_read(h, buf, 1), -kErrInvalidHandle);
    EXPECT_EQ(file_close(0), -kErrInvalidHandle);
    EXPECT_EQ(read_host(name), "abcd");
}

// Positioned transfers leave the position alone, read short at the end,
// write beyond it (the gap reads as zeros) and refuse what the handle may not do.
TEST_F(PlatFiles, PositionedTransfersKeepThePosition) {
    const std::string name = dir / "AT.BIN";
    const int32_t h = file_open(name, spec(Access::kReadWrite, Share::kNone, Disposition::kCreateNew));
    ASSERT_GE(h, 1);
    EXPECT_EQ(file_write(h, "abcdefgh", 8), 8);
    // Parks the position at 3, a place none of the positioned calls below use, so that a transfer
    // which moved it would show up in the seek and the read of 'd' at the end.
    EXPECT_EQ(file_seek(h, 3, 0), 3);
    char buf[8] = {};
    // Eight bytes are asked for at offset 6 of an 8-byte file, so only two come back. Starting
    // wholly beyond the end, as at 20, gives 0 and no error.
    EXPECT_EQ(file_read_at(h, 6, buf, 8), 2);
    EXPECT_EQ(std::string(buf, 2), "gh");
    EXPECT_EQ(file_read_at(h, 20, buf, 4), 0);
    // The file ends at 8, so writing two bytes at 10 leaves offsets 8 and 9 as a gap and makes the
    // file 12 bytes long.
    EXPECT_EQ(file_write_at(h, 10, "XY", 2), 2);
    EXPECT_EQ(file_write_at(h, 0, "A", 1), 1);
    EXPECT_EQ(file_read_at(h, -1, buf, 1), -kErrNegativeSeek);
    EXPECT_EQ(file_write_at(h, -1, "Z", 1), -kErrNegativeSeek);
    EXPECT_EQ(file_seek(h, 0, 1), 3);
    EXPECT_EQ(file_read(h, buf, 1), 1);
    EXPECT_EQ(buf[0], 'd');
    EXPECT_EQ(file_close(h), 0);
    // The length must be given: without it the string would end at the first of the two zero
    // bytes. 8 letters, 2 zeros and "XY" make 12.
    EXPECT_EQ(read_host(name), std::string("Abcdefgh\0\0XY", 12));
    EXPECT_EQ(file_read_at(h, 0, buf, 1), -kErrInvalidHandle);
    const int32_t r = file_open(name, spec(Access::kRead, Share::kReadWrite));
    EXPECT_EQ(file_write_at(r, 0, "x", 1), -kErrAccessDenied);
    EXPECT_EQ(file_read_at(r, 0, buf, 1), 1);
}

// The file itself is writable and both handles share everything, so the refusals can only come
// from the access each handle was opened with. The second open also relies on the first one
// sharing writes.
TEST_F(PlatFiles, HandleAccessIsEnforced) {
    write_host(dir / "A", "xyz");
    const int32_t r = file_open(dir / "A", spec(Access::kRead, Share::kReadWrite));
    ASSERT_GT(r, 0);
    EXPECT_EQ(file_write(r, "q", 1), -kErrAccessDenied);
    EXPECT_EQ(file_truncate(r), -kErrAccessDenied);
    const int32_t w = file_open(dir / "A", spec(Access::kWrite, Share::kReadWrite));
    ASSERT_GT(w, 0);
    char c;
    EXPECT_EQ(file_read(w, &c, 1), -kErrAccessDenied);
    EXPECT_EQ(read_host(dir / "A"), "xyz");
}

// Tells apart a missing last part of the path (file not found) from a missing folder before it
// (path not found), even when the file would be created. Opening a folder as a file counts as
// denied access, and a name of 300 bytes is over the host's limit for one path component.
TEST_F(PlatFiles, OpenErrorsAreSystemCodes) {
    write_host(dir / "THERE", "1");
    std::filesystem::create_directory(dir / "SUB");
    struct Case {
        std::string path;
        Disposition disposition;
        int32_t expected;
    } cases[] = {
        {dir / "MISSING", Disposition::kOpenExisting, -kErrFileNotFound},
        {dir / "NODIR/FILE", Disposition::kOpenExisting, -kErrPathNotFound},
        {dir / "NODIR/FILE", Disposition::kCreateAlways, -kErrPathNotFound},
        {dir / "THERE", Disposition::kCreateNew, -kErrFileExists},
        {dir / "SUB", Disposition::kOpenExisting, -kErrAccessDenied},
        {dir / std::string(300, 'N'), Disposition::kCreateAlways, -kErrFilenameTooLong},
    };
    for (const Case& c : cases)
        EXPECT_EQ(file_open(c.path, spec(Access::kReadWrite, Share::kNone, c.disposition)), c.expected) << c.path;
    // The refused kCreateNew must not have touched the file that was in its way.
    EXPECT_EQ(read_host(dir / "THERE"), "1");
}

TEST_F(PlatFiles, NamesAreFoundWhateverTheirCaseInSystemNotation) {
    // "Ä" is 0x8E in code page 850, "ä" 0x84; the host name is UTF-8.
    write_host(dir / "\xC3\x84nderung.Dat", "ok");
    // Differs from the host name in the case of every letter, the umlaut included, and in the
    // character set. It is only found if the name is compared by code page 850 case rules, not
    // just ASCII ones.
    std::string sys = to_system_path(dir.path()) + "\\\x84NDERUNG.DAT";
    const int32_t h = file_open(sys, spec(Access::kRead, Share::kReadWrite));
    ASSERT_GT(h, 0);
    char buf[2];
    EXPECT_EQ(file_read(h, buf, 2), 2);
    // A new file gets its name as given, converted to UTF-8.
    const int32_t n = file_open(to_system_path(dir.path()) + "\\NEU\x8E.TXT",
                                spec(Access::kWrite, Share::kNone, Disposition::kCreateNew));
    ASSERT_GT(n, 0);
    EXPECT_TRUE(std::filesystem::exists(dir / "NEU\xC3\x84.TXT"));
}

// Two opens go together when each one's share mode covers the other's access, so the check runs
// both ways. In the fourth row the first open reads and writes while the second shares reading
// only: the second's own access would be fine, but it does not tolerate the first's writing, hence
// the conflict.
TEST_F(PlatFiles, ShareModesConflictAsTheSystemExpects) {
    struct Case {
        Access a1;
        Share s1;
        Access a2;
        Share s2;
        bool conflict;
    } cases[] = {
        {Access::kRead, Share::kRead, Access::kRead, Share::kRead, false},
        {Access::kRead, Share::kRead, Access::kReadWrite, Share::kReadWrite, true},  // first does not share write
        {Access::kReadWrite, Share::kRead, Access::kRead, Share::kReadWrite, false},
        {Access::kReadWrite, Share::kRead, Access::kRead, Share::kRead,
         true},  // second does not share the first's write
        {Access::kReadWrite, Share::kNone, Access::kRead, Share::kReadWrite, true},
        {Access::kWrite, Share::kWrite, Access::kWrite, Share::kWrite, false},
        {Access::kWrite, Share::kWrite, Access::kRead, Share::kReadWrite, true},
        {Access::kReadWrite, Share::kNone, Access::kNone, Share::kNone, false},  // no access takes no part
        {Access::kNone, Share::kNone, Access::kReadWrite, Share::kNone, false},
    };
    write_host(dir / "S", "data");
    for (const Case& c : cases) {
        const int32_t h1 = file_open(dir / "S", spec(c.a1, c.s1));
        ASSERT_GT(h1, 0);
        // The other spelling is deliberate: conflicts must be found for the file the name resolves
        // to, not for the text of the name.
        const int32_t h2 = file_open(dir / "s", spec(c.a2, c.s2));
        if (c.conflict)
            EXPECT_EQ(h2, -kErrSharingViolation) << &c - cases;
        else
            EXPECT_GT(h2, 0) << &c - cases;
        file_close(h1);
        // After a conflict h2 holds a negative error code and there is nothing to close. Both
        // handles have to be gone before the next row, or they would take part in its outcome.
        if (h2 > 0) file_close(h2);
    }
}

// The order inside the open matters: the share check has to come before the truncation. Done the
// other way round, the call would still report the violation, but the content would be lost.
TEST_F(PlatFiles, CreateAlwaysDoesNotTruncateAFileHeldExclusively) {
    write_host(dir / "KEEP", "precious");
    const int32_t h = file_open(dir / "KEEP", spec(Access::kReadWrite, Share::kNone));
    ASSERT_GT(h, 0);
    EXPECT_EQ(file_open(dir / "KEEP", spec(Access::kReadWrite, Share::kNone, Disposition::kCreateAlways)),
              -kErrSharingViolation);
    EXPECT_EQ(read_host(dir / "KEEP"), "precious");
    file_close(h);
    // The same request succeeds once the holder has closed, and now it does empty the file.
    const int32_t t = file_open(dir / "KEEP", spec(Access::kReadWrite, Share::kNone, Disposition::kCreateAlways));
    ASSERT_GT(t, 0);
    EXPECT_EQ(file_size(t), 0);
}

// The parent holds the file for reading and writing and shares reading only. A child process then
// tries opens that must be refused, one that must succeed, and a delete, and hands its findings
// back in its exit status.
TEST_F(PlatFiles, ShareModesHoldAcrossProcesses) {
    write_host(dir / "X", "data");
    const int32_t h = file_open(dir / "X", spec(Access::kReadWrite, Share::kRead));
    ASSERT_GT(h, 0);
    const std::string path = dir / "X";
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // The child forgets the inherited handle table; only the locks remain.
        files_reset();
        // One bit per failed check, so the exit status names the culprits: 5, for example, means
        // that the writing open was not refused (1) and the tolerant reader was (4). Zero means
        // that everything went as expected. gtest's own checks would be of no use here, since
        // their results would stay in the child.
        int bits = 0;
        if (file_open(path, spec(Access::kReadWrite, Share::kReadWrite)) != -kErrSharingViolation) bits |= 1;
        if (file_open(path, spec(Access::kRead, Share::kRead)) != -kErrSharingViolation) bits |= 2;
        if (file_open(path, spec(Access::kRead, Share::kReadWrite)) <= 0) bits |= 4;
        if (file_delete(path) != -kErrSharingViolation) bits |= 8;
        // Ends the child at once, without unwinding the stack or running exit handlers, so the
        // fixture is destroyed by the parent alone.
        _exit(bits);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// Follows the read-only attribute in both directions: setting it must clear the write bits of
// owner, group and others, and the functions must then refuse to open for writing, delete, or
// replace the file by copy or rename, even with the overwrite flag set.
TEST_F(PlatFiles, ReadOnlyIsTheAbsenceOfWritePermission) {
    write_host(dir / "RO", "keep");
    ASSERT_EQ(file_set_attributes(dir / "RO", kAttrReadOnly | kAttrArchive), 0);
    struct stat st {};
    ASSERT_EQ(stat((dir / "RO").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0222, 0u);
    uint32_t attrs = 0;
    ASSERT_EQ(file_get_attributes(dir / "ro", attrs), 0);
    EXPECT_EQ(attrs, kAttrReadOnly | kAttrArchive);

    // Refused even to root, which the host would let through.
    EXPECT_EQ(file_open(dir / "RO", spec(Access::kReadWrite, Share::kReadWrite)), -kErrAccessDenied);
    EXPECT_EQ(file_open(dir / "RO", spec(Access::kWrite, Share::kNone, Disposition::kCreateAlways)), -kErrAccessDenied);
    EXPECT_EQ(file_delete(dir / "RO"), -kErrAccessDenied);
    write_host(dir / "SRC", "new");
    EXPECT_EQ(file_copy(dir / "SRC", dir / "RO", true), -kErrAccessDenied);
    EXPECT_EQ(file_rename(dir / "SRC", dir / "RO", true), -kErrAccessDenied);
    EXPECT_EQ(read_host(dir / "RO"), "keep");
    const int32_t r = file_open(dir / "RO", spec(Access::kRead, Share::kReadWrite));
    EXPECT_GT(r, 0);
    file_close(r);

    // Clearing it gives the owner write permission back; "normal" is no other bit.
    ASSERT_EQ(file_set_attributes(dir / "RO", kAttrNormal), 0);
    ASSERT_EQ(stat((dir / "RO").c_str(), &st), 0);
    // Only the owner's bit is asked for, so the test does not depend on whether group and others
    // get theirs back.
    EXPECT_NE(st.st_mode & S_IWUSR, 0u);
    ASSERT_EQ(file_get_attributes(dir / "RO", attrs), 0);
    // Setting kAttrNormal also drops the archive bit set earlier. The value is reported only in
    // the absence of the others, so the comparison is for equality and not for a single bit.
    EXPECT_EQ(attrs, kAttrNormal);
    EXPECT_EQ(file_delete(dir / "RO"), 0);
}

TEST_F(PlatFiles, AttributesOfFoldersAndNewFiles) {
    uint32_t attrs = 0;
    ASSERT_EQ(file_get_attributes(dir.path(), attrs), 0);
    EXPECT_EQ(attrs, kAttrDirectory);
    OpenSpec s = spec(Access::kReadWrite, Share::kNone, Disposition::kCreateNew);
    s.attributes = kAttrReadOnly | kAttrHidden;
    const int32_t h = file_open(dir / "NEW", s);
    ASSERT_GT(h, 0);
    EXPECT_EQ(file_write(h, "x", 1), 1);  // the creating handle still writes
    ASSERT_EQ(file_get_attributes(dir / "NEW", attrs), 0);
    // Only the read-only bit is compared. The hidden bit depends on the file system keeping
    // extended attributes, which this test does not probe for.
    EXPECT_EQ(attrs & kAttrReadOnly, kAttrReadOnly);
    EXPECT_EQ(file_get_attributes(dir / "NONE", attrs), -kErrFileNotFound);
    EXPECT_EQ(file_get_attributes(dir / "NONE/X", attrs), -kErrPathNotFound);
}

// An open handle blocks the delete even though it shares both reading and writing. Once it is
// closed the delete works, and under another spelling of the name. Folders are refused with access
// denied.
TEST_F(PlatFiles, DeleteRefusesOpenFilesAndFolders) {
    write_host(dir / "D", "1");
    const int32_t h = file_open(dir / "D", spec(Access::kRead, Share::kReadWrite));
    EXPECT_EQ(file_delete(dir / "D"), -kErrSharingViolation);
    file_close(h);
    EXPECT_EQ(file_delete(dir / "d"), 0);
    EXPECT_EQ(file_delete(dir / "D"), -kErrFileNotFound);
    EXPECT_EQ(file_delete(dir.path()), -kErrAccessDenied);
}

TEST_F(PlatFiles, RenameKeepsOrReplacesTheTargetAsAsked) {
    write_host(dir / "A", "a");
    write_host(dir / "B", "b");
    // "b" resolves to the existing "B", so without the replace flag the move must stop there,
    // although the host itself would see two different names.
    EXPECT_EQ(file_rename(dir / "A", dir / "b", false), -kErrAlreadyExists);
    EXPECT_EQ(read_host(dir / "B"), "b");
    EXPECT_EQ(file_rename(dir / "A", dir / "B", true), 0);
    EXPECT_EQ(read_host(dir / "B"), "a");
    EXPECT_FALSE(std::filesystem::exists(dir / "A"));
    EXPECT_EQ(file_rename(dir / "A", dir / "C", false), -kErrFileNotFound);
    // Only the case changes: the new name is taken as given.
    EXPECT_EQ(file_rename(dir / "B", dir / "b", false), 0);
    EXPECT_TRUE(std::filesystem::exists(dir / "b"));
    EXPECT_FALSE(std::filesystem::exists(dir / "B"));
    // An open file cannot be moved away.
    const int32_t h = file_open(dir / "b", spec(Access::kRead, Share::kReadWrite));
    EXPECT_EQ(file_rename(dir / "b", dir / "E", false), -kErrSharingViolation);
    file_close(h);
}

// Walks through the refusals first, checking that the old target survives, then a successful copy,
// which must carry over the source's modification time as well as its bytes.
TEST_F(PlatFiles, CopyNeverLeavesAHalfWrittenTarget) {
    write_host(dir / "SRC", std::string(200000, 's'));
    write_host(dir / "DST", "old");
    // The first entry is the access time, left as it is by UTIME_OMIT; the second sets the
    // modification time to a fixed value that the copy can be checked against.
    struct timespec times[2] = {{0, UTIME_OMIT}, {988675200, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, (dir / "SRC").c_str(), times, 0), 0);

    EXPECT_EQ(file_copy(dir / "SRC", dir / "DST", false), -kErrFileExists);
    EXPECT_EQ(read_host(dir / "DST"), "old");
    EXPECT_EQ(file_copy(dir / "SRC", dir / "NODIR/DST", true), -kErrPathNotFound);
    EXPECT_EQ(file_copy(dir / "NONE", dir / "DST", true), -kErrFileNotFound);
    // Source and target are the same file here. It must be refused before the target is opened for
    // writing, or the copy would destroy its own source.
    EXPECT_EQ(file_copy(dir / "SRC", dir / "SRC", true), -kErrSharingViolation);

    EXPECT_EQ(file_copy(dir / "src", dir / "dst", true), 0);  // "dst" resolves to the existing "DST"
    EXPECT_EQ(read_host(dir / "DST"), std::string(200000, 's'));
    FileInfo info;
    ASSERT_EQ(file_info(dir / "DST", info), 0);
    EXPECT_EQ(info.mtime_utc, 988675200);
    EXPECT_EQ(info.name, "DST");
    EXPECT_EQ(info.size, 200000u);

    // A target held open without shared writing is not replaced.
    const int32_t h = file_open(dir / "DST", spec(Access::kRead, Share::kRead));
    EXPECT_EQ(file_copy(dir / "SRC", dir / "DST", true), -kErrSharingViolation);
    file_close(h);
    // Nothing but the two files is left in the folder.
    int count = 0;
    // Counts through the host, so that a leftover working file under any name, from the successful
    // copy or from a refused one, would raise the number above 2.
    for (auto& e : std::filesystem::directory_iterator(dir.path())) {
        (void)e;
        ++count;
    }
    EXPECT_EQ(count, 2);
}

// True when the folder's file system keeps user extended attributes (the
// hidden and system bits live there).
bool keeps_attributes(const TempDir& dir) {
    write_host(dir / "XATTR", "");
    const bool ok = file_set_attributes(dir / "XATTR", kAttrHidden) == 0 && [&] {
        uint32_t a = 0;
        return file_get_attributes(dir / "XATTR", a) == 0 && (a & kAttrHidden) != 0;
    }();
    std::filesystem::remove(dir / "XATTR");
    return ok;
}

// Returns the permission bits including set-id and sticky, and 0 when stat fails, which equals
// none of the modes expected below. Links are followed.
mode_t mode_of(const std::string& host) {
    struct stat st {};
    return stat(host.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// The new content arrives in a file with its own mode, and the replaced file's mode and attributes
// must win over it. 0640 is chosen to differ from the owner-only mode of the temporary file, so
// the check shows whose mode was kept.
TEST_F(PlatFiles, ReplaceKeepsTheReplacedFilesModeAndAttributes) {
    const bool xattrs = keeps_attributes(dir);
    write_host(dir / "TABLE", "old");
    ASSERT_EQ(chmod((dir / "TABLE").c_str(), 0640), 0);
    if (xattrs) {
        ASSERT_EQ(file_set_attributes(dir / "TABLE", kAttrHidden | kAttrSystem), 0);  // archive cleared
    }
    std::string tmp;
    const int32_t h = temp_file(dir.path(), "NEW", tmp);  // created owner-only
    ASSERT_GT(h, 0);
    ASSERT_EQ(file_write(h, "new", 3), 3);
    ASSERT_EQ(file_close(h), 0);

    ASSERT_EQ(file_replace(tmp, dir / "table"), 0);  // the name is found whatever its case
    EXPECT_EQ(read_host(dir / "TABLE"), "new");
    EXPECT_EQ(mode_of(dir / "TABLE"), 0640u);
    uint32_t attrs = 0;
    ASSERT_EQ(file_get_attributes(dir / "TABLE", attrs), 0);
    if (xattrs) {
        EXPECT_EQ(attrs, kAttrHidden | kAttrSystem | kAttrArchive);  // changed content is archive
    }
    EXPECT_FALSE(std::filesystem::exists(to_host_path(tmp)));

    // A file that did not exist gets the permissions of any new file.
    write_host(dir / "N2", "n");
    // Owner-only again, so that the wider mode expected of "FRESH" cannot simply have come along
    // with the source.
    ASSERT_EQ(chmod((dir / "N2").c_str(), 0600), 0);
    ASSERT_EQ(file_replace(dir / "N2", dir / "FRESH"), 0);
    // The mask can only be read by setting it, so it is set to 0 and put back at once. With a mask
    // of 022, for example, the new file must come out as 0666 & ~022 = 0644.
    const mode_t mask = umask(0);
    umask(mask);
    EXPECT_EQ(mode_of(dir / "FRESH"), 0666u & ~mask);

    // Refusals leave both files as they were.
    write_host(dir / "N3", "n3");
    // Three different refusals follow: a read-only target, a target that is open, and paths that
    // do not exist. The source "N3" must outlive them, since it is the only copy of the new data.
    ASSERT_EQ(file_set_attributes(dir / "FRESH", kAttrReadOnly), 0);
    EXPECT_EQ(file_replace(dir / "N3", dir / "FRESH"), -kErrAccessDenied);
    const int32_t open = file_open(dir / "TABLE", spec(Access::kRead, Share::kReadWrite));
    EXPECT_EQ(file_replace(dir / "N3", dir / "TABLE"), -kErrSharingViolation);
    file_close(open);
    EXPECT_EQ(file_replace(dir / "N3", dir / "NODIR/X"), -kErrPathNotFound);
    EXPECT_EQ(file_replace(dir / "NONE", dir / "TABLE"), -kErrFileNotFound);
    EXPECT_EQ(read_host(dir / "N3"), "n3");
    EXPECT_EQ(read_host(dir / "TABLE"), "new");
    EXPECT_EQ(read_host(dir / "FRESH"), "n");
}

// Replace, copy and move through a symbolic link: the link stays and the
// file it names gets the data (also in another folder, and when the link
// is dangling).
TEST_F(PlatFiles, ReplaceCopyAndMoveWriteThroughLinks) {
    std::filesystem::create_directory(dir / "real");
    write_host(dir / "real/DATA", "old");
    // An unusual mode, so that it can be recognised after the replacement and not be mistaken for
    // a default.
    ASSERT_EQ(chmod((dir / "real/DATA").c_str(), 0604), 0);
    // The text of a relative link is resolved from the folder the link lies in, so "real/DATA"
    // works whatever the current directory is.
    std::filesystem::create_symlink("real/DATA", dir / "LINK");
    std::filesystem::create_symlink("LINK", dir / "LINK2");  // a chain
    std::filesystem::create_symlink("real/LATER", dir / "DANGLING");
    struct Row {
        const char* how;
        const char* link;
        const char* file;
    };
    // The rows build on each other: the fourth creates "real/LATER" through the dangling link, so
    // the fifth goes through a link that resolves by then.
    const Row rows[] = {
        {"replace", "LINK", "real/DATA"},      {"copy", "LINK2", "real/DATA"},     {"move", "LINK", "real/DATA"},
        {"replace", "DANGLING", "real/LATER"}, {"copy", "DANGLING", "real/LATER"},
    };
    int n = 0;
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.how) + " " + r.link);
        // Each row writes different content, so data left by an earlier row cannot pass for a
        // successful transfer.
        const std::string content = "content " + std::to_string(++n);
        const std::string src = dir / ("SRC" + std::to_string(n));
        write_host(src, content);
        const std::string how = r.how;
        const int32_t rc = how == "replace" ? file_replace(src, dir / r.link)
                           : how == "copy"  ? file_copy(src, dir / r.link, true)
                                            : file_rename(src, dir / r.link, true);
        ASSERT_EQ(rc, 0);
        EXPECT_TRUE(std::filesystem::is_symlink(dir / r.link));
        EXPECT_EQ(read_host(dir / r.file), content);
        // Replacing keeps the mode of the file behind the link.
        if (n == 1) {
            EXPECT_EQ(mode_of(dir / r.file), 0604u);
        }
    }
}

// Besides the case rules this fixes the special forms: "*.*" also takes names without a dot, "*."
// takes only those, and "?" stands for exactly one character, so "P?NKT.*" does not match
// "PNKT.DAT". A star may cover several characters, but the text after the last one must end the
// name.
TEST(PlatFileNames, MatchWithoutRegardToCase) {
    struct Case {
        const char* pattern;
        const char* name;
        bool match;
    } cases[] = {
        {"*", "ANY.TXT", true},
        {"*.*", "NOEXT", true},
        {"*.dat", "PUNKT.DAT", true},
        {"*.DAT", "PUNKT.DAT.BAK", false},
        {"P?NKT.*", "punkt.dat", true},
        {"P?NKT.*", "PNKT.DAT", false},
        {"*.", "NOEXT", true},
        {"*.", "A.B", false},
        {"\x84*",
         "\x8E"
         "NDERUNG",
         true},  // ä matches Ä in code page 850
        {"A*B*C", "AXXBYYC", true},
        {"A*B*C", "AXXBYY", false},
        {"", "", true},
    };
    for (const Case& c : cases) EXPECT_EQ(name_matches(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
}

TEST_F(PlatFiles, DirectoryWalkIsSortedAndFiltered) {
    write_host(dir / "b.dat", "22");
    write_host(dir / "A.DAT", "1");
    write_host(dir / "C.TXT", "333");
    std::filesystem::create_directory(dir / "SUB.DAT");
    std::vector<FileInfo> list;
    // The pattern applies to folders too, so "SUB.DAT" is listed along with the files and told
    // apart by its attributes.
    ASSERT_EQ(dir_list(to_system_path(dir.path()) + "\\*.DAT", list), 0);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].name, "A.DAT");
    EXPECT_EQ(list[1].name, "b.dat");
    EXPECT_EQ(list[1].size, 2u);
    EXPECT_EQ(list[1].attributes, kAttrArchive);
    EXPECT_EQ(list[2].name, "SUB.DAT");
    EXPECT_EQ(list[2].attributes, kAttrDirectory);

    ASSERT_EQ(dir_list(dir / "*", list), 0);
    EXPECT_EQ(list.size(), 4u);  // "." and ".." left out
    // The same vector is passed again and must come back empty: a call replaces the earlier
    // entries instead of adding to them. No match is a success; only a missing folder, as in the
    // last check, is an error.
    ASSERT_EQ(dir_list(dir / "*.XYZ", list), 0);
    EXPECT_TRUE(list.empty());
    // Without wildcards the name itself is the one entry.
    ASSERT_EQ(dir_list(dir / "sub.dat", list), 0);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].attributes, kAttrDirectory);
    ASSERT_EQ(dir_list(dir / "NONE", list), 0);
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(dir_list(dir / "NODIR/*", list), -kErrPathNotFound);
}

// The walk's order: code page 850 upper case byte by byte (so "_" and "["
// come after the letters and accented letters after "Z"), names equal but
// for case in the order of their own bytes.
TEST_F(PlatFiles, DirectoryWalkOrderIgnoresCaseByCodePage) {
    const std::vector<std::string> sorted = {
        "ABC", "ABC.D",   "ABC.DAT",     "Abc.dat", "abc.dat",        "ABC.TXT",        "abcd",       "ABC_1",
        "a[",  "Strasse", "stra\u00dfe", "Zebra",   "\u00e4pfel.dat", "\u00c4pfel.dat", "\u00e9cole", "\u00fcber"};
    // Made in an order that is neither the sorted one nor its reverse.
    for (size_t i = 0; i < sorted.size(); ++i) write_host(dir / sorted[(i * 7) % sorted.size()], "");
    std::vector<FileInfo> list;
    ASSERT_EQ(dir_list(dir / "*", list), 0);
    std::vector<std::string> got;
    // The walk returns names in code page 850 while the expected ones are UTF-8, so they are
    // converted before comparing. The second list below is plain ASCII and needs no conversion.
    for (const FileInfo& e : list) got.push_back(cp850_to_utf8(e.name));
    EXPECT_EQ(got, sorted);
    // A pattern filters without changing the order.
    ASSERT_EQ(dir_list(dir / "abc.*", list), 0);
    got.clear();
    for (const FileInfo& e : list) got.push_back(e.name);
    EXPECT_EQ(got, (std::vector<std::string>{"ABC", "ABC.D", "ABC.DAT", "Abc.dat", "abc.dat", "ABC.TXT"}));
}

TEST_F(PlatFiles, FoldersAndTheCurrentDirectory) {
    EXPECT_EQ(dir_create(dir / "NEW"), 0);
    EXPECT_EQ(dir_create(dir / "new"), -kErrAlreadyExists);
    EXPECT_EQ(dir_create(dir / "NODIR/NEW"), -kErrPathNotFound);
    write_host(dir / "NEW/F", "1");
    write_host(dir / "FILE", "1");
    // The three refusals have their own codes: a folder with something in it, a file where a
    // folder is needed, and a name that does not exist.
    EXPECT_EQ(dir_remove(dir / "NEW"), -kErrDirNotEmpty);
    EXPECT_EQ(dir_remove(dir / "FILE"), -kErrDirectory);
    EXPECT_EQ(dir_remove(dir / "NONE"), -kErrFileNotFound);
    std::filesystem::remove(dir / "NEW/F");
    EXPECT_EQ(dir_remove(dir / "new"), 0);

    // The current directory belongs to the whole process, so it is remembered here and set back at
    // the end for the tests that follow.
    std::string before;
    ASSERT_EQ(current_dir(before), 0);
    ASSERT_EQ(set_current_dir(to_system_path(dir.path())), 0);
    std::string now;
    ASSERT_EQ(current_dir(now), 0);
    // Compared with the canonical path, because the system may report the directory with links
    // resolved, which differs from dir.path() if the temporary folder is reached through one.
    EXPECT_EQ(now, to_system_path(std::filesystem::canonical(dir.path()).string()));
    EXPECT_EQ(set_current_dir(dir / "NONE"), -kErrFileNotFound);
    // A name without a folder from the root is joined with the current one.
    EXPECT_EQ(full_name("VELK7.PRD"), now + "\\VELK7.PRD");
    // The parts are joined as text: ".." stays in the result and is not folded away. Names
    // starting with a slash of either kind or with a drive letter come back unchanged.
    EXPECT_EQ(full_name("..\\ALFA\\X.STB"), now + "\\..\\ALFA\\X.STB");
    for (const char* absolute : {"\\tmp\\X", "/tmp/X", "C:\\X"}) EXPECT_EQ(full_name(absolute), absolute);
    ASSERT_EQ(set_current_dir(before), 0);
}

TEST_F(PlatFiles, DiskSpaceIsSixtyFourBit) {
    uint64_t free_bytes = 0, total = 0;
    ASSERT_EQ(disk_space(dir.path(), free_bytes, total), 0);
    EXPECT_GT(total, 0u);
    EXPECT_LE(free_bytes, total);
    EXPECT_EQ(disk_space(dir / "NONE/X", free_bytes, total), -kErrPathNotFound);
}

// The variables are asked in the order TMP, TEMP, TMPDIR, with /tmp as the last resort. The result
// is in system notation and ends in exactly one backslash, also when the variable already ends in
// a slash, as "/t2/" does.
TEST_F(PlatFiles, TemporaryFolderAndFiles) {
    struct Env {
        const char *tmp, *temp, *tmpdir, *expected;
    } envs[] = {
        {"/t1", "/t2", "/t3", "\\t1\\"},
        {nullptr, "/t2/", "/t3", "\\t2\\"},
        {"", nullptr, "/t3", "\\t3\\"},
        {nullptr, nullptr, nullptr, "\\tmp\\"},
    };
    const char* saved[3];
    const char* names[3] = {"TMP", "TEMP", "TMPDIR"};
    std::string keep[3];
    for (int i = 0; i < 3; ++i) {
        saved[i] = std::getenv(names[i]);
        // The text is copied because setenv and unsetenv may invalidate what getenv returned.
        // Afterwards the saved pointer only tells whether the variable was set at all.
        if (saved[i]) keep[i] = saved[i];
    }
    for (const Env& e : envs) {
        const char* vals[3] = {e.tmp, e.temp, e.tmpdir};
        for (int i = 0; i < 3; ++i) {
            if (vals[i])
                setenv(names[i], vals[i], 1);
            else
                unsetenv(names[i]);
        }
        EXPECT_EQ(temp_dir(), e.expected);
    }
    for (int i = 0; i < 3; ++i) {
        if (saved[i])
            setenv(names[i], keep[i].c_str(), 1);
        else
            unsetenv(names[i]);
    }

    std::string n1, n2;
    // Both files use the same folder and prefix and the first is still open, so the names must be
    // made unique by the call itself.
    const int32_t h1 = temp_file(to_system_path(dir.path()), "UD", n1);
    const int32_t h2 = temp_file(to_system_path(dir.path()), "UD", n2);
    ASSERT_GT(h1, 0);
    ASSERT_GT(h2, 0);
    EXPECT_NE(n1, n2);
    // rfind with position 0 can only match at the very start, which makes it a test for the
    // prefix.
    EXPECT_EQ(n1.rfind(to_system_path(dir.path()) + "\\UD", 0), 0u) << n1;
    EXPECT_EQ(file_write(h1, "t", 1), 1);
    EXPECT_TRUE(std::filesystem::exists(to_host_path(n1)));
    EXPECT_EQ(temp_file(to_system_path(dir / "NODIR"), "UD", n1), -kErrPathNotFound);
}

// The date packs years since 1980, month and day as 7, 4 and 5 bits; the time packs hours, minutes
// and half seconds as 5, 6 and 5 bits. The year 2001 thus becomes 21 and second 56 becomes 28.
// Both are local time, so the same instant gives hour 12 in UTC and 13 in CET.
TEST(PlatFatDates, PackedFromLocalTime) {
    const char* old_tz = std::getenv("TZ");
    const std::string keep = old_tz ? old_tz : "";
    struct Case {
        const char* tz;
        int64_t utc;
        uint16_t date, time;
    } cases[] = {
        // 1 March 2001 12:34:56 UTC
        {"UTC0", 983450096, (21 << 9) | (3 << 5) | 1, (12 << 11) | (34 << 5) | 28},
        // the same instant one hour east
        {"CET-1CEST,M3.5.0,M10.5.0/3", 983450096, (21 << 9) | (3 << 5) | 1, (13 << 11) | (34 << 5) | 28},
        // summer time: 1 July 2030 10:00:00 UTC is 12:00 in CEST
        {"CET-1CEST,M3.5.0,M10.5.0/3", 1909130400, (50 << 9) | (7 << 5) | 1, (12 << 11)},
        // before 1980 and after 2107 are held at the ends of the range
        {"UTC0", 0, (1 << 5) | 1, 0},
        {"UTC0", 4354819200, (127 << 9) | (12 << 5) | 31, (23 << 11) | (59 << 5) | 29},
    };
    for (const Case& c : cases) {
        setenv("TZ", c.tz, 1);
        // Makes the C library take up the changed TZ before the conversion.
        tzset();
        uint16_t d = 0, t = 0;
        fat_from_time(c.utc, d, t);
        EXPECT_EQ(d, c.date) << c.tz << " " << c.utc;
        EXPECT_EQ(t, c.time) << c.tz << " " << c.utc;
        // The way back is only tried for instants inside the FAT range, as the held ones have lost
        // their real value. It also needs an even number of seconds, since the format counts in
        // steps of two: 56 is stored as 28 and comes back as 56.
        if (c.utc > 315532800 && c.utc < 4102444800) {
            EXPECT_EQ(time_from_fat(d, t), c.utc);
        }
    }
    // Decided by the pointer, not by the copied text, so that a variable that was not set is
    // removed again. The second tzset brings the library back in line with it.
    if (old_tz)
        setenv("TZ", keep.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

// Sets and reads the time through the handle while the file stays open, and the value must come
// back to the exact second.
TEST_F(PlatFiles, LastWriteTimeOfAnOpenFile) {
    const int32_t h = file_open(dir / "T", spec(Access::kReadWrite, Share::kNone, Disposition::kCreateNew));
    ASSERT_GT(h, 0);
    ASSERT_EQ(file_set_mtime(h, 983450096), 0);
    int64_t t = 0;
    ASSERT_EQ(file_get_mtime(h, t), 0);
    EXPECT_EQ(t, 983450096);
}

}  // namespace
