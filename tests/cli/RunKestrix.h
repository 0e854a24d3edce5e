// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Runs the real kestrix binary as a shell would: with an argument list, in a
// chosen folder, without a display (DISPLAY empty, no QT_QPA_PLATFORM or
// WAYLAND_DISPLAY), its standard output and error captured; or with its
// standard input and error on a terminal (a pty), as when typed at a prompt.
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <poll.h>
#include <pty.h>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace kestrix::testing {

struct Outcome {
    int status = -1; // exit status; -1 when it did not exit normally
    int signal = 0; // the signal that ended it, if one did
    std::string out; // standard output
    std::string err; // standard error (on a terminal: all the terminal showed)
    bool timedOut = false;
};

// How long a run may take before the test gives up on it.
inline constexpr std::chrono::seconds kRunLimit{120};

namespace detail {

// The environment of a shell on a machine without a display, in a locale
// whose system messages the tests know.
inline std::vector<std::string> environmentWithoutDisplay()
{
    std::vector<std::string> entries;
    for (char** entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        const std::string name = text.substr(0, text.find('='));
        if (name != "DISPLAY" && name != "WAYLAND_DISPLAY" && name != "QT_QPA_PLATFORM" && name != "LC_ALL")
            entries.push_back(text);
    }
    entries.push_back("DISPLAY=");
    entries.push_back("LC_ALL=C.UTF-8");
    return entries;
}

inline std::vector<char*> pointers(std::vector<std::string>& texts)
{
    std::vector<char*> list;
    for (std::string& text : texts)
        list.push_back(text.data());
    list.push_back(nullptr);
    return list;
}

inline void finish(pid_t pid, Outcome& outcome, bool kill)
{
    if (kill)
        ::kill(pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    if (WIFEXITED(status))
        outcome.status = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        outcome.signal = WTERMSIG(status);
}

// Reads the given descriptors until all end or the time is up; each chunk
// read goes to its string, and `onRead` (if any) hears of every one.
inline bool drain(std::vector<std::pair<int, std::string*>> sources,
                  const std::function<void(int fd, const std::string& text)>& onRead = nullptr)
{
    const auto deadline = std::chrono::steady_clock::now() + kRunLimit;
    while (!sources.empty()) {
        std::vector<pollfd> fds;
        for (const auto& source : sources)
            fds.push_back({source.first, POLLIN, 0});
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        const int ready = ::poll(fds.data(), fds.size(), int(left.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0)
            throw std::runtime_error(std::string("poll: ") + std::strerror(errno));
        for (std::size_t i = fds.size(); i-- > 0;) {
            if (fds[i].revents == 0)
                continue;
            char buffer[65536];
            const ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0) { // end, or EIO once the terminal's last user closed it
                ::close(fds[i].fd);
                sources.erase(sources.begin() + std::ptrdiff_t(i));
                continue;
            }
            sources[i].second->append(buffer, std::size_t(got));
            if (onRead)
                onRead(fds[i].fd, *sources[i].second);
        }
    }
    return true;
}

} // namespace detail

// Runs `LAUNCHER... kestrix ARGS...` (a tool that runs kestrix under its
// eye, or nothing) in `folder` with both outputs captured and no input
// (or the file `stdinFrom`); with `stdoutTo`, standard output goes to that
// file instead.
inline Outcome runKestrixVia(const std::vector<std::string>& launcher, const std::vector<std::string>& args,
                             const std::string& folder, const char* stdoutTo = nullptr, const char* stdinFrom = nullptr)
{
    int out[2];
    int err[2];
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, stdinFrom ? stdinFrom : "/dev/null", O_RDONLY, 0);
    if (stdoutTo)
        posix_spawn_file_actions_addopen(&actions, 1, stdoutTo, O_WRONLY, 0);
    else
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());

    std::vector<std::string> argv = launcher;
    argv.push_back(KESTRIX_BINARY);
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<std::string> env = detail::environmentWithoutDisplay();
    pid_t pid = 0;
    const int failed = ::posix_spawn(&pid, argv.front().c_str(), &actions, nullptr, detail::pointers(argv).data(),
                                     detail::pointers(env).data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(err[1]);
    if (failed != 0)
        throw std::runtime_error(std::string("posix_spawn: ") + std::strerror(failed));

    Outcome outcome;
    outcome.timedOut = !detail::drain({{out[0], &outcome.out}, {err[0], &outcome.err}});
    detail::finish(pid, outcome, outcome.timedOut);
    return outcome;
}

// Runs `kestrix ARGS...` in `folder` with both outputs captured and no input;
// with `stdoutTo`, standard output goes to that file instead.
inline Outcome runKestrix(const std::vector<std::string>& args, const std::string& folder,
                          const char* stdoutTo = nullptr)
{
    return runKestrixVia({}, args, folder, stdoutTo);
}

// What a run on a terminal is told each time the terminal shows more: all it
// has shown so far, the terminal's side to type into, and the process.
using TerminalWatch = std::function<void(const std::string& shown, int terminal, pid_t pid)>;

// Runs `kestrix ARGS...` in `folder` with its standard input and error on a
// terminal `columns` wide (its controlling terminal, so a typed Ctrl+C
// interrupts it) and its standard output captured apart.
inline Outcome runKestrixOnTerminal(const std::vector<std::string>& args, const std::string& folder,
                                    const TerminalWatch& watch = nullptr, unsigned short columns = 100)
{
    int master = -1;
    int slave = -1;
    winsize size{};
    size.ws_row = 24;
    size.ws_col = columns;
    if (::openpty(&master, &slave, nullptr, nullptr, &size) != 0)
        throw std::runtime_error(std::string("openpty: ") + std::strerror(errno));
    int out[2];
    if (::pipe(out) != 0)
        throw std::runtime_error("pipe failed");
    std::vector<std::string> argv{KESTRIX_BINARY};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<std::string> env = detail::environmentWithoutDisplay();
    std::vector<char*> argList = detail::pointers(argv);
    std::vector<char*> envList = detail::pointers(env);

    const pid_t pid = ::fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0) {
        // A session of its own with the terminal as its controlling one.
        ::setsid();
        ::ioctl(slave, TIOCSCTTY, 0);
        ::dup2(slave, 0);
        ::dup2(out[1], 1);
        ::dup2(slave, 2);
        ::close(master);
        ::close(slave);
        ::close(out[0]);
        ::close(out[1]);
        if (::chdir(folder.c_str()) != 0)
            ::_exit(126);
        ::execve(KESTRIX_BINARY, argList.data(), envList.data());
        ::_exit(127);
    }
    ::close(slave);
    ::close(out[1]);

    Outcome outcome;
    outcome.timedOut =
        !detail::drain({{master, &outcome.err}, {out[0], &outcome.out}}, [&](int fd, const std::string& text) {
            if (fd == master && watch)
                watch(text, master, pid);
        });
    detail::finish(pid, outcome, outcome.timedOut);
    return outcome;
}

} // namespace kestrix::testing
