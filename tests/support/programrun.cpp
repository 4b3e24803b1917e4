/*
 * Runs a copy of the program as a child process and gathers what it prints. The constructor
 * settles the child's environment, start() hands that environment to the process and starts the
 * clock, so changes made through environment() count only before start(). Both outputs go through
 * read(), which appends what has arrived to two growing strings; a line found once can therefore
 * be found again by a later call. The destructor ends a child that is still running.
 */
#include "support/programrun.h"

#include "support/testenv.h"

#include <QFile>

#include <sys/stat.h>

namespace sorvanti::test {

QString installProgram(const QString& program)
{
    const QString exe = freshDir(QStringLiteral("install")) + QStringLiteral("/Sorvanti");
    if (!QFile::copy(program, exe))
        return {};
    QFile::setPermissions(exe, QFile::permissions(exe) | QFile::ExeOwner | QFile::ExeUser);
    return exe;
}

ProgramRun::ProgramRun(Display display)
    : m_environment(QProcessEnvironment::systemEnvironment())
{
    // Short, as a real one is: a socket's path has room for about a hundred bytes.
    m_runtime.setAutoRemove(true);
    m_runtimeDir = m_runtime.path();
    ::chmod(QFile::encodeName(m_runtimeDir).constData(), 0700);
    // Removed for both kinds of display, so that the session the test runs in cannot leak into the
    // child.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        m_environment.remove(QLatin1String(name));
    if (display == Display::Offscreen)
        m_environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    m_environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtimeDir);
    m_environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("sorvanti.handover.info=true"));
}

ProgramRun::~ProgramRun()
{
    if (running()) {
        m_process.kill();
        m_process.waitForFinished(10000);
    }
}

void ProgramRun::start(const QString& program, const QStringList& arguments)
{
    m_process.setProcessEnvironment(m_environment);
    m_clock.start();
    m_process.start(program, arguments);
    m_process.waitForStarted();
}

void ProgramRun::read()
{
    m_output += QString::fromUtf8(m_process.readAllStandardOutput());
    m_errors += QString::fromUtf8(m_process.readAllStandardError());
}

QString ProgramRun::waitForErrorLine(const QString& prefix, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        read();
        // The last piece of the split may be half a line. With "port 12" read so far and "3\n"
        // still to come, there is no "port 12\n" in the text yet, so the search goes on.
        for (const QString& line : m_errors.split(QLatin1Char('\n'))) {
            if (line.startsWith(prefix) && m_errors.contains(line + QLatin1Char('\n')))
                return line;
        }
        // Tested after the read, so the last output of a program that has ended is still searched.
        if (!running() || clock.elapsed() > timeoutMs)
            return {};
        m_process.waitForReadyRead(100);
    }
}

bool ProgramRun::finish(int timeoutMs)
{
    // waitForFinished() returns false for a process that is not running, hence the test before it.
    const bool ended = !running() || m_process.waitForFinished(timeoutMs);
    if (!ended) {
        m_process.kill();
        m_process.waitForFinished(10000);
    }
    read();
    return ended;
}

bool ProgramRun::endedWith(int status) const
{
    // The exit code means something only after a normal exit.
    return m_process.state() == QProcess::NotRunning && m_process.exitStatus() == QProcess::NormalExit
           && m_process.exitCode() == status;
}

QString ProgramRun::report()
{
    QString how;
    if (running())
        how = QStringLiteral("still running");
    else if (m_process.exitStatus() == QProcess::CrashExit)
        how = QStringLiteral("ended by a signal");
    else
        how = QStringLiteral("status %1").arg(m_process.exitCode());
    return how + QStringLiteral(" after %1 ms; stdout:\n").arg(elapsed()) + output() + QStringLiteral("stderr:\n")
           + errors();
}

const QString& ProgramRun::output()
{
    read();
    return m_output;
}

const QString& ProgramRun::errors()
{
    read();
    return m_errors;
}

} // namespace sorvanti::test
