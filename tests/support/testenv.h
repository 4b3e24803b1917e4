#pragma once

#include <QByteArray>
#include <QString>

#include <condition_variable>
#include <initializer_list>
#include <mutex>
#include <thread>
#include <vector>

#include <unistd.h>

class QObject;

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
/// (host or host/port), as host/port (3050 unless given). Empty when none.
QString serverHost();
/// Administrator login of that server, from ISC_USER/ISC_PASSWORD or the
/// Debian password file.
QString serverUser();
QString serverPassword();

/// True inside CI, where a missing server is a failure and not a skip.
bool inCi();

/// Whether the C library can load the locale (it has been generated).
bool localeInstalled(const char* name);

/// Fails the running test, naming the first locale that is not generated;
/// from initTestCase() no test function of the suite runs then.
void requireLocales(std::initializer_list<const char*> names);

/// Saves environment variables and puts each back as it was (set, even to
/// nothing, or unset) when it goes, whatever the test did in between.
class EnvGuard final
{
public:
    /// The variables the locale is read from.
    EnvGuard();
    explicit EnvGuard(std::initializer_list<const char*> names);
    ~EnvGuard();
    EnvGuard(const EnvGuard&) = delete;
    EnvGuard& operator=(const EnvGuard&) = delete;

    /// LC_ALL, LANG and the single categories, in that order.
    static const std::vector<QByteArray>& localeVariables();

private:
    struct Saved
    {
        QByteArray name;
        bool set = false;
        QByteArray value;
    };
    std::vector<Saved> m_saved;
};

/// The process's locale for the span of a scope: every locale variable is
/// restored when it goes.
class LocaleScope final
{
public:
    LocaleScope() = default;
    /// Sets LC_ALL to the locale at once; or, for a list such as
    /// "LANG=en_US.UTF-8;LC_MONETARY=pt_BR.UTF-8", exactly those variables.
    explicit LocaleScope(const QByteArray& locale);

    /// Sets the locale as the constructor does; a receiver (the window) is
    /// told of the change as the desktop would tell it.
    static void use(const char* name, QObject* receiver = nullptr);

private:
    EnvGuard m_guard;
};

/// A fresh folder standing in for the executable's: while this lives the
/// program looks for its settings file there.
class ExecutableFolder final
{
public:
    ExecutableFolder();
    ~ExecutableFolder();
    ExecutableFolder(const ExecutableFolder&) = delete;
    ExecutableFolder& operator=(const ExecutableFolder&) = delete;

    const QString& path() const noexcept { return m_path; }
    /// The settings file the program reads from this folder.
    QString settingsPath() const;
    /// Writes the settings file; false when it cannot be written.
    [[nodiscard]] bool writeSettings(const QByteArray& bytes) const;

private:
    QString m_path;
};

/// The settings file for a connection, CR LF ended as a Windows editor
/// writes it.
QByteArray settingsText(const QString& host, const QString& location, const QString& user, const QString& password);

/// Directory entries that a settings reader must survive.
enum class EntryKind {
    RegularFile, ///< holds the given bytes
    EmptyFile,
    LinkToFile, ///< a link to a file holding the bytes
    Folder,
    LinkToFolder,
    DanglingLink,
    LinkLoop,   ///< two links to each other
    Fifo,       ///< a named pipe without a writer
    Unreadable, ///< the bytes, mode 000 (root reads it all the same)
};

/// Makes the entry at path (which must not exist); the error, empty when it is made.
QString makeEntry(EntryKind kind, const QString& path, const QByteArray& bytes = {});

/// How many of this process's open descriptors lead to a file named name
/// (a settings reader must leave none open once it has read).
int openDescriptorsNamed(const QString& name);

/// Opens the writing end of a named pipe after a while, should a reader
/// block on it, so that the test fails in time instead of hanging; says
/// afterwards whether it had to.
class FifoUnblocker final
{
public:
    explicit FifoUnblocker(const QString& path, int waitMs = 5000);
    ~FifoUnblocker();
    FifoUnblocker(const FifoUnblocker&) = delete;
    FifoUnblocker& operator=(const FifoUnblocker&) = delete;

    /// True when the wait ran out, so that the reader was (or would have been) stuck.
    bool wasNeeded();

private:
    void stop();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_done = false;
    bool m_needed = false;
    std::thread m_thread;
};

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
#define SORVANTI_REQUIRE_SERVER()                                                                  \
    do {                                                                                           \
        if (sorvanti::test::serverHost().isEmpty()) {                                              \
            if (sorvanti::test::inCi())                                                            \
                QFAIL("SORVANTI_TEST_SERVER is not set: the CI run must start a Firebird server"); \
            QSKIP("no Firebird server (set SORVANTI_TEST_SERVER)");                                \
        }                                                                                          \
    } while (false)

/// Root reads and writes files of any mode: a case about permissions runs as
/// an ordinary user. As root it is left to the unprivileged pass, or fails
/// in CI when there is none.
#define SORVANTI_REQUIRE_ORDINARY_USER(reason)                                                        \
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
