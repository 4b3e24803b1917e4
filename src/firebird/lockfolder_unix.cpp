#include "firebird/lockfolder.h"

#include "firebird/attachment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <dirent.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sorvanti::firebird {

namespace {

// The client's built-in lock folder on Unix, used when FIREBIRD_LOCK is unset.
const char kEngineFolder[] = "/tmp/firebird";
// Debian's engine root links its firebird.conf here; FIREBIRD moves the root.
const char kEngineConfig[] = "/etc/firebird/3.0/firebird.conf";
const char kSubfolder[] = "sorvanti/firebird-lock";

/// A folder that only this user can enter: the user's, not a link, mode 0700.
bool isPrivateFolder(const QString& folder)
{
    struct stat info;
    if (::lstat(QFile::encodeName(folder).constData(), &info) != 0)
        return false;
    return S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 077) == 0;
}

QString homeFolder()
{
    const QString home = qEnvironmentVariable("HOME");
    if (!home.isEmpty())
        return home;
    if (const passwd* user = ::getpwuid(::geteuid()))
        return QFile::decodeName(user->pw_dir);
    return {};
}

} // namespace

LockEnvironment LockEnvironment::current()
{
    LockEnvironment env;
    env.explicitFolder = qgetenv("FIREBIRD_LOCK");
    env.engineFolder = QLatin1String(kEngineFolder);
    const QString root = qEnvironmentVariable("FIREBIRD");
    env.engineConfig = root.isEmpty() ? QLatin1String(kEngineConfig) : root + QStringLiteral("/firebird.conf");
    env.runtimeDir = qEnvironmentVariable("XDG_RUNTIME_DIR");
    env.cacheHome = qEnvironmentVariable("XDG_CACHE_HOME");
    env.home = homeFolder();
    return env;
}

bool lockFolderUsable(const QString& folder)
{
    const QByteArray path = QFile::encodeName(folder);
    struct stat info;
    if (::stat(path.constData(), &info) != 0 || !S_ISDIR(info.st_mode)
        || ::access(path.constData(), R_OK | W_OK | X_OK) != 0)
        return false;
    // The engine opens the files others made there (the lock tables, its
    // start-up guard); one it cannot open fails the attachment as surely.
    DIR* dir = ::opendir(path.constData());
    if (!dir)
        return false;
    bool usable = true;
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        if (::access((path + '/' + name).constData(), R_OK | W_OK) != 0) {
            usable = false;
            break;
        }
    }
    ::closedir(dir);
    return usable;
}

bool engineOpensFilesExclusively(const QString& configFile)
{
    // An unreadable file leaves the engine on its defaults, as it leaves us.
    QFile file(configFile);
    if (!file.open(QIODevice::ReadOnly))
        return true;
    static const QRegularExpression setting(QStringLiteral("^\\s*ServerMode\\s*=\\s*([A-Za-z]+)"),
                                            QRegularExpression::CaseInsensitiveOption);
    QString mode;
    while (!file.atEnd()) {
        const auto match = setting.match(QString::fromUtf8(file.readLine()));
        if (match.hasMatch())
            mode = match.captured(1);
    }
    // Classic and SuperClassic share a file between processes through the
    // lock folder alone: a folder of our own would let both write unguarded.
    return mode.isEmpty() || mode.compare(QLatin1String("Super"), Qt::CaseInsensitive) == 0
           || mode.compare(QLatin1String("ThreadedDedicated"), Qt::CaseInsensitive) == 0;
}

QString privateLockFolder(const LockEnvironment& environment)
{
    if (QDir::isAbsolutePath(environment.runtimeDir) && isPrivateFolder(environment.runtimeDir))
        return environment.runtimeDir + QLatin1Char('/') + QLatin1String(kSubfolder);
    QString cache = environment.cacheHome;
    if (!QDir::isAbsolutePath(cache)) {
        if (!QDir::isAbsolutePath(environment.home))
            return {};
        cache = environment.home + QStringLiteral("/.cache");
    }
    return cache + QLatin1Char('/') + QLatin1String(kSubfolder);
}

QString chosenLockFolder(const QString& databaseString, const LockEnvironment& environment)
{
    if (!environment.explicitFolder.isEmpty() || !isLocalDatabase(databaseString)
        || lockFolderUsable(environment.engineFolder) || !engineOpensFilesExclusively(environment.engineConfig))
        return {};
    return privateLockFolder(environment);
}

bool makePrivateFolder(const QString& folder)
{
    const QByteArray path = QFile::encodeName(folder);
    // Parents are made as the user's umask says; only the last one matters.
    QDir().mkpath(QFileInfo(folder).path());
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat info;
    if (::lstat(path.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid())
        return false;
    if ((info.st_mode & 077) != 0 && ::chmod(path.constData(), 0700) != 0)
        return false;
    return isPrivateFolder(folder);
}

void prepareEmbeddedLockFolder(const QString& databaseString)
{
    const QString folder = chosenLockFolder(databaseString, LockEnvironment::current());
    // Without a folder of its own the engine reports its own folder's error.
    if (folder.isEmpty() || !makePrivateFolder(folder))
        return;
    qputenv("FIREBIRD_LOCK", QFile::encodeName(folder));
}

} // namespace sorvanti::firebird
