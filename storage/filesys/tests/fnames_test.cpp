// File names: normalising, joining, extensions, splitting and masks.
#include "filesys/fnames.h"

#include "filesys_fixture.h"

using namespace fs_test;

namespace {

// Checks the routines that work on file names as text: making full paths, joining, adding and
// cutting extensions, splitting and matching masks. Names go in as fields with their size, and
// many results come back as the length of the text produced. Some routines write to a separate
// field while others change their argument in place, so later steps in a test may see a changed
// name. The full paths expected depend on the current directory, which the fixture sets to the
// project folder.
class FilesysFnames : public FolderTest {};

// Also checks that the returned length matches the text written, so it suits only inputs that
// succeed.
std::string normfn(const std::string& in) {
    Name n(in), out;
    const int16_t r = NORMFN(n.buf, sizeof n.buf, out.buf, sizeof out.buf);
    EXPECT_EQ(r, static_cast<int16_t>(out.str().size()));
    return out.str();
}

TEST_F(FilesysFnames, NormfnMakesFullUpperCasePaths) {
    const std::string cwd = sys_upper(stdfs::current_path());
    const std::string parent = sys_upper(stdfs::current_path().parent_path());
    struct Case {
        std::string in, want;
    };
    // A "." part is dropped and ".." removes the part before it: in .\a\.\b\..\c.dat the b goes
    // and A\C.DAT is left behind the current folder. Doubled backslashes become one, but one at
    // the end is kept. A drive letter is removed, and D:rel.dat still counts from the current
    // folder.
    const Case cases[] = {
        {"file.dat", cwd + "\\FILE.DAT"},
        {".\\a\\.\\b\\..\\c.dat", cwd + "\\A\\C.DAT"},
        {"..\\velk\\x", parent + "\\VELK\\X"},
        {"\\A\\B\\..\\..\\C", "\\C"},
        {"\\..\\A", "\\..\\A"},                // ".." behind the root stays
        {"C:\\Data\\X.DAT", "\\DATA\\X.DAT"},  // the drive is the one tree
        {"D:rel.dat", cwd + "\\REL.DAT"},
        {"\\\\server\\share\\f", "\\SERVER\\SHARE\\F"},
        {"\\A\\\\B\\", "\\A\\B\\"},
        {"gr\x81n.dat", cwd + "\\GR\x9AN.DAT"},  // umlauts too
    };
    for (const Case& c : cases) EXPECT_EQ(normfn(c.in), c.want) << c.in;
    // Input and output may be the same field.
    Name same("x\\..\\y");
    EXPECT_GT(NORMFN(same.buf, sizeof same.buf, same.buf, sizeof same.buf), 0);
    EXPECT_EQ(same.str(), cwd + "\\Y");
    // An output that does not fit is refused, never cut.
    char small[8];
    Name longer("ABCDEFGHIJ");
    // The ten letters alone exceed the eight bytes, even before the current folder is put in
    // front.
    EXPECT_EQ(NORMFN(longer.buf, sizeof longer.buf, small, sizeof small), -1);
}

TEST_F(FilesysFnames, JoiningKeepsOneBackslash) {
    struct Case {
        std::string path, part, want;
    };
    // Whether neither, one or both sides bring a backslash, one remains. An empty part still
    // closes the path with a backslash, but an empty path gets none in front, so joining never
    // turns a relative name into a rooted one.
    const Case cases[] = {
        {"A", "B", "A\\B"}, {"A\\", "\\B", "A\\B"}, {"A\\", "B", "A\\B"}, {"A", "\\B", "A\\B"}, {"", "B", "B"},
        {"A", "", "A\\"},   {"A\\", "", "A\\"},     {"", "", ""},         {"C:", "", "C:\\"},
    };
    for (const Case& c : cases) {
        Name p(c.path), q(c.part);
        EXPECT_EQ(APPFNP(p.buf, sizeof p.buf, q.buf, sizeof q.buf), static_cast<int16_t>(c.want.size()));
        EXPECT_EQ(p.str(), c.want) << c.path << " + " << c.part;
    }
    Name a("AB"), b("CD"), t;
    EXPECT_EQ(ADDFN(a.buf, sizeof a.buf, b.buf, sizeof b.buf, t.buf, sizeof t.buf), 4);
    EXPECT_EQ(t.str(), "ABCD");
    // Changes a itself, where ADDFN above left it alone and wrote to t. The copy that follows
    // therefore has four characters and not two. Neither routine puts a backslash between the
    // parts.
    EXPECT_EQ(APPFN(a.buf, sizeof a.buf, b.buf, sizeof b.buf), 4);
    EXPECT_EQ(COPFN(a.buf, sizeof a.buf, t.buf, sizeof t.buf), 4);
    EXPECT_EQ(t.str(), "ABCD");
}

TEST_F(FilesysFnames, AddextAddsOnlyWhereNoDotIs) {
    struct Case {
        std::string name, ext;
        int16_t result;
        std::string want;
    };
    // The extension may come with or without its dot and is cut to three characters. A dot
    // anywhere in the name blocks the addition, even one in a folder: A.B\FILE comes back
    // unchanged with its length 8. An empty name gives -1 and an empty extension -2.
    const Case cases[] = {
        {"FILE", "DAT", 8, "FILE.DAT"},
        {"FILE", ".DAT", 8, "FILE.DAT"},
        {"FILE", "LONGER", 8, "FILE.LON"},
        {"FILE", ".LONGER", 8, "FILE.LON"},
        {"A.B\\FILE", "DAT", 8, "A.B\\FILE"},
        {"F.X", "DAT", 3, "F.X"},
        {"", "DAT", -1, ""},
        {"FILE", "", -2, ""},
    };
    for (const Case& c : cases) {
        Name n(c.name), e(c.ext), t;
        EXPECT_EQ(ADDEXT(n.buf, sizeof n.buf, e.buf, sizeof e.buf, t.buf, sizeof t.buf), c.result) << c.name;
        // For the negative results only the code is checked, not the output field.
        if (c.result > 0) {
            EXPECT_EQ(t.str(), c.want);
        }
    }
}

TEST_F(FilesysFnames, SplittingNames) {
    Name p("c:\\dir.x\\file.tar.gz"), n;
    EXPECT_EQ(GETFN(p.buf, sizeof p.buf, n.buf, sizeof n.buf), 11);
    EXPECT_EQ(n.str(), "FILE.TAR.GZ");
    // The source field is upper-cased as well, not just the result, so a caller that needs the
    // original spelling must keep a copy.
    EXPECT_EQ(p.str(), "C:\\DIR.X\\FILE.TAR.GZ");
    // Only the last extension goes, leaving FILE.TAR with 8 characters.
    EXPECT_EQ(GETFNEXT(p.buf, sizeof p.buf, n.buf, sizeof n.buf), 8);
    EXPECT_EQ(n.str(), "FILE.TAR");
    Name notation("<VELK>X.STB");
    // The closing bracket ends the folder part just as a backslash does, leaving X.STB.
    EXPECT_EQ(GETFN(notation.buf, sizeof notation.buf, n.buf, sizeof n.buf), 5);
    Name dotfile(".PROFILE");
    // A leading dot does not start an extension, so the name keeps all 8 characters.
    EXPECT_EQ(GETFNEXT(dotfile.buf, sizeof dotfile.buf, n.buf, sizeof n.buf), 8);
    char ext[3];
    Name e("A.B\\NAME.STBX");
    // The field has three bytes and no terminator, so STBX is cut to STB and the text must be read
    // by length.
    EXPECT_EQ(GEFEXT(e.buf, sizeof e.buf, ext, 3), 3);
    EXPECT_EQ(std::string(ext, 3), "STB");
    Name noext("A.B\\NAME");
    GEFEXT(noext.buf, sizeof noext.buf, ext, 3);
    // A missing extension gives blanks, and the dot in the folder A.B is not mistaken for one.
    EXPECT_EQ(std::string(ext, 3), "   ");
    Name g("\\A\\B\\F.DAT");
    EXPECT_EQ(GPATH(g.buf, sizeof g.buf), 5);
    EXPECT_EQ(g.str(), "\\A\\B\\");
    Name bare("F.DAT");
    EXPECT_EQ(GPATH(bare.buf, sizeof bare.buf), 0);
    EXPECT_EQ(bare.str(), "");
}

TEST_F(FilesysFnames, MasksAndTests) {
    struct Case {
        const char *name, *mask;
        int16_t fits;
    };
    // Case does not matter here, unlike in CMPFN below. A star with a letter after it does not
    // skip ahead: A*C.DAT fits AC.DAT but not ABC.DAT. The thirteen letters without a dot are
    // refused even by a lone star.
    const Case cases[] = {
        {"ABC.DAT", "*.DAT", 1},   {"ABC.DAT", "A*.*", 1},   {"ABC.DAT", "??C.D?T", 1},
        {"abc.dat", "ABC.DAT", 1}, {"ABC.DAT", "*.STB", 0},  {"ABCDEFGH.DAT", "*.DAT", 1},
        {"ABC.DAT", "A*C.DAT", 0}, {"AC.DAT", "A*C.DAT", 1}, {"ABCDEFGHIJKLM", "*", 0},
    };
    for (const Case& c : cases) {
        Name n(c.name), m(c.mask);
        EXPECT_EQ(MASKFN(n.buf, sizeof n.buf, m.buf, sizeof m.buf), c.fits) << c.name << " ~ " << c.mask;
    }
    Name w("A?B"), plain("AB"), a("X"), b("X"), c("x");
    EXPECT_EQ(TWILDC(w.buf, sizeof w.buf), 1);
    EXPECT_EQ(TWILDC(plain.buf, sizeof plain.buf), 0);
    EXPECT_EQ(CMPFN(a.buf, sizeof a.buf, b.buf, sizeof b.buf), 1);
    EXPECT_EQ(CMPFN(a.buf, sizeof a.buf, c.buf, sizeof c.buf), 0);
    char text[] = "AB CD   ";
    char blank[] = " ", d[] = "XD";
    // The result is a position counted from 1, which leaves 0 free for "not found". The second
    // argument is a set of characters: in "XD" the X does not occur, and D is found at 5.
    EXPECT_EQ(WCSCAN(text, 8, blank, 1), 3);
    EXPECT_EQ(WCSCAN(text, 8, d, 2), 5);
    char ab[] = "AB      ";
    EXPECT_EQ(WCSCAN(ab, 8, blank, 1), 0);  // trailing blanks do not count
}

}  // namespace
