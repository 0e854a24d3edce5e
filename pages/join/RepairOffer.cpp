// SPDX-License-Identifier: GPL-3.0-or-later
#include "RepairOffer.h"

#include "Boxes.h"
#include "CompanionNames.h"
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

// The index file's name for messages: the set's first file when it lists any, else the companion
// name built from its base.
std::string indexName(const RecoverySet& set)
{
    return set.files.empty() ? makeCompanionName({Companion::RecoveryIndex, set.base}) : set.files.front();
}

// The check's outcome, or why the recovery data could not be used.
struct Checked {
    RecoveryCheck check;
    // Non-empty when checkRecovery threw RecoveryFailure; `check` is then left default and is not
    // read.
    std::string unusable;
};

// How the user came to the check: before a join, asked whether to rebuild;
// or by Rebuild, already said so.
enum class Asked { BeforeJoin, RebuildPressed };

// Runs from the check's succeeded handler, after the worker has finished, and settles what happens
// next; `then` runs only when the join may go on, and each refusal is thrown as a Refusal carrying
// its message.
void decide(QWidget* page, OperationRunner& runner, const RecoverySet& set, const Checked& checked,
            const std::function<void(bool)>& then, const std::function<void(const std::string&)>& declined, Asked asked)
{
    QWidget* window = page->window();
    // Unusable data stops a requested rebuild with nothing rebuilt, but before a join it is only
    // reported, and the join continues unrebuilt.
    if (!checked.unusable.empty()) {
        if (asked == Asked::RebuildPressed)
            throw Refusal(checked.unusable + "\r\rNothing was rebuilt.");
        Boxes::message(window, fromUtf8(checked.unusable) +
                                   QStringLiteral("\r\rThe pieces are joined without the recovery data."));
        then(false);
        return;
    }
    const RecoveryCheck& check = checked.check;
    // The closing words passed here end the refusal text, so the text matches whether or not a
    // join was about to happen.
    const RepairDecision decision =
        repairBeforeJoin(set, check,
                         asked == Asked::BeforeJoin ? "Nothing was changed, and the pieces were not joined."
                                                    : "Nothing was changed.");
    if (decision.outcome == RepairDecision::Outcome::NoRepairNeeded) {
        then(false);
        return;
    }
    if (decision.outcome == RepairDecision::Outcome::Refuse)
        throw Refusal(decision.text);
    // Rebuild was already pressed, so asking here would ask twice.
    if (asked == Asked::RebuildPressed) {
        rebuildThen(page, runner, set, then);
        return;
    }
    // Singular wording only when exactly one piece needs work: one missing and none damaged gives
    // "Rebuild it"; one missing and one damaged gives "Rebuild them".
    const bool one = check.missing.size() + check.damaged.size() == 1;
    if (!Boxes::question(window, fromUtf8(decision.text) +
                                     (one ? QStringLiteral("\r\rRebuild it in the pieces' folder, then join the "
                                                           "pieces?")
                                          : QStringLiteral("\r\rRebuild them in the pieces' folder, then join the "
                                                           "pieces?")))) {
        // On No the join stops: `then` never runs, and `declined`, when given, gets the text of
        // what could be rebuilt.
        if (declined)
            declined(rebuildableText(check));
        return;
    }
    rebuildThen(page, runner, set, then);
}

void startCheck(QWidget* page, OperationRunner& runner, const RecoverySet& set, std::function<void(bool)> then,
                std::function<void(const std::string&)> declined, Asked asked)
{
    // Shared by the worker lambda, which fills it, and the succeeded lambda, which reads it after
    // the work ends; `set` is copied into both, but `runner` is held by reference and must outlive
    // the operation.
    auto checked = std::make_shared<Checked>();
    OperationRunner::Operation check;
    check.phases = {QStringLiteral("Checking")};
    check.work = [set, checked](OperationObserver& observer) {
        try {
            // Only RecoveryFailure becomes the unusable text; any other exception is not caught
            // here.
            checked->check = checkRecovery(set, &observer);
        } catch (const RecoveryFailure& failure) {
            checked->unusable = failure.what();
        }
    };
    check.succeeded = [page, &runner, set, checked, then = std::move(then), declined = std::move(declined), asked] {
        decide(page, runner, set, *checked, then, declined, asked);
    };
    runner.start(page, std::move(check));
}

} // namespace

void rebuildThen(QWidget* page, OperationRunner& runner, const RecoverySet& set, std::function<void(bool)> then)
{
    OperationRunner::Operation repair;
    // The repair checks the set again (it may have changed since), then rebuilds.
    repair.phases = {QStringLiteral("Checking"), QStringLiteral("Rebuilding")};
    repair.evenPhases = true;
    repair.work = [set](OperationObserver& observer) { repairPieces(set, &observer); };
    // `then(true)` runs only from succeeded, so a failed or cancelled repair never goes on to the
    // join.
    repair.succeeded = [then = std::move(then)] { then(true); };
    runner.start(page, std::move(repair));
}

void offerRepairThen(QWidget* page, OperationRunner& runner, const PieceListing& listing,
                     std::function<void(bool rebuilt)> then, std::function<void(const std::string&)> declined)
{
    std::optional<RecoverySet> set = findRecoverySetOf(listing);
    // Without recovery data the join goes on at once: no operation starts, and `then` is called
    // before this returns.
    if (!set) {
        then(false);
        return;
    }
    startCheck(page, runner, *set, std::move(then), std::move(declined), Asked::BeforeJoin);
}

void checkThenRebuild(QWidget* page, OperationRunner& runner, const RecoverySet& set,
                      std::function<void(bool rebuilt)> then)
{
    // No question is asked on this path, so there is nothing for a `declined` handler to hear.
    startCheck(page, runner, set, std::move(then), {}, Asked::RebuildPressed);
}

// The check runs on the calling thread and reports to `observer`, so this returns only when the
// check has ended.
std::string recoveryVerification(const RecoverySet& set, OperationObserver& observer, bool* rebuildable,
                                 std::string* offer)
{
    const std::string what = "Recovery data " + quotedName(indexName(set)) + ": ";
    const std::string uncovered = notCoveredReport(set);
    const RecoveryCheck check = checkRecovery(set, &observer);
    // A piece the data does not cover would stay unchecked beside rebuilt
    // ones: no rebuild then, as before a join.
    const bool canRebuild = repairBeforeJoin(set, check, std::string()).outcome == RepairDecision::Outcome::Ask;
    if (rebuildable)
        *rebuildable = canRebuild;
    if (offer)
        *offer = canRebuild ? rebuildableText(check) : std::string();
    // The parts are joined with "\r\r": the quoted index name and the check's report, then the
    // uncovered pieces if any, then the rebuild offer only when a rebuild would be asked for.
    return what + recoveryReport(check) + (uncovered.empty() ? "" : "\r\r" + uncovered) +
           (canRebuild ? "\r\r" + rebuildableText(check) : "");
}

} // namespace kestrix
