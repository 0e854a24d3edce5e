// SPDX-License-Identifier: GPL-3.0-or-later
// The real window under a desktop theme's font or dark palette, set after
// start as a platform theme may set them, for looking at it on a (virtual)
// display: ThemedWindow [--font-pixels N] [--dark] [FILE].
#include "TForm1.h"
#include "WindowFonts.h"

#include <QApplication>
#include <QPalette>
#include <QStringList>
#include <QTimer>

namespace {

// Builds the palette role by role. The two-argument setColor calls set a role in every color
// group, and only then do the three Disabled calls override that one group, so disabled window
// text, text and button text get their own gray; the Disabled calls have to come after the others,
// or they would be overwritten.
QPalette darkPalette()
{
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(0x2d, 0x2d, 0x2d));
    dark.setColor(QPalette::WindowText, QColor(0xee, 0xee, 0xee));
    dark.setColor(QPalette::Button, QColor(0x35, 0x35, 0x35));
    dark.setColor(QPalette::ButtonText, QColor(0xee, 0xee, 0xee));
    dark.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x1e));
    dark.setColor(QPalette::AlternateBase, QColor(0x2a, 0x2a, 0x2a));
    dark.setColor(QPalette::Text, QColor(0xee, 0xee, 0xee));
    dark.setColor(QPalette::Light, QColor(0x50, 0x50, 0x50));
    dark.setColor(QPalette::Midlight, QColor(0x40, 0x40, 0x40));
    dark.setColor(QPalette::Mid, QColor(0x28, 0x28, 0x28));
    dark.setColor(QPalette::Dark, QColor(0x18, 0x18, 0x18));
    dark.setColor(QPalette::Shadow, QColor(0x00, 0x00, 0x00));
    dark.setColor(QPalette::Highlight, QColor(0x3d, 0x6e, 0xb4));
    dark.setColor(QPalette::HighlightedText, QColor(0xff, 0xff, 0xff));
    dark.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x80, 0x80, 0x80));
    dark.setColor(QPalette::Disabled, QPalette::Text, QColor(0x80, 0x80, 0x80));
    dark.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x80, 0x80, 0x80));
    return dark;
}

} // namespace

int main(int argc, char* argv[])
{
    // The application object has to exist before arguments() is read and before any widget is
    // made.
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kestrix"));
    // mid(1) drops the program's own path, leaving only the options and the file.
    QStringList arguments = QApplication::arguments().mid(1);
    int pixels = 0;
    bool dark = false;
    QString file;
    // Parses the options in order. "--font-pixels" takes the next argument only if there is one:
    // given last, it falls to the else branch and becomes the file name. A value that is not a
    // number gives toInt's 0, which leaves the font alone. Of several bare arguments, the last one
    // is the file.
    while (!arguments.isEmpty()) {
        const QString argument = arguments.takeFirst();
        if (argument == QLatin1String("--font-pixels") && !arguments.isEmpty())
            pixels = arguments.takeFirst().toInt();
        else if (argument == QLatin1String("--dark"))
            dark = true;
        else
            file = argument;
    }
    kestrix::TForm1 form;
    form.show();
    // A zero timer fires once the event loop runs, after the window has been shown, so the font
    // and palette reach a live window as a change. The lambda captures main's locals by reference,
    // and they outlive app.exec().
    QTimer::singleShot(0, &form, [&] {
        if (pixels > 0) {
            // Starts from the window's own font, so only its pixel size changes.
            QFont font = kestrix::windowFont();
            font.setPixelSize(pixels);
            QApplication::setFont(font);
        }
        if (dark)
            QApplication::setPalette(darkPalette());
        // The file is opened after the font and palette have been applied.
        if (!file.isEmpty())
            form.openFile(file);
    });
    return app.exec();
}
