#pragma once

#include <QByteArray>
#include <QString>

namespace sorvanti::firebird {

/// Gives the embedded engine a lock folder of the user's own when
/// databaseString is a local file and the engine's folder cannot be used.
/// Must run before the process's first attachment of any kind: the client
/// reads FIREBIRD_LOCK once, when it first attaches, and never again. On
/// Windows there is no lock folder to step around: it does nothing.
void prepareEmbeddedLockFolder(const QString& databaseString);

#ifdef Q_OS_UNIX
// The rules it follows there.

/// What decides where the embedded engine keeps its lock files: the
/// process's environment and the machine's folders, gathered in one place so
/// that the decision can be made on any of them.
struct LockEnvironment
{
    /// FIREBIRD_LOCK as the environment holds it (empty: not set).
    QByteArray explicitFolder;
    /// The folder the engine uses when FIREBIRD_LOCK is not set.
    QString engineFolder;
    /// The engine's configuration file (firebird.conf).
    QString engineConfig;
    /// XDG_RUNTIME_DIR, XDG_CACHE_HOME and the home folder.
    QString runtimeDir;
    QString cacheHome;
    QString home;

    /// The values of this process and machine.
    static LockEnvironment current();
};

/// Whether this user can create, open and write the engine's files in
/// folder: a folder the user can enter and write, all of whose entries the
/// user can read and write. A missing folder is not usable: the engine would
/// make it as this user and lock the machine's server out of it.
bool lockFolderUsable(const QString& folder);

/// Whether the engine, as configured by the file, holds each database file
/// open exclusively (server mode Super, the default), so that two engines
/// that do not share a lock folder cannot have one file open together.
bool engineOpensFilesExclusively(const QString& configFile);

/// The first usable place for this user's own lock folder: the runtime
/// folder when it is a private folder of the user's, else the cache folder.
/// Empty when there is none.
QString privateLockFolder(const LockEnvironment& environment);

/// Where FIREBIRD_LOCK must point before the first attachment to
/// databaseString, or an empty string to leave the environment as it is:
/// the setting from the environment always wins; a server database, a
/// usable engine folder or an engine that does not hold files exclusively
/// keep the engine's own folder.
QString chosenLockFolder(const QString& databaseString, const LockEnvironment& environment);

/// Makes folder (and its parents) as a folder of this user's alone, mode
/// 0700; false when it is not one (another owner, a link, wider access that
/// cannot be taken away).
bool makePrivateFolder(const QString& folder);
#endif

} // namespace sorvanti::firebird
