#pragma once

#include <QPushButton>

#include <functional>

namespace sorvanti {

/// A push button that, with the focus, is pressed by Enter as well as Space,
/// and hands the focus on to its neighbour on an arrow key.
class BitBtn : public QPushButton
{
    Q_OBJECT

public:
    using ClickHandler = std::function<void(QObject* sender)>;

    explicit BitBtn(QWidget* parent = nullptr);

    void setOnClick(ClickHandler handler) { m_onClick = std::move(handler); }
    /// Runs the click handler as a mouse click would; its errors reach the caller.
    void performClick();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    ClickHandler m_onClick;
};

} // namespace sorvanti
