/*
 * Maps Enter to a click and the arrow keys to a focus move among the button's siblings; other keys
 * keep QPushButton's own handling.
 */
#include "ui/searchbutton.h"

#include <QKeyEvent>

namespace sorvanti::ui {

namespace {

// The next control in the tab chain that shares the button's parent.
QWidget* neighbour(QWidget* from, bool forward)
{
    QWidget* w = from;
    for (;;) {
        w = forward ? w->nextInFocusChain() : w->previousInFocusChain();
        // The chain is a ring: back at the start, no sibling qualifies, and the arrow key is used
        // up without moving the focus.
        if (!w || w == from)
            return nullptr;
        if (w->parentWidget() == from->parentWidget() && w->isVisibleTo(from->window()) && w->isEnabled()
            && (w->focusPolicy() & Qt::TabFocus))
            return w;
    }
}

} // namespace

void SearchButton::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Enter on the keypad carries KeypadModifier, so that one is masked out; Ctrl+Enter and
        // the like go to the base class.
        if (event->modifiers() & ~Qt::KeypadModifier) {
            QPushButton::keyPressEvent(event);
            return;
        }
        click();
        event->accept();
        return;
    case Qt::Key_Left:
    case Qt::Key_Up:
    case Qt::Key_Right:
    case Qt::Key_Down:
        if (QWidget* next = neighbour(this, event->key() == Qt::Key_Right || event->key() == Qt::Key_Down))
            next->setFocus(Qt::TabFocusReason);
        event->accept();
        return;
    default: QPushButton::keyPressEvent(event);
    }
}

} // namespace sorvanti::ui
