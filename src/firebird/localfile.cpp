#include "firebird/localfile.h"

#include <QFile>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace sorvanti::firebird {

LocalFile LocalFile::of(const QString& database)
{
    LocalFile file;
    if (!isLocalDatabase(database))
        return file;
    const QString path = clientDatabaseString(database);
    struct stat info;
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return file; // an alias, not a file of ours to watch
    file.m_path = path;
    file.m_device = info.st_dev;
    file.m_inode = info.st_ino;
    file.m_size = info.st_size;
    return file;
}

LocalFileState LocalFile::state(int* systemError)
{
    if (systemError)
        *systemError = 0;
    if (m_path.isEmpty())
        return LocalFileState::NotLocal;
    const QByteArray path = QFile::encodeName(m_path);
    struct stat info;
    if (::stat(path.constData(), &info) != 0 || ::access(path.constData(), R_OK | W_OK) != 0) {
        if (systemError)
            *systemError = errno;
        return LocalFileState::Gone;
    }
    // Cut short in place: what the engine's cache still holds is no longer
    // there. The engine itself only ever makes the file longer.
    if (info.st_dev != m_device || info.st_ino != m_inode || info.st_size < m_size)
        return LocalFileState::Replaced;
    m_size = info.st_size;
    return LocalFileState::Same;
}

} // namespace sorvanti::firebird
