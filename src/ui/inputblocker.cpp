/*
 * Filters events at the application object, so that one filter sees what goes to the window and to
 * all its widgets. An event is dropped only if the blocker is active, the type counts as input and
 * the receiver belongs to the window; everything else passes.
 */
#include "ui/inputblocker.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QWidget>
#include <QWindow>

namespace sorvanti::ui {

namespace {

// Types not listed, such as paint, timer and close events, pass through.
bool isInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::InputMethod:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
    case QEvent::Gesture:
    case QEvent::NativeGesture: return true;
    default: return false;
    }
}

} // namespace

InputBlocker::InputBlocker(QWidget* window, std::function<void()> onEscape)
    : QObject(window)
    , m_window(window)
    , m_onEscape(std::move(onEscape))
{
}

void InputBlocker::setActive(bool active)
{
    // Calls are not counted: one setActive(false) ends any number of setActive(true).
    if (active == m_active)
        return;
    m_active = active;
    // The window is a widget: the application is there as long as it is.
    if (active)
        QCoreApplication::instance()->installEventFilter(this);
    else
        QCoreApplication::instance()->removeEventFilter(this);
}

bool InputBlocker::belongsToWindow(QObject* object) const
{
    // Keys and mouse events reach the QWindow before any widget, so they are stopped here first.
    if (object == m_window->windowHandle())
        return true;
    // A shortcut's receiver is the shortcut object; its widget is a parent.
    for (QObject* o = object; o; o = o->parent()) {
        // The nearest widget decides. A child dialog is its own window(), so a progress window
        // over this one keeps its input.
        if (o->isWidgetType())
            return static_cast<QWidget*>(o)->window() == m_window;
    }
    return false;
}

bool InputBlocker::eventFilter(QObject* watched, QEvent* event)
{
    if (!m_active || !isInput(event->type()) || !belongsToWindow(watched))
        return false;
    // A held Esc calls onEscape once; its repeats are only dropped.
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape
        && !static_cast<QKeyEvent*>(event)->isAutoRepeat())
        m_onEscape();
    return true;
}

} // namespace sorvanti::ui
