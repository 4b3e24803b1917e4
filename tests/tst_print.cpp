// Printing and saving as PDF from the real window (the embedded engine, a
// database file per test): the print preview, the PDF written through the
// file dialog and read back with pdftotext, a run stopped midway, targets
// that cannot be written.

#include "support/dialogcloser.h"
#include "support/keyboard.h"
#include "support/manypayments.h"
#include "support/testmain.h"
#include "support/windowfixture.h"
#include "ui/listprinter.h"
#include "ui/print/paymentpages.h"

#include <QDir>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <csignal>

#include <sys/resource.h>
#include <unistd.h>

using namespace sorvanti;
using sorvanti::test::DialogCloser;
using sorvanti::test::LocaleScope;
using sorvanti::test::TestDatabase;

namespace {

/// The text of a PDF, page by page, as pdftotext lays it out.
QStringList pdfPages(const QString& path)
{
    // The "-" sends the text to standard output. A run that fails or takes over 60 seconds gives
    // an empty list, so callers check the page count before they read a page.
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return {};
    // pdftotext ends each page with a form feed, so three pages split into four pieces, the last
    // one blank. Dropping it keeps size() equal to the page count that "Página 1 de 3" is compared
    // with.
    QStringList pages = QString::fromUtf8(p.readAllStandardOutput()).split(u'\f');
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast();
    return pages;
}

/// Runs check on the next modal dialog of type T once it is up.
template <class T>
void whenDialog(std::function<void(T*)> check)
{
    // Call this before the action that opens the dialog: a modal dialog runs its own event loop,
    // and the opening call may not return until it closes. The timer polls from inside that loop.
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, check] {
        if (auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget())) {
            // Stopped before check runs, because check may itself spin the event loop and a
            // further tick would call it a second time on the same dialog.
            timer->stop();
            timer->deleteLater();
            check(dialog);
        }
    });
    timer->start();
}

} // namespace

// Each test opens the window on a database of its own, starts a run through the menu, the keyboard
// or the printer object, then compares the result with what the grid displays. init() and
// cleanup() bracket each test and each data row.
class TestPrint : public QObject, private test::WindowFixture
{
    Q_OBJECT

private:
    std::unique_ptr<test::EnvGuard> m_timing;
    // New for each test, so a listing of it shows only what that test wrote. The folder is deleted
    // along with the object.
    std::unique_ptr<QTemporaryDir> m_out;

    // Hides the fixture's search() of the same name, hence the qualified call inside. The focus
    // moves to the grid so that later key presses do not land in the search box.
    void search(const QString& text)
    {
        m_window->findChild<QLineEdit*>(QStringLiteral("Edit1"))->setText(text);
        WindowFixture::search();
        grid()->setFocus();
    }
    QStringList filesIn(const QString& folder)
    {
        // Hidden files count, so a temporary file left behind by a save is noticed. Subfolders are
        // left out, which lets a test create folders and still expect an empty list.
        return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    /// 150 payments: names with accents, one too long for its column, one
    /// with a line break, a value missing.
    void openWithSomePayments()
    {
        // Each of the four names contains an "A", and the tests rely on a search for "A" returning
        // all 150 payments.
        m_db = std::make_unique<TestDatabase>(TestDatabase::Access::Embedded, false);
        m_db->addClient(1, QStringLiteral("JOÃO DA SILVA"));
        m_db->addClient(2, QStringLiteral("MARIA CONCEIÇÃO"));
        m_db->addClient(3, QStringLiteral("LINHA\nDOIS A"));
        m_db->addClient(4, QStringLiteral("WWWWWWWWWWWWWWWWWWWWWWWWWWWWWA"));
        for (int i = 0; i < 150; ++i) {
            // The value has two decimals taken from i: 8 gives "296.08", and 30 gives 1110 % 1000,
            // so "110.30". Payment 7 gets no value at all, which is different from a zero.
            const QString valor =
                i == 7 ? QString() : QStringLiteral("%1.%2").arg(i * 37 % 1000).arg(i % 100, 2, 10, QLatin1Char('0'));
            // IDs run from 1000 to 1149 and dates from 1 January 2024 one day apart, so both are
            // unique and a row printed twice or out of order shows up.
            m_db->addPayment(1000 + i, 1 + i % 4, QDate(2024, 1, 1).addDays(i),
                             i == 7 ? std::optional<QString>() : std::optional<QString>(valor));
        }
        openWindow();
    }

private slots:
    void initTestCase()
    {
        test::requireLocales({"pt_BR.UTF-8"});
        // Without the tool pdfPages() would return empty lists and the tests would fail with no
        // hint of the cause. A failure here makes Qt Test skip the test functions.
        QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty(),
                 "pdftotext (poppler-utils) reads the PDFs back");
    }

