#pragma once

// Apart from the client's interface header, so that a header can hold a
// reference to a client type it only declares.

#include <utility>

namespace sorvanti::firebird {

/// Holder of a reference-counted client object (attachment, transaction,
/// statement, result set, metadata): release() when it goes.
template <class T>
class Ref final
{
public:
    Ref() noexcept = default;
    explicit Ref(T* object) noexcept
        : m_object(object)
    {
    }
    ~Ref() { reset(); }
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    Ref(Ref&& other) noexcept
        : m_object(std::exchange(other.m_object, nullptr))
    {
    }
    Ref& operator=(Ref&& other) noexcept
    {
        if (this != &other) {
            reset();
            m_object = std::exchange(other.m_object, nullptr);
        }
        return *this;
    }

    T* get() const noexcept { return m_object; }
    T* operator->() const noexcept { return m_object; }
    explicit operator bool() const noexcept { return m_object != nullptr; }

    /// After a call that ends the object on success (commit(), close(),
    /// free(), detach()): the client has released it already.
    void forget() noexcept { m_object = nullptr; }

    void reset(T* object = nullptr) noexcept
    {
        if (m_object)
            m_object->release();
        m_object = object;
    }

private:
    T* m_object = nullptr;
};

} // namespace sorvanti::firebird
