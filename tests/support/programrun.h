#pragma once

#include <QElapsedTimer>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace sorvanti::test {

/// A copy of the program in a fresh folder of its own, where its settings
/// file goes (the program reads the one beside its executable). Empty on failure.
QString installProgram(const QString& program);

/// The real program run as a process, its two outputs kept apart.
class ProgramRun final
{
public:
    enum class Display {
        None,      ///< no DISPLAY, WAYLAND_DISPLAY or QT_QPA_PLATFORM: as on a server
        Offscreen, ///< Qt's offscreen platform
    };

    /// The test's environment, with the display as asked, a private runtime
    /// folder of the run's own and the hand-over's log lines on.
    explicit ProgramRun(Display display = Display::Offscreen);
    ~ProgramRun();
    ProgramRun(const ProgramRun&) = delete;
    ProgramRun& operator=(const ProgramRun&) = delete;

    QProcessEnvironment& environment() noexcept { return m_environment; }
    /// The runtime folder the run uses (XDG_RUNTIME_DIR).
    const QString& runtimeDir() const noexcept { return m_runtimeDir; }

    void start(const QString& program, const QStringList& arguments = {});
    /// Waits until standard error holds a line starting with prefix; the
    /// line, or a null string when the program ended or the time ran out.
    QString waitForErrorLine(const QString& prefix, int timeoutMs = 30000);
    /// Waits for the end; false (and the process killed) when it does not
    /// come within timeoutMs.
    bool finish(int timeoutMs = 30000);
    /// After finish(): whether it ended by itself with this status.
    bool endedWith(int status) const;
    /// How it ended and what it printed, for a failure's message.
    QString report();
    qint64 pid() const { return m_process.processId(); }
    bool running() const { return m_process.state() != QProcess::NotRunning; }
    /// Milliseconds since start().
    qint64 elapsed() const { return m_clock.elapsed(); }

    /// Everything read so far.
    const QString& output();
    const QString& errors();

private:
    void read();

    QProcessEnvironment m_environment;
    QTemporaryDir m_runtime{QStringLiteral("/tmp/sorvanti-run-XXXXXX")};
    QString m_runtimeDir;
    QProcess m_process;
    QElapsedTimer m_clock;
    QString m_output;
    QString m_errors;
};

} // namespace sorvanti::test
