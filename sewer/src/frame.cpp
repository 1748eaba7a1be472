// Library start and end, the date check of the texts, message boxes and
// the protocol dump of a working record.
#include "kanal/frame.h"
#include "kanal/pathlist.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "internal.h"
#include "kanal/network.h"
#include "kanal/settings.h"
#include "runtime/fmtio.h"
#include "screen/textwin.h"
#include "screen/window.h"
#include "velk/dates.h"
#include "velk/exec_info.h"
#include "velk/msgbox.h"
#include "velk/numfmt.h"
#include "velk/ptv.h"
#include "velk/texts.h"

// Builds message boxes, looks up message texts and writes protocol lines. A box is made in steps:
// load_message or PTV_EIN sets the text, fill and PTVI2 add the inserts in order, and show opens
// it with text number -1. The prepared text is shared, so no other message may be prepared between
// these steps. MLD_LES, MLD_PTV, KA_LES2 and FLHALT find their entry by code through find_entry,
// while FEHL goes by position. The flag g_date_checked limits the date check of LIBDAT to one run
// until frame_reset.
extern "C" void VERS_KANAL(char* text, int32_t text_len, const int16_t& mode);

namespace {

constexpr int16_t kPosCentre = 3000;
constexpr int kDateLength = 9;

bool g_date_checked = false;

}  // namespace

namespace kanal {

// Reads no more than the smaller of len and max characters, so a field without a closing zero byte
// can be passed.
std::string trimmed(const char* text, int32_t len, int32_t max) { return velk::field_string(text, std::min(len, max)); }

void load_message(const std::string& text) {
    // PTVKOP gets a copy, so whatever it does to the buffer cannot reach the caller's string. The
    // length is passed in 16 bits, which limits the text to 32767 characters.
    std::string copy = text;
    const auto size = static_cast<int16_t>(copy.size());
    PTVKOP(int16_t{0}, copy.data(), static_cast<int32_t>(copy.size()), size);
}

void fill(const std::string& text) {
    // An empty insert goes in as one blank, so that it still takes up its place and the next
    // insert does not move forward.
    const std::string t = text.empty() ? std::string(" ") : text;
    PTVTXT(t.data(), static_cast<int32_t>(t.size()), static_cast<int16_t>(t.size()));
}

// The empty text with length 0 means that no insert is passed here; a caller has to add its
// inserts with fill beforehand.
int16_t show(int16_t kind, int16_t position, int16_t n, int16_t help, int16_t object) {
    const int16_t length = 0;
    return MLD_ALLG(kind, position, n, "", 0, length, help, object);
}

void protocol(const std::string& line) { rt::write(rt::kProtocolUnit, "(A)", {rt::arg(line)}); }

// Reads the table entry by entry until the code matches or a read comes back short, and returns
// the size of the last read. That size alone does not prove a hit, since a table scanned to the
// offset limit also ends on a full read. `entry` is written only on a match, so callers preset its
// code to a different value and compare afterwards.
template <typename Entry>
int16_t find_entry(int16_t t, int16_t code, Entry& entry) {
    int16_t last = 0;
    // Offsets are passed in 16 bits, so the loop ends before an entry would reach past byte 32767.
    for (int32_t offset = 0; offset + static_cast<int32_t>(sizeof(Entry)) <= 32767;
         offset += static_cast<int32_t>(sizeof(Entry))) {
        Entry e{};
        last = PTX_LESB(t, static_cast<int16_t>(offset), &e, static_cast<int16_t>(sizeof e));
        if (last < static_cast<int16_t>(sizeof e)) return last;
        if (e.code == code) {
            entry = e;
            return last;
        }
    }
    return last;
}

void frame_reset() { g_date_checked = false; }

}  // namespace kanal

using kanal::trimmed;

// The result of the date check is dropped: texts of another date bring up a box, but the start
// goes on and answers 0.
int16_t KANINI(const int16_t& /*mode*/) {
    LIBDAT(int16_t{1});
    KSTATUS(int16_t{1});
    return 0;
}

