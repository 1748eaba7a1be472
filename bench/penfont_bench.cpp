// bench-libs: _RUNTIME _BLOCK _VELK _PENFONT
// Stroke characters: 1,000,000 CHR_ZEI of mixed characters into a counting
// pen routine, against walking the same strokes with the same arithmetic in
// a plain loop over a decoded copy of the font (items are characters).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/syscall.h>
#include <unistd.h>

#include "block/heap.h"
#include "penfont/penfont.h"
#include "velk/cnf.h"
#include "velk/le.h"

// Phase marks for the instruction counter (a failing system call outside it).
namespace insncount {
// The first argument after the call number tells the counter whether a phase starts (1) or stops
// (2), the second names the phase. A begin and its end must pass the same number: 1 for CHR_ZEI, 2
// for the plain loop.
inline void begin(long phase) { ::syscall(9990, 1L, phase); }
inline void end(long phase) { ::syscall(9990, 2L, phase); }
}  // namespace insncount

namespace {

namespace stdfs = std::filesystem;

constexpr int kCharacters = 1000000;
// All 59 characters lie in 32 to 126, the range make_font gives a width and strokes, so no step of
// either loop falls on an empty glyph. Character 59 of the run starts again at 'V'.
const std::string kText = "Velkor 7.5 Lageplan, Achse 12: Station 0+125.40 / H=98.75 m";

struct Stroke {
    int16_t x, y;
    uint8_t flags;
};

// A font of the printable characters with 4 to 15 strokes each.
std::vector<uint8_t> make_font(std::vector<std::vector<Stroke>>& glyphs) {
    std::vector<uint8_t> r(penfont::kFontRecordSize, 0);
    glyphs.assign(257, {});
    int k = 1;
    for (int c = 0; c <= 256; ++c) {
        // Written for unprintable codes too, so that the next code's start closes the range of
        // this one. Code 32 starts at 1 and has 4 + 32 % 12 = 12 strokes, so code 33 starts at 13;
        // codes 0 to 31 also start at 1 and are empty.
        velk::put_le16(&r[28 + 4 * c], static_cast<uint16_t>(k));
        if (c < 32 || c > 126) continue;
        velk::put_le16(&r[26 + 4 * c], 60 + c % 40);
        const int n = 4 + c % 12;
        for (int i = 0; i < n; ++i) {
            // x stays within -10000 to 9999 and y within 0 to 24999, so both fit 16 bits. Strokes
            // 0, 5 and 10 of a glyph carry flag 1, which the plain loop turns into pen 0.
            const Stroke s{static_cast<int16_t>((i * 3001 + c * 17) % 20000 - 10000),
                           static_cast<int16_t>((i * 7919 + c * 31) % 25000), static_cast<uint8_t>(i % 5 == 0 ? 1 : 0)};
            glyphs[static_cast<size_t>(c)].push_back(s);
            uint8_t* p = &r[1054 + 5 * (k - 1)];
            velk::put_le16(p, static_cast<uint16_t>(s.x));
            velk::put_le16(p + 2, static_cast<uint16_t>(s.y));
            p[4] = s.flags;
            ++k;
        }
    }
    // k is already one past the last stroke, hence the minus one.
    velk::put_le16(&r[22], static_cast<uint16_t>(k - 1));
    return r;
}

class Folder {
  public:
    Folder() {
        root_ = stdfs::temp_directory_path() / "penfont_bench";
        stdfs::create_directories(root_);
        old_ = stdfs::current_path();
        stdfs::current_path(root_);
        // VELK and the working directory point at the scratch folder before the library calls that
        // follow, and both hold for the whole process.
        setenv("VELK", root_.c_str(), 1);
        _HEAP_INI();
        CNFNEU(int16_t{1});
        const std::vector<uint8_t> font = make_font(glyphs);
        // The length is passed as 16 bits, so the record must not exceed 32767 bytes.
        CNFSHR(int16_t{1}, int16_t{9000}, font.data(), static_cast<int16_t>(font.size()));
        FNT_INI();
        FNT_LES(int16_t{0});
    }
    ~Folder() {
        CNF_RESET();
        // Leaves the folder before deleting it; the error code form of remove_all reports a
        // failure without throwing out of the destructor.
        stdfs::current_path(old_);
        std::error_code ec;
        stdfs::remove_all(root_, ec);
    }
    std::vector<std::vector<Stroke>> glyphs;

