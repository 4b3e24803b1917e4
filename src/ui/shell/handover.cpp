#include "ui/shell/handover.h"

#include "firebird/attachment.h"
#include "ui/shell/platform.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QLoggingCategory>
#include <QThread>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cstdlib>
#include <optional>

namespace sorvanti::shell {

namespace {

// Silent unless asked for (QT_LOGGING_RULES="sorvanti.handover.info=true").
Q_LOGGING_CATEGORY(lcHandover, "sorvanti.handover", QtWarningMsg)

constexpr char kRequest[] = "sorvanti-come-to-front\n";
// The same, with the activation token the launcher gave the asking copy.
constexpr char kRequestWithToken[] = "sorvanti-come-to-front token=";
constexpr char kAnswer[] = "ok\n";
constexpr qsizetype kMaxToken = 200;
constexpr qint64 kMaxLine = 256;
// A local peer answers at once; these bound a copy that hangs.
constexpr int kAnswerWaitMs = 2000;
// How long a copy that holds the claim may take to start listening.
constexpr int kClaimWaitMs = 3000;
// The longest socket path the system takes (sockaddr_un), with room to spare.
constexpr qsizetype kMaxSocketPath = 100;

// The claim's socket (its lock file is beside it), or why there is to be
// no claim.
struct ClaimPlace
{
    QString socket;
    const char* why = nullptr;
};

QString lockPath(const QString& socket)
{
    return socket + QStringLiteral(".lock");
}

// What trying the claim's lock found: taken now by this copy, held by
// another process, or no way to tell (the lock file cannot be made).
enum class LockTry { Taken, Held, Unknown };

LockTry tryClaimLock(QLockFile& lock)
{
    // A claim lasts as long as the copy; only a copy that is gone leaves one stale.
    lock.setStaleLockTime(0);
    if (lock.tryLock(0))
        return LockTry::Taken;
    return lock.error() == QLockFile::LockFailedError ? LockTry::Held : LockTry::Unknown;
}

// The process the lock file names, 0 when it names none.
qint64 lockHolder(const QLockFile& lock)
{
    qint64 pid = 0;
    return lock.getLockInfo(&pid, nullptr, nullptr) ? pid : 0;
}

ClaimPlace claimPlace(const QString& databaseString)
{
    if (!firebird::isLocalDatabase(databaseString))
        return {{}, "a server's database"};
    const QFileInfo file(firebird::clientDatabaseString(databaseString));
    QString canonical = file.canonicalFilePath();
    if (canonical.isEmpty())
        canonical = QDir::cleanPath(file.absoluteFilePath());
    const QString folder = platform::privateRuntimeFolder();
    if (folder.isEmpty())
        return {{}, "no private folder for the socket"};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(platform::userKey().toUtf8());
    hash.addData(QByteArrayView("\0", 1));
    hash.addData(QFile::encodeName(canonical));
    const QString socket = folder + QStringLiteral("/window-") + QString::fromLatin1(hash.result().toHex().left(32));
    if (QFile::encodeName(socket).size() > kMaxSocketPath)
        return {{}, "the private folder's path is too long for a socket"};
    return {socket, nullptr};
}

// An xdg-activation token is opaque, but printable and without blanks.
bool isActivationToken(QByteArrayView token)
{
    return !token.isEmpty() && token.size() <= kMaxToken
           && std::all_of(token.begin(), token.end(), [](char c) { return c > ' ' && c < '\x7f'; });
}

// The token a request line carries (empty when none); nothing when the
// line is no request.
std::optional<QByteArray> requestedWith(const QByteArray& line)
{
    if (line == kRequest)
        return QByteArray();
    const QByteArrayView prefix(kRequestWithToken);
    if (!line.startsWith(prefix) || !line.endsWith('\n'))
        return std::nullopt;
    const QByteArray token = line.mid(prefix.size(), line.size() - prefix.size() - 1);
    return isActivationToken(token) ? std::optional(token) : std::nullopt;
}

// Whether a copy listens at the socket's path, socket then connected to it.
bool connectTo(QLocalSocket& socket, const QString& socketPath)
{
    socket.connectToServer(socketPath);
    return socket.waitForConnected(kAnswerWaitMs);
}

// True when the copy listening there answered that it came to the front.
bool askToComeToFront(const QString& socketPath)
{
    QLocalSocket socket;
    if (!connectTo(socket, socketPath))
        return false;
    // A Wayland compositor lets a window come to the front only for such a
    // token; this copy shows no window to use it for.
    const QByteArray token = qgetenv("XDG_ACTIVATION_TOKEN");
    socket.write(isActivationToken(token) ? kRequestWithToken + token + '\n' : QByteArray(kRequest));
    if (!socket.waitForBytesWritten(kAnswerWaitMs))
        return false;
    const QDeadlineTimer deadline(kAnswerWaitMs);
    while (!socket.canReadLine() && socket.bytesAvailable() < kMaxLine
           && socket.waitForReadyRead(int(deadline.remainingTime()))) {
    }
    return socket.read(kMaxLine) == kAnswer;
}

// Whatever is at the socket's path when this copy has just taken the lock
// is left over (a socket of a copy that crashed, or anything else put
// there), and would keep the hand-over off for good.
void clearSocketPath(const QString& socket)
{
    const QFileInfo entry(socket);
    if (!entry.isDir() || entry.isSymLink()) {
        QLocalServer::removeServer(socket);
        return;
    }
    if (QDir().rmdir(socket))
        return;
    // Moved aside rather than deleted: what is in it is the user's.
    const QString aside = socket + QStringLiteral(".moved-%1").arg(QCoreApplication::applicationPid());
    if (QDir().rename(socket, aside))
        qCWarning(lcHandover) << "moved a folder out of the socket's way:" << aside;
}

// What the holder of the lock is when nothing answers at its socket: a
// copy still on its way to listening (it listens right after taking the
// lock), one that is gone though its process id lives on in another
// process (its dead socket left), or one that nothing can reach (something
// other than a socket in its place, or nothing there once it is listening).
enum class SilentHolder { MayBeStarting, Gone, Unreachable };

SilentHolder silentHolder(const QString& socket)
{
    const QFileInfo entry(socket);
    const bool isSocket = platform::isLocalSocket(socket);
    if (!isSocket && (entry.exists() || entry.isSymLink()))
        return SilentHolder::Unreachable;
    const QDateTime locked = QFileInfo(lockPath(socket)).lastModified();
    if (!locked.isValid() || std::abs(locked.msecsTo(QDateTime::currentDateTime())) < kClaimWaitMs)
        return SilentHolder::MayBeStarting;
    return isSocket ? SilentHolder::Gone : SilentHolder::Unreachable;
}

// Takes the lock of a copy that is gone.
bool takeOver(QLockFile& lock, const QString& socket)
{
    // One copy at a time, so that none removes a lock another has just taken.
    QLockFile guard(lockPath(socket) + QStringLiteral(".rmlock"));
    return tryClaimLock(guard) == LockTry::Taken && silentHolder(socket) == SilentHolder::Gone
           && lock.removeStaleLockFile() && lock.tryLock(0);
}

// Brings the program's windows to the front, a box over them last; false
// when none is up yet.
bool bringWindowsToFront()
{
    QWidget* modal = QApplication::activeModalWidget();
    QWidget* target = modal;
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget* window : windows) {
        const Qt::WindowType type = window->windowType();
        if (!window->isVisible() || window == modal || type == Qt::Popup || type == Qt::ToolTip)
            continue;
        if (window->isMinimized())
            window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
        window->raise();
        if (!target && !window->parentWidget())
            target = window;
    }
    if (!target) {
        qCInfo(lcHandover) << "asked to come to the front: no window yet";
        return false;
    }
    target->raise();
    target->activateWindow();
    if (QWindow* handle = target->windowHandle())
        handle->requestActivate();
    qCInfo(lcHandover) << "came to the front:" << target->objectName();
    return true;
}

} // namespace

