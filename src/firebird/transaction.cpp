/*
 * Starts a transaction from a parameter block chosen by its kind, and keeps it in m_handle until
 * it ends. A commit empties the handle, so the rollback in the destructor finds nothing left to
 * end.
 */
#include "firebird/transaction.h"

namespace sorvanti::firebird {

Transaction::Transaction(api::IAttachment* attachment, TransactionKind kind)
{
    Status st;
    Owned<api::IXpbBuilder> tpb(master()->getUtilInterface()->getXpbBuilder(&st, api::IXpbBuilder::TPB, nullptr, 0));
    if (kind == TransactionKind::ReadOnlyReadCommitted) {
        tpb->insertTag(&st, isc_tpb_read);
        tpb->insertTag(&st, isc_tpb_read_committed);
        // Reads the latest committed version of a record even while another transaction has an
        // uncommitted change to it.
        tpb->insertTag(&st, isc_tpb_rec_version);
        tpb->insertTag(&st, isc_tpb_nowait);
    } else {
        tpb->insertTag(&st, isc_tpb_write);
        tpb->insertTag(&st, isc_tpb_concurrency);
        tpb->insertTag(&st, isc_tpb_wait);
    }
    m_handle.reset(attachment->startTransaction(&st, tpb->getBufferLength(&st), tpb->getBuffer(&st)));
}

Transaction& Transaction::operator=(Transaction&& other) noexcept
{
    if (this != &other) {
        // The transaction held so far ends before its handle is replaced; without the self check,
        // this would roll back the very one being kept.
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
    // Reached only if commit() did not throw, so a failed commit keeps the handle for rollback().
    m_handle.forget();
}

void Transaction::rollback() noexcept
{
    endQuietly(m_handle, [](auto* t, auto* st) { t->rollback(st); });
}

} // namespace sorvanti::firebird
