#include "ui/print/pagerun.h"

#include "ui/print/paymentpages.h"

#include <QElapsedTimer>
#include <QPagedPaintDevice>

namespace sorvanti::ui::print {

namespace {

// Pages are painted for this long before the event loop runs again.
constexpr qint64 kSliceMs = 15;

} // namespace

PageRun::PageRun(const PaymentPages& pages, QPagedPaintDevice& device, std::function<bool()> writing, QObject* parent)
    : QObject(parent)
    , m_pages(pages)
    , m_device(device)
    , m_writing(std::move(writing))
{
    m_next.setSingleShot(true);
    m_next.setInterval(0);
    connect(&m_next, &QTimer::timeout, this, &PageRun::paintSome);
}

PageRun::~PageRun()
{
    if (m_painter.isActive())
        m_painter.end();
}

void PageRun::start()
{
    m_page = 0;
    m_cancelled = false;
    m_running = true;
    m_next.start();
}

void PageRun::cancel()
{
    if (m_running)
        m_cancelled = true;
}

void PageRun::paintSome()
{
    if (!m_running)
        return;
    if (m_cancelled)
        return finish(Outcome::Cancelled);
    if (!m_painter.isActive() && !m_painter.begin(&m_device))
        return finish(Outcome::Failed);
    QElapsedTimer slice;
    slice.start();
    while (m_page < m_pages.pageCount() && slice.elapsed() < kSliceMs) {
        if (m_page > 0 && !m_device.newPage())
            return finish(Outcome::Failed);
        m_pages.paint(m_painter, m_page);
        ++m_page;
        if (m_writing && !m_writing())
            return finish(Outcome::Failed);
    }
    emit progress(m_page, m_pages.pageCount());
    if (m_page < m_pages.pageCount()) {
        m_next.start();
        return;
    }
    // Ending the painter writes what follows the last page.
    m_painter.end();
    finish(m_writing && !m_writing() ? Outcome::Failed : Outcome::Done);
}

void PageRun::finish(Outcome outcome)
{
    m_running = false;
    // Before the painter ends, so that a stopped run can still be thrown away.
    emit finished(outcome);
    if (m_painter.isActive())
        m_painter.end();
}

} // namespace sorvanti::ui::print
