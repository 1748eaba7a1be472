// The site-plan settings: accessors, the defaults of a session start, the
// project records 10000 and 10001, and the drawing scale dialog.
//
// Record 10000 is taken only when it has exactly 459 bytes and version 75;
// anything else leaves the defaults. It is written back only when the
// settings were loaded in this load of the library, so a program that never
// loaded them cannot overwrite a project's settings with defaults, and only
// when the load could read it (an absent record is no read error).
#include "sitelib/settings.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "block/blocks.h"
#include "cad/cad.h"
#include "cad/menus.h"
#include "sitelib/messages.h"
#include "store_internal.h"
#include "velk/cnf.h"
#include "velk/exec.h"
#include "velk/le.h"
#include "velk/lineedit.h"
#include "velk/mask.h"
#include "velk/msgbox.h"
#include "velk/valueedit.h"

namespace sitelib::store {
namespace {

constexpr int16_t kProjectFile = 2;
constexpr int16_t kSettingsRecord = 10000;
constexpr int16_t kPlotRecord = 10001;
constexpr int16_t kSettingsVersion = 75;
constexpr int16_t kPlotVersion = 70;
// The two lower limits differ: a load raises a smaller arc tolerance to 0.001, a save raises it to
// 0.01. A stored 0.0005 thus comes in as 0.001 and goes back out as 0.01.
constexpr float kLeastLoadedTolerance = 0.001f;
constexpr float kLeastSavedTolerance = 0.01f;

// Record 10000.
constexpr int32_t kAtVersion = 0, kAtFlags = 2, kAtMask = 4, kAtCodeWord = 6, kAtLayerStates = 8;
// Layer states take bytes 8 to 106 (99 layers, one byte each), so byte 107 lies between them and
// the active layer at 108 and belongs to no field.
constexpr int32_t kAtActiveLayer = 108, kAtLayerText = 110, kAtArcTolerance = 124;
constexpr int32_t kAtGroupRecord = 128, kAtRepresentation = 418, kAtScale = 420, kAtContourName = 424;
constexpr int32_t kAtCodeSetting = 438, kAtReserved = 442, kReservedLength = 16, kAtAreaFlag = 458;
constexpr int32_t kStoredLayerStates = 99;
constexpr int32_t kContourNameLength = 14;
// These checks tie the offsets to the sizes: the area flag at 458 must be the last of 459 bytes,
// and the group record must fill 128 to 417 exactly. Moving one field without the others stops the
// build.
static_assert(kAtAreaFlag + 1 == kSettingsRecordSize, "settings record layout");
static_assert(kAtGroupRecord + kGroupRecordSize == kAtRepresentation, "settings record layout");

// The scale dialog: texts from a base the presentation may move.
constexpr int16_t kScaleTextBase = 3500;
constexpr int16_t kScaleMask = kScaleTextBase + 3, kScaleRefused = kScaleTextBase + 4,
                  kScalePrompt = kScaleTextBase + 5;
constexpr int16_t kScaleWidth = 10, kScaleDecimals = 1;
constexpr int16_t kEditCancelled = 4;
constexpr float kLeastScale = 1.0f;

// What the libraries above hand in (settings.h).
sitelib::ContourTextAccess g_contour_text = nullptr;
// The hooks stay null until a library registers its own, so each use tests for null first; a
// program without those libraries still loads and saves the other settings.
sitelib::AreaFlagAccess g_area_flag = nullptr;
sitelib::GroupRecordKeeper g_group_record = {};
sitelib::RepresentationWordAccess g_representation_word = nullptr;

// Mode 1 fetches the text and mode 2 hands it over, always with 14 characters. Without a hook the
// buffer keeps what it held, so callers must fill it beforehand.
void contour_text(int16_t mode, char* text) {
    if (g_contour_text != nullptr) g_contour_text(mode, text, kContourNameLength);
}

void area_flag(int16_t mode, uint8_t& flag) {
    if (g_area_flag != nullptr) g_area_flag(mode, flag);
}

// As with the other hooks, the word is left as it was when none is registered; callers rely on
// this and pass a word that already has a usable value.
void representation_word(int16_t mode, int16_t& word) {
    if (g_representation_word != nullptr) g_representation_word(mode, word);
}

// Text fields are blank-padded, not zero-terminated, so a fresh state needs blanks in them. In the
// plot block everything from kPlvOffset to the end is blanked; the bytes before it keep their
// initial values.
Settings make_settings() {
    Settings s;
    s.layer_text.fill(' ');
    std::memset(s.plot.data() + kPlvOffset, ' ', kPlotRecordSize - kPlvOffset);
    return s;
}

// Copies a field into another, blank-filled or cut to the target's length.
void copy_field(char* to, int32_t to_len, const char* from, int32_t from_len) {
    // A null source counts as empty and gives a field of blanks. Five characters copied into a
    // field of 14 are followed by 9 blanks; no terminating zero is written. memmove allows both
    // fields to lie in the same block.
    if (to == nullptr || to_len <= 0) return;
    const int32_t n = from == nullptr ? 0 : std::clamp(from_len, 0, to_len);
    if (n > 0) std::memmove(to, from, static_cast<size_t>(n));
    std::memset(to + n, ' ', static_cast<size_t>(to_len - n));
}

// The mode convention of the accessors below: 1 copies the setting out, 2 copies the value in, and
// another mode changes neither side without reporting it.
template <typename T>
void access(const int16_t& mode, T& setting, T& value) {
    if (mode == 1)
        value = setting;
    else if (mode == 2)
        setting = value;
}

// Each direction pads or cuts to its own target, so a caller's longer buffer gets trailing blanks
// and a longer text is cut when stored.
void text_access(const int16_t& mode, char* setting, int32_t setting_len, char* text, int32_t text_len) {
    if (mode == 1)
        copy_field(text, text_len, setting, setting_len);
    else if (mode == 2)
        copy_field(setting, setting_len, text, text_len);
}

// The size is that of the setting, so the caller's block must hold that many bytes in both
// directions; nothing here can check it.
void block_access(const int16_t& mode, uint8_t* setting, size_t size, uint8_t* block) {
    if (block == nullptr) return;
    if (mode == 1)
        std::memcpy(block, setting, size);
    else if (mode == 2)
        std::memcpy(setting, block, size);
}

// Indexes count from 1. One out of range returns with the value untouched, so a caller that needs
// to tell the difference must preset it.
template <typename T, size_t N>
void indexed_access(const int16_t& mode, const int16_t& index, std::array<T, N>& setting, T& value) {
    if (index < 1 || index > static_cast<int16_t>(N)) return;
    access(mode, setting[static_cast<size_t>(index - 1)], value);
}

// Entry numbers count from 1 to the table's current count; slots beyond the count are refused even
// if they still hold data.
bool entry_at(int16_t entry, int32_t& value) {
    const FileTable& t = files();
    if (entry < 1 || entry > t.count) return false;
    value = t.entries[static_cast<size_t>(entry - 1)];
    return true;
}

// Takes record 10000 into the settings.
void take_settings(const uint8_t* r) {
    // The caller has already checked length and version, so the offsets are read without further
    // tests. Values belonging to other libraries are passed on through the hooks instead of being
    // kept here.
    Settings& s = settings();
    s.drawing_flags = velk::get_i16(r + kAtFlags);
    s.display_mask = velk::get_i16(r + kAtMask);
    s.code_word = velk::get_i16(r + kAtCodeWord);
    // The state array is indexed by layer number, so slot 0 is skipped: layer 1 comes from byte 8
    // and layer 99 from byte 106.
    std::memcpy(s.layer_state.data() + 1, r + kAtLayerStates, kStoredLayerStates);
    s.active_layer = velk::get_i16(r + kAtActiveLayer);
    std::memcpy(s.layer_text.data(), r + kAtLayerText, kLayerTextLength);
    const float tolerance = velk::get_f32(r + kAtArcTolerance);
    // The comparison is written so that a NaN fails it too and becomes 0.001.
    s.arc_tolerance = tolerance >= kLeastLoadedTolerance ? tolerance : kLeastLoadedTolerance;
    if (g_group_record.set != nullptr) g_group_record.set(r + kAtGroupRecord);
    int16_t word = velk::get_i16(r + kAtRepresentation);
    representation_word(int16_t{2}, word);
    float scale = velk::get_f32(r + kAtScale);
    int16_t status = 0;
    // Mode 2 stores the scale as it stands and always answers 0, which is why the status is not
    // looked at.
    TXT_MASSTAB(int16_t{2}, scale, status);
    // The hook takes a writable pointer while the record is const here, so it is given a copy.
    char contour[kContourNameLength];
    std::memcpy(contour, r + kAtContourName, kContourNameLength);
    contour_text(int16_t{2}, contour);
    s.code_setting = velk::get_i32(r + kAtCodeSetting);
}

// Builds record 10000 from the settings, byte 107 as 0.
void build_settings(uint8_t* r) {
    // Clearing first gives a defined 0 to whatever the fill leaves out: byte 107, and the fields
    // of hooks that are not registered.
    std::memset(r, 0, kSettingsRecordSize);
    sitelib::fill_settings_record(r);
}

}  // namespace
}  // namespace sitelib::store