    void init()
    {
        m_locale = std::make_unique<LocaleScope>("pt_BR.UTF-8");
        // The progress window at once, so that a run can be stopped from it.
        m_timing = std::make_unique<test::EnvGuard>(std::initializer_list<const char*>{"SORVANTI_TEST_TIMING"});
        qputenv("SORVANTI_TEST_TIMING", "progress-delay=1");
        m_out = std::make_unique<QTemporaryDir>();
        QVERIFY(m_out->isValid());
    }

    void cleanup()
    {
        // Runs after a failed test too. The window closes first, while its folder, environment and
        // locale are still in place; the rest is undone in the reverse order of init().
        closeWindow();
        m_out.reset();
        m_timing.reset();
        m_locale.reset();
    }

    // Sorted, edited in memory, saved through the file dialog: every row in
    // the order shown, as the grid shows it, on pages that each have the
    // titles and their number, and the total after the last row.
    void pdfHoldsTheRowsAsShown()
    {
        openWithSomePayments();
        search(QStringLiteral("A"));
        QCOMPARE(model()->rowCount(), 150);
        // Sorted by VALOR, descending; the first row's name changed in memory.
        for (int click = 0; click < 2; ++click) {
            const QHeaderView* titles = grid()->horizontalHeader();
            // The click lands 5 pixels inside the left edge of the VALOR title, at half its
            // height. The position is worked out again for each click.
            QTest::mouseClick(titles->viewport(), Qt::LeftButton, Qt::NoModifier,
                              QPoint(titles->sectionViewportPosition(VALOR) + 5, titles->height() / 2));
        }
        // To the top row, then its first column, then one to the right, which is the name. Typing
        // there starts the edit and Return commits it.
        press(Qt::Key_Home, Qt::ControlModifier);
        press(Qt::Key_Home);
        press(Qt::Key_Right);
        test::typeText(keyTarget(), QStringLiteral("ÁLVARO EDITADO"));
        press(Qt::Key_Return);
        // Read after the sort and the edit, and before saving, so it holds the order that the PDF
        // has to reproduce.
        QStringList shown;
        for (int row = 0; row < model()->rowCount(); ++row)
            shown << displayed(row, ID);

        // Given without an extension; the file is expected as "lista.pdf", so this also covers the
        // adding of ".pdf".
        const QString target = m_out->filePath(QStringLiteral("lista"));
        QString offered;
        whenDialog<QFileDialog>([&](QFileDialog* dialog) {
            // What the user reads in the name box, and types over.
            auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            offered = name ? name->text() : QString();
            if (name) {
                name->setText(target);
                QTest::keyClick(name, Qt::Key_Return);
            }
        });
        DialogCloser boxes;
        // Must exist before the menu is used, or a signal sent during that call would be missed.
        QSignalSpy done(&m_window->printer(), &ui::ListPrinter::finished);
        chooseFromMenu(QStringLiteral("Salvar como PDF…"));
        QTRY_COMPARE_WITH_TIMEOUT(done.size(), 1, 30000);
        QVERIFY2(boxes.seen().isEmpty(), qPrintable(boxes.allTexts()));
        QCOMPARE(offered, QStringLiteral("Pagamentos A %1.pdf").arg(QDate::currentDate().toString(u"yyyy-MM-dd")));
        QCOMPARE(filesIn(m_out->path()), QStringList{QStringLiteral("lista.pdf")});

        const QStringList pages = pdfPages(target + QStringLiteral(".pdf"));
        // Gives the loop below a first page, a last page and at least one between them.
        QVERIFY(pages.size() >= 3);
        QStringList printed;
        // Captures ID, name, date and an optional value. Payment 1008 gives "1008", "JOÃO DA
        // SILVA", "09/01/2024" and its value. Titles, page numbers and the total do not have this
        // shape and are skipped.
        const QRegularExpression row(
            QStringLiteral("^\\s*(\\d+)\\s+(.*\\S)\\s+(\\d\\d/\\d\\d/\\d{4})(?:\\s+(.*\\S))?\\s*$"));
        for (int p = 0; p < pages.size(); ++p) {
            const QString& page = pages[p];
            QVERIFY2(page.contains(QStringLiteral("Pagamentos")), qPrintable(page));
            QVERIFY(page.contains(QStringLiteral("Pesquisa: A")));
            QVERIFY2(page.contains(QRegularExpression(QStringLiteral("ID_PAGAMENTOS\\s+NOME\\s+DATA\\s+VALOR"))),
                     qPrintable(page));
            QVERIFY2(page.contains(QStringLiteral("Página %1 de %2").arg(p + 1).arg(pages.size())), qPrintable(page));
            for (const QString& line : page.split(u'\n')) {
                const QRegularExpressionMatch m = row.match(line);
                if (!m.hasMatch())
                    continue;
                // Counts on across pages, so it is the grid row this line must match. A row lost
                // in print would shift the ones after it and fail the comparisons.
                const int at = int(printed.size());
                printed << m.captured(1);
                // As the grid shows it: the date, the value with its symbol.
                QCOMPARE(m.captured(3), displayed(at, DATA));
                // For the payment without a value the optional group does not match, and its null
                // string compares equal to an empty one.
                QCOMPARE(m.captured(4), displayed(at, VALOR));
                // The name made of W's must end in an ellipsis. In the others only the line break
                // changes: "LINHA\nDOIS A" is printed as "LINHA DOIS A".
                if (displayed(at, NOME).startsWith(u'W'))
                    QVERIFY2(m.captured(2).endsWith(u'…'), qPrintable(line)); // cut, not over DATA
                else
                    QCOMPARE(m.captured(2), displayed(at, NOME).replace(u'\n', u' '));
            }
        }
        QCOMPARE(printed, shown);
        QVERIFY(pages.first().contains(QStringLiteral("ÁLVARO EDITADO")));
        // The total is escaped because characters such as "." and "$" have a meaning in a pattern.
        // If it were empty, the word "Total" and a space would be enough to match, hence the check
        // that follows.
        QVERIFY(pages.last().contains(
            QRegularExpression(QStringLiteral("Total\\s+") + QRegularExpression::escape(total()))));
        QVERIFY(!total().isEmpty());
    }

