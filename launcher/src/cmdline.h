// The launcher's command line: the arguments as the user typed them (the
// program's own path is not part of them), read for the version request,
// the first program and the "-c" option.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace prjconv {

// Appended to the argument text: switches the converter into its multi-project mode.
inline constexpr std::string_view kMultiProjectSwitch = " ,CONV75.DLL /M";
// The argument field holds 79 characters and its NUL.
inline constexpr size_t kMaxArgs = 79 - kMultiProjectSwitch.size();

struct CommandLine {
    enum class Error { kNone, kTooLong, kBadProgramName };
    Error error = Error::kNone;
    bool version = false;              // ",", ", ..." or ",?...": show the version and end
    std::string args;                  // the arguments joined by blanks
    std::optional<std::string> first;  // ",NAME": first program, upper case
    std::optional<std::string> velk;   // value of the last "-c"/"-C" option
};

// Joins the arguments (argv[1] on) with blanks.
std::string join_arguments(const std::vector<std::string>& args);

CommandLine parse_command_line(std::string_view args);

// A program name the launcher will run: a bare file name (no folder, no
// drive, no "..", nothing but letters, digits and "_-.$~"), at most 127 characters.
bool plain_program_name(std::string_view name);

// True when the name's extension (up to three characters after its first
// point) is exactly "DLL": the program is a program library.
bool is_library_name(std::string_view name);

}  // namespace prjconv
