#pragma once

#include <QString>

namespace sorvanti {

/// The settings file's name.
inline constexpr char kSettingsFileName[] = "Sorvanti.INI";

/// Full path of the running executable, links resolved.
QString executableFilePath();

/// Lets a test stand in for the executable's location; empty restores it.
void setExecutableFilePathForTesting(const QString& path);

/// The settings file beside an executable: its path cut after the last
/// separator, then the file name.
QString settingsFilePath(const QString& executablePath);

} // namespace sorvanti
