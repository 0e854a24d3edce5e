// SPDX-License-Identifier: GPL-3.0-or-later
// Prints the MIME type a desktop's database gives each named file, by its
// name alone, one per line: what a file manager shows and offers programs
// for. The database is the one XDG_DATA_HOME and XDG_DATA_DIRS lead to.
#include <QCoreApplication>
#include <QMimeDatabase>
#include <QTextStream>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    const QMimeDatabase database;
    const QStringList names = QCoreApplication::arguments().mid(1);
    for (const QString& name : names)
        out << name << ' ' << database.mimeTypeForFile(name, QMimeDatabase::MatchExtension).name() << '\n';
    return 0;
}
