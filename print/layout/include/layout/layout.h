// Print layouts: programs that print lists open a layout of a layout group
// (a *.DLY file named in DLY_KONF.STB), hand their values over as symbols
// and run the layout's phases; the layout's statements print through the
// print job and into a preview file.
#pragma once

#include <cstdint>
#include <string>

#include "velk/abi.h"

// The layout object's handle (> 0), -1 a mode other than 0 or a group not
// in DLY_KONF.STB, -2001 a layout file that cannot be read, 0 a layout
// the group's files do not hold.
VELK_EXPORT [[nodiscard]] int16_t DLY_AUF(const int16_t& mode, const char* group, int32_t group_len, const char* name,
                                          int32_t name_len);
VELK_EXPORT [[nodiscard]] int16_t DLY_ZU(const int16_t& layout);
VELK_EXPORT int16_t DLY_START(const int16_t& mode, const int16_t& layout);
VELK_EXPORT int16_t DLY_VORSCHAU(const int16_t& mode, const int16_t& layout);
// 0 ran, 1 stopped (the output did not open), -1 failed or no such phase,
// positive an error of the block's structure or parameters.
VELK_EXPORT int16_t DLY_PHASE(const int16_t& mode, const int16_t& layout, const char* phase, int32_t phase_len);
// SYM75_ADEF in the layout's symbol table; name and type end at their NUL.
VELK_EXPORT int16_t DLY_SYMBOL(const int16_t& mode, const int16_t& layout, const char* name, int32_t name_len,
                               const char* type, int32_t type_len, const int16_t& count, const int16_t& writable,
                               const velk::addr32_t& address);
VELK_EXPORT int16_t DLY_ENDE(const int16_t& mode, const int16_t& layout);

// Lets the user assign a layout file to the group (DLY_KONF.STB).
VELK_EXPORT void DLY_GRUMSK(const char* group, int32_t group_len);
// mode 100: edit the layout file `name`; other modes: `name` is a group,
// its configured file is edited.
VELK_EXPORT void DLY_DATEDIT(const int16_t& mode, const char* name, int32_t name_len);
// Edits a file in the editor; mode 1 in the layout mode. A file of another
// project ("<...>") only in the system project.
VELK_EXPORT void DLY_ALGEDIT(const int16_t& mode, const char* name, int32_t name_len);
VELK_EXPORT int16_t CTEST1();

#pragma GCC visibility push(default)
namespace layout {

// Whether the first 50 lines of the file hold, in its first "ABSCHNITT
// INHALT" section, a line "GRUPPE" with the group.
bool file_has_group(const std::string& file, const std::string& group);

// The record and text editor on a file (mode 1: layout mode). Default:
// the editor, mode 1 with the editor extension object.
using FileEditor = void (*)(int16_t mode, const std::string& file);
void set_file_editor(FileEditor fn);

// The line store that layout files are opened in and closed: a handle > 0
// or negative. Default: the editor line store (CDDLES, CDDZU). Their lines
// are read through the interpreter's editor-file reader
// (symcalc::set_editor_line_reader, default CDELES).
using FileOpener = int16_t (*)(const std::string& name);
using FileCloser = void (*)(int16_t file);
void set_file_opener(FileOpener fn);
void set_file_closer(FileCloser fn);

// Shows the preview file (a system path) read-only. Default: VELK_LIST.
using PreviewShower = void (*)(const std::string& name);
void set_preview_shower(PreviewShower fn);

// Shows a message box of text n, the text-with-variables buffer prepared
// when n is -1. Default: MLD_ALLG.
using MessageShower = void (*)(int16_t kind, int16_t n);
void set_message_shower(MessageShower fn);

// The editor extension object of the layout mode: a registry handle (0
// when refused). The editor sends it its partner messages; for a *.DLY
// file it creates the file's line object (colours, preview, indenting,
// key recorder).
int16_t new_editor_extension();

// The editor's preview of the active file (default CEE_VSCHAU) and its
// insertion of blanks at the cursor (default CEE_INS).
using PreviewRunner = void (*)();
using IndentInserter = void (*)(const std::string& blanks);
void set_preview_runner(PreviewRunner fn);
void set_indent_inserter(IndentInserter fn);

// For tests: forgets every group and layout (objects are not deleted) and
// restores the hooks.
void reset();

}  // namespace layout
#pragma GCC visibility pop
