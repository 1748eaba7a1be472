// Masks, field objects, menus and tables of the area management. All
// arguments by reference; "kind" is the host kind (1 or 2). Address
// arguments (velk::addr32_t) hold the address of the caller's value.
#pragma once

#include <cstdint>

#include "velk/abi.h"

// ---- Field objects: the handle or a negative status.
VELK_EXPORT int16_t FLB_MAF_FLNAME(const int16_t& mode, const int16_t& kind, const int16_t& table,
                                   const velk::addr32_t& name, const int16_t& field);
VELK_EXPORT int16_t FLB_MAF_TFNAME(const int16_t& mode, const int16_t& kind, const int16_t& table,
                                   const velk::addr32_t& name, const int16_t& field);
VELK_EXPORT int16_t FLB_MAF_SOLLIST(const int16_t& mode, const int16_t& kind, const velk::addr32_t& target,
                                    const velk::addr32_t& use, const velk::addr32_t& computed,
                                    const velk::addr32_t& difference, const double& permitted, const int16_t& field);
VELK_EXPORT int16_t FLB_MAF_FLVZ(const int16_t& mode, const velk::addr32_t& absolute, const velk::addr32_t& value,
                                 const int16_t& negative, const int16_t& field);
// circles: two 16-bit entries of the construction display list.
VELK_EXPORT int16_t FLB_MAF_SOLLKOOR(const int16_t& mode, const int16_t& kind, const velk::addr32_t& target,
                                     const velk::addr32_t& lower, const velk::addr32_t& easting,
                                     const velk::addr32_t& northing, const velk::addr32_t& link, const int16_t* circles,
                                     const int16_t& field);
VELK_EXPORT int16_t FLB_BUT_TF(const int16_t& mode, const int16_t& kind, const int16_t& text, const int16_t& key,
                               const int16_t& field);
VELK_EXPORT [[nodiscard]] int16_t FLB_BUT_BESCHR(const int16_t& mode, const int16_t& kind, const int16_t& text,
                                   const int16_t& read_only, const velk::addr32_t& lines, const int16_t& field);
// 1 OK, 0 cancelled, or a negative status.
VELK_EXPORT [[nodiscard]] int16_t FLB_BESCHR_MSK(const int16_t& read_only, const int16_t& kind, const velk::addr32_t& lines,
                                   int16_t& changed);
VELK_EXPORT int16_t FLB_TF_LISTE(const int16_t& mode, const int16_t& kind, const int16_t& key);
// 1 when another entry was picked.
VELK_EXPORT int16_t FLB_FLNAME_WAHL(const int16_t& mode, const int16_t& kind, const int16_t& table, int16_t& entry);
VELK_EXPORT int16_t FLB_TFNAME_WAHL(const int16_t& mode, const int16_t& kind, const int16_t& table, int16_t& entry);

// ---- Result mask of a batch of partial areas.
VELK_EXPORT [[nodiscard]] int16_t FLB_TFSTP_AUF(const int16_t& mode, const int16_t& kind, const int16_t& table, int16_t& count,
                                  double& sum, double& reduced);
VELK_EXPORT int16_t FLB_TFSTP_BEARB(const int16_t& mode, const int16_t& kind, const int16_t& table,
                                    const int16_t& computation, const int16_t& mask, int16_t& changed);
VELK_EXPORT [[nodiscard]] int16_t FLB_TFSTP_ZU(const int16_t& mode, const int16_t& mask);

// ---- Area masks over the area computation record (420 bytes).
VELK_EXPORT [[nodiscard]] int16_t FLB_FLNEU_AUF(const int16_t& mode, const int16_t& kind, uint8_t* record);
VELK_EXPORT int16_t FLB_FLNEU_BEARB(const int16_t& mode, const int16_t& kind, uint8_t* record, const int16_t& mask,
                                    int16_t& changed);
VELK_EXPORT [[nodiscard]] int16_t FLB_FLNEU_ZU(const int16_t& mode, const int16_t& mask);
VELK_EXPORT void FLB_FLNEU_DAT(const int16_t& mode, const int16_t& kind, uint8_t* record, uint8_t* area,
                               int16_t& status);
VELK_EXPORT [[nodiscard]] int16_t FLB_FLDAT_AUF(const int16_t& mode, const int16_t& kind, uint8_t* record);
VELK_EXPORT int16_t FLB_FLDAT_BEARB(const int16_t& mode, const int16_t& kind, uint8_t* record, const int16_t& mask,
                                    int16_t& changed);
