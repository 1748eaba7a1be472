// What the host's text editor needs of the sewer library: the help page of
// a file kind, the editor menu's state, run records and a spinning mark.
#include "kanal/editor.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "block/blockfile.h"
#include "block/blocks.h"
#include "dindex/dindex.h"
#include "filesys/fileio.h"
#include "filesys/project.h"
#include "internal.h"
#include "kanal/frame.h"
#include "runtime/text.h"
#include "screen/textout.h"
#include "kanal/drawstate.h"
#include "kanal/keywords.h"
#include "kanal/netdraw.h"
#include "kanal/network.h"
#include "kanal/reader.h"
#include "recedit/editor.h"
#include "recedit/linestore.h"
#include "screen/registry.h"
#include "screen/textwin.h"
#include "velk/help.h"
#include "velk/mask.h"
#include "velk/menus.h"

namespace {

constexpr int16_t kHelpKan = 9900;

// Brings a name into the form the comparisons below expect: they are case-sensitive and use
// capitals only.
std::string upper_name(const char* name, int32_t len) {
    return velk::upper(velk::stripped(kanal::trimmed(name, len, len)));
}

// KAN01200.VLK fits: twelve characters, with any three between KAN and 00.VLK. Unlike
// network_files, this does not ask for digits there.
bool is_kan_file(const std::string& n) {
    return n.size() == 12 && n.compare(0, 3, "KAN") == 0 && n.compare(6, 6, "00.VLK") == 0;
}

// Only the part after the last dot counts, and ext is given in capitals without the dot. A name
// with no dot has no extension.
bool has_extension(const std::string& n, const char* ext) {
    const size_t dot = n.rfind('.');
    return dot != std::string::npos && n.substr(dot + 1) == ext;
}

bool sewer_list(const std::string& n) {
    for (const char* p : {"SOL", "STA", "LIS", "KRZ"})
        if (n.compare(0, 3, p) == 0) return true;
    return false;
}

// Spinner: arrow left, backslash, arrow up, slash, arrow right, backslash,
// arrow down, slash (code page 850).
constexpr char kSpinner[8] = {17, '\\', 30, '/', 16, '\\', 31, '/'};
// The spinner's state lasts from call to call until mode 1 of PRUEGEL resets it: the step within
// the turn, whether the text is already written, and the column of the mark.
int32_t g_step = 1;
bool g_started = false;
int16_t g_column = 0;

}  // namespace

// The first match decides, so the extension KPL goes before the prefixes: SOL1.KPL gets 30700, not
// 9930. A name of no known kind gets the same page as a network file.
int16_t DATHILFE(const int16_t& /*mode*/, const char* name, int32_t name_len) {
    const std::string n = upper_name(name, name_len);
    if (is_kan_file(n)) return kHelpKan;
    if (has_extension(n, "KPL")) return 30700;
    if (n.compare(0, 3, "SOL") == 0) return 9930;
    if (n.compare(0, 3, "STA") == 0) return 9940;
    if (n.compare(0, 3, "LIS") == 0) return 9960;
    if (n.compare(0, 3, "KRZ") == 0) return 9950;
    return kHelpKan;
}

// Mode 0 asks for a network file, any other mode for a KPL file. The name goes in as a proposal
// and comes back only when the mask is accepted; the result is the mask's answer, or its negative
// handle if it could not be made.
int16_t KAN_MSK(const int16_t& mode, char* name, int32_t name_len) {
    constexpr int16_t kMaskNew = 9513, kMaskOpen = 30502, kHelpMask = 55, kPlace = 3000;
    // May be new, with its description, alternative input, pattern checked.
    constexpr int16_t kFileField = 51;
    constexpr int32_t kName = 13, kPattern = 14, kDescription = 40;
    using namespace velk::mask;
    const uint16_t flags = kOwnWindow | kFramed | kStandardButtons;
    const int32_t fifth = 0;
    const int16_t mask = MSK_NEU(flags, mode == 0 ? kMaskNew : kMaskOpen, kPlace, kPlace, fifth);
    if (mask < 0) return mask;
    // The mask object gets the addresses of these local buffers, so they must live until it is
    // deleted below. Twelve characters fit an 8.3 name, and the thirteenth stays the closing zero
    // byte.
    char field[kName];
    std::memset(field, ' ', sizeof field);
    field[kName - 1] = '\0';
    if (name != nullptr) {
        const std::string given = kanal::trimmed(name, std::min(name_len, kName - 1), kName - 1);
        std::memcpy(field, given.data(), given.size());
    }
    char pattern[kPattern];
    std::memset(pattern, ' ', sizeof pattern);
    const char* wanted = mode == 0 ? "KAN???00.VLK" : "*.KPL";
    std::memcpy(pattern, wanted, std::strlen(wanted));
    char description[kDescription];
    std::memset(description, ' ', sizeof description);
    int16_t choice = 0;
    const int16_t first = 1;
    const int16_t object = DIS_DATNAM2(kFileField, velk::to_addr(field), velk::to_addr(pattern),
                                       velk::to_addr(description), velk::to_addr(&choice), first);
    int16_t result = velk::mask::kCancelled;
    if (object > 0) {
        MSK_FELD(int16_t{2}, object, first, mask);
        // The help number is switched only while the mask runs. IHILFE hands back the one before,
        // which must be put back on leaving.
        const int16_t help_before = IHILFE(kHelpMask);
        int16_t key = 0;
        result = MSK_BEARB(int16_t{0}, mask, key);
        IHILFE(help_before);
        POZ_LOE(object);
    }
    MSK_LOE(mask);
    // Only OK hands the chosen name back; a mask that could not run leaves it.
    if (velk::mask::accepted(result) && name != nullptr && name_len > 0) {
        const std::string chosen = kanal::trimmed(field, kName - 1, kName - 1);
        // The rest of the caller's buffer is zeroed and at most name_len - 1 characters are
        // copied, so the name ends in a zero byte even when it is cut.
        std::memset(name, 0, static_cast<size_t>(name_len));
        std::memcpy(name, chosen.data(), std::min<size_t>(chosen.size(), static_cast<size_t>(name_len - 1)));
    }
    return result;
}

