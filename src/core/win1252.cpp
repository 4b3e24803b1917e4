/*
 * Converts between WIN1252 bytes and UTF-16, one byte to one code unit, so input and output have
 * the same length. Both directions share kHigh: decoding indexes it by byte, encoding searches it
 * for the character.
 */
#include "win1252.h"

#include <array>

namespace sorvanti::win1252 {

namespace {

// 0x80..0x9F, eight a line; the remaining bytes equal their Latin-1 code points.
// clang-format off
constexpr std::array<char16_t, 32> kHigh = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};
// clang-format on

int encodeChar(char16_t c) noexcept
{
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return c;
    // The index found gives the byte: U+20AC sits at 0, hence 0x80. C1 codes outside the table,
    // such as U+0080, end at -1.
    for (std::size_t i = 0; i < kHigh.size(); ++i) {
        if (kHigh[i] == c)
            return 0x80 + int(i);
    }
    return -1;
}

} // namespace

QString decode(const char* bytes, qsizetype length)
{
    QString out(length, Qt::Uninitialized);
    char16_t* dst = reinterpret_cast<char16_t*>(out.data());
    for (qsizetype i = 0; i < length; ++i) {
        // char may be signed, and 0x80 would then turn negative and miss the table.
        const auto byte = static_cast<unsigned char>(bytes[i]);
        dst[i] = byte >= 0x80 && byte < 0xA0 ? kHigh[byte - 0x80] : char16_t(byte);
    }
    return out;
}

std::optional<QByteArray> encode(QStringView text, qsizetype* badPosition)
{
    QByteArray out(text.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const int b = encodeChar(text[i].unicode());
        if (b < 0) {
            if (badPosition)
                *badPosition = i;
            return std::nullopt;
        }
        out[i] = static_cast<char>(b);
    }
    return out;
}

} // namespace sorvanti::win1252
