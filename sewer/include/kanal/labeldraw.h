// The label blocks of the network drawing: manhole, pipe, numbers, start
// and end values of one record, as site-plan texts.
#pragma once

#include <cstdint>

#include "kanal/network.h"
#include "kanal/record.h"
#include "velk/abi.h"

// All label blocks of the record, in the order manhole, pipe, numbers,
// start values, end values. Result 0.
VELK_EXPORT int16_t KG_TEXT(const int16_t& mode, const VS& header, const IS& record);
// One label block each; nothing when its point lies outside the view or
// no item is switched on. Result 0.
VELK_EXPORT int16_t KG_SCHA(const int16_t& mode, const VS& header, const IS& record);
VELK_EXPORT int16_t KG_HALT(const int16_t& mode, const VS& header, const IS& record);
VELK_EXPORT int16_t KG_NUMM(const int16_t& mode, const VS& header, const IS& record);
VELK_EXPORT int16_t KG_SANF(const int16_t& mode, const VS& header, const IS& record);
VELK_EXPORT int16_t KG_SEND(const int16_t& mode, const VS& header, const IS& record);
