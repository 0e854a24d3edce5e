// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Runs a script the way a recipient's system would: by an argument list, in
// a given folder, with a PATH of only the tools named (links in a folder of
// their own), standard output and error caught together.
#include "TempFolder.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace kestrix::testing {

// A folder of links to the tools a recipient's system has, to be the whole
// PATH: no kestrix among them, and only the digest tools asked for.
inline void linkTools(const std::string& bin, const std::vector<std::string>& tools, const std::string& target = {})
{
    std::filesystem::create_directories(bin);
    for (const std::string& tool : tools) {
        std::string from = target;
        if (from.empty()) {
            for (const char* dir : {"/usr/bin/", "/bin/"})
                if (::access((std::string(dir) + tool).c_str(), X_OK) == 0) {
                    from = std::string(dir) + tool;
                    break;
                }
        }
        if (!from.empty())
            std::filesystem::create_symlink(from, bin + "/" + tool);
    }
}

struct ScriptRun {
    int status = -1; // the exit status; -1 when it did not exit normally
    std::string output; // standard output and error together
};

// Runs `args` in `folder` with PATH set to `path` alone.
inline ScriptRun runWithPath(const std::vector<std::string>& args, const std::string& folder, const std::string& path,
                             const std::string& outputFile)
{
    std::vector<char*> argv;
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    const std::string pathEntry = "PATH=" + path;
    char* envp[] = {const_cast<char*>(pathEntry.c_str()), const_cast<char*>("LC_ALL=C"), nullptr};
    const pid_t child = ::fork();
    if (child < 0)
        return {};
    if (child == 0) {
        const int fd = ::open(outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0 || ::chdir(folder.c_str()) != 0 || ::dup2(fd, STDOUT_FILENO) < 0 || ::dup2(fd, STDERR_FILENO) < 0)
            ::_exit(126);
        ::close(fd);
        ::execve(argv[0], argv.data(), envp);
        ::_exit(127);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {}
    ScriptRun run;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.output = readFile(outputFile);
    return run;
}

} // namespace kestrix::testing
