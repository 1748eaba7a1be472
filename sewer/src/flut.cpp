// The FLUT import: a result file of one pipe per line in fixed columns,
// continuation lines adding catchment areas, and an optional structure
// file naming manhole types, becomes a network file.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "block/blockfile.h"
#include "block/blocks.h"
#include "filesys/fileio.h"
#include "internal.h"
#include "kanal/completion.h"
#include "kanal/frame.h"
#include "kanal/geometry.h"
#include "kanal/import.h"
#include "kanal/scinfo.h"
#include "kanal/writer.h"

namespace {

// Gathers consecutive lines with the same first 15 columns into one pipe: start_pipe fills cur_
// from the first line, add_area puts the areas of the others into a side file, and close_pipe
// checks the record and stores it in a working set once the key changes or the file ends.
// FlutImport::run drives this, and only after the last line does it work out ends and branches and
// write the records out. The member bad_ drops a single pipe, while ok_ and the local read_ok
// decide whether the import as a whole succeeds. SC_FLUT is the entry point.
constexpr int16_t kMsgField = 1014;
constexpr int16_t kWords = 9616, kProfiles = 9531;
// Both limits are also spelled out as numbers in the messages at the end of read_structures, so a
// change here needs one there.
constexpr size_t kMaxTypes = 36, kMaxStructures = 3000;

// The string is built from the length that SC_KONST hands back, not from a closing zero byte. A
// length of zero or less gives an empty string.
std::string word(int16_t code) {
    char value[55];
    int16_t length = 0;
    SC_KONST(0, kWords, code, int16_t{10}, value, sizeof value, length);
    return length > 0 ? std::string(value, static_cast<size_t>(length)) : std::string();
}

// Reads a text file line by line; false at its end or on a read error
// (`failed` then set).
class TextFile {
  public:
    // The parameter has already been moved from when the body runs, so the open has to use name_.
    // If the open fails the handle is not positive, and the destructor then closes nothing.
    explicit TextFile(std::string name) : name_(std::move(name)) {
        handle_ = C_OPEN(name_.data(), static_cast<int32_t>(name_.size()), int16_t{0});
    }
    ~TextFile() {
        if (handle_ > 0) (void)C_CLOSE(handle_);  // opened for reading: nothing to lose
    }
    TextFile(const TextFile&) = delete;
    TextFile& operator=(const TextFile&) = delete;
    bool open() const { return handle_ > 0; }
    bool next(std::string& line) {
        // A longer line is cut.
        int32_t length = 0;
        // Status 0 brings a line, 1 is the normal end and any other value is a read error. Since
        // next returns false for both of the latter, callers must look at `failed` after their
        // loop.
        const int16_t st = kanal::read_cut_line(handle_, line, length);
        if (st != 0) {
            failed = st != 1;
            return false;
        }
        // Counts only lines handed out, so the first line is number 1 and messages can name the
        // line just read.
        ++number;
        return true;
    }
    bool failed = false;
    int32_t number = 0;

  private:
    std::string name_;
    int16_t handle_ = 0;
};

// One object serves one import: the pipe check, the type tables and the counters are filled by run
// and never reset.
class FlutImport {
  public:
    FlutImport(const std::string& name, const std::string& description) : name_(name), text_(description) {
        K_PROJI(0, project_);
        std::memset(h_.NTEXT, ' ', sizeof h_.NTEXT);
        (void)VS_INI(0, h_);  // fills a record in memory: answers 0
        h_.NETZ = kanal::writer_network();
        h_.FLAG = static_cast<int16_t>(h_.FLAG | kanal::kFromFile);
        // The three digits of the network number replace the first three zeros: network 7 gives
        // FLU00700.FLA. The clamp to 0..999 keeps the number from needing more than those three
        // places.
        char area[] = "FLU00000.FLA";
        char digits[8];
        std::snprintf(digits, sizeof digits, "%03d", std::clamp<int>(h_.NETZ, 0, 999));
        std::memcpy(area + 3, digits, 3);
        area_name_ = area;
        structure_name_ = "FLU00000.FLI";
        // Only the fourth to sixth characters are taken over from the import file's name: FLU01200
        // as its stem leads to FLU01200.FLI. A shorter name leaves the zeros standing.
        for (size_t i = 3; i < 6 && i < name_.size(); ++i) structure_name_[i] = name_[i];
    }
    int16_t run();

