// Foreign formats: text files in user-defined fixed-column formats. A
// format definition (a record file of list-store records) describes the
// kinds of records and their fields; a format instance cuts lines into
// field texts and converts them; a data-file object reads and writes the
// lines; the file object ties the three together for host programs.
#pragma once

#include <cstdint>

#include "block/lvs.h"
#include "velk/abi.h"

namespace sitelib {

constexpr int16_t kForeignVersion = 7500;
constexpr int32_t kForeignLineSize = 300;
constexpr int16_t kForeignMaxFields = 40;
constexpr int32_t kForeignMaxPieces = 200;
constexpr double kUndefinedReal = 1.0e300;
constexpr int32_t kUndefinedInteger = -2147483647 - 1;
constexpr int32_t kForeignKeySize = 166;  // protocol key: message number, qualified name

// Record types of a definition file.
constexpr int16_t kDefPhases = 1;
constexpr int16_t kDefRecord = 3;
constexpr int16_t kDefAssignments = 4;  // + application

// Data types of fields and parameters.
constexpr int16_t kTypeReal = 0;
constexpr int16_t kTypeText = 1;
constexpr int16_t kTypeInteger = 2;

struct ForeignLayout;  // a compiled record description

int32_t ff_obj_hand(const int16_t& message, void* record, void* a, void* b);
int32_t vbff_obj_hand(const int16_t& message, void* record, void* a, void* b);
int32_t fbff_obj_hand(const int16_t& message, void* record, void* a, void* b);
int32_t ffdat_hand(const int16_t& message, void* record, void* a, void* b);

}  // namespace sitelib

// ---- data-file object ----
VELK_EXPORT [[nodiscard]] int16_t FFDAT_AUF(const int16_t& line_mode, const char* name, int32_t name_len,
                                            const int16_t& flags);
VELK_EXPORT [[nodiscard]] int16_t FFDAT_ZU(const int16_t& mode, const int16_t& handle);
VELK_EXPORT int32_t FFDAT_INFO(const int16_t& key, const int16_t& handle);
// Line mode: the next line blank-filled into the buffer; its length + 2,
// or -1 at the end of the file (negative errors).
VELK_EXPORT [[nodiscard]] int32_t FFDAT_LES(const int16_t& handle, const velk::addr32_t& buffer, const int32_t& length);
VELK_EXPORT [[nodiscard]] int32_t FFDAT_SHR(const int16_t& handle, const velk::addr32_t& data, const int32_t& length);

// ---- format instance ----
VELK_EXPORT [[nodiscard]] int16_t FBFF_NEU(const int16_t& mode);
VELK_EXPORT [[nodiscard]] int16_t FBFF_LOE(const int16_t& mode, const int16_t& handle);
VELK_EXPORT int16_t FBFF_VBFF(const int16_t& mode, const int16_t& handle, int16_t& other);
VELK_EXPORT int16_t FBFF_DAT(const int16_t& mode, const int16_t& handle, int16_t& other);
VELK_EXPORT int16_t FBFF_PRT(const int16_t& mode, const int16_t& handle, int16_t& other);
VELK_EXPORT int16_t FBFF_DSLS_A(const int16_t& mode, const int16_t& handle, LvsControl& list,
                                sitelib::ForeignLayout& layout);
VELK_EXPORT int16_t FBFF_DSLS_Z(const int16_t& mode, const int16_t& handle, const char* line, int32_t line_len,
                                LvsControl& list, sitelib::ForeignLayout& layout);
VELK_EXPORT int16_t FBFF_DSLS_E(const int16_t& mode, const int16_t& handle, LvsControl& list,
                                sitelib::ForeignLayout& layout);
VELK_EXPORT int16_t FBFF_DSSH_A(const int16_t& mode, const int16_t& handle, LvsControl& list,
                                sitelib::ForeignLayout& layout);
VELK_EXPORT int16_t FBFF_DSSH_Z(const int16_t& mode, const int16_t& handle, char* line, int32_t line_len,
                                LvsControl& list, sitelib::ForeignLayout& layout);
VELK_EXPORT int16_t FBFF_DSSH_E(const int16_t& mode, const int16_t& handle, LvsControl& list,
                                sitelib::ForeignLayout& layout);
VELK_EXPORT int16_t FBFF_ZEILTEST(const int16_t& mode, const int16_t& handle, LvsControl& list, const char* line,
                                  int32_t line_len);

// ---- format definition ----
// Modes: 1 new file, 2 existing file, 11 new work copy, 12 existing file
// worked on as a copy. Handle, or -1 no object, -2 not opened, -3 not a
// record file, -4 another version.
VELK_EXPORT [[nodiscard]] int16_t VBFF_AUF(const int16_t& mode, const char* name, int32_t name_len,
                                           const int16_t& application);
