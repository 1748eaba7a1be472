// The launcher's own numbered texts (texts/prjconv.vtx, carried inside the
// program: they are needed before any library is unpacked) and the
// formatting of messages with their values.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace prjconv {

enum TextId : int {
    kTxtDefaultProgram = 1000,
    kTxtCrash = 1150,
    kTxtSystemError = 1200,
    kTxtDllNotFound = 1201,
    kTxtVersionError = 1202,
    kTxtLoadError = 1210,
    kTxtWrongDll = 1230,
    kTxtNoGraphics = 1250,
    kTxtNoHeap = 1260,
    kTxtNoBlocks = 1262,
    kTxtNoFont = 1275,
    kTxtUnpackFailed = 1280,
    kTxtLineTooLong = 1290,
    kTxtBadProgramName = 1291,
    kTxtInfoCaption = 1300,
    kTxtVersion = 1301,
};

// Text `id` in code page 850 (lines joined by "\n"); empty when absent.
std::string text(int id);

// Parses a text source (UTF-8) into the table the launcher uses; for tests.
void load_text_source(std::string_view source);

// Fills the printf-style places (%s, %d, %x and %#08lx forms) of a
// message from left to right with the values; a place whose value is
// missing or of the wrong kind stays empty. Never reads a value it was not given.
using FormatValue = std::variant<std::string, int64_t>;
std::string format(std::string_view message, const std::vector<FormatValue>& values);

}  // namespace prjconv
