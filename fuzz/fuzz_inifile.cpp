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

using sorvanti::IniFile;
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
    check(value.size() <= IniFile::kMaxValueLength);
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
    const QString decoded = IniFile::decodeText(bytes);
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
    const IniFile ini(path);
    const QString section = QStringLiteral("Configuracao");
    for (const char* key : {"Host", "local", "Usuario", "Senha"})
        checkValue(ini.readString(section, QString::fromLatin1(key), QString()));

    // The connection settings say what the reader says, the password in UTF-8.
    {
        const std::optional<ConnectionSettings> settings = readConnectionSettings(path);
        check(settings.has_value());
        check(settings->host == ini.readString(section, QStringLiteral("Host"), QString()));
        check(settings->location == ini.readString(section, QStringLiteral("local"), QString()));
        check(settings->user == ini.readString(section, QStringLiteral("Usuario"), QString()));
        const QString password = ini.readString(section, QStringLiteral("Senha"), QString());
        check(settings->password.utf8() == QByteArrayView(password.toUtf8()));
        check(IniFile::liveReaders() == 1); // the reader above, no other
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
        checkValue(ini.readString(oddSection, oddKey, QString()));

    return 0;
}
