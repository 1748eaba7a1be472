// The macro-line definitions of VELK.LIN: an object of the registry that
// reads the file once, at the first find or check, and serves the elements
// of a definition by name. The definitions are kept in the library's memory
// under the object's handle rather than in temporary files of the project,
// so two programs on one project never share them. A load error is kept, so
// that later finds return it without reading the file again.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <numbers>
#include <new>
#include <string>
#include <vector>

#include "block/stb.h"
#include "filesys/fileio.h"
#include "filesys/project.h"
#include "runtime/text.h"
#include "velk/msgbox.h"
#include "velk/stbedit.h"
#include "present_internal.h"
#include "screen/registry.h"
#include "sitelib/linedraw.h"
#include "velk/le.h"
#include "velk/params.h"
#include "velk/symtab.h"
#include "velk/texts.h"
#include "velk/tokens.h"

namespace sitelib::present {
namespace {

constexpr int16_t kMsgFind = 1001, kMsgFirst = 1002, kMsgNext = 1003, kMsgLoad = 1004, kMsgCheck = 1005;
constexpr int16_t kRecordSize = 44;
constexpr int32_t kAtLoaded = 10, kAtName = 14, kAtFirst = 22, kAtCount = 26, kAtLine = 28, kAtCounter = 30,
                  kAtPosition = 32, kAtError = 36;
constexpr int16_t kNotLoaded = -234, kNotFound = -3, kTooFewValues = 96;
// A required word parameter that is missing or empty: the reader's "end of
// line before it", so that the load result stays below -3 with its line.
constexpr int16_t kMissingWord = 9;
constexpr int16_t kOpenReadShareRead = 0x20;
constexpr int kReadErrorsMax = 20;
constexpr int16_t kTxtKeywords = 3524, kTxtListKeywords = 3298;
constexpr int kKeywordEntry = 17, kKeywordBuffer = 2550, kLineMax = 400;
constexpr int kNameLength = 8, kObjectName = 30, kPatternValues = 11;

struct Definition {
    int32_t first = 0;  // element index
    int16_t count = 0, line = 0;
};
struct Definitions {
    std::vector<std::array<uint8_t, kMacroElementSize>> elements;
    std::map<std::string, Definition> names;
};
std::map<int16_t, Definitions>& store() {
    static std::map<int16_t, Definitions> s;
    return s;
}

struct Keyword {
    int16_t code;
    std::string word;
};

std::vector<Keyword> keywords(int16_t text) {
    std::vector<Keyword> out;
    uint8_t buffer[kKeywordBuffer];
    const int16_t n = text, offset = 0, size = kKeywordBuffer;
    const int16_t got = PTX_LESB(n, offset, buffer, size);
    for (int32_t at = 0; at + kKeywordEntry <= got; at += kKeywordEntry) {
        std::string w(reinterpret_cast<const char*>(buffer + at + 2), kKeywordEntry - 2);
        w.erase(w.find_last_not_of(' ') + 1);
        out.push_back({velk::get_i16(buffer + at), w});
    }
    return out;
}

std::string name8(const std::string& s) {
    std::string n = velk::upper(s.substr(0, kNameLength));
    n.resize(kNameLength, ' ');
    return n;
}

// A format error of a reader: its status above 9.
struct FormatError {
    int16_t code;
};

float real(float fallback) {
    float v = 0;
    int16_t status = 0;
    RPAR(v, status);
    if (status > 9) throw FormatError{status};
    return status == 0 ? v : fallback;
}
int16_t integer(int16_t fallback) {
    int16_t v = 0, status = 0;
    IPAR(v, status);
    if (status > 9) throw FormatError{status};
    return status == 0 ? v : fallback;
}
// A word parameter; empty when none was given.
std::string word(int size) {
    std::vector<char> field(static_cast<size_t>(size) + 1, ' ');
    int16_t length = 0, status = 0;
    KPAR(field.data(), static_cast<int32_t>(field.size()), static_cast<int16_t>(size), length, status);
    if (status > 9) throw FormatError{status};
    if (status != 0) return {};
    return std::string(field.data(), static_cast<size_t>(std::clamp<int16_t>(length, 0, static_cast<int16_t>(size))));
}

int16_t letters(const std::string& w, const char* set) {
    int16_t bits = 0;
    for (const char c : velk::upper(w))
        if (const char* p = std::strchr(set, c); p != nullptr && c != '\0')
            bits |= static_cast<int16_t>(1 << (p - set));
    return bits;
}

void put_f32(uint8_t* at, float v) { velk::put_f32(at, v); }

// Fills the element record from the parameters of the line.
void element(int16_t code, uint8_t* e) {
    switch (code) {
        case kMacroDashes: {
            const std::string flags = word(20);
            int16_t bits = letters(flags, "Q12MH");
            if (bits == 0) bits = 8;
            velk::put_le16(e + 4, static_cast<uint16_t>(bits));
            put_f32(e + 6, real(0.0f));
            put_f32(e + 10, real(0.0f));
            int16_t n = 0;
            float values[kPatternValues] = {};
            while (n < kPatternValues) {
                float v = 0;
                int16_t status = 0;
                RPAR(v, status);
                if (status > 9) throw FormatError{status};
                if (status == 9) break;
                values[n++] = status == 0 ? v : 0.0f;
            }
            if (n < 2) throw FormatError{kTooFewValues};
            if (n % 2 == 0) values[n++] = values[1];
            velk::put_le16(e + 18, static_cast<uint16_t>(n));
            for (int i = 0; i < kPatternValues; ++i) put_f32(e + 20 + 4 * i, values[i]);
            break;
        }
        case kMacroWall: {
            put_f32(e + 6, real(0.0f));
            put_f32(e + 10, real(1.0f));
            put_f32(e + 14, real(1.0f));
            const std::string flags = word(20);
            const int16_t bits = flags.empty() ? int16_t{7} : letters(flags, "12Q");
            velk::put_le16(e + 4, static_cast<uint16_t>(bits));
            break;
        }
        case kMacroSymbol:
        case kMacroObject: {
            put_f32(e + 6, real(0.0f));
            velk::put_le16(e + 4, static_cast<uint16_t>(integer(1)));
            put_f32(e + 14, real(0.0f));
            put_f32(e + 18, real(0.0f));
            if (code == kMacroSymbol) {
                velk::put_le16(e + 30, static_cast<uint16_t>(integer(0)));
            } else {
                const std::string name = word(kObjectName);
                if (name.empty()) throw FormatError{kMissingWord};
                velk::put_le16(e + 30, static_cast<uint16_t>(kObjectFigure));
                velk::put_le16(e + 32, static_cast<uint16_t>(name.size()));
                std::memset(e + 34, ' ', kObjectName);
                std::memcpy(e + 34, name.data(), name.size());
            }
            float scale = real(1.0f);
            if (scale < 0.01f) scale = 1.0f;
            put_f32(e + 22, scale);
            const float gon = real(0.0f);
            put_f32(e + 26, static_cast<float>(-gon * std::numbers::pi / 200.0));
            break;
        }
        default: break;
    }
}

// Fields of the object record, byte by byte (the record is unaligned).
int32_t get32(const uint8_t* r, int32_t at) { return velk::get_i32(r + at); }
int16_t get16(const uint8_t* r, int32_t at) { return velk::get_i16(r + at); }
void set32(uint8_t* r, int32_t at, int32_t v) { velk::put_le32(r + at, static_cast<uint32_t>(v)); }
void set16(uint8_t* r, int32_t at, int16_t v) { velk::put_le16(r + at, static_cast<uint16_t>(v)); }

int16_t handle_of(const uint8_t* r) { return get16(r, 4); }

// Reads VELK.LIN into the object's definitions: 0, -3 no file, or the
// negated reader status of a format error (its line then in `line`).
int32_t load_now(uint8_t* r, int16_t& file, bool& symbols) {
    const int16_t handle = handle_of(r);
    Definitions& d = store()[handle];
    d = Definitions{};
    set16(r, kAtLoaded, 1);
    char name[] = "VELK.LIN";
    char path[260] = {};
    const int16_t found = CPROJEKT(int16_t{3}, name, static_cast<int32_t>(sizeof name - 1), path, sizeof path - 1);
    if (found < 0) return kNotFound;
    path[std::min<int16_t>(found, sizeof path - 1)] = '\0';
    // A file that is there but cannot be opened (locked, no access) is
    // reported by the open's own status, not as a missing file.
    file = C_OPEN(path, static_cast<int32_t>(sizeof path), kOpenReadShareRead);
    if (file <= 0) return file < 0 ? file : kNotFound;
    const std::vector<Keyword> table = keywords(kTxtKeywords);
    std::string current(kNameLength, ' ');
    Definition def;
    bool owner = false, started = false;
    int16_t number = 0;
    // The symbol cache: a symbol it cannot give is drawn as the unit square.
    (void)SYM_INI(int16_t{32});
    symbols = true;
    int32_t result = 0;
    std::string text;
    int read_errors = 0;
    for (;;) {
        std::vector<char> buffer(kLineMax, ' ');
        int16_t got = 0;
        const int16_t read = C_LREAD(file, buffer.data(), int16_t{kLineMax}, got);
        if (read == 1) break;
        if (number < INT16_MAX) ++number;
        if (read != 0) {
            if (++read_errors > kReadErrorsMax) break;
            continue;
        }
        text.assign(buffer.data(), static_cast<size_t>(std::clamp<int16_t>(got, 0, kLineMax)));
        if (text.find_first_not_of(" \t") == std::string::npos) continue;
        const auto length = static_cast<int16_t>(text.size());
        ZEILAD(text.data(), length, length);
        char kw[20];
        int16_t n = 0, delimiter = 0;
        KENNW(kw, sizeof kw, n, delimiter);
        if (delimiter == 9 || n <= 0) continue;
        const std::string k = velk::upper(std::string(kw, static_cast<size_t>(std::min<int16_t>(n, 20))));
        if (k[0] == '*') continue;
        int16_t code = kMacroUnknown;
        for (const Keyword& e : table)
            if (e.word.compare(0, k.size(), k) == 0) {
                code = e.code;
                break;
            }
        if (code == kMacroComment) continue;
        try {
            if (code == kMacroName) {
                const std::string w = word(kNameLength);
                // A definition without a name is an error of its line, not a
                // status that would pass for a missing file.
                if (w.empty()) throw FormatError{kMissingWord};
                current = name8(w);
                def = Definition{static_cast<int32_t>(d.elements.size()), 0, number};
                owner = false;
                started = false;
                continue;
            }
            std::array<uint8_t, kMacroElementSize> e{};
            velk::put_le16(e.data(), static_cast<uint16_t>(code));
            velk::put_le16(e.data() + 2, static_cast<uint16_t>(number));
            element(code, e.data());
            d.elements.push_back(e);
        } catch (const FormatError& f) {
            set16(r, kAtLine, number);
            result = -f.code;
            break;
        }
        ++def.count;
        // A name given again keeps its first definition.
        if (!started) {
            started = true;
            owner = d.names.find(current) == d.names.end();
        }
        if (owner) d.names[current] = def;
    }
    // The symbol cache was only read.
    symbols = false;
    (void)SYM_END(int16_t{1});
    // Opened for reading: nothing to lose.
    (void)C_CLOSE(file);
    file = 0;
    return result;
}

// Memory refused on the way is a load failure (-1) that is not kept: the
// file and the symbol cache are closed, nothing half read stays, and the
// next use loads again.
int32_t load(uint8_t* r) {
    int16_t file = 0;
    bool symbols = false;
    try {
        return load_now(r, file, symbols);
    } catch (const std::bad_alloc&) {
        // Both were only read: nothing to lose.
        if (symbols) (void)SYM_END(int16_t{1});
        if (file > 0) (void)C_CLOSE(file);
        if (const auto it = store().find(handle_of(r)); it != store().end()) it->second = Definitions{};
        set16(r, kAtLoaded, 0);
        return -1;
    }
}

int32_t ensure_loaded(uint8_t* r) {
    if (get16(r, kAtLoaded) == 0) set32(r, kAtError, load(r));
    return get32(r, kAtError);
}

int32_t next(uint8_t* r, uint8_t* out) {
    if (get16(r, kAtLoaded) == 0 || get32(r, kAtError) != 0) return kNotLoaded;
    const Definitions& d = store()[handle_of(r)];
    set16(r, kAtCounter, static_cast<int16_t>(get16(r, kAtCounter) + 1));
    if (get16(r, kAtCounter) > get16(r, kAtCount)) return 1;
    const int32_t at = get32(r, kAtPosition);
    if (at < 0 || at >= static_cast<int32_t>(d.elements.size())) return 1;
    std::memcpy(out, d.elements[static_cast<size_t>(at)].data(), kMacroElementSize);
    set32(r, kAtPosition, at + 1);
    return 0;
}

int32_t message_of(const int16_t& message, void* record, void* a, void* b) {
    auto* r = static_cast<uint8_t*>(record);
    switch (message) {
        case screen::kPozMsgCreated:
            std::memset(r + kAtLoaded, 0, kRecordSize - kAtLoaded);
            std::memset(r + kAtName, ' ', kNameLength);
            return 0;
        case screen::kPozMsgSize: return kRecordSize;
        case screen::kPozMsgDeleted: store().erase(handle_of(r)); return 0;
        case kMsgFind: {
            if (get16(r, kAtLoaded) != 0 && get32(r, kAtError) != 0) return get32(r, kAtError);
            if (ensure_loaded(r) < 0) return get32(r, kAtError);
            const std::string n = name8(std::string(static_cast<const char*>(a), kNameLength));
            const Definitions& d = store()[handle_of(r)];
            const auto it = d.names.find(n);
            if (it == d.names.end()) return 1;
            std::memcpy(r + kAtName, n.data(), kNameLength);
            set32(r, kAtFirst, it->second.first);
            set16(r, kAtCount, it->second.count);
            set16(r, kAtLine, it->second.line);
            set16(r, kAtCounter, 0);
            set32(r, kAtPosition, get32(r, kAtFirst));
            return 0;
        }
        case kMsgFirst:
            set16(r, kAtCounter, 0);
            set32(r, kAtPosition, get32(r, kAtFirst));
            return next(r, static_cast<uint8_t*>(a));
        case kMsgNext: return next(r, static_cast<uint8_t*>(a));
        case kMsgLoad: set32(r, kAtError, load(r)); return get32(r, kAtError);
        case kMsgCheck: {
            if (get16(r, kAtLoaded) != 0) return get32(r, kAtError);
            const int32_t result = ensure_loaded(r);
            if (result < kNotFound && b != nullptr) *static_cast<int16_t*>(b) = get16(r, kAtLine);
            return result;
        }
        default: return 0;
    }
}

// Memory refused in a message (the name's copy of a find) is its failure,
// answered here and not by the registry's guard.
int32_t handler(const int16_t& message, void* record, void* a, void* b) {
    try {
        return message_of(message, record, a, b);
    } catch (const std::bad_alloc&) {
        return -1;
    }
}

int16_t g_object = 0;

}  // namespace
}  // namespace sitelib::present

