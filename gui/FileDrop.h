// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Files dropped on a page. One local file is taken as if it had been chosen
// in the page's file dialog; several files, a folder or an address that is
// not a file on this computer are answered with a plain message saying why.
//
// Only drags that carry addresses (a file manager's) are handled; a drag of
// plain text is left to the edit under the pointer, as usual.
#include <QObject>
#include <QString>

#include <functional>

class QEvent;
class QMimeData;
class QWidget;

namespace kestrix {

class OperationRunner;

struct DropDecision {
    QString path; // the one local file, when the drop is taken
    QString refusal; // otherwise what the user is told

    bool taken() const { return !path.isEmpty(); }
};

// Whether a drag carries addresses, which decideDrop answers.
bool carriesAddresses(const QMimeData* data);
DropDecision decideDrop(const QMimeData* data);

// Makes `page` and every control on it take dropped addresses; `take` gets
// the file's path. The decision is acted on after the drop has returned, so
// the program that started the drag is not held while a box is open. Nothing
// is taken while an operation runs.
class FileDropTarget : public QObject {
    Q_OBJECT
public:
    FileDropTarget(QWidget* page, const OperationRunner& runner, std::function<void(const QString&)> take);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void act(const DropDecision& decision);

    QWidget* page_;
    const OperationRunner& runner_;
    std::function<void(const QString&)> take_;
};

} // namespace kestrix
