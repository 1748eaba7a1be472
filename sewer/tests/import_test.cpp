// The format check of import files, with the import protocol recorded.
#include "kanal/import.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "block/blocks.h"
#include "alloc_walk.h"
#include "iofail_walk.h"
#include "platform/memory.h"
#include "kanal/drawstate.h"
#include "kanal/reader.h"
#include "platform/files.h"
#include "platform/keyscript.h"
#include "kanal_fixture.h"
#include "screen/registry.h"
#include "screen/textwin.h"
#include "screen/window.h"
#include "velk/cnf.h"
#include "velk/guard.h"
#include "velk/guard.h"

namespace {

using kanal_test::KanalScreen;
using kanal_test::seen;

// What the import protocol was told: message and line number.
std::vector<std::pair<int16_t, int16_t>>& protocol_messages() {
    // The list outlives a single test, so SetUp empties it, and tests that run several imports in
    // a loop empty it again before each run. Otherwise findings of an earlier run would be counted
    // for the next one.
    static std::vector<std::pair<int16_t, int16_t>> m;
    return m;
}

// The import's information window (one framed row of 60 columns) on the
// stack; null when none is open.
const WindowRecord* info_window() {
    // Positions count from 1, and the walk goes down from the highest one, so if two windows had
    // this size the one higher on the stack would be taken.
    for (int16_t p = screen::window_count(); p >= 1; --p) {
        const WindowRecord* w = screen::window_at(p);
        int16_t top = 0, left = 0, height = 0, width = 0;
        // The size includes the frame: 1 row + 2 gives height 3, 60 columns + 2 gives width 62.
        // The window is recognised by its size alone, so another window of 3 by 62 would be taken
        // for it, and a change to the import's window size must be followed here.
        if (BFGROS(int16_t{-1}, w->number, top, left, height, width) == 0 && height == 3 && width == 62) return w;
    }
    return nullptr;
}

// Gives an empty string both when no information window is open and when its row is blank; a
// caller that must tell the two apart asks info_window() itself.
std::string info_row() {
    const WindowRecord* w = info_window();
    if (w == nullptr) return std::string();
    std::string s = screen::window_row(w->number, 0);
    // On a row of blanks find_last_not_of gives npos, and npos + 1 wraps round to 0, so erase(0)
    // empties the string. No special case is needed.
    return s.erase(s.find_last_not_of(' ') + 1);
}

// What the information window showed when the protocol got a finding.
std::vector<std::string>& rows_at_findings() {
    // Filled by recording_protocol and read by the information window test, which empties it
    // before each import so that front() belongs to that run.
    static std::vector<std::string> r;
    return r;
}

// Handler of the protocol object that SetUp creates under the name SC_MELD. It answers the size
// and creation messages so that the object can exist, then records what the import sends it.
// Everything else is answered with 0.
int32_t recording_protocol(const int16_t& message, void* record, void* a, void*) {
    // The 8 bytes behind the header hold the object's name. This size must agree with the one
    // SetUp passes to POZ_NEU and with the copy made on creation.
    if (message == screen::kPozMsgSize) return sizeof(screen::PozHeader) + 8;
    if (message == screen::kPozMsgCreated) {
        // The 8 bytes are the seven letters of the name and its closing zero.
        std::memcpy(static_cast<char*>(record) + sizeof(screen::PozHeader), "SC_MELD", 8);
        return 0;
    }
    // Numbers 1000 to 1099 are the import's own messages; for these, a points to the line number
    // as an int16_t. A null pointer means there is no number to record, and the message is left
    // out of the list.
    if (message >= 1000 && message < 1100 && a != nullptr)
        protocol_messages().emplace_back(message, *static_cast<int16_t*>(a));
    // The row has to be read here, inside the call: the information window changes while the
    // import goes on and is gone when it returns. A test looking afterwards would find nothing.
    if (message == 1008 || message == 1014) rows_at_findings().push_back(info_row());
    return 0;
}

// The information window as the parameter mask found it when it first
// waited for a key: object there, window put back, its row.
struct InfoAtMask {
    // waited also serves as the latch: once it is set, mask_watcher leaves the other fields alone.
    // A test that runs several imports assigns a fresh InfoAtMask before each.
    bool waited = false, object = false, back = false;
    std::string row;
};
InfoAtMask& info_at_mask() {
    // Shared by mask_watcher, which fills it during the import, and the test, which reads it
    // afterwards.
    static InfoAtMask m;
    return m;
}

// Handler of an extra input object that looks at the screen at the moment a mask starts waiting
// for input. It only observes: its answer to every message but the size query is 0.
int32_t mask_watcher(const int16_t& message, void*, void*, void*) {
    if (message == screen::kPozMsgSize) return sizeof(screen::PozHeader);
    // Only the first start of input is recorded. Later masks or boxes of the same import would
    // otherwise overwrite what the parameter mask saw.
    if (message != screen::kInpMsgStart || info_at_mask().waited) return 0;
    InfoAtMask& m = info_at_mask();
    m.waited = true;
    // A handle above 0 means an object of that name exists; 0 means there is none, which the test
    // expects once the import has returned.
    m.object = POZ_HANDI("SC_INFO", 7, int16_t{0}) > 0;
    const WindowRecord* w = info_window();
    // The null check comes first because the window may not be open, in which case back stays
    // false rather than reading through a null pointer.
    m.back = w != nullptr && (w->flags & screen::kWinBackground) != 0;
    m.row = info_row();
    return 0;
}

// Each test runs in the fixture's own directory with reset block storage, drawing state and
// project parameters, and with a recording protocol object already in place. The import then
// reports to that object; tests that want its own protocol and .ERR file delete the object first.
class KanalImport : public KanalScreen {
  protected:
    void SetUp() override {
        KanalScreen::SetUp();
        // Taken after the base SetUp and restored before the base TearDown, so the base class
        // finds the working directory as it left it.
        old_cwd_ = std::filesystem::current_path();
        // The tests name their files without a path, both when writing them and when handing them
        // to the import. Without this step they would land in whatever directory the test program
        // was started from.
        std::filesystem::current_path(dir_);
        block::blocks_reset();
        ASSERT_EQ(_BLKINI(int16_t{0}), 0);
        KANVER1(int16_t{0});
        CNF_RESET();
        ASSERT_EQ(CNFNEU(int16_t{2}), 0);
        // The handler is put in a PozHandler variable first, which POZ_NEU then takes as its
        // argument.
        const PozHandler handler = recording_protocol;
        protocol_ = POZ_NEU(int16_t{0}, handler, int16_t{screen::kPozNamed}, int16_t{0},
                            int16_t{sizeof(screen::PozHeader) + 8});
        // Without a handle the recorded lists would stay empty and comparisons against an empty
        // list would pass for the wrong reason, so the test stops here.
        ASSERT_GT(protocol_, 0);
        // Done after the object is created, so the test body starts with an empty list whatever
        // creation or an earlier test left in it.
        protocol_messages().clear();
    }
    void TearDown() override {
        // The handle may be 0 here: tests that let the import run its own protocol have already
        // deleted the object and cleared the field.
        POZ_LOE(protocol_);
        CNF_RESET();
        KANVER1(int16_t{0});
        block::blocks_reset();
        std::filesystem::current_path(old_cwd_);
        KanalScreen::TearDown();
    }
    // Writes an import file, replacing one of the same name. Binary mode keeps the written CR LF
    // exactly as it stands on every platform, and the last line gets its line end too, so there is
    // no unfinished line.
    static void file(const char* name, const std::vector<std::string>& lines) {
        std::ofstream out(name, std::ios::binary);
        for (const std::string& l : lines) out << l << "\r\n";
    }
    // Handle of the recording protocol. A test that deletes the object itself must set this to 0,
    // so that TearDown does not pass on a handle that is no longer its own.
    int16_t protocol_ = 0;
    std::filesystem::path old_cwd_;
};

// Runs the format check alone, without writing a network file. The result is 500 for a refused
// file; an accepted one gives a number from 1 to 6 which may differ from the origin asked for.
TEST_F(KanalImport, FormatOfTheImportFile) {
    // 41 filler characters put the 7 character length field into columns 42 to 48, the place where
    // the FLUT lines further down also carry it.
    const std::string flut_ok = std::string(41, 'x') + "  12.50" + std::string(20, ' ');
    // Same length and layout as the line above with only the number blanked, so the refusal can
    // come from nothing but the blank field.
    const std::string flut_blank = std::string(41, 'x') + "       " + std::string(20, ' ');
    const std::vector<std::string> isy_new = {"K 1", "K 2", "KS 1", "KS 2", "KS 3"};
    // Lines past the 400 columns read: the rest is no line of its own.
    const auto longer = [](std::string l, size_t length) {
        // All lines passed in are shorter than the length asked for, so this fills up and does not
        // cut.
        l.resize(length, 'x');
        return l;
    };
    // The lengths sit around the limit: 400 just fits, 401 leaves one character over, and 800
    // leaves a rest of exactly 400 that would pass for a full line. If a rest counted as a line,
    // the order K, K, KS, KS, KS would break.
    const std::vector<std::string> isy_long = {longer("K 1", 401), longer("K 2", 800), "KS 1", longer("KS 2", 400),
                                               "KS 3"};
    // One file and the answer expected for it. hydraulic is the name given for the second file, ey
    // the lines written to NETZ.EY, and messages the complete list the protocol must receive, in
    // order.
    struct Case {
        const char* what;
        int16_t origin;
        std::vector<std::string> lines;
        const char* hydraulic;
        std::vector<std::string> ey;
        int16_t result;
        std::vector<std::pair<int16_t, int16_t>> messages;
    };
    // In the KanZEIT rows the kind stands in columns 11 and 12: 10 is accepted, 00 is refused.
    // Origin 5 steps down to 4 when NETZ.EY does not exist and gives 6 when its third line is EA 2
    // instead of EA 1. Origin 7 is refused without any message.
    const Case cases[] = {
        {"FLUT", 1, {flut_ok}, "", {}, 1, {}},
        {"FLUT blank length", 1, {flut_blank}, "", {}, 500, {{1013, 1}}},
        {"KanZEIT", 2, {"0000000001100"}, "", {}, 2, {}},
        {"KanZEIT kind 0", 2, {"0000000001000"}, "", {}, 500, {{1013, 1}}},
        {"ISYBAU old", 3, {"K1 a", "KH 1", "KH 1x"}, "", {}, 3, {}},
        {"ISYBAU old that is new", 3, {"K 1", "K 2", "ks 1"}, "", {}, 500, {{1016, 3}}},
        {"ISYBAU old too short", 3, {"K1 a"}, "", {}, 500, {{1012, 1}}},
        {"ISYBAU new lower k", 4, {"k 1", "K 2", "KS 1", "KS 2", "KS 3"}, "????????.EY", {}, 500, {{1018, 1}}},
        {"ISYBAU new, no EY", 4, isy_new, "????????.EY", {}, 4, {}},
        {"ISYBAU new, missing EY", 5, isy_new, "NETZ.EY", {}, 4, {{1017, 5}}},
        {"ISYBAU new with EY", 5, isy_new, "NETZ.EY", {"EY 1", "EY 2", "EA 1", "ES 1"}, 5, {}},
        {"ISYBAU old, long lines", 3, {longer("K1 a", 401), longer("KH 1", 800), "KH 1x"}, "", {}, 3, {}},
        {"ISYBAU new, long lines",
         5,
         isy_long,
         "NETZ.EY",
         {longer("EY 1", 401), "EY 2", longer("EA 1", 800), "ES 1"},
         5,
         {}},
        {"ISYBAU new, EY EA 2", 5, isy_new, "NETZ.EY", {"EY 1", "EY 2", "EA 2", "ES 1"}, 6, {{1019, 3}}},
        {"unknown origin", 7, {"x"}, "", {}, 500, {}},
    };
    for (const Case& c : cases) {
        protocol_messages().clear();
        // An NETZ.EY left by an earlier case would turn the case that expects none into one that
        // finds it. It is written again only for cases that have lines for it.
        std::filesystem::remove("NETZ.EY");
        file("IMPORT.DAT", c.lines);
        if (!c.ey.empty()) file("NETZ.EY", c.ey);
        // Names go in with their length beside them, as the called routines take no terminated
        // strings here: IMPORT.DAT has 10 characters, and the second name is measured.
        EXPECT_EQ(SC_FORMA(c.origin, "IMPORT.DAT", 10, c.hydraulic, static_cast<int32_t>(std::strlen(c.hydraulic))),
                  c.result)
            << c.what;
        // The whole list is compared, so a surplus message fails the case just as an absent one
        // does.
        EXPECT_EQ(protocol_messages(), c.messages) << c.what;
    }
}

TEST_F(KanalImport, ParametersOfTheNetworkFile) {
    // The project keeps the mask's settings as an 80 byte record under number 11800, with the flag
    // word in bytes 2 and 3. The test stores one, cancels the mask, then confirms it, and compares
    // header and record each time.
    uint8_t record[80] = {};
    record[0] = 0x5A;          // bytes besides the flag word stay as read
    const int16_t before = 2;  // inverts at the wall
    // memcpy writes the word in the machine's byte order; the check at the end puts it together
    // low byte first.
    std::memcpy(record + 2, &before, 2);
    ASSERT_GE(CNF_SHR(int16_t{2}, int16_t{11800}, velk::to_addr(record), int16_t{80}), 0);
    VS h;
    // The text field is blanked before VS_INI runs, so that it holds blanks and not whatever was
    // on the stack.
    std::memset(h.NTEXT, ' ', sizeof h.NTEXT);
    VS_INI(0, h);
    h.FLAG = kanal::kFromFile;
    script("<Esc>");
    EXPECT_EQ(SC_PAR(0, h), 1);
    EXPECT_EQ(+h.FLAG, kanal::kFromFile) << "a cancelled mask changes nothing";
    uint8_t after[80] = {};
    // The answer 80 is the number of bytes read; a shorter answer would leave part of the zeroed
    // buffer in the comparison.
    ASSERT_EQ(CNF_LES(int16_t{2}, int16_t{11800}, velk::to_addr(after), int16_t{80}), 80);
    // All 80 bytes are compared, so a cancelled mask may not even rewrite the flag word with
    // another value.
    EXPECT_EQ(std::memcmp(after, record, 80), 0);
    // front() on an empty list would be undefined, so an empty list ends the test here.
    ASSERT_FALSE(seen().empty());
    EXPECT_TRUE(seen().front().shows("Parameter der KAN-Datei einstellen"));

    // Enter on each field takes the value shown, so the flags that come out are those that were
    // loaded from the project record.
    script("<Enter>\n<Enter>\n<Enter>\n<Enter>\n<Enter>\n<Enter>\n<Enter>\n<Enter>");
    EXPECT_EQ(SC_PAR(0, h), 0);
    // The origin flag comes from the header and the 2 from the stored record; the mask has to join
    // them and not replace one by the other.
    EXPECT_EQ(+h.FLAG, kanal::kFromFile | 2) << "origin kept, inverts at the wall from the project, computed";
    ASSERT_EQ(CNF_LES(int16_t{2}, int16_t{11800}, velk::to_addr(after), int16_t{80}), 80);
    EXPECT_EQ(after[0], 0x5A);
    // The shift binds tighter than the or, so this is after[2] + 256 * after[3]: 2 + 256 * 0 = 2.
    EXPECT_EQ(after[2] | after[3] << 8, 2);
}

// The window stack or the object registry full at each place in turn: a
// parameter mask the user never saw answers 1, so the import writes no
// network file, and neither the header's flags nor the stored parameters
// change.
TEST_F(KanalImport, ParameterMaskNeverShownChangesNothing) {
    uint8_t record[80] = {};
    record[0] = 0x5A;
    // 2 | 64 is 66, two separate bits, so losing either of them shows in the comparison.
    const int16_t before = 2 | 64;  // inverts at the wall, diameter
    std::memcpy(record + 2, &before, 2);
    // Counts the runs in which the mask did not appear. The checks below apply only to those, and
    // the final line makes sure there were some.
    int unshown = 0;
    for (const plat::Limit limit : {plat::Limit::kWindows, plat::Limit::kObjects}) {
        // k is the place at which the limit strikes. The loop goes on while a place is still
        // reached and ends with the first run that gets through without a refusal.
        for (int64_t k = 1;; ++k) {
            SCOPED_TRACE(k);
            // Stops the walk if the refusal keeps firing, which would otherwise loop for ever.
            ASSERT_LT(k, 100);
            // Written anew in each round, because a mask that was shown and confirmed in the round
            // before may have changed the record.
            ASSERT_GE(CNF_SHR(int16_t{2}, int16_t{11800}, velk::to_addr(record), int16_t{80}), 0);
            VS h;
            std::memset(h.NTEXT, ' ', sizeof h.NTEXT);
            VS_INI(0, h);
            h.FLAG = kanal::kFromFile | kanal::kValuesRead;
            // Emptied before the run, since a mask title from the round before would make this one
            // count as shown.
            seen().clear();
            script("<Enter>\n<Enter>\n<Enter>\n<Enter>\n<Enter>\n<Enter>\n<Enter>\n<Enter>\n<Esc>\n<Esc>");
            plat::limit_fail_arm(limit, k);
            const int16_t result = SC_PAR(0, h);
            // Asked before the limit is disarmed, because the answer belongs to the run just made.
            const bool fired = plat::limit_fail_fired();
            plat::limit_fail_disarm();
            // The mask's title; a window that could not open at its size is
            // opened small, where the title is cut.
            const bool shown = std::any_of(seen().begin(), seen().end(),
                                           [](const kanal_test::Seen& v) { return v.shows(" Paramet"); });
            // Where the mask did appear, the keys may have confirmed or cancelled it, so nothing
            // is demanded of the result there.
            if (!shown) {
                ++unshown;
                EXPECT_EQ(result, 1);
                EXPECT_EQ(+h.FLAG, kanal::kFromFile | kanal::kValuesRead);
                uint8_t after[80] = {};
                ASSERT_EQ(CNF_LES(int16_t{2}, int16_t{11800}, velk::to_addr(after), int16_t{80}), 80);
                EXPECT_EQ(std::memcmp(after, record, 80), 0);
            }
            // Checked last, so that the run without a refusal passes through the same checks
            // before the loop ends.
            if (!fired) break;
        }
    }
    // Without this the test would pass even if no refusal had ever kept the mask off the screen.
    EXPECT_GT(unshown, 0);
}

// A line of the interface file: fields placed at their columns (from 1).
std::string zeit(const std::string& key, const char* kind, std::vector<std::pair<size_t, std::string>> fields) {
    std::string l = key;
    // Fixes the key to 10 columns, which puts the kind into columns 11 and 12. zeit("H1", "11",
    // {{13, "S1"}}) gives H1, eight blanks, 11 and then S1. A longer key would be cut.
    l.resize(10, ' ');
    l += kind;
    for (const auto& [column, value] : fields) {
        // Grows the line only as far as the field needs: 7 characters at column 49 need 48 + 7 =
        // 55. The fields may therefore come in any order, and gaps between them are blanks.
        if (l.size() < column - 1 + value.size()) l.resize(column - 1 + value.size(), ' ');
        // Columns count from 1 and string positions from 0. The field overwrites what is there, so
        // of two overlapping fields the later one wins.
        l.replace(column - 1, value.size(), value);
    }
    return l;
}

// Follows each value from its column to its place in the network file, after a cancelled run that
// must leave the old file alone, and finally has the result read back by KANEIN.
TEST_F(KanalImport, KanZeitFileBecomesTheNetworkFile) {
    // The lines of one pipe share the key and are told apart by the kind. The first manhole is
    // given as s1 and expected as S1, so names are put into capitals. The two digits at column 17
    // differ between the pipes: 11 yields vorh. and 01 yields gepl. in the output.
    file("ZEIT.DAT", {
                         zeit("", "01", {{13, "Stadt Beispiel"}, {71, "P-17"}}),
                         zeit("", "03", {{13, "Hauptsammler"}}),
                         zeit("H1", "10", {{17, "11"}}),
                         zeit("H1", "11",
                              {{13, "s1"},
                               {23, "S2"},
                               {33, "Weg"},
                               {49, " 101.00"},
                               {56, " 100.50"},
                               {63, " 105.00"},
                               {70, "  10400"}}),
                         zeit("H1", "12", {{13, "  50.0"}, {19, "  3.0"}, {24, "  0"}, {27, " 300"}, {35, "STZ"}}),
                         zeit("H1", "13", {{13, "1"}, {14, "  12.5"}, {20, " 45.6"}, {32, "  30"}}),
                         zeit("H1", "15", {{55, "   12.50"}, {68, "   40.00"}}),
                         zeit("H1", "17", {{13, "101.30"}, {19, "101.20"}}),
                         zeit("H2", "10", {{17, "01"}}),
                         zeit("H2", "11", {{13, "S2"}, {23, "S3"}, {49, " 100.40"}, {56, " 100.00"}}),
                     });
    // The stream is a temporary and closes at the end of the statement, so the old content is on
    // disk before the import starts.
    std::ofstream("KAN00400.VLK", std::ios::binary) << "alt\r\n";
    script("<Esc>");
    // -1 is neither of the two expected answers, so a run that left status unset would be noticed.
    int16_t status = -1;
    // Network 4 is kept in KAN00400.VLK. The numbers behind the names are their lengths, 8 for
    // ZEIT.DAT and 6 for Netz 4.
    SC_RAHMEN(int16_t{0}, int16_t{2}, "ZEIT.DAT", 8, "", 0, int16_t{4}, "Netz 4", 6, status);
    EXPECT_EQ(status, 1) << "a cancelled parameter mask writes no file";
    std::ifstream old("KAN00400.VLK", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(old), {}), "alt\r\n");