// Entry 4000 is open to network and KPL files alone; entry 272 also to the lists that sewer_list
// knows by prefix. Both are marked on each call, so nothing is left over from the previous file.
int16_t KANHLF(const int16_t& /*mode*/, const int16_t& menu, const char* name, int32_t name_len) {
    const std::string n = upper_name(name, name_len);
    const bool kan = is_kan_file(n) || has_extension(n, "KPL");
    constexpr int16_t kAvailable = 5, kUnavailable = 4;
    PME_MARK(kan ? kAvailable : kUnavailable, menu, int16_t{4000});
    PME_MARK(kan || sewer_list(n) ? kAvailable : kUnavailable, menu, int16_t{272});
    return 0;
}

int16_t STR_INI(const int16_t& /*mode*/, STRANG& run) {
    // The zeros must come first, since they cover the whole record; the two text fields then get
    // their blanks.
    std::memset(&run, 0, sizeof run);
    std::memset(run.start, ' ', sizeof run.start);
    std::memset(run.end, ' ', sizeof run.end);
    return 0;
}

// Mode 1 resets the spinner, and modes 0 and 2 each draw one step. The text is written on the
// first step after a reset only, so a different text in a later call does not show.
void PRUEGEL(const int16_t& mode, const int16_t& speed, const int16_t& /*window*/, const char* text, int32_t text_len) {
    if (mode == 1) {
        g_step = 1;
        g_started = false;
        g_column = 0;
        RWIND();
        return;
    }
    if (mode != 0 && mode != 2) return;
    // A speed below 1 counts as 1, which also keeps the division below from dividing by zero.
    const int32_t s = std::max<int16_t>(speed, 1);
    // Steps run from 1 to 7 * s + 1. At speed 2 that is 1 to 15: steps 1 and 2 show the first
    // mark, 13 and 14 the seventh, and 15 the eighth.
    const int32_t period = 7 * s + 2;
    if (!g_started) {
        g_started = true;
        const int32_t n = std::min<int32_t>(text_len, 65);
        int32_t len = 0;
        while (text != nullptr && len < n && text[len] != '\0') ++len;
        if (len > 0) BTEXT(int16_t{3}, int16_t{1}, text, len);
        g_column = static_cast<int16_t>(1 + len);
    }
    // Rounds step / s up. The clamp matters when the speed drops between calls: step 15 at speed 1
    // would otherwise index past the eight marks.
    const int32_t index = std::clamp<int32_t>((g_step + s - 1) / s, 1, 8);
    BTEXT(int16_t{3}, g_column, &kSpinner[index - 1], 1);
    if (++g_step >= period) g_step = 1;
}

namespace {

std::string upper_trimmed(std::string_view s) { return velk::upper(velk::stripped_blanks(s)); }

// The first word of the table that agrees with the name over the shorter
// of the two lengths.
const KAN_ENTRY* match(int table, const std::string& name) {
    if (name.empty()) return nullptr;
    for (const KAN_ENTRY& e : kanal::keyword_table(table)) {
        std::string w(e.word, sizeof e.word);
        while (!w.empty() && w.back() == ' ') w.pop_back();
        // Either side may be the shorter: a table word ABCD agrees with AB and with ABCDEF. The
        // first hit wins, so the order of the table decides between words with a common start.
        // Empty words are passed over.
        const size_t n = std::min(w.size(), name.size());
        if (n > 0 && w.compare(0, n, name, 0, n) == 0) return &e;
    }
    return nullptr;
}

}  // namespace

