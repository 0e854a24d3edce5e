// SPDX-License-Identifier: GPL-3.0-or-later
#include "FailureText.h"

#include "Errors.h"
#include "MessageText.h"

#include <cstddef>
#include <vector>

namespace kestrix {

namespace {

// A cancelled chop of many pieces would otherwise fill the screen.
constexpr std::size_t kRemovedListed = 10;

// Puts "\r" between the lines, with none before the first or after the last, so an empty list
// gives "".
std::string joinedLines(const std::vector<std::string>& lines)
{
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i)
        text += (i == 0 ? "" : "\r") + lines[i];
    return text;
}

} // namespace

std::string errorText(const std::exception& error)
{
    // The full stop goes on first. A FileError with a non-empty path adds "\r" and the escaped
    // path, and ": " with the system text only when its osError is not 0.
    std::string text = withFullStop(error.what());
    // Any exception is accepted; only a FileError gets the path line.
    if (const auto* fileError = dynamic_cast<const FileError*>(&error)) {
        if (!fileError->path().empty()) {
            text += "\r" + shownName(fileError->path());
            const std::string system = fileError->systemText();
            if (!system.empty())
                text += ": " + system;
        }
    }
    return text;
}

std::string cancelledReport(const Cancelled& cancelled)
{
    const std::size_t count = cancelled.removed.size();
    std::vector<std::string> lines;
    // The files that could not be removed come first, under their own heading.
    if (!cancelled.notRemoved.empty()) {
        lines.push_back("Cancelled, but these files written so far could not be removed:");
        for (const std::string& name : cancelled.notRemoved)
            lines.push_back(shownName(name));
        // With nothing removed, the report is that list alone.
        if (count == 0)
            return joinedLines(lines);
        // An empty entry turns into a blank line between the two parts.
        lines.emplace_back();
    }
    // Neither removed nor left behind: nothing had been written.
    if (count == 0)
        return "Cancelled. Nothing had been written yet.";

    // "Cancelled. " opens the text only when no heading came before it.
    const std::string start = lines.empty() ? "Cancelled. " : "";
    lines.push_back(start + (count == 1 ? std::string("The file written so far was removed before it took its name:")
                                        : "The " + std::to_string(count) +
                                              " files written so far were removed before they took their names:"));
    // At most kRemovedListed names are listed; for 13 removed, 10 names are followed by "... and 3
    // more.".
    for (std::size_t i = 0; i < count && i < kRemovedListed; ++i)
        lines.push_back(shownName(cancelled.removed[i]));
    if (count > kRemovedListed)
        lines.push_back("... and " + std::to_string(count - kRemovedListed) + " more.");

    if (cancelled.keptEarlier > 0) {
        lines.emplace_back();
        // The wording depends on the count: one file, all of them, or keptEarlier out of count.
        if (count == 1)
            lines.push_back("The earlier file of that name is kept as it was.");
        else if (std::size_t(cancelled.keptEarlier) == count)
            lines.push_back("The earlier files of those names are kept as they were.");
        else
            lines.push_back(std::to_string(cancelled.keptEarlier) +
                            " of those names hold earlier files, kept as they were.");
    }
    return joinedLines(lines);
}

} // namespace kestrix
