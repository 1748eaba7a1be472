// The network file reader: keyword blocks into working records, records
// linked by their manholes, lengths, slopes and manhole sizes computed.
#include "kanal/reader.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "block/blockfile.h"
#include "block/blocks.h"
#include "filesys/fileio.h"
#include "internal.h"
#include "kanal/check.h"
#include "kanal/drawstate.h"
#include "kanal/frame.h"
#include "kanal/geometry.h"
#include "kanal/keywords.h"
#include "kanal/progress.h"
#include "kanal/reports.h"
#include "kanal/textutil.h"
#include "platform/files.h"
#include "ptbase/pdb.h"
#include "recedit/editor.h"
#include "recedit/linestore.h"
#include "velk/msgbox.h"
#include "velk/params.h"
#include "velk/ptv.h"
#include "velk/strutil.h"
#include "velk/tokens.h"

namespace {

constexpr int16_t kLineMax = 500;
constexpr int32_t kMaxRecords = 32767;
constexpr size_t kMaxFile = 256u << 20;
constexpr int16_t kMaxEditorHandle = 2000;
constexpr int kTableKeywords = 3;
constexpr int16_t kTxtDuplicatePipe = 9663, kHelpDuplicatePipe = 9664;
constexpr int16_t kTxtDuplicateManhole = 9661, kHelpDuplicateManhole = 9662;
constexpr int16_t kTxtNotFound = 9652;
constexpr int16_t kTxtProgress = 9639;
constexpr kanal::Progress::Tags kProgressTags{"POZ_N", "KANE_60", "POZ_L", "KANE_190"};
constexpr int16_t kHelpFileFaulty = 9927;

enum Keyword : int16_t { kPipe = 1, kManhole = 2, kProject = 3, kNet = 4, kOverflow = 5 };

#pragma pack(push, 1)
struct AreaRecord {
    char number[5];
    float size;
    int16_t sealed;
    int16_t inhabitants;
    char unused[3];
};
#pragma pack(pop)
static_assert(sizeof(AreaRecord) == 16, "area record");

constexpr size_t kNameSize = 18;  // of a manhole

// A name as the keyword scanner reads it (at most 20 characters).
struct Name {
    char text[20] = {};
    size_t size = 0;
    std::string_view view() const { return {text, size}; }
};

// The upper case of the system's text routines (NORMTX) for every character.
const std::array<char, 256>& upper_case() {
    static const std::array<char, 256> table = [] {
        std::array<char, 256> t{};
        for (int c = 0; c < 256; ++c)
            t[static_cast<size_t>(c)] = static_cast<char>(velk::strutil::upper(static_cast<uint8_t>(c)));
        return t;
    }();
    return table;
}

// Upper-cased, blanks removed, blank-padded to 18, as NORMTX makes it.
void manhole(const char* text, int16_t length, char (&out)[kNameSize]) {
    const std::array<char, 256>& upper = upper_case();
    size_t n = 0;
    for (int16_t i = 0; i < length && text[i] != '\0'; ++i)
        if (text[i] != ' ' && n < sizeof out) out[n++] = upper[static_cast<uint8_t>(text[i])];
    std::memset(out + n, ' ', sizeof out - n);
}

// A pipe as the duplicate check keys it: the start manhole as compared,
// the end manhole as written.
struct PipeKey {
    PipeKey(const char (&start_name)[kNameSize], std::string_view end_name) {
        std::memcpy(start, start_name, sizeof start);
        end_size = static_cast<uint8_t>(std::min(end_name.size(), sizeof end));
        std::memcpy(end, end_name.data(), end_size);
    }
    bool operator==(const PipeKey& o) const {
        return end_size == o.end_size && std::memcmp(start, o.start, sizeof start) == 0 &&
               std::memcmp(end, o.end, end_size) == 0;
    }
    char start[kNameSize];
    char end[kNameSize] = {};
    uint8_t end_size;
};
static_assert(offsetof(PipeKey, end) == offsetof(PipeKey, start) + kNameSize && kNameSize * 2 % 4 == 0,
              "both names as whole words");
// Both names a word at a time: the end name is zero behind its size.
struct PipeKeyHash {
    size_t operator()(const PipeKey& k) const {
        const char* const p = reinterpret_cast<const char*>(&k) + offsetof(PipeKey, start);
        uint32_t h = 0;
        for (size_t i = 0; i < 2 * kNameSize; i += 4) {
            uint32_t w = 0;
            std::memcpy(&w, p + i, sizeof w);
            h = (h ^ w) * 0x9E3779B1u;
            h ^= h >> 15;
        }
        return h;
    }
};

// The names of one file, each looked up once: a file repeats a few names
// on every line, and the keyword tables do not change while it is read.
class NameCache {
  public:
    // As kanal::match_name with the name's first ten characters.
    int16_t find(int table, const Name& name, const KAN_ENTRY*& found, int16_t& index) {
        const size_t n = std::min(name.size, kCompared);
        // The name's first ten characters as they stand (the scanner pads
        // a name with blanks, so a name gives one key), its length and its
        // table, as three words: compared and hashed a word at a time.
        Key key{};
        std::memcpy(key.w, name.text, kCompared);
        key.w[2] |= static_cast<uint32_t>(n) << 16 | static_cast<uint32_t>(table & 0xFF) << 24;
        const uint32_t h = (key.w[0] ^ key.w[1] * 0x85EBCA77u ^ key.w[2] * 0xC2B2AE3Du) * 0x9E3779B1u;
        const size_t set = (h >> kSetShift) * kWays;
        for (size_t way = 0; way < kWays; ++way) {
            const Slot& s = slots_[set + way];
            if (s.key.w[0] == key.w[0] && s.key.w[1] == key.w[1] && s.key.w[2] == key.w[2]) {
                found = s.found;
                index = s.index;
                return s.status;
            }
        }
        // Two names that meet in one set both stay: the older goes.
        uint8_t& older = older_[set / kWays];
        Slot& s = slots_[set + older];
        older = static_cast<uint8_t>((older + 1) % kWays);
        s.key = key;
        s.status = kanal::match_name(table, name.view().substr(0, n), s.found, s.index);
        found = s.found;
        index = s.index;
        return s.status;
    }

