// The search measured side by side: the real window, a plain fetch loop on
// the client API (the floor) and isql-fb, over each way to the database;
// then what the rows cost in memory and what the grid's Ctrl+End and the
// total's refresh after a post, copying every row to the clipboard and
// sorting by each column cost at a thousand rows and at all of them, and
// saving the rows of the small search and of all as a PDF.
//
//   sorvanti-bench --way NAME=DATABASE ... [--cache NAME=DATABASE ...] --small DATABASE
//                  [--runs N] [--selective TEXT] [--isql PROGRAM] [--server-pid PID]
//
// DATABASE is a file path (embedded) or host[/port]:path. The first way also
// runs the grid figures, on its database and on --small. --cache names a
// copy whose header asks for 2048 pages, to set beside the way's own.
// --server-pid names the server of the remote way, stopped (SIGSTOP) a
// moment for the figure of a cancel on a server that does not answer.
// ISC_USER and ISC_PASSWORD give the login. bench/run prepares all of it.

#include "floor.h"
#include "sorting.h"

#include "core/exceptions.h"
#include "core/win1252.h"
#include "payments/paymentmodel.h"
#include "payments/paymentrows.h"
#include "payments/paymentsearch.h"
#include "settings/settingslocation.h"
#include "ui/listprinter.h"
#include "ui/mainwindow.h"
#include "ui/shell/application.h"

#include <QClipboard>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QUuid>

#include <algorithm>
#include <array>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <unistd.h>

using namespace sorvanti;

namespace {

// The query's text as the window sends it; taken from the window itself.
QByteArray g_sql;
QByteArray inWin1252(const QString& text);

const char kIsqlSql[] =
    "SELECT * FROM  PAGAMENTOS INNER JOIN CLIENTES\nON\nPAGAMENTOS.ID_CLIENTE = CLIENTES.ID\nWHERE\nNOME LIKE ?";

/// The text the window's query sends.
QByteArray windowSql()
{
    return inWin1252(payments::paymentQueryText());
}

struct Way
{
    QString name;
    QString database;
    QString cacheCopy;
};

struct Options
{
    std::vector<Way> ways;
    QString small;
    int runs = 7;
    QString selective = QStringLiteral("ASSUNÇÃO");
    QString isql = QStringLiteral("isql-fb");
    QString user;
    QString password;
    /// The server of the tcp way, to stop (SIGSTOP) for the cancel figure.
    qint64 serverPid = 0;
};

using Clock = std::chrono::steady_clock;

double since(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

struct Stats
{
    double median = 0, min = 0, max = 0;
};

Stats stats(std::vector<double> v)
{
    if (v.empty())
        return {};
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    const double median = n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    return {median, v.front(), v.back()};
}

/// "median [min-max]" in the unit's scale.
QString shown(const std::vector<double>& v, double scale = 1, int decimals = 3)
{
    if (v.empty())
        return QStringLiteral("-");
    const Stats s = stats(v);
    return QStringLiteral("%1 [%2-%3]")
        .arg(s.median * scale, 0, 'f', decimals)
        .arg(s.min * scale, 0, 'f', decimals)
        .arg(s.max * scale, 0, 'f', decimals);
}

std::size_t residentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? std::size_t(fields[1].toULongLong()) * std::size_t(::sysconf(_SC_PAGESIZE)) : 0;
}

void settle()
{
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

/// A box the window shows means the search failed: it is closed at once (a
/// modal box would stop the run) and what it said is kept.
class BoxWatch
{
public:
    BoxWatch()
    {
        m_timer.setInterval(50);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal)
                return;
            if (auto* box = qobject_cast<QMessageBox*>(modal))
                m_text = box->text();
            else
                m_text = modal->windowTitle();
            modal->close();
        });
        m_timer.start();
    }
    /// Throws what a box said since the last call.
    void check()
    {
        if (!m_text.isEmpty())
            throw std::runtime_error("the window reported: " + std::exchange(m_text, QString()).toStdString());
    }

private:
    QTimer m_timer;
    QString m_text;
};

BoxWatch* g_boxes = nullptr;

/// A timer on the GUI thread that keeps its worst lateness: how long the
/// thread was kept from its event loop while it ran.
class StallWatch
{
public:
    StallWatch()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(kIntervalMs);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const auto now = Clock::now();
            const double late = std::chrono::duration<double>(now - m_last).count() - kIntervalMs / 1000.0;
            m_worst = std::max(m_worst, late);
            m_last = now;
        });
    }
    void start()
    {
        m_worst = 0;
        m_last = Clock::now();
        m_timer.start();
    }
    /// Seconds.
    double stop()
    {
        m_timer.stop();
        return m_worst;
    }

