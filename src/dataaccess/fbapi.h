#pragma once

// The one place that includes the Firebird client's interface header; only
// the access layer's own sources include this file.

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wshadow"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wpedantic"
#include <firebird/Interface.h>
#include <ibase.h>
#include <iberror.h>
#pragma GCC diagnostic pop

#include <exception>
#include <utility>

namespace sorvanti::fb {

namespace api = ::Firebird;

/// Holder of a reference-counted client object (attachment, transaction,
/// statement, result set, metadata): release() when it goes.
template <class T>
class Ref
{
public:
    Ref() = default;
    explicit Ref(T* object) noexcept : m_object(object) {}
    ~Ref() { reset(); }
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    Ref(Ref&& other) noexcept : m_object(std::exchange(other.m_object, nullptr)) {}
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

    /// For calls such as commit() or close() that end the object on success:
    /// the object is gone, so it must not be released again.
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

/// Holder of a disposable client object (status, parameter builder).
template <class T>
class Owned
{
public:
    Owned() = default;
    explicit Owned(T* object) noexcept : m_object(object) {}
    ~Owned()
    {
        if (m_object)
            m_object->dispose();
    }
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
    Owned(Owned&& other) noexcept : m_object(std::exchange(other.m_object, nullptr)) {}

    T* get() const noexcept { return m_object; }
    T* operator->() const noexcept { return m_object; }

private:
    T* m_object = nullptr;
};

/// The client's entry object; borrowed, never released.
api::IMaster* master();

/// A status wrapper that throws on error, with its own status object.
class Status
{
public:
    Status();
    api::ThrowStatusWrapper* operator&() noexcept { return &m_wrapper; }
    api::ThrowStatusWrapper* get() noexcept { return &m_wrapper; }

private:
    Owned<api::IStatus> m_status;
    api::ThrowStatusWrapper m_wrapper;
};

/// A client error as ESQLError with the client's message.
std::exception_ptr translated(const api::FbException& error);
/// Throws translated(error).
[[noreturn]] void rethrow(const api::FbException& error);

} // namespace sorvanti::fb
