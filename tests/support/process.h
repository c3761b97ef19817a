// Helpers for tests that run real processes: free loopback ports, child
// processes with captured output, and a running tessarin-ird.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace tessarin::test {

// A TCP port on 127.0.0.1 that nobody listens on right now.
int freePort();

// Whole contents of a file ("" when it cannot be read).
std::string readFile(const std::string &path);

// Waits until `path` exists and is not empty. False on timeout.
bool waitForFile(const std::string &path,
                 std::chrono::milliseconds timeout = std::chrono::seconds(20));

// A fresh directory under $TMPDIR (or /tmp), removed with its contents.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;

    const std::string &path() const { return path_; }
    std::string file(const std::string &name) const { return path_ + "/" + name; }
    // Writes `text` to `name` in this directory and returns the full path.
    std::string write(const std::string &name, const std::string &text) const;

private:
    std::string path_;
};

// A child process started with execvp. Its stdout and stderr go to files.
// The destructor stops it (SIGTERM, then SIGKILL after a grace period), and
// it gets SIGTERM when the thread that started it ends, so a crashed test
// leaves no server behind: start children from a thread that outlives them.
class ChildProcess {
public:
    // `argv[0]` is the program. `env` entries are "NAME=VALUE" added to
    // (or replacing in) this process's environment.
    explicit ChildProcess(std::vector<std::string> argv, std::vector<std::string> env = {});
    ~ChildProcess();
    ChildProcess(const ChildProcess &) = delete;
    ChildProcess &operator=(const ChildProcess &) = delete;

    pid_t pid() const { return pid_; }
    bool running();
    void signal(int sig) const;
    // Waits for the exit; returns the exit code, or 128 + signal number.
    // Returns -1 when the process is still running after `timeout`.
    int wait(std::chrono::milliseconds timeout = std::chrono::seconds(20));
    // SIGTERM, wait up to `grace`, then SIGKILL. Returns as wait() does.
    int stop(std::chrono::milliseconds grace = std::chrono::seconds(5));

    std::string stdoutText() const { return readFile(stdoutPath_); }
    std::string stderrText() const { return readFile(stderrPath_); }
    const std::string &stdoutPath() const { return stdoutPath_; }
    const std::string &stderrPath() const { return stderrPath_; }

private:
    TempDir logs_;
    std::string stdoutPath_;
    std::string stderrPath_;
    pid_t pid_ = -1;
    int status_ = -1;
};

// A server in a child process, started with `argv` (and `env` as for
// ChildProcess), once it has written `iorFile`. Throws std::runtime_error
// with the server's stderr when it ends first or takes over a minute.
std::unique_ptr<ChildProcess> startServer(std::vector<std::string> argv, const std::string &iorFile,
                                          std::vector<std::string> env = {});

// The IOR in `path`: the file without the line end after it.
std::string readIor(const std::string &path);

// Runs a program to its end and returns its exit code (as ChildProcess::wait)
// with stdout and stderr.
struct RunResult {
    int exitCode;
    std::string out;
    std::string err;
};
RunResult runProgram(std::vector<std::string> argv, std::vector<std::string> env = {},
                     std::chrono::milliseconds timeout = std::chrono::seconds(120));

// The bin/tessarin-ird wrapper of this source tree, and the environment
// that points it at this build.
std::string irdCommand();
std::vector<std::string> irdEnvironment();

// A tessarin-ird serving `idlFiles` on a loopback port, `port` or a free one
// when it is 0. The constructor returns once the server has written its IOR
// file, and throws std::runtime_error (with the server's stderr) when it
// does not start.
class IrdServer {
public:
    explicit IrdServer(std::vector<std::string> idlFiles, std::vector<std::string> extraArgs = {},
                       int port = 0);

    int port() const { return port_; }
    // "corbaloc::127.0.0.1:PORT/InterfaceRepository"
    std::string corbaloc() const;
    const std::string &ior() const { return ior_; }
    const std::string &iorFile() const { return iorFile_; }
    ChildProcess &process() { return *process_; }

private:
    TempDir dir_;
    int port_;
    std::string iorFile_;
    std::string ior_;
    std::unique_ptr<ChildProcess> process_;
};

} // namespace tessarin::test