  private:
    static constexpr size_t kCompared = sizeof(KAN_ENTRY::word);
    static_assert(kCompared == 10 && sizeof(Name::text) >= kCompared, "a key is ten characters, length and table");
    static constexpr size_t kSets = 64, kWays = 2;
    static constexpr int kSetShift = 26;  // the top six bits of the hash pick the set
    static_assert(kSets == size_t{1} << (32 - kSetShift), "sets by the hash's top bits");
    // Zero in an unused slot: table 0 is never asked for.
    struct Key {
        uint32_t w[3];
    };
    struct Slot {
        Key key{};
        int16_t status = 0, index = 0;
        const KAN_ENTRY* found = nullptr;
    };
    std::array<Slot, kSets * kWays> slots_{};
    std::array<uint8_t, kSets> older_{};
};

// One value of a parameter line read into a field of the working record;
// st is the reader's status of the last value.
struct Value {
    // Fields by offset: the record is packed, so no reference may point into it.
    char* base;
    int16_t st = 0, len = 0;

    void text(char* field, int16_t size) {
        // The reader fills the size asked for with the text and blanks.
        char buf[64];
        velk::params::direct::text(buf, sizeof buf, std::min<int16_t>(size, sizeof buf), len, st);
        if (st == 0) {
            std::memset(field, ' ', static_cast<size_t>(size));
            std::memcpy(field, buf, static_cast<size_t>(std::clamp<int16_t>(len, 0, size)));
        }
    }
    void real(size_t offset) {
        float x = 0;
        std::memcpy(&x, base + offset, sizeof x);
        velk::params::direct::real4(x, st);
        if (st == 0) std::memcpy(base + offset, &x, sizeof x);
    }
    void dbl(double& v) {
        double x = v;
        velk::params::direct::real8(x, st);
        if (st == 0) v = x;
    }
    void longreal(size_t offset) {
        double x = 0;
        std::memcpy(&x, base + offset, sizeof x);
        dbl(x);
        if (st == 0) std::memcpy(base + offset, &x, sizeof x);
    }
    void integer(size_t offset) {
        int16_t x = 0;
        std::memcpy(&x, base + offset, sizeof x);
        velk::params::direct::int2(x, st);
        if (st == 0) std::memcpy(base + offset, &x, sizeof x);
    }
    // A value of a parameter the record does not keep.
    void skip() {
        char buf[64];
        velk::params::direct::text(buf, sizeof buf, int16_t{sizeof buf}, len, st);
    }
};

class Run {
  public:
    Run(int16_t flags, VS& caller) : flags_(flags), caller_(caller) {}
    int16_t go();
    // After work memory was refused: the run ends as a network not read,
    // nothing it opened left open.
    int16_t abandon();

  private:
    // ---- lines ----
    bool next_line(std::string_view& line);
    bool scan(std::string_view line, Name& first, int16_t& delimiter);
    static bool comment(std::string_view line) { return !line.empty() && line[0] == '*'; }

    // ---- reporting ----
    bool fail_syntax(int16_t code, int16_t status, std::string_view name = {}) {
        if (check_) {
            KAN_ENTRY e{};
            kanal::report_syntax_error(error_word_, code, e, name, status, block_line_, line_);
        }
        return false;
    }
    bool fail_name(int16_t table, int16_t status, kanal::NameKind kind, std::string_view name) {
        kanal::report_invalid_name(flags_, table, status, kind, name, line_no_);
        return false;
    }

    bool lookup(int table, const Name& name, KAN_ENTRY& e, int16_t& index, int16_t& status) {
        const KAN_ENTRY* found = nullptr;
        status = names_.find(table, name, found, index);
        if (found == nullptr) return false;
        e = *found;
        return true;
    }

    // ---- blocks ----
    bool keyword_line(int16_t code);
    // fresh: the working record is as IS_INI leaves it.
    bool pipe_line(bool overflow, bool fresh);
    bool manhole_line(bool fresh);
    bool parameters(int table, int16_t error_code, int32_t max_lines, int32_t max_pairs);
    bool parameter(int table, const KAN_ENTRY& e, int16_t index, int16_t error_code, std::string_view name);
    void pipe_parameter(Value& v, int16_t code, int16_t index);
    bool manhole_parameter(Value& v, int16_t code, std::string_view name);
    bool header_parameter(Value& v, int16_t code, std::string_view name);
    void word(Value& v, int value_table, int16_t& code);
    bool complete(int16_t code);
    bool put(int32_t n, const IS& r);
    void flush_area();
    bool read_point(const char* number, size_t len, double& e, double& n, double& h, int32_t* index);
    bool load_text();
    bool read_network(const std::string& area_name);
    void write_areas(const std::string& area_name);
    void drop_work_set();
    void show_stop() const;

    // ---- network ----
    void link();
    bool compute();

