#pragma once

#include <QProcess>
#include <QString>

#include "testenv.h"

namespace sorvanti::test {

/// A Firebird server of the test's own on a free port of 127.0.0.1, which
/// the test can stop, kill and start again without disturbing the shared
/// server. It runs the system's server binary as the firebird user with its
/// own configuration, lock folder and copy of the security database, so it
/// needs root.
class TestServer
{
public:
    TestServer();
    ~TestServer();
    TestServer(const TestServer&) = delete;
    TestServer& operator=(const TestServer&) = delete;

    /// Whether this machine can run one (root, the server installed).
    static bool possible();

    /// Starts the server and waits until it accepts connections; false if it
    /// did not come up.
    bool start();
    /// Asks the server to end and waits for it.
    void stop();
    /// Ends it at once, as a crash would.
    void kill();
    /// Freezes it (SIGSTOP), and returns once it is frozen: connections stay
    /// open and nothing answers, as with a frozen machine or a dead link.
    void pause();
    /// While paused: waits until a client is connected and every client has
    /// read all the server sent, so that each can only wait for the server
    /// (a login in progress, a fetch that has used up the rows it had);
    /// false if that is not so within timeoutMs.
    bool waitForClientsWaiting(int timeoutMs = 30000) const;
    /// Lets a paused server run on (SIGCONT).
    void resume();
    bool paused() const noexcept { return m_paused; }
    bool running() const;
    qint64 pid() const { return m_process.processId(); }

    /// Host part of a database string: "127.0.0.1/port".
    QString host() const;
    int port() const noexcept { return m_port; }
    /// A folder the server can create databases in.
    const QString& dataDir() const noexcept { return m_dataDir; }

private:
    QString m_root;
    QString m_dataDir;
    int m_port = 0;
    // Holds the port for this object's life against other test servers.
    int m_portLock = -1;
    bool m_paused = false;
    QProcess m_process;
};

} // namespace sorvanti::test

/// Skips (or, in CI, fails) a test that needs a server of its own.
#define SORVANTI_REQUIRE_TEST_SERVER()                                                                  \
    do {                                                                                                \
        if (sorvanti::test::TestServer::possible()) {                                                   \
            sorvanti::test::recordRan(sorvanti::test::Needs::Root);                                     \
        } else if (::geteuid() != 0 && sorvanti::test::leaveToOtherPass(sorvanti::test::Needs::Root)) { \
            QSKIP("a private Firebird server needs root; the root pass runs this case");                \
        } else {                                                                                        \
            if (sorvanti::test::inCi())                                                                 \
                QFAIL("a private Firebird server cannot be started here (root and the server needed)"); \
            QSKIP("a private Firebird server needs root and the firebird3.0-server package");           \
        }                                                                                               \
    } while (false)
