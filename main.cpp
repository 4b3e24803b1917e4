#include "dataaccess/fbclient.h"
#include "shell/application.h"
#include "shell/platform.h"
#include "shell/startup.h"
#include "window/principal.h"

int main(int argc, char** argv)
{
    sorvanti::platform::prepareProcess();
    int status = 0;
    {
        sorvanti::shell::Application app(argc, argv);
        status = sorvanti::shell::run(app, [] { return std::make_unique<TForm1>(); });
    }
    sorvanti::fb::Client::shutdown();
    return status;
}
