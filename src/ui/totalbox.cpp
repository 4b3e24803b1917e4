/*
 * Draws a line edit's text by hand when it is too wide for the box and the box lacks the focus;
 * otherwise painting is left to QLineEdit. shownFont picks the size by measuring against textArea,
 * and paintEvent and isCut both build on these two, so what is drawn and what is reported agree.
 * Nothing is cached: each call measures the current text, font and geometry again.
 */
#include "ui/totalbox.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>

#include <cmath>

namespace sorvanti::ui {

namespace {

// The line edit's own margins around its text inside the contents rectangle.
constexpr int kHorizontalMargin = 2;
constexpr int kVerticalMargin = 1;

const QString kEllipsis = QStringLiteral("\u2026");

double pixelSizeOf(const QFont& font)
{
    // pixelSize() is -1 for a font set in points; QFontInfo then gives the size actually in use.
    if (font.pixelSize() > 0)
        return font.pixelSize();
    return QFontInfo(font).pixelSize();
}

} // namespace

TotalBox::TotalBox(QWidget* parent)
    : QLineEdit(parent)
{
    connect(this, &QLineEdit::textChanged, this, &TotalBox::showWhole);
}

void TotalBox::showWhole()
{
    setToolTip(text());
    // One more character can change the font of the whole text, so the whole box is repainted.
    update();
}

QRect TotalBox::textArea() const
{
    QStyleOptionFrame panel;
    initStyleOption(&panel);
    QRect area = style()->subElementRect(QStyle::SE_LineEditContents, &panel, this);
    area = area.marginsRemoved(textMargins());
    return area.adjusted(kHorizontalMargin, kVerticalMargin, -kHorizontalMargin, -kVerticalMargin);
}

QFont TotalBox::shownFont() const
{
    const QString shown = displayText();
    const double width = textArea().width();
    QFont f = font();
    // Whole pixel sizes keep the digits' hinting crisp.
    for (int size = int(std::floor(pixelSizeOf(f))); size >= kMinimumPixelSize; --size) {
        // The first pass tries the box's own font untouched. At 13 pixels that is 13, then 12, 11
        // and so on down to 7.
        if (size < pixelSizeOf(font()))
            f.setPixelSize(size);
        if (QFontMetricsF(f).horizontalAdvance(shown) <= width)
            return f;
    }
    // Nothing fitted: this is the smallest size, or the box's own font if that was below the
    // minimum already and the loop never ran.
    return f;
}

bool TotalBox::isCut() const
{
    return QFontMetricsF(shownFont()).horizontalAdvance(displayText()) > textArea().width();
}

void TotalBox::paintEvent(QPaintEvent* event)
{
    const QString shown = displayText();
    if (hasFocus() || shown.isEmpty() || QFontMetricsF(font()).horizontalAdvance(shown) <= textArea().width()) {
        QLineEdit::paintEvent(event);
        return;
    }
    QPainter painter(this);
    QStyleOptionFrame panel;
    initStyleOption(&panel);
    style()->drawPrimitive(QStyle::PE_PanelLineEdit, &panel, &painter, this);

    const QRect area = textArea();
    const QFont f = shownFont();
    const QFontMetricsF metrics(f);
    painter.setFont(f);
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Text));
    painter.setClipRect(area);
    if (metrics.horizontalAdvance(shown) <= area.width()) {
        painter.drawText(area, int(alignment() & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter, shown);
        return;
    }
    // Whole characters from the first digit on, as many as go beside the
    // mark that the text goes on: a digit cut in half could read as another.
    const double markWidth = metrics.horizontalAdvance(kEllipsis);
    qsizetype length = shown.size();
    // With 40 pixels of room, a mark of 8 and digits of 6, five digits stay: 30 fits into 32, 36
    // does not. In a very narrow box the length reaches 0 and the mark stands alone.
    while (length > 0 && metrics.horizontalAdvance(shown.left(length)) > area.width() - markWidth)
        --length;
    painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter, shown.left(length));
    painter.drawText(area, Qt::AlignRight | Qt::AlignVCenter, kEllipsis);
}

} // namespace sorvanti::ui