VELK_EXPORT [[nodiscard]] int16_t FLB_FLDAT_ZU(const int16_t& mode, const int16_t& mask);
VELK_EXPORT void FLB_FLDAT_DAT(const int16_t& mode, const int16_t& kind, uint8_t* record, uint8_t* area,
                               int16_t& status);
VELK_EXPORT [[nodiscard]] int16_t FLB_FLBER_AUF(const int16_t& mode, const int16_t& kind, uint8_t* record);
VELK_EXPORT int16_t FLB_FLBER_BEARB(const int16_t& mode, const int16_t& kind, uint8_t* record,
                                    const int16_t& computation, const int16_t& mask, int16_t& changed);
VELK_EXPORT [[nodiscard]] int16_t FLB_FLBER_ZU(const int16_t& mode, const int16_t& mask);
VELK_EXPORT void FLB_FLBER_DAT(const int16_t& mode, const int16_t& kind, uint8_t* record, uint8_t* area,
                               int16_t& status);
VELK_EXPORT [[nodiscard]] int16_t FLB_FLSTP_AUF(const int16_t& batch_kind, const int16_t& kind, const int16_t& result, int16_t& count,
                                  double& sum, double& reduced);
VELK_EXPORT int16_t FLB_FLSTP_BEARB(const int16_t& batch_kind, const int16_t& kind, const int16_t& result,
                                    const int16_t& list, double& sum, double& reduced, const int16_t& mask,
                                    int16_t& changed);
VELK_EXPORT [[nodiscard]] int16_t FLB_FLSTP_ZU(const int16_t& mode, const int16_t& mask);

// ---- Partial-area masks over the partial-area computation record (464
// bytes). The new and change masks take a mode word: m (0 new, 1 view, 2
// from the selection table) plus 0x100 for a change. BEARB: 1 OK, 0
// cancelled (record restored), 2 the line link is to be removed or made.
VELK_EXPORT [[nodiscard]] int16_t FLB_TFDAT_AUF(const int16_t& mode, const int16_t& kind, uint8_t* record);
VELK_EXPORT int16_t FLB_TFDAT_BEARB(const int16_t& mode, const int16_t& kind, uint8_t* record, const int16_t& mask,
                                    int16_t& changed);
VELK_EXPORT [[nodiscard]] int16_t FLB_TFDAT_ZU(const int16_t& mode, const int16_t& mask);
VELK_EXPORT [[nodiscard]] int16_t FLB_TFBER_AUF(const int16_t& mode, const int16_t& kind, uint8_t* record);
VELK_EXPORT int16_t FLB_TFBER_BEARB(const int16_t& mode, const int16_t& kind, uint8_t* record, const int16_t& mask,
                                    int16_t& changed);
VELK_EXPORT [[nodiscard]] int16_t FLB_TFBER_ZU(const int16_t& mode, const int16_t& mask);
VELK_EXPORT [[nodiscard]] int16_t FLB_TFBERS_AUF(const int16_t& mode, const int16_t& kind, uint8_t* record);
VELK_EXPORT int16_t FLB_TFBERS_BEARB(const int16_t& mode, const int16_t& kind, uint8_t* record, const int16_t& mask,
                                     int16_t& changed);
VELK_EXPORT [[nodiscard]] int16_t FLB_TFBERS_ZU(const int16_t& mode, const int16_t& mask);
VELK_EXPORT [[nodiscard]] int16_t FLB_TFLIN_AUF(const int16_t& mode, const int16_t& kind, uint8_t* record);
VELK_EXPORT int16_t FLB_TFLIN_BEARB(const int16_t& mode, const int16_t& kind, uint8_t* record, const int16_t& mask,
                                    int16_t& changed);
VELK_EXPORT [[nodiscard]] int16_t FLB_TFLIN_ZU(const int16_t& mode, const int16_t& mask);
VELK_EXPORT [[nodiscard]] int16_t FLB_TFSOLL_AUF(const int16_t& mode, const int16_t& kind, uint8_t* record);
VELK_EXPORT int16_t FLB_TFSOLL_BEARB(const int16_t& mode, const int16_t& kind, uint8_t* record, const int16_t& mask,
                                     int16_t& changed);
