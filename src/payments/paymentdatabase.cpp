#include "payments/paymentdatabase.h"

#include "core/exceptions.h"
#include "firebird/cursor.h"
#include "payments/paymentcolumns.h"
#include "payments/paymentsearch.h"

#include <cstring>

namespace sorvanti::payments {

namespace {

// What the start-up run searches for, as the window's definition stored it.
const char* const kStartupPattern = "%%";

unsigned code(QChar c) noexcept
{
    return c.unicode();
}
unsigned code(char c) noexcept
{
    return static_cast<unsigned char>(c);
}

// Blanks and control characters at either end of a value are not part of it.
// In UTF-8 every byte up to 0x20 is one such character, and none is part of
// a longer sequence, so the password is trimmed as bytes, in place.
template <class View>
View trimmed(View value) noexcept
{
    while (!value.isEmpty() && code(value.front()) <= 0x20)
        value = value.sliced(1);
    while (!value.isEmpty() && code(value.back()) <= 0x20)
        value.chop(1);
    return value;
}

} // namespace

firebird::AttachOptions PaymentDatabase::attachOptions() const
{
    firebird::AttachOptions options;
    options.connectTimeoutSeconds = m_connectTimeoutSeconds;
    if (m_settings) {
        options.database = trimmed(QStringView(m_settings->databaseString())).toString();
        options.user = trimmed(QStringView(m_settings->user)).toString();
        options.password = trimmed(m_settings->password.utf8());
        options.role = QStringLiteral("RoleName");
    }
    return options;
}

PaymentDatabase::~PaymentDatabase()
{
    disconnect();
}

void PaymentDatabase::configure(settings::ConnectionSettings settings)
{
    disconnect();
    m_settings = std::move(settings);
}

bool PaymentDatabase::isConnected() const noexcept
{
    return m_attachment.isOpen();
}

void PaymentDatabase::setConnectTimeout(int seconds) noexcept
{
    m_connectTimeoutSeconds = seconds;
}

void PaymentDatabase::connect(const std::atomic<bool>* cancelled)
{
    if (m_attachment.isOpen()) {
        // The engine keeps reading a file that was deleted, replaced or cut
        // short while it was open; the user would go on seeing what is no
        // longer there.
        int error = 0;
        switch (m_attachment.localFileState(&error)) {
        case firebird::LocalFileState::Gone: {
            const QString file = firebird::clientDatabaseString(m_attachment.database());
            disconnect();
            throw DatabaseError(QStringLiteral("The database file %1 cannot be reached: %2")
                                    .arg(file, QString::fromLocal8Bit(std::strerror(error))));
        }
        case firebird::LocalFileState::Replaced: disconnect(); break;
        case firebird::LocalFileState::NotLocal:
        case firebird::LocalFileState::Same: return;
        }
    }
    firebird::Attachment fresh =
        firebird::Attachment::attach(attachOptions(), firebird::connectDeadline(m_connectTimeoutSeconds), cancelled);
    std::lock_guard lock(m_attachmentMutex);
    m_attachment = std::move(fresh);
}

void PaymentDatabase::disconnect() noexcept
{
    dropStartupCursor();
    // detach() keeps the object in place (it only takes the handle out of
    // cancel()'s reach), so no lock is needed around it.
    m_attachment.detach();
}

void PaymentDatabase::cancel(firebird::CancelMode mode) noexcept
{
    firebird::CancelHandle handle;
    {
        // Only to take the handle: the client's cancel call may take a while,
        // and connect() must not wait for it.
        std::lock_guard lock(m_attachmentMutex);
        handle = m_attachment.cancelHandle();
    }
    handle.cancel(mode);
}

void PaymentDatabase::resetCancel() noexcept
{
    m_attachment.resetCancel();
}

bool PaymentDatabase::isLocal() const
{
    return firebird::isLocalDatabase(attachOptions().database);
}

firebird::Attachment& PaymentDatabase::attachment()
{
    // Closed, the cursor opened on it says "Database not open".
    return m_attachment;
}

void PaymentDatabase::runStartupQuery(const std::atomic<bool>* cancelled)
{
    dropStartupCursor();
    try {
        connect(cancelled);
        firebird::Cursor cursor =
            firebird::Cursor::open(attachment(), paymentQueryText(), {QString::fromLatin1(kStartupPattern)});
        bindPaymentColumns(cursor);
        m_startupCursor = std::move(cursor);
    } catch (...) {
        dropIfBroken(std::current_exception());
        throw;
    }
}

bool PaymentDatabase::hasStartupCursor() const noexcept
{
    return m_startupCursor.isOpen();
}

void PaymentDatabase::dropStartupCursor() noexcept
{
    m_startupCursor.close();
}

void PaymentDatabase::dropIfBroken(const std::exception_ptr& failure) noexcept
{
    if (!failure || !isConnected())
        return;
    bool lost = false;
    try {
        std::rethrow_exception(failure);
    } catch (const SqlError& e) {
        // A message that does not say so may still come from a dead link.
        lost = e.isConnectionLoss() || !m_attachment.ping();
    } catch (...) {
        // The program's own errors say nothing about the link.
    }
    if (lost)
        disconnect();
}

} // namespace sorvanti::payments
