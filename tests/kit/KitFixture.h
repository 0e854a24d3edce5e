#pragma once
// Sets made in a temporary folder for the join kit's tests, and a runner
// that starts a shell on a kit's script with nothing but the tools named
// on its PATH.
#include "JoinKit.h"
#include "NameHeader.h"
#include "PieceNaming.h"
#include "Sha256.h"
#include "TempFolder.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <set>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace kestrix::testing {

// Writes the pieces of `bytes` into `folder` as a chop with pieces of at
// most `maxSize` bytes would, and returns the set the kit is written from.
inline KitSet writeSet(const std::string& folder, const std::string& base, PieceKind kind,
                       const std::string& joinedName, const std::string& bytes, std::size_t maxSize)
{
    KitSet set;
    set.base = base;
    set.kind = kind;
    set.joinedName = joinedName;
    set.joinedSize = std::int64_t(bytes.size());
    set.joinedSha256 = sha256Hex(bytes);
    std::string stream = bytes;
    if (kind == PieceKind::NameImbedded) {
        const std::string header = MakeNameHeader(joinedName);
        set.headerLength = std::int64_t(header.size());
        stream = header + bytes;
        if (maxSize <= header.size())
            throw std::invalid_argument("a chop leaves a byte of the file beside the header");
    }
    for (std::size_t at = 0, counter = 1; at < stream.size(); at += maxSize, ++counter) {
        const std::string piece = stream.substr(at, maxSize);
        const std::string name = PieceName(base, std::int64_t(counter), kind);
        writeFile(folder + "/" + name, piece);
        set.pieces.push_back(KitPiece{name, std::int64_t(piece.size()), sha256Hex(piece)});
    }
    return set;
}

// The kit's three files beside the pieces.
inline void writeKit(const std::string& folder, const KitSet& set)
{
    const KitNames names = kitNamesFor(set.base);
    writeFile(folder + "/" + names.shellScript, shellJoinScript(set));
    writeFile(folder + "/" + names.cmdScript, cmdJoinScript(set));
    writeFile(folder + "/" + names.readme, kitReadme(set));
}

inline std::set<std::string> namesIn(const std::string& folder)
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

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
inline ScriptRun runWithPath(const std::vector<std::string>& args, const std::string& folder,
                             const std::string& path, const std::string& outputFile)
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
        if (fd < 0 || ::chdir(folder.c_str()) != 0 || ::dup2(fd, STDOUT_FILENO) < 0 ||
            ::dup2(fd, STDERR_FILENO) < 0)
            ::_exit(126);
        ::close(fd);
        ::execve(argv[0], argv.data(), envp);
        ::_exit(127);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    ScriptRun run;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.output = readFile(outputFile);
    return run;
}

} // namespace kestrix::testing
