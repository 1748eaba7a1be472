// Completing a local code table from the central one and merging a chosen
// code-table file into the project's table. A table of another layout is
// refused before any field of it is read.
#include "sitelib/codemenus.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "block/stb.h"
#include "cad/menus.h"
#include "dindex/dindex.h"
#include "present_internal.h"
#include "screen/textout.h"
#include "screen/textwin.h"
#include "sitelib/codes.h"
#include "sitelib/messages.h"
#include "velk/le.h"
#include "velk/msgbox.h"
#include "velk/ptv.h"
#include "velk/texts.h"

namespace {

using namespace sitelib::present;

constexpr int16_t kTxtAskCompare = 3314, kTxtCompared = 3316, kTxtReading = 3292;
constexpr int32_t kLine = 80;
constexpr int16_t kKeyCode = 1, kKeyLength = 2;
constexpr int16_t kInfoRecordLength = 3, kInfoKeyType = 4, kInfoKeyLength = 5, kInfoCount = 7;
constexpr int16_t kChooseFromProject = 16;

bool code_layout(int16_t table) {
    return STB_INFO(table, kInfoRecordLength) == kCodeRecordLength && STB_INFO(table, kInfoKeyType) == kKeyCode &&
           STB_INFO(table, kInfoKeyLength) == kKeyLength;
}

bool blank(const uint8_t* field, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        if (field[i] != ' ' && field[i] != 0) return false;
    }
    return true;
}

// Message n with the plural name of the data type in its "#" place
// (type_name moves the name text with the text base itself).
int16_t ask(int16_t kind, int16_t n, int16_t data_type) {
    std::string name;
    type_name(kTxtPlural, data_type, name);
    name.erase(name.find_last_not_of(' ') + 1);
    PTV_EIN(text_number(n));
    PTVTXT(name.c_str(), static_cast<int32_t>(name.size()), static_cast<int16_t>(name.size()));
    const int16_t buffer = -1, none = 0;
    return MLD_ALLG(kind, none, buffer, "", 0, none, none, none);
}

// "Daten werden gelesen .." on message line 0 with the spinner behind it:
// the spinner's handle (0 or less: none of ours).
int16_t start_reading() {
    char line[kLine];
    std::memset(line, ' ', sizeof line);
    int16_t length = 0;
    PTZEIL(text_number(kTxtReading), line, kLine, int16_t{kLine}, length);
    CLRZEI(int16_t{0});
    BTEXT(int16_t{0}, int16_t{0}, line, kLine);
    return KRSL_START(text_number(kTxtReading), int16_t{0});
}

int16_t choose(int16_t data_type, char* name) {
    char pattern[16];
    std::snprintf(pattern, sizeof pattern, "LPK%03d*.STB", data_type);
    std::memset(name, ' ', kFileNameLength);
    int16_t result = 1;
    DATUEB(kChooseFromProject, pattern, static_cast<int32_t>(std::strlen(pattern)), name, kFileNameLength, result);
    return result;
}

int16_t take_over(int16_t data_type, char* name) {
    if (code_table(data_type) == nullptr) return -1;
    if (choose(data_type, name) != 0) return 0;
    // Codes the object could not store stay open in memory: the merge adds
    // to them and its store decides.
    (void)KTB_ZU(int16_t{0}, data_type);
    const int16_t status = sitelib::merge_code_file(data_type, name, kFileNameLength);
    if (KTB_AUF(int16_t{0}, data_type) < 0 && status == 0) return -1;  // the table not open again
    return status;
}

}  // namespace

