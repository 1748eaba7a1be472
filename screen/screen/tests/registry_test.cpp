// Object registry: handles, creation protocol, name search, window purge.
#include "screen/registry.h"

#include "block/heap.h"
#include "platform/memory.h"
#include "screen/registry_record.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// One handler call as a test checks it: the message and the handle of the record it came for. The
// handle is 0 for the size message, which carries no record to read one from.
struct Event {
    int16_t message;
    int16_t handle;
};

// Calls in the order they arrive. Tests that count them clear the list just before the step under
// test, so the creations of their setup don't show up.
std::vector<Event> g_events;
int32_t g_size_reply = 0;      // reply to message 5
int32_t g_created_reply = 0;   // reply to message 0
const char* g_name = nullptr;  // written by a named object on message 0
bool g_small = false;          // records shorter than TestRecord: header only

// Test kind: header, name (20 bytes), then the reply it gives to message 59.
struct TestRecord {
    // The header has to stay the first member, since the registry works on the start of the record
    // and the handler casts the same address to TestRecord.
    screen::PozHeader head;
    char name[20];
    int32_t reply59;
};

// Logs each message and answers it. Messages without a rule of their own get 100 + message, so a
// caller can tell that the handler's reply came back: 150 gives 250, 120 gives 220.
int32_t test_handler(const int16_t& message, void* record, void*, void*) {
    // The test's own record of the messages: a failure walk neither counts
    // nor refuses what it allocates, as it is no part of the library.
    struct Outside {
        // Saved here and put back by the destructor, so the count is right again on each return
        // path below.
        int32_t calls = plat::g_library_calls;
        Outside() { plat::g_library_calls = 0; }
        ~Outside() { plat::g_library_calls = calls; }
        Outside(const Outside&) = delete;
        Outside& operator=(const Outside&) = delete;
    } outside;
    // Must come before the record is touched: the registry asks for the size when nothing is
    // allocated yet.
    if (message == screen::kPozMsgSize) {
        g_events.push_back({message, 0});
        return g_size_reply;
    }
    auto* r = static_cast<TestRecord*>(record);
    g_events.push_back({message, r->head.handle});
    if (message == screen::kPozMsgCreated) {
        // A small record ends before name and reply59, so writing them would run past its memory.
        if (g_small) return g_created_reply;
        r->reply59 = 0;
        // The name field takes 19 characters and the zero byte. An object without the named flag
        // gets no name even while g_name is set.
        if (g_name != nullptr && (r->head.flags & screen::kPozNamed)) std::strcpy(r->name, g_name);
        return g_created_reply;
    }
    // A reply of 1 lets the registry delete the object, 0 keeps it. Creation sets 0, so an object
    // stays unless its test changes the field.
    if (message == screen::kPozMsgWindowClose && !g_small) return r->reply59;
    return 100 + message;
}

const PozHandler kHandler = test_handler;
constexpr int16_t kZero = 0;
constexpr int16_t kRecSize = sizeof(TestRecord);

// Returns the new handle, which is positive, or the registry's negative error code. A size of 0 or
// less makes the registry ask the handler for it.
int16_t create(int16_t flags = 0, int16_t window = 0, int16_t size = kRecSize) {
    return POZ_NEU(kZero, kHandler, flags, window, size);
}

// The name reaches the record through g_name while POZ_NEU runs the handler. It is cleared right
// after, so a later plain create() can't pick it up.
int16_t create_named(const char* name, int16_t flags = screen::kPozNamed, int16_t window = 0) {
    g_name = name;
    const int16_t h = create(flags, window);
    g_name = nullptr;
    return h;
}

// Null when the handle is not in use. The pointer is good only until the object is deleted, and
// after POZ_TAUS the same handle leads to another record.
TestRecord* record_of(int16_t handle) {
    velk::addr32_t a = 0;
    return POZ_ZEIG(handle, a) == 0 ? velk::from_addr<TestRecord>(a) : nullptr;
}

int16_t g_active = 0;
int16_t active_window() { return g_active; }

