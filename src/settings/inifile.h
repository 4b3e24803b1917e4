#pragma once

#include "core/exceptions.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>
#include <vector>

namespace sorvanti {

/// The settings file could not be read (no access, not a regular file, too large).
SORVANTI_DECLARE_EXCEPTION(SettingsFileError, Exception, "EIniFileException")

/// Reading a Windows profile (INI) file by the conventions of the Windows
/// profile functions, on every platform: section and key names match without
/// regard to case, the first matching section and key win, blanks around
/// names and values are dropped, one pair of matching quotes around a value
/// is removed, lines starting with ';' are comments, values are cut to 2047
/// characters.
namespace ini {

constexpr qsizetype kMaxValueLength = 2047;

/// Reads the file at path once and gives, for each of keys in its order, the
/// value of the key in the first section of that name; nothing where the
/// section or the key is missing. A missing file reads as an empty one.
/// Throws SettingsFileError when the file is there but cannot be read.
/// Every buffer that held the file's text is wiped before this returns.
std::vector<std::optional<QString>> readValues(const QString& path, QStringView section,
                                               const QList<QStringView>& keys);

/// True when a settings file counts as present at path: a directory entry
/// of that name exists. A folder, a pipe or a dangling link counts as
/// present (reading it then fails), so a broken file is reported, not
/// silently skipped.
bool fileExists(const QString& path);

/// Decodes the raw bytes of a settings file: UTF-16 and UTF-8 with a byte
/// order mark, valid UTF-8, and otherwise WIN1252.
QString decodeText(const QByteArray& bytes);

} // namespace ini

} // namespace sorvanti
