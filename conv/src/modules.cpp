// The module loop: survey, convert, then commit or roll back every module
// with work, in reverse order. A journal in the project records a commit or
// roll-back under way, so an interrupted one is finished at the next start.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "conv/conv75.h"
#include "filesys/dll.h"
#include "state.h"
#include "velk/dates.h"
#include "velk/ptv.h"
#include "velk/texts.h"

namespace conv {

namespace {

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
    PTVEIN(m.missing);
    put_text(m.missing == 10710 ? m.name + ".DLL" : m.name);
}

void frame_line(const Module& m, int16_t which) {
    PTVEIN(10600);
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
// "done" line per module closed. Written through to the disk before the
// first module is called.
bool journal_write(const std::string& content, bool append) {
    std::FILE* f = std::fopen(kJournal, append ? "ab" : "wb");
    if (f == nullptr) return false;
    const bool ok = std::fwrite(content.data(), 1, content.size(), f) == content.size() && std::fflush(f) == 0;
    return std::fclose(f) == 0 && ok;
}

Module* find(const std::string& name) {
    for (Module& m : modules())
        if (m.name == name) return &m;
    return nullptr;
}

// Calls a module's commit (3) or roll-back (4); false when it failed. A
// failure the module counted itself is not counted again.
bool close_module(Module& m, int16_t action) {
    const int16_t before = state().errors;
    int16_t status = 0;
    m.routine(action, status);
    if (status >= 0) return true;
    if (state().errors == before) ++state().errors;
    PTVEIN(action == 3 ? int16_t{22812} : int16_t{22813});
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
        if (!close_module(*m, action)) ok = false;
        journal_write("done " + m->name + "\n", true);
    }
    return ok;
}

}  // namespace

int16_t finish_journal() {
    std::ifstream in(kJournal);
    if (!in) return 0;
    std::string action_word;
    std::getline(in, action_word);
    const int16_t action = action_word == "commit" ? 3 : action_word == "rollback" ? 4 : 0;
    std::vector<std::string> names, done;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("module ", 0) == 0) names.push_back(line.substr(7));
        if (line.rfind("done ", 0) == 0) done.push_back(line.substr(5));
    }
    in.close();
    if (action == 0) return -1;
    if (!loaded()) load();
    std::vector<Module*> order;
    for (const std::string& n : names) {
        Module* m = find(n);
        if (m == nullptr || m->routine == nullptr) return -1;  // cannot finish: keep the journal
        order.push_back(m);
    }
    PTVEIN(action == 3 ? int16_t{22814} : int16_t{22815});
    put_text(last_part(current_folder(), 14));
    both_buffer();
    const bool ok = close_all(order, action, done);
    if (!ok) return -1;
    std::remove(kJournal);
    return 1;
}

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

    // Survey. A module that cannot be called is an error of this project.
    int32_t total = 0;
    for (Module& m : modules()) {
        m.work = 0;
        if (m.routine == nullptr) {
            // The window showed its line when the modules were loaded.
            ++s.errors;
            missing_line(m);
            if (s.report_open) PTX_PROT();
            continue;
        }
        int16_t status = 0;
        m.routine(int16_t{0}, status);
        m.work = status;
        if (status > 0) total += status;
    }
    progress_open(total);

    int16_t action = 3;
    std::vector<Module*> worked;
    for (Module& m : modules()) {
        if (m.routine == nullptr || m.work <= 0) continue;
        worked.push_back(&m);
        frame_line(m, 1);
        int16_t status = 0;
        m.routine(int16_t{1}, status);
        frame_line(m, 2);
        both(10305);
        if (status == -1) {
            both(10330);
            action = 4;
        } else if (status == -2 || status == -3) {
            const int16_t n = status == -2 ? 10340 : 10350;
            message(n, kAbortInsert);
            ++s.errors;
            both(n);
            action = 4;
        }
        if (action == 4) break;
    }
    // Modules after the one that failed never converted; they roll back too.
    if (action == 4) {
        worked.clear();
        for (Module& m : modules())
            if (m.routine != nullptr && m.work > 0) worked.push_back(&m);
    }
    both(action == 3 ? 10670 : 10680);
    both(action == 3 ? 10671 : 10681);

    std::vector<Module*> order(worked.rbegin(), worked.rend());
    std::string journal = action == 3 ? "commit\n" : "rollback\n";
    for (Module* m : order) journal += "module " + m->name + "\n";
    bool ok = true;
    if (!order.empty() && !journal_write(journal, false)) {
        // Without a journal a crash could leave the project half closed:
        // roll back instead of deleting the old data.
        ++s.errors;
        ok = false;
    }
    if (ok) {
        ok = close_all(order, action, {});
        std::remove(kJournal);
    } else if (action == 3) {
        action = 4;
        both(10680);
        both(10681);
        ok = close_all(order, action, {});
    }
    int16_t result;
    if (action == 3) {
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

}  // namespace conv
