// What the searches of the site-plan interaction share: the files of a data
// type a pick looks at, the pick tolerance, and object references.
#pragma once

#include <cstdint>
#include <vector>

#include "sitelib/linerecords.h"

namespace sitelib::interact {

constexpr int16_t kKindPoint = 0, kKindMenu = 1, kKindOptions = 2, kKindTyped = 3;
constexpr int16_t kNoMoreRecords = -250;
constexpr int kReadErrorsPassed = 21;
// The line searches pass over fewer: their 21st read error ends the file.
constexpr int kLineReadErrorsPassed = 20;
constexpr int16_t kAllDrawnShown = 0x10;
constexpr uint8_t kDrawnLayers = 0x83;

struct FileAt {
    int16_t handle;
    int16_t layer;
};

int16_t active_layer();
int16_t active_type();
int16_t drawing_flags();
int16_t display_mask();

// The files of the data type a pick walks, in ascending layer order: only
// the active layer's unless the mode asks for every layer and all drawn
// layers are shown; none when the type is hidden and not the active one.
// `current` is the data type's current file (0: look it up); `active_as`
// the active data type that stands for this one (lines: their definitions).
std::vector<FileAt> files_to_search(int16_t type, int16_t mask_bit, bool every_layer, int16_t current,
                                    int16_t active_as = 0);

// Pixels as a site-plan length of the current view.
double pixels(int16_t n);

sitelib::ObjectRef make_ref(int16_t type, int16_t layer, int32_t record);
void split_ref(const sitelib::ObjectRef& ref, int16_t& type, int16_t& layer, int32_t& record);

}  // namespace sitelib::interact
