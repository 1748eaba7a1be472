// The KanZEIT and KanFLUT import: an interface file of numbered record
// kinds, one group of records per pipe number, becomes a network file.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "block/blocks.h"
#include "filesys/fileio.h"
#include "internal.h"
#include "kanal/completion.h"
#include "kanal/frame.h"
#include "kanal/geometry.h"
#include "kanal/import.h"
#include "kanal/scinfo.h"
#include "kanal/writer.h"
#include "screen/registry.h"

namespace {

// A protocol entry built with kMsgField or kMsgWarning names a line and a column range, while
// kMsgKind is given the line number and a zero.
constexpr int16_t kMsgField = 1014, kMsgKind = 1008, kMsgWarning = 1015;
// The widest column range a protocol line can name.
constexpr int32_t kWidestRange = 127;
// First number handed to SC_KONST by word(); the code picks the entry under it.
constexpr int16_t kWords = 9616;

// The length SC_KONST reports decides the result, not a terminator in the buffer. A length of zero
// or less gives an empty string, so a word that could not be fetched is stored as no text.
std::string word(int16_t code) {
    char value[55];
    int16_t length = 0;
    SC_KONST(0, kWords, code, int16_t{10}, value, sizeof value, length);
    return length > 0 ? std::string(value, static_cast<size_t>(length)) : std::string();
}

// Gathers the lines of one pipe number in cur_ and turns them into one record of a block file set.
// run() drives it: handle() fills cur_ line by line, flush() checks and stores it when the number
// changes, and the network file is written from the stored records at the end. An object serves
// one import, since line counters, pipes_ and ok_ are not reset.
class ZeitImport {
  public:
    // FLAG loses bit 32 and gains bit 2 whatever VS_INI left there, for example 33 becomes 3.
    // fresh() comes last so that the first group starts from an initialised record.
    ZeitImport(const std::string& name, const std::string& description) : name_(name), text_(description) {
        K_PROJI(0, project_);
        std::memset(h_.NTEXT, ' ', sizeof h_.NTEXT);
        (void)VS_INI(0, h_);  // fills a record in memory: answers 0
        h_.NETZ = kanal::writer_network();
        h_.FLAG = static_cast<int16_t>((h_.FLAG & ~32) | 2);
        fresh();
    }
    // 0 the network file was written; 1 it was not.
    int16_t run();

  private:
    // Real fields are written in F12.3, integer fields in `width` places.
    static constexpr int kReal = 0;
    // Columns count from 1 and both ends belong to the field. An unreadable field is reported but
    // does not set bad_, so the pipe is still stored with what the field held before.
    bool number(const std::string& line, size_t first, size_t last, int decimals, double& v) {
        if (kanal::read_number(kanal::field_of(line, first, last), decimals, v)) return true;
        kanal::report_field(kMsgField, line_no_, static_cast<int16_t>(first), static_cast<int16_t>(last));
        return false;
    }
    // The field's value, or the old one when it cannot be read. A value the
    // network file cannot hold is reported and leaves the pipe out.
    template <typename T>
    T value(const std::string& line, size_t first, size_t last, int decimals, T old, int width = kReal) {
        double v = 0;
        if (!number(line, first, last, decimals, v)) return old;
        T t = old;
        // store() has to come first because it fills t. The limits are then tested on the
        // converted value, which is the one that would be written, and not on v. A width of 0
        // selects the test for real fields.
        if (kanal::store(v, t) && (width == kReal ? kanal::fits_real(static_cast<double>(t))
                                                  : kanal::fits_integer(static_cast<double>(t), width)))
            return t;
        unfit(first, last);
        return old;
    }
    // A text of the pipe; one that cannot stand between quotes leaves the
    // pipe out.
    std::string text_of(const std::string& line, size_t first, size_t last) {
        // The text is returned even when it is not quotable. That does no harm because unfit() has
        // marked the pipe and flush() drops it before anything is stored.
        std::string t = kanal::field_of(line, first, last);
        if (!kanal::quotable(t)) unfit(first, last);
        return t;
    }
    // A text of the project or the network: blank when it cannot be written.
    std::string free_text(const std::string& line, size_t first, size_t last) {
        // Unlike text_of() this leaves bad_ alone: the texts of kinds 1 to 3 belong to no pipe, so
        // a bad one must not cost the pipe being gathered.
        std::string t = kanal::field_of(line, first, last);
        if (kanal::quotable(t)) return t;
        kanal::report_field(kMsgField, line_no_, static_cast<int16_t>(first), static_cast<int16_t>(last));
        return std::string();
    }
    // The mark stays until fresh(), and reading goes on, so further faults in the same group reach
    // the protocol too.
    void unfit(size_t first, size_t last) {
        kanal::report_field(kMsgField, line_no_, static_cast<int16_t>(first), static_cast<int16_t>(last));
        bad_ = true;
    }
    // The line numbers are left alone on purpose: flush() calls this first and still needs
    // group_line_ and names_line_ for its reports.
    void fresh() {
        (void)IS_INI(0, cur_);  // fills a record in memory: answers 0
        bad_ = false;
        named_ = false;
    }
    void flush();
    void handle(const std::string& line, int kind);

