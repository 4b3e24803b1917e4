#pragma once

// The database file of an attachment made through the embedded engine, and
// what has become of it since.

#include "firebird/attachment.h"

#include <QString>

#include <sys/types.h>

namespace sorvanti::firebird {

class LocalFile final
{
public:
    LocalFile() noexcept = default;
    /// The file a database string names for the embedded engine, as it is
    /// now; none for a server's database or an alias.
    static LocalFile of(const QString& database);

    /// The engine keeps reading a file that was deleted, replaced or cut
    /// short while it was open; a file shorter than it was counts as
    /// replaced. For Gone, systemError (when given) receives the errno of the
    /// failed check.
    LocalFileState state(int* systemError = nullptr);
    void clear() noexcept { m_path.clear(); }

private:
    QString m_path;
    dev_t m_device = 0;
    ino_t m_inode = 0;
    off_t m_size = 0;
};

} // namespace sorvanti::firebird
