// The program as its entry runs it (start-up, session signals, the ending),
// with a search for everything started as soon as its window is up.
//   searchsession <settings folder> [close after ms | --pdf=<file>]
// Prints "searching" once the search runs, "reading" once its first rows
// are in, and "ended rows=<n>" if it ends. Given a delay, closes the window
// that long after the search started; else a line "close" on its input
// closes it. With --pdf, saves the rows as a PDF once they are in, prints
// "saving" once its progress window is up, and "saved" or "not saved" once
// that has ended.

#include "payments/searchworker.h"
#include "settings/settingslocation.h"
#include "ui/listprinter.h"
#include "ui/mainwindow.h"
#include "ui/shell/application.h"
#include "ui/shell/platform.h"
#include "ui/shell/startup.h"

#include <QAbstractItemModel>
#include <QFileInfo>
#include <QPushButton>
#include <QSocketNotifier>
#include <QTableView>
#include <QTimer>

#include <cstdio>

#include <unistd.h>

using namespace sorvanti;

namespace {

void say(const char* line)
{
    std::printf("%s\n", line);
    std::fflush(stdout);
}

} // namespace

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
        const QString option = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
        const QString pdf = option.startsWith(QLatin1String("--pdf=")) ? option.mid(6) : QString();
        const int closeAfter = !option.isEmpty() && pdf.isEmpty() ? option.toInt() : -1;
        status = shell::run(app, [closeAfter, pdf] {
            auto window = std::make_unique<ui::MainWindow>();
            ui::MainWindow* w = window.get();
            QObject::connect(w, &ui::MainWindow::searchEnded, [w, pdf] {
                const QAbstractItemModel* model = w->findChild<QTableView*>(QStringLiteral("DBGrid1"))->model();
                std::printf("ended rows=%d\n", model->rowCount());
                std::fflush(stdout);
                if (!pdf.isEmpty()) {
                    // "saving" once the pages have been coming for a while
                    // and the progress window is up.
                    auto* watch = new QTimer(w);
                    watch->setInterval(10);
                    QObject::connect(watch, &QTimer::timeout, w, [w, watch] {
                        if (auto* progress = w->findChild<QWidget*>(QStringLiteral("PrintProgress"));
                            progress && progress->isVisible()) {
                            watch->stop();
                            say("saving");
                        }
                    });
                    QTimer::singleShot(0, w, [w, pdf, watch] {
                        watch->start();
                        w->printer().writePdf(pdf);
                        say(QFileInfo::exists(pdf) ? "saved" : "not saved");
                    });
                }
            });
            if (auto* worker = w->findChild<payments::SearchWorker*>()) {
                QObject::connect(worker, &payments::SearchWorker::progress, w, [reported = false]() mutable {
                    if (!std::exchange(reported, true))
                        say("reading");
                });
            }
            if (closeAfter < 0) {
                auto* input = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, w);
                QObject::connect(input, &QSocketNotifier::activated, w, [w, input] {
                    char line[64];
                    const ssize_t n = ::read(STDIN_FILENO, line, sizeof line);
                    if (n <= 0)
                        input->setEnabled(false); // no more input
                    else if (QByteArray(line, int(n)).startsWith("close"))
                        w->close();
                });
            }
            QTimer::singleShot(0, w, [w, closeAfter] {
                w->findChild<QPushButton*>(QStringLiteral("BitBtn1"))->click();
                if (w->isSearching())
                    say("searching");
                if (closeAfter >= 0)
                    QTimer::singleShot(closeAfter, w, &QWidget::close);
            });
            return window;
        });
    }
    return shell::finishProcess(status);
}
