#include "firebird/lockfolder.h"

namespace sorvanti::firebird {

// The folder that the server package locks other users out of is a Unix
// one; on Windows the engine keeps its own lock folder.
void prepareEmbeddedLockFolder(const QString&)
{
}

} // namespace sorvanti::firebird
