// Starts the program's window on the settings file in a folder, runs
// searches through it and prints what each one listed, then closes.
//   searchrunner <settings folder> <rounds> [search text...]
// Used to run several copies side by side and under a leak checker.

#include "settings/settingslocation.h"
#include "ui/mainwindow.h"
#include "ui/shell/application.h"
#include "ui/shell/platform.h"
#include "ui/shell/startup.h"

#include <QAbstractItemModel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTableView>
#include <QTimer>

#include <cstdio>

using namespace sorvanti;

int main(int argc, char** argv)
{
    platform::prepareProcess();
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <settings folder> <rounds> [search text...]\n", argv[0]);
        return 2;
    }
    int status = 0;
    {
        shell::Application app(argc, argv);
        setExecutableFilePathForTesting(QString::fromLocal8Bit(argv[1]) + QStringLiteral("/Sorvanti"));
        const int rounds = QString::fromLocal8Bit(argv[2]).toInt();
        QStringList texts;
        for (int i = 3; i < argc; ++i)
            texts << QString::fromLocal8Bit(argv[i]);
        if (texts.isEmpty())
            texts << QString();

        // Every box the window shows is answered at once and kept: the
        // start-up message, or a failed search's error.
        QString shown;
        QTimer boxes;
        boxes.setInterval(5);
        QObject::connect(&boxes, &QTimer::timeout, [&shown] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                if (shown.isEmpty())
                    shown = box->text();
                box->done(QMessageBox::Ok);
            }
        });
        boxes.start();

        ui::MainWindow window;
        if (!shown.isEmpty()) {
            std::printf("start-up error=%s\n", shown.toUtf8().constData());
            status = 1;
        }
        auto* searchBox = window.findChild<QLineEdit*>(QStringLiteral("Edit1"));
        auto* button = window.findChild<QPushButton*>(QStringLiteral("BitBtn1"));
        auto* totalBox = window.findChild<QLineEdit*>(QStringLiteral("Edit2"));
        const QAbstractItemModel* model = window.findChild<QTableView*>(QStringLiteral("DBGrid1"))->model();
        for (int round = 0; round < rounds; ++round) {
            for (const QString& text : texts) {
                searchBox->setText(text);
                shown.clear();
                button->click();
                while (window.isSearching())
                    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
                if (!shown.isEmpty()) {
                    std::printf("search=%s error=%s\n", text.toUtf8().constData(), shown.toUtf8().constData());
                    status = 1;
                } else {
                    qint64 ids = 0;
                    for (int row = 0; row < model->rowCount(); ++row)
                        ids += model->index(row, 0).data(Qt::EditRole).toString().toLongLong();
                    std::printf("search=%s rows=%d ids=%lld total=%s\n", text.toUtf8().constData(), model->rowCount(),
                                static_cast<long long>(ids), totalBox->text().toUtf8().constData());
                }
                std::fflush(stdout);
            }
        }
    }
    return shell::finishProcess(status);
}
