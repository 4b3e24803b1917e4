#pragma once

#include <QObject>
#include <QPainter>
#include <QTimer>

#include <functional>

class QPagedPaintDevice;

namespace sorvanti::ui::print {

class PaymentPages;

/// Paints a document's pages on a paged device a few at a time from the
/// event loop, so that the window goes on painting and Esc is heard while a
/// long document is made.
class PageRun final : public QObject
{
    Q_OBJECT

public:
    enum class Outcome { Done, Cancelled, Failed };

    /// writing: false once the device's output has failed (a full disk);
    /// the run then stops as Failed. Both must outlive the run.
    PageRun(const PaymentPages& pages, QPagedPaintDevice& device, std::function<bool()> writing = {},
            QObject* parent = nullptr);
    ~PageRun() override;

    /// The first pages are painted from the event loop; finished() comes
    /// from there too, also when the painter cannot begin.
    void start();
    /// Stops after the page being painted; finished(Cancelled) follows.
    void cancel();
    bool isRunning() const noexcept { return m_running; }

signals:
    /// Pages painted so far, of the document's.
    void progress(int done, int count);
    /// Before the painter ends: a receiver may still abort the device's
    /// output. The run must not be deleted from here (deleteLater()).
    void finished(sorvanti::ui::print::PageRun::Outcome outcome);

private:
    void paintSome();
    void finish(Outcome outcome);

    const PaymentPages& m_pages;
    QPagedPaintDevice& m_device;
    std::function<bool()> m_writing;
    QPainter m_painter;
    QTimer m_next;
    int m_page = 0;
    bool m_running = false;
    bool m_cancelled = false;
};

} // namespace sorvanti::ui::print
