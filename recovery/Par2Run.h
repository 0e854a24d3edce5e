#pragma once
// One run of par2 with an argument list, its progress passed on to the
// caller's observer and its exit status turned into the program's messages.
#include "Progress.h"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace kestrix {

// par2 ran and failed. what() says what failed in the program's words,
// with par2's own last words on a second line.
class RecoveryFailure : public std::runtime_error {
public:
    RecoveryFailure(const std::string& message, int exitStatus, std::string par2Said);
    int exitStatus() const { return exitStatus_; } // -1 when a signal ended par2
    const std::string& par2Said() const { return par2Said_; }

private:
    int exitStatus_;
    std::string par2Said_;
};

// par2's exit statuses (par2cmdline).
enum Par2Status : int {
    kPar2Success = 0,
    kPar2RepairPossible = 1,
    kPar2RepairNotPossible = 2,
    kPar2InvalidArguments = 3,
    kPar2InsufficientCriticalData = 4,
    kPar2RepairFailed = 5,
    kPar2FileIoError = 6,
    kPar2LogicError = 7,
    kPar2MemoryError = 8,
};

// What each status means, for the messages: "could not read or write a
// file" for 6.
std::string par2StatusText(int exitStatus, int signal);

enum class Par2Task { Create, Verify, Repair };

struct Par2Outcome {
    int exitStatus = 0;
    int signal = 0;
    // The lines par2 printed, progress lines left out.
    std::vector<std::string> lines;
    // The last line that reads like par2's reason for a failure.
    std::string lastWords() const;
};

// Runs `program` (par2, an absolute path) with `args`. Progress goes to the
// observer as `total` units of work, the phases of `task` weighted by how
// long they take; `current` follows the file par2 opens. A cancel stops par2
// and throws Cancelled; removing what it wrote is the caller's part.
Par2Outcome runPar2(const std::string& program, Par2Task task, const std::vector<std::string>& args,
                    std::int64_t total, OperationObserver* observer);

// `what` ("Writing the recovery data failed") and the outcome as a
// RecoveryFailure.
[[noreturn]] void throwPar2Failure(const std::string& what, const Par2Outcome& outcome);

} // namespace kestrix