Handover::Handover(QObject* parent)
    : QObject(parent)
{
}

Handover::~Handover() = default;

Handover::Claim Handover::claim(const QString& databaseString)
{
    const ClaimPlace place = claimPlace(databaseString);
    if (place.socket.isEmpty()) {
        qCInfo(lcHandover) << "independent:" << place.why;
        return Claim::Independent;
    }
    auto lock = std::make_unique<QLockFile>(lockPath(place.socket));
    const QDeadlineTimer deadline(kClaimWaitMs);
    for (;;) {
        const LockTry tried = tryClaimLock(*lock);
        if (tried == LockTry::Taken)
            return own(std::move(lock), place.socket);
        if (tried == LockTry::Unknown) {
            qCInfo(lcHandover) << "independent: the claim cannot be made";
            return Claim::Independent;
        }
        if (askToComeToFront(place.socket)) {
            qCInfo(lcHandover) << "handed over to process" << lockHolder(*lock);
            return Claim::HandedOver;
        }
        const SilentHolder holder = silentHolder(place.socket);
        if (holder == SilentHolder::Gone && takeOver(*lock, place.socket)) {
            qCInfo(lcHandover) << "took over the claim of a copy that is gone";
            return own(std::move(lock), place.socket);
        }
        if (holder != SilentHolder::MayBeStarting || deadline.hasExpired()) {
            qCInfo(lcHandover) << "independent: the copy holding the claim does not answer";
            return Claim::Independent;
        }
        QThread::msleep(50);
    }
}