    int16_t flags_;
    VS& caller_;
    bool check_ = false;
    int16_t error_word_ = 0;
    VS h_{};
    std::string name_;
    int16_t file_ = 0;
    // Lines are views of text_, which stays as it is once read.
    std::string_view line_, pending_;
    bool has_pending_ = false;
    int32_t line_no_ = 0, pending_no_ = 0, block_line_ = 0, keyword_no_ = 0;
    std::vector<IS> recs_;
    int32_t n_ = 0;
    IS cur_{};
    bool fresh_ = false;  // cur_ as IS_INI leaves it
    std::unordered_map<std::string, int32_t> manholes_;
    std::unordered_map<PipeKey, int32_t, PipeKeyHash> pipes_;
    std::string areas_;
    int16_t first_area_ = -1;
    bool eof_ = false;
    bool read_failed_ = false;
    bool locked_ = false;
    bool loaded_ = false;
    int16_t editor_ = 0;  // the editor's line store the text came from
    std::string text_;
    size_t pos_ = 0;
    std::optional<kanal::Progress> progress_;
    NameCache names_;
};

// Where the line from `from` ends: at its carriage return. A line feed
// alone ends no line, as in the file layer's line reads.
size_t line_end(const std::string& text, size_t from) { return std::min(text.find('\r', from), text.size()); }

bool Run::next_line(std::string_view& line) {
    if (has_pending_) {
        has_pending_ = false;
        line = pending_;
        line_no_ = pending_no_;
        return true;
    }
    if (eof_) return false;
    if (!loaded_) {
        loaded_ = true;
        // The whole file at once; a line ends at its carriage return.
        std::string buf(65536, '\0');
        for (;;) {
            const int32_t n = C_READ4(file_, velk::to_addr(buf.data()), static_cast<int32_t>(buf.size()));
            if (n < 0) {
                DOS_ERROR("LRE1", 4, "KANE_80", 7, static_cast<int16_t>(std::max<int32_t>(n, INT16_MIN)));
                read_failed_ = true;
                eof_ = true;
                return false;
            }
            if (n == 0) break;
            if (text_.size() + static_cast<size_t>(n) > kMaxFile) {
                // Far beyond any network of 32767 records: not read.
                DOS_ERROR(name_.data(), static_cast<int32_t>(name_.size()), "KANE_80", 7, int16_t{-1});
                read_failed_ = true;
                eof_ = true;
                return false;
            }
            text_.append(buf.data(), static_cast<size_t>(std::min<int32_t>(n, static_cast<int32_t>(buf.size()))));
        }
        // Room for the names of every block at once: a block takes more
        // than a hundred characters, and no file holds more records.
        const size_t blocks = std::min<size_t>(text_.size() / 128, kMaxRecords);
        manholes_.reserve(blocks);
        pipes_.reserve(blocks);
        recs_.reserve(blocks);
    }
    if (pos_ >= text_.size()) {
        eof_ = true;
        return false;
    }
    const char* const text = text_.data() + pos_;
    const size_t end = line_end(text_, pos_);
    ++line_no_;
    if (progress_) progress_->advance(static_cast<int32_t>(std::min<size_t>(end - pos_, INT16_MAX)) + 2);
    line = std::string_view(text, std::min(end - pos_, static_cast<size_t>(kLineMax)));
    // The character after the carriage return is passed over, whatever it is.
    pos_ = std::min(end + 2, text_.size());
    return true;
}

// Sets the scanner on the line and reads its first name.
bool Run::scan(std::string_view line, Name& first, int16_t& delimiter) {
    line_ = line;
    velk::params::direct::line(line_.data(), static_cast<int32_t>(line_.size()), static_cast<int16_t>(line_.size()));
    int16_t length = 0;
    velk::params::direct::keyword(first.text, sizeof first.text, length, delimiter);
    if (delimiter == 9 || length <= 0) return false;
    first.size = static_cast<size_t>(std::min<int16_t>(length, sizeof first.text));
    return true;
}

// The editor line store that holds the network file, 0 when none does.
int16_t editor_handle(const std::string& name) {
    for (int16_t h = 1; h <= kMaxEditorHandle; ++h) {
        char stored[260];
        std::memset(stored, ' ', sizeof stored);
        int16_t st = 0;
        CDTNAM(int16_t{0}, h, stored, sizeof stored, st);
        if (st == -104) return 0;  // no file in the editor
        if (st < 0) continue;
        std::string n = kanal::trimmed(stored, sizeof stored, sizeof stored);
        const size_t slash = n.find_last_of("/\\:");
        if (slash != std::string::npos) n.erase(0, slash + 1);
        for (char& c : n) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (n == name) return h;
    }
    return 0;
}

bool Run::read_point(const char* number, size_t len, double& e, double& n, double& h, int32_t* index) {
    char nr[18];
    std::memset(nr, ' ', sizeof nr);
    std::memcpy(nr, number, std::min(len, sizeof nr));
    int32_t i = 0;
    const int16_t status = kanal::manhole_point(nr, sizeof nr, i, e, n, h);
    if (status != 0) {
        const int16_t mode = (flags_ & (kanal::kReadQuiet | kanal::kReadSilent)) != 0 ? int16_t{32} : int16_t{0};
        PKTFEHL(mode, status, nr, sizeof nr);
        return (flags_ & kanal::kReadQuiet) != 0;
    }
    if (index != nullptr) *index = i;
    return true;
}

bool Run::put(int32_t n, const IS& r) {
    if (n < 1 || n > kMaxRecords) {
        DOS_ERROR(name_.data(), static_cast<int32_t>(name_.size()), "KANE_105", 8, int16_t{-1});
        return false;
    }
    if (static_cast<size_t>(n) == recs_.size() + 1) {
        recs_.push_back(r);
        return true;
    }
    if (static_cast<size_t>(n) > recs_.size()) recs_.resize(static_cast<size_t>(n));
    recs_[static_cast<size_t>(n - 1)] = r;
    return true;
}

void Run::flush_area() {
    AreaRecord a{};
    std::memcpy(a.number, cur_.FLNR, sizeof a.number);
    a.size = cur_.FLGR;
    a.sealed = cur_.FLBEF;
    a.inhabitants = cur_.FLEW;
    std::memset(cur_.FLNR, ' ', sizeof cur_.FLNR);
    cur_.FLGR = 0;
    cur_.FLBEF = 0;
    cur_.FLEW = 0;
    if (a.size == 0 && a.inhabitants == 0) return;
    if (cur_.FLANZ == 0) cur_.FLPOS = static_cast<int32_t>(areas_.size());
    cur_.FLANZ = static_cast<int16_t>(cur_.FLANZ + 1);
    areas_.append(reinterpret_cast<const char*>(&a), sizeof a);
}

// A pipe parameter.
void Run::pipe_parameter(Value& v, int16_t code, int16_t index) {
    IS& r = cur_;
    switch (code) {
        case 11: v.text(r.HNR, sizeof r.HNR); break;
        case 12: v.text(r.NRKA, sizeof r.NRKA); break;
        case 13: v.real(offsetof(IS, GEFEIN)); break;
        case 14: v.longreal(offsetof(IS, LENEIN)); break;
        case 15: v.text(r.HTYP, sizeof r.HTYP); break;
        case 16: v.integer(offsetof(IS, BPROF)); break;
        case 17: v.text(r.MAT, sizeof r.MAT); break;
        case 18: v.integer(offsetof(IS, HPROF)); break;
        case 19: v.text(r.PROART, sizeof r.PROART); break;
        case 20: v.text(r.STR, sizeof r.STR); break;
        case 21: v.text(r.AEZNR, sizeof r.AEZNR); break;
        case 23: v.text(r.MEDIUM, sizeof r.MEDIUM); break;
        case 25: v.real(offsetof(IS, WSA)); break;
        case 26: v.real(offsetof(IS, WSE)); break;
        case 27: v.real(offsetof(IS, QVOLL)); break;
        case 28: v.real(offsetof(IS, VVOLL)); break;
        case 29: v.real(offsetof(IS, QTEIL)); break;
        case 30: v.real(offsetof(IS, VTEIL)); break;
        case 31: v.real(offsetof(IS, EHA)); break;
        case 32: v.real(offsetof(IS, EHE)); break;
        case 33: v.integer(offsetof(IS, PKZ)); break;
        case 34: v.real(offsetof(IS, AUSHUB)); break;
        case 35:
            if (first_area_ < 0)
                first_area_ = index;
            else if (index != first_area_ && first_area_ != 0)
                flush_area();
            v.text(r.FLNR, sizeof r.FLNR);
            break;
        case 36: v.real(offsetof(IS, FLGR)); break;
        case 37: v.integer(offsetof(IS, FLBEF)); break;
        case 38: v.integer(offsetof(IS, FLEW)); break;
        case 39: v.text(r.HSTAT, sizeof r.HSTAT); break;
        case 40: v.real(offsetof(IS, KB)); break;
        case 42: v.real(offsetof(IS, AF)); break;
        case 43: v.integer(offsetof(IS, HWD)); break;
        default: v.skip();
    }
}

// A manhole parameter; false for one a manhole may not have (reported).
bool Run::manhole_parameter(Value& v, int16_t code, std::string_view name) {
    IS& r = cur_;
    double x = 0;
    switch (code) {
        case 54: v.real(offsetof(IS, UFS)); break;
        case 55: return fail_syntax(0, 0, name);
        case 58: v.integer(offsetof(IS, SLANG)); break;
        case 60: v.integer(offsetof(IS, SWD)); break;
        case 61:
            v.dbl(x);
            if (v.st == 0 && (h_.FLAG & kanal::kFromFile) != 0) r.R1 = x;
            break;
        case 62:
            v.dbl(x);
            if (v.st == 0 && (h_.FLAG & kanal::kFromFile) != 0) r.H1 = x;
            break;
        case 63: v.text(r.STYP, sizeof r.STYP); break;
        default: v.skip();
    }
    return true;
}

// A word of a value table: its code, or st -1 when it is none (reported).
void Run::word(Value& v, int value_table, int16_t& code) {
    char buf[10];
    std::memset(buf, ' ', sizeof buf);
    velk::params::direct::text(buf, sizeof buf, int16_t{10}, v.len, v.st);
    if (v.st != 0) return;
    KAN_ENTRY e{};
    int16_t i = 0, s = 0;
    Name value;
    std::memcpy(value.text, buf, sizeof buf);
    value.size = static_cast<size_t>(std::clamp<int16_t>(v.len, 0, 10));
    if (!lookup(value_table, value, e, i, s)) {
        fail_name(static_cast<int16_t>(value_table), s, kanal::NameKind::kValue, std::string_view(buf, 10));
        v.st = -1;
        return;
    }
    code = e.code;
}

// A parameter of the network header.
bool Run::header_parameter(Value& v, int16_t code, std::string_view name) {
    int16_t value = 0;
    switch (code) {
        case 81: {
            char buf[60];
            std::memset(buf, ' ', sizeof buf);
            velk::params::direct::text(buf, sizeof buf, int16_t{60}, v.len, v.st);
            if (v.st == 0 && v.len > 0) std::memcpy(h_.NTEXT, buf, sizeof h_.NTEXT);
            break;
        }
        case 82:
            word(v, 8, value);
            if (v.st == 0) {
                h_.FLAG = static_cast<int16_t>(h_.FLAG & ~(kanal::kFromFile | kanal::kNoCoords | kanal::kFromPoints));
                h_.FLAG = static_cast<int16_t>(h_.FLAG | (value == 91   ? kanal::kFromPoints
                                                          : value == 92 ? kanal::kFromFile
                                                                        : kanal::kNoCoords));
            }
            break;
        case 83:
            word(v, 10, value);
            if (v.st == 0 && value >= 111 && value <= 114)
                h_.FLAG2 = static_cast<int16_t>(h_.FLAG2 | (1 << (value - 111)));
            break;
        case 84:
            word(v, 9, value);
            if (v.st == 0) {
                h_.FLAG = static_cast<int16_t>(h_.FLAG & ~(kanal::kWall | kanal::kCentre));
                h_.FLAG = static_cast<int16_t>(h_.FLAG | (value == 101 ? kanal::kCentre : kanal::kWall));
            }
            break;
        case 85: {
            char buf[10];
            std::memset(buf, ' ', sizeof buf);
            velk::params::direct::text(buf, sizeof buf, int16_t{10}, v.len, v.st);
            if (v.st == 0) {
                const int16_t a = JANEIN(buf, sizeof buf);
                if (a == 1)
                    h_.FLAG = static_cast<int16_t>(h_.FLAG & ~kanal::kValuesRead);
                else if (a == 2)
                    h_.FLAG = static_cast<int16_t>(h_.FLAG | kanal::kValuesRead);
                else
                    v.st = 1;
            }
            break;
        }
        default: break;
    }
    if (v.st == -1) return false;  // reported as an invalid value
    if (v.st != 0) {
        const int16_t c = code == 82 ? 82 : code == 84 ? 84 : code == 85 ? 85 : 4;
        return fail_syntax(c, v.st, name);
    }
    return true;
}

// One value of a parameter into its field.
bool Run::parameter(int table, const KAN_ENTRY& e, int16_t index, int16_t error_code, std::string_view name) {
    Value v{reinterpret_cast<char*>(&cur_)};
    if (table == 4) {
        pipe_parameter(v, e.code, index);
    } else if (table == 5) {
        if (!manhole_parameter(v, e.code, name)) return false;
    } else if (table == 6) {
        char buf[64];
        velk::params::direct::text(buf, sizeof buf,
                                   static_cast<int16_t>(e.code == 71   ? 55
                                                        : e.code == 72 ? 20
                                                                       : 60),
                                   v.len, v.st);
    } else if (table == 7) {
        return header_parameter(v, e.code, name);
    }
    if (v.st == -1) return false;
    if (v.st != 0) return fail_syntax(error_code, v.st, name);
    return true;
}

// Parameter lines after a keyword line, until a line starting with a keyword.
bool Run::parameters(int table, int16_t error_code, int32_t max_lines, int32_t max_pairs) {
    std::string_view line;
    for (int32_t lines = 0; lines < max_lines;) {
        if (!next_line(line)) return !read_failed_;
        if (comment(line)) continue;
        Name name;
        int16_t delimiter = 0;
        if (!scan(line, name, delimiter)) continue;
        KAN_ENTRY e{};
        int16_t index = 0, status = 0;
        if (!lookup(table, name, e, index, status)) {
            KAN_ENTRY k{};
            int16_t ki = 0, ks = 0;
            if (lookup(kTableKeywords, name, k, ki, ks)) {
                pending_ = line;
                pending_no_ = line_no_;
                has_pending_ = true;
                return true;
            }
            return fail_name(static_cast<int16_t>(table), status, kanal::NameKind::kName, name.view());
        }
        ++lines;
        for (int32_t pairs = 0; pairs < max_pairs; ++pairs) {
            if (pairs > 0) {
                int16_t length = 0;
                velk::params::direct::keyword(name.text, sizeof name.text, length, delimiter);
                if (delimiter == 9 || length <= 0) break;
                name.size = static_cast<size_t>(std::min<int16_t>(length, sizeof name.text));
                if (!lookup(table, name, e, index, status))
                    return fail_name(static_cast<int16_t>(table), status, kanal::NameKind::kName, name.view());
            }
            block_line_ = line_no_;
            if (!parameter(table, e, index, error_code, name.view())) return false;
        }
    }
    return true;
}

bool Run::manhole_line(bool fresh) {
    if (!fresh) (void)IS_INI(0, cur_);  // fills a record in memory: answers 0
    cur_.UFS = -9999.0f;
    cur_.SWD = -1;
    cur_.SLANG = -1;
    std::memcpy(cur_.EKNOT, "$$END", 5);
    char nr[18];
    std::memset(nr, ' ', sizeof nr);
    int16_t len = 0, st = 0;
    velk::params::direct::text(nr, sizeof nr, int16_t{18}, len, st);
    if (st != 0) return fail_syntax(132, st);
    const std::string written(nr, static_cast<size_t>(std::clamp<int16_t>(len, 0, 18)));
    if (const auto [it, added] = manholes_.try_emplace(written, line_no_); !added) {
        if (check_) {
            PTV_EIN(kTxtDuplicateManhole);
            PTVI4(line_no_);
            kanal::fill(written);
            PTVI4(it->second);
            kanal::show(velk::msgbox::kKindError, velk::msgbox::kPosDefault, int16_t{-1}, kHelpDuplicateManhole,
                        int16_t{0});
        }
        return false;
    }
    if ((h_.FLAG & kanal::kFromPoints) != 0) {
        double e = 0, n = 0, z = 0;
        int32_t index = 0;
        if (!read_point(nr, sizeof nr, e, n, z, &index)) return false;
        cur_.R1 = e;
        cur_.H1 = n;
        cur_.Z1 = z;
        cur_.INP = index;
    }
    manhole(nr, len, cur_.SKNOT);
    float okd = 0;
    velk::params::direct::real4(okd, st);
    if (st != 0) return fail_syntax(131, st);
    cur_.OKD = okd;
    return parameters(5, 2, 100, 100);
}

bool Run::pipe_line(bool overflow, bool fresh) {
    if (overflow && !fresh) (void)IS_INI(0, cur_);  // fills a record in memory: answers 0
    cur_.HWD = -1;
    first_area_ = -1;
    char a[18], b[18];
    std::memset(a, ' ', sizeof a);
    std::memset(b, ' ', sizeof b);
    int16_t la = 0, lb = 0, st = 0;
    velk::params::direct::text(a, sizeof a, int16_t{18}, la, st);
    if (st != 0) return fail_syntax(123, st);
    char start[kNameSize];
    manhole(a, la, start);
    velk::params::direct::text(b, sizeof b, int16_t{18}, lb, st);
    if (st != 0) return fail_syntax(124, st);
    const std::string_view end_written(b, static_cast<size_t>(std::clamp<int16_t>(lb, 0, 18)));
    const PipeKey pair(start, end_written);
    if (const auto [it, added] = pipes_.try_emplace(pair, line_no_); !added) {
        PTV_EIN(kTxtDuplicatePipe);
        PTVI4(line_no_);
        kanal::fill(kanal::trimmed(start, 18, 18));
        kanal::fill(std::string(end_written));
        PTVI4(it->second);
        kanal::show(velk::msgbox::kKindError, velk::msgbox::kPosDefault, int16_t{-1}, kHelpDuplicatePipe, int16_t{0});
        return false;
    }
    std::memcpy(cur_.AKNOT, start, sizeof cur_.AKNOT);
    if ((h_.FLAG & kanal::kFromPoints) != 0) {
        double e = 0, n = 0, z = 0;
        if (!read_point(b, sizeof b, e, n, z, nullptr)) return false;
        cur_.R2 = e;
        cur_.H2 = n;
        cur_.Z2 = z;
    }
    manhole(b, lb, cur_.EKNOT);
    float v = 0;
    velk::params::direct::real4(v, st);
    if (st != 0) return fail_syntax(121, st);
    cur_.SA = v;
    velk::params::direct::real4(v, st);
    if (st != 0) return fail_syntax(122, st);
    cur_.SE = v;
    return parameters(4, 1, 100, 100);
}

bool Run::keyword_line(int16_t code) {
    block_line_ = keyword_no_ = line_no_;
    const bool fresh = fresh_;
    fresh_ = false;
    bool ok = true;
    switch (code) {
        case kPipe: ok = pipe_line(false, fresh); break;
        case kOverflow: ok = pipe_line(true, fresh); break;
        case kManhole: ok = manhole_line(fresh); break;
        case kProject: ok = parameters(6, 3, 500, 500); break;
        case kNet: ok = parameters(7, 4, 100, 100); break;
        default: return false;
    }
    return ok && complete(code);
}

void pipe_defaults(IS& r) {
    if (r.HWD == -1) r.HWD = static_cast<int16_t>(r.HPROF / 10);
    if (r.BPROF == 0) r.BPROF = r.HPROF;
    std::memcpy(r.ISVER, "V007", 4);
}

// A block whose structure is wrong stops the reading at its keyword line.
bool Run::complete(int16_t code) {
    const auto wrong_structure = [&] {
        if (!check_ || kanal::structure_test(error_word_, h_, cur_) == 0) return false;
        line_no_ = keyword_no_;
        return true;
    };
    if (code == kPipe) {
        if (wrong_structure()) return false;
        if (n_ < 1) return false;  // a pipe before any manhole
        pipe_defaults(cur_);
        if (!put(n_, cur_)) return false;
        (void)IS_INI(0, cur_);  // fills a record in memory: answers 0
        fresh_ = true;
    } else if (code == kManhole) {
        if (n_ >= kMaxRecords) return put(n_ + 1, cur_);
        ++n_;
        if (cur_.SWD == -1) cur_.SWD = 120;
        std::memcpy(cur_.AKNOT, cur_.SKNOT, sizeof cur_.AKNOT);
        return put(n_, cur_);
    } else if (code == kOverflow) {
        if (n_ < 1) return false;
        IS& last = recs_[static_cast<size_t>(n_ - 1)];
        if (cur_.FLAG == 0) last.FLAG = 100;
        cur_.FLAG = 1;
        if (n_ >= kMaxRecords) return put(n_ + 1, cur_);
        ++n_;
        std::memcpy(cur_.SKNOT, last.SKNOT, sizeof cur_.SKNOT);
        cur_.OKD = last.OKD;
        cur_.SLANG = last.SLANG;
        cur_.SWD = last.SWD;
        cur_.UFS = last.UFS;
        std::memcpy(cur_.STYP, last.STYP, sizeof cur_.STYP);
        cur_.INP = last.INP;
        cur_.R1 = last.R1;
        cur_.H1 = last.H1;
        if (wrong_structure()) return false;
        pipe_defaults(cur_);
        if (!put(n_, cur_)) return false;
        (void)IS_INI(0, cur_);  // fills a record in memory: answers 0
        fresh_ = true;
    }
    return true;
}

// Predecessors, successors and the records of each manhole, exactly as a
// pairwise comparison of every record with every later one lists them, in
// record order and at most eight each. Each manhole name gets a number; the
// records that start and that end at a manhole are chained in record order.
void Run::link() {
    const auto count = static_cast<size_t>(n_);
    const auto at = [&](int32_t i) -> IS& { return recs_[static_cast<size_t>(i - 1)]; };
    std::unordered_map<std::string_view, int32_t> numbers;
    numbers.reserve(2 * count);
    std::vector<int32_t> start(count + 1), end(count + 1);
    const auto number = [&](const char(&field)[kNameSize]) {
        const int32_t next = static_cast<int32_t>(numbers.size());
        return numbers.try_emplace(std::string_view(field, kNameSize), next).first->second;
    };
    for (int32_t i = 1; i <= n_; ++i) {
        start[static_cast<size_t>(i)] = number(at(i).AKNOT);
        end[static_cast<size_t>(i)] = number(at(i).EKNOT);
    }
    // First record of each chain, then each record's successor in its chain.
    std::vector<int32_t> first_start(numbers.size(), 0), first_end(numbers.size(), 0);
    std::vector<int32_t> next_start(count + 1, 0), next_end(count + 1, 0);
    for (int32_t i = n_; i >= 1; --i) {
        const auto u = static_cast<size_t>(i);
        next_start[u] = first_start[static_cast<size_t>(start[u])];
        first_start[static_cast<size_t>(start[u])] = i;
        next_end[u] = first_end[static_cast<size_t>(end[u])];
        first_end[static_cast<size_t>(end[u])] = i;
    }
    enum List { kVg, kNf, kNfs };
    const auto add = [](IS& rec, List which, int32_t n) {
        const auto v = static_cast<int16_t>(n);
        if (which == kVg && rec.NVG < 8) rec.VG[rec.NVG++] = v;
        if (which == kNf && rec.NNF < 8) rec.NF[rec.NNF++] = v;
        if (which == kNfs && rec.NNS < 8) rec.NFS[rec.NNS++] = v;
    };
    for (int32_t x = 1; x <= n_; ++x) {
        if (progress_) progress_->advance(256);
        IS& r = at(x);
        r.NVG = r.NNF = r.NNS = 0;
        const int32_t a = start[static_cast<size_t>(x)], e = end[static_cast<size_t>(x)];
        kanal::direction(r);
        // Arriving pipes: those ending here, unless the pair also runs back
        // and the other record comes first.
        for (int32_t y = first_end[static_cast<size_t>(a)]; y != 0; y = next_end[static_cast<size_t>(y)]) {
            if (y == x) continue;
            if (y > x || e != start[static_cast<size_t>(y)]) add(r, kVg, y);
            if (r.NVG == 8) break;
        }
        for (int32_t y = first_start[static_cast<size_t>(e)]; y != 0; y = next_start[static_cast<size_t>(y)]) {
            if (y == x) continue;
            if (y < x || end[static_cast<size_t>(y)] != a) add(r, kNf, y);
            if (r.NNF == 8) break;
        }
        for (int32_t y = first_start[static_cast<size_t>(a)]; y != 0; y = next_start[static_cast<size_t>(y)]) {
            if (y != x && (e == a || end[static_cast<size_t>(y)] == a)) continue;
            add(r, kNfs, y);
            if (r.NNS == 8) break;
        }
    }
}

// The records read so far, as the block set would hold them.
class MemoryRecords final : public kanal::RecordSource {
  public:
    explicit MemoryRecords(std::vector<IS>& records) : records_(records) {}
    const IS* get(int32_t n) override {
        return n >= 1 && static_cast<size_t>(n) <= records_.size() ? &records_[static_cast<size_t>(n - 1)] : nullptr;
    }
    IS& at(int32_t n) { return records_[static_cast<size_t>(n - 1)]; }

