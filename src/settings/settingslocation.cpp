/*
 * Supplies the executable's path, which a non-empty override replaces, and derives the settings
 * file's path from whichever path it is given.
 */
#include "settings/settingslocation.h"

#include <QCoreApplication>

namespace sorvanti {

namespace {

QString& overridePath()
{
    static QString path;
    return path;
}

} // namespace

QString executableFilePath()
{
    if (!overridePath().isEmpty())
        return overridePath();
    return QCoreApplication::applicationFilePath();
}

void setExecutableFilePathForTesting(const QString& path)
{
    overridePath() = path;
}

QString settingsFilePath(const QString& executablePath)
{
    // Without a separator both searches give -1, so cut + 1 is 0 and the bare file name remains.
    const qsizetype cut =
        std::max(executablePath.lastIndexOf(QLatin1Char('/')), executablePath.lastIndexOf(QLatin1Char('\\')));
    return executablePath.left(cut + 1) + QLatin1String(kSettingsFileName);
}

} // namespace sorvanti
