#include "firebird/attachment.h"

#include "core/exceptions.h"
#include "core/secret.h"
#include "firebird/attachmentimpl.h"
#include "firebird/cursor.h"
#include "firebird/error.h"
#include "firebird/lockfolder.h"
#include "firebird/message.h"
#include "firebird/transaction.h"

#include <QFile>

#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace sorvanti::firebird {

namespace {

/// A parameter block builder whose buffer is wiped before it goes, in case
/// it ever held the password.
class WipedBuilder final
{
public:
    explicit WipedBuilder(api::IXpbBuilder* builder) noexcept
        : m_builder(builder)
    {
    }
    ~WipedBuilder()
    {
        try {
            Status st;
            const unsigned length = m_builder->getBufferLength(&st);
            if (const unsigned char* buffer = m_builder->getBuffer(&st))
                wipe(const_cast<unsigned char*>(buffer), length);
        } catch (...) {
        }
    }
    WipedBuilder(const WipedBuilder&) = delete;
    WipedBuilder& operator=(const WipedBuilder&) = delete;

    api::IXpbBuilder* operator->() const noexcept { return m_builder.get(); }

private:
    Owned<api::IXpbBuilder> m_builder;
};

// Everything but the password goes through the client's builder.
void fillParameters(Status& st, WipedBuilder& dpb, const AttachOptions& options, bool forCreate)
{
    // Every text of the block is UTF-8, so names and passwords reach the
    // server alike whatever the system's locale.
    dpb->insertTag(&st, isc_dpb_utf8_filename);
    const QByteArray user = options.user.toUtf8();
    // Named even when empty: the client must not fall back on ISC_USER or
    // ISC_PASSWORD from the environment.
    dpb->insertBytes(&st, isc_dpb_user_name, user.constData(), unsigned(user.size()));
    if (!options.role.isEmpty()) {
        const QByteArray role = options.role.toUtf8();
        dpb->insertBytes(&st, isc_dpb_sql_role_name, role.constData(), unsigned(role.size()));
    }
    const QByteArray charset = options.charset.toLatin1();
    if (!charset.isEmpty())
        dpb->insertString(&st, isc_dpb_lc_ctype, charset.constData());
    dpb->insertInt(&st, isc_dpb_sql_dialect, options.dialect);
    if (options.connectTimeoutSeconds > 0)
        dpb->insertInt(&st, isc_dpb_connect_timeout, options.connectTimeoutSeconds);
    if (forCreate) {
        dpb->insertInt(&st, isc_dpb_set_db_sql_dialect, options.dialect);
        if (!charset.isEmpty())
            dpb->insertString(&st, isc_dpb_set_db_charset, charset.constData());
        dpb->insertInt(&st, isc_dpb_page_size, 8192);
        dpb->insertInt(&st, isc_dpb_force_write, 0);
        if (options.pageBuffers > 0)
            dpb->insertInt(&st, isc_dpb_set_page_buffers, options.pageBuffers);
    }
}

// The block as the client gets it: the builder's bytes and then the password
// item, written straight into a secret's pages, so that no buffer of the
// builder (which may reallocate as it grows) ever holds the password. An
// item's length is one byte; a longer password goes through the builder,
// whose own error the user then sees.
Secret parameterBlock(Status& st, WipedBuilder& dpb, QByteArrayView password)
{
    if (password.size() > 255) {
        dpb->insertBytes(&st, isc_dpb_password, password.data(), unsigned(password.size()));
        return Secret::fromUtf8(QByteArrayView(dpb->getBuffer(&st), qsizetype(dpb->getBufferLength(&st))));
    }
    const unsigned char item[2] = {isc_dpb_password, static_cast<unsigned char>(password.size())};
    return Secret::concat(
        {QByteArrayView(dpb->getBuffer(&st), qsizetype(dpb->getBufferLength(&st))), QByteArrayView(item, 2), password});
}

void rememberLocalFile(AttachmentState& state)
{
    state.localFile.clear();
    if (!isLocalDatabase(state.database))
        return;
    const QString path = clientDatabaseString(state.database);
    struct stat info;
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return; // an alias, not a file of ours to watch
    state.localFile = path;
    state.localDevice = info.st_dev;
    state.localInode = info.st_ino;
}

void open(AttachmentState& state, const AttachOptions& options, bool create)
{
    prepareEmbeddedLockFolder(options.database);
    state.database = options.database;
    state.charset = options.charset;
    state.dialect = options.dialect;
    try {
        Status st;
        WipedBuilder dpb(master()->getUtilInterface()->getXpbBuilder(&st, api::IXpbBuilder::DPB, nullptr, 0));
        fillParameters(st, dpb, options, create);
        const Secret block = parameterBlock(st, dpb, options.password);
        Ref<api::IProvider> provider(master()->getDispatcher());
        const QByteArray path = clientDatabaseString(options.database).toUtf8();
        const auto length = unsigned(block.size());
        const auto* buffer = reinterpret_cast<const unsigned char*>(block.utf8().data());
        state.putHandle(Ref<api::IAttachment>(create
                                                  ? provider->createDatabase(&st, path.constData(), length, buffer)
                                                  : provider->attachDatabase(&st, path.constData(), length, buffer)));
    } catch (const api::FbException& e) {
        rethrow(e);
    }
    rememberLocalFile(state);
}

AttachmentState& openState(AttachmentState* impl)
{
    if (!impl || !impl->handle)
        throw EDatabaseError(QStringLiteral("Database not open"));
    return *impl;
}

std::atomic<int> g_abandonedAttachThreads{0};

// One attachWithin() call, shared by the caller and the thread that makes
// the client's attach call; the one that finishes last frees it.
struct AttachAttempt
{
    explicit AttachAttempt(api::IXpbBuilder* builder)
        : dpb(builder)
    {
    }

