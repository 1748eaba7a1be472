// The contour code list built from the lists of VELK.MPV.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "alnbase/mds.h"
#include "block/stb.h"
#include "filesys/fnames.h"
#include "mesh/codelist.h"
#include "mesh/contours.h"
#include "mesh/tables.h"
#include "mesh_state.h"
#include "runtime/text.h"
#include "velk/le.h"

namespace mesh {
namespace {

// Gathers the records of the lists in VELK.MPV whose name matches the current contour text into
// one code table. LDR_MPV_TELI walks the file's directory and hands each matching list to
// add_list, which appends one entry per record. LDR_HLKODE wraps this for a layer: mode 0 builds
// the table and gives its handle to the caller, and mode 1 then reads one code per call. The
// contour text is shared with the rest of the mesh code, so it is saved and put back around a
// build.
constexpr int32_t kNameField = 13;
constexpr int32_t kEntryName = 4;  // name bytes in a directory entry
constexpr int32_t kEntryNumber = 2;
constexpr size_t kHeaderPart = 18;
constexpr int16_t kDamaged = -2;

// Blank-padded name without terminator, as passed to the MDS calls: "VELK.MPV" becomes its 8
// letters and 5 blanks, and a name over 13 bytes is cut.
struct Field {
    char text[kNameField];
    explicit Field(const std::string& s) {
        std::memset(text, ' ', sizeof text);
        std::memcpy(text, s.data(), s.size() < sizeof text ? s.size() : sizeof text);
    }
};

const std::string& file_name() {
    static const std::string name = "VELK.MPV";
    return name;
}

bool same_name(const std::string& a, const std::string& b) {
    // An empty name matches nothing, so a blank contour text selects no list.
    if (a.empty() || b.empty()) return false;
    std::string x = a, y = b;
    return CMPFN(x.data(), static_cast<int32_t>(x.size()), y.data(), static_cast<int32_t>(y.size())) == 1;
}

// Every record of one list as entries of the code list.
int16_t add_list(int16_t table, const std::string& name, int16_t number) {
    Field list(name), file(file_name());
    const int16_t h = MDS_LSTAUF(int16_t{1}, list.text, kNameField, number, file.text, kNameField, int16_t{0});
    if (h < 0) return h;
    int16_t st = 0;
    const int16_t records = LST_INFO(int16_t{3}, h);
    if (records > 0) {
        const int16_t header_length = LST_INFO(int16_t{1}, h), record_length = LST_INFO(int16_t{2}, h);
        if (header_length < 0 || record_length < 0) {
            st = kDamaged;
        } else {
            // At least 18 zeroed bytes, because the copy into the entry takes kHeaderPart bytes
            // even where the list's header is shorter.
            std::vector<uint8_t> header(std::max<size_t>(static_cast<size_t>(header_length), kHeaderPart), 0);
            std::vector<uint8_t> record(std::max<size_t>(static_cast<size_t>(record_length), 1), 0);
            st = LST_HREAD(h, velk::to_addr(header.data()));
            for (int16_t i = 0; st >= 0 && i < records; ++i) {
                int16_t n = 0;
                st = LST_READ(i == 0 ? int16_t{1} : int16_t{2}, n, h, velk::to_addr(record.data()));
                if (st < 0) break;
                uint8_t entry[kCodeEntrySize] = {};
                std::memcpy(entry, header.data(), kHeaderPart);
                // An entry is 18 header bytes followed by record bytes: a longer record is cut to
                // the space left, a shorter one leaves zeros behind it.
                const size_t rest = std::min<size_t>(static_cast<size_t>(record_length), kCodeEntrySize - kHeaderPart);
                std::memcpy(entry + kHeaderPart, record.data(), rest);
                st = code_list_add(table, entry);
            }
        }
    }
    // The list is closed after a failed read too, and a closing error counts only when nothing
    // failed earlier.
    const int16_t closed = MDS_LSTZU(int16_t{1}, h);
    if (st >= 0 && closed < 0) st = closed;
    return st < 0 ? st : int16_t{0};
}

}  // namespace
}  // namespace mesh

using namespace mesh;

