// Showing the text-with-variables buffer on the character screen. The
// buffer may carry attribute switches: 14 and an attribute byte (0: the
// default), 15 back to the default; neither takes a column. Attribute 27
// writes with the input-field routine instead of the plain one.
#include "velk/ptext_screen.h"

#include <string_view>

#include "ptv_buffer.h"
#include "screen/textout.h"
#include "velk/ptv.h"

namespace velk::ptext_screen {
namespace {

constexpr int16_t kTerminalRow = 99;
constexpr uint8_t kSwitch = 14;
constexpr uint8_t kDefault = 15;
constexpr int16_t kFieldAttribute = 27;

MaskPosition g_mask_position = nullptr;

// A copy of the buffer, as the routines below may fill it again while they
// show it. Held in place: showing a text never fails for want of memory.
std::string_view buffer() {
    static char copy[velk::ptv::kCapacity];
    const int16_t ask = -1;
    const int16_t length = PTVKOP(ask, nullptr, 0, ask);
    if (length <= 0) return {};
    const int16_t mode = 1, size = length;
    const int16_t got = PTVKOP(mode, copy, velk::ptv::kCapacity, size);
    return {copy, got > 0 ? static_cast<size_t>(got) : 0};
}

bool mask_position(int16_t& row, int16_t& column) {
    if (column >= 0) return true;
    return g_mask_position != nullptr && g_mask_position(row, column);
}

}  // namespace

MaskPosition set_mask_position(MaskPosition hook) {
    const MaskPosition before = g_mask_position;
    g_mask_position = hook;
    return before;
}

bool resolve_mask_position(int16_t& row, int16_t& column) { return mask_position(row, column); }

}  // namespace velk::ptext_screen

using namespace velk::ptext_screen;

int16_t CPTEXT(const int16_t& row, const int16_t& column, const int16_t& attribute, const int16_t& n) {
    if (n > 0) {
        const int16_t rc = PTVEIN(n);
        if (rc != 0) return rc;
    }
    int16_t r = row, c = column;
    if (!mask_position(r, c)) return -1;
    const std::string_view b = buffer();
    if (b.empty()) return 0;
    return BTEXTF(r, c, attribute, b.data(), static_cast<int32_t>(b.size()));
}

int16_t PTEXTV(const int16_t& row, const int16_t& column, const int16_t& n) {
    if (n != -1) {
        const int16_t rc = PTVEIN(n);
        if (rc != 0) return rc;
    }
    const std::string_view b = buffer();
    if (row >= kTerminalRow) {
        // TNOU ends at a zero byte; an empty buffer still gives the new line.
        TNOU(b.empty() ? "" : b.data(), static_cast<int32_t>(b.size()));
        return 0;
    }
    int16_t r = row, c = column;
    if (!b.empty() && mask_position(r, c)) BTEXT(r, c, b.data(), static_cast<int32_t>(b.size()));
    return 0;
}

void PTV_TEXT(const int16_t& row, const int16_t& column, const int16_t& attribute, const int16_t&, const int16_t& n) {
    if (n > 0 && PTV_EIN(n) < 0) return;
    int16_t r = row, c = column;
    if (!mask_position(r, c)) return;
    const std::string_view b = buffer();
    int16_t current = attribute, offset = 0;
    // The characters between two switches are one run of the buffer.
    size_t run_from = 0, run_length = 0;
    auto flush = [&] {
        if (run_length == 0) return;
        const auto at = static_cast<int16_t>(c + offset);
        const auto len = static_cast<int32_t>(run_length);
        if (current == kFieldAttribute)
            BTEXTE(r, at, current, b.data() + run_from, len);
        else
            BTEXTF(r, at, current, b.data() + run_from, len);
        offset = static_cast<int16_t>(offset + len);
        run_length = 0;
    };
    for (size_t i = 0; i < b.size(); ++i) {
        const auto ch = static_cast<uint8_t>(b[i]);
        if (ch != 0 && ch != kSwitch && ch != kDefault) {
            if (run_length == 0) run_from = i;
            ++run_length;
            continue;
        }
        flush();
        if (ch == 0) {
            ++r;
            offset = 0;
            current = attribute;
        } else if (ch == kSwitch) {
            if (i + 1 < b.size()) {
                const auto next = static_cast<uint8_t>(b[++i]);
                current = next == 0 ? attribute : static_cast<int16_t>(next);
            }
        } else {
            current = attribute;
        }
    }
    flush();
}
