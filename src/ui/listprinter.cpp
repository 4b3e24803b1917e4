/*
 * Turns the rows given by the source into printed pages or a PDF file. Both ways take a Request
 * from rowsToPrint, lay it out as PaymentPages for their device and hand these to paintPages,
 * which returns only when the run is over. It waits in a nested event loop, so other calls can
 * arrive meanwhile; m_busy makes rowsToPrint refuse them. saveAsPdf only settles the file name and
 * leaves the writing to writePdf.
 */
#include "ui/listprinter.h"

#include "ui/inputblocker.h"
#include "ui/print/pagerun.h"
#include "ui/searchprogress.h"
#include "ui/shell/application.h"
#include "ui/shell/messagebox.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QDate>
#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QPdfWriter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QSaveFile>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTimer>

namespace sorvanti::ui {

namespace {

// Enough for text that reads well and selects well; the file stays small.
constexpr int kPdfResolution = 600;

shell::Application* app()
{
    return shell::Application::instance();
}

} // namespace

ListPrinter::ListPrinter(QWidget& window, Source source, std::chrono::milliseconds progressDelay)
    : QObject(&window)
    , m_window(window)
    , m_source(std::move(source))
    , m_progressDelay(progressDelay)
{
}

ListPrinter::~ListPrinter() = default;

void ListPrinter::cancel()
{
    if (m_cancel)
        m_cancel();
}

// Runs the pages to their end and tells how it went. writing is handed to the run; onStop, which
// may be empty, is called when the run does not end as Done, so that the caller can discard its
// output.
ListPrinter::Outcome ListPrinter::paintPages(QPagedPaintDevice& device, const print::PaymentPages& pages, QWidget& over,
                                             std::function<bool()> writing, std::function<void()> onStop)
{
    print::PageRun run(pages, device, std::move(writing));
    QEventLoop loop;
    Outcome outcome = Outcome::Failed;
    // The loop is the context object and is destroyed before the run, as locals go in reverse
    // order, so this handler is cut off before the run goes.
    connect(&run, &print::PageRun::finished, &loop, [&](print::PageRun::Outcome result) {
        outcome = result == print::PageRun::Outcome::Done        ? Outcome::Done
                  : result == print::PageRun::Outcome::Cancelled ? Outcome::Cancelled
                                                                 : Outcome::Failed;
        if (outcome != Outcome::Done && onStop)
            onStop(); // while the painter is still on the device
        loop.quit();
    });

    // As a search: no input meanwhile but Esc, the wait cursor, and after a
    // while the progress window.
    const QPointer<QWidget> focus = QApplication::focusWidget();
    InputBlocker blocker(&over, [&run] { run.cancel(); });
    blocker.setActive(true);
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    m_cancel = [&run] { run.cancel(); };
    QTimer delay;
    delay.setSingleShot(true);
    connect(&delay, &QTimer::timeout, this, [&] {
        // The progress window is kept for the next run over the same parent. One made over the
        // main window cannot serve the preview dialog, and one made over that dialog is deleted
        // with it, which clears the QPointer.
        if (!m_progress || m_progress->parentWidget() != &over) {
            delete m_progress;
            m_progress = new SearchProgress(&over, QStringLiteral("Preparando as páginas…"));
            m_progress->setObjectName(QStringLiteral("PrintProgress"));
        }
        connect(m_progress, &SearchProgress::cancelRequested, &run, &print::PageRun::cancel, Qt::UniqueConnection);
        m_progress->reset(0);
        m_progress->setProgressText(QString());
        m_progress->show();
        m_progress->raise();
        m_progress->activateWindow();
    });
    // Until the delay has passed there may be no progress window, and the count is then not shown.
    connect(&run, &print::PageRun::progress, &loop, [this](int done, int count) {
        if (m_progress)
            m_progress->setProgressText(QStringLiteral("Página %1 de %2").arg(done).arg(count));
    });
    // Undoes the set-up on return. m_cancel must be emptied because it refers to the local run; a
    // later cancel() then does nothing.
    const auto idle = qScopeGuard([&] {
        m_cancel = {};
        delay.stop();
        if (m_progress && m_progress->isVisible()) {
            m_progress->hide();
            shell::returnFocus(&over, focus);
        }
        QGuiApplication::restoreOverrideCursor();
        blocker.setActive(false);
    });
    delay.start(m_progressDelay);
    run.start();
    // The session's end stops it at once.
    if (!shell::Application::untilSessionEnds(&loop, [&run] { run.cancel(); }))
        run.cancel();
    loop.exec();
    // The application quitting ends every event loop, this one too, before
    // the run has finished: it is given up.
    if (run.isRunning()) {
        // The finished handler has not run in this case, so onStop has to be called from here.
        outcome = Outcome::Cancelled;
        if (onStop)
            onStop();
    }
    return outcome;
}

std::optional<ListPrinter::Request> ListPrinter::rowsToPrint() const
{
    if (m_busy)
        return std::nullopt;
    Request request = m_source();
    if (!request.listing.model || request.listing.model->rowCount() == 0)
        return std::nullopt;
    return request;
}

// The caller must keep the guard in a named variable, or the busy state ends at once. The flag is
// cleared before finished() is emitted, so a slot may start the next job.
QScopeGuard<std::function<void()>> ListPrinter::busyUntilReturn()
{
    m_busy = true;
    return QScopeGuard<std::function<void()>>([this] {
        m_busy = false;
        emit finished();
    });
}

void ListPrinter::print()
{
    const std::optional<Request> request = rowsToPrint();
    if (!request)
        return;
    const auto done = busyUntilReturn();
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageLayout(request->layout);
    printer.setDocName(QStringLiteral("Pagamentos"));
    QPrintPreviewDialog dialog(&printer, &m_window);
    dialog.setObjectName(QStringLiteral("PrintPreview"));
    dialog.setWindowTitle(QStringLiteral("Imprimir"));
    // Emitted for the preview and again for the real print. The layout comes from the target, not
    // from the request, since the user can change the page setup in the dialog.
    connect(&dialog, &QPrintPreviewDialog::paintRequested, this, [&](QPrinter* target) {
        const print::PaymentPages pages(request->listing, *target, target->pageLayout(), request->font);
        // A stopped preview shows nothing; a stopped print is given up.
        if (paintPages(*target, pages, dialog, {}, [target] { target->abort(); }) != Outcome::Done)
            QTimer::singleShot(0, &dialog, &QDialog::reject);
    });
    if (shell::Application::untilSessionEnds(&dialog, [&dialog] { dialog.reject(); }))
        dialog.exec();
}

void ListPrinter::saveAsPdf()
{
    // Serves only to check that there are rows and to suggest a name; writePdf reads the source
    // again. No busy guard is taken here, as writePdf would then find m_busy set and return.
    const std::optional<Request> request = rowsToPrint();
    if (!request)
        return;
    if (m_folder.isEmpty()) {
        m_folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        // The documents folder may be unknown or not exist; the home folder stands in.
        if (m_folder.isEmpty() || !QFileInfo(m_folder).isDir())
            m_folder = QDir::homePath();
    }
    QFileDialog dialog(&m_window, QStringLiteral("Salvar como PDF"), m_folder, QStringLiteral("PDF (*.pdf)"));
    dialog.setObjectName(QStringLiteral("SavePdfDialog"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(QStringLiteral("pdf"));
    dialog.selectFile(print::defaultPdfName(request->listing.searchText, QDate::currentDate()));
    // If untilSessionEnds returns false the dialog is not opened at all. Without a busy guard,
    // finished() has to be emitted by hand.
    if (!shell::Application::untilSessionEnds(&dialog, [&dialog] { dialog.reject(); })
        || dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        emit finished();
        return;
    }
    const QString chosen = dialog.selectedFiles().constFirst();
    m_folder = QFileInfo(chosen).absolutePath();
    writePdf(chosen);
}

void ListPrinter::writePdf(const QString& fileName)
{
    const std::optional<Request> request = rowsToPrint();
    if (!request)
        return;
    // Declared before the file, so it goes last: finished() comes after the file is closed and any
    // error box is dismissed.
    const auto done = busyUntilReturn();
    const QString path = print::withPdfSuffix(fileName);
    // Written beside the target and put in its place only once whole: a
    // stopped or failed run leaves no file, and an older file stays.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return showFailure(path, file.errorString());
    QPdfWriter pdf(&file);
    pdf.setResolution(kPdfResolution);
    pdf.setPageLayout(request->layout);
    pdf.setTitle(QStringLiteral("Pagamentos"));
    pdf.setCreator(QStringLiteral("Sorvanti"));
    const print::PaymentPages pages(request->listing, pdf, pdf.pageLayout(), request->font);
    QString failure;
    const Outcome outcome = paintPages(
        pdf, pages, m_window, [&file] { return file.error() == QFileDevice::NoError; },
        [&] {
            // Read before cancelWriting(), which puts an error of its own on the file.
            failure = file.error() == QFileDevice::NoError ? QString() : file.errorString();
            file.cancelWriting();
        });
    if (outcome == Outcome::Cancelled)
        return;
    // Only commit() puts the file in place, and it can still fail after every page was made. The
    // outcome is then still Done and the reason is read from the file below; for a Failed run it
    // was saved by the stop handler, and is empty if the file itself had no error.
    if (outcome == Outcome::Done && file.commit())
        return;
    if (outcome == Outcome::Done)
        failure = file.errorString();
    showFailure(path, failure.isEmpty() ? QStringLiteral("O arquivo não pôde ser gravado.") : failure);
}

void ListPrinter::showFailure(const QString& fileName, const QString& reason)
{
    // Without an application instance the caption falls back to Qt's display name.
    const QString caption = app() ? app()->title() : QGuiApplication::applicationDisplayName();
    shell::showMessageBox(
        &m_window, QStringLiteral("ErrorBox"), QMessageBox::Critical, caption,
        QStringLiteral("Não foi possível salvar o PDF em %1:\n%2").arg(QDir::toNativeSeparators(fileName), reason),
        QMessageBox::Ok);
}

} // namespace sorvanti::ui
