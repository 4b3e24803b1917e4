#pragma once

#include <QAbstractItemDelegate>

#include <optional>

class QKeyEvent;

namespace sorvanti::ui {

/// What a key means in the payments grid: the one place where its keys are
/// told apart, for the grid and for the editor open in one of its cells.
enum class GridKey {
    Typing,          ///< a character: the editor's, and opening it
    Open,            ///< F2: opens the editor
    Write,           ///< Enter: writes the editor's text, or opens the editor
    Undo,            ///< Esc: what was typed, then the row's changes
    NextCell,        ///< Tab
    PreviousCell,    ///< Shift+Tab
    InTheCell,       ///< Left, Right, Home, End, Delete, Backspace: the editor's text, else a move in the row
    OtherRow,        ///< Up, Down, Page Up/Down, Ctrl+Home/End: leave the cell for another row
    NextControl,     ///< Ctrl+Tab: the focus on to the window's next control
    PreviousControl, ///< Ctrl+Shift+Tab: and to the previous one
    Insert,          ///< Insert: a new row above
    Delete,          ///< Ctrl+Delete: the row goes after a question
    Menu,            ///< Menu, Shift+F10: the context menu
    Copy,            ///< Ctrl+C: the cell, or the editor's selection
    Other,
};

GridKey gridKey(const QKeyEvent& key);

/// Keys that leave the cell: the editor's text goes in first.
bool leavesTheCell(GridKey key);

/// How a key ends the open editor's editing, if it does: Esc with something
/// typed undoes it (NoHint), with nothing typed the row's changes
/// (RevertModelCache); Enter writes the cell (SubmitModelCache); Tab and
/// Shift+Tab move on (EditNextItem, EditPreviousItem).
std::optional<QAbstractItemDelegate::EndEditHint> endHint(GridKey key, bool typed);

} // namespace sorvanti::ui