  private:
    std::vector<IS>& records_;
};

// Works on the records in memory, each one taken, changed and put back in
// the order a pass over the block set takes them; then the block set is
// written once.
bool Run::compute() {
    MemoryRecords records(recs_);
    const bool from_file = (h_.FLAG & kanal::kFromFile) != 0;
    for (int32_t i = 1; i <= n_; ++i) {
        if (progress_) progress_->advance(256);
        IS r = records.at(i);
        const bool outfall = std::memcmp(r.EKNOT, "$$END", 5) == 0;
        if (from_file && !outfall && r.NNF > 0) {
            const IS* const next = records.get(r.NF[0]);
            if (next == nullptr) return false;
            r.R2 = next->R1;
            r.H2 = next->H1;
            kanal::direction(r);
        }
        if (outfall && r.NVG > 0) {
            const IS* const in = records.get(r.VG[0]);
            if (in == nullptr) return false;
            std::memcpy(r.MEDIUM, in->MEDIUM, sizeof r.MEDIUM);
            std::memcpy(r.HTYP, in->HTYP, sizeof r.HTYP);
            std::memcpy(r.HSTAT, in->HSTAT, sizeof r.HSTAT);
            r.SA = in->SE;
            records.at(i) = r;
        }
        r.UFS = kanal::foundation_base(records, r);
        if (r.SLANG == -1) r.SLANG = kanal::manhole_size(records, r);
        if (!outfall) {
            if (r.NNF == 0 || r.NF[0] < 1) {
                IS probe = r;
                if (check_) kanal::structure_test(int16_t{64}, h_, probe);
                return false;
            }
            const IS* const end = records.get(r.NF[0]);
            if (end == nullptr) return false;
            if (end->SLANG == -1) {
                const int16_t size = kanal::manhole_size(records, *end);
                records.at(r.NF[0]).SLANG = size;
            }
            r.HLEN = kanal::plane_length(r);
            const double l = kanal::wall_length(h_, records, r);
            r.RLEN = std::sqrt(static_cast<double>(r.SA - r.SE) * (r.SA - r.SE) + l * l);
            double length = r.RLEN;
            if ((h_.FLAG & kanal::kCentre) != 0) length = (h_.FLAG & kanal::kNoCoords) != 0 ? r.LENEIN : r.HLEN;
            float slope = 0;
            GEFA(static_cast<double>(r.SA), static_cast<double>(r.SE), length, slope);
            r.GEF = slope;
        }
        records.at(i) = r;
    }
    for (int32_t i = 1; i <= n_; ++i)
        if (!kanal::write_record(h_.LUN, i, records.at(i))) {
            DOS_ERROR(name_.data(), static_cast<int32_t>(name_.size()), "KANE_185", 8, int16_t{-1});
            return false;
        }
    return true;
}

// The network's text: as the editor shows it when the file is open there,
// else the file opened for reading; false when neither is there.
bool Run::load_text() {
    std::string file = name_;
    bool ok = false;
    if (const int16_t editor = editor_handle(name_); editor > 0) {
        editor_ = editor;
        // The text as the editor shows it; the editor's line buffer is kept.
        RecLineBuffer saved{}, line{};
        COEDZINFO(int16_t{1}, &saved);
        const int32_t count = CDTIZ(int16_t{3}, editor);
        for (int32_t i = 1; i <= count; ++i) {
            int16_t st = 0;
            CDERED(editor, i, st);
            if (st != 0) break;
            COEDZINFO(int16_t{1}, &line);
            const int16_t length = line.length;
            text_.append(line.text, static_cast<size_t>(std::clamp<int16_t>(length, 0, sizeof line.text)));
            text_ += "\r\n";
        }
        COEDZINFO(int16_t{2}, &saved);
        loaded_ = true;
        ok = true;
    } else {
        file_ = C_OPEN(file.data(), static_cast<int32_t>(file.size()), int16_t{16});
        ok = file_ > 0;
        // Held by another program: a sharing or lock violation here.
        locked_ = file_ == -2 || file_ == -plat::kErrSharingViolation || file_ == -plat::kErrLockViolation;
        if (!ok && !locked_) DOS_ERROR("OPE", 3, "KANE_65", 7, file_);
    }
    return ok;
}

// Reads the network's blocks and computes the network; an area file of
// an earlier read goes first.
bool Run::read_network(const std::string& area_name) {
    bool ok = true;
    std::string a = area_name;
    if (FILEXI(a.data(), static_cast<int32_t>(a.size())) == 1 && C_UNLINK(a.data(), 13) != 0)
        DOS_ERROR(area_name.data(), static_cast<int32_t>(area_name.size()), "KANE_70", 7, int16_t{-1});
    int16_t table = 0, st = 0;
    KAN_ENTRY none{};
    KAN_KENL(0, table, none, st);
    std::string_view line;
    while (ok && next_line(line)) {
        if (comment(line)) continue;
        Name name;
        int16_t delimiter = 0;
        if (!scan(line, name, delimiter)) continue;
        KAN_ENTRY e{};
        int16_t index = 0, s = 0;
        if (!lookup(kTableKeywords, name, e, index, s)) {
            ok = fail_name(kTableKeywords, s, kanal::NameKind::kKeyword, name.view());
            break;
        }
        ok = keyword_line(e.code);
    }
    if (read_failed_ || n_ == 0) ok = false;
    if (ok && n_ > 0) {
        link();
        ok = compute();
    }
    return ok;
}

// Writes the areas read into the area file.
void Run::write_areas(const std::string& area_name) {
    // A new name first, so that a failed write never leaves half a file.
    std::string tmp = area_name.substr(0, area_name.size() - 3) + "FL$";
    const int16_t h = C_CREAT(tmp.data(), static_cast<int32_t>(tmp.size()), int16_t{0});
    bool written = h > 0 && C_WRITE4(h, velk::to_addr(areas_.data()), static_cast<int32_t>(areas_.size())) ==
                                static_cast<int32_t>(areas_.size());
    if (h > 0 && C_CLOSE(h) != 0) written = false;
    std::string target = area_name;
    if (written) written = plat::file_replace(tmp, target) == 0;
    if (!written) {
        // The failure is shown below; a temporary that stays is created
        // anew by the next write.
        (void)C_UNLINK(tmp.data(), static_cast<int32_t>(tmp.size()));
        DOS_ERROR(area_name.data(), static_cast<int32_t>(area_name.size()), "KANE_205", 8, int16_t{-1});
    }
}

// After a failed read of the text the editor shows: the editor stands at
// the line where reading stopped, that line in the line buffer unless the
// buffer holds a change not yet stored.
void Run::show_stop() const {
    if (editor_ <= 0 || line_no_ < 1) return;
    int32_t line = line_no_;
    int16_t column = 1;
    CEE_POS(int16_t{257}, int16_t{0}, editor_, line, column);
    RecLineBuffer held{};
    COEDZINFO(int16_t{1}, &held);
    if (held.changed != 0) return;
    int16_t st = 0;
    CDERED(editor_, line, st);
}

// After a failed read: the work set and its block file go.
void Run::drop_work_set() {
    if (!check_) {
        std::string blk(13, ' ');
        ZKERW(name_.data(), static_cast<int32_t>(name_.size()), blk.data(), 13, "BLK", 3);
        blk = kanal::trimmed(blk.data(), 13, 13);
        if (h_.LUN > 0) (void)BLKDZU(int16_t{2}, int16_t{h_.LUN});  // closed without writing: nothing to lose
        h_.LUN = 0;
        if (FILEXI(blk.data(), static_cast<int32_t>(blk.size())) == 1 &&
            C_UNLINK(blk.data(), static_cast<int32_t>(blk.size())) != 0)
            DOS_ERROR(blk.data(), static_cast<int32_t>(blk.size()), "KANE_196", 8, int16_t{-1});
    }
    if (h_.LUN > 0) (void)BLKDZU(int16_t{2}, int16_t{h_.LUN});  // closed without writing: nothing to lose
    h_.LUN = 0;
    int16_t st = 0;
    KANVER(int16_t{8}, h_, st);
}

int16_t Run::go() {
    check_ = (flags_ & kanal::kReadCheck) != 0;
    const bool quiet = (flags_ & (kanal::kReadQuiet | kanal::kReadSilent)) != 0;
    int16_t status = 1;
    (void)IS_INI(0, cur_);  // fills a record in memory: answers 0
    fresh_ = true;
    std::memset(h_.NTEXT, ' ', sizeof h_.NTEXT);
    (void)VS_INI(0, h_);  // fills a record in memory: answers 0
    h_.NETZ = caller_.NETZ;
    int16_t network = h_.NETZ;
    name_ = kanal::kan_name(network);
    std::string file = name_;
    if (FILEXI(file.data(), static_cast<int32_t>(file.size())) != 1 && h_.NETZ >= 1) {
        if (!quiet) {
            PTV_EIN(kTxtNotFound);
            kanal::fill(name_);
            kanal::show(velk::msgbox::kKindError, velk::msgbox::kPosDefault, int16_t{-1}, int16_t{0}, int16_t{0});
        }
        return 1;
    }
    {
        // The work set of an earlier check goes before the network is read.
        VS old = h_;
        int16_t st = 0;
        KANVER(int16_t{1}, old, st);
        if (st == 0 && kanal::set_open(old.LUN) && BLK_FILE_NAME(int16_t{old.LUN}, nullptr, 0) <= 0)
            (void)BLKDZU(int16_t{2}, int16_t{old.LUN});  // a work set in memory: nothing to write
    }
    if (check_) {
        h_.LUN = BLKDAUF(kanal::kOwnSet, "", 0);
        if (h_.LUN <= 0) {
            DOS_ERROR("BLK_DA", 6, "KANE_50", 7, int16_t{h_.LUN});
            return 1;
        }
    } else {
        int16_t st = 1;
        const int16_t result = KAN_NTZ(int16_t{0}, h_, name_.data(), static_cast<int32_t>(name_.size()), network, st);
        caller_ = h_;
        if (result == 2) return 0;
        if (result == 3) return 1;
        if (result == 4) {
            KZ_VER(int16_t{8}, network, int16_t{0});
            return 1;
        }
    }
    error_word_ = check_ ? int16_t{0} : kanal::kErrorsOff;
    if ((KZ_VER(int16_t{10}, network, int16_t{0}) & 4) != 0) {
        if ((flags_ & kanal::kReadShowFile) != 0) {
            PTV_EIN(kanal::kTxtKindFile);
            kanal::fill(name_);
            kanal::show(velk::msgbox::kKindError, velk::msgbox::kPosDefault, int16_t{-1}, kHelpFileFaulty, int16_t{0});
        }
        if (!check_) {
            int16_t st = 0;
            KANVER(int16_t{4}, h_, st);
            KANVER(int16_t{8}, h_, st);
            return 1;
        }
    }
    file = name_;
    {
        const int32_t size = GETFS(file.data(), static_cast<int32_t>(file.size()));
        const int32_t total = size > 0 ? static_cast<int32_t>(std::min<int64_t>(int64_t{size} * 2, INT32_MAX)) : 0;
        progress_.emplace(kTxtProgress, int16_t{1}, network, total, kProgressTags);
    }
    bool ok = load_text();
    if (locked_) {
        // A file another program holds ends the run quietly: no box, no
        // editor, the faulty mark as it was.
        progress_.reset();
        drop_work_set();
        return 1;
    }
    std::string area_name(13, ' ');
    ZKERW(name_.data(), static_cast<int32_t>(name_.size()), area_name.data(), 13, "FLA", 3);
    area_name = kanal::trimmed(area_name.data(), 13, 13);
    if (ok) ok = read_network(area_name);
    if (ok && n_ > 0) {
        status = 0;
        h_.NSATZ = n_;
        KZ_VER(int16_t{9}, network, int16_t{0});
        if (!areas_.empty()) h_.FLAG = static_cast<int16_t>(h_.FLAG | kanal::kHasAreas);
        VS_DATSI(name_.data(), static_cast<int32_t>(name_.size()), h_);
        int16_t st = 0;
        KANVER(int16_t{2}, h_, st);
        caller_ = h_;
    }
    progress_.reset();
    if (status != 0) {
        if ((flags_ & kanal::kReadShowFile) != 0) {
            PTV_EIN(kanal::kTxtKindFile);
            kanal::fill(name_);
            kanal::show(velk::msgbox::kKindError, velk::msgbox::kPosDefault, int16_t{-1}, kHelpFileFaulty, int16_t{0});
        } else if (!quiet) {
            show_stop();
        }
        KZ_VER(int16_t{8}, network, int16_t{0});
    }
    if (file_ > 0 && C_CLOSE(file_) != 0) DOS_ERROR("CL", 2, "KANE_200", 8, int16_t{-1});
    if (status == 0 && !areas_.empty()) write_areas(area_name);
    if (!check_) {
        int16_t st = 0;
        KAN_NTZ(int16_t{1}, h_, name_.data(), static_cast<int32_t>(name_.size()), network, st);
        if (status == 0) caller_ = h_;
    }
    if (status != 0) drop_work_set();
    return status;
}

int16_t Run::abandon() {
    progress_.reset();
    if (file_ > 0) (void)C_CLOSE(file_);  // opened for reading: nothing to lose
    file_ = 0;
    try {
        drop_work_set();
    } catch (const std::bad_alloc&) {
        // Refused again: the work set is closed all the same, its file
        // stays for the next read, which makes it afresh.
        if (h_.LUN > 0) (void)BLKDZU(int16_t{2}, int16_t{h_.LUN});  // closed without writing: nothing to lose
        h_.LUN = 0;
    }
    DOS_ERROR("KANEIN", 6, "MEMORY", 6, int16_t{-1});
    return 1;
}

}  // namespace

