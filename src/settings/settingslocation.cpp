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

qsizetype fileNameStart(const QString& path)
{
    return std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\'))) + 1;
}

QString settingsFilePath(const QString& executablePath)
{
    return executablePath.left(fileNameStart(executablePath)) + QLatin1String(kSettingsFileName);
}

} // namespace sorvanti
