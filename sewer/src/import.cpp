// The import driver and the format check of import files.
#include "kanal/import.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>

#include "filesys/fileio.h"
#include "internal.h"
#include "dindex/dindex.h"
#include "kanal/drawstate.h"
#include "kanal/frame.h"
#include "kanal/importprot.h"
#include "kanal/isybau.h"
#include "kanal/netdraw.h"
#include "kanal/reader.h"
#include "kanal/writer.h"
#include "runtime/text.h"
#include "screen/registry.h"
#include "screen/window.h"
#include "velk/choice.h"
#include "velk/cnf.h"
#include "velk/help.h"
#include "velk/mask.h"
#include "velk/numfmt.h"
#include "velk/params.h"
#include "velk/tokens.h"

namespace {

// Checks the format of an import file, runs the matching reader and lets the result replace the
// network file only if the whole run succeeded. SC_RAHMEN is the entry point and guards
// import_run, which opens a protocol if needed, has SC_FORMA settle the origin, calls the reader,
// closes the written file and then keeps or drops it. The check yields an origin code, a negative
// file status or kNoMatch, which lies outside both. Findings go to the SC_MELD protocol object,
// file faults to DOS_ERROR. SC_PAR is a separate dialog that sets the origin and options in the
// project header.
constexpr int16_t kNoMatch = 500;
constexpr int16_t kMsgEndOfFile = 1012, kMsgWrongFormat = 1013, kMsgNewFormat = 1016, kMsgNoHydraulic = 1017,
                  kMsgNotNew = 1018, kMsgBadHydraulic = 1019;

// A finding for the import protocol; nothing when no protocol is open.
void report(int16_t message, int16_t line) {
    // Line numbers travel as 32-bit values.
    int32_t a = line;
    int16_t b = 0;
    POZ_NCALL(message, "SC_MELD", 7, &a, &b);
}

// A text file read line by line; the line number counts the lines read.
class Lines {
  public:
    explicit Lines(std::string name) : name_(std::move(name)) {
        // Opened in the body because the call needs name_, which by then holds the moved text.
        handle_ = C_OPEN(name_.data(), static_cast<int32_t>(name_.size()), int16_t{0});
    }
    // Covers early returns and exceptions; a failing close goes unreported here, so callers that
    // care close by name first.
    ~Lines() { close(nullptr); }
    // A copy would close the same handle a second time.
    Lines(const Lines&) = delete;
    Lines& operator=(const Lines&) = delete;
    bool open() const { return handle_ > 0; }
    int16_t handle() const { return handle_; }
    // 0 a line, 1 the end, else the read status.
    int16_t next(std::string& line) {
        // Only the first columns are checked: a longer line is cut.
        int32_t length = 0;
        const int16_t st = kanal::read_cut_line(handle_, line, length);
        // Only a line really read counts, so at the end of the file number() still names the last
        // line.
        if (st == 0) ++number_;
        return st;
    }
    int16_t number() const { return number_; }
    void close(const char* where) {
        // Makes a second close harmless, such as the destructor's after an explicit one.
        if (handle_ <= 0) return;
        if (C_CLOSE(handle_) != 0 && where != nullptr)
            DOS_ERROR(name_.data(), static_cast<int32_t>(name_.size()), where, static_cast<int32_t>(std::strlen(where)),
                      int16_t{-1});
        handle_ = 0;
    }