    script("<Enter>\n<Enter>\n<Enter>\n<Enter>\n<Enter>\n<Enter>\n<Enter>\n<Enter>");
    SC_RAHMEN(int16_t{0}, int16_t{2}, "ZEIT.DAT", 8, "", 0, int16_t{4}, "Netz 4", 6, status);
    ASSERT_EQ(status, 0);
    std::ifstream in("KAN00400.VLK", std::ios::binary);
    std::string all(std::istreambuf_iterator<char>(in), {});
    // With the CR removed, the searches below can run across a line end with a plain \n.
    all.erase(std::remove(all.begin(), all.end(), '\r'), all.end());
    EXPECT_NE(all.find("PNUM=\"P-17\",PTEX=\" \",AGEB=\"Stadt Beispiel\""), std::string::npos) << all;
    EXPECT_NE(all.find("DHER=\"KanZEIT/Ka\",NTEX=\"Hauptsammler\""), std::string::npos) << all;
    // 105.000 is the value at column 63 of pipe H1. S2 and S3 have no such value in the file and
    // come out as 0.000.
    EXPECT_NE(all.find("SCHA S1,105.000\n"), std::string::npos) << "one SCHACHT entry per pipe";
    EXPECT_NE(all.find("SCHA S2,0.000\n"), std::string::npos);
    EXPECT_NE(all.find("SCHA S3,0.000\n"), std::string::npos) << "the end manhole";
    // Spans two lines on purpose: it ties the inverts 101.00 and 100.50 of kind 11 and the length,
    // slope and diameter of kind 12 to the same pipe.
    EXPECT_NE(all.find("HALT S1,S2,101.000,100.500\nNRKA=\" \",NRHA=\"H1\",HLAE=50.000,GEFA=3.000,NENN=300,"),
              std::string::npos)
        << all;
    EXPECT_NE(all.find("PROF=\"0\",PKZ =0"), std::string::npos);
    EXPECT_NE(all.find("MATE=\"STZ\",HSTA=\"vorh.\",HTYP=\"vorh.\",MEDI=\"SW\""), std::string::npos) << all;
    EXPECT_NE(all.find("1NRFL=\"1\",1FLAE=12.500,1BEFE=46,1EINW=30"), std::string::npos) << "45.6 rounds to 46";
    EXPECT_NE(all.find("HSTA=\"gepl.\",HTYP=\"gepl.\",MEDI=\"SW\""), std::string::npos);
    EXPECT_NE(all.find("HALT S2,S3,100.400,100.000"), std::string::npos);
    // S3 is only the end of a pipe, so it gets a manhole entry but no pipe of its own.
    EXPECT_EQ(all.find("HALT S3"), std::string::npos);

