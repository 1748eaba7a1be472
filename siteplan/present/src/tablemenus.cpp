// The tables menu and the code-table menu on the CAD menu column. Each
// menu brings its own procedure object, which takes the view section, the
// redraw and the drawing menu itself so that the menu keeps waiting.
#include "sitelib/tablemenus.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "block/mdb.h"
#include "block/stb.h"
#include "cad/cad.h"
#include "cad/menus.h"
#include "dindex/dindex.h"
#include "filesys/project.h"
#include "flaeche/areas.h"
#include "mesh/codelist.h"
#include "platform/cp850.h"
#include "present_internal.h"
#include "ptbase/coordindex.h"
#include "runtime/text.h"
#include "screen/registry.h"
#include "screen/textout.h"
#include "screen/textwin.h"
#include "sitelib/codeinput.h"
#include "sitelib/codemenus.h"
#include "sitelib/codes.h"
#include "sitelib/files.h"
#include "sitelib/messages.h"
#include "sitelib/objrecords.h"
#include "sitelib/plotrep.h"
#include "sitelib/redraw.h"
#include "sitelib/repdialogs.h"
#include "sitelib/representation.h"
#include "velk/exec_info.h"
#include "velk/help.h"
#include "velk/le.h"
#include "velk/msgbox.h"
#include "velk/ptv.h"
#include "velk/texts.h"

