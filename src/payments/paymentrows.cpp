/*
 * Keeps a query result in memory as fixed-size rows plus one byte arena that the rows refer to by
 * offset. Rows are appended first and finishLoading() closes that phase; later edits go through
 * setValue(), insertRow() and removeRow(). Each of these adjusts the running sum and count by the
 * one cell it touches, with the null bit deciding whether that cell is counted. Arena entries are
 * only ever appended, so an offset stays good while rows are edited, removed or reordered. Amounts
 * are brought to one common scale before they are stored, which is what lets them be added as
 * plain integers.
 */
#include "payments/paymentrows.h"

#include "core/exceptions.h"
#include "core/win1252.h"
#include "firebird/cursor.h"

#include <limits>

namespace sorvanti::payments {

namespace {

// Exact for n from 0 to 18, since 10^18 is the largest power of ten a signed 64-bit integer holds;
// both callers check that bound first.
std::int64_t powerOfTen(int n) noexcept
{
    std::int64_t p = 1;
    while (n-- > 0)
        p *= 10;
    return p;
}

// Brings an amount to the given number of decimals. Going up multiplies and can overflow, which
// throws; going down divides and rounds.
std::int64_t rescale(const Decimal& value, int scale)
{
    if (value.scale == scale)
        return value.scaled;
    if (value.scale < scale) {
        const int up = scale - value.scale;
        std::int64_t result = 0;
        // The digit count is tested first, so powerOfTen() is never asked for a power that would
        // overflow; the builtin then catches a product that does not fit.
        if (up > 18 || __builtin_mul_overflow(value.scaled, powerOfTen(up), &result))
            throw ConversionError(QStringLiteral("Value out of range"));
        return result;
    }
    const int down = value.scale - scale;
    if (down > 18)
        return 0;
    const std::int64_t p = powerOfTen(down);
    std::int64_t q = value.scaled / p;
    // Division truncates toward zero and the remainder takes the sign of the value, so each sign
    // needs its own test. From 3 decimals to 2, 12345 gives q 1234 and r 5, and 10 >= 10 makes it
    // 1235; -12345 gives -1234 and -5, and becomes -1235.
    const std::int64_t r = value.scaled % p;
    // Half away from zero, as money is rounded.
    if (r * 2 >= p)
        ++q;
    else if (r * 2 <= -p)
        --q;
    return q;
}

[[noreturn]] void wrongKind()
{
    throw ConversionError(QStringLiteral("Value of the wrong kind for this column"));
}

[[noreturn]] void tooLarge()
{
    throw DatabaseError(QStringLiteral("The result is too large to hold in memory"));
}

void appendBytes(QByteArray& arena, const void* bytes, std::size_t size)
{
    arena.append(static_cast<const char*>(bytes), qsizetype(size));
}

} // namespace

PaymentRows::PaymentRows(int valorScale) noexcept
    : m_valorScale(valorScale)
{
}

// The members start from their defaults in the header, so the assignment finds an empty object to
// fill.
PaymentRows::PaymentRows(PaymentRows&& other) noexcept
{
    *this = std::move(other);
}

PaymentRows& PaymentRows::operator=(PaymentRows&& other) noexcept
{
    if (this == &other)
        return *this;
    m_rows = std::exchange(other.m_rows, {});
    m_arena = std::exchange(other.m_arena, {});
    m_sum = std::exchange(other.m_sum, 0);
    m_count = std::exchange(other.m_count, 0);
    m_valorScale = other.m_valorScale;
    // The source's arena is now empty, so an offset left behind there would make its next
    // appendRow() compare against bytes that are gone.
    m_lastLoaded = std::exchange(other.m_lastLoaded, kNoText);
    return *this;
}

void PaymentRows::tooManyRows()
{
    throw DatabaseError(QStringLiteral("The result has too many rows to hold in memory"));
}

// Forgetting the last loaded name also ends sharing: a row appended after this stores its name
// anew, even if it equals the one before.
void PaymentRows::finishLoading() noexcept
{
    m_rows.squeeze();
    m_arena.squeeze();
    m_lastLoaded = kNoText;
}

// Appends one entry and returns the offset of its tag. A 3-byte name takes 4 bytes, its length
// serving as the tag; a 300-byte one takes 305, for tag, 32-bit length and text.
std::uint32_t PaymentRows::storeWin1252(const char* bytes, std::uint32_t length)
{
    const auto offset = std::size_t(m_arena.size());
    // Counts the longer header, 5 bytes, for short texts too. The bound keeps every offset within
    // 32 bits and below kNoText, so no real entry can be mistaken for that marker.
    if (offset + length + 5 > std::size_t(std::numeric_limits<std::uint32_t>::max()))
        tooLarge();
    if (length < kLongWin1252) {
        m_arena.push_back(char(length));
    } else {
        m_arena.push_back(char(kLongWin1252));
        appendBytes(m_arena, &length, sizeof length);
    }
    appendBytes(m_arena, bytes, length);
    return std::uint32_t(offset);
}

// Stores an edited name without looking for an equal one, and leaves m_lastLoaded alone, so each
// call makes an entry of its own. UTF-16 is used only when the WIN1252 encoding fails.
std::uint32_t PaymentRows::storeText(const QString& text)
{
    if (auto bytes = win1252::encode(text))
        return storeWin1252(bytes->constData(), std::uint32_t(bytes->size()));
    const auto offset = std::size_t(m_arena.size());
    const auto units = std::uint32_t(text.size());
    if (offset + 5 + std::size_t(units) * 2 > std::size_t(std::numeric_limits<std::uint32_t>::max()))
        tooLarge();
    m_arena.push_back(char(kUtf16));
    appendBytes(m_arena, &units, sizeof units);
    appendBytes(m_arena, text.constData(), std::size_t(units) * 2);
    return std::uint32_t(offset);
}

QString PaymentRows::textAt(std::uint32_t offset) const
{
    const char* p = m_arena.constData() + offset;
    // Read as unsigned because the tags 0xFE and 0xFF would be negative in a signed char and pass
    // the test for a short length.
    const auto tag = static_cast<unsigned char>(*p++);
    if (tag < kLongWin1252)
        return win1252::decode(p, tag);
    std::uint32_t length = 0;
    // Entries follow each other without padding, so the length may sit at any address; memcpy
    // reads it where a cast pointer would need alignment.
    std::memcpy(&length, p, sizeof length);
    p += sizeof length;
    if (tag == kLongWin1252)
        return win1252::decode(p, qsizetype(length));
    QString text(qsizetype(length), Qt::Uninitialized);
    std::memcpy(text.data(), p, std::size_t(length) * 2);
    return text;
}

// Changes the bit alone. The cell's stored value and the sum are untouched, so callers settle the
// sum themselves.
void PaymentRows::setNull(int row, int column, bool null) noexcept
{
    Row& cells = m_rows[row];
    const auto bit = NullMask(1u << column);
    cells.nulls = null ? NullMask(cells.nulls | bit) : NullMask(cells.nulls & ~bit);
}

Cell PaymentRows::value(int row, int column) const
{
    // The range tests must come before isNull(), which indexes the rows unchecked. A null cell may
    // still hold an old value, so the bit is tested before the cell is read.
    if (row < 0 || row >= rowCount() || column < 0 || column >= PaymentColumnCount || isNull(row, column))
        return std::monostate{};
    const Row& cells = m_rows[row];
    switch (PaymentColumn(column)) {
    case IdPagamentos: return cells.id;
    case IdCliente: return cells.client;
    case Data: return firebird::dateFromDays(cells.days);
    case Valor: return Decimal{cells.valor, m_valorScale};
    case Nome: return textAt(cells.name);
    case PaymentColumnCount: break;
    }
    return std::monostate{};
}

void PaymentRows::checkValue(int column, const Cell& value) const
{
    if (std::holds_alternative<std::monostate>(value))
        return;
    bool fits = false;
    switch (PaymentColumn(column)) {
    case IdPagamentos:
    case IdCliente: fits = std::holds_alternative<std::int32_t>(value); break;
    case Data: fits = std::holds_alternative<QDate>(value) && std::get<QDate>(value).isValid(); break;
    case Valor:
        if (auto d = std::get_if<Decimal>(&value)) {
            // Called only for its exception; the result is dropped. An integer counts as an amount
            // with no decimals, so 5 at scale 2 is 500.
            rescale(*d, m_valorScale);
            fits = true;
        } else if (auto i = std::get_if<std::int32_t>(&value)) {
            rescale({*i, 0}, m_valorScale);
            fits = true;
        }
        break;
    case Nome: fits = std::holds_alternative<QString>(value); break;
    case PaymentColumnCount: break;
    }
    if (!fits)
        wrongKind();
}

void PaymentRows::setValue(int row, int column, const Cell& value)
{
    if (row < 0 || row >= rowCount() || column < 0 || column >= PaymentColumnCount)
        throw DatabaseError(QStringLiteral("Row or column out of range"));
    // Refuses a bad value before anything is written, which also makes the std::get calls below
    // certain to find their type.
    checkValue(column, value);
    Row& cells = m_rows[row];
    const bool wasNull = isNull(row, column);
    if (std::holds_alternative<std::monostate>(value)) {
        if (column == Valor && !wasNull)
            addToSum(cells.valor, -1);
        setNull(row, column, true);
        return;
    }
    switch (PaymentColumn(column)) {
    case IdPagamentos: cells.id = std::get<std::int32_t>(value); break;
    case IdCliente: cells.client = std::get<std::int32_t>(value); break;
    case Data: cells.days = firebird::daysFromDate(std::get<QDate>(value)); break;
    case Valor: {
        const auto* d = std::get_if<Decimal>(&value);
        // Converted before the old amount leaves the sum, so a throw here cannot leave sum and row
        // disagreeing.
        const std::int64_t scaled = rescale(d ? *d : Decimal{std::get<std::int32_t>(value), 0}, m_valorScale);
        // A null cell was never counted, so only a former value is taken out. Replacing 10.00 with
        // 12.50 at scale 2 moves the sum by -1000 and +1250 and leaves the count as it was.
        if (!wasNull)
            addToSum(cells.valor, -1);
        cells.valor = scaled;
        addToSum(scaled, +1);
        break;
    }
    case Nome:
        // A new entry: the old one may stand for other rows too.
        cells.name = storeText(std::get<QString>(value));
        break;
    case PaymentColumnCount: break;
    }
    // Cleared last: if storing a name throws, a null cell stays null.
    setNull(row, column, false);
}

void PaymentRows::insertRow(int position)
{
    if (position < 0 || position > rowCount())
        throw DatabaseError(QStringLiteral("Row position out of range"));
    if (rowCount() == kMaxRows)
        tooManyRows();
    // The new VALOR is null, so sum and count need no change. The name offset 0 may belong to a
    // real entry and means nothing while the null bit is set.
    m_rows.insert(position, Row{.valor = 0, .id = 0, .client = 0, .days = 0, .name = 0, .nulls = kAllNull});
}

void PaymentRows::removeRow(int position)
{
    if (position < 0 || position >= rowCount())
        throw DatabaseError(QStringLiteral("Row position out of range"));
    // Must run before the removal, while the position still refers to this row. The name's bytes
    // stay in the arena, as other rows may point to them.
    if (!isNull(position, Valor))
        addToSum(m_rows[position].valor, -1);
    m_rows.removeAt(position);
}

// Only the length is checked here. The caller must pass each row index exactly once, as
// sortedOrder() does, or rows would be lost or doubled while the sum stayed put.
void PaymentRows::reorder(std::span<const int> order)
{
    if (qsizetype(order.size()) != m_rows.size())
        throw DatabaseError(QStringLiteral("Row order of the wrong length"));
    QList<Row> sorted(m_rows.size());
    Row* to = sorted.data();
    const Row* from = m_rows.constData();
    for (const int row : order)
        *to++ = from[row];
    m_rows = std::move(sorted);
}

std::size_t PaymentRows::memoryBytes() const noexcept
{
    // sizeof does not evaluate list[0], so an empty list is fine.
    const auto bytes = [](const auto& list) { return std::size_t(list.capacity()) * sizeof(list[0]); };
    return bytes(m_rows) + bytes(m_arena);
}

} // namespace sorvanti::payments