    QByteArray path;
    // Built on the caller's thread (the password is borrowed there); wiped
    // when the attempt goes, whichever thread that is.
    WipedBuilder dpb;
    Secret block;

    std::mutex mutex;
    std::condition_variable finishedSignal;
    bool finished = false;
    bool givenUp = false;
    // During the closing round trip: what the caller aborts when it gives up.
    api::IAttachment* live = nullptr;
    Ref<api::IAttachment> result;
    std::exception_ptr error;
};

ESQLError clientError(long code)
{
    Owned<api::IStatus> status(master()->getStatus());
    const intptr_t vector[] = {isc_arg_gds, intptr_t(code), isc_arg_end};
    status->setErrors(vector);
    return translate(status.get());
}

// The client's login works on copies of the password in its own stack
// frames; a thread's stack outlives the thread in the C library's cache, so
// what the login left below this frame is overwritten before it ends.
__attribute__((noinline)) void scrubStack() noexcept
{
    unsigned char area[1024 * 1024];
    wipe(area, sizeof area);
}

void runAttempt(const std::shared_ptr<AttachAttempt>& attempt)
{
    Ref<api::IAttachment> handle;
    std::exception_ptr error;
    try {
        Status st;
        Ref<api::IProvider> provider(master()->getDispatcher());
        const auto length = unsigned(attempt->block.size());
        const auto* buffer = reinterpret_cast<const unsigned char*>(attempt->block.utf8().data());
        handle.reset(provider->attachDatabase(&st, attempt->path.constData(), length, buffer));
        {
            std::lock_guard lock(attempt->mutex);
            if (!attempt->givenUp)
                attempt->live = handle.get();
        }
        // A peer that stalls after the login would otherwise hold the first
        // request instead; here the caller can still abort it.
        if (attempt->live)
            handle->ping(&st);
    } catch (const api::FbException& e) {
        error = std::make_exception_ptr(translate(e));
    } catch (...) {
        error = std::current_exception();
    }
    std::unique_lock lock(attempt->mutex);
    attempt->live = nullptr;
    if (attempt->givenUp) {
        lock.unlock();
        if (handle) {
            try {
                Status st;
                handle->detach(&st);
                handle.forget();
            } catch (...) {
            }
        }
        g_abandonedAttachThreads.fetch_sub(1);
        return;
    }
    attempt->result = std::move(handle);
    attempt->error = error;
    attempt->finished = true;
    attempt->finishedSignal.notify_all();
}

// Called with the attempt's lock held; the thread is then on its own.
void giveUp(AttachAttempt& attempt, std::unique_lock<std::mutex>& lock)
{
    attempt.givenUp = true;
    g_abandonedAttachThreads.fetch_add(1);
    Ref<api::IAttachment> live;
    if (attempt.live) {
        attempt.live->addRef();
        live.reset(attempt.live);
    }
    lock.unlock();
    if (live) {
        // Logged in, waiting on the closing round trip: aborting frees it.
        try {
            Status st;
            live->cancelOperation(&st, fb_cancel_abort);
        } catch (...) {
        }
    }
}

} // namespace