namespace {

using namespace sitelib::present;

// These numbers name texts, not handles: the code below sends them through text_number() before a
// text, menu or message call gets them. A new text that skips this step would pass the bare number
// where the converted one is expected.
constexpr int16_t kTxtTablesMenu = 3230, kTxtContours = 3231, kTxtAreas = 3232, kTxtEdit = 3233, kTxtCodeMenu = 3234,
                  kTxtMakeLocal = 3235, kTxtPrompt = 3242, kTxtReading = 3292, kTxtDone = 3296, kTxtAskGenerate = 3310,
                  kTxtGenerated = 3312, kTxtAskLocal = 3326, kTxtLocal = 3328, kTxtCentral = 3330, kTxtNone = 3332,
                  kTxtEmpty = 3334;
constexpr int16_t kHelpTables = 3400, kHelpCodeTable = 3410;
// CAE_EING returns these codes and the menu loops branch on them. The three from 10000, 10001 and
// 10010 are handled in procedure(), and kCodePoint is ignored by the loops, so neither group ends
// a menu. Further down the small numbers are used again with other meanings, so a code can be read
// only together with its menu.
constexpr int16_t kCodeView = 1, kCodeEdit = 2, kCodeMakeLocal = 3, kCodeGenerate = 11, kCodeCompare = 12,
                  kCodeTakeOver = 20, kCodeBack = 9999, kCodeSection = 10000, kCodeRedraw = 10001,
                  kCodeDrawingMenu = 10010, kCodePoint = 30000;
// Items of the tables menu carry 100 plus the data type: 110 is data type 10 and 115 is data type
// 15. LP_KTAB takes the 100 off again to get the type, so an item added here has to follow the
// same sum.
constexpr int16_t kGroupsItem = 102, kContoursItem = 110, kAreasItem = 115;
// Two independent bits, tested one by one with &, so a table can carry both, which gives flags of
// 3.
constexpr int16_t kFlagLocal = 1, kFlagSwitched = 2;
constexpr int16_t kInfoCount = 7;
constexpr int32_t kLabel = 14, kLine = 80;
constexpr int16_t kNoMoreRecords = -250;
// Failed reads are counted over a whole file, not in a row. The test is ++errors > 21, so 21
// failures are passed over and the 22nd gives up that file; the next layer then starts again at 0.
constexpr int kReadErrorsPerFile = 21;
constexpr int16_t kLastLayer = 100;
// Contours have two numbers: 10 is the data type the menus work with, while 109 is what MDVERW is
// asked for to learn whether a layer's contour table is open. kListEnded is the one negative
// answer of FLB_KOD_ALL after which the area list needs no closing.
constexpr int16_t kEmbankments = 11, kContours = 10, kContourTables = 109, kAreas = 15, kListEnded = -2;
constexpr int32_t kEmbankmentBuffer = 300;

// ---- the menus' procedure object ----

constexpr char kProcedureName[] = "KOD_ALLG";
constexpr int32_t kProcedureSize = 20;  // header and a 10-character name
constexpr int16_t kMsgCode = 21, kContinue = 9;

// Answers the messages of the menu's own screen object: its size, its creation and a menu code. A
// code it carries out itself is answered with kContinue; the 0 for other codes leaves them to the
// menu loop that is waiting in CAE_EING.
int32_t procedure(const int16_t& message, void* record, void*, void* b) {
    switch (message) {
        case screen::kPozMsgSize: return kProcedureSize;
        case screen::kPozMsgCreated:
            // The bytes behind the header are zeroed before the name goes in. The name is copied
            // without its terminator, so its 8 letters are followed by zeros up to the end of the
            // 20-byte record.
            std::memset(static_cast<uint8_t*>(record) + sizeof(screen::PozHeader), 0,
                        kProcedureSize - sizeof(screen::PozHeader));
            std::memcpy(static_cast<uint8_t*>(record) + sizeof(screen::PozHeader), kProcedureName,
                        sizeof kProcedureName - 1);
            return 0;
        case kMsgCode: {
            // Without a code there is nothing to decide, and the pointer is read on the next line,
            // so this test has to stay first.
            if (b == nullptr) return 0;
            const int16_t code = *static_cast<int16_t*>(b);
            if (code == kCodeSection) {
                CADAUS();
            } else if (code == kCodeRedraw) {
                CAD_ALL();
            } else if (code == kCodeDrawingMenu) {
                int16_t status = 0;
                ZEI_MEN(int16_t{0}, status);
            } else {
                return 0;
            }
            return kContinue;
        }
        default: return 0;
    }
}

// The object is created as a named one, which is why procedure() writes a name into its record on
// creation. A result of 0 or less means that there is no object; callers test own > 0 before they
// delete it.
int16_t new_procedure() {
    const PozHandler h = procedure;
    return POZ_NEU(int16_t{0}, h, static_cast<int16_t>(screen::kPozNamed), int16_t{0}, int16_t{0});
}

// A menu's input request with the prompt and a procedure object of its own;
// that object (0 none), for the menu to delete at its end.
int16_t start_input(int16_t (&request)[12]) {
    // CAE_INIS has to run first, since it sets up the request and the two entries below are then
    // put over its values. Entry 4 is the prompt and entry 9 the procedure object, which the menus
    // also hand out as menu_object while they are open.
    CAE_INIS(int16_t{0}, request);
    const int16_t own = new_procedure();
    request[4] = text_number(kTxtPrompt);
    request[9] = own > 0 ? own : int16_t{0};
    return own;
}

// The menu of the text on a level of its own; false when the level could
// not be made (short memory): the procedure object goes again, and the
// caller's menu, which stays as it was, is not to be left.
bool open_menu(int16_t given, int16_t own) {
    // On false the object is already deleted, so a caller returns at once and must not call
    // end_menu, which would take down the menu column of its own caller and delete the object a
    // second time.
    if (CMENU(text_number(given), int16_t{0}, int16_t{0}) > 0) return true;
    if (own > 0) POZ_LOE(own);
    return false;
}

// The end of a menu: its help, the menu column and the procedure object go;
// the two message lines are cleared where the menu wrote them.
void end_menu(int16_t help, int16_t own, bool message_lines) {
    // IHILFE returned this number when the menu set its own help page; passing it back restores
    // the help of the menu that is shown again afterwards.
    IHILFE(help);
    CMENUR();
    if (message_lines) {
        CLRZEI(int16_t{0});
        CLRZEI(int16_t{1});
    }
    // Deleted last, after the menu column has gone, because the input request of that menu refers
    // to the object.
    if (own > 0) POZ_LOE(own);
}

// ---- texts and lines ----

std::string line_of(int16_t given, int32_t size = kLine) {
    std::vector<char> field(static_cast<size_t>(size), ' ');
    int16_t length = 0;
    PTZEIL(text_number(given), field.data(), size, static_cast<int16_t>(size), length);
    return field_text(field.data(), std::max<int16_t>(length, 0));
}

// The "#" of a one-line text replaced by the insert.
std::string with_insert(int16_t given, const std::string& insert) {
    // Just the first "#" is replaced, and a text without one comes back unchanged. Texts with
    // several places go through say() instead.
    std::string s = line_of(given);
    const size_t at = s.find('#');
    if (at != std::string::npos) s.replace(at, 1, insert);
    return s;
}

// Writes one full row of 80 columns: a longer text is cut, a shorter one filled with blanks, so
// that nothing of an earlier message stays behind it.
void message_line(int16_t row, const std::string& text) {
    CLRZEI(row);
    std::string out = text;
    out.resize(kLine, ' ');
    BTEXT(row, int16_t{0}, out.data(), kLine);
}

// The data type's plural without its padding, or an empty string when type_name knows none. The
// message is then still shown, with nothing in its "#" place.
std::string plural(int16_t data_type) {
    std::string name;
    if (!type_name(kTxtPlural, data_type, name)) return "";
    return velk::trimmed_padding(name);
}

// Message n with the inserts in its "#" places; the answer.
int16_t say(int16_t kind, int16_t n, const std::vector<std::string>& inserts) {
    // The text has to be opened before the inserts are handed over, and these follow in the order
    // of the "#" places. The finished text is then waiting in the buffer, so MLD_ALLG gets -1
    // where say_done, which has no inserts, gives the text number itself.
    PTV_EIN(text_number(n));
    for (const std::string& s : inserts)
        PTVTXT(s.c_str(), static_cast<int32_t>(s.size()), static_cast<int16_t>(s.size()));
    const int16_t buffer = -1, none = 0;
    return MLD_ALLG(kind, none, buffer, "", 0, none, none, none);
}

bool central_project() { return TESTVELK() != 0; }

void say_done() { MLD_ALLG(int16_t{1}, int16_t{0}, text_number(kTxtDone), "", 0, int16_t{0}, int16_t{0}, int16_t{0}); }

// Where the table comes from, on the second message line: none, empty,
// local (only outside a central project) or central.
void table_status(int16_t table, bool local, const std::string& title) {
    int16_t text = kTxtNone;
    if (table > 0) {
        if (STB_INFO(table, kInfoCount) <= 0)
            text = kTxtEmpty;
        else
            text = local && !central_project() ? kTxtLocal : kTxtCentral;
    }
    message_line(int16_t{1}, with_insert(text, title));
}

// ---- menu items ----

void enable(int16_t code, bool on) {
    const uint8_t flag = on ? 1 : 0;
    CAM_MARK(int16_t{0}, code, flag);
}

// The item with code `from` (or `other`) becomes the label with `to`.
void exchange(int16_t from, int16_t other, int16_t to, int16_t label_text) {
    // Edit and make-local share one place in the menu, and which code stands there depends on the
    // last call. With exchange(2, 3, 3, ...) the first call finds code 2 and turns it into 3; the
    // next finds no 2, falls back on 3 and writes the same line again. Repeated calls therefore do
    // no harm, and a menu with neither item is left alone.
    int16_t slot = KENNSU(from);
    if (slot <= 0) slot = KENNSU(other);
    if (slot <= 0) return;
    std::string label = line_of(label_text, kLabel);
    label.resize(kLabel, ' ');
    int16_t code = to;
    CAM_ZEILE(int16_t{0}, slot, code, label.data(), kLabel);
    CAM_ANZEIG(int16_t{1});
}

// The data type's name as the menu's second line.
void type_title(int16_t data_type) {
    char name[kLabel];
    int16_t length = 0;
    std::memset(name, ' ', sizeof name);
    KOD_DTXT(int16_t{0}, data_type, name, kLabel, length);
    // Zero bytes left in the name are turned into blanks, because the menu line is passed with a
    // fixed length of 14 and would otherwise contain them.
    for (char& c : name)
        if (c == 0) c = ' ';
    int16_t title = 0;
    CAM_ZEILE(int16_t{1}, int16_t{2}, title, name, kLabel);
}

// Adds an item directly below the one with code `after`. When that item is not in the menu nothing
// is added, so a chain of insertions has to name an item that is known to be there.
void insert_after(int16_t after, int16_t code, const std::string& text) {
    const int16_t slot = KENNSU(after);
    if (slot <= 0) return;
    std::string label = text;
    label.resize(kLabel, ' ');
    int16_t c = code;
    CAM_ZEILE(int16_t{1}, static_cast<int16_t>(slot + 1), c, label.data(), kLabel);
}

// ---- generating ----

struct Source {
    int16_t data_type;
    int32_t code_at;  // byte of the 16-bit code in the record
    int32_t size;     // record buffer
};
constexpr Source kRecordSources[] = {{1, 6, 10604}, {6, 0, 156}, {13, 44, 204}, {4, 0, 134}, {2, 0, 308}};

// nullptr means that the codes do not come from plain records. KTB_GENERIEREN then either has a
// collector of its own for the type or refuses it.
const Source* record_source(int16_t data_type) {
    for (const Source& s : kRecordSources)
        if (s.data_type == data_type) return &s;
    return nullptr;
}

// The codes in the record files of the data type that are open.
void record_codes(const Source& source, std::set<int16_t>& codes) {
    std::vector<uint8_t> buffer(static_cast<size_t>(source.size));
    for (int16_t layer = 1; layer <= kLastLayer; ++layer) {
        // A copy for the call, so that the loop counter cannot be changed by it.
        int16_t l = layer;
        const uint8_t any = 0;
        const int16_t file = MDVERW(int16_t{10}, source.data_type, l, any);
        if (file <= 0) continue;
        // Reading starts in mode 1. The first failed read switches to mode 2, which then stays for
        // the rest of this file; the next file begins with 1 again.
        int16_t mode = 1;
        int errors = 0;
        for (int32_t record = 0;;) {
            int16_t length = 0, flags = 0;
            const int16_t st = MDB_LES(mode, file, record, velk::to_addr(buffer.data()),
                                       static_cast<int16_t>(source.size), length, flags);
            if (st == kNoMoreRecords) break;
            if (st != 0) {
                // Without this limit a file that fails on every read would keep the loop going for
                // ever, since a failed read does not end it otherwise.
                if (++errors > kReadErrorsPerFile) break;
                if (mode == 1) mode = 2;
                continue;
            }
            // A record has to reach past both bytes of the code. For data type 13 the code starts
            // at byte 44, so a record under 46 bytes is skipped; reading it would pick up bytes
            // left in the buffer by an earlier, longer record.
            if (length < source.code_at + 2) continue;
            codes.insert(velk::get_i16(buffer.data() + source.code_at));
            KRSL();
        }
    }
}

// The codes of the points of the current search of the coordinate index.
void point_codes(std::set<int16_t>& codes) {
    int16_t mode = 1, flags = 0, code = 0;
    double x = 0, y = 0;
    int32_t record = 0;
    while (PKFLES(mode, x, y, flags, code, record) == 0) {
        codes.insert(code);
        KRSL();
    }
}

// The codes of the embankment definitions in the open files; the code is
// the record's own (its list carries it as well).
void embankment_codes(std::set<int16_t>& codes) {
    std::vector<uint8_t> buffer(static_cast<size_t>(kEmbankmentBuffer));
    for (int16_t layer = 1; layer <= kLastLayer; ++layer) {
        int16_t l = layer;
        const uint8_t any = 0;
        const int16_t file = MDVERW(int16_t{10}, kEmbankments, l, any);
        if (file <= 0) continue;
        sitelib::BufferDescriptor d{velk::to_addr(buffer.data()), static_cast<int16_t>(kEmbankmentBuffer), 0};
        int16_t mode = 1, record = 0, code = 0;
        for (int errors = 0;;) {
            const int16_t st = BDEF_LES(mode, file, record, d, code);
            if (st == kNoMoreRecords) break;
            if (st != 0) {
                if (++errors > kReadErrorsPerFile) break;
                if (mode == 1) mode = 2;
                continue;
            }
            codes.insert(code);
            KRSL();
        }
    }
}

// The code lists of the contour tables of every layer whose table is open.
void contour_codes(std::set<int16_t>& codes) {
    // Works in two steps per layer: mode 0 of LDR_HLKODE makes a list and gives its handle, mode 1
    // returns its entries counted from 1. A negative answer is the end, so code 0 is collected
    // like the others. The list is this function's to close and goes before the next layer is
    // looked at.
    for (int16_t layer = 1; layer <= kLastLayer; ++layer) {
        int16_t l = layer;
        const uint8_t any = 0;
        if (MDVERW(int16_t{10}, kContourTables, l, any) <= 0) continue;
        int16_t list = 0;
        if (LDR_HLKODE(int16_t{0}, layer, int16_t{0}, list) <= 0) continue;
        for (int16_t entry = 1; list > 0; ++entry) {
            const int16_t code = LDR_HLKODE(int16_t{1}, layer, entry, list);
            if (code < 0) break;
            codes.insert(code);
            KRSL();
        }
        // An in-memory table: nothing to lose.
        if (list > 0) (void)STB_ZU(int16_t{0}, list);
    }
}

// The codes the areas use; the list is closed again unless it ended so.
void area_codes(std::set<int16_t>& codes) {
    // Mode 0 starts the list, mode 1 gives the next code and mode 2 closes it. A negative start
    // leaves nothing to close. Answers of 4, 7, -2 collect two codes and need no closing; 4, 7, -1
    // collect the same two, but the list is still open and mode 2 has to follow.
    if (FLB_KOD_ALL(int16_t{0}) < 0) return;
    int16_t code = 0;
    while ((code = FLB_KOD_ALL(int16_t{1})) >= 0) {
        codes.insert(code);
        KRSL();
    }
    if (code != kListEnded) FLB_KOD_ALL(int16_t{2});
}

}  // namespace