// The buffer must hold kSettingsRecordSize bytes. Fields whose hook is missing, and byte 107, keep
// what the buffer held before, so a caller wanting a reproducible record clears it first, as
// build_settings does.
void sitelib::fill_settings_record(uint8_t* r) {
    using namespace store;
    Settings& s = settings();
    velk::put_le16(r + kAtVersion, static_cast<uint16_t>(kSettingsVersion));
    velk::put_le16(r + kAtFlags, static_cast<uint16_t>(s.drawing_flags));
    velk::put_le16(r + kAtMask, static_cast<uint16_t>(s.display_mask));
    velk::put_le16(r + kAtCodeWord, static_cast<uint16_t>(s.code_word));
    std::memcpy(r + kAtLayerStates, s.layer_state.data() + 1, kStoredLayerStates);
    velk::put_le16(r + kAtActiveLayer, static_cast<uint16_t>(s.active_layer));
    std::memcpy(r + kAtLayerText, s.layer_text.data(), kLayerTextLength);
    // This changes the live setting, not just the record, so after a save the session itself works
    // with at least 0.01. The negated comparison also catches a NaN.
    if (!(s.arc_tolerance >= kLeastSavedTolerance)) s.arc_tolerance = kLeastSavedTolerance;
    velk::put_f32(r + kAtArcTolerance, s.arc_tolerance);
    if (store::g_group_record.get != nullptr) store::g_group_record.get(r + kAtGroupRecord);
    // The word starts from the bytes already in the buffer, so without a hook the same value is
    // written back.
    int16_t word = velk::get_i16(r + kAtRepresentation);
    representation_word(int16_t{1}, word);
    velk::put_le16(r + kAtRepresentation, static_cast<uint16_t>(word));
    float scale = 0;
    int16_t status = 0;
    TXT_MASSTAB(int16_t{1}, scale, status);
    velk::put_f32(r + kAtScale, scale);
    store::contour_text(int16_t{1}, reinterpret_cast<char*>(r + kAtContourName));
    velk::put_le32(r + kAtCodeSetting, static_cast<uint32_t>(s.code_setting));
    std::memset(r + kAtReserved, 0, kReservedLength);
    // The hook writes straight into the record's last byte.
    store::area_flag(int16_t{1}, r[kAtAreaFlag]);
}

