// State and helpers shared by the parts of the printer layer.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "platform/printdev.h"
#include "screen/registry.h"
#include "velk/abi.h"

namespace gdiprn {

constexpr int16_t kBadOperation = -2701;
constexpr int16_t kNoContext = -2705;
constexpr int16_t kNoProfiles = -2708;
constexpr int16_t kJobRefused = -2711;
constexpr int16_t kNoNumber = -2712;
constexpr int16_t kInconsistent = -2714;
constexpr int16_t kBadConfig = -2715;
constexpr int16_t kOtherPlatform = -2719;
constexpr int16_t kCannotOpen = -2720;
constexpr int16_t kSettingsSizeChanged = -2724;
constexpr int16_t kNoMemory = -2800;

constexpr int16_t kTxtFontNormal = 22310;
constexpr int16_t kTxtFontNarrow = 22311;

// The print state: one job at a time.
struct Device {
    bool printer_open = false;  // the profile's printer is open (the device context exists)
    plat::print::Printer printer;
    std::vector<uint8_t> profile;  // the open profile's 552 bytes
    std::vector<uint8_t> settings;
    velk::addr32_t profile_settings = 0;
    int32_t job = 0;  // the platform job once the document is started
    int16_t print_mode = 0;
    int16_t output_mode = 0;
    bool page_open = false;
    bool new_page_pending = true;
    bool paper_from_drawing = false;
    double paper_w_mm = 0, paper_h_mm = 0;  // page of the job
    int16_t copies = 1;
    float left_margin_mm = 0, top_margin_mm = 0;
    int32_t x = 0, y = 0;  // text cursor, device pixels
    int32_t font_height = 0, cell_width = 0;
    bool font_created = false;
    int16_t font_selector = 0;
    bool rotation = false, pen_scaling = false;
    // The mix mode (0 copy pen, 1 not copy pen, 2 mask pen, 3 mask pen not,
    // 4 mask not pen, 5 not mask pen, 6 xor pen, 7 not xor pen): the one
    // the job chose, and the one the output context draws with now.
    uint8_t job_mix = 0, mix = 0;
    // A drawing or text call of the job that memory (or the device) refused:
    // the job's output is not whole, and its end answers that it failed.
    bool lost = false;
};

Device& state();
// A dialog that opens a profile's printer to look at it (the profile mask,
// the default profile, the import) borrows the device: a running job's
// printer, document and settings block are put aside while the dialog's
// printer is open and given back whole when it closes, so that the job
// keeps its pages and no one keeps the dialog's settings address.
class BorrowedDevice {
  public:
    BorrowedDevice();
    ~BorrowedDevice();
    BorrowedDevice(const BorrowedDevice&) = delete;
    BorrowedDevice& operator=(const BorrowedDevice&) = delete;

  private:
    Device saved_;
};
int16_t platform_code();
std::string text_line(int16_t n);
int16_t message(int16_t kind, int16_t number, std::string_view insert = {}, int16_t help = 0);
int16_t ask(int16_t number, int16_t help);
// A message whose "#" places take the values in turn, each as its place
// gives it (width and decimals).
int16_t message_values(int16_t kind, int16_t number, std::initializer_list<double> values, int16_t help = 0);
void trace_line(int16_t text, std::string_view values = {}) noexcept;
// The boxes a developer sees when the device is used out of order: the
// caption and text of one entry of the device box table.
enum DeviceBox : int {
    kBoxNoPrinterContext = 0,
    kBoxNoFont = 1,
    kBoxNoOutputDevice = 2,
    kBoxOldPolygon = 3,
    kBoxBitmapMissing = 4,
    kBoxNotABitmap = 5,
    kBoxRasterFormat = 6,
};
void device_box(DeviceBox box);
int16_t read_record(int16_t n, uint8_t* record, bool with_settings);
// The store's answer to memory that was refused: the trace line and
// -2800, as for the private heap's blocks.
constexpr int16_t kTrcNoMemory = 22302;
template <class F>
int16_t answer_memory(F&& f) {
    try {
        return f();
    } catch (const std::bad_alloc&) {
        trace_line(kTrcNoMemory);
        return kNoMemory;
    }
}

// A drawing or text call of the print job: memory refused in it answers
// -2800 (trace line 22302) and marks the job as not whole.
template <class F>
int16_t drawing_call(F&& f) {
    try {
        return f();
    } catch (const std::bad_alloc&) {
        state().lost = true;
        trace_line(kTrcNoMemory);
        return kNoMemory;
    }
}
// The job's output file is not to be written (a call of the job was lost).
void drop_output();

// Drawing output (graphics.cpp).
// The colour a pen or brush of that colour leaves on the sheet under the
// output context's mix mode.
plat::print::Rgb mixed(plat::print::Rgb colour);
void pens_from_request(const uint8_t* request);
void default_palette();
int16_t bitmap_open(const uint8_t* request);
int16_t metafile_open(const uint8_t* request, std::string_view document);
[[nodiscard]] int16_t metafile_close();
int16_t graphics_page_start(float w_cm, float h_cm, float scale);
// The bitmap page: its size in pixels (0 before the first page) and the
// drawing's page (centimetres) and scale it was made for.
struct BitmapPage {
    int32_t width = 0, height = 0;
    double page_w = 0, page_h = 0, scale = 1;
};
BitmapPage bitmap_page();
[[nodiscard]] int16_t bitmap_page_end();
[[nodiscard]] int16_t bitmap_close();
int16_t flush_open_line();
void graphics_reset();
void graphics_job_start();

// Field objects wrapped by a registry object of ours (dialogs.cpp, transport.cpp):
// the record is a PozHeader, then the inner field object's handle, then the
// wrapper's own data. The wrapper owns the inner object and passes every
// message on to it.
constexpr int16_t kMsgFieldLeave = 128;

// Answers size/created/deleted and passes every other message on; `answer` is
// what the handler returns. True when the caller should act: the field was left.
template <class Rec>
bool wrapped_field(const int16_t& msg, void* record, void* a, void* b, int32_t& answer) {
    answer = 0;
    if (msg == screen::kPozMsgSize) {
        answer = sizeof(Rec);
        return false;
    }
    auto* w = static_cast<Rec*>(record);
    if (msg == screen::kPozMsgCreated) {
        std::memset(static_cast<uint8_t*>(record) + sizeof(screen::PozHeader), 0,
                    sizeof(Rec) - sizeof(screen::PozHeader));
        return false;
    }
    if (msg == screen::kPozMsgDeleted) {
        const int16_t inner = w->inner;
        w->inner = 0;
        if (inner > 0) POZ_LOE(inner);
        return false;
    }
    const int16_t inner = w->inner;
    if (inner <= 0) return false;
    answer = POZ_CALL(msg, inner, a, b);
    return msg == kMsgFieldLeave;
}

// Wraps `inner` in a new object of `handler`; its record, or null when there
// is nothing to wrap or no object could be made (then `handle` stays `inner`).
template <class Rec>
Rec* wrap_field(int16_t inner, PozHandler handler, int16_t& handle) {
    handle = inner;
    if (inner <= 0) return nullptr;
    const int16_t zero = 0, size = sizeof(Rec);
    const int16_t made = POZ_NEU(zero, handler, zero, zero, size);
    if (made <= 0) return nullptr;
    velk::addr32_t at = 0;
    POZ_ZEIG(made, at);
    auto* w = velk::from_addr<Rec>(at);
    w->inner = inner;
    handle = made;
    return w;
}

}  // namespace gdiprn
