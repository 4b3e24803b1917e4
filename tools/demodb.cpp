// Creates a small payments database through the embedded engine and a
// settings file that points the program at it.
//
//   sorvanti-demo-db <database file> <settings file>
//
// An existing database is kept; an existing settings file is replaced only
// when this tool wrote it (so a file pointing at a real server survives).

#include "core/exceptions.h"
#include "firebird/attachment.h"
#include "firebird/lockfolder.h"
#include "payments/paymentschema.h"
#include "tools/statements.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cstdio>

using namespace sorvanti;

namespace {

// Written as the first line of the settings file and searched for by writeSettings on later runs.
// If this text changes, files written with the old one are taken for someone else's and left
// alone.
const char kMarker[] = "; Written by sorvanti-demo-db for the demo database.";

const char* const kFirstNames[] = {
    "JOÃO",   "MARIA", "JOSÉ",  "ANTÔNIO",   "FRANCISCA", "ANA",  "LUÍS",    "PAULO",    "ADRIANA", "CONCEIÇÃO",
    "MÁRCIO", "FÁBIO", "LÚCIA", "SEBASTIÃO", "INÊS",      "CAIO", "BEATRIZ", "RAIMUNDO", "TÂNIA",   "HELENA",
};
const char* const kSurnames[] = {
    "DA SILVA", "DOS SANTOS", "PEREIRA",   "GONÇALVES", "ARAÚJO",   "RIBEIRO",   "FERNANDES", "LOPES",     "ALVES",
    "CORRÊA",   "BRANDÃO",    "GUIMARÃES", "ASSUNÇÃO",  "DE SOUZA", "MAGALHÃES", "CARVALHO",  "CONCEIÇÃO",
};

// About one name in three gets a second surname, which may repeat the first. The result is cut to
// 30 characters, so a long name can end in the middle of a word.
QString clientName(QRandomGenerator& random)
{
    const QString first = QString::fromUtf8(kFirstNames[random.bounded(int(std::size(kFirstNames)))]);
    QString name = first + QLatin1Char(' ') + QString::fromUtf8(kSurnames[random.bounded(int(std::size(kSurnames)))]);
    if (random.bounded(3) == 0)
        name += QLatin1Char(' ') + QString::fromUtf8(kSurnames[random.bounded(int(std::size(kSurnames)))]);
    return name.left(30);
}

// The lock folder is prepared before the engine first opens the database, and the schema is in
// place before any row is inserted.
void createDatabase(const QString& path)
{
    firebird::AttachOptions options;
    options.database = path;
    options.user = QStringLiteral("SYSDBA");
    firebird::prepareEmbeddedLockFolder(options.database);
    firebird::Attachment db = firebird::Attachment::create(options);
    for (const QString& statement : payments::paymentSchema())
        execute(db, statement);

    // The fixed seed repeats the same sequence on each run. An extra draw anywhere below shifts
    // all the values drawn after it.
    QRandomGenerator random(20261221);
    const int clients = 40;
    for (int id = 1; id <= clients; ++id)
        execute(db, QStringLiteral("INSERT INTO CLIENTES (ID, NOME) VALUES (?, ?)"),
                {std::int32_t(id), clientName(random)});

    const QDate start(2023, 1, 1);
    int payment = 1;
    // Clients 39 and 40 have no payments; one payment names a client that is gone.
    for (; payment <= 420; ++payment) {
        // bounded(38) gives 0 to 37, so the clients are 1 to 38. The last payment, 420, goes to
        // 999, an id no client has.
        const int client = payment == 420 ? 999 : 1 + random.bounded(clients - 2);
        const QDate date = start.addDays(random.bounded(3 * 365));
        // Amounts run from 1000 to 250999 cents, that is 10.00 to 2509.99. About one in 25 has
        // 3000.00 taken off and becomes negative, between -2990.00 and -490.01.
        const std::int64_t cents = 1000 + random.bounded(250000) - (random.bounded(25) == 0 ? 300000 : 0);
        execute(db,
                QStringLiteral("INSERT INTO PAGAMENTOS (ID_PAGAMENTOS, ID_CLIENTE, DATA, VALOR) VALUES (?, ?, ?, ?)"),
                {std::int32_t(payment), std::int32_t(client), date, Decimal{cents, 2}});
    }
    db.detach();
}

// Returns true as well when a foreign file is left alone, so main does not count that as a
// failure. False means that the file could not be opened or that nothing was written.
bool writeSettings(const QString& settingsPath, const QString& databasePath)
{
    QFile existing(settingsPath);
    if (existing.exists()) {
        // A file that cannot be read is treated like a foreign one, since its marker cannot be
        // checked.
        if (!existing.open(QIODevice::ReadOnly) || !existing.readAll().contains(kMarker)) {
            std::fprintf(stderr, "%s exists and was not written by this tool; left as it is\n",
                         qPrintable(settingsPath));
            return true;
        }
        existing.close();
    }
    QFile file(settingsPath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // An empty host is the embedded engine: the program opens the file itself.
    const QString text = QStringLiteral("%1\n[Configuracao]\nHost=\nlocal=%2\nUsuario=SYSDBA\nSenha=\n")
                             .arg(QLatin1String(kMarker), databasePath);
    return file.write(text.toUtf8()) > 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <database file> <settings file>\n", argv[0]);
        return 2;
    }
    // Made absolute because the path is stored in the settings file, where a relative one would
    // depend on the folder the program is started from.
    const QString database = QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath();
    const QString settings = QFileInfo(QString::fromLocal8Bit(argv[2])).absoluteFilePath();
    int status = 0;
    try {
        if (!QFileInfo::exists(database)) {
            QDir().mkpath(QFileInfo(database).path());
            createDatabase(database);
            std::printf("created %s\n", qPrintable(database));
        }
        if (!writeSettings(settings, database)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(settings));
            status = 1;
        }
    } catch (...) {
        std::fprintf(stderr, "%s\n", qPrintable(exceptionMessage(std::current_exception())));
        status = 1;
    }
    // Reached after success and after a caught exception alike. The attachment is local to
    // createDatabase, so it is gone by the time the client is shut down.
    firebird::shutdownClient();
    return status;
}