// Adds the codes in use to the code table: ask the user, collect the codes for the data type,
// write those that are missing, store the table, report. Rows already there are not touched. A
// data type without a source gives status 999 before anything is opened; a "no" gives status 0
// with the table unchanged.
void KTB_GENERIEREN(const int16_t&, const int16_t& data_type, const int16_t& table, int16_t& status) {
    const Source* source = record_source(data_type);
    const bool other = data_type == 0 || data_type == kEmbankments || data_type == kContours || data_type == kAreas;
    if (!other && source == nullptr) {
        status = 999;
        return;
    }
    status = 0;
    const int16_t window = CEDFEN(int16_t{0});
    // RWIND belongs to a window that CEDFEN really opened. Both ways out after this point go
    // through close, so the two calls stay paired.
    const auto close = [window] {
        if (window > 0) RWIND();
    };
    // Stays 0 until KRSL_START has run, which lets the clean-up at the end tell whether there is
    // anything to stop when memory ran out earlier.
    int16_t spinner = 0;
    // A code that cannot go in (short memory) ends the generation: what went
    // in is stored, and the user is told that the table is incomplete.
    try {
        std::string dative;
        type_name(kTxtDative, data_type, dative);
        if (!velk::msgbox::said_yes(say(int16_t{257}, kTxtAskGenerate, {velk::trimmed_padding(dative)})))
            return close();
        message_line(int16_t{0}, line_of(kTxtReading));
        spinner = KRSL_START(text_number(kTxtReading), int16_t{0});
        std::set<int16_t> codes;
        if (source != nullptr)
            record_codes(*source, codes);
        else if (data_type == kEmbankments)
            embankment_codes(codes);
        else if (data_type == kContours)
            contour_codes(codes);
        else if (data_type == kAreas)
            area_codes(codes);
        else
            point_codes(codes);
        // One buffer serves for all new rows. It is blanked again for each code, so that nothing
        // written for one row can reach the next.
        std::vector<uint8_t> record(static_cast<size_t>(kCodeRecordLength), ' ');
        for (const int16_t code : codes) {
            // Three answers count here: above 0 the code has its row and is left as it is, 0 means
            // it is missing, and below 0 the search failed. With codes 3, 5 and 9 in use and 5 in
            // the table, 3 and 9 are written. A failed search stops the loop, since going on could
            // enter a code twice.
            const int16_t found = find_code(table, code);
            if (found > 0) continue;
            if (found < 0) {
                status = found;
                break;
            }
            std::fill(record.begin(), record.end(), ' ');
            // The new row holds the code in its first two bytes, low byte first, and blanks in the
            // rest: code 259 gives the bytes 3 and 1. The user fills in the other fields later in
            // the editor.
            velk::put_le16(record.data(), static_cast<uint16_t>(code));
            status = write_record(table, int16_t{0}, record);
            if (status < 0) break;
        }
    } catch (const std::bad_alloc&) {
        status = block::kStbNoMemory;
    }
    CLRZEI(int16_t{0});
    CLRZEI(int16_t{1});
    // Written back before it is reported as generated; a table that cannot
    // be stored keeps the codes in memory and says so instead.
    const int16_t stored = STB_ZU(int16_t{1}, table);
    try {
        // A failed store outranks an earlier error, because then even the finished rows are not on
        // disk; its number replaces the status. After that comes the incomplete table, and the
        // success message is left for the case without either.
        if (stored < 0) {
            status = stored;
            const CodeTable* t = code_table(data_type);
            report_not_stored(t != nullptr ? t->file : "");
        } else if (status < 0) {
            std::string title;
            code_title(data_type, title);
            report_incomplete(title);
        } else {
            say(int16_t{3}, kTxtGenerated, {plural(data_type)});
        }
    } catch (const std::bad_alloc&) {
        // The message could not be made; the status says what happened.
    }
    if (spinner > 0) KRSL_ENDE(spinner);
    close();
}

