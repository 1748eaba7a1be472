// A site-plan line, or one element of it, handed to the construction
// display of the alignment database, which draws it through KON_LP_HAND
// and erases it with its other construction elements.
#include <cstring>

#include "alnbase/kondis.h"
#include "objects_internal.h"
#include "velk/le.h"

namespace {

constexpr int16_t kBlockLength = 10;

struct Handed {
    int16_t keep;
    int16_t line;
    int16_t layer;
    int32_t element;
};

bool unpack(const void* data, int16_t length, Handed& h) {
    if (data == nullptr || length != kBlockLength) return false;
    const auto* d = static_cast<const uint8_t*>(data);
    h.keep = velk::get_i16(d);
    h.line = velk::get_i16(d + 2);
    h.layer = velk::get_i16(d + 4);
    h.element = velk::get_i32(d + 6);
    return h.line > 0 && h.layer > 0 && h.element >= 0;
}

}  // namespace

int32_t KON_LP_LINDA(const int16_t& keep, const int16_t& element_number, const int16_t& line_object,
                     const int32_t& element) {
    if ((keep != 0 && keep != 1) || line_object <= 0 || element < 0) return -1;
    const int32_t layer = LP_DAOINFO(int16_t{2}, line_object);
    if (layer <= 0) return -1;
    uint8_t block[kBlockLength];
    velk::put_le16(block, static_cast<uint16_t>(keep));
    velk::put_le16(block + 2, static_cast<uint16_t>(line_object));
    velk::put_le16(block + 4, static_cast<uint16_t>(layer));
    velk::put_le32(block + 6, static_cast<uint32_t>(element));
    int16_t first = 0, second = 0;
    KON_FARBEN(int16_t{0}, first, second);
    int16_t colour = first, none = 0;
    KON_FARBEN(int16_t{1}, colour, none);
    const auto routine = static_cast<int32_t>(velk::to_addr(reinterpret_cast<void*>(&KON_LP_HAND)));
    const int16_t rc = KON_EXTERN(element_number, routine, block, kBlockLength);
    KON_FARBEN(int16_t{1}, first, second);
    return rc;
}

int32_t KON_LP_LINSA(const int16_t& element_number, const int16_t& layer, const int32_t& record,
                     const int32_t& element) {
    if (layer < 1 || record < 1 || element < 0) return -1;
    const int16_t zero = 0;
    const int32_t l = LP_SHINEU(zero);
    if (l <= 0) return -1;
    const auto layer_object = static_cast<int16_t>(l);
    const int32_t h = LP_LINNEU(zero, layer_object);
    if (h <= 0) {
        // The failure is answered already.
        (void)LP_SHIZU(zero, layer_object);
        return -1;
    }
    const auto line = static_cast<int16_t>(h);
    // The layer table is kept in name order: the layer's record is found by
    // its number, not read at the number.
    int32_t rc = LP_SHISUNUM(zero, layer_object, layer);
    if (rc >= 0) rc = rc > 0 ? LP_SHILES(zero, layer_object, rc) : -1;
    // Only files already open: the hand-over opens none (10 looks them up).
    if (rc >= 0) rc = LP_DAODAUF(int16_t{10}, line);
    if (rc >= 0) rc = LP_DAOLES(zero, line, record);
    if (rc >= 0) rc = KON_LP_LINDA(zero, element_number, line, element);
    if (rc < 0) {
        // The failure is answered already.
        (void)LP_DAOZU(zero, line);
        (void)LP_SHIZU(zero, layer_object);
    }
    return rc;
}

void KON_LP_HAND(const int32_t& draw, void* data, const int16_t& length) {
    Handed h{};
    if (!unpack(data, length, h)) return;
    const int16_t keep_attributes = -1;
    if (h.element == 0)
        LP_DAOZCH(keep_attributes, h.line);
    else
        LP_LINEZCH(keep_attributes, h.line, h.element);
    if (draw != 0) return;
    LP_DAOZCH(int16_t{1}, h.line);
    if (h.keep != 0) return;
    const int16_t zero = 0;
    // Objects of the hand-over released: their writes were answered when made.
    (void)LP_DAOZU(zero, h.line);
    (void)LP_SHIZU(zero, h.layer);
}
