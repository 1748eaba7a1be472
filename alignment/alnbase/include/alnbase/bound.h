// The routines NEEDSYMB binds by index, typed as their libraries export
// them. Every caller casts a bound address to one of these; the test build,
// where both sides' headers meet, checks each against the export's own
// declaration.
#pragma once

#include <cstdint>

namespace alnbase::bound {

// Library 1, the alignment drawing library.
using Awahl = void (*)(const int16_t& mode, const int16_t& prompt, int16_t& number, float& offset, int16_t& status);
using AxzStwahl = int16_t (*)(const int16_t& mode, const int16_t& prompt, const int16_t& menu, int16_t& number,
                              float& distance, void* record);
using AxzStabst = int16_t (*)(const int16_t& mode, const int16_t& prompt, const int16_t& menu, const int16_t& number,
                              const float& distance, const double& start, const double& end, double& result);
using AxzMark = int16_t (*)(const int16_t& mode, const int16_t& number);
using AxzFlag = int16_t (*)(const int16_t& mode, const int16_t& bit);
using KonAchs = int16_t (*)(const int16_t& element, const int16_t& number, const float& offset);

// Library 2, the site-plan library.
using LpdSta = void (*)(const int16_t& mode, const int16_t& data_type, int16_t& state, uint8_t* flags, int16_t& status);
using LpPktinf32 = int16_t (*)(const int16_t& mode, const int32_t& mask, int32_t& reference, char* number,
                               int32_t number_len);
using FschLpfen = int16_t (*)(const int16_t& mode, const int16_t& handle, double& x1, double& y1, double& x2,
                              double& y2);
using FschObj = int16_t (*)(const int16_t& mode, const int16_t& key);
using ZeiMen = void (*)(const int16_t& unused, int16_t& status);

// Library 3, the point database.
using Pkfksu = int32_t (*)(const double& x, const double& y, float& r, const int16_t& mode);
using Pktrdi = void (*)(const int16_t& mode, int32_t& index, char* number, int32_t number_len, double& easting,
                        double& northing, double& height, int16_t* attributes, char* remark, int32_t remark_len,
                        int16_t& status);
using Pkfmsk = void (*)(const int16_t& kind, const int16_t& param);

// Library 4, the point management.
using PktList = int32_t (*)(const int16_t& options, const int32_t& start);

}  // namespace alnbase::bound
