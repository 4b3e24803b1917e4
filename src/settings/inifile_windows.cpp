#include "settings/inifile_p.h"

#include <QFileInfo>

namespace sorvanti::ini::detail {

bool openRegularFile(const QString& path, QFile& file)
{
    // Beside the executable there is a file, a folder or a link, nothing
    // that waits for a writer, so the entry is checked before it is opened.
    if (isMissing(path))
        return false;
    if (!QFileInfo(path).isFile())
        fail(path, QStringLiteral("it is not a regular file"));
    file.setFileName(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        fail(path, file.errorString());
    return true;
}

} // namespace sorvanti::ini::detail