    VS h;
    // The whole header is zeroed and only the network number set, so what is checked afterwards
    // was put there by reading the file.
    std::memset(&h, 0, sizeof h);
    h.NETZ = 4;
    KANEIN(kanal::kReadCheck, h, status);
    EXPECT_EQ(status, 0) << "the written file reads back";
    // Three matches the manholes S1, S2 and S3; the file has only two pipes.
    EXPECT_EQ(+h.NSATZ, 3);
}

// Two pipes of a KanZEIT file leave the same manhole: it is written once,
// both pipes after it, so that the network file reads back.
TEST_F(KanalImport, KanZeitManholeWithTwoOutletsIsWrittenOnce) {
    // H1 and H2 both start at S1 with the same upper invert. They differ in the far manhole and in
    // the lower invert, 100.50 against 100.40, so each can be told apart in the output.
    file("ZEIT.DAT", {
                         zeit("H1", "10", {{17, "11"}}),
                         zeit("H1", "11", {{13, "S1"}, {23, "S2"}, {49, " 101.00"}, {56, " 100.50"}}),
                         zeit("H2", "10", {{17, "11"}}),
                         zeit("H2", "11", {{13, "S1"}, {23, "S3"}, {49, " 101.00"}, {56, " 100.40"}}),
                     });
    script("<Enter>\n<Enter>\n<Enter>\n<Enter>\n<Enter>\n<Enter>\n<Enter>\n<Enter>");
    int16_t status = -1;
    SC_RAHMEN(int16_t{0}, int16_t{2}, "ZEIT.DAT", 8, "", 0, int16_t{4}, "Netz 4", 6, status);
    ASSERT_EQ(status, 0);
    std::ifstream in("KAN00400.VLK", std::ios::binary);
    std::string all(std::istreambuf_iterator<char>(in), {});
    all.erase(std::remove(all.begin(), all.end(), '\r'), all.end());
    // The comma ends the name, so the search does not hit a manhole whose name merely begins with
    // S1.
    const size_t first = all.find("SCHA S1,");
    ASSERT_NE(first, std::string::npos) << all;
    // Searching on from first + 1 skips the entry already found, so any hit is a second one.
    EXPECT_EQ(all.find("SCHA S1,", first + 1), std::string::npos) << all;
    // The second outlet is written as the manhole's overflow.
    EXPECT_NE(all.find("HALT S1,S2,101.000,100.500"), std::string::npos) << all;
    EXPECT_NE(all.find("ENTL S1,S3,101.000,100.400"), std::string::npos) << all;
    VS h;
    std::memset(&h, 0, sizeof h);
    h.NETZ = 4;
    KANEIN(kanal::kReadCheck, h, status);
    EXPECT_EQ(status, 0) << "the written file reads back";
}

