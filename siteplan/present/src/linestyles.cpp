// The line-style table LISTIL.STB behind its object "LISTIL": the handle of
// the active table, the line representation of a style (cached for the
// last handle and name), merging the central table's missing styles and
// importing the styles of older line-parameter tables.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "block/stb.h"
#include "dindex/dindex.h"
#include "present_internal.h"
#include "runtime/text.h"
#include "screen/textout.h"
#include "sitelib/codes.h"
#include "sitelib/messages.h"
#include "sitelib/plotrep.h"
#include "velk/le.h"
#include "velk/msgbox.h"
#include "velk/texts.h"

namespace sitelib::present {
namespace {

constexpr char kObject[] = "LISTIL";
constexpr char kFile[] = "LISTIL.STB";
constexpr int16_t kLayout = 3200;
constexpr int32_t kName = 8;
constexpr int16_t kRecord = 52;
constexpr int16_t kTxtQuestion = 3318, kTxtMerged = 3320, kTxtReading = 3292;
// Older line-parameter records: the fields up to byte 56.
constexpr int16_t kOldRecordNeeded = 56;

struct Cache {
    bool valid = false;
    int16_t handle = 0;
    std::string name;
    uint8_t record[kLineRepresentationSize] = {};
};
Cache& cache() {
    static Cache c;
    return c;
}

int16_t object() { return POZ_HAND(int16_t{0}, kObject, static_cast<int32_t>(sizeof kObject), int16_t{0}); }

void fill(const uint8_t* style, int16_t flags_word, uint8_t* r) {
    int16_t flags = 0;
    const std::string macro(reinterpret_cast<const char*>(style + 8), kName);
    if ((flags_word & 4) != 0 && macro.find_first_not_of(std::string(" \0", 2)) != std::string::npos) {
        flags |= 1;
        std::memcpy(r + 4, style + 8, kName);
        velk::put_le16(r + 12, 1);
        velk::put_le16(r + 14, 0);
        std::memcpy(r + 16, style + 16, 2);   // free-standing mode
        std::memcpy(r + 18, style + 18, 12);  // width, length, D
        r[30] = style[30];                    // low byte of GL
    }
    const int16_t hatch_kind = velk::get_i16(style + 34);
    if ((flags_word & 8) != 0 && hatch_kind >= 0) {
        flags |= 2;
        velk::put_le16(r + 32, 1);
        velk::put_le16(r + 34, 0);
        std::memcpy(r + 36, style + 32, 2);  // angle reference
        velk::put_le16(r + 38, static_cast<uint16_t>(hatch_kind));
        velk::put_f32(r + 40, static_cast<float>(velk::get_f64(style + 36)));
        velk::put_f32(r + 44, static_cast<float>(velk::get_f64(style + 44)));
    }
    velk::put_le16(r + 2, static_cast<uint16_t>(flags));
}

// Tells the user that not every style went into the table.
void report_styles_incomplete() {
    try {
        char word[20];
        std::memset(word, ' ', sizeof word);
        int16_t length = 0;
        PTZEIL(text_number(kTxtLineStyles), word, sizeof word, int16_t{sizeof word}, length);
        report_incomplete(velk::trimmed_padding(std::string_view(word, sizeof word)));
    } catch (const std::bad_alloc&) {
        // The message could not be made; the status says what happened.
    }
}

int16_t open_styles() {
    if (file_exists(kFile)) return STB_AUF(int16_t{0}, kFile, static_cast<int32_t>(sizeof kFile - 1));
    if (!file_missing(kFile)) return block::kStbBadPath;
    return STB_NEU(int16_t{1}, kFile, static_cast<int32_t>(sizeof kFile - 1), kRecord, int16_t{2}, int16_t{kName},
                   int16_t{0}, int16_t{0});
}

// A style record from an older line-parameter record.
void from_old(const std::vector<uint8_t>& old, std::vector<uint8_t>& r) {
    r.assign(kRecord, 0);
    const uint8_t* o = old.data();
    uint8_t* p = r.data();
    std::memcpy(p, o + 6, kName);
    std::memcpy(p + 8, o + 14, kName);
    std::memcpy(p + 16, o + 22, 2);
    std::memcpy(p + 18, o + 24, 12);  // width, length, D
    std::memcpy(p + 32, o + 36, 4);   // angle reference, hatch kind
    std::memcpy(p + 36, o + 40, 16);  // spacing, angle
}

}  // namespace

void line_style_cache_clear() { cache() = Cache{}; }

}  // namespace sitelib::present