    // Columns dragged into another order print in that order.
    void pdfFollowsTheColumnOrder()
    {
        openWithSomePayments();
        search(QStringLiteral("A"));
        QHeaderView* titles = grid()->horizontalHeader();
        // moveSection() takes visual positions, so each column is looked up just before its move.
        // ID, NOME, DATA, VALOR becomes VALOR, ID, NOME, DATA, and moving ID from 1 to 3 gives
        // VALOR, NOME, DATA, ID.
        titles->moveSection(titles->visualIndex(VALOR), 0);
        titles->moveSection(titles->visualIndex(ID), 3);
        const QString target = m_out->filePath(QStringLiteral("lista.pdf"));
        DialogCloser boxes;
        // Writes without the file dialog and returns when the run is over, so the file can be read
        // straight away.
        m_window->printer().writePdf(target);
        QVERIFY2(boxes.seen().isEmpty(), qPrintable(boxes.allTexts()));
        const QStringList pages = pdfPages(target);
        QVERIFY(!pages.isEmpty());
        QVERIFY2(pages.first().contains(QRegularExpression(QStringLiteral("VALOR\\s+NOME\\s+DATA\\s+ID_PAGAMENTOS"))),
                 qPrintable(pages.first()));
        // The multiline option lets ^ and $ match at each line of the page instead of only at its
        // ends. Columns are still addressed by their model index, which dragging does not change.
        const QRegularExpression first(QStringLiteral("^\\s*") + QRegularExpression::escape(displayed(0, VALOR))
                                           + QStringLiteral("\\s+") + QRegularExpression::escape(displayed(0, NOME))
                                           + QStringLiteral("\\s+") + QRegularExpression::escape(displayed(0, DATA))
                                           + QStringLiteral("\\s+") + displayed(0, ID) + QStringLiteral("\\s*$"),
                                       QRegularExpression::MultilineOption);
        QVERIFY2(pages.first().contains(first), qPrintable(pages.first()));
    }

