// The line types of VELK.STR: up to 50 numbered types, each a name (the
// first 14 columns) and up to ten dash and gap lengths (ten fields of five
// columns from column 19). The patterns are read once per CAD session into
// a table; the names go into a shared memory status table for the choice
// dialog and the mask fields. A short or malformed line ends the reading
// there; the types read before it stay. A line that could not be read (a
// read error, memory refused) fails the reading: no types in part.
#include <cstring>
#include <new>
#include <string>

#include "block/stb.h"
#include "filesys/project.h"
#include "internal.h"
#include "velk/msgbox.h"
#include "velk/stbedit.h"

namespace cad {
namespace {

constexpr int kMaxTypes = 50;
constexpr int kValues = 10;
constexpr int32_t kUnit = 1;
constexpr int16_t kTxtLayout = 171, kTxtNotFound = 173, kTxtTooMany = 174;
constexpr char kLineFormat[] = "(18X,10F5.0)";

struct Patterns {
    bool loaded = false;
    int16_t types = 1;
    int16_t count[kMaxTypes] = {2};
    float values[kMaxTypes][kValues] = {{0.2f, 0.2f}};
};

#pragma pack(push, 1)
struct NameRecord {
    int16_t number;
    char name[14];
};
#pragma pack(pop)
static_assert(sizeof(NameRecord) == 16, "line type name record is 16 bytes");

Patterns g_patterns;
int16_t g_table = 0, g_users = 0;
std::string g_file;  // for tests; empty: VELK.STR of the project or system folder

void show(int16_t text) {
    const int16_t kind = 0, position = 0, length = 0, help = -1, object = 0;
    MLD_ALLG(kind, position, text, "", 0, length, help, object);
}

// What a line gave: a line to use, the end of the types (the end of the
// file, a short or malformed line) or a failure (a read error, memory
// refused): a failed read is no end, or the types after it would vanish.
enum class Line { kRead, kEnd, kFailed };

// Reads one line of the file; the end also on a line too short to reach the
// first value field (an empty line at the end of the file is no type of its
// own).
constexpr int kLineLength = 68, kFirstValue = 18;
Line read_line(char (&line)[kLineLength]) {
    std::memset(line, ' ', sizeof line);
    const int32_t status = rt::read(kUnit, "(A68)", {rt::arg(line, kLineLength)});
    if (status == rt::kEof) return Line::kEnd;
    if (status != rt::kOk) return Line::kFailed;
    int used = kLineLength;
    while (used > 0 && line[used - 1] == ' ') --used;
    return used > kFirstValue ? Line::kRead : Line::kEnd;
}

// Reads one pattern line into ten values; a value that cannot be read ends
// the types as `read_line`'s end does. The names end where the patterns do.
Line read_values(float (&v)[kValues], char (&line)[kLineLength]) {
    const Line got = read_line(line);
    if (got != Line::kRead) return got;
    float r[kValues] = {};
    const int32_t status =
        rt::read_internal(line, kLineLength, kLineFormat,
                          {rt::arg(r[0]), rt::arg(r[1]), rt::arg(r[2]), rt::arg(r[3]), rt::arg(r[4]), rt::arg(r[5]),
                           rt::arg(r[6]), rt::arg(r[7]), rt::arg(r[8]), rt::arg(r[9])});
    if (status == rt::kErrNoMemory) return Line::kFailed;
    if (status != rt::kOk) return Line::kEnd;
    std::memcpy(v, r, sizeof r);
    return Line::kRead;
}

// A 51st definition is reported; it and any further lines are ignored.
// False when the line could not be read.
bool check_too_many() {
    float v[kValues] = {};
    char line[kLineLength];
    const Line got = read_values(v, line);
    if (got == Line::kRead && v[0] != 0.0f) show(kTxtTooMany);
    return got != Line::kFailed;
}

// The leading positive values, made an even count by repeating the last.
int16_t pattern_count(float (&v)[kValues]) {
    int n = 0;
    while (n < kValues && v[n] > 0.0f) ++n;
    if (n % 2 == 1) {
        if (n < kValues) v[n] = v[n - 1];
        ++n;
        if (n > kValues) n = kValues;
    }
    return static_cast<int16_t>(n);
}

}  // namespace

void linetypes_reset() {
    // An in-memory table: nothing to lose.
    if (g_table > 0) (void)STB_ZU(int16_t{0}, g_table);
    g_patterns = Patterns{};
    g_table = 0;
    g_users = 0;
    g_file.clear();
}

void set_linetypes_file(const char* path) { g_file = path == nullptr ? "" : path; }

}  // namespace cad

using namespace cad;

int32_t STR_DAT_OPN() {
    int32_t opened = rt::kErrFileNotFound;
    try {
        std::string path = g_file;
        if (path.empty()) {
            char name[] = "VELK.STR";
            char full[260];
            const int16_t flags = 3;
            const int16_t n = CPROJEKT(flags, name, 8, full, static_cast<int32_t>(sizeof full));
            if (n > 0) path.assign(full, static_cast<size_t>(velk::field_length(full, n)));
        }
        if (!path.empty()) opened = rt::open(kUnit, path, "OLD");
    } catch (const std::bad_alloc&) {
        opened = rt::kErrNoMemory;
    }
    if (opened == rt::kOk) return kUnit;
    // Only a file that is not there is told as missing; one that could not
    // be opened (memory, a read error) is a failure of its own.
    if (opened != rt::kErrFileNotFound) return -2;
    show(kTxtNotFound);
    return -1;
}