private:
    static constexpr int kIntervalMs = 5;
    QTimer m_timer;
    Clock::time_point m_last;
    double m_worst = 0;
};

/// The window as the user starts it, on a settings file of its own, driven
/// through its controls.
class Program
{
public:
    Program(const QString& database, const Options& options)
        : m_dir(QDir::tempPath() + QStringLiteral("/sorvanti-bench-exe-")
                + QUuid::createUuid().toString(QUuid::Id128).left(8))
    {
        QDir().mkpath(m_dir);
        const qsizetype colon = database.indexOf(QLatin1Char(':'));
        const QString host = colon < 0 ? QString() : database.left(colon);
        const QString local = colon < 0 ? database : database.mid(colon + 1);
        QFile ini(m_dir + QStringLiteral("/Sorvanti.INI"));
        if (!ini.open(QIODevice::WriteOnly))
            throw std::runtime_error("cannot write the settings file");
        ini.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        ini.write(QStringLiteral("[Configuracao]\r\nHost=%1\r\nlocal=%2\r\nUsuario=%3\r\nSenha=%4\r\n")
                      .arg(host, local, options.user, host.isEmpty() ? QString() : options.password)
                      .toUtf8());
        ini.close();
        setExecutableFilePathForTesting(m_dir + QStringLiteral("/Sorvanti"));
        window = std::make_unique<ui::MainWindow>();
        window->show();
        settle();
        // The start-up box says the window did not connect.
        g_boxes->check();
        m_searchBox = window->findChild<QLineEdit*>(QStringLiteral("Edit1"));
        m_button = window->findChild<QPushButton*>(QStringLiteral("BitBtn1"));
        m_totalBox = window->findChild<QLineEdit*>(QStringLiteral("Edit2"));
        m_grid = window->findChild<QTableView*>(QStringLiteral("DBGrid1"));
        if (!m_searchBox || !m_button || !m_totalBox || !m_grid)
            throw std::runtime_error("the window lacks a control the benchmark drives");
    }
    ~Program()
    {
        window.reset();
        setExecutableFilePathForTesting(QString());
        QDir(m_dir).removeRecursively();
    }

    qint64 rows() const { return m_grid->model()->rowCount(); }
    QTableView& grid() const { return *m_grid; }

    void waitIdle()
    {
        while (window->isSearching())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }

    /// Starts the search for text and presses Esc after `after` seconds
    /// (at once for 0), where the keyboard sends it; runs beforeEsc just
    /// before. The time from Esc to the window idle again, or a negative
    /// value when the search had ended first.
    double cancelAfter(const QString& text, double after, const std::function<void()>& beforeEsc = {})
    {
        m_searchBox->setText(text);
        settle();
        const QString totalBefore = m_totalBox->text();
        QTest::mouseClick(m_button, Qt::LeftButton);
        if (after > 0) {
            QEventLoop wait;
            QTimer::singleShot(int(after * 1000), &wait, &QEventLoop::quit);
            QObject::connect(window.get(), &ui::MainWindow::searchEnded, &wait, &QEventLoop::quit);
            wait.exec();
        }
        if (!window->isSearching()) {
            g_boxes->check();
            return -1;
        }
        if (beforeEsc)
            beforeEsc();
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : window.get();
        const auto start = Clock::now();
        QTest::keyClick(target, Qt::Key_Escape);
        waitIdle();
        const double seconds = since(start);
        settle();
        g_boxes->check();
        if (rows() != 0 || m_totalBox->text() != totalBefore)
            throw std::runtime_error("a cancelled search changed the grid or the total");
        return seconds;
    }

    /// From the click on the button to the rows held and the total in its
    /// box; the painting that follows is timed on its own, into paint, and
    /// the GUI thread's longest stall meanwhile goes into stall.
    double search(const QString& text, qint64 expectedRows, double* paint = nullptr, double* stall = nullptr)
    {
        m_searchBox->setText(text);
        settle();
        StallWatch watch;
        watch.start();
        const auto start = Clock::now();
        QTest::mouseClick(m_button, Qt::LeftButton);
        waitIdle();
        const double seconds = since(start);
        const double worst = watch.stop();
        if (stall)
            *stall = worst;
        const auto painting = Clock::now();
        settle();
        if (paint)
            *paint = since(painting);
        g_boxes->check();
        if (rows() != expectedRows)
            throw std::runtime_error("the window holds another number of rows than the floor read");
        if (expectedRows > 0 && m_totalBox->text().isEmpty())
            throw std::runtime_error("no total after the search");
        return seconds;
    }

