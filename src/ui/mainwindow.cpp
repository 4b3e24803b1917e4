#include "ui/mainwindow.h"

#include "ui_principal.h"

#include "core/exceptions.h"
#include "payments/fileinuse.h"
#include "payments/paymentmodel.h"
#include "payments/paymentsearch.h"
#include "payments/searchworker.h"
#include "regional/dates.h"
#include "regional/formatsettings.h"
#include "settings/connectionsettings.h"
#include "settings/settingslocation.h"
#include "ui/accessibletexts.h"
#include "ui/inputblocker.h"
#include "ui/listprinter.h"
#include "ui/paymentgrid.h"
#include "ui/searchbox.h"
#include "ui/searchprogress.h"
#include "ui/shell/application.h"
#include "ui/shell/messagebox.h"
#include "ui/shell/startup.h"
#include "ui/shell/startupreport.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QHeaderView>
#include <QScopeGuard>
#include <QScreen>
#include <QShortcut>
#include <QShowEvent>
#include <QWindow>

#include <algorithm>

namespace sorvanti::ui {

MainWindow::MainWindow(QWidget* parent)
    : QWidget(parent)
    , m_ui(std::make_unique<Ui::MainWindowForm>())
{
    // Before the first accessibility event about the window gives it Qt's role.
    prepareAccessibility();
    setUpControls();
    readFormatSettings();
    connectAtStartup();
}

MainWindow::~MainWindow()
{
    m_blocker->setActive(false);
    if (m_searching)
        QGuiApplication::restoreOverrideCursor();
    // The grid lets the rows go before the connection does.
    m_model->clear();
    // Never waits for the network: a thread stuck there is left behind.
    delete m_worker;
}

void MainWindow::setUpControls()
{
    m_ui->setupUi(this);

    // The designer keeps fonts in points; the window is laid out in pixels.
    // Where Tahoma is missing, a face of about its width keeps the grid's
    // columns inside the grid.
    const QStringList families = {QStringLiteral("Tahoma"), QStringLiteral("Liberation Sans"), QStringLiteral("Arial")};
    QFont windowFont(families.front());
    windowFont.setFamilies(families);
    windowFont.setPixelSize(11);
    setFont(windowFont);
    QFont labelFont(windowFont);
    labelFont.setPixelSize(13);
    labelFont.setBold(true);
    m_ui->Label1->setFont(labelFont);
    // The label sizes itself to its text, whatever font stands in for Tahoma.
    m_ui->Label1->resize(m_ui->Label1->sizeHint());
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Button);

    m_ui->Edit1->setHint(QStringLiteral("Digite o nome dp cliente"));

    // Made after the controls, so that it goes after the grid showing it.
    m_model = new payments::PaymentModel(this);
    m_model->setErrorSink([](std::exception_ptr error) {
        if (shell::Application* app = shell::Application::instance())
            app->relay(std::move(error));
    });
    m_ui->DBGrid1->setModel(m_model);

    m_worker = new payments::SearchWorker(this);
    connect(m_worker, &payments::SearchWorker::searchFinished, this, &MainWindow::searchSucceeded);
    connect(m_worker, &payments::SearchWorker::searchFailed, this, &MainWindow::searchFailed);
    connect(m_worker, &payments::SearchWorker::searchCancelled, this, &MainWindow::endSearch);
    connect(m_worker, &payments::SearchWorker::progress, this, [this](qint64 rows) {
        m_rowsRead = rows;
        if (m_progress)
            m_progress->setRows(rows);
    });
    m_blocker = new InputBlocker(this, [this] { cancelSearch(); });
    m_progressDelay.setSingleShot(true);
    m_progressDelay.setInterval(m_worker->waits().progressDelay);
    connect(&m_progressDelay, &QTimer::timeout, this, &MainWindow::showProgress);

