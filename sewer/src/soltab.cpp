// The pipe-invert file table: built fresh on every call from the files of
// the working directory, so that it keeps nothing between calls.
#include "kanal/soltab.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "block/heap.h"
#include "block/stb.h"
#include "dindex/dindex.h"
#include "filesys/fileio.h"
#include "internal.h"
#include "kanal/frame.h"
#include "screen/window.h"
#include "velk/msgbox.h"
#include "velk/params.h"
#include "velk/stbedit.h"
#include "velk/tablewin.h"
#include "velk/texts.h"
#include "velk/tokens.h"

namespace {

constexpr int16_t kTxtLayout = 9860, kTxtNoData = 9864;
constexpr int16_t kNoDataPosition = 5000, kKindNote = 5;
constexpr int kMaxFiles = 1000;
constexpr int16_t kLineSize = 400;
constexpr int16_t kStbRecords = 7, kKeyInteger = 1;
const char kNoDescription[] = "Kein Datei-Infotext vorhanden!";

void report(const char* name, const char* tag, int16_t status = -1) {
    DOS_ERROR(name, static_cast<int32_t>(std::strlen(name)), tag, static_cast<int32_t>(std::strlen(tag)), status);
}

// Digits of the name from first (from 1), count of them; -1 when they
// are not all digits.
int16_t digits(const std::string& name, size_t first, size_t count) {
    if (name.size() < first - 1 + count) return -1;
    int v = 0;
    for (size_t k = first - 1; k < first - 1 + count; ++k) {
        if (name[k] < '0' || name[k] > '9') return -1;
        v = v * 10 + (name[k] - '0');
    }
    return static_cast<int16_t>(v);
}

// The network of the file's NETZ line; 0 when it has none or cannot be
// read, never a value of another file.
int16_t network_of(const std::string& file) {
    std::string name = file;
    const int16_t h = C_OPEN(name.data(), static_cast<int32_t>(name.size()), int16_t{0});
    if (h <= 0) {
        report(file.c_str(), "OPEN", h);
        return 0;
    }
    int16_t network = 0;
    char line[kLineSize];
    for (;;) {
        int16_t length = 0;
        const int16_t st = C_LREAD(h, line, kLineSize, length);
        if (st != 0) {
            // A read that failed is told, not taken for a file without NETZ.
            if (st != 1) report(file.c_str(), "READ", st);
            break;
        }
        length = static_cast<int16_t>(std::clamp<int>(length, 0, kLineSize));
        ZEILAD(line, kLineSize, length);
        char word[20];
        int16_t word_len = 0, delimiter = 0;
        KENNW(word, sizeof word, word_len, delimiter);
        if (word_len >= 4 && std::strncmp(word, "NETZ", 4) == 0) {
            int16_t value = 0, status = 0;
            IPAR(value, status);
            if (status == 0) network = value;
            break;
        }
    }
    if (C_CLOSE(h) != 0) report("SOLTAB", "CLOSE");
    return network;
}

// Room for the layout and what is written into it: the entries set here
// and the field handle the table editor keeps in each column.
int16_t layout_capacity(int16_t length) {
    return static_cast<int16_t>(std::min<int32_t>(std::max<int32_t>(length * 12 / 10, length + 64), 32000));
}

}  // namespace

int16_t INFO_WPOS(const int16_t& mode, LvsControl& layout, const int16_t& table, const int16_t& width,
                  int16_t& status) {
    status = 0;
    const int margin = mode == 0 ? 14 : 0;
    const int columns = GRATYP(int16_t{3}), rows = GRATYP(int16_t{4});
    const int n = STB_INFO(table, kStbRecords);
    const int hmax = static_cast<int>(std::lround((rows - 4) * 0.6));
    const int h = n + 6 < hmax ? n + 6 : hmax;
    int16_t place[2] = {static_cast<int16_t>((rows - 4) / 2 - h / 2 + 1),
                        static_cast<int16_t>((columns - margin) / 2 - width / 2)};
    int16_t size[2] = {static_cast<int16_t>(h), width};
    // Exact lengths: the zero words must stay.
    const int16_t write = 0x202, general = 0, four = 4;
    if (LVS_ALLG(write, layout, general, int16_t{60}, velk::to_addr(place), four) < 0) {
        report("INFO_WPOS:", "LVS_ALLG(60)");
        status = 1;
    } else if (LVS_ALLG(write, layout, general, int16_t{61}, velk::to_addr(size), four) < 0) {
        report("INFO_WPOS:", "LVS_ALLG(61)");
        status = 1;
    }
    return 0;
}

