#include "Cli.h"
#include "TForm1.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    // Commands, --help and --version run before any GUI object exists, so
    // they need no display.
    if (kestrix::cli::isCommandLine(argc, argv))
        return kestrix::cli::run(argc, argv);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kestrix"));
    kestrix::TForm1 form;
    form.show();
    return app.exec();
}
