// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The main window opened on its chop or join page, with the boxes, dialogs
// and the file manager answered by the test, and a fresh folder for its
// files.
//
// The boxes a test did not take are kept when the window goes, while the
// seams still record them: the test's cleanup() asks boxesLeftOver(), so a
// box nobody expected fails the test even after its window has gone.
#include "ButtonEdit.h"
#include "ChopFile.h"
#include "FileOpenEdit.h"
#include "GuiTestSupport.h"
#include "JoinPage.h"
#include "StringGrid.h"
#include "TForm1.h"
#include "TempFolder.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <cstdint>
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

// The names in `folder`, sorted.
inline std::vector<std::string> namesIn(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

namespace detail {
inline QList<Boxes::Shown>& leftOver()
{
    static QList<Boxes::Shown> boxes;
    return boxes;
}
} // namespace detail

// The boxes shown and not taken by the test, from windows already gone and
// from those still open; the record starts afresh.
inline QList<Boxes::Shown> boxesLeftOver()
{
    QList<Boxes::Shown> left = detail::leftOver();
    detail::leftOver().clear();
    left += takeBoxes();
    return left;
}

class PageWindow {
public:
    enum class Page { Chop, Join };

    explicit PageWindow(Page page = Page::Chop) : page_(page) { open(); }
    ~PageWindow() { close(); }
    PageWindow(const PageWindow&) = delete;
    PageWindow& operator=(const PageWindow&) = delete;

    // A new window on the same page and folder, for cases that need one
    // fresh from start-up.
    void reopen()
    {
        close();
        open();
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
    bool shown(const char* name) { return control<QWidget>(name)->isVisible(); }

    // The chop page.
    QLineEdit* sizeEdit() { return control<QLineEdit>("MaxFileSizeEdit"); }
    StringGrid& chopGrid() { return *control<StringGrid>("StringGrid1"); }
    void clickChop() { QTest::mouseClick(control<QPushButton>("ChopTheFileButton"), Qt::LeftButton); }
    // Chops `source` with the size typed in and waits for the worker to end.
    void chop(const std::string& source, const char* maxSize)
    {
        sizeEdit()->setText(QString::fromUtf8(maxSize));
        choose(source);
        clickChop();
        waitUntilDone();
    }

    // The join page.
    JoinPage& joinPage() { return *control<JoinPage>("JoinPanel"); }
    StringGrid& joinGrid() { return *control<StringGrid>("StringGrid2"); }
    QString nameEdit() { return control<QLineEdit>("JoinedNameEdit")->text(); }
    QString folderEdit() { return control<ButtonEdit>("JoinedFolderBrowseEdit")->text(); }
    void clickJoin() { QTest::mouseClick(control<QPushButton>("JoinTheFilesButton"), Qt::LeftButton); }
    // Joins and waits for the worker to end.
    void join()
    {
        clickJoin();
        waitUntilDone();
    }

    // The file to chop, or the first piece, as the file-open dialog of the
    // page shown delivers it.
    void choose(const std::string& path)
    {
        const bool joinShown = control<QWidget>("JoinPanel")->isVisible();
        FileDialogs::setNextFileName(q(path));
        control<FileOpenEdit>(joinShown ? "FirstFileOpenEdit" : "FileToChopOpenEdit")->button()->click();
    }

    void waitUntilDone() { QTRY_VERIFY_WITH_TIMEOUT(!form_->runner().isRunning(), 20000); }

    // A set of `kind` made by the real chop from `bytes`, named `sourceName`,
    // in `subfolder` (made when missing; "" for the test's folder). Returns
    // the folder holding the pieces, with a trailing "/".
    std::string makeSet(const std::string& bytes, std::int64_t maxSize, PieceKind kind, bool checksums = false,
                        const std::string& subfolder = "", const std::string& sourceName = "data.bin")
    {
        const std::string where = subfolder.empty() ? folder_.str() : folder_ / subfolder;
        std::filesystem::create_directories(where);
        // The source lies apart, so it is no entry of the pieces' folder.
        std::filesystem::create_directories(folder_ / "sources");
        const std::string source = folder_ / ("sources/" + sourceName);
        writeFile(source, bytes);
        ChopRequest request;
        request.sourcePath = source;
        request.destinationFolder = where;
        request.base = std::filesystem::path(sourceName).stem().string();
        request.maxSize = maxSize;
        request.kind = kind;
        request.writeChecksums = checksums;
        chopFile(request);
        return where + "/";
    }

    // The names in the test's folder, sorted.
    std::vector<std::string> names() const { return namesIn(folder_.str()); }

private:
    void open()
    {
        form_ = std::make_unique<TForm1>();
        form_->show();
        QTest::mouseClick(control<QPushButton>(page_ == Page::Chop ? "ChopButton" : "JoinButton"), Qt::LeftButton);
    }

    void close()
    {
        if (!form_)
            return;
        // A test that failed half-way may leave an operation running.
        if (form_->runner().isRunning()) {
            form_->runner().cancel();
            (void)QTest::qWaitFor([this] { return !form_->runner().isRunning(); }, 20000);
        }
        // Taken while the seams still record: their end clears the record.
        detail::leftOver() += takeBoxes();
        form_.reset();
        detail::leftOver() += takeBoxes();
    }

    Page page_;
    AnsweredSeams seams_;
    TempFolder folder_;
    std::unique_ptr<TForm1> form_;
};

} // namespace kestrix::testing

// For a test's cleanup(): fails on any box shown that the test did not take,
// naming each.
#define VERIFY_NO_BOX_LEFT_OVER()                                                                                      \
    do {                                                                                                               \
        const QList<::kestrix::Boxes::Shown> left_ = ::kestrix::testing::boxesLeftOver();                              \
        QVERIFY2(left_.isEmpty(), qPrintable(::kestrix::testing::describe(left_)));                                    \
    } while (false)
