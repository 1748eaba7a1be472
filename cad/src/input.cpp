// The common input loop: one request record names the menu, prompt,
// default item, options item, typed input and the objects that handle each
// kind of input, and one input code comes back. Around it: the short forms
// for a point or a menu choice, the typed-input line with its key letters
// and token readers, the window under a pixel and the stop test of long
// loops. A recorded menu path is replayed level by level without showing
// anything or reading a key.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "internal.h"
#include "menu_internal.h"
#include "platform/display.h"
#include "platform/loader.h"
#include "runtime/text.h"
#include "screen/inkey.h"
#include "screen/keycodes.h"
#include "screen/registry.h"
#include "screen/textout.h"
#include "screen/textwin.h"
#include "screen/window.h"
#include "velk/help.h"
#include "velk/le.h"
#include "velk/texts.h"

namespace cad::menu {
namespace {

constexpr int kRequestWords = 12;
constexpr int16_t kWaitFlags = 8372;
constexpr int kTypedMax = 23;
constexpr int16_t kTypedColumn = 7;
constexpr int kNumberMax = 12;
constexpr int16_t kReadError = -1102;
constexpr int16_t kBack = 9999;  // the conventional way back of a menu

// Word w (1-based) of a request.
struct Request {
    int16_t w[kRequestWords + 1] = {};
    int16_t& operator[](int i) { return w[i]; }
};

void input_line() {
    const MenuState& m = ms();
    const int16_t window = cad::st().lay.input;
    if (window <= 0) return;
    char line[30];
    std::memset(line, ' ', sizeof line);
    std::memcpy(line, m.keys, 6);
    line[6] = ':';
    std::memcpy(line + kTypedColumn, m.typed, static_cast<size_t>(std::clamp<int>(m.typed_len, 0, kTypedMax)));
    BFTEXT(window, int16_t{0}, int16_t{0}, kColInput, line, sizeof line);
    const int16_t previous = BFENAKT(int16_t{258}, window);
    const auto column = static_cast<int16_t>(kTypedColumn + std::min<int>(m.typed_len, kTypedMax - 1));
    CURSOR(int16_t{0}, column);
    BCURMD(int16_t{12});
    if (previous > 0) BFENAKT(int16_t{2}, previous);
}

bool lower(uint8_t c) { return (c >= 'a' && c <= 'z') || c == 0x84 || c == 0x94 || c == 0x81 || c == 0xE1; }

// The letter table: row 1 the letters as the programs name them, row 2
// those the user types.
char translate(char c, bool to_typed) {
    const char* from = cad::st().letters + (to_typed ? 0 : 20);
    const char* to = cad::st().letters + (to_typed ? 20 : 0);
    for (int i = 0; i < 20; ++i)
        if (from[i] == c) return to[i];
    return c;
}

// The next token of the typed text: false when nothing is left.
bool next_token(std::string& token) {
    MenuState& m = ms();
    const int len = std::clamp<int>(m.typed_len, 0, kTypedMax);
    if (m.position < 0 || m.position >= len) return false;
    int end = m.position;
    while (end < len && m.typed[end] != ',' && m.typed[end] != '/') ++end;
    token.assign(m.typed + m.position, static_cast<size_t>(end - m.position));
    m.position = static_cast<int16_t>(std::min(end + 1, len));
    return true;
}

// A number token without blanks, at most 12 characters; integers take no
// point or exponent.
int16_t read_number(double& value, bool integer) {
    std::string token;
    if (!next_token(token)) return 9;
    if (token.size() > kNumberMax) token.resize(kNumberMax);
    std::string t;
    for (char c : token)
        if (c != ' ') t += c;
    if (t.empty()) return 9;
    size_t i = 0;
    if (t[i] == '+' || t[i] == '-') ++i;
    size_t digits = 0;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i, ++digits;
    if (!integer && i < t.size() && (t[i] == '.' || t[i] == ',')) {
        t[i] = '.';
        ++i;
        while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i, ++digits;
    }
    bool ok = digits > 0;
    if (ok && !integer && i < t.size() && (t[i] == 'E' || t[i] == 'e' || t[i] == 'D' || t[i] == 'd')) {
        t[i] = 'E';
        ++i;
        if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
        size_t exponent = 0;
        while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i, ++exponent;
        ok = exponent > 0;
    }
    if (!ok || i != t.size()) {
        BEEP();
        return kReadError;
    }
    value = std::strtod(t.c_str(), nullptr);
    return 0;
}

template <typename T>
int16_t read_integer(T& value, double low, double high) {
    double v = 0;
    const int16_t status = read_number(v, true);
    if (status != 0) return status;
    if (v < low || v > high) {
        BEEP();
        return kReadError;
    }
    value = static_cast<T>(v);
    return 0;
}

int16_t add_object(int16_t h) { return h > 0 ? INP_OBJ(int16_t{2}, h) : int16_t{0}; }
void remove_object(int16_t h) {
    if (h > 0) INP_OBJ(int16_t{9}, h);
}

int16_t popup(int16_t mode, int16_t text) {
    using Fn = int16_t (*)(const int16_t&, const int16_t&, const int16_t&, const int16_t&);
    plat::LibHandle lib = plat::lib_find_loaded("_VELK.DLL");
    auto fn = lib != nullptr ? reinterpret_cast<Fn>(plat::lib_routine(lib, "CAE_UNEU")) : nullptr;
    if (fn == nullptr) return 0;
    const int16_t code = kOptions, value = 0;
    const int16_t h = fn(mode, code, text, value);
    return h > 0 ? h : int16_t{0};
}

void record_choice(int16_t code) {
    const int16_t level = ms().level;
    if (level >= 0 && level < 20) cad::st().path[1 + level] = code;
}

}  // namespace

void typed_start(int16_t word8) {
    MenuState& m = ms();
    if (word8 == 0) {
        std::memset(m.keys, ' ', sizeof m.keys);
        m.typing = false;
        return;
    }
    if (word8 > 0) CEINPT(word8);
    m.typed_len = 0;
    std::memset(m.typed, ' ', sizeof m.typed);
    m.position = kTypedColumn;
    m.typing = true;
    input_line();
}

int16_t typed_key(int16_t& key) {
    MenuState& m = ms();
    if (!m.typing || key < 1 || key > 255) return 0;
    int16_t answer = 0;
    if (key == screen::kKeyBackspace) {
        if (m.typed_len > 0) m.typed[--m.typed_len] = ' ';
        answer = 9;
    } else if (key == screen::kKeyEnter) {
        if (m.typed_len == 0) return 0;
        key = -kTyped;
        answer = 1;
    } else if (key >= 32 && m.typed_len < kTypedMax) {
        m.typed[m.typed_len++] = static_cast<char>(key);
        answer = 9;
    }
    if (answer != 0) input_line();
    return answer;
}

void typed_end() {
    MenuState& m = ms();
    BCURMD(int16_t{10});
    if (cad::st().lay.input > 0) BFLOEF(cad::st().lay.input);
    m.position = 0;
    m.typing = false;
}

}  // namespace cad::menu

