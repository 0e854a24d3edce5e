#pragma once
// The main window opened on its join page, with the boxes and dialogs
// answered by the test, and piece sets made by the real chop in a fresh
// folder.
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

#include <filesystem>
#include <memory>
#include <string>

namespace kestrix::testing {

inline QString q(const std::string& s)
{
    return QString::fromStdString(s);
}

class JoinWindow {
public:
    JoinWindow() : form_(std::make_unique<TForm1>())
    {
        form_->show();
        QTest::mouseClick(control<QPushButton>("JoinButton"), Qt::LeftButton);
    }

    TForm1& form() { return *form_; }
    JoinPage& page() { return *control<JoinPage>("JoinPanel"); }
    const TempFolder& folder() const { return folder_; }
    std::string operator/(const std::string& name) const { return folder_ / name; }

    template <class T>
    T* control(const char* name)
    {
        return child<T>(form_.get(), name);
    }
    QString text(const char* name) { return control<QLabel>(name)->text(); }
    bool shown(const char* name) { return control<QWidget>(name)->isVisible(); }
    StringGrid& grid() { return *control<StringGrid>("StringGrid2"); }
    QString nameEdit() { return control<QLineEdit>("JoinedNameEdit")->text(); }
    QString folderEdit() { return control<ButtonEdit>("JoinedFolderBrowseEdit")->text(); }

    // The first file as the file-open dialog delivers it.
    void choose(const std::string& path)
    {
        FileDialogs::setNextFileName(q(path));
        control<FileOpenEdit>("FirstFileOpenEdit")->button()->click();
    }

    // A set of `kind` made by the chop from `bytes`, named `sourceName`, in
    // `subfolder` (made when missing; "" for the test's folder). Returns the
    // folder holding the pieces, with a trailing "/".
    std::string chop(const std::string& bytes, std::int64_t maxSize, PieceKind kind,
                     bool checksums = false, const std::string& subfolder = "",
                     const std::string& sourceName = "data.bin")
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

    void clickJoin() { QTest::mouseClick(control<QPushButton>("JoinTheFilesButton"), Qt::LeftButton); }

    void waitUntilDone() { QTRY_VERIFY_WITH_TIMEOUT(!form_->runner().isRunning(), 20000); }

    // Joins and waits for the worker to end.
    void join()
    {
        clickJoin();
        waitUntilDone();
    }

private:
    AnsweredSeams seams_;
    TempFolder folder_;
    std::unique_ptr<TForm1> form_;
};

} // namespace kestrix::testing
