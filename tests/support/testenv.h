#pragma once

#include <QString>

namespace sorvanti::test {

/// A folder of this test process's own under the build tree (not /tmp,
/// which may not allow running programs), readable by the database server.
QString workDir();

/// A new empty folder inside workDir().
QString freshDir(const QString& prefix);

/// A new empty folder for database files, which a server running as its
/// own user can reach (the build tree may sit in a private home).
QString freshDatabaseDir();

/// The Firebird server the test run started, if any: SORVANTI_TEST_SERVER
/// (host or host/port). Empty when none.
QString serverHost();
/// Administrator login of that server, from ISC_USER/ISC_PASSWORD or the
/// Debian password file.
QString serverUser();
QString serverPassword();

/// True inside CI, where a missing server is a failure and not a skip.
bool inCi();

} // namespace sorvanti::test

/// Skips (or, in CI, fails) a test that needs the Firebird server.
#define SORVANTI_REQUIRE_SERVER()                                                                     \
    do {                                                                                              \
        if (sorvanti::test::serverHost().isEmpty()) {                                                 \
            if (sorvanti::test::inCi())                                                               \
                QFAIL("SORVANTI_TEST_SERVER is not set: the CI run must start a Firebird server");   \
            QSKIP("no Firebird server (set SORVANTI_TEST_SERVER)");                                  \
        }                                                                                             \
    } while (false)
