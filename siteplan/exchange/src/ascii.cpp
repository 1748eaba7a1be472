// The ASCII exchange object: file, line level, header, protocol.
#include "sitelib/ascii.h"

#include "sitelib/asciirecords.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "dindex/dindex.h"
#include "platform/files.h"
#include "runtime/fmtio.h"
#include "runtime/sharedread.h"
#include "runtime/text.h"
#include "screen/registry.h"
#include "velk/cnf.h"
#include "velk/dates.h"
#include "velk/exec_info.h"
#include "velk/texts.h"

namespace sitelib {
namespace {

// Number of the text that ASC_AUF loads into the keyword table of a new object. The entries arrive
// as ready Keyword structs, so the code numbers stored in that text have to agree with the enum
// below.
constexpr int16_t kKeywordText = 4098;
// Text block holding the protocol messages in slots of 80 characters, without separators. A
// message is found by its number alone, see write_protocol.
constexpr int16_t kProtocolText = 4097;
constexpr int32_t kProtocolTextWidth = 80;
// ASC_AUF searches units 10 to 98 in rising order and takes the first one that is not connected;
// when all 89 are in use the open answers -2.
constexpr int16_t kFirstUnit = 10;
constexpr int16_t kLastUnit = 98;

// State bits.
constexpr int16_t kWriting = 1;
// For a written file this is fixed at the open (mode 2). For a read file it is set by read_header,
// after a begin line, an end line and a version that starts with "3" were found.
constexpr int16_t kHeader = 2;
// Concerns files being read: set after an input error, refused memory or an unusable header.
// Record and line reads then answer -1, as at the end of the file, so that a caller's read loop
// ends.
constexpr int16_t kFailed = 4;

// Keyword codes.
enum : int16_t {
    // These values also mark the parts in the header store, where 0 is taken by the general part.
    // keyword_code answers 0 for an unknown word, so no keyword may have the value 0.
    kKwFile = 1,
    kKwBegin,
    kKwEnd,
    kKwVersion,
    kKwLayer,
    kKwScale,
    kKwProgram,
    kKwComment,
    kKwDate,
    kKwDescription,
    kKwProject,
    kKwModel,
    kKwCoordSystem,
    kKwHeightSystem,
};

// Header statement bits, per keyword code (0: not tracked).
int32_t statement_bit(int16_t code) {
    // The bits collect in header_bits. When reading they detect repeated statements and tell
    // read_part what the header holds; when writing they stop a part from being written twice.
    // Begin, end and file name statements have no bit, and bits 2, 4, 6 and 11 stay unused.
    switch (code) {
        case kKwVersion: return 1 << 0;
        case kKwLayer: return 1 << 1;
        case kKwProgram: return 1 << 3;
        case kKwDate: return 1 << 5;
        case kKwDescription: return 1 << 7;
        case kKwScale: return 1 << 8;
        case kKwComment: return 1 << 9;
        case kKwModel: return 1 << 10;
        case kKwCoordSystem: return 1 << 12;
        case kKwHeightSystem: return 1 << 13;
        case kKwProject: return 1 << 14;
        default: return 0;
    }
}
// The statements that come from one AscHeaderGeneral record: version, program, date, description
// and project.
constexpr int32_t kGeneralBits = (1 << 0) | (1 << 3) | (1 << 5) | (1 << 7) | (1 << 14);

#pragma pack(push, 2)
// Filled by copying the loaded text straight over the array, so the entry must stay at 20 bytes: a
// 2-byte code and the word in 18 characters. ASC_AUF derives the number of entries from the same
// 20.
struct Keyword {
    int16_t code;
    char word[18];
};
// State of one open file, kept as a record of the object registry. ASC_AUF builds it on the stack
// and kAscMsgDefine copies everything behind the header bytewise, so members must remain plain
// data. Contents of varying length therefore live in g_stores, and the record holds just their
// ids. Reading goes from read_line through a parser into the caller's record, writing from a
// formatter through write_text; both share `line` and the counter `lines`.
struct AscObject {
    screen::PozHeader head;
    int16_t state;
    char name[14];
    // 0 once the file is closed, which makes a second close_file harmless.
    int16_t unit;
    // Lines read or written so far. The value 0 means nothing has happened yet and triggers
    // reading the header or writing its begin line. A collection sets it to the line of the entry
    // being handed out.
    int32_t lines;
    char line[kAscLineSize];
    // Lines in front of the first data line, skipped empty lines included. rewind reads past them,
    // and the difference to `lines` tells whether a data line has already been written.
    int32_t header_lines;
    int16_t kind;
    int16_t header_store;
    // Offset behind the header part handed out last. It is shared by the part kinds, so a "next"
    // request continues from whatever part was read before it.
    int32_t header_pos;
    int32_t header_bits;
    // 1 between the begin and end lines of a header being written; header parts are accepted just
    // in this span.
    int16_t header_open;
    int16_t collection_store;
    int32_t collection_pos;
    Keyword keywords[28];
    int16_t keyword_count;
    // Handle of another object of this kind that was opened for a "PRT" file and receives the
    // messages; 0 when there is none.
    int16_t protocol;
    // A written file goes to this name first and replaces its predecessor
    // only when closed, so a failed write never costs the old file.
    char temp_name[20];
    // A line of the written file was refused: the file is not whole and
    // takes no other file's place.
    int16_t write_failed;
};
#pragma pack(pop)
static_assert(sizeof(Keyword) == 20, "keyword table entry");

// Header stores: parts one after the other as i16 code, i16 length, data.
std::map<int16_t, std::vector<uint8_t>> g_stores;
// The id issued last. The search goes on from here, so a released id is not handed out again at
// once.
int16_t g_next_store = 0;

// Ids run from 1 to 32000 and then start over: 32000 % 32000 + 1 is 1. That leaves 0 free for "no
// store". The answer is -1 when all ids are taken, and looking up -1 gives a null pointer, which
// is what the callers test.
int16_t store_new() {
    for (int i = 0; i < 32000; ++i) {
        g_next_store = static_cast<int16_t>(g_next_store % 32000 + 1);
        if (g_stores.find(g_next_store) == g_stores.end()) {
            g_stores[g_next_store];
            return g_next_store;
        }
    }
    return -1;
}
// The pointer stays valid while other stores are added or removed, because std::map does not move
// its elements. It ends with the erase of this id.
std::vector<uint8_t>* store(int16_t id) {
    auto it = g_stores.find(id);
    return it == g_stores.end() ? nullptr : &it->second;
}
// Appends one part with its 4-byte head, low byte first. A scale has code 6 and length 4, so its
// head is 06 00 04 00 and the next part begins 8 bytes further on. Length 0 is allowed and occurs
// for an empty comment.
void store_put(std::vector<uint8_t>& s, int16_t code, const void* data, int16_t len) {
    const uint8_t h[4] = {static_cast<uint8_t>(code), static_cast<uint8_t>(code >> 8), static_cast<uint8_t>(len),
                          static_cast<uint8_t>(len >> 8)};
    s.insert(s.end(), h, h + 4);
    const auto* p = static_cast<const uint8_t*>(data);
    s.insert(s.end(), p, p + len);
}

std::string trimmed(const char* text, int32_t len) { return velk::field_string(text, len); }

// ---- line level -------------------------------------------------------

int16_t read_line(AscObject& o) {
    // Blanks first, so that nothing of the previous line remains behind a shorter one.
    std::memset(o.line, ' ', sizeof o.line);
    const int32_t rc = rt::read(o.unit, "(A)", {rt::arg(o.line, kAscLineSize)});
    // Counts the attempt even if it fails or meets the end. After the first try `lines` is
    // therefore not 0, and the header of an empty file is not looked for again.
    ++o.lines;
    char* const end = o.line + sizeof o.line;
    // NUL bytes become blanks, since the tokens and fixed columns of a line are separated by
    // blanks and a NUL would end up inside a token. The search resumes behind the byte replaced
    // last.
    for (char* c = o.line; (c = static_cast<char*>(std::memchr(c, '\0', static_cast<size_t>(end - c)))) != nullptr;)
        *c++ = ' ';
    if (rc == rt::kOk) return 0;
    return rc == rt::kEof ? -1 : -2;
}

int16_t write_text(AscObject& o, const char* text, int32_t len) {
    // The line is written with the length velk::field_length reports, not with the full 300
    // characters of the buffer.
    const int32_t n = velk::field_length(text, len);
    const int32_t rc = rt::write(o.unit, "(A)", {rt::arg(text, n)});
    ++o.lines;
    // This flag is never cleared while the object lives: one refused line is enough for close_file
    // to leave the named file as it was, even if later lines succeed.
    if (rc != rt::kOk) o.write_failed = 1;
    return rc == rt::kOk ? 0 : -2;
}
int16_t write_text(AscObject& o, const std::string& s) {
    return write_text(o, s.data(), static_cast<int32_t>(s.size()));
}

// Steps back one line and keeps the counter in step with the file. With nothing read or written it
// answers -2. read_header uses it to give back the first data line of a file without header.
int16_t line_back(AscObject& o) {
    if (o.lines < 1) return -2;
    if (rt::backspace(o.unit) != rt::kOk) return -2;
    --o.lines;
    return 0;
}

// ---- keywords and tokens ----------------------------------------------

// The keyword code of a token: the first table entry whose first n
// characters equal the upper-cased token (n its length, at most 18).
int16_t keyword_code(const AscObject& o, const std::string& token) {
    // A comparison over zero characters would match the first table entry, so an empty token must
    // be answered before the loop.
    if (token.empty()) return 0;
    std::string t = token.substr(0, 18);
    for (char& c : t) c = velk::upper_umlaut(c);
    // Abbreviations are accepted: a token of one letter takes the first entry that begins with
    // this letter. Where words share their beginning, the order of the loaded table decides. The
    // limit of 28 keeps the loop inside the array whatever count was derived from the text.
    for (int i = 0; i < o.keyword_count && i < 28; ++i)
        if (std::memcmp(o.keywords[i].word, t.data(), t.size()) == 0) return o.keywords[i].code;
    return 0;
}
// The opposite direction of keyword_code, for writing: the first entry with the code supplies the
// spelling. Null when the loaded table lacks it, which the writers answer with -13.
const Keyword* keyword_of(const AscObject& o, int16_t code) {
    for (int i = 0; i < o.keyword_count && i < 28; ++i)
        if (o.keywords[i].code == code) return &o.keywords[i];
    return nullptr;
}

// Tokens of a header line: blanks, tabs and commas separate; quotes keep
// blanks and commas; "|" outside quotes ends the line; an empty field
// between two commas is an empty token.
std::vector<std::string> tokens(const char* line, int32_t len) {
    std::vector<std::string> out;
    // Tells an empty field from a plain separator. In KEY "a",,"b" the first comma sets it, the
    // second finds it set and adds an empty token, giving KEY, a, an empty token and b. A comma
    // after the keyword or at the end of the line adds none.
    bool after_comma = false;
    int32_t i = 0;
    while (i < len) {
        const char c = line[i];
        if (c == ' ' || c == '\t') {
            ++i;
            continue;
        }
        if (c == '|') break;
        if (c == ',') {
            if (after_comma) out.emplace_back();
            after_comma = true;
            ++i;
            continue;
        }
        std::string t;
        // The token ends at the same kind of quote that opened it, so the other kind may stand
        // inside. Without a closing quote it runs to the end of the line, blank filling included.
        // A quote in the middle of an unquoted word is an ordinary character.
        if (c == '"' || c == '\'') {
            ++i;
            while (i < len && line[i] != c) t += line[i++];
            ++i;
        } else {
            while (i < len && line[i] != ' ' && line[i] != '\t' && line[i] != ',' && line[i] != '|') t += line[i++];
        }
        out.push_back(t);
        after_comma = false;
    }
    return out;
}

// Takes the token if the whole of it is a number in the range of int16_t, because the callers
// store it in such fields: "12" passes, "12a" and "32768" do not. The target is left alone on
// failure.
bool to_int(const std::string& t, int32_t& v) {
    if (t.empty()) return false;
    char* end = nullptr;
    const long x = std::strtol(t.c_str(), &end, 10);
    if (end == t.c_str() || *end != '\0' || x < -32768 || x > 32767) return false;
    v = static_cast<int32_t>(x);
    return true;
}
// The whole token must be a finite number. The limit 3.4e38 lies just below the largest float, so
// the narrowing cannot overflow.
bool to_real(const std::string& t, float& v) {
    if (t.empty()) return false;
    char* end = nullptr;
    const double x = std::strtod(t.c_str(), &end);
    if (end == t.c_str() || *end != '\0' || !std::isfinite(x) || std::fabs(x) > 3.4e38) return false;
    v = static_cast<float>(x);
    return true;
}

// ---- protocol -----------------------------------------------------------

struct Report {
    // The message record that report() sends to the protocol object. It carries the handle of the
    // reporting file, not its name or line, which write_protocol asks for itself.
    int16_t handle;
    int16_t message;
};

// A collection file reports only what its own reader finds.
void report(const AscObject& o, int16_t message, bool collection = false) {
    // Without a protocol the message is dropped. The result of the call below is not evaluated: a
    // protocol that cannot be written does not disturb the reading of the file.
    if (o.protocol <= 0 || (o.kind == kAscCollection && !collection)) return;
    Report r{o.head.handle, message};
    AscParams p{velk::to_addr(&r), 0, 0};
    int16_t kind = kAscProtocol;
    POZ_CALL(kAscMsgWrite, o.protocol, &p, &kind);
}

int16_t write_protocol(AscObject& o, const Report& r) {
    // Runs in the protocol object `o`, while r.handle names the file the message is about. The
    // line counter and the name come from that file through the public calls; a file with no line
    // read yet has counter 0 and is refused with -13.
    if (r.message <= 0) return -3;
    const int32_t counter = ASC_INFO(int16_t{1}, r.handle);
    char name[14], description[40];
    const int16_t ignored = 0;
    if (counter <= 0 || ASC_INFOTRD(ignored, r.handle, name, sizeof name, description, sizeof description) != 0)
        return -13;
    char text[kProtocolTextWidth];
    std::memset(text, ' ', sizeof text);
    // Message 1 lies at offset 0, message 3 at 160. The upper limit of 400 checked below keeps the
    // offset at 31920 or less, inside int16_t.
    const int16_t offset = static_cast<int16_t>((r.message - 1) * kProtocolTextWidth);
    const int16_t size = kProtocolTextWidth;
    if (r.message > 400 || PTX_LESB(kProtocolText, offset, text, size) <= 0) return -13;
    const std::string message = trimmed(text, kProtocolTextWidth);
    if (message.empty()) return -13;
    char digits[16];
    std::snprintf(digits, sizeof digits, "%09ld", static_cast<long>(counter % 1000000000));
    std::string line = std::string(digits) + "  " + std::string(name, sizeof name) + " " + message;
    return write_text(o, line);
}

// ---- header reading -----------------------------------------------------

void header_ini(AscHeaderGeneral& g) {
    // Text fields start blank. The same fill also puts blank bytes into the flags, so these have
    // to be set to 0 afterwards; the other initialisers follow the same order.
    std::memset(&g, ' ', sizeof g);
    g.flags = 0;
}
void layer_ini(AscHeaderLayer& l) {
    std::memset(&l, ' ', sizeof l);
    l.flags = 0;
}
void model_ini(AscHeaderModel& m) {
    std::memset(&m, ' ', sizeof m);
    m.flags = 0;
    m.number = 0;
}
void system_ini(AscHeaderSystem& s) {
    // A field added to this struct that is not text must be reset here too, or it starts with the
    // bit pattern of blanks instead of 0.
    std::memset(&s, ' ', sizeof s);
    s.flags = 0;
    s.number = 0;
    s.system_kind = 0;
    s.east_min = s.east_max = s.north_min = s.north_max = 0.0;
}

void set_text(char* field, int32_t len, const std::string& value) { velk::set_field(field, len, value); }

// One header statement; returns the protocol message to report (0 none).
int16_t header_statement(AscObject& o, AscHeaderGeneral& g, std::vector<uint8_t>& s, const std::vector<std::string>& t,
                         int16_t code) {
    const int32_t bit = statement_bit(code);
    // The first value wins: a repeated statement is answered with message 3 before anything is
    // changed. Comments may be repeated. A statement refused with message 1 leaves its bit clear,
    // so a later correct one still counts.
    if (code != kKwComment && bit != 0 && (o.header_bits & bit) != 0) return 3;
    const size_t n = t.size();
    const auto has = [&](size_t i) { return i < n; };
    switch (code) {
        case kKwVersion:
            if (!has(1) || t[1].empty()) return 1;
            // One character is kept; read_header compares it with "3" after the end line.
            g.version[0] = t[1][0];
            g.flags |= 1;
            break;
        case kKwLayer: {
            if (!has(1) || t[1].empty()) return 1;
            // Layer, scale, comment, model and the two system statements become parts of the
            // store. The general statements fill `g` instead, which read_header copies into the
            // store at the end.
            AscHeaderLayer l;
            layer_ini(l);
            set_text(l.name, sizeof l.name, t[1]);
            l.flags = 1;
            if (has(2) && !t[2].empty()) {
                set_text(l.long_name, sizeof l.long_name, t[2]);
                l.flags |= 2;
            }
            store_put(s, kKwLayer, &l, sizeof l);
            break;
        }
        case kKwScale: {
            float v = 0;
            if (!has(1) || !to_real(t[1], v)) return 1;
            store_put(s, kKwScale, &v, sizeof v);
            break;
        }
        case kKwProgram:
            if (!has(1) || t[1].empty()) return 1;
            set_text(g.program, sizeof g.program, t[1]);
            g.flags |= 2;
            if (has(2) && !t[2].empty()) {
                set_text(g.program_version, sizeof g.program_version, t[2]);
                g.flags |= 4;
            }
            break;
        case kKwComment: {
            const std::string c = has(1) ? t[1].substr(0, kAscLineSize) : std::string();
            store_put(s, kKwComment, c.data(), static_cast<int16_t>(c.size()));
            // A comment without text still sets the bit and leaves a part of length 0, although
            // its message 1 goes to the protocol. Reading that part later copies nothing into the
            // caller's blank buffer.
            o.header_bits |= bit;
            return c.empty() ? 1 : 0;
        }
        case kKwDate:
            if (!has(1) || t[1].empty()) return 1;
            set_text(g.date, sizeof g.date, t[1]);
            g.flags |= 8;
            if (has(2) && !t[2].empty()) {
                set_text(g.time, sizeof g.time, t[2]);
                g.flags |= 16;
            } else {
                // The date and its flag 8 stay in `g`, but the bit in header_bits remains clear,
                // so another date statement is not treated as a repetition.
                return 0;  // present only with its time
            }
            break;
        case kKwDescription:
            if (!has(1) || t[1].empty()) return 1;
            set_text(g.description, sizeof g.description, t[1]);
            g.flags |= 32;
            break;
        case kKwProject:
            if (!has(1) || t[1].empty()) return 1;
            set_text(g.project, sizeof g.project, t[1]);
            g.flags |= 64;
            if (has(2) && !t[2].empty()) {
                set_text(g.project_description, sizeof g.project_description, t[2]);
                g.flags |= 128;
            }
            break;
        case kKwModel: {
            int32_t v = 0;
            if (!has(1) || !to_int(t[1], v)) return 1;
            AscHeaderModel m;
            model_ini(m);
            m.number = static_cast<int16_t>(v);
            m.flags = 1;
            if (has(2) && !t[2].empty()) {
                set_text(m.long_name, sizeof m.long_name, t[2]);
                m.flags |= 2;
            }
            store_put(s, kKwModel, &m, sizeof m);
            break;
        }
        case kKwCoordSystem:
        case kKwHeightSystem: {
            int32_t v = 0;
            if (!has(1) || !to_int(t[1], v)) return 1;
            AscHeaderSystem y;
            system_ini(y);
            y.number = static_cast<int16_t>(v);
            y.flags = 1;
            size_t i = 2;
            // Takes the next optional value. An empty token is passed over without setting its
            // flag, so the values behind it keep their places: number 1, an empty short name and a
            // name give flags 1 | 4 = 5. False means that the statement has no more tokens.
            const auto text = [&](char* field, int32_t len, int32_t flag) {
                if (!has(i)) return false;
                if (!t[i].empty()) {
                    set_text(field, len, t[i]);
                    y.flags |= flag;
                }
                ++i;
                return true;
            };
            // The values are positional, so the first one that is missing or not a number ends the
            // evaluation. The break leaves this block, and what was read up to there is stored
            // below with its flags.
            do {
                if (!text(y.short_name, sizeof y.short_name, 2)) break;
                if (!text(y.name, sizeof y.name, 4)) break;
                int32_t k = 0;
                if (!has(i) || !to_int(t[i], k)) break;
                y.system_kind = static_cast<int16_t>(k);
                y.flags |= 8;
                ++i;
                bool all = true;
                for (int b = 0; b < 4; ++b) {
                    float f = 0;
                    if (!has(i) || !to_real(t[i], f)) {
                        all = false;
                        break;
                    }
                    const double v = f;
                    if (b == 0)
                        y.east_min = v;
                    else if (b == 1)
                        y.east_max = v;
                    else if (b == 2)
                        y.north_min = v;
                    else
                        y.north_max = v;
                    // The bounds have the flags 16, 32, 64 and 128 in the order east minimum, east
                    // maximum, north minimum, north maximum. The remark, flag 256, is looked at
                    // after all four.
                    y.flags |= 16 << b;
                    ++i;
                }
                if (!all) break;
                text(y.remark, sizeof y.remark, 256);
            } while (false);
            // Both kinds of system share one struct and are told apart by the code of the part.
            store_put(s, code, &y, sizeof y);
            break;
        }
        // Reached by an unknown word (code 0) as well as by a begin or file name statement inside
        // the header.
        default: return 4;
    }
    if (code == kKwDate && (g.flags & 16) == 0) return 0;
    o.header_bits |= bit;
    return 0;
}

// Reads the header at the start of the file; 0 also for a file without one.
int16_t read_header(AscObject& o) {
    int16_t rc = 0;
    int16_t code = 0;
    int32_t consumed = 0;
    // Empty lines, and lines that hold nothing but a remark behind "|", yield no tokens and are
    // passed over until the first real line decides whether there is a header.
    for (;;) {
        rc = read_line(o);
        ++consumed;
        if (rc == -2) {
            o.state |= kFailed;
            report(o, 2);
        }
        if (rc != 0) return rc;
        const auto t = tokens(o.line, kAscLineSize);
        if (t.empty()) continue;
        code = keyword_code(o, t[0]);
        break;
    }
    if (code != kKwBegin) {
        // The first real line is already data and is given back. With two empty lines in front,
        // three were read, header_lines becomes 2 and the next read delivers the data line.
        line_back(o);
        o.header_lines = consumed - 1;
        return 0;
    }
    // The header can be read again when `lines` has returned to 0, so an earlier store is released
    // first.
    if (o.header_store > 0) g_stores.erase(o.header_store);
    o.header_store = store_new();
    std::vector<uint8_t>* s = store(o.header_store);
    if (s == nullptr) {
        o.header_store = 0;
        return -13;
    }
    AscHeaderGeneral g;
    header_ini(g);
    // Reserves the place of the general part at the very front, before the statements add theirs.
    // Its content is filled in after the end line.
    store_put(*s, 0, &g, sizeof g);
    o.header_bits = 0;
    // A statement's message goes to the protocol when the next line is
    // read, so it carries the counter of that line.
    int16_t pending = 0;
    for (;;) {
        rc = read_line(o);
        ++consumed;
        if (pending != 0) report(o, pending);
        pending = 0;
        if (rc == -2) {
            o.state |= kFailed;
            report(o, 2);
        }
        if (rc != 0) return rc;
        const auto t = tokens(o.line, kAscLineSize);
        if (t.empty()) continue;
        code = keyword_code(o, t[0]);
        if (code == kKwEnd) break;
        pending = header_statement(o, g, *s, t, code);
    }
    o.header_lines = consumed;
    // The version statement is mandatory. Setting kFailed along with the answer -3 makes later
    // reads answer -1 instead of taking header lines for data.
    if ((g.flags & 1) == 0) {
        o.state |= kFailed;
        return -3;
    }
    // Overwrites the reserved general part; its data begin behind the 4-byte head of the first
    // part.
    std::memcpy(s->data() + 4, &g, sizeof g);
    if (g.version[0] != '3') {
        o.state |= kFailed;
        return -4;
    }
    o.state |= kHeader;
    return 0;
}

int16_t ensure_header_read(AscObject& o) {
    // Reads the header at the first request for a part. Once a line has been read the header
    // counts as done, whether or not the file has one; read_part finds that out from kHeader.
    if ((o.state & kFailed) != 0) return -1;
    if (o.lines != 0) return 0;
    return read_header(o);
}

// ---- header writing -----------------------------------------------------

std::string keyword_text(const AscObject& o, int16_t code, bool& ok) {
    const Keyword* k = keyword_of(o, code);
    ok = k != nullptr;
    return ok ? trimmed(k->word, sizeof k->word) : std::string();
}
// A text in double quotes, or in single quotes when it holds a double quote,
// so that the reader's token ends where the text does. A text holding both
// cannot be carried back whole: ok turns false and the statement is refused.
struct Quoted {
    // Stays false once a text could not be quoted. A writer can therefore join several values with
    // one object and test it once before the first character is written.
    bool ok = true;
    std::string operator()(const char* field, int32_t len) {
        const std::string v = trimmed(field, len);
        const char quote = v.find('"') == std::string::npos ? '"' : '\'';
        if (v.find(quote) != std::string::npos) ok = false;
        return quote + v + quote;
    }
};
bool filled(const char* field, int32_t len) { return velk::field_length(field, len) > 0; }

int16_t statement(AscObject& o, int16_t code, const std::string& values) {
    bool ok = false;
    const std::string k = keyword_text(o, code, ok);
    if (!ok) return -13;
    // The two leading blanks set statements off from the begin and end lines; tokens() skips them
    // when the file is read back.
    const std::string line = "  " + k + (values.empty() ? "" : " " + values);
    // Readers cut a line at the line's size: a longer statement (a comment
    // over 286 characters) would read back cut, so it is not written.
    if (line.size() > kAscLineSize) return -3;
    const int16_t rc = write_text(o, line);
    if (rc == 0) ++o.header_lines;
    return rc;
}

int16_t write_begin(AscObject& o) {
    bool ok = false;
    const std::string k = keyword_text(o, kKwBegin, ok);
    if (!ok) return -13;
    if (const int16_t rc = write_text(o, k); rc != 0) return rc;
    ++o.header_lines;
    // From here write_part adds statements, until complete_header writes the end line in front of
    // the first data line or at the close.
    o.header_open = 1;
    return 0;
}
int16_t write_end(AscObject& o) {
    bool ok = false;
    const std::string k = keyword_text(o, kKwEnd, ok);
    if (!ok) return -13;
    if (const int16_t rc = write_text(o, k); rc != 0) return rc;
    ++o.header_lines;
    o.header_open = 0;
    return 0;
}

int16_t write_general(AscObject& o, const AscHeaderGeneral& g) {
    // A general part without a version is refused, because read_header would reject the finished
    // file.
    if ((g.flags & 1) == 0) return -3;
    // Every statement is made before the first is written, so a text that
    // cannot be quoted leaves no half general part behind.
    Quoted quoted;
    std::vector<std::pair<int16_t, std::string>> lines;
    lines.emplace_back(kKwVersion, "\"" + std::string(1, g.version[0]) + "\"");
    // A value is written if its flag is set and its field is not blank. The second value of a
    // statement, such as the program version, appears only together with the first.
    if ((g.flags & 2) && filled(g.program, 8)) {
        std::string v = quoted(g.program, 8);
        if ((g.flags & 4) && filled(g.program_version, 8)) v += ", " + quoted(g.program_version, 8);
        lines.emplace_back(kKwProgram, v);
    }
    if ((g.flags & 8) && filled(g.date, 8)) {
        std::string v = quoted(g.date, 8);
        if ((g.flags & 16) && filled(g.time, 8)) v += ", " + quoted(g.time, 8);
        lines.emplace_back(kKwDate, v);
    }
    if ((g.flags & 32) && filled(g.description, 40)) lines.emplace_back(kKwDescription, quoted(g.description, 40));
    if ((g.flags & 64) && filled(g.project, 8)) {
        std::string v = quoted(g.project, 8);
        if ((g.flags & 128) && filled(g.project_description, 76)) v += "," + quoted(g.project_description, 76);
        lines.emplace_back(kKwProject, v);
    }
    if (!quoted.ok) return -3;
    int16_t rc = 0;
    for (const auto& [code, values] : lines)
        if (rc == 0) rc = statement(o, code, values);
    // Marks the whole general part as written, including statements left out for want of a value.
    // A second general part is then refused, and complete_header adds no defaults.
    if (rc == 0) o.header_bits |= kGeneralBits;
    return rc;
}

// The scale in a field of its integer digits (at most five) plus two. A
// scale the field cannot hold would be written as asterisks no reader takes
// back: false, and the writer refuses it.
bool scale_text(float scale, std::string& out) {
    if (!std::isfinite(scale)) return false;
    // Counts the digits before the point, at most five. 1000 has four, the width is 6 and "1000.0"
    // fits. 100000 is held at five digits and width 7, while "100000.0" needs 8, so it is refused.
    // A negative scale gets one more place for its sign.
    double v = std::fabs(static_cast<double>(scale));
    int digits = 1;
    while (digits < 5 && v >= std::pow(10.0, digits)) ++digits;
    const int width = digits + 2 + (scale < 0 ? 1 : 0);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f", static_cast<double>(scale));
    if (static_cast<int>(std::strlen(buf)) > width) return false;
    out = buf;
    return true;
}

std::string number_text(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.4f", v);
    return buf;
}

int16_t write_system(AscObject& o, int16_t code, const AscHeaderSystem& y) {
    if ((y.flags & 1) == 0 || y.number < 0) return -3;
    Quoted quoted;
    std::string v = std::to_string(y.number);
    // True if the flag of this bit or a higher one is set, meaning that something still follows
    // and the place must be filled. With flags 5 (number and name) the short name is written as ""
    // and the name after it, which the reader turns back into flags 5.
    const auto later = [&](int bit) { return (y.flags >> bit) != 0; };
    if (later(1)) {
        v += ", " + ((y.flags & 2) ? quoted(y.short_name, 8) : std::string("\"\""));
        if (later(2)) {
            v += ", " + ((y.flags & 4) ? quoted(y.name, 40) : std::string("\"\""));
            if (y.flags & 8) {
                v += ", " + std::to_string(y.system_kind);
                const double b[4] = {y.east_min, y.east_max, y.north_min, y.north_max};
                int i = 0;
                // The bounds stop at the first one without its flag, since a gap would shift the
                // later ones. The remark needs all four in front of it.
                for (; i < 4 && (y.flags & (16 << i)); ++i) v += ", " + number_text(b[i]);
                if (i == 4 && (y.flags & 256) && filled(y.remark, 100)) v += ", " + quoted(y.remark, 100);
            }
        }
    }
    if (!quoted.ok) return -3;
    return statement(o, code, v);
}

void defaults(AscObject& o, AscHeaderGeneral& g) {
    header_ini(g);
    // The one version read_header accepts.
    g.version[0] = '3';
    g.flags = 1;
    const int16_t program = 2, version = 1, project = 4;
    PRGVER(g.program, sizeof g.program, program);
    if (filled(g.program, 8)) {
        g.flags |= 2;
        PRGVER(g.program_version, sizeof g.program_version, version);
        if (filled(g.program_version, 8)) g.flags |= 4;
    } else {
        std::memset(g.program, ' ', sizeof g.program);
    }
    const int16_t today = 0, now = -1;
    DATUMI(g.date, sizeof g.date, today);
    if (filled(g.date, 8)) {
        g.flags |= 8;
        ZEITI(g.time, sizeof g.time, now);
        if (filled(g.time, 8)) g.flags |= 16;
    }
    const int16_t file_key = 0;
    // The description is looked up under the final name; the file being written still has its
    // temporary one.
    if (INFOTRD(file_key, o.name, sizeof o.name, g.description, sizeof g.description) == 0 && filled(g.description, 40))
        g.flags |= 32;
    else
        std::memset(g.description, ' ', sizeof g.description);
    PRGVER(g.project, sizeof g.project, project);
    if (!filled(g.project, 8)) {
        std::memset(g.project, ' ', sizeof g.project);
        // Without a project there is nothing the title could belong to, and flags 64 and 128 both
        // stay clear.
        return;
    }
    g.flags |= 64;
    // The project's title, when the project file holds it whole.
    const int16_t project_file = 2, title = 20010, length = sizeof g.project_description;
    char text[sizeof g.project_description];
    if (CNF_LES(project_file, title, velk::to_addr(text), length) == length) {
        std::memcpy(g.project_description, text, sizeof text);
        g.flags |= 128;
    }
}

// Before the first data line: begin, general part, end.
int16_t complete_header(AscObject& o) {
    // Called before each record and line written; it returns at once for files without header and
    // after the end line has been written.
    if ((o.state & kHeader) == 0) return 0;
    if (o.lines == 0) {
        if (const int16_t rc = write_begin(o); rc != 0) return rc;
    }
    if (o.header_open == 0) return 0;
    // The caller gave no general part, so the defaults go out now, behind whatever other parts
    // were written. Without them the file would lack its version.
    if ((o.header_bits & 1) == 0) {
        AscHeaderGeneral g;
        defaults(o, g);
        if (const int16_t rc = write_general(o, g); rc != 0) return rc;
    }
    return write_end(o);
}

int16_t write_part(AscObject& o, const AscParams& p) {
    // The answers tell the caller what is wrong: -12 the file is open for reading, -15 it was
    // opened without header, -3 the header is already closed or the part is repeated or invalid.
    if ((o.state & kWriting) == 0) return -12;
    if ((o.state & kHeader) == 0) return -15;
    if (o.lines == 0) {
        if (const int16_t rc = write_begin(o); rc != 0) return rc;
    }
    if (o.header_open == 0) return -3;
    const void* rec = velk::from_addr(p.record);
    if (rec == nullptr) return -3;
    // The numbers are those of kCodes in read_part: 0 general part, 1 layer, 2 scale, 3 comment, 4
    // model, 5 coordinate system, 6 height system. The cases set their bit after a successful
    // write, so a refused part can be offered again.
    switch (p.sub_kind) {
        case 0:
            if (o.header_bits & 1) return -3;
            return write_general(o, *static_cast<const AscHeaderGeneral*>(rec));
        case 1: {
            if (o.header_bits & statement_bit(kKwLayer)) return -3;
            const auto& l = *static_cast<const AscHeaderLayer*>(rec);
            // A layer without a name is left out silently; this is not an error.
            if ((l.flags & 1) == 0 || !filled(l.name, 14)) return 0;
            Quoted quoted;
            std::string v = quoted(l.name, 14);
            if ((l.flags & 2) && filled(l.long_name, 40)) v += ", " + quoted(l.long_name, 40);
            if (!quoted.ok) return -3;
            const int16_t rc = statement(o, kKwLayer, v);
            if (rc == 0) o.header_bits |= statement_bit(kKwLayer);
            return rc;
        }
        case 2: {
            if (o.header_bits & statement_bit(kKwScale)) return -3;
            std::string v;
            if (!scale_text(*static_cast<const float*>(rec), v)) return -3;
            const int16_t rc = statement(o, kKwScale, v);
            if (rc == 0) o.header_bits |= statement_bit(kKwScale);
            return rc;
        }
        case 3: {
            Quoted quoted;
            // The record is a field of the full line size here, not a terminated text;
            // ASC_HEAKOSHR fills it up with blanks.
            const std::string v = quoted(static_cast<const char*>(rec), kAscLineSize);
            if (!quoted.ok) return -3;
            const int16_t rc = statement(o, kKwComment, v);
            if (rc == 0) o.header_bits |= statement_bit(kKwComment);
            return rc;
        }
        case 4: {
            if (o.header_bits & statement_bit(kKwModel)) return -3;
            const auto& m = *static_cast<const AscHeaderModel*>(rec);
            if ((m.flags & 1) == 0 || m.number < 1 || m.number > 999) return -3;
            Quoted quoted;
            std::string v = std::to_string(m.number);
            if ((m.flags & 2) && filled(m.long_name, 40)) v += ", " + quoted(m.long_name, 40);
            if (!quoted.ok) return -3;
            const int16_t rc = statement(o, kKwModel, v);
            if (rc == 0) o.header_bits |= statement_bit(kKwModel);
            return rc;
        }
        case 5: return write_system(o, kKwCoordSystem, *static_cast<const AscHeaderSystem*>(rec));
        case 6: return write_system(o, kKwHeightSystem, *static_cast<const AscHeaderSystem*>(rec));
        default: return 0;
    }
}

int16_t read_part(AscObject& o, const AscParams& p, int16_t next) {
    // Parts are available for files being read; -10 answers a file being written. The header is
    // read here if no line has been taken yet.
    if (o.state & kWriting) return -10;
    if (const int16_t rc = ensure_header_read(o); rc != 0) return rc;
    if ((o.state & kHeader) == 0) return -15;
    std::vector<uint8_t>* s = store(o.header_store);
    if (s == nullptr) return -13;
    static const int16_t kCodes[7] = {0, kKwLayer, kKwScale, kKwComment, kKwModel, kKwCoordSystem, kKwHeightSystem};
    if (p.sub_kind < 0 || p.sub_kind > 6) return 0;
    const int16_t code = kCodes[p.sub_kind];
    // The bit spares the search and separates "not in this header" from a damaged store. The
    // general part has no such test because read_header always stores it first.
    if (p.sub_kind > 0 && (o.header_bits & statement_bit(code)) == 0) return -3;
    // General part, layer and scale are searched from the front. The others can be repeated
    // requests: `next` 0 starts over, another value continues behind the part delivered last.
    int64_t pos = (p.sub_kind <= 2 || next == 0) ? 0 : o.header_pos;
    const int64_t size = static_cast<int64_t>(s->size());
    while (pos + 4 <= size) {
        const uint8_t* h = s->data() + pos;
        const auto c = static_cast<int16_t>(h[0] | (h[1] << 8));
        const auto len = static_cast<int16_t>(h[2] | (h[3] << 8));
        // A head whose length reaches beyond the store would make the copy run past its end.
        if (len < 0 || pos + 4 + len > size) return -13;
        if (c == code) {
            if (velk::from_addr(p.record) == nullptr) return -3;
            // Copies the stored length and no more. For a comment that can be shorter than the
            // buffer, so the caller has to blank the buffer beforehand.
            std::memcpy(velk::from_addr(p.record), h + 4, static_cast<size_t>(len));
            o.header_pos = static_cast<int32_t>(pos + 4 + len);
            return 0;
        }
        pos += 4 + len;
    }
    return -3;
}

// ---- collection files ----------------------------------------------------

std::string extension_of(const std::string& name) {
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}
std::string entry_file(const AscCollectionEntry& e) {
    // Names shorter than 14 characters end with a NUL, a name of 14 characters fills the field
    // without one.
    size_t n = 0;
    while (n < sizeof e.file && e.file[n] != '\0') ++n;
    return trimmed(e.file, static_cast<int32_t>(n));
}

// One statement; -3 for a syntax error, already reported.
int16_t collection_statement(AscObject& o, AscCollectionEntry& e) {
    for (;;) {
        const int16_t rc = read_line(o);
        if (rc == -2) {
            o.state |= kFailed;
            report(o, 2, true);
        }
        if (rc != 0) return rc;
        const auto t = tokens(o.line, kAscLineSize);
        if (t.empty()) continue;
        std::memset(&e, 0, sizeof e);
        std::memset(e.file, ' ', sizeof e.file);
        std::memset(e.layer, ' ', sizeof e.layer);
        std::memset(e.long_name, ' ', sizeof e.long_name);
        // In the data part of a collection no other keyword is allowed. -3 lets read_collection go
        // on with the next line, so further errors in the file are reported too.
        if (keyword_code(o, t[0]) != kKwFile || t.size() < 2 || t[1].empty()) {
            report(o, 1, true);
            return -3;
        }
        std::string name = t[1].substr(0, 14);
        for (char& c : name) c = velk::upper_umlaut(c);
        velk::set_field(e.file, sizeof e.file, name);
        // Marks the end of the name for entry_file.
        if (name.size() < sizeof e.file) e.file[name.size()] = '\0';
        e.flags = 1;
        // Layer, scale and long name count only as a chain: flag 4 needs flag 2, and flag 8 needs
        // flag 4. A statement with file, layer and the scale 500 gets flags 1 | 2 | 4 = 7; an
        // unreadable scale ends the chain without a message.
        if (t.size() > 2 && !t[2].empty()) {
            velk::set_field(e.layer, sizeof e.layer, t[2].substr(0, 14));
            e.flags |= 2;
            float scale = 0;
            if (t.size() > 3 && to_real(t[3], scale)) {
                e.scale = scale;
                e.flags |= 4;
                if (t.size() > 4 && !t[4].empty()) {
                    velk::set_field(e.long_name, sizeof e.long_name, t[4].substr(0, 40));
                    e.flags |= 8;
                }
            }
        } else if ((o.state & kHeader) == 0 && extension_of(name) != "ASC") {
            // A collection without header must name the layer itself, unless the file is a point
            // file, since no header could supply it later.
            report(o, 1, true);
            return -3;
        }
        return 0;
    }
}

// The protocol message that makes a named file unusable, or 0.
int16_t check_entry(const AscObject& o, AscCollectionEntry& e) {
    const std::string name = entry_file(e);
    const std::string ext = extension_of(name);
    const int16_t read = 0, ignored = 0, set = 1, query = 3;
    // The named file is opened as an object of its own. After this point there must be no early
    // return, so that the close at the end is reached; findings are kept in `message` instead.
    const int16_t h = ASC_AUF(read, name.data(), static_cast<int32_t>(name.size()));
    if (h <= 0) return 5;
    int16_t protocol = o.protocol;
    // Shares the collection's protocol, so errors in the header of the named file appear there
    // under that file's name and line.
    ASC_PRTHD(set, h, protocol);
    // The query makes the other object read its header. It gives -1 if that fails, which counts
    // like a header that does not match.
    const int32_t with_header = ASC_INFO(query, h);
    const bool header = (o.state & kHeader) != 0;
    int16_t message = 0;
    // Collection and named file must both have a header or both have none.
    if (with_header < 0 || (with_header == 1) != header) message = 6;
    if (message == 0 && (e.flags & 2) == 0 && ext != "ASC") {
        AscHeaderLayer layer;
        if (header && ASC_HEAISLES(ignored, h, layer) == 0 && (layer.flags & 1)) {
            std::memcpy(e.layer, layer.name, sizeof e.layer);
            std::memcpy(e.long_name, layer.long_name, sizeof e.long_name);
            // Both flags are set together, even if the header gave no long name; the field is
            // blank in that case.
            e.flags |= 2 | 8;
        } else {
            message = 7;
        }
    }
    if (message == 0 && ext == "ASC" && header) {
        AscHeaderSystem y;
        const int16_t first = 0;
        // Position systems 0 and 1 and, below, height systems 0 and 2 are accepted. A header
        // without such a statement makes the read fail and passes as well.
        if (ASC_HEAKSLES(first, h, y) == 0 && y.number != 0 && y.number != 1) message = 9;
        if (message == 0 && ASC_HEAHSLES(first, h, y) == 0 && y.number != 0 && y.number != 2) message = 9;
    }
    // Text files need a scale. If the statement has none, the header of the file must supply it;
    // otherwise the entry is refused with message 8.
    if (message == 0 && (e.flags & 4) == 0 && ext == "TXA") {
        float scale = 0;
        if (header && ASC_HEAMALES(ignored, h, scale) == 0) {
            e.scale = scale;
            e.flags |= 4;
        } else {
            message = 8;
        }
    }
    // Opened for reading: nothing to lose.
    (void)ASC_ZU(ignored, h);
    return message;
}

void put_bytes(std::vector<uint8_t>& s, const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    s.insert(s.end(), b, b + n);
}

int16_t hand_out(AscObject& o, AscCollectionEntry& e) {
    std::vector<uint8_t>* s = store(o.collection_store);
    if (s == nullptr) return -13;
    // The entries lie in the store at equal distances: 4 bytes of line number, then the struct.
    // Running out of entries looks like the end of a file, -1.
    const int64_t step = 4 + static_cast<int64_t>(sizeof e);
    if (o.collection_pos < 0 || o.collection_pos + step > static_cast<int64_t>(s->size())) return -1;
    // Sets the counter back to the line of this entry, so that ASC_INFO names the statement the
    // caller is working on although the file has been read to its end.
    std::memcpy(&o.lines, s->data() + o.collection_pos, 4);
    std::memcpy(&e, s->data() + o.collection_pos + 4, sizeof e);
    o.collection_pos += static_cast<int32_t>(step);
    return 0;
}

int16_t read_collection(AscObject& o, AscCollectionEntry& e) {
    // The first request reads and checks the entire collection; later ones just hand out what was
    // found usable.
    if (o.collection_store > 0) return hand_out(o, e);
    o.collection_store = store_new();
    std::vector<uint8_t>* s = store(o.collection_store);
    if (s == nullptr) {
        o.collection_store = 0;
        return -13;
    }
    int32_t first_failure = 0;
    for (;;) {
        AscCollectionEntry entry;
        const int16_t rc = collection_statement(o, entry);
        if (rc == -1 || rc == -2) break;
        if (rc != 0) continue;
        const int32_t line = o.lines;
        if (const int16_t message = check_entry(o, entry); message != 0) {
            report(o, message, true);
            if (first_failure == 0) first_failure = line;
            continue;
        }
        // check_entry has opened and closed another object, which creates and releases stores of
        // its own, so this one is looked up again.
        s = store(o.collection_store);
        if (s == nullptr) return -13;
        put_bytes(*s, &line, 4);
        put_bytes(*s, &entry, sizeof entry);
    }
    o.collection_pos = 0;
    // The caller gets -3 once, with the counter on the first statement whose file was not usable.
    // The entries that passed stay in the store, and the following reads deliver them from the
    // start.
    if (first_failure != 0) {
        o.lines = first_failure;
        return -3;
    }
    return hand_out(o, e);
}

// A value of a collection statement as the reader's tokens give it back:
// as it is, unless a blank, comma, "|" or quote in it would split or end
// the token; then in quotes. False when no quote can hold it.
bool collection_value(const std::string& as_is, std::string& out) {
    const std::string v = trimmed(as_is.data(), static_cast<int32_t>(as_is.size()));
    // Tests the trimmed text, so blanks that merely fill up a field do not force quotes. "L1" in a
    // field of 14 characters is written with its filling, which the reader skips; "L 1" is written
    // in quotes.
    if (v.find_first_of(" \t,|\"'") == std::string::npos) {
        out = as_is;
        return true;
    }
    const char quote = v.find('"') == std::string::npos ? '"' : '\'';
    if (v.find(quote) != std::string::npos) return false;
    out = quote + v + quote;
    return true;
}

int16_t write_collection(AscObject& o, const AscCollectionEntry& e) {
    if ((e.flags & 1) == 0) return -3;
    bool ok = false;
    std::string line = keyword_text(o, kKwFile, ok);
    if (!ok) return -13;
    const std::string name = entry_file(e);
    std::string value;
    if (!collection_value(name, value)) return -3;
    line += "," + value;
    if ((o.state & kHeader) == 0) {
        // Without a header the statement must carry layer and scale itself. The values are
        // positional, so a scale without a layer and a long name without a scale are refused with
        // -3 rather than written into the wrong place.
        if (e.flags & 2) {
            if (!collection_value(std::string(e.layer, sizeof e.layer), value)) return -3;
            line += "," + value;
        } else if (extension_of(name) != "ASC")
            return -3;
        if (e.flags & 4) {
            if ((e.flags & 2) == 0) return -3;
            std::string scale;
            if (!scale_text(e.scale, scale)) return -3;
            line += "," + scale;
        } else if (e.flags & 8) {
            return -3;
        }
    }
    return write_text(o, line);
}

// ---- records -------------------------------------------------------------

int16_t read_record(AscObject& o, const AscParams& p, int16_t kind) {
    if (o.state & kWriting) return -10;
    if (kind != o.kind) return -11;
    if (o.state & kFailed) return -1;
    // The header is read in passing by the first record read. A caller who never asks for header
    // parts needs no extra call.
    if (o.lines == 0) {
        if (const int16_t rc = read_header(o); rc != 0) return rc;
    }
    const bool header = (o.state & kHeader) != 0;
    void* rec = velk::from_addr(p.record);
    int16_t rc = 0;
    if (o.kind == kAscTriangles) return 0;
    if (rec == nullptr) return -3;
    if (o.kind == kAscLines && p.sub_kind != 0) {
        // The group line is the current line, which a point read left there.
        rc = parse_line_group(o.line, header, *static_cast<AscLineGroup*>(rec));
        // Clears the line after use, so that the same group line is not taken a second time.
        if (rc == 0) std::memset(o.line, ' ', sizeof o.line);
        // A blank name is the separator, no error; a named group line that
        // does not read is one.
        if (rc == -3 && line_group_named(o.line, header)) report(o, 1);
        return rc;
    }
    if (o.kind == kAscCollection) return read_collection(o, *static_cast<AscCollectionEntry*>(rec));
    rc = read_line(o);
    if (rc == 0) {
        if (o.kind == kAscPoints)
            rc = parse_point(o.line, header, *static_cast<AscPoint*>(rec));
        else if (o.kind == kAscLines)
            rc = parse_line_point(o.line, header, *static_cast<AscLinePoint*>(rec));
        else if (o.kind == kAscTrees)
            rc = parse_tree(o.line, header, *static_cast<AscTree*>(rec));
        else if (o.kind == kAscTexts && header)
            rc = parse_text(o.line, *static_cast<AscText*>(rec));
        else if (o.kind == kAscTexts) {
            // Two lines: the values, then the text itself.
            char first[kAscLineSize];
            // read_line uses the one line buffer of the object, so the values line is saved before
            // the text line overwrites it.
            std::memcpy(first, o.line, sizeof first);
            rc = read_line(o);
            // The scale is optional; without an address 1.0 is used.
            const auto* scale = velk::from_addr<const float>(p.extra);
            if (rc == 0)
                rc = parse_text_old(first, o.line, scale != nullptr ? *scale : 1.0f, *static_cast<AscText*>(rec));
        } else if (o.kind == kAscSymbols) {
            auto& symbol = *static_cast<AscSymbol*>(rec);
            rc = parse_symbol(o.line, header, symbol);
            if (rc == 1) {
                // The object path is the whole next line.
                rc = read_line(o);
                if (rc == 0) rc = symbol_path(o.line, symbol);
            }
        } else if (o.kind == kAscHatching && p.sub_kind == 0)
            rc = parse_hatch_code(o.line, *static_cast<AscHatchCode*>(rec));
        else if (o.kind == kAscHatching)
            rc = parse_hatch_stroke(o.line, header, *static_cast<AscHatchStroke*>(rec));
        else
            rc = -3;  // no record reader for this kind
    }
    // An input error ends the reading of this file for good. A line that does not parse, -3, is
    // reported but leaves the state alone, and the caller may go on with the next line.
    if (rc == -2) o.state |= kFailed;
    if (rc == -2 || rc == -3) report(o, rc == -2 ? 2 : 1);
    return rc;
}

int16_t write_record(AscObject& o, const AscParams& p, int16_t kind) {
    if ((o.state & kWriting) == 0) return -12;
    if (kind != o.kind) return -11;
    // Must come before the formatting: it closes the header, and the first data line may not stand
    // between begin and end.
    if (const int16_t rc = complete_header(o); rc != 0) return rc;
    if (o.kind == kAscProtocol) {
        // For a protocol the record is a Report, which write_protocol turns into a line after
        // asking the reporting file for its details.
        const auto* r = velk::from_addr<const Report>(p.record);
        return r == nullptr ? -3 : write_protocol(o, *r);
    }
    if (o.kind == kAscTriangles) return 0;
    const bool header = (o.state & kHeader) != 0;
    if (o.kind == kAscLines && p.sub_kind == 2) {
        // Empty line between two lines, never before the first.
        if (o.lines - o.header_lines <= 0) return 0;
        return write_text(o, "", 0);
    }
    const void* rec = velk::from_addr(p.record);
    if (rec == nullptr) return -3;
    int16_t rc = -3;  // no record writer for this kind
    if (o.kind == kAscPoints)
        rc = format_point(*static_cast<const AscPoint*>(rec), header, o.line);
    else if (o.kind == kAscLines && p.sub_kind == 0)
        rc = format_line_point(*static_cast<const AscLinePoint*>(rec), header, o.line);
    else if (o.kind == kAscLines && p.sub_kind == 1)
        rc = format_line_group(*static_cast<const AscLineGroup*>(rec), header, o.line);
    else if (o.kind == kAscTrees)
        rc = format_tree(*static_cast<const AscTree*>(rec), header, o.line);
    else if (o.kind == kAscCollection)
        return write_collection(o, *static_cast<const AscCollectionEntry*>(rec));
    else if (o.kind == kAscTexts) {
        char second[kAscLineSize];
        rc = format_text(*static_cast<const AscText*>(rec), header, o.line, second);
        // Files without header carry the values and the text on two lines. format_text fills
        // `second` for them, and a failure of the first write leaves the second out.
        if (rc == 0 && !header) {
            if (write_text(o, o.line, kAscLineSize) != 0) return -2;
            return write_text(o, second, kAscLineSize);
        }
    } else if (o.kind == kAscSymbols) {
        const auto& symbol = *static_cast<const AscSymbol*>(rec);
        rc = format_symbol(symbol, header, o.line);
        // Symbol number 0 is identified by its path, which takes the following line, as
        // read_record expects. strnlen covers a path that fills its field without an end byte.
        if (rc == 0 && !header && symbol.symbol == 0) {
            if (write_text(o, o.line, kAscLineSize) != 0) return -2;
            return write_text(o, symbol.path, static_cast<int32_t>(strnlen(symbol.path, sizeof symbol.path)));
        }
    } else if (o.kind == kAscHatching && p.sub_kind != 0)
        rc = format_hatch_stroke(*static_cast<const AscHatchStroke*>(rec), header, o.line);
    else if (o.kind == kAscHatching) {
        rc = format_hatch_code(*static_cast<const AscHatchCode*>(rec), o.line);
        // An empty line before every embankment but the first.
        if (rc == 0 && o.lines - o.header_lines > 0) {
            char code_line[kAscLineSize];
            std::memcpy(code_line, o.line, sizeof code_line);
            if (write_text(o, "", 0) != 0) return -2;
            return write_text(o, code_line, kAscLineSize);
        }
    }
    // A record the formatter refuses reaches the file in no part, and the file stays usable for
    // the next one.
    if (rc != 0) return rc;
    return write_text(o, o.line, kAscLineSize);
}

int16_t close_file(AscObject& o) {
    int16_t rc = 0;
    // With unit 0 nothing is left to do. That is the normal case on deletion, because ASC_ZU has
    // already closed the file when the registry sends its message.
    if (o.unit > 0 && rt::is_connected(o.unit)) {
        if (o.state & kWriting) {
            // A header left unfinished (a line or memory refused on the
            // way) leaves the work file not whole, as a refused line does.
            bool whole = true;
            if (o.header_open) {
                try {
                    whole = complete_header(o) == 0;
                } catch (const std::bad_alloc&) {
                    whole = false;
                }
            }
            // A work file that cannot take the named file's place is kept:
            // it holds everything written. What the unit still holds is
            // written out first, so a full disk is seen here: the close
            // alone does not report it.
            const bool flushed = rt::flush(o.unit) == rt::kOk;
            const bool closed = rt::close(o.unit) == rt::kOk;
            const auto replaced = [&o] {
                try {
                    return plat::file_replace(trimmed(o.temp_name, sizeof o.temp_name),
                                              trimmed(o.name, sizeof o.name)) == 0;
                } catch (const std::bad_alloc&) {
                    return false;
                }
            };
            // The order matters: the replacement is tried last and only if everything before it
            // went well. Otherwise the named file keeps its old content, the temporary file
            // remains on disk and the caller gets -2.
            if (!whole || !flushed || !closed || o.write_failed != 0 || !replaced()) {
                rc = -2;
            } else {
                const int16_t file_key = 0;
                UPDEINT(file_key, o.name, sizeof o.name);
            }
        } else {
            rt::close(o.unit);
        }
    }
    o.unit = 0;
    // The registry knows nothing of these stores; they are released here or not at all.
    if (o.header_store > 0) g_stores.erase(o.header_store);
    if (o.collection_store > 0) g_stores.erase(o.collection_store);
    o.header_store = o.collection_store = 0;
    return rc;
}

int16_t rewind(AscObject& o) {
    if (o.lines >= 1) {
        if (rt::rewind(o.unit) != rt::kOk) return -2;
        o.lines = 0;
    }
    o.header_pos = 0;
    o.collection_pos = 0;
    if (o.state & kWriting) {
        // The file is written from its beginning again, so the header has to be offered anew as
        // well; otherwise its parts would be refused as repeated.
        o.header_lines = 0;
        o.header_bits = 0;
        o.header_open = 0;
        return 0;
    }
    // Moves to the first data line without evaluating the header again; its parts are still in the
    // store. With header_lines 0 the counter stays 0, and the next read looks for a header once
    // more and gives the line back.
    for (int32_t i = 0; i < o.header_lines; ++i)
        if (read_line(o) != 0) break;
    return 0;
}

}  // namespace

namespace {
int32_t asc_message(const int16_t& message, void* record, void* a, void* b);
}  // namespace

// Memory refused in a message is an input or output error (-2), answered
// here and not by the registry's guard; a file being read is then marked
// failed, as after any input error, so that its reads end.
int32_t asc_obj_hand(const int16_t& message, void* record, void* a, void* b) {
    try {
        return asc_message(message, record, a, b);
    } catch (const std::bad_alloc&) {
        auto& o = *static_cast<AscObject*>(record);
        if ((o.state & kWriting) == 0) o.state |= kFailed;
        return -2;
    }
}

namespace {
int32_t asc_message(const int16_t& message, void* record, void* a, void* b) {
    auto& o = *static_cast<AscObject*>(record);
    // The second argument is optional for callers; a missing one counts as 0.
    const auto arg16 = [&]() { return b == nullptr ? int16_t{0} : *static_cast<const int16_t*>(b); };
    switch (message) {
        case screen::kPozMsgSize: return static_cast<int32_t>(sizeof(AscObject));
        case screen::kPozMsgDeleted: return close_file(o);
        case kAscMsgDefine: {
            const int32_t len = b == nullptr ? 0 : *static_cast<const int32_t*>(b);
            const size_t body = sizeof(AscObject) - sizeof(screen::PozHeader);
            if (a == nullptr || len != static_cast<int32_t>(body)) return -1;
            // The registry's own header in front stays untouched: ASC_AUF has merely zeros in its
            // place. A length that differs from the body is refused, as the copy would otherwise
            // run short or too far.
            std::memcpy(reinterpret_cast<char*>(&o) + sizeof(screen::PozHeader), a, body);
            return 0;
        }
        // `b` carries the record kind the caller expects. read_record and write_record compare it
        // with the kind of the file, so that a record is not filled as the wrong struct.
        case kAscMsgRead: return a == nullptr ? -3 : read_record(o, *static_cast<AscParams*>(a), arg16());
        case kAscMsgWrite: return a == nullptr ? -3 : write_record(o, *static_cast<AscParams*>(a), arg16());
        case kAscMsgRewind: return rewind(o);
        case kAscMsgReadLine: {
            if (o.state & kWriting) return -10;
            if (o.state & kFailed) return -1;
            if (o.lines == 0) {
                // Plain line reading also starts behind the header, so that line and record reads
                // see the same first data line.
                if (const int16_t rc = read_header(o); rc != 0) return rc;
            }
            int16_t rc = read_line(o);
            if (rc == -2) {
                o.state |= kFailed;
                report(o, 2);
            }
            if (rc != 0) return rc;
            // Never more than the line holds, whatever the caller asks.
            int32_t n = arg16();
            if (n > kAscLineSize) n = kAscLineSize;
            if (n > 0 && a != nullptr) std::memcpy(a, o.line, static_cast<size_t>(n));
            return 0;
        }
        case kAscMsgWriteLine: {
            if ((o.state & kWriting) == 0) return -12;
            if (const int16_t rc = complete_header(o); rc != 0) return rc;
            // A shorter text from the caller is filled up with blanks, a longer one is cut at the
            // line size.
            std::memset(o.line, ' ', sizeof o.line);
            int32_t n = arg16();
            if (n > kAscLineSize) n = kAscLineSize;
            if (n > 0 && a != nullptr) std::memcpy(o.line, a, static_cast<size_t>(n));
            return write_text(o, o.line, kAscLineSize);
        }
        case kAscMsgBack: return line_back(o);
        case kAscMsgReadPart: return a == nullptr ? -3 : read_part(o, *static_cast<AscParams*>(a), arg16());
        case kAscMsgDefaults: {
            auto* p = static_cast<AscParams*>(a);
            if (p == nullptr || velk::from_addr(p->record) == nullptr) return -3;
            defaults(o, *velk::from_addr<AscHeaderGeneral>(p->record));
            return 0;
        }
        case kAscMsgWritePart: return a == nullptr ? -3 : write_part(o, *static_cast<AscParams*>(a));
        case kAscMsgProtocol: {
            auto* h = static_cast<int16_t*>(a);
            if (h == nullptr) return -1;
            // Mode 0 hands out the protocol in use, other modes replace it.
            if (arg16() == 0)
                *h = o.protocol;
            else
                o.protocol = *h;
            return 0;
        }
        case kAscMsgInfoWrite: {
            if ((o.state & kWriting) == 0) return -12;
            const int16_t file_key = 0;
            return INFOTWR(file_key, o.name, sizeof o.name, static_cast<const char*>(a), 40);
        }
        case kAscMsgInfoRead: {
            // The argument is a pair of addresses, the name field of 14 and the description field
            // of 40 characters; either may be null.
            auto* fields = static_cast<velk::addr32_t*>(a);
            if (fields == nullptr) return -1;
            char* name = velk::from_addr<char>(fields[0]);
            char* description = velk::from_addr<char>(fields[1]);
            if (name != nullptr) std::memcpy(name, o.name, sizeof o.name);
            const int16_t file_key = 0;
            // A description that cannot be read leaves the caller's field: a label only.
            if (description != nullptr) (void)INFOTRD(file_key, o.name, sizeof o.name, description, 40);
            return 0;
        }
        case kAscMsgQuery: {
            auto* out = static_cast<int32_t*>(a);
            if (out == nullptr) return -1;
            switch (arg16()) {
                case 1: *out = o.lines; return 0;
                case 2: *out = o.lines - o.header_lines; return 0;
                case 3:
                    // The question whether there is a header can come before the first read, so a
                    // fresh file reads it now. The first data line is given back and not lost.
                    if ((o.state & kWriting) == 0 && o.lines == 0 && (o.state & kFailed) == 0) {
                        if (const int16_t rc = read_header(o); rc != 0) return rc;
                    }
                    *out = (o.state & kHeader) ? 1 : 0;
                    return 0;
                default: *out = -1; return -1;
            }
        }
        default: return 0;
    }
}
}  // namespace

}  // namespace sitelib