    void defaultFileNames_data()
    {
        QTest::addColumn<QString>("search");
        QTest::addColumn<QString>("name");
        QTest::newRow("a name") << "SILVA"
                                << "Pagamentos SILVA 2027-01-04.pdf";
        // With no search text its separating space goes too, leaving a single space before the
        // date.
        QTest::newRow("everything") << ""
                                    << "Pagamentos 2027-01-04.pdf";
        QTest::newRow("wildcards and accents") << "%ÇÃO%"
                                               << "Pagamentos %ÇÃO% 2027-01-04.pdf";
        // One underscore stands in for each refused character, while dots stay: "../A" becomes
        // ".._A", which no longer names a parent folder.
        QTest::newRow("separators and what Windows refuses") << "../A/B\\C:D*E?F\"G<H>I|J"
                                                             << "Pagamentos .._A_B_C_D_E_F_G_H_I_J 2027-01-04.pdf";
        // The literal is split because "\x01B" would be read as one hexadecimal escape. The escape
        // character and the right-to-left override U+202E each become an underscore; the printable
        // "[2J" stays.
        QTest::newRow("control characters") << "A\x01"
                                               "B\x1b[2J\u202e"
                                            << "Pagamentos A_B_[2J_ 2027-01-04.pdf";
        // The search part is cut to 60 characters; the date and the extension are kept whole.
        QTest::newRow("long") << QString(200, u'X') << "Pagamentos " + QString(60, u'X') + " 2027-01-04.pdf";
    }

    void defaultFileNames()
    {
        QFETCH(QString, search);
        QFETCH(QString, name);
        QCOMPARE(ui::print::defaultPdfName(search, QDate(2027, 1, 4)), name);
    }

    // Cancelar in the progress window, and Esc: no file, not even a part.
    void stoppedMidDocumentLeavesNoFile_data()
    {
        QTest::addColumn<bool>("escape");
        QTest::newRow("Cancelar") << false;
        QTest::newRow("Esc") << true;
    }

