// The project file index: the file information database DATINFO7.DIS of a
// project folder (one 96-byte record per data file and per alignment, a
// sorted name index kept in memory and saved behind the last record), its
// opening, checking and regeneration from the folder, and the registration
// of every data file a library writes.
//
// Keys are 12-character fields: a file key is the name part (1-8) in
// positions 1-8, a blank, the extension (0-3) in 10-12, upper case; an
// alignment key is "+", the number 1..1999 right-aligned in positions 2-5
// and blanks. Records are 96-byte buffers. Results are 16-bit statuses.
#pragma once

#include <cstdint>

#include "velk/abi.h"

// Header of DATINFO7.DIS: read it and bring the name index up to date
// (mode 10: declare the index in memory current); write it (mode 1: save the
// name index behind the last record first when it is newer than the saved one).
VELK_EXPORT [[nodiscard]] int16_t DIS_KOPFLES(const int16_t& mode);
VELK_EXPORT [[nodiscard]] int16_t DIS_KOPFSHR(const int16_t& mode);

// Records by number. DIS_WRSATZ: number 0 or less makes a new record (a
// deleted slot first) and gives its number back.
VELK_EXPORT int16_t DIS_RDSATZ(const int16_t& number, void* record);
VELK_EXPORT int16_t DIS_WRSATZ(int16_t& number, const void* record);
VELK_EXPORT int16_t DIS_SATZLOE(const int16_t& number);
// Records by key.
VELK_EXPORT int16_t DIS_INFORD(const char* key, int32_t key_len, void* record);
VELK_EXPORT [[nodiscard]] int16_t DIS_INFOWR(const void* record);

// The name index: 0 creates a new table, 1..1000 makes a table current, -9
// closes the current one. Result: the current handle.
VELK_EXPORT int16_t DIS_LHAND(const int16_t& handle);
VELK_EXPORT int16_t DIS_LSUCH(const char* key, int32_t key_len, int16_t& number, int16_t& flags);
VELK_EXPORT [[nodiscard]] int16_t DIS_LSHR(const char* key, int32_t key_len, const int16_t& number,
                                           const int16_t& flags);
VELK_EXPORT int16_t DIS_LLOE(const char* key, int32_t key_len);
// Walk in key order: state 1 starts (set to 2); entries whose flags hold
// every bit of the mask. 0 an entry, -1 the end.
VELK_EXPORT [[nodiscard]] int16_t DIS_LLES(int16_t& state, const int16_t& mask, char* key, int32_t key_len,
                                           int16_t& number, int16_t& flags);
// Flags of index entries: low byte 0 set, 1 or, 2 and; bit 0x100 every entry.
VELK_EXPORT int16_t DIS_LFLAG(const int16_t& operation, const char* key, int32_t key_len, const int16_t& bits);
VELK_EXPORT [[nodiscard]] int16_t DIS_LISTNEU();
VELK_EXPORT int16_t DIS_LISTEXT(const int16_t& handle);

// Names and keys.
VELK_EXPORT int16_t DIS_NAMEIN(const char* name, int32_t name_len, char* key, int32_t key_len);
// Display name (zero-terminated, 13 characters); result its length plus 1.
VELK_EXPORT int16_t DIS_NAMAUS(const char* key, int32_t key_len, char* name, int32_t name_len);
VELK_EXPORT int16_t DIS_AXEEIN(const int16_t& number, char* key, int32_t key_len);
VELK_EXPORT int16_t DIS_AXEAUS(const char* key, int32_t key_len);
VELK_EXPORT int16_t DIS_NAMZEI(const int16_t& flags, const char* key, int32_t key_len, char* text, int32_t text_len);
VELK_EXPORT int16_t DIS_KEYTEST(const char* key, int32_t key_len);
VELK_EXPORT int16_t DIS_NAMTEST(const int16_t& reserved, const char* name, int32_t name_len);
VELK_EXPORT int16_t DIS_SONDFL(const char* key, int32_t key_len);
// Flag bits of an alignment record (bytes 94-95).
VELK_EXPORT [[nodiscard]] int16_t DIS_AXFLAG(const int16_t& number, const int16_t& bit, const int16_t& on);
VELK_EXPORT int16_t DIS_AXINFO(const int16_t& number);

