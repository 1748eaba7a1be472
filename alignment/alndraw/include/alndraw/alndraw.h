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
VELK_EXPORT [[nodiscard]] int16_t AXZ_VFLAG(const int16_t& mode, const int16_t& bit);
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
VELK_EXPORT [[nodiscard]] int16_t AXZ_MARK(const int16_t& mode, const int16_t& number);
// The main point nearest to a position within 20 pixels (found: 52-byte
// record of number, point, station, northing, easting, radius, parameter,
// bearing); status 0 found, 10 not. HPSUCH searches one open alignment
// (first 0 starts a new search).
VELK_EXPORT void AXHPSUCH(const int16_t& mode, const double& east, const double& north, void* found, int16_t& status);
// Lets the user pick main points and shows their coordinates until another
// input comes; `code` is the running item on entry and the code that ended
// the function on return (0 for codes from 30000 up). Always 0.
VELK_EXPORT int32_t AXHP_ZEIG(int16_t& code);
VELK_EXPORT void HPSUCH(const int16_t& first, const int16_t& number, const double& east, const double& north,
                        void* found, int16_t& status);

// Main-point labels.
VELK_EXPORT void AXZ_TXALL(const int16_t& mode);
VELK_EXPORT void AXZ_AXTXT(const int16_t& mode, const int16_t& number);
VELK_EXPORT void AXZ_HPTXT(const int16_t& kind, const int16_t& options, const int16_t& number, const int16_t& handle,
                           void* point, const void* previous, const float& width, const float& height,
                           const int16_t& colour);

// Information: element type code (mode bit 0 clear, 3 characters) or name
// (14) of |type|; `length` without trailing blanks.
VELK_EXPORT void ELTYP(const int16_t& mode, const int16_t& type, char* text, int32_t text_len, int16_t& length);
// Display masks in the current window: an alignment (1 when shown, the
// negative status when it has no information record), a parallel, an
// evaluated point (114-byte main-point record), a station range.
VELK_EXPORT int16_t IAXMSK(const int16_t& mode, const int16_t& number);
VELK_EXPORT int16_t IAXABMSK(const int16_t& mode, const int16_t& number, const float& distance);
VELK_EXPORT void AXZ_STMSK(const int16_t& mode, const int16_t& number, const void* point);
VELK_EXPORT void AXZ_AEMSK(const int16_t& mode, const int16_t& number, const float& distance, const double& start,
                           const double& end);

// Element information at picked points of a chosen alignment.
VELK_EXPORT void AX_ELMT();
// The table of the project's alignments; `number` the one left with Enter,
// else 0.
VELK_EXPORT void AX_DRULS(const int16_t& mode, int16_t& number);
// Enters every main point of an open alignment into a status table keyed
// by station; the number of main points or the reading's status.
VELK_EXPORT int16_t HP_LIST_FILL(const int16_t& mode, const int16_t& handle, const int16_t& table);
// The main-point table (flags bit 0 finer railway layout, bit 1 turnout
// rows): the row left with Enter in `record` (114 bytes, length = distance
// to the next row) and `row`; result the number of rows, else 0.
VELK_EXPORT int16_t HP_TABEL(const int16_t& flags, const int16_t& number, void* record, int16_t& row);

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
VELK_EXPORT [[nodiscard]] int16_t LGZ_LOE(const int16_t& handle);
VELK_EXPORT int32_t ZIEHL_HAND(const int16_t& message, void* record, void* a, void* b);

// Drawing menu: a code of the site-plan drawing menu (301 to 315 toggle
// option bits 0 to 14; 0 refreshes the check marks), the labelling menu,
// the text-alignment menu of one alignment, the parallels menu.
VELK_EXPORT void AZEICH(const int16_t& code);
VELK_EXPORT void ACHSBSR();
VELK_EXPORT void AXZ_ZEICH(const int16_t& mode, const int16_t& number);
VELK_EXPORT void AXPARA(const int16_t& mode);

// Point input. letters: 10-byte key-letter record (6 letters ended by ":",
// default letter, out: 16-bit ":" position, letter found). status 0 point,
// 1 menu item (code), 2 options list, 3 typed input.
VELK_EXPORT void GET_KOR(const int16_t& mode, void* letters, const int16_t& options, double& east, double& north,
                         int16_t& code, int16_t& last_code, int16_t& status);
