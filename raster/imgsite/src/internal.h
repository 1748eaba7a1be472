// Inside _IMGSITE: the one static state of the raster layer and helpers
// shared by its parts.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "imgsite/imgsite.h"

namespace imgsite {

struct LayerState {
    char names[kImgListMax][kImgNameSize] = {};
    int32_t handles[kImgListMax];
    int16_t count = 0;
    char active[kImgNameSize] = {};
    int32_t active_handle = -1;
    int16_t shown = 1;
    int16_t transparent = 0;
    std::function<void(int16_t, const std::string&)> message;
    LayerState() {
        for (int32_t& h : handles) h = -1;
    }
};
LayerState& layer();

// Copies a name field (at most 259 characters, the rest zero).
void set_name(char* field, const char* name);
bool same_name(const char* a, const char* b);
bool raster_program();
// A numbered message with an insert for its "#".
void message(int16_t text, const std::string& insert = "", int16_t help = -1);
std::string name_of(const char* field);

// The active raster's handle, or -1.
int32_t active_open();
// The raster under edit: the active raster in a raster program, else the
// first list entry; its handle (-1 not open) and name.
int32_t edit_handle(std::string* name);

// The polygon points of a construction group (site-plan east or north),
// and their removal from it and from the display.
std::vector<double> polygon_points(int16_t group, bool east);
void polygon_clear(int16_t group);
void reset_blocks();

}  // namespace imgsite
