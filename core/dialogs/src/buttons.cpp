// Buttons and switches of masks, and the folder button. Everything here
// rests on the key fields of the screen layer: a button row is drawn by
// TASTDES, whose positions come through MASKEP, so a button bound to a mask
// field stands at that field's place.
#include "velk/buttons.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "dialogs_internal.h"
#include "screen/keyfield.h"
#include "screen/registry.h"
#include "screen/textout.h"
#include "velk/le.h"
#include "velk/mask.h"
#include "velk/messages.h"
#include "velk/texts.h"

namespace velk::buttons {
namespace {

constexpr int32_t kEntrySize = screen::kButtonEntrySize;
// A row holds ten entries at most; what a text has beyond that is not read.
constexpr int16_t kMaxRowBytes = 10 * kEntrySize;
// Marker in the word at byte 4 of an entry. MSK_TAST gives an entry with this marker a mask field
// of its own; other entries keep the field word that came with the text.
constexpr uint16_t kBindNext = 0xFFFF;

// The entries of a button-row text, held in place: reading a row takes no
// memory.
struct Entries {
    uint8_t bytes[kMaxRowBytes];
    int16_t size = 0;
    bool empty() const { return size <= 0; }
    uint8_t* data() { return bytes; }
};

// Reads at most `max_bytes` of the text (no more than a row holds).
void read_entries(int16_t text, int16_t max_bytes, Entries& out) {
    // A negative limit becomes 0, and a limit above the buffer is cut to it, so the read cannot
    // run past the ten entries.
    const int16_t wanted = std::clamp<int16_t>(max_bytes, 0, kMaxRowBytes), offset = 0;
    const int16_t got = PTX_LESB(text, offset, out.bytes, wanted);
    // Rounded down to whole entries: a text that ends inside an entry loses that piece, and a read
    // that answers 0 or less leaves the row empty.
    out.size = static_cast<int16_t>(got > 0 ? std::min(got, wanted) / kEntrySize * kEntrySize : 0);
}

// What tells one kind of switch from another. The key is built from the field number, so it can be
// worked out again from kind and field and need not be stored.
struct SwitchKind {
    int16_t key_base;  // key = base + field number
    int16_t offset;    // columns right of the field end (-1: over the field)
    char character;    // switch character, 0 none
    int16_t flags;     // TASTDEF options
    int16_t mark;      // TASTMARK mode that greys; + 1 un-greys
};

// Kinds 2 and 6 share the key base 2000, so one field cannot tell them apart by key; kind 6 merely
// stands four columns further right. For a kind not listed the answer is false and s stays unset.
bool switch_kind(int16_t kind, SwitchKind& s) {
    switch (kind) {
        case 0: s = {1000, -1, 0, 1, 20}; return true;
        case 2: s = {2000, 1, 31, 257, 22}; return true;
        case 3: s = {3000, 1, 71, 257, 22}; return true;
        case 6: s = {2000, 5, 31, 257, 22}; return true;
        default: return false;
    }
}

// Asks the field object for its place and width (message 152) and lays the key field there. Kind 0
// covers the whole field and its offset is not used; the other kinds draw one character to the
// right and make just that cell the key field.
int16_t define_switch(const SwitchKind& s, int16_t kind, int16_t object, int16_t field, int16_t key) {
    int16_t position[2] = {0, 0};
    const int16_t width = dialogs::send_address(152, object, position, field);
    int16_t column = position[1], field_width = width;
    if (kind > 0) {
        // A field at column 10 with width 8 ends at column 17; offset 1 gives column 19, one blank
        // between, and offset 5 gives column 23.
        column = static_cast<int16_t>(position[1] + width + s.offset);
        const int16_t index = 0, other = static_cast<int16_t>(2000 + field);
        // Kind 3 moves one column on when the field already has a switch with key 2000 + field, so
        // that one has to be defined first.
        if (kind == 3 && TASTMARK(index, other) > 0) ++column;
        const int16_t colour = 15;
        BTEXTF(position[0], column, colour, &s.character, 1);
        field_width = 1;
    }
    const int16_t height = 1;
    return TASTDEF(s.flags, position[0], column, height, field_width, key);
}

#pragma pack(push, 2)
// Everything behind the header has the same order and packing as the definition in BUT_BROWSE,
// since message 200 copies it over as one block starting at state. A change to one needs the same
// change to the other.
struct FolderRecord {
    screen::PozHeader head;
    ButtonState state;
    uint16_t options;
    uint16_t capacity;
    int16_t refresh;
    uint16_t title;
    addr32_t path;
};
#pragma pack(pop)
static_assert(sizeof(FolderRecord) == 32, "folder button record layout");
constexpr int16_t kFolderDefinition = sizeof(FolderRecord) - sizeof(screen::PozHeader);

// With this bit the handler answers 0 to binding, state and keys alike, so the button is neither
// drawn nor does it react.
constexpr uint16_t kGreyedForGood = 0x01;
constexpr uint16_t kNetworkRoot = 0x02;
constexpr int32_t kTitleSize = 260;

// The order of the tests matters: the size is answered before the record is touched, and message
// 200 comes before the test of the options because it is what fills them.
int32_t folder_handler(const int16_t& message, void* record, void* a, void* b) {
    auto* r = static_cast<FolderRecord*>(record);
    if (message == screen::kPozMsgSize) return sizeof(FolderRecord);
    if (message == 200) {
        const addr32_t from = a == nullptr ? addr32_t{0} : *static_cast<const addr32_t*>(a);
        const int16_t length = b == nullptr ? int16_t{0} : *static_cast<const int16_t*>(b);
        // The length is held between 0 and the 22 bytes behind the header, so a wrong length
        // cannot write past the record; a shorter definition leaves the later fields as they were.
        if (from != 0)
            std::memcpy(&r->state, from_addr<void>(from),
                        static_cast<size_t>(std::clamp<int16_t>(length, 0, kFolderDefinition)));
        return 0;
    }
    if (message == screen::kPozMsgCreated || message == screen::kPozMsgDeleted) return 0;
    if ((r->options & kGreyedForGood) != 0) return 0;
    if (message == 121) {
        const int16_t key = b == nullptr ? int16_t{0} : *static_cast<const int16_t*>(b);
        if (key != static_cast<int16_t>(r->state.key) || r->path == 0 || r->capacity == 0) return 0;
        char* path = from_addr<char>(r->path);
        // The path may fill its capacity without a zero byte, hence the bounded length. The rest
        // is cleared so that nothing of an older, longer path stays behind the text.
        const size_t used = strnlen(path, r->capacity);
        std::memset(path + used, 0, r->capacity - used);
        std::string title;
        if (r->title != 0) {
            // One byte more than is read, and zeroed, so the title ends in a zero byte even when
            // the text fills all 259 bytes.
            std::vector<char> t(kTitleSize, '\0');
            const int16_t offset = 0, size = kTitleSize - 1, n = static_cast<int16_t>(r->title);
            if (PTX_LESB(n, offset, t.data(), size) > 0) title.assign(t.data(), strnlen(t.data(), kTitleSize));
        }
        const int16_t mode = (r->options & kNetworkRoot) != 0 ? int16_t{2} : int16_t{1};
        // The object in refresh hears of it only when a folder was chosen (answer 1); a refresh of
        // 0 or less means there is none to tell.
        if (choose_folder(mode, path, r->capacity, title) == 1 && r->refresh > 0) dialogs::send(106, r->refresh);
        return 0;
    }
    return MSK_BUTTON(message, r->state, a);
}

}  // namespace
}  // namespace velk::buttons

