#pragma once

#include "firebird/attachment.h"
#include "firebird/cursor.h"
#include "settings/connectionsettings.h"

#include <atomic>
#include <exception>
#include <mutex>
#include <optional>

namespace sorvanti::payments {

/// The program's one database connection: what the settings file says (held
/// here for reconnecting, the password in its one place), the attachment,
/// and the cursor the start-up run leaves open unread.
class PaymentDatabase final
{
public:
    PaymentDatabase() = default;
    ~PaymentDatabase();
    PaymentDatabase(const PaymentDatabase&) = delete;
    PaymentDatabase& operator=(const PaymentDatabase&) = delete;

    /// Takes the settings; nothing connects yet. Without a call, connecting
    /// fails at once: an empty database string names no database.
    void configure(settings::ConnectionSettings settings);
    bool isConnected() const noexcept;
    /// How long a login may take (firebird::kConnectTimeoutSeconds unless set).
    void setConnectTimeout(int seconds) noexcept;

    /// Connects unless connected: database host + ":" + location, user and
    /// password with blanks and control characters at their ends removed,
    /// role "RoleName", WIN1252, dialect 3. A local database file that has
    /// gone since is let go (the call fails), one replaced or cut short is
    /// attached again. Once *cancelled (polled; may be null) turns true, the
    /// login is given up (SqlError "operation was cancelled").
    void connect(const std::atomic<bool>* cancelled = nullptr);
    /// Drops the start-up cursor, then detaches.
    void disconnect() noexcept;
    /// The attachment of a connected database.
    firebird::Attachment& attachment();

    /// Start-up: runs the payments query once with "%%"; the cursor stays
    /// open, unread, until the next query or disconnect. cancelled: as for
    /// connect().
    void runStartupQuery(const std::atomic<bool>* cancelled = nullptr);
    /// Whether the start-up run's cursor is still open, unread.
    bool hasStartupCursor() const noexcept;
    /// Lets the start-up cursor go unread.
    void dropStartupCursor() noexcept;

    /// After a failure: disconnects when the link is gone, so that the next
    /// search connects again.
    void dropIfBroken(const std::exception_ptr& failure) noexcept;

    /// From any thread: stops what the attachment is doing (see
    /// firebird::CancelHandle::cancel); a connect in progress is given up by
    /// the flag passed to connect().
    void cancel(firebird::CancelMode mode) noexcept;
    /// At the start of a job, on the thread that uses the attachment: a
    /// cancel request the engine still holds from the job before is dropped.
    void resetCancel() noexcept;
    /// Whether the settings name a file for the embedded engine.
    bool isLocal() const;

private:
    firebird::AttachOptions attachOptions() const;

    std::optional<settings::ConnectionSettings> m_settings;
    firebird::Attachment m_attachment;
    firebird::Cursor m_startupCursor;
    // Held while the attachment object itself changes, so that cancel() from
    // another thread never reaches one that is going.
    std::mutex m_attachmentMutex;
    int m_connectTimeoutSeconds = firebird::kConnectTimeoutSeconds;
};

} // namespace sorvanti::payments
