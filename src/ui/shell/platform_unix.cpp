#include "ui/shell/platform.h"

#include "firebird/lockfolder.h"
#include "ui/shell/startupreport.h"

#include <QFile>
#include <QFileInfo>

#include <clocale>
#include <sys/stat.h>
#include <unistd.h>

namespace sorvanti::platform {

void neutralCharacterClasses()
{
    if (!std::setlocale(LC_CTYPE, "C.UTF-8"))
        std::setlocale(LC_CTYPE, "C");
}

QString privateRuntimeFolder()
{
    // The one the embedded engine's own lock folder is made in: the runtime
    // folder when it is the user's and private, else the cache folder.
    const QString lockFolder = firebird::privateLockFolder(firebird::LockEnvironment::current());
    if (lockFolder.isEmpty())
        return {};
    const QString folder = QFileInfo(lockFolder).path();
    return firebird::makePrivateFolder(folder) ? folder : QString();
}

QString noDisplayText(const QString& displayOption)
{
    // Qt's plugin has already said why; this is what the user can do about it.
    const auto named = [](const char* name) {
        const QString value = qEnvironmentVariable(name);
        return value.isEmpty() ? QStringLiteral("%1 is not set").arg(QLatin1String(name))
                               : QStringLiteral("%1 is \"%2\"").arg(QLatin1String(name), shell::terminalSafe(value));
    };
    QString where;
    if (!displayOption.isEmpty())
        where = QStringLiteral("-display \"%1\" names none that answers").arg(shell::terminalSafe(displayOption));
    else if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        where = QStringLiteral("neither DISPLAY nor WAYLAND_DISPLAY is set");
    else
        where = named("DISPLAY") + QStringLiteral(", ") + named("WAYLAND_DISPLAY")
                + QStringLiteral(", and no display there answers");
    return QStringLiteral("no display to open the window on (%1): start it in a desktop session (or give it one "
                          "with -display), or check the settings without a window: sorvanti --check")
        .arg(where);
}

bool isLocalSocket(const QString& path)
{
    struct stat entry;
    return ::lstat(QFile::encodeName(path).constData(), &entry) == 0 && S_ISSOCK(entry.st_mode);
}

QString userKey()
{
    return QString::number(::geteuid());
}

ShowRequest launcherShowRequest()
{
    // X11 and Wayland launchers hand a new process no show command.
    return ShowRequest::Normal;
}

} // namespace sorvanti::platform