using namespace velk::buttons;
using velk::addr32_t;

// Binds the marked entries to mask fields from first on, then draws the whole row. The result is
// the next field number, kNoButtons for an empty row, or the negative status of TASTDES; 0 covers
// a negative text number, a mask that answers negative and a row without a bound entry.
int16_t MSK_TAST(const int16_t& mode, const int16_t& text, const int16_t& first, const int16_t& mask) {
    if (text < 0) return 0;
    if (velk::dialogs::send(101, mask) < 0) return 0;
    Entries entries;
    read_entries(text, kMaxRowBytes, entries);
    const auto n = static_cast<int16_t>(entries.size / kEntrySize);
    if (n == 0) return kNoButtons;
    int16_t field = first;
    bool bound = false;
    for (int16_t i = 0; i < n; ++i) {
        uint8_t* e = entries.data() + static_cast<std::ptrdiff_t>(i) * kEntrySize;
        if (velk::get_le16(e + 4) != kBindNext) continue;
        // The field number goes into the entry before the row is drawn, because TASTDES places the
        // button by it.
        velk::put_le16(e + 2, static_cast<uint16_t>(field));
        const int16_t count = 0x101, key = velk::get_i16(e), at = field;
        const int16_t next = MSK_FELD(count, key, at, mask);
        // The loop ends at the first field that cannot be bound; the row is still drawn with the
        // bindings made so far.
        if (next < 0) break;
        field = next;
        bound = true;
    }
    // A row that could not be made whole is a failure: the caller takes
    // back the bindings.
    if (const int16_t made = TASTDES(mode, entries.data(), n); made < 0) return made;
    return bound ? field : int16_t{0};
}

// The key is base plus field, so kind 3 on field 12 has key 3012. An unknown kind answers 0
// whatever the message.
int16_t MSK_SCHALT(const int16_t& message, const int16_t& kind, const int16_t& field_object, const int16_t& field) {
    SwitchKind s;
    if (!switch_kind(kind, s)) return 0;
    const int16_t key = static_cast<int16_t>(s.key_base + field);
    switch (message) {
        case velk::msg::kFldEnable: {
            const int16_t ungrey = static_cast<int16_t>(s.mark + 1);
            // A positive answer means the key field was there and is usable again; otherwise the
            // switch is defined as at binding.
            if (TASTMARK(ungrey, key) > 0) return 0;
            return define_switch(s, kind, field_object, field, key);
        }
        case velk::msg::kFldDisable: return TASTMARK(s.mark, key);
        case velk::msg::kFldBind: return define_switch(s, kind, field_object, field, key);
        case velk::msg::kFldButtons: return TASTLOE(key, int16_t{0});
        default: return 0;
    }
}