  private:
    // Real fields are written in F12.3, integer fields in `width` places.
    static constexpr int kReal = 0;
    // Reports an unreadable field like value does, but never sets bad_, so the pipe stays in.
    double number(const std::string& line, size_t first, size_t last, int decimals, double old) {
        double v = 0;
        if (kanal::read_number(kanal::field_of(line, first, last), decimals, v)) return v;
        kanal::report_field(kMsgField, in_line_, static_cast<int16_t>(first), static_cast<int16_t>(last));
        return old;
    }
    // The field's value, or the old one when it cannot be read. A value the
    // network file cannot hold is reported and leaves the pipe out.
    template <typename T>
    T value(const std::string& line, size_t first, size_t last, int decimals, T old, int width = kReal) {
        double v = 0;
        if (!kanal::read_number(kanal::field_of(line, first, last), decimals, v)) {
            kanal::report_field(kMsgField, in_line_, static_cast<int16_t>(first), static_cast<int16_t>(last));
            return old;
        }
        T t = old;
        // The range test looks at t after the conversion, not at v, so it judges the number the
        // record will really hold. Width kReal selects the test for real fields, any other width
        // the one for integers.
        if (kanal::store(v, t) && (width == kReal ? kanal::fits_real(static_cast<double>(t))
                                                  : kanal::fits_integer(static_cast<double>(t), width)))
            return t;
        unfit(first, last);
        return old;
    }
    // A text of the pipe; one that cannot stand between quotes leaves the
    // pipe out.
    std::string text(const std::string& line, size_t first, size_t last) {
        std::string t = kanal::field_of(line, first, last);
        if (!kanal::quotable(t)) unfit(first, last);
        return t;
    }
    // Fields go on being read after this, so one bad line can report several columns; close_pipe
    // later acts on the flag.
    void unfit(size_t first, size_t last) {
        kanal::report_field(kMsgField, in_line_, static_cast<int16_t>(first), static_cast<int16_t>(last));
        bad_ = true;
    }
    void read_structures();
    std::string type_of(const char (&manhole)[18]) const;
    void start_pipe(const std::string& line);
    void add_area(const std::string& line);
    bool close_pipe();

