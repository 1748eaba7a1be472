// Printing a table window's table through the print job: a title, the
// heading line, a separator and one framed line per row, each cell as the
// column's field object shows it on the screen.
#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "block/heap.h"
#include "dialogs_internal.h"
#include "druck/druck.h"
#include "velk/ptv.h"
#include "velk/tablewin.h"

namespace velk::table {
namespace {

// This one text serves a line over 32000 characters, refused line buffers and std::bad_alloc
// alike.
constexpr int16_t kMsgTooWide = 979;
constexpr char kBar = static_cast<char>(179);
constexpr char kFiller = '#';

// On a refusal the address stays 0 and the caller has to test it before using data(). Copying is
// deleted so that two objects never free the same block.
struct HeapBuffer {
    addr32_t address = 0;
    explicit HeapBuffer(int32_t size) {
        if (HEAP_ALLO4(size, address) != 0) address = 0;
    }
    ~HeapBuffer() {
        if (address != 0) HEAP_FREE(address);
    }
    HeapBuffer(const HeapBuffer&) = delete;
    HeapBuffer& operator=(const HeapBuffer&) = delete;
    char* data() const { return from_addr<char>(address); }
};

Column* columns_of(TableWindow& t) { return reinterpret_cast<Column*>(&t + 1); }

// The result keeps the full length n. NULs become blanks, so they cannot end the text early and
// later columns keep their place.
std::string field_text(const char* p, size_t n) {
    std::string s(p, n);
    for (char& c : s)
        if (c == '\0') c = ' ';
    return s;
}

// PTVKOP gets a writable pointer, so it works on a copy. The caller's heading line is loaded again
// for each row and must stay as it is.
int16_t load_template(const std::string& line) {
    std::string copy = line;
    return PTVKOP(int16_t{0}, copy.data(), static_cast<int32_t>(copy.size()), static_cast<int16_t>(copy.size()));
}

// The text is brought to exactly the column's width: with width 5 "abc" gains two blanks, with
// width 3 "abcdef" becomes "abc". Negative widths count as 0, as they do in frame_line.
void fill_place(std::string text, int16_t width) {
    text.resize(static_cast<size_t>(std::max<int16_t>(width, 0)), ' ');
    PTVTXT(text.data(), static_cast<int32_t>(text.size()), width);
}

}  // namespace

// Each column takes its width plus one joint, after the joint at the left edge. Widths 3 and 2
// give 1 + 4 + 3 = 8 characters with joints at 0, 4 and 7: three fillers, a bar, two fillers, a
// bar.
std::string frame_line(const int16_t* widths, int n, bool separator) {
    int total = 1;
    for (int i = 0; i < n; ++i) total += std::max<int16_t>(widths[i], 0) + 1;
    std::string line(static_cast<size_t>(total), separator ? static_cast<char>(196) : kFiller);
    line[0] = separator ? static_cast<char>(195) : kBar;
    int position = 0;
    for (int i = 0; i < n; ++i) {
        position += std::max<int16_t>(widths[i], 0) + 1;
        if (position < total) line[static_cast<size_t>(position)] = separator ? static_cast<char>(197) : kBar;
    }
    // The loop has put a crossing at the right edge too; here it becomes the closing piece.
    // Without columns the line is a single character, which stays the left joint.
    if (separator && n > 0) line.back() = static_cast<char>(180);
    return line;
}

namespace {

// Ends the print job once it is begun, however the print ends.
struct Job {
    bool begun = false;
    ~Job() {
        if (begun) DENDE();
    }
};

}  // namespace

// Memory refused on the way ends the print as the refused line buffers do:
// with the box, the job ended and -1.
int16_t print_table(TableWindow& t) try {
    Job job;
    Column* c = columns_of(t);
    int16_t widths[1000];
    int n = 0;
    // Hidden columns are skipped here exactly as in the heading and row loops below. The three
    // must agree, because places are filled one after another and not by column number.
    for (int16_t i = 0; i < t.columns && n < 1000; ++i)
        if ((c[i].flags & kShown) != 0) widths[n++] = std::max<int16_t>(c[i].width, 0);
    const std::string heading = frame_line(widths, n, false);
    const std::string separator = frame_line(widths, n, true);
    const int32_t w = static_cast<int32_t>(heading.size());
    const int32_t size = std::max(w, int32_t{120});
    HeapBuffer first(size), second(size);
    // load_template passes the length as int16_t too, so a longer line could not be described. The
    // test comes before DINI, while there is no job to end yet.
    if (first.address == 0 || second.address == 0 || w > 32000) {
        dialogs::message_box(int16_t{0}, int16_t{4000}, kMsgTooWide, int16_t{-1});
        return -1;
    }
    std::memcpy(first.data(), heading.data(), heading.size());
    std::memcpy(second.data(), separator.data(), separator.size());

    char title[124];
    std::memset(title, ' ', sizeof title);
    addr32_t at_title = to_addr(title);
    int16_t zero = 0;
    std::string title_text;
    if (static_cast<int16_t>(POZ_CALL(kSrcTitle, t.source, &at_title, &zero)) > 0) {
        title_text = field_text(title, 120);
        title_text = title_text.substr(0, title_text.find('\0'));
        while (!title_text.empty() && title_text.back() == ' ') title_text.pop_back();
    }
    if (DINI(int16_t{0}) < 0) return -1;
    // Set after DINI has succeeded, so the early returns below still end the job while a refused
    // start does not.
    job.begun = true;
    DR_MINSP(int16_t{0}, static_cast<int16_t>(std::max<size_t>(heading.size(), title_text.size())));
    if (DWOHIN(int16_t{3}, int16_t{10}) < 0) return -1;
    if (!title_text.empty()) {
        DR_ZBUFF(int16_t{0}, title_text.data(), static_cast<int32_t>(title_text.size()),
                 static_cast<int16_t>(title_text.size()));
        int16_t status = 0;
        DLEERZ(status);
    }
    load_template(heading);
    for (int16_t i = 0; i < t.columns; ++i) {
        if ((c[i].flags & kShown) == 0) continue;
        char text[128];
        std::memset(text, ' ', sizeof text);
        addr32_t at = to_addr(text);
        POZ_CALL(kSrcHeading, t.source, &at, &c[i]);
        fill_place(field_text(text, 120), c[i].width);
    }
    DTABEIN(int16_t{1}, int16_t{0});
    load_template(separator);
    DTABEIN(int16_t{2}, int16_t{-1});
    DTABK();

    // Without a mark all rows are printed. Marks 5 and 9 print rows 5 to 9; a first mark at 5 with
    // no last mark prints row 5 alone.
    int32_t from = 1, to = t.rows;
    if (t.mark_first >= 1) {
        from = t.mark_first;
        to = t.mark_last >= 1 ? t.mark_last : t.mark_first;
    }
    for (int32_t r = from; r <= to; ++r) {
        int32_t row = r;
        // The row has to be loaded before the cells are asked for, since message 158 carries no
        // row number. A row the source refuses leaves no line.
        if (static_cast<int16_t>(POZ_CALL(kSrcLoadRow, t.source, &row, &zero)) < 0) continue;
        load_template(heading);
        for (int16_t i = 0; i < t.columns; ++i) {
            if ((c[i].flags & kShown) == 0) continue;
            char text[128];
            std::memset(text, ' ', sizeof text);
            addr32_t at = to_addr(text);
            int16_t none = 0;
            // The answer is cut to 16 bits before the clamp, so a negative one counts as length 0
            // and the cell is printed blank.
            const int32_t got =
                std::clamp<int32_t>(static_cast<int16_t>(POZ_CALL(int16_t{158}, c[i].field, &at, &none)), 0, 120);
            fill_place(field_text(text, static_cast<size_t>(got)), c[i].width);
        }
        if (DZEILP() < 0) break;
    }
    return 0;
} catch (const std::bad_alloc&) {
    // The locals are already destroyed when this handler runs, so Job has ended a begun job before
    // the box appears.
    dialogs::message_box(int16_t{0}, int16_t{4000}, kMsgTooWide, int16_t{-1});
    return -1;
}

}  // namespace velk::table
