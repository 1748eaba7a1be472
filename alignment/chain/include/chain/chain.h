// Station data along alignments: gradient, cross-fall, width and
// superelevation files, space stations, lists, station lists, polylines,
// curve bands and carriers. Every argument is passed by reference; a text
// argument is followed by its length.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "velk/abi.h"

namespace chain {

#pragma pack(push, 1)
// One grade-change point of a gradient file with its vertical-curve data
// (offsets relative to the point).
struct GraPoint {
    double station;
    double height;
    int16_t kind;
    double par[5];  // P, T1/L1, T2/L2, T3, T4
    double dx_prev, dx_next;
    double dh_prev, dh_next;
    int16_t flags;  // 1 curve data, 2 backward pair unit, 4 forward pair unit, 16 high/low point
    double dg, tb, ta;
    double entry_ext, exit_ext;
    double h_start, h_end;
    double arc;
    double cx, cy;
    double hx, hy;
};
static_assert(sizeof(GraPoint) == 188, "gradient point record");

// What GRA_TSTRI hands out: the point and its surroundings.
struct GraWalk {
    GraPoint point;
    double slope_start, slope_end;
    double prev_station, prev_height;
    double next_station, next_height;
    double grade_back, grade_fwd;
};
static_assert(sizeof(GraWalk) == 252, "walk record");

struct QueElement {
    double station;
    double value;
    int16_t kind;  // ramp kind 1..10
    int16_t unit;  // 1 percent, 2 degrees
    int16_t flag;
};
static_assert(sizeof(QueElement) == 22, "cross-fall element");

struct BrtElement {
    int16_t code;
    double station;
    double width;
    double constant;  // VS: the tangent length
    int16_t axis2;
    double approx;
    double distance;
};
static_assert(sizeof(BrtElement) == 44, "width element");

struct RaumElement {
    int16_t type;  // 0 straight, 1 parabola, 2 arc, 3 entry, -3 exit transition
    double plan_start, plan_end;
    double space_start, space_end;
    double geo[4];
    double radius;
};
static_assert(sizeof(RaumElement) == 74, "conversion element");

struct TrgRecord {
    char type[2];
    double station;
    double length1;
    double length2;
    char point_kind;
};
static_assert(sizeof(TrgRecord) == 27, "carrier record");

// The state blocks a caller copies into a reader object with message 100.
// A block's file handle passes to the object: from then on the object closes
// it (its last release, a new open), never the caller. The object refuses
// (-1, nothing taken) a handle that is not an open file or that another
// reader object holds; 0 means no file.

// Width object (134 bytes).
struct BrtState {
    int16_t refs;       // reference count
    int32_t next_line;  // file position of the next line
    int16_t line;       // line counter
    int16_t axis1, axis2;
    int16_t file;
    int16_t kind, prev_kind;  // current and previous statement kinds (9 end of file)
    int16_t code;             // result code
    double requested;         // requested station
    double prev_station, station;
    double approx;
    double last_eval;
    double width;  // result width
    double prev_width, cur_width;
    double difference;
    double last_width;
    double constant;
    double distance;  // distance, or the tangent length of VS
    float sign;
    int16_t opened1, opened2;  // alignments the object opened
    uint8_t fatal, geo_said;
    double section;
};
static_assert(sizeof(BrtState) == 134, "width state block");
static_assert(offsetof(BrtState, file) == 12 && offsetof(BrtState, requested) == 20 &&
                  offsetof(BrtState, sign) == 116 && offsetof(BrtState, fatal) == 124 &&
                  offsetof(BrtState, section) == 126,
              "width state block fields");

// Cross-fall object (73 bytes): the window E0, E1, E2 (E1 is the current
// statement), file handle, reference count, line counter and the window's
// flags (bit 0: E0 is a statement before E1, bit 1: end of file reached).
struct QueState {
    QueElement e[3];
    int16_t file;
    int16_t refs;
    int16_t line;
    uint8_t flags;
};
static_assert(sizeof(QueState) == 73, "cross-fall state block");

// Superelevation statement entry (24 bytes) and result block (32 bytes, message 109).
struct UebEntry {
    double station;
    float v1, v2;
    int16_t speed;
    float deficiency;
    char code[2];
};
static_assert(sizeof(UebEntry) == 24, "statement entry");
struct UebResult {
    double station;
    float v1, v2;
    int16_t speed;
    float deficiency;
    int16_t kind;
    float rate1, rate2;
};
static_assert(sizeof(UebResult) == 32, "result block");
static_assert(offsetof(UebResult, speed) == 16 && offsetof(UebResult, deficiency) == 18 &&
                  offsetof(UebResult, kind) == 22 && offsetof(UebResult, rate1) == 24 &&
                  offsetof(UebResult, rate2) == 28,
              "result block fields");

// Superelevation object (108 bytes).
struct UebState {
    UebEntry e[3];
    UebResult res;
    int16_t file;
    int16_t line;
};
static_assert(sizeof(UebState) == 108, "superelevation state block");

// Space-station object (81 bytes): the current element and its number. The
// conversion table is the object's own (built by its open); a table handle
// in the block is not taken, and the last three bytes are unused.
struct RaumState {
    RaumElement current;
    int16_t number;
    int16_t table;
    uint8_t unused[3];
};
static_assert(sizeof(RaumState) == 81, "space-station state block");
#pragma pack(pop)

#pragma GCC visibility push(default)
// Where the library's message boxes go: text number and the finished text.
// Default (nullptr) shows them with MLD_ALLG.
using MessageSink = void (*)(int16_t number, const std::string& text);
void set_message_sink(MessageSink sink);
// For tests: closes every file, forgets every object and the once-flags.
void reset();
#pragma GCC visibility pop

// The station NEXTST answers once a station list cannot be read on (memory
// refused): above every station, as the end is, but not the end (1e20) of
// a list read whole. Every later call answers it until the list is closed.
constexpr double kStationsFailed = 2e20;

}  // namespace chain

