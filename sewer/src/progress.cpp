// The progress object: a text line and a percentage bar.
#include "kanal/progress.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "cad/cad.h"
#include "kanal/frame.h"
#include "screen/registry.h"
#include "screen/textout.h"
#include "screen/textwin.h"
#include "screen/window.h"
#include "velk/msgbox.h"
#include "velk/progress.h"
#include "velk/ptv.h"

namespace {

// The messages K_BALKEN understands beside the screen's own. Progress sends kText, kOpen, kAdvance
// and kClose in that order.
constexpr int16_t kOpen = 1000, kClose = 1001, kAdvance = 1002, kText = 1003;
constexpr int16_t kTxtReading = 9639;

// The window BALKEN opened, so that closing never takes the host's own.
bool g_reading_open = false;

// The text window each open progress object made (none when it could not
// be opened), so that closing takes that window and never another.
struct OwnWindow {
    // Serves as a key that is compared but never dereferenced; null marks a free slot.
    const void* record = nullptr;
    int16_t window = 0;
};
std::array<OwnWindow, 8> g_own{};

// Takes the first slot that is free or already belongs to this record. A window number of 0 or
// less, from a failed opening, leaves the slot free.
void keep_window(const void* record, int16_t window) {
    for (OwnWindow& o : g_own)
        if (o.record == record || o.record == nullptr) {
            o = {window > 0 ? record : nullptr, window > 0 ? window : int16_t{0}};
            return;
        }
}

void close_own_window(const void* record) {
    for (OwnWindow& o : g_own) {
        if (o.record != record) continue;
        const int16_t w = o.window;
        // The slot is freed before the window is looked up, so it can be used again even if the
        // window has already gone.
        o = {};
        if (screen::position_of(w) <= 0) return;
        if (BF_INFO(int16_t{0}) == w)
            RWIND();
        else
            (void)BFENZU(int16_t{0}, w);  // our own window: nothing of the user is in it
        return;
    }
}

#pragma pack(push, 1)
struct Record {
    screen::PozHeader header;
    char name[8];
    char text[80];
    int32_t current;
    int32_t total;
    // 0 means there is no bar; kAdvance and kClose then leave the PROZ calls out.
    int16_t bar;
    int16_t width;   // of the bar with its numbers
    int16_t inset;   // taken from the width for the bar itself
    int16_t margin;  // right margin of the screen
};
#pragma pack(pop)
// The fields after the header take 8 + 80 + 2 * 4 + 4 * 2 = 104 bytes, which leaves 10 for the
// header. Without the packing, padding could change the layout.
static_assert(sizeof(Record) == 114, "progress record");

}  // namespace

// What a and b point to depends on the message: a is the total for kOpen, the absolute count for
// kAdvance and 80 characters for kText. A flag of 1 in b makes kOpen create a window and kClose
// take it away.
int32_t K_BALKEN(const int16_t& message, void* record, void* a, void* b) {
    // Answered before the null check, because the size can be asked for when there is no record
    // yet.
    if (message == screen::kPozMsgSize) return sizeof(Record);
    if (record == nullptr) return 0;
    auto& r = *static_cast<Record*>(record);
    const int16_t flag = b != nullptr ? *static_cast<int16_t*>(b) : int16_t{0};
    switch (message) {
        case screen::kPozMsgCreated:
            std::memcpy(r.name, "K_BALKEN", sizeof r.name);
            std::memset(r.text, ' ', sizeof r.text);
            r.current = 0;
            r.total = 0;
            r.bar = 0;
            r.width = 62;
            r.inset = 6;
            r.margin = 14;
            return 0;
        case kOpen: {
            const int16_t height = GRATYP(int16_t{4}), screen_width = GRATYP(int16_t{3});
            const int16_t row = static_cast<int16_t>(height - 3);
            const int16_t width = static_cast<int16_t>(screen_width - r.margin);
            // On a screen 80 wide, width is 80 - 14 = 66 and the bar starts at (66 - 62) / 2 = 2.
            // A narrower screen would give a negative column, so 0 is the floor.
            const int16_t column = static_cast<int16_t>(std::max(0, (width - r.width) / 2));
            if (flag == 1) {
                int16_t window = 0;
                if (CADINFO(int16_t{0}) > 0) {
                    window = SWIND(row, int16_t{0}, int16_t{2}, width, int16_t{1}, int16_t{0});
                    if (window > 0) {
                        char line[80];
                        std::memcpy(line, r.text, sizeof line);
                        // Keeps the first 49 characters and blanks the rest, including the zero
                        // that kText puts at the end. The line may thus have no terminator, hence
                        // the bounded strnlen.
                        std::memset(line + 49, ' ', 31);
                        BTEXT(int16_t{0}, column, line, static_cast<int32_t>(strnlen(line, sizeof line)));
                    }
                } else {
                    const int16_t position = static_cast<int16_t>(height - 4), none = 0, help = -1;
                    window = MLD_ALLG(velk::msgbox::kKindOpen, position, int16_t{-1}, "", 0, none, help, none);
                }
                keep_window(record, window);
            }
            // A missing or non-positive total gives no bar, but the window opened above stays.
            r.total = a != nullptr ? *static_cast<int32_t*>(a) : 0;
            if (r.total > 0) {
                // The braces pass copies, since fields of a packed record may be unaligned and
                // must not be bound to references. The bar's width is 62 - 6 = 56.
                r.bar =
                    PROZ_INI(int16_t{0}, int32_t{r.total}, int16_t{1}, column, static_cast<int16_t>(r.width - r.inset));
                if (r.bar <= 0) {
                    DOS_ERROR("K_BALKEN", 8, "PROZ_INI", 8, int16_t{r.bar});
                    r.bar = 0;
                }
            }
            return 0;
        }
        case kAdvance:
            r.current = a != nullptr ? *static_cast<int32_t*>(a) : r.current;
            if (r.bar > 0) PROZ_ADD(int16_t{-1}, int16_t{r.bar}, int32_t{r.current});
            return 0;
        case kClose:
            if (r.total > 0 && r.bar > 0) PROZ_END(int16_t{0}, int16_t{r.bar});
            // Forgetting the bar keeps a second kClose from ending it twice.
            r.bar = 0;
            if (flag == 1) close_own_window(record);
            return 0;
        case kText:
            if (a != nullptr) {
                // Reads a full 80 bytes, so the sender's buffer must be that long; the last one
                // gives way to the terminator. Send this before kOpen, which copies the text into
                // its window.
                std::memcpy(r.text, a, sizeof r.text);
                r.text[sizeof r.text - 1] = '\0';
                const int16_t size = static_cast<int16_t>(strnlen(r.text, sizeof r.text));
                PTVKOP(int16_t{0}, r.text, sizeof r.text, size);
            }
            return 0;
        default: return 0;
    }
}

