#include "firebird/loginthread.h"

#include "core/secret.h"

#include <QByteArray>
#include <QFile>
#include <QList>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <mutex>
#include <system_error>
#include <vector>

#include <poll.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace sorvanti::firebird {

namespace {

// As much as the C library gives a thread; only the pages used take memory.
constexpr std::size_t kStackSize = 8u << 20;

std::size_t pageSize() noexcept
{
    const long size = ::sysconf(_SC_PAGESIZE);
    return size > 0 ? std::size_t(size) : 4096;
}

struct Stack
{
    pthread_t thread{};
    char* base = nullptr; // the guard page, then the stack
    std::size_t size = 0;
    LoginThreadId id = 0;
};

// Threads started and not yet joined. Held while a stack may be read from
// another thread (releaseLoginThread), so none is unmapped meanwhile.
// Never destroyed: a thread left behind may still end after static
// destruction.
std::mutex& g_mutex = *new std::mutex;
std::vector<Stack>& g_stacks = *new std::vector<Stack>;

// Joins the threads that have ended and gives their stacks back; the thread
// descriptor lies at the top of the stack, so only after the join.
void reapLocked() noexcept
{
    std::erase_if(g_stacks, [](const Stack& s) {
        if (pthread_tryjoin_np(s.thread, nullptr) != 0)
            return false;
        ::munmap(s.base, s.size);
        return true;
    });
}

struct Start
{
    std::function<void()> fn;
    char* low = nullptr;
};

// What the login left on the stack below this frame: the pages wholly below
// it are discarded (they read as zeros afterwards), the rest is overwritten.
__attribute__((noinline)) void wipeBelow(char* low) noexcept
{
    const auto bottom = reinterpret_cast<std::uintptr_t>(low);
    // Room for this frame and the calls it makes.
    const std::uintptr_t top = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0)) - 1024;
    const std::uintptr_t pageEnd = top / pageSize() * pageSize();
    if (pageEnd > bottom)
        ::madvise(low, pageEnd - bottom, MADV_DONTNEED);
    if (top > pageEnd)
        wipe(reinterpret_cast<void*>(pageEnd), top - pageEnd);
}

void* run(void* argument)
{
    char* low = nullptr;
    {
        std::unique_ptr<Start> start(static_cast<Start*>(argument));
        low = start->low;
        {
            std::lock_guard lock(g_mutex);
            for (Stack& s : g_stacks) {
                if (s.base < low && low < s.base + s.size)
                    s.id = currentLoginThread();
            }
        }
        start->fn();
    }
    wipeBelow(low);
    return nullptr;
}

// The syscall a thread is blocked in and its first two arguments, as the
// system shows it: "7 0x7f..., 0x1, ..." for poll().
bool blockedCall(LoginThreadId thread, long* call, unsigned long* first, unsigned long* second)
{
    QFile file(QStringLiteral("/proc/self/task/%1/syscall").arg(thread));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QList<QByteArray> fields = file.readLine(256).trimmed().split(' ');
    if (fields.size() < 3)
        return false;
    bool ok = false, ok1 = false, ok2 = false;
    *call = fields[0].toLong(&ok);
    *first = fields[1].toULong(&ok1, 16);
    *second = fields[2].toULong(&ok2, 16);
    return ok && ok1 && ok2;
}

bool isStreamSocket(int fd) noexcept
{
    int type = 0;
    socklen_t length = sizeof type;
    return ::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &length) == 0 && type == SOCK_STREAM;
}

} // namespace

void startLoginThread(std::function<void()> fn)
{
    const std::size_t guard = pageSize();
    const std::size_t size = guard + kStackSize;
    void* mapped =
        ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK, -1, 0);
    if (mapped == MAP_FAILED)
        throw std::system_error(errno, std::generic_category(), "mmap");
    char* base = static_cast<char*>(mapped);
    ::mprotect(base, guard, PROT_NONE);
    // The client's copies of the password lie here: never in a core dump,
    // never in a child's copy of the process.
    ::madvise(base, size, MADV_DONTDUMP);
#ifdef MADV_WIPEONFORK
    ::madvise(base, size, MADV_WIPEONFORK);
#endif
    auto start = std::make_unique<Start>();
    start->fn = std::move(fn);
    start->low = base + guard;

    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstack(&attributes, base + guard, kStackSize);
    std::lock_guard lock(g_mutex);
    reapLocked();
    pthread_t thread;
    const int error = pthread_create(&thread, &attributes, run, start.get());
    pthread_attr_destroy(&attributes);
    if (error != 0) {
        ::munmap(base, size);
        throw std::system_error(error, std::generic_category(), "pthread_create");
    }
    start.release();
    g_stacks.push_back({thread, base, size});
}

LoginThreadId currentLoginThread() noexcept
{
    return LoginThreadId(::syscall(SYS_gettid));
}

bool releaseLoginThread(LoginThreadId thread) noexcept
{
    if (thread <= 0)
        return false;
    try {
        std::lock_guard lock(g_mutex);
        long call = 0;
        unsigned long first = 0, second = 0;
        if (!blockedCall(thread, &call, &first, &second))
            return false;
        const auto stack =
            std::find_if(g_stacks.begin(), g_stacks.end(), [&](const Stack& s) { return s.id == thread; });
        if (stack == g_stacks.end())
            return false;
        std::vector<int> fds;
        // A poll() interrupted by a stop (a debugger, a suspended session) is
        // resumed as restart_syscall, its arguments still in place. The array
        // is read only where it lies on the blocked thread's own stack, which
        // stays mapped while the lock is held.
        bool polled = call == SYS_ppoll || call == SYS_restart_syscall;
#ifdef SYS_poll
        polled = polled || call == SYS_poll;
#endif
        const auto* entries = reinterpret_cast<const pollfd*>(first);
        const auto* low = reinterpret_cast<const pollfd*>(stack->base + pageSize());
        const auto* high = reinterpret_cast<const pollfd*>(stack->base + stack->size);
        if (polled && second > 0 && second <= 16 && entries >= low && entries + second <= high) {
            for (unsigned long i = 0; i < second; ++i)
                fds.push_back(entries[i].fd);
        } else if (call == SYS_recvfrom || call == SYS_read || call == SYS_recvmsg) {
            fds.push_back(int(first));
        }
        // Still in the same call: its descriptors are still its own.
        long again = 0;
        unsigned long first2 = 0, second2 = 0;
        if (fds.empty() || !blockedCall(thread, &again, &first2, &second2) || again != call || first2 != first
            || second2 != second)
            return false;
        bool released = false;
        for (int fd : fds) {
            if (fd >= 0 && isStreamSocket(fd))
                released = ::shutdown(fd, SHUT_RDWR) == 0 || released;
        }
        return released;
    } catch (...) {
        return false;
    }
}

} // namespace sorvanti::firebird