  private:
    std::string name_;
    int16_t handle_ = 0;
    int16_t number_ = 0;
};

// Columns first..last (from 1) of the line, blank where the line is short.
std::string columns(const std::string& line, size_t first, size_t last) {
    std::string s = line;
    // Padding keeps substr inside the string and gives fields a fixed width: columns 1 to 4 of
    // "AB" are "AB" and two blanks.
    if (s.size() < last) s.resize(last, ' ');
    return s.substr(first - 1, last - first + 1);
}

bool number_in(const std::string& field) {
    // DPAR takes no text argument and works on the field ZEILAD has just loaded, so no other parse
    // may come between the two calls.
    ZEILAD(field.data(), static_cast<int32_t>(field.size()), static_cast<int16_t>(field.size()));
    double value = 0;
    int16_t status = 0;
    DPAR(value, status);
    return status == 0;
}

bool nonzero_integer_in(const std::string& field) {
    ZEILAD(field.data(), static_cast<int32_t>(field.size()), static_cast<int16_t>(field.size()));
    int16_t value = 0, status = 0;
    IPAR(value, status);
    return status == 0 && value != 0;
}

// Case matters here, and a line shorter than the prefix does not match.
bool starts(const std::string& line, const char* prefix) { return line.compare(0, std::strlen(prefix), prefix) == 0; }

// Accepts the old format when the first three lines begin with K and the second and third share
// their first four columns, compared in upper case.
int16_t check_isybau_old(Lines& in) {
    std::string kinds[3];
    for (int i = 0; i < 3; ++i) {
        std::string line;
        const int16_t st = in.next(line);
        if (st == 1) {
            report(kMsgEndOfFile, in.number());
            return kNoMatch;
        }
        if (st != 0) {
            DOS_ERROR("SC_FORMA", 8, "SC_F10", 6, st);
            // A negative status is passed on as such; a positive one could be taken for an origin
            // code and becomes kNoMatch.
            return st < 0 ? st : kNoMatch;
        }
        kinds[i] = velk::upper(columns(line, 1, 4));
        if (kinds[i][0] != 'K') {
            report(kMsgWrongFormat, in.number());
            return kNoMatch;
        }
    }
    if (kinds[2] == kinds[1]) return 3;
    // A third line of kind KS 1 belongs to the new format, so the user gets a more telling message
    // than plain wrong format.
    report(kinds[2] == "KS 1" ? kMsgNewFormat : kMsgWrongFormat, in.number());
    return kNoMatch;
}

// Returns the origin to go on with: 4 when there is no hydraulic file, 5 when its first four lines
// fit, 6 when it cannot be opened or read or does not fit. None of these stops the import; line is
// the position in the main file, used for the report of a missing file.
int16_t check_hydraulic(const std::string& name, int16_t line) {
    // The copy gives FILEXI a writable buffer, which a const string does not offer.
    if (FILEXI(std::string(name).data(), static_cast<int32_t>(name.size())) != 1) {
        report(kMsgNoHydraulic, line);
        return 4;
    }
    Lines in(name);
    if (!in.open()) {
        DOS_ERROR(name.data(), static_cast<int32_t>(name.size()), "SC_F30", 6, in.handle());
        return 6;
    }
    // Holds until a line proves otherwise.
    int16_t result = 5;
    static const char* const kStarts[4] = {"EY", "EY", "EA 1", "ES 1"};
    for (int i = 0; i < 4; ++i) {
        std::string line;
        const int16_t st = in.next(line);
        if (st == 1) {
            report(kMsgEndOfFile, in.number());
            result = 6;
            continue;
        }
        if (st != 0) {
            DOS_ERROR(name.data(), static_cast<int32_t>(name.size()), "SC_F35", 6, st);
            result = 6;
            break;
        }
        if (!starts(line, kStarts[i])) {
            report(kMsgBadHydraulic, in.number());
            result = 6;
            break;
        }
    }
    in.close("SC_F38");
    return result;
}

// Requires five opening lines in a fixed order before the hydraulic file is looked at, so a wrong
// main file is rejected whatever accompanies it.
int16_t check_isybau_new(Lines& in, const std::string& hydraulic) {
    static const char* const kStarts[5] = {"K ", "K ", "KS 1", "KS 2", "KS 3"};
    for (const char* prefix : kStarts) {
        std::string line;
        const int16_t st = in.next(line);
        if (st == 1) {
            report(kMsgEndOfFile, in.number());
            return kNoMatch;
        }
        if (st != 0) {
            DOS_ERROR("SC_FORMA", 8, "SC_F15", 6, st);
            return st < 0 ? st : kNoMatch;
        }
        if (!starts(line, prefix)) {
            report(kMsgNotNew, in.number());
            return kNoMatch;
        }
    }
    // Eight question marks stand for no hydraulic file, which settles origin 4 without a search.
    if (hydraulic.compare(0, 8, "????????") == 0) return 4;
    return check_hydraulic(hydraulic, in.number());
}

}  // namespace

