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
VELK_EXPORT [[nodiscard]] int16_t QUER_INI(const int16_t& mode, const int16_t* start_block);
// mode 0 deletes the switch object.
VELK_EXPORT void QUER_ZU(const int16_t& mode, const int16_t& handle);
// Shows the switch entries of a menu as a sub-menu (message 1020): a is the
// calling menu's text, b the code of its item that opens the switch.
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
// Each setter takes nullptr to restore the default. The program table,
// program information, requests and start code default to _VELK's own
// EXEC_TAB, EXEC_INFO, EXEC_PROG, EXEC_NPROG and EXECPI; the others do
// nothing (the sub-menu chooses 0, the dialog changes nothing).
// EXEC_TAB mode 0: 0 with the library's file name ("NAME.DLL"), or negative.
using ProgramFileHook = int16_t (*)(int16_t number, std::string& file);
// EXEC_INFO(mode, number).
using ProgramInfoHook = int16_t (*)(int16_t mode, int16_t number);
// EXEC_PROG(action, number) and EXEC_NPROG(option, action, name).
using RequestHook = int16_t (*)(int16_t action, int16_t number);
using RequestByNameHook = int16_t (*)(int16_t option, int16_t action, const std::string& file);
// EXECPI: the start code of the running program (0: started by a return).
using StartCodeHook = int16_t (*)();
// CADWES(mode, value): replay or record the CAD menu path; its answer (modes
// 1 and 2: the configuration's status, negative when the path was not read
// or stored). A path not stored is not replayed at the return.
using CadPathHook = int16_t (*)(int16_t mode, int16_t value);
// INKEY(0).
using WaitKeyHook = void (*)();
// The sub-menu: items with their codes, a CAD sub-menu opened from the menu
// item whose code is `trigger`, showing prompt text `prompt` while it
// waits; the chosen code or 0.
using ChooseHook = int16_t (*)(const std::vector<std::pair<int16_t, std::string>>& items, int16_t trigger,
                               int16_t prompt);
// The configuration dialog over the entries: 1 when they were changed, 0
// when not, negative when the dialog could not run (nothing changed).
using ConfigureHook = int16_t (*)(std::vector<Entry>& entries);
// Redraws the CAD menu after the dialog (CAM_ANZEIG).
using RedrawMenuHook = void (*)();

void set_program_file_hook(ProgramFileHook fn);
void set_program_info_hook(ProgramInfoHook fn);
void set_request_hook(RequestHook fn);
void set_request_by_name_hook(RequestByNameHook fn);
void set_start_code_hook(StartCodeHook fn);
void set_cad_path_hook(CadPathHook fn);
void set_wait_key_hook(WaitKeyHook fn);
void set_choose_hook(ChooseHook fn);
void set_configure_hook(ConfigureHook fn);
void set_redraw_menu_hook(RedrawMenuHook fn);
// Restores every hook's default and forgets a path not stored: for tests.
void reset_hooks();

}  // namespace velk::modswitch
#pragma GCC visibility pop