    std::string name_, text_;
    K_PROJ project_;
    VS h_;
    IS cur_;
    // Set by a kind 10 line. While it is false flush() stores nothing.
    bool open_ = false;
    // Once false it stays false; run() then writes no network file, or answers 1 if writing had
    // already begun.
    bool ok_ = true;
    bool bad_ = false;    // the pipe has a value the network file cannot hold
    bool named_ = false;  // its manholes were read
    // line_no_ counts the lines read from 1. group_line_ is the line that opened the pipe,
    // names_line_ the latest line with manhole names.
    int32_t line_no_ = 0, group_line_ = 0, names_line_ = 0;
    // Lives as long as the import, so a pipe is compared with those of all earlier groups and not
    // just the one before.
    kanal::PipeCheck pipes_;
};

// The record and its marks are copied and the members reset before the first check, so whichever
// way this returns, the next group starts clean. Clearing open_ makes a second call without a new
// kind 10 line do nothing.
void ZeitImport::flush() {
    if (!open_) return;
    open_ = false;
    IS r = cur_;
    const bool bad = bad_, named = named_;
    fresh();
    // A pipe the network file could not take back is left out; what was
    // wrong with it is in the protocol.
    if (bad) return;
    if (!named) {
        kanal::report_line(group_line_);
        return;
    }
    if (kanal::unwritable(r) != nullptr) {
        kanal::report_line(names_line_);
        return;
    }
    // Comes after the other checks so that a pipe already refused is not entered here and cannot
    // make a later good one look like a repeat. The columns reported are the end manhole for equal
    // names and both manholes for a repeated pipe.
    switch (pipes_.add(r)) {
        case kanal::PipeCheck::kSameManhole: kanal::report_field(kMsgField, names_line_, 23, 32); return;
        case kanal::PipeCheck::kTwice: kanal::report_field(kMsgField, names_line_, 13, 32); return;
        case kanal::PipeCheck::kNone: break;
    }
    std::memcpy(r.ISVER, "V007", 4);
    // Records are numbered from 1 and NSATZ goes up after a successful write, so it names the last
    // good record. With 32767 records the size test fails first and nothing more is written.
    if (h_.NSATZ >= INT16_MAX || !kanal::write_record(h_.LUN, h_.NSATZ + 1, r)) {
        DOS_ERROR("SC_ZEIT", 7, "BDSHR", 5, int16_t{-1});
        ok_ = false;
    } else {
        ++h_.NSATZ;
    }
}

// Each case reads fixed columns of its kind; an unlisted kind is passed over. Kinds 1 to 3 set
// texts of the project and network, the rest work on cur_ and do not store it themselves.
void ZeitImport::handle(const std::string& line, int kind) {
    const auto text = [&](size_t a, size_t b) { return text_of(line, a, b); };
    switch (kind) {
        case 1:
            kanal::put_text(project_.client, sizeof project_.client, free_text(line, 13, 67));
            kanal::put_text(project_.number, sizeof project_.number, free_text(line, 71, 80));
            break;
        case 2: kanal::put_text(project_.text, sizeof project_.text, free_text(line, 13, 67)); break;
        case 3: {
            // Replaces the description the import was started with. The length comes from t
            // because free_text() returns an empty string for a text that cannot be written.
            const std::string t = free_text(line, 13, 42);
            text_ = kanal::trimmed(t.data(), static_cast<int32_t>(t.size()), 30);
            break;
        }
        case 10: {
            // A second kind 10 line in the same group keeps the first line number, so a report
            // about missing manholes points to where the pipe began.
            if (!open_) group_line_ = line_no_;
            open_ = true;
            // A line may end before these columns; a blank then stands in and matches none of the
            // codes below.
            const char state = line.size() >= 17 ? line[16] : ' ';
            const char medium = line.size() >= 18 ? line[17] : ' ';
            // A value not listed leaves the field blank rather than taking
            // whatever word was looked up last.
            if (state == '0' || state == '1')
                kanal::put_text(cur_.HSTAT, sizeof cur_.HSTAT, word(state == '0' ? 1002 : 1001));
            // Codes 0, 1 and 3 are looked up as 1004, 1005 and 1006; a 2 is not in the list and
            // changes nothing.
            if (medium == '0' || medium == '1' || medium == '3')
                kanal::put_text(cur_.MEDIUM, sizeof cur_.MEDIUM,
                                word(medium == '0'   ? 1004
                                     : medium == '1' ? 1005
                                                     : 1006));
            break;
        }
        case 11: {
            const std::string pipe = text(1, 10);
            kanal::put_text(cur_.HNR, sizeof cur_.HNR, kanal::trimmed(pipe.data(), 10, 10));
            // The names are judged by valid_manhole() after manhole_name() has converted them, so
            // the raw columns are fetched without the quoting test of text_of().
            const std::string a = kanal::manhole_name(kanal::field_of(line, 13, 22));
            const std::string e = kanal::manhole_name(kanal::field_of(line, 23, 32));
            names_line_ = line_no_;
            named_ = true;
            if (!kanal::valid_manhole(a)) unfit(13, 22);
            if (!kanal::valid_manhole(e)) unfit(23, 32);
            kanal::put_text(cur_.AKNOT, sizeof cur_.AKNOT, a);
            kanal::put_text(cur_.SKNOT, sizeof cur_.SKNOT, a);
            kanal::put_text(cur_.EKNOT, sizeof cur_.EKNOT, e);
            // Sent after the pipe number and the manholes are in cur_, as the message is given
            // that record.
            kanal::info_message(kanal::info::kReadPipe, &cur_);
            kanal::put_text(cur_.STR, sizeof cur_.STR, text(33, 48));
            // The field's present value is passed as the fallback, so an unreadable column leaves
            // what IS_INI or an earlier line put there.
            cur_.SA = value(line, 49, 55, 2, cur_.SA);
            cur_.SE = value(line, 56, 62, 2, cur_.SE);
            cur_.OKD = value(line, 63, 69, 2, cur_.OKD);
            cur_.reserved1 = value(line, 70, 76, 2, cur_.reserved1);
            break;
        }
        case 12: {
            cur_.LENEIN = value(line, 13, 18, 2, cur_.LENEIN);
            cur_.GEFEIN = value(line, 19, 23, 1, cur_.GEFEIN);
            double code = 0;
            // The code goes into a text field by way of an integer, so 7 is stored as "7" without
            // the padding of its three columns. A code of 0 also clears PKZ; other codes leave PKZ
            // as it was.
            if (number(line, 24, 26, 0, code)) {
                int16_t c = 0;
                if (kanal::store(code, c)) {
                    kanal::put_text(cur_.PROART, sizeof cur_.PROART, std::to_string(c));
                    if (c == 0) cur_.PKZ = 0;
                } else {
                    unfit(24, 26);
                }
            }
            cur_.HPROF = value(line, 27, 30, 0, cur_.HPROF, 4);
            cur_.BPROF = value(line, 31, 34, 0, cur_.BPROF, 4);
            kanal::put_text(cur_.MAT, sizeof cur_.MAT, text(35, 37));
            cur_.KB = value(line, 38, 41, 1, cur_.KB);
            break;
        }
        case 13: {
            double n = 0;
            int16_t digit = 0;
            // The one digit of column 13 fills both AEZNR and FLNR. If it cannot be read, both
            // keep their values.
            if (number(line, 13, 13, 0, n)) {
                if (kanal::store(n, digit)) {
                    kanal::put_text(cur_.AEZNR, sizeof cur_.AEZNR, std::to_string(digit));
                    kanal::put_text(cur_.FLNR, sizeof cur_.FLNR, std::to_string(digit));
                } else {
                    unfit(13, 13);
                }
            }
            cur_.FLGR = value(line, 14, 19, 0, cur_.FLGR);
            double paved = 0;
            // Rounded before it is stored as an integer, halves away from zero: 45.5 becomes 46.
            // The result must also fit three places, or the pipe is left out.
            if (number(line, 20, 24, 0, paved)) {
                int16_t p = 0;
                if (kanal::store(std::round(paved), p) && kanal::fits_integer(p, 3))
                    cur_.FLBEF = p;
                else
                    unfit(20, 24);
            }
            cur_.FLEW = value(line, 32, 35, 0, cur_.FLEW, 3);
            break;
        }
        case 15:
            cur_.QTEIL = value(line, 55, 62, 2, cur_.QTEIL);
            cur_.VTEIL = value(line, 63, 67, 2, cur_.VTEIL);
            cur_.QVOLL = value(line, 68, 75, 2, cur_.QVOLL);
            cur_.VVOLL = value(line, 76, 80, 2, cur_.VVOLL);
            break;
        // Columns 25 to 42 of this kind are not read.
        case 17:
            cur_.EHA = value(line, 13, 18, 2, cur_.EHA);
            cur_.WSA = value(line, 19, 24, 2, cur_.WSA);
            cur_.EHE = value(line, 43, 48, 2, cur_.EHE);
            cur_.WSE = value(line, 49, 54, 2, cur_.WSE);
            break;
        default: break;
    }
}

// The block file set is opened before the input, so from there on each return has to close it with
// BLKDZU. Both early returns answer 1.
int16_t ZeitImport::run() {
    kanal::InfoWindow window;
    h_.LUN = BLKDAUF(int16_t{0}, "", 0);
    if (h_.LUN <= 0) {
        DOS_ERROR("SC_ZEIT", 7, "BLKDAUF", 7, int16_t{h_.LUN});
        return 1;
    }
    // C_OPEN gets a copy, so name_ is still intact for the message about a failed read.
    std::string file = name_;
    const int16_t in = C_OPEN(file.data(), static_cast<int32_t>(file.size()), int16_t{0});
    if (in <= 0) {
        DOS_ERROR("SC_ZEIT", 7, "OPEN", 4, in);
        (void)BLKDZU(int16_t{2}, int16_t{h_.LUN});  // fails only for a set that is not open
        return 1;
    }
    // Closed on every way out, a refusal of memory among them.
    struct Closer {
        int16_t handle;
        ~Closer() {
            if (handle > 0) (void)C_CLOSE(handle);  // opened for reading: nothing to lose
        }
    } closer{in};
    std::string key;
    bool read_ok = true;
    for (;;) {
        std::string line;
        int32_t length = 0;
        // 1 means the end of the input, any other value but 0 a failed read. After a failed read
        // the group in hand is not stored and no network file is written.
        const int16_t st = kanal::read_cut_line(in, line, length);
        if (st == 1) break;
        if (st != 0) {
            read_ok = false;
            break;
        }
        ++line_no_;
        // Nothing is read beyond the format's columns: a longer line is cut,
        // and the protocol names what was passed over.
        if (length > kanal::kImportLine)
            kanal::report_field(kMsgWarning, line_no_, int16_t{kanal::kImportLine + 1},
                                static_cast<int16_t>(std::min<int32_t>(length, kanal::kImportLine + 1 + kWidestRange)));
        const std::string this_key = kanal::field_of(line, 1, 10);
        const std::string kind_text = kanal::field_of(line, 11, 12);
        double kind = 0;
        // A kind that comes to 0 falls through handle(), yet the line's key still counts below and
        // can end the group before it.
        if (!kanal::read_number(kind_text, 0, kind) || kind == 0) {
            int32_t a = line_no_;
            int16_t b = 0;
            POZ_NCALL(kMsgKind, "SC_MELD", 7, &a, &b);
            // Still handled by its two characters.
            kind = (std::isdigit(static_cast<unsigned char>(kind_text[0])) &&
                    std::isdigit(static_cast<unsigned char>(kind_text[1])))
                       ? (kind_text[0] - '0') * 10 + (kind_text[1] - '0')
                       : 0;
        }
        // The finished pipe must be stored before handle() puts the new line's values into cur_.
        // Groups are formed by neighbouring lines alone: the keys A, A, B, A make three groups. On
        // the first line no pipe is open and flush() returns at once.
        if (this_key != key) flush();
        key = this_key;
        handle(line, static_cast<int>(kind));
    }
    // Taken from the guard first, so the handle is not closed a second time when closer goes out
    // of scope.
    closer.handle = 0;
    if (C_CLOSE(in) != 0) DOS_ERROR("SC_ZEIT", 7, "CLOSE", 5, int16_t{-1});
    int16_t result = 1;
    if (!read_ok) {
        KAN_MELDUNG m{};
        if (MLD_LES(int16_t{1}, int16_t{9628}, int16_t{1001}, &m) > 0) {
            kanal::fill(name_);
            kanal::show(int16_t{256}, int16_t{0}, int16_t{-1}, m.help, int16_t{0});
        }
    } else {
        // No change of key follows the last group, so it is flushed here. The copy is taken first
        // because flush() empties cur_, and the end message still needs the record.
        IS last = cur_;
        flush();
        kanal::info_message(kanal::info::kEndManholes, &last);
        if (SC_ENDS(0, h_) != 0) ok_ = false;
        // A manhole with several outgoing pipes, and an end manhole that
        // several pipes reach, is written once, its outlets after it.
        if (SC_VERZW(0, h_) != 0) ok_ = false;
        SC_SPKT(0, h_);
        // Without a manhole there is no network to write.
        bool cancelled = true;
        // With a failure so far, or no record at all, SC_PAR is not asked and cancelled keeps its
        // true, which leaves the result at 1. The information window is told of the step before
        // and after the question.
        if (ok_ && h_.NSATZ > 0) {
            kanal::info_message(kanal::info::kBack, nullptr);
            cancelled = SC_PAR(0, h_) != 0;
            kanal::info_message(kanal::info::kForward, nullptr);
        }
        if (!cancelled) {
            SC_KOPF(0);
            SC_PROJEKT(0, project_);
            SC_NETZ(int16_t{h_.NETZ}, h_, text_.data(), static_cast<int32_t>(text_.size()));
            // The pipes are read back from the set instead of being kept in memory, so the writer
            // sees what SC_ENDS and SC_VERZW made of them. A failed read ends the loop and makes
            // the result 1.
            for (int32_t i = 1; i <= h_.NSATZ; ++i) {
                IS r;
                if (!kanal::read_record(h_.LUN, i, r)) {
                    DOS_ERROR("SC_ZEIT", 7, "BDLES", 5, int16_t{-1});
                    ok_ = false;
                    break;
                }
                kanal::info_message(kanal::info::kWritePipe, &r);
                // A record writes its manhole when FLAG is 0 or 100, and its pipe unless it ends
                // in "$$END". The name is compared over five characters because the field has a
                // fixed width and no terminator.
                if (r.FLAG == 0 || r.FLAG == 100) SC_SCHACHT(0, r);
                if (std::memcmp(r.EKNOT, "$$END", 5) != 0) SC_HALTUNG(0, r);
            }
            result = ok_ && kanal::writer_ok() ? 0 : 1;
        }
    }
    // Reached after a failed read and a cancelled import as well. LUN is cleared before the header
    // goes to KANVER, so that it does not carry the number of a closed set.
    if (BLKDZU(int16_t{2}, int16_t{h_.LUN}) != 0) DOS_ERROR("SC_ZEIT", 7, "BLKDZU", 6, int16_t{-1});
    h_.LUN = 0;
    kanal::put_text(h_.NTEXT, sizeof h_.NTEXT, text_);
    int16_t st = 0;
    KANVER(int16_t{2}, h_, st);
    window.close();
    return result;
}

}  // namespace

// The name is cut to 13 characters and the description to 40; a kind 3 line in the input can still
// replace the description. The result is 0 when the network file was written and 1 otherwise.
void SC_ZEIT(const int16_t& /*mode*/, const char* name, int32_t name_len, const char* description,
             int32_t description_len, int16_t& result) {
    ZeitImport run(kanal::trimmed(name, name_len, 13), kanal::trimmed(description, description_len, 40));
    result = run.run();
}
