// The CAD core's menus, prompt and status lines, common input loop, typed
// input and rubber-band feedback: the menu column of the CAD screen with
// its levels, the one routine through which every interactive function
// asks for its next input, the token readers of the typed-input line, and
// the figures that follow the pointer while a point is asked.
#pragma once

#include <cstddef>
#include <cstdint>

#include "cad/cad.h"
#include "velk/abi.h"

// ---- CAD menus ----
VELK_EXPORT [[nodiscard]] int16_t CAM_EBENE();
VELK_EXPORT [[nodiscard]] int16_t CAM_EINLES(const int16_t& text);
VELK_EXPORT int16_t CAM_TRENN(int16_t& rows, int16_t& start1, int16_t& count1, int16_t& start2, int16_t& count2,
                              int16_t& start3, int16_t& count3);
VELK_EXPORT void CAM_AUFT(const int16_t& key);
VELK_EXPORT void CAM_ANZEIG(const int16_t& mode);
VELK_EXPORT void CAM_ZZEIG(const int16_t& slot);
// The handle of the new level, or a negative status when it could not be
// made: the caller's menu is then as it was and is not to be left (CMENUR).
VELK_EXPORT [[nodiscard]] int16_t CMENU(const int16_t& text, const int16_t& unused1, const int16_t& unused2);
VELK_EXPORT void CMENUR();
VELK_EXPORT [[nodiscard]] int16_t CMENUS(const int16_t& mode, const int16_t& unused);
VELK_EXPORT void CMENUF();
VELK_EXPORT int16_t KENNSU(const int16_t& code);
VELK_EXPORT int16_t CAM_INDX(const int16_t& mode, const int16_t& value);
// label: 14 characters.
VELK_EXPORT void CAM_ZEILE(const int16_t& mode, const int16_t& n, int16_t& code, char* label, int32_t label_len);
VELK_EXPORT void CAM_BLOCK(const int16_t& mode, const int16_t& n, const int16_t& text);
VELK_EXPORT void CAM_LOEZ(const int16_t& n, const int16_t& k);
VELK_EXPORT void CAM_TEXT(const int16_t& n, const char* label, int32_t label_len);
VELK_EXPORT void MENMRK(const int16_t& n, const uint8_t& flag);
VELK_EXPORT void CAM_MARK(const int16_t& mode, const int16_t& item, const uint8_t& flag);
// As CMENU: the handle of the list's level (0 with no text of its own), or
// a negative status when it could not be made and nothing was read.
VELK_EXPORT [[nodiscard]] int16_t CADTA1(const int16_t& mode, const int16_t& text, const int16_t& prompt,
                                         const int16_t& n);
VELK_EXPORT void CADTAN(const int16_t& n);
VELK_EXPORT void CADTA2(const int16_t& key, int16_t& first, int16_t& last, int16_t& slot);
VELK_EXPORT void CADTA3(const int16_t& next_slot, const int16_t& last);

namespace cad {
// Greys the CAD menu while a dialog is open, when a menu is shown
// (`CADINFO` 201), and shows it again when the guard goes, on every way
// out. A menu an outer dialog greyed already stays greyed: only the guard
// that greyed it shows it again.
class MenuHidden {
  public:
    MenuHidden() : hidden_(CADINFO(int16_t{201}) == 1) {
        if (hidden_) CAM_ANZEIG(int16_t{10});
    }
    ~MenuHidden() {
        if (hidden_) CAM_ANZEIG(int16_t{0});
    }
    MenuHidden(const MenuHidden&) = delete;
    MenuHidden& operator=(const MenuHidden&) = delete;

  private:
    bool hidden_;
};
}  // namespace cad

// ---- Menu object, prompt line and status line ----
VELK_EXPORT void CAM_INI();
VELK_EXPORT void CATEXT(const int16_t& text, const int16_t& colour);
VELK_EXPORT void CATEXR();
VELK_EXPORT void CATEXF();
VELK_EXPORT void CAM_STATUS(const int16_t& mode, const int16_t& text);
VELK_EXPORT void CSTATZ(const int16_t& text);
VELK_EXPORT void CMENUO(const int16_t& text);
VELK_EXPORT void CMENCL();
VELK_EXPORT void CEDCLR();
VELK_EXPORT [[nodiscard]] int16_t CEDFEN(const int16_t& unused);