int16_t KANEND(const int16_t& /*mode*/) {
    KSTATUS(int16_t{2});
    KANVER1(int16_t{0});
    LIS_DEL();
    return 0;
}

// Mode 1 compares the date line of the texts itself, mode 2 leaves the comparison to PTBVER, and
// any other mode answers 0. A mismatch shows the box and gives -1.
int16_t LIBDAT(const int16_t& mode) {
    char version[kDateLength];
    VERS_KANAL(version, kDateLength, int16_t{1});
    if (mode == 1) {
        if (g_date_checked) return 0;
        // Set before the comparison, so a mismatch is shown and answered with -1 once; later calls
        // with mode 1 answer 0.
        g_date_checked = true;
        char text[64];
        std::memset(text, 0, sizeof text);
        int16_t length = 0;
        PTZEIL(kanal::kTxtDate, text, sizeof text, int16_t{sizeof text}, length);
        std::string first = trimmed(text, std::clamp<int32_t>(length, 0, sizeof text), kDateLength);
        // Both sides are compared over nine characters, so a date of eight is filled up with a
        // blank to match a version padded the same way.
        first.resize(kDateLength, ' ');
        if (first == std::string(version, kDateLength)) return 0;
    } else if (mode == 2) {
        if (PTBVER(kanal::kTxtDate, version, 8) != 0) return 0;
    } else {
        return 0;
    }
    kanal::show(velk::msgbox::kKindError, velk::msgbox::kPosDefault, kanal::kTxtTooOld, int16_t{0}, int16_t{0});
    return -1;
}

// Compares the first eight characters of text line n with the wanted date. This is a test for
// equality, not for order, so a later date brings up the same box as an earlier one. A line that
// cannot be read is reported through DOS_ERROR with n as the status.
void PTXVERS(const char* date, int32_t date_len, const char* name, int32_t name_len, const int16_t& n) {
    char text[64];
    std::memset(text, 0, sizeof text);
    int16_t length = 0;
    PTZEIL(n, text, sizeof text, int16_t{sizeof text}, length);
    const std::string file = trimmed(name, name_len, name_len);
    if (length <= 0) {
        DOS_ERROR(file.data(), static_cast<int32_t>(file.size()), "PT01", 4, n);
        return;
    }
    std::string first = trimmed(text, std::min<int32_t>(length, sizeof text), 8);
    first.resize(8, ' ');
    std::string want = trimmed(date, date_len, 8);
    want.resize(8, ' ');
    if (first == want) return;
    PTV_EIN(kanal::kTxtFileTooOld);
    kanal::fill(file);
    kanal::show(velk::msgbox::kKindError, kPosCentre, int16_t{-1}, int16_t{0}, int16_t{0});
}

// The inserts go in as tag, name and status, and this order has to match the places in the text
// kTxtFatal. The answer of the box is returned, or -1 when memory runs out.
int16_t DOS_ERROR(const char* name, int32_t name_len, const char* tag, int32_t tag_len, const int16_t& status) {
    PTV_EIN(kanal::kTxtFatal);
    try {
        kanal::fill(trimmed(tag, tag_len, 15));
        kanal::fill(trimmed(name, name_len, 14));
    } catch (const std::bad_alloc&) {
        // No memory for the inserts: the box fails as a box that cannot open.
        return -1;
    }
    PTVI2(status);
    return kanal::show(velk::msgbox::kKindError, kPosCentre, int16_t{-1}, kanal::kHelpFatal, int16_t{0});
}

namespace {

// Name OPEN with status -3 gives OPEN:-3; the name is cut at 60 characters.
std::string with_status(const char* name, int32_t name_len, int16_t status) {
    return trimmed(name, name_len, 60) + ":" + std::to_string(status);
}

// Turns the Cancel answer into 27, the character code of the Escape key, and passes any other
// answer through.
int16_t cancel_as_escape(int16_t answer) { return answer == velk::msgbox::kResultCancel ? int16_t{27} : answer; }

// Unlike show, this hands the insert straight to MLD_ALLG, so no fill is needed before it.
int16_t show_insert(int16_t kind, int16_t n, const std::string& insert) {
    const int16_t length = static_cast<int16_t>(insert.size()), help = 0, object = 0, position = 0;
    return MLD_ALLG(kind, position, n, insert.data(), static_cast<int32_t>(insert.size()), length, help, object);
}

}  // namespace