    /// Ctrl+End from the first row, until the last one is current and painted.
    double ctrlEnd()
    {
        m_grid->setFocus();
        QTest::keyClick(m_grid, Qt::Key_Home, Qt::ControlModifier);
        settle();
        const auto start = Clock::now();
        QTest::keyClick(m_grid, Qt::Key_End, Qt::ControlModifier);
        settle();
        const double seconds = since(start);
        g_boxes->check();
        if (m_grid->currentIndex().row() != rows() - 1)
            throw std::runtime_error("Ctrl+End did not reach the last row");
        return seconds;
    }

    /// Types a new VALOR into the current row (the last, after ctrlEnd),
    /// then posts it by moving up a row, until the total box shows the new
    /// sum and the window is painted.
    double postValue()
    {
        const QString before = m_totalBox->text();
        const int row = m_grid->currentIndex().row();
        const QModelIndex valor = m_grid->model()->index(row, 3);
        const QString was = valor.data(Qt::EditRole).toString();
        QTest::keyClick(m_grid, Qt::Key_End);
        for (const char* typed : {"1", "2"}) {
            QTest::keyClick(m_grid, Qt::Key_F2);
            QTest::keyClicks(QApplication::focusWidget(), QString::fromLatin1(typed));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            if (valor.data(Qt::EditRole).toString() != was)
                break;
        }
        settle();
        const auto start = Clock::now();
        QTest::keyClick(m_grid, Qt::Key_Up);
        settle();
        const double seconds = since(start);
        g_boxes->check();
        if (m_totalBox->text() == before)
            throw std::runtime_error("the total did not change after the post");
        return seconds;
    }

    /// "Copiar todas as linhas" from the grid's context menu, until the
    /// clipboard holds the text (a line per row and the titles).
    double copyAllRows()
    {
        auto* menu = m_grid->findChild<QMenu*>(QStringLiteral("GridMenu"));
        QAction* copyAll = nullptr;
        for (QAction* action : menu ? menu->actions() : QList<QAction*>()) {
            if (action->text() == QStringLiteral("Copiar todas as linhas"))
                copyAll = action;
        }
        if (!copyAll)
            throw std::runtime_error("the grid's menu lacks \"Copiar todas as linhas\"");
        QGuiApplication::clipboard()->clear();
        settle();
        const auto start = Clock::now();
        copyAll->trigger();
        const double seconds = since(start);
        g_boxes->check();
        if (QGuiApplication::clipboard()->text().count(QLatin1Char('\n')) != rows() + 1)
            throw std::runtime_error("the clipboard does not hold every row");
        QGuiApplication::clipboard()->clear();
        return seconds;
    }

    /// "Salvar como PDF…" of the rows shown, to a file of the run's own, from
    /// the start until the file is whole; the GUI thread's longest stall and
    /// the resident memory's growth at its highest meanwhile.
    double savePdf(double& stall, double& growth)
    {
        const QString path = m_dir + QStringLiteral("/lista.pdf");
        QFile::remove(path);
        settle();
        const std::size_t before = residentBytes();
        std::size_t highest = before;
        QTimer sample;
        sample.setInterval(20);
        QObject::connect(&sample, &QTimer::timeout, [&highest] { highest = std::max(highest, residentBytes()); });
        sample.start();
        StallWatch watch;
        watch.start();
        const auto start = Clock::now();
        window->printer().writePdf(path);
        const double seconds = since(start);
        stall = watch.stop();
        sample.stop();
        growth = double(std::max(highest, residentBytes()) - before);
        g_boxes->check();
        if (QFileInfo(path).size() == 0)
            throw std::runtime_error("no PDF was written");
        QFile::remove(path);
        return seconds;
    }

    /// Bytes the rows of the last search hold.
    std::size_t rowBytes() const
    {
        const auto* model = window->findChild<payments::PaymentModel*>();
        return model ? model->rows().memoryBytes() : 0;
    }

    std::unique_ptr<ui::MainWindow> window;

private:
    QString m_dir;
    QLineEdit* m_searchBox = nullptr;
    QPushButton* m_button = nullptr;
    QLineEdit* m_totalBox = nullptr;
    QTableView* m_grid = nullptr;
};

QByteArray inWin1252(const QString& text)
{
    return win1252::encode(text).value_or(QByteArray());
}

QString pattern(const QString& text)
{
    return QLatin1Char('%') + text + QLatin1Char('%');
}

