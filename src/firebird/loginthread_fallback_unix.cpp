#include "firebird/loginthread_p.h"

// Systems without Linux's view of a thread's blocked call: a login given up
// is left to the client's own connect timeout, as on Windows.

namespace sorvanti::firebird {

LoginThreadId currentLoginThread() noexcept
{
    return 0;
}

bool joinEnded(pthread_t thread) noexcept
{
    // Its login has returned: what is left is the thread's own end.
    return pthread_join(thread, nullptr) == 0;
}

std::vector<int> blockedDescriptors(LoginThreadId, const char*, const char*)
{
    return {};
}

} // namespace sorvanti::firebird
