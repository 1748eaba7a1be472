// Network header and the registry of the networks open in the run.
#include "kanal/network.h"

#include <cstring>
#include <string>
#include <vector>

#include "block/blocks.h"
#include "internal.h"
#include "kanal/frame.h"
#include "ptbase/pdb.h"
#include "runtime/fmtio.h"
#include "velk/numfmt.h"

namespace {

// Headers of the open networks, in the order they were registered.
std::vector<VS>& registry() {
    // Built on first use and kept for the run. Callers share this one list by reference, so adding
    // or erasing an entry can invalidate references into it.
    static std::vector<VS> r;
    return r;
}

// KANVER calls this just before it stores a header, so the caller's copy and the registry's entry
// carry the same three values.
void counters(VS& h) {
    h.P_AN = PKTINF(int16_t{1});
    h.P_KO = PKTINF(int16_t{3});
    h.P_PN = PKTINF(int16_t{5});
}

}  // namespace

namespace kanal {
int32_t registry_count() { return static_cast<int32_t>(registry().size()); }

// A negative answer from BLKINFO must be ruled out before the bit test, because a negative number
// has high bits set and could pass for a status with kOwnSet.
bool set_open(int16_t set) {
    if (set <= 0) return false;
    const int16_t mode = BLKINFO(int16_t{100}, set);
    return mode >= 0 && (mode & kOwnSet) != 0;
}
}  // namespace kanal

// NTEXT is the one field that survives: it is set aside, the whole header is zeroed, and it is
// copied back before the starting values go in.
int16_t VS_INI(const int16_t& /*mode*/, VS& h) {
    char text[sizeof h.NTEXT];
    std::memcpy(text, h.NTEXT, sizeof text);
    std::memset(&h, 0, sizeof h);
    std::memcpy(h.NTEXT, text, sizeof text);
    h.FLAG = kanal::kFromPoints | kanal::kCentre;
    h.FLAG2 = kanal::kUnchecked;
    // The box starts inside out, which marks it as empty. A first point at x = 100 lies below
    // 1.0e30 and above -1.0e30, so it can become both limits.
    h.XMIN = 1.0e30;
    h.YMIN = 1.0e30;
    h.XMAX = -1.0e30;
    h.YMAX = -1.0e30;
    std::memcpy(h.VSVER, "VS006", sizeof h.VSVER);
    return 0;
}

// The bits of mode are tested in order. A hit for 1 returns at once, but a miss goes on: mode 3
// for a new network sets status 1 and still registers it.
void KANVER(const int16_t& mode, VS& header, int16_t& status) {
    status = 0;
    auto& r = registry();
    if ((mode & 1) != 0) {
        for (const VS& e : r)
            if (e.NETZ == header.NETZ) {
                header = e;
                return;
            }
        status = 1;
    }
    // The first entry with this NETZ, or with LUN 0, is overwritten. Without one, 2 appends the
    // header, while 32 alone returns with nothing added.
    if ((mode & (2 | 32)) != 0) {
        for (VS& e : r)
            if (e.NETZ == header.NETZ || e.LUN == 0) {
                counters(header);
                e = header;
                return;
            }
        if ((mode & 2) == 0) return;
        counters(header);
        r.push_back(header);
    }
    // One of 4, 8 and 16 runs at most, the lowest first. Closing changes the caller's header, not
    // the registry's entry.
    if ((mode & 4) != 0) {
        const int16_t closed = BLKDZU(int16_t{2}, int16_t{header.LUN});
        if (closed < 0) DOS_ERROR("KANVER", 6, "BLKDZU4", 7, closed);
        header.LUN = closed;
    } else if ((mode & 8) != 0) {
        for (auto it = r.begin(); it != r.end(); ++it)
            if (it->NETZ == header.NETZ) {
                // Erasing invalidates the iterator, so the loop must be left here.
                r.erase(it);
                return;
            }
        std::memset(&header, 0, sizeof header);
    } else if ((mode & 16) != 0) {
        kanal::protocol("...Kopfsatzdatei der Kanalnetze---");
        for (const VS& e : r) rt::write(rt::kProtocolUnit, "*", {rt::arg(e.LUN), rt::arg(e.NETZ), rt::arg(e.NSATZ)});
        kanal::protocol(std::string(34, '-'));
    }
}

int16_t KANVER1(const int16_t& /*mode*/) {
    for (const VS& e : registry())
        // Closed without writing; fails only for a set that is not open.
        if (kanal::set_open(e.LUN)) (void)BLKDZU(int16_t{2}, int16_t{e.LUN});
    // Cleared last, since the loop above takes the set numbers to close from these entries.
    registry().clear();
    return 0;
}

void VS_PROTO(const int16_t& /*mode*/, const VS& h) {
    const std::string rule(34, '-');
    const auto line = [](const char* label, auto value) {
        rt::write(rt::kProtocolUnit, "*", {rt::arg(label), rt::arg(value)});
    };
    const auto bits = [](const char* label, int16_t word) {
        char b[19];
        FORM_BIT2(b, sizeof b, word);
        rt::write(rt::kProtocolUnit, "*", {rt::arg(label), rt::arg(b, sizeof b)});
    };
    kanal::protocol(rule);
    line("...LUN  :", h.LUN);
    line("...NETZ :", h.NETZ);
    line("...NSATZ:", h.NSATZ);
    bits("...FLAG :", h.FLAG);
    bits("...FLAG2:", h.FLAG2);
    line("...XMIN :", h.XMIN);
    line("...YMIN :", h.YMIN);
    line("...XMAX :", h.XMAX);
    line("...YMAX :", h.YMAX);
    kanal::protocol(rule);
    line("...P_AN :", h.P_AN);
    line("...P_KO :", h.P_KO);
    line("...P_PN :", h.P_PN);
    kanal::protocol(rule);
}

void KAN_BLKI(const int16_t& set) {
    // The labels are split after \x94 because a hex escape takes in every hex digit that follows,
    // and the c of the next word is one.
    static const struct {
        int16_t code;
        const char* label;
    } kInfo[] = {
        {0,
         "...Anzahl Memorybl\x94"
         "cke    :"},
        {1,
         "...max Bl\x94"
         "cke             :"},
        {2,
         "...aktuell belegte Bl\x94"
         "cke :"},
        {3, "...max Anzahl Dateien     :"},
        {4, "...aktuelle Anzahl Dateien:"},
        {10,
         "...Blockl\x84"
         "nge             :"},
        {100, "...Dateistatus            :"},
        {101,
         "...Anzahl Bl\x94"
         "cke in Datei :"},
        {103, "...Zeiger auf Dateiname   :"},
    };
    const int16_t number = set;
    rt::write(rt::kProtocolUnit, "*", {rt::arg("...Dateinummer            :"), rt::arg(number)});
    for (const auto& i : kInfo) {
        const int16_t value = BLKINFO(i.code, set);
        rt::write(rt::kProtocolUnit, "*", {rt::arg(i.label), rt::arg(value)});
    }
}
