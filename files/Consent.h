// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the user agreed a run may replace or delete of the files already
// there. The check lists those files in its plan, a front end asks about
// them (or takes -f as the answer given up front), and the run takes the
// answer: what it does not cover stays as it is, or the run is refused.
#include <string>
#include <vector>

namespace kestrix {

class Consent {
public:
    // Agreed to nothing: the default.
    Consent() = default;
    // Agreed to whatever the check finds, before it is known (-f).
    static Consent toAll();
    // Agreed to the files of these names (without the folder) that were
    // shown, and to no other.
    static Consent to(std::vector<std::string> names);

    bool covers(const std::string& name) const;

private:
    bool all_ = false;
    std::vector<std::string> names_;
};

} // namespace kestrix