/// The same search through isql-fb, its output thrown away.
class Isql
{
public:
    Isql(const Options& options, const QString& database, const QString& text)
        : m_program(options.isql)
        , m_database(database)
        , m_script(QDir::tempPath() + QStringLiteral("/sorvanti-bench-")
                   + QUuid::createUuid().toString(QUuid::Id128).left(8) + QStringLiteral(".sql"))
    {
        QFile file(m_script);
        if (!file.open(QIODevice::WriteOnly))
            throw std::runtime_error("cannot write the isql script");
        // The usual way writes the pattern into the text.
        QString sql = QString::fromLatin1(kIsqlSql);
        sql.replace(QLatin1Char('?'), QLatin1Char('\'') + pattern(text) + QLatin1Char('\''));
        file.write(inWin1252(QStringLiteral("SET TRANSACTION READ ONLY ISOLATION LEVEL READ COMMITTED;\n") + sql
                             + QStringLiteral(";\nCOMMIT;\n")));
        m_env = QProcessEnvironment::systemEnvironment();
        m_env.insert(QStringLiteral("ISC_USER"), options.user);
        m_env.insert(QStringLiteral("ISC_PASSWORD"), options.password);
    }
    ~Isql() { QFile::remove(m_script); }

    double run()
    {
        QProcess process;
        process.setProcessEnvironment(m_env);
        process.setStandardInputFile(QProcess::nullDevice());
        process.setStandardOutputFile(QProcess::nullDevice());
        const auto start = Clock::now();
        process.start(m_program, {QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("-ch"),
                                  QStringLiteral("WIN1252"), QStringLiteral("-i"), m_script, m_database});
        if (!process.waitForStarted(10000))
            throw std::runtime_error("cannot start " + m_program.toStdString());
        process.waitForFinished(-1);
        const double seconds = since(start);
        // isql-fb says this of its own idle transaction as it leaves.
        const QByteArray errors = process.readAllStandardError().replace("Rolling back work.", "").trimmed();
        if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0 || !errors.isEmpty())
            throw std::runtime_error("isql-fb failed: " + errors.toStdString());
        return seconds;
    }

private:
    QString m_program;
    QString m_database;
    QString m_script;
    QProcessEnvironment m_env;
};

struct SearchFigures
{
    QString text;
    qint64 rows = 0;
    std::vector<double> program, paint, floor, isql, ratio, stall;
};

struct CancelFigures
{
    /// Esc to idle, by the point of the search it was pressed at (seconds).
    std::map<double, std::vector<double>> byPoint;
    /// With the server stopped (SIGSTOP): before the search, in mid-fetch.
    std::vector<double> stoppedIdle, stoppedFetch;
    int missed = 0;
};

struct WayFigures
{
    QString name;
    std::vector<SearchFigures> searches;
    qint64 rows = 0;
    double residentPerRow = 0, storePerRow = 0, payloadPerRow = 0;
    std::vector<double> floorSmallCache, floorOwnCache;
    CancelFigures cancel;
};

struct GridFigures
{
    qint64 rows = 0;
    std::vector<double> ctrlEnd, post, copy;
    /// By column: the click on its title, the plain sort beside it, their ratio.
    std::array<std::vector<double>, 4> sortClick, sortPlain, sortRatio;
};

struct PdfFigures
{
    qint64 rows = 0;
    std::vector<double> seconds, stall, growth;
};

struct Figures
{
    std::vector<PdfFigures> pdf; // the small search, then all
    std::vector<WayFigures> ways;
    std::vector<GridFigures> grid; // few rows, then all
};

void gridRound(Program& program, GridFigures& grid)
{
    // The rows in the server's order, as a search leaves them: a sort first
    // would scatter the copy's reads of the names.
    grid.copy.push_back(program.copyAllRows());
    grid.ctrlEnd.push_back(program.ctrlEnd());
    grid.post.push_back(program.postValue());
    // Two clicks on each title: ascending, then descending.
    for (int column = 0; column < int(grid.sortClick.size()); ++column) {
        for (int click = 0; click < 2; ++click) {
            const bench::SortClick s = bench::clickTitle(program.grid(), column);
            grid.sortClick[std::size_t(column)].push_back(s.click);
            grid.sortPlain[std::size_t(column)].push_back(s.plain);
            grid.sortRatio[std::size_t(column)].push_back(s.click / s.plain);
        }
    }
}

/// What the rows of the "" search hold, in a process of their own that has
/// done nothing before but read them once through the floor (which fills
/// the embedded engine's page cache): resident memory after the window's
/// search against before it.
int memoryChild(const QString& database, const Options& options)
{
    bench::Floor floor(database, options.user, options.password, "WIN1252");
    const bench::FloorResult all = floor.run(g_sql, inWin1252(pattern(QString())));
    Program program(database, options);
    settle();
    const std::size_t before = residentBytes();
    program.search(QString(), all.rows);
    settle();
    const std::size_t after = residentBytes();
    const double rows = double(std::max<qint64>(all.rows, 1));
    std::printf("%.2f %.2f %.2f\n", (double(after) - double(before)) / rows, double(program.rowBytes()) / rows,
                double(all.payloadBytes) / rows);
    return 0;
}

