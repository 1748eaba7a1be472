// Plot objects: making one current, the object table service, object calls
// by name (also of objects in other plot files) and their registration.
#include <algorithm>
#include <cmath>

#include "plot/plot.h"
#include "plot_state.h"
#include "plotfile/memarea.h"
#include "plotfile/objtable.h"
#include "plotfile_internal.h"

using namespace plot;

namespace {

// Returns 0 for an unknown name and also for an entry whose PLT_OBJ_REF2 is not 1, so callers only
// test for a value above 0.
int16_t defined_object(const std::string& name) {
    const int16_t n = PLT_OBJ_SUCH(int16_t{1}, name.data(), 8);
    return n > 0 && PLT_OBJ_REF2(n) == 1 ? n : int16_t{0};
}

}  // namespace

// Makes an object current, reopening it if defined and creating it otherwise. Mode 1 ignores
// name_in and takes the name kept in s.first. Success returns the low four bits of type.
int16_t POBDEF(const int16_t& mode, const char* name_in, int32_t name_len, const int16_t& /*unused*/,
               const int16_t& type) {
    State& s = state();
    const std::string name = mode == 1 ? std::string(s.first, 8) : object_name(name_in, name_len);
    int16_t& current = plotfile::current_object();
    end_polygon();
    // The old object's extent has to be stored before current changes, because s.extent is then
    // reloaded or emptied for the new object.
    store_extent(current);
    const int16_t n = defined_object(name);
    if (n > 0) {
        current = n;
        PLT_OBJ_FREIPOS(PLT_OBJ_REF(n));
        // The stored box is loaded into s.extent, so later drawing widens the existing box instead
        // of starting again.
        PLT_OBJ_BOX(n, s.extent[0], s.extent[1], s.extent[2], s.extent[3]);
        s.recording = PLT_OBJ_GRAFLAG(n) != 0;
    } else {
        set_extent_empty();
        s.recording = true;
        int16_t number = -9;
        // a failure leaves number -9, answered below
        (void)PLT_OBJ_NEU(int16_t{0}, name.data(), 8, 1e10f, 1e10f, -1e10f, -1e10f, type, number);
        if (number <= 0) {
            plotfile::fail("zu viele Objekte");
            return 1;
        }
        current = number;
        // Only the first object created while s.first is blank leaves its name there; mode 1 finds
        // it again later.
        if (velk::field_length(s.first, 8) == 0) std::memcpy(s.first, name.data(), 8);
    }
    if ((type & 0xf) == 1) s.flags = static_cast<int16_t>(s.flags | 1);
    return static_cast<int16_t>(type & 0xf);
}

// Modes divisible by 10 look the entry up by name, the others except 2 take it by number. Status
// is preset to -1 and becomes 0 only on success, so every early return reports failure.
void POBTBL(const int16_t& mode, int16_t& number, char* name, int32_t name_len, int16_t& status) {
    status = -1;
    int16_t& current = plotfile::current_object();
    const int16_t count = plotfile::object_count();
    if (mode == 2) {
        if (current > 0 && PLT_OBJ_NAME(name, name_len, current) == 0) status = 0;
        return;
    }
    // The remainder keeps the sign in C++: -11 gives -1 and goes by number, while -10, 0 and 10
    // give 0 and go by name.
    if (mode % 10 != 0) {
        if (number < 1 || number > count) return;
        if (mode == 1) {
            if (PLT_OBJ_NAME(name, name_len, number) == 0) status = 0;
        } else if (mode == 11) {
            // The whole record is read, changed and written back so that the fields other than the
            // name survive.
            PltObject o{};
            if (PLT_OBJ_SATZ(int16_t{0}, number, o) != 0) return;
            std::memcpy(o.name, object_name(name, name_len).data(), 8);
            if (PLT_OBJ_SATZ(int16_t{1}, number, o) == 0) status = 0;
        } else if (mode == -11) {
            if (PLT_OBJ_LOE(number) == 0) status = 0;
        }
        return;
    }
    const int16_t f = defined_object(object_name(name, name_len));
    if (f <= 0) return;
    if (mode == 0) {
        number = f;
        status = 0;
    } else if (mode == -10) {
        if (PLT_OBJ_LOE(f) == 0) status = 0;
    } else if (mode == 10) {
        const int16_t p = number;
        if (p < 1 || p > count) return;
        if (p == f) {
            status = 0;
            return;
        }
        // Gap at p, the entry copied there, its old place closed.
        if (PLT_OBJ_VERSCHIEB(int16_t{1}, p) != 0) return;
        // The gap at p moves every entry from p upwards by one. With f = 5 and p = 2 the source is
        // now at 6; with f = 2 and p = 5 it is still at 2.
        const int16_t from = f >= p ? static_cast<int16_t>(f + 1) : f;
        if (current >= p) ++current;
        if (PLT_OBJ_KOPIE(from, p) != 0) return;
        // current must follow its object through all three steps. In the example with f = 5 and p
        // = 2, a current of 5 becomes 6 with the gap and 2 with the copy; a current of 7 becomes 8
        // and returns to 7 when place 6 is closed.
        if (current == from) current = p;
        if (PLT_OBJ_VERSCHIEB(int16_t{-1}, from) != 0) return;
        if (current > from) --current;
        status = 0;
    }
}

