/*
 * Drives the real window in tests through key presses and clicks, and reads results back from its
 * grid, model and total box. openWindow() has to succeed first, because the lookups dereference
 * the window it stores. A failed QVERIFY returns only from the fixture method, so the calling test
 * runs on unless it checks for the failure.
 */
#include "windowfixture.h"

#include "support/dialogcloser.h"
#include "support/searchwait.h"

#include <QApplication>
#include <QMenu>
#include <QPushButton>
#include <QTest>

namespace sorvanti::test {

void WindowFixture::openWindow()
{
    m_db->release();
    m_exe = std::make_unique<ExecutableFolder>();
    QVERIFY(!m_db->writeSettings(m_exe->path()).isEmpty());
    // Made before the window, so that a box raised inside its constructor is noticed too.
    DialogCloser boxes;
    m_window = std::make_unique<ui::MainWindow>();
    QVERIFY2(boxes.seen().isEmpty(), qPrintable(boxes.allTexts()));
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    m_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
}

void WindowFixture::search()
{
    m_window->findChild<QPushButton*>(QStringLiteral("BitBtn1"))->click();
    QVERIFY(waitForSearch(*m_window));
}

void WindowFixture::closeWindow()
{
    m_window.reset();
    m_exe.reset();
    m_db.reset();
}

ui::PaymentGrid* WindowFixture::grid() const
{
    return m_window->findChild<ui::PaymentGrid*>(QStringLiteral("DBGrid1"));
}

QAbstractItemModel* WindowFixture::model() const
{
    return grid()->model();
}

QLineEdit* WindowFixture::edit2() const
{
    return m_window->findChild<QLineEdit*>(QStringLiteral("Edit2"));
}

QString WindowFixture::displayed(int row, int column) const
{
    return model()->index(row, column).data(Qt::DisplayRole).toString();
}

QWidget* WindowFixture::keyTarget() const
{
    // Looked up anew for each key, since the key before may have moved the focus.
    return QApplication::focusWidget() ? QApplication::focusWidget() : grid();
}

void WindowFixture::press(Qt::Key key, Qt::KeyboardModifiers modifiers) const
{
    QTest::keyClick(keyTarget(), key, modifiers);
}

void WindowFixture::goTo(int row, int column) const
{
    // For row 2, column 3 the keys are Ctrl+Home, Down twice, Home, then Right three times.
    press(Qt::Key_Home, Qt::ControlModifier);
    for (int r = 0; r < row; ++r)
        press(Qt::Key_Down);
    press(Qt::Key_Home);
    for (int c = 0; c < column; ++c)
        press(Qt::Key_Right);
}

void WindowFixture::chooseFromMenu(const QString& entry) const
{
    press(Qt::Key_Menu);
    QMenu* menu = nullptr;
    // Retried until the popup is up; one that is not a QMenu casts to null and counts as none.
    QTRY_VERIFY((menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())));
    QAction* chosen = nullptr;
    for (QAction* action : menu->actions()) {
        if (action->text() == entry)
            chosen = action;
    }
    QVERIFY2(chosen, qPrintable(entry));
    QVERIFY(chosen->isEnabled());
    QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(chosen).center());
    // Keys sent after this no longer meet an open menu.
    QTRY_VERIFY(!menu->isVisible());
}

} // namespace sorvanti::test
