#include "firebird/loginthread_p.h"

#include "core/secret.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <system_error>
#include <vector>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/mman.h>
#include <sys/socket.h>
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
    // While the thread runs its login; 0 once that has returned.
    LoginThreadId id = 0;
    bool inLogin = true;
};

// Threads started and not yet joined. Held while a stack may be read from
// another thread (releaseLoginThread), so none is unmapped meanwhile, and
// while a thread's login begins and ends.
// Never destroyed: a thread left behind may still end after static
// destruction.
std::mutex& g_mutex = *new std::mutex;
std::vector<Stack>& g_stacks = *new std::vector<Stack>;

// Joins the threads that have ended and gives their stacks back; the thread
// descriptor lies at the top of the stack, so only after the join.
void reapLocked() noexcept
{
    std::erase_if(g_stacks, [](const Stack& s) {
        if (s.inLogin || !joinEnded(s.thread))
            return false;
        ::munmap(s.base, s.size);
        return true;
    });
}

// The entry of the stack that holds address.
template <class F>
void onStackOf(const char* address, F&& change)
{
    std::lock_guard lock(g_mutex);
    for (Stack& s : g_stacks) {
        if (s.base < address && address < s.base + s.size)
            change(s);
    }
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
        onStackOf(low, [](Stack& s) { s.id = currentLoginThread(); });
        start->fn();
        onStackOf(low, [](Stack& s) {
            s.id = 0;
            s.inLogin = false;
        });
    }
    wipeBelow(low);
    return nullptr;
}

// An address as ServerAddresses holds it, and its port; an IPv4 address
// mapped into IPv6 as the IPv4 one.
bool hostAndPort(const sockaddr_storage& address, QByteArray* host, int* port)
{
    if (address.ss_family == AF_INET) {
        const auto& in = reinterpret_cast<const sockaddr_in&>(address);
        *host = QByteArray(reinterpret_cast<const char*>(&in.sin_addr), 4);
        *port = ntohs(in.sin_port);
        return true;
    }
    if (address.ss_family == AF_INET6) {
        const auto& in6 = reinterpret_cast<const sockaddr_in6&>(address);
        const auto* bytes = reinterpret_cast<const char*>(&in6.sin6_addr);
        *host = IN6_IS_ADDR_V4MAPPED(&in6.sin6_addr) ? QByteArray(bytes + 12, 4) : QByteArray(bytes, 16);
        *port = ntohs(in6.sin6_port);
        return true;
    }
    return false;
}

// A TCP socket connected to one of the server's addresses.
bool leadsTo(int fd, const ServerAddresses& server)
{
    int type = 0;
    socklen_t length = sizeof type;
    if (::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &length) != 0 || type != SOCK_STREAM)
        return false;
    sockaddr_storage peer{};
    length = sizeof peer;
    QByteArray host;
    int port = 0;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) != 0 || !hostAndPort(peer, &host, &port))
        return false;
    return (server.port == 0 || server.port == port) && std::ranges::find(server.hosts, host) != server.hosts.end();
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
#ifdef MADV_DONTDUMP
    ::madvise(base, size, MADV_DONTDUMP);
#endif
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

ServerAddresses resolveServer(const QString& server)
{
    QString host = server;
    QString port;
    if (host.startsWith(QLatin1Char('['))) {
        const qsizetype end = host.indexOf(QLatin1Char(']'));
        port = host.mid(end + 2);
        host = host.mid(1, end - 1);
    } else if (const auto cut = std::ranges::find_if(host, [](QChar c) { return c == u'/' || c == u':'; });
               cut != host.end()) {
        port = QStringView(host).sliced(cut - host.begin() + 1).toString();
        host.truncate(cut - host.begin());
    }
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.toUtf8().constData(), nullptr, &hints, &found) != 0)
        return {};
    ServerAddresses addresses;
    for (const addrinfo* a = found; a; a = a->ai_next) {
        sockaddr_storage address{};
        std::memcpy(&address, a->ai_addr, std::min<std::size_t>(a->ai_addrlen, sizeof address));
        QByteArray bytes;
        int unused = 0;
        if (hostAndPort(address, &bytes, &unused) && std::ranges::find(addresses.hosts, bytes) == addresses.hosts.end())
            addresses.hosts.push_back(bytes);
    }
    ::freeaddrinfo(found);
    // A port by name ("gds_db") is left unchecked, as is the default, which
    // the client's configuration may change.
    addresses.port = port.toInt();
    return addresses;
}

bool releaseLoginThread(LoginThreadId thread, const ServerAddresses& server) noexcept
{
    if (thread <= 0)
        return false;
    try {
        // Held throughout: the stack stays mapped, and the thread in its login.
        std::lock_guard lock(g_mutex);
        const auto stack =
            std::find_if(g_stacks.begin(), g_stacks.end(), [&](const Stack& s) { return s.id == thread; });
        if (stack == g_stacks.end())
            return false;
        bool released = false;
        for (const int fd : blockedDescriptors(thread, stack->base + pageSize(), stack->base + stack->size)) {
            // The descriptor may have been closed and made anew meanwhile:
            // only one that still leads to the server is shut down.
            if (fd >= 0 && leadsTo(fd, server))
                released = ::shutdown(fd, SHUT_RDWR) == 0 || released;
        }
        return released;
    } catch (...) {
        return false;
    }
}

} // namespace sorvanti::firebird