// ---- Messages ----
VELK_EXPORT int16_t STAT_MELD(const int16_t& k, const int16_t& line, const char* name, int32_t name_len);

// ---- Gradient files ----
VELK_EXPORT [[nodiscard]] int16_t GRA_AUF(const int16_t& mode, const int16_t& axis, const int16_t& fileno);
VELK_EXPORT int16_t GRA_HAND(const int16_t& unused, const int16_t& axis, const int16_t& fileno);
VELK_EXPORT int16_t GRA_CHK(const int16_t& mode, const int16_t& slot);
VELK_EXPORT [[nodiscard]] int16_t GRA_ZU(const int16_t& unused, const int16_t& slot);
VELK_EXPORT int16_t GRA_UNIT(const int16_t& unused, const int16_t& slot);
VELK_EXPORT [[nodiscard]] int16_t GRA_TSLES(const int16_t& unit, void* record);
VELK_EXPORT int16_t GRA_ATYP(const char* code, int32_t code_len);
VELK_EXPORT void GRA_CODE(char* code, int32_t code_len, const int16_t& kind);
VELK_EXPORT int16_t GRA_NPAR(const int16_t& kind);
VELK_EXPORT void GRAAUF(const int16_t& mode, const int16_t& axis, const int16_t& fileno, int16_t& status);
VELK_EXPORT [[nodiscard]] int16_t GRAZU();
VELK_EXPORT void GRAD(const int16_t& unused, const double& station, double& height, int16_t& status);

VELK_EXPORT int16_t GRA_KLPKT(const int16_t& mode, const int16_t& slot, const double& station, double& height,
                              double& slope, double& curvature);
