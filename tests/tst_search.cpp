// The search and the total box, end to end on the real window, started from
// a settings file as the user starts it, against real databases.

#include "payments/paymentmodel.h"
#include "payments/searchworker.h"
#include "support/dialogcloser.h"
#include "support/keyboard.h"
#include "support/manypayments.h"
#include "support/refusedtextcases.h"
#include "support/searchwait.h"
#include "support/testdatabase.h"
#include "support/testenv.h"
#include "support/testmain.h"
#include "support/testserver.h"
#include "support/totalcases.h"
#include "ui/mainwindow.h"
#include "ui/shell/application.h"

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>

using namespace sorvanti;
using sorvanti::test::DialogCloser;
using sorvanti::test::TestDatabase;

// Drives a real main window through its own widgets and reads back what the user would see: the
// grid's rows, the total box, the message boxes, the cursor and the focus. A test makes and fills
// a TestDatabase first, then builds a Program, which writes the settings file and opens the window
// on it; from there keys and clicks go in, and ids() and total() give the results to compare.
// Searches run in a worker while the event loop goes on, so a check on a result comes after
// waitForSearch or a retrying QTRY macro. The metatype lets test tables carry the kind of access
// as a column.
Q_DECLARE_METATYPE(TestDatabase::Access)

namespace {

// Esc ends a search at once when the database answers, and within the
// second's grace the program gives a server that does not (the README);
// the rest is margin for a loaded machine.
constexpr int kStopsWithinMs = 2000;

// The fixed rows behind most expected sums. "ANA" is found in clients 1, 3 and 5, so payments 1,
// 2, 4 and 6 give 1000.00 + 234.50 + 5.00 + 0.75 = 1240.25; with payment 3 (-10.25) added, all the
// named clients come to 1230.00. Changing a value here changes those totals in several tests.
void addPayments(TestDatabase& db)
{
    db.addClient(1, QStringLiteral("ANA PAULA"));
    db.addClient(2, QStringLiteral("JOÃO DA SILVA"));
    db.addClient(3, QStringLiteral("MARIANA"));
    // A client with a null name: its payment of 99.00 must stay out even of the empty search,
    // which would otherwise total 1329,00 instead of 1230,00.
    db.addClient(4, std::nullopt);
    // The blank in front is part of the name, so a search for " ANA" can be told from one for
    // "ANA".
    db.addClient(5, QStringLiteral(" ANA"));
    db.addPayment(1, 1, QDate(2024, 1, 10), QStringLiteral("1000.00"));
    db.addPayment(2, 1, QDate(2024, 2, 10), QStringLiteral("234.50"));
    db.addPayment(3, 2, QDate(2024, 3, 10), QStringLiteral("-10.25"));
    db.addPayment(4, 3, QDate(2024, 4, 10), QStringLiteral("5.00"));
    db.addPayment(5, 4, QDate(2024, 5, 10), QStringLiteral("99.00"));
    db.addPayment(6, 5, QDate(2024, 6, 10), QStringLiteral("0.75"));
}

/// Attachments to the database other than the fixture's own.
qint64 otherAttachments(TestDatabase& db)
{
    // CURRENT_CONNECTION is the admin link that runs this very query, and the system flag leaves
    // out the engine's own attachments, so what remains are links such as the window's.
    const auto rows = query(db.admin(), QStringLiteral("SELECT COUNT(*) FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID "
                                                       "<> CURRENT_CONNECTION AND MON$SYSTEM_FLAG = 0"));
    // COUNT(*) without grouping gives exactly one row, so both front() calls have something to
    // return.
    return std::get<std::int64_t>(rows.front().front());
}

/// The window as the user starts it: settings file beside the executable.
struct Program
{
    // The window comes up with the locale and the executable's folder already in place, because
    // those members are initialised before this body runs.
    explicit Program(const TestDatabase& db, const QByteArray& locale = "pt_BR.UTF-8")
        : localeScope(locale)
    {
        // Written before the window is made, so that the window finds its settings when it starts.
        db.writeSettings(exe.path());
        window = std::make_unique<ui::MainWindow>();
        window->show();
        window->activateWindow();
        // Kept rather than checked here; a test that depends on the keyboard focus checks it
        // itself.
        active = QTest::qWaitForWindowActive(window.get());
    }