void heldMemory(const QString& database, WayFigures& out)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--memory"), database});
    if (!child.waitForFinished(-1) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
        throw std::runtime_error("the memory measurement failed");
    const QList<QByteArray> f = child.readAllStandardOutput().trimmed().split(' ');
    if (f.size() != 3)
        throw std::runtime_error("the memory measurement said nothing");
    out.residentPerRow = f[0].toDouble();
    out.storePerRow = f[1].toDouble();
    out.payloadPerRow = f[2].toDouble();
}

WayFigures measureWay(const Way& way, const Options& options, GridFigures* grid, std::vector<PdfFigures>* pdf)
{
    WayFigures out;
    out.name = way.name;
    const QByteArray& sql = g_sql;
    const QStringList texts{QString(), options.selective};
    std::fprintf(stderr, "%s: %s\n", qPrintable(way.name), qPrintable(way.database));

    // First, while this process holds no attachment: the embedded engine
    // lets one process at a time have the file.
    heldMemory(way.database, out);

    auto floor = std::make_unique<bench::Floor>(way.database, options.user, options.password, "WIN1252");
    std::map<QString, bench::FloorResult> reference;
    for (const QString& text : texts)
        reference[text] = floor->run(sql, inWin1252(pattern(text))); // also fills the page cache

    out.rows = reference[QString()].rows;

    auto program = std::make_unique<Program>(way.database, options);
    program->search(QString(), out.rows); // the window's first search, not counted

    for (const QString& text : texts) {
        SearchFigures s;
        s.text = text;
        s.rows = reference[text].rows;
        for (int r = 0; r < options.runs; ++r) {
            // Each goes first in every other pair, so that a drift of the
            // machine's speed weighs on both alike.
            double floorSeconds = 0;
            auto runFloor = [&] {
                const auto start = Clock::now();
                const bench::FloorResult f = floor->run(sql, inWin1252(pattern(text)));
                floorSeconds = since(start);
                if (f.rows != s.rows || f.checksum != reference[text].checksum)
                    throw std::runtime_error("the floor read other rows in another run");
            };
            double paint = 0;
            double stall = 0;
            if (r % 2 == 0)
                runFloor();
            const double programSeconds = program->search(text, s.rows, &paint, &stall);
            if (r % 2 == 1)
                runFloor();
            s.stall.push_back(stall);
            s.paint.push_back(paint);
            s.floor.push_back(floorSeconds);
            s.program.push_back(programSeconds);
            s.ratio.push_back(programSeconds / floorSeconds);
            if (grid && text.isEmpty())
                gridRound(*program, *grid);
            std::fprintf(stderr, "  \"%s\" run %d: program %.3f s, floor %.3f s\n", qPrintable(text), r + 1,
                         programSeconds, floorSeconds);
        }
        out.searches.push_back(std::move(s));
    }
    if (grid)
        grid->rows = out.rows;
    if (pdf) {
        // A PDF of the small search and of everything; the big one takes a
        // while, so it runs at most three times.
        for (const SearchFigures& s : {out.searches.back(), out.searches.front()}) {
            PdfFigures p;
            p.rows = s.rows;
            for (int r = 0; r < (s.rows > 100000 ? std::min(options.runs, 3) : options.runs); ++r) {
                program->search(s.text, s.rows);
                double stall = 0, growth = 0;
                p.seconds.push_back(program->savePdf(stall, growth));
                p.stall.push_back(stall);
                p.growth.push_back(growth);
                std::fprintf(stderr, "  PDF of %lld rows: %.2f s\n", s.rows, p.seconds.back());
            }
            pdf->push_back(std::move(p));
        }
    }

    // Esc at points of the "" search, as fractions of its usual length.
    const double length = stats(out.searches.front().program).median;
    for (int r = 0; r < options.runs; ++r) {
        for (const double point : {0.0, 0.25, 0.5, 0.75, 0.95}) {
            const double seconds = program->cancelAfter(QString(), point * length);
            if (seconds < 0)
                ++out.cancel.missed;
            else
                out.cancel.byPoint[point].push_back(seconds);
            program->search(QString(), out.rows);
        }
    }
    const bool remote = way.database.contains(QLatin1Char(':'));
    if (remote && options.serverPid > 0) {
        const auto pid = pid_t(options.serverPid);
        for (int r = 0; r < std::min(options.runs, 3); ++r) {
            // Stopped while the window was idle: the search hangs from its first request.
            ::kill(pid, SIGSTOP);
            double seconds = program->cancelAfter(QString(), 0.3);
            ::kill(pid, SIGCONT);
            if (seconds >= 0)
                out.cancel.stoppedIdle.push_back(seconds);
            program->search(QString(), out.rows);
            // Stopped in mid-fetch.
            seconds = program->cancelAfter(QString(), 0.5 * length, [pid] {
                ::kill(pid, SIGSTOP);
                QTest::qWait(100);
            });
            ::kill(pid, SIGCONT);
            if (seconds >= 0)
                out.cancel.stoppedFetch.push_back(seconds);
            else
                ++out.cancel.missed;
            program->search(QString(), out.rows);
        }
    }

    if (!way.cacheCopy.isEmpty()) {
        bench::Floor small(way.cacheCopy, options.user, options.password, "WIN1252");
        const QByteArray all = inWin1252(pattern(QString()));
        small.run(sql, all);
        for (int r = 0; r < options.runs; ++r) {
            auto start = Clock::now();
            small.run(sql, all);
            out.floorSmallCache.push_back(since(start));
            start = Clock::now();
            floor->run(sql, all);
            out.floorOwnCache.push_back(since(start));
        }
    }

    // The embedded engine holds the file for as long as this process is
    // attached, and isql-fb is another process: let it go first. Over TCP the
    // floor stays attached, so the server keeps its cache for isql-fb too.
    program.reset();
    const bool embedded = !way.database.contains(QLatin1Char(':'));
    if (embedded)
        floor.reset();
    for (SearchFigures& s : out.searches) {
        Isql isql(options, way.database, s.text);
        for (int r = 0; r < options.runs; ++r)
            s.isql.push_back(isql.run());
    }
    return out;
}