VELK_EXPORT int16_t GRA_ADAT(void* record);
VELK_EXPORT int16_t GRA_HOEH(void* record, const double& station, double& height, double& slope, double& curvature);
VELK_EXPORT int16_t GRA_HOCH(void* record, double& station, double& height);
VELK_EXPORT int16_t GRA_BLEN(void* record, const double& station, double& length);
VELK_EXPORT int16_t GRA_APOL(const int16_t& mode, void* record, const double& from, const double& to,
                             const double& step, double* x, double* y, const int16_t& nmax);
VELK_EXPORT int16_t GRA_TSTRI(const int16_t& mode, const int16_t& slot, double& station, void* out);

VELK_EXPORT [[nodiscard]] int16_t GRA_TSSHR(const int16_t& unit, const void* record);
VELK_EXPORT [[nodiscard]] int16_t GRA_TSWR(const int16_t& unit, const double& station, const double& height,
                                           const double& parameter);
VELK_EXPORT int16_t GRA_PRDAX(const int16_t& mode, int16_t& number);

// ---- Cross-fall files ----
VELK_EXPORT [[nodiscard]] int16_t QUE_AUF(const int16_t& flags, const int16_t& axis, const int16_t& fileno);
VELK_EXPORT int16_t QUE_HAND(const int16_t& unused, const int16_t& axis, const int16_t& fileno);
VELK_EXPORT [[nodiscard]] int16_t QUE_ZU(const int16_t& unused, const int16_t& handle);
VELK_EXPORT [[nodiscard]] int16_t QUE_HPLES(const int16_t& mode, const int16_t& convert, const int16_t& handle,
                                            void* element);
VELK_EXPORT int16_t QUE_KLPKT(const int16_t& mode, const int16_t& convert, const int16_t& handle, void* element);
VELK_EXPORT int16_t QUE_FAVERW(const int16_t& unused, const int16_t& convert, const int16_t& handle,
                               const double& station, int16_t& kind, double& twist);
VELK_EXPORT int16_t QUE_KLP_3HP(const int16_t& unused, const void* window, void* element);
VELK_EXPORT int16_t UMR_NEIG(const int16_t& mode, const double& value, double& result);
VELK_EXPORT void QUEAUF(const int16_t& mode, const int16_t& axis, const int16_t& fileno, int16_t& status);
VELK_EXPORT void QUEZU();
VELK_EXPORT void QUER(const int16_t& mode, double& station, float& value, int16_t& status);

// ---- Width files ----
VELK_EXPORT [[nodiscard]] int16_t BRT_AUF(const int16_t& mode, const int16_t& axis, const int16_t& fileno);
VELK_EXPORT [[nodiscard]] int16_t BRT_ZU(const int16_t& unused, const int16_t& handle);
VELK_EXPORT int16_t BRT_HAND(const int16_t& unused, const int16_t& axis, const int16_t& fileno);
VELK_EXPORT int16_t BRT_KLPKT(const int16_t& mode, const int16_t& handle, double& station, double& width,
                              int16_t& code);
VELK_EXPORT [[nodiscard]] int16_t BRT_HPLES(const int16_t& mode, const int16_t& handle, double& station, void* element);
VELK_EXPORT void BRTAUF(const int16_t& mode, const int16_t& axis, const int16_t& fileno, int16_t& status);
VELK_EXPORT void BR2AUF(const int16_t& mode, const int16_t& axis, const int16_t& fileno, int16_t& status);
VELK_EXPORT void BRTZU();
VELK_EXPORT void BR2ZU();
VELK_EXPORT void BREITE(const int16_t& mode, double& station, float& width, int16_t& status);
VELK_EXPORT void BREIT2(const int16_t& mode, double& station, float& width, int16_t& status);

// ---- Superelevation files and ramp shapes ----
VELK_EXPORT [[nodiscard]] int16_t UEB_AUF(const int16_t& unused, const int16_t& axis, const int16_t& fileno);
VELK_EXPORT [[nodiscard]] int16_t UEB_ZU(const int16_t& handle);
VELK_EXPORT int16_t UEB_KLPKT(const int16_t& handle, const int16_t& unused, const double& station, float& value1,
                              float& value2, int16_t& kind, int16_t& speed, float& deficiency);
