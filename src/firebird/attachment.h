#pragma once

#include "firebird/ref.h"

#include <QByteArrayView>
#include <QString>

#include <atomic>
#include <chrono>
#include <memory>

namespace Firebird {
class IAttachment;
}

namespace sorvanti::firebird {

/// How long making an attachment may take before it gives up. The client's
/// own default waits minutes on a host that does not answer.
inline constexpr int kConnectTimeoutSeconds = 10;

/// No limit for attach(): only the client's own connect timeout ends it.
inline constexpr std::chrono::milliseconds kNoLimit = std::chrono::milliseconds::max();

/// The limit for attach() that goes with a connect timeout: a twentieth
/// over it, so that a peer that never answers ends by the client's own
/// timeout rather than by being given up.
std::chrono::milliseconds connectDeadline(int connectTimeoutSeconds);

/// What is needed to attach to a database.
struct AttachOptions
{
    /// As the client takes it: "host:path", "host/port:path", or a local path.
    /// An empty host (":path") is local access to the path.
    QString database;
    QString user;
    /// Borrowed UTF-8 bytes: read while the attachment is made, never kept.
    QByteArrayView password;
    /// Ignored by the server when no such role exists or it is not granted.
    QString role;
    /// Connection character set: the encoding of every text exchanged.
    QString charset = QStringLiteral("WIN1252");
    int dialect = 3;
    int connectTimeoutSeconds = kConnectTimeoutSeconds;
    /// Page cache, in pages, of a database being created (0: server default).
    int pageBuffers = 0;
};

/// How CancelHandle::cancel() stops what the attachment is doing.
enum class CancelMode {
    /// The server stops the running request; the attachment stays usable.
    /// A Firebird 3 server reached over TCP lets a fetch run on regardless.
    Raise,
    /// The client side of the connection is closed at once; for a server that
    /// does not answer. The attachment is then unusable.
    Abort,
};

/// What has become of a database file opened through the embedded engine;
/// Replaced also for a file cut short in place.
enum class LocalFileState { NotLocal, Same, Gone, Replaced };

class Cursor;
struct AttachmentState;

/// A reference of its own to an attachment's link, for cancelling what the
/// attachment does from another thread with no lock held: it stays valid
/// should the attachment detach meanwhile.
class CancelHandle final
{
public:
    CancelHandle() noexcept;
    ~CancelHandle();
    CancelHandle(CancelHandle&& other) noexcept;
    CancelHandle& operator=(CancelHandle&& other) noexcept;

    /// Nothing running, or the link gone: nothing happens.
    void cancel(CancelMode mode) noexcept;

private:
    friend class Attachment;
    Ref<::Firebird::IAttachment> m_handle;
};

/// An attachment to a database; detached when it goes (dropped when the link
/// is gone). Used by one thread at a time, except cancelHandle().
class Attachment final
{
public:
    Attachment() noexcept;
    ~Attachment();
    Attachment(Attachment&&) noexcept;
    Attachment& operator=(Attachment&&) noexcept;
    Attachment(const Attachment&) = delete;
    Attachment& operator=(const Attachment&) = delete;

    /// Attaches and waits at most limit, or until *cancelled (polled; may be
    /// null) turns true: see firebird/login.h. Throws SqlError with the
    /// client's message on failure; out of time, "O servidor <host> não
    /// respondeu a tempo", and so when the client's own connect timeout ends
    /// the wait; cancelled, "operation was cancelled". A database string of
    /// DatabaseKind::Nothing throws DatabaseError "O local do banco de dados
    /// não foi indicado" before the client is called.
    static Attachment attach(const AttachOptions& options, std::chrono::milliseconds limit = kNoLimit,
                             const std::atomic<bool>* cancelled = nullptr);
    /// Creates the database file and attaches to it.
    static Attachment create(const AttachOptions& options);

    bool isOpen() const noexcept;
    /// What it was attached with; the password is not kept.
    const QString& database() const noexcept;
    const QString& charset() const noexcept;
    int dialect() const noexcept;

    /// Detaches; a failure (the link is already gone) still ends it.
    void detach() noexcept;
    /// Drops the database and ends the attachment.
    void dropDatabase();
    /// Asks the server whether the attachment still works.
    bool ping() noexcept;
    /// For cancelling from another thread while this one waits on the
    /// server; safe to call from any thread.
    CancelHandle cancelHandle() const noexcept;
    /// Clears a cancel request still pending in the engine, which it would
    /// otherwise hold against the next request: one that came while the
    /// last call of earlier work was ending.
    void resetCancel() noexcept;

    /// For an attachment made through the embedded engine to a file: whether
    /// the file is still the one attached to. The engine keeps reading a file
    /// that was deleted, replaced or cut short while it was open. For Gone,
    /// systemError (when given) receives the errno of the failed check.
    LocalFileState localFileState(int* systemError = nullptr);

private:
    friend AttachmentState* stateOf(const Attachment& attachment) noexcept;
    static Attachment open(const AttachOptions& options, bool create, std::chrono::milliseconds limit,
                           const std::atomic<bool>* cancelled);

    std::unique_ptr<AttachmentState> m_impl;
};

/// Ends the client library's threads and attachments; once, at exit.
void shutdownClient() noexcept;

/// How many threads of given-up attach() calls are still inside the
/// client library. While there are any, the process must end with _exit():
/// the library's exit handling waits for them, for good. A given-up login's
/// thread is freed at once where its socket can be shut down.
int abandonedAttachThreads() noexcept;

/// For tests: whether a given-up login's socket is shut down (true unless
/// set), so that a test can leave one stuck, as where the socket cannot be
/// found.
void setReleaseGivenUpLogins(bool release) noexcept;

/// The database string the client takes: "host:path" with an empty host is
/// local access to path (the client refuses a string that starts with ':').
QString clientDatabaseString(const QString& database);

/// What a database string names, decided before anything is attached.
enum class DatabaseKind {
    /// A file of this machine, for the embedded engine alone.
    LocalFile,
    /// A database on a server, reached through the client's remote provider alone.
    Server,
    /// Nothing that can be attached to: an empty or blank location, or a
    /// server without a name. The client's own default would try a server
    /// on this machine with the login, so attach() refuses it at once.
    Nothing,
};
DatabaseKind databaseKind(const QString& database);

/// Whether a database string names a file opened by the embedded engine.
bool isLocalDatabase(const QString& database);

/// The server a database string names, as the user wrote it ("db.example.com",
/// "host/3051"); empty unless it names a server.
QString serverName(const QString& database);

} // namespace sorvanti::firebird