VELK_EXPORT [[nodiscard]] int16_t VBFF_ZU(const int16_t& mode, const int16_t& handle);
VELK_EXPORT int16_t VBFF_FMTHINI(const int16_t& mode, const int16_t& handle, uint8_t* header);
VELK_EXPORT [[nodiscard]] int16_t VBFF_FMTHLES(const int16_t& mode, const int16_t& handle, uint8_t* header);
VELK_EXPORT [[nodiscard]] int16_t VBFF_FMTHSHR(const int16_t& mode, const int16_t& handle, const uint8_t* header);
VELK_EXPORT int32_t VBFF_INFO(const int16_t& key, const int16_t& handle);
VELK_EXPORT int16_t VBFF_AWNAME(const int16_t& mode, const int16_t& handle, char* name, int32_t name_len);
VELK_EXPORT int16_t VBFF_PHNAME(const int16_t& mode, const int16_t& handle, const int16_t& phase, char* name,
                                int32_t name_len);
VELK_EXPORT [[nodiscard]] int16_t VBFF_INFOTWR(const int16_t& mode, const int16_t& handle, const char* description,
                                               int32_t description_len);
VELK_EXPORT [[nodiscard]] int16_t VBFF_INFOTRD(const int16_t& mode, const int16_t& handle, char* name, int32_t name_len,
                                               char* description, int32_t description_len);
VELK_EXPORT [[nodiscard]] int16_t VBFF_SHR(const int16_t& mode, const int16_t& handle, int32_t& record,
                                           const velk::addr32_t& data, const int16_t& length, const int16_t& type);
VELK_EXPORT [[nodiscard]] int16_t VBFF_LES(const int16_t& mode, const int16_t& handle, int32_t& record,
                                           const velk::addr32_t& data, const int16_t& length, int16_t& type);
VELK_EXPORT [[nodiscard]] int16_t VBFF_LOE(const int16_t& mode, const int16_t& handle, const int32_t& record);
VELK_EXPORT int16_t VBFF_ART(const int16_t& mode, const int16_t& handle, const int16_t& type);
VELK_EXPORT int16_t VBFF_FBFF(const int16_t& mode, const int16_t& handle, int16_t& other);
VELK_EXPORT int16_t VBFF_DAT(const int16_t& mode, const int16_t& handle, int16_t& other);
VELK_EXPORT int16_t VBFF_PRT(const int16_t& mode, const int16_t& handle, int16_t& other);
// Mode 0 binds for import, 1 for export: 0, -1, -2, -3 or -10.
VELK_EXPORT int16_t VBFF_ZVAR(const int16_t& mode, const int16_t& handle, const char* parameter, int32_t parameter_len,
                              const int32_t& caller_value, const int32_t& variable);
VELK_EXPORT int16_t VBFF_DSLS(const int16_t& mode, const int16_t& handle, char* record_name, int32_t record_name_len);
VELK_EXPORT [[nodiscard]] int16_t VBFF_PHAUF(const int16_t& mode, const int16_t& handle, const int16_t& phase);
VELK_EXPORT int16_t VBFF_PHAS(const int16_t& mode, const int16_t& handle, const int16_t& phase, const char* group,
                              int32_t group_len);
VELK_EXPORT [[nodiscard]] int16_t VBFF_PHZU(const int16_t& mode, const int16_t& handle, const int16_t& phase);
VELK_EXPORT int16_t VBFF_DOPP(const int16_t& mode, const int16_t& source, int16_t& target);

// ---- file object ----
// Mode 1 import, 2 export. Handle, or -1, -2, -3, -5, -10. An export is
// written under a new name and replaces the data file when closed.
VELK_EXPORT [[nodiscard]] int16_t FF_AUF(const int16_t& mode, const char* definition, int32_t definition_len,
                                         const char* data, int32_t data_len, const int16_t& application);
VELK_EXPORT [[nodiscard]] int16_t FF_ZU(const int16_t& mode, const int16_t& handle);
VELK_EXPORT [[nodiscard]] int16_t FF_INFOTWR(const int16_t& mode, const int16_t& handle, const char* description,
                                             int32_t description_len);
VELK_EXPORT [[nodiscard]] int16_t FF_INFOTRD(const int16_t& mode, const int16_t& handle, char* name, int32_t name_len,
                                             char* description, int32_t description_len);
VELK_EXPORT int32_t FF_INFO(const int16_t& key, const int16_t& handle);
VELK_EXPORT int16_t FF_DSLS(const int16_t& mode, const int16_t& handle, char* record_name, int32_t record_name_len);
VELK_EXPORT int16_t FF_ZVAR(const int16_t& mode, const int16_t& handle, const char* parameter, int32_t parameter_len,
                            const int32_t& caller_value, const int32_t& variable);
VELK_EXPORT [[nodiscard]] int16_t FF_PHAUF(const int16_t& mode, const int16_t& handle, const int16_t& phase);
VELK_EXPORT int16_t FF_PHAS(const int16_t& mode, const int16_t& handle, const int16_t& phase, const char* group,
                            int32_t group_len);
VELK_EXPORT [[nodiscard]] int16_t FF_PHZU(const int16_t& mode, const int16_t& handle, const int16_t& phase);
VELK_EXPORT int16_t FF_PRT(const int16_t& mode, const int16_t& handle, const int16_t& protocol);
// Protocol keys: message number first, then the 164 bytes of the name.
VELK_EXPORT int32_t FF_PRTSORT(const void* first, const void* second, const int16_t& key_length);
VELK_EXPORT int16_t FF_MELDTXT(const int16_t& mode, const int16_t& number, int16_t& kind);
