/*
 * Relays TCP between clients and a server on loopback, and can stop relaying without closing
 * anything. One thread, run(), does all the socket work in a poll loop; the public methods only
 * set flags or read records under m_mutex and write to an eventfd to get the loop out of poll.
 * Bytes go from one socket into a small per-connection buffer and on to the other socket, and each
 * read is noted in m_traffic. After each full pass the loop signals m_changed, on which the
 * waiting methods check their conditions again.
 */
#include "stallproxy.h"

#include <algorithm>
#include <array>
#include <cerrno>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace sorvanti::test {

namespace {

// The most one read takes, and so the largest size a record can show: a request of 150,000 bytes
// is counted as at least three packets.
constexpr std::size_t kChunk = 64 * 1024;

sockaddr_in loopback(std::uint16_t port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    return address;
}

// Sets the caller's variable to -1, so closing twice does nothing the second time and cannot hit a
// new socket that was given the same number.
void closeFd(int& fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

// Closing with unread data in the receive buffer makes Linux send RST, so an
// orderly close drains it first.
void closeOrderly(int& fd)
{
    if (fd < 0)
        return;
    ::shutdown(fd, SHUT_WR);
    // Bounded, as a peer may go on sending.
    std::array<char, 16 * 1024> sink;
    // At most 64 rounds of 16 KiB, which is 1 MiB; MSG_DONTWAIT ends the loop as soon as the
    // buffer is empty.
    for (int i = 0; i < 64 && ::recv(fd, sink.data(), sink.size(), MSG_DONTWAIT) > 0; ++i) {
    }
    closeFd(fd);
}

void closeAbortive(int& fd)
{
    if (fd < 0)
        return;
    // Linger switched on with a time of zero: close() throws away unsent data and sends RST
    // instead of FIN.
    const linger abort{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    closeFd(fd);
}

// Counts what the kernel holds for reading without taking it out. A failed query counts as zero.
std::size_t pendingBytes(int fd)
{
    int n = 0;
    return ::ioctl(fd, FIONREAD, &n) == 0 && n > 0 ? static_cast<std::size_t>(n) : 0;
}

} // namespace

// The two sockets of one relayed client and their state, used by the relay thread alone. The
// matching entry in m_traffic outlives it, so a test can still read the record of a closed
// connection.
struct StallProxy::Connection
{
    // Bytes read from one side and not yet written to the other.
    struct Pending
    {
        // Filled only while empty, since a side is not read until its last bytes have gone out.
        // This keeps the order of the bytes and limits memory to one chunk each way.
        std::vector<char> bytes;
        std::size_t offset = 0;
        bool empty() const noexcept { return offset == bytes.size(); }
    };

    int client = -1;
    int server = -1;
    std::size_t index = 0;
    // Packets the client may still send: -1 for no limit, 0 when the next one starts the stall.
    int packetsLeft = -1;
    bool connecting = true;
    bool stalled = false;
    // The server has closed, but the client may still have bytes to get, or a stall may be hiding
    // the close from it.
    bool serverGone = false;
    // Ready to be removed at the end of the pass.
    bool dead = false;
    Pending toServer;
    Pending toClient;
};

// m_listenFd is set only once everything before it has worked, so a failure leaves listening()
// false and no thread to join. The thread starts last because it uses the members set above.
StallProxy::StallProxy(std::uint16_t targetPort)
    : m_targetPort(targetPort)
{
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return;
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    // Port 0 lets the kernel pick a free port; getsockname() then reads back which one.
    sockaddr_in address = loopback(0);
    socklen_t length = sizeof address;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 64) != 0
        || ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        closeFd(fd);
        return;
    }
    m_wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (m_wakeFd < 0) {
        closeFd(fd);
        return;
    }
    m_port = ntohs(address.sin_port);
    m_listenFd = fd;
    m_thread = std::thread(&StallProxy::run, this);
}

StallProxy::~StallProxy()
{
    if (m_thread.joinable()) {
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        wake();
        m_thread.join();
    }
    // Closed only after the join, as the relay thread polls both descriptors until it ends.
    closeFd(m_listenFd);
    closeFd(m_wakeFd);
}

QString StallProxy::host() const
{
    return QStringLiteral("127.0.0.1/%1").arg(m_port);
}

void StallProxy::passThrough()
{
    std::lock_guard lock(m_mutex);
    m_packetsBeforeStall = -1;
}

