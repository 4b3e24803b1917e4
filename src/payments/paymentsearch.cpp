#include "payments/paymentsearch.h"

#include "core/exceptions.h"
#include "core/win1252.h"
#include "firebird/cursor.h"
#include "payments/paymentcolumns.h"
#include "payments/paymentdatabase.h"
#include "payments/paymenttable.h"

#include <algorithm>

namespace sorvanti::payments {

namespace {

// The longest text a message can carry, in the connection's one-byte set.
constexpr auto kTextParameter = "CAST(? AS VARCHAR(32765) CHARACTER SET WIN1252)";
constexpr int kProgressEvery = 4096;

bool isNameChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$');
}

bool isWin1252Text(const QString& charset)
{
    return charset.isEmpty() || charset.compare(QLatin1String("WIN1252"), Qt::CaseInsensitive) == 0
           || charset.compare(QLatin1String("NONE"), Qt::CaseInsensitive) == 0;
}

PaymentRows::NullMask nullMask(const firebird::Cursor& cursor, const PaymentColumns& columns) noexcept
{
    unsigned nulls = 0;
    for (int c = 0; c < PaymentColumnCount; ++c)
        nulls |= unsigned(cursor.isNull(columns.index[std::size_t(c)])) << c;
    return PaymentRows::NullMask(nulls);
}

[[noreturn]] void throwStopped()
{
    throw EAbort(QStringLiteral("operation was cancelled"));
}

bool stopped(const std::atomic<bool>* stop) noexcept
{
    return stop && stop->load(std::memory_order_relaxed);
}

// The fetch loop. It runs once per row of a result that may be millions of
// rows long, so it reads the row buffer in place through the cursor's inline
// readers and hands WIN1252 names over as bytes, undecoded.
void readRows(firebird::Cursor& cursor, const PaymentColumns& columns, PaymentRows& rows, const FetchControl& control)
{
    const FetchProgress& progress = control.progress;
    const int id = columns.index[IdPagamentos];
    const int client = columns.index[IdCliente];
    const int date = columns.index[Data];
    const int valor = columns.index[Valor];
    const int name = columns.index[Nome];
    const bool raw = isWin1252Text(cursor.charset());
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
        if (raw) {
            rows.appendRow(nulls, idValue, clientValue, days, amount,
                           nameNull ? std::string_view() : cursor.bytes(name));
        } else {
            rows.appendDecodedRow(nulls, idValue, clientValue, days, amount,
                                  nameNull ? QString() : firebird::decodeText(cursor.bytes(name), cursor.charset()));
        }
        if (progress && rows.rowCount() % kProgressEvery == 0)
            progress(rows.rowCount());
    }
}

} // namespace

PreparedText replaceParameterMarkers(const QString& sql, const std::function<QString(const QString& name)>& markerFor)
{
    PreparedText out;
    out.text.reserve(sql.size());
    const qsizetype n = sql.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = sql[i];
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            // Quoted text goes through untouched; a doubled quote stays inside.
            qsizetype j = i + 1;
            while (j < n) {
                if (sql[j] == c) {
                    if (j + 1 < n && sql[j + 1] == c) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            const qsizetype end = std::min(j + 1, n);
            out.text += QStringView(sql).mid(i, end - i);
            i = end;
        } else if (c == QLatin1Char('-') && i + 1 < n && sql[i + 1] == QLatin1Char('-')) {
            const qsizetype j = sql.indexOf(QLatin1Char('\n'), i);
            const qsizetype end = j < 0 ? n : j;
            out.text += QStringView(sql).mid(i, end - i);
            i = end;
        } else if (c == QLatin1Char('/') && i + 1 < n && sql[i + 1] == QLatin1Char('*')) {
            const qsizetype j = sql.indexOf(QLatin1String("*/"), i + 2);
            const qsizetype end = j < 0 ? n : j + 2;
            out.text += QStringView(sql).mid(i, end - i);
            i = end;
        } else if (c == QLatin1Char(':') && i + 1 < n && sql[i + 1] == QLatin1Char(':')) {
            out.text += QLatin1Char(':');
            i += 2;
        } else if (c == QLatin1Char(':') && i + 1 < n && isNameChar(sql[i + 1])) {
            qsizetype j = i + 1;
            while (j < n && isNameChar(sql[j]))
                ++j;
            const QString name = sql.mid(i + 1, j - i - 1);
            out.parameterNames.append(name);
            out.text += markerFor ? markerFor(name) : QStringLiteral("?");
            i = j;
        } else {
            out.text += c;
            ++i;
        }
    }
    return out;
}

QString paymentQueryText()
{
    static const QString text = [] {
        const QStringList lines = {
            QStringLiteral("SELECT * FROM  PAGAMENTOS INNER JOIN CLIENTES"),
            QStringLiteral("ON"),
            QStringLiteral("PAGAMENTOS.ID_CLIENTE = CLIENTES.ID"),
            QStringLiteral("WHERE"),
            QStringLiteral("NOME LIKE :P_ID"),
        };
        return replaceParameterMarkers(lines.join(QLatin1Char('\n')),
                                       [](const QString&) { return QString::fromLatin1(kTextParameter); })
            .text;
    }();
    return text;
}

QString searchPattern(const QString& text)
{
    return QLatin1Char('%') + text + QLatin1Char('%');
}

QString firstUnencodable(const QString& text)
{
    qsizetype bad = -1;
    if (win1252::encode(text, &bad))
        return {};
    const bool pair = text[bad].isHighSurrogate() && bad + 1 < text.size() && text[bad + 1].isLowSurrogate();
    return text.mid(bad, pair ? 2 : 1);
}

PaymentRows fetchPayments(PaymentDatabase& database, const QString& pattern, const FetchProgress& progress)
{
    FetchControl control;
    control.progress = progress;
    return fetchPayments(database, pattern, control);
}

PaymentRows fetchPayments(PaymentDatabase& database, const QString& pattern, const FetchControl& control)
{
    // A new query lets the start-up run's rows go unread.
    database.dropStartupCursor();
    try {
        if (stopped(control.stop))
            throwStopped();
        database.connect();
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

void search(PaymentTable& table, PaymentDatabase& database, const QString& text)
{
    table.close();
    const QString pattern = searchPattern(text);
    // Sent with a stand-in character, the text would match other names.
    if (const QString bad = firstUnencodable(pattern); !bad.isEmpty())
        throw EDatabaseError(QStringLiteral("O texto pesquisado contém um caractere que o banco de dados não aceita: ")
                             + bad);
    table.open(fetchPayments(database, pattern));
}

} // namespace sorvanti::payments
