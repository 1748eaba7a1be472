// The tables menu and the code-table menu on the CAD menu column. Each
// menu brings its own procedure object, which takes the view section, the
// redraw and the drawing menu itself so that the menu keeps waiting.
#include "sitelib/tablemenus.h"

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "block/mdb.h"
#include "block/stb.h"
#include "cad/cad.h"
#include "cad/menus.h"
#include "filesys/project.h"
#include "present_internal.h"
#include "ptbase/coordindex.h"
#include "screen/registry.h"
#include "screen/textout.h"
#include "screen/textwin.h"
#include "sitelib/codeinput.h"
#include "sitelib/codemenus.h"
#include "sitelib/codes.h"
#include "sitelib/files.h"
#include "sitelib/messages.h"
#include "sitelib/redraw.h"
#include "velk/exec_info.h"
#include "velk/help.h"
#include "velk/le.h"
#include "velk/msgbox.h"
#include "velk/ptv.h"
#include "velk/texts.h"

namespace {

using namespace sitelib::present;

constexpr int16_t kTxtTablesMenu = 3230, kTxtContours = 3231, kTxtAreas = 3232, kTxtEdit = 3233, kTxtCodeMenu = 3234,
                  kTxtMakeLocal = 3235, kTxtPrompt = 3242, kTxtReading = 3292, kTxtDone = 3296, kTxtAskGenerate = 3310,
                  kTxtGenerated = 3312, kTxtAskLocal = 3326, kTxtLocal = 3328, kTxtCentral = 3330, kTxtNone = 3332,
                  kTxtEmpty = 3334;
constexpr int16_t kHelpTables = 3400, kHelpCodeTable = 3410;
constexpr int16_t kCodeView = 1, kCodeEdit = 2, kCodeMakeLocal = 3, kCodeGenerate = 11, kCodeCompare = 12,
                  kCodeTakeOver = 20, kCodeBack = 9999, kCodeSection = 10000, kCodeRedraw = 10001,
                  kCodeDrawingMenu = 10010, kCodePoint = 30000;
constexpr int16_t kGroupsItem = 102, kContoursItem = 110, kAreasItem = 115;
constexpr int16_t kFlagLocal = 1, kFlagSwitched = 2;
constexpr int16_t kInfoCount = 7;
constexpr int32_t kLabel = 14, kLine = 80;
constexpr int16_t kNoMoreRecords = -250;
constexpr int kReadErrorsPerFile = 21;
constexpr int16_t kLastLayer = 100;

// ---- the menus' procedure object ----

constexpr char kProcedureName[] = "KOD_ALLG";
constexpr int32_t kProcedureSize = 20;  // header and a 10-character name
constexpr int16_t kMsgCode = 21, kContinue = 9;

int32_t procedure(const int16_t& message, void* record, void*, void* b) {
    switch (message) {
        case screen::kPozMsgSize: return kProcedureSize;
        case screen::kPozMsgCreated:
            std::memset(static_cast<uint8_t*>(record) + sizeof(screen::PozHeader), 0,
                        kProcedureSize - sizeof(screen::PozHeader));
            std::memcpy(static_cast<uint8_t*>(record) + sizeof(screen::PozHeader), kProcedureName,
                        sizeof kProcedureName - 1);
            return 0;
        case kMsgCode: {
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

int16_t new_procedure() {
    const PozHandler h = procedure;
    return POZ_NEU(int16_t{0}, h, static_cast<int16_t>(screen::kPozNamed), int16_t{0}, int16_t{0});
}

// ---- texts and lines ----

std::string line_of(int16_t given, int32_t size = kLine) {
    std::vector<char> field(static_cast<size_t>(size), ' ');
    int16_t length = 0;
    PTZEIL(text_number(given), field.data(), size, static_cast<int16_t>(size), length);
    return field_text(field.data(), std::max<int16_t>(length, 0));
}

std::string trimmed(std::string s) {
    const size_t end = s.find_last_not_of(" \0", std::string::npos, 2);
    s.erase(end == std::string::npos ? 0 : end + 1);
    return s;
}

// The "#" of a one-line text replaced by the insert.
std::string with_insert(int16_t given, const std::string& insert) {
    std::string s = line_of(given);
    const size_t at = s.find('#');
    if (at != std::string::npos) s.replace(at, 1, insert);
    return s;
}

void message_line(int16_t row, const std::string& text) {
    CLRZEI(row);
    std::string out = text;
    out.resize(kLine, ' ');
    BTEXT(row, int16_t{0}, out.data(), kLine);
}

std::string plural(int16_t data_type) {
    std::string name;
    if (!type_name(kTxtPlural, data_type, name)) return "";
    return trimmed(name);
}

// Message n with the inserts in its "#" places; the answer.
int16_t say(int16_t kind, int16_t n, const std::vector<std::string>& inserts) {
    PTV_EIN(text_number(n));
    for (const std::string& s : inserts)
        PTVTXT(s.c_str(), static_cast<int32_t>(s.size()), static_cast<int16_t>(s.size()));
    const int16_t buffer = -1, none = 0;
    return MLD_ALLG(kind, none, buffer, "", 0, none, none, none);
}

bool central_project() { return TESTVELK() != 0; }

// ---- menu items ----

void enable(int16_t code, bool on) {
    const uint8_t flag = on ? 1 : 0;
    CAM_MARK(int16_t{0}, code, flag);
}

// The item with code `from` (or `other`) becomes the label with `to`.
void exchange(int16_t from, int16_t other, int16_t to, int16_t label_text) {
    int16_t slot = KENNSU(from);
    if (slot <= 0) slot = KENNSU(other);
    if (slot <= 0) return;
    std::string label = line_of(label_text, kLabel);
    label.resize(kLabel, ' ');
    int16_t code = to;
    CAM_ZEILE(int16_t{0}, slot, code, label.data(), kLabel);
    CAM_ANZEIG(int16_t{1});
}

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

const Source* record_source(int16_t data_type) {
    for (const Source& s : kRecordSources)
        if (s.data_type == data_type) return &s;
    return nullptr;
}

// The codes in the record files of the data type that are open.
void record_codes(const Source& source, std::set<int16_t>& codes) {
    std::vector<uint8_t> buffer(static_cast<size_t>(source.size));
    for (int16_t layer = 1; layer <= kLastLayer; ++layer) {
        int16_t l = layer;
        const uint8_t any = 0;
        const int16_t file = MDVERW(int16_t{10}, source.data_type, l, any);
        if (file <= 0) continue;
        int16_t mode = 1;
        int errors = 0;
        for (int32_t record = 0;;) {
            int16_t length = 0, flags = 0;
            const int16_t st = MDB_LES(mode, file, record, velk::to_addr(buffer.data()),
                                       static_cast<int16_t>(source.size), length, flags);
            if (st == kNoMoreRecords) break;
            if (st != 0) {
                if (++errors > kReadErrorsPerFile) break;
                if (mode == 1) mode = 2;
                continue;
            }
            if (length >= source.code_at + 2) codes.insert(velk::get_i16(buffer.data() + source.code_at));
        }
    }
}

// The codes of the points of the current search of the coordinate index.
void point_codes(std::set<int16_t>& codes) {
    int16_t mode = 1, flags = 0, code = 0;
    double x = 0, y = 0;
    int32_t record = 0;
    while (PKFLES(mode, x, y, flags, code, record) == 0) codes.insert(code);
}

}  // namespace

void KTB_GENERIEREN(const int16_t&, const int16_t& data_type, const int16_t& table, int16_t& status) {
    const Source* source = record_source(data_type);
    if (data_type != 0 && source == nullptr) {
        status = 999;
        return;
    }
    status = 0;
    const int16_t window = CEDFEN(int16_t{0});
    const auto close = [window] {
        if (window > 0) RWIND();
    };
    std::string dative;
    type_name(kTxtDative, data_type, dative);
    if (say(int16_t{257}, kTxtAskGenerate, {trimmed(dative)}) != 0) return close();
    message_line(int16_t{0}, line_of(kTxtReading));
    std::set<int16_t> codes;
    if (source != nullptr)
        record_codes(*source, codes);
    else
        point_codes(codes);
    std::vector<uint8_t> record(static_cast<size_t>(kCodeRecordLength), ' ');
    for (const int16_t code : codes) {
        const int16_t found = find_code(table, code);
        if (found != 0) continue;
        std::fill(record.begin(), record.end(), ' ');
        velk::put_le16(record.data(), static_cast<uint16_t>(code));
        const int16_t written = write_record(table, int16_t{0}, record);
        status = written < 0 ? written : int16_t{0};
    }
    CLRZEI(int16_t{0});
    CLRZEI(int16_t{1});
    say(int16_t{3}, kTxtGenerated, {plural(data_type)});
    STB_ZU(int16_t{1}, table);
    close();
}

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

void KTB_STATUS(const int16_t&, const int16_t& data_type, const int16_t&, int16_t& menu_object) {
    menu_object = 0;
    char field[kDesignationLength];
    std::memset(field, ' ', sizeof field);
    KTB_TITEL(int16_t{0}, data_type, field, kDesignationLength);
    const std::string title = trimmed(std::string(field, kDesignationLength));
    int16_t local = 0;
    const int16_t table = KOD_STB(int16_t{0}, data_type, local);
    int16_t text = kTxtNone;
    if (table > 0) {
        if (STB_INFO(table, kInfoCount) <= 0)
            text = kTxtEmpty;
        else
            text = local == 0 || central_project() ? kTxtCentral : kTxtLocal;
    }
    message_line(int16_t{1}, with_insert(text, title));
}

int16_t KTB_MEN(const int16_t&, const int16_t& data_type, int16_t& menu_object) {
    menu_object = 0;
    const CodeTable* t = code_table(data_type);
    if (t == nullptr) return -1;
    const int16_t object =
        POZ_HAND(int16_t{0}, t->object, static_cast<int32_t>(std::strlen(t->object) + 1), int16_t{0});
    int16_t flags = 0;
    if (object <= 0) return -1;
    int16_t table = KTB_INFO(int16_t{0}, object, flags);
    if (table < 0) return -1;
    int16_t request[12];
    CAE_INIS(int16_t{0}, request);
    const int16_t own = new_procedure();
    request[4] = text_number(kTxtPrompt);
    request[9] = own > 0 ? own : int16_t{0};
    menu_object = request[9];
    CMENU(text_number(kTxtCodeMenu), int16_t{0}, int16_t{0});
    char name[kLabel];
    int16_t length = 0;
    std::memset(name, ' ', sizeof name);
    KOD_DTXT(int16_t{0}, data_type, name, kLabel, length);
    for (char& c : name)
        if (c == 0) c = ' ';
    int16_t title = 0;
    CAM_ZEILE(int16_t{1}, int16_t{2}, title, name, kLabel);
    CAM_ANZEIG(int16_t{1});
    const std::string word = trimmed(line_of(kTxtCodeTitle, 20));
    const auto adapt = [&] {
        int16_t none = 0;
        table = KTB_INFO(int16_t{0}, object, flags);
        KTB_MEN_ZEILEN(int16_t{0}, table, flags, none);
        KTB_STATUS(int16_t{0}, data_type, flags, none);
    };
    adapt();
    const int16_t help = IHILFE(kHelpCodeTable);
    for (bool running = true; running;) {
        const int16_t code = CAE_EING(int16_t{0}, request);
        int16_t chosen = 0, status = 0;
        char designation[kDesignationLength];
        switch (code) {
            case kCodeView: KOD_EDT(int16_t{1}, data_type, chosen, designation, kDesignationLength); break;
            case kCodeEdit: KOD_EDT(int16_t{0}, data_type, chosen, designation, kDesignationLength); break;
            case kCodeMakeLocal: {
                const bool ask = !central_project() && (flags & kFlagLocal) == 0;
                if (ask && say(int16_t{4}, kTxtAskLocal, {word, word}) != 0) break;
                KTB_LOKAL(int16_t{0}, object);
                adapt();
                KOD_EDT(int16_t{0}, data_type, chosen, designation, kDesignationLength);
                break;
            }
            case kCodeGenerate: KTB_GENERIEREN(int16_t{0}, data_type, table, status); break;
            case kCodeCompare: {
                const int16_t central = KTB_ZENTRAL_AUF(int16_t{2}, object);
                if (central > 0) {
                    KTB_ABGLEICH(data_type, table, central, status);
                    KTB_ZENTRAL_ZU(int16_t{0}, object);
                }
                break;
            }
            case kCodeTakeOver:
                KTB_UEBERNAHME(int16_t{0}, data_type, status);
                MLD_ALLG(int16_t{1}, int16_t{0}, text_number(kTxtDone), "", 0, int16_t{0}, int16_t{0}, int16_t{0});
                break;
            case kCodePoint: break;
            default: running = false; break;
        }
        if (!running) break;
        adapt();
        if (code == kCodeTakeOver)
            for (const int16_t c : {kCodeEdit, kCodeGenerate, kCodeCompare}) enable(c, true);
    }
    IHILFE(help);
    CMENUR();
    CLRZEI(int16_t{0});
    CLRZEI(int16_t{1});
    if (own > 0) POZ_LOE(own);
    menu_object = 0;
    return 0;
}

int16_t KOD_KPKTMEN(const int16_t& mode, int16_t& menu_object) {
    menu_object = 0;
    if (mode != 0) return -1;
    return KTB_MEN(int16_t{0}, int16_t{0}, menu_object);
}

int16_t LP_KTAB(const int16_t&) {
    const int16_t window = CEDFEN(int16_t{0});
    CMENU(text_number(kTxtTablesMenu), int16_t{0}, int16_t{0});
    int16_t after = kGroupsItem;
    if (PRFLAG(int16_t{7}) != 0) {
        insert_after(kGroupsItem, kContoursItem, line_of(kTxtContours, kLabel));
        after = kContoursItem;
    }
    insert_after(after, kAreasItem, line_of(kTxtAreas, kLabel));
    CAM_ANZEIG(int16_t{1});
    int16_t request[12];
    CAE_INIS(int16_t{0}, request);
    const int16_t own = new_procedure();
    request[4] = text_number(kTxtPrompt);
    request[9] = own > 0 ? own : int16_t{0};
    const int16_t help = IHILFE(kHelpTables);
    for (;;) {
        const int16_t code = CAE_EING(int16_t{0}, request);
        if (code == kCodePoint) continue;
        if (code >= 100 && code <= 115) {
            int16_t object = 0;
            KTB_MEN(int16_t{0}, static_cast<int16_t>(code - 100), object);
            continue;
        }
        // The representation and line-style menus are not part of this
        // library yet: their items leave the menu waiting.
        if ((code >= 200 && code <= 215) || code == 1000 || code == 2000) continue;
        break;
    }
    IHILFE(help);
    CMENUR();
    if (own > 0) POZ_LOE(own);
    if (window > 0) RWIND();
    return 0;
}
