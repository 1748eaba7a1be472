// The raster layer: its project file items across sessions, the list held
// in memory and its handles, and the painting order of a redraw.
#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <iterator>

#include "filesys/dll.h"
#include "imgsite_fixture.h"
#include "platform/files.h"

namespace {

using namespace imgsite_test;

class ImgSiteLayer : public ImgSiteTest {};

// Files of the process cannot grow past `bytes` while it stands: a full disk.
class FileSizeLimit {
  public:
    // By default SIGXFSZ ends the process. Ignored, it lets the write that passes the limit fail
    // with an error, which is what the code under test has to handle. It must be ignored before
    // the limit is lowered.
    explicit FileSizeLimit(uintmax_t bytes) : previous_(std::signal(SIGXFSZ, SIG_IGN)) {
        getrlimit(RLIMIT_FSIZE, &old_);
        // Only the soft limit changes. The hard limit stays as it was, so the destructor may raise
        // the soft one again without special rights.
        struct rlimit full = old_;
        full.rlim_cur = static_cast<rlim_t>(bytes);
        setrlimit(RLIMIT_FSIZE, &full);
    }
    // Undoes the constructor in reverse: the limit goes first, so there is no moment when a write
    // could raise the signal with its old handling back in force.
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, previous_);
    }
    // A copy would restore the limit and the handler a second time, at the wrong moment.
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

  private:
    struct rlimit old_ {};
    void (*previous_)(int);
};

// RASTEND, a reset of the memory and RASTINI stand for leaving the program and starting it again,
// so what is read afterwards can only come from the project file. The name is 70 letters plus
// ".RAL", 74 characters, and loses its last 14.
TEST_F(ImgSiteLayer, SessionItemsComeBackAndActiveNameIsCutTo60) {
    const std::string longname = std::string(70, 'a') + ".RAL";
    activate(longname);
    char raw[kImgNameSize] = {};
    // The call returns the length it read: the item itself is the short one, although the buffer
    // offers a whole field.
    EXPECT_EQ(CNFLES(int16_t{2}, kItemActive, raw, int16_t{kImgNameSize}), kActiveStored);
    EXPECT_EQ(RAL_ZFLA(int16_t{1}, int16_t{0}), 0);
    // A flag set to 7 comes back as 1 in the next session.
    EXPECT_EQ(RAL_TFLA(int16_t{1}, int16_t{7}), 0);
    // An unknown mode is refused and must not store its 0; the 1 read after the restart shows
    // that.
    EXPECT_EQ(RAL_TFLA(int16_t{5}, int16_t{0}), -1);
    program("KORBIN  ");
    RASTEND(int16_t{0});

    imgsite::reset();
    EXPECT_EQ(RAL_ZFLA(int16_t{0}, int16_t{0}), 1);  // the flags before any session
    RASTINI(int16_t{0});
    char name[kImgNameSize];
    RAL_AKTI(int16_t{0}, name);
    EXPECT_EQ(std::string(name), longname.substr(0, kActiveStored));
    EXPECT_EQ(RAL_ZFLA(int16_t{0}, int16_t{0}), 0);
    EXPECT_EQ(RAL_TFLA(int16_t{0}, int16_t{0}), 1);
    EXPECT_EQ(QUE_PNUM(), 108);
    // The argument decides whether a missing active raster is told to the user. With 0 the answer
    // is a silent 0, with 1 the same answer comes with message 9218.
    EXPECT_EQ(RB_AKTI(int16_t{1}), 1);
    // Mode 2 takes the active raster away and hands back an empty name.
    RAL_AKTI(int16_t{2}, name);
    EXPECT_EQ(name[0], '\0');
    EXPECT_EQ(RB_AKTI(int16_t{0}), 0);
    EXPECT_TRUE(messages_.empty());
    EXPECT_EQ(RB_AKTI(int16_t{1}), 0);
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0].first, 9218);
}