using sitelib::AscParams;

namespace {

int16_t kind_of(const std::string& name) {
    const size_t dot = name.rfind('.');
    const std::string ext = dot == std::string::npos ? std::string() : name.substr(dot + 1);
    // The kind decides which struct read_record and write_record cast the caller's record to, so
    // these numbers have to match the kind constants compared there. The comparison is exact:
    // "asc" in small letters gives -1.
    static const struct {
        const char* ext;
        int16_t kind;
    } kKinds[] = {{"ASC", 0}, {"POL", 1}, {"SYA", 6},  {"TXA", 13},  {"BSA", 111},
                  {"BAA", 4}, {"DRE", 9}, {"LDA", 99}, {"PRT", 9900}};
    for (const auto& k : kKinds)
        if (ext == k.ext) return k.kind;
    return -1;
}

// A plain file name of the project folder: no separator, drive or "..".
bool plain_name(const std::string& name) {
    return !name.empty() && name.find_first_of("/\\:") == std::string::npos && name.find("..") == std::string::npos;
}

int16_t send(int16_t message, int16_t handle, void* a, int16_t b) {
    // A handle from a failed open is answered here, without troubling the registry.
    if (handle <= 0) return -1;
    return static_cast<int16_t>(POZ_CALL(message, handle, a, &b));
}

int16_t send_params(int16_t message, int16_t handle, void* record, int16_t sub_kind, int16_t b) {
    // The last member, the extra address, is 0 on this path.
    AscParams p{velk::to_addr(record), sub_kind, 0};
    return send(message, handle, &p, b);
}

}  // namespace