int16_t POBUNA(const char* name, int32_t name_len, const char* new_name, int32_t new_name_len) {
    const int16_t n = defined_object(object_name(name, name_len));
    PltObject o{};
    if (n <= 0 || PLT_OBJ_SATZ(int16_t{0}, n, o) != 0) return -1;
    std::memcpy(o.name, object_name(new_name, new_name_len).data(), 8);
    return PLT_OBJ_SATZ(int16_t{1}, n, o);
}

int16_t POBINF(const char* name, int32_t name_len, const char* text, int32_t text_len) {
    const int16_t n = defined_object(object_name(name, name_len));
    PltObject o{};
    if (n <= 0 || PLT_OBJ_SATZ(int16_t{0}, n, o) != 0) return -1;
    velk::set_field(o.text, 40, std::string_view(text, static_cast<size_t>(velk::field_length(text, text_len))));
    return PLT_OBJ_SATZ(int16_t{1}, n, o);
}

// On -1 the caller's value is left untouched; a negative length is reported as 0.
int16_t POBMEM(const char* name, int32_t name_len, int32_t& value) {
    const int16_t n = defined_object(object_name(name, name_len));
    if (n <= 0) return -1;
    // The byte count of the object's records is what a caller can use.
    value = std::max<int32_t>(MEM_TAB_LAENGE(PLT_OBJ_REF(n)), 0);
    return 0;
}

// Appends a call of an object to the current one. file_index 0 means this plot file, a higher one
// another file as numbered by POBDAT. Returns -1 on error and 0 without a record when the object
// lies outside the window.
int16_t PLOBJ2(const int16_t& mode, const int16_t& file_index, const char* name_in, int32_t name_len, const float& x_in,
               const float& y_in, const float& x_scale, const float& y_scale, const float& cosine, const float& sine) {
    if (file_index < -1) return -1;
    State& s = state();
    float x = x_in, y = y_in;
    PCHK_KOORD(x, y, "PLOBJ2", 6);
    const std::string name = object_name(name_in, name_len);
    // This search does not go through defined_object, so a placeholder made by an earlier call is
    // found and not created twice.
    const int16_t found = PLT_OBJ_SUCH(int16_t{0}, name.data(), 8);
    if (found <= 0 && file_index > 0) {
        // A placeholder remembers the file of an object defined elsewhere.
        const int16_t keep = static_cast<int16_t>(MEM_INFO(int16_t{5}));
        int16_t number = -9;
        // a failure leaves number -9, answered below
        (void)PLT_OBJ_NEU(int16_t{0}, name.data(), 8, 1e10f, 1e10f, -1e10f, -1e10f, int16_t{0}, number);
        PltObject o{};
        if (number <= 0 || PLT_OBJ_SATZ(int16_t{0}, number, o) != 0) {
            plotfile::fail("Objektverweis");
            if (keep > 0) PLT_OBJ_FREIPOS(keep);
            return -1;
        }
        // Since file_index is above 0 here, the state is at least 2; index 2 gives 3, the file
        // table number from which POBDAT derived it.
        o.state = static_cast<int16_t>(file_index + 1);
        PLT_OBJ_SATZ(int16_t{1}, number, o);
        if (keep > 0) PLT_OBJ_FREIPOS(keep);
    }
    // Bit 0 of mode widens the current extent by the called object's box, bit 1 asks for the
    // window test; with both set only the widening happens.
    if (file_index == 0 && (mode & 3) != 0) {
        float bx = 0, by = 0, w = 0, h = 0;
        float b[4];
        // For an unknown object or an empty box, width and height stay 0 and all four corners fall
        // on (x, y).
        if (found > 0 && PLT_OBJ_BOX(found, b[0], b[1], b[2], b[3]) == 0 && b[2] > b[0] && b[3] > b[1]) {
            bx = b[0] * x_scale;
            by = b[1] * y_scale;
            w = b[2] * x_scale - bx;
            h = b[3] * y_scale - by;
        }
        // The box is scaled, rotated, then shifted. A box from (0, 0) to (4, 2) with cosine 0 and
        // sine 1 at (10, 10) gives the corners (10, 10), (10, 14), (8, 14) and (8, 10).
        const float p1x = bx * cosine + x - by * sine, p1y = bx * sine + y + by * cosine;
        const float p2x = p1x + w * cosine, p2y = p1y + w * sine;
        const float p4x = p1x - h * sine, p4y = p1y + h * cosine;
        const float p3x = p2x - h * sine, p3y = p2y + h * cosine;
        if (mode & 1) {
            widen(p1x, p1y);
            widen(p2x, p2y);
            widen(p3x, p3y);
            widen(p4x, p4y);
        } else if (s.clipping) {
            // The limits are taken over all four corners because rotation or a negative scale can
            // make any of them the outermost. A box that just touches the window is kept.
            const float lx = std::min({p1x, p2x, p3x, p4x}), hx = std::max({p1x, p2x, p3x, p4x});
            const float ly = std::min({p1y, p2y, p3y, p4y}), hy = std::max({p1y, p2y, p3y, p4y});
            const float* win = s.window;
            if (hx < win[0] || lx > win[2] || hy < win[1] || ly > win[3]) return 0;
        }
    }
    // Each later test overrides the earlier ones, and a higher type also carries all fields of the
    // lower ones. A pure rotation at (0, 0) therefore gets 0x63 and still writes x, y and x_scale,
    // which a reader needs to find the cosine.
    uint8_t type = 0x60;
    if (x != 0 || y != 0) type = 0x61;
    if (x_scale != 1) type = 0x62;
    if (cosine != 1 || sine != 0) type = 0x63;
    if (std::fabs(x_scale) != y_scale) type = 0x64;
    Record r(type);
    // The pen is written only if bit 8 of mode is set, otherwise 0.
    r.byte(((mode >> 8) & 1) != 0 ? s.pen : 0).text(name, 8).byte(file_index);
    if (type >= 0x61) r.real(x).real(y);
    if (type >= 0x62) r.real(x_scale);
    if (type >= 0x63) r.real(cosine).real(sine);
    if (type >= 0x64) r.real(y_scale);
    return append(r);
}