using namespace cad;
using namespace cad::menu;

int16_t CAE_EING(const int16_t& mode, void* request) {
    cad::State& s = st();
    if (s.replay == 1) {
        const int16_t level = ms().level;
        const int16_t code = level >= 0 && level < 20 ? s.path[1 + level] : int16_t{0};
        protocol(kTxtFmtReplay, {rt::arg(level), rt::arg(int16_t{0}), rt::arg(code)});
        if (level >= s.path[0]) s.replay = 0;
        return code;
    }
    if (s.replay == 2) {
        int16_t b = 0;
        send(kMnuLastCode, 0, b);
        const int16_t code = b == 0 ? int16_t{9999} : b;
        protocol(kTxtFmtBackOut, {rt::arg(ms().level), rt::arg(int16_t{0}), rt::arg(code)});
        return code;
    }
    Request w;
    const void* source = request;
    if ((mode & 256) != 0 && request != nullptr) source = velk::from_addr<void>(*static_cast<velk::addr32_t*>(request));
    if (source != nullptr) std::memcpy(&w.w[1], source, kRequestWords * 2);
    // The request's own menu level; one that cannot be made (short memory)
    // leaves the caller's as it was, and the request ends as "zurück" would.
    if (w[3] != 0 && CMENU(w[3], int16_t{0}, int16_t{0}) <= 0) {
        record_choice(kBack);
        return kBack;
    }
    int16_t code = 0;
    int status = 9;
    while (status == 9) {
        if (w[5] != 0) CATEXT(w[5], kColPrompt);
        if (w[6] != 0) CMENUO(w[6]);
        const int16_t menu = ms().handle;
        add_object(menu);
        add_object(w[11]);
        add_object(w[12]);
        typed_start(w[8]);
        int16_t default_code = w[4];
        send(kMnuTrack, 0, default_code);
        int16_t event = 0;
        do {
            event = INKEY(kWaitFlags);
        } while (event >= 0);
        send(kMnuStopTracking);
        remove_object(w[12]);
        remove_object(w[11]);
        remove_object(menu);
        CZEIGL();
        typed_end();
        CMENUO(int16_t{-9});
        if (w[5] != 0) CATEXR();
        code = static_cast<int16_t>(-event);
        status = 1;
        while (status == 1) {
            int16_t object = 0;
            if (code == kHelp) {
                if (HLF_INFO(int16_t{1}) > 0) {
                    CAM_ANZEIG(int16_t{10});
                    HILFEW(int16_t{0});
                    CAM_ANZEIG(int16_t{0});
                }
                status = 9;
                break;
            }
            if (code == kPoint || code == kOtherPoint)
                object = 0;
            else if (code == kOptions)
                object = w[7];
            else if (code == kTyped)
                object = w[9];
            else if (code == kPageUp || code == kPageDown)
                object = ms().handle;
            else
                object = w[10];
            if (object == 0) {
                status = 0;
                break;
            }
            // The code goes in both arguments: the menu object and the
            // callers' objects read B, an options pop-up (CAE_UNEU) reads
            // its trigger from A. The new code is the one the object changed.
            int16_t a = code, b = code;
            const auto answer = static_cast<int16_t>(POZ_CALL(int16_t{21}, object, &a, &b));
            const int16_t changed = b != code ? b : a;
            if (answer == 1) {
                code = changed;
            } else if (answer == 9) {
                status = 9;
            } else {
                if (answer >= 0) code = changed;
                status = 0;
            }
        }
    }
    if (w[3] != 0) CMENUR();
    record_choice(code);
    return code;
}

