#include "settings/inifile_p.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sorvanti::ini::detail {

bool openRegularFile(const QString& path, QFile& file)
{
    // O_NONBLOCK so that a named pipe without a writer cannot stall start-up;
    // it changes nothing for a regular file, and anything else is refused.
    int fd = -1;
    do {
        fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        const int error = errno;
        if ((error == ENOENT || error == ENOTDIR) && isMissing(path))
            return false;
        fail(path, qt_error_string(error));
    }
    // Checked on the open descriptor, so the entry cannot be swapped in between.
    struct stat info = {};
    const bool regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    if (!regular || !file.open(fd, QIODevice::ReadOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        fail(path, regular ? file.errorString() : QStringLiteral("it is not a regular file"));
    }
    return true;
}

} // namespace sorvanti::ini::detail