int32_t STR_LES() {
    Patterns& p = g_patterns;
    if (p.loaded) return p.types;
    p = Patterns{};
    const int32_t unit = STR_DAT_OPN();
    if (unit == -2) return -1;
    if (unit > 0) {
        bool failed = false;
        for (int k = 0; k < kMaxTypes; ++k) {
            float v[kValues] = {};
            char line[kLineLength];
            const Line got = read_values(v, line);
            failed = got == Line::kFailed;
            if (got != Line::kRead) break;
            p.count[k] = pattern_count(v);
            std::memcpy(p.values[k], v, sizeof v);
            p.types = static_cast<int16_t>(k + 1);
            if (k == kMaxTypes - 1) failed = !check_too_many();
        }
        // Opened for reading: nothing to lose.
        (void)rt::close(kUnit);
        if (failed) {
            // The types read in part are not all there are: only the default
            // stays, and the next use reads the file again.
            p = Patterns{};
            return -1;
        }
    }
    p.loaded = true;
    return p.types;
}

int32_t STR_DAT(const int16_t& k, float* pattern, int16_t& n) {
    // The file's types could not be read: no pattern, not the default's.
    if (STR_LES() < 0) return -1;
    const Patterns& p = g_patterns;
    if (k < 1 || k > p.types || pattern == nullptr) return -1;
    n = p.count[k - 1];
    for (int i = 0; i < n; ++i) pattern[i] = p.values[k - 1][i];
    return 0;
}

int32_t STR_CHK(const int16_t& k) { return k >= 0 && k <= g_patterns.types ? 0 : -1; }

int32_t STR_STB(int16_t& handle) {
    const int16_t mode = 0, length = 16, key_type = 1, key_length = 2, key_offset = 0, appendix = 0;
    handle = STB_NEU(mode, " ", 1, length, key_type, key_length, key_offset, appendix);
    if (handle < 1) return handle;
    NameRecord r{};
    std::memset(r.name, 196, 10);
    std::memset(r.name + 10, ' ', 4);
    const int16_t insert = 0;
    // A row the in-memory list cannot take is only not offered.
    (void)STB_SHR(handle, insert, velk::to_addr(&r));
    const int32_t unit = STR_DAT_OPN();
    if (unit == -2) {
        // An in-memory table: nothing to lose.
        (void)STB_ZU(int16_t{0}, handle);
        handle = -1;
        return -1;
    }
    if (unit > 0) {
        bool failed = false;
        for (int16_t k = 1; k <= kMaxTypes; ++k) {
            float v[kValues] = {};
            char line[kLineLength];
            const Line got = read_values(v, line);
            failed = got == Line::kFailed;
            if (got != Line::kRead) break;
            r.number = k;
            std::memcpy(r.name, line, sizeof r.name);
            (void)STB_SHR(handle, insert, velk::to_addr(&r));
            if (k == kMaxTypes) failed = !check_too_many();
        }
        // Opened for reading: nothing to lose.
        (void)rt::close(kUnit);
        if (failed) {
            // A choice of the types read in part would offer them as all.
            // An in-memory table: nothing to lose.
            (void)STB_ZU(int16_t{0}, handle);
            handle = -1;
            return -1;
        }
    }
    return STB_INFO(handle, int16_t{7});
}

int32_t STR_TAB(const int16_t& mode) {
    switch (mode) {
        case 1:
            if (g_table < 1) {
                int16_t handle = 0;
                const int32_t r = STR_STB(handle);
                if (handle < 1) return r < 0 ? r : -1;
                g_table = handle;
                g_users = 0;
            }
            ++g_users;
            return g_table;
        case 9:
            if (g_users > 0 && --g_users == 0) {
                // An in-memory table: nothing to lose.
                (void)STB_ZU(int16_t{0}, g_table);
                g_table = 0;
            }
            return 0;
        case 0:
            g_table = 0;
            g_users = 0;
            return 0;
        default: return -1;
    }
}

void STRART_INI() {
    g_patterns.loaded = false;
    STR_TAB(int16_t{0});
}

int32_t STRICHWAHL(int16_t& k) {
    const int32_t table = STR_TAB(int16_t{1});
    if (table < 1) return -1;
    const auto handle = static_cast<int16_t>(table);
    int16_t key = k;
    int16_t position = STB_SUCH(handle, velk::to_addr(&key));
    if (position < 1) position = 1;
    const int16_t kind = 5, layout = kTxtLayout;
    int32_t result = -1;
    if (STB_TED(kind, handle, layout, position) == 13) {
        NameRecord r{};
        if (STB_LES(handle, position, velk::to_addr(&r)) > 0) {
            k = r.number;
            result = 0;
        }
    }
    STR_TAB(int16_t{9});
    return result;
}
