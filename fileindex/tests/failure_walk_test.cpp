// Failure walks of the commands that write through the file index: the k-th
// write (or close) of the file they write fails or writes half, and the k-th
// allocation is refused. Each step checks what the user is told, what the
// caller gets and what the database reads back.
#include <functional>
#include <set>

#include "../../core/dialogs/tests/mask_fixture.h"
#include "alloc_walk.h"
#include "dindex/dindex.h"
#include "filesys/fileio.h"
#include "filesys/hooks.h"
#include "iofail_walk.h"
#include "platform/files.h"
#include "platform/memory.h"
#include "velk/guard.h"
#include "runtime/text.h"
#include "velk/le.h"

namespace {

namespace stdfs = std::filesystem;
using mask_test::seen;

std::vector<uint8_t> read_record(const std::string& name) {
    char k[12];
    std::vector<uint8_t> r(96);
    if (DIS_NAMEIN(name.c_str(), static_cast<int32_t>(name.size()), k, 12) != 0 || DIS_INFORD(k, 12, r.data()) != 0)
        return {};
    return r;
}

std::string description_of(const std::string& name) {
    const std::vector<uint8_t> r = read_record(name);
    return r.empty() ? std::string() : std::string(reinterpret_cast<const char*>(r.data()) + 14, 40);
}

int32_t size_of(const std::vector<uint8_t>& r) { return velk::get_i32(&r[62]); }

// Whether an exception reached the guard of one of this library's routines
// (the last guard to report is the outermost: the routine the test called).
// A guard of another library inside answered its routine's failure result.
bool own_routine_guarded(const plat_test::AllocStep& step) {
    if (step.guarded == 0) return false;
    const std::string routine = velk::guard_last_routine();
    for (const char* own : {"ISOPEN", "ISCLOSE", "INFOTWR", "UPDEINT", "IAXWR", "DIS_AUSWMSK", "DIS_EDNEU"})
        if (routine == own) return true;
    return false;
}

// A project folder with a screen: the library's messages are seen as the
// user sees them.
class IndexWalk : public mask_test::MaskTest {
  protected:
    void SetUp() override {
        MaskTest::SetUp();
        old_cwd_ = stdfs::current_path();
        stdfs::create_directories(dir_ + "/PROJ");
        stdfs::current_path(dir_ + "/PROJ");
        filesys::reset_state();
        dindex::reset();
    }
    void TearDown() override {
        dindex::reset();
        filesys::reset_state();
        plat::files_reset();
        stdfs::current_path(old_cwd_);
        MaskTest::TearDown();
    }
    stdfs::path proj() const { return stdfs::path(dir_) / "PROJ"; }
    void open_db() { ASSERT_EQ(INFOAUF(int16_t{1}), 1); }
    void close_db() { INFOZU(int16_t{1}); }
    static void write_file(const stdfs::path& p, const std::string& content) {
        std::ofstream(p, std::ios::binary) << content;
    }
    // A project with one described file; `files` are made in the folder.
    void fresh(const std::vector<std::pair<std::string, std::string>>& files = {}) {
        dindex::reset();
        for (const auto& entry : stdfs::directory_iterator(proj())) stdfs::remove_all(entry.path());
        write_file(proj() / "OLD.DAT", "old data");
        for (const auto& [name, content] : files) write_file(proj() / name, content);
        open_db();
        ASSERT_EQ(INFOTWR(int16_t{0}, "OLD.DAT", 7, "Bestand", 7), 0);
        seen().clear();
        script("<Enter>\n<Enter>\n<Enter>");
    }
    // Whether a window showed the text.
    static bool box_shown(const std::string& text) {
        for (const mask_test::Seen& v : seen())
            for (const std::string& r : v.rows)
                if (r.find(text) != std::string::npos) return true;
        return false;
    }
    stdfs::path old_cwd_;
    // The untouched record reads back as it was.
    static void old_record_whole() { EXPECT_EQ(velk::trimmed_padding(description_of("OLD.DAT")), "Bestand"); }
};

// The description typed at open is stored, or the open fails and says so:
// no file handed out as described whose description was lost, no new file
// left behind.
TEST_F(IndexWalk, OpenWithDescriptionIsStoredOrRefused) {
    for (const plat::IoFault fault : {plat::IoFault::kFail, plat::IoFault::kShortWrite}) {
        const int64_t calls = plat_test::failure_walk(
            {[&] {
                 fresh();
                 dindex::set_description_asker([](const char*, char* description) -> int16_t {
                     std::memcpy(description, "vom Benutzer", 12);
                     return 0;
                 });
             },
             [&] { return int64_t{ISOPEN(int16_t{1 | 0x10}, "asked.dat", 9, int16_t{2})}; },
             [&](bool failed, int64_t unit) {
                 if (unit > 0) {
                     EXPECT_EQ(description_of("ASKED.DAT").substr(0, 12), "vom Benutzer");
                     EXPECT_FALSE(box_shown("Die Beschreibung"));
                     EXPECT_EQ(ISCLOSE(static_cast<int16_t>(unit)), 0);
                 } else {
                     EXPECT_TRUE(failed);
                     EXPECT_EQ(unit, -1);
                     EXPECT_TRUE(box_shown("Die Beschreibung von ASKED.DAT kann nicht gespeichert werden!"));
                     EXPECT_FALSE(stdfs::exists(proj() / "ASKED.DAT") || stdfs::exists(proj() / "asked.dat"));
                     // A record that reached the file holds the whole description.
                     const std::string d = description_of("ASKED.DAT");
                     if (!d.empty()) {
                         EXPECT_EQ(d.substr(0, 12), "vom Benutzer");
                     }
                 }
                 old_record_whole();
             }},
            fault, "*DATINFO7.DIS");
        EXPECT_GE(calls, 2);
    }
}

// A close that could not write out what the unit or handle held is never
// reported as a close: the caller gets -1 and the user the file's name.
TEST_F(IndexWalk, CloseThatLosesDataFails) {
    struct Case {
        const char* name;
        int16_t flags;
        plat::IoFault fault;
    } cases[] = {
        {"LIST.TXT", 0, plat::IoFault::kFail},
        {"LIST.TXT", 0, plat::IoFault::kShortWrite},
        {"BIN.DAT", 1, plat::IoFault::kFail},
    };
    const std::string line(120, 'z');
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string upper(c.name);
        int16_t unit = 0;
        const int64_t calls = plat_test::failure_walk(
            {[&] {
                 fresh();
                 unit = ISOPEN(c.flags, c.name, static_cast<int32_t>(std::strlen(c.name)), int16_t{2});
                 ASSERT_GT(unit, 0);
                 for (int i = 0; c.flags == 0 && i < 3; ++i) ASSERT_EQ(rt::write(unit, "(A)", {rt::arg(line)}), 0);
             },
             [&] { return int64_t{ISCLOSE(unit)}; },
             [&](bool failed, int64_t result) {
                 EXPECT_EQ(result, failed ? -1 : 0);
                 EXPECT_EQ(box_shown("Die Datei " + upper + " konnte nicht vollst"), failed);
                 EXPECT_EQ(ISCLOSE(unit), -1);  // closed all the same
                 // The record tells the size the folder has.
                 const std::vector<uint8_t> r = read_record(upper);
                 ASSERT_EQ(r.size(), 96u);
                 EXPECT_EQ(static_cast<uintmax_t>(size_of(r)), stdfs::file_size(proj() / upper));
                 if (!failed && c.flags == 0) {
                     EXPECT_EQ(stdfs::file_size(proj() / upper), 3 * 122u);
                 }
                 old_record_whole();
             }},
            c.fault, "*" + upper);
        EXPECT_GE(calls, 1);
    }
}