int16_t ASC_AUF(const int16_t& mode, const char* name, int32_t name_len) {
    using sitelib::AscObject;
    // Mode 0 reads, 1 writes without header, 2 writes with header. The answer is a handle above 0,
    // or -1 for a bad mode or no object, -2 when file, unit or keyword text cannot be used, and -4
    // if the object refuses its data.
    if (mode < 0 || mode > 2) return -1;
    const std::string file = velk::field_string(name, name_len < 14 ? name_len : 14);
    const int16_t kind = kind_of(file);
    if (kind < 0 || !plain_name(file)) return -2;
    // Protocols can only be written, and without header: the writer puts their lines out directly.
    if (kind == sitelib::kAscProtocol && mode != 1) return -2;

    AscObject o;
    std::memset(&o, 0, sizeof o);
    o.state = mode == 0 ? 0 : (mode == 1 ? sitelib::kWriting : sitelib::kWriting | sitelib::kHeader);
    velk::set_field(o.name, sizeof o.name, file);
    o.kind = kind;
    std::memset(o.line, ' ', sizeof o.line);
    std::memset(o.temp_name, ' ', sizeof o.temp_name);

    int16_t unit = -1;
    for (int16_t u = sitelib::kFirstUnit; u <= sitelib::kLastUnit && unit < 0; ++u)
        if (!rt::is_connected(u)) unit = u;
    if (unit < 0) return -2;
    if (mode == 0) {
        // Share "DENYWR": another reading object of the program may hold it.
        if (rt::open_shared_read(unit, file) != rt::kOk) return -2;
    } else {
        // A target that cannot be replaced is refused before anything is
        // written for it.
        uint32_t attributes = 0;
        if (plat::file_get_attributes(file, attributes) == 0 && (attributes & plat::kAttrReadOnly) != 0) return -2;
        // A name of 14 characters grows to 18 and still fits temp_name.
        const std::string temp = file + ".$$$";
        // Another object writing the same file keeps its own work.
        bool exists = false;
        int32_t busy = 0;
        if (rt::inquire_file(temp, exists, busy) != rt::kOk || busy != 0) return -2;
        velk::set_field(o.temp_name, sizeof o.temp_name, temp);
        // The open under this name that follows makes it anew and answers for it.
        (void)plat::file_delete(temp);
        if (rt::open(unit, temp, "NEW") != rt::kOk) return -2;
    }
    o.unit = unit;
    // Undoes the open on later failures. A new temporary file is deleted, as it holds nothing yet;
    // a file being read is just closed.
    const auto fail = [&]() {
        if (mode == 0) {
            rt::close(unit);
        } else {
            rt::close(unit, "DELETE");
        }
    };

    const int16_t offset = 0, size = sizeof o.keywords;
    const int16_t loaded = PTX_LESB(sitelib::kKeywordText, offset, o.keywords, size);
    if (loaded <= 0) {
        fail();
        return -2;
    }
    // Counts whole entries: 560 loaded bytes fill all 28, a shorter text gives fewer.
    o.keyword_count = static_cast<int16_t>(loaded / 20);

    const int16_t reserved = 0, flags = 0, window = 0, ask = 0;
    const PozHandler handler = &sitelib::asc_obj_hand;
    const int16_t handle = POZ_NEU(reserved, handler, flags, window, ask);
    if (handle <= 0) {
        fail();
        return -1;
    }
    int32_t len = static_cast<int32_t>(sizeof o - sizeof(screen::PozHeader));
    if (POZ_CALL(sitelib::kAscMsgDefine, handle, reinterpret_cast<char*>(&o) + sizeof(screen::PozHeader), &len) != 0) {
        // The object has not taken over the unit at this point, so it is released here. Once the
        // definition has succeeded, the unit belongs to the object and close_file releases it.
        fail();
        POZ_LOE(handle);
        return -4;
    }
    return handle;
}

