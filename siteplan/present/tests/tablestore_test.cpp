// Code tables, line styles and the session end whose table file cannot be
// written: the user is told, the caller gets a failure and the file stays
// as it was; the change stays in memory, so a later close stores it. A
// line-style table of another layout is not edited at all.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "alloc_walk.h"
#include "caller_state.h"
#include "iofail_walk.h"
#include "present_fixture.h"
#include "screen/window.h"
#include "sitelib/codeinput.h"
#include "sitelib/codemenus.h"
#include "sitelib/codes.h"
#include "sitelib/codetables.h"
#include "sitelib/files.h"
#include "sitelib/plotrep.h"
#include "sitelib/sessionsettings.h"
#include "sitelib/tablemenus.h"
#include "velk/cnf.h"
#include "velk/guard.h"

namespace tablestore_test {

using namespace present_test;

constexpr const char* kNotStored = " kann nicht geschrieben werden!";

std::string bytes_of(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool shown(const std::string& text) {
    for (const auto& w : dialog_test::seen())
        for (const std::string& r : w.rows)
            if (r.find(text) != std::string::npos) return true;
    return false;
}

std::string last_window() {
    std::string all;
    if (!dialog_test::seen().empty())
        for (const std::string& r : dialog_test::seen().back().rows) all += r + "\n";
    return all;
}

// The keys of the first 8 bytes of each record of a table file, read back
// from disk: codes as numbers, line styles as names.
std::set<std::string> keys_in(const std::string& path) {
    std::set<std::string> out;
    const int16_t h = STB_AUF(int16_t{0}, path.c_str(), static_cast<int32_t>(path.size()));
    if (h <= 0) return out;
    const int16_t length = STB_INFO(h, int16_t{3});
    std::vector<uint8_t> r(static_cast<size_t>(std::max<int16_t>(length, 8)));
    for (int16_t n = 1; n <= STB_INFO(h, int16_t{7}); ++n) {
        if (STB_LES(h, n, velk::to_addr(r.data())) < 0) continue;
        if (STB_INFO(h, int16_t{4}) == 1)
            out.insert(std::to_string(velk::get_i16(r.data())));
        else
            out.insert(velk::field_string(reinterpret_cast<char*>(r.data()), 8));
    }
    STB_ZU(int16_t{0}, h);
    return out;
}

// The keys of an open table, as keys_in reads them from a file.
std::set<std::string> keys_of(int16_t h) {
    std::set<std::string> out;
    if (h <= 0) return out;
    std::vector<uint8_t> r(static_cast<size_t>(std::max<int16_t>(STB_INFO(h, int16_t{3}), 8)));
    for (int16_t n = 1; n <= STB_INFO(h, int16_t{7}); ++n) {
        if (STB_LES(h, n, velk::to_addr(r.data())) < 0) continue;
        if (STB_INFO(h, int16_t{4}) == 1)
            out.insert(std::to_string(velk::get_i16(r.data())));
        else
            out.insert(velk::field_string(reinterpret_cast<char*>(r.data()), 8));
    }
    return out;
}

class TableStore : public PresentTest {
  protected:
    void SetUp() override {
        PresentTest::SetUp();
        CNF_RESET();
        ASSERT_EQ(CNFNEU(int16_t{2}), 0);
        sitelib::store_reset();
        sitelib::codetables_reset();
    }
    void TearDown() override {
        plat::io_fail_disarm();
        release();
        CNF_RESET();
        sitelib::store_reset();
        sitelib::codetables_reset();
        PresentTest::TearDown();
    }

    // Writes to the file fail: its work file's name is taken by a folder.
    void block(const std::string& name) { ASSERT_TRUE(fs::create_directory(project(name) + ".$ST")); }
    void unblock(const std::string& name) { fs::remove(project(name) + ".$ST"); }

    // Back to no object and no open table: a table a failed close left
    // open is closed (stored) before the files are made anew.
    void release() {
        for (const char* name : kFiles) unblock(name);
        KTB_ZU(int16_t{1}, int16_t{0});
        LIS_OBJ_ZU(int16_t{0});
        for (const char* name : kFiles) {
            const int16_t h = STB_AUF(int16_t{0}, name, static_cast<int32_t>(std::strlen(name)));
            if (h > 0) STB_ZU(int16_t{0}, h);
            fs::remove(project(name));
        }
        dialog_test::seen().clear();
    }

    void codes() { code_file(project("PUKODE.STB"), {{1, "Grenzpunkt"}, {2, "Mast"}, {3, "Baum"}}); }
    // A table in the line-style layout of `length`-byte records.
    void styles(const std::string& name, int16_t length, const std::vector<std::string>& names) {
        const std::string path = project(name);
        const int16_t h = STB_NEU(int16_t{1}, path.c_str(), static_cast<int32_t>(path.size()), length, int16_t{2},
                                  int16_t{8}, int16_t{0}, int16_t{0});
        ASSERT_GT(h, 0);
        for (const std::string& n : names) {
            std::vector<uint8_t> r(static_cast<size_t>(length), 0);
            velk::set_field(reinterpret_cast<char*>(r.data()), 8, n);
            velk::set_field(reinterpret_cast<char*>(r.data() + 8), 8, "");
            velk::put_le16(r.data() + 34, static_cast<uint16_t>(-1));
            ASSERT_GT(STB_SHR(h, int16_t{0}, velk::to_addr(r.data())), 0);
        }
        ASSERT_EQ(STB_ZU(int16_t{0}, h), 0);
    }
    // An old line-parameter table (56-byte records, name at 6).
    void old_styles(const std::string& name, const std::string& style) {
        const std::string path = project(name);
        const int16_t h = STB_NEU(int16_t{1}, path.c_str(), static_cast<int32_t>(path.size()), int16_t{56}, int16_t{1},
                                  int16_t{2}, int16_t{0}, int16_t{0});
        ASSERT_GT(h, 0);
        uint8_t r[56] = {};
        velk::put_le16(r, 1);
        velk::set_field(reinterpret_cast<char*>(r + 6), 16, style);
        ASSERT_GT(STB_SHR(h, int16_t{0}, velk::to_addr(r)), 0);
        ASSERT_EQ(STB_ZU(int16_t{0}, h), 0);
    }
    // A change that lives in memory only until the table is stored.
    static void new_code(int16_t data_type, int16_t code) {
        int16_t status = -9;
        DK_SHR(int16_t{1}, data_type, code, "neu", 3, status);
        ASSERT_EQ(status, 0);
    }
    static void new_style(const std::string& name) {
        int16_t status = 0;
        const int16_t h = LIS_STB(int16_t{0}, int16_t{0}, status);
        ASSERT_GT(h, 0);
        uint8_t r[52] = {};
        velk::set_field(reinterpret_cast<char*>(r), 16, name);
        velk::put_le16(r + 34, static_cast<uint16_t>(-1));
        ASSERT_GT(STB_SHR(h, int16_t{0}, velk::to_addr(r)), 0);
    }

    static constexpr const char* kFiles[] = {"PUKODE.STB",  "LIKODE.STB",  "LISTIL.STB",
                                             "LPK000A.STB", "LPK101A.STB", "A.PUT"};
};

// The code table in the real editor: a row deleted and the table saved
// while its file cannot be written. The user is told, KOD_EDT answers a
// failure, the file and the other windows stay; the closing of the table
// stores the deletion once the file can be written.
TEST_F(TableStore, CodeTableEditThatCannotBeStoredIsReportedAndKept) {
    codes();
    ASSERT_EQ(KTB_AUF(int16_t{0}, int16_t{0}), 0);
    const std::string before = bytes_of(project("PUKODE.STB"));
    block("PUKODE.STB");
    const int16_t windows = screen::window_count();
    script("<Ctrl+D>\n<Alt+T>\ni\n<Enter>\n<Alt+T>\ns\n<Enter>\n<Enter>");
    int16_t code = 9;
    char designation[40];
    EXPECT_LT(KOD_EDT(int16_t{0}, int16_t{0}, code, designation, 40), 0);
    EXPECT_TRUE(shown(std::string("Die Datei PUKODE.STB") + kNotStored)) << last_window();
    EXPECT_EQ(bytes_of(project("PUKODE.STB")), before);
    EXPECT_EQ(screen::window_count(), windows);
    int16_t local = 0;
    EXPECT_EQ(STB_INFO(KOD_STB(int16_t{0}, int16_t{0}, local), int16_t{7}), 2);

    unblock("PUKODE.STB");
    EXPECT_EQ(KTB_ZU(int16_t{0}, int16_t{0}), 0);
    EXPECT_EQ(keys_in(project("PUKODE.STB")), (std::set<std::string>{"2", "3"}));
}

// The same for the line styles: LIS_EDIT answers the store's status.
TEST_F(TableStore, LineStyleEditThatCannotBeStoredIsReportedAndKept) {
    styles("LISTIL.STB", 52, {"ACKER", "BACH", "ZAUN"});
    ASSERT_EQ(LIS_OBJ_AUF(int16_t{0}, int16_t{0}), 0);
    const std::string before = bytes_of(project("LISTIL.STB"));
    block("LISTIL.STB");
    script("<Ctrl+D>\n<Alt+T>\ni\n<Enter>\n<Alt+T>\ns\n<Enter>\n<Enter>");
    char name[8];
    EXPECT_LT(LIS_EDIT(int16_t{0}, int16_t{1}, name, 8), 0);
    EXPECT_TRUE(shown(std::string("Die Datei LISTIL.STB") + kNotStored)) << last_window();
    EXPECT_EQ(bytes_of(project("LISTIL.STB")), before);

    unblock("LISTIL.STB");
    EXPECT_EQ(LIS_OBJ_ZU(int16_t{0}), 0);
    EXPECT_EQ(keys_in(project("LISTIL.STB")), (std::set<std::string>{"BACH", "ZAUN"}));
}

// Closing a table whose file cannot be written, by each way the tables are
// closed: the user is told, the caller gets a failure, the file is as it
// was; opened again, the change is still there and is stored.
TEST_F(TableStore, CloseThatCannotStoreSaysSoAndLosesNothing) {
    struct Case {
        const char* name;
        const char* file;
        std::function<void()> open, change;
        std::function<int16_t()> close;
        std::set<std::string> after;
    };
    const Case cases[] = {
        {"code table",
         "PUKODE.STB",
         [] { ASSERT_EQ(KTB_AUF(int16_t{0}, int16_t{0}), 0); },
         [] { new_code(0, 7); },
         [] { return KTB_ZU(int16_t{0}, int16_t{0}); },
         {"1", "2", "3", "7"}},
        {"line styles",
         "LISTIL.STB",
         [] { ASSERT_EQ(LIS_OBJ_AUF(int16_t{0}, int16_t{0}), 0); },
         [] { new_style("WEG"); },
         [] { return LIS_OBJ_ZU(int16_t{0}); },
         {"ACKER", "WEG"}},
        {"session end",
         "PUKODE.STB",
         [] { KTB_LADEN(int16_t{0}, nullptr); },
         [] { new_code(0, 7); },
         [] {
             int16_t status = 9;
             KTBEND(int16_t{0}, status);
             return status;
         },
         {"1", "2", "3", "7"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        release();
        codes();
        styles("LISTIL.STB", 52, {"ACKER"});
        c.open();
        c.change();
        const std::string before = bytes_of(project(c.file));
        block(c.file);
        script("<Enter>\n<Enter>");
        EXPECT_LT(c.close(), 0);
        EXPECT_TRUE(shown(std::string("Die Datei ") + c.file + kNotStored)) << last_window();
        EXPECT_EQ(bytes_of(project(c.file)), before);

        unblock(c.file);
        dialog_test::seen().clear();
        c.open();
        EXPECT_EQ(c.close(), 0);
        EXPECT_FALSE(shown(kNotStored));
        EXPECT_EQ(keys_in(project(c.file)), c.after);
    }
}

// A LISTIL.STB of another layout (120-byte records) is not shown in the
// editor: the user is told, nothing is read into the caller's name, the
// file stays.
TEST_F(TableStore, LineStyleTableOfAnotherLayoutIsNotEdited) {
    styles("LISTIL.STB", 120, {"ACKER", "BACH"});
    ASSERT_EQ(LIS_OBJ_AUF(int16_t{0}, int16_t{0}), 0);
    const std::string before = bytes_of(project("LISTIL.STB"));
    script("<Enter>\n<Enter>");
    char name[8];
    std::memset(name, 'x', sizeof name);
    EXPECT_EQ(LIS_EDIT(int16_t{1}, int16_t{1}, name, 8), block::kStbBadHeader);
    EXPECT_TRUE(shown("Die Datei LISTIL.STB ist keine Linienstiltabelle!")) << last_window();
    EXPECT_EQ(std::string(name, 8), std::string(8, 'x'));
    EXPECT_EQ(LIS_OBJ_ZU(int16_t{0}), 0);
    EXPECT_EQ(bytes_of(project("LISTIL.STB")), before);
}

// Every command of the presentation that writes a code table or the line
// styles, with its k-th file call on that file failing (and writing short),
// for every k of a clean run: the command reports a failure and the user
// sees why, or it succeeds; the file reads back wholly as before or wholly
// as after.
TEST_F(TableStore, EveryTableCommandWithEachFileCallFailing) {
    struct Command {
        const char* name;
        const char* file;
        std::function<void()> prepare;
        const char* keys;
        std::function<bool()> run;  // true: the command reports success
        std::set<std::string> after;
    };
    const auto code_object = [this] {
        codes();
        ASSERT_EQ(KTB_AUF(int16_t{0}, int16_t{0}), 0);
    };
    const auto style_object = [this] {
        styles("LISTIL.STB", 52, {"ACKER", "BACH", "ZAUN"});
        ASSERT_EQ(LIS_OBJ_AUF(int16_t{0}, int16_t{0}), 0);
    };
    int16_t code = 0;
    char text[40];
    const Command commands[] = {
        {"KOD_EDT",
         "PUKODE.STB",
         code_object,
         "<Ctrl+D>\n<Alt+T>\ni\n<Esc>\n<Alt+T>\ns\n<Enter>\n<Enter>",
         [&] { return KOD_EDT(int16_t{0}, int16_t{0}, code, text, 40) >= 0; },
         {"2", "3"}},
        {"KTB_ZU",
         "PUKODE.STB",
         [&] {
             code_object();
             new_code(0, 7);
         },
         "",
         [] { return KTB_ZU(int16_t{0}, int16_t{0}) == 0; },
         {"1", "2", "3", "7"}},
        {"KTB_GENERIEREN",
         "LIKODE.STB",
         [this] {
             code_file(project("LIKODE.STB"), {{1, "Zaun"}});
             ASSERT_EQ(KTB_AUF(int16_t{0}, int16_t{1}), 0);
             new_code(1, 7);
         },
         "j",
         [] {
             int16_t local = 0, status = 9;
             KTB_GENERIEREN(int16_t{0}, int16_t{1}, KOD_STB(int16_t{0}, int16_t{1}, local), status);
             return status == 0;
         },
         {"1", "7"}},
        {"KTB_UEBERNAHME",
         "PUKODE.STB",
         [this] {
             codes();
             code_file(project("LPK000A.STB"), {{2, "anders"}, {9, "Schacht"}});
         },
         "",
         [] { return sitelib::merge_code_file(int16_t{0}, "LPK000A.STB", 11) == 0; },
         {"1", "2", "3", "9"}},
        {"LIS_EDIT",
         "LISTIL.STB",
         style_object,
         "<Ctrl+D>\n<Alt+T>\ni\n<Esc>\n<Alt+T>\ns\n<Enter>\n<Enter>",
         [] {
             char name[8];
             return LIS_EDIT(int16_t{0}, int16_t{1}, name, 8) >= 0;
         },
         {"BACH", "ZAUN"}},
        {"LIS_OBJ_ZU",
         "LISTIL.STB",
         [&] {
             style_object();
             new_style("WEG");
         },
         "",
         [] { return LIS_OBJ_ZU(int16_t{0}) == 0; },
         {"ACKER", "BACH", "WEG", "ZAUN"}},
        {"LIS_IMPORT",
         "LISTIL.STB",
         [this] {
             styles("LISTIL.STB", 52, {"ACKER"});
             old_styles("LPK101A.STB", "WEG");
         },
         "",
         [] {
             int16_t status = 9;
             LIS_UEBERN(int16_t{0}, "LPK101A.STB", 11, status);
             return status == 0;
         },
         {"ACKER", "WEG"}},
        {"KTBEND",
         "PUKODE.STB",
         [this] {
             codes();
             KTB_LADEN(int16_t{0}, nullptr);
             new_code(0, 7);
         },
         "",
         [] {
             int16_t status = 9;
             KTBEND(int16_t{0}, status);
             return status == 0;
         },
         {"1", "2", "3", "7"}},
    };
    for (const Command& c : commands) {
        SCOPED_TRACE(c.name);
        for (const plat::IoFault fault : {plat::IoFault::kFail, plat::IoFault::kShortWrite}) {
            std::string before;
            CallerState caller;
            plat_test::Walk w;
            w.setup = [&] {
                release();
                c.prepare();
                before = bytes_of(project(c.file));
                caller = CallerState::now();
                // The command's own keys, then an answer to each message.
                const std::string answers = "<Enter>\n<Enter>\n<Enter>\n<Esc>\n<Esc>";
                script(*c.keys != 0 ? std::string(c.keys) + "\n" + answers : answers);
            };
            bool ok = false;
            w.run = [&] {
                ok = c.run();
                return int64_t{ok ? 0 : -1};
            };
            w.check = [&](bool failed, int64_t) {
                plat::io_fail_disarm();
                if (!failed) {
                    EXPECT_TRUE(ok);
                }
                const CallerState now = CallerState::now();
                EXPECT_TRUE(now == caller) << caller.shown() << " before, " << now.shown() << " after";
                if (ok) {
                    EXPECT_FALSE(shown(kNotStored)) << last_window();
                    EXPECT_EQ(keys_in(project(c.file)), c.after);
                } else {
                    EXPECT_TRUE(shown(std::string("Die Datei ") + c.file + kNotStored)) << last_window();
                    EXPECT_EQ(bytes_of(project(c.file)), before);
                }
            };
            const std::string pattern = std::string(c.file).substr(0, std::string(c.file).find('.')) + "*";
            const int64_t calls = plat_test::failure_walk(w, fault, pattern);
            EXPECT_GT(calls, 0);
        }
    }
}

// The table entries of the presentation with their n-th allocation refused,
// for every n of a clean run: no exception leaves the entry, the windows
// are as before, a refusal is answered as a failure or the work is done
// right, and the file reads back wholly as before or wholly as after.
TEST_F(TableStore, EveryTableEntryWithEachAllocationRefused) {
    constexpr int64_t kDone = 1, kFailed = 0, kWrong = -1;
    struct Entry {
        const char* name;
        const char* file;
        std::function<void()> prepare;
        std::function<int64_t()> run;
        std::set<std::string> after;
    };
    const auto code_object = [this] {
        codes();
        ASSERT_EQ(KTB_AUF(int16_t{0}, int16_t{0}), 0);
    };
    const Entry entries[] = {
        {"KTB_AUF",
         "PUKODE.STB",
         [this] { codes(); },
         [] {
             const bool opened = KTB_AUF(int16_t{0}, int16_t{0}) == 0;
             int16_t local = 0;
             const int16_t table = KOD_STB(int16_t{0}, int16_t{0}, local);
             const bool whole = table <= 0 || STB_INFO(table, int16_t{7}) == 3;
             const bool closed = KTB_ZU(int16_t{0}, int16_t{0}) == 0;
             return !whole ? kWrong : opened && closed && table > 0 ? kDone : kFailed;
         },
         {"1", "2", "3"}},
        {"LIS_OBJ_AUF",
         "LISTIL.STB",
         [this] {
             styles("LISTIL.STB", 52, {"ACKER", "BACH"});
         },
         [] {
             const bool opened = LIS_OBJ_AUF(int16_t{0}, int16_t{0}) == 0;
             int16_t status = 0;
             const int16_t table = LIS_STB(int16_t{0}, int16_t{0}, status);
             const bool whole = table <= 0 || STB_INFO(table, int16_t{7}) == 2;
             const bool closed = LIS_OBJ_ZU(int16_t{0}) == 0;
             return !whole ? kWrong : opened && closed && table > 0 ? kDone : kFailed;
         },
         {"ACKER", "BACH"}},
        {"DK_LES",
         "PUKODE.STB",
         code_object,
         [] {
             int16_t code = 2, status = 9;
             char designation[40];
             DK_LES(int16_t{0}, int16_t{0}, code, designation, 40, status);
             if (status != 0) return kFailed;
             return velk::field_string(designation, 40) == "Mast" ? kDone : kWrong;
         },
         {"1", "2", "3"}},
        {"DK_SHR",
         "PUKODE.STB",
         code_object,
         [] {
             int16_t status = 9;
             DK_SHR(int16_t{1}, int16_t{0}, int16_t{7}, "neu", 3, status);
             const bool closed = KTB_ZU(int16_t{0}, int16_t{0}) == 0;
             return status == 0 && closed ? kDone : kFailed;
         },
         {"1", "2", "3", "7"}},
    };
    for (const Entry& e : entries) {
        SCOPED_TRACE(e.name);
        std::string before;
        CallerState caller;
        const int64_t n = plat_test::allocation_walk(
            [&] {
                release();
                e.prepare();
                before = bytes_of(project(e.file));
                caller = CallerState::now();
                script("<Enter>\n<Enter>");
            },
            e.run,
            [&](const plat_test::AllocStep& step, int64_t result) {
                // A guard of a routine below may answer for it; the entry's own
                // routine never needs its guard.
                if (step.guarded > 0) {
                    const std::string name = e.name;
                    EXPECT_NE(velk::guard_last_routine(), name) << "an exception left the routine";
                }
                EXPECT_NE(result, kWrong) << "a refusal answered as success";
                if (!step.refused) {
                    EXPECT_EQ(result, kDone);
                }
                const CallerState now = CallerState::now();
                EXPECT_TRUE(now == caller) << caller.shown() << " before, " << now.shown() << " after";
                KTB_ZU(int16_t{1}, int16_t{0});
                LIS_OBJ_ZU(int16_t{0});
                if (bytes_of(project(e.file)) != before) {
                    EXPECT_EQ(keys_in(project(e.file)), e.after);
                }
            });
        EXPECT_GT(n, 0);
    }
}

// Completing the project's table from the central one, and importing old
// line styles, with their n-th allocation refused, for every n of a clean
// run; the question is answered and each box closed by keys. An entry
// kept out is never answered as success: the command gives a failure and
// its box says that not all entries went in; the box that says the table
// was completed comes only when every entry is in it.
TEST_F(TableStore, CompletionWithEachAllocationRefusedNeverSaysDoneForEntriesLeftOut) {
    struct Entry {
        const char* name;
        std::function<void()> prepare;
        std::function<int16_t()> run;                 // the command's status
        std::function<std::set<std::string>()> keys;  // the completed table's
        std::set<std::string> before, after;
        const char* done;  // its own box of success, if any
        const char* incomplete;
        const char* answers;  // yes to the question, then the closing box
    };
    int16_t central = 0;
    const auto central_table = [&](int16_t length, int16_t key_type, const std::vector<std::string>& keys) {
        central = memory_table(length, key_type, key_type == 1 ? int16_t{2} : int16_t{8});
        ASSERT_GT(central, 0);
        for (const std::string& k : keys) {
            std::vector<uint8_t> r(static_cast<size_t>(length), ' ');
            if (key_type == 1) {
                velk::put_le16(r.data(), static_cast<uint16_t>(std::stoi(k)));
                velk::set_field(reinterpret_cast<char*>(r.data() + 2), 40, "zentral " + k);
            } else {
                velk::set_field(reinterpret_cast<char*>(r.data()), 16, k);
                velk::put_le16(r.data() + 34, static_cast<uint16_t>(-1));
            }
            ASSERT_GT(STB_SHR(central, int16_t{0}, velk::to_addr(r.data())), 0);
        }
    };
    const Entry entries[] = {
        {"KTB_ABGLEICH",
         [&] {
             codes();
             ASSERT_EQ(KTB_AUF(int16_t{0}, int16_t{0}), 0);
             central_table(42, 1, {"1", "7", "8"});
         },
         [&] {
             int16_t local = 0, status = 9;
             KTB_ABGLEICH(int16_t{0}, KOD_STB(int16_t{0}, int16_t{0}, local), central, status);
             return status;
         },
         [] {
             int16_t local = 0;
             return keys_of(KOD_STB(int16_t{0}, int16_t{0}, local));
         },
         {"1", "2", "3"},
         {"1", "2", "3", "7", "8"},
         "Kodetabelle Punkte wurde abgeglichen.",
         "Nicht alle Eintr\x84ge wurden in die Kodetabelle Punkte \x81"
         "bernommen!",
         "<Enter>\n<Enter>"},
        {"LIS_ABGL",
         [&] {
             styles("LISTIL.STB", 52, {"ACKER"});
             ASSERT_EQ(LIS_OBJ_AUF(int16_t{0}, int16_t{0}), 0);
             central_table(52, 2, {"ACKER", "BACH", "ZAUN"});
         },
         [&] {
             int16_t status = 9, local = 0;
             const int16_t table = LIS_STB(int16_t{0}, int16_t{0}, local);
             LIS_ABGL(int16_t{0}, table, central, status);
             return status;
         },
         [] {
             int16_t status = 0;
             return keys_of(LIS_STB(int16_t{0}, int16_t{0}, status));
         },
         {"ACKER"},
         {"ACKER", "BACH", "ZAUN"},
         "Die Linienstiltabelle wurde abgeglichen.",
         "Nicht alle Eintr\x84ge wurden in die Linienstiltabelle \x81"
         "bernommen!",
         "j\n<Enter>"},
        {"LIS_UEBERN",
         [this] {
             styles("LISTIL.STB", 52, {"ACKER"});
             old_styles("LPK101A.STB", "WEG");
         },
         [] {
             int16_t status = 9;
             LIS_UEBERN(int16_t{0}, "LPK101A.STB", 11, status);
             return status;
         },
         [this] { return keys_in(project("LISTIL.STB")); },
         {"ACKER"},
         {"ACKER", "WEG"},
         nullptr,
         "Nicht alle Eintr\x84ge wurden in die Linienstiltabelle \x81"
         "bernommen!",
         "<Enter>"},
    };
    for (const Entry& e : entries) {
        SCOPED_TRACE(e.name);
        CallerState caller;
        const int64_t n = plat_test::allocation_walk(
            [&] {
                release();
                central = 0;
                e.prepare();
                caller = CallerState::now();
                script(e.answers);
            },
            [&] { return int64_t{e.run()}; },
            [&](const plat_test::AllocStep& step, int64_t status) {
                const std::set<std::string> now = e.keys();
                const bool done = e.done != nullptr && shown(e.done);
                if (!step.refused) {
                    EXPECT_EQ(status, 0);
                    EXPECT_TRUE(e.done == nullptr || done) << last_window();
                }
                // A question that could not be asked is a no: nothing done, nothing said.
                const bool declined = e.done != nullptr && !done && now == e.before && !shown(e.incomplete);
                if (declined) {
                    EXPECT_TRUE(status == 0 || status == -1) << status << "\n" << last_window();
                } else if (status == 0) {
                    EXPECT_EQ(now, e.after) << "entries left out, status 0";
                    EXPECT_FALSE(shown(e.incomplete)) << last_window();
                } else {
                    EXPECT_LT(status, 0);
                    EXPECT_FALSE(done) << "said done with status " << status;
                    // Incomplete, or (the import) its table could not be stored.
                    EXPECT_TRUE(shown(e.incomplete) || shown(kNotStored)) << last_window();
                }
                const CallerState after = CallerState::now();
                EXPECT_TRUE(after == caller) << caller.shown() << " before, " << after.shown() << " after";
                if (central > 0) STB_ZU(int16_t{0}, central);
            });
        EXPECT_GT(n, 0);
    }
}

}  // namespace tablestore_test