// Reflects the last load of record 10000; the plot record has a flag of its own that is not part
// of this answer.
bool sitelib::settings_unreadable() { return store::settings().unreadable; }

// Hooks must be in place before the load: values read from the record while a hook is null are
// dropped, not handed over later. Registering null detaches a library again.
void sitelib::set_contour_text_access(ContourTextAccess access) { store::g_contour_text = access; }
void sitelib::set_area_flag_access(AreaFlagAccess access) { store::g_area_flag = access; }
// The keeper is copied, so the caller's structure need not outlive the call.
void sitelib::set_group_record_keeper(const GroupRecordKeeper& keeper) { store::g_group_record = keeper; }
void sitelib::set_representation_word_access(RepresentationWordAccess access) { store::g_representation_word = access; }

namespace sitelib::store {
namespace {

// Reads both records and returns the result for the plot record; a failure on the settings record
// shows only through settings_unreadable().
int16_t load() {
    Settings& s = settings();
    // Set before anything is read, so a project without these records can still have them created
    // by a later save.
    s.loaded = true;
    uint8_t r[kSettingsRecordSize] = {};
    const int16_t length = kSettingsRecordSize, stored_length = 0;
    // A longer record would be read cut to the buffer: only one of exactly
    // this length is taken.
    const int16_t stored = CNF_LES(kProjectFile, kSettingsRecord, velk::to_addr(r), stored_length);
    const int16_t got = CNF_LES(kProjectFile, kSettingsRecord, velk::to_addr(r), length);
    // Only negative answers count as a read error. A record of another length or version is
    // readable but not taken, so it does not block the next save.
    s.unreadable = stored < 0 || got < 0;
    uint8_t area = 0;
    if (stored == kSettingsRecordSize && got == kSettingsRecordSize &&
        velk::get_i16(r + kAtVersion) == kSettingsVersion) {
        take_settings(r);
        area = r[kAtAreaFlag];
    }
    // Handed over even when the record was not taken, as 0 then, so a flag from an earlier project
    // does not survive the load.
    area_flag(int16_t{2}, area);
    const int16_t plot_length = kPlotRecordSize;
    // The plot record is read directly into the settings, with no temporary copy, unlike the
    // settings record above.
    const int16_t plot_stored = CNF_LES(kProjectFile, kPlotRecord, velk::to_addr(s.plot.data()), stored_length);
    const int16_t plot = CNF_LES(kProjectFile, kPlotRecord, velk::to_addr(s.plot.data()), plot_length);
    s.plot_unreadable = plot_stored < 0 || plot < 0;
    // The read may already have put bytes of an unsuitable record into the block, so these two
    // text fields are blanked afterwards.
    if (plot != kPlotRecordSize || plot_stored != kPlotRecordSize) {
        std::memset(s.plot.data() + kPlvOffset, ' ', kPlvLength);
        std::memset(s.plot.data() + kPltOffset, ' ', kPltLength);
    }
    return plot;
}

// Answers -1 when nothing was loaded, otherwise the plot record's result unless the settings
// record failed. The two writes are independent: one unreadable record does not keep the other
// from being stored.
int16_t save() {
    Settings& s = settings();
    int16_t result = -1;
    if (s.loaded) {
        // A record the load could not read keeps what it holds: the save
        // answers -1 for it, as not stored.
        int16_t first = -1;
        if (!s.unreadable) {
            uint8_t r[kSettingsRecordSize];
            build_settings(r);
            const int16_t length = kSettingsRecordSize;
            first = CNF_SHR(kProjectFile, kSettingsRecord, velk::to_addr(r), length);
        }
        if (!s.plot_unreadable) {
            // The version goes into the first two bytes of the live block just before writing, so
            // whatever a caller put there through LAG_SZEICC is replaced.
            velk::put_le16(s.plot.data(), static_cast<uint16_t>(kPlotVersion));
            const int16_t plot_length = kPlotRecordSize;
            result = CNF_SHR(kProjectFile, kPlotRecord, velk::to_addr(s.plot.data()), plot_length);
        }
        // A settings record that could not be written is reported too.
        if (first < 0) result = first;
    }
    // Runs on every path, including a save that stored nothing, so the keeper is released whatever
    // the result.
    if (g_group_record.release != nullptr) g_group_record.release(int16_t{0});
    return result;
}

// Shows the mask, edits a copy of the scale until the field is left, and takes it over unless
// cancelled. The caller gets 0 when the scale was taken, 4 on cancel, or the status of a mask that
// could not be shown; in the last two cases its scale is unchanged.
void scale_dialog(float& scale, int16_t& status) {
    // In the caller's window (its input window on the CAD screen), not a box of its own.
    const uint16_t in_current_window = 0;
    const int16_t zero = 0;
    const int32_t fifth = 0;
    status = MASKEL(in_current_window, kScaleMask, zero, zero, fifth);
    // Nothing else has been set up yet, so there is nothing to undo here.
    if (status != 0) return;
    // Asked once and remembered, so the closing CAM_ANZEIG call is made exactly when the opening
    // one was.
    const bool cad_screen = CADINFO(int16_t{201}) > 0;
    if (cad_screen) CAM_ANZEIG(int16_t{10});
    CATEXT(kScalePrompt, int16_t{0});
    float value = settings().scale;
    int16_t field = 1, exit_code = 0;
    const int16_t by_field = -1, plain = 0, first = 1, last = 1;
    const uint8_t edmask_flags = 0;
    for (;;) {
        REDIT(field, by_field, plain, value, kScaleWidth, kScaleDecimals, exit_code);
        // A scale below 1 is never taken, whichever key left the field.
        if (exit_code != kEditCancelled && value < kLeastScale) {
            const int16_t error = 0, position = 0, length = 0, help = 0, object = 0;
            MLD_ALLG(error, position, kScaleRefused, "", 0, length, help, object);
            continue;
        }
        // First and last field are both 1, so an answer of 1 means the same field is edited again;
        // any other answer ends the loop.
        if (EDMASK(edmask_flags, first, last, field, exit_code) != 1) break;
    }
    CATEXR();
    if (cad_screen) CAM_ANZEIG(int16_t{0});
    MASKER();
    status = exit_code;
    if (status == kEditCancelled) return;
    // The session's scale and the caller's variable are set together. The key that ended the input
    // is then replaced by 0, so callers need not know the exit codes.
    settings().scale = value;
    scale = value;
    CLRZEI(int16_t{0});
    CLRZEI(int16_t{1});
    status = 0;
}

}  // namespace

// Built on first use, so it is ready even for code that runs during static initialisation. All
// accessors share this one object and nothing here locks it.
Settings& settings() {
    static Settings s = make_settings();
    return s;
}

// Assigns into the same object, so references obtained from settings() stay valid. The registered
// hooks are not part of it and remain.
void reset_settings() { settings() = make_settings(); }

}  // namespace sitelib::store