// Sets the items to what can be done with the table. A local table with 12 rows outside the
// central project can be viewed, edited, generated and compared; a central one there can be viewed
// or made local. Without rows and without the switched flag just making it local is left. In the
// central project a table that is not local keeps its items as they stand, except that comparing
// is off.
void KTB_MEN_ZEILEN(const int16_t&, const int16_t& table, const int16_t& flags, int16_t& menu_object) {
    menu_object = 0;
    const int16_t count = table > 0 ? STB_INFO(table, kInfoCount) : int16_t{0};
    const bool central = central_project();
    if (central) enable(kCodeCompare, false);
    if (count > 0 || (flags & kFlagSwitched) != 0) {
        if ((flags & kFlagLocal) != 0) {
            enable(kCodeView, true);
            exchange(kCodeEdit, kCodeMakeLocal, kCodeEdit, kTxtEdit);
            enable(kCodeGenerate, true);
            enable(kCodeCompare, !central);
        } else if (!central) {
            enable(kCodeView, true);
            exchange(kCodeEdit, kCodeMakeLocal, kCodeMakeLocal, kTxtMakeLocal);
            enable(kCodeGenerate, false);
            enable(kCodeCompare, false);
        }
        return;
    }
    enable(kCodeView, false);
    exchange(kCodeEdit, kCodeMakeLocal, kCodeMakeLocal, kTxtMakeLocal);
    enable(kCodeGenerate, false);
    enable(kCodeCompare, false);
}

// Asks for the table by data type and ignores the flags it is given, so the line tells the state
// at this moment. Unlike the item function it needs no table handle from the caller.
void KTB_STATUS(const int16_t&, const int16_t& data_type, const int16_t&, int16_t& menu_object) {
    menu_object = 0;
    char field[kDesignationLength];
    std::memset(field, ' ', sizeof field);
    KTB_TITEL(int16_t{0}, data_type, field, kDesignationLength);
    const std::string title = velk::trimmed_padding(std::string(field, kDesignationLength));
    int16_t local = 0;
    const int16_t table = KOD_STB(int16_t{0}, data_type, local);
    table_status(table, local != 0, title);
}

// Runs the menu of one code table until a code without a case arrives. The checks for the data
// type, the table object and the table come before anything is opened, so these early returns of
// -1 have nothing to undo. -1 also comes back when the menu could not be opened or memory ran out;
// a normal end gives 0.
int16_t KTB_MEN(const int16_t&, const int16_t& data_type, int16_t& menu_object) {
    menu_object = 0;
    const CodeTable* t = code_table(data_type);
    if (t == nullptr) return -1;
    const auto find_object = [t] {
        // The length includes the terminating zero of the object's name; LIS_MEN gets the same
        // with sizeof.
        return POZ_HAND(int16_t{0}, t->object, static_cast<int32_t>(std::strlen(t->object) + 1), int16_t{0});
    };
    int16_t object = find_object();
    int16_t flags = 0;
    if (object <= 0) return -1;
    int16_t table = KTB_INFO(int16_t{0}, object, flags);
    if (table < 0) return -1;
    int16_t request[12];
    const int16_t own = start_input(request);
    if (!open_menu(kTxtCodeMenu, own)) return -1;
    // Valid while the menu is open. end_menu deletes the object, which is why the value is set
    // back to 0 right after it.
    menu_object = request[9];
    const int16_t help = IHILFE(text_number(kHelpCodeTable));
    bool whole = true;
    try {
        type_title(data_type);
        CMENUF();
        const std::string word = velk::trimmed_padding(line_of(kTxtCodeTitle, 20));
        // Refreshes the handle, the flags, the items and the status line. An action can close,
        // store or replace the table, so the handle of the round before must not be used again.
        // The lambda writes the outer variables, and the cases below therefore work with the
        // current ones.
        const auto adapt = [&] {
            int16_t none = 0;
            table = KTB_INFO(int16_t{0}, object, flags);
            KTB_MEN_ZEILEN(int16_t{0}, table, flags, none);
            KTB_STATUS(int16_t{0}, data_type, flags, none);
        };
        adapt();
        for (bool running = true; running;) {
            const int16_t code = CAE_EING(int16_t{0}, request);
            int16_t chosen = 0, status = 0;
            char designation[kDesignationLength];
            switch (code) {
                case kCodeView: KOD_EDT(int16_t{1}, data_type, chosen, designation, kDesignationLength); break;
                case kCodeEdit: KOD_EDT(int16_t{0}, data_type, chosen, designation, kDesignationLength); break;
                case kCodeMakeLocal: {
                    // The question is left out in the central project and for a table that is
                    // local already. After a "no" the break leaves the switch alone, and the menu
                    // goes on.
                    const bool ask = !central_project() && (flags & kFlagLocal) == 0;
                    if (ask && !velk::msgbox::said_yes(say(int16_t{4}, kTxtAskLocal, {word, word}))) break;
                    // Without a local table the editor would show the central
                    // one, whose edits every project reads.
                    if (KTB_LOKAL(int16_t{0}, object) <= 0) {
                        report_not_stored(t->file);
                        break;
                    }
                    // Brings handle, flags and items up to date for the new local table before the
                    // editor opens; the call after the switch comes too late for that.
                    adapt();
                    KOD_EDT(int16_t{0}, data_type, chosen, designation, kDesignationLength);
                    break;
                }
                case kCodeGenerate: KTB_GENERIEREN(int16_t{0}, data_type, table, status); break;
                case kCodeCompare: {
                    // A handle of 0 or less means there is no central table to compare with; then
                    // nothing is compared and nothing has to be closed.
                    const int16_t central = KTB_ZENTRAL_AUF(int16_t{2}, object);
                    if (central > 0) {
                        KTB_ABGLEICH(data_type, table, central, status);
                        // The central table was only read for the comparison.
                        (void)KTB_ZENTRAL_ZU(int16_t{0}, object);
                    }
                    break;
                }
                case kCodeTakeOver:
                    KTB_UEBERNAHME(int16_t{0}, data_type, status);
                    // The import closes the table object and makes it anew; a
                    // table it could not store was reported instead.
                    object = find_object();
                    if (status >= 0) say_done();
                    break;
                case kCodePoint: break;
                // Codes without a case, 9999 among them, end the menu. A new item therefore needs
                // its own case, or choosing it closes the menu.
                default: running = false; break;
            }
            if (!running) break;
            adapt();
            // Has to follow adapt(), which may just have switched these items off. After an import
            // they are selectable whatever adapt() found.
            if (code == kCodeTakeOver)
                for (const int16_t c : {kCodeEdit, kCodeGenerate, kCodeCompare}) enable(c, true);
        }
    } catch (const std::bad_alloc&) {
        // Short memory ends the menu as "zurück" would.
        whole = false;
    }
    end_menu(help, own, true);
    menu_object = 0;
    return whole ? int16_t{0} : int16_t{-1};
}

