// The print device: printers from the settings, and print jobs whose pages
// are recorded as drawing calls in device pixels and written as one PDF per
// job when the job ends. A printer either writes its PDF files into a folder
// or hands each one to the system's print spooler (`lp`, argument vector).
//
// Printer list (settings): a text file named by the environment variable
// VELK_PRINTERS, else PRINTERS.INI in the folder named by VELK. One section
// per printer:
//   [Name]
//   folder=/path/for/pdf   or   lp=queue name
//   dpi=300                resolution (both directions)
//   paper=210x297          printable page in millimetres
//   offset=5x5             unprintable margin in millimetres (optional)
//   minextent=100x100      smallest user paper, millimetres (optional)
//   maxextent=1000x2000    largest user paper, millimetres (optional; 0 = unknown)
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#pragma GCC visibility push(default)
namespace plat::print {

struct Printer {
    std::string name;      // code page 850
    std::string folder;    // host path, when the PDF goes into a folder
    std::string lp_queue;  // when the PDF goes to the spooler
    int32_t dpi = 300;
    double paper_w_mm = 210.0, paper_h_mm = 297.0;
    double offset_x_mm = 0.0, offset_y_mm = 0.0;
    double min_w_mm = 0.0, min_h_mm = 0.0;
    double max_w_mm = 0.0, max_h_mm = 0.0;
};

// The printers of the settings, in their order; empty when there are none.
std::vector<Printer> printers();
// The printer of that name (compared without regard to case); false if none.
bool printer_find(std::string_view name, Printer& out);

// Results of the device: 0, or one of these.
constexpr int32_t kNoDevice = -1;     // no such job
constexpr int32_t kNoPdf = -2;        // the PDF could not be drawn
constexpr int32_t kWriteFailed = -3;  // the file could not be written or placed
constexpr int32_t kSpoolFailed = -4;  // lp could not be started or failed

struct Rgb {
    uint8_t r = 0, g = 0, b = 0;
};

// Starts a job. `file` (host path, may be empty): the PDF goes there instead
// of to the printer's folder or spooler. Result: a job handle (> 0).
[[nodiscard]] int32_t job_open(const Printer& printer, std::string_view file, std::string_view title,
                               int32_t copies = 1);
// Pages are `w_mm` x `h_mm`; coordinates are device pixels at the printer's
// resolution, y downwards from the top left corner.
[[nodiscard]] int32_t page_begin(int32_t job, double w_mm, double h_mm);
[[nodiscard]] int32_t page_end(int32_t job);
// Text in code page 850, DejaVu Sans Mono, `x`,`y` the top left of the cell.
[[nodiscard]] int32_t text(int32_t job, int32_t x, int32_t y, std::string_view cp850, int32_t height,
                           int32_t cell_width, Rgb colour);
// The same for characters given by their Unicode code points.
[[nodiscard]] int32_t text_unicode(int32_t job, int32_t x, int32_t y, std::u32string_view chars, int32_t height,
                                   int32_t cell_width, Rgb colour);
// A polyline; `cap` and `join` 0 round, 1 flat/bevel, 2 square/mitre.
[[nodiscard]] int32_t polyline(int32_t job, const std::vector<int32_t>& xy, int32_t width, Rgb colour, int cap,
                               int join);
// A filled polygon (even-odd rule) or rectangle.
[[nodiscard]] int32_t polygon(int32_t job, const std::vector<int32_t>& xy, Rgb colour);
// Clipping: a polygon (winding rule), or none when `xy` is empty.
[[nodiscard]] int32_t clip(int32_t job, const std::vector<int32_t>& xy);
// How an image is stretched to its rectangle. Plain (colour on colour):
// each device pixel takes the image pixel at its centre, so enlarging
// replicates pixels and shrinking drops them. Smooth (halftone): where an
// image has more pixels than its rectangle's side, each device pixel takes
// the rounded average (per channel) of the image pixels falling into it;
// where it has fewer, pixels are replicated as in the plain mode.
enum class Stretch : int32_t { kPlain = 0, kSmooth = 1 };
// A raster image of 32-bit pixels (0xAARRGGBB premultiplied, rows top row
// first) drawn into the rectangle (x, y, w, h); a negative w or h mirrors.
[[nodiscard]] int32_t image(int32_t job, int32_t x, int32_t y, int32_t w, int32_t h, int32_t pixel_w, int32_t pixel_h,
                            const std::vector<uint32_t>& pixels, Stretch stretch = Stretch::kPlain);
// Draws the job's last page into `w` x `h` pixels (0xAARRGGBB, top row
// first) on the background colour, lines and edges without smoothing (only
// images stretched smooth get mixed colours); the page's calls are dropped afterwards.
int32_t page_pixels(int32_t job, int32_t w, int32_t h, Rgb background, std::vector<uint32_t>& out);
// Ends the job: draws the recorded pages into a PDF written under a new name
// and renamed into place, then hands it to the spooler when the printer has
// one. 0 or a negative result; the job is gone in every case.
[[nodiscard]] int32_t job_close(int32_t job);
// Ends the job as an enhanced metafile written to the open file `handle`
// (every page drawn over the first, the description in the header). 0 or
// kWriteFailed; the job is gone in every case.
[[nodiscard]] int32_t job_close_emf(int32_t job, int32_t handle, std::u16string_view description);
// Drops a job without writing anything.
void job_abort(int32_t job);

// Pages recorded so far, and the drawing calls on the last one (for tests).
int32_t job_pages(int32_t job);
int32_t page_calls(int32_t job);
// For tests: the path of the last PDF written (host path), and the pages
// and texts (code page 850, in drawing order) of the last job that ended.
std::string last_output();
int32_t last_pages();
std::vector<std::string> last_texts();
// For tests: drops every job.
void print_reset();

}  // namespace plat::print
#pragma GCC visibility pop
