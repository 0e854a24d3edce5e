// SPDX-License-Identifier: GPL-3.0-or-later
#include "Settings.h"

#include <QSettings>
#include <QTemporaryDir>

#include <memory>

namespace kestrix {

namespace {

const QString kLastFolders = QStringLiteral("LastFolders/");
const QString kWriteChecksums = QStringLiteral("Chop/WriteChecksums");
const QString kWriteJoinKit = QStringLiteral("Chop/WriteJoinKit");

std::unique_ptr<QTemporaryDir>& testFolder()
{
    static std::unique_ptr<QTemporaryDir> folder;
    return folder;
}

std::unique_ptr<QSettings> openSettings()
{
    if (const auto& folder = testFolder())
        return std::make_unique<QSettings>(folder->filePath(QStringLiteral("kestrix.conf")), QSettings::IniFormat);
    return std::make_unique<QSettings>(QSettings::UserScope, QStringLiteral("kestrix"), QStringLiteral("kestrix"));
}

void store(const QString& key, const QVariant& value)
{
    const std::unique_ptr<QSettings> settings = openSettings();
    settings->setValue(key, value);
    settings->sync();
    // Nothing the user asked for fails with it, so no box; but the reason
    // the next start forgets is said where such things are looked for.
    if (settings->status() != QSettings::NoError)
        qWarning("kestrix: cannot save the settings in %s", qPrintable(settings->fileName()));
}

} // namespace

QString Settings::lastFolder(const QString& dialog)
{
    return openSettings()->value(kLastFolders + dialog).toString();
}

void Settings::setLastFolder(const QString& dialog, const QString& folder)
{
    store(kLastFolders + dialog, folder);
}

QString Settings::lastPieceSize()
{
    return openSettings()->value(QStringLiteral("Chop/LastPieceSize")).toString();
}

void Settings::setLastPieceSize(const QString& size)
{
    store(QStringLiteral("Chop/LastPieceSize"), size);
}

// On at first start: without the checksum file a join cannot tell whether a
// last piece is missing.
bool Settings::writeChecksums()
{
    return openSettings()->value(kWriteChecksums, true).toBool();
}

void Settings::setWriteChecksums(bool on)
{
    store(kWriteChecksums, on);
}

bool Settings::writeJoinKit()
{
    return openSettings()->value(kWriteJoinKit, false).toBool();
}

void Settings::setWriteJoinKit(bool on)
{
    store(kWriteJoinKit, on);
}

QString Settings::fileName()
{
    return openSettings()->fileName();
}

void Settings::isolateForTests(bool on)
{
    testFolder().reset(on ? new QTemporaryDir : nullptr);
}

} // namespace kestrix