// Returns the origin to import with, which for 4 and 5 may differ from the one asked for, or a
// negative status, or kNoMatch. Only the opening lines are looked at, so an accepted file can
// still fail in its reader.
int16_t SC_FORMA(const int16_t& origin, const char* name, int32_t name_len, const char* hydraulic,
                 int32_t hydraulic_len) {
    const std::string file = kanal::trimmed(name, name_len, 13);
    const std::string eyfile = kanal::trimmed(hydraulic, hydraulic_len, 13);
    if (origin < 1 || origin > 5) return kNoMatch;
    Lines in(file);
    if (!in.open()) {
        DOS_ERROR(file.data(), static_cast<int32_t>(file.size()), "SC_FO 05", 8, in.handle());
        // A handle of 0 also means not open, but it is no error status and so turns into kNoMatch.
        return in.handle() < 0 ? in.handle() : kNoMatch;
    }
    int16_t result = kNoMatch;
    if (origin == 1 || origin == 2) {
        std::string line;
        const int16_t st = in.next(line);
        // Origin 1 is recognised by a number in columns 42 to 48 of the first line, origin 2 by a
        // nonzero integer in columns 11 and 12. The status is tested first, so a failed read is
        // never parsed.
        const bool valid =
            st == 0 && (origin == 1 ? number_in(columns(line, 42, 48)) : nonzero_integer_in(columns(line, 11, 12)));
        if (valid)
            result = origin;
        else
            report(kMsgWrongFormat, in.number());
    } else if (origin == 3) {
        result = check_isybau_old(in);
    } else {
        result = check_isybau_new(in, eyfile);
    }
    // Closing by name reports a failure; the result of the check stands regardless.
    in.close("SC_F40");
    return result;
}

namespace {

std::string bits(int16_t word) {
    char field[20];
    std::memset(field, ' ', sizeof field);
    FORM_BIT2(field, sizeof field, word);
    return kanal::trimmed(field, sizeof field, sizeof field);
}

}  // namespace