// Opening and closing: mode 1 the current project, 10 the system project,
// 11 the linked project. INFOAUF: 1 opened, 0 already open (or, for 10/11,
// the current folder is the system folder), -1 header invalid, -2 no memory,
// -3 not openable, -4 locked, -10 folder cannot be made current.
// Another project's database may be opened while one is open: each
// INFOAUF 10/11 that gives 1 is undone by one INFOZU 10.
VELK_EXPORT [[nodiscard]] int16_t INFOAUF(const int16_t& mode);
VELK_EXPORT [[nodiscard]] int16_t INFOZU(const int16_t& mode);
VELK_EXPORT int16_t DIS_INFOCHK(const int16_t& mode);
VELK_EXPORT int16_t DIS_UPDEXI(const int16_t& mode, int16_t& count);
VELK_EXPORT int16_t DIS_EXIINI(const char* name, int32_t name_len);
VELK_EXPORT int16_t DIS_PRJART(int16_t& reserved, const char* path, int32_t path_len);

// Registration of data files.
// ISOPEN flags: 1 binary (file handle), 2 never ask, 4 no update at close,
// 8 binary: create anew, 0x10 ask for the description. Result the unit
// (101..200) or handle; -1 on failure.
VELK_EXPORT [[nodiscard]] int16_t ISOPEN(const int16_t& flags, const char* name, int32_t name_len,
                                         const int16_t& open_mode);
VELK_EXPORT int16_t ISCLOSE(const int16_t& unit);
VELK_EXPORT int16_t UPDEINT(const int16_t& number, const char* name, int32_t name_len);
VELK_EXPORT int16_t UPDEINTPRD(const int16_t& mark, const char* name, int32_t name_len);
VELK_EXPORT int16_t INFORD(const int16_t& kind, const char* name, int32_t name_len, const int16_t& number,
                           void* record);
VELK_EXPORT int16_t INFOWR(const int16_t& flags, const char* name, int32_t name_len, const int16_t& number,
                           const void* record);
VELK_EXPORT [[nodiscard]] int16_t INFOTRD(const int16_t& number, const char* name, int32_t name_len, char* description,
                                          int32_t description_len);
VELK_EXPORT [[nodiscard]] int16_t INFOTWR(const int16_t& number, const char* name, int32_t name_len,
                                          const char* description, int32_t description_len);
VELK_EXPORT int16_t INFODEL(const int16_t& number, const char* name, int32_t name_len);
VELK_EXPORT [[nodiscard]] int16_t IAXWR(const int16_t& flags, const int16_t& number, const char* description,
                                        int32_t description_len);
VELK_EXPORT int16_t DIS_INFOTRC(const char* name, int32_t name_len, char* description, int32_t description_len);
VELK_EXPORT int16_t PFADTEST(const int16_t& flags, char* path, int32_t path_len, int16_t& result);

// Steps that fill a record.
VELK_EXPORT int16_t DIS_SATZINI(void* record);
VELK_EXPORT int16_t DIS_SATZZEIT(void* record);
VELK_EXPORT int16_t DIS_DATART(void* record);
VELK_EXPORT int16_t DIS_SATZPRG(void* record);
// The kind definition (80 bytes) of a key in INFOINI7.DIS: its record number, or negative.
VELK_EXPORT int16_t DIS_INFOINI(const char* key, int32_t key_len, void* definition);

// Mask fields that ask for a data file (bound with MSK_FELD). Value
// arguments are address variables. DIS_DATNAM2: a file name (12, or 22
// with flag 0x008) with an optional yes/no choice before it (0x080) and a
// description after it (0x002); pattern 14 characters or 0. MAF_VLK: the
// number of a data file of a kind for the alignment whose number the
// mask edits elsewhere, with an optional description (flag 0x02).
VELK_EXPORT int16_t DIS_DATNAM2(const int16_t& flags, const velk::addr32_t& name, const velk::addr32_t& pattern,
                                const velk::addr32_t& description, const velk::addr32_t& choice, const int16_t& field);
VELK_EXPORT int16_t DIS_DATNAM(const int16_t& flags, const velk::addr32_t& name, const velk::addr32_t& description,
                               const velk::addr32_t& choice, const int16_t& field);
// A new name (14 characters) for a file-name field (mode 0 only).
VELK_EXPORT int16_t DIS_DATNEXT(const int16_t& mode, const int16_t& handle, const char* name, int32_t name_len);
// The three-way overwrite question on (1) or off (0); value 0 or 0x400.
VELK_EXPORT int16_t DIS_DATNKEY(const int16_t& mode, const int16_t& handle, const int16_t& value);
VELK_EXPORT int16_t MAF_VLK(const int16_t& flags, const char* kind, int32_t kind_len, const velk::addr32_t& number,
                            const velk::addr32_t& alignment, const velk::addr32_t& description, const int16_t& field);

