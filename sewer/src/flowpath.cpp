// Flow paths: only the start manhole is searched; the path itself follows
// the record numbers stored in the records, one read per manhole. Every
// way remembers the manholes it passed, so that a cycle in the flow
// directions or a record without pipes ends the way instead of the search.
#include "kanal/flowpath.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "block/blockfile.h"
#include "block/blocks.h"
#include "filesys/fileio.h"
#include "internal.h"
#include "kanal/frame.h"
#include "kanal/geometry.h"
#include "kanal/lookup.h"
#include "kanal/pathlist.h"
#include "kanal/record.h"
#include "ptbase/coordindex.h"
#include "ptbase/pdb.h"
#include "screen/registry.h"
#include "screen/window.h"
#include "screen/textwin.h"
#include "velk/choice.h"
#include "velk/edit.h"
#include "velk/mask.h"
#include "velk/msgbox.h"
#include "velk/ptv.h"
#include "velk/strutil.h"

namespace {

// Manhole names are compared after being cut to 18 characters, the width copied out of AKNOT, so
// two longer texts that differ only behind that count as the same manhole.
constexpr int32_t kName = 18;
// Used both to create the object and to answer the size message. It has to cover the PozHeader
// plus a whole FLR_PARAM, because FLR_WOBJ lays the parameters directly behind the header; a field
// added to FLR_PARAM needs this checked.
constexpr int16_t kObjectSize = 56;
// kMsgIn copies the parameters into the object, kMsgExplore runs the search on that copy and
// copies it back. They have to be sent in this order, since exploring works only on what the
// object holds.
constexpr int16_t kMsgIn = 2000, kMsgExplore = 1000;
constexpr int16_t kTxtOutfall = 9565, kHelpOutfall = 9566, kTxtSwappedOutfall = 9567, kHelpSwappedOutfall = 9568;
constexpr int16_t kTxtHost = 15015, kEntrySwapped = 1022, kEntryNoPath = 1003;
constexpr int16_t kMaskChoice = 9710;
constexpr int16_t kMarkColour = 71;
constexpr int16_t kMaxDepth = 999;   // the depth is three digits of a way list's name
constexpr int16_t kOutfallTwin = 6;  // told apart by the attempt that met it

void report(const char* name, const char* tag, int16_t status = -1) {
    DOS_ERROR(name, static_cast<int32_t>(std::strlen(name)), tag, static_cast<int32_t>(std::strlen(tag)), status);
}

std::string name_of(const char* text, int32_t len) { return kanal::trimmed(text, len, kName); }

std::string start_of(const IS& r) { return name_of(r.AKNOT, kName); }

// Only the first five characters of EKNOT count, so whatever follows "$$END" in the field, padding
// included, does not matter.
bool is_outfall(const IS& r) { return std::strncmp(r.EKNOT, "$$END", 5) == 0; }

// A record number at all; reading it checks it against the network.
bool valid(int16_t n) { return n > 0; }

// The list's entries up to its first 0 or its end; false on a read error.
bool entries(int16_t set, std::vector<int16_t>& out, const char* read_tag, const char* where) {
    // In bytes, as BLK_DLES counts: one read brings up to 512 entries of two bytes.
    constexpr int16_t kChunk = 1024;
    out.clear();
    int16_t chunk[kChunk / 2];
    for (int32_t at = 0; at <= 2 * 32766; at += kChunk) {
        const int16_t got = BLK_DLES(set, at, velk::to_addr(chunk), kChunk);
        // Both answers are taken as the end of the list. This case comes up when the length is an
        // exact multiple of 1024 bytes: the last full piece does not show that nothing follows, so
        // one more read is made.
        if (got == -240 || got == 0) return true;
        if (got < 0) {
            report(read_tag, where, got);
            return false;
        }
        // A 0 is never a record number, so it serves as the end mark and whatever lies behind it
        // is ignored. The limit of 32767 entries matches what append can write.
        for (int16_t k = 0; k < got / 2; ++k) {
            if (chunk[k] == 0 || out.size() >= 32767) return true;
            out.push_back(chunk[k]);
        }
        if (got < kChunk) return true;
    }
    return true;
}

// Entries in each list opened here, so that appending needs no scan.
std::unordered_map<int16_t, int32_t>& counts() {
    // Keyed by set number and shared by all lists of a search. The count has to agree with what
    // was written, as append and append_list derive their write position from it; open_list resets
    // it and drop removes it, so a number given out again does not inherit an old count.
    static std::unordered_map<int16_t, int32_t> c;
    return c;
}

// Writes one entry behind the last. A list without a count is read through once to find its
// length; after that the position comes from the count alone, so three entries put the next one at
// byte 6.
bool append(int16_t set, int16_t entry) {
    auto it = counts().find(set);
    if (it == counts().end()) {
        std::vector<int16_t> have;
        if (!entries(set, have, "DLES", "ANH_01")) return false;
        it = counts().emplace(set, static_cast<int32_t>(have.size())).first;
    }
    const int32_t at = 2 * it->second;
    // Byte 65532 is the last position allowed, which is the 32767th entry. A longer path is
    // refused and reported instead of being cut without notice.
    if (at > 2 * 32766 || BLK_DSHR(set, at, velk::to_addr(&entry), int16_t{2}) != 2) {
        report("LWRITE", "ANH_20");
        return false;
    }
    // Raised only after the write succeeded, so a failed entry leaves no gap in the list.
    ++it->second;
    return true;
}

// Way lists live in memory only; the path list becomes its file.
int16_t open_list(const std::string& name, int16_t mode = 0) {
    const int16_t set = BLKDAUF(mode, name.data(), static_cast<int32_t>(name.size()));
    // The count starts at 0 without looking into the set. If an old path list is still there, it
    // is overwritten from the front, and the 0 that KAN_FLR appends at the end cuts off its
    // remaining entries.
    if (set > 0) counts()[set] = 0;
    return set;
}

void drop(int16_t set) {
    counts().erase(set);
    // A close without writing fails only for a set that is not open.
    if (set > 0) (void)BLKDZU(int16_t{2}, set);
}

// Three digits of depth, then one for the way: depth 2 and way 3 give "0023". Lists of nested
// branches are open at the same time as those of the enclosing ones, so the depth keeps their
// names apart.
std::string way_name(int16_t depth, int16_t way) {
    char n[8];
    std::snprintf(n, sizeof n, "%03d%d", std::clamp<int>(depth, 0, kMaxDepth), std::clamp<int>(way, 0, 9));
    return n;
}

// Marks the outfall and names it in a box.
void outfall_box(int16_t text, int16_t help, const std::string& manhole) {
    char name[16];
    // SCHACHT is handed a field of 16 characters padded with blanks, so a longer name is cut for
    // the marking. The box text below still gets the whole name.
    std::memset(name, ' ', sizeof name);
    std::memcpy(name, manhole.data(), std::min(manhole.size(), sizeof name));
    int16_t colour = kMarkColour;
    SCHACHT(name, sizeof name, colour);
    PTV_EIN(text);
    PTVTXT(manhole.data(), static_cast<int32_t>(manhole.size()), static_cast<int16_t>(manhole.size()));
    kanal::show(velk::msgbox::kKindError, velk::msgbox::kPosDefault, int16_t{-1}, help, int16_t{0});
}

// Appends list b's entries behind list a's and closes b; false when a
// read or write failed (reported), so a cut list is never taken as a way.
bool append_list(int16_t a, int16_t b) {
    // Both lengths are settled before anything is written: a's from its count or, failing that, by
    // reading it, b's by reading it whole. With a = 4, 7 and b = 12, 15, the entries of b go to
    // bytes 4 and 6 and a becomes 4, 7, 12, 15.
    std::vector<int16_t> first, second;
    bool ok = false;
    const auto known = counts().find(a);
    const bool counted = known != counts().end();
    if ((counted || entries(a, first, "DLES", "ANH_01")) && entries(b, second, "LREAD", "ANH_10")) {
        const int64_t have = counted ? known->second : static_cast<int64_t>(first.size());
        counts()[a] = static_cast<int32_t>(have);
        ok = true;
        // In pieces of at most 16,000 entries, the most one write takes.
        for (size_t from = 0; from < second.size();) {
            // 16,000 entries are 32,000 bytes, which still fits the 16-bit length; 32,767 entries
            // in one go would not.
            const size_t n = std::min<size_t>(second.size() - from, 16000);
            const int64_t at = 2 * (have + static_cast<int64_t>(from));
            const auto bytes = static_cast<int16_t>(2 * n);
            if (at + bytes > 2 * 32767 ||
                BLK_DSHR(a, static_cast<int32_t>(at), velk::to_addr(&second[from]), bytes) != bytes) {
                report("LWRITE", "ANH_20");
                ok = false;
                break;
            }
            from += n;
            // Brought up to date after each piece, so that after a failure in a later piece the
            // count still covers exactly the pieces that were written.
            counts()[a] = static_cast<int32_t>(have + static_cast<int64_t>(from));
        }
    }
    // b is closed on failure too, so the caller must not use or close it again.
    drop(b);
    return ok;
}

// Manholes passed by the path and the ways being explored, the enclosing
// ways included: a manhole met again closes a cycle. A stack for the order,
// a set for the look-up, so long paths stay linear.
class Chain {
  public:
    size_t size() const { return order_.size(); }
    bool has(const std::string& manhole) const { return names_.count(manhole) != 0; }
    // A name already present is not pushed a second time, so each name stands once in the order
    // and leaves the set exactly when its one entry is removed.
    void push(const std::string& manhole) {
        if (names_.insert(manhole).second) order_.push_back(manhole);
    }
    // Takes back everything pushed since size() returned the mark, newest first. Marks therefore
    // have to be released in the reverse order of their taking, which the nesting of explore and
    // explore_way ensures.
    void resize(size_t mark) {
        while (order_.size() > mark) {
            names_.erase(order_.back());
            order_.pop_back();
        }
    }

