// The information window of the imports and the protocol shown from the
// "Info F2" button of the import's end box.
#include "kanal/scinfo.h"

#include <cstring>
#include <filesystem>
#include <string>

#include "kanal/importprot.h"
#include "kanal/record.h"
#include "kanal_fixture.h"
#include "screen/registry.h"
#include "screen/textwin.h"
#include "screen/window.h"

namespace {

using kanal_test::KanalScreen;
using kanal_test::seen;

// Runs each test inside the screen fixture's directory, because the import and the lister are
// given bare file names. The old directory is restored before the base class tears down.
class KanalInfoWindow : public KanalScreen {
  protected:
    void SetUp() override {
        KanalScreen::SetUp();
        old_cwd_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_);
    }
    void TearDown() override {
        std::filesystem::current_path(old_cwd_);
        KanalScreen::TearDown();
    }
    // Addresses the object by name instead of by handle, with the length taken without the
    // terminating zero. The two pointers also carry results back, as message 1020 does with its
    // outcome.
    static void send(int16_t message, const char* object, void* a, void* b) {
        POZ_NCALL(message, object, static_cast<int32_t>(std::strlen(object)), a, b);
    }
    std::filesystem::path old_cwd_;
};

TEST_F(KanalInfoWindow, ShowsWhatTheImportDoes) {
    const PozHandler handler = SC_INFO;
    // The object must be created with kPozNamed, since send() reaches it by its name.
    const int16_t h = POZ_NEU(int16_t{0}, handler, int16_t{screen::kPozNamed}, int16_t{0}, int16_t{0});
    ASSERT_GT(h, 0);
    const int16_t before = screen::window_count();
    send(2001, "SC_INFO", nullptr, nullptr);
    ASSERT_EQ(screen::window_count(), before + 1);
    // Positions count from 1 with the newest window last, so the one at window_count() is the
    // window message 2001 has just opened. Its number stays valid for lookups when others open
    // above it.
    const int16_t window = screen::window_at(screen::window_count())->number;
    IS r;
    // IS_INI blanks the name fields first; the copies below write two and three characters and
    // rely on those blanks for the rest.
    IS_INI(0, r);
    std::memcpy(r.AKNOT, "S1", 2);
    std::memcpy(r.EKNOT, "S17", 3);
    send(1008, "SC_INFO", &r, nullptr);
    const auto row = [window] {
        std::string s = screen::window_row(window, 0);
        // For a row of blanks the search gives npos, which plus one is 0, so the result is an
        // empty string.
        return s.erase(s.find_last_not_of(' ') + 1);
    };
    EXPECT_EQ(row(), " Lesen Haltung S1           - S17");
    send(1007, "SC_INFO", &r, nullptr);
    // The new text is shorter than the one before, so remains of the manhole names would show
    // here.
    EXPECT_EQ(row(), " Verzweigungen suchen") << "another message clears the line first";
    // A window opened above it stays when the information window closes.
    const int16_t other = SWIND(int16_t{2}, int16_t{2}, int16_t{3}, int16_t{20}, int16_t{1}, int16_t{1});
    ASSERT_GT(other, 0);
    send(1010, "SC_INFO", nullptr, nullptr);
    // Two windows were open beyond the starting count and one is left. Position 0 means that the
    // window is no longer open.
    EXPECT_EQ(screen::window_count(), before + 1);
    EXPECT_EQ(screen::position_of(window), 0);
    EXPECT_GT(screen::position_of(other), 0);
    RWIND();
    POZ_LOE(h);
}

TEST_F(KanalInfoWindow, EndBoxShowsTheProtocolOnInfo) {
    const PozHandler handler = SC_MELD;
    const int16_t h = POZ_NEU(int16_t{0}, handler, int16_t{screen::kPozNamed}, int16_t{0}, int16_t{0});
    ASSERT_GT(h, 0);
    char file[13] = "NETZ.K      ", manhole[18];
    std::memset(manhole, ' ', sizeof manhole);
    std::memcpy(manhole, "S17", 3);
    int16_t origin = 4, outcome = 0, none = 0;
    // The file name and the manhole are handed over first; message 1020 then shows the box and
    // writes the outcome.
    send(1002, "SC_MELD", file, &origin);
    send(1009, "SC_MELD", manhole, nullptr);
    script("<F2>\n<Esc>\n<Enter>");
    send(1020, "SC_MELD", &outcome, &none);
    EXPECT_EQ(outcome, 2);
    // The box waits again after the lister it opened; the lister had the
    // protocol to show (no box of its own).
    ASSERT_EQ(seen().size(), 2u);
    for (const auto& s : seen()) EXPECT_TRUE(s.shows("Probleme beim Importieren der Datei NETZ.K!")) << s.all();
    EXPECT_TRUE(seen().front().shows("Info F2"));

    // A viewer of a file that is not there: the lister says so, named.
    const PozHandler viewer_handler = INFO_FLUT;
    // This object is created without kPozNamed and is therefore called by its handle. Message 100
    // hands over the file name, and 91 shows the file.
    const int16_t viewer = POZ_NEU(int16_t{0}, viewer_handler, int16_t{0}, int16_t{0}, int16_t{0});
    ASSERT_GT(viewer, 0);
    char name[14] = "FEHLT.ERR    ";
    int16_t mode = 1;
    POZ_CALL(int16_t{100}, viewer, name, &mode);
    // The captures of the end box are dropped so that index 0 is the lister's own message.
    seen().clear();
    script("<Enter>");
    POZ_CALL(int16_t{91}, viewer, nullptr, nullptr);
    ASSERT_EQ(seen().size(), 1u);
    EXPECT_TRUE(seen()[0].shows("Die Datei FEHLT.ERR kann nicht geladen werden!")) << seen()[0].all();
    POZ_LOE(viewer);
    POZ_LOE(h);
}

}  // namespace
