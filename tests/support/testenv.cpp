/*
 * Gives the suites their surroundings: work folders, the server's login, environment and locale
 * changes, odd directory entries and a log of which pass ran which case. The two base folders are
 * made on first use and removed by routines that run when the application object is destroyed.
 * Process ids and random name parts keep suites running side by side apart. The guard classes undo
 * their changes in their destructors, so code that depends on a change must run while its guard
 * lives.
 */
#include "testenv.h"

#include "settings/settingslocation.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTest>
#include <QUuid>

#include <chrono>

#include <locale.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sorvanti::test {

namespace {

// The server runs as its own user and must reach the databases.
QString openFolder(const QString& path)
{
    // The umask limits the mode mkpath() gives, so chmod() sets it afterwards. Only the last
    // folder of the path is opened up, not parents made on the way.
    QDir().mkpath(path);
    ::chmod(QFile::encodeName(path).constData(), 0777);
    return path;
}

QString unique(const QString& folder, const QString& prefix)
{
    return folder + QLatin1Char('/') + prefix + QLatin1Char('-') + QUuid::createUuid().toString(QUuid::Id128).left(12);
}

QString databaseBase()
{
    return QDir::tempPath() + QStringLiteral("/sorvanti-tests-%1").arg(QCoreApplication::applicationPid());
}

} // namespace

QString workDir()
{
    static const QString dir = [] {
        // The parent is made in a call of its own so that it gets mode 0777 too.
        openFolder(QStringLiteral(SORVANTI_TEST_WORK_DIR));
        const QString path = openFolder(QStringLiteral(SORVANTI_TEST_WORK_DIR "/%1-%2")
                                            .arg(QCoreApplication::applicationName())
                                            .arg(QCoreApplication::applicationPid()));
        // The routine must be a plain function pointer, so the lambda captures nothing and asks
        // workDir() again; by then the static is set and simply returned.
        qAddPostRoutine([] { QDir(workDir()).removeRecursively(); });
        return path;
    }();
    return dir;
}

QString freshDir(const QString& prefix)
{
    return openFolder(unique(workDir(), prefix));
}

QString freshDatabaseDir()
{
    static const QString base = [] {
        qAddPostRoutine([] { QDir(databaseBase()).removeRecursively(); });
        return openFolder(databaseBase());
    }();
    return openFolder(unique(base, QStringLiteral("db")));
}

QString serverHost()
{
    const QString host = qEnvironmentVariable("SORVANTI_TEST_SERVER");
    // Named with its port: the suites' client configuration sends a string
    // without one to a port where nothing listens.
    if (host.isEmpty() || host.contains(QLatin1Char('/')))
        return host;
    // A bare localhost becomes localhost/3050, while localhost/3051 was returned unchanged above.
    return host + QStringLiteral("/3050");
}

