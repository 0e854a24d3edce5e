// SPDX-License-Identifier: GPL-3.0-or-later
#include "PathParts.h"

namespace kestrix {

bool endsFolderPart(char c, PathFlavour flavour)
{
    // A drive colon ends the folder part too, so "C:report.doc" splits into "C:" and "report.doc".
    if (flavour == PathFlavour::Windows)
        return c == '\\' || c == ':';
    return c == '/';
}

char pathSeparator(PathFlavour flavour)
{
    return flavour == PathFlavour::Windows ? '\\' : '/';
}

namespace {

// Index just past the folder part.
std::size_t nameStart(std::string_view path, PathFlavour flavour)
{
    // Scans from the end and returns the index just past the last separator. With no separator it
    // returns 0, so the whole path is the name.
    for (std::size_t i = path.size(); i > 0; --i)
        if (endsFolderPart(path[i - 1], flavour))
            return i;
    return 0;
}

// Index of the extension's dot, or npos.
std::size_t extensionStart(std::string_view path, PathFlavour flavour)
{
    const std::size_t dot = path.rfind('.');
    // A dot in the folder part does not count. In "dir.v2/readme" the name starts at 7 and the dot
    // is at 3, so there is no extension. A leading dot does count: ".profile" is all extension.
    if (dot == std::string_view::npos || dot < nameStart(path, flavour))
        return std::string_view::npos;
    return dot;
}

} // namespace

std::string folderPart(std::string_view path, PathFlavour flavour)
{
    return std::string(path.substr(0, nameStart(path, flavour)));
}

std::string fileNamePart(std::string_view path, PathFlavour flavour)
{
    return std::string(path.substr(nameStart(path, flavour)));
}

std::string extensionPart(std::string_view path, PathFlavour flavour)
{
    const std::size_t dot = extensionStart(path, flavour);
    return dot == std::string_view::npos ? std::string() : std::string(path.substr(dot));
}

std::string nameWithoutExtension(std::string_view path, PathFlavour flavour)
{
    const std::size_t start = nameStart(path, flavour);
    const std::size_t dot = extensionStart(path, flavour);
    // Without an extension the name runs to the end of the path.
    const std::size_t end = dot == std::string_view::npos ? path.size() : dot;
    return std::string(path.substr(start, end - start));
}

std::string folderWithoutTrailingSeparator(std::string_view folder, PathFlavour flavour)
{
    std::string out(folder);
    const char sep = pathSeparator(flavour);
    // Only the flavour's separator is dropped, and only one. "/data/" gives "/data" and "/" stays.
    // On Windows a trailing ":" is kept, so "C:" stays as it is.
    if (!out.empty() && out.back() == sep && !(flavour == PathFlavour::Posix && out.size() == 1))
        out.pop_back();
    return out;
}

std::string joinPath(std::string_view folder, std::string_view name, PathFlavour flavour)
{
    std::string out(folder);
    // A Windows folder ending in ":" still gets a "\", so "C:" and "a" give "C:\a".
    if (!out.empty() && out.back() != pathSeparator(flavour))
        out += pathSeparator(flavour);
    out += name;
    return out;
}

} // namespace kestrix
