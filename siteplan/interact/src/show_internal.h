// What the show dialogs of the site-plan interaction share.
#pragma once

#include <cstdint>

#include "alnbase/kondis.h"
#include "velk/ptext_screen.h"
#include "velk/ptv.h"

namespace sitelib::interact {

// The construction group of the dialog and the colours around it.
class Frame {
  public:
    Frame() {
        KON_FARBEN(int16_t{0}, colour1_, colour2_);
        group_ = KON_FRGRNR();
        previous_ = KON_GRUPP(group_);
        int16_t c1 = 6, c2 = -1;
        KON_FARBEN(int16_t{1}, c1, c2);
        KON_GRATTR(int16_t{0}, width_, style_);
    }
    ~Frame() {
        KON_LOSCH(int16_t{2}, group_);
        KON_GRUPP(previous_);
        KON_FARBEN(int16_t{1}, colour1_, colour2_);
        KON_GRATTR(int16_t{1}, width_, style_);
    }
    // Deletes the elements this dialog shows, and only those.
    void clear() const { KON_LOSCH(int16_t{2}, group_); }
    Frame(const Frame&) = delete;
    Frame& operator=(const Frame&) = delete;

  private:
    int16_t colour1_ = 0, colour2_ = 0, group_ = 0, previous_ = 0, width_ = 0, style_ = 0;
};

// A message line of a program text with its inserted values (filled by
// `fill`) in the display attribute.
template <typename Fill>
void message_line(int16_t row, int16_t text, Fill fill) {
    if (PTV_EIN(text) < 0) return;
    PTV_ATTR(int16_t{1}, int16_t{27}, int16_t{0});
    fill();
    PTV_TEXT(row, int16_t{0}, int16_t{0}, int16_t{0}, int16_t{-1});
    PTV_ATTR(int16_t{1}, int16_t{0}, int16_t{0});
}

}  // namespace sitelib::interact