// Two coordinates in mask `text` (0: 8129); 0 accepted, 10 cancelled.
VELK_EXPORT int16_t MSK2R8(const int16_t& window, int16_t& text, double& east, double& north);
// The characteristic point (1 to 5) of a project turnout nearest to a
// position within 20 pixels, 0 when none.
VELK_EXPORT int16_t WP_SUCH(const int16_t& flags, double& east, double& north, void* record, int32_t& turnout);
// Information boxes; flags 16 open, 1 fill, 64 wait, 32 close.
VELK_EXPORT int16_t HP_INFO(const int16_t& flags, const int16_t& zero, const int16_t& number, const int16_t& point);
VELK_EXPORT int16_t WP_INFO(const int16_t& flags, const int16_t& zero, const int16_t& point, const void* record);
VELK_EXPORT int16_t EP_INFO(const int16_t& flags, const int16_t& variant, const int16_t& kind, const double& east,
                            const double& north);
VELK_EXPORT int32_t GK_TIPP(const int16_t& message, void* record, void* a, void* b);

// Stations on alignments. Results: 30000 a point, 30001 typed, 30002 the
// options field, 9999 back, or a menu code.
VELK_EXPORT int16_t AXZ_STWAHL(const int16_t& mode, const int16_t& prompt, const int16_t& menu, int16_t& number,
                               float& distance, void* record);
VELK_EXPORT int16_t STA_WAHL(const int16_t& mode, const int16_t& prompt, const int16_t& menu, int16_t& spare,
                             const int16_t& difference_menu, int16_t& number, float& distance, void* record);
VELK_EXPORT int16_t AXZ_STABST(const int16_t& mode, const int16_t& prompt, const int16_t& menu, const int16_t& number,
                               const float& distance, const double& start, const double& end, double& result);
VELK_EXPORT int16_t AXZ_GETKOR(const int16_t& mode, const char* letters, int32_t letters_len, const int16_t& number,
                               const float& distance, int16_t& code, double& east, double& north, char* letter,
                               int32_t letter_len);
VELK_EXPORT void ZEI_STAT();
VELK_EXPORT int16_t STA_BEST(const int16_t& flags, const int16_t& number, const float& distance, const void* record);
// A push button of the current mask from a one-entry button text; the
// result cell is set to 1 when it is pressed. Handle, negative on failure.
VELK_EXPORT int16_t STA_KNOPF(const int16_t& marked, const int16_t& text, int16_t& cell, const int16_t& field);
VELK_EXPORT int32_t STA_KNHAND(const int16_t& message, void* record, void* a, void* b);

// Small points and constructions.
VELK_EXPORT int16_t AXZ_KLPKT(const int16_t& mode, const int16_t& prompt, const int16_t& spare,
                              const int16_t& station_prompt, const int16_t& station_menu, const int16_t& spare_cell,
                              const int16_t& difference_menu, const int16_t& distance_prompt,
                              const int16_t& distance_menu, int16_t& number, float& distance, void* record);
VELK_EXPORT int16_t AXZ_AXAB(const int16_t& mode, const int16_t& prompt, const int16_t& menu, const int16_t& number,
                             const float& distance, void* record);
VELK_EXPORT int32_t AXKP_ZEIG(int16_t& code);
VELK_EXPORT void AXZ_ORTHO(const int16_t& mode, double& east, double& north, int16_t& code, int16_t& status);
VELK_EXPORT void AXZ_POLAR(const int16_t& mode, double& east, double& north, int16_t& code, int16_t& status);
VELK_EXPORT void ORTHOMSK(const double& e1, const double& n1, const double& e2, const double& n2,
                          const double& abscissa);
VELK_EXPORT void POLARMSK(const double& east, const double& north, const double& direction);

// Distance measuring.
VELK_EXPORT void AB_PK_PK();
VELK_EXPORT void AB_AX_PK();
VELK_EXPORT void AB_ERGMSK(const double& e1, const double& n1, const double& e2, const double& n2,
                           const double& distance);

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