// Wraps a file-name field object: when the field `watched` changes, the
// name (13 bytes: at most 8 characters before the point, the extension of
// the default name or of the target, NUL) and, with a template text, the
// description (40) are proposed from the text typed there (13). Flag 0x80:
// the name field is the field after `field`. Result the object handle.
VELK_EXPORT int16_t DIS_BEZNAM2(const int16_t& flags, const velk::addr32_t& source, const int16_t& watched,
                                const velk::addr32_t& target, const velk::addr32_t& default_name, const int16_t& field,
                                const velk::addr32_t& description, const int16_t& template_text,
                                const int16_t& wrapped);
VELK_EXPORT int16_t DIS_BEZNAM(const int16_t& flags, const velk::addr32_t& source, const int16_t& watched,
                               const velk::addr32_t& target, const int16_t& field, const velk::addr32_t& description,
                               const int16_t& template_text, const int16_t& wrapped);

// The file menu of a data kind: the alignments or .VLK files of the kind,
// then the numbered files of the chosen alignment. Result 0 nothing
// chosen, 1 an entry chosen, 2 a new entry made (number and sub-number out).
VELK_EXPORT int16_t VLKMEN(const int16_t& request, const char* kind, int32_t kind_len, const char* title1,
                           int32_t title1_len, const char* title2, int32_t title2_len, int16_t& number, int16_t& sub,
                           int16_t& result);
// The choice list table of a list of the file menu (its handle), -2 when
// the list was empty and a new entry was made at once (its number in sub),
// 0 when there is nothing to choose.
VELK_EXPORT int16_t DIS_MENLST(const int16_t& flags, const char* kind, int32_t kind_len, const char* title,
                               int32_t title_len, const int16_t& number, int16_t& sub);
// The new-entry mask at the window position codes given: 0 and the new
// number in sub when the user confirmed one, -1 otherwise.
VELK_EXPORT int16_t DIS_NEUMSK(const int16_t& column, const int16_t& line, const int16_t& table, const char* title,
                               int32_t title_len, const char* kind, int32_t kind_len, const int16_t& number,
                               int16_t& sub);

// Whether a file exists, with messages: mode 0 reports a missing file, 1 an
// existing one, 2 asks to overwrite, 3 asks with cancel. Result 0 missing,
// 1 exists, 2 overwrite confirmed, 3 cancelled.
VELK_EXPORT int16_t DIS_DATEXI(const int16_t& mode, const char* name, int32_t name_len);
// Asks for the name (out, zero-terminated) and description of a new file of
// the project folder with the given extension (blank: any) and registers
// it. 0 accepted, -1 cancelled.
VELK_EXPORT int16_t DIS_NEUDAT(const char* extension, int32_t extension_len, char* name, int32_t name_len,
                               char* description, int32_t description_len);
// Entry of a new file name and its description on two positions of the
// caller's open mask (each a row and column as MASKEP takes them). Flags:
// 256 no existence question, 512 scrolling editor mode 100, 1024 the name
// without extension (8 places; extension appended), 4096 no description;
// the high byte goes to the path test. Name 13 (in/out), extension 3,
// description 40 (in/out). Key in/out: 1 on entry goes to the description;
// out the editor's exit key, 4 abandoned. Result: 0 new, 2 an existing
// file to be overwritten, 4 abandoned at the question.
VELK_EXPORT void ADATEI(const int16_t& flags, const int16_t& name_row, const int16_t& name_column,
                        const int16_t& description_row, const int16_t& description_column, const int16_t& normalise,
                        char* name, int32_t name_len, const char* extension, int32_t extension_len, char* description,
                        int32_t description_len, int16_t& key, int16_t& result);
VELK_EXPORT [[nodiscard]] int16_t DIS_EDNEU(const char* extension, int32_t extension_len, char* name, int32_t name_len);

// The information mask of one record: DIS_INFOMSK edits record `number` of
// the open database and writes it back when it changed; DIS_INFOEDIT edits
// a record of the caller (mode 0 look only, 7 edit). 0 unchanged, 1 changed
// (and written / taken back), 9 cancelled; DIS_INFOMSK -1 when the record
// cannot be read or the mask not opened.
VELK_EXPORT int16_t DIS_INFOMSK(const int16_t& number);
VELK_EXPORT int16_t DIS_INFOEDIT(const int16_t& mode, void* record);
// A new selection pattern (13, in/out) with the prescribed extension
// (blank: any); a pattern with a drive or folder part is not taken.
// 0 accepted, -1 cancelled.
VELK_EXPORT int16_t DIS_AUSWMSK(const char* extension, int32_t extension_len, char* pattern, int32_t pattern_len);
// A file name edited at a position of the caller's mask (row and column as
// MASKEP takes them) and checked: EDATEI an existing file (flags: low byte
// to the path test, 0x200 editor mode 100, 0x400 without extension);
// DIS_ADATEI a file that may exist (asked to overwrite: the overwrite
// flag) with its description (40) below the name (flag 0x1000: none; 0x100:
// no existence question), counting entries on exit key 3. Name 13 in/out.
// Result the editor's exit key; 4 abandoned.
VELK_EXPORT int16_t EDATEI(const int16_t& flags, const int16_t& row, const int16_t& column, const int16_t& width,
                           char* name, int32_t name_len, const char* extension, int32_t extension_len,
                           int16_t& exit_key);
