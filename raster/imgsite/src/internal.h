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
    // The session's list could not be read: a new one is not stored over it.
    bool list_unread = false;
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
// Said when a refused allocation ended a command, which left nothing behind.
constexpr int16_t kTxtNoMemory = 24001;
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

// A raster file of the project folder as the choice tables show it.
struct ChoiceRow {
    std::string file;         // as found in the folder
    std::string key;          // index key, 12 characters
    std::string description;  // from the file index, 40 characters
    std::string date;         // read-in date, blank when not valid
    bool active = false;
    bool read_only = false;
    int16_t number = 0;  // position in the raster list, 0 not listed
};
struct Choice {
    std::vector<ChoiceRow> rows;
    int16_t count = 0;  // rows with a display number
};
std::vector<ChoiceRow> raster_files();
Choice choice_build();
// how: 0 toggle, 1 only add, 2 only remove; false when nothing changed.
bool choice_toggle(Choice& c, size_t row, int how);
void choice_all_off(Choice& c);
[[nodiscard]] int16_t choice_store_list(const Choice& c);
// row < 0: no active raster. 1 changed, 0 nothing to do, -1 read-only.
[[nodiscard]] int16_t choice_make_active(const Choice& c, int row);
// The colours of a two-colour raster (mode 0 background, 1 foreground): 0,
// -1 when the raster is not two-colour, -2 when it cannot be opened.
int16_t two_colours(int16_t mode, const char* name, int16_t& red, int16_t& green, int16_t& blue);
// The values of the information mask: the texts of its first fields (none
// when the headers cannot be read), the colours as red + green x 256 +
// blue x 65536 (the foreground only of a two-colour raster), the "keine"
// item, the fitting and the read-in date and time.
struct InfoValues {
    std::vector<std::string> texts;
    bool two_colour = false;
    uint32_t foreground = 0, background = 0;
    std::string none, fitted, stamp[2];
};
InfoValues info_values(int32_t handle, const std::string& name);

}  // namespace imgsite
