// Program and project information: static run state of _VELK, filled by the
// start-up steps of each program and read by every library.
#include "velk/exec_info.h"

#include <algorithm>
#include <cstring>

#include "velk/texts.h"

namespace velk::runinfo {
namespace {

// The selector of PRP_SET that sets or clears project flag bit 2.
constexpr int16_t kSetFlagBit2 = 102;

// The blocks below are the only copies of this state: the accessors and the exchange routines all
// work on them directly, so a change through one route shows at once through the others.
ProgramBlock g_program;
ProjectCoords g_coords;
ProjectBlock g_project;
UserBlock g_user;
uint8_t g_editor[kEditorStateSize];

// Text fields are padded with blanks and carry no NUL, so readers must go by the field's size.
void blank(char* field, size_t n) { std::memset(field, ' ', n); }

// Copies a block to or from the caller's buffer (mode 1 out, 2 in).
void exchange(int16_t mode, velk::addr32_t buffer, void* block, size_t size) {
    // A zero address makes the call a no-op, as does a mode other than 1 or 2; the caller is not
    // told. Otherwise the whole block is copied, so the buffer must hold at least its size.
    if (buffer == 0) return;
    if (mode == 1)
        std::memcpy(velk::from_addr<void>(buffer), block, size);
    else if (mode == 2)
        std::memcpy(block, velk::from_addr<void>(buffer), size);
}

// Objects of one source file are initialised in the order they are defined, so this one has to
// stay below the blocks it resets.
struct Init {
    Init() { runinfo_reset(); }
} g_init;

}  // namespace

ProgramBlock& program() { return g_program; }
ProjectCoords& coords() { return g_coords; }
ProjectBlock& project() { return g_project; }
UserBlock& user() { return g_user; }
uint8_t* editor_state() { return g_editor; }

// Each extent must lie between 100 and 1,000,000. Swapped corners give a negative extent and fail,
// a NaN fails each comparison, and the all-zero block left by a reset fails with an extent of 0.
bool coords_valid(const ProjectCoords& c) {
    const double de = c.max_east - c.min_east;
    const double dn = c.max_north - c.min_north;
    return de >= 100 && de <= 1e6 && dn >= 100 && dn <= 1e6 && c.min_east >= -4e6 && c.min_north >= -4e6 &&
           c.max_east <= 1e7 && c.max_north <= 1e7;
}

void runinfo_reset() {
    blank(g_program.version, sizeof g_program.version);
    blank(g_program.name, sizeof g_program.name);
    blank(g_program.handover, sizeof g_program.handover);
    blank(g_program.project, sizeof g_program.project);
    std::memset(&g_coords, 0, sizeof g_coords);
    std::memset(&g_project, 0, sizeof g_project);
    // Has to come after the memset, which would otherwise turn the blanks back into zeros; the
    // same holds for option1.
    blank(g_project.title, sizeof g_project.title);
    g_project.option1 = 1;  // the angle unit: gon until a project says otherwise
    std::memset(&g_user, 0, sizeof g_user);
    std::memset(g_editor, 0, sizeof g_editor);
}

}  // namespace velk::runinfo

using namespace velk::runinfo;

int16_t KUSER(const int16_t& selector) {
    switch (selector) {
        case 16: return g_user.user16;
        // Two parts make one number: low 44 and high 1 give 44 + 256 = 300.
        case 15: return static_cast<int16_t>(g_user.user15_low + 256 * g_user.user15_high);
        case 18: return g_user.user18;
        case 21: return static_cast<int16_t>(g_user.date_order);
        default: return -1;
    }
}

int16_t KUSER1() { return 0; }
int16_t KUSER2() { return 0; }

int16_t PRFLAG(const int16_t& bit) {
    // Keeps the shift within the 16 flag bits; a negative count would be undefined.
    if (bit < 0 || bit > 15) return 0;
    return static_cast<int16_t>((g_project.flags >> bit) & 1);
}

