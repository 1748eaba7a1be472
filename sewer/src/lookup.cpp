// Manhole look-up by name and the open point database.
#include "kanal/lookup.h"

#include <string>

#include "internal.h"
#include "kanal/frame.h"
#include "kanal/record.h"
#include "block/blockfile.h"
#include "ptbase/pdb.h"
#include "velk/msgbox.h"
#include "velk/ptv.h"
#include "velk/strutil.h"

namespace {

constexpr int16_t kTxtNotFound = 9643, kTxtNoDatabase = 9648;
constexpr int32_t kRecordSize = 512;
constexpr int32_t kNameSize = 18;

// Once open, the point database stays open for the run.
int16_t g_database_open = 0;

std::string upper(std::string s) {
    for (char& c : s) c = static_cast<char>(velk::strutil::upper(static_cast<uint8_t>(c)));
    return s;
}

}  // namespace

namespace kanal {
void lookup_reset() { g_database_open = 0; }
}  // namespace kanal

int32_t L_SCHA(const int16_t& mode, const VS& header, const char* name, int32_t name_len) {
    const std::string wanted = upper(kanal::trimmed(name, name_len, kNameSize));
    const int32_t count = static_cast<uint16_t>(header.NSATZ & 0xFFFF);
    for (int32_t r = 1; r <= count && header.LUN > 0; ++r) {
        char start[kNameSize];
        int32_t position = (r - 1) * kRecordSize;
        if (BDLES(header.LUN, position, velk::to_addr(start), int16_t{kNameSize}) != kNameSize) break;
        if (upper(kanal::trimmed(start, kNameSize, kNameSize)) == wanted) return 1;
    }
    if ((mode & 1) != 0) {
        char kan[13];
        VLKNAM(int16_t{0}, "KAN", 3, header.NETZ, int16_t{0}, kan, sizeof kan);
        PTV_EIN(kTxtNotFound);
        PTVTXT(wanted.data(), static_cast<int32_t>(wanted.size()), static_cast<int16_t>(wanted.size()));
        const std::string file = kanal::trimmed(kan, sizeof kan, sizeof kan);
        PTVTXT(file.data(), static_cast<int32_t>(file.size()), static_cast<int16_t>(file.size()));
        kanal::show(velk::msgbox::kKindError, velk::msgbox::kPosDefault, int16_t{-1}, int16_t{0}, int16_t{0});
    }
    return 0;
}

int16_t K_PKTAUF(const int16_t& mode) {
    if (g_database_open == 1) return 0;
    int16_t status = 0;
    PKTAUF(int16_t{2}, status);
    if (status == 2) {
        g_database_open = 1;
        return 0;
    }
    g_database_open = 0;
    if ((mode & 1) == 0)
        kanal::show(velk::msgbox::kKindError, velk::msgbox::kPosDefault, kTxtNoDatabase, int16_t{0}, int16_t{0});
    return 1;
}