namespace kanal {

// Looks first at the comma-separated piece under the cursor, and if that names no known parameter,
// at the first word of the line. False means there is no anchor to show; help is set in any case.
bool parameter_help(std::string_view line, int column, int16_t& help, int16_t& anchor) {
    help = kHelpKan;
    const size_t cursor = std::min(static_cast<size_t>(std::max(column, 0)), line.size());
    // The search starts left of the cursor, so a comma under the cursor closes the piece before
    // it. In A=1,B=2 column 3 gives A=1 and column 4 gives B=2.
    const size_t left = cursor == 0 ? std::string_view::npos : line.rfind(',', cursor - 1);
    const size_t from = left == std::string_view::npos ? 0 : left + 1;
    const size_t right = line.find(',', cursor);
    const std::string_view piece = line.substr(from, (right == std::string_view::npos ? line.size() : right) - from);
    const size_t lead = piece.find_first_not_of(' ');
    if (lead != std::string_view::npos && piece[lead] == '=') return false;
    const size_t eq = piece.find('=');
    if (eq != std::string_view::npos) {
        const std::string name = upper_trimmed(piece.substr(0, eq));
        // Indexed by table number less 4. The codes 1 to 4 in the switch below lead to the same
        // four anchors in the same order, so both places must agree.
        static const int16_t kAnchors[4] = {130, 120, 100, 110};
        for (int table = 4; table <= 7; ++table)
            if (match(table, name) != nullptr) {
                anchor = kAnchors[table - 4];
                return true;
            }
    }
    const size_t start = line.find_first_not_of(' ');
    if (start == std::string_view::npos) return false;
    // The keyword ends at the first of these characters, or at the end of the line. If the line
    // starts with one of them the word is empty, and match finds nothing.
    const size_t stop = line.find_first_of(" ,=:;(", start);
    const KAN_ENTRY* k =
        match(3, upper_trimmed(line.substr(start, stop == std::string_view::npos ? stop : stop - start)));
    if (k == nullptr) return false;
    switch (k->code) {
        case 1: anchor = 130; break;
        case 2: anchor = 120; break;
        case 3: anchor = 100; break;
        case 4: anchor = 110; break;
        default: anchor = 140; break;
    }
    return true;
}

}  // namespace kanal

void PARAHILF() {
    RecLineBuffer current{};
    COEDZINFO(int16_t{1}, &current);
    int32_t line = 0;
    int16_t column = 0;
    CEE_POS(int16_t{0}, int16_t{0}, int16_t{0}, line, column);
    const int16_t length = current.length;
    // The length is held to 0 to 1024 before the view is made; a negative one would turn into a
    // huge size.
    const std::string_view text(current.text, static_cast<size_t>(std::clamp<int16_t>(length, 0, 1024)));
    int16_t help = 0, anchor = 0;
    if (kanal::parameter_help(text, column, help, anchor)) HLF_ZEIG(help, anchor);
}

void KANALL() {
    if (!kanal::drawing_on()) return;
    // This walks a copy of the numbers, so a change to the list during drawing does not disturb
    // the loop. A network that has left the list meanwhile answers flags 0 and is skipped.
    for (int16_t network : kanal::listed_networks()) {
        const int32_t flags = KZ_VER(int16_t{10}, network, int16_t{0});
        if ((flags & 1) == 0 || (flags & 4) != 0) continue;
        VS h;
        std::memset(&h, 0, sizeof h);
        h.NETZ = network;
        int16_t status = 0;
        KANVER(int16_t{1}, h, status);
        // If KANVER cannot supply the network, it is read by KANEIN from a record cleared again,
        // so nothing of the first try remains. A network that fails here too is left out, and the
        // others are still drawn.
        if (status != 0) {
            std::memset(&h, 0, sizeof h);
            h.NETZ = network;
            KANEIN(kanal::kReadQuiet, h, status);
            if (status != 0) continue;
        }
        // Networks without coordinates are not drawn; the drawing itself
        // comes with the network drawing.
        if ((h.FLAG & kanal::kNoCoords) != 0) continue;
        KG_ZEICH(int16_t{0}, h);
    }
}

namespace {

constexpr int16_t kInvertRecord = 128;
int16_t g_invert_set = 0;
int32_t g_invert_count = 0;

}  // namespace

