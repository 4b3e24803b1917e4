#pragma once

// The thread a login runs on, and what frees it from a server that stopped
// answering; the platform's part of the abandonable login.

#include <functional>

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

/// Ends the client's wait on the network in a login thread: shuts down the
/// socket the thread waits on, so that its read fails at once. Returns
/// whether there was such a socket.
bool releaseLoginThread(LoginThreadId thread) noexcept;

} // namespace sorvanti::firebird
