// The payments grid of the real window over a real database (the embedded
// engine, a database file per test): keys and clicks as a user gives them,
// checked against what the grid's model shows, its indicator column and the
// total box.

#include "support/dialogcloser.h"
#include "support/keyboard.h"
#include "support/searchwait.h"
#include "support/testmain.h"
#include "support/windowfixture.h"

#include <QAbstractItemModelTester>
#include <QAccessible>
#include <QHeaderView>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

using namespace sorvanti;
using sorvanti::test::DialogCloser;
using sorvanti::test::LocaleScope;
using sorvanti::test::TestDatabase;
using Indicator = ui::PaymentGrid::Mark;

// The focusLeavingTheGrid table holds marks in a column and reads them back with QFETCH, which
// passes them through QVariant. The declaration has to stand at global scope and ahead of that
// first use.
Q_DECLARE_METATYPE(sorvanti::ui::PaymentGrid::Mark)

class TestGrid : public QObject, private test::WindowFixture
{
    Q_OBJECT

private:
    // Found by object name, so renaming the control in the window makes this return null and the
    // tests that use it crash rather than fail cleanly. The text put here is what the search
    // filters by: "NOBODY" gives an empty result.
    QLineEdit* edit1() { return m_window->findChild<QLineEdit*>(QStringLiteral("Edit1")); }
    QPushButton* button() { return m_window->findChild<QPushButton*>(QStringLiteral("BitBtn1")); }

    // Asks keyTarget() again for each character, because the first one opens the editor and moves
    // the focus there. A target taken once before the loop would go on sending the rest to the
    // widget that had the focus at the start.
    void type(const QString& text)
    {
        for (const QChar c : text)
            test::typeText(keyTarget(), QString(c));
    }

    // Counts positions on screen from the first column, so the argument matches the column's own
    // index only while no title has been moved. No editor may be open either: Home and Right would
    // then move the cursor within its text instead of changing the cell.
    void goToColumn(int column)
    {
        press(Qt::Key_Home);
        for (int c = 0; c < column; ++c)
            press(Qt::Key_Right);
    }

