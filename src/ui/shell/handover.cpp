#include "ui/shell/handover.h"

#include "firebird/attachment.h"
#include "ui/shell/platform.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QLoggingCategory>
#include <QThread>
#include <QWidget>
#include <QWindow>

#include <optional>

namespace sorvanti::shell {

namespace {

// Silent unless asked for (QT_LOGGING_RULES="sorvanti.handover.info=true").
Q_LOGGING_CATEGORY(lcHandover, "sorvanti.handover", QtWarningMsg)

constexpr char kRequest[] = "sorvanti-come-to-front\n";
constexpr char kAnswer[] = "ok\n";
constexpr qint64 kMaxLine = 64;
// A local peer answers at once; these bound a copy that hangs.
constexpr int kAnswerWaitMs = 2000;
// How long a copy that holds the claim may take to start listening.
constexpr int kClaimWaitMs = 3000;
// The longest socket path the system takes (sockaddr_un), with room to spare.
constexpr qsizetype kMaxSocketPath = 100;

struct ClaimPaths
{
    QString socket;
    QString lock;
};

// Empty paths, and why, when there is to be no claim.
struct ClaimPlace
{
    std::optional<ClaimPaths> paths;
    const char* why = nullptr;
};

ClaimPlace claimPlace(const QString& databaseString)
{
    if (!firebird::isLocalDatabase(databaseString))
        return {std::nullopt, "a server's database"};
    const QFileInfo file(firebird::clientDatabaseString(databaseString));
    QString canonical = file.canonicalFilePath();
    if (canonical.isEmpty())
        canonical = QDir::cleanPath(file.absoluteFilePath());
    const QString folder = platform::privateRuntimeFolder();
    if (folder.isEmpty())
        return {std::nullopt, "no private folder for the socket"};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(platform::userKey().toUtf8());
    hash.addData(QByteArrayView("\0", 1));
    hash.addData(QFile::encodeName(canonical));
    const QString socket = folder + QStringLiteral("/window-") + QString::fromLatin1(hash.result().toHex().left(32));
    if (QFile::encodeName(socket).size() > kMaxSocketPath)
        return {std::nullopt, "the private folder's path is too long for a socket"};
    return {ClaimPaths{socket, socket + QStringLiteral(".lock")}, nullptr};
}

// True when the copy listening there answered that it came to the front.
bool askToComeToFront(const QString& socketPath)
{
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    if (!socket.waitForConnected(kAnswerWaitMs))
        return false;
    socket.write(kRequest);
    if (!socket.waitForBytesWritten(kAnswerWaitMs))
        return false;
    QByteArray reply;
    QElapsedTimer clock;
    clock.start();
    while (!reply.contains('\n') && reply.size() < kMaxLine) {
        const int left = kAnswerWaitMs - int(clock.elapsed());
        if (socket.bytesAvailable() == 0 && (left <= 0 || !socket.waitForReadyRead(left)))
            break;
        reply += socket.read(kMaxLine - reply.size());
    }
    return reply == kAnswer;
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
    const std::optional<ClaimPaths>& paths = place.paths;
    if (!paths) {
        qCInfo(lcHandover) << "independent:" << place.why;
        return Claim::Independent;
    }
    auto lock = std::make_unique<QLockFile>(paths->lock);
    // A claim lasts as long as the copy; only a copy that is gone leaves one stale.
    lock->setStaleLockTime(0);
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        if (lock->tryLock(0)) {
            // A socket left by a copy that crashed refuses every connection.
            QLocalServer::removeServer(paths->socket);
            auto* server = new QLocalServer(this);
            server->setSocketOptions(QLocalServer::UserAccessOption);
            if (server->listen(paths->socket)) {
                connect(server, &QLocalServer::newConnection, this, &Handover::answer);
                m_server = server;
                qCInfo(lcHandover) << "claimed:" << paths->socket;
            } else {
                qCWarning(lcHandover) << "cannot listen:" << server->errorString();
                delete server;
            }
            m_lock = std::move(lock);
            return Claim::Own;
        }
        if (lock->error() != QLockFile::LockFailedError) {
            qCInfo(lcHandover) << "independent: the claim cannot be made";
            return Claim::Independent;
        }
        if (askToComeToFront(paths->socket)) {
            qint64 pid = 0;
            QString host;
            QString application;
            lock->getLockInfo(&pid, &host, &application);
            qCInfo(lcHandover) << "handed over to process" << pid;
            return Claim::HandedOver;
        }
        // The holder may still be on its way to listening.
        if (clock.elapsed() > kClaimWaitMs) {
            qCInfo(lcHandover) << "independent: the copy holding the claim does not answer";
            return Claim::Independent;
        }
        QThread::msleep(50);
    }
}

qint64 Handover::holder(const QString& databaseString)
{
    const std::optional<ClaimPaths> paths = claimPlace(databaseString).paths;
    if (!paths)
        return 0;
    QLockFile lock(paths->lock);
    lock.setStaleLockTime(0);
    if (lock.tryLock(0)) {
        lock.unlock();
        return 0;
    }
    qint64 pid = 0;
    QString host;
    QString application;
    if (lock.error() != QLockFile::LockFailedError || !lock.getLockInfo(&pid, &host, &application))
        return 0;
    return pid;
}

void Handover::answer()
{
    while (QLocalSocket* peer = m_server->nextPendingConnection()) {
        connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
        connect(peer, &QLocalSocket::readyRead, peer, [peer] {
            if (!peer->canReadLine()) {
                if (peer->bytesAvailable() > kMaxLine)
                    peer->abort();
                return;
            }
            if (peer->readLine(kMaxLine + 1) == kRequest) {
                bringWindowsToFront();
                peer->write(kAnswer);
                peer->flush();
            }
            peer->disconnectFromServer();
        });
    }
}

void bringWindowsToFront()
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
        return;
    }
    target->raise();
    target->activateWindow();
    if (QWindow* handle = target->windowHandle())
        handle->requestActivate();
    qCInfo(lcHandover) << "came to the front:" << target->objectName();
}

} // namespace sorvanti::shell