using namespace sitelib::present;
using sitelib::kLineRepresentationSize;

int16_t LIS_OBJ_AUF(const int16_t&, const int16_t&) {
    const int16_t h = create_object(kTableObjectHandler, kObject, kFile, kLayout);
    char text[kDesignationLength];
    int16_t length = 0;
    std::memset(text, ' ', sizeof text);
    PTZEIL(text_number(kTxtLineStyles), text, kDesignationLength, int16_t{kDesignationLength}, length);
    // The description only labels the file: short memory leaves it as it is.
    try {
        describe(kFile, field_text(text, kDesignationLength));
    } catch (const std::bad_alloc&) {}
    return h > 0 ? int16_t{0} : int16_t{-1};
}

// A table the object could not store was reported as it closed it.
int16_t LIS_OBJ_ZU(const int16_t&) {
    const int16_t h = object();
    line_style_cache_clear();
    if (h <= 0) return -1;
    const int32_t failures = table_store_failures();
    const bool deleted = POZ_LOE(h) >= 0;
    return deleted && table_store_failures() == failures ? int16_t{0} : int16_t{-1};
}

int16_t LIS_STB(const int16_t&, const int16_t&, int16_t& status) {
    const int16_t h = object();
    int16_t flags = 0;
    const int16_t table = h > 0 ? KTB_INFO(int16_t{0}, h, flags) : int16_t{-1};
    status = table < 0 ? int16_t{-1} : int16_t{0};
    return table;
}

void LIS_DST_LES(const int16_t& mode, const char* name, int32_t name_len, uint8_t* record, int16_t& status) {
    if (mode == -1) {
        line_style_cache_clear();
        status = 0;
        return;
    }
    velk::put_le16(record + 2, 0);
    const int16_t table = LIS_STB(int16_t{0}, int16_t{0}, status);
    if (status != 0) return;
    const std::string key = field_text(name, std::min(name_len, kName));
    Cache& c = cache();
    if (c.valid && c.handle == table && c.name == key) {
        std::memcpy(record + 2, c.record + 2, kLineRepresentationSize - 2);
        status = 0;
        return;
    }
    const int16_t n = find_name(table, key);
    if (n <= 0) {
        status = n;
        return;
    }
    std::vector<uint8_t> style;
    status = read_record(table, n, style);
    if (status != 0) return;
    if (style.size() < static_cast<size_t>(kRecord)) {
        status = block::kStbBadHeader;
        return;
    }
    int16_t flags_word = 0, source = 0;
    TDATFLG(int16_t{0}, flags_word, source);
    if (source != kSourceCode) {
        status = source;
        return;
    }
    fill(style.data(), flags_word, record);
    c.valid = true;
    c.handle = table;
    c.name = key;
    std::memcpy(c.record, record, kLineRepresentationSize);
    status = 0;
}

void LIS_ABGL(const int16_t&, const int16_t& local, const int16_t& central, int16_t& status) {
    status = -1;
    if (local <= 0 || central <= 0) return;
    const int16_t question = velk::msgbox::kKindQuestion, zero = 0, none = 0;
    if (!velk::msgbox::said_yes(MLD_ALLG(question, zero, kTxtQuestion, "", 0, zero, none, none))) return;
    // The progress line with the spinner behind it while the styles go over.
    const int16_t reading = text_number(kTxtReading), line = 0, column = 0;
    char progress[80];
    int16_t length = 0;
    std::memset(progress, ' ', sizeof progress);
    PTZEIL(reading, progress, sizeof progress, int16_t{sizeof progress}, length);
    BTEXT(line, column, progress, std::clamp<int32_t>(length, 0, sizeof progress));
    const int16_t spinner = KRSL_START(reading, line);
    // A style that cannot go in (short memory) ends the merge: the user is
    // told it is incomplete, never that it was done.
    int16_t result = 0;
    try {
        const int16_t count = STB_INFO(central, int16_t{7});
        for (int32_t n = 1; n <= count && result == 0; ++n) {
            KRSL();
            std::vector<uint8_t> r;
            const int16_t read = read_record(central, n, r);
            if (read < 0) {
                result = read;
                break;
            }
            if (r.size() < static_cast<size_t>(kName)) continue;
            const int16_t found = find_name(local, std::string(reinterpret_cast<const char*>(r.data()), kName));
            if (found < 0)
                result = found;
            else if (found == 0)
                result = write_record(local, 0, r);
        }
    } catch (const std::bad_alloc&) {
        result = block::kStbNoMemory;
    }
    if (spinner > 0) KRSL_ENDE(spinner);
    CLRZEI(int16_t{0});
    CLRZEI(int16_t{1});
    if (result == 0)
        MLD_ALLG(zero, zero, kTxtMerged, "", 0, zero, none, none);
    else
        report_styles_incomplete();
    line_style_cache_clear();
    status = result;
}

