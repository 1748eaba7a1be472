// The output mask: the user chooses the target of the print job (a printer
// profile, the ASCII file with page breaks or the print control file) with
// its file name, font, first page and copies; the chosen target is opened.
// The file output mask of FILEDR is the same mask with the file printed and
// its type on top, without first page, and with only the targets the file
// may go to. Either hides the CAD menu while it is open.
// Every field object is wrapped in one of ours that hands each message on
// and, when the target, the redirect or the font changed, switches the
// other fields to what the new choice allows.
#include <algorithm>
#include <new>
#include <cstring>
#include <string>

#include "block/heap.h"
#include "cad/cad.h"
#include "cad/menus.h"
#include "dindex/dindex.h"
#include "druck/druck.h"
#include "gdiprn/device.h"
#include "platform/loader.h"
#include "job.h"
#include "screen/registry.h"
#include "velk/buttons.h"
#include "velk/choice.h"
#include "velk/edit.h"
#include "velk/exec_info.h"
#include "velk/help.h"
#include "velk/le.h"
#include "velk/mask.h"
#include "velk/messages.h"
#include "velk/ptv.h"
#include "velk/texts.h"

namespace druck {
namespace {

constexpr int16_t kMaskNeeded = 209;
constexpr int16_t kMaskPlain = 210;
constexpr int16_t kButtonText = 211;
constexpr int16_t kHelpMask = 206;
constexpr int16_t kFileMaskPlain = 283;
constexpr int16_t kFileMaskNeeded = 284;
constexpr int16_t kHelpFileMask = 289;
constexpr int16_t kTxtFileTypes = 282;
constexpr int16_t kTxtDescription = 214;
constexpr int16_t kMsgTooFewColumns = 252;
constexpr int16_t kMsgNoPrinterFor = 276;
constexpr int16_t kMsgNoPrinter = 277;
constexpr int16_t kMsgProfileNotStored = 22226;
constexpr int16_t kMsgProfilesUnread = 22315;  // _GDIPRN's text
constexpr int16_t kTxtFontNormal = 22222;
constexpr int16_t kTxtFontNarrow = 22223;

constexpr int kFontEntry = 34;
constexpr int kNameLength = 12, kPatternLength = 14, kDescriptionLength = 40;
constexpr int kSourceLength = 40;
constexpr int kTypeEntry = 26, kTypeCount = 3;
// Target tables: printer profiles and the ASCII file; printer profiles only.
constexpr int16_t kTablePrintersAndAscii = 2, kTablePrinters = 1;
// CADINFO: the drawing screen shows a CAD menu; CAM_ANZEIG: hide, show.
constexpr int16_t kCadMenuShown = 201, kCadMenuHide = 10, kCadMenuShow = 0;
// File-name field: a new file allowed, an existing one confirmed, with its
// description; with the question. Its name field selects the name on entry
// (input flags 7, not the 3 of 0x10), so a name typed there replaces the
// ".DRU" it starts with and a cursor key keeps it for editing. It is not
// made with its own switch-off (0x100), which would skip the check of the
// name and the confirmation of an existing file for good: the field rules
// switch it, and its final check is left out while it is off.
constexpr int16_t kFileFieldFlags = 0x03;
constexpr int16_t kFileFieldQuestion = 0x400;

constexpr int16_t kEnable = 106, kDisable = 107, kRedraw = 110, kKey = 121;

// The variables the fields edit; their addresses go to the field objects.
struct MaskValues {
    int16_t target = 0;
    uint8_t redirect = 0;
    int16_t needed = 0;
    char file[kNameLength] = {};
    char pattern[kPatternLength] = {};
    char description[kDescriptionLength] = {};
    // Of the file-name field: 1 overwrite, 2 append. It starts at 0 (not yet
    // answered): the field asks about an existing file only then.
    int16_t answer = 0;
    int16_t font = 1;
    char font_name[33] = {};
    int16_t first_page = 1;
    int16_t copies = 1;
    uint8_t fonts[2 * kFontEntry] = {};
    // The file output mask: the file printed and its type (1-based).
    char source[kSourceLength] = {};
    int16_t source_type = 1;
    uint8_t types[kTypeCount * kTypeEntry] = {};
};

// What the file output mask does otherwise than the output mask.
struct MaskForm {
    int16_t text = kMaskPlain;
    int16_t help = kHelpMask;
    bool first_page = true;
    bool ask_append = true;  // the file-name field may ask overwrite or append
    bool source = false;     // the file printed and its type on top
};

// The open mask: its field numbers and objects, and the choices the field
// rules last saw.
struct MaskState {
    bool open = false;
    bool printers = false;
    int16_t mask = 0;
    int16_t target = 0, redirect = 0, file = 0, description = 0, font = 0, font_name = 0, first = 0, copies = 0;
    int16_t file_object = 0, button = 0;
    int16_t file_wrapper = 0;
    bool file_on = false;
    int16_t font_mask = 3;
    int16_t seen_target = 0, seen_font = 0;
    uint8_t seen_redirect = 0;
    bool in_rules = false;
    bool ask_append = true;
};

MaskValues g_values;
MaskState g_mask;

std::string text_of(int16_t n) {
    bool found = false;
    return trimmed(first_line(n, found));
}

void put_field(char* field, size_t size, std::string_view value) {
    std::memset(field, ' ', size);
    std::memcpy(field, value.data(), std::min(size, value.size()));
}

std::string field_text(const char* field, size_t size) {
    return trimmed(std::string_view(field, strnlen(field, size)));
}

// The font list of a target: a printer profile's own, else both entries
// for the ASCII file and the print control file. The result is the mask of
// the fonts that reach the needed columns (1 normal, 2 narrow, 3 both).
int16_t font_table(int16_t target, int16_t needed, MaskValues& v) {
    if (target > 0) return DRU_FONT_TAB(target, v.fonts, needed, int16_t{1});
    const std::string items[2] = {text_of(kTxtFontNormal), text_of(kTxtFontNarrow)};
    for (int i = 0; i < 2; ++i) {
        velk::put_le16(v.fonts + kFontEntry * i, static_cast<uint16_t>(i + 1));
        std::string t = items[i].substr(0, 32);
        t.resize(32, ' ');
        std::memcpy(v.fonts + kFontEntry * i + 2, t.data(), 32);
    }
    if (target == kAsciiFile && needed > 0) {
        int16_t mask = 0;
        if (DR_SEITINFO(int16_t{1}, kAsciiFile, int16_t{1}) >= needed) mask |= 1;
        if (DR_SEITINFO(int16_t{1}, kAsciiFile, int16_t{2}) >= needed) mask |= 2;
        return mask;
    }
    return 3;
}

// The Windows name of the chosen font of a printer profile; blank for files.
void font_name(MaskValues& v) {
    if (v.target <= 0) {
        put_field(v.font_name, 32, "");
        return;
    }
    char names[64] = {};
    DRU_FONTNAM_TAB(v.target, names, 64);
    put_field(v.font_name, 32, field_text(names + (v.font == 2 ? 32 : 0), 32));
}

void send_field(int16_t message, int16_t field) {
    if (field <= 0) return;
    int16_t zero = 0, f = field;
    MSK_FCALL(message, f, &zero, &f, g_mask.mask);
}
void enable(int16_t field, bool on) { send_field(on ? kEnable : kDisable, field); }

// The field rules: what the chosen target allows.
void apply_rules() {
    MaskValues& v = g_values;
    MaskState& s = g_mask;
    const bool printer = v.target > 0;
    const bool file_on = !printer || v.redirect != 0;
    s.file_on = file_on;
    if (v.target != s.seen_target) {
        s.font_mask = font_table(v.target, v.needed, v);
        if (s.font_mask == 1 || s.font_mask == 2) v.font = s.font_mask;
        if (v.font != 1 && v.font != 2) v.font = 1;
    }
    enable(s.file, file_on);
    enable(s.description, file_on);
    if (file_on && s.file_object > 0) {
        // Files ask whether to overwrite or to append; a redirected print
        // does not, nor the file output mask, which always creates anew.
        const bool ask = !printer && s.ask_append;
        DIS_DATNKEY(ask ? int16_t{1} : int16_t{0}, s.file_object, ask ? kFileFieldQuestion : int16_t{0});
    }
    const bool printer_fields = printer && s.printers;
    enable(s.redirect, printer_fields);
    enable(s.copies, printer_fields);
    if (s.button > 0) {
        int16_t zero = 0;
        POZ_CALL(printer_fields ? kEnable : kDisable, s.button, &zero, &zero);
    }
    enable(s.first, true);
    enable(s.font, s.printers && v.target != kControlFile && s.font_mask == 3);
    font_name(v);
    send_field(kRedraw, s.font);
    send_field(kRedraw, s.font_name);
    s.seen_target = v.target;
    s.seen_redirect = v.redirect;
    s.seen_font = v.font;
}

// After every message to a wrapped field: the rules, when a choice changed.
void follow_changes() {
    MaskState& s = g_mask;
    const MaskValues& v = g_values;
    if (!s.open || s.in_rules) return;
    if (v.target == s.seen_target && v.redirect == s.seen_redirect && v.font == s.seen_font) return;
    s.in_rules = true;
    apply_rules();
    s.in_rules = false;
}

#pragma pack(push, 2)
struct Wrapper {
    screen::PozHeader head;
    int16_t wrapped;
};
#pragma pack(pop)

int32_t wrapper_handler(const int16_t& message, void* record, void* a, void* b) {
    auto* r = static_cast<Wrapper*>(record);
    switch (message) {
        case screen::kPozMsgSize: return sizeof(Wrapper);
        case screen::kPozMsgCreated: r->wrapped = 0; return 0;
        case screen::kPozMsgDeleted:
            if (r->wrapped > 0) POZ_LOE(r->wrapped);
            r->wrapped = 0;
            return 0;
        case velk::msg::kFldDefine:
            if (r->wrapped != 0) break;
            if (a != nullptr && *static_cast<const velk::addr32_t*>(a) != 0)
                std::memcpy(&r->wrapped, velk::from_addr<void>(*static_cast<const velk::addr32_t*>(a)), 2);
            return 0;
        case velk::msg::kFldCheck:
            // A file name nobody writes to is not checked.
            if (r->head.handle == g_mask.file_wrapper && !g_mask.file_on) return 0;
            break;
        default: break;
    }
    const int32_t answer = r->wrapped > 0 ? POZ_CALL(message, r->wrapped, a, b) : 0;
    follow_changes();
    return answer;
}

// A field object in a wrapper of ours; the wrapper owns it.
int16_t wrap(int16_t object) {
    if (object <= 0) return object;
    const PozHandler h = wrapper_handler;
    const int16_t handle = POZ_NEU(int16_t{0}, h, int16_t{2}, int16_t{0}, int16_t{0});
    if (handle < 0) {
        POZ_LOE(object);
        return handle;
    }
    // The registry hands the record to the handler only, so the wrapped
    // object goes in through the definition message, once.
    int16_t wrapped = object;
    velk::addr32_t cell = velk::to_addr(&wrapped);
    int16_t length = 2;
    POZ_CALL(int16_t{200}, handle, &cell, &length);
    return handle;
}

// The profile button: runs the settings dialog of the profile that the
// caller's target variable holds when the button is pressed, for the needed
// columns of the print job. The dialog belongs to the printer layer and is
// found by name when the button is pressed.
#pragma pack(push, 2)
struct ProfileButton {
    screen::PozHeader head;
    velk::buttons::ButtonState state;
    velk::addr32_t target;  // the caller's 16-bit target variable
};
#pragma pack(pop)
static_assert(sizeof(ProfileButton) == 24, "profile button record");

using ConfNum = int16_t (*)(const int16_t& mode, const int16_t& profile, const int16_t& minimum);

int32_t button_handler(const int16_t& message, void* record, void* a, void* b) {
    auto* r = static_cast<ProfileButton*>(record);
    switch (message) {
        case screen::kPozMsgSize: return sizeof(ProfileButton);
        case screen::kPozMsgCreated:
        case screen::kPozMsgDeleted: return 0;
        case velk::msg::kFldDefine: {
            const velk::addr32_t from = a == nullptr ? velk::addr32_t{0} : *static_cast<const velk::addr32_t*>(a);
            if (from != 0) std::memcpy(&r->state, velk::from_addr<void>(from), 14);
            return 0;
        }
        case kKey: {
            const int16_t key = b == nullptr ? int16_t{0} : *static_cast<const int16_t*>(b);
            const int16_t profile = r->target == 0 ? int16_t{0} : *velk::from_addr<const int16_t>(r->target);
            if (key != static_cast<int16_t>(r->state.key) || r->state.greyed != 0 || profile <= 0) return 0;
            plat::LibHandle lib = plat::lib_find_loaded("_GDIPRN.DLL");
            auto dialog = lib == nullptr ? nullptr : reinterpret_cast<ConfNum>(plat::lib_routine(lib, "DRU_CONF_NUM"));
            if (dialog == nullptr) return 0;
            const Job& j = job();
            // Changes that did not reach the store are told; the mask goes on
            // with the profile as it is stored.
            if (dialog(int16_t{2}, profile, j.needed) != 0) druck::message(0, kMsgProfileNotStored);
            // The profile's fonts may have changed: its font list again.
            g_mask.seen_target = INT16_MIN;
            follow_changes();
            return 0;
        }
        default: return MSK_BUTTON(message, r->state, a);
    }
}

// The entries of the file type field: the lines of text 282 with their
// 1-based numbers.
void type_table(MaskValues& v) {
    std::memset(v.types, ' ', sizeof v.types);
    char lines[kTypeCount * 40] = {};
    int16_t length = 0;
    PTLESB(kTxtFileTypes, lines, length, int16_t{sizeof lines});
    std::string_view rest(lines, static_cast<size_t>(std::clamp<int16_t>(length, 0, sizeof lines)));
    for (int i = 0; i < kTypeCount; ++i) {
        const size_t end = std::min(rest.find('\0'), rest.size());
        uint8_t* e = v.types + kTypeEntry * i;
        velk::put_le16(e, static_cast<uint16_t>(i + 1));
        std::memcpy(e + 2, rest.data(), std::min<size_t>(end, kTypeEntry - 2));
        rest.remove_prefix(std::min(end + 1, rest.size()));
    }
}

// Builds the field objects, runs the mask and closes it; the mask result,
// -1 without running it when the mask or one of its fields could not be made.
int16_t run_mask(MaskValues& v, velk::addr32_t table, int16_t count, bool printers, int16_t font_mask,
                 const MaskForm& form) {
    const uint16_t flags = velk::mask::kOwnWindow | velk::mask::kFramed | velk::mask::kStandardButtons;
    const int16_t centre = 1000;
    const int32_t fifth = 0;
    const int16_t mask = MSK_NEU(flags, form.text, centre, centre, fifth);
    if (mask <= 0) return -1;
    MaskState& s = g_mask;
    s = MaskState{};
    // Closes the mask and its field objects on every way out, also when
    // memory is refused while they are made.
    struct Closer {
        int16_t mask;
        MaskState& s;
        std::vector<int16_t> objects;
        ~Closer() {
            s.open = false;
            for (int16_t h : objects) POZ_LOE(h);
            MSK_LOE(mask);
            s = MaskState{};
        }
    } closer{mask, s, {}};
    std::vector<int16_t>& objects = closer.objects;
    objects.reserve(16);  // more than the fields: a handle is never lost to a refused push
    s.mask = mask;
    s.printers = printers;
    s.ask_append = form.ask_append;
    const bool with_needed = v.needed != 0;
    int16_t field = 1;
    bool whole = true;
    const auto bind = [&](int16_t object, int16_t fields = 1) {
        const int16_t first = field;
        const int16_t handle = wrap(object);
        if (handle > 0) {
            MSK_FELD(fields, handle, field, mask);
            objects.push_back(handle);
        } else {
            whole = false;
        }
        field = static_cast<int16_t>(field + fields);
        return handle > 0 ? first : int16_t{0};
    };
    const int16_t on = velk::edit::kEnabled, off = 0, text_format = 0;
    if (form.source) {
        bind(EDT_TEXT(int16_t{0}, int16_t{kSourceLength}, text_format, off, velk::to_addr(v.source),
                      int16_t{kSourceLength}, field));
        type_table(v);
        bind(EDK_TAB(velk::choice::kDisabled, int16_t{kTypeEntry - 2}, velk::to_addr(&v.source_type),
                     velk::to_addr(v.types), int16_t{kTypeCount}, int16_t{kTypeEntry}, field));
    }
    s.target = bind(
        EDK_TAB(int16_t{0}, int16_t{40}, velk::to_addr(&v.target), table, count, int16_t{gdiprn::kTargetEntry}, field));
    s.redirect =
        bind(MAF_JANE(printers ? int16_t{0} : velk::choice::kDisabled, velk::to_addr(&v.redirect), int16_t{0}, field));
    // Five places: callers may need more than 999 columns (a long line of
    // the record editor), which three places would show as stars.
    if (with_needed) bind(EDT_INT(int16_t{0}, int16_t{5}, off, velk::to_addr(&v.needed), int16_t{2}, field));
    const int16_t file_flags = static_cast<int16_t>(kFileFieldFlags | kFileFieldQuestion);
    s.file_object = DIS_DATNAM2(file_flags, velk::to_addr(v.file), velk::to_addr(v.pattern),
                                velk::to_addr(v.description), velk::to_addr(&v.answer), field);
    s.file = bind(s.file_object, 2);
    if (s.file > 0) s.file_wrapper = objects.back();
    s.description = s.file > 0 ? static_cast<int16_t>(s.file + 1) : int16_t{0};
    s.font = bind(EDK_TAB(velk::choice::kDisabled, int16_t{15}, velk::to_addr(&v.font), velk::to_addr(v.fonts),
                          int16_t{2}, int16_t{kFontEntry}, field));
    s.font_name =
        bind(EDT_TEXT(int16_t{0}, int16_t{32}, text_format, off, velk::to_addr(v.font_name), int16_t{32}, field));
    if (form.first_page)
        s.first = bind(EDT_INT(int16_t{0}, int16_t{3}, on, velk::to_addr(&v.first_page), int16_t{2}, field));
    s.copies = bind(EDT_INT(int16_t{0}, int16_t{3}, off, velk::to_addr(&v.copies), int16_t{2}, field));
    s.button = PROFBUTTON(printers ? int16_t{0} : int16_t{1}, kButtonText, field, v.target);
    if (s.button > 0) {
        MSK_FELD(int16_t{1}, s.button, field, mask);
        objects.push_back(s.button);
    }
    // A mask short of a field is not shown: OK would take values unseen.
    if (!whole || s.button <= 0) return -1;
    // The fields start as the preselected target allows. They learn their
    // places in the mask first, else they would draw at its top left corner.
    int16_t zero = 0;
    POZ_CALL(velk::msg::kFldSetUp, mask, &zero, &zero);
    s.open = true;
    s.font_mask = font_mask;
    s.seen_target = v.target;
    s.in_rules = true;
    apply_rules();
    s.in_rules = false;

    const int16_t old_help = IHILFE(form.help);
    int16_t key = 1;
    const int16_t result = MSK_BEARB(int16_t{0}, mask, key);
    IHILFE(old_help);
    return result;
}

// The common end of both masks, reached from every way out: the buffer
// popped, the CAD menu shown again when the mask hid it, the target table
// freed and the job no longer busy.
class MaskSession {
  public:
    MaskSession() {
        // The buffer first: a refusal there leaves the job not busy.
        saved_ = save_buffer();
        job().busy = true;
    }
    ~MaskSession() {
        restore_buffer(saved_);
        if (menu_hidden_) CAM_ANZEIG(kCadMenuShow);
        velk::addr32_t none = 0;
        int16_t count = 0, length = 0;
        DRU_TYP_TAB_TEXT(int16_t{-1}, none, count, length, int16_t{1}, int16_t{0});
        job().busy = false;
    }
    MaskSession(const MaskSession&) = delete;
    MaskSession& operator=(const MaskSession&) = delete;
    // For the time of the mask, the CAD menu (when one is shown) is hidden.
    void hide_cad_menu() {
        if (menu_hidden_ || CADINFO(kCadMenuShown) != 1) return;
        CAM_ANZEIG(kCadMenuHide);
        menu_hidden_ = true;
    }

