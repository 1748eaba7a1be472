// The colour field of a two-colour raster: a raster file-name field whose
// changes fill three integer fields with the raster's foreground colour.
#include <cstring>
#include <string>

#include "dindex/dindex.h"
#include "internal.h"
#include "screen/registry.h"
#include "velk/edit.h"
#include "velk/messages.h"

namespace imgsite {
namespace {

// The number of the message shown when the typed raster opens but has no two colours to hand over.
constexpr int16_t kTxtManyColours = 9276;
constexpr int16_t kRasterKind = 34;
// Scan limit of typed_name: a name that fills all 14 characters needs no closing zero.
constexpr int kNameLength = 14;

#pragma pack(push, 2)
// Passed as raw bytes in the define message, so its size and packing must match on both sides. The
// name and colour entries are addresses of the caller's own variables, read and written on later
// changes, so those variables must outlive the field.
struct ColourDefinition {
    velk::addr32_t name;
    velk::addr32_t colour[3];
    int16_t name_field;
    // Base of the colour field numbers: red, green and blue are first + 2, first + 3 and first +
    // 4, so first = 10 gives 12, 13 and 14.
    int16_t first;
};
// The handler's own record: the definition and the handles of its fields.
struct ColourField {
    screen::PozHeader head;
    ColourDefinition def;
    int16_t name_object;
    int16_t colour_object[3];
};
#pragma pack(pop)

// Gives the name without its padding: "PLAN.RAL" followed by six blanks becomes "PLAN.RAL", and an
// all-blank field becomes an empty string.
std::string typed_name(velk::addr32_t at) {
    const char* p = velk::from_addr<char>(at);
    size_t n = 0;
    while (n < kNameLength && p[n] != '\0') ++n;
    // The field is blank-padded; a blank inside belongs to the name.
    while (n > 0 && p[n - 1] == ' ') --n;
    return std::string(p, n);
}

// Size and creation are answered before the record is touched. After that a message is either
// handled here or passed on to one of the four fields the record holds.
int32_t colour_handler(const int16_t& message, void* record, void* a, void* b) {
    if (message == screen::kPozMsgSize) return sizeof(ColourField);
    if (message == screen::kPozMsgCreated) return 0;
    auto& f = *static_cast<ColourField*>(record);
    const int16_t field = b != nullptr ? *static_cast<int16_t*>(b) : int16_t{0};
    switch (message) {
        case screen::kPozMsgDeleted:
            // MAF_RAL_RGB may delete the object before all fields exist, so each handle is tested
            // before its release.
            for (int16_t& h : f.colour_object)
                if (h > 0) POZ_LOE(h);
            if (f.name_object > 0) POZ_LOE(f.name_object);
            f.name_object = 0;
            return 0;
        case velk::msg::kFldDefine:
            if (a != nullptr)
                std::memcpy(&f.def, velk::from_addr<void>(*static_cast<velk::addr32_t*>(a)), sizeof f.def);
            return 0;
        case velk::msg::kFldChanged: {
            int16_t rgb[3] = {};
            const std::string name = typed_name(f.def.name);
            // Only a raster that opens and has other colours is named; an
            // empty name or a file not there yet says nothing.
            const int16_t found = name.empty() ? int16_t{-2} : two_colours(1, name.c_str(), rgb[0], rgb[1], rgb[2]);
            // 0 means rgb is filled; -1 means the raster opened without yielding two colours and
            // is reported only when the name field itself changed; -2 passes both branches
            // silently.
            if (found == 0) {
                for (int i = 0; i < 3; ++i) {
                    // The caller's variable is written first, so that the re-edit message below
                    // finds the new value there.
                    std::memcpy(velk::from_addr<void>(f.def.colour[i]), &rgb[i], 2);
                    int16_t at = static_cast<int16_t>(f.def.first + 2 + i), none = 0;
                    if (f.colour_object[i] > 0) POZ_CALL(velk::msg::kFldReedit, f.colour_object[i], &none, &at);
                }
            } else if (found == -1 && field == f.def.name_field) {
                imgsite::message(kTxtManyColours, name);
            }
            // The name field gets the change in every case, after the colours have been dealt
            // with.
            return f.name_object > 0 ? POZ_CALL(message, f.name_object, a, b) : 0;
        }
        default: break;
    }
    // Other messages go to the colour field whose number matches; anything else, also a message
    // without a field number, ends at the name field.
    for (int i = 0; i < 3; ++i)
        if (field == f.def.first + 2 + i && f.colour_object[i] > 0) return POZ_CALL(message, f.colour_object[i], a, b);
    return f.name_object > 0 ? POZ_CALL(message, f.name_object, a, b) : 0;
}

}  // namespace
}  // namespace imgsite

using namespace imgsite;

// Builds the object first, then its fields, and returns the object's handle or the code of the
// step that failed.
int16_t MAF_RAL_RGB(const int16_t& field, const velk::addr32_t& name, const velk::addr32_t& description,
                    const velk::addr32_t& choice, const velk::addr32_t& red, const velk::addr32_t& green,
                    const velk::addr32_t& blue, const int16_t& first) {
    const PozHandler handler = colour_handler;
    const int16_t handle = POZ_NEU(int16_t{0}, handler, int16_t{2}, int16_t{0}, int16_t{0});
    if (handle < 0) return handle;
    velk::addr32_t at = 0;
    POZ_ZEIG(handle, at);
    auto* f = velk::from_addr<ColourField>(at);
    const int16_t name_object = DIS_DATNAM(kRasterKind, name, description, choice, field);
    if (name_object <= 0) {
        POZ_LOE(handle);
        return name_object;
    }
    // Stored before the colour fields are made: if one of them fails, deleting the object also
    // releases the name field and the colour fields already entered.
    f->name_object = name_object;
    const velk::addr32_t colour[3] = {red, green, blue};
    for (int i = 0; i < 3; ++i) {
        const int16_t h = EDT_INT(int16_t{0}, int16_t{4}, int16_t{velk::edit::kEnabled}, colour[i], int16_t{2},
                                  static_cast<int16_t>(first + 2 + i));
        if (h <= 0) {
            POZ_LOE(handle);
            return h;
        }
        f->colour_object[i] = h;
    }
    // A local is enough here, because colour_handler copies the whole definition into its record
    // during the call.
    ColourDefinition def{name, {red, green, blue}, field, first};
    velk::addr32_t d = velk::to_addr(&def);
    int16_t length = sizeof def;
    POZ_CALL(velk::msg::kFldDefine, handle, &d, &length);
    return handle;
}
