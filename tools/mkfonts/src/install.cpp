/*
 * Loads the four delivered font files into memory, checks each one, and then stores those the
 * general configuration does not have yet. Control passes through three stages: load_font for
 * every file, CNFNEU to open or create the configuration, then a length query and, where needed, a
 * write per record. The first failure ends the work, and its reason is the last entry in the
 * caller's lines.
 */
#include "mkfonts/install.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "velk/cnf.h"

namespace mkfonts {

namespace {

constexpr int64_t kFontRecordSize = 31054;
constexpr int kMaxStrokes = 6000;

// Two digits with a leading zero: 3 gives FONT03.REC, ten characters and the terminator in a
// buffer of 16.
std::string file_name(int n) {
    char name[16];
    std::snprintf(name, sizeof name, "FONT%02d.REC", n);
    return name;
}

// The whole record, or a reason why the file is none.
bool load_font(const std::filesystem::path& path, std::vector<uint8_t>& out, std::string& why) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    if (ec) {
        why = path.string() + ": cannot be read";
        return false;
    }
    // Only the exact size passes, so the read below can ask for a fixed count and the bytes at 22
    // and 23 exist.
    if (static_cast<uint64_t>(size) != static_cast<uint64_t>(kFontRecordSize)) {
        why = path.string() + ": " + std::to_string(size) + " bytes, a font record has " +
              std::to_string(kFontRecordSize);
        return false;
    }
    out.assign(static_cast<size_t>(kFontRecordSize), 0);
    std::ifstream in(path, std::ios::binary);
    if (!in.read(reinterpret_cast<char*>(out.data()), kFontRecordSize)) {
        why = path.string() + ": cannot be read";
        return false;
    }
    // The stroke count is a 16-bit value, low byte first: 0x71, 0x17 gives 0x1771 = 6001, one more
    // than allowed.
    const int strokes = out[22] | (out[23] << 8);
    if (strokes > kMaxStrokes) {
        why = path.string() + ": " + std::to_string(strokes) + " strokes, at most " + std::to_string(kMaxStrokes);
        return false;
    }
    return true;
}

}  // namespace

int install_fonts(const std::string& font_dir, std::vector<std::string>& lines) {
    // Every file is checked before the first record is written, so a damaged
    // delivery leaves the configuration as it was.
    std::vector<std::vector<uint8_t>> fonts(kDeliveredFonts);
    for (int n = 0; n < kDeliveredFonts; ++n) {
        std::string why;
        if (!load_font(std::filesystem::path(font_dir) / file_name(n), fonts[static_cast<size_t>(n)], why)) {
            lines.push_back(why);
            return -1;
        }
    }
    const int16_t general = 1;
    if (CNFNEU(general) != 0) {
        lines.push_back("VELK75.CNF can neither be opened nor created (is VELK an absolute folder?)");
        return -2;
    }
    int result = 0;
    // A result other than 0 ends the loop, so later fonts are not tried after a failure.
    for (int n = 0; n < kDeliveredFonts && result == 0; ++n) {
        const auto record = static_cast<int16_t>(kFirstFontRecord + n);
        // Without a buffer the call only asks for the stored length: 0 means the record is absent,
        // a negative answer is an error.
        const int16_t stored = CNFLES(general, record, nullptr, int16_t{0});
        if (stored < 0) {
            lines.push_back("VELK75.CNF cannot be read (" + std::to_string(stored) + ")");
            result = -2;
        } else if (stored > 0) {
            lines.push_back("font " + std::to_string(n) + ": record " + std::to_string(record) + " kept");
        } else {
            const auto& f = fonts[static_cast<size_t>(n)];
            // The length is passed as 16 bits; 31054 fits below the limit of 32767, a larger
            // record size might not.
            const int16_t w = CNFSHR(general, record, f.data(), static_cast<int16_t>(f.size()));
            if (w < 0) {
                lines.push_back("font " + std::to_string(n) + ": record " + std::to_string(record) +
                                " could not be written (" + std::to_string(w) + ")");
                result = -3;
            } else {
                lines.push_back("font " + std::to_string(n) + ": " + file_name(n) + " written as record " +
                                std::to_string(record));
            }
        }
    }
    // Every record was written when stored (each answer checked above); the
    // close only ends a file still held open and answers -1 when none is.
    (void)CNFZU(int16_t{general + 16});
    return result;
}

}  // namespace mkfonts
