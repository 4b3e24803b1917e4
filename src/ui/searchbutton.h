#pragma once

#include <QPushButton>

namespace sorvanti::ui {

/// A push button that, with the focus, is pressed by Enter as well as Space,
/// and hands the focus on to its neighbour on an arrow key. It is never a
/// default button.
class SearchButton final : public QPushButton
{
    Q_OBJECT

public:
    explicit SearchButton(QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

} // namespace sorvanti::ui
