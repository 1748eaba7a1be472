// Texts of a site-plan benchmark: the same short text at random places.
#pragma once

#include <cstring>
#include <random>

#include "sitelib/textrecords.h"

namespace site_texts {

// n texts "Haus 7" of 2 m at places drawn by `at`, in the text file of a
// layer, with its parameter record written first.
inline void write(int16_t file, int32_t n, std::mt19937& rng, std::uniform_real_distribution<double>& at) {
    const int16_t k0 = 0;
    sitelib::TextParameters p{};
    p.version = sitelib::kTextVersionWritten;
    p.factor = 1.0f;
    TXT_PSHR(file, p);
    for (int32_t i = 0; i < n; ++i) {
        sitelib::TextRecord t{};
        TXT_DINI(t);
        t.x = at(rng);
        t.y = at(rng);
        t.style.size = 2.0f;
        t.style.width = 1.0f;
        t.style.cosine = 1.0f;
        t.characters = 6;
        std::memcpy(t.text, "Haus 7", 6);
        TXT_ABM32(t);
        int16_t record = 0;
        TXT_DSHR32(k0, file, record, int16_t{1}, t, p.factor);
    }
}

}  // namespace site_texts
