#pragma once

#include <QObject>

#include <functional>

class QWidget;

namespace sorvanti::ui {

/// While active, drops every input event meant for one window (keys, mouse
/// buttons and moves, wheel, input method, touch, drops), so that nothing
/// typed or clicked meanwhile is queued up for later; painting, moving,
/// resizing and closing go on. Esc is handed to onEscape instead.
class InputBlocker final : public QObject
{
    Q_OBJECT

public:
    InputBlocker(QWidget* window, std::function<void()> onEscape);

    void setActive(bool active);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool belongsToWindow(QObject* object) const;

    // Its parent: the blocker goes before it does.
    QWidget* const m_window;
    std::function<void()> m_onEscape;
    bool m_active = false;
};

} // namespace sorvanti::ui
