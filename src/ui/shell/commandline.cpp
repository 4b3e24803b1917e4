#include "ui/shell/commandline.h"

#include "ui/shell/check.h"
#include "ui/shell/startupreport.h"

#include <QCommandLineParser>

#include <array>
#include <cstdio>
#include <string_view>

namespace sorvanti::shell {

namespace {

// The options Qt's application object and its X11 plugin take out of argv
// themselves, with whether a value follows (in both "-x" and "--x" forms).
struct QtOption
{
    std::string_view name;
    bool takesValue;
};
constexpr std::array kQtOptions = {
    QtOption{"platform", true},
    QtOption{"platformpluginpath", true},
    QtOption{"platformtheme", true},
    QtOption{"plugin", true},
    QtOption{"qwindowgeometry", true},
    QtOption{"geometry", true},
    QtOption{"qwindowtitle", true},
    QtOption{"title", true},
    QtOption{"qwindowicon", true},
    QtOption{"icon", true},
    QtOption{"session", true},
    QtOption{"style", true},
    QtOption{"stylesheet", true},
    QtOption{"display", true},
    QtOption{"name", true},
    QtOption{"visual", true},
    QtOption{"reverse", false},
    QtOption{"testability", false},
    QtOption{"widgetcount", false},
    QtOption{"nograb", false},
    QtOption{"dograb", false},
};
// Given with their value after "=".
constexpr std::array<std::string_view, 3> kQtAttachedOptions = {"style=", "stylesheet=", "qmljsdebugger="};

const QtOption* qtOption(const QString& argument)
{
    if (!argument.startsWith(QLatin1Char('-')) || argument.size() < 2)
        return nullptr;
    const QString name = argument.mid(argument.startsWith(QLatin1String("--")) ? 2 : 1);
    for (const QtOption& option : kQtOptions) {
        if (name == QLatin1String(option.name.data(), qsizetype(option.name.size())))
            return &option;
    }
    static constexpr QtOption attached{"", false};
    for (std::string_view prefix : kQtAttachedOptions) {
        if (name.startsWith(QLatin1String(prefix.data(), qsizetype(prefix.size()))))
            return &attached;
    }
    return nullptr;
}

} // namespace

CommandLine parseCommandLine(const QStringList& arguments)
{
    // What is left once Qt's own options (and their values) are set aside.
    QStringList own;
    if (!arguments.isEmpty())
        own << arguments.front();
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        if (arguments[i] == QLatin1String("--")) {
            own += arguments.mid(i);
            break;
        }
        if (const QtOption* option = qtOption(arguments[i])) {
            if (option->takesValue)
                ++i;
            continue;
        }
        own << arguments[i];
    }

    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, QString());
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")}, QString());
    const QCommandLineOption check(QStringLiteral("check"), QString());
    parser.addOptions({help, version, check});

    CommandLine result;
    if (!parser.parse(own)) {
        result.action = CommandLine::Action::Error;
        result.error = parser.errorText();
        return result;
    }
    if (parser.isSet(help)) {
        result.action = CommandLine::Action::Help;
    } else if (parser.isSet(version)) {
        result.action = CommandLine::Action::Version;
    } else if (!parser.positionalArguments().isEmpty()) {
        result.action = CommandLine::Action::Error;
        result.error = QStringLiteral("Unexpected argument '%1'.").arg(parser.positionalArguments().front());
    } else if (parser.isSet(check)) {
        result.action = CommandLine::Action::Check;
    }
    return result;
}

CommandLine parseCommandLine(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return parseCommandLine(arguments);
}

QString usageText()
{
    return QStringLiteral("Usage: sorvanti [--check | --help | --version] [Qt options]\n"
                          "Looks up clients' payments in a Firebird database, as Sorvanti.INI in the\n"
                          "program's folder says.\n"
                          "\n"
                          "  --check        read the settings file, connect and run the start-up query\n"
                          "                 as the window would, and print what was found (never the\n"
                          "                 password); status 0 when the window would start without\n"
                          "                 \"Erro ao Iniciar\", 1 otherwise\n"
                          "  -h, --help     print this help and end\n"
                          "  -v, --version  print the version and end\n"
                          "\n"
                          "Qt's own options (-platform, -display, -style and the others) are passed on\n"
                          "to Qt.\n");
}

QString versionText()
{
    return QStringLiteral("sorvanti " SORVANTI_VERSION);
}

int runCommand(const CommandLine& commandLine, int argc, char** argv)
{
    switch (commandLine.action) {
    case CommandLine::Action::Help: std::fputs(usageText().toUtf8().constData(), stdout); return 0;
    case CommandLine::Action::Version: std::printf("%s\n", versionText().toUtf8().constData()); return 0;
    case CommandLine::Action::Error:
        std::fprintf(stderr, "sorvanti: %s\n%s", terminalSafe(commandLine.error).toUtf8().constData(),
                     usageText().toUtf8().constData());
        return 2;
    case CommandLine::Action::Check: return runCheck(argc, argv);
    case CommandLine::Action::Run: break;
    }
    return 0;
}

} // namespace sorvanti::shell
