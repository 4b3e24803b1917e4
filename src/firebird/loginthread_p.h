#pragma once

// The parts of a login thread's release that only Linux offers; elsewhere a
// fallback does without them.

#include "firebird/loginthread.h"

#include <pthread.h>

#include <vector>

namespace sorvanti::firebird {

/// Joins thread when it has ended; false, without waiting, while it runs.
/// Called only once the thread's login has returned.
bool joinEnded(pthread_t thread) noexcept;

/// The descriptors a login thread is blocked reading (in poll(), read() and
/// the like), as the system shows its call; a poll() array is read only
/// where it lies in [low, high), the thread's own stack. Empty when the
/// thread is in no such call, or left it meanwhile.
std::vector<int> blockedDescriptors(LoginThreadId thread, const char* low, const char* high);

} // namespace sorvanti::firebird
