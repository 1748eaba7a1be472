// Writer, reader and source parser of the binary text table. Shared by
// _VELK.DLL (text files, lookups) and the build's text compiler, so both
// agree on every byte. Depends only on the little-endian helpers and the
// code page 850 conversion of the platform layer.
#include "velk/texts_table.h"

#include <algorithm>
#include <charconv>

#include "platform/cp850.h"
#include "velk/le.h"

namespace velk::texttab {

// Writes 18 bytes into `out`, which the caller must provide: three little-endian words at 0, 4 and
// 8, then six zero bytes. validate_table reads the words back from the same places, so both have
// to change together.
void encode_header(uint8_t* out, uint32_t text_area, uint32_t count) {
    put_le32(out, kInterface);
    put_le32(out + 4, text_area);
    put_le32(out + 8, count);
    for (int i = 12; i < 18; ++i) out[i] = 0;
}

// An entry takes six bytes, the key in the first two and the offset unaligned behind it. The
// offset counts from the start of the table, not from the text area.
void encode_entry(uint8_t* out, uint16_t key, uint32_t offset) {
    put_le16(out, key);
    put_le32(out + 2, offset);
}

// Expects the texts in the order sort_texts leaves them, ascending and without duplicates; nothing
// here checks that, while find_in_table gives up early on the strength of it.
std::vector<uint8_t> build_table(const std::vector<Text>& texts) {
    // One entry more than there are texts: the closing entry marks where the last text ends, since
    // no length is stored.
    const uint32_t count = static_cast<uint32_t>(texts.size()) + 1;
    const uint32_t text_area = kHeaderSize + kEntrySize * count;
    size_t total = text_area;
    for (const Text& t : texts) total += t.bytes.size();
    std::vector<uint8_t> out(total);
    encode_header(out.data(), text_area, count);
    // Two texts of 5 and 3 bytes get the offsets text_area and text_area + 5, and the closing
    // entry gets text_area + 8.
    uint32_t offset = text_area;
    uint8_t* entry = out.data() + kHeaderSize;
    for (const Text& t : texts) {
        encode_entry(entry, key_of(static_cast<int32_t>(t.number)), offset);
        std::copy(t.bytes.begin(), t.bytes.end(), out.begin() + offset);
        offset += static_cast<uint32_t>(t.bytes.size());
        entry += kEntrySize;
    }
    encode_entry(entry, kClosingKey, offset);
    return out;
}

namespace {

std::string where(std::string_view file, int line) { return std::string(file) + ":" + std::to_string(line) + ": "; }

// "@NUMBER", optionally followed by blanks and a "@;" comment.
bool parse_number_line(std::string_view line, uint32_t& number) {
    size_t i = 1;
    while (i < line.size() && line[i] >= '0' && line[i] <= '9') ++i;
    if (i == 1) return false;
    auto [p, ec] = std::from_chars(line.data() + 1, line.data() + i, number);
    // A run of digits too large for 32 bits, such as 4294967296, ends here with an error instead
    // of wrapping round.
    if (ec != std::errc() || p != line.data() + i) return false;
    std::string_view rest = line.substr(i);
    while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
    // "@12 @; note" passes, "@12 x" does not.
    return rest.empty() || rest.substr(0, 2) == "@;";
}

// "@&" followed by byte values as two hex digits each, separated by blanks.
bool parse_hex_line(std::string_view digits, std::string& out) {
    size_t i = 0;
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return -1;
    };
    while (i < digits.size()) {
        if (digits[i] == ' ' || digits[i] == '\t') {
            ++i;
            continue;
        }
        // Digits of a pair must stand together: "4142" and "41 42" both give two bytes, but "4 1"
        // or a single digit at the end fails.
        if (i + 1 >= digits.size()) return false;
        const int hi = hex(digits[i]), lo = hex(digits[i + 1]);
        if (hi < 0 || lo < 0) return false;
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    return true;
}

}  // namespace

// Appends to `out` without clearing it, so several sources can be gathered in one list. After a
// failure the texts read before the bad line are still in it. Duplicate numbers pass here and are
// caught by sort_texts.
bool parse_source(std::string_view utf8, std::string_view file_name, std::vector<Text>& out, std::string& error) {
    Text* current = nullptr;
    bool first_line = true;
    int line_no = 0;
    size_t pos = 0;
    if (utf8.substr(0, 3) == "\xEF\xBB\xBF") pos = 3;  // a byte-order mark is not text
    while (pos < utf8.size()) {
        size_t end = utf8.find('\n', pos);
        if (end == std::string_view::npos) end = utf8.size();
        std::string_view line = utf8.substr(pos, end - pos);
        pos = end + 1;
        ++line_no;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);

        std::string bytes;
        bool raw = false;
        // Skipped before anything is appended, so a comment within a text leaves no empty line
        // behind.
        if (line.substr(0, 2) == "@;") continue;
        if (line.substr(0, 2) == "@&") {
            raw = true;
            if (current == nullptr || !parse_hex_line(line.substr(2), bytes)) {
                error = where(file_name, line_no) + "bad byte line";
                return false;
            }
        } else if (line.substr(0, 2) == "@@") {
            // Drops one of the two signs: "@@5" is the text line "@5", not a number line.
            line.remove_prefix(1);
        } else if (!line.empty() && line.front() == '@') {
            uint32_t number = 0;
            if (!parse_number_line(line, number)) {
                error = where(file_name, line_no) + "expected @NUMBER, @@, @& or @;";
                return false;
            }
            if (number == 0 || number > kMaxNumber) {
                error = where(file_name, line_no) + "text number out of range 1.." + std::to_string(kMaxNumber);
                return false;
            }
            out.push_back(Text{number, {}, std::string(file_name) + ":" + std::to_string(line_no)});
            // push_back may move the elements, so the pointer is taken anew after each one.
            current = &out.back();
            first_line = true;
            continue;
        }
        if (current == nullptr) {
            // Blank lines are ignored only ahead of the first number; later ones belong to the
            // text.
            if (line.find_first_not_of(" \t") == std::string_view::npos) continue;
            error = where(file_name, line_no) + "text before the first @NUMBER";
            return false;
        }
        if (!raw) {
            bool ok = true;
            bytes = plat::utf8_to_cp850(line, &ok);
            if (!ok) {
                error = where(file_name, line_no) + "character without a code page 850 form";
                return false;
            }
        }
        // A zero byte separates lines and none follows the last: "AB" and "C" give 41 42 00 43.
        // The flag is needed because an empty first line leaves `bytes` empty, yet still counts as
        // a line.
        if (!first_line) current->bytes += '\0';
        current->bytes += bytes;
        first_line = false;
    }
    return true;
}

