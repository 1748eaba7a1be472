// Programs, the environment and pauses. Texts cross this boundary in the
// system's notation (code page 850, paths with "\" or "/") and are translated
// for the host.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The platform layer is the C++ interface of _RUNTIME.DLL: visible to every library.
#pragma GCC visibility push(default)
namespace plat {

// Starts a program with an argument vector; never through a shell. argv[0]
// names the program: a path (found whatever its case), or a bare name looked
// for in the folder of this process's executable, the current folder and
// PATH. The arguments (code page 850) reach the program in UTF-8. The
// program gets this process's environment and current folder and no open
// files of ours. An i386 program of ours is started through the same
// emulator as this process when the host cannot run it itself (see
// i386_emulator).
//
// With `wait` the call returns when the program has ended, with its exit
// code in `exit_code` (128 + signal number when a signal ended it); without,
// it returns at once and the program runs on detached (its own session,
// never left as a zombie). Result: 0, or a negated system error code when
// the program cannot be started (2 not found, 5 access denied, 193 not a
// program of this machine).
[[nodiscard]] int32_t process_start(const std::vector<std::string>& argv, bool wait, int32_t* exit_code = nullptr);

// Splits a command line into arguments as the system writes them: blanks
// separate, double quotes group ("" inside quotes is one quote), backslashes
// are kept as they are.
std::vector<std::string> split_command_line(std::string_view command_line);

// The emulator through which i386 programs are started: the environment
// variable VELK_EMULATOR when set, else empty when the host runs them
// itself, else qemu-i386 when it is on PATH. Host notation.
std::string i386_emulator();

// The path of this process's executable, in the system's notation.
std::string own_executable_path();

// Pauses the calling thread.
void sleep_ms(uint32_t milliseconds);

// Environment variables (names and values in code page 850). env_get gives
// false when the variable is not set. env_set and env_unset: 0, or
// -kErrInvalidParameter for an empty name or one holding "=".
bool env_get(std::string_view name, std::string& value);
[[nodiscard]] int32_t env_set(std::string_view name, std::string_view value);
[[nodiscard]] int32_t env_unset(std::string_view name);

}  // namespace plat
#pragma GCC visibility pop