void StallProxy::stallAfter(int packets)
{
    std::lock_guard lock(m_mutex);
    // A negative count becomes 0, because -1 would mean no limit.
    m_packetsBeforeStall = std::max(packets, 0);
}

void StallProxy::pause()
{
    {
        std::lock_guard lock(m_mutex);
        m_paused = true;
    }
    wake();
}

void StallProxy::resume()
{
    {
        std::lock_guard lock(m_mutex);
        m_paused = false;
    }
    // Needed here because a paused loop does not poll for data, so waiting bytes alone would not
    // end its sleep.
    wake();
}

bool StallProxy::paused() const
{
    std::lock_guard lock(m_mutex);
    return m_paused;
}

void StallProxy::closeAll()
{
    dropAllAndWait(m_closeRequested);
}

void StallProxy::resetAll()
{
    dropAllAndWait(m_resetRequested);
}

// The relay thread owns the sockets; the caller waits so that the peers have
// seen the close when this returns.
void StallProxy::dropAllAndWait(bool& request)
{
    // With no relay thread nobody would clear the request, and the wait would last its full five
    // seconds.
    if (!m_thread.joinable())
        return;
    std::unique_lock lock(m_mutex);
    request = true;
    wake();
    // The relay clears the flag after closing the sockets. Waiting releases the mutex, which the
    // relay needs to get that far.
    m_changed.wait_for(lock, std::chrono::seconds(5), [&] { return !request; });
}

std::vector<StallProxy::Traffic> StallProxy::traffic() const
{
    std::lock_guard lock(m_mutex);
    return m_traffic;
}

std::vector<std::size_t> StallProxy::clientChunks(std::size_t index) const
{
    std::lock_guard lock(m_mutex);
    return index < m_traffic.size() ? m_traffic[index].fromClient : std::vector<std::size_t>{};
}

std::size_t StallProxy::acceptedCount() const
{
    std::lock_guard lock(m_mutex);
    return m_traffic.size();
}

// The caller must hold m_mutex; locking it here again would be an error, as std::mutex is not
// recursive. The same goes for anyAwaitingReply().
std::size_t StallProxy::countStalled() const
{
    return static_cast<std::size_t>(
        std::count_if(m_traffic.begin(), m_traffic.end(), [](const Traffic& t) { return t.stalled; }));
}

std::size_t StallProxy::stalledCount() const
{
    std::lock_guard lock(m_mutex);
    return countStalled();
}

bool StallProxy::waitForStalled(std::size_t count, std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(m_mutex);
    // The condition is tested before sleeping, so a stall that came before the call is not missed.
    return m_changed.wait_for(lock, timeout, [&] { return countStalled() >= count; });
}

bool StallProxy::anyAwaitingReply() const
{
    return std::any_of(m_traffic.begin(), m_traffic.end(), [](const Traffic& t) { return t.open && t.awaitingReply; });
}

bool StallProxy::waitForClientAwaitingReply(std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, timeout, [&] { return anyAwaitingReply(); });
}

bool StallProxy::waitUntilDrained(std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(m_mutex);
    // One pass of the relay from now on, so that what came before is counted.
    m_drained = false;
    wake();
    return m_changed.wait_for(lock, timeout, [&] { return m_drained; });
}

void StallProxy::wake() const
{
    // The eventfd adds up what is written and stays readable until read. A wake sent before poll
    // begins is therefore kept, and three in a row may cost just one pass.
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(m_wakeFd, &one, sizeof one);
}

