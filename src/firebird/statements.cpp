// The attachment's own statements, for tools and tests: the program reads
// through cursors alone.

#include "firebird/attachment.h"
#include "firebird/attachmentimpl.h"
#include "firebird/cursor.h"
#include "firebird/error.h"
#include "firebird/message.h"
#include "firebird/transaction.h"

namespace sorvanti::firebird {

// Runs one statement in a read-write transaction of its own, committed only when everything before
// it succeeded. Any exception on the way unwinds the locals in reverse order: the statement is
// released first, then the transaction's destructor rolls back.
void Attachment::execute(const QString& sql, const std::vector<SqlValue>& params)
{
    if (!isOpen())
        throw DatabaseError(QStringLiteral("Database not open"));
    AttachmentState& state = *m_impl;
    try {
        Status st;
        Transaction transaction(state.get(), TransactionKind::ReadWrite);
        const QByteArray text = encodeText(sql, state.charset);
        // The length is that of the encoded bytes, which in UTF-8 can exceed the number of
        // characters in sql.
        Ref<api::IStatement> statement(state.get()->prepare(&st, transaction.get(), unsigned(text.size()),
                                                            text.constData(), unsigned(state.dialect), 0));
        Message input = inputMessage(statement.get(), params, state.charset);
        statement->execute(&st, transaction.get(), input.metadata.get(), input.data(), nullptr, nullptr);
        statement->free(&st);
        // A successful free() has already released the statement, so a second release must not
        // follow; if free() throws, this line is skipped and the Ref still releases it.
        statement.forget();
        transaction.commit();
    } catch (const api::FbException& e) {
        throw translate(e);
    }
}

std::vector<std::vector<SqlValue>> Attachment::query(const QString& sql, const std::vector<SqlValue>& params)
{
    Cursor cursor = Cursor::open(*this, sql, params);
    const int columns = int(cursor.columns().size());
    std::vector<std::vector<SqlValue>> rows;
    while (cursor.fetch()) {
        // This reference holds only until the next emplace_back(), which may move the rows.
        std::vector<SqlValue>& row = rows.emplace_back();
        row.reserve(std::size_t(columns));
        for (int i = 0; i < columns; ++i)
            row.push_back(cursor.value(i));
    }
    cursor.close();
    return rows;
}

} // namespace sorvanti::firebird