  private:
    stdfs::path root_, old_;
};

// Built on the first call, so either benchmark can run alone under a filter, and the second one
// reuses the font.
Folder& folder() {
    static Folder f;
    return f;
}

// Volatile makes every pen call a real load and store, so the counting cannot be folded away.
volatile int32_t g_moves = 0;
float g_last = 0;

void identity(const float& x, const float& y, float& ox, float& oy) {
    ox = x;
    oy = y;
}
void count_pen(const float& x, const float&, const int16_t& pen) {
    g_moves = g_moves + (pen == 0 ? 1 : 0);
    g_last = x;
}

void BM_ChrZei(benchmark::State& state) {
    folder();
    const ChrTransform t = identity;
    const ChrPen p = count_pen;
    const ChrFill f = nullptr;
    // 0.8 and 0.6 form a unit vector (0.64 + 0.36 = 1), so the turn leaves lengths unchanged.
    const float advance = 1.0f, height = 2.5f, cosine = 0.8f, sine = 0.6f, tangent = 0.0f, parameter = 0.0f;
    const uint8_t no = 0;
    const int16_t normal = 0, none = 0;
    for (auto _ : state) {
        float x = 0, y = 0;
        insncount::begin(1);
        for (int i = 0; i < kCharacters; ++i) {
            const auto code = static_cast<int16_t>(static_cast<uint8_t>(kText[static_cast<size_t>(i) % kText.size()]));
            CHR_ZEI(code, x, y, advance, height, cosine, sine, no, tangent, no, normal, none, t, p, no, parameter, f);
        }
        insncount::end(1);
        benchmark::DoNotOptimize(x);
    }
    state.SetItemsProcessed(state.iterations() * kCharacters);
}
BENCHMARK(BM_ChrZei)->Iterations(1)->Unit(benchmark::kMillisecond);

// The same characters: widths, cell middle, scale, turn and pen calls.
void BM_PlainStrokes(benchmark::State& state) {
    const auto& glyphs = folder().glyphs;
    std::vector<float> widths(257, 0.0f);
    // Must match the width formula in make_font, or the two benchmarks advance differently.
    for (int c = 32; c <= 126; ++c) widths[static_cast<size_t>(c)] = static_cast<float>(60 + c % 40);
    // Volatile pointers are reloaded for each call and keep the compiler from inlining the two
    // routines into this loop.
    void (*volatile transform)(const float&, const float&, float&, float&) = identity;
    void (*volatile pen)(const float&, const float&, const int16_t&) = count_pen;
    const float advance = 1.0f, h = 2.5f, cosine = 0.8f, sine = 0.6f;
    for (auto _ : state) {
        float x = 0, y = 0;
        insncount::begin(2);
        for (int i = 0; i < kCharacters; ++i) {
            const auto c = static_cast<uint8_t>(kText[static_cast<size_t>(i) % kText.size()]);
            // For 'V' (code 86) the width is 66, so the step is 66 * 2.5 / 100 = 1.65 and the cell
            // middle moves by 0.66 in x and 0.495 in y.
            const float step = widths[c] * h / 100.0f * advance;
            const float cx = x + step * 0.5f * cosine, cy = y + step * 0.5f * sine;
            for (const Stroke& s : glyphs[c]) {
                const float gx = static_cast<float>(s.x) / 25000.0f * advance * h;
                const float gy = static_cast<float>(s.y) / 25000.0f * h;
                float ox = 0, oy = 0;
                transform(cx + gx * cosine - gy * sine, cy + gx * sine + gy * cosine, ox, oy);
                const int16_t p = (s.flags & 3) != 0 ? 0 : 1;
                pen(ox, oy, p);
            }
            // The second half step leads from the middle to the start of the next cell; for the
            // first 'V' that is 1.32, 0.99.
            x = cx + step * 0.5f * cosine;
            y = cy + step * 0.5f * sine;
        }
        insncount::end(2);
        benchmark::DoNotOptimize(x);
    }
    state.SetItemsProcessed(state.iterations() * kCharacters);
}
BENCHMARK(BM_PlainStrokes)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