    // Looks a widget up by object name among all the window's descendants, and gives null when
    // there is none of that name and type. progress() relies on that null before the first
    // progress window.
    template <class T>
    T* find(const char* name) const
    {
        return window->findChild<T*>(QLatin1String(name));
    }
    QLineEdit* edit1() const { return find<QLineEdit>("Edit1"); }
    QPushButton* button() const { return find<QPushButton>("BitBtn1"); }
    QLineEdit* edit2() const { return find<QLineEdit>("Edit2"); }
    QTableView* grid() const { return find<QTableView>("DBGrid1"); }
    QAbstractItemModel* model() const { return grid()->model(); }

    /// Clicks into the search box, types the text and presses Enter.
    void searchByEnter(const QString& text)
    {
        QTest::mouseClick(edit1(), Qt::LeftButton);
        edit1()->selectAll();
        // Typing an empty text would press no key and leave the selected old text in the box, so
        // the selection is deleted instead.
        if (text.isEmpty())
            QTest::keyClick(edit1(), Qt::Key_Delete);
        else
            test::typeText(edit1(), text);
        QTest::keyClick(edit1(), Qt::Key_Return);
        // On a failure QVERIFY returns from this helper only: the test is marked as failed, but
        // its caller goes on with the next line.
        QVERIFY(test::waitForSearch(*window));
    }

    // Sets the text whole instead of key by key, then uses the button; otherwise it waits as
    // searchByEnter does.
    void searchByClick(const QString& text)
    {
        edit1()->setText(text);
        QTest::mouseClick(button(), Qt::LeftButton);
        QVERIFY(test::waitForSearch(*window));
    }

    // The first column's text, row by row from the top, so a comparison checks the order of the
    // payments as well as which ones are listed.
    QStringList ids() const
    {
        QStringList out;
        for (int row = 0; row < model()->rowCount(); ++row)
            out << model()->index(row, 0).data().toString();
        return out;
    }

    // The text exactly as shown, with the locale's decimal sign: 1240.25 reads "1240,25" under
    // pt_BR.
    QString total() const { return edit2()->text(); }

    /// The progress window, once a search has shown it.
    QDialog* progress() const { return find<QDialog>("SearchProgress"); }
    // False both before the window has been made and after it has been hidden again.
    bool progressShown() const { return progress() && progress()->isVisible(); }
    payments::SearchWorker* worker() const { return window->findChild<payments::SearchWorker*>(); }
    /// Starts a search without waiting for it.
    void startSearch(const QString& text)
    {
        edit1()->setText(text);
        QTest::mouseClick(button(), Qt::LeftButton);
    }
    /// Esc where the keyboard sends it.
    void pressEscape()
    {
        // Looked up at each press, since the focus may have moved to the progress window; with no
        // focus anywhere the key goes to the main window.
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : window.get();
        QTest::keyClick(target, Qt::Key_Escape);
    }

    // The order of these members matters: the locale and the folder are set up before the window,
    // and as destruction runs backwards, the window goes while both still stand.
    test::LocaleScope localeScope;
    test::ExecutableFolder exe;
    std::unique_ptr<ui::MainWindow> window;
    bool active = false;
};

} // namespace

