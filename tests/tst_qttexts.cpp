// Qt's own texts follow the user's language, from Qt's installed
// translations: the search box's menu reads as Qt's Portuguese has it under
// pt_BR and stays English under en_US. The texts the window defines stay
// exactly as they are, the message boxes' OK and Cancel included. The suite
// runs once under each locale (tests/CMakeLists.txt), since the translation
// is chosen when the application object is made.

#include "support/testmain.h"
#include "ui/mainwindow.h"
#include "ui/shell/messagebox.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <QTranslator>

using namespace sorvanti;

namespace {

// The search box's menu as Qt writes it (QLineEdit's context).
const char* const kLineEditEntries[] = {"&Undo", "&Redo", "Cu&t", "&Copy", "&Paste", "Delete", "Select All"};

/// The popup menu a context menu event opens on widget, left open.
QMenu* openContextMenu(QWidget* widget)
{
    QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(4, 4), widget->mapToGlobal(QPoint(4, 4)));
    QCoreApplication::sendEvent(widget, &event);
    return qobject_cast<QMenu*>(QApplication::activePopupWidget());
}

/// Its entries' texts, without their shortcuts.
QStringList entries(const QMenu* menu)
{
    QStringList texts;
    for (const QAction* action : menu->actions()) {
        if (!action->isSeparator())
            texts << action->text().section(QLatin1Char('\t'), 0, 0);
    }
    return texts;
}

} // namespace

class TestQtTexts : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        m_portuguese = QLocale().language() == QLocale::Portuguese;
        QVERIFY2(m_portuguese || QLocale().language() == QLocale::English, qPrintable(QLocale().name()));
        if (m_portuguese) {
            // The strings come from the installed translation itself.
            QVERIFY2(m_qt.load(QLocale(), QStringLiteral("qtbase"), QStringLiteral("_"),
                               QLibraryInfo::path(QLibraryInfo::TranslationsPath)),
                     "Qt's translations are missing: tools/install-deps.sh installs qt6-translations-l10n");
        }
    }

    void searchBoxMenu()
    {
        ui::MainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto* searchBox = window.findChild<QLineEdit*>(QStringLiteral("Edit1"));
        QStringList expected;
        for (const char* source : kLineEditEntries)
            expected << (m_portuguese ? m_qt.translate("QLineEdit", source) : QString::fromLatin1(source));
        if (m_portuguese)
            QCOMPARE(expected.front(), QStringLiteral("&Desfazer"));
        // Something to paste, so that the entry is enabled.
        QGuiApplication::clipboard()->setText(QStringLiteral("joão"));
        QMenu* menu = openContextMenu(searchBox);
        QVERIFY(menu);
        QCOMPARE(entries(menu), expected);

        // Its paste, found by its translated text, still gives capitals.
        QAction* paste = nullptr;
        for (QAction* action : menu->actions()) {
            if (action->text().section(QLatin1Char('\t'), 0, 0) == expected.at(4))
                paste = action;
        }
        QVERIFY(paste && paste->isEnabled());
        paste->trigger();
        menu->close();
        QCOMPARE(searchBox->text(), QStringLiteral("JOÃO"));

        // The grid's own menu keeps its own texts.
        QWidget* grid = window.findChild<QWidget*>(QStringLiteral("DBGrid1"));
        QMenu* gridMenu = openContextMenu(grid);
        QVERIFY(gridMenu);
        QCOMPARE(entries(gridMenu),
                 (QStringList{QStringLiteral("Copiar célula"), QStringLiteral("Copiar linha"),
                              QStringLiteral("Copiar todas as linhas"), QStringLiteral("Ordenar crescente"),
                              QStringLiteral("Ordenar decrescente"), QStringLiteral("Imprimir…"),
                              QStringLiteral("Salvar como PDF…")}));
        gridMenu->close();
    }

    // The "Delete record?" box and the error box keep OK and Cancel, which
    // Qt's Portuguese would rename.
    void messageBoxButtons()
    {
        if (m_portuguese)
            QCOMPARE(m_qt.translate("QPlatformTheme", "Cancel"), QStringLiteral("Cancelar"));
        QStringList seen;
        QTimer reader;
        connect(&reader, &QTimer::timeout, [&seen] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            for (QAbstractButton* button : box->buttons())
                seen << button->text();
            box->done(QMessageBox::Cancel);
        });
        reader.start(5);
        const QMessageBox::StandardButton answer =
            shell::showMessageBox(nullptr, QStringLiteral("ConfirmBox"), QMessageBox::Question, QStringLiteral("T"),
                                  QStringLiteral("Delete record?"), QMessageBox::Ok | QMessageBox::Cancel);
        QCOMPARE(answer, QMessageBox::Cancel);
        seen.sort();
        QCOMPARE(seen, (QStringList{QStringLiteral("Cancel"), QStringLiteral("OK")}));
    }

private:
    bool m_portuguese = false;
    QTranslator m_qt;
};

SORVANTI_TEST_MAIN(TestQtTexts)
#include "tst_qttexts.moc"
