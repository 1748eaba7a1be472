// The point-save protocol: a text file of the project that logs the
// autonumbering, overwriting and averaging of points in sections of their
// own, with a header block of the deviation limits when the file is new
// and after the limits changed. A protocol that cannot be written is
// skipped; the decision about the point does not depend on it.
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <new>
#include <string>
#include <vector>

#include "dindex/dindex.h"
#include "filesys/fileio.h"
#include "ptmgr/pbo.h"
#include "ptmgr/settings.h"
#include "ptmgr_internal.h"
#include "runtime/fmtio.h"
#include "velk/le.h"
#include "velk/ptv.h"

namespace ptmgr {
namespace {

constexpr int16_t kDescription = 7355, kTitles = 7356, kColumns = 7357, kYesNo = 7362, kHeader = 7363;
constexpr size_t kModeAt = 8, kNameAt = 10, kSwitchAt[4] = {0, 24, 26, 28}, kLastSection = 52;
constexpr char kLineFormat[] = "(A16, 2F14.4, F10.4, 2F8.3, 4F9.4, A3)";

bool write_line(int16_t file, std::string line) {
    while (!line.empty() && line.back() == ' ') line.pop_back();
    if (line.empty()) line = " ";
    return C_LWRITE(file, line.data(), static_cast<int16_t>(line.size())) == 0;
}

// A name of the project folder only: no folder, drive or parent part.
bool plain_name(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return false;
    for (char c : name)
        if (c == '\\' || c == '/' || c == ':') return false;
    return name.find("..") == std::string::npos;
}

std::string yes_no(int16_t on) {
    const std::string both = text_line(kYesNo, 0) + std::string(8, ' ');
    std::string s = both.substr(on == 1 ? 0 : 4, 4);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

void header(int16_t file, const uint8_t* merge, const uint8_t* limits) {
    write_line(file, " ");
    if (PTV_EIN(kHeader) >= 0) {
        const std::string check = yes_no(velk::get_i16(merge + 6));
        PTVTXT(check.data(), static_cast<int32_t>(check.size()), static_cast<int16_t>(check.size()));
        for (int i = 0; i < 5; ++i) {
            const std::string on = yes_no(velk::get_i16(limits + 2 + 10 * i));
            PTVTXT(on.data(), static_cast<int32_t>(on.size()), static_cast<int16_t>(on.size()));
            const double limit = velk::get_f64(limits + 4 + 10 * i);
            PTVR8(limit);
        }
        const int16_t length = PTV_LENG(int16_t{0});
        std::string all(static_cast<size_t>(std::max<int16_t>(length, 0)), '\0');
        if (length > 0) PTVKOP(int16_t{1}, all.data(), length, length);
        size_t start = 0;
        for (;;) {
            const size_t end = all.find('\0', start);
            write_line(file, all.substr(start, end == std::string::npos ? std::string::npos : end - start));
            if (end == std::string::npos) break;
            start = end + 1;
        }
    }
    write_line(file, " ");
}

void title(int16_t file, int16_t section) {
    write_line(file, " ");
    write_line(file, text_line(kTitles, static_cast<size_t>(section - 1)));
    write_line(file, " ");
    write_line(file, text_line(kColumns, 0));
    write_line(file, std::string(108, static_cast<char>(196)));
}

bool read_settings(uint8_t* merge, uint8_t* limits) {
    return PVW_EINS_11509(int16_t{1}, merge) == 0 && PVW_EINS_11508(int16_t{1}, limits) == 0;
}

std::string file_name(const uint8_t* merge) { return trimmed(reinterpret_cast<const char*>(merge + kNameAt), 14); }

int16_t open_protocol(int16_t section) {
    uint8_t merge[128], limits[128];
    if (!read_settings(merge, limits)) return -99;
    std::string name = file_name(merge);
    if (!plain_name(name)) return -99;
    std::string field = name;
    const int16_t there = FILEXI(field.data(), static_cast<int32_t>(field.size()));
    if (there < 0) return -99;
    bool fresh = there != 1;
    // Mode 1 starts a new file once: the mode goes back to 0 first, so a
    // record the project file does not take never has the next entry
    // delete the protocol again.
    if (velk::get_i16(merge + kModeAt) == 1) {
        velk::put_le16(merge + kModeAt, 0);
        if (PVW_EINS_11509(int16_t{2}, merge) != 0) return -99;
        if (!fresh) {
            field = name;
            if (C_UNLINK(field.data(), static_cast<int32_t>(field.size())) != 0) return -99;
            fresh = true;
        }
    }
    int16_t file = 0;
    if (!fresh) {
        // An existing protocol that cannot be opened is skipped, never made
        // anew over the entries it holds.
        field = name;
        const int16_t read_write = 0x42;
        file = C_OPEN(field.data(), static_cast<int32_t>(field.size()), read_write);
        if (file <= 0) return -99;
    }
    if (fresh) {
        field = name;
        file = C_CREAT(field.data(), static_cast<int32_t>(field.size()), int16_t{32});
        if (file <= 0) return -99;
        const std::string description = text_line(kDescription, 0);
        char text[40];
        put_field(text, sizeof text, description);
        const int16_t kind = 0;
        // The file index's description is a courtesy: the protocol is written without it.
        (void)INFOTWR(kind, name.data(), static_cast<int32_t>(name.size()), text, sizeof text);
        header(file, merge, limits);
        title(file, section);
    } else {
        C_LSEEK(file, int32_t{0}, int16_t{2});
        const int16_t last = velk::get_i16(limits + kLastSection);
        if (section == last) return file;
        if (last / 10 == 1) {
            header(file, merge, limits);
            title(file, section);
        } else if (last % 10 != section) {
            if (last % 10 == 2) write_line(file, " ");
            title(file, section);
        }
    }
    velk::put_le16(limits + kLastSection, static_cast<uint16_t>(section));
    // Not stored, the next entry writes the title again: no entry is lost.
    (void)PVW_EINS_11508(int16_t{2}, limits);
    return file;
}

std::string format_line(const uint8_t* record, bool show_mark) {
    char number[16];
    std::memcpy(number, record, 16);
    double v[9];
    for (int i = 0; i < 9; ++i) v[i] = velk::get_f64(record + 16 + 8 * i);
    const int16_t flags = velk::get_i16(record + 88);
    const char* mark = show_mark && (flags & 16) != 0 ? " * " : "   ";
    char line[130];
    // The format is fixed: only refused memory fails it, which the entry
    // answers as a protocol not written (a blank line would hide the point).
    if (rt::write_internal(
            line, sizeof line, kLineFormat,
            {rt::arg(number, 16), rt::arg(v[0]), rt::arg(v[1]), rt::arg(v[2]), rt::arg(v[3]), rt::arg(v[4]),
             rt::arg(v[5]), rt::arg(v[6]), rt::arg(v[7]), rt::arg(v[8]), rt::arg(mark, 3)}) != rt::kOk)
        throw std::bad_alloc();
    return std::string(line, sizeof line);
}

// Writes the lines of one entry (record, mark shown) when the protocol and
// the entry's switch are on: 1 written, 0 not (a failed write included),
// -99 the settings unreadable.
int16_t log_entry(int16_t section, std::initializer_list<std::pair<const uint8_t*, bool>> lines, bool closing_blank) {
    uint8_t merge[128], limits[128];
    if (!read_settings(merge, limits)) return -99;
    const int16_t mode = velk::get_i16(merge + kModeAt);
    if ((mode != 0 && mode != 1) || velk::get_i16(merge + kSwitchAt[section]) != 1) return 0;
    int16_t file = 0;
    // Memory refused on the way is a protocol not written; the file is closed.
    try {
        file = PBO_PROT_AUF(int16_t{0}, section);
        if (file <= 0) return 0;
        bool written = true;
        for (const auto& [record, mark] : lines) written = write_line(file, format_line(record, mark)) && written;
        if (closing_blank) written = write_line(file, " ") && written;
        const int16_t open_file = file;
        file = 0;
        written = PBO_PROT_ZU(int16_t{0}, open_file) == 0 && written;
        return written ? 1 : 0;
    } catch (const std::bad_alloc&) {
        if (file > 0) (void)PBO_PROT_ZU(int16_t{0}, file);  // best effort: answered 0
        return 0;
    }
}

}  // namespace
}  // namespace ptmgr

using namespace ptmgr;

int16_t PBO_PROT_AUF(const int16_t& control, const int16_t& section) {
    if (control != 0 || section < 1 || section > 3) return -99;
    return open_protocol(section);
}

int16_t PBO_PROT_ZU(const int16_t& control, const int16_t& file) {
    if (control != 0 || file <= 0) return -99;
    return C_CLOSE(file);
}

int16_t PBO_PROT_AUTONUM(const int16_t& control, const void* stored, const void* renumbered) {
    if (control != 0 || stored == nullptr || renumbered == nullptr) return -99;
    return log_entry(1, {{static_cast<const uint8_t*>(stored), false}, {static_cast<const uint8_t*>(renumbered), true}},
                     true);
}

int16_t PBO_PROT_UEB(const int16_t& control, const void* record) {
    if (control != 0 || record == nullptr) return -99;
    return log_entry(2, {{static_cast<const uint8_t*>(record), true}}, false);
}

int16_t PBO_PROT_MITTEL(const int16_t& control, const void* old_record, const void* new_record,
                        const void* mean_record) {
    if (control != 0 || old_record == nullptr || new_record == nullptr || mean_record == nullptr) return -99;
    return log_entry(3,
                     {{static_cast<const uint8_t*>(old_record), false},
                      {static_cast<const uint8_t*>(new_record), true},
                      {static_cast<const uint8_t*>(mean_record), false}},
                     true);
}
