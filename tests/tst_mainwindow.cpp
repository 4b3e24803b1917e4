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
#include "ui/totalbox.h"

#include <QAccessible>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTableView>
#include <QTest>

#include <functional>

using namespace sorvanti;
using sorvanti::test::DialogCloser;

// Drives one main window through Qt Test with synthetic keys, clicks, clipboard pastes and
// accessibility queries, and checks what a user would then see. Each test function, and each row
// of a data-driven one, gets a new window from init() and loses it in cleanup(), so no state
// passes between tests except the application object and the clipboard. The tests reach the
// controls by object name through small finders, which makes those names part of what is tested.
// Searches run here end in an error box, so a DialogCloser created before the action records the
// boxes, and their number tells how many searches ran.
class TestMainWindow : public QObject
{
    Q_OBJECT

private:
    // Declared before the window because members are destroyed in reverse order: even if cleanup()
    // did not run, the window would go before its folder.
    std::unique_ptr<test::ExecutableFolder> m_exe;
    std::unique_ptr<ui::MainWindow> m_window;

    ui::MainWindow& window() { return *m_window; }
    // Searches all descendants of the window by object name and type. A missing control ends the
    // whole run through qFatal(), so callers use the pointer without a null check. T needs its own
    // Q_OBJECT for the type to be told apart, as ui::TotalBox is in totalBox().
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
    // Qt Test calls this before each test function and before each data row. A failed check in
    // here skips the test body.
    void init()
    {
        // No settings file beside the "executable": the window opens unconnected.
        m_exe = std::make_unique<test::ExecutableFolder>();
        m_window = std::make_unique<ui::MainWindow>();
        m_window->show();
        // Exposure comes first, then activation: a window that is not active has no focus widget,
        // and the focus and keyboard tests below would then compare against null.
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    }

    void cleanup()
    {
        // Reverse order of init(): the window goes while its folder still exists.
        m_window.reset();
        m_exe.reset();
    }

    void windowSettings()
    {
        QCOMPARE(window().objectName(), QStringLiteral("Form1"));
        QCOMPARE(window().windowTitle(), QStringLiteral("Trabalhando com o inner join e campo agregate"));
        // size() leaves out the frame, so these numbers hold whatever title bar and borders the
        // platform adds. centredOnPrimaryScreen() uses frameGeometry() because there the frame
        // counts.
        QCOMPARE(window().size(), QSize(486, 296));
        // pixelSize() gives -1 for a font set in points, so this also checks that the size was set
        // in pixels and does not vary with the screen's resolution.
        QCOMPARE(window().font().pixelSize(), 11);
        // family() returns the family asked for, not the one the system matched, so the check
        // passes on a machine without Tahoma.
        QCOMPARE(window().font().family(), QStringLiteral("Tahoma"));
        QCOMPARE(label()->font().pixelSize(), 13);
        QVERIFY(label()->font().bold());
        QCOMPARE(label()->text(), QStringLiteral("Total"));
        QCOMPARE(button()->text(), QStringLiteral("Pesquisar"));
        QVERIFY(!button()->isDefault());
        // An auto-default button could take Enter inside a dialog. Having neither property is what
        // lets buttonKeys() expect that Enter in other controls starts nothing.
        QVERIFY(!button()->autoDefault());
        QVERIFY(edit1()->text().isEmpty());
        QVERIFY(edit2()->text().isEmpty());
        QVERIFY(!edit2()->isReadOnly());
        // The mask drops the vertical part of the alignment, which a QLineEdit also carries;
        // comparing the whole value with AlignRight would fail.
        QCOMPARE(edit2()->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
        QVERIFY(!window().windowIcon().isNull());
    }

    // Positions are relative to the parent in the second column. Edit1 at (16, 29) inside
    // TabControl1 at (8, 8) therefore lies at (24, 37) in the form. A control moved to another
    // parent needs its numbers converted as well as its parent name.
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
        // The grid covers rows 96 to 272, as 96 + 177 = 273 is the first row below it. Edit2
        // starts at 272, so the two share one row of pixels.
        QTest::newRow("Edit2") << "Edit2"
                               << "Form1" << QRect(368, 272, 92, 21);
    }

    void controlGeometry()
    {
        QFETCH(QString, name);
        QFETCH(QString, parent);
        QFETCH(QRect, geometry);
        // Looks the control up directly instead of through find(), so a missing one fails this row
        // and the other rows still run.
        auto* w = window().findChild<QWidget*>(name);
        QVERIFY(w);
        QCOMPARE(w->parentWidget()->objectName(), parent);
        QCOMPARE(w->geometry(), geometry);
        QVERIFY(w->isVisible());

        // Resizing and maximising move and stretch nothing.
        window().resize(900, 700);
        QCOMPARE(w->geometry(), geometry);
        window().showMaximized();
        // Lets the pending resize events reach the window; without this the geometry could be read
        // before a layout had the chance to change it.
        QCoreApplication::processEvents();
        QCOMPARE(w->geometry(), geometry);
    }

