#include "ird/idl_compiler.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

extern char **environ;

namespace tessarin::ird {

namespace {

std::string slurp(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A temporary file, removed when it goes out of scope.
class TempFile {
public:
    explicit TempFile(const char *tag)
    {
        const char *dir = std::getenv("TMPDIR");
        path_ = std::string(dir && *dir ? dir : "/tmp") + "/tessarin-ird-" + tag + "-XXXXXX";
        int fd = ::mkstemp(path_.data());
        if (fd < 0)
            throw IdlError(std::string("cannot create a temporary file: ") + std::strerror(errno));
        ::close(fd);
    }
    ~TempFile() { ::unlink(path_.c_str()); }
    TempFile(const TempFile &) = delete;
    TempFile &operator=(const TempFile &) = delete;
    const std::string &path() const { return path_; }

private:
    std::string path_;
};

// The program's real path, searched in PATH (/usr/bin:/bin where there is
// none, as under php-fpm's cleared environment). omniidl finds its own
// modules relative to the path it was started by, and /bin/omniidl on a
// merged-/usr system would look in /lib.
std::string programPath(const std::string &name)
{
    if (name.find('/') != std::string::npos)
        return name;
    const char *path = std::getenv("PATH");
    std::istringstream dirs(path && *path ? path : "/usr/bin:/bin");
    for (std::string dir; std::getline(dirs, dir, ':');) {
        std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
        if (::access(candidate.c_str(), X_OK) != 0)
            continue;
        char real[PATH_MAX];
        return ::realpath(candidate.c_str(), real) ? real : candidate;
    }
    return name;
}

std::vector<std::string> commandLine(const IdlOptions &options, const std::string &out)
{
    std::vector<std::string> argv{programPath(options.omniidl), "-p", options.backendDir,
                                  "-btessarin_ird", "-Wbout=" + out};
    for (const auto &dir : options.includes)
        argv.push_back("-I" + dir);
    for (const auto &def : options.defines)
        argv.push_back("-D" + def);
    argv.insert(argv.end(), options.files.begin(), options.files.end());
    return argv;
}

struct Outcome {
    int code = 0; // exit code, or 128 + the signal
    bool timedOut = false;
    bool outOfMemory = false;
};

long numberAfter(const std::string &text, const std::string &label)
{
    std::size_t at = text.find(label);
    return at == std::string::npos ? 0 : std::atol(text.c_str() + at + label.size());
}

// Resident kB of `pid` and of the processes it started (the preprocessor).
// Read rather than bounded with RLIMIT_AS, which a child that a sanitizer
// runtime is preloaded into cannot start under.
long residentKb(pid_t pid)
{
    const std::string proc = "/proc/" + std::to_string(pid);
    long kb = numberAfter(slurp(proc + "/status"), "VmRSS:");
    std::istringstream children(slurp(proc + "/task/" + std::to_string(pid) + "/children"));
    for (pid_t child = 0; children >> child;)
        kb += residentKb(child);
    return kb;
}

// omniidl in a process group of its own, so that the preprocessor it starts
// is stopped with it when it passes a bound.
Outcome run(std::vector<std::string> argv, const std::string &errorFile, const IdlOptions &options)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, errorFile.c_str(), O_WRONLY | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    std::vector<char *> args;
    for (auto &a : argv)
        args.push_back(a.data());
    args.push_back(nullptr);
    // omniidl imports the back end from its installed folder, where Debian
    // 13's omniidl (Python 3.13) would leave __pycache__ behind, a file no
    // package or uninstall knows of.
    static char noBytecode[] = "PYTHONDONTWRITEBYTECODE=1";
    std::vector<char *> env;
    // php-fpm's cleared environment leaves no environ at all.
    for (char **e = environ; e && *e; ++e)
        env.push_back(*e);
    env.push_back(noBytecode);
    env.push_back(nullptr);
    pid_t pid = 0;
    int rc = ::posix_spawnp(&pid, args[0], &actions, &attributes, args.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (rc != 0)
        throw IdlError("cannot run " + argv[0] + ": " + std::strerror(rc));
    const bool bounded = options.timeLimitSeconds > 0 || options.memoryLimitMb > 0;
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::seconds(options.timeLimitSeconds);
    Outcome outcome;
    int status = 0;
    for (auto pause = std::chrono::milliseconds(1);;) {
        pid_t done = ::waitpid(pid, &status, bounded ? WNOHANG : 0);
        if (done == pid)
            break;
        if (done < 0 && errno != EINTR)
            throw IdlError(std::string("waitpid: ") + std::strerror(errno));
        if (done != 0)
            continue;
        if (!outcome.timedOut && !outcome.outOfMemory) {
            outcome.timedOut = options.timeLimitSeconds > 0 && Clock::now() >= deadline;
            outcome.outOfMemory =
                options.memoryLimitMb > 0 && residentKb(pid) > options.memoryLimitMb * 1024;
            if (outcome.timedOut || outcome.outOfMemory)
                ::kill(-pid, SIGKILL);
        }
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::milliseconds(20));
    }
    // The preprocessor may outlive omniidl: the group goes with it.
    ::kill(-pid, SIGKILL);
    outcome.code = WIFEXITED(status) ? WEXITSTATUS(status)
                                     : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    return outcome;
}

} // namespace

std::string compileIdl(const IdlOptions &options)
{
    if (options.files.empty())
        throw IdlError("no IDL files given");
    TempFile out("description");
    TempFile errors("errors");
    Outcome outcome = run(commandLine(options, out.path()), errors.path(), options);
    std::string messages = slurp(errors.path());
    const int code = outcome.code;
    if (outcome.timedOut)
        throw IdlError(options.omniidl + " ran longer than the " + options.timeLimitName + " of " +
                       std::to_string(options.timeLimitSeconds) +
                       " s and was stopped: raise it for IDL that large, or look for a macro "
                       "that expands without end");
    if (outcome.outOfMemory)
        throw IdlError(options.omniidl + " grew past the " + options.memoryLimitName + " of " +
                       std::to_string(options.memoryLimitMb) +
                       " MB: raise it for IDL that large, or look for a macro that expands "
                       "without end");
    if (code != 0) {
        if (messages.empty())
            messages = options.omniidl + " failed with exit code " + std::to_string(code) + "\n";
        throw IdlError(messages);
    }
    // warnings (a forward declaration never defined, ...) are still worth seeing
    if (!messages.empty())
        std::fputs(messages.c_str(), stderr);
    return slurp(out.path());
}

} // namespace tessarin::ird
