/*
 * Finds an executable by name in the folders of a PATH value and returns its absolute path, or an
 * empty string when none has it; par2Program applies this to the process's own PATH.
 */
#include "Par2Program.h"

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrix {

std::string findProgram(std::string_view name, std::string_view searchPath)
{
    // A name holding "/" is refused, so the result always lies directly in one of the listed
    // folders.
    if (name.empty() || name.find('/') != std::string_view::npos)
        return std::string();
    std::size_t start = 0;
    // The `<=` lets a trailing ":" yield a last, empty entry, which is skipped. An empty PATH runs
    // the loop once, with an empty folder.
    while (start <= searchPath.size()) {
        std::size_t end = searchPath.find(':', start);
        if (end == std::string_view::npos)
            end = searchPath.size();
        const std::string_view folder = searchPath.substr(start, end - start);
        start = end + 1;
        if (folder.empty() || folder.front() != '/')
            continue;
        std::string candidate(folder);
        if (candidate.back() != '/')
            candidate += '/';
        candidate += name;
        struct stat st {};
        if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return std::string();
}

std::string par2Program()
{
    const char* path = std::getenv("PATH");
    return findProgram("par2", path ? path : "");
}

} // namespace kestrix
