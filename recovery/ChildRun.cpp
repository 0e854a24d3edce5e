/*
 * Runs a program by fork and execv with its standard input on /dev/null and both standard output
 * and standard error on one pipe, and reports a failed start through a second pipe. Both pipes are
 * close-on-exec, so the parent's read on the error pipe ends in EOF once execv succeeds, or gets
 * the child's errno when the start fails. The parent then polls the output pipe in 100 ms steps,
 * asking cancelRequested between polls, and turns the bytes into lines for onLine through
 * LineSplitter. It reaps the child at EOF. Any exception first stops the child with SIGTERM and
 * then SIGKILL, and is then rethrown.
 */
#include "ChildRun.h"

#include "Errors.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace kestrix {

namespace {

// A line longer than this is cut: par2's lines are short, and memory must
// not grow with what a child prints.
constexpr std::size_t kLongestLine = 64 * 1024;
// Bounds how long a cancel waits to be seen while the child prints nothing.
constexpr auto kPollInterval = std::chrono::milliseconds(100);
// The time stop gives a child between SIGTERM and SIGKILL.
constexpr auto kTermGrace = std::chrono::seconds(2);

// Owns one descriptor, with -1 meaning none, and closes it on destruction. Copying is deleted, so
// each descriptor is closed exactly once.
class Descriptor {
public:
    Descriptor() = default;
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() { reset(); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    // Closes what it held before taking fd. A call with no argument only closes.
    void reset(int fd = -1)
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = fd;
    }

private:
    int fd_ = -1;
};

struct Pipe {
    Descriptor read;
    Descriptor write;
};

// O_CLOEXEC keeps every pipe end out of the exec'd program. The dup2 copies onto 1 and 2 do not
// carry the flag, so only those survive exec. This is also what lets the error pipe report success
// by EOF.
void makePipe(Pipe& pipe, const std::string& program)
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        throwFileError(errno, program);
    pipe.read.reset(fds[0]);
    pipe.write.reset(fds[1]);
}

// Only calls that are safe between fork and exec in a process with threads.
[[noreturn]] void becomeChild(const char* program, char* const* argv, int output, int errorReport, pid_t parent)
{
    // The child inherits the forking thread's signal mask. Clearing it starts the program with no
    // signal blocked.
    sigset_t none;
    ::sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    // Linux: a child outliving a killed parent would go on writing.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // If the parent died before prctl took effect, the child has been reparented and getppid no
    // longer matches the pid taken before fork. It then exits instead of running with no one
    // reading.
    if (::getppid() != parent)
        ::_exit(127);
    // Standard output and standard error both go to the one pipe, so lines from either reach
    // onLine in the order the child wrote them.
    const int input = ::open("/dev/null", O_RDONLY);
    if (input < 0 || ::dup2(input, 0) < 0 || ::dup2(output, 1) < 0 || ::dup2(output, 2) < 0) {
        const int error = errno;
        (void)!::write(errorReport, &error, sizeof error);
        ::_exit(127);
    }
    ::execv(program, argv);
    // execv returns only on failure. Its errno goes to the parent as exactly sizeof(int) bytes.
    const int error = errno;
    (void)!::write(errorReport, &error, sizeof error);
    ::_exit(127);
}

// For example, exit(3) gives {3, 0}, an end by SIGTERM gives {-1, 15}, and any other status gives
// {-1, 0}.
ChildExit exitOf(int status)
{
    if (WIFEXITED(status))
        return ChildExit{WEXITSTATUS(status), 0};
    return ChildExit{-1, WIFSIGNALED(status) ? WTERMSIG(status) : 0};
}

// Retries waitpid on EINTR. Any other failure returns status 0.
int waitFor(pid_t child)
{
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR)
            return 0;
    }
    return status;
}

