#pragma once

#include <QDate>
#include <QFont>
#include <QList>
#include <QPageLayout>
#include <QSizeF>
#include <QString>

#include <vector>

class QAbstractItemModel;
class QPainter;
class QPaintDevice;

namespace sorvanti::ui::print {

/// What a printed list of payments shows. The rows are read from the model
/// (a payments::PaymentModel) as it shows them, display texts and rows in
/// its order, while the pages are painted, so it must not change meanwhile;
/// the columns' widths come from its header as the grid's do.
struct PaymentListing
{
    const QAbstractItemModel* model = nullptr;
    /// The model's columns in the order the grid shows them.
    QList<int> columns;
    /// The search text as typed.
    QString searchText;
    /// When the list was made, as the user reads dates and times.
    QString madeText;
    /// The total box's text.
    QString total;
};

/// The listing laid out on pages: on every page the title "Pagamentos", the
/// search text and when it was made, the column titles, as many rows as fit
/// (a text wider than its column cut with "…") and "Página N de M"; after
/// the last row the total. Coordinates are the device's, from the top left
/// of its printable area.
class PaymentPages
{
public:
    /// Laid out for the device's page layout and resolution, in the font's family.
    PaymentPages(PaymentListing listing, const QPaintDevice& device, const QPageLayout& layout, const QFont& font);

    int pageCount() const noexcept { return m_pageCount; }
    int rowsPerPage() const noexcept { return m_rowsPerPage; }
    /// Paints one page (from 0) with a painter that paints on such a device.
    void paint(QPainter& painter, int page) const;

private:
    void paintCell(QPainter& painter, const QRectF& box, const QString& text, Qt::Alignment align,
                   const QFont& font) const;

    PaymentListing m_listing;
    QFont m_font, m_bold, m_title;
    QSizeF m_size;
    qreal m_line = 0, m_pad = 0;
    qreal m_tableTop = 0, m_footerTop = 0;
    std::vector<qreal> m_left, m_width;
    std::vector<Qt::Alignment> m_align;
    int m_rowsPerPage = 1;
    int m_pageCount = 1;
};

/// The page layout the user's locale prints on: its paper, portrait, 15 mm margins.
QPageLayout localePageLayout(int paperWidthMm, int paperHeightMm);

/// The name a saved list is offered under: "Pagamentos", the search text
/// and the date ("Pagamentos SILVA 2027-01-04.pdf"), with what a file name
/// cannot hold on any system (path separators, control characters, the
/// characters Windows refuses) made "_" and the text kept short.
QString defaultPdfName(const QString& searchText, QDate today);

/// The name with ".pdf" when it lacks it.
QString withPdfSuffix(const QString& fileName);

} // namespace sorvanti::ui::print
