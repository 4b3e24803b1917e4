// Starts the program's window on the settings file in a folder, runs
// searches through it and prints what each one listed, then closes.
//   searchrunner <settings folder> <rounds> [search text...]
// Used to run several copies side by side and under a leak checker.

#include "core/exceptions.h"
#include "dataaccess/fbclient.h"
#include "dataset/clientdataset.h"
#include "dataset/field.h"
#include "settings/settingslocation.h"
#include "shell/application.h"
#include "shell/platform.h"
#include "window/edit.h"
#include "window/principal.h"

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
        TForm1 form;
        for (int round = 0; round < rounds; ++round) {
            for (const QString& text : texts) {
                form.Edit1->setText(text);
                try {
                    form.BitBtn1Click(nullptr);
                    ClientDataSet& ds = *form.ClientDataSet1;
                    qint64 ids = 0;
                    Field* id = ds.fieldByName(QStringLiteral("ID_PAGAMENTOS"));
                    for (int row = 0; row < ds.recordCount(); ++row) {
                        const Value v = ds.cellValue(row, *id);
                        ids += isNull(v) ? 0 : std::get<std::int32_t>(v);
                    }
                    std::printf("search=%s rows=%d ids=%lld total=%s\n", text.toUtf8().constData(), ds.recordCount(),
                                static_cast<long long>(ids), form.Edit2->text().toUtf8().constData());
                } catch (...) {
                    std::printf("search=%s error=%s\n", text.toUtf8().constData(),
                                exceptionMessage(std::current_exception()).toUtf8().constData());
                    status = 1;
                }
                std::fflush(stdout);
            }
        }
    }
    fb::Client::shutdown();
    return status;
}