TEST_F(ImgSiteLayer, DamagedItemsStayWithinTheList) {
    // A count far past the list and names without their zero byte.
    std::vector<char> names(kImgListMax * kImgNameSize, 'x');
    // The list is 100 fields of 260 bytes, 26000 in all, which still fits the 16-bit length.
    ASSERT_GE(CNFSHR(int16_t{2}, kItemList, names.data(), int16_t(names.size())), 0);
    const int16_t count = 500;
    ASSERT_GE(CNFSHR(int16_t{2}, kItemCount, &count, int16_t{2}), 0);
    std::vector<char> active(kImgNameSize, 'y');
    ASSERT_GE(CNFSHR(int16_t{2}, kItemActive, active.data(), int16_t(active.size())), 0);
    RASTINI(int16_t{0});
    const std::vector<std::string> l = list();
    ASSERT_EQ(l.size(), 100u);
    // The last byte of a field has to become its zero, so 259 of the 260 characters remain.
    // Without it the last name would run on past the buffer.
    EXPECT_EQ(l[99], std::string(kImgNameSize - 1, 'x'));
    char name[kImgNameSize];
    RAL_AKTI(int16_t{0}, name);
    EXPECT_EQ(std::string(name), std::string(kImgNameSize - 1, 'y'));
    // A redraw drops the entries it cannot open, which here empties the list.
    RASTALL(int16_t{0});  // none of them opens
    EXPECT_TRUE(list().empty());
}

// File names are compared without regard to case, so both entries mean one file. The list keeps
// both, while the handle exists once and one CLSRAS by either spelling frees it for both.
TEST_F(ImgSiteLayer, OneFileTwiceInTheListPaintsTwiceAndClosesTogether) {
    make("A.RAL", 'I', 8, 32, 32, 0, 32);
    set_list({"A.RAL", "a.ral"});
    RASTALL(int16_t{0});
    EXPECT_EQ(painted().size(), 2u);
    EXPECT_EQ(open_rasters(), 1);  // the entries share the file's handle
    EXPECT_EQ(list().size(), 2u);
    EXPECT_EQ(CLSRAS("A.RAL"), 0);
    EXPECT_EQ(open_rasters(), 0);
    // Shown off: nothing is painted or opened.
    RAL_ZFLA(int16_t{1}, int16_t{0});
    // Forgets the two paints made above, which would otherwise hide whether the next redraw
    // paints.
    painted().clear();
    RASTALL(int16_t{0});
    EXPECT_TRUE(painted().empty());
    EXPECT_EQ(open_rasters(), 0);
}

TEST_F(ImgSiteLayer, DeletedFileLeavesOnlyTheMemoryList) {
    make("A.RAL", 'I', 8, 32, 32, 0, 32);
    set_list({"GONE.RAL", "A.RAL"});
    RASTALL(int16_t{0});
    EXPECT_EQ(list(), (std::vector<std::string>{"A.RAL"}));
    std::vector<char> stored(kImgListMax * kImgNameSize);
    // Reads the item directly from the project file, since RAL_LIST would show the list in memory
    // that the redraw has already shortened.
    ASSERT_GT(CNFLES(int16_t{2}, kItemList, stored.data(), int16_t(stored.size())), 0);
    // The string ends at the first zero byte, so this compares the first field only; the count
    // below covers the second.
    EXPECT_EQ(std::string(stored.data()), "GONE.RAL");
    int16_t count = 0;
    CNFLES(int16_t{2}, kItemCount, &count, int16_t{2});
    EXPECT_EQ(count, 2);
}

TEST_F(ImgSiteLayer, ActiveRasterPaintedOnTopOnlyInRasterPrograms) {
    make("A.RAL", 'I', 8, 32, 32, 0, 32);
    make("B.RAL", 'I', 8, 32, 32, 0, 32);
    // Without an active raster on top, the list is painted from its last entry to its first: A, B
    // gives B then A, and A ends up on top. In the raster programs the active B is taken out of
    // that order and painted last, which gives A then B.
    const struct {
        const char* program;
        std::vector<std::string> order;
    } cases[] = {{"VELKLAGE", {"B.RAL", "A.RAL"}},
                 {"PELTAR  ", {"A.RAL", "B.RAL"}},
                 {"KORBIN  ", {"A.RAL", "B.RAL"}},
                 {"MORVANT ", {"A.RAL", "B.RAL"}}};
    for (const auto& c : cases) {
        // Drops the list and handles of the previous case, so that each program starts afresh.
        imgsite::reset();
        program(c.program);
        set_list({"A.RAL", "B.RAL"});
        activate("B.RAL");
        painted().clear();
        RASTALL(int16_t{0});
        EXPECT_EQ(painted(), c.order) << c.program;
        // Painting the active raster separately must not take it out of the list.
        EXPECT_EQ(list().size(), 2u) << c.program;
        // In other programs the active raster's own handle stays closed.
        int32_t h = 0;
        char name[kImgNameSize];
        // h starts as 0, which counts as an open handle below, so the call has to write a negative
        // value when the active raster is closed.
        GET_ACT(h, name);
        EXPECT_EQ(h >= 0, std::string(c.program) != "VELKLAGE") << c.program;
    }
    // A raster program whose active raster cannot be opened loses it.
    imgsite::reset();
    program("PELTAR  ");
    activate("GONE.RAL");
    RASTALL(int16_t{0});
    EXPECT_EQ(RB_AKTI(int16_t{0}), 0);
}

