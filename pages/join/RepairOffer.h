// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The join page's use of a set's recovery data: before a join, pieces found
// missing or damaged are offered for a rebuild in a Yes/No box (a rebuild
// writes into the pieces' folder, so never unasked); Verify reports what the
// data finds.
#include "PieceListing.h"
#include "Progress.h"
#include "RecoveryCheck.h"
#include "RecoverySet.h"

#include <functional>
#include <optional>
#include <string>

class QWidget;

namespace kestrix {

class OperationRunner;

// When the listed set has recovery data and par2 is installed, checks the
// pieces against it on the runner. When some are missing or damaged and the
// data can rebuild them, asks; on Yes rebuilds them, also on the runner.
// `then` runs on the window thread when the join should go on: nothing
// needed a rebuild (`rebuilt` false), or the rebuild succeeded (true). On
// No, a cancel, a failure, or damage beyond what the data can rebuild,
// nothing in the folder was changed and `then` does not run; on No,
// `declined` (when given) hears what the data can rebuild, in the words of
// rebuildableText(). Recovery data that cannot be read is named in a box,
// and the join goes on without it.
void offerRepairThen(QWidget* page, OperationRunner& runner, const PieceListing& listing,
                     std::function<void(bool rebuilt)> then,
                     std::function<void(const std::string& offer)> declined = {});

// Checks `set` on the runner and rebuilds what is missing or damaged without
// asking again (the user asked for the rebuild); `then` runs on the window
// thread after a rebuild (true) or when nothing needed one (false). Damage
// beyond the data, or pieces it does not cover, are refused with nothing
// changed; unreadable data is named in a box.
void checkThenRebuild(QWidget* page, OperationRunner& runner, const RecoverySet& set,
                      std::function<void(bool rebuilt)> then);

// What Verify reports of `set`: which pieces are missing or damaged and
// whether the data can rebuild them; or, without par2, what to install. On
// the worker thread. `rebuildable` is set when the data can rebuild what is
// missing or damaged, here and now, and `offer` then to rebuildableText().
std::string recoveryVerification(const RecoverySet& set, OperationObserver& observer, bool* rebuildable = nullptr,
                                 std::string* offer = nullptr);

// Rebuilds the missing and damaged pieces of `set` on the runner; `then`
// runs on the window thread once they are whole.
void rebuildThen(QWidget* page, OperationRunner& runner, const RecoverySet& set, std::function<void(bool)> then);

} // namespace kestrix
