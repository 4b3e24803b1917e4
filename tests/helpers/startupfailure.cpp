// Starts the program's shell with a main window that cannot be made, as a
// window definition that fails to load would, and prints every message box
// it shows before pressing OK, so a test can read what the user would see.

#include "core/exceptions.h"
#include "ui/shell/application.h"
#include "ui/shell/startup.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>

#include <cstdio>

int main(int argc, char** argv)
{
    sorvanti::shell::Application app(argc, argv);
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || box->property("seen").toBool())
            return;
        box->setProperty("seen", true);
        bool windowShown = false;
        for (QWidget* w : QApplication::topLevelWidgets())
            windowShown = windowShown || (w != box && w->isVisible());
        std::printf("box=%s\ncaption=%s\nicon=%d\nowner=%d\nwindow-shown=%d\ntext=%s<end>\n",
                    qPrintable(box->objectName()), qPrintable(box->windowTitle()), int(box->icon()),
                    box->parentWidget() != nullptr, windowShown, box->text().toUtf8().constData());
        std::fflush(stdout);
        box->button(QMessageBox::Ok)->click();
    });
    closer.start(10);
    return sorvanti::shell::run(app, []() -> std::unique_ptr<QWidget> {
        throw sorvanti::ReadError(QStringLiteral("Error reading SQL.DriverName: Cannot find connection files"));
    });
}