// `status` goes in as the error code and comes out as the user's answer, so a caller that still
// needs the code must keep it. The protocol line is written first and does not depend on the box.
void KANERROR(int16_t& status, const char* name, int32_t name_len) {
    const std::string text = with_status(name, name_len, status);
    kanal::protocol("__KANERROR: " + text);
    status = cancel_as_escape(show_insert(velk::msgbox::kFlagCancel, kanal::kTxtSysError, text));
}

// Zero and positive values pass untouched. The three lock codes show a box for a while and all
// come back as -10340, so a caller can test for one value: -10803 goes in and -10340 comes out.
// Other errors come back as the answer to the box, with 27 for Cancel.
void DBERROR(int16_t& status, const char* name, int32_t name_len) {
    if (status >= 0) return;
    const std::string text = with_status(name, name_len, status);
    if (status == -10803 || status == -10802 || status == -10340) {
        const int16_t box = show_insert(velk::msgbox::kKindOpen, kanal::kTxtDbLocked, text);
        // The box stays up during the wait. RWIND takes no window number, which is why the box has
        // to be the active window before it is called.
        WAIT(int16_t{100});
        // Only the box itself: a box that could not open closes no other window.
        if (box > 0 && screen::position_of(box) > 0 && BFENAKT(int16_t{2}, box) == box) RWIND();
        status = -10340;
        return;
    }
    status = cancel_as_escape(show_insert(velk::msgbox::kFlagCancel, kanal::kTxtDbError, text));
}

// Takes the entry by its position, counted from 1: entry 3 starts two entry sizes into the table.
// A position below 1 or a short read shows the box of KA_STRU instead. The answer is 1 either way.
int16_t FEHL(const int16_t& t, const int16_t& n) {
    KAN_MELDUNG e{};
    if (n < 1 || PTX_LESB(t, static_cast<int16_t>((n - 1) * static_cast<int32_t>(sizeof e)), &e,
                          static_cast<int16_t>(sizeof e)) < static_cast<int16_t>(sizeof e)) {
        KA_STRU(int16_t{0}, n, t);
        return 1;
    }
    kanal::load_message(trimmed(e.text, sizeof e.text, sizeof e.text));
    kanal::show(velk::msgbox::kKindError, velk::msgbox::kPosDefault, int16_t{-1}, e.help, int16_t{0});
    return 1;
}

int16_t FLHALT(const int16_t& flags, const int16_t& t, const int16_t& code, const char* name1, int32_t name1_len,
               const char* name2, int32_t name2_len) {
    KAN_MELDUNG e{};
    // Presets a code that cannot equal the one searched for, such as 1002 when looking for 1001.
    // If it is unchanged after the search, there was no match; the other lookups use the same
    // device.
    e.code = static_cast<int16_t>(code + 1);
    const int16_t last = kanal::find_entry(t, code, e);
    // An unknown code shows no box here, unlike in MLD_LES.
    if (e.code != code) return last;
    // The three places take both names and then the message: A1, A2 and the text "blocked" give A1
    // -> A2 :blocked.
    kanal::load_message(" # -> # :#");
    kanal::fill(trimmed(name1, name1_len, name1_len));
    kanal::fill(trimmed(name2, name2_len, name2_len));
    kanal::fill(trimmed(e.text, sizeof e.text, sizeof e.text));
    // Bit 0 of flags raises the box kind by 1; the other bits have no effect.
    const int16_t kind = static_cast<int16_t>(((flags & 1) != 0 ? 1 : 0) + velk::msgbox::kFlagCancel);
    return kanal::show(kind, velk::msgbox::kPosDefault, int16_t{-1}, e.help, int16_t{0});
}