int16_t ASC_ZU(const int16_t&, const int16_t& handle) {
    if (handle <= 0) return -1;
    // The registry's delete does not pass the handler's answer on, so the
    // file is closed here first and a failed replace reaches the caller.
    velk::addr32_t record = 0;
    int16_t rc = 0;
    if (POZ_ZEIG(handle, record) == 0 && record != 0) {
        auto* o = velk::from_addr<sitelib::AscObject>(record);
        // Makes sure the handle belongs to an object of this kind before its record is used as an
        // AscObject.
        if (o->head.handler == velk::to_addr(reinterpret_cast<const void*>(&sitelib::asc_obj_hand)))
            rc = sitelib::close_file(*o);
    }
    // The deletion calls close_file once more, which finds unit 0 and does nothing.
    const int16_t deleted = POZ_LOE(handle);
    return deleted != 0 ? deleted : rc;
}

int16_t ASC_ZLLES(const int16_t&, const int16_t& handle, char* line, int32_t line_len) {
    char buffer[sitelib::kAscLineSize];
    const int16_t rc = send(sitelib::kAscMsgReadLine, handle, buffer, sitelib::kAscLineSize);
    // The caller's line changes only on success; at the end of the file it keeps its previous
    // content.
    if (rc == 0) velk::set_field(line, line_len, std::string_view(buffer, sizeof buffer));
    return rc;
}

