// The layout of a mask text, laid out as MSK_NEU writes it: the lines one
// per row from the top, a line cut at the mask's column count, no more
// lines than the mask has rows, and a line of length zero writing nothing
// and not moving on a row (mask texts write an empty row as one blank; the
// zero byte that ends the field table in the texts is such a line and is
// harmless there).
#include "velk/masklayout.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cp850.h"
#include "velk/le.h"
#include "velk/mask.h"

namespace velk::mask {
namespace {

bool blank(std::string_view s) { return s.find_first_not_of(' ') == std::string_view::npos; }

// Columns up to the last character that is not a blank.
int extent(std::string_view s) {
    const size_t last = s.find_last_not_of(' ');
    return last == std::string_view::npos ? 0 : static_cast<int>(last) + 1;
}

std::string quoted(std::string_view cp850) { return "\"" + plat::cp850_to_utf8(cp850) + "\""; }

struct Field {
    int row = 0, column = 0, length = 0;
};

std::string field_name(size_t index, const Field& f) {
    return "field " + std::to_string(index + 1) + " (row " + std::to_string(f.row) + ", column " +
           std::to_string(f.column) + ", length " + std::to_string(f.length) + ")";
}

// The label text left of a field on its row, without the blanks around it.
std::string label_left(const std::vector<std::string>& rows, const Field& f) {
    if (f.row < 0 || f.row >= static_cast<int>(rows.size())) return {};
    std::string s = rows[static_cast<size_t>(f.row)].substr(
        0,
        static_cast<size_t>(std::clamp<int>(f.column, 0, static_cast<int>(rows[static_cast<size_t>(f.row)].size()))));
    const size_t first = s.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

}  // namespace

std::vector<std::string> layout_faults(const uint8_t* text, size_t size, const LayoutPlace& place) {
    std::vector<std::string> faults;
    if (text == nullptr || size < static_cast<size_t>(kHeaderSize) || text[0] != 'M' || text[1] != 'K') return faults;
    const int mask_rows = get_le16(text + 2), mask_columns = get_le16(text + 4), n = get_le16(text + 6);
    const uint64_t lines_at = static_cast<uint64_t>(kHeaderSize) + 8ull * static_cast<uint64_t>(n);
    if (lines_at > size) {
        faults.push_back("its " + std::to_string(n) + " fields do not fit in the text");
        return faults;
    }
    std::vector<Field> fields(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        const uint8_t* e = text + kHeaderSize + 8 * i;
        fields[static_cast<size_t>(i)] = {get_i16(e), get_i16(e + 2), e[6]};
    }

    // The lines as the text has them, and the rows as they are drawn.
    std::vector<std::string> lines;
    {
        std::string line;
        for (size_t i = static_cast<size_t>(lines_at); i < size; ++i) {
            if (text[i] == 0) {
                lines.push_back(line);
                line.clear();
            } else {
                line.push_back(static_cast<char>(text[i]));
            }
        }
        if (!line.empty()) lines.push_back(line);
    }
    std::vector<std::string> drawn;     // as MSK_NEU draws them
    std::vector<std::string> intended;  // an empty line as an empty row
    std::vector<int> zero_rows;         // rows before which a line of length zero stands
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string& l = lines[i];
        if (l.empty()) {
            // The first line after the field table is the texts' own separator.
            const bool later_text = std::any_of(lines.begin() + static_cast<std::ptrdiff_t>(i) + 1, lines.end(),
                                                [](const std::string& s) { return !blank(s); });
            if (i > 0 && later_text) {
                zero_rows.push_back(static_cast<int>(drawn.size()));
                intended.emplace_back();
            }
            continue;
        }
        drawn.push_back(l);
        intended.push_back(l);
    }

    if (!zero_rows.empty()) {
        std::string what = "an empty row written with length zero before row " + std::to_string(zero_rows.front());
        if (zero_rows.size() > 1) what += " (" + std::to_string(zero_rows.size()) + " such rows)";
        what += ": the rows below it move up";
        for (size_t i = 0; i < fields.size(); ++i) {
            const std::string now = label_left(drawn, fields[i]), meant = label_left(intended, fields[i]);
            if (now == meant) continue;
            what += "; " + field_name(i, fields[i]) +
                    (now.empty() ? " stands on a row without its label " + quoted(meant)
                                 : " stands beside " + quoted(now) + " instead of " + quoted(meant));
        }
        faults.push_back(what);
    }

    const int window_rows = place.height, window_columns = place.width;
    for (size_t r = 0; r < drawn.size(); ++r) {
        const std::string& l = drawn[r];
        const int row = static_cast<int>(r);
        if (row >= mask_rows) {
            if (!blank(l))
                faults.push_back("row " + std::to_string(row) + " " + quoted(l) + " lies below the mask's " +
                                 std::to_string(mask_rows) + " rows and is not drawn");
            continue;
        }
        if (extent(l) > mask_columns)
            faults.push_back("row " + std::to_string(row) + " " + quoted(l) + " runs to column " +
                             std::to_string(extent(l)) + ", beyond the mask's " + std::to_string(mask_columns) +
                             " columns, and is cut");
        const std::string shown = l.substr(0, static_cast<size_t>(std::max(mask_columns, 0)));
        if (blank(shown)) continue;
        const int at = place.row + row, end = place.column + extent(shown);
        if (at < 0 || at >= window_rows)
            faults.push_back("row " + std::to_string(row) + " " + quoted(shown) + " lies beyond the window's " +
                             std::to_string(window_rows) + " rows");
        else if (place.column < 0 || end > window_columns)
            faults.push_back("row " + std::to_string(row) + " " + quoted(shown) + " runs to column " +
                             std::to_string(end) + ", beyond the window's " + std::to_string(window_columns) +
                             " columns");
    }

    for (size_t i = 0; i < fields.size(); ++i) {
        const Field& f = fields[i];
        const int top = place.row + f.row, left = place.column + f.column;
        if (top < 0 || top >= window_rows || left < 0 || left + std::max(f.length, 1) > window_columns) {
            faults.push_back(field_name(i, f) + " lies beyond the window of " + std::to_string(window_rows) + " x " +
                             std::to_string(window_columns) + " cells");
            continue;
        }
        if (f.row < 0 || f.row >= static_cast<int>(drawn.size()) || f.row >= mask_rows || f.column < 0) continue;
        const std::string& l = drawn[static_cast<size_t>(f.row)];
        if (static_cast<size_t>(f.column) >= l.size()) continue;
        const std::string under = l.substr(static_cast<size_t>(f.column), static_cast<size_t>(f.length));
        if (!blank(under))
            faults.push_back(field_name(i, f) + " lies over the label text " + quoted(under) + " of " + quoted(l));
    }
    return faults;
}

}  // namespace velk::mask