// A FLUT line: the key's first 15 columns, then fields at their columns.
std::string flut(const std::string& key, std::vector<std::pair<size_t, std::string>> fields) {
    std::string l = key;
    // The key holds the sewer number in columns 4 to 11 and the pipe number in columns 13 to 15.
    // The keys used here, such as "   01020304 001", are exactly 15 long.
    l.resize(15, ' ');
    for (const auto& [column, value] : fields) {
        if (l.size() < column - 1 + value.size()) l.resize(column - 1 + value.size(), ' ');
        // Replaces in place at position column - 1, so the order of the fields matters only where
        // they overlap.
        l.replace(column - 1, value.size(), value);
    }
    return l;
}

TEST_F(KanalImport, FlutFileBecomesTheNetworkFile) {
    // Full data of the first pipe: among others the length at column 42, the start manhole's
    // height at 56, the inverts at 63 and 77, one area from 85 on, and the two manhole names at
    // 336 and 349.
    const std::vector<std::pair<size_t, std::string>> pipe1 = {
        {17, "Hauptstrasse"}, {38, "s"},       {42, "  50.00"}, {56, " 105.00"}, {63, " 101.00"},
        {70, " 104.00"},      {77, " 100.50"}, {85, " 1.20"},   {91, " 40"},     {119, " 1"},
        {127, " 300"},        {147, " 25"},    {330, "F1"},     {336, "s1"},     {349, "S2"}};
    // The first three lines have the same key and describe one pipe; the second and third only
    // carry further areas. The third has zero in its figures and must add nothing. The fourth has
    // a new key and begins the next pipe.
    file("ERG12300.DAT", {
                             flut("   01020304 001", pipe1),
                             flut("   01020304 001", {{85, " 2.50"}, {91, " 60"}, {147, "  5"}, {330, "F2"}}),
                             flut("   01020304 001", {{85, " 0.00"}, {147, "  0"}, {330, "F3"}}),
                             flut("   00000000 002", {{38, "x"},
                                                      {42, "  40.00"},
                                                      {63, " 100.40"},
                                                      {70, " 103.00"},
                                                      {77, " 100.00"},
                                                      {336, "S2"},
                                                      {349, "S3"}}),
                         });
    // Manhole type A, and the structure S1 of that type.
    std::string type = "05 A";
    // Brings the type's text to column 42; its letter A stands in column 4 of the line.
    type.resize(41, ' ');
    type += "Typ A";
    std::string structure = "12";
    // The structure's name starts at column 82 and its type letter stands in column 94. That
    // letter links it to the type line, which is how S1 gets the text Typ A.
    structure.resize(81, ' ');
    structure += "S1          A";
    file("FLU12300.FLI", {type, structure});  // named after the result file
    script("<Enter>\n<Enter>\n<Enter>\n<Enter>\n<Enter>\n<Enter>\n<Enter>\n<Enter>");
    int16_t status = -1;
    SC_RAHMEN(int16_t{0}, int16_t{1}, "ERG12300.DAT", 12, "", 0, int16_t{4}, "Netz 4", 6, status);
    ASSERT_EQ(status, 0);
    // Only the network file may remain; the name checked carries the number of network 4 like the
    // network file itself.
    EXPECT_FALSE(std::filesystem::exists("FLU00400.FLA")) << "the area file is temporary";
    std::ifstream in("KAN00400.VLK", std::ios::binary);
    std::string all(std::istreambuf_iterator<char>(in), {});
    all.erase(std::remove(all.begin(), all.end(), '\r'), all.end());
    // Joins both sources in one entry: the height 105.00 from the result file and the type text
    // from the structure file.
    EXPECT_NE(all.find("SCHA S1,105.000\nRECH=0.000,HOCH=0.000,STYP=\"Typ A\","), std::string::npos) << all;
    EXPECT_NE(all.find("HALT S1,S2,101.000,100.500\nNRKA=\"1.2.3.4\",NRHA=\"001\",HLAE=50.000"), std::string::npos)
        << all;
    EXPECT_NE(all.find("PROF=\"Ei,B:H=2:3\",PKZ =1,MATE=\" \",HSTA=\"vorh.\",HTYP=\"vorh.\",MEDI=\"SW\""),
              std::string::npos);
    // The asterisk directly after the second area shows that the list ends there and the zero line
    // became no third entry.
    EXPECT_NE(all.find("1NRFL=\"F1\",1FLAE=1.200,1BEFE=40,1EINW=25\n2NRFL=\"F2\",2FLAE=2.500,2BEFE=60,2EINW=5\n*"),
              std::string::npos)
        << "one more area; the empty continuation adds none";
    EXPECT_NE(all.find("HALT S2,S3,100.400,100.000\nNRKA=\" \","), std::string::npos) << "sewer number 0 stays blank";
    // S3 starts no pipe, so its height is taken from column 70 of the pipe that ends there.
    EXPECT_NE(all.find("SCHA S3,103.000"), std::string::npos) << all;
    EXPECT_NE(all.find("HSTA=\"vorh.\",HTYP=\"vorh.\",MEDI=\" \""), std::string::npos)
        << "an unknown medium stays blank";
    // Remembers where the last manhole begins, so that the row of asterisks is looked for behind
    // it and not found further up.
    const size_t end = all.find("SCHA S3,");
    ASSERT_NE(end, std::string::npos);
    EXPECT_NE(all.find("\n" + std::string(80, '*'), end), std::string::npos) << "the end manhole closes with asterisks";
    VS h;
    std::memset(&h, 0, sizeof h);
    h.NETZ = 4;
    KANEIN(kanal::kReadCheck, h, status);
    EXPECT_EQ(status, 0) << "the written file reads back";
}

