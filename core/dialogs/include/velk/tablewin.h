// The table window: a table of rows and columns in a text window with a
// scroll bar, column headings and an optional search line below the rows.
// It knows nothing of the data: a source object of the registry answers
// its questions (number of rows, columns, headings, loading a row) and
// each column is drawn by a mask field object the source names.
#pragma once

#include <cstdint>
#include <string>

#include "screen/registry.h"
#include "velk/abi.h"

namespace velk::table {

#pragma pack(push, 2)
// A column as the source describes it (message 210).
struct Column {
    int16_t id;
    int16_t field;   // field object handle
    uint16_t flags;  // kShown, kFixed
    int16_t width;
};

struct TableWindow {
    screen::PozHeader head;
    uint16_t options;
    int16_t source;
    int16_t row, column, height, width;  // inner cells; above 500: centred
    int16_t columns;
    int16_t data_top, heading_rows, data_bottom, rows_below, data_rows;
    int16_t window;
    int16_t menu;
    int16_t vbar, hbar;
    int32_t rows, current, first, hoffset;
    int16_t fixed_width;
    int16_t highlight_row;
    int32_t mark_first, mark_last;
    int16_t help_pushed;  // 1 while the window's help context is on "$HILFE"
    int16_t reserved;
    // Column entries follow.
};
#pragma pack(pop)
static_assert(sizeof(Column) == 8, "column entry layout");
static_assert(sizeof(TableWindow) == 74, "table window layout");

constexpr uint16_t kShown = 0x01;
constexpr uint16_t kFixed = 0x02;

// Options.
constexpr uint16_t kChoose = 0x01;
constexpr uint16_t kMarking = 0x02;

// The table window's own messages.
constexpr int16_t kWinCreate = 1000;  // a: the creation record, b: the number of columns
constexpr int16_t kWinBuild = 200;    // drawn from its source
constexpr int16_t kWinKey = 210;      // a: the key; answer: what changed (kRedrawCurrent ...)
constexpr int16_t kWinEnd = 290;      // the source told that the window ends

// Messages to the source.
constexpr int16_t kSrcBuild = 200;
constexpr int16_t kSrcColumnCount = 201;
constexpr int16_t kSrcMenu = 203;
constexpr int16_t kSrcHeadingRows = 204;
constexpr int16_t kSrcRowsBelow = 205;
constexpr int16_t kSrcTitle = 206;
constexpr int16_t kSrcPosition = 208;
constexpr int16_t kSrcSize = 209;
constexpr int16_t kSrcColumn = 210;
constexpr int16_t kSrcHeading = 212;
constexpr int16_t kSrcRowCount = 220;
constexpr int16_t kSrcCurrentRow = 221;
constexpr int16_t kSrcLoadRow = 230;
constexpr int16_t kSrcCurrentIs = 231;
constexpr int16_t kSrcMarkFirst = 232;
constexpr int16_t kSrcMarkLast = 233;
constexpr int16_t kSrcKey = 240;
constexpr int16_t kSrcHelp = 250;
constexpr int16_t kSrcMenuHandle = 263;
constexpr int16_t kSrcBelowPlace = 264;
constexpr int16_t kSrcBelowSize = 265;
constexpr int16_t kSrcEnd = 290;

// Answer bits of the key message.
constexpr int16_t kRedrawCurrent = 0x01;
constexpr int16_t kCurrentChanged = 0x02;
constexpr int16_t kCountChanged = 0x04;
constexpr int16_t kRedrawAll = 0x10;
constexpr int16_t kKeyReplaced = 0x100;

// Command codes.
constexpr int16_t kCodeRow = 1200;
constexpr int16_t kCodePrint = 2000;
constexpr int16_t kCodeMark = 2100;
constexpr int16_t kCodeUnmark = 2102;
constexpr int16_t kCodeChoose = 3001;
constexpr int16_t kCodeCancel = 3090;
constexpr int16_t kCodeClose = 600;

// Prints the table of a table window (the marked range, else every row).
int16_t print_table(TableWindow& t);
// A printed line's frame for shown columns of the given widths: the heading
// and row template (179, "#" per column character, 179 ...) or the
// separator (195, 196 ..., 197 between columns, 180).
__attribute__((visibility("default"))) std::string frame_line(const int16_t* widths, int n, bool separator);

}  // namespace velk::table

// options, source handle, row, column, height, width -> table window handle
// or error (-1: the source has no columns).
VELK_EXPORT [[nodiscard]] int16_t TED_NEU(const int16_t& options, const int16_t& source, const int16_t& row,
                                          const int16_t& column, const int16_t& height, const int16_t& width);
// Builds and draws the window and runs it: the end code.
VELK_EXPORT int16_t TED_BEARB(const int16_t& reserved, const int16_t& handle);
