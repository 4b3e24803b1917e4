#pragma once

#include <QString>

namespace sorvanti {

/// The settings file's name.
inline constexpr char kSettingsFileName[] = "Sorvanti.INI";

/// Full path of the running executable, links resolved.
QString executableFilePath();

/// Lets a test stand in for the executable's location; empty restores it.
void setExecutableFilePathForTesting(const QString& path);

/// Where the last part of a path begins: after its last '/' or '\', either
/// of which separates folders on Windows.
qsizetype fileNameStart(const QString& path);

/// The settings file beside an executable: its folder, then the file name.
QString settingsFilePath(const QString& executablePath);

} // namespace sorvanti
