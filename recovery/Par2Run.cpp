#include "Par2Run.h"

#include "ChildRun.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <string_view>

namespace kestrix {

namespace {

// Lines kept for the findings and the messages: one or two a piece; more
// than this many are par2 repeating itself.
constexpr std::size_t kKeptLines = 200000;

// A phase of par2's work and the share of the whole run it takes, measured
// on sets of a few hundred MB: create hashes every file ("Opening: NAME")
// before it computes ("Processing: 12.5%"); verify and repair scan the
// files ("Scanning: 40.0%"); repair then computes ("Repairing: 50.0%") and
// checks what it wrote ("Verifying repaired files", one "Opening" a file).
struct Phase {
    std::string_view word;
    double from;
    double to;
};

constexpr Phase kCreatePhases[] = {{"Opening", 0.0, 0.35}, {"Processing", 0.35, 1.0}};
constexpr Phase kVerifyPhases[] = {{"Loading", 0.0, 0.03}, {"Scanning", 0.03, 1.0}};
constexpr Phase kRepairPhases[] = {{"Loading", 0.0, 0.02}, {"Scanning", 0.02, 0.5}, {"Repairing", 0.5, 0.95}};

std::optional<double> percentOf(std::string_view line, std::string_view word)
{
    if (!line.starts_with(word) || line.size() < word.size() + 3 || line.substr(word.size(), 2) != ": " ||
        line.back() != '%')
        return std::nullopt;
    std::string_view number = line.substr(word.size() + 2);
    number.remove_suffix(1);
    double value = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (error != std::errc() || end != number.data() + number.size())
        return std::nullopt;
    return std::clamp(value / 100.0, 0.0, 1.0);
}

// "Opening: NAME" (create) or "Opening: "NAME"" (verify, repair).
std::optional<std::string> openedName(std::string_view line)
{
    constexpr std::string_view prefix = "Opening: ";
    if (!line.starts_with(prefix))
        return std::nullopt;
    std::string_view name = line.substr(prefix.size());
    if (name.size() >= 2 && name.front() == '"' && name.back() == '"')
        name = name.substr(1, name.size() - 2);
    return std::string(name);
}

class ProgressReader {
public:
    ProgressReader(Par2Task task, std::int64_t total, OperationObserver* observer)
        : task_(task), total_(std::max<std::int64_t>(total, 1)), observer_(observer)
    {
    }

    // True when the line was a progress line.
    bool take(std::string_view line)
    {
        const std::optional<std::string> opened = openedName(line);
        if (opened) {
            current_ = *opened;
            ++opened_;
            if (task_ == Par2Task::Create && files_ > 0)
                report(0.35 * double(std::min(opened_, files_)) / double(files_));
            else if (verifyingRepair_ && files_ > 0)
                report(0.95 + 0.05 * double(std::min(opened_, files_)) / double(files_));
            else
                report(fraction_);
            return false;
        }
        if (task_ == Par2Task::Repair && line.starts_with("Verifying repaired files")) {
            verifyingRepair_ = true;
            opened_ = 0;
            return false;
        }
        for (const Phase& phase : phases()) {
            if (const std::optional<double> percent = percentOf(line, phase.word)) {
                report(phase.from + (phase.to - phase.from) * *percent);
                return true;
            }
        }
        // "Constructing: 50.0%", "Solving: done." and the like: short steps.
        return line.ends_with('%') || line.ends_with(": done.");
    }

    // Create: "Source file count: 14" says how many files "Opening" counts.
    void countFiles(std::string_view line)
    {
        constexpr std::string_view prefix = "Source file count: ";
        if (!line.starts_with(prefix))
            return;
        std::int64_t count = 0;
        const std::string_view number = line.substr(prefix.size());
        if (std::from_chars(number.data(), number.data() + number.size(), count).ec == std::errc())
            files_ = count;
    }
    void setFiles(std::int64_t files) { files_ = files; }

private:
    std::vector<Phase> phases() const
    {
        switch (task_) {
        case Par2Task::Create:
            return {std::begin(kCreatePhases), std::end(kCreatePhases)};
        case Par2Task::Verify:
            return {std::begin(kVerifyPhases), std::end(kVerifyPhases)};
        case Par2Task::Repair:
            return {std::begin(kRepairPhases), std::end(kRepairPhases)};
        }
        return {};
    }

