#pragma once

#include "core/decimal.h"

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>

#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>
#include <type_traits>
#include <variant>

namespace sorvanti::payments {

/// The columns of a payment row, in the query's field order.
enum PaymentColumn : int { IdPagamentos, IdCliente, Data, Valor, Nome, PaymentColumnCount };

/// One cell: null, an integer, a date, an amount or a text.
using Cell = std::variant<std::monostate, std::int32_t, QDate, Decimal, QString>;

/// The payment rows of one search, 25 bytes each: the two numbers and the
/// date as 32-bit integers (days from 1858-11-17), VALOR as a scaled 64-bit
/// integer at the server's scale, NOME as WIN1252 bytes in one arena
/// (decoded when shown), a null bit per cell. The exact sum of VALOR and the
/// count of its values are kept through every change, so reading a total
/// never walks the rows.
class PaymentRows final
{
public:
    /// Bit c set: column c is null.
    using NullMask = std::uint8_t;

    /// valorScale: the decimals of VALOR as the server declares them.
    explicit PaymentRows(int valorScale = 2) noexcept;
    /// Leaves the source empty.
    PaymentRows(PaymentRows&& other) noexcept;
    PaymentRows& operator=(PaymentRows&& other) noexcept;
    PaymentRows(const PaymentRows&) = delete;
    PaymentRows& operator=(const PaymentRows&) = delete;

    int rowCount() const noexcept { return int(m_rows.size()); }
    int valorScale() const noexcept { return m_valorScale; }

    /// Appends a row as the server delivered it, NOME in WIN1252; values of
    /// null cells are ignored. This runs once per row of a result, so it is
    /// inline and writes the row once.
    void appendRow(NullMask nulls, std::int32_t id, std::int32_t client, std::int32_t days, std::int64_t valor,
                   std::string_view win1252Name)
    {
        if (rowCount() == kMaxRows)
            tooManyRows();
        const bool nameNull = nulls & (1u << Nome);
        const std::uint32_t name = nameNull ? 0 : internWin1252(win1252Name.data(), std::uint32_t(win1252Name.size()));
        const bool valorNull = nulls & (1u << Valor);
        m_rows.push_back(Row{.valor = valorNull ? 0 : valor,
                             .id = nulls & (1u << IdPagamentos) ? 0 : id,
                             .client = nulls & (1u << IdCliente) ? 0 : client,
                             .days = nulls & (1u << Data) ? 0 : days,
                             .name = name,
                             .nulls = NullMask(nulls & kAllNull)});
        if (!valorNull)
            addToSum(valor, +1);
    }
    /// Gives back what growing the rows and the arena left unused.
    void finishLoading() noexcept;

    bool isNull(int row, int column) const noexcept { return (m_rows[row].nulls >> column) & 1u; }
    /// A cell; null for a row or column out of range.
    Cell value(int row, int column) const;
    /// Whether the names of two rows are one stored text, as those of a
    /// client's payments delivered one after another are.
    bool sharesName(int row, int other) const noexcept
    {
        return !isNull(row, Nome) && !isNull(other, Nome) && m_rows[row].name == m_rows[other].name;
    }
    /// Replaces a cell. A Decimal (or an integer) for VALOR is brought to the
    /// column's scale, rounded half away from zero; ConversionError when it
    /// does not fit or the value is of the wrong kind for the column.
    void setValue(int row, int column, const Cell& value);
    /// Throws what setValue would throw for this value, changing nothing.
    void checkValue(int column, const Cell& value) const;

    /// A number that orders as the cell's values do: the numbers, DATA's
    /// day number, VALOR at the column's scale; meaningless for a null cell
    /// and for NOME.
    std::int64_t orderKey(int row, int column) const noexcept
    {
        const Row& cells = m_rows[row];
        switch (column) {
        case IdPagamentos: return cells.id;
        case IdCliente: return cells.client;
        case Data: return cells.days;
        case Valor: return cells.valor;
        default: return 0;
        }
    }
    /// Where a row's NOME is stored, for work done once per stored text:
    /// rows with one id share one text (texts under different ids may still
    /// be equal); below nameIdLimit(), and meaningless for a null NOME.
    std::uint32_t nameId(int row) const noexcept { return m_rows[row].name; }
    std::uint32_t nameIdLimit() const noexcept { return std::uint32_t(m_arena.size()); }
    QString nameText(std::uint32_t id) const { return textAt(id); }
    /// Puts the rows in a new order: order[i] is the row that goes to
    /// position i, each row once. The sum stays as it is.
    void reorder(std::span<const int> order);

    /// A row of nulls at position (0..rowCount()).
    void insertRow(int position);
    void removeRow(int position);

    /// The exact sum of VALOR, in units of the column's scale.
    Int128 valorSum() const noexcept { return m_sum; }
    /// How many rows have a VALOR.
    std::int64_t valorCount() const noexcept { return m_count; }

    /// Bytes held by the rows (capacity, not size).
    std::size_t memoryBytes() const noexcept;

private:
    static constexpr int kMaxRows = 0x7FFFFFFF;
    // Arena entries: a length byte below kLongWin1252 and that many WIN1252
    // bytes; kLongWin1252 and a 32-bit length for longer texts; kUtf16 and a
    // 32-bit count of UTF-16 units for a text typed in the grid that WIN1252
    // cannot hold. Entries never change once written, so rows may share one.
    static constexpr unsigned char kLongWin1252 = 0xFE;
    static constexpr unsigned char kUtf16 = 0xFF;
    static constexpr std::uint32_t kNoText = 0xFFFFFFFF;

    [[noreturn]] static void tooManyRows();

    // A name equal to the previous row's is kept once: the server delivers a
    // client's payments one after another, so one name stands for all.
    std::uint32_t internWin1252(const char* bytes, std::uint32_t length)
    {
        if (m_lastLoaded != kNoText && length < kLongWin1252) {
            const char* last = m_arena.constData() + m_lastLoaded;
            if (static_cast<unsigned char>(*last) == length && std::memcmp(last + 1, bytes, length) == 0)
                return m_lastLoaded;
        }
        m_lastLoaded = storeWin1252(bytes, length);
        return m_lastLoaded;
    }
    std::uint32_t storeWin1252(const char* bytes, std::uint32_t length);
    std::uint32_t storeText(const QString& text);
    QString textAt(std::uint32_t offset) const;
    void setNull(int row, int column, bool null) noexcept;
    void addToSum(std::int64_t valor, int sign) noexcept
    {
        m_sum += sign * Int128(valor);
        m_count += sign;
    }

    static constexpr NullMask kAllNull = (1u << PaymentColumnCount) - 1;

    // Packed, a row is 25 bytes where alignment would make it 32. A member
    // may be unaligned, so members are read and written by value, never
    // through a reference.
    struct [[gnu::packed]] Row
    {
        std::int64_t valor;
        std::int32_t id;
        std::int32_t client;
        std::int32_t days;
        std::uint32_t name; // arena offset
        NullMask nulls;
    };
    static_assert(sizeof(Row) == 25 && std::is_trivially_copyable_v<Row>);

    // Qt's containers grow a list of plain values in place (realloc), so a
    // large result is neither copied as it grows nor leaves the blocks it
    // outgrew in the heap: std::vector's copies held 7 bytes a row more at a
    // million rows.
    QList<Row> m_rows;
    QByteArray m_arena;
    Int128 m_sum = 0;
    std::int64_t m_count = 0;
    int m_valorScale = 2;
    std::uint32_t m_lastLoaded = kNoText; // arena offset of the last name loaded
};

} // namespace sorvanti::payments
