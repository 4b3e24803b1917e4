#pragma once

#include "payments/paymentrows.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>

namespace sorvanti::payments {

class PaymentDatabase;
class PaymentTable;

/// Statement text with its parameter markers replaced.
struct PreparedText
{
    QString text;
    /// Names of the markers, in the order they stood in.
    QStringList parameterNames;
};

/// Outside quoted strings and comments, ':' followed by a name marks a
/// parameter and "::" stands for one ':'. Each marker becomes what markerFor
/// gives for its name ("?" when there is no markerFor).
PreparedText replaceParameterMarkers(const QString& sql,
                                     const std::function<QString(const QString& name)>& markerFor = {});

/// The query text, five lines, as the program sends it: its one marker
/// replaced by a text parameter as wide as a message can carry, so that the
/// server does not fit the pattern to the column and refuse a longer one.
QString paymentQueryText();

/// "%" + text + "%": every character keeps its LIKE meaning.
QString searchPattern(const QString& text);

/// The first character of text that WIN1252 cannot hold, whole (both halves
/// of a surrogate pair), or empty.
QString firstUnencodable(const QString& text);

/// Called while rows arrive, with the count so far (every few thousand rows).
using FetchProgress = std::function<void(qint64 rows)>;

/// Runs the payments query for pattern and reads all its rows: connects
/// first if needed, drops the start-up cursor, binds the five fields by name
/// ("SQLQuery1: Field 'X' not found", "SQLQuery1: Type mismatch for field
/// 'X', expecting: A actual: B"), ends its transaction when the rows are in.
/// On failure the database drops a broken link and the error goes on.
PaymentRows fetchPayments(PaymentDatabase& database, const QString& pattern, const FetchProgress& progress = {});

/// What a caller on another thread can see of and do to a fetch in progress.
struct FetchControl
{
    /// Every few thousand rows, with the count so far.
    FetchProgress progress;
    /// Checked before the query and between rows: once true, the fetch ends
    /// and fetchPayments() throws EAbort.
    const std::atomic<bool>* stop = nullptr;
    /// Set once the query runs and its rows are being read.
    std::atomic<bool>* fetching = nullptr;
};
PaymentRows fetchPayments(PaymentDatabase& database, const QString& pattern, const FetchControl& control);

/// The search command, synchronously: closes the table, builds the pattern
/// from text, refuses a character WIN1252 cannot hold ("O texto pesquisado
/// contém um caractere que o banco de dados não aceita: X"), fetches and
/// opens the table with the rows. A failure leaves the table closed.
void search(PaymentTable& table, PaymentDatabase& database, const QString& text);

} // namespace sorvanti::payments
