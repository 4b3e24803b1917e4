// Sorting the grid of the real window (the embedded engine, a database
// file per test): clicks on the column titles and the context menu's
// entries, checked against the rows as shown, the current payment, the
// total and what copying gives.

#include "support/dialogcloser.h"
#include "support/keyboard.h"
#include "support/testmain.h"
#include "support/windowfixture.h"

#include <QAccessible>
#include <QClipboard>
#include <QHeaderView>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTest>

using namespace sorvanti;
using sorvanti::test::DialogCloser;
using sorvanti::test::LocaleScope;
using sorvanti::test::TestDatabase;
using Indicator = ui::PaymentGrid::Mark;

namespace {

// The payments as the server delivers them; "" stands for a NULL number.
const QStringList kServerOrder = {"30", "10", "20", "25", "15", "", "5", "12", "40"};

} // namespace

class TestSort : public QObject, private test::WindowFixture
{
    Q_OBJECT

private:
    QHeaderView* titles() { return grid()->horizontalHeader(); }
    /// The payments' numbers in the order shown.
    QStringList shownOrder()
    {
        QStringList ids;
        for (int row = 0; row < model()->rowCount(); ++row)
            ids << displayed(row, ID);
        return ids;
    }
    /// A click on a column's title, wherever the user dragged it.
    void clickTitle(int column)
    {
        const QPoint at(titles()->sectionViewportPosition(column) + titles()->sectionSize(column) / 2,
                        titles()->height() / 2);
        QTest::mouseClick(titles()->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    }
    /// What the titles show: the sorted column and its order, or -1.
    std::pair<int, Qt::SortOrder> indicator()
    {
        if (!titles()->isSortIndicatorShown() || titles()->sortIndicatorSection() < 0)
            return {-1, Qt::AscendingOrder};
        return {titles()->sortIndicatorSection(), titles()->sortIndicatorOrder()};
    }
    bool currentInView() { return grid()->viewport()->rect().contains(grid()->visualRect(grid()->currentIndex())); }

private slots:
    void initTestCase() { test::requireLocales({"pt_BR.UTF-8"}); }

    void init()
    {
        m_locale = std::make_unique<LocaleScope>("pt_BR.UTF-8");
        m_db = std::make_unique<TestDatabase>(TestDatabase::Access::Embedded, false); // rows in the order stored
        // Accents and case: "Álvaro" and "ÁLVARO" sort among the A's, after
        // "alberto"; "ÉDER" before "EDUARDO"; an empty name. Two empty
        // values in every column but the first, and equal values.
        m_db->addClient(1, QStringLiteral("ÁLVARO"));
        m_db->addClient(2, QStringLiteral("alberto"));
        m_db->addClient(3, QStringLiteral("BRUNO"));
        m_db->addClient(4, QStringLiteral("ÉDER"));
        m_db->addClient(5, QStringLiteral("EDUARDO"));
        m_db->addClient(6, QString());
        m_db->addClient(7, QStringLiteral("Álvaro"));
        m_db->addPayment(30, 3, QDate(2024, 3, 1), QStringLiteral("100.00"));
        m_db->addPayment(10, 1, QDate(2023, 12, 31), QStringLiteral("-5.00"));
        m_db->addPayment(20, 5, std::nullopt, QStringLiteral("0.00"));
        m_db->addPayment(25, 2, QDate(2024, 3, 1), std::nullopt);
        m_db->addPayment(15, 4, QDate(2022, 1, 1), QStringLiteral("-100.50"));
        m_db->addPayment(std::nullopt, 6, QDate(2024, 3, 1), QStringLiteral("100.00"));
        m_db->addPayment(5, 1, QDate(2025, 6, 30), QStringLiteral("100.00"));
        m_db->addPayment(12, 7, QDate(2024, 3, 1), QStringLiteral("2.50"));
        m_db->addPayment(40, 6, std::nullopt, std::nullopt);
        openWindow();
        if (QTest::currentTestFailed())
            return;
        search();
        QCOMPARE(shownOrder(), kServerOrder);
        // Three rows high, so that the current row can leave the view, and
        // wide enough for every column.
        m_window->resize(m_window->width() + 100, m_window->height());
        grid()->resize(grid()->width() + 100, titles()->height() + 3 * grid()->rowHeight(0) + 2 * grid()->frameWidth());
        QTRY_VERIFY(grid()->verticalScrollBar()->isVisible());
        QVERIFY(!grid()->horizontalScrollBar()->isVisible());
    }

    void cleanup()
    {
        closeWindow();
        m_locale.reset();
    }

    void titleClicks_data()
    {
        QTest::addColumn<QList<int>>("clicks");
        QTest::addColumn<QStringList>("order");
        QTest::addColumn<Qt::SortOrder>("direction");
        // Empty values first ascending, last descending; ties in the order they had.
        QTest::newRow("ID_PAGAMENTOS") << QList<int>{ID}
                                       << QStringList{"", "5", "10", "12", "15", "20", "25", "30", "40"}
                                       << Qt::AscendingOrder;
        QTest::newRow("ID_PAGAMENTOS twice")
            << QList<int>{ID, ID} << QStringList{"40", "30", "25", "20", "15", "12", "10", "5", ""}
            << Qt::DescendingOrder;
        QTest::newRow("ID_PAGAMENTOS three times")
            << QList<int>{ID, ID, ID} << QStringList{"", "5", "10", "12", "15", "20", "25", "30", "40"}
            << Qt::AscendingOrder;
        QTest::newRow("NOME") << QList<int>{NOME} << QStringList{"", "40", "25", "12", "10", "5", "30", "15", "20"}
                              << Qt::AscendingOrder;
        QTest::newRow("NOME twice") << QList<int>{NOME, NOME}
                                    << QStringList{"20", "15", "30", "10", "5", "12", "25", "", "40"}
                                    << Qt::DescendingOrder;
        QTest::newRow("DATA") << QList<int>{DATA} << QStringList{"20", "40", "15", "10", "30", "25", "", "12", "5"}
                              << Qt::AscendingOrder;
        QTest::newRow("DATA twice") << QList<int>{DATA, DATA}
                                    << QStringList{"5", "30", "25", "", "12", "10", "15", "20", "40"}
                                    << Qt::DescendingOrder;
        // Each day's payments by name.
        QTest::newRow("NOME, then DATA") << QList<int>{NOME, DATA}
                                         << QStringList{"40", "20", "15", "10", "", "25", "12", "30", "5"}
                                         << Qt::AscendingOrder;
        QTest::newRow("VALOR") << QList<int>{VALOR} << QStringList{"25", "40", "15", "10", "20", "12", "30", "", "5"}
                               << Qt::AscendingOrder;
        QTest::newRow("VALOR twice") << QList<int>{VALOR, VALOR}
                                     << QStringList{"30", "", "5", "12", "20", "10", "15", "25", "40"}
                                     << Qt::DescendingOrder;
    }

    // The current payment, the total and the copy follow the order shown.
    void titleClicks()
    {
        QFETCH(QList<int>, clicks);
        QFETCH(QStringList, order);
        QFETCH(Qt::SortOrder, direction);
        QCOMPARE(indicator().first, -1);
        goTo(4, VALOR); // payment 15, out of sight once sorted to the bottom
        const QString before = total();
        for (const int column : clicks)
            clickTitle(column);
        QCOMPARE(shownOrder(), order);
        QCOMPARE(indicator(), std::pair(clicks.last(), direction));
        QCOMPARE(displayed(grid()->currentIndex().row(), ID), QStringLiteral("15"));
        QCOMPARE(grid()->currentIndex().column(), int(VALOR));
        QCOMPARE(grid()->mark(grid()->currentIndex().row()), Indicator::Current);
        QVERIFY(currentInView());
        QCOMPARE(total(), before);

        // "Copiar todas as linhas" copies in the order shown.
        chooseFromMenu(QStringLiteral("Copiar todas as linhas"));
        QStringList copied = QGuiApplication::clipboard()->text().split(u'\n', Qt::SkipEmptyParts);
        copied.removeFirst();
        for (QString& line : copied)
            line = line.section(u'\t', 0, 0);
        QCOMPARE(copied, order);

        // A new search: the server's order again, no indicator.
        search();
        QCOMPARE(shownOrder(), kServerOrder);
        QCOMPARE(indicator().first, -1);
    }

    void menuSortsByTheCurrentColumn()
    {
        goTo(1, DATA);
        chooseFromMenu(QStringLiteral("Ordenar decrescente"));
        QCOMPARE(shownOrder(), (QStringList{"5", "30", "25", "", "12", "10", "15", "20", "40"}));
        QCOMPARE(indicator(), std::pair(int(DATA), Qt::DescendingOrder));
        QCOMPARE(displayed(grid()->currentIndex().row(), ID), QStringLiteral("10"));
        chooseFromMenu(QStringLiteral("Ordenar crescente"));
        QCOMPARE(shownOrder(), (QStringList{"20", "40", "15", "10", "30", "25", "", "12", "5"}));
        QCOMPARE(indicator(), std::pair(int(DATA), Qt::AscendingOrder));

        // The title says how the rows are sorted, to a screen reader too.
        QAccessibleInterface* table = QAccessible::queryAccessibleInterface(grid());
        QAccessibleInterface* cell = table->tableInterface()->cellAt(0, DATA);
        const QList<QAccessibleInterface*> title = cell->tableCellInterface()->columnHeaderCells();
        // Made for the caller, and deleted through the cache once it has them.
        const auto release = qScopeGuard([&title] {
            for (QAccessibleInterface* made : title)
                QAccessible::deleteAccessibleInterface(QAccessible::registerAccessibleInterface(made));
        });
        QCOMPARE(title.size(), 1);
        QCOMPARE(title.front()->text(QAccessible::Name), QStringLiteral("DATA"));
        QCOMPARE(title.front()->text(QAccessible::Description), QStringLiteral("Ordem crescente"));
    }

    // Sorted once: an edit afterwards moves no row.
    void laterEditsMoveNoRow()
    {
        clickTitle(VALOR);
        goTo(0, VALOR);
        test::typeText(keyTarget(), QStringLiteral("999"));
        press(Qt::Key_Return);
        press(Qt::Key_Down);
        QCOMPARE(displayed(0, ID), QStringLiteral("25"));
        QVERIFY(displayed(0, VALOR).endsWith(QStringLiteral("999,00")));
        QCOMPARE(shownOrder(), (QStringList{"25", "40", "15", "10", "20", "12", "30", "", "5"}));
        QCOMPARE(indicator(), std::pair(int(VALOR), Qt::AscendingOrder));
    }

    // The row being edited is posted first, with what is still in its editor.
    void editedRowIsPostedFirst()
    {
        const QString before = total();
        goTo(1, VALOR); // payment 10, -5,00
        press(Qt::Key_F2);
        test::typeText(keyTarget(), QStringLiteral("1000"));
        clickTitle(VALOR);
        QCOMPARE(shownOrder(), (QStringList{"25", "40", "15", "20", "12", "30", "", "5", "10"}));
        QCOMPARE(displayed(grid()->currentIndex().row(), ID), QStringLiteral("10"));
        QCOMPARE(grid()->mark(grid()->currentIndex().row()), Indicator::Current);
        QVERIFY(total() != before);
    }

    // A new row that cannot be posted (no ID_CLIENTE): the error box, and nothing sorted.
    void rowThatCannotBePostedStopsTheSort()
    {
        goTo(2, VALOR);
        press(Qt::Key_Insert);
        test::typeText(keyTarget(), QStringLiteral("7"));
        press(Qt::Key_Return);
        DialogCloser boxes;
        clickTitle(NOME);
        QTRY_COMPARE(boxes.seen().size(), 1);
        QCOMPARE(boxes.seen().front().objectName, QStringLiteral("ErrorBox"));
        QCOMPARE(boxes.seen().front().text, QStringLiteral("Field 'ID_CLIENTE' must have a value."));
        QStringList unsorted = kServerOrder;
        unsorted.insert(2, QString());
        QCOMPARE(shownOrder(), unsorted);
        QCOMPARE(indicator().first, -1);
        QCOMPARE(grid()->currentIndex().row(), 2);
        QCOMPARE(grid()->mark(2), Indicator::Inserting);
    }

    // An untouched new row stays where it was inserted; the others sort around it.
    void newRowStaysWhereInserted()
    {
        goTo(2, NOME);
        press(Qt::Key_Insert);
        clickTitle(ID);
        QCOMPARE(shownOrder(), (QStringList{"", "5", "", "10", "12", "15", "20", "25", "30", "40"}));
        QCOMPARE(displayed(2, NOME), QString());
        QCOMPARE(grid()->currentIndex().row(), 2);
        QCOMPARE(grid()->mark(2), Indicator::Inserting);
        QCOMPARE(indicator(), std::pair(int(ID), Qt::AscendingOrder));
    }
};

SORVANTI_TEST_MAIN(TestSort)
#include "tst_sort.moc"
