// Arbitrary bytes as the settings file, and straight into its decoder.

#include "settings/connectionsettings.h"
#include "settings/inifile.h"

#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <utility>

using sorvanti::settings::ConnectionSettings;
using sorvanti::settings::readConnectionSettings;

namespace {

const QString& inputPath()
{
    static QTemporaryDir dir;
    static const QString path = dir.isValid() ? dir.filePath(QStringLiteral("Sorvanti.INI")) : QString();
    return path;
}

void check(bool condition)
{
    if (!condition)
        std::abort();
}

// Whatever the file holds, a value is short and spans no line.
void checkValue(const QString& value)
{
    check(value.size() <= sorvanti::ini::kMaxValueLength);
    check(!value.contains(u'\n') && !value.contains(u'\r') && !value.contains(QChar(u'\0')));
}

bool hasByteOrderMark(const QByteArray& bytes)
{
    return bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF") || bytes.startsWith("\xEF\xBB\xBF");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));

    // No encoding makes more characters than bytes; plain ASCII maps one to one.
    const QString decoded = sorvanti::ini::decodeText(bytes);
    check(decoded.size() <= bytes.size());
    if (!hasByteOrderMark(bytes) && std::all_of(bytes.cbegin(), bytes.cend(), [](char c) { return uchar(c) < 0x80; }))
        check(decoded == QString::fromLatin1(bytes));

    const QString& path = inputPath();
    check(!path.isEmpty());
    {
        QFile file(path);
        check(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        check(file.write(bytes) == bytes.size());
    }

    // A regular file never fails to read: an exception escaping here is a find.
    const QString section = QStringLiteral("Configuracao");
    const auto valueOf = [&](const QString& oddSection, const QString& key) {
        return sorvanti::ini::readValues(path, oddSection, {key}).front().value_or(QString());
    };
    const std::vector<std::optional<QString>> together =
        sorvanti::ini::readValues(path, section, {u"Host", u"local", u"Usuario", u"Senha"});
    const char* const keys[] = {"Host", "local", "Usuario", "Senha"};
    for (std::size_t i = 0; i < 4; ++i) {
        // Asked together or one by one, a key has one value.
        const QString alone = valueOf(section, QString::fromLatin1(keys[i]));
        checkValue(alone);
        check(together[i].value_or(QString()) == alone);
    }

    // The connection settings say what the reader says, the password in UTF-8.
    {
        const std::optional<ConnectionSettings> settings = readConnectionSettings(path);
        check(settings.has_value());
        check(settings->host == valueOf(section, QStringLiteral("Host")));
        check(settings->location == valueOf(section, QStringLiteral("local")));
        check(settings->user == valueOf(section, QStringLiteral("Usuario")));
        const QString password = valueOf(section, QStringLiteral("Senha"));
        check(settings->password.utf8() == QByteArrayView(password.toUtf8()));
    }

    const std::pair<QString, QString> oddNames[] = {
        {QString(), QString()},
        {QStringLiteral(" configuracao\t"), QStringLiteral(" SENHA ")},
        {QStringLiteral("["), QStringLiteral("=")},
        {QStringLiteral("]"), QStringLiteral(";")},
        {section, QStringLiteral("Senha=x")},
        {section, QStringLiteral("Se\nnha")},
        {QString(QChar(u'\0')), QString(QChar(u'\0'))},
        {QStringLiteral("Configuração"), QStringLiteral("Área")},
    };
    for (const auto& [oddSection, oddKey] : oddNames)
        checkValue(valueOf(oddSection, oddKey));

    return 0;
}
