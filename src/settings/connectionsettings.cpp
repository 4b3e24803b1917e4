/*
 * Builds the database settings from one read of the settings file; an absent key leaves its field
 * at the default.
 */
#include "settings/connectionsettings.h"

#include "settings/inifile.h"

namespace sorvanti::settings {

std::optional<ConnectionSettings> readConnectionSettings(const QString& path)
{
    if (!ini::fileExists(path))
        return std::nullopt;

    // The indexes below follow the order of this key list, so the two must change together.
    std::vector<std::optional<QString>> values =
        ini::readValues(path, u"Configuracao", {u"Host", u"local", u"Usuario", u"Senha"});
    ConnectionSettings settings;
    settings.host = std::move(values[0]).value_or(QString());
    settings.location = std::move(values[1]).value_or(QString());
    settings.user = std::move(values[2]).value_or(QString());
    if (values[3])
        settings.password = Secret::take(*values[3]);
    return settings;
}

} // namespace sorvanti::settings
