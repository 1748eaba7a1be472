// The clipboard routines over the platform's clipboard (the window
// system's where a window is open, else the process's own). Text in format
// 1 is held in the window system's code page (Latin-1 here), text in format
// 7 in code page 850; asking for one text format when only the other is
// there converts, as the window system's clipboard does.
#include "screen/clipboard.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clipboard.h"
#include "platform/cp850.h"
#include "platform/msgbox.h"
#include "support.h"
#include "runtime/texttables.h"

namespace screen {
namespace {

using detail::text;

enum TextId : int { kTxtNoTransfer = 1405, kTxtNoTransferCaption, kTxtNoSize, kTxtNoSizeCaption };

// Without memory for its texts the box is not shown: the routine's status
// says the same.
void not_implemented(int message, int caption) noexcept {
    try {
        plat::message_box(text(caption), text(message), plat::Buttons::kOk, plat::Icon::kNone);
    } catch (const std::bad_alloc&) {}
}

bool is_text(int32_t format) { return format == kClpText || format == kClpOemText; }

std::vector<uint8_t> convert_text(const std::vector<uint8_t>& from, int32_t to_format) {
    std::vector<uint8_t> out;
    out.reserve(from.size());
    for (uint8_t c : from) {
        if (to_format == kClpOemText)
            out.push_back(c < 0x80 ? c : plat::unicode_to_cp850(c));
        else {
            const uint32_t u = c < 0x80 ? c : plat::cp850_to_unicode(c);
            out.push_back(u < 0x100 ? static_cast<uint8_t>(u) : static_cast<uint8_t>('?'));
        }
    }
    return out;
}

// The data of a format, a text format made from the other one if needed.
bool fetch(int32_t format, std::vector<uint8_t>& data) {
    if (plat::clipboard_get(static_cast<uint32_t>(format), data)) return true;
    if (!is_text(format)) return false;
    const int32_t other = format == kClpText ? kClpOemText : kClpText;
    std::vector<uint8_t> src;
    if (!plat::clipboard_get(static_cast<uint32_t>(other), src)) return false;
    data = convert_text(src, format);
    return true;
}

}  // namespace
}  // namespace screen

using namespace screen;

int32_t CLP_INI(const int16_t& mode) {
    // Opening it again from this process is what the window system allows
    // the same window, so an open clipboard stays open.
    const bool was_open = plat::clipboard_is_open();
    try {
        // False only when this process has it open already, which is allowed.
        (void)plat::clipboard_open();
        if (mode < 1) return 0;
        if (mode != 1) return kClpBadMode;
        return plat::clipboard_empty() ? 0 : kClpNotOpen;
    } catch (const std::bad_alloc&) {
        // A caller told of the failure does not close it: it is not left open.
        if (!was_open) (void)plat::clipboard_close();  // the refusal is the answer
        return kClpNoMemory;
    }
}

int32_t CLP_END() { return plat::clipboard_close() ? 0 : kClpNotOpen; }

int32_t CLP_SETD(const int32_t& format, const velk::addr32_t& data, const int32_t& size) {
    if (size < 0 || (size > 0 && data == 0)) return kClpBadArgument;
    auto* bytes = velk::from_addr<uint8_t>(data);
    try {
        std::vector<uint8_t> block;
        if (size > 0) {
            if (is_text(format)) std::replace(bytes, bytes + size - 1, uint8_t{0}, uint8_t{' '});
            block.assign(bytes, bytes + size);
            // A text always ends with its zero byte on the clipboard.
            if (is_text(format)) block.back() = 0;
        }
        // A block the clipboard did not take (not open) is not told as set.
        return plat::clipboard_set(static_cast<uint32_t>(format), std::move(block)) ? 0 : kClpNotOpen;
    } catch (const std::bad_alloc&) {
        return kClpNoMemory;
    }
}

int32_t CLP_GETD(const int32_t& format, const velk::addr32_t& buffer, const int32_t& size) {
    if (format != kClpText && format != kClpBitmap && format != kClpOemText) {
        not_implemented(kTxtNoTransfer, kTxtNoTransferCaption);
        return kClpNotImplemented;
    }
    if (size < 0 || (size > 0 && buffer == 0)) return kClpBadArgument;
    if (!plat::clipboard_is_open()) return kClpNotOpen;
    try {
        std::vector<uint8_t> data;
        if (!fetch(format, data)) return kClpNoData;
        const size_t n = std::min(data.size(), static_cast<size_t>(size));
        if (n > 0) std::memcpy(velk::from_addr<uint8_t>(buffer), data.data(), n);
        return 0;
    } catch (const std::bad_alloc&) {
        return kClpNoMemory;
    }
}

int32_t CLP_FMTSIZE(const int32_t& format) {
    if (!is_text(format)) {
        not_implemented(kTxtNoSize, kTxtNoSizeCaption);
        return 0;
    }
    if (!plat::clipboard_is_open()) return kClpNotOpen;
    try {
        std::vector<uint8_t> data;
        if (!fetch(format, data)) return 0;
        return static_cast<int32_t>(data.size());
    } catch (const std::bad_alloc&) {
        return kClpNoMemory;
    }
}

// Without memory to look, a format is not told as absent: the status says so.
int32_t CLP_FMTAVAIL(const int32_t& format) {
    try {
        std::vector<uint8_t> data;
        return fetch(format, data) ? 1 : 0;
    } catch (const std::bad_alloc&) {
        return kClpNoMemory;
    }
}

int32_t CLP_FMTANZ() {
    try {
        return static_cast<int32_t>(plat::clipboard_formats().size());
    } catch (const std::bad_alloc&) {
        return kClpNoMemory;
    }
}

int32_t CLP_FMTENUM() {
    if (!plat::clipboard_is_open()) return 0;
    try {
        uint32_t set = 0;
        for (uint32_t f : plat::clipboard_formats()) set |= 1u << (f % 32);
        return static_cast<int32_t>(set);
    } catch (const std::bad_alloc&) {
        return kClpNoMemory;
    }
}
