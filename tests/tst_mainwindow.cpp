// The main window as the user meets it before any search: layout, focus,
// keyboard, the error box.

#include "core/exceptions.h"
#include "dataset/gridmodel.h"
#include "settings/settingslocation.h"
#include "support/dialogcloser.h"
#include "support/keyboard.h"
#include "support/testenv.h"
#include "support/testmain.h"
#include "window/bitbtn.h"
#include "window/dbgrid.h"
#include "window/edit.h"
#include "window/principal.h"
#include "window/tabcontrol.h"

#include <QHeaderView>
#include <QLabel>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

using namespace sorvanti;
using sorvanti::test::DialogCloser;

class TestMainWindow : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TForm1> m_form;

    TForm1& form() { return *m_form; }

private slots:
    void init()
    {
        // No settings file beside the "executable": the window opens unconnected.
        setExecutableFilePathForTesting(test::freshDir(QStringLiteral("exe")) + QStringLiteral("/sorvanti"));
        m_form = std::make_unique<TForm1>();
        m_form->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
        m_form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
    }

    void cleanup()
    {
        m_form.reset();
        QCOMPARE(Form1, nullptr);
    }

    void windowSettings()
    {
        QCOMPARE(Form1, m_form.get());
        QCOMPARE(form().windowTitle(), QStringLiteral("Trabalhando com o inner join e campo agregate"));
        QCOMPARE(form().size(), QSize(486, 296));
        QCOMPARE(form().font().pixelSize(), 11);
        QCOMPARE(form().font().family(), QStringLiteral("Tahoma"));
        QCOMPARE(form().Label1->font().pixelSize(), 13);
        QVERIFY(form().Label1->font().bold());
        QCOMPARE(form().Label1->text(), QStringLiteral("Total"));
        QCOMPARE(form().BitBtn1->text(), QStringLiteral("Pesquisar"));
        QVERIFY(!form().BitBtn1->isDefault());
        QVERIFY(!form().BitBtn1->autoDefault());
        QVERIFY(form().Edit1->text().isEmpty());
        QVERIFY(form().Edit2->text().isEmpty());
        QVERIFY(!form().Edit2->isReadOnly());
        QCOMPARE(form().Edit2->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
        QVERIFY(!form().windowIcon().isNull());
    }

    void controlGeometry_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("parent");
        QTest::addColumn<QRect>("geometry");
        QTest::newRow("DBGrid1") << "DBGrid1" << "Form1" << QRect(8, 96, 473, 177);
        QTest::newRow("TabControl1") << "TabControl1" << "Form1" << QRect(8, 8, 473, 82);
        QTest::newRow("Edit1") << "Edit1" << "TabControl1" << QRect(16, 29, 353, 21);
        QTest::newRow("BitBtn1") << "BitBtn1" << "TabControl1" << QRect(375, 27, 75, 25);
        QTest::newRow("Edit2") << "Edit2" << "Form1" << QRect(368, 272, 92, 21);
    }

    void controlGeometry()
    {
        QFETCH(QString, name);
        QFETCH(QString, parent);
        QFETCH(QRect, geometry);
        auto* w = form().findChild<QWidget*>(name);
        QVERIFY(w);
        QCOMPARE(w->parentWidget()->objectName(), parent);
        QCOMPARE(w->geometry(), geometry);
        QVERIFY(w->isVisible());
        QCOMPARE(w->accessibleName(), name);

        // Resizing and maximising move and stretch nothing.
        form().resize(900, 700);
        QCOMPARE(w->geometry(), geometry);
        form().showMaximized();
        QCoreApplication::processEvents();
        QCOMPARE(w->geometry(), geometry);
    }

    void labelSizedToItsText()
    {
        QLabel* label = form().Label1;
        QCOMPARE(label->pos(), QPoint(330, 273));
        QCOMPARE(label->size(), label->sizeHint());
        QVERIFY(label->width() >= QFontMetrics(label->font()).horizontalAdvance(QStringLiteral("Total")));
        QCOMPARE(label->parentWidget(), m_form.get());
        QCOMPARE(label->accessibleName(), QStringLiteral("Label1"));
        QCOMPARE(label->focusPolicy(), Qt::NoFocus);
    }

    void centredOnPrimaryScreen()
    {
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        const QRect frame = form().frameGeometry();
        QCOMPARE(frame.left(), screen.left() + (screen.width() - frame.width()) / 2);
        QCOMPARE(frame.top(), screen.top() + (screen.height() - frame.height()) / 2);

        // Only the first showing places the window.
        form().move(10, 20);
        form().hide();
        form().show();
        QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
        QCOMPARE(form().pos(), QPoint(10, 20));
    }

    void gridBeforeFirstSearch()
    {
        DBGrid* grid = form().DBGrid1;
        QCOMPARE(grid->model()->rowCount(), 0);
        QCOMPARE(grid->model()->columnCount(), 4);
        QStringList titles;
        for (int c = 0; c < 4; ++c)
            titles << grid->model()->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
        QCOMPARE(titles, (QStringList{"ID_PAGAMENTOS", "NOME", "DATA", "VALOR"}));
        QVERIFY(grid->horizontalHeader()->isVisible());
        QVERIFY(grid->verticalHeader()->isVisible()); // the indicator column
        QVERIFY(grid->showGrid());
        QVERIFY(grid->horizontalHeader()->sectionsMovable());
        QCOMPARE(grid->horizontalHeader()->sectionResizeMode(0), QHeaderView::Interactive);
        QCOMPARE(grid->selectionMode(), QAbstractItemView::SingleSelection);
        QCOMPARE(grid->selectionBehavior(), QAbstractItemView::SelectItems);
    }

    void gridColumnWidths()
    {
        DBGrid* grid = form().DBGrid1;
        const QFontMetrics cells(grid->font());
        const QFontMetrics titles(grid->horizontalHeader()->font());
        const int zero = cells.horizontalAdvance(QLatin1Char('0'));
        const QList<std::pair<QString, int>> columns = {{"ID_PAGAMENTOS", 10}, {"NOME", 30}, {"DATA", 10}, {"VALOR", 16}};
        for (int c = 0; c < columns.size(); ++c) {
            const int expected = std::max(columns[c].second * zero + 4, titles.horizontalAdvance(columns[c].first) + 4);
            QCOMPARE(grid->columnWidth(c), expected);
        }
        // Wider than the grid: the horizontal scroll bar is there to reach the rest.
        QCOMPARE(grid->horizontalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
        grid->setColumnWidth(1, 2000);
        QCoreApplication::processEvents();
        QVERIFY(grid->horizontalScrollBar()->maximum() > 0);
        QTRY_VERIFY(grid->horizontalScrollBar()->isVisible());
    }

    void initialFocusAndPlaceholder()
    {
        QCOMPARE(QApplication::focusWidget(), form().DBGrid1);
        QCOMPARE(form().Edit1->placeholderText(), QStringLiteral("Digite o nome dp cliente"));
        QVERIFY(form().Edit1->text().isEmpty());
        QTest::mouseClick(form().Edit1, Qt::LeftButton);
        QCOMPARE(QApplication::focusWidget(), form().Edit1);
        QVERIFY(form().Edit1->placeholderText().isEmpty());
        form().DBGrid1->setFocus();
        QCOMPARE(form().Edit1->placeholderText(), QStringLiteral("Digite o nome dp cliente"));
    }

    void tabOrder()
    {
        const QList<QWidget*> expected = {form().DBGrid1, form().TabControl1, form().Edit1, form().BitBtn1, form().Edit2};
        // Walking from TabControl1 forward and back wraps around through the grid.
        form().TabControl1->setFocus(Qt::TabFocusReason);
        QCOMPARE(QApplication::focusWidget(), form().TabControl1);
        for (int i = 2; i < 5; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), expected[i]);
        }
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), form().DBGrid1);
        form().Edit2->setFocus(Qt::TabFocusReason);
        for (int i = 3; i >= 1; --i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
            QCOMPARE(QApplication::focusWidget(), expected[i]);
        }
    }

    void tabStaysInEmptyGrid()
    {
        form().DBGrid1->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(form().DBGrid1, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), form().DBGrid1);
        QTest::keyClick(form().DBGrid1, Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget(), form().DBGrid1);
    }

    void editsSelectAllOnKeyboardFocus()
    {
        form().Edit1->setText(QStringLiteral("ANA"));
        form().Edit2->setText(QStringLiteral("12,00"));
        form().TabControl1->setFocus(Qt::TabFocusReason);
        QTest::keyClick(form().TabControl1, Qt::Key_Tab);
        QCOMPARE(form().Edit1->selectedText(), QStringLiteral("ANA"));
        form().BitBtn1->setFocus(Qt::TabFocusReason);
        QTest::keyClick(form().BitBtn1, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), form().Edit2);
        QCOMPARE(form().Edit2->selectedText(), QStringLiteral("12,00"));
        // Typing replaces the selected text.
        QTest::keyClicks(form().Edit2, QStringLiteral("7"));
        QCOMPARE(form().Edit2->text(), QStringLiteral("7"));
    }

    void upperCase_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::newRow("lower") << "maria" << "MARIA";
        QTest::newRow("mixed") << "JoSé da Silva" << "JOSÉ DA SILVA";
        QTest::newRow("accents") << "joão conceição" << "JOÃO CONCEIÇÃO";
        QTest::newRow("digits and signs") << "a1_%b" << "A1_%B";
    }

    void upperCase()
    {
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QTest::mouseClick(form().Edit1, Qt::LeftButton);
        test::typeText(form().Edit1, typed);
        QCOMPARE(form().Edit1->text(), shown);
        // Pasted and programmatic text follow the same rule.
        form().Edit1->clear();
        form().Edit1->insert(typed);
        QCOMPARE(form().Edit1->text(), shown);
    }

    void buttonKeys()
    {
        int clicks = 0;
        form().BitBtn1->setOnClick([&clicks](QObject*) { ++clicks; });
        form().BitBtn1->setFocus(Qt::TabFocusReason);
        QTest::keyClick(form().BitBtn1, Qt::Key_Return);
        QCOMPARE(clicks, 1);
        QTest::keyClick(form().BitBtn1, Qt::Key_Enter, Qt::KeypadModifier);
        QCOMPARE(clicks, 2);
        QTest::keyClick(form().BitBtn1, Qt::Key_Space);
        QCOMPARE(clicks, 3);
        QTest::mouseClick(form().BitBtn1, Qt::LeftButton);
        QCOMPARE(clicks, 4);
        for (Qt::Key arrow : {Qt::Key_Left, Qt::Key_Right, Qt::Key_Up, Qt::Key_Down}) {
            form().BitBtn1->setFocus(Qt::TabFocusReason);
            QTest::keyClick(form().BitBtn1, arrow);
            QCOMPARE(QApplication::focusWidget(), form().Edit1);
        }
        QCOMPARE(clicks, 4);
        // Enter elsewhere presses no button: there is no default button.
        form().Edit2->setFocus();
        QTest::keyClick(form().Edit2, Qt::Key_Return);
        form().TabControl1->setFocus(Qt::TabFocusReason);
        QTest::keyClick(form().TabControl1, Qt::Key_Return);
        QCOMPARE(clicks, 4);
    }

    void errorBoxFromHandler()
    {
        DialogCloser boxes;
        form().BitBtn1->setOnClick([](QObject*) { throw EDatabaseError(QStringLiteral("Something went wrong")); });
        form().Edit2->setFocus(Qt::OtherFocusReason);
        QTest::mouseClick(form().BitBtn1, Qt::LeftButton);
        QTRY_COMPARE(boxes.seen().size(), 1);
        const DialogCloser::Seen box = boxes.seen().front();
        QCOMPARE(box.caption, shell::Application::instance()->title());
        QCOMPARE(box.caption, shell::applicationTitle(QCoreApplication::applicationFilePath()));
        QCOMPARE(box.text, QStringLiteral("Something went wrong."));
        QCOMPARE(box.icon, QMessageBox::Critical);
        QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        QVERIFY(box.modal);
        QVERIFY(box.hasOwner);
        // The program goes on, the focus back where it was.
        QTRY_COMPARE(QApplication::focusWidget(), form().BitBtn1);
        QVERIFY(QApplication::activeModalWidget() == nullptr);
        QVERIFY(form().isVisible());
    }

    void errorBoxFromKeyHandler()
    {
        DialogCloser boxes;
        form().BitBtn1->setOnClick([](QObject*) { throw EDatabaseError(QStringLiteral("Falhou")); });
        QTest::mouseClick(form().Edit1, Qt::LeftButton);
        QTest::keyClicks(form().Edit1, QStringLiteral("ab"));
        QTest::keyClick(form().Edit1, Qt::Key_Return);
        QTRY_COMPARE(boxes.seen().size(), 1);
        QCOMPARE(boxes.seen().front().text, QStringLiteral("Falhou."));
        QTRY_COMPARE(QApplication::focusWidget(), form().Edit1);
        QCOMPARE(form().Edit1->text(), QStringLiteral("AB"));
        // Typing goes on as before.
        QTest::keyClicks(form().Edit1, QStringLiteral("c"));
        QCOMPARE(form().Edit1->text(), QStringLiteral("ABC"));
    }

    void abortShowsNothing()
    {
        DialogCloser boxes;
        int clicks = 0;
        form().BitBtn1->setOnClick([&clicks](QObject*) {
            ++clicks;
            throw EAbort(QStringLiteral("silent"));
        });
        QTest::mouseClick(form().BitBtn1, Qt::LeftButton);
        QTest::mouseClick(form().BitBtn1, Qt::LeftButton);
        QTest::qWait(50);
        QCOMPARE(clicks, 2);
        QVERIFY(boxes.seen().isEmpty());
    }

    void mouseGrabReleasedByErrorBox()
    {
        DialogCloser boxes;
        form().Edit2->grabMouse();
        QCOMPARE(QWidget::mouseGrabber(), form().Edit2);
        shell::Application::instance()->handleException(std::make_exception_ptr(Exception(QStringLiteral("x"))));
        QCOMPARE(QWidget::mouseGrabber(), nullptr);
        QCOMPARE(boxes.seen().size(), 1);
    }
};

SORVANTI_TEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