// The code table of the points, which have data type 0. Mode 0 alone is served; other modes return
// -1 without opening a menu.
int16_t KOD_KPKTMEN(const int16_t& mode, int16_t& menu_object) {
    menu_object = 0;
    if (mode != 0) return -1;
    return KTB_MEN(int16_t{0}, int16_t{0}, menu_object);
}

// The top menu of the tables: it starts the code-table, representation, active-representation and
// line-style menus and waits again when they return. Their results are ignored, so a submenu that
// could not open leaves this one running.
int16_t LP_KTAB(const int16_t&) {
    const int16_t window = CEDFEN(int16_t{0});
    // Here the menu is opened before the procedure object is made, hence the 0: a failure has no
    // object to delete, just the window to give back.
    if (!open_menu(kTxtTablesMenu, 0)) {
        if (window > 0) RWIND();
        return -1;
    }
    int16_t request[12];
    const int16_t own = start_input(request);
    const int16_t help = IHILFE(text_number(kHelpTables));
    bool whole = true;
    try {
        // Remembers the item the next one goes under. With the contours item the areas item
        // follows 110; without it, it follows 102. Naming 110 in both cases would lose the areas
        // item, because insert_after does nothing when its anchor is missing.
        int16_t after = kGroupsItem;
        if (PRFLAG(int16_t{7}) != 0) {
            insert_after(kGroupsItem, kContoursItem, line_of(kTxtContours, kLabel));
            after = kContoursItem;
        }
        insert_after(after, kAreasItem, line_of(kTxtAreas, kLabel));
        CMENUF();
        for (;;) {
            const int16_t code = CAE_EING(int16_t{0}, request);
            if (code == kCodePoint) continue;
            // 100 to 115 mean the code table of data type 0 to 15, and 200 to 215 the
            // representation tables of the same types: 206 opens those of type 6. A type without a
            // code table is turned away by KTB_MEN itself.
            if (code >= 100 && code <= 115) {
                int16_t object = 0;
                KTB_MEN(int16_t{0}, static_cast<int16_t>(code - 100), object);
                continue;
            }
            int16_t object = 0;
            if (code >= 200 && code <= 215) {
                DST_MEN(int16_t{0}, static_cast<int16_t>(code - 200), object);
                continue;
            }
            if (code == 1000) {
                DST_AKT_MEN(int16_t{0}, object);
                continue;
            }
            if (code == 2000) {
                int16_t argument = 1;
                LIS_MEN(int16_t{0}, argument, object);
                continue;
            }
            break;
        }
    } catch (const std::bad_alloc&) {
        // Short memory ends the menu as "zurück" would.
        whole = false;
    }
    // This menu writes no message lines of its own, so it leaves them alone.
    end_menu(help, own, false);
    if (window > 0) RWIND();
    return whole ? int16_t{0} : int16_t{-1};
}

// ---- representation tables, the active representation, line styles ----

namespace {

constexpr int16_t kTxtRepresentationMenu = 3236, kTxtActiveMenu = 3238, kTxtLineStyleMenu = 3260, kTxtNoGroup = 3306,
                  kTxtNoTable = 3308;
constexpr int16_t kHelpRepresentation = 3420, kHelpActive = 3430, kHelpLineStyles = 3450;
// The numbers 1 to 3 mean other things in the code-table menu, where 1 views and 2 edits. 1000 is
// reused as well: in the representation menu it opens the active-representation menu, inside that
// menu it is the group item.
constexpr int16_t kCodeNew = 1, kCodeChoose = 2, kCodeShow = 3, kCodeChange = 4, kCodeDelete = 5, kCodeInfo = 10,
                  kCodeImport = 20, kCodeActive = 1000, kCodeLineStyles = 2000;
// Item codes of the active-representation menu. They share its switchboard with kCodeNew and
// kCodeInfo, so they must differ from those two.
constexpr int16_t kGroupItem = 1000, kGroupChange = 2, kGroupDelete = 3;
// The data types with an entry in the active-representation menu; the item's code is 100 plus the
// type, so type 6 is item 106.
constexpr int16_t kGroupTypes[] = {0, 1, 11, 6, 13, 4, 2, 15};
constexpr int32_t kTableName = 30, kGroupName = 8, kStatusWidth = 60;
constexpr char kLineStyleTable[] = "LISTIL.STB";
// Byte positions in a group record: the name fills the first 8 bytes, its designation follows at
// 8, and the 16-bit origin stands at 48, where -1 means no group, 1 a central one and 0 a local
// one.
constexpr int32_t kAtOrigin = 48, kAtGroupText = 8;

// Fills the caller's record with the active group and tells by its origin whether there is one.
// The callers go on using the record, so it must hold kGroupRecordLength bytes and the call cannot
// be dropped where just the answer seems to matter.
bool group_active(uint8_t* record) {
    DGR_AKT(int16_t{0}, record);
    return velk::get_i16(record + kAtOrigin) != -1;
}

// Name fields arrive filled with zeros or with blanks. Cutting at the first zero and then taking
// off the padding makes both forms equal, so "PLAN" followed by either gives the same four
// letters. A field filled to its last byte needs no terminator.
std::string table_name(const char* field, int32_t length) {
    std::string s(field, static_cast<size_t>(length));
    const size_t nul = s.find('\0');
    if (nul != std::string::npos) s.resize(nul);
    return velk::trimmed_padding(s);
}

// The active table of the data type: its name, and the handle (0 none).
int16_t active_table(int16_t data_type, std::string& name) {
    char field[kTableName];
    std::memset(field, ' ', sizeof field);
    int16_t handle = 0;
    // Mode 0 reads and mode 1, in make_active, sets. The name can be there without a usable
    // handle, so callers that need the table itself test both.
    DGR_NAM(int16_t{0}, data_type, handle, field, kTableName);
    name = table_name(field, kTableName);
    return handle;
}

// Makes the named table the active one of its data type. The field is filled with zeros and a name
// beyond 30 characters is cut. An empty name leaves the field all zeros, which is how DST_AKT_WAHL
// switches a table off.
void make_active(int16_t data_type, const std::string& name) {
    char field[kTableName];
    std::memset(field, 0, sizeof field);
    std::memcpy(field, name.data(), std::min<size_t>(name.size(), kTableName));
    int16_t handle = 0;
    DGR_NAM(int16_t{1}, data_type, handle, field, kTableName);
}

// The records of a group table file. A table the group object holds is
// asked as it is: opening the file would hand out that very table, and
// closing it again would close it under the object.
int16_t table_count(const std::string& path, int16_t origin) {
    // A record with nothing but the origin in it is enough for DGR_STB to tell which of the two
    // group tables is meant. A negative row count is taken as 0 here and below, so the sum in
    // DGR_ANZAHL cannot be pulled down by an error.
    uint8_t record[kGroupRecordLength] = {};
    velk::put_le16(record + kAtOrigin, static_cast<uint16_t>(origin));
    int16_t status = 0;
    const int16_t held = DGR_STB(int16_t{0}, record, status);
    if (held > 0) return std::max<int16_t>(STB_INFO(held, kInfoCount), 0);
    if (path.empty() || !file_exists(path)) return 0;
    const int16_t h = STB_AUF(int16_t{0}, path.c_str(), static_cast<int32_t>(path.size()));
    if (h <= 0) return 0;
    const int16_t n = std::max<int16_t>(STB_INFO(h, kInfoCount), 0);
    // Opened to count its rows: nothing changed.
    (void)STB_ZU(int16_t{0}, h);
    return n;
}

std::string padded(std::string s, size_t width) {
    s.resize(width, ' ');
    return s;
}

// A central group's name as the path in the system folder in project
// notation; "<VELK>" and the name when that path cannot be formed.
std::string central_notation(const std::string& group) {
    const std::string name = velk::trimmed_padding(group);
    // A working copy, because CPROJEKT is given a writable buffer; the fallback at the end needs
    // the name unchanged.
    std::string n = name;
    char path[260], notation[260];
    const int16_t length = CPROJEKT(int16_t{0}, n.data(), static_cast<int32_t>(n.size()), path, sizeof path);
    if (length > 0) {
        // Reported lengths are limited to the size of the buffers before they are used, so neither
        // NORMPF nor the returned string reads past the 260 bytes.
        const int16_t formed =
            NORMPF(int16_t{0}, path, std::min<int32_t>(length, sizeof path), notation, sizeof notation);
        if (formed > 0) return std::string(notation, static_cast<size_t>(std::min<int16_t>(formed, sizeof notation)));
    }
    return "<VELK>" + name;
}

// A table window's choice: the name chosen (blank when none).
std::string choose_table(int16_t data_type) {
    char field[kTableName];
    int16_t status = 0;
    DST_WAHL(int16_t{0}, data_type, field, kTableName, status);
    return status == 0 ? table_name(field, kTableName) : std::string();
}

}  // namespace

