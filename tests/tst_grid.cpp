// The data grid of the real window over a real database (the embedded
// engine, a database file per test): keys and clicks as a user gives them,
// checked against the result set, the model and the total box.

#include "dataaccess/sqlconnection.h"
#include "dataset/clientdataset.h"
#include "dataset/field.h"
#include "dataset/gridmodel.h"
#include "settings/settingslocation.h"
#include "support/dialogcloser.h"
#include "support/keyboard.h"
#include "support/testdatabase.h"
#include "support/testenv.h"
#include "support/testmain.h"
#include "window/bitbtn.h"
#include "window/dbgrid.h"
#include "window/edit.h"
#include "window/principal.h"

#include <QAbstractItemModelTester>
#include <QAccessible>
#include <QHeaderView>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>

using namespace sorvanti;
using sorvanti::test::DialogCloser;
using sorvanti::test::TestDatabase;
using Indicator = GridModel::Indicator;

Q_DECLARE_METATYPE(sorvanti::DataSetState)

namespace {

// The columns in model order.
enum Column { ID = 0, NOME = 1, DATA = 2, VALOR = 3 };

/// The process's locale for the span of one test; the window is told of
/// every change as the desktop would tell it.
class LocaleScope
{
public:
    LocaleScope()
        : m_had(qEnvironmentVariableIsSet("LC_ALL"))
        , m_saved(qgetenv("LC_ALL"))
    {
    }
    ~LocaleScope()
    {
        if (m_had)
            qputenv("LC_ALL", m_saved);
        else
            qunsetenv("LC_ALL");
    }
    LocaleScope(const LocaleScope&) = delete;
    LocaleScope& operator=(const LocaleScope&) = delete;

    static void use(const char* name, QWidget* window)
    {
        qputenv("LC_ALL", name);
        if (window) {
            QEvent change(QEvent::LocaleChange);
            QCoreApplication::sendEvent(window, &change);
        }
    }

private:
    bool m_had;
    QByteArray m_saved;
};

} // namespace

