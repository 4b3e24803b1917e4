/*
 * Decides from argv whether the program has something to do other than open its window. Qt's own
 * options are first set aside, because the parser would reject them as unknown, and the rest is
 * parsed and tested in a fixed order: errors, help, version, stray arguments, check. A returned
 * number is the exit status; an empty result means the window is wanted.
 */
#include "ui/shell/commandline.h"

#include "ui/shell/check.h"
#include "ui/shell/startupreport.h"

#include <QCommandLineParser>

#include <algorithm>
#include <cstdio>

namespace sorvanti::shell {

namespace {

// The options Qt's application object and its X11 plugin take out of argv
// themselves, in both "-x" and "--x" forms: with a value after them, alone,
// or with their value after "=".
const char* const kQtOptionsWithValue[] = {"platform",
                                           "platformpluginpath",
                                           "platformtheme",
                                           "plugin",
                                           "qwindowgeometry",
                                           "geometry",
                                           "qwindowtitle",
                                           "title",
                                           "qwindowicon",
                                           "icon",
                                           "session",
                                           "style",
                                           "stylesheet",
                                           "display",
                                           "name",
                                           "visual"};
const char* const kQtFlags[] = {"reverse", "testability", "widgetcount", "nograb", "dograb"};
// Compared as prefixes, while names in the two lists above must match in full: "-style=fusion" is
// found here by "style=".
const char* const kQtAttachedOptions[] = {"style=", "stylesheet=", "qmljsdebugger="};

constexpr char kUsage[] = "Usage: sorvanti [--check | --help | --version] [Qt options]\n"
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
                          "to Qt.\n";

// How many arguments from this one on are one of Qt's options: 0 when it is none.
int qtOptionLength(const QString& argument)
{
    // A lone "-" is too short to be an option and is left to the parser.
    if (!argument.startsWith(QLatin1Char('-')) || argument.size() < 2)
        return 0;
    // Drops one or two dashes, so "-style" and "--style" both become "style".
    const QString name = argument.mid(argument.startsWith(QLatin1String("--")) ? 2 : 1);
    const auto is = [&name](const char* option) { return name == QLatin1String(option); };
    const auto startsAs = [&name](const char* prefix) { return name.startsWith(QLatin1String(prefix)); };
    if (std::ranges::any_of(kQtOptionsWithValue, is))
        return 2;
    return std::ranges::any_of(kQtFlags, is) || std::ranges::any_of(kQtAttachedOptions, startsAs) ? 1 : 0;
}

int usageError(const QString& error)
{
    // The error can quote what the user typed, so it goes through terminalSafe() first. Status 2
    // keeps a wrong command line apart from a failed check, which gives 1.
    std::fprintf(stderr, "sorvanti: %s\n%s", terminalSafe(error).toUtf8().constData(), kUsage);
    return 2;
}

} // namespace

std::optional<int> runCommandLine(int argc, char** argv)
{
    // Built from argv by hand, since QCoreApplication::arguments() needs an application object and
    // none exists yet.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    // What is left once Qt's own options (and their values) are set aside.
    QStringList own = arguments.mid(0, 1);
    // The program's name is already in own, as parse() takes the first entry for it and skips it.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        // Everything after "--" is positional, so a "-style" there is not taken for Qt's; the
        // parser needs the "--" itself to see it the same way.
        if (arguments[i] == QLatin1String("--")) {
            own += arguments.mid(i);
            break;
        }
        // One less than the length, as the loop adds one itself: in "-platform offscreen --check"
        // i goes from 1 to 2, then to 3, and "--check" is kept. A value missing at the end just
        // ends the loop.
        if (const int length = qtOptionLength(arguments[i]))
            i += length - 1;
        else
            own << arguments[i];
    }

    QCommandLineParser parser;
    // Makes "-check" mean "--check"; by default it would be read as the short options c, h, e, c
    // and k.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, QString());
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")}, QString());
    const QCommandLineOption check(QStringLiteral("check"), QString());
    parser.addOptions({help, version, check});
    // Comes before the help test, so "--help" beside an unknown option is still an error.
    if (!parser.parse(own))
        return usageError(parser.errorText());
    if (parser.isSet(help)) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (parser.isSet(version)) {
        // The literals are joined at compile time, so SORVANTI_VERSION must be a string literal.
        std::puts("sorvanti " SORVANTI_VERSION);
        return 0;
    }
    // Tested after help and version, which therefore win: "--help x" prints the help, while "x"
    // alone or with "--check" is refused.
    if (!parser.positionalArguments().isEmpty())
        return usageError(QStringLiteral("Unexpected argument '%1'.").arg(parser.positionalArguments().front()));
    // Gets the untouched argv, Qt's options included, for the application object it creates.
    if (parser.isSet(check))
        return runCheck(argc, argv);
    return std::nullopt;
}

} // namespace sorvanti::shell
