// The texts of a connection, in its character set (declared in
// firebird/cursor.h, beside the readers that hand them out).

#include "core/exceptions.h"
#include "core/win1252.h"
#include "firebird/cursor.h"

namespace sorvanti::firebird {

namespace {

// Ignores case; any other name, the empty one included, gives false and so sends both functions
// below to win1252.
bool isMultiByteCharset(const QString& charset) noexcept
{
    return charset.compare(QLatin1String("UTF8"), Qt::CaseInsensitive) == 0
           || charset.compare(QLatin1String("UNICODE_FSS"), Qt::CaseInsensitive) == 0;
}

} // namespace

// Throws rather than substitute a character, so text is never silently altered on its way to the
// server.
QByteArray encodeText(const QString& text, const QString& charset)
{
    if (isMultiByteCharset(charset))
        return text.toUtf8();
    qsizetype bad = -1;
    if (auto bytes = win1252::encode(text, &bad))
        return *std::move(bytes);
    // A character beyond U+FFFF takes two UTF-16 units: U+1F600 is D83D DE00, and both must go
    // into the message to show it whole. A lone surrogate counts as one.
    const qsizetype width =
        text.at(bad).isHighSurrogate() && bad + 1 < text.size() && text.at(bad + 1).isLowSurrogate() ? 2 : 1;
    throw ConversionError(QStringLiteral("The text holds a character that the character set %1 cannot hold: %2")
                              .arg(charset.isEmpty() ? QStringLiteral("NONE") : charset, text.mid(bad, width)));
}

QString decodeText(std::string_view bytes, const QString& charset)
{
    if (isMultiByteCharset(charset))
        return QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
    return win1252::decode(bytes.data(), qsizetype(bytes.size()));
}

} // namespace sorvanti::firebird
