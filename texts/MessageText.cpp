// SPDX-License-Identifier: GPL-3.0-or-later
#include "MessageText.h"

namespace kestrix {

std::string quotedName(std::string_view name)
{
    std::string text = "\"";
    text += name;
    text += '"';
    return text;
}

std::string namesOnLines(const std::vector<std::string>& names)
{
    std::string text;
    for (const std::string& name : names)
        text += "\r" + quotedName(name);
    return text;
}

} // namespace kestrix