// Polls with WNOHANG every 20 ms for up to kTermGrace. It returns once the child is reaped or
// waitpid fails with something other than EINTR. Otherwise it sends SIGKILL and waits blocking, so
// the child is reaped before the caller goes on.
void stop(pid_t child)
{
    ::kill(child, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + kTermGrace;
    int status = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        const pid_t ended = ::waitpid(child, &status, WNOHANG);
        if (ended == child || (ended < 0 && errno != EINTR))
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::kill(child, SIGKILL);
    waitFor(child);
}

// Splits what the child writes into lines at "\n" and "\r".
class LineSplitter {
public:
    // Holds a reference to onLine. The function must outlive the splitter, and in runChild it
    // lives in the caller's ChildRun.
    explicit LineSplitter(const std::function<void(std::string_view)>& onLine) : onLine_(onLine) {}
    // "\r\n" flushes twice, and the second, empty flush reports nothing. Past kLongestLine, bytes
    // are dropped until the next line end, so an overlong line arrives cut, not split.
    void feed(const char* data, std::size_t count)
    {
        for (std::size_t i = 0; i < count; ++i) {
            const char c = data[i];
            if (c == '\n' || c == '\r') {
                flush();
            } else if (pending_.size() < kLongestLine) {
                pending_ += c;
            }
        }
    }
    // Empty pending text is never reported, so blank lines are skipped.
    void flush()
    {
        if (!pending_.empty() && onLine_)
            onLine_(pending_);
        pending_.clear();
    }

private:
    const std::function<void(std::string_view)>& onLine_;
    std::string pending_;
};

} // namespace

ChildExit runChild(const ChildRun& run)
{
    std::vector<std::string> words;
    words.push_back(run.program);
    words.insert(words.end(), run.args.begin(), run.args.end());
    std::vector<char*> argv;
    // The pointers point into words, which must not change until execv has used them.
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    Pipe output;
    Pipe errorReport;
    makePipe(output, run.program);
    makePipe(errorReport, run.program);

    // Taken before fork so the child can tell whether its parent is still the one that started it.
    const pid_t parent = ::getpid();
    const pid_t child = ::fork();
    if (child < 0)
        throwFileError(errno, run.program);
    if (child == 0)
        becomeChild(run.program.c_str(), argv.data(), output.write.get(), errorReport.write.get(), parent);

    // The parent must close its write ends. Otherwise its own copies would keep both reads below
    // from ever seeing EOF.
    output.write.reset();
    errorReport.write.reset();
    int execError = 0;
    ssize_t got = 0;
    do {
        got = ::read(errorReport.read.get(), &execError, sizeof execError);
    } while (got < 0 && errno == EINTR);
    // A full errno means the start failed. EOF, or a shorter read, counts as a started program.
    if (got == ssize_t(sizeof execError)) {
        // Reaps the child that already exited before throwing FileError with its errno.
        waitFor(child);
        throwFileError(execError, run.program);
    }

    LineSplitter lines(run.onLine);
    char buffer[4096];
    try {
        for (;;) {
            // Checked before every poll, so at least once per kPollInterval.
            if (run.cancelRequested && run.cancelRequested())
                throw Cancelled();
            pollfd watch{output.read.get(), POLLIN, 0};
            const int ready = ::poll(&watch, 1, int(kPollInterval.count()));
            if (ready < 0 && errno != EINTR)
                throwFileError(errno, run.program);
            // A timeout or EINTR loops back to the cancel check.
            if (ready <= 0)
                continue;
            const ssize_t count = ::read(output.read.get(), buffer, sizeof buffer);
            if (count < 0 && errno == EINTR)
                continue;
            // Zero means EOF: every writer of the pipe has closed it. A read error other than
            // EINTR also ends the reading.
            if (count <= 0)
                break;
            lines.feed(buffer, std::size_t(count));
        }
        // Reports a last line that had no line end.
        lines.flush();
    } catch (...) {
        // Whatever stops the reading (a cancel, a caller's exception) stops
        // the child first: nothing of it outlives the call.
        stop(child);
        throw;
    }
    // Reaps the child after EOF and turns its status into ChildExit.
    return exitOf(waitFor(child));
}

} // namespace kestrix
