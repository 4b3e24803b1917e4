#pragma once

#include "ui/print/paymentpages.h"

#include <QObject>
#include <QPointer>
#include <QScopeGuard>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

class QPagedPaintDevice;
class QWidget;

namespace sorvanti::ui {

class SearchProgress;

/// What the window's "Imprimir…" and "Salvar como PDF…" do with the rows
/// it shows. Making the pages is work like a search: the window takes no
/// input meanwhile (Esc stops it), a long document shows the progress
/// window with "Cancelar" after the same delay, and the session's end stops
/// it at once. Nothing reaches the database.
class ListPrinter final : public QObject
{
    Q_OBJECT

public:
    /// What to print, read when printing starts.
    struct Request
    {
        print::PaymentListing listing;
        QPageLayout layout;
        QFont font;
    };
    using Source = std::function<Request()>;

    ListPrinter(QWidget& window, Source source, std::chrono::milliseconds progressDelay);
    ~ListPrinter() override;

    /// Qt's print dialog with a preview, from which the user prints.
    void print();
    /// Asks for a file name (the default from the search text and today's
    /// date) and writes the PDF there.
    void saveAsPdf();
    /// Writes the PDF to a file name already chosen (".pdf" added when it
    /// lacks it): all of it, or, when stopped or failed, nothing; a failure
    /// is told in one error box.
    void writePdf(const QString& fileName);

    bool isBusy() const noexcept { return m_busy; }
    /// Stops the pages being made, as Esc does.
    void cancel();

signals:
    /// A print or a PDF has ended, whichever way (also when nothing was done).
    void finished();

private:
    enum class Outcome { Done, Cancelled, Failed };
    /// What to print; nothing while printing or when there are no rows.
    std::optional<Request> rowsToPrint() const;
    /// Busy until the guard goes, which then emits finished().
    QScopeGuard<std::function<void()>> busyUntilReturn();
    Outcome paintPages(QPagedPaintDevice& device, const print::PaymentPages& pages, QWidget& over,
                       std::function<bool()> writing, std::function<void()> onStop);
    void showFailure(const QString& fileName, const QString& reason);

    QWidget& m_window;
    Source m_source;
    std::chrono::milliseconds m_progressDelay;
    std::function<void()> m_cancel;
    QPointer<SearchProgress> m_progress;
    QString m_folder;
    bool m_busy = false;
};

} // namespace sorvanti::ui
