/*
 * Lays a listing out once, when the object is built, and then paints a page by its number. The
 * constructor measures the fonts on the device and fixes the line height, the rows per page, the
 * page count and each column's place. Painting only reads these figures and asks the model for its
 * texts, so it relies on the same resolution and row count the layout was made with. The free
 * functions beside it give the paper and margins for the layout and the file name to save under.
 */
#include "ui/print/paymentpages.h"

#include "payments/paymentmodel.h"

#include <QAbstractItemModel>
#include <QFontMetricsF>
#include <QPageSize>
#include <QPaintDevice>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace sorvanti::ui::print {

namespace {

constexpr qreal kPoint = 1.0 / 72.0; // inches
constexpr qreal kTextPoints = 9;
constexpr int kSearchInName = 60; // characters of the search text in a file name

// A cell is one line: line breaks and tabs in a name become spaces.
QString oneLine(QString text)
{
    // One space for each character, so a carriage return with a line feed leaves two.
    for (QChar& c : text) {
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            c = u' ';
    }
    return text;
}

QFont sized(const QFont& family, qreal points, bool bold)
{
    QFont font(family);
    font.setPointSizeF(points);
    font.setBold(bold);
    // Glyph positions as the font designs them, not bent to the screen's pixels.
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

} // namespace

// The body reads m_listing, as the parameter has been moved from by then. The page count is fixed
// here, while paint() asks the model for its row count again: the two must agree or the total
// lands on the wrong page.
PaymentPages::PaymentPages(PaymentListing listing, const QPaintDevice& device, const QPageLayout& layout,
                           const QFont& font)
    : m_listing(std::move(listing))
    , m_font(sized(font, kTextPoints, false))
    , m_bold(sized(font, kTextPoints, true))
    , m_title(sized(font, kTextPoints * 1.6, true))
{
    const int dpi = device.logicalDpiY();
    // Only the size is kept, as coordinates start at the printable area's corner.
    m_size = QSizeF(layout.paintRectPixels(device.logicalDpiX()).size());
    const QFontMetricsF text(m_font, &device);
    const QFontMetricsF title(m_title, &device);
    m_line = std::ceil(text.height() * 1.3);
    m_pad = text.horizontalAdvance(QLatin1Char('0')) * 0.5;
    // Title, the search and when, a gap, the column titles.
    m_tableTop = std::ceil(title.height() * 1.2) + m_line * 1.5;
    m_footerTop = m_size.height() - m_line;
    // One point below the rule, the same distance as the two half-point pens paint() adds; change
    // both together.
    const qreal rowsTop = m_tableTop + m_line + dpi * kPoint; // under the titles' rule
    // Half a line stays free above the footer. At least one row, as the count is divided by below
    // and in paint().
    m_rowsPerPage = std::max(1, int((m_footerTop - m_line * 0.5 - rowsTop) / m_line));
    // The total takes the line after the last row.
    const qsizetype rows = m_listing.model ? m_listing.model->rowCount() : 0;
    // Rounded up, with the total counted as a row. At 40 rows a page, 39 rows give 79 / 40 = 1
    // page, and 40 rows give 80 / 40 = 2, the second with the total alone.
    m_pageCount = int((rows + 1 + m_rowsPerPage - 1) / m_rowsPerPage);

    // Each column as wide as its field's characters, its title and the
    // texts it must fit whole, all of them brought to the page's width.
    const int columns = int(m_listing.columns.size());
    const QFontMetricsF bold(m_bold, &device);
    std::vector<qreal> natural;
    for (int c = 0; c < columns; ++c) {
        const int column = m_listing.columns[c];
        const auto header = [&](int role) {
            return m_listing.model ? m_listing.model->headerData(column, Qt::Horizontal, role) : QVariant();
        };
        qreal width = std::max(header(payments::PaymentModel::WidthRole).toInt() * text.horizontalAdvance(u'0'),
                               bold.horizontalAdvance(header(Qt::DisplayRole).toString()));
        for (const QString& widest : header(payments::PaymentModel::WidestTextsRole).toStringList())
            width = std::max(width, text.horizontalAdvance(widest));
        // The padding paintCell() takes off again at both sides.
        natural.push_back(width + 2 * m_pad);
    }
    // Stretches as well as shrinks: natural widths of 600 and 300 on a page 1800 wide become 1200
    // and 600. The 1 keeps a listing without columns from dividing by zero.
    const qreal scale = m_size.width() / std::max<qreal>(1, std::accumulate(natural.begin(), natural.end(), 0.0));
    qreal x = 0;
    for (int c = 0; c < columns; ++c) {
        const qreal width = natural[std::size_t(c)] * scale;
        m_left.push_back(x);
        m_width.push_back(width);
        x += width;
        // As the grid aligns the column's cells.
        const QVariant align = m_listing.model && m_listing.model->rowCount() > 0
                                   ? m_listing.model->index(0, m_listing.columns[c]).data(Qt::TextAlignmentRole)
                                   : QVariant();
        // The first row speaks for the whole column. Without rows the variant is empty, gives 0
        // and falls back to the left; vertical flags are dropped because paintCell() sets its own.
        const auto horizontal = Qt::Alignment(align.toInt()) & Qt::AlignHorizontal_Mask;
        m_align.push_back(horizontal ? horizontal : Qt::Alignment(Qt::AlignLeft));
    }
}

// The font given here only measures the text; the caller must have set the same one on the
// painter, which draws with its own.
void PaymentPages::paintCell(QPainter& painter, const QRectF& box, const QString& text, Qt::Alignment align,
                             const QFont& font) const
{
    const QRectF inner = box.adjusted(m_pad, 0, -m_pad, 0);
    const QFontMetricsF metrics(font, painter.device());
    QString shown = oneLine(text);
    if (metrics.horizontalAdvance(shown) > inner.width())
        shown = metrics.elidedText(shown, Qt::ElideRight, inner.width());
    painter.drawText(inner, int(align | Qt::AlignVCenter) | Qt::TextSingleLine, shown);
}

void PaymentPages::paint(QPainter& painter, int page) const
{
    const QAbstractItemModel* model = m_listing.model;
    const int columns = int(m_listing.columns.size());
    const qreal width = m_size.width();
    // Half a point in device pixels, about 4.2 at 600 dpi, so rules look equally thick at any
    // resolution.
    const qreal thin = painter.device()->logicalDpiY() * kPoint * 0.5;
    // One painter may serve many pages, so its pen and font are put back at the end.
    painter.save();
    painter.setPen(QPen(Qt::black, thin));

    painter.setFont(m_title);
    const qreal titleHeight = QFontMetricsF(m_title, painter.device()).height();
    painter.drawText(QRectF(0, 0, width, titleHeight), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Pagamentos"));
    painter.setFont(m_font);
    const QRectF info(0, std::ceil(titleHeight * 1.2), width, m_line);
    // Moved left by the padding, so that the text itself starts flush with the title; the date's
    // box reaches past the right edge for the same reason.
    paintCell(painter, QRectF(info.left() - m_pad, info.top(), width * 0.65, m_line),
              QStringLiteral("Pesquisa: ") + m_listing.searchText, Qt::AlignLeft, m_font);
    paintCell(painter, QRectF(width * 0.65, info.top(), width * 0.35 + m_pad, m_line), m_listing.madeText,
              Qt::AlignRight, m_font);

    // The column titles, over a rule.
    painter.setFont(m_bold);
    for (int c = 0; c < columns; ++c) {
        paintCell(painter, QRectF(m_left[c], m_tableTop, m_width[c], m_line),
                  model->headerData(m_listing.columns[c], Qt::Horizontal).toString(), m_align[c], m_bold);
    }
    const qreal rule = m_tableTop + m_line;
    painter.drawLine(QPointF(0, rule), QPointF(width, rule));

    painter.setFont(m_font);
    const int rows = model->rowCount();
    const int first = page * m_rowsPerPage;
    // On a page that holds only the total, first equals rows and no row is painted.
    const int last = std::min(rows, first + m_rowsPerPage);
    qreal y = rule + thin * 2;
    for (int row = first; row < last; ++row, y += m_line) {
        for (int c = 0; c < columns; ++c) {
            paintCell(painter, QRectF(m_left[c], y, m_width[c], m_line),
                      model->index(row, m_listing.columns[c]).data(Qt::DisplayRole).toString(), m_align[c], m_font);
        }
    }
    // Agrees with the page count: 40 rows at 40 a page put the total on page 1, counted from 0,
    // and an empty list has it on page 0.
    if (page == rows / m_rowsPerPage) {
        // The total, after the last row.
        painter.drawLine(QPointF(0, y), QPointF(width, y));
        painter.setFont(m_bold);
        paintCell(painter, QRectF(-m_pad, y, width * 0.5, m_line), QStringLiteral("Total"), Qt::AlignLeft, m_bold);
        paintCell(painter, QRectF(width * 0.5, y, width * 0.5 + m_pad, m_line), m_listing.total, Qt::AlignRight,
                  m_bold);
        painter.setFont(m_font);
    }

    painter.drawText(QRectF(0, m_footerTop, width, m_line), Qt::AlignHCenter | Qt::AlignVCenter,
                     QStringLiteral("Página %1 de %2").arg(page + 1).arg(m_pageCount));
    painter.restore();
}

QPageLayout localePageLayout(int paperWidthMm, int paperHeightMm)
{
    // The fuzzy match lets a size in whole millimetres, such as 216 x 279, still be taken as the
    // standard Letter paper.
    const QPageSize paper(QSizeF(paperWidthMm, paperHeightMm), QPageSize::Millimeter, QString(), QPageSize::FuzzyMatch);
    return QPageLayout(paper, QPageLayout::Portrait, QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter);
}

QString defaultPdfName(const QString& searchText, QDate today)
{
    static const QString kRefused = QStringLiteral("/\\:*?\"<>|");
    // Runs first, so tabs and line breaks become single blanks rather than "_": "A/B:  1" ends as
    // "A_B_ 1".
    QString search = searchText.simplified();
    for (QChar& c : search) {
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format || kRefused.contains(c))
            c = u'_';
    }
    search.truncate(kSearchInName);
    // The cut may have left a blank at the end, which would double the one before the date.
    search = search.trimmed();
    // Windows drops dots and blanks at a name's end; the date comes after anyway.
    QString name = QStringLiteral("Pagamentos");
    if (!search.isEmpty())
        name += u' ' + search;
    // Year first, so lists of the same search sort by date.
    return name + u' ' + today.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(".pdf");
}

QString withPdfSuffix(const QString& fileName)
{
    // "lista.PDF" stays as it is, while "lista.txt" becomes "lista.txt.pdf": another ending is
    // kept, not replaced.
    return fileName.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive) ? fileName : fileName + QStringLiteral(".pdf");
}

} // namespace sorvanti::ui::print
