// Project notation, the system folder, search paths and menu files.
#include "filesys/project.h"

#include <map>

#include "filesys/dirs.h"
#include "filesys/fnames.h"
#include "filesys_fixture.h"
#include "platform/process.h"

using namespace fs_test;

namespace {

// Both fakes and the tests share this map. A record number is an int16_t, at most 32767, so it
// stays below the step of 100000 and two kinds cannot meet on one key: kind 1, record 5000 is
// 105000.
std::map<int, std::string> g_records;  // kind * 100000 + record -> content

// A record that was not set reads as length 0 and leaves the buffer untouched. Longer content is
// cut to the buffer; shorter content is not padded, so the caller has to go by the returned count.
int32_t fake_read(int16_t kind, int16_t record, char* buf, int16_t len) {
    const auto it = g_records.find(kind * 100000 + record);
    if (it == g_records.end()) return 0;
    const auto n = static_cast<int16_t>(it->second.size() < static_cast<size_t>(len) ? it->second.size() : len);
    std::memcpy(buf, it->second.data(), static_cast<size_t>(n));
    return n;
}

// Stores exactly len bytes, trailing blanks included, and replaces what the record held. Success
// is 0 here, not a count as in fake_read.
int32_t fake_write(int16_t kind, int16_t record, const char* buf, int16_t len) {
    g_records[kind * 100000 + record] = std::string(buf, static_cast<size_t>(len));
    return 0;
}

class FilesysProject : public FolderTest {
  protected:
    void SetUp() override {
        FolderTest::SetUp();
        // The map outlives a single test, so records left by one test would otherwise configure
        // the next.
        g_records.clear();
        filesys::set_config_reader(fake_read);
        filesys::set_config_writer(fake_write);
    }
    // Hands back the status and fills out even when the call failed; after a negative status the
    // text means nothing unless the test says so.
    static int16_t projpfad(const std::string& name, std::string& out, int16_t flags = 0) {
        Name n(name), p;
        const int16_t r = PROJPFAD(flags, n.buf, sizeof n.buf, p.buf, sizeof p.buf);
        out = p.str();
        return r;
    }
    // The status of NORMFN is dropped, so a failure shows up only as a text that differs from the
    // expected path.
    static std::string full(const std::string& path) {
        Name n(path), out;
        NORMFN(n.buf, sizeof n.buf, out.buf, sizeof out.buf);
        return out.str();
    }
};

TEST_F(FilesysProject, SystemFolderNotationsResolveAlike) {
    std::string a, b, c;
    EXPECT_GT(projpfad("<>F.DAT", a), 0);
    EXPECT_GT(projpfad("<VELK>F.DAT", b), 0);
    // Blanks and case inside the brackets do not count, and PLOT is a second name for the system
    // folder.
    EXPECT_GT(projpfad("< plot >F.DAT", c), 0);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a, c);
    // The result is relative to the current directory, which must therefore lie beside VELK;
    // full() then proves that it leads to the right place.
    EXPECT_EQ(a, "..\\VELK\\F.DAT");
    EXPECT_EQ(full(a), sys_upper(root_ / "VELK" / "F.DAT"));
    std::string plain;
    // The blank is dropped before the length is taken: six characters go in, five come out, and
    // the status is that length.
    EXPECT_EQ(projpfad("F .DAT", plain), 5);
    EXPECT_EQ(plain, "F.DAT");
}

TEST_F(FilesysProject, BadNotationsAndMissingFolders) {
    struct Case {
        const char* name;
        int16_t want;
    };
    // The three codes separate the stages: -3 for a malformed bracket, where 12 characters are the
    // longest name, -1 for a folder that is missing or is not a plain name beside the current one,
    // and -2 for a file missing from a folder that exists.
    const Case cases[] = {
        {"<ABCDEFGHIJKLM>F", -3},  // 13 characters
        {"<ABC", -3},
        {"<ABCDEFGHIJKL                   >F", -3},  // ">" beyond the 24th character
        {"<NOSUCH>F", -1},
        {"<..>F", -1},
        {"<..\\OTHER>F", -1},
        {"<A/B>F", -1},
        {"<C:>F", -1},
        {"<..PROJ>F", -1},
        {"<VELK>MISSING.DAT", -2},
    };
    for (const Case& c : cases) {
        std::string out;
        // Flag 1 asks for the file to exist; without it the MISSING.DAT row would have no reason
        // to fail.
        EXPECT_EQ(projpfad(c.name, out, 1), c.want) << c.name;
    }
    std::string sibling;
    // No file F has been written here, so with flags 0 only the folder has to exist. The result
    // carries its name in capitals.
    EXPECT_GT(projpfad("<other>F", sibling), 0);
    EXPECT_EQ(sibling, "..\\OTHER\\F");
}