  private:
    std::vector<std::string> order_;
    std::unordered_set<std::string> names_;
};

Chain& chain() {
    // One chain serves attempt and every nested branch, which is how a deep way notices a manhole
    // passed far above it. It outlives the search, so KAN_FLR empties it before each attempt.
    static Chain c;
    return c;
}

bool on_chain(const std::string& manhole) { return chain().has(manhole); }

// One way of the branch; true when it reaches the end manhole.
bool explore_way(FLR_PARAM& p, const IS& branch, int16_t i, int16_t list, bool& cancelled) {
    // Follows way i, counted from 1, record by record and appends each to the list until the end
    // manhole is met, the way stops, or a further branch takes over through FLR_WAHL.
    const std::string end = name_of(p.end, kName);
    int16_t current = branch.NFS[i - 1];
    const size_t mark = chain().size();
    bool found = false;
    for (bool first = true;; first = false) {
        IS r;
        if (!valid(current)) break;
        if (!kanal::read_record(p.set, current, r)) {
            report("BLK_DLES", "FLR_O_20");
            break;
        }
        const std::string here = start_of(r);
        // The first record starts at the branch manhole itself, which explore has already put on
        // the chain. Testing it like the others would end every way at its first step.
        if (!first) {
            if (on_chain(here)) break;
            chain().push(here);
        }
        // A record at a manhole with several ways carries one number for each of them, so entry i
        // belongs to this way; with a single way there is only the first entry.
        const int16_t own = r.NNS > 1 ? r.NFS[i - 1] : r.NFS[0];
        // Appended before the name is compared, so the end manhole's own record is the last entry
        // of a found way.
        if (!append(list, own)) break;
        if (here == end) {
            found = true;
            break;
        }
        if (is_outfall(r) || r.NNF < 1) break;
        // The next manhole branches again, so the rest of the way is left to a nested FLR_WAHL.
        // EKNOT is tested against the chain beforehand, because a cycle through the branches
        // themselves would otherwise call down until the depth limit.
        if (r.NNF > 1) {
            if (p.depth >= kMaxDepth || on_chain(name_of(r.EKNOT, kName))) break;
            int16_t mode = 3, nested = 0;
            const int16_t depth = static_cast<int16_t>(p.depth + 1);
            const int32_t from = r.NF[0];
            const int16_t result = FLR_WAHL(mode, p.set, p.end, kName, from, nested, depth);
            if (result == 0) {
                // The nested list holds the remainder from the next manhole on. Joining it here
                // also closes it, so it does not stay open beside this one.
                found = append_list(list, nested);
            } else if (result == kanal::kFlrCancelled) {
                cancelled = true;
            }
            break;
        }
        current = r.NF[0];
    }
    // The manholes of this way are forgotten whether or not it was found. Two ways of a branch may
    // join again further down, and the second must not take the shared manholes for a cycle.
    chain().resize(mark);
    return found;
}

void explore(FLR_PARAM& p) {
    IS branch;
    if (!kanal::read_record(p.set, p.branch, branch)) {
        report("BLK_DLES", "FLR_O_10");
        return;
    }
    p.found = 0;
    const size_t mark = chain().size();
    const std::string here = start_of(branch);
    if (!on_chain(here)) chain().push(here);
    // FLR_PARAM keeps eight lists, so further ways of a manhole are not explored.
    const int16_t ways = std::min<int16_t>(branch.NNS, 8);
    bool cancelled = false;
    for (int32_t i = 1; i <= ways && !cancelled; ++i) {
        const int16_t list = open_list(way_name(p.depth, i));
        if (list <= 0) {
            report("BLKDAUF", "FLR_O_05", list);
            continue;
        }
        if (explore_way(p, branch, i, list, cancelled)) {
            // A found list stays open and belongs to p.ways from here on; FLR_WAHL later closes
            // the ones that are not chosen. A way without success is closed at once and leaves a 0
            // in its place.
            p.ways[i - 1] = list;
            ++p.found;
        } else {
            drop(list);
            p.ways[i - 1] = 0;
        }
    }
    chain().resize(mark);
}

// One attempt from start to end into the path list.
int16_t attempt(const VS& header, const std::string& start, const std::string& end, bool same, int16_t path,
                int16_t& mode, std::string& outfall) {
    IS r;
    int16_t current = 0;
    const int32_t count = header.NSATZ;
    // The start is looked up by reading the records one after another from 1. Record numbers are
    // kept in 16 bits, hence the stop at 32767 even if the header counts more.
    for (int32_t n = 1;; ++n) {
        if (n > count || n > 32767) return kanal::kFlrNone;
        if (!kanal::read_record(header.LUN, n, r)) {
            report("BLK_DLES", "FLR_10");
            return kanal::kFlrNone;
        }
        if (start_of(r) == start) {
            current = static_cast<int16_t>(n);
            break;
        }
    }
    // Start and end being the same manhole, its record is the whole path and nothing needs to be
    // followed.
    if (same) return append(path, current) ? kanal::kFlrSame : kanal::kFlrNone;
    if (is_outfall(r)) return kanal::kFlrNone;
    while (true) {
        const std::string here = start_of(r);
        if (on_chain(here)) return kanal::kFlrNone;
        chain().push(here);
        if (r.NNS == 1) {
            if (!append(path, r.NFS[0])) return kanal::kFlrNone;
            // Copied out first, because the read that follows overwrites r with the next record.
            const int16_t next = r.NF[0];
            if (r.NNF < 1 || !valid(next) || !kanal::read_record(header.LUN, next, r)) {
                if (r.NNF >= 1 && valid(next)) report("BLK_DLES", "FLR_20");
                return kanal::kFlrNone;
            }
            current = next;
            // Tested before the outfall, so an end manhole that is itself an outfall counts as
            // found.
            if (start_of(r) == end) return append(path, r.NFS[0]) ? kanal::kFlrFound : kanal::kFlrNone;
            if (is_outfall(r)) {
                // FLR_ENDS only ever sets this to 1, so it has to start at 0. Without a second
                // manhole at the outfall's position the attempt just fails; with one, the name
                // goes back to the caller for the box.
                int16_t twin = 0;
                const std::string name = start_of(r);
                FLR_ENDS(name.data(), static_cast<int32_t>(name.size()), header, twin);
                if (twin == 0) return kanal::kFlrNone;
                outfall = name;
                return kOutfallTwin;
            }
        } else if (r.NNS > 1) {
            int16_t chosen = 0;
            char e[kName];
            kanal::put_text(e, sizeof e, end);
            const int32_t branch = current;
            const int16_t result = FLR_WAHL(mode, header.LUN, e, kName, branch, chosen, int16_t{0});
            // The branch manhole is not appended here, since the chosen list already begins with
            // its record. That list also reaches to the end manhole, so the attempt is over after
            // it.
            if (result == 0) return append_list(path, chosen) ? kanal::kFlrFound : kanal::kFlrNone;
            return result == kanal::kFlrCancelled ? kanal::kFlrCancelled : kanal::kFlrNone;
        } else {
            return kanal::kFlrNone;
        }
    }
}

// A host entry that cannot be found is reported as missing: showing the
// box anyway would put the last text loaded, another message, before the
// user as this question. Such a box is not shown and answers -1.
void host_box(int16_t entry, int16_t kind, int16_t& answer) {
    if (MLD_PTV(int16_t{0}, kTxtHost, entry) != 0) {
        KA_STRU(int16_t{0}, entry, kTxtHost);
        answer = -1;
        return;
    }
    answer = kanal::show(kind, velk::msgbox::kPosDefault, int16_t{-1}, int16_t{0}, int16_t{0});
}

}  // namespace

