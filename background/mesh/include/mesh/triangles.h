// Drawing the triangle mesh of a site-plan layer: each shared edge once
// (by the triangle with the lower record number), second-pass edges after
// the others, the active triangle again on top.
#pragma once

#include <cstdint>

#include "block/lvs.h"
#include "sitelib/linerecords.h"
#include "velk/abi.h"

// Drawing state 0 erase, 1 normal, 2 emphasised (as 1).
VELK_EXPORT void LDR_DREIALL(int16_t& state, int16_t& layer);
// Mode 0 active layer, 1 passive, 2 erase; selector 1: only triangles whose
// entry flag has bit 0. Result 0.
VELK_EXPORT int16_t LDR_ALL(const int16_t& mode, const int16_t& layer, const int16_t& selector);
// Reads triangle `ref.record` of the layer and draws it.
VELK_EXPORT int16_t LDR_ZEI(const int16_t& flags, sitelib::ObjectRef& ref);
// Draws one triangle from its list: -1 no triangle reference, -2 an item
// missing (nothing drawn). Flags bit 2 skips edges to lower-numbered or
// negative neighbours; with no bit besides 2 and 3 the triangle colours
// are chosen here.
VELK_EXPORT int16_t LDR_ZEIS(const int16_t& flags, const sitelib::ObjectRef& ref, LvsControl& list,
                             const int16_t& entry_word);
// The three corners (easting, northing, height each); -1 when one is missing.
VELK_EXPORT int16_t LDR_ECK(const int16_t& mode, LvsControl& list, double corners[9]);
// Triangle attributes: kind 0 colour 8, 2 colour 267, 1 and 3 colour 1.
VELK_EXPORT void LDR_GRATTR(const int16_t& kind, int16_t& width, int16_t& style, int16_t& colour);
