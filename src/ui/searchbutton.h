#pragma once

#include <QPushButton>

namespace sorvanti::ui {

/// A push button that, with the focus, is pressed by Enter as well as Space,
/// and hands the focus on to its neighbour on an arrow key. Outside a dialog
/// it is no default button, as Qt has it.
class SearchButton final : public QPushButton
{
    Q_OBJECT

public:
    using QPushButton::QPushButton;

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

} // namespace sorvanti::ui