int16_t KAN_FLR(int16_t& mode, const VS& header, char* start, int32_t start_len, char* end, int32_t end_len) {
    const int16_t sn = static_cast<int16_t>(std::min<int32_t>(start_len, kName));
    const int16_t en = static_cast<int16_t>(std::min<int32_t>(end_len, kName));
    GROSS(start, start_len, sn);
    GROSS(end, end_len, en);
    // Taken after GROSS has worked on both texts, so that the names are compared with the records
    // in the form it leaves them.
    const std::string from = name_of(start, start_len), to = name_of(end, end_len);
    if (from.empty()) return kanal::kFlrBlank;
    const bool same = from == to;

    std::string list_name = kanal::path_list_name(header.NETZ);
    if (FILEXI(list_name.data(), static_cast<int32_t>(list_name.size())) != 0 &&
        C_UNLINK(list_name.data(), static_cast<int32_t>(list_name.size())) != 0)
        report("UNLINK", "FLR_05");

    int16_t result = kanal::kFlrNone;
    int16_t path = 0;
    std::string outfall;
    // The first round searches from start to end, the second with the two swapped. The second is
    // reached only when the first gave kFlrNone; every other result leaves the loop or the
    // function.
    for (int second = 0; second < 2; ++second) {
        path = open_list(list_name, int16_t{3});
        if (path <= 0) {
            report("BLKDAUF", "FLR_07", path);
            return kanal::kFlrNone;
        }
        // Names left from the first round would make the second see a cycle at manholes it has not
        // passed yet.
        chain().resize(0);
        result = second == 0 ? attempt(header, from, to, same, path, mode, outfall)
                             : attempt(header, to, from, same, path, mode, outfall);
        if (result == kanal::kFlrCancelled) {
            drop(path);
            return result;
        }
        if (second == 0) {
            if (result == kanal::kFlrNone) {
                // Closed without writing, so the swapped round opens an empty list and does not
                // continue behind the entries of the failed one.
                drop(path);
                path = 0;
                continue;
            }
            if (result == kOutfallTwin) {
                outfall_box(kTxtOutfall, kHelpOutfall, outfall);
                result = kanal::kFlrNone;
            }
            break;
        }
        if (result == kanal::kFlrFound) {
            int16_t answer = 0;
            host_box(kEntrySwapped, int16_t{4}, answer);
            // Only the first button is the first answer; a question that
            // could not be asked counts as the second, as Esc does.
            result = velk::msgbox::said_yes(answer) ? kanal::kFlrSwappedFirst : kanal::kFlrSwappedSecond;
        } else if (result == kOutfallTwin) {
            outfall_box(kTxtSwappedOutfall, kHelpSwappedOutfall, outfall);
            result = kanal::kFlrNone;
        } else if (result != kanal::kFlrSame) {
            int16_t answer = 0;
            host_box(kEntryNoPath, velk::msgbox::kKindError, answer);
            result = kanal::kFlrNone;
        }
    }
    if (path > 0) {
        // An end mark, in case an old list could not be deleted before.
        const bool marked = append(path, int16_t{0});
        // The set number is about to be given up, so its count goes first, whether or not the
        // close succeeds.
        counts().erase(path);
        if (!marked || BLKDZU(int16_t{3}, path) != 0) {
            if (marked) report(list_name.c_str(), "FLR_90");
            // A set whose write failed stays open; what the file holds is
            // not this search's path, so no host may walk it.
            (void)BLKDZU(int16_t{2}, path);  // fails only for a set not open
            if (FILEXI(list_name.data(), static_cast<int32_t>(list_name.size())) != 0 &&
                C_UNLINK(list_name.data(), static_cast<int32_t>(list_name.size())) != 0)
                report("UNLINK", "FLR_05");
            return kanal::kFlrNone;
        }
    }
    return result;
}

