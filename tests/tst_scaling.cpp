// At 120 dots per inch (a scale factor of 1.25) the window, its controls and
// the label's text come out larger by that ratio on the screen: measured in
// the pixels they are drawn with.

#include "support/testenv.h"
#include "support/testmain.h"
#include "ui/mainwindow.h"

#include <QLabel>
#include <QPainter>
#include <QTest>
#include <QWindow>

using namespace sorvanti;

namespace {

/// Height of the dark pixels in an image: the text's ink.
int inkHeight(const QImage& image)
{
    int top = -1;
    int bottom = -1;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qGray(image.pixel(x, y)) < 128) {
                if (top < 0)
                    top = y;
                bottom = y;
                break;
            }
        }
    }
    return top < 0 ? 0 : bottom - top + 1;
}

} // namespace

class TestScaling : public QObject
{
    Q_OBJECT

private slots:
    void largerByTheRatio_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QSize>("at96dpi");
        QTest::newRow("Form1") << "Form1" << QSize(486, 296);
        QTest::newRow("DBGrid1") << "DBGrid1" << QSize(473, 177);
        QTest::newRow("TabControl1") << "TabControl1" << QSize(473, 82);
        QTest::newRow("Edit1") << "Edit1" << QSize(353, 21);
        QTest::newRow("BitBtn1") << "BitBtn1" << QSize(75, 25);
        QTest::newRow("Edit2") << "Edit2" << QSize(92, 21);
    }

    void largerByTheRatio()
    {
        QFETCH(QString, name);
        QFETCH(QSize, at96dpi);
        test::ExecutableFolder exe;
        ui::MainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(window.windowHandle()->devicePixelRatio(), 1.25);
        QWidget* w = name == window.objectName() ? &window : window.findChild<QWidget*>(name);
        QVERIFY(w);
        // The pixels it is drawn with, against its size at 96 dots per inch.
        const QSize drawn = w->grab().toImage().size();
        const QSizeF expected = QSizeF(at96dpi) * 1.25;
        QVERIFY2(std::abs(drawn.width() - expected.width()) <= 1 && std::abs(drawn.height() - expected.height()) <= 1,
                 qPrintable(QStringLiteral("%1 drawn %2x%3").arg(name).arg(drawn.width()).arg(drawn.height())));
    }

    void labelTextLargerByTheRatio()
    {
        test::ExecutableFolder exe;
        ui::MainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto* label = window.findChild<QLabel*>(QStringLiteral("Label1"));
        QVERIFY(label);
        const QImage onScreen = label->grab().toImage();

        // The same text in the same font, drawn at 96 dots per inch.
        QImage at96dpi(label->size(), QImage::Format_RGB32);
        at96dpi.setDevicePixelRatio(1.0);
        at96dpi.fill(Qt::white);
        {
            QPainter painter(&at96dpi);
            painter.setFont(label->font());
            painter.setPen(Qt::black);
            painter.drawText(at96dpi.rect(), int(label->alignment()), label->text());
        }
        const int small = inkHeight(at96dpi);
        const int large = inkHeight(onScreen);
        QVERIFY(small > 5);
        QVERIFY2(std::abs(large - small * 1.25) <= 1.0,
                 qPrintable(QStringLiteral("%1 against %2").arg(large).arg(small)));
    }
};

SORVANTI_TEST_MAIN(TestScaling)
#include "tst_scaling.moc"
