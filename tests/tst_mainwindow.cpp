// The main window as the user meets it before any search: layout, focus,
// keyboard, the error box.

#include "core/exceptions.h"
#include "support/dialogcloser.h"
#include "support/keyboard.h"
#include "support/searchwait.h"
#include "support/testenv.h"
#include "support/testmain.h"
#include "ui/mainwindow.h"
#include "ui/shell/application.h"

#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTableView>
#include <QTest>

using namespace sorvanti;
using sorvanti::test::DialogCloser;

class TestMainWindow : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<test::ExecutableFolder> m_exe;
    std::unique_ptr<ui::MainWindow> m_window;

    ui::MainWindow& window() { return *m_window; }
    template <class T = QWidget>
    T* find(const char* name)
    {
        auto* w = m_window->findChild<T*>(QLatin1String(name));
        if (!w)
            qFatal("no %s named %s", T::staticMetaObject.className(), name);
        return w;
    }
    QTableView* grid() { return find<QTableView>("DBGrid1"); }
    QWidget* tabControl() { return find("TabControl1"); }
    QLineEdit* edit1() { return find<QLineEdit>("Edit1"); }
    QPushButton* button() { return find<QPushButton>("BitBtn1"); }
    QLineEdit* edit2() { return find<QLineEdit>("Edit2"); }
    QLabel* label() { return find<QLabel>("Label1"); }