// Lines of the result and structure files at and beyond their 400 columns:
// every line stays one line, what passes column 400 is cut.
TEST_F(KanalImport, FlutLinesOfFullLengthKeepTheNextLine) {
    // Extends a line to an exact length and marks everything from column 385 on with x. A tail of
    // blanks could be skipped unnoticed; a tail of x read as a line of its own would cause a
    // finding.
    const auto padded = [](std::string l, size_t length) {
        l.resize(length, ' ');
        for (size_t c = 385; c <= length; ++c) l[c - 1] = 'x';  // no field out here
        return l;
    };
    // 399 and 400 fit, 401 leaves a rest of one character, and 800 leaves a rest as long as a full
    // line, the two rests most easily taken for a further line.
    for (const size_t length : {399u, 400u, 401u, 800u}) {
        SCOPED_TRACE(length);
        // Three pipes in a row, S1 to S2 to S3 to S4, so that a line swallowed or doubled by the
        // reader shows as a gap or a shift in the chain.
        std::vector<std::string> pipes;
        for (int i = 1; i <= 3; ++i) {
            const std::string from = "S" + std::to_string(i), to = "S" + std::to_string(i + 1);
            pipes.push_back(padded(flut("   00000000 00" + std::to_string(i),
                                        {{42, "  50.00"}, {63, " 101.00"}, {77, " 100.50"}, {336, from}, {349, to}}),
                                   length));
        }
        file("ERG12300.DAT", pipes);
        std::string type = "05 A";
        type.resize(41, ' ');
        type += "Typ A";
        std::vector<std::string> structures = {padded(type, length)};
        // Every manhole that starts a pipe gets a structure line of type A. If a line were lost
        // after a long one, that manhole would come out without the type text.
        for (const char* n : {"S1", "S2", "S3"}) {
            std::string structure = "12";
            structure.resize(81, ' ');
            structure += n;
            // Fills the name up to column 93, so that the A added next lands in column 94.
            structure.resize(93, ' ');
            structures.push_back(padded(structure + "A", length));
        }
        file("FLU12300.FLI", structures);
        protocol_messages().clear();
        script("<Enter>\n<Enter>\n<Enter>\n<Enter>\n<Enter>\n<Enter>\n<Enter>\n<Enter>");
        int16_t status = -1;
        SC_RAHMEN(int16_t{0}, int16_t{1}, "ERG12300.DAT", 12, "", 0, int16_t{4}, "Netz 4", 6, status);
        ASSERT_EQ(status, 0);
        // 1008 and 1014 are the messages treated as findings in a line. Other messages are allowed
        // here, so the list is searched and not compared as a whole.
        for (const auto& [m, l] : protocol_messages())
            EXPECT_TRUE(m != 1008 && m != 1014) << "a finding in line " << l << ": no line read from a cut rest";
        std::ifstream in("KAN00400.VLK", std::ios::binary);
        std::string all(std::istreambuf_iterator<char>(in), {});
        all.erase(std::remove(all.begin(), all.end(), '\r'), all.end());
        for (int i = 1; i <= 3; ++i) {
            const std::string from = "S" + std::to_string(i), to = "S" + std::to_string(i + 1);
            EXPECT_NE(all.find("SCHA " + from + ",0.000\nRECH=0.000,HOCH=0.000,STYP=\"Typ A\""), std::string::npos)
                << from << "\n"
                << all;
            EXPECT_NE(
                all.find("HALT " + from + "," + to + ",101.000,100.500\nNRKA=\" \",NRHA=\"00" + std::to_string(i)),
                std::string::npos)
                << from << "\n"
                << all;
        }
        // S4 only ends the last pipe; a pipe leaving it would have come from something that is no
        // line of the file.
        EXPECT_EQ(all.find("HALT S4"), std::string::npos);
    }
}

// KanZEIT lines at and beyond their 400 columns: every line stays one line;
// a longer one is cut and the protocol warns of it, naming the line.
TEST_F(KanalImport, KanZeitLongLinesAreCutAndNamed) {
    // The same four lengths as for the FLUT lines, here with the warning 1015 expected for each
    // line above 400.
    for (const size_t length : {399u, 400u, 401u, 800u}) {
        SCOPED_TRACE(length);
        std::vector<std::string> lines;
        for (int i = 1; i <= 3; ++i) {
            const std::string pipe = "H" + std::to_string(i);
            const std::string from = "S" + std::to_string(i), to = "S" + std::to_string(i + 1);
            // Two lines per pipe make six lines in all, which is the range of line numbers
            // expected below.
            lines.push_back(zeit(pipe, "10", {{17, "11"}}));
            lines.push_back(zeit(pipe, "11", {{13, from}, {23, to}, {49, " 101.00"}, {56, " 100.50"}}));
        }
        // The rest of a cut line would read as a line of pipe "10" of kind 11
        // from manhole X1, and as a faulty line.
        for (std::string& l : lines) {
            l.resize(length, ' ');
            // Position 400 is column 401, the first one cut off. The text is 22 long, so an 800
            // column line keeps its length, while one of 401 grows to 422 and is cut back below,
            // leaving a single 1 as its rest.
            if (length > 400) l.replace(400, 22, "1011X1        X2      ");
            l.resize(length, 'x');
        }
        file("ZEIT.DAT", lines);
        protocol_messages().clear();
        script("<Enter>\n<Enter>\n<Enter>\n<Enter>\n<Enter>\n<Enter>\n<Enter>\n<Enter>");
        int16_t status = -1;
        SC_RAHMEN(int16_t{0}, int16_t{2}, "ZEIT.DAT", 8, "", 0, int16_t{4}, "Netz 4", 6, status);
        ASSERT_EQ(status, 0);
        // Only the warnings of cut lines are gathered; other messages are left out of the
        // comparison.
        std::vector<std::pair<int16_t, int16_t>> warned;
        for (const auto& [m, l] : protocol_messages()) {
            EXPECT_TRUE(m != 1008 && m != 1014) << "a finding in line " << l << ": no line read from a cut rest";
            if (m == 1015) warned.emplace_back(m, l);
        }
        std::vector<std::pair<int16_t, int16_t>> expected;
        if (length > 400)
            for (int16_t l = 1; l <= 6; ++l) expected.emplace_back(1015, l);
        EXPECT_EQ(warned, expected) << "each cut line is named by its own number";
        std::ifstream in("KAN00400.VLK", std::ios::binary);
        std::string all(std::istreambuf_iterator<char>(in), {});
        all.erase(std::remove(all.begin(), all.end(), '\r'), all.end());
        for (int i = 1; i <= 3; ++i) {
            const std::string from = "S" + std::to_string(i), to = "S" + std::to_string(i + 1);
            EXPECT_NE(all.find("HALT " + from + "," + to + ",101.000,100.500\nNRKA=\" \",NRHA=\"H" + std::to_string(i)),
                      std::string::npos)
                << from << "\n"
                << all;
        }
        // X1 occurs only in the rests behind column 400, so finding it in the network file would
        // mean a rest was read as data.
        EXPECT_EQ(all.find("X1"), std::string::npos) << all;
    }
}