    connect(m_ui->BitBtn1, &QPushButton::clicked, this, &MainWindow::search);
    connect(m_ui->Edit1, &SearchBox::searchRequested, this, &MainWindow::search);
    // The box is written again (where its text differs) at every change of
    // the rows and of the current row: rows given, a row into or out of
    // editing, a value set, a row added or removed. Not when the rows are
    // cleared for a search, nor when only their texts and widths follow a
    // new locale.
    connect(m_model, &payments::PaymentModel::totalChanged, this, &MainWindow::showTotal);
    connect(m_model, &QAbstractItemModel::headerDataChanged, this, [this](Qt::Orientation orientation) {
        if (orientation == Qt::Vertical)
            showTotal();
    });
    connect(m_model, &QAbstractItemModel::rowsInserted, this, &MainWindow::showTotal);
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, &MainWindow::showTotal);
    connect(m_model, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex&, const QModelIndex&, const QList<int>& roles) {
                if (roles.isEmpty())
                    showTotal();
            });
    connect(m_ui->DBGrid1->selectionModel(), &QItemSelectionModel::currentRowChanged, this, &MainWindow::showTotal);

    setUpPrinting();
    describeControls(*this);
}

void MainWindow::setUpPrinting()
{
    m_printer = new ListPrinter(
        *this,
        [this] {
            PaymentGrid& grid = *m_ui->DBGrid1;
            ListPrinter::Request request;
            print::PaymentListing& listing = request.listing;
            listing.model = m_model;
            // The columns as the user arranged them.
            const QHeaderView* titles = grid.horizontalHeader();
            for (int visual = 0; visual < titles->count(); ++visual) {
                const int column = titles->logicalIndex(visual);
                if (titles->isSectionHidden(column))
                    continue;
                listing.columns.push_back(column);
            }
            listing.searchText = m_searchedText;
            const regional::FormatSettings& formats = m_model->formatSettings();
            const QDateTime now = QDateTime::currentDateTime();
            listing.madeText = QStringLiteral("Emitido em %1 %2")
                                   .arg(regional::dateText(now.date(), formats),
                                        QLocale(formats.timeLocale).toString(now.time(), QLocale::ShortFormat));
            listing.total = m_ui->Edit2->text();
            request.layout = print::localePageLayout(formats.paperWidthMm, formats.paperHeightMm);
            request.font = font();
            return request;
        },
        m_worker->waits().progressDelay);
    connect(m_ui->DBGrid1, &PaymentGrid::printRequested, m_printer, &ListPrinter::print);
    connect(m_ui->DBGrid1, &PaymentGrid::saveAsPdfRequested, m_printer, &ListPrinter::saveAsPdf);
    auto* print = new QShortcut(QKeySequence::Print, this);
    connect(print, &QShortcut::activated, this, [this] {
        // What is being typed prints as the grid shows it.
        if (!m_searching && m_ui->DBGrid1->commitEditor())
            m_printer->print();
    });
}

void MainWindow::readFormatSettings()
{
    m_model->setFormatSettings(regional::FormatSettings::fromEnvironment());
}

void MainWindow::connectAtStartup()
{
    const QString path = settingsFilePath(executableFilePath());
    shell::Application* app = shell::Application::instance();
    // What the report of a failure may name; the password goes to the worker.
    std::optional<settings::ConnectionSettings> named;
    try {
        std::optional<settings::ConnectionSettings> settings = settings::readConnectionSettings(path);
        if (!settings) {
            shell::writeLine(stderr, shell::missingSettingsLine(path));
            return;
        }
        named = settings->withoutPassword();
        // Before anything opens the file: a copy that has it open already
        // comes to the front instead, and this one ends.
        if (app && !app->claimDatabase(settings->databaseString()))
            return;
        m_worker->configure(std::move(*settings));
        // No window is up yet; the wait is given up at the session's end.
        const shell::JobOutcome started = shell::runJob(*m_worker, [this] { m_worker->startStartup(); });
        if (!started.ended)
            return; // the program ends without a window
        if (started.error)
            std::rethrow_exception(started.error);
    } catch (...) {
        // The box's text is the same whatever the cause, and standard error
        // names it; a file another program has open is no fault of the
        // settings, so the box says that too.
        const std::exception_ptr error = std::current_exception();
        shell::writeLine(stderr, shell::startupFailureLine(path, error, named ? &*named : nullptr));
        shell::showMessageBox(nullptr, QStringLiteral("StartupErrorBox"), QMessageBox::Critical,
                              QStringLiteral("Erro ao Iniciar"),
                              QStringLiteral("O Sorvanti não foi iniciado corretamente\r\n"
                                             "A configuração do arquivo ini não foi satisfatória"),
                              QMessageBox::Ok, payments::fileInUseNote(error));
    }
}

