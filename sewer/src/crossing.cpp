// Crossing files read through the editor line store, so that a file open in
// an editor window is read as the user has it there.
#include "kanal/crossing.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "alnbase/maskfields.h"
#include "cad/symbols.h"
#include "dindex/dindex.h"
#include "filesys/dirs.h"
#include "filesys/fileio.h"
#include "internal.h"
#include "kanal/frame.h"
#include "recedit/linestore.h"
#include "screen/registry.h"
#include "velk/mask.h"
#include "velk/msgbox.h"
#include "velk/params.h"
#include "velk/ptv.h"
#include "velk/strutil.h"
#include "velk/tokens.h"

namespace {

constexpr int16_t kEnd = 500;
constexpr int16_t kTxtLineError = 9650, kTxtMissing = 9652, kTxtNoSymbol = 9653;
constexpr double kNoAngle = -1.0E10;

// One reading run at a time.
struct Reader {
    std::string name;
    int16_t line = 0;
    int32_t count = 0;
} g_reader;

void report(const char* name, const char* tag) {
    DOS_ERROR(name, static_cast<int32_t>(std::strlen(name)), tag, static_cast<int32_t>(std::strlen(tag)), int16_t{-1});
}

void box(int16_t kind, int16_t text, std::initializer_list<std::string> values) {
    PTV_EIN(text);
    for (const std::string& v : values)
        PTVTXT(v.data(), static_cast<int32_t>(v.size()), static_cast<int16_t>(v.size()));
    kanal::show(kind, velk::msgbox::kPosDefault, int16_t{-1}, int16_t{0}, int16_t{0});
}

// The values of a crossing line. A text may stand in double quotes or in
// apostrophes, as the parameter reader takes it; inside them, commas and the
// other quote character belong to the text. A quote opens only where the
// reader takes one: at the start of a value, or after an operator of a text
// that started quoted; within a plain word it is a character like any other.
std::vector<std::string> split(const std::string& line) {
    std::vector<std::string> out(1);
    char quote = 0;
    const auto opens = [](const std::string& value) {
        const size_t first = value.find_first_not_of(" \t");
        if (first == std::string::npos) return true;
        if (value[first] != '"' && value[first] != '\'' && value[first] != '!') return false;
        const char last = value[value.find_last_not_of(" \t")];
        return last == '+' || last == '&' || last == '@';
    };
    for (const char c : line) {
        if (quote == 0 && (c == '"' || c == '\'') && opens(out.back())) {
            quote = c;
        } else if (c == quote) {
            quote = 0;
        } else if (c == ',' && quote == 0) {
            out.emplace_back();
            continue;
        }
        out.back() += c;
    }
    return out;
}

void check_symbol(int16_t flags, int16_t symbol) {
    if (symbol > 0 && GR_SYMEXI(symbol) == 0 && (flags & 1) == 0)
        box(int16_t{1}, kTxtNoSymbol, {std::to_string(symbol)});
}

}  // namespace

int16_t KRZ_INI(const int16_t& /*mode*/, KRZ_SATZ& record) {
    std::memset(&record, 0, sizeof record);
    std::memset(record.TEXT, ' ', sizeof record.TEXT);
    record.WINKEL = kNoAngle;
    return 0;
}

void EDAT(EDAT_SATZ& state) {
    std::memset(&state, 0, sizeof state);
    std::memset(state.name1, ' ', sizeof state.name1);
    std::memset(state.name2, ' ', sizeof state.name2);
    const char* objects[] = {"DATKOBJ", "DATKOB2"};
    char* names[] = {state.name1, state.name2};
    int16_t stores[2] = {0, 0};
    for (int i = 0; i < 2; ++i) {
        const int16_t handle = POZ_HANDI(objects[i], 7, int16_t{0});
        if (handle <= 0) continue;
        POZ_CALL(int16_t{9998}, handle, names[i], &stores[i]);
        const std::string n = kanal::trimmed(names[i], 60, 60);
        const int16_t length = static_cast<int16_t>(n.size());
        const int32_t lines = stores[i] > 0 ? CDTIZ(int16_t{3}, stores[i]) : 0;
        if (i == 0) {
            state.length1 = length, state.store1 = stores[i], state.lines1 = lines;
        } else {
            state.length2 = length, state.store2 = stores[i], state.lines2 = lines;
        }
    }
}