class Registry : public ::testing::Test {
  protected:
    void SetUp() override {
        _HEAP_INI();
        screen::registry_reset();
        // With no hook set, window 0 in a test does not depend on a window stack. Tests that need
        // an active window install their own hook.
        saved_hook_ = screen::set_active_window_hook(nullptr);
        g_events.clear();
        g_size_reply = 0;
        g_created_reply = 0;
        g_active = 0;
        g_small = false;
    }
    void TearDown() override {
        int16_t x = 0;
        // POZ_END prints its statistics to stderr, and the capture keeps them out of the test
        // output. It also sends the deletion message to objects still listed.
        testing::internal::CaptureStderr();
        POZ_END(x);
        testing::internal::GetCapturedStderr();
        // The window stack's own hook comes back for the tests after this one.
        screen::set_active_window_hook(saved_hook_);
    }
    screen::ActiveWindowHook saved_hook_ = nullptr;
};

TEST_F(Registry, HandlesAreReusedLowestFirst) {
    const int16_t a = create(), b = create(), c = create();
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 2);
    EXPECT_EQ(c, 3);
    EXPECT_EQ(POZ_LOE(b), 0);
    EXPECT_EQ(create(), 2);
    EXPECT_EQ(POZ_LOE(c), 0);
    EXPECT_EQ(create(), 3);

    TestRecord* r = record_of(a);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->head.handle, a);
    // The test passed flags of 0, so the registry itself marks the records it allocates as owned.
    EXPECT_EQ(r->head.flags, screen::kPozOwned);
    EXPECT_EQ(POZ_SUCH(velk::to_addr(r)), a);
    // Searching for address 0 finds the lowest empty slot, here 4 as 1 to 3 are taken.
    EXPECT_EQ(POZ_SUCH(0), 4);
}

TEST_F(Registry, CreationProtocol) {
    // Size 0: the handler is asked (message 5); a reply of 0 fails before
    // anything is allocated and message 0 never comes.
    g_size_reply = 0;
    EXPECT_EQ(create(0, 0, 0), screen::kPozBadSize);
    ASSERT_EQ(g_events.size(), 1u);
    EXPECT_EQ(g_events[0].message, screen::kPozMsgSize);

    g_events.clear();
    g_size_reply = kRecSize;
    // A negative size is treated like 0, so the size question comes first and the creation message
    // second.
    const int16_t h = create(0, 0, -3);
    EXPECT_EQ(h, 1);
    ASSERT_EQ(g_events.size(), 2u);
    EXPECT_EQ(g_events[1].message, screen::kPozMsgCreated);

    // Minimum sizes: 10 unnamed, 12 named.
    g_small = true;
    EXPECT_EQ(create(0, 0, 9), screen::kPozBadSize);
    EXPECT_EQ(create(screen::kPozNamed, 0, 11), screen::kPozBadSize);
    const int16_t named = create(screen::kPozNamed, 0, 12);
    ASSERT_GT(named, 0);
    velk::addr32_t a = 0;
    ASSERT_EQ(POZ_ZEIG(named, a), 0);
    // The small handler writes nothing, so this zero at offset 10, where the name starts, was put
    // there by the creation.
    EXPECT_EQ(velk::from_addr<char>(a)[10], '\0');
    g_small = false;

    // A negative reply to message 0 undoes the creation.
    g_created_reply = -5;
    EXPECT_EQ(create(), -5);
    g_created_reply = 0;
    // Handles 1 and 2 are still in use, and the refused creation gave slot 3 back.
    EXPECT_EQ(create(), 3);
}