// Handles follow the names when a list is replaced: B is in both lists and keeps its handle, A is
// in the old one only and is closed, and C is merely listed. That leaves one open raster.
TEST_F(ImgSiteLayer, NewListKeepsOpenHandlesAndNeverPassesAHundred) {
    make("A.RAL", 'I', 8, 32, 32, 0, 32);
    make("B.RAL", 'I', 8, 32, 32, 0, 32);
    set_list({"A.RAL", "B.RAL"});
    RASTALL(int16_t{0});
    const int32_t b = GET_HAND("B.RAL");
    ASSERT_GE(b, 0);
    set_list({"B.RAL", "C.RAL"});
    EXPECT_EQ(GET_HAND("B.RAL"), b);
    EXPECT_EQ(open_rasters(), 1);
    EXPECT_EQ(list(), (std::vector<std::string>{"B.RAL", "C.RAL"}));

    // A full list replaced by a hundred other names, then by more than a hundred.
    std::vector<std::string> first, second;
    for (int i = 0; i < 100; ++i) {
        first.push_back("F" + std::to_string(i) + ".RAL");
        second.push_back("S" + std::to_string(i) + ".RAL");
    }
    // None of these files exist, and a redraw would drop them all. The lists are therefore
    // compared without one in between.
    set_list(first);
    set_list(second);
    EXPECT_EQ(list(), second);
    second.push_back("EXTRA.RAL");
    std::vector<char> b2 = fields(second);
    // One name more than the list holds. The call succeeds and keeps the first hundred.
    int16_t n = 101;
    EXPECT_EQ(RAL_LIST(int16_t{1}, n, b2.data()), 0);
    EXPECT_EQ(list().size(), 100u);
    EXPECT_EQ(open_rasters(), 0);
}

// A list in the project file that cannot be read at the session's start
// is not taken as none: whichever read of the start fails, the list shown
// is the stored one or none, a list chosen in that session is refused and
// told, and the user's list stays in the project file.
TEST_F(ImgSiteLayer, AListThatCannotBeReadIsNotStoredOver) {
    const std::vector<std::string> stored{"A.RAL", "B.RAL"};
    int unread_lists = 0;
    // Round k lets the k-th read of the session's start fail. The loop leaves by itself once k is
    // larger than the number of reads, because then the fault no longer fires; 16 is only an upper
    // bound.
    for (int k = 1; k <= 16; ++k) {
        imgsite::reset();
        CNF_RESET();
        RASTINI(int16_t{0});
        set_list({"A.RAL", "B.RAL"});
        RASTEND(int16_t{0});
        imgsite::reset();
        // Forgets what is held of the project file, so that the session's start has to read it
        // again and can meet the armed fault.
        CNF_RESET();
        plat::io_fail_arm(k, plat::IoFault::kRead, "*VELK7.PRD");
        RASTINI(int16_t{0});
        const bool fired = plat::io_fail_fired();
        plat::io_fail_disarm();
        if (!fired) break;
        // The stored list whole, or none: never blank or half entries.
        EXPECT_TRUE(list().empty() || list() == stored) << "read " << k;
        // This read did not cost the list, which is whole as just checked, so there is no refusal
        // to test in this round.
        if (!list().empty()) continue;
        ++unread_lists;
        std::vector<char> chosen = fields({"C.RAL"});
        int16_t n = 1;
        messages_.clear();
        // The fault is disarmed and the file can be read again. The refusal below must therefore
        // come from the failed read at the start, not from a new failure.
        CNF_RESET();
        EXPECT_EQ(RAL_LIST(int16_t{1}, n, chosen.data()), -1) << "read " << k;
        ASSERT_EQ(messages_.size(), 1u) << "read " << k;
        EXPECT_EQ(messages_[0].first, 24002) << "read " << k;
        imgsite::reset();
        CNF_RESET();
        // A fresh session without faults shows what the project file really holds: A and B, not
        // the refused C.
        RASTINI(int16_t{0});
        EXPECT_EQ(list(), stored) << "read " << k;
    }
    // Guards against a test that passes without testing, for instance if no failing read ever led
    // to an empty list.
    EXPECT_GT(unread_lists, 0);
}

