// Embankment hatching: the strokes of an embankment computed from its
// definition list (two edge lines between named points and the hatching
// parameters). Nothing is drawn and no file is written.
#pragma once

#include <cstdint>

#include "block/lvs.h"
#include "sitelib/objrecords.h"
#include "velk/abi.h"

// The two leading arguments are not read. strokes has room for 2045
// entries; the head's stroke count is set. status: 0 strokes computed (also
// after warnings); a computation status (1..24; 12 the list is full, with
// the strokes it holds); 999 no memory or an edge's line files are not
// open; -250 a named point is not on its line; -1 the list lacks the lines
// or the parameter entry; another negative status of the list or record
// routines.
VELK_EXPORT void BOE_SRA_WC(const int16_t& ignored1, const int16_t& ignored2, LvsControl& definition,
                            sitelib::HatchingHeader& head, sitelib::Stroke* strokes, int16_t& status);
