// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Splitting paths into folder part, name part and extension.
//
// Two flavours: POSIX, where "/" is the only separator, and Windows, where
// both "\" and ":" end the folder part (C:\data\report.doc, C:report.doc).
// The native flavour is the one the program runs with; the other is kept so
// the same rules serve both builds and can be tested on either.
#include <string>
#include <string_view>

namespace kestrix {

enum class PathFlavour { Posix, Windows };

#ifdef _WIN32
inline constexpr PathFlavour kNativeFlavour = PathFlavour::Windows;
#else
inline constexpr PathFlavour kNativeFlavour = PathFlavour::Posix;
#endif

// True for a character that ends a folder part ("/"; or "\" and ":").
bool endsFolderPart(char c, PathFlavour flavour = kNativeFlavour);

// The separator put between a folder and a name ("/" or "\").
char pathSeparator(PathFlavour flavour = kNativeFlavour);

// From the start up to and including the last separator; empty if none.
std::string folderPart(std::string_view path, PathFlavour flavour = kNativeFlavour);
// What follows the folder part.
std::string fileNamePart(std::string_view path, PathFlavour flavour = kNativeFlavour);
// From the last "." to the end, dot included, when that "." lies in the name
// part; empty otherwise.
std::string extensionPart(std::string_view path, PathFlavour flavour = kNativeFlavour);
// The name part cut before its extension.
std::string nameWithoutExtension(std::string_view path, PathFlavour flavour = kNativeFlavour);

// A folder part as a destination folder: one trailing "\" removed
// (C:\data\ -> C:\data, C:\ -> C:). On POSIX the root "/" stays as it is,
// since removing it would leave no folder at all.
std::string folderWithoutTrailingSeparator(std::string_view folder, PathFlavour flavour = kNativeFlavour);

// folder + one separator + name; no separator added when the folder already
// ends with one. An empty folder (a bare relative name) gives the name alone.
std::string joinPath(std::string_view folder, std::string_view name, PathFlavour flavour = kNativeFlavour);

} // namespace kestrix
