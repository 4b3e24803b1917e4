#pragma once

#include <QHeaderView>

namespace sorvanti::ui {

/// The grid's indicator column: a narrow vertical header that marks the
/// current row with an arrow, a row being edited with an I-beam and a new
/// row with an asterisk, from the model's PaymentModel::IndicatorRole.
class IndicatorHeader final : public QHeaderView
{
    Q_OBJECT

public:
    static constexpr int kWidth = 12;

    explicit IndicatorHeader(QWidget* parent = nullptr);

    // Fixed width: the base class would measure sections, which here means rows.
    QSize sizeHint() const override;

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
};

} // namespace sorvanti::ui
