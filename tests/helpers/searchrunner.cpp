// Starts the program's window on the settings file in a folder, runs
// searches through it and prints what each one listed, then closes.
//   searchrunner [--step] <settings folder> <rounds> [search text...]
// Used to run several copies side by side and under a leak checker.
// --step: prints "ready" once the window is up and after each search, and
// waits for a line on stdin before going on, so that a test can look at the
// process in between. It also holds two markers, one in a Secret and one in
// plain memory, to show whether a memory dump leaves the Secret out.

#include "core/secret.h"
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

#include <array>
#include <cstdio>
#include <cstring>
#include <optional>

#include <unistd.h>

using namespace sorvanti;

namespace {

// The markers are made here, never read from outside: whatever carried them
// in (arguments, a pipe's buffer) would be one more copy in the dump.
// Letter i of marker k is 'A' + (7 * i + k) % 26, 40 letters.
template <typename Out>
void makeMarker(int k, Out& out)
{
    for (int i = 0; i < 40; ++i)
        out[i] = char('A' + (7 * i + k) % 26);
}

// Unbuffered, so no stdio buffer keeps what was said.
void waitForLine()
{
    std::fputs("ready\n", stdout);
    std::fflush(stdout);
    char c = 0;
    while (::read(STDIN_FILENO, &c, 1) == 1 && c != '\n') {
    }
}

} // namespace

int main(int argc, char** argv)
{
    platform::prepareProcess();
    const bool step = argc > 1 && std::strcmp(argv[1], "--step") == 0;
    if (step) { // the program's name stays first, for Qt
        argv[1] = argv[0];
        --argc;
        ++argv;
    }
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s [--step] <settings folder> <rounds> [search text...]\n", argv[0]);
        return 2;
    }
    std::optional<Secret> hiddenMarker;
    QByteArray plainMarker;
    if (step) {
        std::array<char, 40> letters;
        makeMarker(1, letters);
        hiddenMarker = Secret::fromUtf8(QByteArrayView(letters.data(), qsizetype(letters.size())));
        wipe(letters.data(), letters.size());
        plainMarker.resize(40);
        makeMarker(2, plainMarker);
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
        if (step)
            waitForLine();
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
                if (step)
                    waitForLine();
            }
        }
    }
    if (step) // the markers are held to the end
        std::printf("markers=%d\n", int(plainMarker.size() + qsizetype(hiddenMarker->size())));
    return shell::finishProcess(status);
}
