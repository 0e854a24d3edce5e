/*
 * After a chop that wrote pieces, finds older pieces of the same name that the new set did not
 * overwrite, and asks whether to delete them. stalePiecesAfter finds them from the folder, base
 * name, kind and new piece count. olderPiecesInJoin judges what a join would do with them: take
 * them in, refuse the set, or stop before them (LeftOut). That one outcome words both the question
 * and, on "No", the message. "Yes" hands exactly the found names to removePieces.
 */
#include "StalePiecesPrompt.h"

#include "Boxes.h"
#include "ChopFile.h"
#include "OlderPieces.h"
#include "PathParts.h"
#include "PathText.h"
#include "StalePieces.h"

#include <QString>

namespace kestrix {

void offerToDeleteStalePieces(QWidget* parent, const ChopRequest& request, const ChopResult& result)
{
    if (result.pieces.empty())
        return; // no new set for older pieces to be mistaken for part of
    // The new set's piece count is passed so that only pieces beyond the new set are sought.
    const std::vector<std::string> stale = stalePiecesAfter(request.destinationFolder, request.base, request.kind,
                                                            std::int64_t(result.pieces.size()));
    if (stale.empty())
        return;
    const auto count = qsizetype(stale.size());
    const QString first = textFromPath(stale.front());
    // Judged from the new set's first piece, with its header length, piece count and whether a
    // checksum file was written, as a join of that set would see them.
    const OlderPiecesInJoin inJoin =
        olderPiecesInJoin(JoinPath(request.destinationFolder, result.pieces.front().name), request.kind,
                          result.layout.headerLength(), !result.checksumFile.empty(), result.pieces.size());
    // What a join of the new set would make of them, as it truly would.
    const QString effect = inJoin == OlderPiecesInJoin::TakenIn
                               ? QStringLiteral("a join of the new set would take %1 in, and the joined file "
                                                "would not be the one chopped")
                               : inJoin == OlderPiecesInJoin::Refused
                                     ? QStringLiteral("a join of the new set would refuse the set for %1")
                                     : QStringLiteral("the join page would list %1 with the new set, though a "
                                                      "join would stop before %1");
    const QString them = count == 1 ? QStringLiteral("it") : QStringLiteral("them");
    // One stale file is named outright; more give the count and the first, e.g. "holds 3 older
    // files of this name, from X on". effect.arg(them) fills every %1 in effect with "it" or
    // "them".
    const QString question =
        (count == 1 ? QStringLiteral("The destination folder still holds an older file of this name, %1; ")
                          .arg(first)
                    : QStringLiteral("The destination folder still holds %1 older files of this name, from %2 on; ")
                          .arg(count)
                          .arg(first)) +
        effect.arg(them) + QStringLiteral(".\r\rDelete %1?").arg(them);
    if (Boxes::question(parent, question)) {
        removePieces(request.destinationFolder, stale);
        return;
    }

    const QString kept = count == 1 ? QStringLiteral("The older file %1 was kept").arg(first)
                                    : QStringLiteral("The %1 older files from %2 on were kept").arg(count).arg(first);
    const QString advice =
        QStringLiteral(" Delete %1, or chop again with another base name, before joining.").arg(them);
    // Only the Refused and TakenIn messages append the advice; LeftOut instead names the last new
    // piece, where a join stops.
    switch (inJoin) {
    case OlderPiecesInJoin::Refused:
        // Names the checksum file written with the new set, by its file-name part.
        Boxes::message(parent, QStringLiteral("%1: %2 does not list %3, so a join of this set will refuse it.")
                                         .arg(kept, quotedName(textFromPath(NamePart(result.checksumFile))), them) +
                                     advice);
        break;
    case OlderPiecesInJoin::TakenIn:
        Boxes::message(parent, QStringLiteral("%1: a join of this set will take %2 in, and the joined file "
                                                "will not be the one chopped.")
                                         .arg(kept, them) +
                                     advice);
        break;
    case OlderPiecesInJoin::LeftOut:
        Boxes::message(parent, QStringLiteral("%1: the join page will list %2 with this set, and a join will "
                                                "stop before %2, at %3.")
                                     .arg(kept, them, textFromPath(result.pieces.back().name)));
        break;
    }
}

} // namespace kestrix