int16_t KRZ_AUF(const int16_t& axis, const int16_t& file) {
    // A run the host ended before the file's end leaves no line count
    // behind for this file.
    g_reader.line = 0;
    g_reader.count = 0;
    char name[13];
    VLKNAM(int16_t{0}, "KRZ", 3, axis, file, name, sizeof name);
    g_reader.name = kanal::trimmed(name, sizeof name, sizeof name);
    std::string n = g_reader.name;
    if (FILEXI(n.data(), static_cast<int32_t>(n.size())) == 0) {
        box(velk::msgbox::kKindError, kTxtMissing, {n});
        return -1;
    }
    EDAT_SATZ e{};
    EDAT(e);
    if (e.length1 == static_cast<int16_t>(n.size()) && std::memcmp(e.name1, n.data(), n.size()) == 0) return e.store1;
    if (e.length2 == static_cast<int16_t>(n.size()) && std::memcmp(e.name2, n.data(), n.size()) == 0) return e.store2;
    int16_t store = 0, status = 0;
    int32_t lines = 0;
    CDDLES(int16_t{1}, store, n.data(), static_cast<int32_t>(n.size()), lines, status);
    if (status != 0) report("KRZ_AUF", "CDDLES");
    return store;
}

int16_t KRZ_LES(const int16_t& flags, const int16_t& store, KRZ_SATZ& record, int16_t& symbols) {
    if (g_reader.count == 0) g_reader.count = CDTIZ(int16_t{3}, store);
    for (;;) {
        ++g_reader.line;
        if (g_reader.line >= g_reader.count + 1) {
            g_reader.count = 0;
            return kEnd;
        }
        (void)KRZ_INI(int16_t{0}, record);  // fills a record in memory: answers 0
        int16_t status = 0;
        CDERED(store, int32_t{g_reader.line}, status);
        if (status != 0) {
            report("CDERED", "KRZ_LES05");
            return status;
        }
        RecLineBuffer line{};
        COEDZINFO(int16_t{1}, &line);
        const int16_t length = std::clamp<int16_t>(line.length, 0, sizeof line.text);
        if (length == 0 || line.text[0] == '*') continue;
        // Each value read on its own, so that an empty one between commas
        // keeps its initial value and leaves the later ones in place.
        // The scanner reads the text in place: the values stay alive here.
        std::vector<std::string> values = split(std::string(line.text, static_cast<size_t>(length)));
        values.resize(std::max<size_t>(values.size(), 8));
        const auto at = [&](size_t i) {
            ZEILAD(values[i].data(), static_cast<int32_t>(values[i].size()), static_cast<int16_t>(values[i].size()));
        };
        const auto fail = [&](int16_t st) {
            if ((flags & 1) == 0)
                box(velk::msgbox::kKindError, kTxtLineError, {g_reader.name, std::to_string(g_reader.line)});
            return st;
        };
        double station = 0.0;
        at(0);
        DPAR(station, status);
        if (status > 0) return fail(status);
        record.STATION = station;
        float invert = 0.0f;
        at(1);
        RPAR(invert, status);
        if (status > 0) return fail(status);
        record.SOHLE = invert;
        int32_t height = 0, width = 0;
        at(2);
        JPAR(height, status);
        if (status > 9) return fail(status);
        if (status == 0) record.HOEHE = height;
        at(3);
        JPAR(width, status);
        if (status > 9) return fail(status);
        if (status == 0) record.BREITE = width;
        char text[40];
        int16_t text_length = 0;
        std::memset(text, ' ', sizeof text);
        at(4);
        TPAR(text, sizeof text, int16_t{40}, text_length, status);
        if (status > 9) return fail(status);
        if (status == 0) {
            std::memset(record.TEXT, ' ', sizeof record.TEXT);
            std::memcpy(record.TEXT, text, static_cast<size_t>(std::clamp<int16_t>(text_length, 0, 40)));
        }
        int16_t symbol = 0;
        at(5);
        IPAR(symbol, status);
        if (status > 9) return fail(status);
        if (status == 0) record.LS_SYMBOL = symbol;
        symbol = 0;
        at(6);
        IPAR(symbol, status);
        if (status > 9) return fail(status);
        if (status == 0) record.KL_SYMBOL = symbol;
        if ((flags & 2) != 0) {
            int16_t plan = record.KL_SYMBOL;
            SYMB_ADD(symbols, plan);
            record.KL_SYMBOL = plan;
        }
        double angle = 0.0;
        at(7);
        DPAR(angle, status);
        if (status >= 10) return fail(status);
        if (status == 0) record.WINKEL = angle;
        check_symbol(flags, record.LS_SYMBOL);
        check_symbol(flags, record.KL_SYMBOL);
        return 0;
    }
}

