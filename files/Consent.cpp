// SPDX-License-Identifier: GPL-3.0-or-later
#include "Consent.h"

#include <algorithm>
#include <utility>

namespace kestrix {

// Starts from the default, which covers nothing, and sets only the flag, so the name list stays
// empty.
Consent Consent::toAll()
{
    Consent consent;
    consent.all_ = true;
    return consent;
}

Consent Consent::to(std::vector<std::string> names)
{
    // An empty list agrees to nothing, just like the default.
    Consent consent;
    consent.names_ = std::move(names);
    return consent;
}

// An exact, case-sensitive linear match against the shown names; with toAll every name is covered.
bool Consent::covers(const std::string& name) const
{
    return all_ || std::find(names_.begin(), names_.end(), name) != names_.end();
}

} // namespace kestrix
