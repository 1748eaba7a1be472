// The plot job: start, site-plan reference, plot settings and the close
// that writes the plot file.
#include <algorithm>
#include <cstring>
#include <new>

#include "penfont/penfont.h"
#include "plot/plot.h"
#include "plot_state.h"
#include "plotfile/memarea.h"
#include "plotfile/objtable.h"
#include "plotfile/pltfile.h"
#include "plotfile_internal.h"
#include "velk/exec_info.h"

using namespace plot;

namespace {

// Runs a plot job from its start to the written plot file. PLFAUF sets up the object tables and
// the shared state, PLFNUL and the settings calls store values while the job runs, and PLFZU
// copies them into the file header, writes the tables and frees them. The work sits in open_job
// and close_job, so that the exported functions can catch refused memory and leave no job open.
void open_job(int16_t mode, const char* file, int32_t file_len, const char* plot_name, int32_t plot_name_len,
              int16_t& status) {
    status = -1;
    const std::string name = velk::field_string(file, std::min<int32_t>(file_len, 8));
    // A blank name is refused before anything is touched: a job still open goes on, and status
    // stays -1.
    if (name.find_first_not_of(' ') == std::string::npos) return;
    plotfile::protocol({"PLFAUF : DNAME = ", name});
    State& s = state();
    // A job still open loses its content: its tables are freed first.
    // freeing the tables of a job dropped: nothing stored
    if (s.open) (void)PLT_VERW_AUFZU(int16_t{-1});
    // Cleared before the tables are set up again, so a failure on the next line leaves no job
    // marked open.
    s.open = false;
    if (PLT_VERW_AUFZU(int16_t{0}) != 0) return;
    static_cast<void>(PLG_SET_IO(int16_t{-1}));  // a negative mode only clears: nothing is written
    reset_state();
    FNT_INI();
    velk::set_field(s.file, 8, name);
    velk::set_field(s.plot_name, 8, velk::field_string(plot_name, std::min<int32_t>(plot_name_len, 8)));
    s.open = true;
    std::string own = name;
    FTB_DATEI(int16_t{2}, own.data(), static_cast<int32_t>(own.size()));
    // Mode 0 defines a first object under the file's name at once; after other modes PLFZU fails
    // unless an object has been defined by then.
    if (mode == 0) POBDEF(int16_t{0}, s.file, 8, int16_t{0}, int16_t{0});
    status = 0;
    plotfile::protocol("PLFAUF - Ende");
}

}  // namespace

void PLFAUF(const int16_t& mode, const char* file, int32_t file_len, const char* plot_name, int32_t plot_name_len,
            const int16_t& /*unused*/, int16_t& status) {
    try {
        open_job(mode, file, file_len, plot_name, plot_name_len, status);
    } catch (const std::bad_alloc&) {
        // No job half opened: its tables are freed, the status says so.
        // freeing the tables: nothing stored
        (void)PLT_VERW_AUFZU(int16_t{-1});
        state().open = false;
        status = -1;
    }
}

void PLFNUL(const double& easting, const double& northing, const float& scale, const float& rotation) {
    State& s = state();
    s.easting = easting;
    s.northing = northing;
    s.scale = scale;
    s.rotation = rotation;
    s.flags = static_cast<int16_t>(s.flags | 2);
}

// An unknown name, or an object whose second reference is not 1, leaves the setting as it was,
// without a report.
void PLFOBJ(const char* name, int32_t name_len) {
    const std::string n = object_name(name, name_len);
    const int16_t found = PLT_OBJ_SUCH(int16_t{1}, n.data(), 8);
    if (found > 0 && PLT_OBJ_REF2(found) == 1) plotfile::plot_settings()[0] = found;
}

void PLFFRB(const int16_t& value) { plotfile::plot_settings()[1] = value; }

void PLFINF(const char* /*text*/, int32_t /*text_len*/) {}

namespace {

// Answers 0 only when every write and the closing of the file succeeded; the tables are freed in
// each case.
int16_t close_job() {
    State& s = state();
    plotfile::protocol({"PLFZU - Anfang", plotfile::fmt(plotfile::object_set(), 6)});
    int16_t rc = -1;
    end_polygon();
    if (plotfile::object_count() <= 0) {
        plotfile::fail("PLFZU : keine Objekte");
    } else {
        // The running extent goes into the current object before the loop below reads and rewrites
        // the object records.
        store_extent(plotfile::current_object());
        for (int32_t n = 1; n <= plotfile::object_count(); ++n) {
            PltObject o{};
            if (PLT_OBJ_SATZ(int16_t{0}, n, o) != 0 || o.state != 1) continue;
            o.graphic = static_cast<uint8_t>(TYP_GRAFIK(o.type));
            PLT_OBJ_SATZ(int16_t{1}, n, o);
        }
        if (PLT_DATEI_AUF(s.file, 8) != 0) {
            plotfile::fail("PLFZU : Datei nicht ge\224ffnet");
        } else {
            PltHeader& h = plotfile::header();
            std::memcpy(h.name, s.plot_name, 8);
            // Fields start at 0, 9, 18, 27 and 38; the blanks set first remain as gaps between
            // them, and the last field ends at 38 + 2 = 40.
            char ident[40];
            std::memset(ident, ' ', sizeof ident);
            PRGVER(ident, 8, int16_t{2});
            PRGVER(ident + 9, 8, int16_t{1});
            std::memcpy(ident + 18, "DRAFTER ", 8);
            plotfile::VERS_DRAFTER(ident + 27, 8, 0);
            PRGVER(ident + 38, 2, int16_t{3});
            std::memcpy(h.ident, ident, sizeof ident);
            h.flags = s.flags;
            h.scale = s.scale;
            h.rotation = s.rotation;
            h.easting = s.easting;
            h.northing = s.northing;
            // The box starts inverted, so the first point merged by minimum and maximum replaces
            // all four values.
            h.box[0] = h.box[1] = 1e10f;
            h.box[2] = h.box[3] = -1e10f;
            bool ok = PLT_TAB(int16_t{-2}) == 0 && PLT_TAB(int16_t{2}) == 0;
            // The chain stops at the first failed step, but the file is closed below even then.
            ok = ok && PLG_SET_IO(int16_t{2}) == 0 && PLT_TAB(int16_t{1}) == 0 && PLG_SET_IO(int16_t{1}) == 0;
            PLT_TAB(int16_t{-1});
            const bool closed = PLT_DATEI_ZU() == 0;
            if (ok && closed) {
                rc = 0;
            } else {
                plotfile::fail("beim Schreiben PLT-Datei");
            }
        }
    }
    // The result of freeing the tables is only logged; the caller gets rc, which tells about the
    // file.
    const int16_t status = PLT_VERW_AUFZU(int16_t{-1});
    s.open = false;
    plotfile::protocol({"PLFZU -Ende", plotfile::fmt(status, 6)});
    return rc;
}

}  // namespace

int16_t PLFZU() {
    try {
        return close_job();
    } catch (const std::bad_alloc&) {
        // A file half written is dropped (the previous plot stays) and the
        // job ends, as for a failed write.
        plotfile::abandon_file();
        // freeing the tables: nothing stored
        (void)PLT_VERW_AUFZU(int16_t{-1});
        state().open = false;
        return -1;
    }
}