    void labelSizedToItsText()
    {
        // The position is fixed but the size is not written as numbers: it follows the label's
        // font, whose metrics differ between machines. That is why Label1 has no row in
        // controlGeometry_data().
        QCOMPARE(label()->pos(), QPoint(330, 273));
        QCOMPARE(label()->size(), label()->sizeHint());
        // Guards against a size hint that is itself too small: matching the hint proves nothing if
        // the hint would cut the text.
        QVERIFY(label()->width() >= QFontMetrics(label()->font()).horizontalAdvance(QStringLiteral("Total")));
        QCOMPARE(label()->parentWidget(), m_window.get());
        QCOMPARE(label()->accessibleName(), QStringLiteral("Total"));
        QCOMPARE(label()->focusPolicy(), Qt::NoFocus);
    }

    void centredOnPrimaryScreen()
    {
        // The whole screen is used, not the part left free by task bars, and the frame is centred
        // with its title bar. With a screen 1920 wide and a frame 486 wide, left is (1920 - 486) /
        // 2 = 717. The division drops a half pixel, and the window's own calculation has to round
        // the same way.
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        const QRect frame = window().frameGeometry();
        QCOMPARE(frame.left(), screen.left() + (screen.width() - frame.width()) / 2);
        QCOMPARE(frame.top(), screen.top() + (screen.height() - frame.height()) / 2);

        // Only the first showing places the window.
        window().move(10, 20);
        // Hiding and showing again would bring the centring back if it were tied to every show
        // event; the position set by hand has to survive it.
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
        // The model has its columns before any data arrives. Without them the empty grid would
        // have no headings, and gridColumnWidths() nothing to measure.
        QCOMPARE(model->columnCount(), 4);
        QStringList titles;
        for (int c = 0; c < 4; ++c)
            titles << model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
        QCOMPARE(titles, (QStringList{"ID_PAGAMENTOS", "NOME", "DATA", "VALOR"}));
        QVERIFY(grid()->horizontalHeader()->isVisible());
        QVERIFY(grid()->verticalHeader()->isVisible()); // the indicator column
        QVERIFY(grid()->showGrid());
        QVERIFY(grid()->horizontalHeader()->sectionsMovable());
        // Interactive means that the user can drag the column's edge. Column 0 stands for the rest
        // here.
        QCOMPARE(grid()->horizontalHeader()->sectionResizeMode(0), QHeaderView::Interactive);
        QCOMPARE(grid()->selectionMode(), QAbstractItemView::SingleSelection);
        QCOMPARE(grid()->selectionBehavior(), QAbstractItemView::SelectItems);
    }

