// Library state, the error writer, the consistency check with its memory
// protocol, the host hooks and the library's start and end.
#include <cstdio>
#include <ctime>
#include <new>

#include "block/heap.h"
#include "block/stb.h"
#include "filesys/project.h"
#include "plotfile/objtable.h"
#include "plotfile_internal.h"
#include "runtime/fmtio.h"

namespace plotfile {
namespace {

// The message shown after the memory protocol was written.
constexpr int16_t kTxtMemoryDamaged = 23950;

// Holds the state shared by the plot-file sources, writes protocol lines and tests heap-table
// descriptors before use. A test runs from check to MEM_PROT, whose first failure writes a full
// report to the protocol unit and shows a message; later failures just return -1 until
// reset_memory_protocol is called. Without PLOTFILE_CHECKED the test passes at once.
// PLT_VERW_AUFZU starts, restarts or ends the library by way of the object table, the memory
// tables and FTB_AUFZU, in that order.
Area g_area;
uint8_t g_lengths[256] = {};
int16_t g_version = 0;
int16_t g_status = 0;
PltHeapTable g_work[4] = {};
// Set by the first failed check so that one damaged area does not fill the protocol. While it is
// set, MEM_PROT also probes the heap block for places below 10.
bool g_reported = false;

#if PLOTFILE_CHECKED
plotfile::MessageShower g_shower = show_memory_message;

void descriptor_line(std::string_view name, const PltHeapTable& d) {
    // The address goes through uint32_t so that one from 0x80000000 up prints as a positive
    // number.
    protocol({name, fmt(static_cast<uint32_t>(d.address), 12), fmt(d.length, 12), fmt(d.end, 12), fmt(d.flags, 7)});
}

void write_memory_protocol(int16_t place, int32_t position, const PltHeapTable& d) {
    if (rt::is_null_device(rt::kProtocolUnit)) {
        rt::close(rt::kProtocolUnit);
        rt::open(rt::kProtocolUnit, "PLT_MEM.PRT", "UNKNOWN");
    }
    protocol("********** Fehlerprotokoll MEM (_DRWCORE.DLL) *********");
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char stamp[80];
    std::snprintf(stamp, sizeof stamp, "%02d.%02d.%04d %02d:%02d:%02d", tm.tm_mday, tm.tm_mon + 1, tm.tm_year + 1900,
                  tm.tm_hour, tm.tm_min, tm.tm_sec);
    protocol(stamp);
    protocol({"Stelle    :", fmt(place, 12)});
    protocol({"Zeiger    :", fmt(static_cast<uint32_t>(position), 12)});
    protocol({"Block-Adr :", fmt(static_cast<uint32_t>(d.address), 12)});
    protocol({"Blockl\x84nge:", fmt(d.length, 12)});
    protocol({"Datenl\x84nge:", fmt(d.end, 12)});
    protocol({"Flags     :", fmt(d.flags, 12)});
    descriptor_line("BAKT", g_area.d);
    descriptor_line("BTMP", g_work[0]);
    descriptor_line("UNDO", g_work[1]);
    descriptor_line("REDO", g_work[2]);
    // These are the stored records, so the one of the current table may lag behind the BAKT line.
    // An unreadable record is skipped and the rest still gets into the report.
    if (g_status > 0) {
        const int16_t count = STB_INFO(g_status, int16_t{7});
        for (int32_t n = 1; n <= count; ++n) {
            PltHeapTable r{};
            if (STB_LES(g_status, n, velk::to_addr(&r)) < 0) continue;
            descriptor_line(fmt(n, 4), r);
        }
    }
    rt::flush(rt::kProtocolUnit);
    hook_prot(1);
    g_shower(kTxtMemoryDamaged);
}
#endif

}  // namespace

#if PLOTFILE_CHECKED
// A null pointer puts the default back, so g_shower can be called without a test.
void set_message_shower(MessageShower fn) { g_shower = fn != nullptr ? fn : show_memory_message; }
#else
void set_message_shower(MessageShower /*fn*/) {}
#endif
void reset_memory_protocol() { g_reported = false; }

Area& area() { return g_area; }
uint8_t* lengths() { return g_lengths; }
int16_t& lengths_version() { return g_version; }
int16_t& status_table() { return g_status; }
PltHeapTable& work_table(int i) { return g_work[i]; }

std::string fmt(int64_t value, int width) {
    char buf[32];
    // The width is a minimum: fmt(7, 4) gives "   7", while fmt(12345, 4) keeps its five digits.
    std::snprintf(buf, sizeof buf, "%*lld", width, static_cast<long long>(value));
    return buf;
}

void protocol(std::initializer_list<std::string_view> parts) noexcept {
    try {
        std::string line;
        for (const std::string_view part : parts) line += part;
        rt::write(rt::kProtocolUnit, "(A)", {rt::arg(line)});
    } catch (const std::bad_alloc&) {}
}

int16_t fail(std::string_view text) {
    protocol({"*** FEHLER *** ", text});
    return 1;
}

bool inside(const PltHeapTable& d, int64_t position, int64_t n) {
    // With end 11 the data are bytes 1 to 10: position 8 with n 3 passes (11 <= 11), position 9
    // fails. The sum is taken in 64 bits, so it cannot wrap. With n 0, position may equal end.
    return d.address != 0 && d.end <= d.length + 1 && position >= 1 && n >= 0 && position + n <= d.end;
}

bool check(int16_t place, int32_t position, const PltHeapTable& d) {
    if constexpr (!kChecked) {
        return true;
    } else {
        return MEM_PROT(place, position, d) == 0;
    }
}

#if PLOTFILE_CHECKED
// The hooks _PLOT supplies to the library: nothing to journal or to add;
// _VECDRAW supplies its change journal and plot directory instead.
void hook_change(int16_t /*mode*/, int32_t /*position*/, int32_t /*length*/) {}
void hook_table_deleted(int16_t /*table*/) {}
#endif
void hook_prot(int16_t /*mode*/) {}
int16_t hook_verw(int16_t /*mode*/) { return 0; }
void hook_obj(int16_t /*mode*/) {}
int16_t hook_eins() { return 1; }

#if PLOTFILE_CHECKED
// A mode of 10 or more becomes flag 1 for PROJPFAD. The name needs no terminator, but name_len
// must not be negative.
int16_t plt_pfad(int16_t mode, const char* name, int32_t name_len, char* path, int32_t path_len) {
    std::string copy(name, static_cast<size_t>(name_len));
    const int16_t flags = mode >= 10 ? 1 : 0;
    return PROJPFAD(flags, copy.data(), static_cast<int32_t>(copy.size()), path, path_len);
}
#endif

}  // namespace plotfile