namespace sitelib {

int16_t merge_code_file(int16_t data_type, const char* file, int32_t file_len) {
    const CodeTable* table = code_table(data_type);
    if (table == nullptr) return -1;
    const std::string name = field_text(file, file_len);
    const int16_t chosen = STB_AUF(int16_t{0}, name.c_str(), static_cast<int32_t>(name.size()));
    if (chosen <= 0) return chosen;
    if (!code_layout(chosen)) {
        // A table only read: nothing changed to store.
        (void)STB_ZU(int16_t{0}, chosen);
        return -1;
    }
    const int16_t count = STB_INFO(chosen, kInfoCount);
    if (count <= 0) {
        // A table only read: nothing changed to store.
        (void)STB_ZU(int16_t{0}, chosen);
        return 0;
    }
    const std::string own = table->file;
    // A table is made only where there is no file: one that could not be
    // opened is never replaced by the merge.
    int16_t target = file_exists(own) ? STB_AUF(int16_t{0}, own.c_str(), static_cast<int32_t>(own.size()))
                                      : int16_t{block::kStbBadPath};
    if (target <= 0 && file_missing(own)) {
        target = STB_NEU(int16_t{1}, own.c_str(), static_cast<int32_t>(own.size()), kCodeRecordLength, kKeyCode,
                         kKeyLength, int16_t{0}, int16_t{0});
    }
    if (target <= 0 || !code_layout(target)) {
        // A table only read: nothing changed to store.
        if (target > 0) (void)STB_ZU(int16_t{0}, target);
        (void)STB_ZU(int16_t{0}, chosen);
        return target <= 0 ? target : int16_t{-1};
    }
    int16_t status = 0;
    std::vector<uint8_t> record;
    for (int32_t n = 1; n <= count && status >= 0; ++n) {
        const int16_t read = read_record(chosen, n, record);
        if (read < 0) {
            status = read;
            break;
        }
        const int16_t code = static_cast<int16_t>(velk::get_le16(record.data()));
        const int16_t found = find_code(target, code);
        if (found < 0) status = found;
        if (found == 0) {
            const int16_t written = write_record(target, int16_t{0}, record);
            if (written < 0) status = written;
        }
    }
    // A table that cannot be stored stays open with what was merged, and
    // the user is told; the caller gets the store's status.
    const int16_t stored = STB_ZU(int16_t{0}, target);
    // The chosen table was only read.
    (void)STB_ZU(int16_t{0}, chosen);
    if (stored < 0) {
        report_not_stored(own);
        return stored;
    }
    return status;
}

}  // namespace sitelib

void KTB_ABGLEICH(const int16_t& data_type, const int16_t& local, const int16_t& central, int16_t& status) {
    if (local < 1 || central < 1) {
        status = -1;
        return;
    }
    status = 0;
    if (!code_layout(local) || !code_layout(central)) {
        status = -1;
        return;
    }
    const int16_t window = CEDFEN(int16_t{0});
    const auto close = [window] {
        if (window > 0) RWIND();
    };
    int16_t spinner = 0;
    // An entry that cannot go in (short memory) ends the comparison: the
    // user is told it is incomplete, never that it was done.
    try {
        if (!velk::msgbox::said_yes(ask(int16_t{257}, kTxtAskCompare, data_type))) {
            close();
            return;
        }
        spinner = start_reading();
        const int16_t count = STB_INFO(central, kInfoCount);
        std::vector<uint8_t> record, mine;
        for (int32_t n = 1; n <= count && status == 0; ++n) {
            const int16_t read = read_record(central, n, record);
            if (read < 0) {
                status = read;
                break;
            }
            KRSL();
            const int16_t code = static_cast<int16_t>(velk::get_le16(record.data()));
            const int16_t found = find_code(local, code);
            if (found < 0) {
                status = found;
            } else if (found == 0) {
                status = write_record(local, int16_t{0}, record);
            } else {
                const int16_t own = read_record(local, found, mine);
                if (own < 0) {
                    status = own;
                } else if (blank(mine.data() + 2, kDesignationLength) &&
                           !blank(record.data() + 2, kDesignationLength)) {
                    std::memcpy(mine.data() + 2, record.data() + 2, kDesignationLength);
                    status = write_record(local, found, mine);
                }
            }
        }
    } catch (const std::bad_alloc&) {
        status = block::kStbNoMemory;
    }
    CLRZEI(int16_t{0});
    CLRZEI(int16_t{1});
    try {
        if (status == 0) {
            ask(int16_t{3}, kTxtCompared, data_type);
        } else {
            std::string title;
            code_title(data_type, title);
            report_incomplete(title);
        }
    } catch (const std::bad_alloc&) {
        // The message could not be made; the status says what happened.
    }
    if (spinner > 0) KRSL_ENDE(spinner);
    close();
}

void KTB_UEBERNAHME(const int16_t&, const int16_t& data_type, int16_t& status) {
    char name[kFileNameLength];
    status = take_over(data_type, name);
}

void KTB_KOPIE(const int16_t&, const int16_t& data_type, char* file, int32_t file_len, int16_t& status) {
    char name[kFileNameLength];
    status = take_over(data_type, name);
    if (file != nullptr && file_len > 0) put_field(file, file_len, field_text(name, kFileNameLength));
}
