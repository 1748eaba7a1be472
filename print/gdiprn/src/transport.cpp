// Transport files of printer profiles (".DPR"): format mark 75, the count,
// the low 16 bits of the length, then each profile's record and driver
// settings. Written under a new name and renamed; read with every length
// checked against what is left of the file.
#include <cstring>
#include <string>
#include <vector>

#include "block/heap.h"
#include "gdiprn/device.h"
#include "gdiprn_internal.h"
#include "platform/files.h"
#include "velk/le.h"

namespace gdiprn {
namespace {

constexpr int32_t kMark = 75;
constexpr int kHeader = 8;
constexpr int16_t kTxtBadFormat = 6307;
constexpr int16_t kTxtValid = 6308;
constexpr int16_t kTxtExported = 6311;

}  // namespace

int16_t export_profiles(const std::string& file, const std::vector<int16_t>& numbers) {
    std::vector<uint8_t> out(kHeader, 0);
    int16_t count = 0;
    for (int16_t n : numbers) {
        uint8_t rec[kProfileSize] = {};
        if (DRU_GETTYP(n, rec) != 0) continue;
        const int16_t settings = velk::get_i16(rec + kProfileSettingsLength);
        const velk::addr32_t at = velk::get_le32(rec + kProfileSettingsAddress);
        out.insert(out.end(), rec, rec + kProfileSize);
        if (settings > 0 && at != 0) {
            const auto* p = velk::from_addr<uint8_t>(at);
            out.insert(out.end(), p, p + settings);
        }
        if (at != 0) HEAP_FREE(at);
        ++count;
    }
    velk::put_le32(out.data(), kMark);
    velk::put_le16(out.data() + 4, static_cast<uint16_t>(count));
    velk::put_le16(out.data() + 6, static_cast<uint16_t>(out.size() & 0xffff));
    std::string temp;
    std::string dir = file;
    const size_t cut = dir.find_last_of("\\/");
    dir = cut == std::string::npos ? std::string(".") : dir.substr(0, cut);
    const int32_t h = plat::temp_file(dir, "VDPR", temp);
    if (h <= 0) return -1;
    const bool written =
        plat::file_write(h, out.data(), static_cast<uint32_t>(out.size())) == static_cast<int64_t>(out.size());
    const bool closed = plat::file_close(h) == 0;
    if (!written || !closed || plat::file_replace(temp, file) != 0) {
        plat::file_delete(temp);
        return -1;
    }
    message(7, kTxtExported, std::to_string(count));
    return count;
}

int16_t read_transport(const std::string& file, std::vector<std::vector<uint8_t>>& profiles) {
    profiles.clear();
    std::vector<uint8_t> data;
    const int32_t h = plat::file_open(file, plat::OpenSpec{});
    if (h > 0) {
        const int64_t size = plat::file_size(h);
        if (size >= kHeader && size <= (int64_t{1} << 26)) {
            data.resize(static_cast<size_t>(size));
            if (plat::file_read(h, data.data(), static_cast<uint32_t>(size)) != size) data.clear();
        }
        plat::file_close(h);
    }
    if (data.size() < kHeader || velk::get_i32(data.data()) != kMark) {
        message(0, kTxtBadFormat);
        return -1;
    }
    const int16_t count = velk::get_i16(data.data() + 4);
    size_t at = kHeader;
    for (int16_t i = 0; i < count; ++i) {
        // The record and the settings length it gives must lie in the file.
        if (count < 0 || data.size() - at < static_cast<size_t>(kProfileSize)) {
            message(0, kTxtBadFormat);
            profiles.clear();
            return -1;
        }
        const int16_t settings = velk::get_i16(data.data() + at + kProfileSettingsLength);
        if (settings < 0 || data.size() - at - kProfileSize < static_cast<size_t>(settings)) {
            message(0, kTxtBadFormat);
            profiles.clear();
            return -1;
        }
        const size_t whole = kProfileSize + static_cast<size_t>(settings);
        profiles.emplace_back(data.begin() + static_cast<std::ptrdiff_t>(at),
                              data.begin() + static_cast<std::ptrdiff_t>(at + whole));
        at += whole;
    }
    message(7, kTxtValid, std::to_string(count));
    return count;
}

}  // namespace gdiprn
