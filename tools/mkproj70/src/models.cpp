// Terrain model files of 7.0, early 7.5 and the current format.
#include "mkproj70/models.h"

#include <random>

#include "common.h"
#include "velk/le.h"

namespace mkproj70 {

namespace {

// Turns a model held in memory into one of two layouts: the 700 form with 16-bit indexes and
// 12-character numbers, or the later form with 32-bit indexes and wider numbers. Both open with a
// version text and a table of offset and length for four parts: points, pairs, triples and lists.
// Description lines generate a model from counts and a seed and keep it under its file name; the
// bytes are made only when the project is written. Generation does not know the format, so the
// same counts and seed give the same content in each.
constexpr size_t kHeader = 48, kBlock = 208, kOldBlockEnd = 248;

// Keeps the low 16 bits, so negative values are stored in two's complement: -99 becomes 0xFF9D.
void put16(Bytes& b, size_t at, int32_t v) { velk::put_le16(&b[at], static_cast<uint16_t>(v)); }
void put32(Bytes& b, size_t at, int64_t v) { velk::put_le32(&b[at], static_cast<uint32_t>(v)); }
void append16(Bytes& b, int32_t v) {
    b.resize(b.size() + 2);
    put16(b, b.size() - 2, v);
}
void append32(Bytes& b, int64_t v) {
    b.resize(b.size() + 4);
    put32(b, b.size() - 4, v);
}
void append_text(Bytes& b, const std::string& text, size_t width) {
    b.resize(b.size() + width);
    detail::put_text(b, b.size() - width, text, width);
}
void append_bytes(Bytes& b, const Bytes& more) { b.insert(b.end(), more.begin(), more.end()); }

std::string version_text(int format) {
    // Any format other than 700 and 750 gets the 7.501 text.
    return format == 700 ? "MODELL  07.000  " : format == 750 ? "MODELL  07.500  " : "MODELL  07.501  ";
}

// Part 1 behind the parameter block: numbers, records, the marks.
Bytes points_part(const OldModel& m, size_t width) {
    // The order is fixed: all numbers, all records, then "Pkt_Mark" and the marks. A model without
    // numbers gets neither the word nor the marks.
    Bytes b;
    for (const std::string& n : m.numbers) append_text(b, n, width);
    for (const Bytes& r : m.records) append_bytes(b, r);
    if (!m.numbers.empty()) {
        append_text(b, "Pkt_Mark", 8);
        append_bytes(b, m.marks);
    }
    return b;
}

Bytes current_bytes(const OldModel& m) {
    // Only format 750 heeds number_width; 751 has 16 characters whatever the model says.
    const size_t width = m.format == 750 ? static_cast<size_t>(m.number_width) : 16;
    Bytes b(kHeader + kBlock, 0);
    detail::put_text(b, 0, version_text(m.format), 16);
    for (size_t i = 0; i < 10; ++i) put32(b, kHeader + 4 * i, m.words[i]);
    int64_t units = 0;
    Bytes lists;
    for (const ModelList& l : m.lists) {
        append_text(lists, l.name, 8);
        for (int32_t v : l.values) append32(lists, v);
        append32(lists, -99);
    }
    if (!m.lists.empty()) append32(lists, -1);
    // Lists are counted in 4-byte units: a name is 2, each value and each mark 1. One list of 8
    // values gives 2 + 8 + 1 + 1 = 12. The count is taken after the closing -1, so it includes
    // that mark.
    units = static_cast<int64_t>(lists.size() / 4);
    put32(b, kHeader + 40, static_cast<int64_t>(m.numbers.size()));
    put32(b, kHeader + 44, static_cast<int64_t>(m.pairs.size()));
    put32(b, kHeader + 48, static_cast<int64_t>(m.triples.size()));
    put32(b, kHeader + 52, units);
    put16(b, kHeader + 56, m.first);
    put16(b, kHeader + 58, m.second);
    detail::put_text(b, kHeader + 60, m.text40, 40);
    detail::put_text(b, kHeader + 100, m.text12a, 12);
    detail::put_text(b, kHeader + 112, m.text12b, 12);
    detail::put_text(b, kHeader + 124, m.text14, 14);

    Bytes parts[4];
    parts[0] = points_part(m, width);
    for (const auto& p : m.pairs)
        for (int32_t i : p) append32(parts[1], i);
    // All index pairs come first and their values follow as a block, whereas each triple below is
    // directly followed by its own value.
    for (uint16_t v : m.pair_values) append16(parts[1], v);
    for (size_t i = 0; i < m.triples.size(); ++i) {
        for (int32_t k : m.triples[i]) append32(parts[2], k);
        append16(parts[2], m.triple_values[i]);
    }
    parts[3] = lists;
    int64_t at = static_cast<int64_t>(kHeader);
    for (int k = 0; k < 4; ++k) {
        // Part 1 starts right behind the 48-byte header and so includes the 208-byte parameter
        // block, which is already in `b` and not in parts[0].
        const int64_t length = static_cast<int64_t>(parts[k].size()) + (k == 0 ? static_cast<int64_t>(kBlock) : 0);
        // Stale: where the parts stood with 16-character numbers.
        const int64_t stated = m.stale_offsets && k > 0 ? at + 2 * static_cast<int64_t>(m.numbers.size()) : at;
        // Only the offset in the table is shifted; `at` keeps the true position, so the lengths
        // and the data are unaffected. With 100 numbers, parts 2 to 4 are stated 200 bytes too far
        // on.
        put32(b, 16 + 8 * static_cast<size_t>(k), stated);
        put32(b, 20 + 8 * static_cast<size_t>(k), length);
        at += length;
        append_bytes(b, parts[k]);
    }
    return b;
}

Bytes old_bytes(const OldModel& m) {
    // Noise where the old block holds nothing taken over.
    Bytes b(kOldBlockEnd, 0xA5);
    detail::put_text(b, 0, version_text(700), 16);
    for (size_t i = 0; i < 10; ++i) put32(b, 50 + 4 * i, m.words[i]);
    // The counts are 16-bit words here, against 32-bit ones in the later form.
    put16(b, 90, static_cast<int32_t>(m.numbers.size()));
    put16(b, 92, static_cast<int32_t>(m.pairs.size()));
    put16(b, 94, static_cast<int32_t>(m.triples.size()));
    put16(b, 102, m.first);
    put16(b, 110, m.second);
    detail::put_text(b, 112, m.text40, 40);
    detail::put_text(b, 152, m.text12a, 12);
    detail::put_text(b, 164, m.text12b, 12);
    detail::put_text(b, 176, m.text14, 14);

    const Bytes points = points_part(m, 12);
    put32(b, 16, static_cast<int64_t>(kOldBlockEnd));
    put32(b, 20, static_cast<int64_t>(points.size()));
    append_bytes(b, points);

    // Puts m.gap filler bytes between parts. Each offset has to be read from b.size() after the
    // gap, or it would point at the filler.
    auto gap = [&] { b.insert(b.end(), m.gap, 0x5A); };
    gap();
    put32(b, 24, static_cast<int64_t>(b.size()));
    for (const auto& p : m.pairs)
        for (int32_t i : p) append16(b, i);
    for (uint16_t v : m.pair_values) append16(b, v);
    // Two indexes and one value of 2 bytes each make 6 bytes per pair; a triple with its value
    // makes 8.
    put32(b, 28, 6 * static_cast<int64_t>(m.pairs.size()));
    gap();
    put32(b, 32, static_cast<int64_t>(b.size()));
    for (size_t i = 0; i < m.triples.size(); ++i) {
        for (int32_t k : m.triples[i]) append16(b, k);
        append16(b, m.triple_values[i]);
    }
    put32(b, 36, 8 * static_cast<int64_t>(m.triples.size()));
    gap();
    const size_t lists_at = b.size();
    put32(b, 40, static_cast<int64_t>(lists_at));
    int32_t units = 0;
    for (size_t i = 0; i < m.lists.size(); ++i) {
        append_text(b, m.lists[i].name, 8);
        // A name counts as 2 units although it takes 8 bytes, while values and marks count 1 and
        // take 2. One list of 8 values with both marks is 12 units but 28 bytes, so the unit count
        // cannot be derived from the length.
        units += 2;
        for (int32_t v : m.lists[i].values) append16(b, v);
        units += static_cast<int32_t>(m.lists[i].values.size());
        // Without last_list_end only the last list lacks its -99; the lists before it need theirs
        // to be told apart.
        if (i + 1 < m.lists.size() || m.last_list_end) {
            append16(b, -99);
            ++units;
        }
    }
    if (!m.lists.empty() && m.final_mark) {
        append16(b, -1);
        ++units;
    }
    put32(b, 44, static_cast<int64_t>(b.size() - lists_at));
    // A count of 0 or more in the model replaces the computed one; a negative one means "use the
    // real count".
    put16(b, 96, m.units >= 0 ? m.units : units);
    return b;
}

}  // namespace

// The same arguments give the same model, since all noise comes from one generator with a fixed
// sequence. An added, dropped or moved draw changes everything generated after it.
OldModel generated_model(int32_t points, int32_t pairs, int32_t triples, int lists, uint32_t seed) {
    std::mt19937 rng(seed);
    OldModel m;
    for (int32_t& w : m.words) w = static_cast<int32_t>(rng());
    m.first = static_cast<int16_t>(rng());
    m.second = static_cast<int16_t>(rng());
    m.text40 = "Gelaende Nord " + std::to_string(seed);
    m.text12a = "VELK";
    m.text12b = "DGM";
    m.text14 = "Schicht 1";
    // Cut to a signed 16-bit value, -32768 to 32767, so that the 700 form can hold it without
    // loss.
    auto index = [&] { return static_cast<int32_t>(static_cast<int16_t>(rng())); };
    for (int32_t i = 0; i < points; ++i) {
        // With the point limit of model_line the longest number is like "P999-32767", 10
        // characters, which fits even the 12-character field.
        m.numbers.push_back("P" + std::to_string(seed % 1000) + "-" + std::to_string(i + 1));
        Bytes r(14);
        for (uint8_t& c : r) c = static_cast<uint8_t>(rng());
        m.records.push_back(r);
    }
    // One bit per point, rounded up to whole bytes: 9 points take 2.
    m.marks.resize(static_cast<size_t>((points + 7) / 8));
    for (uint8_t& c : m.marks) c = static_cast<uint8_t>(rng());
    for (int32_t i = 0; i < pairs; ++i) {
        // The draws inside braces run from left to right, which keeps the sequence the same with
        // every compiler.
        m.pairs.push_back({index(), index()});
        m.pair_values.push_back(static_cast<uint16_t>(rng()));
    }
    for (int32_t i = 0; i < triples; ++i) {
        m.triples.push_back({index(), index(), index()});
        m.triple_values.push_back(static_cast<uint16_t>(rng()));
    }
    for (int l = 0; l < lists; ++l) {
        ModelList list{"LISTE" + std::to_string(l + 1), {}};
        // Eight values at least: a single list fills more than ten units.
        // No value is an end mark.
        for (int k = 0, n = 8 + static_cast<int>(rng() % 4); k < n; ++k) {
            // Gives -30000 to 29999, within the 16 bits of the 700 form. The two values that serve
            // as marks are replaced by 99, or a reader would end the list early.
            const int32_t v = static_cast<int32_t>(rng() % 60000) - 30000;
            list.values.push_back(v == -99 || v == -1 ? 99 : v);
        }
        m.lists.push_back(list);
    }
    return m;
}

Bytes model_file_bytes(const OldModel& model) { return model.format == 700 ? old_bytes(model) : current_bytes(model); }

namespace detail {

namespace {
using Models = std::map<std::string, OldModel>;
}

bool model_line(Project& project, const std::vector<std::string>& words, std::string& error) {
    // The first word becomes a file name in the project folder, so separators, "." and ".." are
    // refused. The even word count ensures that each option has its value.
    if (words.size() < 2 || words.size() % 2 != 0 || words[0].empty() || words[0].size() > 12 ||
        words[0].find_first_of("/\\") != std::string::npos || words[0] == "." || words[0] == "..") {
        error = "model: a file name of up to 12 characters, 700, 750/14, 750/16 or 751, then word and value pairs";
        return false;
    }
    int format = 0, width = 16;
    if (words[1] == "700") {
        format = 700;
    } else if (words[1] == "750/14" || words[1] == "750/16") {
        format = 750;
        width = words[1] == "750/14" ? 14 : 16;
    } else if (words[1] == "751") {
        format = 751;
    } else {
        error = "model: the format 700, 750/14, 750/16 or 751";
        return false;
    }
    long long points = 0, pairs = 0, triples = 0, lists = 0, seed = 1;
    for (size_t i = 2; i < words.size(); i += 2) {
        long long* v = words[i] == "points"    ? &points
                       : words[i] == "pairs"   ? &pairs
                       : words[i] == "triples" ? &triples
                       : words[i] == "lists"   ? &lists
                       : words[i] == "seed"    ? &seed
                                               : nullptr;
        if (v == nullptr) {
            error = "model: unknown word " + words[i];
            return false;
        }
        // 32767 keeps the counts within the 16-bit words of the 700 form; the seed may use all 32
        // bits.
        if (!to_int(words[i + 1], 0, words[i] == "seed" ? 0xFFFFFFFFll : 32767, *v, error)) return false;
    }
    OldModel m = generated_model(static_cast<int32_t>(points), static_cast<int32_t>(pairs),
                                 static_cast<int32_t>(triples), static_cast<int>(lists), static_cast<uint32_t>(seed));
    m.format = format;
    m.number_width = width;
    // A second line with the same file name replaces the first model without an error.
    data_of<Models>(project, "model")[words[0]] = m;
    return true;
}

bool model_write(const fs::path& folder, const Project& project, std::string& error) {
    const Models* models = data_of<Models>(project, "model");
    if (models == nullptr) return true;
    // Files are written in name order, not in the order of the lines; the first failure ends the
    // run and leaves the files before it in place.
    for (const auto& [name, m] : *models)
        if (!write_file(folder / name, model_file_bytes(m), error)) return false;
    return true;
}

}  // namespace detail
}  // namespace mkproj70
