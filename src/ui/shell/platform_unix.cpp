#include "ui/shell/platform.h"

#include "firebird/lockfolder.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSocketNotifier>

#include <clocale>
#include <csignal>
#include <sys/signalfd.h>
#include <unistd.h>

namespace sorvanti::platform {

namespace {

sigset_t sessionSignals()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    sigaddset(&set, SIGINT);
    return set;
}

} // namespace

void prepareProcess()
{
    // Threads made later inherit the mask, so no thread is ever interrupted.
    const sigset_t set = sessionSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void neutralCharacterClasses()
{
    if (!std::setlocale(LC_CTYPE, "C.UTF-8"))
        std::setlocale(LC_CTYPE, "C");
}

QString privateRuntimeFolder()
{
    // The one the embedded engine's own lock folder is made in: the runtime
    // folder when it is the user's and private, else the cache folder.
    const QString lockFolder = firebird::privateLockFolder(firebird::LockEnvironment::current());
    if (lockFolder.isEmpty())
        return {};
    const QString folder = QFileInfo(lockFolder).path();
    return firebird::makePrivateFolder(folder) ? folder : QString();
}

QString userKey()
{
    return QString::number(::geteuid());
}

ShowRequest launcherShowRequest()
{
    // X11 and Wayland launchers hand a new process no show command.
    return ShowRequest::Normal;
}

void onSessionEnd(std::function<void()> onEnd)
{
    const sigset_t set = sessionSignals();
    const int fd = ::signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
    if (fd < 0)
        return;
    auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [fd, onEnd = std::move(onEnd)] {
        signalfd_siginfo info;
        while (::read(fd, &info, sizeof info) == ssize_t(sizeof info)) {
        }
        onEnd();
    });
    QObject::connect(notifier, &QObject::destroyed, [fd] { ::close(fd); });
}

} // namespace sorvanti::platform