// FLUT and KanZEIT imports show in the information window the pipe they
// read and the completion; the window is put back behind the parameter
// mask and goes with its object at the end. (A faulty value in the files
// lets the test see the window while the file is read.)
TEST_F(KanalImport, ImportsShowWhatTheyDoInTheInformationWindow) {
    // The watcher has to be in place before the first import. If adding it fails, the test ends,
    // as info_at_mask() would stay at its defaults.
    ASSERT_NO_FATAL_FAILURE(screen_test::add_input_object(mask_watcher));
    struct Case {
        int16_t origin;
        const char* name;
        std::vector<std::string> lines;
        const char* reading;
    };
    // The bad value stands in the line after the pipe's data: x.20 as an area in the FLUT file,
    // kind xx in the KanZEIT file. The message it causes comes while the window still names that
    // pipe, and the row recorded then is the one compared.
    const Case cases[] = {
        {1,
         "ERG12300.DAT",
         {flut("   01020304 001", {{42, "  50.00"}, {336, "S1"}, {349, "S2"}}),
          flut("   01020304 001", {{85, " x.20"}, {330, "F2"}}),
          flut("   00000000 002", {{42, "  40.00"}, {336, "S2"}, {349, "S3"}})},
         " Lesen Kanal  1. 2. 3. 4  Haltung 001"},
        {2,
         "ZEIT.DAT",
         {zeit("H1", "10", {{17, "11"}}), zeit("H1", "11", {{13, "S1"}, {23, "S2"}}), zeit("H1", "xx", {}),
          zeit("H2", "10", {{17, "01"}}), zeit("H2", "11", {{13, "S2"}, {23, "S3"}})},
         " Lesen Haltung S1           - S2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        file(c.name, c.lines);
        rows_at_findings().clear();
        // Clears the latch as well; without this the second import would be judged by what the
        // watcher saw in the first.
        info_at_mask() = InfoAtMask{};
        // Counted for each case, so the check after the import finds windows it opened and did not
        // close.
        const int16_t windows = screen::window_count();
        script("<Enter>\n<Enter>\n<Enter>\n<Enter>\n<Enter>\n<Enter>\n<Enter>\n<Enter>");
        int16_t status = -1;
        SC_RAHMEN(int16_t{0}, c.origin, c.name, static_cast<int32_t>(std::strlen(c.name)), "", 0, int16_t{4}, "Netz 4",
                  6, status);
        // front() needs an entry; an empty list here means the faulty line caused no finding.
        ASSERT_FALSE(rows_at_findings().empty());
        EXPECT_EQ(rows_at_findings().front(), c.reading);
        const InfoAtMask& m = info_at_mask();
        EXPECT_TRUE(m.waited);
        EXPECT_TRUE(m.object);
        EXPECT_TRUE(m.back) << "put back while the mask runs";
        // rfind with start 0 can only match at the beginning, so this asks whether the row starts
        // with the text. What follows it in the row is left open.
        EXPECT_EQ(m.row.rfind(" Verzweigungen suchen ", 0), 0u) << m.row;
        EXPECT_EQ(POZ_HANDI("SC_INFO", 7, int16_t{0}), 0) << "the object goes with the import";
        EXPECT_EQ(screen::window_count(), windows);
        EXPECT_EQ(info_window(), nullptr);
    }
}

TEST_F(KanalImport, StructureFileBeyondItsTablesIsCut) {
    // 40 manhole types and 3001 structures: the tables keep 36 and 3000.
    std::vector<std::string> lines;
    // Each type gets its own letter, counting up from the exclamation mark, with the texts Typ 0
    // to Typ 39. With 36 kept, Typ 35 is the last one in the table.
    for (int i = 0; i < 40; ++i) {
        std::string l = "05 " + std::string(1, static_cast<char>('!' + i));
        l.resize(41, ' ');
        lines.push_back(l + "Typ " + std::to_string(i));
    }
    // The names run from S0 to S3000, so S3000 is the 3001st and the first that no longer fits.
    // All of them carry the letter of type 0.
    for (int i = 0; i < 3001; ++i) {
        std::string l = "12";
        l.resize(81, ' ');
        std::string n = "S" + std::to_string(i);
        // 81 blanks and 12 for the name put the type letter into column 94.
        n.resize(12, ' ');
        lines.push_back(l + n + "!");
    }
    file("FLU12300.FLI", lines);
    // One pipe starts at the structure that is dropped and one at the first that is kept, so both
    // outcomes show in the same network file.
    file("ERG12300.DAT", {flut("   00000000 001", {{42, "  50.00"}, {336, "S3000"}, {349, "X"}}),
                          flut("   00000000 002", {{42, "  50.00"}, {336, "S0"}, {349, "X"}})});
    script("<Enter>\n<Enter>\n<Enter>\n<Enter>\n<Enter>\n<Enter>\n<Enter>\n<Enter>");
    int16_t status = -1;
    SC_RAHMEN(int16_t{0}, int16_t{1}, "ERG12300.DAT", 12, "", 0, int16_t{4}, "Netz 4", 6, status);
    ASSERT_EQ(status, 0);
    const std::string p = protocol();
    EXPECT_NE(p.find("mehr als 36 Schachttypen"), std::string::npos);
    EXPECT_NE(p.find("mehr als 3000 Bauwerke"), std::string::npos);
    std::ifstream in("KAN00400.VLK", std::ios::binary);
    std::string all(std::istreambuf_iterator<char>(in), {});
    // The CR stays in the text here, so the searched strings contain \r\n.
    EXPECT_NE(all.find("SCHA S0,0.000\r\nRECH=0.000,HOCH=0.000,STYP=\"Typ 0\""), std::string::npos) << all;
    EXPECT_NE(all.find("SCHA S3000,0.000\r\nRECH=0.000,HOCH=0.000,STYP=\" \""), std::string::npos)
        << "the structure past the table is dropped";
}

TEST_F(KanalImport, FileOfAnotherFormatIsRefused) {
    file("FLUT.DAT", {"kein FLUT"});
    int16_t status = -1;
    SC_RAHMEN(int16_t{0}, int16_t{1}, "FLUT.DAT", 8, "", 0, int16_t{4}, "Netz", 4, status);
    EXPECT_EQ(status, 1);
    EXPECT_FALSE(std::filesystem::exists("KAN00400.VLK"));
    const auto& m = protocol_messages();
    // Looks for this one message in the list; others beside it would not fail the test.
    EXPECT_NE(std::find(m.begin(), m.end(), std::pair<int16_t, int16_t>{1013, 1}), m.end());
}

}  // namespace

