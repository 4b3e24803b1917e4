#pragma once

// The one place that includes the Firebird client's interface header; of the
// program, only this folder's own sources include this file (beside it, the
// statements of tools and tests and the benchmark's floor do).

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wshadow"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wpedantic"
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
#include <firebird/Interface.h>
#include <ibase.h>
#include <iberror.h>
#pragma GCC diagnostic pop

#include "firebird/ref.h"

#include <memory>

namespace sorvanti::firebird {

namespace api = ::Firebird;

/// Holder of a disposable client object (status, parameter block builder).
struct Disposer
{
    template <class T>
    void operator()(T* object) const noexcept
    {
        object->dispose();
    }
};
template <class T>
using Owned = std::unique_ptr<T, Disposer>;

/// The client's entry object; borrowed, never released.
api::IMaster* master() noexcept;

/// A status object of its own behind a wrapper that throws FbException on
/// an error. Not movable: the wrapper points at the status.
class Status final
{
public:
    Status();
    Status(const Status&) = delete;
    Status& operator=(const Status&) = delete;

    api::ThrowStatusWrapper* operator&() noexcept { return &m_wrapper; }

private:
    Owned<api::IStatus> m_status;
    api::ThrowStatusWrapper m_wrapper;
};

/// Ends a client object by a call that releases it when it succeeds
/// (close(), free(), detach(), rollback()); when the call fails, the link is
/// gone and the object is only released.
template <class T, class End>
void endQuietly(Ref<T>& object, End end) noexcept
{
    if (!object)
        return;
    try {
        Status st;
        end(object.get(), &st);
        object.forget();
    } catch (...) {
        object.reset();
    }
}

/// Character set number of binary text (CHARACTER SET OCTETS).
inline constexpr unsigned kCharsetOctets = 1;

} // namespace sorvanti::firebird
