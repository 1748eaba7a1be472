// Output targets without the output mask: the ASCII file with page breaks,
// the print control file and printer profiles, opened by name
// (DRU_AUSGDDAT, DRU_AUSGDNAM and the converter's DRU_AUSGDDAT_UMFORM).
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <string>
#include <utility>

#include "dindex/dindex.h"
#include "druck/druck.h"
#include "filesys/fileio.h"
#include "filesys/fnames.h"
#include "gdiprn/device.h"
#include "job.h"
#include "screen/textout.h"

namespace druck {
namespace {

constexpr int16_t kMsgFileTooNarrow = 275;

std::string name_of(const char* name, int32_t name_len) {
    if (name == nullptr || name_len <= 0) return "";
    return trimmed(std::string_view(name, static_cast<size_t>(name_len)));
}

bool is_null_device(const std::string& name) {
    std::string upper = name;
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
    return upper == "NUL";
}

}  // namespace

// Line width for the needed columns (the last step of opening a target).
void widen_for_needed_columns() {
    Job& j = job();
    const auto f = static_cast<size_t>(std::clamp<int16_t>(j.ifont, 1, 4));
    if (!j.needed_flag || j.mspalt[f] >= j.needed) return;
    if (is_control_file())
        j.mspalt[f] = std::min<int16_t>(j.needed, kMaxControlWidth);
    else
        DLRAND(static_cast<int16_t>(j.needed - j.mspalt[f]));
}

namespace {

constexpr int16_t kMsgPrinterTooNarrow = 274;
constexpr int16_t kMsgNoNarrowFont = 268;
constexpr int16_t kMsgOldEntry = 286;

// The needed columns against a target's two fonts: the normal font when it
// reaches them, else the narrow one; false (with the message) when neither.
bool choose_font(int16_t normal, int16_t narrow, int16_t too_narrow_text) {
    Job& j = job();
    if (normal + j.irand[1] >= j.needed) {
        j.ifont = 1;
        return true;
    }
    if (narrow + j.irand[2] >= j.needed) {
        j.ifont = 2;
        return true;
    }
    message(0, too_narrow_text, std::to_string(j.needed));
    j.lback = true;
    return false;
}

}  // namespace

int16_t dausgab(int16_t target, const std::string& name, const std::string& description, int16_t first_page) {
    Job& j = job();
    if (!j.active) return -4;
    end_open_target();
    const bool file_target = target == kControlFile || target == kAsciiFile;
    if (target == kAsciiFile && j.needed_flag) {
        j.mspalt[1] = DR_SEITINFO(1, -1, 1);
        j.mspalt[2] = DR_SEITINFO(1, -1, 2);
        if (!choose_font(j.mspalt[1], j.mspalt[2], kMsgFileTooNarrow)) return -1;
    } else if (!file_target) {
        if (j.needed_flag && !choose_font(DR_SEITINFO(1, target, 1), DR_SEITINFO(1, target, 2), kMsgPrinterTooNarrow))
            return -1;
        std::string normal, narrow;
        const int16_t fonts = profile_fonts(static_cast<int16_t>(target & 0x7fff), j.ifont, normal, narrow);
        if (fonts < 0) {
            if (fonts == -3) message(0, kMsgNoNarrowFont);
            j.lback = true;
            return -1;
        }
    }
    if (file_target) {
        j.kenndr = target;
        j.datein = name;
        if (!trimmed(description).empty()) {
            j.description = fit(description, 40);
            // Told there; the list is written all the same, it loses nothing.
            (void)register_description(name, j.description);
        }
        const int16_t mode = is_null_device(name) ? int16_t{3} : int16_t{2};
        if (DINFILE(0, mode) != 0) {
            // the open failed: nothing written to it
            (void)close_target_file();
            j.lback = true;
            return -3;
        }
    } else {
        if ((target & kRedirect) != 0) j.datein = name;
        if (start_printer(target, 1) != 0) {
            j.lback = true;
            return -2;
        }
    }
    widen_for_needed_columns();
    j.page = first_page;
    if (!j.ldwahl) {
        j.lback = true;
        return -5;
    }
    j.lback = false;
    return 0;
}

// A file begun is removed, an older one kept.
int16_t target_refused(bool file_target) {
    Job& j = job();
    if (j.ldwahl && is_file_target()) {
        j.output_failed = true;
        // the job is stopped and its failure told already
        (void)close_target_file();
    }
    j.lback = true;
    return file_target ? int16_t{-3} : int16_t{-2};
}

int16_t close_target_file() {
    Job& j = job();
    const int16_t closed = j.iu > 0 ? C_CLOSE(j.iu) : int16_t{0};
    j.iu = 0;
    j.ldwahl = false;
    // C_CLOSE answers the error code of a failed close as it is (positive).
    int16_t rc = closed == 0 ? int16_t{0} : closed < 0 ? closed : static_cast<int16_t>(-closed);
    if (!j.output_temp.empty()) {
        // Only a whole list takes the place of the older file: after a
        // failed write the older one stays as it was. No copy of the names
        // is made, so a job that ends for want of memory still ends here.
        std::string& temp = j.output_temp;
        std::string& target = j.output_target;
        if (rc == 0 && !j.output_failed) {
            const int16_t copied = C_COPY(temp.data(), static_cast<int32_t>(temp.size()), target.data(),
                                          static_cast<int32_t>(target.size()));
            if (copied != 0) rc = copied < 0 ? copied : static_cast<int16_t>(-copied);
        }
        // Best effort: the answer above tells whether the target holds the
        // list; a temporary that stays holds nothing the user lacks.
        (void)C_UNLINK(temp.data(), static_cast<int32_t>(temp.size()));
        j.output_temp.clear();
        j.output_target.clear();
    }
    j.output_failed = false;
    return rc;
}

int16_t close_output(int16_t target, const std::string& file) {
    Job& j = job();
    if (target == kControlFile || target == kAsciiFile) {
        const bool had_file = j.iu > 0;
        const int16_t closed = close_target_file();
        if (had_file && !file.empty()) UPDEINT(0, file.data(), static_cast<int32_t>(file.size()));
        // The last lines may not have reached the disk: told as a failed write.
        if (closed < 0) {
            write_failed(closed);
            return -1;
        }
    } else if (DRU_JOBRUNNING() != 0) {
        (void)DRU_BL_END();  // DRU_END below answers whether the pages got out
        // The job never started, the PDF could not be written or the spooler
        // refused it: the list never reached the printer, and the user must
        // know; no file was written to register.
        if (DRU_END() != 0) {
            message(0, kMsgNotPrinted);
            return -1;
        }
        if ((target & kRedirect) != 0 && !file.empty())
            UPDEINT(0, file.data(), static_cast<int32_t>(file.size()));  // the printer's own file
    }
    return 0;
}

void end_open_target() {
    Job& j = job();
    if (!j.ldwahl) return;
    // The page is ended on the old target, in its font: the new target's
    // value may be set already.
    const int16_t target = j.kenndr, font = j.ifont;
    j.kenndr = j.open_target;
    j.ifont = j.open_font;
    if (j.lkopf) DSWECHS(-3);
    // a failure is told there (264) and stops the job
    (void)close_output(j.open_target, j.open_file);
    j.kenndr = target;
    j.ifont = font;
    j.ldwahl = false;
    j.control_started = false;
    j.lkopf = false;
}

}  // namespace druck