// `entry` may be null; otherwise it must have room for a whole KAN_MELDUNG, and it stays unchanged
// when the code is not found. Bit 0 of mode also loads the text, ready for fill and show. An
// unknown code shows a box and returns the size of the last read.
int16_t MLD_LES(const int16_t& mode, const int16_t& t, const int16_t& code, void* entry) {
    KAN_MELDUNG e{};
    e.code = static_cast<int16_t>(code + 1);
    const int16_t last = kanal::find_entry(t, code, e);
    if (e.code != code) {
        KA_STRU(int16_t{0}, code, t);
        return last;
    }
    if (entry != nullptr) std::memcpy(entry, &e, sizeof e);
    if ((mode & 1) != 0) kanal::load_message(trimmed(e.text, sizeof e.text, sizeof e.text));
    return last;
}

// The quiet form of MLD_LES: a missing code gives -1 without a box, and the text is loaded on
// every hit.
int16_t MLD_PTV(const int16_t& /*mode*/, const int16_t& t, const int16_t& code) {
    KAN_MELDUNG e{};
    e.code = static_cast<int16_t>(code + 1);
    kanal::find_entry(t, code, e);
    if (e.code != code) return -1;
    kanal::load_message(trimmed(e.text, sizeof e.text, sizeof e.text));
    return 0;
}

// Works like MLD_LES for tables of KAN_MELDUNG2. The record type sets the step of the search, so
// using it on a table of the other type would read across entry borders, and `entry` must have
// room for the larger or smaller record accordingly.
int16_t KA_LES2(const int16_t& mode, const int16_t& t, const int16_t& code, void* entry) {
    KAN_MELDUNG2 e{};
    e.code = static_cast<int16_t>(code + 1);
    const int16_t last = kanal::find_entry(t, code, e);
    if (e.code != code) {
        KA_STRU(int16_t{0}, code, t);
        return last;
    }
    if (entry != nullptr) std::memcpy(entry, &e, sizeof e);
    if ((mode & 1) != 0) kanal::load_message(trimmed(e.text, sizeof e.text, sizeof e.text));
    return last;
}

// Fills in the code first and the table number second, as the text kTxtNoEntry expects them.
int16_t KA_STRU(const int16_t& /*mode*/, const int16_t& code, const int16_t& t) {
    PTV_EIN(kanal::kTxtNoEntry);
    PTVI2(code);
    PTVI2(t);
    return kanal::show(velk::msgbox::kKindError, velk::msgbox::kPosDefault, int16_t{-1}, int16_t{0}, int16_t{0});
}

int16_t CPAUSE(const int16_t& value, const int16_t& position) {
    kanal::load_message(std::to_string(value));
    return kanal::show(int16_t{6}, position, int16_t{-1}, int16_t{0}, int16_t{0});
}

namespace {

// A text field for the protocol: zero bytes shown as blanks.
std::string field(const char* text, size_t len) {
    std::string s(text, len);
    std::replace(s.begin(), s.end(), '\0', ' ');
    return s;
}

template <typename T>
void line(const char* label, T value) {
    rt::write(rt::kProtocolUnit, "*", {rt::arg(label), rt::arg(value)});
}

void text_line(const char* label, const char* text, size_t len) {
    const std::string v = field(text, len);
    rt::write(rt::kProtocolUnit, "*", {rt::arg(label), rt::arg(v)});
}

// Takes the length from the array type, so the whole field is written, including blanks and zero
// bytes at its end.
template <size_t N>
void text_line(const char* label, const char (&text)[N]) {
    text_line(label, text, N);
}

// `list` must point to at least eight 16-bit numbers, as all eight are copied whatever the count
// says.
void list_lines(const char* count_label, const char* item_label, int16_t count, const void* list) {
    int16_t items[8];
    std::memcpy(items, list, sizeof items);
    line(count_label, count);
    // The count is printed as it stands but limited for the loop: 11 prints 11 and then eight
    // items, and a negative count prints no item.
    for (int16_t i = 0; i < std::clamp<int16_t>(count, 0, 8); ++i) line(item_label, items[i]);
}

}  // namespace