    // visualRect() gives viewport coordinates, hence the click goes to the viewport and not to the
    // grid itself. The row has to be scrolled into view, or the centre falls outside the visible
    // area.
    void clickCell(int row, int column)
    {
        const QRect rect = grid()->visualRect(model()->index(row, column));
        QTest::mouseClick(grid()->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
    }

    // The text an editor would offer, without the currency sign: "12,50" where the displayed text
    // also carries "R$".
    QString edited(int row, int column) { return model()->index(row, column).data(Qt::EditRole).toString(); }
    int rows() { return model()->rowCount(); }
    Indicator indicator(int row) { return grid()->mark(row); }
    /// The row the indicator marks: the table's current row; -1 for none.
    int markedRow()
    {
        // Stops at the first mark found, so it does not show that the other rows are without one;
        // tests that care about this compare indicator() of the neighbouring rows as well.
        for (int row = 0; row < rows(); ++row) {
            if (indicator(row) != Indicator::None)
                return row;
        }
        return -1;
    }
    /// What the indicator says of the current row: browsed, edited or inserted.
    Indicator state() { return markedRow() < 0 ? Indicator::None : indicator(markedRow()); }
    // The view's own idea of the current row, -1 when its index is invalid. It is kept apart from
    // markedRow(), which follows the table, so that comparing the two shows whether view and table
    // agree.
    int viewRow() { return grid()->currentIndex().row(); }
    int viewColumn() { return grid()->currentIndex().column(); }
    /// The editor open on the current cell, if any.
    QLineEdit* editor() { return qobject_cast<QLineEdit*>(grid()->indexWidget(grid()->currentIndex())); }

private slots:
    // Runs once, ahead of the tests. The expected texts, such as "35,75" and "02/01/2024", are in
    // the Brazilian form and cannot match under another locale.
    void initTestCase() { test::requireLocales({"pt_BR.UTF-8"}); }

    // Runs before each test function and again for each row of its data table, so a change to the
    // rows in one run cannot reach the next. It does not search: the grid starts without rows, and
    // a test that needs them calls search() itself.
    void init()
    {
        m_locale = std::make_unique<LocaleScope>("pt_BR.UTF-8");
        m_db = std::make_unique<TestDatabase>(TestDatabase::Access::Embedded, false); // rows in the order stored
        // Payments 10, 11 and 12 land in rows 0, 1 and 2, with the sum 10.50 + 20.00 + 5.25 =
        // 35.75. Totals and row numbers throughout the tests are worked out from these three rows,
        // so changing one here changes many expectations.
        m_db->addClient(1, QStringLiteral("ANA"));
        m_db->addClient(2, QStringLiteral("BRUNO"));
        m_db->addPayment(10, 1, QDate(2024, 1, 2), QStringLiteral("10.50"));
        m_db->addPayment(11, 2, QDate(2024, 1, 3), QStringLiteral("20.00"));
        m_db->addPayment(12, 1, QDate(2024, 1, 4), QStringLiteral("5.25"));
        openWindow();
        // A failed check inside a helper returns from that helper alone, not from init(). Without
        // this test the next line would use a window that may not have opened.
        if (QTest::currentTestFailed())
            return;
        // The tests press keys without clicking the grid first, so they depend on it having the
        // focus from the start.
        QCOMPARE(QApplication::focusWidget(), grid());
    }

    void cleanup()
    {
        // The window goes first, while the locale it was opened under is still in force.
        closeWindow();
        m_locale.reset();
    }

    // Follows a value through its three stages: typed in the editor, written to the row by Enter,
    // and posted by leaving the row. The total moves only at the last stage: 35,75 - 10,50 + 12,50
    // = 37,75.
    void editAndPost()
    {
        search();
        QCOMPARE(total(), QStringLiteral("35,75"));
        goToColumn(VALOR);
        type(QStringLiteral("12,5"));
        // editor() is null when none is open, so this check also guards the call on the next line.
        QVERIFY(editor());
        QCOMPARE(editor()->text(), QStringLiteral("12,5")); // the first key is the first input
        QCOMPARE(state(), Indicator::Editing);

        press(Qt::Key_Return);
        QVERIFY(!editor());
        QCOMPARE(QApplication::focusWidget(), grid());
        QCOMPARE(state(), Indicator::Editing);
        QCOMPARE(edited(0, VALOR), QStringLiteral("12,50"));
        QCOMPARE(total(), QStringLiteral("35,75")); // the sum waits for the post

        // Leaving row 0 is what posts it. The mark turns from Editing to Current on row 1, while
        // the column stays where it was.
        press(Qt::Key_Down);
        QCOMPARE(state(), Indicator::Current);
        QCOMPARE(markedRow(), 1);
        QCOMPARE(viewRow(), 1);
        QCOMPARE(viewColumn(), int(VALOR));
        QCOMPARE(edited(0, VALOR), QStringLiteral("12,50"));
        // Start and end are checked apart, so the test does not depend on which kind of space
        // stands between the sign and the number. On failure the message shows the whole text.
        QVERIFY2(displayed(0, VALOR).startsWith(QStringLiteral("R$"))
                     && displayed(0, VALOR).endsWith(QStringLiteral("12,50")),
                 qPrintable(displayed(0, VALOR)));
        QCOMPARE(total(), QStringLiteral("37,75"));
    }

    void enterOpensEditorAndF2Too_data()
    {
        QTest::addColumn<Qt::Key>("key");
        QTest::newRow("Enter") << Qt::Key_Return;
        QTest::newRow("F2") << Qt::Key_F2;
    }

    // Unlike a typed character, these keys open the editor with the cell's present text in it. The
    // row counts as being edited as soon as the editor opens, before anything is changed.
    void enterOpensEditorAndF2Too()
    {
        QFETCH(Qt::Key, key);
        search();
        goToColumn(NOME);
        press(key);
        QVERIFY(editor());
        QCOMPARE(editor()->text(), QStringLiteral("ANA"));
        QCOMPARE(indicator(0), Indicator::Editing);
        // Typing replaces the text offered whole.
        type(QStringLiteral("Zé"));
        press(Qt::Key_Return);
        QCOMPARE(edited(0, NOME), QStringLiteral("Zé"));
        QCOMPARE(displayed(0, NOME), QStringLiteral("Zé"));
    }

    void nameTakesThirtyCharacters()
    {
        search();
        goToColumn(NOME);
        press(Qt::Key_F2);
        // Five characters more than fit. The length is checked in the open editor first, which
        // shows that the surplus is refused while typing and not cut off later when Enter writes
        // the text.
        type(QString(35, QLatin1Char('x')));
        QCOMPARE(editor()->text(), QString(30, QLatin1Char('x')));
        press(Qt::Key_Return);
        QCOMPARE(displayed(0, NOME), QString(30, QLatin1Char('x')));
    }

    void keysSentToTheGridReachItsEditor()
    {
        search();
        goToColumn(VALOR);
        // QTest::keyClicks() sends to the widget it is given whatever has the focus, unlike
        // type(), which looks for the target anew. The "4" opens the editor, and the later "2,5"
        // has to be passed on to it to make "42,5".
        QTest::keyClicks(grid(), QStringLiteral("4"));
        QVERIFY(editor());
        // Straight to the grid, not to the editor that has the focus.
        QTest::keyClicks(grid(), QStringLiteral("2,5"));
        QCOMPARE(editor()->text(), QStringLiteral("42,5"));
        QTest::keyClick(grid(), Qt::Key_Return);
        QVERIFY(!editor());
        QCOMPARE(edited(0, VALOR), QStringLiteral("42,50"));

        // A character composed by an input method opens the editor too.
        QInputMethodEvent composed;
        // A commit string without any key event, the way accents and composed characters arrive.
        // The cell holds 42,50 by now, and the editor must show "7" alone: the character replaces
        // the value as a typed key would.
        composed.setCommitString(QStringLiteral("7"));
        QCoreApplication::sendEvent(grid(), &composed);
        QVERIFY(editor());
        QCOMPARE(editor()->text(), QStringLiteral("7"));
        QCOMPARE(markedRow(), 0);
    }

    void escape_data()
    {
        QTest::addColumn<bool>("newRow");
        QTest::newRow("edited row") << false;
        QTest::newRow("inserted row") << true;
    }

    // Esc undoes in two steps, the cell's text first and the row's changes second. Both data rows
    // end in the same place, with payment 10 in row 0, because an inserted row that pushed it to
    // row 1 is gone again.
    void escape()
    {
        QFETCH(bool, newRow);
        search();
        if (newRow)
            press(Qt::Key_Insert);
        goToColumn(VALOR);
        // Read after the optional Insert, so in the second case it is the text of the new row's
        // cell and not payment 10's "10,50".
        const QString before = edited(0, VALOR);
        type(QStringLiteral("99"));

        // First Esc: the typing goes, the row stays as it was put in editing.
        press(Qt::Key_Escape);
        QVERIFY(!editor());
        QCOMPARE(edited(0, VALOR), before);
        QCOMPARE(state(), newRow ? Indicator::Inserting : Indicator::Editing);
        QCOMPARE(rows(), newRow ? 4 : 3);

        // Second Esc: the row's changes go, a new row with them.
        press(Qt::Key_Escape);
        QCOMPARE(state(), Indicator::Current);
        QCOMPARE(rows(), 3);
        QCOMPARE(edited(0, VALOR), QStringLiteral("10,50"));
        QCOMPARE(markedRow(), 0);
        QCOMPARE(viewRow(), 0);
        QCOMPARE(total(), QStringLiteral("35,75"));
    }

    // Enter has already closed the editor, so a single Esc is enough here to cancel the row. The
    // value is in the row but not posted, which is why the old one can still come back.
    void escapeAfterEnterCancelsTheWrittenValue()
    {
        search();
        goToColumn(VALOR);
        type(QStringLiteral("1000"));
        press(Qt::Key_Return);
        QCOMPARE(edited(0, VALOR), QStringLiteral("1000,00"));
        edit2()->setText(QStringLiteral("typed by the user"));
        press(Qt::Key_Escape);
        QCOMPARE(state(), Indicator::Current);
        QCOMPARE(edited(0, VALOR), QStringLiteral("10,50"));
        QCOMPARE(total(), QStringLiteral("35,75"));
    }

    void appendAtTheEnd_data()
    {
        QTest::addColumn<Qt::Key>("key");
        QTest::newRow("Down on the last row") << Qt::Key_Down;
        QTest::newRow("Tab from the last cell") << Qt::Key_Tab;
    }

    void appendAtTheEnd()
    {
        QFETCH(Qt::Key, key);
        search();
        // Ctrl+End goes to the last row and End to its last column. Down needs just the row, but
        // Tab appends only from the very last cell.
        press(Qt::Key_End, Qt::ControlModifier);
        press(Qt::Key_End);
        QCOMPARE(markedRow(), 2);
        press(key);
        QCOMPARE(rows(), 4);
        QCOMPARE(markedRow(), 3);
        QCOMPARE(indicator(3), Indicator::Inserting);
        QCOMPARE(viewRow(), 3);
        QCOMPARE(QApplication::focusWidget(), grid());
        // Tab runs on from the end of one row to the start of the next, so it must arrive in the
        // first column. For Down no column is checked.
        if (key == Qt::Key_Tab)
            QCOMPARE(viewColumn(), int(ID));

        // Opening and closing the editor without typing leaves it untouched...
        press(Qt::Key_F2);
        QVERIFY(editor());
        press(Qt::Key_Return);

        // ...so not a second one while it is there.
        press(key);
        QCOMPARE(rows(), 4);
        QCOMPARE(markedRow(), 3);

        // Up from the untouched row takes it away again.
        press(Qt::Key_Up);
        QCOMPARE(rows(), 3);
        QCOMPARE(state(), Indicator::Current);
        QCOMPARE(markedRow(), 2);
        QCOMPARE(viewRow(), 2);
        QCOMPARE(total(), QStringLiteral("35,75"));
    }

    void insertBeforeCurrent()
    {
        // Row 1 holds payment 11. Insert puts the new row in its place and pushes it down, so the
        // rows read 10, empty, 11, 12.
        search();
        press(Qt::Key_Down);
        press(Qt::Key_Insert);
        QCOMPARE(rows(), 4);
        QCOMPARE(markedRow(), 1);
        QCOMPARE(indicator(1), Indicator::Inserting);
        QCOMPARE(viewRow(), 1);
        QVERIFY(displayed(1, ID).isEmpty());
        QCOMPARE(displayed(2, ID), QStringLiteral("11"));
        QCOMPARE(indicator(2), Indicator::None);
        QVERIFY(displayed(1, VALOR).isEmpty());

        // Down from the untouched new row lands on the row that was below it.
        press(Qt::Key_Down);
        QCOMPARE(rows(), 3);
        // Down aims at row 2, but dropping the untouched row 1 moves payment 11 up from 2 to 1.
        // The row number therefore stays the same although the record under it has changed.
        QCOMPARE(markedRow(), 1);
        QCOMPARE(displayed(1, ID), QStringLiteral("11"));
        QCOMPARE(viewRow(), 1);

        // Up from one at the top takes it away too; nothing else moves.
        press(Qt::Key_Home, Qt::ControlModifier);
        press(Qt::Key_Insert);
        QCOMPARE(rows(), 4);
        // There is no row above row 0 to go to, yet the key still has to drop the untouched row.
        // The second Up then meets an ordinary first row and does nothing.
        press(Qt::Key_Up);
        QCOMPARE(rows(), 3);
        QCOMPARE(markedRow(), 0);
        QCOMPARE(displayed(0, ID), QStringLiteral("10"));
        press(Qt::Key_Up);
        QCOMPARE(rows(), 3);
        QCOMPARE(markedRow(), 0);
    }

    void ctrlDelete_data()
    {
        QTest::addColumn<QMessageBox::StandardButton>("answer");
        QTest::addColumn<int>("rowsLeft");
        QTest::addColumn<QString>("total");
        // Payment 11 is the one deleted: 35,75 - 20,00 = 15,75.
        QTest::newRow("OK deletes") << QMessageBox::Ok << 2 << QStringLiteral("15,75");
        QTest::newRow("Cancel keeps") << QMessageBox::Cancel << 3 << QStringLiteral("35,75");
    }

    void ctrlDelete()
    {
        QFETCH(QMessageBox::StandardButton, answer);
        QFETCH(int, rowsLeft);
        // This local hides the fixture's function of the same name, hence this->total() further
        // down.
        QFETCH(QString, total);
        search();
        press(Qt::Key_Down);
        DialogCloser boxes;
        // The answer has to be waiting before the key is pressed, since the box is modal and opens
        // as a result of that key.
        boxes.queueAnswer(answer);
        press(Qt::Key_Delete, Qt::ControlModifier);
        // The box may open only after press() has returned, so the check keeps trying for a while
        // instead of looking once.
        QTRY_COMPARE(boxes.seen().size(), 1);
        const DialogCloser::Seen box = boxes.seen().front();
        QCOMPARE(box.objectName, QStringLiteral("ConfirmBox"));
        QCOMPARE(box.text, QStringLiteral("Delete record?"));
        QCOMPARE(box.buttons, QMessageBox::Ok | QMessageBox::Cancel);
        QVERIFY(box.icon == QMessageBox::Question || box.icon == QMessageBox::Warning);
        QVERIFY(box.modal);

        QCOMPARE(rows(), rowsLeft);
        // Row 1 is current whatever the answer: after OK payment 12 has moved up into it, and
        // after Cancel payment 11 is still there.
        QCOMPARE(markedRow(), 1);
        QCOMPARE(viewRow(), 1);
        QCOMPARE(displayed(1, ID), rowsLeft == 2 ? QStringLiteral("12") : QStringLiteral("11"));
        QCOMPARE(this->total(), total);
        QTRY_COMPARE(QApplication::focusWidget(), grid());
    }

    void ctrlDeleteWhileTyping_data()
    {
        QTest::addColumn<QMessageBox::StandardButton>("answer");
        QTest::newRow("Cancel keeps the text") << QMessageBox::Cancel;
        QTest::newRow("OK takes it with the row") << QMessageBox::Ok;
    }

    // Ctrl+Delete pressed in an open editor is the grid's command to delete the record, not a key
    // for deleting text. Row 0 is the one concerned.
    void ctrlDeleteWhileTyping()
    {
        QFETCH(QMessageBox::StandardButton, answer);
        search();
        goToColumn(NOME);
        type(QStringLiteral("XY"));
        DialogCloser boxes;
        boxes.queueAnswer(answer);
        press(Qt::Key_Delete, Qt::ControlModifier);
        QTRY_COMPARE(boxes.seen().size(), 1);
        if (answer == QMessageBox::Cancel) {
            QVERIFY(editor());
            QCOMPARE(editor()->text(), QStringLiteral("XY"));
            QCOMPARE(rows(), 3);
            // The focus comes back a little after the box closes, so it is waited for. The cast
            // gives both sides of the comparison the same pointer type.
            QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(editor()));
        } else {
            QVERIFY(!editor());
            QCOMPARE(rows(), 2);
            QCOMPARE(displayed(0, NOME), QStringLiteral("BRUNO"));
            QCOMPARE(state(), Indicator::Current);
            // Payment 10 is gone with the text typed into it: 35,75 - 10,50 = 25,25.
            QCOMPARE(total(), QStringLiteral("25,25"));
            QTRY_COMPARE(QApplication::focusWidget(), grid());
        }
    }