void CAE_INIS(const int16_t& code, int16_t* request) {
    if (request == nullptr) return;
    std::memset(request, 0, kRequestWords * 2);
    request[0] = code;
}

void CAM_OPTM(const int16_t& mode, const int16_t& text, int16_t* request) {
    if (request == nullptr) return;
    request[6] = popup(mode, text);
    request[5] = 120;
}

namespace {

// The point and menu input of CADCUR and CADCUR_OM; options: the text of
// the options row (0 none) and the pop-up object for 30002 (0 none).
void point_or_menu(int16_t mode, int16_t options_text, int16_t popup_object, float& x, float& y, int16_t& code,
                   int16_t& value, int16_t& kind) {
    int16_t request[kRequestWords] = {};
    request[3] = code;
    request[5] = options_text;
    request[10] = CAZ_AOBJ(int16_t{0});
    if ((mode & 1) != 0) request[7] = -1;
    const int16_t by_record = 0;
    for (;;) {
        const int16_t got = CAE_EING(by_record, request);
        if (got == kPoint) {
            if (GR_MZKOOR(x, y) > 0) {
                kind = 0;
                break;
            }
            continue;
        }
        if (got == kOptions) {
            if (popup_object <= 0) {
                kind = 2;
                break;
            }
            // The pop-up takes the trigger in its key argument and hands the
            // chosen code back in it.
            int16_t a = kOptions, b = 0;
            if (POZ_CALL(int16_t{21}, popup_object, &a, &b) == 1) {
                value = a;
                kind = 2;
                break;
            }
            continue;
        }
        if (got == kTyped) {
            kind = 3;
            break;
        }
        if (got == kOtherPoint) {
            if ((mode & 2) == 0) continue;
            GR_MZKOOR(x, y);
            kind = 10;
            break;
        }
        kind = 1;
        code = got;
        break;
    }
    // Only an object that was made goes back: with 0 the band would make
    // one now and leave it.
    if (request[10] > 0) (void)CAZ_AOBJ(request[10]);
}

}  // namespace