namespace kanal {

std::string kan_name(int16_t network) {
    char name[13];
    VLKNAM(int16_t{0}, "KAN", 3, network, int16_t{0}, name, sizeof name);
    return trimmed(name, sizeof name, sizeof name);
}

int16_t structure_test(int16_t error_word, const VS& header, const IS& r) {
    if ((error_word & 32) != 0) return 0;
    const std::string a = trimmed(r.AKNOT, sizeof r.AKNOT, sizeof r.AKNOT);
    const std::string e = trimmed(r.EKNOT, sizeof r.EKNOT, sizeof r.EKNOT);
    int16_t entry = 0;
    if ((error_word & 64) != 0)
        entry = 1015;
    else if (std::memcmp(r.SKNOT, r.AKNOT, sizeof r.SKNOT) != 0)
        entry = 1010;
    else if (std::memcmp(r.EKNOT, r.AKNOT, sizeof r.EKNOT) != 0)
        return 0;
    else
        entry = 1014;
    FTEST(int16_t{0}, int16_t{header.NETZ}, entry, a.data(), static_cast<int32_t>(a.size()), e.data(),
          static_cast<int32_t>(e.size()));
    return 1;
}

}  // namespace kanal

void KANEIN(const int16_t& flags, VS& header, int16_t& status) {
    Run run(flags, header);
    try {
        status = run.go();
    } catch (const std::bad_alloc&) {
        status = run.abandon();
    }
}
