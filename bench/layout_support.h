// What the layout benchmarks share: the settings store a layout print
// reads and the layout group PUNKTE whose layout file holds `layout`.
#pragma once

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>

#include "block/stb.h"
#include "velk/abi.h"
#include "velk/cnf.h"
#include "velk/le.h"

namespace layout_bench {

// Starts from an emptied settings store, so nothing from an earlier call remains. The layout file
// goes to the current directory, which the caller must have set beforehand.
inline void configure(const char* layout) {
    CNF_RESET();
    CNFNEU(int16_t{1});
    uint8_t page[8];
    velk::put_le16(page, 92);
    velk::put_le16(page + 2, 66);
    velk::put_le16(page + 4, 120);
    velk::put_le16(page + 6, 66);
    CNFSHR(int16_t{1}, int16_t{1215}, page, int16_t{8});
    std::string head(6 * 86, ' ');
    CNFSHR(int16_t{1}, int16_t{1410}, head.data(), static_cast<int16_t>(head.size()));
    CNFNEU(int16_t{2});
    std::string project(76, ' ');
    CNFSHR(int16_t{2}, int16_t{20010}, project.data(), int16_t{76});
    std::string settings(521, '\0');
    settings[0] = 1;
    CNFSHR(int16_t{2}, int16_t{20030}, settings.data(), int16_t{521});
    std::string name = "DLY_KONF.STB";
    const int16_t t = STB_NEU(int16_t{1}, name.c_str(), static_cast<int32_t>(name.size()) + 1, int16_t{40}, int16_t{2},
                              int16_t{16}, int16_t{0}, int16_t{0});
    // One table record, whose 40 bytes match the record length given to STB_NEU: the group name
    // from offset 0, the layout file's name from offset 16, blanks elsewhere.
    char rec[40];
    std::memset(rec, ' ', sizeof rec);
    std::memcpy(rec, "PUNKTE", 6);
    std::memcpy(rec + 16, "PUNKTE.DLY", 10);
    STB_SHR(t, int16_t{0}, velk::to_addr(rec));
    int16_t close = t;
    STB_ZU(int16_t{0}, close);
    // Binary mode keeps the CR LF pairs of the text as they are. The stream closes on return, so
    // the file is complete before a layout is opened.
    std::ofstream out("PUNKTE.DLY", std::ios::binary);
    out << layout;
}

}  // namespace layout_bench