int16_t SOLTAB(const int16_t& mode, int16_t& result, const int16_t& filter) {
    result = 0;
    const char table_name[] = "SOLTAB";
    const int16_t table = STB_NEU(int16_t{0}, table_name, sizeof table_name, int16_t{sizeof(SOL_ZEILE)}, kKeyInteger,
                                  int16_t{4}, int16_t{0}, int16_t{0});
    if (table <= 0) {
        report("STB_NEU", "OPEN", table);
        return 0;
    }
    int longest = 0;
    char pattern[] = "SOL?????.VLK";
    int16_t ignored = 0;
    const uint32_t search = ENTRY_AUF(ignored, pattern, sizeof pattern - 1);
    // A walk that memory cut short is told: the list would lack files
    // without a word.
    if (search == 0) report("ENTRY_AUF", "ST01", filesys::kRefused);
    if (search != 0) {
        FilesysDirEntry e{};
        int16_t next = 0;
        for (int taken = 0; taken < kMaxFiles && (next = ENTRY_SUCH(search, e)) == 0; ++taken) {
            const std::string file(e.name, strnlen(e.name, sizeof e.name));
            const int16_t axis = digits(file, 4, 3), number = digits(file, 7, 2);
            if (axis < 0 || number < 0) continue;
            if (filter != 0 && filter != axis) continue;
            SOL_ZEILE row{};
            row.KAN = network_of(file);
            row.Achse = axis;
            row.RS = number;
            std::memset(row.Bezeichnung, ' ', sizeof row.Bezeichnung);
            const int16_t st = INFOTRD(int16_t{0}, file.data(), static_cast<int32_t>(file.size()), row.Bezeichnung,
                                       sizeof row.Bezeichnung);
            if (st == -1) {
                kanal::put_text(row.Bezeichnung, sizeof row.Bezeichnung, kNoDescription);
            } else if (st < 0) {
                std::memset(row.Bezeichnung, ' ', sizeof row.Bezeichnung);
                report("SOHLTAB", "ITEXT", st);
            }
            longest = std::max<int>(longest, static_cast<int>(kanal::trimmed(row.Bezeichnung, 40, 40).size()));
            // A network number of more than four digits would overflow the key.
            const int64_t key = int64_t{row.KAN} * 100000 + axis * 100 + number;
            row.key = static_cast<int32_t>(std::clamp<int64_t>(key, INT32_MIN, INT32_MAX));
            // A row the table cannot take would be a file missing from
            // the list without a word.
            if (const int16_t put = STB_SHR(table, int16_t{0}, velk::to_addr(&row)); put < 0) {
                report("STB_SHR", "ST02", put);
                break;
            }
        }
        if (next != 0 && next != -1) report("ENTRY_SUCH", "ST01", next);
        (void)ENTRY_ZU(search);  // ends a walk of names; nothing was written
    }

    velk::addr32_t text = 0;
    int16_t length = 0;
    PTIND(kTxtLayout, text, length);
    velk::addr32_t block = 0;
    if (length <= 0) {
        report("TABPTX", "ST03");
    } else {
        const int16_t capacity = layout_capacity(length);
        if (HEAP_ALLO(capacity, block) != 0 || block == 0) {
            report("HEAP_ALLO", "ST03");
            block = 0;
        }
    }
    if (block != 0) {
        const int16_t capacity = layout_capacity(length);
        LvsControl layout{};
        std::memset(velk::from_addr<uint8_t>(block), 0, static_cast<size_t>(capacity));
        (void)LVS_INI(layout, block, capacity);  // sets up a control in memory
        PTX_LESB(kTxtLayout, int16_t{0}, velk::from_addr<uint8_t>(block), std::min(length, capacity));
        layout.used = LVS_ENDE(layout);
        layout.flags = 0;
        const int16_t write = 0x202, column = 4, six = 6;
        int16_t kind[3] = {0, static_cast<int16_t>(longest), 10};
        if (LVS_ALLG(write, layout, column, int16_t{2}, velk::to_addr(kind), six) < 0) report("SOLTAB", "ST05");
        int16_t format[3] = {static_cast<int16_t>(longest), 0, 0};
        if (LVS_ALLG(write, layout, column, int16_t{21}, velk::to_addr(format), six) < 0) report("SOLTAB", "ST06");
        int16_t status = 0;
        INFO_WPOS(mode, layout, table, static_cast<int16_t>(longest + 13), status);
        if (status != 0) report("SOLTAB", "ST07", status);
        if (STB_INFO(table, kStbRecords) > 0) {
            int16_t current = 1;
            STB_TEDLVS(int16_t{velk::table::kChoose}, table, layout, current);
        }
    }
    if (STB_INFO(table, kStbRecords) <= 0) {
        const int16_t none = 0;
        MLD_ALLG(kKindNote, kNoDataPosition, kTxtNoData, "", 0, none, none, none);
    }
    (void)STB_ZU(int16_t{0}, table);  // a table in memory only: nothing to store
    if (block != 0) HEAP_FREE(block);
    return 0;
}
