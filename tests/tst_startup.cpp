// What the window does with the settings file when it is created: the
// connection's configuration, the start-up connection and its outcomes.

#include "core/exceptions.h"
#include "dataaccess/sqlconnection.h"
#include "dataaccess/sqlquery.h"
#include "dataset/clientdataset.h"
#include "settings/inifile.h"
#include "settings/settingslocation.h"
#include "support/dialogcloser.h"
#include "support/testdatabase.h"
#include "support/testenv.h"
#include "support/testmain.h"
#include "support/testserver.h"
#include "window/principal.h"

#include <QDir>
#include <QFile>
#include <QTest>

using namespace sorvanti;
using sorvanti::test::DialogCloser;
using sorvanti::test::TestDatabase;

namespace {

const QString kBoxText = QStringLiteral("O Sorvanti não foi iniciado corretamente\r\nA configuração do arquivo ini não foi satisfatória");

/// A folder standing in for the executable's, optionally with a settings file.
struct ExeFolder
{
    ExeFolder() : path(test::freshDir(QStringLiteral("exe")))
    {
        setExecutableFilePathForTesting(path + QStringLiteral("/Sorvanti"));
    }

    void writeSettings(const QByteArray& bytes) const
    {
        QFile file(path + QStringLiteral("/Sorvanti.INI"));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }

    QString path;
};

QStringList sevenEntries(const QString& host, const QString& local, const QString& user, const QString& password)
{
    return {QStringLiteral("DriverName=Interbase"),
            QStringLiteral("Database=") + host + QLatin1Char(':') + local,
            QStringLiteral("RoleName=RoleName"),
            QStringLiteral("User_Name=") + user,
            QStringLiteral("Password=") + password,
            QStringLiteral("ServerCharSet=WIN1252"),
            QStringLiteral("SQLDialect=3")};
}

QByteArray settingsFor(const TestDatabase& db, const QString& password)
{
    return QStringLiteral("[Configuracao]\r\nHost=%1\r\nlocal=%2\r\nUsuario=%3\r\nSenha=%4\r\n")
        .arg(db.host(), db.path(), db.user(), password)
        .toUtf8();
}

/// Answers the boxes and records, while each is up, whether a settings
/// reader is left: it must be released before the message is shown.
struct StartupBoxes : DialogCloser
{
    StartupBoxes()
    {
        onBox([this] { readersDuringBox = IniFile::liveReaders(); });
    }
    int readersDuringBox = -1;
};

void checkStartupBox(const StartupBoxes& boxes)
{
    QCOMPARE(IniFile::liveReaders(), 0);
    QCOMPARE(boxes.readersDuringBox, 0);
    QCOMPARE(boxes.seen().size(), 1);
    const DialogCloser::Seen& box = boxes.seen().front();
    QCOMPARE(box.caption, QStringLiteral("Erro ao Iniciar"));
    QCOMPARE(box.text, kBoxText);
    QCOMPARE(box.icon, QMessageBox::Critical);
    QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QVERIFY(box.modal);
    QVERIFY(!box.hasOwner);
    QVERIFY2(!box.otherWindowVisible, "the box must come before the main window");
}

} // namespace

