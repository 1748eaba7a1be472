// The drawing state shared by the parts of the library.
#pragma once

#include <array>
#include <cstdint>

namespace alndraw {

constexpr int kTableSize = 100;
constexpr int kEntryLen = 6;
constexpr int kStateLen = 20;
constexpr int kTableLen = kTableSize * kEntryLen;
constexpr int16_t kStateRecord = 10403;
// The drawing state could not be stored (own range).
constexpr int16_t kTxtStateNotSaved = 23700;
// An alignment's text alignment could not be written (own range).
constexpr int16_t kTxtAlignmentNotSaved = 23701;
constexpr int16_t kTableRecord = 10404;
constexpr int kListCapacity = 999;

// Display bits of an alignment (AX_BFLAG).
constexpr int16_t kMarked = 0, kDrawn = 1, kLabelled = 2;

struct Entry {
    int16_t number;
    float offset;
};

struct State {
    std::array<uint8_t, kStateLen> record{};  // option word, count, width, height, reserved
    std::array<uint8_t, kTableLen> table{};
    int16_t active = 0;
    float active_offset = 0.0f;
    int16_t colour_other = 2, colour_active = 2, colour_highlight = 6, colour_main_point = 6;
    int16_t general = 1;
    int16_t walk = 0;
    // A record of the pair could not be read at the load (an error, not an
    // absent record): the save keeps both as the project file holds them.
    bool unread = false;
};

State& state();

// A new CAD menu level with the menu text; false when the level cannot be
// made: the caller's menu is then as it was and is not to be left.
[[nodiscard]] bool new_level(int16_t text);

uint16_t options();
void set_options(uint16_t word);
bool option(int bit);
int count();
void set_count(int n);
int16_t text_width();
int16_t text_height();
void set_text_size(int16_t width, int16_t height);
Entry entry(int i);  // 1-based
void set_entry(int i, Entry e);

// The alignment numbers of the file (empty when none).
int list_alignments(int16_t* numbers);
bool display_bit(int16_t number, int16_t bit);

// Forgets the label patterns, side and cache.
void reset_labels();
// The static cells of the menus, the point input, the boxes and the
// constructions back to their start values.
void reset_menu();
void reset_point_input();
void reset_boxes();
void reset_constructions();
void reset_stations();

// Opens mask `text` in the current window; 0 or the negative status.
[[nodiscard]] int16_t open_mask_here(int16_t text);

// Shows the coordinate mask `text` (0: 8097) in the cleared current window.
void coordinate_mask(int16_t text, double east, double north);

// Screen pixels as a site-plan length at the present zoom.
double pixels(double n);
// The reach of a pick in pixels, for alignments, boxes and points alike.
constexpr double kPickPixels = 20;

// The name of the current angle unit in `unit`, blank-padded; the length
// without trailing blanks.
int16_t angle_unit(char (&unit)[8]);

}  // namespace alndraw