VELK_EXPORT [[nodiscard]] int16_t UEB_HPLES(const int16_t& handle, const int16_t& mode, double& station, float& value1,
                                            float& value2, int16_t& kind, int16_t& speed, float& deficiency);
VELK_EXPORT int16_t UEB_RASTEI(const int16_t& handle, const double& station, float& ramp, float& gradient1,
                               float& gradient2);
VELK_EXPORT int16_t L_ZEIL(const int16_t& handle, const char* name, int32_t name_len, int16_t& line, double& station,
                           float& value1, float& value2, char* code, int32_t code_len, int16_t& speed,
                           float& deficiency);
VELK_EXPORT double SINRP(const double& x, const double& q0, const double& l, const double& dq);
VELK_EXPORT double COSRP(const double& x, const double& q0, const double& l, const double& dq);

// ---- Space stations ----
VELK_EXPORT [[nodiscard]] int16_t RAUM_AUF(const int16_t& unused, const int16_t& axis, const int16_t& fileno);
VELK_EXPORT [[nodiscard]] int16_t RAUM_ZU(const int16_t& unused, const int16_t& handle);
VELK_EXPORT int16_t GET_STAT(const int16_t& mode, const int16_t& handle, const double& station_in, double& station_out,
                             int16_t& index);
VELK_EXPORT int16_t GET_ELEMENT(const int16_t& unused, const int16_t& handle, const int16_t& number, void* element);
VELK_EXPORT int16_t ANZ_ELEMENT(const int16_t& unused, const int16_t& handle);

// ---- Lists, station lists, polylines, curve bands, carriers ----
VELK_EXPORT void LISAUF(const int16_t& unused, const char* name, int32_t name_len, const int16_t& column,
                        const int16_t& interpolate, int16_t& status);
VELK_EXPORT void LISZU();
VELK_EXPORT void DLISDAT(const int16_t& mode, double& station, double& value, int16_t& status);
VELK_EXPORT void LISDAT(const int16_t& mode, double& station, float& value, int16_t& status);
VELK_EXPORT void STATOP(const int16_t& mode, const int16_t& axis, const int16_t& fileno, int16_t& status);
VELK_EXPORT void RSTATOP(const int16_t& mode, const int16_t& axis, const int16_t& fileno, int16_t& status);
VELK_EXPORT void STATRL(const double& start, const double& step);
VELK_EXPORT void NEXTST(const int16_t& mode, double& station);
VELK_EXPORT void STATZU();
VELK_EXPORT void POLYKR(const int16_t& mode, const int16_t& unit, double& length, int16_t& status);
VELK_EXPORT void POLYHP(const int16_t& mode, double& station, double& easting, double& northing, double& cosine,
                        double& sine, double& segment, int16_t& status);
VELK_EXPORT void POLYZU();
VELK_EXPORT void KRVAUF(const int16_t& mode, const int16_t& axis, const int16_t& fileno, int16_t& status);
VELK_EXPORT void KRVZU();
VELK_EXPORT void KURVE(const int16_t& mode, double& station, double& radius, double& parameter, int16_t& status);
VELK_EXPORT [[nodiscard]] int16_t TRG_AUF(const int16_t& unused, const int16_t& axis, const int16_t& fileno);
VELK_EXPORT [[nodiscard]] int16_t TRG_ZU(const int16_t& unused, const int16_t& handle);
VELK_EXPORT [[nodiscard]] int16_t TRG_READ(const int16_t& mode, const int16_t& handle, void* record);
VELK_EXPORT double SEI_BESCH(const double& speed, const double& radius, const double& vertical_radius,
                             const double& grade_angle, const double& cant_angle);