using namespace sitelib::present;

int16_t SYMLIN_NEU(const int16_t& mode) {
    if (mode != 0) return -2;
    const int16_t zero = 0;
    const PozHandler h = handler;
    const int16_t handle = POZ_NEU(zero, h, zero, zero, zero);
    if (handle > 0) g_object = handle;
    return handle;
}

void SYMLIN_LOE(const int16_t& handle) {
    if (handle <= 0) return;
    velk::addr32_t record = 0;
    if (POZ_ZEIG(handle, record) < 0 || record == 0) return;
    // Only a definitions object: another object's handle is left alone.
    const PozHandler ours = handler;
    if (velk::from_addr<const screen::PozHeader>(record)->handler != velk::to_addr(reinterpret_cast<const void*>(ours)))
        return;
    POZ_LOE(handle);
    if (handle == g_object) g_object = 0;
}

int16_t SYMLIN_SU(const int16_t& mode, const int16_t& handle, const char* name, int32_t name_len) {
    if (mode != 0) return -2;
    char n[kNameLength];
    std::memset(n, ' ', sizeof n);
    if (name != nullptr) std::memcpy(n, name, static_cast<size_t>(std::clamp<int32_t>(name_len, 0, kNameLength)));
    return static_cast<int16_t>(POZ_CALL(kMsgFind, handle, n, nullptr));
}

