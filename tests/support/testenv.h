#pragma once

#include <QString>

#include <unistd.h>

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

/// The test run goes through the suites twice, as root and as an ordinary
/// user (SORVANTI_TEST_PASS is "root" or "unprivileged"), and each pass
/// writes to SORVANTI_PASS_LOG which cases it ran and which it left to the
/// other pass; the run checks that every case left by one ran in the other.
enum class Needs { OrdinaryUser, Root };
/// Records that the current case ran with what it needs.
void recordRan(Needs needs);
/// Records that the current case is left to the other pass and returns
/// true, or returns false when no such pass is coming.
bool leaveToOtherPass(Needs needs);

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

/// Root reads and writes files of any mode: a case about permissions runs as
/// an ordinary user. As root it is left to the unprivileged pass, or fails
/// in CI when there is none.
#define SORVANTI_REQUIRE_ORDINARY_USER(reason)                                                       \
    do {                                                                                              \
        if (::geteuid() != 0) {                                                                       \
            sorvanti::test::recordRan(sorvanti::test::Needs::OrdinaryUser);                           \
        } else if (sorvanti::test::leaveToOtherPass(sorvanti::test::Needs::OrdinaryUser)) {           \
            QSKIP(reason "; the unprivileged pass runs it");                                          \
        } else if (sorvanti::test::inCi()) {                                                          \
            QFAIL(reason "; the CI run must run this case as an ordinary user (SORVANTI_TEST_PASS)"); \
        } else {                                                                                      \
            QSKIP(reason);                                                                            \
        }                                                                                             \
    } while (false)