TEST_F(FilesysProject, QuestionMarkPrefersTheCurrentDirectory) {
    write_file("HERE.DAT", "");
    write_file(root_ / "VELK" / "THERE.DAT", "");
    std::string out;
    // A file found in the current directory comes back as its bare name, without any folder. The
    // next call finds its file only in VELK and so gets the folder in front.
    EXPECT_GT(projpfad("<?>HERE.DAT", out), 0);
    EXPECT_EQ(out, "HERE.DAT");
    EXPECT_GT(projpfad("<VELK?>THERE.DAT", out), 0);
    EXPECT_EQ(out, "..\\VELK\\THERE.DAT");
    // The question mark implies the search for the file: flags are 0 here, yet a file in neither
    // place is an error.
    EXPECT_EQ(projpfad("<?>NOWHERE.DAT", out), -2);
}

TEST_F(FilesysProject, SystemAndPlotFolderFromTheConfiguration) {
    stdfs::create_directories(root_ / "SYS");
    stdfs::create_directories(root_ / "PLOTP");
    const std::string sys = sys_upper(root_ / "SYS") + "\\";
    // The path record has a fixed width of 260 characters filled up with blanks, which must not
    // end up in the resulting path.
    g_records[1 * 100000 + 5000] = sys + std::string(260 - sys.size(), ' ');
    Name n("X.STB"), p;
    EXPECT_GT(CPROJEKT(0, n.buf, sizeof n.buf, p.buf, sizeof p.buf), 0);
    EXPECT_EQ(p.str(), sys + "X.STB");
    // Mode 1 demands that the file exists, and X.STB has not been written yet. Mode 0 above only
    // composed the path.
    EXPECT_EQ(CPROJEKT(1, n.buf, sizeof n.buf, p.buf, sizeof p.buf), -2);
    write_file("X.STB", "");
    // Mode 3 also accepts the file in the current directory, so the result is the bare name and
    // its length, 5.
    EXPECT_EQ(CPROJEKT(3, n.buf, sizeof n.buf, p.buf, sizeof p.buf), 5);
    EXPECT_EQ(p.str(), "X.STB");

    std::string out;
    EXPECT_GT(projpfad("<+>P.PLT", out), 0);
    EXPECT_EQ(out, "P.PLT");  // no plot project: the current one
    g_records[2 * 100000 + 20070] = "PLOTP   ";
    EXPECT_GT(projpfad("<+>P.PLT", out), 0);
    EXPECT_EQ(out, "..\\PLOTP\\P.PLT");
    // The folder SYS does exist, but a plot project has to be a plain folder name, so a path in
    // the record is refused.
    g_records[2 * 100000 + 20070] = "..\\SYS  ";
    EXPECT_EQ(projpfad("<+>P.PLT", out), -1);
    g_records[1 * 100000 + 5000] = std::string(260, ' ');
    Name empty, folder;
    // An all-blank system folder record counts as not set and gives the default. With an empty
    // file name the folder comes back without a closing backslash.
    EXPECT_GT(CPROJEKT(0, empty.buf, sizeof empty.buf, folder.buf, sizeof folder.buf), 0);
    EXPECT_EQ(folder.str(), "..\\VELK");
}

TEST_F(FilesysProject, TestvelkInTheSystemFolderOnly) {
    EXPECT_EQ(TESTVELK(), 0);
    stdfs::current_path(root_ / "VELK");
    // From VELK, "..\VELK" is the current directory itself.
    EXPECT_EQ(TESTVELK(), 1);
}