using druck::Job;
using druck::job;

VELK_EXPORT int16_t DWOHIN(const int16_t&, const int16_t&) {
    Job& j = job();
    int16_t mode = 1;
    try {
        druck::dwahl(mode);
    } catch (const std::bad_alloc&) {
        // As a target that failed: no file is left open for it.
        druck::target_refused(true);
    }
    const bool cancelled = j.lback;
    j.lback = false;
    return cancelled ? int16_t{-1} : int16_t{0};
}

VELK_EXPORT int16_t DRU_AUSGDDAT(const int16_t& kind, char* name, int32_t name_len, const char* description,
                                 int32_t description_len, const int16_t& first_page) try {
    int16_t target = 0;
    if (kind == 0)
        target = druck::kControlFile;
    else if (kind == 1)
        target = druck::kAsciiFile;
    else
        return -1;
    return druck::dausgab(target, druck::name_of(name, name_len), druck::name_of(description, description_len),
                          first_page);
} catch (const std::bad_alloc&) {
    return druck::target_refused(true);
}

VELK_EXPORT int16_t DRU_AUSGDNAM(const char* profile, int32_t profile_len, char* name, int32_t name_len,
                                 const char* description, int32_t description_len, const int16_t& first_page) try {
    char wanted[40] = {};
    std::memcpy(wanted, profile, static_cast<size_t>(std::clamp<int32_t>(profile_len, 0, 40)));
    // Blank-padded names compare as their text.
    for (int i = 39; i >= 0 && (wanted[i] == ' ' || wanted[i] == '\0'); --i) wanted[i] = '\0';
    const int16_t number = DRU_PROFNUMMER(wanted, 40);
    if (number < 0) return number;
    if (number == 0) return -1;
    const std::string file = druck::name_of(name, name_len);
    const auto target = static_cast<int16_t>(file.empty() ? number : (number | druck::kRedirect));
    return druck::dausgab(target, file, druck::name_of(description, description_len), first_page);
} catch (const std::bad_alloc&) {
    return druck::target_refused(false);
}

VELK_EXPORT int16_t DAUSGD(const int16_t& kind, char* name, int32_t name_len, const int16_t&,
                           const int16_t& first_page) try {
    druck::message(1, druck::kMsgOldEntry);
    const std::string file = druck::name_of(name, name_len);
    int16_t target = kind;
    if (kind == 3 && file.size() > 1) target = druck::kAsciiFile;
    return druck::dausgab(target, file, "", first_page);
} catch (const std::bad_alloc&) {
    return druck::target_refused(kind == 0 || kind == 3);
}