    void stoppedMidDocumentLeavesNoFile()
    {
        QFETCH(bool, escape);
        m_db = std::make_unique<TestDatabase>(TestDatabase::Access::Embedded, false);
        test::manyPayments(*m_db, 20000);
        openWindow();
        search(QString());
        QCOMPARE(model()->rowCount(), 20000);
        const QString target = m_out->filePath(QStringLiteral("lista.pdf"));
        DialogCloser boxes;
        QSignalSpy done(&m_window->printer(), &ui::ListPrinter::finished);
        bool stopped = false;
        // Ticks while writePdf() is processing events. The handler refers to local variables, so
        // the timer must be stopped before the test returns.
        auto* watch = new QTimer(this);
        watch->setInterval(5);
        connect(watch, &QTimer::timeout, this, [&] {
            auto* progress = m_window->findChild<QWidget*>(QStringLiteral("PrintProgress"));
            if (stopped || !progress || !progress->isVisible())
                return;
            // Waits until the label counts pages, so that the run is stopped while the document is
            // being written and not before.
            auto* rows = progress->findChild<QLabel*>(QStringLiteral("SearchProgressRows"));
            if (!rows || !rows->text().startsWith(QStringLiteral("Página")))
                return;
            // Set before the key or the click, so that a tick arriving while these are handled
            // does not stop the run twice.
            stopped = true;
            if (escape)
                QTest::keyClick(keyTarget(), Qt::Key_Escape);
            else
                progress->findChild<QPushButton*>(QStringLiteral("SearchProgressCancel"))->click();
        });
        watch->start();
        m_window->printer().writePdf(target);
        watch->stop();
        // A stopped run still reports that it finished, exactly once. The check on stopped proves
        // that the run did not simply reach its end first.
        QCOMPARE(done.size(), 1);
        QVERIFY(stopped);
        QVERIFY2(boxes.seen().isEmpty(), qPrintable(boxes.allTexts()));
        QCOMPARE(filesIn(m_out->path()), QStringList());
        QVERIFY(!m_window->findChild<QWidget*>(QStringLiteral("PrintProgress"))->isVisible());
        // The window takes input again.
        QCOMPARE(model()->rowCount(), 20000);
        // The grid starts on row 0, so reaching row 1 shows that the key got through to it.
        press(Qt::Key_Down);
        QCOMPARE(grid()->currentIndex().row(), 1);
    }

    void unwritableTargets_data()
    {
        QTest::addColumn<QString>("target"); // in the test's folder
        QTest::addColumn<bool>("asUser");    // root writes anywhere
        QTest::addColumn<bool>("diskFills"); // after a few kilobytes; an older file is there
        QTest::newRow("a folder") << "pasta" << false << false;
        QTest::newRow("a folder, named with .pdf") << "pasta.pdf" << false << false;
        QTest::newRow("in a missing folder") << "falta/lista.pdf" << false << false;
        QTest::newRow("in a folder that cannot be written") << "fechada/lista.pdf" << true << false;
        QTest::newRow("a disk that fills") << "lista.pdf" << false << true;
    }