int16_t FLR_WAHL(int16_t& mode, const int16_t& set, const char* end, int32_t end_len, const int32_t& branch,
                 int16_t& chosen, const int16_t& depth) {
    mode = 0;
    chosen = 0;
    // Each branch gets an object of its own, and FLR_WOBJ explores on the copy of the parameters
    // held there. A nested branch makes another object, so the levels do not overwrite each
    // other's way lists.
    const PozHandler handler = FLR_WOBJ;
    const int16_t object = POZ_NEU(int16_t{0}, handler, int16_t{0}, int16_t{0}, kObjectSize);
    if (object < 0 || object > 500) {
        report("POZ_NEU", "FLR_50", object);
        if (object > 0) POZ_LOE(object);
        return kanal::kFlrNone;
    }
    FLR_PARAM p;
    // Zero in ways means no list, which the counting below relies on.
    std::memset(&p, 0, sizeof p);
    p.handle = object;
    p.set = set;
    kanal::put_text(p.end, sizeof p.end, name_of(end, end_len));
    p.branch = branch;
    p.depth = depth;
    POZ_CALL(kMsgIn, object, &p, nullptr);
    POZ_CALL(kMsgExplore, object, &p, nullptr);

    int16_t result = kanal::kFlrNone;
    int16_t count = 0, only = 0;
    // No way gives kFlrNone, a single one is taken without a question, and only two or more bring
    // up the choice.
    for (const int16_t w : p.ways)
        if (w != 0) {
            ++count;
            only = w;
        }
    if (count == 1) {
        chosen = only;
        result = kanal::kFlrFound;
    } else if (count > 1) {
        BFENVST(int16_t{3});
        // The answer is the set number of a list, not the number of a way, so it can be handed on
        // as it is.
        const int16_t pick = LIS_SEL(p);
        BFENVST(int16_t{4});
        if (pick <= 0) {
            result = kanal::kFlrCancelled;
        } else {
            chosen = pick;
            result = kanal::kFlrFound;
        }
    }
    // The chosen list stays open and passes to the caller, who closes it through append_list. With
    // sets 5 and 7 found and 7 picked, only 5 is closed; after a cancel chosen is still 0 and both
    // are.
    for (const int16_t w : p.ways)
        if (w != 0 && w != chosen) drop(w);
    if (POZ_LOE(object) < 0) report("POZ_LOE", "FLR_55");
    return result;
}

