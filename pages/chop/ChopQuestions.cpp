// SPDX-License-Identifier: GPL-3.0-or-later
#include "ChopQuestions.h"

#include "Boxes.h"
#include "ChopFile.h"
#include "NumberText.h"
#include "PathParts.h"
#include "PathText.h"

#include <QString>
#include <QStringList>

#include <string>
#include <vector>

namespace kestrix {

namespace {

// Names listed in a question before "and N more".
constexpr std::size_t kNamesShown = 5;

QString filesText(std::size_t count)
{
    return count == 1 ? QStringLiteral("1 file")
                      : QStringLiteral("%1 files").arg(fromUtf8(AddCommas(std::int64_t(count))));
}

// "\"a\", \"b\" and 7 more": the first few names, and how many in all.
QString someNames(const std::vector<std::string>& names)
{
    QStringList shown;
    for (std::size_t i = 0; i < names.size() && i < kNamesShown; ++i)
        shown << quotedName(textFromPath(names[i]));
    QString text = shown.join(QStringLiteral(", "));
    if (names.size() > kNamesShown)
        text += QStringLiteral(" and %1 more").arg(fromUtf8(AddCommas(std::int64_t(names.size() - kNamesShown))));
    return text;
}

} // namespace

bool confirmPieceCount(QWidget* parent, const ChopRequest& request, const ChopPlan& plan)
{
    // At exactly kPiecesWithoutAsking pieces (1000) the chop goes ahead unasked; 1001 pieces
    // brings up the question.
    if (plan.pieceCount <= kPiecesWithoutAsking)
        return true;
    return Boxes::question(parent,
                           QStringLiteral("This chop would write %1 pieces into %2.\r\r"
                                          "Yes writes them all. No writes nothing; a larger Max File Size to Create "
                                          "makes fewer pieces.")
                               .arg(fromUtf8(AddCommas(plan.pieceCount)),
                                    quotedName(textFromPath(request.destinationFolder))));
}

bool confirmReplacing(QWidget* parent, const ChopRequest& request, const ChopPlan& plan)
{
    using Role = ExistingFile::Role;
    // Each file of the plan's existing list is sorted by its role. Pieces, checksum files and kit
    // files of this set's names go into one list of files to replace. The roles that are not
    // replaced fall into the groups the question describes separately.
    std::vector<std::string> replaced;
    std::vector<std::string> older;
    // The recovery data and join kit of an earlier chop.
    std::vector<std::string> staleOthers;
    std::string foreign;
    std::string stale;
    for (const ExistingFile& file : plan.existing) {
        switch (file.role) {
        case Role::Piece:
        case Role::ChecksumFile:
        case Role::KitFile: replaced.push_back(file.name); break;
        // A foreign or stale checksum file keeps a single name, so if the plan lists two of the
        // same role, only the last one is named.
        case Role::ForeignChecksumFile: foreign = file.name; break;
        case Role::OlderPiece: older.push_back(file.name); break;
        case Role::StaleChecksumFile: stale = file.name; break;
        case Role::StaleRecoveryFile:
        case Role::StaleKitFile: staleOthers.push_back(file.name); break;
        }
    }
    // The question is asked only when the plan found files; with none, the sorting above collects
    // nothing and the chop goes ahead.
    if (plan.existing.empty())
        return true;

    // The sentences are joined with '\r'. Each group adds its sentence only when it holds a name,
    // so the box lists only the kinds of file that are actually there.
    QStringList lines;
    lines << QStringLiteral("The destination folder %1 already holds files of this set's names.")
                 .arg(quotedName(textFromPath(request.destinationFolder)));
    if (!replaced.empty())
        lines << QStringLiteral("The chop would replace %1: %2.").arg(filesText(replaced.size()), someNames(replaced));
    if (!foreign.empty())
        lines << QStringLiteral(
                     "It would replace %1, which is not the checksum file of this set, with the "
                     "checksums of this chop.")
                     .arg(quotedName(textFromPath(foreign)));
    if (!older.empty())
        lines << QStringLiteral(
                     "It would delete %1 left by an earlier, longer chop, which a join would take for "
                     "part of the new set: %2.")
                     .arg(filesText(older.size()), someNames(older));
    if (!stale.empty())
        lines << QStringLiteral(
                     "It would delete %1, the checksum file of an earlier chop, which would no longer "
                     "describe the pieces.")
                     .arg(quotedName(textFromPath(stale)));
    if (!staleOthers.empty())
        lines << QStringLiteral(
                     "It would delete %1 written by an earlier chop, which would no longer describe the "
                     "pieces: %2.")
                     .arg(filesText(staleOthers.size()), someNames(staleOthers));
    // The closing "Yes" sentence follows what was found. Every role lands in one of the five
    // groups, so a nonempty plan always sets at least one of these flags. For example, stale kit
    // files alone give "Yes deletes those files."
    const bool replaces = !replaced.empty() || !foreign.empty();
    const bool deletes = !older.empty() || !stale.empty() || !staleOthers.empty();
    const QString yes = replaces && deletes ? QStringLiteral("Yes replaces those files and deletes the older ones.")
                        : replaces          ? QStringLiteral("Yes replaces those files.")
                                            : QStringLiteral("Yes deletes those files.");
    // The empty QString makes a blank line between the list and the answer.
    lines << QString() << yes + QStringLiteral(" No writes nothing.");
    return Boxes::question(parent, lines.join(QLatin1Char('\r')));
}

bool confirmResume(QWidget* parent, const ChopPlan& plan)
{
    // Without a resumable chop in the plan the answer is false and no box is shown.
    if (!plan.resumable)
        return false;
    // For example, 40 done of 120 reads "stopped after 40 of 120 pieces". The box's result is
    // returned as the answer.
    return Boxes::continueOrStartOver(parent, QStringLiteral("An earlier chop of this file into this folder stopped "
                                                             "after %1 of %2 pieces. Continue it?")
                                                  .arg(fromUtf8(AddCommas(plan.resumable->piecesDone)),
                                                       fromUtf8(AddCommas(plan.resumable->pieceCount))));
}

} // namespace kestrix
