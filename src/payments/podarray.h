#pragma once

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

namespace sorvanti::payments {

/// A growable array of plain values in one realloc'd block. A large result
/// makes blocks that the allocator maps on their own (glibc does); realloc
/// then moves their pages instead of copying them, and capacity not yet
/// written is not resident, so doubling and trimming at the end cost neither
/// a copy nor memory held.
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
    void insert(std::size_t position, T value)
    {
        extend(1);
        std::memmove(m_data + position + 1, m_data + position, (m_size - 1 - position) * sizeof(T));
        m_data[position] = value;
    }
    void erase(std::size_t position) noexcept
    {
        std::memmove(m_data + position, m_data + position + 1, (m_size - position - 1) * sizeof(T));
        --m_size;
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
        const std::size_t capacity = std::max<std::size_t>({needed, m_capacity * 2, 4096 / sizeof(T)});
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

} // namespace sorvanti::payments
