// The project file VELK7.PRD of a 7.0 project: a configuration record file
// (format word 700, 500 directory entries of record number, length and
// offset, the record data behind the directory from byte 4016).
#include <cstring>

#include "common.h"
#include "velk/le.h"

namespace mkproj70 {

namespace {

constexpr int kEntries = 500;
// Header of 16 bytes plus 500 entries of 8 gives 4016, whether or not the entries are used.
constexpr size_t kDataStart = 16 + 8 * kEntries;
constexpr uint16_t kVersion = 1, kTitle = 20010, kCoordinates = 20020, kAttributes = 20050;

}  // namespace

// The version goes to byte 0 and up to eight characters of text to byte 8. A shorter text is
// closed by a zero with blanks after it: "7.0" fills bytes 8-10, byte 11 is 0 and 12-15 are
// blanks. Eight characters or more leave no room for the zero.
Bytes version_record(int16_t version, const std::string& text) {
    Bytes r(16, 0);
    velk::put_le16(r.data(), static_cast<uint16_t>(version));
    for (size_t i = 0; i < 8; ++i) r[8 + i] = i < text.size() ? static_cast<uint8_t>(text[i]) : uint8_t{' '};
    if (text.size() < 8) r[8 + text.size()] = 0;
    return r;
}

Bytes title_record(const std::string& title) {
    Bytes r(76);
    detail::put_text(r, 0, title, 76);
    return r;
}

// Four 8-byte reals fill 32 bytes; the last two of the 34 stay zero.
Bytes coordinates_record(double x1, double y1, double x2, double y2) {
    Bytes r(34, 0);
    const double v[4] = {x1, y1, x2, y2};
    for (int i = 0; i < 4; ++i) velk::put_f64(r.data() + 8 * i, v[i]);
    return r;
}

// The two zeros only reserve bytes 4-5, which the value then fills.
Bytes attributes_record(uint8_t a, uint8_t b, uint8_t c, uint8_t d, int16_t value) {
    Bytes r = {a, b, c, d, 0, 0};
    velk::put_le16(r.data() + 4, static_cast<uint16_t>(value));
    return r;
}

ProjectFile standard_project_file(const std::string& title) {
    ProjectFile p;
    p.records[kVersion] = version_record();
    p.records[kTitle] = title_record(title);
    p.records[kCoordinates] = coordinates_record(0.0, 0.0, 1000.0, 1000.0);
    p.records[kAttributes] = attributes_record(0, 0, 0, 0, 1);
    return p;
}

// Builds the complete file in memory and writes it last, so a bad record is reported before the
// file is touched.
bool write_project_file(const fs::path& file, const ProjectFile& prd, std::string& error) {
    // One entry more would run into the record data at byte 4016.
    if (prd.records.size() > static_cast<size_t>(kEntries)) {
        error = "a project file holds at most 500 records";
        return false;
    }
    Bytes out(kDataStart, 0);
    size_t entry = 16;
    for (const auto& [number, data] : prd.records) {
        // The directory has 16 bits for the length, and the limit keeps it positive as a signed
        // value too.
        if (data.empty() || data.size() > 32767) {
            error = "record " + std::to_string(number) + ": 1 to 32767 bytes";
            return false;
        }
        velk::put_le16(out.data() + entry, number);
        velk::put_le16(out.data() + entry + 2, static_cast<uint16_t>(data.size()));
        // The offset is the size before the data is appended: the first record lies at 4016, and
        // after one of 16 bytes the next lies at 4032. Because the insert may move the buffer,
        // out.data() is fetched anew for each write.
        velk::put_le32(out.data() + entry + 4, static_cast<uint32_t>(out.size()));
        out.insert(out.end(), data.begin(), data.end());
        entry += 8;
    }
    velk::put_le16(out.data(), 700);
    // The capacity of the directory, not the number of records used; unused entries stay zero.
    velk::put_le16(out.data() + 2, kEntries);
    // The total size is known only now, after all records are appended.
    velk::put_le32(out.data() + 4, static_cast<uint32_t>(out.size()));
    return detail::write_file(file, out, error);
}

namespace detail {

// prd standard TITLE | prd VERSION [TEXT] | prd title TEXT | prd coordinates X1 Y1 X2 Y2 |
// prd attributes A B C D VALUE | prd record NUMBER HEXBYTES | prd drop NUMBER
bool prd_line(Project& project, const std::vector<std::string>& w, std::string& error) {
    ProjectFile& p = data_of<ProjectFile>(project, "prd");
    if (w.empty()) {
        error = "prd: what?";
        return false;
    }
    long long n = 0;
    if (w[0] == "standard" && w.size() == 2) {
        // Replaces the whole record set, so records from earlier prd or rlist lines are gone. This
        // line belongs before them.
        p = standard_project_file(w[1]);
        return true;
    }
    if (w[0] == "title" && w.size() == 2) {
        p.records[kTitle] = title_record(w[1]);
        return true;
    }
    if (w[0] == "coordinates" && w.size() == 5) {
        double v[4];
        for (int i = 0; i < 4; ++i)
            if (!to_real(w[1 + i], v[i], error)) return false;
        p.records[kCoordinates] = coordinates_record(v[0], v[1], v[2], v[3]);
        return true;
    }
    if (w[0] == "attributes" && w.size() == 6) {
        long long v[5];
        // The first four are bytes, the fifth a signed 16-bit value.
        for (int i = 0; i < 5; ++i)
            if (!to_int(w[1 + i], i < 4 ? 0 : -32768, i < 4 ? 255 : 32767, v[i], error)) return false;
        p.records[kAttributes] =
            attributes_record(static_cast<uint8_t>(v[0]), static_cast<uint8_t>(v[1]), static_cast<uint8_t>(v[2]),
                              static_cast<uint8_t>(v[3]), static_cast<int16_t>(v[4]));
        return true;
    }
    if (w[0] == "record" && w.size() == 3) {
        // Number 0 is refused; it is what the unused directory entries hold.
        if (!to_int(w[1], 1, 65535, n, error)) return false;
        const std::string& hex = w[2];
        // Checked in full before converting, so std::stoi below only sees two hex digits and
        // cannot throw. The upper length limit is left to write_project_file.
        if (hex.empty() || hex.size() % 2 != 0 ||
            hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
            error = "record: bytes as an even number of hex digits";
            return false;
        }
        Bytes b;
        // Two digits per byte in file order: "0A1f" gives 10 and 31.
        for (size_t i = 0; i < hex.size(); i += 2)
            b.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
        p.records[static_cast<uint16_t>(n)] = b;
        return true;
    }
    if (w[0] == "drop" && w.size() == 2) {
        if (!to_int(w[1], 1, 65535, n, error)) return false;
        p.records.erase(static_cast<uint16_t>(n));
        return true;
    }
    // Tried after the keywords, as the first word must now be a number. Without a text, versions
    // from 750 up get "7.5" and lower ones "7.0".
    if (w.size() <= 2 && to_int(w[0], -32768, 32767, n, error)) {
        p.records[kVersion] = version_record(static_cast<int16_t>(n), w.size() == 2 ? w[1] : n >= 750 ? "7.5" : "7.0");
        return true;
    }
    error = "prd: unknown line";
    return false;
}

bool prd_write(const fs::path& folder, const Project& project, std::string& error) {
    // Without any prd data no project file is written, and that counts as success.
    const ProjectFile* p = data_of<ProjectFile>(project, "prd");
    return p == nullptr || write_project_file(folder / "VELK7.PRD", *p, error);
}

}  // namespace detail
}  // namespace mkproj70
