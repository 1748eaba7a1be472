// Text lines, fields, the message and code-table hooks and the mask places
// of point management.
#include <algorithm>
#include <array>
#include <cstring>

#include "filesys/dll.h"
#include "platform/memory.h"
#include "ptbase/pdb.h"
#include "ptmgr/graphpick.h"
#include "ptmgr/hooks.h"
#include "ptmgr/pnfield.h"
#include "ptmgr_internal.h"
#include "runtime/text.h"
#include "screen/registry.h"
#include "screen/textout.h"
#include "screen/textwin.h"
#include "velk/abi.h"
#include "velk/mask.h"
#include "velk/msgbox.h"
#include "velk/ptv.h"
#include "screen/window.h"
#include "velk/texts.h"

namespace ptmgr {
namespace {

// Gives point management its shared services: text lines, blank-padded fields, message boxes,
// point and position picking, calls into the site plan library and the remembered mask places.
// Where a hook is installed, it answers in place of the real routine; the test is made at the
// call, so a new hook takes effect with the next one. Site plan routines are looked up by name
// when needed, and an absent library shows as a failure value or as no action. Hooks and mask
// places are file-wide state, cleared separately by reset_hooks and reset_state.
constexpr int16_t kNumberMask = 7470;

MessageHook g_message = nullptr;
CodeTableHook g_code_table = nullptr;
ProgressHook g_progress = nullptr;
StopHook g_stop = nullptr;
PointPickHook g_point_pick = nullptr;
PositionPickHook g_position_pick = nullptr;
AsciiHook g_ascii = nullptr;
std::array<MaskPlace, kPlaceCount> g_places{};

using DkLes = void (*)(const int16_t& mode, const int16_t& type, int16_t& code, char* designation,
                       int32_t designation_len, int16_t& status);

// The site plan's code table, when its library is loaded.
int16_t site_code_table(int16_t mode, int16_t& code, char* designation) {
    // The field is 40 characters, blank-padded and without a closing null, so the caller's buffer
    // must hold 40 bytes. It is blanked before the lookup and stays blank when the library is
    // absent.
    std::memset(designation, ' ', 40);
    const uint32_t at = site_routine("DK_LES");
    if (at == 0) return -1;
    const auto read = reinterpret_cast<DkLes>(static_cast<uintptr_t>(at));
    int16_t status = -1;
    const int16_t points = 0;
    read(mode, points, code, designation, 40, status);
    return status;
}

}  // namespace

void set_message_hook(MessageHook hook) { g_message = hook; }
void set_code_table_hook(CodeTableHook hook) { g_code_table = hook; }
void set_progress_hook(ProgressHook hook) { g_progress = hook; }
void set_stop_hook(StopHook hook) { g_stop = hook; }
void set_point_pick_hook(PointPickHook hook) { g_point_pick = hook; }
void set_position_pick_hook(PositionPickHook hook) { g_position_pick = hook; }
void set_ascii_hook(AsciiHook hook) { g_ascii = hook; }
void reset_hooks() {
    g_point_pick = nullptr;
    g_position_pick = nullptr;
    g_stop = nullptr;
    g_progress = nullptr;
    g_message = nullptr;
    g_code_table = nullptr;
    g_ascii = nullptr;
}
void reset_state() {
    g_places = {};
    reset_selection_state();
    reset_position_state();
    reset_highlight_state();
}

std::vector<std::string> text_lines(int16_t n) { return velk::texts::lines(n); }

std::string text_line(int16_t n, size_t i) {
    const std::vector<std::string> l = text_lines(n);
    return i < l.size() ? l[i] : std::string();
}

// Writes exactly n bytes and no closing null, so out must hold n. With n = 4, "AB" becomes AB and
// two blanks, and "ABCDE" is cut to "ABCD".
void put_field(char* out, size_t n, std::string_view s) {
    std::memset(out, ' ', n);
    // An empty view may carry a null pointer, which memcpy must not get even for a length of zero.
    if (!s.empty()) std::memcpy(out, s.data(), std::min(n, s.size()));
}

std::string trimmed(const char* p, size_t n) { return velk::trimmed(p, n); }

// The insert is copied because a string_view need not end in a null. A hook gets the bare text and
// its size; the real box gets a closing null that the size counts and the length does not, so "12"
// has size 3 and length 2.
int16_t message(int16_t kind, int16_t text, std::string_view insert) {
    std::string field(insert);
    if (g_message != nullptr)
        return g_message(kind, kMessagePlace, text, field.data(), static_cast<int32_t>(field.size()));
    field.push_back('\0');
    const int16_t length = static_cast<int16_t>(field.size() - 1), help = 0, object = 0;
    return MLD_ALLG(kind, kMessagePlace, text, field.data(), static_cast<int32_t>(field.size()), length, help, object);
}

int16_t message_box(int16_t kind, int16_t text, std::string_view insert, int16_t help, int16_t object,
                    int16_t position) {
    std::string field(insert);
    if (g_message != nullptr) return g_message(kind, position, text, field.data(), static_cast<int32_t>(field.size()));
    field.push_back('\0');
    const auto length = static_cast<int16_t>(field.size() - 1);
    return MLD_ALLG(kind, position, text, field.data(), static_cast<int32_t>(field.size()), length, help, object);
}

int16_t message2(int16_t kind, int16_t first, std::string_view insert, int16_t second) {
    // Both texts go into the text-with-variables buffer, one line after
    // the other, and the box shows the buffer.
    if (second <= 0) return message(kind, first, insert);
    std::string both;
    // Appends what the buffer now holds to both, with a null character between two lines. An empty
    // buffer adds nothing, so no stray separator appears: "A" and "BC" give four bytes, "A" alone
    // gives one.
    const auto take = [&both] {
        const int16_t length = PTV_LENG(int16_t{0});
        if (length <= 0) return;
        std::string part(static_cast<size_t>(length), '\0');
        PTVKOP(int16_t{1}, part.data(), length, length);
        if (!both.empty()) both.push_back('\0');
        both += part;
    };
    if (PTV_EIN(first) >= 0) {
        std::string field(insert);
        if (field.empty()) field.push_back(' ');
        PTVTXT(field.data(), static_cast<int32_t>(field.size()), static_cast<int16_t>(field.size()));
        take();
    }
    // The first text must have been copied out by now, because the second is loaded into the same
    // buffer.
    if (PTV_EIN(second) >= 0) take();
    if (both.empty()) return message(kind, first, insert);
    PTVKOP(int16_t{0}, both.data(), static_cast<int32_t>(both.size()), static_cast<int16_t>(both.size()));
    // The number -1 stands for the buffer instead of a stored text, so a hook called with it has
    // to read the wording from the buffer.
    const int16_t buffer = -1;
    if (g_message != nullptr) return g_message(kind, kMessagePlace, buffer, "", 0);
    char none[1] = {'\0'};
    const int16_t length = 0, help = 0, object = 0;
    return MLD_ALLG(kind, kMessagePlace, buffer, none, 1, length, help, object);
}

// Fills the insert into the loaded text before the box opens. The hook test comes first, so with a
// hook the buffer is not touched; a text that cannot be loaded goes to message as well.
int16_t message_filled(int16_t kind, int16_t text, std::string_view insert) {
    // A hook answers for the box: it takes the text and its insert as given.
    if (g_message != nullptr || PTV_EIN(text) < 0) return message(kind, text, insert);
    const std::string field(insert);
    const auto length = static_cast<int16_t>(field.size());
    PTVTXT(field.c_str(), length, length);
    const int16_t buffer = -1;
    char none[1] = {'\0'};
    const int16_t zero = 0, help = 0, object = 0;
    return MLD_ALLG(kind, kMessagePlace, buffer, none, 1, zero, help, object);
}

// The values go into the buffer in list order. Unlike in message_filled, the buffer is filled
// before the hook is asked, so the hook gets -1. A text that cannot be loaded is handed to message
// without the values.
int16_t message_values(int16_t kind, int16_t text, std::initializer_list<int32_t> values) {
    if (PTV_EIN(text) < 0) return message(kind, text);
    for (const int32_t v : values) PTVI4(v);
    const int16_t buffer = -1;
    if (g_message != nullptr) return g_message(kind, kMessagePlace, buffer, "", 0);
    char none[1] = {'\0'};
    const int16_t length = 0, help = 0, object = 0;
    return MLD_ALLG(kind, kMessagePlace, buffer, none, 1, length, help, object);
}

int32_t pick_point(const int16_t* systems, int16_t count, int16_t flags) {
    // Paired with the call with 2 below; both branches must reach it, so do not return early in
    // between.
    BFENVST(int16_t{1});
    int32_t index = 0;
    if (g_point_pick != nullptr) {
        index = g_point_pick(count > 0 ? systems : nullptr, systems != nullptr ? count : int16_t{0});
    } else {
        int16_t status = 0;
        const int16_t n = systems != nullptr && count > 0 ? count : int16_t{0};
        index = n > 0 ? PKT_KGRAF(flags, systems, n, status) : PKT_KGRAF_A(int16_t{0}, status);
    }
    BFENVST(int16_t{2});
    return index > 0 ? index : 0;
}

// Answers 9999 when nothing was picked; without a hook, any other answer of KOORDI becomes 0.
// KOORDI works on copies of the coordinates, so the caller's easting and northing change only
// after a successful pick. index is reset to 0 on both paths.
int16_t pick_position(double& easting, double& northing, int32_t& index) {
    index = 0;
    BFENVST(int16_t{1});
    int16_t answer = 9999;
    if (g_position_pick != nullptr) {
        answer = g_position_pick(easting, northing, index);
    } else {
        char work[10];
        double e = easting, n = northing, h = 0;
        int16_t code = 0;
        const int16_t mode = 0, object = 0;
        answer = KOORDI(mode, work, 10, e, n, h, index, object, code) == 9999 ? int16_t{9999} : int16_t{0};
        if (answer == 0) {
            easting = e;
            northing = n;
        }
    }
    BFENVST(int16_t{2});
    return answer;
}

uint32_t site_routine(const char* name) { return filesys::loaded_routine("_SITELIB.DLL", name); }

void site_point_info(int16_t mode, int32_t fields, int32_t index, char* number) {
    using PointInfo = int16_t (*)(const int16_t&, const int32_t&, int32_t&, char*, int32_t);
    const uint32_t at = site_routine("LP_PKTINF32");
    if (at == 0) return;
    int32_t reference = index;
    reinterpret_cast<PointInfo>(static_cast<uintptr_t>(at))(mode, fields, reference, number, 16);
}

int16_t code_table(int16_t mode, int16_t& code, char* designation) {
    if (g_code_table != nullptr) return g_code_table(mode, code, designation);
    return site_code_table(mode, code, designation);
}

int16_t progress(int16_t what, int16_t handle, int32_t value) {
    if (g_progress != nullptr) {
        const plat::OutsideLibraries outside;  // a hook of the tests
        return g_progress(what, handle, value);
    }
    switch (what) {
        case 0: return PRO_NEU(value);
        case 1: return PRO_INCR(handle, value);
        default: return PRO_LOE(int16_t{0}, handle);
    }
}

// For what, 0 opens by name, 1 writes the point of index for object and 2 closes. The answer is
// -99 when the routine is not found.
int16_t ascii(int16_t what, int16_t object, int32_t index, const char* name, int32_t name_len) {
    if (g_ascii != nullptr) {
        const plat::OutsideLibraries outside;  // a hook of the tests
        return g_ascii(what, object, index, name, name_len);
    }
    using Open = int16_t (*)(const int16_t&, const char*, int32_t);
    using Write = int16_t (*)(const int16_t&, const int16_t&, const int32_t&);
    using Close = int16_t (*)(const int16_t&, const int16_t&);
    const int16_t zero = 0;
    const char* names[3] = {"ASC_AUF", "ASC_PDBSHR", "ASC_ZU"};
    const uint32_t at = site_routine(names[std::clamp<int>(what, 0, 2)]);
    if (at == 0) return -99;
    const auto p = static_cast<uintptr_t>(at);
    switch (what) {
        case 0: return reinterpret_cast<Open>(p)(int16_t{2}, name, name_len);
        case 1: return reinterpret_cast<Write>(p)(zero, object, index);
        default: return reinterpret_cast<Close>(p)(zero, object);
    }
}

bool stop_asked() { return g_stop != nullptr ? g_stop() : KSTOP(int16_t{0}) != 0; }

MaskPlace& mask_place(int which) { return g_places[static_cast<size_t>(std::clamp(which, 0, kPlaceCount - 1))]; }

void keep_place(MaskPlace& place) {
    int16_t x = 0, y = 0, rx = 0, ry = 0;
    if (ABSCUR(int16_t{3}, x, y, rx, ry) >= 0) place = MaskPlace{x, y};
}

// Hands a new field over to the mask. A failure sets whole_ to false and a later success does not
// set it back, so a caller can bind several fields and ask whole() once before editing.
bool MaskFields::bind(int16_t handle, int16_t field, int16_t count) {
    if (handle <= 0) {
        whole_ = false;
        return false;
    }
    if (MSK_FELD(count, handle, field, mask_) < 0) {
        // Not the mask's: nothing would delete it.
        POZ_LOE(handle);
        whole_ = false;
        return false;
    }
    return true;
}

bool ask_point_number(int16_t title, char* number16, int16_t kind, int16_t options, int16_t question) {
    MaskPlace& place = mask_place(kPlaceSearch);
    const uint16_t flags = (options & 0x200) != 0 ? 55 : 23;
    const int16_t mask = MSK_NEU(flags, kNumberMask, place.x, place.y, int32_t{0});
    if (mask < 0) return false;
    if (title > 0) {
        std::string t = text_line(title, 0);
        // The title is cut or padded to 30 characters and then gets a leading blank, 31 in total.
        t.resize(30, ' ');
        t = " " + t;
        const int16_t line = 0, column = 0, colour = 3;
        BTEXTF(line, column, colour, t.data(), static_cast<int32_t>(t.size()));
    }
    const int16_t state = 7, one = 1;
    const velk::addr32_t number = velk::to_addr(number16), no_flag = 0;
    const int16_t field = kind == 1   ? MAF_PNALT(options, state, number, no_flag, one)
                          : kind == 2 ? MAF_PNNEU(options, state, number, no_flag, question, one)
                                      : MAF_PN(options, state, number, no_flag, one);
    MaskFields fields(mask);
    fields.bind(field, one);
    int16_t key = 0;
    // A field that could not be bound skips the editing but still passes through the clean-up, so
    // the mask is closed either way.
    const int16_t result = fields.whole() ? MSK_BEARB(int16_t{0}, mask, key) : kMaskFailed;
    // The place is read before MSK_LOE, while the mask it belongs to still exists.
    keep_place(place);
    MSK_LOE(mask);
    // Key 27, Esc, counts as a refusal even when the result itself would be accepted.
    return velk::mask::accepted(result) && key != 27;
}

}  // namespace ptmgr
