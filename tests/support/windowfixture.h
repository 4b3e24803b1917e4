#pragma once

#include "support/testdatabase.h"
#include "support/testenv.h"
#include "ui/mainwindow.h"
#include "ui/paymentgrid.h"

#include <QLineEdit>

#include <memory>

namespace sorvanti::test {

/// The real window over a database of the test's own, and the ways a test
/// reaches into it. A suite fills m_db (and sets m_locale) before
/// openWindow() and calls closeWindow() when a case ends.
class WindowFixture
{
protected:
    /// The grid's columns in model order.
    enum Column { ID = 0, NOME = 1, DATA = 2, VALOR = 3 };

    std::unique_ptr<LocaleScope> m_locale;
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<ExecutableFolder> m_exe;
    std::unique_ptr<ui::MainWindow> m_window;

    /// Hands the database over to the window: releases it, writes its
    /// settings beside the executable and opens the window, shown and
    /// active, with no message box on the way.
    void openWindow();
    /// The button pressed without taking the focus from the grid, and the
    /// search waited for.
    void search();
    /// The window, its settings and the database gone, in that order.
    void closeWindow();

    ui::PaymentGrid* grid() const;
    QAbstractItemModel* model() const;
    QLineEdit* edit2() const;
    QString total() const { return edit2()->text(); }
    QString displayed(int row, int column) const;

    /// Keys go where the keyboard sends them: to the focused widget, the
    /// grid or its open editor.
    QWidget* keyTarget() const;
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) const;
    /// The cell at row and column made current by keys from the top left.
    void goTo(int row, int column) const;
    /// The grid's context menu as the Menu key opens it, one of its entries
    /// clicked; it must be there and enabled.
    void chooseFromMenu(const QString& entry) const;
};

} // namespace sorvanti::test