void MainWindow::search()
{
    if (m_searching)
        return;
    m_model->clear();
    m_searchedText = m_ui->Edit1->text();
    const QString pattern = payments::searchPattern(m_searchedText);
    try {
        payments::checkSearchPattern(pattern);
    } catch (const DatabaseError&) {
        // Reported from here: unwound through the button's frames (Qt is
        // built without exceptions), the error would skip their clean-ups.
        if (shell::Application* app = shell::Application::instance())
            app->relay(std::current_exception());
        return;
    }
    if (!m_worker->startSearch(pattern))
        return;
    beginSearch();
}

void MainWindow::beginSearch()
{
    m_searching = true;
    m_rowsRead = 0;
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    m_blocker->setActive(true);
    m_progressDelay.start();
}

void MainWindow::endSearch()
{
    if (!m_searching)
        return;
    m_searching = false;
    m_progressDelay.stop();
    if (m_progress && m_progress->isVisible()) {
        m_progress->hide();
        shell::returnFocus(this, m_focusBeforeProgress);
    }
    m_blocker->setActive(false);
    QGuiApplication::restoreOverrideCursor();
    emit searchEnded();
}

void MainWindow::cancelSearch()
{
    if (m_searching)
        m_worker->cancel();
}

void MainWindow::showProgress()
{
    if (!m_searching)
        return;
    if (!m_progress) {
        m_progress = new SearchProgress(this);
        connect(m_progress, &SearchProgress::cancelRequested, this, &MainWindow::cancelSearch);
    }
    m_focusBeforeProgress = QApplication::focusWidget();
    m_progress->reset(m_rowsRead);
    // Modal by the input blocker rather than by Qt, which would also refuse
    // to let the main window be closed meanwhile.
    m_progress->show();
    m_progress->raise();
    m_progress->activateWindow();
}

void MainWindow::searchSucceeded(std::shared_ptr<payments::PaymentRows> rows)
{
    const auto idle = qScopeGuard([this] { endSearch(); });
    if (m_searching && rows)
        m_model->setRows(std::move(*rows));
}

void MainWindow::searchFailed(std::exception_ptr error)
{
    endSearch();
    // Over this window even while the progress window is only just gone and
    // the window system has not yet made this one active again.
    if (shell::Application* app = shell::Application::instance())
        app->handleException(payments::withFileInUseNote(error), this);
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // The window goes at once; the search is stopped, not waited for, and
    // so are pages being made.
    if (m_searching) {
        m_worker->cancel();
        endSearch();
    }
    m_printer->cancel();
    QWidget::closeEvent(event);
}

void MainWindow::showTotal()
{
    const QString text = m_model->totalText();
    if (m_ui->Edit2->text() != text)
        m_ui->Edit2->setText(text);
}

bool MainWindow::event(QEvent* event)
{
    if (event->type() == QEvent::LocaleChange)
        readFormatSettings();
    return QWidget::event(event);
}

void MainWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_shownOnce)
        return;
    m_shownOnce = true;
    placeOnScreen();
    m_ui->DBGrid1->setFocus(Qt::ActiveWindowFocusReason);
}

// Centred on the primary screen's full size, the taskbar not subtracted,
// and never left of or above the desktop.
void MainWindow::placeOnScreen()
{
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect full = screen->geometry();
    const QRect desktop = screen->virtualGeometry();
    const QMargins frame = windowHandle() ? windowHandle()->frameMargins() : QMargins();
    const int outerWidth = width() + frame.left() + frame.right();
    const int outerHeight = height() + frame.top() + frame.bottom();
    const int left = std::max(full.x() + (full.width() - outerWidth) / 2, desktop.left());
    const int top = std::max(full.y() + (full.height() - outerHeight) / 2, desktop.top());
    move(left, top);
}

} // namespace sorvanti::ui