int32_t FLR_WOBJ(const int16_t& message, void* record, void* a, void* /*b*/) {
    auto* block = reinterpret_cast<FLR_PARAM*>(static_cast<uint8_t*>(record) + sizeof(screen::PozHeader));
    switch (message) {
        case screen::kPozMsgCreated: std::memset(block, 0, sizeof *block); return 0;
        case screen::kPozMsgSize: return kObjectSize;
        case screen::kPozMsgDeleted: return 0;
        case kMsgIn:
            if (a != nullptr) std::memcpy(block, a, sizeof *block);
            return 0;
        case kMsgExplore:
            explore(*block);
            if (a != nullptr) std::memcpy(a, block, sizeof *block);
            return 0;
        default: return 0;
    }
}

void FLR_ANH(const int16_t& a, const int16_t& b) {
    // The routine answers nothing; a failure is reported by the append.
    (void)append_list(a, b);
}

// Looks for another manhole of the network at the same place as the given one. The twin flag is
// set to 1 on success and otherwise left untouched, so the caller has to clear it.
void FLR_ENDS(const char* name, int32_t name_len, const VS& header, int16_t& twin) {
    char number[16];
    kanal::put_text(number, sizeof number, name_of(name, name_len));
    int32_t index = 0;
    double x = 0, y = 0, z = 0;
    if (kanal::manhole_point(number, sizeof number, index, x, y, z) != 0) return;
    int32_t rec1 = 0, rec2 = 0;
    const int16_t found = PKIDKO(int16_t{0}, x, y, 0.001, int16_t{0}, rec1, rec2);
    // The point itself lies within the 0.001 search distance, so a single hit is no twin.
    if (found <= 1) return;
    for (const int32_t rec : {rec1, rec2}) {
        if (rec <= 0 || rec == index) continue;
        char other[16];
        std::memset(other, ' ', sizeof other);
        int16_t st = 0;
        PKTNRA(int16_t{0}, rec, other, sizeof other, st);
        if (st != 0) continue;
        const std::string o = kanal::trimmed(other, sizeof other, sizeof other);
        if (o == name_of(number, sizeof number)) continue;
        char candidate[kName];
        kanal::put_text(candidate, sizeof candidate, o);
        // A point at the same position is not enough: L_SCHA must also find its name in this
        // network.
        if (L_SCHA(int16_t{0}, header, candidate, sizeof candidate) != 0) twin = 1;
    }
}