    void report(double fraction)
    {
        // Threads of par2 print out of order now and then; the strip moves on only.
        fraction_ = std::max(fraction_, std::clamp(fraction, 0.0, 1.0));
        if (observer_)
            observer_->progress(std::int64_t(fraction_ * double(total_)), total_, current_);
    }

    Par2Task task_;
    std::int64_t total_;
    OperationObserver* observer_;
    double fraction_ = 0;
    std::string current_;
    std::int64_t files_ = 0;
    std::int64_t opened_ = 0;
    bool verifyingRepair_ = false;
};

// Lines par2 prints about its work, never as its reason for stopping.
bool isChatter(std::string_view line)
{
    return line.empty() || line.starts_with("Opening: ") || line.starts_with("Target: ") ||
           line.starts_with("Loading ") || line.starts_with("Loaded ") || line.starts_with("Done") ||
           line.starts_with("par2cmdline") || line.starts_with("Copyright") ||
           line.find("GNU General Public") != std::string_view::npos;
}

} // namespace

RecoveryFailure::RecoveryFailure(const std::string& message, int exitStatus, std::string par2Said)
    : std::runtime_error(message), exitStatus_(exitStatus), par2Said_(std::move(par2Said))
{
}

std::string par2StatusText(int exitStatus, int signal)
{
    if (exitStatus < 0)
        return "par2 was ended by signal " + std::to_string(signal);
    switch (exitStatus) {
    case kPar2Success:
        return "par2 succeeded";
    case kPar2RepairPossible:
        return "pieces are missing or damaged, and the recovery data can rebuild them";
    case kPar2RepairNotPossible:
        return "pieces are missing or damaged, and the recovery data cannot rebuild them all";
    case kPar2InvalidArguments:
        return "par2 did not accept the arguments it was given";
    case kPar2InsufficientCriticalData:
        return "the recovery files are too damaged to use";
    case kPar2RepairFailed:
        return "par2 could not rebuild the pieces";
    case kPar2FileIoError:
        return "par2 could not read or write a file";
    case kPar2LogicError:
        return "par2 stopped on an internal error";
    case kPar2MemoryError:
        return "par2 ran out of memory";
    default:
        return "par2 ended with exit status " + std::to_string(exitStatus);
    }
}

std::string Par2Outcome::lastWords() const
{
    for (auto line = lines.rbegin(); line != lines.rend(); ++line)
        if (!isChatter(*line))
            return *line;
    return std::string();
}

Par2Outcome runPar2(const std::string& program, Par2Task task, const std::vector<std::string>& args,
                    std::int64_t total, OperationObserver* observer)
{
    Par2Outcome outcome;
    ProgressReader progress(task, total, observer);
    ChildRun run;
    run.program = program;
    run.args = args;
    run.onLine = [&](std::string_view line) {
        progress.countFiles(line);
        // "Opening" lines say nothing the findings need; one a file.
        if (!progress.take(line) && !line.starts_with("Opening: ") && outcome.lines.size() < kKeptLines)
            outcome.lines.emplace_back(line);
    };
    run.cancelRequested = [&] { return observer && observer->cancelRequested(); };
    const ChildExit exit = runChild(run);
    outcome.exitStatus = exit.status;
    outcome.signal = exit.signal;
    return outcome;
}

void throwPar2Failure(const std::string& what, const Par2Outcome& outcome)
{
    const std::string said = outcome.lastWords();
    std::string message = what + ": " + par2StatusText(outcome.exitStatus, outcome.signal) + ".";
    if (!said.empty())
        message += "\rpar2 said: " + said;
    throw RecoveryFailure(message, outcome.exitStatus, said);
}

} // namespace kestrix
