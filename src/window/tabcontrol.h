#pragma once

#include <QWidget>

namespace sorvanti {

/// A tab control that carries no tabs: a panel framing its children that
/// still takes the focus when the user tabs through the window.
class TabControl : public QWidget
{
    Q_OBJECT

public:
    explicit TabControl(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace sorvanti
