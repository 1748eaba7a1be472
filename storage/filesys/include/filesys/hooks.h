// Hooks through which _FILESYS reaches libraries above it (configuration
// records, numbered messages, the start folder). The upper libraries set
// them when they are loaded; until then each has a sound default, so
// _FILESYS works on its own (tests, tools).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#pragma GCC visibility push(default)
namespace filesys {

// Reads configuration record `record` of file kind `kind` (1 general
// configuration, 2 project file) into `buf` (at most `len` bytes).
// Result: bytes copied, 0 when missing, negative on failure.
// Default: every record is missing.
using ConfigReader = int32_t (*)(int16_t kind, int16_t record, char* buf, int16_t len);
// Writes a record. Result 0 or negative. Default: -1 (nothing stored).
using ConfigWriter = int32_t (*)(int16_t kind, int16_t record, const char* buf, int16_t len);
// Shows numbered message `number` of the given kind with `value` in its "#"
// place (code page 850). Default: the text from this library's own texts
// in a platform message box.
using MessageShower = void (*)(int16_t number, int16_t kind, std::string_view value);
// The folder of the delivered libraries, ending in "\" (or empty: then the
// loader looks beside the libraries themselves). Default: empty.
using StartDirProvider = std::string (*)();

// Each setter takes nullptr to restore the default.
void set_config_reader(ConfigReader fn);
void set_config_writer(ConfigWriter fn);
void set_message_shower(MessageShower fn);
void set_start_dir_provider(StartDirProvider fn);

// Every hook at once: a test keeps the hooks it found (those the upper
// libraries set when they were loaded) and puts them back when it ends.
struct HookSet {
    ConfigReader config_reader;
    ConfigWriter config_writer;
    MessageShower message_shower;
    StartDirProvider start_dir;
};
HookSet hooks();
void set_hooks(const HookSet& set);

// Restores every hook to its default and all static state (temporary-file
// slots, open searches): for tests.
void reset_state();

}  // namespace filesys
#pragma GCC visibility pop