int16_t SYMLIN_LES(int16_t& mode, const int16_t& handle, uint8_t* element) {
    if (mode == 1) {
        mode = 2;
        return static_cast<int16_t>(POZ_CALL(kMsgFirst, handle, element, nullptr));
    }
    if (mode == 2) return static_cast<int16_t>(POZ_CALL(kMsgNext, handle, element, nullptr));
    return -2;
}

int16_t SYMLIN_PRF(const int16_t& mode, const int16_t& handle, int16_t& line) {
    if (mode != 0) return -2;
    return static_cast<int16_t>(POZ_CALL(kMsgCheck, handle, nullptr, &line));
}

int16_t KEN_SY(const char* keyword, int32_t keyword_len, const int16_t& length) {
    const int32_t n = std::min<int32_t>(std::min<int32_t>(keyword_len, length), 2);
    if (keyword == nullptr || n < 2) return 0;
    const std::string k = velk::upper(std::string(keyword, 2));
    for (const Keyword& e : keywords(kTxtListKeywords))
        if (e.word.size() >= 2 && e.word.compare(0, 2, k) == 0) return e.code;
    return 0;
}

// The library's definitions object while it exists; a handle taken over by
// another object since is not ours.
int16_t sitelib::present::library_symbol_object() {
    velk::addr32_t record = 0;
    if (g_object <= 0 || POZ_ZEIG(g_object, record) < 0 || record == 0) return g_object = 0;
    const auto* header = velk::from_addr<const screen::PozHeader>(record);
    const PozHandler ours = handler;
    if (header->handler != velk::to_addr(reinterpret_cast<const void*>(ours))) return g_object = 0;
    return g_object;
}

