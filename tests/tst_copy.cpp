// Copying out of the grid of the real window (the embedded engine, a
// database file per test): Ctrl+C and the grid's context menu, read back
// from the clipboard and, for dates, through real spreadsheets.

#include "support/formulacases.h"
#include "support/keyboard.h"
#include "support/spreadsheets.h"
#include "support/testmain.h"
#include "support/windowfixture.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QTest>

#include <functional>

using namespace sorvanti;
using sorvanti::test::LocaleScope;
using sorvanti::test::TestDatabase;
using Indicator = ui::PaymentGrid::Mark;

namespace {

const QString kTitles = QStringLiteral("ID_PAGAMENTOS\tNOME\tDATA\tVALOR\n");
// pt_BR: the edit form of the value, the short date, NULL empty, the names
// with a tab, a quote or a line break quoted.
const QString kRow0 = QStringLiteral("10\tANA\t02/01/2024\t1234,50\n");
const QString kRow1 = QStringLiteral("11\t\"JOÃO \"\"JJ\"\"\tSILVA\"\t03/01/2024\t-20,00\n");
const QString kRow2 = QStringLiteral("12\t\"LINHA\nDOIS\"\t\t\n");
const QString kRow3 = QStringLiteral("13\tZÉ\t04/01/2024\t1000000,05\n");

} // namespace

class TestCopy : public QObject, private test::WindowFixture
{
    Q_OBJECT

private:
    QString clipboard() { return QGuiApplication::clipboard()->text(); }
    /// The editor open on the current cell, if any.
    QLineEdit* editor() { return qobject_cast<QLineEdit*>(grid()->indexWidget(grid()->currentIndex())); }
    Indicator indicator()
    {
        const int row = grid()->currentIndex().row();
        return grid()->mark(row);
    }

    /// Everything copying must leave as it was.
    struct Snapshot
    {
        QStringList cells;
        QModelIndex current;
        Indicator state;
        QString total;
        bool operator==(const Snapshot&) const = default;
    };
    Snapshot snapshot()
    {
        Snapshot s;
        for (int r = 0; r < model()->rowCount(); ++r)
            for (int c = 0; c < model()->columnCount(); ++c)
                s.cells << displayed(r, c);
        s.current = grid()->currentIndex();
        s.state = indicator();
        s.total = edit2()->text();
        return s;
    }

