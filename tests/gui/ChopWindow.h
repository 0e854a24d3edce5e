#pragma once
// The main window opened on its chop page, with the boxes, dialogs and the
// file manager answered by the test, and a fresh folder for its files.
#include "ButtonEdit.h"
#include "FileOpenEdit.h"
#include "GuiTestSupport.h"
#include "TForm1.h"
#include "TempFolder.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace kestrix::testing {

inline QString q(const std::string& s)
{
    return QString::fromStdString(s);
}

// A file of `size` bytes whose contents do not matter (a sparse one).
inline void makeFileOfSize(const std::string& path, std::uintmax_t size)
{
    writeFile(path, "");
    std::filesystem::resize_file(path, size);
}

class ChopWindow {
public:
    ChopWindow() : form_(std::make_unique<TForm1>())
    {
        form_->show();
        QTest::mouseClick(control<QPushButton>("ChopButton"), Qt::LeftButton);
    }
    ~ChopWindow()
    {
        // A test that failed half-way may leave a chop running.
        if (form_->runner().isRunning()) {
            form_->runner().cancel();
            (void)QTest::qWaitFor([this] { return !form_->runner().isRunning(); }, 20000);
        }
    }

    TForm1& form() { return *form_; }
    const TempFolder& folder() const { return folder_; }
    std::string operator/(const std::string& name) const { return folder_ / name; }

    template <class T>
    T* control(const char* name)
    {
        return child<T>(form_.get(), name);
    }
    QString text(const char* name) { return control<QLabel>(name)->text(); }
    QLineEdit* sizeEdit() { return control<QLineEdit>("MaxFileSizeEdit"); }

    // The file to chop as the file-open dialog delivers it.
    void choose(const std::string& path)
    {
        FileDialogs::setNextFileName(q(path));
        control<FileOpenEdit>("FileToChopOpenEdit")->button()->click();
    }

    void clickChop() { QTest::mouseClick(control<QPushButton>("ChopTheFileButton"), Qt::LeftButton); }
    void waitUntilDone() { QTRY_VERIFY_WITH_TIMEOUT(!form_->runner().isRunning(), 20000); }

    // Chops `source` with the size typed in and waits for the worker to end.
    void chop(const std::string& source, const char* maxSize)
    {
        sizeEdit()->setText(QString::fromUtf8(maxSize));
        choose(source);
        clickChop();
        waitUntilDone();
    }

    std::vector<std::string> names() const
    {
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(folder_.path()))
            found.push_back(entry.path().filename().string());
        std::sort(found.begin(), found.end());
        return found;
    }

private:
    AnsweredSeams seams_;
    TempFolder folder_;
    std::unique_ptr<TForm1> form_;
};

} // namespace kestrix::testing