int16_t sitelib::symbol_line_object() {
    const int16_t h = present::library_symbol_object();
    return h > 0 ? h : SYMLIN_NEU(int16_t{0});
}

// ---- the list and choice of macro lines ----

namespace sitelib::present {
namespace {
constexpr int16_t kListRecord = 48, kTxtNoList = 3272, kListLayout = 3270, kChosen = 13;
constexpr int kListLine = 80, kDescription = 40;

std::string velk_lin_path() {
    char name[] = "VELK.LIN";
    char path[260] = {};
    const int16_t found = CPROJEKT(int16_t{3}, name, static_cast<int32_t>(sizeof name - 1), path, sizeof path - 1);
    if (found < 0) return {};
    return std::string(path, static_cast<size_t>(std::min<int16_t>(found, sizeof path - 1)));
}
}  // namespace
}  // namespace sitelib::present

int16_t MLIN_LISTE(int16_t& table) {
    table = STB_NEU(int16_t{0}, "", 0, kListRecord, int16_t{2}, int16_t{kNameLength}, int16_t{0}, int16_t{0});
    if (table <= 0) return -1;
    // Opened as the loader opens it, so that the list finds the file the
    // drawing uses (system folder, any case of the name).
    std::string path = velk_lin_path();
    const int16_t file =
        path.empty() ? int16_t{0} : C_OPEN(path.data(), static_cast<int32_t>(path.size()), kOpenReadShareRead);
    if (file <= 0) {
        const int16_t kind = 0, position = 0, length = 0, help = 0, object = 0;
        MLD_ALLG(kind, position, kTxtNoList, "", 0, length, help, object);
        return -1;
    }
    int16_t result = 0;
    std::vector<char> buffer(kLineMax);
    for (;;) {
        int16_t got = 0;
        const int16_t read = C_LREAD(file, buffer.data(), int16_t{kLineMax}, got);
        if (read == 1) break;
        if (read != 0) {
            result = -1;
            break;
        }
        std::string text(buffer.data(), static_cast<size_t>(std::clamp<int16_t>(got, 0, kListLine)));
        const auto length = static_cast<int16_t>(text.size());
        ZEILAD(text.data(), length, length);
        char kw[20];
        int16_t n = 0, delimiter = 0;
        KENNW(kw, sizeof kw, n, delimiter);
        if (delimiter == 9 || n <= 0 || KEN_SY(kw, sizeof kw, n) != sitelib::kMacroName) continue;
        std::string name;
        try {
            name = word(kNameLength);
        } catch (const FormatError&) {
            result = -1;
            break;
        }
        if (name.empty()) {
            result = -1;
            break;
        }
        std::string description;
        while (description.size() < static_cast<size_t>(kDescription)) {
            const int16_t c = IZCH(int16_t{1});
            if (c == 0) break;
            if (description.empty() && c == ' ') continue;
            description.push_back(static_cast<char>(c));
        }
        uint8_t record[kListRecord];
        std::memset(record, ' ', sizeof record);
        const std::string key = name8(name);
        std::memcpy(record, key.data(), kNameLength);
        std::memcpy(record + kNameLength, description.data(), description.size());
        if (STB_SUCH(table, velk::to_addr(record)) > 0) continue;
        // A row the in-memory list cannot take is only not offered.
        (void)STB_SHR(table, int16_t{0}, velk::to_addr(record));
    }
    // Opened for reading: nothing to lose.
    (void)C_CLOSE(file);
    return result < 0 ? result : STB_INFO(table, int16_t{7});
}

int16_t MLINWAHL(char* macro, int32_t macro_len) {
    int16_t table = 0;
    int16_t result = -1;
    if (MLIN_LISTE(table) >= 0 && macro != nullptr) {
        std::memset(macro, ' ', static_cast<size_t>(std::clamp<int32_t>(macro_len, 0, kListRecord)));
        int16_t row = 1;
        if (STB_TED(int16_t{1}, table, kListLayout, row) == kChosen) {
            uint8_t record[kListRecord];
            if (STB_LES(table, row, velk::to_addr(record)) > 0) {
                std::memcpy(macro, record, static_cast<size_t>(std::clamp<int32_t>(macro_len, 0, kListRecord)));
                result = 0;
            }
        }
    }
    // An in-memory table: nothing to lose.
    if (table > 0) (void)STB_ZU(int16_t{0}, table);
    return result;
}