using namespace plotfile;

int16_t PLT_FEHLER(const char* text, int32_t text_len) {
    return fail(std::string_view(text, static_cast<size_t>(velk::field_length(text, text_len))));
}

int16_t MEM_PROT(const int16_t& place, const int32_t& position, const PltHeapTable& d) {
#if !PLOTFILE_CHECKED
    (void)place;
    (void)position;
    (void)d;
    return 0;
#else
    // end is the 1-based position after the last data byte, so an empty table has 1 and a full one
    // length + 1. Flag bits other than 1 and 2 count as damage.
    bool ok = d.address != 0 && d.length >= 0 && d.end >= 1 && d.end <= d.length + 1 && (d.flags & ~3) == 0;
    if (ok && (place >= 10 || g_reported))
        ok = block::heap_readable(static_cast<velk::addr32_t>(d.address), static_cast<uint32_t>(d.length));
    // Below place 10 the position is an address plus a 1-based position: with address 1000 and end
    // 5, 1001 to 1005 pass. From 10 on it is not looked at, and callers pass 0.
    if (ok && place < 10) {
        const int64_t a = static_cast<uint32_t>(d.address);
        const int64_t p = static_cast<uint32_t>(position);
        ok = p >= a + 1 && p <= a + d.end;
    }
    if (ok) return 0;
    if (!g_reported) {
        // Set before the report is written, so a check reached from within it cannot start a
        // second one.
        g_reported = true;
        write_memory_protocol(place, position, d);
    }
    return -1;
#endif
}

// Mode 0 starts the library, a positive mode closes and reopens it, a negative one closes it. The
// first step that fails ends the call with -1, and the steps before it stay done.
int16_t PLT_VERW_AUFZU(const int16_t& mode) {
    if (mode == 0) {
        if (objects_open() < 0) return -1;
        hook_verw(10);
    } else {
        objects_close();
        if (mode > 0 && objects_open() < 0) return -1;
    }
    if (MEM_TAB(mode) < 0) return -1;
    if (FTB_AUFZU(mode) < 0) return -1;
    return 0;
}