// Lets the user choose origin, invert and derived values. Returns 0 after a confirmed dialog and 1
// otherwise, in which case neither the header nor the stored settings have changed.
int16_t SC_PAR(const int16_t& /*ignored*/, VS& header) {
    constexpr int16_t kMask = 9649, kHelp = 9534, kOrigins = 9619, kInverts = 9625;
    constexpr int16_t kCnfKind = 2, kCnfImport = 11800, kCnfSize = 80;
    constexpr int16_t kChoiceEntry = 12, kChoiceShown = 10;
    kanal::protocol("...Anfang SC_PAR");
    const int16_t flag = header.FLAG;
    // The dialog starts from the header's origin, with points going before missing coordinates if
    // both bits are set, and 92 when neither is.
    int16_t origin = (flag & kanal::kFromPoints) != 0 ? 91 : (flag & kanal::kNoCoords) != 0 ? 93 : 92;
    int16_t invert = 101;
    // The compute option starts ticked on each call and is not restored from the header, while the
    // other three are taken from the stored settings below.
    uint8_t compute = 1, diameter = 0, wall = 0, pipe_wall = 0;
    uint8_t record[kCnfSize];
    // Gives the options defined values before the read is attempted, since a failed read is only
    // reported.
    std::memset(record, 0, sizeof record);
    if (CNF_LES(kCnfKind, kCnfImport, velk::to_addr(record), kCnfSize) < 0)
        DOS_ERROR("SC_PAR", 6, "CNF_LES", 7, int16_t{-1});
    int16_t word = 0;
    // The option word sits at bytes 2 and 3; memcpy reads it without assuming alignment. The rest
    // of the record is carried along and written back as it was.
    std::memcpy(&word, record + 2, sizeof word);
    kanal::protocol("...L PROJ.BFLAG :" + bits(word));
    diameter = (word & 64) != 0;
    wall = (word & 128) != 0;
    pipe_wall = (word & 256) != 0;
    // Bit 32 goes before bit 2, and with neither set the choice stays 101.
    if ((word & 32) != 0)
        invert = 101;
    else if ((word & 2) != 0)
        invert = 102;

    using namespace velk::mask;
    const uint16_t flags = kOwnWindow | kFramed | kStandardButtons;
    const int16_t centred = 1000;
    const int32_t fifth = 0;
    const int16_t mask = MSK_NEU(flags, kMask, centred, centred, fifth);
    if (mask < 0) return 1;
    // The objects are given the addresses of the local variables, so those must stay alive until
    // the dialog has run and its objects are deleted.
    const int16_t objects[6] = {
        EDK_PTX(int16_t{0}, kChoiceShown, velk::to_addr(&origin), kOrigins, kChoiceEntry, int16_t{1}),
        EDK_PTX(int16_t{0}, kChoiceShown, velk::to_addr(&invert), kInverts, kChoiceEntry, int16_t{2}),
        MAF_JANE(int16_t{0}, velk::to_addr(&compute), int16_t{0}, int16_t{3}),
        MAF_JANE(int16_t{0}, velk::to_addr(&diameter), int16_t{0}, int16_t{4}),
        MAF_JANE(int16_t{0}, velk::to_addr(&wall), int16_t{0}, int16_t{5}),
        MAF_JANE(int16_t{0}, velk::to_addr(&pipe_wall), int16_t{0}, int16_t{6}),
    };
    // Stays cancelled if one of the objects could not be made, so that case runs through the same
    // clean-up and returns 1.
    int16_t result = kCancelled;
    if (std::all_of(std::begin(objects), std::end(objects), [](int16_t h) { return h > 0; })) {
        for (int16_t i = 0; i < 6; ++i) MSK_FELD(int16_t{1}, objects[i], static_cast<int16_t>(i + 1), mask);
        // The dialog's help topic replaces the current one and is put back right after the dialog.
        const int16_t help_before = IHILFE(kHelp);
        int16_t key = 0;
        result = MSK_BEARB(int16_t{0}, mask, key);
        IHILFE(help_before);
        if (result < 0) DOS_ERROR("SC_PAR", 6, "MSK_BEARB", 9, result);
    }
    // Only objects that were really created are deleted, and they go before the mask that held
    // them.
    for (int16_t h : objects)
        if (h > 0) POZ_LOE(h);
    MSK_LOE(mask);
    // Only OK stores: a mask that could not run was never confirmed, and
    // the import then writes nothing.
    if (!accepted(result)) return 1;

    int16_t f = header.FLAG;
    const int16_t origins = kanal::kFromFile | kanal::kNoCoords | kanal::kFromPoints;
    // All three origin bits are cleared first, so exactly the chosen one is set afterwards.
    f = static_cast<int16_t>(f & ~origins);
    f = static_cast<int16_t>(f | (origin == 91   ? kanal::kFromPoints
                                  : origin == 93 ? kanal::kNoCoords
                                                 : kanal::kFromFile));
    // Sets or clears one bit and leaves the others alone. Bits 32 and 2 are written as opposites,
    // and kValuesRead is set when compute is not ticked. The diameter and wall options go into the
    // stored word only, not into the header.
    const auto set = [](int16_t& w, int16_t bit, bool on) { w = static_cast<int16_t>(on ? (w | bit) : (w & ~bit)); };
    set(f, 32, invert == 101);
    set(f, 2, invert != 101);
    set(word, 32, invert == 101);
    set(word, 2, invert != 101);
    set(f, kanal::kValuesRead, compute == 0);
    set(word, 64, diameter != 0);
    set(word, 128, wall != 0);
    set(word, 256, pipe_wall != 0);
    header.FLAG = f;
    std::memcpy(record + 2, &word, sizeof word);
    kanal::protocol("...S PROJ.BFLAG :" + bits(word));
    // A failed store is reported but does not undo the choice: the header already carries it, and
    // the caller still gets 0.
    if (CNF_SHR(kCnfKind, kCnfImport, velk::to_addr(record), kCnfSize) < 0)
        DOS_ERROR("SC_PAR", 6, "CNF_SHR", 7, int16_t{-1});
    kanal::protocol("...Ende SC_PAR");
    return 0;
}