class TestStartup : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { setExecutableFilePathForTesting(QString()); }

    void settingsFileBesideTheExecutable()
    {
        QCOMPARE(settingsFilePath(QStringLiteral("/opt/sorvanti/Sorvanti")), QStringLiteral("/opt/sorvanti/Sorvanti.INI"));
        QCOMPARE(settingsFilePath(QStringLiteral("C:\\Programas\\PAGTO.EXE")), QStringLiteral("C:\\Programas\\Sorvanti.INI"));
        QCOMPARE(settingsFilePath(QStringLiteral("Sorvanti")), QStringLiteral("Sorvanti.INI"));
        setExecutableFilePathForTesting(QString());
        QCOMPARE(executableFilePath(), QCoreApplication::applicationFilePath());
    }

    void noSettingsFile_data()
    {
        QTest::addColumn<QString>("arrangement");
        QTest::newRow("nothing there") << "none";
        QTest::newRow("a folder of that name") << "folder";
        QTest::newRow("a file in the working folder only") << "cwd";
    }

    void noSettingsFile()
    {
        QFETCH(QString, arrangement);
        ExeFolder exe;
        const QString oldCwd = QDir::currentPath();
        const QString cwd = test::freshDir(QStringLiteral("cwd"));
        if (arrangement == QLatin1String("folder"))
            QVERIFY(QDir().mkdir(exe.path + QStringLiteral("/Sorvanti.INI")));
        if (arrangement == QLatin1String("cwd")) {
            QFile file(cwd + QStringLiteral("/Sorvanti.INI"));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("[Configuracao]\nHost=\nlocal=/nowhere.fdb\n");
            file.close();
            QDir::setCurrent(cwd);
        }
        StartupBoxes boxes;
        TForm1 form;
        QDir::setCurrent(oldCwd);
        QVERIFY(boxes.seen().isEmpty());
        QCOMPARE(IniFile::liveReaders(), 0);
        QVERIFY(!form.SQL->connected());
        QCOMPARE(form.SQL->params(), QStringList{QStringLiteral("ServerCharSet=WIN1252")});
        QCOMPARE(form.SQL->driverName(), QStringLiteral("InterBase"));
        QCOMPARE(form.SQL->vendorLib(), QStringLiteral("FBCLIENT.DLL"));
        QCOMPARE(form.SQL->libraryName(), QStringLiteral("dbxint.dll"));
        QCOMPARE(form.SQL->getDriverFunc(), QStringLiteral("getSQLDriverINTERBASE"));
        QVERIFY(form.SQL->connectionName().isEmpty());
        QVERIFY(!form.SQL->loginPrompt());
        QVERIFY(!form.SQL->loadParamsOnConnect());
        QVERIFY(!form.SQLQuery1->active());
        QVERIFY(!form.ClientDataSet1->active());
    }

    void parameterList_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QStringList>("params");
        QTest::newRow("full file")
            << QByteArray("[Configuracao]\r\nHost=db.example\r\nlocal=/srv/pagto.fdb\r\nUsuario=CAIXA\r\nSenha=a=b;c\r\n")
            << sevenEntries("db.example", "/srv/pagto.fdb", "CAIXA", "a=b;c");
        QTest::newRow("keys in other case, blanks")
            << QByteArray("[CONFIGURACAO]\nHOST = srv \nLOCAL=C:\\dados\\x.fdb\nusuario=u\nSENHA=\"p w\"\n")
            << sevenEntries("srv", "C:\\dados\\x.fdb", "u", "p w");
        QTest::newRow("empty file") << QByteArray() << sevenEntries("", "", "", "");
        QTest::newRow("no such section") << QByteArray("[Outra]\nHost=h\nlocal=l\n") << sevenEntries("", "", "", "");
        QTest::newRow("host empty, local set")
            << QByteArray("[Configuracao]\nlocal=/dados/x.fdb\n") << sevenEntries("", "/dados/x.fdb", "", "");
        const QByteArray longValue(3000, 'x');
        QTest::newRow("value cut at 2047")
            << QByteArray("[Configuracao]\nSenha=" + longValue + "\n")
            << sevenEntries("", "", "", QString(2047, QLatin1Char('x')));
        QTest::newRow("WIN1252 password")
            << QByteArray("[Configuracao]\nSenha=ma\xe7\xe3\n") << sevenEntries("", "", "", QStringLiteral("maçã"));
        QTest::newRow("UTF-8 password")
            << QByteArray("[Configuracao]\nSenha=ma\xc3\xa7\xc3\xa3\n") << sevenEntries("", "", "", QStringLiteral("maçã"));
    }

    void parameterList()
    {
        QFETCH(QByteArray, file);
        QFETCH(QStringList, params);
        ExeFolder exe;
        exe.writeSettings(file);
        StartupBoxes boxes;
        TForm1 form;
        // None of these names a reachable database.
        checkStartupBox(boxes);
        QCOMPARE(form.SQL->params(), params);
        QCOMPARE(form.SQL->connectionName(), QStringLiteral("INTERBASE"));
        QCOMPARE(form.SQL->driverName(), QStringLiteral("Interbase"));
        QCOMPARE(form.SQL->vendorLib(), QStringLiteral("fbclient.dll"));
        QCOMPARE(form.SQL->libraryName(), QStringLiteral("dbxint.dll"));
        QCOMPARE(form.SQL->getDriverFunc(), QStringLiteral("getSQLDriverINTERBASE"));
        QVERIFY(!form.SQL->loginPrompt());
        QVERIFY(!form.SQL->connected());
        QVERIFY(!form.SQLQuery1->active());
    }

    void whatReachesTheClient()
    {
        SqlConnection connection(nullptr);
        connection.setParams({QStringLiteral("DriverName=Interbase"), QStringLiteral("Database= \t:/dados/x.fdb \r"),
                              QStringLiteral("RoleName=RoleName"), QStringLiteral("User_Name=\x01 SYSDBA "),
                              QStringLiteral("Password= a=b = "), QStringLiteral("ServerCharSet=WIN1252"),
                              QStringLiteral("SQLDialect=3")});
        const fb::AttachOptions options = connection.attachOptions();
        QCOMPARE(options.database, QStringLiteral(":/dados/x.fdb"));
        QCOMPARE(fb::clientDatabaseString(options.database), QStringLiteral("/dados/x.fdb"));
        QCOMPARE(fb::clientDatabaseString(QStringLiteral("host:/x.fdb")), QStringLiteral("host:/x.fdb"));
        QCOMPARE(fb::clientDatabaseString(QStringLiteral(":")), QString());
        QCOMPARE(options.user, QStringLiteral("SYSDBA"));
        QCOMPARE(options.password, QStringLiteral("a=b ="));
        QCOMPARE(options.role, QStringLiteral("RoleName"));
        QCOMPARE(options.charset, QStringLiteral("WIN1252"));
        QCOMPARE(options.dialect, 3);
        QCOMPARE(options.connectTimeoutSeconds, fb::kDefaultConnectTimeoutSeconds);
    }

    void driverNameResetsParams()
    {
        SqlConnection connection(nullptr);
        connection.setDriverName(QStringLiteral("InterBase"));
        connection.setParams({QStringLiteral("ServerCharSet=WIN1252")});
        connection.setDriverName(QStringLiteral("InterBase"));
        QCOMPARE(connection.params().size(), 1);
        connection.setDriverName(QStringLiteral("Interbase"));
        QVERIFY(connection.params().isEmpty());
        connection.setDriverName(QStringLiteral("Oracle"));
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, connection.setConnected(true));
        QVERIFY(!connection.connected());
    }

    // The four ways start-up can end, with the embedded engine.
    void startupSucceeds()
    {
        TestDatabase db;
        db.addClient(1, QStringLiteral("ANA"));
        db.addPayment(1, 1, QDate(2024, 5, 1), QStringLiteral("10.00"));
        ExeFolder exe;
        exe.writeSettings(settingsFor(db, QString()));
        StartupBoxes boxes;
        TForm1 form;
        QVERIFY(boxes.seen().isEmpty());
        QCOMPARE(IniFile::liveReaders(), 0);
        QVERIFY(form.SQL->connected());
        QCOMPARE(form.SQL->params(), sevenEntries("", db.path(), db.user(), ""));
        QVERIFY(form.SQLQuery1->active());
        // Its rows are not shown: the grid shows the result set, closed until a search.
        QVERIFY(!form.ClientDataSet1->active());
    }

    void connectingFails()
    {
        ExeFolder exe;
        const QString missing = test::freshDatabaseDir() + QStringLiteral("/missing.fdb");
        exe.writeSettings(QStringLiteral("[Configuracao]\nHost=\nlocal=%1\nUsuario=SYSDBA\nSenha=x\n").arg(missing).toUtf8());
        StartupBoxes boxes;
        TForm1 form;
        checkStartupBox(boxes);
        QVERIFY(!form.SQL->connected());
        QCOMPARE(form.SQL->params(), sevenEntries("", missing, "SYSDBA", "x"));
        QVERIFY(!form.SQLQuery1->active());
        QVERIFY(!QFile::exists(missing));
    }

    void openingTheQueryFails()
    {
        TestDatabase db;
        db.exec(QStringLiteral("DROP TABLE PAGAMENTOS"));
        ExeFolder exe;
        exe.writeSettings(settingsFor(db, QString()));
        StartupBoxes boxes;
        TForm1 form;
        checkStartupBox(boxes);
        QVERIFY(form.SQL->connected());
        QVERIFY(!form.SQLQuery1->active());
    }

    void unreadableSettingsFile()
    {
        ExeFolder exe;
        QVERIFY(QFile::link(exe.path + QStringLiteral("/nowhere"), exe.path + QStringLiteral("/Sorvanti.INI")));
        StartupBoxes boxes;
        TForm1 form;
        checkStartupBox(boxes);
        QCOMPARE(form.SQL->params(), QStringList{QStringLiteral("ServerCharSet=WIN1252")});
        QVERIFY(!form.SQL->connected());
    }

    // Over TCP, through the server the test run started.
    void serverLogin_data()
    {
        QTest::addColumn<bool>("rightPassword");
        QTest::newRow("right password") << true;
        QTest::newRow("wrong password") << false;
    }

    void serverLogin()
    {
        SORVANTI_REQUIRE_SERVER();
        QFETCH(bool, rightPassword);
        TestDatabase db(TestDatabase::Access::Server);
        ExeFolder exe;
        const QString password = rightPassword ? db.password() : QStringLiteral("wrong-%1").arg(db.password());
        exe.writeSettings(settingsFor(db, password));
        StartupBoxes boxes;
        TForm1 form;
        QCOMPARE(form.SQL->connected(), rightPassword);
        QCOMPARE(form.SQLQuery1->active(), rightPassword);
        if (rightPassword)
            QVERIFY(boxes.seen().isEmpty());
        else
            checkStartupBox(boxes);
        QCOMPARE(form.SQL->params().at(1), QStringLiteral("Database=%1:%2").arg(db.host(), db.path()));
    }

    void nothingListens()
    {
        // A port nobody listens on: refused at once, well inside the timeout.
        ExeFolder exe;
        exe.writeSettings("[Configuracao]\nHost=127.0.0.1/9\nlocal=/x.fdb\nUsuario=SYSDBA\nSenha=x\n");
        StartupBoxes boxes;
        QElapsedTimer clock;
        clock.start();
        TForm1 form;
        QVERIFY(clock.elapsed() < fb::kDefaultConnectTimeoutSeconds * 1000);
        checkStartupBox(boxes);
        QVERIFY(!form.SQL->connected());
    }

    void passwordNeverShown()
    {
        // Everything Qt or the program prints is kept, to be searched afterwards.
        static QStringList printed;
        printed.clear();
        const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) {
            printed << text;
        });
        const QString password = QStringLiteral("S3nh@-Secreta=42");
        QStringList errors;
        StartupBoxes boxes;
        auto attempt = [&](const QByteArray& settings) {
            ExeFolder exe;
            exe.writeSettings(settings);
            TForm1 form;
            try {
                form.SQL->open();
            } catch (...) {
                errors << exceptionMessage(std::current_exception()) << exceptionClassName(std::current_exception());
            }
            // A search over the failed connection goes to the error box.
            form.BitBtn1Click(nullptr);
        };
        const QString missing = test::freshDatabaseDir() + QStringLiteral("/missing.fdb");
        auto tryAll = [&] {
            attempt(QStringLiteral("[Configuracao]\nHost=\nlocal=%1\nUsuario=SYSDBA\nSenha=%2\n").arg(missing, password).toUtf8());
            attempt(QStringLiteral("[Configuracao]\nHost=127.0.0.1/9\nlocal=/x.fdb\nUsuario=SYSDBA\nSenha=%1\n").arg(password).toUtf8());
            if (!test::serverHost().isEmpty()) {
                TestDatabase db(TestDatabase::Access::Server);
                attempt(settingsFor(db, password));
            }
        };
        try {
            tryAll();
        } catch (...) {
            errors << exceptionMessage(std::current_exception());
        }
        qInstallMessageHandler(previous);
        QVERIFY(!errors.isEmpty());
        const QString everything = errors.join(QLatin1Char('\n')) + boxes.allTexts() + printed.join(QLatin1Char('\n'));
        QVERIFY2(!everything.contains(password), qPrintable(everything));
        QVERIFY(!everything.contains(QStringLiteral("S3nh@")));
    }

    void serverComesUpLater()
    {
        SORVANTI_REQUIRE_TEST_SERVER();
        test::TestServer server;
        QVERIFY(server.start());
        std::optional<TestDatabase> db;
        try {
            db.emplace(server);
        } catch (...) {
            QFAIL(qPrintable(exceptionMessage(std::current_exception())));
        }
        db->addClient(1, QStringLiteral("JOÃO"));
        db->addPayment(7, 1, QDate(2024, 2, 29), QStringLiteral("12.34"));
        db->release();
        server.stop();

        ExeFolder exe;
        exe.writeSettings(settingsFor(*db, db->password()));
        StartupBoxes boxes;
        TForm1 form;
        checkStartupBox(boxes);
        QVERIFY(!form.SQL->connected());

        QVERIFY(server.start());
        form.BitBtn1Click(nullptr);
        QVERIFY(form.SQL->connected());
        QCOMPARE(form.ClientDataSet1->recordCount(), 1);
        QCOMPARE(form.ClientDataSet1->fieldByName(QStringLiteral("NOME"))->asString(), QStringLiteral("JOÃO"));
        form.SQL->close();
        db.reset();
    }
};

SORVANTI_TEST_MAIN(TestStartup)
#include "tst_startup.moc"