int16_t PLOBJ(const int16_t& mode, const int16_t& file_index, const char* name, int32_t name_len, const float& x,
              const float& y, const float& scale, const float& cosine, const float& sine) {
    // A negative scale mirrors x only: -2 is passed on as -2 and 2, which PLOBJ2 can store without
    // a separate y_scale.
    const float y_scale = std::fabs(scale);
    return PLOBJ2(mode, file_index, name, name_len, x, y, scale, y_scale, cosine, sine);
}

// Takes the object as "file>object" or just "object". Status is 2 for blank text and -1 for a bad
// object name or a file that POBDAT cannot resolve.
void PLOBJD2(const int16_t& mode, const char* text, int32_t text_len, const int16_t& length, const float& x,
             const float& y, const float& x_scale, const float& y_scale, const float& cosine, const float& sine,
             int16_t& status) {
    int32_t n = std::min<int32_t>(length, text_len);
    // Without a length the text ends at a NUL, a backquote or 32 characters, less trailing blanks.
    if (length <= 0) {
        n = 0;
        while (n < text_len && n < 32 && text[n] != '\0' && text[n] != '`') ++n;
        while (n > 0 && text[n - 1] == ' ') --n;
    }
    n = std::clamp<int32_t>(n, 0, 32);
    const std::string all(text, static_cast<size_t>(n));
    if (all.find_first_not_of(' ') == std::string::npos) {
        status = 2;
        return;
    }
    // The last '>' separates, so "ab>cd" gives file "ab" and object "cd". With no file part the
    // index stays 0, this plot file.
    const size_t gt = all.find_last_of('>');
    std::string object = gt == std::string::npos ? all : all.substr(gt + 1);
    const std::string file = gt == std::string::npos ? std::string() : all.substr(0, gt);
    while (!object.empty() && object.back() == ' ') object.pop_back();
    while (!object.empty() && object.front() == ' ') object.erase(object.begin());
    if (object.empty() || object.size() > 8) {
        plotfile::fail("PLOBJD Syntax-Fehler>");
        status = -1;
        return;
    }
    int16_t index = 0;
    if (!file.empty() && POBDAT(file.data(), static_cast<int32_t>(file.size()), int16_t{0}, index) < 0) {
        status = -1;
        return;
    }
    PLOBJ2(mode, index, object.data(), static_cast<int32_t>(object.size()), x, y, x_scale, y_scale, cosine, sine);
    status = 0;
}

void PLOBJD(const int16_t& mode, const char* text, int32_t text_len, const int16_t& length, const float& x,
            const float& y, const float& scale, const float& cosine, const float& sine, int16_t& status) {
    const float y_scale = std::fabs(scale);
    PLOBJD2(mode, text, text_len, length, x, y, scale, y_scale, cosine, sine, status);
}

// Turns a file name into the index PLOBJ2 expects. Table numbers start at 1 and indexes at 0, so
// number 1 gives 0 and only a negative result means failure.
int16_t POBDAT(const char* file, int32_t file_len, const int16_t& length, int16_t& file_index) {
    int32_t n = length > 0 ? std::min<int32_t>(length, file_len) : velk::field_length(file, file_len);
    std::string name(file, static_cast<size_t>(std::max(n, 0)));
    if (const size_t nul = name.find('\0'); nul != std::string::npos) name.resize(nul);
    const int16_t number = FTB_DATEI(int16_t{2}, name.data(), static_cast<int32_t>(name.size()));
    if (number <= 0) {
        file_index = -1;
        return -1;
    }
    file_index = static_cast<int16_t>(number - 1);
    return file_index;
}