VELK_EXPORT [[nodiscard]] int16_t FLB_TFSOLL_ZU(const int16_t& mode, const int16_t& mask);

// ---- Protocols of the masks' print buttons.
VELK_EXPORT int16_t FLB_DRU_FL(const int16_t& mode, const int16_t& kind, uint8_t* record, const int16_t& computation);
VELK_EXPORT int16_t FLB_DRU_FLS(const int16_t& mode, const int16_t& kind, const int16_t& list,
                                const int16_t& batch_kind, const double& sum, const double& reduced);
VELK_EXPORT int16_t FLB_DRU_TFS(const int16_t& mode, const int16_t& kind, const int16_t& computation);
// One partial area with its line (FLB_DRU_TF) or target only (FLB_DRU_TFO).
VELK_EXPORT int16_t FLB_DRU_TF(const int16_t& mode, const int16_t& kind, uint8_t* record);
VELK_EXPORT int16_t FLB_DRU_TFO(const int16_t& mode, const int16_t& kind, uint8_t* record);

// ---- Menus, info lines, settings masks, description lines.
VELK_EXPORT void FLB_HMEN(const int16_t& mode, const int16_t& kind, int16_t& status);
VELK_EXPORT void FLB_EINST_MEN(const int16_t& mode, const int16_t& kind, int16_t& status);
VELK_EXPORT void FLB_INFO(const int16_t& mode, const int16_t& kind, const int16_t& area, const int16_t& part,
                          int16_t& status);
VELK_EXPORT void FLB_INFO_FL(const int16_t& mode, const int16_t& kind, const uint8_t* area, int16_t& status);
VELK_EXPORT void FLB_INFO_TF(const int16_t& mode, const int16_t& kind, const uint8_t* part, int16_t& status);
VELK_EXPORT int16_t FLB_MSK_TEXT(const int16_t& mode, const int16_t& kind, char* lines, int32_t lines_len,
                                 const int16_t& mask, int16_t& next);
VELK_EXPORT int16_t FLB_RUND_MSK(const int16_t& mode, const int16_t& kind, int16_t* words);
VELK_EXPORT [[nodiscard]] int16_t FLB_RUND_ZU(const int16_t& mode, const int16_t& mask);
VELK_EXPORT int16_t FLB_FML_MSK(const int16_t& mode, const int16_t& kind, char* formula, int32_t formula_len);
VELK_EXPORT [[nodiscard]] int16_t FLB_FML_ZU(const int16_t& mode, const int16_t& mask);

// ---- The line choice: status 0 a line chosen, 1 a menu code chosen, 3 the
// line is not closed, -1 bad mode, -2 no memory. `request` is the caller's
// input request (twelve words).
VELK_EXPORT void FLB_LINWAHL(const int16_t& mode, int16_t* request, uint8_t* line_ref, int16_t& code,
                             const int16_t& closed, int16_t& line_code, int16_t& element, int16_t& point, double& e1,
                             double& n1, double& e2, double& n2, int16_t& status);
// The same choice for a dialog: the chosen line's points (at most 4093
// easting, northing pairs) and their count go to the caller's buffer, no
// closure test; status 0, 1 or -1.
VELK_EXPORT void FLB_LINWAHL_DLG(const int16_t& mode, int16_t* request, uint8_t* line_ref, int16_t& code,
                                 int32_t& count, double* xy, int16_t& line_code, int16_t& element, int16_t& point,
                                 double& e1, double& n1, double& e2, double& n2, int16_t& status);

// ---- The area display table and the display choice of the site plan.
VELK_EXPORT int16_t FLB_FLWAHL_TAB(const int16_t& mode, const int16_t& kind, const int16_t& areas);
VELK_EXPORT int32_t FLB_FLWAHL_PROC(const int16_t& message, void* record, void* a, void* b);
VELK_EXPORT int16_t FLB_FLWAHL_EDIT(const int16_t& mode, void* record);
VELK_EXPORT int16_t FLB_ZEICH_TAB(const int16_t& mode, const int16_t& kind);
VELK_EXPORT int16_t FLB_ZEICH_PRUEF(const int16_t& mode, const int16_t& kind, const int16_t& areas);

#pragma GCC visibility push(default)
namespace flaeche {
// For tests: the remembered mask positions as at load.
void ui_reset();
}  // namespace flaeche
#pragma GCC visibility pop
