// Every command of the editor that writes, run with the k-th call on its
// files failing (and coming back short), for every k a clean run makes:
// the user is told, and the files and the index read back as before or as
// after, never a mix.
#include <cstring>

#include "dindex/dindex.h"
#include "editor_fixture.h"
#include "iofail_walk.h"
#include "platform/files.h"
#include "velk/le.h"

using editor_test::EditorTest;

namespace write_walk_test {

bool on_top(const std::string& part) {
    for (const std::string& r : editor_test::top_rows())
        if (r.find(part) != std::string::npos) return true;
    return false;
}

bool editor_waits() { return editor_test::editor_shown(editor_test::top_rows()); }

// Messages a failure brings (as shown, code page 850): write error 536,
// the description 23016, the setting 23018, the index entry 23019.
constexpr const char* kTold[] = {"Fehler beim Schreiben", "Bezeichnung der Datei", "Einstellung konnte nicht",
                                 "Dateiangaben zu"};

// Answers what a failure brings: OK to a message, and the mask that comes
// again is accepted again with what was typed. The dialogs' own keys come
// first, the editor's from the script.
void responder(bool& told) {
    editor_test::steps().assign(500, [&told] {
        if (editor_waits() || !editor_test::box_keys().empty()) return;
        for (const char* t : kTold)
            if (on_top(t)) {
                told = true;
                editor_test::box_keys().push_back("<Enter>");
                return;
            }
        if (told) editor_test::box_keys().push_back("<Alt+Enter>");
    });
}

std::deque<std::string> typed(std::initializer_list<std::string> items) {
    std::deque<std::string> out;
    for (const std::string& item : items) {
        if (!item.empty() && item[0] == '<') {
            out.push_back(item);
            continue;
        }
        for (char c : item) out.push_back(c == ' ' ? std::string("<Space>") : "'" + std::string(1, c));
    }
    return out;
}

std::string description(const std::string& name) {
    char d[40];
    if (INFOTRD(int16_t{0}, name.data(), static_cast<int32_t>(name.size()), d, sizeof d) != 0) return "-";
    std::string s(d, sizeof d);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

const std::string kOld = "Zeile 1\r\nZeile 2\r\n";
const std::string kNew = "XZeile 1\r\nZeile 2\r\n";

struct Command {
    const char* name;
    const char* keys;  // the editor's
    std::deque<std::string> dialog;
    const char* pattern;  // the files whose calls are walked
    const char* target;   // the file the command writes
    std::string written;  // what it holds afterwards
    const char* described;
    const char* description;  // its description afterwards ("-": none asked)
    int quiet = 0;            // leading calls that close a file only read (nothing to tell)
};

TEST_F(EditorTest, EveryCommandThatWritesIsWholeOrNotDoneAtEveryFailingCall) {
    const Command commands[] = {
        {"save", "X\n<Alt+W>", {}, "*CDD*", "A.TXT", kNew, "A.TXT", "Alte Liste"},
        {"leave with save", "X\n<Alt+X>", {"j"}, "*CDD*", "A.TXT", kNew, "A.TXT", "Alte Liste"},
        {"save as, the file", "X\n<Ctrl+W>", typed({"B.TXT", "<Tab>", "Neue Kopie", "<Alt+Enter>"}), "*CDD*", "B.TXT",
         kNew, "B.TXT", "Neue Kopie"},
        {"save as, the index", "X\n<Ctrl+W>", typed({"B.TXT", "<Tab>", "Neue Kopie", "<Alt+Enter>"}), "*DATINFO7.DIS",
         "B.TXT", kNew, "B.TXT", "Neue Kopie"},
        {"rename, the index", "<Alt+U>", typed({"C.TXT", "<Tab>", "Neue Liste", "<Alt+Enter>"}), "*DATINFO7.DIS",
         "C.TXT", kOld, "C.TXT", "Neue Liste"},
        {"new data file, the index", "<Alt+N>\n<Alt+W>",
         typed({"s", "1", "<Tab>", "Achse eins", "<Tab>", "3", "<Tab>", "Stationen", "<Alt+Enter>"}), "*DATINFO7.DIS",
         "STA00103.VLK", "", "STA00103.VLK", "Stationen"},
        {"new data file, the file", "<Alt+N>\n<Alt+W>",
         typed({"s", "1", "<Tab>", "Achse eins", "<Tab>", "3", "<Tab>", "Stationen", "<Alt+Enter>"}), "*CDD*",
         "STA00103.VLK", "", "STA00103.VLK", "Stationen"},
        {"clipboard line length", "<Alt+I>",
         typed({"<Home>", "<Delete>", "<Delete>", "<Delete>", "<Delete>", "80", "<Alt+Enter>"}), "*VELK7.PRD", "", "",
         "A.TXT", "Alte Liste", 1},
    };
    for (const plat::IoFault fault : {plat::IoFault::kFail, plat::IoFault::kShortWrite}) {
        for (const Command& c : commands) {
            SCOPED_TRACE(std::string(c.name) + (fault == plat::IoFault::kFail ? ", failing" : ", short"));
            bool told = false;
            int16_t status = 0;
            int64_t k = 0;
            const plat_test::Walk walk{
                [&] {
                    recedit::editor_reset();
                    for (const char* f : {"A.TXT", "B.TXT", "C.TXT", "STA00103.VLK", "DATINFO7.DIS"})
                        std::filesystem::remove(f);
                    // The editor's settings as a run leaves them (version,
                    // flags, search and replacement, clipboard line length).
                    uint8_t settings[166];
                    std::memset(settings, ' ', sizeof settings);
                    velk::put_le16(settings, 7500);
                    velk::put_le16(settings + 2, 5);
                    velk::put_le16(settings + 164, 1024);
                    ASSERT_GE(CNFSHR(int16_t{2}, int16_t{12110}, settings, int16_t{166}), 0);
                    write_file("A.TXT", kOld);
                    ASSERT_GE(INFOAUF(int16_t{1}), 0);
                    const char old[] = "Alte Liste";
                    ASSERT_EQ(INFOTWR(int16_t{0}, "A.TXT", 5, old, static_cast<int32_t>(std::strlen(old))), 0);
                    told = false;
                    ++k;
                    responder(told);
                },
                [&]() -> int64_t {
                    CEEDIN(int16_t{0}, int16_t{4}, int16_t{2}, int16_t{0}, int16_t{0}, int16_t{15}, int16_t{60},
                           status);
                    std::string name = "A.TXT";
                    name.resize(60, ' ');
                    int16_t handle = 0;
                    int32_t count = 0;
                    CEDAUF(int16_t{1}, name.data(), 60, handle, count, status);
                    script(std::string(c.keys) + "\n<Alt+X>\nN");
                    editor_test::box_keys() = c.dialog;
                    CE_EDIT(status);
                    CEDEND();
                    return status;
                },
                [&](bool failed, int64_t) {
                    if (failed && (fault == plat::IoFault::kShortWrite || k > c.quiet)) {
                        EXPECT_TRUE(told) << "a failure the user was not told of";
                    }
                    // Every failure here is told and then done again: the
                    // command's files end as after.
                    if (*c.target != '\0') {
                        ASSERT_TRUE(std::filesystem::exists(c.target));
                        const std::string now = read_file(c.target);
                        if (!c.written.empty()) {
                            EXPECT_EQ(now, c.written);
                        } else {
                            EXPECT_EQ(now.rfind("* STA00103.VLK vom", 0), 0u) << now;
                        }
                    }
                    EXPECT_EQ(description(c.described), c.description);
                    if (std::string(c.target) != "C.TXT" && std::string(c.target) != "A.TXT") {
                        EXPECT_EQ(read_file("A.TXT"), kOld);
                    }
                    if (*c.target == '\0') {
                        uint8_t rec[166] = {};
                        EXPECT_EQ(CNFLES(int16_t{2}, int16_t{12110}, rec, int16_t{166}), 166);
                        EXPECT_EQ(rec[164], 80);
                    }
                    INFOZU(int16_t{1});
                },
            };
            EXPECT_GT(plat_test::failure_walk(walk, fault, c.pattern, 60), 0);
            if (HasFatalFailure()) return;
        }
    }
}

}  // namespace write_walk_test