// Takes in clients until accept4() has no more to give. Runs on the relay thread with m_mutex
// held.
void StallProxy::acceptPending()
{
    for (;;) {
        int client = ::accept4(m_listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (client < 0)
            return;
        const int on = 1;
        ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);

        auto c = std::make_unique<Connection>();
        c->client = client;
        // Copied at acceptance, so a later stallAfter() or passThrough() leaves this connection
        // alone.
        c->packetsLeft = m_packetsBeforeStall;
        c->index = m_traffic.size();
        // Recorded before the server is tried, so a client that is turned away still counts as
        // accepted. The index taken just above is the place of this new entry.
        m_traffic.push_back({});

        // Non-blocking even on loopback: with the server's backlog full a
        // blocking connect would hold this thread for the SYN retries.
        c->server = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        const sockaddr_in target = loopback(m_targetPort);
        if (c->server < 0)
            c->dead = true;
        else if (::connect(c->server, reinterpret_cast<const sockaddr*>(&target), sizeof target) == 0)
            c->connecting = false;
        else if (errno != EINPROGRESS)
            c->dead = true;
        if (c->server >= 0)
            ::setsockopt(c->server, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        if (c->dead) {
            // What a client sees when nothing listens behind the proxy.
            closeFd(c->server);
            closeAbortive(c->client);
            m_traffic.back().open = false;
            continue;
        }
        m_connections.push_back(std::move(c));
    }
}

// Marks the records closed but leaves their stalled flag, so stalledCount() still counts these
// connections afterwards.
void StallProxy::dropAll(Drop how)
{
    for (auto& c : m_connections) {
        if (how == Drop::Reset) {
            closeAbortive(c->client);
            closeAbortive(c->server);
        } else {
            closeOrderly(c->client);
            closeOrderly(c->server);
        }
        m_traffic[c->index].open = false;
    }
    m_connections.clear();
}

// Brings the record of a connection up to date and retires it once dead.
void StallProxy::refresh(Connection& c)
{
    Traffic& t = m_traffic[c.index];
    t.stalled = c.stalled;
    if (c.dead) {
        // Sockets closed earlier in the pass are already -1 and are skipped. The object itself
        // stays until run() erases it.
        closeOrderly(c.client);
        closeOrderly(c.server);
        t.open = false;
    }
}

void StallProxy::run()
{
    std::vector<pollfd> fds;
    std::vector<char> buffer(kChunk);

    // Writes what it can without blocking; false when the peer is gone.
    const auto flush = [](int fd, Connection::Pending& p) {
        while (!p.empty()) {
            const ssize_t n =
                ::send(fd, p.bytes.data() + p.offset, p.bytes.size() - p.offset, MSG_NOSIGNAL | MSG_DONTWAIT);
            // A full send buffer is no failure. If 6,000 of 10,000 bytes were taken, offset stays
            // at 6,000 and the other 4,000 go out when poll reports room.
            if (n < 0)
                return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
            p.offset += static_cast<std::size_t>(n);
        }
        p.bytes.clear();
        p.offset = 0;
        return true;
    };

    // Held all through the loop except during poll, so the other methods see the state between
    // passes and not in the middle of one.
    std::unique_lock lock(m_mutex);
    for (;;) {
        if (m_stopping)
            break;
        if (m_resetRequested || m_closeRequested) {
            // When both are asked for, the reset wins and one drop answers both callers.
            dropAll(m_resetRequested ? Drop::Reset : Drop::Close);
            m_resetRequested = m_closeRequested = false;
            m_changed.notify_all();
        }

        const bool paused = m_paused;
        fds.clear();
        // The order is relied on below: wake, listener, then client and server of each connection.
        // Connection 3 has places 8 and 9.
        fds.push_back({m_wakeFd, POLLIN, 0});
        fds.push_back({m_listenFd, POLLIN, 0});
        for (const auto& c : m_connections) {
            // A stalled or paused side is watched only for hanging up, so
            // its data stays unread in the kernel.
            const bool flowing = !paused && !c->stalled && !c->connecting;
            short clientEvents = POLLRDHUP;
            // Not read while earlier bytes wait for the server, so a slow server slows the client
            // down through TCP itself.
            if (flowing && c->toServer.empty())
                clientEvents |= POLLIN;
            if (!paused && !c->toClient.empty())
                clientEvents |= POLLOUT;
            // Stays 0 once the server is gone; its descriptor is then -1, which poll ignores.
            short serverEvents = 0;
            if (c->connecting)
                serverEvents = POLLOUT;
            else if (!c->serverGone) {
                serverEvents = POLLRDHUP;
                if (flowing && c->toClient.empty())
                    serverEvents |= POLLIN;
                if (!paused && !c->toServer.empty())
                    serverEvents |= POLLOUT;
            }
            fds.push_back({c->client, clientEvents, 0});
            fds.push_back({c->server, serverEvents, 0});
        }

        // Released so that a test can set flags or read records while the relay sleeps, which may
        // last as long as nothing happens.
        lock.unlock();
        const int ready = ::poll(fds.data(), fds.size(), -1);
        lock.lock();
        if (fds[0].revents & POLLIN) {
            // Reading sets the counter back to zero. Left readable, it would make each following
            // poll return at once.
            std::uint64_t count = 0;
            [[maybe_unused]] const ssize_t n = ::read(m_wakeFd, &count, sizeof count);
        }
        // A pause asked for during the poll must hold from the moment pause()
        // returned, so the sets are made again; poll is level-triggered and
        // loses nothing.
        if (ready < 0 || m_paused != paused || m_stopping || m_closeRequested || m_resetRequested)
            continue;
        // Connections are only added after this pass, so fds[2 + 2i] still
        // belongs to m_connections[i].
        for (std::size_t i = 0; i < m_connections.size(); ++i) {
            Connection& c = *m_connections[i];
            const short cr = fds[2 + 2 * i].revents;
            const short sr = fds[3 + 2 * i].revents;

            if (c.connecting && sr) {
                // Poll reports only that the connect has ended; SO_ERROR tells whether it worked.
                int error = 0;
                socklen_t length = sizeof error;
                ::getsockopt(c.server, SOL_SOCKET, SO_ERROR, &error, &length);
                if (error != 0) {
                    closeFd(c.server);
                    // The client gets a reset, as it does when the connect fails at once in
                    // acceptPending().
                    closeAbortive(c.client);
                    c.dead = true;
                } else
                    c.connecting = false;
            } else if (!c.dead && !c.serverGone && sr) {
                if ((sr & POLLOUT) && !flush(c.server, c.toServer))
                    c.dead = true;
                else if (sr & POLLIN) {
                    const ssize_t n = ::recv(c.server, buffer.data(), buffer.size(), MSG_DONTWAIT);
                    if (n > 0) {
                        m_traffic[c.index].fromServer.push_back(static_cast<std::size_t>(n));
                        // Whatever the server sends counts as an answer, even a part of one.
                        m_traffic[c.index].awaitingReply = false;
                        c.toClient.bytes.assign(buffer.data(), buffer.data() + n);
                        if (!flush(c.client, c.toClient))
                            c.dead = true;
                    } else if (n == 0 || (errno != EAGAIN && errno != EINTR))
                        c.serverGone = true;
                } else if (sr & (POLLRDHUP | POLLHUP | POLLERR))
                    c.serverGone = true;
                // While stalled or paused the close is not passed on: a hung
                // peer leaves the client's socket open.
                if (c.serverGone)
                    closeFd(c.server);
            }

            if (!c.dead && cr) {
                if ((cr & POLLOUT) && !flush(c.client, c.toClient))
                    c.dead = true;
                else if (cr & POLLIN) {
                    // After stallAfter(2) the count goes from 2 to 1 to 0 with the first two
                    // packets, and the third ends up here. An unlimited -1 never gets here, as
                    // only positive counts are lowered.
                    if (c.packetsLeft == 0) {
                        // The packet past the allowance: leave it unread, so
                        // its size is what the kernel holds.
                        c.stalled = true;
                        m_traffic[c.index].held = pendingBytes(c.client);
                    } else {
                        const ssize_t n = ::recv(c.client, buffer.data(), buffer.size(), MSG_DONTWAIT);
                        if (n > 0) {
                            m_traffic[c.index].fromClient.push_back(static_cast<std::size_t>(n));
                            m_traffic[c.index].awaitingReply = true;
                            if (c.packetsLeft > 0)
                                --c.packetsLeft;
                            c.toServer.bytes.assign(buffer.data(), buffer.data() + n);
                            if (!c.serverGone && !flush(c.server, c.toServer))
                                c.dead = true;
                        } else if (n == 0 || (errno != EAGAIN && errno != EINTR))
                            c.dead = true;
                    }
                } else if (cr & (POLLRDHUP | POLLHUP | POLLERR))
                    c.dead = true;
            }

            // The client is closed only after it has been given the server's last bytes, and not
            // while a stall or pause should look like a silent server.
            if (!c.dead && c.serverGone && !paused && !c.stalled && c.toClient.empty())
                c.dead = true;
            refresh(c);
        }
        // Erased after the loop; doing it inside would shift the connections against their places
        // in fds.
        std::erase_if(m_connections, [](const auto& c) { return c->dead; });
        // Data still in the server socket's kernel buffer counts too, so a pause in front of
        // unread data does not pass for drained.
        m_drained = std::all_of(m_connections.begin(), m_connections.end(), [](const auto& c) {
            return c->toClient.empty() && c->toServer.empty() && (c->serverGone || pendingBytes(c->server) == 0);
        });

        if (fds[1].revents & POLLIN)
            acceptPending();
        m_changed.notify_all();
    }
    // On the way out the peers get an orderly close, even those that were stalled.
    dropAll(Drop::Close);
    m_changed.notify_all();
}

} // namespace sorvanti::test