int16_t ASC_ZLSHR(const int16_t&, const int16_t& handle, const char* line, int32_t line_len) {
    char buffer[sitelib::kAscLineSize];
    velk::set_field(buffer, sizeof buffer, std::string_view(line, line_len > 0 ? static_cast<size_t>(line_len) : 0));
    return send(sitelib::kAscMsgWriteLine, handle, buffer, sitelib::kAscLineSize);
}

int16_t ASC_ZLBACK(const int16_t&, const int16_t& handle) { return send(sitelib::kAscMsgBack, handle, nullptr, 0); }

int16_t ASC_REWIND(const int16_t&, const int16_t& handle) { return send(sitelib::kAscMsgRewind, handle, nullptr, 0); }

int32_t ASC_INFO(const int16_t& query, const int16_t& handle) {
    int32_t value = -1;
    // -1 stands for any failure: a bad handle, an unknown query or a header that cannot be read.
    // The counts themselves are passed back as they are.
    if (send(sitelib::kAscMsgQuery, handle, &value, query) != 0) return -1;
    return value;
}

int16_t ASC_INFOTWR(const int16_t&, const int16_t& handle, const char* description, int32_t description_len) {
    char field[40];
    velk::set_field(field, sizeof field,
                    std::string_view(description, description_len > 0 ? static_cast<size_t>(description_len) : 0));
    return send(sitelib::kAscMsgInfoWrite, handle, field, 0);
}

