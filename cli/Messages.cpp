#include "Messages.h"

#include <cerrno>
#include <cstdio>

namespace kestrix::cli {

namespace {

bool isControl(char c)
{
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7f;
}

int firstOutputError = 0;

// The errno when the line did not get out, else 0.
int put(std::FILE* stream, const std::string& line)
{
    errno = 0;
    if (std::fwrite(line.data(), 1, line.size(), stream) != line.size() || std::fflush(stream) != 0)
        return errno != 0 ? errno : EIO;
    return 0;
}

} // namespace

std::string oneLine(std::string_view text)
{
    std::string line;
    bool inBreak = false;
    for (char c : text) {
        if (c == '\r' || c == '\n') {
            inBreak = true;
            continue;
        }
        if (inBreak && !line.empty())
            line += ' ';
        inBreak = false;
        line += isControl(c) ? '?' : c;
    }
    return line;
}

std::string printable(std::string_view name)
{
    std::string shown(name);
    for (char& c : shown)
        if (isControl(c))
            c = '?';
    return shown;
}

void printError(std::string_view text)
{
    put(stderr, "kestrix: " + oneLine(text) + "\n");
}

void printLine(std::string_view text)
{
    const int error = put(stdout, std::string(text) + "\n");
    if (firstOutputError == 0)
        firstOutputError = error;
}

int outputError()
{
    return firstOutputError;
}

} // namespace kestrix::cli
