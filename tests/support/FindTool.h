// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Finds the tools the tests check the program's output with (par2, ...) on
// the PATH, and runs one with its output gathered, by an argument list.
#include <cerrno>
#include <cstdlib>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace kestrix::testing {

// The executable `name` in a folder of this process's PATH as it is now, as
// an absolute path; empty when no folder has it. Relative entries are
// skipped, so the current folder never decides what runs.
inline std::string findTool(std::string_view name)
{
    const char* path = std::getenv("PATH");
    std::string_view rest = path ? path : "";
    while (!rest.empty()) {
        const std::size_t colon = rest.find(':');
        const std::string_view folder = rest.substr(0, colon);
        rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
        if (folder.empty() || folder.front() != '/')
            continue;
        std::string candidate(folder);
        if (candidate.back() != '/')
            candidate += '/';
        candidate += name;
        if (::access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return {};
}

inline bool toolInstalled(std::string_view name)
{
    return !findTool(name).empty();
}

// Runs `args` (args[0] an absolute path) with standard output and error
// gathered into `output` when given; the exit status, -1 when the tool did
// not exit normally, 127 when it could not be started.
inline int runToolCapturing(const std::vector<std::string>& args, std::string* output = nullptr)
{
    std::vector<char*> argv;
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0)
        return -1;
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(pipeEnds[0]);
        ::close(pipeEnds[1]);
        return -1;
    }
    if (child == 0) {
        ::close(pipeEnds[0]);
        if (::dup2(pipeEnds[1], STDOUT_FILENO) < 0 || ::dup2(pipeEnds[1], STDERR_FILENO) < 0)
            ::_exit(126);
        ::close(pipeEnds[1]);
        if (!args.empty() && !args[0].empty())
            ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(pipeEnds[1]);
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(pipeEnds[0], buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        if (output)
            output->append(buffer, std::size_t(got));
    }
    ::close(pipeEnds[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {}
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace kestrix::testing