// Counts the groups of both tables and returns the sum. In the central project the two are the
// same table, so its rows count as local and the central count becomes 0: with 3 local and 5
// central groups the sum is 8 in an ordinary project, but 5 in the central one.
int16_t DGR_ANZAHL(const int16_t&, int16_t& local_count, int16_t& central_count) {
    const std::string file = "DSTGRP.STB";
    central_count = table_count(central_path(file), int16_t{1});
    local_count = table_count(file, int16_t{0});
    if (central_project()) {
        local_count = central_count;
        central_count = 0;
    }
    return static_cast<int16_t>(local_count + central_count);
}

void DGR_MARK(const int16_t&, int16_t& status) {
    status = 0;
    uint8_t record[kGroupRecordLength];
    const bool active = group_active(record);
    int16_t local = 0, central = 0;
    DGR_ANZAHL(int16_t{0}, local, central);
    // An active central group can be changed from within the central project alone. Deleting does
    // not look at the active group; it needs just one local group to be there.
    const bool foreign = velk::get_i16(record + kAtOrigin) == 1 && !central_project();
    enable(kGroupChange, local > 0 && active && !foreign);
    enable(kGroupDelete, local > 0);
    if (KENNSU(kGroupItem) > 0) {
        const uint8_t on = active ? 1 : 0;
        CAM_MARK(int16_t{1}, kGroupItem, on);
    }
}

void DST_BEZ(const int16_t&, const char* name, int32_t name_len, char* designation, int32_t designation_len) {
    const std::string file = table_name(name, name_len);
    std::string text;
    if (!file.empty()) {
        char field[kDesignationLength];
        std::memset(field, ' ', sizeof field);
        // A table of another project ("<VELK>" + name) is described in
        // that project's index.
        const auto length = static_cast<int32_t>(file.size());
        const int16_t read = file[0] == '<' ? DIS_INFOTRC(file.c_str(), length, field, kDesignationLength)
                                            : INFOTRD(int16_t{0}, file.c_str(), length, field, kDesignationLength);
        // When the index has no entry or cannot be read, the designation stays empty and put_field
        // still fills the caller's field. The same holds for an empty name, for which no index is
        // asked.
        if (read == 0) text = field_text(field, kDesignationLength);
    }
    put_field(designation, designation_len, text);
}

// The bits of `parts` choose the lines: 1 the active group on row 0, 2 the active table on row 1,
// 3 both. The active-representation menu asks for 1, the representation menu for 3.
void DST_STATUS(const int16_t& parts, const int16_t& data_type, const int16_t& handle, int16_t&) {
    if ((parts & 1) != 0) {
        uint8_t record[kGroupRecordLength];
        std::string line;
        if (!group_active(record)) {
            line = line_of(kTxtNoGroup);
        } else {
            // A local group's name keeps its 8 characters, so that its
            // designation stands in one column whatever the name.
            const std::string name = field_text(reinterpret_cast<const char*>(record), kGroupName);
            const bool central = velk::get_i16(record + kAtOrigin) == 1;
            line = (central ? central_notation(name) : padded(name, kGroupName)) + "   " +
                   field_text(reinterpret_cast<const char*>(record + kAtGroupText), kDesignationLength);
        }
        message_line(int16_t{0}, padded(line, kStatusWidth));
    }
    if ((parts & 2) != 0) {
        std::string name;
        active_table(data_type, name);
        std::string line;
        // Handle and name come from different places, the one from the caller and the other read
        // here; if either is missing, the line says that there is no table.
        if (handle <= 0 || name.empty()) {
            line = with_insert(kTxtNoTable, plural(data_type));
        } else {
            char text[kDesignationLength];
            DST_BEZ(int16_t{0}, name.c_str(), static_cast<int32_t>(name.size()), text, kDesignationLength);
            // The name takes 30 columns and the gap 3, so 27 of the 60 are left for the
            // designation, and the rest of it is cut.
            line = padded(name, kTableName) + "   " + std::string(text, kDesignationLength);
        }
        message_line(int16_t{1}, padded(line, kStatusWidth));
    }
}

// Choosing and deleting need table files, showing and changing an active table. The two conditions
// are independent: files may exist while none is active.
void DST_MEN_ZEILEN(const int16_t&, const int16_t& data_type, int16_t&) {
    int16_t local = 0, central = 0;
    const bool files = DST_ANZAHL(int16_t{0}, data_type, local, central) >= 1;
    enable(kCodeChoose, files);
    enable(kCodeDelete, files);
    std::string name;
    const int16_t handle = active_table(data_type, name);
    const bool any = handle > 0 && !name.empty();
    enable(kCodeShow, any);
    // A "<" in the name marks a table that lies outside this project. It can be shown, but changed
    // just from the central project.
    enable(kCodeChange, any && (name.find('<') == std::string::npos || central_project()));
}

