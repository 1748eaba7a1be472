// The plot writer's own state and the helpers its routines share.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace plot {

struct State {
    int16_t pen = 1;
    int16_t line_type = 0;
    bool clipping = false;
    float window[4] = {0, 0, 0, 0};
    float extent[4] = {1e10f, 1e10f, -1e10f, -1e10f};
    bool recording = true;
    float last_x = 0, last_y = 0;
    int16_t last_code = 0;
    bool open = false;
    char file[8];
    char plot_name[8];
    char first[8];
    int16_t flags = 0;  // bit 0 a graphic object, bit 1 a reference point
    double easting = 0, northing = 0;
    float scale = 0, rotation = 0;
    // The fill polygon being written.
    bool polygon = false;
    int16_t polygon_points = 0;
    int16_t polygon_codes = 0;
};
State& state();
// Back to the state a new plot job starts with.
void reset_state();

// A record being built: fields are little-endian and unaligned.
struct Record {
    uint8_t b[132] = {};
    int n = 0;
    explicit Record(uint8_t type) { b[n++] = type; }
    Record& byte(int v) {
        b[n++] = static_cast<uint8_t>(v);
        return *this;
    }
    Record& word(int v) {
        const int16_t w = static_cast<int16_t>(v);
        std::memcpy(b + n, &w, 2);
        n += 2;
        return *this;
    }
    Record& real(float v) {
        std::memcpy(b + n, &v, 4);
        n += 4;
        return *this;
    }
    Record& text(std::string_view s, size_t width) {
        for (size_t i = 0; i < width; ++i) b[n++] = static_cast<uint8_t>(i < s.size() ? s[i] : ' ');
        return *this;
    }
};

// Appends a record to the current object; its status.
int16_t append(const Record& r);
// A size as stored (x 100) and a direction component (x 16384), rounded.
int16_t size_word(double v);
int16_t direction_word(double v);
// Widens the running extent (when recording) by a point.
void widen(float x, float y);
void widen_square(float x, float y, float r);
void set_extent_empty();
// Clip code of a point (0 when clipping is off).
int16_t clip_code(float x, float y);
// Blank-padded, upper-case name without blanks (at most 8 characters).
std::string object_name(const char* name, int32_t name_len);
// The object entry of the running extent: box and graphic flag.
void store_extent(int16_t object);
// Ends the fill polygon being written.
void end_polygon();

}  // namespace plot
