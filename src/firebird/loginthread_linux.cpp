#include "firebird/loginthread_p.h"

#include <QByteArray>
#include <QFile>
#include <QList>

#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace sorvanti::firebird {

namespace {

struct BlockedCall
{
    long call = 0;
    unsigned long first = 0;
    unsigned long second = 0;

    bool operator==(const BlockedCall&) const = default;
};

// The syscall a thread is blocked in and its first two arguments, as the
// system shows it: "7 0x7f..., 0x1, ..." for poll().
bool blockedCall(LoginThreadId thread, BlockedCall* out)
{
    QFile file(QStringLiteral("/proc/self/task/%1/syscall").arg(thread));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QList<QByteArray> fields = file.readLine(256).trimmed().split(' ');
    if (fields.size() < 3)
        return false;
    bool ok = false, ok1 = false, ok2 = false;
    out->call = fields[0].toLong(&ok);
    out->first = fields[1].toULong(&ok1, 16);
    out->second = fields[2].toULong(&ok2, 16);
    return ok && ok1 && ok2;
}

} // namespace

LoginThreadId currentLoginThread() noexcept
{
    return LoginThreadId(::syscall(SYS_gettid));
}

bool joinEnded(pthread_t thread) noexcept
{
    return pthread_tryjoin_np(thread, nullptr) == 0;
}

std::vector<int> blockedDescriptors(LoginThreadId thread, const char* low, const char* high)
{
    BlockedCall blocked;
    if (!blockedCall(thread, &blocked))
        return {};
    std::vector<int> fds;
    // A poll() interrupted by a stop (a debugger, a suspended session) is
    // resumed as restart_syscall, its arguments still in place.
    bool polled = blocked.call == SYS_ppoll || blocked.call == SYS_restart_syscall;
#ifdef SYS_poll
    polled = polled || blocked.call == SYS_poll;
#endif
    const auto* entries = reinterpret_cast<const pollfd*>(blocked.first);
    const unsigned long count = blocked.second;
    if (polled && count > 0 && count <= 16 && entries >= reinterpret_cast<const pollfd*>(low)
        && entries + count <= reinterpret_cast<const pollfd*>(high)) {
        for (unsigned long i = 0; i < count; ++i)
            fds.push_back(entries[i].fd);
    } else if (blocked.call == SYS_recvfrom || blocked.call == SYS_read || blocked.call == SYS_recvmsg) {
        fds.push_back(int(blocked.first));
    }
    // Still in the same call: its descriptors are still its own.
    BlockedCall again;
    if (!blockedCall(thread, &again) || !(again == blocked))
        return {};
    return fds;
}

} // namespace sorvanti::firebird