// A group and single tables exclude each other: while a group is active the group item carries the
// mark and the single items carry none. A type without table files is switched off and skipped
// before its mark is set.
void DST_AKT_MARK(const int16_t&, const int16_t&, int16_t&) {
    uint8_t record[kGroupRecordLength];
    const bool group = group_active(record);
    if (KENNSU(kGroupItem) > 0) {
        int16_t local = 0, central = 0;
        enable(kGroupItem, DGR_ANZAHL(int16_t{0}, local, central) > 0);
        const uint8_t on = group ? 1 : 0;
        CAM_MARK(int16_t{1}, kGroupItem, on);
    }
    for (const int16_t type : kGroupTypes) {
        const auto item = static_cast<int16_t>(100 + type);
        if (KENNSU(item) <= 0) continue;
        int16_t local = 0, central = 0;
        if (DST_ANZAHL(int16_t{0}, type, local, central) < 1) {
            enable(item, false);
            continue;
        }
        enable(item, true);
        std::string name;
        const uint8_t on = !group && active_table(type, name) >= 1 && !name.empty() ? 1 : 0;
        CAM_MARK(int16_t{1}, item, on);
    }
}

// Works as a switch for one data type: an active table is turned off, otherwise the table window
// asks for one. Leaving that window without a choice gives an empty name, so no table is active
// afterwards. Codes outside 100 to 115 and types without a place in a group are ignored.
void DST_AKT_WAHL(const int16_t&, const int16_t& code) {
    const auto data_type = static_cast<int16_t>(code - 100);
    if (code < 100 || code > 115 || group_slot(data_type) < 0) return;
    uint8_t record[kGroupRecordLength];
    // The group has to be dropped first, and the active table read after that; read before, the
    // answer would describe the group's table instead of the single one.
    if (group_active(record)) {
        int16_t status = 0;
        DGR_RESET(int16_t{0}, status);
    }
    std::string name;
    const int16_t handle = active_table(data_type, name);
    name = handle > 0 && !name.empty() ? std::string() : choose_table(data_type);
    make_active(data_type, name);
}

// Runs the menu in which a group or single tables are made active. After an action the marks and
// the group line are set anew, since one choice can change several of them: choosing a single
// table also takes the mark off the group.
int16_t DST_AKT_MEN(const int16_t&, int16_t& menu_object) {
    int16_t request[12];
    const int16_t own = start_input(request);
    if (!open_menu(kTxtActiveMenu, own)) {
        menu_object = 0;
        return -1;
    }
    menu_object = request[9];
    const int16_t help = IHILFE(text_number(kHelpActive));
    bool whole = true;
    try {
        int16_t none = 0, status = 0;
        const auto marks = [&] {
            DST_AKT_MARK(int16_t{0}, int16_t{0}, none);
            DGR_MARK(int16_t{0}, status);
        };
        marks();
        DST_STATUS(int16_t{1}, int16_t{0}, int16_t{0}, none);
        for (bool running = true; running;) {
            const int16_t code = CAE_EING(int16_t{0}, request);
            if (code >= 100 && code <= 115) {
                DST_AKT_WAHL(int16_t{0}, code);
            } else if (code == kGroupItem) {
                uint8_t record[kGroupRecordLength];
                // The same item switches the group off when one is active and opens the group
                // choice when none is.
                if (group_active(record))
                    DGR_RESET(int16_t{0}, status);
                else
                    DGR_MEN(int16_t{0}, record, status);
            } else if (code == kGroupDelete) {
                uint8_t record[kGroupRecordLength];
                DGR_LOESCH(int16_t{0}, record, status);
            } else if (code == kCodeInfo) {
                uint8_t record[kGroupRecordLength];
                // The mask shows what stands in the record, so the active group is read into it
                // first.
                DGR_AKT(int16_t{0}, record);
                DGR_MASK(int16_t{0}, record, status);
            } else if (code == kCodeNew) {
                uint8_t record[kGroupRecordLength];
                DGR_EDIT(int16_t{0}, record, status);
            } else if (code == kGroupChange) {
                uint8_t record[kGroupRecordLength];
                DGR_EDIT(int16_t{1}, record, status);
                // The changed group is made active anew just when the editor ended with status 0.
                // This must come before marks(), which overwrites the status.
                if (status == 0) DGR_AKT(int16_t{1}, record);
            } else if (code != kCodePoint) {
                running = false;
            }
            if (!running) break;
            marks();
            DST_STATUS(int16_t{1}, int16_t{0}, int16_t{0}, none);
        }
    } catch (const std::bad_alloc&) {
        // Short memory ends the menu as "zurück" would.
        whole = false;
    }
    end_menu(help, own, true);
    menu_object = 0;
    return whole ? int16_t{0} : int16_t{-1};
}

// Like KTB_MEN_ZEILEN, but the switched flag alone is enough for editing here, even without rows
// or in the central project. There, a table with rows and no switched flag keeps its items as they
// are. Generating and comparing are not set by this function.
void LIS_MEN_ZEILEN(const int16_t&, const int16_t& table, const int16_t& flags, int16_t& menu_object) {
    menu_object = 0;
    const int16_t count = table > 0 ? STB_INFO(table, kInfoCount) : int16_t{0};
    if (count > 0 || (flags & kFlagSwitched) != 0) {
        if ((flags & kFlagSwitched) != 0 || ((flags & kFlagLocal) != 0 && !central_project())) {
            enable(kCodeView, true);
            exchange(kCodeEdit, kCodeMakeLocal, kCodeEdit, kTxtEdit);
        } else if (!central_project()) {
            enable(kCodeView, true);
            exchange(kCodeEdit, kCodeMakeLocal, kCodeMakeLocal, kTxtMakeLocal);
        }
        return;
    }
    enable(kCodeView, false);
    exchange(kCodeEdit, kCodeMakeLocal, kCodeMakeLocal, kTxtMakeLocal);
}

void LIS_STATUS(const int16_t&, const int16_t& table, const int16_t& flags, int16_t& menu_object) {
    menu_object = 0;
    const std::string word = velk::trimmed_padding(line_of(kTxtLineStyles, 20));
    // Either flag counts as local for the line shown, so a table that was merely switched is
    // reported as local too, except in the central project.
    table_status(table, flags != 0, word);
}