    std::string name_, text_, area_name_, structure_name_;
    K_PROJ project_;
    VS h_;
    IS cur_;
    bool open_ = false;
    bool ok_ = true;
    bool bad_ = false;  // the pipe has a value the network file cannot hold
    // A pipe is closed only when the next key has been read, and by then in_line_ points at the
    // following pipe. pipe_line_ keeps the pipe's own first line for the messages of close_pipe.
    int32_t in_line_ = 0, pipe_line_ = 0;
    kanal::PipeCheck pipes_;
    int16_t area_set_ = 0;
    // Byte offset of the next free place in the area set. It grows by 16 per stored area and is
    // also what FLPOS takes as the start of a pipe's areas.
    int32_t area_end_ = 0;
    std::unordered_map<char, std::string> types_;
    std::unordered_map<std::string, char> structures_;
};

// Fills types_ (code to type name) and structures_ (manhole to code). The two are joined only
// later in type_of, so type lines and structure lines may come in any order. The file is optional:
// if it cannot be opened, both maps stay empty and no pipe gets a type.
void FlutImport::read_structures() {
    TextFile in(structure_name_);
    if (!in.open()) return;
    bool types_full = false, structures_full = false;
    std::string line;
    while (in.next(line)) {
        double kind = 0;
        // Lines whose first two columns are no number are skipped without a message.
        if (!kanal::read_number(kanal::field_of(line, 1, 2), 0, kind)) continue;
        const int k = static_cast<int>(kind);
        if (k == 5) {
            const char code = kanal::field_of(line, 4, 4)[0];
            // A code already known may still be replaced when the table is full; only a new one is
            // refused. The same holds for the manholes below, and in both maps the last line read
            // wins.
            if (types_.count(code) == 0 && types_.size() >= kMaxTypes) {
                types_full = true;
                continue;
            }
            const std::string name = kanal::field_of(line, 42, 53);
            if (!kanal::quotable(name)) {
                kanal::protocol("...SC_FLUT: Schachttyp in Zeile " + std::to_string(in.number) +
                                " der Strukturdatei nicht lesbar");
                continue;
            }
            types_[code] = name;
        } else if (k == 12 || k == 41) {
            // Kinds 12 and 41 hold the same two facts in different columns. The name goes through
            // manhole_name here and again in type_of, because the lookup needs both sides in the
            // same form.
            const std::string n =
                kanal::manhole_name(k == 12 ? kanal::field_of(line, 82, 93) : kanal::field_of(line, 60, 71));
            const char code = k == 12 ? kanal::field_of(line, 94, 94)[0] : kanal::field_of(line, 72, 72)[0];
            if (structures_.count(n) == 0 && structures_.size() >= kMaxStructures) {
                structures_full = true;
                continue;
            }
            structures_[n] = code;
        }
    }
    if (types_full) kanal::protocol("...SC_FLUT: mehr als 36 Schachttypen, der Rest bleibt ungelesen");
    if (structures_full) kanal::protocol("...SC_FLUT: mehr als 3000 Bauwerke, der Rest bleibt ungelesen");
    // After a read error the entries found so far stay in use and the import goes on; ok_ is not
    // touched.
    if (in.failed) {
        KAN_MELDUNG m{};
        if (MLD_LES(int16_t{1}, int16_t{9628}, int16_t{1001}, &m) > 0) {
            kanal::fill(name_);
            kanal::show(int16_t{256}, int16_t{0}, int16_t{-1}, m.help, int16_t{0});
        }
    }
}

// Looks up the manhole's code first and that code's name second. A gap in either step gives an
// empty string, which callers take as leaving STYP alone.
std::string FlutImport::type_of(const char (&manhole)[18]) const {
    const auto s = structures_.find(kanal::manhole_name(kanal::trimmed(manhole, 18, 18)));
    if (s == structures_.end()) return {};
    const auto t = types_.find(s->second);
    return t == types_.end() ? std::string() : t->second;
}

// Every field starts from the value IS_INI left in cur_, and that value is passed to value as the
// old one, so an unreadable number keeps the default. bad_ is cleared first, as it may still be
// set from the pipe before.
void FlutImport::start_pipe(const std::string& line) {
    (void)IS_INI(0, cur_);  // fills a record in memory: answers 0
    open_ = true;
    bad_ = false;
    pipe_line_ = in_line_;
    int16_t groups[4] = {};
    bool any = false;
    for (int g = 0; g < 4; ++g) {
        // The four groups lie in columns 4-5, 6-7, 8-9 and 10-11.
        groups[g] = value(line, static_cast<size_t>(4 + 2 * g), static_cast<size_t>(5 + 2 * g), 0, int16_t{0}, 2);
        any = any || groups[g] != 0;
    }
    // Groups 1, 2, 0 and 0 become 01.02.00.00. With all four zero NRKA keeps its initial value, so
    // no number made of zeros arises.
    if (any) {
        char nr[16];
        std::snprintf(nr, sizeof nr, "%02d.%02d.%02d.%02d", groups[0] % 100, groups[1] % 100, groups[2] % 100,
                      groups[3] % 100);
        kanal::put_text(cur_.NRKA, sizeof cur_.NRKA, nr);
        K_NUMMER(0, cur_.NRKA, sizeof cur_.NRKA);
    }
    // A field that is not numeric is reported, yet its text is still stored in the next step and
    // the pipe is kept.
    number(line, 13, 15, 0, 0);  // checked only
    kanal::put_text(cur_.HNR, sizeof cur_.HNR, text(line, 13, 15));
    kanal::info_message(kanal::info::kReadChannel, &cur_);
    kanal::put_text(cur_.STR, sizeof cur_.STR, text(line, 17, 36));
    const char medium = static_cast<char>(std::toupper(static_cast<unsigned char>(kanal::field_of(line, 38, 38)[0])));
    // A character not listed leaves the field blank rather than taking
    // whatever word was looked up last.
    if (medium == 'R' || medium == 'S' || medium == 'M')
        kanal::put_text(cur_.MEDIUM, sizeof cur_.MEDIUM, word(medium == 'R' ? 1004 : medium == 'S' ? 1005 : 1006));
    const char state = static_cast<char>(std::toupper(static_cast<unsigned char>(kanal::field_of(line, 40, 40)[0])));
    if (state == ' ' || state == 'P' || state == 'F')
        kanal::put_text(cur_.HSTAT, sizeof cur_.HSTAT, word(state == ' ' ? 1001 : state == 'P' ? 1002 : 1003));
    cur_.LENEIN = value(line, 42, 48, 2, cur_.LENEIN);
    cur_.OKD = value(line, 56, 62, 2, cur_.OKD);
    cur_.SA = value(line, 63, 69, 2, cur_.SA);
    cur_.reserved1 = value(line, 70, 76, 2, cur_.reserved1);
    cur_.SE = value(line, 77, 83, 2, cur_.SE);
    cur_.FLGR = value(line, 85, 89, 2, cur_.FLGR);
    cur_.FLBEF = value(line, 91, 93, 0, cur_.FLBEF, 3);
    cur_.PKZ = value(line, 119, 120, 0, cur_.PKZ, 2);
    char profile[40];
    int16_t length = 0;
    // A code without a name leaves the profile blank, as the file gives none.
    (void)PKZ_LES(int16_t{1}, kProfiles, int16_t{cur_.PKZ}, profile, sizeof profile, length);
    // Copies the full width of the field, so PROART must not be wider than the 40 bytes of
    // profile.
    std::memcpy(cur_.PROART, profile, sizeof cur_.PROART);
    cur_.BPROF = value(line, 122, 125, 0, cur_.BPROF, 4);
    cur_.HPROF = value(line, 127, 130, 0, cur_.HPROF, 4);
    cur_.KB = value(line, 131, 136, 2, cur_.KB);
    cur_.FLEW = value(line, 147, 149, 0, cur_.FLEW, 3);
    cur_.QTEIL = value(line, 218, 225, 1, cur_.QTEIL);
    cur_.GEFEIN = value(line, 233, 239, 2, cur_.GEFEIN);
    cur_.QVOLL = value(line, 241, 245, 0, cur_.QVOLL);
    cur_.VVOLL = value(line, 246, 250, 1, cur_.VVOLL);
    cur_.AF = value(line, 252, 255, 0, cur_.AF);
    cur_.VTEIL = value(line, 271, 276, 2, cur_.VTEIL);
    cur_.WSA = value(line, 296, 302, 2, cur_.WSA);
    cur_.WSE = value(line, 303, 309, 2, cur_.WSE);
    kanal::put_text(cur_.MAT, sizeof cur_.MAT, text(line, 325, 328));
    const std::string area = text(line, 330, 334);
    kanal::put_text(cur_.AEZNR, sizeof cur_.AEZNR, area);
    kanal::put_text(cur_.FLNR, sizeof cur_.FLNR, area);
    const std::string a = kanal::manhole_name(kanal::field_of(line, 336, 347));
    const std::string e = kanal::manhole_name(kanal::field_of(line, 349, 360));
    // An invalid name is still stored below, but the mark set here makes close_pipe drop the pipe.
    if (!kanal::valid_manhole(a)) unfit(336, 347);
    if (!kanal::valid_manhole(e)) unfit(349, 360);
    kanal::put_text(cur_.AKNOT, sizeof cur_.AKNOT, a);
    kanal::put_text(cur_.SKNOT, sizeof cur_.SKNOT, a);
    kanal::put_text(cur_.EKNOT, sizeof cur_.EKNOT, e);
    cur_.EHA = value(line, 371, 377, 2, cur_.EHA);
    cur_.EHE = value(line, 378, 384, 2, cur_.EHE);
    // Needs AKNOT, so it has to come after the manhole names are stored.
    const std::string type = type_of(cur_.AKNOT);
    if (!type.empty()) kanal::put_text(cur_.STYP, sizeof cur_.STYP, type);
}

// Handles a continuation line of the open pipe. An unfit value here sets bad_ and so drops the
// whole pipe, not just this area.
void FlutImport::add_area(const std::string& line) {
    uint8_t r[16] = {};
    const std::string n = text(line, 330, 334);
    const float area = value(line, 85, 89, 2, 0.0f);
    const int16_t paved = value(line, 91, 93, 0, int16_t{0}, 3);
    const int16_t people = value(line, 147, 149, 0, int16_t{0}, 3);
    // A line with only a paved share and neither area nor people adds nothing.
    if (area == 0 && people == 0) return;
    // Without an area set the pipes are still imported, only without their areas.
    if (bad_ || area_set_ <= 0) return;
    // Record layout: 5 bytes name, 4 bytes area, 2 bytes paved share, 2 bytes people, and 3 bytes
    // that stay zero. The copy relies on the field coming back in its full width of 5.
    std::memcpy(r, n.data(), 5);
    std::memcpy(r + 5, &area, 4);
    std::memcpy(r + 9, &paved, 2);
    std::memcpy(r + 11, &people, 2);
    // Areas of a pipe lie one after another, so start and count are enough to find them. If the
    // first pipe has two areas, it gets FLPOS 0 and FLANZ 2, and the next pipe with areas starts
    // at 32.
    if (cur_.FLANZ == 0) cur_.FLPOS = area_end_;
    if (area_end_ > INT32_MAX - 16 || BLK_DSHR(area_set_, area_end_, velk::to_addr(r), int16_t{16}) != 16) {
        DOS_ERROR(area_name_.data(), static_cast<int32_t>(area_name_.size()), "SCF_30", 6, int16_t{-1});
        ok_ = false;
        return;
    }
    area_end_ += 16;
    cur_.FLANZ = static_cast<int16_t>(cur_.FLANZ + 1);
}

// False means only that the record could not be stored. A pipe left out for its contents gives
// true, so the import carries on with the next one.
bool FlutImport::close_pipe() {
    if (!open_) return true;
    open_ = false;
    // A pipe the network file could not take back is left out; what was
    // wrong with it is in the protocol.
    if (bad_) return true;
    if (kanal::unwritable(cur_) != nullptr) {
        kanal::report_line(pipe_line_);
        return true;
    }
    // Comes after the other checks, so a pipe already rejected is never entered and cannot make a
    // later one count as a duplicate.
    switch (pipes_.add(cur_)) {
        case kanal::PipeCheck::kSameManhole: kanal::report_field(kMsgField, pipe_line_, 349, 360); return true;
        case kanal::PipeCheck::kTwice: kanal::report_field(kMsgField, pipe_line_, 336, 360); return true;
        case kanal::PipeCheck::kNone: break;
    }
    // Records are numbered from 1, and NSATZ goes up only after the write has succeeded, so it
    // always equals the last stored record. The limit keeps the 16-bit counter from overflowing.
    if (h_.NSATZ >= INT16_MAX || !kanal::write_record(h_.LUN, h_.NSATZ + 1, cur_)) {
        DOS_ERROR("SC_FLUT", 7, "BDSHR", 5, int16_t{-1});
        return false;
    }
    ++h_.NSATZ;
    return true;
}

// Returns 0 only when every step has succeeded and the writer reports no error; a cancelled SC_PAR
// or an import without pipes gives 1.
int16_t FlutImport::run() {
    kanal::InfoWindow window;
    h_.LUN = BLKDAUF(int16_t{0}, "", 0);
    if (h_.LUN <= 0) {
        DOS_ERROR("SC_FLUT", 7, "BLKDAUF", 7, int16_t{h_.LUN});
        return 1;
    }
    // Must come before the first pipe, because start_pipe already asks for manhole types.
    read_structures();
    // A file that stays is not read by the set, and its write replaces it.
    (void)C_UNLINK(area_name_.data(), static_cast<int32_t>(area_name_.size()));
    area_set_ = BLKDAUF(int16_t{1}, area_name_.data(), static_cast<int32_t>(area_name_.size()));
    if (area_set_ <= 0) {
        DOS_ERROR(area_name_.data(), static_cast<int32_t>(area_name_.size()), "SCF_20", 6, area_set_);
        // Zero marks the set as absent for add_area and for the closing step; the import itself
        // continues.
        area_set_ = 0;
    }
    int16_t result = 1;
    bool read_ok = true;
    {
        // The inner block closes the input file before the sets are finished and the network is
        // written.
        TextFile in(name_);
        if (!in.open()) {
            DOS_ERROR("SC_FLUT", 7, "OPEN", 4, int16_t{-1});
            read_ok = false;
        }
        std::string line, key;
        while (read_ok && in.next(line)) {
            in_line_ = in.number;
            // Only neighbouring lines are joined: the same key further down, after another one,
            // starts a new pipe.
            const std::string this_key = kanal::field_of(line, 1, 15);
            if (open_ && this_key == key) {
                add_area(line);
                continue;
            }
            // A failed store does not stop the reading, so later lines still get their messages,
            // but nothing is written in the end.
            if (!close_pipe()) ok_ = false;
            key = this_key;
            start_pipe(line);
        }
        if (in.failed) read_ok = false;
        // The last pipe has no following line to close it. After a read error it is not stored, as
        // its continuation lines may be incomplete.
        if (read_ok && !close_pipe()) ok_ = false;
    }
    if (area_set_ > 0) {
        const int16_t mode = area_end_ > 0 ? int16_t{3} : int16_t{2};
        if (BLKDZU(mode, area_set_) != 0)
            DOS_ERROR(area_name_.data(), static_cast<int32_t>(area_name_.size()), "SCF_80", 6, int16_t{-1});
        area_set_ = 0;
    }
    if (!read_ok) {
        KAN_MELDUNG m{};
        if (MLD_LES(int16_t{1}, int16_t{9628}, int16_t{1001}, &m) > 0) {
            kanal::fill(name_);
            kanal::show(int16_t{256}, int16_t{0}, int16_t{-1}, m.help, int16_t{0});
        }
    } else if (ok_) {
        // A network without its end manholes or branches is not written.
        if (SC_ENDS(0, h_) != 0) ok_ = false;
        kanal::info_message(kanal::info::kBranches, nullptr);
        // Skipped when SC_ENDS has failed, whereas SC_SPKT below runs in either case.
        if (ok_ && SC_VERZW(0, h_) != 0) ok_ = false;
        SC_SPKT(0, h_);
        // Without a manhole there is no network to write.
        bool cancelled = true;
        if (ok_ && h_.NSATZ > 0) {
            kanal::info_message(kanal::info::kBack, nullptr);
            cancelled = SC_PAR(0, h_) != 0;
            kanal::info_message(kanal::info::kForward, nullptr);
        }
        if (!cancelled) {
            SC_KOPF(0);
            SC_PROJEKT(0, project_);
            SC_NETZ(int16_t{h_.NETZ}, h_, text_.data(), static_cast<int32_t>(text_.size()));
            // The counter is 32 bits wide because NSATZ can reach 32767, where a 16-bit one could
            // not step past the end.
            for (int32_t i = 1; i <= h_.NSATZ && ok_; ++i) {
                IS r;
                if (!kanal::read_record(h_.LUN, i, r)) {
                    DOS_ERROR("SC_FLUT", 7, "BDLES", 5, int16_t{-1});
                    ok_ = false;
                    break;
                }
                kanal::info_message(kanal::info::kWriteChannel, &r);
                // Looks the type up by AKNOT as the record now stands, so a record that did not
                // come from start_pipe can get one too.
                const std::string type = type_of(r.AKNOT);
                if (!type.empty()) kanal::put_text(r.STYP, sizeof r.STYP, type);
                if (r.FLAG == 0 || r.FLAG == 100) SC_SCHACHT(0, r);
                // A record with the end mark $$END has no pipe behind it, so at most its manhole
                // is written.
                if (std::memcmp(r.EKNOT, "$$END", 5) != 0) SC_HALTUNG(0, r);
            }
            result = ok_ && kanal::writer_ok() ? 0 : 1;
        }
    }
    if (BLKDZU(int16_t{2}, int16_t{h_.LUN}) != 0) DOS_ERROR("SC_FLUT", 7, "BLKDZU", 6, int16_t{-1});
    // Cleared before KANVER gets the header, so that the number of the closed set is not passed
    // on.
    h_.LUN = 0;
    kanal::put_text(h_.NTEXT, sizeof h_.NTEXT, text_);
    int16_t st = 0;
    KANVER(int16_t{2}, h_, st);
    window.close();
    // The area file serves this run only and is removed on success and failure alike.
    if (FILEXI(area_name_.data(), static_cast<int32_t>(area_name_.size())) == 1 &&
        C_UNLINK(area_name_.data(), static_cast<int32_t>(area_name_.size())) != 0)
        DOS_ERROR(area_name_.data(), static_cast<int32_t>(area_name_.size()), "SCF_90", 6, int16_t{-1});
    return result;
}

}  // namespace

// Name and description are cut to 13 and 40 characters; result is set on every return, to 0 or 1.
void SC_FLUT(const int16_t& /*mode*/, const char* name, int32_t name_len, const char* description,
             int32_t description_len, int16_t& result) {
    FlutImport run(kanal::trimmed(name, name_len, 13), kanal::trimmed(description, description_len, 40));
    result = run.run();
}
