#include "Command.h"

#include "Messages.h"

#include <QFile>

#include <algorithm>

namespace kestrix::cli {

namespace {

std::vector<std::string>& givenArguments()
{
    static std::vector<std::string> arguments;
    return arguments;
}

// Where option descriptions start in the help.
constexpr std::size_t kDescriptionColumn = 24;

std::string optionNames(const QCommandLineOption& option)
{
    std::string shortName;
    std::string longName;
    for (const QString& name : option.names())
        (name.size() == 1 ? shortName : longName) = name.toStdString();
    std::string text = shortName.empty() ? "    " : "-" + shortName + (longName.empty() ? "" : ", ");
    if (!longName.empty())
        text += "--" + longName;
    if (!option.valueName().isEmpty())
        text += (longName.empty() ? " " : "=") + option.valueName().toStdString();
    return "  " + text;
}

} // namespace

Command::Command(std::string name, std::string synopsis, std::string about)
    : name_(std::move(name)), synopsis_(std::move(synopsis)), about_(std::move(about)),
      help_({QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("show this help and exit"))
{
    parser_.setSingleDashWordOptionMode(QCommandLineParser::ParseAsCompactedShortOptions);
    parser_.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsOptions);
}

void Command::add(const QCommandLineOption& option)
{
    options_.push_back(option);
    parser_.addOption(option);
}

bool Command::read(const QStringList& arguments)
{
    parser_.addOption(help_);
    // The parser skips the first entry, the program's name.
    if (!parser_.parse(QStringList{QStringLiteral("kestrix")} + arguments))
        refuse(parser_.errorText().toStdString());
    if (parser_.isSet(help_)) {
        printLine(helpText());
        return false;
    }
    return true;
}

QString Command::single(const char* what) const
{
    const QStringList given = parser_.positionalArguments();
    if (given.isEmpty())
        refuse(std::string("missing ") + what);
    if (given.size() > 1)
        refuse("unexpected argument '" + given[1].toStdString() + "'");
    return given.front();
}

std::string Command::helpText() const
{
    std::string text = "Usage: kestrix " + name_ + " " + synopsis_ + "\n" + about_ + "\n\nOptions:\n";
    std::vector<QCommandLineOption> all = options_;
    all.push_back(help_);
    for (const QCommandLineOption& option : all) {
        std::string names = optionNames(option);
        const std::string description = option.description().toStdString();
        names.resize(std::max(kDescriptionColumn, names.size() + 2), ' ');
        // Continuation lines of a description start under its first.
        std::string indented;
        for (char c : description)
            indented += c == '\n' ? "\n" + std::string(kDescriptionColumn, ' ') : std::string(1, c);
        text += names + indented + "\n";
    }
    text.pop_back();
    return text;
}

void Command::refuse(const std::string& message) const
{
    throw UsageError(message, name_);
}

void keepArguments(int argc, char** argv)
{
    std::vector<std::string>& kept = givenArguments();
    kept.assign(argv, argv + argc);
}

std::string pathFrom(const QString& argument)
{
    // An argument given whole ("FILE") first, then one at the end of an
    // argument ("--output=FILE", "-oFILE").
    for (const std::string& given : givenArguments())
        if (QFile::decodeName(QByteArray::fromStdString(given)) == argument)
            return given;
    for (const std::string& given : givenArguments()) {
        const QByteArray bytes = QByteArray::fromStdString(given);
        const QString decoded = QFile::decodeName(bytes);
        if (!decoded.endsWith(argument))
            continue;
        const QByteArray head = QFile::encodeName(decoded.left(decoded.size() - argument.size()));
        if (bytes.startsWith(head) && QFile::decodeName(bytes.mid(head.size())) == argument)
            return given.substr(std::size_t(head.size()));
    }
    return QFile::encodeName(argument).toStdString();
}

} // namespace kestrix::cli
