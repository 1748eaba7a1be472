// The module switch: from a menu of the running program the user jumps to
// another program of the system and comes back to the same menu. The switch
// is a registry object named "QSTART"; its table of entries is a record of
// the general configuration, held in a virtual memory block while the
// object lives.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "velk/abi.h"

// Fills the start block (seven words) with its defaults: 1, 0, 0, 0, 0, 0, 20000.
VELK_EXPORT void QUER_SINI(const int16_t& unused, int16_t* start_block);
// A new switch object (mode 0 and start word 0 = 1), or -1.
VELK_EXPORT int16_t QUER_INI(const int16_t& mode, const int16_t* start_block);
// mode 0 deletes the switch object.
VELK_EXPORT void QUER_ZU(const int16_t& mode, const int16_t& handle);
// Shows the switch entries of a menu as a sub-menu (message 1020).
VELK_EXPORT int16_t QUER_MEN(const int16_t& menu, const int16_t& handle, const int16_t& a, const int16_t& b);
// Makes the table entry of a menu and chosen item pending (message 1030).
VELK_EXPORT int16_t QUER_KENN(const int16_t& mode, const int16_t& handle, const int16_t& a, const int16_t& b);
// 0 with the pending entry's program number and class, -1 (class 0) without one.
VELK_EXPORT int16_t QUER_INFO(const int16_t& unused, const int16_t& handle, int16_t& program, int16_t& klass);
// Key 9999: 0 when an entry is pending, else the return to the caller is
// requested (1, or the request's negative result). Other keys: -1.
VELK_EXPORT int16_t QUER_PEND(const int16_t& unused, const int16_t& handle, const int16_t& key);
// 9999 when the program was started by number (message 1062), else 0.
VELK_EXPORT int16_t QUER_IPRO(const int16_t& unused, const int16_t& handle, const int16_t& mode,
                              const int16_t& program);
// Keeps bits 5 and 6 of the attribute word for the requests.
VELK_EXPORT int16_t QUER_ATTR(const int16_t& unused, const int16_t& handle, const int16_t& attributes);

#pragma GCC visibility push(default)
namespace velk::modswitch {

constexpr int kMaxEntries = 75;
constexpr int kEntrySize = 52;
constexpr int kMinStoredEntries = 20;

// One entry of the switch table (52 bytes in the record).
struct Entry {
    int16_t menu = 0;
    std::string label;    // 40 characters
    int16_t program = 0;  // 0 = not usable by number
    std::string module;   // 8 characters
};

// Decodes and encodes the table record: entries up to the first one whose
// menu and program are both 0; the record holds max(count, 20) entries.
std::vector<Entry> decode_table(const uint8_t* bytes, int32_t length);
std::vector<uint8_t> encode_table(const std::vector<Entry>& entries);

// True for a library name the switch may request: letters, digits and "_".
bool plain_module_name(const std::string& name);

// What the switch needs of the programs above it: the program control
// block and program table, the CAD menu path, the menus and the dialog.
// Every routine left null keeps its default, which refuses (-2) or does
// nothing.
struct Services {
    // EXEC_TAB mode 0: 0 with the library's file name ("NAME.DLL"), or negative.
    int16_t (*program_file)(int16_t number, std::string& file) = nullptr;
    // EXEC_INFO(mode, number).
    int16_t (*program_info)(int16_t mode, int16_t number) = nullptr;
    // EXEC_PROG(action, number) and EXEC_NPROG(option, action, name).
    int16_t (*request)(int16_t action, int16_t number) = nullptr;
    int16_t (*request_by_name)(int16_t option, int16_t action, const std::string& file) = nullptr;
    // EXECPI: the start code of the running program (0: started by a return).
    int16_t (*start_code)() = nullptr;
    // CADWES(mode, value): replay or record the CAD menu path.
    void (*cad_path)(int16_t mode, int16_t value) = nullptr;
    // INKEY(0).
    void (*wait_key)() = nullptr;
    // The sub-menu: items with their codes, shown at (a, b); the chosen code or 0.
    int16_t (*choose)(const std::vector<std::pair<int16_t, std::string>>& items, int16_t a, int16_t b) = nullptr;
    // The configuration dialog over the entries; true when they were changed.
    bool (*configure)(std::vector<Entry>& entries) = nullptr;
    // Redraws the CAD menu after the dialog (CAM_ANZEIG).
    void (*redraw_menu)() = nullptr;
};
void set_services(const Services& services);
// The services _VELK fills itself at load (program table, control block);
// a library adding the CAD menu path, menus or dialog starts from these,
// since set_services replaces the whole set.
Services core_services();

}  // namespace velk::modswitch
#pragma GCC visibility pop
