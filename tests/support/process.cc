/*
 * Starts child processes for tests and gives them ports, temporary directories and files to work
 * with. A child is forked and exec'd with its output going to files; polling with waitpid turns
 * its end into one int, which is kept once the process is reaped. startServer adds a wait for the
 * IOR file while checking that the child still runs, and IrdServer chains freePort, startServer
 * and readIor. Waits here poll against a steady_clock deadline and test the condition before the
 * deadline, so a zero timeout still looks once.
 */
#include "process.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <thread>

#ifndef TESSARIN_SOURCE_DIR
#error "TESSARIN_SOURCE_DIR must be defined"
#endif
#ifndef TESSARIN_BUILD_DIR
#error "TESSARIN_BUILD_DIR must be defined"
#endif

namespace tessarin::test {

namespace {

// Reads errno, so call it straight after the call that failed.
[[noreturn]] void fail(const std::string &what)
{
    throw std::runtime_error(what + ": " + std::strerror(errno));
}

// Closes a descriptor on every exit path.
struct Fd {
    int fd;
    ~Fd()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// Exit code 3 gives 3 and death by SIGKILL (9) gives 137. A program that itself exits with 137
// looks the same.
int decodeStatus(int status)
{
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return -1;
}

// The result points into `strings`, which must stay alive and unchanged while it is used. The null
// at the end is what exec needs to find the end of the list.
std::vector<char *> pointers(std::vector<std::string> &strings)
{
    std::vector<char *> result;
    for (auto &s : strings)
        result.push_back(s.data());
    result.push_back(nullptr);
    return result;
}

// Runs in the child between fork and exec: only async-signal-safe calls.
[[noreturn]] void execChild(pid_t parent, const char *out, const char *err, char **argv, char **env)
{
    // A test that crashes or is killed must not leave its servers running.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    // If the parent died before prctl took effect, no death signal would come. The child then has
    // a new parent, so its parent pid no longer matches the one taken before the fork.
    if (::getppid() != parent)
        ::_exit(126);
    int o = ::open(out, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int e = ::open(err, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (o < 0 || e < 0)
        ::_exit(126);
    ::dup2(o, 1);
    ::dup2(e, 2);
    ::close(o);
    ::close(e);
    // The child reads end of file instead of sharing the test's input. If the open fails, it keeps
    // the inherited stdin.
    int devnull = ::open("/dev/null", O_RDONLY);
    if (devnull >= 0) {
        ::dup2(devnull, 0);
        ::close(devnull);
    }
    ::execvpe(argv[0], argv, env);
    ::_exit(127);
}

// Called before the fork, because building strings allocates memory, which the child may not do
// safely before exec.
std::vector<std::string> mergedEnvironment(const std::vector<std::string> &extra)
{
    std::vector<std::string> result;
    for (char **e = environ; *e; ++e) {
        std::string entry = *e;
        std::string name = entry.substr(0, entry.find('='));
        bool replaced = false;
        // The '=' is part of the comparison, so only whole names match: for HOME, "HOME=/x"
        // replaces the entry but "HOMEDIR=/x" does not.
        for (const auto &x : extra)
            replaced = replaced || x.compare(0, name.size() + 1, name + "=") == 0;
        if (!replaced)
            result.push_back(entry);
    }
    result.insert(result.end(), extra.begin(), extra.end());
    return result;
}

} // namespace

namespace {

// Ports handed out lie below the kernel's ephemeral range, so that no
// outgoing connection of another test takes one between the pick and the
// server's bind; a lock file held for the life of the process keeps two
// test processes from picking the same one.
constexpr int kFirstPort = 20000;
constexpr int kPortCount = 12000;

bool reservePort(int port)
{
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / "tessarin-test-ports";
    std::error_code ignored;
    std::filesystem::create_directories(dir, ignored);
    const std::string lockFile = (dir / std::to_string(port)).string();
    // O_CLOEXEC keeps the descriptor out of the programs started later.
    int fd = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    // The lock belongs to the process, so it keeps out other processes only. Within one process,
    // the counter in freePort keeps picks apart until it has gone round the whole range.
    if (::lockf(fd, F_TLOCK, 0) != 0) {
        ::close(fd);
        return false;
    }
    return true; // the descriptor stays open, and the lock held, until the process ends
}

// The socket is closed on return, so the port is free again for the server. A port in use gives
// false, while failing to create a socket throws.
bool canBind(int port)
{
    Fd s{::socket(AF_INET, SOCK_STREAM, 0)};
    if (s.fd < 0)
        fail("socket");
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    return ::bind(s.fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0;
}

} // namespace

// The start depends on the pid, so that processes running side by side probe different ports: pid
// 1000 starts at 20000 + 7919000 % 12000 = 31000, pid 1001 at 26919. The mutex guards the counter
// between threads.
int freePort()
{
    static std::mutex mutex;
    std::lock_guard<std::mutex> lock(mutex);
    static unsigned next = static_cast<unsigned>(::getpid()) * 7919u;
    for (int tries = 0; tries < kPortCount; ++tries) {
        int port = kFirstPort + static_cast<int>(next++ % kPortCount);
        // Binding is tried first, so a port that is in use does not leave a lock held until the
        // process ends.
        if (canBind(port) && reservePort(port))
            return port;
    }
    throw std::runtime_error("no free loopback port");
}

std::string readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool waitForFile(const std::string &path, std::chrono::milliseconds timeout)
{
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        struct stat st {};
        // An empty file does not count, since its writer may have only just opened it.
        if (::stat(path.c_str(), &st) == 0 && st.st_size > 0)
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

TempDir::TempDir()
{
    const char *base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/tessarin-test-XXXXXX";
    // mkdtemp replaces the X's in place, so `pattern` then holds the real name.
    if (!::mkdtemp(pattern.data()))
        fail("mkdtemp");
    path_ = pattern;
}

TempDir::~TempDir()
{
    // The error_code overload reports failure without throwing a filesystem_error out of the
    // destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::write(const std::string &name, const std::string &text) const
{
    std::string full = file(name);
    std::ofstream out(full, std::ios::binary);
    out << text;
    if (!out)
        throw std::runtime_error("cannot write " + full);
    return full;
}

// logs_ is declared before the two paths, so its directory exists when they are built. A program
// that cannot be exec'd does not throw here: the child exits with 127, which wait() returns.
ChildProcess::ChildProcess(std::vector<std::string> argv, std::vector<std::string> env)
    : stdoutPath_(logs_.file("stdout")), stderrPath_(logs_.file("stderr"))
{
    if (argv.empty())
        throw std::invalid_argument("ChildProcess needs a program");
    std::vector<std::string> environment = mergedEnvironment(env);
    std::vector<char *> args = pointers(argv);
    std::vector<char *> envp = pointers(environment);
    pid_t parent = ::getpid();
    pid_ = ::fork();
    if (pid_ < 0)
        fail("fork");
    if (pid_ == 0)
        execChild(parent, stdoutPath_.c_str(), stderrPath_.c_str(), args.data(), envp.data());
}

// Runs before logs_ is destroyed, so the child is told to stop before its output directory goes.
ChildProcess::~ChildProcess()
{
    stop();
}

// Also reaps a child that has ended and stores its status, so a later wait() or stop() still
// returns the code.
bool ChildProcess::running()
{
    return wait(std::chrono::milliseconds(0)) == -1;
}

void ChildProcess::signal(int sig) const
{
    // After reaping, pid_ is -1, and kill(-1) would signal every process this one may signal.
    if (pid_ > 0 && status_ == -1)
        ::kill(pid_, sig);
}

int ChildProcess::wait(std::chrono::milliseconds timeout)
{
    if (pid_ <= 0)
        return status_;
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        int status = 0;
        pid_t r = ::waitpid(pid_, &status, WNOHANG);
        if (r == pid_) {
            status_ = decodeStatus(status);
            // The system may reuse the pid once it is reaped, so it is forgotten here and later
            // calls return status_.
            pid_ = -1;
            return status_;
        }
        if (r < 0 && errno != EINTR)
            fail("waitpid");
        if (std::chrono::steady_clock::now() >= deadline)
            return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

int ChildProcess::stop(std::chrono::milliseconds grace)
{
    if (pid_ <= 0)
        return status_;
    ::kill(pid_, SIGTERM);
    int code = wait(grace);
    if (code == -1) {
        ::kill(pid_, SIGKILL);
        // SIGKILL cannot be caught or ignored, so this wait is only an upper bound.
        code = wait(std::chrono::seconds(10));
    }
    return code;
}

// On timeout the code is that of the stopped child, such as 143 (128 + 15) when SIGTERM ended it.
// The output is read before `child` is destroyed, as its files go with it.
RunResult runProgram(std::vector<std::string> argv, std::vector<std::string> env,
                     std::chrono::milliseconds timeout)
{
    ChildProcess child(std::move(argv), std::move(env));
    int code = child.wait(timeout);
    if (code == -1)
        code = child.stop();
    return {code, child.stdoutText(), child.stderrText()};
}

std::string irdCommand()
{
    return std::string(TESSARIN_SOURCE_DIR) + "/bin/tessarin-ird";
}

std::vector<std::string> irdEnvironment()
{
    return {std::string("TESSARIN_BUILD=") + TESSARIN_BUILD_DIR};
}

std::unique_ptr<ChildProcess> startServer(std::vector<std::string> argv, const std::string &iorFile,
                                          std::vector<std::string> env)
{
    // Taken before argv is moved away; at() throws on an empty argv.
    const std::string name = std::filesystem::path(argv.at(0)).filename();
    auto server = std::make_unique<ChildProcess>(std::move(argv), std::move(env));
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Short waits let a server that dies early be noticed at once instead of after the full
    // minute. `iorFile` must not exist beforehand, or the old file would count as the server's.
    while (!waitForFile(iorFile, std::chrono::milliseconds(50))) {
        if (!server->running() || std::chrono::steady_clock::now() >= deadline)
            throw std::runtime_error(name + " did not start: " + server->stderrText());
    }
    return server;
}

std::string readIor(const std::string &path)
{
    std::string ior = readFile(path);
    while (!ior.empty() && (ior.back() == '\n' || ior.back() == '\r'))
        ior.pop_back();
    return ior;
}

// process_ is declared last and so destroyed first, which stops the server before dir_ removes its
// IOR file.
IrdServer::IrdServer(std::vector<std::string> idlFiles, std::vector<std::string> extraArgs,
                     int port)
    : port_(port != 0 ? port : freePort()), iorFile_(dir_.file("ird.ior"))
{
    std::vector<std::string> argv{irdCommand(), "--listen", "127.0.0.1:" + std::to_string(port_),
                                  "--ior-file", iorFile_};
    argv.insert(argv.end(), extraArgs.begin(), extraArgs.end());
    argv.insert(argv.end(), idlFiles.begin(), idlFiles.end());
    process_ = startServer(std::move(argv), iorFile_, irdEnvironment());
    ior_ = readIor(iorFile_);
}

std::string IrdServer::corbaloc() const
{
    return "corbaloc::127.0.0.1:" + std::to_string(port_) + "/InterfaceRepository";
}

} // namespace tessarin::test
