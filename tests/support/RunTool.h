// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Runs the tools users make their sets with (split, md5sum, sha256sum, ...)
// by an argument list, never a shell line, in a given folder, with their
// standard output written to a file when asked.
#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace kestrix::testing {

// The tool's exit status; -1 when it did not exit normally, 127 when it
// could not be started.
inline int runTool(const std::vector<std::string>& args, const std::string& folder = std::string(),
                   const std::string& stdoutPath = std::string())
{
    std::vector<char*> argv;
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    const pid_t child = ::fork();
    if (child < 0)
        return -1;
    if (child == 0) {
        if (!folder.empty() && ::chdir(folder.c_str()) != 0)
            ::_exit(126);
        if (!stdoutPath.empty()) {
            const int fd = ::open(stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd < 0 || ::dup2(fd, STDOUT_FILENO) < 0)
                ::_exit(126);
            ::close(fd);
        }
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {}
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace kestrix::testing