// Each bit of mode switches on one group of fields, and the bits can be added: 3 prints the
// manhole names and the group starting with HNR. The groups come out in the order of the code, not
// of the bit values, so 32 is printed before 4. With mode 0 only the number between two rules
// appears.
void KANPROTOKOLL(const int16_t& mode, const int16_t& number, const IS& r) {
    const std::string rule(29, '-');
    kanal::protocol(rule);
    line("...ISI    :", number);
    if ((mode & 1) != 0) {
        text_line("...AKNOT  :", r.AKNOT);
        text_line("...EKNOT  :", r.EKNOT);
    }
    if ((mode & 2) != 0) {
        text_line("...HNR    :", r.HNR);
        text_line("...HSTAT  :", r.HSTAT);
        line("...SA     :", r.SA);
        line("...SE     :", r.SE);
        line("...HLEN   :", r.HLEN);
        line("...LENEIN :", r.LENEIN);
        line("...RLEN   :", r.RLEN);
        line("...GEF    :", r.GEF);
        line("...GEFEIN :", r.GEFEIN);
        text_line("...MAT    :", r.MAT);
        text_line("...PROART :", r.PROART);
        line("...HPROF  :", r.HPROF);
        line("...BPROF  :", r.BPROF);
        text_line("...STR    :", r.STR);
        text_line("...AEZNR  :", r.AEZNR);
        text_line("...MEDIUM :", r.MEDIUM);
        text_line("...HTYP   :", r.HTYP);
        text_line("...NRKA   :", r.NRKA);
        line("...HWD    :", r.HWD);
    }
    if ((mode & 32) != 0) {
        line("...WSA    :", r.WSA);
        line("...WSE    :", r.WSE);
        line("...QVOLL  :", r.QVOLL);
        line("...VVOLL  :", r.VVOLL);
        line("...QTEIL  :", r.QTEIL);
        line("...VTEIL  :", r.VTEIL);
        line("...EHA    :", r.EHA);
        line("...EHE    :", r.EHE);
        line("...KB     :", r.KB);
        line("...AF     :", r.AF);
    }
    if ((mode & 4) != 0) {
        text_line("...SKNOT  :", r.SKNOT);
        line("...SWD    :", r.SWD);
        line("...OKD    :", r.OKD);
        line("...UFS    :", r.UFS);
        line("...SLANG  :", r.SLANG);
        line("...INP    :", r.INP);
    }
    if ((mode & 64) != 0) {
        line("...R1     :", r.R1);
        line("...H1     :", r.H1);
        line("...Z1     :", r.Z1);
        line("...R2     :", r.R2);
        line("...H2     :", r.H2);
        line("...Z2     :", r.Z2);
        line("...WI     :", r.WI);
        line("...SI     :", r.SI);
        line("...CO     :", r.CO);
    }
    if ((mode & 8) != 0) {
        list_lines("...NVG   :", "...VG    :", r.NVG, r.VG);
        list_lines("...NNF   :", "...NF    :", r.NNF, r.NF);
        list_lines("...NNS   :", "...NFS   :", r.NNS, r.NFS);
    }
    if ((mode & 16) != 0) {
        line("...FLAG   :", r.FLAG);
        // The labels run one ahead of the array: index 0 of FLAG2 is shown as FLAG2 and index 7 as
        // FLAG9.
        static const char* const kLabels[8] = {"...FLAG2  :", "...FLAG3  :", "...FLAG4  :", "...FLAG5  :",
                                               "...FLAG6  :", "...FLAG7  :", "...FLAG8  :", "...FLAG9  :"};
        for (int i = 0; i < 8; ++i) {
            char bits[19];
            const int16_t word = r.FLAG2[i];
            FORM_BIT2(bits, sizeof bits, word);
            text_line(kLabels[i], bits, sizeof bits);
        }
    }
    kanal::protocol(rule);
}