namespace {

QString passwordFileValue(const QString& key)
{
    QFile file(QStringLiteral("/etc/firebird/3.0/SYSDBA.password"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QString text = QString::fromUtf8(file.readAll());
    // With MultilineOption ^ and $ match at each line, so ISC_USER="SYSDBA" and ISC_USER=SYSDBA
    // both yield SYSDBA. The caller gets an empty string for a missing key just as for a file that
    // cannot be read.
    const QRegularExpression line(QStringLiteral("^%1=\"?([^\"\\n]*)\"?$").arg(key),
                                  QRegularExpression::MultilineOption);
    const auto match = line.match(text);
    return match.hasMatch() ? match.captured(1) : QString();
}

} // namespace

QString serverUser()
{
    // The environment wins over the password file, and SYSDBA is the last resort. serverPassword()
    // looks in the same order but has no default, so its result may be empty.
    const QString env = qEnvironmentVariable("ISC_USER");
    if (!env.isEmpty())
        return env;
    const QString file = passwordFileValue(QStringLiteral("ISC_USER"));
    return file.isEmpty() ? QStringLiteral("SYSDBA") : file;
}

QString serverPassword()
{
    const QString env = qEnvironmentVariable("ISC_PASSWORD");
    return env.isEmpty() ? passwordFileValue(QStringLiteral("ISC_PASSWORD")) : env;
}

bool inCi()
{
    // Any text counts, even "0" or "false".
    return !qEnvironmentVariable("CI").isEmpty();
}

bool localeInstalled(const char* name)
{
    // newlocale() builds a separate locale object, so the check leaves the process's own locale
    // alone. The full mask means that every category must load.
    const locale_t loc = ::newlocale(LC_ALL_MASK, name, locale_t(nullptr));
    if (!loc)
        return false;
    ::freelocale(loc);
    return true;
}

void requireLocales(std::initializer_list<const char*> names)
{
    // QVERIFY2 returns at the first missing locale, but only from this function: the caller runs
    // on with the failure recorded.
    for (const char* name : names)
        QVERIFY2(localeInstalled(name),
                 qPrintable(QStringLiteral("locale %1 is not installed").arg(QLatin1String(name))));
}

const std::vector<QByteArray>& EnvGuard::localeVariables()
{
    static const std::vector<QByteArray> names = {"LC_ALL",   "LANG",       "LC_MONETARY", "LC_NUMERIC", "LC_TIME",
                                                  "LC_CTYPE", "LC_COLLATE", "LC_MESSAGES", "LANGUAGE"};
    return names;
}

EnvGuard::EnvGuard()
{
    // The flag is kept beside the value because an unset variable and one set to nothing both read
    // as empty.
    for (const QByteArray& name : localeVariables())
        m_saved.push_back({name, qEnvironmentVariableIsSet(name.constData()), qgetenv(name.constData())});
}

EnvGuard::EnvGuard(std::initializer_list<const char*> names)
{
    for (const char* name : names)
        m_saved.push_back({name, qEnvironmentVariableIsSet(name), qgetenv(name)});
}

EnvGuard::~EnvGuard()
{
    // Guards that overlap must end in reverse order of their making, or the older values are
    // overwritten by those the later guard saved.
    for (const Saved& v : m_saved) {
        if (v.set)
            qputenv(v.name.constData(), v.value);
        else
            qunsetenv(v.name.constData());
    }
}

namespace {

// A name sets LC_ALL; "LANG=en_US.UTF-8;LC_MONETARY=pt_BR.UTF-8" sets those
// variables alone, as a session that mixes the categories does.
void setLocaleVariables(const QByteArray& locale)
{
    if (!locale.contains('=')) {
        // LC_ALL overrides the other categories, so they can stay as they are.
        qputenv("LC_ALL", locale);
        return;
    }
    // A leftover LC_ALL would override the listed settings, and any other leftover would mix into
    // them, so all are cleared first.
    for (const QByteArray& name : EnvGuard::localeVariables())
        qunsetenv(name.constData());
    for (const QByteArray& setting : locale.split(';')) {
        // "LC_MONETARY=pt_BR.UTF-8" splits at index 11 into the name LC_MONETARY and the value
        // pt_BR.UTF-8.
        const qsizetype equals = setting.indexOf('=');
        qputenv(setting.left(equals).constData(), setting.mid(equals + 1));
    }
}

} // namespace

// The guard member is constructed before this body runs, so it has saved the old values by the
// time they change.
LocaleScope::LocaleScope(const QByteArray& locale)
{
    setLocaleVariables(locale);
}

// Being static, this saves nothing itself: a LocaleScope or EnvGuard must be alive for the old
// values to come back. sendEvent() delivers at once, so the receiver has handled the change on
// return and the event can live on the stack.
void LocaleScope::use(const char* name, QObject* receiver)
{
    setLocaleVariables(name);
    if (receiver) {
        QEvent change(QEvent::LocaleChange);
        QCoreApplication::sendEvent(receiver, &change);
    }
}

ExecutableFolder::ExecutableFolder()
    : m_path(freshDir(QStringLiteral("exe")))
{
    setExecutableFilePathForTesting(m_path + QStringLiteral("/Sorvanti"));
}

ExecutableFolder::~ExecutableFolder()
{
    // Clears the path instead of restoring an earlier one, so two of these objects should not
    // overlap.
    setExecutableFilePathForTesting(QString());
}

QString ExecutableFolder::settingsPath() const
{
    return settingsFilePath(m_path + QStringLiteral("/Sorvanti"));
}

bool ExecutableFolder::writeSettings(const QByteArray& bytes) const
{
    QFile file(settingsPath());
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

QByteArray settingsText(const QString& host, const QString& location, const QString& user, const QString& password)
{
    // The four-argument arg() replaces all places in one pass, so a password that contains %1 is
    // kept as it is.
    return QStringLiteral("[Configuracao]\r\nHost=%1\r\nlocal=%2\r\nUsuario=%3\r\nSenha=%4\r\n")
        .arg(host, location, user, password)
        .toUtf8();
}

namespace {

bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

} // namespace

QString makeEntry(EntryKind kind, const QString& path, const QByteArray& bytes)
{
    const QByteArray encoded = QFile::encodeName(path);
    // Links point to this neighbour, so its name must be free as well. DanglingLink never creates
    // it.
    const QString beside = path + QStringLiteral(".target");
    bool made = false;
    switch (kind) {
    case EntryKind::RegularFile: made = writeBytes(path, bytes); break;
    case EntryKind::EmptyFile: made = writeBytes(path, {}); break;
    case EntryKind::LinkToFile: made = writeBytes(beside, bytes) && QFile::link(beside, path); break;
    case EntryKind::Folder: made = QDir().mkdir(path); break;
    case EntryKind::LinkToFolder: made = QDir().mkdir(beside) && QFile::link(beside, path); break;
    case EntryKind::DanglingLink: made = QFile::link(beside, path); break;
    // A symbolic link may name a target that does not exist, so the first link dangles until the
    // second closes the loop.
    case EntryKind::LinkLoop: made = QFile::link(beside, path) && QFile::link(path, beside); break;
    case EntryKind::Fifo: made = ::mkfifo(encoded.constData(), 0600) == 0; break;
    case EntryKind::Unreadable:
        // The bytes go in first, since an ordinary user could not open the file for writing once
        // its permissions are gone.
        made = writeBytes(path, bytes) && QFile::setPermissions(path, QFileDevice::Permissions());
        break;
    }
    return made ? QString() : QStringLiteral("cannot make %1").arg(path);
}

int openDescriptorsNamed(const QString& name)
{
    int count = 0;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    // QDir::System keeps links that seem broken, such as those to pipes and sockets, in the
    // listing. Only the last part of the target is compared, and a file open twice counts twice.
    for (const QFileInfo& fd : fds.entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot))
        count += QFileInfo(fd.symLinkTarget()).fileName() == name;
    return count;
}

// The thread starts inside the initialiser list and uses the mutex, condition and flags at once,
// so m_thread must stay the last member declared.
FifoUnblocker::FifoUnblocker(const QString& path, int waitMs)
    : m_thread([this, encoded = QFile::encodeName(path), waitMs] {
        std::unique_lock lock(m_mutex);
        // The predicate covers a stop() that came before the wait began as well as spurious
        // wake-ups; true means stopped in time.
        if (m_wake.wait_for(lock, std::chrono::milliseconds(waitMs), [this] { return m_done; }))
            return;
        m_needed = true;
        // Without O_NONBLOCK this open would itself hang when no reader is there; with it the call
        // fails instead. A reader blocked in open() is let go, and closing straight away gives it
        // end of file.
        const int fd = ::open(encoded.constData(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0)
            ::close(fd);
    })
{
}

FifoUnblocker::~FifoUnblocker()
{
    stop();
}

bool FifoUnblocker::wasNeeded()
{
    // Joining first makes m_needed final and readable without the lock. It also ends the watch, so
    // call this only after the reader has returned.
    stop();
    return m_needed;
}

void FifoUnblocker::stop()
{
    {
        // The lock is released before the join, because the thread needs the mutex to wake up and
        // finish; holding it would deadlock.
        std::lock_guard lock(m_mutex);
        m_done = true;
    }
    m_wake.notify_one();
    // wasNeeded() may have joined already, and the destructor calls stop() again.
    if (m_thread.joinable())
        m_thread.join();
}

namespace {

QString passName()
{
    return qEnvironmentVariable("SORVANTI_TEST_PASS");
}

void writePassLog(const char* outcome, Needs needs)
{
    const QString log = qEnvironmentVariable("SORVANTI_PASS_LOG");
    if (log.isEmpty() || passName().isEmpty())
        return;
    QFile file(log);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return;
    // A line reads, for example, "unprivileged left root tst_server::restart()": pass, outcome,
    // need, suite, function and data tag, which is empty without a data row.
    const QByteArray line = passName().toUtf8() + ' ' + outcome + ' ' + (needs == Needs::Root ? "root " : "user ")
                            + QCoreApplication::applicationName().toUtf8() + "::" + QTest::currentTestFunction() + '('
                            + QByteArray(QTest::currentDataTag() ? QTest::currentDataTag() : "") + ")\n";
    // One write, so lines of suites running side by side do not mix.
    file.write(line);
}

} // namespace

void recordRan(Needs needs)
{
    writePassLog("ran", needs);
}

bool leaveToOtherPass(Needs needs)
{
    // This is the pass that cannot run the case, so the case is left only when the current pass is
    // that one. With no log to record it in, the answer is false and the caller decides between
    // skipping and failing.
    const QString other = needs == Needs::Root ? QStringLiteral("unprivileged") : QStringLiteral("root");
    if (passName() != other || qEnvironmentVariable("SORVANTI_PASS_LOG").isEmpty())
        return false;
    writePassLog("left", needs);
    return true;
}

} // namespace sorvanti::test