GridFigures measureSmallGrid(const Options& options)
{
    GridFigures grid;
    bench::Floor floor(options.small, options.user, options.password, "WIN1252");
    grid.rows = floor.run(g_sql, inWin1252(pattern(QString()))).rows;
    Program program(options.small, options);
    for (int r = 0; r < std::max(options.runs, 5); ++r) {
        program.search(QString(), grid.rows);
        gridRound(program, grid);
    }
    return grid;
}

double medianRatio(const std::vector<double>& v)
{
    return stats(v).median;
}

void print(const Figures& f, const Options& options)
{
    std::printf("Query, as the window and the floor send it: %s\n",
                QString::fromLatin1(g_sql).replace(QLatin1Char('\n'), QLatin1Char(' ')).toUtf8().constData());
    std::printf("Each figure: median [min-max] of %d runs, seconds unless marked; program/floor is the median of\n"
                "the ratios of runs made side by side, each of the two first in every other pair.\n\n",
                options.runs);
    std::printf("%-9s %-11s %9s  %-24s %-24s %-24s %-19s %s\n", "way", "search", "rows", "program", "floor", "isql-fb",
                "program/floor", "then painting, ms");
    for (const WayFigures& w : f.ways) {
        for (const SearchFigures& s : w.searches) {
            // Padded as characters, not bytes, for the accented search.
            const QString label = (QLatin1Char('"') + s.text + QLatin1Char('"')).leftJustified(11);
            std::printf("%-9s %s %9lld  %-24s %-24s %-24s %-19s %s\n", qPrintable(w.name), label.toUtf8().constData(),
                        s.rows, qPrintable(shown(s.program)), qPrintable(shown(s.floor)), qPrintable(shown(s.isql)),
                        qPrintable(shown(s.ratio, 1, 2)), qPrintable(shown(s.paint, 1000, 1)));
        }
    }
    std::printf("\nFloor of the \"\" search by page cache (pages in the database header):\n");
    std::printf("%-9s %-24s %-24s %s\n", "way", "2048 pages", "16384 pages", "2048/16384");
    for (const WayFigures& w : f.ways) {
        if (w.floorSmallCache.empty())
            continue;
        std::printf("%-9s %-24s %-24s %.2f\n", qPrintable(w.name), qPrintable(shown(w.floorSmallCache)),
                    qPrintable(shown(w.floorOwnCache)),
                    stats(w.floorSmallCache).median / stats(w.floorOwnCache).median);
    }
    std::printf("\nMemory held after the \"\" search, bytes per row (a fresh process, against before the search):\n");
    std::printf("%-9s %9s  %-18s %-14s %s\n", "way", "rows", "resident growth", "row store", "raw payload");
    for (const WayFigures& w : f.ways)
        std::printf("%-9s %9lld  %-18.1f %-14.1f %.1f\n", qPrintable(w.name), w.rows, w.residentPerRow, w.storePerRow,
                    w.payloadPerRow);
    std::printf("\nThe GUI thread's longest stall during the \"\" search, and from Esc to the window idle again\n"
                "(milliseconds; Esc at a fraction of the search's usual length, where the keyboard sends it):\n");
    std::printf("%-9s %-24s", "way", "GUI stall");
    for (const double point : {0.0, 0.25, 0.5, 0.75, 0.95})
        std::printf(" %-22s", qPrintable(QStringLiteral("Esc at %1").arg(point)));
    std::printf(" %s\n", "missed");
    for (const WayFigures& w : f.ways) {
        std::printf("%-9s %-24s", qPrintable(w.name), qPrintable(shown(w.searches.front().stall, 1000, 1)));
        for (const double point : {0.0, 0.25, 0.5, 0.75, 0.95}) {
            const auto it = w.cancel.byPoint.find(point);
            std::printf(" %-22s",
                        qPrintable(it == w.cancel.byPoint.end() ? QStringLiteral("-") : shown(it->second, 1000, 1)));
        }
        std::printf(" %d\n", w.cancel.missed);
    }
    for (const WayFigures& w : f.ways) {
        if (!w.cancel.stoppedIdle.empty() || !w.cancel.stoppedFetch.empty())
            std::printf("%-9s server stopped (SIGSTOP): Esc to idle %s before the search, %s in mid-fetch\n",
                        qPrintable(w.name), qPrintable(shown(w.cancel.stoppedIdle, 1000, 1)),
                        qPrintable(shown(w.cancel.stoppedFetch, 1000, 1)));
    }
    std::printf("\nGrid, on the first way (milliseconds, each right after a search):\n");
    std::printf("%9s  %-24s %-24s %s\n", "rows", "Ctrl+End", "post VALOR to new total", "Copiar todas as linhas");
    for (const GridFigures& g : f.grid)
        std::printf("%9lld  %-24s %-24s %s\n", g.rows, qPrintable(shown(g.ctrlEnd, 1000, 2)),
                    qPrintable(shown(g.post, 1000, 2)), qPrintable(shown(g.copy, 1000, 1)));

    std::printf("\nSorting, on the first way (milliseconds: the GUI thread from the click on a title to the rows\n"
                "painted, ascending and descending; std::stable_sort of the same keys beside it, NOME's as\n"
                "collation keys made beforehand; click/stable_sort the median of the ratios):\n");
    std::printf("%9s  %-14s %-24s %-24s %s\n", "rows", "column", "click", "std::stable_sort", "click/stable_sort");
    double sortMs = 0, sortRatio = 0;
    for (const GridFigures& g : f.grid) {
        for (std::size_t c = 0; c < g.sortClick.size(); ++c) {
            std::printf("%9lld  %-14s %-24s %-24s %s\n", g.rows,
                        qPrintable(payments::columnName(payments::PaymentModel::fieldAt(int(c)))),
                        qPrintable(shown(g.sortClick[c], 1000, 1)), qPrintable(shown(g.sortPlain[c], 1000, 1)),
                        qPrintable(shown(g.sortRatio[c], 1, 2)));
            if (&g == &f.grid.back() && !g.sortClick[c].empty()) {
                sortMs = std::max(sortMs, stats(g.sortClick[c]).median * 1000);
                sortRatio = std::max(sortRatio, stats(g.sortRatio[c]).median);
            }
        }
    }

    std::printf("\nSaving as PDF, on the first way (\"Salvar como PDF…\" of the rows shown, to the file whole; the\n"
                "GUI thread's longest stall meanwhile; the resident memory's growth at its highest):\n");
    std::printf("%9s  %-24s %-24s %s\n", "rows", "seconds", "GUI stall, ms", "growth, MB");
    for (const PdfFigures& p : f.pdf)
        std::printf("%9lld  %-24s %-24s %s\n", p.rows, qPrintable(shown(p.seconds, 1, 2)),
                    qPrintable(shown(p.stall, 1000, 1)), qPrintable(shown(p.growth, 1.0 / (1024 * 1024), 1)));
    QStringList pdfFigures;
    for (const PdfFigures& p : f.pdf) {
        if (p.seconds.empty())
            continue;
        pdfFigures << QStringLiteral("pdf_s %1=%2").arg(p.rows).arg(stats(p.seconds).median, 0, 'f', 2)
                   << QStringLiteral("pdf_growth_mb %1=%2")
                          .arg(p.rows)
                          .arg(*std::max_element(p.growth.begin(), p.growth.end()) / (1024 * 1024), 0, 'f', 0)
                   << QStringLiteral("pdf_stall_ms %1=%2")
                          .arg(p.rows)
                          .arg(*std::max_element(p.stall.begin(), p.stall.end()) * 1000, 0, 'f', 0);
    }

    std::printf("\n");
    QStringList ratios;
    for (const WayFigures& w : f.ways) {
        double worst = 0;
        for (const SearchFigures& s : w.searches)
            worst = std::max(worst, medianRatio(s.ratio));
        ratios << QStringLiteral("%1=%2").arg(w.name).arg(worst, 0, 'f', 2);
    }
    double bytes = 0;
    for (const WayFigures& w : f.ways)
        bytes = std::max(bytes, w.residentPerRow);
    const auto growth = [&f](auto member) {
        if (f.grid.size() < 2)
            return 0.0;
        return stats(f.grid.back().*member).median / stats(f.grid.front().*member).median;
    };
    // Copying all rows of the biggest search, in milliseconds.
    const double copyMs = f.grid.empty() || f.grid.back().copy.empty() ? 0.0 : stats(f.grid.back().copy).median * 1000;
    // The worst of each way: of the stall over the runs of the "" search, of
    // the cancel over every point and run.
    QStringList stalls, cancels;
    double stopped = -1;
    for (const WayFigures& w : f.ways) {
        const std::vector<double>& st = w.searches.front().stall;
        stalls << QStringLiteral("%1=%2").arg(w.name).arg(
            st.empty() ? 0.0 : *std::max_element(st.begin(), st.end()) * 1000, 0, 'f', 0);
        double worst = 0;
        for (const auto& [point, v] : w.cancel.byPoint)
            worst = std::max(worst, *std::max_element(v.begin(), v.end()));
        cancels << QStringLiteral("%1=%2").arg(w.name).arg(worst * 1000, 0, 'f', 0);
        for (const std::vector<double>* v : {&w.cancel.stoppedIdle, &w.cancel.stoppedFetch})
            for (const double x : *v)
                stopped = std::max(stopped, x);
    }
    std::printf("search/floor %s; bytes/row=%.0f; ctrl_end 1M/1k=%.1f; refresh 1M/1k=%.1f; copy_ms=%.0f; "
                "sort_ms=%.0f; sort/stable_sort=%.2f; %s; gui_stall_ms %s; cancel_ms %s; cancel_stopped_ms=%s\n",
                qPrintable(ratios.join(' ')), bytes, growth(&GridFigures::ctrlEnd), growth(&GridFigures::post), copyMs,
                sortMs, sortRatio, qPrintable(pdfFigures.join(QStringLiteral("; "))), qPrintable(stalls.join(' ')),
                qPrintable(cancels.join(' ')), stopped < 0 ? "-" : qPrintable(QString::number(stopped * 1000, 'f', 0)));
}

