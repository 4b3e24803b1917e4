/*
 * Holds a result by column, with null bits by row and texts in a shared arena that the integer
 * slots point into by offset. Loading appends rows and ends with finishLoading; afterwards cells
 * are read with value and changed with setValue, insertRow and removeRow. Changes to a Decimal
 * column pass through addToSum, which is what lets sum answer without visiting rows. The null bit
 * decides whether a slot counts, so a null cell may hold a leftover number, and the bit has to be
 * read before it is changed.
 */
#include "dataset/rowstore.h"

#include "core/exceptions.h"
#include "core/win1252.h"

#include <cstring>
#include <limits>

namespace sorvanti {

namespace {

constexpr std::int32_t kIscDateOrigin = 2400001; // Julian day of 1858-11-17

// Exact up to n = 18, the largest power of ten a signed 64-bit integer holds; rescale checks that
// limit before calling.
std::int64_t powerOfTen(int n)
{
    std::int64_t p = 1;
    while (n-- > 0)
        p *= 10;
    return p;
}

// Brings a fixed-point value to another number of decimals. Going up multiplies exactly or throws:
// 12.5, held as 125 with scale 1, becomes 1250 at scale 2.
std::int64_t rescale(const regional::Decimal& value, int scale)
{
    if (value.scale == scale)
        return value.scaled;
    if (value.scale < scale) {
        const int up = scale - value.scale;
        std::int64_t result = 0;
        if (up > 18 || __builtin_mul_overflow(value.scaled, powerOfTen(up), &result))
            throw EConvertError(QStringLiteral("Value out of range"));
        return result;
    }
    const int down = value.scale - scale;
    if (down > 18)
        return 0;
    const std::int64_t p = powerOfTen(down);
    std::int64_t q = value.scaled / p;
    // The remainder carries the sign of the value, so each direction has its own test. From scale
    // 2 to 1, 125 gives q = 12 and r = 5, and 10 >= 10 makes it 13; -125 gives -12 and -5, and
    // becomes -13.
    const std::int64_t r = value.scaled % p;
    // Half away from zero, as money is rounded.
    if (r * 2 >= p)
        ++q;
    else if (r * 2 <= -p)
        --q;
    return q;
}

} // namespace

RowStore::RowStore(std::vector<ColumnDesc> columns)
{
    m_columns.reserve(columns.size());
    for (const ColumnDesc& desc : columns) {
        Column column;
        column.desc = desc;
        m_columns.push_back(std::move(column));
    }
    // One bit per column, rounded up to whole bytes: 9 columns need (9 + 7) / 8 = 2 bytes per row.
    m_nullBytes = int((m_columns.size() + 7) / 8);
}

void RowStore::tooManyRows()
{
    throw EDatabaseError(QStringLiteral("The result has too many rows to hold in memory"));
}

// A set bit means null. Column 10 is bit 2 of the row's second byte: 10 >> 3 = 1 and 10 & 7 = 2.
void RowStore::setNullBit(int row, int column, bool null) noexcept
{
    std::uint8_t& byte = nullBits(row)[column >> 3];
    const std::uint8_t bit = std::uint8_t(1u << (column & 7));
    byte = null ? std::uint8_t(byte | bit) : std::uint8_t(byte & ~bit);
}

bool RowStore::isNull(int row, int column) const noexcept
{
    return (nullBits(row)[column >> 3] >> (column & 7)) & 1u;
}

// Fills a cell of the last row, so appendNullRow must have run before it. The text gets an entry
// of its own, without the comparison to the previous one that internWin1252 makes.
void RowStore::loadText(int column, const QString& text)
{
    m_columns[std::size_t(column)].ints.back() = std::int32_t(storeText(text));
    setNullBit(m_rows - 1, column, false);
}

void RowStore::finishLoading()
{
    for (Column& column : m_columns) {
        column.ints.shrink();
        column.scaled.shrink();
        // Forgetting the last text means that a later load begins with a fresh entry.
        column.lastLoaded = kNoText;
    }
    m_nulls.shrink();
    m_arena.shrink();
}

std::uint32_t RowStore::storeWin1252(const char* bytes, std::uint32_t length)
{
    const std::size_t offset = m_arena.size();
    // Five is the longer header, a tag byte and a 32-bit length, and is counted for short texts
    // too. The limit keeps offsets within 32 bits and below kNoText, so a real offset is never
    // taken for the marker.
    const std::size_t needed = offset + length + 5;
    if (needed > std::size_t(std::numeric_limits<std::uint32_t>::max()))
        throw EDatabaseError(QStringLiteral("The result is too large to hold in memory"));
    // Up to 253 bytes the tag is the length itself: a 3-byte text takes 4 bytes, a 300-byte one 1
    // + 4 + 300 = 305.
    if (length < kLongWin1252) {
        char* at = m_arena.extend(1 + std::size_t(length));
        *at = char(length);
        std::memcpy(at + 1, bytes, length);
    } else {
        char* at = m_arena.extend(1 + sizeof length + std::size_t(length));
        *at = char(kLongWin1252);
        // Entries start at any byte, so the length is copied with memcpy rather than stored
        // through a pointer that may be misaligned.
        std::memcpy(at + 1, &length, sizeof length);
        std::memcpy(at + 1 + sizeof length, bytes, length);
    }
    return std::uint32_t(offset);
}

// Tries WIN1252 first, at one byte per character, and falls back to UTF-16 when the text cannot be
// encoded. The length written then counts units, not bytes: two units take 1 + 4 + 4 = 9 bytes.
std::uint32_t RowStore::storeText(const QString& text)
{
    if (auto bytes = win1252::encode(text))
        return storeWin1252(bytes->constData(), std::uint32_t(bytes->size()));
    const std::size_t offset = m_arena.size();
    const auto units = std::uint32_t(text.size());
    if (offset + 5 + std::size_t(units) * 2 > std::size_t(std::numeric_limits<std::uint32_t>::max()))
        throw EDatabaseError(QStringLiteral("The result is too large to hold in memory"));
    char* at = m_arena.extend(1 + sizeof units + std::size_t(units) * 2);
    *at = char(kUtf16);
    std::memcpy(at + 1, &units, sizeof units);
    std::memcpy(at + 1 + sizeof units, text.constData(), std::size_t(units) * 2);
    return std::uint32_t(offset);
}

QString RowStore::textAt(std::uint32_t offset) const
{
    const char* p = m_arena.data() + offset;
    // Read as unsigned because plain char may be signed, and the tags 0xFE and 0xFF would then
    // compare as negative numbers.
    const auto tag = static_cast<unsigned char>(*p++);
    if (tag < kLongWin1252)
        return win1252::decode(p, tag);
    std::uint32_t length = 0;
    std::memcpy(&length, p, sizeof length);
    p += sizeof length;
    if (tag == kLongWin1252)
        return win1252::decode(p, qsizetype(length));
    QString text(qsizetype(length), Qt::Uninitialized);
    std::memcpy(text.data(), p, std::size_t(length) * 2);
    return text;
}

// A position outside the store reads as null instead of throwing.
Value RowStore::value(int row, int column) const
{
    if (row < 0 || row >= m_rows || column < 0 || column >= columnCount() || isNull(row, column))
        return std::monostate{};
    const Column& c = m_columns[std::size_t(column)];
    switch (c.desc.type) {
    case ColumnType::Int32:
        return c.ints[std::size_t(row)];
    case ColumnType::Date:
        return QDate::fromJulianDay(qint64(c.ints[std::size_t(row)]) + kIscDateOrigin);
    case ColumnType::Decimal:
        return regional::Decimal{c.scaled[std::size_t(row)], c.desc.scale};
    case ColumnType::String:
        // The slot is a signed integer holding an unsigned offset; casting back restores offsets
        // of 2^31 and above.
        return textAt(std::uint32_t(c.ints[std::size_t(row)]));
    }
    return std::monostate{};
}

// Conversions that can throw run before the slot, the sum or the null bit is touched, so a refused
// value leaves the cell as it was. The row must exist; the column is checked by at().
void RowStore::setValue(int row, int column, const Value& value)
{
    Column& c = m_columns.at(std::size_t(column));
    const std::size_t r = std::size_t(row);
    if (sorvanti::isNull(value)) {
        // A cell that is already null has left the sum before, and subtracting its leftover number
        // again would spoil the total.
        if (!isNull(row, column) && c.desc.type == ColumnType::Decimal)
            addToSum(c, c.scaled[r], -1);
        setNullBit(row, column, true);
        return;
    }
    switch (c.desc.type) {
    case ColumnType::Int32:
        if (auto i = std::get_if<std::int32_t>(&value))
            c.ints[r] = *i;
        else
            throw EConvertError(QStringLiteral("Value of the wrong kind for an integer column"));
        break;
    case ColumnType::Date:
        if (auto d = std::get_if<QDate>(&value); d && d->isValid())
            c.ints[r] = std::int32_t(d->toJulianDay() - kIscDateOrigin);
        else
            throw EConvertError(QStringLiteral("Value of the wrong kind for a date column"));
        break;
    case ColumnType::Decimal: {
        std::int64_t scaled = 0;
        if (auto d = std::get_if<regional::Decimal>(&value))
            scaled = rescale(*d, c.desc.scale);
        else if (auto i = std::get_if<std::int32_t>(&value))
            scaled = rescale({*i, 0}, c.desc.scale);
        else
            throw EConvertError(QStringLiteral("Value of the wrong kind for a decimal column"));
        // The old amount leaves the sum before the new one enters: replacing 500 by 700 subtracts
        // 500, adds 700 and leaves the count unchanged.
        if (!isNull(row, column))
            addToSum(c, c.scaled[r], -1);
        c.scaled[r] = scaled;
        addToSum(c, scaled, +1);
        break;
    }
    case ColumnType::String:
        // The new text is appended and the old entry stays in the arena, since other rows may
        // share it.
        if (auto s = std::get_if<QString>(&value))
            c.ints[r] = std::int32_t(storeText(*s));
        else
            throw EConvertError(QStringLiteral("Value of the wrong kind for a text column"));
        break;
    }
    // Cleared last, because the Decimal case above still needs to know whether the old cell was
    // null.
    setNullBit(row, column, false);
}

void RowStore::checkValue(int column, const Value& value) const
{
    const Column& c = m_columns.at(std::size_t(column));
    if (sorvanti::isNull(value))
        return;
    bool fits = false;
    switch (c.desc.type) {
    case ColumnType::Int32:
        fits = std::holds_alternative<std::int32_t>(value);
        break;
    case ColumnType::Date:
        fits = std::holds_alternative<QDate>(value) && std::get<QDate>(value).isValid();
        break;
    case ColumnType::Decimal:
        if (auto d = std::get_if<regional::Decimal>(&value)) {
            // Called for its exception alone; the result is dropped.
            rescale(*d, c.desc.scale);
            fits = true;
        } else {
            fits = std::holds_alternative<std::int32_t>(value);
        }
        break;
    case ColumnType::String:
        fits = std::holds_alternative<QString>(value);
        break;
    }
    if (!fits)
        throw EConvertError(QStringLiteral("Value of the wrong kind for this column"));
}

// A position equal to the row count appends. The new cells are all null, so sums and counts need
// no change.
void RowStore::insertRow(int position)
{
    if (position < 0 || position > m_rows)
        throw EDatabaseError(QStringLiteral("Row position out of range"));
    for (Column& column : m_columns) {
        if (column.desc.type == ColumnType::Decimal)
            column.scaled.insert(std::size_t(position), 1, 0);
        else
            column.ints.insert(std::size_t(position), 1, 0);
    }
    // Null bits lie row after row, so the row's offset is its position times the bytes per row;
    // 0xFF marks all its columns null.
    m_nulls.insert(std::size_t(position) * std::size_t(m_nullBytes), std::size_t(m_nullBytes), 0xFF);
    ++m_rows;
}

void RowStore::removeRow(int position)
{
    if (position < 0 || position >= m_rows)
        throw EDatabaseError(QStringLiteral("Row position out of range"));
    for (int i = 0; i < columnCount(); ++i) {
        Column& column = m_columns[std::size_t(i)];
        if (column.desc.type == ColumnType::Decimal) {
            if (!isNull(position, i))
                addToSum(column, column.scaled[std::size_t(position)], -1);
            column.scaled.erase(std::size_t(position));
        } else {
            column.ints.erase(std::size_t(position));
        }
    }
    // Null bits go after the columns, because the loop reads them to decide which amounts to take
    // out of the sums.
    m_nulls.erase(std::size_t(position) * std::size_t(m_nullBytes), std::size_t(m_nullBytes));
    --m_rows;
}

// Drops the column descriptions along with the rows, leaving a store with no columns.
void RowStore::clear()
{
    *this = RowStore();
}

Value RowStore::sum(int column) const
{
    const Column& c = m_columns.at(std::size_t(column));
    if (c.desc.type != ColumnType::Decimal || c.nonNull == 0)
        return std::monostate{};
    if (c.sum >= std::numeric_limits<std::int64_t>::min() && c.sum <= std::numeric_limits<std::int64_t>::max())
        return regional::Decimal{std::int64_t(c.sum), c.desc.scale};
    // The total is kept as a scaled integer, so beyond 64 bits it is divided by the power of ten
    // here and given as a double.
    return double(c.sum) / double(powerOfTen(c.desc.scale));
}

// Counts Decimal columns; for the other types it stays 0, as addToSum is not called for them. The
// column must exist.
std::int64_t RowStore::nonNullCount(int column) const noexcept
{
    return m_columns[std::size_t(column)].nonNull;
}

std::size_t RowStore::memoryBytes() const noexcept
{
    std::size_t bytes = m_nulls.capacity() + m_arena.capacity();
    for (const Column& c : m_columns)
        bytes += c.ints.capacity() * sizeof(std::int32_t) + c.scaled.capacity() * sizeof(std::int64_t);
    return bytes;
}

} // namespace sorvanti