// Each test makes its own database and window, so none depends on what another left behind. A slot
// ending in _data fills the table of rows with which Qt Test runs the slot of the same name.
class TestSearch : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this before the other slots. The expected texts are written in the forms of
    // these two locales, such as "1234,50" against "1234.50".
    void initTestCase() { test::requireLocales({"pt_BR.UTF-8", "en_US.UTF-8"}); }

    void enterAndClickAgree_data()
    {
        QTest::addColumn<TestDatabase::Access>("access");
        QTest::newRow("embedded") << TestDatabase::Access::Embedded;
        QTest::newRow("server over TCP") << TestDatabase::Access::Server;
    }

    // Runs the same search by Enter and by click and expects the same rows and total, with the
    // database opened directly and through a server.
    void enterAndClickAgree()
    {
        QFETCH(TestDatabase::Access, access);
        if (access == TestDatabase::Access::Server)
            SORVANTI_REQUIRE_SERVER();
        TestDatabase db(access);
        addPayments(db);
        // Made before the window, so that a box shown during start-up is recorded too and the
        // check below catches it.
        DialogCloser boxes;
        Program p(db);
        QVERIFY(boxes.seen().isEmpty());
        QCOMPARE(p.total(), QString());

        p.searchByEnter(QStringLiteral("ana"));
        // Typed in small letters, shown in capitals: the box itself changes the case.
        QCOMPARE(p.edit1()->text(), QStringLiteral("ANA"));
        // The text matches anywhere in the name: "ANA PAULA" has payments 1 and 2, "MARIANA" 4 and
        // " ANA" 6.
        QCOMPARE(p.ids(), (QStringList{"1", "2", "4", "6"}));
        QCOMPARE(p.total(), QStringLiteral("1240,25"));

        // Spoils the total on purpose: the second search expects the same sum, so without this a
        // box that was not written again would pass.
        p.edit2()->setText(QStringLiteral("x"));
        p.searchByClick(QStringLiteral("ANA"));
        QCOMPARE(p.ids(), (QStringList{"1", "2", "4", "6"}));
        QCOMPARE(p.total(), QStringLiteral("1240,25"));

        // Space and Enter on the focused button search as well.
        p.button()->setFocus(Qt::TabFocusReason);
        // Each of these two searches expects rows unlike those before it, so the retrying
        // comparison cannot be met by the old grid. A bare key press, unlike searchByClick, does
        // not wait for the end.
        p.edit1()->setText(QStringLiteral("SILVA"));
        QTest::keyClick(p.button(), Qt::Key_Space);
        QTRY_COMPARE(p.ids(), QStringList{"3"});
        p.edit1()->setText(QStringLiteral("MARI"));
        QTest::keyClick(p.button(), Qt::Key_Return);
        QTRY_COMPARE(p.ids(), QStringList{"4"});
        QVERIFY(boxes.seen().isEmpty());
        // Searches shorter than half a second show no progress window at all.
        QCOMPARE(p.progress(), nullptr);
    }

    void stopAtPointsOfALongFetch_data()
    {
        QTest::addColumn<TestDatabase::Access>("access");
        QTest::newRow("embedded") << TestDatabase::Access::Embedded;
        QTest::newRow("server over TCP") << TestDatabase::Access::Server;
    }

    // Each stop leaves the grid empty and the total as it was, shows no box,
    // and the next search works.
    void stopAtPointsOfALongFetch()
    {
        QFETCH(TestDatabase::Access, access);
        if (access == TestDatabase::Access::Server)
            SORVANTI_REQUIRE_SERVER();
        // Large enough that a full search is still running when the later stops come; the last of
        // them checks this and asks for more rows if not.
        constexpr int kRows = 400000;
        TestDatabase db(access);
        test::manyPayments(db, kRows);
        DialogCloser boxes;
        Program p(db);
        QVERIFY(p.worker());
        p.searchByClick(QStringLiteral("NÚMERO 999"));
        // One payment in a thousand matches, here 400 of 400000, which makes this a quick search
        // to run between the long ones.
        QCOMPARE(p.model()->rowCount(), kRows / 1000);
        const QString total = p.total();
        // The rounds below check that a stopped search keeps this text; were it empty, a box that
        // had been cleared would look the same.
        QVERIFY(!total.isEmpty());

        enum class Point { Start, Middle, MiddleByButton, NearTheEnd };
        for (const Point point : {Point::Start, Point::Middle, Point::MiddleByButton, Point::NearTheEnd}) {
            const QByteArray where = QByteArray::number(int(point));
            // A new spy for each round, so that it holds the reports of this round's search alone.
            QSignalSpy progress(p.worker(), &payments::SearchWorker::progress);
            p.startSearch(QString());
            QVERIFY(p.window->isSearching());
            // With no override cursor set the pointer is null; -1 stands in for it, as no cursor
            // shape has that value.
            QCOMPARE(QGuiApplication::overrideCursor() ? QGuiApplication::overrideCursor()->shape() : -1,
                     int(Qt::WaitCursor));
            // The grid is emptied at the start, the total box keeps its text.
            QCOMPARE(p.model()->rowCount(), 0);
            QCOMPARE(p.total(), total);
            switch (point) {
            case Point::Start: p.pressEscape(); break;
            case Point::Middle:
            case Point::MiddleByButton: {
                QTRY_VERIFY(p.progressShown());
                QDialog* dialog = p.progress();
                QCOMPARE(dialog->windowTitle(), QStringLiteral("Sorvanti"));
                QCOMPARE(dialog->findChild<QLabel*>(QStringLiteral("SearchProgressText"))->text(),
                         QStringLiteral("Pesquisando pagamentos…"));
                // The window can be up before the first report, so the row count is read only once
                // one has arrived. Its number varies from run to run, hence the check of the
                // ending alone.
                QTRY_VERIFY(!progress.isEmpty());
                const QString rowsText = dialog->findChild<QLabel*>(QStringLiteral("SearchProgressRows"))->text();
                QVERIFY2(rowsText.endsWith(QStringLiteral(" pagamentos lidos")), qPrintable(rowsText));
                auto* cancel = dialog->findChild<QPushButton*>(QStringLiteral("SearchProgressCancel"));
                QCOMPARE(cancel->text(), QStringLiteral("Cancelar"));
                if (point == Point::Middle)
                    p.pressEscape();
                else
                    QTest::mouseClick(cancel, Qt::LeftButton);
                break;
            }
            case Point::NearTheEnd:
                // Waits for a report of at least 400000 * 6 / 10 = 240000 rows, with 30 seconds
                // allowed in place of the macro's default of 5.
                QTRY_VERIFY_WITH_TIMEOUT(!progress.isEmpty() && progress.last().at(0).toLongLong() >= kRows * 6 / 10,
                                         30000);
                QVERIFY2(p.window->isSearching(), "the search ended before it could be stopped; add rows");
                p.pressEscape();
                break;
            }
            // The message is the number of the stop, from 0 for Start to 3 for NearTheEnd, as the
            // loop shares one data row.
            QVERIFY2(test::waitForSearch(*p.window, kStopsWithinMs), where.constData());
            QVERIFY2(boxes.seen().isEmpty(), qPrintable(boxes.allTexts()));
            QCOMPARE(p.model()->rowCount(), 0);
            QCOMPARE(p.total(), total);
            QVERIFY(!p.progressShown());
            QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
            // The window and its focus are back, as after a modal dialog.
            QTRY_COMPARE(QApplication::activeWindow(), p.window.get());
            // startSearch clicked the button, so that is where the focus was before the progress
            // window could take it.
            QCOMPARE(QApplication::focusWidget(), p.button());

            p.searchByClick(QStringLiteral("NÚMERO 999"));
            QVERIFY(boxes.seen().isEmpty());
            QCOMPARE(p.model()->rowCount(), kRows / 1000);
            QCOMPARE(p.total(), total);
        }
        // A search left to run lists everything.
        p.searchByClick(QString());
        // Shows that the empty grids above came from the stops and not from the query.
        QCOMPARE(p.model()->rowCount(), kRows);
        QVERIFY(boxes.seen().isEmpty());
    }

    // While a search runs the window takes no input: what is typed or
    // clicked meanwhile is dropped, not queued for afterwards.
    void inputDuringASearchIsDropped()
    {
        constexpr int kRows = 300000;
        TestDatabase db;
        test::manyPayments(db, kRows);
        DialogCloser boxes;
        Program p(db);
        p.searchByClick(QStringLiteral("NÚMERO 999"));
        const QString total = p.total();
        QSignalSpy ended(p.window.get(), &ui::MainWindow::searchEnded);
        QSignalSpy resets(p.model(), &QAbstractItemModel::modelReset);
        p.edit1()->setFocus();
        p.startSearch(QString());
        QVERIFY(p.window->isSearching());
        // Each of these would start a search of its own if it were queued; the count of ended
        // searches below would then exceed one.
        for (int i = 0; i < 10; ++i)
            QTest::keyClick(p.edit1(), Qt::Key_Return);
        test::typeText(p.edit1(), QStringLiteral("ana"));
        QTest::keyClick(p.edit1(), Qt::Key_Backspace);
        QTest::mouseClick(p.button(), Qt::LeftButton);
        QTest::keyClick(p.button(), Qt::Key_Space);
        // In an idle grid F2 puts a row into editing and Insert adds one, so a key let through
        // would show in editedRow() or in the row count.
        QTest::keyClick(p.grid(), Qt::Key_F2);
        test::typeText(p.grid(), QStringLiteral("9"));
        QTest::keyClick(p.grid(), Qt::Key_Insert);
        QTest::mouseDClick(p.grid()->viewport(), Qt::LeftButton);
        // The search must still be running here, or part of the input went to an idle window and
        // the test shows nothing.
        QVERIFY(p.window->isSearching());
        QVERIFY(test::waitForSearch(*p.window));
        QCOMPARE(p.model()->rowCount(), kRows);
        // Nothing follows once what the input queued has run: one search, its
        // grid emptied once and filled once.
        QCoreApplication::processEvents();
        QVERIFY(!p.window->isSearching());
        QCOMPARE(ended.size(), 1);
        QCOMPARE(resets.size(), 2);
        // startSearch had set the box to empty, so any letter of the typed "ana" that got through
        // would be seen.
        QCOMPARE(p.edit1()->text(), QString());
        auto* model = p.window->findChild<payments::PaymentModel*>();
        QVERIFY(model);
        QCOMPARE(model->editedRow(), -1);
        QCOMPARE(p.model()->rowCount(), kRows);
        QVERIFY(boxes.seen().isEmpty());
        QVERIFY(p.total() != total);
        // Afterwards the window takes input again.
        test::typeText(p.edit1(), QStringLiteral("x"));
        QCOMPARE(p.edit1()->text(), QStringLiteral("X"));
    }

    void patterns_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("ids");
        QTest::addColumn<QString>("total");
        QTest::newRow("empty box: every named client") << "" << QStringList{"1", "2", "3", "4", "6"} << "1230,00";
        // The user's % works as a wildcard: two letters A with anything between them occur in all
        // four named clients, "JOÃO DA SILVA" by its "DA SILVA".
        QTest::newRow("per cent") << "A%A" << QStringList{"1", "2", "3", "4", "6"} << "1230,00";
        QTest::newRow("underscore") << "M_RIANA" << QStringList{"4"} << "5,00";
        QTest::newRow("leading blank stays") << " ANA" << QStringList{"6"} << "0,75";
        // "MARIANA" and " ANA" end at the A, so only "ANA PAULA" has the blank after it: 1000.00 +
        // 234.50 = 1234.50.
        QTest::newRow("trailing blank stays") << "ANA " << QStringList{"1", "2"} << "1234,50";
        QTest::newRow("blank inside") << "A P" << QStringList{"1", "2"} << "1234,50";
        QTest::newRow("accents") << "JOÃO" << QStringList{"3"} << "-10,25";
        // A search that finds nothing empties the total box; it does not show a zero.
        QTest::newRow("no match") << "ZZZ" << QStringList{} << "";
        QTest::newRow("quotes are text") << "'; DROP TABLE CLIENTES; --" << QStringList{} << "";
    }

    void patterns()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, ids);
        QFETCH(QString, total);
        TestDatabase db;
        addPayments(db);
        DialogCloser boxes;
        Program p(db);
        // Fills the total box first, so that the rows expecting an empty total prove it was
        // cleared.
        p.searchByClick(QStringLiteral("PAULA"));
        QCOMPARE(p.total(), QStringLiteral("1234,50"));
        p.searchByClick(text);
        QCOMPARE(p.ids(), ids);
        QCOMPARE(p.total(), total);
        QVERIFY(boxes.seen().isEmpty());
        // All five clients must still be there, the one without a name included, after the row
        // whose text reads as a DROP TABLE.
        QCOMPARE(query(db.admin(), QStringLiteral("SELECT COUNT(*) FROM CLIENTES")).front().front(),
                 firebird::SqlValue(std::int64_t(5)));
    }

    // Typing, a tab within the text and leaving the box must not search. A search resets the model
    // when it empties the grid and again when it fills it, so no reset at all means none was
    // started.
    void onlyEnterSearches()
    {
        TestDatabase db;
        addPayments(db);
        Program p(db);
        QSignalSpy resets(p.model(), &QAbstractItemModel::modelReset);
        QTest::mouseClick(p.edit1(), Qt::LeftButton);
        test::typeText(p.edit1(), QStringLiteral("ana\tx"));
        QTest::keyClick(p.edit1(), Qt::Key_Tab);
        QVERIFY(resets.isEmpty());
        QCOMPARE(p.model()->rowCount(), 0);
        QVERIFY(p.total().isEmpty());
    }

    // The table is dropped between two searches, so the second fails in the database: one box with
    // the server's text, an empty grid, and the total of the search before.
    void failedSearchKeepsTheTotal()
    {
        TestDatabase db;
        addPayments(db);
        DialogCloser boxes;
        Program p(db);
        p.searchByEnter(QStringLiteral("PAULA"));
        QCOMPARE(p.total(), QStringLiteral("1234,50"));
        db.exec(QStringLiteral("DROP TABLE PAGAMENTOS"));
        p.searchByEnter(QStringLiteral("ANA"));
        // Retried, because the box may appear a little after the search has ended.
        QTRY_COMPARE(boxes.seen().size(), 1);
        QCOMPARE(boxes.seen().front().caption, shell::Application::instance()->title());
        QVERIFY2(boxes.seen().front().text.startsWith(QStringLiteral("Dynamic SQL Error")),
                 qPrintable(boxes.seen().front().text));
        QVERIFY(boxes.seen().front().text.contains(QStringLiteral("PAGAMENTOS")));
        QCOMPARE(p.ids(), QStringList{});
        QCOMPARE(p.total(), QStringLiteral("1234,50"));
        // The link itself is sound, so the window stays attached.
        QCOMPARE(otherAttachments(db), 1);
    }

    void characterTheDatabaseCannotTake_data() { test::addRefusedTextRows(); }

    // Text that the database's character set refuses ends like any failed search: one box, no
    // rows, and the total left from "PAULA".
    void characterTheDatabaseCannotTake()
    {
        QFETCH(QString, text);
        QFETCH(QString, first);
        TestDatabase db;
        addPayments(db);
        DialogCloser boxes;
        Program p(db);
        p.searchByClick(QStringLiteral("PAULA"));
        p.searchByClick(text);
        QTRY_COMPARE(boxes.seen().size(), 1);
        QCOMPARE(boxes.seen().front().text, test::refusedTextMessage(first) + QLatin1Char('.'));
        QCOMPARE(p.model()->rowCount(), 0);
        QCOMPARE(p.total(), QStringLiteral("1234,50"));
    }

    void waitCursorWhileSearching()
    {
        TestDatabase db;
        addPayments(db);
        Program p(db);
        int shapeDuringSearch = -1;
        // The slot runs inside the search, each time the model is reset, and notes the cursor of
        // that moment; it stays at -1 if no wait cursor was up at any reset.
        connect(p.model(), &QAbstractItemModel::modelReset, this, [&] {
            if (const QCursor* cursor = QGuiApplication::overrideCursor())
                shapeDuringSearch = cursor->shape();
        });
        p.searchByClick(QString());
        QCOMPARE(shapeDuringSearch, int(Qt::WaitCursor));
        QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
        // A failed search gives the cursor back too.
        DialogCloser boxes;
        db.exec(QStringLiteral("DROP TABLE PAGAMENTOS"));
        p.searchByClick(QString());
        QTRY_COMPARE(boxes.seen().size(), 1);
        QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
    }

    // Follows one sum through editing, posting, cancelling and deleting. The steps build on each
    // other: each relies on the current row and column the one before left.
    void totalBoxFollowsTheRows()
    {
        TestDatabase db;
        addPayments(db);
        Program p(db);
        // The keys below go to the focus widget, which exists only while the window is active.
        QVERIFY(p.active);
        p.searchByClick(QStringLiteral("ANA"));
        QCOMPARE(p.total(), QStringLiteral("1240,25"));
        QTableView* grid = p.grid();
        grid->setFocus();
        // Asks for the focus widget at each press, as a cell's editor may have taken the focus
        // from the grid.
        const auto press = [&](Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
            QTest::keyClick(QApplication::focusWidget(), key, modifiers);
        };
        // The box is written only when its text changes.
        QSignalSpy writes(p.edit2(), &QLineEdit::textChanged);
        press(Qt::Key_Down);
        press(Qt::Key_Up);
        QVERIFY(writes.isEmpty());
        // Typed text stays until the next change of the rows.
        p.edit2()->setText(QStringLiteral("999"));
        grid->setFocus();
        QCOMPARE(p.total(), QStringLiteral("999"));
        press(Qt::Key_Down);
        QCOMPARE(p.total(), QStringLiteral("1240,25"));
        // So does a row put into editing, or added, with nothing typed.
        for (const Qt::Key key : {Qt::Key_F2, Qt::Key_Insert}) {
            p.edit2()->setText(QStringLiteral("999"));
            grid->setFocus();
            press(key);
            QCOMPARE(p.total(), QStringLiteral("1240,25"));
            press(Qt::Key_Escape);
        }
        // Escape also took back the row that Insert had added, so the four found rows remain.
        QCOMPARE(p.model()->rowCount(), 4);
        // While a row is edited the box shows the posted rows' sum.
        press(Qt::Key_End); // VALOR, of the second row: 234,50
        test::typeText(QApplication::focusWidget(), QStringLiteral("1,50"));
        press(Qt::Key_Return);
        // Enter ends the typing in the cell, but the row is not posted yet, so its old 234,50
        // still counts.
        QCOMPARE(p.total(), QStringLiteral("1240,25"));
        press(Qt::Key_Up);
        // Moving off the row posts it: 1240.25 - 234.50 + 1.50 = 1007.25.
        QCOMPARE(p.total(), QStringLiteral("1007,25"));
        // Cancelled changes leave it as it was.
        test::typeText(QApplication::focusWidget(), QStringLiteral("100"));
        press(Qt::Key_Escape);
        press(Qt::Key_Escape);
        // Had the 100 been posted in place of the first row's 1000,00, the box would show 107,25.
        QCOMPARE(p.total(), QStringLiteral("1007,25"));
        // A deleted row leaves the sum.
        press(Qt::Key_End, Qt::ControlModifier); // 0,75
        // In place before the key press, because deleting brings up a box that has to be answered.
        DialogCloser boxes;
        press(Qt::Key_Delete, Qt::ControlModifier);
        QTRY_COMPARE(boxes.seen().size(), 1);
        // The last row, payment 6, is gone: 1007.25 - 0.75 = 1006.50.
        QCOMPARE(p.total(), QStringLiteral("1006,50"));
        // The next search brings the server's values back.
        p.searchByClick(QStringLiteral("ANA"));
        // The full sum again shows that the edit and the deletion above had not changed the
        // database.
        QCOMPARE(p.total(), QStringLiteral("1240,25"));
    }

    void totalUnderLocales_data() { test::addTotalUnderLocaleRows(); }

    void totalUnderLocales()
    {
        QFETCH(QByteArray, locale);
        QFETCH(QStringList, values);
        QFETCH(QString, total);
        TestDatabase db;
        db.addClient(1, QStringLiteral("ANA"));
        // An empty string in the table stands for a null value in the database. All payments share
        // one client and one date, so only the values differ.
        for (int i = 0; i < values.size(); ++i)
            db.addPayment(i + 1, 1, QDate(2024, 1, 1), values[i].isEmpty() ? std::nullopt : std::optional(values[i]));
        Program p(db, locale);
        p.searchByClick(QString());
        QCOMPARE(p.total(), total);
    }

    // The two parts of the window follow a new locale at different times: the grid formats its
    // cells when they are read, while the box keeps its written text until it is next refreshed.
    void localeChangeTakesEffectAtTheNextRefresh()
    {
        TestDatabase db;
        addPayments(db);
        Program p(db, "pt_BR.UTF-8");
        p.searchByClick(QStringLiteral("PAULA"));
        QCOMPARE(p.total(), QStringLiteral("1234,50"));
        test::LocaleScope::use("en_US.UTF-8", p.window.get());
        QCOMPARE(p.total(), QStringLiteral("1234,50"));
        // The grid shows the new forms at once, the box at the next change.
        QCOMPARE(p.model()->index(0, 3).data().toString(), QStringLiteral("$1,000.00"));
        p.grid()->setFocus();
        QTest::keyClick(p.grid(), Qt::Key_Down);
        // Moving to another row refreshes the box. It takes the new decimal sign but no thousands
        // separator or currency sign, unlike the grid's "$1,000.00".
        QCOMPARE(p.total(), QStringLiteral("1234.50"));
    }

    // Uses a server of its own, since it is stopped and started again in the middle of the test.
    void serverGoneAndBack()
    {
        SORVANTI_REQUIRE_TEST_SERVER();
        test::TestServer server;
        QVERIFY(server.start());
        TestDatabase db(server);
        addPayments(db);
        db.release();
        DialogCloser boxes;
        Program p(db);
        QVERIFY(boxes.seen().isEmpty());
        p.searchByClick(QStringLiteral("PAULA"));
        QCOMPARE(p.total(), QStringLiteral("1234,50"));

        server.stop();
        p.searchByClick(QStringLiteral("ANA"));
        // The lost server gives one box, and as after other failures the grid is empty and the
        // total stands.
        QTRY_COMPARE(boxes.seen().size(), 1);
        QCOMPARE(p.model()->rowCount(), 0);
        QCOMPARE(p.total(), QStringLiteral("1234,50"));

        // The dead attachment was dropped, so the next search connects again.
        QVERIFY(server.start());
        p.searchByClick(QStringLiteral("ANA"));
        // Still the one box from before: the window connected again without reporting anything.
        QCOMPARE(boxes.seen().size(), 1);
        QCOMPARE(p.ids(), (QStringList{"1", "2", "4", "6"}));
        QCOMPARE(p.total(), QStringLiteral("1240,25"));
        p.window.reset();
    }
};

SORVANTI_TEST_MAIN(TestSearch)
#include "tst_search.moc"