using namespace sitelib::store;

void LAG_GFLAG(const int16_t& mode, int16_t& value) { access(mode, settings().drawing_flags, value); }
void LAG_DFLAG(const int16_t& mode, int16_t& value) { access(mode, settings().display_mask, value); }
void LAG_IDART(const int16_t& mode, int16_t& value) { access(mode, settings().data_type, value); }
void LAG_ISCHI(const int16_t& mode, int16_t& value) { access(mode, settings().active_layer, value); }
void LAG_PSYMB(const int16_t& mode, int16_t& value) { access(mode, settings().point_symbol, value); }
void LAG_PFARBV(const int16_t& mode, int16_t& value) { access(mode, settings().point_colour, value); }
// The bound comes from the array itself, so the index range follows if its size changes; an index
// outside it leaves the value untouched.
void LAG_FARBS(const int16_t& mode, const int16_t& index, int16_t& value) {
    if (index >= 1 && index <= static_cast<int16_t>(settings().display.size()))
        access(mode, settings().display[static_cast<size_t>(index - 1)], value);
}
void LAG_PDISP(const int16_t& mode, const int16_t& index, int16_t& value) {
    if (index >= 1 && index <= static_cast<int16_t>(settings().point_display.size()))
        access(mode, settings().point_display[static_cast<size_t>(index - 1)], value);
}
// Size and bits are the two 16-bit words of the record at 438.
void LAG_PBEZ(const int16_t& mode, const int16_t& index, int16_t& value) {
    // Index 1 is the low word, index 2 the high one. With a setting of 0x00050003, index 1 reads 3
    // and index 2 reads 5; writing 7 to index 2 gives 0x00070003.
    if (index != 1 && index != 2) return;
    const int shift = index == 1 ? 0 : 16;
    auto word = static_cast<uint32_t>(settings().code_setting);
    int16_t part = static_cast<int16_t>(word >> shift);
    access(mode, part, value);
    // The cast through uint16_t stops sign extension: a part of -1 must become 0xFFFF, since
    // 0xFFFFFFFF written at index 1 would overwrite the high word as well. In mode 1 the part is
    // unchanged and the word comes out as it was.
    word = (word & ~(0xFFFFu << shift)) | (static_cast<uint32_t>(static_cast<uint16_t>(part)) << shift);
    settings().code_setting = static_cast<int32_t>(word);
}
void LAG_TOL(const int16_t& mode, float& value) { access(mode, settings().tolerance, value); }
// Takes the value without a limit; the lower limits are applied at load and at save.
void LAG_PTOLR(const int16_t& mode, float& value) { access(mode, settings().arc_tolerance, value); }
void LAG_PTOLR2(const int16_t& mode, float& value) { access(mode, settings().line_tolerance, value); }
void LAG_ISYM(const int16_t& mode, int16_t& value) { access(mode, settings().symbol, value); }
void LAG_NSP(const int16_t& mode, int16_t& value) { access(mode, settings().stored_points, value); }
void LAG_OBJC(const int16_t& mode, int32_t& value) { access(mode, settings().object_c, value); }
void LAG_OBJS(const int16_t& mode, int32_t& value) { access(mode, settings().object_s, value); }
void LAG_OBJF(const int16_t& mode, int32_t& value) { access(mode, settings().object_f, value); }
void LAG_IU_VELKL(const int16_t& mode, int16_t& value) { access(mode, settings().symbol_lines, value); }
void LAG_NKENN(const int16_t& mode, int16_t& value) { access(mode, settings().identifiers, value); }