private slots:
    void init()
    {
        // No settings file beside the "executable": the window opens unconnected.
        m_exe = std::make_unique<test::ExecutableFolder>();
        m_window = std::make_unique<ui::MainWindow>();
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    }

    void cleanup()
    {
        m_window.reset();
        m_exe.reset();
    }

    void windowSettings()
    {
        QCOMPARE(window().objectName(), QStringLiteral("Form1"));
        QCOMPARE(window().windowTitle(), QStringLiteral("Trabalhando com o inner join e campo agregate"));
        QCOMPARE(window().size(), QSize(486, 296));
        QCOMPARE(window().font().pixelSize(), 11);
        QCOMPARE(window().font().family(), QStringLiteral("Tahoma"));
        QCOMPARE(label()->font().pixelSize(), 13);
        QVERIFY(label()->font().bold());
        QCOMPARE(label()->text(), QStringLiteral("Total"));
        QCOMPARE(button()->text(), QStringLiteral("Pesquisar"));
        QVERIFY(!button()->isDefault());
        QVERIFY(!button()->autoDefault());
        QVERIFY(edit1()->text().isEmpty());
        QVERIFY(edit2()->text().isEmpty());
        QVERIFY(!edit2()->isReadOnly());
        QCOMPARE(edit2()->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
        QVERIFY(!window().windowIcon().isNull());
    }

    void controlGeometry_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("parent");
        QTest::addColumn<QRect>("geometry");
        QTest::newRow("DBGrid1") << "DBGrid1"
                                 << "Form1" << QRect(8, 96, 473, 177);
        QTest::newRow("TabControl1") << "TabControl1"
                                     << "Form1" << QRect(8, 8, 473, 82);
        QTest::newRow("Edit1") << "Edit1"
                               << "TabControl1" << QRect(16, 29, 353, 21);
        QTest::newRow("BitBtn1") << "BitBtn1"
                                 << "TabControl1" << QRect(375, 27, 75, 25);
        QTest::newRow("Edit2") << "Edit2"
                               << "Form1" << QRect(368, 272, 92, 21);
    }

    void controlGeometry()
    {
        QFETCH(QString, name);
        QFETCH(QString, parent);
        QFETCH(QRect, geometry);
        auto* w = window().findChild<QWidget*>(name);
        QVERIFY(w);
        QCOMPARE(w->parentWidget()->objectName(), parent);
        QCOMPARE(w->geometry(), geometry);
        QVERIFY(w->isVisible());
        QCOMPARE(w->accessibleName(), name);

        // Resizing and maximising move and stretch nothing.
        window().resize(900, 700);
        QCOMPARE(w->geometry(), geometry);
        window().showMaximized();
        QCoreApplication::processEvents();
        QCOMPARE(w->geometry(), geometry);
    }

    void labelSizedToItsText()
    {
        QCOMPARE(label()->pos(), QPoint(330, 273));
        QCOMPARE(label()->size(), label()->sizeHint());
        QVERIFY(label()->width() >= QFontMetrics(label()->font()).horizontalAdvance(QStringLiteral("Total")));
        QCOMPARE(label()->parentWidget(), m_window.get());
        QCOMPARE(label()->accessibleName(), QStringLiteral("Label1"));
        QCOMPARE(label()->focusPolicy(), Qt::NoFocus);
    }

    void centredOnPrimaryScreen()
    {
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        const QRect frame = window().frameGeometry();
        QCOMPARE(frame.left(), screen.left() + (screen.width() - frame.width()) / 2);
        QCOMPARE(frame.top(), screen.top() + (screen.height() - frame.height()) / 2);

        // Only the first showing places the window.
        window().move(10, 20);
        window().hide();
        window().show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        QCOMPARE(window().pos(), QPoint(10, 20));
    }

    void gridBeforeFirstSearch()
    {
        QAbstractItemModel* model = grid()->model();
        QVERIFY(model);
        QCOMPARE(model->rowCount(), 0);
        QCOMPARE(model->columnCount(), 4);
        QStringList titles;
        for (int c = 0; c < 4; ++c)
            titles << model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
        QCOMPARE(titles, (QStringList{"ID_PAGAMENTOS", "NOME", "DATA", "VALOR"}));
        QVERIFY(grid()->horizontalHeader()->isVisible());
        QVERIFY(grid()->verticalHeader()->isVisible()); // the indicator column
        QVERIFY(grid()->showGrid());
        QVERIFY(grid()->horizontalHeader()->sectionsMovable());
        QCOMPARE(grid()->horizontalHeader()->sectionResizeMode(0), QHeaderView::Interactive);
        QCOMPARE(grid()->selectionMode(), QAbstractItemView::SingleSelection);
        QCOMPARE(grid()->selectionBehavior(), QAbstractItemView::SelectItems);
    }

    void gridColumnWidths_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("characters");
        QTest::addColumn<bool>("byTitle");
        QTest::newRow("ID_PAGAMENTOS") << 0 << "ID_PAGAMENTOS" << 10 << true;
        QTest::newRow("NOME") << 1 << "NOME" << 30 << false;
        QTest::newRow("DATA") << 2 << "DATA" << 10 << false;
        QTest::newRow("VALOR") << 3 << "VALOR" << 16 << false;
    }

    // Each column shows its title whole and holds as many digits as its
    // field's display width; it is no wider than the wider of the two needs.
    void gridColumnWidths()
    {
        QFETCH(int, column);
        QFETCH(QString, title);
        QFETCH(int, characters);
        QFETCH(bool, byTitle);
        const QFontMetrics cells(grid()->font());
        const QFontMetrics titles(grid()->horizontalHeader()->font());
        const int width = grid()->columnWidth(column);
        const int heading = titles.horizontalAdvance(title);
        QVERIFY2(heading + 4 <= width, qPrintable(QString::number(width)));
        QVERIFY2(cells.horizontalAdvance(QString(characters, QLatin1Char('0'))) <= width,
                 qPrintable(QString::number(width)));
        if (byTitle)
            QVERIFY2(width <= heading + 5, qPrintable(QString::number(width)));
        else
            QVERIFY2(width < cells.horizontalAdvance(QString(characters + 1, QLatin1Char('0'))),
                     qPrintable(QString::number(width)));
    }

    void gridScrollsToWideColumns()
    {
        // Wider than the grid: the horizontal scroll bar is there to reach the rest.
        QCOMPARE(grid()->horizontalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
        grid()->setColumnWidth(1, 2000);
        QCoreApplication::processEvents();
        QVERIFY(grid()->horizontalScrollBar()->maximum() > 0);
        QTRY_VERIFY(grid()->horizontalScrollBar()->isVisible());
    }

    void initialFocusAndPlaceholder()
    {
        QCOMPARE(QApplication::focusWidget(), grid());
        QCOMPARE(edit1()->placeholderText(), QStringLiteral("Digite o nome dp cliente"));
        QVERIFY(edit1()->text().isEmpty());
        QTest::mouseClick(edit1(), Qt::LeftButton);
        QCOMPARE(QApplication::focusWidget(), edit1());
        QVERIFY(edit1()->placeholderText().isEmpty());
        grid()->setFocus();
        QCOMPARE(edit1()->placeholderText(), QStringLiteral("Digite o nome dp cliente"));
    }

    void tabOrder()
    {
        const QList<QWidget*> expected = {grid(), tabControl(), edit1(), button(), edit2()};
        // Walking from TabControl1 forward and back wraps around through the grid.
        tabControl()->setFocus(Qt::TabFocusReason);
        QCOMPARE(QApplication::focusWidget(), tabControl());
        for (int i = 2; i < 5; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), expected[i]);
        }
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), grid());
        edit2()->setFocus(Qt::TabFocusReason);
        for (int i = 3; i >= 1; --i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
            QCOMPARE(QApplication::focusWidget(), expected[i]);
        }
    }

    void tabStaysInEmptyGrid()
    {
        grid()->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(grid(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), grid());
        QTest::keyClick(grid(), Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget(), grid());
    }

    void editsSelectAllOnKeyboardFocus()
    {
        edit1()->setText(QStringLiteral("ANA"));
        edit2()->setText(QStringLiteral("12,00"));
        tabControl()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(tabControl(), Qt::Key_Tab);
        QCOMPARE(edit1()->selectedText(), QStringLiteral("ANA"));
        button()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(button(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), edit2());
        QCOMPARE(edit2()->selectedText(), QStringLiteral("12,00"));
        // Typing replaces the selected text.
        QTest::keyClicks(edit2(), QStringLiteral("7"));
        QCOMPARE(edit2()->text(), QStringLiteral("7"));
    }

    void upperCase_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::newRow("lower") << "maria"
                               << "MARIA";
        QTest::newRow("mixed") << "JoSé da Silva"
                               << "JOSÉ DA SILVA";
        QTest::newRow("accents") << "joão conceição"
                                 << "JOÃO CONCEIÇÃO";
        QTest::newRow("digits and signs") << "a1_%b"
                                          << "A1_%B";
    }

    void upperCase()
    {
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QTest::mouseClick(edit1(), Qt::LeftButton);
        test::typeText(edit1(), typed);
        QCOMPARE(edit1()->text(), shown);
        // Pasted and programmatic text follow the same rule.
        edit1()->clear();
        edit1()->insert(typed);
        QCOMPARE(edit1()->text(), shown);
        edit1()->setText(typed);
        QCOMPARE(edit1()->text(), shown);
        // The total box takes text as it is.
        edit2()->setText(typed);
        QCOMPARE(edit2()->text(), typed);
    }

    // Without a settings file every search fails to connect, so each one
    // shows in the error box: the boxes count the searches.
    void buttonKeys()
    {
        DialogCloser boxes;
        // After each box the window is active again before the next key, as
        // it is for a person, who cannot type faster than that.
        const auto searchesAfter = [&](auto press) {
            button()->setFocus(Qt::TabFocusReason);
            press();
            QVERIFY(test::waitForSearch(*m_window));
            QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
        };
        searchesAfter([&] { QTest::keyClick(button(), Qt::Key_Return); });
        QCOMPARE(boxes.seen().size(), 1);
        searchesAfter([&] { QTest::keyClick(button(), Qt::Key_Enter, Qt::KeypadModifier); });
        QCOMPARE(boxes.seen().size(), 2);
        searchesAfter([&] { QTest::keyClick(button(), Qt::Key_Space); });
        QCOMPARE(boxes.seen().size(), 3);
        searchesAfter([&] { QTest::mouseClick(button(), Qt::LeftButton); });
        QCOMPARE(boxes.seen().size(), 4);
        for (const DialogCloser::Seen& box : boxes.seen())
            QVERIFY(box.hasOwner);
        for (Qt::Key arrow : {Qt::Key_Left, Qt::Key_Right, Qt::Key_Up, Qt::Key_Down}) {
            button()->setFocus(Qt::TabFocusReason);
            QTest::keyClick(button(), arrow);
            QCOMPARE(QApplication::focusWidget(), edit1());
        }
        // Enter elsewhere presses no button: there is no default button.
        edit2()->setFocus();
        QTest::keyClick(edit2(), Qt::Key_Return);
        tabControl()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(tabControl(), Qt::Key_Return);
        grid()->setFocus();
        QTest::keyClick(grid(), Qt::Key_Return);
        QTest::qWait(20);
        QVERIFY(!m_window->isSearching());
        QCOMPARE(boxes.seen().size(), 4);
    }

    void searchKeysInTheSearchBox_data()
    {
        QTest::addColumn<Qt::Key>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("searches");
        QTest::newRow("Return") << Qt::Key_Return << Qt::KeyboardModifiers() << QStringLiteral("\r") << true;
        QTest::newRow("keypad Enter") << Qt::Key_Enter << Qt::KeyboardModifiers(Qt::KeypadModifier)
                                      << QStringLiteral("\r") << true;
        QTest::newRow("Ctrl+M, the same character")
            << Qt::Key_M << Qt::KeyboardModifiers(Qt::ControlModifier) << QStringLiteral("\r") << true;
        QTest::newRow("Tab") << Qt::Key_Tab << Qt::KeyboardModifiers() << QStringLiteral("\t") << false;
        QTest::newRow("line feed") << Qt::Key_J << Qt::KeyboardModifiers(Qt::ControlModifier) << QStringLiteral("\n")
                                   << false;
        QTest::newRow("a letter") << Qt::Key_A << Qt::KeyboardModifiers() << QStringLiteral("a") << false;
    }

    void searchKeysInTheSearchBox()
    {
        QFETCH(Qt::Key, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(QString, text);
        QFETCH(bool, searches);
        DialogCloser boxes;
        QTest::mouseClick(edit1(), Qt::LeftButton);
        QTest::sendKeyEvent(QTest::Press, edit1(), key, text, modifiers);
        QTest::sendKeyEvent(QTest::Release, edit1(), key, text, modifiers);
        QTest::qWait(20);
        QVERIFY(test::waitForSearch(*m_window));
        QCOMPARE(boxes.seen().size(), searches ? 1 : 0);
    }

    void errorBoxOfAFailedSearch()
    {
        DialogCloser boxes;
        edit2()->setFocus(Qt::OtherFocusReason);
        QTest::mouseClick(button(), Qt::LeftButton);
        QTRY_COMPARE(boxes.seen().size(), 1);
        const DialogCloser::Seen box = boxes.seen().front();
        QCOMPARE(box.objectName, QStringLiteral("ErrorBox"));
        QCOMPARE(box.caption, shell::Application::instance()->title());
        QCOMPARE(box.caption, shell::applicationTitle(QCoreApplication::applicationFilePath()));
        // The client's own message, with a full stop when it has none.
        QVERIFY(!box.text.isEmpty());
        QCOMPARE(box.text, withFullStop(box.text));
        QCOMPARE(box.icon, QMessageBox::Critical);
        QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        QVERIFY(box.modal);
        QVERIFY(box.hasOwner);
        // The program goes on, the focus back where it was.
        QTRY_COMPARE(QApplication::focusWidget(), button());
        QVERIFY(QApplication::activeModalWidget() == nullptr);
        QVERIFY(window().isVisible());
        QCOMPARE(grid()->model()->rowCount(), 0);
        QVERIFY(edit2()->text().isEmpty());
    }

    void errorBoxFromTheSearchBox()
    {
        DialogCloser boxes;
        QTest::mouseClick(edit1(), Qt::LeftButton);
        QTest::keyClicks(edit1(), QStringLiteral("ab"));
        QTest::keyClick(edit1(), Qt::Key_Return);
        QTRY_COMPARE(boxes.seen().size(), 1);
        QCOMPARE(boxes.seen().front().objectName, QStringLiteral("ErrorBox"));
        QTRY_COMPARE(QApplication::focusWidget(), edit1());
        QCOMPARE(edit1()->text(), QStringLiteral("AB"));
        // Typing goes on as before.
        QTest::keyClicks(edit1(), QStringLiteral("c"));
        QCOMPARE(edit1()->text(), QStringLiteral("ABC"));
    }

    void abortShowsNothing()
    {
        DialogCloser boxes;
        shell::Application* app = shell::Application::instance();
        app->handleException(std::make_exception_ptr(EAbort(QStringLiteral("silent"))));
        app->relay(std::make_exception_ptr(EAbort(QStringLiteral("silent"))));
        QTest::qWait(50);
        QVERIFY(boxes.seen().isEmpty());
        // Any other error shows, with the full stop it lacks.
        app->relay(std::make_exception_ptr(EDatabaseError(QStringLiteral("Something went wrong"))));
        QTRY_COMPARE(boxes.seen().size(), 1);
        QCOMPARE(boxes.seen().front().text, QStringLiteral("Something went wrong."));
    }

    void mouseGrabReleasedByErrorBox()
    {
        DialogCloser boxes;
        edit2()->grabMouse();
        QCOMPARE(QWidget::mouseGrabber(), edit2());
        shell::Application::instance()->handleException(std::make_exception_ptr(Exception(QStringLiteral("x"))));
        QCOMPARE(QWidget::mouseGrabber(), nullptr);
        QCOMPARE(boxes.seen().size(), 1);
    }
};

SORVANTI_TEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