TEST_F(FilesysProject, NormpfExpressesPathsInNotation) {
    write_file(root_ / "VELK" / "S.STB", "");
    struct Case {
        std::string name;
        int16_t result;
        std::string want;
    };
    // A non-negative result is the length of the text: "<OTHER>" has 7 characters and "F.DAT" 5,
    // giving 12. Absolute paths that lead to no folder beside the current one keep only their file
    // name and go to the system folder, while a relative path two folders deep is refused with -3.
    const Case cases[] = {
        {"<>F.DAT", 11, "<VELK>F.DAT"},
        {"<plot>f.dat", 11, "<VELK>F.DAT"},
        {"..\\OTHER\\F.DAT", 12, "<OTHER>F.DAT"},
        {"..\\VELK\\S.STB", 11, "<VELK>S.STB"},
        {"..\\A\\B\\F.DAT", -3, ""},
        {sys_upper(root_ / "VELK" / "S.STB"), 11, "<VELK>S.STB"},
        {sys_upper(root_ / "OTHER" / "G.DAT"), 12, "<OTHER>G.DAT"},
        {"/usr/share/X.DAT", 11, "<VELK>X.DAT"},
        {"C:\\VELKOR\\PROJEKTE\\P\\LAGEPLAN.PLV", 18, "<VELK>LAGEPLAN.PLV"},
        {"LOCAL.DAT", 9, "LOCAL.DAT"},
        {"", 0, ""},
    };
    for (const Case& c : cases) {
        Name n(c.name), out;
        const int16_t ignored = 0;
        EXPECT_EQ(NORMPF(ignored, n.buf, sizeof n.buf, out.buf, sizeof out.buf), c.result) << c.name;
        if (c.result >= 0) {
            EXPECT_EQ(out.str(), c.want) << c.name;
        }
    }
}

TEST_F(FilesysProject, NormdatNamesTheFolderOfAFile) {
    struct Case {
        std::string name, want;
    };
    // Unlike NORMPF, which leaves a bare name bare, NORMDAT puts the name of the current folder in
    // front of it.
    const Case cases[] = {
        {"..\\VELK\\S.STB", "<VELK>S.STB"},
        {"F.DAT", "<" + sys_upper(stdfs::current_path().filename()) + ">F.DAT"},
        {"<>X", "<VELK>X"},
        {"<PLOT>X", "<VELK>X"},
        {"<OTHER>X", "<OTHER>X"},
    };
    for (const Case& c : cases) {
        Name n(c.name), out;
        const int16_t ignored = 0;
        EXPECT_EQ(NORMDAT(ignored, n.buf, sizeof n.buf, out.buf, sizeof out.buf), static_cast<int16_t>(c.want.size()));
        EXPECT_EQ(out.str(), c.want);
    }
}

TEST_F(FilesysProject, FfindSearchesTheListInOrder) {
    write_file(root_ / "OTHER" / "VELK75.CNF", "");
    write_file(root_ / "VELK" / "VELK75.CNF", "");
    // The list begins with a blank entry and a folder that does not exist; both must be passed
    // over without ending the search. OTHER and VELK both hold the file, so the result shows which
    // entry was taken first.
    const std::string list =
        "  ;" + (root_ / "NONE").string() + ";" + (root_ / "OTHER").string() + ";" + (root_ / "VELK").string();
    ASSERT_EQ(plat::env_set("FILESYS_TEST_PATH", list), 0);
    Name n("velk75.cnf"), var("FILESYS_TEST_PATH"), out, unset("FILESYS_TEST_UNSET");
    EXPECT_GT(FFIND(0, n.buf, sizeof n.buf, var.buf, sizeof var.buf, out.buf, sizeof out.buf), 0);
    EXPECT_EQ(full(out.str()), sys_upper(root_ / "OTHER" / "VELK75.CNF"));
    // An unset variable (-2) is told apart from a list that was searched without success (-1,
    // below).
    EXPECT_EQ(FFIND(0, n.buf, sizeof n.buf, unset.buf, sizeof unset.buf, out.buf, sizeof out.buf), -2);
    Name missing("NONE.CNF");
    EXPECT_EQ(FFIND(1, missing.buf, sizeof missing.buf, var.buf, sizeof var.buf, out.buf, sizeof out.buf), -1);
    char value[8] = {};
    // Only 4 bytes are copied, but the result is the full length of the value, so a caller can
    // tell that its buffer was too small.
    EXPECT_EQ(ENVSYMB(var.buf, sizeof var.buf, velk::to_addr(value), 4), static_cast<int16_t>(list.size()));
    EXPECT_EQ(std::string(value, 4), list.substr(0, 4));
    plat::env_unset("FILESYS_TEST_PATH");
}

