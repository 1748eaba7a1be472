// The file information database DATINFO7.DIS of a 7.0 project: 96-byte
// slots, slot 0 the header ("DI", version 70), then one record per file or
// alignment. No saved name index is written (index offset 0), so the system
// builds its index from the records when it opens the database.
#include <cstdio>

#include "common.h"
#include "velk/le.h"

namespace mkproj70 {

namespace {

constexpr size_t kSlot = 96;
constexpr int16_t kAlignment = 4, kGroup = 16, kBinary = 1;
// Packed date and time of every record: 1 May 1998, 12:00.
constexpr uint16_t kDate = ((1998 - 1980) << 9) | (5 << 5) | 1, kTime = 12 << 11;

}  // namespace

IndexEntry alignment_entry(int number, const std::string& description) {
    IndexEntry e;
    char key[13];
    std::snprintf(key, sizeof key, "+%4d       ", number);
    e.key.assign(key, 12);
    e.kind_flags = number > 1000 ? kGroup : kAlignment;
    e.description = description;
    // "Gruppe für LPL" in code page 850.
    e.kind_text = number > 1000 ? std::string("Gruppe f\x81r LPL") : std::string("Achse");
    return e;
}

IndexEntry file_entry(const std::string& name, const std::string& description) {
    IndexEntry e;
    const size_t dot = name.find('.');
    const std::string base = name.substr(0, dot), ext = dot == std::string::npos ? "" : name.substr(dot + 1);
    e.key = (base + std::string(9, ' ')).substr(0, 9) + (ext + "   ").substr(0, 3);
    e.kind_flags = kBinary;
    e.description = description;
    return e;
}

bool write_file_index(const fs::path& file, const std::vector<IndexEntry>& entries, std::string& error) {
    if (entries.size() > 32000) {
        error = "too many index entries";
        return false;
    }
    Bytes out(kSlot * (entries.size() + 1), 0);
    uint8_t* h = out.data();
    h[0] = 'D';
    h[1] = 'I';
    velk::put_le16(h + 2, 70);
    velk::put_le16(h + 6, static_cast<uint16_t>(entries.size()));
    velk::put_le16(h + 8, kDate);
    velk::put_le16(h + 10, kTime);
    velk::put_le32(h + 20, 1);  // change counter; index counter 0: no saved index
    for (size_t i = 0; i < entries.size(); ++i) {
        const IndexEntry& e = entries[i];
        const size_t at = kSlot * (i + 1);
        detail::put_text(out, at, e.key, 12);
        velk::put_le16(out.data() + at + 12, static_cast<uint16_t>(e.kind_flags));
        detail::put_text(out, at + 14, e.description, 40);
        for (size_t d : {54, 58}) {
            velk::put_le16(out.data() + at + d, kDate);
            velk::put_le16(out.data() + at + d + 2, kTime);
        }
        detail::put_text(out, at + 66, "", 2);
        detail::put_text(out, at + 68, "", 8);
        detail::put_text(out, at + 76, e.kind_text, 18);
    }
    return detail::write_file(file, out, error);
}

namespace detail {

// index alignment NUMBER [DESCRIPTION] | index file NAME [DESCRIPTION]
bool index_line(Project& project, const std::vector<std::string>& w, std::string& error) {
    auto& entries = data_of<std::vector<IndexEntry>>(project, "index");
    if (w.size() >= 2 && w.size() <= 3 && w[0] == "alignment") {
        long long n = 0;
        if (!to_int(w[1], 1, 1999, n, error)) return false;
        entries.push_back(alignment_entry(static_cast<int>(n), w.size() == 3 ? w[2] : "Achse " + w[1]));
        return true;
    }
    if (w.size() >= 2 && w.size() <= 3 && w[0] == "file") {
        const size_t dot = w[1].find('.');
        if (w[1].empty() || w[1].size() > 12 || dot > 8 || (dot != std::string::npos && w[1].size() - dot > 4)) {
            error = "index file: a name of up to 8 characters and an extension of up to 3";
            return false;
        }
        entries.push_back(file_entry(w[1], w.size() == 3 ? w[2] : ""));
        return true;
    }
    error = "index: unknown line";
    return false;
}

bool index_write(const fs::path& folder, const Project& project, std::string& error) {
    const auto* e = data_of<std::vector<IndexEntry>>(project, "index");
    return e == nullptr || write_file_index(folder / "DATINFO7.DIS", *e, error);
}

}  // namespace detail
}  // namespace mkproj70
