#pragma once

#include "dataset/value.h"

#include <cstdint>
#include <vector>

namespace sorvanti {

/// Wide enough for any sum of 64-bit values over as many rows as fit in memory.
__extension__ typedef __int128 Int128;

enum class ColumnType : std::uint8_t { Int32, Date, Decimal, String };

struct ColumnDesc
{
    ColumnType type = ColumnType::Int32;
    /// Decimals of a Decimal column.
    int scale = 0;
};

/// The rows of a result held in memory, column by column: 32-bit integers
/// and dates as ints, fixed-point values as scaled 64-bit integers, texts as
/// WIN1252 bytes in one arena (decoded when shown), a null bit per cell.
/// Every Decimal column keeps its exact sum and count of non-null values
/// through every change, so reading a total never walks the rows.
class RowStore final
{
public:
    RowStore() = default;
    explicit RowStore(std::vector<ColumnDesc> columns);

    int rowCount() const noexcept { return m_rows; }
    int columnCount() const noexcept { return int(m_columns.size()); }
    const ColumnDesc& column(int index) const { return m_columns.at(std::size_t(index)).desc; }

    // Loading, in the order the rows arrive: a row starts all null.
    void appendNullRow();
    void loadInt32(int column, std::int32_t value) noexcept;
    void loadDecimal(int column, std::int64_t scaled) noexcept;
    /// Text already in WIN1252.
    void loadWin1252(int column, const char* bytes, std::uint32_t length);
    void loadText(int column, const QString& text);
    /// Gives back what growing the columns left unused.
    void finishLoading();

    bool isNull(int row, int column) const noexcept;
    Value value(int row, int column) const;
    /// Replaces a cell; a Decimal is brought to the column's scale (an error
    /// if it does not fit).
    void setValue(int row, int column, const Value& value);
    /// Throws what setValue would throw for this value, changing nothing.
    void checkValue(int column, const Value& value) const;

    void insertRow(int position);
    void removeRow(int position);
    void clear();

    /// The sum of a Decimal column: null without non-null values, a Decimal
    /// when it fits 64 bits, otherwise the nearest double.
    Value sum(int column) const;
    std::int64_t nonNullCount(int column) const noexcept;

    /// Bytes held by the rows (capacity, not size).
    std::size_t memoryBytes() const noexcept;

private:
    struct Column
    {
        ColumnDesc desc;
        std::vector<std::int32_t> ints;     // Int32, Date (days from 1858-11-17), String (arena offset)
        std::vector<std::int64_t> scaled;   // Decimal
        Int128 sum = 0;
        std::int64_t nonNull = 0;
    };

    std::uint8_t* nullBits(int row) noexcept { return m_nulls.data() + std::size_t(row) * m_nullBytes; }
    const std::uint8_t* nullBits(int row) const noexcept { return m_nulls.data() + std::size_t(row) * m_nullBytes; }
    void setNullBit(int row, int column, bool null) noexcept;
    std::uint32_t storeText(const QString& text);
    std::uint32_t storeWin1252(const char* bytes, std::uint32_t length);
    QString textAt(std::uint32_t offset) const;
    void addToSum(Column& column, std::int64_t value, int sign) noexcept;

    std::vector<Column> m_columns;
    std::vector<std::uint8_t> m_nulls;
    int m_nullBytes = 0;
    std::vector<char> m_arena;
    int m_rows = 0;
};

} // namespace sorvanti
