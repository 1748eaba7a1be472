// Mask fields of the site plan that check a typed value against a table
// and let the user pick it there: a code with its designation, a layer, a
// line style, a map sheet, a macro line, and a wrapper that shows another field blank while its value means "empty".
// Address arguments are 32-bit cells holding the address of the caller's
// variable; the caller binds the field with MSK_FELD and deletes it with
// the mask.
#pragma once

#include <cstdint>

#include "velk/abi.h"

// Code of the data type on field n (0 to 9999) and, with flag bit 0, its
// designation on n + 1 (40 characters; 0: the field keeps its own). Flag
// bit 1 accepts codes the code table lacks, bit 2 then adds such a code
// with its designation when the mask ends, bit 8 offers no choice from the
// table. The object's handle; below 0 when a part could not be made (the
// object is deleted then).
VELK_EXPORT int16_t MAF_DKOD(const int16_t& flags, const int16_t& data_type, const velk::addr32_t& code,
                             const velk::addr32_t& designation, const int16_t& field);
// Layer name on field n (14 characters) checked against the layer table,
// with flag bit 1 its long name on n + 1 (40; 0: the field keeps its own).
// Flag bit 0 opens the table for writing and accepts names it lacks; bit 8
// lets the long name be typed. The object's handle.
VELK_EXPORT int16_t MAF_SCHI(const int16_t& flags, const velk::addr32_t& name, const velk::addr32_t& long_name,
                             const int16_t& field);
// Line-style name (8 characters) checked against the active line-style
// table; a blank name is accepted. Mode 0 only (else 0): the handle.
VELK_EXPORT int16_t MAF_DBEZ(const int16_t& mode, const velk::addr32_t& name, const int16_t& field);
// Sheet name (12 characters) checked against the sheet table; a name the
// table lacks starts blank. Flag bit 0 shows the sheet's scale, angle,
// width and height on n + 1 to n + 4 (not written back), bit 4 offers a
// second button (key 3000 + n) to pick the sheet in the graphics, bit 8
// checks nothing and offers no choice, bit 12 accepts a blank name.
VELK_EXPORT int16_t MAF_BLAT(const int16_t& flags, const velk::addr32_t& name, const int16_t& field);
// Macro-line name (8 characters) on field n, chosen from the list of the
// macro lines of VELK.LIN (the field is greyed when the list cannot be
// built); with flag bit 1 its description on n + 1 (40; 0: the field keeps
// its own), taken from the list whenever the name changes. The object's
// handle, or the negative status of a part that could not be made.
VELK_EXPORT int16_t MAF_MLIN(const int16_t& flags, const velk::addr32_t& name, const velk::addr32_t& description,
                             const int16_t& field);
// Wraps the field object: while the value (length bytes) equals the
// reference (flag bit 1: differs from it) the field is greyed and, with
// flag bit 0, shown and read as blanks; the default (its length) is then
// copied into the target when both are given. The object's handle.
VELK_EXPORT int16_t MAF_LEER(const int16_t& flags, const int16_t& wrapped, const velk::addr32_t& value,
                             const velk::addr32_t& reference, const int16_t& length, const velk::addr32_t& target,
                             const velk::addr32_t& default_value, const int16_t& default_length);
