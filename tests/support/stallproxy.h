#pragma once

#include <QString>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace sorvanti::test {

/// A TCP relay on a free port of 127.0.0.1 in front of a Firebird server on
/// 127.0.0.1, which a test turns into a peer that hangs: it accepts, then
/// stops answering while keeping both sockets open, so the client sees
/// neither data nor a closed connection. It runs on a thread of its own, so it
/// keeps relaying (or keeps stalling) while the test's thread is blocked in a
/// client call.
///
/// A "packet" here is one read() from the client: whatever the client's
/// kernel has delivered by then, up to 64 KiB. The Firebird client writes each
/// request in one send() and waits for the answer, so one packet is one
/// request. With Firebird 3 (Srp, wire encryption on) a login is op_connect,
/// op_cont_auth, op_crypt, op_attach, so stallAfter(n) hangs:
///   0: before the server's accept (only the connect timeout ends the wait),
///   1: in the authentication, 2: at the start of encryption, 3: in op_attach,
///   4: after a complete login, at the first request (a transaction's start).
/// clientChunks() shows what a login sent.
class StallProxy final
{
public:
    /// What one accepted connection has carried: the size of every read()
    /// from each side, in order, and whether it has stalled.
    struct Traffic
    {
        std::vector<std::size_t> fromClient;
        std::vector<std::size_t> fromServer;
        /// Bytes the client had sent, unrelayed, when the stall began.
        std::size_t held = 0;
        bool stalled = false;
        bool open = true;
        /// The client's last packet has had no answer yet.
        bool awaitingReply = false;
    };

    /// Starts listening and relaying to 127.0.0.1:targetPort.
    explicit StallProxy(std::uint16_t targetPort = 3050);
    /// Closes every connection and ends the relay thread; returns within a
    /// fraction of a second whatever the peers do.
    ~StallProxy();
    StallProxy(const StallProxy&) = delete;
    StallProxy& operator=(const StallProxy&) = delete;

    /// Whether the listening socket and the relay thread came up.
    bool listening() const noexcept { return m_listenFd >= 0; }
    std::uint16_t port() const noexcept { return m_port; }
    /// Host part of a database string: "127.0.0.1/port".
    QString host() const;

    /// Connections accepted from now on relay everything (the default).
    void passThrough();
    /// Connections accepted from now on relay the first `packets` packets of
    /// the client (0 = none) and what the server sends before the client's
    /// next packet arrives, then relay nothing either way. Connections already
    /// open keep what they had.
    void stallAfter(int packets);

    /// Stops all traffic on every connection at once, new ones included,
    /// without closing anything: a server that hangs in the middle of a
    /// fetch. No byte is relayed after it returns; data in flight stays in
    /// the kernels' buffers.
    void pause();
    /// Lets traffic flow again after pause().
    void resume();
    bool paused() const;

    /// Closes every open connection in an orderly way (FIN to both peers);
    /// done when it returns. The proxy goes on accepting.
    void closeAll();
    /// Aborts every open connection (RST to both peers); done when it returns.
    void resetAll();

    /// Every connection accepted so far, in order of acceptance.
    std::vector<Traffic> traffic() const;
    /// The sizes of the client's packets on connection `index`, empty if
    /// there is no such connection.
    std::vector<std::size_t> clientChunks(std::size_t index) const;
    std::size_t acceptedCount() const;
    std::size_t stalledCount() const;
    /// Waits until at least `count` connections have stalled.
    bool waitForStalled(std::size_t count, std::chrono::milliseconds timeout) const;
    /// Waits until an open connection's client has sent a packet that got no
    /// answer: with the server frozen behind the proxy, a client that waits
    /// for it.
    bool waitForClientAwaitingReply(std::chrono::milliseconds timeout) const;
    /// Waits until the proxy holds nothing either way and the server has sent
    /// nothing it has not passed on: with the server frozen, the client has
    /// all it will ever get.
    bool waitUntilDrained(std::chrono::milliseconds timeout) const;

private:
    struct Connection;
    enum class Drop { Close, Reset };

    void run();
    void wake() const;
    void dropAllAndWait(bool& request);
    void acceptPending();
    void dropAll(Drop how);
    void refresh(Connection& c);
    std::size_t countStalled() const;
    bool anyAwaitingReply() const;

    int m_listenFd = -1;
    int m_wakeFd = -1;
    std::uint16_t m_port = 0;
    std::uint16_t m_targetPort = 0;

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    int m_packetsBeforeStall = -1;
    bool m_paused = false;
    bool m_stopping = false;
    mutable bool m_drained = true;
    // Asked for by the test's thread, carried out by the relay thread, which
    // owns the sockets.
    bool m_closeRequested = false;
    bool m_resetRequested = false;
    std::vector<std::unique_ptr<Connection>> m_connections;
    std::vector<Traffic> m_traffic;

    std::thread m_thread;
};

} // namespace sorvanti::test