std::chrono::milliseconds connectDeadline(int connectTimeoutSeconds)
{
    return std::chrono::milliseconds(std::max(connectTimeoutSeconds, 0) * 1000 + 500);
}

int abandonedAttachThreads() noexcept
{
    return g_abandonedAttachThreads.load();
}

QString clientDatabaseString(const QString& database)
{
    return database.startsWith(QLatin1Char(':')) ? database.mid(1) : database;
}

bool isLocalDatabase(const QString& database)
{
    const QString target = clientDatabaseString(database);
    if (target.isEmpty())
        return false;
    // "host:path" and "host/port:path" name a server; "C:\..." is a drive.
    const qsizetype colon = target.indexOf(QLatin1Char(':'));
    return colon < 0 || (colon == 1 && target[0].isLetter());
}

void shutdownClient() noexcept
{
    try {
        Status st;
        Ref<api::IProvider> provider(master()->getDispatcher());
        provider->shutdown(&st, 0, fb_shutrsn_app_stopped);
    } catch (...) {
    }
}

Attachment::Attachment() noexcept = default;

Attachment::~Attachment()
{
    detach();
    if (m_impl)
        m_impl->endWork();
}

Attachment::Attachment(Attachment&&) noexcept = default;

Attachment& Attachment::operator=(Attachment&& other) noexcept
{
    if (this != &other) {
        detach();
        m_impl = std::move(other.m_impl);
    }
    return *this;
}

Attachment Attachment::attach(const AttachOptions& options)
{
    Attachment result;
    result.m_impl = std::make_unique<Impl>();
    open(*result.m_impl, options, false);
    return result;
}

Attachment Attachment::attachWithin(const AttachOptions& options, std::chrono::milliseconds limit,
                                    const std::atomic<bool>* cancelled)
{
    prepareEmbeddedLockFolder(options.database);
    using Clock = std::chrono::steady_clock;
    const Clock::time_point end = Clock::now() + limit;
    Attachment out;
    out.m_impl = std::make_unique<Impl>();
    AttachmentState& state = *out.m_impl;
    state.database = options.database;
    state.charset = options.charset;
    state.dialect = options.dialect;
    std::shared_ptr<AttachAttempt> attempt;
    try {
        Status st;
        attempt = std::make_shared<AttachAttempt>(
            master()->getUtilInterface()->getXpbBuilder(&st, api::IXpbBuilder::DPB, nullptr, 0));
        fillParameters(st, attempt->dpb, options, false);
        attempt->block = parameterBlock(st, attempt->dpb, options.password);
        attempt->path = clientDatabaseString(options.database).toUtf8();
    } catch (const api::FbException& e) {
        rethrow(e);
    }
    std::thread([attempt] {
        runAttempt(attempt);
        scrubStack();
    }).detach();

    std::unique_lock lock(attempt->mutex);
    while (!attempt->finished) {
        if (cancelled && cancelled->load()) {
            giveUp(*attempt, lock);
            throw clientError(isc_cancelled);
        }
        const Clock::time_point now = Clock::now();
        if (now >= end) {
            giveUp(*attempt, lock);
            throw clientError(isc_connect_reject);
        }
        // Polled: the flag belongs to the caller and signals nothing.
        attempt->finishedSignal.wait_for(lock, std::min<Clock::duration>(end - now, std::chrono::milliseconds(10)));
    }
    if (attempt->error)
        std::rethrow_exception(attempt->error);
    state.putHandle(std::move(attempt->result));
    lock.unlock();
    rememberLocalFile(state);
    return out;
}

