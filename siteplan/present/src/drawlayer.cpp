// Layer drawing as noted calls, until the presentation draws.
#include "sitelib/drawlayer.h"

#include <string>

namespace sitelib {
namespace {
DrawingChoice g_choice = nullptr;
}

std::vector<std::string>& drawn() {
    static std::vector<std::string> calls;
    return calls;
}

void note_drawn(const char* routine, int16_t mode, int16_t layer) {
    drawn().push_back(std::string(routine) + " " + std::to_string(mode) + " " + std::to_string(layer));
}

void set_drawing_choice(DrawingChoice choice) { g_choice = choice; }

}  // namespace sitelib

void POLALL(const int16_t& mode, const int16_t&, const int16_t& layer) { sitelib::note_drawn("POLALL", mode, layer); }
void OBJALL(const int16_t& mode, const int16_t& layer) { sitelib::note_drawn("OBJALL", mode, layer); }
void BAMALL(const int16_t& mode, const int16_t& layer) { sitelib::note_drawn("BAMALL", mode, layer); }
void SYMALL(const int16_t& mode, const int16_t& layer) { sitelib::note_drawn("SYMALL", mode, layer); }
void BOEALL(const int16_t& mode, const int16_t& layer) { sitelib::note_drawn("BOEALL", mode, layer); }
void TXTALL(const int16_t& mode, const int16_t& layer) { sitelib::note_drawn("TXTALL", mode, layer); }

void ZEICH_WAHL(const int16_t& mode) {
    sitelib::note_drawn("ZEICH_WAHL", mode, 0);
    if (sitelib::g_choice != nullptr) sitelib::g_choice();
}