int usage()
{
    std::fprintf(stderr, "usage: sorvanti-bench --way NAME=DATABASE ... [--cache NAME=DATABASE ...] --small DATABASE"
                         " [--runs N] [--selective TEXT] [--isql PROGRAM]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    shell::Application app(argc, argv);
    Options options;
    options.user = qEnvironmentVariable("ISC_USER", QStringLiteral("SYSDBA"));
    options.password = qEnvironmentVariable("ISC_PASSWORD");
    const QStringList args = app.arguments();
    std::map<QString, QString> caches;
    QString memoryOf;
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        if (i + 1 >= args.size())
            return usage();
        const QString v = args[++i];
        const qsizetype eq = v.indexOf(QLatin1Char('='));
        if (a == QLatin1String("--way") && eq > 0)
            options.ways.push_back({v.left(eq), v.mid(eq + 1), {}});
        else if (a == QLatin1String("--cache") && eq > 0)
            caches[v.left(eq)] = v.mid(eq + 1);
        else if (a == QLatin1String("--small"))
            options.small = v;
        else if (a == QLatin1String("--runs") && v.toInt() >= 1)
            options.runs = v.toInt();
        else if (a == QLatin1String("--selective"))
            options.selective = v;
        else if (a == QLatin1String("--isql"))
            options.isql = v;
        else if (a == QLatin1String("--server-pid"))
            options.serverPid = v.toLongLong();
        else if (a == QLatin1String("--memory"))
            memoryOf = v;
        else
            return usage();
    }
    BoxWatch boxes;
    g_boxes = &boxes;
    g_sql = windowSql();
    if (!memoryOf.isEmpty()) {
        try {
            return memoryChild(memoryOf, options);
        } catch (...) {
            std::fprintf(stderr, "%s\n", qPrintable(exceptionMessage(std::current_exception())));
            return 1;
        }
    }
    if (options.ways.empty() || options.small.isEmpty())
        return usage();
    for (Way& w : options.ways)
        w.cacheCopy = caches[w.name];

    int status = 0;
    try {
        Figures figures;
        GridFigures all;
        for (std::size_t i = 0; i < options.ways.size(); ++i)
            figures.ways.push_back(
                measureWay(options.ways[i], options, i == 0 ? &all : nullptr, i == 0 ? &figures.pdf : nullptr));
        figures.grid.push_back(measureSmallGrid(options));
        figures.grid.push_back(all);
        print(figures, options);
    } catch (...) {
        std::fprintf(stderr, "%s\n", qPrintable(exceptionMessage(std::current_exception())));
        status = 1;
    }
    g_boxes = nullptr;
    return status;
}