// Keeps an index of 128-byte records in a block set. The mode is a sum of bits: 4 starts an empty
// index, 1 looks a record up, 2 appends one. The record must hold 128 bytes, as all of them are
// copied. Status 1 means not found and 2 that the set could not be opened.
void SOLVER(const int16_t& mode, void* record, int16_t& status) {
    status = 0;
    if ((mode & 4) != 0) {
        g_invert_set = BLKDAUF(kanal::kOwnSet, "", 0);
        g_invert_count = 0;
        if (g_invert_set <= 0) {
            DOS_ERROR("SOLVER", 6, "BLKDAUF", 7, g_invert_set);
            g_invert_set = 0;
            status = 2;
            return;
        }
    }
    if (record == nullptr) return;
    char wanted[kInvertRecord];
    std::memcpy(wanted, record, sizeof wanted);
    if ((mode & 1) != 0) {
        status = 1;
        for (int32_t i = 0; i < g_invert_count; ++i) {
            char r[kInvertRecord];
            if (BLK_DLES(g_invert_set, i * kInvertRecord, velk::to_addr(r), kInvertRecord) != kInvertRecord) {
                DOS_ERROR("SOLVER", 6, "BDLES", 5, int16_t{-1});
                return;
            }
            // The key is the four bytes from offset 2. The first two hold a set handle that
            // SOL_VER reads, so they take no part in the comparison. On a hit the whole stored
            // record replaces the caller's.
            if (std::memcmp(r + 2, wanted + 2, 4) == 0) {
                std::memcpy(record, r, sizeof r);
                status = 0;
                return;
            }
        }
    }
    if ((mode & 2) != 0) {
        // Opens the index on first use, or again if its set has been closed elsewhere. The null
        // record makes the inner call return right after opening, with the count back at zero.
        if (!kanal::set_open(g_invert_set)) SOLVER(int16_t{4}, nullptr, status);
        if (status != 0) return;
        if (BLK_DSHR(g_invert_set, g_invert_count * kInvertRecord, velk::to_addr(wanted), kInvertRecord) !=
            kInvertRecord) {
            DOS_ERROR("SOLVER", 6, "BDSHR", 5, int16_t{-1});
            return;
        }
        ++g_invert_count;
    }
}

int16_t SOL_VER(const int16_t& /*mode*/) {
    // The sets named in the records go first, because their handles can be read only while the
    // index set is open. Zero or negative handles are skipped, and a short read ends the walk.
    for (int32_t i = 0; i < g_invert_count; ++i) {
        int16_t set = 0;
        if (BLK_DLES(g_invert_set, i * kInvertRecord, velk::to_addr(&set), int16_t{2}) != 2) break;
        if (set > 0 && BLKDZU(int16_t{2}, set) != 0) DOS_ERROR("SOL_VER", 7, "BLKDZU A", 8, set);
    }
    if (g_invert_count > 0 && kanal::set_open(g_invert_set) && BLKDZU(int16_t{2}, g_invert_set) != 0)
        DOS_ERROR("SOL_VER", 7, "BLKDZU B", 8, g_invert_set);
    if (g_invert_count > 0) g_invert_set = 0;
    g_invert_count = 0;
    return 0;
}

// Writes the date and time of a program file to the protocol, between two rules. The file is
// searched along PATH; if its time cannot be read, the two lines are left out and the closing rule
// still follows.
void PROGTIM(const char* name, int32_t name_len) {
    const std::string rule(40, '=');
    const std::string n = kanal::trimmed(name, name_len, name_len);
    kanal::protocol(rule);
    kanal::protocol("PROGTIM :  PN:   " + n);
    std::string file = n;
    char variable[] = "PATH";
    char path[260];
    std::memset(path, ' ', sizeof path);
    const int16_t found =
        FFIND(int16_t{0}, file.data(), static_cast<int32_t>(file.size()), variable, 4, path, sizeof path);
    if (found >= 0) {
        std::string where = kanal::trimmed(path, sizeof path, sizeof path);
        FilesysSystemTime t{};
        if (GETFTEX(int16_t{0}, where.data(), static_cast<int32_t>(where.size()), t) >= 0) {
            char line[64];
            std::snprintf(line, sizeof line, "PROGTIM :  Datum: %02u.%02u.%04u", unsigned{t.day}, unsigned{t.month},
                          unsigned{t.year});
            kanal::protocol(line);
            std::snprintf(line, sizeof line, "PROGTIM :  Zeit:  %02u:%02u:%02u", unsigned{t.hour}, unsigned{t.minute},
                          unsigned{t.second});
            kanal::protocol(line);
        }
    } else if (found == -1) {
        kanal::protocol("PROGTIM :  Datei " + n + " nicht gefunden!");
    } else if (found == -2) {
        kanal::protocol("PROGTIM :  Pfad PATH nicht gefunden!");
    } else {
        kanal::protocol("PROGTIM :  Fehler mit unbekannter Ursache");
    }
    kanal::protocol(rule);
}
