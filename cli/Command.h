#pragma once
// One command's arguments, read by a QCommandLineParser of its own (the
// program's parser has taken the command's name), and its help text.
#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QString>
#include <QStringList>

#include <string>
#include <vector>

namespace kestrix::cli {

class Command {
public:
    // `synopsis` follows "kestrix NAME " in the usage line; `about` is the
    // text below it, lines separated by "\n".
    Command(std::string name, std::string synopsis, std::string about);

    const std::string& name() const { return name_; }

    void add(const QCommandLineOption& option);

    // Reads the arguments after the command's name; throws UsageError. False
    // when they asked for the help, which is printed then.
    bool read(const QStringList& arguments);

    bool isSet(const QCommandLineOption& option) const { return parser_.isSet(option); }
    QString value(const QCommandLineOption& option) const { return parser_.value(option); }

    // The one positional argument, called `what` in the message when it is
    // missing; more than one is a usage error.
    QString single(const char* what) const;

    std::string helpText() const;

    // A usage error of this command.
    [[noreturn]] void refuse(const std::string& message) const;

private:
    std::string name_;
    std::string synopsis_;
    std::string about_;
    QCommandLineParser parser_;
    std::vector<QCommandLineOption> options_;
    QCommandLineOption help_;
};

// The command line's arguments as given, kept for pathFrom.
void keepArguments(int argc, char** argv);

// The bytes of a path argument. Qt holds arguments as Unicode text, and a
// name that is not valid UTF-8 would not survive the way back; the bytes are
// taken from the argument as it was given.
std::string pathFrom(const QString& argument);

} // namespace kestrix::cli