// Mode 0 opens the box and mode 1 closes it; other modes do nothing. The closing call needs the
// handle from the opening and again a positive total, or the bar is not ended.
void BALKEN(const int16_t& mode, const int16_t& flags, int16_t& handle, const int32_t& total) {
    if (mode == 1) {
        if (total > 0 && handle > 0) PROZ_END(int16_t{0}, handle);
        if (g_reading_open) RWIND();
        g_reading_open = false;
        return;
    }
    if (mode != 0) return;
    // Set first, so the caller gets 0 whenever the box or the bar does not come about.
    handle = 0;
    PTVEIN(kTxtReading);
    if ((flags & 1) != 0) PTVEIN(int16_t{0});
    // No network number comes with the call: both places stay blank.
    PTVTXT(" ", 1, int16_t{1});
    PTVTXT(" ", 1, int16_t{1});
    const int16_t rows = GRATYP(int16_t{4});
    // With 25 rows this gives row 19 when CADINFO answers above 0, and row 21 otherwise.
    int16_t row = static_cast<int16_t>(rows - (CADINFO(int16_t{0}) > 0 ? 6 : 4));
    // Without a known screen height the box takes its usual place.
    if (row < 1) row = velk::msgbox::kPosDefault;
    const int16_t none = 0, help = -1, buffer = -1;
    g_reading_open = MLD_ALLG(velk::msgbox::kKindOpen, row, buffer, "", 0, none, help, none) > 0;
    if (!g_reading_open || total <= 0) return;
    const int16_t bar = PROZ_INI(int16_t{0}, total, int16_t{1}, int16_t{1}, int16_t{56});
    handle = bar > 0 ? bar : int16_t{0};
}

namespace kanal {

// The order matters: the text is loaded, its places are filled, the line is put together and sent,
// and only then is the window opened to show it.
Progress::Progress(int16_t text, int16_t line_number, int16_t number, int32_t total, const Tags& tags)
    : delete_name_(tags.delete_name), delete_location_(tags.delete_location) {
    const int16_t zero = 0;
    const PozHandler handler = K_BALKEN;
    handle_ = POZ_NEU(zero, handler, zero, zero, int16_t{sizeof(Record)});
    if (handle_ <= 0) {
        DOS_ERROR(tags.create_name, static_cast<int32_t>(std::strlen(tags.create_name)), tags.create_location,
                  static_cast<int32_t>(std::strlen(tags.create_location)), handle_);
        // A handle of 0 turns advance, close and the destructor into no-ops, so a failed creation
        // does not stop the caller's work.
        handle_ = 0;
        return;
    }
    PTVEIN(text);
    for (int16_t i = 1; i < line_number; ++i) PTVEIN(int16_t{0});
    PTVI2(number);
    PTVTXT(" ", 1, int16_t{1});  // the place of a count this line does not show
    char line[80];
    std::memset(line, ' ', sizeof line);
    const int16_t first = 11, size = sizeof line;
    PTVKOP(first, line, sizeof line, size);
    POZ_CALL(kText, handle_, line, nullptr);
    int32_t all = total;
    // A total of 2500 gives steps of 25; a total of 40 would give 0, so 1 is the least.
    step_ = std::max<int32_t>(total / 100, 1);
    int16_t show = 1;
    POZ_CALL(kOpen, handle_, &all, &show);
    open_ = true;
}

// Takes an increment but sends the running count. With a step of 25 and amounts of 10, the object
// first hears of 30, then of 60.
void Progress::advance(int32_t amount) {
    if (handle_ <= 0) return;
    count_ += amount;
    // The bar shows whole percents: the object hears of every hundredth.
    if (count_ - sent_ < step_) return;
    sent_ = count_;
    POZ_CALL(kAdvance, handle_, &count_, nullptr);
}

// May be called early and repeatedly; open_ lets kClose through once. The flag 1 matches the one
// sent with kOpen, so the window goes too.
void Progress::close() {
    if (handle_ <= 0 || !open_) return;
    int16_t show = 1;
    POZ_CALL(kClose, handle_, nullptr, &show);
    open_ = false;
}

// The bar and window are closed first, while the handle still reaches the record that K_BALKEN
// needs for it.
Progress::~Progress() {
    close();
    if (handle_ <= 0) return;
    const int16_t rc = POZ_LOE(handle_);
    // Without a delete name a failure goes unreported. The tag strings are read only here, so they
    // must outlive the object.
    if (rc < 0 && delete_name_ != nullptr)
        DOS_ERROR(delete_name_, static_cast<int32_t>(std::strlen(delete_name_)), delete_location_,
                  static_cast<int32_t>(std::strlen(delete_location_)), rc);
}

}  // namespace kanal