namespace {

// Carries out one import; own_protocol is a reference so that SC_RAHMEN can still delete the
// protocol object if memory runs out midway.
void import_run(const int16_t& flags, const int16_t& origin_in, const char* name, int32_t name_len,
                const char* hydraulic, int32_t hydraulic_len, const int16_t& network, const char* description,
                int32_t description_len, int16_t& status, int16_t& own_protocol) {
    constexpr int16_t kSettings = 11807;
    int16_t origin = origin_in;
    kanal::writer_begin(network, origin);
    std::string file = kanal::trimmed(name, name_len, 13);
    std::string eyfile = kanal::trimmed(hydraulic, hydraulic_len, 13);
    const std::string text = kanal::trimmed(description, description_len, 40);
    status = 0;
    // A host running its own protocol object keeps it; else the run gets one.
    if (POZ_HANDI("SC_MELD", 7, int16_t{0}) == 0) {
        const PozHandler handler = SC_MELD;
        own_protocol = POZ_NEU(int16_t{0}, handler, int16_t{screen::kPozNamed}, int16_t{0}, int16_t{0});
        if (own_protocol <= 0) {
            DOS_ERROR("SC_RAHMEN", 9, "SC_MELD", 7, int16_t{-1});
            own_protocol = 0;
        }
    }
    {
        int16_t a = origin, b = 0;
        POZ_NCALL(int16_t{1002}, "SC_MELD", 7, file.data(), &a);
        a = network;
        POZ_NCALL(int16_t{1003}, "SC_MELD", 7, &a, &b);
    }
    // Asking for the hydraulic variant without naming a file amounts to asking for origin 4.
    if (origin == 5 && eyfile.compare(0, 8, "????????") == 0) origin = 4;
    int16_t result = 0;
    const int16_t checked = SC_FORMA(origin, file.data(), static_cast<int32_t>(file.size()), eyfile.data(),
                                     static_cast<int32_t>(eyfile.size()));
    // No reader is called for a rejected file, but the closing steps below still run, so protocol
    // and work file are cleaned up.
    if (checked == kNoMatch || checked < 0) {
        status = 1;
    } else {
        // The check can turn 5 into 4 or 6 when the hydraulic file is missing or unsuitable, and 4
        // into 5 when a usable one was named.
        if (checked >= 4 && checked <= 6) origin = checked;
        // The writer is started again with the settled origin, before a reader puts out its first
        // line.
        kanal::writer_begin(network, origin);
        if (origin == kanal::kFlut)
            SC_FLUT(int16_t{0}, file.data(), static_cast<int32_t>(file.size()), text.data(),
                    static_cast<int32_t>(text.size()), result);
        else if (origin == kanal::kZeit)
            SC_ZEIT(int16_t{0}, file.data(), static_cast<int32_t>(file.size()), text.data(),
                    static_cast<int32_t>(text.size()), result);
        else if (origin == kanal::kIsyOld)
            SC_ISYBA(int16_t{0}, file.data(), static_cast<int32_t>(file.size()), text.data(),
                     static_cast<int32_t>(text.size()), result);
        else if (origin == kanal::kIsyHydraulic)
            SC_ISY(int16_t{1}, file.data(), static_cast<int32_t>(file.size()), eyfile.data(),
                   static_cast<int32_t>(eyfile.size()), text.data(), static_cast<int32_t>(text.size()), result);
        else
            SC_ISY(int16_t{0}, file.data(), static_cast<int32_t>(file.size()), "", 0, text.data(),
                   static_cast<int32_t>(text.size()), result);
    }
    const std::string kan = kanal::kan_name(network);
    // A line or the close that failed (a full disk) is known before the
    // protocol ends, so the run does not end as a clean one.
    if (const int32_t fault = kanal::writer_close(); fault < 0) {
        DOS_ERROR(kan.data(), static_cast<int32_t>(kan.size()), "SC_R10", 6,
                  static_cast<int16_t>(std::max<int32_t>(fault, INT16_MIN)));
        status = 1;
    }
    {
        int16_t b = 0;
        // The handler gets the address of status and may change it, which is why status is looked
        // at again below.
        POZ_NCALL(int16_t{1020}, "SC_MELD", 7, &status, &b);
    }
    if (own_protocol > 0) POZ_LOE(own_protocol);
    // Cleared so that the handler in SC_RAHMEN does not delete the object again if a later step
    // runs out of memory.
    own_protocol = 0;
    // A status of 2 after the closing message still counts as success. The reader's result is
    // applied afterwards, so a failed reader makes the run fail in either case.
    if (status == 2) status = 0;
    if (result != 0) status = 1;
    // Only a whole file takes the network file's place; a network file that
    // cannot be replaced (read-only, held by another program) is reported.
    int32_t refused = 0;
    if (!kanal::writer_finish(status == 0, &refused)) {
        if (refused < 0)
            DOS_ERROR(kan.data(), static_cast<int32_t>(kan.size()), "SC_R20", 6,
                      static_cast<int16_t>(std::max<int32_t>(refused, INT16_MIN)));
        status = 1;
    }
    int16_t none = 0, net = network;
    // Depends on the flag alone and so runs after failed imports too.
    if ((flags & 2) != 0) KZ_VER(int16_t{22}, none, kSettings);
    if (status == 0) {
        KZ_VER(int16_t{9}, net, kSettings);
        // The description is a convenience of the index; the file is whole.
        (void)INFOTWR(int16_t{0}, kan.data(), static_cast<int32_t>(kan.size()), text.data(),
                      static_cast<int32_t>(text.size()));
    } else if (!kanal::network_file_exists(network)) {
        // A failed run never replaces the network file: a network whose
        // previous file is kept stays listed, with its flags.
        KZ_VER(int16_t{2}, net, kSettings);
    }
}

}  // namespace

