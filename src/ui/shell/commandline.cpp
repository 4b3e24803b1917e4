/*
 * Sorts the command line into what the program answers itself and what belongs to Qt. The
 * arguments are split first, by the same rules for both public functions, and the parser sees only
 * the program's own share, so a Qt option is not reported as unknown. Nothing here changes argv,
 * which the application object still needs whole.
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
// Matched by the whole name and taking up one argument, so whatever follows such a flag is judged
// by itself.
const char* const kQtFlags[] = {"reverse", "testability", "widgetcount", "nograb", "dograb"};
// Matched as prefixes, since the value is in the same argument.
const char* const kQtAttachedOptions[] = {"style=", "stylesheet=", "qmljsdebugger="};

// Printed on stdout for help and on stderr after an error; its account of the statuses has to stay
// in step with check().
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

// How many arguments from an option of this name on are one of Qt's
// options: 0 when it is none.
int qtOptionLength(const QString& name)
{
    const auto is = [&name](const char* option) { return name == QLatin1String(option); };
    const auto startsAs = [&name](const char* prefix) { return name.startsWith(QLatin1String(prefix)); };
    // The option and its value: "-style fusion" counts 2, while "-style=fusion" matches only the
    // prefix "style=" below and counts 1.
    if (std::ranges::any_of(kQtOptionsWithValue, is))
        return 2;
    return std::ranges::any_of(kQtFlags, is) || std::ranges::any_of(kQtAttachedOptions, startsAs) ? 1 : 0;
}

// An argument's name as an option, without its dashes; empty when it is none.
QString optionName(const QString& argument)
{
    // A lone "-" is too short to name an option and is left to the parser.
    if (!argument.startsWith(QLatin1Char('-')) || argument.size() < 2)
        return {};
    return argument.mid(argument.startsWith(QLatin1String("--")) ? 2 : 1);
}

// The command line read as Qt's application object reads it.
struct Arguments
{
    QStringList own; ///< what is left once Qt's options (and their values) are set aside
    QString display; ///< the value of Qt's -display option
};

Arguments arguments(int argc, char** argv)
{
    QStringList all;
    for (int i = 0; i < argc; ++i)
        all << QString::fromLocal8Bit(argv[i]);
    // The program's name stays in front because the parser skips the first entry of the list it is
    // given.
    Arguments split{all.mid(0, 1), {}};
    for (qsizetype i = 1; i < all.size(); ++i) {
        // Everything from "--" on goes to the parser, the dashes included, so a "-display" after
        // it is not taken for Qt's.
        if (all[i] == QLatin1String("--")) {
            split.own += all.mid(i);
            break;
        }
        const QString name = optionName(all[i]);
        // A later -display overwrites an earlier one; as the last argument it has no value and
        // leaves display as it was.
        if (name == QLatin1String("display") && i + 1 < all.size())
            split.display = all[i + 1];
        // The loop's own step covers the option and this one its value. In "sorvanti -style fusion
        // --check", i goes from 1 to 2 here, then to 3, and only "--check" joins the program's
        // name in own.
        if (const int length = qtOptionLength(name))
            i += length - 1;
        else
            split.own << all[i];
    }
    return split;
}

int usageError(const QString& error)
{
    // The message can quote what the user typed, hence terminalSafe. Status 2 keeps a wrong
    // command line apart from a failed check, which gives 1.
    std::fprintf(stderr, "sorvanti: %s\n%s", terminalSafe(error).toUtf8().constData(), kUsage);
    return 2;
}

} // namespace

std::optional<int> runCommandLine(int argc, char** argv)
{
    QCommandLineParser parser;
    // Without this mode "-check" would be read as the short options c, h, e, c and k; with it, it
    // means the same as "--check".
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    // The descriptions stay empty because kUsage is printed in place of the parser's generated
    // help.
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, QString());
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")}, QString());
    const QCommandLineOption check(QStringLiteral("check"), QString());
    parser.addOptions({help, version, check});
    // parse() only reports an error, whereas process() would end the program itself and needs an
    // application object.
    if (!parser.parse(arguments(argc, argv).own))
        return usageError(parser.errorText());
    // Help comes before version, and both before the check for stray arguments: "--help file"
    // still prints the help with status 0, but an unknown option has already failed above.
    if (parser.isSet(help)) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (parser.isSet(version)) {
        std::puts("sorvanti " SORVANTI_VERSION);
        return 0;
    }
    if (!parser.positionalArguments().isEmpty())
        return usageError(QStringLiteral("Unexpected argument '%1'.").arg(parser.positionalArguments().front()));
    // Gets the full argv, Qt's options included, for the application object it creates.
    if (parser.isSet(check))
        return runCheck(argc, argv);
    return std::nullopt;
}

QString displayOption(int argc, char** argv)
{
    // Needs argv as the program received it: once a GUI application object has taken its options
    // out, the value can no longer be found.
    return arguments(argc, argv).display;
}

} // namespace sorvanti::shell
