// Help state: the current help id and its page word, the help extension
// object, and the named object "$HILFE" whose stack of contexts (help id,
// page) lets F1 show the help of the innermost dialog.
#include "velk/help.h"

#include <cstring>
#include <new>

#include "help_internal.h"
#include "platform/helpcheck.h"
#include "screen/registry.h"

namespace velk::help {
namespace {

// Tracks which help page belongs to the present moment of the program. A single default position
// and the extension handle live in g, while nested contexts live in a registry object that is
// reached by name and driven by messages through POZ_CALL. HLF_NEU creates that object on first
// need and pushes, and HLF_ALT pops. Readers ask for the top of the stack first and fall back to
// the position in g when there is none.
constexpr char kContextName[] = "$HILFE";
// Counts the characters without a zero byte. It must change together with the name and stay below
// the ten bytes of ContextRecord::name.
constexpr int32_t kContextNameLen = 6;
constexpr int16_t kMaxDepth = 10;

// Messages of "$HILFE".
constexpr int16_t kMsgPush = 101;
constexpr int16_t kMsgPop = 102;
constexpr int16_t kMsgInnermost = 110;

// Messages to the extension object.
constexpr int16_t kExtReplaced = 1001;
constexpr int16_t kExtSuccessor = 1002;

#pragma pack(push, 2)
struct ContextRecord {
    screen::PozHeader head;
    char name[10];
    // Number of contexts in use, 0 to kMaxDepth; the innermost one is contexts[depth - 1].
    int16_t depth;
    Pair contexts[kMaxDepth];
};
#pragma pack(pop)
// The sum is 10 for the header, 10 for the name, 2 for the depth and 10 times 4 for the contexts.
// Changing kMaxDepth changes it.
static_assert(sizeof(ContextRecord) == 62, "help context record layout");

struct State {
    int16_t id = 0;
    int16_t page = 0;
    int16_t extension = 0;
};
State g;

int32_t context_handler(const int16_t& message, void* record, void* a, void*) {
    // The size is answered before the record is looked at, so this message works without one.
    if (message == screen::kPozMsgSize) return static_cast<int32_t>(sizeof(ContextRecord));
    auto* r = static_cast<ContextRecord*>(record);
    if (r == nullptr) return 0;
    switch (message) {
        case screen::kPozMsgCreated:
            std::memset(r->name, 0, sizeof r->name);  // names end at their zero byte
            std::memcpy(r->name, kContextName, kContextNameLen);
            r->depth = 0;
            return 0;
        case kMsgPush: {
            if (a == nullptr) return r->depth;
            // A full stack keeps its depth: the top entry is overwritten.
            if (r->depth < kMaxDepth) ++r->depth;
            r->contexts[r->depth - 1] = *static_cast<const Pair*>(a);
            return r->depth;
        }
        case kMsgPop:
            if (r->depth > 0) --r->depth;
            return r->depth;
        case kMsgInnermost:
            if (r->depth <= 0) return 0;
            // A null target still gets the depth as answer, which tells whether a context exists.
            if (a != nullptr) *static_cast<Pair*>(a) = r->contexts[r->depth - 1];
            return r->depth;
        default: return 0;
    }
}

// Gives the handle, or a value of 0 or less when there is no object. POZ_NEU is passed no name:
// the handler writes it into the record on kPozMsgCreated, and that is the name looked up here.
int16_t context_object(bool create) {
    const int16_t by_name = 0, any = 0;
    const int16_t h = POZ_HAND(by_name, kContextName, kContextNameLen, any);
    if (h > 0 || !create) return h;
    const int16_t reserved = 0, flags = screen::kPozNamed | screen::kPozWindowBound, window = 0,
                  size = static_cast<int16_t>(sizeof(ContextRecord));
    const PozHandler handler = context_handler;
    return POZ_NEU(reserved, handler, flags, window, size);
}

}  // namespace

int16_t page_word() { return g.page; }

int16_t current_help_id() { return g.id; }

void set_page_word(int16_t page) { g.page = page; }

int16_t extension_object() { return g.extension; }

// Clears only the default position and the extension handle; contexts on the stack stay.
void reset() { g = State{}; }

// The pair is written only when true is returned, because the answer first goes into a local copy.
bool innermost_context(Pair& pair) {
    const int16_t h = context_object(false);
    if (h <= 0) return false;
    Pair p{};
    int16_t zero = 0;
    if (POZ_CALL(kMsgInnermost, h, &p, &zero) <= 0) return false;
    pair = p;
    return true;
}

// A check that cannot have its memory is left out: the context is set all
// the same, and IHILFE's caller gets the context it had, never -1.
void check_request(int16_t text, int16_t page) noexcept {
    // Ids of 0 or less are not checked; HLF_ZEIG takes 0 to mean the current context.
    if (text <= 0 || !plat::help_check_on()) return;
    try {
        if (const char* why = why_not_shown(text, page)) plat::help_miss(text, page, why);
    } catch (const std::bad_alloc&) {}
}

}  // namespace velk::help