void LIS_UEBERN(const int16_t&, const char* name, int32_t name_len, int16_t& status) {
    status = 0;
    std::string file;
    try {
        file = field_text(name, name_len);
    } catch (const std::bad_alloc&) {
        status = block::kStbNoMemory;
        return;
    }
    if (file.empty() || file_missing(file)) return;
    // A file that is there but cannot be looked up or opened (short memory)
    // is a failure, never an import of nothing.
    const int16_t old =
        file_exists(file) ? STB_AUF(int16_t{0}, file.c_str(), static_cast<int32_t>(file.size())) : block::kStbNoMemory;
    if (old <= 0) {
        status = old < 0 ? old : int16_t{-1};
        report_styles_incomplete();
        return;
    }
    const int16_t count = STB_INFO(old, int16_t{7});
    // A table of shorter records than the old layout is refused, never
    // read past its records.
    if (count <= 0 || STB_INFO(old, int16_t{3}) < kOldRecordNeeded) {
        if (count > 0) status = block::kStbBadHeader;
        // A table only read: nothing changed to store.
        (void)STB_ZU(int16_t{0}, old);
        return;
    }
    const int16_t styles = open_styles();
    if (styles <= 0) {
        status = styles < 0 ? styles : int16_t{-1};
        // A table only read: nothing changed to store.
        (void)STB_ZU(int16_t{0}, old);
        report_styles_incomplete();
        return;
    }
    // A style that cannot go in (short memory) ends the import; what went in
    // is stored, and the user is told that the import is incomplete.
    int16_t result = 0;
    try {
        for (int32_t n = 1; n <= count && result == 0; ++n) {
            std::vector<uint8_t> o, r;
            const int16_t read = read_record(old, n, o);
            if (read < 0) {
                result = read;
                break;
            }
            if (o.size() < static_cast<size_t>(kOldRecordNeeded)) continue;
            from_old(o, r);
            const int16_t found = find_name(styles, std::string(reinterpret_cast<const char*>(r.data()), kName));
            if (found < 0)
                result = found;
            else if (found == 0)
                result = write_record(styles, 0, r);
        }
    } catch (const std::bad_alloc&) {
        result = block::kStbNoMemory;
    }
    // A table only read: nothing changed to store.
    (void)STB_ZU(int16_t{0}, old);
    // A table that cannot be stored stays open with the imported styles.
    const int16_t written = STB_ZU(int16_t{0}, styles);
    if (written < 0) {
        status = written;
        report_not_stored(kFile);
    } else if (result != 0) {
        status = result;
        report_styles_incomplete();
    }
}

void LIS_IMPORT(const int16_t&, const int16_t& data_type, char* name, int32_t name_len, int16_t& status) {
    char pattern[16];
    const int n = std::snprintf(pattern, sizeof pattern, "LPK%03d*.STB", static_cast<int>(data_type));
    int16_t result = 0;
    const int16_t overview = 16;
    DATUEB(overview, pattern, n, name, name_len, result);
    status = result;
    if (result != 0) return;
    // Styles the object could not store stay open in memory: the import
    // adds to them and its store decides.
    (void)LIS_OBJ_ZU(int16_t{0});
    LIS_UEBERN(int16_t{0}, name, name_len, status);
    if (LIS_OBJ_AUF(int16_t{0}, int16_t{0}) < 0 && status == 0) status = -1;  // the table not open again
}