    /// The grid's context menu as the right mouse button opens it, one of
    /// its entries clicked.
    void chooseFromMenu(const QString& entry)
    {
        const QPoint at = grid()->viewport()->rect().center();
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, grid()->viewport()->mapToGlobal(at));
        QCoreApplication::sendEvent(grid()->viewport(), &event);
        QMenu* menu = nullptr;
        QTRY_VERIFY((menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())));
        QStringList entries;
        QAction* chosen = nullptr;
        for (QAction* action : menu->actions()) {
            entries << action->text();
            if (action->text() == entry)
                chosen = action;
        }
        // Scripts that drive the menu by keyboard rely on this order.
        QCOMPARE(entries,
                 (QStringList{"Copiar célula", "Copiar linha", "Copiar todas as linhas", "", "Ordenar crescente",
                              "Ordenar decrescente", "", "Imprimir…", "", "Salvar como PDF…"}));
        QVERIFY(chosen);
        QVERIFY(chosen->isEnabled());
        QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(chosen).center());
        QTRY_VERIFY(!menu->isVisible());
    }

    /// The window on a database of its own under the locale, after a
    /// search for every row, the clipboard holding "before".
    void openWindow(const QByteArray& locale, const std::function<void(TestDatabase&)>& fill)
    {
        m_locale = std::make_unique<LocaleScope>(locale);
        m_db = std::make_unique<TestDatabase>(TestDatabase::Access::Embedded, false);
        fill(*m_db);
        WindowFixture::openWindow();
        if (QTest::currentTestFailed())
            return;
        search();
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(QApplication::focusWidget(), grid());
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    }

    static void addFourPayments(TestDatabase& db)
    {
        db.addClient(1, QStringLiteral("ANA"));
        db.addClient(2, QStringLiteral("JOÃO \"JJ\"\tSILVA"));
        db.addClient(3, QStringLiteral("LINHA\nDOIS"));
        db.addClient(4, QStringLiteral("ZÉ"));
        db.addPayment(10, 1, QDate(2024, 1, 2), QStringLiteral("1234.50"));
        db.addPayment(11, 2, QDate(2024, 1, 3), QStringLiteral("-20.00"));
        db.addPayment(12, 3, std::nullopt, std::nullopt);
        db.addPayment(13, 4, QDate(2024, 1, 4), QStringLiteral("1000000.05"));
    }

    /// Dates a copy must keep: the 2030s and 40s, which a two-digit year
    /// puts a century back, every year back to 1950, leap days, the ends of
    /// years, days that read as months. The first is the one copied alone.
    static QList<QDate> datesToCopy()
    {
        QList<QDate> dates = {QDate(2030, 4, 7),  QDate(2024, 2, 29),  QDate(2000, 2, 29),
                              QDate(1960, 2, 29), QDate(2040, 2, 29),  QDate(1999, 12, 31),
                              QDate(2030, 1, 1),  QDate(2046, 12, 31), QDate(1950, 1, 1)};
        for (int year = 1950; year <= 2046; ++year)
            dates << QDate(year, 1 + year % 12, 1 + year % 28);
        return dates;
    }

    /// Copies dates out of the window under the locale by each way there is,
    /// and reads them back through the spreadsheet under the same locale.
    void datesReadBack(test::Spreadsheet spreadsheet)
    {
        QFETCH(QByteArray, locale);
        QFETCH(QString, shown);
        QFETCH(QString, copied);
        if (const QString missing = test::spreadsheetMissing(spreadsheet); !missing.isEmpty()) {
            if (test::inCi())
                QFAIL(qPrintable(missing + QStringLiteral(": tools/install-deps.sh test installs it")));
            QSKIP(qPrintable(missing));
        }
        const QList<QDate> dates = datesToCopy();
        cleanup();
        openWindow(locale, [&dates](TestDatabase& db) {
            db.addClient(1, QStringLiteral("ANA"));
            for (qsizetype i = 0; i < dates.size(); ++i)
                db.addPayment(int(100 + i), 1, dates[i], QStringLiteral("1.00"));
        });
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(model()->rowCount(), dates.size());
        int first = 0;
        while (first < model()->rowCount() && displayed(first, ID) != QLatin1String("100"))
            ++first;
        goTo(first, DATA);
        QCOMPARE(displayed(first, DATA), shown);

        QStringList copies;
        press(Qt::Key_C, Qt::ControlModifier);
        copies << clipboard();
        for (const char* entry : {"Copiar célula", "Copiar linha", "Copiar todas as linhas"}) {
            chooseFromMenu(QString::fromUtf8(entry));
            copies << clipboard();
        }
        QString error;
        const std::vector<test::Sheet> sheets = test::readBySpreadsheet(spreadsheet, copies, locale, error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(sheets.size(), std::size_t(copies.size()));

        // Each sheet's date cells: where they are and the date each must be.
        struct Expected
        {
            std::size_t sheet;
            std::pair<int, int> at;
            QDate date;
        };
        std::vector<Expected> expected = {{0, {0, 0}, dates[0]}, {1, {0, 0}, dates[0]}, {2, {1, DATA}, dates[0]}};
        for (const auto& [at, cell] : sheets[3]) {
            if (at.second == ID && at.first > 0)
                expected.push_back({3, {at.first, DATA}, dates.value(cell.content.toInt() - 100)});
        }
        QCOMPARE(expected.size(), std::size_t(3 + dates.size()));
        QStringList wrong;
        for (const Expected& e : expected) {
            const auto cell = sheets[e.sheet].find(e.at);
            const QString copy = readLineField(copies[qsizetype(e.sheet)], e.at);
            if (cell == sheets[e.sheet].end())
                wrong << QStringLiteral("%1: nothing").arg(copy);
            else if (cell->second.kind != test::SheetCell::Kind::Date || cell->second.date != e.date)
                wrong << QStringLiteral("%1 (%2) read as %3 %4")
                             .arg(copy, e.date.toString(Qt::ISODate), test::kindName(cell->second.kind),
                                  cell->second.kind == test::SheetCell::Kind::Date
                                      ? cell->second.date.toString(Qt::ISODate)
                                      : cell->second.content);
        }
        QVERIFY2(wrong.isEmpty(), qPrintable(test::spreadsheetName(spreadsheet) + QStringLiteral(": ")
                                             + wrong.mid(0, 5).join(QStringLiteral("; "))));
        QCOMPARE(copies[0], copied);
    }

    /// The field at (line, column) of tab-separated text without quotes.
    static QString readLineField(const QString& text, std::pair<int, int> at)
    {
        return text.split(u'\n').value(at.first).split(u'\t').value(at.second);
    }

private slots:
    void initTestCase() { test::requireLocales({"pt_BR.UTF-8", "en_US.UTF-8", "de_DE.UTF-8", "ja_JP.UTF-8"}); }

    void init()
    {
        openWindow("pt_BR.UTF-8", addFourPayments);
        QCOMPARE(model()->rowCount(), 4);
    }

    void cleanup()
    {
        closeWindow();
        m_locale.reset();
    }

    // As the copy of a row writes the field, whatever the grid shows: the
    // value exact to the cent without symbol or grouping, a name quoted
    // where it holds a tab, a line break or a quote.
    void ctrlCCopiesTheCell_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("text");
        QTest::newRow("number") << 0 << int(ID) << "10"
                                << "10";
        QTest::newRow("name with tab and quotes") << 1 << int(NOME) << "JOÃO \"JJ\"\tSILVA"
                                                  << "\"JOÃO \"\"JJ\"\"\tSILVA\"";
        QTest::newRow("name with a line break") << 2 << int(NOME) << "LINHA\nDOIS"
                                                << "\"LINHA\nDOIS\"";
        QTest::newRow("plain name") << 3 << int(NOME) << "ZÉ"
                                    << "ZÉ";
        QTest::newRow("date") << 1 << int(DATA) << "03/01/2024"
                              << "03/01/2024";
        QTest::newRow("value") << 3 << int(VALOR) << "R$ 1.000.000,05"
                               << "1000000,05";
        QTest::newRow("negative value") << 1 << int(VALOR) << "-R$ 20,00"
                                        << "-20,00";
        QTest::newRow("null") << 2 << int(VALOR) << ""
                              << "";
    }

    void ctrlCCopiesTheCell()
    {
        QFETCH(int, row);
        QFETCH(int, column);
        QFETCH(QString, shown);
        QFETCH(QString, text);
        goTo(row, column);
        QCOMPARE(displayed(row, column), shown);
        const Snapshot before = snapshot();
        press(Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(clipboard(), text);
        QVERIFY(snapshot() == before);
        QVERIFY(!editor());
    }

    // The grid shows no cents where the currency has none; the copy keeps
    // them, as the copy of a row does.
    void valueCopiedToTheCentUnderEveryLocale()
    {
        LocaleScope::use("ja_JP.UTF-8", m_window.get());
        goTo(3, VALOR);
        QVERIFY2(!displayed(3, VALOR).contains(QStringLiteral(".05")), qPrintable(displayed(3, VALOR)));
        press(Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(clipboard(), QStringLiteral("1000000.05"));
        goTo(1, VALOR);
        chooseFromMenu(QStringLiteral("Copiar célula"));
        QCOMPARE(clipboard(), QStringLiteral("-20.00"));
    }

    void menuCopies_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("text");
        QTest::newRow("cell") << "Copiar célula" << 0 << "1234,50";
        QTest::newRow("row") << "Copiar linha" << 1 << kTitles + kRow1;
        QTest::newRow("row of nulls") << "Copiar linha" << 2 << kTitles + kRow2;
        QTest::newRow("all rows") << "Copiar todas as linhas" << 1 << kTitles + kRow0 + kRow1 + kRow2 + kRow3;
    }

    void menuCopies()
    {
        QFETCH(QString, entry);
        QFETCH(int, row);
        QFETCH(QString, text);
        goTo(row, VALOR);
        const Snapshot before = snapshot();
        chooseFromMenu(entry);
        QCOMPARE(clipboard(), text);
        QVERIFY(snapshot() == before);
    }

    // Copies give the columns in the order the user sees them: VALOR's
    // title dragged with the mouse before ID_PAGAMENTOS, NOME's after DATA.
    void copiesFollowTheColumnsAsShown()
    {
        QHeaderView* titles = grid()->horizontalHeader();
        const auto dragTitle = [&](int column, int before) {
            const QPoint from(titles->sectionViewportPosition(column) + 5, titles->height() / 2);
            const QPoint to(titles->sectionViewportPosition(before) + 2, titles->height() / 2);
            QTest::mousePress(titles->viewport(), Qt::LeftButton, Qt::NoModifier, from);
            for (const QPoint at : {from + (to - from) / 2, to}) {
                QMouseEvent move(QEvent::MouseMove, at, titles->viewport()->mapToGlobal(at), Qt::NoButton,
                                 Qt::LeftButton, Qt::NoModifier);
                QCoreApplication::sendEvent(titles->viewport(), &move);
            }
            QTest::mouseRelease(titles->viewport(), Qt::LeftButton, Qt::NoModifier, to);
        };
        dragTitle(VALOR, ID);
        QCOMPARE(titles->visualIndex(VALOR), 0);
        titles->moveSection(titles->visualIndex(NOME), 3); // as a drag to the right end
        const QString shown = QStringLiteral("VALOR\tID_PAGAMENTOS\tDATA\tNOME\n");
        const QString row1 = QStringLiteral("-20,00\t11\t03/01/2024\t\"JOÃO \"\"JJ\"\"\tSILVA\"\n");
        goTo(1, NOME);
        const Snapshot before = snapshot();
        chooseFromMenu(QStringLiteral("Copiar linha"));
        QCOMPARE(clipboard(), shown + row1);
        chooseFromMenu(QStringLiteral("Copiar todas as linhas"));
        QCOMPARE(clipboard(), shown + QStringLiteral("1234,50\t10\t02/01/2024\tANA\n") + row1
                                  + QStringLiteral("\t12\t\t\"LINHA\nDOIS\"\n")
                                  + QStringLiteral("1000000,05\t13\t04/01/2024\tZÉ\n"));
        QVERIFY(snapshot() == before);
    }

    // A pasted cell is read as a formula as a pasted row is: a name that
    // would run as one is copied with the apostrophe that makes it text, by
    // Ctrl+C and by the menu alike, also while its row is being edited.
    void copiedNameRunsNoFormula_data() { test::addFormulaRows(); }

    void copiedNameRunsNoFormula()
    {
        QFETCH(QString, text);
        QFETCH(QString, field);
        goTo(0, NOME);
        // As the editor would write it; a tab or line break cannot be typed.
        QVERIFY(model()->setData(model()->index(0, NOME), text));
        QCOMPARE(displayed(0, NOME), text);
        const Snapshot before = snapshot();
        press(Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(clipboard(), field);
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        chooseFromMenu(QStringLiteral("Copiar célula"));
        QCOMPARE(clipboard(), field);
        QVERIFY(snapshot() == before);
        QCOMPARE(indicator(), Indicator::Editing);
        // The row's copy writes the name the same way.
        chooseFromMenu(QStringLiteral("Copiar linha"));
        QCOMPARE(clipboard(), kTitles + QStringLiteral("10\t") + field + QStringLiteral("\t02/01/2024\t1234,50\n"));
    }

    // What the grid holds: a row being edited gives its pending values, and
    // stays in editing; the total stays the posted one.
    void pendingEditsAreCopied()
    {
        goTo(0, VALOR);
        press(Qt::Key_F2);
        QVERIFY(editor());
        test::typeText(keyTarget(), QStringLiteral("99,5"));
        press(Qt::Key_Return); // written, the row still in editing
        QVERIFY(!editor());
        QCOMPARE(indicator(), Indicator::Editing);
        const Snapshot before = snapshot();
        chooseFromMenu(QStringLiteral("Copiar linha"));
        QCOMPARE(clipboard(), kTitles + QStringLiteral("10\tANA\t02/01/2024\t99,50\n"));
        chooseFromMenu(QStringLiteral("Copiar todas as linhas"));
        QCOMPARE(clipboard(), kTitles + QStringLiteral("10\tANA\t02/01/2024\t99,50\n") + kRow1 + kRow2 + kRow3);
        QVERIFY(snapshot() == before);
        QCOMPARE(indicator(), Indicator::Editing);

        // A new row not yet posted is copied as the grid shows it.
        press(Qt::Key_Escape);
        press(Qt::Key_Insert);
        QCOMPARE(model()->rowCount(), 5);
        chooseFromMenu(QStringLiteral("Copiar linha"));
        QCOMPARE(clipboard(), kTitles + QStringLiteral("\t\t\t\n"));
        QCOMPARE(model()->rowCount(), 5);
        QCOMPARE(indicator(), Indicator::Inserting);
    }

    // An open editor is a text box: Ctrl+C copies its selection and leaves
    // the editor, the typed text and the row as they were.
    void ctrlCInTheEditorCopiesItsSelection()
    {
        goTo(1, NOME);
        press(Qt::Key_F2);
        QLineEdit* open = editor();
        QVERIFY(open);
        QCOMPARE(QApplication::focusWidget(), open);
        open->setSelection(0, 4);
        press(Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(clipboard(), QStringLiteral("JOÃO"));
        QCOMPARE(editor(), open);
        QCOMPARE(open->text(), QStringLiteral("JOÃO \"JJ\"\tSILVA"));
        QCOMPARE(edit2()->text(), QStringLiteral("1001214,55"));
    }

    // Read back as a spreadsheet reads tab-separated text: the quoted fields
    // give the names whole, and every row has the four fields.
    void copiedTextReadsBack()
    {
        chooseFromMenu(QStringLiteral("Copiar todas as linhas"));
        const QString text = clipboard();
        QList<QStringList> records;
        QStringList fields;
        QString field;
        bool quoted = false;
        for (qsizetype i = 0; i < text.size(); ++i) {
            const QChar c = text[i];
            if (quoted) {
                if (c == QLatin1Char('"') && i + 1 < text.size() && text[i + 1] == QLatin1Char('"')) {
                    field += c;
                    ++i;
                } else if (c == QLatin1Char('"')) {
                    quoted = false;
                } else {
                    field += c;
                }
            } else if (c == QLatin1Char('"') && field.isEmpty()) {
                quoted = true;
            } else if (c == QLatin1Char('\t')) {
                fields << field;
                field.clear();
            } else if (c == QLatin1Char('\n')) {
                fields << field;
                field.clear();
                records << fields;
                fields.clear();
            } else {
                field += c;
            }
        }
        QCOMPARE(records.size(), 5);
        for (const QStringList& record : records)
            QCOMPARE(record.size(), 4);
        for (int row = 0; row < 4; ++row)
            QCOMPARE(records[row + 1][NOME], displayed(row, NOME));
    }

    // From the keyboard: the Menu key opens the menu at the current cell.
    void menuKey()
    {
        goTo(2, DATA);
        press(Qt::Key_Menu);
        QMenu* menu = nullptr;
        QTRY_VERIFY((menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())));
        const QRect cell = grid()->visualRect(grid()->currentIndex());
        QVERIFY(menu->geometry().contains(grid()->viewport()->mapToGlobal(cell.center()))
                || menu->pos() == grid()->viewport()->mapToGlobal(cell.center()));
        QTest::keyClick(menu, Qt::Key_Down);
        QTest::keyClick(menu, Qt::Key_Down);
        QTest::keyClick(menu, Qt::Key_Return);
        QTRY_VERIFY(!menu->isVisible());
        QCOMPARE(clipboard(), kTitles + kRow2);
    }

    void nothingToCopyWithoutRows()
    {
        m_window->findChild<QLineEdit*>(QStringLiteral("Edit1"))->setText(QStringLiteral("NINGUÉM"));
        search();
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(model()->rowCount(), 0);
        grid()->setFocus();
        press(Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(clipboard(), QStringLiteral("before"));
        const QPoint at = grid()->viewport()->rect().center();
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, grid()->viewport()->mapToGlobal(at));
        QCoreApplication::sendEvent(grid()->viewport(), &event);
        QMenu* menu = nullptr;
        QTRY_VERIFY((menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())));
        for (QAction* action : menu->actions())
            QVERIFY2(!action->isEnabled(), qPrintable(action->text()));
        menu->close();
        QCOMPARE(model()->rowCount(), 0);
    }

    // The dates of copies read back by both spreadsheets as the same dates
    // under the locale the copy was made in, four-digit years in the
    // locale's order where it has one both read; the grid keeps the
    // locale's short form.
    void copiedDatesReadByGnumeric_data()
    {
        QTest::addColumn<QByteArray>("locale");
        QTest::addColumn<QString>("shown"); // 2030-04-07
        QTest::addColumn<QString>("copied");
        QTest::newRow("pt_BR") << QByteArray("pt_BR.UTF-8") << "07/04/2030"
                               << "07/04/2030";
        QTest::newRow("en_US") << QByteArray("en_US.UTF-8") << "04/07/2030"
                               << "04/07/2030";
        QTest::newRow("C") << QByteArray("C") << "04/07/30"
                           << "2030-04-07";
        QTest::newRow("ja_JP") << QByteArray("ja_JP.UTF-8") << "2030年04月07日"
                               << "2030-04-07";
        QTest::newRow("de_DE") << QByteArray("de_DE.UTF-8") << "07.04.2030"
                               << "07.04.2030";
    }

    void copiedDatesReadByGnumeric() { datesReadBack(test::Spreadsheet::Gnumeric); }

    void copiedDatesReadByLibreOffice_data() { copiedDatesReadByGnumeric_data(); }

    void copiedDatesReadByLibreOffice() { datesReadBack(test::Spreadsheet::LibreOffice); }

    // The DATA column shows its dates whole: under the locale the window
    // started in, and after a change of locale.
    void dateColumnShowsItsDatesWhole_data()
    {
        QTest::addColumn<QByteArray>("locale");
        QTest::addColumn<bool>("atStart");
        for (const char* locale : {"ja_JP.UTF-8", "pt_BR.UTF-8", "C"}) {
            QTest::addRow("started under %s", locale) << QByteArray(locale) << true;
            QTest::addRow("changed to %s", locale) << QByteArray(locale) << false;
        }
    }

    void dateColumnShowsItsDatesWhole()
    {
        QFETCH(QByteArray, locale);
        QFETCH(bool, atStart);
        if (atStart) {
            cleanup();
            openWindow(locale, addFourPayments);
            if (QTest::currentTestFailed())
                return;
        } else {
            LocaleScope::use(locale.constData(), m_window.get());
        }
        QCoreApplication::processEvents();
        // What the view itself needs to show every visible cell of the column unelided.
        const int needed = static_cast<QAbstractItemView*>(grid())->sizeHintForColumn(DATA);
        QVERIFY2(grid()->columnWidth(DATA) >= needed, qPrintable(QStringLiteral("%1 wide for %2, which needs %3")
                                                                     .arg(grid()->columnWidth(DATA))
                                                                     .arg(displayed(0, DATA))
                                                                     .arg(needed)));
    }
};

SORVANTI_TEST_MAIN(TestCopy)
#include "tst_copy.moc"
