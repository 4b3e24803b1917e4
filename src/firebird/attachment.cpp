/*
 * Opens, checks and ends connections to a Firebird database, and works out from a database string
 * whether it names a local file or a server. Opening builds a parameter block, logs in and stores
 * the resulting handle in a heap-allocated state, where cursors also register their work. Ending
 * runs in a fixed order: registered work first, then the handle is taken out of the state under
 * its mutex, and last comes the client call. Another thread cancels through its own reference,
 * taken under that mutex. Client errors are translated and thrown when opening or dropping fails,
 * and swallowed in the noexcept calls.
 */
#include "firebird/attachment.h"

#include "core/exceptions.h"
#include "firebird/attachmentimpl.h"
#include "firebird/error.h"
#include "firebird/lockfolder.h"
#include "firebird/login.h"
#include "firebird/parameterblock.h"

#include <algorithm>
#include <utility>

namespace sorvanti::firebird {

std::chrono::milliseconds connectDeadline(int connectTimeoutSeconds)
{
    // 1050 ms per second is the timeout plus 5 %: 10 s gives 10500 ms. A negative timeout counts
    // as 0 and gives no time at all.
    return std::chrono::milliseconds(std::max(connectTimeoutSeconds, 0) * 1050);
}

QString clientDatabaseString(const QString& database)
{
    return database.startsWith(QLatin1Char(':')) ? database.mid(1) : database;
}

namespace {

struct Named
{
    DatabaseKind kind;
    QString server;
};

bool isBlank(QStringView text)
{
    return text.trimmed().isEmpty();
}

Named named(const QString& database)
{
    // The leading colon goes first, so ":C:\data.fdb" is judged as the drive path "C:\data.fdb"
    // and not as a server with an empty name.
    const QString target = clientDatabaseString(database);
    if (isBlank(target))
        return {DatabaseKind::Nothing, {}};
    // "host:path" and "host/port:path" name a server; "C:\..." is a drive.
    const qsizetype colon = target.indexOf(QLatin1Char(':'));
    if (colon < 0)
        return {DatabaseKind::LocalFile, {}};
    // A single letter before the colon is a drive, so a one-letter host name cannot be written as
    // "h:path". "C:" with nothing but blanks after it names no file.
    if (colon == 1 && target[0].isLetter())
        return {isBlank(QStringView(target).mid(2)) ? DatabaseKind::Nothing : DatabaseKind::LocalFile, {}};
    QStringView server = QStringView(target).left(colon);
    QStringView path = QStringView(target).mid(colon + 1);
    // "inet://host/path", "inet://host:port/path"
    if (const qsizetype scheme = target.indexOf(QLatin1String("://")); scheme >= 0) {
        const QStringView rest = QStringView(target).mid(scheme + 3);
        const qsizetype slash = rest.indexOf(QLatin1Char('/'));
        server = rest.left(slash);
        path = slash < 0 ? QStringView() : rest.mid(slash + 1);
    }
    // Without a path the client does not take it for a server's database,
    // and without a host there is no server.
    if (isBlank(server) || isBlank(path))
        return {DatabaseKind::Nothing, {}};
    return {DatabaseKind::Server, server.toString()};
}

} // namespace

DatabaseKind databaseKind(const QString& database)
{
    return named(database).kind;
}

bool isLocalDatabase(const QString& database)
{
    return databaseKind(database) == DatabaseKind::LocalFile;
}

QString serverName(const QString& database)
{
    return named(database).server;
}

void shutdownClient() noexcept
{
    // The function is noexcept and meant for exit, so a failed shutdown is swallowed.
    try {
        Status st;
        Ref<api::IProvider> provider(master()->getDispatcher());
        provider->shutdown(&st, 0, fb_shutrsn_app_stopped);
    } catch (...) {
    }
}

Attachment::Attachment() noexcept = default;

// detach() returns early when there is no handle, so work still registered is ended here;
// otherwise a cursor would keep a pointer to a destroyed state.
Attachment::~Attachment()
{
    detach();
    if (m_impl)
        m_impl->endWork();
}

// Moving passes on the pointer alone. The state keeps its address, so the pointers that cursors
// hold to it stay valid.
Attachment::Attachment(Attachment&&) noexcept = default;

Attachment& Attachment::operator=(Attachment&& other) noexcept
{
    if (this != &other) {
        // Ends this attachment's own cursors and link before its state is destroyed by the
        // assignment.
        detach();
        m_impl = std::move(other.m_impl);
    }
    return *this;
}

Attachment Attachment::open(const AttachOptions& options, bool create, std::chrono::milliseconds limit,
                            const std::atomic<bool>* cancelled)
{
    prepareEmbeddedLockFolder(options.database);
    LoginRequest request;
    try {
        // Building the block calls the client, so its exception is translated here; login() stands
        // outside the try and its exceptions pass through unchanged.
        request.parameters = parameterBlock(options, create ? LoginPurpose::Create : LoginPurpose::Attach);
    } catch (const api::FbException& e) {
        throw translate(e);
    }
    request.path = clientDatabaseString(options.database).toUtf8();
    request.create = create;
    request.server = serverName(options.database);
    request.connectTimeoutSeconds = options.connectTimeoutSeconds;
    Ref<api::IAttachment> handle = login(std::move(request), limit, cancelled);

    Attachment out;
    out.m_impl = std::make_unique<AttachmentState>();
    AttachmentState& state = *out.m_impl;
    state.database = options.database;
    state.charset = options.charset;
    state.dialect = options.dialect;
    // From here isOpen() is true. If a later step throws, the destructor of out detaches.
    state.putHandle(std::move(handle));
    state.localFile = LocalFile::of(options.database);
    return out;
}

Attachment Attachment::attach(const AttachOptions& options, std::chrono::milliseconds limit,
                              const std::atomic<bool>* cancelled)
{
    return open(options, false, limit, cancelled);
}

Attachment Attachment::create(const AttachOptions& options)
{
    return open(options, true, kNoLimit, nullptr);
}

bool Attachment::isOpen() const noexcept
{
    // The state outlives the handle: after detach() this is false, while database(), charset() and
    // dialect() still answer.
    return m_impl && m_impl->handle;
}

const QString& Attachment::database() const noexcept
{
    // The result is a reference, so the empty case needs a string that outlives the call.
    static const QString none;
    return m_impl ? m_impl->database : none;
}

const QString& Attachment::charset() const noexcept
{
    static const QString none;
    return m_impl ? m_impl->charset : none;
}

int Attachment::dialect() const noexcept
{
    return m_impl ? m_impl->dialect : 3;
}

void Attachment::detach() noexcept
{
    if (!isOpen())
        return;
    // Cursors close their result sets, statements and transactions through the link, so they must
    // end while it is still there.
    m_impl->endWork();
    Ref<api::IAttachment> handle = m_impl->takeHandle();
    m_impl->localFile.clear();
    // A successful detach releases the object itself, so endQuietly() then forgets the pointer;
    // releasing it again would be one release too many.
    endQuietly(handle, [](auto* a, auto* st) { a->detach(st); });
}

void Attachment::dropDatabase()
{
    if (!isOpen())
        return;
    // Cursors are ended before the drop is tried, so they stay closed even when it fails and the
    // attachment remains open.
    m_impl->endWork();
    Ref<api::IAttachment> handle = m_impl->takeHandle();
    try {
        Status st;
        handle->dropDatabase(&st);
        handle.forget();
        m_impl->localFile.clear();
    } catch (const api::FbException& e) {
        // Still attached (another attachment holds the file, say).
        m_impl->putHandle(std::move(handle));
        throw translate(e);
    }
}

bool Attachment::ping() noexcept
{
    if (!isOpen())
        return false;
    try {
        Status st;
        // An error status is thrown by the wrapper, so reaching the next line means the server
        // answered. A failure leaves the handle in place; detaching is up to the caller.
        m_impl->get()->ping(&st);
        return true;
    } catch (...) {
        return false;
    }
}

CancelHandle::CancelHandle() noexcept = default;
CancelHandle::~CancelHandle() = default;
CancelHandle::CancelHandle(CancelHandle&& other) noexcept = default;
CancelHandle& CancelHandle::operator=(CancelHandle&& other) noexcept = default;

void CancelHandle::cancel(CancelMode mode) noexcept
{
    if (!m_handle)
        return;
    try {
        Status st;
        m_handle->cancelOperation(&st, mode == CancelMode::Abort ? fb_cancel_abort : fb_cancel_raise);
    } catch (...) {
        // Nothing running, or the link already gone: nothing to cancel.
    }
}

CancelHandle Attachment::cancelHandle() const noexcept
{
    CancelHandle out;
    if (!m_impl)
        return out;
    // The lock keeps the owning thread from taking the handle out between the test and addRef().
    std::lock_guard lock(m_impl->handleMutex);
    if (m_impl->handle) {
        // reset() takes over a reference without adding one, so it is added first; the
        // CancelHandle's release then leaves the attachment's own reference alone.
        m_impl->handle->addRef();
        out.m_handle.reset(m_impl->handle.get());
    }
    return out;
}

void Attachment::resetCancel() noexcept
{
    if (!isOpen())
        return;
    try {
        Status st;
        // Disabling drops a pending request; enabling lets the next ones in.
        m_impl->get()->cancelOperation(&st, fb_cancel_disable);
        m_impl->get()->cancelOperation(&st, fb_cancel_enable);
    } catch (...) {
        // The link is gone: the next call says so.
    }
}

AttachmentState* stateOf(const Attachment& attachment) noexcept
{
    // Borrowed: the pointer is valid until the attachment is destroyed or assigned to.
    return attachment.m_impl.get();
}

LocalFileState Attachment::localFileState(int* systemError)
{
    // Detached, the file is cleared: no longer this attachment's.
    return m_impl ? m_impl->localFile.state(systemError) : LocalFile().state(systemError);
}

} // namespace sorvanti::firebird