    void requiredFieldWhenPostingANewRow_data()
    {
        QTest::addColumn<bool>("appended");
        QTest::newRow("inserted row, Down to the next") << false;
        QTest::newRow("appended row, Down to append another") << true;
    }

    // ID_CLIENTE is no column of the grid, so a new row can only be given up.
    void requiredFieldWhenPostingANewRow()
    {
        QFETCH(bool, appended);
        search();
        if (appended) {
            press(Qt::Key_End, Qt::ControlModifier);
            press(Qt::Key_Down);
        } else {
            press(Qt::Key_Insert);
        }
        // Row 0 for the inserted case and row 3 for the appended one. It is kept because each
        // failed attempt to leave must end on this same row.
        const int row = markedRow();
        goToColumn(VALOR);
        // The row needs a value in it. Left untouched, it would simply be dropped by Down, as in
        // insertBeforeCurrent(), and no post would be tried.
        type(QStringLiteral("5"));
        press(Qt::Key_Return);
        DialogCloser boxes;
        press(Qt::Key_Down);
        QTRY_COMPARE(boxes.seen().size(), 1);
        QCOMPARE(boxes.seen().front().objectName, QStringLiteral("ErrorBox"));
        QCOMPARE(boxes.seen().front().text, QStringLiteral("Field 'ID_CLIENTE' must have a value."));
        QCOMPARE(state(), Indicator::Inserting);
        QCOMPARE(markedRow(), row);
        QCOMPARE(viewRow(), row);
        QCOMPARE(rows(), 4);
        QCOMPARE(total(), QStringLiteral("35,75"));
        QTRY_COMPARE(QApplication::focusWidget(), grid());

        // A click on another row fails the same way and leaves the row current.
        clickCell(1, NOME);
        QTRY_COMPARE(boxes.seen().size(), 2);
        QCOMPARE(boxes.seen().last().text, QStringLiteral("Field 'ID_CLIENTE' must have a value."));
        QCOMPARE(markedRow(), row);
        QCOMPARE(viewRow(), row);
        // The click was on NOME, but the refused move must not change the column either.
        QCOMPARE(viewColumn(), int(VALOR));

        // The user can still give up on the row.
        press(Qt::Key_Escape);
        // Enter closed the editor earlier, so one Esc cancels the whole row.
        QCOMPARE(rows(), 3);
        QCOMPARE(state(), Indicator::Current);
    }

