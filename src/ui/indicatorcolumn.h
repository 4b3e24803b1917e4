#pragma once

#include "ui/paymentgrid.h"

#include <QHeaderView>

namespace sorvanti::ui {

/// The grid's indicator column: an arrow at the current row, an I-beam
/// while that row is edited, an asterisk while it is new (PaymentGrid::mark).
class IndicatorColumn final : public QHeaderView
{
public:
    explicit IndicatorColumn(PaymentGrid& grid);

    QSize sizeHint() const override;

protected:
    void paintSection(QPainter* painter, const QRect& rect, int row) const override;

private:
    const PaymentGrid& m_grid;
};

} // namespace sorvanti::ui
