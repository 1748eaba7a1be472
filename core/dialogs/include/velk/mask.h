// Masks: fixed character forms with numbered input places (fields). A mask
// text ("MK", a 12-byte header, 8-byte field entries, then the lines) is
// shown in a window and kept as the registry object "MSK_FUNK" of that
// window; field objects are bound to its fields and driven through one
// message protocol while MSK_BEARB runs the dialog.
#pragma once

#include <cstdint>

#include "velk/abi.h"

namespace velk::mask {

#pragma pack(push, 2)
// One field of a mask text and of the mask object alike.
struct FieldEntry {
    int16_t row;     // from 0 at the mask's top line
    int16_t column;  // from 0
    int16_t slot;    // object handle (> 0), key number (< 0) or 0 (unbound)
    uint8_t length;
    uint8_t attribute;
};
#pragma pack(pop)
static_assert(sizeof(FieldEntry) == 8, "mask field entry layout");

constexpr int32_t kHeaderSize = 12;
constexpr int16_t kNoMask = -2;

// Mask flags (first argument of MSK_NEU).
constexpr uint16_t kOwnWindow = 0x0001;
constexpr uint16_t kFramed = 0x0002;
constexpr uint16_t kMovable = 0x0004;
constexpr uint16_t kStandardButtons = 0x0010;
constexpr uint16_t kCadViewButton = 0x0020;
constexpr uint16_t kFromBlockFile = 0x1000;

// Mask results of MSK_BEARB.
constexpr int16_t kUnchanged = 0;
constexpr int16_t kChanged = 1;
constexpr int16_t kCancelled = 9;

// What an answer of MSK_BEARB means to its caller. A negative answer is a
// mask that could not be set up or run: the user saw nothing, so it is
// neither accepted nor cancelled, and nothing of it is stored.
enum class Outcome { kAccepted, kCancelled, kFailed };
constexpr Outcome outcome(int16_t result) {
    if (result < 0) return Outcome::kFailed;
    return result == kCancelled ? Outcome::kCancelled : Outcome::kAccepted;
}
// The user ended the mask with OK (changed or not).
constexpr bool accepted(int16_t result) { return outcome(result) == Outcome::kAccepted; }

// The CAD screen's services a mask uses: whether the CAD screen is open
// (CADINFO 0) and its view dialog (CADAUS). The CAD library registers them;
// by default no CAD screen is open and there is no view dialog.
struct CadServices {
    int16_t (*screen_open)() = nullptr;
    void (*view_dialog)() = nullptr;
};
__attribute__((visibility("default"))) void set_cad_services(const CadServices& services);

}  // namespace velk::mask

// flags, text number (or block-file handle with flag 0x1000), x, y, fifth
// word (window attribute with bit 0x200; with flag 0x1000 the byte position).
VELK_EXPORT [[nodiscard]] int16_t MSK_NEU(const uint16_t& flags, const int16_t& text, const int16_t& x,
                                          const int16_t& y, const int32_t& fifth);
VELK_EXPORT int16_t MSK_FELD(const int16_t& count, const int16_t& field_object, const int16_t& first,
                             const int16_t& mask);
VELK_EXPORT int16_t MSK_BEARB(const int16_t& mode, const int16_t& mask, int16_t& field_or_key);
VELK_EXPORT int16_t MSK_LOE(const int16_t& mask);
VELK_EXPORT int32_t MSK_FCALL(const int16_t& message, const int16_t& field, void* a, void* b, const int16_t& mask);
VELK_EXPORT int16_t MSK_BLOCK(const int16_t& text, int16_t& rows, int16_t& columns);
VELK_EXPORT void MSK_FORM(const int16_t& field, int16_t& length, int16_t& attribute);
VELK_EXPORT [[nodiscard]] int16_t MASKEL(const uint16_t& flags, const int16_t& text, const int16_t& x, const int16_t& y,
                                         const int32_t& fifth);
VELK_EXPORT int16_t MASKER();
VELK_EXPORT void MASKEP(const int16_t& row_or_field, const int16_t& column, int16_t& row, int16_t& out_column);
VELK_EXPORT [[nodiscard]] int16_t EDB_NEU(const int16_t& ignored, const int16_t& trigger, const int16_t& wrapped,
                                          const int16_t& further);
