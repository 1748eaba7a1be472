// The progress bar object "PRZ". Its record holds the amounts and the bar's
// place; every drawing goes through the text output into the current text
// window. Amounts are compared and scaled in 64 bits, so a total near the
// 32-bit limit neither overflows nor shows a wrong percentage.
#include "velk/progress.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "screen/registry.h"
#include "screen/textout.h"
#include "velk/ptext_screen.h"

namespace velk::progress {
namespace {

constexpr int16_t kMsgSetup = 1000;
// The set, add and complete numbers must stay consecutive, because PROZ_ADD forms the message from
// kMsgAdd plus its mode.
constexpr int16_t kMsgSet = 1009;
constexpr int16_t kMsgAdd = 1010;
constexpr int16_t kMsgComplete = 1011;
constexpr int16_t kMsgQuery = 32767;

constexpr int16_t kDoneColour = 18;
constexpr char kBlock = '\xDB';  // "█"

#pragma pack(push, 2)
struct Bar {
    screen::PozHeader head;
    char name[10];
    int32_t current;
    int32_t total;
    int32_t step;
    // Value of current at the last drawing; add() redraws only when current has moved past it by
    // more than step.
    int32_t drawn;
    int16_t filled;
    float cells_per_unit;
    int16_t row, start, width, percent_column;
    uint8_t reserved[8];
};
struct Setup {
    uint16_t ignored;
    int32_t total;
    int16_t row, column, length;
};
#pragma pack(pop)
static_assert(sizeof(Bar) == 58, "progress bar record layout");
// Two-byte packing puts total directly behind ignored: 2 + 4 + 3 * 2 = 12 bytes, where natural
// alignment would give 16.
static_assert(sizeof(Setup) == 12, "progress bar set-up record layout");

void text_at(int16_t row, int16_t column, std::string_view s) {
    BTEXT(row, column, s.data(), static_cast<int32_t>(s.size()));
}

// The bar's blocks, a piece at a time from the stack: a bar is drawn
// without memory, so a refused allocation cannot stop a long job's display.
void blocks(int16_t count) {
    char piece[64];
    std::memset(piece, kBlock, sizeof piece);
    for (int32_t left = count; left > 0;) {
        const int32_t n = std::min<int32_t>(left, static_cast<int32_t>(sizeof piece));
        PRIC(piece, n);
        left -= n;
    }
}

void setup(Bar& b, const Setup& s) {
    int16_t row = s.row, start = s.column;
    // A place that cannot be resolved falls back to the window's row 0, column 0.
    if (!velk::ptext_screen::resolve_mask_position(row, start)) row = start = 0;
    int16_t end = 0;
    // With start 0 and length 60, end is 54, the bar takes the 52 cells 3 to 54 and " 100%" fills
    // 55 to 59, 60 cells in all.
    if (s.length > 0) {
        // The length is the whole display's: "0% ", the bar, " 100%".
        end = static_cast<int16_t>(start + s.length - 6);
    } else {
        // Without a length, the place one row code further on gives the bar's last column; if it
        // cannot be resolved, the width becomes 0.
        int16_t end_row = static_cast<int16_t>(s.row + 1), end_column = s.column;
        end = velk::ptext_screen::resolve_mask_position(end_row, end_column) ? end_column : start;
    }
    b.row = row;
    b.start = static_cast<int16_t>(start + 3);
    b.width = static_cast<int16_t>(std::max(end - start - 2, 0));
    b.percent_column = static_cast<int16_t>(b.start + b.width / 2 - 1);
    b.total = s.total;
    b.step = s.total / 100;
    b.cells_per_unit = static_cast<float>(b.width) / static_cast<float>(s.total);
    b.current = b.drawn = 0;
    b.filled = 0;
    text_at(row, start, "0% ");
    // blocks() passes no position, so it must directly follow the "0% " text, whose three
    // characters are the 3 added to b.start.
    blocks(b.width);
    text_at(row, static_cast<int16_t>(end + 1), " 100%");
}

void colour_done(const Bar& b, int16_t cells) {
    if (cells > 0) BATTZ(b.row, b.start, cells, kDoneColour);
}

// Adds an amount, but draws only once the gain since the last drawing exceeds step. With a total
// of 1000, step is 10: a gain of 10 draws nothing, 11 does. Totals below 100 have step 0, so each
// gain is drawn.
int32_t add(Bar& b, int32_t amount) {
    if (amount == 0) return 0;
    const int64_t sum = int64_t{b.current} + amount;
    b.current = static_cast<int32_t>(std::clamp<int64_t>(sum, INT32_MIN, INT32_MAX));
    if (int64_t{b.current} - b.drawn <= b.step) return 0;
    b.current = std::min(b.current, b.total);
    b.drawn = b.current;
    char text[8];
    if (b.current < b.total)
        std::snprintf(text, sizeof text, "%02d", static_cast<int>(int64_t{std::max(b.current, 0)} * 100 / b.total));
    else
        std::snprintf(text, sizeof text, "100");
    // The percentage stands on the bar's own middle cells, so it is written before the colour is
    // laid over them.
    text_at(b.row, b.percent_column, text);
    // With total 1000 and width 52, an amount of 500 gives 26 cells; the limit below keeps float
    // rounding from colouring past the bar.
    const float cells = std::round(static_cast<float>(std::max(b.current, 0)) * b.cells_per_unit);
    b.filled = static_cast<int16_t>(std::min<float>(cells, b.width));
    colour_done(b, b.filled);
    return 0;
}

int32_t handler(const int16_t& message, void* record, void* a, void* b) {
    // The size is answered before the record is looked at, since this answer needs none.
    if (message == screen::kPozMsgSize) return static_cast<int32_t>(sizeof(Bar));
    auto* bar = static_cast<Bar*>(record);
    if (bar == nullptr) return 0;
    switch (message) {
        case screen::kPozMsgCreated:
            std::memset(bar->name, 0, sizeof bar->name);
            std::memcpy(bar->name, "PRZ", 3);
            return 0;
        case kMsgSetup:
            if (a != nullptr) setup(*bar, *static_cast<const Setup*>(a));
            return 0;
        case kMsgSet: {
            // Clearing drawn as well lets a lower value pass the step test: going from 500 to 300
            // of 1000 compares 300 with 0, not with 500.
            bar->current = bar->drawn = 0;
            int16_t zero = 0;
            return POZ_CALL(kMsgAdd, bar->head.handle, a, &zero);
        }
        case kMsgAdd: return a == nullptr ? 0 : add(*bar, *static_cast<const int32_t*>(a));
        case kMsgComplete:
            text_at(bar->row, bar->percent_column, "100");
            bar->filled = bar->width;
            colour_done(*bar, bar->width);
            bar->current = bar->drawn = 0;
            return 0;
        case kMsgQuery:
            if (b != nullptr) *static_cast<int16_t*>(b) = 0;
            return 0;
        default: return 0;
    }
}

}  // namespace
}  // namespace velk::progress