// The record of a file closed whole that the index cannot update: -2, the
// user told, the database as before or as after.
TEST_F(IndexWalk, CloseWhoseRecordCannotBeStoredFails) {
    for (const plat::IoFault fault : {plat::IoFault::kFail, plat::IoFault::kShortWrite}) {
        int16_t unit = 0;
        const int64_t calls = plat_test::failure_walk(
            {[&] {
                 fresh();
                 unit = ISOPEN(int16_t{1}, "NEW.DAT", 7, int16_t{2});
                 ASSERT_GT(unit, 0);
                 ASSERT_EQ(C_IWRITE(unit, "12345", int16_t{5}), 5);
             },
             [&] { return int64_t{ISCLOSE(unit)}; },
             [&](bool failed, int64_t result) {
                 EXPECT_EQ(stdfs::file_size(proj() / "NEW.DAT"), 5u);
                 const std::vector<uint8_t> r = read_record("NEW.DAT");
                 if (result == 0) {
                     ASSERT_EQ(r.size(), 96u);
                     EXPECT_EQ(size_of(r), 5);
                 } else {
                     EXPECT_TRUE(failed);
                     EXPECT_EQ(result, -2);
                     EXPECT_TRUE(box_shown("Die Dateiinformation zu NEW.DAT kann nicht gespeichert werden!"));
                     if (!r.empty()) {
                         EXPECT_EQ(size_of(r), 5);
                     }
                 }
                 old_record_whole();
             }},
            fault, "*DATINFO7.DIS");
        EXPECT_GE(calls, 1);
    }
}