// The line styles' counterpart of KTB_MEN, with a table object of its own and no generating. The
// window is opened after the checks, so it has to be given back when the menu cannot be opened and
// again at the end.
int16_t LIS_MEN(const int16_t&, int16_t& argument, int16_t& menu_object) {
    menu_object = 0;
    const auto find_object = [] {
        const char name[] = "LISTIL";
        return POZ_HAND(int16_t{0}, name, static_cast<int32_t>(sizeof name), int16_t{0});
    };
    int16_t object = find_object();
    int16_t flags = 0;
    if (object <= 0) return -1;
    int16_t table = LIS_INFO(int16_t{0}, object, flags);
    if (table < 0) return -1;
    argument = 1;
    const int16_t window = CEDFEN(int16_t{0});
    int16_t request[12];
    const int16_t own = start_input(request);
    if (!open_menu(kTxtLineStyleMenu, own)) {
        if (window > 0) RWIND();
        return -1;
    }
    menu_object = request[9];
    const int16_t help = IHILFE(text_number(kHelpLineStyles));
    bool whole = true;
    try {
        const std::string word = velk::trimmed_padding(line_of(kTxtLineStyles, 20));
        const auto adapt = [&] {
            int16_t none = 0;
            table = LIS_INFO(int16_t{0}, object, flags);
            LIS_MEN_ZEILEN(int16_t{0}, table, flags, none);
            LIS_STATUS(int16_t{0}, table, flags, none);
        };
        adapt();
        for (bool running = true; running;) {
            const int16_t code = CAE_EING(int16_t{0}, request);
            char style[8];
            int16_t status = 0;
            switch (code) {
                case kCodeView: LIS_EDIT(int16_t{1}, argument, style, 8); break;
                case kCodeEdit: LIS_EDIT(int16_t{0}, argument, style, 8); break;
                case kCodeMakeLocal: {
                    const bool ask = !central_project() && (flags & kFlagLocal) == 0;
                    if (ask && !velk::msgbox::said_yes(say(int16_t{4}, kTxtAskLocal, {word, word}))) break;
                    // Without a local table the editor would show the central
                    // one, whose edits every project reads.
                    if (LIS_LOKAL(int16_t{0}, object) <= 0) {
                        report_not_stored(kLineStyleTable);
                        break;
                    }
                    // The editor should find the menu in the state of the new local table, so
                    // handle and items are fetched before it starts.
                    adapt();
                    LIS_EDIT(int16_t{0}, argument, style, 8);
                    break;
                }
                case kCodeCompare: {
                    const int16_t central = LIS_ZENTRAL_AUF(int16_t{2}, object);
                    if (central > 0) {
                        LIS_ABGL(int16_t{0}, table, central, status);
                        // The central table was only read for the comparison.
                        (void)LIS_ZENTRAL_ZU(int16_t{0}, object);
                    }
                    break;
                }
                case kCodeTakeOver: {
                    char file[kFileNameLength];
                    // Old line-parameter tables are those of the line polygons.
                    LIS_IMPORT(int16_t{0}, int16_t{101}, file, kFileNameLength, status);
                    // The import closes the line-style object and makes it anew; a
                    // table it could not store was reported instead.
                    object = find_object();
                    if (status >= 0) say_done();
                    enable(kCodeEdit, true);
                    break;
                }
                case kCodePoint: break;
                default: running = false; break;
            }
            if (running) adapt();
        }
    } catch (const std::bad_alloc&) {
        // Short memory ends the menu as "zurück" would.
        whole = false;
    }
    end_menu(help, own, true);
    if (window > 0) RWIND();
    menu_object = 0;
    return whole ? int16_t{0} : int16_t{-1};
}

// Runs the menu for the representation tables of one data type. Most actions take just the data
// type and work on whatever table is active, so the order of make_active and the call after it
// decides which table is meant.
int16_t DST_MEN(const int16_t&, const int16_t& data_type, int16_t& menu_object) {
    std::string remembered;
    int16_t handle = 0;
    try {
        // Read before anything is opened: if memory runs out here, the function can return without
        // cleaning up.
        handle = active_table(data_type, remembered);
    } catch (const std::bad_alloc&) {
        menu_object = 0;
        return -1;
    }
    int16_t request[12];
    const int16_t own = start_input(request);
    if (!open_menu(kTxtRepresentationMenu, own)) {
        menu_object = 0;
        return -1;
    }
    menu_object = request[9];
    const int16_t help = IHILFE(text_number(kHelpRepresentation));
    bool whole = true;
    try {
        type_title(data_type);
        // Line styles are offered for data type 1 alone; for the others the item is taken out
        // before CMENUF, so it is not shown.
        if (data_type != 1) {
            const int16_t slot = KENNSU(kCodeLineStyles);
            if (slot > 0) CAM_LOEZ(slot, int16_t{1});
        }
        CMENUF();
        int16_t none = 0;
        // Reads the handle again each time, because most items of this menu can change the active
        // table, and then writes both status lines.
        const auto status_lines = [&] {
            std::string n;
            handle = active_table(data_type, n);
            DST_STATUS(int16_t{3}, data_type, handle, none);
        };
        status_lines();
        for (bool running = true; running;) {
            DST_MEN_ZEILEN(int16_t{0}, data_type, none);
            const int16_t code = CAE_EING(int16_t{0}, request);
            switch (code) {
                case kCodeNew: {
                    char table[kTableName];
                    std::memset(table, 0, sizeof table);
                    if (DST_NEU(int16_t{0}, data_type, table, kTableName) == 0) {
                        // The order matters. The previous name is read before the new table
                        // becomes active, as later it would be the new one. DST_EDIT gets no name
                        // and edits the active table, so the new one has to be active by then.
                        // DST_NEUF finally receives both names.
                        std::string previous;
                        active_table(data_type, previous);
                        make_active(data_type, table_name(table, kTableName));
                        int16_t current = 0, status = 0;
                        DST_EDIT(int16_t{0}, data_type, current);
                        DST_NEUF(int16_t{0}, data_type, previous.c_str(), static_cast<int32_t>(previous.size()), table,
                                 kTableName, status);
                    }
                    break;
                }
                case kCodeChoose: {
                    const std::string chosen = choose_table(data_type);
                    // An empty choice means the window was left without one; passing it on would
                    // switch the active table off.
                    if (!chosen.empty()) make_active(data_type, chosen);
                    break;
                }
                case kCodeImport: {
                    char table[kTableName];
                    int16_t h = 0, status = 0;
                    DST_IMPORT(int16_t{0}, data_type, h, table, kTableName, status);
                    if (status == 0) make_active(data_type, table_name(table, kTableName));
                    break;
                }
                case kCodeActive: {
                    DST_AKT_MEN(int16_t{0}, none);
                    // The active-representation menu may have chosen another table, so the
                    // remembered name is renewed; a later deletion would otherwise bring the old
                    // one back.
                    active_table(data_type, remembered);
                    break;
                }
                case kCodeLineStyles: {
                    int16_t argument = 1;
                    LIS_MEN(int16_t{0}, argument, none);
                    break;
                }
                case kCodeShow:
                case kCodeChange: {
                    int16_t current = 0;
                    DST_EDIT(code == kCodeShow ? int16_t{1} : int16_t{0}, data_type, current);
                    break;
                }
                case kCodeDelete: {
                    // Deleting starts with the remembered table active. If the deletion fails,
                    // that table is made active again. If the remembered table itself was deleted,
                    // the name now active takes its place; if it was another table, the remembered
                    // name still holds and nothing follows.
                    make_active(data_type, remembered);
                    char table[kTableName];
                    if (DST_LOESCH(int16_t{0}, data_type, table, kTableName) != 0) {
                        make_active(data_type, remembered);
                    } else if (plat::cp850_upper_text(table_name(table, kTableName)) ==
                               plat::cp850_upper_text(remembered)) {
                        // The overview names the file in upper case, the
                        // active table keeps the name as typed: the same file.
                        active_table(data_type, remembered);
                    }
                    break;
                }
                case kCodePoint: break;
                default: running = false; break;
            }
            if (running) status_lines();
        }
    } catch (const std::bad_alloc&) {
        // Short memory ends the menu as "zurück" would.
        whole = false;
    }
    end_menu(help, own, true);
    menu_object = 0;
    return whole ? int16_t{0} : int16_t{-1};
}