// The field protocol for a single button. It works on the state alone, so any object that holds a
// ButtonState can pass its messages on, as folder_handler does.
int32_t MSK_BUTTON(const int16_t& message, ButtonState& state, void* a) {
    const auto key = static_cast<int16_t>(state.key);
    switch (message) {
        case screen::kPozMsgSize: return sizeof(ButtonState);
        case velk::msg::kFldEnable:
            TASTMARK(int16_t{23}, key);
            state.greyed = 0;
            return 0;
        case velk::msg::kFldDisable:
            TASTMARK(int16_t{22}, key);
            state.greyed = 1;
            return 0;
        case velk::msg::kFldBind: {
            Entries entry;
            read_entries(static_cast<int16_t>(state.text), kEntrySize, entry);
            if (entry.empty()) return state.greyed == 0 ? 1 : 0;
            const auto own = static_cast<int16_t>(state.key);
            // A key from 9000 to 9999 belongs to the button and wins over the one in the text, so
            // several buttons can share a text and still be told apart: 9005 stays 9005, while 0
            // is replaced by the text's key.
            state.key = own >= 9000 && own <= 9999 ? state.key : velk::get_le16(entry.data());
            velk::put_le16(entry.data(), state.key);
            velk::put_le16(entry.data() + 2, state.field);
            velk::put_le16(entry.data() + 4, 0xFFFF);
            const int16_t mode = 108, one = 1;
            TASTDES(mode, entry.data(), one);
            // The key is taken from the state again, as the binding may just have replaced the one
            // read on entry. A button disabled before it was bound thus appears greyed.
            if (state.greyed != 0) TASTMARK(int16_t{22}, static_cast<int16_t>(state.key));
            return state.greyed == 0 ? 1 : 0;
        }
        case velk::msg::kFldButtons: return TASTLOE(key, int16_t{0});
        case velk::msg::kFldEnter:
            if (state.greyed != 0) return 193;
            TASTMARK(int16_t{5}, key);
            return 0;
        case velk::msg::kFldLeave: TASTMARK(int16_t{5}, key); return 0;
        case velk::msg::kFldState: return state.greyed == 0 ? 1 : 0;
        case velk::msg::kFldWidth: {
            Entries entry;
            read_entries(static_cast<int16_t>(state.text), kEntrySize, entry);
            if (entry.empty()) return 0;
            const char* label = reinterpret_cast<const char*>(entry.data() + 14);
            // The label has 20 bytes and need not end in a zero byte. Trailing blanks do not
            // count: "OK" padded with blanks has width 2.
            int32_t n = static_cast<int32_t>(strnlen(label, 20));
            while (n > 0 && label[n - 1] == ' ') --n;
            return n;
        }
        case velk::msg::kFldHotKey: return key;
        case velk::msg::kFldDefine: {
            const addr32_t from = a == nullptr ? addr32_t{0} : *static_cast<const addr32_t*>(a);
            // The cell at a holds the address of the definition, and a whole ButtonState is copied
            // from there whatever length the sender gives.
            if (from != 0) std::memcpy(&state, velk::from_addr<void>(from), sizeof state);
            return 0;
        }
        default: return 0;
    }
}

// Makes the folder button and answers its handle, or the negative status of the registry. The
// record keeps the address of the path, not a copy, so the caller's buffer must live as long as
// the button.
int16_t BUT_BROWSE(const int16_t& options, const addr32_t& path, const int16_t& capacity, const int16_t& refresh,
                   const int16_t& title, const int16_t& button) {
    const PozHandler h = folder_handler;
    const int16_t reserved = 0, flags = 2, window = 0, size = 0;
    const int16_t handle = POZ_NEU(reserved, h, flags, window, size);
    if (handle < 0) return handle;
    struct {
        ButtonState state;
        uint16_t options, capacity;
        int16_t refresh;
        uint16_t title;
        addr32_t path;
    } __attribute__((packed)) definition{};
    // Button 5 gets key 9005, inside the range that MSK_BUTTON keeps when it binds.
    definition.state = {kFolderButtonText, static_cast<uint16_t>(9000 + button), static_cast<uint16_t>(button), 0, 0};
    definition.options = static_cast<uint16_t>(options);
    // Without the lower limit a capacity of -1 would become 65535; as 0 it makes the handler
    // ignore the key.
    definition.capacity = static_cast<uint16_t>(std::max<int16_t>(capacity, 0));
    definition.refresh = refresh;
    definition.title = static_cast<uint16_t>(title);
    definition.path = path;
    static_assert(sizeof definition == 22, "folder button definition");
    // The handler copies the definition during the call, so a local variable is enough.
    addr32_t cell = velk::to_addr(&definition);
    int16_t length = sizeof definition;
    POZ_CALL(int16_t{200}, handle, &cell, &length);
    return handle;
}
