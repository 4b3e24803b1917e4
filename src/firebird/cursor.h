#pragma once

#include "core/decimal.h"
#include "firebird/sqlvalue.h"

#include <QDate>
#include <QString>
#include <QStringView>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

namespace sorvanti::firebird {

class Attachment;

/// Kind of a result column, as the server describes it.
enum class ColumnType : std::uint8_t {
    SmallInt,
    Integer,
    BigInt,
    /// NUMERIC or DECIMAL, held as a scaled 16-, 32- or 64-bit integer.
    FixedPoint,
    Float,
    Double,
    Date,
    Time,
    Timestamp,
    Char,
    VarChar,
    Binary, // CHAR/VARCHAR CHARACTER SET OCTETS
    VarBinary,
    Boolean,
    Blob,
    TextBlob,
    Other,
};

/// One column of a result row and where it lies in the row buffer.
struct Column
{
    QString name; // the alias the server gives it
    ColumnType type = ColumnType::Other;
    /// Decimals of a FixedPoint column (0 otherwise).
    int scale = 0;
    /// Bytes of the value in the buffer (for CHAR, its whole width).
    unsigned length = 0;
    unsigned offset = 0;
    unsigned nullOffset = 0;
    /// Width of the integer that holds the value: 2, 4 or 8 bytes.
    unsigned char storage = 0;
    /// VARCHAR-like: a 2-byte length before the bytes.
    bool varying = false;
    /// The server's type code, named where valueOf() (tools/statements.h)
    /// does not decode it.
    unsigned sqlType = 0;
};

/// A forward-only, read-only cursor over the rows of one query, in a
/// read-only, read-committed transaction of its own. Ended (cursor closed,
/// statement freed, transaction committed) by close() or when it goes.
class Cursor final
{
public:
    /// Prepares and opens the query. Text parameters are bound whole, in the
    /// connection's character set (ConversionError for a character it cannot
    /// hold, or for a text of more than 65535 bytes, which no message can
    /// carry); NULL as monostate.
    static Cursor open(Attachment& attachment, const QString& sql, const std::vector<SqlValue>& params);

    Cursor() noexcept;
    ~Cursor();
    Cursor(Cursor&&) noexcept;
    Cursor& operator=(Cursor&&) noexcept;
    Cursor(const Cursor&) = delete;
    Cursor& operator=(const Cursor&) = delete;

    bool isOpen() const noexcept;
    const std::vector<Column>& columns() const noexcept;
    /// The column of that name, matched without regard to case; -1 if none.
    int columnIndex(QStringView name) const noexcept;
    /// The connection's character set, in which the texts of the row lie.
    const QString& charset() const noexcept;

    /// Reads the next row into the row buffer; false after the last one.
    /// A failure ends the cursor and throws SqlError.
    bool fetch();
    void close() noexcept;

    // The current row. These run once per cell of a large result, so they
    // read the buffer in place.
    bool isNull(int column) const noexcept
    {
        short flag;
        std::memcpy(&flag, m_row + m_columns[std::size_t(column)].nullOffset, sizeof flag);
        return flag != 0;
    }
    /// SmallInt, Integer, BigInt or FixedPoint (scaled) as a 64-bit integer.
    std::int64_t integer(int column) const noexcept
    {
        const Column& c = m_columns[std::size_t(column)];
        const unsigned char* p = m_row + c.offset;
        switch (c.storage) {
        case 2: return load<std::int16_t>(p);
        case 4: return load<std::int32_t>(p);
        default: return load<std::int64_t>(p);
        }
    }
    /// A Date as days since 1858-11-17, the client's origin.
    std::int32_t dateDays(int column) const noexcept
    {
        return load<std::int32_t>(m_row + m_columns[std::size_t(column)].offset);
    }
    /// Char, VarChar, Binary or VarBinary: the raw bytes, in the connection's
    /// character set; CHAR keeps its padding. Of any other column, the bytes
    /// of its value as the row holds it.
    std::string_view bytes(int column) const noexcept
    {
        const Column& c = m_columns[std::size_t(column)];
        const char* p = reinterpret_cast<const char*>(m_row + c.offset);
        if (c.varying)
            return {p + sizeof(std::uint16_t), load<std::uint16_t>(m_row + c.offset)};
        return {p, c.length};
    }

private:
    template <class T>
    static T load(const unsigned char* p) noexcept
    {
        T v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }

    struct Impl;
    std::unique_ptr<Impl> m_impl;
    // Kept here as well, so the inline readers need no indirection.
    const unsigned char* m_row = nullptr;
    std::vector<Column> m_columns;
};

/// Days between the client's date origin (1858-11-17) and QDate's.
inline constexpr qint64 kDateOriginJulianDay = 2400001;
inline QDate dateFromDays(std::int32_t days)
{
    return QDate::fromJulianDay(qint64(days) + kDateOriginJulianDay);
}
inline std::int32_t daysFromDate(QDate date)
{
    return std::int32_t(date.toJulianDay() - kDateOriginJulianDay);
}

/// Text in a character set and back; encodeText throws ConversionError for a
/// character the set cannot hold.
QByteArray encodeText(const QString& text, const QString& charset);
QString decodeText(std::string_view bytes, const QString& charset);

} // namespace sorvanti::firebird