int16_t LDR_MPV_AUF(const int16_t& mode) {
    if (mode != 0 && mode != 1) return -1;
    Field file(file_name());
    const int16_t h = MDS_AUF(mode, file.text, kNameField, int16_t{0});
    if (h < 0) return h;
    const int16_t st = MDS_REGLST(int16_t{1}, h);
    return st < 0 ? st : h;
}

int16_t LDR_MPV_ZU(const int16_t& mode, const int16_t& handle) {
    if (mode != 0 || handle <= 0) return -1;
    return MDS_REGLST(int16_t{0}, handle);
}

// Mode 1 only asks whether a matching list exists (0 or -2). Mode 0 returns the handle of a new
// table that the caller must close; it is empty when no list matched.
int16_t LDR_MPV_TELI(const int16_t& mode) {
    if (mode != 0 && mode != 1) return -1;
    const int16_t file = LDR_MPV_AUF(int16_t{0});
    if (file < 0) return file;
    char text[kContourTextLength];
    LDR_HOELIPAR(int16_t{1}, text, kContourTextLength);
    const std::string name = velk::trimmed(text, kContourTextLength);

    int16_t table = 0;
    if (mode == 0) {
        table = code_list_new();
        if (table < 0) {
            // closing the representation file opened for reading: nothing to lose.
            (void)LDR_MPV_ZU(int16_t{0}, file);
            return table;
        }
    }
    bool found = false;
    int16_t st = 0;
    Field field(file_name());
    uint8_t entry[128];
    for (int16_t walk = 1; MDS_ENTRY(walk, field.text, kNameField, int16_t{0}, int16_t{1}, int16_t{0}, entry) == 0;
         walk = 2) {
        const std::string list = velk::trimmed(reinterpret_cast<const char*>(entry + kEntryName), kNameField);
        if (!same_name(list, name)) continue;
        found = true;
        if (mode == 1) break;
        // The walk goes on after this, so several lists of the same name, each opened with the
        // number from its directory entry, feed the same table.
        st = add_list(table, list, velk::get_i16(entry + kEntryNumber));
        if (st < 0) break;
    }
    // closing the representation file opened for reading: nothing to lose.
    (void)LDR_MPV_ZU(int16_t{0}, file);
    if (mode == 1) return found ? int16_t{0} : int16_t{-2};
    if (st < 0) {
        // closing a table made or read for this call: nothing to write back.
        (void)STB_ZU(int16_t{0}, table);
        return st;
    }
    return table;
}

int16_t LDR_HLKODE(const int16_t& mode, const int16_t& layer, const int16_t& entry, int16_t& list) {
    if (mode == 0) {
        list = 0;
        const int16_t table = LDR_HOEAUF(int16_t{2}, layer);
        if (table <= 0) return 0;
        char saved[kContourTextLength];
        LDR_HOELIPAR(int16_t{1}, saved, kContourTextLength);
        int16_t built = 0;
        if (LDR_HOEINFO(int16_t{3}, table) >= 0) built = LDR_MPV_TELI(int16_t{0});
        // Put back only after the build, because LDR_MPV_TELI reads the shared text itself.
        LDR_HOELIPAR(int16_t{2}, saved, kContourTextLength);
        if (built <= 0) return 0;
        if (STB_INFO(built, int16_t{block::kStbCount - 200}) <= 0) {
            // closing a table made or read for this call: nothing to write back.
            (void)STB_ZU(int16_t{0}, built);
            return 0;
        }
        list = built;
        return built;
    }
    if (mode != 1 || list <= 0 || entry < 1) return -1;
    const int16_t count = STB_INFO(list, int16_t{block::kStbCount - 200});
    if (count < 0) return -1;
    // Entries count from 1: with 3 entries, number 4 closes the table, zeroes the caller's handle
    // and returns -2, so a caller can count up until then.
    if (entry > count) {
        // closing a table made or read for this call: nothing to write back.
        (void)STB_ZU(int16_t{0}, list);
        list = 0;
        return -2;
    }
    uint8_t e[kCodeEntrySize];
    if (STB_LES(list, entry, velk::to_addr(e)) < 0) return -1;
    // Offset 38 of an entry from add_list is offset 20 of the list record (38 - 18); a record of
    // 20 bytes or less gives 0 here.
    return velk::get_i16(e + 38);
}
