#include "Dispatch.h"

#include "Boxes.h"
#include "Errors.h"
#include "PathText.h"

#include <QStringList>

namespace kestrix {

namespace {

// A cancelled chop of many pieces would otherwise fill the screen.
constexpr qsizetype kRemovedListed = 10;

} // namespace

QString errorBoxText(const std::exception& error)
{
    QString text = fromUtf8(withFullStop(error.what()));
    if (const auto* fileError = dynamic_cast<const FileError*>(&error)) {
        if (!fileError->path().empty()) {
            text += QLatin1Char('\r') + textFromPath(fileError->path());
            const std::string system = fileError->systemText();
            if (!system.empty())
                text += QStringLiteral(": ") + fromUtf8(system);
        }
    }
    return text;
}

QString cancelledText(const Cancelled& cancelled)
{
    const auto count = qsizetype(cancelled.removed.size());
    QStringList lines;
    if (!cancelled.notRemoved.empty()) {
        lines << QStringLiteral("Cancelled, but these files written so far could not be removed:");
        for (const std::string& line : cancelled.notRemoved)
            lines << fromUtf8(line);
        if (count == 0)
            return lines.join(QLatin1Char('\r'));
        lines << QString();
    }
    if (count == 0)
        return QStringLiteral("Cancelled. Nothing had been written yet.");

    const QString start = lines.isEmpty() ? QStringLiteral("Cancelled. ") : QString();
    lines << start + (count == 1 ? QStringLiteral("The file written so far was removed before it took its name:")
                                 : QStringLiteral("The %1 files written so far were removed before they took "
                                                  "their names:")
                                       .arg(count));
    for (qsizetype i = 0; i < count && i < kRemovedListed; ++i)
        lines << textFromPath(cancelled.removed[std::size_t(i)]);
    if (count > kRemovedListed)
        lines << QStringLiteral("... and %1 more.").arg(count - kRemovedListed);

    if (cancelled.keptEarlier > 0) {
        lines << QString();
        if (count == 1)
            lines << QStringLiteral("The earlier file of that name is kept as it was.");
        else if (cancelled.keptEarlier == count)
            lines << QStringLiteral("The earlier files of those names are kept as they were.");
        else
            lines << QStringLiteral("%1 of those names hold earlier files, kept as they were.")
                         .arg(cancelled.keptEarlier);
    }
    return lines.join(QLatin1Char('\r'));
}

void showFailure(QWidget* parent, std::exception_ptr failure)
{
    if (!failure)
        return;
    try {
        std::rethrow_exception(failure);
    } catch (const Refusal& refusal) {
        Boxes::message(parent, fromUtf8(refusal.what()));
    } catch (const Cancelled& cancelled) {
        Boxes::message(parent, cancelledText(cancelled));
    } catch (const std::exception& error) {
        Boxes::error(parent, errorBoxText(error));
    }
}

} // namespace kestrix
