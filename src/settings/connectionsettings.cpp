#include "settings/connectionsettings.h"

#include "settings/inifile.h"

namespace sorvanti::settings {

std::optional<ConnectionSettings> readConnectionSettings(const QString& path)
{
    if (!IniFile::fileExists(path))
        return std::nullopt;

    const QString section = QStringLiteral("Configuracao");
    const IniFile ini(path);
    ConnectionSettings settings;
    settings.host = ini.readString(section, QStringLiteral("Host"), QString());
    settings.location = ini.readString(section, QStringLiteral("local"), QString());
    settings.user = ini.readString(section, QStringLiteral("Usuario"), QString());
    QString password = ini.readString(section, QStringLiteral("Senha"), QString());
    settings.password = Secret::take(password);
    return settings;
}

} // namespace sorvanti::settings
