#include "ui/mainwindow.h"
#include "ui/shell/application.h"
#include "ui/shell/platform.h"
#include "ui/shell/startup.h"

int main(int argc, char** argv)
{
    sorvanti::platform::prepareProcess();
    int status = 0;
    {
        sorvanti::shell::Application app(argc, argv);
        status = sorvanti::shell::run(app, [] { return std::make_unique<sorvanti::ui::MainWindow>(); });
    }
    return sorvanti::shell::finishProcess(status);
}
