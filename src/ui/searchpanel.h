#pragma once

#include <QWidget>

namespace sorvanti::ui {

/// The frame of a tab control that carries no tabs: a panel around its
/// children that still takes the focus when the user tabs through the window.
class SearchPanel final : public QWidget
{
    Q_OBJECT

public:
    explicit SearchPanel(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace sorvanti::ui