Handover::Claim Handover::own(std::unique_ptr<QLockFile> lock, const QString& socket)
{
    // A copy may listen there all the same, its lock file gone.
    if (askToComeToFront(socket)) {
        qCInfo(lcHandover) << "handed over to the copy listening there, its lock file gone";
        return Claim::HandedOver;
    }
    clearSocketPath(socket);
    auto* server = new QLocalServer(this);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (server->listen(socket)) {
        connect(server, &QLocalServer::newConnection, this, &Handover::answer);
        m_server = server;
        qCInfo(lcHandover) << "claimed:" << socket;
    } else {
        qCWarning(lcHandover) << "cannot listen:" << server->errorString();
        delete server;
    }
    m_lock = std::move(lock);
    return Claim::Own;
}

qint64 Handover::holder(const QString& databaseString)
{
    const QString socket = claimPlace(databaseString).socket;
    if (socket.isEmpty())
        return 0;
    // Taken only to look: it goes again with the lock object.
    QLockFile lock(lockPath(socket));
    if (tryClaimLock(lock) != LockTry::Held)
        return 0;
    const qint64 pid = lockHolder(lock);
    // A holder nothing can reach would not take a new start's request.
    QLocalSocket probe;
    return pid != 0 && connectTo(probe, socket) ? pid : 0;
}

void Handover::answer()
{
    while (QLocalSocket* peer = m_server->nextPendingConnection()) {
        connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
        connect(peer, &QLocalSocket::readyRead, peer, [this, peer] {
            if (!peer->canReadLine()) {
                if (peer->bytesAvailable() > kMaxLine)
                    peer->abort();
                return;
            }
            if (const std::optional<QByteArray> token = requestedWith(peer->readLine(kMaxLine + 1))) {
                if (!token->isEmpty()) {
                    qCInfo(lcHandover) << "asked with an activation token";
                    // Qt's Wayland plugin activates the next window it raises
                    // or shows with it; elsewhere it means nothing.
                    if (QGuiApplication::platformName() == QLatin1String("wayland"))
                        qputenv("XDG_ACTIVATION_TOKEN", *token);
                }
                // Asked while still starting: the first window to show comes
                // to the front then, as the user who started the copy expects.
                if (!bringWindowsToFront())
                    qApp->installEventFilter(this); // once, however often asked
                peer->write(kAnswer);
                peer->flush();
            }
            peer->disconnectFromServer();
        });
    }
}

bool Handover::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Show && watched->isWidgetType() && static_cast<QWidget*>(watched)->isWindow()) {
        qApp->removeEventFilter(this);
        // Once the window is visible, which it is not yet while told it shows.
        QMetaObject::invokeMethod(
            this, [] { bringWindowsToFront(); }, Qt::QueuedConnection);
    }
    return false;
}

} // namespace sorvanti::shell