TEST_F(Registry, UnknownHandles) {
    const int16_t a = create();
    const int16_t b = create();
    ASSERT_EQ(POZ_LOE(a), 0);
    int32_t x = 0;
    // These are the kinds of unusable handle: below the range, above the highest in use (2), and a
    // deleted one inside it.
    for (int16_t h : {int16_t{0}, int16_t{3}, a, int16_t{-1}}) {
        SCOPED_TRACE(h);
        EXPECT_EQ(POZ_CALL(int16_t{150}, h, &x, &x), screen::kPozUnknown);
        EXPECT_EQ(POZ_LOE(h), screen::kPozUnknown);
        EXPECT_EQ(POZ_FNR(h), screen::kPozUnknown);
    }
    EXPECT_EQ(POZ_CALL(int16_t{150}, b, &x, &x), 250);

    // Out-of-range handles leave the out value alone; empty slots give 0.
    velk::addr32_t out = 77;
    EXPECT_EQ(POZ_ZEIG(int16_t{5}, out), screen::kPozUnknown);
    EXPECT_EQ(out, 77u);
    EXPECT_EQ(POZ_ZEIG(a, out), screen::kPozUnknown);
    EXPECT_EQ(out, 0u);

    // The unguarded read answers as POZ_ZEIG: 0 for a deleted, never used or
    // out-of-range handle, the record for one in use.
    for (int16_t h : {int16_t{0}, int16_t{3}, a, int16_t{-1}, screen::kPozMaxHandle}) {
        SCOPED_TRACE(h);
        EXPECT_EQ(screen::registry_record(h), 0u);
    }
    EXPECT_EQ(screen::registry_record(b), velk::to_addr(record_of(b)));

    // A record whose handler address was cleared answers -1.
    ASSERT_NE(record_of(b), nullptr);
    record_of(b)->head.handler = 0;
    EXPECT_EQ(POZ_CALL(int16_t{150}, b, &x, &x), screen::kPozNoHandler);
}

TEST_F(Registry, DeletionSendsMessage9AndLowersHighest) {
    create();
    const int16_t b = create();
    const int16_t c = create();
    g_events.clear();
    ASSERT_EQ(POZ_LOE(c), 0);
    ASSERT_EQ(g_events.size(), 1u);
    EXPECT_EQ(g_events[0].message, screen::kPozMsgDeleted);
    // The handle can still be read from the record, so the message comes before the memory is
    // released.
    EXPECT_EQ(g_events[0].handle, c);
    POZ_LOE(b);
    // Handle 3 is now above the highest in use.
    velk::addr32_t out = 5;
    EXPECT_EQ(POZ_ZEIG(c, out), screen::kPozUnknown);
    EXPECT_EQ(out, 5u);
}

