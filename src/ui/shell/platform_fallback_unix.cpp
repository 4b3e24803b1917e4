#include "ui/shell/platform.h"

// Systems without a signalfd: the session's end signals keep their default
// action and end the program at once, its window unclosed.

namespace sorvanti::platform {

void prepareProcess()
{
    // Nothing is blocked, so nothing has to read the signals.
}

void onSessionEnd(std::function<void()>)
{
    // The signal itself ends the program.
}

} // namespace sorvanti::platform
