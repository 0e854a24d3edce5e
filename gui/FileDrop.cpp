// SPDX-License-Identifier: GPL-3.0-or-later
#include "FileDrop.h"

#include "Boxes.h"
#include "Dispatch.h"
#include "OperationRunner.h"

#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

namespace kestrix {

namespace {

// Never a move: a file manager deletes the source of an accepted move.
bool acceptAsCopy(QDropEvent* event)
{
    // Copy is preferred to link, and the first one the source offers is set; a source offering
    // only Move is refused.
    for (const Qt::DropAction action : {Qt::CopyAction, Qt::LinkAction}) {
        if (event->possibleActions() & action) {
            event->setDropAction(action);
            event->accept();
            return true;
        }
    }
    event->ignore();
    return false;
}

bool isDragEvent(QEvent::Type type)
{
    // The three events a drop passes through; DragLeave carries no data and is not filtered.
    return type == QEvent::DragEnter || type == QEvent::DragMove || type == QEvent::Drop;
}

} // namespace

bool carriesAddresses(const QMimeData* data)
{
    // Null mime data counts as carrying no addresses.
    return data && data->hasUrls();
}

DropDecision decideDrop(const QMimeData* data)
{
    // The checks run in order (none, several, not local, a folder, not found), and the first that
    // fails gives the refusal.
    const QList<QUrl> urls = carriesAddresses(data) ? data->urls() : QList<QUrl>();
    if (urls.isEmpty())
        return {QString(), QStringLiteral("Nothing that names a file was dropped.")};
    if (urls.size() > 1)
        return {QString(), QStringLiteral("Drop one file at a time.")};
    const QUrl& url = urls.front();
    if (!url.isLocalFile())
        return {QString(), QStringLiteral("\"%1\" is not a file on this computer; drop a file from a folder.")
                               .arg(url.toDisplayString())};
    const QString path = url.toLocalFile();
    const QFileInfo entry(path);
    if (entry.isDir())
        return {QString(), QStringLiteral("\"%1\" is a folder; drop a file.").arg(path)};
    // A dangling link is still taken: exists() follows the link to nothing, but isSymLink() holds.
    if (!entry.exists() && !entry.isSymLink())
        return {QString(), QStringLiteral("\"%1\" was not found.").arg(path)};
    return {path, QString()};
}

FileDropTarget::FileDropTarget(QWidget* page, const OperationRunner& runner, std::function<void(const QString&)> take) :
    QObject(page), page_(page), runner_(runner), take_(std::move(take))
{
    page->setAcceptDrops(true);
    // The edits take drops of their own (text); addresses are the page's.
    page->installEventFilter(this);
    // Only controls present now get the filter; a control added later takes drops by itself.
    for (QWidget* control : page->findChildren<QWidget*>())
        control->installEventFilter(this);
}

bool FileDropTarget::eventFilter(QObject*, QEvent* event)
{
    // Returning false passes other events, and drags of text, on to the control.
    if (!isDragEvent(event->type()))
        return false;
    auto* drag = static_cast<QDropEvent*>(event);
    if (!carriesAddresses(drag->mimeData()))
        return false;
    // While an operation runs, the drag is refused and consumed, so no control takes it either.
    if (runner_.isRunning()) {
        drag->ignore();
        return true;
    }
    // DragEnter and DragMove are only accepted so a drop may follow; only Drop goes on, and a
    // refused action still consumes the event.
    if (!acceptAsCopy(drag) || event->type() != QEvent::Drop)
        return true;
    const DropDecision decision = decideDrop(drag->mimeData());
    // Queued so the box and take_ run after the drop event has returned to the dragging program;
    // the decision is copied into the lambda.
    QMetaObject::invokeMethod(
        this, [this, decision] { act(decision); }, Qt::QueuedConnection);
    return true;
}

void FileDropTarget::act(const DropDecision& decision)
{
    if (runner_.isRunning())
        return; // started between the drop and now
    QWidget* parent = page_->window();
    if (!decision.taken()) {
        Boxes::message(parent, decision.refusal);
        return;
    }
    // A std::exception thrown by take_ is shown in a box by runGuarded.
    runGuarded(parent, [&] { take_(decision.path); });
}

} // namespace kestrix