// ---- Common input loop and typed input ----
// The input request: twelve 16-bit words (24 bytes).
VELK_EXPORT int16_t CAE_EING(const int16_t& mode, void* request);
VELK_EXPORT void CAE_INIS(const int16_t& code, int16_t* request);
VELK_EXPORT void CAM_OPTM(const int16_t& mode, const int16_t& text, int16_t* request);
VELK_EXPORT void CADCUR(const int16_t& mode, float& x, float& y, int16_t& code, int16_t& kind);
VELK_EXPORT int16_t KCADCU(const int16_t& mode, int16_t& code);
VELK_EXPORT void CADCUR_OM(const int16_t& mode, const int16_t& options, float& x, float& y, int16_t& code,
                           int16_t& value, int16_t& kind);
VELK_EXPORT void CEINPR(const char* letters, int32_t letters_len);
VELK_EXPORT void CEINPT(const int16_t& text);
VELK_EXPORT int16_t CEINC(char* field, int32_t field_len, const int16_t& n);
VELK_EXPORT int16_t CEINR4(float& value);
VELK_EXPORT int16_t CEINR8(double& value);
VELK_EXPORT int16_t CEINI2(int16_t& value);
VELK_EXPORT int16_t CEINI4(int32_t& value);
VELK_EXPORT int16_t CEINF(const char* letters, int32_t letters_len);
VELK_EXPORT void CAE_KENNZ(char* letter, int32_t letter_len);
VELK_EXPORT int16_t CAF_SUCH(const int16_t& x, const int16_t& y);
VELK_EXPORT int32_t CAT_STOP(const int16_t& mode);
VELK_EXPORT void CAT_INI(const int16_t& mode);

// ---- Rubber-band feedback and display routines ----
// A caller's drawing routine of the rubber band, given the pointer.
using RubberRoutine = void (*)(float& x, float& y);
VELK_EXPORT void CLZIEH(const int16_t& code, const float& x, const float& y, const int16_t& colour);
VELK_EXPORT void CRZIEH(const int16_t& colour, const RubberRoutine& routine);
VELK_EXPORT void CMZIEH(const int16_t& code, const int16_t& colour, const RubberRoutine& routine);
VELK_EXPORT void CAZ_NOBJ(const int16_t& code, const int16_t& handle);
VELK_EXPORT void CEZIEH();
VELK_EXPORT int16_t CAZ_AOBJ(const int16_t& handle);
VELK_EXPORT [[nodiscard]] int16_t CAZ_INI(const int16_t& kind, const int16_t& display, const int16_t& colour,
                                          const int16_t& unused);
VELK_EXPORT void CAZ_PKT(const int16_t& handle, const int16_t& n, const float& x, const float& y);
VELK_EXPORT void CZEIGT(const char* text, int32_t text_len, const int16_t& length);
VELK_EXPORT void CZEIGL();
VELK_EXPORT void CTEXT(const int16_t& row, const int16_t& column, const int16_t& colour, const char* text,
                       int32_t text_len, const int16_t& length);
VELK_EXPORT void CEDIT(const int16_t& row, const int16_t& column, const int16_t& mode, char* text, int32_t text_len,
                       const int16_t& length, int16_t& exit_code);
VELK_EXPORT void CREDIT(const int16_t& row, const int16_t& column, const int16_t& mode, float& value,
                        const int16_t& width, const int16_t& decimals, int16_t& exit_code);
VELK_EXPORT void CDEDIT(const int16_t& row, const int16_t& column, const int16_t& mode, double& value,
                        const int16_t& width, const int16_t& decimals, int16_t& exit_code);
VELK_EXPORT void CIEDIT(const int16_t& row, const int16_t& column, const int16_t& mode, int16_t& value,
                        const int16_t& width, int16_t& exit_code);
VELK_EXPORT void CLEDIT(const int16_t& row, const int16_t& column, const int16_t& mode, uint8_t& flag,
                        int16_t& exit_code);
VELK_EXPORT int16_t FRAGE_WC(const int16_t& position, const int16_t& text, const uint8_t& default_yes);
VELK_EXPORT void GAWEIT(int16_t& result);

#pragma GCC visibility push(default)
namespace cad {
// For tests: the 14-character label and code of a menu slot (1..124), the
// slot shown in a menu row (1..150), the page, the menu level and handle.
void menu_slot(int16_t slot, char* label, int16_t& code);
int16_t menu_row(int16_t row);
int16_t menu_page();
int16_t menu_level();
int16_t menu_handle();
// For tests: the bytes on the menu levels' stack, and its spare room given
// back (so that the next push has to take memory).
size_t menu_stack_size();
void menu_stack_fit();
// For tests: the typed text and the read position of the token readers.
void set_typed_text(const char* text, int16_t length);
// For tests: the standard rubber band's kind and points P1..P4 (x, y pairs).
void rubber_figure(int16_t& kind, float points[8]);
}  // namespace cad
#pragma GCC visibility pop
