// Test helpers shared by the printer layer's and the print job's tests:
// profile records, a printer list in the settings, and reading back the PDF.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "gdiprn/device.h"
#include "platform/printdev.h"
#include "screen/window.h"
#include "screen_fixture.h"
#include "velk/abi.h"
#include "velk/cnf.h"
#include "velk/help.h"
#include "velk/le.h"
#include "velk/msgbox.h"
#include "velk/ptv.h"

namespace profile_fixture {

// Help, message boxes, the masks with `answer` as the input object of the
// message loop, the configuration store and the print state start afresh
// (the heap and the screen run already).
inline void start_print_layer(PozHandler answer) {
    velk::help::reset();
    velk::msgbox::reset();
    const int16_t reserved = 0, options = 0;
    BFINI(reserved, options);
    ASSERT_NO_FATAL_FAILURE(screen_test::add_input_object(answer));
    CNF_RESET();
    velk::ptv::reset();
    gdiprn::reset_device();
    plat::print::print_reset();
}

struct ProfileSpec {
    std::string name = "Ordner";
    std::string printer = "PDF-Ordner";
    int16_t normal_columns = 96, narrow_columns = 132;
    int16_t normal_lines = 66, narrow_lines = 80;
    int32_t normal_height = 40, narrow_height = 30;  // device pixels at 300 dpi
    int16_t platform = 0;
    int16_t settings_length = gdiprn::kSettingsSize;
    float left_margin = 10.0f, top_margin = 10.0f;
};

// A 552-byte record; with settings, `settings` holds them and offset 528
// points to it.
inline std::vector<uint8_t> profile_record(const ProfileSpec& s, std::vector<uint8_t>& settings) {
    std::vector<uint8_t> r(gdiprn::kProfileSize, 0);
    std::memcpy(r.data() + gdiprn::kProfileName, s.name.data(), std::min<size_t>(s.name.size(), 40));
    std::memcpy(r.data() + gdiprn::kProfilePrinter, s.printer.data(), std::min<size_t>(s.printer.size(), 259));
    const char face[] = "DejaVu Sans Mono";
    for (int font : {gdiprn::kProfileNormalFont, gdiprn::kProfileNarrowFont}) {
        const bool normal = font == gdiprn::kProfileNormalFont;
        velk::put_le32(r.data() + font + gdiprn::kFontHeight,
                       static_cast<uint32_t>(-(normal ? s.normal_height : s.narrow_height)));
        velk::put_le32(r.data() + font + gdiprn::kFontWidth, static_cast<uint32_t>((normal ? 25 : 18)));
        std::memcpy(r.data() + font + gdiprn::kFontFace, face, sizeof face);
    }
    velk::put_le16(r.data() + gdiprn::kProfileNormalColumns, static_cast<uint16_t>(s.normal_columns));
    velk::put_le16(r.data() + gdiprn::kProfileNormalLines, static_cast<uint16_t>(s.normal_lines));
    velk::put_le16(r.data() + gdiprn::kProfileNarrowColumns, static_cast<uint16_t>(s.narrow_columns));
    velk::put_le16(r.data() + gdiprn::kProfileNarrowLines, static_cast<uint16_t>(s.narrow_lines));
    velk::put_f32(r.data() + gdiprn::kProfileTopMargin, s.top_margin);
    velk::put_f32(r.data() + gdiprn::kProfileLeftMargin, s.left_margin);
    velk::put_f32(r.data() + gdiprn::kProfilePageWidth, 20.0f);
    velk::put_f32(r.data() + gdiprn::kProfilePageHeight, 28.7f);
    velk::put_le16(r.data() + gdiprn::kProfilePlatform, static_cast<uint16_t>(s.platform));
    velk::put_le16(r.data() + gdiprn::kProfileSettingsLength, static_cast<uint16_t>(s.settings_length));
    settings.assign(static_cast<size_t>(std::max<int16_t>(s.settings_length, 0)), 0);
    if (!settings.empty()) {
        std::memcpy(settings.data(), "VDM1", 4);
        velk::put_le32(r.data() + gdiprn::kProfileSettingsAddress, velk::to_addr(settings.data()));
    }
    return r;
}

// Appends a profile to the store; its number.
inline int16_t add_profile(const ProfileSpec& s) {
    std::vector<uint8_t> settings;
    std::vector<uint8_t> rec = profile_record(s, settings);
    if (DRU_ADDTYP(rec.data()) != 0) return -1;
    return static_cast<int16_t>(velk::get_le16(rec.data()));
}

// The printer list of the settings (PRINTERS.INI in `velk_dir`).
inline void write_printers(const std::string& velk_dir, const std::string& text) {
    std::ofstream(velk_dir + "/PRINTERS.INI") << text;
}

inline std::string read_all(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Pages of a PDF as its page objects tell.
inline int pdf_pages(const std::string& pdf) {
    int n = 0;
    for (size_t at = pdf.find("/Type /Page"); at != std::string::npos; at = pdf.find("/Type /Page", at + 1))
        if (pdf.compare(at, 12, "/Type /Pages") != 0) ++n;
    return n;
}

}  // namespace profile_fixture