int16_t PROZ_INI(const int16_t& ignored, const int32_t& total, const int16_t& row, const int16_t& column,
                 const int16_t& length) {
    // setup() and add() divide by the total, so zero and negative totals are refused before an
    // object exists.
    if (total <= 0) return -1;
    const PozHandler handler = velk::progress::handler;
    const int16_t reserved = 0, flags = screen::kPozNamed | screen::kPozWindowBound, window = 0,
                  size = static_cast<int16_t>(sizeof(velk::progress::Bar));
    const int16_t h = POZ_NEU(reserved, handler, flags, window, size);
    if (h < 0) return h;
    velk::progress::Setup s{static_cast<uint16_t>(ignored), total, row, column, length};
    int16_t zero = 0;
    POZ_CALL(velk::progress::kMsgSetup, h, &s, &zero);
    return h;
}

// Mode -1 sets the amount, 0 adds it, and 1 completes the bar, ignoring the amount.
int16_t PROZ_ADD(const int16_t& mode, const int16_t& handle, const int32_t& amount) {
    int32_t value = amount;
    int16_t zero = 0;
    return static_cast<int16_t>(POZ_CALL(static_cast<int16_t>(velk::progress::kMsgAdd + mode), handle, &value, &zero));
}

// Only flag 0 deletes the object; with another value the handle is left as it is.
void PROZ_END(const int16_t& flag, const int16_t& handle) {
    if (flag == 0) POZ_LOE(handle);
}