namespace {

TEST_F(KanalImport, DriverRunsItsOwnProtocolWhenTheHostHasNone) {
    // With no object named SC_MELD present, the import has to create its own, write the .ERR file
    // and delete the object again.
    POZ_LOE(protocol_);
    protocol_ = 0;
    file("BAD.DAT", {"kein Ergebnis"});
    std::ofstream("KAN00400.VLK", std::ios::binary) << "alt\r\n";
    script("<Enter>\n<Enter>\n<Enter>\n<Enter>");
    int16_t status = -1;
    SC_RAHMEN(int16_t{0}, int16_t{1}, "BAD.DAT", 7, "", 0, int16_t{4}, "Netz 4", 6, status);
    EXPECT_EQ(status, 1);
    EXPECT_TRUE(std::filesystem::exists("BAD.ERR")) << "the run's protocol";
    // 0 means no object of that name is left. Were it still there, the next import would find a
    // protocol that belongs to a finished run.
    EXPECT_EQ(POZ_HANDI("SC_MELD", 7, int16_t{0}), 0) << "deleted with the run";
    std::ifstream old("KAN00400.VLK", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(old), {}), "alt\r\n");
}

}  // namespace

namespace {

TEST_F(KanalImport, ProtocolLinesNameTheLineOfTheFinding) {
    POZ_LOE(protocol_);
    protocol_ = 0;
    file("ZEIT.DAT", {zeit("", "01", {}), zeit("H1", "10", {}),
                      zeit("H1", "11", {{13, "S1"}, {23, "S2"}, {49, " 1x1.00"}}), zeit("H1", "xx", {})});
    script(std::string("<Enter>\n<Enter>\n<Enter>\n<Enter>\n<Enter>\n<Enter>\n<Enter>\n<Enter>\n<Enter>"));
    int16_t status = -1;
    SC_RAHMEN(int16_t{0}, int16_t{2}, "ZEIT.DAT", 8, "", 0, int16_t{4}, "Netz 4", 6, status);
    EXPECT_EQ(status, 1);
    std::ifstream in("ZEIT.ERR", std::ios::binary);
    const std::string all(std::istreambuf_iterator<char>(in), {});
    EXPECT_NE(all.find("in Zeile 3/Sp. 49-55."), std::string::npos) << all;
    EXPECT_NE(all.find(" Fehler in Zeile:4    der Datei ZEIT.DAT"), std::string::npos) << all;
}

}  // namespace

namespace {

// A network file the import cannot write is no clean import: the user sees
// the box naming the network file, the status is 1 and the network file
// stays as it was, with no work file left beside it.
TEST_F(KanalImport, NetworkFileThatCannotBeWrittenIsReported) {
    POZ_LOE(protocol_);
    protocol_ = 0;
    file("ZEIT.DAT", {zeit("H1", "10", {{17, "11"}}),
                      zeit("H1", "11", {{13, "S1"}, {23, "S2"}, {49, " 101.00"}, {56, " 100.50"}, {63, " 105.00"}})});
    const struct {
        const char* what;
        bool read_only;
        // Counted in writes to the work file KAN00400.VL$, so the fault strikes after part of the
        // new content has been written.
        int64_t failing_write;  // of the work file; 0 none
    } cases[] = {
        {"read-only network file", true, 0},
        {"full disk at the fifth line", false, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove("KAN00400.VLK");
        std::ofstream("KAN00400.VLK", std::ios::binary) << "alt\r\n";
        if (c.read_only) {
            ASSERT_EQ(plat::file_set_attributes("KAN00400.VLK", plat::kAttrReadOnly), 0);
        }
        // The fault is tied to the work file's name, so writes to the protocol go through and do
        // not use up the count.
        if (c.failing_write > 0) plat::io_fail_arm(c.failing_write, plat::IoFault::kFail, "KAN00400.VL$");
        seen().clear();
        // Ten keys, where a successful import is given eight: the error box appears as well and is
        // answered by a key.
        script("<Enter>\n<Enter>\n<Enter>\n<Enter>\n<Enter>\n<Enter>\n<Enter>\n<Enter>\n<Enter>\n<Enter>");
        int16_t status = -1;
        SC_RAHMEN(int16_t{0}, int16_t{2}, "ZEIT.DAT", 8, "", 0, int16_t{4}, "Netz 4", 6, status);
        const bool fired = plat::io_fail_fired();
        plat::io_fail_disarm();
        // A fault that did not strike would make the case a plain import and prove nothing, so it
        // has to have fired. The read-only case arms none.
        if (c.failing_write > 0) {
            EXPECT_TRUE(fired);
        }
        EXPECT_EQ(status, 1);
        const bool boxed = std::any_of(seen().begin(), seen().end(), [](const kanal_test::Seen& s) {
            return s.shows("Fehler \"SC_R") && s.shows("(KAN00400.VLK)");
        });
        // seen() may be empty when the check fails, and back() must not be called then.
        EXPECT_TRUE(boxed) << (seen().empty() ? std::string() : seen().back().all());
        // Takes the read-only attribute off again, so that the next case and the clean-up can
        // remove the file.
        ASSERT_EQ(plat::file_set_attributes("KAN00400.VLK", plat::kAttrNormal), 0);
        std::ifstream old("KAN00400.VLK", std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(old), {}), "alt\r\n");
        EXPECT_FALSE(std::filesystem::exists("KAN00400.VL$"));
    }
}

}  // namespace