TEST_F(ImgSiteLayer, ActiveRasterAccessors) {
    int16_t r = 1, g = 2, b = 3, bits = 0;
    EXPECT_EQ(RAL_FARB(bits), -1);  // no active raster
    make("A.RAL", 'I', 8, 40, 20, 100, 200);
    program("PELTAR  ");
    activate("A.RAL");
    ASSERT_GE(GET_HAND("A.RAL"), 0);
    EXPECT_EQ(RAL_FARB(bits), 0);
    EXPECT_EQ(bits, 8);
    int32_t qw = 0, qh = 0, cols = 0, rows = 0, w = 0, h = 0;
    EXPECT_EQ(RAL_BPAR(int16_t{0}, qw, qh, cols, rows), 0);
    // Quadrants of 16 x 16 pixels over 40 x 20 pixels: 2.5 columns round up to 3 and 1.25 rows to
    // 2.
    EXPECT_EQ(std::vector<int32_t>({qw, qh, cols, rows}), std::vector<int32_t>({16, 16, 3, 2}));
    EXPECT_EQ(RAL_NPIX(w, h), 0);
    // Checks both numbers at once: 40 columns and 20 rows give 40020.
    EXPECT_EQ(w * 1000 + h, 40020);
    double x = 0, y = 0, ew = 0, eh = 0;
    EXPECT_EQ(RAL_GEO(int16_t{0}, x, y, ew, eh), 0);
    EXPECT_EQ(std::vector<double>({x, y, ew, eh}), std::vector<double>({100, 200, 40, 20}));
    EXPECT_EQ(RAL_GEO(int16_t{3}, x, y, ew, eh), -1);

    // Palette entries: out of range changes nothing.
    uint8_t before[768], after[768];
    ASSERT_EQ(RAL_PAL(before), 0);
    // The first index past each end of the palette. The colour offered is 1, 2, 3, which the
    // comparison below would find if it had been written anywhere.
    for (int16_t index : {int16_t{256}, int16_t{-1}}) EXPECT_EQ(RAL_ERGB(int16_t{1}, index, r, g, b), -1);
    ASSERT_EQ(RAL_PAL(after), 0);
    EXPECT_EQ(std::memcmp(before, after, 768), 0);
    EXPECT_EQ(RAL_ERGB(int16_t{1}, int16_t{255}, r, g, b), 0);
    // Cleared so that the read has to bring the colour back itself.
    r = g = b = 0;
    EXPECT_EQ(RAL_ERGB(int16_t{0}, int16_t{255}, r, g, b), 0);
    EXPECT_EQ(std::vector<int16_t>({r, g, b}), std::vector<int16_t>({1, 2, 3}));
    EXPECT_EQ(RAL_TFAR(r, g, b), 0);  // background index 0: entry (0, 255, 0)
    EXPECT_EQ(std::vector<int16_t>({r, g, b}), std::vector<int16_t>({0, 255, 0}));
    EXPECT_EQ(RAL_VFAR(r, g, b), -1);  // not two-colour
    EXPECT_EQ(BAUFB_JA(), 1);
    // Deletes the file of the active raster as well, and leaves no raster active.
    EXPECT_EQ(RAL_LOSH(), 0);
    EXPECT_FALSE(std::filesystem::exists("A.RAL"));
    EXPECT_EQ(RB_AKTI(int16_t{0}), 0);
}