TEST_F(FilesysProject, MenufindTakesVelkMenWhenTheConfiguredOneIsMissing) {
    // The first name takes 10 characters, "MYMENU" and four blanks; the second name starts right
    // after it.
    g_records[1 * 100000 + 5100] = "MYMENU    PLOTMENU";
    char menu[14];
    EXPECT_EQ(MENUFIND(menu, sizeof menu), -1);
    write_file(root_ / "VELK" / "MYMENU.MEN", "");
    EXPECT_EQ(MENUFIND(menu, sizeof menu), 3);
    // The name is filled with blanks to the 14 characters of the buffer and has no closing zero,
    // hence the explicit length.
    EXPECT_EQ(std::string(menu, 14), "MYMENU.MEN    ");
    write_file("VELK.MEN", "");
    // MYMENU.MEN still exists in the system folder, yet VELK.MEN in the current directory wins:
    // the current directory is searched for either name before the system folder is.
    EXPECT_EQ(MENUFIND(menu, sizeof menu), 2);
    EXPECT_EQ(std::string(menu, 14), "VELK.MEN      ");
}

TEST_F(FilesysProject, RememberedFoldersAreStoredAndRestored) {
    EXPECT_EQ(PFADSICH(1, 1), 0);
    stdfs::current_path(root_ / "OTHER");
    // Mode 1 remembered PROJ in place 1; mode 2 changes back to it from OTHER. Modes and places
    // outside their range give -1.
    EXPECT_EQ(PFADSICH(2, 1), 0);
    EXPECT_EQ(stdfs::current_path(), root_ / "PROJ");
    EXPECT_EQ(PFADSICH(0, 0), -1);
    EXPECT_EQ(PFADSICH(1, 2), -1);
    // Record 21451 belongs to place 0 and 21452 to place 1. Writing it directly plants a folder
    // that cannot be entered, so that going back to it must fail with one message.
    g_records[1 * 100000 + 21451] = "\\NO\\SUCH\\FOLDER";
    std::vector<int16_t> shown;
    // The message hook is a plain function pointer, so the lambda cannot capture the vector; it
    // reaches it through this static pointer instead.
    static std::vector<int16_t>* sink;
    sink = &shown;
    filesys::set_message_shower([](int16_t number, int16_t, std::string_view) { sink->push_back(number); });
    EXPECT_LT(PFADSICH(2, 0), 0);
    EXPECT_EQ(shown, std::vector<int16_t>{19014});
    char path[260];
    EXPECT_EQ(PROJVERZ(path, sizeof path), 15);
}

// A current folder that cannot be read (here removed under the program) is
// no root: the routines that name it fail, and the remembered folder is not
// written over with "\\".
TEST_F(FilesysProject, AnUnreadableCurrentFolderIsNoRoot) {
    // Place 1 is filled while the folder is still readable, to have a good value that the failing
    // call below could damage.
    ASSERT_EQ(PFADSICH(1, 1), 0);
    const std::string remembered = g_records[1 * 100000 + 21452];
    const stdfs::path gone = root_ / "GONE";
    stdfs::create_directories(gone);
    stdfs::current_path(gone);
    // Removing the directory the process stands in leaves it without a current path, which is what
    // makes the calls below fail.
    stdfs::remove(gone);
    char path[260] = {};
    EXPECT_LT(GETPATH(path, sizeof path), 0);
    EXPECT_LT(CURDIR(int16_t{0}, path, sizeof path), 0);
    char name[] = "DATEI.DAT";
    // The size leaves out the closing zero. A bare name needs the current folder to become a full
    // path, so it cannot be resolved here.
    EXPECT_LT(NORMFN(name, sizeof name - 1, path, sizeof path), 0);
    EXPECT_LT(PFADSICH(1, 1), 0);
    EXPECT_EQ(g_records[1 * 100000 + 21452], remembered);
    // Leaves the removed folder, so that whatever runs next stands in a directory that exists.
    stdfs::current_path(root_ / "PROJ");
}

}  // namespace
