/*
 * Starts a transaction from one of two fixed parameter blocks and ends it through the single
 * handle it holds; with an empty handle, commit() does nothing.
 */
#include "firebird/transaction.h"

namespace sorvanti::firebird {

namespace {

// The blocks as the client's builder writes them: the version, then the tags.
constexpr unsigned char kReadOnlyReadCommitted[] = {isc_tpb_version3, isc_tpb_read, isc_tpb_read_committed,
                                                    isc_tpb_rec_version, isc_tpb_nowait};
constexpr unsigned char kReadWrite[] = {isc_tpb_version3, isc_tpb_write, isc_tpb_concurrency, isc_tpb_wait};

} // namespace

Transaction::Transaction(api::IAttachment* attachment, TransactionKind kind)
{
    Status st;
    if (kind == TransactionKind::ReadOnlyReadCommitted)
        m_handle.reset(attachment->startTransaction(&st, sizeof kReadOnlyReadCommitted, kReadOnlyReadCommitted));
    else
        m_handle.reset(attachment->startTransaction(&st, sizeof kReadWrite, kReadWrite));
}

Transaction& Transaction::operator=(Transaction&& other) noexcept
{
    if (this != &other) {
        // Moving over an open handle would merely release() it, so the old transaction is rolled
        // back first.
        rollback();
        m_handle = std::move(other.m_handle);
    }
    return *this;
}

void Transaction::commit()
{
    if (!m_handle)
        return;
    Status st;
    m_handle->commit(&st);
    // Reached only when the commit did not throw; otherwise the handle stays, and rollback() or
    // the destructor can still end the transaction.
    m_handle.forget();
}

void Transaction::rollback() noexcept
{
    endQuietly(m_handle, [](auto* t, auto* st) { t->rollback(st); });
}

} // namespace sorvanti::firebird
