/*
 * Tells from an SqlError's codes whether another program holds the database file, and gives the
 * user a note on it, before the error's text or alone. Both functions rethrow the pointer to learn
 * its type, so it must not be null.
 */
#include "payments/fileinuse.h"

#include "core/exceptions.h"

namespace sorvanti::payments {

namespace {

// The client's codes: isc_io_error, with "lock" as its operation, and
// isc_already_opened ("Database already opened with engine instance,
// incompatible with current").
constexpr long kIoError = 335544344;
constexpr long kAlreadyOpened = 335545107;

const QString kNote = QStringLiteral("O arquivo do banco de dados está aberto em outro programa.");

bool isFileInUse(const SqlError& error)
{
    // An I/O error can concern other operations too, so its text must also name "lock"; the other
    // code is enough alone.
    return error.hasCode(kAlreadyOpened)
           || (error.hasCode(kIoError) && error.message().contains(QLatin1String("\"lock\" operation")));
}

} // namespace

std::exception_ptr withFileInUseNote(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const SqlError& e) {
        if (!isFileInUse(e))
            return error;
        // Codes, SQL state and the connection-loss flag are carried over, so callers can still
        // test them.
        return std::make_exception_ptr(
            SqlError(kNote + QLatin1Char('\n') + e.message(), e.codes(), e.sqlState(), e.isConnectionLoss()));
    } catch (...) {
        return error;
    }
}

QString fileInUseNote(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const SqlError& e) {
        return isFileInUse(e) ? kNote : QString();
    } catch (...) {
        return {};
    }
}

} // namespace sorvanti::payments
