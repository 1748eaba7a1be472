// Starting programs, the environment, pauses.
//
// Programs are started with fork and execve, never through a shell, so no
// argument can change what runs. Everything the child needs is prepared
// before the fork; the child only calls async-signal-safe functions. Exec
// failures come back through a close-on-exec pipe (posix_spawn cannot report
// them under a user-mode emulator, whose vfork is a plain fork).
//
// An i386 program that the host refuses (exec format error: a kernel without
// 32-bit execution) is started through the emulator that runs this process.
#include "platform/process.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/cp850.h"
#include "platform/files.h"
#include "platform/loader.h"
#include "platform/paths.h"
#include "owned.h"

// Finds a program on disk, starts it as a child process and reports the outcome as 0 or a negative
// error code. process_start resolves the name through find_program, converts the arguments to host
// text and hands them to spawn, which forks, execs and collects the result. An i386 program may go
// through spawn a second time with an emulator placed in front. The rest splits command lines,
// pauses the thread and reads or changes environment variables, converting between code page 850
// and UTF-8 on the way.
extern char** environ;

namespace plat {
namespace {

bool has_separator(std::string_view s) { return s.find_first_of("\\/") != std::string_view::npos; }

bool is_program_file(const std::string& host) {
    struct stat st {};
    return stat(host.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(host.c_str(), X_OK) == 0;
}

// readlink writes no terminating zero, so the text is cut to the count it returns. An empty result
// means the link could not be read, and find_program then leaves that folder out.
std::string host_exe_path() {
    std::string buf(4096, '\0');
    const ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size() - 1);
    if (n <= 0) return {};
    buf.resize(static_cast<size_t>(n));
    return buf;
}

std::string folder_of(const std::string& host) {
    const size_t slash = host.find_last_of('/');
    // The root keeps its slash: "/usr/bin/x" gives "/usr/bin", "/x" gives "/", and a bare "x"
    // gives ".".
    return slash == std::string::npos ? std::string(".") : host.substr(0, slash == 0 ? 1 : slash);
}

// The host path of the program argv[0] names, or empty.
std::string find_program(const std::string& name) {
    // A name with a separator is never searched for. It only has to exist here; a file that cannot
    // be executed is reported later by execve through spawn.
    if (has_separator(name)) {
        const std::string host = to_host_path(name);
        struct stat st {};
        return stat(host.c_str(), &st) == 0 ? host : std::string{};
    }
    // The search order for a bare name is the folder of the running executable, the current
    // folder, then PATH from left to right. The first executable regular file wins.
    std::vector<std::string> folders;
    const std::string exe = host_exe_path();
    if (!exe.empty()) folders.push_back(folder_of(exe));
    folders.emplace_back(".");
    if (const char* path = std::getenv("PATH")) {
        std::string_view rest = path;
        while (!rest.empty()) {
            const size_t colon = rest.find(':');
            const std::string_view part = rest.substr(0, colon);
            if (!part.empty()) folders.emplace_back(part);
            rest = colon == std::string_view::npos ? std::string_view{} : rest.substr(colon + 1);
        }
    }
    for (const std::string& folder : folders) {
        // Each folder goes through the system form and back, so that to_host_path sees the whole
        // path, name included, in the form it takes from callers.
        const std::string host = to_host_path(to_system_path(folder) + "\\" + name);
        if (is_program_file(host)) return host;
    }
    return {};
}

// True for an ELF file of 32-bit x86.
bool is_i386_elf(const std::string& host) {
    const UniqueFd fd(open(host.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) return false;
    // Twenty bytes reach just past the machine field at offsets 18 and 19. Its low byte comes
    // first, so 3 and 0 give 3. A shorter file fails the length test.
    unsigned char h[20] = {};
    const ssize_t n = read(fd.get(), h, sizeof h);
    return n == static_cast<ssize_t>(sizeof h) &&
           std::memcmp(h,
                       "\x7F"
                       "ELF",
                       4) == 0 &&
           h[4] == 1 /* 32-bit */ && h[5] == 1 /* little-endian */ && (h[18] | (h[19] << 8)) == 3 /* i386 */;
}

std::string search_path(const char* name) {
    const char* path = std::getenv("PATH");
    // With PATH unset the two standard folders are searched; a PATH that is set but empty finds
    // nothing.
    std::string_view rest = path ? path : "/usr/bin:/bin";
    while (!rest.empty()) {
        const size_t colon = rest.find(':');
        const std::string_view part = rest.substr(0, colon);
        if (!part.empty()) {
            const std::string candidate = std::string(part) + "/" + name;
            if (is_program_file(candidate)) return candidate;
        }
        rest = colon == std::string_view::npos ? std::string_view{} : rest.substr(colon + 1);
    }
    return {};
}

// Starts `args` (host texts, args[0] a host path). Returns 0 or an errno value.
int spawn(const std::vector<std::string>& args, bool wait, int32_t* exit_code) {
    // These pointers refer to the strings in args, which must stay unchanged until the exec. The
    // list is built before the fork because allocating in the child could deadlock on a lock
    // another thread held.
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const long open_max = sysconf(_SC_OPEN_MAX);
    // Bounds the loop that marks descriptors one by one, since an unlimited or huge limit would
    // make it very long.
    const int max_fd = open_max > 0 && open_max < 65536 ? static_cast<int>(open_max) : 65536;
    int pipefd[2];
    if (pipe2(pipefd, O_CLOEXEC) != 0) return errno;

    const pid_t pid = fork();
    if (pid < 0) {
        const int err = errno;
        close(pipefd[0]);
        close(pipefd[1]);
        return err;
    }
    if (pid == 0) {
        close(pipefd[0]);
        // The program inherits no open file of ours, whoever opened it.
#ifdef CLOSE_RANGE_CLOEXEC
        if (close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) != 0)
#endif
            for (int fd = 3; fd < max_fd; ++fd) fcntl(fd, F_SETFD, FD_CLOEXEC);
        if (!wait) {
            // Detached: a session of its own, and a grandchild that init
            // reaps, so no zombie is left behind.
            setsid();
            const pid_t grandchild = fork();
            if (grandchild < 0) {
                const int err = errno;
                (void)!write(pipefd[1], &err, sizeof err);
                // _exit skips exit handlers and stdio flushing, which belong to the parent. The
                // parent sees the errno from the pipe, not the 127.
                _exit(127);
            }
            if (grandchild > 0) _exit(0);
        }
        execve(argv[0], argv.data(), environ);
        const int err = errno;
        (void)!write(pipefd[1], &err, sizeof err);
        _exit(127);
    }
    // The parent must drop its own write end first, or the read below would never see end of file
    // after a successful exec.
    close(pipefd[1]);
    int err = 0;
    ssize_t n;
    do {
        // Blocks until the exec is decided. Success closes the last write end and gives 0 bytes;
        // failure delivers one whole int. When detached, the grandchild holds that end, so its
        // exec failure is reported too.
        n = read(pipefd[0], &err, sizeof err);
    } while (n < 0 && errno == EINTR);
    close(pipefd[0]);
    if (n != static_cast<ssize_t>(sizeof err)) err = 0;

    int status = 0;
    pid_t r;
    do {
        // Runs before the error is returned, so a child whose exec failed is reaped as well. For a
        // detached start this only collects the middle process, which exits at once.
        r = waitpid(pid, &status, 0);
    } while (r < 0 && errno == EINTR);
    if (err != 0) return err;
    if (wait && exit_code != nullptr) {
        if (WIFEXITED(status))
            *exit_code = WEXITSTATUS(status);
        else if (WIFSIGNALED(status))
            *exit_code = 128 + WTERMSIG(status);
    }
    return 0;
}

}  // namespace

std::string i386_emulator() {
    const char* configured = std::getenv("VELK_EMULATOR");
    // The configured value is taken as it stands, without a PATH search or a check that it exists.
    if (configured != nullptr && *configured != '\0') return configured;
    return search_path("qemu-i386");
}

// Returns 0 once the program has been started, or a negative error code. exit_code is written only
// when wait is true and the start succeeded.
int32_t process_start(const std::vector<std::string>& argv, bool wait, int32_t* exit_code) {
    if (argv.empty() || argv[0].empty()) return -kErrInvalidParameter;
    const std::string program = find_program(argv[0]);
    if (program.empty()) {
        // A bare name that was not found is a missing file. For a name with a path, the folder is
        // tested, to tell a missing file from a missing folder.
        if (!has_separator(argv[0])) return -kErrFileNotFound;
        struct stat st {};
        const bool folder = stat(folder_of(to_host_path(argv[0])).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
        return folder ? -kErrFileNotFound : -kErrPathNotFound;
    }

    // The first entry is already a host path, so only the arguments after it are converted.
    std::vector<std::string> args{program};
    for (size_t i = 1; i < argv.size(); ++i) args.push_back(cp850_to_utf8(argv[i]));

    const bool i386 = is_i386_elf(program);
    const char* configured = std::getenv("VELK_EMULATOR");
    int err;
    // A configured emulator is used straight away for i386 programs, without trying the host
    // first.
    if (i386 && configured != nullptr && *configured != '\0') {
        args.insert(args.begin(), configured);
        err = spawn(args, wait, exit_code);
    } else {
        err = spawn(args, wait, exit_code);
        if (err == ENOEXEC && i386) {
            const std::string emulator = i386_emulator();
            if (!emulator.empty()) {
                // The emulator becomes the program to execute and the old list moves up one:
                // {prog, a} turns into {emulator, prog, a}.
                args.insert(args.begin(), emulator);
                err = spawn(args, wait, exit_code);
            }
        }
    }
    if (err == 0) return 0;
    if (err == ENOEXEC) return -kErrBadFormat;
    return -sys_error_from_errno(err);
}

// Splits at blanks and tabs outside quotes. Inside quotes a doubled quote stands for one quote
// character, so "a ""b""" gives the single argument a "b". Backslashes have no special meaning,
// and an unclosed quote runs to the end of the line.
std::vector<std::string> split_command_line(std::string_view line) {
    std::vector<std::string> out;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        if (i >= line.size()) break;
        std::string arg;
        bool quoted = false;
        for (; i < line.size(); ++i) {
            const char c = line[i];
            if (c == '"') {
                if (quoted && i + 1 < line.size() && line[i + 1] == '"') {
                    arg += '"';
                    ++i;
                } else {
                    quoted = !quoted;
                }
            } else if (!quoted && (c == ' ' || c == '\t')) {
                break;
            } else {
                arg += c;
            }
        }
        // Pushed even when empty, so that "" on the command line arrives as an empty argument.
        out.push_back(std::move(arg));
    }
    return out;
}

std::string own_executable_path() { return to_system_path(host_exe_path()); }

void sleep_ms(uint32_t milliseconds) {
    // nanosleep requires the nanoseconds to stay below one second: 1500 ms becomes 1 s and
    // 500000000 ns.
    struct timespec req {
        static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L
    };
    // Receives the time still to sleep when a signal interrupts, so the loop continues with the
    // remainder instead of starting over.
    struct timespec rem {};
    while (nanosleep(&req, &rem) != 0 && errno == EINTR) req = rem;
}

namespace {
// An equals sign would end the name inside the environment, and a zero byte would cut it short at
// c_str, addressing a different variable.
bool valid_name(std::string_view name) {
    return !name.empty() && name.find('=') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}
}  // namespace

// Returns false and leaves value untouched when the name is invalid or unset; a variable set to
// empty text returns true.
bool env_get(std::string_view name, std::string& value) {
    if (!valid_name(name)) return false;
    const char* v = std::getenv(cp850_to_utf8(name).c_str());
    if (v == nullptr) return false;
    value = utf8_to_cp850(v);
    return true;
}

int32_t env_set(std::string_view name, std::string_view value) {
    if (!valid_name(name)) return -kErrInvalidParameter;
    // The last argument makes setenv replace an existing value.
    if (setenv(cp850_to_utf8(name).c_str(), cp850_to_utf8(value).c_str(), 1) != 0) return -sys_error_from_errno(errno);
    return 0;
}

int32_t env_unset(std::string_view name) {
    if (!valid_name(name)) return -kErrInvalidParameter;
    if (unsetenv(cp850_to_utf8(name).c_str()) != 0) return -sys_error_from_errno(errno);
    return 0;
}

}  // namespace plat