VELK_EXPORT int16_t DINFILE(const int16_t&, const int16_t& open_mode) try {
    Job& j = job();
    druck::end_open_target();
    if (j.kenndr == druck::kAsciiFile && j.ifont == 2) {
        const int16_t ln = DR_SEITINFO(0, -1, 1), ls = DR_SEITINFO(0, -1, 2);
        j.mzeil = ls;
        if (!j.short_head && ln != ls && ln > 0) {
            const int h = j.company_count + 3;
            const int r = static_cast<int>(std::lround(static_cast<double>(h) * ls / ln - h));
            j.mzeil = static_cast<int16_t>(ls - r);
        }
    }
    if (druck::is_control_file()) j.irand = {0, 1, 1, 1, 1};
    std::string name = j.datein;
    // Taken before the file is opened: nothing after the open needs memory.
    std::string open_file = druck::trimmed(j.datein);
    int16_t handle = 0;
    if (open_mode == 3) {
        const int16_t access = 2;
        handle = C_OPEN(name.data(), static_cast<int32_t>(name.size()), access);
        if (handle > 0 && C_LSEEK(handle, 0, 2) < 0) {
            (void)C_CLOSE(handle);  // nothing written to it yet: nothing to lose
            BEEP();
            return -1;
        }
        if (handle <= 0) return -1;
    } else {
        // A list created over a file that holds data is written beside it
        // (the last character of its name becomes "$") and takes its place
        // only when closed whole: a list that fails keeps the older file.
        // A new name, an empty file or a device is written in place.
        std::string target = druck::trimmed(name), temp = target;
        const int32_t size = target.empty() || druck::is_null_device(target)
                                 ? 0
                                 : GETFS(target.data(), static_cast<int32_t>(target.size()));
        // Any answer but a size or "no such file" (memory refused) leaves
        // open whether an older file is there: it is not written in place.
        if (size < -1) {
            BEEP();
            return -1;
        }
        const bool beside = size > 0;
        if (beside) {
            // An older file the list may not replace is refused at once, as
            // creating it in place would be.
            const int16_t write = 1, flags = 0, existing = 0x11;
            const int16_t older = XOPEN(target.data(), static_cast<int32_t>(target.size()), write, flags, existing);
            if (older <= 0) {
                BEEP();
                return -1;
            }
            (void)C_CLOSE(older);  // opened only to test it: nothing written
            temp.back() = temp.back() == '$' ? '~' : '$';
        }
        const int16_t attributes = 0;
        handle = beside ? C_CREAT(temp.data(), static_cast<int32_t>(temp.size()), attributes)
                        : C_CREAT(name.data(), static_cast<int32_t>(name.size()), attributes);
        if (handle <= 0) {
            BEEP();
            return -1;
        }
        if (beside) {
            j.output_temp = std::move(temp);
            j.output_target = std::move(target);
        }
    }
    j.output_failed = false;
    j.iu = handle;
    j.ldwahl = true;
    j.open_target = j.kenndr;
    j.open_font = j.ifont;
    j.open_file = std::move(open_file);
    return 0;
} catch (const std::bad_alloc&) {
    // Refused before the file was opened: nothing is open for it.
    BEEP();
    return -1;
}

VELK_EXPORT int16_t DRU_AUSGDDAT_UMFORM(const int16_t& kind, char* name, int32_t name_len,
                                        const int16_t& first_page) try {
    Job& j = job();
    if (!j.active) return -4;
    if (kind == 0) {
        j.kenndr = druck::kControlFile;
        j.datein = druck::name_of(name, name_len);
        if (DINFILE_UMFORM() != 0) {
            // the open failed: nothing written to it
            (void)druck::close_target_file();
            j.lback = true;
            return -3;
        }
    }
    j.page = first_page;
    if (!j.ldwahl) {
        j.lback = true;
        return -5;
    }
    return 0;
} catch (const std::bad_alloc&) {
    return druck::target_refused(true);
}

VELK_EXPORT int16_t DINFILE_UMFORM() try {
    Job& j = job();
    if (druck::is_control_file()) j.irand = {0, 1, 1, 1, 1};
    if (j.ldwahl) {
        if (j.control_started) DSWECHS(-3);
        // The protocol before it did not reach its file whole: told, and
        // the new one is not opened as if all were well.
        if (const int16_t closed = druck::close_target_file(); closed != 0) {
            j.control_started = false;
            j.lkopf = false;
            druck::write_failed(closed);
            return -1;
        }
        j.control_started = false;
        j.lkopf = false;
    }
    std::string name = j.datein;
    const int16_t attributes = 0;
    const int16_t handle = C_CREAT(name.data(), static_cast<int32_t>(name.size()), attributes);
    if (handle <= 0) {
        BEEP();
        return -1;
    }
    j.iu = handle;
    j.ldwahl = true;
    return 0;
} catch (const std::bad_alloc&) {
    // Refused before the file was created: nothing is open for it.
    BEEP();
    return -1;
}