int16_t LIS_SEL(FLR_PARAM& p) {
#pragma pack(push, 1)
    // Packed to 20 bytes, the number directly followed by the name, since the table is given the
    // rows as raw memory with sizeof(Entry) as their length.
    struct Entry {
        int16_t way;
        char name[kName];
    };
#pragma pack(pop)
    std::vector<Entry> shown;
    char branch_name[kName];
    std::memset(branch_name, ' ', sizeof branch_name);
    const std::string end = name_of(p.end, kName);
    for (int16_t i = 1; i <= 8; ++i) {
        const int16_t list = p.ways[i - 1];
        if (list == 0) continue;
        // The first entry is the record at the branch, the second the next manhole, whose name
        // tells the ways apart for the user.
        int16_t two[2] = {0, 0};
        const int16_t got = BLK_DLES(list, int32_t{0}, velk::to_addr(two), int16_t{4});
        if (got < 2) {
            report("BLK_DLES", "LIS_SEL10", got);
            return list;
        }
        IS r;
        if (!kanal::read_record(p.set, two[0], r)) {
            report("BLK_DLES", "LIS_SEL20");
            return list;
        }
        std::memcpy(branch_name, r.AKNOT, kName);
        // The branch manhole is already the end, so the ways do not differ in their result and no
        // question is needed.
        if (start_of(r) == end) return list;
        Entry e{};
        e.way = i;
        if (got < 4 || two[1] == 0) {
            kanal::put_text(e.name, sizeof e.name, "direkte Verbindung");
        } else {
            if (!kanal::read_record(p.set, two[1], r)) {
                report("BLK_DLES", "LIS_SEL20");
                return list;
            }
            std::memcpy(e.name, r.AKNOT, kName);
            char mark[16];
            std::memcpy(mark, r.AKNOT, sizeof mark);
            int16_t colour = kMarkColour;
            SCHACHT(mark, sizeof mark, colour);
        }
        shown.push_back(e);
    }
    if (shown.empty()) return -1;

    using namespace velk::mask;
    const uint16_t flags = kOwnWindow | kFramed | kStandardButtons;
    const int16_t mask = MSK_NEU(flags, kMaskChoice, int16_t{1000}, int16_t{1000}, int32_t{0});
    if (mask < 0) {
        report("MSK_NEU", "LIS_SEL05", mask);
        return -1;
    }
    char end_name[kName];
    std::memcpy(end_name, p.end, kName);
    int16_t way = shown.front().way;
    const int16_t display = 0;
    // The fields are given the addresses of these local variables and of the rows, so shown must
    // not grow after this point and all of them have to live until the fields are deleted.
    const int16_t objects[3] = {
        EDT_TEXT(int16_t{0}, int16_t{kName}, int16_t{0}, display, velk::to_addr(branch_name), int16_t{kName},
                 int16_t{1}),
        EDT_TEXT(int16_t{0}, int16_t{kName}, int16_t{0}, display, velk::to_addr(end_name), int16_t{kName}, int16_t{2}),
        EDK_TAB(int16_t{0}, int16_t{kName}, velk::to_addr(&way), velk::to_addr(shown.data()),
                static_cast<int16_t>(shown.size()), int16_t{sizeof(Entry)}, int16_t{3}),
    };
    int16_t result = kCancelled;
    // The mask is run only with all three fields present. Otherwise the result stays at
    // kCancelled, and the fields that were created are still deleted below.
    if (std::all_of(std::begin(objects), std::end(objects), [](int16_t h) { return h > 0; })) {
        for (int16_t i = 0; i < 3; ++i) MSK_FELD(int16_t{1}, objects[i], static_cast<int16_t>(i + 1), mask);
        int16_t key = 0;
        result = MSK_BEARB(int16_t{0}, mask, key);
        if (result < 0) report("MSK_BEARB", "LIS_SEL55", result);
    } else {
        report("MSK_NEU", "LIS_SEL05");
    }
    for (const int16_t h : objects)
        if (h > 0) POZ_LOE(h);
    MSK_LOE(mask);
    if (result < 0 || result == kCancelled || result == 27) return -1;
    if (way < 1 || way > 8) return -1;
    // Turns the number picked in the table back into its list: way 3 stands for p.ways[2].
    return p.ways[way - 1] != 0 ? p.ways[way - 1] : int16_t{-1};
}
