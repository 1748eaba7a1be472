// Alignment drawing: the drawing state (which alignments and parallels are
// drawn, labelled, marked; the active alignment), drawing alignments and
// parallels into the site plan with their main-point symbols and labels,
// the alignment choice, alignment elements of the construction display
// list and the rubber-band feedback of the constructions.
//
// Option word (project record 10403): bit 0 alignments shown, 1 parallels
// shown, 2 main-point labels shown, 15 transient (an alignment field marks
// its alignment). Display bits of an alignment (AX_BFLAG): 0 marked,
// 1 drawn, 2 labelled.
#pragma once

#include <cstdint>

#include "velk/abi.h"

// State.
VELK_EXPORT void AXZ_INI(const int16_t& mode);
// 0 reset, 1 load from the project file, 2 save.
VELK_EXPORT void ASTATUS(const int16_t& mode);
// 1 when the alignment (offset 0) or its parallel is drawn; `shown` gets
// option bit 0 (alignment) or 1 (parallel).
VELK_EXPORT int32_t AXZEIV(const int16_t& number, const float& offset, uint8_t& shown);
// 0 draw, 1 remove one, 2 remove all parallels, 3 reverse sides, 11 first
// and 12 next table entry (number -1 past the end).
VELK_EXPORT void ZEITAB(const int16_t& mode, int16_t& number, float& offset);
// Mode 0 test, 1 set, 2 clear bit 0, 1, 2 or 15 of the option word.
VELK_EXPORT int16_t AXZ_FLAG(const int16_t& mode, const int16_t& bit);
VELK_EXPORT int16_t AXZ_VFLAG(const int16_t& mode, const int16_t& bit);
VELK_EXPORT void AXFLAG(const int16_t& mode, uint8_t& value);
// Shows message `text` of this library: always 1.
VELK_EXPORT int32_t GCFEHL(const int16_t& text, const char* insert, int32_t insert_len, const int16_t& length);

// Active alignment and choice.
VELK_EXPORT void SETAKT(const int16_t& number);
VELK_EXPORT void GETAKT(int16_t& number);
VELK_EXPORT void SETAKTAB(const int16_t& number, const float& offset);
VELK_EXPORT void GETAKTAB(int16_t& number, float& offset);
VELK_EXPORT double GETAWD(const int16_t& i);
VELK_EXPORT void GETAXINFO(char* text, int32_t text_len);
VELK_EXPORT void AWAHL(const int16_t& mode, const int16_t& prompt, int16_t& number, float& offset, int16_t& status);
VELK_EXPORT void GAWAHL(const int16_t& kind, const double& east, const double& north, int16_t& number, float& offset,
                        int16_t& status);
VELK_EXPORT void AXZ_AKTAX(const int16_t& mode, const int16_t& number);

// Drawing. Mode word of AXZ_LIN/AXZ_LINS: units digit 0 erase, 1 normal,
// 2 highlight; 0x100 labels; 0x4000 keep the current colour.
VELK_EXPORT void AXALL();
VELK_EXPORT void AXZ_ALL(const int16_t& mode);
VELK_EXPORT void AXZ_LIN(const int16_t& mode, const int16_t& number, const float& offset);
VELK_EXPORT void AXZ_LINS(const int16_t& mode, const int16_t& number, const float& offset, const double& from,
                          const double& to);
VELK_EXPORT void INAKT(const int16_t& mode, const int16_t& number);
VELK_EXPORT void AXHPZCH(const int16_t& kind, const double& east, const double& north, const float& angle);
VELK_EXPORT int16_t AXZ_MARK(const int16_t& mode, const int16_t& number);
// The main point nearest to a position within 20 pixels (found: 52-byte
// record of number, point, station, northing, easting, radius, parameter,
// bearing); status 0 found, 10 not. HPSUCH searches one open alignment
// (first 0 starts a new search).
VELK_EXPORT void AXHPSUCH(const int16_t& mode, const double& east, const double& north, void* found, int16_t& status);
VELK_EXPORT void HPSUCH(const int16_t& first, const int16_t& number, const double& east, const double& north,
                        void* found, int16_t& status);

// Main-point labels.
VELK_EXPORT void AXZ_TXALL(const int16_t& mode);
VELK_EXPORT void AXZ_AXTXT(const int16_t& mode, const int16_t& number);
VELK_EXPORT void AXZ_HPTXT(const int16_t& kind, const int16_t& options, const int16_t& number, const int16_t& handle,
                           void* point, const void* previous, const float& width, const float& height,
                           const int16_t& colour);

// Construction display elements.
VELK_EXPORT int16_t KON_ACHS(const int16_t& element, const int16_t& number, const float& offset);
VELK_EXPORT int16_t KON_ACHSB(const int16_t& element, const int16_t& number, const float& offset, const double& from,
                              const double& to);
VELK_EXPORT int16_t KON_ACHSF(const int16_t& element, const int16_t& number, const float& offset, const double& from,
                              const double& to);
VELK_EXPORT int16_t KON_AXRD(const int16_t& element, const int16_t& mode, int16_t& number, float& offset, double& from,
                             double& to);
// Drawing routines the display list calls (1 draw, 0 erase).
VELK_EXPORT void KON_AX(const int32_t& mode, void* block, const int16_t& size);
VELK_EXPORT void KON_TX(const int32_t& mode, void* block, const int16_t& size);
VELK_EXPORT int16_t KON_GLINIE(const int16_t& element, const double& e1, const double& n1, const double& e2,
                               const double& n2);
VELK_EXPORT int16_t KON_TEXT(const int16_t& element, const double& east, const double& north, const char* text,
                             int32_t text_len, const int16_t& length, const int16_t& flags, const float& c,
                             const float& s);

// Rubber bands: creators return the object handle (0 or less: none).
VELK_EXPORT int16_t LGZ_AXAB(const int16_t& flags, const int16_t& kind, const int16_t& number, const double& distance,
                             const double& reference);
VELK_EXPORT int16_t LGZ_KORD(const int16_t& mode, const int16_t& colour, const int16_t& flag, const double& east,
                             const double& north);
VELK_EXPORT int16_t LGZ_ORTH(const int16_t& mode, const double& east, const double& north, const double& c1,
                             const double& c2, const double& foot_east, const double& foot_north);
VELK_EXPORT int16_t LGZ_RADI(const int16_t& mode, const double& east, const double& north, const int16_t& colour);
VELK_EXPORT int16_t LGZ_GETP(const int16_t& mode, const int16_t& handle, void* buffer);
VELK_EXPORT int16_t LGZ_LOE(const int16_t& handle);
VELK_EXPORT int32_t ZIEHL_HAND(const int16_t& message, void* record, void* a, void* b);

VELK_EXPORT void VERS_ALNDRAW(char* text, int32_t text_len, const int16_t& mode);

#pragma GCC visibility push(default)
namespace alndraw {
// For tests: the whole state back to its load-time values.
void reset();
// For tests: sees every label text as it is drawn (nullptr stops).
using LabelRecorder = void (*)(const char* text, int length, double east, double north, float cs, float sn);
void set_label_recorder(LabelRecorder fn);
}  // namespace alndraw
#pragma GCC visibility pop
