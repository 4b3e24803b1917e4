#include "ui/shell/platform.h"

#include <QCoreApplication>

#include <windows.h>

namespace sorvanti::platform {

void prepareProcess()
{
    // Windows ends a program through its window messages, not signals.
}

void neutralCharacterClasses()
{
    // The client on Windows does not read its configuration by the C locale.
}

QString privateRuntimeFolder()
{
    // Several copies on one file stay independent here, as they always were.
    return {};
}

QString noDisplayText(const QString&)
{
    return QStringLiteral("Qt's platform plugin could not be started, so the window cannot open; "
                          "check the settings without a window: sorvanti --check");
}

bool isLocalSocket(const QString&)
{
    return false;
}

QString userKey()
{
    return qEnvironmentVariable("USERNAME");
}

ShowRequest launcherShowRequest()
{
    STARTUPINFOW info = {};
    info.cb = sizeof info;
    ::GetStartupInfoW(&info);
    if (!(info.dwFlags & STARTF_USESHOWWINDOW))
        return ShowRequest::Normal;
    switch (info.wShowWindow) {
    case SW_SHOWMAXIMIZED: return ShowRequest::Maximized;
    case SW_SHOWMINNOACTIVE: return ShowRequest::Minimized;
    default: return ShowRequest::Normal;
    }
}

void onSessionEnd(std::function<void()>)
{
    // Windows asks through WM_QUERYENDSESSION, which Qt answers with a close.
}

} // namespace sorvanti::platform