void CADCUR(const int16_t& mode, float& x, float& y, int16_t& code, int16_t& kind) {
    int16_t value = 0;
    point_or_menu(mode, 0, 0, x, y, code, value, kind);
}

int16_t KCADCU(const int16_t& mode, int16_t& code) {
    float x = 0, y = 0;
    int16_t kind = 0;
    CADCUR(mode, x, y, code, kind);
    return kind;
}

void CADCUR_OM(const int16_t& mode, const int16_t& options, float& x, float& y, int16_t& code, int16_t& value,
               int16_t& kind) {
    if (options <= 0) {
        point_or_menu(mode, 0, 0, x, y, code, value, kind);
        return;
    }
    const bool made = (mode & 4) != 0;
    const int16_t object = made ? popup(int16_t{0}, options) : options;
    if ((mode & 8) != 0 && object > 0) {
        using Fn = int16_t (*)(const int16_t&, const int16_t&, const int16_t&);
        plat::LibHandle lib = plat::lib_find_loaded("_VELK.DLL");
        if (auto fn = lib != nullptr ? reinterpret_cast<Fn>(plat::lib_routine(lib, "PME_MARK")) : nullptr)
            fn(int16_t{2}, object, value);
    }
    point_or_menu(mode, int16_t{120}, object, x, y, code, value, kind);
    if (made && object > 0) POZ_LOE(object);
}

void CEINPR(const char* letters, int32_t letters_len) {
    MenuState& m = ms();
    char packed[6];
    std::memset(packed, ' ', sizeof packed);
    int at = 6;
    bool any_lower = false;
    for (int i = std::min<int32_t>(letters_len, 6) - 1; i >= 0 && at > 0; --i) {
        const char c = letters[i];
        if (c == ' ' || c == ':' || c == '\0') continue;
        packed[--at] = c;
        any_lower = any_lower || lower(static_cast<uint8_t>(c));
    }
    if (!any_lower)
        for (int i = at; i < 6; ++i) packed[i] = translate(packed[i], true);
    std::memcpy(m.keys, packed, sizeof packed);
}

void CEINPT(const int16_t& text) {
    char letters[6];
    std::memset(letters, ' ', sizeof letters);
    int16_t length = 0;
    PTZEIL(text, letters, sizeof letters, int16_t{6}, length);
    CEINPR(letters, sizeof letters);
}

int16_t CEINC(char* field, int32_t field_len, const int16_t& n) {
    const int width = std::clamp<int32_t>(n, 0, field_len);
    if (field != nullptr && width > 0) std::memset(field, ' ', static_cast<size_t>(width));
    std::string token;
    if (!next_token(token)) return 0;
    const int copied = std::min<int>(static_cast<int>(token.size()), width);
    if (copied > 0) std::memcpy(field, token.data(), static_cast<size_t>(copied));
    return static_cast<int16_t>(copied);
}

int16_t CEINR4(float& value) {
    double v = 0;
    const int16_t status = read_number(v, false);
    if (status == 0) value = static_cast<float>(v);
    return status;
}

