#pragma once

#include "dataset/value.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace sorvanti {

/// A growable array of plain values kept in one realloc'd block. A large
/// result makes blocks that the allocator maps on their own (glibc does);
/// realloc then moves their pages instead of copying them, and capacity not
/// yet written is not resident, so growing by doubling and trimming at the
/// end cost neither a copy nor memory held.
template <class T>
class PodArray final
{
    static_assert(std::is_trivially_copyable_v<T>);

public:
    PodArray() = default;
    ~PodArray() { std::free(m_data); }
    PodArray(PodArray&& other) noexcept
        : m_data(std::exchange(other.m_data, nullptr))
        , m_size(std::exchange(other.m_size, 0))
        , m_capacity(std::exchange(other.m_capacity, 0))
    {
    }
    PodArray& operator=(PodArray&& other) noexcept
    {
        if (this != &other) {
            std::free(m_data);
            m_data = std::exchange(other.m_data, nullptr);
            m_size = std::exchange(other.m_size, 0);
            m_capacity = std::exchange(other.m_capacity, 0);
        }
        return *this;
    }
    PodArray(const PodArray&) = delete;
    PodArray& operator=(const PodArray&) = delete;

    std::size_t size() const noexcept { return m_size; }
    std::size_t capacity() const noexcept { return m_capacity; }
    T* data() noexcept { return m_data; }
    const T* data() const noexcept { return m_data; }
    T& operator[](std::size_t i) noexcept { return m_data[i]; }
    const T& operator[](std::size_t i) const noexcept { return m_data[i]; }
    T& back() noexcept { return m_data[m_size - 1]; }

    void push_back(T value)
    {
        if (m_size == m_capacity)
            grow(m_size + 1);
        m_data[m_size++] = value;
    }
    /// Appends n values, uninitialised, and returns where they start.
    T* extend(std::size_t n)
    {
        if (m_capacity - m_size < n)
            grow(m_size + n);
        T* at = m_data + m_size;
        m_size += n;
        return at;
    }
    void insert(std::size_t position, std::size_t n, T value)
    {
        extend(n);
        std::memmove(m_data + position + n, m_data + position, (m_size - n - position) * sizeof(T));
        for (std::size_t i = 0; i < n; ++i)
            m_data[position + i] = value;
    }
    void erase(std::size_t position, std::size_t n = 1) noexcept
    {
        std::memmove(m_data + position, m_data + position + n, (m_size - position - n) * sizeof(T));
        m_size -= n;
    }
    /// Gives back the capacity beyond the size.
    void shrink() noexcept
    {
        if (m_capacity == m_size)
            return;
        if (m_size == 0) {
            std::free(m_data);
            m_data = nullptr;
            m_capacity = 0;
        } else if (void* p = std::realloc(m_data, m_size * sizeof(T))) {
            m_data = static_cast<T*>(p);
            m_capacity = m_size;
        }
    }

private:
    void grow(std::size_t needed)
    {
        std::size_t capacity = std::max<std::size_t>({needed, m_capacity * 2, 4096 / sizeof(T)});
        void* p = std::realloc(m_data, capacity * sizeof(T));
        if (!p)
            throw std::bad_alloc();
        m_data = static_cast<T*>(p);
        m_capacity = capacity;
    }

