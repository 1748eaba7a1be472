// Pieces the area and partial-area menu functions share: reading records,
// drawing areas and partial areas, the current area and partial area in the
// module state, the CAD menu hidden while a mask is up.
#pragma once

#include <cstdint>
#include <vector>

namespace flaeche::fn {

constexpr int16_t kPick = 30000, kOptions = 30002, kTyped = 30003;
constexpr int16_t kErase = 0x0100, kEraseShown = 0x0101, kOther = 0x0001, kHighlight = 0x0200, kDoomed = 0x0400;

// Whether the areas are shown in the site plan.
bool shown();
[[nodiscard]] int16_t read_area(int16_t areas, int16_t entry, uint8_t* rec);
void draw_area(int16_t mode, int16_t entry);
void draw_part(int16_t mode, int16_t entry);
void set_area(int16_t area, int16_t& current);
void set_part(int16_t part, int16_t& current);
// Closes the loaded partial-area table; no current partial area.
void close_parts(int16_t& part);
// Loads the area's partial-area table into the module state (0 none).
int16_t load_parts(int16_t file, const uint8_t* area);
// Deletes the current area `area`, whose record is `rec`, with its
// partial-area table: 0 when it is gone, and no area is current. Otherwise
// the failure, and the area is back in the name table, current (`area`
// its entry) with its partial areas loaded; `area` 0: it is gone all the
// same.
[[nodiscard]] int16_t delete_area(int16_t file, int16_t& area, const uint8_t* rec);
void hide_menu(bool& hidden);
void show_menu(bool hidden);
bool bad(int16_t kind, int16_t file, int16_t area);
// A code of the general site-plan functions that they ran: the caller goes
// on waiting for input.
bool general(int16_t code);
// Tells with `text` that something could not be stored: the name (none for
// nullptr) and the status.
void not_stored(int16_t text, const uint8_t* name, int16_t status);
// Tells that an area could not be stored, with its name and the status.
void store_failed(const uint8_t* area, int16_t status);

// The site-plan line of the reference drawn into the construction group:
// the entries made; and those entries taken out again.
std::vector<int16_t> highlight_line(const uint8_t* ref) noexcept;
void unhighlight(std::vector<int16_t>& drawn);

// A construction group of its own with the colours 6 and -1 while it
// lives; the previous group and colours come back when it ends.
class ConstructionGroup {
  public:
    ConstructionGroup();
    ~ConstructionGroup();
    ConstructionGroup(const ConstructionGroup&) = delete;
    ConstructionGroup& operator=(const ConstructionGroup&) = delete;

  private:
    int16_t colour1_ = 0, colour2_ = 0, group_ = 0, previous_ = 0;
};

}  // namespace flaeche::fn