int16_t PRP_INFO(const int16_t& selector) {
    switch (selector) {
        case 0: return static_cast<int16_t>(g_project.flags);
        case 1: return static_cast<int16_t>(g_project.option1);
        case 2: return static_cast<int16_t>(g_project.option2);
        default: return 0;
    }
}

int16_t PRP_SET(const int16_t& selector, const int16_t& value) {
    switch (selector) {
        case 1:
            // A value outside 0 to 3 is ignored, and the return shows what is in force: setting 7
            // while 1 is stored returns 1.
            if (value >= 0 && value <= 3) g_project.option1 = static_cast<uint16_t>(value);
            return static_cast<int16_t>(g_project.option1);
        case 2:
            // -1 is stored as 65535 and the cast on return restores it. The 0 left by a reset
            // cannot be set again through this selector.
            if (value == 1 || value == -1) g_project.option2 = static_cast<uint16_t>(value);
            return static_cast<int16_t>(g_project.option2);
        case kSetFlagBit2:
            if (value == 0) {
                // Bit 2 has the value 4: flags 7 become 3, and PRFLAG(2) then returns 0.
                g_project.flags = static_cast<uint16_t>(g_project.flags & ~4u);
                return 0;
            }
            g_project.flags = static_cast<uint16_t>(g_project.flags | 4u);
            return 1;
        default: return 0;
    }
}

void PRGVER(char* text, int32_t text_len, const int16_t& selector) {
    const char* from = nullptr;
    size_t n = 0;
    switch (selector) {
        case 1: from = g_program.version, n = sizeof g_program.version; break;
        case 2: from = g_program.name, n = sizeof g_program.name; break;
        case 3: from = g_program.handover, n = sizeof g_program.handover; break;
        case 4: from = g_program.project, n = sizeof g_program.project; break;
        default: break;
    }
    // An unknown selector passes on an empty text.
    velk::set_field(text, text_len, from != nullptr ? std::string_view(from, n) : std::string_view(""));
}

void PRGVECINFO(const int16_t& mode, const velk::addr32_t& buffer) {
    // Mode 2 replaces the whole block unchecked; in the project block this bypasses the ranges
    // PRP_SET keeps.
    exchange(mode, buffer, &g_program, sizeof g_program);
}
void CNFPRGINFO(const int16_t& mode, const velk::addr32_t& buffer) { exchange(mode, buffer, &g_user, sizeof g_user); }
void CNFPRJINFO(const int16_t& mode, const velk::addr32_t& buffer) {
    exchange(mode, buffer, &g_project, sizeof g_project);
}
void PRJKORINFO(const int16_t& mode, const velk::addr32_t& buffer) {
    exchange(mode, buffer, &g_coords, sizeof g_coords);
}
void EDITCO_INFO(const int16_t& mode, const velk::addr32_t& buffer) {
    exchange(mode, buffer, g_editor, sizeof g_editor);
}
void EDITCOINFO(const int16_t& mode, void* buffer) { EDITCO_INFO(mode, velk::to_addr(buffer)); }

int16_t PTBVER(const int16_t& n, const char* date, int32_t date_len) {
    char stored[8];
    // Blanks first, so that bytes not written by PTZEIL still compare as padding.
    std::memset(stored, ' ', sizeof stored);
    int16_t length = 0;
    const int16_t size = sizeof stored;
    PTZEIL(n, stored, sizeof stored, size, length);
    if (length <= 0) return 1;  // an absent text counts as matching
    char given[8];
    std::memset(given, ' ', sizeof given);
    // A shorter date stays padded with blanks, a missing one compares as eight blanks, and
    // characters after the eighth are ignored.
    if (date != nullptr && date_len > 0)
        std::memcpy(given, date, std::min<size_t>(sizeof given, static_cast<size_t>(date_len)));
    return std::memcmp(stored, given, sizeof stored) == 0 ? 1 : 0;
}