VELK_EXPORT int16_t DIS_ADATEI(const int16_t& flags, const int16_t& row, const int16_t& column, int16_t& count,
                               char* name, int32_t name_len, char* description, int32_t description_len,
                               int16_t& overwrite, int16_t& exit_key);

// The file overview: the files of the project folder matching the pattern
// (14), with their records, in a table window sorted by name, extension,
// change time or size; re-read when another program changes the folder.
// Result 0 a file chosen (name, 14, and description out; from the system
// project its full path, refused when longer than the name field), -2 a
// new name entered, 1 nothing chosen, 3 a new file wanted (flag 128), 4
// the system project wanted (flag 256 without 512).
VELK_EXPORT int16_t DIS_DATUEB(const int16_t& flags, const char* pattern, int32_t pattern_len, char* name,
                               int32_t name_len, char* description, int32_t description_len, int16_t& result);
VELK_EXPORT int16_t DATUEB(const int16_t& flags, const char* pattern, int32_t pattern_len, char* name, int32_t name_len,
                           int16_t& result);

// File lists in the CAD window: the names of a folder (DIRCAD, pattern 30
// characters) or the project's files with their information (DISCAD,
// pattern 14) as a paged list in the CAD menu. The list's menu is opened
// from the template menu text `menu_text` with the prompt text
// `prompt_text`. Name out: NUL-terminated; one that does not fit is
// refused. Code out: 0 a file was chosen, 9999 nothing to list (flag 16),
// else the code of the caller's own menu item that was chosen.
// DISCAD flags: 1 start on the given name's row, 16/32 no match: 9999 or
// the system project, 256 no status window, 4096 "<VELK>" before a name of
// the system project instead of its full path.
VELK_EXPORT void DIRCAD(const int16_t& flags, const int16_t& menu_text, const int16_t& prompt_text, const char* pattern,
                        int32_t pattern_len, char* name, int32_t name_len, int16_t& code);
VELK_EXPORT void DISCAD(const int16_t& flags, const int16_t& menu_text, const int16_t& prompt_text, const char* pattern,
                        int32_t pattern_len, char* name, int32_t name_len, int16_t& code);

#pragma GCC visibility push(default)
namespace dindex {

constexpr int kRecordSize = 96;
constexpr int kKeySize = 12;
constexpr int kDefinitionSize = 80;

// The alignment numbers of the project (AXNLST of the alignment library):
// fills at most `capacity` numbers, sets `count`. Default: AXNLST of the
// loaded alignment library, bound by name; none loaded: no alignments.
using AlignmentLister = void (*)(int16_t* numbers, int16_t capacity, int16_t& count);
void set_alignment_lister(AlignmentLister lister);

// Asks the user for the description of a file (upper-case name, 12; the
// description, 40, in and out). Answer 0 taken, 9 cancelled. Default: the
// description mask.
using DescriptionAsker = int16_t (*)(const char* name, char* description);
void set_description_asker(DescriptionAsker asker);

// Posts a window message (2 the project folder changed, 3 the system
// folder) for the folder monitor, from its thread. Default: the main
// window's queue; null restores it.
using ChangePoster = void (*)(int32_t message);
void set_change_poster(ChangePoster poster);

// The description (40) of a file or alignment as INFOTRD reads it, with a
// record that could not be read (a read error, an index that could not be
// made, memory refused) told apart from none: 0 found, -1 none (blank), -2
// invalid name or number (untouched), kUnreadable (blank). A name with a
// project in angle brackets before it is read as DIS_INFOTRC reads it. A
// caller that writes the description back never does so over kUnreadable.
constexpr int16_t kUnreadable = -3;
[[nodiscard]] int16_t read_description(int16_t number, const char* name, int32_t name_len, char* description,
                                       int32_t description_len);

// For tests: closes everything and forgets all state, hooks included.
void reset();

}  // namespace dindex
#pragma GCC visibility pop
