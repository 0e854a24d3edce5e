// SPDX-License-Identifier: GPL-3.0-or-later
#include "ProgressLine.h"

#include "Interrupt.h"
#include "Messages.h"

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <sys/ioctl.h>
#include <unistd.h>

namespace kestrix::cli {

namespace {

constexpr auto kRedrawEvery = std::chrono::milliseconds(100);
// The piece's name is cut to this many characters, so the bar keeps its room.
constexpr std::size_t kLongestName = 24;
constexpr int kNarrowestBar = 10;
constexpr int kFiguresWidth = 4 + 2 + 10 + 2 + 4 + 5;

// Set by SIGWINCH: the terminal changed its size, read it again.
volatile std::sig_atomic_t resized = 0;

void noteResize(int)
{
    resized = 1;
}

int terminalWidth()
{
    winsize size{};
    if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return size.ws_col;
    return 80;
}

void writeToTerminal(const std::string& text)
{
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

} // namespace

bool PhasedBar::report(std::int64_t done, std::int64_t total)
{
    bool began = false;
    if (done < lastDone_ && phase_ + 1 < phases_.size()) {
        ++phase_;
        began = true;
    }
    lastDone_ = done;
    const double fraction = total > 0 ? double(std::clamp<std::int64_t>(done, 0, total)) / double(total) : 0.0;
    const double each = 1.0 / double(phases_.size());
    share_ = std::max(share_, (double(phase_) + fraction) * each);
    return began;
}

ProgressLine::ProgressLine(bool wanted, std::vector<std::string> phases) : ProgressLine(wanted)
{
    if (!phases.empty())
        phases_.emplace(std::move(phases));
}

ProgressLine::ProgressLine(bool wanted) : shown_(wanted && ::isatty(STDERR_FILENO) == 1)
{
    rate_.start(Clock::now());
    if (!shown_)
        return;
    struct sigaction action {};
    action.sa_handler = noteResize;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGWINCH, &action, &previousResize_);
    width_ = terminalWidth();
}

ProgressLine::~ProgressLine()
{
    clear();
    if (shown_)
        sigaction(SIGWINCH, &previousResize_, nullptr);
}

std::string ProgressLine::format(std::int64_t done, std::int64_t total, const std::string& current,
                                 const std::string& speed, const std::string& left, int width, const std::string& phase)
{
    const int percent = total > 0 ? int(std::clamp<std::int64_t>(done, 0, total) * 100 / total) : (done > 0 ? 100 : 0);
    // A phase takes its room from the name's, so the bar keeps its width.
    const std::size_t longest =
        phase.empty() ? kLongestName : std::max<std::size_t>(12, kLongestName - phase.size() - 2);
    std::string name = printable(current);
    if (name.size() > longest)
        name = name.substr(0, longest - 3) + "...";
    name.resize(longest, ' ');
    if (!phase.empty())
        name = phase + ": " + name;

    std::string figures = std::to_string(percent) + "%";
    figures.insert(0, 4 - std::min<std::size_t>(4, figures.size()), ' ');
    std::string rate = speed;
    rate.insert(0, 10 - std::min<std::size_t>(10, rate.size()), ' ');
    figures += "  " + rate;
    if (!left.empty())
        figures += "  " + std::string(4 - std::min<std::size_t>(4, left.size()), ' ') + left + " left";

    // The last columns stay free: writing the last one makes some terminals
    // wrap, and a typed Ctrl+C is echoed as "^C" after the line.
    const int room = width - 3;
    // The bar keeps its width when the time left appears: room is kept for
    // "  100%  " + a speed + "  0:00 left" from the start.
    const int barWidth = room - int(name.size()) - 6 - kFiguresWidth;
    std::string line;
    if (barWidth >= kNarrowestBar) {
        const int filled = total > 0 ? int(std::clamp<std::int64_t>(done, 0, total) * barWidth / total) : 0;
        line = name + "  [" + std::string(std::size_t(filled), '#') + std::string(std::size_t(barWidth - filled), '.') +
               "]  " + figures;
    } else {
        line = (phase.empty() ? std::string() : phase + " ") + figures.substr(figures.find_first_not_of(' '));
    }
    if (int(line.size()) > room)
        line.resize(std::size_t(std::max(0, room)));
    return line;
}

void ProgressLine::progress(std::int64_t done, std::int64_t total, const std::string& current)
{
    const Clock::time_point now = Clock::now();
    // A new phase is measured afresh (its speed is not the last one's) and
    // shown at once, however soon after the last redraw.
    const bool began = phases_ && phases_->report(done, total);
    if (began)
        rate_.start(now);
    rate_.report(done, now);
    if (!shown_ || (drawn_ && !began && now - lastDrawn_ < kRedrawEvery))
        return;
    std::string start = "\r";
    if (resized) {
        resized = 0;
        const int width = terminalWidth();
        // A narrower terminal wrapped the longer line: it goes to a line of
        // its own, and the new one starts below it.
        if (drawn_ && width < width_)
            start = "\n";
        width_ = width;
    }
    const std::optional<double> speed = rate_.bytesPerSecond();
    const std::optional<std::chrono::seconds> left = rate_.timeLeft(total);
    // A phased bar is drawn in steps of its share, which never go back.
    constexpr std::int64_t kSteps = 1'000'000;
    const std::int64_t shownDone = phases_ ? std::llround(phases_->share() * double(kSteps)) : done;
    const std::int64_t shownTotal = phases_ ? kSteps : total;
    const std::string line =
        format(shownDone, shownTotal, current, speed ? speedText(*speed) : std::string(),
               left ? durationText(*left) : std::string(), width_, phases_ ? phases_->phase() : namedPhase_);
    // Padded to the full width rather than erased by an escape sequence,
    // which a dumb terminal would print.
    writeToTerminal(start + line + std::string(std::size_t(std::max(0, width_ - 3 - int(line.size()))), ' '));
    drawn_ = true;
    lastDrawn_ = now;
}

void ProgressLine::phase(const std::string& name)
{
    if (++namedPhases_ > 1)
        namedPhase_ = name;
}

bool ProgressLine::cancelRequested()
{
    return interruptSignal() != 0;
}

void ProgressLine::clear()
{
    if (!drawn_)
        return;
    // An interrupted run keeps its last line, where the terminal echoed the
    // Ctrl+C, and what is said about the cancel follows on the next.
    if (interruptSignal() != 0)
        writeToTerminal("\n");
    else
        writeToTerminal("\r" + std::string(std::size_t(std::max(0, width_ - 3)), ' ') + "\r");
    drawn_ = false;
}

} // namespace kestrix::cli
