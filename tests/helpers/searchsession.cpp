// The program as its entry runs it (start-up, session signals, the ending),
// with a search for everything started as soon as its window is up.
//   searchsession <settings folder> [close after ms]
// Prints "searching" once the search runs and "ended" if it ends; given a
// delay, closes the window that long after the search started.

#include "settings/settingslocation.h"
#include "ui/mainwindow.h"
#include "ui/shell/application.h"
#include "ui/shell/platform.h"
#include "ui/shell/startup.h"

#include <QPushButton>
#include <QTimer>

#include <cstdio>

using namespace sorvanti;

int main(int argc, char** argv)
{
    platform::prepareProcess();
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <settings folder> [close after ms]\n", argv[0]);
        return 2;
    }
    int status = 0;
    {
        shell::Application app(argc, argv);
        setExecutableFilePathForTesting(QString::fromLocal8Bit(argv[1]) + QStringLiteral("/Sorvanti"));
        const int closeAfter = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : -1;
        status = shell::run(app, [closeAfter] {
            auto window = std::make_unique<ui::MainWindow>();
            ui::MainWindow* w = window.get();
            QObject::connect(w, &ui::MainWindow::searchEnded, [] {
                std::printf("ended\n");
                std::fflush(stdout);
            });
            QTimer::singleShot(0, w, [w, closeAfter] {
                w->findChild<QPushButton*>(QStringLiteral("BitBtn1"))->click();
                if (w->isSearching()) {
                    std::printf("searching\n");
                    std::fflush(stdout);
                }
                if (closeAfter >= 0)
                    QTimer::singleShot(closeAfter, w, &QWidget::close);
            });
            return window;
        });
    }
    return shell::finishProcess(status);
}
