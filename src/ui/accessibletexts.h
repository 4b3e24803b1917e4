#pragma once

#include <QObject>
#include <QTimer>

class QModelIndex;
class QTableView;
class QWidget;

namespace sorvanti::ui {

/// Gives the main window's controls (found by their object names) the
/// names and descriptions a screen reader announces: what each is for, in
/// Portuguese, as the window's captions are.
void describeControls(QWidget& window);

/// What the process needs before the main window is made (again, nothing):
/// the window is a frame to assistive tools, as a program's window is,
/// rather than the plain area Qt makes of a QWidget; and the warning Qt
/// prints when a screen reader asks an empty table for a column's header
/// (Qt looks it up through the column's first cell) stays off standard
/// error.
void prepareAccessibility();

/// Tells a screen reader that a column's title now says how the rows are
/// sorted (its accessible description); column -1: no column.
void announceSortOrder(QTableView& view, int column);

/// Where a screen reader hears the focus inside a table view: on its
/// current cell, told once a move and only while the view has the keyboard
/// focus, and once when the view gets the focus. The view tells it of
/// every new current cell, and announces none itself (Qt's table view
/// announces each one, focus or not).
class CellFocus final : public QObject
{
public:
    explicit CellFocus(QTableView& view);

    /// The view's current cell is now current.
    void moved(const QModelIndex& current);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void announce(const QModelIndex& index);

    QTableView& m_view;
    /// Running from the view getting the focus until its current cell is
    /// announced: after Qt has announced the view itself, and after the
    /// click that brought the focus has moved the cell.
    QTimer m_focusGained;
};

} // namespace sorvanti::ui