Attachment Attachment::create(const AttachOptions& options)
{
    Attachment result;
    result.m_impl = std::make_unique<Impl>();
    open(*result.m_impl, options, true);
    return result;
}

bool Attachment::isOpen() const noexcept
{
    return m_impl && m_impl->handle;
}

const QString& Attachment::database() const noexcept
{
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
    m_impl->endWork();
    Ref<api::IAttachment> handle = m_impl->takeHandle();
    m_impl->localFile.clear();
    try {
        Status st;
        handle->detach(&st);
        handle.forget();
    } catch (...) {
        // The link is gone: releasing the handle is all that is left.
    }
}

void Attachment::dropDatabase()
{
    if (!isOpen())
        return;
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
        rethrow(e);
    }
}

bool Attachment::ping() noexcept
{
    if (!isOpen())
        return false;
    try {
        Status st;
        m_impl->get()->ping(&st);
        return true;
    } catch (...) {
        return false;
    }
}

void Attachment::cancel(CancelMode mode) noexcept
{
    if (!m_impl)
        return;
    Ref<api::IAttachment> handle;
    {
        std::lock_guard lock(m_impl->handleMutex);
        if (!m_impl->handle)
            return;
        // A reference of its own keeps the handle alive should the owner
        // detach meanwhile; the server call itself is made unlocked.
        m_impl->handle->addRef();
        handle.reset(m_impl->handle.get());
    }
    try {
        Status st;
        handle->cancelOperation(&st, mode == CancelMode::Abort ? fb_cancel_abort : fb_cancel_raise);
    } catch (...) {
        // Nothing running, or the link already gone: nothing to cancel.
    }
}

LocalFileState Attachment::localFileState(int* systemError) const
{
    if (systemError)
        *systemError = 0;
    if (!isOpen() || m_impl->localFile.isEmpty())
        return LocalFileState::NotLocal;
    const QByteArray path = QFile::encodeName(m_impl->localFile);
    struct stat info;
    if (::stat(path.constData(), &info) != 0 || ::access(path.constData(), R_OK | W_OK) != 0) {
        if (systemError)
            *systemError = errno;
        return LocalFileState::Gone;
    }
    if (info.st_dev != m_impl->localDevice || info.st_ino != m_impl->localInode)
        return LocalFileState::Replaced;
    return LocalFileState::Same;
}

void Attachment::execute(const QString& sql, const std::vector<SqlValue>& params)
{
    AttachmentState& state = openState(m_impl.get());
    try {
        Status st;
        Transaction transaction(state.get(), TransactionKind::ReadWrite);
        const QByteArray text = statementText(sql, state.charset);
        Ref<api::IStatement> statement(state.get()->prepare(&st, transaction.get(), unsigned(text.size()),
                                                            text.constData(), unsigned(state.dialect), 0));
        Message input = inputMessage(statement.get(), params, state.charset);
        statement->execute(&st, transaction.get(), input.metadata.get(), input.data(), nullptr, nullptr);
        statement->free(&st);
        statement.forget();
        transaction.commit();
    } catch (const api::FbException& e) {
        rethrow(e);
    }
}

std::vector<std::vector<SqlValue>> Attachment::query(const QString& sql, const std::vector<SqlValue>& params)
{
    Cursor cursor = Cursor::open(*this, sql, params);
    const int columns = int(cursor.columns().size());
    std::vector<std::vector<SqlValue>> rows;
    while (cursor.fetch()) {
        std::vector<SqlValue>& row = rows.emplace_back();
        row.reserve(std::size_t(columns));
        for (int i = 0; i < columns; ++i)
            row.push_back(cursor.value(i));
    }
    cursor.close();
    return rows;
}

} // namespace sorvanti::firebird
