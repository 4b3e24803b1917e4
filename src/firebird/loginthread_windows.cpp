#include "firebird/loginthread.h"

#include "core/secret.h"

#include <thread>

namespace sorvanti::firebird {

namespace {

// A thread's stack is the system's here; what the login left below this
// frame is overwritten before the thread ends.
__attribute__((noinline)) void scrubStack() noexcept
{
    unsigned char area[1024 * 1024];
    wipe(area, sizeof area);
}

} // namespace

void startLoginThread(std::function<void()> fn)
{
    std::thread([fn = std::move(fn)]() mutable {
        fn();
        fn = nullptr;
        scrubStack();
    }).detach();
}

LoginThreadId currentLoginThread() noexcept
{
    return 0;
}

ServerAddresses resolveServer(const QString&)
{
    return {};
}

bool releaseLoginThread(LoginThreadId, const ServerAddresses&) noexcept
{
    // Left to the client's own connect timeout.
    return false;
}

} // namespace sorvanti::firebird
