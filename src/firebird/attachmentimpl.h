#pragma once

// An attachment's state, shared with the cursors made on it.

#include "firebird/api.h"
#include "firebird/attachment.h"
#include "firebird/localfile.h"

#include <QString>

#include <mutex>
#include <vector>

namespace sorvanti::firebird {

/// Work on an attachment that must end before it detaches (an open cursor).
class AttachedWork
{
public:
    /// Ends the work and unregisters it.
    virtual void end() noexcept = 0;

protected:
    virtual ~AttachedWork() = default;
};

struct AttachmentState
{
    QString database;
    QString charset;
    int dialect = 3;

    // Written only by the owning thread, under the mutex; read without it by
    // that thread and under it by cancelHandle() from another one. The owner
    // takes the handle out before a call that releases it (detach, drop), so
    // cancelHandle() never takes a reference to a handle that is going.
    mutable std::mutex handleMutex;
    Ref<api::IAttachment> handle;

    std::vector<AttachedWork*> work;

    // The database file of an attachment through the embedded engine.
    LocalFile localFile;

    api::IAttachment* get() const noexcept { return handle.get(); }
    /// Takes the handle out of cancelHandle()'s reach.
    Ref<api::IAttachment> takeHandle() noexcept
    {
        std::lock_guard lock(handleMutex);
        return std::move(handle);
    }
    void putHandle(Ref<api::IAttachment> other) noexcept
    {
        std::lock_guard lock(handleMutex);
        handle = std::move(other);
    }
    void endWork() noexcept
    {
        while (!work.empty())
            work.back()->end();
    }
};

/// The state of an attachment (null for one never made), for the code that
/// works on it: cursors, and the statements of tools and tests
/// (tools/statements.h).
AttachmentState* stateOf(const Attachment& attachment) noexcept;

} // namespace sorvanti::firebird
