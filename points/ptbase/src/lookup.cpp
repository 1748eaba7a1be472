// Finding points by number, and the free-number searches built on it.
#include <cstring>
#include <new>
#include <string>

#include "lookup_internal.h"
#include "numbers_internal.h"
#include "pdb_internal.h"
#include "ptbase/numbers.h"
#include "ptbase/numindex.h"
#include "ptbase/store.h"
#include "store_internal.h"

namespace ptbase {

bool database_open() { return pdb::state().open; }

int32_t find_point(std::string_view number) {
    char key[16];
    if (make_key(1, number, key) < 0) return -9;
    const int32_t index = PKN_SUCH(key, 16);
    if (index <= 0) return -9;
    PKS_SATZ record{};
    if (store::read_record(index, record) != 0) {
        HD& hd = store::memory_header();
        hd.sflg = static_cast<int16_t>(hd.sflg | kRebuildNumberIndex);
        return -9;
    }
    return index;
}

}  // namespace ptbase

namespace {

// The last range of PNR_BFREI and the number it found.
std::string g_last_range;
std::string g_last_result;

std::string compact(const char* text, int32_t len) {
    std::string s;
    for (char c : ptbase::number_field(text, len))
        if (c != ' ') s += c;
    return s;
}

}  // namespace

// Memory refused on the way is a search that found nothing: the result
// stays blank.
int16_t PNR_NFREI(const int16_t& mode, const char* start, int32_t start_len, char* result, int32_t result_len) {
    velk::set_field(result, result_len, "");
    if (mode != 0 || !ptbase::database_open()) return 1;
    try {
        char w[16];
        velk::set_field(w, 16, ptbase::number_field(start, start_len));
        if (compact(w, 16) == "*") PNR_STAR(6, w, 16);
        for (;;) {
            if (NRADD(w, 16) < 0) return 1;
            if (ptbase::find_point(std::string_view(w, 16)) == -9) break;
        }
        velk::set_field(result, result_len, std::string_view(w, 16));
        return 0;
    } catch (const std::bad_alloc&) {
        return 1;
    }
}

int16_t PNR_BFREI(const int16_t& mode, const char* range, int32_t range_len, char* result, int32_t result_len) {
    if (mode != 0) return -99;
    try {
        std::string r = compact(range, range_len);
        std::string start;
        if (r == g_last_range && !g_last_result.empty()) {
            if (ptbase::find_point(g_last_result) == -9) {
                velk::set_field(result, result_len, g_last_result);
                return 0;
            }
            start = g_last_result;
        } else {
            // A new range, or one whose last search found nothing: from its beginning.
            start = r == "*" ? r : r + "0";
        }
        char found[16];
        if (PNR_NFREI(0, start.data(), static_cast<int32_t>(start.size()), found, 16) != 0) {
            velk::set_field(result, result_len, "");
            return -99;
        }
        // Range and result are remembered together: a result kept under
        // another range would be offered for it.
        std::string last = velk::field_string(found, 16);
        g_last_range.swap(r);
        g_last_result.swap(last);
        velk::set_field(result, result_len, g_last_result);
        return 0;
    } catch (const std::bad_alloc&) {
        velk::set_field(result, result_len, "");
        return -99;
    }
}

void ptbase::lookup_reset() {
    g_last_range.clear();
    g_last_result.clear();
}