int16_t ASC_INFOTRD(const int16_t&, const int16_t& handle, char* name, int32_t name_len, char* description,
                    int32_t description_len) {
    char n[14], d[40];
    // Both fields are blanked first and copied out even if the call fails, so the caller gets
    // blanks and not leftovers.
    std::memset(n, ' ', sizeof n);
    std::memset(d, ' ', sizeof d);
    velk::addr32_t fields[2] = {velk::to_addr(n), velk::to_addr(d)};
    const int16_t rc = send(sitelib::kAscMsgInfoRead, handle, fields, 0);
    velk::set_field(name, name_len, std::string_view(n, sizeof n));
    velk::set_field(description, description_len, std::string_view(d, sizeof d));
    return rc;
}

int16_t ASC_PRTHD(const int16_t& mode, const int16_t& handle, int16_t& protocol) {
    return send(sitelib::kAscMsgProtocol, handle, &protocol, mode);
}

int16_t ASC_ERREND(const int16_t& status) {
    // Sorts the answer of a read: 2 for -1, the end of the file, 1 for other negative values, 0
    // for success. A value of -3 thus gives 1.
    if (status == -1) return 2;
    return status < 0 ? 1 : 0;
}

// ---- header routines ---------------------------------------------------------

int16_t ASC_HEAINI(const int16_t&, sitelib::AscHeaderGeneral& record) {
    sitelib::header_ini(record);
    return 0;
}
int16_t ASC_HEALES(const int16_t&, const int16_t& handle, sitelib::AscHeaderGeneral& record) {
    // The record is initialised before the request, so after a failure its flags are 0 and its
    // texts blank. The other header readers do the same.
    sitelib::header_ini(record);
    return send_params(sitelib::kAscMsgReadPart, handle, &record, 0, 0);
}
int16_t ASC_HEASHR(const int16_t&, const int16_t& handle, const sitelib::AscHeaderGeneral& record) {
    // The message carries a plain address, which is why const is removed; write_part reads the
    // record through a pointer to const again.
    return send_params(sitelib::kAscMsgWritePart, handle, const_cast<sitelib::AscHeaderGeneral*>(&record), 0, 0);
}
int16_t ASC_HEADEF(const int16_t&, const int16_t& handle, sitelib::AscHeaderGeneral& record) {
    return send_params(sitelib::kAscMsgDefaults, handle, &record, 0, 0);
}
int16_t ASC_HDEFSHR(const int16_t& ignored, const int16_t& handle) {
    sitelib::AscHeaderGeneral g;
    sitelib::header_ini(g);
    // The defaults are taken from the object because the description depends on its file name; the
    // write then follows the rules of any general part and fails if one was already written.
    if (const int16_t rc = ASC_HEADEF(ignored, handle, g); rc != 0) return rc;
    return ASC_HEASHR(ignored, handle, g);
}
int16_t ASC_HEAISINI(const int16_t&, sitelib::AscHeaderLayer& record) {
    sitelib::layer_ini(record);
    return 0;
}
int16_t ASC_HEAISLES(const int16_t&, const int16_t& handle, sitelib::AscHeaderLayer& record) {
    sitelib::layer_ini(record);
    return send_params(sitelib::kAscMsgReadPart, handle, &record, 1, 0);
}
int16_t ASC_HEAISSHR(const int16_t&, const int16_t& handle, const sitelib::AscHeaderLayer& record) {
    return send_params(sitelib::kAscMsgWritePart, handle, const_cast<sitelib::AscHeaderLayer*>(&record), 1, 0);
}
int16_t ASC_HEAMALES(const int16_t&, const int16_t& handle, float& scale) {
    scale = 0;
    return send_params(sitelib::kAscMsgReadPart, handle, &scale, 2, 0);
}
int16_t ASC_HEAMASHR(const int16_t&, const int16_t& handle, const float& scale) {
    return send_params(sitelib::kAscMsgWritePart, handle, const_cast<float*>(&scale), 2, 0);
}
int16_t ASC_HEAKOLES(const int16_t& first_or_next, const int16_t& handle, char* text, int32_t text_len) {
    char buffer[sitelib::kAscLineSize];
    // The object copies just the length of the stored comment, so the rest of the buffer must
    // already be blank.
    std::memset(buffer, ' ', sizeof buffer);
    const int16_t rc = send_params(sitelib::kAscMsgReadPart, handle, buffer, 3, first_or_next);
    if (rc == 0) velk::set_field(text, text_len, std::string_view(buffer, sizeof buffer));
    return rc;
}
int16_t ASC_HEAKOSHR(const int16_t&, const int16_t& handle, const char* text, int32_t text_len) {
    char buffer[sitelib::kAscLineSize];
    velk::set_field(buffer, sizeof buffer, std::string_view(text, text_len > 0 ? static_cast<size_t>(text_len) : 0));
    return send_params(sitelib::kAscMsgWritePart, handle, buffer, 3, 0);
}
int16_t ASC_HEAMOINI(const int16_t&, sitelib::AscHeaderModel& record) {
    sitelib::model_ini(record);
    return 0;
}
int16_t ASC_HEAMOLES(const int16_t&, const int16_t& handle, sitelib::AscHeaderModel& record) {
    sitelib::model_ini(record);
    return send_params(sitelib::kAscMsgReadPart, handle, &record, 4, 0);
}
int16_t ASC_HEAMOSHR(const int16_t&, const int16_t& handle, const sitelib::AscHeaderModel& record) {
    return send_params(sitelib::kAscMsgWritePart, handle, const_cast<sitelib::AscHeaderModel*>(&record), 4, 0);
}
int16_t ASC_HEAKSINI(const int16_t&, sitelib::AscHeaderSystem& record) {
    sitelib::system_ini(record);
    return 0;
}
int16_t ASC_HEAKSLES(const int16_t& first_or_next, const int16_t& handle, sitelib::AscHeaderSystem& record) {
    sitelib::system_ini(record);
    return send_params(sitelib::kAscMsgReadPart, handle, &record, 5, first_or_next);
}
int16_t ASC_HEAKSSHR(const int16_t&, const int16_t& handle, const sitelib::AscHeaderSystem& record) {
    return send_params(sitelib::kAscMsgWritePart, handle, const_cast<sitelib::AscHeaderSystem*>(&record), 5, 0);
}
int16_t ASC_HEAHSINI(const int16_t& ignored, sitelib::AscHeaderSystem& record) { return ASC_HEAKSINI(ignored, record); }
int16_t ASC_HEAHSLES(const int16_t& first_or_next, const int16_t& handle, sitelib::AscHeaderSystem& record) {
    sitelib::system_ini(record);
    return send_params(sitelib::kAscMsgReadPart, handle, &record, 6, first_or_next);
}
int16_t ASC_HEAHSSHR(const int16_t&, const int16_t& handle, const sitelib::AscHeaderSystem& record) {
    return send_params(sitelib::kAscMsgWritePart, handle, const_cast<sitelib::AscHeaderSystem*>(&record), 6, 0);
}

int16_t ASC_SAMINI(const int16_t&, const int16_t&, sitelib::AscCollectionEntry& r) {
    std::memset(&r, 0, sizeof r);
    std::memset(r.file, ' ', sizeof r.file);
    std::memset(r.layer, ' ', sizeof r.layer);
    std::memset(r.long_name, ' ', sizeof r.long_name);
    return 0;
}
int16_t ASC_SAMLES(const int16_t& ignored, const int16_t& handle, sitelib::AscCollectionEntry& r) {
    // Resets the entry first, so a caller reusing one record in a loop finds no flags of the entry
    // before, not even when the read ends with -1.
    ASC_SAMINI(ignored, handle, r);
    return send_params(sitelib::kAscMsgRead, handle, &r, 0, sitelib::kAscCollection);
}
int16_t ASC_SAMSHR(const int16_t&, const int16_t& handle, const sitelib::AscCollectionEntry& r) {
    return send_params(sitelib::kAscMsgWrite, handle, const_cast<sitelib::AscCollectionEntry*>(&r), 0,
                       sitelib::kAscCollection);
}