// Mend: the fitted flag set alone reaches the file at the session's end;
// setting the value it holds writes nothing.
TEST_F(ImgSiteLayer, TheFittedFlagSetAloneIsKeptAcrossSessions) {
    make("A.RAL", 'I', 8, 32, 32, 0, 32);
    program("PELTAR  ");
    activate("A.RAL");
    // First 1, then 0, so the second round surely changes the value the file holds. It also leaves
    // 0 behind for the last part of the test.
    for (const int16_t want : {int16_t{1}, int16_t{0}}) {
        RASTINI(int16_t{0});
        int16_t v = want;
        ASSERT_EQ(RAL_FASTEN(int16_t{1}, v), 0);
        // The resolution is compared before and after, since saving the flag must not disturb it.
        int16_t dpi = 0;
        ASSERT_EQ(RAL_DPI(int16_t{0}, dpi), 0);
        RASTEND(int16_t{0});
        imgsite::reset();
        RASTINI(int16_t{0});
        // Neither of the two values tested, so a call that fills in nothing is noticed.
        v = -1;
        EXPECT_EQ(RAL_FASTEN(int16_t{0}, v), 0);
        EXPECT_EQ(v, want);
        int16_t dpi_after = 0;
        EXPECT_EQ(RAL_DPI(int16_t{0}, dpi_after), 0);
        EXPECT_EQ(dpi_after, dpi);
        RASTEND(int16_t{0});
        imgsite::reset();
    }
    const auto bytes = [] {
        std::ifstream in("A.RAL", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const std::string before = bytes();
    RASTINI(int16_t{0});
    // The value the file already holds from the last round. The whole file is compared, so even a
    // rewrite with one changed byte would show.
    int16_t same = 0;
    ASSERT_EQ(RAL_FASTEN(int16_t{1}, same), 0);
    RASTEND(int16_t{0});
    EXPECT_EQ(bytes(), before);
    EXPECT_TRUE(messages_.empty());
}

// Mend: a raster whose save fails on closing (the disk takes no more) stays
// open with its changes and is named; the next close saves it.
TEST_F(ImgSiteLayer, AFailedSaveOnClosingKeepsTheRasterAndItsChanges) {
    make("A.RAL", 'I', 8, 32, 32, 0, 32);
    make("B.RAL", 'I', 8, 32, 32, 0, 32);
    program("PELTAR  ");
    // B is open through the list and A as the active raster, so both ways of holding a handle go
    // through the failing close.
    set_list({"B.RAL"});
    activate("A.RAL");
    RASTINI(int16_t{0});
    int32_t a = -1;
    char name[kImgNameSize];
    GET_ACT(a, name);
    const int32_t b = GET_HAND("B.RAL");
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    // One change in each raster makes both closes save. The values 7 and 9 are looked for in the
    // files at the end.
    ASSERT_EQ(R_SetPixel(a, 3, 5, 7), 1);
    ASSERT_EQ(R_SetPixel(b, 4, 6, 9), 1);
    // The larger of the two sizes: bytes within it can still be overwritten, but neither file can
    // grow past it.
    const auto size = std::max(std::filesystem::file_size("A.RAL"), std::filesystem::file_size("B.RAL"));
    {
        // Holds for this block only. The limit must be gone before the later session saves the
        // rasters.
        const FileSizeLimit full(size);
        RASTEND(int16_t{0});
        // Returns 0 even though the raster stays open; the failure is seen only in the messages
        // and the handle.
        EXPECT_EQ(CLSRAS("A.RAL"), 0);
        RAL_AKTI(int16_t{2}, name);
    }
    // The closes after RASTEND may tell the failure again, so only the first two messages are
    // fixed: the active raster, then the listed one.
    ASSERT_GE(messages_.size(), 2u);
    EXPECT_EQ(messages_[0], std::make_pair(int16_t{24000}, std::string("A.RAL")));
    EXPECT_EQ(messages_[1], std::make_pair(int16_t{24000}, std::string("B.RAL")));
    EXPECT_EQ(std::string(name), "A.RAL") << "it stays the active raster";
    int32_t still = -1;
    GET_ACT(still, name);
    // The same handle as before, so the raster was not closed and opened anew, which would have
    // lost the unsaved pixel.
    EXPECT_EQ(still, a);
    EXPECT_EQ(GET_HAND("B.RAL"), b);
    EXPECT_EQ(open_rasters(), 2);

    messages_.clear();
    RASTINI(int16_t{0});
    RASTEND(int16_t{0});
    EXPECT_TRUE(messages_.empty());
    EXPECT_EQ(open_rasters(), 0);
    // Opened directly through the raster library after all handles were closed, so the pixels come
    // from the files.
    const int32_t ra = R_OpenRaster("A.RAL"), rb = R_OpenRaster("B.RAL");
    uint8_t pa[4] = {}, pb[4] = {};
    EXPECT_EQ(R_GetPixel(ra, 3, 5, pa), 1);
    EXPECT_EQ(R_GetPixel(rb, 4, 6, pb), 1);
    EXPECT_EQ(pa[0], 7);
    EXPECT_EQ(pb[0], 9);
}

}  // namespace

namespace {

// The site plan binds its redraw step and menu contributor by name.
TEST(ImgSiteBinding, SitePlanFindsTheRoutinesByName) {
    // The name goes in as a changeable buffer with its length, hence a string object and not a
    // literal.
    std::string library = "_IMGSITE.DLL";
    const uint32_t lib = DLL_NAME(int16_t{0}, library.data(), static_cast<int32_t>(library.size()));
    ASSERT_NE(lib, 0u);
    const struct {
        std::string name;
        const void* routine;
    } routines[] = {{"RASTALL", reinterpret_cast<const void*>(&RASTALL)},
                    {"RZEICH", reinterpret_cast<const void*>(&RZEICH)},
                    {"RASTINI", reinterpret_cast<const void*>(&RASTINI)},
                    {"RASTEND", reinterpret_cast<const void*>(&RASTEND)}};
    for (auto r : routines) {
        const uint32_t address = DLL_ROUTINE(int16_t{0}, lib, r.name.data(), static_cast<int32_t>(r.name.size()));
        // Routine addresses are handed out as 32-bit values, so the pointer is cut to its low 32
        // bits for the comparison.
        EXPECT_EQ(address, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(r.routine))) << r.name;
    }
}

}  // namespace

