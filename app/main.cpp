// SPDX-License-Identifier: GPL-3.0-or-later
#include "TForm1.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>

#include <cstdio>
#include <cstdlib>
#include <optional>

namespace {

const char* const kHelp =
    "Usage: kestrix [--page=chop|join] [FILE]\n"
    "Chop a large file into a numbered series of pieces, or join the pieces back.\n"
    "\n"
    "Opens the window. A FILE that is a piece of a set the join page recognises\n"
    "(NAME-001.ch1, NAME-002.ch2, NAME.001, split's xaa ...) opens the join page\n"
    "with it as the first piece; any other file opens the chop page with it as\n"
    "the file to chop.\n"
    "\n"
    "      --page=PAGE  open FILE on the chop or the join page, whatever it is\n"
    "  -h, --help       show this help and exit\n"
    "      --version    show the version and exit\n";

// What the window is started with: [--page=chop|join] [FILE].
struct WindowArguments {
    QCommandLineParser parser;
    QCommandLineOption help{{QStringLiteral("h"), QStringLiteral("help")}};
    QCommandLineOption version{QStringLiteral("version")};
    QCommandLineOption page{QStringLiteral("page"), QString(), QStringLiteral("PAGE")};

    WindowArguments()
    {
        parser.addOptions({help, version, page});
        parser.addPositionalArgument(QStringLiteral("FILE"), QString(), QStringLiteral("[FILE]"));
    }
};

int usageError(const QString& text)
{
    std::fprintf(stderr, "kestrix: %s\nTry 'kestrix --help' for more information.\n", qPrintable(text));
    return 2;
}

// Answers what needs no window, before any GUI object exists, so that it
// works without a display: the help, the version, and arguments the window
// could not take. Empty when the window is to open.
std::optional<int> answerWithoutWindow(const WindowArguments& arguments)
{
    const QCommandLineParser& parser = arguments.parser;
    if (parser.isSet(arguments.help)) {
        std::fputs(kHelp, stdout);
        return 0;
    }
    if (parser.isSet(arguments.version)) {
        std::printf("kestrix %s\n", KESTRIX_VERSION);
        return 0;
    }
    const QString page = parser.value(arguments.page);
    if (parser.isSet(arguments.page) && page != QLatin1String("chop") && page != QLatin1String("join"))
        return usageError(QStringLiteral("--page is chop or join, not '%1'").arg(page));
    if (parser.isSet(arguments.page) && parser.positionalArguments().isEmpty())
        return usageError(QStringLiteral("--page needs a FILE"));
    if (parser.positionalArguments().size() > 1)
        return usageError(QStringLiteral("one FILE at most, not %1").arg(parser.positionalArguments().size()));
    // A bare word that names nothing here is a mistyped command rather than
    // a file for the window to complain about.
    if (parser.positionalArguments().size() == 1 && !parser.isSet(arguments.page)) {
        const QString word = parser.positionalArguments().front();
        if (!word.contains(QLatin1Char('/')) && !QFileInfo(word).exists() && !QFileInfo(word).isSymLink())
            return usageError(QStringLiteral("'%1' is neither a command nor a file").arg(word));
    }
    return std::nullopt;
}

// Whether Qt has a display to open the window on: without one it aborts
// with a message about its platform plugins, which tells a shell user
// nothing.
bool hasDisplay()
{
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        if (const char* value = std::getenv(name); value && *value)
            return true;
    return false;
}

QStringList argumentsOf(int argc, char* argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QFile::decodeName(argv[i]);
    return arguments;
}

} // namespace

int main(int argc, char* argv[])
{
    WindowArguments arguments;
    // Qt's own options (-platform, -session ...) fail this first reading;
    // QApplication takes them out, and the reading is done again after.
    if (arguments.parser.parse(argumentsOf(argc, argv))) {
        if (const std::optional<int> status = answerWithoutWindow(arguments))
            return *status;
        // Parsed as ours, so no -platform option names a display either.
        if (!hasDisplay()) {
            std::fputs(
                "kestrix: no display to open the window on (DISPLAY and WAYLAND_DISPLAY are unset)\n"
                "The commands need none: try 'kestrix --help'.\n",
                stderr);
            return 1;
        }
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kestrix"));
    // Wayland finds the window's icon and entry by it.
    QApplication::setDesktopFileName(QStringLiteral("kestrix"));
    if (!arguments.parser.parse(QApplication::arguments()))
        return usageError(arguments.parser.errorText());
    if (const std::optional<int> status = answerWithoutWindow(arguments))
        return *status;

    kestrix::TForm1 form;
    form.show();
    const QStringList files = arguments.parser.positionalArguments();
    if (!files.isEmpty()) {
        const QString page = arguments.parser.value(arguments.page);
        const auto openOn = page == QLatin1String("chop")   ? kestrix::TForm1::OpenOn::ChopPage
                            : page == QLatin1String("join") ? kestrix::TForm1::OpenOn::JoinPage
                                                            : kestrix::TForm1::OpenOn::Guess;
        // Once the loop runs, so a box about the file has its window shown.
        QMetaObject::invokeMethod(
            &form, [&form, file = files.front(), openOn] { form.openFile(file, openOn); }, Qt::QueuedConnection);
    }
    return app.exec();
}