  private:
    bool saved_ = false;
    bool menu_hidden_ = false;
};

// The target table of a mask (DRU_TYP_TAB_TEXT kind) for the job's font and
// the needed columns in `v`, and its preselected target.
struct Targets {
    velk::addr32_t table = 0;
    int16_t count = 0;
    int16_t preselected = 0;
    bool printers = false;
    bool unread = false;  // the profile store could not be read
};
Targets target_table(int16_t kind, const MaskValues& v) {
    Targets t;
    int16_t length = 0;
    t.preselected = DRU_TYP_TAB_TEXT(kind, t.table, t.count, length, job().ifont, v.needed);
    // Below the ASCII file: no target but a status. With a table handed
    // out it says that the profiles could not be read (memory refused
    // hands out none).
    if (t.preselected < kAsciiFile) {
        t.unread = t.table != 0;
        t.preselected = t.count > 0 ? velk::get_i16(velk::from_addr<uint8_t>(t.table)) : int16_t{0};
    }
    for (int16_t i = 0; i < t.count; ++i)
        t.printers = t.printers || velk::get_i16(velk::from_addr<uint8_t>(t.table) + gdiprn::kTargetEntry * i) > 0;
    return t;
}

// No printer on offer: the mask goes on with the file targets. A store
// that could not be read is told as such, never as one without printers.
void no_printer_message(int16_t needed, bool unread) {
    if (unread)
        message(0, kMsgProfilesUnread);
    else if (needed == 0)
        message(0, kMsgNoPrinter);
    else
        message(0, kMsgNoPrinterFor, std::to_string(needed));
}

// The font a mask starts on: the one font that offers the needed columns,
// else the job's own (DFONT, or what a control file asks for).
int16_t start_font(int16_t font_mask) {
    if (font_mask != 3) return font_mask;
    const int16_t font = job().ifont;
    return font == 2 || font == 4 ? int16_t{2} : int16_t{1};
}

// The values every mask starts from: file name and description, copies of
// the preselected profile's printer settings.
void start_values(MaskValues& v, const Targets& t) {
    const Job& j = job();
    v.target = t.preselected;
    // Without an earlier output file the name starts as the extension alone.
    const std::string earlier = trimmed(j.datein);
    put_field(v.file, kNameLength, earlier.empty() ? std::string(".DRU") : earlier);
    put_field(v.pattern, kPatternLength, "*.DRU");
    std::string description = trimmed(j.description);
    if (description.empty()) {
        char program[8];
        PRGVER(program, 8, 2);
        description = text_of(kTxtDescription);
        const size_t hash = description.find('#');
        if (hash != std::string::npos) description.replace(hash, 1, trimmed(std::string_view(program, 8)));
    }
    put_field(v.description, kDescriptionLength, description);
    v.first_page = j.page;
    v.copies = 1;
    if (t.printers && v.target > 0) {
        uint8_t rec[gdiprn::kProfileSize] = {};
        if (DRU_GETTYP(v.target, rec) == 0) {
            const velk::addr32_t settings = velk::get_le32(rec + gdiprn::kProfileSettingsAddress);
            if (settings != 0) {
                v.copies = std::max<int16_t>(1, DRU_READDEVMODE(int16_t{1}, settings));
                HEAP_FREE(settings);
            }
        }
    }
}

// After the mask: the target with the redirect bit, the job's font, and the
// needed columns against the target (message 252 and the job cancelled
// when neither font offers them). False when the job was cancelled.
bool chosen_target(const MaskValues& v, int16_t& target) {
    Job& j = job();
    target = v.target;
    const bool to_file = target == kControlFile || target == kAsciiFile;
    if (!to_file && v.redirect != 0) target = static_cast<int16_t>(target | kRedirect);
    j.ifont = v.font;
    if (j.needed_flag && target != kControlFile) {
        const int16_t normal = DR_SEITINFO(int16_t{1}, target, int16_t{1});
        const int16_t narrow = DR_SEITINFO(int16_t{1}, target, int16_t{2});
        if (normal < j.needed && narrow < j.needed) {
            message(0, kMsgTooFewColumns);
            j.lback = true;
            return false;
        }
        if (normal < j.needed) j.ifont = 2;
    }
    return true;
}

}  // namespace

int16_t dwahl(int16_t& mode) {
    Job& j = job();
    if (mode != 2 && j.lback) return 0;
    if (j.busy) return 0;
    MaskSession session;

    MaskValues& v = g_values;
    v = MaskValues{};
    // The needed columns choose the targets offered also without their flag
    // (DFONT); only the flag tests the chosen target against them.
    v.needed = j.needed;
    const Targets targets = target_table(int16_t{0}, v);
    if (!targets.printers) no_printer_message(v.needed, targets.unread);
    if (targets.count == 0) {
        mode = 9;
        j.lback = true;
        return 0;
    }
    start_values(v, targets);
    session.hide_cad_menu();
    // A profile whose fonts reach the columns neither way ends the mask.
    const int16_t font_mask = font_table(v.target, v.needed, v);
    if (font_mask < 1 || font_mask > 3) {
        mode = velk::mask::kCancelled;
        j.lback = true;
        return 0;
    }
    v.font = start_font(font_mask);

    MaskForm form;
    form.text = v.needed != 0 ? kMaskNeeded : kMaskPlain;
    const int16_t result = run_mask(v, targets.table, targets.count, targets.printers, font_mask, form);
    mode = result;
    if (!velk::mask::accepted(result)) {
        j.lback = true;
        return 0;
    }

    int16_t target = 0;
    const bool to_file = v.target == kControlFile || v.target == kAsciiFile;
    const std::string file = field_text(v.file, kNameLength);
    if (to_file || v.redirect != 0) j.datein = file;
    if (!chosen_target(v, target)) return 0;
    end_open_target();
    j.kenndr = target;
    DRU_SETCOPIES(int16_t{1}, v.copies);
    const std::string desc = field_text(v.description, kDescriptionLength);
    if (to_file) {
        if (target == kAsciiFile) {
            j.mspalt[1] = DR_SEITINFO(int16_t{1}, kAsciiFile, int16_t{1});
            j.mspalt[2] = DR_SEITINFO(int16_t{1}, kAsciiFile, int16_t{2});
        }
        // The file-name field's answer: 2 append; 1 overwrite or 0 (a new
        // file, never asked) create anew.
        const int16_t open_mode = v.answer == 2 ? int16_t{3} : int16_t{2};
        if (DINFILE(int16_t{0}, open_mode) != 0) {
            // the open failed: nothing written to it
            (void)close_target_file();
            return 0;
        }
        j.description = fit(desc, 40);
        // The list goes on into the open file: a description the index
        // did not take is told, the list itself loses nothing.
        (void)register_description(j.datein, j.description);
    } else {
        const bool started = start_printer(target, v.copies) == 0;
        // The named file of a redirect keeps its description, started or not.
        if ((target & kRedirect) != 0 && !desc.empty()) {
            j.description = fit(desc, 40);
            (void)register_description(j.datein, j.description);  // told there; the output goes on
        }
        if (!started) {
            j.lback = true;
            return 0;
        }
    }
    widen_for_needed_columns();
    j.page = v.first_page;
    return 0;
}

FileTarget file_output_mask(int16_t type, const std::string& source) {
    Job& j = job();
    FileTarget chosen;
    MaskSession session;
    // A control file's own font and needed columns decide which targets fit.
    if (type == 0) read_ahead(source);

    MaskValues& v = g_values;
    v = MaskValues{};
    v.needed = j.needed;
    const Targets targets = target_table(type == 0 ? kTablePrintersAndAscii : kTablePrinters, v);
    // Nothing to print on at all ends here; without a printer a control
    // file may still go into the ASCII file.
    if (targets.count == 0) {
        // With no columns needed the table is empty for want of a printer.
        no_printer_message(v.needed, targets.unread);
        j.lback = true;
        return chosen;
    }
    if (!targets.printers) no_printer_message(v.needed, targets.unread);
    start_values(v, targets);
    put_field(v.source, kSourceLength, source);
    v.source_type = static_cast<int16_t>(std::clamp<int16_t>(type, 0, 2) + 1);
    session.hide_cad_menu();
    const int16_t font_mask = font_table(v.target, v.needed, v);
    if (font_mask < 1 || font_mask > 3) {
        j.lback = true;
        return chosen;
    }
    v.font = start_font(font_mask);

    MaskForm form;
    form.text = v.needed != 0 ? kFileMaskNeeded : kFileMaskPlain;
    form.help = kHelpFileMask;
    form.first_page = false;
    form.ask_append = false;
    form.source = true;
    if (!velk::mask::accepted(run_mask(v, targets.table, targets.count, targets.printers, font_mask, form))) {
        j.lback = true;
        return chosen;
    }
    int16_t target = 0;
    if (!chosen_target(v, target)) return chosen;
    chosen.target = target;
    const bool to_file = target == kControlFile || target == kAsciiFile;
    chosen.copies = to_file ? int16_t{1} : std::max<int16_t>(1, v.copies);
    if (to_file || (target & kRedirect) != 0) chosen.file = field_text(v.file, kNameLength);
    chosen.description = field_text(v.description, kDescriptionLength);
    return chosen;
}

}  // namespace druck

