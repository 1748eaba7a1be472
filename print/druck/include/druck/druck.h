// The print job: one list or protocol at a time per process, printed line
// by line with page heads, table heads, footers and page changes, onto an
// ASCII file with page breaks, a print control file or a printer profile.
// Every routine takes its arguments by reference; texts are fields with
// their lengths; results are signed 16-bit (0 done, negative refused).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "velk/abi.h"

// ---- The job ----
// Mode: units digit 0 a new list (names, table head and footer cleared),
// tens digit 1 a short head. 0 started, -1 refused (texts too old).
VELK_EXPORT int16_t DINI(const int16_t& mode);
VELK_EXPORT void DNAMEN(char* program, int32_t program_len, char* title, int32_t title_len);
VELK_EXPORT void DENDE();
// Shows message n (-1: the text-with-variables buffer); kind has no effect.
VELK_EXPORT void DFEHL(const int16_t& n, const int16_t& kind);
VELK_EXPORT void DFONT(const int16_t& font);
VELK_EXPORT void DR_MINSP(const int16_t& ignored, const int16_t& columns);
VELK_EXPORT void DR_INFTXT(const int16_t& mode, const char* text, int32_t text_len);
VELK_EXPORT void DR_VERSIO(char* field, int32_t field_len);
// Keys: 2 target, 3 font, 5 profile readable, 10 body lines of a page;
// any other key (11 included) answers -1.
VELK_EXPORT int16_t DR_DRUINFO(const int16_t& key, const int16_t& profile);
VELK_EXPORT int16_t DR_INFO(const int16_t& key, const int16_t& n);
// Lines (what 0) or columns (1) of a target (-1 ASCII file, else a profile)
// with a font (1 normal, else narrow).
VELK_EXPORT int16_t DR_SEITINFO(const int16_t& what, const int16_t& target, const int16_t& font);
VELK_EXPORT int16_t DZANZ();
VELK_EXPORT int16_t DRESTZ(int16_t& lines);

// ---- Lines, blocks, table head, footer, page change ----
VELK_EXPORT [[nodiscard]] int16_t DR_IWRITE(const int16_t& unit, const char* text, int32_t text_len,
                                            const int16_t& length);
VELK_EXPORT int16_t DZEIL(const int16_t& n);
VELK_EXPORT int16_t DZEILP();
VELK_EXPORT int16_t DZEILPB();
VELK_EXPORT void DLEERZ(int16_t& status);
VELK_EXPORT int16_t DBLOCK(const int16_t& n);
VELK_EXPORT int16_t DBLOCKV(const int16_t& n);
VELK_EXPORT int16_t DR_BLCK(const int16_t& n);
VELK_EXPORT int16_t DR_ZBUFF(const int16_t& ignored, const char* buffer, int32_t buffer_len, const int16_t& count);
VELK_EXPORT int16_t FDZEIL(const int16_t& mode, const char* buffer, int32_t buffer_len, const int16_t& count);
VELK_EXPORT int16_t DTABEIN(const int16_t& mode, const int16_t& n);
VELK_EXPORT int16_t HEAP_PTV(const int16_t& mode, const velk::addr32_t& address, const int16_t& length);
VELK_EXPORT int16_t DTABK();
VELK_EXPORT void DFUSSIN(const int16_t& n);
VELK_EXPORT int16_t DSWECHS(const int16_t& n);
VELK_EXPORT void DSVORM(const int16_t& mode);
VELK_EXPORT int16_t DLRAND(const int16_t& missing);

// ---- Output target (file targets without the mask) ----
VELK_EXPORT int16_t DWOHIN(const int16_t& a, const int16_t& b);
// The output mask; its result (0 unchanged, 1 changed, 9 cancelled) in mode.
VELK_EXPORT void DWAHL(int16_t& mode);
// The "Profil ändern" button object of a mask field (flag 1: greyed): it
// runs the settings dialog of the profile held in `target` when pressed.
VELK_EXPORT int16_t PROFBUTTON(const int16_t& flag, const int16_t& text, const int16_t& field, int16_t& target);
// Kind 0 print control file, 1 ASCII file with page breaks.
VELK_EXPORT int16_t DRU_AUSGDDAT(const int16_t& kind, char* name, int32_t name_len, const char* description,
                                 int32_t description_len, const int16_t& first_page);
// Opens the printer profile of that name (40 characters) as the target; a
// file name redirects the printer output into that file. A negative result
// of the profile lookup is returned, -1 when no profile has the name.
VELK_EXPORT int16_t DRU_AUSGDNAM(const char* profile, int32_t profile_len, char* name, int32_t name_len,
                                 const char* description, int32_t description_len, const int16_t& first_page);
// Older entry: sets target `kind` after a reminder box.
VELK_EXPORT int16_t DAUSGD(const int16_t& kind, char* name, int32_t name_len, const int16_t& ignored,
                           const int16_t& first_page);
VELK_EXPORT [[nodiscard]] int16_t DINFILE(const int16_t& ignored, const int16_t& open_mode);

// ---- Print control files ----
VELK_EXPORT int16_t FILEDR(char* name, int32_t name_len);

// ---- The converter's protocol ----
VELK_EXPORT int16_t DINI_UMFORM(const int16_t& mode);
VELK_EXPORT int16_t DRU_AUSGDDAT_UMFORM(const int16_t& kind, char* name, int32_t name_len, const int16_t& first_page);
VELK_EXPORT [[nodiscard]] int16_t DINFILE_UMFORM();
VELK_EXPORT void DENDE_UMFORM();

#pragma GCC visibility push(default)
namespace druck::test {
// Forgets the job and the once-per-process checks.
void reset();
// Numbers of the messages shown since the last reset (-1: the buffer).
const std::vector<int16_t>& messages();
// File type of a file (0 control file, 1 ASCII, 2 binary) and head kind.
int16_t file_type(const std::string& name, int16_t& type, bool& short_head);
// One pass of the interpreter over a file: mode 0 control file, 1 read
// ahead, 2 ASCII, 3 binary. 0 at the end of the file, else -1.
int16_t print_pass(int16_t mode, const std::string& name);
}  // namespace druck::test
#pragma GCC visibility pop
