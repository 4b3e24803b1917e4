#include "settings/inifile.h"

#include "core/secret.h"
#include "core/win1252.h"
#include "settings/inifile_p.h"

#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <QStringDecoder>

namespace sorvanti::ini {

namespace {

// Far beyond any real settings file; stops a stray disk image or log named
// like it from taking the program's memory at start-up.
constexpr qint64 kMaxFileSize = qint64(64) * 1024 * 1024;

// Fills a buffer the caller owns and wipes, so that what was read is wiped
// on a failure half way too. The buffer is never reallocated: that would
// hand a copy back to the heap unwiped. A file that grows meanwhile is read
// as long as it was when opened.
void readBytes(const QString& path, QByteArray& bytes)
{
    // The encoded name would end at the NUL and name another file.
    if (path.contains(QChar(u'\0')))
        detail::fail(path, QStringLiteral("the name holds a NUL character"));
    QFile file;
    if (!detail::openRegularFile(path, file))
        return;
    const qint64 size = file.size();
    if (size > kMaxFileSize)
        detail::fail(path, QStringLiteral("it is larger than %1 MiB").arg(kMaxFileSize / (1024 * 1024)));
    bytes = QByteArray(qsizetype(size), Qt::Uninitialized);
    qint64 used = 0;
    while (used < size) {
        const qint64 n = file.read(bytes.data() + used, size - used);
        if (n < 0)
            detail::fail(path, file.errorString());
        if (n == 0)
            break;
        used += n;
    }
    bytes.truncate(qsizetype(used));
}

constexpr bool isBlank(QChar c) noexcept
{
    return c == u' ' || c == u'\t';
}

// Lines end at CR, at LF and at NUL. Windows stops a value at a NUL in any
// case, and this way no name or value carries one on into the C strings of
// the database client.
constexpr bool isLineEnd(QChar c) noexcept
{
    return c == u'\r' || c == u'\n' || c == u'\0';
}

QStringView trimBlanks(QStringView text) noexcept
{
    while (!text.isEmpty() && isBlank(text.front()))
        text = text.sliced(1);
    while (!text.isEmpty() && isBlank(text.back()))
        text.chop(1);
    return text;
}

// Quotes first, then the cut, so a quoted value keeps its full length.
QString valueText(QStringView value)
{
    if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') && value.back() == value.front())
        value = value.sliced(1, value.size() - 2);
    return value.first(std::min(value.size(), kMaxValueLength)).toString();
}

} // namespace

namespace detail {

void fail(const QString& path, const QString& why)
{
    throw SettingsFileError(
        QStringLiteral("The settings file \"%1\" cannot be read: %2").arg(QDir::toNativeSeparators(path), why));
}

bool isMissing(const QString& path)
{
    const QFileInfo info(path);
    return !info.exists() && !info.isSymbolicLink();
}

} // namespace detail

std::vector<std::optional<QString>> readValues(const QString& path, QStringView section, const QList<QStringView>& keys)
{
    // Both hold the password.
    QByteArray bytes;
    QString text;
    const auto wipeText = qScopeGuard([&] {
        wipe(bytes);
        wipe(text);
    });
    readBytes(path, bytes);
    text = decodeText(bytes);
    wipe(bytes);

    // Names in the file lose their blanks, so the asked ones do too, as on Windows.
    const QStringView wanted = trimBlanks(section);
    std::vector<std::optional<QString>> values(std::size_t(keys.size()));
    bool inSection = false;
    for (qsizetype start = 0, end = 0; start < text.size(); start = end + 1) {
        for (end = start; end < text.size() && !isLineEnd(text[end]);)
            ++end;
        const QStringView line = trimBlanks(QStringView(text).sliced(start, end - start));
        // A '[' without a ']' makes no header; the line is then read like any other.
        const qsizetype close = line.startsWith(u'[') ? line.indexOf(u']') : -1;
        if (close > 0) {
            // A later section of the same name is never consulted, as on Windows.
            if (inSection)
                break;
            inSection = trimBlanks(line.sliced(1, close - 1)).compare(wanted, Qt::CaseInsensitive) == 0;
            continue;
        }
        // An entry's name is what comes before its first '=', so a key
        // holding '=' or a line end matches none.
        const qsizetype equals = line.indexOf(u'=');
        if (!inSection || equals < 0 || line.startsWith(u';'))
            continue;
        const QStringView name = trimBlanks(line.first(equals));
        for (std::size_t i = 0; i < values.size(); ++i) {
            if (!values[i] && name.compare(trimBlanks(keys[qsizetype(i)]), Qt::CaseInsensitive) == 0)
                values[i] = valueText(trimBlanks(line.sliced(equals + 1)));
        }
    }
    return values;
}

bool fileExists(const QString& path)
{
    return !detail::isMissing(path);
}

QString decodeText(const QByteArray& bytes)
{
    const QByteArrayView data(bytes);
    // After a byte order mark the file is in that encoding whatever follows;
    // a unit that is no character becomes U+FFFD. Only UTF-8's and UTF-16's
    // marks count: on four bytes Qt would take FF FE 00 00 for UTF-32. The
    // decoder drops the one mark at the start.
    if (const auto bom = QStringConverter::encodingForData(data.first(std::min(data.size(), qsizetype(3))))) {
        QStringDecoder decoder(*bom, QStringConverter::Flag::Stateless);
        return decoder.decode(data);
    }
    // Qt's decoder is strict (no overlong forms, no surrogates, nothing above
    // U+10FFFF, no sequence cut at the end), so a WIN1252 file is never taken
    // for UTF-8 by accident.
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString text = utf8.decode(data);
    if (!utf8.hasError())
        return text;
    wipe(text);
    return win1252::decode(bytes);
}

} // namespace sorvanti::ini
