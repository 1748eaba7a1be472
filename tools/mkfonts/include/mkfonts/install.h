// Puts the delivered stroke fonts into the general configuration file
// VELK75.CNF (found through VELK, created there when missing) as records
// 9000 + n, through the run time's own configuration writer. A font record
// already there is the user's and is kept.
#pragma once

#include <string>
#include <vector>

namespace mkfonts {

constexpr int kFirstFontRecord = 9000;
constexpr int kDeliveredFonts = 4;  // FONT00.REC to FONT03.REC

// 0 done; -1 a font file is missing or no font record (nothing is written
// then); -2 VELK75.CNF can neither be opened nor created; -3 a record could
// not be written (the records before it stay). One line per font, or the
// reason of the failure, goes to `lines`.
int install_fonts(const std::string& font_dir, std::vector<std::string>& lines);

}  // namespace mkfonts