bool sort_texts(std::vector<Text>& texts, std::string& error) {
    // Stable, so that the message on a duplicate names the origins in the order they were read.
    std::stable_sort(texts.begin(), texts.end(), [](const Text& a, const Text& b) { return a.number < b.number; });
    for (size_t i = 0; i < texts.size(); ++i) {
        if (texts[i].number == 0 || texts[i].number > kMaxNumber) {
            error = "text number " + std::to_string(texts[i].number) + " out of range";
            return false;
        }
        if (i > 0 && texts[i].number == texts[i - 1].number) {
            error = "duplicate text number " + std::to_string(texts[i].number) + " (" + texts[i - 1].origin + ", " +
                    texts[i].origin + ")";
            return false;
        }
    }
    return true;
}

bool validate_table(const uint8_t* data, size_t size, TableInfo* info) {
    if (data == nullptr || size < kHeaderSize + kEntrySize) return false;
    if (get_le32(data) != kInterface) return false;
    const uint32_t count = get_le32(data + 8);
    const uint32_t text_area = get_le32(data + 4);
    // Dividing the room left, rather than multiplying the count, keeps a huge count from
    // overflowing the check.
    if (count == 0 || count > (size - kHeaderSize) / kEntrySize) return false;
    const uint64_t entries_end = kHeaderSize + uint64_t{kEntrySize} * count;
    if (text_area < entries_end || (count > 1 && text_area > size)) return false;
    // Offsets bound the texts; a table of the closing entry alone has none
    // (an empty table written to a file ends before its text area).
    uint32_t previous = 0;
    // Covers the closing entry too, so the end of the last text is also within `size`. Equal
    // neighbours are allowed and mean an empty text; a falling offset would make the subtraction
    // in find_in_table wrap.
    for (uint32_t i = 0; count > 1 && i < count; ++i) {
        const uint32_t offset = get_le32(data + kHeaderSize + kEntrySize * i + 2);
        if (offset > size || offset < previous || offset < entries_end) return false;
        previous = offset;
    }
    if (info != nullptr) {
        info->count = count;
        info->text_area = text_area;
    }
    return true;
}

// Takes no size and checks no bounds, so the table must have passed validate_table. `offset` and
// `length` are set only when the key is found.
bool find_in_table(const uint8_t* table, uint16_t key, uint32_t& offset, uint32_t& length) {
    const uint32_t count = get_le32(table + 8);
    if (count < 2) return false;
    const uint8_t* entry = table + kHeaderSize;
    // Keys ascend: a table whose first key lies above the key sought cannot hold it.
    if (static_cast<int16_t>(get_le16(entry)) > static_cast<int16_t>(key)) return false;
    // Stops ahead of the closing entry: its key is no text, and each entry looked at needs a
    // successor.
    for (uint32_t i = 0; i + 1 < count; ++i, entry += kEntrySize) {
        if (get_le16(entry) != key) continue;
        offset = get_le32(entry + 2);
        // Offsets 40 and 45 in neighbouring entries give a length of 5.
        length = get_le32(entry + kEntrySize + 2) - offset;
        return true;
    }
    return false;
}

}  // namespace velk::texttab
