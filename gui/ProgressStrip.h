#pragma once
// What the window shows while an operation runs: a bar of the bytes moved,
// the name of the file being written or read, and "Cancel".
#include <QWidget>

#include <cstdint>

class QLabel;
class QProgressBar;
class QPushButton;

namespace kestrix {

class ProgressStrip : public QWidget {
    Q_OBJECT
public:
    explicit ProgressStrip(QWidget* parent = nullptr);

    void reset();
    void showProgress(std::int64_t done, std::int64_t total, const QString& current);
    void showCancelling();

    QProgressBar* bar() const { return bar_; }
    QLabel* currentName() const { return name_; }
    QPushButton* cancelButton() const { return cancel_; }

signals:
    void cancelClicked();

private:
    QProgressBar* bar_;
    QLabel* name_;
    QPushButton* cancel_;
};

} // namespace kestrix
