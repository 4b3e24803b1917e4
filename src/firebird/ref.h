#pragma once

// Apart from the client's interface header, so that a header can hold a
// reference to a client type it only declares.

#include <memory>

namespace sorvanti::firebird {

struct Releaser
{
    template <class T>
    void operator()(T* object) const noexcept
    {
        object->release();
    }
};

/// Holder of a reference-counted client object (attachment, transaction,
/// statement, result set, metadata): release() when it goes. A unique_ptr
/// without its release(), which would read as the client's.
template <class T>
class Ref final : private std::unique_ptr<T, Releaser>
{
    using Base = std::unique_ptr<T, Releaser>;

public:
    using Base::Base;
    using Base::get;
    using Base::operator->;
    using Base::operator bool;
    using Base::reset;

    /// After a call that ends the object on success (commit(), close(),
    /// free(), detach()): the client has released it already.
    void forget() noexcept { static_cast<void>(Base::release()); }
};

} // namespace sorvanti::firebird
