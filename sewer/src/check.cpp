// The check of a network: findings shown one at a time, warnings the user
// may silence or stop at, the first error ending the check.
#include "kanal/check.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>

#include "internal.h"
#include "kanal/drawstate.h"
#include "kanal/editor_window.h"
#include "kanal/frame.h"
#include "kanal/geometry.h"
#include "kanal/menus.h"
#include "kanal/progress.h"
#include "kanal/reader.h"
#include "recedit/editor.h"
#include "recedit/linestore.h"
#include "velk/msgbox.h"
#include "velk/ptv.h"
#include "velk/texts.h"

namespace {

constexpr int16_t kTxtPipeForm = 9635, kTxtManholeForm = 9640, kTxtWarning = 9659, kTxtError = 9660;
constexpr int16_t kTxtNoErrors = 9601;
constexpr int16_t kTxtPointMessages = 9628;
// Bounds the walk in flows_out: a loop that does not pass through the start manhole would never
// meet its stop condition.
constexpr int32_t kMaxChain = 10000;

// Bit state kept for the whole program run and reached through AUSTKAN: value 1 sets bit 1, value
// 2 sets bit 128, value 3 clears everything.
int16_t g_state = 0;

std::string line_of(int16_t n) {
    char buf[128];
    std::memset(buf, 0, sizeof buf);
    int16_t length = 0;
    PTZEIL(n, buf, sizeof buf, int16_t{sizeof buf}, length);
    return kanal::trimmed(buf, length > 0 ? length : 0, sizeof buf);
}

// The values index kTexts and kHelp in warn and the array `on` in KANTEST, so a new kind needs an
// entry in all three.
enum Warning { kLength = 0, kSlope = 1, kInverts = 2, kFoundation = 3 };

// 0 Yes, 1 No, 9 cancel.
int16_t warn(Warning kind, const VS& h, const IS& r) {
    static const int16_t kTexts[4] = {9609, 9608, 9610, 9611};
    static const int16_t kHelp[4] = {9928, 9929, 9921, 9921};
    PTV_EIN(kTexts[kind]);
    kanal::fill(kanal::kan_name(h.NETZ));
    kanal::fill(kanal::trimmed(r.AKNOT, sizeof r.AKNOT, sizeof r.AKNOT));
    // The foundation warning concerns the start manhole alone, so its text gets one name where the
    // others get two.
    if (kind != kFoundation) kanal::fill(kanal::trimmed(r.EKNOT, sizeof r.EKNOT, sizeof r.EKNOT));
    if (kind == kLength) {
        const double computed = r.HLEN, read = r.LENEIN;
        PTVR8(computed);
        PTVR8(read);
    } else if (kind == kSlope) {
        const float computed = r.GEF, read = r.GEFEIN;
        PTVR4(computed);
        PTVR4(read);
    }
    return kanal::show(static_cast<int16_t>(4 + velk::msgbox::kFlagCancel), velk::msgbox::kPosDefault, int16_t{-1},
                       kHelp[kind], int16_t{0});
}

// Picks the tests when the caller of KANTEST passes 0. The base sum is 362; kNoCoords makes it
// 378, kFromFile 363 and kFromPoints 367. The flags are tried in that order, and the first one set
// decides.
int16_t default_tests(const VS& h) {
    int16_t t = 2 + 8 + 32 + 64 + 256;
    if ((h.FLAG & kanal::kNoCoords) != 0)
        t = static_cast<int16_t>(t + 16);
    else if ((h.FLAG & kanal::kFromFile) != 0)
        t = static_cast<int16_t>(t + 1);
    else if ((h.FLAG & kanal::kFromPoints) != 0)
        t = static_cast<int16_t>(t + 1 + 4);
    return t;
}

// False when a chain of first successors from record `from` comes back to
// the manhole `start` or does not end.
bool flows_out(int16_t set, int32_t from, const char* start) {
    int32_t n = from;
    for (int32_t reads = 0; reads < kMaxChain && n > 0; ++reads) {
        IS r;
        // The read failure is reported here and then answered as a good chain, so that the caller
        // does not add a loop message for the same record.
        if (!kanal::read_record(set, n, r)) {
            DOS_ERROR("KANTEST", 7, "BDLES", 5, int16_t{-1});
            return true;
        }
        if (std::memcmp(r.EKNOT, "$$END", 5) == 0) return true;
        if (std::memcmp(r.EKNOT, start, sizeof r.EKNOT) == 0) return false;
        // Without a successor n becomes 0, which ends the loop and makes the final test answer
        // true. After 10000 reads n is still positive, and the answer is false.
        n = r.NNF > 0 ? r.NF[0] : 0;
    }
    return n <= 0;
}

constexpr int16_t kMaxEditorHandle = 2000;

// The file the editor works on: the one of its line buffer, else the first
// of its table; 0 when none is open.
int16_t editor_file() {
    RecLineBuffer current{};
    COEDZINFO(int16_t{1}, &current);
    char name[260];
    int16_t st = 0;
    if (current.handle > 0) {
        // The name itself is not used; the call tells by its status whether the handle still
        // belongs to an open file.
        CDTNAM(int16_t{0}, current.handle, name, sizeof name, st);
        if (st >= 0) return current.handle;
    }
    for (int16_t h = 1; h <= kMaxEditorHandle; ++h) {
        CDTNAM(int16_t{0}, h, name, sizeof name, st);
        if (st == -104) return 0;  // empty table
        if (st >= 0) return h;
    }
    return 0;
}

bool separator(char c) { return c == ' ' || c == ',' || c == '\t' || c == '"' || c == '=' || c == ';'; }

// Whether the name stands at `at` of the line as a whole word, so that
// manhole S1 is not found inside S12.
bool word_at(const std::string& line, size_t at, const std::string& name) {
    // Must come first: it keeps the look at line[end] below inside the string.
    if (at + name.size() > line.size()) return false;
    const bool left = at == 0 || separator(line[at - 1]);
    const size_t end = at + name.size();
    return left && (end == line.size() || separator(line[end]));
}

bool has_word(const std::string& line, const std::string& name) {
    std::string upper_line = line, upper_name = name;
    // toupper is defined for unsigned char values and EOF, so a negative char such as an umlaut
    // has to be cast first.
    for (char& c : upper_line) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (char& c : upper_name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // The search resumes one character after a rejected hit. For S1 in "S12 S1" the hit at 0 fails
    // the word test and the one at 4 passes.
    for (size_t at = upper_line.find(upper_name); at != std::string::npos; at = upper_line.find(upper_name, at + 1))
        if (word_at(upper_line, at, upper_name)) return true;
    return false;
}

}  // namespace

// Moves the editor to the line of a record. It searches for the start manhole's name and accepts a
// hit when that name is a whole word and the end manhole's name is also a word of the same line.
// Without such a line, status keeps the nonzero answer of the search.
void KANZEILE(const int16_t& /*mode*/, const IS& record, const int16_t& kind, int16_t& status) {
    status = 0;
    const int16_t handle = editor_file();
    // No open file is not an error: status stays 0 and the editor is left alone.
    if (handle <= 0) return;
    const std::string a = kanal::trimmed(record.AKNOT, sizeof record.AKNOT, sizeof record.AKNOT);
    const std::string e = kanal::trimmed(record.EKNOT, sizeof record.EKNOT, sizeof record.EKNOT);
    const int16_t ignore_case = 2;
    int32_t from_line = 1;
    int16_t from_column = 1;
    for (;;) {
        int32_t line = 0;
        int16_t column = 0;
        CDESUCH(ignore_case, handle, a.data(), static_cast<int32_t>(a.size()), static_cast<int16_t>(a.size()),
                from_line, from_column, line, column, status);
        if (status != 0) return;
        char text[1024];
        int16_t length = 0, st = 0;
        CDELES(handle, line, int16_t{1}, text, sizeof text, int16_t{sizeof text}, length, st);
        const std::string l(text, static_cast<size_t>(std::clamp<int16_t>(length, 0, int16_t{sizeof text})));
        std::string upper_line = l, upper_a = a;
        for (char& c : upper_line) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        for (char& c : upper_a) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        // Columns count from 1 and string positions from 0, hence column - 1.
        if (st == 0 && word_at(upper_line, static_cast<size_t>(column - 1), upper_a) && has_word(l, e)) {
            int32_t at = kind == 2 ? std::max<int32_t>(line - 3, 1) : line;
            int16_t first_column = 1;
            CEE_POS(int16_t{257}, int16_t{0}, handle, at, first_column);
            return;
        }
        // On past this hit; the search moves to the next line by itself.
        from_line = line;
        from_column = static_cast<int16_t>(column + 1);
        if (column >= int16_t{1024}) {
            ++from_line;
            from_column = 1;
        }
    }
}

// Mode 1 returns the state; mode 2 changes it according to value and answers 0, as does any other
// mode.
int16_t AUSTKAN(const int16_t& mode, const int16_t& value) {
    if (mode == 1) return g_state;
    if (mode == 2) {
        if (value == 1) g_state = static_cast<int16_t>(g_state | 1);
        if (value == 2) g_state = static_cast<int16_t>(g_state | 128);
        if (value == 3) g_state = 0;
    }
    return 0;
}

// Shows one finding. In mode, bit 1 makes it a warning instead of an error, bit 2 adds the cancel
// flag, and bit 4 selects the manhole form, which takes name1 alone. The wording and the help
// number come from the message entry.
int16_t FTEST(const int16_t& mode, const int16_t& network, const int16_t& entry, const char* name1, int32_t name1_len,
              const char* name2, int32_t name2_len) {
    KAN_MELDUNG2 e{};
    std::memset(e.text, ' ', sizeof e.text);
    KA_LES2(int16_t{0}, kanal::kTxtCheckMessages, entry, &e);
    PTV_EIN((mode & 4) != 0 ? kTxtManholeForm : kTxtPipeForm);
    kanal::fill(line_of((mode & 1) != 0 ? kTxtWarning : kTxtError));
    kanal::fill(kanal::kan_name(network));
    kanal::fill(kanal::trimmed(name1, name1_len, name1_len));
    if ((mode & 4) == 0) kanal::fill(kanal::trimmed(name2, name2_len, name2_len));
    kanal::fill(kanal::trimmed(e.text, sizeof e.text, sizeof e.text));
    const int16_t kind =
        static_cast<int16_t>(((mode & 1) != 0 ? 1 : 0) + ((mode & 2) != 0 ? velk::msgbox::kFlagCancel : 0));
    return kanal::show(kind, velk::msgbox::kPosDefault, int16_t{-1}, e.help, int16_t{0});
}

// Returns 0 when nothing stopped the check, 1 for an error, an empty network or a failed read, 2
// when the user cancels at a warning, and 3 when the header is already marked as checked. A tests
// value of 0 selects default_tests.
int16_t KANTEST(const int16_t& tests, VS& h) {
    int16_t network = h.NETZ;
    int16_t result = 0;
    if (h.NSATZ <= 0) {
        KAN_MELDUNG2 e{};
        KA_LES2(int16_t{1}, kanal::kTxtCheckMessages, int16_t{1003}, &e);
        kanal::show(velk::msgbox::kKindError, velk::msgbox::kPosDefault, int16_t{-1}, e.help, int16_t{0});
        KZ_VER(int16_t{8}, network, int16_t{0});
        return 1;
    }
    if ((h.FLAG2 & kanal::kUnchecked) == 0) {
        KZ_VER(int16_t{9}, network, int16_t{0});
        return 3;
    }
    const int16_t t = tests != 0 ? tests : default_tests(h);
    std::optional<kanal::Progress> progress;
    // Progress is counted as 512 per record. The product is formed in 64 bits before it is capped,
    // so it cannot overflow.
    progress.emplace(int16_t{9639}, int16_t{2}, network,
                     static_cast<int32_t>(std::min<int64_t>(int64_t{h.NSATZ} * 512, INT32_MAX)),
                     kanal::Progress::Tags{"KANTEST", "POZ_NEU", nullptr, nullptr});
    const bool computed = (h.FLAG & kanal::kValuesRead) == 0;
    // One switch per Warning; answering No turns that kind off for the rest of this run.
    bool on[4] = {true, true, true, true};
    // The record whose line the editor shows after the check stopped at it.
    std::optional<IS> faulty;
    int16_t line_kind = 1;
    for (int32_t n = 1; n <= h.NSATZ && result == 0; ++n) {
        progress->advance(512);
        IS r;
        if (!kanal::read_record(h.LUN, n, r)) {
            DOS_ERROR("KANTEST", 7, "BDLES", 5, int16_t{-1});
            result = 1;
            break;
        }
        // End records are not pipes. They are skipped after the progress step, so the display
        // still reaches its total.
        if (std::memcmp(r.EKNOT, "$$END", 5) == 0) continue;
        const std::string a = kanal::trimmed(r.AKNOT, sizeof r.AKNOT, sizeof r.AKNOT);
        const std::string e = kanal::trimmed(r.EKNOT, sizeof r.EKNOT, sizeof r.EKNOT);
        // Ends the check with result 1 and keeps a copy of the record, because r is gone once the
        // loop is left. Entry 1006 sends the editor to the hit line itself, the other entries
        // three lines above it.
        const auto error = [&](int16_t entry, int16_t mode) {
            FTEST(mode, network, entry, a.data(), static_cast<int32_t>(a.size()), e.data(),
                  static_cast<int32_t>(e.size()));
            result = 1;
            faulty = r;
            line_kind = entry == 1006 ? 1 : 2;
        };
        const auto warning = [&](Warning kind) {
            const int16_t answer = warn(kind, h, r);
            if (answer == 1) on[kind] = false;
            // An answer other than 1 or 9 leaves result at 0, and the check goes on with the next
            // test.
            if (answer == 9) {
                result = 2;
                faulty = r;
                line_kind = kind == kFoundation ? 2 : 1;
            }
        };
        // Follows up to eight successors of the manhole and stops at the first that leads back or
        // does not end.
        if ((t & 256) != 0) {
            for (int16_t k = 0; k < std::min<int16_t>(r.NNF, 8) && result == 0; ++k)
                if (!flows_out(h.LUN, r.NF[k], r.AKNOT)) error(1013, 4);
            // Leaving here keeps later tests from showing a second message for the same record.
            if (result != 0) break;
        }
        if ((t & 1) != 0) {
            if (r.R1 == 0 && r.H1 == 0 && r.R2 == 0 && r.H2 == 0) {
                error(1004, 0);
                break;
            }
            // The length is set in the local copy r and is not written back. A LENEIN of 0 counts
            // as not given; 25.02 against 25.00 differs by 0.02 and raises the warning.
            r.HLEN = kanal::plane_length(r);
            if (computed && r.LENEIN != 0 && std::abs(r.HLEN - r.LENEIN) > static_cast<double>(0.01f) && on[kLength])
                warning(kLength);
            if (result != 0) break;
        }
        // The counterpart of test 1 for networks without coordinates: the length cannot be
        // computed there, so it must be given.
        if ((t & 16) != 0 && r.LENEIN == 0) {
            error(1006, 0);
            break;
        }
        if ((t & 32) != 0 && computed && on[kInverts] && r.SE > r.SA) warning(kInverts);
        if (result != 0) break;
        // A GEFEIN of 0 is not compared. A difference of 0.4 passes, one of 0.6 raises the
        // warning.
        if ((t & 2) != 0 && computed && r.GEFEIN != 0 && std::abs(r.GEF - r.GEFEIN) > 0.5f && on[kSlope])
            warning(kSlope);
        if (result != 0) break;
        if ((t & 64) != 0 && computed && on[kFoundation] && r.SA < r.UFS) warning(kFoundation);
    }
    progress.reset();
    // After a failed read there is no faulty record, and the editor stays where it is.
    if (faulty) {
        int16_t st = 0;
        KANZEILE(int16_t{0}, *faulty, line_kind, st);
    }
    // Cleared after an error or a cancel too, so another KANTEST on this header answers 3 until
    // the bit is set again, as KAN_PRF does.
    h.FLAG2 = static_cast<int16_t>(h.FLAG2 & ~kanal::kUnchecked);
    const std::string name = kanal::kan_name(network);
    VS_DATSI(name.data(), static_cast<int32_t>(name.size()), h);
    int16_t st = 0;
    KANVER(int16_t{2}, h, st);
    KZ_VER(result == 1 ? int16_t{8} : int16_t{9}, network, int16_t{0});
    return result;
}

// Checks the network afresh and returns 1 when it cannot be read or has an error, otherwise 0,
// even if the user cancelled at a warning. Bit 1 of flags suppresses the closing message.
int16_t KAN_PRF(const int16_t& flags, const int16_t& network) {
    VS h;
    std::memset(h.NTEXT, ' ', sizeof h.NTEXT);
    (void)VS_INI(0, h);  // fills a record in memory: answers 0
    h.NETZ = network;
    // The check sees the text as the screen shows it: the line the editor
    // has open is stored first.
    int16_t st = 0;
    CDEUPD(st);
    int16_t status = 0;
    KANEIN(kanal::kReadCheck, h, status);
    int16_t result = 1;
    if (status == 0) {
        AUSTKAN(int16_t{2}, int16_t{2});
        KANVER(int16_t{1}, h, st);
        // Without this bit KANTEST would return 3 at once for a network already checked.
        h.FLAG2 = static_cast<int16_t>(h.FLAG2 | kanal::kUnchecked);
        KANVER(int16_t{2}, h, st);
        result = KANTEST(int16_t{0}, h);
        if (result == 0 && (flags & 1) == 0)
            kanal::show(int16_t{3}, int16_t{3000}, kTxtNoErrors, int16_t{0}, int16_t{0});
    }
    // The drawing beside the editor follows the check: a network found
    // faulty is no longer drawn.
    int16_t rows = 0;
    if (FEN_GEDI(int16_t{0}, rows) > 0) CADALL();
    return result == 1 ? int16_t{1} : int16_t{0};
}

// Reports a point problem unless bit 32 of mode asks for silence. Codes 1, 4 and 5 have a message;
// any other code is ignored.
void PKTFEHL(const int16_t& mode, const int16_t& code, const char* number, int32_t number_len) {
    if ((mode & 32) != 0) return;
    int16_t entry = 0;
    if (code == 1) entry = 1007;
    if (code == 4) entry = 1006;
    if (code == 5) entry = 1005;
    if (entry == 0) return;
    KAN_MELDUNG m{};
    if (MLD_LES(int16_t{1}, kTxtPointMessages, entry, &m) <= 0) return;
    kanal::fill(kanal::trimmed(number, number_len, number_len));
    kanal::show(velk::msgbox::kFlagCancel, velk::msgbox::kPosDefault, int16_t{-1}, code == 1 ? int16_t{9922} : m.help,
                int16_t{0});
}
