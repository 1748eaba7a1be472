// The module loop: survey, convert, then commit or roll back every module
// with work, in reverse order. A journal in the project records a commit or
// roll-back under way, so an interrupted one is finished at the next start.
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "conv/conv75.h"
#include "filesys/dll.h"
#include "platform/files.h"
#include "state.h"
#include "velk/dates.h"
#include "velk/ptv.h"
#include "velk/texts.h"

namespace conv {

namespace {

constexpr int16_t kNoAction = -1;  // a journal that names no action

struct Module {
    std::string name;
    uint16_t title = 0;
    uint32_t library = 0;
    ModuleRoutine routine = nullptr;
    int16_t work = 0;
    int16_t missing = 0;  // 10710 library, 10720 routine
};

std::vector<Module>& modules() {
    static std::vector<Module> m;
    return m;
}
bool& loaded() {
    static bool l = false;
    return l;
}

void put_text(const std::string& s) {
    PTVTXT(s.c_str(), static_cast<int32_t>(s.size()), static_cast<int16_t>(s.size()));
}

void missing_line(const Module& m) {
    PTV_EIN(m.missing);
    put_text(m.missing == 10710 ? m.name + ".DLL" : m.name);
}

void frame_line(const Module& m, int16_t which) {
    PTV_EIN(10600);
    put_text(text_line(static_cast<int16_t>(m.title)));
    put_text(text_line(static_cast<int16_t>(m.title + which)));
    both_buffer();
}

void load() {
    std::vector<Module>& list = modules();
    list.clear();
    for (int16_t slot = 0;; ++slot) {
        char raw[16] = {};
        if (PTX_LESB(int16_t{10700}, static_cast<int16_t>(slot * 16), raw, int16_t{16}) < 14) break;
        Module m;
        m.name.assign(raw, strnlen(raw, 14));
        while (!m.name.empty() && m.name.back() == ' ') m.name.pop_back();
        m.title = static_cast<uint16_t>(static_cast<uint8_t>(raw[14]) | (static_cast<uint8_t>(raw[15]) << 8));
        std::string file = m.name + ".DLL";
        m.library = DLL_LOAD(int16_t{0}, file.data(), static_cast<int32_t>(file.size()));
        if (m.library == 0) {
            m.missing = 10710;
        } else {
            std::string routine = m.name;
            m.routine = reinterpret_cast<ModuleRoutine>(
                DLL_ROUTINE(int16_t{0}, m.library, routine.data(), static_cast<int32_t>(routine.size())));
            if (m.routine == nullptr) m.missing = 10720;
        }
        if (m.missing != 0) {
            missing_line(m);
            PTX_SCROLL();
        }
        list.push_back(m);
    }
    loaded() = true;
}

void unload() {
    if (!loaded()) return;
    std::vector<Module>& list = modules();
    for (auto it = list.rbegin(); it != list.rend(); ++it)
        if (it->library != 0) DLL_FREE(it->library);
    list.clear();
    loaded() = false;
}

// The journal: the action, the modules to close in their order, then one
// "done" line per module closed. A journal in place is always whole: it is
// written under a temporary name, put on the disk with its folder and then
// renamed over the journal, so a crash or a full disk leaves the old one.
constexpr const char* kJournalNew = "CONV75.JN$";

bool journal_write(const std::string& content) {
    plat::OpenSpec spec;
    spec.access = plat::Access::kWrite;
    spec.share = plat::Share::kNone;
    spec.disposition = plat::Disposition::kCreateAlways;
    const int32_t h = plat::file_open(kJournalNew, spec);
    if (h <= 0) return false;
    const bool written = plat::file_write(h, content.data(), static_cast<uint32_t>(content.size())) ==
                         static_cast<int64_t>(content.size());
    const bool closed = plat::file_close(h) == 0;
    if (written && closed && plat::file_replace(kJournalNew, kJournal) == 0) return true;
    (void)plat::file_delete(kJournalNew);
    return false;
}

// A module closed: the line only saves closing it again after a crash (every
// commit and roll-back may be repeated), so a failure to write it is no fault.
// A module whose close failed gets no line: the next run closes it again.
void journal_done(const std::string& name) {
    plat::OpenSpec spec;
    spec.access = plat::Access::kWrite;
    spec.share = plat::Share::kNone;
    const int32_t h = plat::file_open(kJournal, spec);
    if (h <= 0) return;
    const std::string line = "done " + name + "\n";
    if (plat::file_seek(h, 0, 2) >= 0) (void)plat::file_write(h, line.data(), static_cast<uint32_t>(line.size()));
    (void)plat::file_close(h);
}

bool journal_read(std::string& content) {
    plat::OpenSpec spec;
    const int32_t h = plat::file_open(kJournal, spec);
    if (h <= 0) return false;
    content.clear();
    char buf[4096];
    int64_t n = 0;
    while ((n = plat::file_read(h, buf, sizeof buf)) > 0) content.append(buf, static_cast<size_t>(n));
    (void)plat::file_close(h);
    return n == 0;
}

Module* find(const std::string& name) {
    for (Module& m : modules())
        if (m.name == name) return &m;
    return nullptr;
}

// Calls a module's routine. Nothing it throws reaches the run: a module
// that runs out of work memory answers -3, one that fails otherwise -2.
void call(const Module& m, int16_t action, int16_t& status) {
    try {
        m.routine(action, status);
    } catch (const std::bad_alloc&) {
        status = -3;
    } catch (...) {
        status = -2;
    }
}

// Calls a module's commit or roll-back; false when it failed. A
// failure the module counted itself is not counted again.
bool close_module(Module& m, int16_t action) {
    const int16_t before = state().errors;
    int16_t status = 0;
    call(m, action, status);
    if (status >= 0) return true;
    if (state().errors == before) ++state().errors;
    PTV_EIN(action == kActionCommit ? int16_t{22812} : int16_t{22813});
    put_text(m.name);
    both_buffer();
    return false;
}

// Closes the listed modules with the action, journalled. True when all succeeded.
bool close_all(const std::vector<Module*>& order, int16_t action, const std::vector<std::string>& done) {
    bool ok = true;
    for (Module* m : order) {
        bool skip = false;
        for (const std::string& d : done) skip = skip || d == m->name;
        if (skip) continue;
        if (close_module(*m, action))
            journal_done(m->name);
        else
            ok = false;
    }
    return ok;
}

// What a journal says. A journal whose header (the action and its module
// list) is not whole was never the start of a commit: it rolls back.
struct Journal {
    int16_t action = kActionRollBack;
    bool whole = false;
    std::vector<std::string> names, done;
};

Journal parse_journal(const std::string& content) {
    Journal j;
    std::vector<std::string> lines;
    size_t at = 0;
    for (size_t nl; (nl = content.find('\n', at)) != std::string::npos; at = nl + 1) {
        std::string line = content.substr(at, nl - at);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    const std::string tail = content.substr(at);
    size_t i = 0;
    const int16_t action = lines.empty()            ? kNoAction
                           : lines[0] == "commit"   ? kActionCommit
                           : lines[0] == "rollback" ? kActionRollBack
                                                    : kNoAction;
    if (!lines.empty() && lines[0].rfind("module ", 0) != 0) ++i;
    for (; i < lines.size() && lines[i].rfind("module ", 0) == 0; ++i) j.names.push_back(lines[i].substr(7));
    for (; i < lines.size(); ++i)
        if (lines[i].rfind("done ", 0) == 0) j.done.push_back(lines[i].substr(5));
    // A cut line after the header can only be a "done" line.
    const bool cut_header =
        !tail.empty() && j.done.empty() && std::string("done ").rfind(tail, 0) != 0 && tail.rfind("done ", 0) != 0;
    j.whole = action != kNoAction && !cut_header && (action == kActionRollBack || !j.names.empty());
    j.action = j.whole ? action : kActionRollBack;
    return j;
}

// A module's fatal status (-2 data, -3 disk or memory): the box with the
// insert, one error, the text into window and file.
void fatal(int16_t status) {
    const int16_t n = status == -2 ? 10340 : 10350;
    message(n, kAbortInsert);
    ++state().errors;
    both_with_insert(n, kAbortInsert);
}

}  // namespace

int16_t finish_journal() {
    // A journal that was never put in place, and partial copies of a run
    // that ended in the middle, are not of the project.
    (void)plat::file_delete(kJournalNew);
    plat::remove_partial_copies(".");
    settle_interrupted_file_index();
    plat::FileInfo info;
    if (plat::file_info(kJournal, info) != 0) return 0;
    std::string content;
    if (!journal_read(content)) return -1;
    const Journal j = parse_journal(content);
    if (!loaded()) load();
    const std::string project = last_part(current_folder(), 14);
    if (!j.whole) {
        PTV_EIN(22817);
        put_text(project);
        both_buffer();
    }
    PTV_EIN(j.action == kActionCommit ? int16_t{22814} : int16_t{22815});
    put_text(project);
    both_buffer();
    std::vector<Module*> order;
    if (j.names.empty()) {
        // No module named: every module may hold something of the run.
        for (auto it = modules().rbegin(); it != modules().rend(); ++it)
            if (it->routine != nullptr) order.push_back(&*it);
    }
    bool missing = false;
    for (const std::string& n : j.names) {
        Module* m = find(n);
        if (m == nullptr || m->routine == nullptr) {
            // Nothing here can close it; the others are closed all the same,
            // and the journal stays for a run that has it.
            missing = true;
            ++state().errors;
            PTV_EIN(22819);
            put_text(n);
            both_buffer();
            continue;
        }
        order.push_back(m);
    }
    // No question while a journal is finished: the keys are the run's.
    state().finishing = true;
    const bool closed = close_all(order, j.action, j.done) && !missing;
    state().finishing = false;
    // A module that failed again keeps the journal for the next run; no
    // conversion starts over a project left half closed.
    if (closed) (void)plat::file_delete(kJournal);
    settle_file_index();
    return closed ? 1 : -2;
}

namespace {

int16_t convert_project() {
    State& s = state();
    const std::string project = last_part(current_folder(), 14);
    char date[8];
    DATUM(date, 8);
    if (write_headers(project, std::string(date, 8)) != 0) {
        statistics();
        return -1;
    }
    reset_counters();
    s.protocol_failed = false;

    // Survey. A module that cannot be called is named in the protocol and
    // the conversion goes on without it.
    int32_t total = 0;
    int16_t survey_failed = 0;
    for (Module& m : modules()) {
        m.work = 0;
        if (m.routine == nullptr) {
            // The window showed its line when the modules were loaded.
            missing_line(m);
            if (s.report_open) PTX_PROT();
            continue;
        }
        int16_t status = 0;
        call(m, kActionSurvey, status);
        m.work = status;
        if (status > 0) total += status;
        // A module that could not survey its data (no memory, a file it
        // cannot close) would leave them in the old form beside the others
        // converted: nothing is converted, as after a failed conversion.
        if ((status == -2 || status == -3) && survey_failed == 0) survey_failed = status;
    }
    progress_open(total);

    std::vector<Module*> worked;
    for (Module& m : modules())
        if (m.routine != nullptr && m.work > 0) worked.push_back(&m);
    const std::vector<Module*> order(worked.rbegin(), worked.rend());
    std::string names;
    for (Module* m : order) names += "module " + m->name + "\n";

    // Before the first change the journal says "roll back": whatever ends
    // the run from here on, the next run puts the old data back.
    int16_t action = kActionCommit;
    if (survey_failed != 0) {
        fatal(survey_failed);
        action = kActionRollBack;
    }
    bool journal = false;
    if (!order.empty()) {
        journal = journal_write("rollback\n" + names);
        if (!journal) {
            ++s.errors;
            both(22816);
            action = kActionRollBack;
        }
    }
    for (Module* pm : worked) {
        if (action == kActionRollBack) break;
        Module& m = *pm;
        frame_line(m, 1);
        int16_t status = 0;
        call(m, kActionConvert, status);
        frame_line(m, 2);
        both(10305);
        if (status == -1) {
            both(10330);
            action = kActionRollBack;
        } else if (status == -2 || status == -3) {
            fatal(status);
            action = kActionRollBack;
        }
    }
    // The commit starts only once the converted files are on the disk and
    // the journal says so; without that the run rolls back (the journal in
    // place still says so).
    if (action == kActionCommit && journal && (plat::flush_folder(".") != 0 || !journal_write("commit\n" + names))) {
        ++s.errors;
        both(22816);
        action = kActionRollBack;
    }
    // Modules after the one that failed never converted; they roll back too.
    both(action == kActionCommit ? 10670 : 10680);
    both(action == kActionCommit ? 10671 : 10681);
    const bool ok = close_all(order, action, {});
    // What the modules renamed into place is on the disk before the journal
    // goes; otherwise, or when a module failed to close, the journal stays
    // and the next run closes them again.
    if (journal && ok && plat::flush_folder(".") == 0) (void)plat::file_delete(kJournal);
    // Also without work: an index an earlier run could not settle is
    // brought to the folder now.
    settle_file_index();
    int16_t result;
    if (action == kActionCommit) {
        both(ok ? 10675 : 22810);
        both(10676);
        both(10310);
        result = ok ? 0 : -2;
    } else {
        both(ok ? 10685 : 22811);
        both(10686);
        result = -1;
    }
    progress_close();
    statistics();
    return result;
}

// Work memory of the run itself that cannot be had ends it as a fatal
// module status does: a journal it wrote is finished at once (rolled back,
// or committed once the commit began), else by the next run.
int16_t out_of_memory() {
    try {
        fatal(-3);
        progress_close();
        (void)finish_journal();
        statistics();
    } catch (const std::bad_alloc&) {
        ++state().errors;
    }
    state().finishing = false;
    return -1;
}

}  // namespace

int16_t module_loop(int16_t mode) {
    if (mode == 1) {
        load();
        return 0;
    }
    if (mode == 3) {
        unload();
        return 0;
    }
    if (mode != 2) return -1;
    try {
        return convert_project();
    } catch (const std::bad_alloc&) {
        return out_of_memory();
    }
}

}  // namespace conv
