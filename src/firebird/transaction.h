#pragma once

#include "firebird/api.h"

namespace sorvanti::firebird {

enum class TransactionKind {
    /// Reads committed data, takes no snapshot, never waits or writes: queries.
    ReadOnlyReadCommitted,
    /// Concurrency, waits on locks: statements that change the database.
    ReadWrite,
};

/// A transaction that is rolled back when it goes unless it was committed.
class Transaction final
{
public:
    Transaction() noexcept = default;
    /// Throws FbException.
    Transaction(api::IAttachment* attachment, TransactionKind kind);
    ~Transaction() { rollback(); }
    Transaction(Transaction&&) noexcept = default;
    Transaction& operator=(Transaction&& other) noexcept;

    api::ITransaction* get() const noexcept { return m_handle.get(); }
    explicit operator bool() const noexcept { return bool(m_handle); }
    /// Throws FbException and then stays open, to be rolled back.
    void commit();
    /// Ends the transaction; a failure (a lost link) is of no interest then.
    void rollback() noexcept;

private:
    Ref<api::ITransaction> m_handle;
};

} // namespace sorvanti::firebird
