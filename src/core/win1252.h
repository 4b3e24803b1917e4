#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <optional>

namespace sorvanti::win1252 {

/// The characters WIN1252 bytes stand for. The five bytes the code page
/// leaves undefined map to the C1 control of the same code, so every byte
/// survives a round trip.
QString decode(const char* bytes, qsizetype length);
inline QString decode(const QByteArray& bytes)
{
    return decode(bytes.constData(), bytes.size());
}

/// Encodes text; on the first character WIN1252 cannot hold returns nothing
/// and, when asked, its position in the text.
std::optional<QByteArray> encode(QStringView text, qsizetype* badPosition = nullptr);

} // namespace sorvanti::win1252
