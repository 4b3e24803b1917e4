#include "payments/paymentsearch.h"

#include "core/exceptions.h"
#include "core/win1252.h"
#include "firebird/cursor.h"
#include "payments/paymentcolumns.h"
#include "payments/paymentdatabase.h"

namespace sorvanti::payments {

namespace {

constexpr int kProgressEvery = 4096;

PaymentRows::NullMask nullMask(const firebird::Cursor& cursor, const PaymentColumns& columns) noexcept
{
    unsigned nulls = 0;
    for (int c = 0; c < PaymentColumnCount; ++c)
        nulls |= unsigned(cursor.isNull(columns.index[std::size_t(c)])) << c;
    return PaymentRows::NullMask(nulls);
}

[[noreturn]] void throwStopped()
{
    throw SilentAbort(QStringLiteral("operation was cancelled"));
}

bool stopped(const std::atomic<bool>* stop) noexcept
{
    return stop && stop->load(std::memory_order_relaxed);
}

// The fetch loop. It runs once per row of a result that may be millions of
// rows long, so it reads the row buffer in place through the cursor's inline
// readers and hands the names over as the connection's WIN1252 bytes,
// undecoded.
void readRows(firebird::Cursor& cursor, const PaymentColumns& columns, PaymentRows& rows, const FetchControl& control)
{
    const FetchProgress& progress = control.progress;
    const int id = columns.index[IdPagamentos];
    const int client = columns.index[IdCliente];
    const int date = columns.index[Data];
    const int valor = columns.index[Valor];
    const int name = columns.index[Nome];
    while (cursor.fetch()) {
        // A cancel must not wait for the rest of a result the client holds.
        if (stopped(control.stop))
            throwStopped();
        const PaymentRows::NullMask nulls = nullMask(cursor, columns);
        const bool nameNull = nulls & (1u << Nome);
        const auto idValue = std::int32_t(cursor.integer(id));
        const auto clientValue = std::int32_t(cursor.integer(client));
        const std::int32_t days = cursor.dateDays(date);
        const std::int64_t amount = cursor.integer(valor);
        rows.appendRow(nulls, idValue, clientValue, days, amount, nameNull ? std::string_view() : cursor.bytes(name));
        if (progress && rows.rowCount() % kProgressEvery == 0)
            progress(rows.rowCount());
    }
}

} // namespace

QString paymentQueryText()
{
    return QStringLiteral("SELECT * FROM  PAGAMENTOS INNER JOIN CLIENTES\n"
                          "ON\n"
                          "PAGAMENTOS.ID_CLIENTE = CLIENTES.ID\n"
                          "WHERE\n"
                          // The longest text a message can carry, in the connection's one-byte set.
                          "NOME LIKE CAST(? AS VARCHAR(32765) CHARACTER SET WIN1252)");
}

QString searchPattern(const QString& text)
{
    return QLatin1Char('%') + text + QLatin1Char('%');
}

void checkSearchPattern(const QString& pattern)
{
    qsizetype bad = -1;
    if (win1252::encode(pattern, &bad))
        return;
    const bool pair = pattern[bad].isHighSurrogate() && bad + 1 < pattern.size() && pattern[bad + 1].isLowSurrogate();
    throw DatabaseError(QStringLiteral("O texto pesquisado contém um caractere que o banco de dados não aceita: ")
                        + pattern.mid(bad, pair ? 2 : 1));
}

PaymentRows fetchPayments(PaymentDatabase& database, const QString& pattern, const FetchControl& control)
{
    // A new query lets the start-up run's rows go unread.
    database.dropStartupCursor();
    try {
        if (stopped(control.stop))
            throwStopped();
        database.connect(control.stop);
        if (stopped(control.stop))
            throwStopped();
        firebird::Cursor cursor = firebird::Cursor::open(database.attachment(), paymentQueryText(), {pattern});
        const PaymentColumns columns = bindPaymentColumns(cursor);
        PaymentRows rows(columns.valorScale);
        if (control.fetching)
            control.fetching->store(true);
        readRows(cursor, columns, rows, control);
        // Ends the transaction as soon as the rows are in.
        cursor.close();
        rows.finishLoading();
        return rows;
    } catch (...) {
        database.dropIfBroken(std::current_exception());
        throw;
    }
}

} // namespace sorvanti::payments
