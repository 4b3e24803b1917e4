// Starts the window on the settings file in a folder, as the program does,
// answers its boxes, runs one search for everything and prints what
// happened. With "hold" it keeps the connection until its input closes;
// with "late" it first makes an attachment to a server that is not there.
//   lockprobe <settings folder> [hold] [late]

#include "firebird/attachment.h"
#include "settings/settingslocation.h"
#include "support/dialogcloser.h"
#include "support/searchwait.h"
#include "ui/mainwindow.h"
#include "ui/shell/application.h"

#include <QAbstractItemModel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

#include <cstdio>

using namespace sorvanti;

namespace {

QByteArray oneLine(QString text)
{
    return text.replace(QLatin1Char('\n'), QStringLiteral(" | ")).toUtf8();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <settings folder> [hold] [late]\n", argv[0]);
        return 2;
    }
    bool hold = false;
    bool late = false;
    for (int i = 2; i < argc; ++i) {
        hold = hold || qstrcmp(argv[i], "hold") == 0;
        late = late || qstrcmp(argv[i], "late") == 0;
    }
    int status = 0;
    {
        shell::Application app(argc, argv);
        setExecutableFilePathForTesting(QString::fromLocal8Bit(argv[1]) + QStringLiteral("/Sorvanti"));
        if (late) {
            try {
                firebird::AttachOptions options;
                options.database = QStringLiteral("127.0.0.1/1:nothing.fdb");
                firebird::Attachment::attach(options);
            } catch (...) {
            }
        }
        test::DialogCloser boxes;
        ui::MainWindow window;
        std::printf("lock=%s\n", qgetenv("FIREBIRD_LOCK").constData());
        std::printf("startup=%s\n", boxes.seen().isEmpty() ? "ok" : oneLine(boxes.seen().front().caption).constData());
        boxes.clear();
        window.findChild<QLineEdit*>(QStringLiteral("Edit1"))->setText(QString());
        window.findChild<QPushButton*>(QStringLiteral("BitBtn1"))->click();
        test::waitForSearch(window);
        if (!boxes.seen().isEmpty()) {
            std::printf("search=error:%s\n", oneLine(boxes.seen().front().text).constData());
            status = 1;
        } else {
            const QAbstractItemModel* model = window.findChild<QTableView*>(QStringLiteral("DBGrid1"))->model();
            std::printf("search=rows:%d total:%s\n", model->rowCount(),
                        window.findChild<QLineEdit*>(QStringLiteral("Edit2"))->text().toUtf8().constData());
        }
        if (hold) {
            std::printf("holding\n");
            std::fflush(stdout);
            while (std::fgetc(stdin) != EOF) {
            }
        }
        std::fflush(stdout);
    }
    firebird::shutdownClient();
    return status;
}
