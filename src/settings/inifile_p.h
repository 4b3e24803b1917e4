#pragma once

#include <QFile>
#include <QString>

// What the settings reader leaves to each platform's file.
namespace sorvanti::ini::detail {

[[noreturn]] void fail(const QString& path, const QString& why);

/// Windows reads a missing file as an empty one. A link that leads nowhere
/// is not missing: it is an entry that cannot be read.
bool isMissing(const QString& path);

/// Opens the file at path for unbuffered reading without waiting on it:
/// false when nothing is there; fails for anything but a regular file.
bool openRegularFile(const QString& path, QFile& file);

} // namespace sorvanti::ini::detail