void LAG_NPV(const int16_t& mode, int16_t& value) {
    FileTable& t = files();
    // Setting the count moves the end of the table without touching its entries. Values are held
    // between 0 and kMaxFiles, so a loop up to the count stays within the table.
    if (mode == 1)
        value = t.count;
    else if (mode == 2)
        t.count = std::clamp<int16_t>(value, 0, sitelib::kMaxFiles);
}

void LAG_SCHITX(const int16_t& mode, char* text, int32_t text_len) {
    text_access(mode, settings().layer_text.data(), kLayerTextLength, text, text_len);
}

void LAG_PLVDAT(const int16_t& mode, char* text, int32_t text_len) {
    text_access(mode, reinterpret_cast<char*>(settings().plot.data() + kPlvOffset), kPlvLength, text, text_len);
}

void LAG_PLTDAT(const int16_t& mode, char* text, int32_t text_len) {
    text_access(mode, reinterpret_cast<char*>(settings().plot.data() + kPltOffset), kPltLength, text, text_len);
}

void LAG_BLTNAM(const int16_t& mode, char* text, int32_t text_len) {
    text_access(mode, reinterpret_cast<char*>(settings().plot.data() + kSheetOffset), kSheetLength, text, text_len);
}

// This is the whole plot block, including the parts that LAG_PLVDAT, LAG_PLTDAT and LAG_BLTNAM
// reach singly, so a write here changes what those return.
void LAG_SZEICC(const int16_t& mode, uint8_t* block) {
    block_access(mode, settings().plot.data(), sitelib::kPlotRecordSize, block);
}

