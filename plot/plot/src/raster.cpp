// Raster objects: a plot object of its own that names a raster file and
// gives the rectangle it covers.
#include "plot/plot.h"
#include "plot_state.h"
#include "plotfile/objtable.h"

using namespace plot;

// Writes a raster object as a file name record, an attribute record and a closing record, then
// reopens the object that was current before. The caller's rectangle becomes the extent, set once
// POBDEF has made the new object current. A name already in use by an object that PLT_OBJ_REF2
// reports as 1 is refused with -1.
int16_t PLG_RAZO(const char* name_in, int32_t name_len, const int16_t& flags, const int16_t& attribute, const float& x1,
                 const float& y1, const float& x2, const float& y2) {
    const std::string name = object_name(name_in, name_len);
    const int16_t existing = PLT_OBJ_SUCH(int16_t{1}, name.data(), 8);
    if (existing > 0 && PLT_OBJ_REF2(existing) == 1) return -1;
    State& s = state();
    const int16_t previous = plotfile::current_object();
    char previous_name[8];
    const bool had_previous = previous > 0 && PLT_OBJ_NAME(previous_name, 8, previous) == 0;
    const int16_t type = (flags & 2) != 0 ? 6 : 5;
    if (POBDEF(int16_t{0}, name.data(), 8, int16_t{0}, type) != type) return -1;
    s.extent[0] = x1;
    s.extent[1] = y1;
    s.extent[2] = x2;
    s.extent[3] = y2;
    // Keeps later points from widening the given rectangle; store_extent then clears the graphic
    // flag.
    s.recording = false;
    std::string path = velk::field_string(name.data(), 8) + ".RAZ";
    if ((flags & 1) != 0) path = "<VELK>" + path;
    Record file(0xce);
    file.byte(static_cast<int>(path.size())).text(path, path.size());
    Record attr(0xc0);
    attr.word(attribute);
    int16_t rc = append(file);
    // A failed record skips the rest, but the previous object is still reopened below.
    if (rc == 0) rc = append(attr);
    if (rc == 0) rc = append(Record(0xef));
    if (had_previous) POBDEF(int16_t{0}, previous_name, 8, int16_t{0}, PLT_OBJ_TYP(previous));
    return rc == 0 ? int16_t{0} : rc;
}
