#pragma once
// Runs a program as a child process with an argument list, never through a
// shell, and hands its output to the caller line by line while it runs.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrix {

struct ChildRun {
    std::string program;            // an absolute path; it is not looked up
    std::vector<std::string> args;  // after the program's own name
    // Each line of standard output and standard error together, without its
    // end. Progress lines that end in "\r" count as lines.
    std::function<void(std::string_view line)> onLine;
    // Asked at least every 100 ms while the child runs.
    std::function<bool()> cancelRequested;
};

// How the child ended.
struct ChildExit {
    int status = 0;  // its exit status; -1 when a signal ended it
    int signal = 0;  // the signal that ended it, 0 when it exited
};

// Starts the child with its standard input on /dev/null, reads its output
// until it ends and returns how it ended. The child is killed with the
// caller's process, and gets no descriptor of ours. When cancelRequested
// answers true, the child gets SIGTERM, and SIGKILL if it has not ended 2 s
// later; once it has ended, Cancelled is thrown (naming nothing removed:
// what it wrote is the caller's to remove). A program that cannot be started
// throws FileError naming it.
ChildExit runChild(const ChildRun& run);

} // namespace kestrix