void LAG_KENNB(const int16_t& mode, uint8_t* block) {
    block_access(mode, settings().identifier_table.data(), sitelib::kKennbSize, block);
}

void LAG_KSP(const int16_t& mode, const int16_t& index, int16_t& value) {
    indexed_access(mode, index, settings().point_codes, value);
}

void LAG_XSP(const int16_t& mode, const int16_t& index, float& value) {
    indexed_access(mode, index, settings().point_x, value);
}

void LAG_YSP(const int16_t& mode, const int16_t& index, float& value) {
    indexed_access(mode, index, settings().point_y, value);
}

void LAG_KLS(const int16_t& mode, const int16_t& layer, int16_t& value) {
    // The layer number itself is the index, so layer 0 is refused here and must be resolved to a
    // real layer by the caller.
    if (layer < 1 || layer > kLayers) return;
    uint8_t& state = settings().layer_state[static_cast<size_t>(layer)];
    // One byte is kept per layer and read back with its sign: -1 is stored as 255 and returns as
    // -1, while 200 returns as -56 and 300 as 44.
    if (mode == 1)
        value = static_cast<int8_t>(state);
    else if (mode == 2)
        state = static_cast<uint8_t>(value & 0xFF);
}

void LAG_KPVLES(const int16_t& part, const int16_t& entry, int16_t& value) {
    int32_t e = 0;
    if (part < 1 || part > 4 || !entry_at(entry, e)) return;
    // Part 1 is the lowest byte: an entry of 0x01020304 gives 4 for part 1 and 1 for part 4. The
    // byte is returned signed, so one of 200 reads as -56.
    const auto byte = static_cast<uint8_t>(static_cast<uint32_t>(e) >> (8 * (part - 1)));
    value = static_cast<int8_t>(byte);
}