using namespace velk::help;

// Answers the id just set, whereas IHILFE answers the one it replaced, so that a caller can
// restore it. With 300 set, IHILFE(410) returns 300. Both put the page back to 1.
int16_t HILFE(const int16_t& id) {
    check_request(id, 1);
    g.id = id;
    g.page = 1;
    return id;
}

int16_t IHILFE(const int16_t& id) {
    check_request(id, 1);
    const int16_t previous = g.id;
    g.id = id;
    g.page = 1;
    return previous;
}

void HLF_INI() { reset(); }

// Leaves the default position alone. Id 0 shows the innermost context or, without one, the default
// position, each with its own page instead of page 1.
void HILFEW(const int16_t& id) {
    const int16_t first = 1;
    HLF_ZEIG(id, first);
}

// Returns the depth after the push, or a negative value when there is no object to push to; a
// handle of 0 is turned into -1.
int16_t HLF_NEU(const int16_t& id, const int16_t& page) {
    check_request(id, page);
    const int16_t h = context_object(true);
    if (h <= 0) return h < 0 ? h : int16_t{-1};
    Pair p{id, page};
    int16_t zero = 0;
    return static_cast<int16_t>(POZ_CALL(kMsgPush, h, &p, &zero));
}

// Returns the depth that remains. 0 means the stack is now empty, or already was; -1 means that no
// object exists.
int16_t HLF_ALT() {
    const int16_t h = context_object(false);
    if (h <= 0) return -1;
    int16_t a = 0, b = 0;
    return static_cast<int16_t>(POZ_CALL(kMsgPop, h, &a, &b));
}

int16_t HLF_INFO(const int16_t& mode) {
    if (mode != 1) return 0;
    Pair p{};
    return innermost_context(p) ? p.text : g.id;
}

// Mode 0 drops the extension object without telling it. Mode 1 tells the old object its
// replacement's handle and returns its answer, or 0 if there was none. Mode 2 lets the present
// object name its successor.
int16_t HLF_ERWOBJ(const int16_t& mode, const int16_t& handle) {
    switch (mode) {
        case 0: g.extension = 0; return 0;
        case 1: {
            int16_t answer = 0;
            if (g.extension > 0) {
                int16_t a = handle, b = 0;
                // The call comes before g.extension is overwritten, since the message is meant for
                // the old object.
                answer = static_cast<int16_t>(POZ_CALL(kExtReplaced, g.extension, &a, &b));
            }
            g.extension = handle;
            return answer;
        }
        case 2: {
            if (g.extension <= 0) return 0;
            int16_t a = handle, b = 0;
            // The answer is stored as it is; 0 or less leaves no extension object in force.
            g.extension = static_cast<int16_t>(POZ_CALL(kExtSuccessor, g.extension, &a, &b));
            return g.extension;
        }
        default: return -1;
    }
}