    // "characters" is the display width counted in digits. "byTitle" marks the column where the
    // heading needs more room than the digits: ID_PAGAMENTOS has 13 letters against 10 digits. In
    // the other rows the digits decide.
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
        // Cells and headings are measured with their own fonts, taken from the running widgets, so
        // no pixel width is written down and the test holds for whichever font the system
        // supplies.
        const QFontMetrics cells(grid()->font());
        const QFontMetrics titles(grid()->horizontalHeader()->font());
        const int width = grid()->columnWidth(column);
        const int heading = titles.horizontalAdvance(title);
        // The heading needs 4 pixels beyond its text, and the branch below allows at most 5. A
        // title measuring 90 pixels thus accepts a column of 94 or 95.
        QVERIFY2(heading + 4 <= width, qPrintable(QString::number(width)));
        QVERIFY2(cells.horizontalAdvance(QString(characters, QLatin1Char('0'))) <= width,
                 qPrintable(QString::number(width)));
        // Where the digits decide, the column must be too narrow for one digit more. With digits 6
        // pixels wide, the 10 of DATA accept widths from 60 to 65, because 66 would hold an
        // eleventh.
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
        // 2000 pixels cannot fit in a grid 473 wide, whatever the fonts and the other columns
        // measure.
        grid()->setColumnWidth(1, 2000);
        QCoreApplication::processEvents();
        QVERIFY(grid()->horizontalScrollBar()->maximum() > 0);
        // The range is already known here, but the bar itself may be shown by a later layout pass,
        // so visibility is polled instead of read once.
        QTRY_VERIFY(grid()->horizontalScrollBar()->isVisible());
    }

    void initialFocusAndPlaceholder()
    {
        // The grid has the focus at the start, not the search box. The hint can therefore be seen
        // when the window opens, since it is taken away while the box has the focus.
        QCOMPARE(QApplication::focusWidget(), grid());
        QCOMPARE(edit1()->placeholderText(), QStringLiteral("Digite o nome dp cliente"));
        QVERIFY(edit1()->text().isEmpty());
        QTest::mouseClick(edit1(), Qt::LeftButton);
        QCOMPARE(QApplication::focusWidget(), edit1());
        // The property itself is emptied on focus and filled again when the focus leaves. The hint
        // is not held as text at either moment, so a search cannot pick it up.
        QVERIFY(edit1()->placeholderText().isEmpty());
        grid()->setFocus();
        QCOMPARE(edit1()->placeholderText(), QStringLiteral("Digite o nome dp cliente"));
    }

    void tabOrder()
    {
        // The indexes follow the tab order: 0 grid, 1 TabControl1, 2 Edit1, 3 BitBtn1, 4 Edit2.
        // Both walks begin outside the grid because Tab pressed in the grid does not leave it, as
        // tabStaysInEmptyGrid() shows.
        const QList<QWidget*> expected = {grid(), tabControl(), edit1(), button(), edit2()};
        // Walking from TabControl1 forward and back wraps around through the grid.
        tabControl()->setFocus(Qt::TabFocusReason);
        QCOMPARE(QApplication::focusWidget(), tabControl());
        for (int i = 2; i < 5; ++i) {
            // The key goes to whichever widget has the focus at that moment, so each step starts
            // from the result of the one before, and the first wrong stop ends the test.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), expected[i]);
        }
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), grid());
        edit2()->setFocus(Qt::TabFocusReason);
        // Backwards from Edit2 the stops are 3, 2 and 1: the button, the search box and the tab
        // control. The walk ends before it would enter the grid.
        for (int i = 3; i >= 1; --i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
            QCOMPARE(QApplication::focusWidget(), expected[i]);
        }
    }

    void tabStaysInEmptyGrid()
    {
        // With no rows there is no cell for Tab to move to, yet the focus must neither advance nor
        // go back.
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
        // The boxes are reached by real Tab presses because a QLineEdit selects its text when the
        // focus comes by keyboard; a mouse click would just place the cursor.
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

    // The literals are narrow strings that QString reads as UTF-8, so this source has to stay
    // saved in UTF-8 or the accented rows would compare wrong characters.
    void capitals_data()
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
        // A capital of two letters, or one WIN1252 cannot hold: as typed.
        QTest::newRow("sharp s") << "aßbcd"
                                 << "AßBCD";
        QTest::newRow("sharp s and digits") << "straße 12"
                                            << "STRAßE 12";
        // The capital of the micro sign is the Greek capital mu, which WIN1252 does not contain,
        // so the sign stays while the "g" after it is raised.
        QTest::newRow("micro sign") << "µg"
                                    << "µG";
        // The capital lies outside Latin-1 but inside WIN1252. A rule that stopped at Latin-1
        // would fail this row and the one with s caron.
        QTest::newRow("y with diaeresis") << "ÿ"
                                          << "Ÿ";
        QTest::newRow("c cedilla") << "ç"
                                   << "Ç";
        QTest::newRow("ligature fi") << "ﬁm"
                                     << "ﬁM";
        QTest::newRow("Greek alpha, capital outside WIN1252") << "αb"
                                                              << "αB";
        QTest::newRow("s caron, capital in WIN1252") << "šž"
                                                     << "ŠŽ";
        // The typed letter is itself outside WIN1252 and is converted all the same: it is the
        // capital that has to fit, not the original.
        QTest::newRow("dotless i") << "ı"
                                   << "I";
        // The emoji is a surrogate pair, so this text has 4 QChars and the cursor must end at 4.
        // Converting unit by unit must leave both halves untouched.
        QTest::newRow("emoji") << "a😀b"
                               << "A😀B";
    }

    // Typed letter by letter, pasted, set: the same capitals, and the text
    // as long as what came in, the cursor after it.
    void capitals()
    {
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        // Checks the data row, not the window: capitals may not change the length. This is why "ß"
        // cannot become "SS", and it allows shown.size() to serve as the cursor position below.
        QCOMPARE(shown.size(), typed.size());
        QTest::mouseClick(edit1(), Qt::LeftButton);
        test::typeText(edit1(), typed);
        QCOMPARE(edit1()->text(), shown);
        QCOMPARE(edit1()->cursorPosition(), shown.size());

        edit1()->clear();
        QGuiApplication::clipboard()->setText(typed);
        QTest::keyClick(edit1(), Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(edit1()->text(), shown);
        QCOMPARE(edit1()->cursorPosition(), shown.size());
        QCOMPARE(QGuiApplication::clipboard()->text(), typed); // the clipboard keeps what was copied

        // Text set from code is converted like typed text, so no caller can put small letters into
        // the box.
        edit1()->setText(typed);
        QCOMPARE(edit1()->text(), shown);
        // The total box takes text as it is.
        edit2()->setText(typed);
        QCOMPARE(edit2()->text(), typed);
    }

    // Typing in the middle, over a selection, pasting over a selection, then
    // undo and redo: each step leaves the cursor and the text where a user
    // expects them.
    void capitalsKeepCursorSelectionAndUndo()
    {
        QTest::mouseClick(edit1(), Qt::LeftButton);
        test::typeText(edit1(), QStringLiteral("ruas"));
        // From the end of RUAS, two steps left put the cursor at 2. The two letters typed there go
        // between "RU" and "AS" and leave the cursor at 4. A conversion that rewrote the whole
        // text would throw it to the end, at 6.
        QTest::keyClick(edit1(), Qt::Key_Left);
        QTest::keyClick(edit1(), Qt::Key_Left);
        test::typeText(edit1(), QStringLiteral("ßç"));
        QCOMPARE(edit1()->text(), QStringLiteral("RUßÇAS"));
        QCOMPARE(edit1()->cursorPosition(), 4);
        test::typeText(edit1(), QStringLiteral("x"));
        QCOMPARE(edit1()->text(), QStringLiteral("RUßÇXAS"));
        QCOMPARE(edit1()->cursorPosition(), 5);

        // Typed over a selection made backwards: the letter replaces it.
        edit1()->setCursorPosition(3);
        // Two steps left from position 3 select "Uß" with the cursor at 1 and the anchor at 3. The
        // typed letter takes the place of both and the cursor stops at 2, after it.
        QTest::keyClick(edit1(), Qt::Key_Left, Qt::ShiftModifier);
        QTest::keyClick(edit1(), Qt::Key_Left, Qt::ShiftModifier);
        QCOMPARE(edit1()->selectedText(), QStringLiteral("Uß"));
        test::typeText(edit1(), QStringLiteral("ÿ"));
        QCOMPARE(edit1()->text(), QStringLiteral("RŸÇXAS"));
        QCOMPARE(edit1()->cursorPosition(), 2);

        // Pasted over a selection, the selection's place and the cursor after the paste.
        edit1()->setSelection(3, 2);
        QCOMPARE(edit1()->selectedText(), QStringLiteral("XA"));
        QGuiApplication::clipboard()->setText(QStringLiteral("µß-e"));
        // The selection starts at 3 and four characters come in, so the cursor ends at 3 + 4 = 7.
        // Of those four just the "e" changes.
        QTest::keyClick(edit1(), Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(edit1()->text(), QStringLiteral("RŸÇµß-ES"));
        QCOMPARE(edit1()->cursorPosition(), 7);
        QVERIFY(!edit1()->hasSelectedText());

        // Undo takes the paste back as one step, the selection with it; redo puts it again.
        QTest::keyClick(edit1(), Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(edit1()->text(), QStringLiteral("RŸÇXAS"));
        QTest::keyClick(edit1(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(edit1()->text(), QStringLiteral("RŸÇµß-ES"));
        QTest::keyClick(edit1(), Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(edit1()->text(), QStringLiteral("RŸÇXAS"));
        QTest::keyClick(edit1(), Qt::Key_Z, Qt::ControlModifier);
        // How many steps the typing takes to undo is left open; the requirement is that this press
        // changes something. The loop then empties the history, whatever its length.
        QVERIFY2(edit1()->text() != QStringLiteral("RŸÇXAS"), "typing is undone too");
        while (edit1()->isUndoAvailable())
            QTest::keyClick(edit1(), Qt::Key_Z, Qt::ControlModifier);
        // Reaching the empty box shows that no conversion cleared the history on the way, as a
        // call to QLineEdit::setText() would have done.
        QCOMPARE(edit1()->text(), QString());

        // Typing after a paste is a step of its own.
        QGuiApplication::clipboard()->setText(QStringLiteral("ab"));
        QTest::keyClick(edit1(), Qt::Key_V, Qt::ControlModifier);
        // The box is empty before this paste, so "AB" and then "ABC" come from two separate edits,
        // and one undo must take back the "C" alone.
        test::typeText(edit1(), QStringLiteral("c"));
        QCOMPARE(edit1()->text(), QStringLiteral("ABC"));
        QTest::keyClick(edit1(), Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(edit1()->text(), QStringLiteral("AB"));
    }

    // The box's own context menu pastes as Ctrl+V does.
    void capitalsPastedFromTheContextMenu()
    {
        QTest::mouseClick(edit1(), Qt::LeftButton);
        test::typeText(edit1(), QStringLiteral("a"));
        QGuiApplication::clipboard()->setText(QStringLiteral("ßç"));
        const QPoint at = edit1()->rect().center();
        // The event carries the same point twice, in the box's coordinates and in the screen's;
        // the menu opens at the second.
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, edit1()->mapToGlobal(at));
        QCoreApplication::sendEvent(edit1(), &event);
        QMenu* menu = nullptr;
        // The menu is a popup that stays open while the test goes on. The assignment sits inside
        // the polled condition, so "menu" is set as soon as the popup appears.
        QTRY_VERIFY((menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())));
        QAction* paste = nullptr;
        for (QAction* action : menu->actions()) {
            // The action's text goes on with its shortcut after the word, hence the comparison of
            // the beginning. It expects Qt's own untranslated menu texts.
            if (action->text().startsWith(QStringLiteral("&Paste")))
                paste = action;
        }
        QVERIFY(paste);
        // A menu finds the action under the mouse by position, so the click goes to the menu at
        // the centre of that action's rectangle.
        QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(paste).center());
        QTRY_COMPARE(edit1()->text(), QStringLiteral("AßÇ"));
        QCOMPARE(edit1()->cursorPosition(), 3);
        QVERIFY(edit1()->isUndoAvailable());
    }

    // A character composed by an input method follows the same rule.
    void capitalsFromAnInputMethod()
    {
        QTest::mouseClick(edit1(), Qt::LeftButton);
        // Committed text comes without key events, so a conversion tied to key presses would miss
        // it. The two rounds cover both outcomes: "é" is raised and "ß" stays.
        for (const QString& composed : {QStringLiteral("é"), QStringLiteral("ß")}) {
            QInputMethodEvent event;
            event.setCommitString(composed);
            QCoreApplication::sendEvent(edit1(), &event);
        }
        QCOMPARE(edit1()->text(), QStringLiteral("Éß"));
        QCOMPARE(edit1()->cursorPosition(), 2);
    }

    // The window's own search text is what the box shows: "µ" reaches the
    // guard as "µ", which WIN1252 holds, so the search only fails to connect.
    void capitalsTheSearchCanEncode()
    {
        DialogCloser boxes;
        QTest::mouseClick(edit1(), Qt::LeftButton);
        test::typeText(edit1(), QStringLiteral("µß"));
        QTest::keyClick(edit1(), Qt::Key_Return);
        // Waiting for the box comes first: the check below looks for words that must be absent,
        // and it would mean nothing without a message to read.
        QTRY_COMPARE(boxes.seen().size(), 1);
        QVERIFY2(!boxes.seen().front().text.contains(QStringLiteral("não aceita")),
                 qPrintable(boxes.seen().front().text));
    }

    // "cut" tells whether the text is still too long at the smallest font. The 17 characters of
    // the long amount have about 5.4 pixels each in a box 92 wide but under 3 in one 50 wide, and
    // forty digits in 92 pixels have 2.3 each.
    void totalBox_data()
    {
        QTest::addColumn<QString>("total");
        QTest::addColumn<int>("pixelSize");
        QTest::addColumn<int>("boxWidth");
        QTest::addColumn<bool>("cut");
        QTest::newRow("short, window font") << "1234,50" << 11 << 92 << false;
        QTest::newRow("long, window font") << "12345678901234,60" << 11 << 92 << false;
        QTest::newRow("long, large font") << "12345678901234,60" << 24 << 92 << false;
        QTest::newRow("negative, large font") << "-12345678901234,60" << 24 << 92 << false;
        QTest::newRow("long, narrow box") << "12345678901234,60" << 11 << 50 << true;
        QTest::newRow("typed, forty digits") << QString(40, QLatin1Char('9')) << 11 << 92 << true;
    }

    // What the box draws without the focus: the whole text in a font small
    // enough, or its first digits and the mark; never its last digits alone.
    void totalBox()
    {
        QFETCH(QString, total);
        QFETCH(int, pixelSize);
        QFETCH(int, boxWidth);
        QFETCH(bool, cut);
        auto* box = find<ui::TotalBox>("Edit2");
        QFont font = box->font();
        font.setPixelSize(pixelSize);
        box->setFont(font);
        box->resize(boxWidth, box->height());
        box->setText(total);
        // The fitted drawing applies while the box lacks the focus, so the focus is moved away
        // before anything is measured or grabbed.
        grid()->setFocus();
        QCOMPARE(box->text(), total); // the text itself is not changed
        // Tooltip and accessible value carry the full amount, so a user can still read it when the
        // drawing is cut.
        QCOMPARE(box->toolTip(), total);
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(box);
        QVERIFY(a);
        QCOMPARE(a->text(QAccessible::Value), total);

        const QFont shown = box->shownFont();
        QVERIFY(shown.pixelSize() >= ui::TotalBox::kMinimumPixelSize);
        QVERIFY(shown.pixelSize() <= pixelSize);
        const QRect area = box->textArea();
        const double width = QFontMetricsF(shown).horizontalAdvance(total);
        QCOMPARE(box->isCut(), cut);
        if (!cut) {
            QVERIFY2(width <= area.width(), qPrintable(QStringLiteral("%1 > %2").arg(width).arg(area.width())));
            // As big as it can be: one pixel more would not fit, or it is the box's own font.
            QFont bigger = shown;
            bigger.setPixelSize(shown.pixelSize() + 1);
            // Shrinking must stop at the first size that fits. If 9 is shown for a box font of 24,
            // the text at 10 has to be wider than the area; if the box's own size is shown,
            // nothing more is asked.
            QVERIFY(shown.pixelSize() == pixelSize || QFontMetricsF(bigger).horizontalAdvance(total) > area.width());
        } else {
            // Cutting is the last resort: it may happen only once the font is already at the
            // minimum.
            QCOMPARE(shown.pixelSize(), ui::TotalBox::kMinimumPixelSize);
        }

        // What is drawn: the ink spans the text's width in that font (the whole
        // text, not its right end in the box's font), within the box.
        const QImage image = box->grab().toImage();
        // The background sample is taken at the left edge, near the top of a band as high as the
        // text area and centred in the box. With a box 21 high and an area of 15 the row is 10 - 7
        // + 1 = 4. Widget coordinates are used as image coordinates here and in the loop below,
        // which assumes one image pixel per widget pixel.
        const QRgb background = image.pixel(area.left(), box->height() / 2 - area.height() / 2 + 1);
        // Starting with left past the image and right at -1 means that a box without ink leaves
        // right below left, which the check after the loop reports.
        int left = image.width();
        int right = -1;
        for (int y = area.top(); y <= area.bottom(); ++y) {
            for (int x = area.left(); x <= area.right(); ++x) {
                // A pixel counts as ink when it is more than 80 grey levels darker than the
                // background: on white, anything below 175. Faint smoothing at the edges of the
                // digits is left out, which keeps the measured width close to the real one.
                if (qGray(image.pixel(x, y)) < qGray(background) - 80) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
            }
        }
        QVERIFY2(right >= left, "nothing drawn");
        if (cut) {
            // From the first digit, up to the mark at the right edge.
            QVERIFY2(left <= area.left() + 2, qPrintable(QString::number(left)));
            // The dots of the mark can end before its full advance, so ink is required no further
            // right than one mark's width from the edge.
            QVERIFY2(right >= area.right() - QFontMetrics(shown).horizontalAdvance(QChar(0x2026)),
                     qPrintable(QString::number(right)));
        } else {
            const int ink = right - left + 1;
            // Ink is a little narrower than the advance width because of the space around the
            // first and last character; 3 pixels cover that and the rounding.
            QVERIFY2(std::abs(ink - width) <= 3, qPrintable(QStringLiteral("ink %1, text %2").arg(ink).arg(width)));
        }

        // Still an edit box: typing replaces the selected total.
        box->setFocus(Qt::TabFocusReason);
        box->selectAll();
        QTest::keyClicks(box, QStringLiteral("7"));
        QCOMPARE(box->text(), QStringLiteral("7"));
        // The tooltip has to follow typed changes too, not just text set from code.
        QCOMPARE(box->toolTip(), QStringLiteral("7"));
    }

    // Names and descriptions are what a screen reader speaks, so they are in the user's language,
    // while the first column holds the object name by which the test finds the control.
    void accessibleTexts_data()
    {
        QTest::addColumn<QString>("objectName");
        QTest::addColumn<QAccessible::Role>("role");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("description");
        QTest::newRow("Edit1") << "Edit1" << QAccessible::EditableText << "Nome do cliente"
                               << "Digite parte do nome do cliente e pressione Enter";
        QTest::newRow("BitBtn1") << "BitBtn1" << QAccessible::Button << "Pesquisar"
                                 << "Lista os pagamentos dos clientes cujo nome contém o texto digitado";
        QTest::newRow("DBGrid1") << "DBGrid1" << QAccessible::Table << "Pagamentos"
                                 << "Pagamentos encontrados: número, cliente, data e valor. Ctrl+C copia a célula; "
                                    "o menu de contexto copia linhas";
        QTest::newRow("Edit2") << "Edit2" << QAccessible::EditableText << "Total"
                               << "Soma dos valores dos pagamentos listados";
        QTest::newRow("TabControl1") << "TabControl1" << QAccessible::Client << "Pesquisa"
                                     << "Pesquisa de pagamentos pelo nome do cliente";
    }

    // As a screen reader finds them: walking the window's accessible tree.
    void accessibleTexts()
    {
        QFETCH(QString, objectName);
        QFETCH(QAccessible::Role, role);
        QFETCH(QString, name);
        QFETCH(QString, description);
        // Interfaces from queryAccessibleInterface() belong to Qt's accessibility cache, so none
        // is deleted here.
        QAccessibleInterface* root = QAccessible::queryAccessibleInterface(m_window.get());
        QVERIFY(root);
        QAccessibleInterface* found = nullptr;
        // A depth-first search that calls itself, which is why it is a std::function and not a
        // plain lambda. The test on "found" in the loop stops every level once there is a match.
        std::function<void(QAccessibleInterface*)> walk = [&](QAccessibleInterface* node) {
            for (int i = 0; i < node->childCount() && !found; ++i) {
                QAccessibleInterface* child = node->child(i);
                if (!child)
                    continue;
                // An interface need not have a QObject behind it, table cells being one example,
                // so the object is checked before its name is read.
                if (child->object() && child->object()->objectName() == objectName)
                    found = child;
                else
                    walk(child);
            }
        };
        walk(root);
        QVERIFY(found);
        QCOMPARE(found->role(), role);
        QCOMPARE(found->text(QAccessible::Name), name);
        QCOMPARE(found->text(QAccessible::Description), description);
        // The form's object names stay.
        QCOMPARE(found->object()->objectName(), objectName);
        // No control is announced by its object name any more.
        for (const char* old : {"Edit1", "BitBtn1", "DBGrid1", "Edit2", "TabControl1", "Label1"})
            QVERIFY(found->text(QAccessible::Name) != QLatin1String(old));
    }

    // The window is a frame to a screen reader, and "Total" is the total
    // box's label; with no "&" in its text the label takes no key.
    void frameAndTotalLabel()
    {
        QAccessibleInterface* root = QAccessible::queryAccessibleInterface(m_window.get());
        QVERIFY(root);
        QCOMPARE(root->role(), QAccessible::Window);
        QCOMPARE(label()->buddy(), edit2());
        QCOMPARE(label()->text(), QStringLiteral("Total"));
        // The buddy link must be visible from both ends: the box names its label here and the
        // label names its box below. Each relation is a pair whose first part is the interface at
        // the other end.
        const auto labels = QAccessible::queryAccessibleInterface(edit2())->relations(QAccessible::Label);
        QCOMPARE(labels.size(), 1);
        QCOMPARE(labels.first().first->object(), label());
        const auto labelled = QAccessible::queryAccessibleInterface(label())->relations(QAccessible::Labelled);
        QCOMPARE(labelled.size(), 1);
        QCOMPARE(labelled.first().first->object(), edit2());
        grid()->setFocus(Qt::OtherFocusReason);
        // In a text such as "&Total", Alt+T would move the focus to the buddy, Edit2. Starting in
        // the grid makes such a jump show.
        for (const Qt::KeyboardModifiers modifiers :
             {Qt::KeyboardModifiers(Qt::AltModifier), Qt::AltModifier | Qt::ShiftModifier}) {
            QTest::keyClick(grid(), Qt::Key_T, modifiers);
            QCOMPARE(QApplication::focusWidget(), grid());
        }
    }

    // Without a settings file every search fails to connect, so each one
    // shows in the error box: the boxes count the searches.
    void buttonKeys()
    {
        DialogCloser boxes;
        // After each box the window is active again before the next key, as
        // it is for a person, who cannot type faster than that.
        const auto searchesAfter = [&](auto press) {
            // The focus is set again for every press, since the box shown by the search before has
            // taken it in between.
            button()->setFocus(Qt::TabFocusReason);
            press();
            // A check that fails inside the lambda leaves the lambda alone: the test is marked as
            // failed, but the count after the call is still compared.
            QVERIFY(test::waitForSearch(*m_window));
            QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
        };
        searchesAfter([&] { QTest::keyClick(button(), Qt::Key_Return); });
        QCOMPARE(boxes.seen().size(), 1);
        // The list of seen boxes grows over the whole test, so the expected counts run from 1 to 4
        // and a key that searched twice would upset the next comparison.
        searchesAfter([&] { QTest::keyClick(button(), Qt::Key_Enter, Qt::KeypadModifier); });
        QCOMPARE(boxes.seen().size(), 2);
        searchesAfter([&] { QTest::keyClick(button(), Qt::Key_Space); });
        QCOMPARE(boxes.seen().size(), 3);
        searchesAfter([&] { QTest::mouseClick(button(), Qt::LeftButton); });
        QCOMPARE(boxes.seen().size(), 4);
        for (const DialogCloser::Seen& box : boxes.seen())
            QVERIFY(box.hasOwner);
        // All four arrows lead to Edit1, even Right, although Edit1 lies to the left of the
        // button. The focus is put back on the button each time round.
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
        // A search starts within the key's handling, so none has.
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
        // The character decides here, not the key: Ctrl+M delivers a carriage return just as Enter
        // does and searches too. Ctrl+J delivers a line feed and does not.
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
        // sendKeyEvent() takes the text from the data row, so key and character can be chosen
        // separately; the keyClick() calls elsewhere leave the text to Qt.
        QTest::sendKeyEvent(QTest::Press, edit1(), key, text, modifiers);
        QTest::sendKeyEvent(QTest::Release, edit1(), key, text, modifiers);
        // This has to succeed even when no search was started, as in the three rows that expect
        // none.
        QVERIFY(test::waitForSearch(*m_window));
        QCOMPARE(boxes.seen().size(), searches ? 1 : 0);
    }

    void errorBoxOfAFailedSearch()
    {
        DialogCloser boxes;
        // The focus begins in another control, so finding it on the button at the end shows that
        // it returns to where the click put it, not to where it started.
        edit2()->setFocus(Qt::OtherFocusReason);
        QTest::mouseClick(button(), Qt::LeftButton);
        QTRY_COMPARE(boxes.seen().size(), 1);
        const DialogCloser::Seen box = boxes.seen().front();
        QCOMPARE(box.objectName, QStringLiteral("ErrorBox"));
        QCOMPARE(box.caption, shell::Application::instance()->title());
        QCOMPARE(box.caption, shell::applicationTitle(QCoreApplication::applicationFilePath()));
        // The client's own message, with a full stop when it has none.
        QVERIFY(!box.text.isEmpty());
        // withFullStop() must leave the message as it is, which holds when the stop is already
        // there. The client's own wording is therefore never written into the test.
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
        // A failed search leaves the total empty and does not show a zero.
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
        // The focus must return without selecting the text. Otherwise the "c" typed below would
        // replace "AB" and the box would show "C" alone.
        QTRY_COMPARE(QApplication::focusWidget(), edit1());
        QCOMPARE(edit1()->text(), QStringLiteral("AB"));
        // Typing goes on as before.
        QTest::keyClicks(edit1(), QStringLiteral("c"));
        QCOMPARE(edit1()->text(), QStringLiteral("ABC"));
    }

    // The error box's caption comes from the executable's file name: the
    // part after the last folder separator, cut at its first full stop, all
    // but its first character in lower case.
    void applicationTitle_data()
    {
        // Both kinds of separator count on every platform, so the Windows paths and the mixed ones
        // give the same titles wherever the tests run. The first character is kept as it is, not
        // raised.
        QTest::addColumn<QString>("executable");
        QTest::addColumn<QString>("title");
        QTest::newRow("capitals") << "C:\\Programas\\PAGTO.EXE"
                                  << "Pagto";
        QTest::newRow("two full stops") << "C:\\Programas\\Consulta.Pagamentos.exe"
                                        << "Consulta";
        QTest::newRow("no full stop") << "/usr/lib/sorvanti/Sorvanti"
                                      << "Sorvanti";
        QTest::newRow("first letter small") << "/opt/bin/sorvanti"
                                            << "sorvanti";
        QTest::newRow("both separators") << "/a\\b/PAGTO.EXE"
                                         << "Pagto";
        QTest::newRow("a backslash last") << "/a/b\\PAGTO.EXE"
                                          << "Pagto";
        QTest::newRow("one letter") << "/x/A.EXE"
                                    << "A";
        // The first full stop stands at the very start of the name, so nothing is left and the
        // title is empty.
        QTest::newRow("only an extension") << "/x/.EXE"
                                           << "";
        QTest::newRow("no folder") << "PAGTO"
                                   << "Pagto";
    }

    void applicationTitle()
    {
        QFETCH(QString, executable);
        QFETCH(QString, title);
        QCOMPARE(shell::applicationTitle(executable), title);
    }

    void abortShowsNothing()
    {
        DialogCloser boxes;
        shell::Application* app = shell::Application::instance();
        // Both ways into the error handling are tried, the direct call and relay().
        // make_exception_ptr() keeps the type of the object it is given, so the handler can still
        // tell a SilentAbort from other errors.
        app->handleException(std::make_exception_ptr(SilentAbort(QStringLiteral("silent"))));
        app->relay(std::make_exception_ptr(SilentAbort(QStringLiteral("silent"))));
        QVERIFY(boxes.seen().isEmpty());
        // Any other error shows, with the full stop it lacks; one box is all
        // there is, so the aborts before it showed none.
        app->relay(std::make_exception_ptr(DatabaseError(QStringLiteral("Something went wrong"))));
        // The box of a relayed error is waited for, so an empty list right after relay() would
        // prove little; the count of one settles it for the aborts as well.
        QTRY_COMPARE(boxes.seen().size(), 1);
        QCOMPARE(boxes.seen().front().text, QStringLiteral("Something went wrong."));
    }

    void mouseGrabReleasedByErrorBox()
    {
        DialogCloser boxes;
        // A widget that has grabbed the mouse receives all mouse events, so with the grab still
        // held a user could not click the box's button.
        edit2()->grabMouse();
        QCOMPARE(QWidget::mouseGrabber(), edit2());
        shell::Application::instance()->handleException(std::make_exception_ptr(Exception(QStringLiteral("x"))));
        // The grab is not given back to Edit2 after the box closes.
        QCOMPARE(QWidget::mouseGrabber(), nullptr);
        // No waiting is needed: handleException() returns after the box has been shown and
        // recorded.
        QCOMPARE(boxes.seen().size(), 1);
    }
};

// The test class is declared in a .cpp file with Q_OBJECT, so the moc output has to be included
// after it, as the last line does; otherwise the class would lack its meta-object and the program
// would not link.
SORVANTI_TEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