void LAG_DATPVLES(const int16_t& part, const int16_t& entry, int16_t& value) {
    int32_t e = 0;
    if (!entry_at(entry, e)) return;
    if (part == 1) {
        const int16_t state = entry_state(e);
        // The sign of a state is dropped for the caller, except for kUnusable, which has to stay
        // recognisable.
        value = state == sitelib::kUnusable ? state : static_cast<int16_t>(std::abs(state));
    } else if (part == 2) {
        // The upper 16 bits of the entry, the same bytes LAG_KPVLES gives singly as parts 3 and 4.
        value = static_cast<int16_t>(static_cast<uint32_t>(e) >> 16);
    }
}

int16_t LAG_OPTM(const int16_t& mode) {
    const int16_t block_mode = 2;
    if (mode == 0) return _BLKINI(block_mode);
    if (mode != 1) return -1;
    const int16_t keep_question = 4;
    // The block is left open when the check answers 0; the caller gets 0 in both cases and cannot
    // tell them apart.
    if (EXEC_PRF(keep_question) != 0) _BLKEND(block_mode);
    return 0;
}

// Mode 0 asks the user, 1 reads and 2 sets. The minimum of 1 is enforced in the dialog; mode 2
// stores what it is given.
void TXT_MASSTAB(const int16_t& mode, float& scale, int16_t& status) {
    switch (mode) {
        case 0: scale_dialog(scale, status); return;
        case 1:
            scale = settings().scale;
            status = 0;
            return;
        case 2:
            settings().scale = scale;
            status = 0;
            return;
        default: status = -1; return;
    }
}

// Resets the listed fields in place. Scale, layer states, code setting, plot block and the loaded
// mark are not touched, so this is less than reset_settings(). Call it before a load, not after,
// since it would overwrite values taken from the record.
void LAG_STANDARD() {
    Settings& s = settings();
    s.drawing_flags = 0;
    s.display_mask = 2;
    s.data_type = 0;
    s.active_layer = 0;
    s.layer_text.fill(' ');
    s.point_symbol = 2;
    s.point_colour = 7;
    s.tolerance = 0.01f;
    s.arc_tolerance = 0.001f;
    s.line_tolerance = 0.001f;
    s.point_display = {4, 6, 5};
    s.point_display_word = 0;
    s.colour = 0;
    s.display = {4, 2, 3, 5, 6};
    s.code_word = 0;
    // Values held by other libraries are reset through the same hooks a load uses, so they do not
    // carry over from the previous state.
    int16_t word = 0;
    representation_word(int16_t{2}, word);
    if (g_group_record.clear != nullptr) g_group_record.clear(int16_t{0});
    char blanks[kContourNameLength];
    std::memset(blanks, ' ', sizeof blanks);
    contour_text(int16_t{2}, blanks);
    uint8_t area = 0;
    area_flag(int16_t{2}, area);
}

// Mode 1 loads and 2 saves, each returning its own result; another mode answers -1 and does
// nothing. A load that takes no record leaves most fields as they were, so the defaults must be
// set beforehand.
int16_t LAG_EINST(const int16_t& mode) {
    if (mode == 1) return load();
    if (mode == 2) return save();
    return -1;
}
