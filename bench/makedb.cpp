// Creates the benchmark's payments database through the embedded engine.
//
//   sorvanti-bench-db [--clients N] [--payments N] [--buffers PAGES] <database file>
//
// The rows are made by the server in PSQL loops, a chunk a transaction, so a
// million payments take seconds. The data are fixed by the sizes: the same
// sizes give the same database.

#include "core/exceptions.h"
#include "firebird/attachment.h"
#include "payments/paymentschema.h"
#include "tools/statements.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <cstdio>
#include <cstring>

using namespace sorvanti;

namespace {

// Fixed-width slots, so that PSQL can pick the k-th name with SUBSTRING.
constexpr int kSlot = 12;
// A name may have at most kSlot characters, accents counted once each; a longer one would get no
// padding and shift every name after it. It may hold no apostrophe either, since the joined slots
// are pasted into a quoted SQL literal. The longest here has nine, so with a space and a
// ten-character surname it makes 20, within the 30 of NOME.
const char* const kFirstNames[] = {
    "JOÃO",   "MARIA", "JOSÉ",     "ANTÔNIO",   "FRANCISCA", "ANA",     "LUÍS",     "PAULO",    "ADRIANA", "CONCEIÇÃO",
    "MÁRCIO", "FÁBIO", "LÚCIA",    "SEBASTIÃO", "INÊS",      "CAIO",    "BEATRIZ",  "RAIMUNDO", "TÂNIA",   "HELENA",
    "CARLOS", "PEDRO", "LUCAS",    "GABRIEL",   "RAFAEL",    "JULIANA", "FERNANDA", "PATRÍCIA", "ALINE",   "SANDRA",
    "MÁRCIA", "CÉSAR", "VINÍCIUS", "ANDRÉ",     "DÉBORA",    "MÔNICA",  "ÉRICA",    "JÚLIO",    "CÍCERO",  "IRACEMA",
};
// The space inside "DA SILVA" survives, because the TRIM in the block strips only the ends of a
// slot. Order matters in both lists: the generator picks by position, so moving or adding an entry
// changes the data.
const char* const kSurnames[] = {
    "DA SILVA",   "DOS SANTOS", "OLIVEIRA",  "DE SOUZA",  "RODRIGUES", "FERREIRA",  "ALVES",     "PEREIRA",
    "LIMA",       "GOMES",      "RIBEIRO",   "CARVALHO",  "ARAÚJO",    "GONÇALVES", "MARTINS",   "ROCHA",
    "BARBOSA",    "LOPES",      "FERNANDES", "CORRÊA",    "BRANDÃO",   "GUIMARÃES", "MAGALHÃES", "MENDES",
    "CAVALCANTI", "NASCIMENTO", "MOREIRA",   "CASTRO",    "FALCÃO",    "ROMÃO",     "BATISTA",   "MONTEIRO",
    "TEIXEIRA",   "AZEVEDO",    "SIMÕES",    "DAMASCENO", "QUEIRÓS",   "CONCEIÇÃO", "PINHEIRO",  "BEZERRA",
};

/// The surname the selective search looks for: in about 0.7% of the surname
/// slots, so in about 1% of the clients, and in no other name.
const char kRareSurname[] = "ASSUNÇÃO";

// Each block seeds its generator from its FIRST_ID, so the chunk size helps to fix the data:
// another value here gives other rows for the same sizes.
constexpr int kChunk = 100000;

// Joins the names into one string of N * kSlot characters, where entry k, counted from zero,
// starts at SQL position k * kSlot + 1: MARIA, entry 1, starts at 13. Forty names take 480
// characters, and the block's variables hold 1000.
template <std::size_t N>
QString slotted(const char* const (&names)[N])
{
    QString out;
    for (const char* name : names) {
        const QString n = QString::fromUtf8(name);
        // The size is taken after decoding, so that Ã is one character here as it is to SUBSTRING;
        // counted in UTF-8 bytes the padding would come out short.
        out += n + QString(kSlot - n.size(), QLatin1Char(' '));
    }
    return out;
}

// A Park-Miller step: fits BIGINT without overflow, and the low digits of
// its values are usable with MOD.
const char kStep[] = "R = MOD(R * 48271, 2147483647);";

// Builds the block that inserts clients FIRST_ID to LAST_ID. The seed lies between 1 and
// 2147483646, never 0, where the generator would stay for good. The rare surname is decided by the
// last three digits of R and an ordinary one by R / 1000, so the two choices use different digits.
// A second surname is added to about half of the names, and only where the result fits in 30
// characters.
QString clientsBlock()
{
    // For FIRST_ID 1 the seed is 7920 and the first step gives 382306320, whose last three digits,
    // 320, mean a name that is not null. The next gives 981394049, which is 9 modulo 40:
    // CONCEIÇÃO, from position 109. Then comes 1530370106: 106 is not below 7, and 1530370 modulo
    // 40 is 10, RIBEIRO. The last, 1205413573, is odd, so no second surname follows.
    return QStringLiteral("EXECUTE BLOCK (FIRST_ID INTEGER = ?, LAST_ID INTEGER = ?)\n"
                          "AS\n"
                          "  DECLARE ID INTEGER;\n"
                          "  DECLARE R BIGINT;\n"
                          "  DECLARE NOME VARCHAR(30);\n"
                          "  DECLARE S VARCHAR(12);\n"
                          "  DECLARE FIRSTS VARCHAR(1000) = '%1';\n"
                          "  DECLARE SURNAMES VARCHAR(1000) = '%2';\n"
                          "BEGIN\n"
                          "  ID = FIRST_ID;\n"
                          "  R = MOD(FIRST_ID * 7919, 2147483646) + 1;\n"
                          "  WHILE (ID <= LAST_ID) DO\n"
                          "  BEGIN\n"
                          "    %3\n"
                          "    IF (MOD(R, 1000) = 0) THEN\n"
                          "      NOME = NULL;\n"
                          "    ELSE\n"
                          "    BEGIN\n"
                          "      %3\n"
                          "      NOME = TRIM(SUBSTRING(FIRSTS FROM MOD(R, %4) * %6 + 1 FOR %6));\n"
                          "      %3\n"
                          "      IF (MOD(R, 1000) < 7) THEN S = '%7';\n"
                          "      ELSE S = TRIM(SUBSTRING(SURNAMES FROM MOD(R / 1000, %5) * %6 + 1 FOR %6));\n"
                          "      NOME = NOME || ' ' || S;\n"
                          "      %3\n"
                          "      IF (MOD(R, 2) = 0) THEN\n"
                          "      BEGIN\n"
                          "        %3\n"
                          "        IF (MOD(R, 1000) < 7) THEN S = '%7';\n"
                          "        ELSE S = TRIM(SUBSTRING(SURNAMES FROM MOD(R / 1000, %5) * %6 + 1 FOR %6));\n"
                          "        IF (CHAR_LENGTH(NOME) + 1 + CHAR_LENGTH(S) <= 30) THEN NOME = NOME || ' ' || S;\n"
                          "      END\n"
                          "    END\n"
                          "    INSERT INTO CLIENTES (ID, NOME) VALUES (:ID, :NOME);\n"
                          "    ID = ID + 1;\n"
                          "  END\n"
                          "END")
        .arg(slotted(kFirstNames), slotted(kSurnames), QLatin1String(kStep))
        .arg(std::size(kFirstNames))
        .arg(std::size(kSurnames))
        .arg(kSlot)
        .arg(QString::fromUtf8(kRareSurname));
}

// One client in fifty has no payments (every payment skips it), one payment
// in a hundred names a client that does not exist; dates cover fifteen
// years, about 3% of the values are refunds and one in a thousand is null.
QString paymentsBlock()
{
    // Ids that leave 7 when divided by 50 are moved down by one, so client 57 gets nothing and 56
    // gets the payments of both. Missing clients are numbered just past the real ones, 100001 to
    // 101000 for 100000 clients. Days 0 to 5478 run from 2011-01-01 to 2025-12-31, and amounts
    // from 5.00 to 5004.99 before the sign. CLIENTS must be above zero, as it is a divisor.
    return QStringLiteral(
               "EXECUTE BLOCK (FIRST_ID INTEGER = ?, LAST_ID INTEGER = ?, CLIENTS INTEGER = ?)\n"
               "AS\n"
               "  DECLARE ID INTEGER;\n"
               "  DECLARE R BIGINT;\n"
               "  DECLARE C INTEGER;\n"
               "  DECLARE D DATE;\n"
               "  DECLARE V NUMERIC(15,2);\n"
               "BEGIN\n"
               "  ID = FIRST_ID;\n"
               "  R = MOD(FIRST_ID * 104729, 2147483646) + 1;\n"
               "  WHILE (ID <= LAST_ID) DO\n"
               "  BEGIN\n"
               "    %1\n"
               "    IF (MOD(R, 100) = 0) THEN\n"
               "      C = CLIENTS + 1 + MOD(R / 100, 1000);\n"
               "    ELSE\n"
               "    BEGIN\n"
               "      %1\n"
               "      C = 1 + MOD(R, CLIENTS);\n"
               "      IF (MOD(C, 50) = 7) THEN C = C - 1;\n"
               "    END\n"
               "    %1\n"
               "    D = DATEADD(MOD(R, 5479) DAY TO DATE '2011-01-01');\n"
               "    %1\n"
               "    IF (MOD(R, 1000) = 0) THEN\n"
               "      V = NULL;\n"
               "    ELSE\n"
               "    BEGIN\n"
               "      V = CAST(500 + MOD(R / 1000, 500000) AS NUMERIC(15,2)) / 100;\n"
               "      %1\n"
               "      IF (MOD(R, 100) < 3) THEN V = -V;\n"
               "    END\n"
               "    INSERT INTO PAGAMENTOS (ID_PAGAMENTOS, ID_CLIENTE, DATA, VALOR) VALUES (:ID, :C, :D, :V);\n"
               "    ID = ID + 1;\n"
               "  END\n"
               "END")
        .arg(QLatin1String(kStep));
}

// Runs the block once for each range of ids. The values bind by position, so extra must follow the
// order of the block's parameters after FIRST_ID and LAST_ID.
void fill(firebird::Attachment& db, const QString& block, int rows, std::vector<firebird::SqlValue> extra = {})
{
    for (int first = 1; first <= rows; first += kChunk) {
        // The last range is cut to the rows asked for: 250000 rows give 1 to 100000, 100001 to
        // 200000 and 200001 to 250000.
        const int last = std::min(rows, first + kChunk - 1);
        std::vector<firebird::SqlValue> params{std::int32_t(first), std::int32_t(last)};
        params.insert(params.end(), extra.begin(), extra.end());
        execute(db, block, params);
    }
}

// Takes the first column of the first row, for statements that give one integer. The two widths
// are tried because the server's type depends on the expression; a null or a value of another type
// gives -1.
qint64 count(firebird::Attachment& db, const QString& sql)
{
    const auto rows = query(db, sql);
    const firebird::SqlValue& v = rows.at(0).at(0);
    if (auto p = std::get_if<std::int64_t>(&v))
        return *p;
    if (auto q = std::get_if<std::int32_t>(&v))
        return *q;
    return -1;
}

// The result becomes the exit code: 2 for a bad command line, against 1 for a failure while
// building.
int usage(const char* self)
{
    std::fprintf(stderr, "usage: %s [--clients N] [--payments N] [--buffers PAGES] <database file>\n", self);
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int clients = 100000;
    int payments = 1000000;
    int buffers = 16384;
    QString path;
    for (int i = 1; i < argc; ++i) {
        // Reads the value after an option and moves i past it, so the loop does not take it for
        // the path. A missing value, text that is no integer, zero and negatives are all refused.
        auto number = [&](int& out) {
            if (i + 1 >= argc)
                return false;
            bool ok = false;
            out = QString::fromLocal8Bit(argv[++i]).toInt(&ok);
            return ok && out > 0;
        };
        if (std::strcmp(argv[i], "--clients") == 0) {
            if (!number(clients))
                return usage(argv[0]);
        } else if (std::strcmp(argv[i], "--payments") == 0) {
            if (!number(payments))
                return usage(argv[0]);
        } else if (std::strcmp(argv[i], "--buffers") == 0) {
            if (!number(buffers))
                return usage(argv[0]);
        } else if (argv[i][0] == '-' || !path.isEmpty()) {
            // Reached by an unknown option and by a second path, so a file whose name begins with
            // a dash has to be given with a directory before it.
            return usage(argv[0]);
        } else {
            path = QFileInfo(QString::fromLocal8Bit(argv[i])).absoluteFilePath();
        }
    }
    if (path.isEmpty())
        return usage(argv[0]);

    int status = 0;
    try {
        // Deletes whatever file is at the path, without asking. The arguments have all been parsed
        // by now, so a bad command line deletes nothing.
        QFile::remove(path);
        QDir().mkpath(QFileInfo(path).path());
        QElapsedTimer clock;
        clock.start();
        firebird::AttachOptions options;
        options.database = path;
        options.user = QStringLiteral("SYSDBA");
        // Written into the header at creation, so every attachment (and the
        // server) uses it; asking for buffers when attaching does nothing.
        options.pageBuffers = buffers;
        firebird::Attachment db = firebird::Attachment::create(options);
        // Tables and keys first, the secondary index after the rows: one
        // sort instead of a million random index insertions.
        const QStringList schema = payments::paymentSchema();
        // This loop and the one after the fills use the same test, one negated, so each schema
        // statement runs once. The match is on the exact prefix: a CREATE UNIQUE INDEX would run
        // here, before the rows.
        for (const QString& statement : schema) {
            if (!statement.startsWith(QLatin1String("CREATE INDEX")))
                execute(db, statement);
        }
        fill(db, clientsBlock(), clients);
        fill(db, paymentsBlock(), payments, {std::int32_t(clients)});
        for (const QString& statement : schema) {
            if (statement.startsWith(QLatin1String("CREATE INDEX")))
                execute(db, statement);
        }
        // The optimizer chooses plans by the index's stored selectivity; this computes it from the
        // rows now in the table.
        execute(db, QStringLiteral("SET STATISTICS INDEX PAGAMENTOS_CLIENTE"));
        // Read before the counts below, so the reported time covers the building alone.
        const double seconds = double(clock.elapsed()) / 1000.0;

        // The pattern matches every name but null, and the join drops payments without a client,
        // so this comes out below the number of payments.
        const qint64 joined =
            count(db, QStringLiteral("SELECT COUNT(*) FROM PAGAMENTOS P JOIN CLIENTES C ON P.ID_CLIENTE = C.ID"
                                     " WHERE C.NOME LIKE '%%'"));
        const qint64 rare =
            count(db, QStringLiteral("SELECT COUNT(*) FROM PAGAMENTOS P JOIN CLIENTES C ON P.ID_CLIENTE = C.ID"
                                     " WHERE C.NOME LIKE '%%1%'")
                          .arg(QString::fromUtf8(kRareSurname)));
        const qint64 idle = count(db, QStringLiteral("SELECT COUNT(*) FROM CLIENTES C WHERE NOT EXISTS"
                                                     " (SELECT 1 FROM PAGAMENTOS P WHERE P.ID_CLIENTE = C.ID)"));
        const qint64 orphans = count(db, QStringLiteral("SELECT COUNT(*) FROM PAGAMENTOS P WHERE NOT EXISTS"
                                                        " (SELECT 1 FROM CLIENTES C WHERE C.ID = P.ID_CLIENTE)"));
        const qint64 pages = count(db, QStringLiteral("SELECT MON$PAGE_BUFFERS FROM MON$DATABASE"));
        db.detach();
        std::printf("%s: %d clients (%lld without payments), %d payments (%lld without a client) in %.1f s;"
                    " page cache %lld pages; \"%%%%\" matches %lld, \"%%%s%%\" %lld\n",
                    qPrintable(path), clients, idle, payments, orphans, seconds, pages, joined, kRareSurname, rare);
    } catch (...) {
        std::fprintf(stderr, "%s\n", qPrintable(exceptionMessage(std::current_exception())));
        status = 1;
    }
    // Stands after the try block because db has left its scope by then, whether the work succeeded
    // or threw.
    firebird::shutdownClient();
    return status;
}
