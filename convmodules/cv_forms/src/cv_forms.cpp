// The format description module. A 7.0 description is a keyword text; its
// 7.5 form is a record file of three lists: the field list (the template,
// text 17515, with the sections of the fields the text names), the format
// head and the point list description (text 17516, as it stands).
//
// The old file stays untouched until the commit, and only a complete new
// file ever reaches it: a conversion that ends short deletes its new file at
// once. The commit moves the old file aside, the new one into place, and
// only then deletes the old; it and the roll-back look at the folder alone,
// so either can be run again after an interruption.
#include "cv_forms/cv_forms.h"

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "block/heap.h"
#include "block/lvs.h"
#include "block/mdb.h"
#include "conv/conv75.h"
#include "cvmod/frame.h"
#include "cvmod/message.h"
#include "cvmod/report.h"
#include "filesys/fileio.h"
#include "velk/le.h"
#include "velk/params.h"
#include "velk/ptv.h"
#include "velk/texts.h"
#include "velk/tokens.h"

namespace {

constexpr const char* kPattern = "*.FMT";
constexpr const char* kNewPattern = "*.F75";
constexpr const char* kAsidePattern = "*.FM$";
constexpr const char* kOldExtension = "FMT";
constexpr const char* kNewExtension = "F75";
// The old file while the commit puts the new one in its place.
constexpr const char* kAsideExtension = "FM$";

constexpr int16_t kTxtStart = 17510, kTxtFieldTemplate = 17515, kTxtPointList = 17516, kTxtTitle = 17517;
constexpr int16_t kTxtSummary = 17518, kTxtAlready = 17519, kTxtNotCreated = 17520, kTxtNotClosed = 17521;
constexpr int16_t kTxtReadErrors = 17522, kTxtDataError = 17524, kTxtFatal = 17525;
constexpr int16_t kTxtNotDeleted = 22965, kTxtNotReplaced = 22966, kTxtDamaged = 22967;

constexpr int16_t kHeadSize = 8192, kListSize = 32767;
constexpr int16_t kLineLength = 80;
constexpr int kMaxReadErrors = 10;
constexpr int kNameLength = 16, kTextLength = 42, kWordLength = 42;

// Parameter reader statuses.
constexpr int16_t kRead = 0, kEmpty = 1, kEndOfLine = 9;

// Record kinds of the new file.
constexpr int16_t kKindFieldList = 3, kKindHead = 1, kKindPointList = 260;
constexpr int32_t kOwnRecord = -1;
constexpr int kOwnRecordLength = 100;
constexpr int16_t kFileVersion = 7500;

// Sections and record types of the field list.
constexpr int16_t kFirstField = 2, kLastField = 10;
constexpr int16_t kTypeName = 1, kTypeValue = 5, kTypeLayout = 7, kTypeText = 10, kTypePosition = 20;
constexpr int kNameRecord = 43, kLayoutRecord = 16, kValueRecord = 6, kPositionRecord = 21;
constexpr uint16_t kKindText = 1;
constexpr int16_t kHeadSection = 2;

constexpr char kLetters[] = "PYXZABRIT";

using cvmod::say;

// --- files by name ---------------------------------------------------------------

bool exists(const std::string& name) {
    std::string n(name);
    return cvmod::file_answer(FILEXI(n.data(), static_cast<int32_t>(n.size()))) == 1;
}
int16_t unlink_file(const std::string& name) {
    std::string n(name);
    return C_UNLINK(n.data(), static_cast<int32_t>(n.size()));
}
int16_t rename_file(const std::string& from, const std::string& to) {
    std::string a(from), b(to);
    return C_MOVENT(a.data(), static_cast<int32_t>(a.size()), b.data(), static_cast<int32_t>(b.size()));
}

// The files matching a pattern, taken before any of them is changed.
std::vector<std::string> files_of(const char* pattern_text) {
    std::vector<std::string> out;
    std::string pattern(pattern_text);
    int16_t ignored = 0;
    const uint32_t search = ENTRY_AUF(ignored, pattern.data(), static_cast<int32_t>(pattern.size()));
    // No search without memory: a list not taken is no empty list, and the
    // step ends with the frame's fatal status.
    if (search == 0) throw std::bad_alloc();
    FilesysDirEntry rec{};
    int16_t more = 0;
    while ((more = ENTRY_SUCH(search, rec)) == 0)
        if ((rec.attributes & 0x10) == 0) out.emplace_back(rec.name, strnlen(rec.name, sizeof rec.name));
    (void)ENTRY_ZU(search);  // a folder scan: nothing to lose
    // A walk cut short (memory refused) is no full list either.
    if (more != -1) throw std::bad_alloc();
    return out;
}

// The name up to and including its point, then the extension. Of a name
// with several points only the last one counts: "A.B.FMT" and "A.FMT" must
// not share "A.F75", the second would replace the first at the commit.
std::string with_extension(const std::string& name, const char* extension) {
    const size_t dot = name.rfind('.');
    return (dot == std::string::npos ? name + "." : name.substr(0, dot + 1)) + extension;
}

// --- one file's conversion -------------------------------------------------------

struct Lists {
    velk::addr32_t head_block = 0, field_block = 0, point_block = 0;
    LvsControl head{}, field{}, point{};
    ~Lists() {
        for (velk::addr32_t b : {head_block, field_block, point_block})
            if (b != 0) HEAP_FREE(b);
    }
};

bool make_list(velk::addr32_t& block, LvsControl& list, int16_t size) {
    if (HEAP_ALLO(size, block) != 0 || block == 0) {
        block = 0;
        return false;
    }
    std::memset(velk::from_addr<uint8_t>(block), 0, static_cast<size_t>(size));
    return LVS_INI(list, block, size) == 0;
}

// Loads a byte text into a list area.
bool load_list(LvsControl& list, int16_t text) {
    const int16_t n = PTX_LESB(text, int16_t{0}, velk::from_addr<uint8_t>(list.buffer), list.capacity);
    if (n <= 0) return false;
    list.used = LVS_ENDE(list);
    return true;
}

int16_t read_record(LvsControl& list, int16_t section, int16_t type, void* data, int length) {
    return LVS_ALLG(int16_t{1}, list, section, type, velk::to_addr(data), static_cast<int16_t>(length));
}
int16_t write_record(LvsControl& list, int16_t section, int16_t type, const void* data, int length, int16_t mode = 2) {
    return LVS_ALLG(mode, list, section, type, velk::to_addr(data), static_cast<int16_t>(length));
}

// One field line's values.
struct Field {
    int16_t column = 0, length = 0, decimals = 0, alignment = 0;
    std::string text;  // T only
};

enum class Line { kIgnored, kField, kError };

// Reads the parameters behind a field letter (or an unknown one).
Line read_field(char letter, Field& f) {
    int16_t st = 0;
    IPAR(f.column, st);
    if (st != kRead || f.column == 0) return Line::kIgnored;
    IPAR(f.length, st);
    if (st == kRead || st == kEmpty) IPAR(f.decimals, st);
    if (st == kRead || st == kEmpty) {
        char word[kWordLength];
        int16_t len = 0;
        KPAR(word, sizeof word, int16_t{kWordLength}, len, st);
        const char c = len > 0 ? word[0] : ' ';
        if (st == kRead) f.alignment = c == 'L' ? 1 : c == 'R' ? 2 : 0;
    }
    if (letter == 'T') {
        f.alignment = 0;
        f.length = 0;
        if (st == kRead) {
            char text[kTextLength];
            int16_t len = 0;
            KPAR(text, sizeof text, int16_t{kTextLength}, len, st);
            if (st == kRead) {
                f.text = velk::field_string(text, len > 0 ? len : 0);
                f.length = static_cast<int16_t>(len > 0 ? len : 0);
            }
        }
    }
    if (st == kEndOfLine) st = kRead;
    return st == kRead ? Line::kField : Line::kError;
}

// The section of the field list whose name carries the letter, or 0.
int16_t section_of(LvsControl& list, char letter) {
    for (int16_t s = kFirstField; s <= kLastField; ++s) {
        char rec[kNameRecord] = {};
        if (read_record(list, s, kTypeName, rec, kNameRecord) <= 0) continue;
        const char* name = rec + 2;
        const char* under = static_cast<const char*>(std::memchr(name, '_', kNameRecord - 2));
        if (under != nullptr && under + 1 < rec + kNameRecord && under[1] == letter) return s;
    }
    return 0;
}

// Writes a field line into its section; false when the list is full.
bool update_section(LvsControl& list, int16_t s, char letter, const Field& f) {
    uint8_t layout[kLayoutRecord] = {};
    read_record(list, s, kTypeLayout, layout, kLayoutRecord);
    velk::put_le32(layout, static_cast<uint32_t>(static_cast<int32_t>(f.length)));
    velk::put_le16(layout + 4, static_cast<uint16_t>(f.decimals < 0 ? -f.decimals : f.decimals));
    velk::put_le16(layout + 6, static_cast<uint16_t>(f.alignment));
    velk::put_le16(layout + 8, static_cast<uint16_t>(f.decimals < 0 ? 2 : 0));
    // Every used section keeps its layout record, a length of 0 included:
    // written like the text record, so all zeros still store one byte.
    if (write_record(list, s, kTypeLayout, layout, 10, int16_t{0x102}) < 0) return false;

    uint8_t value[kValueRecord] = {};
    read_record(list, s, kTypeValue, value, kValueRecord);
    if (velk::get_le16(value) == kKindText) velk::put_le32(value + 2, static_cast<uint32_t>(f.length + 1));
    if (write_record(list, s, kTypeValue, value, kValueRecord) < 0) return false;

    uint8_t position[kPositionRecord] = {};
    int length = 0;
    if (f.length > 0) {
        velk::put_le32(position + 2, static_cast<uint32_t>(static_cast<int32_t>(f.length)));
        velk::put_le16(position + 6, letter == 'T' ? 0 : 1);
        velk::put_le32(position + 8, static_cast<uint32_t>(static_cast<int32_t>(f.column)));
        position[20] = ' ';
        length = kPositionRecord;
    }
    if (write_record(list, s, kTypePosition, position, length) < 0) return false;

    if (letter == 'T') {
        std::string text = f.text;
        while (!text.empty() && text.back() == ' ') text.pop_back();
        if (text.empty()) text.assign(1, '\0');
        if (write_record(list, s, kTypeText, text.data(), static_cast<int>(text.size()), int16_t{0x102}) < 0)
            return false;
    }
    return true;
}

// A record of the new file: 0, or -3.
int16_t write_new_record(int16_t set, int32_t& record, const void* data, int length, int16_t kind) {
    const velk::addr32_t a = velk::to_addr(data);
    return MDB_SHR(int16_t{0}, set, record, a, static_cast<int16_t>(length), kind) < 0 ? int16_t{-3} : int16_t{0};
}

int16_t convert_file(int16_t in, int16_t set, const std::string& name) {
    Lists l;
    if (!make_list(l.head_block, l.head, kHeadSize) || !make_list(l.field_block, l.field, kListSize) ||
        !make_list(l.point_block, l.point, kListSize) || !load_list(l.field, kTxtFieldTemplate) ||
        !load_list(l.point, kTxtPointList))
        return -3;

    bool used[sizeof kLetters - 1] = {};
    std::string format_name;
    int16_t line_no = 0, read_errors = 0;
    for (;;) {
        char line[kLineLength];
        int16_t len = 0;
        const int16_t r = cvmod::file_answer(C_LREAD(in, line, int16_t{kLineLength}, len));
        if (r == 1) break;
        if (r != 0) {
            if (++read_errors >= kMaxReadErrors) return 1;
            continue;
        }
        ++line_no;
        if (velk::field_length(line, len) == 0) continue;
        ZEILAD(line, kLineLength, len);
        char word[kWordLength];
        int16_t wlen = 0, st = 0;
        KPAR(word, sizeof word, int16_t{kWordLength}, wlen, st);
        if (st == kEmpty || st == kEndOfLine || wlen <= 0) continue;
        const char key = word[0];
        Line kind = Line::kIgnored;
        Field f;
        if (st != kRead) {
            kind = Line::kError;
        } else if (key == '*' || key == 'K') {
            continue;
        } else if (key == 'V') {
            char text[kNameLength];
            int16_t nlen = 0;
            KPAR(text, sizeof text, int16_t{kNameLength}, nlen, st);
            if (st == kRead) format_name = velk::field_string(text, nlen > 0 ? nlen : 0);
            continue;
        } else {
            kind = read_field(key, f);
        }
        if (kind == Line::kError) {
            say(kTxtDataError, {line_no, name});
            return -2;
        }
        if (kind != Line::kField) continue;
        const int16_t s = section_of(l.field, key);
        if (s == 0) continue;
        const char* at = key != '\0' ? std::strchr(kLetters, key) : nullptr;
        if (at != nullptr) used[at - kLetters] = true;
        if (!update_section(l.field, s, key, f)) return -3;
    }
    if (read_errors > 0) say(kTxtReadErrors, {read_errors, name});

    for (size_t i = 0; i < sizeof used; ++i) {
        if (used[i]) continue;
        const int16_t s = section_of(l.field, kLetters[i]);
        if (s != 0 && LVS_ALOE(l.field, s) != 0) return -3;
    }

    uint8_t own[kOwnRecordLength] = {};
    velk::put_le16(own, static_cast<uint16_t>(kFileVersion));
    int32_t own_record = kOwnRecord;
    if (write_new_record(set, own_record, own, kOwnRecordLength, int16_t{0}) != 0) return -3;

    int32_t field_record = 0;
    if (write_new_record(set, field_record, velk::from_addr<uint8_t>(l.field.buffer), l.field.used, kKindFieldList) !=
        0)
        return -3;

    char title[kLineLength];
    int16_t tlen = 0;
    std::memset(title, ' ', sizeof title);
    PTZEIL(kTxtTitle, title, sizeof title, int16_t{kLineLength}, tlen);
    const int32_t title_len = velk::field_length(title, tlen > 0 ? tlen : 0);
    if (write_record(l.head, 0, kTypeName, title, title_len) < 0) return -3;
    while (!format_name.empty() && format_name.back() == ' ') format_name.pop_back();
    if (format_name.empty()) format_name = std::string("7500\0           ", kNameLength);
    if (write_record(l.head, 0, int16_t{2}, format_name.data(), static_cast<int>(format_name.size())) < 0) return -3;
    int16_t section = kHeadSection;
    const int16_t made = LVS_ANEU(l.head, int16_t{9}, int16_t{0}, section);
    if (made < 0) return made;
    uint8_t link[6] = {};
    velk::put_le16(link, 1);
    velk::put_le32(link + 2, static_cast<uint32_t>(field_record));
    if (write_record(l.head, kHeadSection, kTypeText, link, sizeof link) < 0) return -3;

    int32_t head_record = 0, point_record = 0;
    if (write_new_record(set, head_record, velk::from_addr<uint8_t>(l.head.buffer), l.head.used, kKindHead) != 0 ||
        write_new_record(set, point_record, velk::from_addr<uint8_t>(l.point.buffer), l.point.used, kKindPointList) !=
            0)
        return -3;
    return 0;
}

// --- the modes ---------------------------------------------------------------------

void survey(int16_t& status) { status = static_cast<int16_t>(files_of(kPattern).size()); }

enum class Form { kText, kRecordFile, kDamaged };

// A record file begins with its magic "md" and the version word 7, which no
// text begins with; only such a file is opened as one, so a text file
// leaves no complaint in the protocol. One that does not open is damaged.
Form form_of(const std::string& name) {
    std::string n(name);
    const int16_t h = cvmod::file_answer(C_OPEN(n.data(), static_cast<int32_t>(n.size()), int16_t{0x40}));
    if (h <= 0) return Form::kText;
    uint8_t head[4] = {};
    const bool md =
        C_IREAD(h, head, int16_t{4}) == 4 && head[0] == 'm' && head[1] == 'd' && head[2] == 7 && head[3] == 0;
    (void)C_CLOSE(h);  // opened for reading: nothing to lose
    if (!md) return Form::kText;
    const int16_t set = MDB_AUF(int16_t{1}, name.c_str(), static_cast<int32_t>(name.size()));
    if (set <= 0) return Form::kDamaged;
    (void)MDB_ZU(int16_t{2}, set);  // opened only to check its form: nothing to lose
    return Form::kRecordFile;
}

void convert(int16_t& status) {
    say(kTxtStart);
    int16_t found = 0, converted = 0;
    for (const std::string& name : files_of(kPattern)) {
        if (cvmod::progress(int16_t{1}) == -1) {
            status = -1;
            break;
        }
        ++found;
        const std::string neu = with_extension(name, kNewExtension);
        // Whatever an earlier run left under the new name is stale, even
        // beside a file that needs nothing: the commit would put it in place.
        if (exists(neu)) (void)unlink_file(neu);
        const Form form = form_of(name);
        if (form == Form::kRecordFile) {
            say(kTxtAlready, {name});
            continue;
        }
        // A damaged 7.5 file is no text to convert: it stays as it is.
        if (form == Form::kDamaged) {
            say(kTxtDamaged, {name});
            cvmod::warning();
            continue;
        }
        std::string n(name);
        const int16_t in = cvmod::file_answer(C_OPEN(n.data(), static_cast<int32_t>(n.size()), int16_t{0x20}));
        if (in <= 0) continue;
        const int16_t set =
            MDB_NEU(int16_t{1}, neu.c_str(), static_cast<int32_t>(neu.size()), int16_t{0}, int16_t{0}, int16_t{1});
        if (set <= 0) say(kTxtNotCreated, {neu});
        int16_t result = -3;
        if (set > 0) result = CVF_CONVERT(in, set, name.c_str(), static_cast<int32_t>(name.size()));
        (void)C_CLOSE(in);  // opened for reading: nothing to lose
        if (set <= 0 || MDB_ZU(int16_t{0}, set) < 0) {
            say(kTxtNotClosed, {neu});
            status = -3;
            break;
        }
        if (result == 0) {
            ++converted;
        } else if (result == -3) {
            status = -3;
            break;
        } else {
            // Only a whole conversion may replace the old file.
            cvmod::warning();
            (void)unlink_file(neu);
        }
    }
    if (status == 0) {
        PTVEIN(kTxtSummary);
        PTVI2(converted);
        PTVI2(found);
        cvmod::window();
    }
}

// Reports a file that stays as it was; the commit did not succeed.
void not_replaced(const std::string& target, const std::string& source, int16_t& status) {
    say(kTxtNotReplaced, {target, source});
    cvmod::error();
    status = -1;
}

void remove_reported(const std::string& name) {
    if (!exists(name) || unlink_file(name) == 0) return;
    say(kTxtNotDeleted, {name});
    cvmod::warning();
}

void commit(int16_t& status) {
    for (const std::string& neu : files_of(kNewPattern)) {
        (void)cvmod::progress(int16_t{0});
        const std::string old = with_extension(neu, kOldExtension);
        const std::string aside = with_extension(neu, kAsideExtension);
        const bool had_old = exists(old);
        if (exists(aside)) {
            // An interrupted commit moved the old file aside already; with an
            // old file as well, the aside one is none of ours.
            if (had_old) {
                not_replaced(old, neu, status);
                continue;
            }
        } else if (had_old && rename_file(old, aside) != 0) {
            not_replaced(old, neu, status);
            continue;
        }
        if (rename_file(neu, old) != 0) {
            if (exists(aside) && !exists(old)) (void)rename_file(aside, old);
            not_replaced(old, neu, status);
            continue;
        }
        remove_reported(aside);
    }
    // An old file left aside by an interruption after its replacement.
    for (const std::string& aside : files_of(kAsidePattern)) {
        const std::string old = with_extension(aside, kOldExtension);
        if (exists(old) && !exists(with_extension(aside, kNewExtension))) remove_reported(aside);
    }
}

void roll_back(int16_t&) {
    for (const std::string& neu : files_of(kNewPattern)) {
        (void)cvmod::progress(int16_t{0});
        remove_reported(neu);
    }
    // An old file moved aside and not replaced goes back.
    for (const std::string& aside : files_of(kAsidePattern)) {
        const std::string old = with_extension(aside, kOldExtension);
        if (!exists(old)) (void)rename_file(aside, old);
    }
}

}  // namespace

void CV_FORMS(const int16_t& mode, int16_t& status) { cvmod::run(mode, status, {survey, convert, commit, roll_back}); }

int16_t CVF_CONVERT(const int16_t& old_file, const int16_t& new_file, const char* name, int32_t name_len) {
    const std::string file = velk::field_string(name, name_len);
    const int16_t r = convert_file(old_file, new_file, file);
    if (r == -3) say(kTxtFatal, {file});
    return r;
}

namespace cv_forms {

void set_report_hooks(const cvmod::ReportHooks& hooks) { cvmod::report_hooks() = hooks; }

}  // namespace cv_forms