int16_t KRZ_ZU(const int16_t& store) {
    EDAT_SATZ e{};
    EDAT(e);
    if (store == e.store1 || store == e.store2) return 0;
    int16_t status = 0;
    CDDZU(int16_t{0}, store, status);
    if (status != 0) report("KRZ_ZU", "CDDZU");
    return status;
}

int16_t KRZ_PRF(const int16_t& /*mode*/, const int16_t& axis, const int16_t& file) {
    const int16_t store = KRZ_AUF(axis, file);
    if (store < 0) return -1;
    int16_t result = 0, none = 0;
    KRZ_SATZ r{};
    for (;;) {
        const int16_t st = KRZ_LES(int16_t{0}, store, r, none);
        if (st == kEnd) break;
        if (st != 0) result = -1;
    }
    (void)KRZ_ZU(store);  // only read here; KRZ_ZU reports a failed close
    return result;
}

void SYMB_ADD(int16_t& list, int16_t& symbol) {
    if (list == 0) {
        char kind[] = "KSL";
        list = TMPAUF(int16_t{0}, kind, 3);
        if (list <= 0) {
            report("SYMB_ADD", "TMPAUF");
            list = -1;
            return;
        }
    }
    if (list < 0) return;
    // Entries are binary: read as 2-byte records, never as text lines.
    if (C_LSEEK(list, int32_t{0}, int16_t{0}) < 0) {
        report("SYMB_ADD", "C_LRE");
        return;
    }
    for (;;) {
        int16_t v = 0;
        const int16_t got = C_IREAD(list, &v, int16_t{2});
        if (got < 0) {
            report("SYMB_ADD", "C_LRE");
            return;
        }
        if (got < 2) break;
        if (v == symbol) {
            symbol = -1;
            return;
        }
    }
    if (C_LSEEK(list, int32_t{0}, int16_t{2}) < 0 || C_IWRITE(list, &symbol, int16_t{2}) != 2)
        report("SYMB_ADD", "C_LWR");
}

int16_t KRZ_MSK(const int16_t& /*mode*/, char* name, int32_t name_len) {
    constexpr int16_t kMask = 9514, kPlace = 3000, kDescription = 2, kVlkFlags = 11;
    if (name != nullptr && name_len > 0) std::memset(name, ' ', static_cast<size_t>(name_len));
    int16_t axis = 0, file = 0;
    char axis_text[40], file_text[40];
    std::memset(axis_text, ' ', sizeof axis_text);
    std::memset(file_text, ' ', sizeof file_text);
    using namespace velk::mask;
    const uint16_t flags = 55;
    const int16_t mask = MSK_NEU(flags, kMask, kPlace, kPlace, int32_t{0});
    if (mask < 0) {
        report("KRZ_MSK", "MSK_NEU");
        return kCancelled;
    }
    // A label starting with a zero byte: the field's list offers the axes
    // themselves, not the files of a kind.
    const char every_axis[1] = {'\0'};
    const int16_t objects[2] = {
        MAF_ACHS(kDescription, velk::to_addr(&axis), velk::to_addr(axis_text), every_axis, 1, int16_t{1}),
        MAF_VLK(kVlkFlags, "KRZ", 3, velk::to_addr(&file), velk::to_addr(&axis), velk::to_addr(file_text), int16_t{3}),
    };
    int16_t result = kCancelled;
    if (objects[0] > 0 && objects[1] > 0) {
        MSK_FELD(int16_t{2}, objects[0], int16_t{1}, mask);
        MSK_FELD(int16_t{2}, objects[1], int16_t{3}, mask);
        int16_t key = 0;
        result = MSK_BEARB(int16_t{0}, mask, key);
        // Esc is told apart from the cancel button.
        if (result == kCancelled && key == 27) result = 27;
    }
    for (const int16_t h : objects)
        if (h > 0) POZ_LOE(h);
    MSK_LOE(mask);
    if (result == kCancelled || result == 27 || result < 0) return result < 0 ? kCancelled : result;
    char built[13];
    VLKNAM(int16_t{0}, "KRZ", 3, axis, file, built, sizeof built);
    if (name != nullptr && name_len > 0)
        std::memcpy(name, built, std::min<size_t>(strnlen(built, sizeof built), static_cast<size_t>(name_len)));
    return result;
}