    // One error box naming the file; nothing written, the window as it was.
    void unwritableTargets()
    {
        QFETCH(QString, target);
        QFETCH(bool, asUser);
        QFETCH(bool, diskFills);
        if (asUser)
            SORVANTI_REQUIRE_ORDINARY_USER("root writes into any folder");
        openWithSomePayments();
        search(QStringLiteral("A"));
        QVERIFY(QDir(m_out->path()).mkdir(QStringLiteral("pasta")));
        QVERIFY(QDir(m_out->path()).mkdir(QStringLiteral("pasta.pdf")));
        QVERIFY(QDir(m_out->path()).mkdir(QStringLiteral("fechada")));
        // Read and execute without write: the folder can still be listed below, but nothing can be
        // created in it.
        QVERIFY(QFile::setPermissions(m_out->filePath(QStringLiteral("fechada")),
                                      QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        const QByteArray older = "an older list";
        if (diskFills) {
            QFile file(m_out->filePath(target));
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(older) == older.size());
        }
        const QString totalBefore = total();
        DialogCloser boxes;
        {
            // A full disk as the process sees one: writes past the limit
            // fail (EFBIG), for root too; only while the PDF is written.
            rlimit was{};
            QCOMPARE(::getrlimit(RLIMIT_FSIZE, &was), 0);
            // Set up before the limit is lowered, so an early return from a failed check restores
            // it too. The limit goes back before the signal does; the other way round, a write
            // past the limit could end the process.
            const auto restore = qScopeGuard([&was] {
                ::setrlimit(RLIMIT_FSIZE, &was);
                std::signal(SIGXFSZ, SIG_DFL);
            });
            if (diskFills) {
                // The default action of SIGXFSZ ends the process. Ignored, it lets the write fail
                // with an error that the program can report.
                std::signal(SIGXFSZ, SIG_IGN);
                rlimit small = was;
                // Only the soft limit is lowered, to 8192 bytes per file; an ordinary process may
                // raise it again up to the unchanged hard limit.
                small.rlim_cur = 8192;
                QCOMPARE(::setrlimit(RLIMIT_FSIZE, &small), 0);
            }
            m_window->printer().writePdf(m_out->filePath(target));
        }
        QTRY_COMPARE(boxes.seen().size(), 1);
        QCOMPARE(boxes.seen().front().objectName, QStringLiteral("ErrorBox"));
        QVERIFY2(boxes.seen().front().text.startsWith(QStringLiteral("Não foi possível salvar o PDF em ")),
                 qPrintable(boxes.seen().front().text));
        QVERIFY(boxes.seen().front().text.contains(QFileInfo(m_out->filePath(target)).fileName()));
        for (const char* folder : {"pasta", "pasta.pdf", "fechada"})
            QCOMPARE(filesIn(m_out->filePath(QString::fromLatin1(folder))), QStringList());
        if (diskFills) {
            // Only the older file may be there, with its bytes unchanged: a failed save neither
            // truncates it nor leaves a partial file beside it.
            QCOMPARE(filesIn(m_out->path()), QStringList{target});
            QFile file(m_out->filePath(target));
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), older);
        } else {
            QCOMPARE(filesIn(m_out->path()), QStringList());
        }
        QCOMPARE(total(), totalBefore);
        QCOMPARE(model()->rowCount(), 150);
    }

    // Ctrl+P and the menu's "Imprimir…" open the preview of every page.
    void printPreview_data()
    {
        QTest::addColumn<bool>("fromMenu");
        QTest::newRow("Ctrl+P") << false;
        QTest::newRow("Imprimir…") << true;
    }

    void printPreview()
    {
        QFETCH(bool, fromMenu);
        openWithSomePayments();
        search(QStringLiteral("A"));
        // Stays -1 if the preview is not found or never lays out a page, and the check for three
        // pages then fails.
        int pages = -1;
        whenDialog<QPrintPreviewDialog>([&](QPrintPreviewDialog* dialog) {
            auto* preview = dialog->findChild<QPrintPreviewWidget*>();
            // The count can still be zero when the dialog appears, so events are processed until
            // pages exist.
            if (preview && QTest::qWaitFor([preview] { return preview->pageCount() > 0; }))
                pages = preview->pageCount();
            // Reached whether or not pages were counted, since the call that opened the preview
            // may be waiting for it to close. finished is expected after this rejection too.
            dialog->reject();
        });
        QSignalSpy done(&m_window->printer(), &ui::ListPrinter::finished);
        if (fromMenu) {
            chooseFromMenu(QStringLiteral("Imprimir…"));
        } else {
            // Ctrl+P while typing: the text goes in first, to be printed as shown.
            press(Qt::Key_Right);
            // The editor is left open, with no Return, so Ctrl+P itself has to commit the new name
            // before printing.
            press(Qt::Key_F2);
            test::typeText(keyTarget(), QStringLiteral("ZÉ NOVO"));
            press(Qt::Key_P, Qt::ControlModifier);
        }
        QTRY_COMPARE_WITH_TIMEOUT(done.size(), 1, 30000);
        QVERIFY(pages >= 3);
        if (!fromMenu)
            QCOMPARE(displayed(0, NOME), QStringLiteral("ZÉ NOVO"));
    }
};

// The class is declared in a .cpp file, so the moc output for its Q_OBJECT has to be included
// here, after the declaration.
SORVANTI_TEST_MAIN(TestPrint)
#include "tst_print.moc"