int16_t CEINR8(double& value) {
    double v = 0;
    const int16_t status = read_number(v, false);
    if (status == 0) value = v;
    return status;
}

int16_t CEINI2(int16_t& value) { return read_integer(value, -32768.0, 32767.0); }

int16_t CEINI4(int32_t& value) { return read_integer(value, -2147483648.0, 2147483647.0); }

int16_t CEINF(const char* letters, int32_t letters_len) {
    MenuState& m = ms();
    m.position = 0;
    if (m.typed_len <= 0 || letters == nullptr) return 0;
    const char c = translate(velk::upper_umlaut(m.typed[0]), false);
    for (int i = 0; i < letters_len; ++i) {
        if (letters[i] == c) {
            m.position = 1;
            return static_cast<int16_t>(i + 1);
        }
    }
    return 0;
}

void CAE_KENNZ(char* letter, int32_t letter_len) {
    MenuState& m = ms();
    if (letter == nullptr || letter_len <= 0) return;
    const int len = std::clamp<int>(m.typed_len, 0, kTypedMax);
    int p = std::max<int>(m.position, 0);
    while (p < len && m.typed[p] == ' ') ++p;
    char result = ' ';
    if (p < len) {
        const char c = velk::upper_umlaut(m.typed[p]);
        if (c == '+' || c == '-' || c == '.' || (c >= '0' && c <= '9')) {
            for (char k : m.keys)
                if (k != ' ') {
                    result = k;
                    break;
                }
        } else {
            result = c;
            ++p;
        }
        result = translate(result, false);
    }
    m.position = static_cast<int16_t>(p);
    letter[0] = result;
}

int16_t CAF_SUCH(const int16_t& x, const int16_t& y) {
    const cad::State& s = st();
    if (s.cell_w <= 0 || s.cell_h <= 0) return 0;
    const auto row = static_cast<int16_t>(y / s.cell_h), column = static_cast<int16_t>(x / s.cell_w);
    const int16_t window = BFSUCH(row, column);
    if (window <= 0) return 0;
    return BFFUNC(window, int16_t{1010}) > 0 ? window : int16_t{0};
}

int32_t CAT_STOP(const int16_t& mode) {
    MenuState& m = ms();
    const int32_t before = m.stop ? 1 : 0;
    if (mode == 1000) {
        m.stop = m.esc = false;
        return before;
    }
    if (mode == 1001) {
        m.stop = m.esc;
        return before;
    }
    if (mode != 0 || m.stop) return m.stop ? 1 : 0;
    const int16_t pending = IFKEY();
    if (pending == screen::kCodeLeftButton && screen::polled_button_code() != screen::kCodeLeftButton) {
        m.stop = true;  // another button stops the run and is used up
    } else if (pending == screen::kCodeLeftButton) {
        // The check took the click off the queue: it stays for the next input.
        int16_t y = 0, x = 0;
        MZPOS(int16_t{2}, y, x);
        plat::InputEvent ev;
        ev.kind = plat::InputEvent::Kind::kButtonDown;
        ev.button = 1;
        ev.x = x;
        ev.y = y;
        plat::display_post_event(ev);
        m.stop = true;
    } else if (pending != 0) {
        if (INKEY(int16_t{256}) == 27) m.esc = true;
        m.stop = true;
    }
    return m.stop ? 1 : 0;
}

void CAT_INI(const int16_t& mode) {
    if (mode == 0 || mode == 1) CAT_STOP(static_cast<int16_t>(1000 + mode));
}

namespace cad {

void set_typed_text(const char* text, int16_t length) {
    menu::MenuState& m = menu::ms();
    m.typed_len = std::clamp<int16_t>(length, 0, 23);
    std::memset(m.typed, ' ', sizeof m.typed);
    std::memcpy(m.typed, text, static_cast<size_t>(m.typed_len));
    m.position = 0;
}

}  // namespace cad
