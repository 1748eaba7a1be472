// Helpers shared by the parts of point management: program text lines,
// blank-padded fields, messages and the code table through their hooks,
// and the screen positions the masks keep for the program run.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "velk/abi.h"

namespace ptmgr {

// Standard place of the library's messages.
constexpr int16_t kMessagePlace = 4000;
// Box kinds beside the error box and the silent question: a message with
// OK and a beep, and a yes/no question with a beep.
constexpr int16_t kKindNotice = 1, kKindAsk = 4;
// A table editor's changes that could not be written back; a table file
// that exists but cannot be opened.
constexpr int16_t kTableNotStored = 23603, kTableNotOpened = 23604;

// The lines of program text n (empty when it is missing).
std::vector<std::string> text_lines(int16_t n);
std::string text_line(int16_t n, size_t i);

// A blank-padded field filled from s (cut to n).
void put_field(char* out, size_t n, std::string_view s);
// The field's characters without trailing blanks (and zero bytes).
std::string trimmed(const char* p, size_t n);

int16_t message(int16_t kind, int16_t text, std::string_view insert = {});
// A message with a help page and an extra button object (0: none).
int16_t message_box(int16_t kind, int16_t text, std::string_view insert, int16_t help, int16_t object,
                    int16_t position = kMessagePlace);
// A message of two texts, the insert in the first one's "#" place.
int16_t message2(int16_t kind, int16_t first, std::string_view insert, int16_t second);
// A message whose first "#" place takes the text, also an empty one (the
// message hook gets the text and the insert as they are).
int16_t message_filled(int16_t kind, int16_t text, std::string_view insert);
// A message whose "#" places take the values in order.
int16_t message_values(int16_t kind, int16_t text, std::initializer_list<int32_t> values);
// A point chosen in the graphics with the mask windows hidden (the list
// flags of the systems as for PKT_KGRAF): its record index, or 0.
int32_t pick_point(const int16_t* systems, int16_t count, int16_t flags = 0);
// A position input in the graphics with the mask windows hidden: 0 taken,
// 9999 cancelled.
int16_t pick_position(double& easting, double& northing, int32_t& index);
int16_t code_table(int16_t mode, int16_t& code, char* designation);
// A routine of the site-plan library bound by name (0 when that library is
// not loaded): the library loaded before it never imports it.
uint32_t site_routine(const char* name);
// The site plan's code picker (MAF_DKOD) as bound by name.
using DkodField = int16_t (*)(const int16_t& flags, const int16_t& type, const velk::addr32_t& code,
                              const velk::addr32_t& designation, const int16_t& field);
// The site plan's point information window (`LP_PKTINF32`) in the given mode
// for a record index and a 16-character number; nothing while the site-plan
// library is not loaded.
void site_point_info(int16_t mode, int32_t fields, int32_t index, char* number);
// The coordinate display of the point inputs (the reduced measuring object
// in its coordinate mode): its handle, or 0. The caller deletes it.
int16_t coordinate_display();
// The graphic choice's and the position input's state for the program run.
void reset_selection_state();
void reset_position_state();
// The highlight switch of the graphic point operations.
void reset_highlight_state();
// The progress display (0 open for value steps, 1 advance, 2 close).
int16_t progress(int16_t what, int16_t handle, int32_t value);
// The ASCII exchange file (0 open, 1 write a stored point, 2 close).
[[nodiscard]] int16_t ascii(int16_t what, int16_t object, int32_t index, const char* name = nullptr,
                            int32_t name_len = 0);
// True when the user asked to stop a long walk.
bool stop_asked();

// A mask position kept for the program run (first centred).
struct MaskPlace {
    int16_t x = 1000, y = 1000;
};
MaskPlace& mask_place(int which);
// Remembers where the mask now stands (ABSCUR mode 3) for its next opening.
void keep_place(MaskPlace& place);

// Mask places.
constexpr int kPlaceSystem = 0, kPlaceInfo = 1, kPlaceSearch = 2, kPlaceLimits = 3, kPlaceStore = 4,
              kPlaceStatistics = 5, kPlacePresets = 6, kPlaceChange = 7, kPlaceMerge = 8, kPlaceInput = 9,
              kPlaceMark = 10, kPlaceProtect = 11, kPlaceCount = 12;

// The field objects of a mask, bound as they are made. A mask short of a
// field never runs: its OK would take presets the user never saw (an
// unseen "?" pattern marks every point, a missing switch protects what
// was not asked). Every object made is bound, so the mask deletes it with
// itself.
class MaskFields {
  public:
    explicit MaskFields(int16_t mask) : mask_(mask) {}
    // Binds the field object over `count` mask fields from `field`; false
    // when it was not made or could not be bound.
    bool bind(int16_t handle, int16_t field, int16_t count = 1);
    // A part made another way (the code picker, a button row).
    void need(bool made) { whole_ = whole_ && made; }
    // Every field was made and bound.
    bool whole() const { return whole_; }
    int16_t mask() const { return mask_; }

  private:
    int16_t mask_;
    bool whole_ = true;
};
// The answer of a mask that could not be made, was short of a field, or
// that the dialogs could not run: the user saw nothing, nothing is stored.
constexpr int16_t kMaskFailed = -9;

// The site plan's code picker (MAF_DKOD with the flags) on its mask field
// and, with flag bit 0, the designation on the next; without the site plan
// a code field and the designation from the code table. False when a field
// could not be made.
bool code_field(int16_t mask, int16_t flags, int16_t& code, char* designation, int16_t field);

// Asks for a point number in the one-field point-number mask with the
// given title text: a point-number field of the kind (0 any number, 1 an
// existing point, 2 a new one with the question text). True when the user
// confirmed.
bool ask_point_number(int16_t title, char* number16, int16_t kind = 0, int16_t options = 0, int16_t question = 0);

}  // namespace ptmgr
