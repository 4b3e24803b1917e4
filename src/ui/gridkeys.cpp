#include "ui/gridkeys.h"

#include <QKeyEvent>

namespace sorvanti::ui {

GridKey gridKey(const QKeyEvent& key)
{
    const Qt::KeyboardModifiers modifiers = key.modifiers();
    const bool ctrl = modifiers & Qt::ControlModifier;
    const bool shift = modifiers & Qt::ShiftModifier;
    // Before Insert: Ctrl+Insert copies too where the platform says so.
    if (key.matches(QKeySequence::Copy))
        return GridKey::Copy;
    switch (key.key()) {
    case Qt::Key_F2: return GridKey::Open;
    case Qt::Key_Return:
    case Qt::Key_Enter: return GridKey::Write;
    case Qt::Key_Escape: return GridKey::Undo;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: {
        const bool back = key.key() == Qt::Key_Backtab || shift;
        if (modifiers & Qt::AltModifier)
            return GridKey::Other;
        if (ctrl)
            return back ? GridKey::PreviousControl : GridKey::NextControl;
        return back ? GridKey::PreviousCell : GridKey::NextCell;
    }
    case Qt::Key_Home:
    case Qt::Key_End: return ctrl ? GridKey::OtherRow : GridKey::InTheCell;
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Backspace: return GridKey::InTheCell;
    case Qt::Key_Delete: return ctrl ? GridKey::Delete : GridKey::InTheCell;
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown: return GridKey::OtherRow;
    case Qt::Key_Insert: return modifiers == Qt::NoModifier ? GridKey::Insert : GridKey::Other;
    case Qt::Key_Menu: return GridKey::Menu;
    case Qt::Key_F10: return modifiers == Qt::ShiftModifier ? GridKey::Menu : GridKey::Other;
    default: break;
    }
    const bool typing = !key.text().isEmpty() && key.text().at(0).isPrint()
                        && !(modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    return typing ? GridKey::Typing : GridKey::Other;
}

bool leavesTheCell(GridKey key)
{
    switch (key) {
    case GridKey::OtherRow:
    case GridKey::NextControl:
    case GridKey::PreviousControl:
    case GridKey::Insert: return true;
    default: return false;
    }
}

std::optional<QAbstractItemDelegate::EndEditHint> endHint(GridKey key, bool typed)
{
    switch (key) {
    case GridKey::Undo: return typed ? QAbstractItemDelegate::NoHint : QAbstractItemDelegate::RevertModelCache;
    case GridKey::Write: return QAbstractItemDelegate::SubmitModelCache;
    case GridKey::NextCell: return QAbstractItemDelegate::EditNextItem;
    case GridKey::PreviousCell: return QAbstractItemDelegate::EditPreviousItem;
    default: return std::nullopt;
    }
}

} // namespace sorvanti::ui