class TestGrid : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<LocaleScope> m_locale;
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<TForm1> m_form;

    TForm1& form() { return *m_form; }
    DBGrid* grid() { return m_form->DBGrid1; }
    ClientDataSet* ds() { return m_form->ClientDataSet1; }
    GridModel* model() { return grid()->gridModel(); }

    void search() { form().BitBtn1Click(nullptr); }

    /// Keys go where the keyboard sends them: to the focused widget, the
    /// grid or its open editor.
    QWidget* keyTarget() { return QApplication::focusWidget() ? QApplication::focusWidget() : grid(); }
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(keyTarget(), key, modifiers);
    }
    void type(const QString& text)
    {
        for (const QChar c : text)
            test::typeText(keyTarget(), QString(c));
    }

    void goToColumn(int column)
    {
        press(Qt::Key_Home);
        for (int c = 0; c < column; ++c)
            press(Qt::Key_Right);
    }

    void clickCell(int row, int column)
    {
        const QRect rect = grid()->visualRect(model()->index(row, column));
        QTest::mouseClick(grid()->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
    }

    QString displayed(int row, int column) { return model()->index(row, column).data(Qt::DisplayRole).toString(); }
    Value valueAt(int row, const char* field) { return ds()->cellValue(row, *ds()->fieldByName(QString::fromLatin1(field))); }
    std::int64_t cents(int row)
    {
        const Value v = valueAt(row, "VALOR");
        return std::holds_alternative<Decimal>(v) ? std::get<Decimal>(v).scaled : -1;
    }
    Indicator indicator(int row)
    {
        return Indicator(model()->headerData(row, Qt::Vertical, GridModel::IndicatorRole).toInt());
    }
    int viewRow() { return grid()->currentIndex().row(); }

private slots:
    void init()
    {
        m_locale = std::make_unique<LocaleScope>();
        LocaleScope::use("pt_BR.UTF-8", nullptr);
        m_db = std::make_unique<TestDatabase>(TestDatabase::Access::Embedded, false); // rows in the order stored
        m_db->addClient(1, QStringLiteral("ANA"));
        m_db->addClient(2, QStringLiteral("BRUNO"));
        m_db->addPayment(10, 1, QDate(2024, 1, 2), QStringLiteral("10.50"));
        m_db->addPayment(11, 2, QDate(2024, 1, 3), QStringLiteral("20.00"));
        m_db->addPayment(12, 1, QDate(2024, 1, 4), QStringLiteral("5.25"));

        setExecutableFilePathForTesting(test::freshDir(QStringLiteral("exe")) + QStringLiteral("/Sorvanti"));
        m_form = std::make_unique<TForm1>();
        form().SQL->setDriverName(QStringLiteral("Interbase"));
        form().SQL->setParams({QStringLiteral("Database=") + m_db->host() + QLatin1Char(':') + m_db->path(),
                               QStringLiteral("User_Name=") + m_db->user(), QStringLiteral("Password=") + m_db->password(),
                               QStringLiteral("ServerCharSet=WIN1252"), QStringLiteral("SQLDialect=3")});
        form().show();
        QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
        form().activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
        QCOMPARE(QApplication::focusWidget(), grid());
    }

    void cleanup()
    {
        m_form.reset();
        m_db.reset();
        m_locale.reset();
    }

    void editAndPost()
    {
        search();
        QCOMPARE(form().Edit2->text(), QStringLiteral("35,75"));
        goToColumn(VALOR);
        type(QStringLiteral("12,5"));
        QVERIFY(grid()->cellEditor());
        QCOMPARE(grid()->cellEditor()->text(), QStringLiteral("12,5")); // the first key is the first input
        QCOMPARE(ds()->state(), DataSetState::Edit);

        press(Qt::Key_Return);
        QVERIFY(!grid()->cellEditor());
        QCOMPARE(QApplication::focusWidget(), grid());
        QCOMPARE(ds()->state(), DataSetState::Edit);
        QCOMPARE(cents(0), 1250);
        QCOMPARE(form().Edit2->text(), QStringLiteral("35,75")); // the sum waits for the post

        press(Qt::Key_Down);
        QCOMPARE(ds()->state(), DataSetState::Browse);
        QCOMPARE(ds()->recNo(), 1);
        QCOMPARE(viewRow(), 1);
        QCOMPARE(grid()->currentColumn(), int(VALOR));
        QCOMPARE(cents(0), 1250);
        QVERIFY2(displayed(0, VALOR).startsWith(QStringLiteral("R$")) && displayed(0, VALOR).endsWith(QStringLiteral("12,50")),
                 qPrintable(displayed(0, VALOR)));
        QCOMPARE(form().Edit2->text(), QStringLiteral("37,75"));
    }

    void enterOpensEditorAndF2Too_data()
    {
        QTest::addColumn<Qt::Key>("key");
        QTest::newRow("Enter") << Qt::Key_Return;
        QTest::newRow("F2") << Qt::Key_F2;
    }

    void enterOpensEditorAndF2Too()
    {
        QFETCH(Qt::Key, key);
        search();
        goToColumn(NOME);
        press(key);
        QVERIFY(grid()->cellEditor());
        QCOMPARE(grid()->cellEditor()->text(), QStringLiteral("ANA"));
        QCOMPARE(ds()->state(), DataSetState::Edit);
        QCOMPARE(indicator(0), Indicator::Editing);
        // Typing replaces the text offered whole.
        type(QStringLiteral("Zé"));
        press(Qt::Key_Return);
        QVERIFY(sameValue(valueAt(0, "NOME"), Value(QStringLiteral("Zé"))));
        QCOMPARE(displayed(0, NOME), QStringLiteral("Zé"));
    }

    void keysSentToTheGridReachItsEditor()
    {
        search();
        goToColumn(VALOR);
        QTest::keyClicks(grid(), QStringLiteral("4"));
        QVERIFY(grid()->cellEditor());
        // Straight to the grid, not to the editor that has the focus.
        QTest::keyClicks(grid(), QStringLiteral("2,5"));
        QCOMPARE(grid()->cellEditor()->text(), QStringLiteral("42,5"));
        QTest::keyClick(grid(), Qt::Key_Return);
        QVERIFY(!grid()->cellEditor());
        QCOMPARE(cents(0), 4250);

        // A character composed by an input method opens the editor too.
        QInputMethodEvent composed;
        composed.setCommitString(QStringLiteral("7"));
        QCoreApplication::sendEvent(grid(), &composed);
        QVERIFY(grid()->cellEditor());
        QCOMPARE(grid()->cellEditor()->text(), QStringLiteral("7"));
        QCOMPARE(ds()->recNo(), 0);
    }

    void escape_data()
    {
        QTest::addColumn<bool>("newRow");
        QTest::newRow("edited row") << false;
        QTest::newRow("inserted row") << true;
    }

    void escape()
    {
        QFETCH(bool, newRow);
        search();
        if (newRow)
            press(Qt::Key_Insert);
        goToColumn(VALOR);
        const Value before = valueAt(0, "VALOR");
        type(QStringLiteral("99"));

        // First Esc: the typing goes, the row stays as it was put in editing.
        press(Qt::Key_Escape);
        QVERIFY(!grid()->cellEditor());
        QVERIFY(sameValue(valueAt(0, "VALOR"), before));
        QCOMPARE(ds()->state(), newRow ? DataSetState::Insert : DataSetState::Edit);
        QCOMPARE(ds()->recordCount(), newRow ? 4 : 3);

        // Second Esc: the row's changes go, a new row with them.
        press(Qt::Key_Escape);
        QCOMPARE(ds()->state(), DataSetState::Browse);
        QCOMPARE(ds()->recordCount(), 3);
        QCOMPARE(cents(0), 1050);
        QCOMPARE(ds()->recNo(), 0);
        QCOMPARE(viewRow(), 0);
        QCOMPARE(form().Edit2->text(), QStringLiteral("35,75"));
    }

    void escapeAfterEnterCancelsTheWrittenValue()
    {
        search();
        goToColumn(VALOR);
        type(QStringLiteral("1000"));
        press(Qt::Key_Return);
        QCOMPARE(cents(0), 100000);
        form().Edit2->setText(QStringLiteral("typed by the user"));
        press(Qt::Key_Escape);
        QCOMPARE(ds()->state(), DataSetState::Browse);
        QCOMPARE(cents(0), 1050);
        QCOMPARE(form().Edit2->text(), QStringLiteral("35,75"));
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
        press(Qt::Key_End, Qt::ControlModifier);
        press(Qt::Key_End);
        QCOMPARE(ds()->recNo(), 2);
        press(key);
        QCOMPARE(ds()->recordCount(), 4);
        QCOMPARE(ds()->state(), DataSetState::Insert);
        QCOMPARE(ds()->recNo(), 3);
        QCOMPARE(viewRow(), 3);
        QCOMPARE(indicator(3), Indicator::Inserting);
        QCOMPARE(QApplication::focusWidget(), grid());
        if (key == Qt::Key_Tab)
            QCOMPARE(grid()->currentColumn(), int(ID));

        // Opening and closing the editor without typing leaves it untouched.
        press(Qt::Key_F2);
        QVERIFY(grid()->cellEditor());
        press(Qt::Key_Return);
        QVERIFY(!ds()->modified());

        // Not a second one while the new row is untouched.
        press(key);
        QCOMPARE(ds()->recordCount(), 4);
        QCOMPARE(ds()->recNo(), 3);

        // Up from the untouched row takes it away again.
        press(Qt::Key_Up);
        QCOMPARE(ds()->recordCount(), 3);
        QCOMPARE(ds()->state(), DataSetState::Browse);
        QCOMPARE(ds()->recNo(), 2);
        QCOMPARE(viewRow(), 2);
        QCOMPARE(form().Edit2->text(), QStringLiteral("35,75"));
    }

    void insertBeforeCurrent()
    {
        search();
        press(Qt::Key_Down);
        press(Qt::Key_Insert);
        QCOMPARE(ds()->recordCount(), 4);
        QCOMPARE(ds()->state(), DataSetState::Insert);
        QCOMPARE(ds()->recNo(), 1);
        QCOMPARE(viewRow(), 1);
        QVERIFY(isNull(valueAt(1, "ID_PAGAMENTOS")));
        QVERIFY(sameValue(valueAt(2, "ID_PAGAMENTOS"), Value(std::int32_t(11))));
        QCOMPARE(indicator(1), Indicator::Inserting);
        QCOMPARE(indicator(2), Indicator::None);
        QVERIFY(displayed(1, VALOR).isEmpty());

        // Down from the untouched new row lands on the row that was below it.
        press(Qt::Key_Down);
        QCOMPARE(ds()->recordCount(), 3);
        QCOMPARE(ds()->recNo(), 1);
        QVERIFY(sameValue(valueAt(ds()->recNo(), "ID_PAGAMENTOS"), Value(std::int32_t(11))));
        QCOMPARE(viewRow(), 1);
    }

    void ctrlDelete_data()
    {
        QTest::addColumn<QMessageBox::StandardButton>("answer");
        QTest::addColumn<int>("rowsLeft");
        QTest::addColumn<QString>("total");
        QTest::newRow("OK deletes") << QMessageBox::Ok << 2 << QStringLiteral("15,75");
        QTest::newRow("Cancel keeps") << QMessageBox::Cancel << 3 << QStringLiteral("35,75");
    }

    void ctrlDelete()
    {
        QFETCH(QMessageBox::StandardButton, answer);
        QFETCH(int, rowsLeft);
        QFETCH(QString, total);
        search();
        press(Qt::Key_Down);
        DialogCloser boxes;
        boxes.queueAnswer(answer);
        press(Qt::Key_Delete, Qt::ControlModifier);
        QTRY_COMPARE(boxes.seen().size(), 1);
        const DialogCloser::Seen box = boxes.seen().front();
        QCOMPARE(box.objectName, QStringLiteral("ConfirmBox"));
        QCOMPARE(box.text, QStringLiteral("Delete record?"));
        QCOMPARE(box.buttons, QMessageBox::Ok | QMessageBox::Cancel);
        QVERIFY(box.icon == QMessageBox::Question || box.icon == QMessageBox::Warning);
        QVERIFY(box.modal);

        QCOMPARE(ds()->recordCount(), rowsLeft);
        QCOMPARE(ds()->recNo(), 1);
        QCOMPARE(viewRow(), 1);
        QVERIFY(sameValue(valueAt(1, "ID_PAGAMENTOS"), Value(std::int32_t(rowsLeft == 2 ? 12 : 11))));
        QCOMPARE(form().Edit2->text(), total);
        QTRY_COMPARE(QApplication::focusWidget(), grid());
    }

    void ctrlDeleteWhileTypingKeepsTheTextOnCancel()
    {
        search();
        goToColumn(NOME);
        type(QStringLiteral("XY"));
        DialogCloser boxes;
        boxes.queueAnswer(QMessageBox::Cancel);
        press(Qt::Key_Delete, Qt::ControlModifier);
        QTRY_COMPARE(boxes.seen().size(), 1);
        QVERIFY(grid()->cellEditor());
        QCOMPARE(grid()->cellEditor()->text(), QStringLiteral("XY"));
        QCOMPARE(ds()->recordCount(), 3);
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
        const int row = ds()->recNo();
        goToColumn(VALOR);
        type(QStringLiteral("5"));
        press(Qt::Key_Return);
        DialogCloser boxes;
        press(Qt::Key_Down);
        QTRY_COMPARE(boxes.seen().size(), 1);
        QCOMPARE(boxes.seen().front().objectName, QStringLiteral("ErrorBox"));
        QCOMPARE(boxes.seen().front().text, QStringLiteral("Field 'ID_CLIENTE' must have a value."));
        QCOMPARE(ds()->state(), DataSetState::Insert);
        QCOMPARE(ds()->recNo(), row);
        QCOMPARE(viewRow(), row);
        QCOMPARE(ds()->recordCount(), 4);
        QCOMPARE(form().Edit2->text(), QStringLiteral("35,75"));
        QTRY_COMPARE(QApplication::focusWidget(), grid());

        // A click on another row fails the same way and leaves the row current.
        clickCell(1, NOME);
        QTRY_COMPARE(boxes.seen().size(), 2);
        QCOMPARE(boxes.seen().last().text, QStringLiteral("Field 'ID_CLIENTE' must have a value."));
        QCOMPARE(ds()->recNo(), row);
        QCOMPARE(viewRow(), row);
        QCOMPARE(grid()->currentColumn(), int(VALOR));

        // The user can still give up on the row.
        press(Qt::Key_Escape);
        QCOMPARE(ds()->recordCount(), 3);
        QCOMPARE(ds()->state(), DataSetState::Browse);
    }

    void valueThatIsNoValueOfTheField_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("byLeaving");
        const struct
        {
            const char* name;
            int column;
            QString text;
            QString message;
        } cases[] = {
            {"letters in VALOR", VALOR, QStringLiteral("abc"), QStringLiteral("'abc' is not a valid number.")},
            {"impossible date", DATA, QStringLiteral("31/02/2024"), QStringLiteral("'31/02/2024' is not a valid date.")},
            {"no number in ID_PAGAMENTOS", ID, QStringLiteral("7x"), QStringLiteral("'7x' is not a valid integer value.")},
        };
        for (const auto& c : cases) {
            QTest::addRow("%s, Enter", c.name) << c.column << c.text << c.message << false;
            QTest::addRow("%s, focus leaving", c.name) << c.column << c.text << c.message << true;
        }
    }

    void valueThatIsNoValueOfTheField()
    {
        QFETCH(int, column);
        QFETCH(QString, text);
        QFETCH(QString, message);
        QFETCH(bool, byLeaving);
        search();
        goToColumn(column);
        const QString before = displayed(0, column);
        type(text);
        DialogCloser boxes;
        if (byLeaving)
            QTest::mouseClick(form().Edit1, Qt::LeftButton);
        else
            press(Qt::Key_Return);
        QTRY_COMPARE(boxes.seen().size(), 1);
        QCOMPARE(boxes.seen().front().objectName, QStringLiteral("ErrorBox"));
        QCOMPARE(boxes.seen().front().text, message);
        QCOMPARE(boxes.seen().front().icon, QMessageBox::Critical);

        // The editor stays, with the text to correct, and has the focus.
        QVERIFY(grid()->cellEditor());
        QCOMPARE(grid()->cellEditor()->text(), text);
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(grid()->cellEditor()));
        QCOMPARE(displayed(0, column), before);
        QCOMPARE(ds()->recNo(), 0);

        // Corrected, it goes in.
        grid()->cellEditor()->selectAll();
        type(column == DATA ? QStringLiteral("28/02/2024") : QStringLiteral("42"));
        press(Qt::Key_Return);
        QVERIFY(!grid()->cellEditor());
        QCOMPARE(boxes.seen().size(), 1);
        if (column == DATA)
            QVERIFY(sameValue(valueAt(0, "DATA"), Value(QDate(2024, 2, 28))));
        else if (column == ID)
            QVERIFY(sameValue(valueAt(0, "ID_PAGAMENTOS"), Value(std::int32_t(42))));
        else
            QCOMPARE(cents(0), 4200);
    }

    void focusLeavingTheGrid_data()
    {
        QTest::addColumn<bool>("newRow");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("rowsAfter");
        QTest::addColumn<DataSetState>("stateAfter");
        QTest::newRow("typed text is written") << false << QStringLiteral("7,5") << 3 << DataSetState::Edit;
        QTest::newRow("untouched new row goes") << true << QString() << 3 << DataSetState::Browse;
        QTest::newRow("new row with text stays") << true << QStringLiteral("7,5") << 4 << DataSetState::Insert;
    }

    void focusLeavingTheGrid()
    {
        QFETCH(bool, newRow);
        QFETCH(QString, typed);
        QFETCH(int, rowsAfter);
        QFETCH(DataSetState, stateAfter);
        search();
        if (newRow) {
            press(Qt::Key_End, Qt::ControlModifier);
            press(Qt::Key_Down);
        }
        goToColumn(VALOR);
        if (!typed.isEmpty())
            type(typed);
        const int row = ds()->recNo();

        DialogCloser boxes;
        QTest::mouseClick(form().Edit1, Qt::LeftButton);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(form().Edit1));
        QVERIFY(!grid()->cellEditor());
        QCOMPARE(ds()->recordCount(), rowsAfter);
        QCOMPARE(ds()->state(), stateAfter);
        if (!typed.isEmpty())
            QCOMPARE(cents(row), 750);
        QCOMPARE(viewRow(), ds()->recNo());
        QVERIFY(boxes.seen().isEmpty());
    }

    void searchWhileTypingDropsTheChange()
    {
        search();
        goToColumn(VALOR);
        type(QStringLiteral("99"));
        QTest::mouseClick(form().BitBtn1, Qt::LeftButton);
        QVERIFY(!grid()->cellEditor());
        QCOMPARE(ds()->state(), DataSetState::Browse);
        QCOMPARE(ds()->recordCount(), 3);
        QCOMPARE(cents(0), 1050);
        QCOMPARE(viewRow(), 0);
        QCOMPARE(grid()->currentColumn(), int(VALOR));
        QCOMPARE(form().Edit2->text(), QStringLiteral("35,75"));
    }

    void windowClosesWhileTyping()
    {
        search();
        type(QStringLiteral("5"));
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(grid()->cellEditor()));
        m_form.reset();
        QCOMPARE(Form1, nullptr);
    }

    void messageBoxDoesNotCountAsLeaving()
    {
        search();
        press(Qt::Key_End, Qt::ControlModifier);
        press(Qt::Key_Down);
        DialogCloser boxes;
        boxes.queueAnswer(QMessageBox::Cancel);
        press(Qt::Key_Delete, Qt::ControlModifier);
        QTRY_COMPARE(boxes.seen().size(), 1);
        QCOMPARE(ds()->recordCount(), 4);
        QCOMPARE(ds()->state(), DataSetState::Insert);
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
        QVERIFY(!grid()->grab().isNull());
    }

    void inputBeforeTheFirstSearchDoesNothing_data()
    {
        QTest::addColumn<Qt::Key>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        const Qt::KeyboardModifiers none = Qt::NoModifier;
        QTest::newRow("Tab") << Qt::Key_Tab << none;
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
        press(key, modifiers);
        QTest::qWait(20);
        QCOMPARE(QApplication::focusWidget(), grid());
        QVERIFY(!grid()->cellEditor());
        QVERIFY(!ds()->active());
        QCOMPARE(model()->rowCount(), 0);
        QCOMPARE(model()->columnCount(), 4);
        QVERIFY(boxes.seen().isEmpty());
        QVERIFY(form().Edit2->text().isEmpty());
        QTest::mouseClick(grid()->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(30, 10));
        QVERIFY(!grid()->currentIndex().isValid());
    }

    void tabWalksTheCellsInScreenOrder()
    {
        search();
        press(Qt::Key_Tab);
        QCOMPARE(grid()->currentColumn(), int(NOME));
        press(Qt::Key_End);
        press(Qt::Key_Tab);
        QCOMPARE(ds()->recNo(), 1);
        QCOMPARE(grid()->currentColumn(), int(ID));
        press(Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(ds()->recNo(), 0);
        QCOMPARE(grid()->currentColumn(), int(VALOR));
        press(Qt::Key_Home);
        press(Qt::Key_Backtab, Qt::ShiftModifier); // first cell: nowhere to go
        QCOMPARE(ds()->recNo(), 0);
        QCOMPARE(grid()->currentColumn(), int(ID));
        QCOMPARE(QApplication::focusWidget(), grid());

        // Moved by dragging its title, VALOR comes first on screen and in Tab's walk.
        grid()->horizontalHeader()->moveSection(grid()->horizontalHeader()->visualIndex(VALOR), 0);
        press(Qt::Key_Home);
        QCOMPARE(grid()->currentColumn(), int(VALOR));
        press(Qt::Key_Tab);
        QCOMPARE(grid()->currentColumn(), int(ID));
        press(Qt::Key_End);
        QCOMPARE(grid()->currentColumn(), int(DATA));

        // A Tab typed in the editor writes the text and goes on.
        press(Qt::Key_Home);
        type(QStringLiteral("3"));
        press(Qt::Key_Tab);
        QVERIFY(!grid()->cellEditor());
        QCOMPARE(cents(0), 300);
        QCOMPARE(grid()->currentColumn(), int(ID));
    }

    void clickMakesTheCellCurrentAndPosts()
    {
        search();
        clickCell(2, DATA);
        QCOMPARE(ds()->recNo(), 2);
        QCOMPARE(viewRow(), 2);
        QCOMPARE(grid()->currentColumn(), int(DATA));
        QVERIFY(grid()->selectionModel()->isSelected(model()->index(2, DATA)));
        QCOMPARE(grid()->selectionModel()->selectedIndexes().size(), 1);

        goToColumn(VALOR);
        type(QStringLiteral("1,25"));
        clickCell(0, NOME);
        QCOMPARE(ds()->state(), DataSetState::Browse);
        QCOMPARE(cents(2), 125);
        QCOMPARE(ds()->recNo(), 0);
        QCOMPARE(form().Edit2->text(), QStringLiteral("31,75"));

        // Double-click opens the editor; a title click selects no column.
        const QRect rect = grid()->visualRect(model()->index(1, NOME));
        QTest::mouseDClick(grid()->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
        QVERIFY(grid()->cellEditor());
        press(Qt::Key_Escape);
        press(Qt::Key_Escape);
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
        const auto highlighted = [&] {
            const QImage image = grid()->viewport()->grab(cell).toImage();
            const QRgb highlight = grid()->palette().color(QPalette::Active, QPalette::Highlight).rgb();
            const QRgb inactive = grid()->palette().color(QPalette::Inactive, QPalette::Highlight).rgb();
            // The style may shade the highlight, so colours near it count.
            const auto near = [](QRgb a, QRgb b) {
                return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b)) < 48;
            };
            int count = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    count += near(image.pixel(x, y), highlight) || near(image.pixel(x, y), inactive);
            return count > image.width() * image.height() / 2;
        };
        QVERIFY(highlighted());
        form().Edit2->setFocus();
        QVERIFY(!highlighted());
        grid()->setFocus();
        QVERIFY(highlighted());
    }

    void ctrlEndAndCtrlHomeOnManyRows()
    {
        m_db->exec(QStringLiteral("EXECUTE BLOCK AS DECLARE i INTEGER = 100; BEGIN "
                                  "WHILE (i < 4100) DO BEGIN "
                                  "INSERT INTO PAGAMENTOS (ID_PAGAMENTOS, ID_CLIENTE, DATA, VALOR) "
                                  "VALUES (:i, 2, DATE '2024-05-01', 1.00); i = i + 1; END END"));
        search();
        QCOMPARE(ds()->recordCount(), 4003);
        const int last = ds()->recordCount() - 1;
        press(Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(ds()->recNo(), last);
        QCOMPARE(viewRow(), last);
        QVERIFY(grid()->viewport()->rect().intersects(grid()->visualRect(grid()->currentIndex())));
        QCOMPARE(grid()->verticalScrollBar()->value(), grid()->verticalScrollBar()->maximum());

        press(Qt::Key_Home, Qt::ControlModifier);
        QCOMPARE(ds()->recNo(), 0);
        QCOMPARE(viewRow(), 0);
        QCOMPARE(grid()->verticalScrollBar()->value(), 0);

        press(Qt::Key_PageDown);
        const int page = ds()->recNo();
        QVERIFY(page > 1);
        QVERIFY(grid()->viewport()->rect().intersects(grid()->visualRect(grid()->currentIndex())));
        press(Qt::Key_PageDown);
        QCOMPARE(ds()->recNo(), 2 * page);
        press(Qt::Key_PageUp);
        QCOMPARE(ds()->recNo(), page);
        QCOMPARE(grid()->verticalHeader()->sectionResizeMode(0), QHeaderView::Fixed);
    }

    void viewFollowsTheResultSet_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<int>("expectedRow");
        QTest::newRow("delete of the last row") << "delete last" << 1;
        QTest::newRow("delete in the middle") << "delete middle" << 1;
        QTest::newRow("cancel of an insert") << "cancel insert" << 1;
        QTest::newRow("cancel of an append") << "cancel append" << 2;
        QTest::newRow("move by the program") << "move" << 2;
        QTest::newRow("a new search") << "search" << 0;
    }

    void viewFollowsTheResultSet()
    {
        QFETCH(QString, change);
        QFETCH(int, expectedRow);
        search();
        press(Qt::Key_Right);
        if (change == QLatin1String("delete last")) {
            ds()->moveTo(2);
            ds()->deleteRecord();
        } else if (change == QLatin1String("delete middle")) {
            ds()->moveTo(1);
            ds()->deleteRecord();
        } else if (change == QLatin1String("cancel insert")) {
            ds()->moveTo(1);
            ds()->insert();
            QCOMPARE(viewRow(), 1);
            ds()->cancel();
        } else if (change == QLatin1String("cancel append")) {
            ds()->append();
            QCOMPARE(viewRow(), 3);
            ds()->cancel();
        } else if (change == QLatin1String("move")) {
            ds()->moveTo(2);
        } else {
            press(Qt::Key_Down);
            search();
        }
        QCOMPARE(ds()->recNo(), expectedRow);
        QCOMPARE(viewRow(), expectedRow);
        QCOMPARE(grid()->currentColumn(), int(NOME));
        QCOMPARE(grid()->currentIndex().column(), int(NOME));
        QCOMPARE(grid()->selectionModel()->selectedIndexes(), QModelIndexList{grid()->currentIndex()});
    }

    void resultSetFollowsTheView()
    {
        search();
        // A move made on the view itself (as assistive tools do) moves the row.
        grid()->setCurrentIndex(model()->index(2, DATA));
        QCOMPARE(ds()->recNo(), 2);
        QCOMPARE(grid()->currentColumn(), int(DATA));
        // An untouched new row goes when the view moves away from it.
        press(Qt::Key_Insert);
        QCOMPARE(ds()->recordCount(), 4);
        grid()->setCurrentIndex(model()->index(0, DATA));
        QCOMPARE(ds()->recordCount(), 3);
        QCOMPARE(ds()->recNo(), 0);
        QCOMPARE(viewRow(), 0);
    }

    void columnLayoutSurvivesASearch()
    {
        search();
        QHeaderView* titles = grid()->horizontalHeader();
        titles->resizeSection(NOME, 57);
        titles->moveSection(titles->visualIndex(VALOR), 0);
        search();
        QCOMPARE(grid()->columnWidth(NOME), 57);
        QCOMPARE(titles->visualIndex(VALOR), 0);
        QCOMPARE(grid()->columnWidth(ID), grid()->columnWidthFor(ID));
    }

    void displayTextsFollowTheLocale()
    {
        search();
        QCOMPARE(displayed(0, ID), QStringLiteral("10"));
        QCOMPARE(displayed(0, NOME), QStringLiteral("ANA"));
        QCOMPARE(displayed(0, DATA), QStringLiteral("02/01/2024"));
        QVERIFY2(displayed(0, VALOR).contains(QStringLiteral("10,50")), qPrintable(displayed(0, VALOR)));
        QVERIFY(displayed(0, VALOR).contains(QStringLiteral("R$")));
        QCOMPARE(model()->index(0, VALOR).data(Qt::EditRole).toString(), QStringLiteral("10,50"));
        const auto alignment = [this](int column) {
            return model()->index(0, column).data(Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignHorizontal_Mask;
        };
        QCOMPARE(alignment(ID), Qt::AlignRight);
        QCOMPARE(alignment(VALOR), Qt::AlignRight);
        QCOMPARE(alignment(NOME), Qt::AlignLeft);
        QCOMPARE(alignment(DATA), Qt::AlignLeft);

        LocaleScope::use("C", m_form.get());
        QCOMPARE(displayed(0, DATA), QStringLiteral("01/02/24"));
        QVERIFY2(!displayed(0, VALOR).contains(QStringLiteral("R$")), qPrintable(displayed(0, VALOR)));
        QCOMPARE(displayed(0, ID), QStringLiteral("10"));
    }

    void modelStaysConsistent()
    {
        QAbstractItemModelTester tester(model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        search();
        goToColumn(VALOR);
        type(QStringLiteral("3"));
        press(Qt::Key_Down);
        QCOMPARE(cents(0), 300);
        press(Qt::Key_Insert);
        goToColumn(NOME);
        type(QStringLiteral("X"));
        press(Qt::Key_Return);
        press(Qt::Key_Escape);
        press(Qt::Key_End, Qt::ControlModifier);
        press(Qt::Key_Down);
        press(Qt::Key_Up);
        DialogCloser boxes;
        press(Qt::Key_Delete, Qt::ControlModifier);
        QTRY_COMPARE(boxes.seen().size(), 1);
        QCOMPARE(ds()->recordCount(), 2);
        LocaleScope::use("C", m_form.get());
        search();
        QCOMPARE(ds()->recordCount(), 3);
        form().Edit1->setText(QStringLiteral("NOBODY"));
        search();
        QCOMPARE(ds()->recordCount(), 0);
    }

    void cellsReadByAssistiveTools()
    {
        search();
        QAccessibleInterface* table = QAccessible::queryAccessibleInterface(grid());
        QVERIFY(table);
        QAccessibleTableInterface* cells = table->tableInterface();
        QVERIFY(cells);
        QCOMPARE(cells->rowCount(), 3);
        QCOMPARE(cells->columnCount(), 4);
        for (int column : {ID, NOME, DATA, VALOR}) {
            QAccessibleInterface* cell = cells->cellAt(1, column);
            QVERIFY(cell);
            QCOMPARE(cell->text(QAccessible::Name), displayed(1, column));
        }
        QCOMPARE(cells->cellAt(0, VALOR)->text(QAccessible::Name), displayed(0, VALOR));
    }

    void typingIntoAnEmptyResultInsertsARow()
    {
        form().Edit1->setText(QStringLiteral("NOBODY"));
        search();
        QCOMPARE(ds()->recordCount(), 0);
        QCOMPARE(form().Edit2->text(), QString());
        goToColumn(NOME);
        type(QStringLiteral("N"));
        QCOMPARE(ds()->recordCount(), 1);
        QCOMPARE(ds()->state(), DataSetState::Insert);
        QVERIFY(grid()->cellEditor());
        QCOMPARE(grid()->cellEditor()->text(), QStringLiteral("N"));
        press(Qt::Key_Escape);
        press(Qt::Key_Escape);
        QCOMPARE(ds()->recordCount(), 0);
        QVERIFY(!grid()->currentIndex().isValid());

        // Nothing to delete: no question.
        DialogCloser boxes;
        press(Qt::Key_Delete, Qt::ControlModifier);
        QTest::qWait(20);
        QVERIFY(boxes.seen().isEmpty());
    }

    void readOnlyResultSetTakesNoChanges_data()
    {
        QTest::addColumn<Qt::Key>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        const Qt::KeyboardModifiers none = Qt::NoModifier;
        QTest::newRow("Down on the last row") << Qt::Key_Down << none;
        QTest::newRow("Tab from the last cell") << Qt::Key_Tab << none;
        QTest::newRow("Insert") << Qt::Key_Insert << none;
        QTest::newRow("Ctrl+Delete") << Qt::Key_Delete << Qt::KeyboardModifiers(Qt::ControlModifier);
        QTest::newRow("F2") << Qt::Key_F2 << none;
        QTest::newRow("a digit") << Qt::Key_5 << none;
    }

    void readOnlyResultSetTakesNoChanges()
    {
        QFETCH(Qt::Key, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        search();
        ds()->setReadOnly(true);
        press(Qt::Key_End, Qt::ControlModifier);
        press(Qt::Key_End);
        DialogCloser boxes;
        press(key, modifiers);
        QTest::qWait(20);
        QVERIFY(boxes.seen().isEmpty());
        QVERIFY(!grid()->cellEditor());
        QCOMPARE(ds()->recordCount(), 3);
        QCOMPARE(ds()->state(), DataSetState::Browse);
        QCOMPARE(ds()->recNo(), 2);
        // Moving still works.
        press(Qt::Key_Up);
        QCOMPARE(ds()->recNo(), 1);
    }
};

SORVANTI_TEST_MAIN(TestGrid)
#include "tst_grid.moc"