    void valueThatIsNoValueOfTheField_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("how");
        const struct
        {
            const char* name;
            int column;
            QString text;
            QString message;
        } cases[] = {
            {"letters in VALOR", VALOR, QStringLiteral("abc"), QStringLiteral("'abc' is not a valid number.")},
            {"impossible date", DATA, QStringLiteral("31/02/2024"),
             QStringLiteral("'31/02/2024' is not a valid date.")},
            {"no number in ID_PAGAMENTOS", ID, QStringLiteral("7x"),
             QStringLiteral("'7x' is not a valid integer value.")},
        };
        // Gives nine rows: the VALOR case with five ways out of the cell, and the other two cases
        // with two ways each.
        for (const auto& c : cases) {
            QStringList ways = {"Enter", "focus leaving"};
            // Each way out of the cell: none may take the text away or move on.
            if (c.column == VALOR)
                ways << "Down"
                     << "Tab"
                     << "click on another row";
            for (const QString& how : ways)
                QTest::addRow("%s, %s", c.name, qPrintable(how)) << c.column << c.text << c.message << how;
        }
    }

    // A text the column cannot read must hold the user in the cell whichever way he tries to
    // leave, and must still be there to correct. The cell keeps its old value until a readable
    // text is given.
    void valueThatIsNoValueOfTheField()
    {
        QFETCH(int, column);
        QFETCH(QString, text);
        QFETCH(QString, message);
        QFETCH(QString, how);
        search();
        goToColumn(column);
        const QString before = displayed(0, column);
        type(text);
        DialogCloser boxes;
        // Two ways use the mouse and the others a key, with Enter as what remains when the name is
        // none of those tested.
        if (how == QLatin1String("focus leaving"))
            QTest::mouseClick(edit1(), Qt::LeftButton);
        else if (how == QLatin1String("click on another row"))
            clickCell(1, NOME);
        else
            press(how == QLatin1String("Down")  ? Qt::Key_Down
                  : how == QLatin1String("Tab") ? Qt::Key_Tab
                                                : Qt::Key_Return);
        // This check is content as soon as one box has been seen. The count is compared again
        // after the correction, so a second box for the same text would make the test fail there.
        QTRY_COMPARE(boxes.seen().size(), 1);
        QCOMPARE(boxes.seen().front().objectName, QStringLiteral("ErrorBox"));
        QCOMPARE(boxes.seen().front().text, message);
        QCOMPARE(boxes.seen().front().icon, QMessageBox::Critical);

        // The editor stays, with the text to correct, and has the focus.
        QVERIFY(editor());
        QCOMPARE(editor()->text(), text);
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(editor()));
        QCOMPARE(displayed(0, column), before);
        QCOMPARE(markedRow(), 0);
        QCOMPARE(viewColumn(), column);
        // A click on another row, though refused, must not leave that cell selected beside the
        // current one.
        QCOMPARE(grid()->selectionModel()->selectedIndexes(), QModelIndexList{grid()->currentIndex()});

        // Corrected, it goes in.
        editor()->selectAll();
        // The text is selected, so these keys replace it. "42" can be read by both number columns,
        // while DATA needs a day that exists: February 2024 has 29 days, so the 28th is accepted
        // where the 31st was not.
        type(column == DATA ? QStringLiteral("28/02/2024") : QStringLiteral("42"));
        press(Qt::Key_Return);
        QVERIFY(!editor());
        QCOMPARE(boxes.seen().size(), 1);
        // The same "42" comes back with two decimals from the money column and as it is from the
        // integer column.
        const QString expected = column == DATA ? QStringLiteral("28/02/2024")
                                 : column == ID ? QStringLiteral("42")
                                                : QStringLiteral("42,00");
        QCOMPARE(edited(0, column), expected);
    }

    // Leaving by a click or by Ctrl+Tab and Ctrl+Shift+Tab, which move the
    // focus to the next and previous control of the window's tab order.
    void focusLeavingTheGrid_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("to");
        QTest::addColumn<bool>("newRow");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("rowsAfter");
        QTest::addColumn<Indicator>("stateAfter");
        // Pairs a way of leaving with the object name of the control that must have the focus
        // afterwards. With three cases for each of the three ways the table has nine rows, and a
        // change in the window's tab order has to be followed here.
        const QList<std::pair<QString, QString>> ways = {
            {"click", "Edit1"}, {"Ctrl+Tab", "TabControl1"}, {"Ctrl+Shift+Tab", "Edit2"}};
        for (const auto& [how, to] : ways) {
            // Returns the address because a lambda with a deduced return type drops the reference,
            // and test data cannot be copied. The caller dereferences it to stream the values in.
            const auto row = [&](const char* name) { return &QTest::addRow("%s, %s", qPrintable(how), name); };
            *row("typed text is written") << how << to << false << QStringLiteral("7,5") << 3 << Indicator::Editing;
            *row("untouched new row goes") << how << to << true << QString() << 3 << Indicator::Current;
            *row("new row with text stays") << how << to << true << QStringLiteral("7,5") << 4 << Indicator::Inserting;
        }
    }

    // Losing the focus writes the cell but does not post the row: an edited row stays Editing, and
    // a new row with text stays Inserting. Just the new row that nobody touched is taken away.
    void focusLeavingTheGrid()
    {
        QFETCH(QString, how);
        QFETCH(QString, to);
        QFETCH(bool, newRow);
        QFETCH(QString, typed);
        QFETCH(int, rowsAfter);
        QFETCH(Indicator, stateAfter);
        search();
        if (newRow) {
            press(Qt::Key_End, Qt::ControlModifier);
            press(Qt::Key_Down);
        }
        goToColumn(VALOR);
        if (!typed.isEmpty())
            type(typed);
        // Read before the focus goes, since the mark may move when an untouched row is dropped. It
        // is row 0 for the existing payment and row 3 for the appended one.
        const int row = markedRow();

        DialogCloser boxes;
        if (how == QLatin1String("click"))
            QTest::mouseClick(edit1(), Qt::LeftButton);
        else
            press(Qt::Key_Tab,
                  how.contains(QLatin1String("Shift")) ? Qt::ControlModifier | Qt::ShiftModifier : Qt::ControlModifier);
        QCOMPARE(QApplication::focusWidget(), m_window->findChild<QWidget*>(to));
        QVERIFY(!editor());
        QCOMPARE(rows(), rowsAfter);
        QCOMPARE(state(), stateAfter);
        if (!typed.isEmpty())
            QCOMPARE(edited(row, VALOR), QStringLiteral("7,50"));
        QCOMPARE(viewRow(), markedRow());
        // The new row with text has no ID_CLIENTE and could not be posted. That no error box
        // appears shows that leaving the grid does not try to.
        QVERIFY(boxes.seen().isEmpty());
    }

    // Searches with the editor still open. The typed "99" was never posted, so the rows read anew
    // show 10,50 and the old sum, and the view returns to the first row in the same column.
    void searchWhileTypingDropsTheChange()
    {
        search();
        goToColumn(VALOR);
        type(QStringLiteral("99"));
        QTest::mouseClick(button(), Qt::LeftButton);
        // The click merely starts the search. Checked before it has ended, the grid could still
        // show the old rows.
        QVERIFY(test::waitForSearch(*m_window));
        QVERIFY(!editor());
        QCOMPARE(state(), Indicator::Current);
        QCOMPARE(rows(), 3);
        QCOMPARE(edited(0, VALOR), QStringLiteral("10,50"));
        QCOMPARE(viewRow(), 0);
        QCOMPARE(viewColumn(), int(VALOR));
        QCOMPARE(total(), QStringLiteral("35,75"));
    }

    // Destroys the window while the editor has the focus, and there is nothing to compare
    // afterwards: the test passes if the destruction runs through. cleanup() still calls
    // closeWindow() after it, which therefore has to cope with an m_window that is already null.
    void windowClosesWhileTyping()
    {
        search();
        type(QStringLiteral("5"));
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(editor()));
        m_window.reset();
    }

    // An untouched new row is dropped when the focus leaves the grid, and the question box takes
    // the focus as well. The row must outlive the box: three rows and the appended one make 4.
    void messageBoxDoesNotCountAsLeaving()
    {
        search();
        press(Qt::Key_End, Qt::ControlModifier);
        press(Qt::Key_Down);
        DialogCloser boxes;
        boxes.queueAnswer(QMessageBox::Cancel);
        press(Qt::Key_Delete, Qt::ControlModifier);
        QTRY_COMPARE(boxes.seen().size(), 1);
        QCOMPARE(rows(), 4);
        QCOMPARE(state(), Indicator::Inserting);
    }

    void indicatorMarksTheCurrentRow()
    {
        QCOMPARE(indicator(0), Indicator::None); // closed: no rows at all
        search();
        QCOMPARE(indicator(0), Indicator::Current);
        QCOMPARE(indicator(1), Indicator::None);
        press(Qt::Key_Down);
        QCOMPARE(indicator(0), Indicator::None);
        QCOMPARE(indicator(1), Indicator::Current);
        press(Qt::Key_F2);
        QCOMPARE(indicator(1), Indicator::Editing);
        // Nothing was typed after F2, so one Esc takes the row straight back to Current. After
        // typing it takes two, as escape() shows.
        press(Qt::Key_Escape);
        QCOMPARE(indicator(1), Indicator::Current);
        press(Qt::Key_Insert);
        QCOMPARE(indicator(1), Indicator::Inserting);
        QCOMPARE(indicator(2), Indicator::None);
        press(Qt::Key_Escape);
        QCOMPARE(indicator(1), Indicator::Current);
        // The indicator is a narrow column of marks, never of row numbers.
        QVERIFY(model()->headerData(1, Qt::Vertical, Qt::DisplayRole).toString().isEmpty());
        QVERIFY(grid()->verticalHeader()->width() < grid()->columnWidth(ID));
        // Drawing the whole grid into a picture runs its painting code once; the content of the
        // picture is not looked at here.
        QVERIFY(!grid()->grab().isNull());
    }

    void indicatorIsPainted()
    {
        search();
        QHeaderView* marks = grid()->verticalHeader();
        // Counts the pixels in a row's section of the indicator column that differ from its
        // background. The count says how much is drawn there, not which mark it is.
        const auto ink = [&](int row) {
            const QRect section(0, marks->sectionViewportPosition(row), marks->width(), marks->sectionSize(row));
            const QImage image = marks->viewport()->grab(section).toImage();
            // The background is sampled at the left edge, halfway down, so a mark reaching that
            // point would be taken for the background and spoil the count.
            const QRgb background = image.pixel(0, image.height() / 2);
            int count = 0;
            // The outermost pixels are left out, so that lines drawn along the section's edges do
            // not count as part of a mark.
            for (int y = 1; y < image.height() - 1; ++y)
                for (int x = 1; x < image.width() - 1; ++x)
                    count += image.pixel(x, y) != background;
            return count;
        };
        QVERIFY(ink(0) > 0);
        QCOMPARE(ink(1), ink(2)); // rows without a mark look alike
        // A section without a mark may hold some other pixels too, so the marked row has to show
        // more than an unmarked one and not merely more than zero.
        QVERIFY(ink(0) > ink(1));
    }

    void inputBeforeTheFirstSearchDoesNothing_data()
    {
        QTest::addColumn<Qt::Key>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        // A test table accepts a value only in the column's exact type. A bare Qt::ControlModifier
        // is a single enum value and not Qt::KeyboardModifiers, hence this constant and the
        // conversions below.
        const Qt::KeyboardModifiers none = Qt::NoModifier;
        QTest::newRow("Tab") << Qt::Key_Tab << none;
        // Qt reports Shift+Tab as a key of its own, Key_Backtab, with the Shift modifier still
        // set.
        QTest::newRow("Shift+Tab") << Qt::Key_Backtab << Qt::KeyboardModifiers(Qt::ShiftModifier);
        QTest::newRow("Down") << Qt::Key_Down << none;
        QTest::newRow("Up") << Qt::Key_Up << none;
        QTest::newRow("Insert") << Qt::Key_Insert << none;
        QTest::newRow("Ctrl+Delete") << Qt::Key_Delete << Qt::KeyboardModifiers(Qt::ControlModifier);
        QTest::newRow("Page Down") << Qt::Key_PageDown << none;
        QTest::newRow("Ctrl+End") << Qt::Key_End << Qt::KeyboardModifiers(Qt::ControlModifier);
        QTest::newRow("F2") << Qt::Key_F2 << none;
        QTest::newRow("Enter") << Qt::Key_Return << none;
        QTest::newRow("Esc") << Qt::Key_Escape << none;
        QTest::newRow("a letter") << Qt::Key_A << none;
    }

    void inputBeforeTheFirstSearchDoesNothing()
    {
        QFETCH(Qt::Key, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        DialogCloser boxes;
        press(key, modifiers);
        // Pressed twice, so that anything the first press left behind would meet the second. Tab
        // in particular must not carry the focus out of the grid.
        press(key, modifiers);
        QCoreApplication::processEvents(); // what the keys queued has run
        QCOMPARE(QApplication::focusWidget(), grid());
        QVERIFY(!editor());
        QCOMPARE(rows(), 0);
        // The columns are there before any search; just the rows are missing.
        QCOMPARE(model()->columnCount(), 4);
        QVERIFY(boxes.seen().isEmpty());
        QVERIFY(total().isEmpty());
        QTest::mouseClick(grid()->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(30, 10));
        QVERIFY(!grid()->currentIndex().isValid());
    }

    // Starts in the first cell after a search. Tab goes through the columns in the order seen,
    // from the last cell on to the next row, and Shift+Tab takes the same way back.
    void tabWalksTheCellsInScreenOrder()
    {
        search();
        press(Qt::Key_Tab);
        QCOMPARE(viewColumn(), int(NOME));
        press(Qt::Key_End);
        press(Qt::Key_Tab);
        QCOMPARE(markedRow(), 1);
        QCOMPARE(viewColumn(), int(ID));
        press(Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(markedRow(), 0);
        QCOMPARE(viewColumn(), int(VALOR));
        press(Qt::Key_Home);
        press(Qt::Key_Backtab, Qt::ShiftModifier); // first cell: nowhere to go
        QCOMPARE(markedRow(), 0);
        QCOMPARE(viewColumn(), int(ID));
        QCOMPARE(QApplication::focusWidget(), grid());

        // Moved by dragging its title, VALOR comes first on screen and in Tab's walk.
        grid()->horizontalHeader()->moveSection(grid()->horizontalHeader()->visualIndex(VALOR), 0);
        // The order on screen is now VALOR, ID, NOME, DATA, while the column indexes are
        // unchanged. goToColumn() would miss here, so the test uses Home and End.
        press(Qt::Key_Home);
        QCOMPARE(viewColumn(), int(VALOR));
        press(Qt::Key_Tab);
        QCOMPARE(viewColumn(), int(ID));
        press(Qt::Key_End);
        QCOMPARE(viewColumn(), int(DATA));

        // A Tab typed in the editor writes the text and goes on.
        press(Qt::Key_Home);
        type(QStringLiteral("3"));
        press(Qt::Key_Tab);
        QVERIFY(!editor());
        QCOMPARE(edited(0, VALOR), QStringLiteral("3,00"));
        QCOMPARE(viewColumn(), int(ID));
    }

    void clickMakesTheCellCurrentAndPosts()
    {
        search();
        clickCell(2, DATA);
        QCOMPARE(markedRow(), 2);
        QCOMPARE(viewRow(), 2);
        QCOMPARE(viewColumn(), int(DATA));
        QVERIFY(grid()->selectionModel()->isSelected(model()->index(2, DATA)));
        QCOMPARE(grid()->selectionModel()->selectedIndexes().size(), 1);

        goToColumn(VALOR);
        type(QStringLiteral("1,25"));
        clickCell(0, NOME);
        QCOMPARE(state(), Indicator::Current);
        QCOMPARE(edited(2, VALOR), QStringLiteral("1,25"));
        QCOMPARE(markedRow(), 0);
        // Clicking another row posted the edit: 35,75 - 5,25 + 1,25 = 31,75.
        QCOMPARE(total(), QStringLiteral("31,75"));

        // Other buttons and dragging move nothing.
        const QPoint elsewhere = grid()->visualRect(model()->index(2, DATA)).center();
        QTest::mouseClick(grid()->viewport(), Qt::RightButton, Qt::NoModifier, elsewhere);
        QTest::mousePress(grid()->viewport(), Qt::LeftButton, Qt::NoModifier,
                          grid()->visualRect(model()->index(0, DATA)).center());
        // Built by hand to be a move with the left button held: no button for the event itself,
        // and the left one in the set of pressed buttons. The press before it made the DATA cell
        // of row 0 current, and the drag to row 2 must neither move that nor widen the selection.
        QMouseEvent drag(QEvent::MouseMove, elsewhere, grid()->viewport()->mapToGlobal(elsewhere), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(grid()->viewport(), &drag);
        QTest::mouseRelease(grid()->viewport(), Qt::LeftButton, Qt::NoModifier, elsewhere);
        QCOMPARE(grid()->currentIndex(), model()->index(0, DATA));
        QCOMPARE(grid()->selectionModel()->selectedIndexes(), QModelIndexList{grid()->currentIndex()});

        // Double-click opens the editor, with the whole text offered; a title
        // click selects no column. The window system sends a click first.
        const QRect rect = grid()->visualRect(model()->index(1, NOME));
        QTest::mouseClick(grid()->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
        QTest::mouseDClick(grid()->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
        QVERIFY(editor());
        QCOMPARE(editor()->selectedText(), QStringLiteral("BRUNO"));
        press(Qt::Key_Escape);
        press(Qt::Key_Escape);
        // A few pixels in from the title's left edge, so the click lands on DATA's own title.
        // Neither this click nor the one on the indicator column may select more than the one
        // current cell.
        const int titleX = grid()->horizontalHeader()->sectionViewportPosition(DATA) + 5;
        QTest::mouseClick(grid()->horizontalHeader()->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(titleX, 5));
        QCOMPARE(grid()->selectionModel()->selectedIndexes().size(), 1);
        QTest::mouseClick(grid()->verticalHeader()->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
        QCOMPARE(grid()->selectionModel()->selectedIndexes().size(), 1);
    }

    void currentCellHighlightedOnlyWithFocus()
    {
        search();
        press(Qt::Key_Down);
        goToColumn(DATA);
        const QRect cell = grid()->visualRect(model()->index(1, DATA));
        // Judges by the painted result: the cell counts as highlighted when more than half of its
        // pixels are near a highlight colour, which leaves room for the text and a frame.
        const auto highlighted = [&] {
            const QImage image = grid()->viewport()->grab(cell).toImage();
            const QRgb highlight = grid()->palette().color(QPalette::Active, QPalette::Highlight).rgb();
            // The inactive colour counts too. The cell must therefore lose its highlight
            // altogether when the focus goes, and not just change to the paler form.
            const QRgb inactive = grid()->palette().color(QPalette::Inactive, QPalette::Highlight).rgb();
            // The style may shade the highlight, so colours near it count.
            const auto near = [](QRgb a, QRgb b) {
                // Sums the differences of the three channels. With red, green and blue off by 8,
                // 10 and 8 the sum is 26, which is still near; from 48 upwards a colour is a
                // different one.
                return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b))
                       < 48;
            };
            int count = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    count += near(image.pixel(x, y), highlight) || near(image.pixel(x, y), inactive);
            return count > image.width() * image.height() / 2;
        };
        QVERIFY(highlighted());
        edit2()->setFocus();
        QVERIFY(!highlighted());
        grid()->setFocus();
        QVERIFY(highlighted());
    }

    void ctrlEndAndCtrlHomeOnManyRows()
    {
        // The loop runs i from 100 to 4099 and adds 4000 payments of client 2. With the three from
        // init() that makes 4003 rows, the last one at index 4002.
        m_db->exec(QStringLiteral("EXECUTE BLOCK AS DECLARE i INTEGER = 100; BEGIN "
                                  "WHILE (i < 4100) DO BEGIN "
                                  "INSERT INTO PAGAMENTOS (ID_PAGAMENTOS, ID_CLIENTE, DATA, VALOR) "
                                  "VALUES (:i, 2, DATE '2024-05-01', 1.00); i = i + 1; END END"));
        m_db->release();
        search();
        QCOMPARE(rows(), 4003);
        const int last = rows() - 1;
        press(Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(markedRow(), last);
        QCOMPARE(viewRow(), last);
        QVERIFY(grid()->viewport()->rect().intersects(grid()->visualRect(grid()->currentIndex())));
        QCOMPARE(grid()->verticalScrollBar()->value(), grid()->verticalScrollBar()->maximum());

        press(Qt::Key_Home, Qt::ControlModifier);
        QCOMPARE(markedRow(), 0);
        QCOMPARE(viewRow(), 0);
        QCOMPARE(grid()->verticalScrollBar()->value(), 0);

        press(Qt::Key_PageDown);
        // Measured and not assumed, as the window's height decides it. Counting from row 0, a page
        // of 15 rows would lead to 15, then 30, then back to 15.
        const int page = markedRow();
        QVERIFY(page > 1);
        QVERIFY(grid()->viewport()->rect().intersects(grid()->visualRect(grid()->currentIndex())));
        press(Qt::Key_PageDown);
        QCOMPARE(markedRow(), 2 * page);
        press(Qt::Key_PageUp);
        QCOMPARE(markedRow(), page);
        // With a fixed height the header need not measure the contents of thousands of rows.
        QCOMPARE(grid()->verticalHeader()->sectionResizeMode(0), QHeaderView::Fixed);
        // The scroll bar's page is the rows on screen.
        QCOMPARE(grid()->verticalScrollBar()->pageStep(), page);
    }

    void viewFollowsTheTable_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<int>("expectedRow");
        // Deleting the last of three rows leaves row 1 as the last. Deleting the middle one also
        // ends on 1, because the row below moves up, and cancelling an append returns to row 2,
        // where the append was made.
        QTest::newRow("delete of the last row") << "delete last" << 1;
        QTest::newRow("delete in the middle") << "delete middle" << 1;
        QTest::newRow("cancel of an insert") << "cancel insert" << 1;
        QTest::newRow("cancel of an append") << "cancel append" << 2;
        QTest::newRow("an edit through the model, on another row") << "model edit" << 2;
        QTest::newRow("a new search") << "search" << 0;
    }

    void viewFollowsTheTable()
    {
        QFETCH(QString, change);
        QFETCH(int, expectedRow);
        search();
        // Moves off the first column, so the check at the end also shows that each change kept the
        // column.
        press(Qt::Key_Right);
        // No answer is queued. The expected rows rely on the question being accepted all the same.
        DialogCloser boxes;
        if (change.startsWith(QLatin1String("delete"))) {
            if (change == QLatin1String("delete last"))
                press(Qt::Key_End, Qt::ControlModifier);
            else
                press(Qt::Key_Down);
            press(Qt::Key_Delete, Qt::ControlModifier);
            QTRY_COMPARE(boxes.seen().size(), 1);
            QTRY_COMPARE(QApplication::focusWidget(), grid());
        } else if (change == QLatin1String("cancel insert")) {
            press(Qt::Key_Down);
            press(Qt::Key_Insert);
            QCOMPARE(viewRow(), 1);
            press(Qt::Key_Escape);
        } else if (change == QLatin1String("cancel append")) {
            press(Qt::Key_End, Qt::ControlModifier);
            press(Qt::Key_Down);
            QCOMPARE(viewRow(), 3);
            press(Qt::Key_Escape);
        } else if (change == QLatin1String("model edit")) {
            QVERIFY(model()->setData(model()->index(2, VALOR), QStringLiteral("1,00")));
            QCOMPARE(state(), Indicator::Editing);
        } else {
            // Leaves row 0 first; otherwise the search would have nothing to bring back.
            press(Qt::Key_Down);
            search();
        }
        QCOMPARE(markedRow(), expectedRow);
        QCOMPARE(viewRow(), expectedRow);
        QCOMPARE(viewColumn(), int(NOME));
        // Exactly the current cell is selected, so no earlier position stays highlighted after
        // rows have come or gone.
        QCOMPARE(grid()->selectionModel()->selectedIndexes(), QModelIndexList{grid()->currentIndex()});
    }

    void tableFollowsTheView()
    {
        search();
        // A move made on the view itself (as assistive tools do) moves the row.
        grid()->setCurrentIndex(model()->index(2, DATA));
        QCOMPARE(markedRow(), 2);
        QCOMPARE(viewColumn(), int(DATA));
        // An untouched new row goes when the view moves away from it.
        press(Qt::Key_Insert);
        QCOMPARE(rows(), 4);
        // The new row stands at row 2, below the target, so its removal does not shift row 0 under
        // the index passed in.
        grid()->setCurrentIndex(model()->index(0, DATA));
        QCOMPARE(rows(), 3);
        QCOMPARE(markedRow(), 0);
        QCOMPARE(viewRow(), 0);
    }

    void columnLayoutSurvivesASearch()
    {
        // Taken before the first search, so the comparison at the end covers both searches and
        // shows that neither fits the column to its contents.
        const int idWidth = grid()->columnWidth(ID);
        search();
        QHeaderView* titles = grid()->horizontalHeader();
        titles->resizeSection(NOME, 57);
        titles->moveSection(titles->visualIndex(VALOR), 0);
        search();
        QCOMPARE(grid()->columnWidth(NOME), 57);
        QCOMPARE(titles->visualIndex(VALOR), 0);
        QCOMPARE(grid()->columnWidth(ID), idWidth);
    }

    void displayTextsFollowTheLocale()
    {
        search();
        QCOMPARE(displayed(0, ID), QStringLiteral("10"));
        QCOMPARE(displayed(0, NOME), QStringLiteral("ANA"));
        QCOMPARE(displayed(0, DATA), QStringLiteral("02/01/2024"));
        QVERIFY2(displayed(0, VALOR).contains(QStringLiteral("10,50")), qPrintable(displayed(0, VALOR)));
        QVERIFY(displayed(0, VALOR).contains(QStringLiteral("R$")));
        QCOMPARE(edited(0, VALOR), QStringLiteral("10,50"));
        // Masks out the vertical part, so the comparisons below are about left and right alone.
        const auto alignment = [this](int column) {
            return model()->index(0, column).data(Qt::TextAlignmentRole).value<Qt::Alignment>()
                   & Qt::AlignHorizontal_Mask;
        };
        QCOMPARE(alignment(ID), Qt::AlignRight);
        QCOMPARE(alignment(VALOR), Qt::AlignRight);
        QCOMPARE(alignment(NOME), Qt::AlignLeft);
        QCOMPARE(alignment(DATA), Qt::AlignLeft);

        // Told of a new locale, the grid shows its forms at once.
        QSignalSpy repaints(model(), &QAbstractItemModel::dataChanged);
        // The spy was set up after the search, so the signals it holds come from this change of
        // locale. No new search is made: the same stored values are to be shown in new forms.
        LocaleScope::use("C", m_window.get());
        QVERIFY(!repaints.isEmpty());
        // The second of January again, but month first and with a two-digit year, where it read
        // 02/01/2024 before.
        QCOMPARE(displayed(0, DATA), QStringLiteral("01/02/24"));
        QVERIFY2(!displayed(0, VALOR).contains(QStringLiteral("R$")), qPrintable(displayed(0, VALOR)));
        QCOMPARE(displayed(0, ID), QStringLiteral("10"));
    }

    void modelStaysConsistent()
    {
        // Attached before the first search, so it follows the model from empty through each change
        // below. It tests what the model's signals promise against what the model then holds, and
        // a breach fails this test.
        QAbstractItemModelTester tester(model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        search();
        goToColumn(VALOR);
        type(QStringLiteral("3"));
        press(Qt::Key_Down);
        QCOMPARE(edited(0, VALOR), QStringLiteral("3,00"));
        press(Qt::Key_Insert);
        goToColumn(NOME);
        type(QStringLiteral("X"));
        press(Qt::Key_Return);
        // The editor is already closed by Enter, so this one Esc removes the inserted row. The row
        // appended next goes with the Up that follows, which leaves three rows for the delete.
        press(Qt::Key_Escape);
        press(Qt::Key_End, Qt::ControlModifier);
        press(Qt::Key_Down);
        press(Qt::Key_Up);
        DialogCloser boxes;
        press(Qt::Key_Delete, Qt::ControlModifier);
        QTRY_COMPARE(boxes.seen().size(), 1);
        QCOMPARE(rows(), 2);
        LocaleScope::use("C", m_window.get());
        search();
        // The deleted row is back, since a search reads the rows from the database again.
        QCOMPARE(rows(), 3);
        edit1()->setText(QStringLiteral("NOBODY"));
        search();
        QCOMPARE(rows(), 0);
    }

    // Edits through the model, as another view or an assistive tool makes
    // them: in memory, into the row they name, errors to the error box.
    void editsThroughTheModel()
    {
        search();
        press(Qt::Key_Right);
        QAbstractItemModel* m = model();
        QVERIFY(m->flags(m->index(1, VALOR)) & Qt::ItemIsEditable);

        // A text, read as the column reads typing, into another row: that
        // row becomes current and goes into editing; the sum waits.
        QSignalSpy changed(m, &QAbstractItemModel::dataChanged);
        QVERIFY(m->setData(m->index(1, VALOR), QStringLiteral("7,5")));
        QVERIFY(!changed.isEmpty());
        QCOMPARE(edited(1, VALOR), QStringLiteral("7,50"));
        QCOMPARE(markedRow(), 1);
        QCOMPARE(indicator(1), Indicator::Editing);
        QCOMPARE(viewRow(), 1);
        QCOMPARE(total(), QStringLiteral("35,75"));

        // A date as a date, whatever the locale writes.
        QVERIFY(m->setData(m->index(1, DATA), QDate(2025, 12, 31)));
        QCOMPARE(displayed(1, DATA), QStringLiteral("31/12/2025"));

        // What is no value of the column: false, the cell as it was, the
        // message in the error box.
        DialogCloser boxes;
        // The column is an integer one and "7x" cannot be read as such, just as when it is typed.
        // The difference is that no editor is left open: the caller gets false.
        QVERIFY(!m->setData(m->index(1, ID), QStringLiteral("7x")));
        QTRY_COMPARE(boxes.seen().size(), 1);
        QCOMPARE(boxes.seen().front().objectName, QStringLiteral("ErrorBox"));
        QCOMPARE(boxes.seen().front().text, QStringLiteral("'7x' is not a valid integer value."));
        QCOMPARE(displayed(1, ID), QStringLiteral("11"));
        // A date is no value for the name column. It is refused with a second box and not turned
        // into text.
        QVERIFY(!m->setData(m->index(1, NOME), QDate(2025, 1, 1)));
        QTRY_COMPARE(boxes.seen().size(), 2);

        // Roles other than editing, and cells that are not there, are refused quietly.
        QVERIFY(!m->setData(m->index(1, NOME), QStringLiteral("X"), Qt::DisplayRole));
        QVERIFY(!m->setData(QModelIndex(), QStringLiteral("X")));
        QVERIFY(!m->setData(m->index(9, NOME), QStringLiteral("X")));
        QCOMPARE(boxes.seen().size(), 2);

        // Moving away posts the row, and the sum follows.
        press(Qt::Key_Down);
        QCOMPARE(state(), Indicator::Current);
        // Payment 11 went from 20,00 to 7,50: 35,75 - 20,00 + 7,50 = 23,25.
        QCOMPARE(total(), QStringLiteral("23,25"));

        // A row that cannot be left keeps the edit from moving there.
        press(Qt::Key_Insert);
        goToColumn(VALOR);
        type(QStringLiteral("1"));
        press(Qt::Key_Return);
        const int inserted = markedRow();
        // Writing to row 0 first has to leave the inserted row, and that means posting it. The
        // post fails for want of ID_CLIENTE, so the edit is given up before it touches row 0.
        QVERIFY(!m->setData(m->index(0, NOME), QStringLiteral("ELSEWHERE")));
        QTRY_COMPARE(boxes.seen().size(), 3);
        QCOMPARE(boxes.seen().last().text, QStringLiteral("Field 'ID_CLIENTE' must have a value."));
        QCOMPARE(displayed(0, NOME), QStringLiteral("ANA"));
        QCOMPARE(markedRow(), inserted);
        press(Qt::Key_Escape);
        press(Qt::Key_Escape);

        // All of it in memory only: the next search shows the server's rows.
        search();
        // Row 1 is payment 11 again with its stored amount and date, although its edit had been
        // posted and counted in the sum.
        QCOMPARE(edited(1, VALOR), QStringLiteral("20,00"));
        QCOMPARE(displayed(1, DATA), QStringLiteral("03/01/2024"));
        QCOMPARE(total(), QStringLiteral("35,75"));
    }

    void cellsReadByAssistiveTools()
    {
        search();
        QAccessibleInterface* table = QAccessible::queryAccessibleInterface(grid());
        QVERIFY(table);
        QCOMPARE(table->text(QAccessible::Name), QStringLiteral("Pagamentos"));
        QCOMPARE(table->object()->objectName(), QStringLiteral("DBGrid1"));
        QAccessibleTableInterface* cells = table->tableInterface();
        QVERIFY(cells);
        QCOMPARE(cells->rowCount(), 3);
        QCOMPARE(cells->columnCount(), 4);
        for (int column : {ID, NOME, DATA, VALOR}) {
            QAccessibleInterface* cell = cells->cellAt(1, column);
            QVERIFY(cell);
            // What is read out is the displayed text, with currency sign and local date form, and
            // not the one the editor offers.
            QCOMPARE(cell->text(QAccessible::Name), displayed(1, column));
        }
        QCOMPARE(cells->cellAt(0, VALOR)->text(QAccessible::Name), displayed(0, VALOR));
        // The editor in a cell is named for its column.
        for (int column : {ID, NOME, DATA, VALOR}) {
            goToColumn(column);
            press(Qt::Key_F2);
            QVERIFY(editor());
            QAccessibleInterface* typing = QAccessible::queryAccessibleInterface(editor());
            QVERIFY(typing);
            const QString title = grid()->model()->headerData(column, Qt::Horizontal).toString();
            QVERIFY(!title.isEmpty());
            QCOMPARE(typing->text(QAccessible::Name), title);
            // The editor has to be closed before the next round, or goToColumn() would send its
            // keys into the text.
            press(Qt::Key_Escape);
            QVERIFY(!editor());
        }
    }

    void typingIntoAnEmptyResultInsertsARow()
    {
        edit1()->setText(QStringLiteral("NOBODY"));
        search();
        QCOMPARE(rows(), 0);
        QCOMPARE(total(), QString());
        QVERIFY(!grid()->currentIndex().isValid());
        goToColumn(NOME);
        // With no rows there is no current cell to open an editor on, so the character has to
        // insert a row first and then open the editor in it without getting lost on the way.
        type(QStringLiteral("N"));
        QCOMPARE(rows(), 1);
        QCOMPARE(state(), Indicator::Inserting);
        QVERIFY(editor());
        QCOMPARE(editor()->text(), QStringLiteral("N"));
        press(Qt::Key_Escape);
        // The first Esc closed the editor and this one drops the new row, which leaves the grid as
        // empty as before and without a current cell.
        press(Qt::Key_Escape);
        QCOMPARE(rows(), 0);
        QVERIFY(!grid()->currentIndex().isValid());

        // A character composed by an input method as well.
        QInputMethodEvent composed;
        composed.setCommitString(QStringLiteral("Ç"));
        QCoreApplication::sendEvent(grid(), &composed);
        QCOMPARE(rows(), 1);
        QVERIFY(editor());
        QCOMPARE(editor()->text(), QStringLiteral("Ç"));
        press(Qt::Key_Escape);
        press(Qt::Key_Escape);
        QCOMPARE(rows(), 0);

        // Nothing to delete: no question.
        DialogCloser boxes;
        press(Qt::Key_Delete, Qt::ControlModifier);
        // The absence of a box cannot be waited for, so pending events are run first; checked at
        // once, a box still to come would be missed.
        QCoreApplication::processEvents(); // what the keys queued has run
        QVERIFY(boxes.seen().isEmpty());
    }
};

// The class has Q_OBJECT in a .cpp file, so the moc output for it is included by hand below, after
// the class it refers to.
SORVANTI_TEST_MAIN(TestGrid)
#include "tst_grid.moc"