// Runs the import and turns a lack of memory into an ordinary failed status; exceptions of other
// types pass through to the caller.
void SC_RAHMEN(const int16_t& flags, const int16_t& origin_in, const char* name, int32_t name_len,
               const char* hydraulic, int32_t hydraulic_len, const int16_t& network, const char* description,
               int32_t description_len, int16_t& status) {
    // Declared outside the try block, like the active window below, because the handler needs both
    // after the run's own variables are gone.
    int16_t own_protocol = 0;
    const int16_t active = BF_INFO(int16_t{0});
    try {
        import_run(flags, origin_in, name, name_len, hydraulic, hydraulic_len, network, description, description_len,
                   status, own_protocol);
    } catch (const std::bad_alloc&) {
        // Work memory that cannot be had ends the run as a failed one: the
        // network file stays as it was, the work file goes, the user is told.
        (void)kanal::writer_finish(false, nullptr);  // not kept: the work file goes, nothing replaced
        // Zero means that the host's own protocol was in use or that the object has already been
        // deleted.
        if (own_protocol > 0) POZ_LOE(own_protocol);
        // The windows of the run went with their objects; the caller's
        // window is the active one again.
        if (active > 0 && BF_INFO(int16_t{0}) != active && screen::position_of(active) > 0) BFENAKT(int16_t{2}, active);
        DOS_ERROR("SC_RAHMEN", 9, "MEMORY", 6, int16_t{-1});
        status = 1;
    }
}