namespace {

using namespace imgsite_test;

class ImgSiteScreen : public ImgSiteTest {};

// A redraw paints the listed raster into the graphics window where the
// site plan puts it.
TEST_F(ImgSiteScreen, RedrawShowsTheRasterOnTheScreen) {
    CADINI(int16_t{1}, 0.f, 0.f, 100.f, 100.f);
    // Blocks of 10 x 10 pixels numbered 1 to 25, row by row. Pixel (32, 27) lies in block row 3
    // and column 2 and gets 1 + 15 + 2 = 18. The background index 0 does not occur.
    const auto value = [](int32_t r, int32_t c) { return uint32_t(1 + (r / 10) * 5 + c / 10); };
    const int32_t h = R_CreateRaster("V.RAL", 'I', 8);
    ASSERT_GE(h, 0);
    ASSERT_EQ(R_CreateFrame(h, 50, 50, 25, 25), 1);
    // 50 pixels over 100 metres make each pixel two metres wide, with the upper-left corner at (0,
    // 100).
    ASSERT_EQ(R_SetGeometry(h, 0, 100, 100, 100), 1);
    uint8_t triples[768];
    // The raster takes the display's own palette, so each of its colours exists on the screen and
    // can be compared exactly.
    const plat::Palette& pal = plat::display_palette();
    for (int i = 0; i < 256; ++i) {
        triples[3 * i] = pal[size_t(i)].r;
        triples[3 * i + 1] = pal[size_t(i)].g;
        triples[3 * i + 2] = pal[size_t(i)].b;
    }
    ASSERT_EQ(R_SetPalette(h, triples), 1);
    for (int32_t r = 0; r < 50; ++r)
        for (int32_t c = 0; c < 50; ++c) ASSERT_EQ(R_SetPixel(h, r, c, value(r, c)), 1);
    ASSERT_EQ(R_CloseRaster(h), 1);
    set_list({"V.RAL"});
    // Removes the recording routine of the fixture, because this test needs real drawing.
    R_SetFramePaintProc(nullptr);
    RASTALL(int16_t{0});
    const plat::Bitmap& back = plat::display_back_buffer();
    // Each point lies well inside a block, so rounding by a screen pixel does no harm. Point (55,
    // 35) is row 65 / 2 = 32 and column 27, value 18.
    for (const auto& p : std::vector<std::pair<float, float>>{{15, 85}, {55, 35}, {95, 5}, {31, 63}}) {
        int16_t px = 0, py = 0;
        PLOTRA(p.first, p.second, px, py);
        const uint32_t want = value(int32_t((100 - p.second) / 2), int32_t(p.first / 2));
        const uint8_t got = back.row(py)[px];
        // Compares colours and not indices, since the palette may hold the same colour under two
        // indices.
        EXPECT_TRUE(pal[got] == pal[want]) << p.first << " " << p.second << " shows " << int(got) << " not " << want;
    }
}

}  // namespace
