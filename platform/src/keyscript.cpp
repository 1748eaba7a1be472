// The key script reader: a small line format (see keyscript.h), parsed
// whole at load so that a bad script is reported before anything runs.
#include "platform/keyscript.h"

#include <array>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <utility>

#include "platform/cp850.h"
#include "runtime/text.h"

namespace plat {
namespace {

// One row of the key name table; ch is 0 where the key carries no character.
struct Named {
    std::string_view name;
    Key key;
    uint8_t ch;
};

// Names must be upper case, because parse_key compares them with an upper-cased body. SPACE has no
// key of its own and is told only by its character.
constexpr std::array<Named, 16> kNamed{{
    {"ESC", Key::kEscape, 27},
    {"ENTER", Key::kEnter, 13},
    {"TAB", Key::kTab, 9},
    {"BACKSPACE", Key::kBackspace, 8},
    {"INSERT", Key::kInsert, 0},
    {"DELETE", Key::kDelete, 0},
    {"HOME", Key::kHome, 0},
    {"END", Key::kEnd, 0},
    {"PGUP", Key::kPageUp, 0},
    {"PGDN", Key::kPageDown, 0},
    {"LEFT", Key::kLeft, 0},
    {"RIGHT", Key::kRight, 0},
    {"UP", Key::kUp, 0},
    {"DOWN", Key::kDown, 0},
    {"SPACE", Key::kNone, ' '},
    {"ALT", Key::kAlt, 0},
}};

// Only s is upper-cased, so prefix must already be in upper case.
bool starts_with_ci(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && velk::upper(s.substr(0, prefix.size())) == prefix;
}

// Modifier prefixes come off first, in any order, then the rest is tried as a name, a function key
// and a single character. "ctrl+shift+f5" sets both modifiers and the key four after kF1. A bare
// "ALT" has no plus sign, so it stays for the table.
bool parse_key(std::string_view body, InputEvent& ev) {
    ev = InputEvent{};
    ev.kind = InputEvent::Kind::kKey;
    for (;;) {
        if (starts_with_ci(body, "SHIFT+"))
            ev.modifiers |= kModShift, body.remove_prefix(6);
        else if (starts_with_ci(body, "CTRL+"))
            ev.modifiers |= kModCtrl, body.remove_prefix(5);
        else if (starts_with_ci(body, "ALT+"))
            ev.modifiers |= kModAlt, body.remove_prefix(4);
        else
            break;
    }
    const std::string name = velk::upper(body);
    for (const Named& n : kNamed)
        if (name == n.name) {
            ev.key = n.key;
            ev.ch = n.ch;
            return true;
        }
    if (name.size() >= 2 && name[0] == 'F') {
        const int f = std::atoi(name.c_str() + 1);
        // Turning the number back into text refuses "F05" and "F5X", which atoi alone would read
        // as 5.
        if (f >= 1 && f <= 12 && name == "F" + std::to_string(f)) {
            ev.key = static_cast<Key>(static_cast<int>(Key::kF1) + f - 1);
            return true;
        }
    }
    bool ok = false;
    // Converted from body, not from name, so that "a" and "A" stay distinct. The length is checked
    // after conversion because one character may take several UTF-8 bytes.
    const std::string ch = utf8_to_cp850(body, &ok);
    if (!ok || ch.size() != 1) return false;
    ev.ch = static_cast<uint8_t>(ch[0]);
    return true;
}

constexpr int32_t kMaxCell = 32767;

// Writes to item only once the whole body has passed, so after a refusal parse_bracket can still
// try it as a key. "CLICK 5 12" is row 5, column 12, and so gives y = 5 and x = 12.
bool parse_click(std::string_view body, ScriptItem& item) {
    const std::string word = velk::upper(body.substr(0, body.find(' ')));
    uint8_t button = 0;
    if (word == "CLICK")
        button = 1;
    else if (word == "RCLICK")
        button = 3;
    else if (word == "MCLICK")
        button = 2;
    else
        return false;
    std::istringstream in{std::string(body.substr(word.size()))};
    int32_t row = 0, column = 0;
    std::string rest;
    // Cells beyond any screen are refused: the reader turns them into pixels.
    if (!(in >> row >> column) || row < 0 || column < 0 || row > kMaxCell || column > kMaxCell || (in >> rest))
        return false;
    item.event = InputEvent{};
    item.event.kind = InputEvent::Kind::kButtonDown;
    item.event.button = button;
    item.event.x = column;
    item.event.y = row;
    item.in_cells = true;
    return true;
}

constexpr std::array<std::pair<std::string_view, Answer>, 7> kAnswers{{
    {"OK", Answer::kOk},
    {"CANCEL", Answer::kCancel},
    {"ABORT", Answer::kAbort},
    {"RETRY", Answer::kRetry},
    {"IGNORE", Answer::kIgnore},
    {"YES", Answer::kYes},
    {"NO", Answer::kNo},
}};

// Box answers go to their own list, so their place among the events is not kept. An unknown answer
// fails at once and is not tried as a key.
bool parse_bracket(std::string_view body, std::vector<ScriptItem>& items, std::vector<Answer>& answers) {
    ScriptItem item;
    if (starts_with_ci(body, "BOX ")) {
        const std::string word = velk::upper(body.substr(4));
        for (const auto& [name, answer] : kAnswers)
            if (word == name) {
                answers.push_back(answer);
                return true;
            }
        return false;
    }
    if (velk::upper(body) == "CLOSE") {
        item.event.kind = InputEvent::Kind::kClose;
    } else if (starts_with_ci(body, "USER ")) {
        std::istringstream in{std::string(body.substr(5))};
        std::string rest;
        // Anything left after the number fails the line, so "USER 7 8" is refused.
        if (!(in >> item.event.user) || (in >> rest)) return false;
        item.event.kind = InputEvent::Kind::kUser;
    } else if (!parse_click(body, item) && !parse_key(body, item.event)) {
        return false;
    }
    items.push_back(item);
    return true;
}

// Makes one key event per converted byte and none for the line end; a script needs <ENTER> for
// that. Conversion comes first, so a refused line adds no events.
bool parse_text(std::string_view line, std::vector<ScriptItem>& items) {
    bool ok = false;
    const std::string text = utf8_to_cp850(line, &ok);
    if (!ok) return false;
    for (char c : text) {
        ScriptItem item;
        item.event.kind = InputEvent::Kind::kKey;
        item.event.ch = static_cast<uint8_t>(c);
        items.push_back(item);
    }
    return true;
}

struct Script {
    bool loaded = false;
    bool active = false;  // VELK_INPUT named a script (even a bad one)
    int32_t status = kScriptNone;
    int32_t bad_line = 0;
    std::vector<ScriptItem> items;
    // Index of the next item to hand out; it equals items.size() once the script is used up.
    size_t next = 0;
};

Script& script() {
    static Script s;
    return s;
}

}  // namespace

// Drops the box answers but still checks them: a bad BOX line fails here too.
bool keyscript_parse(std::string_view utf8, std::vector<ScriptItem>& items, int32_t& bad_line) {
    std::vector<Answer> answers;
    return keyscript_parse(utf8, items, answers, bad_line);
}

// Appends to both lists without clearing them, and on failure leaves in them what earlier lines
// gave. bad_line counts from 1 and is 0 on success.
bool keyscript_parse(std::string_view utf8, std::vector<ScriptItem>& items, std::vector<Answer>& answers,
                     int32_t& bad_line) {
    bad_line = 0;
    int32_t number = 0;
    while (!utf8.empty()) {
        const size_t end = utf8.find('\n');
        std::string_view line = utf8.substr(0, end);
        utf8 = end == std::string_view::npos ? std::string_view{} : utf8.substr(end + 1);
        ++number;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty() || line.front() == '#') continue;
        bool ok = true;
        // A leading quote is dropped and the rest typed as it stands, which lets text begin with #
        // or <.
        if (line.front() == '\'')
            ok = parse_text(line.substr(1), items);
        else if (line.front() == '<' && line.back() == '>' && line.size() > 2)
            ok = parse_bracket(line.substr(1, line.size() - 2), items, answers);
        else
            ok = parse_text(line, items);
        if (!ok) {
            bad_line = number;
            return false;
        }
    }
    return true;
}

