#include "ird/idl_compiler.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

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
        // mkstemp overwrites the XXXXXX inside path_, so path() gives the real name from here on.
        // The descriptor is closed because the file is later opened by name.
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

int run(std::vector<std::string> argv, const std::string &errorFile)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, errorFile.c_str(), O_WRONLY | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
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
    int rc = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        throw IdlError("cannot run " + argv[0] + ": " + std::strerror(rc));
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            throw IdlError(std::string("waitpid: ") + std::strerror(errno));
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

} // namespace

std::string compileIdl(const IdlOptions &options)
{
    if (options.files.empty())
        throw IdlError("no IDL files given");
    TempFile out("description");
    TempFile errors("errors");
    int code = run(commandLine(options, out.path()), errors.path());
    std::string messages = slurp(errors.path());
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
