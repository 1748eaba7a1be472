// Trench widths of pipes and the geometry of open channel profiles.
#include "kanal/trench.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "internal.h"
#include "screen/textout.h"
#include "velk/texts.h"

namespace {

constexpr int16_t kTxtWarning = 9865, kTxtWidth = 9866;

std::string text_line(int16_t n) {
    char buf[80];
    std::memset(buf, ' ', sizeof buf);
    int16_t length = 0;
    PTZEIL(n, buf, sizeof buf, int16_t{sizeof buf}, length);
    std::string s(buf, static_cast<size_t>(length > 0 ? std::min<int16_t>(length, 80) : 0));
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// The "#" runs of the line filled in order; a run with a point takes a
// number with as many decimals as it has "#" after the point.
std::string filled(std::string line, const std::string* values, size_t count) {
    size_t at = 0;
    for (size_t i = 0; i < count; ++i) {
        at = line.find('#', at);
        if (at == std::string::npos) break;
        size_t end = at;
        while (end < line.size() &&
               (line[end] == '#' || (line[end] == '.' && end + 1 < line.size() && line[end + 1] == '#')))
            ++end;
        line.replace(at, end - at, values[i]);
        at += values[i].size();
    }
    return line;
}

std::string two_decimals(float v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f", static_cast<double>(v));
    return buf;
}

float minimum(const MAS_SATZ& r) {
    const float d = r.outside / 1000.0f;
    const float beta = r.slope;
    const bool vertical = beta == 90.0f, flat = beta <= 60.0f;
    if ((r.flags & 2) == 0) {
        const float dn = 0.9f * d;
        if (dn <= 0.225f) return d + 0.40f;
        if (flat) return d + 0.40f;
        if (dn <= 0.35f) return d + 0.50f;
        if (dn <= 0.70f) return d + 0.70f;
        if (dn <= 1.20f) return d + 0.85f;
        return d + 1.00f;
    }
    if (d <= 0.40f) return d + 0.40f;
    if (d > 1.40f) return d + 1.00f;
    if (flat) return d + 0.40f;
    if (d <= 0.80f) return d + 0.70f;
    return vertical ? d + 0.85f : d + 0.70f;
}

}  // namespace

int16_t MAS_INI(const int16_t& /*mode*/, MAS_SATZ& r) {
    std::memset(&r, 0, sizeof r);
    std::memset(r.name1, ' ', sizeof r.name1);
    std::memset(r.name2, ' ', sizeof r.name2);
    r.slope = 90.0f;
    r.slope2 = 90.0f;
    return 0;
}

float MINBREI(const int16_t& /*mode*/, const MAS_SATZ& r) {
    const float b = minimum(r);
    if ((r.flags & 1) == 0) return b;
    const float s = r.outside / 1000.0f + r.left + r.right;
    if (b > s && (r.flags & 4) == 0) {
        const std::string warning = text_line(kTxtWarning);
        const std::string values[3] = {two_decimals(s), two_decimals(b), (r.flags & 2) != 0 ? "DIN 4124" : "EN 1610"};
        const std::string width = filled(text_line(kTxtWidth), values, 3);
        TNOU(warning.data(), static_cast<int32_t>(warning.size()));
        TNOU(width.data(), static_cast<int32_t>(width.size()));
    }
    return s;
}

float PKZ_BREI(const int16_t& mode, const int16_t& code, const int16_t& height) {
    const float h = height / 1000.0f;
    if (mode == 4) return h;
    if (code < 40 || code > 49) return 0;
    const float run = code <= 44 ? h : 1.5f * h;
    static const float kBottom[5] = {1.0f, 1.5f, 2.0f, 0.6667f, 0.0f};
    switch (mode) {
        case 1: return kBottom[(code - 40) % 5] * h;
        case 2: return run == 0 ? 0.0f : static_cast<float>(std::atan(h / run) * 180 / std::acos(-1.0));
        case 3: return run;
        default: return 0;
    }
}

float PKZ_WERT(const int16_t& /*mode*/, const int16_t& code, const int16_t& height) {
    return PKZ_BREI(int16_t{1}, code, height) + 2 * PKZ_BREI(int16_t{3}, code, height);
}
