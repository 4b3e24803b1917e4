// At 120 dots per inch (a scale factor of 1.25) the window, its controls and
// the label's font come out larger by that ratio on the screen.

#include "settings/settingslocation.h"
#include "support/testenv.h"
#include "support/testmain.h"
#include "window/dbgrid.h"
#include "window/principal.h"

#include <QLabel>
#include <QTest>
#include <QWindow>

using namespace sorvanti;

class TestScaling : public QObject
{
    Q_OBJECT

private slots:
    void largerByTheRatio()
    {
        setExecutableFilePathForTesting(test::freshDir(QStringLiteral("exe")) + QStringLiteral("/Sorvanti"));
        TForm1 form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        const qreal ratio = form.windowHandle()->devicePixelRatio();
        QCOMPARE(ratio, 1.25);
        // Device pixels: the client area and every control grow by the ratio.
        QCOMPARE(form.size() * ratio, QSize(608, 370));
        QCOMPARE(QRectF(form.DBGrid1->geometry()).size() * ratio, QSizeF(473 * 1.25, 177 * 1.25));
        QCOMPARE(QPointF(form.DBGrid1->pos()) * ratio, QPointF(10, 120));
        QCOMPARE(form.Label1->font().pixelSize() * ratio, 13 * 1.25);
        const QImage shot = form.grab().toImage();
        QCOMPARE(shot.size(), QSize(608, 370));
    }
};

SORVANTI_TEST_MAIN(TestScaling)
#include "tst_scaling.moc"
