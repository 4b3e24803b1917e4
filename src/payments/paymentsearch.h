#pragma once

#include "payments/paymentrows.h"

#include <QString>

#include <atomic>
#include <functional>

namespace sorvanti::payments {

class PaymentDatabase;

/// The query text, five lines, as the program sends it: its parameter a
/// text as wide as a message can carry, so that the server does not fit the
/// pattern to the column and refuse a longer one.
QString paymentQueryText();

/// "%" + text + "%": every character keeps its LIKE meaning.
QString searchPattern(const QString& text);

/// Refuses a pattern with a character WIN1252 cannot hold, which would be
/// sent as a stand-in and match other names: DatabaseError "O texto
/// pesquisado contém um caractere que o banco de dados não aceita: " and
/// the first such character, whole (both halves of a surrogate pair).
void checkSearchPattern(const QString& pattern);

/// Called while rows arrive, with the count so far (every few thousand rows).
using FetchProgress = std::function<void(qint64 rows)>;

/// What a caller on another thread can see of and do to a fetch in progress.
struct FetchControl
{
    /// Every few thousand rows, with the count so far.
    FetchProgress progress;
    /// Checked before the query and between rows, and polled by a connect:
    /// once true, the fetch ends and fetchPayments() throws SilentAbort (a
    /// connect, SqlError "operation was cancelled").
    const std::atomic<bool>* stop = nullptr;
    /// Set once the query runs and its rows are being read.
    std::atomic<bool>* fetching = nullptr;
};

/// Runs the payments query for pattern and reads all its rows: connects
/// first if needed, drops the start-up cursor, binds the five fields by name
/// ("SQLQuery1: Field 'X' not found", "SQLQuery1: Type mismatch for field
/// 'X', expecting: A actual: B"), ends its transaction when the rows are in.
/// On failure the database drops a broken link and the error goes on.
PaymentRows fetchPayments(PaymentDatabase& database, const QString& pattern, const FetchControl& control = {});

} // namespace sorvanti::payments
