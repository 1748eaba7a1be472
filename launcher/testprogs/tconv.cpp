// Test program library carried by the test launcher in place of the
// converter (as CONV75.DLL, the default program). Each run appends what it
// sees to run.log in the current folder and then does what line `step` of
// script.txt says; the step counter lives in data area 2, so it also shows
// that the area outlives a run.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "velk/exec.h"

namespace {

// The address is read through a volatile so the compiler cannot see it is bad.
volatile int* volatile bad_address = reinterpret_cast<volatile int*>(uintptr_t{16});

std::vector<std::string> script() {
    std::vector<std::string> lines;
    std::ifstream in("script.txt");
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

void request(int16_t action, const std::string& name) {
    const int16_t unused = 0, param = 7;
    EXECPG(unused, action, name.c_str(), static_cast<int32_t>(name.size()), param);
}

}  // namespace

VELK_EXPORT int32_t VELKPROC(int32_t*, int32_t*) {
    int16_t step = 0;
    EXECDI(1, 0, &step, 2);
    const int16_t next = static_cast<int16_t>(step + 1);
    EXECDI(0, 0, const_cast<int16_t*>(&next), 2);

    int16_t param = 0;
    const int16_t prev = EXECPI(param);
    int16_t result = 0;
    EXECBITS(1, 1, velk::to_addr(&result), 2);
    char args[100];
    int16_t len = 0;
    COMLIN(args, sizeof args, 100, len);
    const char* velk = std::getenv("VELK");
    char folder[260];
    const int16_t flen = GETSTARTDIR(folder, sizeof folder);

    if (std::FILE* log = std::fopen("run.log", "a")) {
        std::fprintf(log, "CONV75 step=%d prev=%d param=%d result=%d velk=%s args=[%.*s] folder=%d\n", step, prev,
                     param, result, velk != nullptr ? velk : "(none)", len, args, flen > 0 ? 1 : 0);
        std::fclose(log);
    }

    const auto lines = script();
    const std::string cmd = step < static_cast<int16_t>(lines.size()) ? lines[step] : "stop";
    const std::string arg = cmd.find(' ') != std::string::npos ? cmd.substr(cmd.find(' ') + 1) : "";
    if (cmd.starts_with("goto "))
        request(1, arg);
    else if (cmd.starts_with("call "))
        request(2, arg);
    else if (cmd.starts_with("return"))
        request(0, "");
    else if (cmd.starts_with("ret98"))
        return 98;
    else if (cmd.starts_with("jump "))
        _JUMPOUT(static_cast<int16_t>(std::atoi(arg.c_str())));
    else if (cmd.starts_with("crash"))
        *bad_address = 1;
    else if (cmd.starts_with("signal "))
        std::raise(std::atoi(arg.c_str()));  // as if sent from outside
    else if (cmd.starts_with("kill"))
        std::raise(SIGKILL);  // no chance to clean up
    else
        request(99, "");
    return 0;
}