// Descriptions written through the database, by a routine and by the
// user's new-file mask, with every write of DATINFO7.DIS failing or written
// half in turn. INFOTWR answers a failure or the description reads back
// whole; the mask says a description it could not store (22508) and keeps
// it in the field, so the user's second confirmation stores it.
TEST_F(IndexWalk, DescriptionWritesAreStoredOrSaidSo) {
    struct Case {
        const char* what;
        const char* keys;
        std::function<int64_t()> run;
        const char* name;
    };
    const Case cases[] = {
        {"INFOTWR", "", [] { return int64_t{INFOTWR(int16_t{0}, "NEW.DAT", 7, "Plan", 4)}; }, "NEW.DAT"},
        {"new-file mask", "DRAW.PLT\n<Tab>\nPlan\n<Alt+Enter>\n<Enter>\n<Alt+Enter>",
         [] {
             char name[13] = {};
             return int64_t{DIS_EDNEU("PLT", 3, name, 13)};
         },
         "DRAW.PLT"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const bool mask = *c.keys != '\0';
        for (const plat::IoFault fault : {plat::IoFault::kFail, plat::IoFault::kShortWrite}) {
            const int64_t calls = plat_test::failure_walk(
                {[&] {
                     fresh({{"NEW.DAT", "neu"}});
                     script(std::string(c.keys) + "\n<Esc>\n<Esc>\n<Esc>");
                 },
                 c.run,
                 [&](bool failed, int64_t result) {
                     const std::string d = description_of(c.name);
                     if (result == 0 || mask) {
                         EXPECT_EQ(result, 0);
                         EXPECT_EQ(d.substr(0, 4), "Plan");
                     } else {
                         // As before (blank, made when the folder was
                         // read) or as after.
                         EXPECT_TRUE(failed);
                         EXPECT_TRUE(d.substr(0, 4) == "Plan" || d == std::string(40, ' ')) << d;
                     }
                     if (mask && box_shown("kann nicht gespeichert werden!")) {
                         EXPECT_TRUE(failed);
                     }
                     old_record_whole();
                 }},
                fault, "*DATINFO7.DIS");
            EXPECT_GE(calls, 1);
        }
    }
}

// The registration routines with their k-th allocation refused: no
// exception leaves them, a refusal is a failure status, and the database
// reads back whole: the untouched record as it was, the one written either
// absent or complete.
TEST_F(IndexWalk, RefusedMemoryNeverLeavesAHalfRecord) {
    struct Case {
        const char* what;
        std::function<int64_t()> run;
        const char* name;   // the file whose record is written
        const char* wrote;  // the description it then holds (empty: any)
    };
    const Case cases[] = {
        {"INFOTWR", [] { return int64_t{INFOTWR(int16_t{0}, "NEW.DAT", 7, "Neu", 3)}; }, "NEW.DAT", "Neu"},
        {"UPDEINT", [] { return int64_t{UPDEINT(int16_t{0}, "NEW.DAT", 7)}; }, "NEW.DAT", ""},
        {"ISOPEN and ISCLOSE",
         [] {
             dindex::set_description_asker([](const char*, char* description) -> int16_t {
                 std::memcpy(description, "Neu", 3);
                 return 0;
             });
             const int16_t h = ISOPEN(int16_t{1 | 0x10}, "NEW.DAT", 7, int16_t{2});
             return h > 0 ? int64_t{ISCLOSE(h)} : int64_t{h};
         },
         "NEW.DAT", "Neu"},
        {"IAXWR", [] { return int64_t{IAXWR(int16_t{4}, int16_t{7}, "Achse", 5)}; }, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int64_t allocations = plat_test::allocation_walk(
            [&] {
                fresh({{"NEW.DAT", "neu"}});
            },
            c.run,
            [&](const plat_test::AllocStep& step, int64_t result) {
                EXPECT_FALSE(own_routine_guarded(step));
                if (!step.refused) {
                    EXPECT_GE(result, 0);
                }
                // The database as the next open reads it.
                close_db();
                dindex::reset();
                open_db();
                old_record_whole();
                if (c.name != nullptr) {
                    const std::string d = description_of(c.name);
                    if (!d.empty() && *c.wrote != '\0') {
                        EXPECT_EQ(velk::trimmed_padding(d), c.wrote);
                    }
                    if (!step.refused) {
                        EXPECT_FALSE(d.empty());
                    }
                }
            });
        EXPECT_GT(allocations, 0);
    }
}

// The library's dialogs with their k-th allocation refused: no exception
// leaves them, the caller gets a failure or the dialog's answer, and no
// window, help context or record is left half made.
TEST_F(IndexWalk, RefusedMemoryLeavesNoWindowBehind) {
    const std::string escapes = "\n<Esc>\n<Esc>\n<Esc>\n<Esc>\n<Esc>\n<Esc>";
    struct Case {
        const char* what;
        std::string keys;
        std::function<int64_t()> run;
    };
    const Case cases[] = {
        {"selection pattern", "*.TXT\n<Alt+Enter>",
         [] {
             char pattern[13] = "*.*";
             return int64_t{DIS_AUSWMSK("   ", 3, pattern, 13)};
         }},
        {"description at open", "Plan\n<Alt+Enter>",
         [] {
             const int16_t h = ISOPEN(int16_t{1 | 0x10}, "ASK.DAT", 7, int16_t{2});
             return h > 0 ? int64_t{ISCLOSE(h)} : int64_t{h};
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int16_t windows = 0, help = 0;
        std::set<std::string> others;
        const int64_t allocations = plat_test::allocation_walk(
            [&] {
                fresh();
                script(c.keys + escapes);
                windows = screen::window_count();
                help = IHILFE(int16_t{0});
                IHILFE(help);
            },
            c.run,
            [&](const plat_test::AllocStep& step, int64_t) {
                EXPECT_FALSE(own_routine_guarded(step));
                // A routine of another library that let the refusal reach its
                // guard answered its failure result, and what it had made is
                // its own to give back: those steps prove nothing here.
                if (step.guarded > 0) {
                    others.insert(velk::guard_last_routine());
                    return;
                }
                EXPECT_EQ(screen::window_count(), windows);
                const int16_t now = IHILFE(int16_t{0});
                IHILFE(now);
                EXPECT_EQ(now, help);
                char d[40];
                for (const char* f : {"ASK.DAT"}) {
                    if (INFOTRD(int16_t{0}, f, static_cast<int32_t>(std::strlen(f)), d, 40) != 0) continue;
                    EXPECT_TRUE(std::string(d, 40) == "Plan" + std::string(36, ' ') ||
                                std::string(d, 40) == std::string(40, ' '))
                        << f << ": " << std::string(d, 40);
                }
            });
        EXPECT_GT(allocations, 0);
        for (const std::string& r : others) std::printf("%s: refused inside %s\n", c.what, r.c_str());
    }
}

// The name index built or rebuilt with its k-th allocation refused: a
// reorganisation stops before it takes a file of the folder for one without
// an entry (and removes its record), a rebuild short of a record is not
// taken as the index of an opened database.
TEST_F(IndexWalk, RefusedMemoryInTheNameIndexLosesNoRecord) {
    const std::vector<std::string> files = {"A.DAT", "B.DAT", "C.DAT", "D.DAT", "E.DAT"};
    const auto make = [&] {
        std::vector<std::pair<std::string, std::string>> content;
        for (const std::string& f : files) content.emplace_back(f, f);
        fresh(content);
        // No alignments: the walk is the name index's, not the alignment library's.
        dindex::set_alignment_lister([](int16_t*, int16_t, int16_t& count) { count = 0; });
        for (const std::string& f : files)
            ASSERT_EQ(
                INFOTWR(int16_t{0}, f.data(), static_cast<int32_t>(f.size()), f.data(), static_cast<int32_t>(f.size())),
                0);
        ASSERT_EQ(INFOTWR(int16_t{0}, "GONE.DAT", 8, "weg", 3), 0);  // a record without its file
    };
    // Every file of the folder described as it was; `unreadable_too`: or
    // told unreadable, never "none".
    const auto described = [&](bool unreadable_too) {
        for (const std::string& f : files) {
            char d[40];
            const int16_t read =
                dindex::read_description(int16_t{0}, f.data(), static_cast<int32_t>(f.size()), d, sizeof d);
            if (unreadable_too && read == dindex::kUnreadable) continue;
            EXPECT_EQ(read, 0) << f;
            if (read == 0) {
                EXPECT_EQ(std::string(d, f.size()), f);
            }
        }
    };
    const auto reopened = [&] {
        close_db();
        dindex::reset();
        open_db();
        described(false);
        old_record_whole();
    };
    struct Case {
        const char* what;
        std::function<void()> setup;
        std::function<int64_t()> run;
        std::function<void(const plat_test::AllocStep&, int64_t)> check;
    };
    const Case cases[] = {
        {"reorganisation", make,
         [] {
             int16_t count = 0;
             return int64_t{DIS_UPDEXI(int16_t{0}, count)};
         },
         [&](const plat_test::AllocStep& step, int64_t result) {
             if (!step.refused) {
                 EXPECT_EQ(result, 0);
             }
             described(true);
             reopened();
         }},
        {"index build at the open",
         [&] {
             make();
             close_db();
             dindex::reset();
             dindex::set_alignment_lister([](int16_t*, int16_t, int16_t& count) { count = 0; });
             // The saved index is not the records' any more: the open builds it.
             std::vector<uint8_t> b;
             {
                 std::ifstream in(proj() / "DATINFO7.DIS", std::ios::binary);
                 b.assign(std::istreambuf_iterator<char>(in), {});
             }
             ASSERT_GE(b.size(), 30u);
             velk::put_le32(&b[24], velk::get_le32(&b[24]) + 5);
             std::ofstream(proj() / "DATINFO7.DIS", std::ios::binary | std::ios::trunc)
                 .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
         },
         [] { return int64_t{INFOAUF(int16_t{1})}; },
         [&](const plat_test::AllocStep& step, int64_t result) {
             if (!step.refused) {
                 EXPECT_EQ(result, 1);
             }
             if (result == 1) {
                 described(false);
                 close_db();
             }
             dindex::reset();
             open_db();
             described(false);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_GT(plat_test::allocation_walk(c.setup, c.run, c.check), 0);
    }
}

}  // namespace
