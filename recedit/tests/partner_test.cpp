// The partner-object protocol: the messages a partner and the line object
// of its file receive, in order, a line object that changes the line, and
// the general line object's indenting inside the editor.
#include "editor_fixture.h"

#include <cstring>

#include "recedit/filecmds.h"
#include "recedit/lineobj.h"
#include "velk/le.h"
#include "velk/texts.h"
#include "velk/texts_table.h"

using editor_test::EditorTest;

namespace {

std::vector<int16_t>& partner_log() {
    static std::vector<int16_t> log;
    return log;
}
std::vector<int16_t>& object_log() {
    static std::vector<int16_t> log;
    return log;
}
int16_t g_line_object = 0;
int16_t g_first_key = 0;  // the first event the line object saw after a key

int32_t partner(const int16_t& message, void*, void*, void*) {
    if (message == screen::kPozMsgSize) return sizeof(screen::PozHeader);
    if (message >= 500) partner_log().push_back(message);
    return message == 504 ? g_line_object : 0;
}

// Upper-cases the cursor line after the key "u" (and swallows the key).
int32_t line_object(const int16_t& message, void*, void* a, void* b) {
    if (message == screen::kPozMsgSize) return sizeof(screen::PozHeader);
    if (message < 500) return 0;
    if (object_log().empty() || object_log().back() != message || (message != 620 && message != 621 && message != 630))
        object_log().push_back(message);
    if (message == 621) {
        auto* rec = static_cast<RecLineRecord*>(a);
        auto* event = static_cast<int16_t*>(b);
        if (g_first_key == 0) g_first_key = *event;
        if (*event == 'u') {
            char* text = velk::from_addr<char>(rec->text);
            for (int i = 0; i < rec->length; ++i) text[i] = static_cast<char>(std::toupper(text[i]));
            *event = 0;
            return 2 | 1;
        }
    }
    return 0;
}

int16_t object(PozHandler handler) {
    const int16_t zero = 0, size = sizeof(screen::PozHeader);
    return POZ_NEU(zero, handler, zero, zero, size);
}

TEST_F(EditorTest, PartnerAndLineObjectGetTheProtocolInOrder) {
    partner_log().clear();
    object_log().clear();
    g_first_key = 0;
    g_line_object = object(line_object);
    const int16_t p = object(partner);
    ASSERT_GT(p, 0);
    write_file("P.TXT", "klein\r\nzwei\r\n");
    script("u\n<Down>\n<Alt+X>");
    editor_test::box_keys() = {"j"};
    std::string name = "P.TXT";
    name.resize(60, ' ');
    int16_t status = -1;
    RECEDIT_OBJ(int16_t{8}, name.data(), 60, p, status);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(read_file("P.TXT"), "KLEIN\r\nzwei\r\n");
    EXPECT_EQ(g_first_key, 'u');
    // The file announced (504) and closed (505) once each, the menu given
    // to the partner (500 to 503) and the end (506) last.
    std::vector<int16_t> menu_messages;
    for (int16_t m : partner_log())
        if (m >= 500 && m <= 503) menu_messages.push_back(m);
    EXPECT_EQ(menu_messages, (std::vector<int16_t>{500, 501, 502, 503}));
    EXPECT_EQ(std::count(partner_log().begin(), partner_log().end(), int16_t{504}), 1);
    EXPECT_EQ(std::count(partner_log().begin(), partner_log().end(), int16_t{505}), 1);
    ASSERT_FALSE(partner_log().empty());
    EXPECT_EQ(partner_log().back(), 506);
    // 603 once at the start; 610, the key waits (620/621, lines drawn
    // with 630) and 611 around the dispatcher.
    ASSERT_GE(object_log().size(), 4u);
    EXPECT_EQ(object_log()[0], 603);
    EXPECT_EQ(object_log().back(), 611);
    const auto first_610 = std::find(object_log().begin(), object_log().end(), 610);
    const auto first_620 = std::find(object_log().begin(), object_log().end(), 620);
    EXPECT_LT(first_610, first_620);
    EXPECT_NE(first_620, object_log().end());
    EXPECT_NE(std::find(object_log().begin(), object_log().end(), 630), object_log().end());
}

// A partner with file commands of its own: "&Drucklayout" in the open and
// new menus (5201, 5301). It names the file in the editor's name record and
// answers 0 (chosen), -2 (a new name) or 1 (nothing chosen).
constexpr int16_t kPartnerEntry = 20651;
struct FileCommands {
    const char* name = "";
    int32_t answer = 1;
    std::vector<int16_t> asked;
};
FileCommands g_files;

int32_t file_partner(const int16_t& message, void*, void* a, void* b) {
    if (message == screen::kPozMsgSize) return sizeof(screen::PozHeader);
    if ((message == 501 || message == 503) && a != nullptr && b != nullptr) {
        const int16_t code = *static_cast<int16_t*>(a), bar = *static_cast<int16_t*>(b), behind = 4;
        PME_BLOCK(behind, bar, code, static_cast<int16_t>(kPartnerEntry + (message == 503 ? 1 : 0)));
        return 0;
    }
    if (message >= 5200 && message <= 5349 && a != nullptr) {
        g_files.asked.push_back(message);
        char* field = static_cast<char*>(a);
        std::memset(field, ' ', 60);
        std::memcpy(field, g_files.name, std::strlen(g_files.name));
        return g_files.answer;
    }
    return 0;
}

// One pull-down entry (62 bytes): label, flags, hot key, help, anchor, code.
std::string menu_entry(const std::string& label, int16_t code) {
    std::string e = label;
    e.resize(52, ' ');
    uint8_t words[10] = {};
    velk::put_le16(words, 4);
    velk::put_le16(words + 8, static_cast<uint16_t>(code));
    e.append(reinterpret_cast<const char*>(words), sizeof words);
    return e;
}

TEST_F(EditorTest, ThePartnersFileCommandsOpenTheFileItNames) {
    std::vector<velk::texttab::Text> texts = {{kPartnerEntry, menu_entry("&Drucklayout", 5201)},
                                              {kPartnerEntry + 1, menu_entry("&Drucklayout", 5301)}};
    std::string error;
    ASSERT_TRUE(velk::texttab::sort_texts(texts, error)) << error;
    const std::vector<uint8_t> table = velk::texttab::build_table(texts);
    ASSERT_GE(velk::texts::register_table(0x5E1EC8, table.data(), static_cast<uint32_t>(table.size())), 0);
    const int16_t p = object(file_partner);
    ASSERT_GT(p, 0);
    struct Case {
        const char* keys;
        const char* name;
        int32_t answer;
        int16_t command;
        const char* active;  // the file the status line names at the end
    } cases[] = {
        {"<Alt+O>\nd", "B.DLY", 0, 5201, " Datei B.DLY"},
        {"<Alt+N>\nd", "NEU.DLY", -2, 5301, " Datei NEU.DLY"},
        {"<Alt+O>\nd", "B.DLY", 1, 5201, " Datei A.DLY"},
    };
    for (const Case& c : cases) {
        write_file("A.DLY", "a\r\n");
        write_file("B.DLY", "b\r\n");
        g_files = FileCommands{c.name, c.answer, {}};
        script(std::string(c.keys) + "\n<Alt+X>");
        std::string name = "A.DLY";
        name.resize(60, ' ');
        int16_t status = -1;
        RECEDIT_OBJ(int16_t{9}, name.data(), 60, p, status);
        EXPECT_EQ(g_files.asked, std::vector<int16_t>{c.command}) << c.keys;
        // The editor as it waited for the last key.
        editor_test::Rows last;
        for (const editor_test::Rows& rows : editor_test::seen())
            if (editor_test::editor_shown(rows)) last = rows;
        ASSERT_FALSE(last.empty()) << c.keys;
        EXPECT_NE(last.back().find(c.active), std::string::npos) << last.back();
        EXPECT_EQ(read_file("A.DLY"), "a\r\n");
        EXPECT_EQ(read_file("B.DLY"), "b\r\n");
        recedit::editor_reset();
    }
    POZ_LOE(p);
    velk::texts::unregister_table(0x5E1EC8);
}

// A partner that gives its files the general line object: with "Automatic
// indenting" chosen in the menu, Enter in insert mode starts the new line
// under the first character of the line above, from the first key on and
// after Insert was pressed twice.
int32_t general_partner(const int16_t& message, void*, void* a, void* b) {
    if (message == screen::kPozMsgSize) return sizeof(screen::PozHeader);
    if (message == 504 && a != nullptr) return CEO_ALLG(int16_t{0}, static_cast<const char*>(a), 60);
    if (message == 505 && b != nullptr) POZ_LOE(*static_cast<int16_t*>(b));
    return 0;
}

// The general line object's options come and go with every command: the
// menu "Anzeigen" shows one separator before "Zeilennummern", however many
// commands left the key dispatcher before.
TEST_F(EditorTest, TheLineObjectsOptionsLeaveOneSeparatorInTheMenu) {
    std::vector<int> separators;
    for (const char* before : {"", "<Alt+W>\n<Alt+W>\n<Alt+W>\n<Alt+W>\n"}) {
        write_file("S.TXT", "eins\r\n");
        const int16_t p = object(general_partner);
        ASSERT_GT(p, 0);
        script(std::string(before) + "<Alt+A>\n<Esc>\n<Esc>\n<Alt+X>");
        std::string name = "S.TXT";
        name.resize(60, ' ');
        int16_t status = -1;
        RECEDIT_OBJ(int16_t{8}, name.data(), 60, p, status);
        int most = -1;
        for (const editor_test::Rows& rows : editor_test::seen()) {
            int n = 0;
            bool menu = false;
            for (const std::string& r : rows) {
                menu = menu || r.find("Zeilennummern") != std::string::npos;
                n += r.find("\xc4\xc4\xc4\xc4") != std::string::npos;
            }
            if (menu) most = std::max(most, n);
        }
        separators.push_back(most);
        POZ_LOE(p);
        recedit::editor_reset();
    }
    ASSERT_GE(separators[0], 1);
    EXPECT_EQ(separators[1], separators[0]);
}

TEST_F(EditorTest, AutomaticIndentingFollowsTheInsertMode) {
    const struct {
        const char* what;
        const char* keys;  // after the option is chosen, before Enter
        std::string after;
    } cases[] = {
        {"insert mode from the start", "", "    first\r\n    x\r\n"},
        {"insert mode off and on again", "<Insert>\n<Insert>\n", "    first\r\n    x\r\n"},
    };
    for (const auto& c : cases) {
        CNFSHR(int16_t{2}, int16_t{12110}, "", int16_t{0});
        write_file("I.TXT", "    first\r\n");
        const int16_t p = object(general_partner);
        ASSERT_GT(p, 0);
        script(std::string("<Alt+B>\no\n") + c.keys + "<End>\n<Enter>\nx\n<Alt+X>");
        // "j" saves at the end; given only once the menu is closed (a menu
        // takes box keys as well).
        editor_test::steps() = {nullptr, nullptr, [] { editor_test::box_keys() = {"j"}; }};
        std::string name = "I.TXT";
        name.resize(60, ' ');
        int16_t status = -1;
        RECEDIT_OBJ(int16_t{8}, name.data(), 60, p, status);
        EXPECT_EQ(read_file("I.TXT"), c.after) << c.what;
        POZ_LOE(p);
        recedit::editor_reset();
    }
}

// Two files, each with its own general line object: the mode changed while
// one file was active reaches the other file's object when that file
// becomes the active one again, by a switch or by closing the first, so
// Enter there indents only in insert mode.
TEST_F(EditorTest, TheOtherFilesLineObjectLearnsTheInsertModeChangedMeanwhile) {
    const struct {
        const char* what;
        const char* first;  // I.TXT
        const char* keys;
        const char* file;  // checked after leaving
        const char* after;
    } cases[] = {
        // A new second file gets two lines, the first indented, and
        // automatic indenting; back in the first file Insert turns overwrite
        // mode on; then the second file again, Enter to line 2 and "x" over
        // its start.
        {"switched to", "eins\r\n",
         "<Alt+N>\na\nNEU.TXT\n<Alt+Enter>\n'    zwei\n<Enter>\ndrei\n<Up>\n<Alt+B>\no\n"
         "<Alt+R>\n<Insert>\n<Alt+R>\n<Enter>\nx\n<Alt+X>",
         "NEU.TXT", "    zwei\r\nxrei\r\n"},
        // Automatic indenting and overwrite mode in the first file; a new
        // second file, Insert there turns insert mode on and the file is
        // closed; Enter in the first file breaks the line and indents.
        {"left by closing the other", "    eins\r\n",
         "<Alt+B>\no\n<Insert>\n<Alt+N>\na\nNEU.TXT\n<Alt+Enter>\n<Insert>\n<Alt+C>\n<End>\n<Enter>\nx\n<Alt+X>",
         "I.TXT", "    eins\r\n    x\r\n"},
    };
    for (const auto& c : cases) {
        CNFSHR(int16_t{2}, int16_t{12110}, "", int16_t{0});
        write_file("I.TXT", c.first);
        std::filesystem::remove(std::filesystem::current_path() / "NEU.TXT");
        const int16_t p = object(general_partner);
        ASSERT_GT(p, 0);
        script(c.keys);
        // "j" saves when leaving asks; given only then, as the menus and
        // the new-file mask take box keys as well.
        editor_test::steps().assign(40, [] {
            const editor_test::Rows rows = editor_test::top_rows();
            if (!rows.empty() && rows[0].find(" wurde ver") != std::string::npos) editor_test::box_keys() = {"j"};
        });
        std::string name = "I.TXT";
        name.resize(60, ' ');
        int16_t status = -1;
        RECEDIT_OBJ(int16_t{8}, name.data(), 60, p, status);
        EXPECT_EQ(read_file(c.file), c.after) << c.what;
        POZ_LOE(p);
        recedit::editor_reset();
    }
}

// A line object's own error box and question show its texts, whatever
// message the text buffer held before.
constexpr char kError[] = "Schl\x81sselwort unbekannt";
constexpr char kQuestion[] =
    "Zeile trotzdem \x81"
    "bernehmen?";
int16_t g_question = -1;
int32_t asking_object(const int16_t& message, void*, void*, void* b) {
    if (message == screen::kPozMsgSize) return sizeof(screen::PozHeader);
    if (message != 621 || b == nullptr) return 0;
    int16_t& event = *static_cast<int16_t*>(b);
    if (event == 'e') CEBFEHL(kError, static_cast<int32_t>(std::strlen(kError)), int16_t{0}, int16_t{0});
    if (event == 'f') {
        int16_t answer = -1;
        g_question = CEBFRAG_WC(kQuestion, static_cast<int32_t>(std::strlen(kQuestion)), answer);
    }
    if (event == 'e' || event == 'f') event = 0;
    return 0;
}

TEST_F(EditorTest, TheLineObjectsBoxesShowItsTexts) {
    g_line_object = object(asking_object);
    const int16_t p = object(partner);
    ASSERT_GT(p, 0);
    write_file("Q.TXT", "eins\r\n");
    PTV_EIN(int16_t{565});  // a message left in the buffer
    const std::string stale = "ALT.TXT";
    PTVTXT(stale.data(), static_cast<int32_t>(stale.size()), static_cast<int16_t>(stale.size()));
    g_question = -1;
    script("e\nf\n<Alt+X>");
    editor_test::box_keys() = {"<Enter>", "j"};
    std::string name = "Q.TXT";
    name.resize(60, ' ');
    int16_t status = -1;
    RECEDIT_OBJ(int16_t{8}, name.data(), 60, p, status);
    EXPECT_EQ(g_question, 1) << "ja";
    bool error = false, question = false, old = false;
    for (const editor_test::Rows& rows : editor_test::seen())
        for (const std::string& r : rows) {
            error = error || r.find(kError) != std::string::npos;
            question = question || r.find(kQuestion) != std::string::npos;
            old = old || r.find("ALT.TXT") != std::string::npos;
        }
    EXPECT_TRUE(error);
    EXPECT_TRUE(question);
    EXPECT_FALSE(old);
    EXPECT_EQ(read_file("Q.TXT"), "eins\r\n");
}

// A line object tells the user a message it prepared in the text buffer
// (CEBTXTA mode 0, number 0): the status line shows both its lines side by
// side, and the buffer still holds them afterwards. With "w" it leaves
// the file through CEENDD without the question (mode -2): the file is
// written, and the editor's result counts the first file as changed.
std::string g_buffer_after;
int32_t telling_object(const int16_t& message, void*, void*, void* b) {
    if (message == screen::kPozMsgSize) return sizeof(screen::PozHeader);
    if (message != 621 || b == nullptr) return 0;
    int16_t& event = *static_cast<int16_t*>(b);
    if (event == 'm') {
        PTV_EIN(int16_t{565});
        PTVTXT("Q.TXT", 5, int16_t{5});
        CEBTXTA(int16_t{0}, int16_t{0}, "", 0, int16_t{0}, int16_t{0});
        char kept[200] = {};
        const int16_t n = PTVKOP(int16_t{1}, kept, sizeof kept, int16_t{199});
        g_buffer_after.assign(kept, static_cast<size_t>(std::max<int16_t>(n, 0)));
    }
    if (event == 'w') {
        int16_t status = -1;
        CEENDD(int16_t{-2}, status);
    }
    if (event == 'm' || event == 'w') event = 0;
    return 0;
}

TEST_F(EditorTest, TheLineObjectsPreparedMessageAndItsSilentSave) {
    g_line_object = object(telling_object);
    const int16_t p = object(partner);
    ASSERT_GT(p, 0);
    write_file("Q.TXT", "eins\r\n");
    editor_test::Rows told;
    editor_test::steps().assign(3, nullptr);
    editor_test::steps()[1] = [&] { told = editor_test::top_rows(); };
    script("m\nX\nw\n<Alt+X>");
    std::string name = "Q.TXT";
    name.resize(60, ' ');
    int16_t status = -1;
    RECEDIT_OBJ(int16_t{8}, name.data(), 60, p, status);
    ASSERT_FALSE(told.empty());
    EXPECT_NE(told.back().find("Die Datei Q.TXT wurde ver\x84ndert. Sollen"), std::string::npos) << told.back();
    EXPECT_NE(g_buffer_after.find("Die Datei Q.TXT wurde ver"), std::string::npos) << g_buffer_after;
    EXPECT_EQ(read_file("Q.TXT"), "Xeins\r\n");
    EXPECT_EQ(status, 1) << "the first file was changed and saved while editing";
}

}  // namespace
