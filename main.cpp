#include "ui/mainwindow.h"
#include "ui/shell/application.h"
#include "ui/shell/commandline.h"
#include "ui/shell/platform.h"
#include "ui/shell/startup.h"

int main(int argc, char** argv)
{
    // Before anything touches the window system, so that these work without a display.
    if (const std::optional<int> status = sorvanti::shell::runCommandLine(argc, argv))
        return *status;

    sorvanti::platform::prepareProcess();
    int status = 0;
    {
        sorvanti::shell::Application app(argc, argv);
        app.enableHandover();
        status = sorvanti::shell::run(app, [] { return std::make_unique<sorvanti::ui::MainWindow>(); });
    }
    return sorvanti::shell::finishProcess(status);
}