// The environment is read once; later calls return the kept result until keyscript_reset.
int32_t keyscript_load(int32_t& bad_line) {
    Script& s = script();
    if (!s.loaded) {
        // Read and parsed whole before anything is kept: a load that memory
        // was refused to leaves the script unread, to be loaded again, and
        // never an empty (exhausted) one.
        Script fresh;
        fresh.loaded = true;
        const char* path = std::getenv("VELK_INPUT");
        if (path == nullptr || *path == '\0') {
            fresh.status = kScriptNone;
        } else {
            fresh.active = true;
            std::ifstream in(path, std::ios::binary);
            // Read by hand, not through a stream's insertion, which would
            // take a refusal for the end of the file.
            std::string text;
            char chunk[4096];
            // The last, short read fails the stream yet still delivers bytes, so gcount decides:
            // 5000 bytes come as 4096, then 904, then 0.
            while (in.is_open() && in.read(chunk, sizeof chunk).gcount() > 0)
                text.append(chunk, static_cast<size_t>(in.gcount()));
            if (!in.is_open() || in.bad()) {
                fresh.status = kScriptUnreadable;
            } else if (std::vector<Answer> answers; !keyscript_parse(text, fresh.items, answers, fresh.bad_line)) {
                fresh.status = kScriptBadLine;
                fresh.items.clear();
            } else {
                fresh.status = static_cast<int32_t>(fresh.items.size());
                // Comes after the whole parse, so a bad script queues no answers.
                queue_box_answers(answers);  // all of them or none
            }
        }
        s = std::move(fresh);
    }
    bad_line = s.bad_line;
    return s.status;
}

bool keyscript_active() { return script().active; }

// Does not load by itself: before keyscript_load, or past the last item, it returns false and
// leaves item alone.
bool keyscript_next(ScriptItem& item) {
    Script& s = script();
    if (s.next >= s.items.size()) return false;
    item = s.items[s.next++];
    return true;
}

// The next load reads VELK_INPUT afresh and starts at the first item. Answers already queued are
// not withdrawn here.
void keyscript_reset() { script() = Script{}; }

}  // namespace plat
