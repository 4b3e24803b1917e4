#pragma once

// The thread a login runs on, and what frees it from a server that stopped
// answering; the platform's part of the abandonable login.

#include <QByteArray>
#include <QString>

#include <functional>
#include <vector>

namespace sorvanti::firebird {

/// Which login thread; 0 for none.
using LoginThreadId = long;

/// Runs fn on a thread of its own whose stack is memory of the program's:
/// left out of core dumps, zero in a forked child, wiped when fn returns and
/// given back once the thread has gone, so the client's copies of a login's
/// parameters never outlive it. Throws std::system_error when no thread can
/// be started.
void startLoginThread(std::function<void()> fn);

/// The calling thread, as releaseLoginThread() takes it.
LoginThreadId currentLoginThread() noexcept;

/// Where a login's server is: the addresses its host has and, when the
/// server names one, the port.
struct ServerAddresses
{
    std::vector<QByteArray> hosts; ///< 4 (IPv4) or 16 (IPv6) bytes each
    int port = 0;                  ///< 0: any
};

/// The addresses of a server ("host", "host/port", "host:port", "[v6]/port");
/// none when they cannot be told. Waits on name resolution: for the login's
/// own thread.
ServerAddresses resolveServer(const QString& server);

/// Ends the client's wait on the network in a login thread: shuts down the
/// socket the thread waits on, so that its read fails at once, when that is
/// a TCP socket to server. Returns whether there was such a socket. A thread
/// whose login has returned is never touched: its id may be another's by now.
bool releaseLoginThread(LoginThreadId thread, const ServerAddresses& server) noexcept;

} // namespace sorvanti::firebird
