#include "ui/shell/platform.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <sys/signalfd.h>
#include <unistd.h>

// The session's end signals, read on the GUI thread through a signalfd.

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
