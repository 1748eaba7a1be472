// The store check: failed reads remembered per store, file and key while
// test mode is on; a later write of one of them is counted as a finding.
#include "platform/storecheck.h"

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <new>
#include <set>
#include <tuple>

#include "switch_pause.h"

namespace plat {
namespace {

using Key = std::tuple<std::string, std::string, int64_t>;

struct Check {
    std::mutex mutex;
    std::set<Key> failed;
    std::string last;
};

// Decided once: the environment of a test run does not change.
bool on() {
    static const bool test = [] {
        const char* t = std::getenv("VELK_TEST");
        return t != nullptr && *t != '\0';
    }();
    return test;
}

std::atomic<int32_t> g_findings{0};
std::atomic<bool> g_any_failed{false};

Check& check() {
    static Check* c = new Check;  // never freed: used up to the process's end
    return *c;
}

}  // namespace

bool store_check_on() { return on(); }

void store_read_failed(const char* store, const std::string& file, int64_t key) {
    if (!on()) return;
    const AllocSwitchPause own;  // the check's memory is not the caller's
    Check& c = check();
    std::lock_guard lock(c.mutex);
    try {
        c.failed.emplace(store, file, key);
        g_any_failed.store(true, std::memory_order_release);
    } catch (const std::bad_alloc&) {
        // Not remembered: the check sees less, the caller is not disturbed.
    }
}

void store_read_ok(const char* store, const std::string& file, int64_t key) {
    if (!on() || !g_any_failed.load(std::memory_order_acquire)) return;
    const AllocSwitchPause own;
    Check& c = check();
    std::lock_guard lock(c.mutex);
    try {
        c.failed.erase(Key(store, file, key));
    } catch (const std::bad_alloc&) {}
}

void store_written(const char* store, const std::string& file, int64_t key) {
    if (!on() || !g_any_failed.load(std::memory_order_acquire)) return;
    const AllocSwitchPause own;
    Check& c = check();
    std::lock_guard lock(c.mutex);
    try {
        const bool whole_failed = c.failed.count(Key(store, file, kStoreWhole)) != 0;
        if (!whole_failed && c.failed.count(Key(store, file, key)) == 0) return;
        c.last = std::string(store) + " " + file + " " + std::to_string(key) + ": written after its read failed";
        c.failed.erase(Key(store, file, key));
        c.failed.erase(Key(store, file, kStoreWhole));
    } catch (const std::bad_alloc&) {
        // Counted all the same; the text stays the last one made.
    }
    g_findings.fetch_add(1);
}

int32_t store_findings() { return g_findings.load(); }

const char* store_last_finding() {
    Check& c = check();
    std::lock_guard lock(c.mutex);
    return c.last.c_str();
}

void store_check_reset() {
    Check& c = check();
    std::lock_guard lock(c.mutex);
    c.failed.clear();
    g_any_failed.store(false, std::memory_order_release);
}

}  // namespace plat