namespace {

// The network file's writes, its close and its move into place fail or
// write half in turn: every import either writes the whole new file and
// answers 0, or keeps the old file, answers 1 and shows the box naming the
// network file; no work file is left.
TEST_F(KanalImport, EveryFailingWriteOfTheNetworkFileKeepsTheOldOne) {
    POZ_LOE(protocol_);
    protocol_ = 0;
    file("ZEIT.DAT", {zeit("H1", "10", {{17, "11"}}),
                      zeit("H1", "11", {{13, "S1"}, {23, "S2"}, {49, " 101.00"}, {56, " 100.50"}, {63, " 105.00"}})});
    // Kept in one string because each attempt uses up its script and needs the same keys once
    // more.
    const std::string keys = "<Enter>\n<Enter>\n<Enter>\n<Enter>\n<Enter>\n<Enter>\n<Enter>\n<Enter>\n<Enter>\n<Enter>";
    // The file as read, its time of writing left out.
    auto content = [] {
        std::ifstream in("KAN00400.VLK", std::ios::binary);
        std::string all(std::istreambuf_iterator<char>(in), {});
        const size_t at = all.find(" Zeit ");
        // The marker is 6 characters long and the time behind it 8, so 14 are replaced by the
        // marker alone. Two runs made at different times then compare equal. Without the marker,
        // as in the old file, nothing is changed.
        if (at != std::string::npos) all.replace(at, 14, " Zeit ");
        return all;
    };
    // The status is widened to int64_t, the type in which the check below receives it.
    auto import = [&] {
        int16_t status = -1;
        SC_RAHMEN(int16_t{0}, int16_t{2}, "ZEIT.DAT", 8, "", 0, int16_t{4}, "Netz 4", 6, status);
        return int64_t{status};
    };
    // Brings every attempt to the same start: old network file, no recorded screens and a full set
    // of keys.
    auto fresh = [&] {
        std::filesystem::remove("KAN00400.VLK");
        std::ofstream("KAN00400.VLK", std::ios::binary) << "alt\r\n";
        seen().clear();
        script(keys);
    };
    // One import without a fault gives the content that a successful run must reproduce later.
    fresh();
    ASSERT_EQ(import(), 0);
    const std::string written = content();
    ASSERT_NE(written, "alt\r\n");
    // A failed call and a half written one are walked separately, as a short write puts some bytes
    // on disk before it is noticed.
    for (const plat::IoFault fault : {plat::IoFault::kFail, plat::IoFault::kShortWrite}) {
        const int64_t calls = plat_test::failure_walk(
            {fresh, import,
             [&](bool failed, int64_t status) {
                 EXPECT_FALSE(std::filesystem::exists("KAN00400.VL$"));
                 // Status 0 is accepted even where a fault struck, provided the complete new file
                 // is there. The old file and the box are demanded only for a failure.
                 if (status == 0) {
                     EXPECT_EQ(content(), written);
                     return;
                 }
                 // A failure without a fault would be the import's own doing and is not accepted.
                 EXPECT_TRUE(failed);
                 EXPECT_EQ(status, 1);
                 EXPECT_EQ(content(), "alt\r\n");
                 const bool boxed = std::any_of(seen().begin(), seen().end(), [](const kanal_test::Seen& v) {
                     return v.shows("Fehler \"SC_R") && v.shows("(KAN00400.VLK)");
                 });
                 EXPECT_TRUE(boxed) << (seen().empty() ? std::string() : seen().back().all());
             }},
            fault, "KAN00400.*");
        // Writing, closing and moving into place are at least three calls. Fewer would mean the
        // walk did not reach all of them.
        EXPECT_GE(calls, 3);
    }
}

// The import with each of its allocations refused in turn, to the end of
// its run: no exception leaves it, it answers 0 with the whole new network
// file or 1 with the old one kept, no work file stays, and no window of the
// run stays open: the caller's window is the active one again.
TEST_F(KanalImport, RefusedMemoryKeepsTheOldNetworkFileOrWritesTheNew) {
    POZ_LOE(protocol_);
    protocol_ = 0;
    file("ZEIT.DAT", {zeit("H1", "10", {{17, "11"}}),
                      zeit("H1", "11", {{13, "S1"}, {23, "S2"}, {49, " 101.00"}, {56, " 100.50"}, {63, " 105.00"}})});
    auto content = [] {
        std::ifstream in("KAN00400.VLK", std::ios::binary);
        std::string all(std::istreambuf_iterator<char>(in), {});
        const size_t at = all.find(" Zeit ");
        if (at != std::string::npos) all.replace(at, 14, " Zeit ");
        return all;
    };
    auto fresh = [&] {
        std::filesystem::remove("KAN00400.VLK");
        std::ofstream("KAN00400.VLK", std::ios::binary) << "alt\r\n";
        script("<Enter>\n<Enter>\n<Enter>\n<Enter>\n<Enter>\n<Enter>\n<Enter>\n<Enter>\n<Enter>\n<Enter>");
        // The script is read at the first wait for a key, inside the run: a
        // refusal there would leave the run without keys, its boxes waiting
        // for the headless answers. It is read before the refusal is armed.
        int32_t bad_line = 0;
        // Must succeed, otherwise the run would start without keys and each round would test
        // something other than the refusal.
        ASSERT_GE(plat::keyscript_load(bad_line), 0);
    };
    auto import = [] {
        int16_t status = -1;
        SC_RAHMEN(int16_t{0}, int16_t{2}, "ZEIT.DAT", 8, "", 0, int16_t{4}, "Netz 4", 6, status);
        return status;
    };
    // The caller's windows as the run found them.
    const int16_t windows = screen::window_count(), active = BF_INFO(int16_t{0});
    // Taken before the first import, so each later round is measured against the state before any
    // import ran.
    const int32_t files = plat::open_file_count();
    fresh();
    ASSERT_EQ(import(), 0);
    const std::string written = content();
    ASSERT_EQ(screen::window_count(), windows);
    // Starts as true to let the first round run. The loop ends after a round whose refusal was not
    // reached, which is then an import with all its memory.
    bool fired = true;
    int64_t n = 1;
    for (; fired; ++n) {
        SCOPED_TRACE("allocation " + std::to_string(n) + " refused");
        fresh();
        // Clears reports of the round before, so that the check on the guard sees this round only.
        velk::guard_reset();
        // Armed last, after the file and the script are set up, so that n counts the allocations
        // of the import and not those of the preparation.
        plat::alloc_fail_arm(n);
        int16_t status = -1;
        EXPECT_NO_THROW(status = import());
        fired = plat::alloc_fail_fired();
        plat::alloc_fail_disarm();
        // A refusal may be caught by a guard, but the last report must not name SC_RAHMEN: it has
        // to be dealt with further in, where windows and files can still be closed.
        if (velk::guard_reports() > 0) {
            EXPECT_STRNE(velk::guard_last_routine(), "SC_RAHMEN");
        }
        EXPECT_FALSE(std::filesystem::exists("KAN00400.VL$"));
        // Either answer is allowed for a given allocation. What must not happen is a mixture, such
        // as status 0 with the old file or 1 with a partly written one.
        if (status == 0) {
            EXPECT_EQ(content(), written);
        } else {
            EXPECT_EQ(status, 1);
            EXPECT_EQ(content(), "alt\r\n");
        }
        // No info or protocol window, box or mask of the run stays open:
        // each step starts as the first did.
        ASSERT_EQ(screen::window_count(), windows);
        ASSERT_EQ(BF_INFO(int16_t{0}), active);
        // Nor a file: the data file and the protocol are closed.
        ASSERT_EQ(plat::open_file_count(), files);
    }
    // n is raised once more after the last round: with 100 allocations, round 101 does not fire
    // and n ends at 102.
    EXPECT_GT(n, 60);  // past the dialogs and the protocol
}

// A failed import keeps the network's previous file, so the network stays
// in the drawing list with its flags; a network whose failed run leaves no
// file leaves the list.
TEST_F(KanalImport, FailedImportKeepsTheNetworkOfAKeptFileInTheList) {
    POZ_LOE(protocol_);
    protocol_ = 0;
    file("BAD.DAT", {"kein Ergebnis"});
    std::ofstream("KAN00400.VLK", std::ios::binary) << "alt\r\n";
    kanal::drawstate_reset();
    // Three networks enter the drawing list: 3 is not imported at all, 4 has an old file, and 5
    // has none.
    for (int16_t n : {3, 4, 5}) {
        int16_t net = n;
        KZ_VER(int16_t{3}, net, int16_t{0});
    }
    // Both imports fail in the same way on the same data file. Only the presence of an earlier
    // network file differs, so it alone decides who stays in the list.
    for (int16_t n : {4, 5}) {
        SCOPED_TRACE(n);
        script("<Enter>\n<Enter>\n<Enter>\n<Enter>");
        int16_t status = -1;
        SC_RAHMEN(int16_t{0}, int16_t{1}, "BAD.DAT", 7, "", 0, n, "Netz", 4, status);
        EXPECT_EQ(status, 1);
    }
    // The brackets around the vector are needed because the macro would otherwise split its
    // arguments at the comma inside the braces.
    EXPECT_EQ(kanal::listed_networks(), (std::vector<int16_t>{3, 4}));
    for (int16_t n : {3, 4}) EXPECT_EQ(KZ_VER(int16_t{10}, n, int16_t{0}), 1) << n << " still drawn";
    std::ifstream old("KAN00400.VLK", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(old), {}), "alt\r\n");
    // The drawing list is shared state, so it is emptied before other tests can find these
    // networks in it.
    kanal::drawstate_reset();
}

}  // namespace