// A name ending in a colon matches by the part before it, so "TAS:" finds TAS_FUNC. Without a
// final colon the whole name must agree, which is why "TAS" finds nothing and "STB:B.STB" is
// exact. Case counts.
TEST_F(Registry, NameSearch) {
    const int16_t s1 = create_named("STB:A.STB");
    const int16_t plain = create_named("STBX", 0);  // not named: never compared
    const int16_t s2 = create_named("STB:B.STB");
    const int16_t t = create_named("TAS_FUNC");
    ASSERT_GT(plain, 0);
    struct Case {
        const char* name;
        int16_t found;
    } cases[] = {
        {"STB:", s1}, {"STB", 0}, {"TAS_FUNC", t}, {"TAS", 0}, {"TAS:", t}, {"STB:B.STB", s2}, {"stb:", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(POZ_HAND(int16_t{0}, c.name, static_cast<int32_t>(std::strlen(c.name)) + 1, kZero), c.found);
    }
    // The field length bounds the name when no zero byte ends it.
    EXPECT_EQ(POZ_HAND(int16_t{0}, "TAS_FUNCXYZ", 8, kZero), t);

    // The last argument is the handle to search after, so feeding each result back in walks
    // through the matches until 0.
    EXPECT_EQ(POZ_HANDI("STB:", 5, kZero), s1);
    EXPECT_EQ(POZ_HANDI("STB:", 5, s1), s2);
    EXPECT_EQ(POZ_HANDI("STB:", 5, s2), 0);

    int32_t x = 0;
    EXPECT_EQ(POZ_NCALL(int16_t{120}, "TAS_FUNC", 9, &x, &x), 220);
    EXPECT_EQ(POZ_NCALL(int16_t{120}, "NONE", 5, &x, &x), screen::kPozUnknown);
}

TEST_F(Registry, NameSearchWindowFilters) {
    screen::set_active_window_hook(active_window);
    g_active = 0x0302;
    const int16_t bound = screen::kPozNamed | screen::kPozWindowBound;
    const int16_t a = create_named("OBJ", bound, 0x0201);
    const int16_t b = create_named("OBJ", bound, 0);  // takes the active window
    EXPECT_EQ(POZ_FNR(b), 0x0302);
    const int16_t c = create_named("OBJ", screen::kPozNamed, 0);  // not bound: window 0 kept
    EXPECT_EQ(POZ_FNR(c), 0);
    // Mode 0 ignores the window, mode 1 wants the same window, and mode 2 only the same high byte,
    // so 0x0205 finds 0x0201. In modes 1 and 2 window 0 stands for the active one; mode 3 takes 0
    // literally and finds the unbound object.
    struct Case {
        int16_t mode, window, found;
    } cases[] = {
        {1, 0x0201, a}, {1, 0, b}, {2, 0x0205, a}, {2, 0, b}, {3, 0, c}, {3, 0x0302, b}, {0, 0x0999, a}, {1, 0x0203, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.mode << " " << k.window);
        EXPECT_EQ(POZ_HAND(k.mode, "OBJ", 4, k.window), k.found);
    }
}

TEST_F(Registry, PurgeDeletesTheWholeWindowGroup) {
    const int16_t bound = screen::kPozWindowBound;
    const int16_t w1 = create(bound, 0x0301);
    const int16_t w7 = create(bound, 0x0307);
    const int16_t other = create(bound, 0x0401);
    // Its window number fits the purged group, but without the bound flag it must survive.
    const int16_t unbound = create(0, 0x0305);
    g_events.clear();
    int32_t x = 0;
    EXPECT_EQ(POZ_FENST(screen::kPozMsgPurge, int16_t{0x0305}, &x, &x), 0);
    ASSERT_EQ(g_events.size(), 2u);
    EXPECT_EQ(g_events[0].message, screen::kPozMsgDeleted);
    EXPECT_EQ(g_events[0].handle, w1);
    EXPECT_EQ(g_events[1].message, screen::kPozMsgDeleted);
    EXPECT_EQ(g_events[1].handle, w7);
    velk::addr32_t out = 0;
    EXPECT_EQ(POZ_ZEIG(w1, out), screen::kPozUnknown);
    EXPECT_EQ(POZ_ZEIG(w7, out), screen::kPozUnknown);
    EXPECT_EQ(POZ_ZEIG(other, out), 0);
    EXPECT_EQ(POZ_ZEIG(unbound, out), 0);

    // Window 0: every bound object gets the message, even 999, none is deleted.
    g_events.clear();
    POZ_FENST(screen::kPozMsgPurge, kZero, &x, &x);
    ASSERT_EQ(g_events.size(), 1u);
    EXPECT_EQ(g_events[0].message, screen::kPozMsgPurge);
    EXPECT_EQ(POZ_ZEIG(other, out), 0);
}

TEST_F(Registry, WindowCloseDeletesObjectsThatAgree) {
    const int16_t bound = screen::kPozWindowBound;
    const int16_t stays = create(bound, 0x0305);
    const int16_t goes = create(bound, 0x0305);
    // It agrees to go as well, but closing matches the exact window, unlike the purge, which goes
    // by the high byte.
    const int16_t elsewhere = create(bound, 0x0306);
    ASSERT_NE(record_of(goes), nullptr);
    ASSERT_NE(record_of(elsewhere), nullptr);
    record_of(goes)->reply59 = 1;
    record_of(elsewhere)->reply59 = 1;
    int32_t x = 0;
    POZ_FENST(screen::kPozMsgWindowClose, int16_t{0x0305}, &x, &x);
    velk::addr32_t out = 0;
    EXPECT_EQ(POZ_ZEIG(stays, out), 0);
    EXPECT_EQ(POZ_ZEIG(goes, out), screen::kPozUnknown);
    EXPECT_EQ(POZ_ZEIG(elsewhere, out), 0);
}

TEST_F(Registry, LocalRecordsStayWithTheirOwner) {
    TestRecord mine{};
    const velk::addr32_t addr = velk::to_addr(&mine);
    const int16_t h = POZ_LOKAL(kZero, kHandler, int16_t(screen::kPozOwned), kZero, addr);
    ASSERT_EQ(h, 1);
    EXPECT_EQ(mine.head.flags & screen::kPozOwned, 0);  // never freed by the registry
    // The object has to leave the registry before `mine` goes out of scope, or POZ_END in TearDown
    // would call the handler with a dead record.
    EXPECT_EQ(POZ_LOE(h), 0);
    mine.reply59 = 42;  // still ours and usable
    EXPECT_EQ(mine.reply59, 42);

    g_created_reply = -7;
    EXPECT_EQ(POZ_LOKAL(kZero, kHandler, kZero, kZero, addr), -7);
    EXPECT_EQ(POZ_SUCH(addr), 0);
}

TEST_F(Registry, ExchangeSwapsSlotsOnly) {
    const int16_t a = create(), b = create();
    TestRecord* ra = record_of(a);
    TestRecord* rb = record_of(b);
    POZ_TAUS(a, b);
    EXPECT_EQ(record_of(a), rb);
    EXPECT_EQ(record_of(b), ra);
    // The header keeps the old handle, so after an exchange it no longer tells which slot the
    // record is in.
    EXPECT_EQ(ra->head.handle, a);
    POZ_TAUS(a, int16_t{9});  // out of range: nothing happens
    EXPECT_EQ(record_of(a), rb);

    // Exchanged with an empty slot, the gap moves and is the next handle given out.
    const int16_t c = create();
    ASSERT_EQ(POZ_LOE(b), 0);
    POZ_TAUS(a, b);
    EXPECT_EQ(record_of(b), rb);
    EXPECT_EQ(POZ_SUCH(velk::addr32_t{0}), a);
    EXPECT_EQ(create(), a);
    EXPECT_NE(record_of(c), nullptr);
}

TEST_F(Registry, EndStatisticsAndCleanUp) {
    create();
    const int16_t b = create_named("LAST", screen::kPozNamed);
    POZ_LOE(int16_t{1});
    POZ_LOE(b);
    testing::internal::CaptureStderr();
    POZ_END(kZero);
    const std::string out = testing::internal::GetCapturedStderr();
    // The highest handle in use keeps its value when nothing is left.
    EXPECT_NE(out.find("max Objekte aktuell  :     2"), std::string::npos) << out;
    EXPECT_NE(out.find("Objekte gesamt       :     2"), std::string::npos) << out;
    EXPECT_EQ(out.find("Objekttabelle"), std::string::npos);

    // An object left over is listed by name in the output and then deleted, which frees slot 1
    // again.
    create_named("ALIVE");
    g_events.clear();
    testing::internal::CaptureStderr();
    POZ_END(kZero);
    const std::string out2 = testing::internal::GetCapturedStderr();
    EXPECT_NE(out2.find("------ Objekttabelle -------"), std::string::npos) << out2;
    EXPECT_NE(out2.find("ALIVE"), std::string::npos) << out2;
    ASSERT_EQ(g_events.size(), 1u);
    EXPECT_EQ(g_events[0].message, screen::kPozMsgDeleted);
    EXPECT_EQ(POZ_SUCH(0), 1);
}

TEST_F(Registry, TableFullGives1406) {
    for (int i = 1; i <= screen::kPozMaxHandle; ++i) ASSERT_EQ(create(), i);
    // With every slot taken the search for an empty one gives 0, which is no valid handle.
    EXPECT_EQ(POZ_SUCH(0), 0);
    EXPECT_EQ(create(), screen::kPozFull);
    POZ_LOE(int16_t{500});
    EXPECT_EQ(create(), 500);
}

TEST_F(Registry, TickIsHundredthsOfTheDay) {
    int32_t t = -1;
    POZ_TICK(t);
    EXPECT_GE(t, 0);
    EXPECT_LT(t, 24 * 3600 * 100);
}

}  // namespace