// Memory refused on the way ends the mask as cancelled: the list goes back
// unprinted, the mask session's screen and menu put back by its own end.
void DWAHL(int16_t& mode) {
    try {
        druck::dwahl(mode);
    } catch (const std::bad_alloc&) {
        mode = velk::mask::kCancelled;
        druck::job().lback = true;
    }
}

int16_t PROFBUTTON(const int16_t& flag, const int16_t& text, const int16_t& field, int16_t& target) {
    const PozHandler h = druck::button_handler;
    const int16_t handle = POZ_NEU(int16_t{0}, h, int16_t{2}, int16_t{0}, int16_t{0});
    if (handle < 0) return handle;
    struct {
        velk::buttons::ButtonState state;
        velk::addr32_t target;
    } __attribute__((packed)) definition{};
    static_assert(sizeof definition == 14, "profile button definition");
    definition.state = {static_cast<uint16_t>(text), static_cast<uint16_t>(9000 + field), static_cast<uint16_t>(field),
                        static_cast<uint16_t>(flag == 1 ? 1 : 0), 0};
    definition.target = velk::to_addr(&target);
    velk::addr32_t cell = velk::to_addr(&definition);
    int16_t length = sizeof definition;
    POZ_CALL(int16_t{200}, handle, &cell, &length);
    return handle;
}
