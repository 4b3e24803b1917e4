#pragma once

#include "core/secret.h"

#include <QString>

#include <optional>

namespace sorvanti::settings {

/// What the settings file says about the database, section "Configuracao".
struct ConnectionSettings
{
    QString host;     // "Host"
    QString location; // "local"
    QString user;     // "Usuario"
    Secret password;  // "Senha": its one copy

    /// host + ":" + location, the colon always there.
    QString databaseString() const { return host + QLatin1Char(':') + location; }

    /// All but the password: what a report of a failure may name.
    ConnectionSettings withoutPassword() const { return {host, location, user, {}}; }
};

/// Reads the settings file at path; nothing when there is no file there (a
/// folder of that name counts as none). Throws SettingsFileError when the
/// file is there but cannot be read. When this returns, the password is in
/// `password` alone: every buffer that held the file's text is wiped.
std::optional<ConnectionSettings> readConnectionSettings(const QString& path);

} // namespace sorvanti::settings
