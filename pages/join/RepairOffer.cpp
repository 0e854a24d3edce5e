// SPDX-License-Identifier: GPL-3.0-or-later
#include "RepairOffer.h"

#include "Boxes.h"
#include "Errors.h"
#include "MessageText.h"
#include "OperationRunner.h"
#include "PathText.h"
#include "RecoveryFailure.h"
#include "RepairDecision.h"

#include <QWidget>

#include <memory>

namespace kestrix {

namespace {

std::string indexName(const RecoverySet& set)
{
    return set.files.empty() ? set.base + ".par2" : set.files.front();
}

// The check's outcome, or why the recovery data could not be used.
struct Checked {
    RecoveryCheck check;
    std::string unusable;
};

void decide(QWidget* page, OperationRunner& runner, const RecoverySet& set, const Checked& checked,
            const std::function<void(bool)>& then)
{
    QWidget* window = page->window();
    if (!checked.unusable.empty()) {
        Boxes::message(window, fromUtf8(checked.unusable) +
                                   QStringLiteral("\r\rThe pieces are joined without the recovery data."));
        then(false);
        return;
    }
    const RecoveryCheck& check = checked.check;
    const RepairDecision decision =
        repairBeforeJoin(set, check, "Nothing was changed, and the pieces were not joined.");
    if (decision.outcome == RepairDecision::Outcome::NoRepairNeeded) {
        then(false);
        return;
    }
    if (decision.outcome == RepairDecision::Outcome::Refuse)
        throw Refusal(decision.text);
    const bool one = check.missing.size() + check.damaged.size() == 1;
    if (!Boxes::question(window, fromUtf8(decision.text) +
                                     (one ? QStringLiteral("\r\rRebuild it in the pieces' folder, then join the "
                                                           "pieces?")
                                          : QStringLiteral("\r\rRebuild them in the pieces' folder, then join the "
                                                           "pieces?"))))
        return;
    rebuildThen(page, runner, set, then);
}

} // namespace

void rebuildThen(QWidget* page, OperationRunner& runner, const RecoverySet& set, std::function<void(bool)> then)
{
    OperationRunner::Operation repair;
    repair.phases = {QStringLiteral("Rebuilding")};
    repair.work = [set](OperationObserver& observer) { repairPieces(set, &observer); };
    repair.succeeded = [then = std::move(then)] { then(true); };
    runner.start(page, std::move(repair));
}

void offerRepairThen(QWidget* page, OperationRunner& runner, const PieceListing& listing,
                     std::function<void(bool rebuilt)> then)
{
    std::optional<RecoverySet> set = findRecoverySetOf(listing);
    if (!set) {
        then(false);
        return;
    }
    auto checked = std::make_shared<Checked>();
    OperationRunner::Operation check;
    check.phases = {QStringLiteral("Checking")};
    check.work = [set = *set, checked](OperationObserver& observer) {
        try {
            checked->check = checkRecovery(set, &observer);
        } catch (const RecoveryFailure& failure) {
            checked->unusable = failure.what();
        }
    };
    check.succeeded = [page, &runner, set = *set, checked, then = std::move(then)] {
        decide(page, runner, set, *checked, then);
    };
    runner.start(page, std::move(check));
}

std::string recoveryVerification(const RecoverySet& set, OperationObserver& observer, bool* rebuildable)
{
    const std::string what = "Recovery data " + quotedName(indexName(set)) + ": ";
    const std::string uncovered = notCoveredReport(set);
    const RecoveryCheck check = checkRecovery(set, &observer);
    // A piece the data does not cover would stay unchecked beside rebuilt
    // ones: no rebuild then, as before a join.
    const bool canRebuild = repairBeforeJoin(set, check, std::string()).outcome == RepairDecision::Outcome::Ask;
    if (rebuildable)
        *rebuildable = canRebuild;
    return what + recoveryReport(check) + (uncovered.empty() ? "" : "\r\r" + uncovered) +
           (canRebuild ? "\r\r" + rebuildableText(check) : "");
}

} // namespace kestrix