    T* m_data = nullptr;
    std::size_t m_size = 0;
    std::size_t m_capacity = 0;
};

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

    /// One cell of a row being loaded: a number (Int32, Date, Decimal) or
    /// WIN1252 text; null when text is null and the number is unused.
    struct LoadCell
    {
        std::int64_t number = 0;
        const char* text = nullptr;
        std::uint32_t length = 0;
        bool null = true;
    };

    /// Appends a row, one cell per column, texts in WIN1252. This runs once
    /// per row of a result, so it is inline and writes each column once.
    void appendRow(const LoadCell* cells)
    {
        if (m_rows == kMaxRows)
            tooManyRows();
        std::uint8_t* nulls = m_nulls.extend(std::size_t(m_nullBytes));
        std::memset(nulls, 0, std::size_t(m_nullBytes));
        for (std::size_t i = 0; i < m_columns.size(); ++i) {
            Column& c = m_columns[i];
            const LoadCell& cell = cells[i];
            if (cell.null)
                nulls[i >> 3] |= std::uint8_t(1u << (i & 7));
            switch (c.desc.type) {
            case ColumnType::Int32:
            case ColumnType::Date:
                c.ints.push_back(cell.null ? 0 : std::int32_t(cell.number));
                break;
            case ColumnType::Decimal:
                c.scaled.push_back(cell.null ? 0 : cell.number);
                if (!cell.null)
                    addToSum(c, cell.number, +1);
                break;
            case ColumnType::String:
                c.ints.push_back(cell.null ? 0 : std::int32_t(internWin1252(c, cell.text, cell.length)));
                break;
            }
        }
        ++m_rows;
    }

    // Loading cell by cell, in the order the rows arrive: a row starts all null.
    void appendNullRow()
    {
        if (m_rows == kMaxRows)
            tooManyRows();
        for (Column& column : m_columns) {
            if (column.desc.type == ColumnType::Decimal)
                column.scaled.push_back(0);
            else
                column.ints.push_back(0);
        }
        std::memset(m_nulls.extend(std::size_t(m_nullBytes)), 0xFF, std::size_t(m_nullBytes));
        ++m_rows;
    }
    void loadInt32(int column, std::int32_t value) noexcept
    {
        m_columns[std::size_t(column)].ints.back() = value;
        clearLastRowNull(column);
    }
    void loadDecimal(int column, std::int64_t scaled) noexcept
    {
        Column& c = m_columns[std::size_t(column)];
        c.scaled.back() = scaled;
        addToSum(c, scaled, +1);
        clearLastRowNull(column);
    }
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
    static constexpr int kMaxRows = 0x7FFFFFFF;
    // Arena entries: a length byte below kLongWin1252 and that many WIN1252
    // bytes; kLongWin1252 and a 32-bit length for longer texts; kUtf16 and a
    // 32-bit count of UTF-16 units for a text typed in the grid that WIN1252
    // cannot hold. Entries never change once written, so rows may share one.
    static constexpr unsigned char kLongWin1252 = 0xFE;
    static constexpr unsigned char kUtf16 = 0xFF;
    static constexpr std::uint32_t kNoText = 0xFFFFFFFF;

    struct Column
    {
        ColumnDesc desc;
        PodArray<std::int32_t> ints;     // Int32, Date (days from 1858-11-17), String (arena offset)
        PodArray<std::int64_t> scaled;   // Decimal
        Int128 sum = 0;
        std::int64_t nonNull = 0;
        std::uint32_t lastLoaded = kNoText; // String: arena offset of the last text loaded
    };

    std::uint8_t* nullBits(int row) noexcept { return m_nulls.data() + std::size_t(row) * std::size_t(m_nullBytes); }
    const std::uint8_t* nullBits(int row) const noexcept
    {
        return m_nulls.data() + std::size_t(row) * std::size_t(m_nullBytes);
    }
    void clearLastRowNull(int column) noexcept
    {
        nullBits(m_rows - 1)[column >> 3] &= std::uint8_t(~(1u << (column & 7)));
    }
    [[noreturn]] static void tooManyRows();
    // A text equal to the column's previous loaded one is kept once: the
    // server delivers a client's payments one after another, so one name
    // stands for all of them.
    std::uint32_t internWin1252(Column& c, const char* bytes, std::uint32_t length)
    {
        if (c.lastLoaded != kNoText) {
            const char* last = m_arena.data() + c.lastLoaded;
            if (static_cast<unsigned char>(*last) == length && length < kLongWin1252
                && std::memcmp(last + 1, bytes, length) == 0)
                return c.lastLoaded;
        }
        c.lastLoaded = storeWin1252(bytes, length);
        return c.lastLoaded;
    }
    void setNullBit(int row, int column, bool null) noexcept;
    std::uint32_t storeText(const QString& text);
    std::uint32_t storeWin1252(const char* bytes, std::uint32_t length);
    QString textAt(std::uint32_t offset) const;
    static void addToSum(Column& column, std::int64_t value, int sign) noexcept
    {
        column.sum += sign * Int128(value);
        column.nonNull += sign;
    }

    std::vector<Column> m_columns;
    PodArray<std::uint8_t> m_nulls;
    int m_nullBytes = 0;
    PodArray<char> m_arena;
    int m_rows = 0;
};

} // namespace sorvanti
